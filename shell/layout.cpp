// Window layouts: the arrangement of the tool windows and the main dock area as one 1,064-byte block.
// The current one lives in the frame record (metric 101 between runs); ten more are saved and used
// by the View > Window Layouts commands (metrics 110-119).
#include "shell/layout.h"

#include <string.h>

#include "mixer/mixer.h"
#include "nkkernel.h"
#include "resources/command_ids.h"
#include "shell/dispatch.h"
#include "shell/dock_internal.h"
#include "shell/mainframe_glue.h"
#include "shell/shell.h"
#include "shell/toolbars.h"

namespace {

// The height is kept once for each side the dock area can stand on: refreshing a layout reads the
// one for the current side, applying a layout writes both.
enum : int {
    PREF_DOCKHEIGHTTOP = 10085,
    PREF_DOCKHEIGHTBOT = 10087,
    PREF_DOCKCOLLAPSED = 10088,
    PREF_DOCKATTOP     = 10788,
};

// Returned by save and load for a null frame as well as for a number outside 0 to 9.
constexpr NKRESULT kBadLayoutNumber = static_cast<NKRESULT>(0x8000FFFF);
// The Time Display's entry in a collected list.
constexpr int32_t kTimeDisplayCommand = -1;
// Columns and tabs a layout reopens.
constexpr uint32_t kCollectLimit = 16;
// Every bit a tool window's saved flags may carry.
constexpr uint32_t kKnownFlags = 0x007F3FFF;

// The commands run in slot order, so slot k maps to the first command plus k. SaneRecord depends
// on this to refuse a record that sits in the wrong slot.
int ViewCommand(int slot)
{
    return ID_VIEW_FOCUS_TO_TRACK_VIEW + slot;
}

// Both low bits have to be set: flags of 3 mean docked, while 1, as the Plug-In Manager has by
// default, means floating.
bool IsDockedFlags(uint32_t flags)
{
    return (flags & 3) == 3;
}

bool SaneRect(const RECT& r)
{
    // The bounds are exclusive, so each edge lies in -32767 to 32767 and a width taken by
    // subtraction cannot overflow. The order of the edges is not tested, so an empty rectangle
    // passes.
    const LONG limit = 1 << 15;
    return r.left > -limit && r.left < limit && r.top > -limit && r.top < limit && r.right > -limit &&
           r.right < limit && r.bottom > -limit && r.bottom < limit;
}

// A record is accepted if it is closed (command 0) or carries the command of its own slot. The
// other fields are checked in both cases, because a closed window's record still supplies its
// place when it opens later.
bool SaneRecord(const tLAYOUTSLOT& s, int command)
{
    if (s.command != 0 && s.command != command)
        return false;
    if (s.flags & ~kKnownFlags)
        return false;
    if (s.floatWidth < 0 || s.floatWidth > (1 << 15) || s.floatHeight < 0 || s.floatHeight > (1 << 15))
        return false;
    return SaneRect(s.normal);
}

// The default layout's records: the dock area's first column holds six tabs, the Mixer and the
// Video Preview stand in columns of their own to the right.
struct tDEFAULTSLOT {
    int slot;
    // False leaves the command at 0, yet the rest of the record is filled in, so the window has a
    // place ready when it is opened by hand.
    bool open;
    uint32_t flags;
    uint32_t dockPos;
    uint32_t dockCell;
    int32_t floatWidth, floatHeight;
};
// The low half of dockCell rises by 1,024 from one tab to the next, so 7168 is tab 7. The x values
// in the upper halves of the last two entries (0x012C is 300, 0x0190 is 400) are replaced by
// Layout_MakeDefault, which fits them to the screen.
constexpr tDEFAULTSLOT kDefaultSlots[] = {
    {SLOT_EXPLORER, true, 3, 5, 0, 500, 300},
    {SLOT_TRIMMER, true, 3, 1, 1024, 500, 300},
    {SLOT_MEDIAPOOL, true, 3, 1, 2048, 500, 300},
    {SLOT_EDITDETAILS, false, 3, 1, 3072, 500, 300},
    {SLOT_PLUGINMANAGER, false, 1, 1, 4096, 500, 300},
    {SLOT_TRANSITIONS, true, 3, 1, 5120, 500, 300},
    {SLOT_VIDEOFXBROWSER, true, 3, 1, 6144, 500, 300},
    {SLOT_MEDIAGEN, true, 3, 1, 7168, 500, 300},
    {SLOT_MIXER, true, 3, 5, 0x012C0010, 240, 320},
    {SLOT_VIDEOPREVIEW, true, 3, 5, 0x01900020, 400, 340},
};

// Columns a window's record names, and its tab in the column.
uint32_t ColumnOf(const tLAYOUTSLOT& s) { return DockCell_Column(s.dockCell); }
uint32_t TabOf(const tLAYOUTSLOT& s) { return DockCell_Tab(s.dockCell); }

void SetColumnX(tLAYOUTSLOT* s, int32_t x)
{
    // The column's x takes the upper 16 bits and the lower 16 keep their column, tab and other
    // bits: 0x012C0010 with x = 1 becomes 0x00010010.
    s->dockCell = (s->dockCell & 0xFFFF) | (static_cast<uint32_t>(x & 0xFFFF) << 16);
}

// Gives the restored rectangle even while the window is minimized or maximized, and an all-zero
// one for a null window or a failed call.
RECT WindowNormalRect(HWND hwnd)
{
    WINDOWPLACEMENT wp = {sizeof(wp)};
    if (hwnd && GetWindowPlacement(hwnd, &wp))
        return wp.rcNormalPosition;
    return RECT{};
}

// Reads everything from the live item, so it has to run while the window still exists; otherwise
// the rectangle is recorded as zero.
void RecordItem(tLAYOUTSLOT* s, tDOCKITEM* item, int command)
{
    s->command = command;
    s->flags = item->flags;
    s->dockPos = item->dockPos;
    s->dockCell = item->dockCell;
    s->floatWidth = item->floatWidth;
    s->floatHeight = item->floatHeight;
    s->normal = WindowNormalRect(item->hwnd);
}

// An item can outlive its window, so a result that is not null guarantees a window handle too. The
// Time Display has a field of its own outside the slot array, hence the special case.
tDOCKITEM* OpenItem(tMAINFRAME* frame, int slot)
{
    tDOCKITEM* item = slot == static_cast<int>(SLOT_TIMEDISPLAY) ? frame->timeDisplayItem : frame->slots[slot];
    return item && item->hwnd ? item : nullptr;
}

// The Time Display's window: made for its record when it has none (its kind keeps the record).
void OpenTimeDisplay(tMAINFRAME* frame)
{
    tDOCKITEM* item = frame->timeDisplayItem;
    if (!item || item->hwnd)
        return;
    WINDOWPLACEMENT wp = {sizeof(wp)};
    wp.showCmd = SW_SHOWNA;
    // The place comes from the frame's current layout, not from a block handed in by the caller.
    wp.rcNormalPosition = frame->layout.timeDisplay.normal;
    // A record that was never filled has a zero rectangle, width 0, and gets this 360 by 180 one
    // instead.
    if (wp.rcNormalPosition.right - wp.rcNormalPosition.left < 1)
        wp.rcNormalPosition = {140, 120, 500, 300};
    // Only the two docking bits come from the record; the item's other flags stay. They are set
    // along with the dock words before the window is made, so creation already sees the saved
    // state.
    item->flags = (item->flags & ~(DIF_DOCKABLE | DIF_CHILD)) | (frame->layout.timeDisplay.flags & (DIF_DOCKABLE | DIF_CHILD));
    item->dockPos = frame->layout.timeDisplay.dockPos;
    item->dockCell = frame->layout.timeDisplay.dockCell;
    wchar_t title[64] = L"Time Display";
    Frame_LoadString(16637, title, 64);
    DockItem_CreateWindow(item, title, &wp);
    if (frame->timelineWindow)
        InvalidateRect(frame->timelineWindow, nullptr, FALSE);
}

// A window a layout reopens: one that cannot open now (or is opened by its editor only) stays
// closed without a box each start.
void OpenToolWindow(tMAINFRAME* frame, int command)
{
    if (frame->hwnd)
        (void)Dispatch_OpenToolWindow(frame, command);
}

// A window the layout saved floating: undocked at the saved size when docked, then placed at the
// saved rectangle (kept on a screen) without activation.
void FloatAsSaved(tDOCKITEM* item, const tLAYOUTSLOT& s)
{
    if (DockItem_IsDocked(item)) {
        // The floating size is taken from the saved rectangle, not from the record's own float
        // fields, and must be set before the undocking call: edges 100 and 600 give a width of
        // 500.
        item->floatWidth = s.normal.right - s.normal.left;
        item->floatHeight = s.normal.bottom - s.normal.top;
        DockItem_SetDockState(item, DIF_CHILD, s.dockPos, s.dockCell, 0);
    }
    // Tested afresh after the undocking, so a placement is applied only to an item that has a
    // window and is really floating.
    if (item->hwnd && !DockItem_IsDocked(item)) {
        WINDOWPLACEMENT wp = {sizeof(wp)};
        wp.showCmd = SW_SHOWNA;
        wp.rcNormalPosition = s.normal;
        NkForceRectOntoDesktop(&wp.rcNormalPosition, 0, 0);
        SetWindowPlacement(item->hwnd, &wp);
    }
}

} // namespace

// The check a stored block must pass before MainFrame_LoadLayout applies it. Null counts as
// unsound, and one bad field rejects the whole block.
bool Layout_IsSound(const tLAYOUTBLOCK* block)
{
    if (!block)
        return false;
    if (block->placementValid != 0 && block->placementValid != 1)
        return false;
    // Windows refuses a placement whose length is wrong, so the length matters only when the
    // placement is marked as usable.
    if (block->placementValid && block->placement.length != sizeof(WINDOWPLACEMENT))
        return false;
    if (block->dockHeight < 0 || block->dockHeight > 16384)
        return false;
    if ((block->dockCollapsed != 0 && block->dockCollapsed != 1) || (block->dockAtTop != 0 && block->dockAtTop != 1))
        return false;
    for (const RECT& r : block->dockBars)
        if (!SaneRect(r))
            return false;
    for (int k = 0; k < static_cast<int>(SLOT_LAYOUTCOUNT); ++k)
        if (!SaneRecord(block->slots[k], ViewCommand(k)))
            return false;
    const tLAYOUTSLOT& td = block->timeDisplay;
    if (td.command != 0 && td.command != kTimeDisplayCommand)
        return false;
    // SaneRecord expects a slot command, which -1 is not. The command has been checked above, so a
    // copy with it cleared goes through the shared checks.
    tLAYOUTSLOT plain = td;
    plain.command = 0;
    return SaneRecord(plain, 0);
}

// Overwrites the whole block, which must not be null; the placement may be null.
void Layout_MakeDefault(tLAYOUTBLOCK* block, const WINDOWPLACEMENT* placement)
{
    // Slots missing from the default table, the Time Display and the floating bars stay zero,
    // which means closed.
    memset(block, 0, sizeof(*block));
    block->dockCollapsed = 0;
    block->dockAtTop = Frame_GetPrefBool(PREF_DOCKATTOP) ? 1 : 0;
    block->dockHeight = static_cast<int32_t>(Frame_GetPref(PREF_DOCKHEIGHTBOT));
    // The placement is copied for the record but marked unusable, so applying the default layout
    // leaves the frame where it is.
    block->placementValid = 0;
    if (placement)
        block->placement = *placement;
    block->placement.length = sizeof(WINDOWPLACEMENT);

    const int W = GetSystemMetrics(SM_CXMAXIMIZED);
    const int H = block->dockHeight;
    const int M = Mixer_GetPreferredWidth() + 26;
    for (const tDEFAULTSLOT& d : kDefaultSlots) {
        tLAYOUTSLOT& s = block->slots[d.slot];
        s.command = d.open ? ViewCommand(d.slot) : 0;
        s.flags = d.flags;
        s.dockPos = d.dockPos;
        s.dockCell = d.dockCell;
        s.floatWidth = d.floatWidth;
        s.floatHeight = d.floatHeight;
        s.normal = {0, 0, 400, 200};
        // Docked windows get the dock area's full rectangle, inset by one, and x = 1. The Mixer
        // and the Video Preview have their left edges moved after the loop, so that step must stay
        // behind it.
        if (d.flags == 3) {
            s.normal = {1, 1, W - 1, H - 1};
            SetColumnX(&s, 1);
        }
    }
    // With W = 1920 and M = 300 the Mixer starts at 1919 - 300 - 426 = 1193 and the preview at
    // 1519. With W = 600 the first sum is -127, so the Mixer is held at 1 and the preview goes to
    // 199.
    int x1 = W - 1 - M - 426;
    if (x1 < 1)
        x1 = 1;
    // Taking the larger value keeps the preview from starting left of the Mixer on a very narrow
    // screen, where W - 401 would fall below 1.
    int xPreview = W - 401 > x1 ? W - 401 : x1;
    SetColumnX(&block->slots[SLOT_MIXER], x1);
    block->slots[SLOT_MIXER].normal.left = x1;
    SetColumnX(&block->slots[SLOT_VIDEOPREVIEW], xPreview);
    block->slots[SLOT_VIDEOPREVIEW].normal.left = xPreview;
}

// Returns the number of entries written: floating windows in slot order, then the Time Display if
// it floats, then docked windows by column. Each window is added at most once, so the caller's
// array needs SLOT_LAYOUTCOUNT + 1 entries; the size is not checked here.
int Layout_CollectOpenItems(const tLAYOUTBLOCK* block, tLAYOUTENTRY* entries)
{
    int n = 0;
    auto add = [&](const tLAYOUTSLOT& s, int command, int slot, bool clear) {
        tLAYOUTENTRY e = {s.dockPos, s.dockCell, command, slot};
        // A floating window may still carry the shown bit from when it was docked. Clearing it in
        // the entry, not in the record, keeps the startup pass from selecting a tab for it.
        if (clear) {
            e.dockPos &= ~3u;
            e.dockCell &= ~DOCKCELL_SHOWN;
        }
        entries[n++] = e;
    };
    const tLAYOUTSLOT& td = block->timeDisplay;
    for (int k = 0; k < static_cast<int>(SLOT_LAYOUTCOUNT); ++k) {
        const tLAYOUTSLOT& s = block->slots[k];
        if (s.command != 0 && !IsDockedFlags(s.flags))
            add(s, s.command, k, true);
    }
    if (td.command != 0 && !IsDockedFlags(td.flags))
        add(td, kTimeDisplayCommand, static_cast<int>(SLOT_TIMEDISPLAY), true);
    // Within a column the tabs come out from the highest to the lowest, so tab 7 precedes tab 0. A
    // docked record whose column or tab is 16 or more is left out of the list.
    for (uint32_t column = 0; column < kCollectLimit; ++column) {
        for (int tab = static_cast<int>(kCollectLimit) - 1; tab >= 0; --tab) {
            for (int k = 0; k <= static_cast<int>(SLOT_LAYOUTCOUNT); ++k) {
                // The index one past the last slot stands for the Time Display, which lets it take
                // its turn among the docked windows of its column.
                const bool isTd = k == static_cast<int>(SLOT_LAYOUTCOUNT);
                const tLAYOUTSLOT& s = isTd ? td : block->slots[k];
                if (s.command == 0 || !IsDockedFlags(s.flags) || ColumnOf(s) != column ||
                    TabOf(s) != static_cast<uint32_t>(tab))
                    continue;
                add(s, isTd ? kTimeDisplayCommand : s.command, isTd ? static_cast<int>(SLOT_TIMEDISPLAY) : k, false);
            }
        }
    }
    return n;
}

void MainFrame_CreateLayoutDockBars(int count, tLAYOUTENTRY* entries, tMAINFRAME* frame, tLAYOUTBLOCK* layout)
{
    if (!frame || !entries || !layout)
        return;
    for (int i = 0; i < count; ++i) {
        tLAYOUTENTRY& e = entries[i];
        if (!(e.dockPos & DOCKPOS_INBAR))
            continue;
        // Bar numbers count from 1, so bar 1 is dockBars[0] and bar 10 is dockBars[9]. Number 0
        // names no floating bar and needs nothing made.
        const uint32_t n = DockPos_Bar(e.dockPos);
        if (n == 0)
            continue;
        if (n > 10) {
            // No such bar: the window floats.
            e.dockPos &= ~DOCKPOS_INBAR;
            // The range test keeps a slot number outside the array from being used as an index.
            if (e.slot >= 0 && e.slot < static_cast<int>(SLOT_LAYOUTCOUNT))
                frame->layout.slots[e.slot].dockPos &= ~DOCKPOS_INBAR;
            continue;
        }
        // Several windows can name the same bar; the first makes it and the others find it here.
        if (frame->dockBars[n - 1] && frame->dockBars[n - 1]->hwnd)
            continue;
        WINDOWPLACEMENT wp = {sizeof(wp)};
        wp.showCmd = SW_SHOWNA;
        wp.rcNormalPosition = layout->dockBars[n - 1];
        // A bar smaller than four minimum columns in either direction is not made. This also
        // catches a bar with no saved rectangle, whose size is 0.
        if (wp.rcNormalPosition.right - wp.rcNormalPosition.left < 4 * DOCK_MINCOLUMN ||
            wp.rcNormalPosition.bottom - wp.rcNormalPosition.top < 4 * DOCK_MINCOLUMN)
            continue;
        DockBar_Create(frame, SLOT_DOCKBAR_FIRST + n - 1, &wp);
    }
}

void MainFrame_ApplyStartupLayout(tMAINFRAME* frame)
{
    if (!frame || !frame->hwnd)
        return;
    // The main toolbar opens at every start (the command toggles: one already open stays).
    if (!MainToolbar_Exists())
        SendMessageW(frame->hwnd, WM_COMMAND, MAKEWPARAM(ID_VIEW_TOOLBAR, 0), reinterpret_cast<LPARAM>(frame->hwnd));
    tLAYOUTENTRY entries[SLOT_LAYOUTCOUNT + 1];
    const int count = Layout_CollectOpenItems(&frame->layout, entries);
    // The bars have to exist before the loop below opens the windows that belong in them.
    MainFrame_CreateLayoutDockBars(count, entries, frame, &frame->layout);
    for (int i = 0; i < count; ++i) {
        if (entries[i].command == kTimeDisplayCommand)
            OpenTimeDisplay(frame);
        else if (entries[i].command != ID_VIEW_FOCUS_TO_TRACK_VIEW)
            OpenToolWindow(frame, entries[i].command);
    }
    // A separate pass, so tabs are selected only after all the windows have been opened and later
    // openings cannot follow a selection.
    for (int i = 0; i < count; ++i)
        if (entries[i].dockCell & DOCKCELL_SHOWN)
            MainFrame_SelectSlotTab(static_cast<uint32_t>(entries[i].slot), 1);
    // A dock area nothing docked into stays out of the timeline's way.
    if (frame->dockArea && DockBar_GetColumnCount(frame->dockArea) == 0 && !MainFrame_IsDockCollapsed())
        MainFrame_SetDockCollapsed(frame, 1);
    MainFrame_Layout(frame, SIZE_RESTORED);
}

// When the window is closed only the command is cleared; the last known place stays for the next
// opening.
void Layout_RecordTimeDisplay(tMAINFRAME* frame, tLAYOUTBLOCK* block)
{
    if (tDOCKITEM* td = OpenItem(frame, static_cast<int>(SLOT_TIMEDISPLAY)))
        RecordItem(&block->timeDisplay, td, kTimeDisplayCommand);
    else
        block->timeDisplay.command = 0;
}

// Updates the block in place rather than building a new one, so closed windows and bars without a
// window keep the positions they had before.
void MainFrame_RefreshLayout(tMAINFRAME* frame, tLAYOUTBLOCK* block)
{
    for (int k = 0; k < static_cast<int>(SLOT_LAYOUTCOUNT); ++k) {
        tDOCKITEM* item = frame->slots[k];
        if (item && item->hwnd)
            RecordItem(&block->slots[k], item, ViewCommand(k));
        else
            block->slots[k].command = 0;
    }
    // The loop above may have recorded the track view as open; it is marked closed so that no
    // layout tries to reopen it.
    block->slots[SLOT_TRACKVIEW].command = 0;
    Layout_RecordTimeDisplay(frame, block);
    for (int n = 0; n < 10; ++n) {
        tDOCKITEM* bar = frame->dockBars[n];
        if (bar && bar->hwnd)
            block->dockBars[n] = WindowNormalRect(bar->hwnd);
    }
    const bool top = MainFrame_IsDockAtTop();
    block->dockHeight = static_cast<int32_t>(Frame_GetPref(top ? PREF_DOCKHEIGHTTOP : PREF_DOCKHEIGHTBOT));
    block->dockCollapsed = MainFrame_IsDockCollapsed() ? 1 : 0;
    block->dockAtTop = top ? 1 : 0;
    block->placementValid = 1;
    WINDOWPLACEMENT wp = {sizeof(wp)};
    if (frame->hwnd && GetWindowPlacement(frame->hwnd, &wp))
        block->placement = wp;
    block->placement.length = sizeof(WINDOWPLACEMENT);
}

NKRESULT MainFrame_SaveLayout(tMAINFRAME* frame, int n)
{
    if (!frame || n < 0 || n > 9)
        return kBadLayoutNumber;
    // Saving also brings the frame's current layout up to date, since that block is the one
    // written out.
    MainFrame_RefreshLayout(frame, &frame->layout);
    return Frame_StoreMetricBlock(LAYOUT_METRIC_SAVED + n, &frame->layout, sizeof(frame->layout));
}

NKRESULT MainFrame_LoadLayout(tMAINFRAME* frame, int n)
{
    if (!frame || n < 0 || n > 9)
        return kBadLayoutNumber;
    tLAYOUTBLOCK block;
    const int metric = LAYOUT_METRIC_SAVED + n;
    // A missing, short or unsound block is not an error for the caller: the default layout takes
    // its place, the metric is written with no data, and the load goes on.
    if (Frame_ReadMetricBlock(metric, &block, sizeof(block)) != static_cast<int>(sizeof(block)) ||
        !Layout_IsSound(&block)) {
        WINDOWPLACEMENT wp = {sizeof(wp)};
        if (frame->hwnd)
            GetWindowPlacement(frame->hwnd, &wp);
        Layout_MakeDefault(&block, &wp);
        (void)Frame_StoreMetricBlock(metric, nullptr, 0);
    }
    return MainFrame_ApplyLayout(frame, &block);
}

// The steps depend on their order: windows are closed or floated first, bars are made before
// windows dock into them, and bars are rebuilt only when their members are in place. Null
// arguments do nothing and still report success.
NKRESULT MainFrame_ApplyLayout(tMAINFRAME* frame, const tLAYOUTBLOCK* block)
{
    if (!frame || !block)
        return NK_S_OK;
    // A private copy, because the frame's layout is written along the way and the caller may have
    // passed that very block.
    tLAYOUTBLOCK B = *block;
    tLAYOUTBLOCK& cur = frame->layout;

    // 1. Windows the layout closed go; the ones it saved floating float where it saved them.
    for (int k = 1; k < static_cast<int>(SLOT_LAYOUTCOUNT); ++k) {
        tDOCKITEM* item = OpenItem(frame, k);
        if (!item) {
            // Only the record is taken over here; step 4 opens the window if its command is set.
            cur.slots[k] = B.slots[k];
            continue;
        }
        const tLAYOUTSLOT& s = B.slots[k];
        // An item in this state is neither closed nor floated, and its current record is kept;
        // step 4 passes it over as well.
        if (DockItem_GetState(item) == DOCKSTATE_CHILD)
            continue;
        if (s.command == 0) {
            DestroyWindow(item->hwnd);
            // Stored after the window is destroyed, so the layout's record is the one that
            // remains.
            cur.slots[k] = s;
            continue;
        }
        if (!(s.flags & DIF_CHILD))
            FloatAsSaved(item, s);
    }

    // 2. The Time Display.
    const tLAYOUTSLOT& td = B.timeDisplay;
    if (td.command != 0) {
        OpenTimeDisplay(frame);
        tDOCKITEM* item = OpenItem(frame, static_cast<int>(SLOT_TIMEDISPLAY));
        // The window may have been open already, or opened from the frame's earlier record, so its
        // docking is brought into line with the layout here.
        if (item && IsDockedFlags(td.flags) && !DockItem_IsDocked(item))
            DockItem_SetDockState(item, DIF_CHILD, td.dockPos, td.dockCell, 0);
        cur.timeDisplay = td;
        if (item && !IsDockedFlags(td.flags))
            FloatAsSaved(item, td);
    } else if (tDOCKITEM* item = OpenItem(frame, static_cast<int>(SLOT_TIMEDISPLAY))) {
        SendMessageW(item->hwnd, WM_CLOSE, 0, 0);
    }

    // 3. The floating bars the layout names.
    tLAYOUTENTRY entries[SLOT_LAYOUTCOUNT + 1];
    const int count = Layout_CollectOpenItems(&B, entries);
    memcpy(cur.dockBars, B.dockBars, sizeof(cur.dockBars));
    // This can clear the bar bit in an entry, and step 5 works from the same entries, so a window
    // naming a bar above 10 is not moved there.
    MainFrame_CreateLayoutDockBars(count, entries, frame, &B);

    // 4. Windows saved docked dock; closed ones open where their record says.
    for (int k = 1; k < static_cast<int>(SLOT_LAYOUTCOUNT); ++k) {
        const tLAYOUTSLOT& s = B.slots[k];
        if (s.command == 0)
            continue;
        tDOCKITEM* item = OpenItem(frame, k);
        if (item) {
            if (IsDockedFlags(s.flags) && !DockItem_IsDocked(item) && DockItem_GetState(item) != DOCKSTATE_CHILD) {
                DockItem_SetDockState(item, DIF_CHILD, s.dockPos, s.dockCell, 0);
                cur.slots[k] = s;
            }
        } else {
            // The open call passes just the command, so the place has to be in the frame's record
            // beforehand.
            cur.slots[k] = s;
            OpenToolWindow(frame, s.command);
        }
    }

    // 5. Every docked window into the bar its words name; 6. the bars rebuilt from the words.
    for (int i = 0; i < count; ++i) {
        tDOCKITEM* item = OpenItem(frame, entries[i].slot);
        // The item is looked up again because the steps before may have opened or closed windows.
        // Toolbars are not moved by these words.
        if (item && DockItem_IsDocked(item) && !(item->flags & DIF_TOOLBAR))
            DockItem_MoveToBar(item, entries[i].dockPos, entries[i].dockCell);
    }
    for (int n = 0; n < 10; ++n) {
        tDOCKITEM* bar = frame->dockBars[n];
        if (bar && bar->hwnd)
            DockBar_Rebuild(bar, &B.dockBars[n]);
    }
    if (frame->dockArea && frame->dockArea->hwnd)
        DockBar_Rebuild(frame->dockArea, nullptr);

    // 7. The dock area's settings and the frame's place.
    Frame_SetPref(PREF_DOCKATTOP, B.dockAtTop ? 1 : 0);
    Frame_SetPref(PREF_DOCKCOLLAPSED, B.dockCollapsed ? 1 : 0);
    // A layout holds a single height, so both sides receive it, and the frame's own copies below
    // must match before MainFrame_Layout runs.
    Frame_SetPref(PREF_DOCKHEIGHTBOT, B.dockHeight);
    Frame_SetPref(PREF_DOCKHEIGHTTOP, B.dockHeight);
    frame->dockHeightTop = B.dockHeight;
    frame->dockHeightBottom = B.dockHeight;
    MainFrame_Layout(frame, SIZE_RESTORED);
    if (frame->hwnd)
        InvalidateRect(frame->hwnd, nullptr, FALSE);
    if (B.placementValid && B.placement.length == sizeof(WINDOWPLACEMENT) && frame->hwnd) {
        WINDOWPLACEMENT wp = B.placement;
        // The saved show command would make a hidden frame appear, so it is replaced while the
        // frame is not visible.
        if (!IsWindowVisible(frame->hwnd))
            wp.showCmd = SW_HIDE;
        SetWindowPlacement(frame->hwnd, &wp);
    }

    // 8. Each window re-reads its place.
    for (int i = 0; i < count; ++i) {
        // Sent last, when the bars and the frame have their final places; a window that did not
        // open is skipped.
        tDOCKITEM* item = OpenItem(frame, entries[i].slot);
        if (item && item->ops && item->ops->wndProc)
            item->ops->wndProc(item, DOCKMSG_PLACECHANGED, 0, 0);
    }
    return NK_S_OK;
}
