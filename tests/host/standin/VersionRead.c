/* Prints the version block of a program ("Name=value" per string, UTF-8), whether it
 * carries icon 101, and what its manifest asks for. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* Reads a program's resources without running it and prints one line per finding. The version
   block is loaded first, and its translation entry gives the key under which the strings are
   looked up; the icon and the manifest are then read from the file mapped as data. The exit code
   is 2 without an argument, 1 when the version block or its translation cannot be read, and
   otherwise 0, even if single values are missing. */
int wmain(int argc, wchar_t **argv)
{
    if (argc < 2)
        return 2;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    if (!size)
        return 1;
    void *block = malloc(size);
    if (!GetFileVersionInfoW(argv[1], 0, size, block))
        return 1;
    struct {
        WORD language, codePage;
    } * translation;
    UINT length = 0;
    if (!VerQueryValueW(block, L"\\VarFileInfo\\Translation", (void **)&translation, &length) || !length)
        return 1;
    const wchar_t *names[]
        = {L"FileVersion", L"ProductVersion", L"FileDescription", L"InternalName", L"ProductName", L"OriginalFilename"};
    for (size_t i = 0; i < sizeof names / sizeof *names; ++i) {
        wchar_t query[128];
        /* The first translation entry picks the string table: language 0x0409 with code page
           0x04b0 gives \StringFileInfo\040904b0\FileVersion. */
        swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language, translation->codePage,
                 names[i]);
        wchar_t *value = NULL;
        UINT chars = 0;
        /* Stays empty when the string is absent, so the line is still printed, with nothing after
           the equals sign. */
        char utf8[256] = "";
        if (VerQueryValueW(block, query, (void **)&value, &chars) && chars)
            WideCharToMultiByte(CP_UTF8, 0, value, -1, utf8, sizeof utf8, NULL, NULL);
        char name[64];
        WideCharToMultiByte(CP_UTF8, 0, names[i], -1, name, sizeof name, NULL, NULL);
        printf("%s=%s\n", name, utf8);
    }
    VS_FIXEDFILEINFO *fixed = NULL;
    if (VerQueryValueW(block, L"\\", (void **)&fixed, &length) && fixed)
        printf("Fixed=%lu.%lu.%lu.%lu\n", (unsigned long)HIWORD(fixed->dwFileVersionMS),
               (unsigned long)LOWORD(fixed->dwFileVersionMS), (unsigned long)HIWORD(fixed->dwFileVersionLS),
               (unsigned long)LOWORD(fixed->dwFileVersionLS));
    HMODULE program = LoadLibraryExW(argv[1], NULL, LOAD_LIBRARY_AS_DATAFILE);
    printf("Icon101=%s\n", program && FindResourceW(program, MAKEINTRESOURCEW(101), RT_GROUP_ICON) ? "yes" : "no");
    HRSRC manifest = program ? FindResourceW(program, MAKEINTRESOURCEW(1), RT_MANIFEST) : NULL;
    char text[8192] = "";
    if (manifest) {
        const DWORD bytes = SizeofResource(program, manifest);
        const void *data = LockResource(LoadResource(program, manifest));
        /* Strictly less, so that a zero is left in text to end the string for strstr; a manifest
           of 8192 bytes or more is not copied and gives three dashes. */
        if (data && bytes < sizeof text)
            memcpy(text, data, bytes);
    }
    printf("Manifest=%s,%s,%s\n", strstr(text, ">PerMonitorV2<") ? "PerMonitorV2" : "-",
           strstr(text, "level=\"asInvoker\"") ? "asInvoker" : "-",
           strstr(text, "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") ? "Windows10" : "-");
    return 0;
}
