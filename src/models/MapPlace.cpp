/*
 * Converts a place suggestion between JSON and MapPlace. fromJson reads through anyText and
 * numberOrAbsent, fills in defaults and throws ShapeError when opening_hours is present but not a
 * list. toJson writes the same sixteen keys, so a renamed key has to change in both.
 */
#include "models/MapPlace.h"

#include "models/Errors.h"
#include "models/JsonRead.h"

#include <cmath>

using namespace jsonread;

namespace {

// Lenient readers: a place suggestion comes from a map service, so most members
// take any value and a value of an unexpected type counts as absent.
std::optional<QString> anyText(const QJsonObject &o, const char *key)
{
    // Missing and null are caught before textForm, so the caller's default applies to them.
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return textForm(v);
}

std::optional<double> numberOrAbsent(const QJsonObject &o, const char *key)
{
    // A number sent as a text, such as "59.3", is not parsed and counts as absent.
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

} // namespace

MapPlace MapPlace::fromJson(const QJsonObject &o)
{
    MapPlace p;
    p.placeId = anyText(o, "place_id").value_or(QString());
    // The defaults here repeat those in the struct's declaration, so the two have to change
    // together.
    p.name = anyText(o, "name").value_or(QStringLiteral("Okänd plats"));
    p.address = anyText(o, "address").value_or(QString());
    p.latitude = numberOrAbsent(o, "latitude").value_or(0.0);
    p.longitude = numberOrAbsent(o, "longitude").value_or(0.0);
    p.category = anyText(o, "category").value_or(QStringLiteral("second_hand"));
    p.primaryType = anyText(o, "primary_type");
    p.businessStatus = anyText(o, "business_status");
    p.distanceFromUserKm = numberOrAbsent(o, "distance_from_user_km");
    p.detourMinutes = numberOrAbsent(o, "detour_minutes");
    // Converting an infinite or NaN double to an integer is undefined, so such a distance stays
    // absent. 12.4 becomes 12 and 12.5 becomes 13.
    if (const auto metres = numberOrAbsent(o, "distance_to_place_m"); metres && std::isfinite(*metres))
        p.distanceToPlaceM = qint64(std::round(*metres)); // halves away from zero
    p.directionsUri = anyText(o, "directions_uri");
    // The text "true" or the number 1 is no truth value and leaves openNow empty, which means
    // neither open nor closed.
    if (const QJsonValue open = o.value(QLatin1String("open_now")); open.isBool())
        p.openNow = open.toBool();
    p.nextOpenTime = anyText(o, "next_open_time");
    p.nextCloseTime = anyText(o, "next_close_time");
    // This member is stricter than the others: missing or null gives an empty list, but any other
    // type except a list is an error. The lines themselves may have any type and keep their order.
    const QJsonValue hours = o.value(QLatin1String("opening_hours"));
    if (hours.isArray()) {
        for (const QJsonValue &line : hours.toArray())
            p.openingHours.append(textForm(line));
    } else if (!hours.isUndefined() && !hours.isNull()) {
        throw ShapeError(QStringLiteral("fältet \"opening_hours\" ska vara en lista"));
    }
    return p;
}

Json MapPlace::toJson() const
{
    Json::Array hours;
    for (const QString &line : openingHours)
        hours.emplace_back(line);
    return Json::object({
        {QStringLiteral("place_id"), placeId},
        {QStringLiteral("name"), name},
        {QStringLiteral("address"), address},
        {QStringLiteral("latitude"), latitude},
        {QStringLiteral("longitude"), longitude},
        {QStringLiteral("category"), category},
        {QStringLiteral("primary_type"), primaryType},
        {QStringLiteral("business_status"), businessStatus},
        {QStringLiteral("distance_from_user_km"), distanceFromUserKm},
        {QStringLiteral("detour_minutes"), detourMinutes},
        {QStringLiteral("distance_to_place_m"), distanceToPlaceM},
        {QStringLiteral("directions_uri"), directionsUri},
        {QStringLiteral("open_now"), openNow},
        {QStringLiteral("next_open_time"), nextOpenTime},
        {QStringLiteral("next_close_time"), nextCloseTime},
        {QStringLiteral("opening_hours"), Json::array(std::move(hours))},
    });
}
