/*
 * Renders the find detail page in a window, fed by the fixture's server, and checks what a user or
 * a screen reader would meet there. Each test fills the server's members first and then calls
 * show(), which loads the screen, builds the QML around it and waits until the window is exposed.
 * The checks walk the item tree for texts, accessible names, focus and item counts. After each
 * test cleanup() tears everything down in a fixed order and fails the test if a warning was
 * collected on the way.
 */
#include "test_find_detail_fixture.h"

#include "AppMain.h"
#include "PageChecks.h"
#include "platform/QmlUi.h"

#include <QAccessible>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// A real JPEG, so the page's image decoding is exercised too. The darker ellipse makes the picture
// more than a flat colour in the screenshots.
QByteArray photo(QColor colour)
{
    QImage image(380, 300, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setBrush(colour.darker(150));
    painter.drawEllipse(QRect(90, 60, 200, 180));
    // Drawing is finished before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// The visible item showing a text, anywhere in the window (the overlay included).
QQuickItem *findText(QQuickItem *item, const QString &text)
{
    // A hidden item ends the search of its whole branch. The match is on the complete text, depth
    // first with parents before children, so a button carrying the text itself is found ahead of
    // the label inside it.
    if (!item->isVisible())
        return nullptr;
    if (item->property("text").toString() == text)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findText(child, text))
            return found;
    }
    return nullptr;
}

// Gathers names depth first and keeps duplicates: a row and the label inside it may each add one.
// Tests that compare the list's size depend on this.
void collectTexts(QQuickItem *item, QStringList &names)
{
    if (!item->isVisible())
        return;
    if (QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item)) {
        const QString name = accessible->text(QAccessible::Name);
        if (!name.isEmpty())
            names.append(name);
    }
    for (QQuickItem *child : item->childItems())
        collectTexts(child, names);
}

// The items of the window whose QML type is `type`, shown or not.
int countOf(QQuickItem *item, const char *type)
{
    // Compares only the start of the class name, because the QML engine appends a generated suffix
    // to the names of QML types. A type whose name begins with the wanted one is therefore counted
    // as well.
    int count = qstrncmp(item->metaObject()->className(), type, qstrlen(type)) == 0 ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        count += countOf(child, type);
    return count;
}

// The page's scroll view: the flickable with the tallest content.
QQuickItem *tallestFlickable(QQuickItem *item, QQuickItem *best = nullptr)
{
    // Only a strictly taller flickable replaces the best so far, so the first one found wins a
    // tie. The best is handed down and back up through the recursion, and null comes back when
    // there is none.
    if (item->inherits("QQuickFlickable")
        && (!best || item->property("contentHeight").toReal() > best->property("contentHeight").toReal()))
        best = item;
    for (QQuickItem *child : item->childItems())
        best = tallestFlickable(child, best);
    return best;
}

// Resident memory of this process, read from the VmRSS line, which is in kB: "VmRSS: 204800 kB"
// gives 204800 / 1024 = 200. Where the file can't be opened the result is 0, so a difference of
// two readings is 0 too.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Read in one go, since files under /proc report a size of zero.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

} // namespace

// The find detail page in a real window: no QML warnings, texts reach screen readers,
// and screenshots of the main states.
class TestFindDetailPage : public QObject {
    Q_OBJECT
    std::unique_ptr<DetailServer> server;
    // Owns the window and the page in it, which refer to the screen and the dialog service.
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Belongs to the engine; valid only from a successful show() until the engine is reset.
    QQuickWindow *window = nullptr;

    // Passed on as a raw pointer to the page, and with real dialogs to the screen, so it has to
    // outlive both.
    std::unique_ptr<QmlDialogService> dialogs;

    // With real dialogs, the page's dialogs open in the window.
    FindDetailScreen *show(bool realDialogs = false)
    {
        // Serves thumbnails for the ids 1 to 3 only. The hues 70, 140 and 210 keep the three
        // pictures apart in a screenshot.
        for (int id : {1, 2, 3})
            server->h.server.on(QStringLiteral("GET /api/finds/F1/images/%1/thumbnail").arg(id),
                                FakeServer::json(200, photo(QColor::fromHsv(id * 70, 90, 220)), "image/jpeg"));
        // Created even when the scripted dialogs stay in use, because the window's required
        // property needs an object.
        dialogs = std::make_unique<QmlDialogService>();
        // A copy of the harness's services, in which only the dialog entry is exchanged.
        UiServices services = server->h.services();
        if (realDialogs)
            services.dialogs = dialogs.get();
        auto *screen = new FindDetailScreen(server->h.workspace(), QStringLiteral("F1"), services);
        auto shown = server->h.ui.navigator.open(screen);
        Q_UNUSED(shown);
        // The first load ends before any QML exists, so the page starts out with its data. Null
        // tells the test that loading, building or exposing the window failed.
        if (!DetailServer::loaded(screen))
            return nullptr;
        // Turned on before the items are made, as the text and focus checks read names through
        // QAccessible.
        enableAccessibility();
        engine = std::make_unique<QQmlApplicationEngine>();
        configureEngine(*engine);
        // The root object declares both as required properties, so they must be set before
        // loadData() creates it.
        engine->setInitialProperties({{QStringLiteral("detail"), QVariant::fromValue(screen)},
                                      {QStringLiteral("dialogs"), QVariant::fromValue(dialogs.get())}});
        // The window is 1900 high so that much of the page fits at once; the Tab test shrinks it
        // afterwards. Dialogs use the overlay as their parent, which puts them in the same item
        // tree that findText() searches.
        engine->loadData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Plocktornet
ApplicationWindow {
    required property FindDetailScreen detail
    required property QmlDialogService dialogs
    width: 1100; height: 1900; visible: true
    Material.theme: Material.Light
    font.capitalization: Font.MixedCase
    FindDetailPage { anchors.fill: parent; screen: detail }
    DialogHost { service: dialogs; popupParent: Overlay.overlay }
})");
        // loadData() reports broken QML by leaving no root object.
        if (engine->rootObjects().isEmpty())
            return nullptr;
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        if (!window || !QTest::qWaitForWindowExposed(window))
            return nullptr;
        return screen;
    }

    // Empty when nothing has focus or the item has no accessible interface. Callers retry the
    // comparison, since focus may arrive after a dialog has opened.
    QString focusedName()
    {
        QQuickItem *item = window->activeFocusItem();
        QAccessibleInterface *accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return accessible ? accessible->text(QAccessible::Name) : QString();
    }

    // Starts at the root item of the window, so texts in open dialogs are included along with the
    // page's.
    QStringList accessibleTexts()
    {
        QStringList names;
        collectTexts(window->contentItem(), names);
        return names;
    }

    // A failed QVERIFY here returns only from this helper. The test is still marked as failed, but
    // its remaining steps run.
    void screenshot(const QString &name) { QVERIFY(saveScreenshot(window, name, 600)); }

private Q_SLOTS:
    void initTestCase()
    {
        configureApplication();
        collectWarnings();
        // A short poll interval lets several reloads happen within one wait. It is set once, for
        // the screens of all tests in this class.
        FindDetailScreen::setPollIntervalForTests(100);
    }
    void init()
    {
        server = std::make_unique<DetailServer>();
        // Drops what was collected before this test, so that it answers only for its own warnings.
        takeWarnings();
    }
    void cleanup()
    {
        // The engine goes first, because its page is bound to the screen and the dialogs. The
        // server with its harness follows, and the dialog service goes last, since the screen may
        // hold a pointer to it.
        engine.reset();
        window = nullptr;
        server.reset();
        dialogs.reset();
        // Taken after the teardown, so warnings raised while the page is destroyed count as well.
        const QStringList warnings = takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // A bought find with every section filled in, checked through the texts it produces. The data
    // is picked to show formatting: 750.5 is rounded to 751 kr, a sale at 690 less a purchase at
    // 150 gives 540 kr, and a confidence of 0.8 reads 80%.
    void singleObjectWithFinishedAnalysis()
    {
        DetailServer &s = *server;
        s.find = ScreenHarness::find(
            "F1",
            {{"title", "Bakelittelefon Ericsson"},
             {"kind", "second_hand"},
             {"verdict", "buy"},
             {"quick_summary", "Svart bakelittelefon från 1950-talet, hel kåpa och original sladd."},
             {"estimated_value_low", 400},
             {"estimated_value_high", 750.5},
             {"asking_price", 150},
             {"full_analysis", "Modellen är en Ericsson DBH 1001. Kontrollera ringklockan och fingerskivan."},
             {"source_place_name", "Myrorna Södermalm"},
             {"source_place_address", "Hornsgatan 96"},
             {"captured_latitude", 59.3},
             {"captured_longitude", 18.0},
             {"purchase_state", "bought"},
             {"purchase_price", 150},
             {"sale_price", 690},
             {"is_favorite", true}});
        s.images = {QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}}};
        // Three runs with different gaps: one time without a zone, one in UTC and one missing. The
        // cost 0.01234 is expected with four decimals, as 0.0123 kr. Only one of the three ends up
        // in the folded list that is counted below.
        s.history = {QJsonObject{{"kind", "deep"},
                                 {"model_requested", "gpt-large"},
                                 {"model_reported", "gpt-large-2"},
                                 {"estimated_cost_sek", 1.2345},
                                 {"completed_at", "2026-12-01T10:00:00"}},
                     QJsonObject{{"kind", "quick"},
                                 {"model_requested", "gpt-small"},
                                 {"estimated_cost_sek", 0.01234},
                                 {"completed_at", "2026-12-01T09:00:00Z"}},
                     QJsonObject{{"kind", "quick"},
                                 {"model_requested", "gpt-small"},
                                 {"estimated_cost_sek", 0.011},
                                 {"analysis_snapshot", QJsonObject{{"quick_summary", "Äldre sammanfattning"}}}}};
        s.components = {QJsonObject{{"name", "Ringklocka"},
                                    {"part_number", "RK-12"},
                                    {"package", "DIP-8"},
                                    {"why_interesting", "Fungerande elektromekanisk klocka."},
                                    {"confidence", 0.8},
                                    {"estimated_used_price", 45},
                                    {"datasheet_url", "https://example.invalid/rk12"}}};
        auto *screen = show();
        QVERIFY(screen);
        // The request for the second picture shows that the gallery has been built, so the texts
        // are read after that.
        QTRY_VERIFY(s.h.server.count("GET /api/finds/F1/images/2/thumbnail") == 1);
        const QStringList texts = accessibleTexts();
        // Each expected text must be the whole accessible name of some visible item; a part of a
        // longer name is not enough.
        for (const QString &expected :
             {QStringLiteral("Bakelittelefon Ericsson"), QStringLiteral("Snabbkollen: KÖP"),
              QStringLiteral("Bedömt värde: 400 kr–751 kr"), QStringLiteral("Beräknad kostnad: 0.0123 kr"),
              QStringLiteral("Realiserat resultat: 540 kr"), QStringLiteral("Analysera om"),
              QStringLiteral("Ta bort favorit"), QStringLiteral("Lägg till bild"),
              QStringLiteral("Tidigare AI-körningar"), QStringLiteral("Säkerhet 80% · Begagnat ~45 kr"),
              QStringLiteral("Skicka till Skruvbo"), QStringLiteral("Följde med hem"), QStringLiteral("Sälj detta"),
              QStringLiteral("Öppna")})
            QVERIFY2(texts.contains(expected), qPrintable(expected));
        screenshot(QStringLiteral("detail-single-finished"));

        // The folded runs open as a list of their own.
        const int names = accessibleTexts().size();
        // The search may return the label inside the button, so the loop climbs until it reaches
        // the button itself, or null if there is none.
        QQuickItem *toggle = findText(window->contentItem(), QStringLiteral("Tidigare AI-körningar"));
        while (toggle && !toggle->inherits("QQuickAbstractButton"))
            toggle = toggle->parentItem();
        QVERIFY(toggle);
        // Emits the button's signal directly, which works wherever the button lies, even outside
        // the visible part of the page.
        QMetaObject::invokeMethod(toggle, "clicked");
        QCOMPARE(screen->history()->count(), 1);
        QTRY_COMPARE(accessibleTexts().size(), names + 3); // the run's row, its title and its line
    }

    // An overview find whose three candidates are each in a different state: one to investigate,
    // one left behind and one already turned into a find. The stored object count is 0 while the
    // page must say 3, the number of candidates.
    void multiObjectWithCandidates()
    {
        DetailServer &s = *server;
        s.find = ScreenHarness::find("F1",
                                     {{"title", "Loppisbord med radiodelar"},
                                      {"verdict", "investigate"},
                                      {"is_multi_object", true},
                                      {"multi_object_count", 0},
                                      {"quick_summary", "Ett bord med tre radioapparater och en låda rör."}});
        // Two of the three pictures belong to candidate 11, hence the two linked close-ups
        // expected below.
        s.images = {QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}, {"candidate_id", 11}},
                    QJsonObject{{"id", 3}, {"candidate_id", 11}}};
        // The confidence 0.875 must show as 88%. Candidate 12 has no label, so it is named by its
        // object number, "Objekt 12". Only candidate 11 is marked for investigation, which gives
        // the count of 1 in the text about further AI calls.
        s.candidates
            = {DetailServer::candidate(11,
                                       {{"label", "Philips-radio"},
                                        {"verdict", "buy"},
                                        {"decision", "investigate"},
                                        {"location_hint", "vänster hörn"},
                                        {"confidence", 0.875},
                                        {"estimated_value_low", 200},
                                        {"needs_closeup", true}}),
               DetailServer::candidate(12, {{"verdict", "leave"}, {"decision", "left"}, {"summary", "Trasig kåpa."}}),
               DetailServer::candidate(13, {{"label", "Rörlåda"}, {"derived_find_id", 77}, {"purchase_price", 20}})};
        auto *screen = show();
        QVERIFY(screen);
        QTRY_VERIFY(s.h.server.count("GET /api/finds/F1/images/3/thumbnail") == 1);
        const QStringList texts = accessibleTexts();
        for (const QString &expected :
             {QStringLiteral("3 upptäckta"), QStringLiteral("2 kopplade närbilder"), QStringLiteral("AI-säkerhet: 88%"),
              QStringLiteral("Undersök närmare ✓"), QStringLiteral("Lämnades kvar ✓"),
              QStringLiteral("Eget fynd skapat"), QStringLiteral("Objekt 12"), QStringLiteral("Status: lämnades kvar"),
              QStringLiteral("Bilderna visar ett och samma objekt"),
              QStringLiteral("1 objekt markerat Undersök närmare. Bara dessa objekt kan få fortsatta AI-anrop.")})
            QVERIFY2(texts.contains(expected), qPrintable(expected));
        // Actions that don't belong on an overview find. The single find above does show "Lägg
        // till bild" and "Sälj detta", so those texts are real ones.
        QVERIFY(!texts.contains(QStringLiteral("Lägg till bild")));
        QVERIFY(!texts.contains(QStringLiteral("Behålls")));
        QVERIFY(!texts.contains(QStringLiteral("Sälj detta")));
        screenshot(QStringLiteral("detail-multi-candidates"));
    }

    void runningQuickCheck()
    {
        DetailServer &s = *server;
        s.find = ScreenHarness::find("F1", {{"status", "analyzing"}});
        s.find.remove("title");
        // A single scripted answer is repeated for each read, so the job never finishes and
        // polling goes on through the whole test.
        s.quickJobs = {DetailServer::job("running")};
        s.images = {QJsonObject{{"id", 1}}};
        auto *screen = show();
        QVERIFY(screen);
        QVERIFY(screen->polling());
        const QStringList texts = accessibleTexts();
        QVERIFY(texts.contains(QStringLiteral("Snabbkollen analyserar i bakgrunden. Du kan lämna den här vyn.")));
        QVERIFY(texts.contains(QStringLiteral("Snabbkollen pågår")));
        QVERIFY(texts.contains(QStringLiteral("Gör fördjupad analys")));
        screenshot(QStringLiteral("detail-quick-running"));
        // The page stays while silent loads run.
        const int reads = s.reads();
        // Waits for at least two more loads: from 3 reads it has to reach 5. One alone could have
        // been under way already when the count was taken.
        QTRY_VERIFY(s.reads() > reads + 1);
        // A load started by polling must not raise loading().
        QVERIFY(!screen->loading());
    }

    // Runs three dialogs after one another in the same window, with keys only. Each must have
    // closed before the next opens, or the text search and the focus check could meet the old one.
    void dialogsWorkWithTheKeyboard()
    {
        DetailServer &s = *server;
        s.find.insert("purchase_price", 99.5);
        s.find.insert("captured_latitude", 59.3);
        s.find.insert("captured_longitude", 18.0);
        s.candidates = {DetailServer::candidate(4, {{"label", "Radio"}})};
        // Answers with the find as it stands and does not apply the change; the test looks at the
        // request that was sent.
        s.h.server.handle("PATCH /api/finds/F1", [&s](const auto &) { return DetailServer::answer(s.find); });
        s.h.server.onJson("POST /api/finds/F1/candidates/4/promote", 200,
                          ScreenHarness::json(ScreenHarness::find("F2")));
        s.h.server.onJson(
            "POST /api/maps/place-suggestions", 200,
            R"({"places":[{"place_id":"p1","name":"Myrorna","address":"Hornsgatan 1","distance_from_user_km":0.04},
                                        {"place_id":"p2","name":"Stadsmissionen","address":""}]})");
        auto *screen = show(true);
        QVERIFY(screen);
        // Keyboard focus inside the page is only active while the window is.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));

        // The edit dialog starts from the find; Enter in a field saves.
        screen->editFindData();
        // Opening the dialog does not block the test, so it waits until the stored 99.5 appears in
        // a field, written with a decimal comma.
        QTRY_VERIFY(findText(window->contentItem(), QStringLiteral("99,5")));
        QTRY_COMPARE(focusedName(), QStringLiteral("Inköpsplats / butik"));
        screenshot(QStringLiteral("detail-edit-dialog"));
        // Pressed in the place field, which has the focus, not on a button.
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(s.h.server.count("PATCH /api/finds/F1"), 1);
        // The price was not touched, so the text "99,5" has to be read back as the same number.
        QCOMPARE(s.lastBody("PATCH /api/finds/F1").value("purchase_price"), QJsonValue(99.5));

        // The price of a candidate that came home, typed with a decimal comma.
        QTRY_COMPARE(dialogs->pendingCount(), 0);
        screen->candidateBought(4);
        QTRY_VERIFY(findText(window->contentItem(), QStringLiteral("Skapa eget fynd")));
        QTRY_COMPARE(focusedName(), QStringLiteral("Inköpspris (frivilligt)"));
        // Sent one key at a time, as a user types, so the field's input rules apply to the comma
        // too.
        for (const char c : QByteArray("12,5"))
            QTest::keyClick(window, c);
        screenshot(QStringLiteral("detail-price-dialog"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(s.h.server.count("POST /api/finds/F1/candidates/4/promote"), 1);
        QCOMPARE(s.lastBody("POST /api/finds/F1/candidates/4/promote").value("purchase_price"), QJsonValue(12.5));

        // The place list; Escape chooses nothing.
        QTRY_COMPARE(dialogs->pendingCount(), 0);
        screen->suggestPlace();
        // The distance of 0.04 km from the reply is shown in metres, 0.04 × 1000 = 40.
        QTRY_VERIFY(findText(window->contentItem(), QStringLiteral("40 m · Hornsgatan 1")));
        screenshot(QStringLiteral("detail-place-dialog"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(dialogs->pendingCount(), 0);
        // Still the one request from the edit dialog: leaving the place list with Escape saved
        // nothing.
        QCOMPARE(s.h.server.count("PATCH /api/finds/F1"), 1);
        // Takes the window down inside the test; the reset in cleanup() then has nothing left to
        // do.
        engine.reset();
    }

    // In a short window, Tab scrolls each control it reaches into view.
    void tabScrollsTheFocusedControlIntoView()
    {
        DetailServer &s = *server;
        s.find = ScreenHarness::find("F1",
                                     {{"title", "Bakelittelefon"},
                                      {"verdict", "buy"},
                                      {"quick_summary", "Svart bakelittelefon från 1950-talet."},
                                      {"full_analysis", "Modellen är en Ericsson DBH 1001."},
                                      {"source_place_name", "Myrorna"},
                                      {"purchase_state", "bought"},
                                      {"purchase_price", 150}});
        s.images = {QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}}, QJsonObject{{"id", 3}}};
        auto *screen = show();
        QVERIFY(screen);
        // At 420 high the content no longer fits, so controls further down can only be seen by
        // scrolling.
        window->resize(700, 420);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Gives the layout time to settle at the new size before positions are measured.
        QTest::qWait(300);
        // Past the app bar to the first control in the scrolling content.
        QQuickItem *first = nullptr;
        QQuickItem *flickable = nullptr;
        // Presses Tab at most 8 times. After each press the inner loop climbs from the focused
        // item until it finds a flickable or runs out of parents, and a null there means the focus
        // is still outside the scrolling content.
        for (int i = 0; i < 8 && !flickable; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            first = window->activeFocusItem();
            for (flickable = first; flickable && !flickable->inherits("QQuickFlickable");)
                flickable = flickable->parentItem();
        }
        QVERIFY2(flickable, qPrintable(focusedName()));

        QStringList reached;
        qreal deepest = 0;
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            QQuickItem *item = window->activeFocusItem();
            // Back at the first control, the focus has gone full circle. The limit of 40 ends the
            // loop if that never happens.
            if (item == first)
                break;
            bool inside = false;
            for (QQuickItem *above = item; above; above = above->parentItem())
                inside = inside || above == flickable;
            if (!inside)
                continue; // the app bar
            reached.append(focusedName());
            // Measured against the flickable itself, which stays put while its content moves, so
            // the visible range is 0 to its height. In a view 350 high, a control 40 high at 300
            // ends at 340 and passes; at 330 it ends at 370 and fails.
            const QRectF shown = item->mapRectToItem(flickable, QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(shown.top() >= 0 && shown.bottom() <= flickable->height(),
                     qPrintable(focusedName() + QStringLiteral(" at %1–%2").arg(shown.top()).arg(shown.bottom())));
            deepest = qMax(deepest, flickable->property("contentY").toReal());
        }
        // Together with the scroll check below, this keeps the test from passing when the loop
        // measured few controls or none.
        QVERIFY2(reached.contains(QStringLiteral("Redigera")), qPrintable(reached.join(QStringLiteral(", "))));
        QVERIFY(deepest > 100); // the page did scroll
        screenshot(QStringLiteral("detail-focus-scrolled"));
    }

    // A find with a thousand candidates, photos and components: only what is on screen or
    // near it is made while the page scrolls to its end, and memory stays bounded.
    void thousandsOfRowsMakeOnlyWhatIsShown()
    {
        DetailServer &s = *server;
        s.find = ScreenHarness::find("F1", {{"title", "Loppishall"}, {"is_multi_object", false}});
        for (int i = 1; i <= 1000; ++i) {
            s.images.append(QJsonObject{{"id", i}});
            s.candidates.append(DetailServer::candidate(
                i, {{"label", QStringLiteral("Kandidat %1").arg(i)}, {"summary", "Ett föremål på bordet."}}));
            s.components.append(
                QJsonObject{{"name", QStringLiteral("Komponent %1").arg(i)}, {"why_interesting", "Sällsynt."}});
        }
        // Read after the test's own lists are filled, so they don't count as growth caused by the
        // page.
        const double before = residentMiB();
        auto *screen = show();
        QVERIFY(screen);
        QCOMPARE(screen->candidates()->count(), 1000);
        // The page may hold other flickables; the one with the tallest content is taken as the
        // page's own.
        QQuickItem *page = tallestFlickable(window->contentItem());
        QVERIFY(page);
        const auto contentY = [page] { return page->property("contentY").toReal(); };
        screenshot(QStringLiteral("detail-thousands"));

        // Down the whole page a window at a time; the last of each list comes into view.
        int most = 0;
        QStringList seen;
        // The content height is read anew at each step, since it can change as rows are made. With
        // content 5000 and a view of 1800 the positions are 1800 and then 3200, where the loop
        // ends. The margin of 1 absorbs rounding at the bottom.
        while (contentY() < page->property("contentHeight").toReal() - page->height() - 1) {
            page->setProperty(
                "contentY",
                qMin(contentY() + page->height(), page->property("contentHeight").toReal() - page->height()));
            // Lets the event loop create the new rows and drop old ones before they are counted.
            QTest::qWait(20);
            // The peak over the whole way down, not the number at the end, and hidden items are
            // included.
            most = qMax(most,
                        countOf(window->contentItem(), "DetailCandidateCard")
                            + countOf(window->contentItem(), "FindGalleryImage"));
            // Noted at each stop, because a row may be gone again once the page has moved on.
            for (const QString &last : {QStringLiteral("Kandidat 1000"), QStringLiteral("Komponent 1000")}) {
                if (findText(window->contentItem(), last) && !seen.contains(last))
                    seen.append(last);
            }
        }
        QCOMPARE(seen.size(), 2);
        // Candidates and pictures make 2000 rows together, so fewer than a tenth of them may exist
        // at any stop.
        QVERIFY2(most < 200, qPrintable(QString::number(most)));
        QVERIFY2(countOf(window->contentItem(), "DetailCard") < 100, "component cards");
        // The last picture may be fetched once at most, however often its row is made.
        QVERIFY2(s.h.server.count("GET /api/finds/F1/images/1000/thumbnail") <= 1, "thumbnails");
        const double grown = residentMiB() - before;
#if defined(__SANITIZE_ADDRESS__)
        const double bound = 700; // the sanitizer's shadow memory and quarantine
#else
        const double bound = 300;
#endif
        // Made all at once, the rows took gigabytes.
        QVERIFY2(grown < bound, qPrintable(QStringLiteral("%1 MiB").arg(grown)));
    }

    void errorAndEmptyStates()
    {
        DetailServer &s = *server;
        // Takes the place of the handler from the fixture's constructor, and must do so before
        // show() starts the first load.
        s.h.server.handle(QStringLiteral("GET /api/finds/F1"),
                          [](const auto &) { return DetailServer::reply(500, R"({"detail":"Trasigt"})"); });
        auto *screen = show();
        // show() still returns the screen, because loading ends on a failed request as well; the
        // error then appears on the page with the server's detail text.
        QVERIFY(screen);
        QVERIFY(accessibleTexts().contains(QStringLiteral("Exception: Trasigt")));
        screenshot(QStringLiteral("detail-error"));
    }
};

// Needs a full GUI application, since the tests open windows and send key events.
QTEST_MAIN(TestFindDetailPage)
#include "test_find_detail_page.moc"
