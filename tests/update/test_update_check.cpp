/*
 * Checks how the update service compares version texts and how it reads the server's answer about
 * the latest Windows build. The comparison tests call static functions and need no server answer.
 * The others give a fake server one scripted answer for kRoute, run check() against its address
 * and look at either the parsed fields or the failure text. Each test gets a new environment and
 * server from init(), while the service's timing belongs to the whole process and is therefore
 * reset in cleanup().
 */
#include "FakeServer.h"
#include "TestEnv.h"

#include "models/CurrentVersion.h"
#include "models/Errors.h"
#include "services/SessionService.h"
#include "services/WindowsUpdateService.h"

#include <QElapsedTimer>
#include <QTest>

namespace {
const QString kRoute = QStringLiteral("GET /api/plocktorn/windows/latest");
}

class TestUpdateCheck : public QObject {
    Q_OBJECT
    TestEnv *env = nullptr;
    FakeServer *server = nullptr;

private Q_SLOTS:
    void init()
    {
        // The environment is created first and deleted last, so it outlives the server in each
        // test.
        env = new TestEnv;
        server = new FakeServer;
    }
    void cleanup()
    {
        delete server;
        delete env;
        WindowsUpdateService::setTiming({});
    }

    void isNewer_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        const QString now = QStringLiteral("0.33.7+337");
        // Positions before the plus are compared as numbers from the left, and the build after it
        // decides only when they are equal. 0.33.7+338 beats 0.33.7+337 on the build, while
        // 0.33.10 beats 0.33.7 because 10 is more than 7, although it would sort lower as text.
        QTest::newRow("equal") << now << now << false;
        QTest::newRow("higher build") << "0.33.7+338" << now << true;
        QTest::newRow("lower build") << "0.33.7+336" << now << false;
        // A missing build counts as 0 and so loses to 337. A missing position is 0 as well: 0.33
        // is read as 0.33.0, which is below 0.33.7.
        QTest::newRow("no build part") << "0.33.7" << now << false;
        QTest::newRow("numeric not textual") << "0.33.10" << now << true;
        QTest::newRow("missing position is 0") << "0.33" << now << false;
        QTest::newRow("shorter but higher") << "0.34" << now << true;
        QTest::newRow("trailing .0 equals") << "0.33.7.0" << now << false;
        QTest::newRow("trailing .0 then build") << "0.33.7.0+338" << now << true;
        QTest::newRow("extra position") << "0.33.7.1" << now << true;
        // A position takes the first run of digits in its piece: rc4 gives 4, which is below 7,
        // and 7b9 gives 7, not 79. A piece without digits gives 0, so 0.33.x+999 is 0.33.0 and its
        // high build does not help.
        QTest::newRow("rc4 counts 4") << "0.33.rc4" << now << false;
        QTest::newRow("rc8 counts 8") << "0.33.rc8" << now << true;
        QTest::newRow("piece without digits is 0") << "0.33.x+999" << now << false;
        QTest::newRow("first run of digits") << "0.33.7b9+337" << now << false;
        QTest::newRow("leading zeros") << "0.33.07+337" << now << false;
        QTest::newRow("beta numbers") << "1.2.3-beta" << now << true;
        QTest::newRow("beta without build") << "1.2.3-beta"
                                            << "1.2.3+5" << false;
        QTest::newRow("beta with build") << "1.2.3-beta+6"
                                         << "1.2.3+5" << true;
        // The build is what follows the last plus, here 338. Unlike a position it must be an
        // integer as a whole: 338x counts as 0 and is not above a current version that has no
        // build.
        QTest::newRow("last plus counts") << "0.33.7+1+338" << now << true;
        QTest::newRow("build not an integer") << "0.33.7+338x"
                                              << "0.33.7" << false;
        QTest::newRow("empty") << "" << now << false;
        QTest::newRow("older current without build") << "0.33.7+1"
                                                     << "0.33.7" << true;
    }
    void isNewer()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(WindowsUpdateService::isNewer(candidate, current), newer);
    }

    void isNewerUsesTheBuiltVersion()
    {
        // The form with one argument compares against the version built into the program, which is
        // not newer than itself.
        QVERIFY(!WindowsUpdateService::isNewer(currentVersion()));
        // Raising only the build by one makes the smallest step that must count as newer, as from
        // 0.33.7+337 to 0.33.7+338. The size is checked first because parts[2] needs three
        // positions.
        const QList<qint64> parts = WindowsUpdateService::_versionParts(currentVersion());
        QCOMPARE(parts.size(), 3);
        const QString next = QStringLiteral("%1.%2.%3+%4")
                                 .arg(parts[0])
                                 .arg(parts[1])
                                 .arg(parts[2])
                                 .arg(WindowsUpdateService::_buildPart(currentVersion()) + 1);
        QVERIFY(WindowsUpdateService::isNewer(next));
    }

    void refusedManifests_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");
        const QString incomplete = QStringLiteral("Exception: Servern saknar komplett versionsinformation.");
        // The status decides before the content does: this body is a complete manifest, yet the
        // failure names only the code.
        QTest::newRow("500") << 500 << QByteArray(R"({"version": "1.0.0+1", "download_url": "/x.zip"})")
                             << "Exception: Kunde inte kontrollera senaste Windows-versionen (500).";
        QTest::newRow("404") << 404 << QByteArray(R"({"detail": "Finns inte"})")
                             << "Exception: Kunde inte kontrollera senaste Windows-versionen (404).";
        QTest::newRow("list") << 200 << QByteArray(R"([{"version": "1.0.0+1", "download_url": "/x.zip"}])")
                              << "Oväntat svar från servern: versionsinformationen ska vara ett objekt";
        QTest::newRow("empty version") << 200 << QByteArray(R"({"version": "", "download_url": "/x.zip"})")
                                       << incomplete;
        QTest::newRow("blank version") << 200 << QByteArray(R"({"version": " \t ", "download_url": "/x.zip"})")
                                       << incomplete;
        QTest::newRow("null version") << 200 << QByteArray(R"({"version": null, "download_url": "/x.zip"})")
                                      << incomplete;
        QTest::newRow("no url") << 200 << QByteArray(R"({"version": "1.0.0+1"})") << incomplete;
        QTest::newRow("empty url") << 200 << QByteArray(R"({"version": "1.0.0+1", "download_url": " "})") << incomplete;
        // Values of another kind are no version and no address, whatever their text.
        QTest::newRow("object version, list url")
            << 200 << QByteArray(R"({"version": {"a": 1}, "download_url": ["x"]})") << incomplete;
        QTest::newRow("list version") << 200 << QByteArray(R"({"version": [1, 2], "download_url": "/x.zip"})")
                                      << incomplete;
        QTest::newRow("true version") << 200 << QByteArray(R"({"version": true, "download_url": "/x.zip"})")
                                      << incomplete;
        QTest::newRow("version without digits")
            << 200 << QByteArray(R"({"version": "senaste", "download_url": "/x.zip"})") << incomplete;
        // A version needs a digit before the plus. In ny+5 the 5 belongs to the build, so the
        // positions hold no number and the manifest counts as incomplete.
        QTest::newRow("digits only in the build")
            << 200 << QByteArray(R"({"version": "ny+5", "download_url": "/x.zip"})") << incomplete;
        QTest::newRow("number url") << 200 << QByteArray(R"({"version": "1.0.0+1", "download_url": 5})") << incomplete;
        QTest::newRow("object url") << 200
                                    << QByteArray(R"({"version": "1.0.0+1", "download_url": {"href": "/x.zip"}})")
                                    << incomplete;
    }
    void refusedManifests()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        server->onJson(kRoute, status, body);
        WindowsUpdateService service(server->baseUrl());
        VERIFY_THROWS_TEXT(service.check(), failure);
    }

    void notJson()
    {
        server->onJson(kRoute, 200, "<html>nej</html>");
        WindowsUpdateService service(server->baseUrl());
        QVERIFY(
            failureOf(service.check()).startsWith(QStringLiteral("Oväntat svar från servern: svaret är inte JSON")));
    }

    void manifestValuesAreTextTrimmed()
    {
        // A saved login token is put in place so that the missing Authorization header further
        // down shows that the check leaves it out, not that there was none to send.
        env->secrets.values.insert(SessionService::accessTokenKey, QStringLiteral("A1"));
        // Numbers are accepted and become text, 0.34 as "0.34" and 12 as "12", and spaces around a
        // text are dropped. An optional member that is empty or null becomes nullopt, and an
        // unknown member does no harm.
        server->onJson(kRoute, 200,
                       R"({"version": 0.34, "download_url": " /downloads/p.zip ", "sha256": " AB12 ", )"
                       R"("published_at": "", "size_text": 12, "artifact_name": null, "extra": 1})");
        // The slash at the end must be dropped from the base, or joining it with /downloads/p.zip
        // would double the slash.
        WindowsUpdateService service(server->baseUrl() + QStringLiteral("/"));
        QCOMPARE(service._base(), server->baseUrl());
        const WindowsUpdateInfo info = runTask(service.check());
        QCOMPARE(info.version, QStringLiteral("0.34"));
        QCOMPARE(info.download_url, server->baseUrl() + QStringLiteral("/downloads/p.zip"));
        QCOMPARE(info.sha256, std::optional<QString>(QStringLiteral("AB12")));
        QCOMPARE(info.published_at, std::nullopt);
        QCOMPARE(info.size_text, std::optional<QString>(QStringLiteral("12")));
        QCOMPARE(info.artifact_name, std::nullopt);

        const auto request = server->requests.last();
        QCOMPARE(request.rawPath, QByteArray("/api/plocktorn/windows/latest"));
        QVERIFY(!request.hasHeader("Authorization"));
        QVERIFY(!request.hasHeader("Content-Type"));
    }

    void fullAddressIsKept()
    {
        // An address that already has a scheme and a host is not joined with the server's base.
        server->onJson(kRoute, 200,
                       R"({"version": "0.34.0+340", "download_url": "https://paket.invalid/p.zip", )"
                       R"("published_at": "2025-09-01", "artifact_name": "p.zip"})");
        WindowsUpdateService service(server->baseUrl());
        const WindowsUpdateInfo info = runTask(service.check());
        QCOMPARE(info.download_url, QStringLiteral("https://paket.invalid/p.zip"));
        QCOMPARE(info.published_at, std::optional<QString>(QStringLiteral("2025-09-01")));
        QCOMPARE(info.artifact_name, std::optional<QString>(QStringLiteral("p.zip")));
        QCOMPARE(info.sha256, std::nullopt);
    }

    void silentServerTimesOut()
    {
        // The failure text is made from this limit: 1000 ms is given as 1 second. The bound of
        // 5000 ms leaves room for a slow machine but still fails a check that waits far past the
        // limit.
        WindowsUpdateService::setTiming({.checkMs = 1000});
        FakeServer::Script silent;
        silent.silent = true;
        server->on(kRoute, silent);
        WindowsUpdateService service(server->baseUrl());
        QElapsedTimer clock;
        clock.start();
        VERIFY_THROWS_TEXT(service.check(), "Servern svarade inte inom 1 sekund");
        QVERIFY(clock.elapsed() < 5000);
    }
};

QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "test_update_check.moc"
