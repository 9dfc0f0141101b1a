// The Preferences sheet and its pages. Every page edits the sheet's one working copy; a page that
// changed something applies the copy (ApplyPreferences) and writes the store on OK or Apply, and
// Cancel restores the copy from the live record. Number fields take their value as it is typed,
// brought into the field's range, and show it formatted when they lose the focus.
#include "shell/preferences.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <ocidl.h>
#include <olectl.h>
#include <mmsystem.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "framework/color_button.h"
#include "framework/color_picker.h"
#include "framework/page_dialog.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "nkspinner.h"
#include "nktrackbar.h"
#include "render/cd.h"
#include "resources/cd_res.h"
#include "resources/prefs_res.h"
#include "shell/app.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "shell/keyboard_page.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "include/timeformat.h"
#include "model/bus_routing.h"
#include "nkengine.h"
#include "nkhelp.h"
#include "nkprintf.h"
#include "nkvideodriver.h"
#include "preview/video_device.h"
#include "nkmidi.h"
#include "transport/extctl.h"
#include "transport/midi_sync.h"
#include "transport/transport.h"

namespace {

PFNPREFPICK s_Pick = nullptr;
PFNPREFCOLORPICK s_ColorPick = nullptr;
PFNPREFMIDIPORT s_MidiPorts = nullptr;

enum : uint32_t {
    CHG_AUDIO = 0x1,  // the pending-audio flag
    CHG_VIDEO = 0x2,  // the video-changed flag
};

// The sheet context all pages share.
struct tPREFSHEETCTX {
    tPREFS* work = nullptr;
    tPREFS* live = nullptr;
    bool changed = false;
    bool applied = false;
    bool centreOnce = false;
    bool initialising = false;
    bool pendingAudio = false;
    bool videoChanged = false;
    int displayTrack = 0;
    int displayEnvelope = 0;
    uint32_t ramMaxMB = 0;
    std::vector<const tPREFDESC*> internalRows;
    std::vector<const tPREFDESC*> filtered;
    tKEYBOARDPAGEHOST keyHost = {};
    // The MIDI page's port flags until they are applied.
    int midiFlags[2][128] = {};
    bool portsChanged = false;
    bool midiReady = false;
    bool syncChanged = false;
    bool advanced = false;   // opened with Shift: the Internal page, the drivers' advanced mode
    // The working copy as the advanced sync sheet found it: its Cancel goes back to this.
    tPREFS* advancedSnapshot = nullptr;
    HWND sheet = nullptr;
    tCDPAGEHOST cdHost = {};
};

std::unique_ptr<tPREFSHEETCTX> s_Sheet;

std::wstring LoadText(UINT id)
{
    wchar_t text[512] = L"";
    Frame_LoadString(id, text, 512);
    return text;
}

tPREFSHEETCTX* CtxOf(HWND page)
{
    return reinterpret_cast<tPREFSHEETCTX*>(GetWindowLongPtrW(page, DWLP_USER));
}

// Number fields: what the text means and how it is shown.
enum eNUMKIND {
    NUM_INT,        // a whole number
    NUM_SECONDS,    // milliseconds shown as seconds with three decimals
    NUM_CDTIME,     // CD frames shown as seconds:frames (75 a second)
    NUM_DBTENTHS,   // tenths of a decibel shown with one decimal
};

struct tNUMFIELD {
    int edit, spin;
    eNUMKIND kind;
    int32_t lo, hi;       // hi below lo: the page works it out (the RAM preview maximum)
    int32_t step, page;
    int32_t (*get)(const tPREFS*);
    void (*set)(tPREFS*, int32_t);
    uint32_t editFlags, spinFlags;
    void (*range)(const tPREFS*, int32_t* lo, int32_t* hi);  // a range that follows other values
};

struct tCHECKFIELD {
    int id;
    bool (*get)(const tPREFS*);
    void (*set)(tPREFS*, bool);
    uint32_t flags;
};

struct tCOMBOFIELD {
    int id;
    const UINT* strings;
    int count;
    int (*get)(const tPREFS*);
    void (*set)(tPREFS*, int);
    uint32_t flags;
};

struct tPAGEDEF;
typedef void (*PFNPAGEHOOK)(HWND page, tPREFSHEETCTX* ctx);
typedef bool (*PFNPAGECOMMAND)(HWND page, tPREFSHEETCTX* ctx, int id, int code);

struct tPAGEDEF {
    const tNUMFIELD* nums;
    int numCount;
    const tCHECKFIELD* checks;
    int checkCount;
    const tCOMBOFIELD* combos;
    int comboCount;
    int defaultAllId;
    const uint32_t* defaults;  // metric numbers Default All restores
    int defaultCount;
    PFNPAGEHOOK init;          // after the common part of WM_INITDIALOG
    PFNPAGEHOOK show;          // shows what the tables do not cover
    PFNPAGEHOOK defaultAll;    // more of Default All, before normalising
    PFNPAGECOMMAND command;    // commands the tables do not cover; true when handled
    bool resetOnCancel;
    const tNKHELPID* help;     // the controls' help topics
};

int32_t RoundToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v > 2147483647.0)
        return INT32_MAX;
    if (v < -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(floor(v + 0.5));
}

void FormatNumber(eNUMKIND kind, int32_t value, wchar_t* text, int capacity)
{
    switch (kind) {
    case NUM_SECONDS:
        swprintf(text, capacity, L"%.3f", value / 1000.0);
        break;
    case NUM_CDTIME:
        swprintf(text, capacity, L"%d:%02d", value / 75, value % 75);
        break;
    case NUM_DBTENTHS:
        swprintf(text, capacity, L"%.1f", value / 10.0);
        break;
    default:
        swprintf(text, capacity, L"%d", value);
        break;
    }
}

// Reads a number as the field shows it; false when the text does not begin with one.
bool ParseNumber(eNUMKIND kind, const wchar_t* text, int32_t* value)
{
    while (*text == L' ')
        ++text;
    if (kind == NUM_CDTIME) {
        // A timecode: h:m:s:f, m:s:f or s:f (the last part CD frames).
        long long parts[4] = {};
        int n = 0;
        const wchar_t* p = text;
        while (n < 4) {
            wchar_t* end = nullptr;
            const long long v = wcstoll(p, &end, 10);
            if (end == p)
                return false;
            parts[n++] = v;
            if (*end != L':')
                break;
            p = end + 1;
        }
        long long frames = 0;
        const long long scale[4] = {270000, 4500, 75, 1};
        for (int i = 0; i < n; ++i)
            frames += parts[i] * scale[4 - n + i];
        *value = static_cast<int32_t>(std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, frames)));
        return true;
    }
    wchar_t* end = nullptr;
    const double v = wcstod(text, &end);
    if (end == text || !(v == v))
        return false;
    switch (kind) {
    case NUM_SECONDS:
        *value = RoundToInt(v * 1000.0);
        break;
    case NUM_DBTENTHS:
        *value = static_cast<int32_t>(std::max(-2147483648.0, std::min(2147483647.0, trunc(v * 10.0))));
        break;
    default:
        *value = RoundToInt(v);
        break;
    }
    return true;
}

void Range(const tPREFSHEETCTX* ctx, const tNUMFIELD& f, int32_t* lo, int32_t* hi)
{
    *lo = f.lo;
    *hi = f.hi < f.lo ? static_cast<int32_t>(ctx->ramMaxMB) : f.hi;
    if (f.range)
        f.range(ctx->work, lo, hi);
}

void MarkChanged(HWND page, tPREFSHEETCTX* ctx, uint32_t flags)
{
    if (ctx->initialising)
        return;
    ctx->changed = true;
    if (flags & CHG_AUDIO)
        ctx->pendingAudio = true;
    if (flags & CHG_VIDEO)
        ctx->videoChanged = true;
    SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}

// Applies the working copy to the running program and writes it to the store.
void Sheet_Apply(tPREFSHEETCTX* ctx)
{
    if (!ctx->changed)
        return;
    (void)ApplyPreferences(ctx->work, ctx->live);
    if (g_hPrefStore)
        SavePreferences(ctx->live);
    ctx->applied = true;
    ctx->changed = false;
    ctx->pendingAudio = false;
    ctx->videoChanged = false;
}

void ShowNumber(HWND page, const tPREFSHEETCTX* ctx, const tNUMFIELD& f)
{
    wchar_t text[40];
    const int32_t v = f.get(ctx->work);
    FormatNumber(f.kind, v, text, 40);
    SetDlgItemTextW(page, f.edit, text);
    if (f.spin)
        SendDlgItemMessageW(page, f.spin, NKSPIN_SETPOS, 1, v);
}

void ShowPage(HWND page, tPREFSHEETCTX* ctx, const tPAGEDEF& d)
{
    const bool was = ctx->initialising;
    ctx->initialising = true;
    for (int i = 0; i < d.numCount; ++i)
        ShowNumber(page, ctx, d.nums[i]);
    for (int i = 0; i < d.checkCount; ++i)
        CheckDlgButton(page, d.checks[i].id, d.checks[i].get(ctx->work) ? BST_CHECKED : BST_UNCHECKED);
    for (int i = 0; i < d.comboCount; ++i)
        SendDlgItemMessageW(page, d.combos[i].id, CB_SETCURSEL, d.combos[i].get(ctx->work), 0);
    if (d.show)
        d.show(page, ctx);
    ctx->initialising = was;
}

void CentreSheet(HWND sheet)
{
    Sheet_CentreOnOwner(sheet, GetWindow(sheet, GW_OWNER));
}

bool Pick(HWND owner, int kind, UINT titleId, wchar_t* path, int capacity)
{
    if (s_Pick)
        return s_Pick(owner, kind, titleId, path, capacity);
    const std::wstring title = LoadText(titleId);
    if (kind == 0) {
        BROWSEINFOW bi = {};
        bi.hwndOwner = owner;
        bi.lpszTitle = title.c_str();
        bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
        PIDLIST_ABSOLUTE id = SHBrowseForFolderW(&bi);
        if (!id)
            return false;
        wchar_t chosen[MAX_PATH] = L"";
        const bool ok = SHGetPathFromIDListW(id, chosen) && wcslen(chosen) + 2 < static_cast<size_t>(capacity);
        CoTaskMemFree(id);
        if (ok) {
            wcscpy(path, chosen);
            if (path[wcslen(path) - 1] != L'\\')
                wcscat(path, L"\\");
        }
        return ok;
    }
    // The filter's tabs become the separators of a filter.
    std::wstring filter = kind == 1 ? LoadText(IDS_PREF_EXEFILTER) : std::wstring(L"Sound Files (*.wav)\t*.wav\tAll Files (*.*)\t*.*\t");
    std::replace(filter.begin(), filter.end(), L'\t', L'\0');
    filter += L'\0';
    std::vector<wchar_t> file(static_cast<size_t>(capacity), 0);
    wcsncpy(file.data(), path, static_cast<size_t>(capacity) - 1);
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(capacity);
    ofn.lpstrTitle = title.c_str();
    ofn.lpstrDefExt = kind == 1 ? L"exe" : L"wav";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&ofn))
        return false;
    wcsncpy(path, file.data(), static_cast<size_t>(capacity) - 1);
    path[capacity - 1] = 0;
    return true;
}

// Opens the picker on a path field of the record; true when it chose a different path.
template <size_t N>
bool PickInto(HWND page, int kind, UINT titleId, wchar_t (&field)[N], bool ignoreCase)
{
    wchar_t path[N];
    wcsncpy(path, field, N - 1);
    path[N - 1] = 0;
    if (!Pick(page, kind, titleId, path, static_cast<int>(N)))
        return false;
    if (ignoreCase ? _wcsicmp(path, field) == 0 : wcscmp(path, field) == 0)
        return false;
    wcsncpy(field, path, N - 1);
    field[N - 1] = 0;
    return true;
}

// The colour picker on a colour; true when it returned one.
bool PickColor(HWND page, UINT titleId, tNKDIBPIXEL* color)
{
    if (s_ColorPick) {
        COLORREF rgb = NkColor_ToColorRef(*color);
        if (!s_ColorPick(page, titleId, &rgb))
            return false;
        const float alpha = color->c[NKDIBPX_ALPHA];
        *color = NkColor_FromColorRef(rgb);
        color->c[NKDIBPX_ALPHA] = alpha;
        return true;
    }
    return ColorPickerDlg_Run(page, color, nullptr, nullptr, titleId, 0) == 0;
}

void DrawColorButton(const DRAWITEMSTRUCT* di, const tNKDIBPIXEL& color)
{
    RECT rc = di->rcItem;
    const bool pressed = (di->itemState & ODS_SELECTED) != 0;
    DrawFrameControl(di->hDC, &rc, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0) |
                                                 ((di->itemState & ODS_DISABLED) ? DFCS_INACTIVE : 0));
    const bool focused = (di->itemState & ODS_FOCUS) != 0;
    InflateRect(&rc, focused ? -3 : -4, focused ? -3 : -4);
    if (focused) {
        RECT fr = rc;
        InflateRect(&fr, 1, 1);
        DrawFocusRect(di->hDC, &fr);
    }
    InflateRect(&rc, -1, -1);
    NkColor_DrawSwatch(di->hDC, rc, color, false);
}

tNKDIBPIXEL FromPrefColor(const tPREFCOLOR& c)
{
    tNKDIBPIXEL p;
    p.c[NKDIBPX_RED] = c.red;
    p.c[NKDIBPX_GREEN] = c.green;
    p.c[NKDIBPX_BLUE] = c.blue;
    p.c[NKDIBPX_ALPHA] = c.alpha;
    return p;
}

tPREFCOLOR ToPrefColor(const tNKDIBPIXEL& p)
{
    return tPREFCOLOR{p.c[NKDIBPX_RED], p.c[NKDIBPX_GREEN], p.c[NKDIBPX_BLUE], p.c[NKDIBPX_ALPHA]};
}

// 0x00BBGGRR from a colour: each component x 255, rounded and clamped.
uint32_t BytesOf(const tNKDIBPIXEL& p)
{
    auto byte = [](float v) -> uint32_t {
        const int b = RoundToInt(static_cast<double>(v) * 255.0);
        return static_cast<uint32_t>(std::max(0, std::min(255, b)));
    };
    return byte(p.c[NKDIBPX_RED]) | (byte(p.c[NKDIBPX_GREEN]) << 8) | (byte(p.c[NKDIBPX_BLUE]) << 16);
}

void FillCombo(HWND page, int id, const UINT* strings, int count)
{
    HWND combo = GetDlgItem(page, id);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < count; ++i) {
        const std::wstring t = LoadText(strings[i]);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    }
}

// "n frames at r fps" for a time in milliseconds at the current project's rate; empty without one.
void ShowFrames(HWND page, int id, int32_t ms)
{
    const tTIMEFORMAT* tf = g_CurrentProject ? App_GetTimeFormat() : nullptr;
    if (!tf || !(tf->dFrameRate > 0)) {
        SetDlgItemTextW(page, id, L"");
        return;
    }
    const std::wstring format = LoadText(IDS_PREF_FRAMESAT);
    wchar_t text[80];
    const int frames = static_cast<int>(ms * 10000.0 * 1e-7 * tf->dFrameRate + 0.00001);
    NkPrintFN(text, 80, format.c_str(), frames, tf->dFrameRate);
    SetDlgItemTextW(page, id, text);
}

// ---- Help topics of the pages' controls ----

const tNKHELPID kGeneralHelp[] = {{1082, 30000}, {1448, 30050}, {1450, 30050}, {1452, 30050}, {1316, 30055},
                                  {1182, 30055}, {1178, 7}, {0, 0}};
const tNKHELPID kVideoHelp[] = {{1582, 30325}, {1583, 30330}, {1596, 30356}, {1598, 30355}, {1586, 30335},
                                {1590, 30340}, {1592, 30345}, {1594, 30350}, {1599, 30360}, {1601, 30365},
                                {1604, 30380}, {1535, 30370}, {1533, 30375}, {1534, 30385}, {1285, 30390},
                                {1399, 30395}, {1414, 11850}, {1737, 11650}, {1733, 30397}, {1734, 30397},
                                {1537, 30381}, {1315, 30381}, {0, 0}};
const tNKHELPID kEditingHelp[] = {{1760, 30321}, {1761, 30321}, {1762, 30321}, {1740, 30625}, {1742, 30636},
                                  {1396, 30630}, {1599, 30360}, {1583, 30330}, {1601, 30365}, {1453, 30635},
                                  {1456, 30635}, {1822, 30637}, {1825, 30637}, {1823, 30639}, {1826, 30639},
                                  {1763, 30639}, {1580, 30638}, {1931, 30645}, {1850, 30645}, {1932, 30646},
                                  {1851, 30646}, {1602, 30400}, {0, 0}};
const tNKHELPID kDisplayHelp[] = {{1933, 30680}, {1852, 30680}, {1936, 30683}, {1934, 30684}, {1853, 30684},
                                  {1937, 30685}, {1958, 30686}, {1959, 30686}, {1961, 30687}, {1962, 30687},
                                  {0, 0}};
const tNKHELPID kVideoDeviceHelp[] = {{1639, 30640}, {1641, 30642}, {1642, 30643}, {1643, 30644}, {0, 0}};
const tNKHELPID kInternalHelp[] = {{1082, 30650}, {0, 0}};

// ---- General ----

struct tCHECKROW {
    const wchar_t* text;
    uint32_t metric;
    bool inverted;  // ticked while the switch is off
};

const tCHECKROW kGeneralRows[] = {
    {L"Automatically open last project on startup", 10004},
    {L"Show logo splash screen on startup", 10060, true},
    {L"Show active take information in events", 10022},
    {L"Draw waveforms and frames in events", 10021},
    {L"Show video event buttons", 10422},
    {L"Animate video frames in Trimmer", 10082},
    {L"Prompt to keep files after recording", 10285},
    {L"Create undos for FX parameter changes", 10292},
    {L"Confirm media file deletion when still in use", 10314},
    {L"Double click on media file loads into Trimmer instead of tracks", 10352},
    {L"Show trimmer history with filename first, then folder", 10413},
    {L"Automatically save trimmer markers and regions with media file", 10315},
    {L"Show progress in Video Preview window while rendering", 10382},
    {L"Save active prerenders on project close", 10389},
    {L"Close media files when not the active application", 10401},
    {L"Close audio and MIDI ports when Tovin is not the active application", 10636},
    {L"Enable multimedia keyboard support", 10412},
    {L"Render large Wave files as Wave64", 10414},
    {L"Automatically name regions and markers if not playing", 10428},
    {L"Ignore third party DV codecs", 10456},
    {L"Use Microsoft DV codec", 10552},
    {L"Strictly conform to AVI2 specification", 10457},
    {L"Disable multi-processor AVI rendering", 10584},
    {L"Allow pulldown removal when opening 24p DV", 10729},
    {L"Create project file backups (.tov-bak)", 10461},
    {L"Enable autosave", 10486},
    {L"Use linear scrub range", 10588},
    {L"Allow Ctrl+drag cursor style scrub over events", 10607},
    {L"Make spacebar and F12 Play/Pause instead of Play/Stop", 10592},
    {L"Always draw marker lines", 10593},
    {L"Build 8-bit peak files", 10197},
    {L"Disable popup animations", 10603},
    {L"Automatically hide docking area", 10620},
    {L"Show video event edge frames in Video Preview window during edits", 10630},
    {L"Build peaks for visible events only", 10681},
    {L"Keep bypassed FX running (to avoid pause on bypass/enable)", 10683},
    {L"Enable joystick support", 10720},
    {L"Enable Windows XP Theme support", 10751},
    {L"Allow edit cursor to be dragged", 10736},
};
constexpr int kGeneralRowCount = static_cast<int>(sizeof(kGeneralRows) / sizeof(kGeneralRows[0]));

// Whether a row of the check list is ticked.
bool RowTicked(const tPREFS* prefs, const tCHECKROW& row)
{
    wchar_t t[8] = L"";
    Prefs_GetFieldText(prefs, Prefs_FindRow(row.metric), t, 8);
    return (t[0] == L'T') != row.inverted;
}

void ShowGeneralList(HWND page, tPREFSHEETCTX* ctx)
{
    HWND list = GetDlgItem(page, IDC_PREF_LIST);
    for (int i = 0; i < kGeneralRowCount; ++i)
        ListView_SetCheckState(list, i, RowTicked(ctx->work, kGeneralRows[i]));
}

void ShowTempFolder(HWND page, tPREFSHEETCTX* ctx)
{
    SetDlgItemTextW(page, IDC_PREF_TEMPFOLDER, ctx->work->tempFolder);
    ULARGE_INTEGER free = {};
    wchar_t text[160] = L"";
    if (GetDiskFreeSpaceExW(ctx->work->tempFolder, &free, nullptr, nullptr)) {
        wchar_t size[40];
        StrFormatByteSizeW(static_cast<LONGLONG>(free.QuadPart), size, 40);
        NkPrintFN(text, 160, LoadText(IDS_PREF_FREESPACE).c_str(), size);
    }
    SetDlgItemTextW(page, IDC_PREF_TEMPFREE, text);
}

void GeneralShow(HWND page, tPREFSHEETCTX* ctx)
{
    ShowGeneralList(page, ctx);
    ShowTempFolder(page, ctx);
    const bool on = IsDlgButtonChecked(page, IDC_PREF_RECENT) == BST_CHECKED;
    EnableWindow(GetDlgItem(page, IDC_PREF_RECENTCOUNT), on);
    EnableWindow(GetDlgItem(page, IDC_PREF_RECENTSPIN), on);
}

void GeneralInit(HWND page, tPREFSHEETCTX* ctx)
{
    // The check list stands where the group box was, in its place in the tab order.
    HWND box = GetDlgItem(page, IDC_PREF_LIST);
    RECT rc = {};
    GetWindowRect(box, &rc);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&rc), 2);
    HWND before = GetWindow(box, GW_HWNDPREV);
    DestroyWindow(box);
    Prefs_PullFileIOSettings(ctx->work);
    HWND list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL |
                                    LVS_SHOWSELALWAYS,
                                rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, page,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PREF_LIST)), nullptr, nullptr);
    SetWindowPos(list, before ? before : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessageW(list, WM_SETFONT, SendMessageW(page, WM_GETFONT, 0, 0), 0);
    ListView_SetExtendedListViewStyle(list, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    LVCOLUMNW col = {};
    col.mask = LVCF_WIDTH;
    col.cx = rc.right - rc.left - GetSystemMetrics(SM_CXVSCROLL) - 4;
    ListView_InsertColumn(list, 0, &col);
    for (int i = 0; i < kGeneralRowCount; ++i) {
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<wchar_t*>(kGeneralRows[i].text);
        ListView_InsertItem(list, &item);
    }
}

// A check box of the list changed: the row's text toggles between "T" and "F".
void GeneralToggled(HWND page, tPREFSHEETCTX* ctx, int row)
{
    if (row < 0 || row >= kGeneralRowCount || ctx->initialising)
        return;
    const bool checked = ListView_GetCheckState(GetDlgItem(page, IDC_PREF_LIST), row) != 0;
    const tPREFDESC* desc = Prefs_FindRow(kGeneralRows[row].metric);
    if (!desc || RowTicked(ctx->work, kGeneralRows[row]) == checked)
        return;
    if (Prefs_SetFieldText(ctx->work, desc, checked != kGeneralRows[row].inverted ? L"T" : L"F"))
        MarkChanged(page, ctx, 0);
}

bool GeneralCommand(HWND page, tPREFSHEETCTX* ctx, int id, int code)
{
    if (id == IDC_PREF_TEMPBROWSE && code == BN_CLICKED) {
        if (PickInto(page, 0, IDS_PREF_TEMPTITLE, ctx->work->tempFolder, true)) {
            ShowTempFolder(page, ctx);
            MarkChanged(page, ctx, 0);
        }
        return true;
    }
    if (id == IDC_PREF_RECENT && code == BN_CLICKED)
        GeneralShow(page, ctx);
    return false;
}

void GeneralDefaultAll(HWND, tPREFSHEETCTX* ctx)
{
    for (const tCHECKROW& r : kGeneralRows)
        Prefs_ResetMetric(ctx->work, r.metric);
    // An empty folder is found again by normalising.
    ctx->work->tempFolder[0] = 0;
}

const tNUMFIELD kGeneralNums[] = {
    {IDC_PREF_RECENTCOUNT, IDC_PREF_RECENTSPIN, NUM_INT, 1, 9, 1, 1,
     [](const tPREFS* p) { return static_cast<int32_t>(p->maxRecentFiles); },
     [](tPREFS* p, int32_t v) { p->maxRecentFiles = static_cast<uint32_t>(v); }, 0, 0},
};
const tCHECKFIELD kGeneralChecks[] = {
    {IDC_PREF_RECENT, [](const tPREFS* p) { return p->enableRecentFiles != 0; },
     [](tPREFS* p, bool on) { p->enableRecentFiles = on; }, 0},
};
const uint32_t kGeneralDefaults[] = {10068, 10070, 10061, 10478, 10313, 10590, 10700, 10701, 10702, 10445};

const tPAGEDEF kGeneralPage = {
    kGeneralNums, 1, kGeneralChecks, 1, nullptr, 0, IDC_PREF_DEFAULTALL, kGeneralDefaults,
    static_cast<int>(sizeof(kGeneralDefaults) / sizeof(kGeneralDefaults[0])), GeneralInit, GeneralShow,
    GeneralDefaultAll, GeneralCommand, true, kGeneralHelp};

// ---- Video ----

const UINT kFrameNumberStrings[] = {17432, 17433, 17434, 17435};
const UINT kBackgroundStrings[] = {17493, 17494, 17495};

int32_t PercentOf(double fraction)
{
    return RoundToInt(fraction * 100.0);
}

const tNUMFIELD kVideoNums[] = {
    {IDC_PREF_RAMPREVIEW, IDC_PREF_RAMPREVIEWSPIN, NUM_INT, 0, -1, 1, 10,
     [](const tPREFS* p) { return static_cast<int32_t>(p->cbMaxVideoRamBuffer >> 20); },
     [](tPREFS* p, int32_t v) { p->cbMaxVideoRamBuffer = static_cast<uint32_t>(v) << 20; }, CHG_VIDEO, CHG_VIDEO},
    {IDC_PREF_ACTIONSAFE, IDC_PREF_ACTIONSAFESPIN, NUM_INT, 0, 40, 1, 5,
     [](const tPREFS* p) { return PercentOf(p->actionSafeArea); },
     [](tPREFS* p, int32_t v) { p->actionSafeArea = v * 0.01; }, CHG_VIDEO, CHG_VIDEO},
    {IDC_PREF_TITLESAFE, IDC_PREF_TITLESAFESPIN, NUM_INT, 0, 40, 1, 5,
     [](const tPREFS* p) { return PercentOf(p->titleSafeArea); },
     [](tPREFS* p, int32_t v) { p->titleSafeArea = v * 0.01; }, CHG_VIDEO, CHG_VIDEO},
    {IDC_PREF_GRIDX, IDC_PREF_GRIDXSPIN, NUM_INT, 0, 20, 1, 2, [](const tPREFS* p) { return p->gridDivisionsX; },
     [](tPREFS* p, int32_t v) { p->gridDivisionsX = v; }, CHG_VIDEO, CHG_VIDEO},
    {IDC_PREF_GRIDY, IDC_PREF_GRIDYSPIN, NUM_INT, 0, 20, 1, 2, [](const tPREFS* p) { return p->gridDivisionsY; },
     [](tPREFS* p, int32_t v) { p->gridDivisionsY = v; }, CHG_VIDEO, CHG_VIDEO},
};
const tCHECKFIELD kVideoChecks[] = {
    {IDC_PREF_PROJECTSIZE, [](const tPREFS* p) { return p->previewProjectSize == 0; },
     [](tPREFS* p, bool on) { p->previewProjectSize = on ? 0 : 1; }, CHG_VIDEO},
    {IDC_PREF_DEVICEASPECT, [](const tPREFS* p) { return p->simulateDeviceAspect != 0; },
     [](tPREFS* p, bool on) { p->simulateDeviceAspect = on; }, CHG_VIDEO},
};
const tCOMBOFIELD kVideoCombos[] = {
    {IDC_PREF_FRAMENUMBERS, kFrameNumberStrings, 4,
     [](const tPREFS* p) { return p->drawVideoFrameNums ? std::max(0, std::min(2, p->videoFrameNumFormat)) + 1 : 0; },
     [](tPREFS* p, int item) {
         p->drawVideoFrameNums = item > 0;
         if (item > 0)
             p->videoFrameNumFormat = item - 1;
     },
     CHG_VIDEO},
    {IDC_PREF_BACKGROUND, kBackgroundStrings, 3, [](const tPREFS* p) { return static_cast<int>(p->previewBackground); },
     [](tPREFS* p, int item) { p->previewBackground = item; }, CHG_VIDEO},
};
const uint32_t kVideoDefaults[] = {10165, 10166, 10167, 10168, 10116, 10117, 10118, 10119, 10161, 10162, 10163,
                                   10164, 10120, 10121, 10122, 10123, 10124, 10125, 10126, 10127, 10369, 10076,
                                   10394, 10180, 10181, 10173, 10133, 10090, 10308, 10309, 10310, 10311, 10527,
                                   10091};

void VideoShow(HWND page, tPREFSHEETCTX* ctx)
{
    wchar_t text[80];
    NkPrintFN(text, 80, LoadText(IDS_PREF_MAXAVAILABLE).c_str(), static_cast<int>(ctx->ramMaxMB));
    SetDlgItemTextW(page, IDC_PREF_RAMMAX, text);
    SetDlgItemTextW(page, IDC_PREF_CAPTUREAPP, ctx->work->videoCaptureApp);
    InvalidateRect(GetDlgItem(page, IDC_PREF_FADETOP), nullptr, TRUE);
    InvalidateRect(GetDlgItem(page, IDC_PREF_FADEBOTTOM), nullptr, TRUE);
}

void VideoInit(HWND, tPREFSHEETCTX* ctx)
{
    // The larger of the default and the memory left beside the program's own need.
    const int32_t defMB = RoundToInt(g_DefaultPrefs.cbMaxVideoRamBuffer / 1048576.0);
    const int32_t freeMB = static_cast<int32_t>(Prefs_GetUsableMemoryMB()) - ctx->work->memoryNeededByTovinMB;
    ctx->ramMaxMB = static_cast<uint32_t>(std::max(defMB, freeMB));
}

bool VideoCommand(HWND page, tPREFSHEETCTX* ctx, int id, int code)
{
    if (code != BN_CLICKED)
        return false;
    if (id == IDC_PREF_CAPTUREBROWSE) {
        if (PickInto(page, 1, IDS_PREF_CAPTURETITLE, ctx->work->videoCaptureApp, false)) {
            SetDlgItemTextW(page, IDC_PREF_CAPTUREAPP, ctx->work->videoCaptureApp);
            MarkChanged(page, ctx, CHG_VIDEO);
        }
        return true;
    }
    if (id == IDC_PREF_FADETOP || id == IDC_PREF_FADEBOTTOM) {
        tPREFCOLOR& c = id == IDC_PREF_FADETOP ? ctx->work->fadeTopColor : ctx->work->fadeBottomColor;
        tNKDIBPIXEL p = FromPrefColor(c);
        if (PickColor(page, id == IDC_PREF_FADETOP ? 17333 : 17334, &p)) {
            c = ToPrefColor(p);
            InvalidateRect(GetDlgItem(page, id), nullptr, TRUE);
            MarkChanged(page, ctx, CHG_VIDEO);
        }
        return true;
    }
    return false;
}

void VideoDefaultAll(HWND, tPREFSHEETCTX* ctx)
{
    ctx->work->videoCaptureApp[0] = 0;
}

const tPAGEDEF kVideoPage = {
    kVideoNums, 5, kVideoChecks, 2, kVideoCombos, 2, IDC_PREF_DEFAULTALL, kVideoDefaults,
    static_cast<int>(sizeof(kVideoDefaults) / sizeof(kVideoDefaults[0])), VideoInit, VideoShow, VideoDefaultAll,
    VideoCommand, false, kVideoHelp};

// ---- Editing ----

const UINT kJklStrings[] = {17833, 17834, 17835};
const UINT kAlignmentStrings[] = {16878, 16879, 16880};
const UINT kFadeTypeStrings[] = {16444, 16445, 16446, 16447, 16448, 17845};
const int32_t kFadeCodes[] = {1, 2, -2, 4, -4, 0};

int FadeItem(int32_t code)
{
    for (int i = 0; i < 6; ++i)
        if (kFadeCodes[i] == code)
            return i;
    return 0;
}

int32_t MsOf(int64_t units)
{
    return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, units / 10000)));
}

const tNUMFIELD kEditingNums[] = {
    {IDC_PREF_QUICKFADE, IDC_PREF_QUICKFADESPIN, NUM_INT, 1, 2000, 1, 10,
     [](const tPREFS* p) { return MsOf(p->audioQuickFadeLength); },
     [](tPREFS* p, int32_t v) { p->audioQuickFadeLength = static_cast<int64_t>(v) * 10000; }, CHG_AUDIO | CHG_VIDEO,
     CHG_AUDIO},
    {IDC_PREF_STILLLENGTH, IDC_PREF_STILLLENGTHSPIN, NUM_SECONDS, 0, 60000, 100, 1000,
     [](const tPREFS* p) { return MsOf(p->defVideoStillLength); },
     [](tPREFS* p, int32_t v) { p->defVideoStillLength = static_cast<int64_t>(v) * 10000; }, CHG_AUDIO | CHG_VIDEO,
     CHG_VIDEO},
    {IDC_PREF_CDGAP, IDC_PREF_CDGAPSPIN, NUM_CDTIME, 0, 4500, 1, 75, [](const tPREFS* p) { return p->cdTrackGap; },
     [](tPREFS* p, int32_t v) { p->cdTrackGap = v; }, CHG_AUDIO | CHG_VIDEO, CHG_VIDEO},
    {IDC_PREF_CURSORPREVIEW, IDC_PREF_CURSORPREVIEWSPIN, NUM_SECONDS, 100, 20000, 100, 1000,
     [](const tPREFS* p) { return MsOf(p->cursorPreviewLength); },
     [](tPREFS* p, int32_t v) { p->cursorPreviewLength = static_cast<int64_t>(v) * 10000; }, CHG_AUDIO | CHG_VIDEO,
     CHG_AUDIO},
    {IDC_PREF_OVERLAP, IDC_PREF_OVERLAPSPIN, NUM_SECONDS, 0, 60000, 100, 1000,
     [](const tPREFS* p) { return MsOf(p->defaultTransitionSize); },
     [](tPREFS* p, int32_t v) { p->defaultTransitionSize = static_cast<int64_t>(v) * 10000; },
     CHG_AUDIO | CHG_VIDEO, CHG_VIDEO},
};
const tCHECKFIELD kEditingChecks[] = {
    {IDC_PREF_LOOPEVENTS, [](const tPREFS* p) { return p->loopEvents != 0; },
     [](tPREFS* p, bool on) { p->loopEvents = on; }, CHG_VIDEO},
    {IDC_PREF_PRESERVEPITCH, [](const tPREFS* p) { return p->preservePitch != 0; },
     [](tPREFS* p, bool on) { p->preservePitch = on; }, CHG_VIDEO},
    {IDC_PREF_COLLAPSELOOP, [](const tPREFS* p) { return p->selectionMode == 2; },
     [](tPREFS* p, bool on) { p->selectionMode = on ? 2 : 1; }, CHG_VIDEO},
    {IDC_PREF_AUTOOVERLAP, [](const tPREFS* p) { return p->autoOverlapMedia != 0; },
     [](tPREFS* p, bool on) { p->autoOverlapMedia = on; }, CHG_VIDEO},
};
const tCOMBOFIELD kEditingCombos[] = {
    {IDC_PREF_JKLSPEED, kJklStrings, 3, [](const tPREFS* p) { return static_cast<int>(p->jklShuttleSpeed); },
     [](tPREFS* p, int item) { p->jklShuttleSpeed = item; }, CHG_VIDEO},
    {IDC_PREF_ALIGNMENT, kAlignmentStrings, 3,
     [](const tPREFS* p) { return std::max(0, std::min(2, p->defaultTransitionAlignment + 1)); },
     [](tPREFS* p, int item) { p->defaultTransitionAlignment = item - 1; }, CHG_VIDEO},
    {IDC_PREF_AUDIOFADETYPE, kFadeTypeStrings, 6, [](const tPREFS* p) { return FadeItem(p->audioEnvelopeFadeType); },
     [](tPREFS* p, int item) { p->audioEnvelopeFadeType = kFadeCodes[item]; }, CHG_VIDEO},
    {IDC_PREF_VIDEOFADETYPE, kFadeTypeStrings, 6, [](const tPREFS* p) { return FadeItem(p->videoEnvelopeFadeType); },
     [](tPREFS* p, int item) { p->videoEnvelopeFadeType = kFadeCodes[item]; }, CHG_VIDEO},
};
const uint32_t kEditingDefaults[] = {10452, 10462, 10160, 10347, 10156, 10367, 10368, 10369,
                                     10252, 10689, 10450, 10626, 10627, 10696};

void EditingShow(HWND page, tPREFSHEETCTX* ctx)
{
    ShowFrames(page, IDC_PREF_STILLFRAMES, MsOf(ctx->work->defVideoStillLength));
    ShowFrames(page, IDC_PREF_CURSORFRAMES, MsOf(ctx->work->cursorPreviewLength));
    ShowFrames(page, IDC_PREF_OVERLAPFRAMES, MsOf(ctx->work->defaultTransitionSize));
}

void EditingDefaultAll(HWND, tPREFSHEETCTX* ctx)
{
    ctx->work->cdTrackGap = 150;
}

const tPAGEDEF kEditingPage = {
    kEditingNums, 5, kEditingChecks, 4, kEditingCombos, 4, IDC_PREF_DEFAULTALL, kEditingDefaults,
    static_cast<int>(sizeof(kEditingDefaults) / sizeof(kEditingDefaults[0])), nullptr, EditingShow,
    EditingDefaultAll, nullptr, false, kEditingHelp};

// ---- Display ----

const UINT kTrackColorStrings[] = {18101, 18102, 18103, 18104, 18105, 18106, 18107, 18108};
constexpr int kEnvelopeTypeCount = 27;
constexpr UINT kEnvelopeTypeFirst = 19920;

void ShowLevel(HWND page, int trackbar, int text, float level)
{
    const int percent = std::max(0, std::min(100, RoundToInt(level * 100.0)));
    SendDlgItemMessageW(page, trackbar, NKTRACK_SETPOS, 1, percent);
    wchar_t t[16];
    swprintf(t, 16, L"%d %%", percent);
    SetDlgItemTextW(page, text, t);
}

void DisplayShow(HWND page, tPREFSHEETCTX* ctx)
{
    SendDlgItemMessageW(page, IDC_PREF_TRACKCOLOR, CB_SETCURSEL, ctx->displayTrack, 0);
    SendDlgItemMessageW(page, IDC_PREF_ENVTYPE, CB_SETCURSEL, ctx->displayEnvelope, 0);
    ShowLevel(page, IDC_PREF_SATURATION, IDC_PREF_SATURATIONTEXT, ctx->work->uiSaturationLevel);
    ShowLevel(page, IDC_PREF_TINT, IDC_PREF_TINTTEXT, ctx->work->uiBlendLevel);
    InvalidateRect(GetDlgItem(page, IDC_PREF_TRACKCOLORBTN), nullptr, TRUE);
    InvalidateRect(GetDlgItem(page, IDC_PREF_ENVCOLORBTN), nullptr, TRUE);
}

void DisplayInit(HWND page, tPREFSHEETCTX*)
{
    FillCombo(page, IDC_PREF_TRACKCOLOR, kTrackColorStrings, 8);
    HWND env = GetDlgItem(page, IDC_PREF_ENVTYPE);
    for (int i = 0; i < kEnvelopeTypeCount; ++i) {
        const std::wstring t = LoadText(kEnvelopeTypeFirst + i);
        const LRESULT at = SendMessageW(env, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
        SendMessageW(env, CB_SETITEMDATA, at, i);
    }
    for (int id : {IDC_PREF_SATURATION, IDC_PREF_TINT}) {
        SendDlgItemMessageW(page, id, NKTRACK_SETMIN, 0, 0);
        SendDlgItemMessageW(page, id, NKTRACK_SETMAX, 0, 100);
    }
    SendDlgItemMessageW(page, IDC_PREF_SATURATION, NKTRACK_SETDEFAULT, 0,
                        RoundToInt(g_DefaultPrefs.uiSaturationLevel * 100.0));
    SendDlgItemMessageW(page, IDC_PREF_TINT, NKTRACK_SETDEFAULT, 0, RoundToInt(g_DefaultPrefs.uiBlendLevel * 100.0));
}

uint32_t* DisplayColor(HWND, tPREFSHEETCTX* ctx, int button)
{
    if (button == IDC_PREF_TRACKCOLORBTN)
        return &ctx->work->trackColors[std::max(0, std::min(7, ctx->displayTrack))];
    return &ctx->work->envelopeColors[std::max(0, std::min(kEnvelopeTypeCount - 1, ctx->displayEnvelope))];
}

bool DisplayCommand(HWND page, tPREFSHEETCTX* ctx, int id, int code)
{
    if (code == CBN_SELCHANGE && (id == IDC_PREF_TRACKCOLOR || id == IDC_PREF_ENVTYPE)) {
        const int sel = static_cast<int>(SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0));
        if (id == IDC_PREF_TRACKCOLOR)
            ctx->displayTrack = std::max(0, sel);
        else
            ctx->displayEnvelope = std::max(0, static_cast<int>(SendDlgItemMessageW(page, id, CB_GETITEMDATA, sel, 0)));
        InvalidateRect(GetDlgItem(page, id == IDC_PREF_TRACKCOLOR ? IDC_PREF_TRACKCOLORBTN : IDC_PREF_ENVCOLORBTN),
                       nullptr, TRUE);
        return true;
    }
    if (code == BN_CLICKED && (id == IDC_PREF_TRACKCOLORBTN || id == IDC_PREF_ENVCOLORBTN)) {
        uint32_t* stored = DisplayColor(page, ctx, id);
        tNKDIBPIXEL p = NkColor_FromColorRef(*stored);
        if (PickColor(page, id == IDC_PREF_TRACKCOLORBTN ? IDS_PREF_TRACKCOLORTITLE : IDS_PREF_ENVCOLORTITLE, &p)) {
            const uint32_t bytes = BytesOf(p);
            if (bytes != *stored) {
                *stored = bytes;
                InvalidateRect(GetDlgItem(page, id), nullptr, TRUE);
                MarkChanged(page, ctx, 0);
            }
        }
        return true;
    }
    return false;
}

void DisplayDefaultAll(HWND, tPREFSHEETCTX* ctx)
{
    memcpy(ctx->work->envelopeColors, g_DefaultPrefs.envelopeColors, kEnvelopeTypeCount * sizeof(uint32_t));
    memcpy(ctx->work->trackColors, g_DefaultPrefs.trackColors, sizeof(ctx->work->trackColors));
}

const uint32_t kDisplayDefaults[] = {10793, 10794};

const tPAGEDEF kDisplayPage = {nullptr, 0, nullptr, 0, nullptr, 0, IDC_PREF_DEFAULTALL, kDisplayDefaults, 2,
                               DisplayInit, DisplayShow, DisplayDefaultAll, DisplayCommand, false, kDisplayHelp};

// ---- Audio ----

const UINT kWaveformStrings[] = {17496, 17497, 17498};

// The gain as tenths of a decibel, no lower than -72 dB.
int32_t GainToDbTenths(float gain)
{
    if (!(gain > 0))
        return -720;
    const double tenths = 200.0 * log10(static_cast<double>(gain));
    return std::max(-720, RoundToInt(tenths));
}

const tNUMFIELD kAudioNums[] = {
    {IDC_PREF_NORMALIZE, IDC_PREF_NORMALIZESPIN, NUM_DBTENTHS, -120, 0, 1, 2,
     [](const tPREFS* p) { return GainToDbTenths(p->normalizeLevel); },
     [](tPREFS* p, int32_t v) { p->normalizeLevel = v == 0 ? 1.0f : static_cast<float>(pow(10.0, v / 200.0)); },
     CHG_AUDIO, CHG_AUDIO},
};
const tCOMBOFIELD kAudioCombos[] = {
    {IDC_PREF_RECWAVEFORM, kWaveformStrings, 3, [](const tPREFS* p) { return static_cast<int>(p->pref10446); },
     [](tPREFS* p, int item) { p->pref10446 = item; }, CHG_AUDIO},
};
const uint32_t kAudioDefaults[] = {10446, 10195, 10074, 10142, 10447};

void AudioShow(HWND page, tPREFSHEETCTX* ctx)
{
    SetDlgItemTextW(page, IDC_PREF_SOUNDEDITOR, ctx->work->soundEditor);
    SetDlgItemTextW(page, IDC_PREF_TICKFILE, ctx->work->tickSoundFile);
    SetDlgItemTextW(page, IDC_PREF_ACCENTFILE, ctx->work->accentTickSoundFile);
    const bool custom = ctx->work->useDefaultTicks == 0;
    CheckRadioButton(page, IDC_PREF_DEFAULTTICKS, IDC_PREF_CUSTOMTICKS, custom ? IDC_PREF_CUSTOMTICKS : IDC_PREF_DEFAULTTICKS);
    for (int id : {IDC_PREF_TICKLABEL, IDC_PREF_TICKFILE, IDC_PREF_TICKBROWSE, IDC_PREF_ACCENTLABEL, IDC_PREF_ACCENTFILE,
                   IDC_PREF_ACCENTBROWSE})
        EnableWindow(GetDlgItem(page, id), custom);
}

bool AudioCommand(HWND page, tPREFSHEETCTX* ctx, int id, int code)
{
    if (code != BN_CLICKED)
        return false;
    switch (id) {
    case IDC_PREF_SOUNDBROWSE:
        if (PickInto(page, 1, IDS_PREF_SOUNDTITLE, ctx->work->soundEditor, false)) {
            AudioShow(page, ctx);
            MarkChanged(page, ctx, CHG_AUDIO);
        }
        return true;
    case IDC_PREF_TICKBROWSE:
    case IDC_PREF_ACCENTBROWSE: {
        auto& field = id == IDC_PREF_TICKBROWSE ? ctx->work->tickSoundFile : ctx->work->accentTickSoundFile;
        if (PickInto(page, 2, id == IDC_PREF_TICKBROWSE ? IDS_PREF_TICKTITLE : IDS_PREF_ACCENTTITLE, field, false)) {
            AudioShow(page, ctx);
            MarkChanged(page, ctx, CHG_AUDIO);
        }
        return true;
    }
    case IDC_PREF_DEFAULTTICKS:
    case IDC_PREF_CUSTOMTICKS: {
        const uint32_t want = id == IDC_PREF_DEFAULTTICKS ? 1u : 0u;
        if (ctx->work->useDefaultTicks != want) {
            ctx->work->useDefaultTicks = want;
            AudioShow(page, ctx);
            MarkChanged(page, ctx, CHG_AUDIO);
        }
        return true;
    }
    default:
        return false;
    }
}

const tPAGEDEF kAudioPage = {kAudioNums, 1, nullptr, 0, kAudioCombos, 1, IDC_PREF_AUDIODEFAULTALL, kAudioDefaults,
                             5, nullptr, AudioShow, nullptr, AudioCommand, false};

// ---- The common page procedure ----

void PrefPage_Init(HWND page, const PROPSHEETPAGEW* psp, const tPAGEDEF& d)
{
    auto* ctx = reinterpret_cast<tPREFSHEETCTX*>(psp->lParam);
    SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
    ctx->initialising = true;
    if (ctx->centreOnce) {
        CentreSheet(GetParent(page));
        ctx->centreOnce = false;
    }
    for (int i = 0; i < d.comboCount; ++i)
        FillCombo(page, d.combos[i].id, d.combos[i].strings, d.combos[i].count);
    if (d.init)
        d.init(page, ctx);
    for (int i = 0; i < d.numCount; ++i) {
        const tNUMFIELD& f = d.nums[i];
        int32_t lo, hi;
        Range(ctx, f, &lo, &hi);
        SendDlgItemMessageW(page, f.edit, EM_LIMITTEXT, 16, 0);
        if (!f.spin)
            continue;
        SendDlgItemMessageW(page, f.spin, NKSPIN_SETMIN, 0, lo);
        SendDlgItemMessageW(page, f.spin, NKSPIN_SETMAX, 0, hi);
        SendDlgItemMessageW(page, f.spin, NKSPIN_SETDEFAULT, 0, f.get(&g_DefaultPrefs));
        SendDlgItemMessageW(page, f.spin, NKSPIN_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(page, f.edit)), 0);
    }
    ShowPage(page, ctx, d);
    ctx->initialising = false;
}

// Takes a number field's text: read, brought into range, stored when it differs.
void TakeNumber(HWND page, tPREFSHEETCTX* ctx, const tNUMFIELD& f)
{
    wchar_t text[40] = L"";
    GetDlgItemTextW(page, f.edit, text, 40);
    int32_t v;
    if (!ParseNumber(f.kind, text, &v))
        return;
    int32_t lo, hi;
    Range(ctx, f, &lo, &hi);
    v = std::max(lo, std::min(hi, v));
    if (v == f.get(ctx->work))
        return;
    f.set(ctx->work, v);
    if (f.spin)
        SendDlgItemMessageW(page, f.spin, NKSPIN_SETPOS, 1, v);
    MarkChanged(page, ctx, f.editFlags);
}

// Every number field's text into the working copy, formatted as stored.
void TakeAllNumbers(HWND page, tPREFSHEETCTX* ctx, const tPAGEDEF& d)
{
    for (int i = 0; i < d.numCount; ++i) {
        TakeNumber(page, ctx, d.nums[i]);
        const bool was = ctx->initialising;
        ctx->initialising = true;
        ShowNumber(page, ctx, d.nums[i]);
        ctx->initialising = was;
    }
}

void DefaultAll(HWND page, tPREFSHEETCTX* ctx, const tPAGEDEF& d)
{
    for (int i = 0; i < d.defaultCount; ++i)
        Prefs_ResetMetric(ctx->work, d.defaults[i]);
    if (d.defaultAll)
        d.defaultAll(page, ctx);
    NormalizePreferences(ctx->work);
    ShowPage(page, ctx, d);
    MarkChanged(page, ctx, CHG_AUDIO | CHG_VIDEO);
}

bool OnCommand(HWND page, tPREFSHEETCTX* ctx, const tPAGEDEF& d, int id, int code)
{
    if (ctx->initialising)
        return false;
    for (int i = 0; i < d.numCount; ++i) {
        if (d.nums[i].edit != id)
            continue;
        if (code == EN_CHANGE)
            TakeNumber(page, ctx, d.nums[i]);
        else if (code == EN_KILLFOCUS) {
            ctx->initialising = true;
            ShowNumber(page, ctx, d.nums[i]);
            ctx->initialising = false;
        }
        return true;
    }
    if (d.command && d.command(page, ctx, id, code))
        return true;
    if (code == BN_CLICKED && id == d.defaultAllId) {
        DefaultAll(page, ctx, d);
        return true;
    }
    for (int i = 0; i < d.checkCount; ++i) {
        if (d.checks[i].id == id && code == BN_CLICKED) {
            const bool on = IsDlgButtonChecked(page, id) == BST_CHECKED;
            if (on != d.checks[i].get(ctx->work)) {
                d.checks[i].set(ctx->work, on);
                MarkChanged(page, ctx, d.checks[i].flags);
            }
            return true;
        }
    }
    for (int i = 0; i < d.comboCount; ++i) {
        if (d.combos[i].id == id && code == CBN_SELCHANGE) {
            const int item = static_cast<int>(SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0));
            if (item >= 0 && item < d.combos[i].count && item != d.combos[i].get(ctx->work)) {
                d.combos[i].set(ctx->work, item);
                MarkChanged(page, ctx, d.combos[i].flags);
            }
            return true;
        }
    }
    return false;
}

bool OnSpin(HWND page, tPREFSHEETCTX* ctx, const tPAGEDEF& d, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
    for (int i = 0; i < d.numCount; ++i) {
        const tNUMFIELD& f = d.nums[i];
        if (f.spin != id)
            continue;
        const int code = LOWORD(wParam);
        if (code == NKSPIN_SB_BEGIN || code == SB_ENDSCROLL) {
            TakeNumber(page, ctx, f);
            return true;
        }
        const int32_t now = f.get(ctx->work);
        const int32_t next = Spinner_DefScrollProc(msg, wParam, lParam, f.step, f.page, now);
        if (next != now) {
            f.set(ctx->work, next);
            ctx->initialising = true;
            ShowNumber(page, ctx, f);
            ctx->initialising = false;
            if (d.show) {
                ctx->initialising = true;
                d.show(page, ctx);
                ctx->initialising = false;
            }
            MarkChanged(page, ctx, f.spinFlags);
        }
        return true;
    }
    return false;
}

INT_PTR PagePrivate(HWND page, UINT msg, WPARAM wParam, LPARAM lParam, const tPAGEDEF& d);

INT_PTR PageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam, const tPAGEDEF& d)
{
    tPREFSHEETCTX* ctx = CtxOf(page);
    switch (msg) {
    case WM_INITDIALOG:
        PrefPage_Init(page, reinterpret_cast<const PROPSHEETPAGEW*>(lParam), d);
        return TRUE;
    case WM_COMMAND:
        if (!ctx)
            return FALSE;
        if (OnCommand(page, ctx, d, LOWORD(wParam), HIWORD(wParam))) {
            if (d.show && HIWORD(wParam) == EN_CHANGE) {
                ctx->initialising = true;
                d.show(page, ctx);
                ctx->initialising = false;
            }
            return TRUE;
        }
        return FALSE;
    case WM_VSCROLL:
        return ctx && OnSpin(page, ctx, d, msg, wParam, lParam);
    case WM_HELP:
        if (d.help)
            NkHelp_DialogHelp(page, lParam, d.help);
        return TRUE;
    case WM_NOTIFY: {
        if (!ctx)
            return FALSE;
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->hwndFrom != GetParent(page))
            return PagePrivate(page, msg, wParam, lParam, d);
        switch (hdr->code) {
        case PSN_APPLY:
            TakeAllNumbers(page, ctx, d);
            Sheet_Apply(ctx);
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        case PSN_KILLACTIVE:
            TakeAllNumbers(page, ctx, d);
            SetWindowLongPtrW(page, DWLP_MSGRESULT, FALSE);
            return TRUE;
        case PSN_SETACTIVE:
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        case PSN_RESET:
            if (d.resetOnCancel) {
                memcpy(ctx->work, ctx->live, sizeof(tPREFS));
                NormalizePreferences(ctx->work);
            }
            return TRUE;
        default:
            return FALSE;
        }
    }
    default:
        return ctx ? PagePrivate(page, msg, wParam, lParam, d) : FALSE;
    }
}

// What single pages add: the General list's checks, the colour buttons, the Display trackbars.
INT_PTR PagePrivate(HWND page, UINT msg, WPARAM, LPARAM lParam, const tPAGEDEF& d)
{
    tPREFSHEETCTX* ctx = CtxOf(page);
    if (msg == WM_NOTIFY && &d == &kGeneralPage) {
        const auto* lv = reinterpret_cast<const NMLISTVIEW*>(lParam);
        if (lv->hdr.idFrom == IDC_PREF_LIST && lv->hdr.code == LVN_ITEMCHANGED && (lv->uChanged & LVIF_STATE) &&
            ((lv->uNewState ^ lv->uOldState) & LVIS_STATEIMAGEMASK))
            GeneralToggled(page, ctx, lv->iItem);
        return FALSE;
    }
    if (msg == WM_DRAWITEM) {
        const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        tNKDIBPIXEL color = NkColor_Black();
        if (di->CtlID == IDC_PREF_FADETOP)
            color = FromPrefColor(ctx->work->fadeTopColor);
        else if (di->CtlID == IDC_PREF_FADEBOTTOM)
            color = FromPrefColor(ctx->work->fadeBottomColor);
        else if (di->CtlID == IDC_PREF_TRACKCOLORBTN || di->CtlID == IDC_PREF_ENVCOLORBTN)
            color = NkColor_FromColorRef(*DisplayColor(page, ctx, static_cast<int>(di->CtlID)));
        else
            return FALSE;
        DrawColorButton(di, color);
        return TRUE;
    }
    if (msg == WM_HSCROLL && &d == &kDisplayPage) {
        HWND bar = reinterpret_cast<HWND>(lParam);
        const int id = GetDlgCtrlID(bar);
        if (id != IDC_PREF_SATURATION && id != IDC_PREF_TINT)
            return FALSE;
        const int pos = static_cast<int>(SendMessageW(bar, NKTRACK_GETPOS, 0, 0));
        float& level = id == IDC_PREF_SATURATION ? ctx->work->uiSaturationLevel : ctx->work->uiBlendLevel;
        const float next = pos * 0.01f;
        if (next != level) {
            level = next;
            ShowLevel(page, id, id == IDC_PREF_SATURATION ? IDC_PREF_SATURATIONTEXT : IDC_PREF_TINTTEXT, level);
            MarkChanged(page, ctx, 0);
        }
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK GeneralPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return PageProc(page, msg, wParam, lParam, kGeneralPage);
}
INT_PTR CALLBACK VideoPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return PageProc(page, msg, wParam, lParam, kVideoPage);
}
INT_PTR CALLBACK EditingPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return PageProc(page, msg, wParam, lParam, kEditingPage);
}
INT_PTR CALLBACK DisplayPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return PageProc(page, msg, wParam, lParam, kDisplayPage);
}
INT_PTR CALLBACK AudioPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return PageProc(page, msg, wParam, lParam, kAudioPage);
}

// ---- Internal ----

void InternalFill(HWND page, tPREFSHEETCTX* ctx)
{
    HWND list = GetDlgItem(page, IDC_PREF_LIST);
    const int keep = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    const tPREFDESC* kept = keep >= 0 && keep < static_cast<int>(ctx->filtered.size()) ? ctx->filtered[keep] : nullptr;
    wchar_t filter[128] = L"";
    GetDlgItemTextW(page, IDC_PREF_FILTER, filter, 128);
    CharLowerW(filter);
    ctx->filtered.clear();
    bool lastWasRow = false;
    for (const tPREFDESC* row : ctx->internalRows) {
        const bool separator = row->description[0] == 0;
        if (separator) {
            if (lastWasRow)
                ctx->filtered.push_back(row);
            lastWasRow = false;
            continue;
        }
        std::wstring d = row->description;
        CharLowerW(d.data());
        if (filter[0] && d.find(filter) == std::wstring::npos)
            continue;
        ctx->filtered.push_back(row);
        lastWasRow = true;
    }
    if (!ctx->filtered.empty() && ctx->filtered.back()->description[0] == 0)
        ctx->filtered.pop_back();
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    ListView_DeleteAllItems(list);
    int select = 0;
    for (size_t i = 0; i < ctx->filtered.size(); ++i) {
        const tPREFDESC* row = ctx->filtered[i];
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<wchar_t*>(row->description);
        ListView_InsertItem(list, &item);
        wchar_t value[64] = L"";
        if (row->description[0])
            Prefs_GetFieldText(ctx->work, row, value, 64);
        ListView_SetItemText(list, static_cast<int>(i), 1, value);
        if (row == kept)
            select = static_cast<int>(i);
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    if (!ctx->filtered.empty())
        ListView_SetItemState(list, select, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

const tPREFDESC* InternalSelected(HWND page, tPREFSHEETCTX* ctx)
{
    const int at = ListView_GetNextItem(GetDlgItem(page, IDC_PREF_LIST), -1, LVNI_SELECTED);
    if (at < 0 || at >= static_cast<int>(ctx->filtered.size()) || !ctx->filtered[at]->description[0])
        return nullptr;
    return ctx->filtered[at];
}

void InternalShowValue(HWND page, tPREFSHEETCTX* ctx)
{
    wchar_t value[1100] = L"";
    const tPREFDESC* row = InternalSelected(page, ctx);
    if (row)
        Prefs_GetFieldText(ctx->work, row, value, 1100);
    ctx->initialising = true;
    SetDlgItemTextW(page, IDC_PREF_VALUE, value);
    EnableWindow(GetDlgItem(page, IDC_PREF_VALUE), row != nullptr);
    ctx->initialising = false;
}

// Ends an edit of the value: a text the row takes is stored and normalised, any other is refused
// and the stored value shown again.
void InternalCommit(HWND page, tPREFSHEETCTX* ctx)
{
    const tPREFDESC* row = InternalSelected(page, ctx);
    if (!row)
        return;
    wchar_t text[1100] = L"";
    GetDlgItemTextW(page, IDC_PREF_VALUE, text, 1100);
    wchar_t now[1100] = L"";
    Prefs_GetFieldText(ctx->work, row, now, 1100);
    if (wcscmp(text, now) != 0 && Prefs_SetFieldText(ctx->work, row, text)) {
        NormalizePreferences(ctx->work);
        MarkChanged(page, ctx, 0);
    }
    const int at = ListView_GetNextItem(GetDlgItem(page, IDC_PREF_LIST), -1, LVNI_SELECTED);
    Prefs_GetFieldText(ctx->work, row, now, 1100);
    ListView_SetItemText(GetDlgItem(page, IDC_PREF_LIST), at, 1, now);
    InternalShowValue(page, ctx);
}

WNDPROC s_ValueEditProc = nullptr;

LRESULT CALLBACK ValueEditProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_GETDLGCODE && lParam && reinterpret_cast<const MSG*>(lParam)->message == WM_KEYDOWN &&
        reinterpret_cast<const MSG*>(lParam)->wParam == VK_RETURN)
        return DLGC_WANTALLKEYS;
    if (msg == WM_KEYDOWN && wParam == VK_RETURN) {
        HWND page = GetParent(edit);
        if (tPREFSHEETCTX* ctx = CtxOf(page))
            InternalCommit(page, ctx);
        return 0;
    }
    if (msg == WM_CHAR && wParam == L'\r')
        return 0;
    return CallWindowProcW(s_ValueEditProc, edit, msg, wParam, lParam);
}

INT_PTR CALLBACK InternalPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPREFSHEETCTX* ctx = CtxOf(page);
    switch (msg) {
    case WM_INITDIALOG: {
        ctx = reinterpret_cast<tPREFSHEETCTX*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
        SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
        if (ctx->centreOnce) {
            CentreSheet(GetParent(page));
            ctx->centreOnce = false;
        }
        HWND list = GetDlgItem(page, IDC_PREF_LIST);
        ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
        RECT rc;
        GetClientRect(list, &rc);
        const std::wstring a = LoadText(IDS_PREF_COLDESC), b = LoadText(IDS_PREF_COLVALUE);
        LVCOLUMNW col = {};
        col.mask = LVCF_WIDTH | LVCF_TEXT;
        col.cx = (rc.right - GetSystemMetrics(SM_CXVSCROLL)) * 2 / 3;
        col.pszText = const_cast<wchar_t*>(a.c_str());
        ListView_InsertColumn(list, 0, &col);
        col.cx = (rc.right - GetSystemMetrics(SM_CXVSCROLL)) - col.cx;
        col.pszText = const_cast<wchar_t*>(b.c_str());
        ListView_InsertColumn(list, 1, &col);
        s_ValueEditProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            GetDlgItem(page, IDC_PREF_VALUE), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ValueEditProc)));
        ctx->initialising = true;
        SetDlgItemTextW(page, IDC_PREF_FILTER, L"");
        InternalFill(page, ctx);
        ctx->initialising = false;
        InternalShowValue(page, ctx);
        return TRUE;
    }
    case WM_COMMAND:
        if (!ctx || ctx->initialising)
            return FALSE;
        if (LOWORD(wParam) == IDC_PREF_FILTER && HIWORD(wParam) == EN_CHANGE) {
            InternalFill(page, ctx);
            InternalShowValue(page, ctx);
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_PREF_VALUE && HIWORD(wParam) == EN_KILLFOCUS) {
            InternalCommit(page, ctx);
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY: {
        if (!ctx)
            return FALSE;
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->idFrom == IDC_PREF_LIST && hdr->code == LVN_ITEMCHANGED) {
            const auto* lv = reinterpret_cast<const NMLISTVIEW*>(lParam);
            if ((lv->uChanged & LVIF_STATE) && (lv->uNewState & LVIS_SELECTED) && !ctx->initialising)
                InternalShowValue(page, ctx);
            return TRUE;
        }
        if (hdr->hwndFrom != GetParent(page))
            return FALSE;
        switch (hdr->code) {
        case PSN_APPLY:
            InternalCommit(page, ctx);
            Sheet_Apply(ctx);
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        case PSN_KILLACTIVE:
            InternalCommit(page, ctx);
            SetWindowLongPtrW(page, DWLP_MSGRESULT, FALSE);
            return TRUE;
        case PSN_SETACTIVE:
            InternalFill(page, ctx);
            InternalShowValue(page, ctx);
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        case PSN_RESET:
            memcpy(ctx->work, ctx->live, sizeof(tPREFS));
            NormalizePreferences(ctx->work);
            return TRUE;
        default:
            return FALSE;
        }
    }
    case WM_HELP:
        NkHelp_DialogHelp(page, lParam, kInternalHelp);
        return TRUE;
    case WM_DESTROY:
        if (s_ValueEditProc)
            SetWindowLongPtrW(GetDlgItem(page, IDC_PREF_VALUE), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s_ValueEditProc));
        return FALSE;
    default:
        return FALSE;
    }
}

// ---- MIDI ----

int EnginePort(int output, int index, wchar_t* name, int capacity)
{
    if (output) {
        INkMidiOutPort* port = ExtCtl_GetMidiOut(index);
        return port && SUCCEEDED(port->GetName(name, capacity)) ? 1 : 0;
    }
    INkMidiInPort* port = ExtCtl_GetMidiIn(index);
    return port && SUCCEEDED(port->GetName(name, capacity)) ? 1 : 0;
}

int MidiPort(int output, int index, wchar_t* name, int capacity)
{
    name[0] = 0;
    const int found = (s_MidiPorts ? s_MidiPorts : EnginePort)(output, index, name, capacity);
    name[capacity - 1] = 0;
    return found;
}

// Fills a list with the ports, each checked from its flag; "(None)" in a disabled list without any.
void MidiFill(HWND page, tPREFSHEETCTX* ctx, int output)
{
    HWND list = GetDlgItem(page, output ? IDC_PREF_MIDIOUT : IDC_PREF_MIDIIN);
    ListView_DeleteAllItems(list);
    wchar_t name[32];
    int n = 0;
    for (; n < 128 && MidiPort(output, n, name, 32); ++n) {
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = n;
        item.pszText = name;
        ListView_InsertItem(list, &item);
        ListView_SetCheckState(list, n, ctx->midiFlags[output][n] != 0);
    }
    if (n == 0) {
        ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        const std::wstring none = LoadText(IDS_PREF_NONE);
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.pszText = const_cast<wchar_t*>(none.c_str());
        ListView_InsertItem(list, &item);
        EnableWindow(list, FALSE);
    }
    ListView_SetColumnWidth(list, 0, LVSCW_AUTOSIZE_USEHEADER);
}

void MidiShow(HWND page, tPREFSHEETCTX* ctx)
{
    ctx->midiReady = false;
    MidiFill(page, ctx, 1);
    MidiFill(page, ctx, 0);
    ctx->midiReady = true;
}

// The flags go to the sync engine, which switches the ports when the routing is rebuilt.
void MidiApplyPorts(tPREFSHEETCTX* ctx)
{
    if (!ctx->portsChanged)
        return;
    for (int output = 0; output < 2; ++output)
        for (int i = 0; i < 128; ++i)
            MidiSync_SetPortFlag(output, i, ctx->midiFlags[output][i]);
    if (g_CurrentProject)
        (void)BusModel_RebuildRouting(g_CurrentProject);
    else if (CMidiSyncEngine* engine = MidiSync_Get())
        (void)engine->ApplyPortEnables();
    ctx->portsChanged = false;
}

INT_PTR CALLBACK MidiPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPREFSHEETCTX* ctx = CtxOf(page);
    switch (msg) {
    case WM_INITDIALOG: {
        ctx = reinterpret_cast<tPREFSHEETCTX*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
        SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
        if (ctx->centreOnce) {
            CentreSheet(GetParent(page));
            ctx->centreOnce = false;
        }
        const std::wstring port = LoadText(IDS_PREF_PORT);
        for (int id : {IDC_PREF_MIDIOUT, IDC_PREF_MIDIIN}) {
            HWND list = GetDlgItem(page, id);
            ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
            LVCOLUMNW col = {};
            col.mask = LVCF_TEXT | LVCF_WIDTH;
            col.cx = 120;
            col.pszText = const_cast<wchar_t*>(port.c_str());
            ListView_InsertColumn(list, 0, &col);
        }
        MidiShow(page, ctx);
        return TRUE;
    }
    case WM_COMMAND:
        if (ctx && LOWORD(wParam) == IDC_PREF_MIDIDEFAULTALL && HIWORD(wParam) == BN_CLICKED) {
            memset(ctx->midiFlags, 0, sizeof(ctx->midiFlags));
            MidiShow(page, ctx);
            ctx->portsChanged = true;
            MarkChanged(page, ctx, 0);
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY: {
        if (!ctx)
            return FALSE;
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if ((hdr->idFrom == IDC_PREF_MIDIOUT || hdr->idFrom == IDC_PREF_MIDIIN) && hdr->code == LVN_ITEMCHANGED) {
            const auto* lv = reinterpret_cast<const NMLISTVIEW*>(lParam);
            const int output = hdr->idFrom == IDC_PREF_MIDIOUT ? 1 : 0;
            if (!ctx->midiReady || !(lv->uChanged & LVIF_STATE) || !(lv->uNewState & LVIS_STATEIMAGEMASK) ||
                lv->iItem < 0 || lv->iItem >= 128 || !IsWindowEnabled(hdr->hwndFrom))
                return TRUE;
            const int flag = static_cast<int>(((lv->uNewState & LVIS_STATEIMAGEMASK) >> 12) - 1);
            if (flag != ctx->midiFlags[output][lv->iItem]) {
                ctx->midiFlags[output][lv->iItem] = flag;
                ctx->portsChanged = true;
                MarkChanged(page, ctx, 0);
            }
            return TRUE;
        }
        if (hdr->hwndFrom != GetParent(page))
            return FALSE;
        switch (hdr->code) {
        case PSN_APPLY:
            Sheet_Apply(ctx);
            MidiApplyPorts(ctx);
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        case PSN_KILLACTIVE:
        case PSN_SETACTIVE:
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        default:
            return FALSE;
        }
    }
    default:
        return FALSE;
    }
}

// ---- Video Device ----

// The site the device's property pages live in: one per page, owned by it, never freed by a release.
class CPrefPropPageSite final : public IPropertyPageSite {
public:
    explicit CPrefPropPageSite(HWND page) : m_page(page) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IPropertyPageSite) {
            *out = static_cast<IPropertyPageSite*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        if (m_refs > 0)
            --m_refs;
        return m_refs;
    }
    // A property page that became dirty makes the page changed, so Apply reaches it.
    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD flags) override
    {
        if (flags & PROPPAGESTATUS_DIRTY) {
            dirty = true;
            if (tPREFSHEETCTX* ctx = m_page ? CtxOf(m_page) : nullptr)
                MarkChanged(m_page, ctx, CHG_VIDEO);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* lcid) override
    {
        if (lcid)
            *lcid = 0x400;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown** container) override
    {
        if (container)
            *container = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return S_FALSE; }
    ULONG refs() const { return m_refs; }
    bool dirty = false;   // a page reported a change

private:
    ULONG m_refs = 0;
    HWND m_page;
};

struct tDEVPAGE {
    PROPPAGEINFO info;
    int32_t index;
    IPropertyPage* page;
    bool active;
};

// What the Video Device page holds from its WM_INITDIALOG to its WM_DESTROY.
struct tDEVICEPAGE {
    std::unique_ptr<CPrefPropPageSite> site;
    HWND host = nullptr;
    HWND tabs = nullptr;
    std::vector<tDEVPAGE> pages;
    int active = -1;
};

const wchar_t kHostClass[] = L"NkExtMon_PropPageSite";

tDEVICEPAGE* DevOf(HWND page)
{
    return reinterpret_cast<tDEVICEPAGE*>(GetPropW(page, L"TovinDevicePage"));
}

LRESULT CALLBACK PropPageSite_WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_NCCALCSIZE: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        InflateRect(r, -2, -2);
        return 0;
    }
    case WM_NCPAINT: {
        HDC dc = GetWindowDC(wnd);
        RECT rc;
        GetWindowRect(wnd, &rc);
        OffsetRect(&rc, -rc.left, -rc.top);
        tDEVICEPAGE* dev = DevOf(GetParent(wnd));
        if (dev && !dev->pages.empty()) {
            DrawEdge(dc, &rc, EDGE_SUNKEN, BF_RECT);
        } else {
            HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
            RECT inner = rc;
            InflateRect(&inner, -2, -2);
            ExcludeClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
            FillRect(dc, &rc, face);
        }
        ReleaseDC(wnd, dc);
        return 0;
    }
    case WM_DESTROY:
        if (tDEVICEPAGE* dev = DevOf(GetParent(wnd))) {
            for (tDEVPAGE& p : dev->pages)
                if (p.active) {
                    p.page->Deactivate();
                    p.active = false;
                }
            dev->active = -1;
        }
        return 0;
    default:
        return DefWindowProcW(wnd, msg, wParam, lParam);
    }
}

std::wstring GuidText(const GUID& guid)
{
    wchar_t text[40] = L"";
    StringFromGUID2(guid, text, 40);
    std::wstring t = text;
    return t.size() >= 38 ? t.substr(1, 36) : std::wstring();
}

const wchar_t kZeroId[] = L"00000000-0000-0000-0000-000000000000";

void FreeDevicePages(tDEVICEPAGE* dev)
{
    for (tDEVPAGE& p : dev->pages) {
        p.page->SetPageSite(nullptr);
        if (p.active)
            p.page->Deactivate();
        p.page->Release();
        CoTaskMemFree(p.info.pszTitle);
        CoTaskMemFree(p.info.pszDocString);
        CoTaskMemFree(p.info.pszHelpFile);
    }
    dev->pages.clear();
    dev->active = -1;
    if (dev->tabs)
        TabCtrl_DeleteAllItems(dev->tabs);
}

void LayoutDevicePage(HWND page, tDEVICEPAGE* dev)
{
    RECT details;
    GetWindowRect(GetDlgItem(page, IDC_PREF_DEVICEDETAILS), &details);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&details), 2);
    const int height = dev->active >= 0 ? dev->pages[dev->active].info.size.cy + 8 : 0;
    const int width = details.right - details.left;
    const int top = details.bottom + 12;
    SetWindowPos(dev->host, nullptr, details.left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    ShowWindow(dev->host, dev->pages.empty() ? SW_HIDE : SW_SHOW);
    HDC dc = GetDC(page);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(page, WM_GETFONT, 0, 0)));
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(page, dc);
    int below = top + height;
    if (dev->pages.size() >= 2) {
        const int tabHeight = tm.tmHeight + 5 + 4;
        SetWindowPos(dev->tabs, HWND_TOP, details.left, below - 2, width - 1, tabHeight, SWP_NOACTIVATE | SWP_SHOWWINDOW);
        below += tabHeight - 2;
    } else {
        ShowWindow(dev->tabs, SW_HIDE);
    }
    if (dev->active >= 0)
        SetWindowPos(GetDlgItem(page, IDC_PREF_RECOMPRESS), nullptr, details.left, below + tm.tmHeight, width,
                     tm.tmHeight + 4, SWP_NOZORDER | SWP_NOACTIVATE);
}

void ShowDevicePropertyPage(HWND page, tDEVICEPAGE* dev, int index)
{
    if (index < 0 || index >= static_cast<int>(dev->pages.size()))
        return;
    const int previous = dev->active;
    if (previous >= 0 && dev->pages[previous].active) {
        dev->pages[previous].page->Deactivate();
        dev->pages[previous].active = false;
    }
    dev->active = index;
    LayoutDevicePage(page, dev);
    RECT rc;
    GetClientRect(dev->host, &rc);
    InflateRect(&rc, -2, -2);
    if (SUCCEEDED(dev->pages[index].page->Activate(dev->host, &rc, FALSE))) {
        dev->pages[index].active = true;
        dev->pages[index].page->Show(SW_SHOW);
    } else if (previous >= 0) {
        // A page that refuses leaves the previous one showing.
        dev->active = previous;
        LayoutDevicePage(page, dev);
        GetClientRect(dev->host, &rc);
        InflateRect(&rc, -2, -2);
        if (SUCCEEDED(dev->pages[previous].page->Activate(dev->host, &rc, FALSE))) {
            dev->pages[previous].active = true;
            dev->pages[previous].page->Show(SW_SHOW);
        }
        index = previous;
    } else {
        dev->active = -1;
        LayoutDevicePage(page, dev);
    }
    TabCtrl_SetCurSel(dev->tabs, index);
}

void LoadDevicePages(HWND page, tDEVICEPAGE* dev, tVIDEODEVICE* device)
{
    INkVideoDriverInstance* instance = VideoDevice_GetInstance(device);
    INkVideoDriverPages* source = nullptr;
    if (!instance || FAILED(instance->QueryInterface(IID_INkVideoDriverPages, reinterpret_cast<void**>(&source))) ||
        !source)
        return;
    const int32_t count = std::max(0, std::min(16, source->GetPageCount()));
    for (int32_t i = 0; i < count; ++i) {
        IPropertyPage* pp = nullptr;
        if (FAILED(source->CreatePage(i, &pp)) || !pp)
            break;
        IUnknown* object = instance;
        tDEVPAGE rec = {};
        rec.info.cb = sizeof(PROPPAGEINFO);
        rec.index = i;
        rec.page = pp;
        if (FAILED(pp->SetPageSite(dev->site.get())) || FAILED(pp->SetObjects(1, &object)) ||
            FAILED(pp->GetPageInfo(&rec.info))) {
            // The rest are not loaded either.
            pp->SetPageSite(nullptr);
            pp->Release();
            break;
        }
        dev->pages.push_back(rec);
        wchar_t title[32] = L"";
        if (rec.info.pszTitle)
            wcsncpy(title, rec.info.pszTitle, 31);
        TCITEMW item = {};
        item.mask = TCIF_TEXT | TCIF_PARAM;
        item.pszText = title;
        item.lParam = i;
        TabCtrl_InsertItem(dev->tabs, static_cast<int>(dev->pages.size()) - 1, &item);
    }
    source->Release();
    if (!dev->pages.empty())
        ShowDevicePropertyPage(page, dev, 0);
}

void AppendLine(std::wstring& text, UINT id)
{
    text += LoadText(id);
    text += L"\r\n";
}

// Shows the device of the list's selection (or "(None)" when asked): its pages and its details.
void SelectVideoDevice(HWND page, tPREFSHEETCTX* ctx, bool none)
{
    tDEVICEPAGE* dev = DevOf(page);
    HWND list = GetDlgItem(page, IDC_PREF_DEVICE);
    if (none)
        SendMessageW(list, CB_SETCURSEL, 0, 0);
    const LRESULT sel = SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (sel < 0) {
        SetDlgItemTextW(page, IDC_PREF_DEVICEDETAILS, L"");
        return;
    }
    FreeDevicePages(dev);
    HWND recompress = GetDlgItem(page, IDC_PREF_RECOMPRESS);
    tVIDEODEVICE* device = sel > 0 ? VideoDevice_Get(&g_VideoDeviceMgr, static_cast<int32_t>(SendMessageW(list, CB_GETITEMDATA, sel, 0))) : nullptr;
    if (!device) {
        CheckDlgButton(page, IDC_PREF_RECOMPRESS, BST_UNCHECKED);
        EnableWindow(recompress, FALSE);
        SetDlgItemTextW(page, IDC_PREF_DEVICEDETAILS, L"");
        LayoutDevicePage(page, dev);
        return;
    }
    LoadDevicePages(page, dev, device);
    if (dev->pages.empty())
        LayoutDevicePage(page, dev);
    uint32_t flags = 0;
    VideoDevice_GetFlags(device, &flags);
    std::wstring details;
    if (flags & VIDEODEVF_RENDERED)
        AppendLine(details, IDS_PREF_RECOMPRESSES);
    else
        AppendLine(details, IDS_PREF_NORECOMPRESS);
    if (flags & VIDEODEVF_HOTPLUG) {
        AppendLine(details, IDS_PREF_HOTPLUG);
        AppendLine(details, (flags & VIDEODEVF_AVAILABLE) ? IDS_PREF_CONNECTED : IDS_PREF_UNAVAILABLE);
    }
    if (flags & VIDEODEVF_FAULTY)
        AppendLine(details, IDS_PREF_DEVICEWRONG);
    SetDlgItemTextW(page, IDC_PREF_DEVICEDETAILS, details.c_str());
    const bool rendered = (flags & VIDEODEVF_RENDERED) != 0;
    EnableWindow(recompress, rendered);
    CheckDlgButton(page, IDC_PREF_RECOMPRESS, rendered && ctx->work->recompressEditedFrames ? BST_CHECKED : BST_UNCHECKED);
}

void FillVideoDevices(HWND page, tPREFSHEETCTX* ctx)
{
    HWND list = GetDlgItem(page, IDC_PREF_DEVICE);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    const std::wstring none = LoadText(IDS_PREF_NONE);
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none.c_str()));
    SendMessageW(list, CB_SETITEMDATA, 0, static_cast<LPARAM>(-1));
    int select = 0;
    for (int32_t i = 0, n = VideoDevice_GetCount(&g_VideoDeviceMgr); i < n; ++i) {
        tVIDEODEVICE* device = VideoDevice_Get(&g_VideoDeviceMgr, i);
        wchar_t name[NKVIDEODRV_NAMECHARS] = L"";
        if (!device || VideoDevice_GetName(device, name, NKVIDEODRV_NAMECHARS) < 0)
            continue;
        const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        SendMessageW(list, CB_SETITEMDATA, at, i);
        GUID guid;
        VideoDevice_GetGuid(device, &guid);
        if (_wcsicmp(GuidText(guid).c_str(), ctx->work->videoDeviceClsid) == 0)
            select = static_cast<int>(at);
    }
    SendMessageW(list, CB_SETCURSEL, select, 0);
}

// Applies the active property page's changes when it holds any.
void ApplyDevicePropertyPage(tDEVICEPAGE* dev)
{
    if (dev->active < 0)
        return;
    IPropertyPage* pp = dev->pages[dev->active].page;
    if (pp->IsPageDirty() == S_OK && SUCCEEDED(pp->Apply()) && g_hFrame)
        RedrawWindow(g_hFrame, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

INT_PTR CALLBACK VideoDevicePage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPREFSHEETCTX* ctx = CtxOf(page);
    tDEVICEPAGE* dev = DevOf(page);
    switch (msg) {
    case WM_INITDIALOG: {
        ctx = reinterpret_cast<tPREFSHEETCTX*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
        SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
        if (ctx->centreOnce) {
            CentreSheet(GetParent(page));
            ctx->centreOnce = false;
        }
        ctx->initialising = true;
        dev = new (std::nothrow) tDEVICEPAGE();
        if (!dev)
            return TRUE;
        SetPropW(page, L"TovinDevicePage", dev);
        dev->site.reset(new (std::nothrow) CPrefPropPageSite(page));
        WNDCLASSW wc = {};
        if (!GetClassInfoW(GetModuleHandleW(nullptr), kHostClass, &wc)) {
            wc.lpfnWndProc = PropPageSite_WndProc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            wc.lpszClassName = kHostClass;
            RegisterClassW(&wc);
        }
        dev->host = CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_WINDOWEDGE, kHostClass, L"",
                                    WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0, page,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PREF_DEVICEHOST)),
                                    GetModuleHandleW(nullptr), ctx);
        dev->tabs = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_CLIPSIBLINGS | TCS_BOTTOM | TCS_TABS, 0, 0,
                                    0, 0, page, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PREF_DEVICETABS)),
                                    GetModuleHandleW(nullptr), nullptr);
        SendMessageW(dev->tabs, WM_SETFONT, SendMessageW(page, WM_GETFONT, 0, 0), 0);
        if (!dev->site || !dev->host || !dev->tabs) {
            ctx->initialising = false;
            return TRUE;
        }
        FillVideoDevices(page, ctx);
        SelectVideoDevice(page, ctx, false);
        ctx->initialising = false;
        return TRUE;
    }
    case WM_COMMAND: {
        if (!ctx || !dev || !dev->site || ctx->initialising)
            return FALSE;
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == IDC_PREF_DEVICE && code == CBN_SELCHANGE) {
            SelectVideoDevice(page, ctx, false);
            HWND list = GetDlgItem(page, IDC_PREF_DEVICE);
            const LRESULT sel = SendMessageW(list, CB_GETCURSEL, 0, 0);
            tVIDEODEVICE* device = sel > 0 ? VideoDevice_Get(&g_VideoDeviceMgr, static_cast<int32_t>(SendMessageW(list, CB_GETITEMDATA, sel, 0))) : nullptr;
            std::wstring text = kZeroId;
            if (device) {
                GUID guid;
                VideoDevice_GetGuid(device, &guid);
                text = GuidText(guid);
            }
            wcsncpy(ctx->work->videoDeviceClsid, text.c_str(), 39);
            ctx->work->videoDeviceClsid[39] = 0;
            MarkChanged(page, ctx, CHG_VIDEO);
            return TRUE;
        }
        if (id == IDC_PREF_RECOMPRESS && code == BN_CLICKED) {
            ctx->work->recompressEditedFrames = IsDlgButtonChecked(page, IDC_PREF_RECOMPRESS) == BST_CHECKED;
            MarkChanged(page, ctx, CHG_VIDEO);
            return TRUE;
        }
        if (id == IDC_PREF_DEVICEDEFAULTALL && code == BN_CLICKED) {
            Prefs_ResetMetric(ctx->work, 10463);
            wcsncpy(ctx->work->videoDeviceClsid, kZeroId, 39);
            NormalizePreferences(ctx->work);
            SelectVideoDevice(page, ctx, true);
            MarkChanged(page, ctx, CHG_VIDEO);
            return TRUE;
        }
        if (code == EN_CHANGE)
            MarkChanged(page, ctx, CHG_VIDEO);
        return FALSE;
    }
    case WM_NOTIFY: {
        if (!ctx || !dev)
            return FALSE;
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->hwndFrom == dev->tabs && hdr->code == TCN_SELCHANGE) {
            ShowDevicePropertyPage(page, dev, TabCtrl_GetCurSel(dev->tabs));
            return TRUE;
        }
        if (hdr->hwndFrom != GetParent(page))
            return FALSE;
        switch (hdr->code) {
        case PSN_APPLY:
            if (ctx->changed) {
                ApplyDevicePropertyPage(dev);
                Sheet_Apply(ctx);
            }
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        case PSN_RESET:
            memcpy(ctx->work, ctx->live, sizeof(tPREFS));
            NormalizePreferences(ctx->work);
            ctx->changed = false;
            return TRUE;
        case PSN_KILLACTIVE:
        case PSN_SETACTIVE:
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        default:
            return FALSE;
        }
    }
    case WM_HELP:
        NkHelp_DialogHelp(page, lParam, kVideoDeviceHelp);
        return TRUE;
    case WM_DESTROY:
        if (dev) {
            FreeDevicePages(dev);
            if (dev->host)
                DestroyWindow(dev->host);
            if (dev->tabs)
                DestroyWindow(dev->tabs);
            RemovePropW(page, L"TovinDevicePage");
            delete dev;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// ---- Sync ----

const int32_t kSmpteCodes[] = {5, 1, 2, 3, 4};

double SmpteRate(int32_t code)
{
    switch (code) {
    case 1:
        return 30.0;
    case 3:
        return 25.0;
    case 4:
        return 24.0;
    default:
        return 30000.0 / 1001.0;
    }
}

// One device choice of the Sync page: its combo, its frame-rate combo and the preferences it keeps.
struct tSYNCGROUP {
    int combo, rate, rateLabel;
    int output;
    wchar_t* (*name)(tPREFS*);
    int32_t* (*index)(tPREFS*);
    int32_t* (*format)(tPREFS*);
    // The other users of the same port (their indices).
    int32_t* (*other1)(tPREFS*);
    int32_t* (*other2)(tPREFS*);
};

const tSYNCGROUP kSyncGroups[] = {
    {IDC_PREF_MTCOUTDEVICE, IDC_PREF_MTCOUTRATE, IDC_PREF_MTCOUTRATELABEL, 1,
     [](tPREFS* p) { return p->mtcOutputDeviceName; }, [](tPREFS* p) { return &p->mtcOutputDevice; },
     [](tPREFS* p) { return &p->mtcOutputSMPTEFormat; }, [](tPREFS* p) { return &p->mclkOutputDevice; },
     [](tPREFS* p) { return &p->ctrlSurfaceOutputDevice; }},
    {IDC_PREF_CLOCKDEVICE, 0, 0, 1, [](tPREFS* p) { return p->mclkOutputDeviceName; },
     [](tPREFS* p) { return &p->mclkOutputDevice; }, nullptr, [](tPREFS* p) { return &p->mtcOutputDevice; },
     [](tPREFS* p) { return &p->ctrlSurfaceOutputDevice; }},
    {IDC_PREF_MTCINDEVICE, IDC_PREF_MTCINRATE, IDC_PREF_MTCINRATELABEL, 0,
     [](tPREFS* p) { return p->mtcInputDeviceName; }, [](tPREFS* p) { return &p->mtcInputDevice; },
     [](tPREFS* p) { return &p->mtcInputSMPTEFormat; }, [](tPREFS* p) { return &p->ctrlSurfaceInputDevice; },
     nullptr},
};

constexpr int kSyncNameChars = 64;

void FillSyncRate(HWND page, tPREFSHEETCTX* ctx, const tSYNCGROUP& g)
{
    if (!g.rate)
        return;
    HWND combo = GetDlgItem(page, g.rate);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    const bool named = g.name(ctx->work)[0] != 0;
    EnableWindow(combo, named);
    EnableWindow(GetDlgItem(page, g.rateLabel), named);
    if (!named) {
        if (g.output) {
            const std::wstring none = LoadText(IDS_PREF_NONE);
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none.c_str()));
            SendMessageW(combo, CB_SETCURSEL, 0, 0);
        }
        return;
    }
    int select = 0;
    for (int i = 0; i < 5; ++i) {
        const std::wstring t = LoadText(IDS_PREF_SMPTEFIRST + i);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
        if (kSmpteCodes[i] == *g.format(ctx->work))
            select = i;
    }
    SendMessageW(combo, CB_SETCURSEL, select, 0);
}

// "(None)", then every port of the direction made available on the MIDI page: the lists the Sync
// page and the control surface choose from. The row of the stored name (its port in *port), 0 when
// no available port carries it.
int FillAvailablePorts(HWND combo, const tPREFSHEETCTX* ctx, int output, const wchar_t* stored, int* port)
{
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    const std::wstring none = LoadText(IDS_PREF_NONE);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none.c_str()));
    SendMessageW(combo, CB_SETITEMDATA, 0, static_cast<LPARAM>(-1));
    *port = -1;
    int select = 0;
    wchar_t name[kSyncNameChars];
    for (int i = 0; i < 128 && MidiPort(output, i, name, kSyncNameChars); ++i) {
        if (!ctx->midiFlags[output][i])
            continue;
        wchar_t shown[32];
        wcsncpy(shown, name, 31);
        shown[31] = 0;
        const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown));
        SendMessageW(combo, CB_SETITEMDATA, at, i);
        if (stored[0] && wcscmp(stored, name) == 0) {
            select = static_cast<int>(at);
            *port = i;
        }
    }
    return select;
}

// The combo: "(None)", then every available port; a stored name no available port carries is cleared.
void FillSyncGroup(HWND page, tPREFSHEETCTX* ctx, const tSYNCGROUP& g)
{
    HWND combo = GetDlgItem(page, g.combo);
    wchar_t* stored = g.name(ctx->work);
    if (!stored[0] && !g.output)
        *g.index(ctx->work) = -1;
    int port = -1;
    const int select = FillAvailablePorts(combo, ctx, g.output, stored, &port);
    if (select && !g.output)
        *g.index(ctx->work) = port;
    if (!select)
        stored[0] = 0;
    SendMessageW(combo, CB_SETCURSEL, select, 0);
    FillSyncRate(page, ctx, g);
}

void SyncShow(HWND page, tPREFSHEETCTX* ctx)
{
    for (const tSYNCGROUP& g : kSyncGroups)
        FillSyncGroup(page, ctx, g);
    bool any = false;
    for (const tSYNCGROUP& g : kSyncGroups)
        any = any || g.name(ctx->work)[0] != 0;
    EnableWindow(GetDlgItem(page, IDC_PREF_SYNCADVANCED), any);
}

void MarkSync(HWND page, tPREFSHEETCTX* ctx, bool ports)
{
    ctx->syncChanged = true;
    if (ports)
        ctx->portsChanged = true;
    MarkChanged(page, ctx, 0);
}

void ChooseSyncDevice(HWND page, tPREFSHEETCTX* ctx, const tSYNCGROUP& g)
{
    tPREFS* w = ctx->work;
    g.name(w)[0] = 0;
    int32_t& index = *g.index(w);
    // The old port stays available while another user holds it.
    if (index >= 0 && index < 128 && !(g.other1 && *g.other1(w) == index) && !(g.other2 && *g.other2(w) == index))
        ctx->midiFlags[g.output][index] = 0;
    index = -1;
    HWND combo = GetDlgItem(page, g.combo);
    const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    const int port = sel > 0 ? static_cast<int>(SendMessageW(combo, CB_GETITEMDATA, sel, 0)) : -1;
    wchar_t name[kSyncNameChars];
    if (port >= 0 && MidiPort(g.output, port, name, kSyncNameChars)) {
        wcsncpy(g.name(w), name, kSyncNameChars - 1);
        g.name(w)[kSyncNameChars - 1] = 0;
        index = port;
        ctx->midiFlags[g.output][port] = 1;
    }
    MarkSync(page, ctx, true);
    FillSyncRate(page, ctx, g);
    SyncShow(page, ctx);
}

// The MIDI sync engine takes the ports and the settings.
void SyncApply(tPREFSHEETCTX* ctx)
{
    MidiApplyPorts(ctx);
    if (ctx->syncChanged)
        Transport_ApplySyncSettings();
    ctx->syncChanged = false;
}

const uint32_t kSyncDefaults[] = {10317, 10319, 10320, 10321, 10322, 10328, 10331, 10333, 10338, 10339, 10340,
                                  10323, 10324, 10325, 10330, 10332, 10334, 10335, 10337, 10341, 10342, 10343,
                                  10344};

void SyncDefaultAll(HWND page, tPREFSHEETCTX* ctx)
{
    tPREFS* w = ctx->work;
    bool differs = false;
    for (const tSYNCGROUP& g : kSyncGroups) {
        if (g.name(w)[0] || *g.index(w) != -1) {
            g.name(w)[0] = 0;
            *g.index(w) = -1;
            ctx->portsChanged = true;
            differs = true;
        }
    }
    tPREFS before = *w;
    for (uint32_t m : kSyncDefaults)
        Prefs_ResetMetric(w, m);
    differs = differs || memcmp(&before, w, sizeof(tPREFS)) != 0;
    SyncShow(page, ctx);
    if (differs)
        MarkSync(page, ctx, false);
    SetFocus(GetDlgItem(page, IDC_PREF_SYNCDEFAULTALL));
}

// ---- The advanced sync pages (table pages on the same working copy) ----

int32_t FrameMs(const tPREFS* p, int frames)
{
    return RoundToInt(frames * 1000.0 / SmpteRate(p->mtcInputSMPTEFormat));
}

const tNUMFIELD kMtcInputNums[] = {
    {IDC_PREF_FREEWHEELTIME, IDC_PREF_FREEWHEELTIMESPIN, NUM_SECONDS, 0, 20000, 1, 100,
     [](const tPREFS* p) { return MsOf(p->mtcInputFreeWheelTime); },
     [](tPREFS* p, int32_t v) { p->mtcInputFreeWheelTime = static_cast<int64_t>(v) * 10000; }, 0, 0, nullptr},
    {IDC_PREF_FREEWHEELSLACK, IDC_PREF_FREEWHEELSLACKSPIN, NUM_SECONDS, 0, 1000, 1, 1,
     [](const tPREFS* p) { return MsOf(p->mtcInputFreeWheelSlack); },
     [](tPREFS* p, int32_t v) { p->mtcInputFreeWheelSlack = static_cast<int64_t>(v) * 10000; }, 0, 0,
     [](const tPREFS* p, int32_t* lo, int32_t*) { *lo = FrameMs(p, 4); }},
    // The delay is a whole number of frames of the input's rate.
    {IDC_PREF_SYNCDELAY, IDC_PREF_SYNCDELAYSPIN, NUM_SECONDS, 1000, 5000, 34, 134,
     [](const tPREFS* p) { return MsOf(p->mtcInputFrameOffSet); },
     [](tPREFS* p, int32_t v) {
         const double rate = SmpteRate(p->mtcInputSMPTEFormat);
         const int64_t frames = static_cast<int64_t>((v + 1) / 1000.0 * rate);
         p->mtcInputFrameOffSet = static_cast<int64_t>(frames / rate * 1e7 + 0.5);
     },
     0, 0, nullptr},
    {IDC_PREF_QFADJUST, IDC_PREF_QFADJUSTSPIN, NUM_INT, -16, 16, 1, 4,
     [](const tPREFS* p) { return p->mtcInputQuarterFrameAdjust; },
     [](tPREFS* p, int32_t v) { p->mtcInputQuarterFrameAdjust = v; }, 0, 0, nullptr},
};
const tCHECKFIELD kMtcInputChecks[] = {
    {IDC_PREF_FREEWHEEL, [](const tPREFS* p) { return p->mtcInputFreeWheel != 0; },
     [](tPREFS* p, bool on) { p->mtcInputFreeWheel = on; }, 0},
};

void MtcInputShow(HWND page, tPREFSHEETCTX* ctx)
{
    const bool device = ctx->work->mtcInputDeviceName[0] != 0;
    const bool wheel = device && ctx->work->mtcInputFreeWheel;
    if (!device)
        CheckDlgButton(page, IDC_PREF_FREEWHEEL, BST_UNCHECKED);
    EnableWindow(GetDlgItem(page, IDC_PREF_FREEWHEEL), device);
    for (int id : {IDC_PREF_FREEWHEELTIME, IDC_PREF_FREEWHEELTIMESPIN, IDC_PREF_FREEWHEELSLACK,
                   IDC_PREF_FREEWHEELSLACKSPIN})
        EnableWindow(GetDlgItem(page, id), wheel);
    for (int id : {IDC_PREF_SYNCDELAY, IDC_PREF_SYNCDELAYSPIN, IDC_PREF_QFADJUST, IDC_PREF_QFADJUSTSPIN})
        EnableWindow(GetDlgItem(page, id), device);
}

bool MtcInputCommand(HWND page, tPREFSHEETCTX* ctx, int id, int code)
{
    if (id == IDC_PREF_FREEWHEEL && code == BN_CLICKED) {
        ctx->work->mtcInputFreeWheel = IsDlgButtonChecked(page, id) == BST_CHECKED;
        MtcInputShow(page, ctx);
        MarkSync(page, ctx, false);
        return true;
    }
    if (code == EN_CHANGE)
        ctx->syncChanged = true;
    return false;
}

struct tPAIR {
    int id;
    uint32_t a, b;
};
const tPAIR kFullFrameRows[] = {{IDC_PREF_FFNEVER, 0, 0}, {IDC_PREF_FFPLAY, 1, 0}, {IDC_PREF_FFALWAYS, 1, 1}};
const tPAIR kSppRows[] = {{IDC_PREF_SPPNEVER, 0, 0}, {IDC_PREF_SPPPLAY, 1, 0}, {IDC_PREF_SPPALWAYS, 0, 1}};

void PairsShow(HWND page, const tPAIR* rows, uint32_t a, uint32_t b, bool enabled)
{
    for (int i = 0; i < 3; ++i) {
        CheckDlgButton(page, rows[i].id, rows[i].a == (a != 0) && rows[i].b == (b != 0) && enabled ? BST_CHECKED : BST_UNCHECKED);
        EnableWindow(GetDlgItem(page, rows[i].id), enabled);
    }
}

void MtcOutputShow(HWND page, tPREFSHEETCTX* ctx)
{
    PairsShow(page, kFullFrameRows, ctx->work->mtcOutputSendFFMsgs, ctx->work->mtcOutputAlwaysOpen,
              ctx->work->mtcOutputDeviceName[0] != 0);
}

bool MtcOutputCommand(HWND page, tPREFSHEETCTX* ctx, int id, int code)
{
    for (const tPAIR& r : kFullFrameRows)
        if (r.id == id && code == BN_CLICKED) {
            ctx->work->mtcOutputSendFFMsgs = r.a;
            ctx->work->mtcOutputAlwaysOpen = r.b;
            MtcOutputShow(page, ctx);
            MarkSync(page, ctx, false);
            return true;
        }
    return false;
}

void ClockShow(HWND page, tPREFSHEETCTX* ctx)
{
    const bool device = ctx->work->mclkOutputDeviceName[0] != 0;
    CheckDlgButton(page, IDC_PREF_CLOCKSTART, device && ctx->work->mclkOutputStartMsg == 0xFA ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(GetDlgItem(page, IDC_PREF_CLOCKSTART), device);
    PairsShow(page, kSppRows, ctx->work->mclkOutputStartSPP, ctx->work->mclkOutputSendSPP, device);
}

bool ClockCommand(HWND page, tPREFSHEETCTX* ctx, int id, int code)
{
    if (code != BN_CLICKED)
        return false;
    if (id == IDC_PREF_CLOCKSTART) {
        ctx->work->mclkOutputStartMsg = IsDlgButtonChecked(page, id) == BST_CHECKED ? 0xFA : 0xFB;
        MarkSync(page, ctx, false);
        return true;
    }
    for (const tPAIR& r : kSppRows)
        if (r.id == id) {
            ctx->work->mclkOutputStartSPP = r.a;
            ctx->work->mclkOutputSendSPP = r.b;
            ClockShow(page, ctx);
            MarkSync(page, ctx, false);
            return true;
        }
    return false;
}

const tPAGEDEF kMtcInputPage = {kMtcInputNums, 4, kMtcInputChecks, 1, nullptr, 0, 0, nullptr, 0, nullptr,
                                MtcInputShow, nullptr, MtcInputCommand, false};
const tPAGEDEF kMtcOutputPage = {nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr, 0, nullptr,
                                 MtcOutputShow, nullptr, MtcOutputCommand, false};
const tPAGEDEF kClockPage = {nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr, 0, nullptr,
                             ClockShow, nullptr, ClockCommand, false};

// The advanced pages: applying hands the sync settings on, Cancel returns to the copy they found.
INT_PTR AdvancedSyncProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam, const tPAGEDEF& d)
{
    tPREFSHEETCTX* ctx = CtxOf(page);
    if (msg == WM_NOTIFY && ctx && reinterpret_cast<const NMHDR*>(lParam)->hwndFrom == GetParent(page)) {
        const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
        if (code == PSN_RESET) {
            if (ctx->advancedSnapshot)
                memcpy(ctx->work, ctx->advancedSnapshot, sizeof(tPREFS));
            return TRUE;
        }
        if (code == PSN_APPLY) {
            const INT_PTR r = PageProc(page, msg, wParam, lParam, d);
            SyncApply(ctx);
            if (ctx->advancedSnapshot)
                memcpy(ctx->advancedSnapshot, ctx->work, sizeof(tPREFS));
            return r;
        }
        if (code == PSN_SETACTIVE) {
            ShowPage(page, ctx, d);
        }
    }
    return PageProc(page, msg, wParam, lParam, d);
}

INT_PTR CALLBACK MtcInputPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return AdvancedSyncProc(page, msg, wParam, lParam, kMtcInputPage);
}
INT_PTR CALLBACK MtcOutputPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return AdvancedSyncProc(page, msg, wParam, lParam, kMtcOutputPage);
}
INT_PTR CALLBACK ClockOutputPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return AdvancedSyncProc(page, msg, wParam, lParam, kClockPage);
}

// The pages the named devices call for (bit 0 MTC input, 1 MTC output, 3 clock output).
uint32_t AdvancedSyncPages(const tPREFS* p)
{
    return (p->mtcInputDeviceName[0] ? 0x1u : 0u) | (p->mtcOutputDeviceName[0] ? 0x2u : 0u) |
           (p->mclkOutputDeviceName[0] ? 0x8u : 0u);
}

HWND CreateAdvancedSync(HWND owner, tPREFSHEETCTX* ctx, uint32_t which)
{
    struct tADV {
        uint32_t bit;
        UINT title, tmpl;
        DLGPROC proc;
    };
    const tADV all[] = {{0x1, IDS_PREF_MTCINPUT, IDD_PREF_MTCINPUT, MtcInputPage_DlgProc},
                        {0x2, IDS_PREF_MTCOUTPUT, IDD_PREF_MTCOUTPUT, MtcOutputPage_DlgProc},
                        {0x8, IDS_PREF_CLOCKOUTPUT, IDD_PREF_CLOCKOUTPUT, ClockOutputPage_DlgProc}};
    std::vector<HPROPSHEETPAGE> pages;
    for (const tADV& a : all) {
        if (!(which & a.bit))
            continue;
        wchar_t title[32] = L"";
        Frame_LoadString(a.title, title, 32);
        PROPSHEETPAGEW psp = {};
        psp.dwSize = sizeof(psp);
        psp.dwFlags = PSP_USETITLE;
        psp.hInstance = Frame_GetResourceModule();
        psp.pszTemplate = MAKEINTRESOURCEW(a.tmpl);
        psp.pfnDlgProc = a.proc;
        psp.pszTitle = title;
        psp.lParam = reinterpret_cast<LPARAM>(ctx);
        if (HPROPSHEETPAGE h = CreatePropertySheetPageW(&psp))
            pages.push_back(h);
    }
    if (pages.empty())
        return nullptr;
    free(ctx->advancedSnapshot);
    ctx->advancedSnapshot = static_cast<tPREFS*>(malloc(sizeof(tPREFS)));
    if (!ctx->advancedSnapshot)
        return nullptr;
    memcpy(ctx->advancedSnapshot, ctx->work, sizeof(tPREFS));
    const std::wstring caption = LoadText(IDS_PREF_ADVANCEDSYNC);
    PROPSHEETHEADERW psh = {};
    psh.dwSize = sizeof(psh);
    psh.dwFlags = PSH_MODELESS | PSH_NOCONTEXTHELP;
    psh.hwndParent = owner;
    psh.hInstance = Frame_GetResourceModule();
    psh.pszCaption = caption.c_str();
    psh.nPages = static_cast<UINT>(pages.size());
    psh.phpage = pages.data();
    HWND sheet = reinterpret_cast<HWND>(PropertySheetW(&psh));
    if (!sheet || sheet == reinterpret_cast<HWND>(-1))
        return nullptr;
    CentreSheet(sheet);
    ShowWindow(sheet, SW_SHOW);
    return sheet;
}

INT_PTR CALLBACK SyncPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPREFSHEETCTX* ctx = CtxOf(page);
    switch (msg) {
    case WM_INITDIALOG:
        ctx = reinterpret_cast<tPREFSHEETCTX*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
        SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
        if (ctx->centreOnce) {
            CentreSheet(GetParent(page));
            ctx->centreOnce = false;
        }
        ctx->initialising = true;
        SyncShow(page, ctx);
        ctx->initialising = false;
        return TRUE;
    case WM_COMMAND: {
        if (!ctx || ctx->initialising)
            return FALSE;
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        for (const tSYNCGROUP& g : kSyncGroups) {
            if (g.combo == id && code == CBN_SELCHANGE) {
                ChooseSyncDevice(page, ctx, g);
                return TRUE;
            }
            if (g.rate && g.rate == id && code == CBN_SELCHANGE && g.name(ctx->work)[0]) {
                const LRESULT sel = SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0);
                if (sel >= 0 && sel < 5 && *g.format(ctx->work) != kSmpteCodes[sel]) {
                    *g.format(ctx->work) = kSmpteCodes[sel];
                    MarkSync(page, ctx, false);
                }
                return TRUE;
            }
        }
        if (id == IDC_PREF_SYNCDEFAULTALL && code == BN_CLICKED) {
            SyncDefaultAll(page, ctx);
            return TRUE;
        }
        if (id == IDC_PREF_SYNCADVANCED && code == BN_CLICKED) {
            if (HWND sheet = CreateAdvancedSync(page, ctx, AdvancedSyncPages(ctx->work))) {
                App_RunModalLoop(sheet, 0, 1, nullptr, nullptr, GetDlgItem(page, IDC_PREF_SYNCADVANCED));
                if (IsWindow(sheet))
                    DestroyWindow(sheet);
            }
            free(ctx->advancedSnapshot);
            ctx->advancedSnapshot = nullptr;
            SyncShow(page, ctx);
            return TRUE;
        }
        return FALSE;
    }
    case WM_NOTIFY: {
        if (!ctx)
            return FALSE;
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->hwndFrom != GetParent(page))
            return FALSE;
        switch (hdr->code) {
        case PSN_APPLY:
            Sheet_Apply(ctx);
            SyncApply(ctx);
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        case PSN_SETACTIVE:
            ctx->initialising = true;
            SyncShow(page, ctx);
            ctx->initialising = false;
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        case PSN_KILLACTIVE:
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        default:
            return FALSE;
        }
    }
    default:
        return FALSE;
    }
}

// ---- Audio Device ----

struct tPORTENTRY {
    int32_t model;    // the model's index
    int32_t type;
    int32_t port;
    int32_t channel;  // record entries: 0 both, 1 left, 2 right
    std::wstring name;
    uint32_t mask = 0;   // playback entries: the speakers the port feeds
};

struct tAUDIODEVPAGE {
    std::vector<tNKDRIVERMODEL> models;
    std::vector<tPORTENTRY> playback, record;
    int listed = -1;   // the model the lists were built for
    bool modelChanged = false, latencyChanged = false;
    uint32_t deviceFlags = 0;
};

tAUDIODEVPAGE* AudioDevOf(HWND page)
{
    return reinterpret_cast<tAUDIODEVPAGE*>(GetPropW(page, L"TovinAudioDevicePage"));
}

int SelectedModel(HWND page)
{
    const LRESULT sel = SendDlgItemMessageW(page, IDC_PREF_DEVICETYPE, CB_GETCURSEL, 0, 0);
    return sel < 0 ? -1 : static_cast<int>(sel);
}

uint32_t ProjectRate()
{
    WAVEFORMATEX mix = {}, file = {};
    if (!g_CurrentProject || FAILED(BusModel_GetMixFormats(g_CurrentProject, &mix, &file)))
        return 0;
    return mix.nSamplesPerSec;
}

void BuildPortLists(HWND page, tAUDIODEVPAGE* dev)
{
    dev->playback.clear();
    dev->record.clear();
    const int m = SelectedModel(page);
    dev->listed = m;
    if (m >= 0 && m < static_cast<int>(dev->models.size())) {
        const tNKDRIVERMODEL& model = dev->models[m];
        for (int32_t p = 0; p < model.nPorts && p < 64; ++p) {
            wchar_t label[260] = L"";
            uint32_t mask = 0;
            if (FAILED(Mixer_GetDriverModelPort(m, p, label, 260)))
                break;
            (void)Mixer_GetDriverModelPortMask(m, p, &mask);
            dev->playback.push_back(tPORTENTRY{m, model.nType, p, 0, label, mask});
        }
    }
    // Each record device three times: both channels, the left and the right.
    const std::wstring left = LoadText(IDS_PREF_LEFTCHANNEL), right = LoadText(IDS_PREF_RIGHTCHANNEL);
    for (UINT d = 0, n = waveInGetNumDevs(); d < n && d < 128; ++d) {
        WAVEINCAPSW caps = {};
        if (waveInGetDevCapsW(d, &caps, sizeof(caps)) != MMSYSERR_NOERROR)
            continue;
        wchar_t text[300];
        dev->record.push_back(tPORTENTRY{m, 0, static_cast<int32_t>(d), 0, caps.szPname});
        NkPrintFN(text, 300, left.c_str(), caps.szPname);
        dev->record.push_back(tPORTENTRY{m, 0, static_cast<int32_t>(d), 1, text});
        NkPrintFN(text, 300, right.c_str(), caps.szPname);
        dev->record.push_back(tPORTENTRY{m, 0, static_cast<int32_t>(d), 2, text});
    }
}

void FillPortCombo(HWND page, int id, const std::vector<tPORTENTRY>& entries, const wchar_t* label, int32_t channel,
                   bool record)
{
    HWND combo = GetDlgItem(page, id);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    int select = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entries[i].name.c_str()));
        if (label[0] && entries[i].name == label && (!record || entries[i].channel == channel))
            select = static_cast<int>(i);
    }
    if (!entries.empty())
        SendMessageW(combo, CB_SETCURSEL, select, 0);
    EnableWindow(combo, entries.size() > 1);
}

void ShowBuffering(HWND page, tPREFSHEETCTX* ctx)
{
    // A model of type 3 buffers by itself: its own time is shown, in milliseconds, and not edited.
    tAUDIODEVPAGE* dev = AudioDevOf(page);
    const int m = SelectedModel(page);
    const bool own = dev && m >= 0 && m < static_cast<int>(dev->models.size()) && dev->models[m].nType == 3;
    for (int id : {IDC_PREF_BUFFERING, IDC_PREF_BUFFERINGTEXT, IDC_PREF_BUFFERINGLABEL})
        EnableWindow(GetDlgItem(page, id), !own);
    if (own) {
        void* out = nullptr;
        int64_t time = 0;
        if (SUCCEEDED(Mixer_GetDriverModelControl(m, IID_INkDriverModelControl2, &out)) && out) {
            auto* c = static_cast<INkDriverModelControl2*>(out);
            if (SUCCEEDED(c->GetBufferTime(&time))) {
                const int64_t ms = std::max<int64_t>(10, std::min<int64_t>(1000, time / 10000));
                SendDlgItemMessageW(page, IDC_PREF_BUFFERING, NKTRACK_SETPOS, 1, static_cast<LPARAM>(ms / 10));
                wchar_t t[32];
                swprintf(t, 32, L"%.3f", time / 1e7);
                SetDlgItemTextW(page, IDC_PREF_BUFFERINGTEXT, t);
            }
            c->Release();
        }
        return;
    }
    const int steps = std::max(1, std::min(100, static_cast<int>(ctx->work->engineLatency / 100000)));
    SendDlgItemMessageW(page, IDC_PREF_BUFFERING, NKTRACK_SETPOS, 1, steps);
    wchar_t t[32];
    swprintf(t, 32, L"%.2f", ctx->work->engineLatency / 1e7);
    SetDlgItemTextW(page, IDC_PREF_BUFFERINGTEXT, t);
}

void ShowLatency(HWND page, tPREFSHEETCTX* ctx)
{
    const uint32_t rate = ProjectRate();
    const bool manual = !ctx->work->pref10441;
    for (int id : {IDC_PREF_LATENCY, IDC_PREF_LATENCYTEXT, IDC_PREF_LATENCYLABEL})
        EnableWindow(GetDlgItem(page, id), manual && rate > 0);
    CheckDlgButton(page, IDC_PREF_AUTOLATENCY, ctx->work->pref10441 ? BST_CHECKED : BST_UNCHECKED);
    const int32_t samples = RoundToInt(static_cast<double>(ctx->work->pref10442) * rate / 1e7);
    SendDlgItemMessageW(page, IDC_PREF_LATENCY, NKTRACK_SETMIN, 0, -static_cast<int32_t>(rate));
    SendDlgItemMessageW(page, IDC_PREF_LATENCY, NKTRACK_SETMAX, 0, static_cast<int32_t>(rate));
    SendDlgItemMessageW(page, IDC_PREF_LATENCY, NKTRACK_SETPOS, 1, samples);
    wchar_t t[64];
    swprintf(t, 64, L"%d (%.1f ms)", samples, ctx->work->pref10442 / 1e4);
    SetDlgItemTextW(page, IDC_PREF_LATENCYTEXT, t);
}

// Models of these types place their pairs themselves: each combo shows the pair its speakers take.
bool FixedPorts(const tAUDIODEVPAGE* dev, int model)
{
    return model >= 0 && model < static_cast<int>(dev->models.size()) &&
           (dev->models[model].nType == 11 || dev->models[model].nType == 12);
}

void FixPortCombo(HWND page, int id, const std::vector<tPORTENTRY>& entries, uint32_t mask)
{
    HWND combo = GetDlgItem(page, id);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].mask == mask) {
            SendMessageW(combo, CB_SETCURSEL, i, 0);
            break;
        }
    EnableWindow(combo, FALSE);
}

// A model's control of either kind: the first when it has it, else the later one.
INkDriverModelControl* ModelControl(int model)
{
    void* out = nullptr;
    if (SUCCEEDED(Mixer_GetDriverModelControl(model, IID_INkDriverModelControl, &out)) && out)
        return static_cast<INkDriverModelControl*>(out);
    if (SUCCEEDED(Mixer_GetDriverModelControl(model, IID_INkDriverModelControl2, &out)) && out)
        return static_cast<INkDriverModelControl2*>(out);
    return nullptr;
}

// Opens or closes the model's device; 1 when the model has no control of its own.
HRESULT AudioDevice_OpenClose(int model, bool open)
{
    INkDriverModelControl* c = ModelControl(model);
    if (!c)
        return 1;
    const HRESULT hr = open ? c->Open() : c->Close();
    c->Release();
    return hr;
}

HRESULT AudioDevice_Open(int model)
{
    return AudioDevice_OpenClose(model, true);
}

HRESULT AudioDevice_Close(int model)
{
    return AudioDevice_OpenClose(model, false);
}

// The model's property page after its mode is set; null when it has none.
IPropertyPage* DriverPageOf(int model, bool advanced)
{
    INkDriverModelControl* c = ModelControl(model);
    if (!c)
        return nullptr;
    IPropertyPage* page = nullptr;
    (void)c->SetMode(advanced ? 0x8001 : 1);
    if (FAILED(c->GetPropertyPage(&page)))
        page = nullptr;
    c->Release();
    return page;
}

void ShowAdvanced(HWND page, tPREFSHEETCTX* ctx)
{
    tAUDIODEVPAGE* dev = AudioDevOf(page);
    bool offers = false;
    if (!dev->modelChanged)
        if (IPropertyPage* p = DriverPageOf(SelectedModel(page), ctx->advanced)) {
            offers = true;
            p->Release();
        }
    EnableWindow(GetDlgItem(page, IDC_PREF_AUDIOADVANCED), offers);
}

void AudioDeviceShow(HWND page, tPREFSHEETCTX* ctx)
{
    tAUDIODEVPAGE* dev = AudioDevOf(page);
    BuildPortLists(page, dev);
    tPREFS* w = ctx->work;
    FillPortCombo(page, IDC_PREF_FRONTPORT, dev->playback, w->defaultMasterPortLabel, 0, false);
    FillPortCombo(page, IDC_PREF_REARPORT, dev->playback, w->defaultRearSurround, 0, false);
    FillPortCombo(page, IDC_PREF_CENTERPORT, dev->playback, w->defaultCenterLFE, 0, false);
    if (FixedPorts(dev, SelectedModel(page))) {
        FixPortCombo(page, IDC_PREF_FRONTPORT, dev->playback, 3);
        FixPortCombo(page, IDC_PREF_REARPORT, dev->playback, 48);
        FixPortCombo(page, IDC_PREF_CENTERPORT, dev->playback, 12);
    }
    FillPortCombo(page, IDC_PREF_RECORDPORT, dev->record, w->defaultRecordPortLabel, w->defaultRecordChannel, true);
    ShowBuffering(page, ctx);
    ShowLatency(page, ctx);
    ShowAdvanced(page, ctx);
}

// ---- The device model's own page, in the "Advanced Audio Configuration" dialog ----

struct tDRIVERPAGEDLG {
    IPropertyPage* page;
    SIZE size;
};

INT_PTR CALLBACK DriverPageDlg_DlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        auto* d = reinterpret_cast<tDRIVERPAGEDLG*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        const SIZE size = {std::max<LONG>(d->size.cx, 120), std::max<LONG>(d->size.cy, 40)};
        RECT page = PageDlg_Layout(dialog, size, IDC_PREF_DRIVERPAGEAREA, IDC_PREF_DRIVERPAGESEP);
        HWND ok = GetDlgItem(dialog, IDOK);
        if (d->page && SUCCEEDED(d->page->Activate(dialog, &page, TRUE)))
            (void)d->page->Show(SW_SHOW);
        CentreSheet(dialog);
        SetFocus(ok);
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            auto* d = reinterpret_cast<tDRIVERPAGEDLG*>(GetWindowLongPtrW(dialog, DWLP_USER));
            if (d && d->page)
                (void)d->page->Deactivate();
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// 1 when the model's page changed something (the model then commits it).
int AudioDevicePage_ShowDriverPage(HWND owner, tPREFSHEETCTX* ctx, int model)
{
    INkDriverModelControl* control = ModelControl(model);
    if (!control)
        return 0;
    IPropertyPage* page = DriverPageOf(model, ctx->advanced);
    if (!page) {
        control->Release();
        return 0;
    }
    CPrefPropPageSite site(nullptr);   // tells no page: the dialog's result carries the change
    int result = 0;
    PROPPAGEINFO info = {};
    info.cb = sizeof(info);
    IUnknown* object = control;
    if (SUCCEEDED(page->SetPageSite(&site)) && SUCCEEDED(page->GetPageInfo(&info)) &&
        SUCCEEDED(page->SetObjects(1, &object))) {
        tDRIVERPAGEDLG d = {page, info.size};
        if (DialogBoxParamW(Frame_GetResourceModule(), MAKEINTRESOURCEW(IDD_PREF_AUDIODRIVERPAGE), owner,
                            DriverPageDlg_DlgProc, reinterpret_cast<LPARAM>(&d)) > 0) {
            result = site.dirty || page->IsPageDirty() == S_OK ? 1 : 0;
            if (result) {
                INkDriverModelControl2* later = nullptr;
                if (SUCCEEDED(control->QueryInterface(IID_INkDriverModelControl2, reinterpret_cast<void**>(&later))) &&
                    later) {
                    (void)later->Commit();
                    later->Release();
                }
            }
        }
        (void)page->SetObjects(0, nullptr);
    }
    for (LPOLESTR text : {info.pszTitle, info.pszDocString, info.pszHelpFile})
        CoTaskMemFree(text);
    (void)page->SetPageSite(nullptr);
    page->Release();
    control->Release();
    return result;
}

void RunAdvanced(HWND page, tPREFSHEETCTX* ctx)
{
    tAUDIODEVPAGE* dev = AudioDevOf(page);
    const int model = SelectedModel(page);
    (void)AudioDevice_Close(model);
    // The device must not close under its own page when the dialog takes the focus.
    const uint32_t closeOnFocusLoss = ctx->live->closePortsOnFocusLoss;
    ctx->live->closePortsOnFocusLoss = 0;
    const int changed = AudioDevicePage_ShowDriverPage(page, ctx, model);
    ctx->live->closePortsOnFocusLoss = closeOnFocusLoss;
    (void)AudioDevice_Open(model);
    if (changed) {
        dev->modelChanged = true;
        dev->deviceFlags |= 0x4;
        MarkChanged(page, ctx, CHG_AUDIO);
    }
    ctx->initialising = true;
    AudioDeviceShow(page, ctx);
    ctx->initialising = false;
}

// A device that cannot play the project's format is named; applying goes on either way.
void CheckDeviceFormat(HWND page, int model)
{
    void* out = nullptr;
    if (SUCCEEDED(Mixer_GetDriverModelControl(model, IID_INkDriverModelControl, &out)) && out) {
        static_cast<IUnknown*>(out)->Release();
        return;
    }
    WAVEFORMATEX mix = {}, file = {};
    if (!g_CurrentProject || FAILED(BusModel_GetMixFormats(g_CurrentProject, &mix, &file)))
        return;
    if (FAILED(Mixer_GetDriverModelControl(model, IID_INkDriverModelControl2, &out)) || !out)
        return;
    auto* c = static_cast<INkDriverModelControl2*>(out);
    wchar_t name[260] = L"";
    const HRESULT hr = c->CheckFormat(&file, name, 260);
    c->Release();
    if (hr == S_OK)
        return;
    name[259] = 0;
    wchar_t text[600];
    NkPrintFN(text, 600, LoadText(IDS_PREF_DEVICEFORMAT).c_str(), name);
    Frame_MsgBox(page, MB_OK | MB_ICONEXCLAMATION, text);
}

void FillModels(HWND page, tPREFSHEETCTX* ctx)
{
    tAUDIODEVPAGE* dev = AudioDevOf(page);
    HWND combo = GetDlgItem(page, IDC_PREF_DEVICETYPE);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    dev->models.clear();
    int select = -1, lastOfType = -1;
    tNKDRIVERMODEL model = {};
    for (int32_t i = 0; i < 64 && Mixer_EnumDriverModels(i, &model) == S_OK; ++i) {
        dev->models.push_back(model);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(model.szName));
        if (model.nType == ctx->work->mixerDriverModel) {
            lastOfType = i;
            if (select < 0 && wcscmp(model.szName, ctx->work->mixerDriverModelName) == 0)
                select = i;
        }
    }
    if (select < 0)
        select = lastOfType >= 0 ? lastOfType : 0;
    if (!dev->models.empty())
        SendMessageW(combo, CB_SETCURSEL, select, 0);
}

// Stores the playback or record entry a combo shows.
void TakePort(HWND page, tPREFSHEETCTX* ctx, int id)
{
    tAUDIODEVPAGE* dev = AudioDevOf(page);
    const LRESULT sel = SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0);
    tPREFS* w = ctx->work;
    if (id == IDC_PREF_RECORDPORT) {
        if (sel < 0 || sel >= static_cast<LRESULT>(dev->record.size()))
            return;
        const tPORTENTRY& e = dev->record[sel];
        w->defaultRecordPort = e.port;
        w->defaultRecordChannel = e.channel;
        wcsncpy(w->defaultRecordPortLabel, e.name.c_str(), 63);
        w->defaultRecordPortLabel[63] = 0;
        dev->deviceFlags |= 0x2000;
    } else {
        if (sel < 0 || sel >= static_cast<LRESULT>(dev->playback.size()))
            return;
        const tPORTENTRY& e = dev->playback[sel];
        int32_t* port = id == IDC_PREF_FRONTPORT ? &w->defaultMasterPort
                        : id == IDC_PREF_REARPORT ? &w->defaultRearPort
                                                   : &w->defaultCenterPort;
        wchar_t* label = id == IDC_PREF_FRONTPORT ? w->defaultMasterPortLabel
                         : id == IDC_PREF_REARPORT ? w->defaultRearSurround
                                                    : w->defaultCenterLFE;
        *port = e.port;
        wcsncpy(label, e.name.c_str(), 63);
        label[63] = 0;
        dev->deviceFlags |= 0x4000;
        if (e.type != w->mixerDriverModel) {
            w->mixerDriverModel = e.type;
            dev->modelChanged = true;
        }
    }
    MarkChanged(page, ctx, CHG_AUDIO);
}

void ChooseModel(HWND page, tPREFSHEETCTX* ctx)
{
    tAUDIODEVPAGE* dev = AudioDevOf(page);
    const int m = SelectedModel(page);
    if (m < 0 || m >= static_cast<int>(dev->models.size()))
        return;
    // The listed model lets go of its device and the new one takes it; one that will not open
    // gives the device back to the old one.
    const int previous = dev->listed;
    if (previous >= 0 && previous != m && FAILED(AudioDevice_Close(previous)))
        return;
    if (FAILED(AudioDevice_Open(m))) {
        if (previous >= 0)
            (void)AudioDevice_Open(previous);
        ctx->initialising = true;
        FillModels(page, ctx);
        AudioDeviceShow(page, ctx);
        ctx->initialising = false;
        return;
    }
    tPREFS* w = ctx->work;
    w->mixerDriverModel = dev->models[m].nType;
    wcsncpy(w->mixerDriverModelName, dev->models[m].szName, 259);
    w->mixerDriverModelName[259] = 0;
    // Back on the live model, its ports come back too.
    const bool live = w->mixerDriverModel == ctx->live->mixerDriverModel &&
                      wcscmp(w->mixerDriverModelName, ctx->live->mixerDriverModelName) == 0;
    w->defaultMasterPort = live ? ctx->live->defaultMasterPort : 0;
    w->defaultRearPort = live ? ctx->live->defaultRearPort : 0;
    w->defaultCenterPort = live ? ctx->live->defaultCenterPort : 0;
    w->defaultRecordPort = live ? ctx->live->defaultRecordPort : 0;
    w->defaultRecordChannel = live ? ctx->live->defaultRecordChannel : 0;
    BuildPortLists(page, dev);
    auto labelOf = [&](int32_t port) -> std::wstring {
        for (const tPORTENTRY& e : dev->playback)
            if (e.port == port)
                return e.name;
        return L"";
    };
    wcsncpy(w->defaultMasterPortLabel, labelOf(w->defaultMasterPort).c_str(), 63);
    wcsncpy(w->defaultRearSurround, labelOf(w->defaultRearPort).c_str(), 63);
    wcsncpy(w->defaultCenterLFE, labelOf(w->defaultCenterPort).c_str(), 63);
    dev->modelChanged = true;
    AudioDeviceShow(page, ctx);
    if (FixedPorts(dev, m))
        for (int id : {IDC_PREF_FRONTPORT, IDC_PREF_REARPORT, IDC_PREF_CENTERPORT})
            TakePort(page, ctx, id);
    MarkChanged(page, ctx, CHG_AUDIO);
}

INT_PTR CALLBACK AudioDevicePage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPREFSHEETCTX* ctx = CtxOf(page);
    tAUDIODEVPAGE* dev = AudioDevOf(page);
    switch (msg) {
    case WM_INITDIALOG:
        ctx = reinterpret_cast<tPREFSHEETCTX*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
        SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
        if (ctx->centreOnce) {
            CentreSheet(GetParent(page));
            ctx->centreOnce = false;
        }
        dev = new (std::nothrow) tAUDIODEVPAGE();
        if (!dev)
            return TRUE;
        SetPropW(page, L"TovinAudioDevicePage", dev);
        ctx->initialising = true;
        SendDlgItemMessageW(page, IDC_PREF_BUFFERING, NKTRACK_SETMIN, 0, 1);
        SendDlgItemMessageW(page, IDC_PREF_BUFFERING, NKTRACK_SETMAX, 0, 100);
        SendDlgItemMessageW(page, IDC_PREF_BUFFERING, NKTRACK_SETDEFAULT, 0,
                            static_cast<LPARAM>(g_DefaultPrefs.engineLatency / 100000));
        SendDlgItemMessageW(page, IDC_PREF_LATENCY, NKTRACK_SETDEFAULT, 0, 0);
        FillModels(page, ctx);
        AudioDeviceShow(page, ctx);
        ctx->initialising = false;
        return TRUE;
    case WM_COMMAND: {
        if (!ctx || !dev || ctx->initialising)
            return FALSE;
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == IDC_PREF_DEVICETYPE && code == CBN_SELCHANGE) {
            ChooseModel(page, ctx);
            return TRUE;
        }
        if ((id == IDC_PREF_FRONTPORT || id == IDC_PREF_REARPORT || id == IDC_PREF_CENTERPORT ||
             id == IDC_PREF_RECORDPORT) &&
            code == CBN_SELCHANGE) {
            TakePort(page, ctx, id);
            return TRUE;
        }
        if (id == IDC_PREF_AUDIOADVANCED && code == BN_CLICKED) {
            RunAdvanced(page, ctx);
            return TRUE;
        }
        if (id == IDC_PREF_AUTOLATENCY && code == BN_CLICKED) {
            ctx->work->pref10441 = IsDlgButtonChecked(page, id) == BST_CHECKED;
            dev->latencyChanged = true;
            ShowLatency(page, ctx);
            return TRUE;
        }
        if (id == IDC_PREF_DEVICEDEFAULTS && code == BN_CLICKED) {
            for (uint32_t m : {10081u, 10459u, 10271u, 10636u, 10480u, 10274u, 10243u, 10673u, 10524u, 10525u, 10633u,
                               10632u, 10635u, 10634u, 10441u, 10442u})
                Prefs_ResetMetric(ctx->work, m);
            NormalizePreferencesAlias(ctx->work);
            ctx->initialising = true;
            FillModels(page, ctx);
            AudioDeviceShow(page, ctx);
            ctx->initialising = false;
            dev->modelChanged = true;
            MarkChanged(page, ctx, CHG_AUDIO);
            return TRUE;
        }
        return FALSE;
    }
    case WM_HSCROLL: {
        if (!ctx || !dev)
            return FALSE;
        HWND bar = reinterpret_cast<HWND>(lParam);
        const int id = GetDlgCtrlID(bar);
        const int pos = static_cast<int>(SendMessageW(bar, NKTRACK_GETPOS, 0, 0));
        if (id == IDC_PREF_BUFFERING) {
            const int64_t buffering = static_cast<int64_t>(pos) * 10 * 10000;
            if (buffering != ctx->work->engineLatency) {
                ctx->work->engineLatency = buffering;
                ctx->work->engineBufferTime = buffering * ctx->work->mixerCircbufMultiplier / 2;
                dev->deviceFlags |= 0x1000;
                ShowBuffering(page, ctx);
                MarkChanged(page, ctx, CHG_AUDIO);
            }
            return TRUE;
        }
        if (id == IDC_PREF_LATENCY) {
            const uint32_t rate = ProjectRate();
            ctx->work->pref10442 = rate ? static_cast<int64_t>(floor(static_cast<double>(pos) / rate * 1e7 + 0.5)) : 0;
            dev->latencyChanged = true;
            ShowLatency(page, ctx);
            return TRUE;
        }
        return FALSE;
    }
    case WM_NOTIFY: {
        if (!ctx || !dev)
            return FALSE;
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->hwndFrom != GetParent(page))
            return FALSE;
        switch (hdr->code) {
        case PSN_APPLY:
            Sheet_Apply(ctx);
            if (dev->modelChanged || dev->deviceFlags) {
                const int model = SelectedModel(page);
                CheckDeviceFormat(page, model);
                (void)AudioDevice_Close(model);
                if (g_CurrentProject)
                    (void)BusModel_SetAudioDevice(g_CurrentProject, ctx->live->mixerDriverModel,
                                                  ctx->live->mixerDriverModelName,
                                                  static_cast<int32_t>(ctx->live->midiDriverType), dev->deviceFlags);
                (void)AudioDevice_Open(model);
                dev->modelChanged = false;
                dev->deviceFlags = 0;
            }
            if (dev->latencyChanged) {
                // Latency alone does not mark the page changed: it goes to the live record here.
                ctx->live->pref10441 = ctx->work->pref10441;
                ctx->live->pref10442 = ctx->work->pref10442;
                if (g_hPrefStore)
                    SavePreferences(ctx->live);
                dev->latencyChanged = false;
            }
            ShowAdvanced(page, ctx);
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        case PSN_SETACTIVE:
        case PSN_KILLACTIVE:
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        default:
            return FALSE;
        }
    }
    case WM_DESTROY:
        if (dev) {
            RemovePropW(page, L"TovinAudioDevicePage");
            delete dev;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// ---- External Control ----

// What the page keeps while it exists (one sheet at a time).
struct tEXTCTLPAGE {
    bool wasEnabled = false;
    bool available = false;
    bool devicesChanged = false;
    tPREFS* snapshotFields = nullptr;
    std::vector<tEXTCTLDRIVERDESC> drivers;   // the drop-down list's, in its order
};
tEXTCTLPAGE s_ExtPage;

void ExtFillDrivers(HWND page)
{
    HWND combo = GetDlgItem(page, IDC_PREF_EXTDRIVERS);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    s_ExtPage.drivers.clear();
    for (int32_t i = 0; i < ExtCtl_GetDriverCount(); ++i) {
        const tEXTCTLDRIVERDESC* d = ExtCtl_GetDriver(i);
        bool held = false;
        // A driver of one device only is offered while no slot holds it.
        for (int32_t n = 0; (d->dwFlags & 0x10000) && n < ExtCtl_GetDeviceCount(); ++n)
            held = held || ExtCtl_GetDevice(n)->desc.clsid == d->clsid;
        if (held)
            continue;
        s_ExtPage.drivers.push_back(*d);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d->szName));
    }
    if (s_ExtPage.drivers.empty())
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadText(IDS_PREF_NONE).c_str()));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    EnableWindow(combo, s_ExtPage.available && !s_ExtPage.drivers.empty());
}

void ExtFillDevices(HWND page)
{
    HWND list = GetDlgItem(page, IDC_PREF_EXTDEVICES);
    ListView_DeleteAllItems(list);
    IExtControlHost* host = ExtCtl_GetHost();
    for (int32_t n = 0; n < ExtCtl_GetDeviceCount(); ++n) {
        const tEXTCTLDEVICE* d = ExtCtl_GetDevice(n);
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = n;
        item.pszText = const_cast<wchar_t*>(d->desc.szName);
        item.lParam = reinterpret_cast<LPARAM>(d);
        const int row = ListView_InsertItem(list, &item);
        wchar_t text[260];
        if (host && host->GetDeviceTemplateText(d, text, 260) == S_OK)
            ListView_SetItemText(list, row, 1, text);
        if (host && host->GetDeviceStatusText(d, text, 260) == S_OK)
            ListView_SetItemText(list, row, 2, text);
    }
    for (int c = 0; c < 3; ++c)
        ListView_SetColumnWidth(list, c, LVSCW_AUTOSIZE_USEHEADER);
    EnableWindow(list, s_ExtPage.available && ExtCtl_GetDeviceCount() > 0);
    EnableWindow(GetDlgItem(page, IDC_PREF_EXTADD),
                 s_ExtPage.available && ExtCtl_GetDeviceCount() < 6 && !s_ExtPage.drivers.empty());
}

// A surface port: the available ports of its direction, as the Sync page lists them. A port named
// in the set-up that is not available now stays chosen under its name.
void ExtFillPort(HWND page, tPREFSHEETCTX* ctx, int id, int output, const wchar_t* stored)
{
    HWND combo = GetDlgItem(page, id);
    int port = -1;
    int select = FillAvailablePorts(combo, ctx, output, stored, &port);
    if (!select && stored[0]) {
        select = static_cast<int>(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(stored)));
        SendMessageW(combo, CB_SETITEMDATA, select, static_cast<LPARAM>(-2));
    }
    SendMessageW(combo, CB_SETCURSEL, select, 0);
}

void ExtShowSetup(HWND page, tPREFSHEETCTX* ctx)
{
    const bool was = ctx->initialising;
    ctx->initialising = true;
    tEXTCTLMIDISETUP setup;
    ExtCtlMidi_GetSetup(&setup);
    ExtFillPort(page, ctx, IDC_PREF_EXTMIDIIN, 0, setup.szInput);
    ExtFillPort(page, ctx, IDC_PREF_EXTMIDIOUT, 1, setup.szOutput);
    std::wstring map;
    for (int32_t i = 0; i < setup.nRows; ++i) {
        wchar_t line[128];
        ExtCtlMidi_FormatRow(&setup.aRows[i], line, 128);
        map += line;
        map += L"\r\n";
    }
    SetDlgItemTextW(page, IDC_PREF_EXTMIDIMAP, map.c_str());
    ctx->initialising = was;
}

// The name of the port a surface combo has chosen; empty for "(None)".
void ExtChosenPort(HWND page, int id, int output, wchar_t* name, int capacity)
{
    name[0] = 0;
    HWND combo = GetDlgItem(page, id);
    const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (sel <= 0)
        return;
    const LRESULT port = SendMessageW(combo, CB_GETITEMDATA, sel, 0);
    if (port >= 0) {
        wchar_t full[kSyncNameChars];
        if (MidiPort(output, static_cast<int>(port), full, kSyncNameChars))
            wcsncpy(name, full, capacity - 1);
    } else if (SendMessageW(combo, CB_GETLBTEXTLEN, sel, 0) < capacity) {
        SendMessageW(combo, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(name));
    }
    name[capacity - 1] = 0;
}

// The surface's set-up from the page; false (and the line's number) when a map line is not understood.
bool ExtReadSetup(HWND page, tEXTCTLMIDISETUP* setup, int* badLine, std::wstring* badText)
{
    *setup = {};
    ExtChosenPort(page, IDC_PREF_EXTMIDIIN, 0, setup->szInput, 64);
    ExtChosenPort(page, IDC_PREF_EXTMIDIOUT, 1, setup->szOutput, 64);
    HWND edit = GetDlgItem(page, IDC_PREF_EXTMIDIMAP);
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
    GetWindowTextW(edit, text.data(), static_cast<int>(text.size()));
    text.resize(wcslen(text.c_str()));
    int line = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of(L"\r\n", at);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring one = text.substr(at, end - at);
        ++line;
        // One line break: CR LF, or a CR or LF alone; an empty line between counts as a line.
        at = end;
        if (at < text.size() && text[at] == L'\r')
            ++at;
        if (at < text.size() && text[at] == L'\n')
            ++at;
        if (one.find_first_not_of(L" \t") == std::wstring::npos)
            continue;
        if (setup->nRows >= 64 || !ExtCtlMidi_ParseRow(one.c_str(), &setup->aRows[setup->nRows])) {
            *badLine = line;
            *badText = one;
            return false;
        }
        ++setup->nRows;
    }
    return true;
}

INT_PTR CALLBACK ExtCtlPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPREFSHEETCTX* ctx = CtxOf(page);
    switch (msg) {
    case WM_INITDIALOG: {
        ctx = reinterpret_cast<tPREFSHEETCTX*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
        SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
        if (ctx->centreOnce) {
            CentreSheet(GetParent(page));
            ctx->centreOnce = false;
        }
        s_ExtPage = tEXTCTLPAGE();
        s_ExtPage.available = ExtCtl_CanControl() != 0;
        // Drivers hear nothing while their settings change.
        s_ExtPage.wasEnabled = ExtCtl_IsActive() != 0;
        if (s_ExtPage.wasEnabled)
            ExtCtl_Enable(0);
        CheckDlgButton(page, IDC_PREF_EXTSMOOTH, ctx->work->smoothAutomation ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(page, IDC_PREF_EXTDEFAULTS,
                       ctx->work->resetControlsOnAutomationOff ? BST_CHECKED : BST_UNCHECKED);
        if (!s_ExtPage.available)
            SetDlgItemTextW(page, IDC_PREF_EXTLISTLABEL, LoadText(IDS_PREF_EXTHELDELSEWHERE).c_str());
        HWND list = GetDlgItem(page, IDC_PREF_EXTDEVICES);
        ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        const UINT heads[] = {IDS_PREF_EXTCOLDEVICE, IDS_PREF_EXTCOLTEMPLATE, IDS_PREF_EXTCOLSTATUS};
        for (int c = 0; c < 3; ++c) {
            const std::wstring head = LoadText(heads[c]);
            LVCOLUMNW col = {};
            col.mask = LVCF_TEXT | LVCF_WIDTH;
            col.cx = 80;
            col.pszText = const_cast<wchar_t*>(head.c_str());
            ListView_InsertColumn(list, c, &col);
        }
        ExtFillDrivers(page);
        ExtFillDevices(page);
        ExtShowSetup(page, ctx);
        return TRUE;
    }
    case WM_COMMAND: {
        if (!ctx)
            return FALSE;
        const int id = LOWORD(wParam);
        if ((id == IDC_PREF_EXTSMOOTH || id == IDC_PREF_EXTDEFAULTS) && HIWORD(wParam) == BN_CLICKED) {
            uint32_t& field = id == IDC_PREF_EXTSMOOTH ? ctx->work->smoothAutomation
                                                       : ctx->work->resetControlsOnAutomationOff;
            field = IsDlgButtonChecked(page, id) == BST_CHECKED ? 1u : 0u;
            MarkChanged(page, ctx, 0);
            return TRUE;
        }
        if (id == IDC_PREF_EXTMIDIMAP && HIWORD(wParam) == EN_CHANGE) {
            MarkChanged(page, ctx, 0);
            return TRUE;
        }
        if ((id == IDC_PREF_EXTMIDIIN || id == IDC_PREF_EXTMIDIOUT) && HIWORD(wParam) == CBN_SELCHANGE) {
            // A port chosen here becomes available, as one chosen on the Sync page does.
            const int output = id == IDC_PREF_EXTMIDIOUT ? 1 : 0;
            HWND combo = GetDlgItem(page, id);
            const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
            const LRESULT port = sel > 0 ? SendMessageW(combo, CB_GETITEMDATA, sel, 0) : -1;
            if (port >= 0 && port < 128 && !ctx->midiFlags[output][port]) {
                ctx->midiFlags[output][port] = 1;
                ctx->portsChanged = true;
            }
            MarkChanged(page, ctx, 0);
            return TRUE;
        }
        if (id == IDC_PREF_EXTADD && HIWORD(wParam) == BN_CLICKED) {
            const LRESULT sel = SendDlgItemMessageW(page, IDC_PREF_EXTDRIVERS, CB_GETCURSEL, 0, 0);
            if (sel < 0 || sel >= static_cast<LRESULT>(s_ExtPage.drivers.size()) || ExtCtl_GetDeviceCount() >= 6)
                return TRUE;
            if (ExtCtl_AssignSlot(ExtCtl_GetDeviceCount(), s_ExtPage.drivers[sel].clsid) == S_OK) {
                ExtCtl_WriteSlotFields(ctx->work);
                s_ExtPage.devicesChanged = true;
                MarkChanged(page, ctx, 0);
            }
            ExtFillDrivers(page);
            ExtFillDevices(page);
            return TRUE;
        }
        if (id == IDC_PREF_EXTDEFAULTALL && HIWORD(wParam) == BN_CLICKED) {
            while (ExtCtl_GetDeviceCount() > 0)
                (void)ExtCtl_GetHost()->RemoveDevice(0);
            ExtCtl_WriteSlotFields(ctx->work);
            ctx->work->smoothAutomation = 1;
            ctx->work->resetControlsOnAutomationOff = 1;
            CheckDlgButton(page, IDC_PREF_EXTSMOOTH, BST_CHECKED);
            CheckDlgButton(page, IDC_PREF_EXTDEFAULTS, BST_CHECKED);
            tEXTCTLMIDISETUP setup;
            ExtCtlMidi_DefaultSetup(&setup);
            (void)ExtCtlMidi_SetSetup(&setup);
            ExtShowSetup(page, ctx);
            s_ExtPage.devicesChanged = true;
            MarkChanged(page, ctx, 0);
            ExtFillDrivers(page);
            ExtFillDevices(page);
            return TRUE;
        }
        return FALSE;
    }
    case WM_CONTEXTMENU: {
        HWND list = GetDlgItem(page, IDC_PREF_EXTDEVICES);
        if (!ctx || reinterpret_cast<HWND>(wParam) != list)
            return FALSE;
        const int row = ListView_GetNextItem(list, -1, LVNI_SELECTED);
        if (row < 0 || row >= ExtCtl_GetDeviceCount())
            return TRUE;
        HMENU menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING, 100, LoadText(IDS_PREF_EXTCONFIGURE).c_str());
        SetMenuDefaultItem(menu, 100, FALSE);
        AppendMenuW(menu, MF_STRING, 101, LoadText(IDS_PREF_EXTREMOVE).c_str());
        POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        const int cmd = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, page, nullptr);
        DestroyMenu(menu);
        if (cmd == 100 && ExtCtl_ConfigureDriver(page, row) == S_OK) {
            ExtFillDrivers(page);
            ExtFillDevices(page);
        }
        if (cmd == 101 && ExtCtl_GetHost()->RemoveDevice(row) == S_OK) {
            ExtCtl_WriteSlotFields(ctx->work);
            s_ExtPage.devicesChanged = true;
            MarkChanged(page, ctx, 0);
            ExtFillDrivers(page);
            ExtFillDevices(page);
        }
        return TRUE;
    }
    case WM_NOTIFY: {
        if (!ctx)
            return FALSE;
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->idFrom == IDC_PREF_EXTDEVICES && hdr->code == NM_DBLCLK) {
            // A double click sets the device up; its texts may change with it.
            const int row = reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem;
            if (row >= 0 && row < ExtCtl_GetDeviceCount() && ExtCtl_ConfigureDriver(page, row) == S_OK) {
                ExtFillDevices(page);
                ListView_SetItemState(GetDlgItem(page, IDC_PREF_EXTDEVICES), row, LVIS_SELECTED | LVIS_FOCUSED,
                                      LVIS_SELECTED | LVIS_FOCUSED);
                ExtFillDrivers(page);
            }
            return TRUE;
        }
        if (hdr->hwndFrom != GetParent(page))
            return FALSE;
        switch (hdr->code) {
        case PSN_SETACTIVE:
            ExtFillDevices(page);
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        case PSN_KILLACTIVE: {
            // A map that is not understood keeps the page up with the line named.
            tEXTCTLMIDISETUP setup;
            int line = 0;
            std::wstring bad;
            if (!ExtReadSetup(page, &setup, &line, &bad)) {
                wchar_t text[400];
                NkPrintFN(text, 400, LoadText(IDS_PREF_EXTBADMAP).c_str(), line, bad.c_str());
                Frame_ErrorBox(page, MB_ICONEXCLAMATION, 0, NK_E_INVALIDARG, text, 0);
                SetWindowLongPtrW(page, DWLP_MSGRESULT, TRUE);
                return TRUE;
            }
            SetWindowLongPtrW(page, DWLP_MSGRESULT, FALSE);
            return TRUE;
        }
        case PSN_APPLY: {
            tEXTCTLMIDISETUP setup;
            int line = 0;
            std::wstring bad;
            if (!ExtReadSetup(page, &setup, &line, &bad)) {
                SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
                return TRUE;
            }
            (void)ExtCtlMidi_SetSetup(&setup);
            // The ports chosen for the surface are switched on with the others.
            MidiApplyPorts(ctx);
            Sheet_Apply(ctx);
            if (s_ExtPage.devicesChanged)
                ExtCtl_AssignConfiguredDrivers(ctx->live);
            s_ExtPage.devicesChanged = false;
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        }
        case PSN_RESET:
            // The devices go back to the fields the sheet opened with.
            ExtCtl_AssignConfiguredDrivers(ctx->live);
            return TRUE;
        default:
            return FALSE;
        }
    }
    case WM_HELP:
        return TRUE;
    case WM_DESTROY:
        s_ExtPage.drivers.clear();
        if (s_ExtPage.wasEnabled)
            ExtCtl_Enable(1);
        s_ExtPage.wasEnabled = false;
        return FALSE;
    default:
        return FALSE;
    }
}

// ---- The sheet ----

struct tPAGEROW {
    UINT titleId;
    UINT templateId;
    int pageId;
    DLGPROC proc;
};

const tPAGEROW kPages[] = {
    {IDS_PREF_GENERAL, IDD_PREF_GENERAL, PREFPAGE_GENERAL, GeneralPage_DlgProc},
    {IDS_PREF_VIDEO, IDD_PREF_VIDEO, PREFPAGE_VIDEO, VideoPage_DlgProc},
    {IDS_PREF_VIDEODEVICE, IDD_PREF_VIDEODEVICE, PREFPAGE_VIDEODEVICE, VideoDevicePage_DlgProc},
    {IDS_PREF_AUDIO, IDD_PREF_AUDIO, PREFPAGE_AUDIO, AudioPage_DlgProc},
    {IDS_PREF_AUDIODEVICE, IDD_PREF_AUDIODEVICE, PREFPAGE_AUDIODEVICE, AudioDevicePage_DlgProc},
    {IDS_PREF_MIDI, IDD_PREF_MIDI, PREFPAGE_MIDI, MidiPage_DlgProc},
    {IDS_CD_SETTINGS, IDD_CDSETTINGS, PREFPAGE_CDSETTINGS, CdSettings_DlgProc},
    {IDS_PREF_EDITING, IDD_PREF_EDITING, PREFPAGE_EDITING, EditingPage_DlgProc},
    {IDS_PREF_DISPLAY, IDD_PREF_DISPLAY, PREFPAGE_DISPLAY, DisplayPage_DlgProc},
    {IDS_PREF_SYNC, IDD_PREF_SYNC, PREFPAGE_SYNC, SyncPage_DlgProc},
    {IDS_PREF_EXTCTL, IDD_PREF_EXTCTL, PREFPAGE_EXTCTL, ExtCtlPage_DlgProc},
    {0, 0, PREFPAGE_KEYBOARD, nullptr},  // the Customize Keyboard page
    {IDS_PREF_INTERNAL, IDD_PREF_INTERNAL, PREFPAGE_INTERNAL, InternalPage_DlgProc},
};
constexpr int kPageCount = static_cast<int>(sizeof(kPages) / sizeof(kPages[0]));

void KeyboardApplied(void* context)
{
    Sheet_Apply(static_cast<tPREFSHEETCTX*>(context));
}

// The described rows in table order, without a separator first or after another separator.
void CollectInternalRows(tPREFSHEETCTX* ctx)
{
    ctx->internalRows.clear();
    for (int i = 0; i < g_PrefDescCount; ++i) {
        const tPREFDESC* row = &g_PrefDescTable[i];
        if (!row->description)
            continue;
        const bool separator = row->description[0] == 0;
        if (separator && (ctx->internalRows.empty() || ctx->internalRows.back()->description[0] == 0))
            continue;
        ctx->internalRows.push_back(row);
    }
}

} // namespace

void Preferences_SetPicker(PFNPREFPICK pick)
{
    s_Pick = pick;
}

void Preferences_SetColorPicker(PFNPREFCOLORPICK pick)
{
    s_ColorPick = pick;
}

void Preferences_SetMidiPorts(PFNPREFMIDIPORT ports)
{
    s_MidiPorts = ports;
}

int Preferences_MidiPortName(int output, int index, wchar_t* name, int capacity)
{
    return MidiPort(output, index, name, capacity);
}

HWND PrefSheet_Create(HWND owner, tPREFS* live, int pageId, bool withInternal)
{
    PrefSheet_Free();
    // The pages' templates hold the kernel's spinners and trackbars.
    (void)NkSpinner_RegisterClass();
    (void)NkTrackbar_RegisterClass();
    auto ctx = std::unique_ptr<tPREFSHEETCTX>(new (std::nothrow) tPREFSHEETCTX());
    if (!ctx)
        return nullptr;
    ctx->work = static_cast<tPREFS*>(calloc(1, sizeof(tPREFS)));
    if (!ctx->work)
        return nullptr;
    memcpy(ctx->work, live, sizeof(tPREFS));
    NormalizePreferences(ctx->work);
    ctx->live = live;
    ctx->centreOnce = true;
    for (int output = 0; output < 2; ++output)
        for (int i = 0; i < 128; ++i)
            ctx->midiFlags[output][i] = MidiSync_GetPortFlag(output, i) ? 1 : 0;
    ctx->cdHost.work = ctx->work;
    ctx->cdHost.context = ctx.get();
    ctx->cdHost.pfnChanged = [](HWND page, void* c) { MarkChanged(page, static_cast<tPREFSHEETCTX*>(c), 0); };
    ctx->cdHost.pfnApply = [](void* c) { Sheet_Apply(static_cast<tPREFSHEETCTX*>(c)); };
    ctx->keyHost.pfnApplied = KeyboardApplied;
    ctx->keyHost.context = ctx.get();
    ctx->advanced = withInternal;
    if (withInternal)
        CollectInternalRows(ctx.get());
    const int count = withInternal && !ctx->internalRows.empty() ? kPageCount : kPageCount - 1;

    std::vector<HPROPSHEETPAGE> pages;
    int start = 0;
    for (int i = 0; i < count; ++i) {
        HPROPSHEETPAGE h = nullptr;
        if (kPages[i].pageId == PREFPAGE_KEYBOARD) {
            h = KeyboardPage_CreatePage(&ctx->keyHost);
        } else {
            wchar_t title[32] = L"";
            Frame_LoadString(kPages[i].titleId, title, 32);
            PROPSHEETPAGEW psp = {};
            psp.dwSize = sizeof(psp);
            psp.dwFlags = PSP_USETITLE;
            psp.hInstance = Frame_GetResourceModule();
            psp.pszTemplate = MAKEINTRESOURCEW(kPages[i].templateId);
            psp.pfnDlgProc = kPages[i].proc;
            psp.pszTitle = title;
            psp.lParam = reinterpret_cast<LPARAM>(ctx.get());
            if (kPages[i].pageId == PREFPAGE_CDSETTINGS)
                psp.lParam = reinterpret_cast<LPARAM>(&ctx->cdHost);
            h = CreatePropertySheetPageW(&psp);
        }
        if (!h)
            continue;  // a page that cannot be made is left out
        if (kPages[i].pageId == pageId)
            start = static_cast<int>(pages.size());
        pages.push_back(h);
    }
    if (pages.empty())
        return nullptr;
    const std::wstring caption = LoadText(IDS_PREF_CAPTION);
    PROPSHEETHEADERW psh = {};
    psh.dwSize = sizeof(psh);
    psh.dwFlags = PSH_MODELESS | PSH_NOCONTEXTHELP;
    psh.hwndParent = owner;
    psh.hInstance = Frame_GetResourceModule();
    psh.pszCaption = caption.c_str();
    psh.nPages = static_cast<UINT>(pages.size());
    psh.nStartPage = static_cast<UINT>(start);
    psh.phpage = pages.data();
    tPREFSHEETCTX* raw = ctx.get();
    s_Sheet = std::move(ctx);
    HWND sheet = reinterpret_cast<HWND>(PropertySheetW(&psh));
    if (!sheet || sheet == reinterpret_cast<HWND>(-1)) {
        PrefSheet_Free();
        return nullptr;
    }
    raw->sheet = sheet;
    ShowWindow(sheet, SW_SHOW);
    return sheet;
}

HWND PrefSheet_CreateAdvancedSync(HWND owner)
{
    return s_Sheet ? CreateAdvancedSync(owner, s_Sheet.get(), AdvancedSyncPages(s_Sheet->work)) : nullptr;
}

void PrefSheet_Free()
{
    if (!s_Sheet)
        return;
    free(s_Sheet->work);
    free(s_Sheet->advancedSnapshot);
    s_Sheet.reset();
}

NKRESULT ShowPreferences(HWND owner, tPREFS* live, int pageId)
{
    if (Transport_IsRecording())
        return 1;
    // One sheet at a time: asked again while it is up, it comes to the front.
    if (s_Sheet && s_Sheet->sheet && IsWindow(s_Sheet->sheet)) {
        SetForegroundWindow(s_Sheet->sheet);
        return 1;
    }
    // Sync stops while its settings can change under it: turning it off also stops a chased run.
    Transport_SuspendSync();
    if (Transport_IsPlaying())
        (void)Transport_StopPlayback(g_CurrentProject, -1, -1);
    (void)Transport_StopAll(1, 1);
    const bool internal = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    HWND focus = GetFocus();
    HWND sheet = PrefSheet_Create(owner, live, pageId, internal);
    if (!sheet) {
        Transport_ResumeSync();
        return s_Sheet ? NK_E_FAIL : NK_E_OUTOFMEMORY;
    }
    App_RunModalLoop(sheet, 0, 1, nullptr, nullptr, focus);
    if (IsWindow(sheet))
        DestroyWindow(sheet);
    PrefSheet_Free();
    Transport_ResumeSync();
    return NK_S_OK;
}
