/*
 * Tests the find detail view at two levels: text functions called directly with rows of data, and
 * the screen's own tasks run against a scripted server and scripted dialogs. In the screen tests a
 * DetailServer holds the find, its deep job and its components as plain members; changing one
 * alters later replies, while the screen keeps what it loaded until it loads or polls again. A
 * test scripts the replies and the dialog answer first, runs one task to its end with runTask,
 * then compares the messages, dialog requests and recorded writes. Each screen test builds its own
 * DetailServer, so the poll interval set at the start is the only setting they share.
 */
#include "test_find_detail_fixture.h"

#include "ScriptedUi.h"
#include "screens/FindDetailTexts.h"

// The deep analysis, the AI history, components, place and economy and the workshop.
class TestFindDetailAnalysis : public QObject {
    Q_OBJECT

    static FindDataForm *formOf(const ScriptedDialogService::Request &request)
    {
        // The dialog receives its form as a QObject pointer inside a QVariant, under the key
        // "controller". If the key is missing or the object is of another class, qobject_cast
        // yields null, so a caller that dereferences the result relies on the request coming from
        // the edit dialog.
        return qobject_cast<FindDataForm *>(request.args.value(QStringLiteral("controller")).value<QObject *>());
    }

private Q_SLOTS:
    // Qt Test runs this slot once before the first test. The interval is static, so it holds for
    // the screens opened later, and it must be short because QTRY_COMPARE and QTRY_VERIFY give up
    // after a few seconds by default.
    void initTestCase() { FindDetailScreen::setPollIntervalForTests(40); }

    // The rows follow the order of precedence: a multi-object find wins over a finished analysis,
    // and a finished analysis wins over the job's state. Only when neither applies does the job
    // decide the line and the button.
    void deepSection_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<QString>("status"); // "-": no record
        QTest::addColumn<int>("investigated");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("enabled");
        const QString idle = QStringLiteral("Körs bara när du själv väljer det.");
        QTest::newRow("multi, one investigated")
            << true << false << "-" << 1 << "multi"
            << "1 objekt markerat Undersök närmare. Bara dessa objekt kan få fortsatta AI-anrop."
            << "" << false;
        // Both the finished text and the queued job are set here, yet the mode stays "multi" and
        // no button is offered. This row guards the order of the checks in deepSection.
        QTest::newRow("multi, two investigated, even with an analysis")
            << true << true << "queued" << 2 << "multi"
            << "2 objekt markerate Undersök närmare. Bara dessa objekt kan få fortsatta AI-anrop."
            << "" << false;
        QTest::newRow("multi, none") << true << false << "-" << 0 << "multi"
                                     << "Fortsatta AI-anrop är avstängda för hela översiktsbilden. Markera bara objekt "
                                        "som Undersök närmare och komplettera dem med närbilder."
                                     << "" << false;
        QTest::newRow("finished, idle") << false << true << "done" << 0 << "finished"
                                        << ""
                                        << "Analysera om" << true;
        // An existing analysis hides the error of a later run: the line stays empty and the button
        // still offers a new run. Compare the pending row with a failed job, where the same error
        // text is shown.
        QTest::newRow("finished, failed re-run") << false << true << "failed" << 0 << "finished"
                                                 << ""
                                                 << "Analysera om" << true;
        // While a re-run is queued or running the button keeps a label but is disabled. In pending
        // mode the same two states have no button label, and the line carries the information
        // instead.
        QTest::newRow("finished, re-run queued") << false << true << "queued" << 0 << "finished"
                                                 << ""
                                                 << "Analys pågår" << false;
        QTest::newRow("finished, re-run running") << false << true << "running" << 0 << "finished"
                                                  << ""
                                                  << "Analys pågår" << false;
        QTest::newRow("pending, failed") << false << false << "failed" << 0 << "pending"
                                         << "Analysen misslyckades: Modellen svarade inte"
                                         << "Försök igen" << true;
        QTest::newRow("pending, queued") << false << false << "queued" << 0 << "pending"
                                         << "Väntar i serverkön. Du kan lämna vyn och fortsätta med andra fynd."
                                         << "" << false;
        QTest::newRow("pending, running") << false << false << "running" << 0 << "pending"
                                          << "Analyserar alla bilder på servern. Du kan lämna vyn."
                                          << "" << false;
        QTest::newRow("pending, none") << false << false << "-" << 0 << "pending" << idle << "Gör fördjupad analys"
                                       << true;
        // A job that is done while the find has no analysis text falls through to the idle line,
        // but without a button. It differs from having no job at all, where the same line comes
        // with an enabled button.
        QTest::newRow("pending, other status") << false << false << "done" << 0 << "pending" << idle << "" << false;
    }
    void deepSection()
    {
        QFETCH(bool, multi);
        QFETCH(bool, finished);
        QFETCH(QString, status);
        QFETCH(int, investigated);
        QFETCH(QString, mode);
        QFETCH(QString, line);
        QFETCH(QString, button);
        QFETCH(bool, enabled);
        FindItem find;
        find.isMultiObject = multi;
        // Finished mode depends on this text being present in the find, not on the job's status;
        // the rows with a failed or queued job and finished set to true rest on that.
        if (finished)
            find.fullAnalysis = QStringLiteral("Analys");
        // A candidate with another decision is present in each row, so counting all candidates
        // would give one too many: with one investigated the list holds two, and the line must
        // still say 1.
        QList<QJsonObject> candidates{DetailServer::candidate(1, {{"decision", "left"}})};
        for (int i = 0; i < investigated; ++i)
            candidates.append(DetailServer::candidate(10 + i, {{"decision", "investigate"}}));
        // An empty optional means that the server has no job record, which is a different case
        // from a record with an unexpected status. The "-" in the rows is translated to it here.
        std::optional<QJsonObject> job;
        if (status != QLatin1String("-"))
            job = DetailServer::job(
                status, status == "failed" ? QJsonObject{{"error", "Modellen svarade inte"}} : QJsonObject());
        const DeepSection section = finddetailtexts::deepSection(find, candidates, job);
        QCOMPARE(section.mode, mode);
        QCOMPARE(section.line, line);
        QCOMPARE(section.buttonLabel, button);
        QCOMPARE(section.buttonEnabled, enabled);
        // Compared in this mode only, since no text is expected for the other modes, including the
        // multi row where the find does have an analysis.
        if (mode == QLatin1String("finished"))
            QCOMPARE(section.analysis, QStringLiteral("Analys"));
    }

    void ensureDeepQueuesAndPolls()
    {
        DetailServer s;
        s.deepJob = DetailServer::job("failed", {{"error", "Tidigare fel"}});
        auto *screen = s.open();
        // A failed job is at rest, so the screen offers a retry and does not poll. This is the
        // starting point that the later polling checks are measured against.
        QCOMPARE(screen->deep().buttonLabel, QStringLiteral("Försök igen"));
        QVERIFY(!screen->polling());

        // The server refuses the start. The detail field of the reply ends up in the message, and
        // the section must keep showing the earlier job's error, since no new job exists.
        s.h.server.onJson("POST /api/finds/F1/deep-analysis", 429, R"({"detail":"Vänta lite"})");
        runTask(screen->_ensureDeep(true));
        QCOMPARE(s.h.ui.messages.messages.last(), QStringLiteral("Fördjupad analys: Exception: Vänta lite"));
        QCOMPARE(screen->deep().line, QStringLiteral("Analysen misslyckades: Tidigare fel"));

        s.h.server.onJson("POST /api/finds/F1/deep-analysis", 200, R"({"status":"queued"})");
        // Set before the task runs, so that a load after the accepted start finds a running job.
        // With the old failed job still in place the screen would have no reason to poll.
        s.deepJob = DetailServer::job("running");
        runTask(screen->_ensureDeep(true));
        // The argument true of _ensureDeep travels as the query value "true". The test of a second
        // start checks the false side.
        QCOMPARE(s.h.server.requestsTo("POST /api/finds/F1/deep-analysis").last().queryValue("force"),
                 QStringLiteral("true"));
        QCOMPARE(s.h.ui.messages.messages.last(),
                 QStringLiteral("Fördjupad analys är köad på servern. Du kan lämna den här vyn och fortsätta med andra "
                                "fynd."));
        QVERIFY(screen->polling());
        // Polling takes the section from waiting to the finished analysis.
        QTRY_COMPARE(screen->deep().line, QStringLiteral("Analyserar alla bilder på servern. Du kan lämna vyn."));
        // The text is added together with the new status because a job that is done without a text
        // would show as pending and idle, not as finished.
        s.find.insert("full_analysis", "Allt ser bra ut.");
        s.deepJob = DetailServer::job("done");
        // Polling ends once the job is neither queued nor running. Waiting for that also
        // guarantees that the finished state has been taken in before the next two checks, which
        // do not wait.
        QTRY_VERIFY(!screen->polling());
        QCOMPARE(screen->deep().mode, QStringLiteral("finished"));
        QVERIFY(screen->workshopVisible());
    }

    void ensureDeepIgnoresASecondStart()
    {
        DetailServer s;
        auto *screen = s.open();
        s.h.server.on("POST /api/finds/F1/deep-analysis", DetailServer::reply(200, R"({"status":"queued"})", 100));
        // The first task is started but not awaited, so it is still in progress when the second
        // one runs. The second must return without sending anything, which leaves exactly one POST
        // after both have ended.
        auto first = screen->_ensureDeep(false);
        runTask(screen->_ensureDeep(false));
        // The first task is driven to its end before the writes are counted and before the server
        // object it talks to goes out of scope.
        runTask(std::move(first));
        QCOMPARE(s.writes(), QStringList{"POST /api/finds/F1/deep-analysis"});
        QCOMPARE(s.h.server.requestsTo("POST /api/finds/F1/deep-analysis").first().queryValue("force"),
                 QStringLiteral("false"));
    }

    // The first run of each kind in the list is taken as the current one and left out; later runs
    // of the same kind are the older ones. One quick and one deep run therefore give an empty
    // result.
    void olderRuns_data()
    {
        QTest::addColumn<QList<QJsonObject>>("history");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("subtitles");
        QTest::addColumn<QStringList>("bodies");
        const QJsonObject quick{{"kind", "quick"}, {"model_requested", "mini"}};
        const QJsonObject deep{{"kind", "deep"}, {"model_requested", "maxi"}};
        QTest::newRow("one of each") << QList<QJsonObject>{quick, deep} << QStringList() << QStringList()
                                     << QStringList();
        // The reported model is preferred to the requested one, so the title says mini-7 and not
        // mini. The stored time 08:00 is shown as 09:00, one hour ahead, and the cost 0.02 gets
        // four decimals.
        QTest::newRow("second quick") << QList<QJsonObject>{quick, deep,
                                                            QJsonObject{{"kind", "quick"},
                                                                        {"model_requested", "mini"},
                                                                        {"model_reported", "mini-7"},
                                                                        {"estimated_cost_sek", 0.02},
                                                                        {"completed_at", "2026-03-01T08:00:00"},
                                                                        {"analysis_snapshot",
                                                                         QJsonObject{{"quick_summary", "Förr"}}}}}
                                      << QStringList{"Snabbkoll · mini-7"}
                                      << QStringList{"2026-03-01 09:00 · 0.0200 kr"} << QStringList{"Förr"};
        // The second run has no kind and is dropped from the current ones because it counts as
        // another quick run. A cost that is not a number is treated as missing, and the full
        // analysis is chosen over the summary when both are stored.
        QTest::newRow("no kind counts as quick")
            << QList<QJsonObject>{quick,
                                  QJsonObject{{"estimated_cost_sek", "gratis"},
                                              {"analysis_snapshot",
                                               QJsonObject{{"full_analysis", "Hel"}, {"quick_summary", "Kort"}}}}}
            << QStringList{"Snabbkoll · Modell ej registrerad"} << QStringList{"Tidpunkt saknas · Kostnad saknas"}
            << QStringList{"Hel"};
        // Three runs of one kind give two older ones. An empty snapshot object gets the fallback
        // text, whereas a snapshot that is not an object gives an empty body.
        QTest::newRow("other kinds are deep")
            << QList<QJsonObject>{QJsonObject{{"kind", "vision"}},
                                  QJsonObject{{"kind", "vision"}, {"analysis_snapshot", QJsonObject()}},
                                  QJsonObject{{"kind", "vision"}, {"analysis_snapshot", "text"}}}
            << QStringList{"Fördjupad analys · Modell ej registrerad", "Fördjupad analys · Modell ej registrerad"}
            << QStringList{"Tidpunkt saknas · Kostnad saknas", "Tidpunkt saknas · Kostnad saknas"}
            << QStringList{"Ingen analysbeskrivning sparad", ""};
    }
    void olderRuns()
    {
        QFETCH(QList<QJsonObject>, history);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, subtitles);
        QFETCH(QStringList, bodies);
        QStringList gotTitles, gotSubtitles, gotBodies;
        // Each field is collected in a list of its own, in the order returned, so one comparison
        // per field covers both the number of runs and their order.
        for (const auto &run : finddetailtexts::olderRuns(history)) {
            gotTitles << run.title;
            gotSubtitles << run.subtitle;
            gotBodies << run.body;
        }
        QCOMPARE(gotTitles, titles);
        QCOMPARE(gotSubtitles, subtitles);
        QCOMPARE(gotBodies, bodies);
    }

    void components_data()
    {
        QTest::addColumn<QJsonObject>("component");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("maker");
        QTest::addColumn<QString>("facts");
        QTest::addColumn<QString>("datasheet");
        // Numbers are rounded to whole units: 0.905 becomes 91%, 12.5 becomes 13 kr and 30.4
        // becomes 30 kr. The parts are joined with a middle dot, and a missing part leaves no
        // separator behind.
        QTest::newRow("everything") << QJsonObject{{"name", "Op-amp"},
                                                   {"part_number", "NE5532"},
                                                   {"manufacturer", "TI"},
                                                   {"package", "DIP-8"},
                                                   {"confidence", 0.905},
                                                   {"estimated_used_price", 12.5},
                                                   {"estimated_new_price", 30.4},
                                                   {"pinout_verified", true},
                                                   {"datasheet_url", "https://example.invalid/ne5532.pdf"}}
                                    << "Op-amp · NE5532"
                                    << "TI DIP-8"
                                    << "Säkerhet 91% · Begagnat ~13 kr · Nytt ~30 kr · Pinout verifierad"
                                    << "Datablad: https://example.invalid/ne5532.pdf";
        // With no manufacturer the package stands alone, without a leading space. A pinout that is
        // present but false adds nothing to the facts, so the line is empty.
        QTest::newRow("package only") << QJsonObject{{"name", "Relä"}, {"package", "SIP-4"}, {"pinout_verified", false}}
                                      << "Relä"
                                      << "SIP-4"
                                      << ""
                                      << "";
        // An empty manufacturer string is treated like a missing one.
        QTest::newRow("neither") << QJsonObject{{"name", "Kondensator"}, {"manufacturer", ""}} << "Kondensator"
                                 << ""
                                 << ""
                                 << "";
    }
    void components()
    {
        QFETCH(QJsonObject, component);
        QFETCH(QString, title);
        QFETCH(QString, maker);
        QFETCH(QString, facts);
        QFETCH(QString, datasheet);
        // The values are addressed by position: title at 0, maker at 1, facts at 3 and datasheet
        // at 4. Inserting or moving a value in componentValues shifts these indexes.
        const QVariantList values = finddetailtexts::componentValues(component);
        QCOMPARE(values.at(0).toString(), title);
        QCOMPARE(values.at(1).toString(), maker);
        QCOMPARE(values.at(3).toString(), facts);
        QCOMPARE(values.at(4).toString(), datasheet);
    }

    void distance_data()
    {
        QTest::addColumn<double>("km");
        QTest::addColumn<QString>("text");
        QTest::newRow("40 m") << 0.04 << "40 m";
        // 0.0125 km is 12.5 m, and the half is rounded up to 13. Below 0.1 km the text is in whole
        // metres; from 0.1 km it is in kilometres with one decimal, as the next row pins down.
        QTest::newRow("half metre rounds up") << 0.0125 << "13 m";
        QTest::newRow("0.1 km") << 0.1 << "0.1 km";
        QTest::newRow("1.26 km") << 1.26 << "1.3 km";
        QTest::newRow("zero") << 0.0 << "0 m";
    }
    void distance()
    {
        QFETCH(double, km);
        QFETCH(QString, text);
        QCOMPARE(finddetailtexts::distance(km), text);
    }

    void suggestPlaceSavesTheChosenShop()
    {
        DetailServer s;
        auto *screen = s.open();
        runTask(screen->_suggestPlace());
        QCOMPARE(s.h.ui.messages.messages.last(),
                 QStringLiteral("Det här fyndet saknar sparad fotoplats. Du kan skriva in butiken manuellt."));
        // Without coordinates the task stops before it asks the server, so the request count is
        // checked as well as the message.
        QCOMPARE(s.h.server.count("POST /api/maps/place-suggestions"), 0);

        s.find.insert("captured_latitude", 59.31);
        s.find.insert("captured_longitude", 18.07);
        // The screen works on the find it loaded earlier, so the new coordinates have no effect
        // until this reload.
        runTask(screen->_load());
        // A reply without a places list must be handled like an empty list, with a message and no
        // dialog.
        s.h.server.onJson("POST /api/maps/place-suggestions", 200, R"({})");
        runTask(screen->_suggestPlace());
        QCOMPARE(s.h.ui.messages.messages.last(),
                 QStringLiteral("Ingen fyndplats hittades nära platsen där bilden togs."));

        // The three places cover the subtitle's cases: metres with an address, neither distance
        // nor address, and kilometres with an address. The second must give an empty string
        // without a stray separator, and 1.25 km is rounded to 1.3.
        s.h.server.onJson(
            "POST /api/maps/place-suggestions", 200,
            R"({"places":[{"place_id":"p1","name":"Myrorna","address":"Hornsgatan 1","distance_from_user_km":0.04},
                                        {"place_id":"p2","name":"Stadsmissionen","address":""},
                                        {"place_id":"p3","name":"Erikshjälpen","address":"Götgatan 2","distance_from_user_km":1.25}]})");
        // The reply is the fixture's find as it stands at that moment; the handler does not apply
        // the sent body to it. The test therefore judges what was saved by the request alone.
        s.h.server.handle("PATCH /api/finds/F1", [&s](const auto &) { return DetailServer::answer(s.find); });
        // The index is zero-based, so 2 selects p3. A choice other than the first shows that the
        // index is really used.
        s.h.ui.dialogs.answer(QVariantMap{{"index", 2}});
        runTask(screen->_suggestPlace());
        const auto &request = s.h.ui.dialogs.requests.last();
        QCOMPARE(request.dialog, QStringLiteral("DetailPlaceDialog"));
        QCOMPARE(request.args.value("title").toString(), QStringLiteral("Var togs fyndet?"));
        QStringList subtitles;
        for (const QVariant &row : request.args.value("rows").toList())
            subtitles << row.toMap().value("subtitle").toString();
        QCOMPARE(subtitles, (QStringList{"40 m · Hornsgatan 1", "", "1.3 km · Götgatan 2"}));
        QCOMPARE(s.lastBody("PATCH /api/finds/F1"),
                 (QJsonObject{{"source_place_id", "p3"},
                              {"source_place_name", "Erikshjälpen"},
                              {"source_place_address", "Götgatan 2"}}));

        // A PATCH has already been sent above, so the cancelled dialog is checked against this
        // count and not against zero.
        const int patches = s.h.server.count("PATCH /api/finds/F1");
        s.h.ui.dialogs.answer(std::nullopt);
        runTask(screen->_suggestPlace());
        QCOMPARE(s.h.server.count("PATCH /api/finds/F1"), patches);

        s.h.server.onJson("POST /api/maps/place-suggestions", 502, R"({"detail":"Kartan svarar inte"})");
        runTask(screen->_suggestPlace());
        QCOMPARE(s.h.ui.messages.messages.last(),
                 QStringLiteral("Kunde inte föreslå butik: Exception: Kartan svarar inte"));
    }

    // The first two columns are what is typed and the last two are the JSON values expected in the
    // request. A QJsonValue column can tell null, which clears the price on the server, from
    // undefined, which means no request.
    void editDialogReadsDecimals_data()
    {
        QTest::addColumn<QString>("purchase");
        QTest::addColumn<QString>("sale");
        QTest::addColumn<QJsonValue>("sentPurchase");
        QTest::addColumn<QJsonValue>("sentSale");
        QTest::newRow("unchanged keeps the decimals")
            << QString() << QString() << QJsonValue(150.75) << QJsonValue(99.5);
        // The comma is read as the decimal sign, and a negative price is accepted.
        QTest::newRow("decimal comma") << "12,50"
                                       << "-3" << QJsonValue(12.5) << QJsonValue(-3.0);
        // Both an ordinary space and a no-break space are accepted between groups of digits, so "1
        // 000" is sent as the number 1000.
        QTest::newRow("grouped digits") << "1 000" << QStringLiteral("1\u00A0250,50") << QJsonValue(1000.0)
                                        << QJsonValue(1250.5);
        QTest::newRow("emptied clears") << ""
                                        << "  " << QJsonValue(QJsonValue::Null) << QJsonValue(QJsonValue::Null);
        // Undefined: nothing is sent, and the field is named.
        QTest::newRow("text that is no price")
            << "12"
            << "ca 300" << QJsonValue(QJsonValue::Undefined) << QJsonValue(QJsonValue::Undefined);
    }
    void editDialogReadsDecimals()
    {
        QFETCH(QString, purchase);
        QFETCH(QString, sale);
        QFETCH(QJsonValue, sentPurchase);
        QFETCH(QJsonValue, sentSale);
        DetailServer s;
        s.find.insert("purchase_price", 150.75);
        s.find.insert("sale_price", 99.5);
        s.find.insert("source_place_name", "Myrorna");
        s.find.insert("purchase_state", "left");
        auto *screen = s.open();
        s.h.server.handle("PATCH /api/finds/F1", [&s](const auto &) { return DetailServer::answer(s.find); });
        // The form's starting values are copied out of the callback and compared afterwards.
        // QCOMPARE leaves its function with a plain return on failure, which does not fit a lambda
        // that has to return an optional map.
        QString startPrice;
        QString startSale;
        int startState = -1;
        s.h.ui.dialogs.answer([&](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
            FindDataForm *form = formOf(request);
            startPrice = form->purchasePrice();
            startSale = form->salePrice();
            startState = form->stateIndex();
            // An empty QString compares equal to "", so the data cannot tell "untouched" from
            // "emptied", and the row's name decides instead. Renaming that row would silently
            // change what it tests. The QByteArray makes this a comparison of text and not of
            // pointers.
            if (QTest::currentDataTag() != QByteArray("unchanged keeps the decimals")) {
                form->setPurchasePrice(purchase);
                form->setSalePrice(sale);
            }
            // An address of blanks only must be saved as null, which the body check below
            // confirms.
            form->setPlaceAddress(QStringLiteral("   "));
            // An empty map still means that the dialog was accepted; cancelling is expressed by
            // std::nullopt. The edited values are in the form, so the map carries none.
            return QVariantMap();
        });
        runTask(screen->_editFindData());
        QCOMPARE(s.h.ui.dialogs.requests.last().dialog, QStringLiteral("DetailEditDialog"));
        // Prices are shown with a decimal comma and without padding, so 99.5 becomes "99,5".
        // Saving this text unchanged must give the same numbers back.
        QCOMPARE(startPrice, QStringLiteral("150,75"));
        QCOMPARE(startSale, QStringLiteral("99,5"));
        QCOMPARE(startState, 2);
        if (sentSale.isUndefined()) {
            QCOMPARE(s.h.server.count("PATCH /api/finds/F1"), 0);
            // The whole message list is compared, so a second complaint about the valid purchase
            // price would fail too.
            QCOMPARE(s.h.ui.messages.messages,
                     QStringList{QStringLiteral("Försäljningspris: skriv ett tal, till exempel 1 250 eller 99,50.")});
            return;
        }
        const QJsonObject body = s.lastBody("PATCH /api/finds/F1");
        // The dialog sends its five fields together, the untouched name and purchase state
        // included.
        QCOMPARE(body.keys().size(), 5);
        QCOMPARE(body.value("source_place_name"), QJsonValue("Myrorna"));
        QCOMPARE(body.value("source_place_address"), QJsonValue(QJsonValue::Null));
        QCOMPARE(body.value("purchase_state"), QJsonValue("left"));
        QCOMPARE(body.value("purchase_price"), sentPurchase);
        QCOMPARE(body.value("sale_price"), sentSale);
    }

    void editDialogCancelledSavesNothing()
    {
        DetailServer s;
        auto *screen = s.open();
        s.h.ui.dialogs.answer(std::nullopt);
        runTask(screen->_editFindData());
        QCOMPARE(s.writes(), QStringList());
    }

    void keepFollowsPurchaseStateAndSales()
    {
        DetailServer s;
        s.find.insert("purchase_state", "left");
        s.find.insert("disposition", "sell");
        s.find.insert("purchase_price", 100);
        s.find.insert("sale_price", 80.5);
        auto *screen = s.open();
        const PlaceSection place = screen->place();
        QCOMPARE(place.statusLine, QStringLiteral("Status: lämnades kvar"));
        QCOMPARE(place.keepSubtitle, QStringLiteral("Objektet ligger just nu i säljspåret."));
        // 80.5 minus 100 is -19.5, shown rounded to -20.
        QCOMPARE(place.resultLine, QStringLiteral("Realiserat resultat: -20 kr"));
        QCOMPARE(place.purchaseState, QStringLiteral("left"));
        s.h.server.handle("PATCH /api/finds/F1", [&s](const auto &) { return DetailServer::answer(s.find); });

        // An object that was left behind cannot be kept. The state is checked first, so the task
        // ends with a message and no write.
        runTask(screen->_setKeep(true));
        QCOMPARE(s.h.ui.messages.messages.last(),
                 QStringLiteral("Objektet är markerat som Lämnades kvar. Ändra den statusen först."));
        QCOMPARE(s.writes(), QStringList());

        // With the state changed to bought the refusal no longer applies, but the find is still
        // marked for sale. Keeping it then needs a confirmation, and both the cancelled and the
        // accepted answer are tried.
        s.find.insert("purchase_state", "bought");
        runTask(screen->_load());
        s.h.ui.dialogs.answer(std::nullopt);
        runTask(screen->_setKeep(true));
        QCOMPARE(s.h.ui.dialogs.requests.last().args.value("title").toString(),
                 QStringLiteral("Ta bort från säljspåret?"));
        QCOMPARE(s.writes(), QStringList());
        s.h.ui.dialogs.answer(QVariantMap());
        runTask(screen->_setKeep(true));
        QCOMPARE(s.lastBody("PATCH /api/finds/F1"), (QJsonObject{{"disposition", "keep"}}));

        // Switching keep off sends "undecided"; it does not restore the earlier "sell".
        runTask(screen->_setKeep(false));
        QCOMPARE(s.lastBody("PATCH /api/finds/F1"), (QJsonObject{{"disposition", "undecided"}}));
        runTask(screen->_setPurchaseState("unknown"));
        QCOMPARE(s.lastBody("PATCH /api/finds/F1"), (QJsonObject{{"purchase_state", "unknown"}}));

        // A sold find locks the keep switch but may still show the controls; a multi-object find
        // removes the controls altogether. Each change needs a reload before the screen sees it.
        s.find.insert("sold_at", "2026-11-01T10:00:00Z");
        runTask(screen->_load());
        QVERIFY(!screen->place().keepEnabled);
        s.find.insert("is_multi_object", true);
        runTask(screen->_load());
        QVERIFY(!screen->place().controls);
    }

    void sendToWorkshop_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        // A missing count and a count of zero give the same message, so the text never speaks of
        // zero components.
        QTest::newRow("no count") << QByteArray("{}") << "Fyndet skickades till Skruvbo.";
        QTest::newRow("zero") << QByteArray(R"({"component_count":0})") << "Fyndet skickades till Skruvbo.";
        QTest::newRow("three") << QByteArray(R"({"component_count":3})")
                               << "Fyndet och 3 komponentförslag skickades till Skruvbo.";
    }
    void sendToWorkshop()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        DetailServer s;
        // One component is enough to show the workshop section without any analysis. The count in
        // the final message comes from the server's reply, which is why the last row can say 3
        // although the find has one.
        s.components = {QJsonObject{{"name", "Relä"}}};
        auto *screen = s.open();
        QVERIFY(screen->workshopVisible());
        s.h.server.onJson("POST /api/finds/F1/send-to-workshop", 200, answer);
        s.h.ui.dialogs.answer(std::nullopt);
        runTask(screen->_sendToWorkshop());
        // A cancelled confirmation sends nothing. The list is empty here, so after the accepted
        // one below it must hold exactly one POST.
        QCOMPARE(s.writes(), QStringList());
        QCOMPARE(s.h.ui.dialogs.requests.last().args.value("acceptLabel").toString(),
                 QStringLiteral("Skicka till Skruvbo"));
        s.h.ui.dialogs.answer(QVariantMap());
        runTask(screen->_sendToWorkshop());
        QCOMPARE(s.writes(), QStringList{"POST /api/finds/F1/send-to-workshop"});
        QCOMPARE(s.h.ui.messages.messages.last(), message);
        // The busy flag has to be cleared when the task ends, or the screen would go on showing a
        // transfer in progress.
        QVERIFY(!screen->sendingToWorkshop());
    }

    void sendToWorkshopFailure()
    {
        DetailServer s;
        auto *screen = s.open();
        // With neither an analysis nor components the section is hidden. The task can still be
        // called directly, so the error path is tested without setting up either.
        QVERIFY(!screen->workshopVisible());
        s.h.server.onJson("POST /api/finds/F1/send-to-workshop", 503, R"({"detail":"Skruvbo sover"})");
        s.h.ui.dialogs.answer(QVariantMap());
        runTask(screen->_sendToWorkshop());
        QCOMPARE(s.h.ui.messages.messages.last(),
                 QStringLiteral("Kunde inte skicka till Skruvbo: Exception: Skruvbo sover"));
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFindDetailAnalysis)
#include "test_find_detail_analysis.moc"
