#pragma once

#include "Export.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// How amounts, costs and times are written, and how typed numbers are read. Decimal
// marks are always a point and no digits are grouped, whatever the system locale says.
namespace formats {

// Whole kronor: rounded with halves away from zero, "-" before negative amounts ("-3"), no
// grouping. Not finite gives "–".
PLOCKTORN_EXPORT QString wholeKronor(double amount);
// "{whole kronor} kr"; no amount (or not finite) gives the en dash "–".
PLOCKTORN_EXPORT QString money(std::optional<double> amount);
// AI costs: "12.50 kr" on the AI screens, "0.0123 kr" in the AI run card.
PLOCKTORN_EXPORT QString aiCost(double sek);
PLOCKTORN_EXPORT QString aiRunCost(double sek);
// A short cost for tables of users: one decimal from 10 kr up ("12.3 kr"), else two ("4.57 kr").
PLOCKTORN_EXPORT QString sekShort(double sek);

// Local time as "YYYY-MM-DD HH:MM"; an invalid time gives the empty text.
PLOCKTORN_EXPORT QString localDateTime(const QDateTime &time);
// A time the server writes in ISO 8601 form, as localDateTime shows it; any other text
// as it came.
PLOCKTORN_EXPORT QString localDateTime(const QString &serverTime);
// A calendar date as "YYYY-MM-DD"; an invalid date gives the empty text.
PLOCKTORN_EXPORT QString date(const QDate &day);

// A typed decimal: trimmed, every "," taken as ".", then an optional sign, digits with an
// optional point and an optional exponent. The whole part may be grouped in threes by
// spaces, no-break or narrow no-break spaces ("1 250,50"). Anything else is no value.
PLOCKTORN_EXPORT std::optional<double> readDecimal(const QString &text);
// A field that may be left empty: false only when it holds text that is no number, which
// is said (notANumber) rather than sent as no value.
PLOCKTORN_EXPORT bool isBlankOrDecimal(const QString &text);
// "{field}: skriv ett tal, till exempel 1 250 eller 99,50."
PLOCKTORN_EXPORT QString notANumber(const QString &field);
// An amount as the user would type it back: every decimal kept, a decimal comma, no
// grouping ("150,75", "150", "-3,5"); no amount (or not finite) gives the empty text.
PLOCKTORN_EXPORT QString decimalInput(std::optional<double> amount);
// A typed whole number (ids, durations): trimmed, an optional sign and decimal digits.
PLOCKTORN_EXPORT std::optional<qint64> readWholeNumber(const QString &text);

} // namespace formats
