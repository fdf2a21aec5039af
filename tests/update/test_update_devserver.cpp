#include "StandInWindows.h"
#include "TestEnv.h"

#include "services/WindowsUpdateService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

class TestUpdateDevserver : public QObject {
    Q_OBJECT
    QProcess server;

    QString startServer(const QString &updateFolder)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!updateFolder.isEmpty())
            environment.insert(QStringLiteral("PLOCKTORN_UPDATE_DIR"), updateFolder);
        server.setProcessEnvironment(environment);
        server.start(QStringLiteral(PLOCKTORN_DEVSERVER), {QStringLiteral("--port"), QStringLiteral("0")});
        return server.waitForStarted() ? waitForListening(server) : QString();
    }

    // Installs what the server announces; the program file of the package as unpacked.
    QByteArray installAnnounced(const QString &base, const QString &expectedVersion = QString())
    {
        StandInWindows windows;
        WindowsUpdateService service(base, WindowsUpdateConfig(), &windows.processes);
        const WindowsUpdateInfo info = runTask(service.check());
        if (!expectedVersion.isEmpty() && info.version != expectedVersion)
            return "wrong version " + info.version.toUtf8();
        if (!WindowsUpdateService::isNewer(info.version))
            return "not newer: " + info.version.toUtf8();
        const QString failure = failureOf(service.install(info, nullptr));
        if (!failure.isEmpty() || windows.processes.exitCode != 0)
            return "install failed: " + failure.toUtf8();
        const QStringList extracts = QDir(windows.path(QStringLiteral("tmp")))
                                         .entryList({QStringLiteral("Plocktorn_update_extract_*")}, QDir::Dirs);
        QFile program(
            windows.path(QStringLiteral("tmp/") + extracts.value(0) + QStringLiteral("/Plocktorn/plocktorn.exe")));
        return program.open(QIODevice::ReadOnly) ? program.readAll() : QByteArray("no program");
    }

private Q_SLOTS:
    void cleanup()
    {
        server.kill();
        server.waitForFinished();
    }

    void demoUpdateIsNewerAndHandsOver()
    {
        const QString base = startServer(QString());
        QVERIFY(!base.isEmpty());
        QVERIFY(installAnnounced(base).startsWith("Demoprogram"));
    }

    void releasedPackageIsServed()
    {
        QTemporaryDir dir;
        const QString build = dir.filePath(QStringLiteral("Plocktorn"));
        QDir().mkpath(build + QStringLiteral("/qml"));
        QFile program(build + QStringLiteral("/plocktorn.exe"));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("released build");
        program.close();
        QFile(build + QStringLiteral("/qml/Main.qml")).open(QIODevice::WriteOnly);

        QProcess release;
        release.start(QStringLiteral("bash"),
                      {QStringLiteral(PLOCKTORN_RELEASE_SCRIPT), build, QStringLiteral("--version"),
                       QStringLiteral("0.40.0+400"), QStringLiteral("--out"), dir.filePath(QStringLiteral("dist"))});
        QVERIFY(release.waitForFinished(60000));
        QCOMPARE(release.exitCode(), 0);
        const QJsonObject printed = QJsonDocument::fromJson(release.readAllStandardOutput()).object();
        QCOMPARE(printed.value("version").toString(), QStringLiteral("0.40.0+400"));
        QCOMPARE(printed.value("sha256").toString().size(), 64);

        const QString base = startServer(dir.filePath(QStringLiteral("dist")));
        QVERIFY(!base.isEmpty());
        QCOMPARE(installAnnounced(base, QStringLiteral("0.40.0+400")), QByteArray("released build"));
    }
};

QTEST_GUILESS_MAIN(TestUpdateDevserver)
#include "test_update_devserver.moc"
