#pragma once

#include "Export.h"
#include "services/ApiService.h"

#include <QCoroTask>
#include <QUrl>

#include <functional>

// Plain GET requests to the server for the reachability checks: no credentials, no
// renewal, every status an answer. Uses the API client's transport.
class PLOCKTORN_EXPORT ServerProbe : private ApiService {
public:
    explicit ServerProbe(QString serverUrl);

    // The server address exactly as stored.
    QUrl serverAddress() const;
    // The server address with its path replaced by "/health".
    QUrl healthAddress() const;

    // Throws NetworkError on failure and TimeoutError after timeoutMs. A redirect within
    // the same origin is followed; without followRedirects it is the answer.
    QCoro::Task<HttpResponse> get(QUrl url, int timeoutMs, bool followRedirects = true);
    // True only for an answer 200 within timeoutMs; every failure is false.
    QCoro::Task<bool> healthy(int timeoutMs);
};

// Waits ms milliseconds on the event loop.
PLOCKTORN_EXPORT QCoro::Task<> pauseMs(int ms);

// Waiting for the server's health endpoint after a wake-up or a service restart.
struct HealthWait {
    int probes = 30;
    int intervalMs = 2'000; // before every probe
    int probeTimeoutMs = 3'000;
};

enum class HealthWaitResult { Answered, GaveUp, Stopped };

// Probes healthAddress() until it answers 200, at most wait.probes times. `stopped` is
// asked before every probe (a closed screen ends the wait there).
PLOCKTORN_EXPORT QCoro::Task<HealthWaitResult> waitForHealth(QString serverUrl, HealthWait wait,
                                                             std::function<bool()> stopped);
