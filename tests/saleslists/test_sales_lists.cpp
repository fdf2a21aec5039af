/*
 * Checks the sales lists, the statistics cards and the CSV export against canned server answers.
 * Each test queues its answers with onJson before it opens a screen; several answers for one route
 * are handed out in the order they were added, and the last one stays in use. A screen loads when
 * opened and again on refresh(), and loaded() has to be awaited before its rows, cards or status
 * are final. Tests with a matching _data function run once for each row of that table.
 */
#include "ScreenHarness.h"

#include "screens/PlaceholderScreen.h"
#include "screens/SalesCsv.h"
#include "screens/SalesQueueScreen.h"
#include "screens/SalesStatisticsScreen.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// Lets a list of cards be a test data column, which Qt Test stores by metatype. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(QList<SalesStatCard>)

namespace {

// Builds a draft with just an id, a public id and a title: draft(7) is P7, "Objekt 7". Entries in
// extra are added or replace these. A null in extra stays in the object as a null, which is a
// different case from leaving the key out; the view test uses both for the status.
QJsonObject draft(qint64 id, const QJsonObject &extra = {})
{
    QJsonObject object{
        {"id", id}, {"public_id", QStringLiteral("P%1").arg(id)}, {"title", QStringLiteral("Objekt %1").arg(id)}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// Keeps the row order, so comparing the result checks the sorting as well as the selection.
QStringList keysOf(RowModel *rows)
{
    QStringList keys;
    for (int i = 0; i < rows->count(); ++i)
        keys.append(rows->keyAt(i));
    return keys;
}

// Looks the role up by name, as a page does, so the tests do not depend on role numbers.
QString roleAt(RowModel *rows, int row, const QByteArray &role)
{
    return rows->data(rows->index(row), rows->role(role)).toString();
}

// A heading carries a title only; icon, value and subtitle must be empty, or the comparison with
// the screen's card fails.
SalesStatCard heading(const QString &title)
{
    return {SalesStatCard::Kind::Heading, QString(), title, QString(), QString()};
}

SalesStatCard metric(const QString &icon, const QString &title, const QString &value, const QString &subtitle)
{
    // The values are matched by position: kind, icon, title, value, subtitle. All but the first
    // are strings, so a swap would compile.
    return {SalesStatCard::Kind::Metric, icon, title, value, subtitle};
}

// Cards as "title | value | subtitle" lines, so that a failed comparison shows the texts.
QStringList texts(const QList<SalesStatCard> &cards)
{
    // Each line begins with the kind's number and the icon, so a card that differs only there
    // fails too. The four strings go into one arg() call, which fills them in a single pass: a
    // percent sign with a digit in a card's text is not taken for a placeholder.
    QStringList lines;
    for (const SalesStatCard &card : cards)
        lines.append(QStringLiteral("%1 %2 | %3 | %4 | %5")
                         .arg(int(card.kind))
                         .arg(card.icon, card.title, card.value, card.subtitle));
    return lines;
}

} // namespace

// Runs in Europe/Stockholm (see the registration).
class TestSalesLists : public QObject {
    Q_OBJECT

    SalesQueueScreen *openView(ScreenHarness &h, const QString &view,
                               SalesQueueScreen::DraftOpener opener = SalesQueueScreen::DraftOpener())
    {
        // Returns only when the first load is done, so a test can read rows at once and a later
        // refresh() is the second request. Tests that activate no row leave the opener empty.
        auto *screen = h.open<SalesQueueScreen>(h.workspace(), view, opener);
        runTask(screen->loaded());
        return screen;
    }

private Q_SLOTS:
    // Which statuses each view lists, in the server's order, with its title and empty text.
    void viewsListByStatus_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("emptyText");
        // The fixture's drafts 1–6 have: no status, "draft", "ready", "published", "sold", null.
        QTest::newRow("queue") << "queue"
                               << "Säljkö" << QStringList{"1", "2", "3", "6"}
                               << "Säljkön är tom.\n\nÖppna ett fynd under Mina fynd och välj “Sälj detta”.";
        // Any name the screen does not know should give the queue with its title and empty text;
        // "utkast" stands for such a name.
        QTest::newRow("an unknown name is the queue")
            << "utkast"
            << "Säljkö" << QStringList{"1", "2", "3", "6"}
            << "Säljkön är tom.\n\nÖppna ett fynd under Mina fynd och välj “Sälj detta”.";
        // The queue's drafts plus the published number 4, so everything but the sold one. Drafts 1
        // and 6, with a missing and a null status, count as unsold in both views.
        QTest::newRow("inventory") << "inventory"
                                   << "Lager" << QStringList{"1", "2", "3", "4", "6"}
                                   << "Säljlagret är tomt.\n\nObjekt hamnar här när du väljer “Sälj detta”.";
        QTest::newRow("active") << "active"
                                << "Aktiva" << QStringList{"4"} << "Inga aktiva annonser ännu.";
        QTest::newRow("sold") << "sold"
                              << "Sålda" << QStringList{"5"} << "Inga sålda objekt ännu.";
    }

    void viewsListByStatus()
    {
        QFETCH(QString, view);
        QFETCH(QString, title);
        QFETCH(QStringList, keys);
        QFETCH(QString, emptyText);
        ScreenHarness h;
        // Six drafts, one for each status case, of which the view must pick its own.
        h.server.onJson("GET /api/sales", 200,
                        ScreenHarness::json({draft(1), draft(2, {{"status", "draft"}}), draft(3, {{"status", "ready"}}),
                                             draft(4, {{"status", "published"}}), draft(5, {{"status", "sold"}}),
                                             draft(6, {{"status", QJsonValue::Null}})}));
        // Handed out second, to the refresh further down.
        h.server.onJson("GET /api/sales", 200, "[]");
        SalesQueueScreen *screen = openView(h, view);
        QCOMPARE(screen->title(), title);
        QCOMPARE(screen->status(), LoadStatus::Ready);
        QCOMPARE(keysOf(screen->rows()), keys);
        // drafts() holds the view's selection and not the whole answer: 1 for "sold", not 6.
        QCOMPARE(screen->drafts().size(), keys.size());

        // The next answer holds nothing: the view's empty text.
        screen->refresh();
        runTask(screen->loaded());
        QCOMPARE(screen->status(), LoadStatus::Empty);
        QCOMPARE(screen->rows()->count(), 0);
        QCOMPARE(screen->emptyText(), emptyText);
    }

    void rowTexts_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");

        // The base for the sold rows: 500 - 120 - 40 gives the net of 340.
        const QJsonObject sold{
            {"status", "sold"}, {"source_sale_price", 500}, {"source_purchase_price", 120}, {"platform_fee", 40}};
        QTest::newRow("sold: the net of the costs") << "sold" << sold << "Objekt 7"
                                                    << "Sålt 500 kr · Netto 340 kr";
        QJsonObject allCosts = sold;
        // 500 - 120 - 50.5 - 66 - 20 is 243.5, shown as 244: amounts are rounded to whole kr, and
        // a half goes up here.
        allCosts.insert("platform_fee", 50.5);
        allCosts.insert("seller_shipping_cost", 66);
        allCosts.insert("other_costs", 20);
        QTest::newRow("sold: every cost") << "sold" << allCosts << "Objekt 7"
                                          << "Sålt 500 kr · Netto 244 kr";
        QJsonObject loss = sold;
        // 500 - 480.4 - 40 is -20.4, shown as -20 with its sign.
        loss.insert("source_purchase_price", 480.4);
        QTest::newRow("sold at a loss") << "sold" << loss << "Objekt 7"
                                        << "Sålt 500 kr · Netto -20 kr";
        QJsonObject unknownPurchase = sold;
        // Without the purchase price the profit is unknown, so the net part is left out
        // altogether; treating the price as 0 would show a false 460.
        unknownPurchase.remove("source_purchase_price");
        QTest::newRow("sold without a purchase price: no net") << "sold" << unknownPurchase << "Objekt 7"
                                                               << "Sålt 500 kr";
        // A missing sale price gives a dash, and no net even though the purchase price is known.
        QTest::newRow("sold without a sale price")
            << "sold" << QJsonObject{{"status", "sold"}, {"source_purchase_price", 120}} << "Objekt 7"
            << "Sålt –";
        // The two prices differ when missing: an unknown purchase price shows as a dash, while an
        // unknown price idea drops its whole part, as the next row shows. 249.5 is rounded to 250,
        // and the missing status reads "Utkast".
        QTest::newRow("stock without a purchase price")
            << "inventory" << QJsonObject{{"suggested_price", 249.5}} << "Objekt 7"
            << "Utkast · Inköp – · Prisidé 250 kr";
        QTest::newRow("stock without a price idea")
            << "inventory" << QJsonObject{{"status", "published"}, {"source_purchase_price", 80}} << "Objekt 7"
            << "Aktiv · Inköp 80 kr";
        QTest::newRow("queue with a price")
            << "queue" << QJsonObject{{"status", "ready"}, {"suggested_price", 300}} << "Objekt 7"
            << "Redo · 300 kr";
        // A number sent as a string is not converted but counts as missing, so the price part
        // disappears.
        QTest::newRow("queue, a price that is no number")
            << "queue" << QJsonObject{{"suggested_price", "300"}} << "Objekt 7"
            << "Utkast";
        QTest::newRow("active") << "active" << QJsonObject{{"status", "published"}, {"suggested_price", 1200}}
                                << "Objekt 7"
                                << "Aktiv · 1200 kr";
        // The title falls back in steps: the draft's own title, then source_title, then the public
        // id. A title of nothing but spaces counts as missing, and so does a null source_title in
        // the next row.
        QTest::newRow("a title of spaces: the find's title")
            << "queue" << QJsonObject{{"title", "   "}, {"source_title", "Kristallvas"}} << "Kristallvas"
            << "Utkast";
        QTest::newRow("neither title: the public id")
            << "queue" << QJsonObject{{"title", " "}, {"source_title", QJsonValue::Null}} << "P7"
            << "Utkast";
    }

    void rowTexts()
    {
        QFETCH(QString, view);
        QFETCH(QJsonObject, extra);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        ScreenHarness h;
        // The list type is spelled out because json() also takes a single object: braces around
        // one draft could be read as that object instead of a list of one.
        h.server.onJson("GET /api/sales", 200, ScreenHarness::json(QList<QJsonObject>{draft(7, extra)}));
        SalesQueueScreen *screen = openView(h, view);
        // Checked first, so that the reads of row 0 below have a row to read.
        QCOMPARE(screen->rows()->count(), 1);
        QCOMPARE(roleAt(screen->rows(), 0, "title"), title);
        QCOMPARE(roleAt(screen->rows(), 0, "subtitle"), subtitle);
        QCOMPARE(roleAt(screen->rows(), 0, "publicId"), QStringLiteral("P7"));
    }

    // A failed reload says why and offers a retry; the rows come back with the next answer.
    void failedLoadKeepsTheDrafts()
    {
        ScreenHarness h;
        // One answer for each load: the first open, the failing refresh and the retry.
        h.server.onJson("GET /api/sales", 200, ScreenHarness::json({draft(1), draft(2)}));
        h.server.onJson("GET /api/sales", 503, R"({"detail":"Servern startar om"})");
        h.server.onJson("GET /api/sales", 200, ScreenHarness::json(QList<QJsonObject>{draft(3)}));
        SalesQueueScreen *screen = openView(h, QStringLiteral("queue"));
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(keysOf(screen->rows()), (QStringList{"1", "2"}));

        screen->refresh();
        // Read before anything is awaited: refresh() must set the status itself, not wait for the
        // answer.
        QCOMPARE(screen->status(), LoadStatus::Loading);
        runTask(screen->loaded());
        QCOMPARE(screen->status(), LoadStatus::Failed);
        // The reason is the "detail" text from the server's answer, put after "Exception: ".
        QCOMPARE(screen->errorText(), QStringLiteral("Exception: Servern startar om"));
        // The failure must not clear the drafts that were already loaded.
        QCOMPARE(screen->drafts().size(), 2);

        screen->refresh();
        runTask(screen->loaded());
        QCOMPARE(screen->status(), LoadStatus::Ready);
        // A successful load has to remove the old error text, or it would stay beside the new
        // rows.
        QCOMPARE(screen->errorText(), QString());
        QCOMPARE(keysOf(screen->rows()), QStringList{"3"});
    }

    // A row opens the draft's screen with its id; coming back reloads the list.
    void openingARowReloadsAfterwards()
    {
        ScreenHarness h;
        // One answer is enough here: the reload after closing gets the same one, and only the
        // number of requests matters.
        h.server.onJson("GET /api/sales", 200,
                        ScreenHarness::json({draft(41, {{"status", "sold"}}), draft(42, {{"status", "sold"}})}));
        QList<QPair<qint64, QString>> asked;
        // Takes the place of the real draft screen: it records what it was asked for and returns a
        // screen that the navigator can open and close.
        auto opener = [&](qint64 saleId, const QString &publicId) -> Screen * {
            asked.append({saleId, publicId});
            return new PlaceholderScreen(QStringLiteral("Utkast"), QStringLiteral("SaleDraftScreen"),
                                         QString::number(saleId), h.services());
        };
        SalesQueueScreen *screen = openView(h, QStringLiteral("sold"), opener);
        screen->activate(QStringLiteral("42"));
        // The row key "42" has to come back as the number 42, together with the public id of the
        // same draft and not that of row 41.
        QCOMPARE(asked, (QList<QPair<qint64, QString>>{{42, QStringLiteral("P42")}}));
        // The list screen itself is the first, the draft's screen the second.
        QCOMPARE(h.ui.navigator.opened.size(), 2);
        // Counted just before closing, so the check below sees only the load that the return
        // causes.
        const int loads = h.server.count("GET /api/sales");
        h.ui.navigator.close(h.ui.navigator.opened.last());
        // The reload need not have reached the server when close() returns, so the comparison is
        // retried until it holds or times out.
        QTRY_COMPARE(h.server.count("GET /api/sales"), loads + 1);

        screen->activate(QStringLiteral("99")); // no such row
        // Still the one call from before: a key without a row must not reach the opener with a
        // made-up id.
        QCOMPARE(asked.size(), 1);
    }

    void statisticsCards_data()
    {
        QTest::addColumn<QJsonObject>("stats");
        QTest::addColumn<QList<SalesStatCard>>("cards");

        // Shared by the rows below, as the text does not depend on any figure.
        const QString stockNote = QStringLiteral("Dessa räknas inte som säljlager och påverkar inte säljresultatet.");
        // Amounts are rounded to whole kr, halves away from zero: 1834.5 gives 1835, 2310.49 gives
        // 2310, 415.5 gives 416, and the loss of -35.5 in the last row gives -36. The 3 unknown
        // costs add "3 saknar inköpspris" to the stock card, and the 3 sold without a price add
        // the closing note, which makes ten cards.
        QTest::newRow("every figure")
            << QJsonObject{{"inventory_count", 12},
                           {"inventory_cost_known", 1834.5},
                           {"inventory_cost_unknown_count", 3},
                           {"active_count", 4},
                           {"queue_count", 7},
                           {"sold_count", 9},
                           {"revenue_total", 5420},
                           {"net_profit_known", 2310.49},
                           {"profit_basis_count", 6},
                           {"month_sold_count", 2},
                           {"month_revenue", 700},
                           {"month_net_profit_known", 415.5},
                           {"kept_count", 5},
                           {"sold_purchase_cost_unknown_count", 3}}
            << QList<SalesStatCard>{
                   heading("Översikt"),
                   metric("store", "Säljlager", "12 objekt", "Känd lagerkostnad 1835 kr · 3 saknar inköpspris"),
                   metric("send", "Aktiva annonser", "4", "7 objekt väntar i Säljkön"),
                   metric("wallet", "Sålda", "9 objekt", "Omsättning 5420 kr"),
                   metric("savings", "Känd nettovinst", "2310 kr",
                          "Beräknad på 6 sålda objekt med registrerat inköpspris. Avgifter och egna fraktkostnader "
                          "är avdragna."),
                   heading("Den här månaden"),
                   metric("calendar", "Försäljning denna månad", "2 objekt",
                          "Omsättning 700 kr · känd nettovinst 416 kr"),
                   heading("Övrigt"),
                   metric("house", "Behålls", "5 objekt", stockNote),
                   {SalesStatCard::Kind::Note, "info",
                    "3 sålda objekt saknar inköpspris. De ingår i omsättningen men inte i “Känd nettovinst”.", "", ""}};
        // Missing keys read as 0 and the cards still appear, nine of them: with no sale lacking a
        // price, the closing note is left out. In the last row a count of 0.5 is cut to 0 and so
        // gives no note either.
        QTest::newRow("empty: every figure 0, no parts about missing prices")
            << QJsonObject()
            << QList<SalesStatCard>{
                   heading("Översikt"),
                   metric("store", "Säljlager", "0 objekt", "Känd lagerkostnad 0 kr"),
                   metric("send", "Aktiva annonser", "0", "0 objekt väntar i Säljkön"),
                   metric("wallet", "Sålda", "0 objekt", "Omsättning 0 kr"),
                   metric("savings", "Känd nettovinst", "0 kr",
                          "Beräknad på 0 sålda objekt med registrerat inköpspris. Avgifter och egna fraktkostnader "
                          "är avdragna."),
                   heading("Den här månaden"),
                   metric("calendar", "Försäljning denna månad", "0 objekt", "Omsättning 0 kr · känd nettovinst 0 kr"),
                   heading("Övrigt"),
                   metric("house", "Behålls", "0 objekt", stockNote)};
        // Counts lose their fraction, a figure of another kind counts as missing, a loss keeps its sign.
        QTest::newRow("odd values")
            << QJsonObject{{"inventory_count", 2.9},
                           {"inventory_cost_known", "450"},
                           {"inventory_cost_unknown_count", 0},
                           {"active_count", QJsonValue::Null},
                           {"net_profit_known", -35.5},
                           {"kept_count", 1.5},
                           {"sold_purchase_cost_unknown_count", 0.5}}
            << QList<SalesStatCard>{
                   heading("Översikt"),
                   metric("store", "Säljlager", "2 objekt", "Känd lagerkostnad 0 kr"),
                   metric("send", "Aktiva annonser", "0", "0 objekt väntar i Säljkön"),
                   metric("wallet", "Sålda", "0 objekt", "Omsättning 0 kr"),
                   metric("savings", "Känd nettovinst", "-36 kr",
                          "Beräknad på 0 sålda objekt med registrerat inköpspris. Avgifter och egna fraktkostnader "
                          "är avdragna."),
                   heading("Den här månaden"),
                   metric("calendar", "Försäljning denna månad", "0 objekt", "Omsättning 0 kr · känd nettovinst 0 kr"),
                   heading("Övrigt"),
                   metric("house", "Behålls", "1 objekt", stockNote)};
    }

    // Runs each row of figures through the whole screen and compares both forms of the result: the
    // cards() list and the row model that the page shows.
    void statisticsCards()
    {
        QFETCH(QJsonObject, stats);
        QFETCH(QList<SalesStatCard>, cards);
        ScreenHarness h;
        h.server.onJson("GET /api/sales/statistics", 200, ScreenHarness::json(stats));
        auto *screen = h.open<SalesStatisticsScreen>(h.workspace());
        runTask(screen->loaded());
        QCOMPARE(screen->status(), LoadStatus::Ready);
        QCOMPARE(texts(screen->cards()), texts(cards));
        // The page's rows say the same.
        QCOMPARE(screen->cardRows()->count(), cards.size());
        // Row 1 is the first metric and row 0 a heading, so both kinds are read through the model.
        // The kind is given as a word there, not as the enum's number.
        QCOMPARE(roleAt(screen->cardRows(), 1, "value"), cards.at(1).value);
        QCOMPARE(roleAt(screen->cardRows(), 0, "kind"), QStringLiteral("heading"));
    }

    void statisticsFailureAndRetry()
    {
        ScreenHarness h;
        // The body holds no "detail", so the screen has to fall back on its own text with the
        // status code, unlike the 503 in the list test.
        h.server.onJson("GET /api/sales/statistics", 500, "{}");
        h.server.onJson("GET /api/sales/statistics", 200, R"({"sold_count": 4})");
        auto *screen = h.open<SalesStatisticsScreen>(h.workspace());
        runTask(screen->loaded());
        QCOMPARE(screen->status(), LoadStatus::Failed);
        QCOMPARE(screen->errorText(), QStringLiteral("Exception: Kunde inte läsa säljstatistiken (500)"));
        screen->refresh();
        QCOMPARE(screen->status(), LoadStatus::Loading);
        runTask(screen->loaded());
        QCOMPARE(screen->status(), LoadStatus::Ready);
        // Index 3 is the sold card: heading, stock and active cards come before it.
        QCOMPARE(screen->cards().at(3).value, QStringLiteral("4 objekt"));
    }

    // The bytes of a year's sales: only that year's sold drafts (by local date), oldest
    // first, amounts with decimal commas, text fields guarded, and the sum row.
    void salesCsvBytes()
    {
        // Drafts 1 to 3 are proper sales. Draft 4 has a sale date but is only published, and draft
        // 5 is sold but has no date to place it in a year; neither may appear in the list of years
        // or in an export.
        const QList<QJsonObject> drafts{
            draft(1,
                  {{"status", "sold"},
                   {"sold_at", "2026-03-05T10:00:00Z"},
                   {"title", "=HYPERLINK(\"x\")"},
                   {"source_sale_price", 500},
                   {"platform_fee", 40},
                   {"seller_shipping_cost", 66.5},
                   {"source_purchase_price", 120.2}}),
            // Sold late on New Year's Eve in UTC: already the new year in Stockholm.
            draft(2,
                  {{"status", "sold"},
                   {"sold_at", "2025-12-31T23:30:00Z"},
                   {"title", "Vas; blå"},
                   {"source_sale_price", 300.5},
                   {"other_costs", 10}}),
            draft(3, {{"status", "sold"}, {"sold_at", "2025-06-01T08:00:00Z"}, {"source_sale_price", 90}}),
            draft(4, {{"status", "published"}, {"sold_at", "2026-02-01T08:00:00Z"}, {"source_sale_price", 70}}),
            draft(5, {{"status", "sold"}, {"sold_at", QJsonValue::Null}, {"source_sale_price", 60}}),
        };
        // Newest first and each year once, although two sales fall in 2026. Draft 2 counts there
        // because 23:30 UTC on 31 December is 00:30 on 1 January in Stockholm.
        QCOMPARE(salescsv::years(drafts), (QList<int>{2026, 2025}));
        const QList<QJsonObject> sales = salescsv::soldIn(drafts, 2026);
        QCOMPARE(sales.size(), 2);
        // Draft 2 comes first by its local date. Its title is quoted because of the semicolon, and
        // its net is empty since the purchase price is unknown. The title that begins with "="
        // gets an apostrophe in front, so a spreadsheet shows it as text, and its quotes are
        // doubled. Its net is 500 - 40 - 66.5 - 120.2 = 273.3. The sum row adds only what is
        // known: 800.5 in sales, but 273.3 in net.
        const QByteArray expected = "\xEF\xBB\xBF"
                                    "Såld;Titel;Id;Försäljningspris;Avgift;Frakt;Övriga kostnader;Inköpspris;Netto\r\n"
                                    "2026-01-01;\"Vas; blå\";P2;300,5;;;10;;\r\n"
                                    "2026-03-05;\"'=HYPERLINK(\"\"x\"\")\";P1;500;40;66,5;;120,2;273,3\r\n"
                                    "Summa;;;800,5;40;66,5;10;120,2;273,3\r\n";
        // Compared as text first, so a failure prints something readable; the byte comparison
        // after it is the strict one.
        QCOMPARE(QString::fromUtf8(salescsv::write(sales)), QString::fromUtf8(expected));
        QCOMPARE(salescsv::write(sales), expected);

        // A year without sales: the header and a sum row with nothing to sum.
        QCOMPARE(salescsv::write({}),
                 QByteArray("\xEF\xBB\xBF"
                            "Såld;Titel;Id;Försäljningspris;Avgift;Frakt;Övriga kostnader;Inköpspris;Netto\r\n"
                            "Summa;;;;;;;;\r\n"));
    }

    // "Exportera försäljning…": a year chosen among those with sales, the save dialog, the file.
    void exportingAYear()
    {
        ScreenHarness h;
        // The screen loads its statistics when opened, so that route needs an answer even though
        // the figures play no part here.
        h.server.onJson("GET /api/sales/statistics", 200, "{}");
        // Two sales in 2026, one in 2025 and an unsold draft that must not be counted in the year
        // options.
        const QList<QJsonObject> drafts{
            draft(1, {{"status", "sold"}, {"sold_at", "2026-03-05T10:00:00Z"}, {"source_sale_price", 500}}),
            draft(2, {{"status", "sold"}, {"sold_at", "2025-05-05T10:00:00Z"}, {"source_sale_price", 200}}),
            draft(3, {{"status", "sold"}, {"sold_at", "2026-04-05T10:00:00Z"}, {"source_sale_price", 100}}),
            draft(4, {{"status", "ready"}})};
        h.server.onJson("GET /api/sales", 200, ScreenHarness::json(drafts));
        auto *screen = h.open<SalesStatisticsScreen>(h.workspace());
        runTask(screen->loaded());

        const QString documents = QDir::home().filePath(QStringLiteral("Documents"));
        // The name has no extension, and its folder is not created in this test. The file must
        // still be found there, with ".csv" added.
        const QString chosen = h.env.dir.filePath(QStringLiteral("skatt/forsaljning"));
        // Option 1 is the second in the list, 2025, so an export that ignored the choice and took
        // the newest year would fail.
        h.ui.dialogs.answer(QVariantMap{{"index", 1}});
        h.ui.saveFiles.answers.enqueue(chosen);
        runTask(screen->_exportSales());
        QCOMPARE(h.ui.dialogs.requests.size(), 1);
        QCOMPARE(h.ui.dialogs.requests.first().args.value("title").toString(),
                 QStringLiteral("Försäljning för vilket år?"));
        // The number of sales follows each year, with the singular form for one.
        QCOMPARE(h.ui.dialogs.requests.first().args.value("options").toStringList(),
                 (QStringList{"2026 (2 försäljningar)", "2025 (1 försäljning)"}));
        QCOMPARE(h.ui.saveFiles.requests.size(), 1);
        QCOMPARE(h.ui.saveFiles.requests.first().title, QStringLiteral("Exportera försäljning"));
        // The suggested name carries the chosen year, not the current one.
        QCOMPARE(h.ui.saveFiles.requests.first().suggestedPath,
                 QDir(documents).filePath(QStringLiteral("plocktornet-forsaljning-2025.csv")));
        const QString written = chosen + QStringLiteral(".csv");
        // value(0) gives an empty string when there is no message, so a silent export fails the
        // comparison instead of reading past the end. The path named is the one with the extension
        // added.
        QCOMPARE(
            h.ui.messages.messages.value(0),
            QStringLiteral("1 försäljning från 2025 exporterades till %1.").arg(QDir::toNativeSeparators(written)));
        QFile file(written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The content is checked against the same functions whose exact bytes salesCsvBytes fixes.
        QCOMPARE(file.readAll(), salescsv::write(salescsv::soldIn(drafts, 2025)));
        // The flag must be cleared when the export ends, ready for the next one.
        QVERIFY(!screen->exporting());

        // Cancelling the year writes and says nothing.
        h.ui.dialogs.answer(std::nullopt);
        runTask(screen->_exportSales());
        // Both counts stay at 1 from the first export: no save dialog was opened and no message
        // added.
        QCOMPARE(h.ui.saveFiles.requests.size(), 1);
        QCOMPARE(h.ui.messages.messages.size(), 1);
    }

    void exportWithoutSalesOrServer()
    {
        // The first export finds a draft but no sale, the second gets a 503. loaded() is not
        // awaited, as the export fetches the drafts itself and does not need the statistics.
        ScreenHarness h;
        h.server.onJson("GET /api/sales/statistics", 200, "{}");
        h.server.onJson("GET /api/sales", 200,
                        ScreenHarness::json(QList<QJsonObject>{draft(1, {{"status", "published"}})}));
        h.server.onJson("GET /api/sales", 503, R"({"detail":"Nere"})");
        auto *screen = h.open<SalesStatisticsScreen>(h.workspace());
        runTask(screen->_exportSales());
        runTask(screen->_exportSales());
        QCOMPARE(h.ui.messages.messages,
                 (QStringList{"Det finns inga sålda objekt att exportera.",
                              "Kunde inte läsa försäljningarna: Exception: Nere"}));
        // Both exports must stop before the year is asked for.
        QVERIFY(h.ui.dialogs.requests.isEmpty());
        QVERIFY(h.ui.saveFiles.requests.isEmpty());
    }
};

// Starts a QCoreApplication without a GUI, so the tests run without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestSalesLists)
#include "test_sales_lists.moc"
