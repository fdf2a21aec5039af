#include "PageChecks.h"
#include "TestEnv.h"

#include "AppMain.h"
#include "Bootstrap.h"
#include "PlocktornApp.h"
#include "ScreenHarness.h"
#include "platform/Preferences.h"
#include "platform/QmlUi.h"
#include "screens/BookListsScreen.h"
#include "screens/HomeScreen.h"
#include "screens/QueueScreen.h"
#include "screens/SetupScreen.h"
#include "services/SessionService.h"
#include "services/SettingsService.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

// Walks the visual tree (pages, the overlay with dialogs, repeated items).
void typeText(QWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// Visible controls whose text is shown in capitals rather than as written.
void collectCapitals(QQuickItem *item, QStringList &found)
{
    if (!item->isVisible())
        return;
    const QVariant font = item->property("font");
    const QString text = item->property("text").toString();
    if (font.isValid() && !text.isEmpty() && font.value<QFont>().capitalization() == QFont::AllUppercase)
        found.append(text);
    for (QQuickItem *child : item->childItems())
        collectCapitals(child, found);
}

QStringList capitalised(QQuickWindow *window)
{
    QStringList found;
    collectCapitals(window->contentItem(), found);
    return found;
}

// The item that has keyboard focus and its accessible name.
QString focusedName(QQuickWindow *window)
{
    QQuickItem *item = window->activeFocusItem();
    QAccessibleInterface *accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return accessible ? accessible->text(QAccessible::Name) + QStringLiteral("|")
            + QString::fromLatin1(item->metaObject()->className())
                      : QString();
}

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
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

    void load()
    {
        app = std::make_unique<PlocktornApp>(env->secrets);
        engine = std::make_unique<QQmlApplicationEngine>();
        window = showAppWindow(*engine, *app);
        QVERIFY(window);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        runTask(app->bootstrap()->finished());
        QTest::qWait(200);
    }

    void screenshot(const QString &name) { QVERIFY(saveScreenshot(window, name, 400)); }

private Q_SLOTS:
    void initTestCase() { collectWarnings(); }

    void init()
    {
        env = new TestEnv;
        takeWarnings();
    }

    void cleanup()
    {
        engine.reset();
        app.reset();
        delete env;
        const QStringList warnings = takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // The user name the app remembers is in the field, and reaches the controller.
    void setupPageShowsTheRememberedUser()
    {
        runTask(SettingsService().save(QStringLiteral("Agneta Lind"), QStringLiteral("owner"),
                                       QStringLiteral("http://127.0.0.1:9"), 1, QStringLiteral("agneta")));
        load();
        auto *screen = qobject_cast<SetupScreen *>(app->bootstrap()->navigator()->top());
        QVERIFY(screen);
        QCOMPARE(screen->username(), QStringLiteral("agneta"));
        QVERIFY(findItem(window, QStringLiteral("agneta")));
    }

    void setupPageAndActivationDialog()
    {
        load();
        QVERIFY(qobject_cast<SetupScreen *>(app->bootstrap()->navigator()->top()));
        QVERIFY(findItem(window, QStringLiteral("Logga in")));
        QCOMPARE(capitalised(window), QStringList());
        screenshot(QStringLiteral("setup"));

        // Keyboard: the user name has focus, Tab moves on, Enter in the password signs in.
        auto *screen = qobject_cast<SetupScreen *>(app->bootstrap()->navigator()->top());
        screen->setServerUrl(QStringLiteral("http://127.0.0.1:9")); // nothing listens there
        typeText(window, QStringLiteral("cilla"));
        QTest::keyClick(window, Qt::Key_Tab);
        typeText(window, QStringLiteral("hemligt"));
        QCOMPARE(screen->username(), QStringLiteral("cilla"));
        QCOMPARE(screen->password(), QStringLiteral("hemligt"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!screen->errorText().isEmpty());
        QVERIFY(findItem(window, screen->errorText()));

        screen->activate();
        QTRY_VERIFY(findItem(window, QStringLiteral("Aktivera")));
        QCOMPARE(capitalised(window), QStringList());
        screenshot(QStringLiteral("activation-dialog"));
        // Tab leaves the code field instead of typing into it, Shift+Tab comes back.
        QTRY_VERIFY(window->activeFocusItem() && window->activeFocusItem()->inherits("QQuickTextEdit"));
        QQuickItem *codeField = window->activeFocusItem();
        typeText(window, QStringLiteral("kod"));
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(codeField->property("text").toString(), QStringLiteral("kod"));
        QVERIFY(focusedName(window).startsWith(QStringLiteral("Nytt lösenord|")));
        QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(focusedName(window).startsWith(QStringLiteral("Upprepa lösenord|")));
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(window->activeFocusItem(), codeField);
        QTest::keyClick(window, Qt::Key_Escape); // Escape closes it, nothing happens
        QTRY_VERIFY(!findItem(window, QStringLiteral("Aktivera")));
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
        const QList<Piece> pieces{
            {"StatePane.qml",
             {{QStringLiteral("errorText"), QStringLiteral("Kunde inte läsa fynd: nere")}},
             QStringLiteral("Försök igen")},
            {"StatePane.qml",
             {{QStringLiteral("empty"), true}, {QStringLiteral("emptyText"), QStringLiteral("Inga fynd ännu")}},
             QStringLiteral("Inga fynd ännu")},
            {"ListRow.qml",
             {{QStringLiteral("title"), QStringLiteral("Teakbyrå")},
              {QStringLiteral("subtitle"), QStringLiteral("Möbler")}},
             QStringLiteral("Teakbyrå")},
        };
        for (const Piece &piece : pieces) {
            QQmlComponent component(engine.get(),
                                    QUrl(QStringLiteral("qrc:/qt/qml/Plocktornet/") + QLatin1String(piece.file)));
            QVERIFY2(component.isReady(), qPrintable(component.errorString()));
            std::unique_ptr<QObject> object(component.createWithInitialProperties(piece.properties));
            auto *item = qobject_cast<QQuickItem *>(object.get());
            QVERIFY(item);
            item->setParentItem(window->contentItem());
            item->setSize(QSizeF(600, 300));
            QTRY_VERIFY2(findItem(window, piece.shown), piece.file);
        }
    }

    // Text put in by assistive technology, not by key presses, is what gets sent.
    void assistiveTextReachesTheController()
    {
        load();
        auto *screen = qobject_cast<SetupScreen *>(app->bootstrap()->navigator()->top());
        QVERIFY(screen);
        QQuickItem *field = window->activeFocusItem();
        QVERIFY(field);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Användarnamn"));
        accessible->setText(QAccessible::Value, QStringLiteral("dikterad"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("dikterad"));
        QCOMPARE(screen->username(), QStringLiteral("dikterad"));
    }

    // Password fields are named and read back only as their dots, also to a screen reader;
    // dictated text still reaches the controller.
    void passwordFieldsExposeOnlyMaskedText()
    {
        load();
        auto *screen = qobject_cast<SetupScreen *>(app->bootstrap()->navigator()->top());
        QVERIFY(screen);
        const auto fieldNamed = [&](const QString &name) -> QAccessibleInterface * {
            for (QAccessibleInterface *accessible : accessibleTree(window)) {
                if (accessible->role() == QAccessible::EditableText && accessible->text(QAccessible::Name) == name)
                    return accessible;
            }
            return nullptr;
        };
        const auto masked = [](QAccessibleInterface *field) {
            auto *text = field->textInterface();
            return QStringList{field->text(QAccessible::Value),
                               text ? text->text(0, text->characterCount()) : QStringLiteral("no text interface")};
        };
        const QStringList dots{QStringLiteral("•••••••"), QStringLiteral("•••••••")};

        screen->setPassword(QStringLiteral("hemligt"));
        QAccessibleInterface *password = fieldNamed(QStringLiteral("Lösenord"));
        QVERIFY(password);
        QTRY_COMPARE(masked(password), dots);
        QVERIFY(password->state().passwordEdit);
        password->setText(QAccessible::Value, QStringLiteral("dikterat"));
        QCOMPARE(screen->password(), QStringLiteral("dikterat"));

        screen->activate();
        QTRY_VERIFY(fieldNamed(QStringLiteral("Upprepa lösenord")));
        for (const QString &name : {QStringLiteral("Nytt lösenord"), QStringLiteral("Upprepa lösenord")}) {
            QAccessibleInterface *field = fieldNamed(name);
            QVERIFY2(field, qPrintable(name));
            field->setText(QAccessible::Value, QStringLiteral("hemligt"));
            QCOMPARE(masked(field), dots);
        }
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(app->dialogs()->pendingCount(), 0);
    }

    void commonDialogs()
    {
        load();
        DialogService *dialogs = app->dialogs();
        auto confirm = dialogs->confirm(QStringLiteral("Töm papperskorgen?"), QStringLiteral("Allt raderas för gott."),
                                        QStringLiteral("Töm"));
        QTRY_VERIFY(findItem(window, QStringLiteral("Töm")));
        QCOMPARE(capitalised(window), QStringList());
        screenshot(QStringLiteral("confirm-dialog"));
        QTest::keyClick(window, Qt::Key_Return); // Enter accepts
        QVERIFY(runTask(std::move(confirm)));

        auto input = dialogs->textInput(QStringLiteral("Ny titel"), QStringLiteral("Titel"), QStringLiteral("Stol"));
        QTRY_VERIFY(findItem(window, QStringLiteral("Stol")));
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(*runTask(std::move(input)), QStringLiteral("Stol"));

        auto choice = dialogs->choice(QStringLiteral("Välj"), {QStringLiteral("Ett"), QStringLiteral("Två")});
        QTRY_VERIFY(findItem(window, QStringLiteral("Två")));
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!runTask(std::move(choice)));

        // A third answer and an icon (the shutdown question).
        const QVariantMap threeWay{{QStringLiteral("title"), QStringLiteral("Stäng av servern?")},
                                   {QStringLiteral("text"), QStringLiteral("2 analyser väntar.")},
                                   {QStringLiteral("icon"), QStringLiteral("power")},
                                   {QStringLiteral("acceptLabel"), QStringLiteral("Stäng av nu")},
                                   {QStringLiteral("alternativeLabel"), QStringLiteral("När kön är tom")}};
        auto shutdown = dialogs->open(QStringLiteral("ConfirmDialog"), threeWay);
        QTRY_VERIFY(findItem(window, QStringLiteral("När kön är tom")));
        screenshot(QStringLiteral("three-way-dialog"));
        QMetaObject::invokeMethod(findItem(window, QStringLiteral("När kön är tom")), "clicked");
        QCOMPARE(runTask(std::move(shutdown))->value(QStringLiteral("choice")).toString(),
                 QStringLiteral("alternative"));

        // A dialog whose QML cannot be loaded is a failure, never the user's "no".
        const QString failure = failureOf(dialogs->open(QStringLiteral("NoSuchDialog"), {}));
        QVERIFY2(failure.startsWith(QStringLiteral("Dialogen kunde inte visas (NoSuchDialog)")), qPrintable(failure));
        QCOMPARE(app->dialogs()->pendingCount(), 0);

        // A short message is read out as an alert.
        takeAccessibleEvents();
        app->messages()->show(QStringLiteral("Sparat"));
        QTRY_VERIFY(findItem(window, QStringLiteral("Sparat")));
        QStringList alerts;
        for (const AccessibleEventRecord &event : takeAccessibleEvents()) {
            QAccessibleInterface *accessible
                = event.object ? QAccessible::queryAccessibleInterface(event.object) : nullptr;
            if (event.type == QAccessible::Alert && accessible && accessible->role() == QAccessible::AlertMessage)
                alerts.append(accessible->text(QAccessible::Name));
        }
        QCOMPARE(alerts, QStringList{QStringLiteral("Sparat")});
    }

    void homePageAfterSignIn()
    {
        FakeServer server;
        QList<QJsonObject> finds;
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
        runTask(SettingsService().save(QStringLiteral("Cilla Lind"), QStringLiteral("member"), server.baseUrl(), 3,
                                       QStringLiteral("cilla")));
        runTask(env->session().saveTokens(QStringLiteral("A"), QStringLiteral("R")));
        load();
        auto *home = qobject_cast<HomeScreen *>(app->bootstrap()->navigator()->top());
        QVERIFY(home);
        QTRY_VERIFY(findItem(window, QStringLiteral("Server ansluten")));
        QVERIFY(findItem(window, QStringLiteral("Arbetsyta · Cilla Lind")));
        QVERIFY(findItem(window, QStringLiteral("KÖP · Fynd F1")));
        QVERIFY(findItem(window, QStringLiteral("10 fynd · bilder & analyser")));
        QCOMPARE(capitalised(window), QStringList());
        screenshot(QStringLiteral("home"));

        // Every control is reached with Tab and named; Enter on a card opens it.
        QStringList names;
        for (int i = 0; i < 14; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            names.append(focusedName(window).section(QLatin1Char('|'), 0, 0));
        }
        for (const char *name :
             {"Meny", "Mina fynd", "Boklistor", "Synk & uppladdningskö: 0", "Uppdatera", "Visa alla", "KÖP · Fynd F1"})
            QVERIFY2(names.contains(QString::fromUtf8(name)), qPrintable(names.join(QStringLiteral(", "))));
        while (!focusedName(window).startsWith(QStringLiteral("Boklistor|")))
            QTest::keyClick(window, Qt::Key_Tab);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<BookListsScreen *>(app->bootstrap()->navigator()->top()));
        QTest::qWait(200);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(app->bootstrap()->navigator()->depth(), 1);

        // Coming back from a sales list: the drawer, with the sales group open.
        home->_returnToSalesMenu();
        QTRY_VERIFY(findItem(window, QStringLiteral("Utkast & redo att publicera")));
        screenshot(QStringLiteral("drawer"));
        QTRY_VERIFY(focusedName(window).startsWith(QStringLiteral("Mina fynd|")));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!findItem(window, QStringLiteral("Utkast & redo att publicera")));

        // The drawer entry opens its page, which names the screen to come.
        home->openSales(QStringLiteral("active"));
        QTRY_VERIFY(findItem(window, QStringLiteral("Vyn ”Aktiva” finns inte ännu. Den kommer i en senare version.")));
        screenshot(QStringLiteral("placeholder"));
        app->bootstrap()->navigator()->back();
        QTRY_VERIFY(findItem(window, QStringLiteral("Utkast & redo att publicera")));
        QTest::keyClick(window, Qt::Key_Escape);

        // reload discards the page and boots again
        app->reload();
        runTask(app->bootstrap()->finished());
        QTRY_VERIFY(findItem(window, QStringLiteral("Arbetsyta · Cilla Lind")));
    }

    void queuePageDuringARun()
    {
        FakeServer server;
        server.onJson(QStringLiteral("GET /health"), 503, "{}");
        FakeServer::Script created;
        created.reply = FakeServer::json(200, ScreenHarness::json(ScreenHarness::find(QStringLiteral("N1"))));
        server.on(QStringLiteral("POST /api/finds"), created);
        FakeServer::Script slow;
        slow.reply = FakeServer::json(200, "{}");
        slow.delayMs = 1500;
        server.on(QStringLiteral("POST /api/finds/N1/images"), slow);
        server.onJson(QStringLiteral("POST /api/finds/N1/analyze"), 200, "{}");
        runTask(SettingsService().save(QStringLiteral("Cilla Lind"), QStringLiteral("member"), server.baseUrl(), 3,
                                       QStringLiteral("cilla")));
        runTask(env->session().saveTokens(QStringLiteral("A"), QStringLiteral("R")));

        const QDir dir(env->dir.path());
        QStringList photos;
        const QList<QColor> colours{QColor("#8d6e63"), QColor("#26a69a"), QColor("#5c6bc0")};
        for (int i = 0; i < 3; ++i) {
            QImage image(160, 120, QImage::Format_RGB32);
            image.fill(colours[i]);
            photos.append(dir.filePath(QStringLiteral("foto%1.png").arg(i)));
            QVERIFY(image.save(photos.last()));
        }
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
        LocalQueueService queue;
        PendingFind first = entry(QStringLiteral("a"), {photos[0], photos[1]});
        first.askingPrice = 450;
        runTask(queue.add(first));
        PendingFind failed = entry(QStringLiteral("b"), {broken.fileName()});
        failed.kind = QStringLiteral("book");
        failed.state = QStringLiteral("error");
        failed.error = QStringLiteral("Exception: Kunde inte ladda upp bild");
        runTask(queue.add(failed));
        PendingFind shooting = entry(QStringLiteral("c"), {});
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
        QTRY_VERIFY2(findItem(window, QStringLiteral("Fynd 1 av 2 · skickar bild 1 av 2")),
                     qPrintable(screen->progressText() + QStringLiteral("|") + screen->runError() + QStringLiteral("|")
                                + screen->syncLabel()));
        QVERIFY(findItem(window, QStringLiteral("Synkar…")));
        QTest::qWait(700);
        screenshot(QStringLiteral("queue-sync"));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(window, QStringLiteral("Synka nu")), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(screen->entries().size(), 1, 10000);
        QTRY_VERIFY(findItem(window, QStringLiteral("Uppladdningskö (1)"))); // only the capture still being shot stays

        // Photos added from files: the form asks for kind, purchase state and price.
        auto added = screen->_addPhotos({photos[2]});
        QTRY_VERIFY(findItem(window, QStringLiteral("1 bild blir ett fynd.")));
        QCOMPARE(capitalised(window), QStringList());
        screenshot(QStringLiteral("capture-dialog"));
        QTest::keyClick(window, Qt::Key_Escape);
        runTask(std::move(added));
        QCOMPARE(app->dialogs()->pendingCount(), 0);
    }

    void unavailableSecureStoreIsShownOnTheSignIn()
    {
        env->secrets.unavailable = true;
        load();
        QCOMPARE(app->bootstrap()->phase(), Bootstrap::Phase::Ready);
        auto *setup = qobject_cast<SetupScreen *>(app->bootstrap()->navigator()->top());
        QVERIFY(setup);
        QVERIFY(setup->errorText().startsWith(QStringLiteral("Den säkra lagringen")));
        QVERIFY(findItem(window, setup->errorText()));
        screenshot(QStringLiteral("setup-no-keyring"));
    }

    void unreadablePreferencesOfferRetry()
    {
        QDir().mkpath(QFileInfo(preferencesFilePath()).absolutePath());
        QFile broken(preferencesFilePath());
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("[General]\nuser_id=sju\n");
        broken.close();
        load();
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
    return QTest::qExec(&test, argc, argv);
}

#include "test_qml_pages.moc"
