/*
 * Turns sale drafts into a yearly table of sold items with a closing totals row. A caller can take
 * the sale years from years(), pass one to soldIn() and hand the resulting list to write(). The
 * first two share soldDay(), so a year that is offered has at least one sale in it. Nothing is
 * kept between calls.
 */
#include "screens/SalesCsv.h"

#include "models/Formats.h"
#include "screens/FindsCsv.h"
#include "screens/SalesFigures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace salescsv {

namespace {

bool isSold(const QJsonObject &draft)
{
    return salesfigures::status(draft) == QLatin1String("sold");
}

// The day is taken in local time, which also decides the year: a sale at 23:30 UTC on 31 December
// falls in the next year where clocks are an hour ahead.
std::optional<QDate> soldDay(const QJsonObject &draft)
{
    const std::optional<QDateTime> when = salesfigures::soldAt(draft);
    if (!isSold(draft) || !when)
        return std::nullopt;
    return when->toLocalTime().date();
}

// The amount columns in their order.
std::array<std::optional<double>, 6> amounts(const QJsonObject &sale)
{
    using salesfigures::amount;
    // The order must match the last six columns of header(), since write() places these values by
    // position.
    return {amount(sale, QStringLiteral("source_sale_price")),     amount(sale, QStringLiteral("platform_fee")),
            amount(sale, QStringLiteral("seller_shipping_cost")),  amount(sale, QStringLiteral("other_costs")),
            amount(sale, QStringLiteral("source_purchase_price")), salesfigures::net(sale)};
}

// Differences and sums of amounts in öre carry the binary fraction's noise
// (500.5 - 120.2 = 380.29999…): they are written rounded to whole öre.
std::optional<double> toOre(std::optional<double> amount)
{
    if (!amount)
        return std::nullopt;
    // Adding 0.0 turns a negative zero into plain zero: -0.001 rounds to -0.0 and leaves here as
    // 0.0.
    return std::round(*amount * 100) / 100 + 0.0;
}

} // namespace

QList<int> years(const QList<QJsonObject> &drafts)
{
    QList<int> found;
    for (const QJsonObject &draft : drafts) {
        if (const std::optional<QDate> day = soldDay(draft); day && !found.contains(day->year()))
            found.append(day->year());
    }
    std::sort(found.begin(), found.end(), std::greater<>());
    return found;
}

QList<QJsonObject> soldIn(const QList<QJsonObject> &drafts, int year)
{
    QList<QJsonObject> sales;
    for (const QJsonObject &draft : drafts) {
        if (const std::optional<QDate> day = soldDay(draft); day && day->year() == year)
            sales.append(draft);
    }
    // Equal times keep the server's order.
    std::stable_sort(sales.begin(), sales.end(), [](const QJsonObject &a, const QJsonObject &b) {
        // Both times can be dereferenced because soldDay() returned a day for each draft in the
        // list, which requires a sale time.
        return *salesfigures::soldAt(a) < *salesfigures::soldAt(b);
    });
    return sales;
}

QStringList header()
{
    return {QStringLiteral("Såld"),
            QStringLiteral("Titel"),
            QStringLiteral("Id"),
            QStringLiteral("Försäljningspris"),
            QStringLiteral("Avgift"),
            QStringLiteral("Frakt"),
            QStringLiteral("Övriga kostnader"),
            QStringLiteral("Inköpspris"),
            QStringLiteral("Netto")};
}

QByteArray write(const QList<QJsonObject> &sales)
{
    using findscsv::amountField;
    using findscsv::textField;
    QList<QStringList> rows;
    std::array<std::optional<double>, 6> sums;
    for (const QJsonObject &sale : sales) {
        const std::optional<QDateTime> when = salesfigures::soldAt(sale);
        QStringList fields{textField(when ? formats::date(when->toLocalTime().date()) : QString()),
                           textField(salesfigures::title(sale)), textField(salesfigures::publicId(sale))};
        const auto values = amounts(sale);
        for (size_t i = 0; i < values.size(); ++i) {
            fields.append(amountField(toOre(values[i])));
            // Sums add the unrounded amounts, so two sales of 10.004 show 10.00 each but total
            // 20.01. A column where no sale has an amount keeps an empty sum rather than 0.
            if (values[i])
                sums[i] = sums[i].value_or(0) + *values[i];
        }
        rows.append(fields);
    }
    // The label and two blanks fill the date, title and id columns, so that the sums land under
    // their amounts.
    QStringList total{textField(QStringLiteral("Summa")), QString(), QString()};
    for (const std::optional<double> &sum : sums)
        total.append(amountField(toOre(sum)));
    rows.append(total);
    return findscsv::table(header(), rows);
}

} // namespace salescsv
