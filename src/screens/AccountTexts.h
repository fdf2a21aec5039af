#pragma once

#include "Export.h"

#include <QJsonObject>
#include <QString>

// Texts and lenient readings shared by the settings, user, budget and credit screens.
namespace accounttexts {

// "Ägare", "Admin", else "Medlem".
PLOCKTORN_EXPORT QString roleLabel(const QString &role);

// A JSON number as it is; anything else (absent, null, text) is 0.
PLOCKTORN_EXPORT double number(const QJsonObject &object, const QString &key);
// Like number(), but a text that reads as a number counts too.
PLOCKTORN_EXPORT double numberOrText(const QJsonObject &object, const QString &key);
// A count for display: whole numbers without decimals.
PLOCKTORN_EXPORT QString count(double value);

} // namespace accounttexts
