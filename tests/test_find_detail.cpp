/*
 * Runs the find detail screen against a fake server and checks what it shows, which requests it
 * sends and which messages and dialogs it raises. A test fills a DetailServer, opens the screen,
 * then changes the server's data or swaps the handler of one route, and watches the screen react.
 * Handlers and queued dialog or image answers must therefore be in place before the call that uses
 * them. Delayed replies make loads and saves overlap on purpose, and the fixed waits are sized
 * against a poll interval of 40 ms. The texts for jobs and AI runs are also tested directly, as
 * plain functions fed from data tables.
 */
#include "test_find_detail_fixture.h"

#include "models/Errors.h"
#include "screens/FindDetailTexts.h"
#include "screens/GalleryScreen.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryFile>

using finddetailtexts::aiRunInfo;
using finddetailtexts::aiRunTime;

namespace {

// Real JPEG bytes, encoded in memory. They serve both as the server's image files and as the
// content of the file to upload.
QByteArray jpeg()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// One entry of the AI history. `extra` is inserted after `kind`, so a `kind` inside it would win.
QJsonObject run(const QString &kind, const QJsonObject &extra = {})
{
    QJsonObject object{{QStringLiteral("kind"), kind}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

} // namespace

// The frame of the find detail: loading, polling, the headline and the find's own changes.
class TestFindDetail : public QObject {
    Q_OBJECT

    // A find whose quick check is queued, so the page polls; every later read of the find
    // answers after 150 ms, more than three intervals.
    static FindDetailScreen *openPollingSlowly(DetailServer &s)
    {
        // The slow handler is set only after open(), so the first load is quick and just the polls
        // are slow. 150 ms is 3.75 intervals of 40 ms. The handler captures `s` by reference and
        // reads s.find at each request, so later changes to the find are seen.
        s.quickJobs = {DetailServer::job(QStringLiteral("queued"))};
        auto *screen = s.open();
        s.h.server.handle(QStringLiteral("GET /api/finds/F1"),
                          [&s](const auto &) { return DetailServer::reply(200, ScreenHarness::json(s.find), 150); });
        return screen;
    }

private Q_SLOTS:
    // Static, so it holds for the screens of all the tests here. It has to be set before the first
    // one is opened.
    void initTestCase() { FindDetailScreen::setPollIntervalForTests(40); }

    void loadReadsSevenAtOnceAndFailsWithTheFirstFailure()
    {
        DetailServer s;
        // This failure arrives 30 ms late while the history's comes at once, so the order of
        // arrival differs from the order of the reads.
        s.h.server.handle(QStringLiteral("GET /api/finds/F1/components"), [](const auto &) {
            return DetailServer::reply(500, R"({"detail":"Komponenter trasiga"})", 30);
        });
        s.h.server.handle(QStringLiteral("GET /api/finds/F1/ai-history"),
                          [](const auto &) { return DetailServer::reply(500, R"({"detail":"Historik trasig"})"); });
        auto *screen = s.h.open<FindDetailScreen>(s.h.workspace(), QStringLiteral("F1"));
        // Before the find has been read, the title can only be the public id passed to open().
        QCOMPARE(screen->title(), QStringLiteral("F1"));
        QVERIFY(screen->loading());
        QVERIFY(DetailServer::loaded(screen));
        // The slower, earlier read decides the text, not the one that failed first in time.
        QCOMPARE(screen->errorText(), QStringLiteral("Exception: Komponenter trasiga"));
        // Both failures are in, yet all seven requests were sent: one failing read does not hold
        // back the others.
        QCOMPARE(s.h.server.requests.size(), 7);
        // One failed read is enough to leave the screen without a find; no half-loaded page is
        // shown.
        QVERIFY(!screen->hasFind());

        // A later successful load replaces the error with the page.
        s.h.server.handle(QStringLiteral("GET /api/finds/F1/components"),
                          [](const auto &) { return DetailServer::answer(QJsonArray()); });
        // A history answered with absent() is no failure: the load below ends without an error
        // text.
        s.h.server.handle(QStringLiteral("GET /api/finds/F1/ai-history"),
                          [](const auto &) { return DetailServer::absent(); });
        runTask(screen->_load());
        QCOMPARE(screen->errorText(), QString());
        QCOMPARE(screen->title(), QStringLiteral("Fynd F1"));
        QCOMPARE(screen->quickJob().visible, false);
    }

    void pollingFollowsTheJobAndStopsAfterTheFirstLoadWithoutOne()
    {
        DetailServer s;
        // The server's job moves on when the test says so; every read sees the current state.
        s.quickJobs = {DetailServer::job(QStringLiteral("queued"))};
        // Without a title the headline tells the state of the quick check instead.
        s.find.remove(QStringLiteral("title"));
        auto *screen = s.open();
        QVERIFY(screen->polling());
        QCOMPARE(screen->headline(), QStringLiteral("Snabbkollen pågår"));
        QCOMPARE(screen->quickJob().text,
                 QStringLiteral("Snabbkollen väntar i serverkön. Du kan fortsätta fotografera andra fynd."));
        // Only the server's data changes and nothing is called on the screen, so the new text
        // below can only come from a poll.
        s.quickJobs = {DetailServer::job(QStringLiteral("running"))};
        QTRY_COMPARE(screen->quickJob().text,
                     QStringLiteral("Snabbkollen analyserar i bakgrunden. Du kan lämna den här vyn."));
        // Silent loads leave the page on screen.
        QVERIFY(!screen->loading());
        QVERIFY(screen->polling());
        // The title is checked right after polling has ended, so the load that ends it must have
        // taken in the new title too.
        s.find.insert(QStringLiteral("title"), QStringLiteral("Radio"));
        s.quickJobs = {DetailServer::job(QStringLiteral("done"))};
        QTRY_VERIFY(!screen->polling());
        QCOMPARE(screen->quickJob().visible, false);
        QCOMPARE(screen->title(), QStringLiteral("Radio"));
        QTest::qWait(100); // loads that were in flight when it stopped
        const int reads = s.reads(QStringLiteral("/api/finds/F1/analysis-job"));
        // Five intervals: a timer still running would have added reads by now.
        QTest::qWait(200);
        QCOMPARE(s.reads(QStringLiteral("/api/finds/F1/analysis-job")), reads);
    }

    // Reads slower than the interval: a tick waits for the read under way instead of
    // replacing it, so every answer is still shown.
    void aPollSlowerThanItsIntervalIsShown()
    {
        DetailServer s;
        auto *screen = openPollingSlowly(s);
        QVERIFY(screen->polling());
        // If each tick replaced the read under way, ticks every 40 ms would drop every answer that
        // takes 150 ms, and the text would never leave "queued".
        s.quickJobs = {DetailServer::job(QStringLiteral("running"))};
        QTRY_COMPARE(screen->quickJob().text,
                     QStringLiteral("Snabbkollen analyserar i bakgrunden. Du kan lämna den här vyn."));
    }

    void aFailedPollShowsTheErrorAndKeepsPolling()
    {
        DetailServer s;
        // This time the deep job is the running one, which shows that it alone also keeps the page
        // polling.
        s.deepJob = DetailServer::job(QStringLiteral("running"));
        auto *screen = s.open();
        QVERIFY(screen->polling());
        // Set after the first load, so the failure hits a poll and there is earlier data to keep.
        s.h.server.handle(QStringLiteral("GET /api/finds/F1"),
                          [](const auto &) { return DetailServer::reply(503, R"({"detail":"Borta"})"); });
        QTRY_COMPARE(screen->errorText(), QStringLiteral("Exception: Borta"));
        QVERIFY(screen->polling());
        QVERIFY(screen->hasFind()); // the data read before stays
        // Counted after the error has shown, so any further read proves that the timer outlived
        // the failure.
        const int before = s.reads();
        QTRY_VERIFY(s.reads() > before);
    }

    void closingStopsPolling()
    {
        DetailServer s;
        s.quickJobs = {DetailServer::job(QStringLiteral("queued"))};
        auto *screen = s.open();
        QVERIFY(screen->polling());
        // Waits for a second read, so that the polling to be stopped is known to have started.
        QTRY_VERIFY(s.reads() >= 2);
        s.h.ui.navigator.close(screen);
        QTest::qWait(150); // a load in flight may still reach the server
        const int reads = s.reads();
        // More than six intervals without a new read. The closed screen is still asked for its
        // state afterwards, so closing must not delete it at once.
        QTest::qWait(250);
        QCOMPARE(s.reads(), reads);
        QVERIFY(!screen->polling());
    }

    void aScreenDeletedMidLoadDropsTheAnswers()
    {
        DetailServer s;
        auto *screen = openPollingSlowly(s);
        QVERIFY(screen->polling());
        // The second read is the first to meet the slow handler, so its answer is still up to 150
        // ms away when the screen is deleted.
        QTRY_VERIFY(s.reads() >= 2);
        delete screen;
        // Twice the delay, so the answer arrives while the test still runs. There is nothing to
        // compare: the test passes if the late answer touches no deleted screen.
        QTest::qWait(300);
    }

    // A missing job, a finished one and one without a status all hide the section. A status the
    // function does not know, such as "cancelled", is shown as a failure, with the job's error or
    // "okänt fel" when it has none.
    void quickJobSection_data()
    {
        QTest::addColumn<QJsonValue>("job");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("text");
        QTest::newRow("no job") << QJsonValue() << false << false << QString();
        QTest::newRow("done") << QJsonValue(DetailServer::job("done")) << false << false << QString();
        QTest::newRow("no status") << QJsonValue(QJsonObject()) << false << false << QString();
        QTest::newRow("rerun") << QJsonValue(DetailServer::job("running", {{"rerun_requested", true}})) << true << false
                               << "Snabbkollen analyserar. En ny bild har kommit in och en uppdaterad körning görs "
                                  "automatiskt efteråt.";
        QTest::newRow("failed without error")
            << QJsonValue(DetailServer::job("failed")) << true << true << "Snabbkollen misslyckades: okänt fel";
        QTest::newRow("other status with error") << QJsonValue(DetailServer::job("cancelled", {{"error", "Tidsgräns"}}))
                                                 << true << true << "Snabbkollen misslyckades: Tidsgräns";
    }
    void quickJobSection()
    {
        QFETCH(QJsonValue, job);
        QFETCH(bool, visible);
        QFETCH(bool, failed);
        QFETCH(QString, text);
        // A null value becomes "no record", while the empty object of the "no status" row stays a
        // record. The two are separate cases for the function.
        const auto record = job.isObject() ? std::optional<QJsonObject>(job.toObject()) : std::nullopt;
        const QuickJobSection section = finddetailtexts::quickJobSection(record);
        QCOMPARE(section.visible, visible);
        QCOMPARE(section.failed, failed);
        QCOMPARE(section.text, text);
    }

    // Stockholm is two hours ahead of UTC in July and one hour ahead in winter, so the rows cover
    // both: 10:05 becomes 12:05 in July, and 09:00 becomes 10:00 in December.
    void aiRunTime_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");
        // Local time is Europe/Stockholm (set for this test).
        QTest::newRow("no zone is UTC") << QJsonValue("2026-07-01T10:05:00") << "2026-07-01 12:05";
        // One hour ahead carries the time past midnight, so the date changes as well.
        QTest::newRow("Z") << QJsonValue("2026-01-02T23:30:00Z") << "2026-01-03 00:30";
        // 08:00 at +05:00 is 03:00 UTC, which is 04:00 in Stockholm.
        QTest::newRow("offset") << QJsonValue("2026-01-02T08:00:00+05:00") << "2026-01-02 04:00";
        QTest::newRow("fraction, no zone") << QJsonValue("2026-12-01T09:00:00.123456") << "2026-12-01 10:00";
        // Empty, missing and unreadable values give the same text, never an error.
        QTest::newRow("empty") << QJsonValue("") << "Tidpunkt saknas";
        QTest::newRow("missing") << QJsonValue() << "Tidpunkt saknas";
        QTest::newRow("unreadable") << QJsonValue("igår") << "Tidpunkt saknas";
    }
    void aiRunTime()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        // The leading :: is needed: inside the class the plain name means this test method, which
        // hides the function brought in by the using declaration.
        QCOMPARE(::aiRunTime(value), expected);
    }

    // The line for the reported model is left out when there is none, while the other lines stay
    // with a placeholder. With no run at all the time reads "Ej registrerad"; a run without a
    // usable time gives "Tidpunkt saknas".
    void aiRunInfo_data()
    {
        QTest::addColumn<QList<QJsonObject>>("history");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("no run") << QList<QJsonObject>() << "quick"
                                << "Modell ej registrerad"
                                << QStringList{"Begärd modell: Ej registrerad", "Beräknad kostnad: Ej registrerad",
                                               "Tidpunkt: Ej registrerad"};
        // The deep run ahead of it is passed over and the first "quick" entry wins, so the order
        // of the history decides. The cost 0.01234 is cut to four decimals, 0.0123.
        QTest::newRow("first of the kind, four decimals")
            << QList<QJsonObject>{run("deep", {{"model_requested", "big"}}),
                                  run("quick",
                                      {{"model_requested", "small"},
                                       {"model_reported", "small-2"},
                                       {"estimated_cost_sek", 0.01234},
                                       {"completed_at", "2026-07-01T10:05:00"}}),
                                  run("quick", {{"model_requested", "older"}})}
            << "quick"
            << "Snabbkoll"
            << QStringList{"Begärd modell: small", "Rapporterad modell: small-2", "Beräknad kostnad: 0.0123 kr",
                           "Tidpunkt: 2026-07-01 12:05"};
        // A reported model alone is enough for the heading of the kind. A cost that is text counts
        // as not registered.
        QTest::newRow("reported only, cost not a number")
            << QList<QJsonObject>{run("deep", {{"model_reported", "big"}, {"estimated_cost_sek", "dyr"}})} << "deep"
            << "Fördjupad analys"
            << QStringList{"Begärd modell: Ej registrerad", "Rapporterad modell: big",
                           "Beräknad kostnad: Ej registrerad", "Tidpunkt: Tidpunkt saknas"};
        // A cost of 0 is a real value and is printed, unlike a missing one. With neither model
        // named, the heading is the same as for no run.
        QTest::newRow("run without models")
            << QList<QJsonObject>{run("quick", {{"estimated_cost_sek", 0}})} << "quick"
            << "Modell ej registrerad"
            << QStringList{"Begärd modell: Ej registrerad", "Beräknad kostnad: 0.0000 kr", "Tidpunkt: Tidpunkt saknas"};
    }
    void aiRunInfo()
    {
        QFETCH(QList<QJsonObject>, history);
        QFETCH(QString, kind);
        QFETCH(QString, heading);
        QFETCH(QStringList, lines);
        const AiRunInfo card = ::aiRunInfo(history, kind);
        QCOMPARE(card.heading, heading);
        QCOMPARE(card.lines, lines);
    }

    void headlineLines_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("estimate");
        QTest::addColumn<QString>("asking");
        QTest::addColumn<QString>("verdict");
        // 2.5 gives 3, where rounding halves to even would give 2. 10.49 gives 10, and 149.5 gives
        // 150.
        QTest::newRow("halves away from zero") << QJsonObject{{"estimated_value_low", 2.5},
                                                              {"estimated_value_high", 10.49},
                                                              {"asking_price", 149.5},
                                                              {"verdict", "buy"}}
                                               << "Bedömt värde: 3 kr–10 kr"
                                               << "Begärt pris: 150 kr"
                                               << "Snabbkollen: KÖP";
        // The missing low value is a dash of its own, followed by the dash of the range, hence two
        // in a row. The unknown verdict "odd" is shown as "VÄNTAR".
        QTest::newRow("one missing") << QJsonObject{{"estimated_value_high", 1200.0}, {"verdict", "odd"}}
                                     << "Bedömt värde: –"
                                        "–1200 kr"
                                     << QString() << "Snabbkollen: VÄNTAR";
        // -0.5 rounds away from zero to -1. Here the high value is the missing one, so the dash of
        // the range is followed by its placeholder.
        QTest::newRow("negative half") << QJsonObject{{"estimated_value_low", -0.5}}
                                       << "Bedömt värde: -1 kr–"
                                          "–"
                                       << QString() << QString();
        // With no values the lines are empty strings, not labels with dashes.
        QTest::newRow("none") << QJsonObject() << QString() << QString() << QString();
    }
    void headlineLines()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QString, estimate);
        QFETCH(QString, asking);
        QFETCH(QString, verdict);
        DetailServer s;
        for (auto it = extra.begin(); it != extra.end(); ++it)
            s.find.insert(it.key(), it.value());
        // The same for all rows, so the multi-object line below is constant and does not depend on
        // the row's values.
        s.find.insert("is_multi_object", true);
        s.find.insert("multi_object_count", 4);
        auto *screen = s.open();
        QCOMPARE(screen->estimateLine(), estimate);
        QCOMPARE(screen->askingLine(), asking);
        QCOMPARE(screen->verdictLine(), verdict);
        QCOMPARE(screen->categoryLine(), QStringLiteral("Kategori: auto · Status: ready"));
        QCOMPARE(screen->multiObjectLine(), QStringLiteral("Flera objekt · 4 upptäckta"));
    }

    void savesRunOneAtATime()
    {
        DetailServer s;
        auto *screen = s.open();
        // The answer is the whole find with the favourite set, 100 ms late, which leaves time for
        // a second save to start. It is a copy, so s.find itself stays unchanged.
        s.h.server.handle(QStringLiteral("PATCH /api/finds/F1"), [&s](const auto &) {
            QJsonObject updated = s.find;
            updated.insert("is_favorite", true);
            return DetailServer::reply(200, QJsonDocument(updated).toJson(), 100);
        });
        QCOMPARE(screen->favoriteTip(), QStringLiteral("Markera som favorit"));
        // Started but not awaited: the save is already marked as under way when the call returns,
        // and editing is off until it ends.
        auto first = screen->_toggleFavorite();
        QVERIFY(screen->saving());
        QVERIFY(!screen->place().editEnabled);
        // Tried while the first save is in flight. It finishes without sending anything, as the
        // single write below shows, and it is not queued for later either.
        runTask(screen->_saveFind(Json::object({{QStringLiteral("purchase_state"), QStringLiteral("left")}})));
        runTask(std::move(first));
        QCOMPARE(s.writes(), QStringList{"PATCH /api/finds/F1"});
        QCOMPARE(s.lastBody("PATCH /api/finds/F1"), (QJsonObject{{"is_favorite", true}}));
        QVERIFY(!screen->saving());
        QVERIFY(screen->favorite());
        QCOMPARE(screen->favoriteTip(), QStringLiteral("Ta bort favorit"));
        // Still just the read from opening: the screen takes the new state from the answer to the
        // PATCH.
        QCOMPARE(s.reads(), 1); // the other lists are not reloaded

        // A refused save shows the message and keeps the old state. The toggle would have cleared
        // the favourite, yet it stays set and the screen can save again.
        s.h.server.handle(QStringLiteral("PATCH /api/finds/F1"),
                          [](const auto &) { return DetailServer::reply(409, R"({"detail":"Krock"})"); });
        runTask(screen->_toggleFavorite());
        QCOMPARE(s.h.ui.messages.messages.last(), QStringLiteral("Exception: Krock"));
        QVERIFY(screen->favorite());
        QVERIFY(!screen->saving());
    }

    void trashAsksAndClosesWithTrue()
    {
        DetailServer s;
        auto *screen = s.open();
        s.h.server.onJson(QStringLiteral("POST /api/finds/F1/trash"), 200, "{}");
        // The answer is queued before the call because the dialog takes it when it opens. nullopt
        // means dismissed, and then nothing may be sent.
        s.h.ui.dialogs.answer(std::nullopt);
        runTask(screen->_trash());
        QCOMPARE(s.writes(), QStringList());
        QCOMPARE(s.h.ui.dialogs.requests.last().args.value("title").toString(), QStringLiteral("Ta bort fynd?"));
        QCOMPARE(s.h.ui.dialogs.requests.last().args.value("acceptLabel").toString(),
                 QStringLiteral("Flytta till papperskorgen"));

        s.h.server.handle(QStringLiteral("POST /api/finds/F1/trash"),
                          [](const auto &) { return DetailServer::reply(500, R"({"detail":"Nej"})"); });
        // An empty map is an accepted dialog without values, which is not the same as the nullopt
        // above.
        s.h.ui.dialogs.answer(QVariantMap());
        runTask(screen->_trash());
        QCOMPARE(s.h.ui.messages.messages.last(), QStringLiteral("Exception: Nej"));
        // After a failure the screen has to stay open, so that the user can try again.
        QVERIFY(!screen->isClosed());

        s.h.server.handle(QStringLiteral("POST /api/finds/F1/trash"),
                          [](const auto &) { return DetailServer::answer(QJsonObject()); });
        s.h.ui.dialogs.answer(QVariantMap());
        runTask(screen->_trash());
        QVERIFY(screen->isClosed());
        // The true result is what tells the opener that the find is gone.
        QVERIFY(screen->result());
    }

    void openImageDownloadsEveryImage()
    {
        DetailServer s;
        // One image has no candidate_id and the other has it as null; both belong to the series.
        s.images = {QJsonObject{{"id", 7}}, QJsonObject{{"id", 9}, {"candidate_id", QJsonValue()}}};
        s.h.server.on(QStringLiteral("GET /api/finds/F1/images/7/file"), FakeServer::json(200, jpeg(), "image/jpeg"));
        s.h.server.on(QStringLiteral("GET /api/finds/F1/images/9/file"), FakeServer::json(200, jpeg(), "image/jpeg"));
        auto *screen = s.open();
        QCOMPARE(screen->images()->count(), 2);
        QCOMPARE(screen->imageChip(), QStringLiteral("2"));
        // This call returns nothing to wait for, so the test watches the navigator instead. The
        // count becomes 2 because the detail screen was the first one opened.
        screen->openImage(1);
        QTRY_COMPARE(s.h.ui.navigator.opened.size(), 2);
        auto *gallery = qobject_cast<GalleryScreen *>(s.h.ui.navigator.opened.last().data());
        QVERIFY(gallery);
        QCOMPARE(gallery->count(), 2);
        // The index counts from 0 and the caption from 1, so index 1 is "Bild 2 av 2".
        QCOMPARE(gallery->index(), 1);
        QCOMPARE(gallery->itemTitle(), QStringLiteral("Fynd F1"));
        QCOMPARE(gallery->caption(), QStringLiteral("Bild 2 av 2"));
        s.h.ui.navigator.close(gallery);

        // Image 9 now fails although index 0, image 7, is the one asked for. One missing file
        // stops the whole series, and no gallery opens: the count stays at 2, since closing the
        // first gallery did not lower it.
        s.h.server.on(QStringLiteral("GET /api/finds/F1/images/9/file"),
                      FakeServer::json(500, R"({"detail":"Saknas"})"));
        runTask(screen->_openImage(0));
        QVERIFY(s.h.ui.messages.messages.last().startsWith(QStringLiteral("Kunde inte öppna bildserien: ")));
        QCOMPARE(s.h.ui.navigator.opened.size(), 2);
    }

    void addImageUploadsToTheSameFind()
    {
        DetailServer s;
        s.find.insert("is_multi_object", true);
        auto *screen = s.open();
        QVERIFY(!screen->canAddImage());
        // Called directly, past the disabled button: the method checks for itself and does not
        // even ask for an image.
        runTask(screen->_addFindImage());
        QVERIFY(s.h.ui.images.requests.isEmpty());

        s.find.insert("is_multi_object", false);
        // Changing the server's find does nothing until the screen has loaded it again.
        runTask(screen->_load());
        QVERIFY(screen->canAddImage());
        s.h.ui.images.answers.enqueue({}); // cancelled
        runTask(screen->_addFindImage());
        QCOMPARE(s.writes(), QStringList());

        // The file is removed when this object goes out of scope, so it has to live until the last
        // upload below is done.
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(jpeg());
        // The upload gets only the file's name, so the bytes must be out of the write buffer
        // first.
        file.flush();
        s.h.server.onJson(QStringLiteral("POST /api/finds/F1/images"), 200, R"({"id":5})");
        s.h.ui.images.answers.enqueue({file.fileName()});
        const int reads = s.reads();
        runTask(screen->_addFindImage());
        QCOMPARE(s.writes(), QStringList{"POST /api/finds/F1/images"});
        // A successful upload is followed by exactly one reload, which brings in the new image.
        QCOMPARE(s.reads(), reads + 1);
        QCOMPARE(s.h.ui.messages.messages.last(),
                 QStringLiteral("Bilden är tillagd till samma fynd. Snabbkollen körs i bakgrunden."));

        // The same file again, now refused. Only the start of the message is compared, up to the
        // point where the server's reason begins.
        s.h.server.onJson(QStringLiteral("POST /api/finds/F1/images"), 413, R"({"detail":"För stor"})");
        s.h.ui.images.answers.enqueue({file.fileName()});
        runTask(screen->_addFindImage());
        QVERIFY(
            s.h.ui.messages.messages.last().startsWith(QStringLiteral("Kunde inte lägga till bilden: Exception: ")));
    }
};

// No window is shown, so a core application is enough; QImage can encode the JPEG without a GUI
// one.
QTEST_GUILESS_MAIN(TestFindDetail)
#include "test_find_detail.moc"
