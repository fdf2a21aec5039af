/* The UI engine's C interface: what the host program needs of the engine that runs the
 * app library. Plain C, so the Win32 host (and a stand-in engine in its test) can be
 * built with any C or C++ compiler. */
#ifndef PLOCKTORN_ENGINE_H
#define PLOCKTORN_ENGINE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(PLOCKTORN_BUILDING_ENGINE)
#define PLK_ENGINE_API __declspec(dllexport)
#else
#define PLK_ENGINE_API __declspec(dllimport)
#endif
#else
#define PLK_ENGINE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PlkEngine_ *PlkEngineRef;
typedef struct PlkViewController_ *PlkViewControllerRef;
typedef struct PlkView_ *PlkViewRef;
typedef struct PlkMessenger_ *PlkMessengerRef;
typedef struct PlkPluginRegistrar_ *PlkPluginRegistrarRef;
typedef struct PlkResponseHandle_ PlkResponseHandle;

/* The project an engine runs: paths as UTF-8, and the arguments for the app's entry
 * point (UTF-8, without the program name). */
typedef struct {
    size_t struct_size; /* sizeof(PlkProjectProperties) */
    const char *assets_path;
    const char *icu_data_path;
    const char *app_library_path;
    int entrypoint_argc;
    const char *const *entrypoint_argv;
} PlkProjectProperties;

typedef void (*PlkCallback)(void *user_data);

/* Engine. Create answers NULL when the engine cannot start. */
PLK_ENGINE_API PlkEngineRef PlkEngineCreate(const PlkProjectProperties *project);
PLK_ENGINE_API bool PlkEngineDestroy(PlkEngineRef engine);
PLK_ENGINE_API PlkMessengerRef PlkEngineGetMessenger(PlkEngineRef engine);
PLK_ENGINE_API PlkPluginRegistrarRef PlkEngineGetRegistrarForPlugin(PlkEngineRef engine, const char *plugin_name);
/* Called once, on the UI thread, after the next frame that shows the app's content. */
PLK_ENGINE_API void PlkEngineSetNextFrameCallback(PlkEngineRef engine, PlkCallback callback, void *user_data);
PLK_ENGINE_API void PlkEngineReloadSystemFonts(PlkEngineRef engine);

/* View controller: owns its engine from creation on and runs it (which calls the
 * app's entry point). Create answers NULL when there is no engine or no view; the
 * engine then stays the caller's. */
PLK_ENGINE_API PlkViewControllerRef PlkViewControllerCreate(int width, int height, PlkEngineRef engine);
PLK_ENGINE_API void PlkViewControllerDestroy(PlkViewControllerRef controller);
PLK_ENGINE_API PlkEngineRef PlkViewControllerGetEngine(PlkViewControllerRef controller);
PLK_ENGINE_API PlkViewRef PlkViewControllerGetView(PlkViewControllerRef controller);
PLK_ENGINE_API void PlkViewControllerForceRedraw(PlkViewControllerRef controller);
/* Offers a message of the top-level window (HWND, UINT, WPARAM, LPARAM on Windows);
 * answers true when handled, with the message's result in *result. */
PLK_ENGINE_API bool PlkViewControllerHandleTopLevelWindowProc(PlkViewControllerRef controller, void *window,
                                                              unsigned int message, uintptr_t wparam, intptr_t lparam,
                                                              intptr_t *result);

/* The view's native window (an HWND on Windows). */
PLK_ENGINE_API void *PlkViewGetNativeWindow(PlkViewRef view);
/* Dots per inch of a monitor (an HMONITOR on Windows; NULL: the primary one). */
PLK_ENGINE_API unsigned int PlkGetDpiForMonitor(void *monitor);
/* For hosts without a window of their own (Linux): shows the view as the top-level
 * window, and runs the UI thread's loop until the last window has closed. */
PLK_ENGINE_API void PlkViewShow(PlkViewRef view);
PLK_ENGINE_API int PlkRunLoop(void);
/* After the host has reopened stdout and stderr (a new console). */
PLK_ENGINE_API void PlkEngineResyncOutputStreams(void);

/* Messenger: binary messages on named channels, all on the UI thread. */
typedef void (*PlkBinaryReply)(const uint8_t *reply, size_t reply_size, void *user_data);
typedef void (*PlkMessageCallback)(PlkMessengerRef messenger, const char *channel, const uint8_t *message,
                                   size_t message_size, PlkResponseHandle *response, void *user_data);

PLK_ENGINE_API bool PlkMessengerSend(PlkMessengerRef messenger, const char *channel, const uint8_t *message,
                                     size_t message_size);
PLK_ENGINE_API bool PlkMessengerSendWithReply(PlkMessengerRef messenger, const char *channel, const uint8_t *message,
                                              size_t message_size, PlkBinaryReply reply, void *user_data);
/* Answers a message once; every handle must be answered (possibly with no data). */
PLK_ENGINE_API void PlkMessengerSendResponse(PlkMessengerRef messenger, PlkResponseHandle *response,
                                             const uint8_t *data, size_t data_size);
/* NULL callback: removes the channel's handler. */
PLK_ENGINE_API void PlkMessengerSetCallback(PlkMessengerRef messenger, const char *channel, PlkMessageCallback callback,
                                            void *user_data);
PLK_ENGINE_API PlkMessengerRef PlkMessengerAddRef(PlkMessengerRef messenger);
PLK_ENGINE_API void PlkMessengerRelease(PlkMessengerRef messenger);
/* False once the engine behind the messenger has been destroyed. */
PLK_ENGINE_API bool PlkMessengerIsAvailable(PlkMessengerRef messenger);
PLK_ENGINE_API PlkMessengerRef PlkMessengerLock(PlkMessengerRef messenger);
PLK_ENGINE_API void PlkMessengerUnlock(PlkMessengerRef messenger);

/* What a plug-in gets of its registrar. */
PLK_ENGINE_API PlkMessengerRef PlkPluginRegistrarGetMessenger(PlkPluginRegistrarRef registrar);
PLK_ENGINE_API const char *PlkPluginRegistrarGetName(PlkPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif
