/*
 * Sums up the sales track for one user, or for the whole household when an administrator asks, and
 * supplies the SQL condition that decides which drafts belong to it. The numbers come from one
 * pass over the drafts joined with their finds, plus a separate count of kept finds. Unsold drafts
 * feed the inventory figures and sold ones the revenue and profit. Unknown purchase costs are
 * counted apart so that they never pass for zero.
 */
#include "SalesStatistics.h"

#include "Context.h"
#include "Json.h"
#include "Router.h"
#include "Store.h"

#include <QDate>
#include <QDateTime>

namespace plocktorn::devserver {

QString inSalesTrack()
{
    // COALESCE is needed because a find without a disposition gives NULL, and NULL <> 'keep' is
    // not true in SQL, so its draft would drop out. The outer parentheses let callers join the
    // condition with AND.
    return QStringLiteral("(sale_drafts.status = 'sold' OR COALESCE(json_extract(finds.data, '$.disposition'), '') <> "
                          "'keep')");
}

void registerSalesStatisticsRoutes(Router &router, Context &ctx)
{
    Store &store = ctx.store;

    router.add("GET", "/api/sales/statistics", Access::Member, [&store](Call &call) {
        const bool everyone = call.user.isAdmin();
        // The same scope and binds serve both queries below, so the placeholders and the bind list
        // must stay in step. For administrators "1 = 1" keeps the trailing AND valid without a
        // bind.
        const QString scope = everyone ? QStringLiteral("1 = 1") : QStringLiteral("finds.owner_id = ?");
        const QVariantList binds = everyone ? QVariantList() : QVariantList{call.user.id};
        int inventory = 0, costUnknown = 0, active = 0, queue = 0, sold = 0, basis = 0, monthSold = 0,
            soldCostUnknown = 0;
        double costKnown = 0, revenue = 0, profit = 0, monthRevenue = 0, monthProfit = 0;
        // This month in local time, as the household reads its calendar; sale times are stored in UTC.
        const QDate today = QDate::currentDate();
        const QString month = today.toString(QStringLiteral("yyyy-MM"));
        for (const QVariantMap &row :
             store.all(QStringLiteral("SELECT sale_drafts.*, finds.data AS find_data FROM sale_drafts JOIN finds ON "
                                      "finds.id = sale_drafts.find_id"
                                      " WHERE finds.deleted_at IS NULL AND ")
                           + inSalesTrack() + QStringLiteral(" AND ") + scope,
                       binds)) {
            const QString status = row.value("status").toString();
            const QJsonObject find = parseObject(row.value("find_data").toByteArray());
            const QJsonObject data = Store::dataOf(row);
            const QJsonValue purchase = find.value("purchase_price");
            if (status != QLatin1String("sold")) {
                ++inventory;
                if (purchase.isDouble())
                    costKnown += purchase.toDouble();
                else
                    ++costUnknown;
                // The comparisons add 0 or 1. Published drafts are active, while draft and ready
                // ones are still in the queue.
                active += status == QLatin1String("published");
                queue += status == QLatin1String("draft") || status == QLatin1String("ready");
                continue;
            }
            ++sold;
            const double price = find.value("sale_price").toDouble(0);
            // A sale at 22:30 UTC on 31 May counts as June where local time is two hours ahead. A
            // time that cannot be parsed gives an invalid date with year 0, so it stays out of
            // this month but in the totals.
            const QDate soldOn
                = QDateTime::fromString(row.value("sold_at").toString(), Qt::ISODateWithMs).toLocalTime().date();
            const bool thisMonth = soldOn.year() == today.year() && soldOn.month() == today.month();
            revenue += price;
            if (thisMonth) {
                ++monthSold;
                monthRevenue += price;
            }
            // The sale has already been added to revenue, but without a purchase price no profit
            // can be stated. A purchase price of 0 is a known cost and goes on.
            if (!purchase.isDouble()) {
                ++soldCostUnknown;
                continue;
            }
            // Costs that are missing or null count as 0. A price of 250 with a purchase of 80, a
            // fee of 25 and shipping of 66 gives 79.
            const double net = price - purchase.toDouble() - data.value("platform_fee").toDouble(0)
                - data.value("seller_shipping_cost").toDouble(0) - data.value("other_costs").toDouble(0);
            profit += net;
            // Tells how many sales the profit rests on; together with soldCostUnknown it adds up
            // to the sold count.
            ++basis;
            if (thisMonth)
                monthProfit += net;
        }
        // Counts finds and not drafts, so a kept find that was never put up for sale is included.
        const int kept = store
                             .scalar(QStringLiteral("SELECT COUNT(*) FROM finds WHERE deleted_at IS NULL AND "
                                                    "json_extract(data, '$.disposition') = 'keep' AND ")
                                         + scope,
                                     binds)
                             .toInt();
        return ok(QJsonObject{{"inventory_count", inventory},
                              {"inventory_cost_known", costKnown},
                              {"inventory_cost_unknown_count", costUnknown},
                              {"active_count", active},
                              {"queue_count", queue},
                              {"sold_count", sold},
                              {"revenue_total", revenue},
                              {"net_profit_known", profit},
                              {"profit_basis_count", basis},
                              {"month_sold_count", monthSold},
                              {"month_revenue", monthRevenue},
                              {"month_net_profit_known", monthProfit},
                              {"kept_count", kept},
                              {"sold_purchase_cost_unknown_count", soldCostUnknown},
                              {"month", month}});
    });
}

} // namespace plocktorn::devserver
