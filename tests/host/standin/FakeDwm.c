/* Records the title-bar attribute the host sets; placed beside the program in the test
 * and preferred over Wine's own with WINEDLLOVERRIDES=dwmapi=n. */
#include "StandInLog.h"

#include <windows.h>

__declspec(dllexport) HRESULT WINAPI DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
    (void)window;
    if (size == sizeof(BOOL))
        standInLog("dwm attribute=%lu value=%d", (unsigned long)attribute, *(const BOOL *)value);
    return S_OK;
}
