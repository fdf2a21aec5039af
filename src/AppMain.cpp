#include "AppMain.h"

#include "AppServices.h"
#include "PlocktornApp.h"
#include "engine/AppEntry.h"
#include "models/CurrentVersion.h"
#include "platform/SecretStore.h"
#include "screens/Navigation.h"
#include "views/Accessibility.h"
#include "views/IconProvider.h"
#include "views/ImageCache.h"
#include "views/KeyboardFocus.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

void configureApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Plocktornet"));
    QCoreApplication::setApplicationName(QStringLiteral("Plocktornet"));
    QCoreApplication::setApplicationVersion(currentVersion());
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Plocktornet"));
    // Ties the window to the installed desktop entry (its name and icon on Wayland).
    QGuiApplication::setDesktopFileName(QStringLiteral("se.plocktornet.Plocktornet"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    KeyboardFocus::install();
}

void configureEngine(QQmlEngine &engine)
{
    Accessibility::maskPasswords();
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
    FindImageProvider::installOn(&engine);
}

namespace {

bool showsScreen(QQuickItem *item, const QObject *screen)
{
    if (!item->isVisible())
        return false;
    if (item->property("screen").value<QObject *>() == screen && item->width() > 0)
        return true;
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.begin(), children.end(), [screen](QQuickItem *c) { return showsScreen(c, screen); });
}

// Does the scene being synchronised show what the boot decided (the first screen's
// page with its rows, or the failure page)?
bool showsBootDecision(QQuickWindow *window, PlocktornApp *root)
{
    const Bootstrap *boot = root->bootstrap();
    if (!boot || boot->phase() == Bootstrap::Phase::Loading)
        return false;
    if (boot->phase() == Bootstrap::Phase::Failed)
        return true;
    const Screen *top = boot->navigator()->top();
    if (!top || !showsScreen(window->contentItem(), top))
        return false;
    // The home counts once it shows what its first refresh brought (its rows), or once
    // that refresh has taken longer than a start may wait.
    const QVariant settled = top->property("settled");
    return !settled.isValid() || settled.toBool();
}

// The app's view of the first frame: whether the scene being synchronised shows the
// boot decision. For checking what that frame showed, a picture of the same scene is
// saved to PLOCKTORN_FIRST_FRAME_SHOT once it does.
std::function<bool()> showsContent(QQuickWindow *window, PlocktornApp *root)
{
    const QString shot = qEnvironmentVariable("PLOCKTORN_FIRST_FRAME_SHOT");
    auto taken = std::make_shared<std::atomic<bool>>(false);
    return [window, root, shot, taken] {
        const bool shows = showsBootDecision(window, root);
        if (shows && !shot.isEmpty() && !taken->exchange(true))
            QMetaObject::invokeMethod(
                window, [window, shot] { window->grabWindow().save(shot); }, Qt::QueuedConnection);
        return shows;
    };
}

} // namespace

extern "C" PLOCKTORN_EXPORT int plocktorn_register_services()
{
    // Once per process, however many engines start the library.
    static const int registered = appServices().registerAll(AppServices::standard(), stderr);
    return registered;
}

extern "C" PLOCKTORN_EXPORT bool plocktorn_app_entry(QQmlEngine *engine, const QStringList *arguments,
                                                     PlkAppLaunch *launch)
{
    // The app reads no command line; the host's arguments are only passed through.
    (void)arguments;
    // Once per process: the style cannot change after the first QML load.
    static const bool configured = (configureApplication(), true);
    (void)configured;
    configureEngine(*engine);
    // The registered secure store when there is one; the root makes its own otherwise.
    SecretStore *secrets = appServices().secrets.get();
    auto *root = secrets ? new PlocktornApp(*secrets, engine) : new PlocktornApp(engine);
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Plocktornet/Main.qml")));
    // Hidden until the host shows it after the first frame of content.
    QObject *object = component.createWithInitialProperties(
        {{QStringLiteral("app"), QVariant::fromValue(root)}, {QStringLiteral("visible"), false}});
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        for (const QQmlError &error : component.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        delete object;
        return false;
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    launch->window = window;
    launch->showsContent = showsContent(window, root);
    return true;
}
