#pragma once

// Simulated AI worker: one job at a time, each moving queued → running → done
// (or failed) on a timer, writing its result into the find.

#include "HttpServer.h"
#include "Users.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

namespace plocktorn::devserver {

class Store;

class JobSimulator : public QObject {
    Q_OBJECT
public:
    // timeScale multiplies every simulated duration (tests run jobs faster with less than 1).
    explicit JobSimulator(Store &store, double timeScale = 1.0, QObject *parent = nullptr);

    // Queues a job, or gives the one already waiting or running for the same find and kind.
    // A quick check asked for while one runs is marked to run again afterwards.
    QJsonObject queue(qint64 findId, const QString &kind, const User &user, qint64 candidateId = 0);
    static QJsonObject jobJson(const QVariantMap &row);
    QJsonObject latest(qint64 findId, const QString &kind);

    int pendingCount();
    int runningCount();

private:
    void tick();
    void step();
    void finish(const QVariantMap &job);
    qint64 scaled(int ms) const;

    Store &m_store;
    double m_timeScale;
    QTimer m_timer;
};

} // namespace plocktorn::devserver
