#include "FakeServer.h"
#include "RawServer.h"
#include "StandInWindows.h"
#include "TestEnv.h"
#include "Zip.h"

#include "models/CurrentVersion.h"
#include "models/Errors.h"
#include "platform/Processes.h"
#include "services/ServerAddress.h"
#include "services/UpdateTexts.h"
#include "services/WindowsUpdateService.h"
#if PLOCKTORN_TEST_SIGNING
#include "update/UpdateSignature.h"
#endif

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using plocktorn::devserver::storedZip;
using plocktorn::devserver::ZipEntry;

namespace {

// High enough to count as newer than the installed build, because a signed update that is older or
// the same is refused.
const QString kVersion = QStringLiteral("9.9.9+999");

// Gives lower-case hex. Tests that want another spelling of the digest change it themselves.
QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The value of the script line "$name = '…'", read back as Windows PowerShell reads a
// single-quoted literal: any of the five single quotes, doubled, stands for the second one.
std::optional<QString> literalOf(const QString &script, const QString &name)
{
    // The dollar sign and the " = " belong to the match, so a longer name that merely begins or
    // ends with this one is not taken for it.
    const QString head = QLatin1Char('$') + name + QStringLiteral(" = ");
    for (QString line : script.split(QLatin1Char('\n'))) {
        // Splitting at the line feed leaves a carriage return where the script has Windows line
        // ends; it would otherwise sit after the closing quote and fail the check for the
        // literal's end.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.startsWith(head))
            continue;
        const QString rest = line.mid(head.size());
        const auto isQuote = [](QChar c) {
            return c == u'\'' || c == u'\u2018' || c == u'\u2019' || c == u'\u201A' || c == u'\u201B';
        };
        // The opening quote must be the plain one, as the updater writes it. A line with another
        // value gives no result, and later lines are not tried.
        if (rest.isEmpty() || rest[0] != u'\'')
            return std::nullopt;
        QString value;
        qsizetype i = 1;
        // Starts after the opening quote. For 'Anna''s' the quotes at 5 and 6 are a pair and add
        // one quote, the s follows, and the quote at 8 ends the loop. Since 8 is the last index of
        // the nine characters, the value is Anna's.
        for (; i < rest.size(); ++i) {
            if (isQuote(rest[i])) {
                if (i + 1 < rest.size() && isQuote(rest[i + 1])) {
                    // The second quote of the pair is the one that is kept, and the index moves
                    // past it so that it is not read again as a closing quote.
                    value += rest[++i];
                    continue;
                }
                break;
            }
            value += rest[i];
        }
        // A lone quote in the middle stops the loop early and a missing closing quote lets it run
        // to the size; either way the index is not the last one and there is no value.
        if (i != rest.size() - 1) // the literal must end the line, or something broke out of it
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

FakeServer::HttpReply redirectTo(const QString &location, int status = 302)
{
    // The location is sent as given, so a test may use a relative one and leave the resolving to
    // the service. The stated length of 0 ends the answer without a body.
    FakeServer::HttpReply reply;
    reply.status = status;
    reply.headers = {{"Location", location.toUtf8()}, {"Content-Length", "0"}};
    return reply;
}

// A package of one program of 64 MB of zeros, deflated by the archive tool to about a
// thousandth of that.
QByteArray zeroBomb()
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("Plocktorn")));
    QFile program(dir.filePath(QStringLiteral("Plocktorn/plocktorn.exe")));
    // Enlarging the empty file gives 64 << 20 = 67,108,864 zero bytes without building them in
    // memory first.
    if (!program.open(QIODevice::WriteOnly) || !program.resize(64 << 20))
        return {};
    program.close();
    QProcess tar;
    // The -C makes the entry names start at "Plocktorn/" rather than at the temporary folder's
    // path.
    tar.start(QStringLiteral("bsdtar"),
              {QStringLiteral("--format"), QStringLiteral("zip"), QStringLiteral("-cf"),
               dir.filePath(QStringLiteral("bomb.zip")), QStringLiteral("-C"), dir.path(),
               QStringLiteral("Plocktorn")});
    // A tool that is missing, fails or takes over a minute gives an empty package, which a test
    // sees as a different refusal from the one it expects.
    if (!tar.waitForFinished(60'000) || tar.exitCode() != 0)
        return {};
    QFile zip(dir.filePath(QStringLiteral("bomb.zip")));
    // The bytes are read before returning, because the temporary folder and the archive in it go
    // when this function ends.
    return zip.open(QIODevice::ReadOnly) ? zip.readAll() : QByteArray();
}

} // namespace

// Each test works on objects built in init, so scripted answers, recorded processes and progress
// do not carry over from the test before. Helpers above the slots read those objects and are valid
// only between init and cleanup.
class TestUpdateInstall : public QObject {
    Q_OBJECT
    TestEnv *env = nullptr;
    FakeServer *server = nullptr;
    StandInWindows *windows = nullptr;
    // Points into windows and is not owned, so it must not be used after windows is deleted.
    FakeProcesses *processes = nullptr;
    // One item for each progress call, in order. An item without a value means that work goes on
    // but no fraction is known.
    QList<std::optional<double>> reports;
#if PLOCKTORN_TEST_SIGNING
    // Made anew in init, so that a signature from one test is of no use in another.
    updatesignature::KeyPair key;
#endif

    QString path(const QString &relative) const
    {
        return windows->path(relative);
    }
    void useInstallFolder(const QString &relative)
    {
        windows->useInstallFolder(relative);
    }

    // Publishes a package at /pkg.zip; the manifest's digest is given or the true one.
    // Publishes a package at /pkg.zip unless served is false (the test serves its own answer).
    WindowsUpdateInfo publish(const QByteArray &package, std::optional<QString> digest = QString(), bool served = true)
    {
        if (served)
            server->on(QStringLiteral("GET /pkg.zip"), FakeServer::json(200, package, "application/zip"));
        WindowsUpdateInfo info;
        info.version = kVersion;
        info.download_url = server->baseUrl() + QStringLiteral("/pkg.zip");
        // There are three cases: no value leaves the manifest without a digest, an empty one is
        // replaced by the package's true digest, and other text is used as it stands. The default
        // is the empty one.
        info.sha256 = digest && digest->isEmpty() ? QString::fromLatin1(sha256(package)) : digest;
        // The size is the package's own. Tests that serve a different body have to set it
        // themselves, as a body longer than the stated size is refused.
        info.size = package.size();
        return info;
    }

    // A build with a publisher's key installs only signed manifests: there the tests
    // sign theirs with a key of their own, made as scripts/release.sh --new-key does.
    static bool signing()
    {
        return !builtUpdatePublicKey().isEmpty();
    }
    QByteArray testPublicKey() const
    {
#if PLOCKTORN_TEST_SIGNING
        // A build without a publisher's key gets an empty key here too, and the service then takes
        // unsigned manifests. This way the same tests run in both kinds of build.
        return signing() ? key.publicKey : QByteArray();
#else
        return QByteArray();
#endif
    }
    // The manifest as it stands, signed with the test key (when the build wants one).
    void sign(WindowsUpdateInfo &info) const
    {
        // The signature covers the address as the manifest wrote it. The tests fill in a complete
        // address at once, so the two are the same here.
        info.manifest_download_url = info.download_url;
#if PLOCKTORN_TEST_SIGNING
        // Without a digest or a size there is no complete text to sign, so the manifest stays
        // unsigned and a build with a key refuses it on that ground.
        if (signing() && info.sha256 && info.size)
            info.signature = QString::fromLatin1(updatesignature::sign(
                key.privatePem,
                updatesignature::canonicalText(info.version, info.download_url, *info.sha256, *info.size)));
#endif
    }

    QString runInstall(WindowsUpdateInfo info)
    {
        // Signing comes last, on this function's own copy, so tests may change the info freely
        // beforehand without breaking the signature.
        sign(info);
        // The service's own address is not the fake server's, so an install that succeeds has
        // taken the package's address from the info alone.
        WindowsUpdateService service(QStringLiteral("http://127.0.0.1:1"), WindowsUpdateConfig(), processes,
                                     testPublicKey());
        const auto progress = [this](std::optional<double> value) { reports.append(value); };
        // Success gives an empty text, and tests compare the whole text with QString() to say that
        // the install went through.
        return failureOf(service.install(info, progress));
    }

    QString onlyFile(const QString &folder, const QString &pattern) const
    {
        const QStringList names = QDir(folder).entryList({pattern}, QDir::Files);
        // None or several matches give an empty path, so a test that goes on to use the file also
        // proves that there was exactly one.
        return names.size() == 1 ? folder + QLatin1Char('/') + names.first() : QString();
    }
    QString updaterFolder() const
    {
        return path(QStringLiteral("local/PlocktornSuiteUpdater"));
    }
    QString writtenUpdater() const
    {
        return onlyFile(updaterFolder(), QStringLiteral("Plocktorn_updater_*.ps1"));
    }
    QStringList powershellCalls() const
    {
        QFile log(path(QStringLiteral("powershell.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        // The log holds one call per line; the empty part after the last line feed is dropped so
        // that it does not count as a call.
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void init()
    {
        // TestEnv comes first and is deleted last, so the server and the folders live entirely
        // within it.
        env = new TestEnv;
        server = new FakeServer;
        windows = new StandInWindows;
        processes = &windows->processes;
        reports.clear();
#if PLOCKTORN_TEST_SIGNING
        key = updatesignature::newKeyPair();
#endif
    }
    void cleanup()
    {
        delete windows;
        delete server;
        delete env;
        // The timings are static in the service, so a value that a test has shortened would
        // otherwise still hold for the next one.
        WindowsUpdateService::setTiming({});
    }

    void namesOfOneAttempt()
    {
        processes->program = QStringLiteral("/opt/Plock torn/plocktorn.exe");
        // The app name has a blank, a letter outside ASCII and a dot, and each turns into one
        // underscore: "Plock törn.1" gives "Plock_t_rn_1". The safe name then goes into file names
        // and the task name.
        WindowsUpdateConfig config;
        config.appName = QStringLiteral("Plock törn.1");
        // The time is passed in, so the names can be foretold. It appears in the package, the
        // folders for unpacking and staging, the scripts, the markers and the task, which keeps
        // one attempt apart from the next.
        const UpdateAttempt a = UpdateAttempt::plan(config, *processes, 1700000000123);
        QCOMPARE(a.safeName, QStringLiteral("Plock_t_rn_1"));
        QCOMPARE(a.packageFile, path(QStringLiteral("tmp/Plock_t_rn_1_update_1700000000123.zip")));
        QCOMPARE(a.extractFolder, path(QStringLiteral("tmp/Plock_t_rn_1_update_extract_1700000000123")));
        // The stage and rollback folders lie beside the install folder and not in the temporary
        // one. The rollback name carries no time, so successive attempts share it.
        QCOMPARE(a.stageFolder, QStringLiteral("/opt/Plock torn.__new_1700000000123"));
        QCOMPARE(a.rollbackFolder, QStringLiteral("/opt/Plock torn.previous"));
        QCOMPARE(a.programName, QStringLiteral("plocktorn.exe"));
        QCOMPARE(a.updaterScript, updaterFolder() + QStringLiteral("/Plock_t_rn_1_updater_1700000000123.ps1"));
        QCOMPARE(a.launcherScript, updaterFolder() + QStringLiteral("/Plock_t_rn_1_launcher_1700000000123.ps1"));
        QCOMPARE(a.readyMarker, updaterFolder() + QStringLiteral("/Plock_t_rn_1_updater_1700000000123.ready"));
        QCOMPARE(a.failedMarker, updaterFolder() + QStringLiteral("/Plock_t_rn_1_updater_1700000000123.failed"));
        QCOMPARE(a.taskName, QStringLiteral("PlocktornSuiteUpdater_Plock_t_rn_1_1700000000123"));
        // The log goes to the desktop found through USERPROFILE, and its name does not follow the
        // changed app name.
        QCOMPARE(a.logFile, path(QStringLiteral("home/Desktop/Plocktorn_update.log")));

        // Without the variables the temporary folder takes their place.
        processes->variables.clear();
        // With no variables at all, both the updater's folder and the log move to the temporary
        // folder, so the plan still has complete paths.
        const UpdateAttempt bare = UpdateAttempt::plan(config, *processes, 5);
        QCOMPARE(bare.updaterFolder, path(QStringLiteral("tmp/PlocktornSuiteUpdater")));
        QCOMPARE(bare.logFile, path(QStringLiteral("tmp/Plocktorn_update.log")));
    }

    void handsOver_data()
    {
        QTest::addColumn<QString>("installFolder");
        QTest::addColumn<QString>("programEntry");
        QTest::addColumn<QString>("launcher");
        QTest::addColumn<bool>("upperDigest");
        // The rows vary where the program lies in the package, how it and the digest are spelt,
        // whether the launcher works, and which characters the install folder has. Every one of
        // them must end in a hand-over.
        QTest::newRow("top folder, task") << "Program/Plocktorn"
                                          << "Plocktorn/plocktorn.exe"
                                          << "task" << false;
        QTest::newRow("upper-case program and digest") << "Program/Plocktorn"
                                                       << "PLOCKTORN.EXE"
                                                       << "task" << true;
        QTest::newRow("nested, launcher fails") << "Program/Plocktorn"
                                                << "dist/Plocktorn/plocktorn.exe"
                                                << "fail" << false;
        // The folder has a plain and a typographic quote. Both end a literal in Windows
        // PowerShell, so both must be doubled in the script.
        QTest::newRow("quotes in the folder") << "Anna's Program/Plock’torn"
                                              << "Plocktorn/plocktorn.exe"
                                              << "task" << false;
    }
    void handsOver()
    {
        QFETCH(QString, installFolder);
        QFETCH(QString, programEntry);
        QFETCH(QString, launcher);
        QFETCH(bool, upperDigest);
        useInstallFolder(installFolder);
        qputenv("STANDIN_LAUNCHER", launcher.toLatin1());

        // The program is 3 << 20 = 3,145,728 bytes, so the transfer comes in more than one piece
        // and the growth of the fraction can be checked.
        const QByteArray program(3 << 20, 'x'); // several pieces
        const QByteArray package = storedZip({{programEntry, program}, {QStringLiteral("LASMIG.txt"), "hej"}});
        WindowsUpdateInfo info = publish(package);
        // Upper case and surrounding blanks must not make a true digest fail. runInstall signs
        // after this change, so the signature belongs to the digest spelt this way.
        if (upperDigest)
            info.sha256 = QStringLiteral("  ") + info.sha256->toUpper() + QStringLiteral(" ");

        QCOMPARE(runInstall(info), QString());
        // The exit code is set because the running program has to make way for the updater. After
        // a refusal it stays without a value.
        QCOMPARE(processes->exitCode, std::optional<int>(0));

        // Pieces report a growing fraction up to 1, then the digest and the unpacking none.
        QVERIFY(reports.size() >= 4);
        // The two items without a value are taken off first, so that what remains is the transfer
        // alone and value() below is called only on items that have one.
        QCOMPARE(reports.takeLast(), std::nullopt);
        QCOMPARE(reports.takeLast(), std::nullopt);
        QCOMPARE(reports.last(), std::optional<double>(1.0));
        for (qsizetype i = 1; i < reports.size(); ++i)
            QVERIFY(reports[i].value() > reports[i - 1].value());

        const QString scriptPath = writtenUpdater();
        QVERIFY(!scriptPath.isEmpty());
        QFile file(scriptPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Windows PowerShell reads a script without this byte order mark in the system's code
        // page, which would garble the letters outside ASCII in a path.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QString script = QString::fromUtf8(bytes.mid(3));
        // A name between double underscores would be a placeholder of the template that was not
        // filled in.
        QVERIFY(!script.contains(QRegularExpression(QStringLiteral("__[A-Z_]+__"))));

        const QString tmp = path(QStringLiteral("tmp"));
        const QStringList extracts = QDir(tmp).entryList({QStringLiteral("Plocktorn_update_extract_*")}, QDir::Dirs);
        QCOMPARE(extracts.size(), 1);
        // The source is the folder that holds the program, not the folder unpacked into. For
        // "dist/Plocktorn/plocktorn.exe" it ends in "dist/Plocktorn", and for "PLOCKTORN.EXE" it
        // is the unpacked folder itself.
        const QString expectedSource
            = QFileInfo(tmp + QLatin1Char('/') + extracts.first() + QLatin1Char('/') + programEntry).absolutePath();
        QCOMPARE(literalOf(script, QStringLiteral("Source")), std::optional<QString>(expectedSource));
        QCOMPARE(literalOf(script, QStringLiteral("Install")), std::optional<QString>(path(installFolder)));
        // The name is that of the installed program, even in the row where the package spells it
        // in capitals.
        QCOMPARE(literalOf(script, QStringLiteral("Exe")), std::optional<QString>(QStringLiteral("plocktorn.exe")));
        QCOMPARE(literalOf(script, QStringLiteral("Expected")), std::optional<QString>(kVersion));
        QVERIFY(script.contains(QStringLiteral("$CurrentPid = %1\n").arg(QCoreApplication::applicationPid())));
        // In the row with quotes the raw script is checked too, as literalOf alone would not show
        // which characters were doubled. In the other rows the filled-in paths are plain, so the
        // whole script after the mark has to be ASCII.
        if (installFolder.contains(u'\'')) {
            QVERIFY(script.contains(QStringLiteral("Anna''s Program/Plock’’torn")));
        } else {
            const QByteArray ascii = bytes.mid(3);
            QVERIFY(std::all_of(ascii.begin(), ascii.end(), [](char c) { return uchar(c) < 0x80; }));
        }

        // The launcher ran first; the updater directly only when the launcher failed.
        const QString launcherCall = QStringLiteral("powershell.exe -NoProfile -ExecutionPolicy Bypass -File ")
            + onlyFile(updaterFolder(), QStringLiteral("Plocktorn_launcher_*.ps1"));
        // The unpacking is the first process and the launcher the second, so this also fixes their
        // order.
        QCOMPARE(processes->started.value(1), launcherCall);
        const QString direct = QStringLiteral("&powershell.exe -NoProfile -ExecutionPolicy Bypass -File ") + scriptPath;
        // Checked both ways: a working launcher must not be followed by a direct start, or the
        // updater would run twice.
        QCOMPARE(processes->started.contains(direct), launcher == QLatin1String("fail"));
        QVERIFY(processes->started.value(0).startsWith(QStringLiteral("tar.exe -xf ")));
        // The marker shows that the updater had reported itself ready, which the service waits for
        // before it lets the program exit.
        QVERIFY(QFile::exists(onlyFile(updaterFolder(), QStringLiteral("Plocktorn_updater_*.ready"))));
    }

    void refused_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("digest"); // "true", "none" or a given one
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("updater"); // how the stand-ins play: the updater's marker, or "endless tar"
        QTest::addColumn<QString>("failure"); // the whole text, or its start when it ends in "…"
        const QString digestRefused = QStringLiteral("Exception: Uppdateringspaketet klarade inte SHA-256-kontrollen.");
        QTest::newRow("wrong digest") << "good" << QString(64, u'0') << 200 << "ready" << digestRefused;
        QTest::newRow("no digest") << "good"
                                   << "none" << 200 << "ready" << digestRefused;
        QTest::newRow("not found") << "good"
                                   << "true" << 404 << "ready"
                                   << "Exception: Kunde inte hämta uppdateringen (404).";
        QTest::newRow("not a zip") << "text"
                                   << "true" << 200 << "ready"
                                   << "Exception: Windows kunde inte packa upp uppdateringen. tar.exe felkod 1: …";
        QTest::newRow("no program") << "noprogram"
                                    << "true" << 200 << "ready"
                                    << "Exception: Uppdateringspaketet packades upp men saknar plocktorn.exe.";
        // A package can hold a folder with the program's name. The search wants a file, so this
        // counts as a missing program.
        QTest::newRow("program name is a folder")
            << "folder"
            << "true" << 200 << "ready"
            << "Exception: Uppdateringspaketet packades upp men saknar plocktorn.exe.";
        // The text that the updater leaves in its failed marker is passed on to the user as it is;
        // the row below covers a marker without text, which gets a fixed sentence instead.
        QTest::newRow("failed marker") << "good"
                                       << "true" << 200 << "failed"
                                       << "Exception: FORBEREDELSEFEL: Fel version i paketet. Forvantad 9.9.9+999, "
                                          "hittade 0.1.";
        QTest::newRow("empty failed marker") << "good"
                                             << "true" << 200 << "emptyfail"
                                             << "Exception: Updateraren kunde inte förberedas.";
        // The sentence names 60 seconds, while refused() shortens the real wait so that the test
        // need not last that long.
        QTest::newRow("no marker") << "good"
                                   << "true" << 200 << "silent"
                                   << "Exception: Updateraren svarade inte inom 60 sekunder. Den gamla versionen "
                                      "har lämnats orörd. Se Plocktorn_update.log på skrivbordet.";
        const QString tooLarge
            = QStringLiteral("Exception: Uppdateringspaketet blir för stort när det packas upp och installeras inte.");
        QTest::newRow("unpacks to a thousand times its size") << "bomb"
                                                              << "true" << 200 << "ready" << tooLarge;
        QTest::newRow("keeps unpacking") << "good"
                                         << "true" << 200 << "endless tar" << tooLarge;
    }

    void refused()
    {
        QFETCH(QString, package);
        QFETCH(QString, digest);
        QFETCH(int, status);
        QFETCH(QString, updater);
        QFETCH(QString, failure);
        // The two switches exclude each other: with the endless tool the update does not get as
        // far as the updater, so how that one would answer is left unset.
        if (updater == QLatin1String("endless tar"))
            qputenv("STANDIN_TAR", "endless");
        else
            qputenv("STANDIN_UPDATER", updater.toLatin1());
        if (updater == QLatin1String("silent")) {
            WindowsUpdateService::Timing timing = WindowsUpdateService::timing();
            timing.markerMs = 1500;
            WindowsUpdateService::setTiming(timing);
        }
        // The table is built for every row, so the large package is made only in the row that uses
        // it. The others get an empty array in its place.
        const QHash<QString, QByteArray> packages = {
            {QStringLiteral("good"), storedZip({{QStringLiteral("Plocktorn/plocktorn.exe"), "new build"}})},
            {QStringLiteral("text"), "det här är ingen zip"},
            {QStringLiteral("noprogram"), storedZip({{QStringLiteral("Plocktorn/LASMIG.txt"), "hej"}})},
            {QStringLiteral("folder"), storedZip({{QStringLiteral("Plocktorn/plocktorn.exe/LASMIG.txt"), "hej"}})},
            {QStringLiteral("bomb"), package == u"bomb" ? zeroBomb() : QByteArray()},
        };
        // With a status other than 200 the package is not served, because answers are given in
        // turn and the good one would come first.
        WindowsUpdateInfo info = publish(packages.value(package), QString(), status == 200);
        if (digest == QLatin1String("none")) {
            info.sha256.reset();
            // In a build with a key the missing digest is found already as a missing signature, so
            // that text replaces the one about the digest.
            if (signing()) // nothing to sign without it
                failure = QStringLiteral("Exception: ") + updatetexts::notSignedRefusal();
        } else if (digest != QLatin1String("true"))
            info.sha256 = digest;
        if (status != 200)
            server->on(QStringLiteral("GET /pkg.zip"), FakeServer::json(status, R"({"detail": "nej"})"));

        QElapsedTimer clock;
        clock.start();
        const QString text = runInstall(info);
        if (updater == QLatin1String("endless tar"))
            QVERIFY2(clock.elapsed() < 4000, "the archive tool is stopped, not waited for");
        if (failure.endsWith(u'…')) {
            // Only the part before the "…" is compared, because what follows comes from the tool.
            // The text must then be longer than the expected one with its "…", so at least two
            // characters have to follow.
            QVERIFY2(text.startsWith(failure.chopped(1)), qPrintable(text));
            QVERIFY(text.size() > failure.size()); // the tool's own error output follows
        } else {
            QCOMPARE(text, failure);
        }
        // Without an exit code the old version keeps running, which is the point of refusing
        // before anything is replaced.
        QCOMPARE(processes->exitCode, std::nullopt);
        // Neither the package nor anything unpacked of it stays behind.
        QCOMPARE(QDir(path(QStringLiteral("tmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QFile old(processes->program);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old build"));

        // The name is cut off before the time, which the test cannot know.
        const QString removal = QStringLiteral("-Command Unregister-ScheduledTask -TaskName "
                                               "'PlocktornSuiteUpdater_Plocktorn_");
        const QStringList calls = powershellCalls();
        const bool removed
            = std::any_of(calls.cbegin(), calls.cend(), [&](const QString &call) { return call.contains(removal); });
        // Where the updater gave no sign, its scheduled task must be taken away again. In the
        // other rows there was either no task yet or an answer from the updater, and no removal is
        // expected.
        QCOMPARE(removed, updater == QLatin1String("silent"));
    }

    void unknownLengthReportsNone()
    {
        const QByteArray package = storedZip({{QStringLiteral("plocktorn.exe"), QByteArray(1 << 20, 'p')}});
        // Serving is left to the raw answer below, which must be the first one for this address.
        WindowsUpdateInfo info = publish(package, QString(), false);
        FakeServer::Script raw;
        // No length is given, so the end of the body is the end of the connection. The manifest's
        // size is still the true one, yet the fractions stay away: progress is measured against
        // the length in the answer.
        raw.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nConnection: close\r\n\r\n" + package;
        server->on(QStringLiteral("GET /pkg.zip"), raw);
        QCOMPARE(runInstall(info), QString());
        // At least one piece of the transfer, then the digest and the unpacking, make three items.
        QVERIFY(reports.size() >= 3);
        QVERIFY(std::all_of(reports.cbegin(), reports.cend(), [](const auto &r) { return !r.has_value(); }));
    }

    void brokenTransferLeavesNothing()
    {
        FakeServer::Script raw;
        // The header promises 100,000 bytes, but the scripted answer ends after ten.
        raw.raw = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n0123456789";
        server->on(QStringLiteral("GET /pkg.zip"), raw);
        WindowsUpdateInfo info = publish({}, QString(), false);
        // The empty package would give the size 0, and the transfer would then be refused as too
        // large instead of as broken.
        info.size = 100000;
        // The wording comes from the network layer, so the test asks only for some text.
        QVERIFY(!runInstall(info).isEmpty());
        // Ten bytes of 100,000 make 0.0001, so the first piece was received and reported before
        // the failure, and there was a part to clean up.
        QCOMPARE(reports.value(0), std::optional<double>(0.0001)); // the part had arrived
        QCOMPARE(QDir(path(QStringLiteral("tmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(processes->started.isEmpty()); // nothing unpacked
    }

    void entriesCannotLeaveTheExtractFolder()
    {
        // The unpacking folder lies directly in tmp. From there "../evil1.txt" lands in tmp, and
        // "Plocktorn/../../evil2.txt" goes one level down and two up to the same place. The third
        // entry is an absolute path. The real program is included so that only the bad entries can
        // cause the refusal.
        const QByteArray package = storedZip({{QStringLiteral("../evil1.txt"), "x"},
                                              {QStringLiteral("Plocktorn/../../evil2.txt"), "x"},
                                              {path(QStringLiteral("evil3.txt")), "x"},
                                              {QStringLiteral("Plocktorn/plocktorn.exe"), "new build"}});
        // The archive tool refuses such entries, and the attempt with them.
        const QString text = runInstall(publish(package));
        QVERIFY2(text.startsWith(QStringLiteral("Exception: Windows kunde inte packa upp uppdateringen.")),
                 qPrintable(text));
        // Looks in the root as well as in tmp, so an entry that climbs one level further than
        // expected is found too.
        for (const char *name : {"evil1.txt", "evil2.txt", "tmp/evil1.txt", "tmp/evil2.txt", "evil3.txt"})
            QVERIFY2(!QFileInfo::exists(path(QLatin1String(name))), name);
    }

    void programSearchSkipsLinks()
    {
        const QString outside = path(QStringLiteral("outside"));
        QDir().mkpath(outside);
        // The temporary QFile creates an empty file and closes it at the end of the statement,
        // which is enough for a search by name.
        QFile(outside + QStringLiteral("/plocktorn.exe")).open(QIODevice::WriteOnly);
        const QString tree = path(QStringLiteral("tree"));
        QDir().mkpath(tree + QStringLiteral("/a/deep"));
        // The tree gets a link to a folder that holds the program and a link to the program
        // itself. Following either would make the search return something outside the tree, so
        // both must be passed over.
        QFile::link(outside, tree + QStringLiteral("/a/linked"));
        QFile::link(outside + QStringLiteral("/plocktorn.exe"), tree + QStringLiteral("/Plocktorn.exe"));
        QCOMPARE(WindowsUpdateService::findProgram(tree, QStringLiteral("plocktorn.exe")), std::nullopt);
        QFile(tree + QStringLiteral("/a/deep/PlockTorn.EXE")).open(QIODevice::WriteOnly);
        // A real file is found whatever the case of its name, and the result is its folder, not
        // the file.
        QCOMPARE(WindowsUpdateService::findProgram(tree, QStringLiteral("plocktorn.exe")),
                 std::optional<QString>(tree + QStringLiteral("/a/deep")));
    }

    // A package on a mirror: each step may go to another origin, and no step carries the
    // credentials or cookies of the one before.
    void redirectsReachAMirror()
    {
        const QByteArray package = storedZip({{QStringLiteral("Plocktorn/plocktorn.exe"), "new build"}});
        FakeServer mirror;
        // The way leads from the server to the mirror, and there from /speglad/pkg.zip by the
        // relative "../filer/pkg.zip" to /filer/pkg.zip. It therefore covers both a change of
        // origin and an address that must be resolved against the step before.
        server->on(QStringLiteral("GET /pkg.zip"), redirectTo(mirror.baseUrl() + QStringLiteral("/speglad/pkg.zip")));
        mirror.on(QStringLiteral("GET /speglad/pkg.zip"), redirectTo(QStringLiteral("../filer/pkg.zip"), 301));
        mirror.on(QStringLiteral("GET /filer/pkg.zip"), FakeServer::json(200, package, "application/zip"));
        WindowsUpdateInfo info = publish(package, QString(), false);
        QUrl withUser(info.download_url);
        // The user and password in the first address are what could be carried along by mistake.
        // The check below looks at every request that the mirror received.
        withUser.setUserInfo(QStringLiteral("anna:hemligt"));
        info.download_url = withUser.toString();

        QCOMPARE(runInstall(info), QString());
        QCOMPARE(processes->exitCode, std::optional<int>(0));
        QCOMPARE(server->count(QStringLiteral("GET /pkg.zip")), 1);
        QCOMPARE(mirror.count(QStringLiteral("GET /filer/pkg.zip")), 1);
        for (const auto &request : mirror.requests) {
            QVERIFY(!request.hasHeader("Authorization"));
            QVERIFY(!request.hasHeader("Cookie"));
        }
    }

    void redirectLimits_data()
    {
        QTest::addColumn<int>("redirects");
        QTest::addColumn<QString>("last"); // where the last redirect points; empty: to the package
        QTest::addColumn<QString>("failure");
        // Five is the limit and is still allowed; the row below adds one more to show the edge
        // from the other side.
        QTest::newRow("five are followed") << 5 << QString() << QString();
        QTest::newRow("the sixth is not")
            << 6 << QString() << "Hämtningen av uppdateringen skickades vidare mer än 5 gånger.";
        QTest::newRow("plain http elsewhere")
            << 1 << "http://paket.invalid/pkg.zip"
            << "Hämtningen av uppdateringen skickades vidare till okrypterad http: http://paket.invalid/pkg.zip";
        QTest::newRow("no web address") << 1 << "ftp://127.0.0.1/pkg.zip"
                                        << "Hämtningen av uppdateringen skickades vidare till en ogiltig adress: "
                                           "ftp://127.0.0.1/pkg.zip";
    }
    void redirectLimits()
    {
        QFETCH(int, redirects);
        QFETCH(QString, last);
        QFETCH(QString, failure);
        const QByteArray package = storedZip({{QStringLiteral("Plocktorn/plocktorn.exe"), "new build"}});
        for (int i = 0; i < redirects; ++i) {
            // Each step points to the next, except that a given target replaces the last one. With
            // five redirects /steg0.zip to /steg4.zip lead on and /steg5.zip is the package; with
            // one redirect and a target, /steg0.zip leads straight to that target.
            const QString next = i + 1 < redirects || last.isEmpty() ? QStringLiteral("/steg%1.zip").arg(i + 1) : last;
            server->on(QStringLiteral("GET /steg%1.zip").arg(i), redirectTo(next, 307));
        }
        server->on(QStringLiteral("GET /steg%1.zip").arg(redirects), FakeServer::json(200, package, "application/zip"));
        WindowsUpdateInfo info = publish(package, QString(), false);
        info.download_url = server->baseUrl() + QStringLiteral("/steg0.zip");

        QCOMPARE(runInstall(info), failure);
        // The package waits at the end of the chain in every row, so a count of 0 shows that the
        // service stopped by itself and not for want of an answer.
        QCOMPARE(server->count(QStringLiteral("GET /steg%1.zip").arg(redirects)), failure.isEmpty() ? 1 : 0);
        QCOMPARE(processes->exitCode, failure.isEmpty() ? std::optional<int>(0) : std::nullopt);
    }

    void redirectRefusal_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("allowed");
        // The rule in these rows: https may be the target from anywhere, plain http only when both
        // ends are this computer.
        QTest::newRow("https to another host") << "https://hem.example/p.zip"
                                               << "https://spegel.example/p.zip" << true;
        QTest::newRow("https down to http") << "https://hem.example/p.zip"
                                            << "http://spegel.example/p.zip" << false;
        // Even this computer is refused as a plain target when the step before was encrypted, so a
        // redirect cannot take the encryption away.
        QTest::newRow("https down to http on this computer") << "https://127.0.0.1/p.zip"
                                                             << "http://127.0.0.1:8790/p.zip" << false;
        QTest::newRow("loopback to loopback") << "http://127.0.0.1:1/p.zip"
                                              << "http://[::1]:2/p.zip" << true;
        QTest::newRow("loopback up to https") << "http://localhost:1/p.zip"
                                              << "https://spegel.example/p.zip" << true;
        QTest::newRow("loopback to plain http elsewhere") << "http://127.0.0.1:1/p.zip"
                                                          << "http://192.168.1.50/p.zip" << false;
        // The scheme is fine here, but three slashes leave the host empty.
        QTest::newRow("no host") << "https://hem.example/p.zip"
                                 << "https:///p.zip" << false;
        QTest::newRow("file") << "https://hem.example/p.zip"
                              << "file:///etc/passwd" << false;
    }
    void redirectRefusal()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, allowed);
        // An empty text means that the redirect is allowed; the wording of refusals is covered by
        // redirectLimits.
        QCOMPARE(WindowsUpdateService::redirectRefusal(QUrl(from), QUrl(to)).isEmpty(), allowed);
    }

    // The address itself: plain http only to this computer, as every other request.
    void plainHttpElsewhereIsRefused()
    {
        WindowsUpdateInfo info = publish("x");
        // The package was published on the fake server, but the address is changed to a plain one
        // on another host before runInstall signs it. The refusal is thus about the address and
        // not the signature.
        info.download_url = QStringLiteral("http://paket.invalid/pkg.zip");
        QCOMPARE(runInstall(info), plainHttpRefusal(QUrl(info.download_url)));
        // Without this check the comparison above would also hold if both texts were empty.
        QVERIFY(!plainHttpRefusal(QUrl(info.download_url)).isEmpty());
        QVERIFY(processes->started.isEmpty());
    }

    void stalledTransferFails()
    {
        WindowsUpdateService::Timing timing;
        // Starts from the default timings and shortens only the time without data, so the test
        // gets its failure from the stall.
        timing.stallMs = 400;
        WindowsUpdateService::setTiming(timing);
        // Sends the head and ten bytes at once and then keeps the connection open. The transfer
        // neither ends nor breaks off, so only the service's own limit can stop it.
        RawServer stalling(
            {{{0, RawServer::head("200 OK", {"Content-Length: 100000"}) + "0123456789"}}, RawServer::End::Hold});
        WindowsUpdateInfo info = publish({}, QString(), false);
        info.size = 100000;
        info.download_url = stalling.baseUrl() + QStringLiteral("/pkg.zip");
        QElapsedTimer clock;
        clock.start();
        // The limit is 400 ms, but the text counts in whole seconds and says at least one.
        QCOMPARE(runInstall(info), QStringLiteral("Hämtningen av uppdateringen stannade: inget kom fram på 1 sekund."));
        QVERIFY(clock.elapsed() < 5000);
        // The ten bytes that arrived gave one report, 10 of 100,000, and the digest and unpacking
        // steps were not reached.
        QCOMPARE(reports, QList<std::optional<double>>{0.0001});
    }

#if PLOCKTORN_TEST_SIGNING
    // A build with a public key installs only what its publisher signed, and nothing
    // older; a changed member breaks the signature.
    void signedManifests_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("failure"); // empty: installs
        const QString notSigned = QStringLiteral("Exception: Uppdateringen är inte signerad av Plocktornets utgivare.");
        QTest::newRow("as signed") << "" << QString();
        QTest::newRow("version changed") << "version" << notSigned;
        QTest::newRow("address changed") << "address" << notSigned;
        QTest::newRow("digest changed") << "digest" << notSigned;
        QTest::newRow("size changed") << "size" << notSigned;
        QTest::newRow("another key") << "other key" << notSigned;
        QTest::newRow("no signature") << "no signature" << notSigned;
        QTest::newRow("signature not base64") << "not base64" << notSigned;
        QTest::newRow("no size") << "no size" << notSigned;
        // In this row and the next the signature is good, so the refusal comes from comparing
        // versions. A signature alone must not let an old package back in.
        QTest::newRow("signed downgrade")
            << "downgrade" << QStringLiteral("Exception: Uppdateringen är äldre än den installerade versionen.");
        QTest::newRow("signed same version")
            << "same version" << QStringLiteral("Exception: Du använder senaste versionen.");
        // A service without a key does not ask for a signature, so the unsigned manifest installs.
        QTest::newRow("no key: unsigned passes") << "no key" << QString();
        // Here the signed size is itself one byte too small. The manifest passes, and the surplus
        // shows only while the body is fetched.
        QTest::newRow("body longer than signed")
            << "short size"
            << QStringLiteral("Exception: Uppdateringspaketet är större än versionsinformationen anger.");
    }
    void signedManifests()
    {
        QFETCH(QString, change);
        QFETCH(QString, failure);
        // This local key hides the member of the same name. It is passed to the service directly,
        // so the rows do not depend on which key the build was given.
        const updatesignature::KeyPair key = updatesignature::newKeyPair();
        QCOMPARE(key.publicKey.size(), 44);
        const QByteArray package = storedZip({{ QStringLiteral("Plocktorn/plocktorn.exe"), QByteArray(5000, 'x') }});
        // The second package has the same size but other content, so that swapping the two cannot
        // be noticed by the size.
        const QByteArray swapped = storedZip({{ QStringLiteral("Plocktorn/plocktorn.exe"), QByteArray(5000, 'y') }});
        QCOMPARE(swapped.size(), package.size());
        // In the digest row the server sends the swapped package and the manifest below gets its
        // matching digest. Package and digest then agree with each other, and only the signature
        // can tell that they were changed.
        server->on(QStringLiteral("GET /pkg.zip"),
                   FakeServer::json(200, change == u"digest" ? swapped : package, "application/zip"));
        // The other address serves the genuine package, so the changed address fails on the
        // signature and not on a missing file.
        server->on(QStringLiteral("GET /annan.zip"), FakeServer::json(200, package, "application/zip"));

        const QString version = change == u"downgrade" ? QStringLiteral("0.1.0+1")
            : change == u"same version"                ? currentVersion()
                                                       : kVersion;
        const qint64 size = package.size() - (change == u"short size" ? 1 : 0);
        const QString digest = QString::fromLatin1(sha256(package));
        const QByteArray signer = change == u"other key" ? updatesignature::newKeyPair().privatePem : key.privatePem;
        // The signed text has the address in the relative form that the manifest uses, and the
        // digest in lower case.
        const QByteArray signature
            = updatesignature::sign(signer, updatesignature::canonicalText(version, "/pkg.zip", digest, size));
        // 88 characters are the base64 length of 64 bytes, 22 groups of four. The row with a
        // signature that is not base64 keeps this length, so only its characters are wrong.
        QCOMPARE(signature.size(), 88);
        // The digest is written in upper case although it was signed in lower case, so the check
        // has to settle the case before it compares the signature.
        QJsonObject manifest{{"version", version},
                             {"download_url", "/pkg.zip"},
                             {"sha256", digest.toUpper()},
                             {"size", size},
                             { "signature",
                               QString::fromLatin1(signature) }};
        // The changes come after signing. Each touches one member, so a row that passed by mistake
        // would point to the member that the signature does not cover.
        if (change == u"version")
            manifest.insert("version", QStringLiteral("9.9.9+1000"));
        else if (change == u"address")
            manifest.insert("download_url", QStringLiteral("/annan.zip"));
        else if (change == u"digest")
            manifest.insert("sha256", QString::fromLatin1(sha256(swapped)));
        else if (change == u"size")
            manifest.insert("size", size + 1);
        else if (change == u"no signature" || change == u"no key")
            manifest.remove("signature");
        else if (change == u"not base64")
            manifest.insert("signature", QString(88, u'!'));
        else if (change == u"no size")
            manifest.remove("size");
        server->onJson(QStringLiteral("GET /api/plocktorn/windows/latest"), 200,
                       QJsonDocument(manifest).toJson(QJsonDocument::Compact));

        WindowsUpdateService service(server->baseUrl(), WindowsUpdateConfig(), processes,
                                     change == u"no key" ? QByteArray() : key.publicKey);
        // The info comes from the service's own check and not from a hand-made struct, so the
        // members pass through the real parsing on their way to the signature test.
        const WindowsUpdateInfo info = runTask(service.check());
        // The short size is skipped, because the manifest by itself gives no ground for refusal
        // there. For the others section() drops the prefix "Exception: ", and an empty failure
        // stays empty.
        if (change != u"short size")
            QCOMPARE(service.trustRefusal(info), failure.section(QStringLiteral("Exception: "), 1));
        const auto progress = [this](std::optional<double> value) { reports.append(value); };
        QCOMPARE(failureOf(service.install(info, progress)), failure);
        QCOMPARE(processes->exitCode, failure.isEmpty() ? std::optional<int>(0) : std::nullopt);
        // Rows whose change ends in "size" are left out; among them is the short size, which is
        // found only after the transfer has begun.
        if (!failure.isEmpty() && !change.endsWith(QStringLiteral("size"))) {
            // Refused before anything is fetched or written.
            QCOMPARE(server->count(QStringLiteral("GET /pkg.zip")) + server->count(QStringLiteral("GET /annan.zip")),
                     0);
            // The folder is empty, so neither a package nor a folder for unpacking had been
            // created when the refusal came.
            QVERIFY(QDir(path(QStringLiteral("tmp"))).isEmpty());
        }
    }
#endif
};

// Nothing here needs a window system; a core application gives the event loop for the network and
// the process id that handsOver looks for in the script.
QTEST_GUILESS_MAIN(TestUpdateInstall)
#include "test_update_install.moc"
