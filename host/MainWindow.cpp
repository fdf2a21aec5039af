/*
 * Puts the engine's view inside a plain Win32 window and keeps the two in step from creation to
 * close. create() makes the hidden frame, and startEngine() builds the controller, moves the view
 * into the frame and arranges for it to appear with the next drawn frame. Messages find their
 * object through the pointer that windowProc stores at WM_NCCREATE, and the controller sees them
 * before handleMessage acts. WM_DESTROY cuts the ties between window, object and engine, whichever
 * side began the closing. The window class and the live count are shared by all instances and
 * expect a single thread.
 */
#include "MainWindow.h"

#include "plocktorn_plugins.h"

#include <dwmapi.h>
#include <shellapi.h>

namespace {

constexpr wchar_t windowClassName[] = L"PLOCKTORN_HOST_WINDOW";
constexpr int programIcon = 101;
// Not in every SDK's headers under this name.
constexpr DWORD immersiveDarkModeAttribute = 20;

// Counts MainWindow objects, not open windows; the last one destroyed unregisters the class.
int liveWindows = 0;
bool classRegistered = false;

void enableNonClientDpiScaling(HWND window)
{
    // Only Windows 10 1607 and later have it; looked up so older systems still start.
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return;
    using Function = BOOL(WINAPI *)(HWND);
    auto function = reinterpret_cast<Function>(GetProcAddress(user32, "EnableNonClientDpiScaling"));
    if (function)
        function(window);
    // Gives back only the reference taken above; the program's own use of user32 keeps it loaded.
    FreeLibrary(user32);
}

int scaled(int value, double factor)
{
    // The cast cuts off fractions: 10 at a factor of 1.25 gives 12.
    return static_cast<int>(value * factor);
}

} // namespace

std::string toUtf8(const wchar_t *text)
{
    if (!text || !*text)
        return {};
    // With -1 as the input length the count includes the terminator: "å" gives 3, two bytes and
    // the zero, and the resize below leaves 2. Invalid UTF-16 makes the call return 0 instead of
    // putting in replacement characters.
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string utf8(static_cast<size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, utf8.data(), length, nullptr, nullptr) <= 0)
        return {};
    utf8.resize(static_cast<size_t>(length) - 1); // without the terminator
    return utf8;
}

std::vector<std::string> commandLineArguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t **list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!list)
        return arguments;
    // Starts at 1 to leave out the program name. An argument that cannot be converted stays in the
    // list as an empty string, so the others keep their positions.
    for (int i = 1; i < count; ++i)
        arguments.push_back(toUtf8(list[i]));
    LocalFree(list);
    return arguments;
}

HostProject HostProject::besideProgram(const std::vector<std::string> &arguments)
{
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        // A path that does not fit is cut and the returned length equals the buffer size, so only
        // a smaller length proves it whole. Otherwise the buffer doubles, from 260 to 520 and on,
        // and the call is repeated.
        if (length < program.size()) {
            program.resize(length);
            break;
        }
        program.resize(program.size() * 2);
    }
    // The + 1 keeps the trailing separator, so names can be appended directly.
    const std::wstring folder = program.substr(0, program.find_last_of(L"\\/") + 1);
    const std::wstring data = folder + L"data\\";
    HostProject project;
    project.assetsPath = toUtf8((data + L"assets").c_str());
    project.icuDataPath = toUtf8((data + L"icudtl.dat").c_str());
    project.appLibraryPath = toUtf8((data + L"app.so").c_str());
    project.arguments = arguments;
    return project;
}

MainWindow::MainWindow(const HostProject &project) : m_project(project)
{
    ++liveWindows;
}

MainWindow::~MainWindow()
{
    // DestroyWindow runs the WM_DESTROY branch before it returns, which clears m_window and
    // destroys the engine; the destroyEngine() call below then finds nothing to do. It does the
    // work itself when no window was left.
    if (m_window)
        DestroyWindow(m_window);
    destroyEngine();
    if (--liveWindows == 0 && classRegistered) {
        UnregisterClassW(windowClassName, GetModuleHandleW(nullptr));
        classRegistered = false;
    }
}

bool MainWindow::create(const wchar_t *title, POINT origin, SIZE size)
{
    if (!classRegistered) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(programIcon));
        windowClass.lpszClassName = windowClassName;
        classRegistered = RegisterClassW(&windowClass) != 0;
    }

    const HMONITOR monitor = MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST);
    // 96 DPI is a factor of 1. On a monitor at 144 DPI the factor is 1.5, so a size of 1280 x 720
    // becomes 1920 x 1080 and an origin of 10 becomes 15.
    const double factor = PlkGetDpiForMonitor(monitor) / 96.0;
    // The style lacks WS_VISIBLE, so the window stays hidden. The last argument carries this
    // object to WM_NCCREATE, which arrives before the call returns.
    m_window = CreateWindowW(windowClassName, title, WS_OVERLAPPEDWINDOW, scaled(origin.x, factor),
                             scaled(origin.y, factor), scaled(size.cx, factor), scaled(size.cy, factor), nullptr,
                             nullptr, GetModuleHandleW(nullptr), this);
    if (!m_window)
        return false;
    applyTheme();
    if (!startEngine()) {
        DestroyWindow(m_window);
        return false;
    }
    return true;
}

bool MainWindow::startEngine()
{
    RECT client;
    GetClientRect(m_window, &client);

    // Holds borrowed pointers into m_project.arguments, so those strings must stay unchanged while
    // the array is in use.
    std::vector<const char *> argv;
    for (const std::string &argument : m_project.arguments)
        argv.push_back(argument.c_str());
    PlkProjectProperties project{};
    project.struct_size = sizeof project;
    project.assets_path = m_project.assetsPath.c_str();
    project.icu_data_path = m_project.icuDataPath.c_str();
    project.app_library_path = m_project.appLibraryPath.c_str();
    project.entrypoint_argc = static_cast<int>(argv.size());
    project.entrypoint_argv = argv.data();

    PlkEngineRef engine = PlkEngineCreate(&project);
    if (!engine)
        return false;
    m_controller = PlkViewControllerCreate(client.right - client.left, client.bottom - client.top, engine);
    // Without a controller the engine has to be destroyed directly; the later failure path goes
    // through destroyEngine(), which destroys the controller.
    if (!m_controller) {
        PlkEngineDestroy(engine);
        return false;
    }
    PlkViewRef view = PlkViewControllerGetView(m_controller);
    if (!view) {
        destroyEngine();
        return false;
    }
    PLK_REGISTER_PLUGINS(PlkViewControllerGetEngine(m_controller));

    m_child = static_cast<HWND>(PlkViewGetNativeWindow(view));
    // SetParent does not alter these styles itself, so the view is turned from a popup into a
    // child window first.
    SetWindowLongPtrW(m_child, GWL_STYLE, (GetWindowLongPtrW(m_child, GWL_STYLE) & ~WS_POPUP) | WS_CHILD);
    SetParent(m_child, m_window);
    ShowWindow(m_child, SW_SHOW);
    fitChildContent();
    SetFocus(m_child);

    // Set before the forced redraw, so that frame cannot pass unnoticed. The lambda captures
    // nothing, as a plain function pointer requires, and gets the object as its argument.
    PlkEngineSetNextFrameCallback(
        PlkViewControllerGetEngine(m_controller),
        [](void *window) { ShowWindow(static_cast<MainWindow *>(window)->m_window, SW_SHOWNORMAL); }, this);
    // So that a first frame comes even when the app has nothing pending.
    PlkViewControllerForceRedraw(m_controller);
    return true;
}

void MainWindow::destroyEngine()
{
    if (!m_controller)
        return;
    PlkViewControllerDestroy(m_controller);
    m_controller = nullptr;
    m_child = nullptr;
}

void MainWindow::applyTheme()
{
    DWORD lightTheme = 1;
    DWORD size = sizeof lightTheme;
    const LSTATUS status
        = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                       L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightTheme, &size);
    if (status != ERROR_SUCCESS)
        return;
    // The registry value says whether apps are light, so 0 means dark. When it cannot be read, the
    // return above leaves the title bar as it was.
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(m_window, immersiveDarkModeAttribute, &dark, sizeof dark);
}

void MainWindow::fitChildContent()
{
    if (!m_child)
        return;
    RECT client;
    GetClientRect(m_window, &client);
    MoveWindow(m_child, client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
}

LRESULT CALLBACK MainWindow::windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto *created = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<MainWindow *>(created->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->m_window = window;
        enableNonClientDpiScaling(window);
        return DefWindowProcW(window, message, wparam, lparam);
    }
    auto *self = reinterpret_cast<MainWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Null for messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, and for those
    // after WM_DESTROY has cleared the pointer.
    if (self)
        return self->handleMessage(message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT MainWindow::handleMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
    // A copy, because WM_DESTROY clears the member while the message is still being handled.
    HWND window = m_window;
    if (m_controller) {
        intptr_t result = 0;
        if (PlkViewControllerHandleTopLevelWindowProc(m_controller, window, message, wparam, lparam, &result))
            return result;
    }
    if (message == WM_FONTCHANGE && m_controller)
        PlkEngineReloadSystemFonts(PlkViewControllerGetEngine(m_controller));

    switch (message) {
    case WM_DESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        m_window = nullptr;
        destroyEngine();
        // The flag is false until the owner sets it, so a window destroyed by a failed create()
        // posts no quit message.
        if (m_quitOnClose)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        const RECT *suggested = reinterpret_cast<const RECT *>(lparam);
        // Windows suggests a rectangle already scaled for the new DPI. A changed size brings
        // WM_SIZE, which refits the child.
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        fitChildContent();
        return 0;
    case WM_ACTIVATE:
        // Keyboard input belongs to the engine's view; default handling would give the focus to
        // the frame.
        if (m_child)
            SetFocus(m_child);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTheme();
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}
