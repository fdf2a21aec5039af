// The home screen against the reference server process: its finds and counts, and a
// queued capture that the background tick uploads, has analysed and removes.
#include "ReferenceServer.h"
#include "ScreenHarness.h"

#include "screens/HomeScreen.h"
#include "services/ApiService.h"
#include "services/CaptureImport.h"
#include "services/LocalQueueService.h"
#include "services/SettingsService.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestHomeDevserver : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void homeShowsTheServerAndTheTickUploadsACapture()
    {
        // The environment comes first because the session and the secrets used further down are
        // taken from it.
        TestEnv env;
        ReferenceServer devserver;
        const QString base = devserver.start();
        QVERIFY(base.startsWith(QStringLiteral("http://127.0.0.1:")));

        ApiService signIn(base, env.session());
        const UserProfile agneta = runTask(signIn.login(QStringLiteral("agneta-losen-1"), QStringLiteral("agneta")));
        // Stores the signed-in user and the server's address, so that the settings loaded further
        // down lead the home screen to the same server and account.
        runTask(SettingsService().save(agneta.displayName, agneta.role, base, agneta.id, agneta.username));
        const int findsBefore = int(runTask(signIn.listFinds(agneta.id)).size());
        // The list on the home screen stops at eight, so the account needs more finds than that
        // for the list length and the total to differ.
        QVERIFY(findsBefore > 8);

        // A capture from a photo on disk; the original stays where it is.
        QTemporaryDir originals;
        const QString original = QDir(originals.path()).filePath(QStringLiteral("byra.jpg"));
        QImage photo(640, 480, QImage::Format_RGB32);
        photo.fill(QColor(0x8d6e63));
        QVERIFY(photo.save(original, "JPG"));
        CaptureImportService captures(QDir(env.dir.path()).filePath(QStringLiteral("captures")));
        // The returned entry is kept because its image paths are needed at the end, when the queue
        // no longer holds it.
        const PendingFind queued = runTask(captures.addCapture({original}));

        ScriptedUi ui;
        AppSettings settings = runTask(SettingsService().load());
        auto *home = new HomeScreen(settings, env.secrets, ui.services());
        auto shown = ui.navigator.open(home);
        // Opening starts a refresh that finishes later through the event loop, so these checks
        // poll instead of comparing once.
        QTRY_VERIFY_WITH_TIMEOUT(home->online(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(home->latest()->count(), 8, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(home->findsLine(), QStringLiteral("%1 fynd · bilder & analyser").arg(findsBefore),
                                  10000);
        QCOMPARE(home->pendingCount(), 1);

        runTask(home->_backgroundTick(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(home->pendingCount(), 0, 20000);
        // Reads the stored queue through a new service, so the result does not depend on the count
        // the screen holds.
        QVERIFY(runTask(LocalQueueService().load()).isEmpty());
        // The total must grow by exactly one: with 12 finds before the tick, the line has to begin
        // with 13.
        QTRY_COMPARE_WITH_TIMEOUT(home->findsLine(), QStringLiteral("%1 fynd · bilder & analyser").arg(findsBefore + 1),
                                  20000);
        QVERIFY(QFileInfo::exists(original));
        for (const QString &copy : queued.imagePaths)
            QVERIFY2(!QFileInfo::exists(copy), qPrintable(copy)); // the queue's own copies go after upload
        ui.navigator.close(home);
        devserver.stop();
    }
};

QTEST_GUILESS_MAIN(TestHomeDevserver)
#include "test_home_devserver.moc"
