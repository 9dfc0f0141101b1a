// The marker bar, the command bar and the keyframe bar of the main timeline: markers, regions,
// command and keyframe markers inserted, renamed, deleted and dragged with the mouse and the keys,
// each one undo step, and what the saved project file holds afterwards.
#include "timeline_tools_fixture.h"
#include "view_picture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "editing/command_props.h"
#include "editing/event_menu.h"
#include "editing/marker_bar.h"
#include "editing/snap.h"
#include "framework/mem.h"
#include "model/markers.h"
#include "persist/chunk_ids.h"
#include "persist/persist.h"
#include "render/cd.h"
#include "resources/command_ids.h"
#include "shell/extctl_trackview.h"
#include "timeline/timeline.h"
#include "tracks/header_commands.h"
#include "tracks/track_selection.h"
#include "../persist/persist_fixture.h"

namespace {

std::wstring s_NextName;   // what the in-place edit answers
bool s_EditOpened = false;

struct tSAVED {
    int64_t position, length;
    uint32_t number;
    std::wstring name, second;
};

class MarkerBars : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        savedEdit_ = g_InPlaceEditHook;
        s_NextName.clear();
        s_EditOpened = false;
        // Command Properties answers OK with what it was given.
        g_CommandPropertiesHook = [](HWND, tCMDPROPS*) { return NK_S_OK; };
        g_InPlaceEditHook = [](const RECT*, wchar_t* text, int capacity) {
            s_EditOpened = true;
            if (s_NextName.empty())
                return false;
            wcsncpy(text, s_NextName.c_str(), capacity - 1);
            text[capacity - 1] = 0;
            return true;
        };
    }
    void TearDown() override
    {
        g_InPlaceEditHook = savedEdit_;
        g_CommandPropertiesHook = nullptr;
        TimelineTools::TearDown();
    }

    void Command(UINT id)
    {
        SendMessageW(View()->hwnd, WM_COMMAND, id, 0);
        Flush();
    }
    void Key(UINT vk)
    {
        SendMessageW(View()->hwnd, WM_KEYDOWN, vk, 1);
        SendMessageW(View()->hwnd, WM_KEYUP, vk, 0xC0000001);
        Flush();
    }
    void CursorAt(int64_t t)
    {
        TrackView_SetSelectionEx(View(), t, 0, 0);
        Flush();
    }
    // A point on an item's glyph (a region's end glyph with end).
    POINT GlyphOf(int pane, int64_t t, bool end = false)
    {
        const RECT& r = View()->panes[pane]->rect;
        return {X(t) + (end ? -3 : 3), r.top + 5};
    }

    // The project written to a file and read back: the items of one of its lists.
    std::vector<tSAVED> Saved(tNKLIST* (*listOf)(tPROJECT*))
    {
        const std::wstring path = dir_.Path(L"markers.tov");
        undotest::SavedImage(project_, path);
        tPROJECT* back = persisttest::NewEmptyProject();
        EXPECT_NE(nullptr, back);
        std::vector<tSAVED> out;
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, h);
        CFileHandleStream* stream = FileStream_Construct(nullptr);
        FileStream_SetHandle(stream, h);
        EXPECT_TRUE(NK_SUCCEEDED(ProjectFile_Read(h, FileStream_AsIStream(stream), back, nullptr, nullptr, nullptr)));
        FileStream_AsIStream(stream)->Release();
        CloseHandle(h);
        tNKLIST* list = listOf(back);
        for (int i = 0; list && i < list->nCount; ++i) {
            const _nkmarker* m = static_cast<_nkmarker**>(list->pItems)[i];
            out.push_back({m->nPosition, m->nLength, m->dwNumber, m->szName, m->pszSecond ? m->pszSecond : L""});
        }
        Project_Destroy(back);
        return out;
    }
    _nkmarker* First(tNKLIST* list) { return list && list->nCount ? static_cast<_nkmarker**>(list->pItems)[0] : nullptr; }
    _nkmarker* At(tNKLIST* list, int i) { return static_cast<_nkmarker**>(list->pItems)[i]; }

    bool (*savedEdit_)(const RECT*, wchar_t*, int) = nullptr;
};

TEST_F(MarkerBars, InsertCommandsMakeOneUndoStepEachAndTheSavedFileHoldsThem)
{
    struct Row {
        const char* what;
        UINT id;
        int64_t cursor, selection;
        int32_t kind;
        tNKLIST* (*list)(tPROJECT*);
        int64_t position, length;
    };
    const Row rows[] = {
        {"marker at the cursor", ID_INSERT_MARKER, 3 * kSecond, 0, EDITKIND_INSERTMARKER, Project_GetMarkers, 3 * kSecond, 0},
        {"region of the selection", ID_INSERT_REGION, 7 * kSecond, -2 * kSecond, EDITKIND_INSERTREGION, Project_GetRegions,
         5 * kSecond, 2 * kSecond},
        {"command marker at the cursor", ID_INSERT_COMMAND, 9 * kSecond, 0, EDITKIND_INSERTCOMMAND,
         Project_GetCommandMarkers, 9 * kSecond, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TrackView_SetSelectionEx(View(), r.cursor, r.selection, 0);
        Flush();
        const uint32_t before = UndoCount();
        // Insert > Command comes through the frame's menu; the others through the timeline's.
        if (r.id == ID_INSERT_COMMAND)
            SendMessageW(frame_, WM_COMMAND, r.id, 0);
        else
            SendMessageW(View()->hwnd, WM_COMMAND, r.id, 0);
        Flush();
        EXPECT_EQ(before + 1, UndoCount());
        EXPECT_EQ(r.kind, TopKind());
        const std::vector<tSAVED> saved = Saved(r.list);
        ASSERT_EQ(1u, saved.size());
        EXPECT_EQ(r.position, saved[0].position);
        EXPECT_EQ(r.length, saved[0].length);
        // A second insert at the same place makes nothing.
        SendMessageW(r.id == ID_INSERT_COMMAND ? frame_ : View()->hwnd, WM_COMMAND, r.id, 0);
        Flush();
        EXPECT_EQ(before + 1, UndoCount());
        EXPECT_EQ(1, r.list(project_)->nCount);
    }
    // A new marker opens its name's edit at once (cancelled here: no step); markers and regions
    // share their numbers; a command marker starts as a URL with no parameter.
    EXPECT_TRUE(s_EditOpened);
    EXPECT_EQ(L"", Saved(Project_GetMarkers)[0].name);
    EXPECT_EQ(1u, Saved(Project_GetMarkers)[0].number);
    EXPECT_EQ(2u, Saved(Project_GetRegions)[0].number);
    EXPECT_EQ(L"URL:", Saved(Project_GetCommandMarkers)[0].second);
    // The command bar shows above the marker bar once it has an item.
    EXPECT_GT(View()->panes[TVP_MARKERBAR2]->height, 0);
    EXPECT_LT(View()->panes[TVP_MARKERBAR2]->rect.top, View()->panes[TVP_MARKERBAR]->rect.top);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(0, Project_GetMarkers(project_)->nCount);
    EXPECT_EQ(0, Project_GetRegions(project_)->nCount);
    EXPECT_EQ(0, Project_GetCommandMarkers(project_)->nCount);
    EXPECT_EQ(0, View()->panes[TVP_MARKERBAR2]->height) << "an empty command bar hides";
}

TEST_F(MarkerBars, DragsMoveMarkersRegionEdgesAndCommandsAsOneUndoStepEach)
{
    CursorAt(3 * kSecond);
    Command(ID_INSERT_MARKER);
    TrackView_SetSelectionEx(View(), 5 * kSecond, 2 * kSecond, 0);
    Command(ID_INSERT_REGION);
    CursorAt(12 * kSecond);
    SendMessageW(frame_, WM_COMMAND, ID_INSERT_COMMAND, 0);
    Flush();
    ASSERT_EQ(1, Project_GetMarkers(project_)->nCount);
    ASSERT_EQ(1, Project_GetRegions(project_)->nCount);
    ASSERT_EQ(1, Project_GetCommandMarkers(project_)->nCount);
    const int64_t slack = PixelTime(1);
    struct Row {
        const char* what;
        int pane;
        int64_t grab;
        bool end;
        int64_t by;
        int32_t kind;
        tNKLIST* (*list)(tPROJECT*);
        int64_t position, length;
    };
    const Row rows[] = {
        {"marker", TVP_MARKERBAR, 3 * kSecond, false, 2 * kSecond, EDITKIND_MOVEMARKER, Project_GetMarkers, 5 * kSecond, 0},
        {"region end", TVP_MARKERBAR, 7 * kSecond, true, 2 * kSecond, EDITKIND_MOVEREGION, Project_GetRegions, 5 * kSecond,
         4 * kSecond},
        {"region start past its end stops there", TVP_MARKERBAR, 5 * kSecond, false, 6 * kSecond, EDITKIND_MOVEREGION,
         Project_GetRegions, 7 * kSecond, 0},
        {"command marker", TVP_MARKERBAR2, 12 * kSecond, false, -4 * kSecond, EDITKIND_MOVECOMMAND,
         Project_GetCommandMarkers, 8 * kSecond, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const _nkmarker* before = First(r.list(project_));
        ASSERT_NE(nullptr, before);
        const int64_t oldPosition = before->nPosition, oldLength = before->nLength;
        const uint32_t steps = UndoCount();
        const POINT p = GlyphOf(r.pane, r.grab, r.end);
        Drag(p.x, p.y, p.x + X(r.grab + r.by) - X(r.grab), p.y);
        EXPECT_EQ(steps + 1, UndoCount());
        EXPECT_EQ(r.kind, TopKind());
        const std::vector<tSAVED> saved = Saved(r.list);
        ASSERT_EQ(1u, saved.size());
        EXPECT_NEAR(static_cast<double>(r.position), static_cast<double>(saved[0].position), static_cast<double>(slack));
        EXPECT_NEAR(static_cast<double>(r.length), static_cast<double>(saved[0].length), static_cast<double>(slack));
        ASSERT_EQ(NK_S_OK, Undo());
        const _nkmarker* undone = First(r.list(project_));
        ASSERT_NE(nullptr, undone);
        EXPECT_EQ(oldPosition, undone->nPosition);
        EXPECT_EQ(oldLength, undone->nLength);
        // Redone and undone again: the next row starts from the inserted item.
    }
    // Esc during a drag puts the marker back and leaves no undo step.
    const uint32_t steps = UndoCount();
    const POINT p = GlyphOf(TVP_MARKERBAR, 3 * kSecond);
    Hold(p.x, p.y, p.x + 80, p.y);
    EXPECT_NE(3 * kSecond, First(Project_GetMarkers(project_))->nPosition);
    Key(VK_ESCAPE);
    Mouse(WM_LBUTTONUP, p.x + 80, p.y);
    Flush();
    EXPECT_EQ(3 * kSecond, First(Project_GetMarkers(project_))->nPosition);
    EXPECT_EQ(steps, UndoCount());
    EXPECT_EQ(3 * kSecond, Saved(Project_GetMarkers)[0].position);
}

TEST_F(MarkerBars, MarkerNumberKeysGoToTheirMarkerOrRegion)
{
    CursorAt(3 * kSecond);
    Command(ID_INSERT_MARKER);   // number 1
    TrackView_SetSelectionEx(View(), 5 * kSecond, 2 * kSecond, 0);
    Command(ID_INSERT_REGION);   // number 2
    CursorAt(15 * kSecond);
    Key('1');
    EXPECT_EQ(3 * kSecond, View()->cursor);
    EXPECT_EQ(0, View()->selectionLength);
    Key('2');
    EXPECT_EQ(5 * kSecond, std::min(View()->cursor, View()->cursor + View()->selectionLength));
    EXPECT_EQ(2 * kSecond, std::llabs(View()->selectionLength));
    // No marker 9: the cursor stays.
    CursorAt(15 * kSecond);
    Key('9');
    EXPECT_EQ(15 * kSecond, View()->cursor);
}

TEST_F(MarkerBars, RenameAndDeleteAreOneUndoStepAndALongNameIsCut)
{
    CursorAt(3 * kSecond);
    s_NextName.assign(100000, L'x');
    uint32_t steps = UndoCount();
    Command(ID_INSERT_MARKER);
    // The insertion and the name typed into the edit it opens: two steps.
    EXPECT_EQ(steps + 2, UndoCount());
    EXPECT_EQ(EDITKIND_MARKERNAME, TopKind());
    ASSERT_EQ(1u, Saved(Project_GetMarkers).size());
    EXPECT_EQ(static_cast<size_t>(MARKER_NAME_MAX), Saved(Project_GetMarkers)[0].name.size());
    // A double-click on the glyph renames in place.
    s_NextName = L"Verse";
    steps = UndoCount();
    const POINT p = GlyphOf(TVP_MARKERBAR, 3 * kSecond);
    Mouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, p.x, p.y);
    Mouse(WM_LBUTTONDBLCLK, p.x, p.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, p.x, p.y);
    Flush();
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_MARKERNAME, TopKind());
    EXPECT_EQ(L"Verse", Saved(Project_GetMarkers)[0].name);
    // The clicked marker is selected: Delete on the bar's command removes it.
    steps = UndoCount();
    Command(ID_MARKERBAR_DELETE);
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_DELETEMARKER, TopKind());
    EXPECT_TRUE(Saved(Project_GetMarkers).empty());
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(L"Verse", Saved(Project_GetMarkers)[0].name);
}

TEST_F(MarkerBars, ThePopupMenusInsertGoToAndDeleteEachAsOneUndoStep)
{
    static UINT s_Answer = 0;
    static int s_Items = 0;
    g_TrackViewTrackPopup = [](HMENU menu, UINT, int, int, HWND) {
        s_Items = GetMenuItemCount(menu);
        return s_Answer;
    };
    const RECT& bar = View()->panes[TVP_MARKERBAR]->rect;
    // An empty spot of the bar: the insert menu.
    CursorAt(6 * kSecond);
    s_Answer = ID_INSERT_MARKER;
    RightClickAt(View()->hwnd, X(2 * kSecond), bar.top + 3);
    Flush();
    EXPECT_EQ(6, s_Items);
    ASSERT_EQ(1, Project_GetMarkers(project_)->nCount);
    EXPECT_EQ(6 * kSecond, First(Project_GetMarkers(project_))->nPosition);
    s_Answer = ID_INSERT_COMMAND;
    CursorAt(8 * kSecond);
    RightClickAt(View()->hwnd, X(2 * kSecond), View()->panes[TVP_MARKERBAR]->rect.top + 3);
    Flush();
    ASSERT_EQ(1, Project_GetCommandMarkers(project_)->nCount);
    // The marker's menu: go to, then delete.
    CursorAt(15 * kSecond);
    const POINT p = GlyphOf(TVP_MARKERBAR, 6 * kSecond);
    s_Answer = ID_MARKERBAR_GOTO;
    RightClickAt(View()->hwnd, p.x, p.y);
    Flush();
    EXPECT_EQ(6 * kSecond, View()->cursor);
    const uint32_t steps = UndoCount();
    s_Answer = ID_MARKERBAR_DELETE;
    RightClickAt(View()->hwnd, p.x, p.y);
    Flush();
    EXPECT_EQ(0, Project_GetMarkers(project_)->nCount);
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_DELETEMARKER, TopKind());
    // The command marker's own menu deletes it from the command bar.
    const POINT c = GlyphOf(TVP_MARKERBAR2, 8 * kSecond);
    RightClickAt(View()->hwnd, c.x, c.y);
    Flush();
    EXPECT_EQ(0, Project_GetCommandMarkers(project_)->nCount);
    EXPECT_EQ(EDITKIND_DELETECOMMAND, TopKind());
    g_TrackViewTrackPopup = nullptr;
}

TEST_F(MarkerBars, DeleteAllAndDeleteAllInSelectionAreOneUndoStepEach)
{
    static UINT s_Answer = 0;
    static bool s_InSelectionEnabled = false;
    g_TrackViewTrackPopup = [](HMENU menu, UINT, int, int, HWND) {
        s_InSelectionEnabled = !(GetMenuState(menu, ID_MARKERBAR_DELETE_ALL_IN_SELECTION, MF_BYCOMMAND) & MF_GRAYED);
        return s_Answer;
    };
    g_Prefs.renameNewMarkers = 0;
    for (int64_t t : {2 * kSecond, 6 * kSecond, 9 * kSecond}) {
        CursorAt(t);
        Command(ID_INSERT_MARKER);
    }
    TrackView_SetSelectionEx(View(), 3 * kSecond, 2 * kSecond, 0);
    Command(ID_INSERT_REGION);   // 3-5 s: it only ends inside the selection below
    ASSERT_EQ(3, Project_GetMarkers(project_)->nCount);
    ASSERT_EQ(1, Project_GetRegions(project_)->nCount);
    const RECT& bar = View()->panes[TVP_MARKERBAR]->rect;
    // Without a time selection the item is greyed.
    CursorAt(15 * kSecond);
    s_Answer = 0;
    RightClickAt(View()->hwnd, X(12 * kSecond), bar.top + 3);
    Flush();
    EXPECT_FALSE(s_InSelectionEnabled);
    // The selection 4-6 s: the region ending inside it and the marker exactly at its end go.
    TrackView_SetSelectionEx(View(), 4 * kSecond, 2 * kSecond, 0);
    Flush();
    uint32_t steps = UndoCount();
    s_Answer = ID_MARKERBAR_DELETE_ALL_IN_SELECTION;
    RightClickAt(View()->hwnd, X(12 * kSecond), bar.top + 3);
    Flush();
    EXPECT_TRUE(s_InSelectionEnabled);
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_DELETEMARKER, TopKind());
    std::vector<tSAVED> markers = Saved(Project_GetMarkers);
    ASSERT_EQ(2u, markers.size());
    EXPECT_EQ(2 * kSecond, markers[0].position);
    EXPECT_EQ(9 * kSecond, markers[1].position);
    EXPECT_TRUE(Saved(Project_GetRegions).empty());
    // Undo brings back both lists at once.
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(3, Project_GetMarkers(project_)->nCount);
    EXPECT_EQ(1, Project_GetRegions(project_)->nCount);
    // Delete All empties the bar in one step; the command bar keeps its own items.
    CursorAt(12 * kSecond);
    SendMessageW(frame_, WM_COMMAND, ID_INSERT_COMMAND, 0);
    Flush();
    steps = UndoCount();
    s_Answer = ID_MARKERBAR_DELETE_ALL;
    RightClickAt(View()->hwnd, X(12 * kSecond), View()->panes[TVP_MARKERBAR]->rect.top + 3);
    Flush();
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_TRUE(Saved(Project_GetMarkers).empty());
    EXPECT_TRUE(Saved(Project_GetRegions).empty());
    EXPECT_EQ(1u, Saved(Project_GetCommandMarkers).size());
    // On the command bar's empty spot it takes the command markers only.
    s_Answer = ID_MARKERBAR_DELETE_ALL;
    RightClickAt(View()->hwnd, X(3 * kSecond), View()->panes[TVP_MARKERBAR2]->rect.top + 3);
    Flush();
    EXPECT_EQ(EDITKIND_DELETECOMMAND, TopKind());
    EXPECT_TRUE(Saved(Project_GetCommandMarkers).empty());
    g_TrackViewTrackPopup = nullptr;
}

TEST_F(MarkerBars, SeveralSelectedMarkersMoveTogetherAndStayInTheTimeline)
{
    g_Prefs.renameNewMarkers = 0;
    for (int64_t t : {2 * kSecond, 4 * kSecond, 8 * kSecond}) {
        CursorAt(t);
        Command(ID_INSERT_MARKER);
    }
    TrackView_SetSelectionEx(View(), 10 * kSecond, 2 * kSecond, 0);
    Command(ID_INSERT_REGION);   // 10-12 s
    // A click selects the marker at 2 s; Ctrl+click adds the region, Ctrl+click on 4 s the marker.
    const POINT first = GlyphOf(TVP_MARKERBAR, 2 * kSecond);
    Mouse(WM_LBUTTONDOWN, first.x, first.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, first.x, first.y);
    for (int64_t t : {10 * kSecond, 4 * kSecond}) {
        const POINT p = GlyphOf(TVP_MARKERBAR, t);
        Mouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON | MK_CONTROL);
        Mouse(WM_LBUTTONUP, p.x, p.y, MK_CONTROL);
    }
    Flush();
    const int64_t slack = PixelTime(1);
    struct Row {
        const char* what;
        int64_t by;
        int64_t markers[3], region;
    };
    // Dragging the marker at 4 s: all three move alike; the earliest stops at 0 and holds the rest.
    const Row rows[] = {
        {"three seconds right", 3 * kSecond, {5 * kSecond, 7 * kSecond, 8 * kSecond}, 13 * kSecond},
        {"far left stops at 0", -10 * kSecond, {0, 2 * kSecond, 8 * kSecond}, 8 * kSecond},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t steps = UndoCount();
        const POINT p = GlyphOf(TVP_MARKERBAR, 4 * kSecond);
        Drag(p.x, p.y, p.x + X(4 * kSecond + r.by) - X(4 * kSecond), p.y);
        EXPECT_EQ(steps + 1, UndoCount());
        EXPECT_EQ(EDITKIND_MOVEMARKER, TopKind());
        const std::vector<tSAVED> markers = Saved(Project_GetMarkers);
        ASSERT_EQ(3u, markers.size());
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(static_cast<double>(r.markers[i]), static_cast<double>(markers[i].position),
                        static_cast<double>(slack)) << i;
        const std::vector<tSAVED> regions = Saved(Project_GetRegions);
        ASSERT_EQ(1u, regions.size());
        EXPECT_NEAR(static_cast<double>(r.region), static_cast<double>(regions[0].position), static_cast<double>(slack));
        EXPECT_EQ(2 * kSecond, regions[0].length) << "a region moved along keeps its length";
        ASSERT_EQ(NK_S_OK, Undo());
        EXPECT_EQ(4 * kSecond, static_cast<_nkmarker**>(Project_GetMarkers(project_)->pItems)[1]->nPosition);
        EXPECT_EQ(10 * kSecond, First(Project_GetRegions(project_))->nPosition);
        // The undo images are new records: select the same items again.
        for (tNKLIST* list : {Project_GetMarkers(project_), Project_GetRegions(project_)})
            for (int i = 0; i < list->nCount; ++i) {
                _nkmarker* m = static_cast<_nkmarker**>(list->pItems)[i];
                m->wFlags = static_cast<uint16_t>(m->nPosition == 8 * kSecond ? m->wFlags & ~4 : m->wFlags | 4);
            }
    }
}

TEST_F(MarkerBars, TheLoopBandDragsTheLoopRegionAndItsEdges)
{
    g_Prefs.selectionMode = 0;
    const tTVPANE* bar = View()->panes[TVP_MARKERBAR];
    const int y = bar->rect.top + bar->height - 3;
    const int64_t slack = PixelTime(1);
    struct Row {
        const char* what;
        int64_t start, length;   // before
        int64_t grab, by;
        uint32_t part;
        int64_t wantStart, wantLength;
    };
    const Row rows[] = {
        {"the middle moves the region", 4 * kSecond, 4 * kSecond, 6 * kSecond, 2 * kSecond, MBP_LOOP, 6 * kSecond,
         4 * kSecond},
        {"the start handle keeps the end", 4 * kSecond, 4 * kSecond, 4 * kSecond, -2 * kSecond, MBP_LOOPSTART,
         2 * kSecond, 6 * kSecond},
        {"a start pulled through the end pulls the end on", 4 * kSecond, 4 * kSecond, 4 * kSecond, 6 * kSecond,
         MBP_LOOPSTART, 8 * kSecond, 2 * kSecond},
        {"the end handle", 4 * kSecond, 4 * kSecond, 8 * kSecond, 3 * kSecond, MBP_LOOPEND, 4 * kSecond, 7 * kSecond},
        {"an empty region opens to the right from its start handle", 5 * kSecond, 0, 5 * kSecond, 2 * kSecond,
         MBP_LOOPSTART, 5 * kSecond, 2 * kSecond},
        {"and to the left", 5 * kSecond, 0, 5 * kSecond, -2 * kSecond, MBP_LOOPSTART, 3 * kSecond, 2 * kSecond},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TrackView_SetLoopRegion(View(), r.start, r.length);
        TrackView_SetSelectionEx(View(), 15 * kSecond, 0, 0);
        Flush();
        const int x = X(r.grab) + (r.part == MBP_LOOPEND ? -1 : r.part == MBP_LOOPSTART ? 1 : 0);
        EXPECT_EQ(r.part, Part(x, y));
        const uint32_t steps = UndoCount();
        Drag(x, y, x + X(r.grab + r.by) - X(r.grab), y);
        EXPECT_NEAR(static_cast<double>(r.wantStart), static_cast<double>(View()->loopStart), static_cast<double>(slack));
        EXPECT_NEAR(static_cast<double>(r.wantLength), static_cast<double>(View()->loopLength),
                    static_cast<double>(2 * slack));
        EXPECT_EQ(15 * kSecond, View()->cursor) << "the selection stays while the modes are apart";
        EXPECT_EQ(steps, UndoCount()) << "the loop region is no project change";
    }
    // Esc puts the region back.
    TrackView_SetLoopRegion(View(), 4 * kSecond, 4 * kSecond);
    Flush();
    Hold(X(6 * kSecond), y, X(9 * kSecond), y);
    EXPECT_NE(4 * kSecond, View()->loopStart);
    Key(VK_ESCAPE);
    Mouse(WM_LBUTTONUP, X(9 * kSecond), y);
    Flush();
    EXPECT_EQ(4 * kSecond, View()->loopStart);
    EXPECT_EQ(4 * kSecond, View()->loopLength);
    // The handles' caps are drawn at both ends, and an empty region still shows where it is.
    {
        frametest::ViewPicture picture(View());
        picture.Paint();
        EXPECT_EQ(NkGetUIColor(152) & 0xffffff, picture.At(X(4 * kSecond) + 1, y));
        EXPECT_EQ(NkGetUIColor(152) & 0xffffff, picture.At(X(8 * kSecond) - 2, y));
        TrackView_SetLoopRegion(View(), 12 * kSecond, 0);
        picture.Paint();
        EXPECT_EQ(NkGetUIColor(152) & 0xffffff, picture.At(X(12 * kSecond), y));
        TrackView_SetLoopRegion(View(), 4 * kSecond, 4 * kSecond);
        Flush();
    }
    // With loop and selection linked, the selection follows with the cursor at the dragged end.
    g_Prefs.selectionMode = 2;
    TrackView_SetSelectionEx(View(), 4 * kSecond, 4 * kSecond, 0);
    Flush();
    const int x = X(8 * kSecond) - 1;
    Drag(x, y, x + X(10 * kSecond) - X(8 * kSecond), y);
    EXPECT_NEAR(6.0 * kSecond, static_cast<double>(View()->loopLength), static_cast<double>(2 * slack));
    EXPECT_NEAR(10.0 * kSecond, static_cast<double>(View()->cursor), static_cast<double>(2 * slack));
    EXPECT_EQ(-View()->loopLength, View()->selectionLength);
}

TEST_F(MarkerBars, MarkInAndMarkOutSetTheLoopRegionOrTheLinkedSelection)
{
    g_Prefs.selectionMode = 0;
    struct Row {
        const char* what;
        UINT key;
        int64_t cursor, start, length;   // the cursor and the loop region before
        int64_t wantStart, wantLength;
    };
    const Row rows[] = {
        {"in before the end keeps the end", 'I', 2 * kSecond, 4 * kSecond, 4 * kSecond, 2 * kSecond, 6 * kSecond},
        {"in past the end keeps the length", 'I', 10 * kSecond, 4 * kSecond, 4 * kSecond, 10 * kSecond, 4 * kSecond},
        {"out after the start", 'O', 12 * kSecond, 4 * kSecond, 4 * kSecond, 4 * kSecond, 8 * kSecond},
        {"out before the start keeps the length", 'O', 6 * kSecond, 10 * kSecond, 2 * kSecond, 4 * kSecond,
         2 * kSecond},
        {"out near 0 starts at 0", 'O', 1 * kSecond, 10 * kSecond, 3 * kSecond, 0, 1 * kSecond},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TrackView_SetLoopRegion(View(), r.start, r.length);
        CursorAt(r.cursor);
        SetFocus(View()->hwnd);
        Key(r.key);
        EXPECT_EQ(r.wantStart, View()->loopStart);
        EXPECT_EQ(r.wantLength, View()->loopLength);
        EXPECT_EQ(r.cursor, View()->cursor);
    }
    // Linked (mode 1) with the cursor at a selection's start: Mark Out there empties it.
    g_Prefs.selectionMode = 1;
    TrackView_SetSelectionEx(View(), 4 * kSecond, 3 * kSecond, 0);
    Flush();
    Key('O');
    EXPECT_EQ(0, View()->selectionLength);
    EXPECT_EQ(4 * kSecond, View()->cursor);
    EXPECT_EQ(0, View()->loopLength);
}

TEST_F(MarkerBars, TheCdBarShowsTheDiscLayoutWhileItHasItems)
{
    tNKLIST* cd = Project_GetCdTracks(project_);
    ASSERT_NE(nullptr, cd);
    EXPECT_EQ(0, View()->panes[TVP_MARKERBAR3]->height) << "no disc layout, no bar";
    // Two tracks, 2-8 s and 8-14 s, with an index mark at 5 s in the first.
    _nkmarker* made = nullptr;
    ASSERT_EQ(NK_S_OK, MarkerList_Insert(cd, 2 * kSecond, 6 * kSecond, 0, L"Intro", nullptr, &made));
    ASSERT_EQ(NK_S_OK, MarkerList_Insert(cd, 8 * kSecond, 6 * kSecond, 0, nullptr, nullptr, &made));
    ASSERT_EQ(NK_S_OK, MarkerList_Insert(cd, 5 * kSecond, 0, 0, nullptr, nullptr, &made));
    auto* data = static_cast<tMARKERCDDATA*>(Mem_Alloc(sizeof(tMARKERCDDATA)));
    ASSERT_NE(nullptr, data);
    memset(data, 0, sizeof(*data));
    data->dwFlags = 1;
    made->pCdData = data;
    made->dwType = MARKER_TYPE_CD;
    Project_OrChanges(project_, PRJCHG_MARKERS);
    Flush();
    const tTVPANE* bar = View()->panes[TVP_MARKERBAR3];
    ASSERT_GT(bar->height, 0);
    EXPECT_LT(bar->rect.top, View()->panes[TVP_MARKERBAR]->rect.top) << "above the marker bar";
    struct Row {
        const char* what;
        int x;
        uint32_t part;
    };
    const int y = bar->rect.top + 5;
    const Row rows[] = {
        {"a track's start", X(2 * kSecond) + 3, MBP_REGIONSTART},
        {"its index mark", X(5 * kSecond) + 3, MBP_MARKER},
        {"the second track's end", X(14 * kSecond) - 3, MBP_REGIONEND},
        {"between items", X(11 * kSecond), 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.part, Part(r.x, y));
        EXPECT_EQ(static_cast<uint32_t>(TVP_MARKERBAR3), (View()->hitCode >> 16) & 0xf);
    }
    // A click on the index mark takes the cursor there; the disc layout is not changed.
    const uint32_t steps = UndoCount();
    Mouse(WM_LBUTTONDOWN, X(5 * kSecond) + 3, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, X(5 * kSecond) + 3, y);
    Flush();
    EXPECT_EQ(5 * kSecond, View()->cursor);
    EXPECT_EQ(steps, UndoCount());
    // The tracks' glyphs are painted in the bar (index marks and tracks in their own colours).
    frametest::ViewPicture picture(View());
    picture.Paint();
    picture.Shot("TOVIN_CDBAR_SHOT");
    EXPECT_EQ(NkGetUIColor(150) & 0xffffff, picture.At(X(8 * kSecond) + 1, y)) << "second track's start";
    // Snapping and marker steps know the layout's times.
    bool found = false;
    EXPECT_EQ(5 * kSecond, TrackView_NextMarkerListTime(View(), 3 * kSecond, 1, &found));
    // An empty layout hides the bar, and a ruler counting CD time turns to time and frames.
    EXPECT_EQ(1, TrackView_TimeFormatCommand(View(), View()->panes[TVP_RULER],
                                             ID_RULER_FORMAT_FIRST + (UINT)TIMEFMT_CDTIME));
    MarkerList_Clear(cd);
    Project_OrChanges(project_, PRJCHG_MARKERS);
    Flush();
    EXPECT_EQ(0, View()->panes[TVP_MARKERBAR3]->height);
    EXPECT_EQ(static_cast<int32_t>(TIMEFMT_TIMEFRAMES), View()->timeFormat.nKind);
}

TEST_F(MarkerBars, CdTracksAndIndexMarksInsertAndDragAsOneUndoStepEach)
{
    tNKLIST* cd = Project_GetCdTracks(project_);
    ASSERT_EQ(0, cd->nCount);
    auto insert = [this](UINT id, int64_t at, int64_t length) {
        TrackView_SetSelectionEx(View(), at, length, 0);
        Flush();
        SendMessageW(frame_, WM_COMMAND, id, 0);
        Flush();
    };
    // A track from the selection; one shorter than four seconds is lengthened to four.
    insert(ID_INSERT_AUDIO_CD_TRACK_REGION, 10 * kSecond, 2 * kSecond);
    ASSERT_EQ(1, cd->nCount);
    EXPECT_EQ(10 * kSecond, At(cd, 0)->nPosition);
    EXPECT_EQ(4 * kSecond, At(cd, 0)->nLength);
    EXPECT_EQ(EDITKIND_INSERTCDITEM, TopKind());
    EXPECT_EQ(static_cast<int32_t>(TIMEFMT_CDTIME), View()->timeFormat.nKind) << "the ruler counts the disc's time";
    // 299 frames before the track there is no room for one; at 300 frames there is, up to it.
    const int64_t frame = kSecond / 75;
    const uint32_t before = UndoCount();
    insert(ID_INSERT_AUDIO_CD_TRACK_REGION, 10 * kSecond - 299 * frame, 0);
    EXPECT_EQ(1, cd->nCount);
    EXPECT_EQ(before, UndoCount());
    insert(ID_INSERT_AUDIO_CD_TRACK_REGION, 6 * kSecond, 0);
    ASSERT_EQ(2, cd->nCount);
    EXPECT_EQ(6 * kSecond, At(cd, 0)->nPosition);
    EXPECT_EQ(4 * kSecond, At(cd, 0)->nLength);
    // An index mark inside the second track, and not twice at one place.
    insert(ID_INSERT_AUDIO_CD_TRACK_INDEX, 12 * kSecond, 0);
    ASSERT_EQ(3, cd->nCount);
    EXPECT_TRUE(CdLayout_IsIndexMark(At(cd, 2)));
    const uint32_t marked = UndoCount();
    EXPECT_FALSE(CdLayout_CanInsertTrackIndex(View())) << "the menu grays what the checks refuse";
    insert(ID_INSERT_AUDIO_CD_TRACK_INDEX, 12 * kSecond, 0);
    EXPECT_EQ(3, cd->nCount);
    EXPECT_EQ(marked, UndoCount());
    // The second track dragged whole (Alt) to the right: whole CD frames, one step.
    const int y = View()->panes[TVP_MARKERBAR3]->rect.top + 5;
    SetKeys(false, false, true);
    const int x = X(10 * kSecond) + 3;
    Drag(x, y, x + X(11 * kSecond) - X(10 * kSecond), y);
    SetKeys(false, false, false);
    const _nkmarker* second = At(cd, 1);
    EXPECT_NEAR(11.0 * kSecond, static_cast<double>(second->nPosition), static_cast<double>(PixelTime(2)));
    EXPECT_EQ(second->nPosition, CdTime_RoundToFrame(second->nPosition)) << "on a whole CD frame";
    EXPECT_EQ(4 * kSecond, second->nLength);
    EXPECT_EQ(EDITKIND_MOVECDITEM, TopKind());
    const int64_t moved = second->nPosition;
    // Dragged left past the first track's end it stops there.
    SetKeys(false, false, true);
    const int x2 = X(moved) + 3;
    Drag(x2, y, x2 - (X(8 * kSecond) - X(2 * kSecond)), y);
    SetKeys(false, false, false);
    EXPECT_EQ(At(cd, 0)->nPosition + At(cd, 0)->nLength, At(cd, 1)->nPosition) << "tracks do not overlap";
    // Undo puts the track back where the first drag left it.
    ASSERT_EQ(NK_S_OK, Undo());
    cd = Project_GetCdTracks(project_);
    EXPECT_EQ(moved, At(cd, 1)->nPosition);
    // Deleting a track takes its index marks along.
    ASSERT_TRUE(MarkerBar_PaneCommand(View(), TVP_MARKERBAR3, ID_MARKERBAR_DELETE, At(cd, 1)));
    Flush();
    ASSERT_EQ(1, cd->nCount);
    EXPECT_FALSE(CdLayout_IsIndexMark(At(cd, 0)));
    EXPECT_EQ(EDITKIND_DELETECDITEM, TopKind());
}

TEST(CommandMarkerText, TypeAndParameterSurviveJoinAndSplit)
{
    const wchar_t* types[] = {L"URL", L"a:b", L"tab\there", L"\t:\t"};
    for (const wchar_t* type : types) {
        wchar_t text[COMMANDMARKER_TEXT_MAX], t[64], p[64];
        ASSERT_EQ(NK_S_OK, CommandMarker_JoinText(text, COMMANDMARKER_TEXT_MAX, type, L"http://x:80/"));
        CommandMarker_SplitText(t, 64, p, 64, text);
        EXPECT_STREQ(type, t);
        EXPECT_STREQ(L"http://x:80/", p);
    }
    wchar_t small[6];
    EXPECT_EQ(NK_E_INVALIDARG, CommandMarker_JoinText(small, 6, L"URL", L"abc"));
}

} // namespace

// A control surface's Track View commands by id: edit points and disc tracks, removing the marker,
// region or disc item at the cursor (one undo step each), markers by two-digit numbers, a track
// filling the view and keyboard trimming switched on and off.
TEST_F(MarkerBars, ControlSurfaceTrackViewCommandsMoveRemoveAndToggle)
{
    CursorAt(3 * kSecond);
    Command(ID_INSERT_MARKER);   // number 1 at 3 s
    TrackView_SetSelectionEx(View(), 5 * kSecond, 2 * kSecond, 0);
    Command(ID_INSERT_REGION);   // number 2, 5-7 s
    CursorAt(16 * kSecond);
    Command(ID_INSERT_MARKER);   // number 3 at 16 s
    auto run = [&](int32_t id) {
        Shell_ExtCtlTrackView(id);
        Flush();
    };

    // Edit points of the focused track (the upper one: events at 2-6 s and 10-14 s).
    ASSERT_GE(TrackList_SetFocusTrack(View(), 0, 0, 0), 0);
    CursorAt(7 * kSecond);
    run(17);
    EXPECT_EQ(10 * kSecond, View()->cursor);
    run(16);
    EXPECT_EQ(6 * kSecond, View()->cursor);
    run(29);   // the selecting form keeps the far end
    EXPECT_EQ(10 * kSecond, std::max(View()->cursor, View()->cursor + View()->selectionLength));
    EXPECT_EQ(6 * kSecond, std::min(View()->cursor, View()->cursor + View()->selectionLength));

    // Markers "02" and "03"; "16" is not there and the cursor stays.
    run(100);
    EXPECT_EQ(5 * kSecond, std::min(View()->cursor, View()->cursor + View()->selectionLength));
    run(101);
    EXPECT_EQ(16 * kSecond, View()->cursor);
    run(72);
    EXPECT_EQ(16 * kSecond, View()->cursor);

    // Removing: nothing at a cursor without a marker; the marker and the region at the cursor.
    tNKLIST* markers = TrackView_MarkerList(View());
    tNKLIST* regions = TrackView_RegionList(View());
    ASSERT_EQ(2, markers->nCount);
    ASSERT_EQ(1, regions->nCount);
    // The loop, when it has a length, names the region wanted.
    TrackView_SetLoopRegion(View(), 0, 0);
    CursorAt(4 * kSecond);
    uint32_t steps = UndoCount();
    run(45);
    run(47);
    EXPECT_EQ(2, markers->nCount);
    EXPECT_EQ(1, regions->nCount);
    EXPECT_EQ(steps, UndoCount());
    CursorAt(3 * kSecond);
    run(45);
    EXPECT_EQ(1, markers->nCount);
    EXPECT_EQ(steps + 1, UndoCount());
    CursorAt(7 * kSecond);   // the region's end
    run(47);
    EXPECT_EQ(0, regions->nCount);
    EXPECT_EQ(steps + 2, UndoCount());
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
    Flush();
    regions = TrackView_RegionList(View());
    ASSERT_EQ(1, regions->nCount);
    TrackView_SetLoopRegion(View(), 5 * kSecond, 2 * kSecond);
    CursorAt(12 * kSecond);
    run(47);
    EXPECT_EQ(0, regions->nCount) << "the loop's region";

    // Disc tracks at 2 s and 8 s with an index at 5 s: the steps go track to track, and the index
    // and then the track at the cursor go.
    tNKLIST* cd = Project_GetCdTracks(project_);
    auto insertCd = [&](UINT id, int64_t at, int64_t length) {
        TrackView_SetSelectionEx(View(), at, length, 0);
        Flush();
        SendMessageW(frame_, WM_COMMAND, id, 0);
        Flush();
    };
    insertCd(ID_INSERT_AUDIO_CD_TRACK_REGION, 2 * kSecond, 6 * kSecond);
    insertCd(ID_INSERT_AUDIO_CD_TRACK_REGION, 8 * kSecond, 6 * kSecond);
    insertCd(ID_INSERT_AUDIO_CD_TRACK_INDEX, 5 * kSecond, 0);
    ASSERT_EQ(3, cd->nCount);
    CursorAt(3 * kSecond);
    run(21);
    EXPECT_EQ(8 * kSecond, View()->cursor);
    run(20);
    EXPECT_EQ(2 * kSecond, View()->cursor);
    CursorAt(5 * kSecond);
    steps = UndoCount();
    run(41);
    EXPECT_EQ(2, cd->nCount);
    CursorAt(8 * kSecond);
    run(43);
    EXPECT_EQ(1, cd->nCount);
    EXPECT_EQ(steps + 2, UndoCount());

    // The focused track fills the view and goes back; keyboard trimming on and off.
    tTRACK* upper = upper_;
    run(83);
    EXPECT_TRUE(TrackList_IsTrackMaximised(View(), upper));
    run(83);
    EXPECT_FALSE(TrackList_IsTrackMaximised(View(), upper));
    CursorAt(2 * kSecond);
    run(92);
    EXPECT_NE(0, TrackView_GetTrimEdge(View(), nullptr));
    run(92);
    EXPECT_EQ(0, TrackView_GetTrimEdge(View(), nullptr));
}

namespace {

// The file holds the keyframe markers' list only while it has items.
bool FileHoldsKeyframeList(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    std::vector<uint8_t> bytes(GetFileSize(h, nullptr));
    DWORD read = 0;
    ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(h);
    const auto* id = reinterpret_cast<const uint8_t*>(&CHUNKID_KEYFRAMEMARKERS_LIST);
    return std::search(bytes.begin(), bytes.end(), id, id + sizeof(GUID)) != bytes.end();
}

} // namespace

TEST_F(MarkerBars, KeyframeMarkersInsertRenameDragAndDeleteOnTheirBarAsOneUndoStepEach)
{
    g_Prefs.showKeyframeRuler = 0;
    ASSERT_EQ(0, View()->panes[TVP_KEYFRAMEBAR]->height) << "no keyframe markers, no bar";
    // Insert > Keyframe Marker through the frame: the marker, then the name typed into its edit.
    CursorAt(4 * kSecond);
    s_NextName = L"Fade up";
    uint32_t steps = UndoCount();
    SendMessageW(frame_, WM_COMMAND, ID_INSERT_KEYFRAME_MARKER, 0);
    Flush();
    EXPECT_EQ(steps + 2, UndoCount());
    EXPECT_EQ(EDITKIND_KEYFRAMENAME, TopKind());
    EXPECT_TRUE(g_Prefs.showKeyframeRuler) << "a new keyframe marker turns the bar on";
    const tTVPANE* bar = View()->panes[TVP_KEYFRAMEBAR];
    ASSERT_GT(bar->height, 0);
    EXPECT_GT(bar->rect.top, View()->panes[TVP_MARKERBAR2]->rect.top - 1);
    EXPECT_LT(bar->rect.top, View()->panes[TVP_MARKERBAR]->rect.top) << "above the marker bar";
    std::vector<tSAVED> saved = Saved(Project_GetKeyframeMarkers);
    ASSERT_EQ(1u, saved.size());
    EXPECT_EQ(4 * kSecond, saved[0].position);
    EXPECT_EQ(L"Fade up", saved[0].name);
    EXPECT_TRUE(Saved(Project_GetMarkers).empty()) << "the marker bar's lists stay empty";
    // Its glyph names its part; a drag moves it.
    const POINT p = GlyphOf(TVP_KEYFRAMEBAR, 4 * kSecond);
    EXPECT_EQ(MBP_MARKER, Part(p.x, p.y));
    EXPECT_EQ((uint32_t)TVP_KEYFRAMEBAR, (View()->hitCode >> 16) & 0xf);
    steps = UndoCount();
    Drag(p.x, p.y, p.x + X(7 * kSecond) - X(4 * kSecond), p.y);
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_MOVEKEYFRAME, TopKind());
    saved = Saved(Project_GetKeyframeMarkers);
    ASSERT_EQ(1u, saved.size());
    EXPECT_NEAR(static_cast<double>(7 * kSecond), static_cast<double>(saved[0].position),
                static_cast<double>(PixelTime(1)));
    // A double-click renames it in place.
    s_NextName = L"Cut to black";
    const POINT q = GlyphOf(TVP_KEYFRAMEBAR, saved[0].position);
    Mouse(WM_LBUTTONDOWN, q.x, q.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, q.x, q.y);
    Mouse(WM_LBUTTONDBLCLK, q.x, q.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, q.x, q.y);
    Flush();
    EXPECT_EQ(EDITKIND_KEYFRAMENAME, TopKind());
    EXPECT_EQ(L"Cut to black", Saved(Project_GetKeyframeMarkers)[0].name);
    // Its menu deletes it; the bar hides with its last item.
    static UINT s_Answer = 0;
    g_TrackViewTrackPopup = [](HMENU, UINT, int, int, HWND) { return s_Answer; };
    s_Answer = ID_MARKERBAR_DELETE;
    steps = UndoCount();
    RightClickAt(View()->hwnd, q.x, q.y);
    Flush();
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_DELETEKEYFRAME, TopKind());
    EXPECT_EQ(0, Project_GetKeyframeMarkers(project_)->nCount);
    EXPECT_EQ(0, View()->panes[TVP_KEYFRAMEBAR]->height);
    // Undo brings it back where the drag left it, and the bar with it.
    ASSERT_EQ(NK_S_OK, Undo());
    Flush();
    ASSERT_EQ(1, Project_GetKeyframeMarkers(project_)->nCount);
    EXPECT_EQ(saved[0].position, First(Project_GetKeyframeMarkers(project_))->nPosition);
    EXPECT_GT(View()->panes[TVP_KEYFRAMEBAR]->height, 0);
    // The bar's empty spot offers a new keyframe marker at the cursor.
    g_Prefs.renameNewMarkers = 0;
    CursorAt(12 * kSecond);
    s_Answer = ID_INSERT_KEYFRAME_MARKER;
    RightClickAt(View()->hwnd, X(2 * kSecond), View()->panes[TVP_KEYFRAMEBAR]->rect.top + 3);
    Flush();
    EXPECT_EQ(EDITKIND_INSERTKEYFRAME, TopKind());
    ASSERT_EQ(2, Project_GetKeyframeMarkers(project_)->nCount);
    EXPECT_EQ(12 * kSecond, At(Project_GetKeyframeMarkers(project_), 1)->nPosition);
    // View > Show Keyframe Ruler hides the bar with its markers kept.
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_SHOW_KEYFRAME_RULER, 0);
    Flush();
    EXPECT_FALSE(g_Prefs.showKeyframeRuler);
    EXPECT_EQ(0, View()->panes[TVP_KEYFRAMEBAR]->height);
    EXPECT_EQ(2u, Saved(Project_GetKeyframeMarkers).size());
    g_TrackViewTrackPopup = nullptr;
}

// A project without keyframe markers writes no list of them, so that older builds read it as
// before; files without the list read with an empty one, files with it keep every marker.
TEST_F(MarkerBars, TheKeyframeMarkersListIsWrittenOnlyWithItems)
{
    g_Prefs.renameNewMarkers = 0;
    CursorAt(3 * kSecond);
    Command(ID_INSERT_MARKER);
    const std::wstring path = dir_.Path(L"markers.tov");
    EXPECT_TRUE(Saved(Project_GetKeyframeMarkers).empty());
    EXPECT_EQ(1u, Saved(Project_GetMarkers).size());
    EXPECT_FALSE(FileHoldsKeyframeList(path));
    for (int64_t t : {5 * kSecond, 1 * kSecond}) {
        CursorAt(t);
        SendMessageW(frame_, WM_COMMAND, ID_INSERT_KEYFRAME_MARKER, 0);
        Flush();
    }
    const std::vector<tSAVED> saved = Saved(Project_GetKeyframeMarkers);
    EXPECT_TRUE(FileHoldsKeyframeList(path));
    ASSERT_EQ(2u, saved.size());
    EXPECT_EQ(1 * kSecond, saved[0].position) << "read back in time order";
    EXPECT_EQ(5 * kSecond, saved[1].position);
    EXPECT_EQ(1u, Saved(Project_GetMarkers).size());
}

// Delete on one of several selected items takes every selected item of its bar, markers and regions
// alike, in one undo step; an item selected alone goes alone.
TEST_F(MarkerBars, DeletingOneOfSeveralSelectedItemsDeletesThemAllAsOneUndoStep)
{
    g_Prefs.renameNewMarkers = 0;
    for (int64_t t : {2 * kSecond, 6 * kSecond, 9 * kSecond}) {
        CursorAt(t);
        Command(ID_INSERT_MARKER);
    }
    TrackView_SetSelectionEx(View(), 3 * kSecond, 2 * kSecond, 0);
    Command(ID_INSERT_REGION);   // 3-5 s
    const POINT first = GlyphOf(TVP_MARKERBAR, 2 * kSecond);
    Mouse(WM_LBUTTONDOWN, first.x, first.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, first.x, first.y);
    for (int64_t t : {3 * kSecond, 9 * kSecond}) {
        const POINT p = GlyphOf(TVP_MARKERBAR, t);
        Mouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON | MK_CONTROL);
        Mouse(WM_LBUTTONUP, p.x, p.y, MK_CONTROL);
    }
    Flush();
    uint32_t steps = UndoCount();
    Command(ID_MARKERBAR_DELETE);
    EXPECT_EQ(steps + 1, UndoCount());
    std::vector<tSAVED> markers = Saved(Project_GetMarkers);
    ASSERT_EQ(1u, markers.size());
    EXPECT_EQ(6 * kSecond, markers[0].position);
    EXPECT_TRUE(Saved(Project_GetRegions).empty());
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(3, Project_GetMarkers(project_)->nCount);
    EXPECT_EQ(1, Project_GetRegions(project_)->nCount);
    // Selected alone, the marker at 6 s goes alone.
    const POINT p = GlyphOf(TVP_MARKERBAR, 6 * kSecond);
    Mouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, p.x, p.y);
    Flush();
    steps = UndoCount();
    Command(ID_MARKERBAR_DELETE);
    EXPECT_EQ(steps + 1, UndoCount());
    markers = Saved(Project_GetMarkers);
    ASSERT_EQ(2u, markers.size());
    EXPECT_EQ(2 * kSecond, markers[0].position);
    EXPECT_EQ(9 * kSecond, markers[1].position);
    EXPECT_EQ(1u, Saved(Project_GetRegions).size());
}

// A click on a marker gives the marker bar the keys: Left and Right step through its markers and
// regions in time order, Shift extending the selection; other keys still reach the timeline.
TEST_F(MarkerBars, ArrowKeysStepThroughTheMarkerBarsItemsAfterAClickOnOne)
{
    g_Prefs.renameNewMarkers = 0;
    for (int64_t t : {2 * kSecond, 8 * kSecond}) {
        CursorAt(t);
        Command(ID_INSERT_MARKER);
    }
    TrackView_SetSelectionEx(View(), 4 * kSecond, 2 * kSecond, 0);
    Command(ID_INSERT_REGION);   // 4-6 s, between the markers
    auto selected = [this] {
        std::vector<int64_t> out;
        for (tNKLIST* list : {Project_GetMarkers(project_), Project_GetRegions(project_)})
            for (int i = 0; i < list->nCount; ++i)
                if (At(list, i)->wFlags & 4)
                    out.push_back(At(list, i)->nPosition / kSecond);
        std::sort(out.begin(), out.end());
        return out;
    };
    const POINT p = GlyphOf(TVP_MARKERBAR, 2 * kSecond);
    Mouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, p.x, p.y);
    Flush();
    EXPECT_EQ(TVP_MARKERBAR, View()->focusPane);
    EXPECT_EQ((std::vector<int64_t>{2}), selected());
    Key(VK_RIGHT);
    EXPECT_EQ((std::vector<int64_t>{4}), selected()) << "the region comes next";
    SetKeys(false, true, false);
    Key(VK_RIGHT);
    SetKeys(false, false, false);
    EXPECT_EQ((std::vector<int64_t>{4, 8}), selected()) << "Shift extends from the anchor";
    Key(VK_RIGHT);
    EXPECT_EQ((std::vector<int64_t>{8}), selected()) << "the last stays the last";
    Key(VK_LEFT);
    Key(VK_LEFT);
    EXPECT_EQ((std::vector<int64_t>{2}), selected());
    // A marker number key still goes to its marker.
    CursorAt(15 * kSecond);
    Key('2');
    EXPECT_EQ(8 * kSecond, View()->cursor);
}

// Shift with a region's number extends the selection to the region's edge away from the cursor:
// its start from before it, its end from after it, from its start or from its second half.
TEST_F(MarkerBars, ShiftWithARegionsNumberExtendsToTheEdgeAwayFromTheCursor)
{
    g_Prefs.renameNewMarkers = 0;
    TrackView_SetSelectionEx(View(), 4 * kSecond, 2 * kSecond, 0);
    Command(ID_INSERT_REGION);   // region 1, 4-6 s
    ASSERT_EQ(1u, First(Project_GetRegions(project_))->dwNumber);
    const int64_t half = kSecond / 2;
    struct Row {
        const char* what;
        int64_t cursor;
        int64_t lo, hi;
    };
    const Row rows[] = {
        {"from before it: to its start", 1 * kSecond, 1 * kSecond, 4 * kSecond},
        {"from after it: to its end", 9 * kSecond, 6 * kSecond, 9 * kSecond},
        {"from its start: to its end", 4 * kSecond, 4 * kSecond, 6 * kSecond},
        {"from its second half: to its end", 5 * kSecond + half, 5 * kSecond + half, 6 * kSecond},
        {"from its first half: to its start", 4 * kSecond + half, 4 * kSecond, 4 * kSecond + half},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CursorAt(r.cursor);
        SetKeys(false, true, false);
        Key('1');
        SetKeys(false, false, false);
        const int64_t a = View()->cursor, b = View()->cursor + View()->selectionLength;
        EXPECT_EQ(r.lo, std::min(a, b));
        EXPECT_EQ(r.hi, std::max(a, b));
    }
}

// While the marker bar has the keyboard the caret sits inside the focused marker's glyph: it comes
// with the click, follows the arrow keys and the view's scrolling, blinks there on the screen, and
// hides when its marker leaves the view or is deleted.
TEST_F(MarkerBars, TheCaretSitsInTheFocusedMarkersGlyphAndFollowsIt)
{
    g_Prefs.renameNewMarkers = 0;
    for (int64_t t : {2 * kSecond, 8 * kSecond}) {
        CursorAt(t);
        Command(ID_INSERT_MARKER);
    }
    for (int i = 0; i < Project_GetMarkers(project_)->nCount; ++i)
        At(Project_GetMarkers(project_), i)->dwNumber = 0;   // no number over the glyph's pixels
    TrackView_InvalidateParts(View(), TVPART_ALL);
    Flush();
    auto caret = [] {
        GUITHREADINFO info = {sizeof(info)};
        GetGUIThreadInfo(GetCurrentThreadId(), &info);
        return info;
    };
    auto expected = [this](int64_t t) {
        const int top = View()->panes[TVP_MARKERBAR]->rect.top;
        return RECT{X(t) + 2, top + 2, X(t) + 2 + MarkerBar_GlyphWidth(View()) - 4, top + 11};
    };
    auto shownAt = [&](int64_t t) {
        const GUITHREADINFO info = caret();
        const RECT want = expected(t);
        return (View()->state & TVS_CARET) && info.hwndCaret == View()->hwnd && EqualRect(&info.rcCaret, &want);
    };
    // The caret inverts the selected glyph's black box: white on the screen while it blinks on.
    auto blinksWhiteAt = [&](int64_t t) {
        const RECT r = expected(t);
        HDC dc = GetDC(View()->hwnd);
        const bool white = PumpUntil([&] { return (GetPixel(dc, r.left, r.top + 4) & 0xffffff) == RGB(255, 255, 255); }, 10000);
        const bool black = PumpUntil([&] { return (GetPixel(dc, r.left, r.top + 4) & 0xffffff) == RGB(0, 0, 0); }, 10000);
        ReleaseDC(View()->hwnd, dc);
        return white && black;
    };
    const POINT p = GlyphOf(TVP_MARKERBAR, 2 * kSecond);
    Mouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, p.x, p.y);
    Flush();
    ASSERT_EQ(TVP_MARKERBAR, View()->focusPane);
    ASSERT_EQ(View()->hwnd, GetFocus());
    EXPECT_TRUE(shownAt(2 * kSecond));
    EXPECT_TRUE(blinksWhiteAt(2 * kSecond)) << "drawn over the glyph";
    Key(VK_RIGHT);
    EXPECT_TRUE(shownAt(8 * kSecond)) << "the arrow key moves it to the next marker";
    EXPECT_TRUE(blinksWhiteAt(8 * kSecond));
    TrackView_SetVisibleRange(View(), 5 * kSecond, 25 * kSecond, 0);
    Flush();
    EXPECT_TRUE(shownAt(8 * kSecond)) << "it follows the scroll";
    TrackView_SetVisibleRange(View(), 10 * kSecond, 30 * kSecond, 0);
    Flush();
    EXPECT_FALSE(View()->state & TVS_CARET) << "hidden while its marker is out of the view";
    TrackView_SetVisibleRange(View(), 0, 20 * kSecond, 0);
    Flush();
    EXPECT_TRUE(shownAt(8 * kSecond));
    Command(ID_MARKERBAR_DELETE);
    EXPECT_EQ(1, Project_GetMarkers(project_)->nCount);
    EXPECT_FALSE(View()->state & TVS_CARET) << "its marker is gone";
    // A press among the tracks gives the track area the keyboard: its caret is the cursor's line.
    Mouse(WM_LBUTTONDOWN, X(12 * kSecond), MidY(upper_), MK_LBUTTON);
    Mouse(WM_LBUTTONUP, X(12 * kSecond), MidY(upper_));
    Flush();
    EXPECT_EQ(TVP_TRACKAREA, View()->focusPane);
    const RECT& area = View()->panes[TVP_TRACKAREA]->rect;
    EXPECT_EQ(1, caret().rcCaret.right - caret().rcCaret.left);
    EXPECT_EQ(area.bottom - area.top, caret().rcCaret.bottom - caret().rcCaret.top);
}
