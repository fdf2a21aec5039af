// "Byt användare" on the settings screen, headless: the question and its queue text,
// what signing out deletes and keeps, the wait for an upload in progress, and the sync
// that sends only the signed-in user's captures.

#include "ScreenHarness.h"
#include "TestEnv.h"

#include "platform/Preferences.h"
#include "screens/AppSettingsScreen.h"
#include "screens/HomeScreen.h"
#include "screens/QueueScreen.h"
#include "services/LocalQueueService.h"
#include "services/OfflineCache.h"
#include "services/SettingsService.h"
#include "services/SyncService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTest>

namespace {

// Builds a queue entry with only the fields these tests vary; every other field keeps its default,
// with which the sync runs below do pick it up. Without photos a capture goes out with the create
// and analyze requests alone, so those tests script no images route.
PendingFind capture(const QString &localId, qint64 owner, const QStringList &photos = {})
{
    PendingFind entry;
    entry.localId = localId;
    entry.ownerId = owner;
    entry.kind = QStringLiteral("auto");
    entry.imagePaths = photos;
    return entry;
}

// A started task whose end the test can look for while the event loop runs.
class Running {
public:
    // The task goes by value into the coroutine frame and the flag is shared between the frame and
    // this object, so neither depends on the other's lifetime. m_done must stay declared before
    // m_task: members are initialised in declaration order, and the call to run() reads m_done.
    explicit Running(QCoro::Task<> task) : m_done(std::make_shared<bool>(false)), m_task(run(std::move(task), m_done))
    {
    }
    bool done() const { return *m_done; }

private:
    // Static, so the coroutine holds no pointer to the Running object.
    static QCoro::Task<> run(QCoro::Task<> task, std::shared_ptr<bool> done)
    {
        // A task that throws also counts as done; otherwise a failure would only show as a
        // timeout. done() therefore says that the task ended, not that it succeeded, and a test
        // has to check the outcome separately.
        try {
            co_await std::move(task);
        } catch (...) {
        }
        *done = true;
    }
    std::shared_ptr<bool> m_done;
    QCoro::Task<> m_task;
};

// Writes the count only when the run returns normally, so a caller's starting value of -1 survives
// both an unfinished and a failed run. The service and the int must outlive the coroutine, which
// holds only a reference and a pointer to them.
QCoro::Task<> syncAll(SyncService &sync, int *synced)
{
    *synced = co_await sync.syncPending();
}

} // namespace

// The slots that need a screen or a service build their own harness with its own fake server and
// stores, so no state is meant to pass from one test to the next. Dialog answers are set before
// the sign-out starts, because runTask() returns only when the task has ended.
class TestSwitchUser : public QObject {
    Q_OBJECT

    // Signed in as cilla (user 3) on the fake server, with the stored settings the
    // sign-in leaves; the boot decision is counted instead of run.
    struct Fixture {
        // Declared first because the constructor body and the helpers below all work through it.
        ScreenHarness h;
        int boots = 0;
        Fixture()
        {
            h.server.onJson(QStringLiteral("GET /health"), 503, R"({"status":"down"})");
            runTask(SettingsService().save(*h.settings.displayName, h.settings.role, h.settings.serverUrl,
                                           *h.settings.userId, *h.settings.username));
            // The callback captures this, so a Fixture has to stay where it was constructed.
            h.workspace()->setBootAgain([this] { ++boots; });
        }
        // Signing out opens no other screen: no platform services.
        AppSettingsScreen *open()
        {
            return h.open<AppSettingsScreen>(h.workspace(), SettingsOpeners{}, SettingsPlatform{});
        }
        // True when either token is left. A negated check therefore proves that both are gone,
        // while a plain one proves only that at least one remains.
        bool hasTokens() const
        {
            return h.env.secrets.values.contains(SessionService::accessTokenKey)
                || h.env.secrets.values.contains(SessionService::refreshTokenKey);
        }
        QString photo(const QString &name)
        {
            // The file lies in the test environment's folder and holds 4096 bytes of 'x', which is
            // enough to upload but is not a real image. It is closed when the QFile goes out of
            // scope, so the content is on disk when the caller gets the path.
            const QString path = h.env.dir.filePath(name);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(4096, 'x'));
            return path;
        }
    };

private Q_SLOTS:
    void cancelChangesNothing()
    {
        Fixture f;
        runTask(LocalQueueService().add(capture(QStringLiteral("L1"), 3)));
        AppSettingsScreen *screen = f.open();
        // No value stands for a dismissed question; an empty QVariantMap, as in the tests below,
        // stands for an accepted one.
        f.h.ui.dialogs.answer(std::nullopt);
        runTask(screen->_signOut());

        QCOMPARE(f.h.ui.dialogs.requests.size(), 1);
        const QVariantMap args = f.h.ui.dialogs.requests.first().args;
        QCOMPARE(args.value("title").toString(), QStringLiteral("Logga ut Cilla Lind?"));
        QCOMPARE(args.value("acceptLabel").toString(), QStringLiteral("Logga ut"));
        QCOMPARE(args.value("rejectLabel").toString(), QStringLiteral("Avbryt"));
        // One queued capture of user 3 gives the singular wording, with the display name from the
        // settings.
        QCOMPARE(args.value("text").toString(),
                 QStringLiteral("1 fynd väntar i uppladdningskön. Det laddas upp när Cilla Lind loggar in igen."));
        QVERIFY(f.hasTokens());
        const AppSettings stored = runTask(SettingsService().load());
        QCOMPARE(stored.userId, std::optional<qint64>(3));
        QCOMPARE(stored.username, std::optional<QString>(QStringLiteral("cilla")));
        QCOMPARE(f.boots, 0);
        // The busy flag and the button label must be back at rest, or the user could not ask again
        // after cancelling.
        QVERIFY(!screen->signingOut());
        QCOMPARE(screen->signOutLabel(), QStringLiteral("Byt användare"));
    }

    // Both tokens, the stored user and the user's offline cache go; the server address,
    // the queue and other users' caches stay, and the boot decision runs again.
    void confirmEndsTheSessionAndKeepsTheServer()
    {
        Fixture f;
        // A secret that is not a token: it shows that signing out removes the two token keys and
        // does not empty the whole store.
        f.h.env.secrets.values.insert(QStringLiteral("other_secret"), QStringLiteral("kept"));
        const QString mine = OfflineCache::userFolder(f.h.settings.serverUrl, 3);
        const QString theirs = OfflineCache::userFolder(f.h.settings.serverUrl, 9);
        // Each folder gets a file, so removing the user's own folder has to work on one that is
        // not empty, and the file in the other folder shows that its content was not touched
        // either.
        for (const QString &folder : {mine, theirs}) {
            QVERIFY(QDir().mkpath(folder));
            QFile kept(QDir(folder).filePath(QStringLiteral("kept")));
            QVERIFY(kept.open(QIODevice::WriteOnly));
        }
        // One capture of the user signing out and one of somebody else; the comparison further
        // down expects both back, unchanged and in the same order.
        const QList<PendingFind> queued{capture(QStringLiteral("L1"), 3), capture(QStringLiteral("L2"), 9)};
        for (const PendingFind &entry : queued)
            runTask(LocalQueueService().add(entry));
        AppSettingsScreen *screen = f.open();
        f.h.ui.dialogs.answer(QVariantMap());
        runTask(screen->_signOut());

        QCOMPARE(f.boots, 1);
        QVERIFY(!f.hasTokens());
        QCOMPARE(f.h.env.secrets.values.value(QStringLiteral("other_secret")), QStringLiteral("kept"));
        const AppSettings stored = runTask(SettingsService().load());
        QCOMPARE(stored.serverUrl, f.h.server.baseUrl());
        QCOMPARE(stored.userId, std::nullopt);
        QCOMPARE(stored.username, std::nullopt);
        QCOMPARE(stored.displayName, std::nullopt);
        // With no user stored, the role reads as "member", so nothing of a former owner's role is
        // left over.
        QCOMPARE(stored.role, QStringLiteral("member"));
        QCOMPARE(runTask(LocalQueueService().load()), queued);
        QVERIFY(f.h.ui.messages.messages.isEmpty());
        QVERIFY(!QFileInfo::exists(mine));
        QVERIFY(QFileInfo::exists(QDir(theirs).filePath(QStringLiteral("kept"))));
    }

    // A secure store that cannot delete: the user is told, stays signed in in the stores
    // and nothing boots.
    void failedDeletionIsShownAndKeepsTheUser()
    {
        Fixture f;
        AppSettingsScreen *screen = f.open();
        // Set only after the screen is open, so it is the deletion during sign-out that meets the
        // failing store.
        f.h.env.secrets.unavailable = true;
        f.h.ui.dialogs.answer(QVariantMap());
        runTask(screen->_signOut());

        QCOMPARE(f.boots, 0);
        QCOMPARE(f.h.ui.messages.messages.size(), 1);
        // Only the fixed start is compared, since the rest is the store's own error text; on a
        // mismatch the whole message is printed.
        QVERIFY2(f.h.ui.messages.messages.first().startsWith(QStringLiteral("Kunde inte logga ut: ")),
                 qPrintable(f.h.ui.messages.messages.first()));
        // The stored user must survive a failed token deletion. Clearing it anyway would leave
        // tokens in the store with no user belonging to them.
        QCOMPARE(runTask(SettingsService().load()).userId, std::optional<qint64>(3));
        QVERIFY(!screen->signingOut());
    }

    // An upload in progress runs to its end with the session it started with; only then
    // are the tokens deleted, and no new run starts meanwhile.
    void waitsForTheUploadInProgress()
    {
        Fixture f;
        FakeServer &server = f.h.server;
        server.onJson(QStringLiteral("POST /api/finds"), 200, R"({"public_id":"N1","kind":"auto","status":"new"})");
        // The images reply is held back for 1500 ms, which keeps the run in the middle of the
        // first capture while the test signs out.
        FakeServer::Script slow;
        slow.reply = FakeServer::json(200, "{}");
        slow.delayMs = 1500;
        server.on(QStringLiteral("POST /api/finds/N1/images"), slow);
        server.onJson(QStringLiteral("POST /api/finds/N1/analyze"), 200, "{}");
        runTask(LocalQueueService().add(capture(QStringLiteral("L1"), 3, {f.photo(QStringLiteral("a.jpg"))})));
        runTask(LocalQueueService().add(capture(QStringLiteral("L2"), 3, {f.photo(QStringLiteral("b.jpg"))})));

        // Declared before the Running that writes to it, so it outlives that object.
        int synced = -1;
        Running upload(syncAll(f.h.workspace()->sync(), &synced));
        // Waits until the images request has reached the server. From here the run is certain to
        // be inside L1, with the analyze request still to come.
        QTRY_COMPARE(server.count(QStringLiteral("POST /api/finds/N1/images")), 1);

        AppSettingsScreen *screen = f.open();
        f.h.ui.dialogs.answer(QVariantMap());
        // Started with Running and not runTask(), which would return only after the sign-out and
        // so miss the waiting label.
        Running signOut(screen->_signOut());
        QTRY_COMPARE(screen->signOutLabel(), QStringLiteral("Väntar på att uppladdningen ska bli klar…"));
        QVERIFY(screen->signingOut());
        QVERIFY(f.h.ui.dialogs.requests.first().args.value("text").toString().endsWith(
            QStringLiteral("En uppladdning pågår: utloggningen väntar tills den är klar.")));
        // The question is already accepted here, yet the tokens must still exist: the analyze
        // request of L1 has not been sent and needs them.
        QVERIFY(f.hasTokens());

        QTRY_VERIFY_WITH_TIMEOUT(signOut.done(), 10000);
        // Checked without waiting: when the sign-out has ended, the upload must have ended before
        // it.
        QVERIFY(upload.done());
        QCOMPARE(f.boots, 1);
        QVERIFY(!f.hasTokens());
        // The capture under way went out whole with the session it started with; the run
        // then stopped, and the next capture waits for its user.
        QCOMPARE(synced, 1);
        // The fake server answers each create request with N1, so if L2 had also been sent, these
        // counts would be 2. The header check covers the analyze request too, which goes out after
        // the user has confirmed.
        for (const QString &route : {QStringLiteral("POST /api/finds"), QStringLiteral("POST /api/finds/N1/images"),
                                     QStringLiteral("POST /api/finds/N1/analyze")}) {
            QCOMPARE(server.count(route), 1);
            QCOMPARE(server.requestsTo(route).first().header("Authorization"), QByteArray("Bearer A"));
        }
        const QList<PendingFind> left = runTask(LocalQueueService().load());
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().localId, QStringLiteral("L2"));
        // L2 must still be plainly waiting, not marked as failed or under way, so that a later run
        // can take it.
        QCOMPARE(left.first().state, QStringLiteral("waiting"));
    }

    // Each row gives the queue as a list of owners, seen by user 3. For example {3, 9, 3} counts
    // as two own captures and one of another user, which gives two lines of text.
    void queueText_data()
    {
        QTest::addColumn<QList<qint64>>("owners"); // one per queued capture
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("uploading");
        QTest::addColumn<QString>("text");

        QTest::newRow("empty") << QList<qint64>{} << true << false
                               << "Inloggningen visas igen, med samma serveradress.";
        QTest::newRow("one own") << QList<qint64>{3} << true << false
                                 << "1 fynd väntar i uppladdningskön. Det laddas upp när Cilla loggar in igen.";
        QTest::newRow("three own") << QList<qint64>{3, 3, 3} << true << false
                                   << "3 fynd väntar i uppladdningskön. De laddas upp när Cilla loggar in igen.";
        QTest::newRow("own and another's")
            << QList<qint64>{3, 9, 3} << true << false
            << "2 fynd väntar i uppladdningskön. De laddas upp när Cilla loggar in igen.\n"
               "1 fynd från en annan användare väntar i uppladdningskön och laddas upp när den användaren loggar in.";
        // Two captures with different owners, neither of them user 3: the line about the user's
        // own captures drops out and the other line takes its plural form.
        QTest::newRow("only others'")
            << QList<qint64>{9, 4} << true << false
            << "2 fynd från andra användare väntar i uppladdningskön och laddas upp när var och en loggar in.";
        // The owners list is not used in this row, because an unreadable queue is passed as no
        // value at all.
        QTest::newRow("unreadable, uploading") << QList<qint64>{} << false << true
                                               << "Uppladdningskön kunde inte läsas. Den lämnas som den är.\n"
                                                  "En uppladdning pågår: utloggningen väntar tills den är klar.";
    }
    void queueText()
    {
        QFETCH(QList<qint64>, owners);
        QFETCH(bool, readable);
        QFETCH(bool, uploading);
        // No value means that the queue could not be read, while an empty list means that nothing
        // is waiting. The two give different texts, so they must not be merged.
        std::optional<QList<PendingFind>> queue;
        if (readable) {
            // The ids come from the current size, L0, L1 and so on, so no two entries share one.
            queue.emplace();
            for (qint64 owner : owners)
                queue->append(capture(QStringLiteral("L%1").arg(queue->size()), owner));
        }
        // signOutText() gets everything it needs as arguments, so this test runs without a screen,
        // a server or a stored queue.
        QTEST(AppSettingsScreen::signOutText(queue, 3, QStringLiteral("Cilla"), uploading), "text");
    }

    // A damaged stored queue does not stop signing out; it is left as it was.
    void damagedQueueIsLeftAlone()
    {
        Fixture f;
        auto prefs = openPreferences();
        // JSON cut off in the middle, written straight to the preference key because
        // LocalQueueService is given whole entries to store.
        prefs->setValue(LocalQueueService::queueKey, QStringLiteral("[{\"trasig\":"));
        commitPreferences(*prefs);
        AppSettingsScreen *screen = f.open();
        f.h.ui.dialogs.answer(QVariantMap());
        runTask(screen->_signOut());
        QVERIFY(f.h.ui.dialogs.requests.first().args.value("text").toString().startsWith(
            QStringLiteral("Uppladdningskön kunde inte läsas.")));
        QCOMPARE(f.boots, 1);
        // Compares the raw stored string, since loading through the service could not show that
        // the damaged text is unchanged.
        QCOMPARE(openPreferences()->value(LocalQueueService::queueKey).toString(), QStringLiteral("[{\"trasig\":"));
    }

    // Another user's captures are not this user's to send or to see: a run, a single
    // sync and the queue screen leave them as stored (their progress and error too); the
    // home counts them apart. The signed-in user's own capture goes out as usual.
    void anotherUsersCapturesWaitUntouchedAndUnseen()
    {
        // Not the Fixture, whose health route answers 503: the home screen at the end has to
        // report contact with the server.
        ScreenHarness h;
        h.server.onJson(QStringLiteral("GET /health"), 200, R"({"status":"ok"})");
        h.server.onJson(QStringLiteral("GET /api/finds"), 200, "[]");
        h.server.onJson(QStringLiteral("GET /api/booklists"), 200, "[]");
        h.server.onJson(QStringLiteral("POST /api/finds"), 200, R"({"public_id":"N1","kind":"auto","status":"new"})");
        h.server.onJson(QStringLiteral("POST /api/finds/N1/analyze"), 200, "{}");
        // An upload that stopped halfway: it already has a server id, an error and a photo path
        // that does not exist. A run that picked it up would change the stored state or call the
        // F9 images route, and both are checked below.
        PendingFind halfSent = capture(QStringLiteral("L9"), 9, {QStringLiteral("/saknas/ett.jpg")});
        halfSent.state = QStringLiteral("error");
        halfSent.serverPublicId = QStringLiteral("F9");
        halfSent.error = QStringLiteral("Exception: Servern svarar inte");
        halfSent.askingPrice = 120;
        const QList<PendingFind> theirs{halfSent, capture(QStringLiteral("L4"), 4)};
        for (const PendingFind &entry : theirs)
            runTask(LocalQueueService().add(entry));
        // Added last, so a run has to pass two captures of other users before it reaches the one
        // it may send.
        runTask(LocalQueueService().add(capture(QStringLiteral("L3"), 3)));

        auto *queue = h.open<QueueScreen>(h.workspace());
        QTRY_VERIFY(!queue->loading());
        QCOMPARE(queue->title(), QStringLiteral("Uppladdningskö (1)"));
        QCOMPARE(queue->rows()->count(), 1);
        QCOMPARE(queue->entries().first().localId, QStringLiteral("L3"));
        // Not shown, so not removable either.
        runTask(queue->_removeEntry(QStringLiteral("L9")));
        QVERIFY(h.ui.dialogs.requests.isEmpty());

        // Naming the capture by its id must not get around the owner check.
        QVERIFY(!runTask(h.workspace()->sync().syncOne(QStringLiteral("L9"))));
        QCOMPARE(runTask(h.workspace()->sync().syncPending()), 1);
        const auto sent = h.server.requestsTo(QStringLiteral("POST /api/finds"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(sent[0].body).object().value("owner_id").toInteger(), 3);
        QCOMPARE(h.server.count(QStringLiteral("POST /api/finds/F9/images")), 0);
        // Only L3 has left the queue; the other two must be equal field by field and in the same
        // order.
        QCOMPARE(runTask(LocalQueueService().load()), theirs);
        // The open queue screen follows the change by itself; the test does not ask it to reload.
        QTRY_COMPARE(queue->title(), QStringLiteral("Uppladdningskö (0)"));

        auto *home = h.open<HomeScreen>(h.workspace());
        runTask(home->_refresh());
        QCOMPARE(home->syncTitle(), QStringLiteral("Synk & uppladdningskö: 0"));
        QCOMPARE(home->syncLine(),
                 QStringLiteral("Klienten har kontakt med servern\n"
                                "2 fynd från andra användare väntar tills var och en loggar in."));
        // The tick finds nothing of this user's to send.
        runTask(home->_backgroundTick());
        // Still the single create request from the run above, so the tick sent nothing.
        QCOMPARE(h.server.requestsTo(QStringLiteral("POST /api/finds")).size(), 1);
        QCOMPARE(runTask(LocalQueueService().load()), theirs);
    }

    // While a pause lives no run starts; afterwards runs go on as before.
    void pauseKeepsRunsFromStarting()
    {
        ScreenHarness h;
        h.server.onJson(QStringLiteral("POST /api/finds"), 200, R"({"public_id":"N1","kind":"auto","status":"new"})");
        h.server.onJson(QStringLiteral("POST /api/finds/N1/analyze"), 200, "{}");
        runTask(LocalQueueService().add(capture(QStringLiteral("L3"), 3)));
        {
            // Pausing is tied to this object's scope and takes no service as argument. The inner
            // block ends it before the last check.
            const SyncService::Pause pause;
            // The refused run returns 0 while the pause is still alive. If it waited for the pause
            // to end, runTask() would never return here.
            QCOMPARE(runTask(h.workspace()->sync().syncPending()), 0);
            QVERIFY(!runTask(h.workspace()->sync().syncOne(QStringLiteral("L3"))));
            QCOMPARE(h.server.requests.size(), 0);
        }
        // The same capture goes out now, so the refused attempts left it fit to send.
        QCOMPARE(runTask(h.workspace()->sync().syncPending()), 1);
    }
};

QTEST_GUILESS_MAIN(TestSwitchUser)
#include "test_switch_user.moc"
