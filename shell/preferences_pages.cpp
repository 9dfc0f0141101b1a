// The Preferences sheet's General, Video, Editing, Display and Audio pages: tables on the common page
// procedure, with what the tables do not cover.
#include "shell/preferences_internal.h"

#include <shlwapi.h>

#include <math.h>

#include "framework/color_button.h"
#include "nktrackbar.h"
#include "resources/prefs_res.h"
#include "nkprintf.h"

namespace {

// Opens the picker on a path field of the record; true when it chose a different path.
template <size_t N>
bool PickInto(HWND page, int kind, UINT titleId, wchar_t (&field)[N], bool ignoreCase)
{
    // The picker works on a copy, so a cancelled dialog leaves the field as it was.
    wchar_t path[N];
    // wcsncpy writes no terminator when the source fills the count, so the last element is set by
    // hand here and again when the result goes back.
    wcsncpy(path, field, N - 1);
    path[N - 1] = 0;
    if (!PrefPage_Pick(page, kind, titleId, path, static_cast<int>(N)))
        return false;
    // Picking the same path again is no change. With ignoreCase a pick that differs only in case
    // counts as the same path too, and the field keeps its old spelling; without it the new
    // spelling is stored.
    if (ignoreCase ? _wcsicmp(path, field) == 0 : wcscmp(path, field) == 0)
        return false;
    wcsncpy(field, path, N - 1);
    field[N - 1] = 0;
    return true;
}

// ---- Help topics of the pages' controls ----

const tNKHELPID kGeneralHelp[] = {{1082, 30000}, {1448, 30050}, {1450, 30050}, {1452, 30050}, {1316, 30055},
                                  {1182, 30055}, {1178, 7}, {0, 0}};
// The help tables go into the page definitions without a count, so the closing {0, 0} pair has to
// stay last. Several controls may share one topic.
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

// ---- General ----

struct tCHECKROW {
    // One row of the General check list. A row that leaves out the last member gets inverted =
    // false, which is the plain case.
    const wchar_t* text;
    uint32_t metric;
    bool inverted;  // ticked while the switch is off
};

// The position in this table is also the item index in the list view, which is created without a
// sort style. ShowGeneralList and GeneralToggled both index by it, so the list must not be sorted
// or filtered without a mapping of its own.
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
// Follows the table, so adding or removing a row needs no other edit.
constexpr int kGeneralRowCount = static_cast<int>(sizeof(kGeneralRows) / sizeof(kGeneralRows[0]));

// Whether a row of the check list is ticked.
bool RowTicked(const tPREFS* prefs, const tCHECKROW& row)
{
    // Only the first character counts: a capital T means on, and everything else, the empty text
    // included, means off.
    wchar_t t[8] = L"";
    Prefs_GetFieldText(prefs, Prefs_FindRow(row.metric), t, 8);
    // For an inverted row the comparison flips the answer: the splash screen row with the text "F"
    // gives false != true, so it is ticked; with "T" it gives true != true, so it is not.
    return (t[0] == L'T') != row.inverted;
}

// Setting a tick makes the list send LVN_ITEMCHANGED, which comes back through
// PrefPage_PagePrivate to GeneralToggled. By then the tick agrees with the record, so nothing is
// written and the page is not marked as changed.
void ShowGeneralList(HWND page, tPREFSHEETCTX* ctx)
{
    HWND list = GetDlgItem(page, IDC_PREF_LIST);
    for (int i = 0; i < kGeneralRowCount; ++i)
        ListView_SetCheckState(list, i, RowTicked(ctx->work, kGeneralRows[i]));
}

// Called for the first display and again after a new folder was picked, so that the path and the
// free space stay in step.
void ShowTempFolder(HWND page, tPREFSHEETCTX* ctx)
{
    SetDlgItemTextW(page, IDC_PREF_TEMPFOLDER, ctx->work->tempFolder);
    ULARGE_INTEGER free = {};
    // Stays empty when the query fails, for instance because the folder does not exist; the label
    // is then cleared and does not keep the figure of the previous folder.
    wchar_t text[160] = L"";
    // The first output is the room available to the calling user, which a quota can hold below the
    // free space of the whole disk.
    if (GetDiskFreeSpaceExW(ctx->work->tempFolder, &free, nullptr, nullptr)) {
        wchar_t size[40];
        StrFormatByteSizeW(static_cast<LONGLONG>(free.QuadPart), size, 40);
        NkPrintFN(text, 160, PrefPage_LoadText(IDS_PREF_FREESPACE).c_str(), size);
    }
    SetDlgItemTextW(page, IDC_PREF_TEMPFREE, text);
}

// The enabled state of the count field and its spin button is taken from the check box on screen
// and not from the record, so the box must already show its value when this runs.
void GeneralShow(HWND page, tPREFSHEETCTX* ctx)
{
    ShowGeneralList(page, ctx);
    ShowTempFolder(page, ctx);
    const bool on = IsDlgButtonChecked(page, IDC_PREF_RECENT) == BST_CHECKED;
    EnableWindow(GetDlgItem(page, IDC_PREF_RECENTCOUNT), on);
    EnableWindow(GetDlgItem(page, IDC_PREF_RECENTSPIN), on);
}

// Replaces a placeholder of the dialog template by a list view of the same id, place and tab
// position. It only builds the rows; GeneralShow sets the ticks afterwards.
void GeneralInit(HWND page, tPREFSHEETCTX* ctx)
{
    // The check list stands where the group box was, in its place in the tab order.
    HWND box = GetDlgItem(page, IDC_PREF_LIST);
    // The rectangle has to be read while the placeholder still exists.
    RECT rc = {};
    GetWindowRect(box, &rc);
    // GetWindowRect gives screen coordinates, but a child window is created in client coordinates
    // of its parent. Passing two points converts both corners in one call.
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&rc), 2);
    // The previous sibling must be fetched before the box is destroyed, since afterwards there is
    // no window left to ask.
    HWND before = GetWindow(box, GW_HWNDPREV);
    DestroyWindow(box);
    Prefs_PullFileIOSettings(ctx->work);
    // The list takes over the id of the destroyed box, so every later GetDlgItem with
    // IDC_PREF_LIST finds the list.
    HWND list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL |
                                    LVS_SHOWSELALWAYS,
                                rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, page,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PREF_LIST)), nullptr, nullptr);
    // Tab order in a dialog follows the Z order of its children, so the list goes directly behind
    // the box's former predecessor. Without a predecessor the box was first, and HWND_TOP puts the
    // list first as well.
    SetWindowPos(list, before ? before : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // A control created in code does not get the dialog's font by itself, unlike those from the
    // template.
    SendMessageW(list, WM_SETFONT, SendMessageW(page, WM_GETFONT, 0, 0), 0);
    // The check boxes are state images that come with this style, so it has to be set before any
    // tick can be.
    ListView_SetExtendedListViewStyle(list, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    LVCOLUMNW col = {};
    col.mask = LVCF_WIDTH;
    // Leaves room for the vertical scroll bar and the border, so that no horizontal bar appears.
    // With a list 300 wide and a scroll bar of 17 the column gets 279.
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
    // While the page is being built the changes come from the program and not from the user. A
    // newly inserted row starts unticked, and without this test its notification could write "F"
    // over a stored "T".
    if (row < 0 || row >= kGeneralRowCount || ctx->initialising)
        return;
    const bool checked = ListView_GetCheckState(GetDlgItem(page, IDC_PREF_LIST), row) != 0;
    const tPREFDESC* desc = Prefs_FindRow(kGeneralRows[row].metric);
    // A tick that already matches the record was set by ShowGeneralList, so it ends here.
    if (!desc || RowTicked(ctx->work, kGeneralRows[row]) == checked)
        return;
    // The reverse of RowTicked: ticking the inverted splash screen row gives true != true, so "F"
    // is stored, while ticking a plain row gives true != false and stores "T".
    if (Prefs_SetFieldText(ctx->work, desc, checked != kGeneralRows[row].inverted ? L"T" : L"F"))
        PrefPage_MarkChanged(page, ctx, 0);
}

bool GeneralCommand(HWND page, tPREFSHEETCTX* ctx, int id, int code)
{
    if (id == IDC_PREF_TEMPBROWSE && code == BN_CLICKED) {
        // Windows paths do not depend on case, so the folder is compared without it.
        if (PickInto(page, 0, IDS_PREF_TEMPTITLE, ctx->work->tempFolder, true)) {
            ShowTempFolder(page, ctx);
            PrefPage_MarkChanged(page, ctx, 0);
        }
        // The click counts as handled even when the picker was cancelled or gave the same folder.
        return true;
    }
    // Only the count field's enabled state is refreshed here. The switch itself is stored by the
    // setter in kGeneralChecks, so the click is still reported as not handled.
    if (id == IDC_PREF_RECENT && code == BN_CLICKED)
        GeneralShow(page, ctx);
    return false;
}

// Covers what kGeneralDefaults leaves out: the check list rows and the folder. The reset works on
// the stored value and not on the tick, so inverted rows need no special care.
void GeneralDefaultAll(HWND, tPREFSHEETCTX* ctx)
{
    for (const tCHECKROW& r : kGeneralRows)
        Prefs_ResetMetric(ctx->work, r.metric);
    // An empty folder is found again by normalising.
    ctx->work->tempFolder[0] = 0;
}

// The last three members are optional functions: a getter and a setter, as in kAudioNums, and one
// that adjusts the limits. Null leaves the field to the common handling of its metric.
const tNUMFIELD kGeneralNums[] = {
    {10070, NUM_INT, 1, 1, 0, 0, nullptr, nullptr, nullptr},
};
// Each entry pairs the control with a getter and a setter on the record, followed by the change
// flags.
const tCHECKFIELD kGeneralChecks[] = {
    {IDC_PREF_RECENT, [](const tPREFS* p) { return p->enableRecentFiles != 0; },
     [](tPREFS* p, bool on) { p->enableRecentFiles = on; }, 0},
};
// The metrics of the check list are not repeated here, because GeneralDefaultAll resets them from
// kGeneralRows.
const uint32_t kGeneralDefaults[] = {10068, 10070, 10061, 10478, 10313, 10590, 10700, 10701, 10702, 10445};

// Members are given by position: number fields, checks and combos, each with a count, then the
// defaults button and its metrics, then the init, show, default-all and command functions. The
// counts of the field tables are written by hand and must grow with them, while that of the
// defaults is computed.
const tPAGEDEF kGeneralPage = {
    kGeneralNums, 1, kGeneralChecks, 1, nullptr, 0, IDC_PREF_DEFAULTALL, kGeneralDefaults,
    static_cast<int>(sizeof(kGeneralDefaults) / sizeof(kGeneralDefaults[0])), GeneralInit, GeneralShow,
    GeneralDefaultAll, GeneralCommand, true, kGeneralHelp};

// ---- Video ----

const UINT kFrameNumberStrings[] = {17432, 17433, 17434, 17435};
// The item position is the stored value: kVideoCombos writes items 0 to 2 straight into
// previewBackground, so the order of these strings must not change.
const UINT kBackgroundStrings[] = {17493, 17494, 17495};

// The RAM preview in MB, the safe areas in per cent, the grid divisions.
const tNUMFIELD kVideoNums[] = {
    {10527, NUM_INT, 1, 10, CHG_VIDEO, CHG_VIDEO, nullptr, nullptr, nullptr},
    {10308, NUM_INT, 1, 5, CHG_VIDEO, CHG_VIDEO, nullptr, nullptr, nullptr},
    {10309, NUM_INT, 1, 5, CHG_VIDEO, CHG_VIDEO, nullptr, nullptr, nullptr},
    {10310, NUM_INT, 1, 2, CHG_VIDEO, CHG_VIDEO, nullptr, nullptr, nullptr},
    {10311, NUM_INT, 1, 2, CHG_VIDEO, CHG_VIDEO, nullptr, nullptr, nullptr},
};
// The project size box works the other way round from its field: ticked stores 0 and unticked
// stores 1, and only 0 reads as ticked.
const tCHECKFIELD kVideoChecks[] = {
    {IDC_PREF_PROJECTSIZE, [](const tPREFS* p) { return p->previewProjectSize == 0; },
     [](tPREFS* p, bool on) { p->previewProjectSize = on ? 0 : 1; }, CHG_VIDEO},
    {IDC_PREF_DEVICEASPECT, [](const tPREFS* p) { return p->simulateDeviceAspect != 0; },
     [](tPREFS* p, bool on) { p->simulateDeviceAspect = on; }, CHG_VIDEO},
};
// The frame number combo folds two preferences into one list. Item 0 is "off", and items 1 to 3
// switch the numbers on and stand for items 0 to 2 of metric 10394. Choosing item 2, for example,
// sets drawVideoFrameNums and item 1 of 10394.
const tCOMBOFIELD kVideoCombos[] = {
    {IDC_PREF_FRAMENUMBERS, kFrameNumberStrings, 4,
     [](const tPREFS* p) { return p->drawVideoFrameNums ? PrefPage_ItemOf(p, 10394) + 1 : 0; },
     [](tPREFS* p, int item) {
         p->drawVideoFrameNums = item > 0;
         // Switching the numbers off leaves metric 10394 alone, so its last choice survives in the
         // record.
         if (item > 0)
             PrefPage_SetItem(p, 10394, item - 1);
     },
     CHG_VIDEO},
    {IDC_PREF_BACKGROUND, kBackgroundStrings, 3, [](const tPREFS* p) { return static_cast<int>(p->previewBackground); },
     [](tPREFS* p, int item) { p->previewBackground = item; }, CHG_VIDEO},
};
// Includes the metrics of all five rows of kVideoNums. A new number field needs its metric here as
// well if the defaults button is to reset it.
const uint32_t kVideoDefaults[] = {10165, 10166, 10167, 10168, 10116, 10117, 10118, 10119, 10161, 10162, 10163,
                                   10164, 10120, 10121, 10122, 10123, 10124, 10125, 10126, 10127, 10369, 10076,
                                   10394, 10180, 10181, 10173, 10133, 10090, 10308, 10309, 10310, 10311, 10527,
                                   10091};

// Prints ramMaxMB, so VideoInit must have run before. The two colour buttons are owner-drawn and
// are only invalidated here; their WM_DRAWITEM then reads the colour from the record.
void VideoShow(HWND page, tPREFSHEETCTX* ctx)
{
    wchar_t text[80];
    NkPrintFN(text, 80, PrefPage_LoadText(IDS_PREF_MAXAVAILABLE).c_str(), static_cast<int>(ctx->ramMaxMB));
    SetDlgItemTextW(page, IDC_PREF_RAMMAX, text);
    SetDlgItemTextW(page, IDC_PREF_CAPTUREAPP, ctx->work->videoCaptureApp);
    InvalidateRect(GetDlgItem(page, IDC_PREF_FADETOP), nullptr, TRUE);
    InvalidateRect(GetDlgItem(page, IDC_PREF_FADEBOTTOM), nullptr, TRUE);
}

void VideoInit(HWND, tPREFSHEETCTX* ctx)
{
    // The larger of the default and the memory left beside the program's own need.
    const int32_t defMB = PrefPage_RoundToInt(g_DefaultPrefs.cbMaxVideoRamBuffer / PrefPage_FieldRange(10527)->unit);
    // Can be negative when little memory is free. The maximum with the default is therefore taken
    // on signed numbers, before the cast: with a default of 256, 500 usable and 300 needed, 200
    // loses against 256.
    const int32_t freeMB = static_cast<int32_t>(Prefs_GetUsableMemoryMB()) - ctx->work->memoryNeededByTovinMB;
    ctx->ramMaxMB = static_cast<uint32_t>(std::max(defMB, freeMB));
}

bool VideoCommand(HWND page, tPREFSHEETCTX* ctx, int id, int code)
{
    if (code != BN_CLICKED)
        return false;
    if (id == IDC_PREF_CAPTUREBROWSE) {
        // The comparison minds the case here, so a pick that changes only the spelling of the
        // program's path is stored.
        if (PickInto(page, 1, IDS_PREF_CAPTURETITLE, ctx->work->videoCaptureApp, false)) {
            SetDlgItemTextW(page, IDC_PREF_CAPTUREAPP, ctx->work->videoCaptureApp);
            PrefPage_MarkChanged(page, ctx, CHG_VIDEO);
        }
        return true;
    }
    if (id == IDC_PREF_FADETOP || id == IDC_PREF_FADEBOTTOM) {
        // A reference into the working copy, so the assignment below stores the colour directly.
        tPREFCOLOR& c = id == IDC_PREF_FADETOP ? ctx->work->fadeTopColor : ctx->work->fadeBottomColor;
        // The picker starts from the current colour and changes only this local value, so a cancel
        // leaves the record alone.
        tNKDIBPIXEL p = PrefPage_FromPrefColor(c);
        if (PrefPage_PickColor(page, id == IDC_PREF_FADETOP ? 17333 : 17334, &p)) {
            c = PrefPage_ToPrefColor(p);
            InvalidateRect(GetDlgItem(page, id), nullptr, TRUE);
            PrefPage_MarkChanged(page, ctx, CHG_VIDEO);
        }
        return true;
    }
    return false;
}

// Only the path is handled here; the metrics of the page stand in kVideoDefaults.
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
// Shared by the audio and the video fade combo. Entry i names the fade whose code is
// kFadeCodes[i], so the two arrays must keep the same length and order.
const UINT kFadeTypeStrings[] = {16444, 16445, 16446, 16447, 16448, 17845};
// The codes as the record stores them, in list order: item 2 is stored as -2 and the last item, 5,
// as 0.
const int32_t kFadeCodes[] = {1, 2, -2, 4, -4, 0};

// Turns a stored code back into its list position, for example -4 into 4. A code that is not in
// the table shows as item 0, which must not be confused with code 0, found at position 5.
int FadeItem(int32_t code)
{
    for (int i = 0; i < 6; ++i)
        if (kFadeCodes[i] == code)
            return i;
    return 0;
}


// Times in milliseconds, the CD track gap in CD frames.
const tNUMFIELD kEditingNums[] = {
    {10252, NUM_INT, 1, 10, CHG_AUDIO | CHG_VIDEO, CHG_AUDIO, nullptr, nullptr, nullptr},
    {10156, NUM_SECONDS, 100, 1000, CHG_AUDIO | CHG_VIDEO, CHG_VIDEO, nullptr, nullptr, nullptr},
    {10602, NUM_CDTIME, 1, 75, CHG_AUDIO | CHG_VIDEO, CHG_VIDEO, nullptr, nullptr, nullptr},
    {10689, NUM_SECONDS, 100, 1000, CHG_AUDIO | CHG_VIDEO, CHG_AUDIO, nullptr, nullptr, nullptr},
    {10367, NUM_SECONDS, 100, 1000, CHG_AUDIO | CHG_VIDEO, CHG_VIDEO, nullptr, nullptr, nullptr},
};
// The loop collapse box stands for two values of selectionMode: ticked writes 2 and unticked
// writes 1. Any value other than 2 reads as unticked.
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
// The fade setters index kFadeCodes directly, so they need an item from 0 to 5. The JKL speed is
// stored as the item position itself, while the alignment goes through its metric.
const tCOMBOFIELD kEditingCombos[] = {
    {IDC_PREF_JKLSPEED, kJklStrings, 3, [](const tPREFS* p) { return static_cast<int>(p->jklShuttleSpeed); },
     [](tPREFS* p, int item) { p->jklShuttleSpeed = item; }, CHG_VIDEO},
    {IDC_PREF_ALIGNMENT, kAlignmentStrings, 3,
     [](const tPREFS* p) { return PrefPage_ItemOf(p, 10368); },
     [](tPREFS* p, int item) { PrefPage_SetItem(p, 10368, item); }, CHG_VIDEO},
    {IDC_PREF_AUDIOFADETYPE, kFadeTypeStrings, 6, [](const tPREFS* p) { return FadeItem(p->audioEnvelopeFadeType); },
     [](tPREFS* p, int item) { p->audioEnvelopeFadeType = kFadeCodes[item]; }, CHG_VIDEO},
    {IDC_PREF_VIDEOFADETYPE, kFadeTypeStrings, 6, [](const tPREFS* p) { return FadeItem(p->videoEnvelopeFadeType); },
     [](tPREFS* p, int item) { p->videoEnvelopeFadeType = kFadeCodes[item]; }, CHG_VIDEO},
};
const uint32_t kEditingDefaults[] = {10452, 10462, 10160, 10347, 10156, 10367, 10368, 10369,
                                     10252, 10689, 10450, 10626, 10627, 10696, 10602};

// Refreshes the frame counts that go with three of the time fields. PrefPage_GetShown supplies the
// number as the field displays it, so each label must use the metric of the field it belongs to.
void EditingShow(HWND page, tPREFSHEETCTX* ctx)
{
    PrefPage_ShowFrames(page, IDC_PREF_STILLFRAMES, PrefPage_GetShown(ctx->work, PrefPage_FieldRange(10156)));
    PrefPage_ShowFrames(page, IDC_PREF_CURSORFRAMES, PrefPage_GetShown(ctx->work, PrefPage_FieldRange(10689)));
    PrefPage_ShowFrames(page, IDC_PREF_OVERLAPFRAMES, PrefPage_GetShown(ctx->work, PrefPage_FieldRange(10367)));
}

// The tables cover this whole page apart from the frame labels, so the init, default-all and
// command functions are null.
const tPAGEDEF kEditingPage = {
    kEditingNums, 5, kEditingChecks, 4, kEditingCombos, 4, IDC_PREF_DEFAULTALL, kEditingDefaults,
    static_cast<int>(sizeof(kEditingDefaults) / sizeof(kEditingDefaults[0])), nullptr, EditingShow, nullptr,
    nullptr, false, kEditingHelp};

// ---- Display ----

const UINT kTrackColorStrings[] = {18101, 18102, 18103, 18104, 18105, 18106, 18107, 18108};
// Used for the combo rows, the clamp in DisplayColor and the size copied in DisplayDefaultAll. The
// string ids must run without gaps from kEnvelopeTypeFirst, here 19920 to 19946.
constexpr int kEnvelopeTypeCount = 27;
constexpr UINT kEnvelopeTypeFirst = 19920;

// The icon colour trackbars: the field rows of "UI Saturation Level" and "UI Blend Level".
struct tLEVELBAR {
    // The trackbar's control id is not kept here; it comes from the range that PrefPage_FieldRange
    // returns for this metric.
    uint32_t metric;
    int text;
};
const tLEVELBAR kLevelBars[] = {{10794, IDC_PREF_SATURATIONTEXT}, {10793, IDC_PREF_TINTTEXT}};

// Sets the trackbar and its label from the record. The value is clamped for display only: with
// limits of 0 and 100 a stored 120 shows as "100 %" while the record keeps 120.
void ShowLevel(HWND page, const tPREFS* prefs, const tLEVELBAR& bar)
{
    const tPREFRANGE* range = PrefPage_FieldRange(bar.metric);
    const int percent = std::max(static_cast<int>(range->lo), std::min(static_cast<int>(range->hi), PrefPage_GetShown(prefs, range)));
    SendDlgItemMessageW(page, range->control, NKTRACK_SETPOS, 1, percent);
    wchar_t t[16];
    swprintf(t, 16, L"%d %%", percent);
    SetDlgItemTextW(page, bar.text, t);
}

// The chosen track and envelope live in the sheet context, so they are still selected when the
// page is shown again. CB_SETCURSEL sends no CBN_SELCHANGE, so this does not run into
// DisplayCommand.
void DisplayShow(HWND page, tPREFSHEETCTX* ctx)
{
    SendDlgItemMessageW(page, IDC_PREF_TRACKCOLOR, CB_SETCURSEL, ctx->displayTrack, 0);
    SendDlgItemMessageW(page, IDC_PREF_ENVTYPE, CB_SETCURSEL, ctx->displayEnvelope, 0);
    for (const tLEVELBAR& bar : kLevelBars)
        ShowLevel(page, ctx->work, bar);
    InvalidateRect(GetDlgItem(page, IDC_PREF_TRACKCOLORBTN), nullptr, TRUE);
    InvalidateRect(GetDlgItem(page, IDC_PREF_ENVCOLORBTN), nullptr, TRUE);
}

void DisplayInit(HWND page, tPREFSHEETCTX*)
{
    PrefPage_FillCombo(page, IDC_PREF_TRACKCOLOR, kTrackColorStrings, 8);
    HWND env = GetDlgItem(page, IDC_PREF_ENVTYPE);
    for (int i = 0; i < kEnvelopeTypeCount; ++i) {
        const std::wstring t = PrefPage_LoadText(kEnvelopeTypeFirst + i);
        const LRESULT at = SendMessageW(env, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
        // Each row carries its envelope type number, which DisplayCommand reads back as the index
        // into envelopeColors.
        SendMessageW(env, CB_SETITEMDATA, at, i);
    }
    // The limits have to be in place before ShowLevel sets a position. The default mark comes from
    // g_DefaultPrefs and not from the working copy, so it stays put while the user edits.
    for (const tLEVELBAR& bar : kLevelBars) {
        const tPREFRANGE* range = PrefPage_FieldRange(bar.metric);
        SendDlgItemMessageW(page, range->control, NKTRACK_SETMIN, 0, static_cast<LPARAM>(range->lo));
        SendDlgItemMessageW(page, range->control, NKTRACK_SETMAX, 0, static_cast<LPARAM>(range->hi));
        SendDlgItemMessageW(page, range->control, NKTRACK_SETDEFAULT, 0, PrefPage_GetShown(&g_DefaultPrefs, range));
    }
}

// Gives a pointer into the working copy, used for drawing as well as for storing. The index is
// clamped to the array, so a displayTrack of 9 yields entry 7. Any id other than the track button
// means the envelope colour.
uint32_t* DisplayColor(HWND, tPREFSHEETCTX* ctx, int button)
{
    if (button == IDC_PREF_TRACKCOLORBTN)
        return &ctx->work->trackColors[std::max(0, std::min(7, ctx->displayTrack))];
    return &ctx->work->envelopeColors[std::max(0, std::min(kEnvelopeTypeCount - 1, ctx->displayEnvelope))];
}

bool DisplayCommand(HWND page, tPREFSHEETCTX* ctx, int id, int code)
{
    // Choosing another track or envelope only changes which colour the button shows, so the page
    // is not marked as changed.
    if (code == CBN_SELCHANGE && (id == IDC_PREF_TRACKCOLOR || id == IDC_PREF_ENVTYPE)) {
        // CB_ERR is -1. The maximum with 0 below turns it into the first entry, and it does so for
        // the envelope as well, since asking for the item data of row -1 also gives CB_ERR.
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
        if (PrefPage_PickColor(page, id == IDC_PREF_TRACKCOLORBTN ? IDS_PREF_TRACKCOLORTITLE : IDS_PREF_ENVCOLORTITLE, &p)) {
            const uint32_t bytes = PrefPage_BytesOf(p);
            // Accepting the picker with the same colour is no change, so Apply is not enabled for
            // it.
            if (bytes != *stored) {
                *stored = bytes;
                InvalidateRect(GetDlgItem(page, id), nullptr, TRUE);
                PrefPage_MarkChanged(page, ctx, 0);
            }
        }
        return true;
    }
    return false;
}

// The colour arrays are copied whole from the defaults, for every track and envelope and not just
// the one on display. The two trackbar levels are reset through kDisplayDefaults.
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
    // Written as a negation so that NaN is caught together with zero and negative gains, for which
    // the logarithm gives no usable number.
    if (!(gain > 0))
        return -720;
    // 20 * log10 gives decibels, and the further factor of 10 gives tenths. A gain of 0.5 yields
    // about -60.2, which rounds to -60, or -6.0 dB.
    const double tenths = 200.0 * log10(static_cast<double>(gain));
    // A gain of 0.0001 would give -800 and is held at -720.
    return std::max(-720, PrefPage_RoundToInt(tenths));
}

// The setter reverses GainToDbTenths: -60 becomes pow(10, -0.3), about 0.501. Going through the
// field thus rounds the level to a tenth of a decibel, so 0.5 does not come back exactly. A value
// of 0 stores exactly 1.0.
const tNUMFIELD kAudioNums[] = {
    {10142, NUM_DBTENTHS, 1, 2, CHG_AUDIO, CHG_AUDIO, [](const tPREFS* p) { return GainToDbTenths(p->normalizeLevel); },
     [](tPREFS* p, int32_t v) { p->normalizeLevel = v == 0 ? 1.0f : static_cast<float>(pow(10.0, v / 200.0)); },
     nullptr},
};
// The item position is stored as it is, so the order of kWaveformStrings fixes the meaning of the
// values 0 to 2.
const tCOMBOFIELD kAudioCombos[] = {
    {IDC_PREF_RECWAVEFORM, kWaveformStrings, 3, [](const tPREFS* p) { return static_cast<int>(p->pref10446); },
     [](tPREFS* p, int item) { p->pref10446 = item; }, CHG_AUDIO},
};
// The length is written by hand in kAudioPage and has to follow this list.
const uint32_t kAudioDefaults[] = {10446, 10195, 10074, 10142, 10447};

// Shows what the tables do not: three paths and the choice of tick sounds. AudioCommand calls it
// after each change, which also brings the enabled state up to date.
void AudioShow(HWND page, tPREFSHEETCTX* ctx)
{
    SetDlgItemTextW(page, IDC_PREF_SOUNDEDITOR, ctx->work->soundEditor);
    SetDlgItemTextW(page, IDC_PREF_TICKFILE, ctx->work->tickSoundFile);
    SetDlgItemTextW(page, IDC_PREF_ACCENTFILE, ctx->work->accentTickSoundFile);
    const bool custom = ctx->work->useDefaultTicks == 0;
    // CheckRadioButton clears every button whose id lies between the two given, so the ids of this
    // pair must stay next to each other.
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
            PrefPage_MarkChanged(page, ctx, CHG_AUDIO);
        }
        return true;
    case IDC_PREF_TICKBROWSE:
    case IDC_PREF_ACCENTBROWSE: {
        // Both arms must have the same array type for this to bind as a reference to the array.
        // PickInto then takes the capacity from that type.
        auto& field = id == IDC_PREF_TICKBROWSE ? ctx->work->tickSoundFile : ctx->work->accentTickSoundFile;
        if (PickInto(page, 2, id == IDC_PREF_TICKBROWSE ? IDS_PREF_TICKTITLE : IDS_PREF_ACCENTTITLE, field, false)) {
            AudioShow(page, ctx);
            PrefPage_MarkChanged(page, ctx, CHG_AUDIO);
        }
        return true;
    }
    case IDC_PREF_DEFAULTTICKS:
    case IDC_PREF_CUSTOMTICKS: {
        const uint32_t want = id == IDC_PREF_DEFAULTTICKS ? 1u : 0u;
        // A click on the button that is already selected changes nothing and must not mark the
        // page.
        if (ctx->work->useDefaultTicks != want) {
            ctx->work->useDefaultTicks = want;
            AudioShow(page, ctx);
            PrefPage_MarkChanged(page, ctx, CHG_AUDIO);
        }
        return true;
    }
    default:
        return false;
    }
}

// The number and combo tables and the default list have hand-written counts. This page gives no
// help table.
const tPAGEDEF kAudioPage = {kAudioNums, 1, nullptr, 0, kAudioCombos, 1, IDC_PREF_AUDIODEFAULTALL, kAudioDefaults,
                             5, nullptr, AudioShow, nullptr, AudioCommand, false};
} // namespace

// What single pages add: the General list's checks, the colour buttons, the Display trackbars.
INT_PTR PrefPage_PagePrivate(HWND page, UINT msg, WPARAM, LPARAM lParam, const tPAGEDEF& d)
{
    tPREFSHEETCTX* ctx = PrefPage_CtxOf(page);
    // Pages are told apart by the address of their definition, so a page procedure must pass the
    // table object itself and not a copy.
    if (msg == WM_NOTIFY && &d == &kGeneralPage) {
        const auto* lv = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // Selection and focus changes also arrive as LVIF_STATE, but only a tick changes the state
        // image bits. Unticked is 0x1000 and ticked 0x2000, so their XOR leaves 0x3000 under the
        // mask, whereas a mere selection leaves 0. The id and code are tested first because other
        // notifications carry a different structure.
        if (lv->hdr.idFrom == IDC_PREF_LIST && lv->hdr.code == LVN_ITEMCHANGED && (lv->uChanged & LVIF_STATE) &&
            ((lv->uNewState ^ lv->uOldState) & LVIS_STATEIMAGEMASK))
            GeneralToggled(page, ctx, lv->iItem);
        return FALSE;
    }
    // The colour buttons are recognised by control id alone, so no test of the page is needed.
    // Other owner-drawn controls return FALSE.
    if (msg == WM_DRAWITEM) {
        const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        tNKDIBPIXEL color = NkColor_Black();
        if (di->CtlID == IDC_PREF_FADETOP)
            color = PrefPage_FromPrefColor(ctx->work->fadeTopColor);
        else if (di->CtlID == IDC_PREF_FADEBOTTOM)
            color = PrefPage_FromPrefColor(ctx->work->fadeBottomColor);
        else if (di->CtlID == IDC_PREF_TRACKCOLORBTN || di->CtlID == IDC_PREF_ENVCOLORBTN)
            color = NkColor_FromColorRef(*DisplayColor(page, ctx, static_cast<int>(di->CtlID)));
        else
            return FALSE;
        PrefPage_DrawColorButton(di, color);
        return TRUE;
    }
    // The trackbar sends WM_HSCROLL with its own window handle in lParam, and its id then selects
    // the row of kLevelBars.
    if (msg == WM_HSCROLL && &d == &kDisplayPage) {
        HWND trackbar = reinterpret_cast<HWND>(lParam);
        const int id = GetDlgCtrlID(trackbar);
        for (const tLEVELBAR& bar : kLevelBars) {
            const tPREFRANGE* range = PrefPage_FieldRange(bar.metric);
            if (range->control != id)
                continue;
            const int pos = static_cast<int>(SendMessageW(trackbar, NKTRACK_GETPOS, 0, 0));
            const tPREFDESC* row = Prefs_FindRow(bar.metric);
            // The stored value is compared before and after, since a scroll message can arrive
            // without the position having changed. Only a real difference updates the label and
            // marks the page.
            const double before = Prefs_GetFieldValue(ctx->work, row);
            PrefPage_SetShown(ctx->work, range, pos);
            if (Prefs_GetFieldValue(ctx->work, row) != before) {
                ShowLevel(page, ctx->work, bar);
                PrefPage_MarkChanged(page, ctx, 0);
            }
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// A dialog template takes a plain function without extra data, so each page needs a procedure of
// its own. The five differ only in the table they hand to PrefPage_PageProc.
INT_PTR CALLBACK GeneralPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return PrefPage_PageProc(page, msg, wParam, lParam, kGeneralPage);
}
INT_PTR CALLBACK VideoPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return PrefPage_PageProc(page, msg, wParam, lParam, kVideoPage);
}
INT_PTR CALLBACK EditingPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return PrefPage_PageProc(page, msg, wParam, lParam, kEditingPage);
}
INT_PTR CALLBACK DisplayPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return PrefPage_PageProc(page, msg, wParam, lParam, kDisplayPage);
}
INT_PTR CALLBACK AudioPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return PrefPage_PageProc(page, msg, wParam, lParam, kAudioPage);
}
