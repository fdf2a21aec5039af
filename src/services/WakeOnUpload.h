#pragma once

#include "Export.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

// Wakes a sleeping server when captures wait for upload. The background tick asks
// before each sync; a wake is attempted only when the user has switched it on, the
// queue holds ready entries, no sync runs, Wake-on-LAN is configured, the server's
// health check fails and the last attempt is at least ten minutes old.
class PLOCKTORN_EXPORT WakeOnUpload : public QObject {
    Q_OBJECT
public:
    // Stored beside the Wake-on-LAN settings, on this device only; off by default.
    static inline const QString enabledKey = QStringLiteral("wol_wake_on_upload");
    static constexpr qint64 minimumGapMs = 10 * 60 * 1000;
    static inline const QString wakingText = QStringLiteral("Servern väcks med Wake-on-LAN…");

    using Clock = std::function<qint64()>; // milliseconds, never going back
    using Probe = std::function<QCoro::Task<bool>()>; // true when the server is healthy
    // Sends the packet and waits for the server while `stopped` is false; true when it answered.
    using Wake = std::function<QCoro::Task<bool>(std::function<bool()> stopped)>;

    // The default probe, wake and clock work against serverUrl with the stored settings.
    explicit WakeOnUpload(QString serverUrl, QObject *parent = nullptr);
    WakeOnUpload(Clock clock, Probe probe, Wake wake, QObject *parent = nullptr);

    static bool enabled();
    static void setEnabled(bool on); // throws StoreError
    static bool configured(); // the stored Wake-on-LAN settings are complete

    bool isWaking() const { return m_waking; }

    // Runs the rule once for a tick, before its sync. Returns true when the server was
    // woken and answered; false when nothing was done or the server stayed silent. The
    // tick syncs afterwards as usual.
    QCoro::Task<bool> beforeSync(bool readyEntries, bool syncRunning);

Q_SIGNALS:
    void wakingChanged();

private:
    Clock m_clock;
    Probe m_probe;
    Wake m_wake;
    std::optional<qint64> m_lastAttemptMs;
    bool m_waking = false;
};
