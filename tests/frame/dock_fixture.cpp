#include "dock_fixture.h"

#include "shell/mainframe_glue.h"

using namespace docktest;

namespace {

void ForgetLayouts()
{
    Frame_WriteMetricBlock(LAYOUT_METRIC_CURRENT, nullptr, 0);
    for (int n = 0; n < 10; ++n)
        Frame_WriteMetricBlock(LAYOUT_METRIC_SAVED + n, nullptr, 0);
}

} // namespace

void DockTest::SetUp()
{
    ForgetLayouts();
    Frame_SetPref(10088, 0);   // the dock area open
    Frame_SetPref(10788, 0);   // below the timeline
    FrameTest::SetUp();
    for (uint32_t slot : kPaneSlots)
        g_MainFrame->layout.slots[slot] = tLAYOUTSLOT{};
    ShowWindow(frame_, SW_SHOWNORMAL);
    SetForegroundWindow(frame_);
    Pump();
}

void DockTest::TearDown()
{
    FrameTest::TearDown();
    ForgetLayouts();
}

tDOCKITEM* DockTest::FloatingPane(uint32_t slot, RECT at, COLORREF colour)
{
    tLAYOUTSLOT& rec = g_MainFrame->layout.slots[slot];
    rec = tLAYOUTSLOT{};
    rec.flags = DIF_DOCKABLE;
    rec.normal = at;
    rec.floatWidth = at.right - at.left;
    rec.floatHeight = at.bottom - at.top;
    return ReopenPane(slot, colour);
}

tDOCKITEM* DockTest::DockedPane(uint32_t slot, int columnX, bool tab, COLORREF colour)
{
    tLAYOUTSLOT& rec = g_MainFrame->layout.slots[slot];
    rec = tLAYOUTSLOT{};
    rec.flags = DIF_DOCKABLE | DIF_CHILD;
    rec.dockPos = DockPos_Make(0, DOCKPOS_INBAR | (tab ? static_cast<uint32_t>(DOCKPOS_TAB) : 0u));
    rec.dockCell = DockCell_Make(columnX, 0, 0, false);
    rec.normal = {columnX, 1, columnX + 300, 300};
    rec.floatWidth = 300;
    rec.floatHeight = 240;
    return ReopenPane(slot, colour);
}

tDOCKITEM* DockTest::ReopenPane(uint32_t slot, COLORREF colour)
{
    wchar_t title[32];
    swprintf(title, 32, L"Pane %u", slot);
    WINDOWPLACEMENT wp = {sizeof(wp)};
    tDOCKITEM* item = DockItem_Create(DIF_DOCKABLE, nullptr, &kPaneOps, title, &wp, slot, 0, sizeof(tPANE), nullptr);
    if (item)
        PaneOf(item)->colour = colour;
    Pump();
    return item;
}

void DockTest::ApplyStartupLayout()
{
    MainFrame_ApplyStartupLayout(g_MainFrame);
    Pump();
}

void DockTest::Restart()
{
    CloseFrame();
    FrameTest::TearDown();
    FrameTest::SetUp();
    ShowWindow(frame_, SW_SHOWNORMAL);
    SetForegroundWindow(frame_);
    Pump();
    ApplyStartupLayout();
}

void DockTest::Play(CHand& hand)
{
    hand.Play();
    PumpUntil([&] { return hand.Done(); }, 20000);
    hand.Join();
    Pump(60);
}

void DockTest::DragCornerTo(HWND window, POINT corner, bool ctrl, int steps)
{
    const RECT before = WindowRect(window);
    const POINT grip = CaptionPoint(window);
    const POINT to = {grip.x + corner.x - before.left, grip.y + corner.y - before.top};
    CHand hand(frame_);
    if (ctrl)
        hand.CtrlDown();
    hand.Drag(grip, to, steps);
    if (ctrl)
        hand.CtrlUp();
    Play(hand);
}

RECT DockTest::WindowRect(HWND window)
{
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}

RECT DockTest::ClientScreen(HWND window)
{
    RECT r = {};
    GetClientRect(window, &r);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

POINT DockTest::CaptionPoint(HWND window)
{
    const RECT r = WindowRect(window);
    const int x = (r.left + r.right) / 2;
    for (int y = r.top; y < r.bottom; ++y)
        if (SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCAPTION)
            return POINT{x, y + 3};
    return POINT{x, r.top + 8};
}

POINT DockTest::StripPoint(HWND window)
{
    const RECT r = WindowRect(window);
    return POINT{r.left + 7, r.top + 45};
}
