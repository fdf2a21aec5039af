/*
 * Checks what the server status screen shows and offers for each role, with the server up and with
 * only its recovery channel answering. A fixture is made for a role, its fake HTTP server is told
 * what to answer, and only then is the screen opened, since opening it starts the checks. The
 * tests wait for the checks to end and then read the screen's properties, its tiles and the number
 * of requests the fake server received. Network state and host lookup come from fixed doubles, so
 * the results do not depend on the machine.
 */
#include "FixedHostLookup.h"
#include "FixedNetworkInfo.h"
#include "ScreenHarness.h"
#include "TestEnv.h"

#include "platform/HostLookup.h"
#include "platform/NetworkInfo.h"
#include "screens/ServerStatusScreen.h"
#include "services/WakeOnUpload.h"

#include <QTest>

namespace {

struct StatusFixture {
    // The role goes to the harness, and open() reads it back from the harness settings, so a
    // fixture keeps one role for all the screens it opens.
    explicit StatusFixture(const QString &role) : h(role)
    {
        // The fake server's host, entered under its own literal so that the DNS check finds an
        // answer. The DNS tile shows this address in its title.
        lookup.answers.insert(QStringLiteral("127.0.0.1"), {QHostAddress(QStringLiteral("127.0.0.1"))});
    }
    // Reports a planned shutdown although the server is healthy. That makes it visible which roles
    // ask for the system status at all: a role that never asks cannot know of it.
    void serverUp()
    {
        h.server.on(QStringLiteral("GET /"), FakeServer::json(200, "<html></html>", "text/html"));
        h.server.onJson(QStringLiteral("GET /health"), 200, R"({"status":"ok","version":"1.4.2"})");
        h.server.onJson(QStringLiteral("GET /recovery/health"), 200,
                        R"({"ok":true,"main_api":true,"caddy_local":true})");
        h.server.onJson(QStringLiteral("GET /api/system/status"), 200,
                        R"({"shutdown_scheduled":true,"shutdown_mode":"when_idle"})");
    }
    // Only the recovery channel answers.
    void apiDown()
    {
        // A 502 is still an HTTP answer. With it on both / and /health a single tile fails, the
        // one for the API.
        h.server.on(QStringLiteral("GET /"), FakeServer::json(502, "Bad gateway", "text/plain"));
        h.server.onJson(QStringLiteral("GET /health"), 502, R"({})");
        h.server.onJson(QStringLiteral("GET /recovery/health"), 200,
                        R"({"ok":true,"main_api":false,"caddy_local":true})");
    }
    // Makes a new screen at each call. The screen is given the addresses of the fixture's network
    // and lookup, not copies.
    ServerStatusScreen *open() { return h.open<ServerStatusScreen>(h.workspace(), h.settings.role, &network, &lookup); }
    ScreenHarness h;
    FixedNetworkInfo network;
    FixedHostLookup lookup;
};

// Reads a tile's value by role name. The role ids start at Qt::UserRole + 1 while values counts
// from 0, so the id Qt::UserRole + 3 is found at index 2.
QString tileValue(ServerStatusScreen *screen, int row, const char *role)
{
    return screen->tiles()->rowAt(row).values.at(screen->tiles()->role(role) - Qt::UserRole - 1).toString();
}

} // namespace

class TestServerStatusScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sectionsByRole_data();
    void sectionsByRole();
    void tilesShowEachResult();
    void offlineOwnerGetsTheComputerButtons();
    void macIsTypedInUpperCaseAndSavedNormalised();
    void wakeOnUploadSwitchIsStored();
    void closingStopsTheWait();
};

// The sections grow with the role: an admin gets recovery and Wake-on-LAN, and the owner also
// server control. The last column is an exact count, so a needless request fails the row just as
// an absent one does.
void TestServerStatusScreen::sectionsByRole_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("recovery");
    QTest::addColumn<bool>("serverControl");
    QTest::addColumn<bool>("wakeOnLan");
    QTest::addColumn<int>("systemStatusCalls");
    QTest::newRow("member") << "member" << false << false << false << 0;
    QTest::newRow("admin") << "admin" << true << false << true << 0;
    QTest::newRow("owner") << "owner" << true << true << true << 1;
}

void TestServerStatusScreen::sectionsByRole()
{
    QFETCH(QString, role);
    StatusFixture f(role);
    f.serverUp();
    ServerStatusScreen *screen = f.open();
    QTRY_VERIFY(screen->online());
    // Waited for separately, since being online does not tell that the remaining checks are done,
    // and the diagnosis and the request count are read below.
    QTRY_VERIFY(!screen->checking());
    // QTEST compares with the named column of the current data row.
    QTEST(screen->showsRecovery(), "recovery");
    QTEST(screen->showsServerControl(), "serverControl");
    QTEST(screen->showsWakeOnLan(), "wakeOnLan");
    // Hidden from all three roles while the API answers; the offline owner test below is the
    // counterpart.
    QVERIFY(!screen->showsComputerPower());
    QTEST(f.h.server.count(QStringLiteral("GET /api/system/status")), "systemStatusCalls");
    // The fake server would report the shutdown to anyone, but members and admins made no such
    // request, so for them it stays false.
    QCOMPARE(screen->shutdownScheduled(), role == QLatin1String("owner"));
    QCOMPARE(screen->summaryHeading(), QStringLiteral("Server online"));
    QCOMPARE(screen->diagnosis(), QStringLiteral("Allt ser normalt ut. DNS, HTTPS och Plocktorn API svarar."));
}

void TestServerStatusScreen::tilesShowEachResult()
{
    StatusFixture f(QStringLiteral("owner"));
    f.apiDown();
    ServerStatusScreen *screen = f.open();
    // Not run yet: grey with a question mark.
    const RowModel::Row unknown = ServerStatusScreen::statusTile(QStringLiteral("api"), QStringLiteral("api"),
                                                                 QStringLiteral("Plocktorn API · /health"), {});
    // An empty result must not look like a failure: it has its own tone and the mark "help", not
    // "close".
    QCOMPARE(unknown.values,
             (QVariantList{"api", "Plocktorn API · /health", "Inte kontrollerat", int(Tone::Unknown), "help",
                           "Inte kontrollerad"}));
    // Read before the checks are waited for: the five rows and the host in the DNS title do not
    // depend on their results.
    QCOMPARE(screen->tiles()->count(), 5);
    QCOMPARE(tileValue(screen, 1, "title"), QStringLiteral("DNS · 127.0.0.1"));
    QTRY_VERIFY(!screen->checking());
    const QStringList marks{tileValue(screen, 0, "mark"), tileValue(screen, 1, "mark"), tileValue(screen, 2, "mark"),
                            tileValue(screen, 3, "mark"), tileValue(screen, 4, "mark")};
    // Row 3 alone fails. Row 4 passes because the recovery channel answers, yet that is not enough
    // for the heading below to say online.
    QCOMPARE(marks, (QStringList{"check", "check", "check", "close", "check"}));
    // What the marks say to a screen reader.
    QCOMPARE(tileValue(screen, 3, "verdict"), QStringLiteral("Misslyckad"));
    QCOMPARE(tileValue(screen, 4, "verdict"), QStringLiteral("Godkänd"));
    QCOMPARE(tileValue(screen, 3, "tone").toInt(), int(Tone::Bad));
    QCOMPARE(tileValue(screen, 4, "tone").toInt(), int(Tone::Good));
    QVERIFY(tileValue(screen, 3, "text").startsWith(QStringLiteral("HTTP 502 · ")));
    QCOMPARE(screen->summaryHeading(), QStringLiteral("Server offline"));
    QVERIFY(!screen->canUseShutdown());
    // No contact is stored from before, and a recovery answer without the API does not count as
    // one.
    QCOMPARE(screen->lastSuccessText(), QStringLiteral("Senaste lyckade kontakt: Ingen lyckad kontakt sparad ännu"));
}

void TestServerStatusScreen::offlineOwnerGetsTheComputerButtons()
{
    StatusFixture f(QStringLiteral("owner"));
    f.apiDown();
    ServerStatusScreen *screen = f.open();
    QTRY_VERIFY(screen->showsRecovery());
    // The reverse of the online case: with the API down the owner gets these buttons.
    QVERIFY(screen->showsComputerPower());
    QCOMPARE(screen->recoveryText(),
             QStringLiteral("FastAPI är offline, men återställningskanalen svarar fortfarande."));
    // The system status is an API call, so it is not attempted while /health fails, not even for
    // the owner.
    QCOMPARE(f.h.server.count(QStringLiteral("GET /api/system/status")), 0);
}

void TestServerStatusScreen::macIsTypedInUpperCaseAndSavedNormalised()
{
    StatusFixture f(QStringLiteral("admin"));
    f.serverUp();
    ServerStatusScreen *screen = f.open();
    QTRY_VERIFY(!screen->checking());
    // Nothing has been saved yet, so the fields start with the server's own host and port 9.
    QCOMPARE(screen->wolHost(), QStringLiteral("127.0.0.1"));
    QCOMPARE(screen->wolPort(), QStringLiteral("9"));
    screen->setWolMac(QStringLiteral("aa-bb-cc-dd-ee-ff"));
    // Typing changes only the case and leaves the separators alone; saving is what turns the
    // dashes into colons.
    QCOMPARE(screen->wolMac(), QStringLiteral("AA-BB-CC-DD-EE-FF"));
    screen->saveWolConfig();
    QCOMPARE(screen->wolMac(), QStringLiteral("AA:BB:CC:DD:EE:FF"));
    QCOMPARE(f.h.ui.messages.messages.last(), QStringLiteral("WoL-inställningarna är sparade på den här enheten."));
}

void TestServerStatusScreen::wakeOnUploadSwitchIsStored()
{
    StatusFixture f(QStringLiteral("owner"));
    f.serverUp();
    ServerStatusScreen *screen = f.open();
    QVERIFY(!screen->wakeOnUpload());
    screen->setWakeOnUpload(true);
    // Asked of the stored setting and not of the screen, so it shows that the switch takes effect
    // without a separate save.
    QVERIFY(WakeOnUpload::enabled());
    // A new screen shows the stored state.
    auto *again = f.open();
    QVERIFY(again->wakeOnUpload());
    again->setWakeOnUpload(false);
    QVERIFY(!WakeOnUpload::enabled());
}

void TestServerStatusScreen::closingStopsTheWait()
{
    StatusFixture f(QStringLiteral("admin"));
    f.apiDown();
    ServerStatusScreen *screen = f.open();
    // Shortens the pause between probes before the wait begins. /health goes on answering 502, so
    // the wait cannot end by success and only closing the screen can stop it.
    screen->control().timing.wait.intervalMs = 30;
    QTRY_VERIFY(screen->showsRecovery());
    f.h.server.onJson(QStringLiteral("POST /recovery/restart"), 200, R"({"ok":true})");
    screen->recoverServices();
    QTRY_VERIFY(screen->recovering());
    QCOMPARE(screen->recoverLabel(), QStringLiteral("Återställer…"));
    // The count includes the opening check. Closing before the wait has begun to repeat itself
    // would prove nothing.
    QTRY_VERIFY(f.h.server.count(QStringLiteral("GET /health")) >= 3);
    f.h.ui.navigator.close(screen);
    // A request already sent when the screen closed may still arrive, so it gets 60 ms before the
    // count is taken.
    QTest::qWait(60);
    const int probes = f.h.server.count(QStringLiteral("GET /health"));
    // At 30 ms apart, a wait still running would have time for several more probes, up to about
    // ten, and the count would rise.
    QTest::qWait(300);
    QCOMPARE(f.h.server.count(QStringLiteral("GET /health")), probes);
}

QTEST_GUILESS_MAIN(TestServerStatusScreen)
#include "test_server_status_screen.moc"
