/*
 * Turns codes into the Swedish labels the screens show. The two verdict functions share lookUp and
 * differ in their table and fallback text, while category and saleStatus compare directly. An
 * unknown code gives a label too, not an error.
 */
#include "models/Labels.h"

#include <array>
#include <utility>

namespace {

using Table = std::array<std::pair<const char *, const char *>, 6>;

// Table fixes the count at six for both tables, so a new verdict means raising it and adding a row
// to each; a row left out would hold null pointers.
const Table upperVerdicts{{
    {"buy", "KÖP"},
    {"leave", "LÄMNA"},
    {"price_dependent", "PRISBEROENDE"},
    {"investigate", "UNDERSÖK"},
    {"save_whole", "SPARA HELA"},
    {"harvest_parts", "PLOCKA DELAR"},
}};

const Table mixedVerdicts{{
    {"buy", "Köp"},
    {"leave", "Lämna"},
    {"price_dependent", "Prisberoende"},
    {"investigate", "Undersök"},
    {"save_whole", "Spara hela"},
    {"harvest_parts", "Plocka delar"},
}};

QString lookUp(const Table &table, const std::optional<QString> &key, const char *otherwise)
{
    // An absent key skips the scan and reaches the same fallback as an unknown one. The comparison
    // is exact, so "Buy" finds no row.
    if (key) {
        for (const auto &[value, label] : table) {
            if (*key == QLatin1String(value))
                return QString::fromUtf8(label);
        }
    }
    return QString::fromUtf8(otherwise);
}

} // namespace

namespace labels {

QString verdictUpper(const std::optional<QString> &verdict)
{
    return lookUp(upperVerdicts, verdict, "VÄNTAR");
}

QString verdictMixed(const std::optional<QString> &verdict)
{
    return lookUp(mixedVerdicts, verdict, "Ingen rekommendation");
}

QString category(const QString &kind)
{
    // Two kinds share this label, so the kind can't be worked back from it.
    if (kind == QLatin1String("second_hand") || kind == QLatin1String("antique"))
        return QStringLiteral("Second hand");
    if (kind == QLatin1String("book"))
        return QStringLiteral("Böcker");
    if (kind == QLatin1String("electronics"))
        return QStringLiteral("Elektronik");
    return QStringLiteral("Okategoriserat");
}

QString saleStatus(const std::optional<QString> &status)
{
    const QString value = status.value_or(QString());
    if (value == QLatin1String("ready"))
        return QStringLiteral("Redo");
    if (value == QLatin1String("published"))
        return QStringLiteral("Aktiv");
    if (value == QLatin1String("sold"))
        return QStringLiteral("Såld");
    return QStringLiteral("Utkast");
}

} // namespace labels
