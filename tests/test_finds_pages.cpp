/*
 * Runs the whole app with its QML pages in a real window against a fake server, acts on it with
 * keys, mouse and control signals, and reads the result from the visible items. For each test
 * init() makes the environment and the server, the test registers its replies, and load() then
 * starts the app and hands back the home screen. Replies come before load() because the home page
 * itself reads finds. Pages change through the event loop, so most results are waited for with the
 * QTRY macros. cleanup() takes everything down and fails the test on collected warnings.
 */
#include "FakeServer.h"
#include "PageChecks.h"
#include "ScreenHarness.h"
#include "TestEnv.h"

#include "AppMain.h"
#include "Bootstrap.h"
#include "PlocktornApp.h"
#include "platform/QmlUi.h"
#include "screens/BookListsScreen.h"
#include "screens/FindDetailScreen.h"
#include "screens/FindsScreen.h"
#include "screens/HomeScreen.h"
#include "screens/StackNavigator.h"
#include "screens/TrashScreen.h"
#include "services/SettingsService.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include <functional>

namespace {

// Draws a thumbnail in memory and returns it as PNG bytes, so the tests need no image files.
QByteArray picture(const QColor &colour)
{
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    // A circle in a darker shade makes the picture recognisable in screenshots, where a plain
    // square could pass for a background.
    painter.setBrush(colour.darker(140));
    painter.drawEllipse(20, 20, 56, 56);
    // The painter must let go of the image before it is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes straight into "bytes" and has to be open for writing before save() can use
    // it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Later tests count on these values. F1 is the only favourite, F1 and F4 share a place, F3 has no
// title, and F4 alone has a sale price: 300 minus 80 gives the result of 220 in the statistics.
QList<QJsonObject> sampleFinds()
{
    return {
        ScreenHarness::find("F1",
                            {{"title", "Teakbyrå med tre lådor, svensk design från 1960-talet i fint skick"},
                             {"kind", "antique"},
                             {"verdict", "buy"},
                             {"is_favorite", true},
                             {"quick_summary", "Välbevarad byrå, små repor på ovansidan. Säljs ofta för 1500–2500 kr."},
                             {"source_place_name", "Myrorna Hornstull"},
                             {"purchase_state", "bought"},
                             {"purchase_price", 450},
                             {"estimated_value_low", 1500},
                             {"estimated_value_high", 2500}}),
        ScreenHarness::find("F2",
                            {{"title", "Lådor med elektronik"},
                             {"kind", "electronics"},
                             {"verdict", "harvest_parts"},
                             {"is_multi_object", true},
                             {"multi_object_count", 5},
                             {"source_place_name", " Ärvinge loppis "},
                             {"purchase_state", "left"}}),
        ScreenHarness::find("F3", {{"title", QJsonValue::Null}, {"kind", "book"}, {"status", "analyzing"}}),
        ScreenHarness::find("F4",
                            {{"title", "Kristallvas"},
                             {"kind", "second_hand"},
                             {"verdict", "price_dependent"},
                             {"source_place_name", "Myrorna Hornstull"},
                             {"purchase_state", "bought"},
                             {"purchase_price", 80},
                             {"sale_price", 300}}),
    };
}

} // namespace

// The finds list, its sheets, the trash and the book lists in a real window; any QML
// warning fails. With PLOCKTORN_SCREENSHOT_DIR set, screenshots are saved.
class TestFindsPages : public QObject {
    Q_OBJECT
    TestEnv *env = nullptr;
    // Made in init() and deleted in cleanup(). A test may delete it earlier to go offline, but
    // must then set it to null.
    FakeServer *server = nullptr;
    // Built before the engine and taken down after it, since the pages use the app's objects.
    std::unique_ptr<PlocktornApp> app;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Set by each load() and not deleted here; it must not be used once the engine is gone.
    QQuickWindow *window = nullptr;

    // Starts the app as a signed-in member and returns the home screen. The result is null when no
    // window came up or another screen is on top, so callers check it before going on.
    HomeScreen *load()
    {
        // Settings and tokens are stored before the app is built, because it starts from what it
        // finds stored.
        runTask(SettingsService().save(QStringLiteral("Cilla Lind"), QStringLiteral("member"), server->baseUrl(), 3,
                                       QStringLiteral("cilla")));
        runTask(env->session().saveTokens(QStringLiteral("A"), QStringLiteral("R")));
        app = std::make_unique<PlocktornApp>(env->secrets);
        engine = std::make_unique<QQmlApplicationEngine>();
        window = showAppWindow(*engine, *app);
        if (!window)
            return nullptr;
        window->requestActivate();
        // Key presses and focus checks depend on an active window. Failing to get one is only
        // reported, so that tests without such needs can still run.
        if (!QTest::qWaitForWindowActive(window))
            qWarning("the window did not become active");
        // The navigator's top screen is settled only once the start has finished.
        runTask(app->bootstrap()->finished());
        return qobject_cast<HomeScreen *>(app->bootstrap()->navigator()->top());
    }

    StackNavigator *navigator() const { return app->bootstrap()->navigator(); }

    // Null when no visible item has the text, so the result serves both as a condition and as the
    // control to act on.
    QQuickItem *shown(const QString &text) const { return findInWindow(window, text); }

    // Every visible text item that holds `part`.
    QList<QQuickItem *> shownContaining(const QString &part) const
    {
        QList<QQuickItem *> found;
        // Climbs to the topmost item, so that anything placed beside the content item is searched
        // too.
        QQuickItem *root = window->contentItem();
        while (root->parentItem())
            root = root->parentItem();
        // A std::function captured by reference lets the lambda call itself for the children.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            // Children of an invisible item are invisible as well, so the whole branch can be
            // skipped.
            if (!item->isVisible())
                return;
            // An item without a "text" property gives an empty string here and so does not match.
            if (item->property("text").toString().contains(part))
                found.append(item);
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(root);
        return found;
    }

    // A failed QVERIFY leaves only this helper. The test is marked as failed but carries on with
    // its next statement.
    void screenshot(const QString &name) { QVERIFY(saveScreenshot(window, name, 500)); }

    // The server holds this one find, without photos, runs or candidates.
    void serveOnly(const QJsonObject &find)
    {
        const QString route = QStringLiteral("GET /api/finds/") + find.value("public_id").toString();
        server->onJson("GET /health", 200, "{}");
        server->onJson("GET /api/finds", 200, ScreenHarness::json(QList<QJsonObject>{find}));
        server->onJson(route, 200, ScreenHarness::json(find));
        // The detail page's four lists are answered as empty, so that it can load completely.
        for (const char *list : {"images", "candidates", "components", "ai-history"})
            server->onJson(route + u'/' + QLatin1String(list), 200, "[]");
    }

    // The visible tool button with this tooltip (its accessible name).
    QQuickItem *button(const QString &tip) const
    {
        QQuickItem *root = window->contentItem();
        while (root->parentItem())
            root = root->parentItem();
        // Goes depth first and stops at the first match; null means that no visible button has the
        // tip, which the tests also use to check that one is absent.
        std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *item) -> QQuickItem * {
            if (!item->isVisible())
                return nullptr;
            if (item->property("tip").toString() == tip)
                return item;
            for (QQuickItem *child : item->childItems()) {
                if (QQuickItem *found = walk(child))
                    return found;
            }
            return nullptr;
        };
        return walk(root);
    }

    // Types `text` key by key into the focused item.
    void type(const QString &text)
    {
        // The key code comes from the upper-case letter, as Qt numbers its keys: 'm' gives 0x4D,
        // Qt::Key_M. The text of the event keeps the letter as written, and that is what the field
        // inserts.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }

    // Opens the screen without waiting for the task, so callers wait for a text on the page
    // instead. Returning the pointer with its own type lets them call the methods of that screen.
    template<typename S>
    S *push(S *screen)
    {
        auto shownScreen = navigator()->open(screen);
        Q_UNUSED(shownScreen);
        return screen;
    }

private Q_SLOTS:
    void initTestCase() { collectWarnings(); }

    void init()
    {
        env = new TestEnv;
        server = new FakeServer;
        // Only F1 and F4 get a thumbnail route here.
        server->on("GET /api/finds/F1/thumbnail", FakeServer::json(200, picture(QColor("#a1887f")), "image/png"));
        server->on("GET /api/finds/F4/thumbnail", FakeServer::json(200, picture(QColor("#80cbc4")), "image/png"));
        // Empties the collected warnings, so a test answers only for those that appear after this
        // point.
        takeWarnings();
    }

    void cleanup()
    {
        // The engine goes first, as its pages still refer to the app; the app goes before the
        // environment whose secrets it was given.
        engine.reset();
        app.reset();
        // Does nothing after the offline test, which leaves a null pointer here.
        delete server;
        delete env;
        // Read last, so that warnings raised while the pages are torn down count as well.
        const QStringList warnings = takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // Walks through the list in one session: reloads, the filter sheet, the statistics, and
    // selection by call and by keyboard. Each part starts from the state the one before it left,
    // so their order matters.
    void findsListSheetsAndSelection()
    {
        server->onJson("GET /api/finds", 200, ScreenHarness::json(sampleFinds()));
        HomeScreen *home = load();
        QVERIFY(home);
        auto *finds = push(new FindsScreen(home->workspace(), 3, FindsScreen::DetailFactory(), home->ui()));
        QTRY_VERIFY(shown(QStringLiteral("Kristallvas")));
        QVERIFY(shown(QStringLiteral("Flera · 5")));
        QVERIFY(shown(QStringLiteral("Myrorna Hornstull")));
        QVERIFY(shown(QStringLiteral("Second hand · Köp")));
        screenshot(QStringLiteral("finds-list"));

        // F5 reloads.
        const int loads = server->count("GET /api/finds");
        QTest::keyClick(window, Qt::Key_F5);
        QTRY_COMPARE(server->count("GET /api/finds"), loads + 1);
        QTRY_VERIFY(shown(QStringLiteral("Kristallvas")));

        // Pulling the list down with the mouse reloads.
        QQuickItem *row = shown(QStringLiteral("Kristallvas"));
        // Starts 4 pixels below the top of the title, in the middle of its width, given in scene
        // coordinates as the mouse events need.
        const QPoint from = row->mapToScene(QPointF(row->width() / 2, 4)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        // Twenty moves of 12 pixels make a pull of 240. The pauses let the list see a drag in
        // progress instead of a single jump.
        for (int step = 1; step <= 20; ++step) {
            QTest::mouseMove(window, from + QPoint(0, step * 12));
            QTest::qWait(10);
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, from + QPoint(0, 240));
        QTRY_COMPARE(server->count("GET /api/finds"), loads + 2);
        QTRY_VERIFY(shown(QStringLiteral("Kristallvas")));

        // The filter sheet and its calendar.
        finds->handleMenu(QStringLiteral("filters"));
        QTRY_VERIFY(shown(QStringLiteral("Filtrera Mina fynd")));
        QVERIFY(shown(QStringLiteral("Från datum")));
        screenshot(QStringLiteral("filter-sheet"));
        // Emits the control's signal by name, so the check does not depend on where the control
        // lies in the sheet.
        QMetaObject::invokeMethod(shown(QStringLiteral("Från datum")), "clicked");
        // The cancel button is accepted too, so the check does not hang on which month the
        // calendar opens at.
        QTRY_VERIFY(shown(QStringLiteral("december 2026")) || shown(QStringLiteral("Avbryt")));
        screenshot(QStringLiteral("filter-calendar"));
        QTest::keyClick(window, Qt::Key_Escape); // the calendar only
        QTRY_VERIFY(!shown(QStringLiteral("Avbryt")));
        QVERIFY(shown(QStringLiteral("Filtrera Mina fynd")));
        // In Qt Quick Controls toggle() changes the state but does not emit toggled, which is sent
        // for user actions. Both are invoked to act like a tap.
        QMetaObject::invokeMethod(shown(QStringLiteral("Bara favoriter")), "toggle");
        QMetaObject::invokeMethod(shown(QStringLiteral("Bara favoriter")), "toggled");
        QMetaObject::invokeMethod(shown(QStringLiteral("Visa fynd")), "clicked");
        QTRY_VERIFY(!shown(QStringLiteral("Filtrera Mina fynd")));
        // F4 is no favourite, so its disappearance shows that the filter has been applied.
        QTRY_VERIFY(!shown(QStringLiteral("Kristallvas")));
        QVERIFY(finds->filtersSet());
        screenshot(QStringLiteral("finds-filtered"));

        finds->handleMenu(QStringLiteral("stats"));
        QTRY_VERIFY(shown(QStringLiteral("Fynd per inköpsplats")));
        // The favourites filter is still on and hides F4, yet its 220 kr is counted: the
        // statistics cover more than the filtered rows.
        QVERIFY(shown(QStringLiteral("Realiserat resultat 220 kr")));
        screenshot(QStringLiteral("place-stats"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!shown(QStringLiteral("Fynd per inköpsplats")));

        finds->clearFilters();
        QTRY_VERIFY(shown(QStringLiteral("Kristallvas")));
        // Selected in another order than the rows stand in; the later check expects F4, F2, F1,
        // the order of choosing.
        finds->toggleSelected(QStringLiteral("F4"));
        finds->toggleSelected(QStringLiteral("F2"));
        QTRY_VERIFY(shown(QStringLiteral("2 valda")));
        screenshot(QStringLiteral("finds-selection"));
        // A screen reader finds one check box per row, named by the row's title, with its state.
        QMap<QString, bool> boxes;
        // Keyed by accessible name, so two boxes with the same name would fall together into one
        // entry.
        for (QAccessibleInterface *accessible : accessibleTree(window)) {
            if (accessible->role() == QAccessible::CheckBox && accessible->state().checkable)
                boxes.insert(accessible->text(QAccessible::Name), accessible->state().checked);
        }
        // F3 has a null title and goes by its id.
        const QMap<QString, bool> expected{
            {QStringLiteral("Teakbyrå med tre lådor, svensk design från 1960-talet i fint skick"), false},
            {QStringLiteral("Lådor med elektronik"), true},
            {QStringLiteral("F3"), false},
            {QStringLiteral("Kristallvas"), true}};
        QCOMPARE(boxes, expected);

        // Space toggles the current row from the keyboard.
        window->contentItem()->forceActiveFocus();
        // Climbs from the row's text to the list view around it, which is the item that has the
        // current row and takes the keys.
        QQuickItem *list = shown(QStringLiteral("Kristallvas"))->parentItem();
        while (list && !list->inherits("QQuickListView"))
            list = list->parentItem();
        QVERIFY(list);
        list->forceActiveFocus();
        // Row 0 is F1, the first of the sample finds.
        list->setProperty("currentIndex", 0);
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(finds->selection(), (QStringList{"F4", "F2", "F1"}));

        // Escape leaves selection mode first, as "Avsluta flerval" does; the next one
        // leaves the list.
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(finds->selection().isEmpty());
        QCOMPARE(navigator()->top(), static_cast<Screen *>(finds));
        QTRY_VERIFY(shown(QStringLiteral("Mina fynd")));
        // Enter is the row's own key (it opens the row), never taken for a press of Space,
        // which would select it.
        list->forceActiveFocus();
        list->setProperty("currentIndex", 0);
        QTest::keyClick(window, Qt::Key_Return);
        // Nothing should happen here, and that cannot be waited for, so the event loop gets a
        // fixed time before the check.
        QTest::qWait(100);
        QVERIFY(!finds->selectionMode());
        QVERIFY(finds->selection().isEmpty());
        // The list was given an empty detail factory and Return put no page on top of it, so a
        // single Escape leads home.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(navigator()->top(), static_cast<Screen *>(home));
    }

    // Ctrl+F opens the search with the focus in its field, typing narrows the rows and the
    // title counts them, a query without hits offers to clear it, Escape empties and closes.
    // In selection mode "Ändra valda…" changes the selected finds with its progress shown.
    void searchAndBulkEditOnThePage()
    {
        server->onJson("GET /api/finds", 200, ScreenHarness::json(sampleFinds()));
        // The two changes must take long enough for each progress text to be seen before the next
        // one replaces it.
        for (const char *id : {"F2", "F4"})
            server->on(QStringLiteral("PATCH /api/finds/%1").arg(QLatin1String(id)),
                       FakeServer::Script{FakeServer::json(200, ScreenHarness::json(ScreenHarness::find(id))), 600});
        HomeScreen *home = load();
        QVERIFY(home);
        auto *finds = push(new FindsScreen(home->workspace(), 3, FindsScreen::DetailFactory(), home->ui()));
        QTRY_VERIFY(shown(QStringLiteral("Kristallvas")));
        QVERIFY(!button(QStringLiteral("Stäng sökningen")));

        QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(button(QStringLiteral("Stäng sökningen")));
        // Nothing has been clicked, so this also proves that the shortcut moved the focus. type()
        // depends on it, since the window sends keys to the focused item.
        QQuickItem *field = window->activeFocusItem();
        QVERIFY(field && field->inherits("QQuickTextField"));
        QCOMPARE(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name), QStringLiteral("Sök"));
        type(QStringLiteral("myrorna"));
        // Compared without waiting: the query follows each key at once, while the rows may take a
        // moment longer.
        QCOMPARE(finds->query(), QStringLiteral("myrorna"));
        // F1 and F4 match through their place, not their title.
        QTRY_VERIFY(shown(QStringLiteral("2 av 4 fynd")));
        QVERIFY(shown(QStringLiteral("Kristallvas")));
        QTRY_VERIFY(!shown(QStringLiteral("Lådor med elektronik")));
        screenshot(QStringLiteral("finds-search"));

        // The field now holds "myrorna ärvinge". Each word matches some find but no find has both,
        // so all the words must match.
        type(QStringLiteral(" ärvinge"));
        QTRY_VERIFY(shown(QStringLiteral("Inga fynd matchar sökningen.")));
        QVERIFY(shown(QStringLiteral("Rensa sökning")));
        screenshot(QStringLiteral("finds-search-empty"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!finds->searchOpen());
        QCOMPARE(finds->query(), QString());
        QTRY_VERIFY(shown(QStringLiteral("Lådor med elektronik")));
        QVERIFY(shown(QStringLiteral("Mina fynd")));
        QCOMPARE(navigator()->top(), static_cast<Screen *>(finds)); // Escape closed only the search

        // The app bar's search action opens it again; "Rensa sökning" clears it.
        QVERIFY(!button(QStringLiteral("Stäng sökningen")));
        QMetaObject::invokeMethod(button(QStringLiteral("Sök")), "clicked");
        QTRY_VERIFY(finds->searchOpen());
        type(QStringLiteral("kandelaber"));
        QTRY_VERIFY(shown(QStringLiteral("Rensa sökning")));
        QMetaObject::invokeMethod(shown(QStringLiteral("Rensa sökning")), "clicked");
        QTRY_VERIFY(shown(QStringLiteral("Kristallvas")));
        // Clearing from the empty state also closes the search field.
        QVERIFY(!finds->searchOpen());

        finds->toggleSelected(QStringLiteral("F4"));
        finds->toggleSelected(QStringLiteral("F2"));
        QTRY_VERIFY(shown(QStringLiteral("2 valda")));
        QMetaObject::invokeMethod(button(QStringLiteral("Ändra valda…")), "clicked");
        QTRY_VERIFY(shown(QStringLiteral("Ändra 2 fynd")));
        QVERIFY(shown(QStringLiteral("Ändra favorit")));
        screenshot(QStringLiteral("finds-bulk-edit"));
        QQuickItem *favourite = shown(QStringLiteral("Ändra favorit"));
        QMetaObject::invokeMethod(favourite, "toggle");
        QMetaObject::invokeMethod(favourite, "toggled");
        QMetaObject::invokeMethod(shown(QStringLiteral("Ändra")), "clicked");
        QTRY_VERIFY(shown(QStringLiteral("Ändrar 1 av 2…")));
        // The progress is shown on the page itself, after the dialog has closed.
        QTRY_VERIFY(!shown(QStringLiteral("Ändra favorit"))); // the dialog has gone
        screenshot(QStringLiteral("finds-bulk-edit-progress"));
        QTRY_VERIFY(shown(QStringLiteral("Ändrar 2 av 2…")));
        QTRY_VERIFY(shown(QStringLiteral("2 fynd ändrades.")));
        // Only the field that was switched on in the dialog is sent; the others are left out of
        // the request.
        QCOMPARE(server->requestsTo("PATCH /api/finds/F4").value(0).body, QByteArray(R"({"is_favorite":true})"));
        QVERIFY(!finds->selectionMode());
    }

    // While the server cannot be reached the kept finds can still be searched: the search
    // stands under the offline banner, and "Ändra valda…" waits for the server.
    void searchOverKeptFindsWhileOffline()
    {
        server->onJson("GET /api/finds", 200, ScreenHarness::json(sampleFinds()));
        HomeScreen *home = load();
        QVERIFY(home);
        auto *finds = push(new FindsScreen(home->workspace(), 3, FindsScreen::DetailFactory(), home->ui()));
        QTRY_VERIFY(shown(QStringLiteral("Kristallvas")));
        // The first load must be complete, or there would be no finds to keep when the server goes
        // away.
        runTask(finds->loaded());
        // Deleting the server makes the next request fail to connect. The null pointer keeps
        // cleanup() from deleting it twice.
        delete server;
        server = nullptr;
        finds->refresh();
        QTRY_VERIFY(finds->offline()->active());
        QQuickItem *banner = shownContaining(QStringLiteral("Servern nås inte")).value(0);
        QVERIFY(banner);

        QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(button(QStringLiteral("Stäng sökningen")));
        type(QStringLiteral("kristall"));
        QTRY_VERIFY(shown(QStringLiteral("1 av 4 fynd")));
        QTRY_VERIFY(!shown(QStringLiteral("Lådor med elektronik")));
        QQuickItem *field = window->activeFocusItem();
        // Compares the top of the field with the bottom edge of the banner, both in scene
        // coordinates because the items have different parents.
        QVERIFY(field->mapToScene(QPointF()).y() > banner->mapToScene(QPointF(0, banner->height())).y());
        QQuickItem *row = shown(QStringLiteral("Kristallvas"));
        QVERIFY(row->mapToScene(QPointF()).y() > field->mapToScene(QPointF(0, field->height())).y());
        screenshot(QStringLiteral("finds-search-offline"));

        finds->toggleSelected(QStringLiteral("F4"));
        QTRY_VERIFY(button(QStringLiteral("Ändra valda…")));
        // The action stays visible in selection mode but is disabled while the server is away.
        QVERIFY(!button(QStringLiteral("Ändra valda…"))->isEnabled());
    }

    // A refusal with megabytes of "detail" is shown cut, at once: laying the whole text
    // out froze the window for minutes.
    void aHugeRefusalIsShownCut()
    {
        const QByteArray detail(2'000'000, 'x');
        // The two raw literals close around two million letters to form one valid JSON object.
        server->onJson("GET /api/finds", 500, R"({"detail":")" + detail + R"("})");
        HomeScreen *home = load();
        QVERIFY(home);
        // The uncut text is expected in the log. This must be set up before the page loads, and
        // the test fails if the message never comes.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Hela feltexten: Exception: x+$")));
        QElapsedTimer clock;
        clock.start();
        push(new FindsScreen(home->workspace(), 3, FindsScreen::DetailFactory(), home->ui()));
        // "Exception: " has 11 characters, so with 289 more the error is cut at 300 and ends in an
        // ellipsis. The words before it are not counted.
        const QString cut = QStringLiteral("Kunde inte läsa fynd: Exception: ") + QString(289, u'x') + QChar(0x2026);
        QTRY_VERIFY(shown(cut));
        // Stricter than the wait above, whose default limit is five seconds.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    }

    // Titles, places and summaries from the server are drawn as written: markup in them
    // neither restyles the page nor fetches the images it names.
    void serverTextIsDrawnAsWritten()
    {
        // Stands in for the host named in the markup. It listens on a free local port, and any
        // attempt to fetch the image or the link shows up as a connection.
        QTcpServer tracker;
        QVERIFY(tracker.listen(QHostAddress::LocalHost));
        int requests = 0;
        connect(&tracker, &QTcpServer::newConnection, this, [&] { ++requests; });
        const QString title
            = QStringLiteral("<img src=\"http://127.0.0.1:%1/track.png\"><b>Fet</b>").arg(tracker.serverPort());
        const QJsonObject find = ScreenHarness::find(
            "F1",
            {{"title", title},
             {"source_place_name", "<i>Loppis</i> & co"},
             {"quick_summary", QStringLiteral("<a href=\"http://127.0.0.1:%1/\">Länk</a>").arg(tracker.serverPort())}});
        serveOnly(find);
        HomeScreen *home = load();
        QVERIFY(home);
        // Searches for a part of the text, so the title may stand together with other words on the
        // home page.
        const auto showsTitle = [&] { return !shownContaining(title).isEmpty(); };
        QTRY_VERIFY(showsTitle()); // the home's latest finds
        screenshot(QStringLiteral("home-markup"));

        home->openFinds();
        QTRY_VERIFY(qobject_cast<FindsScreen *>(navigator()->top()));
        QTRY_VERIFY(shown(title));
        QVERIFY(shown(QStringLiteral("<i>Loppis</i> & co")));
        screenshot(QStringLiteral("finds-markup"));

        home->openFind(QStringLiteral("F1"));
        QTRY_VERIFY(qobject_cast<FindDetailScreen *>(navigator()->top()));
        QTRY_COMPARE(navigator()->top()->title(), title);
        QTRY_VERIFY(shown(title)); // the app bar and the headline
        screenshot(QStringLiteral("detail-markup"));

        app->messages()->show(title);
        QTRY_VERIFY(shownContaining(title).size() > 1);
        screenshot(QStringLiteral("message-markup"));

        // A fetch would start on its own time, so late ones get a moment before the count is
        // taken.
        QTest::qWait(300);
        QCOMPARE(requests, 0);
    }

    // Direction controls and control characters in server text never reach a page: what
    // follows them keeps its order, right-to-left words stay within their own part, and no
    // box stands for a control character.
    void serverTextKeepsItsDirection()
    {
        const QString hebrew = QStringLiteral("\u05e9\u05dc\u05d5\u05dd");
        // U+202E turns the text after it right to left, and U+2069 would close an isolate too
        // early. Characters 7 and 0x1b are the bell and escape controls.
        const QJsonObject find = ScreenHarness::find(
            "F1",
            {{"title", QStringLiteral("Vas \u202e120 kr") + QChar(7)},
             {"source_place_name", hebrew + QChar(0x2069) + QStringLiteral("\u202e loppis")},
             {"quick_summary", QStringLiteral("Hel") + QChar(0x1b) + QStringLiteral(" och fin")}});
        serveOnly(find);
        HomeScreen *home = load();
        QVERIFY(home);
        QTRY_VERIFY(!shownContaining(QStringLiteral("Vas 120 kr")).isEmpty());
        QVERIFY(shown(QStringLiteral("Hel och fin")));

        home->openFinds();
        QTRY_VERIFY(qobject_cast<FindsScreen *>(navigator()->top()));
        QTRY_VERIFY(shown(QStringLiteral("Vas 120 kr")));
        // The server's own controls are gone and the page has put a fresh pair around the place,
        // U+2068 to open the isolate and U+2069 to close it. The titles, without Hebrew letters,
        // are expected without such a pair.
        QVERIFY(shown(QChar(0x2068) + hebrew + QStringLiteral(" loppis") + QChar(0x2069)));
        screenshot(QStringLiteral("finds-direction"));

        home->openFind(QStringLiteral("F1"));
        QTRY_VERIFY(qobject_cast<FindDetailScreen *>(navigator()->top()));
        QTRY_COMPARE(navigator()->top()->title(), QStringLiteral("Vas 120 kr"));
        QTRY_VERIFY(shown(QStringLiteral("Hel och fin")));
        screenshot(QStringLiteral("detail-direction"));
    }

    // Failed lists say why, with a retry only where the screen offers one; a filter that
    // hides every find offers "Rensa filter", which brings them back.
    void statePanes()
    {
        server->onJson("GET /api/finds/trash", 503, R"({"detail":"Nere"})");
        server->onJson("GET /api/booklists", 500, R"({"detail":"Trasig"})");
        // Only F4 is served, which is no favourite, so the favourites filter below leaves the list
        // empty.
        server->onJson("GET /api/finds", 200, ScreenHarness::json(QList<QJsonObject>{sampleFinds().at(3)}));
        HomeScreen *home = load();
        QVERIFY(home);
        push(new TrashScreen(home->workspace(), home->ui()));
        QTRY_VERIFY(shown(QStringLiteral("Kunde inte läsa papperskorgen: Exception: Nere")));
        QVERIFY(!shown(QStringLiteral("Försök igen")));
        screenshot(QStringLiteral("trash-failed"));
        // Back to the home screen, so that the next page is opened from the same place.
        navigator()->back();
        push(new BookListsScreen(home->workspace(), 3, home->ui()));
        QTRY_VERIFY(shown(QStringLiteral("Kunde inte läsa boklistan: Exception: Trasig")));
        QVERIFY(!shown(QStringLiteral("Försök igen")));
        navigator()->back();

        auto *finds = push(new FindsScreen(home->workspace(), 3, FindsScreen::DetailFactory(), home->ui()));
        QTRY_VERIFY(shown(QStringLiteral("Kristallvas")));
        FindFilterValues favourites;
        favourites.favoritesOnly = true;
        finds->setFilters(favourites);
        QTRY_VERIFY(shown(QStringLiteral("Inga fynd matchar filtret.")));
        QVERIFY(!shown(QStringLiteral("Kristallvas")));
        screenshot(QStringLiteral("finds-no-match"));
        QQuickItem *clear = shown(QStringLiteral("Rensa filter"));
        QVERIFY(clear);
        QMetaObject::invokeMethod(clear, "clicked");
        QTRY_VERIFY(shown(QStringLiteral("Kristallvas")));
        // The button must reset the filter itself, not merely show the rows again.
        QVERIFY(!finds->filtersSet());
    }

    // Dragging the list down past the threshold and letting go reloads it; a short pull
    // does not.
    void pullingDownReloads()
    {
        server->onJson("GET /api/finds", 200, ScreenHarness::json(sampleFinds()));
        HomeScreen *home = load();
        QVERIFY(home);
        auto *finds = push(new FindsScreen(home->workspace(), 3, FindsScreen::DetailFactory(), home->ui()));
        QTRY_VERIFY(shown(QStringLiteral("Kristallvas")));
        // Waits for the first load to end, so that it cannot be counted as one caused by a pull.
        runTask(finds->loaded());
        // Presses at mid-width, 200 pixels down, and moves in 20 steps with a short delay before
        // each, so the list can follow the drag.
        const auto pull = [this](int distance) {
            const QPoint from(window->width() / 2, 200);
            QTest::mousePress(window, Qt::LeftButton, {}, from);
            for (int step = 1; step <= 20; ++step)
                QTest::mouseMove(window, from + QPoint(0, distance * step / 20), 16);
            QTest::mouseRelease(window, Qt::LeftButton, {}, from + QPoint(0, distance), 16);
        };
        const int before = server->count("GET /api/finds");
        pull(60);
        // A reload that should not come cannot be waited for, so a fixed pause stands before the
        // count.
        QTest::qWait(300);
        QCOMPARE(server->count("GET /api/finds"), before);
        pull(400);
        QTRY_COMPARE(server->count("GET /api/finds"), before + 1);
    }

    void trashAndBookLists()
    {
        // One deleted find has a title and a deletion time with fractions of a second. The other
        // has neither and must appear as "Borttaget fynd".
        server->onJson(
            "GET /api/finds/trash", 200,
            ScreenHarness::json(QList<QJsonObject>{
                ScreenHarness::find("F1", {{"title", "Teakbyrå"}, {"deleted_at", "2026-12-20T14:03:09.123456Z"}}),
                ScreenHarness::find("F9", {{"title", QJsonValue::Null}})}));
        // The first book shows author and list joined by a dot. The second has a null author, so
        // its line is the list name alone, without a separator.
        server->onJson("GET /api/booklists", 200,
                       R"([{"title":"Röda rummet","author":"August Strindberg","list_type":"owned"},
                           {"title":"Doktor Glas","author":null,"list_type":"wishlist"}])");
        HomeScreen *home = load();
        QVERIFY(home);
        push(new TrashScreen(home->workspace(), home->ui()));
        QTRY_VERIFY(shown(QStringLiteral("Töm papperskorgen")));
        QVERIFY(shown(QStringLiteral("Borttaget fynd")));
        screenshot(QStringLiteral("trash"));
        navigator()->back();

        auto *books = push(new BookListsScreen(home->workspace(), 3, home->ui()));
        QTRY_VERIFY(shown(QStringLiteral("August Strindberg · Min samling")));
        QVERIFY(shown(QStringLiteral("Önskelista")));
        screenshot(QStringLiteral("book-lists"));
        books->add();
        QTRY_VERIFY(shown(QStringLiteral("Lägg till bok")));
        screenshot(QStringLiteral("add-book"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!shown(QStringLiteral("Lägg till bok")));
        // The flag is cleared when the dialog's task ends, which can be later than the dialog
        // disappearing, so it is waited for separately.
        QTRY_VERIFY(!books->adding());
    }
};

// Written out instead of using QTEST_MAIN, because the application has to be configured after it
// is created and before the first test runs. The number of failed tests becomes the exit code.
int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    configureApplication();
    TestFindsPages test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_finds_pages.moc"
