#pragma once

#include "Export.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Reading members of server JSON; a member of the wrong type throws ShapeError.
// "Optional" readers treat a missing member and JSON null alike.
namespace jsonread {

PLOCKTORN_EXPORT QString requiredText(const QJsonObject &object, const QString &key);
PLOCKTORN_EXPORT std::optional<QString> optionalText(const QJsonObject &object, const QString &key);
PLOCKTORN_EXPORT qint64 requiredInteger(const QJsonObject &object, const QString &key);
// Any number, a fraction cut off.
PLOCKTORN_EXPORT std::optional<qint64> optionalNumberAsInteger(const QJsonObject &object, const QString &key);
PLOCKTORN_EXPORT std::optional<double> optionalReal(const QJsonObject &object, const QString &key);
PLOCKTORN_EXPORT std::optional<bool> optionalBool(const QJsonObject &object, const QString &key);
// The member's text form parsed as an ISO 8601 date-time; anything unparsable is absent.
PLOCKTORN_EXPORT std::optional<QDateTime> optionalDateTime(const QJsonObject &object, const QString &key);
// The same member as microseconds since the epoch, the fraction cut after six digits
// (QDateTime rounds to milliseconds, which a second or a day may spill into).
PLOCKTORN_EXPORT std::optional<qint64> optionalEpochMicroseconds(const QJsonObject &object, const QString &key);
// The same two readings of a member's text form.
PLOCKTORN_EXPORT std::optional<QDateTime> dateTimeFromText(const QString &text);
PLOCKTORN_EXPORT std::optional<qint64> epochMicrosecondsFromText(const QString &text);
// A JSON value written as text: a string unchanged, numbers and truth values in their usual form.
PLOCKTORN_EXPORT QString textForm(const QJsonValue &value);

// Whole answers.
PLOCKTORN_EXPORT QJsonObject asObject(const QJsonValue &value, const QString &what);
PLOCKTORN_EXPORT QJsonArray asArray(const QJsonValue &value, const QString &what);

} // namespace jsonread
