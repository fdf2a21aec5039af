#include "platform/QmlUi.h"

#include "models/Errors.h"

#include <QCoroSignal>

QCoro::Task<std::optional<QVariantMap>> QmlDialogService::open(const QString &dialog, const QVariantMap &args)
{
    const int id = m_nextId++;
    auto *pending = new PendingAnswer(this);
    m_pending.insert(id, pending);
    Q_EMIT requested(id, dialog, args);
    const auto [outcome, values, failure] = co_await qCoro(pending, &PendingAnswer::answered);
    pending->deleteLater();
    if (outcome == PendingAnswer::Failed)
        throw AppError(QStringLiteral("Dialogen kunde inte visas (%1): %2").arg(dialog, failure));
    if (outcome != PendingAnswer::Accepted)
        co_return std::nullopt;
    co_return values;
}

void QmlDialogService::finish(int requestId, bool accepted, const QVariantMap &values)
{
    answer(requestId, accepted ? PendingAnswer::Accepted : PendingAnswer::Rejected, values, {});
}

void QmlDialogService::fail(int requestId, const QString &reason)
{
    answer(requestId, PendingAnswer::Failed, {}, reason);
}

void QmlDialogService::answer(int requestId, int outcome, const QVariantMap &values, const QString &failure)
{
    const QPointer<PendingAnswer> pending = m_pending.take(requestId);
    if (!pending)
        return;
    // The caller resumes on the next turn of the event loop, not inside the closing
    // dialog's own signal handlers (it may well open the next dialog at once).
    QMetaObject::invokeMethod(
        pending, [pending, outcome, values, failure] { Q_EMIT pending->answered(outcome, values, failure); },
        Qt::QueuedConnection);
}
