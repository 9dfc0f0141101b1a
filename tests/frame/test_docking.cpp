// Docking by hand: floating tool windows dragged by their caption onto the main dock area, a column,
// another floating window; docked ones pulled out by their strip; tabs, splitters, the boxes.
#include "dock_fixture.h"

#include "nktab.h"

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
    } cases[] = {
        {20, 20, false},   // 24 pixels or less: back in its place
        {24, 0, false},
        {25, 0, true},     // further: it floats
        {60, -80, true},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(DOCKSTATE_DOCKED, DockItem_GetState(pane)) << c.dx << "," << c.dy;
        const RECT start = WindowRect(pane->hwnd);
        const POINT strip = StripPoint(pane->hwnd);
        CHand hand(frame_);
        hand.Drag(strip, POINT{strip.x + c.dx, strip.y + c.dy}, 4);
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
        EXPECT_EQ(start.left + c.dx, now.left) << c.dx;
        EXPECT_EQ(start.top + c.dy, now.top) << c.dy;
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
