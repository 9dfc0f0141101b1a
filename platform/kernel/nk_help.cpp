// The kernel's help: requests go to a hook when one is installed, else to the kernel's own viewer
// for the program's help file, or to WinHelp or HTML help for another.
#include "nkhelp.h"

#include "nk_helpfile.h"

#include <wchar.h>

#include <algorithm>
#include <atomic>
#include <string>

#ifndef HELP_CONTEXTNOFOCUS
// Supplies the command's number where the Windows headers do not define it; ViewerTopic compares
// against the name.
#define HELP_CONTEXTNOFOCUS 0x0108L
#endif

namespace {

// Both pointers are atomic so that one thread can replace them while another is asking for help.
// Null means nothing is installed.
std::atomic<PFNNKHELPHOOK> g_Hook{nullptr};
std::atomic<PFNNKHELPTEXT> g_TextSource{nullptr};

typedef HWND(WINAPI* PFNHTMLHELPW)(HWND, LPCWSTR, UINT, DWORD_PTR);

// HTML help lives in its own library, loaded on the first request only.
PFNHTMLHELPW HtmlHelpEntry()
{
    // The static is initialised once, even with several threads calling. A failed load is
    // remembered as null and not tried again, and the library stays loaded because the entry point
    // is kept.
    static PFNHTMLHELPW entry = [] {
        HMODULE module = LoadLibraryW(L"hhctrl.ocx");
        return module ? reinterpret_cast<PFNHTMLHELPW>(reinterpret_cast<void*>(GetProcAddress(module, "HtmlHelpW")))
                      : nullptr;
    }();
    return entry;
}

bool IsOwnFormat(const wchar_t* path)
{
    // Something must stand before the extension, so a path made of the extension alone is refused.
    // Case does not matter.
    const size_t n = wcslen(path), e = wcslen(NKHELP_EXTENSION);
    return n > e && _wcsicmp(path + n - e, NKHELP_EXTENSION) == 0;
}

// One box for a file the viewer cannot read.
void ReportUnreadable(HWND owner, const wchar_t* path, int result, int line)
{
    std::wstring text = L"The help file \"" + std::wstring(path) + L"\" ";
    if (result == NKHELP_NOFILE)
        text += L"was not found.";
    else if (line > 0)
        text += L"is damaged at line " + std::to_wstring(line) + L".";
    else
        text += L"is damaged or is not a help file.";
    text += L"\n\nHelp cannot be shown. Installing the program again puts the file back.";
    // A window that is already gone cannot own the box, so it is shown without an owner then.
    MessageBoxW(owner && IsWindow(owner) ? owner : nullptr, text.c_str(), L"Help", MB_OK | MB_ICONEXCLAMATION);
}

// The topic a command of the viewer's asks for: its own, or the contents (0).
int32_t ViewerTopic(int32_t kind, uint32_t command, int32_t topic)
{
    // The two help systems number their commands separately, so the kind has to be known before a
    // number means anything.
    if (kind == NKHELP_HTML)
        return command == 0 /* HH_DISPLAY_TOPIC */ || command == 15 /* HH_HELP_CONTEXT */ ? topic : 0;
    return command == HELP_CONTEXT || command == HELP_CONTEXTNOFOCUS ? topic : 0;
}

int ShowOwn(int32_t kind, HWND owner, int32_t topic, uint32_t command, const wchar_t* path)
{
    // Closing is handled before the file is read, so it works even when the help file is missing.
    if ((kind == NKHELP_HTML && command == 0x12 /* HH_CLOSE_ALL */) || (kind != NKHELP_HTML && command == HELP_QUIT)) {
        HelpView_Close();
        return 1;
    }
    const bool popup = kind != NKHELP_HTML && command == HELP_CONTEXTPOPUP;
    // A popup keeps its topic as given; ViewerTopic does not know that command and would turn it
    // into the contents.
    const int32_t shown = popup ? topic : ViewerTopic(kind, command, topic);
    tHELPPAGE page;
    int line = 0;
    // The page is read ahead of the viewer so that a bad file leads to the message box. Any other
    // result goes on to the viewer.
    const int result = HelpFile_ReadPage(path, shown, &page, &line);
    if (result == NKHELP_NOFILE || result == NKHELP_DAMAGED) {
        ReportUnreadable(owner, path, result, line);
        return 0;
    }
    return (popup ? HelpView_Popup(owner, path, shown) : HelpView_Show(owner, path, shown)) ? 1 : 0;
}

} // namespace

PFNNKHELPTEXT NkHelp_CurrentTextSource()
{
    return g_TextSource.load(std::memory_order_acquire);
}

// Returns the source that was set before, so a caller can put it back later; NkHelp_SetHook works
// the same way.
NKAPI PFNNKHELPTEXT NKCALL NkHelp_SetTextSource(PFNNKHELPTEXT source)
{
    return g_TextSource.exchange(source, std::memory_order_acq_rel);
}

NKAPI int NKCALL NkHelp_GetTopicText(const wchar_t* path, int32_t topic, wchar_t* title, int32_t titleCapacity,
                                     wchar_t* text, int32_t textCapacity)
{
    wchar_t own[MAX_PATH];
    if (!path || !path[0]) {
        if (!NkHelp_GetHelpFilePath(NKHELP_WINHELP, own, MAX_PATH))
            return NKHELP_NOFILE;
        path = own;
    }
    tHELPPAGE page;
    const int result = HelpFile_ReadPage(path, topic, &page);
    // Cuts the text to fit and ends it with a zero: "Contents" with a capacity of 5 becomes
    // "Cont". A null buffer or one without room is skipped.
    auto copy = [](const std::wstring& from, wchar_t* to, int32_t capacity) {
        if (!to || capacity <= 0)
            return;
        const size_t n = std::min<size_t>(from.size(), static_cast<size_t>(capacity - 1));
        from.copy(to, n);
        to[n] = 0;
    };
    // The buffers are filled whatever the reading returned, so the result has to be checked as
    // well.
    copy(page.title, title, titleCapacity);
    copy(page.text, text, textCapacity);
    return result;
}

NKAPI HWND NKCALL NkHelp_GetViewer(void)
{
    return HelpView_Window();
}

NKAPI int32_t NKCALL NkHelp_GetViewerTopic(void)
{
    return HelpView_Topic();
}

NKAPI PFNNKHELPHOOK NKCALL NkHelp_SetHook(PFNNKHELPHOOK hook)
{
    return g_Hook.exchange(hook, std::memory_order_acq_rel);
}

// Builds the path of the help file in the program's own folder. Returns its length without the
// final zero, or 0 on failure, with path left empty if there is a buffer.
NKAPI int NKCALL NkHelp_GetHelpFilePath(int32_t, wchar_t* path, int32_t capacity)
{
    if (!path || capacity <= 0)
        return 0;
    path[0] = 0;
    wchar_t module[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    // A return value equal to the buffer size means that the name was cut off.
    if (n == 0 || n >= MAX_PATH)
        return 0;
    // Ends the string after the last backslash, which leaves the folder with its separator.
    wchar_t* name = wcsrchr(module, L'\\');
    name = name ? name + 1 : module;
    *name = 0;
    const wchar_t* file = NKHELP_FILENAME;
    const size_t length = wcslen(module) + wcslen(file);
    if (length + 1 > static_cast<size_t>(capacity))
        return 0;
    wcscpy(path, module);
    wcscat(path, file);
    return static_cast<int>(length);
}

// Returns 1 once the request is handled. The hook is asked first and sees the path already filled
// in; if it returns 0, the file's extension and then the kind decide.
NKAPI int NKCALL NkHelp_ContextHelp(int32_t kind, HWND owner, int32_t topic, uint32_t command, const wchar_t* path)
{
    wchar_t own[MAX_PATH];
    if (!path || !path[0]) {
        if (!NkHelp_GetHelpFilePath(kind, own, MAX_PATH))
            return 0;
        path = own;
    }
    // The request points to strings of this call, possibly to the buffer above, so a hook that
    // needs the path later must copy it.
    const tNKHELPREQUEST request = {kind, owner, path, command, topic};
    if (PFNNKHELPHOOK hook = g_Hook.load(std::memory_order_acquire))
        if (hook(&request))
            return 1;
    if (IsOwnFormat(path))
        return ShowOwn(kind, owner, topic, command, path);
    if (kind == NKHELP_HTML) {
        PFNHTMLHELPW help = HtmlHelpEntry();
        // A missing file is reported by HTML help itself.
        return help && help(owner, path, command, static_cast<DWORD_PTR>(topic)) ? 1 : 0;
    }
    // Going through uint32_t keeps a negative topic from being sign-extended in a 64-bit build: -1
    // is passed as 0xFFFFFFFF.
    return WinHelpW(owner, path, command, static_cast<ULONG_PTR>(static_cast<uint32_t>(topic))) ? 1 : 0;
}

NKAPI int32_t NKCALL NkHelp_FindTopic(const tNKHELPID* table, int32_t id, int32_t fallback)
{
    // The table ends at a row whose id and topic are both 0, so a row with just one of them 0 is
    // still searched. The first match wins, and a null table gives the fallback.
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
    // The null path selects the program's own help file.
    return NkHelp_ContextHelp(NKHELP_WINHELP, owner, topic, HELP_CONTEXTPOPUP, nullptr);
}

NKAPI int NKCALL NkHelp_DialogHelp(HWND dialog, LPARAM helpInfo, const tNKHELPID* table)
{
    const HELPINFO* info = reinterpret_cast<const HELPINFO*>(helpInfo);
    // Help asked for on a menu item is refused, because the table is searched by control id.
    if (!info || info->iContextType != HELPINFO_WINDOW)
        return 0;
    // With a fallback of 0, a control missing from the table opens nothing and the call returns 0.
    return NkHelp_ContextPopupHelp(nullptr, dialog, 0, info->iCtrlId, table, 0);
}
