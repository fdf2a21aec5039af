// plocktorn.exe: opens the main window, starts the UI engine with the app library,
// registers the native plug-ins and runs the message loop until the window closes.
#include "MainWindow.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace {

// Output goes to the console the program was started from; a console of its own is
// opened only under a debugger. A program of the Windows subsystem starts with no
// standard streams, so they are opened on the console either way.
void attachConsole()
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && !(IsDebuggerPresent() && AllocConsole()))
        return;
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) == 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) == 0)
        _dup2(_fileno(stderr), 2);
    std::ios::sync_with_stdio();
    PlkEngineResyncOutputStreams();
}

} // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    attachConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    const HostProject project = HostProject::besideProgram(commandLineArguments());
    int exitCode = 0;
    {
        MainWindow window(project);
        if (!window.create(L"Plocktornet", POINT{10, 10}, SIZE{1280, 720})) {
            exitCode = 1;
        } else {
            window.setQuitOnClose(true);
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }
    CoUninitialize();
    return exitCode;
}
