/*
 * Turns lost and answered reads into one up-or-down state and probes on a timer while the server
 * is down. markUnreachable() and markReachable() pass a real change on to the cache and the
 * listeners, while healthy() lets callers share one request at a time.
 */
#include "services/ServerReachability.h"

#include "services/ApiService.h"
#include "services/OfflineCache.h"

#include <QCoroSignal>
#include <QPointer>

namespace {

int probeInterval = ServerReachability::probeIntervalMs;

} // namespace

void ServerReachability::setProbeIntervalForTests(int ms)
{
    probeInterval = ms;
}

ServerReachability::ServerReachability(ApiService &api, std::shared_ptr<OfflineCache> cache, QObject *parent)
    : QObject(parent), m_api(&api), m_cache(std::move(cache))
{
    connect(&m_timer, &QTimer::timeout, this, [this] { _probe(); });
}

void ServerReachability::markUnreachable()
{
    m_timer.setInterval(probeInterval);
    if (!m_timer.isActive())
        m_timer.start();
    if (m_unreachable)
        return;
    m_unreachable = true;
    if (m_cache)
        m_cache->setServerUnreachable(true);
    Q_EMIT changed();
}

void ServerReachability::markReachable()
{
    m_timer.stop();
    if (!m_unreachable)
        return;
    m_unreachable = false;
    if (m_cache)
        m_cache->setServerUnreachable(false);
    // State and cache are updated before the signals, so a slot that reloads at once already sees
    // the server as reachable.
    Q_EMIT changed();
    Q_EMIT reachableAgain();
}

void ServerReachability::probeNow()
{
    if (m_unreachable)
        _probe();
}

QCoro::Task<bool> ServerReachability::healthy()
{
    // Becomes null if this object is destroyed during the wait; members may be used after a
    // co_await only once it has been checked.
    QPointer<ServerReachability> self(this);
    if (m_probeRunning) {
        co_await qCoro(this, &ServerReachability::probed);
        co_return self &&m_lastHealthy;
    }
    m_probeRunning = true;
    bool answered = false;
    try {
        answered = co_await m_api->healthCheck();
    } catch (...) {
        answered = false;
    }
    if (!self)
        co_return answered;
    // Flag and result are set before probed(), because the waiting callers read m_lastHealthy when
    // they resume.
    m_probeRunning = false;
    m_lastHealthy = answered;
    Q_EMIT probed();
    co_return answered;
}

QCoro::Task<bool> ServerReachability::confirmUnreachable()
{
    QPointer<ServerReachability> self(this);
    const bool answered = co_await healthy();
    if (!self)
        co_return !answered;
    if (answered)
        markReachable();
    else
        markUnreachable();
    co_return !answered;
}

QCoro::Task<> ServerReachability::_probe()
{
    QPointer<ServerReachability> self(this);
    const bool answered = co_await healthy();
    // A failed probe changes nothing; the running timer brings the next one.
    if (self && answered)
        markReachable();
}
