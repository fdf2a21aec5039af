#include "DevServer.h"

#include "Json.h"
#include "SalesStatistics.h"
#include "Seed.h"

#include <cstdio>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace plocktorn::devserver {

namespace {

constexpr int kShutdownLeadMs = 2000; // from the decision until the computer is off
constexpr int kIdleBeforeShutdownMs = 5000; // a shutdown when idle waits for a quiet queue

} // namespace

DevServer::DevServer(const Options &options, QObject *parent)
    : QObject(parent), m_options(options), m_auth(m_store, options.accessTokenSeconds), m_router(m_auth),
      m_jobs(m_store, options.timeScale), m_context{m_store, m_auth, m_images, m_jobs, *this},
      m_startedAt(QDateTime::currentDateTimeUtc())
{
}

bool DevServer::start(QString *error)
{
    bool created = false;
    if (!m_store.open(m_options.dbPath, error, &created, m_options.busyMs))
        return false;
    try {
        if (created)
            seedDatabase(m_store);
        // A start is a fresh boot of the computer: no shutdown planned before it still holds.
        m_store.setSetting(QStringLiteral("shutdown_mode"), QString());
    } catch (const StoreError &failure) {
        *error = failure.message;
        return false;
    }

    m_router.add("GET", "/health", Access::Public, [this](Call &) {
        return ok(QJsonObject{{"status", "ok"}, {"version", QStringLiteral(PLOCKTORN_VERSION)}});
    });
    m_auth.registerRoutes(m_router);
    registerFindRoutes(m_router, m_context);
    registerSalesStatisticsRoutes(m_router, m_context);
    registerSalesRoutes(m_router, m_context);
    registerMarketplaceRoutes(m_router, m_context);
    registerAdminRoutes(m_router, m_context);
    registerUpdateRoutes(m_router); // before the system routes: the first matching route answers
    registerSystemRoutes(m_router, m_context);
    m_http.setLimits(m_options.http);

    m_http.setHandler(
        [this](const http::HttpRequest &request, const http::HttpResponder &responder) { handle(request, responder); });
    if (!m_http.listen(m_options.port)) {
        *error = m_http.errorString();
        return false;
    }
    m_powerTimer.setInterval(200);
    connect(&m_powerTimer, &QTimer::timeout, this, &DevServer::checkPower);
    m_powerTimer.start();
    return true;
}

http::HttpLimits defaultHttpLimits()
{
    http::HttpLimits limits;
    // Uploads above the image limit must still reach the handler to get a JSON 413.
    limits.maxBodySize = 64LL * 1024 * 1024;
    limits.maxBufferedTotal = 256LL * 1024 * 1024;
    limits.maxConnections = 200;
#ifdef Q_OS_UNIX
    // Stay clear of the file limit: the database, the listening socket and a margin need handles too.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        limits.maxConnections = int(qBound<rlim_t>(4, files.rlim_cur - 40, rlim_t(limits.maxConnections)));
#endif
    return limits;
}

void DevServer::beginRestart()
{
    m_restartUntil = QDateTime::currentDateTimeUtc().addMSecs(m_options.restartDownMs);
}

bool DevServer::restarting() const
{
    return m_restartUntil.isValid() && QDateTime::currentDateTimeUtc() < m_restartUntil;
}

void DevServer::planShutdown(bool immediate)
{
    m_offAt = immediate ? QDateTime::currentDateTimeUtc().addMSecs(qRound64(kShutdownLeadMs * m_options.timeScale))
                        : QDateTime();
    m_idleSince = QDateTime();
}

void DevServer::cancelShutdown()
{
    m_offAt = QDateTime();
    m_idleSince = QDateTime();
}

bool DevServer::poweredOff() const
{
    return m_onAgainAt.isValid();
}

void DevServer::checkPower()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (poweredOff()) {
        if (now >= m_onAgainAt) {
            m_onAgainAt = QDateTime();
            m_startedAt = now;
        }
        return;
    }
    // A step that fails (the database busy) is tried again on a later tick.
    try {
        const QString mode = m_store.setting(QStringLiteral("shutdown_mode"));
        if (mode.isEmpty()) {
            cancelShutdown();
            return;
        }
        if (!m_offAt.isValid() && mode == QLatin1String("now"))
            m_offAt = now.addMSecs(qRound64(kShutdownLeadMs * m_options.timeScale));
        if (!m_offAt.isValid()) {
            if (m_jobs.pendingCount() + m_jobs.runningCount() > 0)
                m_idleSince = QDateTime();
            else if (!m_idleSince.isValid())
                m_idleSince = now;
            else if (m_idleSince.msecsTo(now) >= qRound64(kIdleBeforeShutdownMs * m_options.timeScale))
                m_offAt = now;
        }
        if (!m_offAt.isValid() || now < m_offAt)
            return;
        Store::Transaction transaction(m_store);
        m_store.setSetting(QStringLiteral("shutdown_mode"), QString());
        transaction.commit();
        cancelShutdown();
        m_restartUntil = QDateTime();
        m_onAgainAt = now.addMSecs(m_options.shutdownDownMs);
    } catch (const StoreError &) {
    }
}

void DevServer::handle(const http::HttpRequest &request, const http::HttpResponder &responder)
{
    // A computer that is off answers nothing, the recovery channel included.
    if (poweredOff()) {
        responder.drop();
        return;
    }
    // The recovery channel is a separate service in a real household and stays up during a restart.
    if (restarting() && !request.path.startsWith(QLatin1String("/recovery/"))) {
        responder.send(fail(503, QStringLiteral("Plocktorn startar om. Försök igen om en stund.")));
        return;
    }
    http::HttpReply reply = answer(request);
    if (m_options.logRequests)
        std::fprintf(stderr, "%s %s %d\n", request.method.constData(), request.rawPath.constData(), reply.status);
    responder.send(reply);
}

// One transaction per request that may change data: a failed statement undoes all of it
// and the client hears that it failed.
http::HttpReply DevServer::answer(const http::HttpRequest &request)
{
    const bool changes = request.method != "GET" && request.method != "HEAD";
    try {
        std::optional<Store::Transaction> transaction;
        if (changes)
            transaction.emplace(m_store);
        http::HttpReply reply = m_router.dispatch(request);
        if (transaction)
            transaction->commit();
        return reply;
    } catch (const StoreError &failure) {
        switch (failure.kind) {
        case StoreError::Busy:
            return fail(503, QStringLiteral("Databasen är upptagen. Försök igen om en stund."));
        case StoreError::Constraint:
            return fail(409, QStringLiteral("Ändringen stämmer inte med det som redan finns sparat"));
        case StoreError::Other:
            break;
        }
        return fail(500, QStringLiteral("Servern kunde inte läsa eller spara uppgifterna"));
    }
}

} // namespace plocktorn::devserver
