// Edit Details opened from the View menu: the markers, regions, command markers and selected events
// of the project as rows, cells edited in place with the mouse and the keys (each accepted edit one
// undo step, what the project then holds), and values out of range refused with nothing changed.
#include "timeline_tools_fixture.h"

#include <commctrl.h>

#include <string>

#include "editing/edit_details.h"
#include "editing/marker_bar.h"
#include "model/markers.h"
#include "nktime.h"
#include "resources/command_ids.h"

namespace {

class EditDetails : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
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
        TimelineTools::TearDown();
    }
    tEDITDETAILSSTATE State()
    {
        tEDITDETAILSSTATE s = {};
        EditDetails_GetState(&s);
        return s;
    }
    // The "Show:" list picks the view as a user's choice does.
    void Show(int view)
    {
        const tEDITDETAILSSTATE s = State();
        for (int i = 0; i < static_cast<int>(SendMessageW(s.show, CB_GETCOUNT, 0, 0)); ++i)
            if (static_cast<int>(SendMessageW(s.show, CB_GETITEMDATA, i, 0)) == view)
                SendMessageW(s.show, CB_SETCURSEL, i, 0);
        SendMessageW(s.window, WM_COMMAND, MAKEWPARAM(1210, CBN_SELCHANGE), reinterpret_cast<LPARAM>(s.show));
        Flush();
    }
    std::wstring Cell(int row, int column)
    {
        wchar_t text[256] = {};
        LVITEMW item = {};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = 256;
        SendMessageW(State().grid, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        return text;
    }
    // A double-click on the cell, the text typed into its edit and Enter (or Esc).
    void EditCell(int row, int column, const std::wstring& text, bool keep = true)
    {
        HWND grid = State().grid;
        // The edit keeps its text when it loses the focus: the window is made the active one first.
        SetForegroundWindow(GetAncestor(grid, GA_ROOT));
        SetFocus(grid);
        Flush();
        RECT r = {};
        r.top = column;
        r.left = LVIR_LABEL;
        ASSERT_TRUE(SendMessageW(grid, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&r)));
        const LPARAM at = MAKELPARAM(r.left + 4, (r.top + r.bottom) / 2);
        // (The list's press runs a drag-detect loop on the real pointer: the double-click alone.)
        SendMessageW(grid, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        SendMessageW(grid, WM_LBUTTONUP, 0, at);
        Flush();
        HWND edit = State().edit;
        ASSERT_NE(nullptr, edit) << "the cell opens its edit";
        SetWindowTextW(edit, text.c_str());
        SendMessageW(edit, WM_KEYDOWN, keep ? VK_RETURN : VK_ESCAPE, 1);
        Flush();
        EXPECT_EQ(nullptr, State().edit);
    }
    std::wstring TimeText(int64_t t)
    {
        wchar_t text[128] = {};
        NkNanoTimeToTextN(text, 128, &View()->timeFormat, t, 0);
        return text;
    }
    _nkmarker* At(tNKLIST* list, int i) { return static_cast<_nkmarker**>(list->pItems)[i]; }

    tEDITDETAILSSTATE state_ = {};
};

TEST_F(EditDetails, MarkerCellsEditTheMarkersAsOneUndoStepEach)
{
    for (int64_t t : {2 * kSecond, 6 * kSecond}) {
        TrackView_SetSelectionEx(View(), t, 0, 0);
        SendMessageW(View()->hwnd, WM_COMMAND, ID_INSERT_MARKER, 0);
        Flush();
    }
    EXPECT_EQ(EDVIEW_SELECTEDEVENTS, State().view) << "the first view shows the selected events";
    Show(EDVIEW_MARKERS);
    ASSERT_EQ(2, State().rows);
    EXPECT_EQ(L"1", Cell(0, 0));
    EXPECT_EQ(TimeText(6 * kSecond), Cell(1, 1));
    struct Row {
        const char* what;
        int row, column;
        std::wstring text;
        int32_t kind;
    };
    const Row rows[] = {
        {"a name", 0, 2, L"Verse", EDITKIND_MARKERNAME},
        {"a position", 1, 1, TimeText(9 * kSecond), EDITKIND_MOVEMARKER},
        {"a number", 0, 0, L"7", EDITKIND_MARKERNAME},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t steps = UndoCount();
        EditCell(r.row, r.column, r.text);
        EXPECT_EQ(steps + 1, UndoCount());
        EXPECT_EQ(r.kind, TopKind());
        EXPECT_EQ(r.text, Cell(r.row, r.column));
    }
    tNKLIST* markers = Project_GetMarkers(project_);
    EXPECT_STREQ(L"Verse", At(markers, 0)->szName);
    EXPECT_EQ(7u, At(markers, 0)->dwNumber);
    EXPECT_EQ(9 * kSecond, At(markers, 1)->nPosition);
    // Esc leaves the cell as it was.
    const uint32_t steps = UndoCount();
    EditCell(0, 2, L"Chorus", false);
    EXPECT_EQ(steps, UndoCount());
    EXPECT_STREQ(L"Verse", At(markers, 0)->szName);
    // Undo puts the position back, and the grid follows.
    ASSERT_EQ(NK_S_OK, Undo());
    ASSERT_EQ(NK_S_OK, Undo());
    Flush();
    EXPECT_EQ(6 * kSecond, At(Project_GetMarkers(project_), 1)->nPosition);
    EXPECT_EQ(TimeText(6 * kSecond), Cell(1, 1));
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
        int column;
        std::wstring text;
    };
    const Row rows[] = {
        {"an end before the start", 2, TimeText(1 * kSecond)},
        {"a length of nothing", 3, TimeText(0)},
        {"a number past 99", 0, L"150"},
        {"a number that is no number", 0, L"x1"},
        {"a position that is no time", 1, L"soon"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t steps = UndoCount();
        const size_t told = s_Questions.size();
        EditCell(0, r.column, r.text);
        EXPECT_EQ(told + 1, s_Questions.size()) << "a message says why";
        EXPECT_EQ(steps, UndoCount());
        const _nkmarker* region = At(Project_GetRegions(project_), 0);
        EXPECT_EQ(3 * kSecond, region->nPosition);
        EXPECT_EQ(2 * kSecond, region->nLength);
    }
    // A length that fits is taken.
    EditCell(0, 3, TimeText(4 * kSecond));
    EXPECT_EQ(4 * kSecond, At(Project_GetRegions(project_), 0)->nLength);
    EXPECT_EQ(EDITKIND_MOVEREGION, TopKind());
}

TEST_F(EditDetails, TheSelectedEventsAndTheCommandMarkersHaveTheirRows)
{
    // The selected events follow the timeline's selection.
    TrackView_DeselectAllEvents(View());
    TrackView_SelectEvent(View(), a_);
    TrackView_SelectEvent(View(), b_);
    TrackView_CommitEventSelection(View());
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    Flush();
    ASSERT_EQ(2, State().rows);
    EXPECT_EQ(TimeText(10 * kSecond), Cell(1, 1));
    EditCell(0, 4, L"Opening");
    EXPECT_STREQ(L"Opening", a_->pszName);
    // A command marker's type and parameter are cells of their own.
    g_Prefs.showCommandRuler = 1;
    TrackView_SetSelectionEx(View(), 12 * kSecond, 0, 0);
    Flush();
    tNKLIST* commands = Project_GetCommandMarkers(project_);
    _nkmarker* made = nullptr;
    ASSERT_EQ(NK_S_OK, MarkerList_Insert(commands, 12 * kSecond, 0, 0, L"", L"URL:http://a/", &made));
    Project_OrChanges(project_, PRJCHG_MARKERS);
    Flush();
    Show(EDVIEW_COMMANDS);
    ASSERT_EQ(1, State().rows);
    EXPECT_EQ(L"URL", Cell(0, 1));
    const uint32_t steps = UndoCount();
    EditCell(0, 2, L"http://b:8080/");
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_COMMANDPROPS, TopKind());
    EXPECT_STREQ(L"URL:http://b:8080/", At(commands, 0)->pszSecond);
}

} // namespace
