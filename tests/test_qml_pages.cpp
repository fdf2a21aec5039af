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

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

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
        app = std::make_unique<PlocktornApp>();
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

    void setupPageAndActivationDialog()
    {
        load();
        QVERIFY(qobject_cast<SetupScreen *>(app->bootstrap()->navigator()->top()));
        QVERIFY(findItem(window, QStringLiteral("Logga in")));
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
        screenshot(QStringLiteral("activation-dialog"));
        QTest::keyClick(window, Qt::Key_Escape); // Escape closes it, nothing happens
        QTRY_VERIFY(!findItem(window, QStringLiteral("Aktivera")));
        QCOMPARE(app->dialogs()->pendingCount(), 0);
    }

    void commonDialogs()
    {
        load();
        DialogService *dialogs = app->dialogs();
        auto confirm = dialogs->confirm(QStringLiteral("Töm papperskorgen?"), QStringLiteral("Allt raderas för gott."),
                                        QStringLiteral("Töm"));
        QTRY_VERIFY(findItem(window, QStringLiteral("Töm")));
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

        app->messages()->show(QStringLiteral("Sparat"));
        QTRY_VERIFY(findItem(window, QStringLiteral("Sparat")));
    }

    void homePageAfterSignIn()
    {
        runTask(SettingsService().save(QStringLiteral("Cilla Lind"), QStringLiteral("member"),
                                       QStringLiteral("http://127.0.0.1:9"), 3, QStringLiteral("cilla")));
        runTask(SessionService().saveTokens(QStringLiteral("A"), QStringLiteral("R")));
        load();
        QVERIFY(qobject_cast<HomeScreen *>(app->bootstrap()->navigator()->top()));
        QVERIFY(findItem(window, QStringLiteral("Inloggad som Cilla Lind (cilla)")));
        screenshot(QStringLiteral("home"));
        // reload discards the page and boots again
        app->reload();
        runTask(app->bootstrap()->finished());
        QTRY_VERIFY(findItem(window, QStringLiteral("Inloggad som Cilla Lind (cilla)")));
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
