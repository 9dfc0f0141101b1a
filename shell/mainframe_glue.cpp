#include "shell/mainframe_glue.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <map>
#include <mutex>
#include <vector>

#include "nkprintf.h"
#include "shell/shell.h"

namespace {

PFNFRAMEERRORBOX s_ErrorBoxHook;
PFNFRAMEMSGBOX   s_MsgBoxHook;
volatile LONG    s_LastError;

// Preference values the frame and the dispatcher read and toggle, with their defaults.
struct tPREFDEFAULT { int metric; int64_t value; };
constexpr tPREFDEFAULT kPrefDefaults[] = {
    {10084, 0}, {10085, 200}, {10086, 0}, {10087, 350}, {10088, 0}, {10788, 0}, {10531, 0},
    {10751, 1}, {10136, 1}, {10786, 1}, {10401, 1}, {10785, 0}, {10068, 1}, {10070, 4},
    {10098, 1}, {10023, 1}, {10684, 1}, {10665, 0}, {10706, 0}, {10366, 0}, {10628, 0}, {10350, 0},
    {10063, 0},
};

std::mutex& PrefLock()
{
    static std::mutex lock;
    return lock;
}

std::map<int, int64_t>& PrefValues()
{
    static std::map<int, int64_t> values = [] {
        std::map<int, int64_t> v;
        for (const auto& d : kPrefDefaults)
            v[d.metric] = d.value;
        return v;
    }();
    return values;
}

std::map<int, std::vector<uint8_t>>& MetricBlocks()
{
    static std::map<int, std::vector<uint8_t>> blocks;
    return blocks;
}

// The product-name tokens, when start-up has not registered them (a host without start-up).
void EnsureTokens()
{
    static bool s_Checked;
    if (s_Checked)
        return;
    s_Checked = true;
    wchar_t probe[8];
    if (NkPrintF_GetToken(L"AppName", probe, 8) < 0) {
        NkPrintF_AddToken(L"AppName", L"Tovin");
        NkPrintF_AddToken(L"AppName.Full", L"Zarn Tovin 5.0");
        NkPrintF_AddToken(L"AppName.Title", L"Zarn Tovin 5.0");
    }
}

} // namespace

HINSTANCE Frame_GetResourceModule()
{
    return GetModuleHandleW(nullptr);
}

int Frame_LoadString(UINT id, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    buffer[0] = 0;
    int n = LoadStringW(Frame_GetResourceModule(), id, buffer, capacity);
    if (n < 0)
        n = 0;
    buffer[n < capacity ? n : capacity - 1] = 0;
    return n;
}

HMENU Frame_LoadMenu(UINT id)
{
    return LoadMenuW(Frame_GetResourceModule(), MAKEINTRESOURCEW(id));
}

HICON Frame_LoadIcon(UINT id)
{
    return static_cast<HICON>(LoadImageW(Frame_GetResourceModule(), MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0,
                                         LR_DEFAULTSIZE | LR_SHARED));
}

int Frame_VPrintF(wchar_t* buffer, int capacity, const wchar_t* format, va_list args)
{
    if (!buffer || capacity <= 0)
        return 0;
    buffer[0] = 0;
    if (!format)
        return 0;
    EnsureTokens();
    return NkVPrintFN(buffer, capacity, format, args);
}

int Frame_PrintF(wchar_t* buffer, int capacity, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = Frame_VPrintF(buffer, capacity, format, args);
    va_end(args);
    return n;
}

int Frame_FormatString(wchar_t* buffer, int capacity, UINT id, ...)
{
    wchar_t format[1024];
    Frame_LoadString(id, format, 1024);
    va_list args;
    va_start(args, id);
    int n = Frame_VPrintF(buffer, capacity, format, args);
    va_end(args);
    return n;
}

void Frame_SetErrorBoxHook(PFNFRAMEERRORBOX hook) { s_ErrorBoxHook = hook; }
void Frame_SetMsgBoxHook(PFNFRAMEMSGBOX hook) { s_MsgBoxHook = hook; }

NKRESULT Frame_GetLastError()
{
    return static_cast<NKRESULT>(s_LastError);
}

void Frame_SetLastError(NKRESULT result)
{
    InterlockedExchange(&s_LastError, result);
}

void Frame_ErrorBox(HWND owner, UINT style, int context, NKRESULT result, const wchar_t* detail, int fromLast)
{
    // The recorded error is consumed by the box that shows it.
    Frame_SetLastError(0);
    if (s_ErrorBoxHook) {
        s_ErrorBoxHook(owner, style, context, result, detail, fromLast);
        return;
    }
    wchar_t text[1024];
    swprintf(text, 1024, L"An error occurred (operation %d).\n\nError 0x%08X%s%s", context,
             static_cast<unsigned>(result), detail && *detail ? L"\n\n" : L"", detail ? detail : L"");
    if (g_AppFlags & APPF_NOWINDOW)
        return;
    MessageBoxW(owner, text, L"Tovin", style | MB_OK);
}

int Frame_MsgBox(HWND owner, UINT style, const wchar_t* text)
{
    if (s_MsgBoxHook)
        return s_MsgBoxHook(owner, style, text);
    return MessageBoxW(owner, text ? text : L"", L"Tovin", style);
}

int64_t Frame_GetPref(int metric)
{
    std::lock_guard<std::mutex> guard(PrefLock());
    auto& v = PrefValues();
    auto it = v.find(metric);
    return it == v.end() ? 0 : it->second;
}

void Frame_SetPref(int metric, int64_t value)
{
    std::lock_guard<std::mutex> guard(PrefLock());
    PrefValues()[metric] = value;
}

int Frame_ReadMetricBlock(int metric, void* buffer, int bytes)
{
    std::lock_guard<std::mutex> guard(PrefLock());
    auto& b = MetricBlocks();
    auto it = b.find(metric);
    if (it == b.end() || !buffer || bytes <= 0)
        return 0;
    int n = static_cast<int>(it->second.size());
    if (n > bytes)
        n = bytes;
    memcpy(buffer, it->second.data(), static_cast<size_t>(n));
    return static_cast<int>(it->second.size());
}

void Frame_WriteMetricBlock(int metric, const void* buffer, int bytes)
{
    std::lock_guard<std::mutex> guard(PrefLock());
    if (!buffer || bytes <= 0) {
        MetricBlocks().erase(metric);
        return;
    }
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    MetricBlocks()[metric].assign(p, p + bytes);
}

uint32_t Frame_GetMilliseconds()
{
    return GetTickCount();
}

void Frame_CullMenu(HMENU menu, const UINT* ids, int count)
{
    if (!menu)
        return;
    for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) {
        HMENU sub = GetSubMenu(menu, i);
        if (sub) {
            Frame_CullMenu(sub, ids, count);
            continue;
        }
        UINT id = GetMenuItemID(menu, i);
        for (int k = 0; k < count; ++k) {
            if (ids[k] == id) {
                DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
                break;
            }
        }
    }
}

void Frame_CleanMenu(HMENU menu)
{
    if (!menu)
        return;
    // Separators at the start, at the end and next to each other go.
    bool lastWasSeparator = true;
    for (int i = 0; i < GetMenuItemCount(menu);) {
        MENUITEMINFOW mii = {sizeof(mii)};
        mii.fMask = MIIM_FTYPE | MIIM_SUBMENU;
        GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &mii);
        if (mii.hSubMenu)
            Frame_CleanMenu(mii.hSubMenu);
        bool separator = (mii.fType & MFT_SEPARATOR) != 0;
        if (separator && lastWasSeparator) {
            DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
            continue;
        }
        lastWasSeparator = separator;
        ++i;
    }
    int n = GetMenuItemCount(menu);
    if (n > 0) {
        MENUITEMINFOW mii = {sizeof(mii)};
        mii.fMask = MIIM_FTYPE;
        GetMenuItemInfoW(menu, static_cast<UINT>(n - 1), TRUE, &mii);
        if (mii.fType & MFT_SEPARATOR)
            DeleteMenu(menu, static_cast<UINT>(n - 1), MF_BYPOSITION);
    }
}

void Frame_TimeToText(wchar_t* buffer, int capacity, int64_t time, int kind, int flags)
{
    if (!buffer || capacity <= 0)
        return;
    // Hours, minutes, seconds and milliseconds.
    int64_t ms = time / 10000;
    if (ms < 0)
        ms = 0;
    unsigned h = static_cast<unsigned>(ms / 3600000);
    unsigned m = static_cast<unsigned>(ms / 60000 % 60);
    unsigned s = static_cast<unsigned>(ms / 1000 % 60);
    unsigned f = static_cast<unsigned>(ms % 1000);
    swprintf(buffer, static_cast<size_t>(capacity), L"%02u:%02u:%02u.%03u", h, m, s, f);
}
