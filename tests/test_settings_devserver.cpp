// The owner's settings against the reference server process, step by step on one
// server: diagnosis, Wake-on-LAN, a planned shutdown, the recovery channel's restart,
// a new member who activates the account, and the AI budget.
#include "ReferenceServer.h"
#include "ScreenHarness.h"

#include "FixedNetworkInfo.h"
#include "RecordingClipboard.h"
#include "RecordingUrlOpener.h"
#include "platform/Clipboard.h"
#include "platform/HostLookup.h"
#include "platform/NetworkInfo.h"
#include "platform/UrlOpener.h"
#include "screens/AdminUsersScreen.h"
#include "screens/AiBudgetScreen.h"
#include "screens/DialogController.h"
#include "screens/ServerStatusScreen.h"
#include "screens/SetupScreen.h"
#include "services/ServerProbe.h"
#include "services/SettingsService.h"
#include "services/WakeOnLan.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTest>
#include <QUdpSocket>

#include <algorithm>

namespace {

// Reads a cell of any RowModel by role name. Role ids begin at Qt::UserRole + 1 and values at
// index 0, hence the subtraction; the name must be one the model knows.
QString cell(RowModel *model, int row, const char *role)
{
    return model->rowAt(row).values.at(model->role(role) - Qt::UserRole - 1).toString();
}

// The row whose title names this user name, or -1.
int rowOfUser(RowModel *rows, const QString &username)
{
    for (int i = 0; i < rows->count(); ++i) {
        // Both parentheses belong to the match: "(@nisse)" is not found in a title ending in
        // "(@nisse2)", so a longer name with the same start is not mistaken for this one.
        if (cell(rows, i, "title").endsWith(QStringLiteral("(@%1)").arg(username)))
            return i;
    }
    return -1;
}

// A dialog request carries its form or view as a QObject pointer under "controller". The result is
// null when there is none or when it has another type, which lets a scripted answer tell whether
// it met the dialog it was written for.
template<typename C>
C *controllerOf(const ScriptedDialogService::Request &request)
{
    return qobject_cast<C *>(request.args.value(QStringLiteral("controller")).value<QObject *>());
}

} // namespace

// All steps share one server process and one signed-in owner, so what a step changes on the server
// is still there for the next. The shutdown step therefore cancels its plan before it ends.
class TestSettingsDevserver : public QObject {
    Q_OBJECT
    // Declared before the UI doubles: the screens they hold go first.
    std::unique_ptr<TestEnv> env;
    ReferenceServer devserver;
    QString base;
    WorkspacePtr workspace;
    // Always reports ethernet, so the network check passes whatever the machine running the test
    // is connected to.
    FixedNetworkInfo network{{QStringLiteral("ethernet")}};
    QtHostLookup lookup; // only address literals are looked up here
    RecordingClipboard clipboard;
    RecordingUrlOpener urls;
    std::unique_ptr<ScriptedUi> ui;
    // Filled by statusScreen() and shared by several steps. The step that closes the screen must
    // set it back to null, or the next caller would be given a closed one.
    ServerStatusScreen *status = nullptr;

    // Asks the server directly, so a step can compare what the screen claims with what the server
    // holds.
    QJsonObject systemStatus() { return runTask(workspace->api().systemStatus()); }

    // The status screen after its first check, opened by whichever step needs it first:
    // each step also runs alone.
    ServerStatusScreen *statusScreen()
    {
        if (status)
            return status;
        status = new ServerStatusScreen(workspace, workspace->settings().role, &network, &lookup, ui->services());
        auto shown = ui->navigator.open(status);
        // Waits up to 15 seconds for the first check. The returned pointer is not null even when
        // that runs out, so a caller has to check online() and checking() if it depends on them.
        if (!QTest::qWaitFor([this] { return status->online() && !status->checking(); }, 15000))
            return status; // the step's own checks report what is missing
        // Later waits are shortened; the server answers within them.
        status->control().timing.wait.intervalMs = 250;
        // Changed only after the first check, and kept for every later step that uses the same
        // screen.
        status->control().timing.afterShutdownMs = 100;
        return status;
    }

private Q_SLOTS:
    // Order matters: the environment and UI doubles come first, then the server whose address the
    // sign-in needs, then the stored settings the workspace is loaded from.
    void initTestCase()
    {
        env = std::make_unique<TestEnv>();
        ui = std::make_unique<ScriptedUi>();
        // After a restart the server stays down for 1500 ms. The recovery step counts on that gap,
        // both to catch the services down and to measure the wait.
        base = devserver.start({QStringLiteral("--restart-down-ms"), QStringLiteral("1500")});
        // Stops here if the server did not start, since everything after this needs its address.
        QVERIFY(base.startsWith(QStringLiteral("http://127.0.0.1:")));

        // Used only to sign in. It works on the environment's session, and the workspace made
        // below is given the environment's secrets, so later calls go out as the owner.
        ApiService signIn(base, env->session());
        const UserProfile agneta = runTask(signIn.login(QStringLiteral("agneta-losen-1"), QStringLiteral("agneta")));
        QCOMPARE(agneta.role, QStringLiteral("owner"));
        runTask(SettingsService().save(agneta.displayName, agneta.role, base, agneta.id, agneta.username));
        workspace = Workspace::make(runTask(SettingsService().load()), env->secrets);
    }

    // Takes things down against the order of use: screens use the workspace, the workspace talks
    // to the server, and both rest on the environment.
    void cleanupTestCase()
    {
        ui.reset(); // closes the screens still open
        workspace.reset();
        devserver.stop();
        env.reset();
    }

    void diagnosisPasses()
    {
        QVERIFY(statusScreen());
        // Repeated although statusScreen() waited for it, because that wait can run out and still
        // return a screen.
        QVERIFY(status->online());
        QVERIFY(!status->checking());
        QCOMPARE(status->tiles()->count(), 5);
        QStringList marks;
        for (int i = 0; i < 5; ++i)
            marks.append(cell(status->tiles(), i, "mark"));
        QCOMPARE(marks, (QStringList{"check", "check", "check", "check", "check"}));
        QCOMPARE(status->summaryHeading(), QStringLiteral("Server online"));
        QCOMPARE(status->diagnosis(), QStringLiteral("Allt ser normalt ut. DNS, HTTPS och Plocktorn API svarar."));
        QVERIFY(status->showsRecovery());
        QVERIFY(status->showsServerControl());
        QVERIFY(status->showsWakeOnLan());
        QVERIFY(!status->showsComputerPower());
        QVERIFY(!status->shutdownScheduled());
        // The successful check has replaced the text for no contact. On failure the actual text is
        // printed.
        QVERIFY2(!status->lastSuccessText().contains(QStringLiteral("Ingen lyckad kontakt")),
                 qPrintable(status->lastSuccessText()));
    }

    void wakeOnLanReachesTheListener()
    {
        QVERIFY(statusScreen());
        QUdpSocket listener;
        // Port 0 lets the system choose a free port. The socket is bound before the settings are
        // saved, because the chosen port is what goes into them.
        QVERIFY(listener.bind(QHostAddress::LocalHost, 0));
        // Emptied so that index 0 below is the message from saving. value(0) gives an empty string
        // if none came, so the comparison fails instead of reading past the end.
        ui->messages.messages.clear();

        status->setWolHost(QStringLiteral("127.0.0.1"));
        status->setWolPort(QString::number(listener.localPort()));
        status->setWolMac(QStringLiteral("0a-1b-2c-3d-4e-5f"));
        status->saveWolConfig();
        QCOMPARE(status->wolMac(), QStringLiteral("0A:1B:2C:3D:4E:5F"));
        QCOMPARE(ui->messages.messages.value(0), QStringLiteral("WoL-inställningarna är sparade på den här enheten."));
        // Read from storage and not from the screen's fields, which would look right even if
        // nothing had been saved.
        const std::optional<wakeonlan::Settings> stored = wakeonlan::storedSettings();
        QVERIFY(stored);
        QCOMPARE(stored->host, QStringLiteral("127.0.0.1"));
        QCOMPARE(stored->port, listener.localPort());

        status->sendWol();
        QTRY_VERIFY_WITH_TIMEOUT(listener.hasPendingDatagrams(), 5000);
        const QNetworkDatagram datagram = listener.receiveDatagram();
        // A magic packet is six 0xFF bytes followed by the hardware address 16 times: 6 + 16 × 6 =
        // 102 bytes.
        QByteArray expected(6, char(0xFF));
        const QByteArray mac("\x0a\x1b\x2c\x3d\x4e\x5f", 6);
        for (int i = 0; i < 16; ++i)
            expected.append(mac);
        QCOMPARE(datagram.data().size(), 102);
        QCOMPARE(datagram.data(), expected);
        QVERIFY(datagram.senderAddress().isLoopback());

        // The server has been up all along, so the wait that follows the packet ends as soon as a
        // probe is answered.
        QTRY_VERIFY_WITH_TIMEOUT(ui->messages.messages.contains(QStringLiteral("Plocktorn-servern svarar igen.")),
                                 15000);
        QTRY_VERIFY(!status->waking());
        QVERIFY(
            ui->messages.messages.contains(QStringLiteral("Magic packet skickat. Väntar på att servern ska svara…")));
        // Checked after waking has ended, so a packet repeated during the wait would be lying here
        // unread.
        QVERIFY(!listener.hasPendingDatagrams()); // one packet per wake
    }

    void shutdownIsPlannedAndCancelled()
    {
        QVERIFY(statusScreen());
        // A deep analysis keeps the queue busy for a few seconds, so the shutdown can wait for it.
        const QList<FindItem> finds = runTask(workspace->api().listFinds(workspace->userId()));
        const auto single
            = std::find_if(finds.begin(), finds.end(), [](const FindItem &f) { return !f.isMultiObject; });
        // Checked before single is dereferenced; the end iterator points at no find.
        QVERIFY(single != finds.end());
        const QJsonObject job = runTask(workspace->api().queueDeepAnalysis(single->publicId, true));
        // A job that was already done would leave the queue empty, and the dialog would have no
        // reason to offer waiting for it.
        QVERIFY2(job.value(QStringLiteral("status")).toString() != QLatin1String("done"),
                 qPrintable(job.value(QStringLiteral("status")).toString()));

        ui->messages.messages.clear();
        ui->dialogs.requests.clear();
        // Chooses the dialog's third way, labelled "När kön är tom" below. An empty map would be
        // the plain acceptance instead.
        ui->dialogs.answer(QVariantMap{{QStringLiteral("choice"), QStringLiteral("alternative")}});
        status->shutdownServer();
        QTRY_VERIFY_WITH_TIMEOUT(status->shutdownScheduled(), 10000);
        QCOMPARE(ui->dialogs.requests.size(), 1);
        const QVariantMap asked = ui->dialogs.requests.first().args;
        QCOMPARE(asked.value(QStringLiteral("title")).toString(), QStringLiteral("Stäng av Plocktorn-servern?"));
        QCOMPARE(asked.value(QStringLiteral("alternativeLabel")).toString(), QStringLiteral("När kön är tom"));
        // The number comes from the server's queue: the one job added above.
        QVERIFY2(asked.value(QStringLiteral("text")).toString().startsWith(QStringLiteral("1 analysjobb finns i kön")),
                 qPrintable(asked.value(QStringLiteral("text")).toString()));
        QCOMPARE(ui->messages.messages.value(0),
                 QStringLiteral("Avstängning planerad. Servern stängs av när analyskön är tom."));
        // The screen's flag alone could be set without the server knowing, so the plan and its
        // mode are read back from there.
        QJsonObject server = systemStatus();
        QVERIFY(server.value(QStringLiteral("shutdown_scheduled")).toBool());
        QCOMPARE(server.value(QStringLiteral("shutdown_mode")).toString(), QStringLiteral("when_idle"));
        // The screen checks the server again after the request. Waiting for that to end shows that
        // the plan survives the new check, and keeps the cancelling below from overlapping with
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(!status->shuttingDown(), 10000); // the checks after the request
        QTRY_VERIFY_WITH_TIMEOUT(!status->checking(), 10000);
        QVERIFY(status->shutdownScheduled());

        // Emptied again, so that index 0 is now the message about cancelling.
        ui->messages.messages.clear();
        status->cancelShutdown();
        QTRY_VERIFY_WITH_TIMEOUT(!status->shutdownScheduled(), 10000);
        // Waited for on its own, as the text need not be there at the moment the flag changes.
        QTRY_COMPARE(ui->messages.messages.value(0), QStringLiteral("Den planerade serveravstängningen är avbruten."));
        server = systemStatus();
        QVERIFY(!server.value(QStringLiteral("shutdown_scheduled")).toBool());
    }

    void recoveryRestartsTheServices()
    {
        QVERIFY(statusScreen());
        ui->messages.messages.clear();
        QElapsedTimer stopwatch;
        // Started before the request, so the measured time covers the whole outage.
        stopwatch.start();
        status->recoverServices();
        // True as soon as the call returns, before any answer from the server.
        QVERIFY(status->recovering());
        QTRY_VERIFY_WITH_TIMEOUT(ui->messages.messages.contains(
                                     QStringLiteral("Återställningskanalen startar om Plocktorn. Väntar på svar…")),
                                 10000);
        // The services are down meanwhile.
        ServerProbe probe(base);
        // A probe of its own, independent of the screen's. It has to be answered within the 1500
        // ms the services are down, so it follows directly on the message that the restart was
        // accepted.
        const HttpResponse down = runTask(probe.get(probe.healthAddress(), 3000));
        QCOMPARE(down.status, 503);

        QTRY_VERIFY_WITH_TIMEOUT(!status->recovering(), 30000);
        QCOMPARE(ui->messages.messages.last(), QStringLiteral("Plocktorn-servern svarar igen."));
        // The outage lasts 1500 ms and 300 of them are slack for timing. A shorter time would mean
        // that the screen announced the server before it had been away.
        QVERIFY2(stopwatch.elapsed() >= 1200, qPrintable(QString::number(stopwatch.elapsed())));
        QVERIFY(status->online());
        QCOMPARE(status->diagnosis(), QStringLiteral("Allt ser normalt ut. DNS, HTTPS och Plocktorn API svarar."));
        QVERIFY(runTask(probe.healthy(3000)));
        // Closed while the pointer is still held, then forgotten, so a later statusScreen() makes
        // a new screen with its own first check.
        ui->navigator.close(status);
        status = nullptr;
    }

    void newMemberActivatesOnTheSignInScreen()
    {
        auto *users = new AdminUsersScreen(workspace, &clipboard, ui->services());
        auto shown = ui->navigator.open(users);
        // Waits for the rows as well as for the status, so a status that is not Loading does not
        // pass on an unfilled list.
        QTRY_VERIFY_WITH_TIMEOUT(users->status() != LoadStatus::Loading && users->rows()->count() >= 4, 10000);
        QCOMPARE(users->errorText(), QString());
        // Nobody has this name beforehand, so finding it later proves that this step created it.
        QCOMPARE(rowOfUser(users->rows(), QStringLiteral("nisse")), -1);

        ui->dialogs.requests.clear();
        // The first of two scripted answers, used in the order they are added. Any other dialog is
        // answered as dismissed, so a wrong one shows up in the checks below and not as a null
        // pointer.
        ui->dialogs.answer([](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
            auto *form = controllerOf<NewMemberForm>(request);
            if (!form)
                return std::nullopt;
            form->setUsername(QStringLiteral("nisse"));
            form->setDisplayName(QStringLiteral("Nisse Lind"));
            return QVariantMap();
        });
        QString code;
        // The code is passed on only through this dialog, so it is copied out while the view is
        // open. Capturing by reference works because the dialog is answered inside the runTask
        // below, while code is still in scope.
        ui->dialogs.answer([&code](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
            if (auto *view = controllerOf<ActivationCodeView>(request))
                code = view->code();
            return QVariantMap();
        });
        runTask(users->_createMember());
        QCOMPARE(ui->dialogs.requests.size(), 2);
        QVERIFY(!code.isEmpty());
        // The list catches up without being told to: the step does not load it here.
        QTRY_VERIFY_WITH_TIMEOUT(rowOfUser(users->rows(), QStringLiteral("nisse")) >= 0, 10000);
        const int row = rowOfUser(users->rows(), QStringLiteral("nisse"));
        QCOMPARE(cell(users->rows(), row, "subtitle"), QStringLiteral("Medlem · inte aktiverad/spärrad"));

        // The code on the sign-in screen of another computer.
        MemorySecretStore otherSecrets;
        // Fresh settings with only the address filled in, together with a secret store of its own,
        // keep the owner's sign-in out of the new member's screen.
        AppSettings fresh;
        fresh.serverUrl = base;
        int reloads = 0;
        ScriptedUi signInUi;
        // The callback counts how often the screen asks for a reload after signing in: once for
        // the activation, and not again when the used code is refused.
        SetupScreen setup(
            fresh, otherSecrets, [&reloads] { ++reloads; }, signInUi.services());
        signInUi.dialogs.answer([&code](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
            auto *form = controllerOf<ActivationForm>(request);
            if (!form)
                return std::nullopt;
            form->setCode(code);
            form->setPassword(QStringLiteral("nisse-losen-12"));
            form->setRepeat(QStringLiteral("nisse-losen-12"));
            return QVariantMap();
        });
        runTask(setup._activate());
        QCOMPARE(setup.errorText(), QString());
        QCOMPARE(reloads, 1);
        // Activation saves the new member in the same settings the owner was saved in. The
        // workspace was loaded before that, so the user list goes on working as the owner.
        const AppSettings signedIn = runTask(SettingsService().load());
        QCOMPARE(signedIn.username.value_or(QString()), QStringLiteral("nisse"));
        QCOMPARE(signedIn.role, QStringLiteral("member"));

        // The password set there signs in, and the list shows the account as active.
        ApiService again(base, SessionService(otherSecrets));
        QCOMPARE(runTask(again.login(QStringLiteral("nisse-losen-12"), QStringLiteral("nisse"))).displayName,
                 QStringLiteral("Nisse Lind"));
        // The activation happened on another screen, so the owner's list is loaded again by hand
        // before the subtitle is read.
        runTask(users->_load());
        QCOMPARE(cell(users->rows(), rowOfUser(users->rows(), QStringLiteral("nisse")), "subtitle"),
                 QStringLiteral("Medlem · aktiv"));
        // A used code does not activate a second time.
        signInUi.dialogs.answer([&code](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
            auto *form = controllerOf<ActivationForm>(request);
            form->setCode(code);
            form->setPassword(QStringLiteral("annat-losen-12"));
            form->setRepeat(QStringLiteral("annat-losen-12"));
            return QVariantMap();
        });
        runTask(setup._activate());
        // The refusal is shown as text on the screen, and the reload count staying at 1 confirms
        // that nobody was signed in.
        QVERIFY(!setup.errorText().isEmpty());
        QCOMPARE(reloads, 1);
        ui->navigator.close(users);
    }

    void ownerChangesTheBudget()
    {
        auto *budget = new AiBudgetScreen(workspace, true, &urls, ui->services());
        auto shown = ui->navigator.open(budget);
        QTRY_VERIFY_WITH_TIMEOUT(budget->hasStatus(), 10000);

        ui->messages.messages.clear();
        ui->dialogs.requests.clear();
        QString initial;
        // Reads the amount the form opens with before writing the new one, so the old budget of
        // 300 can be checked after the dialog has closed.
        ui->dialogs.answer([&initial](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
            auto *form = controllerOf<BudgetLimitForm>(request);
            if (!form)
                return std::nullopt;
            initial = form->text();
            form->setText(QStringLiteral("450"));
            return QVariantMap();
        });
        // Answers the second dialog, which repeats the new amount before anything is sent.
        ui->dialogs.answer(QVariantMap()); // "Spara"
        runTask(budget->_changeBudget());
        QCOMPARE(initial, QStringLiteral("300"));
        QCOMPARE(ui->dialogs.requests.size(), 2);
        QVERIFY(ui->dialogs.requests.at(1)
                    .args.value(QStringLiteral("text"))
                    .toString()
                    .contains(QStringLiteral("450 kr/månad")));
        // The whole list is compared, so an additional message, such as an error, would fail it
        // too.
        QCOMPARE(ui->messages.messages, QStringList{QStringLiteral("AI-budgeten är uppdaterad på servern.")});
        // Fetched anew from the server, since the screen could show 450 without its having been
        // stored.
        const QJsonObject stored = runTask(workspace->api().aiBudgetStatus());
        QCOMPARE(stored.value(QStringLiteral("monthly_budget_sek")).toDouble(), 450.0);
        ui->navigator.close(budget);
    }
};

// The QCoreApplication made here runs the event loop in which the network replies, the UDP socket
// and the timed waits above are handled.
QTEST_GUILESS_MAIN(TestSettingsDevserver)
#include "test_settings_devserver.moc"
