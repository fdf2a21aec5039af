// The marketplace account link: its texts by status, the sign-in in the browser with
// its failures, the check, the unlink and the silent reload on returning to the app,
// headless against the fake server and once against the reference server.
#include "RecordingUrlOpener.h"
#include "ReferenceServer.h"
#include "ScreenHarness.h"

#include "platform/AppActivity.h"
#include "screens/TraderaScreen.h"
#include "services/SettingsService.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QTest>

namespace {

// The same string scripts an answer and counts the requests that reached it, so a test cannot
// script one address and count another by a slip.
const QString kStatus = QStringLiteral("GET /api/tradera/status");
const QString kStart = QStringLiteral("POST /api/tradera/auth/start");
const QString kVerify = QStringLiteral("POST /api/tradera/verify");
const QString kDisconnect = QStringLiteral("POST /api/tradera/disconnect");

// Both answers report the key as configured, so tests that start from them differ in the link
// alone. The alias is what the subtitle shows once linked.
const QByteArray kLinked = R"({"app_key_configured":true,"connected":true,"alias":"cilla_loppis"})";
const QByteArray kUnlinked = R"({"app_key_configured":true,"connected":false})";

// An answer of the sign-in's start. (No raw string: moc reads a "//" in one as a comment.)
QByteArray loginAnswer(const char *address)
{
    // QJsonDocument does the quoting, so an address may hold characters that would otherwise need
    // escaping by hand.
    return QJsonDocument(QJsonObject{{QStringLiteral("login_url"), QString::fromUtf8(address)}}).toJson();
}

// The toolkit telling that the app's state changed, as when the user comes back from
// the browser.
void appBecomes(Qt::ApplicationState state)
{
    // Emitting the signal does not change what QGuiApplication::applicationState() returns, so a
    // listener sees the new state only in the signal's argument.
    Q_EMIT qGuiApp->applicationStateChanged(state);
}

// One opened screen with the doubles it works against. The screen is a plain pointer that this
// struct never deletes; it was opened through the harness, and its opener and activity are the
// members declared here.
struct Opened {
    ScreenHarness h;
    RecordingUrlOpener urls;
    GuiAppActivity activity;
    TraderaScreen *screen = nullptr;

    explicit Opened(const QByteArray &status = kUnlinked)
    {
        // The answer must be scripted before the screen opens, because the constructor goes
        // straight on to wait for the first load. Tests therefore start from a settled screen, and
        // whatever they script for the status later meets a later load.
        h.server.onJson(kStatus, 200, status);
        screen = h.open<TraderaScreen>(h.workspace(), &urls, &activity);
        runTask(screen->loaded());
    }
};

} // namespace

// The tests call the underscored methods where they need a task to wait for with runTask, and the
// plain ones, such as connectAccount, where they want to act while the work is still going on.
class TestTraderaScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textsByStatus_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("canConnect");
        QTest::addColumn<bool>("keyShown");
        const QString invite = QStringLiteral("Koppla ditt vanliga Tradera-konto till Plocktorn.");
        QTest::newRow("no connected member")
            << QByteArray(R"({"app_key_configured":true})") << false << invite << true << true;
        // The link button is not shown while linked; its state follows the key alone.
        QTest::newRow("alias") << kLinked << true << "cilla_loppis" << true << true;
        // A null alias counts as none, so the subtitle falls back to the id: the JSON number
        // 4711003 becomes "Tradera-ID 4711003".
        QTest::newRow("id without alias")
            << QByteArray(R"({"app_key_configured":true,"connected":true,"alias":null,"tradera_user_id":4711003})")
            << true << "Tradera-ID 4711003" << true << true;
        // With nothing to name the account by, the fixed prefix remains with its trailing blank.
        // The link still counts, since connected alone decides it.
        QTest::newRow("neither alias nor id")
            << QByteArray(R"({"app_key_configured":true,"connected":true})") << true << "Tradera-ID " << true << true;
        // The string "true" and the number 1 are not the JSON value true, so the key counts as
        // missing and the account as not linked. The alias "x" is then ignored and the invitation
        // is shown.
        QTest::newRow("only the literal true counts")
            << QByteArray(R"({"app_key_configured":"true","connected":1,"alias":"x"})") << false << invite << false
            << false;
        // Without a key there is nothing to sign in with, so the button is off and the key text
        // says where to add it.
        QTest::newRow("no key on the server")
            << QByteArray(R"({"app_key_configured":false,"connected":false})") << false << invite << false << false;
    }
    void textsByStatus()
    {
        QFETCH(QByteArray, status);
        QFETCH(bool, connected);
        QFETCH(QString, subtitle);
        QFETCH(bool, canConnect);
        QFETCH(bool, keyShown);
        Opened o(status);
        QCOMPARE(o.screen->status(), LoadStatus::Ready);
        QCOMPARE(o.screen->connected(), connected);
        QCOMPARE(o.screen->accountTitle(),
                 connected ? QStringLiteral("Tradera-konto kopplat") : QStringLiteral("Inget Tradera-konto kopplat"));
        QCOMPARE(o.screen->accountIcon(), connected ? QStringLiteral("link") : QStringLiteral("link-off"));
        QCOMPARE(o.screen->accountIconTone(), connected ? Tone::Good : Tone::Neutral);
        QCOMPARE(o.screen->accountSubtitle(), subtitle);
        QCOMPARE(o.screen->canConnect(), canConnect);
        QCOMPARE(o.screen->keyText(),
                 keyShown ? QStringLiteral("Tradera Developer-inställningarna finns på servern.\nApp Key: ********")
                          : QStringLiteral("App Key saknas på servern. Lägg in den i Driftnaven → Tradera först."));
        QCOMPARE(o.screen->statusError(), QString());
    }

    void failedLoadKeepsThePage()
    {
        ScreenHarness h;
        RecordingUrlOpener urls;
        h.server.onJson(kStatus, 500, R"({"detail":"Databasen är låst"})");
        // The null activity gives the screen no source of app states, so the loads here are the
        // first one and those the test starts itself.
        auto *screen = h.open<TraderaScreen>(h.workspace(), &urls, nullptr);
        runTask(screen->loaded());
        // No status yet: not linked, the key missing, nothing to press.
        QCOMPARE(screen->status(), LoadStatus::Ready);
        // The text is the server's own detail behind the prefix "Exception: ". The page still
        // reaches Ready, so a failed load shows beside the content instead of replacing it.
        QCOMPARE(screen->statusError(), QStringLiteral("Exception: Databasen är låst"));
        QVERIFY(!screen->connected());
        QVERIFY(!screen->canConnect());
        QVERIFY(screen->keyText().startsWith(QStringLiteral("App Key saknas")));

        h.server.onJson(kStatus, 200, kLinked);
        // Loading is set before _load first waits, so the next line sees it without a turn of the
        // event loop. The reload on returning to the app must not do this, as
        // returningToTheAppReloadsSilently checks.
        screen->_load();
        QCOMPARE(screen->status(), LoadStatus::Loading);
        runTask(screen->loaded());
        // A load that succeeds clears the error text of the one before.
        QCOMPARE(screen->statusError(), QString());
        h.server.onJson(kStatus, 503, R"({"detail":"Servern startar om"})");
        screen->_load();
        runTask(screen->loaded());
        // A later failure keeps the status shown and adds its text.
        QVERIFY(screen->connected());
        QCOMPARE(screen->accountSubtitle(), QStringLiteral("cilla_loppis"));
        QCOMPARE(screen->statusError(), QStringLiteral("Exception: Servern startar om"));
    }

    // The last column counts the addresses handed to the opener, not the browsers that opened. A
    // refusing opener still records what it was given, which is why "no browser" expects both a
    // message and the count 1.
    void connectOpensTheSignIn_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("browserRefuses");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("opened");
        QTest::newRow("opened") << 200 << loginAnswer("http://127.0.0.1:9/tradera/login?state=a b") << false
                                << QString() << 1;
        // Status 200 is not enough: a missing login_url and a null one are treated alike, and
        // nothing is handed to the browser.
        QTest::newRow("no address") << 200 << QByteArray(R"({"state":"x"})") << false
                                    << "Exception: Servern returnerade ingen Tradera-länk." << 0;
        QTest::newRow("null address") << 200 << QByteArray(R"({"login_url":null})") << false
                                      << "Exception: Servern returnerade ingen Tradera-länk." << 0;
        QTest::newRow("no browser") << 200 << loginAnswer("http://127.0.0.1:9/l") << true
                                    << "Exception: Kunde inte öppna Tradera-inloggningen." << 1;
        QTest::newRow("refused") << 409 << QByteArray(R"({"detail":"Tradera är inte konfigurerat"})") << false
                                 << "Exception: Tradera är inte konfigurerat" << 0;
        // Without a detail in the body the screen makes up its own text and puts the status code
        // in it, here 500.
        QTest::newRow("refused without detail")
            << 500 << QByteArray("{}") << false << "Exception: Kunde inte starta Tradera-inloggning (500)" << 0;
    }
    void connectOpensTheSignIn()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(bool, browserRefuses);
        QFETCH(QString, message);
        QFETCH(int, opened);
        Opened o;
        // The refusal has to be set before _connect runs, because the opener is asked during that
        // task.
        o.urls.refuses = browserRefuses;
        o.h.server.onJson(kStart, status, answer);
        runTask(o.screen->_connect());
        QCOMPARE(o.urls.opened.size(), opened);
        // The row "no browser" hands over a different address, so this comparison is limited to
        // the row that really opens one.
        if (opened && !browserRefuses)
            QCOMPARE(o.urls.opened.first(), QUrl(QStringLiteral("http://127.0.0.1:9/tradera/login?state=a b")));
        QCOMPARE(o.h.ui.messages.messages, message.isEmpty() ? QStringList() : QStringList{message});
        // Whatever the outcome, the screen must be free again afterwards, or a user whose sign-in
        // failed could not try once more.
        QVERIFY(!o.screen->busy());
        QVERIFY(o.screen->canConnect());
    }

    void busyIgnoresASecondStart()
    {
        Opened o;
        // The start has to be unanswered still when the second press comes, or there would be no
        // busy time to test.
        FakeServer::Script slow{FakeServer::HttpReply::json(200, QJsonObject{{"login_url", "http://127.0.0.1:9/l"}}),
                                200};
        o.h.server.on(kStart, slow);
        // Busy is set before connectAccount returns, so the checks below hold at once. The button
        // is off for as long as that lasts.
        o.screen->connectAccount();
        QVERIFY(o.screen->busy());
        QVERIFY(!o.screen->canConnect());
        o.screen->connectAccount();
        // Verify shares the busy flag with the sign-in, so it is dropped too, not queued: the
        // count further down stays at 0 even after the first task has ended.
        o.screen->verify();
        QTRY_VERIFY(!o.screen->busy());
        QCOMPARE(o.h.server.count(kStart), 1);
        QCOMPARE(o.h.server.count(kVerify), 0);
        QCOMPARE(o.urls.opened.size(), 1);
    }

    void verifyShowsTheAnswer()
    {
        // The status answer names another account than the verify answer. The subtitle can then
        // change to "cilla_loppis" only from what verify itself returned, not from a reload of the
        // status.
        Opened o(QByteArray(R"({"app_key_configured":true,"connected":true,"alias":"gammalt"})"));
        o.h.server.onJson(kVerify, 200, kLinked);
        runTask(o.screen->_verify());
        QCOMPARE(o.screen->accountSubtitle(), QStringLiteral("cilla_loppis"));
        QCOMPARE(o.h.ui.messages.messages, QStringList{QStringLiteral("Tradera-kopplingen är verifierad.")});

        // A failed check is reported as a message and leaves the link as shown: an expired token
        // does not turn the account into an unlinked one here.
        o.h.server.onJson(kVerify, 409, R"({"detail":"Tradera-token har gått ut"})");
        runTask(o.screen->_verify());
        QCOMPARE(o.h.ui.messages.messages.last(), QStringLiteral("Exception: Tradera-token har gått ut"));
        QVERIFY(o.screen->connected());
        QVERIFY(!o.screen->busy());
    }

    void disconnectAsksFirst()
    {
        Opened o(kLinked);
        // Answers in turn: the first unlink is refused, the second goes through.
        o.h.server.onJson(kDisconnect, 500, R"({"detail":"nej"})");
        o.h.server.onJson(kDisconnect, 200, "{}");
        // Loads are compared with this count, taken after the first load, so the checks below
        // speak only of reloads caused by the unlink.
        const int loads = o.h.server.count(kStatus);

        // An answer without a value stands for a dialog that was not accepted, while the empty map
        // used further down is an acceptance that carries no input. Mixing them up would turn a
        // cancel into an unlink.
        o.h.ui.dialogs.answer(std::nullopt); // cancelled or dismissed
        runTask(o.screen->_disconnect());
        QCOMPARE(o.h.server.count(kDisconnect), 0);
        const ScriptedDialogService::Request &asked = o.h.ui.dialogs.requests.last();
        QCOMPARE(asked.args.value("title").toString(), QStringLiteral("Koppla bort Tradera?"));
        // The text has to tell the user what is lost and what is not, so it is compared in full.
        QCOMPARE(asked.args.value("text").toString(),
                 QStringLiteral("Plocktorn tar bort den sparade användartoken. Dina annonser och ditt Tradera-konto "
                                "påverkas inte."));
        QCOMPARE(asked.args.value("acceptLabel").toString(), QStringLiteral("Koppla bort"));
        QCOMPARE(asked.args.value("rejectLabel").toString(), QStringLiteral("Avbryt"));

        // A refused unlink is silent and reloads nothing.
        o.h.ui.dialogs.answer(QVariantMap());
        runTask(o.screen->_disconnect());
        QCOMPARE(o.h.server.count(kDisconnect), 1);
        QCOMPARE(o.h.server.count(kStatus), loads);
        QVERIFY(o.h.ui.messages.messages.isEmpty());
        QVERIFY(o.screen->connected());

        // The unlink's own answer is an empty object, so the screen learns that the account is
        // gone from the reload. The new status must therefore be scripted before the dialog is
        // accepted.
        o.h.server.onJson(kStatus, 200, kUnlinked);
        o.h.ui.dialogs.answer(QVariantMap());
        runTask(o.screen->_disconnect());
        QCOMPARE(o.h.server.count(kDisconnect), 2);
        QCOMPARE(o.h.server.count(kStatus), loads + 1);
        QVERIFY(!o.screen->connected());
    }

    void returningToTheAppReloadsSilently()
    {
        Opened o;
        QList<LoadStatus::Value> shown;
        // Notes the load status at every change signal, so that even a Loading shown for a moment
        // would be caught after the fact.
        connect(o.screen, &TraderaScreen::changed, o.screen, [&] { shown.append(o.screen->status()); });
        const int loads = o.h.server.count(kStatus);

        o.h.server.onJson(kStatus, 200, kLinked);
        appBecomes(Qt::ApplicationInactive);
        appBecomes(Qt::ApplicationHidden);
        // That nothing happens cannot be polled for, so the test gives a wrong request 50 ms to
        // turn up before it counts.
        QTest::qWait(50);
        QCOMPARE(o.h.server.count(kStatus), loads); // leaving the app does nothing
        appBecomes(Qt::ApplicationActive);
        QTRY_VERIFY(o.screen->connected());
        QCOMPARE(o.h.server.count(kStatus), loads + 1);
        // From "not linked" to "linked" without a progress indicator in between.
        QVERIFY(!shown.contains(LoadStatus::Loading));

        // The leave and return are played again after closing, because a listener left connected
        // would load once more and raise the count.
        o.h.ui.navigator.close(o.screen);
        appBecomes(Qt::ApplicationInactive);
        appBecomes(Qt::ApplicationActive);
        QTest::qWait(50);
        QCOMPARE(o.h.server.count(kStatus), loads + 1); // a closed screen no longer listens
    }

    // The whole link against the reference server: start, the browser opens the login
    // address, the user comes back to the app and sees the account linked.
    void linkThroughTheReferenceServer()
    {
        TestEnv env;
        ReferenceServer devserver;
        const QString base = devserver.start();
        // An empty address means that the server did not start; its own error text is then shown
        // instead of a puzzling failure later on.
        QVERIFY2(!base.isEmpty(), devserver.errorText());
        ApiService signIn(base, env.session());
        const UserProfile cilla = runTask(signIn.login(QStringLiteral("cilla-losen-1"), QStringLiteral("cilla")));
        // The user and the address are saved and loaded back through the settings service, and the
        // workspace is made from the loaded copy rather than from the values at hand.
        runTask(SettingsService().save(cilla.displayName, cilla.role, base, cilla.id, cilla.username));
        const WorkspacePtr workspace = Workspace::make(runTask(SettingsService().load()), env.secrets);
        ScriptedUi ui;
        RecordingUrlOpener urls;
        GuiAppActivity activity;
        auto *screen = new TraderaScreen(workspace, &urls, &activity, ui.services());
        auto shown = ui.navigator.open(screen);
        runTask(screen->loaded());
        QVERIFY(!screen->connected());
        QVERIFY(screen->canConnect());

        runTask(screen->_connect());
        QCOMPARE(ui.messages.messages, QStringList());
        QCOMPARE(urls.opened.size(), 1);
        // Only the host is compared, since the rest of the address is chosen by the running
        // server.
        QCOMPARE(urls.opened.first().host(), QStringLiteral("127.0.0.1"));
        appBecomes(Qt::ApplicationInactive); // the browser has the focus
        QByteArray page;
        // Fetching the address plays the browser's part and completes the link on the server. The
        // screen has not heard of it, so it still shows no link two lines further down.
        QCOMPARE(browse(urls.opened.first(), &page), 200);
        QVERIFY(QString::fromUtf8(page).contains(QStringLiteral("Tradera-kontot är kopplat")));
        QVERIFY(!screen->connected());

        // This state change is what makes the screen ask again; without it the finished sign-in
        // would go unnoticed.
        appBecomes(Qt::ApplicationActive);
        QTRY_VERIFY(screen->connected());
        QCOMPARE(screen->accountSubtitle(), QStringLiteral("cilla_loppis"));
        runTask(screen->_verify());
        QCOMPARE(ui.messages.messages, QStringList{QStringLiteral("Tradera-kopplingen är verifierad.")});

        // The empty map accepts the dialog. Here the reference server answers both the unlink and
        // the reload that follows, so the screen shows what that server really holds.
        ui.dialogs.answer(QVariantMap());
        runTask(screen->_disconnect());
        QVERIFY(!screen->connected());
        ui.navigator.close(screen);
    }
};

// appBecomes needs qGuiApp, so this test needs the main function that creates a GUI application.
QTEST_MAIN(TestTraderaScreen)
#include "test_tradera_screen.moc"
