// The demo run's profile tool queues its captures into a new profile only: the demo
// database keeps the finds made from them, so a later start must not queue them again.
// Every start points the profile at that run's server, whose port may differ.

#include "TestEnv.h"

#include "services/LocalQueueService.h"
#include "services/SettingsService.h"

#include <QProcess>
#include <QTest>

class TestDemoProfile : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    static int runTool(const QString &serverUrl = QStringLiteral("http://127.0.0.1:8790"))
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PLOCKTORN_DEFAULT_SERVER_URL"), serverUrl);
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral(DEMO_PROFILE_TOOL), QStringList());
        if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
            return -1;
        return tool.exitCode();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The app's own names and folders, as the demo run gives them to the tool.
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
        QCoreApplication::setOrganizationName(QStringLiteral("Plocktornet"));
        QCoreApplication::setApplicationName(QStringLiteral("Plocktornet"));
    }

    void onlyANewProfileIsFilled()
    {
        QCOMPARE(runTool(), 0);
        const QList<PendingFind> queued = runTask(LocalQueueService().load());
        QCOMPARE(queued.size(), 2);
        for (const PendingFind &capture : queued) {
            QCOMPARE(capture.ownerId, 1);
            for (const QString &photo : capture.imagePaths)
                QVERIFY(QFile::exists(photo));
        }

        // Uploaded: the queue is empty, the finds are in the demo database.
        for (const PendingFind &capture : queued)
            runTask(LocalQueueService().remove(capture.localId));
        QCOMPARE(runTool(), 0);
        QVERIFY(runTask(LocalQueueService().load()).isEmpty());
    }

    void laterRunOnAnotherPortKeepsTheUser()
    {
        QCOMPARE(runTool(QStringLiteral("http://127.0.0.1:8790")), 0);
        QCOMPARE(runTask(SettingsService().load()).serverUrl, QStringLiteral("http://127.0.0.1:8790"));
        // Signed in on that run.
        runTask(SettingsService().save(QStringLiteral("Bertil"), QStringLiteral("admin"),
                                       QStringLiteral("http://127.0.0.1:8790"), 2, QStringLiteral("bertil")));

        QCOMPARE(runTool(QStringLiteral("http://127.0.0.1:8811/")), 0);
        const AppSettings later = runTask(SettingsService().load());
        QCOMPARE(later.serverUrl, QStringLiteral("http://127.0.0.1:8811"));
        QCOMPARE(later.username.value_or(QString()), QStringLiteral("bertil"));
        QCOMPARE(later.userId.value_or(0), 2);
    }
};

QTEST_GUILESS_MAIN(TestDemoProfile)
#include "test_demo_profile.moc"
