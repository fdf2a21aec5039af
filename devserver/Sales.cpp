/*
 * Turns finds into sale drafts over HTTP: drafts are created, edited, given photos, packed as a
 * zip and marked sold. A draft is one sale_drafts row whose status and timestamps are columns,
 * while the editable members are JSON text in its data column. Routes taking a draft id check
 * access through loadSale and saleForUser; routes taking a find id use findForUser and then
 * ensureDraft. updateSaleData merges changes into the JSON, and saleDraftJson builds the reply
 * from row, find and photos. A sale is written to draft and find in one transaction, after which
 * editing and ad generation answer 409.
 */
#include "Sales.h"

#include "Ai.h"
#include "Analysis.h"
#include "Context.h"
#include "Finds.h"
#include "Json.h"
#include "Router.h"
#include "SalesStatistics.h"
#include "Store.h"
#include "Zip.h"

#include <QSet>

#include <cmath>

namespace plocktorn::devserver {

namespace {

// Members the editor saves, with the JSON kinds each accepts besides null.
enum class Kind { Text, TextOrNull, Number, Integer };
// This is the whitelist for PATCH: a member missing here is refused as unknown, so a new editable
// member must be added before the editor can save it. The costs and sold_at are left out because
// the sold route writes them.
const QList<QPair<QString, Kind>> kDraftMembers = {
    {"title", Kind::Text},
    {"description", Kind::Text},
    {"condition_text", Kind::Text},
    {"category_hint", Kind::Text},
    {"suggested_price", Kind::Number},
    {"listing_type", Kind::Text},
    {"tradera_category_id", Kind::Integer},
    {"tradera_category_name", Kind::TextOrNull},
    {"tradera_duration", Kind::Integer},
    {"tradera_buy_it_now_price", Kind::Number},
    {"tradera_payment_option_id", Kind::Integer},
    {"tradera_shipping_provider_id", Kind::Integer},
    {"tradera_shipping_product_id", Kind::Integer},
    {"tradera_shipping_cost", Kind::Number},
    {"tradera_shipping_label", Kind::TextOrNull},
    {"tradera_package_weight_g", Kind::Number},
    {"tradera_package_length_cm", Kind::Number},
    {"tradera_package_width_cm", Kind::Number},
    {"tradera_package_height_cm", Kind::Number},
    {"tradera_condition_term", Kind::TextOrNull},
    {"status", Kind::Text},
};

bool isInteger(const QJsonValue &value)
{
    return value.isDouble() && value.toDouble() == std::floor(value.toDouble());
}

// Returns an empty string when the whole change set is acceptable, otherwise the message for the
// first problem found. Nothing is stored here, so one bad member makes the PATCH route refuse the
// request before any of the others is saved.
QString draftChangeError(const QJsonObject &changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const auto member = std::find_if(kDraftMembers.begin(), kDraftMembers.end(),
                                         [&](const auto &m) { return m.first == it.key(); });
        if (member == kDraftMembers.end())
            return QStringLiteral("Okänt fält: %1").arg(it.key());
        const QJsonValue value = it.value();
        bool good = false;
        // Text refuses null, so clearing such a member takes an empty string. The other kinds
        // accept null as "no value". Number also refuses anything below zero, while Integer checks
        // only that the number is whole.
        switch (member->second) {
        case Kind::Text:
            good = value.isString();
            break;
        case Kind::TextOrNull:
            good = isStringOrNull(value);
            break;
        case Kind::Number:
            good = value.isNull() || (value.isDouble() && value.toDouble() >= 0);
            break;
        case Kind::Integer:
            good = value.isNull() || isInteger(value);
            break;
        }
        if (!good)
            return QStringLiteral("Ogiltigt värde för %1").arg(it.key());
    }
    // The loop has already proved that this is a string, so only the two allowed words remain to
    // be told apart. A change set without the member skips the check, since a PATCH may carry just
    // some of the members.
    if (changes.contains("listing_type") && changes.value("listing_type") != QLatin1String("auction")
        && changes.value("listing_type") != QLatin1String("fixed"))
        return QStringLiteral("listing_type måste vara auction eller fixed");
    // "sold" is kept out on purpose: setting it here would skip the sale price, the costs and the
    // update of the find that the sold route makes together.
    if (changes.contains("status") && changes.value("status") != QLatin1String("draft")
        && changes.value("status") != QLatin1String("ready") && changes.value("status") != QLatin1String("published"))
        return QStringLiteral("Status kan bara vara draft, ready eller published; en försäljning markeras med Såld");
    // An absent or null duration is not a double and passes, so the limit applies to real numbers
    // only. Both ends are allowed: 1 and 30 pass, 0 and 31 are refused.
    const QJsonValue duration = changes.value("tradera_duration");
    if (duration.isDouble() && (duration.toInt() < 1 || duration.toInt() > 30))
        return QStringLiteral("Annonstiden måste vara 1–30 dagar");
    return {};
}

// Turns anything but a number into null. This matters for a missing member, because inserting an
// undefined value into a QJsonObject removes the key, and the reply would then lack the price
// instead of showing it as null.
QJsonValue money(const QJsonValue &value)
{
    return value.isDouble() ? value : QJsonValue();
}

} // namespace

// Builds the reply in layers where a later insert replaces an earlier one: defaults, then the
// saved JSON, then columns and find values. A member in the data column can therefore never
// override the id, owner or status. The row must hold all sale_drafts columns, so a partial SELECT
// is not enough.
QJsonObject saleDraftJson(Store &store, const QVariantMap &row)
{
    QJsonObject draft{
        {"listing_type", "auction"}, {"title", ""}, {"description", ""}, {"condition_text", ""}, {"category_hint", ""}};
    const QJsonObject data = Store::dataOf(row);
    for (auto it = data.begin(); it != data.end(); ++it)
        draft.insert(it.key(), it.value());
    const qint64 saleId = row.value("id").toLongLong();
    const auto findRowValue = findRow(store, row.value("find_id").toLongLong());
    // Without a find row the object is empty and its values are undefined, so public_id, owner_id
    // and the plain source members drop out of the reply, while the two prices stay as null.
    const QJsonObject find = findRowValue ? findJson(*findRowValue) : QJsonObject();
    draft.insert("id", saleId);
    draft.insert("find_id", row.value("find_id").toLongLong());
    draft.insert("public_id", find.value("public_id"));
    draft.insert("owner_id", find.value("owner_id"));
    draft.insert("status", row.value("status").toString());
    draft.insert("created_at", row.value("created_at").toString());
    draft.insert("updated_at", row.value("updated_at").toString());
    draft.insert("sold_at", row.value("sold_at").isNull() ? QJsonValue() : QJsonValue(row.value("sold_at").toString()));
    draft.insert("source_title", find.value("title"));
    draft.insert("source_kind", find.value("kind"));
    draft.insert("source_quick_summary", find.value("quick_summary"));
    draft.insert("source_full_analysis", find.value("full_analysis"));
    draft.insert("source_purchase_price", money(find.value("purchase_price")));
    draft.insert("source_sale_price", money(find.value("sale_price")));
    // The photos are described without being loaded: length(bytes) lets SQLite report the size,
    // and the blob itself stays out of the result. The position column gives the ad's order, which
    // need not follow the image ids.
    QJsonArray images;
    for (const QVariantMap &image :
         store.all(QStringLiteral(
                       "SELECT images.id, images.find_id, images.candidate_id, file_name, content_type, width, height,"
                       " length(bytes) AS size_bytes, images.created_at, position FROM sale_images"
                       " JOIN images ON images.id = sale_images.image_id WHERE sale_id = ? ORDER BY position"),
                   {saleId})) {
        QJsonObject object = imageJson(image, find.value("public_id").toString());
        object.insert("position", image.value("position").toInt());
        images.append(object);
    }
    draft.insert("images", images);
    return draft;
}

// Joins in the find because a draft has no owner of its own. The returned row is the full draft
// plus owner_id, so it can go straight to saleDraftJson. On refusal *error is set: 404 for an
// unknown id, 403 when the find belongs to someone else and the user is not an admin.
std::optional<QVariantMap> saleForUser(Store &store, const User &user, qint64 saleId, HttpReply *error)
{
    const auto row = store.one(
        QStringLiteral(
            "SELECT sale_drafts.*, finds.owner_id FROM sale_drafts JOIN finds ON finds.id = sale_drafts.find_id"
            " WHERE sale_drafts.id = ?"),
        {saleId});
    if (!row) {
        *error = fail(404, QStringLiteral("Säljutkastet finns inte"));
        return std::nullopt;
    }
    if (row->value("owner_id").toLongLong() != user.id && !user.isAdmin()) {
        *error = fail(403, QStringLiteral("Säljutkastet tillhör en annan användare"));
        return std::nullopt;
    }
    return row;
}

// Merges instead of replacing: members not named in changes keep their saved values, and a null is
// stored as null, not removed. An unknown id is silently ignored. It reads, changes and writes
// back without a transaction of its own, so a caller that must tie it to other writes opens one
// first, as the sold route does.
void updateSaleData(Store &store, qint64 saleId, const QJsonObject &changes, const QString &status)
{
    const auto row = store.one(QStringLiteral("SELECT data FROM sale_drafts WHERE id = ?"), {saleId});
    if (!row)
        return;
    QJsonObject data = Store::dataOf(*row);
    for (auto it = changes.begin(); it != changes.end(); ++it)
        data.insert(it.key(), it.value());
    // An empty status is bound as SQL NULL, so COALESCE falls back to the column's present value.
    // With "ready" the column becomes "ready"; with no status a "published" draft stays published.
    // updated_at moves even when changes is empty.
    store.exec(
        QStringLiteral("UPDATE sale_drafts SET data = ?, updated_at = ?, status = COALESCE(?, status) WHERE id = ?"),
        {QString::fromUtf8(compact(data)), nowIso(),
         status.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(status), saleId});
}

// The handlers keep a reference to ctx.store, so the context must outlive the router. The two
// helper lambdas are copied into the handlers that use them, which is why they may be locals here.
void registerSalesRoutes(Router &router, Context &ctx)
{
    Store &store = ctx.store;

    // The draft named in the path, if the caller may work on it.
    auto loadSale = [&store](Call &call, qint64 *id, HttpReply *error) -> std::optional<QVariantMap> {
        // The route pattern accepts any text as {sid}, so a segment that is not a number gets
        // here. It is answered like an unknown draft, and the database is not asked.
        bool okNumber = false;
        *id = call.param("sid").toLongLong(&okNumber);
        if (!okNumber) {
            *error = fail(404, QStringLiteral("Säljutkastet finns inte"));
            return std::nullopt;
        }
        return saleForUser(store, call.user, *id, error);
    };

    // Gives the find's draft, creating it (with the find's photos) on first use.
    auto ensureDraft = [&store](const QVariantMap &findRowValue) {
        const qint64 findId = findRowValue.value("id").toLongLong();
        if (const auto existing = store.one(QStringLiteral("SELECT * FROM sale_drafts WHERE find_id = ?"), {findId})) {
            // Opening the draft of a kept find puts the find up for sale again.
            updateFind(store, findId, QJsonObject{{"disposition", "sell"}});
            return *existing;
        }
        // The new draft starts from the find's title and the middle of its estimated value,
        // rounded to the nearest ten: 120 and 175 give 147.5, then 14.75, which rounds to 15 and
        // becomes 150. Without any estimate the price is left out instead of being set to 0.
        const QJsonObject find = findJson(findRowValue);
        const double low = find.value("estimated_value_low").toDouble(0);
        const double high = find.value("estimated_value_high").toDouble(0);
        QJsonObject data{
            {"title", find.value("title").toString()}, {"listing_type", "auction"}, {"tradera_duration", 7}};
        if (low > 0 || high > 0)
            data.insert("suggested_price", std::round((low + high) / 2 / 10) * 10);
        // Draft, photo links and the find's disposition are saved together. If one statement
        // throws, the transaction's destructor rolls back, so no draft is left without its photos;
        // a later call would take such a draft as finished and never add them.
        Store::Transaction transaction(store);
        const qint64 id = store.exec(
            QStringLiteral(
                "INSERT INTO sale_drafts (find_id, status, created_at, updated_at, data) VALUES (?, 'draft', ?, ?, ?)"),
            {findId, nowIso(), nowIso(), QString::fromUtf8(compact(data))});
        int position = 0;
        // Takes the find's own photos and leaves out those tied to a candidate. They are numbered
        // from 0 in id order, the same numbering the image route uses when it saves a new order.
        for (const QVariantMap &image :
             store.all(QStringLiteral("SELECT id FROM images WHERE find_id = ? AND candidate_id IS NULL ORDER BY id"),
                       {findId}))
            store.exec(QStringLiteral("INSERT INTO sale_images (sale_id, image_id, position) VALUES (?, ?, ?)"),
                       {id, image.value("id"), position++});
        updateFind(store, findId, QJsonObject{{"disposition", "sell"}});
        transaction.commit();
        return *store.one(QStringLiteral("SELECT * FROM sale_drafts WHERE id = ?"), {id});
    };

    // An admin sees the drafts of all owners: the first bind is then true, which makes the owner
    // test pass for every row. Drafts of deleted finds and drafts outside the sales track are left
    // out. The id breaks ties between drafts updated at the same moment.
    router.add("GET", "/api/sales", Access::Member, [&store](Call &call) {
        const bool everyone = call.user.isAdmin();
        QJsonArray list;
        for (const QVariantMap &row : store.all(
                 QStringLiteral("SELECT sale_drafts.* FROM sale_drafts JOIN finds ON finds.id = sale_drafts.find_id"
                                " WHERE finds.deleted_at IS NULL AND (? OR finds.owner_id = ?) AND ")
                     + inSalesTrack() + QStringLiteral(" ORDER BY sale_drafts.updated_at DESC, sale_drafts.id DESC"),
                 {everyone, call.user.id}))
            list.append(saleDraftJson(store, row));
        return ok(list);
    });

    router.add("POST", "/api/sales/finds/{pid}", Access::Member, [&store, ensureDraft](Call &call) {
        HttpReply error;
        const auto find = findForUser(store, call.user, call.param("pid"), &error, false);
        if (!find)
            return error;
        return ok(saleDraftJson(store, ensureDraft(*find)));
    });

    router.add("POST", "/api/sales/finds/{pid}/generate", Access::Member, [&store, ensureDraft](Call &call) {
        HttpReply error;
        const auto find = findForUser(store, call.user, call.param("pid"), &error, false);
        if (!find)
            return error;
        const QVariantMap draft = ensureDraft(*find);
        if (draft.value("status").toString() == QLatin1String("sold"))
            return fail(409, QStringLiteral("Objektet är redan sålt"));
        // The refusal is asked for before the ad is made, with the same cost that recordAiRun
        // books afterwards, so the check and the record must go on using one constant.
        const QString refusal = aiRefusal(store, call.user, kSaleAdCostSek);
        if (!refusal.isEmpty())
            return fail(409, refusal);
        // The generated members replace those of the same name in the draft, including text the
        // user has edited, while the others survive the merge. The row is read again for the reply
        // because draft was fetched before the merge.
        QJsonObject ad = saleAd(findJson(*find));
        ad.insert("ai_generated_at", nowIso());
        updateSaleData(store, draft.value("id").toLongLong(), ad);
        recordAiRun(store, find->value("id").toLongLong(), call.user.id, QStringLiteral("sale_ad"), kSaleAdCostSek, 0,
                    ad);
        return ok(saleDraftJson(
            store, *store.one(QStringLiteral("SELECT * FROM sale_drafts WHERE id = ?"), {draft.value("id")})));
    });

    router.add("GET", "/api/sales/{sid}", Access::Member, [&store, loadSale](Call &call) {
        qint64 id = 0;
        HttpReply error;
        const auto row = loadSale(call, &id, &error);
        return row ? ok(saleDraftJson(store, *row)) : error;
    });

    router.add("PATCH", "/api/sales/{sid}", Access::Member, [&store, loadSale](Call &call) {
        qint64 id = 0;
        HttpReply error;
        QJsonObject body;
        const auto row = loadSale(call, &id, &error);
        // The draft is checked first, so a caller without access gets the 404 or 403 whatever the
        // body holds. Both calls fill the same error reply, and the second runs only if the first
        // succeeded.
        if (!row || !call.bodyObject(&body, &error))
            return error;
        if (row->value("status").toString() == QLatin1String("sold"))
            return fail(409, QStringLiteral("En såld annons kan inte ändras"));
        const QString problem = draftChangeError(body);
        if (!problem.isEmpty())
            return fail(400, problem);
        // Status lives in its own column, so it is taken out of the body before the rest is merged
        // into the JSON. An empty string can only mean that the member was absent, since
        // draftChangeError refuses an empty status.
        const QString status = body.value("status").toString();
        body.remove("status");
        updateSaleData(store, id, body, status);
        return ok(saleDraftJson(store, *saleForUser(store, call.user, id, &error)));
    });

    router.add("PUT", "/api/sales/{sid}/images", Access::Member, [&store, loadSale](Call &call) {
        qint64 id = 0;
        HttpReply error;
        QJsonObject body;
        const auto row = loadSale(call, &id, &error);
        if (!row || !call.bodyObject(&body, &error))
            return error;
        if (!body.value("image_ids").isArray())
            return fail(400, QStringLiteral("image_ids måste vara en lista med bild-id:n"));
        // The whole list is checked before anything is deleted, so a refused request leaves the
        // old selection as it was. A repeated id is caught here because the primary key (sale_id,
        // image_id) would otherwise fail the insert. Any photo of the find may be chosen, also one
        // tied to a candidate.
        QList<qint64> ids;
        for (const QJsonValue &value : body.value("image_ids").toArray()) {
            if (!isInteger(value))
                return fail(400, QStringLiteral("image_ids måste vara heltal"));
            const qint64 imageId = value.toInteger();
            if (ids.contains(imageId))
                return fail(400, QStringLiteral("Samma bild finns två gånger i listan"));
            if (!store.one(QStringLiteral("SELECT id FROM images WHERE id = ? AND find_id = ?"),
                           {imageId, row->value("find_id")}))
                return fail(400, QStringLiteral("Bild %1 hör inte till fyndet").arg(imageId));
            ids.append(imageId);
        }
        // The list replaces the selection: the index becomes the position, so ids 9, 4 are saved
        // as 9 at 0 and 4 at 1. An empty list leaves the ad without photos. The transaction keeps
        // the old selection if an insert fails.
        Store::Transaction transaction(store);
        store.exec(QStringLiteral("DELETE FROM sale_images WHERE sale_id = ?"), {id});
        for (int i = 0; i < ids.size(); ++i)
            store.exec(QStringLiteral("INSERT INTO sale_images (sale_id, image_id, position) VALUES (?, ?, ?)"),
                       {id, ids[i], i});
        store.exec(QStringLiteral("UPDATE sale_drafts SET updated_at = ? WHERE id = ?"), {nowIso(), id});
        transaction.commit();
        return ok(saleDraftJson(store, *row));
    });

    router.add("GET", "/api/sales/{sid}/package", Access::Member, [&store, loadSale](Call &call) {
        qint64 id = 0;
        HttpReply error;
        const auto row = loadSale(call, &id, &error);
        if (!row)
            return error;
        const QJsonObject draft = saleDraftJson(store, *row);
        // Title and description are joined with an empty line between them, and trimmed() later
        // removes the blank lines left at either end when one of them is empty. Condition and
        // price bring their own separating line, so leaving them out adds no gap.
        QStringList lines{draft.value("title").toString(), QString(), draft.value("description").toString()};
        if (!draft.value("condition_text").toString().isEmpty())
            lines << QString() << QStringLiteral("Skick: %1").arg(draft.value("condition_text").toString());
        if (draft.value("suggested_price").isDouble())
            lines << QString()
                  << QStringLiteral("Pris: %1 kr").arg(std::lround(draft.value("suggested_price").toDouble()));
        // What the buyer sees: the ad text and the chosen photos in the ad's order, named as the
        // app's own share names them. The draft's other members (costs, purchase price, the
        // marketplace's ids) stay on the server.
        QList<ZipEntry> entries{
            {QStringLiteral("annons.txt"), lines.join(QLatin1Char('\n')).trimmed().toUtf8() + '\n'}};
        // Numbers are padded to two digits, giving 01_annonsbild.jpg and 02_annonsbild.jpg, so
        // that sorting by name keeps the ad's order up to 99 photos.
        int number = 1;
        for (const QVariantMap &image :
             store.all(QStringLiteral("SELECT bytes FROM sale_images JOIN images ON images.id = sale_images.image_id"
                                      " WHERE sale_id = ? ORDER BY position"),
                       {id}))
            entries.append({QStringLiteral("%1_annonsbild.jpg").arg(number++, 2, 10, QLatin1Char('0')),
                            image.value("bytes").toByteArray()});
        HttpReply reply = HttpReply::bytes(200, storedZip(entries), "application/zip");
        reply.headers.append(
            qMakePair(QByteArray("Content-Disposition"),
                      QByteArray("attachment; filename=\"annons-") + QByteArray::number(id) + ".zip\""));
        return reply;
    });

    router.add("POST", "/api/sales/{sid}/sold", Access::Member, [&store, loadSale](Call &call) {
        qint64 id = 0;
        HttpReply error;
        QJsonObject body;
        const auto row = loadSale(call, &id, &error);
        if (!row || !call.bodyObject(&body, &error))
            return error;
        const QJsonValue price = body.value("sale_price");
        if (!price.isDouble() || price.toDouble() < 0)
            return fail(400, QStringLiteral("Försäljningspriset måste vara ett tal"));
        // The three costs are optional: a missing or null one is stored as null, so "not given"
        // stays distinct from a cost of 0. They are checked before the transaction starts, and a
        // negative number or another type ends the request with nothing written.
        QJsonObject costs;
        for (const char *key : {"platform_fee", "seller_shipping_cost", "other_costs"}) {
            const QJsonValue value = body.value(key);
            if (!(value.isNull() || value.isUndefined() || (value.isDouble() && value.toDouble() >= 0)))
                return fail(400, QStringLiteral("Ogiltigt värde för %1").arg(key));
            costs.insert(key, value.isDouble() ? value : QJsonValue());
        }
        if (row->value("status").toString() == QLatin1String("sold"))
            return fail(409, QStringLiteral("Objektet är redan markerat som sålt"));
        // One timestamp is used for both sold_at values, so draft and find agree exactly on when
        // the sale happened.
        const QString when = nowIso();
        Store::Transaction transaction(store);
        updateSaleData(store, id, costs, QStringLiteral("sold"));
        store.exec(QStringLiteral("UPDATE sale_drafts SET sold_at = ? WHERE id = ?"), {when, id});
        // The price is saved on the find and not in the draft, and saleDraftJson reads it back as
        // source_sale_price. Setting the disposition to "sell" also covers a find that had been
        // marked as kept.
        updateFind(store, row->value("find_id").toLongLong(),
                   QJsonObject{{"sale_price", price}, {"sold_at", when}, {"disposition", "sell"}});
        transaction.commit();
        return ok(saleDraftJson(store, *saleForUser(store, call.user, id, &error)));
    });
}

} // namespace plocktorn::devserver
