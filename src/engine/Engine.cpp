// The UI engine's C interface over Qt Quick: the engine loads the app library, runs its
// entry point in a QML engine, and hands the host the app's window as its view.
#include "AppEntry.h"
#include "EngineQueries.h"
#include "plocktorn_engine.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLibrary>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>

#if defined(Q_OS_WIN)
#include <windows.h>

#include <shellscalingapi.h> // after windows.h
#endif

struct PlkMessenger_ {
    struct Handler {
        PlkMessageCallback callback;
        void *userData;
    };
    std::recursive_mutex mutex;
    std::map<std::string, Handler> handlers;
    std::atomic<int> references{1};
    std::atomic<bool> available{true};
};

struct PlkResponseHandle_ {
    PlkBinaryReply reply = nullptr;
    void *userData = nullptr;
};

struct PlkPluginRegistrar_ {
    std::string name;
    PlkMessengerRef messenger;
};

struct PlkEngine_ {
    std::unique_ptr<QLibrary> app;
    PlkAppRegisterServicesFunction registerServices = nullptr;
    PlkAppEntryFunction entry = nullptr;
    QStringList arguments;
    std::unique_ptr<QQmlEngine> qml;
    PlkMessengerRef messenger = new PlkMessenger_;
    std::vector<std::unique_ptr<PlkPluginRegistrar_>> registrars;
    PlkViewController_ *controller = nullptr;
    // The next-frame callback, waiting for a frame that shows the app's content.
    PlkCallback nextFrame = nullptr;
    void *nextFrameData = nullptr;
};

// Frames that show the app's content, also while the view is not on screen yet (a
// hidden window gets no frames of its own, so those are drawn off screen).
struct PlkViewController_ {
    PlkEngineRef engine = nullptr;
    PlkAppLaunch launch;
    QPointer<QQuickWindow> window;
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    QTimer hiddenFrames;
    int idleTicks = 0;
    std::atomic<bool> contentSynchronised{false};
    std::atomic<bool> firing{false};
#if defined(Q_OS_WIN)
    std::unique_ptr<QWindow> hostWindow;
#endif

    void watchFrames();
    void frameDone();
    void fire();
};

namespace {

// Qt keeps pointers to these for as long as the application lives.
int applicationArgc = 1;
char applicationName[] = "plocktorn";
char *applicationArgv[] = {applicationName, nullptr};

QString fromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

void PlkViewController_::watchFrames()
{
    QQuickWindow *view = window;
    // The scene is judged while it is synchronised (the UI thread waits then), so the
    // frame judged is the frame drawn.
    QObject::connect(
        view, &QQuickWindow::afterSynchronizing, context.get(),
        [this] {
            if (engine->nextFrame && !contentSynchronised)
                contentSynchronised = !launch.showsContent || launch.showsContent();
        },
        Qt::DirectConnection);
    QObject::connect(
        view, &QQuickWindow::frameSwapped, context.get(), [this] { frameDone(); }, Qt::DirectConnection);
    // While hidden, frames are drawn off screen: at once when the scene may show the
    // content, else now and then (layouts are only settled by a frame's polish).
    hiddenFrames.setInterval(8);
    QObject::connect(&hiddenFrames, &QTimer::timeout, context.get(), [this] {
        // A top-level window already shown draws its own first frame once it is exposed
        // (a child shown in a hidden host window is not exposed until the host is shown).
        const bool shownOnItsOwn = window && window->isVisible() && !window->parent();
        if (!window || !engine->nextFrame || window->isExposed() || shownOnItsOwn) {
            hiddenFrames.stop();
            return;
        }
        if (launch.showsContent && !launch.showsContent() && ++idleTicks % 6 != 0)
            return;
        window->grabWindow(); // one frame, off screen; judged while it is synchronised
        frameDone();
    });
}

void PlkViewController_::frameDone()
{
    if (!contentSynchronised || firing.exchange(true))
        return;
    // After the frame, on the UI thread.
    QMetaObject::invokeMethod(
        context.get(), [this] { fire(); }, Qt::QueuedConnection);
}

void PlkViewController_::fire()
{
    PlkCallback callback = engine->nextFrame;
    void *data = engine->nextFrameData;
    engine->nextFrame = nullptr;
    contentSynchronised = false;
    firing = false;
    hiddenFrames.stop();
    if (callback)
        callback(data);
}

extern "C" {

PlkEngineRef PlkEngineCreate(const PlkProjectProperties *project)
{
    if (!project || project->struct_size != sizeof(PlkProjectProperties) || !project->app_library_path)
        return nullptr;
    if (!QGuiApplication::instance())
        new QGuiApplication(applicationArgc, applicationArgv);

    auto engine = std::make_unique<PlkEngine_>();
    engine->app = std::make_unique<QLibrary>(fromUtf8(project->app_library_path));
    if (!engine->app->load()) {
        std::fprintf(stderr, "Kunde inte läsa in appbiblioteket: %s\n", qPrintable(engine->app->errorString()));
        return nullptr;
    }
    engine->registerServices
        = reinterpret_cast<PlkAppRegisterServicesFunction>(engine->app->resolve("plocktorn_register_services"));
    engine->entry = reinterpret_cast<PlkAppEntryFunction>(engine->app->resolve("plocktorn_app_entry"));
    if (!engine->registerServices || !engine->entry) {
        std::fprintf(stderr, "Appbiblioteket saknar sin startpunkt: %s\n", project->app_library_path);
        return nullptr;
    }
    for (int i = 0; i < project->entrypoint_argc; ++i)
        engine->arguments.append(fromUtf8(project->entrypoint_argv[i]));
    return engine.release();
}

bool PlkEngineDestroy(PlkEngineRef engine)
{
    if (!engine)
        return false;
    engine->messenger->available = false;
    engine->qml.reset(); // the app's root and window with it
    // The app library stays loaded: Qt keeps its types and resources for the process.
    PlkMessengerRelease(engine->messenger);
    delete engine;
    return true;
}

PlkMessengerRef PlkEngineGetMessenger(PlkEngineRef engine)
{
    return engine ? engine->messenger : nullptr;
}

PlkPluginRegistrarRef PlkEngineGetRegistrarForPlugin(PlkEngineRef engine, const char *plugin_name)
{
    if (!engine || !plugin_name)
        return nullptr;
    auto registrar = std::make_unique<PlkPluginRegistrar_>();
    registrar->name = plugin_name;
    registrar->messenger = engine->messenger;
    engine->registrars.push_back(std::move(registrar));
    return engine->registrars.back().get();
}

void PlkEngineSetNextFrameCallback(PlkEngineRef engine, PlkCallback callback, void *user_data)
{
    if (!engine)
        return;
    engine->nextFrame = callback;
    engine->nextFrameData = user_data;
    if (engine->controller && engine->controller->window) {
        engine->controller->window->update();
        engine->controller->hiddenFrames.start();
    }
}

void PlkEngineReloadSystemFonts(PlkEngineRef engine)
{
    if (!engine)
        return;
    // Setting the application font again lays every text out anew with the fonts the
    // system now has.
    QGuiApplication::setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

PlkViewControllerRef PlkViewControllerCreate(int width, int height, PlkEngineRef engine)
{
    if (!engine || engine->controller || width <= 0 || height <= 0)
        return nullptr;
    // The app's in-process services first, then its entry point.
    engine->registerServices();
    engine->qml = std::make_unique<QQmlEngine>();
    auto controller = std::make_unique<PlkViewController_>();
    controller->engine = engine;
    if (!engine->entry(engine->qml.get(), &engine->arguments, &controller->launch) || !controller->launch.window) {
        engine->qml.reset();
        return nullptr;
    }
    controller->window = controller->launch.window;
#if defined(Q_OS_WIN)
    // A child of the host's window from the next redraw on; never a window of its own.
    controller->window->setFlags(controller->window->flags() | Qt::FramelessWindowHint);
#endif
    controller->window->resize(width, height);
    controller->window->create();
    controller->watchFrames();
    engine->controller = controller.get();
    // The controller owns the engine from now on.
    return controller.release();
}

void PlkViewControllerDestroy(PlkViewControllerRef controller)
{
    if (!controller)
        return;
    PlkEngineRef engine = controller->engine;
    controller->hiddenFrames.stop();
    // The window first: its render thread is done with it once it is gone, so no frame
    // signal from that thread can still be calling into the context while it goes.
    delete controller->window.data(); // before its QML engine
    controller->context.reset();
    engine->controller = nullptr;
    delete controller;
    PlkEngineDestroy(engine);
}

PlkEngineRef PlkViewControllerGetEngine(PlkViewControllerRef controller)
{
    return controller ? controller->engine : nullptr;
}

PlkViewRef PlkViewControllerGetView(PlkViewControllerRef controller)
{
    return controller && controller->window ? reinterpret_cast<PlkViewRef>(controller) : nullptr;
}

void PlkViewControllerForceRedraw(PlkViewControllerRef controller)
{
    if (!controller || !controller->window)
        return;
#if defined(Q_OS_WIN)
    // The host has made the view its child: Qt is told, so that it draws there.
    HWND parent = GetParent(reinterpret_cast<HWND>(controller->window->winId()));
    if (parent && !controller->hostWindow) {
        controller->hostWindow.reset(QWindow::fromWinId(reinterpret_cast<WId>(parent)));
        controller->window->setParent(controller->hostWindow.get());
        controller->window->setPosition(0, 0);
        controller->window->show();
    }
#endif
    controller->window->update();
    if (controller->engine->nextFrame && !controller->window->isExposed())
        controller->hiddenFrames.start();
}

bool PlkViewControllerHandleTopLevelWindowProc(PlkViewControllerRef controller, void *window, unsigned int message,
                                               uintptr_t wparam, intptr_t lparam, intptr_t *result)
{
    // Qt follows the top-level window's messages through its own child window.
    (void)controller, (void)window, (void)message, (void)wparam, (void)lparam, (void)result;
    return false;
}

void *PlkViewGetNativeWindow(PlkViewRef view)
{
    auto *controller = reinterpret_cast<PlkViewControllerRef>(view);
    return controller && controller->window ? reinterpret_cast<void *>(controller->window->winId()) : nullptr;
}

unsigned int PlkGetDpiForMonitor(void *monitor)
{
#if defined(Q_OS_WIN)
    UINT x = 96, y = 96;
    HMONITOR handle
        = monitor ? static_cast<HMONITOR>(monitor) : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (GetDpiForMonitor(handle, MDT_EFFECTIVE_DPI, &x, &y) == S_OK)
        return x;
    return 96;
#else
    // Elsewhere the monitor is a QScreen.
    const QScreen *screen = monitor ? static_cast<QScreen *>(monitor) : QGuiApplication::primaryScreen();
    if (!screen)
        return 96;
    return static_cast<unsigned int>(screen->logicalDotsPerInch() * screen->devicePixelRatio() + 0.5);
#endif
}

void PlkEngineResyncOutputStreams(void)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::ios::sync_with_stdio(true);
}

void PlkViewShow(PlkViewRef view)
{
    auto *controller = reinterpret_cast<PlkViewControllerRef>(view);
    if (controller && controller->window)
        controller->window->show();
}

int PlkRunLoop(void)
{
    return QGuiApplication::instance() ? QGuiApplication::exec() : 1;
}

bool PlkMessengerSend(PlkMessengerRef messenger, const char *channel, const uint8_t *message, size_t message_size)
{
    return PlkMessengerSendWithReply(messenger, channel, message, message_size, nullptr, nullptr);
}

bool PlkMessengerSendWithReply(PlkMessengerRef messenger, const char *channel, const uint8_t *message,
                               size_t message_size, PlkBinaryReply reply, void *user_data)
{
    if (!messenger || !channel || !messenger->available)
        return false;
    PlkMessenger_::Handler handler{};
    {
        std::lock_guard lock(messenger->mutex);
        auto found = messenger->handlers.find(channel);
        if (found == messenger->handlers.end())
            return false;
        handler = found->second;
    }
    auto *response = new PlkResponseHandle_{reply, user_data};
    handler.callback(messenger, channel, message, message_size, response, handler.userData);
    return true;
}

void PlkMessengerSendResponse(PlkMessengerRef messenger, PlkResponseHandle *response, const uint8_t *data,
                              size_t data_size)
{
    (void)messenger;
    if (!response)
        return;
    if (response->reply)
        response->reply(data, data_size, response->userData);
    delete response;
}

void PlkMessengerSetCallback(PlkMessengerRef messenger, const char *channel, PlkMessageCallback callback,
                             void *user_data)
{
    if (!messenger || !channel)
        return;
    std::lock_guard lock(messenger->mutex);
    if (callback)
        messenger->handlers[channel] = {callback, user_data};
    else
        messenger->handlers.erase(channel);
}

PlkMessengerRef PlkMessengerAddRef(PlkMessengerRef messenger)
{
    if (messenger)
        ++messenger->references;
    return messenger;
}

void PlkMessengerRelease(PlkMessengerRef messenger)
{
    if (messenger && --messenger->references == 0)
        delete messenger;
}

bool PlkMessengerIsAvailable(PlkMessengerRef messenger)
{
    return messenger && messenger->available;
}

PlkMessengerRef PlkMessengerLock(PlkMessengerRef messenger)
{
    if (messenger)
        messenger->mutex.lock();
    return messenger;
}

void PlkMessengerUnlock(PlkMessengerRef messenger)
{
    if (messenger)
        messenger->mutex.unlock();
}

PlkMessengerRef PlkPluginRegistrarGetMessenger(PlkPluginRegistrarRef registrar)
{
    return registrar ? registrar->messenger : nullptr;
}

const char *PlkPluginRegistrarGetName(PlkPluginRegistrarRef registrar)
{
    return registrar ? registrar->name.c_str() : nullptr;
}

} // extern "C"

std::vector<std::string> plkRegistrarNames(PlkEngineRef engine)
{
    std::vector<std::string> names;
    if (engine) {
        for (const auto &registrar : engine->registrars)
            names.push_back(registrar->name);
    }
    return names;
}
