/*
 * Checks the preferences file, the settings service on top of it and the session tokens kept in a
 * secret store, from normal round trips to damaged, unreadable and unwritable files. Tests put
 * data in place through the service, through the preferences layer or as raw bytes at the store's
 * path, then read it back through a fresh service or preferences object, so that what counts is
 * what reached the disk. The INI reader and writer are held against QSettings, which supplies the
 * expected values and bytes. Asynchronous calls go through runTask for their result or failureOf
 * for their error text, which is empty when the call succeeds.
 */
#include "TestEnv.h"

#include "models/Errors.h"
#include "platform/Preferences.h"
#include "platform/SecretStore.h"
#include "services/SessionService.h"
#include "services/SettingsService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>
#include <QUuid>

#ifdef Q_OS_UNIX
#include <csignal>
#include <iterator>
#include <sys/resource.h>
#endif

// Qt Test calls init before and cleanup after each test function, and for data-driven tests around
// each row, so no row sees a store or secrets left by another. The functions ending in _data fill
// the table for the function of the same name, whose QFETCH names and types must match the
// columns.
class TestStores : public QObject {
    Q_OBJECT
    TestEnv *env = nullptr;

    // Writes the address under the service's key but past the service, because save trims a
    // trailing slash and the migration must meet the text exactly as given.
    void storeAddress(const QVariant &address)
    {
        auto s = openPreferences();
        s->setValue(QStringLiteral("server_url"), address);
        commitPreferences(*s);
    }

private Q_SLOTS:
    // The fixture is owned by this pair. Qt Test runs cleanup after a failed check too, which
    // matters because QVERIFY and QCOMPARE leave the test function by returning early.
    void init() { env = new TestEnv; }
    void cleanup() { delete env; }

    void loadWithNothingStored()
    {
        const AppSettings s = runTask(SettingsService().load());
        QCOMPARE(s.serverUrl, QStringLiteral("http://default-server.invalid"));
        QVERIFY(!s.userId && !s.username && !s.displayName);
        QCOMPARE(s.role, QStringLiteral("member"));
    }

    // The column "replaced" tells whether loading swaps the stored address for the default. The
    // rows show that host and port must both match: a known host with another port, or port 8765
    // on another host, is left alone.
    void migration_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("replaced");
        // Host names compare without regard to case, and the trailing slash does not hide the
        // match.
        QTest::newRow("loopback name, 8765, slash") << "http://LocalHost:8765/" << true;
        QTest::newRow("loopback IPv4, any scheme") << "ftp://127.0.0.1:8765" << true;
        QTest::newRow("former LAN address") << QStringLiteral("https://%1:8765").arg(formerLanAddress()) << true;
        QTest::newRow("surrounding blanks") << "  http://localhost:8765/  " << true;
        QTest::newRow("other port") << "http://localhost:8766" << false;
        QTest::newRow("no port") << "http://localhost" << false;
        QTest::newRow("other host") << "http://192.168.1.51:8765" << false;
        // By URL syntax this text is a scheme named localhost followed by the path 8765. It has no
        // host, so it does not match.
        QTest::newRow("no scheme") << "localhost:8765" << false;
        // A stored empty text stays empty, unlike a missing key, for which loadWithNothingStored
        // expects the default.
        QTest::newRow("empty text") << "" << false;
        QTest::newRow("household server") << "https://plock.example.org" << false;
    }
    void migration()
    {
        QFETCH(QString, stored);
        QFETCH(bool, replaced);
        storeAddress(stored);
        const AppSettings s = runTask(SettingsService().load());
        const QString expected = replaced ? defaultServerUrl() : stored;
        QCOMPARE(s.serverUrl, expected);
        // A separate read of the store proves that load wrote the replacement back instead of only
        // returning it, and that an address it keeps was not altered on disk.
        QCOMPARE(openPreferences()->value(QStringLiteral("server_url")).toString(), expected);
    }

    void saveAndLoadRoundTrip()
    {
        // Quotes, escapes, line breaks and comment signs all read back as written.
        const QString awkward = QStringLiteral("\"Agge\" \\ ; Lind,\nrad två = \\");
        runTask(SettingsService().save(awkward, QStringLiteral("member"), QStringLiteral("https://a.example"), 1,
                                       QStringLiteral("a")));
        QCOMPARE(*runTask(SettingsService().load()).displayName, awkward);

        // The second save changes every field, so the checks below would catch a value left over
        // from the first save.
        runTask(SettingsService().save(QStringLiteral("Agneta Lind"), QStringLiteral("owner"),
                                       QStringLiteral("https://plock.example.org//"), 7, QStringLiteral("agneta")));
        const AppSettings s = runTask(SettingsService().load());
        QCOMPARE(s.serverUrl, QStringLiteral("https://plock.example.org/")); // one "/" removed, one kept
        QCOMPARE(*s.userId, 7);
        QCOMPARE(*s.username, QStringLiteral("agneta"));
        QCOMPARE(*s.displayName, QStringLiteral("Agneta Lind"));
        QCOMPARE(s.role, QStringLiteral("owner"));
    }

    // In an INI file an unquoted comma separates list items. Without quotes on disk this name
    // would come back as a list of two texts instead of one text.
    void textsWithCommasSurvive()
    {
        runTask(SettingsService().save(QStringLiteral("Lind, Agneta"), QStringLiteral("member"),
                                       QStringLiteral("https://a.example"), 1, QStringLiteral("a")));
        QCOMPARE(*runTask(SettingsService().load()).displayName, QStringLiteral("Lind, Agneta"));
    }

    void wrongTypeIsAnError()
    {
        auto s = openPreferences();
        s->setValue(QStringLiteral("user_id"), QStringLiteral("sju"));
        commitPreferences(*s);
        // The text cannot become a number. A plain conversion would quietly give user 0, so load
        // must fail and name the key at fault.
        QVERIFY(failureOf(SettingsService().load()).contains(QStringLiteral("user_id")));
    }

    // Something that cannot be read stands where the store should be: that is an
    // error, never "nothing stored" (the user would seem signed out, and a save would
    // overwrite it). Both cases hold for root too, unlike a missing read permission.
    void unreadableStoreIsAnError_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a link to itself") << "loop";
    }
    void unreadableStoreIsAnError()
    {
        QFETCH(QString, kind);
        const QString path = preferencesFilePath();
        // Only the parent folder is made here, since the path itself must be free for the obstacle
        // created next.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(path));
        else
            QVERIFY(QFile::link(path, path));
        const QString expected = QStringLiteral("Inställningsfilen %1 går inte att läsa.").arg(path);
        QCOMPARE(failureOf(SettingsService().load()), expected);
        // Save must fail as well. Succeeding would mean it had treated the obstacle as an empty
        // store.
        QVERIFY(!failureOf(SettingsService().save(QStringLiteral("A"), QStringLiteral("member"),
                                                  QStringLiteral("https://a.example"), 1, QStringLiteral("a")))
                     .isEmpty());
        // The failed save must not have cleared the folder away to make room. A link to itself
        // leads nowhere, so isDir is false for that row.
        QVERIFY(QFileInfo(path).isDir() == (kind == QLatin1String("folder")));
    }

    // A file that does not read back as it was written (an open quote or a trailing
    // escape runs on and swallows the keys after it) is an error, not partial values.
    void corruptStore_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("readable");
        // These keys follow the broken value in the first two rows, so they are the ones a runaway
        // quote or escape would swallow.
        const QByteArray rest = "role=owner\nserver_url=https://plock.example.org\nuser_id=7\nusername=agneta\n";
        QTest::newRow("quote left open") << "[General]\ndisplay_name=\"Agneta\n" + rest << false;
        // The file holds one backslash before the line break, which joins the lines: the name
        // would become "Agnetarole=owner" and the role key would vanish.
        QTest::newRow("line ends in an escape") << "[General]\ndisplay_name=Agneta\\\n" + rest << false;
        // Here the broken value comes last and the other keys are intact, yet the whole file must
        // still be refused.
        QTest::newRow("quote open at the end") << "[General]\n" + rest + "display_name=\"Agneta" << false;
        // Quotes inside comments must not count as opening a value, and escaped quotes must not
        // close one. A parser that merely counted quotes would go wrong on this row.
        QTest::newRow("quotes, escapes and comments that close")
            << "; a comment with \" one quote\n[General]\ndisplay_name=\"Lind, \\\"Agge\\\"\" ; note \"\n" + rest
            << true;
    }
    void corruptStore()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, readable);
        const QString path = preferencesFilePath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
        file.close();
        const QString failure = failureOf(SettingsService().load());
        QCOMPARE(failure, readable ? QString() : QStringLiteral("Inställningsfilen %1 är skadad.").arg(path));
        if (readable) {
            const AppSettings s = runTask(SettingsService().load());
            QCOMPARE(*s.userId, 7);
            QCOMPARE(*s.displayName, QStringLiteral("Lind, \"Agge\""));
        }
    }

    // After a save fails, what is read is what the disk holds, in this process too.
    void failedSaveLeavesWhatIsOnDisk()
    {
#ifdef Q_OS_UNIX
        runTask(SettingsService().save(QStringLiteral("Agneta"), QStringLiteral("owner"),
                                       QStringLiteral("https://plock.example.org"), 7, QStringLiteral("agneta")));
        QFile file(preferencesFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The bytes are kept so that the end of the test can show the file was not touched at all,
        // not merely that its values still read the same.
        const QByteArray onDisk = file.readAll();
        file.close();
        QString failure;
        {
            // A file size limit fails the write for root as well (a read-only folder
            // would not); reads are not limited.
            const auto previous = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
            const rlimit saved = limit;
            // Only the soft limit is lowered. The hard limit stays, so the process may raise the
            // soft one again without special rights.
            limit.rlim_cur = 1024;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
            // The name alone is 2000 characters, past the 1024 bytes allowed, so the write cannot
            // complete. Every other field differs from the first save too, which makes any leaked
            // value visible.
            failure = failureOf(SettingsService().save(QString(2000, QLatin1Char('x')), QStringLiteral("member"),
                                                       QStringLiteral("https://other.example.org"), 8,
                                                       QStringLiteral("bertil")));
            const AppSettings afterFailure = runTask(SettingsService().load());
            // The limit and the signal handler are restored before the values are compared,
            // because a failing QCOMPARE returns at once and would leave both in force for the
            // tests that follow.
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
            std::signal(SIGXFSZ, previous);
            QCOMPARE(*afterFailure.username, QStringLiteral("agneta"));
            QCOMPARE(afterFailure.serverUrl, QStringLiteral("https://plock.example.org"));
        }
        QVERIFY(failure.startsWith(QStringLiteral("Kunde inte spara inställningarna")));
        // Loaded once more without the limit, to show that the failed values were not held back
        // and written later.
        const AppSettings later = runTask(SettingsService().load());
        QCOMPARE(*later.userId, 7);
        QCOMPARE(*later.displayName, QStringLiteral("Agneta"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), onDisk);
#else
        QSKIP("needs a file size limit");
#endif
    }

    // Each save writes only its own keys over what the store holds at that moment.
    void saveKeepsWhatOthersWrote()
    {
        // Both objects are opened before either writes, so "mine" starts from a state without
        // wol_host. If its commit wrote that whole state back, the key stored by "other" would be
        // lost.
        auto mine = openPreferences();
        auto other = openPreferences();
        other->setValue(QStringLiteral("wol_host"), QStringLiteral("192.168.1.2"));
        commitPreferences(*other);
        mine->setValue(QStringLiteral("server_url"), QStringLiteral("https://a.example"));
        commitPreferences(*mine);
        auto read = openPreferences();
        QCOMPARE(read->value(QStringLiteral("wol_host")).toString(), QStringLiteral("192.168.1.2"));
        QCOMPARE(read->value(QStringLiteral("server_url")).toString(), QStringLiteral("https://a.example"));
    }

    // The file keeps the form QSettings gives it: what one writes, the other reads
    // as the same values, and a single key is written byte for byte as QSettings would.
    void iniFormOfQSettings_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        const auto row
            = [](const char *name, const QString &key, const QVariant &value) { QTest::newRow(name) << key << value; };
        const QString k = QStringLiteral("k");
        row("plain text", k, QStringLiteral("https://plock.example.org"));
        row("empty text", k, QString());
        row("commas, semicolons and equals", k, QStringLiteral("Lind, Agneta; a=b"));
        row("quotes and backslashes", k, QStringLiteral("\"Agge\" C:\\mapp\\"));
        row("blanks at both ends", k, QStringLiteral("  mitt i  "));
        row("line breaks and tabs", k, QStringLiteral("rad ett\nrad två\r\n\tslut"));
        // The whole array: a NUL in it would end a text read up to the first NUL.
        const char16_t controls[] = u"a\u0001Fb\u000012\u001f";
        // The size minus one drops the closing zero and keeps the 8 characters before it, the NUL
        // among them. Digits after a control character matter because hex escapes have no fixed
        // length: U+0001 followed by F, written as \x1F, would read back as the single character
        // U+001F.
        row("control characters before hex digits", k, QString::fromUtf16(controls, std::size(controls) - 1));
        row("Swedish letters and an emoji", k, QString::fromUtf16(u"åäö ÅÄÖ é \U0001F4F7"));
        // QSettings uses a leading @ to mark typed values, so plain text starting with one has to
        // be escaped or it would be read as such a value.
        row("starts with @", k, QStringLiteral("@Variant(x)"));
        row("JSON of the queue", k,
            QStringLiteral(R"([{"local_id":"a-1","image_paths":["/f/1.jpg","/f/2.jpg"],"error":null}])"));
        // This is one past 2^53 in size, which a double cannot hold: a detour through floating
        // point would end in 992 instead of 993.
        row("integer", k, QVariant(qint64(-9007199254740993)));
        row("truth value", k, QVariant(true));
        row("decimal", k, QVariant(0.1));
        // The length 5 is given because the second byte is NUL. The literal is split before "b",
        // which would otherwise be read as another digit of the hex escape.
        row("byte array with high bytes", k,
            QVariant(QByteArray("a\x00\xff\x7f"
                                "b",
                                5)));
        row("list of texts", k, QStringList{QStringLiteral("a"), QStringLiteral(" b "), QStringLiteral("c,d")});
        // QSettings writes a list of one just like a plain text, so it reads back as a text. The
        // expected value is taken from the file, not from this row, for cases like this.
        row("list of one", k, QStringList{QStringLiteral("solo")});
        row("empty list", k, QStringList());
        row("key with blanks, percent and letters past ASCII", QStringLiteral("wol värd 100%"), QStringLiteral("x"));
        row("key in a group", QStringLiteral("group/sub/key"), QStringLiteral("x"));
        // The section [General] stands for keys without a group, so a real group of that name
        // needs a different spelling, [%General].
        row("key in a group called General", QStringLiteral("General/key"), QStringLiteral("x"));
    }
    // QSettings writes one key, and its file serves twice: iniText must produce the same bytes for
    // the same key and value, and parseIni must read those bytes into what QSettings itself reads.
    void iniFormOfQSettings()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        static int n = 0; // QSettings caches each file it has opened: a new file every row
        const QString theirs = env->dir.filePath(QStringLiteral("qsettings-%1.ini").arg(++n));
        {
            // The inner block matters: QSettings writes its changes when it is destroyed, so the
            // file is complete only after the block ends.
            QSettings q(theirs, QSettings::IniFormat);
            q.setValue(key, value);
        }
        QFile file(theirs);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        // Read from a copy: QSettings gives the cached value it has written, not the file's.
        const QString copy = theirs + QStringLiteral(".copy");
        QVERIFY(QFile::copy(theirs, copy));
        const QVariant expected = QSettings(copy, QSettings::IniFormat).value(key);

        QCOMPARE(Preferences::iniText({{key, value}}), written);
        const std::optional<QVariantMap> read = Preferences::parseIni(written);
        QVERIFY(read);
        // Comparing the whole key list also catches extra keys and a key whose group or escapes
        // were not restored.
        QCOMPARE(read->keys(), QStringList{key});
        QCOMPARE(read->value(key), expected);
    }

    // Files edited by hand: whatever QSettings reads from them, the store reads too;
    // a line that is neither a section nor a key makes the file damaged for both. A
    // byte order mark (older editors on Windows add one) is accepted, where QSettings
    // reads the same values but reports the file as malformed.
    void handEditedIni_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("a byte order mark") << QByteArray("\xef\xbb\xbf[General]\na=1\n") << false;
        QTest::newRow("a byte order mark and a comment") << QByteArray("\xef\xbb\xbf; c\nb=2\n") << false;
        QTest::newRow("comments, blank lines and CRLF")
            << QByteArray("; vald server\r\n\r\n[General]\r\nserver_url = https://a.example ; kommentar\r\n"
                          "  user_id=7\r\n")
            << false;
        // Expected here are a, wol/host, wol/mac and General/x. The lower-case section counts as
        // General, so its keys have no group, and the later a=2 wins over a=1.
        QTest::newRow("lower-case general, groups, a repeated key")
            << QByteArray("[general]\na=1\n[wol]\nhost=192.168.1.2\nmac=\"AA:BB\"\n[%General]\nx=y\n[general]\na=2\n")
            << false;
        // Some of the cases: a becomes a list of "x, y" and z, since only the comma outside the
        // quotes separates. \x41 and \101 are both the letter A, in hex and octal. Percent codes
        // apply to keys, so the value of g stays as typed, and a backslash in a key stands for the
        // group separator, giving h/i.
        QTest::newRow("quoted parts, escapes and unquoted lists")
            << QByteArray("[General]\na=\"x, y\" , z\nb=\\x41\\101\\q\\t\nc=  spaced out  \nd=\"\" , \ne=@@at\n"
                          "f=@Invalid()\ng=%41%U00e5\nh\\i=slash\n")
            << false;
        QTest::newRow("an escaped line break continues the value")
            << QByteArray("[General]\na=first\\\n second\nb=\"open\nclosed\"\n") << false;
        QTest::newRow("a line without =") << QByteArray("[General]\na=1\njust words\nb=2\n") << true;
        QTest::newRow("a section without ]") << QByteArray("[General\na=1\n") << true;
    }
    void handEditedIni()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, damaged);
        static int n = 0;
        const QString path = env->dir.filePath(QStringLiteral("hand-%1.ini").arg(++n));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
        file.close();
        QSettings q(path, QSettings::IniFormat);
        QVariantMap expected;
        // allKeys gives full names with their groups, such as wol/host, which is the same flat
        // form parseIni returns.
        for (const QString &key : q.allKeys())
            expected.insert(key, q.value(key));
        if (!ini.startsWith("\xef\xbb\xbf"))
            QCOMPARE(q.status() != QSettings::NoError, damaged);
        const std::optional<QVariantMap> read = Preferences::parseIni(ini);
        // A damaged file must yield no map at all. The values QSettings may still have picked out
        // of it are not compared.
        QCOMPARE(!read, damaged);
        if (read)
            QCOMPARE(*read, expected);
    }

    // Reading and saving leave no file anywhere but the store itself, and need no
    // temporary folder (copies left there by killed processes piled up).
    void noFilesBesideTheStore()
    {
        const QString temp = env->dir.filePath(QStringLiteral("temp"));
        QVERIFY(QDir().mkpath(temp));
        const QByteArray previous = qgetenv("TMPDIR");
        // The variable points at a folder that does not exist, so creating a temporary file there
        // would fail, while its parent exists and can be checked for leftovers.
        qputenv("TMPDIR", QFile::encodeName(temp + QStringLiteral("/missing")));
        runTask(SettingsService().save(QStringLiteral("Agneta"), QStringLiteral("owner"),
                                       QStringLiteral("https://plock.example.org"), 7, QStringLiteral("agneta")));
        storeAddress(QStringLiteral("https://b.example"));
        const AppSettings s = runTask(SettingsService().load());
        // Put back before the checks, since a failing one returns early and would leave later
        // tests with the missing folder.
        qputenv("TMPDIR", previous);
        QCOMPARE(s.serverUrl, QStringLiteral("https://b.example"));
        QCOMPARE(*s.username, QStringLiteral("agneta"));
        QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // Hidden entries are listed too, so a leftover whose name starts with a dot would be
        // caught beside the store.
        QCOMPARE(
            QFileInfo(preferencesFilePath()).dir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{QStringLiteral("preferences.ini")});
    }

    void sessionTokens()
    {
        // The session reads and writes the secrets held by env, so the test can alter single
        // entries behind its back and see how it reacts.
        SessionService session = env->session();
        QVERIFY(!runTask(session.hasSession()));
        env->secrets.values.insert(SessionService::refreshTokenKey, QString());
        QVERIFY(!runTask(session.hasSession())); // an empty refresh token is no session
        runTask(session.saveTokens(QStringLiteral("a1"), QStringLiteral("r1")));
        QVERIFY(runTask(session.hasSession()));
        QCOMPARE(*runTask(session.accessToken()), QStringLiteral("a1"));
        env->secrets.values.remove(SessionService::accessTokenKey);
        QVERIFY(runTask(session.hasSession())); // the access token plays no part
        // The access token is already gone at this point, so clear must also cope with an entry
        // that is missing.
        runTask(session.clear());
        QVERIFY(!runTask(session.refreshToken()));
        QVERIFY(env->secrets.values.isEmpty());
    }

    void unavailableStoreIsAClearError()
    {
        env->secrets.unavailable = true;
        // A store that cannot be reached must raise an error. Answering "no session" would make
        // the user seem signed out.
        QVERIFY(failureOf(env->session().hasSession()).startsWith(QStringLiteral("Den säkra lagringen")));
    }

    // Writes and reads the platform's real credential store (the Secret Service here).
    void keychainRoundTrip()
    {
        // Runs only when the variable is exactly 1. Otherwise the test is reported as skipped and
        // the credential store is left untouched.
        if (qEnvironmentVariableIntValue("PLOCKTORN_REQUIRE_KEYRING") != 1)
            QSKIP("no private keyring (run the tests through scripts/test.sh)");
        // A new random name for each run keeps its entries apart from those of other runs, so the
        // first read can rely on finding nothing.
        KeychainSecretStore store(QStringLiteral("Plocktornet test %1").arg(QUuid::createUuid().toString()));
        const QString key = QStringLiteral("auth_refresh_token");
        QVERIFY(!runTask(store.read(key)));
        // The letters outside ASCII show that the text survives its conversion to and from the
        // stored form.
        runTask(store.write(key, QStringLiteral("hemligt-åäö")));
        QCOMPARE(*runTask(store.read(key)), QStringLiteral("hemligt-åäö"));
        runTask(store.remove(key));
        QVERIFY(!runTask(store.read(key)));
        runTask(store.remove(key)); // removing what is gone is no error
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because a class with Q_OBJECT is defined in a source file rather than a header.
QTEST_GUILESS_MAIN(TestStores)
#include "test_stores.moc"
