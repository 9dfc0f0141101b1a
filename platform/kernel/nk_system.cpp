// Start-up services: platform queries, OLE, module paths, fonts, window placements, sessions, wheel.
#include "nkkernel.h"
#include "nkmetric.h"
#include "nksync.h"
#include "result.h"

#include <objbase.h>
#include <ole2.h>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <atomic>

namespace {

// Gathers services for a program's start and its windows: cached UI fonts, window placements, GUID
// parsing, module paths, and thin layers over OLE, session notices and a splash handle. Fonts go
// from FontOfKind into the table behind Font, which this lock guards; the getters and
// NkDlgInitFont draw on it, and NkUIPrefs_OnSettingChange renews it in place. Placements pass
// SaneRect when they are loaded or repaired, with DefaultPlacement as the fallback. NkOleUninit
// needs the same flag as the NkOleInit it closes, since the flag picks the library call.
CSrwLock g_FontLock;
struct UiFont {
    int kind;
    HFONT font;
    SIZE size;
};
// KnownKind folds every request into one of four kinds, so no more than four slots are filled.
UiFont g_Fonts[8];
int g_FontCount = 0;

LOGFONTW FontOfKind(int kind)
{
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof ncm;
    LOGFONTW lf{};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) {
        // Kinds 100 and 101 both take the message font; 101 is made bold below.
        lf = kind == 104 ? ncm.lfSmCaptionFont : kind == 110 ? ncm.lfStatusFont : ncm.lfMessageFont;
    } else {
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    }
    if (kind == 101)
        lf.lfWeight = FW_BOLD;
    return lf;
}

SIZE MeasureFont(HFONT font)
{
    // This size stands when there is no screen DC or the metrics cannot be read.
    SIZE size{8, 16};
    if (HDC dc = GetDC(nullptr)) {
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICW tm{};
        if (GetTextMetricsW(dc, &tm)) {
            size.cx = tm.tmAveCharWidth;
            size.cy = tm.tmHeight;
        }
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
    }
    return size;
}

// Passes FALSE for the redraw flag, so the children do not repaint at once; TRUE keeps the
// enumeration going.
BOOL CALLBACK SetChildFont(HWND child, LPARAM font)
{
    SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
    return TRUE;
}

int KnownKind(int kind) { return kind == 101 || kind == 104 || kind == 110 ? kind : 100; }

// Looks the kind up and creates its font on first use, all under the lock, so two threads cannot
// add the same kind twice. Null means that no font could be made; the getters then answer with the
// stock font and 8 by 16.
UiFont* Font(int kind)
{
    kind = KnownKind(kind);
    std::lock_guard<CSrwLock> guard(g_FontLock);
    for (int i = 0; i < g_FontCount; ++i)
        if (g_Fonts[i].kind == kind)
            return &g_Fonts[i];
    if (g_FontCount >= 8)
        return nullptr;
    LOGFONTW lf = FontOfKind(kind);
    HFONT font = CreateFontIndirectW(&lf);
    if (!font)
        return nullptr;
    // The slot is filled before the count goes up, and a font that could not be created takes no
    // slot.
    g_Fonts[g_FontCount] = UiFont{kind, font, MeasureFont(font)};
    return &g_Fonts[g_FontCount++];
}

// Turns down empty or reversed rectangles and coordinates far off any desktop. Negative positions
// pass, as a monitor left of the primary one has them: -1920 to -800 is accepted.
bool SaneRect(const RECT& r)
{
    return r.right > r.left && r.bottom > r.top && r.right - r.left < 32768 && r.bottom - r.top < 32768 &&
           r.left > -32768 && r.top > -32768 && r.right < 65536 && r.bottom < 65536;
}

void DefaultPlacement(WINDOWPLACEMENT* p)
{
    RECT work{0, 0, 1024, 768};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Three quarters of the work area, centred: 1024 by 768 gives a window of 768 by 576 at 128,
    // 96.
    int w = (work.right - work.left) * 3 / 4, h = (work.bottom - work.top) * 3 / 4;
    std::memset(p, 0, sizeof *p);
    p->length = sizeof *p;
    p->showCmd = SW_SHOWNORMAL;
    p->ptMinPosition = POINT{-1, -1};
    p->ptMaxPosition = POINT{-1, -1};
    p->rcNormalPosition.left = work.left + (work.right - work.left - w) / 2;
    p->rcNormalPosition.top = work.top + (work.bottom - work.top - h) / 2;
    p->rcNormalPosition.right = p->rcNormalPosition.left + w;
    p->rcNormalPosition.bottom = p->rcNormalPosition.top + h;
}

int g_WheelEnabled = 0;

using PFNWTSREGISTER = BOOL(WINAPI*)(HWND, DWORD);
using PFNWTSUNREGISTER = BOOL(WINAPI*)(HWND);

FARPROC WtsProc(const char* name)
{
    // Loaded at the first call and kept for the life of the process; a failed load is remembered
    // as well and not tried again.
    static HMODULE module = LoadLibraryW(L"wtsapi32.dll");
    return module ? GetProcAddress(module, name) : nullptr;
}

}  // namespace

NKAPI int NKCALL NkIsWin95(void) { return 0; }

NKAPI int NKCALL NkIsHighColor(void)
{
    HDC dc = GetDC(nullptr);
    if (!dc)
        return 1;
    // Depth is bits per pixel times planes; more than 8 means more than 256 colours.
    int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    ReleaseDC(nullptr, dc);
    return bits > 8;
}

NKAPI int NKCALL NkOleInit(int flag)
{
    HRESULT hr = flag ? OleInitialize(nullptr) : CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE, for a thread that was already initialised, counts as success and still has to be
    // paired with an uninit. A failure owes none.
    return SUCCEEDED(hr);
}

NKAPI void NKCALL NkOleUninit(int flag)
{
    if (flag)
        OleUninitialize();
    else
        CoUninitialize();
}

// Accepts only the braced form with its dashes and nothing after it. The result is written once
// the whole text has matched, so on failure out keeps its old content.
NKAPI int NKCALL NkGuid_FromText(const wchar_t* text, GUID* out)
{
    if (!text || !out || text[0] != L'{')
        return 0;
    // The hex digits of each of the five groups, which dashes part.
    static const int kGroupDigits[5] = {8, 4, 4, 4, 12};
    uint64_t groups[5] = {};
    const wchar_t* p = text + 1;
    for (int g = 0; g < 5; ++g) {
        // The terminator is no dash and no hex digit, so a short text fails here or in the loop
        // below before anything behind it is read.
        if (g > 0 && *p++ != L'-')
            return 0;
        for (int i = 0; i < kGroupDigits[g]; ++i, ++p) {
            int digit;
            if (*p >= L'0' && *p <= L'9')
                digit = *p - L'0';
            else if (*p >= L'a' && *p <= L'f')
                digit = *p - L'a' + 10;
            else if (*p >= L'A' && *p <= L'F')
                digit = *p - L'A' + 10;
            else
                return 0;
            groups[g] = groups[g] << 4 | static_cast<uint64_t>(digit);
        }
    }
    // The second character is looked at only when the first is the brace, which keeps the read
    // inside the text.
    if (p[0] != L'}' || p[1] != 0)
        return 0;
    out->Data1 = static_cast<unsigned long>(groups[0]);
    out->Data2 = static_cast<unsigned short>(groups[1]);
    out->Data3 = static_cast<unsigned short>(groups[2]);
    // Data4 takes its bytes in the order of the text: a fourth group of C046 gives C0 and then 46.
    out->Data4[0] = static_cast<unsigned char>(groups[3] >> 8);
    out->Data4[1] = static_cast<unsigned char>(groups[3]);
    // The last group's 48 bits go out from the top: the shift is 40 for the first byte and 0 for
    // the sixth.
    for (int i = 0; i < 6; ++i)
        out->Data4[2 + i] = static_cast<unsigned char>(groups[4] >> (8 * (5 - i)));
    return 1;
}

NKAPI int NKCALL NkGetModuleFileName(HINSTANCE module, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    DWORD n = GetModuleFileNameW(module, buffer, static_cast<DWORD>(capacity));
    // A path cut to the buffer is not the module's path.
    if (n == 0 || n >= static_cast<DWORD>(capacity)) {
        buffer[0] = 0;
        return 0;
    }
    return static_cast<int>(n);
}

NKAPI int NKCALL NkGetModulePath(HINSTANCE module, wchar_t* buffer, int capacity)
{
    int n = NkGetModuleFileName(module, buffer, capacity);
    // Cuts behind the last separator, which stays: "C:\App\x.exe" becomes "C:\App\" with the
    // length 7.
    while (n > 0 && buffer[n - 1] != L'\\' && buffer[n - 1] != L'/')
        --n;
    if (n > 0)
        buffer[n] = 0;
    return n;
}

NKAPI HFONT NKCALL NkGetUIFont(int kind)
{
    UiFont* f = Font(kind);
    return f ? f->font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

NKAPI void NKCALL NkUIPrefs_OnSettingChange(UINT msg)
{
    if (msg != WM_SETTINGCHANGE && msg != WM_SYSCOLORCHANGE)
        return;
    // The fonts follow the system's metrics. A font handed out before stays valid (windows may still
    // hold it); only the fonts asked for from now on are the new ones.
    std::lock_guard<CSrwLock> guard(g_FontLock);
    for (int i = 0; i < g_FontCount; ++i) {
        UiFont& f = g_Fonts[i];
        LOGFONTW now = FontOfKind(f.kind);
        LOGFONTW was{};
        GetObjectW(f.font, sizeof was, &was);
        // A font whose description has not changed keeps its handle.
        if (std::memcmp(&now, &was, sizeof now) == 0)
            continue;
        HFONT font = CreateFontIndirectW(&now);
        // When the new font cannot be made, the old one stays in the table.
        if (!font)
            continue;
        SIZE size = MeasureFont(font);
        f.font = font;
        f.size = size;
    }
}

NKAPI void NKCALL NkDlgInitFont(HWND dialog, HFONT font)
{
    if (!dialog)
        return;
    if (!font)
        font = NkGetUIFont(100);
    if (!font)
        return;
    // The children only: a dialog that answers WM_SETFONT with this call must not be sent it again.
    EnumChildWindows(dialog, SetChildFont, reinterpret_cast<LPARAM>(font));
}

NKAPI SIZE NKCALL NkGetUIFontSize(int kind)
{
    UiFont* f = Font(kind);
    return f ? f->size : SIZE{8, 16};
}

NKAPI int NKCALL NkForceRectOntoDesktop(RECT* rect, int mx, int my)
{
    if (!rect)
        return 0;
    RECT work{0, 0, 1024, 768};
    // A rectangle well inside the primary work area stays as it is. Asking for the monitors costs
    // round trips to the window system (under Wine three for each question), this one none.
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) && rect->right >= rect->left &&
        rect->bottom >= rect->top && rect->left >= work.left + (mx > 0 ? mx : 0) &&
        rect->top >= work.top + (my > 0 ? my : 0) && rect->right <= work.right - (mx > 0 ? mx : 0) &&
        rect->bottom <= work.bottom - (my > 0 ? my : 0))
        return 0;
    // Set again because the query above may have overwritten it.
    work = RECT{0, 0, 1024, 768};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // The nearest monitor is taken, so a rectangle that lies off all screens still gets a work
    // area.
    HMONITOR monitor = MonitorFromRect(rect, MONITOR_DEFAULTTONEAREST);
    if (monitor && GetMonitorInfoW(monitor, &info))
        work = info.rcWork;
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT before = *rect;
    LONG areaW = work.right - work.left, areaH = work.bottom - work.top;
    LONG w = rect->right - rect->left, h = rect->bottom - rect->top;
    if (w < 0)
        w = 0;
    if (h < 0)
        h = 0;
    // A rectangle larger than the work area is cut to it before margins are considered.
    if (w > areaW)
        w = areaW;
    if (h > areaH)
        h = areaH;
    mx = mx < 0 ? 0 : mx;
    my = my < 0 ? 0 : my;
    // Margins give way when size and margins do not fit together: in an area 1000 wide, a width of
    // 980 with margins of 20 is left with margins of 10. After that both edges can be kept at
    // once.
    if (w + 2 * mx > areaW)
        mx = (areaW - w) / 2;
    if (h + 2 * my > areaH)
        my = (areaH - h) / 2;
    LONG left = rect->left, top = rect->top;
    if (left < work.left + mx)
        left = work.left + mx;
    if (left + w > work.right - mx)
        left = work.right - mx - w;
    if (top < work.top + my)
        top = work.top + my;
    if (top + h > work.bottom - my)
        top = work.bottom - my - h;
    *rect = RECT{left, top, left + w, top + h};
    return !EqualRect(&before, rect);
}

NKAPI int NKCALL NkFixWindowPlacement(WINDOWPLACEMENT* p)
{
    if (!p)
        return 0;
    // Kept for the comparison at the end: the result tells whether anything was changed, a
    // corrected length included.
    WINDOWPLACEMENT before = *p;
    p->length = sizeof *p;
    // A window must not come up hidden or minimised, so those states become the normal one.
    if (p->showCmd > SW_MAX || p->showCmd == SW_HIDE || p->showCmd == SW_MINIMIZE || p->showCmd == SW_SHOWMINIMIZED ||
        p->showCmd == SW_SHOWMINNOACTIVE || p->showCmd == SW_FORCEMINIMIZE)
        p->showCmd = SW_SHOWNORMAL;
    if (!SaneRect(p->rcNormalPosition)) {
        WINDOWPLACEMENT d;
        DefaultPlacement(&d);
        p->rcNormalPosition = d.rcNormalPosition;
    }
    RECT& r = p->rcNormalPosition;
    // Grown before the move onto the desktop, since growing could push the right or bottom edge
    // off it.
    if (r.right - r.left < 160)
        r.right = r.left + 160;
    if (r.bottom - r.top < 100)
        r.bottom = r.top + 100;
    NkForceRectOntoDesktop(&r, 0, 0);
    return std::memcmp(&before, p, sizeof before) != 0;
}

NKAPI int NKCALL NkLoadWindowPlacement(HNKMETRIC store, int32_t n, uint32_t flags, WINDOWPLACEMENT* placement)
{
    if (!placement)
        return 0;
    WINDOWPLACEMENT stored{};
    // Stored bytes are used only when their size, length field, show command and rectangle all
    // pass; otherwise the default placement takes over.
    bool sound = NkGetMetricBinary(store, n, &stored, sizeof stored) == static_cast<int32_t>(sizeof stored) &&
                 stored.length == sizeof stored && stored.showCmd <= SW_MAX && SaneRect(stored.rcNormalPosition);
    if (!sound) {
        DefaultPlacement(placement);
        // The result, here and below, says whether the window belongs maximised.
        if (!(flags & NKWP_DEFAULTMAXIMIZED))
            return 0;
        placement->showCmd = SW_SHOWMAXIMIZED;
        return 1;
    }
    bool minimised = stored.showCmd == SW_SHOWMINIMIZED || stored.showCmd == SW_MINIMIZE ||
                     stored.showCmd == SW_SHOWMINNOACTIVE || stored.showCmd == SW_FORCEMINIMIZE;
    // A window minimised while maximised carries this flag. It counts as maximised in the result,
    // even when the caller keeps it minimised.
    bool maximised = stored.showCmd == SW_SHOWMAXIMIZED ||
                     (minimised && (stored.flags & WPF_RESTORETOMAXIMIZED));
    if (minimised && !(flags & NKWP_KEEPMINIMIZED))
        stored.showCmd = maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    if (stored.showCmd == SW_HIDE)
        stored.showCmd = SW_SHOWNORMAL;
    *placement = stored;
    return maximised ? 1 : 0;
}

NKAPI int32_t NKCALL NkSaveWindowPlacementEx(HNKMETRIC store, int32_t n, const WINDOWPLACEMENT* placement)
{
    if (!placement)
        return NK_E_POINTER;
    WINDOWPLACEMENT p = *placement;
    // NkLoadWindowPlacement refuses a record with another length, so it is set whatever the caller
    // passed in.
    p.length = sizeof p;
    return NkSetMetricBinary(store, n, &p, sizeof p);
}

NKAPI int32_t NKCALL NkSaveWindowPlacement(HNKMETRIC store, int32_t n, HWND window)
{
    WINDOWPLACEMENT p{};
    p.length = sizeof p;
    if (!window || !GetWindowPlacement(window, &p))
        return NK_E_INVALIDARG;
    return NkSaveWindowPlacementEx(store, n, &p);
}

// NK_S_FALSE stands for every way of not being registered: no library, no entry point, no window,
// or a refusal by the system.
NKAPI int32_t NKCALL NkWtsRegisterSessionNotification(HWND window, DWORD flags)
{
    auto reg = reinterpret_cast<PFNWTSREGISTER>(WtsProc("WTSRegisterSessionNotification"));
    // Session notices are a convenience: their absence must not stop the program.
    if (!reg || !window || !reg(window, flags))
        return NK_S_FALSE;
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkWtsUnRegisterSessionNotification(HWND window)
{
    auto unreg = reinterpret_cast<PFNWTSUNREGISTER>(WtsProc("WTSUnRegisterSessionNotification"));
    if (!unreg || !window || !unreg(window))
        return NK_S_FALSE;
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkWheel_Initialize(HINSTANCE, int enable)
{
    // Any nonzero value is stored as 1, so NkWheel_IsEnabled answers just 0 or 1.
    g_WheelEnabled = enable ? 1 : 0;
    return NK_S_OK;
}

NKAPI int NKCALL NkWheel_IsEnabled(void) { return g_WheelEnabled; }

namespace {
std::atomic<HWND> g_Splash;   // a handle: relaxed
}

NKAPI void NKCALL NkKernel_SetSplash(HWND splash)
{
    g_Splash.store(splash, std::memory_order_relaxed);
}

NKAPI HWND NKCALL NkKernel_GetSplash(void)
{
    return g_Splash.load(std::memory_order_relaxed);
}
