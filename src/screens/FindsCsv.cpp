#include "screens/FindsCsv.h"

#include "models/Formats.h"
#include "models/Labels.h"
#include "screens/FindFilters.h"

#include <QLocale>

#include <cmath>

namespace findscsv {

QStringList header()
{
    return {QStringLiteral("Id"),
            QStringLiteral("Titel"),
            QStringLiteral("Kategori"),
            QStringLiteral("AI-rekommendation"),
            QStringLiteral("Inköpsplats"),
            QStringLiteral("Fyndstatus"),
            QStringLiteral("Utropspris"),
            QStringLiteral("Inköpspris"),
            QStringLiteral("Uppskattat värde lägst"),
            QStringLiteral("Uppskattat värde högst"),
            QStringLiteral("Försäljningspris"),
            QStringLiteral("Skapad")};
}

QString textField(const QString &text)
{
    QString field = text;
    // "=1+1", "+46…", "-2" or "@SUM(…)" would be run as a formula: an apostrophe keeps it text.
    if (!field.isEmpty()
        && (field.front() == QLatin1Char('=') || field.front() == QLatin1Char('+') || field.front() == QLatin1Char('-')
            || field.front() == QLatin1Char('@')))
        field.prepend(QLatin1Char('\''));
    if (field.contains(QLatin1Char(';')) || field.contains(QLatin1Char('"')) || field.contains(QLatin1Char('\n'))
        || field.contains(QLatin1Char('\r'))) {
        field.replace(QLatin1String("\""), QLatin1String("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field;
}

QString amountField(const std::optional<double> &amount)
{
    if (!amount || !std::isfinite(*amount))
        return {};
    QString text = QLocale::c().toString(*amount, 'f', QLocale::FloatingPointShortest);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QByteArray write(const QList<FindItem> &finds)
{
    QStringList lines;
    lines.reserve(finds.size() + 1);
    QStringList head;
    for (const QString &name : header())
        head.append(textField(name));
    lines.append(head.join(QLatin1Char(';')));
    for (const FindItem &f : finds) {
        const QStringList fields{
            textField(f.publicId),
            textField(f.title.value_or(QString())),
            textField(labels::category(f.kind)),
            textField(labels::verdictMixed(f.verdict)),
            textField(f.sourcePlaceName.value_or(QString()).trimmed()),
            textField(findfilters::purchaseLabel(f.purchaseState)),
            amountField(f.askingPrice),
            amountField(f.purchasePrice),
            amountField(f.estimatedValueLow),
            amountField(f.estimatedValueHigh),
            amountField(f.salePrice),
            textField(f.createdAt ? formats::localDateTime(*f.createdAt) : QString()),
        };
        lines.append(fields.join(QLatin1Char(';')));
    }
    // Rows end in CR LF, as spreadsheets write them themselves.
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

} // namespace findscsv
