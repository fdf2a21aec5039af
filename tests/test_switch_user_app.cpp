// Switching user in the app composed as the launcher composes it, in a real window,
// against the reference server: the owner signs out, a member signs in on the same
// computer, and the owner comes back. A capture the owner left in the queue waits for
// the owner: the member's sync leaves it untouched and the member's queue does not show
// it; the owner's run uploads it.
#include "FakeServer.h"
#include "LaunchedApp.h"
#include "MemorySecretStore.h"
#include "ReferenceServer.h"
#include "TestEnv.h"

#include "AppMain.h"
#include "Bootstrap.h"
#include "PlocktornApp.h"
#include "platform/Preferences.h"
#include "screens/AppSettingsScreen.h"
#include "screens/HomeScreen.h"
#include "screens/QueueScreen.h"
#include "screens/SetupScreen.h"
#include "screens/StackNavigator.h"
#include "services/ApiService.h"
#include "services/LocalQueueService.h"
#include "services/SyncService.h"

#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace {

constexpr int signInWaitMs = 20000;

// The visible button whose text is `text` (a title or a label with the same words is
// not a button).
QQuickItem *buttonIn(QQuickItem *item, const QString &text)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->inherits("QQuickAbstractButton") && item->property("text").toString() == text)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = buttonIn(child, text))
            return found;
    }
    return nullptr;
}

QQuickItem *button(QQuickWindow *window, const QString &text)
{
    if (QQuickItem *found = buttonIn(window->contentItem(), text))
        return found;
    QQuickItem *overlay = window->property("overlay").value<QQuickItem *>();
    return overlay ? buttonIn(overlay, text) : nullptr;
}

// Presses a button by keyboard, as a user who tabbed to it: it may lie below the fold.
void press(QQuickWindow *window, QQuickItem *item)
{
    QVERIFY(item);
    QTRY_VERIFY(item->isEnabled());
    item->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(item->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Space);
}

} // namespace

class TestSwitchUserApp : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<PlocktornApp> app;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

    bool showApp()
    {
        window = launchApp(env->secrets, app, engine);
        return window != nullptr;
    }

    template<typename S>
    S *top() const
    {
        return app->bootstrap() ? qobject_cast<S *>(app->bootstrap()->navigator()->top()) : nullptr;
    }

    QQuickItem *shown(const QString &text) const { return findInWindow(window, text); }

    bool hasTokens() const
    {
        return env->secrets.values.contains(SessionService::accessTokenKey)
            || env->secrets.values.contains(SessionService::refreshTokenKey);
    }

    // Signs in on the sign-in screen shown, the address kept from before.
    HomeScreen *signIn(const QString &serverUrl, const QString &username, const QString &password)
    {
        [&] {
            QTRY_VERIFY(top<SetupScreen>());
            SetupScreen *setup = top<SetupScreen>();
            QCOMPARE(setup->serverUrl(), serverUrl);
            QCOMPARE(setup->username(), QString());
            setup->setUsername(username);
            setup->setPassword(password);
            press(window, button(window, QStringLiteral("Logga in")));
            QTRY_VERIFY_WITH_TIMEOUT(top<HomeScreen>(), signInWaitMs);
        }();
        return top<HomeScreen>();
    }

    // Opens the settings from the home, as its drawer entry does, and presses "Byt användare".
    AppSettingsScreen *askToSignOut(HomeScreen *home)
    {
        [&] {
            home->openSettings();
            QTRY_VERIFY(top<AppSettingsScreen>());
            QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("Nåbar")), 10000);
            // Reached by Tab like every control of the page, and pressed with Space.
            QQuickItem *signOut = button(window, QStringLiteral("Byt användare"));
            QVERIFY(signOut);
            for (int tabs = 0; tabs < 20 && !signOut->hasActiveFocus(); ++tabs)
                QTest::keyClick(window, Qt::Key_Tab);
            QVERIFY(signOut->hasActiveFocus());
            QTest::keyClick(window, Qt::Key_Space);
        }();
        return top<AppSettingsScreen>();
    }

    // The reference server, with its address stored as typed once before; nobody is
    // signed in. Empty when it did not start.
    static QString startServer(ReferenceServer &devserver)
    {
        const QString base = devserver.start();
        if (!base.startsWith(QStringLiteral("http://127.0.0.1:")))
            return QString();
        auto prefs = openPreferences();
        prefs->setValue(QStringLiteral("server_url"), base);
        commitPreferences(*prefs);
        return base;
    }

    // A photo of a capture, in the test's folder; empty when it could not be written.
    QString writePhoto(const QString &name) const
    {
        const QString path = env->dir.filePath(name);
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(QColor(0x8d6e63));
        return picture.save(path, "JPG") ? path : QString();
    }

    void confirmSignOut(const QString &question)
    {
        QTRY_VERIFY(shown(question));
        press(window, button(window, QStringLiteral("Logga ut")));
        QTRY_VERIFY_WITH_TIMEOUT(top<SetupScreen>(), 10000);
        runTask(app->bootstrap()->finished());
        QTRY_VERIFY(shown(QStringLiteral("Användarnamn")));
    }

private Q_SLOTS:
    void initTestCase() { collectWarnings(); }

    void init()
    {
        env = std::make_unique<TestEnv>();
        takeWarnings();
    }

    void cleanup()
    {
        QStringList warnings = closeApp(app, engine);
        env.reset();
        warnings += takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void ownerToMemberAndBack()
    {
        ReferenceServer devserver;
        const QString base = startServer(devserver);
        QVERIFY(!base.isEmpty());
        // The test's own view of the owner's finds, with a session of its own.
        MemorySecretStore testSecrets;
        ApiService observer(base, SessionService(testSecrets));
        const UserProfile agneta = runTask(observer.login(QStringLiteral("agneta-losen-1"), QStringLiteral("agneta")));
        const qsizetype agnetasFinds = runTask(observer.listFinds(agneta.id)).size();

        QVERIFY(showApp());
        HomeScreen *home = signIn(base, QStringLiteral("agneta"), QStringLiteral("agneta-losen-1"));
        QVERIFY(home);
        QCOMPARE(home->heading(), QStringLiteral("Arbetsyta · Agneta Lind"));

        // A capture of the owner's still being photographed: counted, not yet synced.
        const QString photo = writePhoto(QStringLiteral("byra.jpg"));
        QVERIFY(!photo.isEmpty());
        PendingFind capture;
        capture.imagePaths = {photo};
        capture.localId = QStringLiteral("switch-capture-1");
        capture.ownerId = agneta.id;
        capture.kind = QStringLiteral("auto");
        capture.readyToSync = false;
        runTask(LocalQueueService().add(capture));

        AppSettingsScreen *settings = askToSignOut(home);
        QVERIFY(settings);
        QVERIFY(shown(QStringLiteral("Användare"))); // the owner's rows
        QTRY_VERIFY(shown(QStringLiteral("Logga ut Agneta Lind?")));
        QVERIFY(
            shown(QStringLiteral("1 fynd väntar i uppladdningskön. Det laddas upp när Agneta Lind loggar in igen.")));
        QVERIFY(saveScreenshot(window, QStringLiteral("switch-1-owner-question")));
        confirmSignOut(QStringLiteral("Logga ut Agneta Lind?"));
        QVERIFY(!hasTokens());
        QVERIFY(saveScreenshot(window, QStringLiteral("switch-2-signin-after-owner")));

        // The capture is ready now; it stays the owner's.
        capture.readyToSync = true;
        runTask(LocalQueueService().replace(capture));

        home = signIn(base, QStringLiteral("cilla"), QStringLiteral("cilla-losen-1"));
        QVERIFY(home);
        QCOMPARE(home->heading(), QStringLiteral("Arbetsyta · Cilla Lind"));
        QTRY_VERIFY_WITH_TIMEOUT(!SyncService::isRunning(), 10000);
        // The member's runs leave the owner's capture as it was stored; the home counts it
        // apart and the member's queue does not show it.
        QCOMPARE(runTask(home->workspace()->sync().syncPending()), 0);
        home->refresh();
        QTRY_VERIFY(shown(QStringLiteral("Synk & uppladdningskö: 0")));
        QTRY_VERIFY(shown(QStringLiteral("Klienten har kontakt med servern\n"
                                         "1 fynd från en annan användare väntar tills den användaren loggar in.")));
        QVERIFY(saveScreenshot(window, QStringLiteral("switch-3-member-home")));
        home->openQueue();
        QTRY_VERIFY(top<QueueScreen>());
        QTRY_VERIFY(shown(QStringLiteral("Kön är tom.")));
        QVERIFY(shown(QStringLiteral("Uppladdningskö (0)")));
        QVERIFY(!button(window, QStringLiteral("Ta bort ur kön")));
        QVERIFY(saveScreenshot(window, QStringLiteral("switch-3b-member-queue")));
        top<QueueScreen>()->syncNow();
        QTRY_VERIFY(!top<QueueScreen>()->syncing());
        QCOMPARE(runTask(LocalQueueService().load()), QList<PendingFind>{capture});
        QCOMPARE(runTask(observer.listFinds(agneta.id)).size(), agnetasFinds);
        app->bootstrap()->navigator()->close(top<QueueScreen>());
        QTRY_VERIFY(top<HomeScreen>());

        settings = askToSignOut(home);
        QVERIFY(settings);
        QVERIFY(!shown(QStringLiteral("Användare"))); // no administration for a member
        QTRY_VERIFY(shown(QStringLiteral("Logga ut Cilla Lind?")));
        QVERIFY(shown(QStringLiteral("1 fynd från en annan användare väntar i uppladdningskön och laddas upp när den "
                                     "användaren loggar in.")));
        QVERIFY(saveScreenshot(window, QStringLiteral("switch-4-member-question")));
        confirmSignOut(QStringLiteral("Logga ut Cilla Lind?"));
        QVERIFY(!hasTokens());

        // Back as the owner: the owner's own run uploads the capture under the owner.
        home = signIn(base, QStringLiteral("agneta"), QStringLiteral("agneta-losen-1"));
        QVERIFY(home);
        QCOMPARE(home->heading(), QStringLiteral("Arbetsyta · Agneta Lind"));
        QTRY_VERIFY_WITH_TIMEOUT(!SyncService::isRunning(), 10000);
        runTask(home->workspace()->sync().syncPending());
        QCOMPARE(runTask(LocalQueueService().load()), QList<PendingFind>());
        QCOMPARE(runTask(observer.listFinds(agneta.id)).size(), agnetasFinds + 1);
        home->refresh();
        QTRY_VERIFY(shown(QStringLiteral("Synk & uppladdningskö: 0")));
        QVERIFY(saveScreenshot(window, QStringLiteral("switch-5-owner-again")));
    }

    // Signing out while a run of the app is uploading: the window says what it waits for,
    // and the session ends only after the upload has been answered.
    void waitingForAnUploadIsShown()
    {
        ReferenceServer devserver;
        const QString base = startServer(devserver);
        QVERIFY(!base.isEmpty());
        QVERIFY(showApp());
        HomeScreen *home = signIn(base, QStringLiteral("cilla"), QStringLiteral("cilla-losen-1"));
        QVERIFY(home);

        // A run of the app held open by a slow server (of another user's capture).
        FakeServer slow;
        slow.onJson(QStringLiteral("POST /api/finds"), 200, R"({"public_id":"H1","kind":"auto","status":"new"})");
        FakeServer::Script held;
        held.reply = FakeServer::json(200, "{}");
        held.delayMs = 2500;
        slow.on(QStringLiteral("POST /api/finds/H1/images"), held);
        slow.onJson(QStringLiteral("POST /api/finds/H1/analyze"), 200, "{}");
        const QString photo = writePhoto(QStringLiteral("lampa.jpg"));
        QVERIFY(!photo.isEmpty());
        PendingFind capture;
        capture.localId = QStringLiteral("held-capture");
        capture.ownerId = 999;
        capture.kind = QStringLiteral("auto");
        capture.imagePaths = {photo};
        runTask(LocalQueueService().add(capture));
        MemorySecretStore otherSecrets;
        ApiService otherApi(slow.baseUrl(), SessionService(otherSecrets));
        SyncService otherSync(&otherApi);
        QCoro::Task<int> run = otherSync.syncPending();
        QTRY_COMPARE(slow.count(QStringLiteral("POST /api/finds/H1/images")), 1);

        QVERIFY(askToSignOut(home));
        QTRY_VERIFY(shown(QStringLiteral("Logga ut Cilla Lind?")));
        QVERIFY(shown(
            QStringLiteral("1 fynd från en annan användare väntar i uppladdningskön och laddas upp när den "
                           "användaren loggar in.\nEn uppladdning pågår: utloggningen väntar tills den är klar.")));
        press(window, button(window, QStringLiteral("Logga ut")));
        QTRY_VERIFY(shown(QStringLiteral("Väntar på att uppladdningen ska bli klar…")));
        QVERIFY(hasTokens());
        QVERIFY(saveScreenshot(window, QStringLiteral("switch-6-waiting-for-upload")));

        QTRY_VERIFY_WITH_TIMEOUT(top<SetupScreen>(), 15000);
        QVERIFY(!SyncService::isRunning());
        QCOMPARE(runTask(std::move(run)), 1);
        QVERIFY(!hasTokens());
    }
};

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    // The launcher's style and keyboard handling.
    configureApplication();
    TestSwitchUserApp test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_switch_user_app.moc"
