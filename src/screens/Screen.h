#pragma once

#include "Export.h"
#include "platform/UiServices.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Base of every screen controller. A screen is open from the moment it is shown
// until it is closed (by the user, by itself or because its stack was discarded).
class PLOCKTORN_EXPORT Screen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens are made by C++")
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString page READ page CONSTANT)
public:
    // The services are copied: a screen never depends on the caller's set living on.
    explicit Screen(const UiServices &ui, QObject *parent = nullptr);
    ~Screen() override;

    virtual QString title() const = 0;
    // The QML page (file name without ".qml") that lays this screen out.
    virtual QString page() const = 0;

    bool isClosed() const { return m_closed; }
    bool isStarted() const { return m_started; }
    // Marks the screen closed; results that arrive afterwards are dropped.
    void markClosed();

    const UiServices &ui() const { return m_ui; }

    // Called by the navigator once the screen is shown; runs start() once.
    void begin();

    // What going back would lose, said in the question asked first; empty when going
    // back loses nothing.
    virtual QString leaveQuestion() const { return {}; }

    // Runs an operation that nobody awaits. A failure that escapes it is logged and
    // shown as a short message (unless the screen has closed meanwhile).
    void launch(QCoro::Task<> operation);

Q_SIGNALS:
    void titleChanged();
    void closed();

protected:
    // Where a screen starts its first load.
    virtual void start() {}

private:
    UiServices m_ui;
    bool m_started = false;
    bool m_closed = false;
};

// The one check made after every co_await in a screen: has the screen been
// closed (or destroyed) meanwhile? Then the coroutine drops its result.
class PLOCKTORN_EXPORT ScreenGuard {
public:
    explicit ScreenGuard(Screen *screen) : m_screen(screen) {}
    bool gone() const { return !m_screen || m_screen->isClosed(); }
    explicit operator bool() const { return !gone(); }

private:
    QPointer<Screen> m_screen;
};

// Sets a busy flag for as long as it lives; the flag is left alone when the screen
// has gone meanwhile. The flag may belong to a part of the screen (`owner`), which
// then announces the change.
template<typename S>
class BusyScope {
public:
    BusyScope(S *screen, bool &flag, void (S::*changed)()) : BusyScope(screen, screen, flag, changed) {}
    BusyScope(Screen *screen, S *owner, bool &flag, void (S::*changed)())
        : m_guard(screen), m_screen(owner), m_flag(flag), m_changed(changed)
    {
        m_flag = true;
        Q_EMIT(m_screen->*m_changed)();
    }
    ~BusyScope()
    {
        if (m_guard.gone())
            return;
        m_flag = false;
        Q_EMIT(m_screen->*m_changed)();
    }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    ScreenGuard m_guard;
    S *m_screen;
    bool &m_flag;
    void (S::*m_changed)();
};
