/*
 * Lets C++ coroutines ask QML for something and sleep until the answer comes. A request gets a
 * number and a PendingAnswer object, a signal carries the number to QML, and finish() or fail()
 * brings it back with the outcome. The order is add, emit, then wait. Dialogs may overlap, while
 * file dialogs queue behind one flag.
 */
#include "platform/QmlUi.h"

#include "models/Errors.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

PendingAnswers::Request PendingAnswers::add()
{
    // The owner is the parent, so a request left unanswered is deleted together with its service.
    const Request request{m_nextId++, new PendingAnswer(m_owner)};
    m_pending.insert(request.id, request.pending);
    return request;
}

// Static and given the request by value, so it reads nothing of the PendingAnswers it came from,
// neither before nor after the sleep.
QCoro::Task<PendingAnswers::Answer> PendingAnswers::wait(Request request)
{
    const QPointer<PendingAnswer> pending = request.pending;
    if (!pending)
        co_return Answer{PendingAnswer::Failed, {}, QStringLiteral("begäran finns inte längre")};
    const auto [outcome, values, failure] = co_await qCoro(pending.data(), &PendingAnswer::answered);
    // The wait can resume while the object is still emitting answered(), so it is deleted from the
    // event loop rather than here.
    if (pending)
        pending->deleteLater();
    co_return Answer{outcome, values, failure};
}

void PendingAnswers::answer(int requestId, int outcome, const QVariantMap &values, const QString &failure)
{
    // Taking the entry out makes the first answer count: a second finish() with the same number,
    // or an unknown one, finds a null pointer and does nothing.
    const QPointer<PendingAnswer> pending = m_pending.take(requestId);
    if (!pending)
        return;
    // QML may answer while `requested` is still being emitted, before wait() listens. Queued, the
    // signal comes after the caller has reached its wait; a direct one would be lost and the
    // caller would sleep on. With the object as context, the call is dropped if it is deleted
    // first.
    QMetaObject::invokeMethod(
        pending, [pending, outcome, values, failure] { Q_EMIT pending->answered(outcome, values, failure); },
        Qt::QueuedConnection);
}

QCoro::Task<std::optional<QVariantMap>> QmlDialogService::open(const QString &dialog, const QVariantMap &args)
{
    const PendingAnswers::Request pending = m_pending.add();
    Q_EMIT requested(pending.id, dialog, args);
    const PendingAnswers::Answer answer = co_await PendingAnswers::wait(pending);
    if (answer.outcome == PendingAnswer::Failed)
        throw AppError(QStringLiteral("Dialogen kunde inte visas (%1): %2").arg(dialog, answer.failure));
    // Accepted with no values gives an empty map, which callers can tell from a cancel. Values
    // sent along with a rejection are dropped.
    if (answer.outcome != PendingAnswer::Accepted)
        co_return std::nullopt;
    co_return answer.values;
}

void QmlDialogService::finish(int requestId, bool accepted, const QVariantMap &values)
{
    m_pending.answer(requestId, accepted ? PendingAnswer::Accepted : PendingAnswer::Rejected, values, {});
}

void QmlDialogService::fail(int requestId, const QString &reason)
{
    m_pending.answer(requestId, PendingAnswer::Failed, {}, reason);
}

namespace {

const QString kFiles = QStringLiteral("files");
const QString kChosen = QStringLiteral("chosen");

// The photo formats a camera or a phone writes. Names are matched as written where
// the file system tells case apart, so the upper-case forms are listed there too.
QString imageFilter()
{
    const QStringList suffixes{QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                               QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("heif"),
                               QStringLiteral("gif"),  QStringLiteral("bmp")};
    QStringList globs;
    for (const QString &suffix : suffixes)
        globs.append(QStringLiteral("*.") + suffix);
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    for (const QString &suffix : suffixes)
        globs.append(QStringLiteral("*.") + suffix.toUpper());
#endif
    return QStringLiteral("Bilder (%1)").arg(globs.join(QLatin1Char(' ')));
}

} // namespace

QString QmlFileDialogs::picturesFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The platform can name a pictures folder that does not exist on disk, so it is checked.
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

QVariantMap QmlFileDialogs::imageRequest(bool multiple, const QString &picturesFolder)
{
    return {{QStringLiteral("mode"), multiple ? QStringLiteral("openMany") : QStringLiteral("open")},
            {QStringLiteral("title"), multiple ? QStringLiteral("Välj bilder") : QStringLiteral("Välj bild")},
            {QStringLiteral("acceptLabel"), QStringLiteral("Öppna")},
            {QStringLiteral("nameFilters"), QStringList{imageFilter(), QStringLiteral("Alla filer (*)")}},
            {QStringLiteral("folder"), QUrl::fromLocalFile(picturesFolder)}};
}

QVariantMap QmlFileDialogs::saveRequest(const QString &title, const QString &suggestedPath,
                                        const QStringList &nameFilters)
{
    // A relative path is resolved against the working directory. "/home/a/lista.pdf" gives the
    // folder "/home/a" and the whole path as the file.
    const QFileInfo suggested(suggestedPath);
    return {{QStringLiteral("mode"), QStringLiteral("save")},
            {QStringLiteral("title"), title},
            {QStringLiteral("acceptLabel"), QStringLiteral("Spara")},
            {QStringLiteral("nameFilters"), nameFilters},
            {QStringLiteral("folder"), QUrl::fromLocalFile(suggested.absolutePath())},
            {QStringLiteral("file"), QUrl::fromLocalFile(suggested.absoluteFilePath())}};
}

QCoro::Task<QVariantMap> QmlFileDialogs::ask(QVariantMap request)
{
    // One answered() wakes each waiting request. The first sets the flag again, so the others must
    // test it anew and go back to sleep; a plain "if" would show several dialogs at once.
    while (m_showing)
        co_await qCoro(this, &QmlFileDialogs::answered);
    m_showing = true;
    const PendingAnswers::Request pending = m_pending.add();
    Q_EMIT requested(pending.id, request);
    const PendingAnswers::Answer answer = co_await PendingAnswers::wait(pending);
    // Cleared before the signal, since a waiter may resume inside it and look at the flag, and
    // before the throw, so that a dialog that failed does not block the next.
    m_showing = false;
    Q_EMIT answered();
    if (answer.outcome == PendingAnswer::Failed)
        throw AppError(QStringLiteral("Filväljaren kunde inte visas: %1").arg(answer.failure));
    co_return answer.values;
}

QCoro::Task<QStringList> QmlFileDialogs::pickImages(bool multiple)
{
    const QVariantMap request = imageRequest(multiple, picturesFolder());
    const QVariantMap answer = co_await ask(request);
    QStringList paths = answer.value(kFiles).toStringList();
    // A single pick gives one path at most, even if the dialog reported more.
    if (!multiple && paths.size() > 1)
        paths = paths.mid(0, 1);
    co_return paths;
}

QCoro::Task<QString> QmlFileDialogs::pickSavePath(const QString &title, const QString &suggestedPath,
                                                  const QStringList &nameFilters)
{
    const QVariantMap request = saveRequest(title, suggestedPath, nameFilters);
    const QVariantMap answer = co_await ask(request);
    // value(0) of an empty list is an empty text, so a cancel leaves both path and chosen empty.
    const QString path = answer.value(kFiles).toStringList().value(0);
    const QString chosen = answer.value(kChosen).toStringList().value(0);
    // A place was chosen where no file of this computer can be written: said, never taken
    // for a cancel.
    if (path.isEmpty() && !chosen.isEmpty())
        throw AppError(QStringLiteral("%1 är ingen fil på den här datorn.").arg(chosen));
    co_return path;
}

void QmlFileDialogs::finish(int requestId, const QList<QUrl> &files)
{
    QStringList chosen;
    for (const QUrl &url : files)
        chosen.append(url.toDisplayString(QUrl::PreferLocalFile));
    const QVariantMap values{{kFiles, localFilePaths(files)}, {kChosen, chosen}};
    // The outcome follows the addresses, not the local paths: one web address is accepted with
    // "files" empty and "chosen" filled, which is how pickSavePath() tells it from a cancel.
    m_pending.answer(requestId, files.isEmpty() ? PendingAnswer::Rejected : PendingAnswer::Accepted, values, {});
}

void QmlFileDialogs::fail(int requestId, const QString &reason)
{
    m_pending.answer(requestId, PendingAnswer::Failed, {}, reason);
}
