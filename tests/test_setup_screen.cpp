/*
 * Drives the setup screen and the boot decision that leads to it, checking which stored state
 * shows setup, what sign-in and activation send and save, and how failures reach the user. init()
 * gives each run its own environment, fake server and scripted UI. The screen tests build a
 * SetupScreen with makeScreen(), run its coroutines through runTask(), then compare recorded
 * requests, texts and the reload counter. The later tests start a whole PlocktornApp to look at
 * reloading, start-up cleanup and the busy circle, and the last one signs in against a reference
 * server.
 */
#include "FakeServer.h"
#include "ReferenceServer.h"
#include "TestEnv.h"

#include "Bootstrap.h"
#include "PlocktornApp.h"
#include "ScreenHarness.h"
#include "screens/DialogController.h"
#include "screens/HomeScreen.h"
#include "screens/SetupScreen.h"
#include "services/CaptureImportService.h"
#include "services/SessionService.h"
#include "services/SettingsService.h"

#include <QCoroSignal>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using HttpReply = plocktorn::http::HttpReply;

namespace {

// Serves as the reply to both login and activation. signInTrimsAndStores compares the stored id,
// display name and role with these values, so change them together.
const QByteArray signedInJson = R"({"access_token": "A", "refresh_token": "R",
    "user": {"id": 3, "username": "cilla", "display_name": "Cilla Lind", "role": "admin"}})";

// Fills the activation form as the user would, then accepts.
ScriptedDialogService::Answer activation(const QString &code, const QString &password, const QString &repeat)
{
    // Captures by value, because the answer runs only when the screen opens the dialog, and by
    // then the strings passed to activation() may be gone.
    return [=](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
        auto *form
            = qobject_cast<ActivationForm *>(request.args.value(QStringLiteral("controller")).value<QObject *>());
        // The cast gives null both for a missing argument and for an object of another type, so
        // either one ends the run here instead of crashing on the next line.
        if (!form)
            qFatal("the activation dialog was opened without its form");
        form->setCode(code);
        form->setPassword(password);
        form->setRepeat(repeat);
        // An empty map still means accepted, while std::nullopt means cancelled. The typed values
        // travel through the form, not through this map.
        return QVariantMap();
    };
}

// A secure store that answers only after a wait, as a slow keyring does.
class SlowSecretStore : public MemorySecretStore {
public:
    QCoro::Task<std::optional<QString>> read(const QString &key) override
    {
        // Counted up before the first suspension and down after the wait, so pending is above zero
        // for as long as some read has yet to resume and touch this object.
        ++pending;
        QTimer wait;
        wait.setSingleShot(true);
        wait.start(waitMs);
        co_await qCoro(&wait, &QTimer::timeout);
        const std::optional<QString> value = values.value(key);
        --pending;
        co_return value;
    }
    // Must stay longer than the 200 ms in which busyCircleOnlyForASlowDecision expects the circle;
    // with a shorter wait the decision could be made before the circle was due.
    int waitMs = 300;
    int pending = 0; // reads still waiting: a reload leaves the old boot's read running
};

} // namespace

// Qt Test calls each private slot as a test, once per data row where a matching _data slot exists,
// with init() before and cleanup() after every run. The members below are therefore never shared
// between two rows.
class TestSetupScreen : public QObject {
    Q_OBJECT
    TestEnv *env = nullptr;
    FakeServer *server = nullptr;
    ScriptedUi *ui = nullptr;
    UiServices services;
    // Raised by the callback that makeScreen() hands to the screen, so it counts the reloads a
    // screen asked for. Tests with a real PlocktornApp do not touch it.
    int reloads = 0;

    // The given address and the user name "förra" act as previously saved settings, which lets a
    // test see that the form starts from them. The callback holds this object, and the screen uses
    // env and services, so it must not outlive the test that made it.
    std::unique_ptr<SetupScreen> makeScreen(const QString &serverUrl)
    {
        AppSettings settings;
        settings.serverUrl = serverUrl;
        settings.username = QStringLiteral("förra");
        return std::make_unique<SetupScreen>(
            settings, env->secrets, [this] { ++reloads; }, services);
    }

private Q_SLOTS:
    void init()
    {
        env = new TestEnv;
        server = new FakeServer;
        ui = new ScriptedUi;
        // Has to follow the creation of ui: the dialogs and messages that screens open through
        // these services are recorded in that same object.
        services = ui->services();
        reloads = 0;
    }
    void cleanup()
    {
        // Torn down in the reverse order of init().
        delete ui;
        delete server;
        delete env;
    }

    void bootDecision_data()
    {
        QTest::addColumn<bool>("userId");
        QTest::addColumn<bool>("username");
        QTest::addColumn<QString>("refresh"); // "-" for none stored
        QTest::addColumn<bool>("setup");
        QTest::newRow("nothing") << false << false << "-" << true;
        QTest::newRow("user but no token") << true << true << "-" << true;
        QTest::newRow("user and empty token") << true << true << "" << true;
        QTest::newRow("token but no user name") << true << false << "R" << true;
        QTest::newRow("token but no user id") << false << true << "R" << true;
        QTest::newRow("all three") << true << true << "R" << false;
    }
    // Setup is skipped only when user id, user name and a non-empty refresh token are all present;
    // every other row lacks exactly one of them, or more.
    void bootDecision()
    {
        QFETCH(bool, userId);
        QFETCH(bool, username);
        QFETCH(QString, refresh);
        QFETCH(bool, setup);
        BootState state;
        if (userId)
            state.settings.userId = 1;
        if (username)
            state.settings.username = QStringLiteral("a");
        // "-" leaves the key out of the store, while "" stores an empty value. The two rows thus
        // reach hasSession() by different ways but must both end in setup.
        if (refresh != QLatin1String("-"))
            env->secrets.values.insert(SessionService::refreshTokenKey, refresh);
        state.hasSession = runTask(env->session().hasSession());
        QCOMPARE(Bootstrap::showsSetup(state), setup);
    }

    void signInTrimsAndStores()
    {
        server->onJson(QStringLiteral("GET /health"), 200, R"({"status": "ok"})");
        server->onJson(QStringLiteral("POST /api/auth/login"), 200, signedInJson);
        auto screen = makeScreen(QString());
        QCOMPARE(screen->username(), QStringLiteral("förra"));
        // The address gets blanks on both sides and a slash before the last blank, so the slash
        // can only be removed once the blanks are trimmed.
        screen->setServerUrl(QStringLiteral("  ") + server->baseUrl() + QStringLiteral("/ "));
        screen->setUsername(QStringLiteral("  cilla "));
        screen->setPassword(QStringLiteral(" hemligt lösen "));
        runTask(screen->_login());
        QCOMPARE(reloads, 1);
        QCOMPARE(screen->errorText(), QString());
        // Compared byte for byte, so key order and spacing count as well. The user name loses its
        // blanks, but the password keeps them, since a blank can be part of a password.
        QCOMPARE(server->requests.last().body, QByteArray(R"({"username":"cilla","password":" hemligt lösen "})"));
        // Loaded through a new SettingsService, so the values come from what sign-in saved and not
        // from the screen's own fields.
        const AppSettings stored = runTask(SettingsService().load());
        QCOMPARE(stored.serverUrl, server->baseUrl()); // trimmed, without the "/"
        QCOMPARE(*stored.userId, 3);
        QCOMPARE(*stored.displayName, QStringLiteral("Cilla Lind"));
        QCOMPARE(stored.role, QStringLiteral("admin"));
    }

    // Plain http carries the password in the clear: only to this computer.
    void plainHttpOnlyToThisComputer_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<bool>("refused");
        QTest::newRow("http to another host") << "http://plocktorn-hemma.invalid" << false << true;
        QTest::newRow("http to a LAN address") << "http://192.0.2.10:8765" << false << true;
        QTest::newRow("https to another host") << "https://plocktorn-hemma.invalid" << true << false;
        QTest::newRow("http to loopback") << "http://127.0.0.1:9" << false << false;
        QTest::newRow("http to localhost") << "http://localhost:9" << false << false;
    }
    void plainHttpOnlyToThisComputer()
    {
        QFETCH(QString, address);
        QFETCH(bool, encrypted);
        QFETCH(bool, refused);
        auto screen = makeScreen(address);
        // Follows the scheme alone: http to loopback is allowed, yet it is still labelled as
        // unencrypted.
        QCOMPARE(screen->encrypted(), encrypted);
        QCOMPARE(screen->connectionLabel(),
                 encrypted ? QStringLiteral("Säker server") : QStringLiteral("Okrypterad server"));
        screen->setPassword(QStringLiteral("x"));
        runTask(screen->_login());
        // No sign-in succeeds at these addresses, so the allowed rows may end in an error too.
        // Only the start of the text tells a refusal from, say, a failed connection.
        const bool sawRefusal = screen->errorText().startsWith(QStringLiteral("Okrypterad anslutning (http://)"));
        QVERIFY2(sawRefusal == refused, qPrintable(screen->errorText()));
        QCOMPARE(reloads, 0);
    }

    void failuresShowTheErrorLine()
    {
        auto screen = makeScreen(server->baseUrl());
        server->on(QStringLiteral("GET /health"), HttpReply::detail(503, QStringLiteral("nere")));
        screen->setPassword(QStringLiteral("x"));
        runTask(screen->_login());
        // The server's own detail, "nere", is not shown for a failed health probe; a fixed text
        // takes its place.
        QCOMPARE(screen->errorText(), QStringLiteral("Exception: Servern svarar inte"));
        QVERIFY(!screen->busy());
        QCOMPARE(screen->password(), QStringLiteral("x")); // typed values stay

        server->onJson(QStringLiteral("GET /health"), 200, "{}");
        server->onJson(QStringLiteral("POST /api/auth/login"), 401, R"({"detail": "Fel användarnamn eller lösenord"})");
        // Created while the first error still stands. Clearing that text is then a change of its
        // own, which gives the two signals counted below.
        QSignalSpy errors(screen.get(), &SetupScreen::errorTextChanged);
        runTask(screen->_login());
        QCOMPARE(errors.count(), 2); // cleared first, then the new error
        QCOMPARE(screen->errorText(), QStringLiteral("Exception: Fel användarnamn eller lösenord"));

        // The body is not JSON and holds no detail to show, so the text falls back to a general
        // one with the status code.
        server->onJson(QStringLiteral("POST /api/auth/login"), 500, "<html>");
        runTask(screen->_login());
        QCOMPARE(screen->errorText(), QStringLiteral("Exception: Inloggningen misslyckades (500)"));
        QCOMPARE(reloads, 0);
        QVERIFY(env->secrets.values.isEmpty());
    }

    void secondStartWhileBusyIsIgnored()
    {
        FakeServer::Script slow;
        slow.reply = FakeServer::json(200, "{}");
        // Holds the first login in its health probe long enough for the two further starts below
        // to meet a busy screen.
        slow.delayMs = 200;
        server->on(QStringLiteral("GET /health"), slow);
        server->onJson(QStringLiteral("POST /api/auth/login"), 200, signedInJson);
        auto screen = makeScreen(server->baseUrl());
        // The coroutine runs up to its first wait before this call returns, so busy() can be
        // checked at once without running the event loop.
        auto first = screen->_login();
        QVERIFY(screen->busy());
        QCOMPARE(screen->loginLabel(), QStringLiteral("Loggar in…"));
        screen->login(); // Enter in the password field while busy
        screen->activate();
        QTRY_COMPARE(reloads, 1);
        QCOMPARE(server->count(QStringLiteral("GET /health")), 1);
        QCOMPARE(server->count(QStringLiteral("POST /api/auth/login")), 1);
        // An activation that was let through would have opened its dialog and left a request here,
        // even without reaching the server.
        QVERIFY(ui->dialogs.requests.isEmpty());
    }

    void activationChecks_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<bool>("sent");
        // The blank makes the password ten characters long, which is enough; the row after it has
        // the same nine characters without the blank and is refused. The code is trimmed to
        // "KOD-1".
        QTest::newRow("nine characters and a blank pass") << " KOD-1 \n"
                                                          << "123456789 "
                                                          << "123456789 " << true;
        QTest::newRow("nine characters") << "KOD-1"
                                         << "123456789"
                                         << "123456789" << false;
        QTest::newRow("mismatching repeat") << "KOD-1"
                                            << "1234567890"
                                            << "1234567891" << false;
        // Password and repeat are compared as typed. Trimming either one would wrongly make this
        // pair equal.
        QTest::newRow("repeat differs by a blank") << "KOD-1"
                                                   << "1234567890"
                                                   << "1234567890 " << false;
        QTest::newRow("blank code") << "  \n "
                                    << "1234567890"
                                    << "1234567890" << false;
    }
    void activationChecks()
    {
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(QString, repeat);
        QFETCH(bool, sent);
        // Registered for the refused rows too, so that a request sent by mistake would succeed and
        // show up in both the request count and reloads.
        server->onJson(QStringLiteral("POST /api/auth/activate"), 200, signedInJson);
        auto screen = makeScreen(QStringLiteral(" ") + server->baseUrl());
        ui->dialogs.answer(activation(code, password, repeat));
        runTask(screen->_activate());
        QCOMPARE(ui->dialogs.requests.size(), 1);
        QCOMPARE(ui->dialogs.requests[0].dialog, QStringLiteral("ActivationDialog"));
        QCOMPARE(server->requests.size(), sent ? 1 : 0); // no health probe on this path either
        QCOMPARE(reloads, sent ? 1 : 0);
        if (sent) {
            QCOMPARE(server->requests[0].body, QByteArray(R"({"activation_token":"KOD-1","password":"123456789 "})"));
            QVERIFY(ui->messages.messages.isEmpty());
        } else {
            // A failed check is reported through the message service, with one and the same text
            // for each reason, and exactly once.
            QCOMPARE(ui->messages.messages, QStringList{SetupScreen::activationCheckMessage});
        }
    }

    void cancelledActivationDoesNothing()
    {
        auto screen = makeScreen(server->baseUrl());
        ui->dialogs.answer(std::nullopt);
        runTask(screen->_activate());
        QVERIFY(server->requests.isEmpty());
        QVERIFY(ui->messages.messages.isEmpty());
        QVERIFY(!screen->busy());
    }

    void refusedActivation()
    {
        // The form values pass the local checks, so the request is sent and the refusal comes from
        // the server. "{}" has no detail, hence the general text with the status.
        server->onJson(QStringLiteral("POST /api/auth/activate"), 400, "{}");
        auto screen = makeScreen(server->baseUrl());
        ui->dialogs.answer(
            activation(QStringLiteral("KOD"), QStringLiteral("1234567890"), QStringLiteral("1234567890")));
        runTask(screen->_activate());
        QCOMPARE(screen->errorText(), QStringLiteral("Exception: Kunde inte aktivera kontot (400)"));
    }

    void closedScreenDropsTheResult()
    {
        FakeServer::Script slow;
        slow.reply = HttpReply::detail(503, QStringLiteral("nere"));
        slow.delayMs = 100;
        server->on(QStringLiteral("GET /health"), slow);
        auto screen = makeScreen(server->baseUrl());
        auto running = screen->_login();
        screen.reset(); // the boot view was discarded meanwhile
        // Outlasts the 100 ms delay, so the reply arrives and the coroutine resumes while the
        // screen no longer exists.
        QTest::qWait(300);
        QCOMPARE(reloads, 0);
    }

    void reloadDiscardsEveryScreen()
    {
        PlocktornApp app(services, env->secrets);
        runTask(app.bootstrap()->finished());
        const QString firstToken = app.reloadToken();
        // A QPointer turns null when its object is deleted, which lets the test tell a closed
        // screen from a destroyed one.
        QPointer<Screen> first = app.bootstrap()->navigator()->top();
        QPointer<Bootstrap> firstBoot = app.bootstrap();
        QVERIFY(first);
        app.reload();
        // Reads the old screen after reload() has returned, so reload() may close it but must
        // leave the deletion to the event loop, which QTRY_VERIFY runs further down.
        QVERIFY(first->isClosed()); // at once: late results of the old screens are dropped
        QVERIFY(app.reloadToken() != firstToken);
        runTask(app.bootstrap()->finished());
        QTRY_VERIFY(!first && !firstBoot); // and then gone
        QVERIFY(app.bootstrap()->navigator()->top());
    }

    // A run ended between sending a capture and deleting its copies leaves them; the next
    // start removes them and nothing the queue still names.
    void theStartRemovesStrayCaptureCopies()
    {
        const QDir captures(CaptureImportService::defaultCaptureFolder());
        QVERIFY(captures.mkpath(QStringLiteral(".")));
        const QString stray = captures.filePath(QStringLiteral("0b6c3d39-4f7e-4a55-9a51-3c2e8f1d7a10-1.jpg"));
        const QString queued = captures.filePath(QStringLiteral("5d0e2c1a-8b3f-4c6d-9e7a-1f2b3c4d5e6f-1.jpg"));
        for (const QString &path : {stray, queued}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("foto");
        }
        PendingFind entry;
        // Matches the start of the queued file's name, and imagePaths holds its full path. The
        // stray file matches neither.
        entry.localId = QStringLiteral("5d0e2c1a-8b3f-4c6d-9e7a-1f2b3c4d5e6f");
        entry.ownerId = 3;
        entry.kind = QStringLiteral("auto");
        entry.imagePaths = {queued};
        // The entry must be in the queue before the app is created, because the cleanup at start
        // decides from the queue what to keep.
        runTask(LocalQueueService().add(entry));

        PlocktornApp app(services, env->secrets);
        // The cleanup runs after the constructor has returned, so the test waits for the stray
        // file to go before it looks at the queued one.
        QTRY_VERIFY(!QFileInfo::exists(stray));
        QVERIFY(QFileInfo::exists(queued));
    }

    // A quick decision shows its page first, with no busy circle before it; a slow one shows
    // the circle after about two frames; a reload never hides the window again.
    void busyCircleOnlyForASlowDecision()
    {
        {
            // The inner scope destroys this app before the slow one starts. Its store answers
            // without a wait, so the decision is made before the circle is due.
            PlocktornApp app(services, env->secrets);
            runTask(app.bootstrap()->finished());
            QVERIFY(app.revealed());
            QVERIFY(!app.bootstrap()->busyShown());
        }
        // Declared before the app so that it is destroyed after it.
        SlowSecretStore slow;
        PlocktornApp app(services, slow);
        QVERIFY(!app.revealed()); // nothing to draw yet: neither the page nor the circle
        QVERIFY(!app.bootstrap()->busyShown());
        // The limit is below the store's 300 ms, so the circle has to appear while the read is
        // still waiting and the phase is still Loading.
        QTRY_VERIFY_WITH_TIMEOUT(app.bootstrap()->busyShown(), 200);
        QVERIFY(app.revealed());
        QCOMPARE(app.bootstrap()->phase(), Bootstrap::Phase::Loading);
        runTask(app.bootstrap()->finished());
        QVERIFY(app.bootstrap()->navigator()->top());
        // Starts counting once the window is shown. Zero signals at the end prove that the reload
        // did not hide it even for a moment, which checking revealed() alone could miss.
        QSignalSpy revealed(&app, &PlocktornApp::revealedChanged);
        app.reload();
        QVERIFY(app.revealed());
        runTask(app.bootstrap()->finished());
        QCOMPARE(revealed.count(), 0);
        QTRY_COMPARE(slow.pending, 0); // the store must outlive the reads it answers
    }

    // The whole path against the reference server: sign in, then the next boot shows home.
    void signInAgainstReferenceServer()
    {
        ReferenceServer devserver;
        const QString baseUrl = devserver.start();
        QVERIFY(!baseUrl.isEmpty());

        PlocktornApp app(services, env->secrets);
        runTask(app.bootstrap()->finished());
        // Nothing is stored yet, so the first boot lands on setup; any other screen makes the cast
        // null and fails the test.
        auto *setup = qobject_cast<SetupScreen *>(app.bootstrap()->navigator()->top());
        QVERIFY(setup);
        setup->setServerUrl(baseUrl);
        setup->setUsername(QStringLiteral("cilla"));
        setup->setPassword(QStringLiteral("cilla-losen-1"));
        // Must be connected before login(), which returns at once and leaves the sign-in running;
        // the wait below gives it up to ten seconds.
        QSignalSpy reloaded(&app, &PlocktornApp::reloaded);
        setup->login();
        QTRY_COMPARE_WITH_TIMEOUT(reloaded.count(), 1, 10000);
        runTask(app.bootstrap()->finished());
        // Fetched anew from the current bootstrap, since the reload replaced the old one and its
        // screens; setup must not be used from here on.
        auto *home = qobject_cast<HomeScreen *>(app.bootstrap()->navigator()->top());
        QVERIFY(home);
        QCOMPARE(home->heading(), QStringLiteral("Arbetsyta · Cilla Lind"));
        devserver.stop();
    }
};

// Runs with a plain QCoreApplication, so the screens are tested as objects without a window or a
// display.
QTEST_GUILESS_MAIN(TestSetupScreen)
#include "test_setup_screen.moc"
