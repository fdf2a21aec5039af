// The Tradera link, simulated: a small category tree, listing options, shipping
// suggestions by package size and a listing test that never publishes.

#include "Context.h"
#include "DevServer.h"
#include "Json.h"
#include "Router.h"
#include "Sales.h"
#include "Store.h"

#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

#include <cmath>

namespace plocktorn::devserver {

namespace {

// One row of the built-in category tree. The texts are UTF-8 literals, so each use goes through
// QString::fromUtf8. The words are only searched and do not appear in an answer.
struct Category {
    int id;
    const char *name;
    const char *path;
    // Decides two things that must agree: whether listing-options offers the condition attribute,
    // and whether the listing test demands a condition term.
    bool hasCondition;
    const char *words; // makers, objects and other words a seller searches by
};

// Ids must be unique, because category() returns the first match. Names need not be: "Belysning"
// stands under both 400110 and 340120, and only the path tells them apart. Search answers keep the
// order of this table.
const QList<Category> kCategories = {
    {302571, "Porslin", "Antikt & Design > Porslin & Keramik > Porslin", true,
     "rörstrand gustavsberg arabia figgjo tallrik tallrikar servis fat"},
    {302575, "Koppar & muggar", "Antikt & Design > Porslin & Keramik > Koppar & muggar", true,
     "rörstrand gustavsberg arabia berså kaffekopp kopp mugg"},
    {302572, "Glas", "Antikt & Design > Glas", true, "kosta orrefors boda vas glasvas karaff"},
    {302580, "Teak & trä", "Antikt & Design > Trä > Teak & trä", true, "teakskål digsmed skål skärbräda"},
    {302590, "Tenn & mässing", "Antikt & Design > Metall > Tenn & mässing", true, "ljusstake ljusstakar"},
    {400110, "Belysning", "Hem & Hushåll > Inredning > Belysning", true, "lampa lampor bordslampa taklampa"},
    {400120, "Köksredskap", "Hem & Hushåll > Kök > Köksredskap", true, "kaffekanna brödrost skärbräda"},
    {400130, "Dukar & textil", "Hem & Hushåll > Textil > Dukar & textil", true, "duk handbroderad löpare"},
    {400140, "Korgar & förvaring", "Hem & Hushåll > Förvaring > Korgar & förvaring", true, "korg flätad låda"},
    {110301, "Skönlitteratur", "Böcker > Skönlitteratur", true, "roman martinson moberg lagerlöf taube"},
    {110305, "Kokböcker", "Böcker > Mat & dryck > Kokböcker", true, "kokbok recept"},
    {110390, "Barnböcker", "Böcker > Barn & ungdom > Barnböcker", true,
     "lindgren jansson pippi bamse kalle anka serier"},
    {200410, "Förstärkare", "Ljud & Bild > Hemmabio & HiFi > Förstärkare", true, "harman kardon receiver"},
    {200415, "Kassettdäck", "Ljud & Bild > Hemmabio & HiFi > Kassettdäck", true, "tandberg beocord bang olufsen"},
    {200420, "Högtalare", "Ljud & Bild > Hemmabio & HiFi > Högtalare", true, "vintagehögtalare"},
    {200430, "Radioapparater", "Ljud & Bild > Radio > Radioapparater", true, "luxor philips transistorradio"},
    {200510, "Retrospel & datorer", "Datorer & Spel > Retro > Retrospel & datorer", true,
     "commodore nintendo nes datasette"},
    {340120, "Belysning", "Fordonstillbehör > Reservdelar > Belysning", true, "strålkastare bakljus volvo saab"},
    {340125, "Kaross", "Fordonstillbehör > Reservdelar > Kaross", true, "backspegel kylargrill volvo saab"},
    {340130, "Fälgar", "Fordonstillbehör > Fälgar & Däck > Fälgar", true, "fälg hjulsida volvo saab"},
    {340140, "Bilradio", "Fordonstillbehör > Bilstereo > Bilradio", true, "blaupunkt"},
    {990001, "Övrigt", "Övrigt", false, ""},
};

// The letter under its diacritics ("Ö" gives "O"), or the character itself.
QChar baseLetter(QChar c)
{
    // Goes on for as long as the first part can itself be split. Only canonical decompositions
    // count, so "²" stays as it is, and so does "Ø", which Unicode does not decompose.
    while (c.decompositionTag() == QChar::Canonical) {
        const QString parts = c.decomposition();
        // A QChar holds one UTF-16 unit, so a first part outside the basic plane would leave half
        // a character. The composed letter is kept instead.
        if (parts.isEmpty() || parts.front().isSurrogate())
            break;
        c = parts.front();
    }
    return c;
}

// One word in lower case, with its diacritics and without: the two forms have the same
// length, so a place in one is the same letter in the other.
struct Word {
    // Case folded with diacritics kept; holds() reads it to see which letters were typed with one.
    QString exact;
    // Case folded base letters; holds() looks for candidate places in this form.
    QString plain;
};

// The words of a text, compared as a reader would: composed, case folded, any order.
QList<Word> searchWords(const QString &text)
{
    // Everything but letters and digits separates words, so "Koppar & muggar" gives "koppar" and
    // "muggar", and a pasted path with ">" splits in the same way.
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"));
    QList<Word> words;
    // Composing first matters: a separate combining mark is neither letter nor digit and would
    // split the word, turning a decomposed "Rörstrand" into "Ro" and "rstrand".
    for (const QString &part : text.normalized(QString::NormalizationForm_C).split(separators, Qt::SkipEmptyParts)) {
        // A single letter would be found inside almost every word, so it is dropped. A query of
        // only such letters therefore has no words at all.
        if (part.size() < 2)
            continue;
        Word word;
        // Folding one QChar at a time adds exactly one unit to each form, which keeps the two
        // forms equally long. Folding the whole string by other means could break the shared
        // positions that holds() indexes with.
        for (const QChar c : part) {
            word.exact.append(c.toCaseFolded());
            word.plain.append(baseLetter(c).toCaseFolded());
        }
        words.append(word);
    }
    return words;
}

// Whether `have` holds `wanted` (all of it with `whole`), as the finds search compares: a
// letter typed without a diacritic also matches the letter with one ("rorstrand" finds
// "Rörstrand"), one typed with a diacritic only itself.
bool holds(const Word &have, const Word &wanted, bool whole = false)
{
    // With equal lengths the search below can only match at position 0, which makes it a
    // whole-word comparison.
    if (whole && have.plain.size() != wanted.plain.size())
        return false;
    // Tries each place where the base letters fit, overlapping ones included, since the diacritics
    // may rule out the first place and allow a later one.
    for (qsizetype at = have.plain.indexOf(wanted.plain); at >= 0; at = have.plain.indexOf(wanted.plain, at + 1)) {
        bool same = true;
        // Where the wanted letter equals its base form it was typed plain, and the base match is
        // enough. Otherwise the exact letters must agree: wanted "skål" fails on "skal", because
        // "å" differs from "a" in the third place.
        for (qsizetype i = 0; i < wanted.exact.size() && same; ++i)
            same = wanted.exact[i] == wanted.plain[i] || have.exact[at + i] == wanted.exact[i];
        if (same)
            return true;
    }
    return false;
}

// The categories that hold the most of the query's words (within a word, so "mugg"
// finds "muggar"); among those, one whose own name the query holds goes first, so a
// category path finds its own category. Every category for an empty query.
QJsonArray searchCategories(const QString &query)
{
    // Repeated words count once, so a path naming "Porslin" twice does not give that word double
    // weight. The exact forms are compared, so "rorstrand" and "rörstrand" remain two words.
    QList<Word> wanted;
    for (const Word &word : searchWords(query)) {
        if (std::none_of(wanted.begin(), wanted.end(), [&word](const Word &w) { return w.exact == word.exact; }))
            wanted.append(word);
    }
    QList<QPair<int, const Category *>> found;
    // Starts at 1 rather than 0 so that a query without hits gives an empty list. With 0, every
    // category would equal the best score and be returned.
    int best = 1;
    for (const Category &c : kCategories) {
        const QString text = QStringLiteral("%1 %2 %3")
                                 .arg(QString::fromUtf8(c.name), QString::fromUtf8(c.path), QString::fromUtf8(c.words));
        const QList<Word> have = searchWords(text);
        int score = 0;
        // Each word found is worth 2, which leaves room for the name bonus of 1 to settle ties
        // without outweighing another word. "volvo belysning" gives the car category 340120 2 + 2
        // + 1 = 5 and the home category 400110 only 2 + 1 = 3.
        for (const Word &word : wanted)
            score += 2 * std::any_of(have.begin(), have.end(), [&word](const Word &h) { return holds(h, word); });
        const QList<Word> name = searchWords(QString::fromUtf8(c.name));
        // Every word of the name must stand in the query as a whole word. For "Antikt & Design >
        // Porslin & Keramik > Porslin" both porcelain categories find four words and score 8, but
        // only "Porslin" gets the bonus, so its 9 wins alone.
        if (score > 0 && std::all_of(name.begin(), name.end(), [&wanted](const Word &n) {
                return std::any_of(wanted.begin(), wanted.end(), [&n](const Word &w) { return holds(n, w, true); });
            }))
            score += 1;
        best = qMax(best, score);
        // Points into kCategories, which is constant and outlives the list.
        found.append({score, &c});
    }
    // Judged on the typed text and not on the words taken from it: a query of just "&" has no
    // words but is not empty, so it finds nothing instead of listing everything.
    const bool all = query.trimmed().isEmpty();
    QJsonArray items;
    for (const auto &[hits, c] : found)
        if (all || hits == best)
            items.append(
                QJsonObject{{"id", c->id}, {"name", QString::fromUtf8(c->name)}, {"path", QString::fromUtf8(c->path)}});
    return items;
}

// Null for an unknown id. That includes 0, which a draft without a numeric category turns into, so
// callers must check before use.
const Category *category(qint64 id)
{
    for (const Category &c : kCategories)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Link settings are kept per user under names such as "tradera:7:alias". The middle part is a
// number, so these keys cannot clash with those of stateKey().
QString key(qint64 userId, const char *what)
{
    return QStringLiteral("tradera:%1:%2").arg(userId).arg(QLatin1String(what));
}
QString key(const User &user, const char *what)
{
    return key(user.id, what);
}
// Which user a sign-in belongs to, found by the state the login address carries.
QString stateKey(const QString &state)
{
    return QStringLiteral("tradera:state:%1").arg(state);
}

// Ten minutes from the start of a sign-in until its login address stops working.
constexpr int kLoginSeconds = 600;

// Turns a pending sign-in into a link with made-up account data: user 7 named "anna" gets the
// alias "anna_loppis" and the marketplace id 4711007.
void finishLink(Store &store, qint64 userId, const QString &username)
{
    // Must come before pending_state is blanked, since the state's key is built from it. Blanking
    // the state makes the login address work once: opened again, it no longer yields a user and an
    // expiry time.
    store.setSetting(stateKey(store.setting(key(userId, "pending_state"))), QString());
    store.setSetting(key(userId, "pending_state"), QString());
    store.setSetting(key(userId, "connected"), QStringLiteral("1"));
    store.setSetting(key(userId, "alias"), username + QStringLiteral("_loppis"));
    store.setSetting(key(userId, "user_id"), QString::number(4711000 + userId));
    store.setSetting(key(userId, "connected_at"), nowIso());
}

// Both texts are escaped because the alias shown on the page is built from a username. The
// two-argument arg() fills all places in one pass, so a "%2" inside the heading is not replaced.
HttpReply page(int status, const QString &heading, const QString &text)
{
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"sv\"><head><meta charset=\"utf-8\">"
                                        "<title>%1</title></head><body><h1>%1</h1><p>%2</p></body></html>\n")
                             .arg(heading.toHtmlEscaped(), text.toHtmlEscaped());
    return HttpReply::bytes(status, html.toUtf8(), "text/html; charset=utf-8");
}

// The one answer shape for status, verify and disconnect. Only the exact value "1" means
// connected. Without a link the alias and id are sent as null, while the two time stamps are left
// out.
QJsonObject linkStatus(Store &store, const User &user)
{
    const bool connected = store.setting(key(user, "connected")) == QLatin1String("1");
    QJsonObject status{{"app_key_configured", true}, {"sandbox", true}, {"connected", connected}};
    if (connected) {
        status.insert("alias", store.setting(key(user, "alias")));
        status.insert("tradera_user_id", store.setting(key(user, "user_id")).toLongLong());
        status.insert("connected_at", store.setting(key(user, "connected_at")));
        status.insert("verified_at", store.setting(key(user, "verified_at")));
    } else {
        status.insert("alias", QJsonValue());
        status.insert("tradera_user_id", QJsonValue());
    }
    status.insert("login_pending", !store.setting(key(user, "pending_state")).isEmpty());
    return status;
}

// False for a missing, non-numeric, zero, negative or infinite parameter, and for NaN, which fails
// the comparison with 0. The number is read with a decimal point, so "1,5" is refused. *value is
// written either way and means something only when the result is true.
bool positive(const HttpRequest &request, const QString &name, double *value)
{
    bool okNumber = false;
    *value = request.queryValue(name).trimmed().toDouble(&okNumber);
    return okNumber && *value > 0 && std::isfinite(*value);
}

} // namespace

// A link passes through several of these routes: start stores a state, the login page trades it
// for a link, and verify and the listing test then require that link. The handlers keep references
// to the store and context, so both must outlive the router.
void registerMarketplaceRoutes(Router &router, Context &ctx)
{
    Store &store = ctx.store;

    router.add("GET", "/api/tradera/status", Access::Member,
               [&store](Call &call) { return ok(linkStatus(store, call.user)); });

    // The login address is a page of this server: opening it in the browser stands in for
    // signing in at the marketplace and finishes the link.
    router.add("POST", "/api/tradera/auth/start", Access::Member, [&store, &ctx](Call &call) {
        // The state is all that ties the later page visit to this user, so it is a fresh random
        // UUID each time.
        const QString state = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString earlier = store.setting(key(call.user, "pending_state"));
        // Only the latest login address of a user works. This has to happen before pending_state
        // is overwritten, or the earlier state could no longer be found.
        if (!earlier.isEmpty())
            store.setSetting(stateKey(earlier), QString());
        const QDateTime expires = QDateTime::currentDateTimeUtc().addSecs(kLoginSeconds);
        store.setSetting(key(call.user, "pending_state"), state);
        // Stored as user id, a space and the expiry time. Neither part contains a space, so the
        // login route can split there.
        store.setSetting(stateKey(state), QStringLiteral("%1 %2").arg(call.user.id).arg(isoUtc(expires)));
        return ok(QJsonObject{
            {"login_url",
             QStringLiteral("http://127.0.0.1:%1/tradera/login?state=%2").arg(ctx.server.port()).arg(state)},
            {"state", state},
            {"expires_at", isoUtc(expires)}});
    });

    // Open to anyone because the browser page works out the user from the state alone and does not
    // look at call.user.
    router.add("GET", "/tradera/login", Access::Public, [&store](Call &call) {
        const QString state = call.request.queryValue(QStringLiteral("state")).trimmed();
        // An empty state is not looked up, since finishLink and disconnect may write to the key of
        // an empty state when nothing is pending.
        const QStringList pending
            = state.isEmpty() ? QStringList() : store.setting(stateKey(state)).split(QLatin1Char(' '));
        // Anything but exactly two parts leaves the time invalid. A blanked setting splits into
        // one empty part, so used, replaced and unknown states get the same 404 as an expired one.
        const QDateTime expires
            = pending.size() == 2 ? QDateTime::fromString(pending.at(1), Qt::ISODateWithMs) : QDateTime();
        if (!expires.isValid() || expires < QDateTime::currentDateTimeUtc())
            return page(404, QStringLiteral("Inloggningen gick inte att slutföra"),
                        QStringLiteral("Länken är ogiltig eller har gått ut. Starta kopplingen igen i Plocktorn."));
        // The first part exists here, because a valid expiry time was only read from a list of
        // two.
        const qint64 userId = pending.at(0).toLongLong();
        // The account may have been removed since the sign-in was started, and its name is needed
        // for the alias.
        const auto user = store.one(QStringLiteral("SELECT username FROM users WHERE id = ?"), {userId});
        if (!user)
            return page(404, QStringLiteral("Inloggningen gick inte att slutföra"),
                        QStringLiteral("Kontot finns inte längre."));
        finishLink(store, userId, user->value("username").toString());
        return page(200, QStringLiteral("Tradera-kontot är kopplat"),
                    QStringLiteral("Kontot %1 är nu kopplat till Plocktorn. Du kan stänga fönstret och gå tillbaka "
                                   "till appen.")
                        .arg(store.setting(key(userId, "alias"))));
    });

    // Contacts nothing outside: with a link in place it stamps the time and returns the refreshed
    // status.
    router.add("POST", "/api/tradera/verify", Access::Member, [&store](Call &call) {
        if (store.setting(key(call.user, "connected")) != QLatin1String("1"))
            return fail(409, QStringLiteral("Inget Tradera-konto är kopplat. Logga in hos Tradera först."));
        store.setSetting(key(call.user, "verified_at"), nowIso());
        return ok(linkStatus(store, call.user));
    });

    router.add("POST", "/api/tradera/disconnect", Access::Member, [&store](Call &call) {
        // As in finishLink, the state is blanked while pending_state still names it. Otherwise an
        // open login address could link the account again after the disconnect.
        store.setSetting(stateKey(store.setting(key(call.user, "pending_state"))), QString());
        for (const char *what : {"connected", "alias", "user_id", "connected_at", "verified_at", "pending_state"})
            store.setSetting(key(call.user, what), QString());
        return ok(linkStatus(store, call.user));
    });

    router.add("GET", "/api/tradera/categories/search", Access::Member, [](Call &call) {
        const QString query = call.request.queryValue(QStringLiteral("q")).trimmed();
        return ok(QJsonObject{{"items", searchCategories(query)}, {"query", query}});
    });

    router.add("GET", "/api/tradera/listing-options", Access::Member, [](Call &call) {
        bool okNumber = false;
        const qint64 id = call.request.queryValue(QStringLiteral("category_id")).toLongLong(&okNumber);
        // A missing or non-numeric id is a malformed request and gives 400; a well-formed id that
        // is not in the table gives 404 below.
        if (!okNumber)
            return fail(400, QStringLiteral("category_id måste vara ett heltal"));
        const Category *c = category(id);
        if (!c)
            return fail(404, QStringLiteral("Okänd Tradera-kategori"));
        QJsonArray attributes;
        if (c->hasCondition)
            attributes.append(QJsonObject{
                {"name", "Skick"},
                {"key", "condition"},
                {"possibleTermValues",
                 QJsonArray{"Nytt", "Nyskick", "Mycket gott skick", "Gott skick", "Acceptabelt skick", "Defekt"}}});
        attributes.append(
            QJsonObject{{"name", "Färg"},
                        {"key", "color"},
                        {"possibleTermValues", QJsonArray{"Vit", "Svart", "Blå", "Grön", "Röd", "Flerfärgad"}}});
        // Whole days from 3 to 14, both included, so twelve choices.
        QJsonArray durations;
        for (int d = 3; d <= 14; ++d)
            durations.append(d);
        return ok(QJsonObject{
            {"category_id", c->id},
            {"category_name", QString::fromUtf8(c->name)},
            {"category_attributes", attributes},
            {"durations", durations},
            {"listing_types", QJsonArray{"auction", "fixed"}},
            {"payment_options",
             QJsonArray{QJsonObject{{"id", 4}, {"name", "Tradera Pay"}}, QJsonObject{{"id", 64}, {"name", "Swish"}}}}});
    });

    // Picks the smallest package size the parcel fits and lists the products priced for it. A
    // parcel beyond all sizes gets either the manual option alone or no option.
    router.add("GET", "/api/tradera/shipping-suggestions", Access::Member, [](Call &call) {
        double weight = 0, length = 0, width = 0, height = 0;
        if (!positive(call.request, "weight_g", &weight) || !positive(call.request, "length_cm", &length)
            || !positive(call.request, "width_cm", &width) || !positive(call.request, "height_cm", &height))
            return fail(400, QStringLiteral("Ange vikt och mått som positiva tal"));
        bool okNumber = false;
        const qint64 categoryId = call.request.queryValue(QStringLiteral("category_id")).toLongLong(&okNumber);
        // A missing or unknown category is not an error here. It changes no price or product, and
        // only adds a flag and, when products are listed, a sentence to the message.
        const bool withoutCategory = !okNumber || !category(categoryId);
        QList<double> sides{length, width, height};
        // Longest side first, so the order in which the client gives the sides does not matter: 12
        // × 35 × 25 is compared as 35 × 25 × 12 and is still Small.
        std::sort(sides.begin(), sides.end(), std::greater<>());

        struct Size {
            const char *label;
            double maxWeight;
            // Greatest sides in cm, longest first, to line up with the sorted sides. The weight
            // limit above is in grams, and a value equal to a limit still fits.
            double a, b, c;
        };
        const Size sizes[]
            = {{"Small", 2000, 35, 25, 12}, {"Medium", 10000, 60, 40, 35}, {"Large", 20000, 120, 60, 60}};
        const Size *size = nullptr;
        // The sizes run from small to large, so the first fit is the smallest. A parcel of 1500 g
        // and 40 × 20 × 10 cm fails Small on 40 > 35 and becomes Medium.
        for (const Size &s : sizes) {
            if (weight <= s.maxWeight && sides[0] <= s.a && sides[1] <= s.b && sides[2] <= s.c) {
                size = &s;
                break;
            }
        }
        const QJsonObject manual{
            {"shipping_provider_id", 99}, {"shipping_product_id", 9900}, {"label", "Egen frakt – ange pris"}};
        QJsonObject answer;
        if (withoutCategory)
            answer.insert("fallback_without_category", true);
        if (!size) {
            // Bulky but still a parcel (a floor lamp, a small chair): carriers take it, but the
            // marketplace gives no verified price, only its manual shipping product.
            const bool parcel = weight <= 35000 && sides[0] <= 150 && sides[0] + 2 * (sides[1] + sides[2]) <= 300;
            // The limit is length plus girth. At 25 kg, 140 × 40 × 30 cm gives 140 + 2 × 70 = 280
            // and passes, while 140 × 50 × 40 cm gives 140 + 2 × 90 = 320 and falls through to the
            // refusal below.
            if (parcel) {
                answer.insert("items", QJsonArray());
                answer.insert(
                    "package_class",
                    QJsonObject{{"label", "Large"}, {"providers", QJsonArray{"PostNord", "DHL", "Schenker"}}});
                answer.insert("manual_shipping_option", manual);
                answer.insert("message",
                              QStringLiteral("Tradera gav inget verifierat pris för ett så skrymmande paket (%1 g, "
                                             "%2 × %3 × %4 cm). Kontrollera priset i fraktkalkylatorn.")
                                  .arg(weight)
                                  .arg(sides[0])
                                  .arg(sides[1])
                                  .arg(sides[2]));
                return ok(answer);
            }
            // Beyond any parcel service: no product, not even the manual one.
            answer.insert("items", QJsonArray());
            answer.insert("package_class", QJsonObject{{"label", ""}, {"providers", QJsonArray()}});
            // Sent as an explicit null, so the answer has the same members as the other two
            // outcomes.
            answer.insert("manual_shipping_option", QJsonValue());
            answer.insert("message",
                          QStringLiteral("Paketet är för stort eller tungt för paketfrakt (över 35 kg eller "
                                         "150 cm). Erbjud avhämtning eller boka frakt själv."));
            return ok(answer);
        }

        struct Product {
            const char *provider;
            const char *product;
            int providerId;
            int productId;
            // Price per package size in kronor; 0 means the product is not offered for that size.
            double small, medium, large;
            int minDays, maxDays;
            const char *restriction;
        };
        const Product products[] = {
            {"PostNord", "Varubrev 1:a klass", 1, 101, 66, 0, 0, 1, 2, "Max 2 kg och 3 cm tjockt i brevlådan"},
            {"PostNord", "Skicka Hem", 1, 104, 99, 139, 229, 1, 3, "Utlämning på ombud"},
            {"DHL", "Service Point", 2, 201, 79, 119, 199, 1, 3, "Lämnas och hämtas på ombud"},
            {"Budbee", "Box", 3, 301, 59, 89, 0, 1, 2, "Endast paketbox, max 60 × 40 × 35 cm"},
            {"Schenker", "Ombud Standard", 4, 401, 85, 125, 215, 2, 4, "Max 20 kg"},
        };
        // The place in sizes (0, 1 or 2) chooses the price column, so the order of sizes and of
        // the three price members must stay in step.
        const int index = int(size - sizes);
        QJsonArray items;
        double cheapest = 1e9;
        // A first pass finds the lowest price, because each item built below must already know
        // whether it is the recommended one.
        for (const Product &p : products) {
            const double price = index == 0 ? p.small : index == 1 ? p.medium : p.large;
            // Product 101 must also be at most 3 cm thick, and sides[2] is the thinnest side. The
            // second pass must skip by the same test, or the lowest price could belong to a
            // product left out of the list. A Small parcel 5 cm thick loses the letter at 66 and
            // gets 59 as its lowest price.
            if (price <= 0 || (p.productId == 101 && sides[2] > 3))
                continue;
            cheapest = qMin(cheapest, price);
        }
        QJsonArray providers;
        for (const Product &p : products) {
            const double price = index == 0 ? p.small : index == 1 ? p.medium : p.large;
            if (price <= 0 || (p.productId == 101 && sides[2] > 3))
                continue;
            // A carrier with several products is named once in the package class.
            if (!providers.contains(QString::fromUtf8(p.provider)))
                providers.append(QString::fromUtf8(p.provider));
            // The exact comparison with cheapest holds because both numbers come unchanged from
            // the same table. Products sharing the lowest price would all be marked.
            items.append(QJsonObject{{"provider", p.provider},
                                     {"product", QString::fromUtf8(p.product)},
                                     {"price", price},
                                     {"recommended", price == cheapest},
                                     {"delivery_min_weekdays", p.minDays},
                                     {"delivery_max_weekdays", p.maxDays},
                                     {"restrictions", QJsonArray{QString::fromUtf8(p.restriction)}},
                                     {"shipping_provider_id", p.providerId},
                                     {"shipping_product_id", p.productId},
                                     {"label",
                                      QStringLiteral("%1 %2 – %3 kr")
                                          .arg(QString::fromUtf8(p.provider), QString::fromUtf8(p.product))
                                          .arg(price)}});
        }
        QString message
            = QStringLiteral(
                  "Paketstorlek %1 utifrån %2 g och %3 × %4 × %5 cm. Billigaste frakt som passar är markerad.")
                  .arg(QLatin1String(size->label))
                  .arg(weight)
                  .arg(sides[0])
                  .arg(sides[1])
                  .arg(sides[2]);
        if (withoutCategory)
            message += QStringLiteral(" Förslagen gjordes utan kategori.");
        answer.insert("items", items);
        answer.insert("package_class", QJsonObject{{"label", size->label}, {"providers", providers}});
        answer.insert("manual_shipping_option", manual);
        answer.insert("message", message);
        return ok(answer);
    });

    router.add("POST", "/api/tradera/drafts/{sid}/test", Access::Member, [&store](Call &call) {
        HttpReply error;
        const auto row = saleForUser(store, call.user, call.param("sid").toLongLong(), &error);
        if (!row)
            return error;
        const QJsonObject draft = saleDraftJson(store, *row);
        // Anything other than "fixed", a missing value included, counts as an auction.
        const QString listingType = draft.value("listing_type").toString() == QLatin1String("fixed")
            ? QStringLiteral("fixed")
            : QStringLiteral("auction");
        // A missing or non-numeric category becomes 0, which is no known id, so it is reported
        // below as a category not chosen.
        const Category *c = category(draft.value("tradera_category_id").toInteger());
        // What the marketplace refuses is answered as a refusal, so no client takes it for a pass.
        if (store.setting(key(call.user, "connected")) != QLatin1String("1"))
            return fail(409,
                        QStringLiteral("Inget Tradera-konto är kopplat. Koppla kontot under Inställningar → Tradera."));
        // All problems are gathered before answering, so the seller sees everything that is left
        // to fill in at once. The condition is only asked for once the category is known, as not
        // every category has one.
        QStringList problems;
        if (draft.value("title").toString().trimmed().isEmpty())
            problems << QStringLiteral("Rubrik saknas");
        if (!c)
            problems << QStringLiteral("Välj en Tradera-kategori");
        else if (c->hasCondition && draft.value("tradera_condition_term").toString().isEmpty())
            problems << QStringLiteral("Välj skick");
        // Only a JSON number counts as a price; null or a number sent as text is reported as
        // missing. The shipping fields follow the same rule.
        if (!draft.value("suggested_price").isDouble())
            problems << QStringLiteral("Pris saknas");
        if (!draft.value("tradera_shipping_product_id").isDouble() || !draft.value("tradera_shipping_cost").isDouble())
            problems << QStringLiteral("Välj frakt");
        if (draft.value("images").toArray().isEmpty())
            problems << QStringLiteral("Minst en annonsbild krävs");
        // Returns before anything is written, so a refused test stores no result on the sale.
        if (!problems.isEmpty())
            return fail(422, QStringLiteral("Tradera avvisade testet: %1.").arg(problems.join(QStringLiteral("; "))));
        // The Id128 form is hex digits without braces or dashes, and the first 12 of them are
        // kept.
        const QString requestId = QStringLiteral("req-%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        // The item id is derived from the sale, so repeated tests give the same one: sale 42
        // becomes 600000042. The request id differs each time.
        const QJsonObject result{
            {"ok", true},
            {"request_id", requestId},
            {"item_id", 600000000 + row->value("id").toLongLong()},
            {"message", QStringLiteral("Tradera godkände annonsen i testläge (autoCommit=false). Inget publicerades.")},
            {"payload_summary",
             QJsonObject{{"title", draft.value("title")},
                         {"listing_type", listingType},
                         {"price", draft.value("suggested_price")},
                         {"buy_it_now_price", draft.value("tradera_buy_it_now_price")},
                         {"image_count", draft.value("images").toArray().size()}}}};
        // Stores the very object that is returned, so the sale and the client hold the same result
        // and request id.
        updateSaleData(store, row->value("id").toLongLong(),
                       QJsonObject{{"tradera_test_result", result},
                                   {"tradera_tested_at", nowIso()},
                                   {"tradera_test_request_id", requestId}});
        return ok(result);
    });
}

} // namespace plocktorn::devserver
