// The Media Pool window in a real frame: View > Media Pool opens it on the project's media, its
// views switch, a click on a column header sorts by that column, bins are made, renamed (bad names
// refused), deleted and undone, media dragged into a bin join it, Clean Media Pool empties it of
// unused media, a file that disappears shows as offline, and a search result is kept as a bin from
// its menu.
#include "../frame/dock_fixture.h"

#include <commctrl.h>
#include <ole2.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../media/media_fixtures.h"
#include "framework/mem.h"
#include "media/media.h"
#include "model/bin_transfer.h"
#include "mediapool/bin_tree_view.h"
#include "mediapool/mediapool.h"
#include "mediapool/mediapool_wnd.h"
#include "mediapool/mediapool_wnd_internal.h"
#include "mediapool/pool_search.h"
#include "mediapool/twain.h"
#include "model/app_state.h"
#include "model/media_bin.h"
#include "model/project.h"
#include "resources/command_ids.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "shell/mainframe_glue.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "include/project.h"

namespace {

constexpr int kStateMetric = 3706, kSplitterMetric = 10699, kLayoutStampMetric = 3711;

tMEDIAPOOLSTATE State()
{
    tMEDIAPOOLSTATE s = {};
    MediaPoolWnd_GetState(&s);
    return s;
}

std::wstring CellText(HWND list, int row, int column)
{
    wchar_t text[600] = L"";
    ListView_GetItemText(list, row, column, text, 600);
    return text;
}

class MediaPoolTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ShowWindow(frame_, SW_SHOWNOACTIVATE);
        Pump();
        Frame_WriteMetricBlock(kStateMetric, nullptr, 0);
        Frame_WriteMetricBlock(kSplitterMetric, nullptr, 0);
        Frame_WriteMetricBlock(kLayoutStampMetric, nullptr, 0);
        MediaPool_GetAppPool();
        project_ = Project_Create();
        ASSERT_NE(nullptr, project_);
        previous_ = App_SetCurrentProject(project_);
        // Names, lengths and formats that sort apart.
        a_ = Add(L"a.wav", 44100, 1, 22050);   // 0.5 s
        b_ = Add(L"b.wav", 8000, 1, 16000);    // 2 s
        c_ = Add(L"c.wav", 22050, 2, 22050);   // 1 s, stereo
        App_FlushChangesForced();
    }
    void TearDown() override
    {
        MediaPoolWnd_Show(frame_, 1);
        Pump();
        App_SetCurrentProject(previous_);
        App_FlushChangesForced();
        Pump();
        Project_Destroy(project_);
        Frame_WriteMetricBlock(kStateMetric, nullptr, 0);
        Frame_WriteMetricBlock(kSplitterMetric, nullptr, 0);
        Frame_WriteMetricBlock(kLayoutStampMetric, nullptr, 0);
        FrameTest::TearDown();
    }

    int32_t Add(const wchar_t* name, uint32_t rate, uint16_t channels, uint32_t frames)
    {
        fixtures::WavSpec spec;
        spec.rate = rate;
        spec.channels = channels;
        spec.frames = frames;
        const std::wstring path = dir_.Path(name);
        fixtures::WriteWav(path, spec);
        tMEDIA* m = nullptr;
        EXPECT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project_->mediaPool, path.c_str(), &m, 0, nullptr));
        return m ? m->nMediaId : -1;
    }

    // View > Media Pool as the menu sends it; the floating window made wide and put in front, so
    // that the pointer reaches it.
    void Open()
    {
        SendMessageW(frame_, WM_COMMAND, ID_VIEW_MEDIA_POOL, 0);
        Pump();
        const tMEDIAPOOLSTATE s = State();
        ASSERT_NE(nullptr, s.window);
        root_ = GetAncestor(s.window, GA_ROOT);
        SetWindowPos(root_, HWND_TOP, 20, 20, 900, 420, SWP_SHOWWINDOW);
        SetForegroundWindow(root_);
        Pump();
    }

    // Pumps with the changes broadcast as the program's idle loop does, until the condition holds.
    template <class F>
    static bool Settle(F condition)
    {
        return PumpUntil([&] {
            App_FlushChangesForced();
            return condition();
        });
    }

    void Play(docktest::CHand& hand)
    {
        hand.Play();
        ASSERT_TRUE(Settle([&] { return hand.Done(); }));
        hand.Join();
        Pump();
    }

    static POINT Centre(HWND window, RECT r)
    {
        POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(window, &p);
        return p;
    }

    void ClickHeader(int column)
    {
        HWND list = State().list;
        HWND header = ListView_GetHeader(list);
        RECT r = {};
        Header_GetItemRect(header, column, &r);
        RECT client = {};
        GetClientRect(list, &client);
        // Scrolled into sight first when it stands right of the window.
        POINT left = {r.left, 0};
        MapWindowPoints(header, list, &left, 1);
        if (left.x + (r.right - r.left) > client.right || left.x < 0) {
            ListView_Scroll(list, left.x - 8, 0);
            Pump();
            Header_GetItemRect(header, column, &r);
        }
        // Clicks alternate between the two ends of the header, so that two are never a double click.
        POINT at = Centre(header, r);
        at.x += (clicks_++ % 2) ? (r.right - r.left) / 4 : -(r.right - r.left) / 4;
        docktest::CHand hand(frame_);
        hand.Click(at);
        Play(hand);
    }
    int clicks_ = 0;

    // The Views button steps to the next view: pressed until the view of the command shows.
    void ClickViewButton(UINT command)
    {
        HWND toolbar = State().toolbar;
        RECT r = {};
        SendMessageW(toolbar, TB_GETRECT, ID_POOL_TB_VIEWS, reinterpret_cast<LPARAM>(&r));
        const int32_t want = static_cast<int32_t>(command - ID_POOL_VIEW_THUMBNAILS);
        for (int i = 0; i < 3 && State().view != want; ++i) {
            // Alternate ends of the button, so that two presses are never a double click.
            POINT at = {i % 2 ? r.left + 3 : r.left + 12, (r.top + r.bottom) / 2};
            ClientToScreen(toolbar, &at);
            docktest::CHand hand(frame_);
            hand.Click(at);
            Play(hand);
        }
    }

    HTREEITEM BinItem(uint32_t id) { return MediaPoolWnd_FindTreeItem(POOLNODE_BIN, id); }

    std::wstring BinName(uint32_t id)
    {
        const tMEDIABIN* bin = MediaBin_FindBinById(project_, Project_GetMediaBinRoot(project_), id);
        return bin && bin->pszName ? bin->pszName : L"(gone)";
    }

    std::vector<int32_t> Entries(uint32_t id)
    {
        std::vector<int32_t> ids;
        const tMEDIABIN* bin = MediaBin_FindBinById(project_, Project_GetMediaBinRoot(project_), id);
        for (int32_t i = 0; bin && i < MediaBin_GetItemCount(bin); ++i) {
            const void* item = MediaBin_GetItem(bin, i);
            if (MediaBin_ItemKind(item) == MEDIABIN_KIND_ENTRY)
                ids.push_back(static_cast<const tMEDIABINENTRY*>(item)->nMediaId);
        }
        return ids;
    }

    // The tree's label edit of the bin, its text typed and the edit ended as Enter does.
    void EditLabel(uint32_t id, const std::wstring& text)
    {
        HWND tree = State().tree;
        HWND edit = TreeView_EditLabel(tree, BinItem(id));
        ASSERT_NE(nullptr, edit);
        SetWindowTextW(edit, text.c_str());
        TreeView_EndEditLabelNow(tree, FALSE);
        Pump();
    }

    fixtures::TempDir dir_;
    tPROJECT* project_ = nullptr;
    tPROJECT* previous_ = nullptr;
    HWND root_ = nullptr;
    int32_t a_ = -1, b_ = -1, c_ = -1;
};

TEST_F(MediaPoolTest, ViewMediaPoolListsEveryMediaOfTheProjectByName)
{
    Open();
    tMEDIAPOOLSTATE s = State();
    EXPECT_EQ(POOLVIEW_THUMBNAILS, s.view);
    EXPECT_EQ(POOLNODE_ALLMEDIA, s.selectedKind);
    EXPECT_EQ((std::vector<int32_t>{a_, b_, c_}), s.mediaIds);
    EXPECT_EQ(3, ListView_GetItemCount(s.list));
    EXPECT_EQ(L"a.wav", CellText(s.list, 0, POOLCOL_NAME));
    EXPECT_EQ(L"44100", CellText(s.list, 0, POOLCOL_SAMPLERATE));
    EXPECT_EQ(L"2", CellText(s.list, 2, POOLCOL_CHANNELS));
    EXPECT_EQ(L"0", CellText(s.list, 1, POOLCOL_USECOUNT));
    EXPECT_EQ(dir_.Path(L"b.wav"), CellText(s.list, 1, POOLCOL_PATH));
    EXPECT_FALSE(CellText(s.list, 1, POOLCOL_SIZE).empty());
    EXPECT_FALSE(CellText(s.list, 1, POOLCOL_LENGTH).empty());
    // A tree with "All Media" and the project's bins, each with its picture.
    uint32_t bin = 0;
    ASSERT_EQ(NK_S_OK, MediaPoolWnd_CreateBin(Project_GetMediaBinRoot(project_)->dwId, L"Loops", &bin));
    s = State();
    HIMAGELIST images = TreeView_GetImageList(s.tree, TVSIL_NORMAL);
    ASSERT_NE(nullptr, images);
    EXPECT_EQ(4, ImageList_GetImageCount(images));
    struct Row {
        const char* what;
        HTREEITEM item;
        int image, selected;
    } rows[] = {
        {"All Media", MediaPoolWnd_FindTreeItem(POOLNODE_ALLMEDIA, 0), BINIMAGE_ALLMEDIA, BINIMAGE_ALLMEDIA},
        {"Media Bins", MediaPoolWnd_FindTreeItem(POOLNODE_BINROOT, Project_GetMediaBinRoot(project_)->dwId),
         BINIMAGE_FOLDER, BINIMAGE_FOLDEROPEN},
        {"a bin", MediaPoolWnd_FindTreeItem(POOLNODE_BIN, bin), BINIMAGE_FOLDER, BINIMAGE_FOLDEROPEN},
    };
    for (const Row& r : rows) {
        ASSERT_NE(nullptr, r.item) << r.what;
        TVITEMW tv = {};
        tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        tv.hItem = r.item;
        ASSERT_TRUE(TreeView_GetItem(s.tree, &tv)) << r.what;
        EXPECT_EQ(r.image, tv.iImage) << r.what;
        EXPECT_EQ(r.selected, tv.iSelectedImage) << r.what;
    }
    // The command again while the floating pool has the focus closes it.
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_MEDIA_POOL, 0);
    Pump();
    EXPECT_FALSE(MediaPoolWnd_GetState(&s));
}

TEST_F(MediaPoolTest, TheRecordLivesOnTheSlotsItemAndClosingTwiceLeavesNothing)
{
    Open();
    tDOCKITEM* item = WindowHook_DockItemOfSlot(SLOT_MEDIAPOOL);
    ASSERT_NE(nullptr, item);
    tPOOLWND* w = PoolWnd_Get();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(w, WindowHook_DockItemData(item)) << "the item's data is the pool's record";
    EXPECT_EQ(item, w->item);
    EXPECT_EQ(State().window, WindowHook_DockItemWindow(item));
    MediaPoolWnd_Show(frame_, 1);
    Pump();
    EXPECT_EQ(nullptr, PoolWnd_Get());
    EXPECT_EQ(nullptr, WindowHook_DockItemOfSlot(SLOT_MEDIAPOOL));
    // Opened and closed again, the item and what the window held are freed.
    const int32_t live = Mem_GetLiveCount();
    Open();
    EXPECT_EQ((std::vector<int32_t>{a_, b_, c_}), State().mediaIds);
    // Shown again while open: still the one window.
    item = WindowHook_DockItemOfSlot(SLOT_MEDIAPOOL);
    w = PoolWnd_Get();
    (void)MediaPoolWnd_ShowAndSelect(frame_, nullptr, 0);
    Pump();
    EXPECT_EQ(item, WindowHook_DockItemOfSlot(SLOT_MEDIAPOOL));
    EXPECT_EQ(w, PoolWnd_Get());
    EXPECT_EQ(item, w->item);
    MediaPoolWnd_Show(frame_, 1);
    Pump();
    EXPECT_EQ(nullptr, PoolWnd_Get());
    tMEDIAPOOLSTATE s;
    EXPECT_FALSE(MediaPoolWnd_GetState(&s));
    EXPECT_EQ(live, Mem_GetLiveCount());
}

TEST_F(MediaPoolTest, TheThumbnailViewShowsAPictureOfVideoMediaAndIconsForAudio)
{
    const std::wstring path = dir_.Path(L"still.bmp");
    fixtures::WriteBmp(path, 64, 48, 24);
    tMEDIA* still = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project_->mediaPool, path.c_str(), &still, 0, nullptr));
    App_FlushChangesForced();
    Open();
    ASSERT_EQ(POOLVIEW_THUMBNAILS, State().view);
    InvalidateRect(State().list, nullptr, TRUE);
    ASSERT_TRUE(Settle([&] { return MediaPoolWnd_HasThumbnail(still->nMediaId); }));
    EXPECT_FALSE(MediaPoolWnd_HasThumbnail(a_));
    EXPECT_EQ(1, State().thumbnailCount);
    // Other views draw no pictures; the cache goes with the window.
    ClickViewButton(ID_POOL_VIEW_LIST);
    EXPECT_EQ(1, State().thumbnailCount);
    MediaPoolWnd_Show(frame_, 1);
    Pump();
    EXPECT_FALSE(MediaPoolWnd_HasThumbnail(still->nMediaId));
}

TEST_F(MediaPoolTest, TheViewButtonsSwitchTheListAndTheViewComesBackNextTime)
{
    Open();
    struct Case {
        UINT command;
        int32_t view;
        DWORD style;
    } cases[] = {{ID_POOL_VIEW_DETAILS, POOLVIEW_DETAILS, LVS_REPORT},
                 {ID_POOL_VIEW_LIST, POOLVIEW_LIST, LVS_LIST},
                 {ID_POOL_VIEW_THUMBNAILS, POOLVIEW_THUMBNAILS, LVS_ICON},
                 {ID_POOL_VIEW_DETAILS, POOLVIEW_DETAILS, LVS_REPORT}};
    for (const Case& k : cases) {
        ClickViewButton(k.command);
        const tMEDIAPOOLSTATE s = State();
        EXPECT_EQ(k.view, s.view) << k.command;
        EXPECT_EQ(k.style, static_cast<DWORD>(GetWindowLongW(s.list, GWL_STYLE)) & LVS_TYPEMASK) << k.command;
    }
    // Three steps of the cycle return to where it began.
    for (int i = 0; i < 3; ++i)
        MediaPoolWnd_SetView(0, 1);
    EXPECT_EQ(POOLVIEW_DETAILS, State().view);
    MediaPoolWnd_SetSortColumn(POOLCOL_LENGTH, false);
    MediaPoolWnd_Show(frame_, 1);
    Pump();
    Open();
    const tMEDIAPOOLSTATE s = State();
    EXPECT_EQ(POOLVIEW_DETAILS, s.view);
    EXPECT_EQ(POOLCOL_LENGTH, s.sort.primary);
    EXPECT_FALSE(s.sort.primaryUp);
    EXPECT_EQ((std::vector<int32_t>{b_, c_, a_}), s.mediaIds);
}

TEST_F(MediaPoolTest, TheColumnsGridAndAutoPreviewComeBackNextTime)
{
    Open();
    MediaPoolWnd_SetView(POOLVIEW_DETAILS, 0);
    ASSERT_TRUE(MediaPoolWnd_ToggleColumn(POOLCOL_USECOUNT));
    HWND list = State().list;
    ListView_SetExtendedListViewStyle(list, ListView_GetExtendedListViewStyle(list) | LVS_EX_GRIDLINES);
    const int nameWidth = 150;
    ListView_SetColumnWidth(list, 0, nameWidth);
    ClickViewButton(ID_POOL_VIEW_DETAILS);
    {
        RECT r = {};
        HWND toolbar = State().toolbar;
        SendMessageW(toolbar, TB_GETRECT, ID_POOL_TB_AUTO_PREVIEW, reinterpret_cast<LPARAM>(&r));
        docktest::CHand hand(frame_);
        hand.Click(Centre(toolbar, r));
        Play(hand);
        EXPECT_TRUE(SendMessageW(toolbar, TB_ISBUTTONCHECKED, ID_POOL_TB_AUTO_PREVIEW, 0));
    }
    MediaPoolWnd_Show(frame_, 1);
    Pump();
    Open();
    list = State().list;
    EXPECT_FALSE(MediaPoolWnd_IsColumnVisible(POOLCOL_USECOUNT));
    EXPECT_TRUE(MediaPoolWnd_IsColumnVisible(POOLCOL_NAME));
    EXPECT_EQ(POOLCOL_COUNT - 1, Header_GetItemCount(ListView_GetHeader(list)));
    EXPECT_NEAR(nameWidth, ListView_GetColumnWidth(list, 0), 8) << "the list pads its first column";
    EXPECT_TRUE(ListView_GetExtendedListViewStyle(list) & LVS_EX_GRIDLINES);
    EXPECT_TRUE(SendMessageW(State().toolbar, TB_ISBUTTONCHECKED, ID_POOL_TB_AUTO_PREVIEW, 0));
}

TEST_F(MediaPoolTest, AClickOnAColumnHeaderSortsByItAndASecondClickTurnsItRound)
{
    Open();
    ClickViewButton(ID_POOL_VIEW_DETAILS);
    struct Case {
        int32_t column;
        std::vector<int32_t> ascending;
    } cases[] = {
        {POOLCOL_LENGTH, {a_, c_, b_}},
        {POOLCOL_SAMPLERATE, {b_, c_, a_}},
        {POOLCOL_CHANNELS, {a_, b_, c_}},   // mono ties go by name
        {POOLCOL_SIZE, {b_, a_, c_}},
        {POOLCOL_NAME, {a_, b_, c_}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.column);
        ClickHeader(k.column);
        tMEDIAPOOLSTATE s = State();
        EXPECT_EQ(k.column, s.sort.primary);
        EXPECT_EQ(k.ascending, s.mediaIds);
        HDITEMW h = {};
        h.mask = HDI_FORMAT;
        Header_GetItem(ListView_GetHeader(s.list), k.column, &h);
        EXPECT_TRUE(h.fmt & HDF_SORTUP);
        ClickHeader(k.column);
        s = State();
        EXPECT_EQ(std::vector<int32_t>(k.ascending.rbegin(), k.ascending.rend()), s.mediaIds);
        Header_GetItem(ListView_GetHeader(s.list), k.column, &h);
        EXPECT_TRUE(h.fmt & HDF_SORTDOWN);
    }
}

TEST_F(MediaPoolTest, BinsAreMadeRenamedAndDeletedAsStepsThatUndo)
{
    Open();
    const uint32_t root = Project_GetMediaBinRoot(project_)->dwId;
    uint32_t first = 0, second = 0;
    ASSERT_EQ(NK_S_OK, MediaPoolWnd_CreateBin(root, nullptr, &first));
    ASSERT_EQ(NK_S_OK, MediaPoolWnd_CreateBin(root, nullptr, &second));
    EXPECT_EQ(L"New Media Bin", BinName(first));
    EXPECT_EQ(L"New Media Bin (1)", BinName(second));
    ASSERT_NE(nullptr, BinItem(first));
    ASSERT_NE(nullptr, BinItem(second));

    struct Case {
        const char* label;
        std::wstring text;
        std::wstring name;   // after
        bool refused;
    } cases[] = {
        {"a new name", L"Loops", L"Loops", false},
        {"empty", L"", L"Loops", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        s_Boxes.clear();
        EditLabel(first, k.text);
        EXPECT_EQ(k.name, BinName(first));
        EXPECT_EQ(k.refused, !s_Boxes.empty());
        wchar_t label[300] = L"";
        TVITEMW tv = {};
        tv.mask = TVIF_TEXT;
        tv.hItem = BinItem(first);
        tv.pszText = label;
        tv.cchTextMax = 300;
        TreeView_GetItem(State().tree, &tv);
        EXPECT_EQ(k.name, std::wstring(label));
    }
    // Names the edit box cannot hold, and a sibling's name in other case, are refused as well.
    EXPECT_EQ(NK_E_INVALIDARG, MediaPoolWnd_RenameBin(first, std::wstring(MEDIABIN_NAME_MAX + 1, L'x').c_str()));
    EXPECT_EQ(NK_E_INVALIDARG, MediaPoolWnd_RenameBin(first, L""));
    EXPECT_EQ(MEDIABIN_E_NAMEUSED, MediaPoolWnd_RenameBin(first, L"new media bin (1)"));
    EXPECT_EQ(L"Loops", BinName(first));
    // "All Media" and "Media Bins" take no label edit and no Delete.
    HWND tree = State().tree;
    for (HTREEITEM fixed : {MediaPoolWnd_FindTreeItem(POOLNODE_ALLMEDIA, 0), MediaPoolWnd_FindTreeItem(POOLNODE_BINROOT, root)}) {
        EXPECT_EQ(nullptr, TreeView_EditLabel(tree, fixed));
        TreeView_SelectItem(tree, fixed);
        SendMessageW(tree, WM_KEYDOWN, VK_DELETE, 0);
        Pump();
        EXPECT_NE(nullptr, BinItem(first));
    }
    // Delete takes the selected bin; undo brings it and its name back.
    TreeView_SelectItem(tree, BinItem(first));
    SendMessageW(tree, WM_KEYDOWN, VK_DELETE, 0);
    Pump();
    EXPECT_EQ(L"(gone)", BinName(first));
    EXPECT_EQ(nullptr, BinItem(first));
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
    ASSERT_TRUE(Settle([&] { return BinItem(first) != nullptr; }));
    EXPECT_EQ(L"Loops", BinName(first));
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
    ASSERT_TRUE(Settle([&] { return BinName(first) == L"New Media Bin"; }));
}

TEST_F(MediaPoolTest, MediaDraggedOntoABinJoinItAndMoveOnFromThere)
{
    Open();
    ClickViewButton(ID_POOL_VIEW_LIST);
    const uint32_t root = Project_GetMediaBinRoot(project_)->dwId;
    uint32_t loops = 0, takes = 0;
    ASSERT_EQ(NK_S_OK, MediaPoolWnd_CreateBin(root, L"Loops", &loops));
    ASSERT_EQ(NK_S_OK, MediaPoolWnd_CreateBin(root, L"Takes", &takes));
    Pump();
    tMEDIAPOOLSTATE s = State();
    const auto dragRowTo = [&](int row, uint32_t bin) {
        RECT from = {}, to = {};
        ListView_GetItemRect(s.list, row, &from, LVIR_LABEL);
        TreeView_GetItemRect(s.tree, BinItem(bin), &to, TRUE);
        docktest::CHand hand(frame_);
        hand.Drag(Centre(s.list, from), Centre(s.tree, to), 10);
        Play(hand);
    };
    // b.wav from "All Media" into Loops: added, All Media keeps everything.
    dragRowTo(1, loops);
    EXPECT_EQ(std::vector<int32_t>{b_}, Entries(loops));
    EXPECT_EQ(3u, State().mediaIds.size());
    // Loops shows only its media; from there into Takes it moves.
    TreeView_SelectItem(s.tree, BinItem(loops));
    Pump();
    s = State();
    EXPECT_EQ(POOLNODE_BIN, s.selectedKind);
    EXPECT_EQ(std::vector<int32_t>{b_}, s.mediaIds);
    dragRowTo(0, takes);
    EXPECT_TRUE(Entries(loops).empty());
    EXPECT_EQ(std::vector<int32_t>{b_}, Entries(takes));
    EXPECT_TRUE(State().mediaIds.empty());
    // Undone, b.wav is back in Loops.
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
    ASSERT_TRUE(Settle([&] { return State().mediaIds == std::vector<int32_t>{b_}; }));
    EXPECT_TRUE(Entries(takes).empty());
}

TEST_F(MediaPoolTest, MediaDraggedOntoTheTimelineBecomeAnEventOfThem)
{
    Open();
    ClickViewButton(ID_POOL_VIEW_LIST);
    tTRACKVIEW* view = g_MainTrackView;
    ASSERT_NE(nullptr, view);
    ASSERT_EQ(project_, view->project);
    // The pool and the timeline both shown, the media going to the middle of the timeline's tracks.
    SetWindowPos(root_, HWND_TOP, 20, 20, 1000, 760, SWP_SHOWWINDOW);
    SetForegroundWindow(root_);
    Pump();
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    POINT target = {(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    ClientToScreen(view->hwnd, &target);
    ASSERT_EQ(view->hwnd, WindowFromPoint(target)) << "the timeline's tracks show at " << target.x << "," << target.y;
    const tMEDIAPOOLSTATE s = State();
    RECT row = {};
    ListView_GetItemRect(s.list, 1, &row, LVIR_LABEL);
    docktest::CHand hand(frame_);
    hand.Drag(Centre(s.list, row), target, 12);
    Play(hand);
    // b.wav is now used by an event of the project.
    const auto uses = [&] {
        tMEDIA* m = nullptr;
        return NK_SUCCEEDED(MediaPool_FindById(&project_->mediaPool, b_, &m)) ? MediaPool_GetUseCount(&project_->mediaPool, m)
                                                                               : 0;
    };
    ASSERT_TRUE(Settle([&] { return uses() > 1; }));
    EXPECT_GE(project_->pTracks ? project_->pTracks->nCount : 0, 1);
}

TEST_F(MediaPoolTest, GetPhotoListsWinesSourcesAndWithoutOneSaysSoPlainly)
{
    // Wine's source manager lists its scanner and camera bridges, with no device behind them here.
    ASSERT_NE(nullptr, LoadLibraryW(L"TWAIN_32.DLL"));
    std::vector<std::string> names;
    const NKRESULT listed = Twain_ListSources(&names);
    ASSERT_TRUE(listed == NK_S_OK || listed == NK_S_FALSE) << std::hex << listed;
    EXPECT_EQ(names.empty() ? 1 : 0, Twain_NoSourceAvailable(1));
    EXPECT_EQ(!names.empty(), Twain_IsAvailable(0));
    // Without a source the command says so and does nothing else. (A bridge's own dialog, with no
    // device behind it, is Wine's; acquiring is shown with the tests' own camera.)
    if (names.empty()) {
        s_Questions.clear();
        SendMessageW(frame_, WM_COMMAND, ID_FILE_GET_PHOTO, 0);
        Pump();
        EXPECT_FALSE(Twain_IsAcquiring());
        ASSERT_EQ(1u, s_Questions.size());
        EXPECT_NE(std::wstring::npos, s_Questions[0].find(L"No camera or scanner"));
        EXPECT_TRUE(s_Boxes.empty()) << "no error beside the explanation";
    }
    Open();
    EXPECT_EQ(!names.empty(), SendMessageW(State().toolbar, TB_ISBUTTONENABLED, ID_POOL_TB_GET_PHOTO, 0) != 0);
}

TEST_F(MediaPoolTest, CleanMediaPoolRemovesUnusedMediaFromTheList)
{
    Open();
    ASSERT_EQ(3u, State().mediaIds.size());
    SendMessageW(frame_, WM_COMMAND, ID_TOOLS_CLEAN_MEDIA_POOL, 0);
    ASSERT_TRUE(Settle([&] { return State().mediaIds.empty(); }));
    EXPECT_EQ(0, project_->mediaPool.nCount);
    // Undone, the media come back to the list.
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
    ASSERT_TRUE(Settle([&] { return State().mediaIds.size() == 3u; }));
}

TEST_F(MediaPoolTest, AMediaWhoseFileDisappearsShowsOffline)
{
    Open();
    MediaPoolWnd_SetView(POOLVIEW_DETAILS, 0);
    tMEDIA* m = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_FindById(&project_->mediaPool, b_, &m));
    ASSERT_EQ(NK_S_OK, Media_CloseFile(m, 1));
    ASSERT_TRUE(DeleteFileW(dir_.Path(L"b.wav").c_str()));
    m->dwFlags |= MEDIAF_OFFLINE | MEDIAF_CHANGED;
    MainFrame_BroadcastChanges(g_MainFrame, CHG_MEDIAPOOL, 0, 1);
    Pump();
    const tMEDIAPOOLSTATE s = State();
    ASSERT_EQ(3u, s.mediaIds.size());
    EXPECT_EQ(L"b.wav", CellText(s.list, 1, POOLCOL_NAME));
    EXPECT_TRUE(CellText(s.list, 1, POOLCOL_SIZE).empty());
    EXPECT_TRUE(CellText(s.list, 1, POOLCOL_LENGTH).empty());
    // Sorting by a stream column puts it first.
    MediaPoolWnd_SetSortColumn(POOLCOL_SAMPLERATE, true);
    EXPECT_EQ(b_, State().mediaIds.front());
}

} // namespace

TEST_F(MediaPoolTest, BinsDraggedInTheTreeMoveOrWithCtrlCopyAndNeverIntoThemselves)
{
    // OLE as the program's start-up sets it up, before the tree registers its drop target.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    struct tOLE {
        HWND frame;
        ~tOLE()
        {
            MediaPoolWnd_Show(frame, 1);
            OleUninitialize();
        }
    } ole = {frame_};
    Open();
    const uint32_t root = Project_GetMediaBinRoot(project_)->dwId;
    uint32_t loops = 0, takes = 0, sub = 0;
    ASSERT_EQ(NK_S_OK, MediaPoolWnd_CreateBin(root, L"Loops", &loops));
    ASSERT_EQ(NK_S_OK, MediaPoolWnd_CreateBin(root, L"Takes", &takes));
    ASSERT_EQ(NK_S_OK, MediaPoolWnd_CreateBin(loops, L"Sub", &sub));
    ASSERT_EQ(NK_S_OK, MediaPoolWnd_MoveMediaToBin({b_}, 0, takes));
    App_FlushChangesForced();
    Pump();
    // Presses alternate between the ends of a label, so that two are never a double click.
    int presses = 0;
    const auto point = [&](HTREEITEM item, bool press) {
        RECT r = {};
        TreeView_EnsureVisible(State().tree, item);
        TreeView_GetItemRect(State().tree, item, &r, TRUE);
        POINT p = Centre(State().tree, r);
        if (press)
            p.x += (presses++ % 2 ? 1 : -1) * std::max<int>(1, (r.right - r.left) / 2 - 3);
        return p;
    };
    const auto drag = [&](HTREEITEM from, HTREEITEM to, bool ctrl) {
        // A press on the selected bin would start renaming it: the drag starts from another selection.
        TreeView_SelectItem(State().tree, MediaPoolWnd_FindTreeItem(POOLNODE_ALLMEDIA, 0));
        Pump();
        const POINT a = point(from, true), b = point(to, false);
        // Ctrl goes down once the drag runs, as a user presses it to copy.
        docktest::CHand hand(frame_);
        hand.MoveTo(a).Down();
        for (int i = 1; i <= 10; ++i) {
            if (ctrl && i == 4)
                hand.CtrlDown();
            hand.MoveTo(POINT{a.x + (b.x - a.x) * i / 10, a.y + (b.y - a.y) * i / 10});
        }
        hand.MoveTo(b).Up();
        if (ctrl)
            hand.CtrlUp();
        Play(hand);
    };
    const auto parentOf = [&](const wchar_t* name, uint32_t under) {
        const tMEDIABIN* p = MediaBin_FindBinById(project_, Project_GetMediaBinRoot(project_), under);
        return p ? MediaBin_FindChildBin(project_, const_cast<tMEDIABIN*>(p), name, 0) : nullptr;
    };
    // Takes onto Loops: it moves there with its media, as one step.
    drag(BinItem(takes), BinItem(loops), false);
    ASSERT_TRUE(Settle([&] { return parentOf(L"Takes", loops) != nullptr; }));
    EXPECT_EQ(nullptr, parentOf(L"Takes", root));
    const tMEDIABIN* moved = parentOf(L"Takes", loops);
    ASSERT_EQ(1, MediaBin_GetItemCount(moved));
    EXPECT_EQ(b_, static_cast<const tMEDIABINENTRY*>(MediaBin_GetItem(moved, 0))->nMediaId);
    // Loops onto its own Sub is refused; with Ctrl it is copied into Sub.
    drag(BinItem(loops), BinItem(sub), false);
    Pump();
    EXPECT_EQ(nullptr, parentOf(L"Loops", sub));
    drag(BinItem(loops), BinItem(sub), true);
    ASSERT_TRUE(Settle([&] { return parentOf(L"Loops", sub) != nullptr; }));
    EXPECT_NE(nullptr, parentOf(L"Loops", root)) << "a copy leaves the bin where it was";
    // Onto "All Media" nothing happens.
    const size_t nodes = State().mediaIds.size();
    drag(BinItem(sub), MediaPoolWnd_FindTreeItem(POOLNODE_ALLMEDIA, 0), false);
    Pump();
    EXPECT_NE(nullptr, parentOf(L"Sub", loops));
    EXPECT_EQ(nodes, State().mediaIds.size());
    // Undone, the copy goes and then Takes is back under Media Bins.
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
    ASSERT_TRUE(Settle([&] { return parentOf(L"Loops", sub) == nullptr; }));
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
    ASSERT_TRUE(Settle([&] { return parentOf(L"Takes", root) != nullptr; }));
}

// A right click as a user gives it at a screen point, then a click on the popup menu's item of the
// command once the menu shows; false when no menu came or it had no such item.
bool PickFromPopup(POINT at, UINT command)
{
    const auto send = [](DWORD flags, POINT p) {
        INPUT in = {};
        in.type = INPUT_MOUSE;
        in.mi.dx = MulDiv(p.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
        in.mi.dy = MulDiv(p.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
        in.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        SendInput(1, &in, sizeof in);
    };
    send(0, at);
    send(MOUSEEVENTF_RIGHTDOWN, at);
    send(MOUSEEVENTF_RIGHTUP, at);
    HWND popup = nullptr;
    for (DWORD began = GetTickCount(); GetTickCount() - began < 10000 && !popup; Sleep(5)) {
        HWND h = FindWindowW(L"#32768", nullptr);
        if (h && IsWindowVisible(h))
            popup = h;
    }
    HMENU menu = popup ? reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0)) : nullptr;
    for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
        RECT r = {};
        if (GetMenuItemID(menu, i) != command || !GetMenuItemRect(nullptr, menu, static_cast<UINT>(i), &r))
            continue;
        const POINT item = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        send(0, item);
        send(MOUSEEVENTF_LEFTDOWN, item);
        send(MOUSEEVENTF_LEFTUP, item);
        return true;
    }
    if (popup)
        PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
    return false;
}

TEST_F(MediaPoolTest, ASearchResultIsKeptAsABinFromItsMenuAsOneStep)
{
    Open();
    tPOOLSEARCH search;
    search.fields = {0};
    wcscpy(search.value, L"b.");
    uint32_t id = 0;
    ASSERT_EQ(1, MediaPoolWnd_SearchBins(&search, &id));
    HWND tree = State().tree;
    HTREEITEM item = MediaPoolWnd_FindTreeItem(POOLNODE_SEARCH, id);
    ASSERT_NE(nullptr, item);
    RECT r = {};
    ASSERT_TRUE(TreeView_GetItemRect(tree, item, &r, TRUE));
    const POINT at = Centre(tree, r);
    std::atomic<bool> done{false}, found{false};
    std::thread user([&] {
        found = PickFromPopup(at, ID_POOL_SAVE_AS_BIN);
        done = true;
    });
    ASSERT_TRUE(Settle([&] { return done.load() && State().selectedKind == POOLNODE_BIN; }));
    user.join();
    EXPECT_TRUE(found.load());
    EXPECT_EQ(nullptr, MediaPoolWnd_FindTreeItem(POOLNODE_SEARCH, id)) << "the result became the bin";
    const uint32_t made = State().selectedBinId;
    EXPECT_EQ(L"New Media Bin", BinName(made));
    EXPECT_EQ(std::vector<int32_t>{b_}, Entries(made));
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
    ASSERT_TRUE(Settle([&] { return BinName(made) == L"(gone)"; }));
}

TEST_F(MediaPoolTest, ABinBlockIsCheckedBeforeAnyBinIsMade)
{
    struct tRECORD {
        uint32_t magic, kind;
        wchar_t name[260];
        uint32_t children;
    };
    const uint32_t root = Project_GetMediaBinRoot(project_)->dwId;
    const auto block = [](std::vector<tRECORD> r) { return r; };
    struct tCASE {
        const char* what;
        std::vector<tRECORD> records;
        bool good;
    } cases[] = {
        {"a bin with one media", block({{0x00010001, 1, L"Tape", 1}, {0x00010001, 2, L"", 0}}), true},
        {"the mark missing", block({{0x00010002, 1, L"Tape", 0}}), false},
        {"children past the end", block({{0x00010001, 1, L"Tape", 3}, {0x00010001, 1, L"A", 0}}), false},
        {"a media first", block({{0x00010001, 2, L"x.wav", 0}}), false},
        {"an unknown kind", block({{0x00010001, 1, L"Tape", 1}, {0x00010001, 9, L"", 0}}), false},
    };
    wcsncpy(cases[0].records[1].name, dir_.Path(L"a.wav").c_str(), 259);
    for (auto& c : cases) {
        EXPECT_EQ(c.good, NK_SUCCEEDED(BinTransfer_Check(c.records.data(), c.records.size() * sizeof(tRECORD)))) << c.what;
    }
    // A name left without its end.
    tRECORD open = {0x00010001, 1, {}, 0};
    for (wchar_t& ch : open.name)
        ch = L'x';
    EXPECT_TRUE(NK_FAILED(BinTransfer_Check(&open, sizeof open)));
    EXPECT_TRUE(NK_FAILED(BinTransfer_Check(&open, sizeof open - 4))) << "a part of a record";
    // The good block makes its bin (a taken name gets a number) with the media in it.
    uint32_t made = 0, again = 0;
    ASSERT_EQ(NK_S_OK, BinTransfer_Create(project_, root, cases[0].records.data(), 2 * sizeof(tRECORD), &made));
    ASSERT_EQ(NK_S_OK, BinTransfer_Create(project_, root, cases[0].records.data(), 2 * sizeof(tRECORD), &again));
    EXPECT_EQ(L"Tape", BinName(made));
    EXPECT_EQ(L"Tape (1)", BinName(again));
    EXPECT_EQ(std::vector<int32_t>{a_}, Entries(made));
}
