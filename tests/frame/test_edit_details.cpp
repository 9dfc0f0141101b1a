// Edit Details opened from the View menu: the project's events, the selected events, markers,
// regions, command and keyframe markers and the audio CD layout as rows; cells edited in place with
// the mouse and the keys (each accepted edit one undo step, what the project then holds), check
// boxes, header clicks that sort, named column templates, rows and cells through the clipboard (with
// values out of range and damaged clipboard data refused with nothing changed), rows dragged, files
// dropped and the play position stamped into markers.
#include "timeline_tools_fixture.h"

#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "editing/clip_stream.h"
#include "editing/clipboard.h"
#include "editing/edit_details.h"
#include "editing/marker_bar.h"
#include "framework/mem.h"
#include "mediapool/mediapool_wnd.h"
#include "model/markers.h"
#include "nkmetric.h"
#include "nktime.h"
#include "resources/command_ids.h"
#include "shell/mainframe.h"
#include "timeline/window_hooks.h"

namespace {

class EditDetails : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        NkMetric_DeleteStore(L"TovinEditDetailsTest", 0x5000086, nullptr);
        ASSERT_EQ(0, NkMetric_Open(&store_, L"TovinEditDetailsTest", 0x5000086, nullptr));
        EditDetails_SetTemplateStore(store_);
        g_Prefs.renameNewMarkers = 0;
        // Seconds to the millisecond: the texts typed here are exact times.
        TrackView_TimeFormatCommand(View(), View()->panes[TVP_RULER], ID_RULER_FORMAT_FIRST + (UINT)TIMEFMT_SECONDS);
        SendMessageW(frame_, WM_COMMAND, ID_VIEW_EDIT_DETAILS, 0);
        Flush();
        ASSERT_TRUE(EditDetails_GetState(&state_)) << "View > Edit Details opens the window";
    }
    void TearDown() override
    {
        if (EditDetails_GetState(&state_) && state_.window)
            DestroyWindow(state_.window);
        Flush();
        EXPECT_FALSE(EditDetails_GetState(&state_)) << "closing the window ends its record";
        EditDetails_SetTemplateStore(nullptr);
        NkMetric_Close(store_);
        NkMetric_DeleteStore(L"TovinEditDetailsTest", 0x5000086, nullptr);
        TimelineTools::TearDown();
    }
    tEDITDETAILSSTATE State()
    {
        tEDITDETAILSSTATE s = {};
        EditDetails_GetState(&s);
        return s;
    }
    // A combo box's choice as a user makes it.
    void Choose(HWND combo, int control, int data)
    {
        for (int i = 0; i < static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0)); ++i)
            if (static_cast<int>(SendMessageW(combo, CB_GETITEMDATA, i, 0)) == data)
                SendMessageW(combo, CB_SETCURSEL, i, 0);
        SendMessageW(State().window, WM_COMMAND, MAKEWPARAM(control, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        Flush();
    }
    void Show(int view) { Choose(State().show, EDCTL_SHOW, view); }
    int Position(int id)
    {
        const tEDITDETAILSSTATE s = State();
        for (int i = 0; i < s.columnCount; ++i)
            if (s.columns[i] == id)
                return i;
        ADD_FAILURE() << "no column " << id;
        return 0;
    }
    std::wstring Cell(int row, int id)
    {
        wchar_t text[512] = {};
        LVITEMW item = {};
        item.iSubItem = Position(id);
        item.pszText = text;
        item.cchTextMax = 512;
        SendMessageW(State().grid, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        return text;
    }
    POINT CellPoint(int row, int id)
    {
        RECT r = {};
        r.top = Position(id);
        r.left = LVIR_LABEL;
        EXPECT_TRUE(SendMessageW(State().grid, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&r)));
        return {r.left + 4, (r.top + r.bottom) / 2};
    }
    // The list's click as it reaches its parent (its press runs a drag-detect loop on the real
    // pointer, so the notification is sent as the list sends it).
    void Click(int row, int id, UINT keys = 0)
    {
        HWND grid = State().grid;
        if (!(keys & (LVKF_SHIFT | LVKF_CONTROL)))
            ListView_SetItemState(grid, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        ListView_SetItemState(grid, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        NMITEMACTIVATE act = {};
        act.hdr.hwndFrom = grid;
        act.hdr.idFrom = EDCTL_GRID;
        act.hdr.code = NM_CLICK;
        act.iItem = row;
        act.ptAction = CellPoint(row, id);
        act.uKeyFlags = keys;
        SendMessageW(State().window, WM_NOTIFY, EDCTL_GRID, reinterpret_cast<LPARAM>(&act));
        Flush();
    }
    void SelectRows(std::initializer_list<int> rows)
    {
        HWND grid = State().grid;
        ListView_SetItemState(grid, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        for (int r : rows)
            ListView_SetItemState(grid, r, LVIS_SELECTED, LVIS_SELECTED);
        ListView_SetItemState(grid, *rows.begin(), LVIS_FOCUSED, LVIS_FOCUSED);
    }
    // Keys the list hands on to its parent.
    void Key(WORD key, bool ctrl = false)
    {
        SetKeys(ctrl, false, false);
        NMLVKEYDOWN down = {};
        down.hdr.hwndFrom = State().grid;
        down.hdr.idFrom = EDCTL_GRID;
        down.hdr.code = LVN_KEYDOWN;
        down.wVKey = key;
        SendMessageW(State().window, WM_NOTIFY, EDCTL_GRID, reinterpret_cast<LPARAM>(&down));
        SetKeys(false, false, false);
        Flush();
    }
    void Command(int id)
    {
        SendMessageW(State().window, WM_COMMAND, id, 0);
        Flush();
    }
    // A click on a column's header: the list tells its parent.
    void HeaderClick(int id)
    {
        NMLISTVIEW nm = {};
        nm.hdr.hwndFrom = State().grid;
        nm.hdr.idFrom = EDCTL_GRID;
        nm.hdr.code = LVN_COLUMNCLICK;
        nm.iItem = -1;
        nm.iSubItem = Position(id);
        SendMessageW(State().window, WM_NOTIFY, EDCTL_GRID, reinterpret_cast<LPARAM>(&nm));
        Flush();
    }
    // A double-click on the cell, the text typed into its edit and Enter (or Esc).
    void EditCell(int row, int id, const std::wstring& text, bool keep = true)
    {
        HWND grid = State().grid;
        // The edit keeps its text when it loses the focus: the window is made the active one first.
        SetForegroundWindow(GetAncestor(grid, GA_ROOT));
        SetFocus(grid);
        Flush();
        const POINT at = CellPoint(row, id);
        SendMessageW(grid, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        SendMessageW(grid, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        Flush();
        HWND edit = State().edit;
        ASSERT_NE(nullptr, edit) << "the cell opens its edit";
        SetWindowTextW(edit, text.c_str());
        SendMessageW(edit, WM_KEYDOWN, keep ? VK_RETURN : VK_ESCAPE, 1);
        Flush();
        EXPECT_EQ(nullptr, State().edit);
    }
    std::wstring TimeText(int64_t t, bool length = false)
    {
        wchar_t text[128] = {};
        NkNanoTimeToTextN(text, 128, &View()->timeFormat, t, length ? NKTIME_DURATION : 0);
        return text;
    }
    _nkmarker* At(tNKLIST* list, int i) { return static_cast<_nkmarker**>(list->pItems)[i]; }
    void AddMarker(int64_t t)
    {
        TrackView_SetSelectionEx(View(), t, 0, 0);
        SendMessageW(View()->hwnd, WM_COMMAND, ID_INSERT_MARKER, 0);
        Flush();
    }
    // A window docked where earlier windows left it no room gets some: the frame grows below it.
    void GiveTheWindowRoom()
    {
        RECT r = {};
        GetWindowRect(State().window, &r);
        if (r.bottom - r.top >= 200)
            return;
        RECT f = {};
        GetWindowRect(frame_, &f);
        SetWindowPos(frame_, nullptr, 0, 0, f.right - f.left, f.bottom - f.top + 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Flush();
        HWND window = State().window;
        GetWindowRect(window, &r);
        const int width = r.right - r.left, height = r.bottom - r.top;
        if (height < 200)
            SetWindowPos(window, HWND_TOP, 0, 0, width, 300, SWP_NOMOVE | SWP_NOACTIVATE);
        Flush();
    }
    void AddKeyframeMarker(int64_t t)
    {
        TrackView_SetSelectionEx(View(), t, 0, 0);
        SendMessageW(frame_, WM_COMMAND, ID_INSERT_KEYFRAME_MARKER, 0);
        Flush();
    }
    void SetClipboard(UINT format, const void* bytes, size_t size)
    {
        ASSERT_TRUE(OpenClipboard(frame_));
        EmptyClipboard();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
        memcpy(GlobalLock(block), bytes, size);
        GlobalUnlock(block);
        SetClipboardData(format, block);
        CloseClipboard();
    }
    std::vector<uint8_t> ClipboardData(UINT format)
    {
        std::vector<uint8_t> bytes;
        if (!OpenClipboard(frame_))
            return bytes;
        if (HANDLE h = GetClipboardData(format)) {
            const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
            bytes.assign(p, p + GlobalSize(h));
            GlobalUnlock(h);
        }
        CloseClipboard();
        return bytes;
    }
    std::vector<int64_t> Positions(tNKLIST* list)
    {
        std::vector<int64_t> out;
        for (int i = 0; list && i < list->nCount; ++i)
            out.push_back(At(list, i)->nPosition);
        return out;
    }

    HNKMETRIC store_ = nullptr;
    tEDITDETAILSSTATE state_ = {};
};

TEST_F(EditDetails, TheRecordLivesOnTheSlotsItemAndClosingTwiceLeavesNothing)
{
    tDOCKITEM* item = WindowHook_DockItemOfSlot(SLOT_EDITDETAILS);
    ASSERT_NE(nullptr, item);
    ASSERT_NE(nullptr, EditDetails_Get());
    EXPECT_EQ(static_cast<void*>(EditDetails_Get()), WindowHook_DockItemData(item))
        << "the item's data is the window's record";
    EXPECT_EQ(state_.window, WindowHook_DockItemWindow(item));
    EXPECT_EQ(NK_S_OK, EditDetails_Show(frame_, 1));
    Flush();
    EXPECT_EQ(nullptr, EditDetails_Get());
    EXPECT_EQ(nullptr, WindowHook_DockItemOfSlot(SLOT_EDITDETAILS));
    EXPECT_FALSE(EditDetails_GetState(&state_));
    // Opened and closed again, the item and what the window held are freed.
    const int32_t live = Mem_GetLiveCount();
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_EDIT_DETAILS, 0);
    Flush();
    ASSERT_TRUE(EditDetails_GetState(&state_));
    item = WindowHook_DockItemOfSlot(SLOT_EDITDETAILS);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(static_cast<void*>(EditDetails_Get()), WindowHook_DockItemData(item));
    // Asked to show while open, it stays the one window.
    EXPECT_EQ(NK_S_OK, EditDetails_Show(frame_, 0));
    Flush();
    EXPECT_EQ(item, WindowHook_DockItemOfSlot(SLOT_EDITDETAILS));
    EXPECT_EQ(state_.window, State().window);
    EXPECT_EQ(NK_S_OK, EditDetails_Show(frame_, 1));
    Flush();
    EXPECT_EQ(nullptr, EditDetails_Get());
    EXPECT_EQ(live, Mem_GetLiveCount());
}

TEST_F(EditDetails, MarkerCellsEditTheMarkersAsOneUndoStepEach)
{
    AddMarker(2 * kSecond);
    AddMarker(6 * kSecond);
    EXPECT_EQ(EDVIEW_SELECTEDEVENTS, State().view) << "the first view shows the selected events";
    Show(EDVIEW_MARKERS);
    ASSERT_EQ(2, State().rows);
    EXPECT_EQ(TimeText(6 * kSecond), Cell(1, 56));
    struct Row {
        const char* what;
        int row, id;
        std::wstring text;
        int32_t kind;
    };
    const Row rows[] = {
        {"a name", 0, 61, L"Verse", EDITKIND_MARKERNAME},
        {"a position", 1, 56, TimeText(9 * kSecond), EDITKIND_MOVEMARKER},
        {"a name longer than the one before", 0, 61, std::wstring(300, L'n'), EDITKIND_MARKERNAME},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t steps = UndoCount();
        EditCell(r.row, r.id, r.text);
        EXPECT_EQ(steps + 1, UndoCount());
        EXPECT_EQ(r.kind, TopKind());
    }
    tNKLIST* markers = Project_GetMarkers(project_);
    EXPECT_EQ(std::wstring(MARKER_NAME_MAX, L'n'), At(markers, 0)->szName) << "a name is cut to the longest kept";
    EXPECT_EQ(9 * kSecond, At(markers, 1)->nPosition);
    // Esc leaves the cell as it was.
    const uint32_t steps = UndoCount();
    EditCell(0, 61, L"Chorus", false);
    EXPECT_EQ(steps, UndoCount());
    // Undo puts the position back, and the grid follows.
    ASSERT_EQ(NK_S_OK, Undo());
    ASSERT_EQ(NK_S_OK, Undo());
    Flush();
    EXPECT_EQ(6 * kSecond, At(Project_GetMarkers(project_), 1)->nPosition);
    EXPECT_EQ(TimeText(6 * kSecond), Cell(1, 56));
}

TEST_F(EditDetails, ValuesOutOfRangeForTheirColumnAreRefused)
{
    TrackView_SetSelectionEx(View(), 3 * kSecond, 2 * kSecond, 0);
    SendMessageW(View()->hwnd, WM_COMMAND, ID_INSERT_REGION, 0);
    Flush();
    Show(EDVIEW_REGIONS);
    ASSERT_EQ(1, State().rows);
    struct Row {
        const char* what;
        int id;
        std::wstring text;
    };
    const Row rows[] = {
        {"a length of nothing", 59, TimeText(0, true)},
        {"a position that is no time", 57, L"soon"},
        {"a time with more after it", 57, TimeText(4 * kSecond) + L" or so"},
        {"a length with more after it", 59, TimeText(kSecond, true) + L"x"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t steps = UndoCount();
        const size_t told = s_Questions.size();
        EditCell(0, r.id, r.text);
        EXPECT_EQ(told + 1, s_Questions.size()) << "a message says why";
        EXPECT_EQ(steps, UndoCount());
        const _nkmarker* region = At(Project_GetRegions(project_), 0);
        EXPECT_EQ(3 * kSecond, region->nPosition);
        EXPECT_EQ(2 * kSecond, region->nLength);
    }
    // "End" moves the region so that it ends there, its length kept; one before its length moves
    // it to 0.
    EditCell(0, 58, TimeText(9 * kSecond));
    EXPECT_EQ(7 * kSecond, At(Project_GetRegions(project_), 0)->nPosition);
    EXPECT_EQ(2 * kSecond, At(Project_GetRegions(project_), 0)->nLength);
    EXPECT_EQ(EDITKIND_MOVEREGION, TopKind());
    EditCell(0, 58, TimeText(1 * kSecond));
    EXPECT_EQ(0, At(Project_GetRegions(project_), 0)->nPosition);
    EditCell(0, 59, TimeText(4 * kSecond, true));
    EXPECT_EQ(4 * kSecond, At(Project_GetRegions(project_), 0)->nLength);
}

TEST_F(EditDetails, TheSelectedEventsFollowTheTimelineAndMoveTogether)
{
    TrackView_DeselectAllEvents(View());
    TrackView_SelectEvent(View(), a_);
    TrackView_SelectEvent(View(), c_);
    TrackView_CommitEventSelection(View());
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    Flush();
    ASSERT_EQ(2, State().rows);
    EXPECT_EQ(TimeText(4 * kSecond), Cell(1, 4));
    EXPECT_EQ(TimeText(8 * kSecond), Cell(1, 5));
    EXPECT_EQ(L"2", Cell(1, 1));
    EXPECT_EQ(L"1", Cell(1, 26));
    EXPECT_EQ(TimeText(5 * kSecond, true), Cell(0, 30)) << "the take's start in its media";
    // In "Selected Events" a header click does nothing.
    HeaderClick(4);
    EXPECT_EQ(0, State().sortColumn);
    // Both rows selected: a start typed into one moves both, one step.
    SelectRows({0, 1});
    const uint32_t steps = UndoCount();
    EditCell(0, 4, TimeText(12 * kSecond));
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_MOVEEVENTS, TopKind());
    EXPECT_EQ(12 * kSecond, a_->nStart);
    EXPECT_EQ(12 * kSecond, c_->nStart);
    // A locked event takes no edit but its lock.
    Event_SetFlagBits(c_, EVF_LOCK, 1);
    Flush();
    SelectRows({1});
    const int lockedRow = EditDetails_RowObject(0) == c_ ? 0 : 1;
    const POINT at = CellPoint(lockedRow, 4);
    SendMessageW(State().grid, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    Flush();
    EXPECT_EQ(nullptr, State().edit) << "a locked event's start opens no edit";
    EXPECT_EQ(12 * kSecond, c_->nStart);
}

// Select in Media Pool from the Events view: the pool opens with the rows' media selected.
TEST_F(EditDetails, SelectInMediaPoolShowsTheRowsMedia)
{
    Show(EDVIEW_EVENTS);
    ASSERT_EQ(4, State().rows);
    SelectRows({1});
    SendMessageW(State().window, WM_COMMAND, ID_EDIT_SELECT_IN_MEDIA_POOL, 0);
    Flush();
    tMEDIAPOOLSTATE pool;
    ASSERT_TRUE(MediaPoolWnd_GetState(&pool)) << "the Media Pool opens";
    ASSERT_EQ(1, ListView_GetSelectedCount(pool.list));
    const int row = ListView_GetNextItem(pool.list, -1, LVNI_SELECTED);
    ASSERT_GE(row, 0);
    ASSERT_LT(static_cast<size_t>(row), pool.mediaIds.size());
    EXPECT_EQ(media_->nMediaId, pool.mediaIds[static_cast<size_t>(row)]);
}

TEST_F(EditDetails, EventsSortByAColumnAndReverseOnASecondClick)
{
    Show(EDVIEW_EVENTS);
    ASSERT_EQ(4, State().rows) << "every event of every track";
    EXPECT_EQ(1, State().sortColumn) << "\"All fields\" sorts by track";
    auto starts = [this]() {
        std::vector<int64_t> out;
        for (int i = 0; i < State().rows; ++i)
            out.push_back(static_cast<tEVENT*>(EditDetails_RowObject(i))->nStart);
        return out;
    };
    EXPECT_EQ((std::vector<int64_t>{2 * kSecond, 10 * kSecond, 4 * kSecond, 30 * kSecond}), starts());
    HeaderClick(4);
    EXPECT_EQ(4, State().sortColumn);
    EXPECT_EQ(1, State().ascending);
    EXPECT_EQ((std::vector<int64_t>{2 * kSecond, 4 * kSecond, 10 * kSecond, 30 * kSecond}), starts());
    HeaderClick(4);
    EXPECT_EQ(0, State().ascending);
    EXPECT_EQ((std::vector<int64_t>{30 * kSecond, 10 * kSecond, 4 * kSecond, 2 * kSecond}), starts());
    // A check-box column puts the checked rows first.
    Event_SetFlagBits(b_, EVF_MUTE, 1);
    Flush();
    HeaderClick(10);
    EXPECT_EQ(b_, EditDetails_RowObject(0));
    // A new event joins the rows in their order.
    AddEvent(lower_, 1 * kSecond, kSecond);
    Project_OrChanges(project_, PRJCHG_EVENTLIST);
    Flush();
    EXPECT_EQ(5, State().rows);
}

TEST_F(EditDetails, CheckBoxesToggleWithAClickOrSpaceAsOneUndoStep)
{
    Show(EDVIEW_EVENTS);
    const int row = 0;
    ASSERT_EQ(a_, EditDetails_RowObject(row));
    EXPECT_EQ(L"", Cell(row, 10));
    struct Row {
        const char* what;
        int id;
        uint32_t flag;
    };
    const Row rows[] = {{"mute", 10, EVF_MUTE}, {"loop", 16, EVF_LOOP}, {"lock", 12, EVF_LOCK}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t steps = UndoCount();
        Click(row, r.id);
        EXPECT_EQ(r.flag, a_->dwFlags & r.flag);
        EXPECT_EQ(L"X", Cell(row, r.id));
        EXPECT_EQ(steps + 1, UndoCount());
        EXPECT_EQ(EDITKIND_EVENTSWITCHES, TopKind());
    }
    // Locked, the event keeps its mute; Space toggles the lock back.
    Click(row, 10);
    EXPECT_TRUE(a_->dwFlags & EVF_MUTE) << "a locked event's mute does not change";
    Click(row, 12);
    EXPECT_FALSE(a_->dwFlags & EVF_LOCK);
    Key(VK_SPACE);
    EXPECT_TRUE(a_->dwFlags & EVF_LOCK) << "Space toggles the selected cell";
    // "Select" is no edit: the timeline's selection follows, no undo step.
    const uint32_t steps = UndoCount();
    Click(row, 13);
    EXPECT_TRUE(a_->dwFlags & EVF_SELECTED);
    EXPECT_EQ(steps, UndoCount());
    // Undo takes back the lock.
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_FALSE(a_->dwFlags & EVF_LOCK);
}

TEST_F(EditDetails, ATrackNumberOnePastTheLastMovesTheEventToANewTrack)
{
    Show(EDVIEW_EVENTS);
    ASSERT_EQ(a_, EditDetails_RowObject(0));
    const int tracks = Project_GetTracks(project_)->nCount;
    for (const wchar_t* bad : {L"0", L"word", L"9"}) {
        const size_t told = s_Questions.size();
        EditCell(0, 1, bad);
        EXPECT_EQ(told + 1, s_Questions.size()) << "refused: " << static_cast<const void*>(bad);
    }
    EXPECT_EQ(tracks, Project_GetTracks(project_)->nCount);
    EditCell(0, 1, std::to_wstring(tracks + 1));
    ASSERT_EQ(tracks + 1, Project_GetTracks(project_)->nCount);
    tTRACK* made = static_cast<tTRACK**>(Project_GetTracks(project_)->pItems)[tracks];
    EXPECT_EQ(1, Track_GetEventCount(made));
    EXPECT_EQ(EDITKIND_MOVEEVENT, TopKind());
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(tracks, Project_GetTracks(project_)->nCount) << "one step takes back the track and the move";
    EXPECT_EQ(2, Track_GetEventCount(upper_));
}

TEST_F(EditDetails, AFilePathTypedReplacesTheActiveTakesMedia)
{
    Show(EDVIEW_EVENTS);
    ASSERT_EQ(a_, EditDetails_RowObject(0));
    EXPECT_EQ(wav_, Cell(0, 28));
    fixtures::WavSpec wave;
    wave.channels = 1;
    wave.rate = 8000;
    wave.frames = 8000 * 20;
    const std::wstring other = dir_.Path(L"other.wav");
    fixtures::WriteWav(other, wave);
    // The same path again, and a file that is not there: nothing changes.
    uint32_t steps = UndoCount();
    EditCell(0, 28, wav_);
    EXPECT_EQ(steps, UndoCount());
    const size_t told = s_Questions.size();
    EditCell(0, 28, dir_.Path(L"missing.wav"));
    EXPECT_EQ(told + 1, s_Questions.size());
    EXPECT_EQ(media_, a_->pActiveTake->pMedia);
    EditCell(0, 28, other);
    ASSERT_NE(nullptr, a_->pActiveTake);
    EXPECT_EQ(0, _wcsicmp(other.c_str(), a_->pActiveTake->pMedia->szPath));
    EXPECT_EQ(1, Event_GetTakeCount(a_)) << "the old take gives way";
    EXPECT_EQ(5 * kSecond, a_->pActiveTake->nOffset) << "from the old take's offset";
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_ADDTAKE, TopKind());
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(media_, a_->pActiveTake->pMedia);
}

TEST_F(EditDetails, TheCdTrackListShowsTheDiscInCdTime)
{
    tNKLIST* cd = Project_GetCdTracks(project_);
    _nkmarker* made = nullptr;
    ASSERT_EQ(NK_S_OK, MarkerList_Insert(cd, 2 * kSecond, 6 * kSecond, 0, L"Intro", nullptr, &made));
    ASSERT_EQ(NK_S_OK, MarkerList_Insert(cd, 8 * kSecond, 6 * kSecond, 0, nullptr, nullptr, &made));
    ASSERT_EQ(NK_S_OK, MarkerList_Insert(cd, 5 * kSecond, 0, 0, nullptr, nullptr, &made));
    auto* data = static_cast<tMARKERCDDATA*>(Mem_Alloc(sizeof(tMARKERCDDATA)));
    memset(data, 0, sizeof(*data));
    data->dwFlags = 1;
    made->pCdData = data;
    made->dwType = MARKER_TYPE_CD;
    Project_OrChanges(project_, PRJCHG_MARKERS);
    Flush();
    Show(EDVIEW_CDTRACKS);
    ASSERT_EQ(3, State().rows);
    // Time and CD frames from the first track's pregap (it starts at 2 s: no offset).
    EXPECT_EQ(L"1", Cell(0, 73));
    EXPECT_EQ(L"Intro", Cell(0, 75));
    EXPECT_EQ(L"00:00:02:00", Cell(0, 56));
    EXPECT_EQ(L"", Cell(1, 58)) << "an index mark has no end";
    EXPECT_EQ(L"2", Cell(1, 74));
    EXPECT_EQ(L"X", Cell(0, 76)) << "a mark without CD data is protected";
    EXPECT_EQ(L"", Cell(0, 77));
    // Emphasis on: one undo step.
    const uint32_t steps = UndoCount();
    Click(0, 77);
    EXPECT_EQ(L"X", Cell(0, 77));
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_CDITEMTYPE, TopKind());
    // The index mark's boxes are blank and do not toggle.
    Click(1, 76);
    EXPECT_EQ(steps + 1, UndoCount());
    // An ISRC in its standard form is kept, another is refused.
    EditCell(0, 78, L"USABC0412345");
    EXPECT_STREQ(L"USABC0412345", static_cast<tMARKERCDDATA*>(At(cd, 0)->pCdData)->szIsrc);
    const size_t told = s_Questions.size();
    EditCell(0, 78, L"not an isrc");
    EXPECT_EQ(told + 1, s_Questions.size());
    // A copy of the disc's rows holds no rows: pasted, it takes none of the layout away.
    SelectRows({0});
    Command(ID_EDITDETAILS_COPY);
    SelectRows({1});
    const uint32_t before = UndoCount();
    Command(ID_EDITDETAILS_PASTE);
    EXPECT_EQ(3, cd->nCount);
    EXPECT_EQ(before, UndoCount());
    // The CD "Name" column does not sort.
    HeaderClick(75);
    EXPECT_EQ(56, State().sortColumn);
}

TEST_F(EditDetails, TemplatesSaveTheLayoutUnderANameAndBadOnesAreDropped)
{
    Show(EDVIEW_MARKERS);
    const tEDITDETAILSSTATE s = State();
    ASSERT_EQ(2, s.columnCount);
    // The name column dragged shut is left out of the saved template.
    ListView_SetColumnWidth(s.grid, Position(61), 0);
    SetWindowTextW(s.templates, L"  Times only ");
    SendMessageW(s.window, WM_COMMAND, MAKEWPARAM(EDCTL_SAVE, BN_CLICKED), reinterpret_cast<LPARAM>(s.save));
    Flush();
    EXPECT_EQ(1, State().templateIndex) << "the saved template follows the built-in one";
    Choose(s.templates, EDCTL_TEMPLATE, 0);
    EXPECT_EQ(2, State().columnCount);
    Choose(s.templates, EDCTL_TEMPLATE, 1);
    ASSERT_EQ(1, State().columnCount);
    EXPECT_EQ(56, State().columns[0]);
    // The same name in another case overwrites it in place.
    SetWindowTextW(s.templates, L"TIMES ONLY");
    SendMessageW(s.window, WM_COMMAND, MAKEWPARAM(EDCTL_SAVE, BN_CLICKED), reinterpret_cast<LPARAM>(s.save));
    Flush();
    EXPECT_EQ(2, static_cast<int>(SendMessageW(s.templates, CB_GETCOUNT, 0, 0))) << "no second entry";
    // Built-in names are neither saved over nor deleted, whatever their case.
    for (int button : {EDCTL_SAVE, EDCTL_DELETE}) {
        const size_t told = s_Questions.size();
        SetWindowTextW(s.templates, L"all FIELDS");
        SendMessageW(s.window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        Flush();
        EXPECT_EQ(told + 1, s_Questions.size());
    }
    // Deleting needs the exact case.
    SetWindowTextW(s.templates, L"times only");
    SendMessageW(s.window, WM_COMMAND, MAKEWPARAM(EDCTL_DELETE, BN_CLICKED), 0);
    Flush();
    EXPECT_EQ(2, static_cast<int>(SendMessageW(s.templates, CB_GETCOUNT, 0, 0)));
    SetWindowTextW(s.templates, L"TIMES ONLY");
    SendMessageW(s.window, WM_COMMAND, MAKEWPARAM(EDCTL_DELETE, BN_CLICKED), 0);
    Flush();
    EXPECT_EQ(1, static_cast<int>(SendMessageW(s.templates, CB_GETCOUNT, 0, 0)));
    EXPECT_EQ(0, State().templateIndex);
    // A stored template naming a column of another view disappears when chosen.
    HNKMETRIC sub = nullptr;
    ASSERT_EQ(0, NkMetric_OpenSubKey(&sub, store_, L"Edit Details"));
    const int32_t metric = (EDVIEW_MARKERS - 1) * 14;
    const uint8_t forged[] = {0, 0, 0, 0, 1, 0, 0, 0, 4, 0, 96, 0};   // column 4 is an event's
    NkSetMetricString(sub, metric, L"Edited");
    NkSetMetricBinary(sub, metric, forged, sizeof(forged));
    Show(EDVIEW_REGIONS);
    Show(EDVIEW_MARKERS);
    Choose(s.templates, EDCTL_TEMPLATE, 1);
    EXPECT_EQ(0, State().templateIndex) << "\"All fields\" instead";
    EXPECT_EQ(2, State().columnCount);
    EXPECT_NE(0, NkDoesMetricExist(sub, metric, NKMETRIC_TEXT)) << "the bad template is gone from the store";
    NkMetric_Close(sub);
}

TEST_F(EditDetails, MarkerRowsCopyAndPasteThroughTheClipboard)
{
    AddMarker(2 * kSecond);
    AddMarker(6 * kSecond);
    Show(EDVIEW_MARKERS);
    EditCell(1, 61, L"Bridge");
    SelectRows({1});
    Command(ID_EDITDETAILS_COPY);
    const std::vector<uint8_t> copied = ClipboardData(ClipStream_DataFormat());
    ASSERT_GE(copied.size(), sizeof(tCLIPHEADER));
    std::vector<uint8_t> text = ClipboardData(CF_UNICODETEXT);
    EXPECT_NE(std::wstring::npos, std::wstring(reinterpret_cast<const wchar_t*>(text.data())).find(L"Bridge"));
    // Onto the first row: it is replaced by the copy, one step.
    SelectRows({0});
    const uint32_t steps = UndoCount();
    Command(ID_EDITDETAILS_PASTE);
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_PASTEMARKER, TopKind());
    tNKLIST* markers = Project_GetMarkers(project_);
    ASSERT_EQ(2, markers->nCount);
    EXPECT_STREQ(L"Bridge", At(markers, 0)->szName);
    EXPECT_STREQ(L"Bridge", At(markers, 1)->szName);
    // Markers onto regions: refused with a message.
    TrackView_SetSelectionEx(View(), 3 * kSecond, 2 * kSecond, 0);
    SendMessageW(View()->hwnd, WM_COMMAND, ID_INSERT_REGION, 0);
    Flush();
    Show(EDVIEW_REGIONS);
    SelectRows({0});
    size_t told = s_Questions.size();
    Command(ID_EDITDETAILS_PASTE);
    EXPECT_EQ(told + 1, s_Questions.size());
    EXPECT_EQ(1, Project_GetRegions(project_)->nCount);
    // A copy cut short, or with a forged count, changes nothing.
    Show(EDVIEW_MARKERS);
    const std::vector<int64_t> before = Positions(markers);
    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> forged = copied;
    reinterpret_cast<tCLIPHEADER*>(forged.data())->items = 5000;
    const Bad bad[] = {
        {"cut inside the marker", std::vector<uint8_t>(copied.begin(), copied.begin() + sizeof(tCLIPHEADER) + 10)},
        {"a forged count", forged},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        SetClipboard(ClipStream_DataFormat(), b.bytes.data(), b.bytes.size());
        SelectRows({0});
        told = s_Questions.size();
        const uint32_t count = UndoCount();
        Command(ID_EDITDETAILS_PASTE);
        EXPECT_EQ(told + 1, s_Questions.size()) << "a message says the copy cannot be read";
        EXPECT_EQ(count, UndoCount());
        EXPECT_EQ(before, Positions(markers));
    }
    // Delete removes the selected rows, one step.
    SelectRows({0, 1});
    Key(VK_DELETE);
    EXPECT_EQ(0, markers->nCount);
    EXPECT_EQ(EDITKIND_DELETEMARKER, TopKind());
}

TEST_F(EditDetails, CellsPasteDownOneColumnAsOnePasteCellStep)
{
    for (int64_t t : {1, 3, 5})
        AddMarker(t * kSecond);
    Show(EDVIEW_MARKERS);
    const wchar_t lines[] = L"Intro\r\nVerse\r\nOutro\r\nExtra\r\n";
    SetClipboard(CF_UNICODETEXT, lines, sizeof(lines));
    Click(0, 61);
    EXPECT_EQ(Position(61), State().cellColumn);
    const uint32_t steps = UndoCount();
    Key('V', true);
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_PASTECELL, TopKind());
    tNKLIST* markers = Project_GetMarkers(project_);
    ASSERT_EQ(3, markers->nCount) << "a line past the last row makes no row";
    EXPECT_STREQ(L"Intro", At(markers, 0)->szName);
    EXPECT_STREQ(L"Outro", At(markers, 2)->szName);
    // Cells copied from one column paste onto rows only as cells.
    Click(1, 61);
    Key('C', true);
    SelectRows({0});
    Key('A', true);
    EXPECT_EQ(-1, State().cellColumn);
    const size_t told = s_Questions.size();
    Key('V', true);
    EXPECT_EQ(told + 1, s_Questions.size()) << "cells cannot be pasted onto rows";
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_STREQ(L"", At(Project_GetMarkers(project_), 0)->szName) << "undo takes back the whole paste";
}

TEST_F(EditDetails, EventRowsCopiedPasteOntoTheirSourceTracks)
{
    Show(EDVIEW_EVENTS);
    ASSERT_EQ(c_, EditDetails_RowObject(2));
    SelectRows({2});
    Command(ID_EDITDETAILS_COPY);
    // Onto the row of the event at 30 s: that one goes, the copy comes on its source track.
    SelectRows({3});
    const uint32_t steps = UndoCount();
    Command(ID_EDITDETAILS_PASTE);
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_PASTEEVENT, TopKind());
    ASSERT_EQ(2, Track_GetEventCount(lower_));
    EXPECT_EQ(4 * kSecond, Track_GetEvent(lower_, 0)->nStart);
    EXPECT_EQ(4 * kSecond, Track_GetEvent(lower_, 1)->nStart);
    EXPECT_EQ(1, ((Track_GetEvent(lower_, 0)->dwFlags & EVF_SELECTED) ? 1 : 0) + ((Track_GetEvent(lower_, 1)->dwFlags & EVF_SELECTED) ? 1 : 0))
        << "the pasted event is selected";
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(30 * kSecond, Track_GetEvent(lower_, 1)->nStart);
}

} // namespace

// The Keyframes view is not offered in the Show list: a stored view reaches it. Its cells edit the
// keyframe markers, its rows copy, paste and delete, each one undo step of the keyframe kinds.
TEST_F(EditDetails, TheKeyframesViewEditsTheKeyframeMarkersAsOneUndoStepEach)
{
    AddKeyframeMarker(2 * kSecond);
    AddKeyframeMarker(6 * kSecond);
    ASSERT_EQ(2, Project_GetKeyframeMarkers(project_)->nCount);
    EXPECT_EQ(CB_ERR, SendMessageW(State().show, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                   reinterpret_cast<LPARAM>(L"Keyframes")));
    DestroyWindow(State().window);
    Flush();
    g_Prefs.editDetailsView = EDVIEW_KEYFRAMES;
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_EDIT_DETAILS, 0);
    Flush();
    ASSERT_EQ(EDVIEW_KEYFRAMES, State().view);
    ASSERT_EQ(2, State().rows);
    ASSERT_EQ(2, State().columnCount);
    EXPECT_EQ(56, State().columns[0]);
    EXPECT_EQ(61, State().columns[1]);
    EXPECT_EQ(TimeText(6 * kSecond), Cell(1, 56));
    struct Row {
        const char* what;
        int row, id;
        std::wstring text;
        int32_t kind;
    };
    const Row rows[] = {
        {"a name", 0, 61, L"Dissolve", EDITKIND_KEYFRAMENAME},
        {"a position", 1, 56, TimeText(9 * kSecond), EDITKIND_MOVEKEYFRAME},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t steps = UndoCount();
        EditCell(r.row, r.id, r.text);
        EXPECT_EQ(steps + 1, UndoCount());
        EXPECT_EQ(r.kind, TopKind());
    }
    tNKLIST* keys = Project_GetKeyframeMarkers(project_);
    EXPECT_STREQ(L"Dissolve", At(keys, 0)->szName);
    EXPECT_EQ(9 * kSecond, At(keys, 1)->nPosition);
    EXPECT_EQ(0, Project_GetMarkers(project_)->nCount) << "the marker list stays as it was";
    // The first row copied onto the second: one paste step.
    SelectRows({0});
    Command(ID_EDITDETAILS_COPY);
    SelectRows({1});
    uint32_t steps = UndoCount();
    Command(ID_EDITDETAILS_PASTE);
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_PASTEKEYFRAME, TopKind());
    ASSERT_EQ(2, keys->nCount);
    EXPECT_STREQ(L"Dissolve", At(keys, 1)->szName);
    // Delete takes both rows as one step, which undo gives back.
    SelectRows({0, 1});
    Key(VK_DELETE);
    EXPECT_EQ(0, keys->nCount);
    EXPECT_EQ(EDITKIND_DELETEKEYFRAME, TopKind());
    ASSERT_EQ(NK_S_OK, Undo());
    Flush();
    EXPECT_EQ(2, Project_GetKeyframeMarkers(project_)->nCount);
    EXPECT_EQ(2, State().rows);
}

// Files dragged from the shell onto the window open as File > Open opens them.
TEST_F(EditDetails, FilesDroppedOnTheWindowOpen)
{
    fixtures::WavSpec wave;
    wave.channels = 1;
    wave.rate = 8000;
    wave.frames = 8000;
    const std::wstring path = dir_.Path(L"dropped.wav");
    fixtures::WriteWav(path, wave);
    tMEDIA* found = nullptr;
    ASSERT_TRUE(NK_FAILED(MediaPool_Find(&project_->mediaPool, path.c_str(), &found)) || !found);
    GiveTheWindowRoom();
    RECT r = {};
    GetWindowRect(State().window, &r);
    const POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    tNKLIST* list = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(Cmd_AddToOpenList(&list, path.c_str())));
    ASSERT_TRUE(DropSite_DragEnter(g_MainFrame, list, -1));
    EXPECT_EQ(16, DropSite_DragOver(g_MainFrame, list, at.x, at.y)) << "the window takes the drop";
    EXPECT_TRUE(NK_SUCCEEDED(DropSite_Drop(g_MainFrame, list, at.x, at.y, 0)));
    OpenList_Destroy(list);
    Flush();
    found = nullptr;
    EXPECT_TRUE(NK_SUCCEEDED(MediaPool_Find(&project_->mediaPool, path.c_str(), &found)) && found)
        << "the dropped file is in the project";
}

namespace {

// A shell drop as the system hands it over: the files and the point in the window's client area.
HGLOBAL ShellDrop(const std::vector<std::wstring>& paths, POINT at)
{
    size_t chars = 1;
    for (const std::wstring& p : paths)
        chars += p.size() + 1;
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* d = static_cast<DROPFILES*>(GlobalLock(block));
    d->pFiles = sizeof(DROPFILES);
    d->pt = at;
    d->fWide = TRUE;
    auto* text = reinterpret_cast<wchar_t*>(d + 1);
    for (const std::wstring& p : paths) {
        wcscpy(text, p.c_str());
        text += p.size() + 1;
    }
    GlobalUnlock(block);
    return block;
}

// The popup menu that opens next on this thread gets the key of an item's mnemonic once it shows.
struct tMENUKEY {
    wchar_t key;
    bool pressed;
} s_MenuKey;

void CALLBACK PressMenuKey(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND popup = FindWindowW(L"#32768", nullptr);
    if (!popup || !IsWindowVisible(popup))
        return;
    KillTimer(nullptr, id);
    s_MenuKey.pressed = true;
    PostMessageW(popup, WM_CHAR, s_MenuKey.key, 1);
}

} // namespace

// Files dropped from the shell on the window (the system's WM_DROPFILES with its HDROP, which reaches
// the frame) open as File > Open opens them: the media joins the project.
TEST_F(EditDetails, AShellDropOnTheWindowOpensTheFiles)
{
    fixtures::WavSpec wave;
    wave.channels = 1;
    wave.rate = 8000;
    wave.frames = 8000;
    const std::wstring path = dir_.Path(L"shell dropped.wav");
    fixtures::WriteWav(path, wave);
    GiveTheWindowRoom();
    RECT r = {};
    GetWindowRect(State().window, &r);
    POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(frame_, &at);
    SendMessageW(frame_, WM_DROPFILES, reinterpret_cast<WPARAM>(ShellDrop({path}, at)), 0);
    Flush();
    tMEDIA* found = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_Find(&project_->mediaPool, path.c_str(), &found)) && found)
        << "the dropped file is in the project";
    EXPECT_TRUE(s_Boxes.empty());
}

// Select in Media Pool chosen from the Events view's row menu by its key.
TEST_F(EditDetails, SelectInMediaPoolFromTheRowMenu)
{
    Show(EDVIEW_EVENTS);
    ASSERT_EQ(4, State().rows);
    SelectRows({2});
    s_MenuKey = {L'm', false};
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, PressMenuKey);
    NMHDR click = {State().grid, EDCTL_GRID, static_cast<UINT>(NM_RCLICK)};
    SendMessageW(State().window, WM_NOTIFY, EDCTL_GRID, reinterpret_cast<LPARAM>(&click));
    KillTimer(nullptr, timer);
    Flush();
    ASSERT_TRUE(s_MenuKey.pressed) << "the row menu opened";
    tMEDIAPOOLSTATE pool;
    ASSERT_TRUE(MediaPoolWnd_GetState(&pool)) << "the Media Pool opens";
    ASSERT_EQ(1, ListView_GetSelectedCount(pool.list));
    const int row = ListView_GetNextItem(pool.list, -1, LVNI_SELECTED);
    ASSERT_GE(row, 0);
    ASSERT_LT(static_cast<size_t>(row), pool.mediaIds.size());
    EXPECT_EQ(media_->nMediaId, pool.mediaIds[static_cast<size_t>(row)]);
}

// Rows dragged up or down: the rows stay in their order and the selection moves to where they were
// let go.
TEST_F(EditDetails, RowsDraggedMoveTheSelectionAndLeaveTheRowsInPlace)
{
    for (int64_t t : {1, 3, 5, 7, 9})
        AddMarker(t * kSecond);
    Show(EDVIEW_MARKERS);
    ASSERT_EQ(5, State().rows);
    GiveTheWindowRoom();
    // The grid tall enough to show every row and space below them.
    SetWindowPos(State().grid, nullptr, 0, 0, 600, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const std::vector<int64_t> before = Positions(Project_GetMarkers(project_));
    auto selected = [this] {
        std::vector<int> rows;
        for (int i = ListView_GetNextItem(State().grid, -1, LVNI_SELECTED); i >= 0;
             i = ListView_GetNextItem(State().grid, i, LVNI_SELECTED))
            rows.push_back(i);
        return rows;
    };
    // The list's drag notice, then the button let go over a row of the window.
    auto dragTo = [this](int row, bool below) {
        NMLISTVIEW nm = {};
        nm.hdr.hwndFrom = State().grid;
        nm.hdr.idFrom = EDCTL_GRID;
        nm.hdr.code = LVN_BEGINDRAG;
        nm.iItem = ListView_GetNextItem(State().grid, -1, LVNI_SELECTED);
        SendMessageW(State().window, WM_NOTIFY, EDCTL_GRID, reinterpret_cast<LPARAM>(&nm));
        EXPECT_EQ(State().window, GetCapture()) << "the window follows the drag";
        // A row is let go over where it shows.
        ListView_EnsureVisible(State().grid, below ? State().rows - 1 : row, FALSE);
        Flush();
        POINT p = CellPoint(below ? State().rows - 1 : row, 61);
        if (below)
            p.y += 60;
        MapWindowPoints(State().grid, State().window, &p, 1);
        SendMessageW(State().window, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        Flush();
        EXPECT_NE(State().window, GetCapture());
    };
    const uint32_t steps = UndoCount();
    SelectRows({1, 2});
    dragTo(0, false);
    EXPECT_EQ((std::vector<int>{0, 1}), selected()) << "dropped on the first row: the selection starts there";
    dragTo(4, false);
    EXPECT_EQ((std::vector<int>{2, 3}), selected()) << "dropped on a later row: it ends just before it";
    dragTo(0, true);
    EXPECT_EQ((std::vector<int>{3, 4}), selected()) << "below the rows: it ends at the last";
    EXPECT_EQ(before, Positions(Project_GetMarkers(project_)));
    EXPECT_EQ(steps, UndoCount()) << "moving the selection changes nothing";
}

// While the transport plays, the Edit Details command stamps the play position into the current
// row's marker (one step) and moves on to the next row; stopped, it does nothing.
TEST_F(EditDetails, TheDetailsCommandStampsThePlayPositionIntoTheCurrentRow)
{
    AddMarker(12 * kSecond);
    AddMarker(16 * kSecond);
    Show(EDVIEW_MARKERS);
    SelectRows({0});
    uint32_t steps = UndoCount();
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_DETAILS_COMMAND, 0);
    Flush();
    EXPECT_EQ(steps, UndoCount()) << "nothing while stopped";
    EXPECT_EQ(12 * kSecond, At(Project_GetMarkers(project_), 0)->nPosition);
    TrackView_SetSelectionEx(View(), 0, 0, 0);
    SendMessageW(frame_, WM_COMMAND, ID_TRANSPORT_PLAY, 0);
    ASSERT_TRUE(Transport_IsPlaying());
    ASSERT_TRUE(PumpPolling([&] { return View()->playPosition > kSecond / 2; }, 30000)) << "the play line moves";
    steps = UndoCount();
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_DETAILS_COMMAND, 0);
    const int64_t stamped = View()->playPosition;
    SendMessageW(frame_, WM_COMMAND, ID_TRANSPORT_STOP, 0);
    Flush();
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_PASTEMARKER, TopKind());
    tNKLIST* markers = Project_GetMarkers(project_);
    ASSERT_EQ(2, markers->nCount);
    EXPECT_GT(At(markers, 0)->nPosition, 0);
    EXPECT_LE(At(markers, 0)->nPosition, stamped);
    EXPECT_EQ(16 * kSecond, At(markers, 1)->nPosition);
    EXPECT_EQ(1, ListView_GetNextItem(State().grid, -1, LVNI_FOCUSED)) << "the next row is current";
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(12 * kSecond, At(Project_GetMarkers(project_), 0)->nPosition);
}

// The Keyframes view follows the list: a keyframe marker inserted on the timeline shows as a row
// at once, and undo and redo take the row away and give it back.
TEST_F(EditDetails, TheKeyframesViewFollowsInsertsUndoAndRedo)
{
    AddKeyframeMarker(2 * kSecond);
    DestroyWindow(State().window);
    Flush();
    g_Prefs.editDetailsView = EDVIEW_KEYFRAMES;
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_EDIT_DETAILS, 0);
    Flush();
    ASSERT_EQ(EDVIEW_KEYFRAMES, State().view);
    ASSERT_EQ(1, State().rows);
    AddKeyframeMarker(5 * kSecond);
    ASSERT_EQ(2, State().rows);
    EXPECT_EQ(TimeText(5 * kSecond), Cell(1, 56));
    ASSERT_EQ(NK_S_OK, Undo());
    Flush();
    EXPECT_EQ(1, State().rows);
    EXPECT_EQ(TimeText(2 * kSecond), Cell(0, 56));
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_REDO, 1, nullptr, nullptr, nullptr, nullptr));
    Flush();
    EXPECT_EQ(2, State().rows);
    EXPECT_EQ(TimeText(5 * kSecond), Cell(1, 56));
}
