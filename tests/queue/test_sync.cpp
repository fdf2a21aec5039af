// The sync engine against the loopback fake server: every step recorded before it is
// taken, resuming from what the entry says, failures written into the entry, one run
// at a time, and the progress it reports.

#include "FakeServer.h"
#include "TestEnv.h"

#include "platform/Preferences.h"
#include "services/ApiService.h"
#include "services/LocalQueueService.h"
#include "services/SyncService.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

using Script = FakeServer::Script;

// Replies are scripted by method and path. The F1 in the next two paths is the public_id that
// kCreated hands out, so uploads and analysis only reach their scripts if the app uses the id it
// was given.
const QString kCreate = QStringLiteral("POST /api/finds");
const QString kUpload = QStringLiteral("POST /api/finds/F1/images");
const QString kAnalyze = QStringLiteral("POST /api/finds/F1/analyze");
const QByteArray kCreated = R"({"public_id":"F1","kind":"auto","status":"new"})";

// Cuts the name out of the multipart body. With the marker at 100, ten characters long, the name
// starts at 110; for p3.jpg the closing quote is at 116, and 116 - 100 - 10 gives its six
// characters. A body without the marker gives an empty string.
QString sentPhotoName(const FakeServer::HttpRequest &request)
{
    const QByteArray marker = "filename=\"";
    const qsizetype at = request.body.indexOf(marker);
    if (at < 0)
        return QString();
    const qsizetype end = request.body.indexOf('"', at + marker.size());
    return QString::fromUtf8(request.body.mid(at + marker.size(), end - at - marker.size()));
}

// The body decides the error text the entry ends up with: a "detail" in the answer to a create is
// shown as it is, while "{}" leads to a general message with the status in it.
Script refusal(int status, const QByteArray &body)
{
    Script script;
    script.reply = FakeServer::json(status, body);
    return script;
}

// A delay holds the answer back and so keeps the request under way while the test does something
// else, such as starting a second run.
Script accepted(const QByteArray &body = "{}", int delayMs = 0)
{
    Script script;
    script.reply = FakeServer::json(200, body);
    script.delayMs = delayMs;
    return script;
}

// Stands in for the server's photo store: a keyed upload stores its photo once, and a
// repeat of the key gets the image stored the first time; without a key every upload
// is a new image.
struct PhotoStore {
    QStringList images; // the photo names, one per stored image
    // Maps a key to the index of its image; take() only asks whether the key is known.
    QHash<QByteArray, int> keys;

    void take(const FakeServer::HttpRequest &request)
    {
        const QByteArray key = request.header("Idempotency-Key");
        if (!key.isEmpty() && keys.contains(key))
            return;
        // The name goes in before the key, so the index is the new size less one: 0 for the first
        // photo. A repeated key has returned above and leaves the list as it is.
        images.append(sentPhotoName(request));
        if (!key.isEmpty())
            keys.insert(key, int(images.size()) - 1);
    }
};

} // namespace

// A test scripts the fake server's replies, puts entries into the real queue and runs a
// SyncService on both. It then compares what the server received, what is left in the queue and,
// in some tests, the signals sent on the way. Server, session and queue are new for each test and
// each data row.
class TestSync : public QObject {
    Q_OBJECT
    TestEnv *env = nullptr;
    FakeServer *server = nullptr;
    ApiService *api = nullptr;
    LocalQueueService queue;

    // Names count from 1, while the photo index used in keys and signals counts from 0. A prefix
    // of its own keeps the files of a second entry from overwriting the first's. A count of 0
    // gives an empty list.
    QStringList photos(int count, const QString &prefix = QStringLiteral("p"))
    {
        QStringList paths;
        for (int i = 1; i <= count; ++i) {
            const QString path = env->dir.filePath(QStringLiteral("%1%2.jpg").arg(prefix).arg(i));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(2048, char('a' + i)));
            paths.append(path);
        }
        return paths;
    }

    // createSendsTheEntryAndItsIdAsIdempotencyKey compares these values byte for byte in the
    // request body, so a change here needs the same change there.
    PendingFind entry(const QString &id, const QStringList &paths)
    {
        PendingFind p;
        p.localId = id;
        p.ownerId = 7;
        p.kind = QStringLiteral("electronics");
        p.imagePaths = paths;
        p.askingPrice = 250;
        p.capturedLatitude = 59.33;
        p.capturedLongitude = 18.06;
        p.purchaseState = QStringLiteral("bought");
        return p;
    }

    // Lists requests in order of arrival, including refused and repeated ones, so a photo can be
    // in it twice or be in it without having been accepted.
    QStringList sentPhotos() const
    {
        QStringList names;
        for (const auto &request : server->requestsTo(kUpload))
            names.append(sentPhotoName(request));
        return names;
    }

    // Reads at once and without the lock, so a server handler can call it in the middle of a
    // request and see what is on record at that moment.
    static std::optional<PendingFind> stored(const QString &id)
    {
        for (const PendingFind &p : LocalQueueService::_loadUnlocked())
            if (p.localId == id)
                return p;
        return std::nullopt;
    }

private Q_SLOTS:
    void init()
    {
        env = new TestEnv;
        server = new FakeServer;
        // Needs the server's address and the session of env, so both have to exist first.
        api = new ApiService(server->baseUrl(), env->session());
        // Only the access token is set. A test of the renewal adds the refresh token itself.
        env->secrets.values.insert(SessionService::accessTokenKey, QStringLiteral("A1"));
    }
    void cleanup()
    {
        // Taken down in reverse order, since the ApiService still refers to the session of env.
        delete api;
        delete server;
        delete env;
    }

    // The first six columns set up the run and the other seven say what must come of it. Where the
    // state is empty the entry must be gone, so count and error are not looked at in those rows.
    void resumePoints_data()
    {
        QTest::addColumn<QString>("publicId"); // stored before the run; empty: none
        QTest::addColumn<qint64>("uploaded");
        QTest::addColumn<int>("photoCount");
        QTest::addColumn<int>("refusedUpload"); // 1-based upload request refused; 0: none
        QTest::addColumn<bool>("refuseCreate");
        QTest::addColumn<bool>("refuseAnalysis");
        QTest::addColumn<bool>("synced");
        QTest::addColumn<int>("creates");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<int>("analyses");
        QTest::addColumn<QString>("state"); // after the run; empty: removed
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("error");

        const QStringList all{"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg", "p5.jpg"};
        QTest::newRow("nothing uploaded") << "" << 0LL << 5 << 0 << false << false //
                                          << true << 1 << all << 1 << "" << 0LL << "";
        // p1 and p2 are accepted, so the count is 2. p3 was sent but refused: it is among the sent
        // photos and not in the count, and no analysis is asked for.
        QTest::newRow("third of five refused")
            << "" << 0LL << 5 << 3 << false << false //
            << false << 1 << QStringList{"p1.jpg", "p2.jpg", "p3.jpg"} << 0 << "error" << 2LL
            << R"(Exception: Bilduppladdning misslyckades: 507 {"detail":"Disken är full"})";
        // Goes on from the row above. The stored id saves the create, and the count of 2 makes p3
        // the first photo sent.
        QTest::newRow("resumed after the third was refused")
            << "F1" << 2LL << 5 << 0 << false << false //
            << true << 0 << QStringList{"p3.jpg", "p4.jpg", "p5.jpg"} << 1 << "" << 0LL << "";
        // All photos are accepted before the refusal, so the next row, resuming with a count of 2,
        // sends none and only asks for the analysis again.
        QTest::newRow("queueing refused")
            << "" << 0LL << 2 << 0 << false << true //
            << false << 1 << QStringList{"p1.jpg", "p2.jpg"} << 1 << "error" << 2LL << "Exception: AI-budgeten är slut";
        QTest::newRow("resumed after queueing was refused") << "F1" << 2LL << 2 << 0 << false << false //
                                                            << true << 0 << QStringList{} << 1 << "" << 0LL << "";
        // A count of 9 with 3 photos means that nothing is left to send, not a failure; the run
        // goes straight to the analysis.
        QTest::newRow("count larger than the photos") << "F1" << 9LL << 3 << 0 << false << false //
                                                      << true << 0 << QStringList{} << 1 << "" << 0LL << "";
        // A count of -3 is taken as 0, so all photos are sent.
        QTest::newRow("negative count") << "F1" << -3LL << 2 << 0 << false << false //
                                        << true << 0 << QStringList{"p1.jpg", "p2.jpg"} << 1 << "" << 0LL << "";
        QTest::newRow("no photos") << "" << 0LL << 0 << 0 << false << false //
                                   << true << 1 << QStringList{} << 1 << "" << 0LL << "";
        QTest::newRow("create refused") << "" << 0LL << 2 << 0 << true << false //
                                        << false << 1 << QStringList{} << 0 << "error" << 0LL
                                        << "Exception: Okänd fyndtyp";
    }
    void resumePoints()
    {
        QFETCH(QString, publicId);
        QFETCH(qint64, uploaded);
        QFETCH(int, photoCount);
        QFETCH(int, refusedUpload);
        QFETCH(bool, refuseCreate);
        QFETCH(bool, refuseAnalysis);

        PendingFind start = entry(QStringLiteral("L1"), photos(photoCount));
        start.state = publicId.isEmpty() ? QStringLiteral("waiting") : QStringLiteral("error");
        // Even an entry never tried before starts with an old error, so that the checks below show
        // that recording a step clears it.
        start.error = QStringLiteral("Exception: förra gången");
        if (!publicId.isEmpty())
            start.serverPublicId = publicId;
        start.uploadedImageCount = uploaded;
        runTask(queue.add(start));

        // Each step must be on record before the server sees it.
        QStringList wrongSteps;
        // A resumed entry goes to its first upload as it was stored (state unchecked).
        const auto expectStored = [&wrongSteps](const QString &step, std::optional<QString> state,
                                                std::optional<qint64> count) {
            const std::optional<PendingFind> now = stored(QStringLiteral("L1"));
            // A state or count passed as nullopt is not checked. Where the state is checked, the
            // error must be cleared as well. An entry missing from the queue counts as wrong in
            // any case.
            if (!now || (state && (now->state != *state || now->error)) || (count && now->uploadedImageCount != *count))
                wrongSteps.append(step);
        };
        server->handle(kCreate, [&](const FakeServer::HttpRequest &) {
            expectStored(QStringLiteral("create"), QStringLiteral("creating"), std::nullopt);
            return refuseCreate ? refusal(400, R"({"detail":"Okänd fyndtyp"})") : accepted(kCreated);
        });
        int uploadsSeen = 0;
        // The index of the first photo this run has to send: 2 of 5 gives 2, 9 with 3 photos gives
        // 3, -3 gives 0.
        const qint64 firstToSend = publicId.isEmpty() ? 0 : std::clamp<qint64>(uploaded, 0, photoCount);
        server->handle(kUpload, [&](const FakeServer::HttpRequest &) {
            ++uploadsSeen;
            // Nothing has been written yet when a resumed run sends its first photo, so the raw
            // stored count is expected, even -3. After that it is firstToSend + uploadsSeen - 1:
            // resumed at 2, the second upload must find 2 + 2 - 1 = 3 on record.
            const bool resumedFirst = !publicId.isEmpty() && uploadsSeen == 1;
            expectStored(QStringLiteral("upload %1").arg(uploadsSeen),
                         resumedFirst ? std::nullopt : std::optional<QString>(QStringLiteral("uploading")),
                         resumedFirst ? uploaded : firstToSend + uploadsSeen - 1);
            // uploadsSeen starts at 1 here, so a refusedUpload of 0 matches no request.
            return uploadsSeen == refusedUpload ? refusal(507, R"({"detail":"Disken är full"})") : accepted();
        });
        server->handle(kAnalyze, [&](const FakeServer::HttpRequest &) {
            expectStored(QStringLiteral("analysis"), QStringLiteral("queueing_analysis"), std::nullopt);
            return refuseAnalysis ? refusal(409, R"({"detail":"AI-budgeten är slut"})") : accepted();
        });

        SyncService sync(api, queue);
        const bool synced = runTask(sync.syncOne(QStringLiteral("L1")));

        QTEST(synced, "synced");
        QCOMPARE(wrongSteps, QStringList());
        QTEST(int(server->count(kCreate)), "creates");
        QTEST(sentPhotos(), "sent");
        QTEST(int(server->count(kAnalyze)), "analyses");
        for (const auto &request : server->requestsTo(kUpload))
            QCOMPARE(request.queryValue(QStringLiteral("trigger_quick")), QStringLiteral("false"));

        QFETCH(QString, state);
        const std::optional<PendingFind> after = runTask(queue.getById(QStringLiteral("L1")));
        // A finished entry leaves the queue together with its photo files.
        if (state.isEmpty()) {
            QVERIFY(!after);
            for (const QString &path : start.imagePaths)
                QVERIFY(!QFile::exists(path));
            return;
        }
        QVERIFY(after);
        QCOMPARE(after->state, state);
        QTEST(after->uploadedImageCount, "count");
        QTEST(after->error.value_or(QString()), "error");
        // The id is kept after each failure that follows the create. The next run needs it to go
        // on with the same find instead of creating another.
        QCOMPARE(after->serverPublicId.has_value(), !refuseCreate);
        QCOMPARE(after->kind, start.kind); // the rest stays as stored
        QCOMPARE(after->imagePaths, start.imagePaths);
        // After a failure the photo files must stay on disk, since the next run may still have to
        // send them.
        for (const QString &path : start.imagePaths)
            QVERIFY(QFile::exists(path));
    }

    void createSendsTheEntryAndItsIdAsIdempotencyKey()
    {
        runTask(queue.add(entry(QStringLiteral("5b1e-local"), {})));
        server->on(kCreate, accepted(kCreated));
        server->on(kAnalyze, accepted());
        QVERIFY(runTask(SyncService(api, queue).syncOne(QStringLiteral("5b1e-local"))));
        // value(0) gives an empty request if none arrived, so the test then fails on the
        // comparisons below instead of reading past the end.
        const auto create = server->requestsTo(kCreate).value(0);
        QCOMPARE(create.header("Idempotency-Key"), QByteArray("5b1e-local"));
        // The exact body: a price of 250 is sent as 250.0, and neither the local id nor the photo
        // paths are part of it.
        QCOMPARE(create.body,
                 QByteArray(R"({"owner_id":7,"kind":"electronics","asking_price":250.0,)"
                            R"("captured_latitude":59.33,"captured_longitude":18.06,)"
                            R"("purchase_state":"bought"})"));
    }

    // The photo reached the server but its answer did not reach the app: the repeat
    // (Qt's own or the next run's) carries the same key, so each photo is stored once.
    void aLostUploadAnswerStoresEachPhotoOnce_data()
    {
        QTest::addColumn<QString>("loss");
        QTest::addColumn<int>("lostUpload"); // 1-based upload request whose answer is lost
        // Six rows: each of the two kinds of loss on each of the three uploads.
        for (const char *loss : {"dropped", "truncated"})
            for (int upload = 1; upload <= 3; ++upload)
                QTest::addRow("%s answer to upload %d", loss, upload) << QString::fromLatin1(loss) << upload;
    }
    void aLostUploadAnswerStoresEachPhotoOnce()
    {
        QFETCH(QString, loss);
        QFETCH(int, lostUpload);
        runTask(queue.add(entry(QStringLiteral("L1"), photos(3))));
        server->on(kCreate, accepted(kCreated));
        server->on(kAnalyze, accepted());
        PhotoStore store;
        int uploads = 0;
        server->handle(kUpload, [&](const FakeServer::HttpRequest &request) {
            // The photo is stored before the answer is spoiled, so the server has it although the
            // app has to take the upload as failed.
            store.take(request);
            Script script = accepted(R"({"id":1})");
            // Counts requests, repeats included, so exactly one answer is lost and its repeat is
            // accepted.
            if (++uploads == lostUpload) {
                if (loss == QLatin1String("dropped"))
                    script.drop = true;
                else
                    script.raw
                        = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\n{\"id\":";
            }
            return script;
        });
        SyncService sync(api, queue);
        // Up to three runs, because a loss that is not made good within a run leaves the entry in
        // the queue for the next. The loop ends as soon as the queue is empty.
        for (int run = 0; run < 3 && !runTask(queue.load()).isEmpty(); ++run)
            runTask(sync.syncPending());

        QVERIFY(runTask(queue.load()).isEmpty());
        QCOMPARE(store.images, (QStringList{"p1.jpg", "p2.jpg", "p3.jpg"}));
        QVERIFY(uploads > 3); // the lost one was sent again
        for (const auto &request : server->requestsTo(kUpload)) {
            // Turns the name into the index the key is built from: p2.jpg gives "2" and so index
            // 1.
            const int photo = sentPhotoName(request).mid(1, 1).toInt() - 1;
            QCOMPARE(request.header("Idempotency-Key"), SyncService::photoKey(QStringLiteral("L1"), photo).toUtf8());
        }
        QCOMPARE(server->count(kCreate), 1);
        QCOMPARE(server->count(kAnalyze), 1);
    }

    void theRepeatAfterARenewalCarriesTheSameKey()
    {
        env->secrets.values.insert(SessionService::refreshTokenKey, QStringLiteral("R1"));
        runTask(queue.add(entry(QStringLiteral("L1"), photos(1))));
        server->on(kCreate, accepted(kCreated));
        // Replies for the same path are used in the order they were added: the first upload gets
        // the 401, its repeat the 200.
        server->on(kUpload, refusal(401, R"({"detail":"Ogiltig inloggning"})"));
        server->on(kUpload, accepted());
        server->onJson(QStringLiteral("POST /api/auth/refresh"), 200, R"({"access_token":"A2","refresh_token":"R2"})");
        server->on(kAnalyze, accepted());
        QVERIFY(runTask(SyncService(api, queue).syncOne(QStringLiteral("L1"))));
        const auto uploads = server->requestsTo(kUpload);
        QCOMPARE(uploads.size(), 2);
        // The repeat must carry the renewed token, but the key must not change with it, or the
        // server could not tell that it is the same photo.
        QCOMPARE(uploads[1].header("Authorization"), QByteArray("Bearer A2"));
        for (const auto &upload : uploads)
            QCOMPARE(upload.header("Idempotency-Key"), QByteArray("L1:photo:0"));
    }

    // A photo is counted once the server accepted it; the next run starts after it.
    void aSecondRunNeverSendsAnAcceptedPhotoAgain()
    {
        runTask(queue.add(entry(QStringLiteral("L1"), photos(4))));
        server->on(kCreate, accepted(kCreated));
        server->on(kUpload, accepted());
        server->on(kUpload, accepted());
        server->on(kUpload, refusal(500, "{}"));
        // The last reply added goes on answering: here it serves both the repeated p3 and p4.
        server->on(kUpload, accepted());
        server->on(kAnalyze, accepted());
        SyncService sync(api, queue);
        // The result counts finished entries only, so a run that got two photos across but not the
        // whole entry gives 0.
        QCOMPARE(runTask(sync.syncPending()), 0);
        QCOMPARE(runTask(sync.syncPending()), 1);
        // p3 is there twice because its first upload was refused. p1 and p2, already counted, are
        // not sent again.
        QCOMPARE(sentPhotos(), (QStringList{"p1.jpg", "p2.jpg", "p3.jpg", "p3.jpg", "p4.jpg"}));
        QCOMPARE(server->count(kCreate), 1);
        QCOMPARE(server->count(kAnalyze), 1);
    }

    void syncPendingTakesReadyEntriesInOrderAndCountsTheSynced()
    {
        PendingFind notReady = entry(QStringLiteral("B"), photos(1, QStringLiteral("b")));
        notReady.readyToSync = false;
        runTask(queue.add(entry(QStringLiteral("A"), {})));
        runTask(queue.add(notReady));
        runTask(queue.add(entry(QStringLiteral("C"), {})));
        // The first create belongs to A and is accepted, the second to C and is refused. B is not
        // ready and must not use up a reply.
        server->on(kCreate, accepted(kCreated));
        server->on(kCreate, refusal(500, "{}"));
        server->on(kAnalyze, accepted());
        SyncService sync(api, queue);
        QSignalSpy entries(&sync, &SyncService::entryStarted);
        QCOMPARE(runTask(sync.syncPending()), 1);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0][0].toString(), QStringLiteral("A"));
        QCOMPARE(entries[1][0].toString(), QStringLiteral("C"));
        // The total sent with the signal covers the two ready entries and not B.
        QCOMPARE(entries[1][2].toInt(), 2);
        const QList<PendingFind> left = runTask(queue.load());
        QCOMPARE(left.size(), 2);
        QVERIFY(left[0] == notReady); // untouched
        QCOMPARE(left[1].state, QStringLiteral("error"));
        QCOMPARE(left[1].error, std::optional<QString>(QStringLiteral("Exception: Kunde inte skapa fynd (500)")));
        QVERIFY(!runTask(sync.syncOne(QStringLiteral("B")))); // not ready
        QVERIFY(!runTask(sync.syncOne(QStringLiteral("missing"))));
        // Still the two creates of the run: neither the entry that is not ready nor the unknown id
        // reached the server.
        QCOMPARE(server->count(kCreate), 2);
    }

    void anEntryRemovedDuringItsSyncIsNotWrittenBack()
    {
        runTask(queue.add(entry(QStringLiteral("L1"), photos(3))));
        runTask(queue.add(entry(QStringLiteral("other"), {})));
        server->on(kCreate, accepted(kCreated));
        // While the first photo is on its way, the entry (and its files) go.
        std::optional<QCoro::Task<>> removal;
        server->handle(kUpload, [&](const FakeServer::HttpRequest &) {
            // Started by the first upload only. It runs while the answer is held back for 50 ms,
            // so the entry and its files are gone when the sync goes on to the second photo.
            if (!removal)
                removal = queue.remove(QStringLiteral("L1"));
            return accepted("{}", 50);
        });
        SyncService sync(api, queue);
        QVERIFY(!runTask(sync.syncOne(QStringLiteral("L1"))));
        // Waited for as well, so that a failure of the removal shows up and the queue is settled
        // before it is read.
        runTask(std::move(*removal));
        QCOMPARE(server->count(kUpload), 1); // the second photo's file was gone
        const QList<PendingFind> left = runTask(queue.load());
        // The failed sync still tries to put its error on record. That must not bring L1 back, so
        // only the other entry is left.
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0].localId, QStringLiteral("other"));
        QCOMPARE(server->count(kAnalyze), 0);
    }

    void overlappingRunsCreateOneFind()
    {
        runTask(queue.add(entry(QStringLiteral("L1"), photos(1))));
        // The 200 ms keep the first run busy with its create while the second service tries to
        // start.
        server->on(kCreate, accepted(kCreated, 200));
        server->on(kUpload, accepted());
        server->on(kAnalyze, accepted());
        SyncService screenSync(api, queue);
        SyncService tickSync(api, queue); // even a second service joins no run
        QSignalSpy running(&screenSync, &SyncService::runningChanged);
        QCoro::Task<int> first = screenSync.syncPending();
        // True right after the call, before the event loop has turned: the mark is set as the task
        // starts, which leaves no gap for a second run to slip in.
        QVERIFY(SyncService::isRunning());
        // A run that finds another one going neither waits nor fails; it gives 0, and syncOne
        // gives false.
        QCOMPARE(runTask(tickSync.syncPending()), 0);
        QVERIFY(!runTask(tickSync.syncOne(QStringLiteral("L1"))));
        QCOMPARE(runTask(std::move(first)), 1);
        QVERIFY(!SyncService::isRunning());
        QCOMPARE(server->count(kCreate), 1);
        // One signal for the start and one for the end of the run.
        QCOMPARE(running.size(), 2);
        QCOMPARE(running[1][0].toBool(), false);
    }

    void anUnreadableQueueFailsTheRunAndClearsTheMark()
    {
        auto s = openPreferences();
        s->setValue(LocalQueueService::queueKey, QStringLiteral("[{"));
        commitPreferences(*s);
        // Lets go of the settings object before the service works on the same store.
        s.reset();
        SyncService sync(api, queue);
        QVERIFY(failureOf(sync.syncPending()).startsWith(QStringLiteral("Uppladdningskön kunde inte läsas")));
        // The mark must be cleared on a failure too. Left set, it would turn away each later run
        // of this process.
        QVERIFY(!SyncService::isRunning());
        s = openPreferences();
        s->setValue(LocalQueueService::queueKey, QStringLiteral("[]"));
        commitPreferences(*s);
        QCOMPARE(runTask(sync.syncPending()), 0);
    }

    void progressNamesTheEntryThePhotoAndItsFraction()
    {
        // Large enough to arrive in several pieces.
        QStringList paths = photos(2);
        for (const QString &path : paths) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            // Replaces the 2 KB made by photos() with 4 MB each, since a small body could go out
            // in one piece and give no progress between start and end.
            file.write(QByteArray(4 * 1024 * 1024, 'x'));
        }
        runTask(queue.add(entry(QStringLiteral("L1"), paths)));
        server->on(kCreate, accepted(kCreated));
        server->on(kUpload, accepted());
        server->on(kAnalyze, accepted());
        SyncService sync(api, queue);
        QSignalSpy progress(&sync, &SyncService::photoProgress);
        QSignalSpy states(&sync, &SyncService::entryStateChanged);
        QSignalSpy finished(&sync, &SyncService::entryFinished);
        QVERIFY(runTask(sync.syncOne(QStringLiteral("L1"))));

        QList<double> fractions[2];
        for (const QList<QVariant> &signal : progress) {
            QCOMPARE(signal[0].toString(), QStringLiteral("L1"));
            QCOMPARE(signal[2].toInt(), 2);
            // Sorted by photo: argument 1 is the index, counted from 0, and argument 3 the
            // fraction sent.
            fractions[signal[1].toInt()].append(signal[3].toDouble());
        }
        for (const QList<double> &photo : fractions) {
            QVERIFY(photo.size() >= 3);
            QCOMPARE(photo.first(), 0.0);
            QCOMPARE(photo.last(), 1.0);
            // The fraction may stand still but must not go back.
            QVERIFY(std::is_sorted(photo.begin(), photo.end()));
        }
        QStringList recorded;
        for (const QList<QVariant> &signal : states)
            recorded.append(signal[1].toString());
        // "uploading" is recorded three times for two photos: once before the first upload with a
        // count of 0, then after each accepted photo with 1 and 2.
        QCOMPARE(recorded, (QStringList{"creating", "uploading", "uploading", "uploading", "queueing_analysis"}));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][1].toBool(), true);
    }
};

QTEST_GUILESS_MAIN(TestSync)
#include "test_sync.moc"
