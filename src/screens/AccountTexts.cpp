/*
 * Turns loosely typed account data into display texts and plain numbers, with a fixed fallback for
 * unknown roles, unexpected JSON types and non-finite values.
 */
#include "screens/AccountTexts.h"

#include <QJsonValue>

#include <cmath>

namespace accounttexts {

QString roleLabel(const QString &role)
{
    if (role == QLatin1String("owner"))
        return QStringLiteral("Ägare");
    if (role == QLatin1String("admin"))
        return QStringLiteral("Admin");
    return QStringLiteral("Medlem");
}

double number(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? value.toDouble() : 0.0;
}

double numberOrText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(parsed))
            return parsed;
    }
    return 0.0;
}

QString count(double value)
{
    // Halves round away from zero: 2.5 becomes "3".
    return std::isfinite(value) ? QString::number(qint64(std::llround(value))) : QStringLiteral("0");
}

} // namespace accounttexts
