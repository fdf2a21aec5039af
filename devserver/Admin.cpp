// User administration and the AI budget.

#include "Ai.h"
#include "Auth.h"
#include "Context.h"
#include "Json.h"
#include "Router.h"
#include "Store.h"

#include <QRegularExpression>

namespace plocktorn::devserver {

namespace {

// Builds the user object that the admin routes return: the user's own fields, three spending sums
// copied from creditStatus, and whether an activation code is outstanding. It queries the store on
// each call, so the user list repeats these queries for every row.
QJsonObject adminUserJson(Store &store, const User &user)
{
    QJsonObject object = user.toJson();
    const QJsonObject credit = creditStatus(store, user);
    for (const char *key : {"ai_plocktorn_spent_sek", "ai_skruvbo_spent_sek", "ai_total_spent_sek"})
        object.insert(key, credit.value(key));
    // Pending means at least one code that is both unused and not yet expired; a used or expired
    // code leaves this false.
    object.insert(
        "activation_pending",
        store.scalar(
                 QStringLiteral(
                     "SELECT COUNT(*) FROM activation_codes WHERE user_id = ? AND used_at IS NULL AND expires_at > ?"),
                 {user.id, nowIso()})
                .toInt()
            > 0);
    return object;
}

} // namespace

// The handlers keep references to the store and auth objects in the context, not copies, so both
// must outlive the router. The access level given with each route states who may call it; the
// finer rank rules between administrators are checked inside the handlers.
void registerAdminRoutes(Router &router, Context &ctx)
{
    Store &store = ctx.store;
    Auth &auth = ctx.auth;

    router.add("GET", "/api/admin/users", Access::Admin, [&store](Call &) {
        QJsonArray list;
        for (const QVariantMap &row : store.all(QStringLiteral("SELECT * FROM users ORDER BY id")))
            list.append(adminUserJson(store, User::fromRow(row)));
        return ok(list);
    });

    // Creates a member account and its first activation code. All validation comes before the
    // insert, so a refused request leaves no row behind.
    router.add("POST", "/api/admin/users", Access::Admin, [&store, &auth](Call &call) {
        QJsonObject body;
        HttpReply error;
        if (!call.bodyObject(&body, &error))
            return error;
        // Trimmed and lower-cased before the pattern is applied, so " Anna.B " is accepted and
        // stored as "anna.b".
        const QString username = body.value("username").toString().trimmed().toLower();
        const QString displayName = body.value("display_name").toString().trimmed();
        // One leading letter or digit plus 1 to 31 further characters gives the 2 to 32 that the
        // error message promises.
        static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9._-]{1,31}$"));
        if (!pattern.match(username).hasMatch())
            return fail(400,
                        QStringLiteral(
                            "Användarnamnet ska vara 2–32 tecken: a–z, siffror, punkt, bindestreck eller understreck"));
        if (displayName.isEmpty())
            return fail(400, QStringLiteral("Visningsnamn krävs"));
        // toBool() turns a value of the wrong type into false without complaint, so a string such
        // as "true" is refused here instead. A flag left out is fine and becomes false in the
        // insert.
        for (const char *flag : {"simple_mode", "electronics_enabled"})
            if (body.contains(flag) && !body.value(flag).isBool())
                return fail(400, QStringLiteral("%1 måste vara sant eller falskt").arg(QLatin1String(flag)));
        // Owners and admins exist from the start; new accounts are always members.
        if (body.contains("role") && body.value("role") != QLatin1String("member"))
            return fail(400, QStringLiteral("Nya konton får rollen member"));
        // NOCASE also catches a stored name that differs only in the case of its letters, although
        // the new name is already lower case.
        if (store.one(QStringLiteral("SELECT id FROM users WHERE username = ? COLLATE NOCASE"), {username}))
            return fail(409, QStringLiteral("Användarnamnet är upptaget"));
        // The role and the active flag are fixed in the SQL and not taken from the request. The
        // returned id is what ties the activation code to the new row.
        const qint64 id = store.exec(QStringLiteral("INSERT INTO users (username, display_name, role, is_active, "
                                                    "simple_mode, electronics_enabled, created_at)"
                                                    " VALUES (?, ?, 'member', 1, ?, ?, ?)"),
                                     {username, displayName, body.value("simple_mode").toBool(),
                                      body.value("electronics_enabled").toBool(), nowIso()});
        QString expires;
        const QString code = auth.issueActivationCode(id, &expires);
        // The user is read back from the store, so the reply shows the row as saved. Dereferencing
        // the optional relies on the insert above.
        return ok(QJsonObject{{"user", adminUserJson(store, *auth.userById(id))},
                              {"activation_token", code},
                              {"activation_expires_at", expires}});
    });

    // Blocks or unblocks an account. The checks run from existence (404) through the form of the
    // request (400) to rank (403), and nothing is written until all have passed.
    router.add("PATCH", "/api/admin/users/{uid}", Access::Admin, [&store, &auth](Call &call) {
        QJsonObject body;
        HttpReply error;
        if (!call.bodyObject(&body, &error))
            return error;
        const std::optional<User> target = auth.userById(call.param("uid").toLongLong());
        if (!target)
            return fail(404, QStringLiteral("Användaren finns inte"));
        // The size check refuses a body with further fields, so a client can't believe that some
        // other change was saved along with this one.
        if (!body.value("is_active").isBool() || body.size() != 1)
            return fail(400, QStringLiteral("Endast is_active (sant eller falskt) kan ändras"));
        if (target->id == call.user.id)
            return fail(400, QStringLiteral("Du kan inte spärra ditt eget konto"));
        // An owner's account can't be changed here by anybody, an administrator's only by an
        // owner, and a member's by any administrator. The test comes before the new value is read,
        // so it covers unblocking as well as blocking.
        if (target->isOwner() || (target->isAdmin() && !call.user.isOwner()))
            return fail(403, QStringLiteral("Du får inte spärra det här kontot"));
        const bool active = body.value("is_active").toBool();
        store.exec(QStringLiteral("UPDATE users SET is_active = ? WHERE id = ?"), {active, target->id});
        // Only blocking touches sessions; unblocking just sets the flag.
        if (!active)
            auth.revokeSessions(target->id);
        // target still holds the state from before the update, so the user is fetched again for
        // the reply.
        return ok(adminUserJson(store, *auth.userById(target->id)));
    });

    // Issues a new code for an existing account, for instance when the first one has expired.
    router.add("POST", "/api/admin/users/{uid}/activation", Access::Admin, [&store, &auth](Call &call) {
        const std::optional<User> target = auth.userById(call.param("uid").toLongLong());
        if (!target)
            return fail(404, QStringLiteral("Användaren finns inte"));
        // A code sets a new password: an administrator may not take over an account of equal or higher rank.
        if (target->isAdmin() && !call.user.isOwner())
            return fail(403, QStringLiteral("Administratörer kan bara skapa aktiveringskoder för medlemmar"));
        // A blocked account gets no code; the block has to be lifted through the PATCH route
        // first.
        if (!target->isActive)
            return fail(409, QStringLiteral("Kontot är spärrat; häv spärren först"));
        QString expires;
        const QString code = auth.issueActivationCode(target->id, &expires);
        return ok(QJsonObject{
            {"user", adminUserJson(store, *target)}, {"activation_token", code}, {"activation_expires_at", expires}});
    });

    router.add("GET", "/api/ai/budget", Access::Member, [&store](Call &) { return ok(budgetStatus(store)); });

    // Any member may read the budget, but only an owner may change it.
    router.add("PATCH", "/api/ai/budget", Access::Owner, [&store](Call &call) {
        QJsonObject body;
        HttpReply error;
        if (!call.bodyObject(&body, &error))
            return error;
        const QJsonValue budget = body.value("monthly_budget_sek");
        // isDouble() refuses a number sent as a string, and both limits are included: 5 and 1000
        // pass, 4.99 does not.
        if (!budget.isDouble() || budget.toDouble() < 5 || budget.toDouble() > 1000)
            return fail(400, QStringLiteral("Månadsgränsen måste vara 5–1 000 kr"));
        // Settings are stored as text. QString::number keeps six significant digits, so 300.5
        // survives unchanged while 123.4567 becomes 123.457. budgetStatus parses the text back, so
        // the reply already shows the new limit.
        store.setSetting(QStringLiteral("ai_monthly_budget_sek"), QString::number(budget.toDouble()));
        return ok(budgetStatus(store));
    });

    router.add("GET", "/api/ai/me", Access::Member,
               [&store](Call &call) { return ok(creditStatus(store, call.user)); });
}

} // namespace plocktorn::devserver
