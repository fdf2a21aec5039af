/*
 * Drives the detail screen of a find against a scripted server and checks how scouting candidates
 * are decided on, photographed, analysed again and promoted, and how a find is declared to be one
 * object. The screen tests fill a DetailServer, open the screen from it, run one of its tasks to
 * the end and compare the writes, messages and reads that came of it. A reply must be registered
 * before the task that needs it runs. Read counts are compared as differences, because opening the
 * screen already reads. The card test needs no screen and calls the text functions directly.
 */
#include "test_find_detail_fixture.h"

#include "screens/FindDetailTexts.h"

#include <QTemporaryFile>

namespace {

// Finds the role's number by name in the model itself, so the tests stay independent of the order
// of the roles. Rows count from 0 in the candidate list.
QVariant role(FindDetailScreen *screen, int row, const char *name)
{
    RowModel *rows = screen->candidates();
    return rows->data(rows->index(row), rows->role(name));
}

} // namespace

// Scouting candidates, their flows and the single-object choice.
class TestFindDetailScouting : public QObject {
    Q_OBJECT
    QTemporaryFile picture;

private Q_SLOTS:
    // The close-up flow needs a file that exists on disk. Its bytes are no image, so the flow must
    // reach the upload without decoding it.
    void initTestCase()
    {
        QVERIFY(picture.open());
        picture.write("not really a jpeg");
        // The file stays open here while the screen gets only its name, so buffered bytes have to
        // be written out first.
        picture.flush();
    }

    // "decision" is the state before the action and "closeups" the number of images linked to
    // object 11. "argument" is the new decision or the typed price. "writes" is compared in order,
    // and "reloads" is the number of extra reads.
    void decisionFlows_data()
    {
        QTest::addColumn<QString>("decision");
        QTest::addColumn<int>("closeups");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("reloads");
        const QString candidate = QStringLiteral("PATCH /api/finds/F1/candidates/11");
        const QString analyze = QStringLiteral("POST /api/finds/F1/candidates/11/analyze");
        const QString upload = QStringLiteral("POST /api/finds/F1/images");
        // Two writes in a fixed order: the decision is stored before the analysis is asked for.
        QTest::newRow("investigate with close-ups")
            << "undecided" << 1 << "decide"
            << "investigate" << QStringList{candidate, analyze}
            << "Objekt #11 markerat för undersökning. Uppdaterar Snabbkollen…" << 1;
        // Without a picture of the object there is nothing to analyse, so only the decision is
        // sent and no message appears.
        QTest::newRow("investigate without close-ups") << "undecided" << 0 << "decide"
                                                       << "investigate" << QStringList{candidate} << QString() << 1;
        // Close-ups alone start no analysis; this object has two, and leaving it behind still
        // sends just the decision.
        QTest::newRow("left behind") << "investigate" << 2 << "decide"
                                     << "left" << QStringList{candidate} << QString() << 1;
        QTest::newRow("highlighted returns to undecided") << "investigate" << 1 << "decide"
                                                          << "undecided" << QStringList{candidate} << QString() << 1;
        // The object is already marked for investigation, so its first close-up sets off the
        // analysis without another decision.
        QTest::newRow("close-up on an investigated object")
            << "investigate" << 0 << "closeup" << QString() << QStringList{upload, analyze}
            << "Närbild kopplad till objekt #11. Uppdaterar Snabbkollen…" << 1;
        // The same upload for an object left behind stores the image only, and the message says
        // that no analysis runs yet.
        QTest::newRow("close-up on another object")
            << "left" << 0 << "closeup" << QString() << QStringList{upload}
            << "Närbild kopplad till objekt #11. Ingen AI körs förrän du väljer Undersök närmare." << 1;
        QTest::newRow("analyse again") << "investigate" << 1 << "analyze" << QString() << QStringList{analyze}
                                       << "Analyserar objekt #11…" << 1;
        // Turned down before anything is sent: a message, but no request and no reload.
        QTest::newRow("analyse a candidate not investigated")
            << "undecided" << 1 << "analyze" << QString() << QStringList()
            << "Markera först objektet som Undersök närmare." << 0;
        // The typed decimal comma must arrive as the number 12.5, and the message takes its title
        // from the find in the promote reply.
        QTest::newRow("came home") << "undecided" << 0 << "bought"
                                   << "12,50" << QStringList{"POST /api/finds/F1/candidates/11/promote"}
                                   << "Ny radio skapades som eget fynd." << 1;
    }
    void decisionFlows()
    {
        QFETCH(QString, decision);
        QFETCH(int, closeups);
        QFETCH(QString, action);
        QFETCH(QString, argument);
        QFETCH(QStringList, writes);
        QFETCH(QString, message);
        QFETCH(int, reloads);
        DetailServer s;
        s.find.insert("is_multi_object", true);
        s.candidates = {DetailServer::candidate(11, {{"decision", decision}}), DetailServer::candidate(12)};
        // One image belongs to no object and one to object 12. With 0 close-ups the find still has
        // two images, so a count that ignored candidate_id would start an analysis here.
        s.images = {QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}, {"candidate_id", 12}}};
        // Ids from 10 upwards keep clear of images 1 and 2.
        for (int i = 0; i < closeups; ++i)
            s.images.append(QJsonObject{{"id", 10 + i}, {"candidate_id", 11}});
        // All four replies are set for every row, so a write the row does not expect is answered
        // normally and then shows up in the list of writes.
        s.h.server.onJson("PATCH /api/finds/F1/candidates/11", 200, "{}");
        s.h.server.onJson("POST /api/finds/F1/candidates/11/analyze", 200, R"({"status":"queued"})");
        s.h.server.onJson("POST /api/finds/F1/images", 200, "{}");
        s.h.server.onJson("POST /api/finds/F1/candidates/11/promote", 200,
                          ScreenHarness::json(ScreenHarness::find("F2", {{"title", "Ny radio"}})));
        auto *screen = s.open();
        // Copied by value, so the calls below do not depend on the pointer from candidate()
        // staying valid through a reload.
        const QJsonObject c = *screen->candidate(11);
        const int reads = s.reads();
        if (action == QLatin1String("decide")) {
            runTask(screen->_candidateDecision(c, argument));
            // The first write is the decision; a possible second one is the analysis request.
            QCOMPARE(s.lastBody(writes.first()), (QJsonObject{{"decision", argument}}));
        } else if (action == QLatin1String("closeup")) {
            // The picker's answer is queued before the task starts, because the flow asks for a
            // picture while it runs.
            s.h.ui.images.answers.enqueue({picture.fileName()});
            runTask(screen->_candidateCloseup(c));
            // The link to the object travels in the query of the upload.
            QCOMPARE(s.h.server.requestsTo("POST /api/finds/F1/images").last().queryValue("candidate_id"),
                     QStringLiteral("11"));
        } else if (action == QLatin1String("analyze")) {
            runTask(screen->_analyzeCandidate(c));
        } else {
            s.h.ui.dialogs.answer(QVariantMap{{"text", argument}});
            runTask(screen->_candidateBought(c));
            QCOMPARE(s.lastBody(writes.first()), (QJsonObject{{"purchase_price", 12.5}}));
        }
        QCOMPARE(s.writes(), writes);
        // value(0) gives an empty string when nothing was said, which matches the rows with an
        // empty message.
        QCOMPARE(s.h.ui.messages.messages.value(0), message);
        QCOMPARE(s.reads(), reads + reloads);
    }

    // The decision is accepted and the analysis refused with 402. Both requests have gone out by
    // then, and the user sees the server's detail text after "Exception: ".
    void aFailedTargetedAnalysisKeepsTheDecision()
    {
        DetailServer s;
        s.candidates = {DetailServer::candidate(11)};
        s.images = {QJsonObject{{"id", 2}, {"candidate_id", 11}}};
        s.h.server.onJson("PATCH /api/finds/F1/candidates/11", 200, "{}");
        s.h.server.onJson("POST /api/finds/F1/candidates/11/analyze", 402, R"({"detail":"AI-budgeten är slut"})");
        auto *screen = s.open();
        const int reads = s.reads();
        runTask(screen->_candidateDecision(*screen->candidate(11), "investigate"));
        QCOMPARE(s.writes().size(), 2);
        QCOMPARE(s.h.ui.messages.messages.last(), QStringLiteral("Exception: AI-budgeten är slut"));
        QCOMPARE(s.reads(), reads); // no reload after a failure
    }

    // Three outcomes are kept apart: a number is sent as the price, JSON null promotes without a
    // price, and undefined means that no request goes out.
    void promotionPrice_data()
    {
        QTest::addColumn<QVariant>("typed"); // null: the dialog is cancelled
        QTest::addColumn<QJsonValue>("sent"); // undefined: nothing sent
        QTest::newRow("decimal comma") << QVariant("12,50") << QJsonValue(12.5);
        QTest::newRow("spaces around") << QVariant("  80 ") << QJsonValue(80.0);
        // U+202F is the narrow no-break space used between thousands; it is dropped, so the text
        // reads as 1000.
        QTest::newRow("grouped thousands") << QVariant(QStringLiteral("1\u202F000")) << QJsonValue(1000.0);
        // A negative or empty price does not stop the promotion, it only leaves the price out.
        // Text that is no number does stop it.
        QTest::newRow("negative") << QVariant("-5") << QJsonValue(QJsonValue::Null);
        QTest::newRow("empty") << QVariant("") << QJsonValue(QJsonValue::Null);
        QTest::newRow("not a number is said") << QVariant("gratis") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("cancelled") << QVariant() << QJsonValue(QJsonValue::Undefined);
    }
    void promotionPrice()
    {
        QFETCH(QVariant, typed);
        QFETCH(QJsonValue, sent);
        DetailServer s;
        // Id and object number differ on purpose in the checks below: the request path uses id 4,
        // the dialog title says #3. The stored price 99.5 is filled in beforehand.
        s.candidates = {DetailServer::candidate(4, {{"object_number", 3}, {"purchase_price", 99.5}})};
        // A find without a title in the reply makes the message fall back to its general wording.
        s.h.server.onJson("POST /api/finds/F1/candidates/4/promote", 200,
                          ScreenHarness::json(ScreenHarness::find("F2", {{"title", QJsonValue()}})));
        auto *screen = s.open();
        if (typed.isNull())
            s.h.ui.dialogs.answer(std::nullopt);
        else
            s.h.ui.dialogs.answer(QVariantMap{{"text", typed}});
        runTask(screen->_candidateBought(*screen->candidate(4)));
        const auto &request = s.h.ui.dialogs.requests.last();
        QCOMPARE(request.dialog, QStringLiteral("DetailPriceDialog"));
        QCOMPARE(request.args.value("title").toString(), QStringLiteral("Objekt #3 följde med hem"));
        QCOMPARE(request.args.value("text").toString(), QStringLiteral("99.5"));
        const auto promotions = s.h.server.requestsTo("POST /api/finds/F1/candidates/4/promote");
        // Cancelling and unreadable text both end without a request, but only the unreadable text
        // is explained to the user.
        if (sent.isUndefined()) {
            QVERIFY(promotions.isEmpty());
            const QStringList said{QStringLiteral("Inköpspris: skriv ett tal, till exempel 1 250 eller 99,50.")};
            QCOMPARE(s.h.ui.messages.messages, typed.isNull() ? QStringList() : said);
            return;
        }
        QCOMPARE(promotions.size(), 1);
        // A missing key would read as undefined, which is not equal to null, so the field must be
        // present even without a price.
        QCOMPARE(promotions.first().json().object().value("purchase_price"), sent);
        QCOMPARE(s.h.ui.messages.messages.last(), QStringLiteral("Objektet skapades som eget fynd."));
    }

    // "roles" names the card values a row looks at and "values" holds the expected ones in the
    // same order; roles not named are not checked.
    void candidateCard_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<int>("closeups");
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<QVariantList>("values");
        const QStringList texts{"title", "verdict", "confidence", "closeups", "statusLine", "promoteLabel"};
        QTest::newRow("bare") << QJsonObject() << 0 << texts
                              << QVariantList{"Objekt 11", "VÄNTAR", "", "", "", "Följde med hem"};
        // 0.875 is 87.5 percent and is shown rounded up as 88%. One close-up takes the singular
        // wording.
        QTest::newRow("one close-up, investigated")
            << QJsonObject{{"label", "Radio"}, {"verdict", "buy"}, {"confidence", 0.875}, {"decision", "investigate"}}
            << 1 << texts
            << QVariantList{"Radio",         "KÖP", "AI-säkerhet: 88%", "1 kopplad närbild", "Status: undersök närmare",
                            "Följde med hem"};
        QTest::newRow("two close-ups, own find")
            << QJsonObject{{"decision", "left"}, {"derived_find_id", "F9"}, {"confidence", 0.5}} << 2 << texts
            << QVariantList{"Objekt 11", "VÄNTAR", "AI-säkerhet: 50%", "2 kopplade närbilder", "", "Eget fynd skapat"};
        // A decision the texts do not know is shown as it came, and both buttons still lead to
        // their ordinary decisions.
        QTest::newRow("unknown decision shows raw")
            << QJsonObject{{"decision", "maybe"}} << 0 << QStringList{"statusLine", "investigateTarget", "leftTarget"}
            << QVariantList{"Status: maybe", "investigate", "left"};
        // The button of the current decision carries the tick and leads back to undecided. Three
        // close-ups do not allow a new analysis while the object is left behind.
        QTest::newRow("buttons follow the decision")
            << QJsonObject{{"decision", "left"}} << 3
            << QStringList{"canReanalyze", "leftLabel", "leftTarget", "investigateLabel", "promoteEnabled"}
            << QVariantList{false, "Lämnades kvar ✓", "undecided", "Undersök närmare", true};
        QTest::newRow("re-analysis needs close-ups and investigate")
            << QJsonObject{{"decision", "investigate"}} << 1 << QStringList{"canReanalyze", "investigateLabel"}
            << QVariantList{true, "Undersök närmare ✓"};
    }
    void candidateCard()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(int, closeups);
        QFETCH(QStringList, roles);
        QFETCH(QVariantList, values);
        const QVariantList card = finddetailtexts::candidateValues(DetailServer::candidate(11, extra), closeups);
        const QList<QByteArray> &names = finddetailtexts::candidateRoles();
        // Values and role names are matched by position, so both lists must keep the same order. A
        // name that is not a role gives index -1, which at() does not accept. Comparing as text
        // lets booleans and strings share one column.
        for (int i = 0; i < roles.size(); ++i)
            QCOMPARE(card.at(names.indexOf(roles.at(i).toUtf8())).toString(), values.at(i).toString());
    }

    void sectionCountsAndCloseupsFromTheScreen()
    {
        DetailServer s;
        s.find.insert("is_multi_object", true);
        // A count of 0 makes the chip fall back to the number of candidates, here 2.
        s.find.insert("multi_object_count", 0);
        s.candidates = {DetailServer::candidate(1), DetailServer::candidate(2)};
        // Images 5 and 6 belong to candidate 2 and image 7, with a null link, to none. Row 0
        // therefore shows no count and row 1 shows two.
        s.images = {QJsonObject{{"id", 5}, {"candidate_id", 2}}, QJsonObject{{"id", 6}, {"candidate_id", 2}},
                    QJsonObject{{"id", 7}, {"candidate_id", QJsonValue()}}};
        auto *screen = s.open();
        QVERIFY(screen->scoutingVisible());
        QCOMPARE(screen->scoutingChip(), QStringLiteral("2 upptäckta"));
        QCOMPARE(role(screen, 0, "closeups").toString(), QString());
        QCOMPARE(role(screen, 1, "closeups").toString(), QStringLiteral("2 kopplade närbilder"));
        QVERIFY(screen->singleObjectVisible());

        // Not multi-object but with candidates: the section, without the single-object card.
        s.find.insert("is_multi_object", false);
        // A positive count wins over the list: the chip says 5 although there are still two
        // candidates.
        s.find.insert("multi_object_count", 5);
        runTask(screen->_load());
        QVERIFY(screen->scoutingVisible());
        QCOMPARE(screen->scoutingChip(), QStringLiteral("5 upptäckta"));
        QVERIFY(!screen->singleObjectVisible());
        // With the override on, the card is visible even though the find no longer counts as
        // multi-object, so the choice can still be undone.
        s.find.insert("single_object_override", true);
        runTask(screen->_load());
        QVERIFY(screen->singleObjectVisible());
        // The count is still 5 here, so it alone does not keep the section visible.
        s.candidates.clear();
        s.find.insert("single_object_override", false);
        runTask(screen->_load());
        QVERIFY(!screen->scoutingVisible());
    }

    // Turning the choice on shows loading, reads everything again and follows the new quick check;
    // turning it off only sends the change.
    void singleObjectOnReloadsFullyOffDoesNot()
    {
        DetailServer s;
        s.find.insert("is_multi_object", true);
        auto *screen = s.open();
        QCOMPARE(screen->singleObjectSubtitle(),
                 QStringLiteral("Använd bara detta när Snabbkollen ser flera delar men de faktiskt tillhör samma sak. "
                                "En ny Snabbkoll körs direkt."));
        // The handler changes the stored find as well as answering, so the reload that follows
        // reads the same state as the reply.
        s.h.server.handle("PATCH /api/finds/F1/single-object-override", [&s](const DetailServer::HttpRequest &request) {
            s.find.insert("single_object_override", request.json().object().value("enabled").toBool());
            s.find.insert("is_multi_object", false);
            return DetailServer::answer(s.find);
        });
        // The reload must find an unfinished job, or the screen would have nothing to poll for.
        s.quickJobs = {DetailServer::job("queued")};
        bool sawLoading = false;
        // Loading is over again when the task returns, so it is remembered from the change signals
        // instead of being checked afterwards.
        connect(screen, &FindDetailScreen::changed, this, [&] { sawLoading = sawLoading || screen->loading(); });
        const int reads = s.reads();
        runTask(screen->_setSingleObjectOverride(true));
        QCOMPARE(s.lastBody("PATCH /api/finds/F1/single-object-override"), (QJsonObject{{"enabled", true}}));
        QCOMPARE(s.h.ui.messages.messages.last(),
                 QStringLiteral("Markerat som ett objekt. En ny Snabbkoll har köats automatiskt."));
        QVERIFY(sawLoading);
        QCOMPARE(s.reads(), reads + 1);
        QVERIFY(screen->polling()); // the new quick check is followed
        QVERIFY(screen->singleObject());
        QVERIFY(!screen->saving());

        s.quickJobs = {DetailServer::job("done")};
        QTRY_VERIFY(!screen->polling());
        // The message and read counts are taken once polling has stopped, so nothing from the
        // quick check can fall into the comparison.
        const int messages = int(s.h.ui.messages.messages.size());
        sawLoading = false;
        const int before = s.reads();
        runTask(screen->_setSingleObjectOverride(false));
        QVERIFY(!screen->singleObject());
        QCOMPARE(s.h.ui.messages.messages.size(), messages);
        QCOMPARE(s.reads(), before);
        QVERIFY(!sawLoading);
    }

    // An override asked for during a save is dropped, not queued: after both tasks have ended the
    // favourite change is still the only write.
    void singleObjectWaitsForSaving()
    {
        DetailServer s;
        s.find.insert("is_multi_object", true);
        auto *screen = s.open();
        s.h.server.handle("PATCH /api/finds/F1",
                          [&s](const auto &) { return DetailServer::reply(200, ScreenHarness::json(s.find), 100); });
        // Started but not waited for, so the save is still under way when the override is tried.
        // The task is kept and run to its end below, while the server still exists.
        auto save = screen->_toggleFavorite();
        runTask(screen->_setSingleObjectOverride(true));
        runTask(std::move(save));
        QCOMPARE(s.writes(), QStringList{"PATCH /api/finds/F1"});
    }
};

// Runs on a QCoreApplication, as no window is opened. The moc include is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFindDetailScouting)
#include "test_find_detail_scouting.moc"
