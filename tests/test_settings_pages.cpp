/*
 * Puts real screens into the app's QML window, feeds them from a scripted HTTP server, and checks
 * what is drawn, focused and told to accessibility. A test first scripts its replies, then calls
 * load() to build the app, engine and window, then opens a screen through the app's navigator and
 * polls the window until the expected texts turn up. init() and cleanup() give a test its own
 * environment and server, while the network, lookup, URL and clipboard fakes are members that live
 * for the whole run. QML warnings gathered along the way are checked in cleanup(), after the
 * teardown.
 */
#include "FakeServer.h"
#include "FixedHostLookup.h"
#include "FixedNetworkInfo.h"
#include "PageChecks.h"
#include "RecordingClipboard.h"
#include "RecordingUrlOpener.h"
#include "TestEnv.h"

#include "AppMain.h"
#include "Bootstrap.h"
#include "PlocktornApp.h"
#include "platform/Clipboard.h"
#include "platform/HostLookup.h"
#include "platform/NetworkInfo.h"
#include "platform/QmlUi.h"
#include "platform/UrlOpener.h"
#include "screens/AdminUsersScreen.h"
#include "screens/AiBudgetScreen.h"
#include "screens/AiCreditScreen.h"
#include "screens/AppSettingsScreen.h"
#include "screens/ServerStatusScreen.h"
#include "screens/StackNavigator.h"
#include "screens/TraderaScreen.h"
#include "services/SessionService.h"
#include "services/Workspace.h"

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QStyleHints>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

// arg() fills only the `%1` for the role, so profile("admin") ends in "role":"admin". The id 3 and
// the names equal those that workspace() stores, so the page names the same person before and
// after the profile arrives.
QByteArray profile(const QString &role)
{
    return QStringLiteral(R"({"id":3,"username":"cilla","display_name":"Cilla Lind","role":"%1"})").arg(role).toUtf8();
}

} // namespace

// The settings, user, budget, credit and server pages in a real window, without QML
// warnings; with PLOCKTORN_SCREENSHOT_DIR set, a screenshot of each.
class TestSettingsPages : public QObject {
    Q_OBJECT
    TestEnv *env = nullptr;
    // Made in init() and deleted in cleanup(), like env. Both must outlive the app, which is built
    // on env->secrets, and the screens, whose workspace points at this server's address.
    FakeServer *server = nullptr;
    // Declared before the engine, so the engine would be destroyed first even without the explicit
    // order in cleanup(). The engine's QML is set up around this object.
    std::unique_ptr<PlocktornApp> app;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Borrowed from showAppWindow(); nothing here deletes it, so use it only between load() and
    // cleanup().
    QQuickWindow *window = nullptr;
    // This value comes back in serverPage(), where the network tile must end in "ethernet,
    // Godkänd".
    FixedNetworkInfo network{{QStringLiteral("ethernet")}};
    FixedHostLookup lookup;
    // Not replaced between tests, so opened links add up over the run. traderaPage() expects
    // exactly one in total: a new test that opens a link earlier would break that count.
    RecordingUrlOpener urls;
    // Also kept between tests: a check on the clipboard must expect a text that only its own test
    // can have copied.
    RecordingClipboard clipboard;

    // Builds the three parts in the order in which they depend on each other, then runs the
    // bootstrap to its end, so that callers can use the navigator at once. Replies the start-up
    // needs must be scripted before the call.
    void load()
    {
        app = std::make_unique<PlocktornApp>(env->secrets);
        engine = std::make_unique<QQmlApplicationEngine>();
        window = showAppWindow(*engine, *app);
        QVERIFY(window);
        // The users tests start the pointer 200 pixels to the left of a menu button, so the window
        // has to be wide enough for that point to lie inside it.
        window->resize(720, 900);
        runTask(app->bootstrap()->finished());
    }

    UiServices services() { return app->services(); }

    // Fills in the stored sign-in by hand, without a login request. The role here is the stored
    // one; the settings page also reads a role from the profile reply, so a test on roles has to
    // set both.
    WorkspacePtr workspace(const QString &role)
    {
        AppSettings settings;
        settings.serverUrl = server->baseUrl();
        settings.userId = 3;
        settings.username = QStringLiteral("cilla");
        settings.displayName = QStringLiteral("Cilla Lind");
        settings.role = role;
        return Workspace::make(settings, env->secrets);
    }

    // Returns without waiting for the page to load, which is why callers follow it with
    // QTRY_VERIFY. The tests hand over a screen made with new and never delete it themselves.
    void show(Screen *screen)
    {
        auto shown = app->bootstrap()->navigator()->open(screen);
        Q_UNUSED(shown);
    }

    // Gives null when nothing matches, so tests use it for presence and, negated, for absence. A
    // negated check right after an action needs QTRY_VERIFY, since the old text may still be
    // there.
    QQuickItem *find(const QString &text) { return findInWindow(window, text); }

    // The visible control whose accessible name is `name`.
    QQuickItem *findByName(const QString &name)
    {
        // Climbs past the content item if it has a parent, so that items placed beside it are
        // searched as well.
        QQuickItem *root = window->contentItem();
        while (root->parentItem())
            root = root->parentItem();
        // Depth first, returning the first match in child order. The lambda calls itself and
        // therefore needs a named std::function type; `auto` would not compile here. An invisible
        // item ends its branch, because its children cannot be visible either.
        const std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *item) -> QQuickItem * {
            if (!item->isVisible())
                return nullptr;
            // An item may have no accessible interface, hence the null test. A match must also be
            // a control: a plain text with the same accessible name is passed over, so callers get
            // something that can be enabled, focused or clicked.
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
            if (accessible && accessible->text(QAccessible::Name) == name && item->inherits("QQuickControl"))
                return item;
            for (QQuickItem *child : item->childItems()) {
                if (QQuickItem *found = walk(child))
                    return found;
            }
            return nullptr;
        };
        return walk(root);
    }

    // The QVERIFY is inside the helper: a failed save marks the test as failed but returns only
    // from here, and the test function itself goes on.
    void screenshot(const QString &name) { QVERIFY(saveScreenshot(window, name, 400)); }

    // The amounts agree with each other: 142.5 spent plus 2.4 reserved is 144.9 committed, and the
    // stop at 190 minus 144.9 leaves 45.1. Change them together.
    void budgetStatus()
    {
        server->onJson(QStringLiteral("GET /api/ai/budget"), 200,
                       R"({"ai_enabled":true,"blocked":false,"estimated_spent_sek":142.5,"reserved_sek":2.4,
                           "committed_sek":144.9,"monthly_budget_sek":200,"hard_stop_sek":190,
                           "remaining_to_hard_stop_sek":45.1,"warning_75":true,"warning_90":false,
                           "quick_count":31,"deep_count":6,"web_search_calls":14})");
    }

private Q_SLOTS:
    // Runs once before the first init(), which already calls takeWarnings(), so the collecting has
    // to start here.
    void initTestCase()
    {
        // As on a desktop with a mouse (the virtual display reports none): tooltips on hover.
        QGuiApplication::styleHints()->setUseHoverEffects(true);
        collectWarnings();
    }

    // Qt Test calls this before each test function and again before each data row, so the online
    // and offline rows, for example, never share scripted replies.
    void init()
    {
        env = new TestEnv;
        server = new FakeServer;
        // The settings and server pages are given this lookup, so their question about the
        // loopback address gets a fixed answer.
        lookup.answers.insert(QStringLiteral("127.0.0.1"), {QHostAddress(QStringLiteral("127.0.0.1"))});
        // Drops what gathered before this point, so that cleanup() charges a test only with
        // warnings from its own run.
        takeWarnings();
    }

    // The order matters: the engine goes first because its QML uses the app, the app goes before
    // env because it was built on env->secrets, and the server stays until no screen can call it.
    // Qt Test runs this after a failed test too.
    void cleanup()
    {
        engine.reset();
        app.reset();
        delete server;
        delete env;
        // Taken after the teardown, so a warning raised while QML objects are being destroyed,
        // such as a binding that reads an object already gone, fails the test as well.
        const QStringList warnings = takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // The `admin` column says whether the "Användare" row is expected: not for a member, but for
    // both admin and owner.
    void settingsPageByRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("admin");
        QTest::newRow("member") << "member" << false;
        QTest::newRow("admin") << "admin" << true;
        QTest::newRow("owner") << "owner" << true;
    }

    // Gives the same role to the profile reply and the stored workspace, so this test says nothing
    // about which of them wins.
    void settingsPageByRole()
    {
        QFETCH(QString, role);
        QFETCH(bool, admin);
        server->onJson(QStringLiteral("GET /health"), 200, R"({"status":"ok"})");
        server->onJson(QStringLiteral("GET /api/auth/me"), 200, profile(role));
        server->onJson(QStringLiteral("GET /api/ai/me"), 200, R"({"limited":true,"remaining_sek":37.2})");
        load();
        show(new AppSettingsScreen(workspace(role), SettingsOpeners{}, {&network, &lookup, &urls, &clipboard},
                                   services()));
        // The only wait before the page's texts are read. The checks after it do not poll, so they
        // rely on the profile and the credit being in place by the time the status says reachable.
        QTRY_VERIFY(find(QStringLiteral("Nåbar")));
        QVERIFY(find(QStringLiteral("37.20 kr kvar")));
        // Comparing presence with the flag covers both directions: the row must be there for admin
        // and owner and must be absent for a member.
        QCOMPARE(find(QStringLiteral("Användare")) != nullptr, admin);
        QVERIFY(find(QStringLiteral("Appuppdatering")));
        screenshot(QStringLiteral("settings-") + role);

        // Rows that open a screen are buttons to a screen reader; the information rows are text.
        QMap<QString, QSet<QAccessible::Role>> roles; // the row and the texts in it
        // One accessible name can occur on several nodes of the tree, so the roles are gathered
        // into a set per name instead of the last one overwriting the others.
        for (QAccessibleInterface *accessible : accessibleTree(window))
            roles[accessible->text(QAccessible::Name)].insert(accessible->role());
        for (const QString &row : {QStringLiteral("Plocktorn-server"), QStringLiteral("Mitt AI-saldo"),
                                   QStringLiteral("Appuppdatering"), QStringLiteral("Cilla Lind")}) {
            // Only the user's own row opens nothing, and the comparison below is an equality: that
            // row must have no Button role and the other three must have one. For those three a
            // missing name fails too, since its empty set contains no Button.
            const bool opens = row != QStringLiteral("Cilla Lind");
            QVERIFY2(!roles.value(row).contains(QAccessible::ListItem), qPrintable(row));
            QVERIFY2(roles.value(row).contains(QAccessible::Button) == opens, qPrintable(row));
        }
    }

    void serverPage_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("offline") << false;
    }

    // One flag switches the replies of the main API between 200 and 502 and decides which texts,
    // buttons and marks the page must show.
    void serverPage()
    {
        QFETCH(bool, online);
        server->on(QStringLiteral("GET /"), FakeServer::json(online ? 200 : 502, "<html></html>", "text/html"));
        server->onJson(QStringLiteral("GET /health"), online ? 200 : 502, R"({"status":"ok","version":"1.4.2"})");
        // The recovery service answers 200 in both rows; only its body tells whether the main API
        // is up.
        server->onJson(QStringLiteral("GET /recovery/health"), 200,
                       online ? R"({"ok":true,"main_api":true,"caddy_local":true})"
                              : R"({"ok":true,"main_api":false,"caddy_local":true,"paused":true})");
        // A shutdown is scheduled in both rows. Online the page must therefore offer to cancel it,
        // while offline it must show the ordinary shutdown button in spite of this reply.
        server->onJson(QStringLiteral("GET /api/system/status"), 200,
                       R"({"shutdown_scheduled":true,"shutdown_mode":"when_idle"})");
        load();
        auto *screen = new ServerStatusScreen(workspace(QStringLiteral("owner")), QStringLiteral("owner"), &network,
                                              &lookup, services());
        show(screen);
        QTRY_VERIFY(find(online ? QStringLiteral("Server online") : QStringLiteral("Server offline")));
        // The headline can appear while other checks are still running. The buttons and tiles
        // below are read without polling, so the whole round has to be over first.
        QTRY_VERIFY(!screen->checking());
        QVERIFY(find(QStringLiteral("Wake-on-LAN")));
        QCOMPARE(find(QStringLiteral("Stäng av datorn")) != nullptr, !online);
        QCOMPARE(find(QStringLiteral("Avbryt planerad avstängning")) != nullptr, online);
        screenshot(online ? QStringLiteral("server-online") : QStringLiteral("server-offline"));

        // Each tile tells a screen reader its detail and what its mark means.
        QMap<QString, QString> tiles;
        // Reduces the tree to its list items, mapped from accessible name to description, so that
        // a tile can be looked up by its title.
        for (QAccessibleInterface *accessible : accessibleTree(window)) {
            if (accessible->role() == QAccessible::ListItem)
                tiles.insert(accessible->text(QAccessible::Name), accessible->text(QAccessible::Description));
        }
        const QString api = QStringLiteral("Plocktorn API · /health");
        // A missing tile yields an empty string, which fails here. The description runs from the
        // detail to the mark's meaning, so checking the start and the end leaves the middle open.
        QVERIFY2(tiles.value(api).startsWith(QStringLiteral("HTTP ")), qPrintable(tiles.value(api)));
        QVERIFY2(tiles.value(api).endsWith(online ? QStringLiteral(", Godkänd") : QStringLiteral(", Misslyckad")),
                 qPrintable(tiles.value(api)));
        // Expected as passed in both rows: this tile reports the device's own network, which the
        // dead server does not affect.
        QVERIFY2(tiles.value(QStringLiteral("Telefonens nätverk")).endsWith(QStringLiteral("ethernet, Godkänd")),
                 qPrintable(tiles.value(QStringLiteral("Telefonens nätverk"))));
    }

    // Letters typed into the MAC field come out upper case where they were typed.
    void macFieldKeepsTheCaret()
    {
        // Only the health route is scripted; the wait on checking() further down shows that the
        // round of checks still ends when the other routes have no prepared reply.
        server->onJson(QStringLiteral("GET /health"), 200, R"({"status":"ok"})");
        load();
        auto *screen = new ServerStatusScreen(workspace(QStringLiteral("admin")), QStringLiteral("admin"), &network,
                                              &lookup, services());
        show(screen);
        QTRY_VERIFY(find(QStringLiteral("Wake-on-LAN")));
        QTRY_VERIFY(!screen->checking());
        // Set from code, so the text reaches the field through its binding, and the item can then
        // be found by that text.
        screen->setWolMac(QStringLiteral("AA-BB-CC-DD-EE-FF"));
        QQuickItem *labeled = nullptr;
        QTRY_VERIFY((labeled = find(QStringLiteral("AA-BB-CC-DD-EE-FF"))));
        // The search returns the labelled item around the input; the real text field, which has
        // the caret and the focus, is in its "field" property.
        auto *field = labeled->property("field").value<QQuickItem *>();
        QVERIFY(field);
        // Key events go to the item with the focus in an active window. Activation is
        // asynchronous, so it is awaited before the focus is set.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        field->forceActiveFocus();
        // Caret 2 is just after "AA". Typing d gives "AAD-BB…" with the caret at 3, and e gives
        // "AADE-BB…" with the caret at 4. The second letter is the real test: had rewriting the
        // text in upper case moved the caret to the end, the E would follow "FF".
        field->setProperty("cursorPosition", 2);
        QTest::keyClick(window, 'd');
        QTest::keyClick(window, 'e');
        QCOMPARE(field->property("text").toString(), QStringLiteral("AADE-BB-CC-DD-EE-FF"));
        QCOMPARE(field->property("cursorPosition").toInt(), 4);
        // The screen must hold the converted text as well, not only the field.
        QCOMPARE(screen->wolMac(), QStringLiteral("AADE-BB-CC-DD-EE-FF"));
    }

    // A running shutdown request and a running service restart: each button is disabled
    // with its busy text and a small spinner.
    void busyButtonsShowASpinner()
    {
        server->on(QStringLiteral("GET /"), FakeServer::json(200, "<html></html>", "text/html"));
        server->onJson(QStringLiteral("GET /health"), 200, R"({"status":"ok"})");
        server->onJson(QStringLiteral("GET /recovery/health"), 200, R"({"ok":true,"main_api":true})");
        server->onJson(QStringLiteral("GET /api/system/status"), 200, R"({"analysis_jobs_pending":0})");
        // The reply is held back for three seconds so that the requests are still running while
        // the busy buttons are examined and drawn.
        FakeServer::Script slow;
        slow.reply = FakeServer::json(200, R"({"ok":true})");
        slow.delayMs = 3000;
        server->on(QStringLiteral("POST /api/system/shutdown"), slow);
        server->on(QStringLiteral("POST /recovery/restart"), slow);
        // Done before load(), so that the tokens are already stored when the app starts.
        runTask(env->session().saveTokens(QStringLiteral("A"), QStringLiteral("R")));
        load();
        auto *screen = new ServerStatusScreen(workspace(QStringLiteral("owner")), QStringLiteral("owner"), &network,
                                              &lookup, services());
        show(screen);
        QTRY_VERIFY(!screen->checking());
        QTRY_VERIFY(find(QStringLiteral("Starta om Plocktorn-tjänster")));
        // Looks for the spinner anywhere below the given button. isVisible() takes the parents
        // into account, so a spinner that exists inside a hidden part does not count.
        const auto spinnerShown = [](QQuickItem *button) {
            const std::function<bool(QQuickItem *)> walk = [&](QQuickItem *item) {
                if (item->objectName() == QLatin1String("busySpinner") && item->isVisible())
                    return true;
                // Kept in a variable because childItems() returns a new list on each call; begin()
                // and end() must come from the same one.
                const QList<QQuickItem *> children = item->childItems();
                return std::any_of(children.begin(), children.end(), walk);
            };
            return walk(button);
        };
        // The idle button is checked first, so that finding a spinner later proves a change and
        // not something that is always shown.
        QQuickItem *shutdown = find(screen->shutdownLabel());
        QVERIFY(shutdown);
        QVERIFY(!spinnerShown(shutdown));

        // Only opens the question; the request goes out after the key press that confirms it.
        screen->shutdownServer();
        QTRY_VERIFY(find(QStringLiteral("Stäng av nu")));
        QTest::qWait(200);
        QTest::keyClick(window, Qt::Key_Return); // the dialog's main button has the focus
        QQuickItem *busy = nullptr;
        // The assignment inside the macro is intended: the search is repeated until the busy text
        // appears, and the item found last is kept for the checks below.
        QTRY_VERIFY(busy = find(QStringLiteral("Begär avstängning…")));
        QVERIFY(!busy->isEnabled());
        QVERIFY(spinnerShown(busy));

        // No question is confirmed here: the restart goes straight to its busy text. `busy` is
        // looked up again because it still points to the shutdown button.
        screen->recoverServices();
        QTRY_VERIFY(busy = find(QStringLiteral("Återställer…")));
        QVERIFY(!busy->isEnabled());
        QVERIFY(spinnerShown(busy));
        screenshot(QStringLiteral("server-busy"));
    }

    void budgetAndCreditPages()
    {
        budgetStatus();
        // The remaining amount arrives as the text "7.5" and must be shown as "7.50 kr", like a
        // number would be. The two parts, 9.1 and 3.3, add up to the total of 12.4.
        server->onJson(QStringLiteral("GET /api/ai/me"), 200,
                       R"({"limited":true,"remaining_sek":"7.5","ai_total_spent_sek":12.4,
                           "ai_plocktorn_spent_sek":9.1,"ai_skruvbo_spent_sek":3.3,"quick_count":8,"deep_count":1})");
        load();
        // The `true` opens the page as the owner's, which is what brings the button for changing
        // the limit.
        show(new AiBudgetScreen(workspace(QStringLiteral("owner")), true, &urls, services()));
        QTRY_VERIFY(find(QStringLiteral("142.50 kr använt av 200.00 kr denna månad")));
        QVERIFY(find(QStringLiteral("Ändra månadsgräns")));
        screenshot(QStringLiteral("budget-owner"));

        // The limit dialog: only a limit in range goes on.
        auto *budget = qobject_cast<AiBudgetScreen *>(app->bootstrap()->navigator()->top());
        budget->changeBudget();
        QTRY_VERIFY(find(QStringLiteral("Fortsätt")));
        screenshot(QStringLiteral("budget-dialog"));
        // Escape leaves the dialog without a new limit. Its button must be gone before the next
        // page opens, or the dialog would still cover it.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!find(QStringLiteral("Fortsätt")));

        show(new AiCreditScreen(workspace(QStringLiteral("member")), services()));
        QTRY_VERIFY(find(QStringLiteral("7.50 kr")));
        screenshot(QStringLiteral("credit"));
    }

    // A failed load offers "Försök igen" where the screen has one, and the retry loads
    // again; the budget shows its failure as a card above the figures instead.
    void failedPages()
    {
        // The screens show the server's `detail` behind "Exception: ", so these texts come back
        // word for word in the checks below.
        server->onJson(QStringLiteral("GET /api/ai/me"), 500, R"({"detail":"Nere"})");
        server->onJson(QStringLiteral("GET /api/admin/users"), 403, R"({"detail":"Endast administratörer"})");
        server->onJson(QStringLiteral("GET /api/ai/budget"), 500, R"({"detail":"Databasen sover"})");
        load();
        show(new AiCreditScreen(workspace(QStringLiteral("member")), services()));
        QTRY_VERIFY(find(QStringLiteral("Exception: Nere")));
        screenshot(QStringLiteral("credit-failed"));
        // Scripted only once the failure is on the page, so that the first load gets the 500 and
        // the retry gets this reply.
        server->onJson(QStringLiteral("GET /api/ai/me"), 200, R"({"limited":false})");
        QQuickItem *retry = find(QStringLiteral("Försök igen"));
        QVERIFY(retry);
        // Raises the button's clicked signal by name, which needs neither the focus nor a pointer
        // position; only the handler behind it is under test.
        QMetaObject::invokeMethod(retry, "clicked");
        QTRY_VERIFY(find(QStringLiteral("Hushållsbudget")));
        QVERIFY(!find(QStringLiteral("Försök igen")));

        // This page puts its own introduction before the server's text, unlike the credit page
        // above.
        show(new AdminUsersScreen(workspace(QStringLiteral("owner")), &clipboard, services()));
        QTRY_VERIFY(find(QStringLiteral("Kunde inte läsa användare: Exception: Endast administratörer")));
        QVERIFY(find(QStringLiteral("Försök igen")));

        show(new AiBudgetScreen(workspace(QStringLiteral("owner")), true, &urls, services()));
        QTRY_VERIFY(find(QStringLiteral("Exception: Databasen sover")));
        QVERIFY(find(QStringLiteral("Ändra månadsgräns")));
        QVERIFY(!find(QStringLiteral("Försök igen")));
    }

    void usersPageAndDialogs()
    {
        // The first user is active and has costs; the second is inactive and has no amounts at
        // all, so the page has to draw both kinds of row.
        server->onJson(QStringLiteral("GET /api/admin/users"), 200,
                       R"([{"id":1,"username":"cilla","display_name":"Cilla Lind","role":"owner","is_active":true,
                            "ai_plocktorn_spent_sek":12.34,"ai_skruvbo_spent_sek":1.5,"ai_total_spent_sek":13.84},
                           {"id":2,"username":"nisse","display_name":"Nisse","role":"member","is_active":false}])");
        server->onJson(QStringLiteral("POST /api/admin/users/2/activation"), 200,
                       R"({"user":{"id":2,"username":"nisse","display_name":"Nisse"},
                           "activation_token":"PLK-7F3A-91QZ","activation_expires_at":"2027-01-10 18:00"})");
        load();
        auto *screen = new AdminUsersScreen(workspace(QStringLiteral("owner")), &clipboard, services());
        show(screen);
        QTRY_VERIFY(find(QStringLiteral("Nisse  (@nisse)")));
        screenshot(QStringLiteral("users"));

        // The member's menu is as wide as its longest entry; its tooltip goes when it opens.
        QQuickItem *more = nullptr;
        // Found by its accessible name, since the button shows no such text. The name repeats the
        // row's title, including its two spaces.
        QTRY_VERIFY(more = findByName(QStringLiteral("Åtgärder för Nisse  (@nisse)")));
        // The centre of the button in scene coordinates, which are also the window coordinates
        // that the mouse functions expect.
        const QPoint onMore = more->mapToScene(QPointF(more->width() / 2, more->height() / 2)).toPoint();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The pointer starts outside the button so that the next move really enters it; hovering,
        // and with it the tooltip, begins on entering.
        QTest::mouseMove(window, onMore - QPoint(200, 0));
        QTest::mouseMove(window, onMore);
        QTRY_VERIFY(find(QStringLiteral("Åtgärder för Nisse  (@nisse)"))); // the tooltip's text
        QTest::mouseClick(window, Qt::LeftButton, {}, onMore);
        QQuickItem *entry = nullptr;
        QTRY_VERIFY(entry = find(AdminUsersScreen::newActivationEntry));
        // Lets the opening menu settle before the screenshot and the width check.
        QTest::qWait(300);
        screenshot(QStringLiteral("users-menu"));
        // An entry narrower than its implicit width would have its text cut off.
        QVERIFY2(entry->width() >= entry->implicitWidth(),
                 qPrintable(QStringLiteral("%1 < %2").arg(entry->width()).arg(entry->implicitWidth())));
        QVERIFY(find(QStringLiteral("Spärra konto")) == nullptr); // Nisse is blocked
        QVERIFY(find(QStringLiteral("Återaktivera konto")));
        // Uses find() and not findByName(): the button keeps its accessible name for good, while
        // the tooltip's text has to disappear.
        QTRY_VERIFY(!find(QStringLiteral("Åtgärder för Nisse  (@nisse)")));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!find(AdminUsersScreen::newActivationEntry));

        screen->createMember();
        QTRY_VERIFY(find(QStringLiteral("Skapa")));
        screenshot(QStringLiteral("users-new"));
        // Leaves the dialog without creating anyone; no reply is scripted for creating a user in
        // this test.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!find(QStringLiteral("Skapa")));

        // Calls the menu's action directly with the user's id as text, so the activation dialog is
        // tested without going through the menu again.
        screen->choose(QStringLiteral("2"), AdminUsersScreen::newActivationEntry);
        QTRY_VERIFY(find(QStringLiteral("Kopiera")));
        QMetaObject::invokeMethod(find(QStringLiteral("Kopiera")), "clicked");
        QCOMPARE(clipboard.text, QStringLiteral("PLK-7F3A-91QZ"));
        QVERIFY(find(QStringLiteral("Klart"))); // the dialog stays open
        screenshot(QStringLiteral("users-activation"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!find(QStringLiteral("Klart")));
    }
    // Display names from the server are drawn as written: in the users list, the member
    // menu's tooltip and the activation dialog.
    void displayNamesAreDrawnAsWritten()
    {
        // The probe supplies the name and counts requests. Two things are checked with it: the
        // pages must contain the name unchanged, and no request may have arrived by the end, as
        // one could if the name were interpreted as markup.
        MarkupProbe probe;
        const QString name = probe.text(QStringLiteral("Nisse"));
        // The same object serves the list and the activation reply, so both places get exactly the
        // same name.
        const QJsonObject user{{"id", 2}, {"username", "nisse"}, {"display_name", name}, {"role", "member"}};
        server->onJson(QStringLiteral("GET /api/admin/users"), 200, QJsonDocument(QJsonArray{user}).toJson());
        server->onJson(QStringLiteral("POST /api/admin/users/2/activation"), 200,
                       QJsonDocument(QJsonObject{{"user", user},
                                                 {"activation_token", "PLK-7F3A-91QZ"},
                                                 {"activation_expires_at", "2027-01-10 18:00"}})
                           .toJson());
        load();
        auto *screen = new AdminUsersScreen(workspace(QStringLiteral("owner")), &clipboard, services());
        show(screen);
        const QString title = name + QStringLiteral("  (@nisse)");
        QTRY_VERIFY(find(title));
        QQuickItem *more = nullptr;
        QTRY_VERIFY(more = findByName(QStringLiteral("Åtgärder för ") + title));
        const QPoint onMore = more->mapToScene(QPointF(more->width() / 2, more->height() / 2)).toPoint();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::mouseMove(window, onMore - QPoint(200, 0));
        QTest::mouseMove(window, onMore);
        QTRY_VERIFY(find(QStringLiteral("Åtgärder för ") + title)); // the tooltip's text
        screenshot(QStringLiteral("users-markup"));
        // Moves the pointer off the button again before the dialog opens.
        QTest::mouseMove(window, onMore - QPoint(200, 0));

        screen->choose(QStringLiteral("2"), AdminUsersScreen::newActivationEntry);
        QTRY_VERIFY(find(QStringLiteral("Kopiera")));
        screenshot(QStringLiteral("users-activation-markup"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!find(QStringLiteral("Klart")));
        // A request caused by drawing the name would arrive late, so the test waits a little
        // before it reads the count.
        QTest::qWait(300);
        QCOMPARE(probe.requests(), 0);
    }

    // The account link: not linked, linked, and without the key with a failed reload; the
    // link button works by keyboard and shows its spinner; the unlink asks first.
    void traderaPage()
    {
        server->onJson(QStringLiteral("GET /api/tradera/status"), 200, R"({"app_key_configured":true})");
        // The reply is held back for 600 ms, long enough to see the button disabled while the
        // request runs. The adjacent literals are joined into one URL by the compiler.
        FakeServer::Script slow{FakeServer::HttpReply::json(200,
                                                            QJsonObject{{"login_url",
                                                                         "http:/"
                                                                         "/127.0.0.1:9/l"}}),
                                600};
        server->on(QStringLiteral("POST /api/tradera/auth/start"), slow);
        load();
        auto *screen = new TraderaScreen(workspace(QStringLiteral("member")), &urls, nullptr, services());
        show(screen);
        QTRY_VERIFY(find(QStringLiteral("Inget Tradera-konto kopplat")));
        QVERIFY(find(QStringLiteral("Tradera Developer-inställningarna finns på servern.\nApp Key: ********")));
        QVERIFY(find(QStringLiteral("Koppla ditt vanliga Tradera-konto till Plocktorn.")));
        QVERIFY(!find(QStringLiteral("Verifiera kopplingen")));
        screenshot(QStringLiteral("tradera-unlinked"));

        QQuickItem *link = findByName(QStringLiteral("Koppla Tradera-konto"));
        QVERIFY(link);
        QVERIFY(link->isEnabled());
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Focus and Return take the place of a click, so this proves that the button can be used
        // by keyboard; the window has to be active first.
        link->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(screen->busy());
        QVERIFY(!link->isEnabled());
        screenshot(QStringLiteral("tradera-linking"));
        QTRY_VERIFY(!screen->busy());
        // Counts the links opened during the whole run, not only in this test.
        QCOMPARE(urls.opened.size(), 1);

        server->onJson(QStringLiteral("GET /api/tradera/status"), 200,
                       R"({"app_key_configured":true,"connected":true,"alias":"cilla_loppis"})");
        // The task is not awaited here; the next line polls for its result instead.
        screen->_load(true);
        QTRY_VERIFY(find(QStringLiteral("Tradera-konto kopplat")));
        QVERIFY(find(QStringLiteral("cilla_loppis")));
        QVERIFY(findByName(QStringLiteral("Verifiera kopplingen")));
        QVERIFY(!findByName(QStringLiteral("Koppla Tradera-konto")));
        screenshot(QStringLiteral("tradera-linked"));

        // Puts up the question first. Escape declines it, and the count below confirms that no
        // disconnect request was sent.
        screen->disconnectAccount();
        QTRY_VERIFY(find(QStringLiteral("Koppla bort Tradera?")));
        QVERIFY(find(QStringLiteral("Plocktorn tar bort den sparade användartoken. Dina annonser och ditt "
                                    "Tradera-konto påverkas inte.")));
        screenshot(QStringLiteral("tradera-unlink"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!find(QStringLiteral("Koppla bort Tradera?")));
        QCOMPARE(server->count(QStringLiteral("POST /api/tradera/disconnect")), 0);

        // Two replies to the same route are lined up: the first _load() gets the one without a key
        // and the second gets the 503.
        server->onJson(QStringLiteral("GET /api/tradera/status"), 200, R"({"app_key_configured":false})");
        server->onJson(QStringLiteral("GET /api/tradera/status"), 503, R"({"detail":"Servern startar om"})");
        screen->_load(true);
        QTRY_VERIFY(find(QStringLiteral("Inget Tradera-konto kopplat")));
        screen->_load(true);
        QTRY_VERIFY(find(QStringLiteral("Exception: Servern startar om")));
        // The failed reload adds its error but keeps the earlier state, so the hint about the
        // missing key is still shown and the link button is present but disabled.
        QVERIFY(find(QStringLiteral("App Key saknas på servern. Lägg in den i Driftnaven → Tradera först.")));
        QVERIFY(!findByName(QStringLiteral("Koppla Tradera-konto"))->isEnabled());
        screenshot(QStringLiteral("tradera-no-key"));
    }
};

// Written out instead of using QTEST_MAIN, because configureApplication() has to run after the
// application object exists and before the first test.
int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    configureApplication();
    TestSettingsPages test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_settings_pages.moc"
