// The Tradera link, simulated: a small category tree, listing options, shipping
// suggestions by package size and a listing test that never publishes.

#include "Context.h"
#include "Json.h"
#include "Router.h"
#include "Sales.h"
#include "Store.h"

#include <QUuid>

#include <cmath>

namespace plocktorn::devserver {

namespace {

struct Category {
    int id;
    const char *name;
    const char *path;
    bool hasCondition;
};

const QList<Category> kCategories = {
    {302571, "Porslin", "Antikt & Design > Porslin & Keramik > Porslin", true},
    {302572, "Glas", "Antikt & Design > Glas", true},
    {302580, "Teak & trä", "Antikt & Design > Trä > Teak & trä", true},
    {110301, "Skönlitteratur", "Böcker > Skönlitteratur", true},
    {110305, "Kokböcker", "Böcker > Mat & dryck > Kokböcker", true},
    {110390, "Barnböcker", "Böcker > Barn & ungdom > Barnböcker", true},
    {200410, "Förstärkare", "Ljud & Bild > Hemmabio & HiFi > Förstärkare", true},
    {200415, "Kassettdäck", "Ljud & Bild > Hemmabio & HiFi > Kassettdäck", true},
    {200430, "Radioapparater", "Ljud & Bild > Radio > Radioapparater", true},
    {340120, "Belysning", "Fordonstillbehör > Reservdelar > Belysning", true},
    {340130, "Fälgar", "Fordonstillbehör > Fälgar & Däck > Fälgar", true},
    {990001, "Övrigt", "Övrigt", false},
};

const Category *category(qint64 id)
{
    for (const Category &c : kCategories)
        if (c.id == id)
            return &c;
    return nullptr;
}

QString key(const User &user, const char *what)
{
    return QStringLiteral("tradera:%1:%2").arg(user.id).arg(QLatin1String(what));
}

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

bool positive(const HttpRequest &request, const QString &name, double *value)
{
    bool okNumber = false;
    *value = request.queryValue(name).trimmed().toDouble(&okNumber);
    return okNumber && *value > 0 && std::isfinite(*value);
}

} // namespace

void registerMarketplaceRoutes(Router &router, Context &ctx)
{
    Store &store = ctx.store;

    router.add("GET", "/api/tradera/status", Access::Member,
               [&store](Call &call) { return ok(linkStatus(store, call.user)); });

    router.add("POST", "/api/tradera/auth/start", Access::Member, [&store](Call &call) {
        const QString state = QUuid::createUuid().toString(QUuid::WithoutBraces);
        store.setSetting(key(call.user, "pending_state"), state);
        return ok(QJsonObject{
            {"login_url", QStringLiteral("https://tradera.invalid/login?appId=plocktorn-demo&state=%1").arg(state)},
            {"state", state},
            {"expires_at", isoUtc(QDateTime::currentDateTimeUtc().addSecs(600))}});
    });

    // In the demo the user "finishes" the browser sign-in by asking for verification.
    router.add("POST", "/api/tradera/verify", Access::Member, [&store](Call &call) {
        const bool pending = !store.setting(key(call.user, "pending_state")).isEmpty();
        const bool connected = store.setting(key(call.user, "connected")) == QLatin1String("1");
        if (!pending && !connected)
            return fail(409, QStringLiteral("Inget Tradera-konto är kopplat. Starta inloggningen först."));
        if (pending) {
            store.setSetting(key(call.user, "pending_state"), QString());
            store.setSetting(key(call.user, "connected"), QStringLiteral("1"));
            store.setSetting(key(call.user, "alias"), call.user.username + QStringLiteral("_loppis"));
            store.setSetting(key(call.user, "user_id"), QString::number(4711000 + call.user.id));
            store.setSetting(key(call.user, "connected_at"), nowIso());
        }
        store.setSetting(key(call.user, "verified_at"), nowIso());
        return ok(linkStatus(store, call.user));
    });

    router.add("POST", "/api/tradera/disconnect", Access::Member, [&store](Call &call) {
        for (const char *what : {"connected", "alias", "user_id", "connected_at", "verified_at", "pending_state"})
            store.setSetting(key(call.user, what), QString());
        return ok(linkStatus(store, call.user));
    });

    router.add("GET", "/api/tradera/categories/search", Access::Member, [](Call &call) {
        const QString query = call.request.queryValue(QStringLiteral("q")).trimmed();
        QJsonArray items;
        for (const Category &c : kCategories) {
            const QString path = QString::fromUtf8(c.path);
            if (query.isEmpty() || path.contains(query, Qt::CaseInsensitive))
                items.append(QJsonObject{{"id", c.id}, {"name", QString::fromUtf8(c.name)}, {"path", path}});
        }
        return ok(QJsonObject{{"items", items}, {"query", query}});
    });

    router.add("GET", "/api/tradera/listing-options", Access::Member, [](Call &call) {
        bool okNumber = false;
        const qint64 id = call.request.queryValue(QStringLiteral("category_id")).toLongLong(&okNumber);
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

    router.add("GET", "/api/tradera/shipping-suggestions", Access::Member, [](Call &call) {
        double weight = 0, length = 0, width = 0, height = 0;
        if (!positive(call.request, "weight_g", &weight) || !positive(call.request, "length_cm", &length)
            || !positive(call.request, "width_cm", &width) || !positive(call.request, "height_cm", &height))
            return fail(400, QStringLiteral("Ange vikt och mått som positiva tal"));
        bool okNumber = false;
        const qint64 categoryId = call.request.queryValue(QStringLiteral("category_id")).toLongLong(&okNumber);
        const bool withoutCategory = !okNumber || !category(categoryId);
        QList<double> sides{length, width, height};
        std::sort(sides.begin(), sides.end(), std::greater<>());

        struct Size {
            const char *label;
            double maxWeight;
            double a, b, c;
        };
        const Size sizes[]
            = {{"Small", 2000, 35, 25, 12}, {"Medium", 10000, 60, 40, 35}, {"Large", 20000, 120, 60, 60}};
        const Size *size = nullptr;
        for (const Size &s : sizes) {
            if (weight <= s.maxWeight && sides[0] <= s.a && sides[1] <= s.b && sides[2] <= s.c) {
                size = &s;
                break;
            }
        }
        const QJsonObject manual{
            {"shipping_provider_id", 99}, {"shipping_product_id", 9900}, {"label", "Egen frakt – ange pris"}};
        if (!size)
            return ok(QJsonObject{
                {"items", QJsonArray()},
                {"package_class", QJsonObject{{"label", "För stort"}, {"providers", QJsonArray()}}},
                {"manual_shipping_option", manual},
                {"fallback_without_category", withoutCategory ? QJsonValue(true) : QJsonValue()},
                {"message",
                 "Paketet är för stort eller tungt för paketfrakt. Ange ett eget fraktpris eller erbjud avhämtning."}});

        struct Product {
            const char *provider;
            const char *product;
            int providerId;
            int productId;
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
        const int index = int(size - sizes);
        QJsonArray items;
        double cheapest = 1e9;
        for (const Product &p : products) {
            const double price = index == 0 ? p.small : index == 1 ? p.medium : p.large;
            if (price <= 0 || (p.productId == 101 && sides[2] > 3))
                continue;
            cheapest = qMin(cheapest, price);
        }
        QJsonArray providers;
        for (const Product &p : products) {
            const double price = index == 0 ? p.small : index == 1 ? p.medium : p.large;
            if (price <= 0 || (p.productId == 101 && sides[2] > 3))
                continue;
            if (!providers.contains(QString::fromUtf8(p.provider)))
                providers.append(QString::fromUtf8(p.provider));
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
        QJsonObject answer{{"items", items},
                           {"package_class", QJsonObject{{"label", size->label}, {"providers", providers}}},
                           {"manual_shipping_option", manual},
                           {"message", message}};
        if (withoutCategory)
            answer.insert("fallback_without_category", true);
        return ok(answer);
    });

    router.add("POST", "/api/tradera/drafts/{sid}/test", Access::Member, [&store](Call &call) {
        HttpReply error;
        const auto row = saleForUser(store, call.user, call.param("sid").toLongLong(), &error);
        if (!row)
            return error;
        const QJsonObject draft = saleDraftJson(store, *row);
        const QString listingType = draft.value("listing_type").toString() == QLatin1String("fixed")
            ? QStringLiteral("fixed")
            : QStringLiteral("auction");
        const Category *c = category(draft.value("tradera_category_id").toInteger());
        QStringList problems;
        if (store.setting(key(call.user, "connected")) != QLatin1String("1"))
            problems << QStringLiteral("Inget Tradera-konto är kopplat");
        if (draft.value("title").toString().trimmed().isEmpty())
            problems << QStringLiteral("Rubrik saknas");
        if (!c)
            problems << QStringLiteral("Välj en Tradera-kategori");
        else if (c->hasCondition && draft.value("tradera_condition_term").toString().isEmpty())
            problems << QStringLiteral("Välj skick");
        if (!draft.value("suggested_price").isDouble())
            problems << QStringLiteral("Pris saknas");
        if (!draft.value("tradera_shipping_product_id").isDouble() || !draft.value("tradera_shipping_cost").isDouble())
            problems << QStringLiteral("Välj frakt");
        if (draft.value("images").toArray().isEmpty())
            problems << QStringLiteral("Minst en annonsbild krävs");
        const bool passed = problems.isEmpty();
        const QString requestId = QStringLiteral("req-%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        QJsonObject result{
            {"ok", passed},
            {"request_id", requestId},
            {"message",
             passed ? QStringLiteral("Tradera godkände annonsen i testläge (autoCommit=false). Inget publicerades.")
                    : QStringLiteral("Tradera avvisade testet: %1.").arg(problems.join(QStringLiteral("; ")))},
            {"payload_summary",
             QJsonObject{{"title", draft.value("title")},
                         {"listing_type", listingType},
                         {"price", draft.value("suggested_price")},
                         {"buy_it_now_price", draft.value("tradera_buy_it_now_price")},
                         {"image_count", draft.value("images").toArray().size()}}}};
        if (passed)
            result.insert("item_id", 600000000 + row->value("id").toLongLong());
        updateSaleData(store, row->value("id").toLongLong(),
                       QJsonObject{{"tradera_test_result", result},
                                   {"tradera_tested_at", nowIso()},
                                   {"tradera_test_request_id", requestId}});
        return ok(result);
    });
}

} // namespace plocktorn::devserver
