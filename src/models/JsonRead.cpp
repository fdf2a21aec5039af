/*
 * Takes members out of parsed JSON objects, checking their type, and turns date texts into times.
 * The required readers throw ShapeError for a missing member or a wrong type. The optional ones
 * give no value for a missing or null member; most throw on a wrong type, but the date readers
 * accept any type through textForm and give no value when the text is no date. The list reader in
 * FindList.cpp falls back on the two date text functions, so a change to them affects both ways of
 * reading.
 */
#include "models/JsonRead.h"

#include "models/Errors.h"

#include <QJsonDocument>
#include <QLocale>

#include <cmath>

namespace jsonread {

namespace {

// Callers rely on this not returning: the conversion after the type test would otherwise give Qt's
// default, such as an empty text or 0.
[[noreturn]] void wrongType(const QString &key, const char *expected)
{
    throw ShapeError(QStringLiteral("fältet \"%1\" ska vara %2").arg(key, QString::fromUtf8(expected)));
}

bool isAbsent(const QJsonValue &value)
{
    // A missing key comes back from QJsonObject::value as undefined, so a missing member and an
    // explicit null are treated alike.
    return value.isUndefined() || value.isNull();
}

} // namespace

QString requiredText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        wrongType(key, "en text");
    return value.toString();
}

std::optional<QString> optionalText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isString())
        wrongType(key, "en text");
    return value.toString();
}

qint64 requiredInteger(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // 3.0 is accepted as 3, while 3.5 is refused. A missing member is not a double and throws as
    // well.
    if (!value.isDouble() || std::floor(value.toDouble()) != value.toDouble())
        wrongType(key, "ett heltal");
    return qint64(value.toDouble());
}

std::optional<qint64> optionalNumberAsInteger(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        wrongType(key, "ett tal");
    // Unlike requiredInteger, this cuts a fraction off toward zero: 2.9 gives 2 and -2.9 gives -2.
    return qint64(std::trunc(value.toDouble()));
}

std::optional<double> optionalReal(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isDouble())
        wrongType(key, "ett tal");
    return value.toDouble();
}

std::optional<bool> optionalBool(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isBool())
        wrongType(key, "sant eller falskt");
    return value.toBool();
}

std::optional<QDateTime> optionalDateTime(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    return dateTimeFromText(textForm(value));
}

std::optional<qint64> optionalEpochMicroseconds(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    return epochMicrosecondsFromText(textForm(value));
}

std::optional<QDateTime> dateTimeFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    // A text without "Z" or an offset is read by Qt as local time.
    QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

std::optional<qint64> epochMicrosecondsFromText(const QString &member)
{
    QString text = member.trimmed();
    // Take the fraction out, read the rest to the second and add the fraction's digits.
    qint64 fraction = 0;
    // The search starts after the "T". Without one, indexOf gives -1 and the search starts at 0.
    const qsizetype point = text.indexOf(QLatin1Char('.'), text.indexOf(QLatin1Char('T')) + 1);
    if (point > 0) {
        qsizetype end = point + 1;
        while (end < text.size() && text.at(end).isDigit())
            ++end;
        // Cut or padded to exactly six digits, so the number is in microseconds: "25" gives 250000
        // and "1234567" gives 123456.
        const QString digits = text.mid(point + 1, end - point - 1).left(6).leftJustified(6, QLatin1Char('0'));
        fraction = digits.toLongLong();
        // Removes the point and all the digits but keeps the zone after them: "10:20:30.25Z"
        // becomes "10:20:30Z".
        text.remove(point, end - point);
    }
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toSecsSinceEpoch() * 1000000 + fraction;
}

QString textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers are written without a point or exponent, so 20240501.0 gives "20240501".
        // The limit also keeps the conversion to qint64 in range.
        if (std::floor(d) == d && std::abs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        // Null and undefined end here with an empty text.
        return QString();
    }
}

QJsonObject asObject(const QJsonValue &value, const QString &what)
{
    // Tested first because toObject() gives an empty object for any other type, which would hide
    // the error. The caller's word for the value goes into the message.
    if (!value.isObject())
        throw ShapeError(QStringLiteral("%1 ska vara ett objekt").arg(what));
    return value.toObject();
}

QJsonArray asArray(const QJsonValue &value, const QString &what)
{
    if (!value.isArray())
        throw ShapeError(QStringLiteral("%1 ska vara en lista").arg(what));
    return value.toArray();
}

} // namespace jsonread
