/*
 * Works out what AI calls have cost this calendar month and decides whether another may start.
 * Finished runs are rows in ai_runs, and recordAiRun adds them; spend sums them for the household
 * or for one user. budgetStatus adds the expected cost of waiting and running jobs, while
 * creditStatus sets a user's finished runs against a personal limit. aiRefusal combines the two
 * before a call. Nothing is cached, so every answer reflects the store at that moment.
 */
#include "Ai.h"

#include "Json.h"
#include "Store.h"

#include <cmath>

namespace plocktorn::devserver {

namespace {

// Midnight on the first of the current month as ISO text in UTC, which the query in spend compares
// with completed_at. On 17 March it gives 1 March, 00:00.
QString monthStart()
{
    const QDate today = QDate::currentDate();
    return isoUtc(QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0), Qt::UTC));
}

// Prices the jobs that are queued or running but have no finished run yet. Any kind other than
// deep counts as quick, so one deep and two quick jobs reserve 1.20 + 2 × 0.06 = 1.32 kr. COALESCE
// turns the NULL sum of an empty queue into 0.
double reservedSek(Store &store)
{
    return store
        .scalar(QStringLiteral("SELECT COALESCE(SUM(CASE kind WHEN 'deep' THEN ? ELSE ? END), 0) FROM jobs"
                               " WHERE status IN ('queued', 'running')"),
                {kDeepCostSek, kQuickCostSek})
        .toDouble();
}

double round2(double value)
{
    return std::round(value * 100) / 100;
}

// Sums for one month, either for the whole household or for a single user.
struct Spend {
    double plocktorn = 0;
    double skruvbo = 0;
    int quick = 0;
    int deep = 0;
    int webSearches = 0;
};

// A userId of 0 or less means the whole household. A positive one adds a condition, and its value
// must be appended after the date because the placeholders are filled in order.
Spend spend(Store &store, qint64 userId)
{
    QString sql
        = QStringLiteral("SELECT app, kind, estimated_cost_sek, web_search_calls FROM ai_runs WHERE completed_at >= ?");
    QVariantList binds{monthStart()};
    if (userId > 0) {
        sql += QStringLiteral(" AND user_id = ?");
        binds << userId;
    }
    Spend result;
    for (const QVariantMap &row : store.all(sql, binds)) {
        const double cost = row.value("estimated_cost_sek").toDouble();
        if (row.value("app").toString() == QLatin1String("skruvbo"))
            result.skruvbo += cost;
        else
            result.plocktorn += cost;
        // Each comparison adds 1 or 0. A run of some other kind still adds to the cost but to
        // neither counter.
        result.quick += row.value("kind").toString() == QLatin1String("quick");
        result.deep += row.value("kind").toString() == QLatin1String("deep");
        result.webSearches += row.value("web_search_calls").toInt();
    }
    return result;
}

} // namespace

QJsonObject budgetStatus(Store &store)
{
    const Spend total = spend(store, 0);
    const double budget = store.setting(QStringLiteral("ai_monthly_budget_sek"), QStringLiteral("300")).toDouble();
    const double spent = total.plocktorn + total.skruvbo;
    const double reserved = reservedSek(store);
    // Counting reserved jobs as spent keeps several queued calls from each seeing the same free
    // room. With a budget of 300 the stop is at 285, so 284 spent and one deep job waiting make
    // 285.20 and set blocked.
    const double committed = spent + reserved;
    // New calls stop at 95 % of the budget, a margin for analyses already running.
    const double hardStop = budget * 0.95;
    const bool enabled = store.setting(QStringLiteral("ai_enabled"), QStringLiteral("1")) == QLatin1String("1");
    // Blocked and the warnings are decided on the unrounded sums; only the amounts shown are
    // rounded. With a budget of 300 the warnings begin at 225 and 270.
    return QJsonObject{{"ai_enabled", enabled},
                       {"blocked", committed >= hardStop},
                       {"month", QDate::currentDate().toString(QStringLiteral("yyyy-MM"))},
                       {"estimated_spent_sek", round2(spent)},
                       {"reserved_sek", round2(reserved)},
                       {"committed_sek", round2(committed)},
                       {"monthly_budget_sek", budget},
                       {"hard_stop_sek", round2(hardStop)},
                       {"remaining_to_hard_stop_sek", round2(qMax(0.0, hardStop - committed))},
                       {"warning_75", budget > 0 && committed >= budget * 0.75},
                       {"warning_90", budget > 0 && committed >= budget * 0.90},
                       {"quick_count", total.quick},
                       {"deep_count", total.deep},
                       {"web_search_calls", total.webSearches}};
}

QJsonObject creditStatus(Store &store, const User &user)
{
    const Spend own = spend(store, user.id);
    const QVariant limit
        = store.scalar(QStringLiteral("SELECT ai_credit_limit_sek FROM users WHERE id = ?"), {user.id});
    // NULL in the column means no personal limit, which differs from a limit of 0, where the user
    // is blocked at once.
    const bool limited = !limit.isNull();
    const double total = own.plocktorn + own.skruvbo;
    QJsonObject status{{"user_id", user.id},
                       {"limited", limited},
                       {"ai_plocktorn_spent_sek", round2(own.plocktorn)},
                       {"ai_skruvbo_spent_sek", round2(own.skruvbo)},
                       {"ai_total_spent_sek", round2(total)},
                       {"quick_count", own.quick},
                       {"deep_count", own.deep}};
    if (limited) {
        const double remaining = qMax(0.0, limit.toDouble() - total);
        status.insert("limit_sek", limit.toDouble());
        status.insert("remaining_sek", round2(remaining));
        status.insert("blocked", remaining <= 0);
    } else {
        // Without a personal limit there is no remainder to show, so the value is an explicit null
        // and blocked follows the household budget.
        status.insert("remaining_sek", QJsonValue::Null);
        status.insert("blocked", budgetStatus(store).value("blocked").toBool());
    }
    return status;
}

// Asks in order whether AI is switched on, whether the household has room and whether the user has
// credit, and returns the first reason that applies.
QString aiRefusal(Store &store, const User &user, double cost)
{
    const QJsonObject budget = budgetStatus(store);
    if (!budget.value("ai_enabled").toBool())
        return QStringLiteral("AI är avstängd på servern");
    // Includes the cost of the new call, so it can refuse before blocked is set: with 284
    // committed and a stop at 285, a deep call at 1.20 is refused while a quick one at 0.06 may
    // start.
    if (budget.value("committed_sek").toDouble() + cost > budget.value("hard_stop_sek").toDouble())
        return QStringLiteral("Hushållets AI-budget för månaden är slut");
    const QJsonObject credit = creditStatus(store, user);
    if (credit.value("limited").toBool() && credit.value("remaining_sek").toDouble() < cost)
        return QStringLiteral("Ditt AI-saldo räcker inte för fler analyser den här månaden");
    return {};
}

// Adds a finished run, stamped with the current time, so it counts in the month's sums from the
// next query on. The app name is fixed in the SQL.
void recordAiRun(Store &store, qint64 findId, qint64 userId, const QString &kind, double cost, int webSearches,
                 const QJsonObject &snapshot)
{
    const bool deep = kind == QLatin1String("deep");
    // A findId of 0 or less is stored as NULL, meaning the run belongs to no find. Any kind other
    // than deep is recorded with the smaller model's names.
    store.exec(QStringLiteral("INSERT INTO ai_runs (find_id, user_id, app, kind, model_requested, model_reported,"
                              " estimated_cost_sek, web_search_calls, completed_at, snapshot) VALUES (?, ?, "
                              "'plocktorn', ?, ?, ?, ?, ?, ?, ?)"),
               {findId > 0 ? QVariant(findId) : QVariant(QMetaType::fromType<qint64>()), userId, kind,
                deep ? QStringLiteral("gpt-5") : QStringLiteral("gpt-5-mini"),
                deep ? QStringLiteral("gpt-5-2025-08-07") : QStringLiteral("gpt-5-mini-2025-08-07"), cost, webSearches,
                nowIso(), QString::fromUtf8(compact(snapshot))});
}

} // namespace plocktorn::devserver
