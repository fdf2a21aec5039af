/*
 * Carries one user account from a database row to its JSON form: fromRow reads the columns by
 * name, the role checks work on the result, and toJson writes it out under snake_case keys.
 */
#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace plocktorn::devserver {

struct User {
    qint64 id = 0;
    QString username;
    QString displayName;
    QString role;
    bool isActive = false;
    bool simpleMode = false;
    bool electronicsEnabled = false;
    bool activated = false;

    bool isOwner() const { return role == QLatin1String("owner"); }
    // An owner passes as admin too, so a check for admin rights need not also ask isOwner.
    bool isAdmin() const { return role == QLatin1String("owner") || role == QLatin1String("admin"); }
    QJsonObject toJson() const
    {
        return QJsonObject{{"id", id},
                           {"username", username},
                           {"display_name", displayName},
                           {"role", role},
                           {"is_active", isActive && activated}, // not in use before activation
                           {"simple_mode", simpleMode},
                           {"electronics_enabled", electronicsEnabled},
                           {"activated", activated}};
    }
    static User fromRow(const QVariantMap &row)
    {
        User user;
        user.id = row.value("id").toLongLong();
        user.username = row.value("username").toString();
        user.displayName = row.value("display_name").toString();
        user.role = row.value("role").toString();
        user.isActive = row.value("is_active").toBool();
        user.simpleMode = row.value("simple_mode").toBool();
        user.electronicsEnabled = row.value("electronics_enabled").toBool();
        // A null password_hash, or a row without that column, gives an account that is not
        // activated, and toJson then reports it as inactive even when is_active is set.
        user.activated = !row.value("password_hash").isNull();
        return user;
    }
};

} // namespace plocktorn::devserver
