/*
 * Fills an empty database with a demo household: accounts, finds with drawn photos, candidates,
 * components, jobs, AI runs, sale drafts, book lists and budget settings. seedDatabase runs the
 * accounts first and the archive second, because the archive refers to users by the ids they get
 * from insertion order. Inside the archive a find's position decides, through remainders, its
 * owner, verdict, place, age and state, so the mix is the same on each run while dates follow the
 * current time. Moving or inserting an entry therefore changes the role of the ones after it.
 */
#include "Seed.h"

#include "Ai.h"
#include "Analysis.h"
#include "Auth.h"
#include "Finds.h"
#include "ImageFactory.h"
#include "Json.h"
#include "Places.h"
#include "Store.h"

#include <cmath>

namespace plocktorn::devserver {

namespace {

// Demo fixture: these passwords are published in the README on purpose. Each can be
// replaced through the environment (PLOCKTORN_SEED_PASSWORD_AGNETA and so on) for a
// reference server that others can reach.
struct SeedUser {
    // Also forms the last part of the environment variable name, in upper case, so it should stay
    // plain ASCII.
    const char *username;
    const char *displayName;
    const char *role;
    const char *password; // nullptr: not activated yet
    bool simpleMode;
    bool electronics;
};

// The order matters: in an empty table these rows get ids 1 to 4, and seedArchive uses 1, 2 and 3
// as owners.
const SeedUser kUsers[] = {
    {"agneta", "Agneta Lind", "owner", "agneta-losen-1", false, true},
    {"bertil", "Bertil Lind", "admin", "bertil-losen-1", false, true},
    {"cilla", "Cilla Lind", "member", "cilla-losen-1", true, false},
    {"dagny", "Dagny Lind", "member", nullptr, true, false},
};

const char kDemoActivationCode[] = "AKTIVERA-DEMO-0001";

// The environment wins over the built-in value, and a variable that is set but empty counts as not
// set. seedAccounts calls this only for users with a password, so a variable for an account that
// is not activated has no effect.
QString seedPassword(const SeedUser &user)
{
    const QString name = QStringLiteral("PLOCKTORN_SEED_PASSWORD_%1").arg(QString::fromLatin1(user.username).toUpper());
    const QString configured = qEnvironmentVariable(name.toLatin1().constData());
    return configured.isEmpty() ? QString::fromUtf8(user.password) : configured;
}

QString seedActivationCode()
{
    const QString configured = qEnvironmentVariable("PLOCKTORN_SEED_ACTIVATION_CODE");
    return configured.isEmpty() ? QString::fromLatin1(kDemoActivationCode) : configured;
}

void seedAccounts(Store &store)
{
    // Far enough back that the accounts are older than their finds, the oldest of which is created
    // about 158 days ago.
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-200);
    for (const SeedUser &user : kUsers) {
        // Without a password both the hash and the activation time are bound as SQL NULL, which is
        // how the waiting account differs from the rest; is_active is 1 for it too.
        const QVariant hash = user.password ? QVariant(Auth::hashPassword(seedPassword(user)))
                                            : QVariant(QMetaType::fromType<QString>());
        const QVariant activated = user.password ? QVariant(isoUtc(start)) : QVariant(QMetaType::fromType<QString>());
        store.exec(
            QStringLiteral("INSERT INTO users (username, display_name, role, is_active, password_hash, simple_mode,"
                           " electronics_enabled, created_at, activated_at) VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?)"),
            {QString::fromUtf8(user.username), QString::fromUtf8(user.displayName), QString::fromUtf8(user.role), hash,
             user.simpleMode, user.electronics, isoUtc(start), activated});
    }
    const qint64 dagny = store.scalar(QStringLiteral("SELECT id FROM users WHERE username = 'dagny'")).toLongLong();
    // The table receives a digest and not the code itself, so the plain code cannot be read back
    // from the database. The code runs out one year after seeding.
    store.exec(
        QStringLiteral("INSERT INTO activation_codes (code_hash, user_id, expires_at, created_at) VALUES (?, ?, ?, ?)"),
        {Auth::digest(seedActivationCode()), dagny, isoUtc(QDateTime::currentDateTimeUtc().addYears(1)), nowIso()});
}

struct SeedFind {
    const char *kind;
    const char *title;
    double asking; // < 0: none noted
    // The base hue of the drawn photos in degrees. Further photos of the same find are shifted
    // from it.
    int colourHue;
};

// Forty finds; owner, verdict, place, dates and states follow from the position.
const SeedFind kFinds[] = {
    {"second_hand", "Kaffekopp Gustavsberg Berså", 25, 90},
    {"book", "Astrid Lindgren, Mio min Mio, första upplagan", 40, 30},
    {"electronics", "Luxor radioapparat 1972", 150, 200},
    {"auto", "Strålkastare Volvo 240", 200, 10},
    {"second_hand", "Teakskål Digsmed", 60, 25},
    {"book", "Kokbok: Vår kokbok 1962", 20, 40},
    {"electronics", "Tandberg TCD 310 kassettdäck", 300, 210},
    {"auto", "Fälg Saab 900, 15 tum", 150, 0},
    {"second_hand", "Glasvas Kosta, blå", 80, 220},
    {"book", "Tove Jansson, Trollvinter", 35, 60},
    {"electronics", "Förstärkare Harman Kardon 330", 450, 190},
    {"auto", "Backspegel Volvo Amazon", 120, 15},
    {"second_hand", "Lampa i mässing, 70-tal", 113, 45},
    {"book", "Harry Martinson, Aniara", 30, 70},
    {"electronics", "Commodore 64 med datasette", 400, 180},
    {"auto", "Verktygslåda med hylsor", 90, 5},
    {"second_hand", "Ljusstakar i tenn, par", 70, 50},
    {"book", "Selma Lagerlöf, Nils Holgersson", 50, 80},
    {"electronics", "Bang & Olufsen Beocord 1100", 350, 170},
    {"auto", "Bilradio Blaupunkt", 100, 20},
    {"second_hand", "Rörstrand Mon Amie, tallrikar", 120, 100},
    {"book", "Vilhelm Moberg, Utvandrarna", 25, 35},
    {"electronics", "Ericsson Dialog telefon", 60, 160},
    {"auto", "Hjulsida Volvo 140", 40, 12},
    {"second_hand", "Låda med blandat porslin", 150, 110},
    {"book", "Kalle Anka pocket, tio st", 60, 55},
    {"electronics", "Låda med kretskort och radiorör", 200, 150},
    {"auto", "Bakljus Saab 96", 150, 8},
    {"second_hand", "Flätad korg i björk", 45, 35},
    {"book", "Bamse, årgång 1980", 80, 65},
    {"electronics", "Philips transistorradio", 90, 140},
    {"auto", "Kylargrill Volvo PV", 400, 18},
    {"second_hand", "Duk handbroderad", 30, 330},
    {"book", "Evert Taube, visor", 45, 75},
    {"electronics", "Nintendo NES med handkontroll", 500, 130},
    {"auto", "Oljekanna i plåt", -1, 28},
    {"second_hand", "Skärbräda i teak", -1, 30},
    {"book", "Pippi Långstrump, andra upplagan", -1, 85},
    {"electronics", "Hopplock av vintagehögtalare", 250, 120},
    {"auto", "Nummerskylt, gammal svart", -1, 22},
};

// Picked by position modulo 7. The last entry stands for a find that has not been analysed: unless
// its analysis is made to fail, it stays "uploaded" and gets no job, run or sale draft.
const char *const kVerdicts[]
    = {"buy", "leave", "price_dependent", "investigate", "save_whole", "harvest_parts", nullptr};
// Landscape, portrait and square shapes in different sizes, taken in turn so that the views have
// to cope with mixed formats.
const QSize kPhotoSizes[] = {{1600, 1200}, {1200, 1600}, {1024, 768}, {800, 800}, {640, 480}};

// A UTC timestamp that many days and minutes back. Negative minutes move it forward, which callers
// use to place a run shortly after its find was created.
QString ago(int days, int minutes = 0)
{
    return isoUtc(QDateTime::currentDateTimeUtc().addDays(-days).addSecs(-60LL * minutes));
}

// Draws a picture, stores it and returns its new id. A null candidateId marks a photo of the find
// itself; otherwise the picture is a close-up of that candidate but still carries the find's id.
// The hue must not be negative.
qint64 addImage(Store &store, qint64 findId, const QVariant &candidateId, quint32 seed, QSize size,
                const QString &label, int hue, const QString &when)
{
    // Callers add offsets to the hue, so it is wrapped into the range that fromHsv accepts: 330 +
    // 50 becomes 20.
    const QByteArray bytes = ImageFactory::drawPhoto(seed, size, label, QColor::fromHsv(hue % 360, 90, 170));
    // The file name has four digits taken from the seed, so 7 gives IMG_0007.jpg and 3001 gives
    // IMG_3001.jpg.
    return store.exec(
        QStringLiteral(
            "INSERT INTO images (find_id, candidate_id, file_name, content_type, width, height, bytes, created_at)"
            " VALUES (?, ?, ?, 'image/jpeg', ?, ?, ?, ?)"),
        {findId, candidateId, QStringLiteral("IMG_%1.jpg").arg(seed % 10000, 4, 10, QLatin1Char('0')), size.width(),
         size.height(), bytes, when});
}

// Records one AI run. The kind decides which model names are stored, and the snapshot keeps what
// the analysis said at that time, so the history can show it after the find has changed.
void addRun(Store &store, qint64 findId, qint64 userId, const char *kind, double cost, int searches,
            const QString &when, const QJsonObject &snapshot)
{
    const bool deep = QLatin1String(kind) == QLatin1String("deep");
    store.exec(
        QStringLiteral(
            "INSERT INTO ai_runs (find_id, user_id, app, kind, model_requested, model_reported, estimated_cost_sek,"
            " web_search_calls, completed_at, snapshot) VALUES (?, ?, 'plocktorn', ?, ?, ?, ?, ?, ?, ?)"),
        {findId, userId, QString::fromLatin1(kind), deep ? "gpt-5" : "gpt-5-mini",
         deep ? "gpt-5-2025-08-07" : "gpt-5-mini-2025-08-07", cost, searches, when,
         QString::fromUtf8(compact(snapshot))});
}

// Gives an overview find its four objects. The count has to agree with the multi_object_count of 4
// that seedArchive writes on the find.
void seedCandidates(Store &store, qint64 findId, qint64 ownerId, int index, int hue, const QString &when)
{
    // One object in the overview picture. Its decision is stored in a column of its own, while the
    // other members go into the JSON data.
    struct Cand {
        const char *label;
        const char *hint;
        const char *verdict;
        double low, high, confidence;
        bool closeup;
        const char *decision;
    };
    const Cand cands[] = {
        {"Kaffekanna i emalj", "vänster hörn, översta hyllan", "buy", 150, 250, 0.82, false, "investigate"},
        {"Brödrost från 60-talet", "mitten, bakom glasen", "harvest_parts", 80, 140, 0.64, true, "undecided"},
        {"Sprucken vas", "höger kant", "leave", 10, 30, 0.91, false, "left"},
        {"Ljusstake i mässing", "nedre hyllan", "save_whole", 120, 200, 0.875, false, "investigate"},
    };
    int number = 1;
    for (const Cand &c : cands) {
        const QJsonObject data{
            {"label", c.label},
            {"location_hint", c.hint},
            {"verdict", c.verdict},
            {"summary", QStringLiteral("%1 syns %2.").arg(QString::fromUtf8(c.label), QString::fromUtf8(c.hint))},
            {"estimated_value_low", c.low},
            {"estimated_value_high", c.high},
            {"confidence", c.confidence},
            {"needs_closeup", c.closeup}};
        const qint64 candidateId = store.exec(
            QStringLiteral("INSERT INTO candidates (find_id, object_number, decision, data) VALUES (?, ?, ?, ?)"),
            {findId, number, QString::fromLatin1(c.decision), QString::fromUtf8(compact(data))});
        // Objects marked for investigation, here numbers 1 and 4, also get a close-up. The number
        // shifts the hue by 40 degrees a step, so the pictures look different.
        if (QLatin1String(c.decision) == QLatin1String("investigate"))
            addImage(store, findId, candidateId, quint32(index * 100 + number), {900, 1200},
                     QStringLiteral("Närbild %1: %2").arg(number).arg(QString::fromUtf8(c.label)), hue + 40 * number,
                     when);
        // The first investigated object of the first overview was taken home and became a find of its own.
        if (index == 3 && number == 1) {
            // The child takes over the candidate's title, verdict, summary and values, and points
            // back to both the overview and the candidate. Index 3 is the first position that
            // seedArchive treats as an overview, so this happens once.
            QJsonObject child{{"title", c.label},
                              {"verdict", c.verdict},
                              {"quick_summary", data.value("summary")},
                              {"estimated_value_low", c.low},
                              {"estimated_value_high", c.high},
                              {"purchase_state", "bought"},
                              {"purchase_price", 40},
                              {"parent_find_id", findId},
                              {"source_candidate_id", candidateId}};
            // The public id is fixed, which works because there is a single child; the extra "-1"
            // keeps it apart from the "fynd-demo-N" ids of the other finds.
            const qint64 childId
                = store.exec(QStringLiteral("INSERT INTO finds (public_id, owner_id, kind, status, created_at, data)"
                                            " VALUES ('fynd-demo-3-1', ?, 'second_hand', 'analyzed', ?, ?)"),
                             {ownerId, when, QString::fromUtf8(compact(child))});
            addImage(store, childId, QVariant(QMetaType::fromType<qint64>()), 3001, {900, 1200},
                     QString::fromUtf8(c.label), hue, when);
            QJsonObject withPrice = data;
            withPrice.insert("purchase_price", 40);
            // The link in the other direction can only be set now, since the child's id was not
            // known when the candidate was inserted. The price is repeated on the candidate so
            // that both sides show 40.
            store.exec(QStringLiteral("UPDATE candidates SET derived_find_id = ?, data = ? WHERE id = ?"),
                       {childId, QString::fromUtf8(compact(withPrice)), candidateId});
        }
        ++number;
    }
}

// Adds a few recognised parts to an electronics find. Prices, confidence and data sheet differ
// between the four templates, and two of them have an unverified pinout.
void seedComponents(Store &store, qint64 findId, int index)
{
    struct Comp {
        const char *name;
        const char *part;
        const char *maker;
        const char *package;
        const char *why;
        double confidence, used, fresh;
        bool pinout;
        const char *sheet;
    };
    const Comp comps[] = {
        {"Timerkrets", "NE555P", "Texas Instruments", "DIP-8", "Klassisk timer, bra för blinkande projekt i Skruvbo.",
         0.93, 5, 12, true, "https://www.ti.com/lit/ds/symlink/ne555.pdf"},
        {"Operationsförstärkare", "TL072CP", "Texas Instruments", "DIP-8",
         "Lågbrusig op-amp, eftertraktad för gitarrpedaler.", 0.81, 8, 19, true,
         "https://www.ti.com/lit/ds/symlink/tl072.pdf"},
        {"Effekttransistor", "2N3055", "ON Semiconductor", "TO-3",
         "Robust slutstegstransistor från förstärkarens kylfläns.", 0.7, 15, 45, false,
         "https://www.onsemi.com/pdf/datasheet/2n3055-d.pdf"},
        {"Elektronrör", "ECC83", "Philips", "Noval", "Förförstärkarrör, säljs bra till rörförstärkarbyggare.", 0.66, 60,
         180, false, "https://frank.pocnet.net/sheets/010/e/ECC83.pdf"},
    };
    // Gives 2, 3 or 4 parts: index 6 gives 2, index 10 gives 3 and index 2 gives 4. As there are
    // four templates, no part is repeated within a find.
    const int count = 2 + index % 3;
    for (int i = 0; i < count; ++i) {
        const Comp &c = comps[(index + i) % 4];
        const QJsonObject data{{"name", c.name},
                               {"part_number", c.part},
                               {"manufacturer", c.maker},
                               {"package", c.package},
                               {"why_interesting", c.why},
                               {"confidence", c.confidence},
                               {"estimated_used_price", c.used},
                               {"estimated_new_price", c.fresh},
                               {"pinout_verified", c.pinout},
                               {"datasheet_url", c.sheet}};
        store.exec(QStringLiteral("INSERT INTO components (find_id, data) VALUES (?, ?)"),
                   {findId, QString::fromUtf8(compact(data))});
    }
}

void seedArchive(Store &store)
{
    // These ids hold only if seedAccounts has just filled an empty users table in the order of
    // kUsers.
    const qint64 owners[] = {1, 2, 3}; // agneta, bertil, cilla
    const char *const purchaseStates[] = {"bought", "unknown", "left", "bought"};
    const char *const saleStatuses[] = {"draft", "ready", "published", "sold"};
    // Counts the sale drafts made so far. It drives their status, listing type and purchase price,
    // so finds that are skipped leave no gaps in the rotation.
    int saleCount = 0;
    const int total = int(sizeof(kFinds) / sizeof(kFinds[0]));
    for (int i = 0; i < total; ++i) {
        const SeedFind &seed = kFinds[i];
        const qint64 owner = owners[i % 3];
        const Place &place = places()[i % places().size()];
        // Later positions are older: 0, 1, 2 and 3 give 2, 7, 12 and 14 days. The minimum of 2
        // keeps days - 1, used for later events, in the past.
        const int days = 2 + i * 4 + (i % 3);
        const QString created = ago(days, i * 17);
        const char *verdict = kVerdicts[i % 7];
        // The overview finds, each showing several objects in one picture. They get one photo and
        // candidates, and are kept out of the deep runs and the sales track.
        const bool multi = i == 3 || i == 14 || i == 26;
        const QString publicId = QStringLiteral("fynd-demo-%1").arg(i + 1);

        // The small coordinate offsets keep finds from the same place from all landing on exactly
        // the same point of a map.
        QJsonObject data{{"title", QString::fromUtf8(seed.title)},
                         {"captured_latitude", place.latitude + 0.0001 * (i % 5)},
                         {"captured_longitude", place.longitude - 0.0001 * (i % 4)},
                         {"source_place_id", place.placeId},
                         {"source_place_name", QString::fromUtf8(place.name)},
                         {"source_place_address", QString::fromUtf8(place.address)},
                         {"purchase_state", purchaseStates[i % 4]},
                         {"disposition", i % 5 == 1 ? "keep" : "undecided"},
                         {"is_favorite", i % 5 == 0}};
        if (seed.asking >= 0)
            data.insert("asking_price", seed.asking);
        // A bought find normally cost 80 percent of the asking price, so 25 gives 20. Positions 4,
        // 12, 20 and so on are bought without a price, which provides cases with an unknown cost.
        if (QLatin1String(purchaseStates[i % 4]) == QLatin1String("bought") && seed.asking >= 0 && i % 8 != 4)
            data.insert("purchase_price", std::round(seed.asking * 0.8));
        // Done before the failure test and the quick check, since both of them read data and
        // should see the final title.
        if (multi) {
            data.insert("is_multi_object", true);
            data.insert("multi_object_count", 4);
            data.insert("title", QStringLiteral("Hylla med blandade fynd, %1").arg(QString::fromUtf8(place.name)));
        }
        // Decided from the find's data and not from its position. A failure outranks the verdict
        // table, so such a find ends as "analysis_failed" whatever kVerdicts says.
        const bool failed = simulatedFailure(data);
        QString status = QStringLiteral("uploaded");
        if (verdict && !failed) {
            data.insert("public_id", publicId);
            data.insert("kind", seed.kind);
            // Supplies the title and the value range, while the verdict comes from the table so
            // that the different verdicts are represented.
            const QuickResult quick = quickCheck(data);
            data.insert("verdict", verdict);
            data.insert("quick_summary",
                        QStringLiteral("%1 %2.").arg(verdictText(QString::fromLatin1(verdict)), quick.title));
            data.insert("estimated_value_low", quick.low);
            data.insert("estimated_value_high", quick.high);
            status = QStringLiteral("analyzed");
        } else if (failed) {
            status = QStringLiteral("analysis_failed");
        }
        // Positions 9, 22 and 37 are given a deletion time about a day ago, so the archive has
        // deleted finds too; the rest get NULL.
        const qint64 findId = store.exec(
            QStringLiteral("INSERT INTO finds (public_id, owner_id, kind, status, created_at, deleted_at, data)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {publicId, owner, QString::fromLatin1(seed.kind), status, created,
             (i == 9 || i == 22 || i == 37) ? QVariant(ago(1, i)) : QVariant(QMetaType::fromType<QString>()),
             QString::fromUtf8(compact(data))});
        // One to three photos, or a single one for an overview. The sum i + p picks the size, so
        // photos of one find differ in shape.
        const int photos = multi ? 1 : 1 + i % 3;
        for (int p = 0; p < photos; ++p)
            addImage(store, findId, QVariant(QMetaType::fromType<qint64>()), quint32(i * 10 + p + 1),
                     kPhotoSizes[(i + p) % 5], data.value("title").toString(), seed.colourHue + p * 25, created);
        if (multi)
            seedCandidates(store, findId, owner, i, seed.colourHue, created);
        if (QLatin1String(seed.kind) == QLatin1String("electronics"))
            seedComponents(store, findId, i);

        if (failed) {
            store.exec(
                QStringLiteral(
                    "INSERT INTO jobs (find_id, kind, status, error, requested_by, created_at, started_at, finished_at)"
                    " VALUES (?, 'quick', 'failed', 'AI-tjänsten svarade inte i tid (simulerat fel)', ?, ?, ?, ?)"),
                {findId, owner, created, created, created});
        } else if (verdict) {
            // A find without a verdict that did not fail reaches neither branch, so it has no job
            // and looks like a fresh upload.
            store.exec(QStringLiteral(
                           "INSERT INTO jobs (find_id, kind, status, requested_by, created_at, started_at, finished_at)"
                           " VALUES (?, 'quick', 'done', ?, ?, ?, ?)"),
                       {findId, owner, created, created, created});
            // Two fewer minutes back than the find, which puts the end of the run two minutes
            // after its creation.
            addRun(store, findId, owner, "quick", 0.05 + 0.01 * (i % 4), 0, ago(days, i * 17 - 2),
                   QJsonObject{{"quick_summary", data.value("quick_summary")}});
            if (i % 4 == 2 && !multi) {
                // Two deep runs on some finds, so the history shows an older analysis too.
                QJsonObject withVerdict = data;
                const QString analysis = deepAnalysis(withVerdict);
                // The find is already stored, so the text is added to its row; the local data
                // object does not get it.
                updateFind(store, findId, QJsonObject{{"full_analysis", analysis}});
                store.exec(
                    QStringLiteral(
                        "INSERT INTO jobs (find_id, kind, status, requested_by, created_at, started_at, finished_at)"
                        " VALUES (?, 'deep', 'done', ?, ?, ?, ?)"),
                    {findId, owner, created, created, created});
                // Finishes roughly a day after the find was made. Its snapshot holds the same text
                // as the find, since it is the current analysis.
                addRun(store, findId, owner, "deep", 1.1 + 0.1 * (i % 3), 3, ago(days - 1, i),
                       QJsonObject{{"quick_summary", data.value("quick_summary")}, {"full_analysis", analysis}});
                // Positions 2, 10 and 18 are examples. This run is placed half an hour after
                // creation, before the one above, and its text exists in the snapshot but not on
                // the find.
                if (i % 8 == 2)
                    addRun(store, findId, owner, "deep", 0.95, 2, ago(days, i * 17 - 30),
                           QJsonObject{
                               {"quick_summary", data.value("quick_summary")},
                               {"full_analysis",
                                QStringLiteral(
                                    "Första fördjupade analysen: bilderna var för mörka för en säker bedömning.")}});
            }
        }

        // Every fourth analysed find from the third onwards is in the sales track, in all statuses in turn.
        if (verdict && !failed && i % 4 == 1 && !multi) {
            const char *saleStatus = saleStatuses[saleCount % 4];
            // Built from the stored row, in the same form that the sales routes pass to saleAd,
            // and not from the local data object.
            QJsonObject sale = saleAd(findJson(*findRow(store, findId)));
            sale.insert("listing_type", saleCount % 2 ? "fixed" : "auction");
            sale.insert("tradera_duration", saleCount % 2 ? 30 : 7);
            // Two drafts out of three get the asking price as purchase price. The others, and
            // finds without an asking price, stay without one, so the statistics have unknown
            // costs to count.
            if (saleCount % 3 != 2 && seed.asking >= 0)
                updateFind(store, findId, QJsonObject{{"purchase_state", "bought"}, {"purchase_price", seed.asking}});
            QVariant soldAt(QMetaType::fromType<QString>());
            if (QLatin1String(saleStatus) == QLatin1String("sold")) {
                // A third of the find's age: one that is 72 days old was sold 24 days ago, well
                // after its draft was created at 71.
                soldAt = ago(days / 3);
                const double price = sale.value("suggested_price").toDouble();
                // A tenth of the price in whole kronor, so 60 gives 6. The null for other_costs
                // matches what the sold route stores when a cost is left out.
                sale.insert("platform_fee", std::round(price * 0.1));
                sale.insert("seller_shipping_cost", 66);
                sale.insert("other_costs", QJsonValue());
                // Mirrors the sold route: price and time go on the find, and the time is the same
                // string as in the draft's sold_at.
                updateFind(store, findId,
                           QJsonObject{{"sale_price", price}, {"sold_at", soldAt.toString()}, {"disposition", "sell"}});
            } else {
                // Replaces the "keep" that positions such as 1 and 21 were given above; with it,
                // inSalesTrack would hide the unsold draft.
                updateFind(store, findId, QJsonObject{{"disposition", "sell"}});
            }
            const qint64 saleId = store.exec(QStringLiteral("INSERT INTO sale_drafts (find_id, status, created_at, "
                                                            "updated_at, sold_at, data) VALUES (?, ?, ?, ?, ?, ?)"),
                                             {findId, QString::fromLatin1(saleStatus), ago(days - 1), ago(days / 2),
                                              soldAt, QString::fromUtf8(compact(sale))});
            // The image id doubles as the position. The numbers do not start at 0, but sorting by
            // them gives the order in which the photos were added. Close-ups of candidates are
            // left out, as when a draft is created through the API.
            store.exec(QStringLiteral("INSERT INTO sale_images (sale_id, image_id, position) SELECT ?, id, id FROM "
                                      "images WHERE find_id = ? AND candidate_id IS NULL"),
                       {saleId, findId});
            ++saleCount;
        }
    }

    struct Book {
        qint64 user;
        const char *title;
        const char *author;
        const char *list;
    };
    const Book books[] = {
        {1, "Bröderna Lejonhjärta, första upplagan", "Astrid Lindgren", "wishlist"},
        {1, "Sagan om ringen (Norstedts 1959)", "J.R.R. Tolkien", "wishlist"},
        {1, "Mio min Mio", "Astrid Lindgren", "owned"},
        {1, "Vår kokbok 1962", nullptr, "owned"},
        {2, "Radiohandboken 1958", nullptr, "wishlist"},
        {2, "Svenska bilar 1945–1975", "Björn-Eric Lindh", "owned"},
        {3, "Muminpappans memoarer", "Tove Jansson", "wishlist"},
        {3, "Trollvinter", "Tove Jansson", "owned"},
        {3, "Kalle Anka & C:o, 1960", nullptr, "wishlist"},
    };
    // A book without a known author gets NULL in the column and not an empty string.
    for (const Book &b : books)
        store.exec(
            QStringLiteral(
                "INSERT INTO book_entries (user_id, title, author, list_type, created_at) VALUES (?, ?, ?, ?, ?)"),
            {b.user, QString::fromUtf8(b.title),
             b.author ? QVariant(QString::fromUtf8(b.author)) : QVariant(QMetaType::fromType<QString>()),
             QString::fromLatin1(b.list), ago(30)});

    // The workshop app spends from the same budget: a fixed amount earlier today,
    // so this month's total is the same whatever the date.
    const struct {
        qint64 user;
        double cost;
        int searches;
    } workshop[] = {{1, 48.5, 40}, {2, 36.25, 22}, {3, 9.75, 6}};
    // These runs belong to no find and carry no snapshot. They add up to 94.5 kronor for the three
    // users.
    for (const auto &w : workshop)
        store.exec(
            QStringLiteral(
                "INSERT INTO ai_runs (find_id, user_id, app, kind, model_requested, model_reported, estimated_cost_sek,"
                " web_search_calls, completed_at) VALUES (NULL, ?, 'skruvbo', 'component_lookup', 'gpt-5', "
                "'gpt-5-2025-08-07', ?, ?, ?)"),
            {w.user, w.cost, w.searches, isoUtc(QDateTime::currentDateTimeUtc().addSecs(-60))});
    // The two members get a personal limit of 40 kronor, while the owner and the administrator
    // keep whatever the column holds by default.
    store.exec(QStringLiteral("UPDATE users SET ai_credit_limit_sek = 40 WHERE username IN ('cilla', 'dagny')"));
    store.setSetting(QStringLiteral("ai_monthly_budget_sek"), QStringLiteral("300"));
}

} // namespace

// Expects an empty database: it neither looks for nor removes existing rows, and it relies on the
// first users getting ids 1 to 3. Accounts and archive are committed together, so a database with
// users but half an archive is not left behind.
void seedDatabase(Store &store)
{
    Store::Transaction transaction(store);
    seedAccounts(store);
    seedArchive(store);
    transaction.commit();
}

} // namespace plocktorn::devserver
