#pragma once

#include "Export.h"
#include "models/Json.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// A capture that exists only on this computer: photos on disk and what was noted
// about the object, waiting to become a find on the server.
struct PLOCKTORN_EXPORT PendingFind {
    QString localId;
    qint64 ownerId = 0;
    QString kind;
    QStringList imagePaths;
    std::optional<double> askingPrice;
    std::optional<double> capturedLatitude;
    std::optional<double> capturedLongitude;
    QString state = QStringLiteral("waiting");
    std::optional<QString> serverPublicId;
    std::optional<QString> error;
    qint64 uploadedImageCount = 0;
    bool readyToSync = true;
    QString purchaseState = QStringLiteral("unknown");

    // What copyWith changes; members left empty keep the old value.
    struct Changes {
        QString state;
        std::optional<QString> serverPublicId = std::nullopt;
        std::optional<qint64> uploadedImageCount = std::nullopt;
        std::optional<QStringList> imagePaths = std::nullopt;
        std::optional<bool> readyToSync = std::nullopt;
        std::optional<QString> error = std::nullopt;
        bool clearError = false;
    };
    PendingFind copyWith(const Changes &changes) const;

    // Throws StoreError when a member the entry cannot do without is missing or of
    // the wrong type.
    static PendingFind fromJson(const QJsonObject &object);
    // The stored form: thirteen members in a fixed order, absent values as null.
    Json toJson() const;

    bool operator==(const PendingFind &other) const = default;
};
