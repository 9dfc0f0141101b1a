// Docking by hand: floating tool windows dragged by their caption onto the main dock area, a column,
// another floating window; docked ones pulled out by their strip; tabs, splitters, the boxes; the
// Time Display pulled out of the time box and dropped back on it; a toolbar in the rows at the top.
#include "dock_fixture.h"

#include "framework/skin.h"
#include "nktab.h"
#include "resources/command_ids.h"
#include "shell/mainframe_glue.h"
#include "shell/time_display.h"
#include "shell/toolbars.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"

using namespace docktest;

namespace {

bool IsTopLevelOwnedBy(HWND window, HWND owner)
{
    return window && !(GetWindowLongW(window, GWL_STYLE) & WS_CHILD) && GetWindow(window, GW_OWNER) == owner;
}

} // namespace

TEST_F(DockTest, AFloatingWindowDraggedOntoTheDockAreaDocksThere)
{
    tDOCKITEM* pane = FloatingPane(16, RECT{600, 100, 900, 300});
    ASSERT_NE(nullptr, pane);
    ASSERT_TRUE(IsTopLevelOwnedBy(pane->hwnd, frame_));
    const RECT area = ClientScreen(dock()->hwnd);
    const RECT before = WindowRect(pane->hwnd);
    // The window's corner comes to rest just inside the dock area's top-left.
    DragCornerTo(pane->hwnd, POINT{area.left + 20, area.top + 10});
    EXPECT_EQ(DOCKSTATE_DOCKED, DockItem_GetState(pane));
    EXPECT_EQ(dock(), pane->bar);
    EXPECT_EQ(dock()->hwnd, GetParent(pane->hwnd));
    EXPECT_EQ(1, DockBar_GetColumnCount(dock()));
    EXPECT_EQ(pane, DockBar_GetShownItem(dock(), 0));
    EXPECT_TRUE(IsWindowVisible(pane->hwnd));
    EXPECT_FALSE(pane->flags & DIF_PREVIEW);
    // It keeps the size it floated at for when it floats again.
    EXPECT_EQ(before.right - before.left, pane->floatWidth);
    EXPECT_EQ(before.bottom - before.top, pane->floatHeight);
}

TEST_F(DockTest, HoldingCtrlWhileDraggingNeverDocks)
{
    tDOCKITEM* pane = FloatingPane(16, RECT{600, 100, 900, 300});
    ASSERT_NE(nullptr, pane);
    const RECT area = ClientScreen(dock()->hwnd);
    DragCornerTo(pane->hwnd, POINT{area.left + 20, area.top + 10}, true);
    EXPECT_EQ(DOCKSTATE_DOCKABLE, DockItem_GetState(pane));
    EXPECT_TRUE(IsTopLevelOwnedBy(pane->hwnd, frame_));
    const RECT after = WindowRect(pane->hwnd);
    EXPECT_EQ(area.left + 20, after.left);
    EXPECT_EQ(area.top + 10, after.top);
}

TEST_F(DockTest, ADockedWindowPulledOutFloatsAndFollowsThePointer)
{
    tDOCKITEM* pane = DockedPane(16);
    ASSERT_NE(nullptr, pane);
    ASSERT_EQ(DOCKSTATE_DOCKED, DockItem_GetState(pane));
    struct {
        int dx, dy;
        bool floats;
        int steps;
    } cases[] = {
        {20, 20, false, 4},   // 24 pixels or less: back in its place
        {24, 0, false, 4},
        {25, 0, true, 4},     // further: it floats
        {60, -80, true, 4},
        // In one move, past the dock area's top, which holds a docked window's move back: the
        // window still comes out under the pointer where it was taken.
        {60, -80, true, 1},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(DOCKSTATE_DOCKED, DockItem_GetState(pane)) << c.dx << "," << c.dy;
        const RECT start = WindowRect(pane->hwnd);
        const POINT strip = StripPoint(pane->hwnd);
        CHand hand(frame_);
        hand.Drag(strip, POINT{strip.x + c.dx, strip.y + c.dy}, c.steps);
        Play(hand);
        if (!c.floats) {
            EXPECT_EQ(DOCKSTATE_DOCKED, DockItem_GetState(pane)) << c.dx << "," << c.dy;
            const RECT now = WindowRect(pane->hwnd);
            EXPECT_EQ(start.left, now.left) << c.dx;
            EXPECT_EQ(start.top, now.top) << c.dy;
            continue;
        }
        EXPECT_EQ(DOCKSTATE_DOCKABLE, DockItem_GetState(pane)) << c.dx << "," << c.dy;
        EXPECT_TRUE(IsTopLevelOwnedBy(pane->hwnd, frame_));
        const RECT now = WindowRect(pane->hwnd);
        EXPECT_EQ(start.left + c.dx, now.left) << c.dx << " in " << c.steps;
        EXPECT_EQ(start.top + c.dy, now.top) << c.dy << " in " << c.steps;
        EXPECT_EQ(pane->floatWidth, now.right - now.left);
        // The dock area emptied: it collapses.
        EXPECT_EQ(0, DockBar_GetColumnCount(dock()));
        EXPECT_TRUE(MainFrame_IsDockCollapsed());
        // Docked again for the next case.
        MainFrame_SetDockCollapsed(g_MainFrame, 0);
        Pump();
        ASSERT_EQ(1, DockItem_SetDockState(pane, DIF_CHILD, DockPos_Make(0, 0), 0, 0));
        Pump();
    }
}

TEST_F(DockTest, AWindowDroppedOnAnotherFloatingWindowMakesAFloatingBar)
{
    struct {
        const char* what;
        int dropX;       // where the dragged window's left edge comes to rest, from the target's client left
        bool tabs;       // both in one column as tabs, else two columns
    } cases[] = {
        {"on the left third", 30, true},
        {"further right", 200, false},
    };
    for (const auto& c : cases) {
        tDOCKITEM* target = FloatingPane(16, RECT{500, 120, 860, 420}, RGB(200, 60, 60));
        tDOCKITEM* moved = FloatingPane(17, RECT{950, 500, 1200, 700}, RGB(60, 200, 60));
        ASSERT_NE(nullptr, target) << c.what;
        ASSERT_NE(nullptr, moved) << c.what;
        const RECT client = ClientScreen(target->hwnd);
        DragCornerTo(moved->hwnd, POINT{client.left + c.dropX, client.top + 8}, false, 8);
        ASSERT_EQ(DOCKSTATE_DOCKED, DockItem_GetState(moved)) << c.what;
        ASSERT_EQ(DOCKSTATE_DOCKED, DockItem_GetState(target)) << c.what;
        tDOCKITEM* bar = moved->bar;
        ASSERT_NE(nullptr, bar) << c.what;
        EXPECT_EQ(bar, target->bar) << c.what;
        EXPECT_NE(dock(), bar) << c.what;
        EXPECT_TRUE(IsTopLevelOwnedBy(bar->hwnd, frame_)) << c.what;
        EXPECT_EQ(1u, DockPos_Bar(moved->dockPos)) << c.what;   // the first floating bar
        if (c.tabs) {
            EXPECT_EQ(1, DockBar_GetColumnCount(bar)) << c.what;
            EXPECT_NE(nullptr, DockBar_GetTabControl(bar, 0)) << c.what;
            EXPECT_EQ(2, SendMessageW(DockBar_GetTabControl(bar, 0), NKTCM_GETCOUNT, 0, 0)) << c.what;
        } else {
            EXPECT_EQ(2, DockBar_GetColumnCount(bar)) << c.what;
            EXPECT_EQ(target, DockBar_GetShownItem(bar, 0)) << c.what;
            EXPECT_EQ(moved, DockBar_GetShownItem(bar, 1)) << c.what;
        }
        // Closing one leaves the other floating at the bar's place and size; the bar goes.
        const RECT barRect = WindowRect(bar->hwnd);
        HWND barWindow = bar->hwnd;
        SendMessageW(moved->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        Pump();
        EXPECT_FALSE(IsWindow(barWindow)) << c.what;
        ASSERT_NE(nullptr, ItemInSlot(16)) << c.what;
        EXPECT_EQ(DOCKSTATE_DOCKABLE, DockItem_GetState(target)) << c.what;
        const RECT now = WindowRect(target->hwnd);
        EXPECT_TRUE(EqualRect(&barRect, &now)) << c.what;
        DestroyWindow(target->hwnd);
        Pump();
    }
}

TEST_F(DockTest, TheSplitterBetweenTwoColumnsNeverMakesOneNarrowerThanItsMinimum)
{
    tDOCKITEM* left = DockedPane(16, 1);
    tDOCKITEM* right = DockedPane(17, 400);
    ASSERT_NE(nullptr, left);
    ASSERT_NE(nullptr, right);
    ASSERT_EQ(2, DockBar_GetColumnCount(dock()));
    const RECT area = ClientScreen(dock()->hwnd);
    const int width = area.right - area.left;
    struct {
        const char* what;
        int toX;           // from the dock area's left (on the screen: the pointer goes no further)
        int narrowColumn;  // the column pressed to its minimum, -1 none
    } cases[] = {
        {"to the middle", 300, -1},
        {"past the left edge", -15, 0},
        {"past the right edge", width + 40, 1},
    };
    for (const auto& c : cases) {
        RECT a, b;
        ASSERT_TRUE(DockBar_GetColumnRect(dock(), 0, &a));
        ASSERT_TRUE(DockBar_GetColumnRect(dock(), 1, &b));
        POINT split = {(a.right + b.left) / 2, (a.top + a.bottom) / 2};
        ClientToScreen(dock()->hwnd, &split);
        CHand hand(frame_);
        hand.Drag(split, POINT{area.left + c.toX, split.y}, 6);
        Play(hand);
        ASSERT_TRUE(DockBar_GetColumnRect(dock(), 0, &a));
        ASSERT_TRUE(DockBar_GetColumnRect(dock(), 1, &b));
        EXPECT_GE(a.right - a.left, DOCK_MINCOLUMN) << c.what;
        EXPECT_GE(b.right - b.left, DOCK_MINCOLUMN) << c.what;
        EXPECT_EQ(a.right + DOCK_SPLITTER, b.left) << c.what;
        if (c.narrowColumn == 0)
            EXPECT_EQ(DOCK_MINCOLUMN, a.right - a.left) << c.what;
        else if (c.narrowColumn == 1)
            EXPECT_EQ(DOCK_MINCOLUMN, b.right - b.left) << c.what;
        else
            EXPECT_NEAR(c.toX, b.left, DOCK_SPLITTER) << c.what;
        // The windows follow their columns.
        EXPECT_EQ(b.right - b.left, WindowRect(right->hwnd).right - WindowRect(right->hwnd).left) << c.what;
    }
}

TEST_F(DockTest, ADockedWindowsBoxesActOnlyWhenReleasedOverThem)
{
    tDOCKITEM* left = DockedPane(16, 1);
    tDOCKITEM* right = DockedPane(17, 400);
    ASSERT_NE(nullptr, left);
    ASSERT_NE(nullptr, right);
    const RECT w = WindowRect(right->hwnd);
    const POINT maxBox = {w.left + 7, w.top + 21};

    // Maximised in its column, the other column keeps only its minimum width; again, both return.
    RECT before;
    ASSERT_TRUE(DockBar_GetColumnRect(dock(), 0, &before));
    {
        CHand hand(frame_);
        hand.Click(maxBox);
        Play(hand);
    }
    EXPECT_TRUE(right->flags & DIF_MAXIMISED);
    RECT a;
    ASSERT_TRUE(DockBar_GetColumnRect(dock(), 0, &a));
    EXPECT_EQ(DOCK_MINCOLUMN, a.right - a.left);
    {
        CHand hand(frame_);
        hand.Click(POINT{WindowRect(right->hwnd).left + 7, WindowRect(right->hwnd).top + 21});
        Play(hand);
    }
    EXPECT_FALSE(right->flags & DIF_MAXIMISED);
    ASSERT_TRUE(DockBar_GetColumnRect(dock(), 0, &a));
    EXPECT_TRUE(EqualRect(&before, &a));

    // Pressed on the close box and released beside it: nothing; released on it: the window closes.
    const RECT now = WindowRect(right->hwnd);
    const POINT close = {now.left + 7, now.top + 7};
    {
        CHand hand(frame_);
        hand.MoveTo(close).Down().MoveTo(POINT{close.x + 40, close.y + 60}).Up();
        Play(hand);
    }
    ASSERT_EQ(right, ItemInSlot(17));
    EXPECT_EQ(DOCKSTATE_DOCKED, DockItem_GetState(right));
    {
        CHand hand(frame_);
        hand.Click(close);
        Play(hand);
    }
    EXPECT_EQ(nullptr, ItemInSlot(17));
    EXPECT_EQ(1, DockBar_GetColumnCount(dock()));
}

TEST_F(DockTest, TabsOfAColumnShowTheirWindowWhenClickedAndKeepTheOrderTheyAreMovedTo)
{
    tDOCKITEM* first = DockedPane(16, 1);
    tDOCKITEM* second = DockedPane(17, 1, true);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    ASSERT_EQ(1, DockBar_GetColumnCount(dock()));
    HWND tabs = DockBar_GetTabControl(dock(), 0);
    ASSERT_NE(nullptr, tabs);
    ASSERT_EQ(2, SendMessageW(tabs, NKTCM_GETCOUNT, 0, 0));
    auto tabCentre = [&](int i) {
        RECT r = {};
        SendMessageW(tabs, NKTCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
        POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(tabs, &p);
        return p;
    };
    auto itemOfTab = [&](int i) {
        return MainFrame_FindDockItemBySlot(static_cast<uint32_t>(SendMessageW(tabs, NKTCM_GETDATA, i, 0)));
    };
    // A click on the tab that is not shown shows its window and hides the other.
    const int hidden = DockBar_GetShownItem(dock(), 0) == first ? 1 : 0;
    tDOCKITEM* other = itemOfTab(hidden);
    ASSERT_NE(nullptr, other);
    {
        CHand hand(frame_);
        hand.Click(tabCentre(hidden));
        Play(hand);
    }
    EXPECT_EQ(other, DockBar_GetShownItem(dock(), 0));
    EXPECT_TRUE(IsWindowVisible(other->hwnd));
    EXPECT_FALSE(IsWindowVisible((other == first ? second : first)->hwnd));
    EXPECT_EQ(hidden, SendMessageW(tabs, NKTCM_GETSELECT, 0, 0));

    // The first tab pulled onto the second: their order and their saved tab indexes change.
    tDOCKITEM* wasFirst = itemOfTab(0);
    tDOCKITEM* wasSecond = itemOfTab(1);
    {
        CHand hand(frame_);
        // (Past the second tab's middle, where they change places.)
        const POINT past = {tabCentre(1).x + 6, tabCentre(1).y};
        hand.Drag(tabCentre(0), past, 6);
        Play(hand);
    }
    tabs = DockBar_GetTabControl(dock(), 0);
    ASSERT_NE(nullptr, tabs);
    EXPECT_EQ(wasSecond, itemOfTab(0));
    EXPECT_EQ(wasFirst, itemOfTab(1));
    EXPECT_EQ(0u, DockCell_Tab(wasSecond->dockCell));
    EXPECT_EQ(1u, DockCell_Tab(wasFirst->dockCell));
}

TEST_F(DockTest, AColumnsTabStripDrawsTheSkinsEdgesMadeAgainWhenTheColoursChange)
{
    ASSERT_NE(nullptr, DockedPane(16, 1));
    ASSERT_NE(nullptr, DockedPane(17, 1, true));
    HWND tabs = DockBar_GetTabControl(dock(), 0);
    ASSERT_NE(nullptr, tabs);
    RECT strip;
    GetClientRect(tabs, &strip);
    auto asked = [&] {
        tNMNKTABEDGES ask = {};
        ask.hdr.hwndFrom = tabs;
        ask.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(tabs));
        ask.hdr.code = NKTCN_GETEDGES;
        ask.kind = 0;
        ask.height = strip.bottom;
        return reinterpret_cast<HIMAGELIST>(
            SendMessageW(GetParent(tabs), WM_NOTIFY, ask.hdr.idFrom, reinterpret_cast<LPARAM>(&ask)));
    };
    HIMAGELIST edges = asked();
    ASSERT_NE(nullptr, edges);
    EXPECT_EQ(Skin_GetTabTransitions(&g_Skin, 0, nullptr), edges) << "the skin's list for tabs opening downwards";
    int w = 0, h = 0;
    ASSERT_TRUE(ImageList_GetIconSize(edges, &w, &h));
    EXPECT_EQ(strip.bottom, h) << "of the strip's height, so the strip draws it";
    // Recolouring makes the lists again: the strip is answered with the new one.
    Skin_ColorizeAll(&g_Skin);
    EXPECT_EQ(Skin_GetTabTransitions(&g_Skin, 0, nullptr), asked());
}

namespace {

// The time box above the track headers, on the screen.
RECT TimeBoxOnScreen()
{
    tTRACKVIEW* view = g_MainTrackView;
    const RECT& list = view->panes[TVP_TRACKLIST]->rect;
    RECT box = {list.left, list.top, list.right, view->panes[TVP_TRACKAREA]->rect.top};
    MapWindowPoints(view->hwnd, nullptr, reinterpret_cast<POINT*>(&box), 2);
    return box;
}

// The text the time box shows once it painted.
std::wstring TimeBoxText()
{
    RedrawWindow(g_MainTrackView->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return g_MainTrackView->mainExt->topBarText;
}

} // namespace

TEST_F(DockTest, TheTimeDisplayTearsOutOfTheTimeBoxAndGoesBackWhenDroppedOnIt)
{
    Frame_WriteMetricBlock(3000, nullptr, 0);
    tDOCKITEM* item = g_MainFrame->timeDisplayItem;
    ASSERT_NE(nullptr, item);
    ASSERT_EQ(nullptr, TimeDisplay_GetWindow());
    const RECT box = TimeBoxOnScreen();
    ASSERT_GT(box.right - box.left, 40);
    ASSERT_GT(box.bottom - box.top, 10);
    EXPECT_NE(L"", TimeBoxText()) << "closed, the box shows the time";

    // Pressed on the box and pulled out, the window follows the pointer and stays where released.
    const POINT from = {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    const POINT to = {from.x + 260, from.y + 220};
    {
        CHand hand(frame_);
        hand.Drag(from, to, 8);
        Play(hand);
    }
    HWND window = TimeDisplay_GetWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(IsTopLevelOwnedBy(window, frame_));
    EXPECT_EQ(HTCAPTION, SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(to.x, to.y)))
        << "the pointer is still on its caption " << WindowRect(window).left << "," << WindowRect(window).top << " "
        << WindowRect(window).right << "," << WindowRect(window).bottom << " to " << to.x << "," << to.y << " from "
        << from.x << "," << from.y;
    EXPECT_EQ(L"", TimeBoxText()) << "open, the window shows the time instead of the box";
    const RECT floating = WindowRect(window);

    // Dragged back with the pointer over the box, it closes there and the box shows the time again.
    {
        const POINT grip = CaptionPoint(window);
        CHand hand(frame_);
        hand.Drag(grip, from, 8);
        Play(hand);
    }
    EXPECT_EQ(nullptr, TimeDisplay_GetWindow());
    EXPECT_EQ(item, g_MainFrame->timeDisplayItem) << "the record stays";
    EXPECT_FALSE(item->flags & (DIF_PREVIEW | TIMEDISPLAY_SNAPPED));
    EXPECT_NE(L"", TimeBoxText());
    // Opened again, it comes where the last drag took it from, at its own size.
    SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(ID_VIEW_TIME_DISPLAY, 0), 0);
    window = TimeDisplay_GetWindow();
    ASSERT_NE(nullptr, window);
    const RECT again = WindowRect(window);
    EXPECT_EQ(floating.left, again.left);
    EXPECT_EQ(floating.top, again.top);
    EXPECT_EQ(floating.right - floating.left, again.right - again.left);
    EXPECT_EQ(floating.bottom - floating.top, again.bottom - again.top);

    // With Ctrl held it does not snap: it stays floating where it is dropped.
    {
        const POINT grip = CaptionPoint(window);
        CHand hand(frame_);
        hand.CtrlDown().Drag(grip, from, 8).CtrlUp();
        Play(hand);
    }
    EXPECT_EQ(window, TimeDisplay_GetWindow());
    EXPECT_EQ(again.right - again.left, WindowRect(window).right - WindowRect(window).left);
    SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(ID_VIEW_TIME_DISPLAY, 0), 0);
    Frame_WriteMetricBlock(3000, nullptr, 0);
}

TEST_F(DockTest, ADockedToolbarSlidesAlongItsRowTearsOutWhenPulledOffItAndDocksBackAtTheTop)
{
    Frame_WriteMetricBlock(TOOLBAR_MAIN + TOOLBAR_PLACEMETRIC, nullptr, 0);
    SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(ID_VIEW_TOOLBAR, 0), 0);
    Pump();
    HWND window = Toolbar_GetWindow(TOOLBAR_MAIN);
    ASSERT_NE(nullptr, window);
    auto* item = reinterpret_cast<tDOCKITEM*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    ASSERT_NE(nullptr, item);
    ASSERT_EQ(DOCKSTATE_DOCKED, DockItem_GetState(item));
    const auto grip = [&] {
        const RECT r = WindowRect(window);
        return POINT{r.left + 8, (r.top + r.bottom) / 2};
    };
    // The gripper band at its left is what the hand takes it by.
    EXPECT_EQ(HTCAPTION, SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(grip().x, grip().y)));
    const int rowsHeight = g_MainFrame->toolbarHeight;
    ASSERT_GT(rowsHeight, 20);
    const RECT docked = WindowRect(window);

    // Along the row and up to 10 pixels off it, it stays in the row.
    {
        CHand hand(frame_);
        hand.Drag(grip(), POINT{grip().x + 60, grip().y + 8}, 4);
        Play(hand);
    }
    EXPECT_EQ(DOCKSTATE_DOCKED, DockItem_GetState(item));
    EXPECT_EQ(docked.top, WindowRect(window).top);
    EXPECT_EQ(rowsHeight, g_MainFrame->toolbarHeight);

    // Pulled further down it floats where it is let go and the rows give their room back.
    const POINT from = grip();
    {
        CHand hand(frame_);
        hand.Drag(from, POINT{from.x + 30, from.y + 120}, 6);
        Play(hand);
    }
    ASSERT_EQ(DOCKSTATE_DOCKABLE, DockItem_GetState(item));
    // A floating toolbar is a window of its own, owned by the frame.
    window = item->hwnd;
    EXPECT_EQ(window, Toolbar_GetWindow(TOOLBAR_MAIN));
    EXPECT_TRUE(IsTopLevelOwnedBy(window, frame_));
    EXPECT_EQ(0, g_MainFrame->toolbarHeight);
    EXPECT_GT(WindowRect(window).top, docked.top + 60);

    // Its top brought to the frame's client top, it docks into the rows again.
    RECT client;
    GetClientRect(frame_, &client);
    MapWindowPoints(frame_, nullptr, reinterpret_cast<POINT*>(&client), 2);
    DragCornerTo(window, POINT{client.left + 40, client.top - 1});
    EXPECT_EQ(DOCKSTATE_DOCKED, DockItem_GetState(item));
    window = item->hwnd;
    EXPECT_TRUE(GetWindowLongW(window, GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(rowsHeight, g_MainFrame->toolbarHeight);
    EXPECT_EQ(docked.top, WindowRect(window).top);
    SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(ID_VIEW_TOOLBAR, 0), 0);
    Frame_WriteMetricBlock(TOOLBAR_MAIN + TOOLBAR_PLACEMETRIC, nullptr, 0);
}

TEST_F(DockTest, AThinCaptionKeepsItsLookFor10PixelsAndBecomesAStandardFrameUnderThePointerPastThem)
{
    struct {
        int dx;
        bool torn;
    } cases[] = {{10, false}, {40, true}};
    for (const auto& c : cases) {
        g_MainFrame->layout.slots[18] = tLAYOUTSLOT{};
        WINDOWPLACEMENT wp = {sizeof(wp), 0, SW_SHOWNORMAL, {}, {}, {500, 200, 760, 340}};
        tDOCKITEM* item = DockItem_CreateEx(&kPaneOps, nullptr, 18, L"Thin", &wp, sizeof(tPANE), 0, 1, nullptr);
        ASSERT_NE(nullptr, item);
        Pump();
        ASSERT_FALSE(item->flags & DIF_PLAIN);
        const RECT before = WindowRect(item->hwnd);
        const POINT grip = CaptionPoint(item->hwnd);
        // The thin strip is a caption.
        EXPECT_LT(grip.y - before.top, GetSystemMetrics(SM_CYCAPTION)) << c.dx;
        CHand hand(frame_);
        hand.Drag(grip, POINT{grip.x + c.dx, grip.y + c.dx / 2}, 4);
        Play(hand);
        ASSERT_NE(nullptr, item->hwnd);
        EXPECT_EQ(c.torn, (item->flags & DIF_PLAIN) != 0) << c.dx;
        const RECT after = WindowRect(item->hwnd);
        if (c.torn) {
            // The standard frame follows the pointer from where the thin one was.
            EXPECT_EQ(before.left + c.dx, after.left);
            EXPECT_EQ(before.top + c.dx / 2, after.top);
        } else {
            EXPECT_EQ(before.left, after.left);
            EXPECT_EQ(before.top, after.top);
        }
        DestroyWindow(item->hwnd);
        Pump();
    }
}
