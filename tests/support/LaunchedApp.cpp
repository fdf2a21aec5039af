/*
 * Brings the composed app up in a window for a test; the caller owns app and engine until it
 * passes them to closeApp.
 */
#include "LaunchedApp.h"

#include "TestEnv.h"

#include "Bootstrap.h"
#include "PlocktornApp.h"

#include <QTest>

QQuickWindow *launchApp(SecretStore &secrets, std::unique_ptr<PlocktornApp> &app,
                        std::unique_ptr<QQmlApplicationEngine> &engine)
{
    app = std::make_unique<PlocktornApp>(secrets);
    engine = std::make_unique<QQmlApplicationEngine>();
    QQuickWindow *window = showAppWindow(*engine, *app);
    if (!window)
        return nullptr;
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window))
        return nullptr;
    runTask(app->bootstrap()->finished());
    return window;
}

QStringList closeApp(std::unique_ptr<PlocktornApp> &app, std::unique_ptr<QQmlApplicationEngine> &engine)
{
    // The engine goes first because its window was built on the app; taking warnings last includes
    // those of the teardown.
    engine.reset();
    app.reset();
    return takeWarnings();
}
