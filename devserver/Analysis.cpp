/*
 * Produces simulated AI answers in Swedish from a find's JSON, using fixed texts and arithmetic
 * and no model call. quickCheck picks a verdict, a price range and, if needed, a title from a hash
 * of the find's public id, so the same input gives the same answer each time. deepAnalysis and
 * saleAd instead read the title, estimates and verdict from the find, and fall back to defaults
 * where these are absent. No function here stores anything or keeps state between calls.
 */
#include "Analysis.h"

#include <QJsonValue>
#include <QStringList>

#include <cmath>

namespace plocktorn::devserver {

// Hashes the UTF-8 bytes, so the result doesn't depend on how the string is held in memory. An
// empty text returns the starting value.
quint32 stableHash(const QString &text)
{
    quint32 hash = 2166136261u; // FNV-1a: stable across runs, unlike qHash
    for (const char byte : text.toUtf8()) {
        // char may be signed. Without the cast, a byte from 0x80 up, as in å, ä and ö, would be
        // sign-extended and flip the upper 24 bits too.
        hash ^= quint8(byte);
        // Unsigned multiplication wraps modulo 2^32, which the algorithm relies on.
        hash *= 16777619u;
    }
    return hash;
}

// The labels are lower case because they are placed in the middle of sentences. Any kind not
// listed gets the general second-hand label.
QString kindLabel(const QString &kind)
{
    if (kind == QLatin1String("book"))
        return QStringLiteral("bok");
    if (kind == QLatin1String("electronics"))
        return QStringLiteral("elektronik");
    if (kind == QLatin1String("auto"))
        return QStringLiteral("fordonsdel");
    return QStringLiteral("second hand-fynd");
}

// The keys must match the verdicts that quickCheck can choose, because an unknown verdict gives an
// empty string and a sentence missing from the text without any error.
QString verdictText(const QString &verdict)
{
    static const QHash<QString, QString> texts = {
        {"buy", "Köp – priset ligger klart under andrahandsvärdet."},
        {"leave", "Lämna – skicket eller priset gör det inte värt besväret."},
        {"price_dependent", "Prisberoende – köp bara om du kan pruta."},
        {"investigate", "Undersök närmare – ta en närbild på märkning och skador."},
        {"save_whole", "Spara hela – objektet är mer värt intakt än i delar."},
        {"harvest_parts", "Plocka delar – komponenterna är värda mer än helheten."},
    };
    return texts.value(verdict);
}

// Lets a caller provoke a failure through the asking price: one that rounds to a whole number
// ending in 13, such as 113 or 1213, counts as failing. 112.6 rounds to 113 and counts too. A
// missing price or one sent as text never does.
bool simulatedFailure(const QJsonObject &find)
{
    const QJsonValue price = find.value("asking_price");
    return price.isDouble() && std::lround(price.toDouble()) % 100 == 13;
}

// Only the public id, kind, asking price and title affect the result. The hash replaces a random
// number, so repeating a check on an unchanged find can't alter its verdict or values.
QuickResult quickCheck(const QJsonObject &find)
{
    const QString kind = find.value("kind").toString();
    const quint32 hash = stableHash(find.value("public_id").toString());
    // The hash selects by position, so reordering or extending one of these lists changes the
    // verdict of existing finds of that kind.
    QStringList verdicts;
    if (kind == QLatin1String("electronics"))
        verdicts = {"harvest_parts", "save_whole", "investigate", "buy"};
    else if (kind == QLatin1String("book"))
        verdicts = {"buy", "leave", "price_dependent"};
    else if (kind == QLatin1String("auto"))
        verdicts = {"investigate", "harvest_parts", "price_dependent", "leave"};
    else
        verdicts = {"buy", "price_dependent", "leave", "investigate", "save_whole"};

    QuickResult result;
    // The remainder is taken on unsigned values before the conversion to int. Converting the hash
    // first could give a negative index.
    result.verdict = verdicts[int(hash % quint32(verdicts.size()))];
    const double asking = find.value("asking_price").toDouble(0);
    // A missing, zero or negative price is replaced by an invented one between 80 and 470 kr in
    // steps of 10. A hash of 17 gives 80 + 17 × 10 = 250.
    const double base = asking > 0 ? asking : 80 + double(hash % 40) * 10;
    // "leave" puts the value below the price, so that the numbers agree with the advice. The other
    // verdicts get a factor from 1.4 to 2.9 in steps of 0.25.
    const double factor = result.verdict == QLatin1String("leave") ? 0.6 : 1.4 + double(hash % 7) / 4.0;
    // The range runs from 80 to 130 percent of the estimate, rounded to whole tens. A price of 100
    // with the verdict "leave" gives 48 and 78, which become 50 and 80.
    result.low = std::round(base * factor * 0.8 / 10) * 10;
    result.high = std::round(base * factor * 1.3 / 10) * 10;
    result.title = find.value("title").toString();
    if (result.title.isEmpty()) {
        static const QHash<QString, QStringList> titles = {
            {"electronics",
             {"Förstärkare med trasig volymratt", "Radioapparat från 70-talet", "Kassettdäck med fjärrkontroll"}},
            {"book", {"Inbunden roman, första upplagan", "Kokbok från 1960-talet", "Barnbok med originalomslag"}},
            {"auto", {"Strålkastare till Volvo 240", "Fälg 15 tum, fyra bultar", "Backspegel med blinkers"}},
            {"second_hand", {"Kaffekopp i Gustavsbergs porslin", "Teakskål i dansk design", "Glasvas i blått"}},
        };
        // A kind without titles of its own borrows the second-hand list, so the list is never
        // empty and the modulo below never divides by zero.
        const QStringList list = titles.value(kind, titles.value("second_hand"));
        // The factor above uses the remainder of the hash by 7, so the title uses the quotient to
        // vary separately from it. A hash of 17 gives 17 / 7 = 2, the third of three titles.
        result.title = list[int((hash / 7) % quint32(list.size()))];
    }
    // Passing all three strings in one arg() call replaces the markers in a single pass, so a
    // title that itself contains "%1" is left as it is.
    result.summary = QStringLiteral("%1 Bedömningen bygger på bilderna av %2: %3.")
                         .arg(verdictText(result.verdict), kindLabel(kind), result.title.toLower());
    return result;
}

// Collects the analysis as separate paragraphs, one of them chosen by kind, and joins them with
// blank lines.
QString deepAnalysis(const QJsonObject &find)
{
    // The default is used only when the title is missing or not a string; an empty title stays
    // empty.
    const QString title = find.value("title").toString(QStringLiteral("objektet"));
    const QString kind = find.value("kind").toString();
    const double low = find.value("estimated_value_low").toDouble(0);
    const double high = find.value("estimated_value_high").toDouble(0);
    QStringList parts;
    parts << QStringLiteral("Fördjupad analys av %1 (%2).").arg(title, kindLabel(kind));
    parts << QStringLiteral("Identifiering: märkningen och formspråket tyder på svensk eller nordisk tillverkning, "
                            "troligen 1960–1980-tal.");
    if (kind == QLatin1String("electronics"))
        parts << QStringLiteral(
            "Tekniskt: nätdelen ser original ut; kondensatorerna bör bytas innan apparaten kopplas in.");
    else if (kind == QLatin1String("book"))
        parts << QStringLiteral("Skick: ryggen är hel, smutsomslaget har små nötningar i kanterna.");
    else if (kind == QLatin1String("auto"))
        parts << QStringLiteral("Passform: kontrollera artikelnumret mot bilens chassinummer innan köp.");
    else
        parts << QStringLiteral("Skick: inga synliga nagg eller sprickor; lätt ytslitage av normal användning.");
    // The estimates are shown as whole kronor, and missing ones appear as 0.
    parts << QStringLiteral("Marknad: jämförbara objekt har sålts för %1–%2 kr på Tradera det senaste halvåret.")
                 .arg(std::lround(low))
                 .arg(std::lround(high));
    parts << QStringLiteral("Rekommendation: %1").arg(verdictText(find.value("verdict").toString()));
    return parts.join(QStringLiteral("\n\n"));
}

// Builds a suggested advertisement from the find. The title, price and category vary with the
// input, while the condition text is the same for all.
QJsonObject saleAd(const QJsonObject &find)
{
    const QString title = find.value("title").toString(QStringLiteral("Fint fynd"));
    const QString kind = find.value("kind").toString();
    const double low = find.value("estimated_value_low").toDouble(0);
    const double high = find.value("estimated_value_high").toDouble(0);
    // Takes the middle of the estimate, rounded to the nearest ten with halves going up: 50 and 80
    // give 65 and so 70. If only one end is set, the other counts as 0. With neither, the
    // suggestion is 100.
    const double price = low > 0 || high > 0 ? std::round((low + high) / 2 / 10) * 10 : 100;
    QString category = QStringLiteral("Hem & Hushåll");
    if (kind == QLatin1String("book"))
        category = QStringLiteral("Böcker > Skönlitteratur");
    else if (kind == QLatin1String("electronics"))
        category = QStringLiteral("Ljud & Bild > Förstärkare");
    else if (kind == QLatin1String("auto"))
        category = QStringLiteral("Fordonstillbehör > Reservdelar");
    QString description = QStringLiteral("Säljer %1 i fint begagnat skick. ").arg(title.toLower());
    // The sentence about the item having been checked is added only when a quick summary shows
    // that an analysis has been made.
    if (!find.value("quick_summary").toString().isEmpty())
        description += QStringLiteral("Objektet är kontrollerat och fotograferat från alla håll. ");
    description += QStringLiteral(
        "Se bilderna för detaljer – det du ser är det du får. Skickas väl förpackat eller hämtas i Stockholm. "
        "Fråga gärna om du undrar något!");
    return QJsonObject{{"title", title},
                       {"description", description},
                       {"condition_text", QStringLiteral("Gott begagnat skick med normala bruksspår.")},
                       {"category_hint", category},
                       {"suggested_price", price}};
}

} // namespace plocktorn::devserver
