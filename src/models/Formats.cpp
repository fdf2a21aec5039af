#include "models/Formats.h"

#include "models/JsonRead.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

const QString kr = QStringLiteral(" kr");

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

namespace formats {

QString wholeKronor(double amount)
{
    if (!std::isfinite(amount))
        return QStringLiteral("–");
    // std::round rounds halves away from zero; adding 0.0 turns -0 (from -0.4) into 0.
    return fixed(std::round(amount) + 0.0, 0);
}

QString money(std::optional<double> amount)
{
    if (!amount || !std::isfinite(*amount))
        return QStringLiteral("–");
    return wholeKronor(*amount) + kr;
}

QString aiCost(double sek)
{
    return fixed(sek, 2) + kr;
}

QString aiRunCost(double sek)
{
    return fixed(sek, 4) + kr;
}

QString sekShort(double sek)
{
    // The limit is tested before rounding: 10 gives "10.0 kr", while 9.996 is below it and gives
    // "10.00 kr".
    return fixed(sek, sek >= 10 ? 1 : 2) + kr;
}

QString localDateTime(const QDateTime &time)
{
    if (!time.isValid())
        return {};
    return QLocale::c().toString(time.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString localDateTime(const QString &serverTime)
{
    const std::optional<QDateTime> time = jsonread::dateTimeFromText(serverTime);
    return time ? localDateTime(*time) : serverTime;
}

QString date(const QDate &day)
{
    if (!day.isValid())
        return {};
    return QLocale::c().toString(day, QStringLiteral("yyyy-MM-dd"));
}

std::optional<double> readDecimal(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    // Thousands as a Swedish keyboard or a copied price writes them: "1 250,50", with a
    // space, a no-break space or a narrow no-break space between groups of three.
    static const QRegularExpression grouped(
        QStringLiteral("^[+-]?[0-9]{1,3}(?:[ \u00A0\u202F][0-9]{3})+(?:[.,][0-9]*)?$"));
    static const QRegularExpression groupMark(QStringLiteral("[ \u00A0\u202F]"));
    QString normalised = text.trimmed();
    if (grouped.match(normalised).hasMatch())
        normalised.remove(groupMark);
    normalised.replace(QLatin1Char(','), QLatin1Char('.'));
    if (!shape.match(normalised).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(normalised, &ok);
    // An exponent too large for a double is no number either: it cannot be sent as one.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool isBlankOrDecimal(const QString &text)
{
    return text.trimmed().isEmpty() || readDecimal(text).has_value();
}

QString notANumber(const QString &field)
{
    return QStringLiteral("%1: skriv ett tal, till exempel 1 250 eller 99,50.").arg(field);
}

QString decimalInput(std::optional<double> amount)
{
    if (!amount || !std::isfinite(*amount))
        return {};
    // The shortest text that reads back as the same number: nothing is rounded away.
    QString text = QLocale::c().toString(*amount + 0.0, 'f', QLocale::FloatingPointShortest);
    // readDecimal turns the comma back into a point, so the text can be read again unchanged.
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

std::optional<qint64> readWholeNumber(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!shape.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    // The pattern sets no limit on length, so this catches numbers outside 64 bits, such as
    // 9223372036854775808.
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace formats
