#pragma once

#include "plocktorn_engine.h"

#include <windows.h>

#include <string>
#include <vector>

// The project the engine runs: the data folder beside the program and the arguments
// for the app's entry point.
struct HostProject {
    std::string assetsPath;
    std::string icuDataPath;
    std::string appLibraryPath;
    std::vector<std::string> arguments; // UTF-8

    static HostProject besideProgram(const std::vector<std::string> &arguments);
};

// UTF-16 to UTF-8; a text that cannot be converted becomes empty.
std::string toUtf8(const wchar_t *text);
// The command line's arguments after the program name, as UTF-8.
std::vector<std::string> commandLineArguments();

// The main window: hidden until the engine's first frame, with the engine's view as its
// only child content.
class MainWindow {
public:
    explicit MainWindow(const HostProject &project);
    ~MainWindow();
    MainWindow(const MainWindow &) = delete;
    MainWindow &operator=(const MainWindow &) = delete;

    // False when the window or the engine's view could not be made; no window is left.
    bool create(const wchar_t *title, POINT origin, SIZE size);
    void setQuitOnClose(bool quit) { m_quitOnClose = quit; }
    HWND handle() const { return m_window; }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handleMessage(UINT message, WPARAM wparam, LPARAM lparam);
    bool startEngine();
    void applyTheme();
    void fitChildContent();
    void destroyEngine();

    HostProject m_project;
    HWND m_window = nullptr;
    HWND m_child = nullptr;
    bool m_quitOnClose = false;
    PlkViewControllerRef m_controller = nullptr;
};
