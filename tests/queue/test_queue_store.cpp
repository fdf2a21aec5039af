// The local capture queue: its stored form, its reading rules, the serial chain of
// read-modify-writes within the app and against a second process, and a writer
// killed in the middle of a write.

#include "TestEnv.h"

#include "models/Errors.h"
#include "platform/Preferences.h"
#include "services/LocalQueueService.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTest>

#include <memory>

namespace {

// Spelled out as a literal rather than taken from LocalQueueService::queueKey. If the service used
// another key, the texts planted here would not reach it and the tests on stored text would fail.
const QString kKey = QStringLiteral("pending_find_queue_v1");

// Puts raw text into the store past the service, with no parsing and without taking the queue's
// lock. That is how damaged JSON gets in, and why it is called only while no queue task or helper
// process is at work.
void storeText(const QString &text)
{
    auto s = openPreferences();
    s->setValue(kKey, text);
    commitPreferences(*s);
}

// Keeps two cases apart: nullopt means the key is absent, an empty string means the key is there
// with empty text. Callers that dereference the result at once rely on the key having been written
// before.
std::optional<QString> storedText()
{
    auto s = openPreferences();
    if (!s->contains(kKey))
        return std::nullopt;
    return s->value(kKey).toString();
}

// Sets four members and leaves the rest at the defaults of PendingFind. Tests lean on those
// defaults, for example on the state "waiting" of an entry nobody has changed.
PendingFind entry(const QString &id, const QStringList &photos = {})
{
    PendingFind p;
    p.localId = id;
    p.ownerId = 3;
    p.kind = QStringLiteral("book");
    p.imagePaths = photos;
    return p;
}

// Keeps order and duplicates, so comparing the result with a list checks the sequence and the
// number of entries as well as the ids.
QStringList idsOf(const QList<PendingFind> &entries)
{
    QStringList ids;
    for (const PendingFind &p : entries)
        ids.append(p.localId);
    return ids;
}

// Waits for every task; the first failure is rethrown.
void runAll(std::vector<QCoro::Task<>> &tasks)
{
    for (auto &task : tasks)
        runTask(std::move(task));
    // The tasks were moved out above, so only spent ones are left. Emptying the vector lets the
    // caller fill it again for a second round.
    tasks.clear();
}

} // namespace

// Tests drive the service through its tasks, look at the raw stored text beside it, and start
// helper processes where a second writer is needed. They count on an empty queue at the start (40
// adds must give exactly 40 entries), so each one needs the fresh TestEnv that init() makes.
class TestQueueStore : public QObject {
    Q_OBJECT
    TestEnv *env = nullptr;
    // One object serves all the tests while env is replaced around each of them, so whatever a
    // test expects has to come from the store and not from something remembered here.
    LocalQueueService queue;

    // A name with a folder in it, such as capture/b.jpg, needs that folder to exist before the
    // call. The file is flushed and closed when the QFile goes out of scope, so it is complete on
    // disk once the path is returned.
    QString makeFile(const QString &name)
    {
        const QString path = env->dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("photo");
        return path;
    }

    // Puts this process's organization and application names ahead of args, so that the helper
    // works on the same stored queue. It returns without waiting for the helper to start or end.
    // The caller must hold on to the pointer, because destroying a running QProcess kills its
    // process.
    std::unique_ptr<QProcess> startHelper(const QStringList &args)
    {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral(QUEUE_HELPER),
                       QStringList{QCoreApplication::organizationName(), QCoreApplication::applicationName()} + args);
        return process;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and before each row of a data-driven one, so
    // rows do not see each other's queue.
    void init() { env = new TestEnv; }
    // Also called after a failed check has left a test early, so the next test still gets an
    // environment of its own.
    void cleanup() { delete env; }

    // The expected text is compared as a whole, so a renamed, moved or dropped member fails, and
    // so does another number format: the price 120 is written as 120.0. Optionals without a value,
    // here the longitude and the error, are written as null and not left out.
    void storedFormHasThirteenMembersInOrder()
    {
        PendingFind p = entry(QStringLiteral("a-1"), {QStringLiteral("/f/1.jpg"), QStringLiteral("/f/2.jpg")});
        p.askingPrice = 120;
        p.capturedLatitude = 59.5;
        p.state = QStringLiteral("uploading");
        p.serverPublicId = QStringLiteral("F9");
        p.uploadedImageCount = 1;
        p.readyToSync = false;
        p.purchaseState = QStringLiteral("bought");
        storeText(QStringLiteral("[]"));
        runTask(queue.add(p));
        const QString json
            = QStringLiteral("[{\"local_id\":\"a-1\",\"owner_id\":3,\"kind\":\"book\",\"image_paths\":[\"/f/1.jpg\","
                             "\"/f/2.jpg\"],\"asking_price\":120.0,\"captured_latitude\":59.5,"
                             "\"captured_longitude\":null,\"state\":\"uploading\",\"server_public_id\":\"F9\","
                             "\"error\":null,\"uploaded_image_count\":1,\"ready_to_sync\":false,"
                             "\"purchase_state\":\"bought\"}]");
        QCOMPARE(*storedText(), json);
        // In the file, byte for byte as QSettings writes that text (earlier versions read it so).
        const QString reference = env->dir.filePath(QStringLiteral("reference.ini"));
        // The temporary QSettings writes its file when it is destroyed at the end of this
        // statement, so the reference is on disk before it is opened below.
        QSettings(reference, QSettings::IniFormat).setValue(kKey, json);
        QFile written(preferencesFilePath());
        QFile expected(reference);
        QVERIFY(written.open(QIODevice::ReadOnly) && expected.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), expected.readAll());
        const QList<PendingFind> loaded = runTask(queue.load());
        QCOMPARE(loaded.size(), 1);
        QVERIFY(loaded[0] == p);
    }

    // The members column is spliced into a minimal entry right after image_paths, hence the
    // leading comma in each text that is not empty.
    void reading_data()
    {
        QTest::addColumn<QString>("members");
        QTest::addColumn<QString>("state");
        QTest::addColumn<qint64>("uploaded");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("purchase");
        QTest::newRow("defaults when missing") << ""
                                               << "waiting" << 0LL << true << "unknown";
        QTest::newRow("defaults when null")
            << R"(,"state":null,"uploaded_image_count":null,"ready_to_sync":null,"purchase_state":null)"
            << "waiting" << 0LL << true << "unknown";
        QTest::newRow("fraction cut off") << R"(,"uploaded_image_count":2.9)"
                                          << "waiting" << 2LL << true << "unknown";
        QTest::newRow("stored values")
            << R"(,"state":"error","uploaded_image_count":4,"ready_to_sync":false,"purchase_state":"left")"
            << "error" << 4LL << false << "left";
    }
    void reading()
    {
        QFETCH(QString, members);
        // For the row "fraction cut off" this gives an entry ending in
        // "image_paths":[],"uploaded_image_count":2.9, which must load as 2: the fraction is
        // dropped, not rounded up to 3.
        storeText(QStringLiteral(R"([{"local_id":"x","owner_id":1,"kind":"auto","image_paths":[])") + members
                  + QStringLiteral("}]"));
        const QList<PendingFind> loaded = runTask(queue.load());
        QCOMPARE(loaded.size(), 1);
        QTEST(loaded[0].state, "state");
        QTEST(loaded[0].uploadedImageCount, "uploaded");
        QTEST(loaded[0].readyToSync, "ready");
        QTEST(loaded[0].purchaseState, "purchase");
        // No row stores these three members, so they must come back without a value rather than as
        // 0 or an empty text.
        QVERIFY(!loaded[0].askingPrice && !loaded[0].serverPublicId && !loaded[0].error);
    }

    // Five rows break a required member (missing, null or of the wrong type) and three break the
    // shape around it: no valid JSON, no list, no object in the list. An empty queue must not be
    // returned in place of the failure.
    void unreadableQueueFailsEveryCaller_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("no local_id") << R"([{"owner_id":1,"kind":"auto","image_paths":[]}])";
        QTest::newRow("null owner_id") << R"([{"local_id":"x","owner_id":null,"kind":"auto","image_paths":[]}])";
        QTest::newRow("no kind") << R"([{"local_id":"x","owner_id":1,"image_paths":[]}])";
        QTest::newRow("no image_paths") << R"([{"local_id":"x","owner_id":1,"kind":"auto"}])";
        QTest::newRow("a path not a text") << R"([{"local_id":"x","owner_id":1,"kind":"auto","image_paths":[7]}])";
        QTest::newRow("not JSON") << "[{";
        QTest::newRow("not a list") << R"({"local_id":"x"})";
        QTest::newRow("an element not an object") << "[1]";
    }
    void unreadableQueueFailsEveryCaller()
    {
        QFETCH(QString, stored);
        storeText(stored);
        // Kept as the reference: replace and remove have to read the queue first, so they must
        // fail with this very text before they write anything.
        const QString loadFailure = failureOf(queue.load());
        QVERIFY2(loadFailure.startsWith(QStringLiteral("Uppladdningskön kunde inte läsas: ")), qPrintable(loadFailure));
        // Nothing repairs or drops the bad text: a replace and a remove fail on their own.
        QCOMPARE(failureOf(queue.replace(entry(QStringLiteral("x")))), loadFailure);
        QCOMPARE(failureOf(queue.remove(QStringLiteral("x"))), loadFailure);
        QCOMPARE(*storedText(), stored);
        // Setting it aside keeps the text, whole, in a file of its own and ends it.
        const QString folder = env->dir.filePath(QStringLiteral("data"));
        // The folder is not there beforehand, so the call has to create it. It returns the full
        // path of the saved copy.
        const QString saved = runTask(queue.setAsideDamaged(folder));
        QCOMPARE(QFileInfo(saved).absolutePath(), folder);
        QVERIFY2(QFileInfo(saved).fileName().contains(QDate::currentDate().toString(Qt::ISODate)), qPrintable(saved));
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), stored);
        // Loading now gives an empty list instead of a failure, so new captures can be queued
        // again.
        QVERIFY(runTask(queue.load()).isEmpty());
    }

    // Only a queue that does not read is set aside; one whose copy cannot be written stays.
    void settingAsideNeedsADamagedQueueAndAWrittenCopy()
    {
        const QString folder = env->dir.filePath(QStringLiteral("data"));
        runTask(queue.add(entry(QStringLiteral("a"))));
        // An empty string is the answer for a queue that reads well. Nothing is moved then, and
        // the folder is not even created.
        QCOMPARE(runTask(queue.setAsideDamaged(folder)), QString());
        QCOMPARE(idsOf(runTask(queue.load())), QStringList{"a"});
        QVERIFY(!QFileInfo::exists(folder));

        storeText(QStringLiteral("[{"));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        // The copy has to be written before the queue text is cleared. In the other order this
        // failure would lose the captures, and the stored text compared below would be gone.
        QVERIFY(!failureOf(queue.setAsideDamaged(folder)).isEmpty());
        QCOMPARE(*storedText(), QStringLiteral("[{"));

        // Two in the same second get names of their own.
        QVERIFY(QFile::remove(folder));
        const QString first = runTask(queue.setAsideDamaged(folder));
        storeText(QStringLiteral("[{"));
        const QString second = runTask(queue.setAsideDamaged(folder));
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        QVERIFY(first != second);
        // Two files, not one: the second copy did not overwrite the first.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
    }

    void missingKeyOrEmptyTextIsAnEmptyQueue_data()
    {
        QTest::addColumn<bool>("emptyText");
        QTest::newRow("no key") << false;
        QTest::newRow("empty text") << true;
    }
    void missingKeyOrEmptyTextIsAnEmptyQueue()
    {
        QFETCH(bool, emptyText);
        if (emptyText)
            storeText(QString());
        QVERIFY(runTask(queue.load()).isEmpty());
        QVERIFY(!runTask(queue.getById(QStringLiteral("x"))));
        runTask(queue.replace(entry(QStringLiteral("x"))));
        // A replace without a match leaves the store as it was: an absent key stays absent and an
        // empty text stays empty.
        QCOMPARE(storedText(), emptyText ? std::optional<QString>(QString()) : std::nullopt); // never added
        // Unlike replace, remove writes the list back even when nothing matched, so both starting
        // points end up as "[]".
        runTask(queue.remove(QStringLiteral("x")));
        QCOMPARE(*storedText(), QStringLiteral("[]"));
    }

    // The planted entry lacks the optional members. Loading and saving it would add them and
    // change the text, so an equal text shows that no write took place, not just that the entry
    // survived.
    void replaceOfAnUnknownIdWritesNothing()
    {
        storeText(QStringLiteral(R"([{"local_id":"a","owner_id":1,"kind":"auto","image_paths":[]}])"));
        const QString before = *storedText();
        runTask(queue.replace(entry(QStringLiteral("b"))));
        QCOMPARE(*storedText(), before);
    }

    // The queue is dup with first.jpg, other, dup with second.jpg. Lookup and replace act on index
    // 0 alone; remove drops indexes 0 and 2 but deletes first.jpg only.
    void duplicateIdsActOnTheFirstAndRemoveDropsAll()
    {
        const QString first = makeFile(QStringLiteral("first.jpg"));
        const QString second = makeFile(QStringLiteral("second.jpg"));
        PendingFind a = entry(QStringLiteral("dup"), {first});
        PendingFind b = entry(QStringLiteral("dup"), {second});
        // Another kind than the first entry's, so the answer of getById tells which of the two was
        // found.
        b.kind = QStringLiteral("electronics");
        runTask(queue.add(a));
        runTask(queue.add(entry(QStringLiteral("other"))));
        runTask(queue.add(b));

        QCOMPARE(runTask(queue.getById(QStringLiteral("dup")))->kind, QStringLiteral("book"));
        runTask(queue.replace(a.copyWith({.state = QStringLiteral("creating")})));
        const QList<PendingFind> replaced = runTask(queue.load());
        QCOMPARE(replaced[0].state, QStringLiteral("creating"));
        QCOMPARE(replaced[2].state, QStringLiteral("waiting"));

        runTask(queue.remove(QStringLiteral("dup")));
        QCOMPARE(idsOf(runTask(queue.load())), QStringList{QStringLiteral("other")});
        QVERIFY(!QFile::exists(first));
        QVERIFY(QFile::exists(second)); // only the first match's photos go
    }

    void removeSkipsPhotosThatCannotBeDeletedAndKeepsFolders()
    {
        const QString folder = env->dir.filePath(QStringLiteral("capture"));
        QDir().mkpath(folder);
        const QString kept = makeFile(QStringLiteral("capture/b.jpg"));
        const QString missing = env->dir.filePath(QStringLiteral("capture/gone.jpg"));
        const QString last = makeFile(QStringLiteral("capture/c.jpg"));
        // The missing file and the folder stand between two photos that can be deleted. That c.jpg
        // is gone afterwards shows that the deletion went on past both.
        runTask(queue.add(entry(QStringLiteral("a"), {kept, missing, folder, last})));
        runTask(queue.remove(QStringLiteral("a")));
        QVERIFY(!QFile::exists(kept));
        QVERIFY(!QFile::exists(last));
        QVERIFY(QDir(folder).exists());
        QVERIFY(runTask(queue.load()).isEmpty());
    }

    void aFailingActionDoesNotStopTheChain()
    {
        QStringList order;
        const std::function<void()> failing = [&order] {
            order.append(QStringLiteral("failing"));
            throw StoreError(QStringLiteral("boom"));
        };
        const std::function<void()> next = [&order] { order.append(QStringLiteral("next")); };
        // Both appended before either runs.
        QCoro::Task<> first = LocalQueueService::_locked(failing);
        QCoro::Task<> second = LocalQueueService::_locked(next);
        // The failure comes out of the task whose action threw, and the task queued behind it
        // still runs.
        QCOMPARE(failureOf(std::move(first)), QStringLiteral("boom"));
        runTask(std::move(second));
        QCOMPARE(order, (QStringList{QStringLiteral("failing"), QStringLiteral("next")}));
        // An ordinary add still gets through, so the failed action did not leave the lock held.
        runTask(queue.add(entry(QStringLiteral("after"))));
        QCOMPARE(idsOf(runTask(queue.load())), QStringList{QStringLiteral("after")});
    }

    void concurrentReadModifyWritesLoseNothing()
    {
        // The adds are started without waiting for one another. If they were not run one by one,
        // several would read the same list and the last writer would drop the others' entries.
        std::vector<QCoro::Task<>> tasks;
        for (int i = 0; i < 40; ++i)
            tasks.push_back(queue.add(entry(QStringLiteral("e%1").arg(i))));
        runAll(tasks);
        const QList<PendingFind> added = runTask(queue.load());
        QCOMPARE(added.size(), 40);
        // Every replace started at once, each changing its own entry.
        for (const PendingFind &p : added)
            tasks.push_back(queue.replace(p.copyWith({.state = QStringLiteral("error"), .error = p.localId})));
        runAll(tasks);
        // Each replace was built from the same earlier snapshot and carries its own id as the
        // error, so e7 must hold "e7". A lost write or one on the wrong entry shows up here.
        for (const PendingFind &p : runTask(queue.load()))
            QCOMPARE(p.error, std::optional<QString>(p.localId));
    }

    // Two other processes and this one add to the same counter, each step one
    // read-modify-write.
    void readModifyWritesOfThreeProcessesLoseNothing()
    {
        // The counter has to be added first, because the increment below takes entries[0].
        runTask(queue.add(entry(QStringLiteral("counter"))));
        runTask(queue.add(entry(QStringLiteral("padding"))));
        const QStringList args{QStringLiteral("count"), QStringLiteral("counter"), QStringLiteral("150")};
        auto a = startHelper(args);
        auto b = startHelper(args);
        // The load and save used here take no lock themselves. They must run inside _locked, which
        // keeps the read and the write of one step together.
        const std::function<void()> increment = [] {
            QList<PendingFind> entries = LocalQueueService::_loadUnlocked();
            entries[0].uploadedImageCount += 1;
            LocalQueueService::_saveUnlocked(entries);
        };
        std::vector<QCoro::Task<>> mine;
        for (int i = 0; i < 100; ++i)
            mine.push_back(LocalQueueService::_locked(increment));
        runAll(mine);
        for (QProcess *helper : {a.get(), b.get()}) {
            // waitForFinished() returns false for a process that has already ended, so the state
            // is asked first.
            QVERIFY(helper->state() == QProcess::NotRunning || helper->waitForFinished(60000));
            QCOMPARE(helper->exitCode(), 0);
            QVERIFY(helper->readAllStandardOutput().contains("DONE"));
        }
        // 150 steps from each of the two helpers and 100 from this process: 150 + 150 + 100 = 400.
        QCOMPARE(runTask(queue.getById(QStringLiteral("counter")))->uploadedImageCount, 400);
    }

    // A lock file without its holder's process id (its writer was killed while writing
    // it) is taken over once it is a few seconds old, not after half a minute; a fresh
    // one may be a holder still writing it and is waited for.
    void aLockWithoutItsHolderIsTakenOver()
    {
        const QString path = LocalQueueService::lockFilePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile lock(path);
        QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is left empty and its modification time set ten seconds back, which makes it
        // look abandoned. The time can only be set while the file is open.
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-10), QFileDevice::FileModificationTime));
        lock.close();
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(runTask(queue.load(), 3000).size(), 0);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));

        QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lock.close();
        // The load starts here and goes on while qWait() turns the event loop. The lock file is
        // new this time, so half a second later it must still be there.
        QCoro::Task<QList<PendingFind>> waiting = queue.load();
        QTest::qWait(500);
        QVERIFY(QFileInfo::exists(path)); // still waited for
        QCOMPARE(runTask(std::move(waiting), 5000).size(), 0);
    }

    void killedDuringAWriteLeavesTheOldOrTheNewQueue()
    {
        for (int round = 0; round < 8; ++round) {
            auto writer = startHelper({QStringLiteral("churn"), QStringLiteral("300")});
            // The first output shows that the helper has got to work. Killing it earlier could
            // leave no queue of 300 entries to check.
            QVERIFY(writer->waitForReadyRead(20000));
            // The kill comes 10 to 119 ms later (the upper bound is excluded), so the eight rounds
            // hit different moments of the helper's writing.
            QTest::qWait(int(QRandomGenerator::global()->bounded(10, 120)));
            writer->kill();
            QVERIFY(writer->state() == QProcess::NotRunning || writer->waitForFinished(5000));
            // The dead writer's lock file does not keep us out, and the queue is whole.
            const QList<PendingFind> loaded = runTask(queue.load(), 5000);
            // A half-written queue would show as a failed load, as fewer than 300 entries, or as
            // entries with different counts, since one write gives the same count to all of them.
            QCOMPARE(loaded.size(), 300);
            for (const PendingFind &p : loaded)
                QCOMPARE(p.uploadedImageCount, loaded[0].uploadedImageCount);
        }
    }
};

QTEST_GUILESS_MAIN(TestQueueStore)
#include "test_queue_store.moc"
