/*
 * Shows the sale draft page in a real window and drives it with keys and direct calls, while a
 * fake server answers from one JSON object, draft. Tests set up draft, or its refusal, before
 * show(), which loads draft 5, builds the QML around the screen and waits for the window. Checks
 * read accessible names, visible texts, the screen's fields and the requests received. Handlers
 * that change draft make later reads return the new state. init() makes a fresh harness; cleanup()
 * tears down in a fixed order and fails on leftover warnings.
 */
#include "ScreenHarness.h"

#include "AppMain.h"
#include "PageChecks.h"
#include "RecordingClipboard.h"
#include "RecordingUrlOpener.h"
#include "models/ShownText.h"
#include "platform/QmlUi.h"
#include "screens/SaleDraftScreen.h"

#include <QAccessible>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QtQuickTest/quicktest.h>

namespace {

using HttpRequest = FakeServer::HttpRequest;

// Wraps an object as a 200 reply. The JSON text is made at the time of the call, so a handler that
// returns answer(draft) sends the draft as it stands when the request comes in.
FakeServer::Script answer(const QJsonObject &object)
{
    FakeServer::Script script;
    script.reply = FakeServer::json(200, QJsonDocument(object).toJson(QJsonDocument::Compact));
    return script;
}

// A one-coloured JPEG, encoded in memory through a QBuffer that writes into bytes. The image has
// to be filled first because a new QImage has undefined pixels.
QByteArray photo(QColor colour)
{
    QImage image(184, 156, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Walks the item tree depth first, a parent before its children, and appends the accessible names
// it meets. An invisible item ends its branch, which is why folded sections leave no names. An
// item without an interface or with an empty name adds nothing, but its children are still
// visited. Repeated names are kept.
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

} // namespace

// The sale draft editor in a real window: no QML warning, every text and control reaches
// screen readers, the keyboard reaches every control and scrolls it into view.
class TestSaleDraftPage : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenHarness> h;
    // Handed to the screen by address in show(). This recorder and the one for links are plain
    // members, so they live on from one test to the next, and init() empties the list of opened
    // links.
    RecordingClipboard clipboard;
    RecordingUrlOpener urls;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // The real dialog service, in place of the harness's scripted one, so that dialogs open in the
    // window and take key presses. pendingCount() tells the tests whether a dialog is still
    // waiting for its answer.
    std::unique_ptr<QmlDialogService> dialogs;
    // Points at the engine's root object, which the engine owns. It is set by show() and goes
    // stale when the engine is destroyed, so cleanup() clears it.
    QQuickWindow *window = nullptr;
    // The fake server's state for draft 5. Handlers read it through this at each request, so a
    // change made inside one handler shows in the next read.
    QJsonObject draft;
    // The draft's read is refused with this detail.
    QString refusal;

    SaleDraftScreen *show(int width, int height)
    {
        // Refusal and draft are looked at when the request arrives, not when the route is
        // registered. One route therefore serves the first load, a later reload of a changed
        // draft, and the refused read, which gets a 404 with the detail.
        h->server.handle(QStringLiteral("GET /api/sales/5"), [this](const HttpRequest &) {
            if (refusal.isEmpty())
                return answer(draft);
            FakeServer::Script script;
            script.reply = FakeServer::json(404, QJsonDocument(QJsonObject{{"detail", refusal}}).toJson());
            return script;
        });
        // The find has three images, while the draft from init() uses 2 and 1. Image 3 is thus the
        // one the page lists as not chosen.
        h->server.onJson(QStringLiteral("GET /api/finds/F1/images"), 200, R"([{"id":1},{"id":2},{"id":3}])");
        // Hues 80, 160 and 240 give the three thumbnails colours that can be told apart in the
        // screenshots.
        for (int id : {1, 2, 3})
            h->server.on(QStringLiteral("GET /api/finds/F1/images/%1/thumbnail").arg(id),
                         FakeServer::json(200, photo(QColor::fromHsv(id * 80, 90, 220)), "image/jpeg"));
        // The page's dialogs open in the window.
        dialogs = std::make_unique<QmlDialogService>();
        // Starts from the harness's services and replaces two of them. The others stay the
        // harness's, which is why manualPriceDialog() can still read the shown messages from
        // h->ui.
        UiServices services = h->services();
        services.dialogs = dialogs.get();
        services.urls = &urls;
        auto *screen = new SaleDraftScreen(h->workspace(), 5, SaleDraftPlatform{&clipboard}, services);
        auto shown = h->ui.navigator.open(screen);
        Q_UNUSED(shown);
        // The load is run to its end before the QML is built, so the page comes up in its final
        // state. That includes a refused read: loadFailure() passes through here too and still
        // gets its screen back.
        runTask(screen->loaded());
        enableAccessibility();
        engine = std::make_unique<QQmlApplicationEngine>();
        configureEngine(*engine);
        // Both properties are declared required in the QML below, so they have to be set before
        // loadData(). Without them the root object would not be created and rootObjects() would be
        // empty.
        engine->setInitialProperties({{QStringLiteral("editor"), QVariant::fromValue(screen)},
                                      {QStringLiteral("dialogs"), QVariant::fromValue(dialogs.get())}});
        // The window's size is spliced into the source as text: show(760, 460) yields "width: 760;
        // height: 460; visible: true". The page fills the window, and DialogHost opens its popups
        // in the same window's overlay, so key presses sent to window reach the dialogs as well.
        engine->loadData(QByteArray(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Plocktornet
ApplicationWindow {
    required property SaleDraftScreen editor
    required property QmlDialogService dialogs
    width: )") + QByteArray::number(width)
                         + "; height: " + QByteArray::number(height) + R"(; visible: true
    Material.theme: Material.Light
    font.capitalization: Font.MixedCase
    SaleDraftPage { anchors.fill: parent; screen: editor }
    DialogHost { service: dialogs; popupParent: Overlay.overlay }
})");
        // Loading from data in memory is done when loadData() returns, so an empty list here means
        // that the QML failed. Callers check the returned pointer before they use window.
        if (engine->rootObjects().isEmpty())
            return nullptr;
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        // Waits until the window is on screen; key presses, focus and screenshots depend on it.
        if (!window || !QTest::qWaitForWindowExposed(window))
            return nullptr;
        return screen;
    }

    // The accessible name of the item that has the keyboard focus, in the page or in an open
    // dialog. It is empty when nothing has the focus or the item has no accessible interface, so
    // callers can compare it without a null check.
    QString focusedName()
    {
        QQuickItem *item = window->activeFocusItem();
        QAccessibleInterface *accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return accessible ? accessible->text(QAccessible::Name) : QString();
    }

    // Names are gathered from the root item downwards at the moment of the call. A list taken
    // before a change does not follow it; tests that expect one ask again.
    QStringList accessibleTexts()
    {
        QStringList names;
        collectTexts(window->contentItem(), names);
        return names;
    }

    // QVERIFY returns from this helper and not from the calling test. A failed screenshot marks
    // the test as failed, but the steps after it still run.
    void screenshot(const QString &name) { QVERIFY(saveScreenshot(window, name, 600)); }

    // Tab from control to control until the focus comes round again; each reached item and
    // its accessible name go to `each`. The names, in the order reached.
    QStringList tabThrough(const std::function<void(QQuickItem *, const QString &)> &each)
    {
        // The walk ends when the first item comes round again, when nothing has the focus, when a
        // check has failed, or after 60 presses. The callback may press keys itself, for example
        // to unfold a section; the controls this adds are then met by the following presses.
        QStringList reached;
        QQuickItem *first = nullptr;
        // The limit stops a focus chain that never comes back to its first item, such as one
        // caught in a loop further down the page.
        for (int i = 0; i < 60; ++i) {
            // As between a user's keys: the layout has settled (an opened section has its height).
            if (!QQuickTest::qWaitForPolish(window)) {
                QTest::qFail("the layout did not settle", __FILE__, __LINE__);
                break;
            }
            QTest::keyClick(window, Qt::Key_Tab);
            // The round is recognised by the item and not by its name, because names repeat: more
            // than one photo can have a "Flytta ner" button.
            QQuickItem *item = window->activeFocusItem();
            if (!item || item == first)
                break;
            if (!first)
                first = item;
            reached.append(focusedName());
            each(item, reached.last());
            // A QVERIFY inside the callback only returns from the callback. Without this test the
            // walk would go on after a failed check and pile up further failures.
            if (QTest::currentTestFailed())
                break;
        }
        return reached;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The test macro has already created the application, so it can be configured here.
        // Collecting starts once for the run; init() and cleanup() split what is collected between
        // the tests.
        configureApplication();
        collectWarnings();
    }
    void init()
    {
        // A new harness brings a new fake server, so routes and request counts start from nothing.
        // That is what lets tests compare counts with exact numbers.
        h = std::make_unique<ScreenHarness>();
        refusal.clear();
        urls.opened.clear();
        // The base draft, which tests extend or overwrite before show(). The price 449.5 is chosen
        // with a half: where the page shows whole kronor it reads 450. The images are listed as 2,
        // 1, so the order in the ad differs from the order of the find's images.
        draft = QJsonObject{{"id", 5},
                            {"public_id", "F1"},
                            {"status", "ready"},
                            {"title", "Bakelittelefon Ericsson DBH 1001"},
                            {"description", "Svart bakelittelefon från 1950-talet med original sladd."},
                            {"condition_text", "Fint skick, små repor på luren."},
                            {"category_hint", "Telefoner"},
                            {"suggested_price", 449.5},
                            {"source_quick_summary", "Svart bakelittelefon, hel kåpa."},
                            {"source_full_analysis", "Modellen är en Ericsson DBH 1001 från 1950-talet."},
                            {"images", QJsonArray{QJsonObject{{"id", 2}}, QJsonObject{{"id", 1}}}}};
        // The result is dropped on purpose: warnings from before this point do not count against
        // the test about to run.
        takeWarnings();
    }
    void cleanup()
    {
        // The order matters. The engine goes first because its QML objects refer to the screen and
        // the dialog service. The dialog service goes after the harness, since the services given
        // to the screen hold a bare pointer to it. Warnings are read last, so those raised during
        // the teardown fail the test too.
        engine.reset();
        window = nullptr;
        h.reset();
        dialogs.reset();
        const QStringList warnings = takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void topOfTheEditor()
    {
        SaleDraftScreen *screen = show(1000, 1500);
        QVERIFY(screen);
        // The thumbnails are fetched after the page is up. Image 3 is the one outside the ad, so
        // its request shows that the list of remaining photos has been built as well. The count
        // must be exactly one: a second fetch of the same thumbnail would fail here if it had
        // already been made.
        QTRY_VERIFY(h->server.count("GET /api/finds/F1/images/3/thumbnail") == 1);
        const QStringList texts = accessibleTexts();
        for (const QString &expected :
             {QStringLiteral("Status: Redo"), QStringLiteral("AI skapa annons"),
              QStringLiteral("Underlag från Plocktorn"), QStringLiteral("Rubrik"), QStringLiteral("Beskrivning"),
              QStringLiteral("Skick"), QStringLiteral("Kategoriförslag"), QStringLiteral("Prisförslag"),
              QStringLiteral("Kopiera hela annonsen"), QStringLiteral("Lägg till säljbild"),
              QStringLiteral("Annonsbild 1"), QStringLiteral("Annonsbild 2"), QStringLiteral("Inte vald"),
              QStringLiteral("Flytta ner"), QStringLiteral("Markera aktiv"), QStringLiteral("Spara utkast"),
              screen->closingNote()})
            QVERIFY2(texts.contains(expected), qPrintable(expected));
        // Folded: the analyses are not shown until the header is opened.
        QVERIFY(!texts.contains(QStringLiteral("Kopiera Snabbkoll")));
        // Two images are in the draft and one is not, which is why the list above expects
        // "Annonsbild 1", "Annonsbild 2" and "Inte vald" together.
        screenshot(QStringLiteral("sale-draft-top"));
    }

    // In a short window Tab reaches the controls in reading order, each scrolled into view;
    // Space opens the analyses and a typed price is what the save sends.
    void keyboardReachesEveryControl()
    {
        SaleDraftScreen *screen = show(760, 460);
        QVERIFY(screen);
        // Keyboard focus belongs to the active window. Without the activation, activeFocusItem()
        // could stay null and the walk would end at its first step.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::qWait(300);

        // The greatest scroll position seen during the walk. It guards the other checks: if the
        // page never scrolled, controls could count as visible just because the window was tall
        // enough.
        qreal deepest = 0;
        bool opened = false;
        bool typed = false;
        const QStringList reached = tabThrough([&](QQuickItem *item, const QString &name) {
            // The page's own scroll view, the outermost flickable, not a field's inner one.
            QQuickItem *flickable = nullptr;
            // The loop runs on to the root and overwrites flickable at each hit, so the last one
            // kept is the outermost.
            for (QQuickItem *above = item->parentItem(); above; above = above->parentItem()) {
                if (above->inherits("QQuickFlickable"))
                    flickable = above;
            }
            if (!flickable)
                return; // the app bar
            // Mapped to the flickable itself, which stays still, and not to its moving content, so
            // the scroll position is already included. In a view 400 high, a control 40 high at
            // 380 ends at 420; that is past 401 and fails. One pixel of slack allows for rounding.
            const QRectF shown = item->mapRectToItem(flickable, QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(shown.top() >= -1 && shown.bottom() <= flickable->height() + 1,
                     qPrintable(name + QStringLiteral(" at %1–%2").arg(shown.top()).arg(shown.bottom())));
            deepest = qMax(deepest, flickable->property("contentY").toReal());
            // The flag makes this happen once. A second Space, if the walk met the header again,
            // would fold the section and hide the controls that the list below expects.
            if (name == QStringLiteral("Underlag från Plocktorn") && !opened) {
                QTest::keyClick(window, Qt::Key_Space);
                opened = true;
            }
            if (name == QStringLiteral("Prisförslag") && !typed) {
                // Selecting the whole text first makes the typed characters replace the old price;
                // otherwise they would be added to it.
                QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
                for (const char c : QByteArray("99,50"))
                    QTest::keyClick(window, c);
                typed = true;
            }
        });
        for (const QString &expected :
             {QStringLiteral("AI skapa annons"), QStringLiteral("Kopiera analys"),
              QStringLiteral("Lägg till i beskrivningen"), QStringLiteral("Rubrik"), QStringLiteral("Beskrivning"),
              QStringLiteral("Prisförslag"), QStringLiteral("Kopiera rubrik"), QStringLiteral("Annonsbild 1"),
              QStringLiteral("Flytta ner"), QStringLiteral("Markera redo")})
            QVERIFY2(reached.contains(expected), qPrintable(reached.join(QStringLiteral(", "))));
        // The window is 460 high, so reaching the lower controls takes real scrolling; more than
        // 300 pixels proves that it took place.
        QVERIFY(deepest > 300);
        QCOMPARE(screen->fields().suggestedPrice, QStringLiteral("99,50"));
        // The field keeps the text as typed, "99,50", and the conversion happens when the save's
        // body is built: the comma becomes a decimal point and the JSON holds the number 99.5, not
        // a string.
        QCOMPARE(screen->_saveFields(std::nullopt).toQJson().toObject().value("suggested_price"), QJsonValue(99.5));
        screenshot(QStringLiteral("sale-draft-focus-scrolled"));
    }

    // A sold draft offers what the server still takes: its text to read and copy, its
    // photos and package to share. Nothing that would change it is shown or reached.
    void soldDraftOffersCopyingAndSharing()
    {
        // These go in before show(), because the screen reads the draft there. With both prices
        // known, the sold line has a sale part and a purchase part; markSoldWithTheKeyboard()
        // covers a missing purchase price.
        draft.insert("status", "sold");
        draft.insert("source_sale_price", 500);
        draft.insert("source_purchase_price", 120);
        SaleDraftScreen *screen = show(900, 1800);
        QVERIFY(screen);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_VERIFY(h->server.count("GET /api/finds/F1/images/3/thumbnail") == 1);
        const QStringList texts = accessibleTexts();
        for (const QString &expected :
             {QStringLiteral("Status: Såld"), QStringLiteral("Sålt för 500 kr · inköp 120 kr"),
              QStringLiteral("Rubrik"), QStringLiteral("Kopiera hela annonsen"), QStringLiteral("Annonsbild 1"),
              QStringLiteral("Dela annonsbilder"), QStringLiteral("Dela annonspaket")})
            QVERIFY2(texts.contains(expected), qPrintable(expected));
        // The list of names was taken after the last thumbnail was asked for, so these controls
        // are missing from a page that has been built, not from one still on its way.
        for (const QString &offered :
             {QStringLiteral("AI skapa annons"), QStringLiteral("Spara utkast"), QStringLiteral("Markera redo"),
              QStringLiteral("Markera aktiv"), QStringLiteral("Markera som såld"), QStringLiteral("Lägg till säljbild"),
              QStringLiteral("Flytta ner"), QStringLiteral("Testa mot Tradera")})
            QVERIFY2(!texts.contains(offered), qPrintable(offered));
        screenshot(QStringLiteral("sale-draft-sold"));
        // The title can be focused so that it can be read and copied, but it is read-only. The
        // typed X must leave no trace, which the comparison of the title at the end confirms.
        const QStringList reached = tabThrough([this](QQuickItem *item, const QString &name) {
            if (name == QLatin1String("Rubrik")) {
                QVERIFY(item->property("readOnly").toBool());
                QTest::keyClick(window, Qt::Key_X);
            }
        });
        QVERIFY2(reached.contains(QStringLiteral("Dela annonspaket")), qPrintable(reached.join(u", ")));
        // "Annonsbild 1" is on the page as a text, as checked above, yet must not be a stop for
        // Tab. Being shown and being reachable are therefore tested apart.
        for (const QString &changing : {QStringLiteral("Annonsbild 1"), QStringLiteral("Annonstyp"),
                                        QStringLiteral("Sök kategori"), QStringLiteral("Hämta fraktförslag")})
            QVERIFY2(!reached.contains(changing), qPrintable(reached.join(u", ")));
        QCOMPARE(screen->fields().title, QStringLiteral("Bakelittelefon Ericsson DBH 1001"));
    }

    // The sold dialog starts in the price, which holds the typed price idea; Enter saves.
    void markSoldWithTheKeyboard()
    {
        // The handler changes draft before it answers, so the reply already describes a sold
        // draft, as would a later read of it.
        h->server.handle(QStringLiteral("POST /api/sales/5/sold"), [this](const HttpRequest &) {
            draft.insert("status", "sold");
            draft.insert("source_sale_price", 99.5);
            return answer(draft);
        });
        SaleDraftScreen *screen = show(900, 700);
        QVERIFY(screen);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Not wrapped in runTask(): the work cannot finish until the dialog is answered, and the
        // answer comes from the key presses further down.
        screen->markSold();
        QTRY_COMPARE(focusedName(), QStringLiteral("Försäljningspris"));
        // The draft's 449.5 shown in whole kronor.
        QVERIFY(findInWindow(window, QStringLiteral("450")));
        screenshot(QStringLiteral("sale-draft-sold-dialog"));
        // Not a number yet: Enter leaves the dialog open.
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        // Leaves the field empty. The short wait after Enter gives a dialog that closes wrongly
        // the time to do so, and pendingCount() then shows that it is still open.
        QTest::keyClick(window, Qt::Key_Backspace);
        QTest::keyClick(window, Qt::Key_Return);
        QTest::qWait(100);
        QCOMPARE(dialogs->pendingCount(), 1);
        for (const char c : QByteArray("99,50"))
            QTest::keyClick(window, c);
        QTest::keyClick(window, Qt::Key_Return);
        // Exactly one request: the earlier Enter on the empty field must not have sent anything.
        QTRY_COMPARE(h->server.count(QStringLiteral("POST /api/sales/5/sold")), 1);
        QTRY_VERIFY(screen->sold());
        // The stored 99.5 is rounded to 100 for display. The draft has no purchase price, so the
        // line says that it is missing.
        QTRY_VERIFY(findInWindow(window, QStringLiteral("Sålt för 100 kr · inköpspris saknas")));
        QVERIFY(!accessibleTexts().contains(QStringLiteral("Markera som såld")));
        QTRY_COMPARE(dialogs->pendingCount(), 0);
    }

    // Megabytes in a draft's texts: the editor shows them cut without stopping the window
    // for a second, and an untouched field still saves the whole text (laid out whole,
    // they froze the window for minutes).
    void hugeTextsAreShownCut()
    {
        // Ten million characters in each of four texts. created_at is among them although it is
        // not an edited field, so it is left out when the sent body is compared at the end.
        const QString huge(10'000'000, u'k');
        for (const char *key : {"category_hint", "condition_text", "created_at", "description"})
            draft.insert(QLatin1String(key), huge);
        h->server.handle(QStringLiteral("PATCH /api/sales/5"), [this](const HttpRequest &) { return answer(draft); });
        // How a frozen window is measured: the ticker fires every 20 ms while the event loop is
        // free, and restart() returns the time since the previous tick. The largest gap is the
        // longest stop. Ticks at 0, 20 and 850 ms give 830, which passes; a gap of 1200 fails.
        QElapsedTimer sinceTick;
        qint64 longestStop = 0;
        QTimer ticker;
        ticker.setInterval(20);
        connect(&ticker, &QTimer::timeout, this, [&] { longestStop = std::max(longestStop, sinceTick.restart()); });
        sinceTick.start();
        ticker.start();
        SaleDraftScreen *screen = show(1000, 900);
        QVERIFY(screen);
        // The window is searched for the cut form that shownField() makes, since the whole text is
        // not what the page draws.
        QTRY_VERIFY(findInWindow(window, shownField(huge)));
        QTest::qWait(200);
        ticker.stop();
        QVERIFY2(longestStop < 1000, qPrintable(QString::number(longestStop)));
        // The cut is for display. The screen's field still holds the full text, and the empty
        // question on leaving shows that the shortened view has not been taken for an edit.
        QCOMPARE(screen->fields().categoryHint, huge);
        QCOMPARE(screen->leaveQuestion(), QString());
        screenshot(QStringLiteral("sale-draft-huge-texts"));

        // The clock is restarted together with the maximum. Otherwise the first tick would count
        // the time spent on the checks and the screenshot above as a stop.
        longestStop = 0;
        sinceTick.restart();
        ticker.start();
        // Megabytes each way take a while on a busy machine; the window keeps drawing.
        screen->save();
        // A minute instead of the usual five seconds. This bounds the whole save, while the limit
        // of one second below concerns the gaps between ticks, so a slow save passes as long as
        // the window stays responsive.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->saving() && h->server.count(QStringLiteral("PATCH /api/sales/5")) == 1,
                                 60000);
        ticker.stop();
        QVERIFY2(longestStop < 1000, qPrintable(QString::number(longestStop)));
        // The request body is what counts: had the page written its cut text back into a field,
        // the shortened version would turn up here.
        const QJsonObject sent
            = h->server.requestsTo(QStringLiteral("PATCH /api/sales/5")).constFirst().json().object();
        for (const char *key : {"category_hint", "condition_text", "description"})
            QVERIFY2(sent.value(QLatin1String(key)).toString() == huge, key);
    }

    // Category and shipping names from the server are drawn as written: on the page, in
    // the category search and in the shipping choice.
    void serverMarkupIsDrawnAsWritten()
    {
        // Makes marked-up texts, told apart by the name passed in, and has its count of requests
        // compared with zero at the end. Asking again with the same name is used to search the
        // window for the text.
        MarkupProbe probe;
        // Has to come before the label is set: withShipping() stores a label of its own, which the
        // insert below replaces. In the other order the marked-up label would be lost.
        withShipping();
        draft.insert("tradera_category_name", probe.text(QStringLiteral("category")));
        draft.insert("tradera_shipping_label", probe.text(QStringLiteral("label")));
        // The category dialog starts with this word as its query, so Enter can search at once
        // without typing.
        draft.insert("category_hint", QStringLiteral("mugg"));
        const QJsonObject found{
            {"id", 302575}, {"name", probe.text(QStringLiteral("name"))}, {"path", probe.text(QStringLiteral("path"))}};
        h->server.onJson(QStringLiteral("GET /api/tradera/categories/search"), 200,
                         QJsonDocument(QJsonObject{{"items", QJsonArray{found}}}).toJson());
        const QJsonObject suggestion{{"provider", probe.text(QStringLiteral("provider"))},
                                     {"product", probe.text(QStringLiteral("product"))},
                                     {"price", 59},
                                     {"restrictions", QJsonArray{probe.text(QStringLiteral("restriction"))}},
                                     {"shipping_provider_id", 3},
                                     {"shipping_product_id", 301},
                                     {"label", probe.text(QStringLiteral("choice"))}};
        h->server.onJson(
            QStringLiteral("GET /api/tradera/shipping-suggestions"), 200,
            QJsonDocument(QJsonObject{{"items", QJsonArray{suggestion}},
                                      {"package_class", QJsonObject{{"label", probe.text(QStringLiteral("class"))}}},
                                      {"message", probe.text(QStringLiteral("message"))}})
                .toJson());
        SaleDraftScreen *screen = show(1000, 1500);
        QVERIFY(screen);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The whole string, markup included, must be found as the text of an item. The prefix is
        // the page's own; what follows is the label as the server sent it.
        QTRY_VERIFY(findInWindow(window, QStringLiteral("Vald frakt: ") + probe.text(QStringLiteral("label"))));
        QVERIFY(findInWindow(window, probe.text(QStringLiteral("category"))));
        screenshot(QStringLiteral("sale-draft-markup"));

        screen->searchCategory();
        QTRY_COMPARE(focusedName(), QStringLiteral("Sökord"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(findInWindow(window, probe.text(QStringLiteral("name"))));
        screenshot(QStringLiteral("sale-category-dialog-markup"));
        // The dialog is closed and seen to be gone before the next one opens, so the focus check
        // that follows cannot be met by the old dialog.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(dialogs->pendingCount(), 0);

        screen->pickShippingSuggestion();
        // The focused row's name has more than the provider in it, hence a search within the name
        // instead of a comparison.
        QTRY_VERIFY(focusedName().contains(probe.text(QStringLiteral("provider"))));
        screenshot(QStringLiteral("sale-shipping-choice-markup"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(dialogs->pendingCount(), 0);
        // Gives a late request time to arrive before the count is compared with zero.
        QTest::qWait(300);
        QCOMPARE(probe.requests(), 0);
    }

    void loadFailure()
    {
        // Set before show() because the route looks at it when the read arrives. The screen is
        // still returned, and its page shows the title with the server's detail in place of the
        // editor.
        refusal = QStringLiteral("Säljutkastet finns inte");
        QVERIFY(show(700, 400));
        QVERIFY(accessibleTexts().contains(QStringLiteral("Exception: Säljutkastet finns inte")));
        QVERIFY(accessibleTexts().contains(QStringLiteral("Säljutkast")));
        screenshot(QStringLiteral("sale-draft-error"));
    }

    // The package's measures and the chosen shipping: four measures to a row in a wide
    // section, two in a narrow one; a new measure takes the "Vald frakt" line away.
    void shippingControls_data()
    {
        // The widths are those of the window, not of the section inside it. Both rows use the same
        // draft and a window tall enough for the section, so the number of measures to a row is
        // what differs.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("perRow");
        QTest::newRow("wide") << 1000 << 4;
        QTest::newRow("narrow") << 560 << 2;
    }
    void shippingControls()
    {
        QFETCH(int, width);
        QFETCH(int, perRow);
        // Fills in the measures and the chosen shipping before the page loads, so the page starts
        // with a "Vald frakt" line that the end of the test can make disappear.
        withShipping();
        SaleDraftScreen *screen = show(width, 2200);
        QVERIFY(screen);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        const QStringList texts = accessibleTexts();
        for (const QString &expected :
             {screen->shippingIntro(), QStringLiteral("Vikt inkl. emballage"), QStringLiteral("Längd"),
              QStringLiteral("Bredd"), QStringLiteral("Höjd"), QStringLiteral("Hämta fraktförslag"),
              QStringLiteral("Vald frakt: PostNord – Skicka Hem – 99 kr"), QStringLiteral("Byt")})
            QVERIFY2(texts.contains(expected), qPrintable(expected));
        QList<qreal> rows;
        // At least one item must show each unit. The loop does not tie a unit to its field.
        for (const char *unit : {"g", "cm"}) {
            QQuickItem *label = findInWindow(window, QString::fromLatin1(unit));
            QVERIFY2(label, unit);
        }
        for (const QString &name : {QStringLiteral("Vikt inkl. emballage"), QStringLiteral("Längd"),
                                    QStringLiteral("Bredd"), QStringLiteral("Höjd")}) {
            QQuickItem *label = findInWindow(window, name);
            QVERIFY2(label, qPrintable(name));
            // Positions are taken in scene coordinates, since the labels sit in different parents
            // and their own y values could not be compared.
            rows.append(label->mapToScene(QPointF()).y());
        }
        // Labels on one row share the same y. Wide, four values equal the first, giving 4; narrow,
        // the weight and length stand above the width and height, giving 2.
        const int onFirstRow = int(std::count(rows.begin(), rows.end(), rows.first()));
        QCOMPARE(onFirstRow, perRow);
        screenshot(QStringLiteral("sale-shipping-controls-%1").arg(perRow));

        // Found by the text it holds, as the accessible name is also carried by the label. 12.5 is
        // the draft's height and no other measure has that value.
        QQuickItem *height = inputHolding(window->contentItem(), QStringLiteral("12.5"));
        QVERIFY(height);
        height->forceActiveFocus(Qt::TabFocusReason);
        // End moves the caret behind the last digit, so Backspace turns "12.5" into "12.". Even
        // this half-typed measure is an edit and drops the shipping chosen for the old size.
        QTest::keyClick(window, Qt::Key_End);
        QTest::keyClick(window, Qt::Key_Backspace);
        QTRY_VERIFY(!findInWindow(window, QStringLiteral("Vald frakt: PostNord – Skicka Hem – 99 kr")));
        QCOMPARE(screen->fields().packageHeight, QStringLiteral("12."));
        // The chosen provider is cleared along with the line, so a save cannot send shipping that
        // was priced for other measures. Fetching suggestions stays on offer.
        QCOMPARE(screen->fields().shippingProviderId, QString());
        QVERIFY(findInWindow(window, QStringLiteral("Hämta fraktförslag")));
    }

    // "Välj frakt" by keyboard: the first suggestion has the focus, Tab goes down the rows,
    // Enter picks one; Escape leaves the choice as it was; the calculator opens while the
    // dialog stays.
    void shippingChoiceByKeyboard()
    {
        withShipping();
        // The two suggestions differ where the dialog has to choose its wording. The first takes 1
        // to 2 weekdays and is recommended; the second has equal limits, so its time reads "1" and
        // not "1–1". The second also brings a label, which the page later shows as the chosen
        // shipping.
        h->server.onJson(QStringLiteral("GET /api/tradera/shipping-suggestions"), 200, R"({
            "items": [
              {"provider": "Budbee", "product": "Box", "price": 59, "recommended": true,
               "delivery_min_weekdays": 1, "delivery_max_weekdays": 2,
               "restrictions": ["Endast paketbox, max 60 × 40 × 35 cm"],
               "shipping_provider_id": 3, "shipping_product_id": 301},
              {"provider": "DHL", "product": "Service Point", "price": 79,
               "delivery_min_weekdays": 1, "delivery_max_weekdays": 1,
               "restrictions": ["Lämnas och hämtas på ombud"],
               "shipping_provider_id": 2, "shipping_product_id": 201, "label": "DHL Service Point – 79 kr"}],
            "package_class": {"label": "Small", "providers": ["Budbee", "DHL"]},
            "message": "Paketstorlek Small utifrån 450 g och 20 × 15 × 12.5 cm.",
            "fallback_without_category": true})");
        SaleDraftScreen *screen = show(1000, 800);
        QVERIFY(screen);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));

        // Started without waiting, as the pick ends with the keys pressed below.
        screen->pickShippingSuggestion();
        QTRY_VERIFY(focusedName().startsWith(QStringLiteral("Budbee – Box")));
        QVERIFY(findInWindow(window, QStringLiteral("Obs: Paketstorlek Small utifrån 450 g och 20 × 15 × 12.5 cm.")));
        QVERIFY(findInWindow(window, QStringLiteral("Normal leverans: 1–2 vardagar")));
        QVERIFY(findInWindow(window, QStringLiteral("Normal leverans: 1 vardagar")));
        QVERIFY(findInWindow(window, QStringLiteral("Rekommenderad (billigast som passar)")));
        screenshot(QStringLiteral("sale-shipping-choice"));
        // Holds the focused names from the start: 0 is the Budbee row, 1 the DHL row, then the
        // calculator and "Avbryt". mid(2) is therefore the two buttons after the rows.
        QStringList order{focusedName()};
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            order.append(focusedName());
        }
        QCOMPARE(order.mid(2), (QStringList{"Fraktkalkylator", "Avbryt"}));
        QVERIFY(order.at(1).startsWith(QStringLiteral("DHL – Service Point")));
        // The calculator: the dialog stays.
        QTest::keyClick(window, Qt::Key_Backtab);
        // The focus stood on "Avbryt"; one step back is the calculator. Opening it is recorded by
        // urls, so no browser starts, and the dialog must still be pending afterwards.
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(urls.opened, QList<QUrl>{QUrl(SaleDraftScreen::defaultShippingCalculatorUrl)});
        QCOMPARE(dialogs->pendingCount(), 1);
        // One more step back from the calculator, onto the DHL row, which Enter then picks.
        QTest::keyClick(window, Qt::Key_Backtab);
        QCOMPARE(focusedName(), order.at(1));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(dialogs->pendingCount(), 0);
        QTRY_VERIFY(findInWindow(window, QStringLiteral("Vald frakt: DHL Service Point – 79 kr")));
        QCOMPARE(screen->fields().shippingCost, QStringLiteral("79"));
        // The dialog can be gone while the pick is still finishing. Waiting for the flag keeps the
        // second pick from starting inside the first.
        QTRY_VERIFY(!screen->fetchingShipping());

        screen->pickShippingSuggestion();
        QTRY_COMPARE(dialogs->pendingCount(), 1);
        // The dialog opens on the first suggestion again and not on the one already chosen, so
        // Escape here tests leaving with a different row focused.
        QTRY_VERIFY(focusedName().startsWith(QStringLiteral("Budbee – Box")));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(dialogs->pendingCount(), 0);
        QCOMPARE(screen->shippingLine(), QStringLiteral("Vald frakt: DHL Service Point – 79 kr"));
    }

    // Nothing usable: the explanation with the calculator; "Stäng" has the focus.
    void noShippingDialog()
    {
        // A shipping is already chosen, so the last check can show that a search without a result
        // leaves it alone.
        withShipping();
        // No items and a null manual option lead to the explanation. With a manual option the same
        // empty list leads to the price dialog, as manualPriceDialog() tests.
        h->server.onJson(QStringLiteral("GET /api/tradera/shipping-suggestions"), 200,
                         R"({"items": [], "package_class": {"label": "", "providers": []},
                             "manual_shipping_option": null,
                             "message": "Paketet är för stort eller tungt för paketfrakt."})");
        SaleDraftScreen *screen = show(1000, 800);
        QVERIFY(screen);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        screen->pickShippingSuggestion();
        QTRY_COMPARE(focusedName(), QStringLiteral("Stäng"));
        QVERIFY(findInWindow(window, QStringLiteral("Inget användbart fraktalternativ hittades")));
        QVERIFY(findInWindow(window, QStringLiteral("Paketet är för stort eller tungt för paketfrakt.")));
        screenshot(QStringLiteral("sale-shipping-none"));
        // "Stäng" has the focus, and one step back is the calculator. Space is used here where the
        // choice dialog was tested with Enter.
        QTest::keyClick(window, Qt::Key_Backtab);
        QCOMPARE(focusedName(), QStringLiteral("Öppna fraktkalkylatorn"));
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(urls.opened.size(), 1);
        QCOMPARE(dialogs->pendingCount(), 1);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(dialogs->pendingCount(), 0);
        QCOMPARE(screen->shippingLine(), QStringLiteral("Vald frakt: PostNord – Skicka Hem – 99 kr"));
    }

    // The manual price: the field has the focus and the current cost; Enter with a price
    // of 0 keeps the dialog open with the message, Enter with 45,5 stores 45.50.
    void manualPriceDialog()
    {
        withShipping();
        // The empty list comes with a manual option, whose ids are stored with the typed price.
        // Provider 99 is checked at the end and has nothing to do with the cost of 99 kr that
        // withShipping() sets.
        h->server.onJson(QStringLiteral("GET /api/tradera/shipping-suggestions"), 200,
                         R"({"items": [], "package_class": {"label": "Large", "providers": ["PostNord", "DHL"]},
                             "manual_shipping_option": {"shipping_provider_id": 99, "shipping_product_id": 9900},
                             "message": "Tradera gav inget verifierat pris för ett så skrymmande paket."})");
        SaleDraftScreen *screen = show(1000, 800);
        QVERIFY(screen);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        screen->pickShippingSuggestion();
        QTRY_COMPARE(focusedName(), QStringLiteral("Fraktpris från kalkylatorn"));
        // The cost of the shipping chosen earlier is offered as the starting value.
        QVERIFY(findInWindow(window, QStringLiteral("99")));
        QVERIFY(findInWindow(window, QStringLiteral("Paketstorlek: Large")));
        QVERIFY(findInWindow(window, QStringLiteral("Normalt möjliga leverantörer: PostNord, DHL")));
        screenshot(QStringLiteral("sale-shipping-price"));
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_0);
        QTest::keyClick(window, Qt::Key_Return);
        // Time for a dialog that wrongly accepts 0 to close, since a check made at once would
        // still find it open.
        QTest::qWait(100);
        QCOMPARE(dialogs->pendingCount(), 1);
        // The whole list is compared, so the message must have been shown exactly once and no
        // other message with it.
        QCOMPARE(h->ui.messages.messages, QStringList{QStringLiteral("Ange ett giltigt fraktpris större än 0 kr.")});
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        for (const char c : QByteArray("45,5"))
            QTest::keyClick(window, c);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(dialogs->pendingCount(), 0);
        // The label is put together from a fixed name, the package class and the price. The typed
        // "45,5" becomes "45.50", with a point and two decimals, both in this line and in the
        // stored cost.
        QTRY_VERIFY(findInWindow(window, QStringLiteral("Vald frakt: Manuell Tradera-frakt · Large · 45.50 kr")));
        QCOMPARE(screen->fields().shippingProviderId, QStringLiteral("99"));
        QCOMPARE(screen->fields().shippingCost, QStringLiteral("45.50"));
    }

private:
    // The text input (not a field's layout, whose alias has the same text) holding `text`.
    static QQuickItem *inputHolding(QQuickItem *item, const QString &text)
    {
        // Depth first, returning the first match or null. Visibility is not looked at, so the text
        // searched for has to be one that a single input on the page holds.
        if (item->inherits("QQuickTextInput") && item->property("text").toString() == text)
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = inputHolding(child, text))
                return found;
        }
        return nullptr;
    }

    // A category, a whole package and a shipping chosen for it.
    void withShipping()
    {
        // Call before show(), which loads the draft. The measures, 450 g and 20 × 15 × 12.5 cm,
        // are complete on purpose, so the suggestions can be asked for at once. Tests that want
        // another label insert it after this call.
        draft.insert("tradera_category_id", 302575);
        draft.insert("tradera_package_weight_g", 450);
        draft.insert("tradera_package_length_cm", 20);
        draft.insert("tradera_package_width_cm", 15);
        draft.insert("tradera_package_height_cm", 12.5);
        draft.insert("tradera_shipping_provider_id", 1);
        draft.insert("tradera_shipping_product_id", 104);
        draft.insert("tradera_shipping_cost", 99);
        draft.insert("tradera_shipping_label", "PostNord – Skicka Hem – 99 kr");
    }

    // ---- The Tradera section -----------------------------------------------------------

private:
    // Draft members that the listing test asks for, as a draft that has been tested has them.
    void prepareForTheTest()
    {
        // Call before show(). Unlike withShipping() this sets no package measures. The length of
        // 10 days differs from the 7 shown after the switch to a fixed price, and the condition is
        // there for categoryDialog() to see it cleared.
        draft.insert("tradera_duration", 10);
        draft.insert("tradera_category_id", 302575);
        draft.insert("tradera_category_name", "Antikt & Design > Porslin & Keramik > Koppar & muggar");
        draft.insert("tradera_condition_term", "Gott skick");
        draft.insert("tradera_shipping_provider_id", 1);
        draft.insert("tradera_shipping_product_id", 104);
        draft.insert("tradera_shipping_cost", 99);
        draft.insert("tradera_shipping_label", "PostNord Skicka Hem – 99 kr");
    }

    // Scrolls the page so that `item` stands at the top of the view.
    void scrollToTop(QQuickItem *item)
    {
        // Searches upwards and keeps the last hit, so it is the page that scrolls and not a
        // field's inner view.
        QQuickItem *flickable = nullptr;
        for (QQuickItem *above = item->parentItem(); above; above = above->parentItem()) {
            if (above->inherits("QQuickFlickable"))
                flickable = above;
        }
        QVERIFY(flickable);
        // The item's place in the view plus the scroll position is its place in the content. At
        // 700 in a view scrolled by 100 it lies at 800, and the page is scrolled to 792, leaving 8
        // pixels above. An item near the top would give a negative value, which is raised to 0.
        const qreal y = item->mapToItem(flickable, QPointF()).y() + flickable->property("contentY").toReal();
        flickable->setProperty("contentY", qMax<qreal>(0, y - 8));
        QVERIFY(QQuickTest::qWaitForPolish(window));
    }

    // The control (not its label) of this accessible name.
    QAccessibleInterface *controlNamed(const QString &name)
    {
        // A label and its control can share a name, so the type decides: a label is a text item
        // and does not inherit QQuickControl. Returns null when no control matches.
        for (QAccessibleInterface *accessible : accessibleTree(window)) {
            if (accessible->text(QAccessible::Name) == name && accessible->object()->inherits("QQuickControl"))
                return accessible;
        }
        return nullptr;
    }

private Q_SLOTS:
    void marketplaceSection()
    {
        prepareForTheTest();
        // A buy-it-now price and a finished test, so both the price field and the line about the
        // last test are on the page. The test's time is given in UTC and is expected as 12:11, two
        // hours on, which is Swedish summer time.
        draft.insert("tradera_buy_it_now_price", 600);
        draft.insert("tradera_tested_at", "2026-05-04T10:11:12Z");
        draft.insert("tradera_test_request_id", "req-42");
        draft.insert("tradera_test_result", QJsonObject{{"ok", true}});
        SaleDraftScreen *screen = show(1000, 900);
        QVERIFY(screen);
        QQuickItem *heading = findInWindow(window, QStringLiteral("Tradera – säkert testläge"));
        QVERIFY(heading);
        // The section lies far down the page; scrolling to it is for the screenshots, as the names
        // are collected from outside the view too.
        scrollToTop(heading);
        const QStringList texts = accessibleTexts();
        for (const QString &expected :
             {QStringLiteral("Testad – ej publicerad"), QStringLiteral("Försäljning"), QStringLiteral("Annonstyp"),
              QStringLiteral("Auktionslängd"), QStringLiteral("Startpris: 450 kr"), QStringLiteral("Använd Köp nu?"),
              QStringLiteral("Köp nu-pris"), QStringLiteral("Kategori och skick"), QStringLiteral("Tradera-kategori"),
              QStringLiteral("Byt kategori"), QStringLiteral("Välj skick"), QStringLiteral("Frakt"),
              QStringLiteral("Testa mot Tradera"),
              QStringLiteral("Senaste test: 2026-05-04 12:11 · request req-42 · INTE publicerad")})
            QVERIFY2(texts.contains(expected), qPrintable(expected));
        QVERIFY(findInWindow(window, QStringLiteral("10 dagar")));
        QVERIFY(findInWindow(window, QStringLiteral("600")));
        screenshot(QStringLiteral("sale-draft-marketplace"));

        // A fixed price: no length to choose and no buy-it-now.
        screen->chooseListingType(1);
        // With a fixed price the buy-it-now price follows the price idea, 449.5 shown as 450, and
        // not the 600 in the draft.
        QTRY_VERIFY(!findInWindow(window, QStringLiteral("Använd Köp nu?")));
        QVERIFY(findInWindow(window, QStringLiteral("Köp nu-pris: 450 kr")));
        QAccessibleInterface *length = controlNamed(QStringLiteral("Auktionslängd"));
        QVERIFY(length);
        // The control for the length stays on the page but is disabled, and it shows 7 days
        // although the draft says 10.
        QVERIFY(!qobject_cast<QQuickItem *>(length->object())->isEnabled());
        QVERIFY(findInWindow(window, QStringLiteral("7 dagar")));
        screenshot(QStringLiteral("sale-draft-marketplace-fixed"));
    }

    // Tab reaches every control of the section in reading order, each scrolled into view;
    // Space ticks buy-it-now, whose price field then follows it.
    void marketplaceKeyboard()
    {
        prepareForTheTest();
        SaleDraftScreen *screen = show(900, 600);
        QVERIFY(screen);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QAccessibleInterface *type = controlNamed(QStringLiteral("Annonstyp"));
        QVERIFY(type);
        auto *start = qobject_cast<QQuickItem *>(type->object());
        QVERIFY(start);
        // The walk starts at the section's first control and not at the top of the page, which
        // keeps it within its 30 steps.
        start->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focusedName(), QStringLiteral("Annonstyp"));
        QStringList reached{focusedName()};
        for (int i = 0; i < 30 && reached.last() != QStringLiteral("Testa mot Tradera"); ++i) {
            // Ticked before the next Tab, so that the price field is there to be reached. The
            // second condition keeps a later visit from unticking it.
            if (reached.last() == QStringLiteral("Använd Köp nu?") && !screen->buyItNow())
                QTest::keyClick(window, Qt::Key_Space);
            // The tick changes the layout; the next Tab has to see the finished one.
            QVERIFY(QQuickTest::qWaitForPolish(window));
            QTest::keyClick(window, Qt::Key_Tab);
            reached.append(focusedName());
            QQuickItem *item = window->activeFocusItem();
            QVERIFY(item);
            // Measured against the window and not the scrolling view, with one pixel of slack at
            // the top and the bottom.
            const QRectF shown
                = item->mapRectToItem(window->contentItem(), QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(shown.top() >= -1 && shown.bottom() <= window->height() + 1, qPrintable(reached.last()));
        }
        QVERIFY(screen->buyItNow());
        // In this order; the shipping controls may add their own between.
        const QStringList order{
            QStringLiteral("Annonstyp"),   QStringLiteral("Auktionslängd"),    QStringLiteral("Använd Köp nu?"),
            QStringLiteral("Köp nu-pris"), QStringLiteral("Tradera-kategori"), QStringLiteral("Byt kategori"),
            QStringLiteral("Skick"),       QStringLiteral("Välj skick"),       QStringLiteral("Testa mot Tradera")};
        // The search for a name begins where the previous one was found. A name that comes too
        // early is thus not found and gives -1, while extra controls in between are skipped.
        qsizetype at = 0;
        for (const QString &name : order) {
            at = reached.indexOf(name, at);
            QVERIFY2(at >= 0, qPrintable(name + QStringLiteral(" in ") + reached.join(QStringLiteral(", "))));
        }
        screenshot(QStringLiteral("sale-draft-marketplace-focus"));
    }

    // The category dialog by keyboard: it opens in the query, Enter searches, Tab reaches the
    // rows and Enter picks one; Escape closes without a change.
    void categoryDialog()
    {
        prepareForTheTest();
        draft.insert("category_hint", "Rörstrand mugg");
        h->server.onJson(
            QStringLiteral("GET /api/tradera/categories/search"), 200,
            R"({"items":[{"id":302575,"name":"Koppar & muggar","path":"Antikt & Design > Porslin & Keramik > Koppar & muggar"},)"
            R"({"id":302571,"name":"Porslin","path":"Antikt & Design > Porslin & Keramik > Porslin"}]})");
        SaleDraftScreen *screen = show(1000, 800);
        QVERIFY(screen);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        screen->searchCategory();
        QTRY_COMPARE(focusedName(), QStringLiteral("Sökord"));
        QVERIFY(findInWindow(window, QStringLiteral("Rörstrand mugg")));
        QVERIFY(findInWindow(window, QStringLiteral("Sök efter den kategori som bäst passar objektet.")));
        // Opening the dialog fills in the query from the draft's hint but sends nothing; the
        // search waits for Enter.
        QCOMPARE(h->server.count(QStringLiteral("GET /api/tradera/categories/search")), 0);
        screenshot(QStringLiteral("sale-category-dialog-start"));

        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(findInWindow(window, QStringLiteral("Koppar & muggar")));
        QCOMPARE(h->server.count(QStringLiteral("GET /api/tradera/categories/search")), 1);
        // The focus stays in the query after the search, so the three presses of Tab below go to
        // the button and then to the two rows.
        QCOMPARE(focusedName(), QStringLiteral("Sökord"));
        screenshot(QStringLiteral("sale-category-dialog"));
        QStringList reached;
        for (int i = 0; i < 3; ++i) {
            QVERIFY(QQuickTest::qWaitForPolish(window));
            QTest::keyClick(window, Qt::Key_Tab);
            reached << focusedName();
        }
        QCOMPARE(reached,
                 (QStringList{QStringLiteral("Sök"), QStringLiteral("Koppar & muggar"), QStringLiteral("Porslin")}));
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("Stäng"));
        // Steps back from "Stäng" to the last row, "Porslin", which Enter then picks.
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(dialogs->pendingCount(), 0);
        QCOMPARE(screen->fields().categoryId, QStringLiteral("302571"));
        QCOMPARE(screen->fields().categoryName, QStringLiteral("Antikt & Design > Porslin & Keramik > Porslin"));
        // The draft came with "Gott skick". Picking another category clears the condition, so it
        // has to be chosen again.
        QCOMPARE(screen->fields().conditionTerm, QString());
        QTRY_VERIFY(findInWindow(window, QStringLiteral("Antikt & Design > Porslin & Keramik > Porslin")));

        screen->searchCategory();
        QTRY_COMPARE(focusedName(), QStringLiteral("Sökord"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(dialogs->pendingCount(), 0);
        QCOMPARE(screen->fields().categoryId, QStringLiteral("302571"));
        // Still one search: reopening the dialog and leaving it with Escape asks the server for
        // nothing.
        QCOMPARE(h->server.count(QStringLiteral("GET /api/tradera/categories/search")), 1);
    }

    // A search that finds nothing says so in place of the list.
    void categoryDialogSaysWhenNothingMatches()
    {
        draft.insert("category_hint", "ångmaskin");
        h->server.onJson(QStringLiteral("GET /api/tradera/categories/search"), 200, R"({"items":[]})");
        SaleDraftScreen *screen = show(1000, 800);
        QVERIFY(screen);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        screen->searchCategory();
        // Before the first search the dialog shows its instruction. An empty list that has not
        // been searched for must not read as a search without hits, so the two texts are checked
        // as excluding each other, before and after Enter.
        QTRY_VERIFY(findInWindow(window, QStringLiteral("Sök efter den kategori som bäst passar objektet.")));
        QVERIFY(!findInWindow(window, QStringLiteral("Inga kategorier matchar sökningen.")));
        QTRY_COMPARE(focusedName(), QStringLiteral("Sökord"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(findInWindow(window, QStringLiteral("Inga kategorier matchar sökningen.")));
        QVERIFY(!findInWindow(window, QStringLiteral("Sök efter den kategori som bäst passar objektet.")));
        QCOMPARE(h->server.count(QStringLiteral("GET /api/tradera/categories/search")), 1);
        screenshot(QStringLiteral("sale-category-dialog-no-hits"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(dialogs->pendingCount(), 0);
    }

    // The test's two dialogs: what passed, with the check mark drawn as an icon, closed by
    // Enter on "Klart" and followed by the quiet reload; and why it stopped.
    void testDialogs()
    {
        prepareForTheTest();
        // Testing saves the draft first. The sent members are merged into draft, so the reload
        // after the test returns what was saved and does not undo it.
        h->server.handle(QStringLiteral("PATCH /api/sales/5"), [this](const HttpRequest &request) {
            const QJsonObject sent = request.json().object();
            for (auto it = sent.begin(); it != sent.end(); ++it)
                draft.insert(it.key(), it.value());
            return answer(draft);
        });
        h->server.handle(QStringLiteral("PUT /api/sales/5/images"),
                         [this](const HttpRequest &) { return answer(draft); });
        // The reply is the bare result; the time and the request id go only into draft. The page
        // can therefore show its line about the last test only after it has read the draft again.
        h->server.handle(QStringLiteral("POST /api/tradera/drafts/5/test"), [this](const HttpRequest &) {
            const QJsonObject result{{"ok", true},
                                     {"request_id", "req-42"},
                                     {"item_id", 600000005},
                                     {"message", "Tradera godkände annonsen i testläge (autoCommit=false)."},
                                     {"payload_summary",
                                      QJsonObject{{"title", draft.value("title")},
                                                  {"listing_type", "auction"},
                                                  {"price", 449.5},
                                                  {"image_count", 2}}}};
            draft.insert("tradera_test_result", result);
            draft.insert("tradera_tested_at", "2026-05-04T10:11:12Z");
            draft.insert("tradera_test_request_id", "req-42");
            return answer(result);
        });
        SaleDraftScreen *screen = show(1000, 800);
        QVERIFY(screen);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Returns while the work goes on, since the result dialog has to be closed by the key
        // presses below.
        screen->testAgainstTradera();
        QTRY_COMPARE(focusedName(), QStringLiteral("Klart"));
        QVERIFY(findInWindow(window, QStringLiteral("Tradera-test godkänt")));
        QVERIFY(findInWindow(window, QStringLiteral("Reserverat item-ID: 600000005")));
        QVERIFY(findInWindow(window, QStringLiteral("Startpris: 449.5 kr")));
        // The test counts as running while its result is shown; the flag falls after the dialog
        // has closed and the draft has been read again.
        QVERIFY(screen->testing());
        screenshot(QStringLiteral("sale-test-passed"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(dialogs->pendingCount(), 0);
        // The first read is the one made by show(), the second the reload after the dialog.
        QTRY_COMPARE(h->server.count(QStringLiteral("GET /api/sales/5")), 2);
        QTRY_VERIFY(!screen->testing());
        QTRY_VERIFY(
            findInWindow(window, QStringLiteral("Senaste test: 2026-05-04 12:11 · request req-42 · INTE publicerad")));
        QVERIFY(findInWindow(window, QStringLiteral("Testad – ej publicerad")));

        // Registered again for the same route, so the second test gets this refusal in place of
        // the earlier success.
        h->server.handle(QStringLiteral("POST /api/tradera/drafts/5/test"), [](const HttpRequest &) {
            FakeServer::Script script;
            script.reply = FakeServer::json(422, R"({"detail":"Tradera avvisade testet: Välj skick."})");
            return script;
        });
        screen->testAgainstTradera();
        QTRY_COMPARE(focusedName(), QStringLiteral("Stäng"));
        QVERIFY(findInWindow(window, QStringLiteral("Tradera-testet stoppades")));
        QVERIFY(findInWindow(window, QStringLiteral("Exception: Tradera avvisade testet: Välj skick.")));
        screenshot(QStringLiteral("sale-test-stopped"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(dialogs->pendingCount(), 0);
        QTRY_VERIFY(!screen->testing());
        // Still two reads: a test that was stopped does not reload the draft, unlike one that
        // passed.
        QCOMPARE(h->server.count(QStringLiteral("GET /api/sales/5")), 2);
    }
};

// Unlike the test against the reference server, this one needs a GUI application for its window,
// focus and key events.
QTEST_MAIN(TestSaleDraftPage)
#include "test_sale_draft_page.moc"
