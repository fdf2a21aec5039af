#include "PageChecks.h"
#include "RawServer.h"
#include "ReferenceServer.h"
#include "ScreenHarness.h"
#include "StandInWindows.h"
#include "TestEnv.h"
#include "Zip.h"

#include "AppMain.h"
#include "models/CurrentVersion.h"
#include "screens/AppUpdateScreen.h"
#include "services/UpdateTexts.h"
#if PLOCKTORN_TEST_SIGNING
#include "update/UpdateSignature.h"
#endif

#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <functional>

using plocktorn::devserver::storedZip;

namespace {

// Has to compare above currentVersion(), or newer() stays false and the tests that wait for it
// time out. Expected texts such as "Installera 99.0.0+1" spell it out, so change them together.
const QString kNewer = QStringLiteral("99.0.0+1");
// The same string scripts the server's answer and looks up how often it was asked, so both uses
// must match to the letter.
const QString kManifest = QStringLiteral("GET /api/plocktorn/windows/latest");

// Made once: the archive carries the time it was made, and the digests must stay valid.
const QByteArray &package()
{
    // The local static is filled on the first call, with 1 << 20 = 1048576 bytes of content in one
    // entry. Later calls return the same bytes, so a digest or size taken early in a test still
    // fits what the server sends.
    static const QByteArray bytes = storedZip({{QStringLiteral("Plocktorn/plocktorn.exe"), QByteArray(1 << 20, 'p')}});
    return bytes;
}

// A build with a publisher's key offers only manifests signed with it; its tests sign
// with the private key in the file PLOCKTORN_UPDATE_TEST_KEY names (CI makes the pair).
bool keyed()
{
    // Decided by the key in the build, not by the environment variable. initTestCase() makes sure
    // that the two belong together.
    return !builtUpdatePublicKey().isEmpty();
}

// Empty when the variable is not set, in which case opening the file in signingKey() fails.
QString signingKeyFile()
{
    return qEnvironmentVariable("PLOCKTORN_UPDATE_TEST_KEY");
}

#if PLOCKTORN_TEST_SIGNING
// Reads the file again on each call. Gives an empty array in a build without a key or when the
// file can't be opened.
QByteArray signingKey()
{
    QFile file(signingKeyFile());
    // The && binds tighter than the ?:, so the file is read only when the build is keyed and the
    // open succeeded.
    return keyed() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
#endif

// A manifest of the package at /pkg.zip; in a keyed build signed as it stands (its
// size that of package() unless given), unless it brings a signature of its own.
QJsonObject manifest(const QString &version, const QJsonObject &extra = {})
{
    // These defaults make the shortest manifest the screen accepts in a build without a key.
    QJsonObject object{{QStringLiteral("version"), version},
                       {QStringLiteral("download_url"), QStringLiteral("/pkg.zip")}};
    // insert() replaces a value that is already there, so a test can spoil a default: passing
    // download_url as " " gives a manifest with a blank address.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
#if PLOCKTORN_TEST_SIGNING
    // A signature in extra is kept as it is. signedBuild() relies on this to announce 99.0.0+2
    // under a signature made for 99.0.0+1.
    if (keyed() && !object.contains(QStringLiteral("signature"))) {
        if (!object.contains(QStringLiteral("size")))
            object.insert(QStringLiteral("size"), package().size());
        // Covers version, address, digest and size, so those must be final before this point; that
        // is why the size is filled in first. A missing sha256 is signed as an empty text. The
        // version comes from the parameter, so pass it there and not through extra.
        const QByteArray text
            = updatesignature::canonicalText(version, object.value(QStringLiteral("download_url")).toString().trimmed(),
                                             object.value(QStringLiteral("sha256")).toString().trimmed(),
                                             object.value(QStringLiteral("size")).toInteger());
        object.insert(QStringLiteral("signature"), QString::fromLatin1(updatesignature::sign(signingKey(), text)));
    }
#endif
    return object;
}

// Gives 64 lower-case hex digits. installReportsProgress() turns them to upper case to show that
// the screen accepts either.
QString digestOf(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The screen's state each time its status or progress changes.
struct Seen {
    QString status;
    bool installing;
    bool canCheck;
    // Empty while the fraction is unknown, which the page draws as an indeterminate bar. Otherwise
    // a fraction, 0.0 at the start and 1.0 when the whole length has arrived.
    std::optional<double> progress;
};

// Answers every request with the head and the first part of a body that never ends, so
// a download stays in progress as long as the test wants.
class TrickleServer : public QTcpServer {
public:
    // The head holds the status line and headers, each ending in CRLF, but not the blank line that
    // closes them; that is added when the answer is written.
    TrickleServer(QByteArray head, QByteArray part) : m_head(std::move(head)), m_part(std::move(part))
    {
        // Port 0 lets the system pick a free one, so several servers can run side by side. url()
        // can be used as soon as the constructor returns.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // emptied.
            while (QTcpSocket *socket = nextPendingConnection()) {
                // With the socket as context object, the handler goes away together with the
                // socket.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // The request is dropped unread, since the answer is the same whatever was
                    // asked for.
                    socket->readAll();
                    // The "\r\n" ends the headers. The socket is then left open, so the client
                    // goes on waiting for the rest of the body.
                    socket->write(m_head + "\r\n" + m_part);
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/pkg.zip").arg(serverPort()); }

private:
    QByteArray m_head;
    QByteArray m_part;
};

// The first visible item of the tree that matches.
QQuickItem *findVisible(QQuickItem *item, const std::function<bool(QQuickItem *)> &matches)
{
    // A hidden item rules out its whole subtree, so a text inside a hidden panel does not count as
    // shown.
    if (!item->isVisible())
        return nullptr;
    if (matches(item))
        return item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        // Depth first: an item is tried before its children, and one child's whole subtree before
        // the next child.
        if (QQuickItem *found = findVisible(child, matches))
            return found;
    }
    return nullptr;
}

// Compares the whole text, not a part of it. An item without a text property reads as an empty
// string, so a search for an empty text would match the first visible item of that kind; callers
// must leave such texts out.
QQuickItem *findIn(QQuickItem *root, const QString &text)
{
    return findVisible(root, [&](QQuickItem *item) { return item->property("text").toString() == text; });
}

// Asks by class name, which also matches the style's own bar derived from it and needs no private
// Qt header. Gives null when no bar is visible.
QQuickItem *findProgressBar(QQuickItem *root)
{
    return findVisible(root, [](QQuickItem *item) { return item->inherits("QQuickProgressBar"); });
}

} // namespace

// Qt Test runs the private slots in the order they are declared, calling init() and cleanup()
// around each data row. A slot whose name ends in _data fills the table for the slot it is named
// after.
class TestAppUpdateScreen : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenHarness> h;
    // Screens get a pointer to its processes, so it must live longer than the harness that holds
    // the screens.
    std::unique_ptr<StandInWindows> windows;
    // In the order the signals came. One step may add two entries with the same status, one for
    // each signal.
    QList<Seen> seen;

    // A screen that may install (with the stand-in Windows), shown as the navigator does.
    AppUpdateScreen *openScreen()
    {
        // The trailing slash is deliberate input: the request must still arrive at the path in
        // kManifest, as it does for tests that pass the address without one.
        auto *screen
            = h->open<AppUpdateScreen>(h->server.baseUrl() + QStringLiteral("/"), &windows->processes, QString());
        // The check has already begun here, so the change to "Söker efter uppdatering…" is not
        // among the recorded states.
        record(screen);
        return screen;
    }

    // Both signals lead to the same note, which reads the four values together, so an entry shows
    // what a page would read at that moment.
    void record(AppUpdateScreen *screen)
    {
        const auto note = [this, screen] {
            seen.append({screen->status(), screen->installing(), screen->canCheck(), screen->progressValue()});
        };
        connect(screen, &AppUpdateScreen::statusChanged, this, note);
        connect(screen, &AppUpdateScreen::progressChanged, this, note);
    }

    // Opens a screen that has found kNewer with the package at /pkg.zip.
    AppUpdateScreen *screenWithNewer(const std::optional<QString> &digest)
    {
        // Without a digest the key is left out altogether, which is a different input from an
        // empty value.
        QJsonObject extra{{QStringLiteral("artifact_name"), QStringLiteral("Plocktorn-99.zip")}};
        if (digest)
            extra.insert(QStringLiteral("sha256"), *digest);
        // Must come before openScreen(), which sends the request.
        h->server.onJson(kManifest, 200, ScreenHarness::json(manifest(kNewer, extra)));
        auto *screen = openScreen();
        // On failure the macro leaves with a plain return, which this function can't use because
        // it returns a pointer; the lambda gives it a void function to leave. A timeout therefore
        // marks the test as failed but still hands the screen to the caller.
        [&] { QTRY_VERIFY(screen->newer()); }();
        // Drops the states of the check, so that the list starts with what the test does next.
        seen.clear();
        return screen;
    }

    // Folds neighbouring repeats only: A, A, B, A becomes A, B, A. The order of the steps stays
    // visible and a return to an earlier status is not hidden.
    QStringList statuses() const
    {
        QStringList texts;
        for (const Seen &s : seen) {
            if (texts.isEmpty() || texts.constLast() != s.status)
                texts.append(s.status);
        }
        return texts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        configureApplication();
        // Has to be on before the first page is loaded, since pageInAWindow() requires the
        // collected list to be empty.
        collectWarnings();
#if PLOCKTORN_TEST_SIGNING
        // A skip here skips the whole class. Without a matching key the manifests would carry
        // signatures this build refuses, and the tests would fail for a reason that has nothing to
        // do with the screen.
        if (keyed() && updatesignature::publicKeyOf(signingKey()) != builtUpdatePublicKey())
            QSKIP("this build carries a publisher key: PLOCKTORN_UPDATE_TEST_KEY must name its private key file");
#endif
    }

    void init()
    {
        h = std::make_unique<ScreenHarness>();
        windows = std::make_unique<StandInWindows>();
        seen.clear();
        // Throws away what earlier tests left behind, so a test that looks at the warnings sees
        // its own.
        takeWarnings();
    }

    void cleanup()
    {
        h.reset();
        windows.reset();
    }

    // An empty installLabel means that no build is offered. The rows announce a version above,
    // equal to and below the installed one.
    void checkOnOpening_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("installHeading");
        QTest::addColumn<QString>("installLabel");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("fileLine");

        QTest::newRow("newer build, every value")
            << manifest(kNewer,
                        {{QStringLiteral("sha256"), digestOf(package())},
                         {QStringLiteral("published_at"), QStringLiteral("2025-09-01 08:00")},
                         {QStringLiteral("size_text"), QStringLiteral("48 MB")},
                         {QStringLiteral("artifact_name"), QStringLiteral("Plocktorn-99.zip")}})
            << QStringLiteral("Ny version 99.0.0+1 finns.") << QStringLiteral("Ny Windows-version finns")
            << QStringLiteral("Installera 99.0.0+1")
            << QStringList{QStringLiteral("Senaste version: 99.0.0+1"), QStringLiteral("Publicerad: 2025-09-01 08:00"),
                           QStringLiteral("Storlek: 48 MB")}
            << QStringLiteral("Fil: Plocktorn-99.zip");
        // A keyed build does not accept a manifest without a digest, so there the row carries that
        // one extra value.
        QTest::newRow("same version, nothing optional")
            << manifest(currentVersion(), keyed() ? QJsonObject{{"sha256", digestOf(package())}} : QJsonObject())
            << QStringLiteral("Du använder senaste versionen.") << QStringLiteral("Windows-uppdatering") << QString()
            << QStringList{QStringLiteral("Senaste version: ") + currentVersion()} << QString();
        // A size of blanks counts as missing and gives no "Storlek" line. The two kinds of build
        // differ in the status: with a key an older build is refused by name, without one it
        // counts as up to date. The version and file lines appear in both.
        QTest::newRow("older build, empty values left out")
            << manifest(QStringLiteral("0.1.0+1"),
                        {{QStringLiteral("sha256"), digestOf(package())},
                         {QStringLiteral("size_text"), QStringLiteral("  ")},
                         {QStringLiteral("artifact_name"), QStringLiteral("alt.zip")}})
            << (keyed() ? updatetexts::olderRefusal() : QStringLiteral("Du använder senaste versionen."))
            << QStringLiteral("Windows-uppdatering") << QString()
            << QStringList{QStringLiteral("Senaste version: 0.1.0+1")} << QStringLiteral("Fil: alt.zip");
    }

    void checkOnOpening()
    {
        QFETCH(QJsonObject, answer);
        h->server.onJson(kManifest, 200, ScreenHarness::json(answer));
        // Made by hand instead of through openScreen(), so the status can be read before the check
        // starts.
        auto *screen = new AppUpdateScreen(h->server.baseUrl(), &windows->processes, QString(), h->services());
        QCOMPARE(screen->status(), QStringLiteral("Kontrollera om en ny version av Plocktorn finns."));
        record(screen);
        auto shown = h->ui.navigator.open(screen); // the navigator starts it once it is shown
        // Compared without waiting: the check must have begun by the time open() returns, before
        // the event loop runs again.
        QCOMPARE(screen->status(), QStringLiteral("Söker efter uppdatering…"));
        QVERIFY(screen->checking());
        QVERIFY(!screen->canCheck());
        QTRY_VERIFY(!screen->checking());

        QTEST(screen->status(), "status");
        QTEST(screen->installHeading(), "installHeading");
        QTEST(screen->installLabel(), "installLabel");
        // The button's label and newer() must agree, or the page would offer a build the screen
        // does not count as newer.
        QCOMPARE(screen->newer(), !screen->installLabel().isEmpty());
        QTEST(screen->latestLines(), "lines");
        QTEST(screen->fileLine(), "fileLine");
        QCOMPARE(screen->heading(), QStringLiteral("Plocktorn ") + currentVersion());
        // The note about unsigned updates belongs to builds without a key.
        QCOMPARE(screen->signatureNote(), keyed() ? QString() : updatetexts::unsignedNote());
        QVERIFY(screen->canCheck());
        // Opening must ask exactly once, not once for the start and once for the page.
        QCOMPARE(h->server.count(kManifest), 1);
        QCOMPARE(h->ui.messages.messages, QStringList());
    }

    void checkFailures_data()
    {
        QTest::addColumn<int>("httpStatus"); // 0: nothing listens
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message"); // ending in "…": only its start is fixed

        // The message carries the status code; the server's own detail text is not shown.
        QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"nere"})")
                                      << QStringLiteral("Exception: Kunde inte kontrollera senaste Windows-versionen "
                                                        "(500).");
        // A blank address counts as a missing one, so the answer is refused although its version
        // is fine.
        QTest::newRow("no download_url") << 200 << ScreenHarness::json(manifest(kNewer, {{"download_url", " "}}))
                                         << QStringLiteral("Exception: Servern saknar komplett versionsinformation.");
        // Values of the wrong type are treated like missing ones instead of being turned into
        // text.
        QTest::newRow("object version, list address")
            << 200 << QByteArray(R"({"version": {"a": 1}, "download_url": ["x"]})")
            << QStringLiteral("Exception: Servern saknar komplett versionsinformation.");
        // With "…" alone nothing is left as the fixed start, so the row asks just for a message
        // longer than one character. The wording comes from the parser or the network layer and
        // may vary.
        QTest::newRow("not an object") << 200 << QByteArray("[1, 2]") << QStringLiteral("…");
        QTest::newRow("no connection") << 0 << QByteArray() << QStringLiteral("…");
    }

    void checkFailures()
    {
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        // Row value 0 swaps this for port 1, where no server is expected, so the connection itself
        // fails.
        QString url = h->server.baseUrl();
        if (httpStatus)
            h->server.onJson(kManifest, httpStatus, body);
        else
            url = QStringLiteral("http://127.0.0.1:1");
        auto *screen = h->open<AppUpdateScreen>(url, &windows->processes, QString());
        // The message is the sign that the check has failed; the values below are then compared
        // without further waiting.
        QTRY_COMPARE(h->ui.messages.messages.size(), 1);
        const QString shown = h->ui.messages.messages.first();
        // chopped(1) removes the "…" and leaves the start to compare. The size test makes sure
        // that something follows that start.
        if (message.endsWith(u'…'))
            QVERIFY2(shown.startsWith(message.chopped(1)) && shown.size() > message.size(), qPrintable(shown));
        else
            QCOMPARE(shown, message);
        QCOMPARE(screen->status(), QStringLiteral("Kunde inte kontrollera versionen."));
        QVERIFY(!screen->checking());
        // With no earlier result to fall back on, the heading is the neutral one and there is no
        // install button.
        QVERIFY(!screen->latest());
        QCOMPARE(screen->installHeading(), QStringLiteral("Windows-uppdatering"));
        QCOMPARE(screen->installLabel(), QString());
    }

    void failedCheckKeepsTheEarlierResult()
    {
        // The digest "00" fits no package, which does not matter here because nothing is
        // downloaded.
        auto *screen = screenWithNewer(QStringLiteral("00"));
        // Opening has used up the first answer; this one meets the second check.
        h->server.onJson(kManifest, 503, "{}");
        // Runs the check to its end, so the results can be compared at once.
        runTask(screen->_check());
        QCOMPARE(screen->status(), QStringLiteral("Kunde inte kontrollera versionen."));
        QCOMPARE(h->ui.messages.messages,
                 QStringList{QStringLiteral("Exception: Kunde inte kontrollera senaste Windows-versionen (503).")});
        // The failure changes the status but not the build found before, which can still be
        // installed.
        QCOMPARE(screen->installLabel(), QStringLiteral("Installera 99.0.0+1"));
        QCOMPARE(screen->latestLines(), QStringList{QStringLiteral("Senaste version: 99.0.0+1")});
    }

    // One check at a time, and an answer for a closed screen changes nothing.
    void overlappingChecksAndClosing()
    {
        FakeServer::Script slow;
        slow.reply = FakeServer::json(200, ScreenHarness::json(manifest(kNewer)));
        // Keeps the first check open long enough for the second and third calls and the closing to
        // fall inside it.
        slow.delayMs = 300;
        h->server.on(kManifest, slow);
        auto *screen = openScreen();
        QVERIFY(screen->checking());
        screen->check();
        // Both ways in are tried while a check is running, and neither may send a request: the
        // count below stays at 1.
        runTask(screen->_check());
        h->ui.navigator.close(screen);
        // Twice the server's delay, so the answer has had time to arrive at the closed screen
        // before the comparisons.
        QTest::qWait(600);
        QCOMPARE(h->server.count(kManifest), 1);
        QVERIFY(!screen->latest());
        QCOMPARE(screen->status(), QStringLiteral("Söker efter uppdatering…"));
        QCOMPARE(h->ui.messages.messages, QStringList());
    }

    void installReportsProgress_data()
    {
        QTest::addColumn<bool>("announcedLength");
        QTest::newRow("length announced") << true;
        QTest::newRow("no length") << false;
    }

    void installReportsProgress()
    {
        QFETCH(bool, announcedLength);
        const QByteArray bytes = package();
        if (announcedLength) {
            h->server.on(QStringLiteral("GET /pkg.zip"), FakeServer::json(200, bytes, "application/zip"));
        } else {
            FakeServer::Script raw;
            // Without a Content-Length the body ends where the connection closes, so the client
            // has no total to work out a percentage from.
            raw.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nConnection: close\r\n\r\n" + bytes;
            h->server.on(QStringLiteral("GET /pkg.zip"), raw);
        }
        // Upper case on purpose: the digest check must not depend on the case of the hex digits.
        auto *screen = screenWithNewer(digestOf(bytes).toUpper());
        runTask(screen->_install());

        QCOMPARE(windows->processes.exitCode, std::optional<int>(0)); // handed over to the updater
        QCOMPARE(h->ui.messages.messages, QStringList());
        QVERIFY(seen.size() >= 3);
        // Finds the first state of the download itself, named after artifact_name. Its progress
        // must be 0.0, not unknown, whether or not a length follows.
        const auto started = std::find_if(seen.cbegin(), seen.cend(), [](const Seen &s) {
            return s.status == QStringLiteral("Hämtar Plocktorn-99.zip…");
        });
        QVERIFY(started != seen.cend());
        QCOMPARE(started->progress, std::optional<double>(0.0));
        const QStringList texts = statuses();
        // After a successful hand-over the last status stays; the screen does not return to the
        // text of the check.
        QCOMPARE(texts.constLast(), QStringLiteral("Verifierar och förbereder Windows-uppdateringen…"));
        if (announcedLength) {
            QVERIFY2(texts.contains(QStringLiteral("Hämtar uppdateringen 100 %")), qPrintable(texts.join(u'|')));
            QVERIFY(std::any_of(seen.cbegin(), seen.cend(), [](const Seen &s) { return s.progress == 1.0; }));
        } else {
            QVERIFY(texts.filter(QStringLiteral("Hämtar uppdateringen ")).isEmpty()); // no percentage ever
            // Starts one entry later because the first state still has 0.0. Once data arrives
            // without a total, the fraction must stay empty.
            QVERIFY(std::all_of(started + 1, seen.cend(), [](const Seen &s) { return !s.progress; }));
        }
        // The last entry is left out, since it may already show the state after the install has
        // ended. In the states before it the screen must be busy, with no new check allowed.
        for (qsizetype i = 0; i + 1 < seen.size(); ++i) {
            QVERIFY(seen[i].installing);
            QVERIFY(!seen[i].canCheck);
        }
        QVERIFY(!screen->installing());
        // The fraction is cleared at the end, so a later install does not start from an old 100 %.
        QVERIFY(screen->progressIndeterminate());
        QVERIFY(screen->canCheck());
    }

    void installFailures_data()
    {
        QTest::addColumn<QString>("digest");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("updater");
        QTest::addColumn<QString>("message");

        const QString right = digestOf(package());
        // Has the form of a real digest, 64 hex digits, so it is the comparison that fails and not
        // the format.
        QTest::newRow("wrong digest") << QString(64, u'a') << 200 << QByteArray("ready")
                                      << QStringLiteral(
                                             "Exception: Uppdateringspaketet klarade inte SHA-256-kontrollen.");
        // A missing digest ends the install with the same message as a wrong one; the package is
        // not taken unchecked.
        QTest::newRow("no digest") << QString() << 200 << QByteArray("ready")
                                   << QStringLiteral("Exception: Uppdateringspaketet klarade inte SHA-256-kontrollen.");
        QTest::newRow("download refused") << right << 404 << QByteArray("ready")
                                          << QStringLiteral("Exception: Kunde inte hämta uppdateringen (404).");
        // Download and digest are both right here, so the failure can come only from the step
        // after them.
        QTest::newRow("updater failed")
            << right << 200 << QByteArray("failed")
            << QStringLiteral("Exception: FORBEREDELSEFEL: Fel version i paketet. Forvantad 9.9.9+999, hittade 0.1.");
    }

    void installFailures()
    {
        QFETCH(QString, digest);
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, updater);
        // There newer() would stay false and screenWithNewer() would wait until it timed out.
        if (keyed() && digest.isEmpty())
            QSKIP("a build with a key never offers a manifest without a digest: nothing in it is signed");
        qputenv("STANDIN_UPDATER", updater);
        h->server.on(QStringLiteral("GET /pkg.zip"), FakeServer::json(httpStatus, package(), "application/zip"));
        auto *screen = screenWithNewer(digest.isEmpty() ? std::nullopt : std::optional<QString>(digest));
        runTask(screen->_install());
        qunsetenv("STANDIN_UPDATER");

        // No exit code means that the app was not asked to quit, so the user keeps a running
        // program.
        QCOMPARE(windows->processes.exitCode, std::nullopt);
        // value(0) gives an empty string for an empty list, so a missing message fails the
        // comparison instead of reading past the end.
        QTEST(h->ui.messages.messages.value(0), "message");
        QCOMPARE(h->ui.messages.messages.size(), 1);
        QCOMPARE(screen->status(), QStringLiteral("Installationen kunde inte startas."));
        QVERIFY(!screen->installing());
        QVERIFY(screen->progressIndeterminate());
        QVERIFY(screen->canCheck());
        QCOMPARE(screen->installLabel(), QStringLiteral("Installera 99.0.0+1")); // may be tried again
    }

#if PLOCKTORN_TEST_SIGNING
    // With a publisher's key the screen offers only a signed, newer build.
    void signedBuild_data()
    {
        // This is the version that gets signed. In the tampered row the manifest announces another
        // one.
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("tampered");
        QTest::addColumn<QString>("status");
        QTest::newRow("signed and newer") << kNewer << false << QStringLiteral("Ny version 99.0.0+1 finns.");
        QTest::newRow("changed after signing")
            << kNewer << true << QStringLiteral("Uppdateringen är inte signerad av Plocktornets utgivare.");
        QTest::newRow("signed but older") << QStringLiteral("0.1.0+1") << false
                                          << QStringLiteral("Uppdateringen är äldre än den installerade versionen.");
    }
    void signedBuild()
    {
        QFETCH(QString, version);
        QFETCH(bool, tampered);
        QFETCH(QString, status);
        // A pair of its own for the row, passed to the screen below, so the test works whether or
        // not the build has a key.
        const updatesignature::KeyPair key = updatesignature::newKeyPair();
        const QString digest = digestOf(package());
        // The address, digest and size must be the ones the manifest carries, or the untouched
        // rows would be refused too.
        const QByteArray signature = updatesignature::sign(
            key.privatePem, updatesignature::canonicalText(version, "/pkg.zip", digest, package().size()));
        h->server.onJson(
            kManifest, 200,
            ScreenHarness::json(manifest(
                tampered ? QStringLiteral("99.0.0+2") : version,
                {{"sha256", digest}, {"size", package().size()}, {"signature", QString::fromLatin1(signature)}})));
        h->server.on(QStringLiteral("GET /pkg.zip"), FakeServer::json(200, package(), "application/zip"));
        auto *screen = h->open<AppUpdateScreen>(h->server.baseUrl(), &windows->processes, QString(), key.publicKey);
        // Waits for latest() and not newer(): a refused manifest is still kept as the latest
        // answer, but two of the rows never become newer.
        QTRY_VERIFY(screen->latest());
        QCOMPARE(screen->status(), status);
        QCOMPARE(screen->signatureNote(), QString());
        const bool offered = status.startsWith(QStringLiteral("Ny version"));
        QCOMPARE(screen->newer(), offered);
        QCOMPARE(screen->installLabel().isEmpty(), !offered);
        // Called even when nothing is offered. It must then do nothing: no exit code, and no
        // request for the package.
        runTask(screen->_install());
        QCOMPARE(windows->processes.exitCode, offered ? std::optional<int>(0) : std::nullopt);
        QCOMPARE(h->server.count(QStringLiteral("GET /pkg.zip")), offered ? 1 : 0);
    }
#endif

    // A package transfer that stops gives the buttons back with a reason.
    void stalledDownloadEnds()
    {
        WindowsUpdateService::Timing timing;
        // Short enough for a test. The message counts in whole seconds, so 300 ms is shown as 1.
        timing.stallMs = 300;
        WindowsUpdateService::setTiming(timing);
        // Promises 5000000 bytes, sends 1000 and holds the connection open. The transfer neither
        // completes nor breaks, so only the stall limit can end it.
        RawServer stalling({{{0, RawServer::head("200 OK", {"Content-Length: 5000000"}) + QByteArray(1000, 'p')}},
                            RawServer::End::Hold});
        h->server.onJson(
            kManifest, 200,
            ScreenHarness::json(manifest(
                kNewer, {{"download_url", stalling.baseUrl() + "/pkg.zip"}, {"sha256", digestOf(package())}})));
        auto *screen = openScreen();
        QTRY_VERIFY(screen->newer());
        runTask(screen->_install());
        // The timing is set on the class, not on one screen, so it is put back before the
        // comparisons, which may leave the test early.
        WindowsUpdateService::setTiming({});
        QCOMPARE(h->ui.messages.messages,
                 QStringList{QStringLiteral("Hämtningen av uppdateringen stannade: inget kom fram på 1 sekund.")});
        QCOMPARE(screen->status(), QStringLiteral("Installationen kunde inte startas."));
        QVERIFY(screen->canCheck());
        QVERIFY(!screen->installing());
    }

    // The system's own screen: away from Windows the button explains instead of installing.
    void installNeedsWindows()
    {
#ifdef Q_OS_WIN
        QSKIP("installing works here");
#endif
        h->server.onJson(kManifest, 200, ScreenHarness::json(manifest(kNewer, {{"sha256", digestOf(package())}})));
        auto *screen = h->open<AppUpdateScreen>(h->server.baseUrl());
        QTRY_VERIFY(screen->newer());
        QVERIFY(!screen->installNote().isEmpty());
        QCOMPARE(screen->installNote(), updatetexts::installUnavailableReason());
        QVERIFY(screen->installNote().contains(QStringLiteral("Windows")));
        // Recording starts after the check has finished, so an entry in the list could come only
        // from install().
        record(screen);
        screen->install();
        QCOMPARE(h->ui.messages.messages, QStringList{screen->installNote()});
        QCOMPARE(seen.size(), 0); // neither installing nor a new status
        QCOMPARE(screen->status(), QStringLiteral("Ny version 99.0.0+1 finns."));
        QCOMPARE(h->server.count(QStringLiteral("GET /pkg.zip")), 0);
    }

    void referenceServerAnnouncesNewerBuild()
    {
        ReferenceServer server;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The server runs as its own process, so the key file reaches it through the environment.
        if (keyed()) // its demo update signed with the build's key
            environment.insert(QStringLiteral("PLOCKTORN_UPDATE_KEY"), signingKeyFile());
        const QString base = server.start({}, environment);
        // An empty address means that the server did not start.
        QVERIFY(!base.isEmpty());
        auto *screen = h->open<AppUpdateScreen>(base + QStringLiteral("/"));
        // More than the macro's usual five seconds, because a real server process has to answer.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->checking(), 15000);
        QCOMPARE(h->ui.messages.messages, QStringList());
        QVERIFY(screen->newer());
        // The server chooses the version, so the expected text is built from the answer and not
        // from kNewer.
        QCOMPARE(screen->status(), QStringLiteral("Ny version %1 finns.").arg(screen->latest()->version));
        QCOMPARE(screen->installHeading(), QStringLiteral("Ny Windows-version finns"));
        QVERIFY(screen->latest()->download_url.startsWith(base + QStringLiteral("/downloads/")));
        QVERIFY(screen->latest()->sha256);
        QCOMPARE(screen->latestLines().size(), 3); // version, published, size
        QVERIFY(screen->fileLine().startsWith(QStringLiteral("Fil: Plocktorn-")));
        server.stop();
    }

    // The page in a real window: the found build, then a download with and without a fraction.
    void pageInAWindow()
    {
        const QByteArray bytes = package();
        // Announces the full length but sends two fifths of it, so progress comes to rest at 40 %.
        // Integer division may drop part of a byte, which leaves the fraction a hair below 0.4;
        // the comparison of the bar's value therefore rounds.
        TrickleServer known("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(bytes.size()) + "\r\n",
                            bytes.left(bytes.size() * 2 / 5));
        TrickleServer unknown("HTTP/1.1 200 OK\r\nConnection: close\r\n", bytes.left(1000));
        const auto announcing = [&](const QString &url) {
            return ScreenHarness::json(manifest(kNewer,
                                                {{"download_url", url},
                                                 {"sha256", digestOf(bytes)},
                                                 {"published_at", QStringLiteral("2025-09-01 08:00")},
                                                 {"size_text", QStringLiteral("1 MB")},
                                                 {"artifact_name", QStringLiteral("Plocktorn-99-windows.zip")}}));
        };
        // The screens below ask in turn: the system's one (twice), then two that may install.
        for (const TrickleServer *server : {&known, &known, &known, &unknown})
            h->server.onJson(kManifest, 200, announcing(server->url()));

        // As the settings screen makes it: on Linux the install button explains.
        auto *system = h->open<AppUpdateScreen>(h->server.baseUrl());
        QTRY_VERIFY(system->newer());
        {
            // The engine owns the window. The inner block ends both before the next screen opens
            // one.
            const auto engine = showPage(system);
            QQuickItem *root = rootOf(*engine);
            QVERIFY(root);
            for (const QString &text :
                 {QStringLiteral("Appuppdatering"), QStringLiteral("Plocktorn ") + currentVersion(),
                  QStringLiteral("Ny version 99.0.0+1 finns."), QStringLiteral("Senaste version: 99.0.0+1"),
                  QStringLiteral("Publicerad: 2025-09-01 08:00"), QStringLiteral("Storlek: 1 MB"),
                  QStringLiteral("Fil: Plocktorn-99-windows.zip"), QStringLiteral("Ny Windows-version finns"),
                  system->installText(), QStringLiteral("Installera 99.0.0+1"), system->installNote(),
                  system->signatureNote()}) {
                // An empty text is skipped, as findIn() would match an item that has no text.
                // signatureNote(), for one, is empty in a keyed build.
                if (!text.isEmpty())
                    QVERIFY2(findIn(root, text), qPrintable(text));
            }
            QVERIFY(!findProgressBar(root));
            screenshot(root->window(), QStringLiteral("app-update-newer"));

            QQuickItem *checkButton = findIn(root, QStringLiteral("Sök efter uppdateringar nu"));
            QVERIFY(checkButton && checkButton->isEnabled());
            // Emits the button's signal by name, so the page's own handler runs without a mouse
            // position having to be worked out.
            QMetaObject::invokeMethod(checkButton, "clicked");
            QTRY_COMPARE(h->server.count(kManifest), 2);
            // The second check must be over before the screen closes, so that the next screen gets
            // the third answer.
            QTRY_VERIFY(!system->checking());
            h->ui.navigator.close(system);
        }

        // The order must follow the last two manifests queued above: first the server that gives a
        // length, then the one that doesn't. Without a length the status already reads
        // "Verifierar…" while data is still awaited.
        const struct {
            const char *status;
            bool indeterminate;
            QString shot;
        } downloads[] = {{"Hämtar uppdateringen 40 %", false, QStringLiteral("app-update-downloading")},
                         {"Verifierar och förbereder Windows-uppdateringen…", true,
                          QStringLiteral("app-update-downloading-no-length")}};
        for (const auto &download : downloads) {
            auto *screen = openScreen();
            QTRY_VERIFY(screen->newer());
            const auto engine = showPage(screen);
            QQuickItem *root = rootOf(*engine);
            QVERIFY(root);
            // Not runTask(screen->_install()), which would wait for an end that does not come.
            screen->install(); // the download never ends
            QTRY_COMPARE(screen->status(), QString::fromUtf8(download.status));
            QQuickItem *bar = findProgressBar(root);
            QVERIFY(bar);
            QCOMPARE(bar->property("indeterminate").toBool(), download.indeterminate);
            if (!download.indeterminate)
                QCOMPARE(qRound(bar->property("value").toDouble() * 100), 40);
            QVERIFY(findIn(root, QString::fromUtf8(download.status)));
            // While the download runs both buttons stay visible but disabled, so neither a check
            // nor a second install can start.
            QVERIFY(!findIn(root, QStringLiteral("Sök efter uppdateringar nu"))->isEnabled());
            QVERIFY(!findIn(root, QStringLiteral("Installera 99.0.0+1"))->isEnabled());
            screenshot(root->window(), download.shot);
            h->ui.navigator.close(screen); // whatever the download does now is dropped
        }

        // Covers the three pages shown above, so one QML warning from any of them fails the test.
        const QStringList warnings = takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
    }

    // Markup in the manifest is drawn as written on the labels, the install button and its
    // tooltip: drawn as markup, the version on the button ended the program.
    void manifestMarkupIsDrawnAsWritten()
    {
        MarkupProbe probe;
        // The markup follows the build number, and the version must still compare as newer for the
        // button to appear.
        const QString version = kNewer + probe.text(QStringLiteral("version"));
        h->server.onJson(kManifest, 200,
                         ScreenHarness::json(manifest(version,
                                                      {{"sha256", digestOf(package())},
                                                       {"published_at", probe.text(QStringLiteral("date"))},
                                                       {"size_text", probe.text(QStringLiteral("size"))},
                                                       {"artifact_name", probe.text(QStringLiteral("file"))}})));
        // As the settings screen makes it: on Linux the install button's tooltip explains.
        auto *screen = h->open<AppUpdateScreen>(h->server.baseUrl());
        QTRY_VERIFY(screen->newer());
        const auto engine = showPage(screen);
        QQuickItem *root = rootOf(*engine);
        QVERIFY(root);
        // Matches the label with its markup characters intact; a label that had dropped or escaped
        // them would not be found.
        QQuickItem *install = findIn(root, QStringLiteral("Installera ") + version);
        QVERIFY(install);
        QVERIFY(findIn(root, QStringLiteral("Senaste version: ") + version));
        QVERIFY(!screen->installNote().isEmpty());
        // The tooltip as a hover shows it (this platform gives buttons no hover).
        QObject *tip = nullptr;
        // A tooltip is a popup and not an item, so findVisible() can't reach it; it is looked up
        // among the button's plain object children.
        for (QObject *child : install->children()) {
            if (child->inherits("QQuickToolTip"))
                tip = child;
        }
        QVERIFY(tip);
        QCOMPARE(tip->property("text").toString(), screen->installNote());
        tip->setProperty("visible", true);
        // "opened" turns true when the opening transition is over, so the screenshot shows the
        // finished tooltip.
        QTRY_VERIFY(tip->property("opened").toBool());
        screenshot(root->window(), QStringLiteral("app-update-markup"));
        // Gives a request caused by the markup time to arrive before the count is read.
        QTest::qWait(300);
        QCOMPARE(probe.requests(), 0);
    }

private:
    // The caller must keep the returned engine for as long as it uses the page, because the window
    // and its items go with it.
    std::unique_ptr<QQmlApplicationEngine> showPage(AppUpdateScreen *screen)
    {
        enableAccessibility();
        auto engine = std::make_unique<QQmlApplicationEngine>();
        configureEngine(*engine);
        // Has to come before loadData(): updateScreen is a required property, and without a value
        // the window would not be created.
        engine->setInitialProperties({{QStringLiteral("updateScreen"), QVariant::fromValue(screen)}});
        engine->loadData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Plocktornet
ApplicationWindow {
    required property AppUpdateScreen updateScreen
    width: 720; height: 760; visible: true
    Material.theme: Material.Light
    font.capitalization: Font.MixedCase // as the app's main window
    AppUpdatePage { anchors.fill: parent; screen: updateScreen }
})");
        return engine;
    }

    // Gives null when the page failed to load, when its root is not a window, or when the window
    // was not exposed in time. Callers test for null before they search the tree.
    static QQuickItem *rootOf(QQmlApplicationEngine &engine)
    {
        auto *window
            = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        if (!window || !QTest::qWaitForWindowExposed(window))
            return nullptr;
        return window->contentItem();
    }

    // A failed save returns from here alone: the test is marked as failed, but its remaining steps
    // still run.
    void screenshot(QQuickWindow *window, const QString &name)
    {
        QVERIFY(saveScreenshot(window, name));
    }
};

int main(int argc, char **argv)
{
    // Must exist before the test creates windows or sockets and must outlive it, which the order
    // of these two locals ensures.
    QGuiApplication application(argc, argv);
    TestAppUpdateScreen test;
    // The number of failed tests becomes the exit code, so 0 means success.
    return QTest::qExec(&test, argc, argv);
}

#include "test_app_update_screen.moc"
