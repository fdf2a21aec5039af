#pragma once

#include "Export.h"
#include "platform/UiServices.h"
#include "screens/Diagnosis.h"
#include "screens/Screen.h"
#include "services/ServerProbe.h"
#include "services/WakeOnLan.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class ApiService;
class HostLookup;
class NetworkInfo;

// Everything the server status screen shows and does, apart from its page: the check
// run and its assessment, the Wake-on-LAN fields and wake-up, the shutdown and the
// recovery actions. The screen binds to state() and redraws on changed(). Once the
// screen has closed, nothing is redrawn or shown any more and waits end before their
// next probe.
class PLOCKTORN_EXPORT ServerControl : public QObject {
    Q_OBJECT
public:
    struct State {
        bool checking = false;
        bool waking = false;
        bool recovering = false;
        bool shuttingDown = false;
        bool shutdownScheduled = false;
        std::optional<QString> shutdownMode;
        ServerCheck network, dns, https, api, recovery;
        QString diagnosis = diagnosis::initialText;
        std::optional<QDateTime> lastSuccessAt;
        // The Wake-on-LAN section's three text fields.
        QString wolHost;
        QString wolPort = QStringLiteral("9");
        QString wolMac;
    };

    // Time limits and waits; tests shorten them.
    struct Timing {
        int lookupMs = wakeonlan::lookupTimeoutMs;
        int httpsMs = 7'000;
        int healthMs = 7'000;
        HealthWait wait; // after a wake-up or a service restart
        int afterShutdownMs = 3'000;
    };

    enum class PowerAction { Reboot, Shutdown };

    // The screen this control belongs to; its UI services are used and its guard is
    // checked. The other pointers must outlive this object.
    ServerControl(QString serverUrl, ApiService *api, QString role, Screen *screen, NetworkInfo *network,
                  HostLookup *lookup, QObject *parent = nullptr);

    const State &state() const { return m_state; }
    Timing timing;

    QString serverUrl() const { return m_serverUrl; }
    QString role() const { return m_role; }
    QString apiHost() const { return diagnosis::apiHostOf(m_serverUrl); }
    bool canShutdown() const { return diagnosis::canShutdown(m_role); }
    bool canWake() const { return diagnosis::canWake(m_role); }
    bool serverOnline() const { return m_state.api.ok.value_or(false); }
    CheckFlags flags() const;

    // Which sections the role sees (the recovery section also needs a live channel).
    bool showsRecovery() const { return canWake() && m_state.recovery.ok.value_or(false); }
    bool showsComputerPower() const { return showsRecovery() && !serverOnline() && canShutdown(); }
    bool showsServerControl() const { return canShutdown(); }
    bool showsWakeOnLan() const { return canWake(); }

    bool isClosed() const { return ScreenGuard(m_screen).gone(); }

    // The field texts as typed.
    void setWolHost(const QString &text);
    void setWolPort(const QString &text);
    void setWolMac(const QString &text);

    // Loading the preferences, then the first check run.
    QCoro::Task<> open();
    void loadPrefs();
    QCoro::Task<> runChecks();

    // Wake-on-LAN.
    bool saveWolConfig();
    QCoro::Task<> sendWol();

    // Shutdown and recovery.
    QCoro::Task<> shutdownServer();
    QCoro::Task<> cancelShutdown();
    QCoro::Task<> recoverServices();
    QCoro::Task<> offlinePowerAction(PowerAction action);

    // A short message at the bottom of the screen, unless closed.
    void snack(const QString &text);

Q_SIGNALS:
    void changed();

private:
    // Sets one of the state's busy flags for as long as the scope lives.
    BusyScope<ServerControl> setBusy(bool &flag) { return {m_screen, this, flag, &ServerControl::redraw}; }
    void redraw();
    QCoro::Task<> checkSteps();
    QCoro::Task<> readShutdownState();

    QString m_serverUrl;
    ApiService *m_api;
    QString m_role;
    QPointer<Screen> m_screen;
    NetworkInfo *m_network;
    HostLookup *m_lookup;
    State m_state;
};
