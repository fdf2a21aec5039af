#include "services/ServerReachability.h"

#include "services/ApiService.h"
#include "services/OfflineCache.h"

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
    Q_EMIT changed();
    Q_EMIT reachableAgain();
}

void ServerReachability::probeNow()
{
    if (m_unreachable)
        _probe();
}

QCoro::Task<> ServerReachability::_probe()
{
    if (m_probeRunning)
        co_return;
    m_probeRunning = true;
    QPointer<ServerReachability> self(this);
    bool healthy = false;
    try {
        healthy = co_await m_api->healthCheck();
    } catch (...) {
        healthy = false;
    }
    if (!self)
        co_return;
    m_probeRunning = false;
    if (healthy)
        markReachable();
}
