/*
 * Drives the real application window with keys, mouse and accessibility calls, and checks pages
 * and dialogs by what is visible, what has the focus and what reaches the controllers. A test
 * first prepares stored settings, tokens, queue entries or a fake server, and only then calls
 * load(), which boots the app and waits until it has settled. Text is looked up from the top of
 * the visual tree, so dialogs and menus are found as well as pages. Dialogs are opened as tasks
 * that stay pending until the test answers them. The teardown destroys the window before it reads
 * the collected QML warnings.
 */
#include "PageChecks.h"
#include "TestEnv.h"

#include "AppMain.h"
#include "Bootstrap.h"
#include "PlocktornApp.h"
#include "ScreenHarness.h"
#include "platform/Preferences.h"
#include "platform/QmlUi.h"
#include "screens/AdminUsersScreen.h"
#include "screens/AiBudgetScreen.h"
#include "screens/BookListsScreen.h"
#include "screens/DialogController.h"
#include "screens/FindDetailScreen.h"
#include "screens/FindFilters.h"
#include "screens/FindsBulkEditForm.h"
#include "screens/HomeScreen.h"
#include "screens/QueueScreen.h"
#include "screens/SaleDraftScreen.h"
#include "screens/SaleMarketplace.h"
#include "screens/SaleShipping.h"
#include "screens/SetupScreen.h"
#include "services/SessionService.h"
#include "services/SettingsService.h"

#include <functional>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTest>

namespace {

// Walks the visual tree (pages, the overlay with dialogs, repeated items).
void typeText(QWindow *window, const QString &text)
{
    // The keys go to whatever has the focus, so a test that types without clicking also proves
    // where the focus is. Only Latin-1 characters can be sent this way.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// Visible controls whose text is shown in capitals rather than as written.
void collectCapitals(QQuickItem *item, QStringList &found)
{
    // Visibility is inherited in Qt Quick, so a hidden item rules out its whole subtree.
    if (!item->isVisible())
        return;
    // Read by property name, because the controls' C++ classes are private to Qt. An item without
    // a font gives an invalid value and is passed over. The capitals are a font setting that
    // leaves the text property as written, so comparing texts would not reveal them.
    const QVariant font = item->property("font");
    const QString text = item->property("text").toString();
    if (font.isValid() && !text.isEmpty() && font.value<QFont>().capitalization() == QFont::AllUppercase)
        found.append(text);
    for (QQuickItem *child : item->childItems())
        collectCapitals(child, found);
}

// The tests compare the result with an empty list, so a failure prints the offending labels.
QStringList capitalised(QQuickWindow *window)
{
    QStringList found;
    collectCapitals(window->contentItem(), found);
    return found;
}

// The item that has keyboard focus and its accessible name.
QString focusedName(QQuickWindow *window)
{
    // Gives "name|class", or an empty string when nothing has the focus. Callers compare with the
    // name plus the bar, so that "Spara|" does not match a longer label such as "Spara undan".
    QQuickItem *item = window->activeFocusItem();
    QAccessibleInterface *accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return accessible ? accessible->text(QAccessible::Name) + QStringLiteral("|")
            + QString::fromLatin1(item->metaObject()->className())
                      : QString();
}

// Whether the focused item lies on the page showing `screen`.
bool focusIsOnPageOf(QQuickWindow *window, QObject *screen)
{
    // Climbs from the focused item until a parent's `screen` property is the one asked for. With
    // no focus at all the loop does not run and the answer is false.
    for (QQuickItem *item = window->activeFocusItem(); item; item = item->parentItem()) {
        if (item->property("screen").value<QObject *>() == screen)
            return true;
    }
    return false;
}

// The names of the controls Tab visits from the focused one until it comes back.
QStringList tabCycle(QQuickWindow *window)
{
    // The first name is that of the item focused at the call, and when the cycle closes the focus
    // is back on it. With focus on B in a ring A, B, C the result is B, C, A, so callers that
    // compare with the reading order have to turn the list.
    QStringList names;
    QQuickItem *start = window->activeFocusItem();
    // The limit ends the walk if Tab never returns to the start. The longest order expected in
    // these tests has nine names, so 30 leaves ample room, and a trapped focus shows up as a long
    // list in the comparison.
    for (int i = 0; i < 30; ++i) {
        names.append(focusedName(window).section(QLatin1Char('|'), 0, 0));
        QTest::keyClick(window, Qt::Key_Tab);
        if (window->activeFocusItem() == start)
            break;
    }
    return names;
}

// The controller a dialog binds to (none for the simple ones).
DialogState<DialogController> formFor(const QString &dialog)
{
    // Each branch makes a new controller and hands it over in a holder, which the caller must keep
    // for as long as the dialog is open. An unknown name falls through to an empty holder, and the
    // dialog is then opened with its plain arguments alone.
    if (dialog == QLatin1String("ActivationDialog"))
        return DialogState<DialogController>(new ActivationForm);
    if (dialog == QLatin1String("ActivationCodeDialog"))
        return DialogState<DialogController>(new ActivationCodeView);
    if (dialog == QLatin1String("AddBookDialog"))
        return DialogState<DialogController>(new BookForm);
    if (dialog == QLatin1String("BudgetLimitDialog"))
        return DialogState<DialogController>(new BudgetLimitForm);
    if (dialog == QLatin1String("CaptureDialog"))
        return DialogState<DialogController>(new CaptureForm(1));
    if (dialog == QLatin1String("DetailEditDialog"))
        return DialogState<DialogController>(new FindDataForm);
    if (dialog == QLatin1String("NewMemberDialog"))
        return DialogState<DialogController>(new NewMemberForm);
    if (dialog == QLatin1String("FindsBulkEditDialog")) {
        // Every box ticked, so that Tab reaches every field.
        auto *form = new FindsBulkEditForm(3);
        form->setPlaceTicked(true);
        form->setStateTicked(true);
        form->setFavoriteTicked(true);
        return DialogState<DialogController>(form);
    }
    if (dialog == QLatin1String("FindFilterSheet"))
        return DialogState<DialogController>(new FindFilterForm({}, {}, QDateTime::currentDateTime()));
    if (dialog == QLatin1String("SaleSoldDialog"))
        return DialogState<DialogController>(new SaleSoldForm);
    // No services are passed in: the keyboard test moves past the search button but does not press
    // it.
    if (dialog == QLatin1String("SaleCategoryDialog"))
        return DialogState<DialogController>(new TraderaCategorySearch(nullptr, nullptr));
    // A package the marketplace has two products for, and its manual option.
    const ShippingOffer offer = ShippingOffer::fromJson(
        QJsonDocument::fromJson(
            R"({"items":[{"provider":"Budbee","product":"Box","price":59,"recommended":true,)"
            R"("delivery_min_weekdays":1,"delivery_max_weekdays":2,"shipping_provider_id":3,"shipping_product_id":301},)"
            R"({"provider":"DHL","product":"Service Point","price":79,"delivery_min_weekdays":1,)"
            R"("delivery_max_weekdays":3,"shipping_provider_id":2,"shipping_product_id":201}],)"
            R"("package_class":{"label":"Small","providers":["Budbee","DHL"]},)"
            R"("manual_shipping_option":{"shipping_provider_id":99,"shipping_product_id":9900},)"
            R"("message":"Paketstorlek Small."})")
            .object());
    // The choice and the price dialog read the offer above. Its first item becomes the label
    // expected in the "shipping choice" row: 59 gives "59 kr", the weekdays 1 and 2 give "1–2
    // vardagar", and the recommended flag adds "Rekommenderad". The second item has no such flag,
    // so its label goes straight to the delivery time.
    if (dialog == QLatin1String("SaleShippingChoiceDialog"))
        return DialogState<DialogController>(new ShippingChoiceForm(offer, {}));
    if (dialog == QLatin1String("SaleShippingNoneDialog"))
        return DialogState<DialogController>(new ShippingDialogForm(QStringLiteral("Paketet är för stort."), {}));
    if (dialog == QLatin1String("SaleShippingPriceDialog"))
        return DialogState<DialogController>(new ShippingPriceForm(offer, QString(), nullptr, {}));
    // Becomes an empty holder, which dialogKeyboard tests before it adds a controller to the
    // arguments.
    return nullptr;
}

// Climbs above the content item first, because popups need not lie under the page. The search then
// covers dialogs, menus, tooltips and messages too, which also means that a negative result holds
// for the whole window.
QQuickItem *findItem(QQuickWindow *window, const QString &text)
{
    QQuickItem *root = window->contentItem();
    while (root->parentItem())
        root = root->parentItem();
    return findVisibleText(root, text);
}

} // namespace

// Loads every page and dialog in a real window and fails on any QML warning.
// With PLOCKTORN_SCREENSHOT_DIR set, it also saves a screenshot of each.
class TestQmlPages : public QObject {
    Q_OBJECT
    TestEnv *env = nullptr;
    std::unique_ptr<PlocktornApp> app;
    // Declared after the app and so destroyed before it, the same order cleanup uses.
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Not deleted by the tests; it is valid only between load() and the reset of the engine.
    QQuickWindow *window = nullptr;

    // Boots the app from whatever is stored at this moment, so settings, tokens, queue and
    // preferences must be in place before the call. The QVERIFYs return only from here; the
    // calling test goes on after a failure.
    void load()
    {
        app = std::make_unique<PlocktornApp>(env->secrets);
        engine = std::make_unique<QQmlApplicationEngine>();
        window = showAppWindow(*engine, *app);
        QVERIFY(window);
        // Key presses and the focus checks need an active window, so the test waits for the window
        // system to grant it.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Runs the event loop until the boot has ended, whether it led to a page or to the failure
        // view; the short wait after it lets the first page be laid out and take the focus.
        runTask(app->bootstrap()->finished());
        QTest::qWait(200);
    }

    // A picture that cannot be saved fails the test, but does not stop it at that point.
    void screenshot(const QString &name) { QVERIFY(saveScreenshot(window, name, 400)); }

private Q_SLOTS:
    void initTestCase()
    {
        // As on a desktop with a mouse (the virtual display reports none): tooltips on hover.
        QGuiApplication::styleHints()->setUseHoverEffects(true);
        // Set up once for the whole run; init and cleanup then take the warnings test by test.
        collectWarnings();
    }

    void init()
    {
        env = new TestEnv;
        // Drops what was collected between tests, so each test answers only for itself.
        takeWarnings();
    }

    void cleanup()
    {
        // The pages bind to objects of the app and must be gone before it.
        engine.reset();
        app.reset();
        delete env;
        // Taken last, so a binding that breaks during the teardown fails the test too.
        const QStringList warnings = takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // The user name the app remembers is in the field, and reaches the controller.
    void setupPageShowsTheRememberedUser()
    {
        // The settings are stored without tokens, so the app knows the user but has no session and
        // opens on the sign-in.
        runTask(SettingsService().save(QStringLiteral("Agneta Lind"), QStringLiteral("owner"),
                                       QStringLiteral("http://127.0.0.1:9"), 1, QStringLiteral("agneta")));
        load();
        auto *screen = qobject_cast<SetupScreen *>(app->bootstrap()->navigator()->top());
        QVERIFY(screen);
        // The controller and the visible field are checked separately: a field that merely showed
        // the name without a working binding, or the other way round, would pass only one of them.
        QCOMPARE(screen->username(), QStringLiteral("agneta"));
        QVERIFY(findItem(window, QStringLiteral("agneta")));
    }

    void setupPageAndActivationDialog()
    {
        load();
        QVERIFY(qobject_cast<SetupScreen *>(app->bootstrap()->navigator()->top()));
        QVERIFY(findItem(window, QStringLiteral("Logga in")));
        // Labels have to appear as written, not in the capitals some control styles apply to
        // buttons.
        QCOMPARE(capitalised(window), QStringList());
        screenshot(QStringLiteral("setup"));

        // Keyboard: the user name has focus, Tab moves on, Enter in the password signs in.
        auto *screen = qobject_cast<SetupScreen *>(app->bootstrap()->navigator()->top());
        screen->setServerUrl(QStringLiteral("http://127.0.0.1:9")); // nothing listens there
        // Nothing is clicked first, so the text lands in the user name only if the page gave that
        // field the focus by itself.
        typeText(window, QStringLiteral("cilla"));
        QTest::keyClick(window, Qt::Key_Tab);
        typeText(window, QStringLiteral("hemligt"));
        QCOMPARE(screen->username(), QStringLiteral("cilla"));
        QCOMPARE(screen->password(), QStringLiteral("hemligt"));
        QTest::keyClick(window, Qt::Key_Return);
        // The attempt ends in an error because the address does not answer. The message is polled
        // for, since the request runs in the background, and is then looked for on the page as
        // well.
        QTRY_VERIFY(!screen->errorText().isEmpty());
        QVERIFY(findItem(window, screen->errorText()));

        screen->activate();
        QTRY_VERIFY(findItem(window, QStringLiteral("Aktivera")));
        QCOMPARE(capitalised(window), QStringList());
        screenshot(QStringLiteral("activation-dialog"));
        // Tab leaves the code field instead of typing into it, Shift+Tab comes back.
        QTRY_VERIFY(window->activeFocusItem() && window->activeFocusItem()->inherits("QQuickTextEdit"));
        // Kept so that the way back can be checked against this very item and not just its name.
        QQuickItem *codeField = window->activeFocusItem();
        typeText(window, QStringLiteral("kod"));
        QTest::keyClick(window, Qt::Key_Tab);
        // Still exactly the three typed letters: a multi-line field would by default have taken
        // the Tab as a character.
        QCOMPARE(codeField->property("text").toString(), QStringLiteral("kod"));
        QVERIFY(focusedName(window).startsWith(QStringLiteral("Nytt lösenord|")));
        // Qt reports Shift+Tab as a key of its own, so both the key and the modifier are given.
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(window->activeFocusItem(), codeField);
        QTest::keyClick(window, Qt::Key_Escape); // Escape closes it, nothing happens
        QTRY_VERIFY(!findItem(window, QStringLiteral("Aktivera")));
        // A dialog that was closed but not answered would still be counted here, and its caller
        // would wait for good.
        QCOMPARE(app->dialogs()->pendingCount(), 0);
    }

    // The shared pieces every page is built from, in a real window, without warnings.
    void sharedComponents()
    {
        load();
        struct Piece {
            const char *file;
            QVariantMap properties;
            QString shown;
        };
        // Each entry names a component, its starting values and a text that proves those values
        // were used. The retry button of the failed state is requested with offersRetry; the empty
        // state shows its own text instead.
        const QList<Piece> pieces{
            {"StatePane.qml",
             {{QStringLiteral("status"), int(LoadStatus::Failed)},
              {QStringLiteral("errorText"), QStringLiteral("Kunde inte läsa fynd: nere")},
              {QStringLiteral("offersRetry"), true}},
             QStringLiteral("Försök igen")},
            {"StatePane.qml",
             {{QStringLiteral("status"), int(LoadStatus::Empty)},
              {QStringLiteral("emptyText"), QStringLiteral("Inga fynd ännu")}},
             QStringLiteral("Inga fynd ännu")},
            {"ListRow.qml",
             {{QStringLiteral("title"), QStringLiteral("Teakbyrå")},
              {QStringLiteral("subtitle"), QStringLiteral("Möbler")}},
             QStringLiteral("Teakbyrå")},
        };
        for (const Piece &piece : pieces) {
            // Uses the app's own engine, so the component sees the same module and settings as the
            // pages do.
            QQmlComponent component(engine.get(),
                                    QUrl(QStringLiteral("qrc:/qt/qml/Plocktornet/") + QLatin1String(piece.file)));
            QVERIFY2(component.isReady(), qPrintable(component.errorString()));
            // The smart pointer removes the piece at the end of each round, so the next one is
            // searched for without the last one's texts in the window.
            std::unique_ptr<QObject> object(component.createWithInitialProperties(piece.properties));
            auto *item = qobject_cast<QQuickItem *>(object.get());
            QVERIFY(item);
            // Gives the item a place in the scene but not an owner; without it nothing would be
            // drawn or counted as visible.
            item->setParentItem(window->contentItem());
            item->setSize(QSizeF(600, 300));
            QTRY_VERIFY2(findItem(window, piece.shown), piece.file);
        }
    }

    // An entry of a drop-down list draws its text as it is: "&" is no keyboard mnemonic.
    void dropDownShowsTextAsItIs()
    {
        load();
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Plocktornet/AppComboBox.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // As mnemonics the last two would lose an ampersand: "A&&B" would be drawn as "A&B", and
        // the single "&" of the other would disappear.
        const QStringList options{QStringLiteral("Alla"), QStringLiteral("Retro & Vintage"), QStringLiteral("A&&B")};
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{QStringLiteral("model"), options}, {QStringLiteral("width"), 300}}));
        auto *box = qobject_cast<QQuickItem *>(object.get());
        QVERIFY(box);
        box->setParentItem(window->contentItem());
        box->forceActiveFocus();
        // Opens the list from the keyboard, which is why the box was given the focus first.
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(findItem(window, QStringLiteral("Alla")));
        QTest::qWait(300);
        screenshot(QStringLiteral("drop-down"));
        // What the text items draw as written; a mnemonic label drops each "&".
        QStringList drawn;
        // A std::function, because a lambda held in auto cannot call itself by name. Mnemonic
        // labels are left out: their text property still holds the ampersands they do not draw, so
        // counting them would hide the very error looked for.
        const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            if (item->isVisible() && item->inherits("QQuickText") && !item->inherits("QQuickMnemonicLabel"))
                drawn.append(item->property("text").toString());
            for (QQuickItem *child : item->childItems())
                collect(child);
        };
        // The open list is a popup, so the walk starts above the content item, as findItem does.
        QQuickItem *root = window->contentItem();
        while (root->parentItem())
            root = root->parentItem();
        collect(root);
        // At least once, since the chosen entry can be drawn both in the box and in its list. On
        // failure the message lists what was drawn.
        for (const QString &option : options)
            QVERIFY2(drawn.count(option) >= 1, qPrintable(drawn.join(QStringLiteral(" | "))));
        // Closes the popup before the box itself is destroyed at the end of the test.
        QTest::keyClick(window, Qt::Key_Escape);
    }

    // A tooltip goes when its button opens a menu or another page, and stays gone until
    // the pointer comes back.
    void tooltipsGiveWayToWhatTheButtonOpened()
    {
        load();
        // Built from source text here, because the test needs one button that opens a menu and one
        // that hides its own page. The address given with the source places it in the app's module
        // folder.
        QQmlComponent component(engine.get());
        component.setData(R"(
import QtQuick
import QtQuick.Controls
import Plocktornet
Item {
    width: 400; height: 300
    property alias page: page
    Item {
        id: page
        anchors.fill: parent
        IconButton {
            objectName: "menuButton"; x: 20; y: 20; iconName: "more"; tip: "Fler val"
            onClicked: menu.open()
            AppMenu { id: menu; y: parent.height; MenuItem { text: "Ta bort fynd" } }
        }
        IconButton {
            objectName: "pageButton"; x: 200; y: 20; iconName: "forward"; tip: "Nästa sida"
            onClicked: page.visible = false
        }
    }
})",
                          QUrl(QStringLiteral("qrc:/qt/qml/Plocktornet/TooltipTest.qml")));
        // Created without a visual parent; it joins the window a few lines down.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *root = qobject_cast<QQuickItem *>(object.get());
        root->setParentItem(window->contentItem());
        QTest::qWait(100);
        // Scene coordinates are what the mouse functions expect, and they are worked out anew at
        // each call in case the item has moved.
        const auto centreOf = [](QQuickItem *item) {
            return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        };
        // Starts 120 pixels below the button, clear of it, so that the second move is a real
        // entry. The check inside returns only from the lambda.
        const auto hover = [&](QQuickItem *item, const QString &tip) {
            QTest::mouseMove(window, centreOf(item) + QPoint(0, 120));
            QTest::mouseMove(window, centreOf(item));
            QTRY_VERIFY(findItem(window, tip));
        };

        QQuickItem *menuButton = findNamedInWindow(window, QStringLiteral("menuButton"));
        QVERIFY(menuButton);
        hover(menuButton, QStringLiteral("Fler val"));
        // The click leaves the pointer where it is, so the tooltip has to give way to the menu
        // although the button is still under the pointer.
        QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(menuButton));
        QTRY_VERIFY(findItem(window, QStringLiteral("Ta bort fynd")));
        QTest::qWait(800); // past the tooltip's delay
        QVERIFY(!findItem(window, QStringLiteral("Fler val")));
        // The menu is closed before the second half, so that it cannot catch the mouse events
        // meant for the other button.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!findItem(window, QStringLiteral("Ta bort fynd")));

        QQuickItem *pageButton = findNamedInWindow(window, QStringLiteral("pageButton"));
        QVERIFY(pageButton);
        hover(pageButton, QStringLiteral("Nästa sida"));
        QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(pageButton));
        // Hiding the page hides the button along with it while the pointer rests there, which
        // stands for moving on to another page. The root's alias is how the inner item is reached
        // from C++.
        QTRY_VERIFY(!root->property("page").value<QQuickItem *>()->isVisible());
        // As long as in the first half, so a tooltip that was merely late would have appeared by
        // now.
        QTest::qWait(800);
        QVERIFY(!findItem(window, QStringLiteral("Nästa sida")));
    }

    // Text put in by assistive technology, not by key presses, is what gets sent.
    void assistiveTextReachesTheController()
    {
        load();
        auto *screen = qobject_cast<SetupScreen *>(app->bootstrap()->navigator()->top());
        QVERIFY(screen);
        // The sign-in opens with the focus on the user name, which the accessible name confirms
        // below.
        QQuickItem *field = window->activeFocusItem();
        QVERIFY(field);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Användarnamn"));
        // Changes the value through the accessibility interface. No key event takes place, so a
        // controller that listened only for typing would miss it.
        accessible->setText(QAccessible::Value, QStringLiteral("dikterad"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("dikterad"));
        // The field's own text can be right while the controller still has the old value; signing
        // in uses the controller's.
        QCOMPARE(screen->username(), QStringLiteral("dikterad"));
    }

    // Password fields are named and read back only as their dots, also to a screen reader;
    // dictated text still reaches the controller.
    void passwordFieldsExposeOnlyMaskedText()
    {
        load();
        auto *screen = qobject_cast<SetupScreen *>(app->bootstrap()->navigator()->top());
        QVERIFY(screen);
        // Compares the role too, since a label may carry the same name as its field. Gives null
        // when there is no match, so it can be polled while a dialog opens.
        const auto fieldNamed = [&](const QString &name) -> QAccessibleInterface * {
            for (QAccessibleInterface *accessible : accessibleTree(window)) {
                if (accessible->role() == QAccessible::EditableText && accessible->text(QAccessible::Name) == name)
                    return accessible;
            }
            return nullptr;
        };
        // A screen reader can fetch the content as a value or through the text interface, so both
        // are read. A missing text interface yields a string that cannot equal the dots, and the
        // comparison then says what was wrong.
        const auto masked = [](QAccessibleInterface *field) {
            auto *text = field->textInterface();
            return QStringList{field->text(QAccessible::Value),
                               text ? text->text(0, text->characterCount()) : QStringLiteral("no text interface")};
        };
        // One dot for each of the seven letters of "hemligt", the word used in all three fields
        // below.
        const QStringList dots{QStringLiteral("•••••••"), QStringLiteral("•••••••")};

        // Set through the controller, so the binding needs a moment to reach the field; hence the
        // polling comparison further down.
        screen->setPassword(QStringLiteral("hemligt"));
        QAccessibleInterface *password = fieldNamed(QStringLiteral("Lösenord"));
        QVERIFY(password);
        QTRY_COMPARE(masked(password), dots);
        QVERIFY(password->state().passwordEdit);
        // Writing must still work although reading is masked.
        password->setText(QAccessible::Value, QStringLiteral("dikterat"));
        QCOMPARE(screen->password(), QStringLiteral("dikterat"));

        screen->activate();
        QTRY_VERIFY(fieldNamed(QStringLiteral("Upprepa lösenord")));
        // Both fields of the activation dialog are checked, since each one sets its masking for
        // itself.
        for (const QString &name : {QStringLiteral("Nytt lösenord"), QStringLiteral("Upprepa lösenord")}) {
            QAccessibleInterface *field = fieldNamed(name);
            QVERIFY2(field, qPrintable(name));
            field->setText(QAccessible::Value, QStringLiteral("hemligt"));
            QCOMPARE(masked(field), dots);
        }
        QTest::keyClick(window, Qt::Key_Escape);
        // Escape has to answer the task behind the dialog as well as close it.
        QTRY_COMPARE(app->dialogs()->pendingCount(), 0);
    }

    void commonDialogs()
    {
        load();
        DialogService *dialogs = app->dialogs();
        // The call returns a pending task while the dialog is open, so the test can act on the
        // dialog first and collect the answer afterwards.
        auto confirm = dialogs->confirm(QStringLiteral("Töm papperskorgen?"), QStringLiteral("Allt raderas för gott."),
                                        QStringLiteral("Töm"));
        QTRY_VERIFY(findItem(window, QStringLiteral("Töm")));
        QCOMPARE(capitalised(window), QStringList());
        screenshot(QStringLiteral("confirm-dialog"));
        QTest::keyClick(window, Qt::Key_Return); // Enter accepts
        // The task is moved into runTask, which waits for its result; it cannot be used again
        // after that.
        QVERIFY(runTask(std::move(confirm)));

        auto input = dialogs->textInput(QStringLiteral("Ny titel"), QStringLiteral("Titel"), QStringLiteral("Stol"));
        QTRY_VERIFY(findItem(window, QStringLiteral("Stol")));
        QTest::keyClick(window, Qt::Key_Return);
        // Enter without any typing returns the text the field was opened with. The result is
        // optional, and is empty when the user cancels.
        QCOMPARE(*runTask(std::move(input)), QStringLiteral("Stol"));

        auto choice = dialogs->choice(QStringLiteral("Välj"), {QStringLiteral("Ett"), QStringLiteral("Två")});
        QTRY_VERIFY(findItem(window, QStringLiteral("Två")));
        QTest::keyClick(window, Qt::Key_Escape);
        // Escape gives an empty result, which is distinct from any of the options.
        QVERIFY(!runTask(std::move(choice)));

        // A third answer and an icon (the shutdown question).
        const QVariantMap threeWay{{QStringLiteral("title"), QStringLiteral("Stäng av servern?")},
                                   {QStringLiteral("text"), QStringLiteral("2 analyser väntar.")},
                                   {QStringLiteral("icon"), QStringLiteral("power")},
                                   {QStringLiteral("acceptLabel"), QStringLiteral("Stäng av nu")},
                                   {QStringLiteral("alternativeLabel"), QStringLiteral("När kön är tom")}};
        // Opened by its QML name with plain arguments, the general way that takes a third label.
        auto shutdown = dialogs->open(QStringLiteral("ConfirmDialog"), threeWay);
        QTRY_VERIFY(findItem(window, QStringLiteral("När kön är tom")));
        screenshot(QStringLiteral("three-way-dialog"));
        // Emits the button's clicked signal directly, so the result does not depend on where the
        // button stands.
        QMetaObject::invokeMethod(findItem(window, QStringLiteral("När kön är tom")), "clicked");
        QCOMPARE(runTask(std::move(shutdown))->value(QStringLiteral("choice")).toString(),
                 QStringLiteral("alternative"));

        // A dialog whose QML cannot be loaded is a failure, never the user's "no".
        const QString failure = failureOf(dialogs->open(QStringLiteral("NoSuchDialog"), {}));
        // The caller gets an error that names the dialog. An empty answer here would look the same
        // as a user who cancelled.
        QVERIFY2(failure.startsWith(QStringLiteral("Dialogen kunde inte visas (NoSuchDialog)")), qPrintable(failure));
        QCOMPARE(app->dialogs()->pendingCount(), 0);

        // A short message is read out as an alert.
        takeAccessibleEvents();
        // The events were taken just before, so those recorded from here on belong to this
        // message.
        app->messages()->show(QStringLiteral("Sparat"));
        QTRY_VERIFY(findItem(window, QStringLiteral("Sparat")));
        QStringList alerts;
        // An event may come without an object, and an object without an accessible interface, so
        // both are tested before use.
        for (const AccessibleEventRecord &event : takeAccessibleEvents()) {
            QAccessibleInterface *accessible
                = event.object ? QAccessible::queryAccessibleInterface(event.object) : nullptr;
            if (event.type == QAccessible::Alert && accessible && accessible->role() == QAccessible::AlertMessage)
                alerts.append(accessible->text(QAccessible::Name));
        }
        // The whole list is compared: a message announced twice fails as well as one not
        // announced.
        QCOMPARE(alerts, QStringList{QStringLiteral("Sparat")});
        // Shown over a page, the message is named like every other thing on screen.
        const QStringList faults = pageFaults(window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // Every dialog: Tab visits each control in reading order and the buttons stand in
    // that order; the dialog opens with the focus on its first field or, without fields,
    // on its main button; Enter on the cancelling button answers nothing.
    void dialogKeyboard_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QVariantMap>("args");
        QTest::addColumn<QStringList>("order");
        // Empty for dialogs without a cancelling button; dialogKeyboard then closes them with
        // Escape.
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("focused"); // on opening
        // The third answer, alternativeLabel, is what puts a button between the other two in the
        // expected order.
        const QVariantMap shutdown{{QStringLiteral("title"), QStringLiteral("Stäng av Plocktorn-servern?")},
                                   {QStringLiteral("text"), QStringLiteral("2 analysjobb finns i kön.")},
                                   {QStringLiteral("icon"), QStringLiteral("power")},
                                   {QStringLiteral("acceptLabel"), QStringLiteral("Stäng av nu")},
                                   {QStringLiteral("alternativeLabel"), QStringLiteral("När kön är tom")}};
        const QVariantMap text{{QStringLiteral("title"), QStringLiteral("Ny titel")},
                               {QStringLiteral("label"), QStringLiteral("Titel")},
                               {QStringLiteral("acceptLabel"), QStringLiteral("Spara")}};
        const QVariantMap price{{QStringLiteral("title"), QStringLiteral("Begärt pris")},
                                {QStringLiteral("label"), QStringLiteral("Pris")},
                                {QStringLiteral("acceptLabel"), QStringLiteral("Spara")}};
        const QVariantMap choice{{QStringLiteral("title"), QStringLiteral("Välj")},
                                 {QStringLiteral("options"), QStringList{"Ett", "Två"}}};
        const QVariantMap places{{QStringLiteral("title"), QStringLiteral("Butiker nära fotot")},
                                 {QStringLiteral("rows"),
                                  QVariantList{QVariantMap{{"title", "Myrorna"}, {"subtitle", "Storgatan 1"}},
                                               QVariantMap{{"title", "Erikshjälpen"}, {"subtitle", ""}}}}};
        QTest::newRow("shutdown question")
            << "ConfirmDialog" << shutdown << QStringList{"Avbryt", "När kön är tom", "Stäng av nu"} << "Avbryt"
            << "Stäng av nu";
        // Taking a capture out of the queue deletes: the question opens on "Avbryt".
        PendingFind halfSent;
        // A capture with one of its two images uploaded and a find already made on the server. The
        // question then has three answers, because the find can be kept or put in the bin.
        halfSent.localId = QStringLiteral("a");
        halfSent.kind = QStringLiteral("auto");
        halfSent.imagePaths = {QStringLiteral("/saknas/1.jpg"), QStringLiteral("/saknas/2.jpg")};
        halfSent.serverPublicId = QStringLiteral("F7");
        halfSent.uploadedImageCount = 1;
        QTest::newRow("queue removal of a made find")
            << "ConfirmDialog" << QueueScreen::removeQuestion(halfSent)
            << QStringList{"Avbryt", "Behåll fyndet", "Till papperskorgen"} << "Avbryt"
            << "Avbryt";
        // Without a server id there is no find to decide about, so the same capture is asked about
        // with just two answers.
        halfSent.serverPublicId.reset();
        QTest::newRow("queue removal") << "ConfirmDialog" << QueueScreen::removeQuestion(halfSent)
                                       << QStringList{"Avbryt", "Ta bort"} << "Avbryt"
                                       << "Avbryt";
        QTest::newRow("text") << "TextInputDialog" << text << QStringList{"Titel", "Avbryt", "Spara"} << "Avbryt"
                              << "Titel";
        QTest::newRow("price") << "DetailPriceDialog" << price << QStringList{"Pris", "Avbryt", "Spara"} << "Avbryt"
                               << "Pris";
        QTest::newRow("choice") << "ChoiceDialog" << choice << QStringList{"Ett", "Två", "Avbryt"} << "Avbryt"
                                << "Ett";
        QTest::newRow("places") << "DetailPlaceDialog" << places << QStringList{"Myrorna", "Erikshjälpen", "Avbryt"}
                                << "Avbryt"
                                << "Myrorna";
        // The button that shows the password is a Tab stop of its own, between the two password
        // fields.
        QTest::newRow("activation") << "ActivationDialog" << QVariantMap()
                                    << QStringList{"Aktiveringskod",   "Nytt lösenord", "Visa lösenord",
                                                   "Upprepa lösenord", "Avbryt",        "Aktivera"}
                                    << "Avbryt"
                                    << "Aktiveringskod";
        // Has no fields and nothing to cancel, so it opens on "Klart" although "Kopiera" is read
        // first.
        QTest::newRow("activation code") << "ActivationCodeDialog" << QVariantMap() << QStringList{"Kopiera", "Klart"}
                                         << QString() << "Klart";
        QTest::newRow("book") << "AddBookDialog" << QVariantMap()
                              << QStringList{"Titel *", "Författare", "Lista", "Avbryt", "Spara"} << "Avbryt"
                              << "Titel *";
        QTest::newRow("budget") << "BudgetLimitDialog" << QVariantMap()
                                << QStringList{"Månadsgräns (kr)", "Avbryt", "Fortsätt"} << "Avbryt"
                                << "Månadsgräns (kr)";
        QTest::newRow("capture") << "CaptureDialog" << QVariantMap()
                                 << QStringList{"Typ", "Köpläge", "Begärt pris (kr, valfritt)", "Avbryt", "Lägg till"}
                                 << "Avbryt"
                                 << "Typ";
        QTest::newRow("place and economy") << "DetailEditDialog" << QVariantMap()
                                           << QStringList{"Inköpsplats / butik",
                                                          "Adress (frivilligt)",
                                                          "Vad hände med objektet?",
                                                          "Inköpspris",
                                                          "Försäljningspris",
                                                          "Avbryt",
                                                          "Spara"}
                                           << "Avbryt"
                                           << "Inköpsplats / butik";
        QTest::newRow("new member") << "NewMemberDialog" << QVariantMap()
                                    << QStringList{"Användarnamn",    "Visningsnamn", "Enkelt läge",
                                                   "Elektronikmodul", "Avbryt",       "Skapa"}
                                    << "Avbryt"
                                    << "Användarnamn";
        QTest::newRow("sold") << "SaleSoldDialog" << QVariantMap()
                              << QStringList{"Försäljningspris",
                                             "Tradera/plattformsavgift (frivilligt)",
                                             "Egen fraktkostnad (frivilligt)",
                                             "Övriga kostnader (frivilligt)",
                                             "Avbryt",
                                             "Spara"}
                              << "Avbryt"
                              << "Försäljningspris";
        // "Stäng" is the cancelling button here. It comes last, so the slice of buttons checked
        // for position holds just that one.
        QTest::newRow("category search") << "SaleCategoryDialog" << QVariantMap()
                                         << QStringList{"Sökord", "Sök", "Stäng"} << "Stäng"
                                         << "Sökord";
        // The test's outcomes are told, not asked: one button closes them, as Escape does.
        const QVariantMap passed{{QStringLiteral("title"), QStringLiteral("Tradera-test godkänt")},
                                 {QStringLiteral("icon"), QStringLiteral("check")},
                                 {QStringLiteral("lead"), QStringLiteral("Annonsen är INTE publicerad.")},
                                 {QStringLiteral("lines"), QStringList{"Rubrik: Mugg", "Typ: Auktion"}},
                                 {QStringLiteral("message"), QStringLiteral("Inget publicerades.")},
                                 {QStringLiteral("closeLabel"), QStringLiteral("Klart")}};
        const QVariantMap stopped{{QStringLiteral("title"), QStringLiteral("Tradera-testet stoppades")},
                                  {QStringLiteral("lines"), QStringList{"Exception: Välj frakt"}},
                                  {QStringLiteral("closeLabel"), QStringLiteral("Stäng")}};
        QTest::newRow("test passed") << "SaleTestDialog" << passed << QStringList{"Klart"} << QString() << "Klart";
        QTest::newRow("test stopped") << "SaleTestDialog" << stopped << QStringList{"Stäng"} << QString() << "Stäng";
        // Enter on the first suggestion picks it, so the focus starts there.
        const QString budbee = QStringLiteral(
            "Budbee – Box, Rekommenderad (billigast som passar), Normal leverans: 1–2 vardagar, 59 kr");
        // The whole label is expected, prices and delivery times included, because a screen reader
        // has only this text to tell the suggestions apart.
        QTest::newRow("shipping choice") << "SaleShippingChoiceDialog" << QVariantMap()
                                         << QStringList{budbee,
                                                        "DHL – Service Point, Normal leverans: 1–3 vardagar, 79 kr",
                                                        "Fraktkalkylator", "Avbryt"}
                                         << "Avbryt" << budbee;
        QTest::newRow("no shipping") << "SaleShippingNoneDialog" << QVariantMap()
                                     << QStringList{"Öppna fraktkalkylatorn", "Stäng"} << "Stäng"
                                     << "Stäng";
        QTest::newRow("shipping price") << "SaleShippingPriceDialog" << QVariantMap()
                                        << QStringList{"Öppna Traderas fraktkalkylator", "Fraktpris från kalkylatorn",
                                                       "Avbryt", "Använd priset"}
                                        << "Avbryt"
                                        << "Fraktpris från kalkylatorn";
        // Each tick box comes right before the fields it governs. formFor ticks all three,
        // otherwise those fields would be skipped and the order would be shorter.
        QTest::newRow("bulk edit") << "FindsBulkEditDialog" << QVariantMap()
                                   << QStringList{"Ändra inköpsplats",
                                                  "Inköpsplats / butik",
                                                  "Adress (frivilligt)",
                                                  "Ändra fyndstatus",
                                                  "Fyndstatus",
                                                  "Ändra favorit",
                                                  "Favorit",
                                                  "Avbryt",
                                                  "Ändra"}
                                   << "Avbryt"
                                   << "Ändra inköpsplats";
        // "Rensa" stands in the cancelling place but only clears the filters, so dialogKeyboard
        // treats this row separately and closes the sheet with Escape.
        QTest::newRow("filters") << "FindFilterSheet" << QVariantMap()
                                 << QStringList{"Kategori",   "Inköpsplats",    "AI-rekommendation",
                                                "Fyndstatus", "Bara favoriter", "Från datum",
                                                "Till datum", "Rensa",          "Visa fynd"}
                                 << "Rensa"
                                 << "Kategori";
    }

    void dialogKeyboard()
    {
        QFETCH(QString, dialog);
        QFETCH(QVariantMap, args);
        QFETCH(QStringList, order);
        QFETCH(QString, cancel);
        load();
        // Declared before the answer task and kept to the end of the test, so the dialog does not
        // lose its controller while it is open.
        const DialogState<DialogController> form = formFor(dialog);
        if (form)
            args.insert(QStringLiteral("controller"), QVariant::fromValue<QObject *>(form.get()));
        auto answer = app->dialogs()->open(dialog, args);
        // The last button serves as the sign that the dialog is up.
        QTRY_VERIFY(findItem(window, order.last()));
        QFETCH(QString, focused);
        // Checked before any key is pressed, so this is the focus the dialog chose itself.
        QTRY_VERIFY(window->activeFocusItem() && focusedName(window).startsWith(focused + QLatin1Char('|')));
        // Starts at the focused control and is then turned to start at the first one. For the
        // shutdown question the walk gives "Stäng av nu", "Avbryt", "När kön är tom"; the focus
        // belongs at index 2 of 3, so the list is turned by (3 - 2) % 3 = 1 and begins with
        // "Avbryt". With the focus on the first control, 3 % 3 = 0 leaves it alone.
        QStringList cycle = tabCycle(window);
        // Read from the first control on.
        std::rotate(cycle.begin(), cycle.begin() + (cycle.size() - order.indexOf(focused)) % cycle.size(), cycle.end());
        QCOMPARE(cycle, order);
        // The row's name becomes part of the picture's name, with hyphens for spaces, so each row
        // gets its own picture.
        screenshot(QStringLiteral("dialog-focus-%1").arg(QString::fromUtf8(QTest::currentDataTag()).replace(' ', '-')));
        // The buttons stand left to right as they are read, whatever the platform's habit.
        const QStringList buttons = order.mid(order.indexOf(cancel.isEmpty() ? QStringLiteral("Kopiera") : cancel));
        // The slice above runs from the cancelling button to the end, for activation "Avbryt" and
        // "Aktivera". With no cancelling button it starts at "Kopiera"; where that is absent too,
        // indexOf gives -1 and the whole list is kept. Starting at -1 lets a first button at
        // position 0 pass.
        qreal left = -1;
        for (const QString &button : buttons) {
            QQuickItem *item = findItem(window, button);
            QVERIFY2(item, qPrintable(button));
            // Measured in the scene, since buttons may have different parents and their own x
            // values could not be compared.
            const qreal x = item->mapToScene(QPointF()).x();
            QVERIFY2(x > left, qPrintable(button));
            left = x;
        }

        // Dialogs with nothing to cancel still have to close with Escape and give no answer.
        if (cancel.isEmpty()) {
            QTest::keyClick(window, Qt::Key_Escape);
            QVERIFY(!runTask(std::move(answer)));
            return;
        }
        // Reaches the button by Tab from wherever the walk ended; the cycle check above has
        // already shown that it can be reached.
        while (!focusedName(window).startsWith(cancel + QLatin1Char('|')))
            QTest::keyClick(window, Qt::Key_Tab);
        QTest::keyClick(window, Qt::Key_Return);
        if (dialog == QLatin1String("FindFilterSheet")) { // "Rensa" keeps the sheet open
            QVERIFY(findItem(window, order.last()));
            QTest::keyClick(window, Qt::Key_Escape);
        }
        // No answer at all is expected, not an answer that happens to be empty or false, so
        // callers can tell a cancelled dialog from a filled one.
        QVERIFY(!runTask(std::move(answer)));
        QCOMPARE(app->dialogs()->pendingCount(), 0);
    }

    // Enter presses the focused button of a page as Space does, and opens the page's
    // sections: the activation button opens its dialog, "Avancerat" the address field.
    void enterPressesThePagesButtons()
    {
        load();
        auto *screen = qobject_cast<SetupScreen *>(app->bootstrap()->navigator()->top());
        QVERIFY(screen);
        // The walk begins with the user name, which has the focus when the page opens, so the list
        // needs no turning here.
        const QStringList order = tabCycle(window);
        // The sign-in button's label is read from the controller, so the order holds whichever
        // label it currently gives.
        QCOMPARE(order,
                 QStringList({"Användarnamn", "Lösenord", "Visa lösenord", screen->loginLabel(), "Aktivera nytt konto",
                              "Avancerat"}));
        while (!focusedName(window).startsWith(QStringLiteral("Avancerat|")))
            QTest::keyClick(window, Qt::Key_Tab);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(findItem(window, QStringLiteral("Serveradress")));
        // The same button toggles: Enter opened the section, Space has to close it again.
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(!findItem(window, QStringLiteral("Serveradress")));

        // "Aktivera nytt konto" comes right before "Avancerat" in the order above, so one step
        // back reaches it.
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(focusedName(window).startsWith(QStringLiteral("Aktivera nytt konto|")));
        // The keypad's Enter is a different key to Qt than Return and has to press the button as
        // well.
        QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_VERIFY(findItem(window, QStringLiteral("Upprepa lösenord")));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!findItem(window, QStringLiteral("Upprepa lösenord")));
        QTRY_COMPARE(app->dialogs()->pendingCount(), 0);
    }

    void homePageAfterSignIn()
    {
        // Must exist before the settings are saved, since they store its address.
        FakeServer server;
        QList<QJsonObject> finds;
        // Mixes the optional fields so that the rows differ. F4 gets all three: 4 % 3 is 1, so the
        // verdict is "buy"; 4 is even, so the price is 125 * 4 = 500; and it is divisible by 4, so
        // it has a summary. F1 has the verdict alone and F3 has nothing extra.
        for (int i = 1; i <= 10; ++i) {
            QJsonObject extra;
            if (i % 3 == 1)
                extra.insert(QStringLiteral("verdict"), QStringLiteral("buy"));
            if (i % 2 == 0)
                extra.insert(QStringLiteral("asking_price"), 125.0 * i);
            if (i % 4 == 0)
                extra.insert(QStringLiteral("quick_summary"), QStringLiteral("Teakbyrå i gott skick, 1960-tal"));
            finds.append(ScreenHarness::find(QStringLiteral("F%1").arg(i), extra));
        }
        server.onJson(QStringLiteral("GET /health"), 200, "{}");
        server.onJson(QStringLiteral("GET /api/finds"), 200, ScreenHarness::json(finds));
        server.onJson(QStringLiteral("GET /api/booklists"), 200, "[{\"id\":1}]");
        server.onJson(QStringLiteral("GET /api/sales"), 200, "[]");
        // The id 3 belongs to a member here, and the display name is what the page's heading
        // repeats.
        runTask(SettingsService().save(QStringLiteral("Cilla Lind"), QStringLiteral("member"), server.baseUrl(), 3,
                                       QStringLiteral("cilla")));
        runTask(env->session().saveTokens(QStringLiteral("A"), QStringLiteral("R")));
        load();
        auto *home = qobject_cast<HomeScreen *>(app->bootstrap()->navigator()->top());
        QVERIFY(home);
        QTRY_VERIFY(findItem(window, QStringLiteral("Server ansluten")));
        QVERIFY(findItem(window, QStringLiteral("Arbetsyta · Cilla Lind")));
        // F1 has the verdict "buy" from the loop above, hence "KÖP" before its title.
        QVERIFY(findItem(window, QStringLiteral("KÖP · Fynd F1")));
        QVERIFY(findItem(window, QStringLiteral("10 fynd · bilder & analyser")));
        QCOMPARE(capitalised(window), QStringList());
        screenshot(QStringLiteral("home"));

        // Every control is reached with Tab and named; Enter on a card opens it.
        QStringList names;
        // Collects fourteen stops, enough to pass the page's controls and reach the first find.
        // The names are then checked for presence and not for order.
        for (int i = 0; i < 14; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            names.append(focusedName(window).section(QLatin1Char('|'), 0, 0));
        }
        for (const char *name :
             {"Meny", "Mina fynd", "Boklistor", "Synk & uppladdningskö: 0", "Uppdatera", "Visa alla", "KÖP · Fynd F1"})
            QVERIFY2(names.contains(QString::fromUtf8(name)), qPrintable(names.join(QStringLiteral(", "))));
        // Tabs on until the card is reached, going round the page if the focus is already past it.
        while (!focusedName(window).startsWith(QStringLiteral("Boklistor|")))
            QTest::keyClick(window, Qt::Key_Tab);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<BookListsScreen *>(app->bootstrap()->navigator()->top()));
        // The new page has the focus: Tab goes on from its first control.
        QTRY_VERIFY(focusIsOnPageOf(window, app->bootstrap()->navigator()->top()));
        QTest::qWait(200);
        // Escape on a page goes back; a depth of 1 means that only the home is left.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(app->bootstrap()->navigator()->depth(), 1);

        // Coming back from a sales list: the drawer, with the sales group open.
        home->_returnToSalesMenu();
        QTRY_VERIFY(findItem(window, QStringLiteral("Utkast & redo att publicera")));
        screenshot(QStringLiteral("drawer"));
        // The focus has to move into the drawer when it opens; otherwise Tab would go on through
        // the page behind it.
        QTRY_VERIFY(focusedName(window).startsWith(QStringLiteral("Mina fynd|")));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!findItem(window, QStringLiteral("Utkast & redo att publicera")));

        // The drawer entry opens its list.
        home->openSales(QStringLiteral("active"));
        QTRY_VERIFY(findItem(window, QStringLiteral("Inga aktiva annonser ännu.")));
        screenshot(QStringLiteral("sales-active-empty"));
        // Back from a sales list leads to the drawer with its group open, not to the bare home, so
        // the drawer's entry is looked for again.
        app->bootstrap()->navigator()->back();
        QTRY_VERIFY(findItem(window, QStringLiteral("Utkast & redo att publicera")));
        QTest::keyClick(window, Qt::Key_Escape);

        // reload discards the page and boots again
        app->reload();
        // The bootstrap is fetched after the reload, so this waits for the new boot. The `home`
        // pointer from before must not be used from here on.
        runTask(app->bootstrap()->finished());
        QTRY_VERIFY(findItem(window, QStringLiteral("Arbetsyta · Cilla Lind")));
    }

    // A queue that does not read: the home is online all the same, and the sync card's
    // button sets the queue aside after a question.
    void homeWithADamagedQueue()
    {
        FakeServer server;
        server.onJson(QStringLiteral("GET /health"), 200, "{}");
        server.onJson(QStringLiteral("GET /api/finds"), 200, ScreenHarness::json(QList<QJsonObject>{}));
        server.onJson(QStringLiteral("GET /api/booklists"), 200, "[]");
        runTask(SettingsService().save(QStringLiteral("Cilla Lind"), QStringLiteral("member"), server.baseUrl(), 3,
                                       QStringLiteral("cilla")));
        runTask(env->session().saveTokens(QStringLiteral("A"), QStringLiteral("R")));
        {
            // The extra block closes the preferences before the app opens them itself.
            auto prefs = openPreferences();
            // JSON that breaks off inside its first object, so the queue has content but cannot be
            // parsed.
            prefs->setValue(LocalQueueService::queueKey, QStringLiteral("[{\"trasig\""));
            commitPreferences(*prefs);
        }
        load();
        // Polls for the connection first; the damaged queue must not hold back the server check.
        QTRY_VERIFY(findItem(window, QStringLiteral("Server ansluten")));
        QVERIFY(findItem(window, QStringLiteral("Spara undan kön och börja om")));
        screenshot(QStringLiteral("home-damaged-queue"));
        QMetaObject::invokeMethod(findItem(window, QStringLiteral("Spara undan kön och börja om")), "clicked");
        // The card's button and the question's title differ only by the question mark, and the
        // accepting button has a shorter label, so each step finds its own text.
        QTRY_VERIFY(findItem(window, QStringLiteral("Spara undan kön och börja om?")));
        QMetaObject::invokeMethod(findItem(window, QStringLiteral("Spara undan och börja om")), "clicked");
        QTRY_VERIFY(findItem(window, QStringLiteral("Klienten har kontakt med servern")));
        QVERIFY(!findItem(window, QStringLiteral("Spara undan kön och börja om")));
        // Read by a separate service object, so the check covers what is stored and not just what
        // the page shows.
        QVERIFY(runTask(LocalQueueService().load()).isEmpty());
    }

    void queuePageDuringARun()
    {
        FakeServer server;
        // Health answers 503 throughout, yet the run started by hand below is expected to go
        // through, as the routes it sends to do answer.
        server.onJson(QStringLiteral("GET /health"), 503, "{}");
        FakeServer::Script created;
        // The reply to a new find names it N1, which is why the image and analysis routes below
        // carry that id.
        created.reply = FakeServer::json(200, ScreenHarness::json(ScreenHarness::find(QStringLiteral("N1"))));
        server.on(QStringLiteral("POST /api/finds"), created);
        FakeServer::Script slow;
        slow.reply = FakeServer::json(200, "{}");
        // Each image upload takes 1.5 seconds, long enough to catch the progress text while the
        // first one is under way.
        slow.delayMs = 1500;
        server.on(QStringLiteral("POST /api/finds/N1/images"), slow);
        server.onJson(QStringLiteral("POST /api/finds/N1/analyze"), 200, "{}");
        runTask(SettingsService().save(QStringLiteral("Cilla Lind"), QStringLiteral("member"), server.baseUrl(), 3,
                                       QStringLiteral("cilla")));
        runTask(env->session().saveTokens(QStringLiteral("A"), QStringLiteral("R")));

        const QDir dir(env->dir.path());
        QStringList photos;
        const QList<QColor> colours{QColor("#8d6e63"), QColor("#26a69a"), QColor("#5c6bc0")};
        // Real image files, since the page shows them. The first two go into entry "a"; the third
        // is kept for the photo dialog later on.
        for (int i = 0; i < 3; ++i) {
            QImage image(160, 120, QImage::Format_RGB32);
            image.fill(colours[i]);
            photos.append(dir.filePath(QStringLiteral("foto%1.png").arg(i)));
            QVERIFY(image.save(photos.last()));
        }
        // Named as a photo but not readable as one, for the entry that has already failed.
        QFile broken(dir.filePath(QStringLiteral("trasig.jpg")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("ingen bild");
        broken.close();
        auto entry = [](const QString &id, const QStringList &paths) {
            PendingFind e;
            e.localId = id;
            e.ownerId = 3;
            e.kind = QStringLiteral("auto");
            e.imagePaths = paths;
            return e;
        };
        // Separate from the app's own queue object but working on the same stored data, so entries
        // added before load() are there when the app starts.
        LocalQueueService queue;
        PendingFind first = entry(QStringLiteral("a"), {photos[0], photos[1]});
        first.askingPrice = 450;
        runTask(queue.add(first));
        // An entry from an earlier failed attempt: its message has to be shown, and the run has to
        // take it up again.
        PendingFind failed = entry(QStringLiteral("b"), {broken.fileName()});
        failed.kind = QStringLiteral("book");
        failed.state = QStringLiteral("error");
        failed.error = QStringLiteral("Exception: Kunde inte ladda upp bild");
        runTask(queue.add(failed));
        PendingFind shooting = entry(QStringLiteral("c"), {});
        // Not released for sending, so it counts among the queue's three entries but not in the
        // run.
        shooting.readyToSync = false;
        runTask(queue.add(shooting));

        load();
        auto *home = qobject_cast<HomeScreen *>(app->bootstrap()->navigator()->top());
        QVERIFY(home);
        QTRY_VERIFY(findItem(window, QStringLiteral("Synk & uppladdningskö: 3")));
        home->openQueue();
        QTRY_VERIFY(findItem(window, QStringLiteral("Uppladdningskö (3)")));
        QTest::qWait(300);
        screenshot(QStringLiteral("queue"));
        QTRY_VERIFY(findItem(window, QStringLiteral("2 bild(er) · Auto")));
        QVERIFY(findItem(window, QStringLiteral("Exception: Kunde inte ladda upp bild")));
        QTest::qWait(300);
        screenshot(QStringLiteral("queue"));

        auto *screen = qobject_cast<QueueScreen *>(app->bootstrap()->navigator()->top());
        QVERIFY(screen);
        QVERIFY(findItem(window, QStringLiteral("Synka nu")));
        screen->syncNow();
        // Two finds and not three, as the one still being shot is left out; "1 av 2" for the image
        // refers to the two photos of entry "a". If the text is missed, the message shows the
        // controller's progress, error and button label.
        QTRY_VERIFY2(findItem(window, QStringLiteral("Fynd 1 av 2 · skickar bild 1 av 2")),
                     qPrintable(screen->progressText() + QStringLiteral("|") + screen->runError() + QStringLiteral("|")
                                + screen->syncLabel()));
        QVERIFY(findItem(window, QStringLiteral("Synkar…")));
        // Shorter than the 1.5 seconds of an upload, so the picture is taken while the run is
        // going on.
        QTest::qWait(700);
        screenshot(QStringLiteral("queue-sync"));
        // The two photos of the first entry alone take 3 seconds, so the default five would be
        // tight for the whole run.
        QTRY_VERIFY_WITH_TIMEOUT(findItem(window, QStringLiteral("Synka nu")), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(screen->entries().size(), 1, 10000);
        QTRY_VERIFY(findItem(window, QStringLiteral("Uppladdningskö (1)"))); // only the capture still being shot stays

        // Photos added from files: the form asks for kind, purchase state and price.
        auto added = screen->_addPhotos({photos[2]});
        QTRY_VERIFY(findItem(window, QStringLiteral("1 bild blir ett fynd.")));
        QCOMPARE(capitalised(window), QStringList());
        screenshot(QStringLiteral("capture-dialog"));
        // Giving up the form must add nothing; the task then ends without an answer being left
        // open.
        QTest::keyClick(window, Qt::Key_Escape);
        runTask(std::move(added));
        QCOMPARE(app->dialogs()->pendingCount(), 0);

        // The entry still being shot is taken out by hand, after a question that names it.
        QMetaObject::invokeMethod(findItem(window, QStringLiteral("Ta bort ur kön")), "clicked");
        QTRY_VERIFY(findItem(window, QStringLiteral("Ta bort ur kön?")));
        screenshot(QStringLiteral("queue-remove"));
        // The question has to be up before this click, since its accepting button is just "Ta
        // bort" while the row's own button has a longer label.
        QMetaObject::invokeMethod(findItem(window, QStringLiteral("Ta bort")), "clicked");
        QTRY_VERIFY(findItem(window, QStringLiteral("Kön är tom.")));
        // The removal has to reach the stored queue, not only the list on the page.
        QVERIFY(runTask(queue.load()).isEmpty());
    }

    void unavailableSecureStoreIsShownOnTheSignIn()
    {
        // Set before the boot, because that is when the stored tokens are asked for.
        env->secrets.unavailable = true;
        load();
        // The boot counts as successful: a secure store that does not answer leads to the sign-in
        // with an explanation, not to the failure view.
        QCOMPARE(app->bootstrap()->phase(), Bootstrap::Phase::Ready);
        auto *setup = qobject_cast<SetupScreen *>(app->bootstrap()->navigator()->top());
        QVERIFY(setup);
        QVERIFY(setup->errorText().startsWith(QStringLiteral("Den säkra lagringen")));
        QVERIFY(findItem(window, setup->errorText()));
        screenshot(QStringLiteral("setup-no-keyring"));
    }

    void unreadablePreferencesOfferRetry()
    {
        // No app has run in this environment yet, so the folder may not exist and the file could
        // not be opened for writing.
        QDir().mkpath(QFileInfo(preferencesFilePath()).absolutePath());
        QFile broken(preferencesFilePath());
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The user id is a word where a number is expected. The file can be opened, but its
        // settings cannot be used.
        broken.write("[General]\nuser_id=sju\n");
        broken.close();
        load();
        // Here the boot itself stops, unlike with a missing secure store: it offers to try again
        // instead of treating the user as unknown.
        QCOMPARE(app->bootstrap()->phase(), Bootstrap::Phase::Failed);
        QVERIFY(findItem(window, QStringLiteral("Försök igen")));
        screenshot(QStringLiteral("boot-failed"));
    }
};

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    configureApplication();
    TestQmlPages test;
    // The exit code is the number of failed tests, so zero means that all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_qml_pages.moc"
