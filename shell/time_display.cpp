// The Time Display window: its record, layout, painting, modes, colours and context menu.
#include "shell/time_display.h"

#include <algorithm>
#include <string.h>
#include <wchar.h>

#include "editing/main_timeline.h"
#include "framework/color_picker.h"
#include "framework/mem.h"
#include "include/prefs.h"
#include "include/timeformat.h"
#include "include/track.h"
#include "nkkernel.h"
#include "nktime.h"
#include "nkui.h"
#include "resources/command_ids.h"
#include "resources/desk_res.h"
#include "render/render.h"
#include "shell/app_services.h"
#include "shell/current_project.h"
#include "shell/dispatch_unbuilt.h"
#include "shell/mainframe.h"
#include "shell/mainframe_dock.h"
#include "shell/mainframe_glue.h"
#include "shell/mainframe_status.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "tracks/header_colors.h"
#include "transport/midi_chase.h"
#include "transport/transport.h"
#include "transport/midi_sync.h"

namespace {

// Keeps one record, held in the main frame's dock item, and draws its time either in a window of
// its own or, while that window is closed or snapped, in the timeline's time box. TimeDisplay_Show
// makes the record and installs the hooks through which the timeline reaches it. A time change
// enters at TimeDisplay_Update, Compute turns mode and sync state into text, and TimeDisplay_Paint
// draws it. TimeDisplay_Layout prepares font and bitmap beforehand and skips a rectangle equal to
// the cached one, so code that changes what the layout depends on clears that cache first.
constexpr int kPlacementMetric = 3000;
constexpr UINT kHelpTopic = 38500;
constexpr uint32_t kItemFlags = DIF_DOCKABLE | DIF_HREDRAW | DIF_VREDRAW;
// Taken when the width preference lies outside 4 to 20.
constexpr int kDefaultWidthChars = 9;

// UI fonts of the label (tall and short display) and the time box's candidates.
constexpr int kLabelFontTall = 100, kLabelFontShort = 110;
// Tried in this order; the first font in which the text fits the box is used.
constexpr int kBoxFonts[] = {129, 104, 110};

// While null, ReadSync asks the MIDI sync engine instead.
void (*s_SyncSource)(tTIMEDISPLAYSYNC* sync);

// The struct is cleared first, so with neither a source nor an engine the status is 0, and the
// MIDI modes then show time 0 as not active.
void ReadSync(tTIMEDISPLAYSYNC* sync)
{
    *sync = {};
    if (s_SyncSource) {
        s_SyncSource(sync);
        return;
    }
    if (CMidiSyncEngine* engine = MidiSync_Get()) {
        sync->status = Transport_GetSyncStatus();
        sync->mtcOutTime = engine->GetMtcOutputTime();
        sync->clockOutTime = engine->GetClockPosition();
        sync->mtcInTime = MidiChase_GetTime(&sync->mtcInFrameType);
    }
}

// Null without a main frame and also before TimeDisplay_Show has made the record, so callers test
// the result.
tDOCKITEM* Item()
{
    return g_MainFrame ? g_MainFrame->timeDisplayItem : nullptr;
}

tTIMEDISPLAY* Record(tDOCKITEM* item)
{
    return static_cast<tTIMEDISPLAY*>(DockItem_GetClient(item));
}

int32_t PrefMode()
{
    return g_Prefs.pref10238;
}

// The SMPTE kind and rate of a MIDI timecode frame type.
void FormatOfFrameType(int32_t type, tTIMEFORMAT* format)
{
    // Indexed by type - 1, so the rows must stay in the order of the type numbers: type 3 reads
    // the third row, EBU at 25 frames.
    static const struct {
        int32_t kind;
        double fps;
    } kTypes[] = {{TIMEFMT_SMPTE_30, 30.0},       {TIMEFMT_SMPTE_DF2997, 30000.0 / 1001},
                  {TIMEFMT_SMPTE_EBU, 25.0},      {TIMEFMT_SMPTE_FILM, 24.0},
                  {TIMEFMT_SMPTE_ND2997, 30000.0 / 1001}, {TIMEFMT_SMPTE_IVTC, 24000.0 / 1001}};
    if (type >= 1 && type <= 6) {
        format->nKind = kTypes[type - 1].kind;
        format->dFrameRate = kTypes[type - 1].fps;
    } else {
        // Reached by types outside 1-6, among them the 0 of a cleared sync record.
        format->nKind = TIMEFMT_SMPTE_ND2997;
        format->dFrameRate = 30.0;
    }
}

// The time a mode shows, its text and the sync status bits.
int64_t TimeOfMode(int32_t mode, wchar_t* text, uint32_t* status)
{
    // Emptied first so that the caller has a valid string even in cursor mode with no main track
    // view, where nothing else writes it.
    text[0] = 0;
    *status = 0;
    // Cursor mode leaves before the sync side is read, so its status stays 0 and no MIDI state can
    // colour or label it.
    if (mode == TIMEDISPLAY_CURSOR)
        return g_MainTrackView ? TrackView_GetPosition(g_MainTrackView, text) : 0;
    tTIMEDISPLAYSYNC sync;
    ReadSync(&sync);
    *status = sync.status;
    tTIMEFORMAT format = {};
    if (const tTIMEFORMAT* app = App_GetTimeFormat())
        format = *app;
    // Works on a copy of the application's format: the offset is dropped here for the MIDI modes
    // without touching the ruler's own setting.
    format.nOffset = 0;
    int64_t time = 0;
    switch (mode) {
    case TIMEDISPLAY_MTCIN:
        FormatOfFrameType(sync.mtcInFrameType, &format);
        time = sync.mtcInTime;
        break;
    case TIMEDISPLAY_MTCOUT:
        FormatOfFrameType(g_Prefs.mtcOutputSMPTEFormat, &format);
        // A position counts only while its status bit is set; otherwise the display shows 0 rather
        // than a stale time.
        time = (sync.status & TDSYNC_MTCOUT_OK) ? sync.mtcOutTime : 0;
        break;
    // Takes clock out and any mode value without a case above, shown as measures.
    default:
        format.nKind = TIMEFMT_MEASURES;
        time = (sync.status & TDSYNC_CLOCKOUT_OK) ? sync.clockOutTime : 0;
        break;
    }
    NkNanoTimeToText(text, &format, time, 0);
    return time;
}

// Gives 0 for cursor mode, which Compute takes as no status text. The order of the MTC input tests
// is a priority: with 0x50000, waiting and locked both set, the answer is waiting.
UINT StatusString(int32_t mode, uint32_t status)
{
    switch (mode) {
    case TIMEDISPLAY_MTCIN:
        if (status & TDSYNC_MTCIN_WAITING)
            return IDS_TD_WAITING;
        if (status & TDSYNC_MTCIN_WRONGFORMAT)
            return IDS_TD_WRONGFORMAT;
        if (status & TDSYNC_MTCIN_LOCKED)
            return IDS_TD_LOCKED;
        return IDS_TD_NOTACTIVE;
    case TIMEDISPLAY_MTCOUT: return (status & TDSYNC_MTCOUT_OK) ? IDS_TD_STATUSOK : IDS_TD_NOTACTIVE;
    case TIMEDISPLAY_CLOCKOUT: return (status & TDSYNC_CLOCKOUT_OK) ? IDS_TD_STATUSOK : IDS_TD_NOTACTIVE;
    default: return 0;
    }
}

// Status and text of the record's mode, computed anew.
void Compute(tTIMEDISPLAY* r)
{
    // Formatted in a full-size buffer and then cut to the record's 31 characters; wcsncpy adds no
    // terminator when it cuts, hence the explicit one.
    wchar_t text[NKTIME_MAXCHARS];
    TimeOfMode(r->shownMode, text, &r->status);
    wcsncpy(r->text, text, 31);
    r->text[31] = 0;
    r->textLength = static_cast<int32_t>(wcslen(r->text));
    r->statusText[0] = 0;
    if (UINT id = StatusString(r->shownMode, r->status))
        Frame_LoadString(id, r->statusText, 64);
    // Tells the next paint that it may draw this text without computing again; TimeDisplay_Paint
    // clears it once used.
    r->textCurrent = 1;
}

// Example: 0x04000012 has the system bit, so its low bits, 18, go to GetSysColor and the colour
// follows the Windows theme; 0x000000FF is plain red.
COLORREF Resolve(uint32_t word)
{
    if (word & TDCOLOR_SYSTEM)
        return GetSysColor(static_cast<int>(word & 0xFFFFFF));
    return static_cast<COLORREF>(word & 0xFFFFFF);
}

// Frees what TimeDisplay_Layout made. The old bitmap is selected back first because GDI does not
// delete a bitmap still selected into a DC. The pointers are then nulled, so a second call does
// nothing; destroying the window and then the record relies on that.
void ReleaseObjects(tTIMEDISPLAY* r)
{
    if (r->memoryDC) {
        if (r->oldBitmap)
            SelectObject(r->memoryDC, r->oldBitmap);
        DeleteDC(r->memoryDC);
    }
    if (r->bitmap)
        DeleteObject(r->bitmap);
    if (r->font)
        DeleteObject(r->font);
    r->memoryDC = nullptr;
    r->bitmap = nullptr;
    r->oldBitmap = nullptr;
    r->font = nullptr;
}

// Drawn in the timeline's time box rather than the window.
bool InTimeBox(tDOCKITEM* item)
{
    // A snapped window still exists but counts as the box, so it is laid out and painted just as
    // the box would be.
    return !item || !item->hwnd || (item->flags & TIMEDISPLAY_SNAPPED);
}

void InvalidateTimeline()
{
    if (g_MainFrame && g_MainFrame->timelineWindow)
        InvalidateRect(g_MainFrame->timelineWindow, nullptr, FALSE);
}

// An open window repaints at once through UpdateWindow; otherwise the timeline is only marked and
// repaints when its next WM_PAINT comes.
void Redraw()
{
    tDOCKITEM* item = Item();
    if (item && item->hwnd) {
        InvalidateRect(item->hwnd, nullptr, FALSE);
        UpdateWindow(item->hwnd);
    } else {
        InvalidateTimeline();
    }
}

// Sets the menu's checks and greying from the current state, runs it, and acts on the command
// returned. The arithmetic on command ids needs the ids of the modes, of the ruler formats and of
// the colours to be consecutive and in the order of the values they stand for.
void ShowContextMenu(tDOCKITEM* item, tTIMEDISPLAY* r, POINT at)
{
    HMENU popup = App_LoadPopupMenu(IDM_TIMEDISPLAY, 0);
    if (!popup)
        return;
    for (int m = 0; m < TIMEDISPLAY_MODES; ++m)
        CheckMenuItem(popup, ID_TIMEDISPLAY_TIME_AT_CURSOR + m,
                      MF_BYCOMMAND | (m == r->shownMode ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuRadioItem(popup, ID_TIMEDISPLAY_TIME_AT_CURSOR, ID_TIMEDISPLAY_CLOCK_OUT,
                       ID_TIMEDISPLAY_TIME_AT_CURSOR + r->shownMode, MF_BYCOMMAND);
    const tTIMEFORMAT* format = App_GetTimeFormat();
    const int32_t kind = format ? format->nKind : 0;
    // The Time Format submenu is the fourth item after the modes and their separator.
    for (int i = 0; i < GetMenuItemCount(popup); ++i) {
        HMENU sub = GetSubMenu(popup, i);
        // The submenu is recognised by its first command, so it may move within the popup; items
        // without a submenu are passed over.
        if (!sub || GetMenuItemID(sub, 0) != ID_OPTIONS_RULER_FORMAT_SAMPLES)
            continue;
        // The ruler's format shapes only the cursor time, so the MIDI modes grey the whole
        // submenu.
        if (r->shownMode != TIMEDISPLAY_CURSOR) {
            EnableMenuItem(popup, static_cast<UINT>(i), MF_BYPOSITION | MF_GRAYED);
        } else {
            CheckMenuRadioItem(sub, ID_OPTIONS_RULER_FORMAT_SAMPLES, ID_OPTIONS_RULER_FORMAT_SMPTE_FILM_SYNC_IVTC,
                               ID_OPTIONS_RULER_FORMAT_SAMPLES + kind, MF_BYCOMMAND);
            EnableMenuItem(sub, ID_OPTIONS_RULER_FORMAT_CD_TIME, MF_BYCOMMAND | (CdLayout_HasTracks() ? MF_ENABLED : MF_GRAYED));
            EnableMenuItem(sub, ID_OPTIONS_SET_TIME_AT_CURSOR,
                           MF_BYCOMMAND | (kind == TIMEFMT_CDTIME ? MF_GRAYED : MF_ENABLED));
        }
    }
    const bool textDefault = (g_Prefs.timeTextColor & TDCOLOR_SYSTEM) != 0;
    const bool backDefault = (g_Prefs.timeBackgroundColor & TDCOLOR_SYSTEM) != 0;
    CheckMenuRadioItem(popup, ID_TIMEDISPLAY_TEXT_DEFAULT, ID_TIMEDISPLAY_TEXT_CHOOSE,
                       textDefault ? ID_TIMEDISPLAY_TEXT_DEFAULT : ID_TIMEDISPLAY_TEXT_CHOOSE, MF_BYCOMMAND);
    CheckMenuRadioItem(popup, ID_TIMEDISPLAY_BACK_DEFAULT, ID_TIMEDISPLAY_BACK_CHOOSE,
                       backDefault ? ID_TIMEDISPLAY_BACK_DEFAULT : ID_TIMEDISPLAY_BACK_CHOOSE, MF_BYCOMMAND);
    const int chosen = App_TrackPopupMenu(item->hwnd, popup, &at, TPM_LEFTALIGN | TPM_TOPALIGN);
    if (chosen >= ID_TIMEDISPLAY_TIME_AT_CURSOR && chosen <= ID_TIMEDISPLAY_CLOCK_OUT) {
        // The preference is stored as well as the record, because TimeDisplayCreate takes its
        // starting mode from it.
        g_Prefs.pref10238 = chosen - ID_TIMEDISPLAY_TIME_AT_CURSOR;
        TimeDisplay_SetMode(r, g_Prefs.pref10238);
        RECT client;
        GetClientRect(item->hwnd, &client);
        // Needed here because no WM_SIZE follows a mode change; SetMode has cleared the cached
        // rectangle, so the unchanged client size is still laid out anew.
        TimeDisplay_Layout(r, &client);
    } else if ((chosen >= ID_OPTIONS_RULER_FORMAT_SAMPLES && chosen <= ID_OPTIONS_RULER_FORMAT_SMPTE_FILM_SYNC_IVTC) ||
               chosen == ID_OPTIONS_SET_TIME_AT_CURSOR) {
        // The main frame carries out these commands. They are sent, not posted, so the new format
        // is in force before the repaint below.
        if (g_hFrame)
            SendMessageW(g_hFrame, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
        // The text was formatted the old way; the next paint computes it again.
        r->textCurrent = 0;
    } else if (chosen >= ID_TIMEDISPLAY_TEXT_DEFAULT && chosen <= ID_TIMEDISPLAY_BACK_CHOOSE) {
        // The four commands are pairs of default and choose, text first: index 3 gives 3 / 2 = 1,
        // background, and 3 % 2 = 1, choose.
        const int index = chosen - ID_TIMEDISPLAY_TEXT_DEFAULT;
        TimeDisplay_SetColor(r, index / 2, index % 2);
    }
    if (chosen)
        Redraw();
}

// A window of 360 by 180 at (140, 120), used until a placement has been stored.
WINDOWPLACEMENT DefaultPlacement()
{
    return {sizeof(WINDOWPLACEMENT), 0, SW_SHOWNORMAL, {}, {}, {140, 120, 500, 300}};
}

LRESULT TimeDisplayProc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tTIMEDISPLAY* r = Record(item);
    HWND hwnd = item->hwnd;
    switch (msg) {
    // Nothing is erased because the paint fills its whole area with the background itself, which
    // avoids flicker.
    case WM_CREATE:
    case WM_ERASEBKGND:
        return 0;
    case WM_DESTROY:
        if (item->flags & TIMEDISPLAY_SNAPPED) {
            // Dropped on the time box: it opens again where the drag took it from, at its own size.
            item->flags &= ~TIMEDISPLAY_SNAPPED;
            const RECT back = {item->dragStart[0], item->dragStart[1], item->dragStart[0] + item->floatWidth,
                               item->dragStart[1] + item->floatHeight};
            (void)DockItem_SavePlacementAt(item, kPlacementMetric, &back);
        } else {
            // Must run while the window still exists, since it does nothing for an item without a
            // window.
            TimeDisplay_SavePlacement();
        }
        ReleaseObjects(r);
        // Forgets the size laid out for the window, so that the next layout, for the box or a
        // reopened window, is not skipped as unchanged.
        r->cached = {};
        InvalidateTimeline();
        return 0;
    case WM_SIZE: {
        RECT client = {0, 0, LOWORD(lParam), HIWORD(lParam)};
        TimeDisplay_Layout(r, &client);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        if (RectVisible(dc, &client)) {
            if (g_Prefs.timeDisplayPaintOffscreen) {
                // The record's DC is there when the layout made one. While snapped it makes none,
                // so a DC and bitmap are created for this one paint.
                HDC memory = r->memoryDC;
                HBITMAP temporary = nullptr;
                HGDIOBJ old = nullptr;
                if (!memory) {
                    memory = CreateCompatibleDC(dc);
                    temporary = memory ? CreateCompatibleBitmap(dc, client.right, client.bottom) : nullptr;
                    if (temporary)
                        old = SelectObject(memory, temporary);
                }
                // If either temporary object could not be made, the display is painted straight to
                // the screen instead.
                if (memory && (r->memoryDC || temporary)) {
                    TimeDisplay_Paint(r, memory, &client);
                    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
                } else {
                    TimeDisplay_Paint(r, dc, &client);
                }
                // Only the temporary DC is deleted here; the record's stays for later paints. The
                // bitmap is selected out before both are deleted.
                if (!r->memoryDC && memory) {
                    if (old)
                        SelectObject(memory, old);
                    DeleteDC(memory);
                }
                if (temporary)
                    DeleteObject(temporary);
            } else {
                TimeDisplay_Paint(r, dc, &client);
            }
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_HELP:
        (void)App_ContextHelp(1, hwnd, static_cast<int>(kHelpTopic), 0);
        return TRUE;
    case WM_CONTEXTMENU: {
        // Screen coordinates are signed: on a monitor left of the primary one the low word 0xFFF6
        // means -10, which LOWORD alone would turn into 65526.
        POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // A position of -1 means the menu was asked for from the keyboard, so it opens at the
        // window's top left corner.
        if (lParam == -1) {
            at = {2, 2};
            ClientToScreen(hwnd, &at);
        }
        ShowContextMenu(item, r, at);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

NKRESULT TimeDisplayCreate(tDOCKITEM* item, WINDOWPLACEMENT* placement, void*)
{
    tTIMEDISPLAY* r = Record(item);
    // Matches no real mode, so SetMode does not return early as unchanged, even for mode 0, and
    // fills in text and width.
    r->shownMode = -1;
    TimeDisplay_SetMode(r, PrefMode());
    item->flags |= DIF_PERSIST;
    // Only the place: whether it floats or sits in the time box is the layout's to say.
    RECT saved;
    if (DockItem_ReadPlacementRect(kPlacementMetric, &saved))
        placement->rcNormalPosition = saved;
    return NK_S_OK;
}

void TimeDisplayDestroy(tDOCKITEM* item)
{
    ReleaseObjects(Record(item));
}

const tDOCKITEMOPS kTimeDisplayOps = {TimeDisplayProc, nullptr, TimeDisplayCreate, TimeDisplayDestroy,
                                      nullptr,         nullptr, nullptr,           nullptr};

// The time box's side: the window open, and torn out of the box under the pointer.
bool WindowOpen()
{
    return TimeDisplay_GetWindow() != nullptr;
}

// Does nothing while a window is open, so the timeline can tear the display out only once.
void TearOffUnderPointer()
{
    tDOCKITEM* item = Item();
    if (!item || item->hwnd)
        return;
    // Where the pointer was for the move that tore it: the drag goes on from there.
    const DWORD pos = GetMessagePos();
    const POINT screen = {static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
    // The size it had last, the pointer on its caption a little in from the left.
    WINDOWPLACEMENT wp = DefaultPlacement();
    RECT saved;
    if (DockItem_ReadPlacementRect(kPlacementMetric, &saved))
        wp.rcNormalPosition = saved;
    const int w = wp.rcNormalPosition.right - wp.rcNormalPosition.left;
    const int h = wp.rcNormalPosition.bottom - wp.rcNormalPosition.top;
    // Half the caption plus the frame puts the pointer in the middle of the caption. With a
    // caption of 22, a frame of 4 and the default size, a pointer at (500, 300) gives a grip of 15
    // and the rectangle 460, 285, 820, 465.
    const int grip = GetSystemMetrics(SM_CYCAPTION) / 2 + GetSystemMetrics(SM_CYFRAME);
    const RECT at = {screen.x - 40, screen.y - grip, screen.x - 40 + w, screen.y - grip + h};
    TimeDisplay_TearOff(item, &at, 1);
}

// The timeline's time box drawn with the record while the window is closed.
bool PaintTimeBox(HDC dc, const RECT* box, wchar_t* text, int capacity)
{
    tTIMEDISPLAY* r = TimeDisplay_GetRecord();
    // False tells the timeline that nothing was drawn; this is the case while the window is open
    // and not snapped.
    if (!r || !dc || !box || !InTimeBox(Item()))
        return false;
    TimeDisplay_Layout(r, box);
    TimeDisplay_Paint(r, dc, box);
    if (text && capacity > 0) {
        // The caller also gets the text drawn, cut to its capacity and always terminated.
        wcsncpy(text, r->text, static_cast<size_t>(capacity - 1));
        text[capacity - 1] = 0;
    }
    return true;
}

const tTIMEBOXHOOKS kTimeBoxHooks = {WindowOpen, TearOffUnderPointer, PaintTimeBox};

// Does not test for an open window; its callers do.
HWND OpenWindow(tDOCKITEM* item)
{
    wchar_t title[64] = L"";
    Frame_LoadString(IDS_TD_TITLE, title, 64);
    WINDOWPLACEMENT wp = DefaultPlacement();
    RECT saved;
    if (DockItem_ReadPlacementRect(kPlacementMetric, &saved))
        wp.rcNormalPosition = saved;
    // Shown without taking the focus: the user goes on editing where they were.
    wp.showCmd = SW_SHOWNOACTIVATE;
    tTIMEDISPLAY* r = Record(item);
    // The time box may have left its own rectangle here; clearing it makes the new window's first
    // layout build font and bitmap.
    r->cached = {};
    HWND hwnd = DockItem_CreateWindow(item, title, &wp);
    // The time box no longer shows the time and has to be redrawn.
    InvalidateTimeline();
    return hwnd;
}

} // namespace

void TimeDisplay_SetSyncSource(void (*source)(tTIMEDISPLAYSYNC* sync))
{
    s_SyncSource = source;
}

tTIMEDISPLAY* TimeDisplay_GetRecord()
{
    tDOCKITEM* item = Item();
    return item ? Record(item) : nullptr;
}

HWND TimeDisplay_GetWindow()
{
    tDOCKITEM* item = Item();
    return item ? item->hwnd : nullptr;
}

// Works as a toggle when close is set without recordOnly: an open window closes and a closed one
// opens. The record outlives its window, so the time box can go on using it; only close together
// with recordOnly frees it.
int TimeDisplay_Show(int, int close, int recordOnly)
{
    tMAINFRAME* frame = g_MainFrame;
    if (!frame)
        return 0;
    tDOCKITEM* item = frame->timeDisplayItem;
    if (close && recordOnly) {
        if (!item)
            return 1;
        // The frame's pointer and the hooks go first, so that nothing the window's destruction
        // sets off can paint from a record about to be freed.
        frame->timeDisplayItem = nullptr;
        TrackList_SetTimeBoxHooks(nullptr);
        if (item->hwnd)
            DestroyWindow(item->hwnd);
        TimeDisplayDestroy(item);
        Mem_Free(item);
        return 1;
    }
    if (!item) {
        WINDOWPLACEMENT wp = DefaultPlacement();
        item = DockItem_Alloc(kItemFlags, nullptr, &kTimeDisplayOps, &wp, SLOT_TIMEDISPLAY, sizeof(tTIMEDISPLAY),
                              nullptr);
        if (!item)
            return 0;
        frame->timeDisplayItem = item;
        TrackList_SetTimeBoxHooks(&kTimeBoxHooks);
    }
    if (recordOnly)
        return 1;
    // Tested before close, which is why asking to close a closed window opens it.
    if (!item->hwnd)
        return OpenWindow(item) ? 1 : 0;
    if (close)
        DestroyWindow(item->hwnd);
    else
        DockItem_Activate(item);
    return 1;
}

void TimeDisplay_TearOff(tDOCKITEM* item, const RECT* rect, int drag)
{
    if (!item || !rect)
        return;
    // The move goes on from the point of the message that tore it, where the rectangle was placed by;
    // sent, not posted, so that it starts before the next pointer move is taken.
    const DWORD pos = GetMessagePos();
    const POINT at = {static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
    // A torn-off window floats on its own, so it is no longer a child, and it may be docked again.
    item->flags = (item->flags & ~DIF_CHILD) | DIF_DOCKABLE;
    (void)DockItem_SavePlacementAt(item, kPlacementMetric, rect);
    if (!item->hwnd)
        OpenWindow(item);
    else
        SetWindowPos(item->hwnd, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    // A press on the caption starts Windows' own move loop, which runs until the button is
    // released. The window may have been dropped and closed by then, so nothing after this may
    // rely on it.
    if (drag && item->hwnd)
        SendMessageW(item->hwnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y));
}

// Only answers where the window would go and moves nothing; place may be null. A box from 40 to 70
// in height gives a rectangle from 39 to 71.
bool TimeDisplay_SnapToTimeline(POINT cursor, RECT* place)
{
    RECT box;
    if (!g_MainTrackView || !TrackList_SnapTimeDisplay(g_MainTrackView, cursor, &box))
        return false;
    // The window covers the box and a pixel beyond it above and below.
    if (place)
        *place = {box.left, box.top - 1, box.right, box.bottom + 1};
    return true;
}

void TimeDisplay_SavePlacement()
{
    tDOCKITEM* item = Item();
    if (!item || !item->hwnd)
        return;
    (void)DockItem_SavePlacement(item, kPlacementMetric);
}

void TimeDisplay_Update()
{
    // Comes before the test for a record, so the status bar follows the time even when there is no
    // display.
    UpdateStatusBar();
    tDOCKITEM* item = Item();
    if (!item)
        return;
    tTIMEDISPLAY* r = Record(item);
    wchar_t text[NKTIME_MAXCHARS];
    uint32_t status = 0;
    TimeOfMode(r->shownMode, text, &status);
    // Cut to the same 31 characters as the record's text; otherwise a longer time would never
    // compare equal.
    text[31] = 0;
    // Limited to cursor mode, because in the MIDI modes the status can change while the text stays
    // the same.
    if (r->shownMode == TIMEDISPLAY_CURSOR && !wcscmp(text, r->text) && r->textCurrent)
        return;
    if (!g_Prefs.timeDisplayLazyPaint) {
        Compute(r);
    } else {
        // With lazy painting the text is left for the paint to compute, so several updates before
        // one WM_PAINT cost a single computation.
        r->textCurrent = 0;
    }
    if (item->hwnd) {
        InvalidateRect(item->hwnd, nullptr, FALSE);
        if (!g_Prefs.timeDisplayLazyPaint)
            UpdateWindow(item->hwnd);
    } else if (g_MainTrackView) {
        // Closed, the time box in the track headers' top bar shows the time.
        TrackList_PaintTopBar(g_MainTrackView, nullptr);
    }
}

// Finds the largest character cell that fits the rectangle and builds the font, and the offscreen
// bitmap if wanted, to match. For the time box it only records the rectangle, since the box uses
// ready-made UI fonts.
void TimeDisplay_Layout(tTIMEDISPLAY* r, const RECT* rect)
{
    if (!r || !rect || EqualRect(rect, &r->cached))
        return;
    int chars = r->minWidth;
    if (r->shownMode == TIMEDISPLAY_CURSOR) {
        const tTIMEFORMAT* f = App_GetTimeFormat();
        const int32_t kind = f ? f->nKind : 0;
        // These formats are plain numbers that grow with the time; room for 13 characters keeps
        // the digits from being sized for a short one.
        if ((kind == TIMEFMT_SAMPLES || kind == TIMEFMT_NANOTIME || kind == TIMEFMT_MICROSECONDS) && chars < 13)
            chars = 13;
    }
    if (chars < r->textLength)
        chars = r->textLength;
    // Done before the time box leaves, so a font and bitmap made for the window are not kept while
    // the box shows the time.
    ReleaseObjects(r);
    r->cached = *rect;
    if (InTimeBox(Item()))
        return;
    const int W = rect->right - rect->left, H = rect->bottom - rect->top;
    // One character more than the text, as a margin.
    const int N = chars + 1;
    r->large = (W / N) > 20;
    int C = 0, F = 0;
    if (W >= H) {
        // Width and height limit each other, with a character at most half as wide as high. For
        // 360 by 150 and 9 characters, N is 10, C is 352 / 10 = 35, and F drops from 150 to 70.
        // For 360 by 60, F stays 60 and C drops to 30.
        C = (W - 8) / N;
        F = H;
        if (F > 2 * C)
            F = 2 * C;
        if (C > F / 2)
            C = F / 2;
        r->vertical = 0;
        // The text is aligned by its bottom, so this centres it: height 150 and F 70 give 110, and
        // the text spans 40 to 110.
        r->origin = {rect->left + 8, rect->top + (H + F) / 2};
    } else {
        // The same fit with the sides exchanged: 60 by 360 and 9 characters give C 35 and F 70,
        // which the width cuts to 60 and so C to 30.
        C = (H - 8) / N;
        F = 2 * C;
        if (F > W)
            F = W;
        if (C > F / 2)
            C = F / 2;
        r->vertical = 1;
        // The text runs downwards and is aligned by its end, so the origin is near the bottom
        // edge, and its x is the left side of the centred column.
        r->origin = {rect->left + (W - F) / 2, rect->top + H - C / 2};
    }
    if (F > 0) {
        LOGFONTW lf = {};
        // A negative height asks for the size of the characters themselves, without the internal
        // leading.
        lf.lfHeight = -F;
        lf.lfWidth = C;
        lf.lfWeight = FW_NORMAL;
        // In tenths of a degree: -900 turns the text a quarter clockwise, so it reads from top to
        // bottom.
        lf.lfEscapement = lf.lfOrientation = r->vertical ? -900 : 0;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfQuality = ANTIALIASED_QUALITY;
        wcsncpy(lf.lfFaceName, g_Prefs.fontForTimeDisplay[0] ? g_Prefs.fontForTimeDisplay : L"Arial", LF_FACESIZE - 1);
        r->font = CreateFontIndirectW(&lf);
    }
    if (g_Prefs.timeDisplayPaintOffscreen && W > 0 && H > 0) {
        HDC screen = GetDC(nullptr);
        r->memoryDC = CreateCompatibleDC(screen);
        r->bitmap = r->memoryDC ? CreateCompatibleBitmap(screen, W, H) : nullptr;
        ReleaseDC(nullptr, screen);
        // Both are kept or neither, because WM_PAINT takes a non-null memoryDC as ready to draw
        // on.
        if (!r->memoryDC || !r->bitmap) {
            if (r->memoryDC)
                DeleteDC(r->memoryDC);
            if (r->bitmap)
                DeleteObject(r->bitmap);
            r->memoryDC = nullptr;
            r->bitmap = nullptr;
        } else {
            // Kept so that ReleaseObjects can put it back before deleting.
            r->oldBitmap = SelectObject(r->memoryDC, r->bitmap);
        }
    }
}

void TimeDisplay_Paint(tTIMEDISPLAY* r, HDC dc, const RECT* rect)
{
    if (!r || !dc || !rect)
        return;
    if (!r->textCurrent)
        Compute(r);
    // Each computed text serves one paint; a later repaint, such as after being uncovered,
    // computes the time again instead of drawing an old one.
    r->textCurrent = 0;
    COLORREF text = Resolve(g_Prefs.timeTextColor), back = Resolve(g_Prefs.timeBackgroundColor);
    // The status is 0 in cursor mode, so these warning colours, which override the user's, can
    // appear only in the MIDI modes.
    if (r->status & TDSYNC_MTCIN_WRONGFORMAT) {
        text = RGB(0, 0, 0);
        back = RGB(255, 0, 0);
    }
    SetTextColor(dc, text);
    SetBkColor(dc, back);
    SetBkMode(dc, OPAQUE);
    RECT area = *rect;
    // Cursor mode has an empty label and gives the time the whole area.
    if (r->label[0]) {
        HGDIOBJ old = SelectObject(dc, NkGetUIFont(area.bottom - area.top >= 100 ? kLabelFontTall : kLabelFontShort));
        SIZE label = {}, status = {};
        GetTextExtentPoint32W(dc, r->label, static_cast<int>(wcslen(r->label)), &label);
        GetTextExtentPoint32W(dc, r->statusText, static_cast<int>(wcslen(r->statusText)), &status);
        const int rowHeight = label.cy > status.cy ? label.cy : status.cy;
        RECT row = {area.left, area.top, area.right, area.top + rowHeight};
        // Fills the full width of the row before the label is drawn; the status text after it goes
        // without a fill of its own rectangle, which would wipe the label.
        ExtTextOutW(dc, area.left + 1, area.top, ETO_OPAQUE, &row, r->label, static_cast<UINT>(wcslen(r->label)), nullptr);
        ExtTextOutW(dc, area.left + 1 + label.cx, area.top, 0, nullptr, r->statusText,
                    static_cast<UINT>(wcslen(r->statusText)), nullptr);
        SelectObject(dc, old);
        area.top += rowHeight;
    }
    if (InTimeBox(Item())) {
        for (int id : kBoxFonts) {
            HGDIOBJ old = SelectObject(dc, NkGetUIFont(id));
            SIZE size = {};
            TEXTMETRICW tm = {};
            GetTextExtentPoint32W(dc, r->text, r->textLength, &size);
            GetTextMetricsW(dc, &tm);
            // Asks for an average character of room on each side: a text 80 wide with characters
            // of 7 needs 94.
            if (size.cx + 2 * tm.tmAveCharWidth <= area.right - area.left) {
                SetTextAlign(dc, TA_RIGHT | TA_BOTTOM);
                // The bottom of the text when centred: an area 30 high and a text of 16 give 23
                // below the top, so the text spans 7 to 23.
                const int y = area.top + (area.bottom - area.top + size.cy) / 2;
                ExtTextOutW(dc, area.right - tm.tmAveCharWidth, y, ETO_OPAQUE, &area, r->text,
                            static_cast<UINT>(r->textLength), nullptr);
                // The DC is the caller's, so the default alignment is set again before returning.
                SetTextAlign(dc, TA_LEFT | TA_TOP);
                SelectObject(dc, old);
                return;
            }
            SelectObject(dc, old);
        }
        // No font fits: the box is filled with the background alone, since a cut-off time could be
        // misread.
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &area, L"", 0, nullptr);
        return;
    }
    HGDIOBJ old = r->font ? SelectObject(dc, r->font) : nullptr;
    SetTextAlign(dc, r->vertical ? (TA_BOTTOM | TA_RIGHT) : (TA_BOTTOM | TA_LEFT));
    int y = r->origin.y;
    if (r->label[0] && y < area.top)
        y = area.top;
    // The opaque rectangle clears the rest of the area in the same call as the text.
    ExtTextOutW(dc, r->origin.x, y, ETO_OPAQUE, &area, r->text, static_cast<UINT>(r->textLength), nullptr);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    if (old)
        SelectObject(dc, old);
}

// Computes the time on each call and leaves the record's text alone; without a record it answers
// for cursor mode.
int64_t TimeDisplay_GetText(wchar_t* text)
{
    tTIMEDISPLAY* r = TimeDisplay_GetRecord();
    uint32_t status = 0;
    return TimeOfMode(r ? r->shownMode : TIMEDISPLAY_CURSOR, text, &status);
}

// Returns at once for the mode already shown. It does not lay out or repaint; the caller does
// that.
void TimeDisplay_SetMode(tTIMEDISPLAY* r, int32_t mode)
{
    if (!r || r->shownMode == mode)
        return;
    r->shownMode = mode;
    r->label[0] = 0;
    // Indexed by mode; the 0 stands for cursor mode, which the range test keeps from being loaded.
    static const UINT kLabels[] = {0, IDS_TD_MTCIN, IDS_TD_MTCOUT, IDS_TD_CLOCKOUT};
    if (mode >= TIMEDISPLAY_MTCIN && mode <= TIMEDISPLAY_CLOCKOUT)
        Frame_LoadString(kLabels[mode], r->label, 32);
    // Must precede the width below, which depends on the new text's length.
    Compute(r);
    // The corrected width is written back to the preference, not just used here.
    if (g_Prefs.timeDisplayWidthChars < 4 || g_Prefs.timeDisplayWidthChars > 20)
        g_Prefs.timeDisplayWidthChars = kDefaultWidthChars;
    const int width = static_cast<int>(g_Prefs.timeDisplayWidthChars);
    // A preference of 9 with a text of 11 characters gives 11, so the layout leaves room for the
    // whole text.
    r->minWidth = width > r->textLength ? width : r->textLength;
    r->cached = {};
}

NKRESULT TimeDisplay_GetStatus(tTIMEDISPLAY* r)
{
    if (!r)
        return NK_E_UNEXPECTED;
    if (r->shownMode == TIMEDISPLAY_CURSOR)
        return 1;
    if (r->shownMode >= TIMEDISPLAY_MTCIN && r->shownMode <= TIMEDISPLAY_CLOCKOUT)
        return 0;
    return NK_E_UNEXPECTED;
}

// Changes the preference itself, which the next paint reads; redrawing is left to the caller.
void TimeDisplay_SetColor(tTIMEDISPLAY*, int background, int choose)
{
    uint32_t* word = background ? &g_Prefs.timeBackgroundColor : &g_Prefs.timeTextColor;
    if (!choose) {
        *word = background ? TDCOLOR_BACK_DEFAULT : TDCOLOR_TEXT_DEFAULT;
        return;
    }
    // The picker starts from the colour now seen, a system colour being turned into its actual
    // value.
    const COLORREF now = Resolve(*word);
    // The picker's colours are blue, green, red and alpha.
    tNKDIBPIXEL color = {{GetBValue(now) / 255.0f, GetGValue(now) / 255.0f, GetRValue(now) / 255.0f, 1.0f}};
    // Any result but 0 leaves the preference as it was.
    if (ColorPickerDlg_Run(TimeDisplay_GetWindow() ? TimeDisplay_GetWindow() : g_hFrame, &color, nullptr, nullptr,
                           background ? IDS_TD_BACKCOLOR_TITLE : IDS_TD_TEXTCOLOR_TITLE, NKCOLORDLG_NOALPHA) != 0)
        return;
    // Clamps and rounds to the nearest level: 0.5 gives 127.5 + 0.5 = 128. The word built from
    // these has no system bit, which marks it as a chosen colour.
    const auto level = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    *word = RGB(level(color.c[2]), level(color.c[1]), level(color.c[0]));
}
