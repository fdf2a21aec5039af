#include "TestEnv.h"

#include "AppMain.h"
#include "Bootstrap.h"
#include "PlocktornApp.h"
#include "platform/Preferences.h"
#include "platform/QmlUi.h"
#include "screens/HomeScreen.h"
#include "screens/SetupScreen.h"
#include "services/SessionService.h"
#include "services/SettingsService.h"

#include <QFile>
#include <QFileInfo>

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings.append(message);
    if (g_previous)
        g_previous(type, context, message);
}

// Walks the visual tree (pages, the overlay with dialogs, repeated items).
QQuickItem *findIn(QQuickItem *item, const QString &text)
{
    if (!item->isVisible())
        return nullptr;
    if (item->property("text").toString() == text)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findIn(child, text))
            return found;
    }
    return nullptr;
}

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
    return findIn(root, text);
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
        configureEngine(*engine);
        engine->setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(app.get())}});
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Plocktornet/Main.qml")));
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        runTask(app->bootstrap()->finished());
        QTest::qWait(200);
    }

    void screenshot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("PLOCKTORN_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QTest::qWait(400); // let transitions and ripples settle
        QDir().mkpath(dir);
        QVERIFY(window->grabWindow().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }

private Q_SLOTS:
    void initTestCase() { g_previous = qInstallMessageHandler(collect); }

    void init()
    {
        env = new TestEnv;
        g_warnings.clear();
    }

    void cleanup()
    {
        engine.reset();
        app.reset();
        delete env;
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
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

        // A dialog whose QML cannot be loaded is a failure, never the user's "no".
        const QString failure = failureOf(dialogs->open(QStringLiteral("NoSuchDialog"), {}));
        QVERIFY2(failure.startsWith(QStringLiteral("Dialogen kunde inte visas (NoSuchDialog)")), qPrintable(failure));
        QCOMPARE(app->dialogs()->pendingCount(), 0);

        app->messages()->show(QStringLiteral("Sparat"));
        QTRY_VERIFY(findItem(window, QStringLiteral("Sparat")));
    }

    void homePageAfterSignIn()
    {
        runTask(SettingsService().save(QStringLiteral("Cilla Lind"), QStringLiteral("member"),
                                       QStringLiteral("http://127.0.0.1:9"), 3, QStringLiteral("cilla")));
        runTask(env->session().saveTokens(QStringLiteral("A"), QStringLiteral("R")));
        load();
        QVERIFY(qobject_cast<HomeScreen *>(app->bootstrap()->navigator()->top()));
        QVERIFY(findItem(window, QStringLiteral("Arbetsyta · Cilla Lind")));
        screenshot(QStringLiteral("home"));
        // reload discards the page and boots again
        app->reload();
        runTask(app->bootstrap()->finished());
        QTRY_VERIFY(findItem(window, QStringLiteral("Arbetsyta · Cilla Lind")));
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
