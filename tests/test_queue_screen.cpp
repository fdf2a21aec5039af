/*
 * Drives a QueueScreen against a scripted server and scripted dialogs, and checks what it shows,
 * what it stores and what it sends. Entries are added before the screen opens, so its first load
 * finds them. Answers for the image picker, the dialogs and the server are laid out before the
 * action that asks for them, and runTask() then carries the action's task to its end. Results are
 * read back from three sides: the row roles, the stored queue, and the requests and messages the
 * harness recorded. The harness in h holds that state and is made anew for each test.
 */
#include "ScreenHarness.h"

#include "platform/Preferences.h"
#include "screens/QueueScreen.h"
#include "services/CaptureImportService.h"
#include "services/SettingsService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace {

// Used both to script the reply and to count the calls, so a count of 2 means that two finds were
// asked for.
const QString create = QStringLiteral("POST /api/finds");

// Makes an entry in memory; it reaches the queue only through add(). Fields not set here keep the
// defaults of PendingFind, and the tests rely on them: an entry left as it is shows "Väntar på
// synk" and is sent by a sync.
PendingFind capture(const QString &localId, const QStringList &photos = {})
{
    PendingFind entry;
    entry.localId = localId;
    // addFromImages() expects the same 3 on an entry that the screen makes for the signed-in user.
    entry.ownerId = 3;
    entry.kind = QStringLiteral("auto");
    entry.imagePaths = photos;
    return entry;
}

// Hashes the content, so two calls tell whether a file was changed in between. A file that cannot
// be opened gives an empty array, which no 32-byte digest equals.
QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Reads a cell by role name, as a view would, and turns it into text. A bool comes out as "true"
// or "false", and a missing value as an empty string.
QString role(RowModel *rows, int row, const char *name)
{
    return rows->data(rows->index(row), rows->role(name)).toString();
}

} // namespace

// Qt Test runs the private slots as tests, except init() and cleanup(), which it calls around each
// test, and the slots ending in _data, which fill the table for the test of the same name. With a
// table, init() and cleanup() run around each row.
class TestQueueScreen : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenHarness> h;

    // Writes a small real PNG into the harness's directory and returns its path. The format is
    // given outright, so the suffix of the name does not decide it. A failed write ends the
    // program: QVERIFY returns without a value, and this function has to return a path.
    QString photo(const QString &name)
    {
        const QString path = QDir(h->env.dir.path()).filePath(name);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        if (!image.save(path, "PNG"))
            qFatal("could not write a test photo");
        return path;
    }

    // Waits for the write, so the entry is in the stored queue when this returns.
    void add(const PendingFind &entry) { runTask(h->workspace()->queue().add(entry)); }

    // Waits up to five seconds for the first load, as the rows can be relied on only once
    // loading() is false. A timeout gives a warning and no failure; the caller then goes on to its
    // own checks.
    QueueScreen *openQueue()
    {
        auto *screen = h->open<QueueScreen>(h->workspace());
        if (!QTest::qWaitFor([&] { return !screen->loading(); }, 5000))
            qWarning("the queue did not load");
        return screen;
    }

    // The server side of a sync: every find is created as N1, photos and analysis accepted.
    void serveSync(int createDelayMs = 0)
    {
        // The id in this reply decides the paths that follow: a find that comes back as N1 gets
        // its photos and its analysis request under /api/finds/N1. Each create gets the same
        // reply, so the two scripts below serve several entries as well as one.
        FakeServer::Script created;
        created.reply = FakeServer::json(200, ScreenHarness::json(ScreenHarness::find("N1")));
        created.delayMs = createDelayMs;
        h->server.on(create, created);
        h->server.onJson(QStringLiteral("POST /api/finds/N1/images"), 200, "{}");
        h->server.onJson(QStringLiteral("POST /api/finds/N1/analyze"), 200, "{}");
    }

private Q_SLOTS:
    void init()
    {
        // Has to come first, as the save below takes its values from the new harness. A new one
        // also starts with no recorded requests or messages, which the size checks count on.
        h = std::make_unique<ScreenHarness>();
        // Captures added here are owned by the user signed in on this computer.
        runTask(SettingsService().save(*h->settings.displayName, h->settings.role, h->settings.serverUrl,
                                       *h->settings.userId, *h->settings.username));
    }
    void cleanup() { h.reset(); }

    void showsEveryEntry()
    {
        // Three entries for three kinds of card: half uploaded with a price, still being
        // photographed, and failed.
        PendingFind first = capture(QStringLiteral("a"), {photo("a1.png"), photo("a2.png")});
        first.uploadedImageCount = 1;
        // Shown in whole kronor, so 99.5 becomes "100 kr". The second entry has no price and must
        // show an empty text, not "0 kr".
        first.askingPrice = 99.5;
        PendingFind second = capture(QStringLiteral("b"));
        second.kind = QStringLiteral("book");
        second.readyToSync = false;
        // A .jpg by name with text inside. The file exists but does not read as a picture, which
        // gives "broken"; an entry without any photo path gives "missing".
        QFile text(QDir(h->env.dir.path()).filePath("c.jpg"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("inte en bild");
        text.close();
        PendingFind third = capture(QStringLiteral("c"), {text.fileName()});
        // The subtitle follows from state and the detail line from error, so a failed entry shows
        // its reason where the first entry shows "Uppladdat: 1/2".
        third.state = QStringLiteral("error");
        third.error = QStringLiteral("Exception: Bilden är för stor");
        add(first);
        add(second);
        add(third);

        QueueScreen *screen = openQueue();
        QCOMPARE(screen->title(), QStringLiteral("Uppladdningskö (3)"));
        RowModel *rows = screen->rows();
        QCOMPARE(rows->count(), 3);
        // The kind "auto" has a label of its own, "Auto", while "book" further down is shown just
        // as it is stored.
        QCOMPARE(role(rows, 0, "title"), QStringLiteral("2 bild(er) · Auto"));
        QCOMPARE(role(rows, 0, "subtitle"), QStringLiteral("Väntar på synk"));
        QCOMPARE(role(rows, 0, "detail"), QStringLiteral("Uppladdat: 1/2"));
        QCOMPARE(role(rows, 0, "price"), QStringLiteral("100 kr"));
        QCOMPARE(role(rows, 0, "photoState"), QStringLiteral("image"));
        QCOMPARE(role(rows, 0, "photo"), QUrl::fromLocalFile(first.imagePaths.first()).toString());
        QCOMPARE(role(rows, 1, "title"), QStringLiteral("0 bild(er) · book"));
        QCOMPARE(role(rows, 1, "subtitle"), QStringLiteral("Fotografering pågår"));
        QCOMPARE(role(rows, 1, "photoState"), QStringLiteral("missing"));
        QCOMPARE(role(rows, 1, "price"), QString());
        QCOMPARE(role(rows, 2, "subtitle"), QStringLiteral("Fel – försöker igen senare"));
        QCOMPARE(role(rows, 2, "detail"), QStringLiteral("Exception: Bilden är för stor"));
        QCOMPARE(role(rows, 2, "photoState"), QStringLiteral("broken"));
        QVERIFY(!screen->empty());
    }

    void stateLabels_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("label");
        // readyToSync counts before state: even an entry marked "uploading" gets the label of a
        // capture still being photographed.
        QTest::newRow("not ready wins") << "uploading" << false << "Fotografering pågår";
        QTest::newRow("creating") << "creating" << true << "Skapar fynd på servern";
        QTest::newRow("uploading") << "uploading" << true << "Laddar upp bilder";
        QTest::newRow("queueing") << "queueing_analysis" << true << "Köar analys";
        QTest::newRow("error") << "error" << true << "Fel – försöker igen senare";
        QTest::newRow("waiting") << "waiting" << true << "Väntar på synk";
        // A state the function does not know falls back to the waiting text, not to an empty
        // label.
        QTest::newRow("other") << "odd" << true << "Väntar på synk";
    }

    void stateLabels()
    {
        QFETCH(QString, state);
        QFETCH(bool, ready);
        PendingFind entry = capture(QStringLiteral("x"));
        entry.state = state;
        entry.readyToSync = ready;
        // QTEST takes the expected value from the column named here, so label needs no QFETCH.
        QTEST(QueueScreen::_stateLabel(entry), "label");
    }

    void emptyQueue()
    {
        // The counterpart of damagedQueueIsSaidOnOpening(): a queue that reads well and holds
        // nothing is empty(), one that cannot be read is not.
        QueueScreen *screen = openQueue();
        QVERIFY(screen->empty());
        QCOMPARE(screen->title(), QStringLiteral("Uppladdningskö (0)"));
        QCOMPARE(screen->emptyText(), QStringLiteral("Kön är tom."));
    }

    // While a run is in progress the button is off and the screen says what is sent.
    void syncRunShowsProgress()
    {
        add(capture(QStringLiteral("a"), {photo("a1.png"), photo("a2.png")}));
        add(capture(QStringLiteral("b"), {photo("b1.png")}));
        // Each create reply is held back 300 ms, which leaves the screen in its busy state for a
        // while.
        serveSync(300);
        QueueScreen *screen = openQueue();
        QCOMPARE(screen->syncLabel(), QStringLiteral("Synka nu"));

        QStringList progress;
        QStringList photoTexts;
        // The texts come and go during the run, and afterwards progressText() is empty, so they
        // are gathered each time changed() fires. Repeats are dropped; the checks ask only whether
        // a text was seen, not when.
        connect(screen, &QueueScreen::changed, this, [&] {
            if (!screen->progressText().isEmpty() && !progress.contains(screen->progressText()))
                progress.append(screen->progressText());
            for (int row = 0; row < screen->rows()->count(); ++row) {
                const QString text = role(screen->rows(), row, "photoText");
                if (!text.isEmpty() && !photoTexts.contains(text))
                    photoTexts.append(text);
            }
        });
        // The task is kept and not yet run to its end, so the busy state can be read in between.
        // syncing() must be true as soon as _syncNow() returns, or a second press could slip in
        // before the button goes off.
        auto run = screen->_syncNow();
        QVERIFY(screen->syncing());
        QCOMPARE(screen->syncLabel(), QStringLiteral("Synkar…"));
        runTask(std::move(run));

        QVERIFY(!screen->syncing());
        QCOMPARE(screen->syncLabel(), QStringLiteral("Synka nu"));
        QVERIFY(screen->runError().isEmpty());
        QVERIFY(screen->progressText().isEmpty());
        // Retried and not checked at once, so the screen may take in the emptied queue a little
        // after the run's task has ended.
        QTRY_VERIFY(screen->empty());
        QCOMPARE(screen->title(), QStringLiteral("Uppladdningskö (0)"));
        // One create per entry; a find sent twice would make this 3.
        QCOMPARE(h->server.count(create), 2);
        // Finds are counted over the whole run, photos within their own find, both from 1. The
        // second entry has a single photo, so its text ends in "bild 1 av 1" although two photos
        // went before it.
        QVERIFY2(progress.contains(QStringLiteral("Fynd 1 av 2 · skickar bild 2 av 2")),
                 qPrintable(progress.join('|')));
        QVERIFY2(progress.contains(QStringLiteral("Fynd 2 av 2 · skickar bild 1 av 1")),
                 qPrintable(progress.join('|')));
        QVERIFY(photoTexts.contains(QStringLiteral("Bild 1 av 2")));
    }

    // An entry's failure shows in its card; the run itself is fine.
    void failedEntryShowsItsError()
    {
        add(capture(QStringLiteral("a"), {photo("a1.png")}));
        // Only the create call is scripted: when it is refused there is no find to send photos to.
        // The detail in the body is the text that has to turn up in the card.
        h->server.onJson(create, 400, R"({"detail":"Ogiltig typ"})");
        QueueScreen *screen = openQueue();
        runTask(screen->_syncNow());
        QTRY_COMPARE(role(screen->rows(), 0, "subtitle"), QStringLiteral("Fel – försöker igen senare"));
        QVERIFY(role(screen->rows(), 0, "detail").contains(QStringLiteral("Ogiltig typ")));
        QVERIFY(screen->runError().isEmpty());
    }

    // A queue that cannot be read at all: a clear message, and the button works again.
    void wholeRunFailure()
    {
        // Opened while the queue still reads, so the load ends well and the error checked below
        // comes from the sync.
        QueueScreen *screen = openQueue();
        {
            auto prefs = openPreferences();
            // Broken JSON goes straight into the preferences under the queue's own key, past the
            // queue service, and is committed before the sync starts.
            prefs->setValue(LocalQueueService::queueKey, QStringLiteral("[{\"trasig\""));
            commitPreferences(*prefs);
        }
        runTask(screen->_syncNow());
        QVERIFY(!screen->syncing());
        QCOMPARE(screen->syncLabel(), QStringLiteral("Synka nu"));
        // The start of the text tells the two failures apart: this one for a sync,
        // "Uppladdningskön kunde inte läsas: " for a load. The reason that follows it is left out
        // of the comparison.
        QVERIFY2(screen->runError().startsWith(QStringLiteral("Synken kunde inte köras: ")),
                 qPrintable(screen->runError()));
        QCOMPARE(h->server.count(create), 0);
    }

    // Opened on a queue that does not read: the reason, not a spinner for ever.
    void damagedQueueIsSaidOnOpening()
    {
        {
            // The same damage as in wholeRunFailure(), but done before the screen opens, so the
            // first load is what meets it.
            auto prefs = openPreferences();
            prefs->setValue(LocalQueueService::queueKey, QStringLiteral("[{\"trasig\""));
            commitPreferences(*prefs);
        }
        QueueScreen *screen = openQueue();
        // openQueue() only warns when loading does not end, so it is checked here.
        QVERIFY(!screen->loading());
        QVERIFY(!screen->empty()); // not "Kön är tom."
        QVERIFY2(screen->runError().startsWith(QStringLiteral("Uppladdningskön kunde inte läsas: ")),
                 qPrintable(screen->runError()));
        QCOMPARE(screen->syncLabel(), QStringLiteral("Synka nu"));
    }

    void addFromImages()
    {
        const QString original = photo("original.png");
        const QByteArray before = digest(original);
        h->ui.images.answers.enqueue({original});
        // Plays the user inside the dialog. The form arrives in the "controller" argument and is
        // filled in, and returning a map accepts the dialog, where nullopt would cancel it.
        // Failures go through qFatal because the lambda must return a value, which QVERIFY does
        // not.
        h->ui.dialogs.answer([](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
            auto *form
                = qobject_cast<CaptureForm *>(request.args.value(QStringLiteral("controller")).value<QObject *>());
            if (!form)
                qFatal("the capture dialog was opened without its form");
            // Choice 2 ends up as the kind "book" and purchase choice 1 as "bought" in the stored
            // entry, so a new order among the form's choices shows up in the checks below.
            form->setKindIndex(2);
            form->setPurchaseIndex(1);
            form->setAskingPrice(QStringLiteral("ca 1 000"));
            if (form->canAccept())
                qFatal("a price that is no number was accepted");
            form->setAskingPrice(QStringLiteral("1 000"));
            if (!form->canAccept() || !form->priceError().isEmpty())
                qFatal("a price in groups of thousands was refused");
            // The last price set is the one stored: the decimal comma is read, giving 99.5. The
            // two before it only try the rules for what may be accepted.
            form->setAskingPrice(QStringLiteral("99,5"));
            return QVariantMap();
        });
        QueueScreen *screen = openQueue();
        runTask(screen->_addFromImages());
        QCOMPARE(h->ui.dialogs.requests.first().dialog, QStringLiteral("CaptureDialog"));
        QCOMPARE(screen->entries().size(), 1);
        // Copied by value, because the entry has left the screen by the time its photo path is
        // checked after the sync.
        const PendingFind added = screen->entries().first();
        QCOMPARE(added.kind, QStringLiteral("book"));
        QCOMPARE(added.purchaseState, QStringLiteral("bought"));
        QCOMPARE(added.askingPrice, std::optional<double>(99.5));
        QCOMPARE(added.ownerId, 3);
        // The entry must point at a copy. After the sync the file at this path is deleted, and if
        // it were the picked file the user would lose the original.
        QVERIFY(added.imagePaths.first() != original);

        // Synced and removed: the copy goes, the original stays as it was.
        serveSync();
        runTask(screen->_syncNow());
        QTRY_VERIFY(screen->empty());
        QVERIFY(!QFile::exists(added.imagePaths.first()));
        QCOMPARE(digest(original), before);
    }

    void addRefusesAFileThatIsNoImage()
    {
        QFile text(QDir(h->env.dir.path()).filePath("anteckning.jpg"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("inte en bild");
        text.close();
        // One good picture and one bad file: the bad one stops the whole capture, so the stored
        // queue ends up empty and does not hold ok.png alone.
        h->ui.images.answers.enqueue({photo("ok.png"), text.fileName()});
        h->ui.dialogs.answer(QVariantMap());
        QueueScreen *screen = openQueue();
        // Called without a task to wait for, so the message is waited for with QTRY_COMPARE.
        screen->addFromImages();
        QTRY_COMPARE(h->ui.messages.messages.size(), 1);
        QVERIFY2(h->ui.messages.messages.first().contains(QStringLiteral("är ingen bild")),
                 qPrintable(h->ui.messages.messages.first()));
        QVERIFY(runTask(h->workspace()->queue().load()).isEmpty());
    }

    // An entry that can never be sent can be taken out by hand: after a confirmation that
    // names it, it leaves the queue with the app's own photo copies, and nothing else.
    void removeEntryByHand()
    {
        const QString captures = CaptureImportService::defaultCaptureFolder();
        // QFile::copy() makes no directories, so the folder has to exist first.
        QVERIFY(QDir().mkpath(captures));
        const QString copy = QDir(captures).filePath(QStringLiteral("a-1.png"));
        QVERIFY(QFile::copy(photo("a1.png"), copy));
        // As text this path still begins with the capture folder, so a comparison of the start of
        // the string alone would take the file for one of the app's copies.
        const QString beside = QDir(captures).filePath(QStringLiteral("../beside.png")); // ".." leads out
        QVERIFY(QFile::copy(photo("a2.png"), beside));
        const QString users = photo("users-own.png");
        // Four paths: a copy in the app's folder, one that leads out of it, one elsewhere, and one
        // with no file behind it. Only the first may be deleted, and the missing file must not
        // stop the removal. The question counts paths, not files, hence "4 bild(er)".
        PendingFind stuck = capture(QStringLiteral("a"), {copy, beside, users, captures + QStringLiteral("/gone.png")});
        stuck.state = QStringLiteral("error");
        stuck.error = QStringLiteral("Kunde inte öppna bildfilen");
        add(stuck);
        add(capture(QStringLiteral("b")));
        QueueScreen *screen = openQueue();
        QCOMPARE(role(screen->rows(), 0, "removable"), QStringLiteral("true"));

        h->ui.dialogs.answer(std::nullopt); // "Avbryt"
        runTask(screen->_removeEntry(QStringLiteral("a")));
        QCOMPARE(screen->entries().size(), 2);
        QVERIFY(QFile::exists(copy));

        h->ui.dialogs.answer(QVariantMap());
        runTask(screen->_removeEntry(QStringLiteral("a")));
        // The last request, as the cancelled try has already left one in the list.
        const QVariantMap asked = h->ui.dialogs.requests.last().args;
        QCOMPARE(asked.value("title").toString(), QStringLiteral("Ta bort ur kön?"));
        QVERIFY2(asked.value("text").toString().startsWith(
                     QStringLiteral("”4 bild(er) · Auto · Fel – försöker igen senare” tas bort ur uppladdningskön")),
                 qPrintable(asked.value("text").toString()));
        QCOMPARE(asked.value("acceptLabel").toString(), QStringLiteral("Ta bort"));
        // The whole list is compared: one message for the accepted removal, none for the cancelled
        // one.
        QCOMPARE(h->ui.messages.messages, QStringList{QStringLiteral("Posten togs bort ur kön.")});
        QCOMPARE(screen->entries().size(), 1);
        QCOMPARE(screen->entries().first().localId, QStringLiteral("b"));
        QCOMPARE(runTask(h->workspace()->queue().load()).size(), 1);
        QVERIFY(!QFile::exists(copy));
        QVERIFY(QFile::exists(beside));
        QVERIFY(QFile::exists(users));
        // Without a serverPublicId there is no find to ask about, so the removal sends nothing.
        QCOMPARE(h->server.requests.size(), 0);
    }

    void removeEntryWhoseFindExists_data()
    {
        QTest::addColumn<QString>("choice"); // empty: "Avbryt"
        QTest::addColumn<int>("trashStatus");
        QTest::addColumn<bool>("trashAsked");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancelled") << QString() << 200 << false << false << QString();
        QTest::newRow("find kept") << "alternative" << 200 << false << true << "Posten togs bort ur kön.";
        QTest::newRow("find to the trash")
            << "accept" << 200 << true << true << "Posten togs bort ur kön och fyndet flyttades till papperskorgen.";
        QTest::newRow("trash refused: the entry stays")
            << "accept" << 404 << true << false
            << "Kunde inte flytta fyndet till papperskorgen: Exception: Fyndet finns inte. Posten ligger kvar i kön.";
    }
    // An entry whose find the server already made: the question says the find exists and
    // offers the trash as well; it opens on "Avbryt". A trash that fails removes nothing.
    void removeEntryWhoseFindExists()
    {
        QFETCH(QString, choice);
        QFETCH(int, trashStatus);
        // Scripted in each row, also where no call is expected. The detail of the 404 body has to
        // come through in the message about the refused trash.
        h->server.onJson(QStringLiteral("POST /api/finds/F7/trash"), trashStatus,
                         trashStatus == 200 ? QByteArray("{}") : QByteArray(R"({"detail":"Fyndet finns inte"})"));
        // serverPublicId is what tells that the find exists. One photo sent out of two becomes
        // "med 1 av 2 bilder" in the question.
        PendingFind halfSent = capture(QStringLiteral("a"), {photo("a1.png"), photo("a2.png")});
        halfSent.serverPublicId = QStringLiteral("F7");
        halfSent.uploadedImageCount = 1;
        halfSent.state = QStringLiteral("error");
        add(halfSent);
        QueueScreen *screen = openQueue();

        if (choice.isEmpty())
            h->ui.dialogs.answer(std::nullopt);
        else
            h->ui.dialogs.answer(QVariantMap{{"choice", choice}});
        runTask(screen->_removeEntry(QStringLiteral("a")));
        QCOMPARE(h->ui.dialogs.requests.size(), 1);
        QCOMPARE(h->ui.dialogs.requests.first().dialog, QStringLiteral("ConfirmDialog"));
        const QVariantMap asked = h->ui.dialogs.requests.first().args;
        QCOMPARE(asked.value("title").toString(), QStringLiteral("Ta bort ur kön?"));
        QCOMPARE(asked.value("text").toString(),
                 QStringLiteral("”2 bild(er) · Auto · Fel – försöker igen senare” finns redan som fynd på servern, "
                                "med 1 av 2 bilder. Posten tas bort ur uppladdningskön och resten laddas aldrig upp, "
                                "men fyndet ligger kvar på servern om du inte flyttar det till papperskorgen. Appens "
                                "egna kopior av fotona raderas; filer utanför appens fotomapp lämnas kvar."));
        QCOMPARE(asked.value("rejectLabel").toString(), QStringLiteral("Avbryt"));
        QCOMPARE(asked.value("alternativeLabel").toString(), QStringLiteral("Behåll fyndet"));
        QCOMPARE(asked.value("acceptLabel").toString(), QStringLiteral("Till papperskorgen"));
        QVERIFY(asked.value("focusOnReject").toBool());

        // Exactly one call counts as asked; a repeated call would give false here and fail the
        // rows that expect true.
        QTEST(h->server.count(QStringLiteral("POST /api/finds/F7/trash")) == 1, "trashAsked");
        QFETCH(bool, removed);
        // The queue held this one entry, so empty means removed. Storage and screen are checked
        // apart, as one could change without the other.
        QCOMPARE(runTask(h->workspace()->queue().load()).isEmpty(), removed);
        QCOMPARE(screen->entries().isEmpty(), removed);
        QFETCH(QString, message);
        QCOMPARE(h->ui.messages.messages, message.isEmpty() ? QStringList() : QStringList{message});
    }

    // The find made while the question showed: the answer was to another question, so the
    // entry stays until asked again.
    void findMadeWhileAskedIsAskedAgain()
    {
        add(capture(QStringLiteral("a"), {photo("a1.png")}));
        QueueScreen *screen = openQueue();
        LocalQueueService queue = h->workspace()->queue();
        // Runs while the question is open: the stored entry gets a find id, and only then is the
        // question accepted. The removal has to notice that the entry is no longer the one it
        // asked about.
        h->ui.dialogs.answer([&queue](const ScriptedDialogService::Request &) -> std::optional<QVariantMap> {
            PendingFind made = runTask(queue.getById(QStringLiteral("a"))).value();
            made.serverPublicId = QStringLiteral("F8");
            runTask(queue.replace(made));
            return QVariantMap();
        });
        runTask(screen->_removeEntry(QStringLiteral("a")));
        QCOMPARE(h->ui.messages.messages, QStringList{QStringLiteral("Posten hann ändras. Se efter och försök igen.")});
        QCOMPARE(runTask(queue.load()).size(), 1);
        // The screen must hold the changed entry too, so that the next try can ask the question
        // for an existing find.
        QCOMPARE(screen->entries().first().serverPublicId, std::optional<QString>(QStringLiteral("F8")));
        QVERIFY(QFile::exists(screen->entries().first().imagePaths.first()));
        QCOMPARE(h->server.requests.size(), 0);
    }

    // A capture without a find on the server is only asked about the queue, also opening
    // on "Avbryt".
    void removeQuestionWithoutFind()
    {
        // The question is built from the entry alone, so neither a screen nor a stored queue is
        // needed.
        const QVariantMap asked = QueueScreen::removeQuestion(capture(QStringLiteral("a")));
        QVERIFY(asked.value("focusOnReject").toBool());
        QVERIFY(!asked.contains("alternativeLabel"));
        QCOMPARE(asked.value("acceptLabel").toString(), QStringLiteral("Ta bort"));
        QVERIFY(asked.value("text").toString().contains(QStringLiteral("laddas aldrig upp")));
        QVERIFY(!asked.value("text").toString().contains(QStringLiteral("servern")));
    }

    void cancelledDialogAddsNothing()
    {
        // A picture is picked, so it is the dialog that is cancelled and not the picker.
        h->ui.images.answers.enqueue({photo("ok.png")});
        h->ui.dialogs.answer(std::nullopt);
        QueueScreen *screen = openQueue();
        runTask(screen->_addFromImages());
        QVERIFY(screen->entries().isEmpty());
    }
};

// Starts a QCoreApplication, which is enough for QImage and the screen's logic, as no window is
// shown. The .moc file is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestQueueScreen)
#include "test_queue_screen.moc"
