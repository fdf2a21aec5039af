/*
 * Keeps the screens in a list, bottom first, and reports each change through signals for a stack
 * view to follow. open() pushes a screen and waits until it closes, back() asks before leaving
 * when the top screen has a question, and close() removes a screen with everything above it.
 * discard() deletes the screens immediately, while close() defers deletion to the event loop.
 */
#include "screens/StackNavigator.h"

#include <QCoroSignal>

StackNavigator::~StackNavigator()
{
    discard();
}

void StackNavigator::show(Screen *screen)
{
    screen->setParent(this);
    m_stack.append(screen);
    Q_EMIT pushed(screen);
    Q_EMIT depthChanged();
    screen->begin();
}

void StackNavigator::setRoot(Screen *screen)
{
    discard();
    show(screen);
}

QCoro::Task<> StackNavigator::open(Screen *screen)
{
    QPointer<Screen> watched(screen);
    show(screen);
    // begin() may already have closed or destroyed the screen; waiting then would never end, as
    // the signal has passed.
    if (watched && !watched->isClosed())
        co_await qCoro(watched.data(), &Screen::closed);
}

void StackNavigator::close(Screen *screen)
{
    const qsizetype index = m_stack.indexOf(screen);
    if (index < 0)
        return;
    // Screens above the closed one go with it.
    const QList<Screen *> removed = m_stack.mid(index);
    // With A, B, C stacked, closing B leaves A and emits popped for C, then B.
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

namespace {

QCoro::Task<> closeWhenConfirmed(QPointer<StackNavigator> navigator, Screen *screen, QString question)
{
    ScreenGuard guard(screen);
    const bool leave = co_await screen->ui().dialogs->confirm(QStringLiteral("Lämna utan att spara?"), question,
                                                              QStringLiteral("Lämna"));
    // The screen or the navigator may have gone while the dialog was open.
    if (guard.gone() || !leave || !navigator)
        co_return;
    navigator->close(screen);
}

} // namespace

void StackNavigator::back()
{
    if (m_stack.size() <= 1)
        return;
    Screen *screen = m_stack.last();
    const QString question = screen->leaveQuestion();
    if (question.isEmpty() || !screen->ui().dialogs)
        close(screen);
    else
        screen->launch(closeWhenConfirmed(this, screen, question));
}
