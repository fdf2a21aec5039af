#include "DevServer.h"

#include "Json.h"
#include "Seed.h"

#include <optional>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace plocktorn::devserver {

DevServer::DevServer(const Options &options, QObject *parent)
    : QObject(parent), m_options(options), m_auth(m_store, options.accessTokenSeconds), m_router(m_auth),
      m_jobs(m_store), m_context{m_store, m_auth, m_images, m_jobs, *this}, m_startedAt(QDateTime::currentDateTimeUtc())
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
    } catch (const StoreError &failure) {
        *error = failure.message;
        return false;
    }

    m_router.add("GET", "/health", Access::Public, [this](Call &) {
        return ok(QJsonObject{{"status", "ok"}, {"version", QStringLiteral(PLOCKTORN_VERSION)}});
    });
    m_auth.registerRoutes(m_router);
    registerFindRoutes(m_router, m_context);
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

void DevServer::beginRestart(int seconds)
{
    m_restartUntil = QDateTime::currentDateTimeUtc().addSecs(seconds);
}

bool DevServer::restarting() const
{
    return m_restartUntil.isValid() && QDateTime::currentDateTimeUtc() < m_restartUntil;
}

void DevServer::handle(const http::HttpRequest &request, const http::HttpResponder &responder)
{
    // The recovery channel is a separate service in a real household and stays up during a restart.
    if (restarting() && !request.path.startsWith(QLatin1String("/recovery/"))) {
        responder.send(fail(503, QStringLiteral("Plocktorn startar om. Försök igen om en stund.")));
        return;
    }
    responder.send(answer(request));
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
