#pragma once

#include "Export.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One find as the server reports it. The server owns it: a change is sent and the
// server's answer replaces the copy.
struct PLOCKTORN_EXPORT FindItem {
    QString publicId;
    QString kind;
    QString status;
    std::optional<QString> verdict;
    std::optional<QString> title;
    std::optional<double> askingPrice;
    std::optional<double> estimatedValueLow;
    std::optional<double> estimatedValueHigh;
    std::optional<QString> quickSummary;
    std::optional<QString> fullAnalysis;
    bool isMultiObject = false;
    int multiObjectCount = 0;
    bool singleObjectOverride = false;
    std::optional<double> capturedLatitude;
    std::optional<double> capturedLongitude;
    std::optional<QString> sourcePlaceName;
    std::optional<QString> sourcePlaceAddress;
    QString purchaseState = QStringLiteral("unknown");
    QString disposition = QStringLiteral("undecided");
    std::optional<double> purchasePrice;
    std::optional<double> salePrice;
    std::optional<QDateTime> soldAt;
    std::optional<QDateTime> deletedAt;
    // The deletion to the microsecond, as the trash shows it.
    std::optional<qint64> deletedAtMicros;
    bool isFavorite = false;
    std::optional<QDateTime> createdAt;

    static FindItem fromJson(const QJsonObject &object);
};
