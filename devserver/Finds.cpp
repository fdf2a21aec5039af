/*
 * Answers the members' requests about finds, their photos, AI jobs, scouted objects and
 * components, and also about book lists and nearby places. A handler for one find first resolves
 * its public id and the caller's rights, then checks the input, writes through the store and
 * rereads the row for the reply. Much of a find lives in a JSON data column that is merged with
 * the fixed columns on the way out. Refusals travel back as ready replies through an error
 * pointer, while database failures are thrown as StoreError and become replies in
 * DevServer::answer, which also undoes the request's writes.
 */
#include "Finds.h"

#include "Ai.h"
#include "Analysis.h"
#include "Context.h"
#include "ImageFactory.h"
#include "JobSimulator.h"
#include "Json.h"
#include "ListCache.h"
#include "Multipart.h"
#include "Places.h"
#include "Router.h"
#include "Store.h"

#include <QRandomGenerator>
#include <QSet>

namespace plocktorn::devserver {

namespace {

// Applies to the image part alone, not to the whole request: 12,582,912 bytes pass and one more is
// refused.
constexpr qint64 kMaxImageBytes = 12LL * 1024 * 1024;
// Counted in characters of the trimmed QString: 200 pass, 201 do not.
constexpr qsizetype kMaxIdempotencyKey = 200;
// These lists are searched with toString() of the JSON value. A missing member or one that is not
// text gives an empty string, which is in none of them, so it is refused like an unknown word.
const QStringList kKinds = {"second_hand", "book", "electronics", "auto"};
const QStringList kPurchaseStates = {"unknown", "bought", "left"};
const QStringList kDispositions = {"undecided", "keep", "sell"};
const QStringList kDecisions = {"undecided", "investigate", "left"};

// Tests for null first, because a null variant that still carries a type could otherwise come out
// as an empty string or 0 instead of JSON null.
QJsonValue nullable(const QVariant &value)
{
    return value.isNull() ? QJsonValue() : QJsonValue::fromVariant(value);
}

// A request's integer query value; false when present but not a whole number.
bool queryInt(const HttpRequest &request, const QString &name, qint64 *value, bool *present)
{
    *present = request.hasQueryItem(name);
    // An absent item leaves *value alone, so the default the caller put there stands.
    if (!*present)
        return true;
    bool ok = false;
    *value = request.queryValue(name).trimmed().toLongLong(&ok);
    // False for an empty value and for text such as "7x"; the caller answers 400 then and must not
    // use *value.
    return ok;
}

QJsonObject candidateJson(const QVariantMap &row, Store &store)
{
    // The stored data goes in first and the columns after it, so a column wins over a data member
    // of the same name.
    QJsonObject object = Store::dataOf(row);
    object.insert("id", row.value("id").toLongLong());
    object.insert("find_id", row.value("find_id").toLongLong());
    object.insert("object_number", row.value("object_number").toInt());
    object.insert("decision", row.value("decision").toString());
    object.insert("derived_find_id", nullable(row.value("derived_find_id")));
    // Set once the object has been promoted to a find of its own. The public id is looked up as
    // well, since the find routes take that and not the numeric id.
    if (!row.value("derived_find_id").isNull())
        object.insert(
            "derived_public_id",
            store.scalar(QStringLiteral("SELECT public_id FROM finds WHERE id = ?"), {row.value("derived_find_id")})
                .toString());
    // The photos taken of this one object. Without any the reply holds an empty array, so a client
    // need not handle a missing member.
    QJsonArray closeups;
    for (const QVariantMap &image :
         store.all(QStringLiteral("SELECT id FROM images WHERE candidate_id = ? ORDER BY id"), {row.value("id")}))
        closeups.append(image.value("id").toLongLong());
    object.insert("closeup_image_ids", closeups);
    return object;
}

// The request's Idempotency-Key (empty when none); false when it is too long.
bool idempotencyKey(const Call &call, QString *key, HttpReply *error)
{
    *key = QString::fromUtf8(call.request.header("Idempotency-Key")).trimmed();
    // A request without the header has an empty key and passes here too; callers test for that
    // before they look the key up or store it.
    if (key->size() <= kMaxIdempotencyKey)
        return true;
    *error = fail(400, QStringLiteral("Idempotency-Key är för lång"));
    return false;
}

// A missing member is undefined, not null, and is refused: a client without a price must send
// null. 0 passes, -1 does not.
bool validPrice(const QJsonValue &value)
{
    return value.isNull() || (value.isDouble() && value.toDouble() >= 0);
}

// Checks a change of the find; empty when every member is known and well typed.
QString findChangeError(const QJsonObject &changes)
{
    // Stops at the first bad member. Those the server sets itself, such as sold_at, verdict or
    // sent_to_workshop_at, count as unknown here, so a client cannot write them through PATCH.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        bool good = false;
        if (key == QLatin1String("is_favorite") || key == QLatin1String("single_object_override"))
            good = value.isBool();
        else if (key == QLatin1String("purchase_state"))
            good = kPurchaseStates.contains(value.toString());
        else if (key == QLatin1String("disposition"))
            good = kDispositions.contains(value.toString());
        else if (key == QLatin1String("source_place_id") || key == QLatin1String("source_place_name")
                 || key == QLatin1String("source_place_address") || key == QLatin1String("title"))
            good = isStringOrNull(value);
        else if (key == QLatin1String("purchase_price") || key == QLatin1String("sale_price")
                 || key == QLatin1String("asking_price"))
            good = validPrice(value);
        else
            return QStringLiteral("Okänt fält: %1").arg(key);
        if (!good)
            return QStringLiteral("Ogiltigt värde för %1").arg(key);
    }
    // An empty object also ends here and is accepted as a change of nothing.
    return {};
}

// The whole-number user id a body names under `key`, when the caller may act for that
// user (themselves; anyone for an owner or admin).
std::optional<qint64> actingUserId(const Call &call, const QJsonObject &body, const char *key, const QString &forbidden,
                                   HttpReply *error)
{
    const QJsonValue value = body.value(QLatin1String(key));
    // toInteger() gives 0 for a number with a fraction, so 2.5 is compared with 0 and refused,
    // while 2.0 equals 2 and passes.
    if (!value.isDouble() || value.toDouble() != double(value.toInteger())) {
        *error = fail(400, QStringLiteral("%1 måste vara ett heltal").arg(QLatin1String(key)));
        return std::nullopt;
    }
    // The rights are settled before anyone checks that the user exists, so a member who names
    // another id gets 403 whether or not there is such a user.
    if (value.toInteger() != call.user.id && !call.user.isAdmin()) {
        *error = fail(403, forbidden);
        return std::nullopt;
    }
    // Only the form and the rights have been checked; both callers look the user up themselves
    // before they insert anything.
    return value.toInteger();
}

// A stored photo that no longer decodes is the server's fault: never a 200 without an image.
HttpReply thumbnailReply(Context &ctx, const QVariantMap &image, int size)
{
    // The row must contain both id and bytes, so a query that feeds this function has to select at
    // least those two.
    const QByteArray bytes
        = ctx.images.thumbnail(image.value("id").toLongLong(), image.value("bytes").toByteArray(), size);
    if (bytes.isEmpty())
        return fail(500, QStringLiteral("Bilden kan inte visas som miniatyr"));
    return HttpReply::bytes(200, bytes, "image/jpeg");
}

} // namespace

// Builds the public form of a find in three layers: defaults, then the stored data, then the
// table's own columns. The row must hold all columns of the finds table.
QJsonObject findJson(const QVariantMap &row)
{
    // A new find stores few members, so these defaults let a client read the flags and states
    // before anything has set them.
    QJsonObject find{{"is_multi_object", false},    {"multi_object_count", 0},    {"single_object_override", false},
                     {"purchase_state", "unknown"}, {"disposition", "undecided"}, {"is_favorite", false}};
    const QJsonObject data = Store::dataOf(row);
    for (auto it = data.begin(); it != data.end(); ++it)
        find.insert(it.key(), it.value());
    // Inserted after the data so that the real columns win: an id or status that had slipped into
    // the JSON could not hide the row's own.
    find.insert("id", row.value("id").toLongLong());
    find.insert("public_id", row.value("public_id").toString());
    find.insert("owner_id", row.value("owner_id").toLongLong());
    find.insert("kind", row.value("kind").toString());
    find.insert("status", row.value("status").toString());
    find.insert("created_at", row.value("created_at").toString());
    find.insert("deleted_at", nullable(row.value("deleted_at")));
    // The user said the photos show one object: it counts as one until the choice is undone.
    if (find.value("single_object_override").toBool())
        find.insert("is_multi_object", false);
    // Just this copy was changed: the stored is_multi_object stays as it was and shows again when
    // the override is turned off.
    return find;
}

// Checks neither rights nor trash. It is meant for ids the caller has already resolved, for
// example to reread a find after a write.
std::optional<QVariantMap> findRow(Store &store, qint64 id)
{
    return store.one(QStringLiteral("SELECT * FROM finds WHERE id = ?"), {id});
}

// The gate for each route that names a find. On failure *error holds the reply and the result is
// empty, so callers return error at once. Routes that add photos, start jobs or change scouted
// objects pass false to shut out trashed finds; restoring and permanent deletion depend on the
// default letting them through.
std::optional<QVariantMap> findForUser(Store &store, const User &user, const QString &publicId, HttpReply *error,
                                       bool allowTrashed)
{
    const auto row = store.one(QStringLiteral("SELECT * FROM finds WHERE public_id = ?"), {publicId});
    // Tested before the owner, so a trashed find that is not allowed looks like one that never
    // existed, to other users as well.
    if (!row || (!allowTrashed && !row->value("deleted_at").isNull())) {
        *error = fail(404, QStringLiteral("Fyndet finns inte"));
        return std::nullopt;
    }
    // Owners and those for whom isAdmin() holds pass; the rest learn that the find exists but is
    // not theirs.
    if (row->value("owner_id").toLongLong() != user.id && !user.isAdmin()) {
        *error = fail(403, QStringLiteral("Fyndet tillhör en annan användare"));
        return std::nullopt;
    }
    return row;
}

// Merges the changes into the stored data, so members that are not named keep their values. A null
// in changes is stored as null and does not remove the member. It checks nothing itself: callers
// validate the changes first.
void updateFind(Store &store, qint64 findId, const QJsonObject &changes, const QString &status)
{
    const auto row = findRow(store, findId);
    // An id without a row is passed over silently, with no error to the caller.
    if (!row)
        return;
    QJsonObject data = Store::dataOf(*row);
    for (auto it = changes.begin(); it != changes.end(); ++it)
        data.insert(it.key(), it.value());
    // Set after the merge, so an updated_at among the changes cannot replace the server's time.
    data.insert("updated_at", nowIso());
    // An empty status is bound as SQL NULL, and COALESCE then keeps the old one: "" leaves
    // 'uploaded' in place, while 'analyzed' replaces it.
    store.exec(QStringLiteral("UPDATE finds SET data = ?, status = COALESCE(?, status) WHERE id = ?"),
               {QString::fromUtf8(compact(data)),
                status.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(status), findId});
}

// Ten characters drawn from 31 give about 8 * 10^14 ids, taken from the system's random source, so
// a find's address does not reveal its row number or how many finds there are.
QString newPublicId()
{
    // Lacks i, l, o, 0 and 1, which are easily confused when an id is read or typed by hand.
    static const char alphabet[] = "abcdefghjkmnpqrstuvwxyz23456789";
    QString id = QStringLiteral("fynd-");
    // sizeof also counts the terminating zero of the literal, hence the - 1: bounded(31) gives 0
    // to 30, each an index of a real character.
    for (int i = 0; i < 10; ++i)
        id += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return id;
}

// Needs a size_bytes column, which the table does not supply by that name: the query must compute
// it as length(bytes). The public id is passed in because the image row holds just the numeric
// find id.
QJsonObject imageJson(const QVariantMap &row, const QString &publicId)
{
    const qint64 id = row.value("id").toLongLong();
    // The two addresses are relative to the server. Image 7 of fynd-abc gets
    // /api/finds/fynd-abc/images/7/file, which matches the route in addImageFileRoutes, so the two
    // must change together.
    return QJsonObject{{"id", id},
                       {"find_id", row.value("find_id").toLongLong()},
                       {"public_id", publicId},
                       {"candidate_id", nullable(row.value("candidate_id"))},
                       {"file_name", row.value("file_name").toString()},
                       {"content_type", row.value("content_type").toString()},
                       {"width", row.value("width").toInt()},
                       {"height", row.value("height").toInt()},
                       {"size_bytes", row.value("size_bytes").toLongLong()},
                       {"created_at", row.value("created_at").toString()},
                       {"file_url", QStringLiteral("/api/finds/%1/images/%2/file").arg(publicId).arg(id)},
                       {"thumbnail_url", QStringLiteral("/api/finds/%1/images/%2/thumbnail").arg(publicId).arg(id)}};
}

namespace {

// The lists of the owner's finds and of the trashed ones.
void addFindListRoutes(Router &router, Context &ctx)
{
    // The handlers keep this reference after the function has returned, so the store must outlive
    // the router. DevServer ensures that by declaring m_store before m_router.
    Store &store = ctx.store;

    // Built once per owner and kept until the database changes.
    auto lists = std::make_shared<ListCache>(store);
    // Both handlers copy the shared pointer, which keeps the cache alive. The key is the SQL text,
    // a bar and the first bound value: the SQL separates trash from finds, and the owner's id
    // separates users. A query with a second varying value would need a longer key, or two
    // different lists would share one reply.
    auto listOf = [&store, lists](const QString &sql, const QVariantList &binds) {
        return lists->reply(sql + QLatin1Char('|') + binds.value(0).toString(), [&] {
            QJsonArray list;
            for (const QVariantMap &row : store.all(sql, binds))
                list.append(findJson(row));
            return ok(list);
        });
    };

    // Takes no owner_id, so even an admin sees just their own trash here.
    router.add("GET", "/api/finds/trash", Access::Member, [listOf](Call &call) {
        return listOf(QStringLiteral(
                          "SELECT * FROM finds WHERE owner_id = ? AND deleted_at IS NOT NULL ORDER BY deleted_at DESC"),
                      {call.user.id});
    });

    router.add("GET", "/api/finds", Access::Member, [listOf](Call &call) {
        // Starts as the caller's own id, which queryInt leaves untouched when the request names no
        // owner.
        qint64 ownerId = call.user.id;
        bool present = false;
        if (!queryInt(call.request, QStringLiteral("owner_id"), &ownerId, &present))
            return fail(400, QStringLiteral("owner_id måste vara ett heltal"));
        // Must come before the cache: its key says whose list it is, not who asks, so a stored
        // reply would otherwise go to anyone.
        if (ownerId != call.user.id && !call.user.isAdmin())
            return fail(403, QStringLiteral("Du kan bara se dina egna fynd"));
        return listOf(
            QStringLiteral(
                "SELECT * FROM finds WHERE owner_id = ? AND deleted_at IS NULL ORDER BY created_at DESC, id DESC"),
            {ownerId});
    });
}

// A new find; the same idempotency key again gives the same find.
void addNewFindRoute(Router &router, Context &ctx)
{
    Store &store = ctx.store;

    // The order of the steps matters: rights first, then the idempotency key, then the remaining
    // members. A repeated request thus gets its find back without the rest of the body being
    // checked again.
    router.add("POST", "/api/finds", Access::Member, [&store](Call &call) {
        QJsonObject body;
        HttpReply error;
        if (!call.bodyObject(&body, &error))
            return error;
        const std::optional<qint64> ownerId
            = actingUserId(call, body, "owner_id", QStringLiteral("Du kan bara skapa fynd åt dig själv"), &error);
        if (!ownerId)
            return error;
        // A client that lost the answer to a create sends the same key again and gets the same
        // find. Keys belong to the owner of the find they made, whoever sent them.
        QString key;
        if (!idempotencyKey(call, &key, &error))
            return error;
        // Without a key nothing is looked up, so sending the same body twice makes two finds.
        if (!key.isEmpty()) {
            const QVariant known = store.scalar(
                QStringLiteral("SELECT find_id FROM idempotency_keys WHERE user_id = ? AND key = ?"), {*ownerId, key});
            // A known key answers with the find as it is now, including changes made since, and
            // not with the first reply.
            if (known.isValid())
                if (const auto row = findRow(store, known.toLongLong())) {
                    // A key kept by the sender (before keys were the owner's) may name another's find.
                    if (row->value("owner_id").toLongLong() != *ownerId)
                        return fail(409, QStringLiteral("Idempotency-Key hör till ett fynd av en annan användare"));
                    return ok(findJson(*row));
                }
        }
        // An admin may name any number as owner, so the id has to be checked before it goes into
        // the row.
        if (!store.one(QStringLiteral("SELECT id FROM users WHERE id = ?"), {*ownerId}))
            return fail(400, QStringLiteral("Användaren finns inte"));
        const QString kind = body.value("kind").toString();
        if (!kKinds.contains(kind))
            return fail(400, QStringLiteral("Okänd fyndtyp"));
        // A position may be null. Only numbers are held to a range, limits included: latitude 90
        // passes and 90.5 does not, longitude -180 passes and -181 does not.
        const QJsonValue lat = body.value("captured_latitude");
        const QJsonValue lon = body.value("captured_longitude");
        if (!validPrice(body.value("asking_price")) || !isNumberOrNull(lat) || !isNumberOrNull(lon)
            || (lat.isDouble() && qAbs(lat.toDouble()) > 90) || (lon.isDouble() && qAbs(lon.toDouble()) > 180))
            return fail(400, QStringLiteral("Ogiltigt pris eller ogiltig position"));
        // The default also applies when the member is missing, so a create that says nothing about
        // the purchase is stored as "unknown".
        const QString state = body.value("purchase_state").toString(QStringLiteral("unknown"));
        if (!kPurchaseStates.contains(state))
            return fail(400, QStringLiteral("Okänt köpläge"));
        // Only these four members are copied from the body; others are dropped without an error,
        // unlike in PATCH, which refuses unknown ones.
        QJsonObject data{{"asking_price", body.value("asking_price")},
                         {"captured_latitude", lat},
                         {"captured_longitude", lon},
                         {"purchase_state", state}};
        const qint64 id
            = store.exec(QStringLiteral("INSERT INTO finds (public_id, owner_id, kind, status, created_at, data) "
                                        "VALUES (?, ?, ?, 'new', ?, ?)"),
                         {newPublicId(), *ownerId, kind, nowIso(), QString::fromUtf8(compact(data))});
        // DevServer::answer runs a POST in one transaction, so the key and the find are kept or
        // undone together. A key can therefore not point at a find whose insert failed.
        if (!key.isEmpty())
            store.exec(
                QStringLiteral("INSERT INTO idempotency_keys (user_id, key, find_id, created_at) VALUES (?, ?, ?, ?)"),
                {*ownerId, key, id, nowIso()});
        // Reread instead of built from the input, so the reply has the same form and defaults as a
        // later GET.
        return ok(findJson(*findRow(store, id)));
    });
}

// One find: read and changed.
void addFindRoutes(Router &router, Context &ctx)
{
    Store &store = ctx.store;

    router.add("GET", "/api/finds/{pid}", Access::Member, [&store](Call &call) {
        HttpReply error;
        const auto row = findForUser(store, call.user, call.param("pid"), &error);
        return row ? ok(findJson(*row)) : error;
    });

    // Accepts the members findChangeError knows and writes nothing unless all of them are valid.
    router.add("PATCH", "/api/finds/{pid}", Access::Member, [&store](Call &call) {
        HttpReply error;
        QJsonObject body;
        const auto row = findForUser(store, call.user, call.param("pid"), &error);
        // The body is read only once the find is accessible; whichever of the two fails has filled
        // error.
        if (!row || !call.bodyObject(&body, &error))
            return error;
        // Runs before sold_at is added below, because sold_at is not a member a client may send
        // and would be refused.
        const QString problem = findChangeError(body);
        if (!problem.isEmpty())
            return fail(400, problem);
        // A sale price marks the find sold; emptying it undoes that.
        if (body.value("sale_price").isDouble() && !Store::dataOf(*row).value("sold_at").isString())
            body.insert("sold_at", nowIso());
        else if (body.contains("sale_price") && body.value("sale_price").isNull())
            body.insert("sold_at", QJsonValue());
        // The body may now hold sold_at too. A find sold for 100 and corrected to 120 keeps its
        // first sold_at, since a date already stored is not replaced.
        updateFind(store, row->value("id").toLongLong(), body);
        return ok(findJson(*findRow(store, row->value("id").toLongLong())));
    });

    router.add("PATCH", "/api/finds/{pid}/single-object-override", Access::Member, [&ctx](Call &call) {
        HttpReply error;
        QJsonObject body;
        const auto row = findForUser(ctx.store, call.user, call.param("pid"), &error);
        if (!row || !call.bodyObject(&body, &error))
            return error;
        if (!body.value("enabled").isBool())
            return fail(400, QStringLiteral("enabled måste vara sant eller falskt"));
        const qint64 findId = row->value("id").toLongLong();
        const bool enabled = body.value("enabled").toBool();
        // row is still the state from before the update. Reading it through findJson makes a find
        // that never stored the flag count as false, so switching it off there is no change.
        const bool changed = findJson(*row).value("single_object_override").toBool() != enabled;
        // Stored whether or not a check follows: without photos, or when the AI budget refuses,
        // the choice still holds and the reply is a success with no job started.
        updateFind(ctx.store, findId, QJsonObject{{"single_object_override", enabled}});
        // Seen as one object, the find gets a fresh quick check of the whole.
        if (enabled && changed
            && ctx.store.scalar(QStringLiteral("SELECT COUNT(*) FROM images WHERE find_id = ?"), {findId}).toInt() > 0
            && aiRefusal(ctx.store, call.user, kQuickCostSek).isEmpty())
            ctx.jobs.queue(findId, QStringLiteral("quick"), call.user);
        return ok(findJson(*findRow(ctx.store, findId)));
    });

    router.add("POST", "/api/finds/{pid}/send-to-workshop", Access::Member, [&store](Call &call) {
        HttpReply error;
        const auto row = findForUser(store, call.user, call.param("pid"), &error, false);
        if (!row)
            return error;
        // Reported to the client only; a find without components can be sent as well.
        const int components
            = store.scalar(QStringLiteral("SELECT COUNT(*) FROM components WHERE find_id = ?"), {row->value("id")})
                  .toInt();
        // From now on the permanent deletion below refuses this find, because it tests for the
        // presence of this member. Sending the find again just renews the time.
        updateFind(store, row->value("id").toLongLong(), QJsonObject{{"sent_to_workshop_at", nowIso()}});
        // The item id is derived from the find's row id, so find 12 gives skruvbo-12 however often
        // it is sent.
        return ok(QJsonObject{{"ok", true},
                              {"public_id", call.param("pid")},
                              {"component_count", components},
                              {"workshop_item_id", QStringLiteral("skruvbo-%1").arg(row->value("id").toLongLong())},
                              {"message", QStringLiteral("Fyndet skickades till Skruvbo")}});
    });
}

// Place suggestions for a typed place.
void addPlaceRoutes(Router &router)
{
    router.add("POST", "/api/maps/place-suggestions", Access::Member, [](Call &call) {
        QJsonObject body;
        HttpReply error;
        if (!call.bodyObject(&body, &error))
            return error;
        const QJsonValue lat = body.value("latitude");
        const QJsonValue lon = body.value("longitude");
        // Unlike when a find is created, null is refused here: without a position there is nothing
        // to measure distances from.
        if (!lat.isDouble() || !lon.isDouble() || qAbs(lat.toDouble()) > 90 || qAbs(lon.toDouble()) > 180)
            return fail(400, QStringLiteral("Latitud och longitud krävs"));
        // A missing radius becomes 500 metres, and others are pulled into the range instead of
        // refused: 10 becomes 50 and 20000 becomes 5000.
        const double radius = qBound(50.0, body.value("radius_m").toDouble(500), 5000.0);
        QList<QPair<double, QJsonObject>> found;
        for (const Place &place : places()) {
            const double metres = distanceMetres(lat.toDouble(), lon.toDouble(), place.latitude, place.longitude);
            if (metres > radius)
                continue;
            QJsonArray hours;
            // The hours are one text with a bar between the lines, and the client gets them as an
            // array.
            for (const QString &line : QString::fromUtf8(place.hours).split(QLatin1Char('|')))
                hours.append(line);
            // The distance is kept beside the object for sorting. At 1234 metres the reply says
            // 1.23 km (123.4 rounded to 123, divided by 100), a detour of 15 minutes (1234 / 80 =
            // 15.4) and 1234 metres.
            found.append({metres,
                          QJsonObject{{"place_id", place.placeId},
                                      {"name", QString::fromUtf8(place.name)},
                                      {"address", QString::fromUtf8(place.address)},
                                      {"latitude", place.latitude},
                                      {"longitude", place.longitude},
                                      {"category", place.category},
                                      {"primary_type", place.primaryType},
                                      {"business_status", "OPERATIONAL"},
                                      {"distance_from_user_km", std::round(metres / 10) / 100},
                                      {"detour_minutes", std::round(metres / 80)},
                                      {"distance_to_place_m", std::round(metres)},
                                      {"directions_uri",
                                       QStringLiteral("https://maps.invalid/dir/?destination=%1,%2")
                                           .arg(place.latitude)
                                           .arg(place.longitude)},
                                      {"open_now", QJsonValue()},
                                      {"opening_hours", hours}}});
        }
        // Compares the distances alone. The pair's own ordering would also need to compare the
        // JSON objects, which have no order.
        std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        QJsonArray list;
        for (const auto &entry : found)
            list.append(entry.second);
        // Returns the radius that was really used, so a client can see when its own was limited.
        return ok(QJsonObject{{"places", list}, {"radius_m", radius}});
    });
}

// A find's photos: listed and uploaded.
void addImageRoutes(Router &router, Context &ctx)
{
    Store &store = ctx.store;

    router.add("GET", "/api/finds/{pid}/images", Access::Member, [&store](Call &call) {
        HttpReply error;
        const auto row = findForUser(store, call.user, call.param("pid"), &error);
        if (!row)
            return error;
        QJsonArray list;
        // Lets the database compute the length instead of selecting bytes, so listing a find does
        // not load its photos into memory.
        for (const QVariantMap &image : store.all(
                 QStringLiteral("SELECT id, find_id, candidate_id, file_name, content_type, width, height,"
                                " length(bytes) AS size_bytes, created_at FROM images WHERE find_id = ? ORDER BY id"),
                 {row->value("id")}))
            list.append(imageJson(image, call.param("pid")));
        return ok(list);
    });

    // Input is checked before the insert, and only then come the status, the AI job and the key. A
    // refused AI call does not refuse the photo: it is stored and the reply says why no check was
    // started.
    router.add("POST", "/api/finds/{pid}/images", Access::Member, [&ctx](Call &call) {
        HttpReply error;
        const auto row = findForUser(ctx.store, call.user, call.param("pid"), &error, false);
        if (!row)
            return error;
        const qint64 findId = row->value("id").toLongLong();
        // 0 stands for no candidate, and hasCandidate tells that apart from an id the client sent.
        qint64 candidateId = 0;
        bool hasCandidate = false;
        if (!queryInt(call.request, QStringLiteral("candidate_id"), &candidateId, &hasCandidate))
            return fail(400, QStringLiteral("candidate_id måste vara ett heltal"));
        // The find id is part of the condition, so a photo cannot be attached to an object of
        // another find by guessing its number.
        if (hasCandidate
            && !ctx.store.one(QStringLiteral("SELECT id FROM candidates WHERE id = ? AND find_id = ?"),
                              {candidateId, findId}))
            return fail(404, QStringLiteral("Spaningsobjektet finns inte i fyndet"));
        const QString trigger
            = call.request.queryValue(QStringLiteral("trigger_quick"), QStringLiteral("true")).toLower();
        // Case does not matter, but only the two words count: "TRUE" passes and "1" is refused.
        // Without the item a quick check is requested.
        if (trigger != QLatin1String("true") && trigger != QLatin1String("false"))
            return fail(400, QStringLiteral("trigger_quick måste vara true eller false"));
        // A client whose answer was lost sends the photo again with the same key and gets
        // the image stored the first time, not a second copy.
        QString key;
        if (!idempotencyKey(call, &key, &error))
            return error;
        // Looked up before the form is parsed. The stored answer is returned whole, with the job
        // it named, so a repeated upload neither adds a photo nor pays for a second check.
        if (!key.isEmpty()) {
            const QVariant known = ctx.store.scalar(
                QStringLiteral("SELECT answer FROM image_idempotency_keys WHERE find_id = ? AND key = ?"),
                {findId, key});
            if (known.isValid())
                return ok(parseObject(known.toByteArray()));
        }
        QList<FormPart> parts;
        if (!parseMultipart(call.request.header("Content-Type"), call.request.body, &parts))
            return fail(400, QStringLiteral("Förfrågan måste vara multipart/form-data"));
        // The first part with this name is used; further parts, whatever their names, are ignored.
        const auto file = std::find_if(parts.begin(), parts.end(), [](const FormPart &p) { return p.name == "file"; });
        if (file == parts.end() || file->body.isEmpty())
            return fail(400, QStringLiteral("Fältet \"file\" med en bild saknas"));
        if (file->body.size() > kMaxImageBytes)
            return fail(413, QStringLiteral("Bilden är för stor (högst %1 MB)").arg(kMaxImageBytes / 1024 / 1024));
        // The content type and dimensions stored below come from this look at the bytes, not from
        // what the form part says about itself.
        const ImageFactory::Inspection image = ImageFactory::inspect(file->body);
        // A status other than 0 is a refusal, and it is used directly as the HTTP status of the
        // reply.
        if (image.status)
            return fail(image.status, image.problem);
        // Some clients send a whole path. Both kinds of slash are cut, so C:\photos\a.jpg becomes
        // a.jpg; if nothing is left, the insert uses bild.jpg.
        const QString name
            = QString::fromUtf8(file->fileName).section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
        // Without a candidate a typed NULL is bound, not 0. The find's thumbnail depends on that,
        // as it tells overview photos from close-ups by candidate_id being NULL.
        const qint64 imageId = ctx.store.exec(
            QStringLiteral(
                "INSERT INTO images (find_id, candidate_id, file_name, content_type, width, height, bytes, created_at)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {findId, hasCandidate ? QVariant(candidateId) : QVariant(QMetaType::fromType<qint64>()),
             name.isEmpty() ? QStringLiteral("bild.jpg") : name, QString::fromLatin1(image.contentType),
             image.size.width(), image.size.height(), file->body, nowIso()});
        // Moves only a find that is still new, so adding a photo to an analysed find does not set
        // its status back.
        if (row->value("status").toString() == QLatin1String("new"))
            ctx.store.exec(QStringLiteral("UPDATE finds SET status = 'uploaded' WHERE id = ?"), {findId});
        // quick_job stays null unless a job is queued; when one was asked for but not started,
        // quick_skipped gives the reason.
        QJsonObject answer{{"id", imageId}, {"public_id", call.param("pid")}, {"quick_job", QJsonValue()}};
        // A close-up of an object nobody chose to investigate costs no AI.
        const bool chosen = !hasCandidate
            || ctx.store.scalar(QStringLiteral("SELECT decision FROM candidates WHERE id = ?"), {candidateId})
                    .toString()
                == QLatin1String("investigate");
        // With trigger_quick=false neither branch runs, and the reply has a null job and no
        // reason.
        if (trigger == QLatin1String("true") && !chosen) {
            answer.insert("quick_skipped", QStringLiteral("Ingen AI körs förrän du väljer Undersök närmare."));
        } else if (trigger == QLatin1String("true")) {
            // Asked only when a check would really run, after the photo has been stored.
            const QString refusal = aiRefusal(ctx.store, call.user, kQuickCostSek);
            if (refusal.isEmpty())
                answer.insert(
                    "quick_job",
                    ctx.jobs.queue(findId, QStringLiteral("quick"), call.user, hasCandidate ? candidateId : 0));
            else
                answer.insert("quick_skipped", refusal);
        }
        // Written last, when the answer holds its final quick_job or quick_skipped, because a
        // repeat gets exactly this text.
        if (!key.isEmpty())
            ctx.store.exec(QStringLiteral("INSERT INTO image_idempotency_keys (find_id, key, image_id, answer, "
                                          "created_at) VALUES (?, ?, ?, ?, ?)"),
                           {findId, key, imageId, QString::fromUtf8(compact(answer)), nowIso()});
        return ok(answer);
    });
}

// A photo's bytes and the thumbnails of a photo and of a find.
void addImageFileRoutes(Router &router, Context &ctx)
{
    Store &store = ctx.store;

    // Shared by the two routes that name one photo. The find's rights are checked first, and the
    // image must then belong to that find, so an image id from someone else's find gives 404 even
    // under one's own public id.
    auto imageRow = [&store](Call &call, HttpReply *error) -> std::optional<QVariantMap> {
        const auto row = findForUser(store, call.user, call.param("pid"), error);
        if (!row)
            return std::nullopt;
        const auto image = store.one(QStringLiteral("SELECT * FROM images WHERE id = ? AND find_id = ?"),
                                     {call.param("iid").toLongLong(), row->value("id")});
        if (!image)
            *error = fail(404, QStringLiteral("Bilden finns inte"));
        return image;
    };

    // An absent size takes the fallback; text that is not a number fails. Both limits are
    // included, so 16 and 4096 pass while 15 and 4097 do not.
    auto sizeParam = [](const HttpRequest &request, int fallback, int *size) {
        bool okNumber = true;
        *size = request.hasQueryItem(QStringLiteral("size"))
            ? request.queryValue(QStringLiteral("size")).toInt(&okNumber)
            : fallback;
        return okNumber && *size >= 16 && *size <= 4096;
    };

    router.add("GET", "/api/finds/{pid}/images/{iid}/file", Access::Member, [imageRow](Call &call) {
        HttpReply error;
        const auto image = imageRow(call, &error);
        if (!image)
            return error;
        const QByteArray bytes = image->value("bytes").toByteArray();
        // An empty stored photo is reported as a server error, so the client does not receive a
        // 200 with nothing to show.
        if (bytes.isEmpty())
            return fail(500, QStringLiteral("Bilden är tom på servern"));
        return HttpReply::bytes(200, bytes, image->value("content_type").toByteArray());
    });

    router.add("GET", "/api/finds/{pid}/images/{iid}/thumbnail", Access::Member,
               [&ctx, imageRow, sizeParam](Call &call) {
                   HttpReply error;
                   int size = 0;
                   // Checked before the database is touched, so a bad size gives 400 even when the
                   // find does not exist.
                   if (!sizeParam(call.request, 720, &size))
                       return fail(400, QStringLiteral("size måste vara ett heltal mellan 16 och 4096"));
                   const auto image = imageRow(call, &error);
                   if (!image)
                       return error;
                   return thumbnailReply(ctx, *image, size);
               });

    router.add("GET", "/api/finds/{pid}/thumbnail", Access::Member, [&ctx, sizeParam](Call &call) {
        HttpReply error;
        int size = 0;
        // A find's thumbnail defaults to 360, half of the 720 for a single photo.
        if (!sizeParam(call.request, 360, &size))
            return fail(400, QStringLiteral("size måste vara ett heltal mellan 16 och 4096"));
        const auto row = findForUser(ctx.store, call.user, call.param("pid"), &error);
        if (!row)
            return error;
        // The overview photo, not a close-up, represents the find.
        const auto image = ctx.store.one(
            QStringLiteral(
                "SELECT id, bytes FROM images WHERE find_id = ? ORDER BY candidate_id IS NOT NULL, id LIMIT 1"),
            {row->value("id")});
        // Reached only when the find has no photo at all. The sort value is 0 for photos without a
        // candidate and 1 for close-ups, so the oldest overview comes first, and a close-up is
        // used when there is nothing else.
        if (!image)
            return fail(404, QStringLiteral("Fyndet har inga bilder"));
        return thumbnailReply(ctx, *image, size);
    });
}

// The quick check and the deep analysis, and the runs before.
void addJobRoutes(Router &router, Context &ctx)
{
    Store &store = ctx.store;

    router.add("POST", "/api/finds/{pid}/analyze", Access::Member, [&ctx](Call &call) {
        HttpReply error;
        const auto row = findForUser(ctx.store, call.user, call.param("pid"), &error, false);
        if (!row)
            return error;
        // Queued even without photos (a capture may have none): the job then ends failed.
        const QString refusal = aiRefusal(ctx.store, call.user, kQuickCostSek);
        // The reason from aiRefusal goes to the user as it is, and nothing has been queued at this
        // point.
        if (!refusal.isEmpty())
            return fail(409, refusal);
        return ok(ctx.jobs.queue(row->value("id").toLongLong(), QStringLiteral("quick"), call.user));
    });

    // The latest job of a kind; 404 when none has been asked for.
    const struct {
        // One row for each of the two read routes, which differ in nothing but address, job kind
        // and the 404 text.
        const char *path;
        const char *kind;
        const char *none;
    } jobReads[] = {
        {"/api/finds/{pid}/analysis-job", "quick", "Ingen Snabbkoll har körts för fyndet"},
        {"/api/finds/{pid}/deep-analysis", "deep", "Ingen fördjupad analys finns för fyndet"},
    };
    for (const auto &read : jobReads) {
        // Copied into strings that the handlers capture by value, because they run long after this
        // table and the loop variable are gone.
        const QString kind = QString::fromLatin1(read.kind);
        // Decoded as UTF-8, since the Swedish texts contain letters outside Latin-1's single-byte
        // reading of the source; the kind and path are plain ASCII.
        const QString none = QString::fromUtf8(read.none);
        router.add("GET", QString::fromLatin1(read.path), Access::Member, [&ctx, kind, none](Call &call) {
            HttpReply error;
            const auto row = findForUser(ctx.store, call.user, call.param("pid"), &error);
            if (!row)
                return error;
            const QJsonObject job = ctx.jobs.latest(row->value("id").toLongLong(), kind);
            // latest() returns an empty object when the find has no job of this kind. A failed job
            // is still a job and is returned with 200.
            return job.isEmpty() ? fail(404, none) : ok(job);
        });
    }

    // The checks run from free to costly: access, the form of the request, a single object,
    // photos, an earlier result, and the budget last.
    router.add("POST", "/api/finds/{pid}/deep-analysis", Access::Member, [&ctx](Call &call) {
        HttpReply error;
        const auto row = findForUser(ctx.store, call.user, call.param("pid"), &error, false);
        if (!row)
            return error;
        const QString force = call.request.queryValue(QStringLiteral("force"), QStringLiteral("false")).toLower();
        if (force != QLatin1String("true") && force != QLatin1String("false"))
            return fail(400, QStringLiteral("force måste vara true eller false"));
        // findJson reports is_multi_object as false once the user has set the override, so such a
        // find gets past the check below.
        const QJsonObject find = findJson(*row);
        if (find.value("is_multi_object").toBool() && !find.value("single_object_override").toBool())
            return fail(409,
                        QStringLiteral("Fördjupad analys görs bara för enskilda objekt, inte för översiktsbilder"));
        const qint64 findId = row->value("id").toLongLong();
        // Stricter than the quick check, which may be queued without photos.
        if (ctx.store.scalar(QStringLiteral("SELECT COUNT(*) FROM images WHERE find_id = ?"), {findId}).toInt() == 0)
            return fail(409, QStringLiteral("Fyndet har inga bilder att analysera"));
        // Only a job with status "done" is reused. After a failed one, or with none at all, the
        // request goes on to the budget check and a new job.
        const QJsonObject previous = ctx.jobs.latest(findId, QStringLiteral("deep"));
        // Without force a finished analysis is kept; with it a new one is made.
        if (force == QLatin1String("false") && previous.value("status").toString() == QLatin1String("done"))
            return ok(previous);
        // Comes after the reuse above, so a finished analysis can still be fetched when the budget
        // is spent.
        const QString refusal = aiRefusal(ctx.store, call.user, kDeepCostSek);
        if (!refusal.isEmpty())
            return fail(409, refusal);
        return ok(ctx.jobs.queue(findId, QStringLiteral("deep"), call.user));
    });

    router.add("GET", "/api/finds/{pid}/ai-history", Access::Member, [&store](Call &call) {
        HttpReply error;
        const auto row = findForUser(store, call.user, call.param("pid"), &error);
        if (!row)
            return error;
        // Newest first, with the id deciding between runs completed at the same time. Runs of
        // kinds other than quick and deep are left out.
        QJsonArray list;
        for (const QVariantMap &run :
             store.all(QStringLiteral("SELECT * FROM ai_runs WHERE find_id = ? AND kind IN ('quick', 'deep')"
                                      " ORDER BY completed_at DESC, id DESC"),
                       {row->value("id")}))
            list.append(QJsonObject{{"id", run.value("id").toLongLong()},
                                    {"kind", run.value("kind").toString()},
                                    {"model_requested", nullable(run.value("model_requested"))},
                                    {"model_reported", nullable(run.value("model_reported"))},
                                    {"estimated_cost_sek", run.value("estimated_cost_sek").toDouble()},
                                    {"web_search_calls", run.value("web_search_calls").toInt()},
                                    {"completed_at", run.value("completed_at").toString()},
                                    {"analysis_snapshot", parseObject(run.value("snapshot").toByteArray())}});
        return ok(list);
    });
}

// The objects the scouting found.
void addCandidateRoutes(Router &router, Context &ctx)
{
    Store &store = ctx.store;

    // Used by the three routes that change or analyse one object. The caller must already have
    // resolved the find with findForUser; this only makes sure that the object belongs to it.
    auto candidateRow = [&store](Call &call, const QVariantMap &find, HttpReply *error) -> std::optional<QVariantMap> {
        const auto row = store.one(QStringLiteral("SELECT * FROM candidates WHERE id = ? AND find_id = ?"),
                                   {call.param("cid").toLongLong(), find.value("id")});
        if (!row)
            *error = fail(404, QStringLiteral("Spaningsobjektet finns inte"));
        return row;
    };

    router.add("GET", "/api/finds/{pid}/candidates", Access::Member, [&store](Call &call) {
        HttpReply error;
        const auto row = findForUser(store, call.user, call.param("pid"), &error);
        if (!row)
            return error;
        QJsonArray list;
        // Follows the number given to each object, not the order of insertion. candidateJson runs
        // its own queries for every row to add the close-ups and the derived find.
        for (const QVariantMap &candidate :
             store.all(QStringLiteral("SELECT * FROM candidates WHERE find_id = ? ORDER BY object_number"),
                       {row->value("id")}))
            list.append(candidateJson(candidate, store));
        return ok(list);
    });

    router.add("PATCH", "/api/finds/{pid}/candidates/{cid}", Access::Member, [&store, candidateRow](Call &call) {
        HttpReply error;
        QJsonObject body;
        const auto find = findForUser(store, call.user, call.param("pid"), &error, false);
        if (!find || !call.bodyObject(&body, &error))
            return error;
        const auto candidate = candidateRow(call, *find, &error);
        if (!candidate)
            return error;
        // A body without a decision gives an empty string and is refused, so this request cannot
        // succeed without setting one.
        if (!kDecisions.contains(body.value("decision").toString()))
            return fail(400, QStringLiteral("decision måste vara undecided, investigate eller left"));
        // The decision controls spending: only "investigate" lets the analyze route below, and the
        // check after a close-up upload, start an AI job. Changing it does not start one.
        store.exec(QStringLiteral("UPDATE candidates SET decision = ? WHERE id = ?"),
                   {body.value("decision").toString(), candidate->value("id")});
        return ok(candidateJson(
            *store.one(QStringLiteral("SELECT * FROM candidates WHERE id = ?"), {candidate->value("id")}), store));
    });

    router.add("POST", "/api/finds/{pid}/candidates/{cid}/analyze", Access::Member, [&ctx, candidateRow](Call &call) {
        HttpReply error;
        const auto find = findForUser(ctx.store, call.user, call.param("pid"), &error, false);
        if (!find)
            return error;
        const auto candidate = candidateRow(call, *find, &error);
        if (!candidate)
            return error;
        // AI on an overview photo is spent only on objects the user picked.
        if (candidate->value("decision").toString() != QLatin1String("investigate"))
            return fail(409, QStringLiteral("Markera objektet som Undersök närmare innan det analyseras"));
        const QString refusal = aiRefusal(ctx.store, call.user, kQuickCostSek);
        if (!refusal.isEmpty())
            return fail(409, refusal);
        // The last argument ties the job to this object; the upload route passes 0 there for a
        // check of the whole find.
        return ok(ctx.jobs.queue(find->value("id").toLongLong(), QStringLiteral("quick"), call.user,
                                 candidate->value("id").toLongLong()));
    });

    // Turns a scouted object into a bought find of its own: it gets the object's assessment, the
    // parent's place and copies of the close-ups, and the object then points to it.
    router.add("POST", "/api/finds/{pid}/candidates/{cid}/promote", Access::Member, [&store, candidateRow](Call &call) {
        HttpReply error;
        QJsonObject body;
        const auto find = findForUser(store, call.user, call.param("pid"), &error, false);
        if (!find || !call.bodyObject(&body, &error))
            return error;
        const auto candidate = candidateRow(call, *find, &error);
        if (!candidate)
            return error;
        // The price must be present, though it may be null: a missing one is undefined and does
        // not pass validPrice.
        if (!validPrice(body.value("purchase_price")))
            return fail(400, QStringLiteral("purchase_price måste vara ett tal eller null"));
        // An object is promoted once only; the link written at the end of this handler is what
        // stops a second find.
        if (!candidate->value("derived_find_id").isNull())
            return fail(409, QStringLiteral("Objektet är redan ett eget fynd"));
        const QJsonObject data = Store::dataOf(*candidate);
        const QJsonObject parent = findJson(*find);
        // A member the object or the parent lacks is undefined, and QJsonObject leaves such
        // members out, so the child gets no empty placeholders. parent_find_id is the link that
        // permanent deletion of the parent later removes.
        QJsonObject child{{"title", data.value("label")},
                          {"verdict", data.value("verdict")},
                          {"quick_summary", data.value("summary")},
                          {"estimated_value_low", data.value("estimated_value_low")},
                          {"estimated_value_high", data.value("estimated_value_high")},
                          {"purchase_state", "bought"},
                          {"purchase_price", body.value("purchase_price")},
                          {"parent_find_id", find->value("id").toLongLong()},
                          {"source_candidate_id", candidate->value("id").toLongLong()},
                          {"captured_latitude", parent.value("captured_latitude")},
                          {"captured_longitude", parent.value("captured_longitude")},
                          {"source_place_id", parent.value("source_place_id")},
                          {"source_place_name", parent.value("source_place_name")},
                          {"source_place_address", parent.value("source_place_address")}};
        // Covers the child, its photos and the link back, so a failure halfway cannot leave a find
        // without photos or an object that could be promoted again.
        Store::Transaction transaction(store);
        // The child belongs to the parent's owner, not to the caller, who may be an admin. It
        // starts as analysed when the object already has a verdict, otherwise as new.
        const qint64 childId = store.exec(
            QStringLiteral(
                "INSERT INTO finds (public_id, owner_id, kind, status, created_at, data) VALUES (?, ?, ?, ?, ?, ?)"),
            {newPublicId(), find->value("owner_id"), find->value("kind"),
             data.value("verdict").isString() ? QStringLiteral("analyzed") : QStringLiteral("new"), nowIso(),
             QString::fromUtf8(compact(child))});
        // Copies the bytes of this object's close-ups, so the two finds can be deleted
        // independently. candidate_id is left out and becomes NULL, which makes these the child's
        // overview photos. Without close-ups nothing is copied.
        store.exec(
            QStringLiteral(
                "INSERT INTO images (find_id, file_name, content_type, width, height, bytes, created_at)"
                " SELECT ?, file_name, content_type, width, height, bytes, ? FROM images WHERE candidate_id = ?"),
            {childId, nowIso(), candidate->value("id")});
        // A second copy, because the child above was built from the unchanged data; the purchase
        // price is recorded on the object as well.
        QJsonObject candidateData = data;
        candidateData.insert("purchase_price", body.value("purchase_price"));
        store.exec(QStringLiteral("UPDATE candidates SET derived_find_id = ?, data = ? WHERE id = ?"),
                   {childId, QString::fromUtf8(compact(candidateData)), candidate->value("id")});
        transaction.commit();
        return ok(findJson(*findRow(store, childId)));
    });
}

// The components the analysis named.
void addComponentRoutes(Router &router, Context &ctx)
{
    Store &store = ctx.store;

    router.add("GET", "/api/finds/{pid}/components", Access::Member, [&store](Call &call) {
        HttpReply error;
        const auto row = findForUser(store, call.user, call.param("pid"), &error);
        if (!row)
            return error;
        QJsonArray list;
        for (const QVariantMap &component :
             store.all(QStringLiteral("SELECT * FROM components WHERE find_id = ? ORDER BY id"), {row->value("id")})) {
            // The data holds the component's members, and the id from the table is set last so
            // that it wins over one in the JSON.
            QJsonObject object = Store::dataOf(component);
            object.insert("id", component.value("id").toLongLong());
            list.append(object);
        }
        return ok(list);
    });
}

// Trashing, restoring and deleting a find for good.
void addTrashRoutes(Router &router, Context &ctx)
{
    Store &store = ctx.store;

    router.add("POST", "/api/finds/{pid}/trash", Access::Member, [&store](Call &call) {
        HttpReply error;
        const auto row = findForUser(store, call.user, call.param("pid"), &error);
        if (!row)
            return error;
        // A second request is refused and not repeated, so the original time of trashing stays,
        // which is what the trash list sorts by.
        if (!row->value("deleted_at").isNull())
            return fail(409, QStringLiteral("Fyndet ligger redan i papperskorgen"));
        // Only marks the row: photos, jobs and data remain, so restoring needs no more than
        // clearing this column.
        store.exec(QStringLiteral("UPDATE finds SET deleted_at = ? WHERE id = ?"), {nowIso(), row->value("id")});
        return ok(QJsonObject{{"ok", true}, {"public_id", call.param("pid")}});
    });

    router.add("POST", "/api/finds/{pid}/restore", Access::Member, [&store](Call &call) {
        HttpReply error;
        const auto row = findForUser(store, call.user, call.param("pid"), &error);
        if (!row)
            return error;
        if (row->value("deleted_at").isNull())
            return fail(409, QStringLiteral("Fyndet ligger inte i papperskorgen"));
        // Back to NULL, the value the list of finds selects on, so the find appears there again at
        // its old place by created_at.
        store.exec(QStringLiteral("UPDATE finds SET deleted_at = NULL WHERE id = ?"), {row->value("id")});
        return ok(QJsonObject{{"ok", true}, {"public_id", call.param("pid")}});
    });

    // The only route here that removes a find for good. It needs two steps, trash first, and all
    // refusals come before anything is changed.
    router.add("DELETE", "/api/finds/{pid}/permanent", Access::Member, [&ctx](Call &call) {
        HttpReply error;
        const auto row = findForUser(ctx.store, call.user, call.param("pid"), &error);
        if (!row)
            return error;
        if (row->value("deleted_at").isNull())
            return fail(409, QStringLiteral("Flytta fyndet till papperskorgen innan det raderas permanent"));
        // Skruvbo keeps its own item for a find sent to the workshop: that find stays.
        if (Store::dataOf(*row).contains(QStringLiteral("sent_to_workshop_at")))
            return fail(409, QStringLiteral("Fyndet används i Skruvbo och kan inte raderas permanent"));
        // Done while the image rows can still be found through the find, because their ids are
        // needed to tell the image store what to drop.
        for (const QVariantMap &image :
             ctx.store.all(QStringLiteral("SELECT id FROM images WHERE find_id = ?"), {row->value("id")}))
            ctx.images.forget(image.value("id").toLongLong());
        // Finds promoted from this one live on as ordinary finds; they only lose the link, which
        // would otherwise name a row that is gone.
        ctx.store.exec(QStringLiteral("UPDATE finds SET data = json_remove(data, '$.parent_find_id') WHERE "
                                      "json_extract(data, '$.parent_find_id') = ?"),
                       {row->value("id")});
        ctx.store.exec(QStringLiteral("DELETE FROM finds WHERE id = ?"), {row->value("id")});
        return ok(QJsonObject{{"ok", true}, {"public_id", call.param("pid")}});
    });
}

// Book lists.
void addBookListRoutes(Router &router, Context &ctx)
{
    Store &store = ctx.store;

    // The descending list_type puts "wishlist" before "owned", and within each list the newest
    // book comes first.
    router.add("GET", "/api/booklists", Access::Member, [&store](Call &call) {
        qint64 userId = call.user.id;
        bool present = false;
        if (!queryInt(call.request, QStringLiteral("user_id"), &userId, &present))
            return fail(400, QStringLiteral("user_id måste vara ett heltal"));
        if (userId != call.user.id && !call.user.isAdmin())
            return fail(403, QStringLiteral("Du kan bara se dina egna boklistor"));
        QJsonArray list;
        for (const QVariantMap &row : store.all(
                 QStringLiteral(
                     "SELECT * FROM book_entries WHERE user_id = ? ORDER BY list_type DESC, created_at DESC, id DESC"),
                 {userId}))
            list.append(QJsonObject{{"id", row.value("id").toLongLong()},
                                    {"user_id", userId},
                                    {"title", row.value("title").toString()},
                                    {"author", nullable(row.value("author"))},
                                    {"list_type", row.value("list_type").toString()},
                                    {"created_at", row.value("created_at").toString()}});
        return ok(list);
    });

    router.add("POST", "/api/booklists", Access::Member, [&store](Call &call) {
        QJsonObject body;
        HttpReply error;
        if (!call.bodyObject(&body, &error))
            return error;
        const std::optional<qint64> userId
            = actingUserId(call, body, "user_id", QStringLiteral("Du kan bara ändra dina egna boklistor"), &error);
        if (!userId)
            return error;
        // Needed because an admin may name any id; a member can only have named their own.
        if (!store.one(QStringLiteral("SELECT id FROM users WHERE id = ?"), {*userId}))
            return fail(404, QStringLiteral("Användaren finns inte"));
        // Trimmed before the test, so a title of nothing but spaces is refused, and before the
        // insert, so outer spaces are not stored.
        const QString title = body.value("title").toString().trimmed();
        if (title.isEmpty())
            return fail(400, QStringLiteral("Boken måste ha en titel"));
        // Undefined is allowed explicitly, so a client may leave the author out; a number or an
        // object is refused.
        if (!isStringOrNull(body.value("author")) && !body.value("author").isUndefined())
            return fail(400, QStringLiteral("author måste vara text eller null"));
        const QString type = body.value("list_type").toString();
        if (type != QLatin1String("wishlist") && type != QLatin1String("owned"))
            return fail(400, QStringLiteral("list_type måste vara wishlist eller owned"));
        // An author that is missing, null or blank ends up as an empty text here, and is stored as
        // NULL and returned as null, one form for all three.
        const QString author = body.value("author").toString().trimmed();
        const qint64 id = store.exec(
            QStringLiteral(
                "INSERT INTO book_entries (user_id, title, author, list_type, created_at) VALUES (?, ?, ?, ?, ?)"),
            {*userId, title, author.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(author), type,
             nowIso()});
        return ok(QJsonObject{{"id", id},
                              {"user_id", *userId},
                              {"title", title},
                              {"author", author.isEmpty() ? QJsonValue() : QJsonValue(author)},
                              {"list_type", type}});
    });
}

} // namespace

// The handlers keep references to ctx and its store after this call, so both must live as long as
// requests are dispatched; DevServer passes its own member for that reason.
void registerFindRoutes(Router &router, Context &ctx)
{
    // In this order: the first route that matches answers ("/api/finds/trash" before "/api/finds/{pid}").
    addFindListRoutes(router, ctx);
    addNewFindRoute(router, ctx);
    addFindRoutes(router, ctx);
    addPlaceRoutes(router);
    addImageRoutes(router, ctx);
    addImageFileRoutes(router, ctx);
    addJobRoutes(router, ctx);
    addCandidateRoutes(router, ctx);
    addComponentRoutes(router, ctx);
    addTrashRoutes(router, ctx);
    addBookListRoutes(router, ctx);
}

} // namespace plocktorn::devserver
