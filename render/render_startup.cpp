/*
 * Loads two component libraries by full path from the program's own folder and frees them again; a
 * null module means the component isn't available, and releasing null does nothing.
 */
#include "render/render_startup.h"

#include <wchar.h>

namespace {

HMODULE LoadBesideProgram(const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut off.
    if (n == 0 || n >= MAX_PATH)
        return nullptr;
    wchar_t* slash = wcsrchr(path, L'\\');
    if (!slash)
        return nullptr;
    slash[1] = 0;
    if (wcslen(path) + wcslen(name) >= MAX_PATH)
        return nullptr;
    wcscat(path, name);
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
        return nullptr;
    // With this flag, the library's own dependencies are searched for in its folder first.
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

} // namespace

HMODULE Publish_Load()
{
    return LoadBesideProgram(L"nkpublish.dll");
}

void Publish_Release(HMODULE component)
{
    if (component)
        FreeLibrary(component);
}

HMODULE NetMedia_Load()
{
    return LoadBesideProgram(L"nknetmedia.dll");
}

void NetMedia_Release(HMODULE component)
{
    if (component)
        FreeLibrary(component);
}
