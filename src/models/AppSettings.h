#pragma once

#include <QString>

#include <optional>

// What the app remembers between starts about the server and the signed-in user.
struct AppSettings {
    QString serverUrl;
    std::optional<qint64> userId;
    std::optional<QString> username;
    std::optional<QString> displayName;
    QString role = QStringLiteral("member");
};
