/* A stand-in for the UI engine library, for testing the host program under Wine. It
 * draws nothing of the app: it records what the host asks of it in a log file
 * (PLOCKTORN_STANDIN_LOG) and is steered by the environment:
 *   PLOCKTORN_STANDIN_DPI        the DPI it answers for every monitor (default 96)
 *   PLOCKTORN_STANDIN_FAIL_VIEW  make no view controller
 *   PLOCKTORN_STANDIN_SET_LIGHT  after the first frame, store this AppsUseLightTheme
 *                                value and tell the window the colourisation changed
 *   PLOCKTORN_STANDIN_POKE       after the first frame, send the window a font change
 *                                and a DPI change to 200, 100, 1600 x 900
 *   PLOCKTORN_STANDIN_CLOSE      close the window after the first frame */
#define PLOCKTORN_BUILDING_ENGINE
#include "StandInLog.h"
#include "plocktorn_engine.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* Posted to the view by PlkViewControllerForceRedraw and turned into a call to frame() by
   viewProc, so a frame runs only when the message loop gets round to it. */
#define FRAME_MESSAGE (WM_APP + 1)

struct PlkEngine_ {
    int destroyed;
    /* Holds at most one pending callback. frame() clears it when it fires, so the host must set it
       again to hear of a later frame. */
    PlkCallback nextFrame;
    void *nextFrameData;
    struct PlkViewController_ *controller;
};
struct PlkPluginRegistrar_ {
    char name[64];
};
struct PlkViewController_ {
    /* Owned once the controller exists: PlkViewControllerDestroy destroys the engine too. */
    PlkEngineRef engine;
    HWND view;
    int frames;
};

/* Slots are handed out in order and not given back, so registrar pointers stay valid after an
   engine is destroyed, and the limit of 16 counts across all engines in the process. */
static struct PlkPluginRegistrar_ registrars[16];
static int registrarCount;
/* Only its address matters: it gives a non-null messenger handle, which PlkMessengerIsAvailable
   reports as available. */
static int messengerToken;

/* A variable that is set but empty counts as unset, while "0" counts as set. That lets
   PLOCKTORN_STANDIN_SET_LIGHT=0 store a zero. */
static int environmentSet(const char *name)
{
    const char *value = getenv(name);
    return value && *value;
}

/* Logs the position in screen coordinates, then width and height rather than the far corner: a
   window from 200,100 to 1800,1000 reads 200,100,1600x900. */
static void logWindow(const char *what, HWND window)
{
    RECT rect;
    GetWindowRect(window, &rect);
    standInLog("%s visible=%d rect=%ld,%ld,%ldx%ld", what, IsWindowVisible(window) ? 1 : 0, rect.left, rect.top,
               rect.right - rect.left, rect.bottom - rect.top);
}

static void setLightTheme(DWORD value)
{
    HKEY key;
    /* Creates the key if it is absent and opens it otherwise. On failure the value is left alone,
       and frame() still sends its message. */
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                        NULL, 0, KEY_SET_VALUE, NULL, &key, NULL)
        != ERROR_SUCCESS)
        return;
    RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, (const BYTE *)&value, sizeof value);
    RegCloseKey(key);
}

/* One frame: nothing is drawn, but it counts as shown content, so the frame callback
 * fires after it, as the real engine's does. */
static void frame(struct PlkViewController_ *controller)
{
    /* While the view is top-level this returns the view itself. Once the host has made it a child
       it returns the host's outer window, which is what child-of-host tests. */
    HWND root = GetAncestor(controller->view, GA_ROOT);
    ++controller->frames;
    standInLog("frame %d child-of-host=%d host-visible=%d", controller->frames, root != controller->view,
               IsWindowVisible(root) ? 1 : 0);
    PlkEngineRef engine = controller->engine;
    /* With no callback pending, the frame is only counted and logged. The environment-driven steps
       below therefore run only after a frame that had a callback. */
    if (!engine->nextFrame)
        return;
    PlkCallback callback = engine->nextFrame;
    /* Cleared before the call, so a callback that registers another one does not have it wiped out
       on return. */
    engine->nextFrame = NULL;
    logWindow("before-callback", root);
    callback(engine->nextFrameData);
    logWindow("after-callback", root);
    if (environmentSet("PLOCKTORN_STANDIN_SET_LIGHT")) {
        /* Stored before the message is sent, so a handler that reads the registry already finds
           the new value. */
        setLightTheme((DWORD)atoi(getenv("PLOCKTORN_STANDIN_SET_LIGHT")));
        standInLog("colourisation-changed");
        SendMessageW(root, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    }
    if (environmentSet("PLOCKTORN_STANDIN_POKE")) {
        SendMessageW(root, WM_FONTCHANGE, 0, 0);
        /* RECT takes edges, not sizes: 200 + 1600 = 1800 and 100 + 900 = 1000. */
        RECT suggested = {200, 100, 1800, 1000};
        /* 120 is 125 % of the usual 96 DPI. SendMessageW returns only after the window has handled
           the message, so passing a pointer to a local is sound and the size can be checked
           straight afterwards. */
        SendMessageW(root, WM_DPICHANGED, MAKEWPARAM(120, 120), (LPARAM)&suggested);
        logWindow("after-dpi-change", root);
        RECT client, view;
        GetClientRect(root, &client);
        GetClientRect(controller->view, &view);
        /* Client rectangles start at 0,0, so this compares sizes only, not where the view sits in
           its parent. */
        standInLog("view-fills-client=%d", EqualRect(&client, &view) ? 1 : 0);
    }
    if (environmentSet("PLOCKTORN_STANDIN_CLOSE"))
        PostMessageW(root, WM_CLOSE, 0, 0);
}

static LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == FRAME_MESSAGE) {
        /* The pointer is stored only after CreateWindowExW returns. Messages that arrive during
           creation do not read it, as only FRAME_MESSAGE does. */
        frame((struct PlkViewController_ *)GetWindowLongPtrW(window, GWLP_USERDATA));
        return 0;
    }
    if (message == WM_SETFOCUS)
        standInLog("view-focused");
    return DefWindowProcW(window, message, wparam, lparam);
}

static void logText(const char *key, const char *text)
{
    standInLog("%s=%s", key, text ? text : "(null)");
}

PlkEngineRef PlkEngineCreate(const PlkProjectProperties *project)
{
    /* A size mismatch means the caller was built against another layout, so no field is read or
       logged. */
    if (!project || project->struct_size != sizeof *project)
        return NULL;
    logText("assets", project->assets_path);
    logText("icu", project->icu_data_path);
    logText("app", project->app_library_path);
    for (int i = 0; i < project->entrypoint_argc; ++i) {
        /* In hexadecimal, so the log shows the very bytes that arrived. */
        char hex[1024] = "";
        /* Unsigned, so bytes above 7f print as two digits and are not sign-extended. The UTF-8
           bytes c3 a9 log as c3a9. */
        const unsigned char *bytes = (const unsigned char *)project->entrypoint_argv[i];
        /* Stops at 500 bytes: 1000 digits and the terminator fit in hex[1024]. An empty argument
           is logged as "-". */
        for (size_t j = 0; bytes[j] && j < 500; ++j)
            sprintf(hex + 2 * j, "%02x", bytes[j]);
        standInLog("arg %d %s", i, hex[0] ? hex : "-");
    }
    struct PlkEngine_ *engine = calloc(1, sizeof *engine);
    return engine;
}

bool PlkEngineDestroy(PlkEngineRef engine)
{
    standInLog("engine-destroy");
    free(engine);
    return true;
}

PlkMessengerRef PlkEngineGetMessenger(PlkEngineRef engine)
{
    (void)engine;
    return (PlkMessengerRef)&messengerToken;
}

PlkPluginRegistrarRef PlkEngineGetRegistrarForPlugin(PlkEngineRef engine, const char *plugin_name)
{
    (void)engine;
    if (registrarCount == 16)
        return NULL;
    struct PlkPluginRegistrar_ *registrar = &registrars[registrarCount++];
    /* Names over 63 bytes are cut in the registrar, though the log line shows them whole. */
    snprintf(registrar->name, sizeof registrar->name, "%s", plugin_name);
    standInLog("registrar %s", plugin_name);
    return registrar;
}

void PlkEngineSetNextFrameCallback(PlkEngineRef engine, PlkCallback callback, void *user_data)
{
    standInLog("next-frame-callback-set");
    engine->nextFrame = callback;
    engine->nextFrameData = user_data;
}

void PlkEngineReloadSystemFonts(PlkEngineRef engine)
{
    (void)engine;
    standInLog("fonts-reloaded");
}

PlkViewControllerRef PlkViewControllerCreate(int width, int height, PlkEngineRef engine)
{
    standInLog("view-controller %dx%d", width, height);
    /* Leaves before anything is allocated, and the engine is neither kept nor freed on this path. */
    if (environmentSet("PLOCKTORN_STANDIN_FAIL_VIEW"))
        return NULL;
    /* A window class can be registered only once per process, so later controllers reuse it. A
       failed registration leaves this at zero and is tried again. */
    static int registered;
    if (!registered) {
        WNDCLASSW windowClass = {0};
        windowClass.lpfnWndProc = viewProc;
        windowClass.hInstance = GetModuleHandleW(NULL);
        windowClass.lpszClassName = L"PLOCKTORN_STANDIN_VIEW";
        registered = RegisterClassW(&windowClass) != 0;
    }
    struct PlkViewController_ *controller = calloc(1, sizeof *controller);
    controller->engine = engine;
    /* Hidden and top-level until the host makes it its child. */
    controller->view = CreateWindowExW(0, L"PLOCKTORN_STANDIN_VIEW", L"", WS_POPUP, 0, 0, width, height, NULL, NULL,
                                       GetModuleHandleW(NULL), NULL);
    SetWindowLongPtrW(controller->view, GWLP_USERDATA, (LONG_PTR)controller);
    engine->controller = controller;
    return controller;
}

void PlkViewControllerDestroy(PlkViewControllerRef controller)
{
    standInLog("view-controller-destroy");
    /* Destroying a parent window destroys its children, so the view may already be gone if the
       host's window went first. */
    if (IsWindow(controller->view))
        DestroyWindow(controller->view);
    /* Must come before the free, since the engine pointer is read from the controller. */
    PlkEngineDestroy(controller->engine);
    free(controller);
}

PlkEngineRef PlkViewControllerGetEngine(PlkViewControllerRef controller)
{
    return controller->engine;
}

PlkViewRef PlkViewControllerGetView(PlkViewControllerRef controller)
{
    /* The view handle is the controller pointer under another type, so it needs no release of its
       own. PlkViewGetNativeWindow casts it back. */
    return (PlkViewRef)controller;
}

void PlkViewControllerForceRedraw(PlkViewControllerRef controller)
{
    standInLog("force-redraw");
    /* The frame comes later on the UI thread, as a real engine's would. */
    PostMessageW(controller->view, FRAME_MESSAGE, 0, 0);
}

bool PlkViewControllerHandleTopLevelWindowProc(PlkViewControllerRef controller, void *window, unsigned int message,
                                               uintptr_t wparam, intptr_t lparam, intptr_t *result)
{
    (void)controller, (void)window, (void)wparam, (void)lparam, (void)result;
    if (message == WM_FONTCHANGE)
        standInLog("offered-font-change");
    /* Reports every message as not handled and leaves the result untouched. */
    return false;
}

void *PlkViewGetNativeWindow(PlkViewRef view)
{
    return ((struct PlkViewController_ *)view)->view;
}

unsigned int PlkGetDpiForMonitor(void *monitor)
{
    const char *dpi = getenv("PLOCKTORN_STANDIN_DPI");
    standInLog("dpi-asked monitor=%d", monitor != NULL);
    /* An unset or empty variable gives 96. Text that is not a number gives 0, as atoi does. */
    return dpi && *dpi ? (unsigned int)atoi(dpi) : 96;
}

void PlkEngineResyncOutputStreams(void)
{
    standInLog("output-resynced");
}

bool PlkMessengerSend(PlkMessengerRef m, const char *c, const uint8_t *msg, size_t n)
{
    (void)m, (void)c, (void)msg, (void)n;
    return false;
}
bool PlkMessengerSendWithReply(PlkMessengerRef m, const char *c, const uint8_t *msg, size_t n, PlkBinaryReply r,
                               void *u)
{
    (void)m, (void)c, (void)msg, (void)n, (void)r, (void)u;
    return false;
}
void PlkMessengerSendResponse(PlkMessengerRef m, PlkResponseHandle *h, const uint8_t *d, size_t n)
{
    (void)m, (void)h, (void)d, (void)n;
}
void PlkMessengerSetCallback(PlkMessengerRef m, const char *c, PlkMessageCallback cb, void *u)
{
    (void)m, (void)cb, (void)u;
    /* Only the channel name is logged. The callback is not kept, so no message ever reaches it. */
    standInLog("channel %s", c);
}
PlkMessengerRef PlkMessengerAddRef(PlkMessengerRef m)
{
    /* There is no reference count: the token is static, so release and unlock have nothing to do. */
    return m;
}
void PlkMessengerRelease(PlkMessengerRef m)
{
    (void)m;
}
bool PlkMessengerIsAvailable(PlkMessengerRef m)
{
    return m != NULL;
}
PlkMessengerRef PlkMessengerLock(PlkMessengerRef m)
{
    return m;
}
void PlkMessengerUnlock(PlkMessengerRef m)
{
    (void)m;
}

PlkMessengerRef PlkPluginRegistrarGetMessenger(PlkPluginRegistrarRef registrar)
{
    (void)registrar;
    return (PlkMessengerRef)&messengerToken;
}

const char *PlkPluginRegistrarGetName(PlkPluginRegistrarRef registrar)
{
    /* Accepts the null that PlkEngineGetRegistrarForPlugin returns when its slots run out. */
    return registrar ? registrar->name : "(none)";
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance, (void)reserved;
    /* Logs at unload whether a top-level window of the host's class still exists; 0 means none was
       found. */
    if (reason == DLL_PROCESS_DETACH)
        standInLog("exit host-windows=%d", FindWindowW(L"PLOCKTORN_HOST_WINDOW", NULL) != NULL);
    return TRUE;
}
