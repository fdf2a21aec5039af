// The engine layer over Qt Quick with the real app library, as the Linux program and
// the Windows host use it.
#include "AppServices.h"
#include "Bootstrap.h"
#include "EngineQueries.h"
#include "PlocktornApp.h"
#include "TestEnv.h"
#include "plocktorn_engine.h"
#include "plocktorn_plugins.h"
#include "screens/StackNavigator.h"
#include "services/SessionService.h"
#include "services/SettingsService.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QtTest>

#include <cstdio>

namespace {

// Drives the app through the C interface of the engine, as a host would, and checks the window,
// frame callback, plug-in channels and service registration. A Project's paths and arguments go
// through startApp into an engine and a view controller; appWindow finds the Quick window that
// results, and ask or askLater send requests over the engine's messenger. Stored settings and
// tokens must be in place before startApp, since the boot is finished when it returns. The tests
// that start the app end it by destroying the controller alone, which takes the window and the
// engine with it. The environment is made anew around every test.
struct Project {
    QByteArray app = QByteArray(PLOCKTORN_APP_DATA) + "/app.so";
    QByteArray assets = QByteArray(PLOCKTORN_APP_DATA) + "/assets";
    QByteArray icu = QByteArray(PLOCKTORN_APP_DATA) + "/icudtl.dat";
    const char *argv[2] = {"--blåbär", "två ord"};
    // The result borrows its pointers from this object's byte arrays and argv, so the Project must
    // outlive every use of it and must not be changed in between. A temporary Project() passed to
    // startApp is enough, because it lives until that call has returned.
    PlkProjectProperties properties() const
    {
        PlkProjectProperties p{};
        p.struct_size = sizeof p;
        p.assets_path = assets.constData();
        p.icu_data_path = icu.constData();
        p.app_library_path = app.constData();
        // Must match the length of argv, as the array carries no terminating null.
        p.entrypoint_argc = 2;
        p.entrypoint_argv = argv;
        return p;
    }
};

// An engine running the app in a view of the given size; null (with a failed check)
// when either could not be made.
PlkViewControllerRef startApp(const Project &project, int width, int height)
{
    const PlkProjectProperties properties = project.properties();
    PlkEngineRef engine = PlkEngineCreate(&properties);
    if (!engine) {
        QTest::qFail("no engine", __FILE__, __LINE__);
        return nullptr;
    }
    // From here on callers hold only the controller: they reach the engine through
    // PlkViewControllerGetEngine and never destroy it themselves.
    PlkViewControllerRef controller = PlkViewControllerCreate(width, height, engine);
    if (!controller) {
        // Without a controller nobody else would end the engine, since the caller gets only null
        // back.
        PlkEngineDestroy(engine);
        QTest::qFail("no view controller", __FILE__, __LINE__);
    }
    return controller;
}

// Takes the first top-level Quick window, which is enough while one app runs at a time. Null after
// the controller is destroyed is how the tests see that the window has gone.
QQuickWindow *appWindow()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (auto *quick = qobject_cast<QQuickWindow *>(window))
            return quick;
    }
    return nullptr;
}

// The answer on a channel, once it has come; "(no answer)" until then.
std::shared_ptr<QString> askLater(PlkMessengerRef messenger, const char *channel, const QByteArray &request)
{
    // Shared between the caller and the callback, so a late answer still has somewhere to go if
    // the caller has already dropped its pointer.
    auto answer = std::make_shared<QString>(QStringLiteral("(no answer)"));
    PlkMessengerSendWithReply(
        messenger, channel, reinterpret_cast<const uint8_t *>(request.constData()), size_t(request.size()),
        [](const uint8_t *data, size_t size, void *user) {
            auto *kept = static_cast<std::shared_ptr<QString> *>(user);
            **kept = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
            // Frees only the heap-allocated pointer made for this request; the string stays alive
            // in the caller's copy. A second call for the same request would use freed memory.
            delete kept;
        },
        new std::shared_ptr<QString>(answer));
    return answer;
}

// Reads the answer as soon as the send returns, without running the event loop. It therefore suits
// only channels that answer within the call; a later answer would be read as "(no answer)".
QString ask(PlkMessengerRef messenger, const char *channel, const QByteArray &request)
{
    return *askLater(messenger, channel, request);
}

} // namespace

class TestEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init and cleanup around each test function and each data row, also when a check
    // fails, so the rows do not share an environment.
    void init() { env = std::make_unique<TestEnv>(); }
    void cleanup() { env.reset(); }

    void firstFrameCallbackShowsTheAppsContent_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shownAtOnce");
        QTest::newRow("sign-in") << false << "SetupScreen"
                                 << "Logga in" << false;
        QTest::newRow("home") << true << "HomeScreen"
                              << "Arbetsyta · Agneta" << false;
        // Same page as the first row; only the moment of showing the window differs, which flips
        // the expected visible and exposed values.
        QTest::newRow("sign-in, shown at once") << false << "SetupScreen"
                                                << "Logga in" << true;
    }

    // The window is made with the page the boot decided. The frame callback comes after
    // the first frame that shows it: while the window is still hidden (the host shows it
    // then), or on screen when the host has shown the window at once.
    void firstFrameCallbackShowsTheAppsContent()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, screen);
        QFETCH(QString, text);
        QFETCH(bool, shownAtOnce);
        // The app's registered secure store is the platform's (the test run's keyring).
        KeychainSecretStore keychain;
        SessionService session(keychain);
        if (signedIn) {
            runTask(SettingsService().save(QStringLiteral("Agneta"), QStringLiteral("owner"),
                                           QStringLiteral("http://home.invalid"), 7, QStringLiteral("agneta")));
            runTask(session.saveTokens(QStringLiteral("access"), QStringLiteral("refresh")));
        } else {
            // The keyring outlives a single row, so tokens left by the "home" row have to go
            // before a row that expects the sign-in page.
            runTask(session.clear());
        }
        PlkViewControllerRef controller = startApp(Project(), 1280, 720);
        QVERIFY(controller);
        PlkEngineRef engine = PlkViewControllerGetEngine(controller);
        QVERIFY(PlkViewControllerGetView(controller));
        QQuickWindow *window = appWindow();
        QVERIFY(window);
        // Making the controller must not show the window; that is left to PlkViewShow.
        QVERIFY(!window->isVisible());
        QCOMPARE(window->size(), QSize(1280, 720));
        // The in-process services were registered as the app library started.
        QCOMPARE(appServices().registered().size(), 8);

        auto *root = window->property("app").value<PlocktornApp *>();
        QVERIFY(root);
        // Checked without waiting: the boot has to be complete when startApp returns, not some
        // turns of the event loop later.
        QCOMPARE(root->bootstrap()->phase(), Bootstrap::Phase::Ready);
        QVERIFY(findInWindow(window, text));
        if (shownAtOnce)
            PlkViewShow(PlkViewControllerGetView(controller));
        // Filled in inside the callback, because the window may have changed by the time the test
        // looks. The text, root and window are inputs to the callback; the other fields are its
        // findings.
        struct Seen {
            int calls = 0;
            bool visible = true;
            bool exposed = false;
            Bootstrap::Phase phase = Bootstrap::Phase::Loading;
            QString top;
            bool textShown = false;
            QString text;
            PlocktornApp *root;
            QQuickWindow *window;
        } seen{0, true, false, Bootstrap::Phase::Loading, {}, false, text, root, window};
        // The callback is a plain function pointer, so the lambda captures nothing and gets its
        // state through the data pointer. The frame must come while seen is still in scope.
        PlkEngineSetNextFrameCallback(
            engine,
            [](void *data) {
                auto *s = static_cast<Seen *>(data);
                ++s->calls;
                s->visible = s->window->isVisible();
                s->exposed = s->window->isExposed();
                s->phase = s->root->bootstrap()->phase();
                // With no screen on the stack the name stays empty, and the comparison below fails
                // instead of the callback crashing.
                if (Screen *top = s->root->bootstrap()->navigator()->top())
                    s->top = QString::fromLatin1(top->metaObject()->className());
                s->textShown = findInWindow(s->window, s->text) != nullptr;
            },
            &seen);
        // Asks for a frame explicitly, since a hidden window has no expose event to start one.
        PlkViewControllerForceRedraw(controller);
        // The event loop has to run for the frame to arrive, so this waits up to 20 seconds for
        // the first call.
        QTRY_COMPARE_WITH_TIMEOUT(seen.calls, 1, 20000);
        QCOMPARE(seen.visible, shownAtOnce);
        QCOMPARE(seen.exposed, shownAtOnce); // never a frame off screen for a window shown
        QCOMPARE(seen.phase, Bootstrap::Phase::Ready);
        QCOMPARE(seen.top, screen);
        QVERIFY(seen.textShown);

        // Once only: later frames do not call again.
        PlkViewShow(PlkViewControllerGetView(controller));
        // An update draws only in an exposed window, so without this wait the check for a second
        // call could pass with no further frame drawn.
        QTRY_VERIFY(window->isExposed());
        window->update();
        // That something does not happen can only be checked by waiting a fixed time.
        QTest::qWait(200);
        QCOMPARE(seen.calls, 1);

        PlkViewControllerDestroy(controller);
        QVERIFY(!appWindow());
    }

    // Quitting while the shown window is still drawing, with a frame callback waiting:
    // the window, its render thread and the frame watch go before the engine, again and
    // again in one process, and the callback never comes after the end.
    void destroyedWhileDrawingAgainAndAgain()
    {
        // The round number is also the pause in milliseconds between updates, 0 to 4, so the
        // window is destroyed at varying points of its drawing.
        for (int round = 0; round < 5; ++round) {
            PlkViewControllerRef controller = startApp(Project(), 640, 480);
            QVERIFY(controller);
            PlkEngineRef engine = PlkViewControllerGetEngine(controller);
            PLK_REGISTER_PLUGINS(engine);
            PlkViewShow(PlkViewControllerGetView(controller));
            QQuickWindow *window = appWindow();
            QVERIFY(window);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            int calls = 0;
            PlkEngineSetNextFrameCallback(
                engine, [](void *data) { ++*static_cast<int *>(data); }, &calls);
            for (int frame = 0; frame < 10; ++frame) {
                window->update();
                QTest::qWait(round);
            }
            // Taken before the second callback is set. Whether the first one has fired by now does
            // not matter; only calls after this point count.
            const int before = calls;
            PlkEngineSetNextFrameCallback(
                engine, [](void *data) { ++*static_cast<int *>(data); }, &calls);
            // Asks for a frame and destroys the controller without going back to the event loop,
            // so the second callback is still waiting when the engine goes.
            window->update();
            PlkViewControllerDestroy(controller);
            QVERIFY(!appWindow());
            // Lets any call still queued arrive while calls is in scope, so that it would be
            // counted.
            QTest::qWait(50);
            QCOMPARE(calls, before);
        }
    }

    // The six plug-ins in their order, each answering on its own channel; the
    // messenger goes unavailable with its engine.
    void pluginsRegisterInOrder()
    {
        PlkViewControllerRef controller = startApp(Project(), 640, 480);
        QVERIFY(controller);
        PlkEngineRef engine = PlkViewControllerGetEngine(controller);
        PLK_REGISTER_PLUGINS(engine);
        const std::vector<std::string> expected{"ConnectivityPlugin", "FileSelectorPlugin", "SecureStoragePlugin",
                                                "GeolocationPlugin",  "SharePlugin",        "UrlLauncherPlugin"};
        QVERIFY(plkRegistrarNames(engine) == expected);

        // Takes a reference of its own because the messenger is used after the engine has gone;
        // PlkMessengerRelease at the end gives it back.
        PlkMessengerRef messenger = PlkMessengerAddRef(PlkEngineGetMessenger(engine));
        const QString types = ask(messenger, "plocktorn/connectivity", "check");
        // The answer depends on the machine's network, so only its form is checked: "none" alone
        // or a comma-separated list. "ethernet,wifi" matches, "none,wifi" does not.
        QVERIFY2(QRegularExpression(QStringLiteral("^(none|(ethernet|wifi|other)(,(ethernet|wifi|other))*)$"))
                     .match(types)
                     .hasMatch(),
                 qPrintable(types));
        QCOMPARE(ask(messenger, "plocktorn/geolocation", "isAvailable"), QStringLiteral("false"));
        // A request is the method name, a newline and then the argument. Here the folder comes
        // back unchanged because it exists.
        QCOMPARE(ask(messenger, "plocktorn/file_selector", "initialDirectory\n" + env->dir.path().toUtf8()),
                 env->dir.path());
        QCOMPARE(ask(messenger, "plocktorn/url_launcher", "launch\nfile:///etc/passwd"),
                 QStringLiteral("error: not a web address"));
        QCOMPARE(ask(messenger, "plocktorn/share", "shareFiles\n/nonexistent/ad.txt"),
                 QStringLiteral("error: no such file"));
        QCOMPARE(ask(messenger, "plocktorn/secure_storage", "frobnicate\nkey"),
                 QStringLiteral("error: unknown method"));
        // No plug-in listens on this channel, so the reply callback does not run and the
        // placeholder text stays.
        QCOMPARE(ask(messenger, "plocktorn/nothing-here", "check"), QStringLiteral("(no answer)"));
        QVERIFY(PlkMessengerIsAvailable(messenger));

        PlkViewControllerDestroy(controller);
        QVERIFY(!PlkMessengerIsAvailable(messenger));
        QCOMPARE(ask(messenger, "plocktorn/geolocation", "isAvailable"), QStringLiteral("(no answer)"));
        PlkMessengerRelease(messenger);
    }

    // The secure-storage plug-in stores in the platform's credential store (here the
    // private keyring of the test run).
    void secureStorageChannelRoundTrip()
    {
        PlkViewControllerRef controller = startApp(Project(), 320, 240);
        QVERIFY(controller);
        PlkEngineRef engine = PlkViewControllerGetEngine(controller);
        PLK_REGISTER_PLUGINS(engine);
        PlkMessengerRef messenger = PlkEngineGetMessenger(engine);
        const char *channel = "plocktorn/secure_storage";
        // The steps build on each other and must keep their order. After the method, the first
        // newline ends the key and the rest is the value, so "rad ett\nrad två" is one value of
        // two lines. The "value" line in a reply tells a stored value from "absent".
        const struct {
            QByteArray request;
            QString answer;
        } steps[] = {
            {"write\nengine-test\nrad ett\nrad två", "ok"},
            {"read\nengine-test", "value\nrad ett\nrad två"},
            {"delete\nengine-test", "ok"},
            {"read\nengine-test", "absent"},
            {"read\n", "error: no key"},
        };
        for (const auto &step : steps) {
            // The store answers later, through the event loop, hence askLater and the retry. The
            // next request is sent only after this answer has come, so a read cannot overtake its
            // write.
            const auto answer = askLater(messenger, channel, step.request);
            QTRY_COMPARE_WITH_TIMEOUT(*answer, step.answer, 10000);
        }
        PlkViewControllerDestroy(controller);
    }

    // A failing service is printed on the console; the rest are still registered.
    void failingServiceIsPrintedAndTheOthersRegister()
    {
        std::vector<AppServices::Registration> registrations = AppServices::standard();
        QCOMPARE(registrations.size(), size_t(8));
        QStringList expected;
        for (const auto &r : registrations)
            expected.append(r.name);
        QCOMPARE(expected,
                 QStringList({"file_selector", "secure_storage", "image_picker", "package_info", "path_provider",
                              "share", "shared_preferences", "url_launcher"}));
        // Index 2 is image_picker in the list just checked. It lies in the middle, so there are
        // services to register both before and after the failure.
        registrations[2].install = [](AppServices &) { throw std::runtime_error("no pictures folder"); };
        expected.removeAt(2);

        // A temporary file stands in for the console so that the printed text can be read back.
        std::FILE *console = std::tmpfile();
        AppServices services;
        // The return value counts the successes: eight registrations less the one that throws.
        QCOMPARE(services.registerAll(registrations, console), 7);
        QCOMPARE(services.registered(), expected);
        QVERIFY(services.secrets && services.urls);
        QCOMPARE(services.version, QStringLiteral("0.33.7+337"));
        // A stream that was written to must be repositioned before it is read, and the message is
        // at its start.
        std::rewind(console);
        char line[256] = {};
        QVERIFY(std::fgets(line, sizeof line, console));
        QCOMPARE(QString::fromUtf8(line),
                 QStringLiteral("Tjänsten image_picker kunde inte registreras: no pictures folder\n"));
        // The failure gives exactly one line and the successes print nothing.
        QVERIFY(!std::fgets(line, sizeof line, console));
        std::fclose(console);
    }

    // No engine without the app library and its entry point.
    void noEngineWithoutTheAppLibrary()
    {
        Project project;
        project.app = QByteArray(PLOCKTORN_APP_DATA) + "/missing.so";
        // Taken after app was changed, since properties() hands out the pointer as it is at the
        // time of the call.
        const PlkProjectProperties properties = project.properties();
        QVERIFY(!PlkEngineCreate(&properties));
        PlkProjectProperties wrongSize = properties;
        wrongSize.struct_size = 8;
        QVERIFY(!PlkEngineCreate(&wrongSize));
    }

private:
    std::unique_ptr<TestEnv> env;
};

// Windows need a GUI application object, which this macro creates. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestEngine)
#include "test_engine.moc"
