// The endpoint operations of ApiService against the loopback fake server: what each
// sends, what it accepts and how it words a refusal, then the operations that bend
// the common rules (multipart upload, absent answers, the recovery channel).

#include "FakeServer.h"
#include "TestEnv.h"

#include "models/Errors.h"
#include "services/ApiService.h"
#include "services/SessionService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <type_traits>

using HttpReply = plocktorn::http::HttpReply;
using HttpRequest = plocktorn::http::HttpRequest;

namespace {

// Every result reduced to a text, so one table column can state what a row expects.
QString summary(const QJsonObject &object)
{
    // QJsonObject keeps its keys sorted, so the text has one fixed form whatever order the server
    // wrote the keys in.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
QString summary(const QList<QJsonObject> &objects)
{
    // An empty list becomes "[]", which is how the tables tell an empty list from "absent".
    QJsonArray array;
    for (const QJsonObject &object : objects)
        array.append(object);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}
QString summary(const FindItem &find)
{
    return QStringLiteral("find ") + find.publicId;
}
QString summary(const QList<FindItem> &finds)
{
    // The ids keep the order of the answer, so two finds read "finds F1,F2" and a swapped list
    // would fail the comparison.
    QStringList ids;
    for (const FindItem &find : finds)
        ids.append(find.publicId);
    return QStringLiteral("finds ") + ids.join(u',');
}
QString summary(const QByteArray &bytes)
{
    // Latin-1 maps each byte to one character, so control bytes in image or zip data stay visible
    // in the comparison.
    return QStringLiteral("bytes ") + QString::fromLatin1(bytes);
}
QString summary(const QString &text)
{
    // The prefix keeps an empty text from looking like an empty cell: a missing login_url gives
    // "text ", not "".
    return QStringLiteral("text ") + text;
}
// Stands after the plain overloads because the call inside looks up the names declared before this
// point. An empty value gives "absent", which differs from the text of a present but empty list or
// byte array.
template<typename T>
QString summary(const std::optional<T> &value)
{
    return value ? summary(*value) : QStringLiteral("absent");
}

using Op = std::function<QCoro::Task<QString>(ApiService &)>;

// The callable comes in by value, so the coroutine frame holds its own copy and it outlives the
// suspension points. The service is held by reference and has to live until the task is done.
template<typename F>
QCoro::Task<QString> summarise(F call, ApiService &api)
{
    // A task without a value cannot be handed to summary(), so it is awaited on its own and
    // reported as "done". The branch is picked at compile time, so the other one is not
    // instantiated for that callable.
    if constexpr (std::is_same_v<decltype(call(api)), QCoro::Task<>>) {
        co_await call(api);
        co_return QStringLiteral("done");
    } else {
        co_return summary(co_await call(api));
    }
}

// Wraps operations of different result types into one type that fits a table column. Nothing is
// sent here: a new task starts on each invocation, which lets endpoints() run the same row twice.
template<typename F>
Op op(F call)
{
    return [call](ApiService &api) { return summarise(call, api); };
}

// One expected exchange: the call, the request it must produce, the answer given and the text
// summary() must make of it.
struct Row {
    Op call;
    QByteArray method;
    QString path;
    QByteArray query; // as sent
    QByteArray body; // the exact JSON text, empty for none
    HttpReply success;
    QString result;
    // The operation's own message for a refusal without a usable detail; the test adds the status
    // in brackets.
    QString fallback;
    // False for the recovery rows, which must go out without an Authorization header.
    bool bearer = true;
};

// These three fields are enough for a find to be accepted. A find without public_id is refused, as
// the last row of answerShapes_data() shows.
const QByteArray kFind1 = R"({"public_id":"F1","kind":"book","status":"ready"})";
const QByteArray kFind2 = R"({"public_id":"F2","kind":"auto","status":"new"})";

// Puts the body first so that the status can default to 200; FakeServer::json takes them the other
// way round.
HttpReply jsonReply(const QByteArray &body, int status = 200)
{
    return FakeServer::json(status, body);
}

} // namespace

// The data columns below carry these types as meta types. The macro has to stand at global scope,
// outside the unnamed namespace that holds Row and Op.
Q_DECLARE_METATYPE(Row)
Q_DECLARE_METATYPE(Op)
Q_DECLARE_METATYPE(HttpReply)
Q_DECLARE_METATYPE(std::optional<qint64>)

class ApiEndpointsTest : public QObject {
    Q_OBJECT

private:
    // Made in init() and deleted in cleanup(), which QTest runs around every data row, so stored
    // tokens do not leak from one row into the next.
    TestEnv *env = nullptr;

    // Stores the token pair the expectations are built on: "Bearer A" in the header, "R" in a
    // recovery body. A test that skips this call runs without a session.
    void signIn(const QString &access = QStringLiteral("A"), const QString &refresh = QStringLiteral("R"))
    {
        runTask(env->session().saveTokens(access, refresh));
    }
    // Reads a token back after an operation, to see whether a renewal replaced it. A missing token
    // gives "(none)"; a key other than the access token's reads the refresh token.
    QString stored(const QString &key)
    {
        return runTask(key == SessionService::accessTokenKey ? env->session().accessToken()
                                                             : env->session().refreshToken())
            .value_or(QStringLiteral("(none)"));
    }
    // The renewed pair differs from the signed-in one, so "Bearer A2" on a request proves that it
    // was sent after the renewal.
    static void answerRefresh(FakeServer &server)
    {
        server.onJson(QStringLiteral("POST /api/auth/refresh"), 200, R"({"access_token":"A2","refresh_token":"R2"})");
    }

private Q_SLOTS:
    void init() { env = new TestEnv; }
    void cleanup()
    {
        delete env;
        env = nullptr;
    }

    void endpoints_data();
    void endpoints();
    void absentOn404_data();
    void absentOn404();
    void answerShapes_data();
    void answerShapes();
    void queryEncoding_data();
    void queryEncoding();
    void ownRequestsRenew_data();
    void ownRequestsRenew();
    void imageFileIsRaw();

    void uploadSendsOneStreamedFilePart();
    void uploadQuery_data();
    void uploadQuery();
    void uploadReopensFileAfterRenewal();
    void uploadFileGoneBeforeRepeat();
    void uploadRefusalUsesRawBody();
    void uploadFileNameCannotEndTheHeader();

    void recoveryWithoutSession_data();
    void recoveryWithoutSession();
    void recoveryRefusalIsFinal();
    void recoveryStatusOwnMessage();
    void recoveryTimeouts();
};

// ---- Method, path, query, body, success and fallback of every operation ------------

void ApiEndpointsTest::endpoints_data()
{
    // The whole row travels in a single column, so adding a field to Row needs no change to the
    // fetching side.
    QTest::addColumn<Row>("row");
    const HttpReply object = jsonReply(R"({"id":12,"status":"draft"})");
    // Same text as the body because its keys are already in sorted order; a body with unsorted
    // keys would need a different expectation here.
    const QString objectText = QStringLiteral(R"({"id":12,"status":"draft"})");
    const HttpReply objects = jsonReply(R"([{"id":4},{"id":5}])");
    const QString objectsText = QStringLiteral(R"([{"id":4},{"id":5}])");
    const HttpReply find = jsonReply(kFind1);
    const HttpReply finds = jsonReply("[" + kFind1 + "," + kFind2 + "]");
    const HttpReply empty = jsonReply("{}");
    // Control bytes and an image content type: the answer must come through as raw bytes, without
    // JSON parsing.
    const HttpReply image = FakeServer::json(200, "JPEG\x01\x02", "image/jpeg");
    const QString F1 = QStringLiteral("F1");

    auto add = [](const char *name, Row row) { QTest::newRow(name) << row; };

    // Finds
    add("listFinds",
        {op([](ApiService &a) { return a.listFinds(3); }), "GET", "/api/finds", "owner_id=3", "", finds, "finds F1,F2",
         "Kunde inte läsa fynd"});
    add("getFind",
        {op([](ApiService &a) { return a.getFind("F1"); }), "GET", "/api/finds/F1", "", "", find, "find F1",
         "Kunde inte läsa fyndet"});
    // The body is compared byte for byte. Keys stay in the order given, doubles keep their decimal
    // (120.0, not 120), and a null value is sent as null instead of being dropped.
    add("updateFind",
        {op([](ApiService &a) {
             return a.updateFind(
                 "F1", Json::object({{"is_favorite", true}, {"purchase_price", 120.0}, {"sale_price", nullptr}}));
         }),
         "PATCH", "/api/finds/F1", "", R"({"is_favorite":true,"purchase_price":120.0,"sale_price":null})", find,
         "find F1", "Kunde inte uppdatera fyndet"});
    // The integer owner_id is written without a decimal while the prices and coordinates, being
    // doubles, have one.
    add("createFind",
        {op([](ApiService &a) { return a.createFind(3, "book", 150.0, 59.5, 18.0, "bought"); }), "POST", "/api/finds",
         "",
         R"({"owner_id":3,"kind":"book","asking_price":150.0,"captured_latitude":59.5,"captured_longitude":18.0,"purchase_state":"bought"})",
         find, "find F1", "Kunde inte skapa fynd"});
    // Missing optional values are written as null, so the keys are present in both createFind
    // rows.
    add("createFind without values",
        {op([](ApiService &a) { return a.createFind(3, "auto", std::nullopt, std::nullopt, std::nullopt, "unknown"); }),
         "POST", "/api/finds", "",
         R"({"owner_id":3,"kind":"auto","asking_price":null,"captured_latitude":null,"captured_longitude":null,"purchase_state":"unknown"})",
         find, "find F1", "Kunde inte skapa fynd"});
    add("setSingleObjectOverride",
        {op([](ApiService &a) { return a.setSingleObjectOverride("F1", true); }), "PATCH",
         "/api/finds/F1/single-object-override", "", R"({"enabled":true})", find, "find F1",
         "Kunde inte ändra objektgrupperingen"});
    add("sendFindToWorkshop",
        {op([](ApiService &a) { return a.sendFindToWorkshop("F1"); }), "POST", "/api/finds/F1/send-to-workshop", "", "",
         object, objectText, "Kunde inte skicka fyndet till Skruvbo"});
    // The caller passes just the two coordinates; the radius in the body is supplied by the
    // operation itself.
    add("mapPlaceSuggestions",
        {op([](ApiService &a) { return a.mapPlaceSuggestions(59.0, 18.25); }), "POST", "/api/maps/place-suggestions",
         "", R"({"latitude":59.0,"longitude":18.25,"radius_m":500.0})", object, objectText,
         "Kunde inte föreslå butik från fotoplatsen"});

    // Images
    add("listImages",
        {op([](ApiService &a) { return a.listImages("F1"); }), "GET", "/api/finds/F1/images", "", "", objects,
         objectsText, "Kunde inte läsa bilder"});
    add("imageBytes",
        {op([](ApiService &a) { return a.imageBytes("F1", 4); }), "GET", "/api/finds/F1/images/4/file", "", "", image,
         "bytes JPEG\x01\x02", "Kunde inte läsa bilden"});
    // The size is not an argument: the thumbnail of a find asks for 360, that of a single image in
    // the next row for 720.
    add("findThumbnail",
        {op([](ApiService &a) { return a.findThumbnail("F1"); }), "GET", "/api/finds/F1/thumbnail", "size=360", "",
         image, "bytes JPEG\x01\x02", "Kunde inte läsa miniatyrbild"});
    add("imageThumbnail",
        {op([](ApiService &a) { return a.imageThumbnail("F1", 4); }), "GET", "/api/finds/F1/images/4/thumbnail",
         "size=720", "", image, "bytes JPEG\x01\x02", "Kunde inte läsa miniatyrbild"});

    // Analyses, candidates and components
    add("queueAnalysis",
        {op([](ApiService &a) { return a.queueAnalysis("F1"); }), "POST", "/api/finds/F1/analyze", "", "", empty,
         "done", "Kunde inte köa analys"});
    add("analysisJobStatus",
        {op([](ApiService &a) { return a.analysisJobStatus("F1"); }), "GET", "/api/finds/F1/analysis-job", "", "",
         object, objectText, "Kunde inte läsa Snabbkollens jobbstatus"});
    add("deepAnalysisStatus",
        {op([](ApiService &a) { return a.deepAnalysisStatus("F1"); }), "GET", "/api/finds/F1/deep-analysis", "", "",
         object, objectText, "Kunde inte läsa analysstatus"});
    // The flag is sent for both values, as this row and the next show. The trigger_quick flag of
    // an upload differs: it is left out when true.
    add("queueDeepAnalysis forced",
        {op([](ApiService &a) { return a.queueDeepAnalysis("F1", true); }), "POST", "/api/finds/F1/deep-analysis",
         "force=true", "", object, objectText, "Kunde inte starta fördjupad analys"});
    add("queueDeepAnalysis not forced",
        {op([](ApiService &a) { return a.queueDeepAnalysis("F1", false); }), "POST", "/api/finds/F1/deep-analysis",
         "force=false", "", object, objectText, "Kunde inte starta fördjupad analys"});
    add("findAiHistory",
        {op([](ApiService &a) { return a.findAiHistory("F1"); }), "GET", "/api/finds/F1/ai-history", "", "", objects,
         objectsText, "Kunde inte läsa AI-historik"});
    add("listFindCandidates",
        {op([](ApiService &a) { return a.listFindCandidates("F1"); }), "GET", "/api/finds/F1/candidates", "", "",
         objects, objectsText, "Kunde inte läsa spaningsobjekt"});
    add("analyzeFindCandidate",
        {op([](ApiService &a) { return a.analyzeFindCandidate("F1", 9); }), "POST",
         "/api/finds/F1/candidates/9/analyze", "", "", object, objectText, "Kunde inte analysera spaningsobjektet"});
    add("updateFindCandidate",
        {op([](ApiService &a) { return a.updateFindCandidate("F1", 9, "investigate"); }), "PATCH",
         "/api/finds/F1/candidates/9", "", R"({"decision":"investigate"})", object, objectText,
         "Kunde inte uppdatera spaningsobjektet"});
    // The answer is a different find from the one in the path, so "find F2" shows that the result
    // is read from the answer and not from the argument.
    add("promoteFindCandidate",
        {op([](ApiService &a) { return a.promoteFindCandidate("F1", 9, 40.0); }), "POST",
         "/api/finds/F1/candidates/9/promote", "", R"({"purchase_price":40.0})", jsonReply(kFind2), "find F2",
         "Kunde inte skapa eget fynd av objektet"});
    // No price is still a body with an explicit null, not a request without a body.
    add("promoteFindCandidate without price",
        {op([](ApiService &a) { return a.promoteFindCandidate("F1", 9, std::nullopt); }), "POST",
         "/api/finds/F1/candidates/9/promote", "", R"({"purchase_price":null})", jsonReply(kFind2), "find F2",
         "Kunde inte skapa eget fynd av objektet"});
    add("listComponentCandidates",
        {op([](ApiService &a) { return a.listComponentCandidates("F1"); }), "GET", "/api/finds/F1/components", "", "",
         objects, objectsText, "Kunde inte läsa komponentförslag"});

    // Trash
    add("trashFind",
        {op([](ApiService &a) { return a.trashFind("F1"); }), "POST", "/api/finds/F1/trash", "", "", empty, "done",
         "Kunde inte flytta fyndet till papperskorgen"});
    add("listTrash",
        {op([](ApiService &a) { return a.listTrash(); }), "GET", "/api/finds/trash", "", "", finds, "finds F1,F2",
         "Kunde inte läsa papperskorgen"});
    add("restoreFind",
        {op([](ApiService &a) { return a.restoreFind("F1"); }), "POST", "/api/finds/F1/restore", "", "", empty, "done",
         "Kunde inte återställa fyndet"});
    add("permanentlyDeleteFind",
        {op([](ApiService &a) { return a.permanentlyDeleteFind("F1"); }), "DELETE", "/api/finds/F1/permanent", "", "",
         empty, "done", "Kunde inte radera fyndet permanent"});

    // Book lists
    add("listBookEntries",
        {op([](ApiService &a) { return a.listBookEntries(3); }), "GET", "/api/booklists", "user_id=3", "", objects,
         objectsText, "Kunde inte läsa boklistan"});
    add("createBookEntry",
        {op([](ApiService &a) { return a.createBookEntry(3, "Röda rummet", "Strindberg", "owned"); }), "POST",
         "/api/booklists", "", R"({"user_id":3,"title":"Röda rummet","author":"Strindberg","list_type":"owned"})",
         empty, "done", "Kunde inte lägga till bok"});
    // An empty author is sent as null instead of an empty string.
    add("createBookEntry without author",
        {op([](ApiService &a) { return a.createBookEntry(3, "Hobbit", "", "wishlist"); }), "POST", "/api/booklists", "",
         R"({"user_id":3,"title":"Hobbit","author":null,"list_type":"wishlist"})", empty, "done",
         "Kunde inte lägga till bok"});

    // Sale drafts
    add("listSaleDrafts",
        {op([](ApiService &a) { return a.listSaleDrafts(); }), "GET", "/api/sales", "", "", objects, objectsText,
         "Kunde inte läsa säljkön"});
    add("getSaleDraft",
        {op([](ApiService &a) { return a.getSaleDraft(12); }), "GET", "/api/sales/12", "", "", object, objectText,
         "Kunde inte läsa säljutkastet"});
    add("createSaleDraft",
        {op([](ApiService &a) { return a.createSaleDraft("F1"); }), "POST", "/api/sales/finds/F1", "", "", object,
         objectText, "Kunde inte skapa säljutkast"});
    add("generateSaleDraft",
        {op([](ApiService &a) { return a.generateSaleDraft("F1"); }), "POST", "/api/sales/finds/F1/generate", "", "",
         object, objectText, "Kunde inte skapa annonsutkast"});
    // Mixes text, number and null values; the keys must come out in the order listed, which is not
    // alphabetical.
    add("updateSaleDraft",
        {op([](ApiService &a) {
             return a.updateSaleDraft(12,
                                      Json::object({{"title", "Lampa"},
                                                    {"suggested_price", 250.0},
                                                    {"listing_type", "fixed"},
                                                    {"tradera_buy_it_now_price", nullptr}}));
         }),
         "PATCH", "/api/sales/12", "",
         R"({"title":"Lampa","suggested_price":250.0,"listing_type":"fixed","tradera_buy_it_now_price":null})", object,
         objectText, "Kunde inte spara säljutkastet"});
    // The ids are deliberately out of numeric order: the list must be sent as 5, 3, 8, not sorted.
    add("updateSaleImages",
        {op([](ApiService &a) {
             return a.updateSaleImages(12, {5, 3, 8});
         }),
         "PUT", "/api/sales/12/images", "", R"({"image_ids":[5,3,8]})", object, objectText,
         "Kunde inte spara annonsbilderna"});
    // The zip answer is returned byte for byte, as the images are.
    add("salePackage",
        {op([](ApiService &a) { return a.salePackage(12); }), "GET", "/api/sales/12/package", "", "",
         FakeServer::json(200, "PK\x03\x04zip", "application/zip"), "bytes PK\x03\x04zip",
         "Kunde inte skapa annonspaket"});
    // The whole-number price is sent as the double 500.0, and the three costs left out become
    // null.
    add("markSaleSold with the price only",
        {op([](ApiService &a) { return a.markSaleSold(12, 500); }), "POST", "/api/sales/12/sold", "",
         R"({"sale_price":500.0,"platform_fee":null,"seller_shipping_cost":null,"other_costs":null})", object,
         objectText, "Kunde inte markera fyndet som sålt"});
    // A cost of zero is sent as 0.0 and not as null, so a given zero stays distinct from a cost
    // that was not stated.
    add("markSaleSold with costs",
        {op([](ApiService &a) { return a.markSaleSold(12, 500, 45.5, 60.0, 0.0); }), "POST", "/api/sales/12/sold", "",
         R"({"sale_price":500.0,"platform_fee":45.5,"seller_shipping_cost":60.0,"other_costs":0.0})", object,
         objectText, "Kunde inte markera fyndet som sålt"});
    add("salesStatistics",
        {op([](ApiService &a) { return a.salesStatistics(); }), "GET", "/api/sales/statistics", "", "", object,
         objectText, "Kunde inte läsa säljstatistiken"});

    // Marketplace
    add("traderaStatus",
        {op([](ApiService &a) { return a.traderaStatus(); }), "GET", "/api/tradera/status", "", "", object, objectText,
         "Kunde inte läsa Tradera-status"});
    // The operation returns the bare login_url text instead of the JSON object around it.
    add("startTraderaAuth",
        {op([](ApiService &a) { return a.startTraderaAuth(); }), "POST", "/api/tradera/auth/start", "", "",
         jsonReply(R"({"login_url":"https://tradera.invalid/login?x=1"})"), "text https://tradera.invalid/login?x=1",
         "Kunde inte starta Tradera-inloggning"});
    add("verifyTradera",
        {op([](ApiService &a) { return a.verifyTradera(); }), "POST", "/api/tradera/verify", "", "", object, objectText,
         "Kunde inte verifiera Tradera-kontot"});
    add("disconnectTradera",
        {op([](ApiService &a) { return a.disconnectTradera(); }), "POST", "/api/tradera/disconnect", "", "", empty,
         "done", "Kunde inte koppla bort Tradera"});
    // The list is taken out of "items"; "total" does not reach the caller.
    add("searchTraderaCategories",
        {op([](ApiService &a) { return a.searchTraderaCategories("lampa"); }), "GET", "/api/tradera/categories/search",
         "q=lampa", "", jsonReply(R"({"items":[{"id":4},{"id":5}],"total":2})"), objectsText,
         "Kunde inte söka Tradera-kategorier"});
    add("traderaListingOptions",
        {op([](ApiService &a) { return a.traderaListingOptions(344); }), "GET", "/api/tradera/listing-options",
         "category_id=344", "", object, objectText, "Kunde inte hämta Tradera-val"});
    // The arguments run category, height, length, weight, width, while the query runs weight,
    // length, width, height, category. The values all differ (10, 30, 250, 20.5), so a swapped
    // pair shows up in the query.
    add("traderaShippingSuggestions",
        {op([](ApiService &a) { return a.traderaShippingSuggestions(344, 10, 30, 250, 20.5); }), "GET",
         "/api/tradera/shipping-suggestions",
         "weight_g=250.0&length_cm=30.0&width_cm=20.5&height_cm=10.0&category_id=344", "", object, objectText,
         "Kunde inte hämta fraktförslag"});
    add("testTraderaDraft",
        {op([](ApiService &a) { return a.testTraderaDraft(12); }), "POST", "/api/tradera/drafts/12/test", "", "",
         object, objectText, "Tradera-testet kunde inte genomföras"});

    // Users, AI and the server computer
    add("adminListUsers",
        {op([](ApiService &a) { return a.adminListUsers(); }), "GET", "/api/admin/users", "", "", objects, objectsText,
         "Kunde inte läsa användare"});
    // The role is not an argument; the operation puts "member" into the body itself.
    add("adminCreateMember",
        {op([](ApiService &a) { return a.adminCreateMember("lisa", "Lisa Ö", true, false); }), "POST",
         "/api/admin/users", "",
         R"({"username":"lisa","display_name":"Lisa Ö","simple_mode":true,"electronics_enabled":false,"role":"member"})",
         object, objectText, "Kunde inte skapa användare"});
    // The answer is an object, but the operation yields no value, hence "done".
    add("adminSetActive",
        {op([](ApiService &a) { return a.adminSetActive(7, false); }), "PATCH", "/api/admin/users/7", "",
         R"({"is_active":false})", empty, "done", "Kunde inte ändra användaren"});
    add("adminIssueActivation",
        {op([](ApiService &a) { return a.adminIssueActivation(7); }), "POST", "/api/admin/users/7/activation", "", "",
         object, objectText, "Kunde inte skapa aktiveringskod"});
    add("aiBudgetStatus",
        {op([](ApiService &a) { return a.aiBudgetStatus(); }), "GET", "/api/ai/budget", "", "", object, objectText,
         "Kunde inte läsa AI-kostnaden"});
    // The integer 300 goes out as 300.0; ownRequestsRenew_data() covers a budget with a fraction.
    add("updateAiMonthlyBudget",
        {op([](ApiService &a) { return a.updateAiMonthlyBudget(300); }), "PATCH", "/api/ai/budget", "",
         R"({"monthly_budget_sek":300.0})", object, objectText, "Kunde inte ändra AI-budgeten"});
    add("myAiCreditStatus",
        {op([](ApiService &a) { return a.myAiCreditStatus(); }), "GET", "/api/ai/me", "", "", object, objectText,
         "Kunde inte läsa ditt AI-saldo"});
    add("systemStatus",
        {op([](ApiService &a) { return a.systemStatus(); }), "GET", "/api/system/status", "", "", object, objectText,
         "Kunde inte läsa serverkontrollen"});
    // The boolean argument picks the mode: true is "when_idle", false in the next row is "now".
    add("shutdownServer when idle",
        {op([](ApiService &a) { return a.shutdownServer(true); }), "POST", "/api/system/shutdown", "",
         R"({"mode":"when_idle"})", object, objectText, "Kunde inte stänga av servern"});
    add("shutdownServer now",
        {op([](ApiService &a) { return a.shutdownServer(false); }), "POST", "/api/system/shutdown", "",
         R"({"mode":"now"})", object, objectText, "Kunde inte stänga av servern"});
    // Same path as the two shutdown rows, told apart by the method alone.
    add("cancelServerShutdown",
        {op([](ApiService &a) { return a.cancelServerShutdown(); }), "DELETE", "/api/system/shutdown", "", "", object,
         objectText, "Kunde inte avbryta serveravstängningen"});

    // The recovery channel: no bearer token, the refresh token in the body.
    add("recoveryStatus",
        {op([](ApiService &a) { return a.recoveryStatus(); }), "GET", "/recovery/health", "", "", object, objectText,
         "Återställningskanalen svarar inte", false});
    // The "R" in the body is the refresh token that signIn() stores, so this expectation depends
    // on its default argument.
    add("recoveryRestart",
        {op([](ApiService &a) { return a.recoveryRestart(); }), "POST", "/recovery/restart", "",
         R"({"refresh_token":"R"})", object, objectText, "Återställningsåtgärden misslyckades", false});
    // An accepted but unfinished action, status 202, must count as success and have its body
    // parsed like that of a 200.
    add("recoveryReboot accepted with 202",
        {op([](ApiService &a) { return a.recoveryReboot(); }), "POST", "/recovery/reboot", "",
         R"({"refresh_token":"R"})", jsonReply(R"({"id":12,"status":"draft"})", 202), objectText,
         "Återställningsåtgärden misslyckades", false});
    add("recoveryShutdown",
        {op([](ApiService &a) { return a.recoveryShutdown(); }), "POST", "/recovery/shutdown", "",
         R"({"refresh_token":"R"})", object, objectText, "Återställningsåtgärden misslyckades", false});
}

// Runs each operation twice against one route, first refused and then answered, and checks both
// requests against the same expectation. That covers the fallback message, the parsed result and
// the request in one row.
void ApiEndpointsTest::endpoints()
{
    QFETCH(Row, row);
    signIn();
    FakeServer server;
    // The base address gets a trailing slash on purpose. The exact path comparison below fails if
    // joining the two leaves a double slash.
    ApiService api(server.baseUrl() + "/", env->session());
    const QString route = QString::fromLatin1(row.method) + u' ' + row.path;
    // A proxy's error page first, then the real answer.
    server.on(route, HttpReply::bytes(500, "<html>Internal Server Error</html>", "text/html"));
    // Answers registered for the same route are given out in order, so the 500 must be registered
    // before the success.
    server.on(route, row.success);

    // The HTML body holds no detail, so the fallback is used with the status: for getFind
    // "Exception: Kunde inte läsa fyndet (500)".
    QCOMPARE(failureOf(row.call(api)), QStringLiteral("Exception: %1 (500)").arg(row.fallback));
    QCOMPARE(runTask(row.call(api)), row.result);

    // One request per call: the 500 must not be repeated behind the caller's back.
    QCOMPARE(server.requests.size(), 2);
    for (const HttpRequest &request : std::as_const(server.requests)) {
        QCOMPARE(request.method, row.method);
        QCOMPARE(request.path, row.path);
        QCOMPARE(request.rawQuery, row.query);
        QCOMPARE(request.body, row.body);
        // A header that was not sent reads as an empty array, so recovery rows expect exactly that
        // although a session is stored.
        QCOMPARE(request.header("Authorization"), row.bearer ? QByteArray("Bearer A") : QByteArray());
        // With a body the JSON type is required; without one, a recovery request must have no
        // content type. A bearer request without a body is not checked either way.
        if (!row.body.isEmpty())
            QCOMPARE(request.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        else if (!row.bearer)
            QVERIFY(!request.hasHeader("Content-Type"));
    }
}

// ---- 404 as an absent answer, and only where that is the rule ----------------------

void ApiEndpointsTest::absentOn404_data()
{
    // A row fills either result or failure: an empty failure means that the call must succeed with
    // the given result.
    QTest::addColumn<Op>("call");
    QTest::addColumn<QString>("route");
    QTest::addColumn<HttpReply>("reply");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("failure");

    // The two forms of a 404, with and without a detail text. Where absence is the rule both count
    // as absent; elsewhere they lead to different messages.
    const HttpReply notFound = HttpReply::detail(404, QStringLiteral("Finns inte"));
    const HttpReply bare404 = HttpReply::bytes(404, "Not Found", "text/plain");
    QTest::newRow("findThumbnail") << op([](ApiService &a) { return a.findThumbnail("F1"); })
                                   << "GET /api/finds/F1/thumbnail" << notFound << "absent"
                                   << "";
    QTest::newRow("analysisJobStatus") << op([](ApiService &a) { return a.analysisJobStatus("F1"); })
                                       << "GET /api/finds/F1/analysis-job" << notFound << "absent"
                                       << "";
    // Uses the plain-text 404, so absence must follow from the status and not from a JSON body.
    QTest::newRow("deepAnalysisStatus") << op([](ApiService &a) { return a.deepAnalysisStatus("F1"); })
                                        << "GET /api/finds/F1/deep-analysis" << bare404 << "absent"
                                        << "";
    // Without a history the caller gets an empty list, not an absent value as in the rows above.
    QTest::newRow("findAiHistory") << op([](ApiService &a) { return a.findAiHistory("F1"); })
                                   << "GET /api/finds/F1/ai-history" << notFound << "[]"
                                   << "";
    // Unlike the thumbnail of a find, the one of a single image must exist, so the same status is
    // a failure here.
    QTest::newRow("imageThumbnail without detail") << op([](ApiService &a) { return a.imageThumbnail("F1", 4); })
                                                   << "GET /api/finds/F1/images/4/thumbnail" << bare404 << ""
                                                   << "Exception: Kunde inte läsa miniatyrbild (404)";
    // A detail from the server replaces the fallback, and the status number is then left out.
    QTest::newRow("imageThumbnail with detail") << op([](ApiService &a) { return a.imageThumbnail("F1", 4); })
                                                << "GET /api/finds/F1/images/4/thumbnail" << notFound << ""
                                                << "Exception: Finns inte";
    QTest::newRow("imageBytes") << op([](ApiService &a) { return a.imageBytes("F1", 4); })
                                << "GET /api/finds/F1/images/4/file" << bare404 << ""
                                << "Exception: Kunde inte läsa bilden (404)";
    QTest::newRow("getSaleDraft") << op([](ApiService &a) { return a.getSaleDraft(12); }) << "GET /api/sales/12"
                                  << bare404 << ""
                                  << "Exception: Kunde inte läsa säljutkastet (404)";
    // Other statuses still refuse where 404 is absent.
    QTest::newRow("findThumbnail 403") << op([](ApiService &a) { return a.findThumbnail("F1"); })
                                       << "GET /api/finds/F1/thumbnail" << HttpReply::bytes(403, "", "") << ""
                                       << "Exception: Kunde inte läsa miniatyrbild (403)";
}

void ApiEndpointsTest::absentOn404()
{
    QFETCH(Op, call);
    QFETCH(QString, route);
    QFETCH(HttpReply, reply);
    QFETCH(QString, result);
    QFETCH(QString, failure);
    signIn();
    FakeServer server;
    ApiService api(server.baseUrl(), env->session());
    server.on(route, reply);

    // The failure column decides which side is checked; result is ignored when a failure is
    // expected.
    if (failure.isEmpty())
        QCOMPARE(runTask(call(api)), result);
    else
        QCOMPARE(failureOf(call(api)), failure);
    // A 404 is final in both cases: no second attempt and no token renewal.
    QCOMPARE(server.requests.size(), 1);
}

// ---- Answers of the wrong kind -----------------------------------------------------

void ApiEndpointsTest::answerShapes_data()
{
    // Here the status is 200 throughout; what varies is the JSON, from harmless gaps to the wrong
    // kind of value.
    QTest::addColumn<Op>("call");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("result"); // empty: a shape error is expected

    const Op search = op([](ApiService &a) { return a.searchTraderaCategories("lampa"); });
    const Op auth = op([](ApiService &a) { return a.startTraderaAuth(); });
    const QString searchRoute = QStringLiteral("GET /api/tradera/categories/search");
    const QString authRoute = QStringLiteral("POST /api/tradera/auth/start");

    // A missing list and a null one both count as no categories, while "items" of another type is
    // an error, as the rows after them show.
    QTest::newRow("categories without items") << search << searchRoute << QByteArray(R"({"total":0})") << "[]";
    QTest::newRow("categories with null items") << search << searchRoute << QByteArray(R"({"items":null})") << "[]";
    QTest::newRow("categories items not a list") << search << searchRoute << QByteArray(R"({"items":{"id":1}})") << "";
    // The entries are checked as well as the list: a number where an object belongs fails the
    // call.
    QTest::newRow("categories item not an object") << search << searchRoute << QByteArray(R"({"items":[1]})") << "";
    QTest::newRow("categories answer a list") << search << searchRoute << QByteArray(R"([{"id":1}])") << "";
    // A missing or null login_url is not a shape error but gives an empty text, shown as "text ".
    QTest::newRow("auth without login_url") << auth << authRoute << QByteArray(R"({"state":"x"})") << "text ";
    QTest::newRow("auth with null login_url") << auth << authRoute << QByteArray(R"({"login_url":null})") << "text ";

    QTest::newRow("object expected, list given")
        << op([](ApiService &a) { return a.getSaleDraft(12); }) << "GET /api/sales/12" << QByteArray("[]") << "";
    // A 200 with nothing in it is refused, not read as an empty object.
    QTest::newRow("object expected, empty body")
        << op([](ApiService &a) { return a.systemStatus(); }) << "GET /api/system/status" << QByteArray() << "";
    QTest::newRow("list expected, object given") << op([](ApiService &a) { return a.listImages("F1"); })
                                                 << "GET /api/finds/F1/images" << QByteArray(R"({"id":4})") << "";
    // The first entry is valid and the second has its id as text. One bad entry must fail the
    // whole list instead of being skipped.
    QTest::newRow("image without integer id")
        << op([](ApiService &a) { return a.listImages("F1"); }) << "GET /api/finds/F1/images"
        << QByteArray(R"([{"id":4},{"id":"5"}])") << "";
    // The second find has no public_id, so the valid first one must not be returned alone.
    QTest::newRow("one bad find fails the list")
        << op([](ApiService &a) { return a.listTrash(); }) << "GET /api/finds/trash"
        << ("[" + kFind1 + R"(,{"kind":"book","status":"x"}])") << "";
}

void ApiEndpointsTest::answerShapes()
{
    QFETCH(Op, call);
    QFETCH(QString, route);
    QFETCH(QByteArray, answer);
    QFETCH(QString, result);
    signIn();
    FakeServer server;
    ApiService api(server.baseUrl(), env->session());
    server.onJson(route, 200, answer);

    // For an error only the opening words are fixed; what follows them may differ from row to row.
    if (!result.isEmpty())
        QCOMPARE(runTask(call(api)), result);
    else
        QVERIFY2(failureOf(call(api)).startsWith(QStringLiteral("Oväntat svar från servern: ")),
                 qPrintable(failureOf(call(api))));
}

// ---- Query values: UTF-8 form style ------------------------------------------------

void ApiEndpointsTest::queryEncoding_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("sent");

    // A space becomes "+", and å becomes its two UTF-8 bytes, %C3%A5.
    QTest::newRow("space and å") << QStringLiteral("gamla lådor") << QByteArray("q=gamla+l%C3%A5dor");
    // The typed "&" and "+" must be escaped as %26 and %2B; unescaped, the first would start a new
    // parameter and the second would be read as a space.
    QTest::newRow("reserved characters") << QStringLiteral("röd & blå+") << QByteArray("q=r%C3%B6d+%26+bl%C3%A5%2B");
    // An empty value is sent as the name alone, without an equals sign.
    QTest::newRow("empty as a bare name") << QString() << QByteArray("q");
}

void ApiEndpointsTest::queryEncoding()
{
    QFETCH(QString, query);
    QFETCH(QByteArray, sent);
    signIn();
    FakeServer server;
    ApiService api(server.baseUrl(), env->session());
    server.onJson(QStringLiteral("GET /api/tradera/categories/search"), 200, R"({"items":[]})");

    QCOMPARE(runTask(api.searchTraderaCategories(query)).size(), 0);
    QCOMPARE(server.requests.size(), 1);
    // The raw text is compared first, then the decoded value below, so both the exact spelling and
    // the round trip are checked.
    QCOMPARE(server.requests[0].rawQuery, sent);
    QCOMPARE(server.requests[0].queryValue(QStringLiteral("q")), query);
}

// ---- Operations that build their own request still renew once ----------------------

void ApiEndpointsTest::ownRequestsRenew_data()
{
    QTest::addColumn<Op>("call");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("adminSetActive") << op([](ApiService &a) { return a.adminSetActive(7, true); })
                                    << "PATCH /api/admin/users/7" << QByteArray(R"({"is_active":true})");
    QTest::newRow("updateAiMonthlyBudget") << op([](ApiService &a) { return a.updateAiMonthlyBudget(99.5); })
                                           << "PATCH /api/ai/budget" << QByteArray(R"({"monthly_budget_sek":99.5})");
}

// Plays an expired access token: the first attempt gets 401, the renewal succeeds and the second
// attempt gets 200. The caller should notice nothing of it.
void ApiEndpointsTest::ownRequestsRenew()
{
    QFETCH(Op, call);
    QFETCH(QString, route);
    QFETCH(QByteArray, body);
    signIn();
    FakeServer server;
    ApiService api(server.baseUrl(), env->session());
    server.on(route, HttpReply::detail(401, QStringLiteral("Token expired")));
    server.onJson(route, 200, "{}");
    answerRefresh(server);

    runTask(call(api));
    // Counts just the operation's own route; the renewal request is counted separately at the end.
    const QList<HttpRequest> sent = server.requestsTo(route);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer A"));
    QCOMPARE(sent[1].header("Authorization"), QByteArray("Bearer A2"));
    // The repeat has to be complete: the new token, and also the content type and body of the
    // first attempt.
    QCOMPARE(sent[1].header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(sent[1].body, body);
    QCOMPARE(server.count(QStringLiteral("POST /api/auth/refresh")), 1);
}

// A refusal is handed back as a response with its status and body instead of being thrown, so the
// caller of imageFile() has to check the status. In the endpoints() table imageBytes throws for
// the same 500.
void ApiEndpointsTest::imageFileIsRaw()
{
    signIn();
    FakeServer server;
    ApiService api(server.baseUrl(), env->session());
    server.on(QStringLiteral("GET /api/finds/F1/images/4/file"), HttpReply::detail(500, QStringLiteral("Trasig")));

    const HttpResponse response = runTask(api.imageFile("F1", 4));
    QCOMPARE(response.status, 500);
    QCOMPARE(response.body, QByteArray(R"({"detail":"Trasig"})"));
}

// ---- Image upload ------------------------------------------------------------------

namespace {

// An upload body taken apart. A body that does not parse leaves the fields it did not reach empty
// and closed false, so tests check those instead of an error code.
struct Multipart {
    QByteArray boundary;
    QList<QPair<QByteArray, QByteArray>> parts; // header block, content
    // True when the closing delimiter was found with nothing behind it except an optional line
    // break.
    bool closed = false;
};

// Strict on purpose: the first delimiter must be at the very start of the body, and parts are cut
// at exact byte positions, so a stray byte ends up in a part and fails the comparison.
Multipart parseMultipart(const HttpRequest &request)
{
    Multipart result;
    const QByteArray contentType = request.header("Content-Type");
    const QByteArray prefix = "multipart/form-data; boundary=";
    if (!contentType.startsWith(prefix))
        return result;
    result.boundary = contentType.mid(prefix.size());
    // The boundary may be quoted in the header; the quotes are not part of it, so the first and
    // last characters are dropped.
    if (result.boundary.startsWith('"'))
        result.boundary = result.boundary.mid(1).chopped(1);
    const QByteArray delimiter = "--" + result.boundary;
    const QByteArray &body = request.body;
    if (!body.startsWith(delimiter + "\r\n"))
        return result;
    // Steps over the first delimiter and its line break. With the boundary xyz the delimiter --xyz
    // has 5 bytes, so the first part begins at 7.
    qsizetype at = delimiter.size() + 2;
    while (true) {
        // The line break before a delimiter belongs to the delimiter, so it is part of the search
        // and stays out of the content.
        const qsizetype next = body.indexOf("\r\n" + delimiter, at);
        if (next < 0)
            return result;
        const QByteArray part = body.mid(at, next - at);
        const qsizetype split = part.indexOf("\r\n\r\n");
        // The first blank line separates the headers from the content; later ones belong to the
        // content. The 4 skips the two line breaks themselves.
        result.parts.append(qMakePair(part.left(split), part.mid(split + 4)));
        at = next + 2 + delimiter.size();
        // Two dashes straight after a delimiter mark the last one; otherwise a line break follows,
        // which is skipped below before the next part.
        if (body.mid(at, 2) == "--") {
            result.closed = body.mid(at + 2) == "\r\n" || body.mid(at + 2).isEmpty();
            return result;
        }
        at += 2;
    }
}

// Makes content larger than 64 KiB. Different seeds give different bytes at every position of the
// pattern, so two versions of a photo cannot be confused.
QByteArray photoBytes(char seed)
{
    // Binary content that looks like part framing, to catch a body taken as text.
    QByteArray bytes;
    // The factor 31 is odd, so the pattern runs through all 256 byte values before it repeats,
    // zero bytes and line breaks included.
    for (int i = 0; i < 70'000; ++i)
        bytes.append(char((i * 31 + seed) & 0xff));
    // The length is given because the text ends in two zero bytes, which a plain C string would
    // lose: 2 + 10 + 2 + 2 makes 16.
    bytes.insert(100, QByteArray("\r\n--boundary\r\n\0\0", 16));
    return bytes;
}

// A client against a fresh fake server and one photo on disk to upload.
struct Upload {
    // Builds its own SessionService on the store of the environment, so the tokens saved by
    // signIn() apply to this client too.
    Upload(SecretStore &secrets, const QString &name, const QByteArray &bytes)
        : api(server.baseUrl(), SessionService(secrets)), path(dir.filePath(name)), bytes(bytes)
    {
        write(bytes);
    }
    void write(const QByteArray &content) const
    {
        // Opening for writing empties the file first, so a second write() replaces the photo. The
        // file is closed on return, before a request reads it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
    }
    // Members are initialised in this order: the client needs the server's address and the path
    // needs the directory, so server must stay before api and dir before path.
    FakeServer server;
    ApiService api;
    QTemporaryDir dir;
    QString path;
    // The content written at construction. A later write() changes just the file, which lets a
    // test compare the old bytes with the new.
    QByteArray bytes;
    const QString route = QStringLiteral("POST /api/finds/F1/images");
};

} // namespace

// The file name holds a space and an å and the content holds bytes that resemble part framing, so
// both the header and the data are checked at their awkward spots.
void ApiEndpointsTest::uploadSendsOneStreamedFilePart()
{
    signIn();
    Upload upload(env->secrets, QStringLiteral("loppis å 1.jpg"), photoBytes(1));
    upload.server.onJson(upload.route, 200, R"({"id":31})");

    runTask(upload.api.uploadImage("F1", upload.path));

    QCOMPARE(upload.server.requests.size(), 1);
    const HttpRequest &request = upload.server.requests[0];
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.rawQuery, QByteArray());
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer A"));
    // A known length, not a chunked stream.
    QCOMPARE(request.header("Content-Length"), QByteArray::number(request.body.size()));
    // Together with the length check above this shows that the total size was worked out before
    // sending, although the file is streamed.
    QVERIFY(!request.hasHeader("Transfer-Encoding"));

    const Multipart multipart = parseMultipart(request);
    QVERIFY2(!multipart.boundary.isEmpty(), request.header("Content-Type").constData());
    QCOMPARE(multipart.parts.size(), 1);
    QVERIFY(multipart.closed);
    // The whole header block is compared: the field name, the file name in plain UTF-8 (å as c3
    // a5, the space kept) and a neutral content type instead of one guessed from the extension.
    QCOMPARE(multipart.parts[0].first,
             QByteArray("Content-Disposition: form-data; name=\"file\"; "
                        "filename=\"loppis \xc3\xa5 1.jpg\"\r\n"
                        "Content-Type: application/octet-stream"));
    // Byte equality over the full photo, zero bytes and the false delimiter included.
    QCOMPARE(multipart.parts[0].second, upload.bytes);
}

void ApiEndpointsTest::uploadQuery_data()
{
    QTest::addColumn<std::optional<qint64>>("candidateId");
    QTest::addColumn<bool>("triggerQuick");
    QTest::addColumn<QByteArray>("query");

    // Default values are left out of the query altogether, so a plain upload has none.
    QTest::newRow("defaults: no query") << std::optional<qint64>() << true << QByteArray();
    QTest::newRow("candidate") << std::optional<qint64>(5) << true << QByteArray("candidate_id=5");
    // The flag is sent just to switch the quick check off; true leaves it out.
    QTest::newRow("no quick check") << std::optional<qint64>() << false << QByteArray("trigger_quick=false");
    // The text is compared as a whole, so the order of the two parameters is fixed as well.
    QTest::newRow("both, candidate first")
        << std::optional<qint64>(5) << false << QByteArray("candidate_id=5&trigger_quick=false");
}

void ApiEndpointsTest::uploadQuery()
{
    QFETCH(std::optional<qint64>, candidateId);
    QFETCH(bool, triggerQuick);
    QFETCH(QByteArray, query);
    signIn();
    Upload upload(env->secrets, QStringLiteral("a.jpg"), "jpeg");
    upload.server.onJson(upload.route, 200, "{}");

    runTask(upload.api.uploadImage("F1", upload.path, candidateId, triggerQuick));
    QCOMPARE(upload.server.requests.size(), 1);
    QCOMPARE(upload.server.requests[0].rawQuery, query);
}

// An upload cannot repeat its body from memory as the JSON operations can: the file has to be
// opened again from its start. Swapping its content in between makes that visible.
void ApiEndpointsTest::uploadReopensFileAfterRenewal()
{
    signIn();
    Upload upload(env->secrets, QStringLiteral("b.jpg"), photoBytes(1));
    const QByteArray changed = photoBytes(2);
    // Tells the first attempt from the repeat; the handler gives a different answer to each.
    int seen = 0;
    // The file changes on disk between the two attempts: the repeat must read it again.
    upload.server.handle(upload.route, [&](const HttpRequest &) {
        FakeServer::Script script;
        if (seen++ == 0) {
            // The server has the first body in hand when this runs, so the first attempt still
            // carries the old photo.
            upload.write(changed);
            script.reply = HttpReply::detail(401, QStringLiteral("Token expired"));
        } else {
            script.reply = HttpReply::json(200, QJsonObject());
        }
        return script;
    });
    answerRefresh(upload.server);

    runTask(upload.api.uploadImage("F1", upload.path, 9, false));

    const QList<HttpRequest> attempts = upload.server.requestsTo(upload.route);
    QCOMPARE(attempts.size(), 2);
    // value(0) gives an empty pair if the body did not parse, so the comparison fails instead of
    // reading past the list.
    QCOMPARE(parseMultipart(attempts[0]).parts.value(0).second, upload.bytes);
    QCOMPARE(attempts[1].header("Authorization"), QByteArray("Bearer A2"));
    // The query must survive the renewal too, in the same order as in a first attempt.
    QCOMPARE(attempts[1].rawQuery, QByteArray("candidate_id=9&trigger_quick=false"));
    QCOMPARE(parseMultipart(attempts[1]).parts.value(0).second, changed);
}

// The file disappears while the first attempt is being answered with 401. The renewal works, but
// the repeat has nothing left to read and the upload must end in an error.
void ApiEndpointsTest::uploadFileGoneBeforeRepeat()
{
    signIn();
    Upload upload(env->secrets, QStringLiteral("c.jpg"), "jpeg");
    upload.server.handle(upload.route, [&](const HttpRequest &) {
        QFile::remove(upload.path);
        FakeServer::Script script;
        script.reply = HttpReply::detail(401, QStringLiteral("Token expired"));
        return script;
    });
    answerRefresh(upload.server);

    const QString failure = failureOf(upload.api.uploadImage("F1", upload.path));
    // The failure names the file and does not begin with "Exception: ", which sets it apart from a
    // refusal by the server.
    QVERIFY2(failure.contains(upload.path) && !failure.startsWith(QStringLiteral("Exception: ")), qPrintable(failure));
    // No second upload may reach the server, not even one with an empty part.
    QCOMPARE(upload.server.count(upload.route), 1);
    // The renewed token stays stored although the operation that asked for it failed.
    QCOMPARE(stored(SessionService::accessTokenKey), QStringLiteral("A2"));
}

// The upload words its refusal differently from the other operations: it shows the status and the
// body as received, and the detail is not picked out of the JSON.
void ApiEndpointsTest::uploadRefusalUsesRawBody()
{
    signIn();
    Upload upload(env->secrets, QStringLiteral("d.jpg"), "jpeg");
    upload.server.onJson(upload.route, 413, R"({"detail":"Bilden är för stor"})");

    VERIFY_THROWS_TEXT(
        upload.api.uploadImage("F1", upload.path),
        QStringLiteral(R"(Exception: Bilduppladdning misslyckades: 413 {"detail":"Bilden är för stor"})"));
}

// A quote in the name would close the quoted filename early and turn the rest into header text, so
// it has to be sent as %22.
void ApiEndpointsTest::uploadFileNameCannotEndTheHeader()
{
#ifdef Q_OS_WIN
    QSKIP("Windows file names cannot hold quotes");
#endif
    signIn();
    Upload upload(env->secrets, QStringLiteral("en \"fin\" stol.jpg"), "jpeg");
    upload.server.onJson(upload.route, 200, "{}");

    runTask(upload.api.uploadImage("F1", upload.path));
    // Comparing the whole block shows that spaces stay as they are while the quotes are replaced.
    QCOMPARE(parseMultipart(upload.server.requests.value(0)).parts.value(0).first,
             QByteArray("Content-Disposition: form-data; name=\"file\"; filename=\"en %22fin%22 stol.jpg\"\r\n"
                        "Content-Type: application/octet-stream"));
}

// ---- Recovery channel --------------------------------------------------------------

void ApiEndpointsTest::recoveryWithoutSession_data()
{
    // Two ways to lack a usable token: nothing stored at all, or an empty refresh token stored
    // beside a valid access token.
    QTest::addColumn<bool>("emptyToken");
    QTest::newRow("no refresh token") << false;
    QTest::newRow("empty refresh token") << true;
}

void ApiEndpointsTest::recoveryWithoutSession()
{
    QFETCH(bool, emptyToken);
    // The other row signs in nowhere, so the fresh environment holds no tokens.
    if (emptyToken)
        signIn(QStringLiteral("A"), QString());
    FakeServer server;
    ApiService api(server.baseUrl(), env->session());
    // A success is ready on the server, so a request sent by mistake would make the call succeed
    // and the test fail.
    server.onJson(QStringLiteral("POST /recovery/restart"), 200, "{}");

    VERIFY_THROWS_TEXT(api.recoveryRestart(),
                       QStringLiteral("Exception: Ingen giltig appsession finns för fjärråterställning."));
    // The refusal must come before anything is sent.
    QCOMPARE(server.requests.size(), 0);
}

// Elsewhere a 401 leads to a renewal and a repeat. On the recovery channel it must be reported at
// once with the server's detail.
void ApiEndpointsTest::recoveryRefusalIsFinal()
{
    signIn();
    FakeServer server;
    ApiService api(server.baseUrl(), env->session());
    server.on(QStringLiteral("POST /recovery/reboot"), HttpReply::detail(401, QStringLiteral("Sessionen är ogiltig")));
    // The renewal would succeed if it were tried, so the checks below would notice both its
    // request and its new tokens.
    answerRefresh(server);

    VERIFY_THROWS_TEXT(api.recoveryReboot(), QStringLiteral("Exception: Sessionen är ogiltig"));
    QCOMPARE(server.requests.size(), 1);
    // The refusal must not sign the user out either: both tokens are still the original ones.
    QCOMPARE(stored(SessionService::accessTokenKey), QStringLiteral("A"));
    QCOMPARE(stored(SessionService::refreshTokenKey), QStringLiteral("R"));
}

// The health check ignores the detail the server sends and uses its own wording with the status,
// unlike the recovery actions, which pass the detail on.
void ApiEndpointsTest::recoveryStatusOwnMessage()
{
    signIn();
    FakeServer server;
    ApiService api(server.baseUrl(), env->session());
    server.on(QStringLiteral("GET /recovery/health"), HttpReply::detail(503, QStringLiteral("Bad gateway")));

    VERIFY_THROWS_TEXT(api.recoveryStatus(), QStringLiteral("Exception: Återställningskanalen svarar inte (503)"));
    // A session is stored, yet the access token must not be sent along.
    QCOMPARE(server.requests[0].header("Authorization"), QByteArray());
}

void ApiEndpointsTest::recoveryTimeouts()
{
    // Both bounds in one wait: the two requests run side by side against a server
    // that never answers.
    signIn();
    FakeServer server;
    ApiService api(server.baseUrl(), env->session());
    // The real limits are checked before they are shortened for the test, so a changed default is
    // noticed without waiting for it.
    QCOMPARE(api.shortLimits.recoveryStatusMs, 5'000);
    QCOMPARE(api.shortLimits.recoveryActionMs, 8'000);
    api.shortLimits.recoveryStatusMs = 1'000;
    api.shortLimits.recoveryActionMs = 1'600;
    FakeServer::Script silent;
    // The server takes the request but gives no answer, so just the client's own limit can end the
    // call.
    silent.silent = true;
    server.on(QStringLiteral("GET /recovery/health"), silent);
    server.on(QStringLiteral("POST /recovery/restart"), silent);

    struct Outcome {
        // Stays at -1 if the task did not finish, which the lower bounds below reject.
        qint64 ms = -1;
        QString failure;
    };
    // Captures nothing: the task is moved into the coroutine's own frame, and the outcome is a
    // reference to a local that outlives runTask().
    auto timed = [](QCoro::Task<QJsonObject> task, Outcome &outcome) -> QCoro::Task<> {
        QElapsedTimer clock;
        clock.start();
        try {
            co_await std::move(task);
            outcome.failure = QStringLiteral("no failure");
        } catch (const TimeoutError &) {
            // This handler has to come before the general one, which would otherwise record the
            // error text instead of "timeout".
            outcome.failure = QStringLiteral("timeout");
        } catch (const std::exception &e) {
            outcome.failure = errorTextOf(e);
        }
        outcome.ms = clock.elapsed();
    };
    Outcome status, action;
    auto both = [&]() -> QCoro::Task<> {
        // Both tasks are started before the first is awaited, as QCoro tasks begin running when
        // called. The wait is therefore about the longer limit, 1.6 seconds, not the sum of 2.6.
        QCoro::Task<> first = timed(api.recoveryStatus(), status);
        QCoro::Task<> second = timed(api.recoveryRestart(), action);
        co_await std::move(first);
        co_await std::move(second);
    };
    runTask(both(), 15'000);

    QCOMPARE(status.failure, QStringLiteral("timeout"));
    QCOMPARE(action.failure, QStringLiteral("timeout"));
    // The upper bound of 1550 lies below the action limit of 1600, so a status request that used
    // the wrong limit would fail here.
    QVERIFY2(status.ms >= 950 && status.ms < 1'550, qPrintable(QString::number(status.ms)));
    // The lower bound likewise rules out the status limit of 1000, while the upper one leaves room
    // for a slow machine.
    QVERIFY2(action.ms >= 1'550 && action.ms < 3'600, qPrintable(QString::number(action.ms)));
    // Both requests reached the server, so the timeouts come from waiting for an answer and
    // neither call was repeated.
    QCOMPARE(server.requests.size(), 2);
}

// Runs with a core application and no display, which is enough for the event loop the network
// calls and tasks need.
QTEST_GUILESS_MAIN(ApiEndpointsTest)
#include "test_api_endpoints.moc"
