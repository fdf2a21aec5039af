#include "AppMain.h"

#include "AppServices.h"
#include "PlocktornApp.h"
#include "engine/AppEntry.h"
#include "models/CurrentVersion.h"
#include "platform/SecretStore.h"
#include "screens/StackNavigator.h"
#include "views/Accessibility.h"
#include "views/IconProvider.h"
#include "views/ImageCache.h"
#include "views/KeyboardFocus.h"

#include <algorithm>
#include <cstdio>

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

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

// Runs the event loop until the window's QML has loaded and the boot has decided, or
// until the decision has taken the busy delay longer than the QML (the window is then
// made with the busy circle).
void awaitFirstPage(const QQmlComponent &component, const Bootstrap &boot)
{
    QEventLoop loop;
    QTimer patience;
    patience.setSingleShot(true);
    bool waited = false;
    const auto done = [&] { return !component.isLoading() && (boot.phase() != Bootstrap::Phase::Loading || waited); };
    const auto check = [&] {
        if (done())
            loop.quit();
        else if (!component.isLoading() && !patience.isActive())
            patience.start(Bootstrap::busyDelayMs);
    };
    QObject::connect(&component, &QQmlComponent::statusChanged, &loop, check);
    QObject::connect(&boot, &Bootstrap::phaseChanged, &loop, check);
    QObject::connect(&patience, &QTimer::timeout, &loop, [&] {
        waited = true;
        check();
    });
    check();
    if (!done())
        loop.exec();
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
    // The window's QML loads while the boot decides (the secure-store read needs the event
    // loop), so the window is made with the decided page and its first frame shows it.
    QQmlComponent component(engine);
    component.loadUrl(QUrl(QStringLiteral("qrc:/qt/qml/Plocktornet/Main.qml")), QQmlComponent::Asynchronous);
    awaitFirstPage(component, *root->bootstrap());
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
    launch->showsContent = [window, root] { return showsBootDecision(window, root); };
    return true;
}
