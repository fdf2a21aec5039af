/*
 * Stands in for the user: requests are recorded, and answers come from queues in the order the
 * test added them. An empty queue means that the user cancelled. Opened screens are kept by the
 * navigator, whose open() finishes when the screen closes.
 */
#include "ScriptedUi.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QTimer>

void ScriptedDialogService::answer(std::optional<QVariantMap> values)
{
    m_answers.enqueue([values](const Request &) { return values; });
}

void ScriptedDialogService::answer(Answer answer)
{
    m_answers.enqueue(std::move(answer));
}

QCoro::Task<std::optional<QVariantMap>> ScriptedDialogService::open(const QString &dialog, const QVariantMap &args)
{
    const Request request{dialog, args};
    requests.append(request);
    // Answer on the next turn of the event loop, as a real dialog would.
    QTimer tick;
    tick.setSingleShot(true);
    tick.start(0);
    co_await tick;
    // Looked at only after the wait, so an answer queued while the dialog is open still counts.
    if (m_answers.isEmpty())
        co_return std::nullopt;
    co_return m_answers.dequeue()(request);
}

QCoro::Task<QStringList> ScriptedImagePicker::pickImages(bool multiple)
{
    requests.append(multiple);
    co_return answers.isEmpty() ? QStringList() : answers.dequeue();
}

QCoro::Task<QString> ScriptedSaveFilePicker::pickSavePath(const QString &title, const QString &suggestedPath,
                                                          const QStringList &nameFilters)
{
    requests.append({title, suggestedPath, nameFilters});
    co_return answers.isEmpty() ? QString() : answers.dequeue();
}

RecordingNavigator::~RecordingNavigator()
{
    // Two passes: all screens are marked closed while all of them still exist, since code resumed
    // by a closing may touch another screen. Only then are they deleted, and pointers to screens
    // already gone are null.
    for (const QPointer<Screen> &screen : opened) {
        if (screen)
            screen->markClosed();
    }
    for (const QPointer<Screen> &screen : opened)
        delete screen.data();
}

QCoro::Task<> RecordingNavigator::open(Screen *screen)
{
    // begin() may close the screen or even delete it. Waiting for a signal that has already been
    // sent would never end, so both cases are checked before the wait.
    QPointer<Screen> watched(screen);
    screen->setParent(this);
    opened.append(screen);
    screen->begin();
    if (watched && !watched->isClosed())
        co_await qCoro(watched.data(), &Screen::closed);
}

void RecordingNavigator::close(Screen *screen)
{
    screen->markClosed();
}
