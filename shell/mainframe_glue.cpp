/*
 * Gives the frame thin wrappers over the kernel library: strings, menus and icons of the language
 * module, text formatting, message boxes, preference values, byte blocks, menu clean-up and window
 * classes. Resource calls go through Lang(), which prefers start-up's module. Formatting runs
 * through Frame_VPrintF, which makes sure the product-name tokens exist first. Preference values
 * are read and written directly in g_Prefs at the place its descriptor table gives, while byte
 * blocks go to the preference store, or to a locked in-memory map when no store is open.
 */
#include "shell/mainframe_glue.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <map>
#include <mutex>
#include <vector>

#include "framework/helpers.h"
#include "include/prefs.h"
#include "nkerror.h"
#include "nklang.h"
#include "nkmetric.h"
#include "nkprintf.h"
#include "nksync.h"
#include "nktime.h"
#include "shell/app.h"
#include "shell/app_errors.h"
#include "shell/shell.h"

namespace {

// Null means the real box is shown. Both hooks are plain globals without a lock.
PFNFRAMEERRORBOX s_ErrorBoxHook;
PFNFRAMEMSGBOX   s_MsgBoxHook;

// The language module of start-up, or one of our own over the program when start-up did not run.
HNKLANG Lang()
{
    if (g_hLang)
        return g_hLang;
    // Opened on first need and kept for later calls. While it stays null, each call tries to open
    // it again.
    static HNKLANG s_Own;
    if (!s_Own)
        NkLang_Open(&s_Own, nullptr, 0, 0);
    return s_Own;
}

// The preference record's row of a metric, or null.
const tPREFDESC* PrefRow(int metric)
{
    // The first row that fits wins. Only 4- and 8-byte fields lying wholly inside tPREFS are
    // accepted, and this check is what keeps the memcpy calls of Frame_GetPref and Frame_SetPref
    // within g_Prefs.
    for (int i = 0; i < g_PrefDescCount; ++i) {
        const tPREFDESC& row = g_PrefDescTable[i];
        if (static_cast<int>(row.metric) == metric && (row.size == 4 || row.size == 8) &&
            row.position + row.size <= sizeof(tPREFS))
            return &row;
    }
    return nullptr;
}

CSrwLock& PrefLock()
{
    static CSrwLock lock;
    return lock;
}

// Stands in for the preference store when none is open, so its blocks last only as long as the
// process. Hold PrefLock() while using the map or an iterator into it.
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
    // Set before the probe, so the tokens are looked for once per process. A negative probe result
    // registers all three names together.
    s_Checked = true;
    wchar_t probe[8];
    if (NkPrintF_GetToken(L"AppName", probe, 8) < 0) {
        NkPrintF_AddToken(L"AppName", L"Tovin");
        NkPrintF_AddToken(L"AppName.Full", L"Zarn Tovin 5.0");
        NkPrintF_AddToken(L"AppName.Title", L"Zarn Tovin 5.0");
    }
}

} // namespace

HNKLANG Frame_GetLanguage()
{
    return Lang();
}

HINSTANCE Frame_GetResourceModule()
{
    // Falls back to the program's own module, so callers get a usable instance even without a
    // language module.
    HINSTANCE module = NkLang_GetInstance(Lang());
    return module ? module : GetModuleHandleW(nullptr);
}

int Frame_LoadString(UINT id, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    // Emptied first, so a load that writes nothing still leaves a terminated string.
    buffer[0] = 0;
    return NkLoadString(Lang(), id, buffer, capacity);
}

HMENU Frame_LoadMenu(UINT id)
{
    return NkLoadMenu(Lang(), id);
}

HICON Frame_LoadIcon(UINT id)
{
    return NkLoadIcon(Lang(), id);
}

// LoadImageW is called without LR_SHARED, so the caller owns the icon and frees it with
// DestroyIcon.
HICON Frame_LoadSmallIcon(UINT id)
{
    HINSTANCE module = NkLang_GetInstance(Lang());
    if (!module)
        return nullptr;
    return static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                         GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
}

int Frame_VPrintF(wchar_t* buffer, int capacity, const wchar_t* format, va_list args)
{
    if (!buffer || capacity <= 0)
        return 0;
    buffer[0] = 0;
    if (!format)
        return 0;
    // Has to come before formatting, or "$(AppName)" and its variants could be met unregistered in
    // a host that skipped start-up.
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
    // The format string is limited to 1024 characters, terminator included; the output is limited
    // only by the caller's capacity.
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
    return NkErrorHandler_GetLastError();
}

void Frame_SetLastError(NKRESULT result)
{
    NkErrorHandler_SetLastError(result);
}

void Frame_ErrorBox(HWND owner, UINT style, int context, NKRESULT result, const wchar_t* detail, int fromLast)
{
    if (s_ErrorBoxHook) {
        // The hook takes the box's place, detail lines and last error included.
        NkErrorHandler_DetailsInit();
        s_ErrorBoxHook(owner, style, context, result, detail, fromLast);
        return;
    }
    App_ShowError(owner, style, context, result, detail, fromLast);
}

int Frame_MsgBox(HWND owner, UINT style, const wchar_t* text)
{
    if (s_MsgBoxHook)
        return s_MsgBoxHook(owner, style, text);
    // The text is passed as an argument and not as the format, so a "%" or "$" in it is shown as
    // it stands. A hook receives the pointer unchanged, null included.
    return NkMsgBox(owner, style, L"%s", text ? text : L"");
}

// A metric without a usable row reads as 0, the same as a stored 0. A 4-byte field is
// sign-extended: 0xFFFFFFFF comes back as -1.
int64_t Frame_GetPref(int metric)
{
    if (const tPREFDESC* row = PrefRow(metric)) {
        const uint8_t* field = reinterpret_cast<const uint8_t*>(&g_Prefs) + row->position;
        if (row->size == 8) {
            int64_t v;
            memcpy(&v, field, 8);
            return v;
        }
        int32_t v;
        memcpy(&v, field, 4);
        return v;
    }
    return 0;
}

// Changes g_Prefs in memory only. An unknown metric is ignored, and a 4-byte field keeps just the
// low 32 bits, so 0x100000001 is stored as 1.
void Frame_SetPref(int metric, int64_t value)
{
    if (const tPREFDESC* row = PrefRow(metric)) {
        uint8_t* field = reinterpret_cast<uint8_t*>(&g_Prefs) + row->position;
        if (row->size == 8) {
            memcpy(field, &value, 8);
        } else {
            int32_t v = static_cast<int32_t>(value);
            memcpy(field, &v, 4);
        }
    }
}

int Frame_ReadMetricBlock(int metric, void* buffer, int bytes)
{
    if (g_hPrefStore)
        return NkGetMetricBinary(g_hPrefStore, metric, buffer, bytes);
    std::lock_guard<CSrwLock> guard(PrefLock());
    auto& b = MetricBlocks();
    auto it = b.find(metric);
    if (it == b.end() || !buffer || bytes <= 0)
        return 0;
    int n = static_cast<int>(it->second.size());
    if (n > bytes)
        n = bytes;
    memcpy(buffer, it->second.data(), static_cast<size_t>(n));
    // The copy is cut to the buffer, but the result is the full stored size: 40 stored bytes read
    // into a 16-byte buffer copy 16 and return 40.
    return static_cast<int>(it->second.size());
}

NKRESULT Frame_StoreMetricBlock(int metric, const void* buffer, int bytes)
{
    if (g_hPrefStore) {
        if (!buffer || bytes <= 0)
            return NkDeleteMetric(g_hPrefStore, metric, NKMETRIC_BINARY);
        return NkSetMetricBinary(g_hPrefStore, metric, buffer, bytes);
    }
    std::lock_guard<CSrwLock> guard(PrefLock());
    // Erasing a metric that was never stored also succeeds.
    if (!buffer || bytes <= 0) {
        MetricBlocks().erase(metric);
        return NK_S_OK;
    }
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    MetricBlocks()[metric].assign(p, p + bytes);
    return NK_S_OK;
}

// For callers that have no use for the store's result, which is dropped here.
void Frame_WriteMetricBlock(int metric, const void* buffer, int bytes)
{
    (void)Frame_StoreMetricBlock(metric, buffer, bytes);
}

uint32_t Frame_GetMilliseconds()
{
    // Wraps to 0 after about 49.7 days, so measure spans by unsigned subtraction: from 0xFFFFFFF0
    // to 0x10 gives 32.
    return GetTickCount();
}

void Frame_CullMenu(HMENU menu, const UINT* ids, int count)
{
    if (!menu)
        return;
    // Runs from the last item to the first, so a deletion does not shift the positions still to be
    // visited. An item that opens a submenu is searched but never deleted itself, even when its
    // submenu ends up empty.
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
    // Starting as if a separator came before drops a leading one. After a deletion the index
    // stays, because the next item has moved into that position, and the count is read afresh.
    // Separator, A, separator, separator, B, separator becomes A, separator, B, separator.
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
    // Runs are already reduced to one, so at most one separator can be left at the end.
    int n = GetMenuItemCount(menu);
    if (n > 0) {
        MENUITEMINFOW mii = {sizeof(mii)};
        mii.fMask = MIIM_FTYPE;
        GetMenuItemInfoW(menu, static_cast<UINT>(n - 1), TRUE, &mii);
        if (mii.fType & MFT_SEPARATOR)
            DeleteMenu(menu, static_cast<UINT>(n - 1), MF_BYPOSITION);
    }
}

// Sample rate, frame rate (30000/1001, about 29.97) and tempo are constants here; callers choose
// only the kind and the flags.
void Frame_TimeToText(wchar_t* buffer, int capacity, int64_t time, int kind, int flags)
{
    if (!buffer || capacity <= 0)
        return;
    tTIMEFORMAT format = {};
    format.nKind = kind;
    format.nSampleRate = 44100;
    format.dFrameRate = 30000.0 / 1001.0;
    format.dTempo = 120.0;
    format.nTimeSignature = 0x40004;
    NkNanoTimeToTextN(buffer, capacity, &format, time, static_cast<uint32_t>(flags));
}

ATOM Frame_RegisterClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc, LPCWSTR cursor, HBRUSH background,
                         HICON icon, HICON smallIcon)
{
    WNDCLASSEXW wc = {sizeof(wc)};
    // Without this style the windows of the class would get no double-click messages.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hIconSm = smallIcon;
    wc.hCursor = Wnd_SystemCursor(cursor);
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    return RegisterClassExW(&wc);
}
