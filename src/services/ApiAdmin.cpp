/*
 * Holds the client's calls for users, AI budget, server power and the recovery channel. The usual
 * path is accepted, which sends the request and checks its status, followed by objectOf or
 * objectsOf to read the JSON. Two of the PATCH calls build their send step by hand and pass it to
 * sendWithRenewal themselves. The recovery calls go outside that path, because they must work when
 * the API does not answer: they have their own addresses and time limits and judge the status
 * themselves.
 */
#include "services/ApiService.h"

#include "models/Errors.h"

// ---- Users and activation ----------------------------------------------------------

QCoro::Task<QList<QJsonObject>> ApiService::adminListUsers()
{
    const HttpResponse response
        = co_await accepted("GET", QStringLiteral("/api/admin/users"), QStringLiteral("Kunde inte läsa användare"));
    // The Swedish name of the list goes into the check of each element, so an error can say which
    // list was malformed.
    co_return objectsOf(response.json(), QStringLiteral("användarlistan"));
}

// The strings are taken by value: a coroutine keeps its own copies, so the caller's may go away
// while the request runs.
QCoro::Task<QJsonObject> ApiService::adminCreateMember(QString username, QString displayName, bool simpleMode,
                                                       bool electronicsEnabled)
{
    // Accounts made here are always members, whoever makes them.
    const Json body = Json::object({
        {QStringLiteral("username"), username},
        {QStringLiteral("display_name"), displayName},
        {QStringLiteral("simple_mode"), simpleMode},
        {QStringLiteral("electronics_enabled"), electronicsEnabled},
        {QStringLiteral("role"), "member"},
    });
    co_return objectOf(co_await accepted("POST", QStringLiteral("/api/admin/users"),
                                         QStringLiteral("Kunde inte skapa användare"), QueryItems(), body));
}

QCoro::Task<> ApiService::adminSetActive(qint64 userId, bool isActive)
{
    const QUrl url = address(QStringLiteral("/api/admin/users/%1").arg(userId));
    // Only the flag is sent, so the request names no other field of the account.
    const QByteArray body = Json::object({{QStringLiteral("is_active"), isActive}}).toJson();
    // Named, not written inside the co_await: see sendWithRenewal.
    const SendStep step = sendStep("PATCH", url, body);
    const HttpResponse response = co_await sendWithRenewal(step, true);
    // The body of the answer is not read; a caller that shows the user has to fetch the list
    // again.
    expectStatus(response, QStringLiteral("Kunde inte ändra användaren"));
}

// POST without a body; the user is given by the path, for instance /api/admin/users/12/activation
// for id 12.
QCoro::Task<QJsonObject> ApiService::adminIssueActivation(qint64 userId)
{
    co_return objectOf(co_await accepted("POST", QStringLiteral("/api/admin/users/%1/activation").arg(userId),
                                         QStringLiteral("Kunde inte skapa aktiveringskod")));
}

// ---- AI budget and credit ----------------------------------------------------------

QCoro::Task<QJsonObject> ApiService::aiBudgetStatus()
{
    co_return objectOf(
        co_await accepted("GET", QStringLiteral("/api/ai/budget"), QStringLiteral("Kunde inte läsa AI-kostnaden")));
}

QCoro::Task<QJsonObject> ApiService::updateAiMonthlyBudget(double monthlyBudgetSek)
{
    const QUrl url = address(QStringLiteral("/api/ai/budget"));
    const QByteArray body = Json::object({{QStringLiteral("monthly_budget_sek"), monthlyBudgetSek}}).toJson();
    // Named, not written inside the co_await: see sendWithRenewal.
    const SendStep step = sendStep("PATCH", url, body);
    const HttpResponse response = co_await sendWithRenewal(step, true);
    // Checked before the body is read, so an error answer is never taken for a budget.
    expectStatus(response, QStringLiteral("Kunde inte ändra AI-budgeten"));
    co_return objectOf(response);
}

QCoro::Task<QJsonObject> ApiService::myAiCreditStatus()
{
    // Takes no user id: the path "me" leaves it to the server to tell whose credit is meant.
    co_return objectOf(
        co_await accepted("GET", QStringLiteral("/api/ai/me"), QStringLiteral("Kunde inte läsa ditt AI-saldo")));
}

// ---- Server computer ---------------------------------------------------------------

QCoro::Task<QJsonObject> ApiService::systemStatus()
{
    co_return objectOf(co_await accepted("GET", QStringLiteral("/api/system/status"),
                                         QStringLiteral("Kunde inte läsa serverkontrollen")));
}

QCoro::Task<QJsonObject> ApiService::shutdownServer(bool whenIdle)
{
    // The server is sent a word, not a flag: true becomes "when_idle" and false becomes "now".
    const Json body = Json::object({{QStringLiteral("mode"), whenIdle ? "when_idle" : "now"}});
    co_return objectOf(co_await accepted("POST", QStringLiteral("/api/system/shutdown"),
                                         QStringLiteral("Kunde inte stänga av servern"), QueryItems(), body));
}

QCoro::Task<QJsonObject> ApiService::cancelServerShutdown()
{
    // Same path as the shutdown request; only the verb differs, so the two must be changed
    // together.
    co_return objectOf(co_await accepted("DELETE", QStringLiteral("/api/system/shutdown"),
                                         QStringLiteral("Kunde inte avbryta serveravstängningen")));
}

// ---- Recovery channel --------------------------------------------------------------

QCoro::Task<QJsonObject> ApiService::recoveryStatus()
{
    // Sent with no extra headers and no body, under its own time limit, so the check does not
    // depend on a session.
    const HttpResponse response = co_await sendRaw("GET", address(QStringLiteral("/recovery/health")), HeaderPairs(),
                                                   std::nullopt, shortLimits.recoveryStatusMs);
    // A proxy's error page may carry a detail of its own; it says nothing about the channel.
    if (response.status != 200)
        throw MessageError(QStringLiteral("Återställningskanalen svarar inte (%1)").arg(response.status));
    co_return objectOf(response);
}

// The action is the last part of the path: "restart" posts to /recovery/restart. It is joined
// unchanged, so it must be a plain path word.
QCoro::Task<QJsonObject> ApiService::_recoveryAction(QString action)
{
    // Works while the API is down, so the refresh token goes in the body and a 401
    // is final: renewing would need the very API that is not answering.
    // Everything taken from the client before the first wait: it may be gone after it.
    const QUrl url = address(QStringLiteral("/recovery/") + action);
    const TransferBounds bounds = transferBounds();
    const int timeoutMs = shortLimits.recoveryActionMs;
    // A local of its own, since the wait on the next line may outlast the client.
    SessionService tokens = session();
    const std::optional<QString> refresh = co_await tokens.refreshToken();
    // A missing token and an empty one end alike, before anything is sent.
    if (!refresh || refresh->isEmpty())
        throw MessageError(QStringLiteral("Ingen giltig appsession finns för fjärråterställning."));
    const QByteArray body = Json::object({{QStringLiteral("refresh_token"), *refresh}}).toJson();
    const HeaderPairs headers{qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8"))};
    const HttpResponse response = co_await transfer(bounds, "POST", url, headers, body, timeoutMs);
    // 202 means accepted but not yet carried out, a normal answer for an action that takes the
    // server down. Success here therefore does not show that the action is finished.
    if (response.status != 200 && response.status != 202)
        throw MessageError(_message(response, QStringLiteral("Återställningsåtgärden misslyckades")));
    co_return objectOf(response);
}

QCoro::Task<QJsonObject> ApiService::recoveryRestart()
{
    co_return co_await _recoveryAction(QStringLiteral("restart"));
}

QCoro::Task<QJsonObject> ApiService::recoveryReboot()
{
    co_return co_await _recoveryAction(QStringLiteral("reboot"));
}

// Unlike shutdownServer, this goes through the recovery channel, so it offers no choice of waiting
// until idle and cancelServerShutdown addresses a different path.
QCoro::Task<QJsonObject> ApiService::recoveryShutdown()
{
    co_return co_await _recoveryAction(QStringLiteral("shutdown"));
}
