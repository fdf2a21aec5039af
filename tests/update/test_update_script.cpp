/*
 * Checks the PowerShell scripts that drive a Windows update: the updater template built in as a Qt
 * resource, and the updater and launcher scripts that WindowsUpdateService makes for a planned
 * attempt. The template is searched as plain text for required messages, placeholders and its
 * handling of the lock file. The made scripts are written to a temporary folder, read back for
 * leftover placeholders and non-ASCII bytes, and given to a parser that runs under node. No script
 * is executed here; they are only read and parsed.
 */
#include "TestEnv.h"

#include "FakeProcesses.h"
#include "platform/Processes.h"
#include "services/WindowsUpdateService.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

// The temporary folder lives as long as the test object, so files written by one test function
// stay there for the next ones and are removed when the object is destroyed.
class TestUpdateScript : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // Gives an empty string when the resource cannot be opened, which initTestCase turns into a
    // failure before any other test runs.
    static QString templateText()
    {
        QFile file(QStringLiteral(":/plocktorn/update/updater.ps1"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The written scripts of one attempt whose paths hold spaces, brackets and quotes.
    QStringList writeScripts(const QString &installFolder)
    {
        // Stands in for the real machine: temp folder, program path and environment variables are
        // all set to values under the test's own folder. It is declared before the service, which
        // receives a pointer to it, so it is also destroyed after it.
        FakeProcesses processes;
        processes.temp = dir.filePath(QStringLiteral("tmp"));
        processes.program = installFolder + QStringLiteral("/plocktorn.exe");
        processes.variables = {{QStringLiteral("LOCALAPPDATA"), dir.filePath(QStringLiteral("local"))},
                               {QStringLiteral("USERPROFILE"), dir.filePath(QStringLiteral("home"))}};
        WindowsUpdateService service(QStringLiteral("http://127.0.0.1:1"), WindowsUpdateConfig(), &processes);
        // Both scripts are made from this one attempt, so the updater and the launcher get the
        // same planned paths.
        const UpdateAttempt a = UpdateAttempt::plan(service.config(), processes, 1700000000123);
        const QString updater = service.updaterScript(a, a.extractFolder + QStringLiteral("/Plocktorn"),
                                                      QStringLiteral("0.34.0+340"), 4242);
        const QString launcher = WindowsUpdateService::launcherScript(a);
        QStringList paths;
        // The first element names std::pair so that the list's type can be deduced; the second is
        // then converted to the same type.
        for (const auto &[name, text] :
             {std::pair{QStringLiteral("updater"), updater}, {QStringLiteral("launcher"), launcher}}) {
            // The hash of the install folder keeps the scripts of different folders apart. Without
            // it the second call in writtenScriptsParse would overwrite the files of the first,
            // and only one set would be parsed. The same folder gives the same names, and the
            // files are simply rewritten.
            const QString path = dir.filePath(name + QString::number(qHash(installFolder)) + QStringLiteral(".ps1"));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(text.toUtf8());
            // The path is listed even when the file could not be opened for writing, so the result
            // holds two paths, updater first.
            paths.append(path);
        }
        return paths;
    }

    // Empty when every file parses; otherwise the parser's list of problems.
    QString parseProblems(const QStringList &files)
    {
        QProcess node;
        // Errors and normal output go into one stream, so the returned text holds whatever the
        // parser script or node itself printed.
        node.setProcessChannelMode(QProcess::MergedChannels);
        node.start(QStringLiteral("node"), QStringList{QStringLiteral(PLOCKTORN_PARSER_SCRIPT), modules()} + files);
        // False both when node cannot be started and when it runs for more than 60 seconds. Either
        // way the text is not empty, so a missing node never passes for a clean parse.
        if (!node.waitForFinished(60000))
            return QStringLiteral("node did not finish: ") + node.errorString();
        const QString output = QString::fromUtf8(node.readAll());
        // The exit code alone decides; output printed along with code 0 is dropped.
        return node.exitCode() == 0 ? QString() : output + QStringLiteral(" (exit %1)").arg(node.exitCode());
    }
    static QString modules() { return qEnvironmentVariable("PLOCKTORN_TREE_SITTER_MODULES"); }

private Q_SLOTS:
    // Qt Test runs this first and skips the other test functions if it fails.
    void initTestCase() { QVERIFY(!templateText().isEmpty()); }

    void placeholdersReplacedAndAscii()
    {
        const QStringList files = writeScripts(dir.filePath(QStringLiteral("Program/Plocktorn")));
        for (const QString &path : files) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // The cast to uchar matters: where char is signed, a byte such as 0xC3 is negative and
            // would count as less than 0x80.
            QVERIFY2(std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }), qPrintable(path));
            // The same pattern as the one used on the template below, so a placeholder that the
            // service leaves unfilled is found here.
            QVERIFY(!QString::fromLatin1(bytes).contains(QRegularExpression(QStringLiteral("__[A-Z_]+__"))));
            QVERIFY(bytes.startsWith("$ErrorActionPreference = \"Stop\""));
        }
        // Every placeholder of the template is one the program fills in.
        const QString text = templateText();
        QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("__[A-Z_]+__")).globalMatch(text);
        // A set, because a placeholder may occur several times in the template. The pattern takes
        // underscores as part of a name, so two placeholders with nothing between them would be
        // captured as one.
        QSet<QString> found;
        while (it.hasNext())
            found.insert(it.next().captured());
        const QSet<QString> filled
            = {"__APP_NAME__", "__SHORTCUT_NAME__", "__ICON_NAME__", "__INSTALL__",  "__SOURCE__", "__STAGE__",
               "__PREVIOUS__", "__EXE__",           "__EXPECTED__",  "__PID__",      "__READY__",  "__FAILED__",
               "__LOG__",      "__ZIP__",           "__EXTRACT__",   "__TASK_NAME__"};
        // Equality works both ways: a new placeholder in the template fails, and so does a listed
        // one that the template no longer uses. A change to the placeholders must therefore be
        // made in this list too.
        QCOMPARE(found, filled);
        const QByteArray ascii = text.toUtf8();
        QVERIFY(std::all_of(ascii.begin(), ascii.end(), [](char c) { return uchar(c) < 0x80; }));
    }

    void templateCarriesTheTexts()
    {
        const QString text = templateText();
        // Compared literally, with case, quotes and spaces, so rewording a message in the template
        // means changing it here as well. Many are pieces of a longer message, hence the leading
        // or trailing spaces inside the quotes. The Swedish words lack their accents, in keeping
        // with the ASCII check.
        const QStringList required = {"function Log(",
                                      "function Get-AppVersion(",
                                      "function Write-AppShortcuts",
                                      "function Start-InstalledApp",
                                      "' Windows Updater 2.0'",
                                      "'yyyy-MM-dd HH:mm:ss.fff'",
                                      "'Updater startad. Forvantad version: '",
                                      "'Kalla: '",
                                      "'Installation: '",
                                      "'Staging: '",
                                      "'Rollback: '",
                                      "'Kallans FileVersion: '",
                                      "'Kallpaketet saknar '",
                                      "'Fel version i paketet. Forvantad '",
                                      "', hittade '",
                                      "'AVINSTALLERA_*.bat'",
                                      "'Staging saknar '",
                                      "' efter kopiering.'",
                                      "'Staging FileVersion: '",
                                      "'Staging har fel version. Forvantad '",
                                      "'READY'",
                                      "'READY: staging ar verifierad. Huvudappen kan stangas.'",
                                      "'FORBEREDELSEFEL: '",
                                      "Exit-Updater 10",
                                      "-lt 45",
                                      "-Milliseconds 200",
                                      "'Huvudappen stangde inte inom 45 s. Stoppar endast ursprungligt PID '",
                                      "-Milliseconds 800",
                                      "'Den gamla app-processen kunde inte stangas.'",
                                      "'Ursprunglig app-process ar stangd.'",
                                      "'Stoppar kvarvarande process PID '",
                                      "' fran installationsmappen.'",
                                      "'VARNING: kunde inte kontrollera/stoppa PID '",
                                      "'Installationsmappen saknas precis fore byte: '",
                                      "'Foregaende installation flyttad till rollback-mappen.'",
                                      "'Ny installation aktiverad.'",
                                      "'Ny installation saknar '",
                                      "'Installerad FileVersion: '",
                                      "'Installerad version ar '",
                                      "', forvantade '",
                                      "'Kan inte skapa genvagar: '",
                                      "' saknas.'",
                                      "'Genvagar verifierade.'",
                                      "'System32\\ie4uinit.exe'",
                                      "'-show'",
                                      "'VARNING: ikoncache kunde inte uppdateras: '",
                                      "'Den nya appen kunde inte startas.'",
                                      "'Ny app startad med PID '",
                                      "-Seconds 3",
                                      "'Den nya appen avslutades direkt efter start (ExitCode '",
                                      "'UPPDATERING KLAR: '",
                                      "'Rollback-kopia behalls tills nasta lyckade uppdatering: '",
                                      "Exit-Updater 0",
                                      "'UPPDATERINGSFEL: '",
                                      "'ROLLBACK: foregaende installation aterstalld.'",
                                      "'KRITISKT: rollback misslyckades: '",
                                      "'Foregaende app startad igen med PID '",
                                      "'VARNING: kunde inte starta foregaende app: '",
                                      "('=' * 60)",
                                      "'  UPPDATERINGEN MISSLYCKADES'",
                                      "'Foregaende version har aterstallts om det var mojligt.'",
                                      "'Logg: '",
                                      "'notepad.exe'",
                                      "Exit-Updater 20",
                                      "Unregister-ScheduledTask -TaskName $TaskName -Confirm:$false",
                                      "OrdinalIgnoreCase",
                                      "-cne $Expected",
                                      "[System.IO.FileMode]::CreateNew"};
        for (const QString &snippet : required)
            QVERIFY2(text.contains(snippet), qPrintable(snippet));
        // The newline is part of the check, so a template with CRLF line ends fails. The searches
        // for "\n}\n" and "Exit-Updater 10\n}" in the later tests rely on the same line ends.
        QVERIFY(text.startsWith(QStringLiteral("$ErrorActionPreference = \"Stop\"\n")));
    }

    // A lock file left behind makes every later update leave at once.
    void everyExitAfterTheLockFreesIt()
    {
        const QString text = templateText();
        const qsizetype locked = text.indexOf(QStringLiteral("function Exit-Updater([int]$Code) {"));
        // Exit-Updater must be defined after the lock file is created. A missing function fails
        // here too, since indexOf then gives -1, which is greater than no other result.
        QVERIFY(locked > text.indexOf(QStringLiteral("[System.IO.FileMode]::CreateNew")));
        // The body ends at the first closing brace that stands alone at the start of a line;
        // indented braces inside the function are passed over.
        const qsizetype bodyEnd = text.indexOf(QStringLiteral("\n}\n"), locked);
        const QString body = text.mid(locked, bodyEnd - locked);
        QVERIFY(body.contains(QStringLiteral("$LockStream.Dispose()")));
        QVERIFY(body.contains(QStringLiteral("Remove-Item -LiteralPath $LockFile")));
        const QString rest = text.mid(bodyEnd);
        // Finds exit at the start of a line or right after a semicolon or opening brace. Matching
        // is case-sensitive, so calls to Exit-Updater are not hit.
        QVERIFY2(!rest.contains(QRegularExpression(QStringLiteral("(^[ \\t]*|[;{][ \\t]*)exit\\b"),
                                                   QRegularExpression::MultilineOption)),
                 "a plain exit after the lock is taken");
        // Three calls, in line with the codes 10, 0 and 20 that templateCarriesTheTexts asks for.
        // A new way out of the script needs this count raised.
        QCOMPARE(rest.count(QStringLiteral("Exit-Updater ")), 3);
    }

    void writtenScriptsParse()
    {
        // Without npm the parser cannot be installed, so the test is skipped; with npm present, a
        // missing parser is a failure.
        if (modules().isEmpty() || !QFileInfo::exists(modules() + QStringLiteral("/tree-sitter-powershell"))) {
            if (QStandardPaths::findExecutable(QStringLiteral("npm")).isEmpty())
                QSKIP("npm saknas: PowerShell-tolken (tree-sitter-powershell) kan inte installeras, skripten tolkas "
                      "inte");
            QFAIL("tree-sitter-powershell is not installed; run the test through ctest (its setup installs it)");
        }
        QStringList files = writeScripts(dir.filePath(QStringLiteral("Program/Plocktorn")));
        // PowerShell treats the curly quotes as single quotes too, so each of them, like the plain
        // apostrophe, could end a quoted path early if it were not escaped.
        files += writeScripts(dir.filePath(QStringLiteral("Anna's [Program] $x/Plock’torn ‘a’ ‚b‛")));
        const QString problems = parseProblems(files);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));

        // The check itself: a script with a syntax error must be found out.
        QFile broken(dir.filePath(QStringLiteral("broken.ps1")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // Drops the brace after Exit-Updater 10, which leaves its block open. This depends on that
        // exact text: if it is not found, nothing is removed.
        broken.write(
            templateText().replace(QStringLiteral("Exit-Updater 10\n}"), QStringLiteral("Exit-Updater 10\n")).toUtf8());
        // Closing flushes the text to disk before node, a separate process, reads the file.
        broken.close();
        QFile missing(dir.filePath(QStringLiteral("missing.ps1")));
        QVERIFY(missing.open(QIODevice::WriteOnly));
        missing.write("$x = (1 + \n");
        missing.close();
        // Parsed one at a time, since a joint run would report a problem even if only one of the
        // two was noticed. The good scripts have already passed by now, which shows that node and
        // the parser do run.
        for (const QString &bad : {broken.fileName(), missing.fileName()})
            QVERIFY2(!parseProblems({bad}).isEmpty(), qPrintable(bad));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestUpdateScript)
#include "test_update_script.moc"
