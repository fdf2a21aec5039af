#include "FakeServer.h"
#include "FixedHostLookup.h"
#include "FixedNetworkInfo.h"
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
#include "screens/Navigation.h"
#include "screens/ServerStatusScreen.h"
#include "services/SessionService.h"
#include "services/Workspace.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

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
    FakeServer *server = nullptr;
    std::unique_ptr<PlocktornApp> app;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    FixedNetworkInfo network{{QStringLiteral("ethernet")}};
    FixedHostLookup lookup;
    RecordingUrlOpener urls;
    RecordingClipboard clipboard;

    void load()
    {
        app = std::make_unique<PlocktornApp>(env->secrets);
        engine = std::make_unique<QQmlApplicationEngine>();
        window = showAppWindow(*engine, *app);
        QVERIFY(window);
        window->resize(720, 900);
        runTask(app->bootstrap()->finished());
    }

    UiServices services() { return app->services(); }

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

    void show(Screen *screen)
    {
        auto shown = app->bootstrap()->navigator()->open(screen);
        Q_UNUSED(shown);
    }

    QQuickItem *find(const QString &text) { return findInWindow(window, text); }

    void screenshot(const QString &name) { QVERIFY(saveScreenshot(window, name, 400)); }

    void budgetStatus()
    {
        server->onJson(QStringLiteral("GET /api/ai/budget"), 200,
                       R"({"ai_enabled":true,"blocked":false,"estimated_spent_sek":142.5,"reserved_sek":2.4,
                           "committed_sek":144.9,"monthly_budget_sek":200,"hard_stop_sek":190,
                           "remaining_to_hard_stop_sek":45.1,"warning_75":true,"warning_90":false,
                           "quick_count":31,"deep_count":6,"web_search_calls":14})");
    }

private Q_SLOTS:
    void initTestCase() { collectWarnings(); }

    void init()
    {
        env = new TestEnv;
        server = new FakeServer;
        lookup.answers.insert(QStringLiteral("127.0.0.1"), {QHostAddress(QStringLiteral("127.0.0.1"))});
        takeWarnings();
    }

    void cleanup()
    {
        engine.reset();
        app.reset();
        delete server;
        delete env;
        const QStringList warnings = takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void settingsPageByRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("admin");
        QTest::newRow("member") << "member" << false;
        QTest::newRow("admin") << "admin" << true;
        QTest::newRow("owner") << "owner" << true;
    }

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
        QTRY_VERIFY(find(QStringLiteral("Nåbar")));
        QVERIFY(find(QStringLiteral("37.20 kr kvar")));
        QCOMPARE(find(QStringLiteral("Användare")) != nullptr, admin);
        QVERIFY(find(QStringLiteral("Appuppdatering")));
        screenshot(QStringLiteral("settings-") + role);
    }

    void serverPage_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("offline") << false;
    }

    void serverPage()
    {
        QFETCH(bool, online);
        server->on(QStringLiteral("GET /"), FakeServer::json(online ? 200 : 502, "<html></html>", "text/html"));
        server->onJson(QStringLiteral("GET /health"), online ? 200 : 502, R"({"status":"ok","version":"1.4.2"})");
        server->onJson(QStringLiteral("GET /recovery/health"), 200,
                       online ? R"({"ok":true,"main_api":true,"caddy_local":true})"
                              : R"({"ok":true,"main_api":false,"caddy_local":true,"paused":true})");
        server->onJson(QStringLiteral("GET /api/system/status"), 200,
                       R"({"shutdown_scheduled":true,"shutdown_mode":"when_idle"})");
        load();
        auto *screen = new ServerStatusScreen(workspace(QStringLiteral("owner")), QStringLiteral("owner"), &network,
                                              &lookup, services());
        show(screen);
        QTRY_VERIFY(find(online ? QStringLiteral("Server online") : QStringLiteral("Server offline")));
        QTRY_VERIFY(!screen->checking());
        QVERIFY(find(QStringLiteral("Wake-on-LAN")));
        QCOMPARE(find(QStringLiteral("Stäng av datorn")) != nullptr, !online);
        QCOMPARE(find(QStringLiteral("Avbryt planerad avstängning")) != nullptr, online);
        screenshot(online ? QStringLiteral("server-online") : QStringLiteral("server-offline"));
    }

    // Letters typed into the MAC field come out upper case where they were typed.
    void macFieldKeepsTheCaret()
    {
        server->onJson(QStringLiteral("GET /health"), 200, R"({"status":"ok"})");
        load();
        auto *screen = new ServerStatusScreen(workspace(QStringLiteral("admin")), QStringLiteral("admin"), &network,
                                              &lookup, services());
        show(screen);
        QTRY_VERIFY(find(QStringLiteral("Wake-on-LAN")));
        QTRY_VERIFY(!screen->checking());
        screen->setWolMac(QStringLiteral("AA-BB-CC-DD-EE-FF"));
        QQuickItem *labeled = nullptr;
        QTRY_VERIFY((labeled = find(QStringLiteral("AA-BB-CC-DD-EE-FF"))));
        auto *field = labeled->property("field").value<QQuickItem *>();
        QVERIFY(field);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        field->forceActiveFocus();
        field->setProperty("cursorPosition", 2);
        QTest::keyClick(window, 'd');
        QTest::keyClick(window, 'e');
        QCOMPARE(field->property("text").toString(), QStringLiteral("AADE-BB-CC-DD-EE-FF"));
        QCOMPARE(field->property("cursorPosition").toInt(), 4);
        QCOMPARE(screen->wolMac(), QStringLiteral("AADE-BB-CC-DD-EE-FF"));
    }

    void budgetAndCreditPages()
    {
        budgetStatus();
        server->onJson(QStringLiteral("GET /api/ai/me"), 200,
                       R"({"limited":true,"remaining_sek":"7.5","ai_total_spent_sek":12.4,
                           "ai_plocktorn_spent_sek":9.1,"ai_skruvbo_spent_sek":3.3,"quick_count":8,"deep_count":1})");
        load();
        show(new AiBudgetScreen(workspace(QStringLiteral("owner")), true, &urls, services()));
        QTRY_VERIFY(find(QStringLiteral("142.50 kr använt av 200.00 kr denna månad")));
        QVERIFY(find(QStringLiteral("Ändra månadsgräns")));
        screenshot(QStringLiteral("budget-owner"));

        // The limit dialog: only a limit in range goes on.
        auto *budget = qobject_cast<AiBudgetScreen *>(app->bootstrap()->navigator()->top());
        budget->changeBudget();
        QTRY_VERIFY(find(QStringLiteral("Fortsätt")));
        screenshot(QStringLiteral("budget-dialog"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!find(QStringLiteral("Fortsätt")));

        show(new AiCreditScreen(workspace(QStringLiteral("member")), services()));
        QTRY_VERIFY(find(QStringLiteral("7.50 kr")));
        screenshot(QStringLiteral("credit"));
    }

    void usersPageAndDialogs()
    {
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

        screen->createMember();
        QTRY_VERIFY(find(QStringLiteral("Skapa")));
        screenshot(QStringLiteral("users-new"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!find(QStringLiteral("Skapa")));

        screen->choose(QStringLiteral("2"), AdminUsersScreen::newActivationEntry);
        QTRY_VERIFY(find(QStringLiteral("Kopiera")));
        QMetaObject::invokeMethod(find(QStringLiteral("Kopiera")), "clicked");
        QCOMPARE(clipboard.text, QStringLiteral("PLK-7F3A-91QZ"));
        QVERIFY(find(QStringLiteral("Klart"))); // the dialog stays open
        screenshot(QStringLiteral("users-activation"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!find(QStringLiteral("Klart")));
    }
};

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    configureApplication();
    TestSettingsPages test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_settings_pages.moc"
