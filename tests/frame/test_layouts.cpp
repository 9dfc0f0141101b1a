// Window layouts: the first start's arrangement, the arrangement kept between runs, the ten saved
// arrangements of View > Window Layouts, damaged layouts; floating tool windows above their frame.
#include "dock_fixture.h"
#include "mediapool/explorer_wnd.h"
#include "mediapool/mediapool.h"
#include "mixer/mixer.h"
#include "preview/preview.h"
#include "preview/trimmer.h"

#include "plugins/plugins.h"
#include "resources/command_ids.h"
#include "shell/mainframe_glue.h"
#include "window_shot.h"

using namespace docktest;

namespace {

tDOCKITEM* Preview()
{
    tDOCKITEM* item = MainFrame_FindDockItemBySlot(SLOT_VIDEOPREVIEW);
    return item && item->hwnd ? item : nullptr;
}

int ClientHeight(HWND window)
{
    RECT r = {};
    GetClientRect(window, &r);
    return r.bottom - r.top;
}

// What a tool window's place is made of, to compare two runs.
struct tPLACE {
    uint32_t state;
    tDOCKITEM* bar;
    uint32_t column, tab;
    RECT window;
};

tPLACE PlaceOf(tDOCKITEM* item)
{
    tPLACE p = {DockItem_GetState(item), item->bar, DockCell_Column(item->dockCell), DockCell_Tab(item->dockCell), {}};
    GetWindowRect(item->hwnd, &p.window);
    return p;
}

void ExpectSamePlace(const tPLACE& a, const tPLACE& b, const char* what)
{
    EXPECT_EQ(a.state, b.state) << what;
    EXPECT_EQ(a.column, b.column) << what;
    EXPECT_EQ(a.tab, b.tab) << what;
    EXPECT_TRUE(EqualRect(&a.window, &b.window))
        << what << ": " << a.window.left << "," << a.window.top << "," << a.window.right << "," << a.window.bottom
        << " then " << b.window.left << "," << b.window.top << "," << b.window.right << "," << b.window.bottom;
}

// Whether window lies above other in the z-order of the top-level windows.
bool IsAbove(HWND window, HWND other)
{
    for (HWND h = GetWindow(other, GW_HWNDPREV); h; h = GetWindow(h, GW_HWNDPREV))
        if (h == window)
            return true;
    return false;
}

void Command(HWND frame, int id)
{
    SendMessageW(frame, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

} // namespace

TEST_F(DockTest, TheFirstStartDocksTheVideoPreviewBesideTheTimeline)
{
    // As a new frame opens: maximised.
    ShowWindow(frame_, SW_MAXIMIZE);
    Pump();
    ApplyStartupLayout();
    tDOCKITEM* preview = Preview();
    ASSERT_NE(nullptr, preview);
    EXPECT_EQ(DOCKSTATE_DOCKED, DockItem_GetState(preview));
    EXPECT_EQ(dock(), preview->bar);
    EXPECT_EQ(dock()->hwnd, GetParent(preview->hwnd));
    EXPECT_TRUE(IsWindowVisible(preview->hwnd));
    EXPECT_FALSE(MainFrame_IsDockCollapsed());
    // The dock area takes the height its setting gives, the timeline the rest.
    EXPECT_EQ(Frame_GetPref(10087), g_MainFrame->dockHeightBottom);
    const RECT area = WindowRect(dock()->hwnd);
    EXPECT_NEAR(g_MainFrame->dockHeightBottom, area.bottom - area.top, 4);
    EXPECT_GT(ClientHeight(g_MainFrame->timelineWindow), area.bottom - area.top);
    // The windows of the default layout that this build has no window for stay quietly closed.
    EXPECT_TRUE(s_Boxes.empty());
}

TEST_F(DockTest, ADockAreaWithNothingDockedCollapses)
{
    tLAYOUTBLOCK empty = g_MainFrame->layout;
    for (tLAYOUTSLOT& s : empty.slots)
        s.command = 0;
    g_MainFrame->layout = empty;
    ApplyStartupLayout();
    EXPECT_EQ(nullptr, Preview());
    EXPECT_EQ(0, DockBar_GetColumnCount(dock()));
    EXPECT_TRUE(MainFrame_IsDockCollapsed());
    // The timeline has the frame's height to itself, less a hairline of the collapsed area.
    EXPECT_LE(ClientHeight(frame_) - ClientHeight(g_MainFrame->timelineWindow), ClientHeight(frame_) / 8);
}

TEST_F(DockTest, AnArrangementMadeByDraggingSurvivesARestart)
{
    ApplyStartupLayout();
    ASSERT_NE(nullptr, Preview());
    // The default layout's first column (the Trimmer's tab) is closed: the arrangement is the
    // preview's column and what the drag makes.
    if (Trimmer_GetTrackView()) {
        Trimmer_Show(frame_, 1);
        Pump();
    }
    // And the Mixer's, the Media Pool's and the Explorer's columns, and the plug-in browsers' tabs.
    MixerWnd_Show(frame_, 1, 0);
    MediaPoolWnd_Show(frame_, 1);
    if (ExplorerWnd_GetControl())
        ExplorerWnd_Show(frame_, 1);
    PlugInBrowser_ShowTransitions(frame_, 1);
    PlugInBrowser_ShowVideoFx(frame_, 1);
    PlugInBrowser_ShowGenerators(frame_, 1);
    Pump();
    ASSERT_EQ(1, DockBar_GetColumnCount(dock()));
    // A floating pane dragged into the dock area right of the preview's column opens a column of
    // its own; another stays floating.
    tDOCKITEM* docked = FloatingPane(16, RECT{700, 120, 1000, 320});
    tDOCKITEM* floating = FloatingPane(17, RECT{520, 160, 780, 330});
    ASSERT_NE(nullptr, docked);
    ASSERT_NE(nullptr, floating);
    const RECT area = ClientScreen(dock()->hwnd);
    DragCornerTo(docked->hwnd, POINT{area.left + 320, area.top + 10});
    ASSERT_EQ(DOCKSTATE_DOCKED, DockItem_GetState(docked));
    ASSERT_EQ(2, DockBar_GetColumnCount(dock()));
    EXPECT_EQ(Preview(), DockBar_GetShownItem(dock(), 0));
    EXPECT_EQ(docked, DockBar_GetShownItem(dock(), 1));

    const tPLACE preview = PlaceOf(Preview()), pane = PlaceOf(docked), other = PlaceOf(floating);
    RECT columns[2];
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(DockBar_GetColumnRect(dock(), i, &columns[i]));

    Restart();
    ASSERT_NE(nullptr, Preview());
    // The panes' kind reopens them as any tool window reopens: from its slot's record.
    tDOCKITEM* docked2 = ReopenPane(16);
    tDOCKITEM* floating2 = ReopenPane(17);
    ASSERT_NE(nullptr, docked2);
    ASSERT_NE(nullptr, floating2);
    ExpectSamePlace(preview, PlaceOf(Preview()), "Video Preview");
    ExpectSamePlace(pane, PlaceOf(docked2), "docked pane");
    ExpectSamePlace(other, PlaceOf(floating2), "floating pane");
    EXPECT_EQ(dock(), docked2->bar);
    ASSERT_EQ(2, DockBar_GetColumnCount(dock()));
    for (int i = 0; i < 2; ++i) {
        RECT now;
        ASSERT_TRUE(DockBar_GetColumnRect(dock(), i, &now));
        EXPECT_TRUE(EqualRect(&columns[i], &now)) << "column " << i;
    }
    EXPECT_TRUE(GetWindow(floating2->hwnd, GW_OWNER) == frame_);
    // The frame as it came back, the floating pane over it (docs/docking.png).
    frametest::WriteWindowShot(frame_, "TOVIN_DOCK_SHOT");
}

TEST_F(DockTest, EachOfTheTenArrangementsIsSavedAndUsed)
{
    ApplyStartupLayout();
    tDOCKITEM* pane = FloatingPane(16, RECT{400, 100, 700, 300});
    ASSERT_NE(nullptr, pane);
    // Arrangement n: the pane floats at a place of its own; the Video Preview is docked, floating
    // or closed in turn.
    enum { Docked, Floating, Closed };
    auto previewIn = [](int n) { return n % 3; };
    auto paneAt = [](int n) { return RECT{300 + 40 * n, 90 + 30 * n, 600 + 40 * n, 290 + 30 * n}; };
    auto previewAt = [](int n) { return RECT{100 + 20 * n, 400, 500 + 20 * n, 700}; };
    for (int n = 0; n < 10; ++n) {
        const RECT p = paneAt(n);
        SetWindowPos(pane->hwnd, nullptr, p.left, p.top, p.right - p.left, p.bottom - p.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        if (previewIn(n) != Closed && !Preview())
            Command(frame_, ID_VIEW_VIDEO_PREVIEW);
        tDOCKITEM* preview = Preview();
        if (previewIn(n) == Closed) {
            if (preview)
                DestroyWindow(preview->hwnd);
        } else {
            ASSERT_NE(nullptr, preview) << n;
            const bool docked = DockItem_IsDocked(preview);
            if (previewIn(n) == Docked && !docked)
                DockItem_SetDockState(preview, DIF_CHILD, DockPos_Make(0, DOCKPOS_INBAR), DockCell_Make(1, 0, 0, false), 0);
            else if (previewIn(n) == Floating && docked)
                DockItem_SetDockState(preview, DIF_CHILD, 0, 0, 0);
            if (previewIn(n) == Floating) {
                const RECT r = previewAt(n);
                SetWindowPos(Preview()->hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
            }
        }
        Pump();
        s_Boxes.clear();
        Command(frame_, ID_VIEW_SAVE_ARRANGEMENT_FIRST + n);
        EXPECT_TRUE(s_Boxes.empty()) << n;
        tLAYOUTBLOCK stored;
        EXPECT_EQ(static_cast<int>(sizeof(stored)), Frame_ReadMetricBlock(LAYOUT_METRIC_SAVED + n, &stored, sizeof(stored)));
    }
    // Used in another order than saved, each gives back its own arrangement.
    for (int n : {3, 9, 0, 7, 1, 8, 2, 6, 4, 5}) {
        s_Boxes.clear();
        Command(frame_, ID_VIEW_USE_ARRANGEMENT_FIRST + n);
        Pump();
        EXPECT_TRUE(s_Boxes.empty()) << n;
        const RECT p = paneAt(n);
        const RECT now = WindowRect(pane->hwnd);
        EXPECT_TRUE(EqualRect(&p, &now)) << "arrangement " << n << ": pane at " << now.left << "," << now.top;
        tDOCKITEM* preview = Preview();
        switch (previewIn(n)) {
        case Docked:
            ASSERT_NE(nullptr, preview) << n;
            EXPECT_EQ(DOCKSTATE_DOCKED, DockItem_GetState(preview)) << n;
            EXPECT_EQ(dock(), preview->bar) << n;
            break;
        case Floating: {
            ASSERT_NE(nullptr, preview) << n;
            EXPECT_EQ(DOCKSTATE_DOCKABLE, DockItem_GetState(preview)) << n;
            const RECT r = previewAt(n);
            const RECT w = WindowRect(preview->hwnd);
            EXPECT_TRUE(EqualRect(&r, &w)) << "arrangement " << n << ": preview at " << w.left << "," << w.top;
            break;
        }
        default:
            EXPECT_EQ(nullptr, preview) << n;
            break;
        }
    }
}

TEST_F(DockTest, ADamagedOrMissingLayoutGivesWayToTheDefault)
{
    ApplyStartupLayout();
    tLAYOUTBLOCK good;
    MainFrame_RefreshLayout(g_MainFrame, &good);
    struct {
        const char* what;
        int bytes;
        void (*damage)(tLAYOUTBLOCK*);
    } cases[] = {
        {"never saved", 0, nullptr},
        {"too short", 100, nullptr},
        {"a command in the wrong slot", sizeof(tLAYOUTBLOCK), [](tLAYOUTBLOCK* b) { b->slots[4].command = 32221; }},
        {"unknown flag bits", sizeof(tLAYOUTBLOCK), [](tLAYOUTBLOCK* b) { b->slots[16].flags = 0xFF000000u; }},
        {"a rectangle off every screen", sizeof(tLAYOUTBLOCK),
         [](tLAYOUTBLOCK* b) { b->slots[4].normal = {-2000000, 0, 2000000, 10}; }},
        {"a flag that is not 0 or 1", sizeof(tLAYOUTBLOCK), [](tLAYOUTBLOCK* b) { b->dockCollapsed = 7; }},
    };
    const int n = 6;
    for (const auto& c : cases) {
        // The preview floats, so that the default's docked preview shows the default was used.
        ASSERT_NE(nullptr, Preview()) << c.what;
        if (DockItem_IsDocked(Preview()))
            DockItem_SetDockState(Preview(), DIF_CHILD, 0, 0, 0);
        Pump();
        ASSERT_EQ(DOCKSTATE_DOCKABLE, DockItem_GetState(Preview())) << c.what;
        tLAYOUTBLOCK bad = good;
        if (c.damage)
            c.damage(&bad);
        Frame_WriteMetricBlock(LAYOUT_METRIC_SAVED + n, c.bytes ? &bad : nullptr, c.bytes);
        EXPECT_EQ(NK_S_OK, MainFrame_LoadLayout(g_MainFrame, n)) << c.what;
        Pump();
        ASSERT_NE(nullptr, Preview()) << c.what;
        EXPECT_EQ(DOCKSTATE_DOCKED, DockItem_GetState(Preview())) << c.what;
        EXPECT_EQ(0, Frame_ReadMetricBlock(LAYOUT_METRIC_SAVED + n, &bad, sizeof(bad))) << c.what;
    }
    EXPECT_EQ(static_cast<NKRESULT>(0x8000FFFF), MainFrame_SaveLayout(g_MainFrame, 10));
    EXPECT_EQ(static_cast<NKRESULT>(0x8000FFFF), MainFrame_LoadLayout(g_MainFrame, 10));
    EXPECT_EQ(static_cast<NKRESULT>(0x8000FFFF), MainFrame_LoadLayout(g_MainFrame, -1));
}

TEST_F(DockTest, ADamagedCurrentLayoutStartsWithTheDefault)
{
    tLAYOUTBLOCK bad = g_MainFrame->layout;
    bad.slots[SLOT_VIDEOPREVIEW].flags = 1;
    bad.slots[SLOT_VIDEOPREVIEW].normal = {100, 100, 500, 400};
    bad.dockHeight = -5;
    CloseFrame();
    FrameTest::TearDown();
    Frame_WriteMetricBlock(LAYOUT_METRIC_CURRENT, &bad, sizeof(bad));
    FrameTest::SetUp();
    ShowWindow(frame_, SW_SHOWNORMAL);
    Pump();
    ApplyStartupLayout();
    ASSERT_NE(nullptr, Preview());
    EXPECT_EQ(DOCKSTATE_DOCKED, DockItem_GetState(Preview()));
}

TEST_F(DockTest, AFloatingVideoPreviewStaysAboveTheFrameAndComesBackWhereItWas)
{
    g_MainFrame->layout.slots[SLOT_VIDEOPREVIEW] = tLAYOUTSLOT{};
    g_MainFrame->layout.slots[SLOT_VIDEOPREVIEW].flags = DIF_DOCKABLE;
    Command(frame_, ID_VIEW_VIDEO_PREVIEW);
    Pump();
    tDOCKITEM* preview = Preview();
    ASSERT_NE(nullptr, preview);
    ASSERT_EQ(DOCKSTATE_DOCKABLE, DockItem_GetState(preview));
    EXPECT_EQ(frame_, GetWindow(preview->hwnd, GW_OWNER));
    // It opens over the frame, not at a corner of the screen.
    const RECT frame = WindowRect(frame_);
    RECT where = WindowRect(preview->hwnd);
    RECT overlap;
    EXPECT_TRUE(IntersectRect(&overlap, &frame, &where));
    EXPECT_GT(where.left, frame.left);
    EXPECT_GT(where.top, frame.top);

    // A click on the timeline activates the frame; the preview stays above it.
    const RECT timeline = ClientScreen(g_MainFrame->timelineWindow);
    CHand hand(frame_);
    hand.Click(POINT{(timeline.left + timeline.right) / 2, timeline.bottom - 20});
    Play(hand);
    EXPECT_TRUE(IsWindowVisible(preview->hwnd));
    EXPECT_TRUE(IsAbove(preview->hwnd, frame_));

    // Moved, closed and opened again: where it was left.
    SetWindowPos(preview->hwnd, nullptr, where.left + 50, where.top + 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    where = WindowRect(preview->hwnd);
    DestroyWindow(preview->hwnd);
    Pump();
    ASSERT_EQ(nullptr, Preview());
    Command(frame_, ID_VIEW_VIDEO_PREVIEW);
    Pump();
    ASSERT_NE(nullptr, Preview());
    const RECT again = WindowRect(Preview()->hwnd);
    EXPECT_TRUE(EqualRect(&where, &again));
    EXPECT_TRUE(IsAbove(Preview()->hwnd, frame_));
}

TEST_F(DockTest, TheVideoPreviewComesBackAfterARestart)
{
    ApplyStartupLayout();
    ASSERT_NE(nullptr, Preview());
    // The preview alone in the test frame's narrower dock area (the Mixer's column closed).
    MixerWnd_Show(frame_, 1, 0);
    Pump();
    const tPLACE docked = PlaceOf(Preview());
    Restart();
    ASSERT_NE(nullptr, Preview());
    ExpectSamePlace(docked, PlaceOf(Preview()), "docked");
    // Floating when the program closed: floating at the same place.
    DockItem_SetDockState(Preview(), DIF_CHILD, 0, 0, 0);
    SetWindowPos(Preview()->hwnd, nullptr, 240, 180, 420, 330, SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    const tPLACE floating = PlaceOf(Preview());
    Restart();
    ASSERT_NE(nullptr, Preview());
    ExpectSamePlace(floating, PlaceOf(Preview()), "floating");
    EXPECT_EQ(frame_, GetWindow(Preview()->hwnd, GW_OWNER));
}

TEST_F(DockTest, AToolWindowGivenNoPlaceOpensBesideTheFrame)
{
    // A slot of the plug-ins' own windows: no layout record to place it by.
    constexpr uint32_t kSlot = 201;
    tDOCKITEM* item = DockItem_Create(DIF_DOCKABLE, nullptr, &kPaneOps, L"Unplaced", nullptr, kSlot, 0,
                                      sizeof(tPANE), nullptr);
    ASSERT_NE(nullptr, item);
    Pump();
    const RECT frame = WindowRect(frame_);
    const RECT w = WindowRect(item->hwnd);
    EXPECT_EQ(400, w.right - w.left);
    EXPECT_EQ(300, w.bottom - w.top);
    EXPECT_EQ(frame.left + (frame.right - frame.left - 400) / 2, w.left);
    EXPECT_EQ(frame.top + (frame.bottom - frame.top - 300) / 3, w.top);
    EXPECT_EQ(frame_, GetWindow(item->hwnd, GW_OWNER));
    DestroyWindow(item->hwnd);
    Pump();
}
