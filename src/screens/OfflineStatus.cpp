/*
 * Tracks whether a screen shows live or kept data through two times: m_keptAt, set while kept data
 * is shown, and m_liveAt, when the last live answer came. The header's read templates set them
 * through showLive() and showKept(), and the workspace's reachability signals turn live data into
 * kept data or request a reload. Waking the server only sends the packet; the reload follows from
 * reachability.
 */
#include "screens/OfflineStatus.h"

#include "models/Formats.h"
#include "platform/HostLookup.h"
#include "screens/Diagnosis.h"
#include "services/WakeOnLan.h"

OfflineStatus::OfflineStatus(Screen &screen, WorkspacePtr workspace)
    : QObject(&screen), m_screen(&screen), m_workspace(std::move(workspace))
{
    connect(&m_workspace->reachability(), &ServerReachability::reachableAgain, this, [this] {
        // m_keptAt stays set here, so the banner remains until the reload brings a live answer.
        if ((active() || m_awaitingServer) && !m_screen->isClosed()) {
            m_awaitingServer = false;
            Q_EMIT reloadWanted();
        }
    });
    connect(&m_workspace->reachability(), &ServerReachability::changed, this, &OfflineStatus::reachabilityChanged);
}

void OfflineStatus::reachabilityChanged()
{
    // The banner dates the data, not the outage: an answer from 10:00 with contact lost at 10:20
    // is shown as kept from 10:00.
    if (m_workspace->reachability().unreachable() && m_liveAt && !m_screen->isClosed())
        showKept(*m_liveAt);
}

QString OfflineStatus::bannerText() const
{
    if (!m_keptAt)
        return QString();
    return QStringLiteral("Servern nås inte – visar sparade fynd från %1").arg(formats::localDateTime(*m_keptAt));
}

bool OfflineStatus::canWake() const
{
    return diagnosis::canWake(m_workspace->settings().role) && wakeonlan::storedSettings().has_value();
}

QString OfflineStatus::wakeLabel() const
{
    return m_waking ? QStringLiteral("Väntar på servern…") : QStringLiteral("Väck servern");
}

QString OfflineStatus::disabledTip() const
{
    return QStringLiteral("Kräver kontakt med servern, som inte nås just nu.");
}

void OfflineStatus::showLive()
{
    m_liveAt = QDateTime::currentDateTime();
    if (!m_keptAt)
        return;
    m_keptAt.reset();
    Q_EMIT changed();
}

void OfflineStatus::showKept(const QDateTime &keptAt)
{
    // An empty m_keptAt never equals a time, so the first switch to kept data always signals.
    if (m_keptAt == keptAt)
        return;
    m_keptAt = keptAt;
    Q_EMIT changed();
}

void OfflineStatus::wake()
{
    m_screen->launch(_wake());
}

QCoro::Task<> OfflineStatus::_wake()
{
    const std::optional<wakeonlan::Settings> settings = wakeonlan::storedSettings();
    if (m_waking || !settings || !canWake())
        co_return;
    ScreenGuard guard(m_screen);
    BusyScope busy(m_screen, this, m_waking, &OfflineStatus::changed);
    static QtHostLookup lookup;
    QString failure;
    try {
        co_await wakeonlan::sendMagicPacket(&lookup, *settings, wakeonlan::lookupTimeoutMs);
    } catch (...) {
        failure = diagnosis::shortError(std::current_exception());
    }
    // The screen may have closed during the await, so no member is touched before this check.
    if (guard.gone())
        co_return;
    // The quiet probe notices the server once it answers; the screen then reloads.
    if (failure.isEmpty())
        m_screen->ui().messages->show(QStringLiteral("Magic packet skickat. Väntar på att servern ska svara…"));
    else
        m_screen->ui().messages->show(QStringLiteral("Kunde inte skicka WoL: ") + failure);
}
