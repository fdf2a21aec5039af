/*
 * Talks to the server's sale and Tradera endpoints, with one coroutine for each endpoint. A call
 * builds its path, adds query items or a JSON body where the endpoint takes them, and awaits
 * accepted() with a Swedish text saying what could not be done. The answer is then unpacked with
 * objectOf, objectsOf or fileOf, or ignored when the caller gets nothing back. No state is kept
 * here between calls, and arguments are taken by value so that they stay alive in the coroutine
 * while it waits.
 */
#include "services/ApiService.h"

#include "models/Errors.h"
#include "models/JsonRead.h"

namespace {

// The id is filled in before rest is appended, so a percent sign in rest is not taken for a
// placeholder. salePath(7, "/images") gives "/api/sales/7/images", and without rest the path is
// the draft itself.
QString salePath(qint64 saleId, const QString &rest = QString())
{
    return QStringLiteral("/api/sales/%1").arg(saleId) + rest;
}

// Query items hold text, so the measurements of the shipping query pass through here and all get
// the number format of formatReal.
QString realText(double value)
{
    return QString::fromLatin1(formatReal(value));
}

} // namespace

// ---- Sale drafts -------------------------------------------------------------------

QCoro::Task<QList<QJsonObject>> ApiService::listSaleDrafts()
{
    // The whole body is the list, so it goes to objectsOf, together with a name for it.
    const HttpResponse response
        = co_await accepted("GET", QStringLiteral("/api/sales"), QStringLiteral("Kunde inte läsa säljkön"));
    co_return objectsOf(response.json(), QStringLiteral("säljkön"));
}

QCoro::Task<QJsonObject> ApiService::getSaleDraft(qint64 saleId)
{
    co_return objectOf(co_await accepted("GET", salePath(saleId), QStringLiteral("Kunde inte läsa säljutkastet")));
}

QCoro::Task<QJsonObject> ApiService::createSaleDraft(QString publicId)
{
    // The server answers with the find's existing draft when there is one.
    co_return objectOf(co_await accepted("POST", QStringLiteral("/api/sales/finds/") + publicId,
                                         QStringLiteral("Kunde inte skapa säljutkast")));
}

// Addressed by the find's public id like createSaleDraft, not by a sale id, so it can be called
// without knowing the draft's number.
QCoro::Task<QJsonObject> ApiService::generateSaleDraft(QString publicId)
{
    co_return objectOf(co_await accepted("POST",
                                         QStringLiteral("/api/sales/finds/") + publicId + QStringLiteral("/generate"),
                                         QStringLiteral("Kunde inte skapa annonsutkast")));
}

// The changes go out as the PATCH body exactly as the caller built them. The empty QueryItems only
// fills the place before the body argument.
QCoro::Task<QJsonObject> ApiService::updateSaleDraft(qint64 saleId, Json changes)
{
    co_return objectOf(co_await accepted("PATCH", salePath(saleId), QStringLiteral("Kunde inte spara säljutkastet"),
                                         QueryItems(), changes));
}

// Sends the complete list in the order given, as a PUT. The ids 4 and 9 become
// {"image_ids":[4,9]}, and an empty list is sent as an empty array, not left out.
QCoro::Task<QJsonObject> ApiService::updateSaleImages(qint64 saleId, QList<qint64> imageIds)
{
    Json::Array ids;
    for (qint64 id : imageIds)
        ids.push_back(Json(id));
    const Json body = Json::object({{QStringLiteral("image_ids"), Json::array(std::move(ids))}});
    co_return objectOf(co_await accepted("PUT", salePath(saleId, QStringLiteral("/images")),
                                         QStringLiteral("Kunde inte spara annonsbilderna"), QueryItems(), body));
}

// The answer is a file and not JSON, so its bytes are returned untouched. fileOf throws a
// NetworkError when the body is empty, so a caller never gets an empty package.
QCoro::Task<QByteArray> ApiService::salePackage(qint64 saleId)
{
    const HttpResponse response = co_await accepted("GET", salePath(saleId, QStringLiteral("/package")),
                                                    QStringLiteral("Kunde inte skapa annonspaket"));
    co_return fileOf(response);
}

// A cost of 0 and an unknown cost are different things: pass 0 for the first and std::nullopt for
// the second. With a price of 250, a fee of 25 and nothing else known, the last two fields are
// null.
QCoro::Task<QJsonObject> ApiService::markSaleSold(qint64 saleId, double salePrice, std::optional<double> platformFee,
                                                  std::optional<double> sellerShippingCost,
                                                  std::optional<double> otherCosts)
{
    // Unknown costs are sent as null, never left out.
    const Json body = Json::object({
        {QStringLiteral("sale_price"), salePrice},
        {QStringLiteral("platform_fee"), platformFee},
        {QStringLiteral("seller_shipping_cost"), sellerShippingCost},
        {QStringLiteral("other_costs"), otherCosts},
    });
    co_return objectOf(co_await accepted("POST", salePath(saleId, QStringLiteral("/sold")),
                                         QStringLiteral("Kunde inte markera fyndet som sålt"), QueryItems(), body));
}

QCoro::Task<QJsonObject> ApiService::salesStatistics()
{
    co_return objectOf(co_await accepted("GET", QStringLiteral("/api/sales/statistics"),
                                         QStringLiteral("Kunde inte läsa säljstatistiken")));
}

// ---- Marketplace through the server ------------------------------------------------

QCoro::Task<QJsonObject> ApiService::traderaStatus()
{
    co_return objectOf(co_await accepted("GET", QStringLiteral("/api/tradera/status"),
                                         QStringLiteral("Kunde inte läsa Tradera-status")));
}

// Returns the address where the user logs in, or an empty string when the answer has no login_url
// or a null one. Callers must test for the empty string before opening it.
QCoro::Task<QString> ApiService::startTraderaAuth()
{
    const QJsonObject answer = objectOf(co_await accepted("POST", QStringLiteral("/api/tradera/auth/start"),
                                                          QStringLiteral("Kunde inte starta Tradera-inloggning")));
    const QJsonValue url = answer.value(QStringLiteral("login_url"));
    // Undefined means the key is missing and null that the server sent it without a value. Both
    // are caught before textForm sees them.
    co_return url.isUndefined() || url.isNull() ? QString() : jsonread::textForm(url);
}

QCoro::Task<QJsonObject> ApiService::verifyTradera()
{
    co_return objectOf(co_await accepted("POST", QStringLiteral("/api/tradera/verify"),
                                         QStringLiteral("Kunde inte verifiera Tradera-kontot")));
}

// Nothing in the answer's body is read; completing without an exception is the whole result.
QCoro::Task<> ApiService::disconnectTradera()
{
    co_await accepted("POST", QStringLiteral("/api/tradera/disconnect"),
                      QStringLiteral("Kunde inte koppla bort Tradera"));
}

QCoro::Task<QList<QJsonObject>> ApiService::searchTraderaCategories(QString query)
{
    // An empty search still sends q, as a bare name.
    const QueryItems items{qMakePair(QStringLiteral("q"), query)};
    const QJsonObject answer = objectOf(co_await accepted("GET", QStringLiteral("/api/tradera/categories/search"),
                                                          QStringLiteral("Kunde inte söka Tradera-kategorier"), items));
    const QJsonValue found = answer.value(QStringLiteral("items"));
    // A missing or null "items" counts as no hits and gives an empty list. Any other value goes on
    // to objectsOf.
    if (found.isUndefined() || found.isNull())
        co_return QList<QJsonObject>();
    co_return objectsOf(found, QStringLiteral("\"items\""));
}

QCoro::Task<QJsonObject> ApiService::traderaListingOptions(qint64 categoryId)
{
    const QueryItems query{qMakePair(QStringLiteral("category_id"), QString::number(categoryId))};
    co_return objectOf(co_await accepted("GET", QStringLiteral("/api/tradera/listing-options"),
                                         QStringLiteral("Kunde inte hämta Tradera-val"), query));
}

// The four measurements are all doubles and come in the order height, length, weight, width, which
// is not the order of the query below. Swapped arguments would still compile, so check each call
// against this list.
QCoro::Task<QJsonObject> ApiService::traderaShippingSuggestions(qint64 categoryId, double heightCm, double lengthCm,
                                                                double weightG, double widthCm)
{
    const QueryItems query{
        qMakePair(QStringLiteral("weight_g"), realText(weightG)),
        qMakePair(QStringLiteral("length_cm"), realText(lengthCm)),
        qMakePair(QStringLiteral("width_cm"), realText(widthCm)),
        qMakePair(QStringLiteral("height_cm"), realText(heightCm)),
        qMakePair(QStringLiteral("category_id"), QString::number(categoryId)),
    };
    co_return objectOf(co_await accepted("GET", QStringLiteral("/api/tradera/shipping-suggestions"),
                                         QStringLiteral("Kunde inte hämta fraktförslag"), query));
}

// The sale id sits in the middle of the path: draft 12 is tested at "/api/tradera/drafts/12/test".
QCoro::Task<QJsonObject> ApiService::testTraderaDraft(qint64 saleId)
{
    co_return objectOf(co_await accepted("POST", QStringLiteral("/api/tradera/drafts/%1/test").arg(saleId),
                                         QStringLiteral("Tradera-testet kunde inte genomföras")));
}
