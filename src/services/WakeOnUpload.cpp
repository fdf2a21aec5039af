/*
 * Wakes the server before an upload sync by joining a health probe, a magic packet and a wait for
 * an answer. The public constructor binds these to the real clock and server, while the other
 * accepts replacements. beforeSync runs its cheap tests first, then the probe, then the wake, and
 * works on the event loop's thread between suspensions. Failures to read settings or send the
 * packet end as false, so the caller's sync goes on.
 */
#include "services/WakeOnUpload.h"

#include "platform/HostLookup.h"
#include "platform/Preferences.h"
#include "services/ServerProbe.h"
#include "services/WakeOnLan.h"

#include <QElapsedTimer>
#include <QPointer>

namespace {

// Counts from the first call rather than from a calendar time, so only differences between two
// readings mean something.
qint64 steadyMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

QCoro::Task<bool> probeHealth(QString serverUrl)
{
    ServerProbe probe(serverUrl);
    const bool healthy = co_await probe.healthy(HealthWait().probeTimeoutMs);
    co_return healthy;
}

QCoro::Task<bool> wakeWithStoredSettings(QString serverUrl, std::function<bool()> stopped)
{
    const std::optional<wakeonlan::Settings> settings = wakeonlan::storedSettings();
    if (!settings)
        co_return false;
    // The lookup lives in this coroutine's frame, so the pointer passed below stays valid while
    // the send is suspended.
    QtHostLookup lookup;
    try {
        co_await wakeonlan::sendMagicPacket(&lookup, *settings, wakeonlan::lookupTimeoutMs);
    } catch (const std::exception &) {
        co_return false;
    }
    const HealthWaitResult result = co_await waitForHealth(serverUrl, HealthWait(), stopped);
    co_return result == HealthWaitResult::Answered;
}

} // namespace

WakeOnUpload::WakeOnUpload(QString serverUrl, QObject *parent)
    : WakeOnUpload(
        steadyMs, [serverUrl] { return probeHealth(serverUrl); },
        [serverUrl](std::function<bool()> stopped) { return wakeWithStoredSettings(serverUrl, std::move(stopped)); },
        parent)
{
}

WakeOnUpload::WakeOnUpload(Clock clock, Probe probe, Wake wake, QObject *parent)
    : QObject(parent), m_clock(std::move(clock)), m_probe(std::move(probe)), m_wake(std::move(wake))
{
}

bool WakeOnUpload::enabled()
{
    return openPreferences()->value(enabledKey, false).toBool();
}

void WakeOnUpload::setEnabled(bool on)
{
    const auto prefs = openPreferences();
    prefs->setValue(enabledKey, on);
    commitPreferences(*prefs);
}

bool WakeOnUpload::configured()
{
    return wakeonlan::storedSettings().has_value();
}

QCoro::Task<bool> WakeOnUpload::beforeSync(bool readyEntries, bool syncRunning)
{
    if (m_waking || !readyEntries || syncRunning)
        co_return false;
    // An attempt at 1,000,000 ms blocks further ones until 1,600,000 ms; with no attempt yet the
    // optional is empty and nothing blocks.
    if (m_lastAttemptMs && m_clock() - *m_lastAttemptMs < minimumGapMs)
        co_return false;
    bool wanted = false;
    try {
        wanted = enabled() && configured();
    } catch (const std::exception &) {
        // An unreadable preference store wakes nothing.
    }
    if (!wanted)
        co_return false;
    const QPointer<WakeOnUpload> self(this);
    // The object may be destroyed during this wait, so self is tested before any member is
    // touched.
    const bool healthy = co_await m_probe();
    if (!self || healthy)
        co_return false;

    // Stamped after a failed probe and before the wake: a healthy server uses up no gap, an
    // unsuccessful wake does.
    m_lastAttemptMs = m_clock();
    m_waking = true;
    Q_EMIT wakingChanged();
    const Wake wake = m_wake; // the object may go while the wake waits
    const std::function<bool()> stopped = [self] { return self.isNull(); };
    const bool answered = co_await wake(stopped);
    if (self) {
        m_waking = false;
        Q_EMIT wakingChanged();
    }
    co_return answered;
}
