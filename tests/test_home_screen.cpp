/*
 * Drives HomeScreen against a scripted fake HTTP server and checks what it shows, sends and
 * stores. The harness holds the fake server, the workspace with its queue, the secrets, and a
 * record of dialogs, messages and opened screens. Where a case needs certain answers it scripts
 * the routes before the home opens, because opening starts a refresh on its own. Further
 * refreshes, ticks and navigation are then started by hand and awaited. A refresh checks the
 * health route and then loads finds and book lists, while a tick uploads queued captures first and
 * refreshes afterwards.
 */
#include "ScreenHarness.h"

#include "screens/FindDetailScreen.h"
#include "screens/HomeScreen.h"
#include "screens/PlaceholderScreen.h"
#include "screens/QueueScreen.h"
#include "services/WakeOnLan.h"
#include "services/WakeOnUpload.h"

#include "platform/Preferences.h"
#include "services/CaptureImportService.h"
#include "services/SettingsService.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLockFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <functional>

using HttpReply = plocktorn::http::HttpReply;

namespace {

// Routes are written as method, space and path, and serve both to script an answer and to count
// requests. The query is not part of the key: the finds request carries owner_id and is still
// found under this one.
const QString health = QStringLiteral("GET /health");
const QString finds = QStringLiteral("GET /api/finds");
const QString books = QStringLiteral("GET /api/booklists");
const QString create = QStringLiteral("POST /api/finds");

// Ids run in list order, so someFinds(11) gives F1 to F11 and a case can tell from the ids which
// rows the home took.
QList<QJsonObject> someFinds(int count)
{
    QList<QJsonObject> list;
    for (int i = 1; i <= count; ++i)
        list.append(ScreenHarness::find(QStringLiteral("F%1").arg(i)));
    return list;
}

// A count of 0 gives an empty JSON array, which is a proper answer meaning no entries, unlike a
// failed request.
QByteArray bookEntries(int count)
{
    QList<QJsonObject> list;
    for (int i = 1; i <= count; ++i)
        list.append(QJsonObject{{QStringLiteral("id"), i}, {QStringLiteral("title"), QStringLiteral("Bok %1").arg(i)}});
    return ScreenHarness::json(list);
}

// Owner 3 is the harness's signed-in user. No image paths are set, so a sync of this entry needs
// only the create and analyze routes to be scripted.
PendingFind capture(const QString &localId)
{
    PendingFind entry;
    entry.localId = localId;
    entry.ownerId = 3;
    entry.kind = QStringLiteral("auto");
    return entry;
}

} // namespace

class TestHomeScreen : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenHarness> h;

    // Calling this again while a home is open changes what its next refresh receives, which is how
    // a case moves from, say, 1 find to 2.
    void serveOnline(int findCount, int bookCount)
    {
        h->server.onJson(health, 200, R"({"status":"ok"})");
        h->server.onJson(finds, 200, ScreenHarness::json(someFinds(findCount)));
        h->server.onJson(books, 200, bookEntries(bookCount));
    }

    // Opens the home and waits for its first refresh.
    HomeScreen *openHome()
    {
        // The spy is attached after the open, which is early enough because the answers can only
        // arrive once wait() runs the event loop.
        auto *home = h->open<HomeScreen>(h->workspace());
        QSignalSpy refreshed(home, &HomeScreen::changed);
        // A timeout only warns, since QVERIFY returns without a value and cannot be used in a
        // function that returns a pointer. The caller's own checks then decide the case.
        if (!refreshed.wait(5000))
            qWarning("the first refresh did not finish");
        return home;
    }

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each case and each data row, so no scripts,
    // messages or counts carry over. The _data functions run before init() and must not touch h.
    void init() { h = std::make_unique<ScreenHarness>(); }
    void cleanup() { h.reset(); }

    void listsTheFirstEightAndCountsAll()
    {
        // Eleven finds are more than the eight rows the home lists: F1 to F8 become rows, while
        // the line of text still counts all 11.
        serveOnline(11, 4);
        HomeScreen *home = openHome();
        QVERIFY(home->online());
        QCOMPARE(home->latest()->count(), 8);
        QCOMPARE(home->latest()->keyAt(0), QStringLiteral("F1"));
        QCOMPARE(home->latest()->keyAt(7), QStringLiteral("F8"));
        QCOMPARE(home->findsLine(), QStringLiteral("11 fynd · bilder & analyser"));
        QCOMPARE(home->booksLine(), QStringLiteral("4 poster · önskelista & samling"));
        QCOMPARE(home->serverLabel(), QStringLiteral("Server"));
        QCOMPARE(home->chipText(), QStringLiteral("Server ansluten"));
        QCOMPARE(home->syncTitle(), QStringLiteral("Synk & uppladdningskö: 0"));
        QCOMPARE(home->syncLine(), QStringLiteral("Klienten har kontakt med servern"));
        // The owner asked for is the signed-in user.
        QCOMPARE(h->server.requestsTo(finds).first().queryValue(QStringLiteral("owner_id")), QStringLiteral("3"));
    }

    void rowTexts_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("price");
        // An explicit JSON null replaces the default title of the harness's find, which is
        // different from leaving the key out of the extra values.
        const QJsonValue null = QJsonValue::Null;
        // Without a verdict the title begins with the waiting word, without a summary the subtitle
        // falls back to the status, and without a price the text is empty.
        QTest::newRow("no verdict, no summary") << QJsonObject{} << "VÄNTAR · Fynd F1"
                                                << "Status: ready"
                                                << "";
        // The price is shown in whole kronor, so 149.5 becomes 150.
        QTest::newRow("verdict, summary, price")
            << QJsonObject{{"verdict", "buy"}, {"quick_summary", "Teakbyrå"}, {"asking_price", 149.5}}
            << "KÖP · Fynd F1"
            << "Teakbyrå"
            << "150 kr";
        QTest::newRow("no title shows the id")
            << QJsonObject{{"title", null}, {"verdict", "harvest_parts"}} << "PLOCKA DELAR · F1"
            << "Status: ready"
            << "";
        // A verdict the home does not know reads like none at all. The price shows that halves
        // round away from zero: -2.5 becomes -3, where adding a half and rounding down would give
        // -2.
        QTest::newRow("unknown verdict") << QJsonObject{{"verdict", "maybe"}, {"asking_price", -2.5}}
                                         << "VÄNTAR · Fynd F1"
                                         << "Status: ready"
                                         << "-3 kr";
    }

    void rowTexts()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, price);
        h->server.onJson(health, 200, "{}");
        h->server.onJson(finds, 200, ScreenHarness::json(QList<QJsonObject>{ScreenHarness::find("F1", extra)}));
        h->server.onJson(books, 200, "[]");
        HomeScreen *home = openHome();
        RowModel *rows = home->latest();
        QCOMPARE(rows->count(), 1);
        QCOMPARE(rows->data(rows->index(0), rows->role("title")).toString(), title);
        QCOMPARE(rows->data(rows->index(0), rows->role("subtitle")).toString(), subtitle);
        QCOMPARE(rows->data(rows->index(0), rows->role("price")).toString(), price);
    }

    // An unreachable server turns the screen offline and keeps what it knew; a list
    // that fails while the server answers keeps only that value.
    void keepsTheLastKnownValues()
    {
        serveOnline(3, 2);
        HomeScreen *home = openHome();
        QCOMPARE(home->finds().size(), 3);

        // The entry goes straight into the queue behind the open home. The pending count is local,
        // so the next refresh must raise it to 1 even though the server is down.
        runTask(h->workspace()->queue().add(capture(QStringLiteral("q1"))));
        // A health answer of 503 counts as offline just as a lost connection does, although the
        // server did reply.
        h->server.onJson(health, 503, "{}");
        runTask(home->_refresh());
        QVERIFY(!home->online());
        QCOMPARE(home->finds().size(), 3);
        QCOMPARE(home->latest()->count(), 3);
        QCOMPARE(home->bookCount(), 2);
        QCOMPARE(home->pendingCount(), 1);
        QCOMPARE(home->serverLabel(), QStringLiteral("Server offline"));
        QCOMPARE(home->chipText(), QStringLiteral("Server offline"));
        QCOMPARE(home->syncLine(), QStringLiteral("Lokala poster väntar tills servern nås"));

        // No answer at all: the connection is dropped.
        FakeServer::Script dropped;
        dropped.drop = true;
        h->server.on(health, dropped);
        runTask(home->_refresh());
        QVERIFY(!home->online());
        QCOMPARE(home->finds().size(), 3);

        // Back online: the finds list fails, the book list still loads.
        h->server.onJson(health, 200, "{}");
        // The two lists load independently: the failed finds request leaves 3 finds standing,
        // while the book count still moves from 2 to 5.
        h->server.onJson(finds, 500, R"({"detail":"nere"})");
        h->server.onJson(books, 200, bookEntries(5));
        runTask(home->_refresh());
        QVERIFY(home->online());
        QCOMPARE(home->finds().size(), 3);
        QCOMPARE(home->bookCount(), 5);
    }

    // Until the first refresh has an answer the home claims nothing: not offline, not
    // 0 finds, not an empty list. It says offline only once the health check got none.
    void claimsNothingBeforeTheFirstAnswer_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("findsLine");
        QTest::addColumn<int>("rows");
        QTest::newRow("the server answers") << true << "online"
                                            << "Server ansluten"
                                            << "2 fynd · bilder & analyser" << 2;
        QTest::newRow("no answer") << false << "offline"
                                   << "Server offline"
                                   << "0 fynd · bilder & analyser" << 0;
    }
    void claimsNothingBeforeTheFirstAnswer()
    {
        QFETCH(bool, answers);
        FakeServer::Script check;
        check.reply = FakeServer::json(200, R"({"status":"ok"})");
        check.drop = !answers;
        // The delay holds back the first health answer, so the checks of the waiting texts below
        // run while the home still has nothing to go on.
        check.delayMs = 300;
        h->server.on(health, check);
        // Both lists are scripted in either data row. When the check is dropped, the 0 finds
        // therefore come from the failed check and not from lists that were missing.
        h->server.onJson(finds, 200, ScreenHarness::json(someFinds(2)));
        h->server.onJson(books, 200, bookEntries(1));
        // Opened directly, because openHome() would wait for the first refresh and miss the very
        // state this case looks at.
        auto *home = h->open<HomeScreen>(h->workspace());
        QVERIFY(!home->online());
        QCOMPARE(home->connection(), QStringLiteral("checking"));
        QCOMPARE(home->serverLabel(), QStringLiteral("Ansluter…"));
        QCOMPARE(home->chipText(), QStringLiteral("Ansluter till servern…"));
        QCOMPARE(home->findsLine(), QStringLiteral("Hämtar fynd…"));
        QCOMPARE(home->booksLine(), QStringLiteral("Hämtar poster…"));
        QCOMPARE(home->syncTitle(), QStringLiteral("Synk & uppladdningskö"));
        QCOMPARE(home->syncLine(), QStringLiteral("Kontaktar servern…"));
        QCOMPARE(home->latestEmptyText(), QStringLiteral("Hämtar senaste fynd…"));
        QVERIFY(!home->settled());

        // Only a finished first refresh settles the home, whichever way it went. After that the
        // texts may state numbers, even 0.
        QTRY_VERIFY(home->settled());
        QTRY_COMPARE(home->connection() != QLatin1String("checking"), true);
        QFETCH(QString, connection);
        QFETCH(QString, chip);
        QFETCH(QString, findsLine);
        QFETCH(int, rows);
        QCOMPARE(home->connection(), connection);
        QCOMPARE(home->chipText(), chip);
        QCOMPARE(home->findsLine(), findsLine);
        QCOMPARE(home->latest()->count(), rows);
        QCOMPARE(home->syncTitle(), QStringLiteral("Synk & uppladdningskö: 0"));
        if (rows == 0)
            QCOMPARE(home->latestEmptyText(), QStringLiteral("Inga serverfynd ännu."));
    }

    // A list answer lost while the server answers is not an outage: a health probe at
    // once decides, and only a failed one turns the app offline (the kept list then).
    void aLostListAnswerProbesBeforeGoingOffline_data()
    {
        QTest::addColumn<bool>("probeAnswers");
        QTest::newRow("the probe answers") << true;
        QTest::newRow("the probe gets no answer") << false;
    }
    void aLostListAnswerProbesBeforeGoingOffline()
    {
        QFETCH(bool, probeAnswers);
        serveOnline(3, 2);
        HomeScreen *home = openHome();
        QCOMPARE(home->finds().size(), 3);
        FakeServer::Script dropped;
        dropped.drop = true;
        h->server.on(finds, dropped);
        // Health scripts are answered in turn. The first lets the refresh get as far as the lists,
        // and the second, added below, answers the probe that the lost finds request sets off.
        h->server.onJson(health, 200, "{}"); // the refresh's own check
        if (probeAnswers)
            h->server.onJson(health, 200, "{}");
        else
            h->server.on(health, dropped);
        // Counted after the first refresh, so the rise below covers only this one: its own check
        // plus the probe makes at least two.
        const int checks = h->server.count(health);
        runTask(home->_refresh());
        QVERIFY(h->server.count(health) >= checks + 2); // a dropped request may be sent again once
        QCOMPARE(home->online(), probeAnswers);
        QCOMPARE(home->chipText(), probeAnswers ? QStringLiteral("Server ansluten") : QStringLiteral("Server offline"));
        // Reachability belongs to the workspace, so the outcome of the probe is recorded there as
        // well as in the home's own texts, and all of these must agree.
        QCOMPARE(h->workspace()->reachability().unreachable(), !probeAnswers);
        QCOMPARE(home->offline()->active(), !probeAnswers);
        QCOMPARE(home->finds().size(), 3);
        QCOMPARE(home->bookCount(), 2);
    }

    // A renewal the server refuses (a blocked user) ends the session: the home boots the
    // app again, to the sign-in page, and says why.
    void aRefusedRenewalBootsAgain()
    {
        serveOnline(2, 0);
        int boots = 0;
        // Set before the home opens, so that a boot during the first refresh would be counted too.
        // The check for 0 below rules that out.
        h->workspace()->setBootAgain([&boots] { ++boots; });
        HomeScreen *home = openHome();
        QCOMPARE(boots, 0);
        // The 401 on the finds makes the client try to renew the session. Only the second 401, on
        // the refresh route, is the refusal that ends it.
        h->server.onJson(finds, 401, R"({"detail":"Kontot är spärrat"})");
        h->server.onJson(QStringLiteral("POST /api/auth/refresh"), 401, R"({"detail":"Ogiltig"})");
        runTask(home->_refresh());
        // Polled, because the boot may be called slightly after the refresh task itself has
        // finished.
        QTRY_COMPARE(boots, 1);
        QCOMPARE(h->ui.messages.messages,
                 QStringList{QStringLiteral("Inloggningen gäller inte längre. Logga in igen.")});
        // The refused refresh token must be gone from the secrets, otherwise the next boot would
        // find a session and skip the sign-in page.
        QVERIFY(!h->env.secrets.values.contains(SessionService::refreshTokenKey));
        // A refresh that only fails (no renewal refused) boots nothing.
        h->server.onJson(finds, 500, R"({"detail":"nere"})");
        runTask(home->_refresh());
        // That nothing happens can only be shown by giving it time: a late boot call would arrive
        // during this wait.
        QTest::qWait(20);
        QCOMPARE(boots, 1);
    }

    void heading_data()
    {
        QTest::addColumn<std::optional<QString>>("displayName");
        QTest::addColumn<std::optional<QString>>("username");
        QTest::addColumn<QString>("heading");
        using Name = std::optional<QString>;
        QTest::newRow("display name") << Name("Cilla Lind") << Name("cilla") << "Arbetsyta · Cilla Lind";
        QTest::newRow("no display name") << Name() << Name("cilla") << "Arbetsyta · cilla";
        // An empty name is still a set value, so there is no fall back to the username as in the
        // row above, and the heading drops its separator as well.
        QTest::newRow("empty display name") << Name("") << Name("cilla") << "Arbetsyta";
        QTest::newRow("neither") << Name() << Name() << "Arbetsyta";
    }

    void heading()
    {
        QFETCH(std::optional<QString>, displayName);
        QFETCH(std::optional<QString>, username);
        // Both values are set before openHome() asks for the workspace, so the home has them from
        // its first text on.
        h->settings.displayName = displayName;
        h->settings.username = username;
        HomeScreen *home = openHome();
        QFETCH(QString, heading);
        QCOMPARE(home->heading(), heading);
        // "Arbetsyta · " is 12 characters long, so mid(12) of "Arbetsyta · Cilla Lind" leaves
        // "Cilla Lind". A heading without a name must give an empty drawer name.
        QCOMPARE(home->drawerName(), heading == QLatin1String("Arbetsyta") ? QString() : heading.mid(12));
    }

    void tickWithEmptyQueueOnlyRefreshes()
    {
        serveOnline(1, 0);
        HomeScreen *home = openHome();
        // With a server that answers, each refresh makes one health request, so the rise in this
        // count tells how many refreshes a tick caused.
        const int checks = h->server.count(health);
        serveOnline(2, 0);
        runTask(home->_backgroundTick());
        QCOMPARE(h->server.count(create), 0);
        QCOMPARE(h->server.count(health), checks + 1);
        QCOMPARE(home->finds().size(), 2);
    }

    void tickSyncsThenRefreshes_andATickDuringItDoesNothing()
    {
        serveOnline(0, 0);
        HomeScreen *home = openHome();
        runTask(h->workspace()->queue().add(capture(QStringLiteral("q1"))));
        FakeServer::Script created;
        created.reply = FakeServer::json(200, ScreenHarness::json(ScreenHarness::find("N1")));
        // The slow create answer keeps the first tick inside its upload long enough for the second
        // one to run and return.
        created.delayMs = 400;
        h->server.on(create, created);
        h->server.onJson(QStringLiteral("POST /api/finds/N1/analyze"), 200, "{}");
        const int checks = h->server.count(health);

        // A QCoro task starts running when it is called, so holding it unawaited lets the first
        // tick go on while the second is tried.
        auto first = home->_backgroundTick();
        QTRY_VERIFY(home->backgroundSyncRunning());
        runTask(home->_backgroundTick()); // returns at once: no sync, no refresh
        // No new health request yet: the second tick skipped its refresh, and the first is still
        // uploading and has not come to its own.
        QCOMPARE(h->server.count(health), checks);
        runTask(std::move(first));

        QVERIFY(!home->backgroundSyncRunning());
        QCOMPARE(h->server.count(create), 1);
        // One more check in total proves that the second tick was dropped and not merely put off
        // until the first was done.
        QCOMPARE(h->server.count(health), checks + 1);
        QCOMPARE(home->pendingCount(), 0);
        QVERIFY(runTask(h->workspace()->queue().load()).isEmpty());
    }

    // With the switch on and Wake-on-LAN set up, a tick with ready captures and a silent
    // server wakes it first (the sync card says so), then syncs.
    void tickWakesASleepingServerBeforeItSyncs()
    {
        serveOnline(0, 0);
        HomeScreen *home = openHome();
        runTask(h->workspace()->queue().add(capture(QStringLiteral("q1"))));
        h->server.onJson(create, 200, ScreenHarness::json(ScreenHarness::find("N1")));
        h->server.onJson(QStringLiteral("POST /api/finds/N1/analyze"), 200, "{}");
        // Both the switch and the stored Wake-on-LAN settings are needed before a tick considers
        // waking anything.
        WakeOnUpload::setEnabled(true);
        wakeonlan::storeSettings(QStringLiteral("127.0.0.1"), 9, QStringLiteral("AA:BB:CC:DD:EE:FF"));
        int wakes = 0;
        // The rule is built from functions, so its probe can report a silent server while the fake
        // server goes on answering the upload. The injected wake counts its calls and sends
        // nothing on the network.
        auto rule
            = std::make_unique<WakeOnUpload>([] { return qint64(0); }, []() -> QCoro::Task<bool> { co_return false; },
                                             [&wakes](std::function<bool()>) -> QCoro::Task<bool> {
                                                 ++wakes;
                                                 // The pause keeps the wake under way long enough for
                                                 // the polling below to see the text on the sync
                                                 // card. With an immediate return it could come and
                                                 // go between two looks.
                                                 QTimer pause;
                                                 pause.setSingleShot(true);
                                                 pause.start(200);
                                                 co_await pause;
                                                 co_return true;
                                             });
        // The home takes ownership of the rule. It is replaced before the tick starts, because the
        // tick uses whichever rule it finds.
        home->setWakeOnUpload(std::move(rule));

        auto tick = home->_backgroundTick();
        QTRY_COMPARE(home->syncLine(), WakeOnUpload::wakingText);
        QCOMPARE(h->server.count(create), 0); // nothing is sent before the server is awake
        runTask(std::move(tick));
        QCOMPARE(wakes, 1);
        QCOMPARE(h->server.count(create), 1);
        // The waking text must give way again once the tick is over, or the card would go on
        // announcing a wake that has ended.
        QVERIFY(home->syncLine() != WakeOnUpload::wakingText);
    }

    // The home may be freed while its tick waits for the queue: the wake rule (a member)
    // must not be reached afterwards.
    void tickOfAFreedHomeWakesNothing()
    {
        serveOnline(0, 0);
        HomeScreen *home = openHome();
        runTask(h->workspace()->queue().add(capture(QStringLiteral("q1"))));
        WakeOnUpload::setEnabled(true);
        wakeonlan::storeSettings(QStringLiteral("127.0.0.1"), 9, QStringLiteral("AA:BB:CC:DD:EE:FF"));
        int probes = 0;
        // Here the probe is what gets counted. It would be the first sign that the tick had
        // reached the rule after the home was gone.
        home->setWakeOnUpload(
            std::make_unique<WakeOnUpload>([] { return qint64(0); },
                                           [&probes]() -> QCoro::Task<bool> {
                                               ++probes;
                                               co_return false;
                                           },
                                           [](std::function<bool()>) -> QCoro::Task<bool> { co_return false; }));

        // Another process holds the queue: the tick waits in its load.
        QLockFile other(LocalQueueService::lockFilePath());
        // A zero timeout means the lock is taken now or not at all. A second QLockFile on the same
        // path blocks the queue's own, even within one process.
        QVERIFY(other.tryLock(0));
        auto tick = home->_backgroundTick();
        // Gives the tick time to get as far as the held lock and suspend there.
        QTest::qWait(50);
        // The home has to go before the lock is released: in the other order the load could finish
        // with the home still alive, and the case would prove nothing.
        delete home;
        other.unlock();
        // The task is held outside the home, so it can still be awaited. It must run to its end
        // and neither hang nor touch the freed screen.
        runTask(std::move(tick));
        QCOMPARE(probes, 0);
        QCOMPARE(h->server.count(create), 0);
    }

    // A queue that does not read takes only the sync card: the server chip, the finds and
    // the counts go on; the card says why and offers to set the queue aside.
    void aDamagedQueueKeepsTheRestOfTheHome()
    {
        // The JSON breaks off inside the list of image paths, so the text as a whole cannot be
        // parsed and no entry can be read from it.
        const QString damaged = QStringLiteral(R"([{"local_id":"x","owner_id":3,"kind":"auto","image_paths":["a.jpg")");
        {
            // The block closes the preferences after the commit, before the home opens and reads
            // the queue.
            auto prefs = openPreferences();
            prefs->setValue(LocalQueueService::queueKey, damaged);
            commitPreferences(*prefs);
        }
        // A photo in the capture folder, named after the damaged entry's local id. Setting the
        // queue aside must leave it in place, as the last check shows.
        const QString photoCopy = QDir(CaptureImportService::defaultCaptureFolder()).filePath("x-1.png");
        QVERIFY(QDir().mkpath(CaptureImportService::defaultCaptureFolder()));
        QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(photoCopy));
        serveOnline(3, 2);
        HomeScreen *home = openHome();
        QVERIFY(home->online());
        QCOMPARE(home->chipText(), QStringLiteral("Server ansluten"));
        QCOMPARE(home->finds().size(), 3);
        QCOMPARE(home->bookCount(), 2);
        QVERIFY2(home->syncLine().startsWith(QStringLiteral("Uppladdningskön kunde inte läsas: ")),
                 qPrintable(home->syncLine()));
        QVERIFY(home->queueDamaged());
        // Going from 3 to 4 finds shows that a tick still refreshes when it cannot read the queue
        // and so has nothing to sync.
        serveOnline(4, 2);
        runTask(home->_backgroundTick());
        QCOMPARE(home->finds().size(), 4);

        // No value stands for a cancelled dialog. The queue must then stay as it was, with no
        // saved file written.
        h->ui.dialogs.answer(std::nullopt); // "Avbryt"
        runTask(home->_setQueueAside());
        QVERIFY(home->queueDamaged());
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(QDir(data).entryList({QStringLiteral("uppladdningsko-*")}, QDir::Files).isEmpty());

        // An empty map is still an answer, so it confirms the dialog where std::nullopt cancelled
        // it.
        h->ui.dialogs.answer(QVariantMap());
        runTask(home->_setQueueAside());
        QCOMPARE(h->ui.dialogs.requests.last().args.value("title").toString(),
                 QStringLiteral("Spara undan kön och börja om?"));
        const QStringList saved = QDir(data).entryList({QStringLiteral("uppladdningsko-*")}, QDir::Files);
        QCOMPARE(saved.size(), 1);
        QFile file(QDir(data).filePath(saved.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The saved file holds the stored text unchanged, broken end included, so nothing that was
        // in the queue is lost by starting over.
        QCOMPARE(QString::fromUtf8(file.readAll()), damaged);
        QCOMPARE(h->ui.messages.messages,
                 QStringList{QStringLiteral("Kön sparades undan i %1 och börjar om tom.")
                                 .arg(QDir::toNativeSeparators(file.fileName()))});
        QVERIFY(!home->queueDamaged());
        QCOMPARE(home->syncLine(), QStringLiteral("Klienten har kontakt med servern"));
        QCOMPARE(home->pendingCount(), 0);
        QVERIFY(QFile::exists(photoCopy)); // no photo is deleted
    }

    // A failing sync is not shown; the flag is cleared and the screen refreshed.
    void tickSwallowsASyncFailure()
    {
        serveOnline(0, 0);
        HomeScreen *home = openHome();
        runTask(h->workspace()->queue().add(capture(QStringLiteral("q1"))));
        // The create request itself fails, so the capture must stay queued: the pending count of 1
        // below is what leaves it for a later tick.
        h->server.onJson(create, 500, R"({"detail":"nere"})");
        const int checks = h->server.count(health);
        runTask(home->_backgroundTick());
        QVERIFY(!home->backgroundSyncRunning());
        QCOMPARE(h->server.count(health), checks + 1);
        QCOMPARE(home->pendingCount(), 1);
        QVERIFY(h->ui.messages.messages.isEmpty());
    }

    void timerRunsUntilClosed()
    {
        serveOnline(0, 0);
        HomeScreen *home = openHome();
        QVERIFY(home->tickTimerActive());
        h->ui.navigator.close(home);
        QVERIFY(!home->tickTimerActive());
    }

    void navigation_data()
    {
        // The control is stored as a function, so that one test body can run a different method of
        // the home for each row.
        QTest::addColumn<std::function<void(HomeScreen *)>>("control");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("backToSalesMenu");
        using Control = std::function<void(HomeScreen *)>;
        // The argument "3" is the signed-in user's id, handed on to the screen that is to list
        // that user's entries.
        QTest::newRow("finds") << Control([](HomeScreen *s) { s->openFinds(); }) << "FindsScreen"
                               << "3" << false;
        QTest::newRow("book lists") << Control([](HomeScreen *s) { s->openBooklists(); }) << "BookListsScreen"
                                    << "3" << false;
        QTest::newRow("settings") << Control([](HomeScreen *s) { s->openSettings(); }) << "AppSettingsScreen"
                                  << "" << false;
        // openSales() without an argument means the queue view. The sales rows expect the drawer
        // to come back with its group open, since that is where the user left from.
        QTest::newRow("sales queue") << Control([](HomeScreen *s) { s->openSales(); }) << "SalesQueueScreen"
                                     << "queue" << true;
        QTest::newRow("sold") << Control([](HomeScreen *s) { s->openSales(QStringLiteral("sold")); })
                              << "SalesQueueScreen"
                              << "sold" << true;
        QTest::newRow("statistics") << Control([](HomeScreen *s) { s->openSalesStatistics(); })
                                    << "SalesStatisticsScreen"
                                    << "" << true;
    }

    void navigation()
    {
        QFETCH(std::function<void(HomeScreen *)>, control);
        QFETCH(QString, target);
        QFETCH(QString, argument);
        QFETCH(bool, backToSalesMenu);
        serveOnline(1, 0);
        HomeScreen *home = openHome();
        QSignalSpy drawer(home, &HomeScreen::drawerRequested);
        control(home);
        // The navigator also recorded the home itself, so one press makes two opened screens and
        // the last is the new one.
        QCOMPARE(h->ui.navigator.opened.size(), 2);
        Screen *opened = h->ui.navigator.opened.last().data();
        QVERIFY(opened);
        // A screen that is built opens as itself; the others as a page that names them.
        if (auto *placeholder = qobject_cast<PlaceholderScreen *>(opened)) {
            QCOMPARE(placeholder->target(), target);
            QCOMPARE(placeholder->argument(), argument);
            QVERIFY(placeholder->text().contains(placeholder->title()));
        } else {
            QCOMPARE(QString::fromLatin1(opened->metaObject()->className()), target);
        }

        // The spy starts after the screen has opened, so the single change it counts is the
        // refresh caused by coming back.
        QSignalSpy refreshed(home, &HomeScreen::changed);
        h->ui.navigator.close(opened);
        QTRY_COMPARE(refreshed.count(), 1); // refreshed on return
        QCOMPARE(home->salesExpanded(), backToSalesMenu);
        if (backToSalesMenu)
            QTRY_COMPARE(drawer.count(), 1);
        else
            QCOMPARE(drawer.count(), 0);
    }

    void findRowOpensTheDetailWithoutRefresh()
    {
        serveOnline(1, 0);
        HomeScreen *home = openHome();
        home->openFind(QStringLiteral("F1"));
        auto *opened = qobject_cast<FindDetailScreen *>(h->ui.navigator.opened.last().data());
        QVERIFY(opened);
        QCOMPARE(opened->publicId(), QStringLiteral("F1"));
        // Counted after the detail has opened, so a rise could only come from its closing.
        const int checks = h->server.count(health);
        h->ui.navigator.close(opened);
        // A refresh on return would send its health request within this wait. Checking at once
        // would pass even if one were on its way.
        QTest::qWait(100);
        QCOMPARE(h->server.count(health), checks);
    }

    void syncCardOpensTheQueueOnTheSharedEngine()
    {
        serveOnline(0, 0);
        HomeScreen *home = openHome();
        home->openQueue();
        auto *queue = qobject_cast<QueueScreen *>(h->ui.navigator.opened.last().data());
        QVERIFY(queue);
        // Unlike the find detail, the queue screen can change what the home counts, so closing it
        // must lead to one refresh.
        QSignalSpy refreshed(home, &HomeScreen::changed);
        h->ui.navigator.close(queue);
        QTRY_COMPARE(refreshed.count(), 1);
    }

    // Photos dropped onto the home become one capture; the counts follow.
    void droppedPhotosBecomeACapture()
    {
        // Puts the harness's user into the stored settings as well. The display name, user id and
        // username are dereferenced, so the harness must have all three set.
        runTask(SettingsService().save(*h->settings.displayName, h->settings.role, h->settings.serverUrl,
                                       *h->settings.userId, *h->settings.username));
        const QString path = QDir(h->env.dir.path()).filePath(QStringLiteral("foto.png"));
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(path));
        HomeScreen *home = openHome();
        // The answer is laid ready before the drop, because the dialog opens in the middle of the
        // awaited call.
        h->ui.dialogs.answer(QVariantMap());
        // Two addresses are dropped but only the local file counts: the web address is left out,
        // so one dialog leads to one capture with one image.
        runTask(home->_addDropped({QUrl::fromLocalFile(path), QUrl(QStringLiteral("http://127.0.0.1:9/x.png"))}));
        QCOMPARE(h->ui.dialogs.requests.size(), 1);
        QCOMPARE(home->pendingCount(), 1);
        const QList<PendingFind> queue = runTask(h->workspace()->queue().load());
        QCOMPARE(queue.size(), 1);
        QCOMPARE(queue.first().imagePaths.size(), 1);
        QVERIFY(QFile::exists(path));
    }

    // Opening and closing the sales group by hand is remembered.
    void salesGroupState()
    {
        HomeScreen *home = openHome();
        QSignalSpy changed(home, &HomeScreen::salesExpandedChanged);
        home->setSalesExpanded(true);
        // Setting the same value again must not signal: two calls with true give one change, and
        // the later false makes it two.
        home->setSalesExpanded(true);
        QCOMPARE(changed.count(), 1);
        home->setSalesExpanded(false);
        QCOMPARE(changed.count(), 2);
        QVERIFY(!home->salesExpanded());
    }
};

// A core application without a window system is enough, because the cases call the screen's
// methods and read its values directly, and QImage needs no display.
QTEST_GUILESS_MAIN(TestHomeScreen)
#include "test_home_screen.moc"
