// The reachability checks of the server status screen: the assessment, the shortened
// failure texts and the time of the last contact, then whole check runs against the
// loopback fake server (tiles, the one redraw of the last steps, roles, failures).

#include "ControlFixture.h"

#include "models/Errors.h"
#include "platform/Preferences.h"
#include "screens/Diagnosis.h"
#include "services/WakeOnLan.h"

#include <QRegularExpression>
#include <QTest>

using namespace diagnosis;

namespace {

const QStringList kRows = {
    QStringLiteral("Telefonen verkar sakna nätverksanslutning. Kontrollera Wi\u2011Fi eller mobildata."),
    QStringLiteral("Nät finns, men 127.0.0.1 kan inte slås upp via DNS. Det kan vara ett DNS- eller internetproblem."),
    QStringLiteral("Allt ser normalt ut. DNS, HTTPS och Plocktorn API svarar."),
    QStringLiteral("Plocktorn API svarar inte, men den separata återställningskanalen är online. Du kan försöka "
                   "starta om Plocktorn-tjänsterna härifrån."),
    QStringLiteral("HTTPS svarar, men varken Plocktorn API eller återställningskanalen gör det. Watchdog eller "
                   "serverdatorn behöver kontrolleras."),
    QStringLiteral("Domänen kan slås upp, men HTTPS-vägen svarar inte. Heminternet, router, Caddy eller serverdator "
                   "kan vara nere. Wake-on-LAN är fortfarande värt att prova."),
};

// "?" not run yet, "+" true, "-" false.
CheckState state(QChar c)
{
    if (c == u'?')
        return std::nullopt;
    // Any character other than "?" and "+" reads as a failed check, so a mistyped flag becomes
    // false without notice.
    return c == u'+';
}

// The pattern is a regular expression that must cover the whole line, so literal dots need
// escaping; \d+ stands in for the elapsed time, which differs on each run. A mismatch marks the
// test as failed but returns only from this helper, so the caller carries on with its next check.
void matchesLine(const QString &text, const QString &pattern)
{
    const QRegularExpression expression(QStringLiteral("^") + pattern + QStringLiteral("$"));
    QVERIFY2(expression.match(text).hasMatch(), qPrintable(text));
}

} // namespace

// Qt Test finds the private slots by name, and a slot ending in _data fills the table for the slot
// with the same name without that ending. Rename both together, or QFETCH finds no columns.
class TestServerDiagnosis : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buildDiagnosis_data();
    void buildDiagnosis();
    void shortError_data();
    void shortError();
    void lastSuccess();
    void healthyRun();
    void apiDownAfterPlannedShutdown();
    void healthVersion_data();
    void healthVersion();
    void httpsCountsARedirect_data();
    void httpsCountsARedirect();
    void failuresStayInTheirTiles();
    void connectivityFailureEndsTheRun();
    void runsNeverOverlap();
    void roles_data();
    void roles();
    void loadPrefs_data();
    void loadPrefs();
    void platformLookupAndNetwork();
};

void TestServerDiagnosis::buildDiagnosis_data()
{
    // network, dns, https, api, recovery
    QTest::addColumn<QString>("flags");
    QTest::addColumn<int>("row");
    // A check that has not run counts like a failed one here: with the network unknown the result
    // is row 1, just as for a network known to be down.
    QTest::newRow("nothing run") << "?????" << 1;
    QTest::newRow("no network, rest fine") << "-++++" << 1;
    // The look-up outranks all later checks, so a failed one gives row 2 even when HTTPS, API and
    // recovery all answer.
    QTest::newRow("no dns") << "+-+++" << 2;
    QTest::newRow("dns not run") << "+????" << 2;
    // An answering API settles the result by itself: HTTPS and recovery are both down here and the
    // text still says that all is normal.
    QTest::newRow("api up") << "++-+-" << 3;
    QTest::newRow("everything up") << "+++++" << 3;
    // With the API down, recovery is considered before HTTPS, so this row and the next give the
    // same text whether the front page answers or not.
    QTest::newRow("recovery beats https") << "+++-+" << 4;
    QTest::newRow("recovery only") << "++--+" << 4;
    QTest::newRow("https only") << "+++--" << 5;
    QTest::newRow("https, rest not run") << "+++??" << 5;
    QTest::newRow("nothing answers") << "++---" << 6;
}

void TestServerDiagnosis::buildDiagnosis()
{
    QFETCH(QString, flags);
    QFETCH(int, row);
    // The five characters are taken by position, so each flags string must be exactly five long
    // and in the order network, dns, https, api, recovery.
    const CheckFlags checks{state(flags[0]), state(flags[1]), state(flags[2]), state(flags[3]), state(flags[4])};
    // The namespace has to be spelled out: inside this class the plain name finds the test slot of
    // the same name before the function brought in by the using directive.
    QCOMPARE(diagnosis::buildDiagnosis(checks, QStringLiteral("127.0.0.1")), kRows.at(row - 1));
}

void TestServerDiagnosis::shortError_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The limit is 120 characters. A text of exactly 120 stays whole, while 121 is cut to its
    // first 117 plus one ellipsis character, 118 in all.
    const QString exact = QString(120, u'x');
    QTest::newRow("120 whole") << exact << exact;
    QTest::newRow("121 cut") << exact + u'y' << QString(117, u'x') + QChar(0x2026);
    // A CR LF pair becomes one space, not two, so "b\r\nc" turns into "b c".
    QTest::newRow("line breaks") << "a\nb\r\nc\rd"
                                 << "a b c d";
    // Lines that that exceed the limit only once joined are cut after joining.
    QTest::newRow("joined then cut") << QString(60, u'a') + u'\n' + QString(60, u'b')
                                     << QString(60, u'a') + u' ' + QString(56, u'b') + QChar(0x2026);
}

void TestServerDiagnosis::shortError()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(diagnosis::shortError(text), expected);
    // Checks the length of cut rows only: 117 kept characters and the ellipsis. In the joined row,
    // 60 + 1 + 60 makes 121, so 60 a's, the space and 56 b's remain.
    if (expected.endsWith(QChar(0x2026)))
        QCOMPARE(diagnosis::shortError(text).size(), 118);
    // A refused request is shown in its text form.
    const auto refused = std::make_exception_ptr(MessageError(QStringLiteral("Nej")));
    QCOMPARE(diagnosis::shortError(refused), QStringLiteral("Exception: Nej"));
}

void TestServerDiagnosis::lastSuccess()
{
    QCOMPARE(formatLastSuccess(std::nullopt), QStringLiteral("Ingen lyckad kontakt sparad ännu"));
    // The 250 ms are there to tell the two forms apart: the displayed time drops them, the stored
    // text keeps them.
    const QDateTime time(QDate(2024, 3, 5), QTime(7, 8, 9, 250));
    QCOMPARE(formatLastSuccess(time), QStringLiteral("2024-03-05 07:08:09"));

    // Stored without a zone and read back to the millisecond; longer fractions and
    // texts that do not parse.
    const QString stored = storedLastSuccess(time);
    QCOMPARE(stored, QStringLiteral("2024-03-05T07:08:09.250"));
    QCOMPARE(parseLastSuccess(stored), std::optional<QDateTime>(time));
    // Six fraction digits must still parse; value() throws if they do not. Only the seconds are
    // compared, so the test leaves open what becomes of the surplus digits.
    QCOMPARE(parseLastSuccess(QStringLiteral("2024-03-05T07:08:09.250123")).value().time().second(), 9);
    QVERIFY(!parseLastSuccess(QStringLiteral("igår")));
    QVERIFY(!parseLastSuccess(QString()));
}

void TestServerDiagnosis::healthyRun()
{
    ControlFixture f;
    // Registered before serverUp() so that it is the first answer on this path; the one serverUp()
    // adds says that no shutdown is scheduled. The spaces around when_idle check that the mode is
    // trimmed.
    f.server.onJson(QStringLiteral("GET /api/system/status"), 200,
                    R"({"shutdown_scheduled":true,"shutdown_mode":" when_idle "})");
    f.serverUp();
    // Every redraw: the API tile, the recovery tile and the assessment change together.
    QList<ServerControl::State> redraws;
    // Each signal appends a copy of the state, so the loop at the end sees what was on show at
    // that moment and not the final result.
    QObject::connect(&f.control, &ServerControl::changed, [&] { redraws.append(f.control.state()); });

    // One millisecond of slack keeps the later >= comparison from failing over rounding when the
    // run is very quick.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    runTask(f.control.runChecks());
    const ServerControl::State &s = f.control.state();

    QCOMPARE(s.network.ok, CheckState(true));
    QCOMPARE(s.network.text, QStringLiteral("Aktiv anslutning: ethernet, wifi"));
    QCOMPARE(s.dns.text, QStringLiteral("127.0.0.1"));
    matchesLine(s.https.text, QStringLiteral("HTTP 200 · \\d+ ms"));
    matchesLine(s.api.text, QStringLiteral("HTTP 200 · \\d+ ms · v1\\.4\\.2"));
    matchesLine(s.recovery.text, QStringLiteral("HTTP 200 · \\d+ ms · FastAPI online · Caddy online"));
    QCOMPARE(s.diagnosis, kRows.at(2));
    QVERIFY(f.control.serverOnline());
    QVERIFY(s.shutdownScheduled);
    QCOMPARE(s.shutdownMode, std::optional<QString>(QStringLiteral("when_idle")));
    QVERIFY(!s.checking);

    QVERIFY(s.lastSuccessAt && *s.lastSuccessAt >= before);
    const auto prefs = openPreferences();
    // Reads the time back from the preferences, which shows that the run saved it. Exact equality
    // works because the stored text keeps milliseconds.
    QCOMPARE(parseLastSuccess(prefs->value(lastSuccessKey).toString()), s.lastSuccessAt);

    // The checks ran in order, the HTTPS one on the address as stored, none with credentials.
    QStringList paths;
    for (const auto &request : f.server.requests) {
        paths.append(request.path);
        QVERIFY(!request.hasHeader("Authorization"));
    }
    QCOMPARE(paths, (QStringList{"/", "/health", "/recovery/health", "/api/system/status"}));

    // Five is a lower bound, so additional redraws do not break the test. The first snapshot must
    // already have checking set, meaning that the start of the run is announced as well as its
    // results.
    QVERIFY(redraws.size() >= 5);
    QVERIFY(redraws.first().checking);
    for (const ServerControl::State &seen : redraws) {
        // A snapshot with an API result but no recovery result, or the reverse, fails here. The
        // next comparison ties the assessment to the same redraw: it keeps its initial text
        // exactly as long as the API tile has no result.
        QCOMPARE(seen.api.ok.has_value(), seen.recovery.ok.has_value());
        QCOMPARE(seen.api.ok.has_value(), seen.diagnosis != initialText);
    }
}

// Two runs on one control: the first finds everything up and a shutdown planned, the second finds
// the API down. Answers for a path are used in the order they are registered, so the 502 and the
// 503 belong to the second run, while the single recovery answer serves both.
void TestServerDiagnosis::apiDownAfterPlannedShutdown()
{
    ControlFixture f;
    f.server.on(QStringLiteral("GET /"), FakeServer::json(200, "", "text/html"));
    f.server.on(QStringLiteral("GET /"), FakeServer::json(502, "Bad gateway", "text/plain"));
    f.server.onJson(QStringLiteral("GET /health"), 200, R"({"version":"1"})");
    f.server.onJson(QStringLiteral("GET /health"), 503, R"({"version":"1"})");
    f.server.onJson(QStringLiteral("GET /recovery/health"), 200,
                    R"({"ok":true,"main_api":false,"caddy_local":true,"paused":true})");
    f.server.onJson(QStringLiteral("GET /api/system/status"), 200,
                    R"({"shutdown_scheduled":true,"shutdown_mode":"now"})");
    runTask(f.control.runChecks());
    QVERIFY(f.control.state().shutdownScheduled);

    runTask(f.control.runChecks());
    const ServerControl::State &s = f.control.state();
    // A 502 still counts as HTTPS working, since something answered. The API check is stricter: a
    // 503 fails it, and the version in that body is not shown.
    QCOMPARE(s.https.ok, CheckState(true));
    matchesLine(s.https.text, QStringLiteral("HTTP 502 · \\d+ ms"));
    QCOMPARE(s.api.ok, CheckState(false));
    matchesLine(s.api.text, QStringLiteral("HTTP 503 · \\d+ ms"));
    QCOMPARE(s.recovery.ok, CheckState(true));
    matchesLine(s.recovery.text, QStringLiteral("HTTP 200 · \\d+ ms · FastAPI offline · Caddy online · pausläge"));
    QCOMPARE(s.diagnosis, kRows.at(3));
    // The planned shutdown read in the first run must not linger once the API is down. The count
    // of 1 below shows that it was cleared without asking the status path again.
    QVERIFY(!s.shutdownScheduled);
    QVERIFY(!s.shutdownMode);
    QCOMPARE(f.server.count(QStringLiteral("GET /api/system/status")), 1);
    QVERIFY(f.control.showsComputerPower());
}

void TestServerDiagnosis::healthVersion_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("suffix");
    // The suffix is what follows the elapsed time in the API tile. Text and number versions are
    // shown; a null, a missing key, a list at the top level or a body that is not JSON adds
    // nothing, and the check still passes.
    QTest::newRow("text version") << QByteArray(R"({"version":"1.4.2"})") << QByteArray("application/json")
                                  << " · v1.4.2";
    QTest::newRow("number version") << QByteArray(R"({"version":7})") << QByteArray("application/json") << " · v7";
    QTest::newRow("null version") << QByteArray(R"({"version":null})") << QByteArray("application/json") << "";
    QTest::newRow("no version") << QByteArray(R"({"status":"ok"})") << QByteArray("application/json") << "";
    QTest::newRow("a list") << QByteArray(R"([{"version":"1"}])") << QByteArray("application/json") << "";
    QTest::newRow("plain text") << QByteArray("OK") << QByteArray("text/plain") << "";
}

void TestServerDiagnosis::healthVersion()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, suffix);
    ControlFixture f(QStringLiteral("member"));
    f.server.on(QStringLiteral("GET /health"), FakeServer::json(200, body, contentType)); // the first answer
    f.serverUp();
    runTask(f.control.runChecks());
    QCOMPARE(f.control.state().api.ok, CheckState(true));
    // Escaping makes the dots in a version literal. With an empty suffix the line must end right
    // after "ms", so a stray version would fail.
    matchesLine(f.control.state().api.text, QStringLiteral("HTTP 200 · \\d+ ms") + QRegularExpression::escape(suffix));
}

void TestServerDiagnosis::httpsCountsARedirect_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");
    // Hosts under .invalid never resolve, so following either of the first two redirects could not
    // produce an answer.
    QTest::newRow("another origin") << 302 << QByteArray("https://login.example.invalid/start");
    QTest::newRow("plain http") << 301 << QByteArray("http://example.invalid/");
    QTest::newRow("same origin") << 307 << QByteArray("/welcome");
}

// A front page that redirects has answered: the tile shows the redirect's own status,
// and its target is never asked for.
void TestServerDiagnosis::httpsCountsARedirect()
{
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    ControlFixture f(QStringLiteral("member"));
    plocktorn::http::HttpReply redirect = FakeServer::json(status, "", "text/html");
    redirect.headers.append({"Location", location});
    f.server.on(QStringLiteral("GET /"), redirect);
    // The target does answer, so following the redirect would show up as HTTP 200 in the tile and
    // as a count of 1 for this path.
    f.server.on(QStringLiteral("GET /welcome"), FakeServer::json(200, "<html></html>", "text/html"));
    f.serverUp();
    runTask(f.control.runChecks());
    const ServerControl::State &s = f.control.state();
    QCOMPARE(s.https.ok, CheckState(true));
    matchesLine(s.https.text, QStringLiteral("HTTP %1 · \\d+ ms").arg(status));
    QCOMPARE(f.server.count(QStringLiteral("GET /welcome")), 0);
    QCOMPARE(s.api.ok, CheckState(true));
}

void TestServerDiagnosis::failuresStayInTheirTiles()
{
    // The host does not resolve, the front page drops the connection, /health is slow:
    // every step fails on its own and the run still reaches the recovery channel.
    ControlFixture f;
    f.lookup.answers.clear();
    // This is the time limit for /health, and the text expected below, "inom 1 sekund", comes from
    // these 1000 ms. Change both together.
    f.control.timing.healthMs = 1000;
    FakeServer::Script garbage;
    // These bytes are no HTTP status line, so the connection succeeds but no valid response can be
    // read from it.
    garbage.raw = "SMTP ready\r\n\r\n";
    f.serverUp();
    // Set after serverUp(), and in this order the handler wins over the answer already registered
    // for the path. The same goes for /health below.
    f.server.handle(QStringLiteral("GET /"), [garbage](const auto &) { return garbage; });
    FakeServer::Script silent;
    // The server sends nothing back, so only the time limit ends this check.
    silent.silent = true;
    f.server.handle(QStringLiteral("GET /health"), [silent](const auto &) { return silent; });

    runTask(f.control.runChecks());
    const ServerControl::State &s = f.control.state();
    QCOMPARE(s.dns.ok, CheckState(false));
    QCOMPARE(s.dns.text, HostLookup::notFoundText(QStringLiteral("127.0.0.1")));
    QCOMPARE(s.https.ok, CheckState(false));
    // Two openings are accepted because a broken reply may be reported either as a network error
    // or as a fault in the server's answer.
    QVERIFY2(s.https.text.startsWith(QStringLiteral("Nätverksfel"))
                 || s.https.text.startsWith(QStringLiteral("Servern")),
             qPrintable(s.https.text));
    QCOMPARE(s.api.ok, CheckState(false));
    QCOMPARE(s.api.text, QStringLiteral("Servern svarade inte inom 1 sekund"));
    QCOMPARE(s.recovery.ok, CheckState(true));
    // The recovery channel is up, yet the failed look-up comes first in the assessment and gives
    // the DNS text.
    QCOMPARE(s.diagnosis, kRows.at(1));
    // An answer from the recovery channel alone does not count as a successful contact.
    QVERIFY(!s.lastSuccessAt);
    // The API is down: the owner's shutdown state is not read.
    QCOMPARE(f.server.count(QStringLiteral("GET /api/system/status")), 0);

    // No network at all wins over everything else.
    f.network.types = {QStringLiteral("none")};
    runTask(f.control.runChecks());
    QCOMPARE(f.control.state().network.text, QStringLiteral("Ingen aktiv nätverksanslutning"));
    QCOMPARE(f.control.state().diagnosis, kRows.at(0));
}

// Failing to read the network information differs from reading "none". "none" is a result, and the
// run goes on to an assessment; a failure leaves the network check without a result and stops
// before any look-up or request.
void TestServerDiagnosis::connectivityFailureEndsTheRun()
{
    ControlFixture f;
    f.serverUp();
    f.network.failure = QStringLiteral("Ingen nätverksinformation");
    runTask(f.control.runChecks());
    // The flag has to be cleared on this path too, since a run that finds it set returns at once
    // and no later check could start.
    QVERIFY(!f.control.state().checking);
    QVERIFY(!f.control.state().network.ok);
    QCOMPARE(f.control.state().dns.text, ServerCheck::notCheckedText);
    QCOMPARE(f.control.state().diagnosis, initialText);
    QVERIFY(f.lookup.asked.isEmpty());
    QVERIFY(f.server.requests.isEmpty());
}

void TestServerDiagnosis::runsNeverOverlap()
{
    ControlFixture f;
    f.serverUp();
    // The task runs up to its first wait as soon as it is called, so checking is already set on
    // the next line, before anything drives the task to its end.
    auto first = f.control.runChecks();
    QVERIFY(f.control.state().checking);
    runTask(f.control.runChecks()); // returns at once
    runTask(std::move(first));
    // One network query and one /health request for two calls show that the second did no work of
    // its own.
    QCOMPARE(f.network.calls, 1);
    QCOMPARE(f.server.count(QStringLiteral("GET /health")), 1);
    QVERIFY(!f.control.state().checking);
}

void TestServerDiagnosis::roles_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("statusCalls");
    QTest::addColumn<bool>("recovery");
    QTest::addColumn<bool>("control");
    QTest::addColumn<bool>("wake");
    // Only the owner reads the shutdown state and sees the server control; an admin keeps recovery
    // and Wake-on-LAN. Roles are compared with case, so "Owner" gets none of these.
    QTest::newRow("owner") << "owner" << 1 << true << true << true;
    QTest::newRow("admin") << "admin" << 0 << true << false << true;
    QTest::newRow("member") << "member" << 0 << false << false << false;
    QTest::newRow("unknown role") << "Owner" << 0 << false << false << false;
}

void TestServerDiagnosis::roles()
{
    QFETCH(QString, role);
    QFETCH(int, statusCalls);
    QFETCH(bool, recovery);
    QFETCH(bool, control);
    QFETCH(bool, wake);
    ControlFixture f(role);
    f.serverUp();
    runTask(f.control.runChecks());
    QCOMPARE(f.server.count(QStringLiteral("GET /api/system/status")), statusCalls);
    QCOMPARE(f.control.showsRecovery(), recovery);
    QCOMPARE(f.control.showsServerControl(), control);
    QCOMPARE(f.control.showsWakeOnLan(), wake);
    // Holds for each role, the owner included: the computer power part stays hidden while the API
    // answers and appears for the owner when it is down.
    QVERIFY(!f.control.showsComputerPower()); // the API is up
}

void TestServerDiagnosis::loadPrefs_data()
{
    QTest::addColumn<QString>("serverUrl");
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<bool>("lastSuccess");
    QTest::newRow("nothing stored") << "https://plock.example" << QVariantMap() << "plock.example"
                                    << "9"
                                    << "" << false;
    // The port is stored as the number 7 but comes back as the text "7", the same type as the
    // default "9".
    QTest::newRow("everything stored") << "https://plock.example"
                                       << QVariantMap{{"wol_host", "home.example"},
                                                      {"wol_port", 7},
                                                      {"wol_mac", "AA:BB:CC:DD:EE:FF"},
                                                      {"server_last_success_at", "2024-03-05T07:08:09.250"}}
                                       << "home.example"
                                       << "7"
                                       << "AA:BB:CC:DD:EE:FF" << true;
    // A stored empty host is kept and not replaced by the host of the server address; that default
    // applies only when the key is absent.
    QTest::newRow("empty host stored") << "https://plock.example" << QVariantMap{{"wol_host", ""}} << ""
                                       << "9"
                                       << "" << false;
    // "plock" has no scheme, so no host can be taken from it and the fixed default is used. The
    // stored time does not parse, which counts as no contact at all.
    QTest::newRow("no host in address") << "plock" << QVariantMap{{"server_last_success_at", "igår"}}
                                        << "default-server.invalid"
                                        << "9"
                                        << "" << false;
}

void TestServerDiagnosis::loadPrefs()
{
    QFETCH(QString, serverUrl);
    QFETCH(QVariantMap, stored);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, mac);
    QFETCH(bool, lastSuccess);
    TestEnv env;
    {
        // The block commits the values and lets go of this preferences object before the control
        // reads them.
        const auto prefs = openPreferences();
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            prefs->setValue(it.key(), it.value());
        commitPreferences(*prefs);
    }
    ApiService api(serverUrl, env.session());
    FixedNetworkInfo network;
    FixedHostLookup lookup;
    ScriptedUi ui;
    // The screen is handed pointers to the API service, the network and the look-up, so it is
    // declared after them and destroyed before them.
    ControlScreen screen(serverUrl, &api, QStringLiteral("owner"), ui.services(), &network, &lookup);
    ServerControl &control = screen.control;
    control.loadPrefs();
    QCOMPARE(control.state().wolHost, host);
    QCOMPARE(control.state().wolPort, port);
    QCOMPARE(control.state().wolMac, mac);
    QCOMPARE(control.state().lastSuccessAt.has_value(), lastSuccess);
    if (!lastSuccess)
        QCOMPARE(formatLastSuccess(control.state().lastSuccessAt), QStringLiteral("Ingen lyckad kontakt sparad ännu"));
}

// Uses the real platform classes instead of the fixed ones, so the results depend on the machine
// and the checks ask only for what holds on any of them.
void TestServerDiagnosis::platformLookupAndNetwork()
{
    QtHostLookup lookup;
    const QList<QHostAddress> local = runTask(lookup.lookup(QStringLiteral("localhost"), 5000));
    QVERIFY(!local.isEmpty());
    for (const QHostAddress &address : local)
        QVERIFY2(address.isLoopback(), qPrintable(address.toString()));
    // Names under .invalid are reserved and never resolve. Only the host name is looked for, as
    // the rest of the message may vary.
    const QString failure = failureOf(lookup.lookup(QStringLiteral("nowhere.invalid"), 5000));
    QVERIFY2(failure.contains(QStringLiteral("nowhere.invalid")), qPrintable(failure));

    // An empty list of connection types becomes the single entry "none", so callers never have to
    // handle an empty result.
    QCOMPARE(QtNetworkInfo::typesOf({}), QStringList{QStringLiteral("none")});
    const QStringList known = {"wifi", "ethernet", "mobile", "vpn", "bluetooth", "satellite", "other", "none"};
    QtNetworkInfo network;
    const QStringList types = runTask(network.activeConnectionTypes());
    QVERIFY(!types.isEmpty());
    for (const QString &type : types)
        QVERIFY2(known.contains(type), qPrintable(type));
}

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestServerDiagnosis)
#include "test_server_diagnosis.moc"
