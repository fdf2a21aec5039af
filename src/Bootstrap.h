#pragma once

#include "Export.h"
#include "models/AppSettings.h"
#include "platform/UiServices.h"
#include "screens/StackNavigator.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

class SecretStore;
class Screen;
class StackNavigator;

struct BootState {
    AppSettings settings;
    bool hasSession = false;
    // Set when the secure store could not be read: the sign-in screen shows it.
    QString secureStoreError;
};

// The boot view: reads the stores once and decides between sign-in and home.
// Discarding it (see PlocktornApp::reload) discards every screen under it.
class PLOCKTORN_EXPORT Bootstrap : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app")
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY phaseChanged)
    Q_PROPERTY(bool busyShown READ busyShown NOTIFY phaseChanged)
    Q_PROPERTY(bool settled READ settled NOTIFY phaseChanged)
    Q_PROPERTY(StackNavigator *navigator READ navigator CONSTANT)
public:
    enum class Phase { Loading, Ready, Failed };
    Q_ENUM(Phase)

    // `secrets` is the secure store of the whole run; it outlives the boot view.
    Bootstrap(const UiServices &ui, SecretStore &secrets, std::function<void()> reload, QObject *parent = nullptr);
    ~Bootstrap() override;

    // A decision slower than about two frames shows the busy circle; a quick one never does,
    // so the first frame drawn is the decided page.
    static constexpr int busyDelayMs = 35;

    Phase phase() const { return m_phase; }
    bool busyShown() const { return m_busyShown; }
    // Whether the window has something to show: the decision, or the busy circle.
    bool settled() const { return m_phase != Phase::Loading || m_busyShown; }
    QString errorText() const { return m_errorText; }
    StackNavigator *navigator() const { return m_navigator; }

    // The decision itself, from what the stores hold.
    static bool showsSetup(const BootState &state);

    // Completes once the boot decision has been made (or has failed).
    QCoro::Task<> finished();

    // Asks the root to start over (the "try again" of a failed boot).
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void phaseChanged();

private:
    QCoro::Task<> boot();
    Screen *makeScreen(const BootState &state);

    UiServices m_ui;
    SecretStore *m_secrets;
    std::function<void()> m_reload;
    StackNavigator *m_navigator;
    Phase m_phase = Phase::Loading;
    bool m_busyShown = false;
    QString m_errorText;
};
