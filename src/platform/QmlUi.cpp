#include "platform/QmlUi.h"

#include "screens/Screen.h"

#include <QCoroSignal>

QCoro::Task<std::optional<QVariantMap>> QmlDialogService::open(const QString &dialog, const QVariantMap &args)
{
    const int id = m_nextId++;
    auto *pending = new PendingAnswer(this);
    m_pending.insert(id, pending);
    Q_EMIT requested(id, dialog, args);
    const auto [accepted, values] = co_await qCoro(pending, &PendingAnswer::answered);
    pending->deleteLater();
    if (!accepted)
        co_return std::nullopt;
    co_return values;
}

void QmlDialogService::finish(int requestId, bool accepted, const QVariantMap &values)
{
    const QPointer<PendingAnswer> pending = m_pending.take(requestId);
    if (!pending)
        return;
    // The caller resumes on the next turn of the event loop, not inside the closing
    // dialog's own signal handlers (it may well open the next dialog at once).
    QMetaObject::invokeMethod(
        pending, [pending, accepted, values] { Q_EMIT pending->answered(accepted, values); }, Qt::QueuedConnection);
}

StackNavigator::~StackNavigator()
{
    discard();
}

void StackNavigator::setRoot(Screen *screen)
{
    discard();
    screen->setParent(this);
    m_stack.append(screen);
    Q_EMIT pushed(screen);
    Q_EMIT depthChanged();
}

QCoro::Task<> StackNavigator::open(Screen *screen)
{
    screen->setParent(this);
    QPointer<Screen> watched(screen);
    m_stack.append(screen);
    Q_EMIT pushed(screen);
    Q_EMIT depthChanged();
    if (!screen->isClosed())
        co_await qCoro(screen, &Screen::closed);
}

void StackNavigator::close(Screen *screen)
{
    const qsizetype index = m_stack.indexOf(screen);
    if (index < 0)
        return;
    // Screens above the closed one go with it.
    const QList<Screen *> removed = m_stack.mid(index);
    m_stack.resize(index);
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        Q_EMIT popped(*it);
    Q_EMIT depthChanged();
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
        (*it)->markClosed();
        (*it)->deleteLater();
    }
}

void StackNavigator::discard()
{
    const QList<Screen *> removed = m_stack;
    m_stack.clear();
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        (*it)->markClosed();
    for (Screen *screen : removed)
        delete screen;
}

void StackNavigator::closeAll()
{
    for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it)
        (*it)->markClosed();
}

void StackNavigator::back()
{
    if (m_stack.size() > 1)
        close(m_stack.last());
}
