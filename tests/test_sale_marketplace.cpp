/*
 * Drives a SaleDraftScreen against a fake HTTP server and scripted dialogs, and checks what the
 * screen shows, which requests it sends and in what order. One JSON draft sits behind the routes:
 * loading reads it, saving merges into it and a passed marketplace test stamps it, so a reload
 * shows what earlier steps stored. A test changes the draft before opening the screen, and scripts
 * a dialog's answer before running the task that opens it. Request counts and the recorded dialogs
 * and messages then show how far the flow came before it stopped.
 */
#include "test_find_detail_fixture.h"

#include "screens/SaleDraftScreen.h"

#include <QJsonArray>
#include <QSignalSpy>

namespace {

using HttpRequest = FakeServer::HttpRequest;
using Request = ScriptedDialogService::Request;

// The same strings register the answers and count the requests, so a changed path has to be
// changed here. The 5 in them must agree with the draft's id and with the id given to open().
constexpr auto draftRoute = "GET /api/sales/5";
constexpr auto patchRoute = "PATCH /api/sales/5";
constexpr auto testRoute = "POST /api/tradera/drafts/5/test";
constexpr auto searchRoute = "GET /api/tradera/categories/search";
constexpr auto optionsRoute = "GET /api/tradera/listing-options";

// Draft 5 of find "F1" with everything the listing test asks for; saves are stored and
// answered with the stored draft.
struct MarketServer {
    ScreenHarness h;
    // Category, shipping provider and shipping product are filled in so that the checks before a
    // marketplace test pass, and a row has to blank just the one it is about. There is no listing
    // type, buy-it-now price or earlier test here: the screen then acts as an untested auction
    // with buy-it-now unticked.
    QJsonObject draft{{"id", 5},
                      {"public_id", "F1"},
                      {"title", "Rörstrandsmugg Berså"},
                      {"suggested_price", 150},
                      {"tradera_duration", 7},
                      {"tradera_category_id", 302575},
                      {"tradera_category_name", "Antikt & Design > Porslin & Keramik > Koppar & muggar"},
                      {"tradera_condition_term", "Gott skick"},
                      {"tradera_shipping_provider_id", 1},
                      {"tradera_shipping_product_id", 104},
                      {"tradera_shipping_cost", 99},
                      {"tradera_shipping_label", "PostNord Skicka Hem – 99 kr"}};

    // The handlers capture `this` and read the draft when a request arrives, not when they are
    // registered. That is why a test can still edit `draft` after construction, and why the object
    // has to stay where it was built.
    MarketServer()
    {
        h.server.handle(QString::fromLatin1(draftRoute),
                        [this](const HttpRequest &) { return DetailServer::answer(draft); });
        h.server.onJson(QStringLiteral("GET /api/finds/F1/images"), 200, "[]");
        h.server.handle(QString::fromLatin1(patchRoute), [this](const HttpRequest &request) {
            // The body is merged key by key: fields that were not sent keep their value, and a
            // field sent as null is stored as null instead of being removed. Sending a duration of
            // 30 turns the 7 into 30 and leaves the title alone.
            const QJsonObject sent = request.json().object();
            for (auto it = sent.begin(); it != sent.end(); ++it)
                draft.insert(it.key(), it.value());
            return DetailServer::answer(draft);
        });
        h.server.handle(QStringLiteral("PUT /api/sales/5/images"),
                        [this](const HttpRequest &) { return DetailServer::answer(draft); });
    }

    // Returns after the first load has finished, so the draft route has been asked once by then.
    // Later checks build on that: a count of 1 means no reload, 2 means one reload.
    SaleDraftScreen *open()
    {
        auto *screen = h.open<SaleDraftScreen>(h.workspace(), qint64(5), SaleDraftPlatform{});
        runTask(screen->loaded());
        return screen;
    }

    // The test's answer: it is kept by the draft, as the server does.
    void passWith(const QJsonObject &result)
    {
        // `result` is captured by value because the handler runs long after this call has
        // returned.
        h.server.handle(QString::fromLatin1(testRoute), [this, result](const HttpRequest &) {
            draft.insert("tradera_test_result", result);
            draft.insert("tradera_tested_at", "2026-05-04T10:11:12Z");
            // A result without a request id yields an undefined value, and inserting that into a
            // QJsonObject removes the key. The draft then has no request id at all, and the screen
            // shows "-" for it.
            draft.insert("tradera_test_request_id", result.value("request_id"));
            return DetailServer::answer(result);
        });
    }

    int count(const char *route) const { return h.server.count(QString::fromLatin1(route)); }
};

// The values the scripted dialog is answered with: the dialog's first (and only) button.
std::optional<QVariantMap> closed(const Request &)
{
    // An empty map is still an answer, meaning that the button was pressed. A dialog dismissed
    // with Escape is answered with std::nullopt instead.
    return QVariantMap();
}

// The search controller travels in the dialog's arguments as a plain QObject pointer, so it is
// taken out as that type first and then cast. A missing argument or an object of another class
// gives null.
TraderaCategorySearch *searchOf(const Request &request)
{
    return qobject_cast<TraderaCategorySearch *>(request.args.value("controller").value<QObject *>());
}

// Flattens the first two columns of each row into one string, so that content, order and row count
// are compared in one go. An empty second column leaves the separator behind, as in "Kategori | ".
QStringList names(RowModel *rows)
{
    QStringList out;
    for (int i = 0; i < rows->count(); ++i)
        out << rows->rowAt(i).values.at(0).toString() + QStringLiteral(" | ") + rows->rowAt(i).values.at(1).toString();
    return out;
}

// Wraps the items in the object the search route answers with. The delay lets a test make a later
// request answer before an earlier one.
FakeServer::Script categories(const QJsonArray &items, int delayMs = 0)
{
    return DetailServer::reply(200, QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact),
                               delayMs);
}

} // namespace

// Qt Test pairs each test with the function of the same name ending in _data and runs it once per
// row; QFETCH and QTEST find a column by its name, so the names must match exactly. Every test or
// row builds its own MarketServer, so no draft, count or message carries over.
class TestSaleMarketplace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Steps: "fixed" and "auction" choose the listing type, a number the auction length.
    void listingTypeAndLength_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QJsonValue>("sent");
        QTest::addColumn<bool>("buyItNow");
        // An auction of 10 days with a buy-it-now price, to show what a change of listing type
        // discards.
        const QJsonObject ten{{"tradera_duration", 10}, {"tradera_buy_it_now_price", 300}};
        // Fixed price puts 30 in the field and in the save, while the length list points at 7
        // days. The buy-it-now tick goes away although a price of 300 was stored.
        QTest::newRow("auction 10 to fixed") << ten << QStringList{"fixed"} << "30"
                                             << "7 dagar" << QJsonValue(30) << false;
        // The earlier length is not remembered: 10 becomes 30 on the way to fixed price and 7 on
        // the way back. The buy-it-now tick does not return either.
        QTest::newRow("and back to auction gives 7, not 10") << ten << QStringList{"fixed", "auction"} << "7"
                                                             << "7 dagar" << QJsonValue(7) << false;
        // Choosing the type that is already set must count as no change, or the 10 days and the
        // buy-it-now price would be lost by a click on the selected option.
        QTest::newRow("auction again keeps its length") << ten << QStringList{"auction"} << "10"
                                                        << "10 dagar" << QJsonValue(10) << true;
        // What is shown and what is sent differ on purpose here: opening and saving a draft must
        // not rewrite a stored length the user has not touched.
        QTest::newRow("stored 30 on an auction shows 7, sends 30")
            << QJsonObject{{"tradera_duration", 30}} << QStringList{} << "30"
            << "7 dagar" << QJsonValue(30) << false;
        QTest::newRow("until a length is chosen") << QJsonObject{{"tradera_duration", 30}} << QStringList{"12"} << "12"
                                                  << "12 dagar" << QJsonValue(12) << false;
        // The stored length is null, so the 30 comes from the listing type and not from the draft.
        QTest::newRow("fixed price has no length to choose")
            << QJsonObject{{"listing_type", "fixed"}, {"tradera_duration", QJsonValue()}} << QStringList{} << "30"
            << "7 dagar" << QJsonValue(30) << false;
        QTest::newRow("shortest and longest") << QJsonObject{{"tradera_duration", 3}} << QStringList{"14"} << "14"
                                              << "14 dagar" << QJsonValue(14) << false;
    }
    void listingTypeAndLength()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(QStringList, steps);
        MarketServer s;
        // The row is laid over the default draft before the screen opens, because the screen takes
        // its values from the load. A null in the row replaces the default.
        for (auto it = stored.begin(); it != stored.end(); ++it)
            s.draft.insert(it.key(), it.value());
        SaleDraftScreen *screen = s.open();
        for (const QString &step : steps) {
            // Index 1 is fixed price and 0 is auction. Another step is looked up by its label,
            // "12" as "12 dagar", so it must be a length that is offered; indexOf gives -1 for one
            // that is not.
            if (step == QLatin1String("fixed"))
                screen->chooseListingType(1);
            else if (step == QLatin1String("auction"))
                screen->chooseListingType(0);
            else
                screen->chooseDuration(int(screen->durationOptions().indexOf(step + QStringLiteral(" dagar"))));
        }
        const SaleMarketSection market = screen->market();
        QTEST(screen->fields().duration, "field");
        // value() returns an empty string for an index outside the list, so a wrong index shows up
        // as a failed comparison instead of an assertion inside Qt.
        QTEST(screen->durationOptions().value(market.durationIndex), "shown");
        QTEST(market.buyItNow, "buyItNow");
        // The save body is inspected directly, without going through the PATCH route, so the
        // fields are seen exactly as the screen would send them.
        const QJsonObject sent = screen->_saveFields(std::nullopt).toQJson().toObject();
        QTEST(sent.value("tradera_duration"), "sent");
        // A fixed-price listing must send an explicit null, which clears a stored price such as
        // the 300 above. A key left out would read as undefined here and fail the comparison.
        if (!market.auction)
            QCOMPARE(sent.value("tradera_buy_it_now_price"), QJsonValue(QJsonValue::Null));
    }

    void sectionTexts_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QString>("priceLine");
        QTest::addColumn<QString>("categoryButton");
        QTest::addColumn<QString>("lastTest");
        QTest::addColumn<bool>("tested");
        // The stored time is UTC and the expected text is two hours later, 10:11 to 12:11, so the
        // run needs a local time zone with that summer offset and one hour in winter. The tested
        // mark needs a result with ok true: the next row has a time but no result, and is not
        // marked.
        QTest::newRow("auction, chosen category, tested")
            << QJsonObject{{"tradera_tested_at", "2026-05-04T10:11:12Z"},
                           {"tradera_test_request_id", "req-1"},
                           {"tradera_test_result", QJsonObject{{"ok", true}}}}
            << "Startpris: 150 kr"
            << "Byt kategori" << QStringLiteral("Senaste test: 2026-05-04 12:11 · request req-1 · INTE publicerad")
            << true;
        // In local time, as every time the app shows; a winter time crosses midnight.
        QTest::newRow("a time with milliseconds")
            << QJsonObject{{"tradera_tested_at", "2027-01-04T23:36:36.265Z"}, {"tradera_test_request_id", "req-2"}}
            << "Startpris: 150 kr"
            << "Byt kategori" << QStringLiteral("Senaste test: 2027-01-05 00:36 · request req-2 · INTE publicerad")
            << false;
        // Each gap has its own fallback: a time that cannot be parsed is shown as it stands, a
        // missing request id becomes "-", and a missing price turns the line into a request to
        // enter one. A result with ok false shows the last test but does not set the tested mark.
        QTest::newRow("fixed, no price, no category, no request id")
            << QJsonObject{{"listing_type", "fixed"},
                           {"suggested_price", QJsonValue()},
                           {"tradera_category_id", QJsonValue()},
                           {"tradera_tested_at", "i går"},
                           {"tradera_test_result", QJsonObject{{"ok", false}}}}
            << QStringLiteral("Köp nu-pris: ange prisförslag ovan") << QStringLiteral("Sök kategori")
            << QStringLiteral("Senaste test: i går · request - · INTE publicerad") << false;
        // Without a test time the line is empty, not a line with dashes in it.
        QTest::newRow("never tested") << QJsonObject{} << "Startpris: 150 kr"
                                      << "Byt kategori" << QString() << false;
    }
    void sectionTexts()
    {
        QFETCH(QJsonObject, stored);
        MarketServer s;
        for (auto it = stored.begin(); it != stored.end(); ++it)
            s.draft.insert(it.key(), it.value());
        SaleDraftScreen *screen = s.open();
        const SaleMarketSection market = screen->market();
        QTEST(market.priceLine, "priceLine");
        QTEST(market.categoryButton, "categoryButton");
        // The hint has no column of its own because it follows the button: both depend on whether
        // a category is chosen, and they must not contradict each other.
        QCOMPARE(market.categoryHint,
                 market.categoryButton == QLatin1String("Byt kategori") ? QStringLiteral("Kategori vald")
                                                                        : QStringLiteral("Ingen kategori vald"));
        QTEST(market.lastTest, "lastTest");
        QTEST(market.tested, "tested");
    }

    // Each missing input stops the test with its message, before anything is sent; the
    // first check that fails is the one said.
    void testChecksInOrder_data()
    {
        QTest::addColumn<QVariantMap>("typed");
        QTest::addColumn<bool>("buyItNow");
        QTest::addColumn<QString>("message");
        const QString category = QStringLiteral("Välj Tradera-kategori innan testet.");
        const QString buyNow = QStringLiteral("Ange ett giltigt Köp nu-pris eller avmarkera Köp nu.");
        const QString shipping = QStringLiteral("Ange paketmått och välj ett fraktförslag innan Tradera-testet.");
        QTest::newRow("no category") << QVariantMap{{"tradera_category_id", ""}} << false << category;
        // The id has to parse as a whole number; digits followed by a letter count as no category.
        QTest::newRow("category no integer") << QVariantMap{{"tradera_category_id", "30257a"}} << false << category;
        // Two inputs are missing at once, which is what pins the order: category comes first, then
        // the buy-it-now price, then shipping.
        QTest::newRow("category before the rest")
            << QVariantMap{{"tradera_category_id", " "}, {"tradera_shipping_provider_id", ""}} << true << category;
        QTest::newRow("buy now without price") << QVariantMap{{"tradera_buy_it_now_price", " "}} << true << buyNow;
        // The decimal comma is accepted, so this is read as the number zero and refused for not
        // being a price.
        QTest::newRow("buy now zero") << QVariantMap{{"tradera_buy_it_now_price", "0,0"}} << true << buyNow;
        QTest::newRow("buy now no number") << QVariantMap{{"tradera_buy_it_now_price", "ca 300"}} << true << buyNow;
        QTest::newRow("buy now before shipping")
            << QVariantMap{{"tradera_buy_it_now_price", ""}, {"tradera_shipping_product_id", ""}} << true << buyNow;
        QTest::newRow("no shipping provider") << QVariantMap{{"tradera_shipping_provider_id", ""}} << false << shipping;
        // "300,50" passes the price check, so the flow reaches shipping, where "4.5" fails because
        // a product id must be a whole number.
        QTest::newRow("no shipping product, buy now fine")
            << QVariantMap{{"tradera_shipping_product_id", "4.5"}, {"tradera_buy_it_now_price", "300,50"}} << true
            << shipping;
    }
    void testChecksInOrder()
    {
        QFETCH(QVariantMap, typed);
        QFETCH(bool, buyItNow);
        MarketServer s;
        // The marketplace is set to accept, so a check that let the draft through would be seen in
        // the request counts below and not be hidden behind a server error.
        s.passWith(QJsonObject{{"ok", true}});
        SaleDraftScreen *screen = s.open();
        for (auto it = typed.begin(); it != typed.end(); ++it)
            screen->setField(it.key(), it.value().toString());
        screen->setBuyItNow(buyItNow);
        runTask(screen->_testAgainstTradera());
        // All messages are joined before comparing, so a second message from a later check would
        // fail the row too.
        QTEST(s.h.ui.messages.messages.join(QLatin1Char('\n')), "message");
        QCOMPARE(s.count(patchRoute), 0);
        QCOMPARE(s.count(testRoute), 0);
        QVERIFY(s.h.ui.dialogs.requests.isEmpty());
        QVERIFY(!screen->testing());
    }

    // Unticked, the buy-it-now price is not checked and is sent as null.
    void untickedBuyNowIsIgnored()
    {
        MarketServer s;
        s.passWith(QJsonObject{{"ok", true}});
        SaleDraftScreen *screen = s.open();
        // The same text is refused in the checks above when the box is ticked. The default draft
        // has no buy-it-now price, so the box starts unticked here.
        screen->setField(QStringLiteral("tradera_buy_it_now_price"), QStringLiteral("ca 300"));
        // This run gets past the checks and ends in the result dialog, which needs an answer for
        // the task to finish.
        s.h.ui.dialogs.answer(closed);
        runTask(screen->_testAgainstTradera());
        QCOMPARE(s.count(testRoute), 1);
        const auto patches = s.h.server.requestsTo(QString::fromLatin1(patchRoute));
        QCOMPARE(patches.size(), 1);
        QCOMPARE(patches[0].json().object().value("tradera_buy_it_now_price"), QJsonValue(QJsonValue::Null));
    }

    void resultDialog_data()
    {
        QTest::addColumn<QJsonObject>("result");
        QTest::addColumn<QVariantMap>("typed");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("message");
        // Title, type, prices and image count come from the answer's summary, while category and
        // shipping come from the draft. The item id must be written in full: Qt's default text for
        // a double of that size would be 6e+08.
        QTest::newRow("auction with buy now, item reserved")
            << QJsonObject{{"ok", true},
                           {"request_id", "req-42"},
                           {"item_id", 600000005},
                           {"message", "Tradera godkände annonsen i testläge."},
                           {"payload_summary",
                            QJsonObject{{"title", "Rörstrandsmugg Berså"},
                                        {"listing_type", "auction"},
                                        {"price", 150},
                                        {"buy_it_now_price", 349.5},
                                        {"image_count", 3}}}}
            << QVariantMap{}
            << QStringList{QStringLiteral("Rubrik: Rörstrandsmugg Berså"),
                           QStringLiteral("Kategori: Antikt & Design > Porslin & Keramik > Koppar & muggar"),
                           QStringLiteral("Typ: Auktion"),
                           QStringLiteral("Startpris: 150 kr"),
                           QStringLiteral("Köp nu på auktion: 349.5 kr"),
                           QStringLiteral("Frakt: PostNord Skicka Hem – 99 kr"),
                           QStringLiteral("Bilder accepterade: 3"),
                           QStringLiteral("Tradera request-ID: req-42"),
                           QStringLiteral("Reserverat item-ID: 600000005")}
            << QStringLiteral("Tradera godkände annonsen i testläge.");
        // A null buy-it-now price and a missing item id drop their lines altogether instead of
        // showing a dash. The price label follows the listing type, and a category name of blanks
        // gives way to a general wording.
        QTest::newRow("fixed, null buy now, blank category name")
            << QJsonObject{{"ok", true},
                           {"request_id", "req-7"},
                           {"payload_summary",
                            QJsonObject{{"title", "Mugg"},
                                        {"listing_type", "fixed"},
                                        {"price", 200},
                                        {"buy_it_now_price", QJsonValue()},
                                        {"image_count", 1}}}}
            << QVariantMap{{"tradera_category_name", "  "}}
            << QStringList{QStringLiteral("Rubrik: Mugg"),
                           QStringLiteral("Kategori: vald Tradera-kategori"),
                           QStringLiteral("Typ: Endast Köp nu"),
                           QStringLiteral("Köp nu-pris: 200 kr"),
                           QStringLiteral("Frakt: PostNord Skicka Hem – 99 kr"),
                           QStringLiteral("Bilder accepterade: 1"),
                           QStringLiteral("Tradera request-ID: req-7")}
            << QString();
        // A bare ok must still give a readable dialog: title, price and request id become "-", the
        // image count 0, and the type reads as auction.
        QTest::newRow("no payload summary, no request id")
            << QJsonObject{{"ok", true}} << QVariantMap{}
            << QStringList{QStringLiteral("Rubrik: -"),
                           QStringLiteral("Kategori: Antikt & Design > Porslin & Keramik > Koppar & muggar"),
                           QStringLiteral("Typ: Auktion"),
                           QStringLiteral("Startpris: - kr"),
                           QStringLiteral("Frakt: PostNord Skicka Hem – 99 kr"),
                           QStringLiteral("Bilder accepterade: 0"),
                           QStringLiteral("Tradera request-ID: -")}
            << QString();
    }
    // The test saves the draft first, shows what the marketplace accepted while `testing`
    // stays set, and then reloads the draft quietly.
    void resultDialog()
    {
        QFETCH(QJsonObject, result);
        QFETCH(QVariantMap, typed);
        MarketServer s;
        s.passWith(result);
        SaleDraftScreen *screen = s.open();
        for (auto it = typed.begin(); it != typed.end(); ++it)
            screen->setField(it.key(), it.value().toString());
        bool testingWhileShown = false;
        bool chipWhileShown = false;
        // -1 tells a dialog that never opened from one that opened before anything was saved,
        // which would give 0.
        int patchesWhenShown = -1;
        // The locals can be captured by reference because the answer runs inside the runTask
        // below, while they are still alive. The state is sampled here since `testing` is cleared
        // by the time the task returns.
        s.h.ui.dialogs.answer([&](const Request &) -> std::optional<QVariantMap> {
            testingWhileShown = screen->testing();
            chipWhileShown = screen->market().tested;
            patchesWhenShown = s.count(patchRoute);
            return QVariantMap();
        });
        runTask(screen->_testAgainstTradera());
        QCOMPARE(s.h.ui.dialogs.requests.size(), 1);
        const Request shown = s.h.ui.dialogs.requests.first();
        QCOMPARE(shown.dialog, QStringLiteral("SaleTestDialog"));
        QCOMPARE(shown.args.value("title").toString(), QStringLiteral("Tradera-test godkänt"));
        QCOMPARE(shown.args.value("icon").toString(), QStringLiteral("check"));
        QCOMPARE(shown.args.value("lead").toString(),
                 QStringLiteral("Annonsen är INTE publicerad. Plocktorn skapade endast en pending testförfrågan med "
                                "autoCommit=false och anropade aldrig commit."));
        QTEST(shown.args.value("lines").toStringList(), "lines");
        QTEST(shown.args.value("message").toString(), "message");
        QCOMPARE(shown.args.value("closeLabel").toString(), QStringLiteral("Klart"));
        QVERIFY(testingWhileShown);
        // The tested mark is already set while the dialog is open, so it must not wait for the
        // reload that follows.
        QVERIFY(chipWhileShown);
        QCOMPARE(patchesWhenShown, 1);
        QVERIFY(!screen->testing());
        // Reloaded without the loading view: the line of the test as the server keeps it.
        QCOMPARE(s.count(draftRoute), 2);
        QCOMPARE(screen->status(), LoadStatus::Ready);
        // The comparison stops before the request id, which differs between the rows and is "-" in
        // the last one. The time is the one passWith() stored, so it shows that the reloaded draft
        // reached the screen.
        QVERIFY2(screen->market().lastTest.startsWith(QStringLiteral("Senaste test: 2026-05-04 12:11 · request ")),
                 qPrintable(screen->market().lastTest));
        QVERIFY(s.h.ui.messages.messages.isEmpty());
    }

    // A refused test shows its error to be read and copied; the draft stays as saved and is
    // not reloaded. A refused save runs no test at all.
    void failures()
    {
        MarketServer s;
        s.h.server.onJson(QString::fromLatin1(testRoute), 422,
                          R"({"detail":"Tradera avvisade testet: Minst en annonsbild krävs."})");
        SaleDraftScreen *screen = s.open();
        bool testingWhileShown = false;
        s.h.ui.dialogs.answer([&](const Request &) -> std::optional<QVariantMap> {
            testingWhileShown = screen->testing();
            return std::nullopt; // Escape
        });
        runTask(screen->_testAgainstTradera());
        QCOMPARE(s.h.ui.dialogs.requests.size(), 1);
        const QVariantMap args = s.h.ui.dialogs.requests.first().args;
        QCOMPARE(s.h.ui.dialogs.requests.first().dialog, QStringLiteral("SaleTestDialog"));
        QCOMPARE(args.value("title").toString(), QStringLiteral("Tradera-testet stoppades"));
        // The server's detail text is carried into the dialog with the "Exception: " prefix, so
        // the reason for the refusal is kept word for word.
        QCOMPARE(args.value("lines").toStringList(),
                 QStringList{QStringLiteral("Exception: Tradera avvisade testet: Minst en annonsbild krävs.")});
        QCOMPARE(args.value("closeLabel").toString(), QStringLiteral("Stäng"));
        QVERIFY(!args.contains("icon"));
        QVERIFY(testingWhileShown);
        QVERIFY(!screen->testing());
        // The save went through before the test was refused, and it is not undone. The single
        // draft request is the one from open().
        QCOMPARE(s.count(patchRoute), 1);
        QCOMPARE(s.count(draftRoute), 1);
        QVERIFY(!screen->market().tested);

        // Replaces the storing handler from the constructor, so the next save is refused.
        s.h.server.handle(QString::fromLatin1(patchRoute), [](const HttpRequest &) {
            return DetailServer::reply(409, R"({"detail":"En såld annons kan inte ändras"})");
        });
        runTask(screen->_testAgainstTradera());
        // A refused save is reported as a message, not in the test dialog. The counts below cover
        // both runs: the one test request and the one dialog belong to the first.
        QCOMPARE(s.h.ui.messages.messages, QStringList{QStringLiteral("Exception: En såld annons kan inte ändras")});
        QCOMPARE(s.count(testRoute), 1);
        QCOMPARE(s.h.ui.dialogs.requests.size(), 1);
    }

    void closedWhileTestingShowsNothing()
    {
        MarketServer s;
        // The 200 ms delay leaves time to close the screen while the answer is still on its way.
        s.h.server.on(QString::fromLatin1(testRoute), DetailServer::reply(200, R"({"ok":true})", 200));
        SaleDraftScreen *screen = s.open();
        auto test = screen->_testAgainstTradera();
        // Waits until the test is really running; closing earlier would not exercise the late
        // answer.
        QTRY_VERIFY(screen->testing());
        s.h.ui.navigator.close(screen);
        // The task must still run to its end after its screen is closed. From here on the server
        // and dialog records are read and not the screen, which may be gone.
        runTask(std::move(test));
        QVERIFY(s.h.ui.dialogs.requests.isEmpty());
        QCOMPARE(s.count(draftRoute), 1);
    }

    // The two-character minimum, a failure that keeps the results, and the latest
    // search's answer winning over an earlier one that arrives late.
    void categorySearch()
    {
        MarketServer s;
        SaleDraftScreen *screen = s.open();
        const QJsonArray found{QJsonObject{{"id", 302575}, {"name", "Koppar & muggar"}, {"path", "Porslin > Koppar"}},
                               QJsonObject{{"name", QJsonValue()}}};
        // The queued answers are used up in the order the requests arrive: one success, one
        // failure, then a slow answer with id 1 and a quick one with id 2. A search that sends
        // nothing takes none of them.
        s.h.server.on(QString::fromLatin1(searchRoute), categories(found));
        s.h.server.on(QString::fromLatin1(searchRoute),
                      DetailServer::reply(502, R"({"detail":"Tradera svarar inte"})", 100));
        s.h.server.on(QString::fromLatin1(searchRoute), categories(QJsonArray{QJsonObject{{"id", 1}}}, 300));
        s.h.server.on(QString::fromLatin1(searchRoute), categories(QJsonArray{QJsonObject{{"id", 2}}}, 10));
        TraderaCategorySearch search(screen, s.h.workspace());

        // Three characters as typed but one after trimming, so it is below the minimum. The letter
        // takes two bytes in UTF-8, so the length has to be counted in characters.
        search.setQuery(QStringLiteral(" ö "));
        runTask(search._runSearch());
        QCOMPARE(s.count(searchRoute), 0);
        QVERIFY(!search.searching());

        search.setQuery(QStringLiteral(" Rörstrand mugg "));
        runTask(search._runSearch());
        QCOMPARE(s.h.server.requestsTo(QString::fromLatin1(searchRoute)).last().queryValue(QStringLiteral("q")),
                 QStringLiteral("Rörstrand mugg"));
        QCOMPARE(names(search.results()),
                 (QStringList{QStringLiteral("Koppar & muggar | Porslin > Koppar"), QStringLiteral("Kategori | ")}));
        QVERIFY(!search.choose(1)); // no id
        // The list has two rows, so index 2 lies just past the end and must be refused, not read.
        QVERIFY(!search.choose(2));
        QVERIFY(!search.chosen());

        // The search is marked as running as soon as it is started, before its answer is awaited.
        auto failing = search._runSearch();
        QVERIFY(search.searching());
        runTask(std::move(failing));
        QCOMPARE(search.errorText(), QStringLiteral("Exception: Tradera svarar inte"));
        QCOMPARE(search.results()->count(), 2);
        QVERIFY(!search.searching());

        // The first of two searches answers last and is dropped; the error goes at the start.
        auto slow = search._runSearch();
        // The error from the failed search is gone before either new answer has arrived.
        QCOMPARE(search.errorText(), QString());
        auto fast = search._runSearch();
        runTask(std::move(fast));
        runTask(std::move(slow));
        QVERIFY(!search.searching());
        // Longer than the 300 ms of the slow answer, so it has had time to arrive and would have
        // replaced the results if it were not dropped.
        QTest::qWait(350);
        QCOMPARE(names(search.results()), QStringList{QStringLiteral("Kategori | ")});
        QVERIFY(search.choose(0));
        // Both answers give the same row text, so the id is what proves that the later search won.
        QCOMPARE(search.chosen()->id, 2);
        QCOMPARE(search.chosen()->name, QString());
    }

    // The search starts from the category idea, or the title without one; "Stäng" changes
    // nothing, also while a search runs.
    void categoryDialogStartsFromTheForm()
    {
        MarketServer s;
        s.draft.insert("category_hint", "  Rörstrand mugg ");
        SaleDraftScreen *screen = s.open();
        QStringList queries;
        // Notes the query the dialog opens with and then dismisses it. It is handed over again
        // before the second dialog, as an answer serves one dialog.
        const auto record = [&queries](const Request &request) -> std::optional<QVariantMap> {
            queries << searchOf(request)->query();
            return std::nullopt;
        };
        s.h.ui.dialogs.answer(record);
        runTask(screen->_searchTraderaCategory());
        // A hint of blanks counts as no hint, so the second dialog falls back to the title.
        screen->setField(QStringLiteral("category_hint"), QStringLiteral("   "));
        s.h.ui.dialogs.answer(record);
        runTask(screen->_searchTraderaCategory());
        QCOMPARE(queries, (QStringList{QStringLiteral("Rörstrand mugg"), QStringLiteral("Rörstrandsmugg Berså")}));
        QCOMPARE(s.count(searchRoute), 0); // not until asked

        // Closed while its search runs: the late answer finds no dialog and changes nothing.
        s.h.server.on(QString::fromLatin1(searchRoute), categories(QJsonArray{QJsonObject{{"id", 1}}}, 100));
        s.h.ui.dialogs.answer([](const Request &request) -> std::optional<QVariantMap> {
            searchOf(request)->runSearch();
            return std::nullopt;
        });
        runTask(screen->_searchTraderaCategory());
        // The answer takes 100 ms, so it arrives during this wait, after the dialog has been
        // dismissed.
        QTest::qWait(200);
        QCOMPARE(s.count(searchRoute), 1);
        QCOMPARE(s.h.ui.dialogs.requests.first().dialog, QStringLiteral("SaleCategoryDialog"));
        QCOMPARE(screen->fields().categoryId, QStringLiteral("302575"));
        QCOMPARE(screen->fields().conditionTerm, QStringLiteral("Gott skick"));
        QCOMPARE(screen->fields().shippingProductId, QStringLiteral("104"));
    }

    // A picked category replaces the name by its path (or name), and forgets the condition
    // and the shipping chosen for the one before, in one redraw; the test then asks for
    // shipping again.
    void choosingACategoryClearsConditionAndShipping_data()
    {
        QTest::addColumn<QJsonObject>("category");
        QTest::addColumn<QString>("name");
        QTest::newRow("path") << QJsonObject{{"id", 302571}, {"name", "Porslin"}, {"path", "Antikt > Porslin"}}
                              << "Antikt > Porslin";
        QTest::newRow("name without path") << QJsonObject{{"id", 302571}, {"name", "Porslin"}} << "Porslin";
        // With neither a path nor a name the field is emptied; the old category's name must not
        // stay beside the new id.
        QTest::newRow("neither") << QJsonObject{{"id", 302571}} << "";
    }
    void choosingACategoryClearsConditionAndShipping()
    {
        QFETCH(QJsonObject, category);
        MarketServer s;
        SaleDraftScreen *screen = s.open();
        // The first item carries the right digits as a JSON string, so it tests that the id's type
        // is checked and not just its text.
        s.h.server.on(QString::fromLatin1(searchRoute),
                      categories(QJsonArray{QJsonObject{{"id", "302571"}, {"name", "Text-id"}}, category}));
        s.h.ui.dialogs.answer([&](const Request &request) -> std::optional<QVariantMap> {
            TraderaCategorySearch *search = searchOf(request);
            // The search is run to its end inside the dialog's answer, since there are no rows to
            // choose from before that. If either choice goes wrong the dialog is dismissed, and
            // the checks below fail because nothing changed.
            runTask(search->_runSearch());
            if (search->choose(0) || !search->choose(1)) // an id in text form is no id
                return std::nullopt;
            return QVariantMap();
        });
        // The spy is attached after the screen has loaded, so signals from loading are not
        // counted. The pick changes the category, the condition and the shipping fields, yet may
        // announce it once.
        QSignalSpy redraws(screen, &SaleDraftScreen::fieldsChanged);
        runTask(screen->_searchTraderaCategory());
        QCOMPARE(redraws.size(), 1);
        QCOMPARE(screen->fields().categoryId, QStringLiteral("302571"));
        QTEST(screen->fields().categoryName, "name");
        QCOMPARE(screen->fields().conditionTerm, QString());
        QCOMPARE(screen->fields().shippingProviderId, QString());
        QCOMPARE(screen->fields().shippingProductId, QString());
        QCOMPARE(screen->fields().shippingCost, QString());
        // The label is absent, not an empty string.
        QCOMPARE(screen->shippingLabel(), std::nullopt);
        // The button follows the id and not the name, so it offers a change even in the row where
        // the name is empty.
        QCOMPARE(screen->market().categoryButton, QStringLiteral("Byt kategori"));

        // The same draft passed the checks before the pick; now it stops at shipping, with nothing
        // saved.
        runTask(screen->_testAgainstTradera());
        QCOMPARE(s.h.ui.messages.messages,
                 QStringList{QStringLiteral("Ange paketmått och välj ett fraktförslag innan Tradera-testet.")});
        QCOMPARE(s.count(patchRoute), 0);
    }

    // `pick` is the entry chosen in "Välj skick", -1 for a dismissed dialog; no dialog
    // opens when a message stops the choice.
    void conditionChoice_data()
    {
        QTest::addColumn<QString>("categoryId");
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("options");
        QTest::addColumn<int>("pick");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("message");
        const QJsonObject colour{{"name", "Färg"}, {"key", "color"}, {"possibleTermValues", QJsonArray{"Vit"}}};
        // Of the five values the blank one and the null are left out, and the number is turned
        // into the text "3". The index picked counts in the filtered list: " Gott skick " is entry
        // 2 here but 1 in the dialog.
        const QJsonObject condition{{"name", "Skick"},
                                    {"key", "item_condition"},
                                    {"possibleTermValues", QJsonArray{"Nytt", "  ", " Gott skick ", 3, QJsonValue()}}};
        const QStringList offered{QStringLiteral("Nytt"), QStringLiteral(" Gott skick "), QStringLiteral("3")};
        // The plain string in the attribute list is no object and is passed over, and the colour
        // attribute does not match. The picked value keeps its spaces, since it is stored as the
        // marketplace wrote it.
        QTest::newRow("picked, untrimmed")
            << "302575" << 200 << QJsonObject{{"category_attributes", QJsonArray{"skick", colour, condition}}} << 1
            << offered << QStringLiteral(" Gott skick ") << QString();
        // The first attribute has no name and matches by key regardless of case. It also wins over
        // the condition attribute after it, as the one offered value shows. The spaces around the
        // category id must be gone from the request.
        QTest::newRow("matched by key in any case")
            << " 302575 " << 200
            << QJsonObject{{"category_attributes",
                            QJsonArray{QJsonObject{{"key", "ItemCONDITION"}, {"possibleTermValues", QJsonArray{"Ny"}}},
                                       condition}}}
            << 0 << QStringList{QStringLiteral("Ny")} << QStringLiteral("Ny") << QString();
        QTest::newRow("dismissed") << "302575" << 200 << QJsonObject{{"category_attributes", QJsonArray{condition}}}
                                   << -1 << offered << QStringLiteral("Gott skick") << QString();
        QTest::newRow("no condition attribute")
            << "302575" << 200 << QJsonObject{{"category_attributes", QJsonArray{colour}}} << -1 << QStringList()
            << QStringLiteral("Gott skick") << QStringLiteral("Den valda kategorin har inget valbart Skick-fält.");
        // An attribute whose values are all blank is treated like a missing one, so no empty
        // dialog opens.
        QTest::newRow("only blank values")
            << "302575" << 200
            << QJsonObject{{"category_attributes",
                            QJsonArray{QJsonObject{{"name", "Skick"}, {"possibleTermValues", QJsonArray{" "}}}}}}
            << -1 << QStringList() << QStringLiteral("Gott skick")
            << QStringLiteral("Den valda kategorin har inget valbart Skick-fält.");
        QTest::newRow("no category") << "" << 200 << QJsonObject{} << -1 << QStringList()
                                     << QStringLiteral("Gott skick") << QStringLiteral("Välj Tradera-kategori först.");
        QTest::newRow("refused") << "302575" << 404 << QJsonObject{{"detail", "Okänd Tradera-kategori"}} << -1
                                 << QStringList() << QStringLiteral("Gott skick")
                                 << QStringLiteral("Exception: Okänd Tradera-kategori");
    }
    void conditionChoice()
    {
        QFETCH(QString, categoryId);
        QFETCH(int, status);
        QFETCH(QJsonObject, options);
        QFETCH(int, pick);
        QFETCH(QStringList, offered);
        MarketServer s;
        s.h.server.on(QString::fromLatin1(optionsRoute), DetailServer::answer(options, status));
        SaleDraftScreen *screen = s.open();
        screen->setField(QStringLiteral("tradera_category_id"), categoryId);
        // A negative pick becomes a dismissal; otherwise the dialog is answered with the index of
        // the entry. In rows where a message stops the choice this answer is left unused.
        s.h.ui.dialogs.answer(pick < 0 ? std::nullopt : std::optional<QVariantMap>(QVariantMap{{"index", pick}}));
        runTask(screen->_chooseTraderaCondition());
        QTEST(screen->fields().conditionTerm, "term");
        QTEST(s.h.ui.messages.messages.join(QLatin1Char('\n')), "message");
        // An empty list of offers also means that no dialog may open, whether for a missing
        // category, a refused request or a category without conditions.
        if (offered.isEmpty()) {
            QVERIFY(s.h.ui.dialogs.requests.isEmpty());
        } else {
            QCOMPARE(s.h.ui.dialogs.requests.size(), 1);
            QCOMPARE(s.h.ui.dialogs.requests.first().args.value("title").toString(), QStringLiteral("Välj skick"));
            QCOMPARE(s.h.ui.dialogs.requests.first().args.value("options").toStringList(), offered);
            QCOMPARE(s.h.server.requestsTo(QString::fromLatin1(optionsRoute))
                         .first()
                         .queryValue(QStringLiteral("category_id")),
                     QStringLiteral("302575"));
        }
        // Without a category the choice must stop before asking the server.
        if (categoryId.isEmpty())
            QCOMPARE(s.h.server.count(QString::fromLatin1(optionsRoute)), 0);
    }
};

// Runs the class under a QCoreApplication, which gives the event loop that tasks and delayed
// answers need without requiring a display. The moc file is included below because a class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSaleMarketplace)
#include "test_sale_marketplace.moc"
