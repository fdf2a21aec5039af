#pragma once

#include "services/ApiService.h"

#include <QTimer>

#include <functional>

// Aborts a transfer that stops making progress. The answer may take long to begin (the
// server computes some answers slowly); once it or the upload of a body is under
// way, a pause longer than the idle bound means the transfer is dead. The transport
// reports each step; a report must mean progress, not merely that time has passed.
class TransferWatchdog {
public:
    enum class Phase { WaitingForAnswer, Uploading, Downloading };

    TransferWatchdog(ApiService::TransferBounds bounds, std::function<void()> abort)
        : m_bounds(bounds), m_abort(std::move(abort))
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_stalled = true;
            m_abort();
        });
        arm(Phase::WaitingForAnswer);
    }
    TransferWatchdog(const TransferWatchdog &) = delete;
    TransferWatchdog &operator=(const TransferWatchdog &) = delete;

    // Body bytes sent so far of a known total.
    void uploaded(qint64 sent, qint64 total)
    {
        if (m_phase != Phase::Downloading && total > 0)
            arm(sent < total ? Phase::Uploading : Phase::WaitingForAnswer);
    }
    // A status line or body bytes have arrived.
    void answered() { arm(Phase::Downloading); }
    bool answering() const { return m_phase == Phase::Downloading; }

    void stop() { m_timer.stop(); }
    // Connections that report to the watchdog end with it.
    QObject *context() { return &m_timer; }

    // Why the transfer was given up, or an empty text when it was not.
    QString stallText() const
    {
        if (!m_stalled)
            return QString();
        switch (m_phase) {
        case Phase::WaitingForAnswer:
            return QStringLiteral("Servern svarade inte inom %1").arg(durationText(m_bounds.answerWaitMs));
        case Phase::Uploading:
            return QStringLiteral("Uppladdningen till servern stannade (inget skickat på %1)")
                .arg(durationText(m_bounds.idleMs));
        case Phase::Downloading:
            break;
        }
        return QStringLiteral("Servern slutade svara (ingen data på %1)").arg(durationText(m_bounds.idleMs));
    }

private:
    void arm(Phase phase)
    {
        m_phase = phase;
        m_timer.start(phase == Phase::WaitingForAnswer ? m_bounds.answerWaitMs : m_bounds.idleMs);
    }

    ApiService::TransferBounds m_bounds;
    std::function<void()> m_abort;
    QTimer m_timer;
    Phase m_phase = Phase::WaitingForAnswer;
    bool m_stalled = false;
};
