/*
 * Reads single members of a draft or statistics object straight from its JSON. The number readers
 * rest on amount(), which gives a finite number or nothing, and each caller decides what nothing
 * means: count() makes it 0, while net() gives up without both prices but lets a missing cost be
 * 0. The text readers go through jsonread's text form, so they also take a member that is not a
 * string.
 */
#include "screens/SalesFigures.h"

#include "models/JsonRead.h"

#include <cmath>

namespace salesfigures {

namespace {

// A text member, or an empty text when it is missing, null or blank.
QString nonBlank(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    const QString text = jsonread::textForm(value);
    return text.trimmed().isEmpty() ? QString() : text;
}

} // namespace

std::optional<double> amount(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

qint64 count(const QJsonObject &object, const QString &key)
{
    // The cut is towards zero: 2.9 gives 2 and -2.9 gives -2.
    const std::optional<double> value = amount(object, key);
    return value ? qint64(std::trunc(*value)) : 0;
}

QString status(const QJsonObject &draft)
{
    const QJsonValue value = draft.value(QStringLiteral("status"));
    if (value.isUndefined() || value.isNull())
        return QStringLiteral("draft");
    return jsonread::textForm(value);
}

QString publicId(const QJsonObject &draft)
{
    const QJsonValue value = draft.value(QStringLiteral("public_id"));
    return value.isUndefined() || value.isNull() ? QString() : jsonread::textForm(value);
}

QString title(const QJsonObject &draft)
{
    QString text = nonBlank(draft, QStringLiteral("title"));
    if (text.isEmpty())
        text = nonBlank(draft, QStringLiteral("source_title"));
    return text.isEmpty() ? publicId(draft) : text;
}

std::optional<double> net(const QJsonObject &draft)
{
    const std::optional<double> sale = amount(draft, QStringLiteral("source_sale_price"));
    const std::optional<double> purchase = amount(draft, QStringLiteral("source_purchase_price"));
    // A price of 0 is a known price and passes. Sale 500, purchase 200 and fee 50 with no other
    // costs give 250; without a purchase price there is no result at all.
    if (!sale || !purchase)
        return std::nullopt;
    return *sale - *purchase - amount(draft, QStringLiteral("platform_fee")).value_or(0)
        - amount(draft, QStringLiteral("seller_shipping_cost")).value_or(0)
        - amount(draft, QStringLiteral("other_costs")).value_or(0);
}

std::optional<QDateTime> soldAt(const QJsonObject &draft)
{
    return jsonread::optionalDateTime(draft, QStringLiteral("sold_at"));
}

} // namespace salesfigures
