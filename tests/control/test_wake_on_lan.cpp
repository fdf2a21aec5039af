// Wake-on-LAN: the field rules, the stored settings, the magic packet as a UDP listener
// on 127.0.0.1 receives it, the wait for the server, and the wake-up before a sync.

#include "ControlFixture.h"

#include "platform/Preferences.h"
#include "platform/WakeSocket.h"
#include "services/WakeOnLan.h"
#include "services/WakeOnUpload.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

namespace {

// These texts are compared word for word with what sendWol and saveWolConfig report. In a
// successful send kSaved comes first and kSent second, while kInvalid stands alone because nothing
// has been saved or sent by then.
const QString kSaved = QStringLiteral("WoL-inställningarna är sparade på den här enheten.");
const QString kSent = QStringLiteral("Magic packet skickat. Väntar på att servern ska svara…");
const QString kInvalid = QStringLiteral("Fyll i giltig WoL-adress, port och MAC-adress först.");

// Stands where the router would forward the wake-up port to.
struct Listener {
    // Port 0 lets the system pick a free port, so runs side by side do not collide. Tests read the
    // chosen port back with localPort() and put it in the port field.
    Listener() { QVERIFY(socket.bind(QHostAddress::LocalHost, 0)); }
    // Waits 50 ms with the event loop running, then drains the queue. It gives everything that
    // came since the last call, so a size of 1 proves both that a packet arrived and that no
    // second one did.
    QList<QNetworkDatagram> received()
    {
        QList<QNetworkDatagram> datagrams;
        QTest::qWait(50);
        while (socket.hasPendingDatagrams())
            datagrams.append(socket.receiveDatagram());
        return datagrams;
    }
    QUdpSocket socket;
};

// Passes the texts on as a user would type them, blanks and separators included, so the tests see
// what saving or sending makes of them.
void fillWol(ServerControl &control, const QString &host, const QString &port, const QString &mac)
{
    control.setWolHost(host);
    control.setWolPort(port);
    control.setWolMac(mac);
}

} // namespace

// Each test function with a _data twin runs once per row and builds a new ControlFixture where it
// needs one. The pure field rules come first, then saving, sending, refusing, failing and waiting,
// and last the WakeOnUpload rule, which is tested without a control screen.
class TestWakeOnLan : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void normalizeMac_data();
    void normalizeMac();
    void parsePort_data();
    void parsePort();
    void saveWolConfig_data();
    void saveWolConfig();
    void packetReachesListener_data();
    void packetReachesListener();
    void socketOptions();
    void sendRefused_data();
    void sendRefused();
    void sendFails_data();
    void sendFails();
    void probesStopWhenClosed();
    void serverStaysSilent();
    void wakeOnUpload();
};

// The rule behind the rows: pick out the hexadecimal digits, ignore every other character, and
// accept only if exactly 12 are left. Separators therefore need no particular kind or place.
void TestWakeOnLan::normalizeMac_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // empty: refused
    QTest::newRow("dashes") << "aa-bb-cc-dd-ee-ff"
                            << "AA:BB:CC:DD:EE:FF";
    QTest::newRow("dots") << "aabb.ccdd.eeff"
                          << "AA:BB:CC:DD:EE:FF";
    QTest::newRow("spaces") << " aa bb cc dd ee ff "
                            << "AA:BB:CC:DD:EE:FF";
    QTest::newRow("already normal") << "AA:BB:CC:DD:EE:FF"
                                    << "AA:BB:CC:DD:EE:FF";
    QTest::newRow("order kept") << "0123456789ab"
                                << "01:23:45:67:89:AB";
    QTest::newRow("11 digits") << "aa:bb:cc:dd:ee:f"
                               << "";
    // Too many digits refuse the text; it is not cut down to the first 12.
    QTest::newRow("13 digits") << "aa:bb:cc:dd:ee:ff:0"
                               << "";
    // The A and C of "MAC" are hexadecimal digits themselves. They make 2 + 12 = 14 digits, so the
    // text is refused, although a reader would see a good address in it.
    QTest::newRow("hex letters in a label count") << "MAC aa:bb:cc:dd:ee:ff"
                                                  << "";
    // Here x is not a hexadecimal digit, so dropping it leaves exactly the 12 wanted ones.
    QTest::newRow("other letters dropped") << "xaxaxbxbxcxcxdxdxexexfxf"
                                           << "AA:BB:CC:DD:EE:FF";
    QTest::newRow("empty") << ""
                           << "";
}

void TestWakeOnLan::normalizeMac()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // A refusal has no value and becomes an empty string, which is what the table uses for refused
    // rows.
    QCOMPARE(wakeonlan::normalizeMac(text).value_or(QString()), expected);
}

void TestWakeOnLan::parsePort_data()
{
    QTest::addColumn<QString>("text");
    // 0 can stand for a refusal because port 0 is itself outside the accepted range 1 to 65535.
    QTest::addColumn<int>("expected"); // 0: refused
    QTest::newRow("default") << "9" << 9;
    QTest::newRow("trimmed") << " 7 " << 7;
    QTest::newRow("lowest") << "1" << 1;
    QTest::newRow("highest") << "65535" << 65535;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("too high") << "65536" << 0;
    // This is 2^32 + 9. A parser that kept only the low 32 bits would read it as the valid port 9.
    QTest::newRow("far too high") << "4294967305" << 0;
    QTest::newRow("letters") << "9a" << 0;
    // Once surrounding blanks are trimmed only digits may remain, so a sign refuses the text even
    // when the number after it would fit.
    QTest::newRow("sign") << "+9" << 0;
    QTest::newRow("negative") << "-9" << 0;
    QTest::newRow("decimal") << "9.0" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestWakeOnLan::parsePort()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    // QCOMPARE wants the same type on both sides, hence the cast to the int of the column.
    QCOMPARE(int(wakeonlan::parsePort(text).value_or(0)), expected);
}

void TestWakeOnLan::saveWolConfig_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("stored");
    QTest::newRow("good") << " home.example "
                          << "9"
                          << "aa-bb-cc-dd-ee-ff" << kSaved << true;
    // An address of only blanks may be saved, as an empty string. Sending is stricter: sendRefused
    // shows the same kind of address stopped with kInvalid.
    QTest::newRow("empty address stored") << "  "
                                          << "9"
                                          << "aabb.ccdd.eeff" << kSaved << true;
    QTest::newRow("port 0") << "home.example"
                            << "0"
                            << "aa-bb-cc-dd-ee-ff"
                            << "Porten måste vara 1–65535." << false;
    // Both fields are wrong but only one message is expected, so the port must be checked before
    // the MAC address and the first error must end the save.
    QTest::newRow("port and MAC bad: port first") << "home.example"
                                                  << "x"
                                                  << "aa"
                                                  << "Porten måste vara 1–65535." << false;
    QTest::newRow("MAC 11 digits") << "home.example"
                                   << "9"
                                   << "aabbccddeef"
                                   << "MAC-adressen måste innehålla 12 hexadecimala tecken." << false;
}

void TestWakeOnLan::saveWolConfig()
{
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, mac);
    QFETCH(QString, message);
    QFETCH(bool, stored);
    ControlFixture f;
    fillWol(f.control, host, port, mac);
    QCOMPARE(f.control.saveWolConfig(), stored);
    QCOMPARE(f.ui.messages.messages, QStringList{message});
    const auto prefs = openPreferences();
    // The MAC key doubles as the sign that a save took place: a refused save must leave it absent.
    QCOMPARE(prefs->contains(wakeonlan::macKey), stored);
    if (stored) {
        // The address is stored trimmed, so " home.example " becomes "home.example" and a blank
        // one becomes empty.
        QCOMPARE(prefs->value(wakeonlan::hostKey).toString(), host.trimmed());
        QCOMPARE(prefs->value(wakeonlan::portKey).toInt(), port.toInt());
        QCOMPARE(prefs->value(wakeonlan::macKey).toString(), QStringLiteral("AA:BB:CC:DD:EE:FF"));
        // The screen state must show the normalized form too, not the text that was typed.
        QCOMPARE(f.control.state().wolMac, QStringLiteral("AA:BB:CC:DD:EE:FF"));
    }
}

void TestWakeOnLan::packetReachesListener_data()
{
    QTest::addColumn<bool>("systemLookup");
    QTest::addColumn<QString>("host");
    QTest::newRow("IPv6 listed first") << false << "home.invalid";
    QTest::newRow("system look-up of localhost") << true << "localhost";
}

void TestWakeOnLan::packetReachesListener()
{
    QFETCH(bool, systemLookup);
    QFETCH(QString, host);
    ControlFixture f;
    f.serverUp();
    f.lookup.answers.insert(QStringLiteral("home.invalid"),
                            {QHostAddress(QStringLiteral("::1")), QHostAddress(QStringLiteral("127.0.0.1"))});
    QtHostLookup system;
    // The look-up is handed over when the screen is built, so this test builds its own screen
    // instead of using f.control. The cast gives both branches of the conditional one common type,
    // HostLookup pointer.
    ControlScreen screen(f.server.baseUrl(), &f.api, QStringLiteral("admin"), f.ui.services(), &f.network,
                         systemLookup ? static_cast<HostLookup *>(&system) : &f.lookup);
    ServerControl &control = screen.control;
    // The new control takes over the fixture's timing, so its wait for the server runs with the
    // same values as in the other tests.
    control.timing = f.control.timing;
    Listener listener;
    fillWol(control, host, QString::number(listener.socket.localPort()), QStringLiteral("aa-bb-cc-dd-ee-ff"));

    runTask(control.sendWol());
    const QList<QNetworkDatagram> datagrams = listener.received();
    // One datagram, although the first row's name has two addresses.
    QCOMPARE(datagrams.size(), 1);
    // A magic packet is six FF bytes followed by the MAC address sixteen times: 6 + 16 * 6 = 102
    // bytes. The hex text is joined first, 12 + 192 = 204 digits, and then decoded as a whole.
    const QByteArray expected = QByteArray::fromHex("FFFFFFFFFFFF" + QByteArray("AABBCCDDEEFF").repeated(16));
    QCOMPARE(expected.size(), 102);
    QCOMPARE(datagrams.first().data(), expected);
    QCOMPARE(datagrams.first().senderAddress(), QHostAddress(QHostAddress::LocalHost));

    QCOMPARE(f.ui.messages.messages, (QStringList{kSaved, kSent, QStringLiteral("Plocktorn-servern svarar igen.")}));
    QCOMPARE(f.network.calls, 1); // the checks ran once the server answered
    QVERIFY(!control.state().waking);
    // Nobody called saveWolConfig here: sendWol stores the fields itself, in normalized form.
    QCOMPARE(openPreferences()->value(wakeonlan::macKey).toString(), QStringLiteral("AA:BB:CC:DD:EE:FF"));
}

void TestWakeOnLan::socketOptions()
{
    const std::unique_ptr<QUdpSocket> socket = openWakeSocket();
    // The socket comes back already bound, to IPv4 only and on a port the system chose. This fits
    // the sender's choice of IPv4 addresses.
    QCOMPARE(socket->localAddress(), QHostAddress(QHostAddress::AnyIPv4));
    QVERIFY(socket->localPort() != 0);
    // With broadcast off, the operating system refuses a send to a broadcast address, so the
    // packet can only go to a single host or a multicast group.
    QVERIFY(!broadcastEnabled(*socket));
    // A multicast TTL of 1 keeps a packet to a multicast group from being forwarded past the local
    // network.
    QCOMPARE(socket->socketOption(QAbstractSocket::MulticastTtlOption).toInt(), 1);
    // Qt's own default for UDP, which the wake socket turns off.
    QUdpSocket plain;
    // The plain socket must be bound before the check, because Qt creates the underlying system
    // socket at that point and there is no option to read earlier.
    QVERIFY(plain.bind(QHostAddress::AnyIPv4, 0));
    QVERIFY(broadcastEnabled(plain));
}

void TestWakeOnLan::sendRefused_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("mac");
    // The complete list of expected messages, where an empty list means that the press is ignored
    // without a word.
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("empty address") << "owner"
                                   << " "
                                   << "9"
                                   << "aa-bb-cc-dd-ee-ff" << QStringList{kInvalid};
    QTest::newRow("bad port") << "owner"
                              << "127.0.0.1"
                              << "65536"
                              << "aa-bb-cc-dd-ee-ff" << QStringList{kInvalid};
    QTest::newRow("bad MAC") << "owner"
                             << "127.0.0.1"
                             << "9"
                             << "aa-bb" << QStringList{kInvalid};
    // All three fields are valid in this row, so the role alone causes the refusal.
    QTest::newRow("member") << "member"
                            << "127.0.0.1"
                            << "9"
                            << "aa-bb-cc-dd-ee-ff" << QStringList();
}

void TestWakeOnLan::sendRefused()
{
    QFETCH(QString, role);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, mac);
    QFETCH(QStringList, messages);
    ControlFixture f(role);
    fillWol(f.control, host, port, mac);
    runTask(f.control.sendWol());
    QCOMPARE(f.ui.messages.messages, messages);
    // A refusal has to come before every side effect: no name is looked up, no setting is stored
    // and no request reaches the server.
    QVERIFY(f.lookup.asked.isEmpty());
    QVERIFY(!openPreferences()->contains(wakeonlan::macKey));
    QVERIFY(f.server.requests.isEmpty());
}

// The rows stop the send at three stages: the name has no answer, the answer is an empty list, or
// the list holds only an IPv6 address that the IPv4 socket cannot reach.
void TestWakeOnLan::sendFails_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("reason");
    QTest::newRow("does not resolve") << "nowhere.invalid"
                                      << "Namnet nowhere.invalid kunde inte slås upp";
    QTest::newRow("no addresses") << "empty.invalid"
                                  << "Inga adresser hittades för empty.invalid";
    QTest::newRow("IPv6 only") << "six.invalid"
                               << "Paketet kunde inte skickas till ::1: nätverket går inte att nå";
}

void TestWakeOnLan::sendFails()
{
    QFETCH(QString, host);
    QFETCH(QString, reason);
    ControlFixture f;
    f.lookup.answers.insert(QStringLiteral("empty.invalid"), {});
    f.lookup.answers.insert(QStringLiteral("six.invalid"), {QHostAddress(QStringLiteral("::1"))});
    fillWol(f.control, host, QStringLiteral("9"), QStringLiteral("aa-bb-cc-dd-ee-ff"));
    runTask(f.control.sendWol());
    // Exactly two messages: the settings are saved before the send is tried, and kSent must not
    // appear when nothing went out.
    QCOMPARE(f.ui.messages.messages.size(), 2);
    QCOMPARE(f.ui.messages.messages.first(), kSaved);
    const QString failure = f.ui.messages.messages.last();
    // Only the start is compared, so the message may carry further detail after the reason. The
    // next check limits everything after the fixed prefix to 120 characters.
    QVERIFY2(failure.startsWith(QStringLiteral("Kunde inte skicka WoL: ") + reason), qPrintable(failure));
    QVERIFY(failure.size() <= QStringLiteral("Kunde inte skicka WoL: ").size() + 120);
    // A failed send must not begin the wait, so no health probe is made.
    QCOMPARE(f.server.count(QStringLiteral("GET /health")), 0);
    QVERIFY(!f.control.state().waking);
}

void TestWakeOnLan::probesStopWhenClosed()
{
    ControlFixture f;
    // A 503 does not count as the server being back, so the wait goes on until the screen is
    // closed.
    f.server.onJson(QStringLiteral("GET /health"), 503, "{}");
    f.control.timing.wait.intervalMs = 50;
    Listener listener;
    fillWol(f.control, QStringLiteral("127.0.0.1"), QString::number(listener.socket.localPort()),
            QStringLiteral("aabbccddeeff"));

    // The task is kept rather than run to its end, so the test can act while the wait is in
    // progress. It must still be finished below, because it uses the fixture and the listener's
    // port.
    auto waking = f.control.sendWol();
    QTRY_VERIFY_WITH_TIMEOUT(f.server.count(QStringLiteral("GET /health")) >= 3, 5000);
    QVERIFY(f.control.state().waking);
    // A second press while waiting sends nothing.
    runTask(f.control.sendWol());
    f.screen.markClosed();
    // The count is taken right after closing. In the 200 ms that follow, a wait that was still
    // running could make about four probes at 50 ms each, but at most one is allowed.
    const int probes = f.server.count(QStringLiteral("GET /health"));
    runTask(std::move(waking));
    QTest::qWait(200);
    QVERIFY(f.server.count(QStringLiteral("GET /health")) <= probes + 1); // one may be under way
    QCOMPARE(f.ui.messages.messages, (QStringList{kSaved, kSent}));
    // A single datagram for two presses confirms that the second one was ignored while waking was
    // set.
    QCOMPARE(listener.received().size(), 1);
    QCOMPARE(f.network.calls, 0);
}

void TestWakeOnLan::serverStaysSilent()
{
    ControlFixture f;
    f.control.timing.wait.probes = 3;
    FakeServer::Script slow;
    // The good answer takes 2000 ms but a probe gives up after 200 ms, so this 200 must not be
    // taken as a sign of life.
    slow.delayMs = 2000;
    slow.reply = FakeServer::json(200, "{}");
    f.server.on(QStringLiteral("GET /health"), FakeServer::json(500, "{}"));
    f.server.on(QStringLiteral("GET /health"), slow); // answers too late for its probe
    f.control.timing.wait.probeTimeoutMs = 200;
    Listener listener;
    fillWol(f.control, QStringLiteral("127.0.0.1"), QString::number(listener.socket.localPort()),
            QStringLiteral("aabbccddeeff"));
    runTask(f.control.sendWol());
    QCOMPARE(f.server.count(QStringLiteral("GET /health")), 3);
    // The text speaks of a minute whatever the timing is set to, so it stays the same with the
    // shortened wait used here.
    QCOMPARE(f.ui.messages.messages.last(),
             QStringLiteral("Magic packet skickades, men servern svarade inte inom en minut."));
    QCOMPARE(f.network.calls, 0); // no check run
    QCOMPARE(listener.received().size(), 1); // sent once, never again
}

void TestWakeOnLan::wakeOnUpload()
{
    TestEnv env;
    qint64 nowMs = 1'000'000;
    int probes = 0;
    int wakes = 0;
    bool healthy = false;
    // The clock, the probe and the wake are passed in as functions that capture by reference.
    // Changing nowMs or healthy between ticks is therefore enough to steer the rule, and the
    // counters show which steps it took.
    WakeOnUpload rule([&] { return nowMs; },
                      [&]() -> QCoro::Task<bool> {
                          ++probes;
                          co_return healthy;
                      },
                      [&](std::function<bool()>) -> QCoro::Task<bool> {
                          ++wakes;
                          co_return true;
                      });
    const auto tick = [&](bool ready, bool syncing) { return runTask(rule.beforeSync(ready, syncing)); };

    // Off by default, and nothing without complete settings.
    QVERIFY(!WakeOnUpload::enabled());
    QVERIFY(!tick(true, false));
    WakeOnUpload::setEnabled(true);
    QVERIFY(!tick(true, false));
    wakeonlan::storeSettings(QStringLiteral("home.invalid"), 9, QStringLiteral("AA:BB:CC:DD:EE:FF"));
    QVERIFY(WakeOnUpload::configured());
    // Neither the disabled rule nor the enabled one without settings got as far as a probe.
    QCOMPARE(probes, 0);

    // Nothing to upload, or a sync under way: not even a probe.
    QVERIFY(!tick(false, false));
    QVERIFY(!tick(true, true));
    QCOMPARE(probes, 0);

    // The server answers: no wake.
    healthy = true;
    // A healthy answer must not start the ten-minute gap: the next tick comes at the same clock
    // time and is still expected to wake.
    QVERIFY(!tick(true, false));
    QCOMPARE(probes, 1);
    QCOMPARE(wakes, 0);

    // Down: woken once, then left alone for ten minutes.
    healthy = false;
    // The spy is created only now, so the two signals counted below are this wake's start and end.
    QSignalSpy waking(&rule, &WakeOnUpload::wakingChanged);
    QVERIFY(tick(true, false));
    QCOMPARE(wakes, 1);
    QCOMPARE(waking.size(), 2);
    QVERIFY(!rule.isWaking());
    // One millisecond short of the gap the tick is refused before any probe, so probes stays at 2:
    // one healthy and one down.
    nowMs += WakeOnUpload::minimumGapMs - 1;
    QVERIFY(!tick(true, false));
    QCOMPARE(probes, 2);
    // Exactly minimumGapMs after the last wake is enough, so the limit is inclusive.
    nowMs += 1;
    QVERIFY(tick(true, false));
    QCOMPARE(wakes, 2);

    // Switched off again.
    nowMs += WakeOnUpload::minimumGapMs;
    WakeOnUpload::setEnabled(false);
    QVERIFY(!tick(true, false));
    QCOMPARE(wakes, 2);
}

QTEST_GUILESS_MAIN(TestWakeOnLan)
#include "test_wake_on_lan.moc"
