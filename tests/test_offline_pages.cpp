// The offline banner over kept finds in a real window: the home, the finds list and an
// opened detail after the server has gone, the wake action where Wake-on-LAN is set up,
// and the reason shown on a control that needs the server; the home before the server's
// first answer, over kept finds that do not read, and after the server has ended the
// session. Any QML warning fails; with PLOCKTORN_SCREENSHOT_DIR set, screenshots are saved.
#include "FakeServer.h"
#include "LaunchedApp.h"
#include "PageChecks.h"
#include "ScreenHarness.h"
#include "TestEnv.h"

#include "AppMain.h"
#include "Bootstrap.h"
#include "PlocktornApp.h"
#include "screens/FindDetailScreen.h"
#include "screens/FindsScreen.h"
#include "screens/HomeScreen.h"
#include "screens/SetupScreen.h"
#include "screens/StackNavigator.h"
#include "services/OfflineCache.h"
#include "services/SettingsService.h"
#include "services/WakeOnLan.h"

#include <QBuffer>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

// Draws a disc in a darker shade on a plain square, so two thumbnails differ by the colour passed
// in. The disc is 56 pixels wide and starts at 20, which leaves 20 pixels free on each side of the
// 96.
QByteArray picture(const QColor &colour)
{
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setBrush(colour.darker(140));
    painter.drawEllipse(20, 20, 56, 56);
    // The painter has to let go of the image before save reads it.
    painter.end();
    QByteArray bytes;
    // The buffer writes straight into `bytes`, so the array holds the encoded picture once save
    // returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Looked up both to see the tooltip appear and to see it go, so it has to match the text on
// screen.
const QString kTip = QStringLiteral("Kräver kontakt med servern, som inte nås just nu.");

} // namespace

// Each test gets a fresh environment and server from init, fills in the server's replies and then
// starts the app, because the first page asks for its data as soon as it is up. Cleanup takes
// everything down again, also after a failed test.
class TestOfflinePages : public QObject {
    Q_OBJECT
    TestEnv *env = nullptr;
    // A test deletes this and sets it to null to put the server to sleep; cleanup can then delete
    // it again without harm.
    FakeServer *server = nullptr;
    std::unique_ptr<PlocktornApp> app;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

    // Starts the app as an owner who is already signed in. The settings and tokens must be stored
    // before the launch, since they decide which page comes first. Needs a living server for its
    // address, and gives null when no window came up or another page than the home is on top.
    HomeScreen *load()
    {
        runTask(SettingsService().save(QStringLiteral("Agneta Lind"), QStringLiteral("owner"), server->baseUrl(), 1,
                                       QStringLiteral("agneta")));
        runTask(env->session().saveTokens(QStringLiteral("A"), QStringLiteral("R")));
        window = launchApp(env->secrets, app, engine);
        if (!window)
            return nullptr;
        return qobject_cast<HomeScreen *>(app->bootstrap()->navigator()->top());
    }

    StackNavigator *navigator() const { return app->bootstrap()->navigator(); }
    QQuickItem *shown(const QString &text) const { return findInWindow(window, text); }
    // QVERIFY returns only from this helper: a failed save marks the test as failed, but the
    // caller runs on.
    void screenshot(const QString &name) { QVERIFY(saveScreenshot(window, name, 500)); }

private Q_SLOTS:
    void initTestCase() { collectWarnings(); }

    void init()
    {
        env = new TestEnv;
        // Puts the kept answers inside this test's own folder, so finds kept by one test cannot
        // turn up in the next.
        OfflineCache::setRootFolderForTests(QDir(env->dir.path()).filePath(QStringLiteral("offline")));
        server = new FakeServer;
        // Empties the list, so that a warning from earlier is not blamed on this test.
        takeWarnings();
    }

    void cleanup()
    {
        // The QML goes first, because its bindings still point at objects the app owns.
        engine.reset();
        app.reset();
        delete server;
        delete env;
        OfflineCache::setRootFolderForTests(QString());
        // Read after the teardown, so that warnings raised while pages are destroyed count too.
        const QStringList warnings = takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void bannerOverKeptFinds()
    {
        // F1 carries the fields the detail is checked for, F2 has another verdict, and F3 has none
        // and is never opened.
        const QList<QJsonObject> finds{
            ScreenHarness::find("F1",
                                {{"title", "Teakbyrå med tre lådor"},
                                 {"kind", "antique"},
                                 {"verdict", "buy"},
                                 {"quick_summary", "Välbevarad byrå, små repor på ovansidan."},
                                 {"source_place_name", "Myrorna Hornstull"},
                                 {"asking_price", 1800}}),
            ScreenHarness::find("F2", {{"title", "Kristallvas"}, {"kind", "second_hand"}, {"verdict", "leave"}}),
            ScreenHarness::find("F3", {{"title", "Radiorör i kartong"}, {"kind", "electronics"}}),
        };
        server->onJson("GET /health", 200, "{}");
        server->onJson("GET /api/finds", 200, ScreenHarness::json(finds));
        server->on("GET /api/finds/F1/thumbnail", FakeServer::json(200, picture(QColor("#a1887f")), "image/png"));
        server->on("GET /api/finds/F2/thumbnail", FakeServer::json(200, picture(QColor("#80cbc4")), "image/png"));
        server->onJson("GET /api/finds/F1", 200, ScreenHarness::json(finds.first()));
        server->onJson("GET /api/finds/F1/images", 200, R"([{"id":11}])");
        server->on("GET /api/finds/F1/images/11/thumbnail",
                   FakeServer::json(200, picture(QColor("#a1887f")), "image/png"));
        // The opened detail asks for these lists as well; empty arrays give it complete answers to
        // keep.
        for (const char *list : {"candidates", "components", "ai-history"})
            server->onJson(QStringLiteral("GET /api/finds/F1/") + QLatin1String(list), 200, "[]");
        // The wake action is looked for once the server is gone and needs stored settings. The
        // address is this machine's own, so a wake packet would not go out on the network.
        wakeonlan::storeSettings(QStringLiteral("127.0.0.1"), 9, QStringLiteral("AA:BB:CC:DD:EE:FF"));

        HomeScreen *home = load();
        QVERIFY(home);
        QTRY_VERIFY(shown(QStringLiteral("KÖP · Teakbyrå med tre lådor")));
        // Opening F1 while the server still answers is what puts its detail among the kept
        // answers. Without this visit the offline detail at the end would have nothing to show.
        home->openFind(QStringLiteral("F1"));
        QTRY_VERIFY(qobject_cast<FindDetailScreen *>(navigator()->top()));
        QTRY_VERIFY(shown(QStringLiteral("Välbevarad byrå, små repor på ovansidan.")));
        QTest::qWait(300); // the photo tile is fetched once it is on screen
        navigator()->back();

        // The server goes to sleep.
        delete server;
        server = nullptr;
        // The page learns that the server is gone only by asking again.
        home->refresh();
        QTRY_VERIFY(home->offline()->active());
        // Taken from the controller once it is active, so the same words can be looked for on the
        // other two pages.
        const QString banner = home->offline()->bannerText();
        QTRY_VERIFY(shown(banner));
        QVERIFY(shown(QStringLiteral("Väck servern")));
        QVERIFY(shown(QStringLiteral("KÖP · Teakbyrå med tre lådor")));
        QVERIFY(shown(QStringLiteral("Server offline")));
        screenshot(QStringLiteral("offline-home"));

        // A control that needs the server says why it is disabled.
        QQuickItem *books = shown(QStringLiteral("Boklistor"));
        QVERIFY(books);
        // Climbs from the text to the nearest item that counts as disabled. Qt Quick passes a
        // disabled parent's state down to its children, so the climb may stop at once; if nothing
        // is disabled it ends at null and the check below fails.
        QQuickItem *card = books;
        while (card && card->isEnabled())
            card = card->parentItem();
        QVERIFY(card);
        // The pointer goes over the card where it is at each check: the layout may still move
        // it (the banner's height can come after its text). The display's own pointer goes
        // there too: a pointer event of the display from elsewhere would take the hover away.
        QPoint hovered;
        // Returns true in any case, so it can stand in front of the tooltip check and run at each
        // poll. It moves the pointer only when the card's centre has changed, and comes in from 10
        // pixels away so that there is a real movement to react to.
        const auto overTheCard = [&] {
            const QPoint middle = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
            if (middle != hovered) {
                hovered = middle;
                QCursor::setPos(window->mapToGlobal(middle));
                QTest::mouseMove(window, middle - QPoint(10, 10));
                QTest::mouseMove(window, middle);
            }
            return true;
        };
        QTRY_VERIFY(overTheCard() && shown(kTip));
        screenshot(QStringLiteral("offline-home-tip"));
        QCursor::setPos(window->mapToGlobal(QPoint(5, window->height() - 5)));
        QTest::mouseMove(window, QPoint(5, window->height() - 5));
        QTRY_VERIFY(!shown(kTip));

        home->openFinds();
        QTRY_VERIFY(qobject_cast<FindsScreen *>(navigator()->top()));
        // F3 was not opened before, so this row has to come from the kept list.
        QTRY_VERIFY(shown(QStringLiteral("Radiorör i kartong")));
        QVERIFY(shown(banner));
        screenshot(QStringLiteral("offline-finds"));
        navigator()->back();

        home->openFind(QStringLiteral("F1"));
        QTRY_VERIFY(qobject_cast<FindDetailScreen *>(navigator()->top()));
        QTRY_VERIFY(shown(QStringLiteral("Välbevarad byrå, små repor på ovansidan.")));
        QVERIFY(shown(banner));
        auto *detail = qobject_cast<FindDetailScreen *>(navigator()->top());
        // The detail has an offline state of its own, apart from the home's.
        QVERIFY(detail->offline()->active());
        screenshot(QStringLiteral("offline-detail"));
        navigator()->back();
    }

    // Until the server's first answer the home claims nothing; then the rows come.
    void theHomeClaimsNothingBeforeTheFirstAnswer()
    {
        FakeServer::Script slow;
        slow.reply = FakeServer::json(200, "{}");
        // The health answer takes 2.5 seconds, and the checks up to "Ansluter…" must all fall
        // within that time. They do not poll, so the waiting texts have to be there as soon as the
        // window is.
        slow.delayMs = 2500;
        server->on("GET /health", slow);
        server->onJson("GET /api/finds", 200,
                       ScreenHarness::json(QList<QJsonObject>{ScreenHarness::find("F1", {{"title", "Kristallvas"}})}));
        HomeScreen *home = load();
        QVERIFY(home);
        QVERIFY(shown(QStringLiteral("Ansluter till servern…")));
        QVERIFY(shown(QStringLiteral("Hämtar fynd…")));
        QVERIFY(shown(QStringLiteral("Hämtar senaste fynd…")));
        // Each of these would state something the app cannot know yet: that the server is down, or
        // that there are no finds.
        for (const QString &claim : {QStringLiteral("Server offline"), QStringLiteral("0 fynd · bilder & analyser"),
                                     QStringLiteral("Inga serverfynd ännu.")})
            QVERIFY2(!shown(claim), qPrintable(claim));
        QVERIFY(saveScreenshot(window, QStringLiteral("home-before-first-answer"), 200));
        QVERIFY(shown(QStringLiteral("Ansluter…")));
        // The delay alone uses half of QTest's default five seconds, hence the longer limit. A
        // find without a verdict is listed as "VÄNTAR".
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("VÄNTAR · Kristallvas")), 10000);
        QVERIFY(shown(QStringLiteral("Server ansluten")));
        QVERIFY(shown(QStringLiteral("1 fynd · bilder & analyser")));
        screenshot(QStringLiteral("home-after-first-answer"));
    }

    void theHomeSaysKeptFindsDidNotRead()
    {
        // Has to be the address the app itself asks for, with the owner id 1 that is saved in the
        // settings below; otherwise the planted answer is not found.
        const QUrl list(server->baseUrl() + QStringLiteral("/api/finds?owner_id=1"));
        HttpResponse kept;
        kept.status = 200;
        kept.headers = {{"Content-Type", "application/json"}};
        // Status and content type promise JSON, so the damage shows only when the body is parsed.
        kept.body = "<html>nere</html>";
        OfflineCache(server->baseUrl(), 1).keep(list, kept);
        // Copied before the server is deleted. The settings need the address afterwards, which is
        // also why load() cannot be used here.
        const QString base = server->baseUrl();
        delete server; // the server sleeps
        server = nullptr;
        runTask(SettingsService().save(QStringLiteral("Agneta Lind"), QStringLiteral("owner"), base, 1,
                                       QStringLiteral("agneta")));
        runTask(env->session().saveTokens(QStringLiteral("A"), QStringLiteral("R")));
        window = launchApp(env->secrets, app, engine);
        QVERIFY(window);
        QTRY_VERIFY(shown(QStringLiteral("Servern nås inte, och de sparade fynden gick inte att läsa.")));
        QVERIFY(shown(QStringLiteral("De sparade fynden gick inte att läsa")));
        QVERIFY(shown(QStringLiteral("Server offline")));
        // Unreadable finds must not be passed off as an empty collection.
        QVERIFY(!shown(QStringLiteral("0 fynd · bilder & analyser")));
        screenshot(QStringLiteral("home-kept-finds-unreadable"));
    }

    // The server refuses to renew the session (the user was blocked): the sign-in page,
    // with the user name kept, and why.
    void anEndedSessionShowsTheSignIn()
    {
        server->onJson("GET /health", 200, "{}");
        server->onJson("GET /api/finds", 200,
                       ScreenHarness::json(QList<QJsonObject>{ScreenHarness::find("F1", {{"title", "Kristallvas"}})}));
        HomeScreen *home = load();
        QVERIFY(home);
        QTRY_VERIFY(shown(QStringLiteral("VÄNTAR · Kristallvas")));
        // The first page load has succeeded; from here on both the list and the renewal of the
        // tokens are refused, so the refresh below cannot recover the session.
        server->onJson("GET /api/finds", 401, R"({"detail":"Kontot är spärrat"})");
        server->onJson("POST /api/auth/refresh", 401, R"({"detail":"Sessionen är ogiltig"})");
        home->refresh();
        QTRY_VERIFY(qobject_cast<SetupScreen *>(navigator()->top()));
        auto *setup = qobject_cast<SetupScreen *>(navigator()->top());
        // The name comes from the settings stored by load(), which outlive the session.
        QCOMPARE(setup->username(), QStringLiteral("agneta"));
        QTRY_VERIFY(shown(QStringLiteral("Inloggningen gäller inte längre. Logga in igen.")));
        QTRY_VERIFY(shown(QStringLiteral("Användarnamn")));
        // Nothing from the ended session may remain readable behind the sign-in.
        QVERIFY(!shown(QStringLiteral("Kristallvas")));
        screenshot(QStringLiteral("session-ended-signin"));
    }
};

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    configureApplication();
    TestOfflinePages test;
    // The number of failed tests becomes the exit code.
    return QTest::qExec(&test, argc, argv);
}

#include "test_offline_pages.moc"
