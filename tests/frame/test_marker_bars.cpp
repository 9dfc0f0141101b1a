// The marker bar and the command bar of the main timeline: markers, regions and command markers
// inserted, renamed, deleted and dragged with the mouse and the keys, each one undo step, and what
// the saved project file holds afterwards.
#include "timeline_tools_fixture.h"

#include <string>

#include "editing/event_menu.h"
#include "editing/marker_bar.h"
#include "model/markers.h"
#include "persist/persist.h"
#include "resources/command_ids.h"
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
    EXPECT_EQ(3, s_Items);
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
