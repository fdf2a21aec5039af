#pragma once

#include "Export.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <memory>

class ApiService;
class OfflineCache;

// Whether the server of a workspace could be reached at the last read. While it cannot,
// a quiet health probe runs every few seconds; the first answer tells every screen that
// shows kept data to load again.
class PLOCKTORN_EXPORT ServerReachability : public QObject {
    Q_OBJECT
public:
    static constexpr int probeIntervalMs = 10'000;
    // Tests shorten the interval.
    static void setProbeIntervalForTests(int ms);

    ServerReachability(ApiService &api, std::shared_ptr<OfflineCache> cache, QObject *parent = nullptr);

    bool unreachable() const { return m_unreachable; }
    bool probing() const { return m_timer.isActive(); }
    // A read failed without an answer: probe until the server answers.
    void markUnreachable();
    // A read was answered.
    void markReachable();
    // The user asked for fresh data while the server could not be reached: probe now.
    void probeNow();
    // A read got no answer: one health probe at once decides. True (and unreachable from
    // then on) only when the probe fails too; a single lost answer is not an outage.
    QCoro::Task<bool> confirmUnreachable();

    QCoro::Task<> _probe();

Q_SIGNALS:
    void changed();
    // The server answers again after it could not be reached.
    void reachableAgain();
    // The health probe under way has ended.
    void probed();

private:
    // Whether the health endpoint answers 200; callers while a probe runs share its result.
    QCoro::Task<bool> healthy();

    ApiService *m_api;
    std::shared_ptr<OfflineCache> m_cache;
    bool m_unreachable = false;
    bool m_probeRunning = false;
    bool m_lastHealthy = false;
    QTimer m_timer;
};
