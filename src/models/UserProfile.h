#pragma once

#include "Export.h"

#include <QJsonObject>
#include <QString>

// The signed-in user, from sign-in, activation and the profile endpoint.
struct PLOCKTORN_EXPORT UserProfile {
    qint64 id = 0;
    QString username;
    QString displayName;
    QString role = QStringLiteral("member");

    bool isAdmin() const { return role == QLatin1String("owner") || role == QLatin1String("admin"); }

    static UserProfile fromJson(const QJsonObject &object);
};
