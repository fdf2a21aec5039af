// plocktorn.exe: opens the main window, starts the UI engine with the app library,
// registers the native plug-ins and runs the message loop until the window closes.
#include "MainWindow.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace {

// Output goes to the console the program was started from; a console of its own is
// opened only under a debugger.
void attachConsole()
{
    if (AttachConsole(ATTACH_PARENT_PROCESS) || !IsDebuggerPresent())
        return;
    if (!AllocConsole())
        return;
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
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
