/*
 * Drives the sold, inventory and queue lists and the sales statistics through the whole app, with
 * scripted HTTP answers as the backend. Each test scripts its answers first; load() then starts
 * the app and returns the home screen, whose workspace and ui go to the screens the test pushes.
 * Texts are awaited with the QTRY macros because the answers arrive through the event loop. The
 * same five sample drafts feed all three tests, so the expected texts can be worked out from their
 * fields.
 */
#include "FakeServer.h"
#include "PageChecks.h"
#include "ScreenHarness.h"
#include "TestEnv.h"

#include "AppMain.h"
#include "Bootstrap.h"
#include "PlocktornApp.h"
#include "screens/HomeScreen.h"
#include "screens/PlaceholderScreen.h"
#include "screens/SalesQueueScreen.h"
#include "screens/SalesStatisticsScreen.h"
#include "screens/StackNavigator.h"
#include "services/SettingsService.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

namespace {

// Gives the PNG bytes of a thumbnail: a 96 by 96 square with a darker rectangle centred in it, 24
// pixels in from the sides and 16 from top and bottom.
QByteArray picture(const QColor &colour)
{
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setBrush(colour.darker(140));
    painter.drawRect(24, 16, 48, 64);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds one sale as JSON; id 4 gives public_id P4, the name in the thumbnail routes of init().
// Entries in extra are inserted last, so they replace an id or public_id given here.
QJsonObject draft(qint64 id, const QJsonObject &extra)
{
    QJsonObject object{{"id", id}, {"public_id", QStringLiteral("P%1").arg(id)}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// Draft 1 is sold with every amount known, so its net is 500 - 120 - 40 = 340. Draft 2 has a title
// of spaces and is expected under its source_title, without a net because its purchase price is
// absent. Drafts 3 and 4 are ready and published; draft 5 has no status and is expected as
// "Utkast". Changing an amount, status or date here changes texts expected in several tests.
QList<QJsonObject> sampleDrafts()
{
    return {
        draft(1,
              {{"title", "Teakbyrå med tre lådor, svensk design från 1960-talet"},
               {"status", "sold"},
               {"sold_at", "2026-03-05T10:00:00Z"},
               {"source_sale_price", 500},
               {"source_purchase_price", 120},
               {"platform_fee", 40}}),
        draft(2,
              {{"title", "  "},
               {"source_title", "Kristallvas"},
               {"status", "sold"},
               {"sold_at", "2025-11-20T10:00:00Z"},
               {"source_sale_price", 300}}),
        draft(3, {{"title", "Rörstrand mugg"}, {"status", "ready"}, {"suggested_price", 150}}),
        draft(4,
              {{"title", "Bordslampa i mässing"},
               {"status", "published"},
               {"suggested_price", 450},
               {"source_purchase_price", 60}}),
        draft(5, {{"title", "Vinylskivor, 12 st"}}),
    };
}

} // namespace

// The sales lists and the statistics in a real window; any QML warning fails. With
// PLOCKTORN_SCREENSHOT_DIR set, screenshots are saved.
class TestSalesPages : public QObject {
    Q_OBJECT
    TestEnv *env = nullptr;
    FakeServer *server = nullptr;
    std::unique_ptr<PlocktornApp> app;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

    // Stores user 3 and a token pair before the app is built, so that its start finds a signed-in
    // user pointed at the fake server. Returns null when no window came up or the top screen is
    // not a HomeScreen, so callers check the result before using it.
    HomeScreen *load()
    {
        runTask(SettingsService().save(QStringLiteral("Cilla Lind"), QStringLiteral("member"), server->baseUrl(), 3,
                                       QStringLiteral("cilla")));
        runTask(env->session().saveTokens(QStringLiteral("A"), QStringLiteral("R")));
        app = std::make_unique<PlocktornApp>(env->secrets);
        engine = std::make_unique<QQmlApplicationEngine>();
        window = showAppWindow(*engine, *app);
        if (!window)
            return nullptr;
        window->requestActivate();
        if (!QTest::qWaitForWindowActive(window))
            qWarning("the window did not become active");
        runTask(app->bootstrap()->finished());
        return qobject_cast<HomeScreen *>(app->bootstrap()->navigator()->top());
    }

    StackNavigator *navigator() const { return app->bootstrap()->navigator(); }
    QQuickItem *shown(const QString &text) const { return findInWindow(window, text); }
    void screenshot(const QString &name) { QVERIFY(saveScreenshot(window, name, 500)); }

    template<typename S>
    S *push(S *screen)
    {
        // The result of open() is not waited on, so callers must wait for the screen's texts
        // before they examine it.
        auto shownScreen = navigator()->open(screen);
        Q_UNUSED(shownScreen);
        return screen;
    }

    // The visible items whose QML type is `type` (FindThumbnail, ListView, …).
    QList<QQuickItem *> itemsOfType(const char *type) const
    {
        QList<QQuickItem *> found;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            // An item under a hidden parent reports itself as not visible too, so skipping the
            // whole subtree loses nothing.
            if (!item->isVisible())
                return;
            // className() of a QML type carries a generated suffix after the name, hence the
            // prefix match. C++ types go by their class name, such as QQuickListView.
            if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(type)))
                found.append(item);
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(window->contentItem());
        return found;
    }

private Q_SLOTS:
    void initTestCase() { collectWarnings(); }

    void init()
    {
        env = new TestEnv;
        server = new FakeServer;
        // Only P1 and P4 have a picture; thumbnails of the other drafts get the server's 404.
        server->on("GET /api/finds/P1/thumbnail", FakeServer::json(200, picture(QColor("#a1887f")), "image/png"));
        server->on("GET /api/finds/P4/thumbnail", FakeServer::json(200, picture(QColor("#80cbc4")), "image/png"));
        // Drops what was collected earlier, so that cleanup() judges this test alone.
        takeWarnings();
    }

    void cleanup()
    {
        // The engine goes before the app whose objects its QML uses, and the server and env
        // outlive both. Warnings are taken last, so one raised during teardown fails the test as
        // well.
        engine.reset();
        app.reset();
        delete server;
        delete env;
        const QStringList warnings = takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void salesLists()
    {
        server->onJson("GET /api/sales", 200, ScreenHarness::json(sampleDrafts()));
        HomeScreen *home = load();
        QVERIFY(home);
        QList<qint64> opened;
        // Notes the id of the activated row and gives the navigator a simple screen to show in
        // place of the real draft.
        auto opener = [&](qint64 saleId, const QString &) -> Screen * {
            opened.append(saleId);
            return new PlaceholderScreen(QStringLiteral("Utkast"), QStringLiteral("SaleDraftScreen"),
                                         QString::number(saleId), home->ui());
        };
        auto *sold = push(new SalesQueueScreen(home->workspace(), QStringLiteral("sold"), opener, home->ui()));
        QTRY_VERIFY(shown(QStringLiteral("Sålt 500 kr · Netto 340 kr")));
        QVERIFY(shown(QStringLiteral("Sålda")));
        QVERIFY(shown(QStringLiteral("Kristallvas")));
        QVERIFY(shown(QStringLiteral("Sålt 300 kr")));
        QVERIFY(!shown(QStringLiteral("Rörstrand mugg")));
        const QList<QQuickItem *> thumbnails = itemsOfType("FindThumbnail");
        QCOMPARE(thumbnails.size(), 2);
        QCOMPARE(thumbnails.first()->size(), QSizeF(62, 62));
        screenshot(QStringLiteral("sales-sold"));

        // The row is reached by keyboard; Enter opens the draft, and coming back reloads.
        QQuickItem *list = itemsOfType("QQuickListView").value(0);
        QVERIFY(list);
        list->forceActiveFocus();
        // Index 1 is the second sold row, draft 2, so opened must end up holding just 2.
        list->setProperty("currentIndex", 1);
        // Counted before the key press, so that loads + 1 afterwards means one reload on return.
        const int loads = server->count("GET /api/sales");
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(opened, QList<qint64>{2});
        QTRY_VERIFY(qobject_cast<PlaceholderScreen *>(navigator()->top()));
        navigator()->back();
        QTRY_COMPARE(server->count("GET /api/sales"), loads + 1);
        QTRY_COMPARE(navigator()->top(), static_cast<Screen *>(sold));
        QTRY_VERIFY(shown(QStringLiteral("Kristallvas")));

        // A screen reader hears each row's title and its subtitle.
        bool heard = false;
        for (QAccessibleInterface *accessible : accessibleTree(window)) {
            if (accessible->text(QAccessible::Name) == QLatin1String("Kristallvas")
                && accessible->text(QAccessible::Description) == QStringLiteral("Sålt 300 kr"))
                heard = true;
        }
        QVERIFY(heard);
        navigator()->back();

        // An absent purchase price shows as a dash, while an absent suggested price drops its part
        // of the line: draft 4 has both, draft 3 only the suggestion, draft 5 neither.
        push(new SalesQueueScreen(home->workspace(), QStringLiteral("inventory"), opener, home->ui()));
        QTRY_VERIFY(shown(QStringLiteral("Aktiv · Inköp 60 kr · Prisidé 450 kr")));
        QVERIFY(shown(QStringLiteral("Redo · Inköp – · Prisidé 150 kr")));
        QVERIFY(shown(QStringLiteral("Utkast · Inköp –")));
        screenshot(QStringLiteral("sales-inventory"));
    }

    // The empty text, and a failure that offers "Försök igen", which loads again.
    void emptyAndFailedLists()
    {
        // Answers are used up in this order: the first load gets the empty list, F5 the 503, the
        // retry the drafts. Another request to this route in between would shift them.
        server->onJson("GET /api/sales", 200, "[]");
        server->onJson("GET /api/sales", 503, R"({"detail":"Servern startar om"})");
        server->onJson("GET /api/sales", 200, ScreenHarness::json(sampleDrafts()));
        HomeScreen *home = load();
        QVERIFY(home);
        auto *queue = push(new SalesQueueScreen(home->workspace(), QStringLiteral("queue"), {}, home->ui()));
        QTRY_VERIFY(shown(QStringLiteral("Säljkön är tom.\n\nÖppna ett fynd under Mina fynd och välj “Sälj detta”.")));
        QVERIFY(!shown(QStringLiteral("Försök igen")));
        screenshot(QStringLiteral("sales-queue-empty"));

        QTest::keyClick(window, Qt::Key_F5);
        QTRY_VERIFY(shown(QStringLiteral("Exception: Servern startar om")));
        QQuickItem *retry = shown(QStringLiteral("Försök igen"));
        QVERIFY(retry);
        screenshot(QStringLiteral("sales-queue-failed"));
        QMetaObject::invokeMethod(retry, "clicked");
        QTRY_VERIFY(shown(QStringLiteral("Redo · 150 kr")));
        QVERIFY(shown(QStringLiteral("Utkast")));
        // Drafts 3 and 5 are in the queue; the two sold ones and the published one are not.
        QCOMPARE(queue->rows()->count(), 2);
        screenshot(QStringLiteral("sales-queue"));
    }

    void statistics()
    {
        // The counts fit together: 9 sold less 6 with a profit basis leaves the 3 without a
        // purchase price. The known cost of 1834.5 is expected rounded up, as 1835.
        server->onJson("GET /api/sales/statistics", 200,
                       ScreenHarness::json(QJsonObject{{"inventory_count", 12},
                                                       {"inventory_cost_known", 1834.5},
                                                       {"inventory_cost_unknown_count", 3},
                                                       {"active_count", 4},
                                                       {"queue_count", 7},
                                                       {"sold_count", 9},
                                                       {"revenue_total", 5420},
                                                       {"net_profit_known", 2310},
                                                       {"profit_basis_count", 6},
                                                       {"month_sold_count", 2},
                                                       {"month_revenue", 700},
                                                       {"month_net_profit_known", 415},
                                                       {"kept_count", 5},
                                                       {"sold_purchase_cost_unknown_count", 3}}));
        // The statistics answer holds no years; the year counts offered by the export come from
        // the sold_at dates in this list.
        server->onJson("GET /api/sales", 200, ScreenHarness::json(sampleDrafts()));
        HomeScreen *home = load();
        QVERIFY(home);
        auto *stats = push(new SalesStatisticsScreen(home->workspace(), home->ui()));
        QTRY_VERIFY(shown(QStringLiteral("Känd lagerkostnad 1835 kr · 3 saknar inköpspris")));
        for (const char *text : {"Säljstatistik", "Översikt", "Säljlager", "12 objekt", "Aktiva annonser",
                                 "7 objekt väntar i Säljkön", "Känd nettovinst", "2310 kr", "Den här månaden"})
            QVERIFY2(shown(QString::fromUtf8(text)), text);
        // Headings are headings to a screen reader.
        QStringList headings;
        for (QAccessibleInterface *accessible : accessibleTree(window)) {
            if (accessible->role() == QAccessible::Heading)
                headings.append(accessible->text(QAccessible::Name));
        }
        QCOMPARE(headings.mid(0, 2), (QStringList{"Översikt", "Den här månaden"}));
        screenshot(QStringLiteral("sales-statistics"));

        // The end of the list: the note on sold objects without purchase price and the export.
        QQuickItem *list = itemsOfType("QQuickListView").value(0);
        QVERIFY(list);
        // A ListView creates its delegates only around the viewport, so the last rows can be found
        // only after scrolling there.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_VERIFY(shown(QStringLiteral("Exportera försäljning…")));
        QVERIFY(shown(
            QStringLiteral("3 sålda objekt saknar inköpspris. De ingår i omsättningen men inte i “Känd nettovinst”.")));
        QVERIFY(shown(QStringLiteral("5 objekt")));
        screenshot(QStringLiteral("sales-statistics-end"));

        // The export asks for a year among those with sales.
        QMetaObject::invokeMethod(shown(QStringLiteral("Exportera försäljning…")), "clicked");
        QTRY_VERIFY(shown(QStringLiteral("Försäljning för vilket år?")));
        // Drafts 1 and 2 were sold in different years, one in each; the unsold drafts add nothing.
        QVERIFY(shown(QStringLiteral("2026 (1 försäljning)")));
        QVERIFY(shown(QStringLiteral("2025 (1 försäljning)")));
        QVERIFY(stats->exporting());
        screenshot(QStringLiteral("sales-export-year"));
        // Cancelling must end the export as well as close the question, so both are checked.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!stats->exporting());
        QVERIFY(!shown(QStringLiteral("Försäljning för vilket år?")));
    }
};

// Written out so that configureApplication() runs after the QGuiApplication exists and before the
// first test. The result of qExec becomes the exit code, 0 when nothing failed.
int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    configureApplication();
    TestSalesPages test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_sales_pages.moc"
