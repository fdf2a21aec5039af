/*
 * Holds one place suggestion as plain values, built by fromJson and written out by toJson. Members
 * of a plain type carry a default, and the optional ones stay empty when the answer had no usable
 * value.
 */
#pragma once

#include "Export.h"
#include "models/Json.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// One suggestion of where a find was made, from the place-suggestion answer.
struct PLOCKTORN_EXPORT MapPlace {
    QString placeId;
    QString name = QStringLiteral("Okänd plats");
    QString address;
    double latitude = 0.0;
    double longitude = 0.0;
    QString category = QStringLiteral("second_hand");
    std::optional<QString> primaryType;
    std::optional<QString> businessStatus;
    std::optional<double> distanceFromUserKm;
    std::optional<double> detourMinutes;
    // Whole metres, rounded by fromJson.
    std::optional<qint64> distanceToPlaceM;
    std::optional<QString> directionsUri;
    // Empty means unknown, which is not the same as false.
    std::optional<bool> openNow;
    std::optional<QString> nextOpenTime;
    std::optional<QString> nextCloseTime;
    QStringList openingHours;

    static MapPlace fromJson(const QJsonObject &object);
    Json toJson() const;
};
