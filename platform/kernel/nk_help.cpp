// The kernel's help: requests go to a hook when one is installed, else to WinHelp or HTML help.
#include "nkhelp.h"

#include <wchar.h>

#include <atomic>

namespace {

std::atomic<PFNNKHELPHOOK> g_Hook{nullptr};

typedef HWND(WINAPI* PFNHTMLHELPW)(HWND, LPCWSTR, UINT, DWORD_PTR);

// HTML help lives in its own library, loaded on the first request only.
PFNHTMLHELPW HtmlHelpEntry()
{
    static PFNHTMLHELPW entry = [] {
        HMODULE module = LoadLibraryW(L"hhctrl.ocx");
        return module ? reinterpret_cast<PFNHTMLHELPW>(reinterpret_cast<void*>(GetProcAddress(module, "HtmlHelpW")))
                      : nullptr;
    }();
    return entry;
}

} // namespace

NKAPI PFNNKHELPHOOK NKCALL NkHelp_SetHook(PFNNKHELPHOOK hook)
{
    return g_Hook.exchange(hook, std::memory_order_acq_rel);
}

NKAPI int NKCALL NkHelp_GetHelpFilePath(int32_t kind, wchar_t* path, int32_t capacity)
{
    if (!path || capacity <= 0)
        return 0;
    path[0] = 0;
    wchar_t module[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return 0;
    wchar_t* name = wcsrchr(module, L'\\');
    name = name ? name + 1 : module;
    *name = 0;
    const wchar_t* file = kind == NKHELP_HTML ? L"Tovin.chm" : L"Tovin.hlp";
    const size_t length = wcslen(module) + wcslen(file);
    if (length + 1 > static_cast<size_t>(capacity))
        return 0;
    wcscpy(path, module);
    wcscat(path, file);
    return static_cast<int>(length);
}

NKAPI int NKCALL NkHelp_ContextHelp(int32_t kind, HWND owner, int32_t topic, uint32_t command, const wchar_t* path)
{
    wchar_t own[MAX_PATH];
    if (!path || !path[0]) {
        if (!NkHelp_GetHelpFilePath(kind, own, MAX_PATH))
            return 0;
        path = own;
    }
    const tNKHELPREQUEST request = {kind, owner, path, command, topic};
    if (PFNNKHELPHOOK hook = g_Hook.load(std::memory_order_acquire))
        if (hook(&request))
            return 1;
    if (kind == NKHELP_HTML) {
        PFNHTMLHELPW help = HtmlHelpEntry();
        // A missing file is reported by the viewer itself.
        return help && help(owner, path, command, static_cast<DWORD_PTR>(topic)) ? 1 : 0;
    }
    return WinHelpW(owner, path, command, static_cast<ULONG_PTR>(static_cast<uint32_t>(topic))) ? 1 : 0;
}

NKAPI int32_t NKCALL NkHelp_FindTopic(const tNKHELPID* table, int32_t id, int32_t fallback)
{
    for (const tNKHELPID* row = table; row && (row->id || row->topic); ++row)
        if (row->id == id)
            return row->topic;
    return fallback;
}

NKAPI int NKCALL NkHelp_ContextPopupHelp(HINSTANCE, HWND owner, int32_t fallback, int32_t id, const tNKHELPID* table,
                                         uint32_t)
{
    const int32_t topic = NkHelp_FindTopic(table, id, fallback);
    if (topic == 0)
        return 0;
    return NkHelp_ContextHelp(NKHELP_WINHELP, owner, topic, HELP_CONTEXTPOPUP, nullptr);
}
