// The home screen against the reference server process: its finds and counts, a queued
// capture that the background tick uploads, has analysed and removes, and a member
// blocked while signed in.
#include "MemorySecretStore.h"
#include "ReferenceServer.h"
#include "ScreenHarness.h"

#include "Bootstrap.h"
#include "screens/HomeScreen.h"
#include "services/ApiService.h"
#include "services/CaptureImportService.h"
#include "services/LocalQueueService.h"
#include "services/SettingsService.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Each case builds its own TestEnv and ReferenceServer and signs in over HTTP before a home
// exists, because the home starts from the session and settings those steps leave behind.
class TestHomeDevserver : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void homeShowsTheServerAndTheTickUploadsACapture()
    {
        TestEnv env;
        ReferenceServer devserver;
        const QString base = devserver.start();
        // A server that did not start ends the case here, not as a puzzling sign-in error further
        // down.
        QVERIFY(base.startsWith(QStringLiteral("http://127.0.0.1:")));

        ApiService signIn(base, env.session());
        const UserProfile agneta = runTask(signIn.login(QStringLiteral("agneta-losen-1"), QStringLiteral("agneta")));
        // The profile and the base address go into the stored settings, which load() reads back
        // for the home below.
        runTask(SettingsService().save(agneta.displayName, agneta.role, base, agneta.id, agneta.username));
        const int findsBefore = int(runTask(signIn.listFinds(agneta.id)).size());
        // The home lists at most eight finds, so there must be more than that: with 12, the list
        // holds 8 rows while the line of text says 12, and the two checks cannot pass for the same
        // reason.
        QVERIFY(findsBefore > 8);

        // A capture from a photo on disk; the original stays where it is.
        QTemporaryDir originals;
        const QString original = QDir(originals.path()).filePath(QStringLiteral("byra.jpg"));
        QImage photo(640, 480, QImage::Format_RGB32);
        photo.fill(QColor(0x8d6e63));
        QVERIFY(photo.save(original, "JPG"));
        CaptureImportService captures(QDir(env.dir.path()).filePath(QStringLiteral("captures")));
        // The returned entry is kept for its imagePaths, which the case needs once the entry
        // itself has left the queue.
        const PendingFind queued = runTask(captures.addCapture({original}));

        ScriptedUi ui;
        AppSettings settings = runTask(SettingsService().load());
        auto *home = new HomeScreen(settings, env.secrets, ui.services());
        auto shown = ui.navigator.open(home);
        QTRY_VERIFY_WITH_TIMEOUT(home->online(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(home->latest()->count(), 8, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(home->findsLine(), QStringLiteral("%1 fynd · bilder & analyser").arg(findsBefore),
                                  10000);
        QCOMPARE(home->pendingCount(), 1);

        // The tick is run by hand so the case need not wait for the timer. The limit is a full
        // minute because upload and analysis both happen inside it.
        runTask(home->_backgroundTick(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(home->pendingCount(), 0, 20000);
        // A new LocalQueueService reads the stored queue, so this proves the entry is gone from
        // storage and not just from the count on screen.
        QVERIFY(runTask(LocalQueueService().load()).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(home->findsLine(), QStringLiteral("%1 fynd · bilder & analyser").arg(findsBefore + 1),
                                  20000);
        QVERIFY(QFileInfo::exists(original));
        for (const QString &copy : queued.imagePaths)
            QVERIFY2(!QFileInfo::exists(copy), qPrintable(copy)); // the queue's own copies go after upload
        // Closing comes before stopping the server, because closing ends the home's timer and no
        // tick then runs against a stopped server.
        ui.navigator.close(home);
        devserver.stop();
    }

    // The owner blocks a member whose home is open: the server refuses to renew the
    // session, and the home boots the app again, which then shows the sign-in page with
    // the member's name kept.
    void aBlockedMembersHomeBootsToTheSignIn()
    {
        TestEnv env;
        ReferenceServer devserver;
        const QString base = devserver.start();
        QVERIFY(base.startsWith(QStringLiteral("http://127.0.0.1:")));
        // The owner signs in with a secret store of their own, so that the member's sign-in on
        // env's store leaves the owner's session usable for the block below.
        MemorySecretStore ownerSecrets;
        ApiService owner(base, SessionService(ownerSecrets));
        runTask(owner.login(QStringLiteral("agneta-losen-1"), QStringLiteral("agneta")));
        ApiService signIn(base, env.session());
        const UserProfile cilla = runTask(signIn.login(QStringLiteral("cilla-losen-1"), QStringLiteral("cilla")));
        runTask(SettingsService().save(cilla.displayName, cilla.role, base, cilla.id, cilla.username));

        ScriptedUi ui;
        WorkspacePtr workspace = Workspace::make(runTask(SettingsService().load()), env.secrets);
        int boots = 0;
        // Counting stands in for a real boot, which lets the case go on and inspect what a boot
        // would find.
        workspace->setBootAgain([&boots] { ++boots; });
        auto *home = new HomeScreen(workspace, ui.services());
        auto shown = ui.navigator.open(home);
        QTRY_VERIFY_WITH_TIMEOUT(home->online() && home->latest()->count() > 0, 10000);

        // The member is blocked only after the home has been online, so the refusal meets a
        // running session and not a first sign-in.
        runTask(owner.adminSetActive(cilla.id, false));
        runTask(home->_refresh());
        QTRY_COMPARE(boots, 1);
        QCOMPARE(ui.messages.messages, QStringList{QStringLiteral("Inloggningen gäller inte längre. Logga in igen.")});
        // The state is put together from stored settings and the stored session, the two things
        // showsSetup() is asked to judge here.
        BootState state;
        state.settings = runTask(SettingsService().load());
        state.hasSession = runTask(env.session().hasSession());
        QVERIFY(Bootstrap::showsSetup(state));
        QCOMPARE(state.settings.username, std::optional<QString>(QStringLiteral("cilla")));
        ui.navigator.close(home);
        devserver.stop();
    }
};

QTEST_GUILESS_MAIN(TestHomeDevserver)
#include "test_home_devserver.moc"
