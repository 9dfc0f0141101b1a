// The Preferences sheet and its pages. Every page edits the sheet's one working copy; a page that
// changed something applies the copy (ApplyPreferences) and writes the store on OK or Apply, and
// Cancel restores the copy from the live record. Number fields take their value as it is typed,
// brought into the field's range, and show it formatted when they lose the focus.
// This source holds the fields, the common page procedure and the sheet; the pages are the
// preferences_*.cpp sources around preferences_internal.h.
#include "shell/preferences_internal.h"

#include <shlobj.h>

#include <math.h>

#include <algorithm>
#include <memory>

#include "framework/color_button.h"
#include "framework/color_picker.h"
#include "model/app_state.h"
#include "nkspinner.h"
#include "nktrackbar.h"
#include "resources/cd_res.h"
#include "resources/prefs_res.h"
#include "shell/app.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "shell/mainframe_glue.h"
#include "nkprintf.h"
#include "transport/midi_sync.h"
#include "transport/transport.h"

namespace {

// When set, these two replace the system's file and folder dialogs and the colour picker; null
// means the real ones are shown.
PFNPREFPICK s_Pick = nullptr;
PFNPREFCOLORPICK s_ColorPick = nullptr;
// The one open sheet's context. The pages and host records hold raw pointers into it, so it must
// outlive the sheet window.
std::unique_ptr<tPREFSHEETCTX> s_Sheet;
} // namespace

std::wstring PrefPage_LoadText(UINT id)
{
    wchar_t text[512] = L"";
    Frame_LoadString(id, text, 512);
    return text;
}

// Null until WM_INITDIALOG has run PrefPage_Adopt, which is why the page procedure tests it before
// use.
tPREFSHEETCTX* PrefPage_CtxOf(HWND page)
{
    return reinterpret_cast<tPREFSHEETCTX*>(GetWindowLongPtrW(page, DWLP_USER));
}

tPREFSHEETCTX* PrefPage_Adopt(HWND page, const PROPSHEETPAGEW* psp)
{
    auto* ctx = reinterpret_cast<tPREFSHEETCTX*>(psp->lParam);
    SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
    // The sheet has one flag for all its pages: the first page created centres it, and pages
    // created later leave it where the user has moved it.
    if (ctx->centreOnce) {
        PrefPage_CentreSheet(GetParent(page));
        ctx->centreOnce = false;
    }
    return ctx;
}

// Rounds halves upwards (2.5 gives 3, -2.5 gives -2). NaN becomes 0 and values beyond 32 bits stop
// at the nearest limit, since converting them directly would be undefined.
int32_t PrefPage_RoundToInt(double v)
{
    // Only NaN differs from itself.
    if (!(v == v))
        return 0;
    if (v > 2147483647.0)
        return INT32_MAX;
    if (v < -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(floor(v + 0.5));
}

const tPREFRANGE* PrefPage_FieldRange(uint32_t metric)
{
    return Prefs_FindRange(metric, PREFR_FIELD);
}

// The stored value in the units the field shows, the inverse of PrefPage_SetShown. Reals are
// rounded because a product may be stored slightly low: 29 with a unit of 0.01 is kept in four
// bytes as about 0.28999999, and truncation would show 28. Other types drop the remainder, so 2999
// with a unit of 1000 shows 2.
int32_t PrefPage_GetShown(const tPREFS* prefs, const tPREFRANGE* range)
{
    const tPREFDESC* row = Prefs_FindRow(range->metric);
    const double v = Prefs_GetFieldValue(prefs, row);
    const uint16_t type = row ? row->typeFlags & 0xFF : 0;
    if (type == PREFT_REAL || type == PREFT_DOUBLE)
        return PrefPage_RoundToInt(v * (1.0 / range->unit));
    const double shown = trunc(v / range->unit);
    return shown <= INT32_MIN ? INT32_MIN : shown >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(shown);
}

void PrefPage_SetShown(tPREFS* prefs, const tPREFRANGE* range, int32_t shown)
{
    const tPREFDESC* row = Prefs_FindRow(range->metric);
    if (!row)
        return;
    // Reals of four bytes are worked out in their own precision.
    if ((row->typeFlags & 0xFF) == PREFT_REAL && row->size == 4)
        Prefs_SetFieldValue(prefs, row, static_cast<float>(shown) * static_cast<float>(range->unit));
    else
        Prefs_SetFieldValue(prefs, row, shown * range->unit);
}

// The combo item for a setting whose values run consecutively from the range's lower bound: with a
// range of 1 to 4, value 3 is item 2. A stored value outside the range selects the nearest end.
// PrefPage_SetItem adds the bound back, so the combo's strings must be in value order.
int PrefPage_ItemOf(const tPREFS* prefs, uint32_t metric)
{
    const tPREFRANGE* range = Prefs_FindRange(metric, PREFR_KEEP);
    const double v = Prefs_GetFieldValue(prefs, Prefs_FindRow(metric));
    return static_cast<int>(std::max(range->lo, std::min(range->hi, v)) - range->lo);
}

void PrefPage_SetItem(tPREFS* prefs, uint32_t metric, int item)
{
    Prefs_SetFieldValue(prefs, Prefs_FindRow(metric), item + Prefs_FindRange(metric, PREFR_KEEP)->lo);
}

namespace {

// A field with its own get or set function bypasses the descriptor table and its unit. FieldGet
// and FieldSet must agree on the scale, because TakeNumber compares a typed value with what
// FieldGet returns.
int32_t FieldGet(const tNUMFIELD& f, const tPREFS* prefs)
{
    return f.get ? f.get(prefs) : PrefPage_GetShown(prefs, PrefPage_FieldRange(f.metric));
}

void FieldSet(const tNUMFIELD& f, tPREFS* prefs, int32_t v)
{
    if (f.set)
        f.set(prefs, v);
    else
        PrefPage_SetShown(prefs, PrefPage_FieldRange(f.metric), v);
}

// The control ids come from the metric's PREFR_FIELD range row, so even a field with its own get
// and set needs such a row; there is no null test here.
int EditOf(const tNUMFIELD& f)
{
    return PrefPage_FieldRange(f.metric)->control;
}

// 0 means that the field has no spinner; callers skip the spinner messages then.
int SpinOf(const tNUMFIELD& f)
{
    return PrefPage_FieldRange(f.metric)->spin;
}

// Turns the field's whole number into text: 1500 as seconds is "1.500", 155 as CD time is "2:05"
// (75 frames to the second), and -32 as tenths of a decibel is "-3.2". ParseNumber reads the same
// forms back.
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
            // An empty part fails the whole text, so while "2:" is being typed the stored value
            // stays as it was.
            if (end == p)
                return false;
            parts[n++] = v;
            if (*end != L':')
                break;
            p = end + 1;
        }
        long long frames = 0;
        // Frames in an hour, a minute, a second and one frame. The parts are aligned to the right
        // end: "2:05" uses the last two factors, 2 x 75 + 5 = 155, and "1:02:05" the last three,
        // 4500 + 150 + 5 = 4655. A lone number is therefore frames.
        const long long scale[4] = {270000, 4500, 75, 1};
        for (int i = 0; i < n; ++i)
            frames += parts[i] * scale[4 - n + i];
        *value = static_cast<int32_t>(std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, frames)));
        return true;
    }
    wchar_t* end = nullptr;
    const double v = wcstod(text, &end);
    // wcstod also accepts "nan", which would pass through the later range test unpredictably, so
    // it is refused like text without a number.
    if (end == text || !(v == v))
        return false;
    switch (kind) {
    case NUM_SECONDS:
        *value = PrefPage_RoundToInt(v * 1000.0);
        break;
    case NUM_DBTENTHS:
        *value = static_cast<int32_t>(std::max(-2147483648.0, std::min(2147483647.0, trunc(v * 10.0))));
        break;
    default:
        *value = PrefPage_RoundToInt(v);
        break;
    }
    return true;
}

// The bounds a field may take right now. They depend on the working copy when the field has a
// range function, so they are worked out again at each use.
void Range(const tPREFSHEETCTX* ctx, const tNUMFIELD& f, int32_t* lo, int32_t* hi)
{
    // An upper bound below the lower one marks a limit that is known only at run time: the sheet's
    // ramMaxMB is used instead.
    const tPREFRANGE* range = PrefPage_FieldRange(f.metric);
    *lo = static_cast<int32_t>(range->lo);
    *hi = range->hi < range->lo ? static_cast<int32_t>(ctx->ramMaxMB) : static_cast<int32_t>(range->hi);
    if (f.range)
        f.range(ctx->work, lo, hi);
}

} // namespace

// Records that the working copy differs and has the sheet enable its Apply button. The audio and
// video flags accumulate until the next PrefSheet_Apply clears them.
void PrefPage_MarkChanged(HWND page, tPREFSHEETCTX* ctx, uint32_t flags)
{
    // Filling a control from code sends the same notifications as typing does; without this test,
    // opening a page would already count as a change.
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
void PrefSheet_Apply(tPREFSHEETCTX* ctx)
{
    // Each created page gets its own PSN_APPLY and calls this. The first call does the work for
    // the whole sheet and clears the flag, so the later ones return here unless their own fields
    // brought something new.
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

namespace {

// Writes the working copy's value into the edit field and moves the spinner to it. Setting the
// text raises EN_CHANGE, so callers set initialising first to keep it from being read back as
// typing.
void ShowNumber(HWND page, const tPREFSHEETCTX* ctx, const tNUMFIELD& f)
{
    wchar_t text[40];
    const int32_t v = FieldGet(f, ctx->work);
    FormatNumber(f.kind, v, text, 40);
    SetDlgItemTextW(page, EditOf(f), text);
    if (const int spin = SpinOf(f))
        SendDlgItemMessageW(page, spin, NKSPIN_SETPOS, 1, v);
}

} // namespace

void PrefPage_ShowPage(HWND page, tPREFSHEETCTX* ctx, const tPAGEDEF& d)
{
    // The old value is put back rather than false, because PrefPage_Init calls this in the middle
    // of its own initialising.
    const bool was = ctx->initialising;
    ctx->initialising = true;
    for (int i = 0; i < d.numCount; ++i)
        ShowNumber(page, ctx, d.nums[i]);
    for (int i = 0; i < d.checkCount; ++i)
        CheckDlgButton(page, d.checks[i].id, d.checks[i].get(ctx->work) ? BST_CHECKED : BST_UNCHECKED);
    for (int i = 0; i < d.comboCount; ++i)
        SendDlgItemMessageW(page, d.combos[i].id, CB_SETCURSEL, d.combos[i].get(ctx->work), 0);
    // The page's own hook comes last, so it can override what the tables have just put into the
    // controls.
    if (d.show)
        d.show(page, ctx);
    ctx->initialising = was;
}

void PrefPage_CentreSheet(HWND sheet)
{
    Sheet_CentreOnOwner(sheet, GetWindow(sheet, GW_OWNER));
}

// Asks for a folder (kind 0), a program (kind 1) or a sound file (any other kind). The path is
// written only when something was chosen; on cancel or failure the caller's text is unchanged.
bool PrefPage_Pick(HWND owner, int kind, UINT titleId, wchar_t* path, int capacity)
{
    if (s_Pick)
        return s_Pick(owner, kind, titleId, path, capacity);
    const std::wstring title = PrefPage_LoadText(titleId);
    if (kind == 0) {
        BROWSEINFOW bi = {};
        bi.hwndOwner = owner;
        bi.lpszTitle = title.c_str();
        // The new dialog style needs OLE initialised on the calling thread.
        bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
        PIDLIST_ABSOLUTE id = SHBrowseForFolderW(&bi);
        if (!id)
            return false;
        wchar_t chosen[MAX_PATH] = L"";
        // The 2 leaves room for an added backslash and the terminator, so a path that would not
        // fit is refused, not cut.
        const bool ok = SHGetPathFromIDListW(id, chosen) && wcslen(chosen) + 2 < static_cast<size_t>(capacity);
        // The item list belongs to the caller and is released whether or not it became a path.
        CoTaskMemFree(id);
        if (ok) {
            wcscpy(path, chosen);
            // A drive root such as "C:\" already ends with a backslash and gets no second one.
            if (path[wcslen(path) - 1] != L'\\')
                wcscat(path, L"\\");
        }
        return ok;
    }
    // The filter's tabs become the separators of a filter.
    std::wstring filter = kind == 1 ? PrefPage_LoadText(IDS_PREF_EXEFILTER) : std::wstring(L"Sound Files (*.wav)\t*.wav\tAll Files (*.*)\t*.*\t");
    std::replace(filter.begin(), filter.end(), L'\t', L'\0');
    // The dialog's filter list ends at two nulls in a row; this one and the string's own
    // terminator provide them even if the text lacks a final tab.
    filter += L'\0';
    // The dialog edits a copy that starts with the current path, so that file is offered and a
    // cancel cannot damage the caller's buffer.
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

// The colour picker on a colour; true when it returned one.
bool PrefPage_PickColor(HWND page, UINT titleId, tNKDIBPIXEL* color)
{
    if (s_ColorPick) {
        COLORREF rgb = NkColor_ToColorRef(*color);
        if (!s_ColorPick(page, titleId, &rgb))
            return false;
        // A COLORREF has no alpha, so the colour's own is carried across the conversion.
        const float alpha = color->c[NKDIBPX_ALPHA];
        *color = NkColor_FromColorRef(rgb);
        color->c[NKDIBPX_ALPHA] = alpha;
        return true;
    }
    return ColorPickerDlg_Run(page, color, nullptr, nullptr, titleId, 0) == 0;
}

void PrefPage_DrawColorButton(const DRAWITEMSTRUCT* di, const tNKDIBPIXEL& color)
{
    RECT rc = di->rcItem;
    const bool pressed = (di->itemState & ODS_SELECTED) != 0;
    DrawFrameControl(di->hDC, &rc, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0) |
                                                 ((di->itemState & ODS_DISABLED) ? DFCS_INACTIVE : 0));
    const bool focused = (di->itemState & ODS_FOCUS) != 0;
    // The content is inset one pixel less with the focus, which makes room for the focus rectangle
    // drawn just outside it.
    InflateRect(&rc, focused ? -3 : -4, focused ? -3 : -4);
    if (focused) {
        RECT fr = rc;
        InflateRect(&fr, 1, 1);
        DrawFocusRect(di->hDC, &fr);
    }
    InflateRect(&rc, -1, -1);
    NkColor_DrawSwatch(di->hDC, rc, color, false);
}

tNKDIBPIXEL PrefPage_FromPrefColor(const tPREFCOLOR& c)
{
    tNKDIBPIXEL p;
    p.c[NKDIBPX_RED] = c.red;
    p.c[NKDIBPX_GREEN] = c.green;
    p.c[NKDIBPX_BLUE] = c.blue;
    p.c[NKDIBPX_ALPHA] = c.alpha;
    return p;
}

tPREFCOLOR PrefPage_ToPrefColor(const tNKDIBPIXEL& p)
{
    return tPREFCOLOR{p.c[NKDIBPX_RED], p.c[NKDIBPX_GREEN], p.c[NKDIBPX_BLUE], p.c[NKDIBPX_ALPHA]};
}

// 0x00BBGGRR from a colour: each component x 255, rounded and clamped.
uint32_t PrefPage_BytesOf(const tNKDIBPIXEL& p)
{
    // Half intensity is 127.5 and rounds to 128, so red 1, green 0.5 and blue 0 give 0x0080FF.
    // Components above 1 or below 0 stop at 255 or 0 and cannot spill into the neighbouring byte.
    auto byte = [](float v) -> uint32_t {
        const int b = PrefPage_RoundToInt(static_cast<double>(v) * 255.0);
        return static_cast<uint32_t>(std::max(0, std::min(255, b)));
    };
    return byte(p.c[NKDIBPX_RED]) | (byte(p.c[NKDIBPX_GREEN]) << 8) | (byte(p.c[NKDIBPX_BLUE]) << 16);
}

// Items are added in the order of the string ids; the index is what a combo's get and set
// functions exchange. The old content is cleared first, so filling twice does not double the list.
void PrefPage_FillCombo(HWND page, int id, const UINT* strings, int count)
{
    HWND combo = GetDlgItem(page, id);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < count; ++i) {
        const std::wstring t = PrefPage_LoadText(strings[i]);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    }
}

// "n frames at r fps" for a time in milliseconds at the current project's rate; empty without one.
void PrefPage_ShowFrames(HWND page, int id, int32_t ms)
{
    // The time format is asked for only while a project is open.
    const tTIMEFORMAT* tf = g_CurrentProject ? App_GetTimeFormat() : nullptr;
    if (!tf || !(tf->dFrameRate > 0)) {
        SetDlgItemTextW(page, id, L"");
        return;
    }
    const std::wstring format = PrefPage_LoadText(IDS_PREF_FRAMESAT);
    wchar_t text[80];
    // Milliseconds go through 100 ns units to seconds and then to whole frames, rounded down. The
    // small addition catches products that land just under a whole number: 1001 ms at 30000/1001
    // fps is 30 frames and must not show as 29.
    const int frames = static_cast<int>(ms * 10000.0 * 1e-7 * tf->dFrameRate + 0.00001);
    NkPrintFN(text, 80, format.c_str(), frames, tf->dFrameRate);
    SetDlgItemTextW(page, id, text);
}

namespace {

// ---- The common page procedure ----

void PrefPage_Init(HWND page, const PROPSHEETPAGEW* psp, const tPAGEDEF& d)
{
    tPREFSHEETCTX* ctx = PrefPage_Adopt(page, psp);
    ctx->initialising = true;
    // The combos are filled before PrefPage_ShowPage runs, since an item can be selected only once
    // it exists.
    for (int i = 0; i < d.comboCount; ++i)
        PrefPage_FillCombo(page, d.combos[i].id, d.combos[i].strings, d.combos[i].count);
    if (d.init)
        d.init(page, ctx);
    for (int i = 0; i < d.numCount; ++i) {
        const tNUMFIELD& f = d.nums[i];
        int32_t lo, hi;
        Range(ctx, f, &lo, &hi);
        // Sixteen characters fit easily into the 40-character buffer TakeNumber reads with.
        SendDlgItemMessageW(page, EditOf(f), EM_LIMITTEXT, 16, 0);
        const int spin = SpinOf(f);
        if (!spin)
            continue;
        SendDlgItemMessageW(page, spin, NKSPIN_SETMIN, 0, lo);
        SendDlgItemMessageW(page, spin, NKSPIN_SETMAX, 0, hi);
        // The spinner's default comes from the default preferences through the same FieldGet, so
        // it has the scale of the shown value.
        SendDlgItemMessageW(page, spin, NKSPIN_SETDEFAULT, 0, FieldGet(f, &g_DefaultPrefs));
        SendDlgItemMessageW(page, spin, NKSPIN_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(page, EditOf(f))), 0);
    }
    PrefPage_ShowPage(page, ctx, d);
    ctx->initialising = false;
}

// Takes a number field's text: read, brought into range, stored when it differs.
void TakeNumber(HWND page, tPREFSHEETCTX* ctx, const tNUMFIELD& f)
{
    wchar_t text[40] = L"";
    GetDlgItemTextW(page, EditOf(f), text, 40);
    int32_t v;
    // Text that is not yet a number, such as an empty field or a lone minus sign, leaves the last
    // good value stored.
    if (!ParseNumber(f.kind, text, &v))
        return;
    int32_t lo, hi;
    Range(ctx, f, &lo, &hi);
    // Only the stored value is limited; the text stays as typed. In a field from 10 to 100, typing
    // "50" stores 10 after the "5" and 50 after the "0". Rewriting the text here would get in the
    // way of typing.
    v = std::max(lo, std::min(hi, v));
    // An unchanged value ends here, so retyping the same number does not mark the sheet as
    // changed.
    if (v == FieldGet(f, ctx->work))
        return;
    FieldSet(f, ctx->work, v);
    if (const int spin = SpinOf(f))
        SendDlgItemMessageW(page, spin, NKSPIN_SETPOS, 1, v);
    PrefPage_MarkChanged(page, ctx, f.editFlags);
}

// Every number field's text into the working copy, formatted as stored.
void TakeAllNumbers(HWND page, tPREFSHEETCTX* ctx, const tPAGEDEF& d)
{
    for (int i = 0; i < d.numCount; ++i) {
        // Taken before initialising is set, so that a new value still marks the sheet; only the
        // rewriting of the text below must be silent.
        TakeNumber(page, ctx, d.nums[i]);
        const bool was = ctx->initialising;
        ctx->initialising = true;
        ShowNumber(page, ctx, d.nums[i]);
        ctx->initialising = was;
    }
}

// Resets the listed metrics, then lets the page reset what the table does not cover. Normalising
// comes before showing so that the controls display the values that will be applied. The sheet is
// marked with both flags without comparing old and new values.
void DefaultAll(HWND page, tPREFSHEETCTX* ctx, const tPAGEDEF& d)
{
    for (int i = 0; i < d.defaultCount; ++i)
        Prefs_ResetMetric(ctx->work, d.defaults[i]);
    if (d.defaultAll)
        d.defaultAll(page, ctx);
    NormalizePreferences(ctx->work);
    PrefPage_ShowPage(page, ctx, d);
    PrefPage_MarkChanged(page, ctx, CHG_AUDIO | CHG_VIDEO);
}

// Handles a control's notification from the page's tables; true means it was dealt with. Number
// fields are tried first, then the page's own handler, which can thus take a check box, a combo or
// the defaults button before the common code sees it.
bool OnCommand(HWND page, tPREFSHEETCTX* ctx, const tPAGEDEF& d, int id, int code)
{
    if (ctx->initialising)
        return false;
    for (int i = 0; i < d.numCount; ++i) {
        if (EditOf(d.nums[i]) != id)
            continue;
        if (code == EN_CHANGE)
            TakeNumber(page, ctx, d.nums[i]);
        else if (code == EN_KILLFOCUS) {
            // On losing the focus the text is replaced by the stored value, so an out-of-range or
            // unreadable entry turns into what was really kept.
            ctx->initialising = true;
            ShowNumber(page, ctx, d.nums[i]);
            ctx->initialising = false;
        }
        // Other notifications of a number field, such as gaining the focus, also end here and
        // never reach the page's handler.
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
                PrefPage_MarkChanged(page, ctx, d.checks[i].flags);
            }
            return true;
        }
    }
    for (int i = 0; i < d.comboCount; ++i) {
        if (d.combos[i].id == id && code == CBN_SELCHANGE) {
            const int item = static_cast<int>(SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0));
            // CB_GETCURSEL gives -1 when nothing is selected; the lower test drops that, and
            // choosing the same item again changes nothing.
            if (item >= 0 && item < d.combos[i].count && item != d.combos[i].get(ctx->work)) {
                d.combos[i].set(ctx->work, item);
                PrefPage_MarkChanged(page, ctx, d.combos[i].flags);
            }
            return true;
        }
    }
    return false;
}

// Handles a spinner's scroll message, which names the spinner window in lParam. The step is
// computed from the stored value, not from the text in the field.
bool OnSpin(HWND page, tPREFSHEETCTX* ctx, const tPAGEDEF& d, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
    for (int i = 0; i < d.numCount; ++i) {
        const tNUMFIELD& f = d.nums[i];
        if (SpinOf(f) != id)
            continue;
        const int code = LOWORD(wParam);
        // At the start and end of a spin, the typed text is taken first, so the steps begin from
        // what the user sees.
        if (code == NKSPIN_SB_BEGIN || code == SB_ENDSCROLL) {
            TakeNumber(page, ctx, f);
            return true;
        }
        const int32_t now = FieldGet(f, ctx->work);
        const int32_t next = Spinner_DefScrollProc(msg, wParam, lParam, f.step, f.page, now);
        if (next != now) {
            FieldSet(f, ctx->work, next);
            ctx->initialising = true;
            ShowNumber(page, ctx, f);
            ctx->initialising = false;
            // The page's hook refreshes whatever depends on the number, again with notifications
            // silenced.
            if (d.show) {
                ctx->initialising = true;
                d.show(page, ctx);
                ctx->initialising = false;
            }
            // Spinning has its own change flags, separate from those used for typing.
            PrefPage_MarkChanged(page, ctx, f.spinFlags);
        }
        return true;
    }
    return false;
}

} // namespace

// The shared dialog procedure: each page passes its own table, and PrefPage_PagePrivate gets the
// messages not handled here once the context is attached.
INT_PTR PrefPage_PageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam, const tPAGEDEF& d)
{
    tPREFSHEETCTX* ctx = PrefPage_CtxOf(page);
    switch (msg) {
    case WM_INITDIALOG:
        PrefPage_Init(page, reinterpret_cast<const PROPSHEETPAGEW*>(lParam), d);
        return TRUE;
    case WM_COMMAND:
        if (!ctx)
            return FALSE;
        if (OnCommand(page, ctx, d, LOWORD(wParam), HIWORD(wParam))) {
            // After each typed change the page's hook updates the dependent controls. The guard
            // stops text written by the hook from coming back as another EN_CHANGE.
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
        // Only notifications from the sheet itself are page events; those of controls on the page
        // go to the private handler.
        if (hdr->hwndFrom != GetParent(page))
            return PrefPage_PagePrivate(page, msg, wParam, lParam, d);
        switch (hdr->code) {
        case PSN_APPLY:
            // The focus may still be in a field when OK or Apply is pressed, so the texts are read
            // once more before applying.
            TakeAllNumbers(page, ctx, d);
            PrefSheet_Apply(ctx);
            // A dialog procedure's return value says only that the message was handled; the answer
            // the sheet reads is in DWLP_MSGRESULT.
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        case PSN_KILLACTIVE:
            TakeAllNumbers(page, ctx, d);
            // FALSE lets the user leave the page. Bad input never holds them there, as it has just
            // been replaced by the stored value.
            SetWindowLongPtrW(page, DWLP_MSGRESULT, FALSE);
            return TRUE;
        case PSN_SETACTIVE:
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        case PSN_RESET:
            // Cancel returns to the live record, so changes already applied in this sheet stay.
            // The working copy is normalised again, just as when the sheet was created.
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
        return ctx ? PrefPage_PagePrivate(page, msg, wParam, lParam, d) : FALSE;
    }
}

namespace {

// ---- The sheet ----

struct tPAGEROW {
    UINT titleId;
    UINT templateId;
    int pageId;
    DLGPROC proc;
};

// The tabs in the order they appear. The internal page must stay last, because PrefSheet_Create
// leaves it out by stopping one row early. The keyboard row has no template or procedure, as
// KeyboardPage_CreatePage makes that page.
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
    PrefSheet_Apply(static_cast<tPREFSHEETCTX*>(context));
}

// The described rows in table order, without a separator first or after another separator.
void CollectInternalRows(tPREFSHEETCTX* ctx)
{
    // A null description hides a row and an empty one is a separator: null, "", "A", "", "", "B"
    // gives "A", "", "B". A separator at the very end is kept.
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

// Builds the context and its pages and opens the sheet modeless, so it returns while the sheet is
// still up. The live record is kept by pointer and must outlast the sheet. The caller frees the
// context with PrefSheet_Free after the window is gone.
HWND PrefSheet_Create(HWND owner, tPREFS* live, int pageId, bool withInternal)
{
    // Releases a context left from an earlier sheet; no window may still be using it.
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
    // The pages edit this copy, so nothing reaches the running program before PrefSheet_Apply.
    memcpy(ctx->work, live, sizeof(tPREFS));
    NormalizePreferences(ctx->work);
    ctx->live = live;
    ctx->centreOnce = true;
    for (int output = 0; output < 2; ++output)
        for (int i = 0; i < 128; ++i)
            ctx->midiFlags[output][i] = MidiSync_GetPortFlag(output, i) ? 1 : 0;
    // The CD and keyboard pages know the sheet only through these host records. A change on the CD
    // page carries no audio or video flag but still enables Apply.
    ctx->cdHost.work = ctx->work;
    ctx->cdHost.context = ctx.get();
    ctx->cdHost.pfnChanged = [](HWND page, void* c) { PrefPage_MarkChanged(page, static_cast<tPREFSHEETCTX*>(c), 0); };
    ctx->cdHost.pfnApply = [](void* c) { PrefSheet_Apply(static_cast<tPREFSHEETCTX*>(c)); };
    ctx->keyHost.pfnApplied = KeyboardApplied;
    ctx->keyHost.context = ctx.get();
    ctx->advanced = withInternal;
    if (withInternal)
        CollectInternalRows(ctx.get());
    // The internal page appears only when it was asked for and has at least one row to show.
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
            // This page is handed its host record in place of the context that PrefPage_Adopt
            // expects.
            if (kPages[i].pageId == PREFPAGE_CDSETTINGS)
                psp.lParam = reinterpret_cast<LPARAM>(&ctx->cdHost);
            h = CreatePropertySheetPageW(&psp);
        }
        if (!h)
            continue;  // a page that cannot be made is left out
        // Counts the pages really made, not the table rows: if the Video Device page fails, Audio
        // starts at 2 instead of 3. When the wanted page is missing, the first one opens.
        if (kPages[i].pageId == pageId)
            start = static_cast<int>(pages.size());
        pages.push_back(h);
    }
    if (pages.empty())
        return nullptr;
    const std::wstring caption = PrefPage_LoadText(IDS_PREF_CAPTION);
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
    // Moving the owner does not move the context itself, so the pointers already handed to the
    // pages and host records stay valid. The local pointer is empty afterwards, hence raw.
    s_Sheet = std::move(ctx);
    HWND sheet = reinterpret_cast<HWND>(PropertySheetW(&psh));
    // A modeless property sheet returns its window, with 0 or -1 for failure.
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
    // The advanced sync sheet works on the main sheet's context and so can open only while that
    // context exists.
    return s_Sheet ? PrefPage_CreateAdvancedSync(owner, s_Sheet.get(), PrefPage_AdvancedSyncPages(s_Sheet->work)) : nullptr;
}

void PrefSheet_Free()
{
    if (!s_Sheet)
        return;
    // These two blocks come from the C heap and are released by hand before the context that
    // points to them. Calling this again, or without a sheet, does nothing.
    free(s_Sheet->work);
    free(s_Sheet->advancedSnapshot);
    s_Sheet.reset();
}

// Runs the sheet until it closes. Returns 1 when no new sheet was opened, because a recording is
// running or one is already up, and NK_S_OK after the sheet has closed, whether by OK or Cancel.
// Playback stopped here is not started again.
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
    // Holding Shift while opening the preferences adds the internal page.
    const bool internal = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    // Read before the sheet is created, which moves the focus; the modal loop is given the old
    // window.
    HWND focus = GetFocus();
    HWND sheet = PrefSheet_Create(owner, live, pageId, internal);
    if (!sheet) {
        // Sync was suspended above, so this way out must resume it as well.
        Transport_ResumeSync();
        return s_Sheet ? NK_E_FAIL : NK_E_OUTOFMEMORY;
    }
    App_RunModalLoop(sheet, 0, 1, nullptr, nullptr, focus);
    // The window goes before the context, because its pages still point into it while they are
    // being destroyed.
    if (IsWindow(sheet))
        DestroyWindow(sheet);
    PrefSheet_Free();
    Transport_ResumeSync();
    return NK_S_OK;
}
