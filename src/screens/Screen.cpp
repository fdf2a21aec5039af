/*
 * Takes a screen from begin() to closed(), each at most once, and runs operations that nobody
 * awaits. launch() hands these to a free coroutine, which reports a failure without needing the
 * screen.
 */
#include "screens/Screen.h"

#include "models/Errors.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcScreen, "plocktorn.screen")

namespace {

// Free function: it must not touch the screen after a suspension unless it still exists.
QCoro::Task<> runLaunched(QCoro::Task<> operation, QPointer<Screen> screen, MessageService *messages,
                          QString screenTitle)
{
    QString failure;
    bool failed = false;
    try {
        co_await std::move(operation);
    } catch (...) {
        failed = true;
        failure = errorText(std::current_exception());
    }
    if (!failed)
        co_return;
    qCWarning(lcScreen).noquote() << screenTitle << ":" << failure;
    if (screen && !screen->isClosed() && messages)
        messages->show(failure);
}

} // namespace

Screen::Screen(const UiServices &ui, QObject *parent) : QObject(parent), m_ui(ui) {}

Screen::~Screen()
{
    // The derived part is already destroyed here, so a slot on closed() must not call title() or
    // page().
    markClosed();
}

void Screen::markClosed()
{
    if (m_closed)
        return;
    m_closed = true;
    Q_EMIT closed();
}

void Screen::begin()
{
    if (m_started || m_closed)
        return;
    m_started = true;
    start();
}

void Screen::launch(QCoro::Task<> operation)
{
    // The title is read now, because the screen may be gone when the failure is logged.
    runLaunched(std::move(operation), QPointer<Screen>(this), m_ui.messages, title());
}
