// Server status, the planned shutdown, the recovery channel and the update manifest.

#include "Auth.h"
#include "Context.h"
#include "DevServer.h"
#include "JobSimulator.h"
#include "Json.h"
#include "Router.h"
#include "Store.h"
#include "Zip.h"

#include <QCryptographicHash>

namespace plocktorn::devserver {

namespace {

// Builds the answer shared by the status and shutdown routes. An empty shutdown_mode setting means
// no shutdown is planned, so that one setting decides shutdown_scheduled, the null in
// shutdown_mode and whether the two extra members below appear. With 2 jobs waiting and 1 running,
// analysis_jobs_pending is 3 and analysis_jobs_running is 1.
QJsonObject systemStatus(Context &ctx)
{
    Store &store = ctx.store;
    const QString mode = store.setting(QStringLiteral("shutdown_mode"));
    const int pending = ctx.jobs.pendingCount();
    const int running = ctx.jobs.runningCount();
    QJsonObject status{
        {"status", "ok"},
        {"version", QStringLiteral(PLOCKTORN_VERSION)},
        {"started_at", isoUtc(ctx.server.startedAt())},
        {"uptime_seconds", ctx.server.startedAt().secsTo(QDateTime::currentDateTimeUtc())},
        {"analysis_jobs_pending", pending + running}, // every job not finished yet
        {"analysis_jobs_running", running},
        {"shutdown_scheduled", !mode.isEmpty()},
        {"shutdown_mode", mode.isEmpty() ? QJsonValue() : QJsonValue(mode)},
        {"finds_count", store.scalar(QStringLiteral("SELECT COUNT(*) FROM finds WHERE deleted_at IS NULL")).toInt()},
        {"users_count", store.scalar(QStringLiteral("SELECT COUNT(*) FROM users")).toInt()}};
    if (!mode.isEmpty()) {
        status.insert("shutdown_requested_at", store.setting(QStringLiteral("shutdown_requested_at")));
        // Nothing is really switched off in the demo; the plan only shows what would happen.
        status.insert("shutdown_ready", mode == QLatin1String("now") || pending + running == 0);
    }
    return status;
}

} // namespace

// The handlers keep a reference to ctx, so it must outlive the router.
void registerSystemRoutes(Router &router, Context &ctx)
{
    router.add("GET", "/api/system/status", Access::Admin, [&ctx](Call &) { return ok(systemStatus(ctx)); });

    router.add("POST", "/api/system/shutdown", Access::Owner, [&ctx](Call &call) {
        QJsonObject body;
        HttpReply error;
        if (!call.bodyObject(&body, &error))
            return error;
        // A missing or non-string mode becomes an empty string and is refused below. It must not
        // get through, since storing an empty value would delete the setting.
        const QString mode = body.value("mode").toString();
        if (mode != QLatin1String("now") && mode != QLatin1String("when_idle"))
            return fail(400, QStringLiteral("mode måste vara now eller when_idle"));
        ctx.store.setSetting(QStringLiteral("shutdown_mode"), mode);
        ctx.store.setSetting(QStringLiteral("shutdown_requested_at"), nowIso());
        // Read after both settings are stored, so the answer already shows the new plan.
        QJsonObject status = systemStatus(ctx);
        // Uses the count from the same snapshot that is sent back, so message and numbers agree.
        // For when_idle, 0 unfinished jobs means immediate and 3 means planned; now is immediate
        // regardless of the count.
        const bool immediate = mode == QLatin1String("now") || status.value("analysis_jobs_pending").toInt() == 0;
        ctx.server.planShutdown(immediate);
        status.insert("message",
                      immediate ? QStringLiteral("Avstängning begärd (demo: datorn är borta en stund och startar igen)")
                                : QStringLiteral("Avstängning planerad när analyskön är tom"));
        return ok(status);
    });

    router.add("DELETE", "/api/system/shutdown", Access::Owner, [&ctx](Call &) {
        if (ctx.store.setting(QStringLiteral("shutdown_mode")).isEmpty())
            return fail(409, QStringLiteral("Ingen avstängning är planerad"));
        // An empty value removes the row. shutdown_requested_at stays stored but is no longer
        // reported, and the next request overwrites it.
        ctx.store.setSetting(QStringLiteral("shutdown_mode"), QString());
        ctx.server.cancelShutdown();
        QJsonObject status = systemStatus(ctx);
        status.insert("message", QStringLiteral("Den planerade avstängningen är avbruten"));
        return ok(status);
    });

    // Needs no login and reads nothing from the store. main_api turns false while the server
    // reports that it is restarting; the other flags are fixed.
    router.add("GET", "/recovery/health", Access::Public, [&ctx](Call &) {
        return ok(QJsonObject{{"ok", true},
                              {"main_api", !ctx.server.restarting()},
                              {"caddy_local", true},
                              {"paused", false},
                              {"version", QStringLiteral(PLOCKTORN_VERSION)}});
    });

    const struct {
        const char *action;
        bool ownerOnly;
        const char *message;
    } actions[] = {
        {"restart", false, "Plocktorn-tjänsterna startas om"},
        {"reboot", true, "Omstart av serverdatorn är begärd (demo: ingenting startas om)"},
        {"shutdown", true, "Avstängning av serverdatorn är begärd (demo: ingenting stängs av)"},
    };
    // One handler is registered per table row. The values are copied into the lambda because the
    // table and the loop variable are gone when requests arrive.
    for (const auto &entry : actions) {
        const QString action = QString::fromLatin1(entry.action);
        const bool ownerOnly = entry.ownerOnly;
        // The messages hold Swedish letters and need UTF-8 decoding; the action names are plain
        // ASCII.
        const QString message = QString::fromUtf8(entry.message);
        router.add(
            "POST", QStringLiteral("/recovery/") + action, Access::Public,
            [&ctx, action, ownerOnly, message](Call &call) {
                // The route is public, so the handler identifies the caller itself from the
                // refresh token in the body: 401 if it matches no user, 403 if the role is too
                // low.
                const QJsonObject body = parseObject(call.request.body);
                const std::optional<User> user = ctx.auth.userForRefreshToken(body.value("refresh_token").toString());
                if (!user)
                    return fail(401, QStringLiteral("Ingen giltig appsession"));
                if (ownerOnly ? !user->isOwner() : !user->isAdmin())
                    return fail(403,
                                ownerOnly
                                    ? QStringLiteral("Endast ägarkontot får starta om eller stänga av serverdatorn")
                                    : QStringLiteral("Endast ägare och administratörer får starta om tjänsterna"));
                QJsonObject answer{{"ok", true}, {"action", action}, {"message", message}, {"requested_at", nowIso()}};
                // Only restart has an effect on the server here; reboot and shutdown just return
                // their message.
                if (action == QLatin1String("restart")) {
                    ctx.server.beginRestart();
                    // Rounds up to whole seconds so the client is not told too short a time: 2500
                    // ms gives 3499 / 1000 = 3, and 2000 ms gives 2999 / 1000 = 2.
                    answer.insert("expected_downtime_seconds", (ctx.server.restartDownMs() + 999) / 1000);
                }
                return HttpReply::json(202, answer);
            });
    }
}

} // namespace plocktorn::devserver
