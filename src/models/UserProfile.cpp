/*
 * Builds the signed-in user from JSON. Id, user name and display name must be present, a missing
 * role becomes "member", and two flags are read just so that a wrong type is rejected.
 */
#include "models/UserProfile.h"

#include "models/JsonRead.h"

using namespace jsonread;

UserProfile UserProfile::fromJson(const QJsonObject &o)
{
    UserProfile u;
    u.id = requiredInteger(o, QStringLiteral("id"));
    u.username = requiredText(o, QStringLiteral("username"));
    u.displayName = requiredText(o, QStringLiteral("display_name"));
    optionalBool(o, QStringLiteral("simple_mode")); // type tested only
    optionalBool(o, QStringLiteral("electronics_enabled")); // type tested only
    u.role = optionalText(o, QStringLiteral("role")).value_or(QStringLiteral("member"));
    return u;
}
