// Shutting the server down through the API and the recovery channel's actions: the
// dialogs and their choices, what each request meant, the waits and every message.

#include "ControlFixture.h"

#include "services/SessionService.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>

namespace {

// The fake server's scripts and request counts are keyed by method, a space and the path, so a key
// must match the request exactly.
const QString kStatus = QStringLiteral("GET /api/system/status");
const QString kShutdown = QStringLiteral("POST /api/system/shutdown");
const QString kPlanned = QStringLiteral("Avstängning planerad. Servern stängs av när analyskön är tom.");
const QString kImmediate = QStringLiteral("Avstängning begärd. Serverdatorn stängs av.");
const QString kRestarting = QStringLiteral("Återställningskanalen startar om Plocktorn. Väntar på svar…");
const QString kAnswering = QStringLiteral("Plocktorn-servern svarar igen.");
// The text carries its own "Exception: " prefix because the tests append it to an action's prefix,
// such as "Åtgärden misslyckades: ", to form the whole message.
const QString kNoSession = QStringLiteral("Exception: Ingen giltig appsession finns för fjärråterställning.");

// Puts both tokens in the fixture's secret store. It has to run before a recovery action starts:
// without a session the action fails before any request is sent. The value refresh-1 is later
// looked for in the body of the restart request.
void signIn(ControlFixture &f)
{
    f.env.secrets.values.insert(SessionService::refreshTokenKey, QStringLiteral("refresh-1"));
    f.env.secrets.values.insert(SessionService::accessTokenKey, QStringLiteral("access-1"));
}

// Gives the body as text, so a comparison covers the exact JSON, spacing included, and not just
// the parsed values.
QString bodyOf(const FakeServer::HttpRequest &request)
{
    return QString::fromUtf8(request.body);
}

} // namespace

// Qt Test runs each private slot as a test and feeds a slot from the one of the same name ending
// in _data, once per row. Every test builds its own ControlFixture, so scripted answers, messages
// and counters never carry over between tests or rows.
class TestServerPower : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shutdownDialog_data();
    void shutdownDialog();
    void shutdownChoice_data();
    void shutdownChoice();
    void shutdownRefused();
    void cancelShutdown();
    void recoveryAnswersOnFifthProbe();
    void recoveryGivesUp();
    void recoveryFailures_data();
    void recoveryFailures();
    void recoveryWaitStopsWhenClosed();
    void offlinePowerAction_data();
    void offlinePowerAction();
    void destroyedWhileWaiting();
};

void TestServerPower::shutdownDialog_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("whenIdleOffered");
    // The pending count already includes the running job: 2 pending and 1 running reads as two
    // jobs, one of them running, not as three.
    QTest::newRow("two pending, one running")
        << 200 << QByteArray(R"({"analysis_jobs_pending":2,"analysis_jobs_running":1})")
        << "2 analysjobb finns i kön, varav 1 kör just nu. Du kan låta servern arbeta färdigt innan datorn stängs av."
        << true;
    const QString empty
        = QStringLiteral("Analyskön är tom. Serverdatorn kan stängas av nu och senare väckas med Wake-on-LAN.");
    QTest::newRow("empty queue") << 200 << QByteArray(R"({"analysis_jobs_pending":0,"analysis_jobs_running":0})")
                                 << empty << false;
    // Missing counts are treated as zero, so the dialog shows the empty-queue text and offers no
    // waiting choice.
    QTest::newRow("counts absent") << 200 << QByteArray("{}") << empty << false;
    // A failed status read doesn't block the shutdown. The dialog falls back to the empty-queue
    // text, and the error isn't shown, as the check for no messages in the test confirms.
    QTest::newRow("status read fails") << 500 << QByteArray(R"({"detail":"Nej"})") << empty << false;
}

void TestServerPower::shutdownDialog()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, text);
    QFETCH(bool, whenIdleOffered);
    ControlFixture f;
    f.server.onJson(kStatus, status, answer);
    // No dialog answer has been scripted, which counts as a dismissal, so the task can run to its
    // end here.
    runTask(f.control.shutdownServer()); // dismissed
    QCOMPARE(f.ui.dialogs.requests.size(), 1);
    const auto &request = f.ui.dialogs.requests.first();
    QCOMPARE(request.dialog, QStringLiteral("ConfirmDialog"));
    QCOMPARE(request.args.value("title").toString(), QStringLiteral("Stäng av Plocktorn-servern?"));
    QCOMPARE(request.args.value("icon").toString(), QStringLiteral("power"));
    QCOMPARE(request.args.value("text").toString(), text);
    QCOMPARE(request.args.value("rejectLabel").toString(), QStringLiteral("Avbryt"));
    QCOMPARE(request.args.value("acceptLabel").toString(), QStringLiteral("Stäng av nu"));
    // An empty label means the third button is not offered. A null and an empty QString compare
    // equal, so an absent argument passes too.
    QCOMPARE(request.args.value("alternativeLabel").toString(),
             whenIdleOffered ? QStringLiteral("När kön är tom") : QString());
    // Dismissed: nothing requested, nothing shown, never busy.
    QCOMPARE(f.server.count(kShutdown), 0);
    QVERIFY(f.ui.messages.messages.isEmpty());
    QVERIFY(!f.control.state().shuttingDown);
}

// The answer column is the reply to the shutdown request, not the status that filled the dialog.
// The message and the scheduled flag are judged from that later reply, since the queue may have
// emptied while the dialog was open.
void TestServerPower::shutdownChoice_data()
{
    QTest::addColumn<QString>("choice"); // "alternative": "När kön är tom"
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("scheduled");
    QTest::newRow("when idle, jobs left")
        << "alternative" << QByteArray(R"({"analysis_jobs_pending":3})") << "when_idle" << kPlanned << true;
    // Here a missing count is not read as zero, unlike in the dialog: a when_idle request stays
    // planned unless the reply says outright that nothing is pending.
    QTest::newRow("when idle, answer without count")
        << "alternative" << QByteArray("{}") << "when_idle" << kPlanned << true;
    // With zero jobs pending there is nothing to wait for, so the immediate message is expected
    // although the mode sent is still when_idle.
    QTest::newRow("when idle, nothing pending any more")
        << "alternative" << QByteArray(R"({"analysis_jobs_pending":0})") << "when_idle" << kImmediate << false;
    // An empty choice stands for the accept button. Mode now ignores the 3 pending jobs: the
    // message is the immediate one and nothing is marked as planned.
    QTest::newRow("now") << "" << QByteArray(R"({"analysis_jobs_pending":3})") << "now" << kImmediate << false;
}

void TestServerPower::shutdownChoice()
{
    QFETCH(QString, choice);
    QFETCH(QByteArray, answer);
    QFETCH(QString, mode);
    QFETCH(QString, message);
    QFETCH(bool, scheduled);
    ControlFixture f;
    signIn(f);
    f.server.onJson(kStatus, 200, R"({"analysis_jobs_pending":2,"analysis_jobs_running":1})");
    f.serverUp(); // the follow-up check run
    f.server.onJson(kShutdown, 200, answer);
    f.ui.dialogs.answer(QVariantMap{{QStringLiteral("choice"), choice}});
    // The pause between the shutdown message and the follow-up check run must be long enough for
    // the assertions below to see the state in between.
    f.control.timing.afterShutdownMs = 300;

    // The task is started but not yet run to its end, because the scheduled flag, the mode and the
    // busy flag have to be read during the wait.
    auto task = f.control.shutdownServer();
    // The message appears once the shutdown reply has been handled, so its arrival marks the
    // moment when the in-between state can be checked.
    QTRY_COMPARE_WITH_TIMEOUT(f.ui.messages.messages.size(), 1, 5000);
    QCOMPARE(f.ui.messages.messages.first(), message);
    QCOMPARE(f.control.state().shutdownScheduled, scheduled);
    QCOMPARE(f.control.state().shutdownMode, std::optional<QString>(mode));
    QVERIFY(f.control.state().shuttingDown); // busy through the wait and the check run
    QCOMPARE(f.server.requestsTo(kShutdown).size(), 1);
    QCOMPARE(bodyOf(f.server.requestsTo(kShutdown).first()), QStringLiteral(R"({"mode":"%1"})").arg(mode));

    runTask(std::move(task));
    QVERIFY(!f.control.state().shuttingDown);
    // One network call stands for one check run, the one that follows the wait.
    QCOMPARE(f.network.calls, 1);
    // The check run reads the server's own word on a planned shutdown.
    QCOMPARE(f.server.count(kStatus), 2);
    // The flag set from the shutdown reply is gone because the second status read reported no
    // planned shutdown.
    QVERIFY(!f.control.state().shutdownScheduled);
}

void TestServerPower::shutdownRefused()
{
    ControlFixture f;
    signIn(f);
    f.server.onJson(kStatus, 200, "{}");
    f.server.on(kShutdown, plocktorn::http::HttpReply::detail(409, QStringLiteral("Redan på väg ner")));
    // A map without a choice entry is an accepted dialog, just like an empty choice, so the
    // request is sent and then refused with 409.
    f.ui.dialogs.answer(QVariantMap());
    runTask(f.control.shutdownServer());
    // The reply's detail text ends up in the message after the action's own prefix, and the busy
    // flag is released on this path too.
    QCOMPARE(f.ui.messages.messages,
             QStringList{QStringLiteral("Kunde inte stänga av servern: Exception: Redan på väg ner")});
    QVERIFY(!f.control.state().shuttingDown);
    QVERIFY(!f.control.state().shutdownScheduled);

    // Only the owner shuts down.
    ControlFixture admin(QStringLiteral("admin"));
    // The empty request list shows that the role is tested first: for an admin not even the status
    // read that precedes the dialog takes place.
    runTask(admin.control.shutdownServer());
    runTask(admin.control.cancelShutdown());
    QVERIFY(admin.server.requests.isEmpty());
    QVERIFY(admin.ui.dialogs.requests.isEmpty());
}

void TestServerPower::cancelShutdown()
{
    ControlFixture f;
    signIn(f);
    f.server.onJson(kStatus, 200, R"({"shutdown_scheduled":true,"shutdown_mode":"when_idle"})");
    f.serverUp();
    // The planned state comes from the server through a check run, not from an earlier shutdown
    // request made by this controller.
    runTask(f.control.runChecks());
    QVERIFY(f.control.state().shutdownScheduled);

    const QString cancel = QStringLiteral("DELETE /api/system/shutdown");
    // Answers for one route are used in the order they were added, so the first cancel gets the
    // 500 and the second gets the 200.
    f.server.on(cancel, plocktorn::http::HttpReply::detail(500, QStringLiteral("Trasigt")));
    f.server.onJson(cancel, 200, R"({"shutdown_scheduled":false})");
    runTask(f.control.cancelShutdown());
    QCOMPARE(f.ui.messages.messages.last(), QStringLiteral("Kunde inte avbryta avstängningen: Exception: Trasigt"));
    // A failed cancel must leave the flag set, since the server still has the shutdown planned and
    // the user needs to be able to try again.
    QVERIFY(f.control.state().shutdownScheduled);
    QVERIFY(!f.control.state().shuttingDown);

    runTask(f.control.cancelShutdown());
    QCOMPARE(f.ui.messages.messages.last(), QStringLiteral("Den planerade serveravstängningen är avbruten."));
    QVERIFY(!f.control.state().shutdownScheduled);
    // The mode is cleared together with the flag, so no when_idle is left behind without a planned
    // shutdown.
    QVERIFY(!f.control.state().shutdownMode);
    QVERIFY(!f.control.state().shuttingDown);
}

void TestServerPower::recoveryAnswersOnFifthProbe()
{
    // Recovery is open to an admin, unlike shutting down, which only the owner may do.
    ControlFixture f(QStringLiteral("admin"));
    signIn(f);
    f.control.timing.wait.intervalMs = 100;
    f.server.onJson(QStringLiteral("POST /recovery/restart"), 202, R"({"accepted":true})");
    // Four failing answers are queued ahead of the healthy one that serverUp adds, which makes the
    // fifth probe the first to succeed. Swapping the two would let an earlier probe succeed.
    for (int i = 0; i < 4; ++i)
        f.server.onJson(QStringLiteral("GET /health"), 503, "{}");
    f.serverUp();

    QElapsedTimer clock;
    clock.start();
    runTask(f.control.recoverServices());
    // The wait comes before each probe, the first included: five probes at 100 ms take at least
    // 500 ms. Probing first and waiting afterwards would need only 400 ms.
    QVERIFY(clock.elapsed() >= 5 * 100);

    const auto restart = f.server.requestsTo(QStringLiteral("POST /recovery/restart"));
    QCOMPARE(restart.size(), 1);
    QCOMPARE(QJsonDocument::fromJson(restart.first().body).object().value("refresh_token").toString(),
             QStringLiteral("refresh-1"));
    // The paths are compared as one ordered list, which proves that the restart comes first and
    // that no check run is mixed in with the probes. The last three entries belong to the check
    // run.
    QStringList paths;
    for (const auto &request : f.server.requests)
        paths.append(request.path);
    // Five probes, then one check run.
    QCOMPARE(paths,
             (QStringList{"/recovery/restart", "/health", "/health", "/health", "/health", "/health", "/", "/health",
                          "/recovery/health"}));
    QCOMPARE(f.ui.messages.messages, (QStringList{kRestarting, kAnswering}));
    QCOMPARE(f.control.state().api.ok, CheckState(true));
    QVERIFY(!f.control.state().recovering);
}

void TestServerPower::recoveryGivesUp()
{
    ControlFixture f;
    signIn(f);
    f.control.timing.wait.probes = 3;
    f.server.onJson(QStringLiteral("POST /recovery/restart"), 200, "{}");
    // A single scripted answer is enough, as the last one for a route keeps being repeated.
    f.server.onJson(QStringLiteral("GET /health"), 503, "{}");
    runTask(f.control.recoverServices());
    // The minute in the message is fixed text and doesn't follow the number of probes, which is
    // cut to 3 here.
    QCOMPARE(f.ui.messages.messages,
             (QStringList{kRestarting, QStringLiteral("Omstart begärdes, men Plocktorn svarade inte inom en minut.")}));
    QCOMPARE(f.server.count(QStringLiteral("GET /health")), 3 + 1); // the probes, then the check run
    // Giving up still ends in a check run, so the screen shows the server's current state.
    QCOMPARE(f.network.calls, 1);
    QVERIFY(!f.control.state().recovering);
}

void TestServerPower::recoveryFailures_data()
{
    QTest::addColumn<bool>("session");
    QTest::addColumn<QString>("message");
    QTest::newRow("no session") << false << QStringLiteral("Kunde inte återställa servern: ") + kNoSession;
    QTest::newRow("refused") << true << QStringLiteral("Kunde inte återställa servern: Exception: Fel token");
}

void TestServerPower::recoveryFailures()
{
    QFETCH(bool, session);
    QFETCH(QString, message);
    ControlFixture f;
    if (session)
        signIn(f);
    f.server.on(QStringLiteral("POST /recovery/restart"), plocktorn::http::HttpReply::detail(401, "Fel token"));
    runTask(f.control.recoverServices());
    // The restarting message is absent from the list: it is shown only after the restart request
    // has been accepted.
    QCOMPARE(f.ui.messages.messages, QStringList{message});
    QCOMPARE(f.server.count(QStringLiteral("POST /recovery/restart")), session ? 1 : 0);
    // A failed restart leads neither to probes nor to a check run, since both would read this
    // route.
    QCOMPARE(f.server.count(QStringLiteral("GET /health")), 0);
    QVERIFY(!f.control.state().recovering);
}

void TestServerPower::recoveryWaitStopsWhenClosed()
{
    ControlFixture f;
    signIn(f);
    f.control.timing.wait.intervalMs = 50;
    f.server.onJson(QStringLiteral("POST /recovery/restart"), 200, "{}");
    f.server.onJson(QStringLiteral("GET /health"), 503, "{}");
    auto task = f.control.recoverServices();
    // Two probes prove that the loop is under way, so closing the screen interrupts a wait and not
    // the restart request.
    QTRY_VERIFY_WITH_TIMEOUT(f.server.count(QStringLiteral("GET /health")) >= 2, 5000);
    QVERIFY(f.control.state().recovering);
    runTask(f.control.recoverServices()); // busy: ignored
    f.screen.markClosed();
    // The count is taken after closing. One probe may already be on its way at that point, hence
    // the allowance of one more below.
    const int probes = f.server.count(QStringLiteral("GET /health"));
    runTask(std::move(task));
    // Four more intervals of 50 ms give a loop that had not stopped time to show itself as extra
    // probes.
    QTest::qWait(200);
    QVERIFY(f.server.count(QStringLiteral("GET /health")) <= probes + 1);
    QCOMPARE(f.server.count(QStringLiteral("POST /recovery/restart")), 1);
    // A closed screen gets neither the answering message nor the giving-up message, and no check
    // run follows.
    QCOMPARE(f.ui.messages.messages, QStringList{kRestarting});
    QCOMPARE(f.network.calls, 0);
}

// An empty title means that no dialog is expected at all, as in the admin row.
void TestServerPower::offlinePowerAction_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("reboot");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("session");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message"); // empty: none, and no request
    const QString rebootTitle = QStringLiteral("Starta om serverdatorn?");
    const QString offTitle = QStringLiteral("Stäng av serverdatorn?");
    QTest::newRow("reboot") << "owner" << true << true << true << rebootTitle << "Omstart av serverdatorn är begärd.";
    QTest::newRow("power off") << "owner" << false << true << true << offTitle
                               << "Avstängning av serverdatorn är begärd.";
    QTest::newRow("not confirmed") << "owner" << true << false << true << rebootTitle << "";
    // The missing session is found only after the dialog has been confirmed, so this row expects
    // both a title and a failure message.
    QTest::newRow("no session") << "owner" << false << true << false << offTitle
                                << QStringLiteral("Åtgärden misslyckades: ") + kNoSession;
    QTest::newRow("admin") << "admin" << true << true << true << ""
                           << "";
}

void TestServerPower::offlinePowerAction()
{
    QFETCH(QString, role);
    QFETCH(bool, reboot);
    QFETCH(bool, confirm);
    QFETCH(bool, session);
    QFETCH(QString, title);
    QFETCH(QString, message);
    ControlFixture f(role);
    if (session)
        signIn(f);
    const QString route = reboot ? QStringLiteral("POST /recovery/reboot") : QStringLiteral("POST /recovery/shutdown");
    f.server.onJson(route, 202, "{}");
    // An empty map accepts the dialog, while nullopt dismisses it. In the admin row the scripted
    // answer is never used.
    f.ui.dialogs.answer(confirm ? std::optional<QVariantMap>(QVariantMap()) : std::nullopt);
    const auto action = reboot ? ServerControl::PowerAction::Reboot : ServerControl::PowerAction::Shutdown;
    runTask(f.control.offlinePowerAction(action));

    QCOMPARE(f.ui.dialogs.requests.isEmpty(), title.isEmpty());
    if (!title.isEmpty()) {
        const QVariantMap args = f.ui.dialogs.requests.first().args;
        QCOMPARE(args.value("title").toString(), title);
        QCOMPARE(args.value("icon").toString(), reboot ? QStringLiteral("restart") : QStringLiteral("power"));
        QCOMPARE(args.value("acceptLabel").toString(),
                 reboot ? QStringLiteral("Starta om") : QStringLiteral("Stäng av"));
        QCOMPARE(args.value("rejectLabel").toString(), QStringLiteral("Avbryt"));
        QVERIFY(args.value("text").toString().startsWith(QStringLiteral("Det vanliga Plocktorn API:t är offline.")));
    }
    QCOMPARE(f.ui.messages.messages, message.isEmpty() ? QStringList() : QStringList{message});
    // The request goes out only if the dialog was confirmed, a session exists and the role is
    // owner. In the row without a session that is true, false, true, which gives 0.
    QCOMPARE(f.server.count(route), confirm && session && role == QLatin1String("owner") ? 1 : 0);
    QVERIFY(!f.control.state().recovering);
    QCOMPARE(f.network.calls, 0); // the user refreshes by hand
}

void TestServerPower::destroyedWhileWaiting()
{
    // The screen and its controller may be freed while a request or a wait is under way.
    ControlFixture f;
    signIn(f);
    f.control.timing.wait.intervalMs = 50;
    f.serverUp();
    FakeServer::Script slow;
    slow.delayMs = 300;
    slow.reply = FakeServer::json(200, "{}");
    f.server.on(QStringLiteral("GET /recovery/health"), slow);
    f.server.onJson(QStringLiteral("POST /recovery/restart"), 200, "{}");
    f.server.onJson(QStringLiteral("GET /health"), 503, "{}");

    // The screens live on the heap so that each can be deleted in mid-task, while the server,
    // messages and network belong to the fixture and outlive them. That lets the fixture still
    // count what a deleted screen's task does. The timing is taken over when the screen is made,
    // so it has to be set beforehand.
    auto make = [&f] {
        auto *screen = new ControlScreen(f.server.baseUrl(), &f.api, QStringLiteral("owner"), f.ui.services(),
                                         &f.network, &f.lookup);
        screen->control.timing = f.control.timing;
        return screen;
    };
    ControlScreen *checking = make();
    auto run = checking->control.runChecks();
    QTRY_VERIFY_WITH_TIMEOUT(f.server.count(QStringLiteral("GET /recovery/health")) == 1, 5000);
    delete checking;
    // The task object is held outside the screen and must still run to its end after the
    // controller is gone, without hanging or touching it.
    runTask(std::move(run));

    ControlScreen *recovering = make();
    auto wait = recovering->control.recoverServices();
    // The count covers the whole test, so the /health read by the earlier check run is included;
    // three is reached only after the recovery has probed as well.
    QTRY_VERIFY_WITH_TIMEOUT(f.server.count(QStringLiteral("GET /health")) >= 3, 5000);
    delete recovering;
    runTask(std::move(wait));
    // The restarting message was shown before the deletion. Nothing may be added afterwards,
    // neither about an answer nor about giving up.
    QCOMPARE(f.ui.messages.messages, QStringList{kRestarting});

    // Freed while the shutdown request is under way: its answer and the wait after it
    // must not touch the controller.
    FakeServer::Script slowShutdown;
    // The delay leaves 300 ms between the request's arrival and its answer, in which the screen is
    // deleted.
    slowShutdown.delayMs = 300;
    slowShutdown.reply = FakeServer::json(200, R"({"analysis_jobs_pending":0})");
    f.server.on(kShutdown, slowShutdown);
    f.ui.dialogs.answer(QVariantMap()); // "Stäng av nu"
    ControlScreen *shuttingDown = make();
    auto shutdown = shuttingDown->control.shutdownServer();
    QTRY_VERIFY_WITH_TIMEOUT(f.server.count(kShutdown) == 1, 5000);
    delete shuttingDown;
    // The baseline is read after the deletion, as the earlier check run has already asked for this
    // route.
    const int checks = f.server.count(QStringLiteral("GET /recovery/health"));
    runTask(std::move(shutdown));
    QTest::qWait(100);
    QCOMPARE(f.server.count(QStringLiteral("GET /recovery/health")), checks); // no check run afterwards
    // The shutdown was answered with 200, yet its message is missing from the list because the
    // controller was gone when the answer came.
    QCOMPARE(f.ui.messages.messages, QStringList{kRestarting});
}

// The guiless main gives the tests an event loop without a GUI application. The moc file is
// included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestServerPower)
#include "test_server_power.moc"
