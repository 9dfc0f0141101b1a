#include "framework/shell_open.h"

#include <shellapi.h>
#include <wchar.h>

namespace {
PFNSHELLOPEN g_Hook = nullptr;
} // namespace

void App_SetShellOpenHook(PFNSHELLOPEN hook)
{
    g_Hook = hook;
}

bool App_ShellOpen(HWND owner, const wchar_t* path)
{
    if (!path || !path[0])
        return false;
    if (g_Hook)
        return g_Hook(owner, path);
    wchar_t folder[MAX_PATH];
    wcsncpy(folder, path, MAX_PATH - 1);
    folder[MAX_PATH - 1] = 0;
    if (wchar_t* name = wcsrchr(folder, L'\\'))
        name[1] = 0;
    else
        folder[0] = 0;
    HINSTANCE answer = ShellExecuteW(owner, nullptr, path, nullptr, folder[0] ? folder : nullptr, SW_SHOWDEFAULT);
    return reinterpret_cast<INT_PTR>(answer) > 32;
}
