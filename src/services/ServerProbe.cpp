/*
 * Asks the server whether it is up, once or repeatedly. Each health probe goes through get() to
 * the inherited transfer(), and healthy() reduces the outcome to a bool. waitForHealth()
 * alternates pauses and probes until one succeeds, the caller stops it or the probes run out.
 */
#include "services/ServerProbe.h"

#include "platform/SecretStore.h"

#include <QCoroTimer>
#include <QTimer>

ServerProbe::ServerProbe(QString serverUrl) : ApiService(std::move(serverUrl), SessionService(noSecrets())) {}

QUrl ServerProbe::serverAddress() const
{
    return QUrl(baseUrl());
}

QUrl ServerProbe::healthAddress() const
{
    QUrl url(baseUrl());
    url.setPath(QStringLiteral("/health"));
    return url;
}

QCoro::Task<HttpResponse> ServerProbe::get(QUrl url, int timeoutMs, bool followRedirects)
{
    const HeaderPairs noHeaders;
    const HttpResponse response = co_await transfer(transferBounds(), "GET", url, noHeaders, std::nullopt, timeoutMs,
                                                    nullptr, UploadProgress(), followRedirects);
    co_return response;
}

QCoro::Task<bool> ServerProbe::healthy(int timeoutMs)
{
    try {
        const HttpResponse response = co_await get(healthAddress(), timeoutMs);
        co_return response.status == 200;
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<> pauseMs(int ms)
{
    // Lives in the coroutine frame, so it survives the suspension below.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(ms);
    co_await qCoro(timer).waitForTimeout();
}

QCoro::Task<HealthWaitResult> waitForHealth(QString serverUrl, HealthWait wait, std::function<bool()> stopped)
{
    ServerProbe probe(serverUrl);
    for (int attempt = 0; attempt < wait.probes; ++attempt) {
        if (stopped())
            co_return HealthWaitResult::Stopped;
        // The pause comes before the probe, so with the defaults giving up takes at least 30 × 2 s
        // = 60 s.
        co_await pauseMs(wait.intervalMs);
        // Asked again because the caller may have stopped during the pause.
        if (stopped())
            co_return HealthWaitResult::Stopped;
        const bool answered = co_await probe.healthy(wait.probeTimeoutMs);
        if (answered)
            co_return HealthWaitResult::Answered;
    }
    co_return HealthWaitResult::GaveUp;
}
