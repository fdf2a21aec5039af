/*
 * Runs the update from end to end against the reference server: start it, check what it announces,
 * judge the signature, install for a made-up Windows user and compare the unpacked program. The
 * server gets its update folder and signing key through environment variables, so both must be
 * ready before it starts. installAnnounced() turns a failed step into a text, which lets a test
 * expect either the program's bytes or a given refusal. One test first makes the package with the
 * release script, unsigned and signed.
 */
#include "ReferenceServer.h"
#include "StandInWindows.h"
#include "TestEnv.h"

#include "services/WindowsUpdateService.h"
#if PLOCKTORN_TEST_SIGNING
#include "update/UpdateSignature.h"
#endif

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

class TestUpdateDevserver : public QObject {
    Q_OBJECT
    ReferenceServer server;

    // An empty argument leaves its variable as the test process has it. The callers take an empty
    // return value as a server that did not start.
    QString startServer(const QString &updateFolder, const QString &keyFile = QString())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!updateFolder.isEmpty())
            environment.insert(QStringLiteral("PLOCKTORN_UPDATE_DIR"), updateFolder);
        if (!keyFile.isEmpty())
            environment.insert(QStringLiteral("PLOCKTORN_UPDATE_KEY"), keyFile);
        return server.start({}, environment);
    }

    // Installs what the server announces; the program file of the package as unpacked.
    QByteArray installAnnounced(const QString &base, const QString &expectedVersion = QString(),
                                const QByteArray &publicKey = QByteArray())
    {
        // A new user for each call, so the search for the extract folder below meets only this
        // attempt. The folders are removed when the function returns, so the program has to be
        // read before that.
        StandInWindows windows;
        WindowsUpdateService service(base, WindowsUpdateConfig(), &windows.processes, publicKey);
        const WindowsUpdateInfo info = runTask(service.check());
        // Trust is judged before the version, so an unsigned manifest is reported as refused even
        // if its version would fail as well.
        if (!service.trustRefusal(info).isEmpty())
            return "refused: " + service.trustRefusal(info).toUtf8();
        if (!expectedVersion.isEmpty() && info.version != expectedVersion)
            return "wrong version " + info.version.toUtf8();
        if (!WindowsUpdateService::isNewer(info.version))
            return "not newer: " + info.version.toUtf8();
        // exitCode is an optional, so comparing it with 0 also catches an install that gave no
        // failure but never asked the program to exit.
        const QString failure = failureOf(service.install(info, nullptr));
        if (!failure.isEmpty() || windows.processes.exitCode != 0)
            return "install failed: " + failure.toUtf8();
        // The number at the end of the folder name is not known here, hence the pattern. If
        // nothing matches, value(0) is an empty text and the open below ends in "no program".
        const QStringList extracts = QDir(windows.path(QStringLiteral("tmp")))
                                         .entryList({QStringLiteral("Plocktorn_update_extract_*")}, QDir::Dirs);
        QFile program(
            windows.path(QStringLiteral("tmp/") + extracts.value(0) + QStringLiteral("/Plocktorn/plocktorn.exe")));
        return program.open(QIODevice::ReadOnly) ? program.readAll() : QByteArray("no program");
    }

private Q_SLOTS:
    void cleanup() { server.stop(); }

    void demoUpdateIsNewerAndHandsOver()
    {
        const QString base = startServer(QString());
        QVERIFY(!base.isEmpty());
        QVERIFY(installAnnounced(base).startsWith("Demoprogram"));
    }

    // scripts/release.sh with arguments; its standard output, or "failed" and its errors.
    static QByteArray release(const QStringList &arguments)
    {
        // Its argument and return value keep Qt Test from running this slot as a test. A script
        // that needs more than 60 seconds counts as failed.
        QProcess script;
        script.start(QStringLiteral("bash"), QStringList{QStringLiteral(PLOCKTORN_RELEASE_SCRIPT)} + arguments);
        if (!script.waitForFinished(60000) || script.exitCode() != 0)
            return "failed: " + script.readAllStandardError();
        return script.readAllStandardOutput();
    }

    void releasedPackageIsServed_data()
    {
        QTest::addColumn<bool>("signing");
        QTest::newRow("unsigned") << false;
        QTest::newRow("signed") << true;
    }
    void releasedPackageIsServed()
    {
        QFETCH(bool, signing);
        QTemporaryDir dir;
        const QString build = dir.filePath(QStringLiteral("Plocktorn"));
        QDir().mkpath(build + QStringLiteral("/qml"));
        QFile program(build + QStringLiteral("/plocktorn.exe"));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("released build");
        program.close();
        // Opening for writing is enough to create the file, which gives the package an empty file
        // in a subfolder.
        QFile(build + QStringLiteral("/qml/Main.qml")).open(QIODevice::WriteOnly);

        const QString keyFile = dir.filePath(QStringLiteral("utgivare.pem"));
        QByteArray publicKey;
        QStringList arguments = {build, QStringLiteral("--version"), QStringLiteral("0.40.0+400"),
                                 QStringLiteral("--out"), dir.filePath(QStringLiteral("dist"))};
        if (signing) {
            // The script prints the public key, and the line break after it must go before the key
            // is measured and handed to the service.
            publicKey = release({QStringLiteral("--new-key"), keyFile}).trimmed();
            QCOMPARE(publicKey.size(), 44);
            QCOMPARE(QFileInfo(keyFile).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
            QVERIFY(release({QStringLiteral("--new-key"), keyFile}).startsWith("failed")); // never overwritten
            arguments << QStringLiteral("--sign") << keyFile;
        }
        const QJsonObject printed = QJsonDocument::fromJson(release(arguments)).object();
        QCOMPARE(printed.value("version").toString(), QStringLiteral("0.40.0+400"));
        QCOMPARE(printed.value("sha256").toString().size(), 64);
        QCOMPARE(printed.contains("signature"), signing);

        const QString base = startServer(dir.filePath(QStringLiteral("dist")));
        QVERIFY(!base.isEmpty());
        QCOMPARE(installAnnounced(base, QStringLiteral("0.40.0+400"), publicKey), QByteArray("released build"));
        if (!signing)
            return;
        // The same release with its version raised by hand is refused.
        QFile manifest(dir.filePath(QStringLiteral("dist/manifest.json")));
        // Reading leaves the position at the end of the file. resize(0) empties the file and moves
        // the position back to the start, so the new text does not land behind a gap. The
        // signature is still the one made for 0.40.0+400, and the running server has to pick up
        // the changed file without a restart.
        QVERIFY(manifest.open(QIODevice::ReadWrite));
        const QByteArray raised = manifest.readAll().replace("0.40.0+400", "0.41.0+410");
        manifest.resize(0);
        manifest.write(raised);
        manifest.close();
        QCOMPARE(installAnnounced(base, QString(), publicKey),
                 QByteArray("refused: Uppdateringen är inte signerad av Plocktornets utgivare."));
    }

#if PLOCKTORN_TEST_SIGNING
    void signedDemoUpdate()
    {
        QTemporaryDir dir;
        const updatesignature::KeyPair key = updatesignature::newKeyPair();
        QFile keyFile(dir.filePath(QStringLiteral("demo.pem")));
        QVERIFY(keyFile.open(QIODevice::WriteOnly));
        keyFile.write(key.privatePem);
        // Closing writes the key out to disk, which must happen before the server starts and reads
        // it.
        keyFile.close();
        const QString base = startServer(QString(), keyFile.fileName());
        QVERIFY(!base.isEmpty());
        QVERIFY(installAnnounced(base, QString(), key.publicKey).startsWith("Demoprogram"));
        // The same announcement judged with the public key of another pair: the signature is
        // genuine, but not from the expected publisher.
        QCOMPARE(installAnnounced(base, QString(), updatesignature::newKeyPair().publicKey),
                 QByteArray("refused: Uppdateringen är inte signerad av Plocktornets utgivare."));
    }
#endif
};

QTEST_GUILESS_MAIN(TestUpdateDevserver)
#include "test_update_devserver.moc"
