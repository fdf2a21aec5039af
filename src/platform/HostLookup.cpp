/*
 * Resolves a host name with QHostInfo inside a coroutine. A LookupReceiver stores the answer and
 * signals it, and lookup waits for that signal or the timeout, then judges by the stored answer.
 * Failures are thrown as TimeoutError or NetworkError.
 */
#include "platform/HostLookup.h"

#include "models/Errors.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QHostInfo>
#include <QTimer>

#include <chrono>
#include <memory>

namespace {

// Keeps the answer: QHostInfo may deliver it before the caller starts waiting.
class LookupReceiver : public QObject {
    Q_OBJECT
public:
    std::optional<QHostInfo> info;
    void take(const QHostInfo &answer)
    {
        // Stored before the signal, because the waiting coroutine looks at info when it resumes.
        info = answer;
        Q_EMIT done();
    }
Q_SIGNALS:
    void done();
};

} // namespace

QString HostLookup::timeoutText(const QString &host, int timeoutMs)
{
    // Dividing by 1000.0 keeps fractions: 2500 ms is shown as 2.5 seconds.
    return QStringLiteral("Namnuppslagningen av %1 tog mer än %2 sekunder").arg(host).arg(timeoutMs / 1000.0);
}

QString HostLookup::notFoundText(const QString &host)
{
    return QStringLiteral("Namnet %1 kunde inte slås upp").arg(host);
}

QCoro::Task<QList<QHostAddress>> QtHostLookup::lookup(QString host, int timeoutMs)
{
    // Owned by the coroutine, so the receiver outlives the wait.
    auto receiver = std::make_unique<LookupReceiver>();
    const int id = QHostInfo::lookupHost(host, receiver.get(), &LookupReceiver::take);
    if (!receiver->info) {
        co_await qCoro(receiver.get(), &LookupReceiver::done, std::chrono::milliseconds(timeoutMs));
    }
    // No answer after the wait means the time ran out; the lookup is cancelled by its id before
    // throwing.
    if (!receiver->info) {
        QHostInfo::abortHostLookup(id);
        throw TimeoutError(timeoutText(host, timeoutMs));
    }
    const QHostInfo &info = *receiver->info;
    if (info.error() == QHostInfo::HostNotFound)
        throw NetworkError(notFoundText(host));
    if (info.error() != QHostInfo::NoError) {
        // Qt's reason is English: the log keeps it.
        qCInfo(lcErrorDetail).noquote() << "DNS" << host << ":" << info.errorString();
        throw NetworkError(QStringLiteral("Namnuppslagningen av %1 misslyckades").arg(host));
    }
    co_return info.addresses();
}

#include "HostLookup.moc"
