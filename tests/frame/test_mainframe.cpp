// The main frame window: its classes, title, menu and children, its layout and splitter, closing and
// teardown in order, the modal cover, and the refusal of malformed hand-overs.
#include "frame_fixture.h"

#include "../media/media_fixtures.h"

#include <dbt.h>
#include <wtsapi32.h>

#include <string.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "include/prefs.h"
#include "media/media.h"
#include "model/project.h"
#include "preview/preview.h"
#include "preview/video_device.h"
#include "resources/command_ids.h"
#include "shell/app.h"
#include "shell/app_trace.h"
#include "shell/current_project.h"
#include "shell/handover.h"
#include "shell/mainframe_dock.h"
#include "shell/mainframe_glue.h"
#include "shell/mainframe_status.h"
#include "shell/shell.h"

namespace {

std::wstring ClassOf(HWND hwnd)
{
    wchar_t name[128] = L"";
    GetClassNameW(hwnd, name, 128);
    return name;
}

std::wstring TextOf(HWND hwnd)
{
    wchar_t text[256] = L"";
    GetWindowTextW(hwnd, text, 256);
    return text;
}

RECT ClientRectOf(HWND child, HWND parent)
{
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool MenuHasCommand(HMENU menu, UINT id)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            if (MenuHasCommand(sub, id))
                return true;
        } else if (GetMenuItemID(menu, i) == id) {
            return true;
        }
    }
    return false;
}

// Sends the mouse to the frame's client point the way the system does: hit test first.
void MouseAt(HWND frame, UINT msg, int x, int y)
{
    POINT pt = {x, y};
    ClientToScreen(frame, &pt);
    SendMessageW(frame, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    SendMessageW(frame, msg, msg == WM_MOUSEMOVE ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
}

BOOL CALLBACK CollectOwnFrame(HWND wnd, LPARAM data)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    if (pid == GetCurrentProcessId() && ClassOf(wnd) == L"Tovin.Class.Frame")
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(wnd);
    return TRUE;
}

// The frames of this process, found by class among all top-level windows (other programs on the
// display may show frames of their own).
std::vector<HWND> OwnFrames()
{
    std::vector<HWND> found;
    EnumWindows(CollectOwnFrame, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Records the shell's trace of this process into a file of its own while it lives.
class TraceFile {
public:
    TraceFile()
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        path_ = std::wstring(temp) + L"tovin-frame-trace-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
        DeleteFileW(path_.c_str());
        SetEnvironmentVariableW(L"TOVIN_TRACE", path_.c_str());
        App_ResetTestHooks();
    }
    ~TraceFile()
    {
        SetEnvironmentVariableW(L"TOVIN_TRACE", nullptr);
        App_ResetTestHooks();
        DeleteFileW(path_.c_str());
    }
    // The steps recorded so far, in order.
    std::vector<std::string> Steps() const
    {
        std::vector<std::string> steps;
        HANDLE h = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return steps;
        std::string text;
        char buffer[4096];
        DWORD n = 0;
        while (ReadFile(h, buffer, sizeof(buffer), &n, nullptr) && n)
            text.append(buffer, n);
        CloseHandle(h);
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            size_t space = line.find(' ');
            if (space != std::string::npos)
                steps.push_back(line.substr(space + 1));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return steps;
    }

private:
    std::wstring path_;
};

int IndexOf(const std::vector<std::string>& steps, const std::string& step)
{
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i] == step)
            return static_cast<int>(i);
    return -1;
}

} // namespace

TEST_F(FrameTest, ExistsWithItsClassTitleMenuAndChildren)
{
    EXPECT_EQ(frame_, g_hFrame);
    EXPECT_EQ(std::vector<HWND>{frame_}, OwnFrames());
    std::wstring title = TextOf(frame_);
    EXPECT_GE(title.size(), 14u);
    EXPECT_EQ(L"Zarn Tovin 5.0", title.substr(title.size() - 14)) << title;
    EXPECT_TRUE(GetWindowLongW(frame_, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    WNDCLASSEXW wc = {sizeof(wc)};
    for (const wchar_t* cls : {L"Tovin.Class.Frame", L"Tovin.Class.Doc", L"Tovin.Class.Plexi"})
        EXPECT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), cls, &wc)) << cls;
    // The frame's icons: the program's, large and small, each at its own size.
    ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), L"Tovin.Class.Frame", &wc));
    const std::pair<HICON, int> icons[] = {{wc.hIcon, GetSystemMetrics(SM_CXICON)},
                                           {wc.hIconSm, GetSystemMetrics(SM_CXSMICON)}};
    for (auto [icon, size] : icons) {
        ICONINFO info = {};
        ASSERT_TRUE(icon && GetIconInfo(icon, &info));
        BITMAP bm = {};
        GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bm), &bm);
        EXPECT_EQ(size, bm.bmWidth);
        if (info.hbmColor)
            DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
    EXPECT_NE(LoadIconW(nullptr, IDI_APPLICATION), wc.hIcon);
    EXPECT_NE(0u, RegisterClipboardFormatW(L"Zarn Tovin Data 5.0"));
    EXPECT_NE(0u, RegisterClipboardFormatW(L"Zarn Tovin Meta-Data 5.0"));

    HMENU menu = GetMenu(frame_);
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(7, GetMenuItemCount(menu));
    EXPECT_TRUE(MenuHasCommand(menu, ID_HELP_ABOUT));       // About, inserted at creation
    EXPECT_TRUE(MenuHasCommand(menu, 32156u) && MenuHasCommand(menu, 32157u) && MenuHasCommand(menu, 32158u))
        << "Publish, Publish Setup and Download Media";
    for (UINT removed : {32667u, 32672u, 32670u, 32660u, 32673u, 32674u})
        EXPECT_FALSE(MenuHasCommand(menu, removed)) << removed;
    wchar_t about[64] = L"";
    GetMenuStringW(menu, ID_HELP_ABOUT, about, 64, MF_BYCOMMAND);
    EXPECT_STREQ(L"&About Tovin Software", about);

    tMAINFRAME* frame = g_MainFrame;
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(frame_, frame->hwnd);
    ASSERT_NE(nullptr, frame->statusBar);
    EXPECT_EQ(L"NkStatusBar", ClassOf(frame->statusBar));
    EXPECT_EQ(100, GetDlgCtrlID(frame->statusBar));
    ASSERT_NE(nullptr, frame->dockAreaWindow);
    EXPECT_EQ(L"Tovin.Class.Doc", ClassOf(frame->dockAreaWindow));
    EXPECT_EQ(frame_, GetParent(frame->dockAreaWindow));
    ASSERT_NE(nullptr, frame->timelineWindow);
    EXPECT_EQ(L"Tovin.Class.Doc", ClassOf(frame->timelineWindow));
    EXPECT_EQ(L"Tracks", TextOf(frame->timelineWindow));
    EXPECT_EQ(frame->trackViewItem, frame->slots[0]);
    EXPECT_EQ(frame->trackViewItem, MainFrame_FindDockItemBySlot(99));
    EXPECT_EQ(frame->dockArea, MainFrame_FindDockItemBySlot(97));
    EXPECT_EQ(frame->trackViewItem, MainFrame_FindDockItemByWindow(frame->timelineWindow));
    EXPECT_NE(nullptr, frame->tooltip);
}

// The frame's tooltip is made once its messages run (after the first show at start-up), owned by
// the frame; the status bar's Cancel button when the first job shows its progress.
TEST_F(FrameTest, TooltipAndCancelButtonAreMadeAfterTheFrame)
{
    tMAINFRAME* frame = g_MainFrame;
    ASSERT_NE(nullptr, frame->tooltip);
    EXPECT_EQ(frame_, GetWindow(frame->tooltip, GW_OWNER));
    EXPECT_EQ(L"tooltips_class32", ClassOf(frame->tooltip));
    HWND tip = frame->tooltip;
    PostMessageW(frame_, WM_FRAME_MAKETOOLTIP, 0, 0);
    Pump();
    EXPECT_EQ(tip, frame->tooltip) << "one tooltip";

    EXPECT_EQ(nullptr, FindWindowExW(frame->statusBar, nullptr, L"Button", nullptr));
    StatusBar_SetProgressMode(1, L"Working");
    HWND cancel = StatusBar_GetCancelButton();
    ASSERT_NE(nullptr, cancel);
    EXPECT_EQ(frame->statusBar, GetParent(cancel));
    EXPECT_EQ(IDCANCEL, GetDlgCtrlID(cancel));
    EXPECT_TRUE(GetWindowLongW(cancel, GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(L"Cancel", TextOf(cancel));
    RECT button;
    GetClientRect(cancel, &button);
    EXPECT_GT(button.right, 10) << "laid out at its text's size";
    StatusBar_SetProgressMode(0, L"");
    EXPECT_EQ(nullptr, StatusBar_GetCancelButton());
    EXPECT_FALSE(GetWindowLongW(cancel, GWL_STYLE) & WS_VISIBLE);
    // The next progress shows the same button again.
    StatusBar_SetProgressMode(1, L"Again");
    EXPECT_EQ(cancel, StatusBar_GetCancelButton());
    StatusBar_SetProgressMode(0, L"");
}

// The children's position changes seen while a layout runs, counted per child.
std::map<HWND, int> g_PlacedChildren;
WNDPROC g_ChildProcs[3];

template <int N>
LRESULT CALLBACK CountPlacing(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_WINDOWPOSCHANGING)
        ++g_PlacedChildren[hwnd];
    return CallWindowProcW(g_ChildProcs[N], hwnd, msg, wParam, lParam);
}

// A layout moves only the children whose place changes: each move is a round of messages and
// window-system requests.
TEST_F(FrameTest, ALayoutMovesOnlyTheChildrenWhosePlaceChanges)
{
    tMAINFRAME* frame = g_MainFrame;
    const HWND children[3] = {frame->statusBar, frame->dockAreaWindow, frame->timelineWindow};
    const WNDPROC counters[3] = {CountPlacing<0>, CountPlacing<1>, CountPlacing<2>};
    for (int i = 0; i < 3; ++i)
        g_ChildProcs[i] = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(children[i], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(counters[i])));
    const RECT before[3] = {ClientRectOf(children[0], frame_), ClientRectOf(children[1], frame_),
                            ClientRectOf(children[2], frame_)};
    g_PlacedChildren.clear();
    MainFrame_Layout(frame, SIZE_RESTORED);
    EXPECT_TRUE(g_PlacedChildren.empty()) << "nothing changed";
    for (int i = 0; i < 3; ++i) {
        const RECT now = ClientRectOf(children[i], frame_);
        EXPECT_TRUE(EqualRect(&before[i], &now)) << i;
    }

    // Narrower: every child changes its width.
    RECT window;
    GetWindowRect(frame_, &window);
    SetWindowPos(frame_, nullptr, 0, 0, window.right - window.left - 100, window.bottom - window.top, SWP_NOMOVE |
                 SWP_NOZORDER | SWP_NOACTIVATE);
    for (HWND child : children)
        EXPECT_GE(g_PlacedChildren[child], 1);
    RECT client;
    GetClientRect(frame_, &client);
    EXPECT_EQ(client.right - 15, ClientRectOf(frame->statusBar, frame_).right);
    EXPECT_EQ(client.right - 3, ClientRectOf(frame->timelineWindow, frame_).right);
    g_PlacedChildren.clear();
    MainFrame_Layout(frame, SIZE_RESTORED);
    EXPECT_TRUE(g_PlacedChildren.empty()) << "laid out already";

    for (int i = 0; i < 3; ++i)
        SetWindowLongPtrW(children[i], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_ChildProcs[i]));
}

TEST_F(FrameTest, LaysOutTimelineAboveDockAreaAndStatusBarAtTheBottom)
{
    tMAINFRAME* frame = g_MainFrame;
    RECT client;
    GetClientRect(frame_, &client);
    RECT timeline = ClientRectOf(frame->timelineWindow, frame_);
    RECT dock = ClientRectOf(frame->dockAreaWindow, frame_);
    RECT status = ClientRectOf(frame->statusBar, frame_);

    EXPECT_EQ(client.bottom - frame->statusBarHeight, frame->usableHeight);
    EXPECT_EQ(frame->usableHeight, status.top);
    EXPECT_EQ(client.right - 15, status.right);
    EXPECT_LE(timeline.bottom, dock.top);
    EXPECT_EQ(frame->bottomSplitY, dock.top);
    EXPECT_EQ(frame->usableHeight - 1, dock.bottom);
    EXPECT_EQ(frame->dockHeightBottom, frame->usableHeight - frame->bottomSplitY);
    EXPECT_EQ(3, timeline.left);
    EXPECT_EQ(client.right - 3, timeline.right);
    EXPECT_EQ(frame->bottomSplitY - 5, timeline.bottom);

    // With the status bar hidden the timeline and the dock area take its room.
    auto shown = [&] { return (GetWindowLongW(frame->statusBar, GWL_STYLE) & WS_VISIBLE) != 0; };
    MainFrame_ToggleStatusBar(frame);
    EXPECT_FALSE(shown());
    EXPECT_EQ(client.bottom, frame->usableHeight);
    MainFrame_ToggleStatusBar(frame);
    EXPECT_TRUE(shown());
}

TEST_F(FrameTest, SplitterDraggedBelowTheLimitCollapsesAndReleaseKeepsTheHeight)
{
    tMAINFRAME* frame = g_MainFrame;
    int height = frame->dockHeightBottom;
    ASSERT_GT(height, 12);
    Frame_SetPref(10087, height);
    int y = frame->bottomSplitY;
    MouseAt(frame_, WM_LBUTTONDOWN, 200, y);
    EXPECT_EQ(SPLITZONE_BOTTOM, frame->splitZone);
    EXPECT_EQ(1, frame->splitDrag);

    // Dragged up by 40 pixels the dock area grows by 40.
    MouseAt(frame_, WM_MOUSEMOVE, 200, y - 40);
    EXPECT_EQ(2, frame->splitDrag);
    EXPECT_EQ(height + 40, frame->dockHeightBottom);
    EXPECT_FALSE(MainFrame_IsDockCollapsed());

    // Dragged down to less than 12 pixels it collapses to 3.
    MouseAt(frame_, WM_MOUSEMOVE, 200, y + height - 5);
    EXPECT_EQ(3, frame->dockHeightBottom);
    EXPECT_TRUE(MainFrame_IsDockCollapsed());
    RECT dock = ClientRectOf(frame->dockAreaWindow, frame_);
    EXPECT_EQ(0, dock.bottom - dock.top);

    // Release: the next expansion returns to the height the preference kept.
    MouseAt(frame_, WM_LBUTTONUP, 200, y + height - 5);
    EXPECT_EQ(0, frame->splitDrag);
    EXPECT_EQ(nullptr, GetCapture());
    EXPECT_EQ(height, frame->dockHeightBottom);
    EXPECT_EQ(height, Frame_GetPref(10087));
    MainFrame_SetDockCollapsed(frame, 0);
    EXPECT_EQ(height, frame->usableHeight - frame->bottomSplitY);
}

TEST_F(FrameTest, ADockAreaAtTheTopSitsAboveTheTimelineAndItsSplitterDragsDown)
{
    tMAINFRAME* frame = g_MainFrame;
    Frame_SetPref(10788, 1);
    frame->dockHeightTop = 200;
    Frame_SetPref(10085, 200);
    MainFrame_Layout(frame, SIZE_RESTORED);
    RECT timeline = ClientRectOf(frame->timelineWindow, frame_);
    RECT dock = ClientRectOf(frame->dockAreaWindow, frame_);
    EXPECT_EQ(frame->toolbarHeight + 200, frame->topSplitY);
    EXPECT_EQ(frame->toolbarHeight, dock.top);
    EXPECT_EQ(frame->topSplitY, dock.bottom);
    EXPECT_EQ(frame->topSplitY + 5, timeline.top);          // 1 pixel, then 4 more under a top dock
    EXPECT_EQ(frame->usableHeight - 1, timeline.bottom);
    EXPECT_EQ(frame->usableHeight, frame->bottomSplitY);

    // Its splitter is zone 2; dragged down by 30 pixels the area grows by 30 and keeps it.
    MouseAt(frame_, WM_LBUTTONDOWN, 300, frame->topSplitY);
    EXPECT_EQ(SPLITZONE_TOP, frame->splitZone);
    MouseAt(frame_, WM_MOUSEMOVE, 300, frame->topSplitY + 30);
    EXPECT_EQ(230, frame->dockHeightTop);
    MouseAt(frame_, WM_LBUTTONUP, 300, frame->topSplitY);
    EXPECT_EQ(230, Frame_GetPref(10085));
    EXPECT_EQ(230, ClientRectOf(frame->dockAreaWindow, frame_).bottom - frame->toolbarHeight);

    Frame_SetPref(10788, 0);
    MainFrame_Layout(frame, SIZE_RESTORED);
}

TEST_F(FrameTest, DisablingTheFrameMarksTheApplicationAndEnablingClearsIt)
{
    EnableWindow(frame_, FALSE);
    EXPECT_TRUE(g_AppFlags & APPF_FRAMESDISABLED);
    EXPECT_FALSE(IsWindowEnabled(frame_));
    EnableWindow(frame_, TRUE);
    EXPECT_FALSE(g_AppFlags & APPF_FRAMESDISABLED);
    EXPECT_TRUE(IsWindowEnabled(frame_));
}

TEST_F(FrameTest, DoubleClickOnTheSplitterTogglesTheCollapsedState)
{
    tMAINFRAME* frame = g_MainFrame;
    ASSERT_FALSE(MainFrame_IsDockCollapsed());
    MouseAt(frame_, WM_LBUTTONDBLCLK, 100, frame->bottomSplitY);
    MouseAt(frame_, WM_LBUTTONUP, 100, frame->bottomSplitY);
    EXPECT_TRUE(MainFrame_IsDockCollapsed());
    MouseAt(frame_, WM_LBUTTONDBLCLK, 100, frame->bottomSplitY);
    MouseAt(frame_, WM_LBUTTONUP, 100, frame->bottomSplitY);
    EXPECT_FALSE(MainFrame_IsDockCollapsed());
}

TEST_F(FrameTest, TimerTwoMarksTheProjectOnlyWhileUncovered)
{
    // The timer marks the word the project's change pointer designates (its first field).
    struct {
        std::atomic<LONG>* changeWord;
        uint8_t rest[60];
    } project = {&g_ProjectChanges, {}};
    tPROJECT* saved = g_CurrentProject;
    g_CurrentProject = reinterpret_cast<tPROJECT*>(&project);
    g_ProjectChanges.store(0);
    SendMessageW(frame_, WM_TIMER, FRAME_TIMER_REFRESH, 0);
    EXPECT_EQ(PCHG_FRAMETIMER, static_cast<uint32_t>(g_ProjectChanges) & PCHG_FRAMETIMER);

    g_ProjectChanges.store(0);
    MainFrame_BeginModalCover(g_MainFrame);
    SendMessageW(frame_, WM_TIMER, FRAME_TIMER_REFRESH, 0);
    EXPECT_EQ(0, g_ProjectChanges);
    MainFrame_EndModalCover(g_MainFrame);
    g_CurrentProject = saved;
}

namespace {

// The pixels of a rectangle of what a device context of a window shows, a row after another.
std::vector<uint32_t> CopyPixels(HDC dc, int x, int y, int width, int height)
{
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, width, height, dc, x, y, SRCCOPY);
    GdiFlush();
    std::vector<uint32_t> pixels(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + width * height);
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    return pixels;
}

// The menu bar as the frame's surface shows it, once the paints waiting were made.
std::vector<uint32_t> MenuBarPixels(HWND frame)
{
    RedrawWindow(frame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    MENUBARINFO bar = {sizeof(bar)};
    RECT window;
    if (!GetMenuBarInfo(frame, OBJID_MENU, 0, &bar) || !GetWindowRect(frame, &window))
        return {};
    HDC dc = GetWindowDC(frame);
    std::vector<uint32_t> pixels = CopyPixels(dc, bar.rcBar.left - window.left, bar.rcBar.top - window.top,
                                              bar.rcBar.right - bar.rcBar.left, bar.rcBar.bottom - bar.rcBar.top);
    ReleaseDC(frame, dc);
    return pixels;
}

} // namespace

// The menu bar is painted grey while the cover is up and as before once it comes down.
TEST_F(FrameTest, TheMenuBarIsPaintedGreyUnderTheCover)
{
    // (A cover first: the frame of the fixture has not been painted before.)
    MainFrame_BeginModalCover(g_MainFrame);
    MainFrame_EndModalCover(g_MainFrame);
    Pump();
    const std::vector<uint32_t> before = MenuBarPixels(frame_);
    ASSERT_FALSE(before.empty());
    MainFrame_BeginModalCover(g_MainFrame);
    const std::vector<uint32_t> covered = MenuBarPixels(frame_);
    MainFrame_EndModalCover(g_MainFrame);
    const std::vector<uint32_t> after = MenuBarPixels(frame_);
    EXPECT_NE(before, covered);
    EXPECT_EQ(before, after);
    Pump();
}

namespace {

// A plain window that fills itself with one colour and counts its paints.
struct tSWATCH {
    COLORREF colour = RGB(200, 40, 40);
    int paints = 0;
};

LRESULT CALLBACK SwatchProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PAINT) {
        auto* swatch = reinterpret_cast<tSWATCH*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        HBRUSH brush = CreateSolidBrush(swatch ? swatch->colour : RGB(0, 0, 0));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        if (swatch)
            ++swatch->paints;
        return 0;
    }
    if (msg == WM_ERASEBKGND)
        return 1;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND MakeSwatch(HWND parent, tSWATCH* swatch, int x, int y)
{
    static ATOM atom = [] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = SwatchProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"Tovin.Test.Swatch";
        return RegisterClassW(&wc);
    }();
    (void)atom;
    HWND hwnd = CreateWindowExW(0, L"Tovin.Test.Swatch", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, y, 40, 40,
                                parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(swatch));
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return hwnd;
}

// The colour the frame's client area shows at a point.
COLORREF ShownAt(HWND frame, int x, int y)
{
    HDC dc = GetDCEx(frame, nullptr, DCX_CACHE);
    const uint32_t p = CopyPixels(dc, x, y, 1, 1)[0];
    ReleaseDC(frame, dc);
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// Whether any part of the window's client area or of its children's waits to be painted.
bool AnythingToPaint(HWND hwnd)
{
    // (The menu bar, outside every client area, is painted again on purpose.)
    RECT r;
    if (GetUpdateRect(hwnd, &r, FALSE) && !IsRectEmpty(&r))
        return true;
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (AnythingToPaint(child))
            return true;
    return false;
}

} // namespace

// Windows beneath the cover paint through it, so taking it away paints nothing of theirs again;
// what lay on the cover itself is painted over by what it hid.
TEST_F(FrameTest, TheCoverComesDownPaintingOnlyWhatLayOnIt)
{
    ShowWindow(frame_, SW_SHOWNOACTIVATE);
    tSWATCH beneath;
    HWND swatch = MakeSwatch(frame_, &beneath, 20, 80);
    RedrawWindow(frame_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    EXPECT_EQ(beneath.colour, ShownAt(frame_, 40, 100));

    MainFrame_BeginModalCover(g_MainFrame);
    RedrawWindow(frame_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    beneath.colour = RGB(30, 60, 220);
    InvalidateRect(swatch, nullptr, FALSE);
    UpdateWindow(swatch);
    EXPECT_EQ(beneath.colour, ShownAt(frame_, 40, 100));   // painted while covered, and shown
    ASSERT_NE(nullptr, g_MainFrame->coverWindow);
    tSWATCH onCover;
    onCover.colour = RGB(20, 200, 20);
    RECT cover;
    GetWindowRect(g_MainFrame->coverWindow, &cover);
    MapWindowPoints(nullptr, frame_, reinterpret_cast<POINT*>(&cover), 2);
    MakeSwatch(g_MainFrame->coverWindow, &onCover, 20 - cover.left, 80 - cover.top + 20);
    RedrawWindow(frame_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_EQ(onCover.colour, ShownAt(frame_, 40, 110));

    const int paints = beneath.paints;
    MainFrame_EndModalCover(g_MainFrame);
    RedrawWindow(frame_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    // Only the part the cover's window hid is painted again.
    EXPECT_EQ(paints + 1, beneath.paints);
    EXPECT_EQ(beneath.colour, ShownAt(frame_, 40, 100));
    EXPECT_EQ(beneath.colour, ShownAt(frame_, 40, 110));

    // A cover with nothing on it leaves nothing to paint.
    MainFrame_BeginModalCover(g_MainFrame);
    RedrawWindow(frame_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    MainFrame_EndModalCover(g_MainFrame);
    EXPECT_FALSE(AnythingToPaint(frame_));
    DestroyWindow(swatch);
    ShowWindow(frame_, SW_HIDE);
    Pump();
}

TEST_F(FrameTest, NestedCoversHoldChangesAndGreyTheMenuUntilTheLastEnds)
{
    tMAINFRAME* frame = g_MainFrame;
    HMENU menu = GetMenu(frame_);
    MainFrame_BeginModalCover(frame);
    MainFrame_BeginModalCover(frame);
    ASSERT_NE(nullptr, frame->coverWindow);
    EXPECT_EQ(L"Tovin.Class.Plexi", ClassOf(frame->coverWindow));
    EXPECT_EQ(frame->coverWindow, GetFocus());
    EXPECT_TRUE(GetMenuState(menu, 0, MF_BYPOSITION) & MF_GRAYED);

    MainFrame_BroadcastChanges(frame, 0x200, 0x4000, 0);
    MainFrame_BroadcastChanges(frame, 0x20, 0x10000, 0);
    EXPECT_EQ(0x220u, frame->deferredChanges);
    EXPECT_EQ(0x14000u, frame->deferredChanges2);

    // The menu bar only beeps while covered.
    RECT bar;
    GetMenuItemRect(frame_, menu, 0, &bar);
    LRESULT hit = SendMessageW(frame_, WM_NCHITTEST, 0, MAKELPARAM(bar.left + 2, bar.top + 2));
    EXPECT_EQ(HTERROR, hit);

    MainFrame_EndModalCover(frame);
    EXPECT_NE(nullptr, frame->coverWindow);
    g_AppFlags |= APPF_INITCOMPLETE;
    SendMessageW(frame_, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_EQ(1, frame->refreshPending);

    MainFrame_EndModalCover(frame);
    EXPECT_EQ(nullptr, frame->coverWindow);
    EXPECT_FALSE(GetMenuState(menu, 0, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_EQ(0, frame->refreshPending);
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, frame_, WM_FRAME_REACTIVATE, WM_FRAME_REACTIVATE, PM_REMOVE));

    // The first flush after the cover delivers everything held, once.
    MainFrame_BroadcastChanges(frame, 0, 0, 0);
    EXPECT_EQ(0u, frame->deferredChanges);
    EXPECT_EQ(0u, frame->deferredChanges2);
    MainFrame_EndModalCover(frame);   // an end without a begin does nothing
    EXPECT_EQ(0, frame->coverCount);
}

TEST_F(FrameTest, CloseTearsDownInOrder)
{
    tMAINFRAME* frame = g_MainFrame;
    HWND timeline = frame->timelineWindow;
    HWND dock = frame->dockAreaWindow;
    HWND status = frame->statusBar;
    Frame_WriteMetricBlock(100, nullptr, 0);
    Frame_WriteMetricBlock(101, nullptr, 0);

    EXPECT_EQ(0, CloseFrame());
    // The frame recorded the open windows, then went with every child; its record outlives it.
    EXPECT_TRUE(frame->flags & MFF_CLOSING);
    EXPECT_EQ(ID_VIEW_FOCUS_TO_TRACK_VIEW, frame->layout.slots[0].command);
    EXPECT_FALSE(IsWindow(frame_));
    EXPECT_FALSE(IsWindow(timeline));
    EXPECT_FALSE(IsWindow(dock));
    EXPECT_FALSE(IsWindow(status));
    EXPECT_EQ(nullptr, g_hFrame);
    EXPECT_EQ(frame, g_MainFrame);
    EXPECT_EQ(nullptr, frame->trackViewItem);
    EXPECT_EQ(nullptr, frame->slots[0]);
    WINDOWPLACEMENT wp;
    EXPECT_EQ(static_cast<int>(sizeof(wp)), Frame_ReadMetricBlock(100, &wp, sizeof(wp)));

    // Shutdown's side: the layout is stored, the record freed, the classes unregistered.
    MainFrame_Teardown(GetModuleHandleW(nullptr));
    EXPECT_EQ(nullptr, g_MainFrame);
    tLAYOUTBLOCK layout;
    EXPECT_EQ(1064, Frame_ReadMetricBlock(101, &layout, sizeof(layout)));
    WNDCLASSEXW wc = {sizeof(wc)};
    EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), L"Tovin.Class.Frame", &wc));
    EXPECT_TRUE(s_Boxes.empty());
}

TEST_F(FrameTest, ShutdownGoesThroughItsStepsInOrder)
{
    TraceFile trace;
    // The external output device's frame callback is told before the window goes, once.
    static int s_Told;
    s_Told = 0;
    g_VideoDeviceMgr.frameCallback = [](void*) {
        ++s_Told;
        App_TraceStep("Test.FrameCallback");
    };
    EXPECT_EQ(0, CloseFrame());
    MainFrame_Teardown(GetModuleHandleW(nullptr));
    std::vector<std::string> steps = trace.Steps();
    EXPECT_EQ(1, s_Told);
    EXPECT_EQ(nullptr, g_VideoDeviceMgr.frameCallback);
    // Closing records the open windows before the window goes; the window's destruction saves the
    // placement before its tool windows go; the teardown stores the layout, then the modules let go of
    // their resources in the reverse of their preparation, and the record and the classes go last.
    const char* order[] = {
        "Frame.Close", "AutoSave_DeleteOwnFiles", "Test.FrameCallback", "MainFrame_SaveOpenWindows", "Frame.WM_DESTROY",
        "Frame.SavePlacement", "Frame.SaveLayout", "RecentFiles_Save", "CdDevices_Terminate",
        "VideoMotionWnd_UnregisterClasses", "CommandTemplates_Shutdown", "Plugins_FreeLists",
        "MediaPoolWnd_UnregisterClasses", "VideoPreview_UnregisterStatusClass", "EditDetails_Cleanup",
        "TrackView_FreeSharedResources", "CommandIcons_Free", "Frame.MediaExtensions", "Frame.FreeRecord", "Frame.UnregisterClasses",
    };
    int last = -1;
    for (const char* step : order) {
        int at = IndexOf(steps, step);
        EXPECT_GT(at, last) << "missing or out of order: " << step;
        if (at > last)
            last = at;
    }
    // Every tool window, the main timeline (slot 99) and the main dock area (slot 97) among them, goes
    // with the frame's window: after it began to go and before the teardown.
    for (const char* item : {"DockItem_Destroy 99", "DockItem_Destroy 97"}) {
        int at = IndexOf(steps, item);
        EXPECT_GT(at, IndexOf(steps, "Frame.WM_DESTROY")) << item;
        EXPECT_LT(at, IndexOf(steps, "Frame.SaveLayout")) << item;
    }
}

BOOL CALLBACK CollectListsAndTrees(HWND w, LPARAM p)
{
    wchar_t cls[32] = L"";
    GetClassNameW(w, cls, 32);
    if (wcscmp(cls, L"SysListView32") == 0 || wcscmp(cls, L"SysTreeView32") == 0)
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
    return TRUE;
}

TEST_F(FrameTest, AProgramsCloseEndsTheWindowsWhereTheyStand)
{
    tMAINFRAME* frame = g_MainFrame;
    ShowWindow(frame_, SW_SHOWNA);
    for (int command : {ID_VIEW_EXPLORER, ID_VIEW_MIXER, ID_VIEW_TRIMMER, ID_VIEW_MEDIA_POOL, ID_VIEW_SURROUND_PANNER,
                        ID_VIEW_PLUG_IN_MANAGER})
        SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    Pump();
    std::vector<HWND> tools;
    for (uint32_t k = 0; k < SLOT_LAYOUTCOUNT; ++k)
        if (frame->slots[k] && frame->slots[k]->hwnd)
            tools.push_back(frame->slots[k]->hwnd);
    ASSERT_GE(tools.size(), 4u);
    HWND dock = frame->dockAreaWindow;
    Frame_WriteMetricBlock(100, nullptr, 0);
    // The list and tree views in the tool windows: the Media Pool's list has its keys procedure in front.
    std::vector<HWND> controls;
    EnumChildWindows(frame_, CollectListsAndTrees, reinterpret_cast<LPARAM>(&controls));
    ASSERT_FALSE(controls.empty());

    g_CloseEndsProcess = 1;
    EXPECT_EQ(0, CloseFrame());
    g_CloseEndsProcess = 0;
    // Every window ran its end (the tool windows left their slots, the frame saved its placement and
    // quit the loop), none was destroyed, and each answers with the default from now on.
    for (uint32_t k = 0; k < SLOT_LAYOUTCOUNT; ++k)
        EXPECT_EQ(nullptr, frame->slots[k]) << "slot " << k;
    EXPECT_EQ(ID_VIEW_FOCUS_TO_TRACK_VIEW, frame->layout.slots[0].command);
    EXPECT_EQ(nullptr, g_hFrame);
    WINDOWPLACEMENT wp;
    EXPECT_EQ(static_cast<int>(sizeof(wp)), Frame_ReadMetricBlock(100, &wp, sizeof(wp)));
    for (HWND w : {frame_, dock, tools[0], tools.back()}) {
        EXPECT_TRUE(IsWindow(w));
        EXPECT_EQ(reinterpret_cast<LONG_PTR>(DefWindowProcW), GetWindowLongPtrW(w, GWLP_WNDPROC));
    }
    // The system's own controls nothing here stands in front of are left whole to the process's end
    // (their end only frees); a control with a procedure of ours in front still gets its end.
    int whole = 0, ended = 0;
    for (HWND w : controls) {
        ASSERT_TRUE(IsWindow(w));
        const LONG_PTR proc = GetWindowLongPtrW(w, GWLP_WNDPROC);
        if (static_cast<ULONG_PTR>(proc) == GetClassLongPtrW(w, GCLP_WNDPROC))
            ++whole;
        else if (proc == reinterpret_cast<LONG_PTR>(DefWindowProcW))
            ++ended;
        else
            ADD_FAILURE() << "a control neither left whole nor ended";
    }
    EXPECT_GT(whole, 0);
    EXPECT_GT(ended, 0);
    // The shutdown goes on as after a full close (here the windows go first, as the process's end
    // would take them: the next test registers the classes again).
    DestroyWindow(frame_);
    MainFrame_Teardown(GetModuleHandleW(nullptr));
    EXPECT_EQ(nullptr, g_MainFrame);
    EXPECT_TRUE(s_Boxes.empty());
}

namespace {

WNDPROC g_DockProc;
int g_DockColourChanges;

LRESULT CALLBACK CountingDock(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SYSCOLORCHANGE)
        ++g_DockColourChanges;
    return CallWindowProcW(g_DockProc, hwnd, msg, wParam, lParam);
}

} // namespace

TEST_F(FrameTest, ColourAndSettingChangesReachTheDockArea)
{
    HWND dock = g_MainFrame->dockAreaWindow;
    ASSERT_NE(nullptr, dock);
    g_DockProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(dock, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingDock)));
    g_DockColourChanges = 0;
    SendMessageW(frame_, WM_SYSCOLORCHANGE, 0, 0);
    SendMessageW(frame_, WM_SETTINGCHANGE, 0, 0);
    EXPECT_EQ(2, g_DockColourChanges);
    SetWindowLongPtrW(dock, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_DockProc));
    EXPECT_TRUE(IsWindow(frame_));
}

TEST_F(FrameTest, TheEndOfTheLogonPublishesTheProjectsPath)
{
    g_Prefs = g_DefaultPrefs;
    MediaPool_GetAppPool();
    tPROJECT* project = Project_Create();
    ASSERT_NE(nullptr, project);
    ASSERT_EQ(NK_S_OK, Project_SetPathName(project, L"C:\\Songs\\song.tov"));
    tPROJECT* previous = App_SetCurrentProject(project);
    // A session that goes on (a shutdown another program refused) is not acted on.
    g_CurrentProjectName[0] = 0;
    SendMessageW(frame_, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
    EXPECT_STREQ(L"", g_CurrentProjectName);
    EXPECT_STREQ(L"", g_Prefs.lastProject);
    // The session ends with the logoff and with a shutdown of the system (lParam 0) alike.
    for (LPARAM how : {LPARAM(0), LPARAM(ENDSESSION_LOGOFF)}) {
        SCOPED_TRACE(how ? "logoff" : "shutdown");
        g_CurrentProjectName[0] = 0;
        g_Prefs.lastProject[0] = 0;
        SendMessageW(frame_, WM_ENDSESSION, TRUE, how);
        EXPECT_STREQ(L"C:\\Songs\\song.tov", g_CurrentProjectName);
        // The next logon reopens it.
        EXPECT_STREQ(L"C:\\Songs\\song.tov", g_Prefs.lastProject);
    }
    // An untitled project leaves nothing to reopen.
    EXPECT_TRUE(IsWindow(frame_));
    App_SetCurrentProject(previous);
    Project_Destroy(project);
    tPROJECT* untitled = Project_Create();
    ASSERT_NE(nullptr, untitled);
    previous = App_SetCurrentProject(untitled);
    SendMessageW(frame_, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_STREQ(L"", g_Prefs.lastProject);
    App_SetCurrentProject(previous);
    Project_Destroy(untitled);
    g_Prefs = g_DefaultPrefs;
}

// The change delivery spends the media marks of the current project's pool once every window had a
// media-pool change; a render context's quality change makes the application pool's generated media
// render again and counts as a media-pool change.
TEST_F(FrameTest, MediaPoolChangesSpendTheMarksAndQualityChangesRenderGeneratedMediaAgain)
{
    g_Prefs = g_DefaultPrefs;
    tMEDIAPOOL* app = MediaPool_GetAppPool();
    ASSERT_NE(nullptr, app);
    tPROJECT* project = Project_Create();
    ASSERT_NE(nullptr, project);
    tPROJECT* previous = App_SetCurrentProject(project);
    const uint32_t marks = MEDIAF_CHANGED | MEDIAF_CONTENTCHANGED;

    tMEDIA* clip = Media_Construct();
    wcscpy(clip->szPath, L"C:\\Footage\\clip.avi");
    ASSERT_EQ(NK_S_OK, MediaPool_Insert(&project->mediaPool, clip));
    clip->dwFlags |= marks;
    MainFrame_BroadcastChanges(g_MainFrame, 0x200, 0, 1);
    EXPECT_EQ(marks, clip->dwFlags & marks) << "no media-pool change: the marks stay";
    MainFrame_BroadcastChanges(g_MainFrame, CHG_MEDIAPOOL, 0, 1);
    EXPECT_EQ(0u, clip->dwFlags & marks);
    EXPECT_TRUE(clip->dwFlags & MEDIAF_OFFLINE) << "only the marks are cleared";

    int32_t generatorCounter = 0;
    tMEDIA* generated = Media_Construct();
    wcscpy(generated->szPath, L"META:\\Video Generator\\{B95592D6-8A2E-11d2-95F4-00C04F8EDC2D} (91)");
    generated->dwFlags = (generated->dwFlags | MEDIAF_GENERATED) & ~marks;
    generated->pGenChangeCounter = &generatorCounter;
    ASSERT_EQ(NK_S_OK, MediaPool_Insert(app, generated));
    clip->dwFlags |= MEDIAF_CHANGED;
    MainFrame_BroadcastChanges(g_MainFrame, 0, PRJCHG_VIDEOQUALITY, 1);
    EXPECT_EQ(1, generatorCounter) << "the generator renders its frames again";
    EXPECT_TRUE(generated->dwFlags & MEDIAF_CONTENTCHANGED) << "the application pool keeps its marks";
    EXPECT_EQ(0u, clip->dwFlags & marks) << "handled as a media-pool change";

    generated->pGenChangeCounter = nullptr;
    EXPECT_EQ(NK_S_OK, MediaPool_EraseByPath(app, generated->szPath));
    EXPECT_EQ(NK_S_OK, MediaPool_EraseByPath(&project->mediaPool, L"C:\\Footage\\clip.avi"));
    App_SetCurrentProject(previous);
    Project_Destroy(project);
}

TEST_F(FrameTest, LosingTheForegroundLetsGoOfTheOutputDeviceAndTheMediaAsThePreferencesSay)
{
    struct Case {
        const char* what;
        int unloadDevice, closeMedia;
        bool whileRendering;
        bool suspended, frozen;
    };
    const Case cases[] = {
        {"both preferences on", 1, 1, false, true, true},
        {"only the device preference", 1, 0, false, true, false},
        {"only the media preference", 0, 1, false, false, true},
        {"neither", 0, 0, false, false, false},
        {"both on while a job runs: nothing is let go", 1, 1, true, false, false},
    };
    g_AppFlags |= APPF_INITCOMPLETE;
    for (const Case& c : cases) {
        g_VideoDeviceMgr.suspended = 0;
        VideoPreview_Unfreeze();
        Frame_SetPref(10786, c.unloadDevice);
        Frame_SetPref(10401, c.closeMedia);
        if (c.whileRendering)
            g_JobQueue->hold = 1;     // the queue counts as busy
        SendMessageW(frame_, WM_ACTIVATEAPP, FALSE, 0);
        g_JobQueue->hold = 0;
        EXPECT_EQ(c.suspended ? 1 : 0, g_VideoDeviceMgr.suspended) << c.what;
        EXPECT_EQ(c.frozen, VideoPreview_IsFrozen()) << c.what;
        EXPECT_FALSE(g_AppFlags & APPF_FOREGROUND) << c.what;
        EXPECT_EQ(0, g_MainFrame->deactivating) << c.what;
    }
    g_VideoDeviceMgr.suspended = 0;
    VideoPreview_Unfreeze();
}

TEST_F(FrameTest, AnswersTheSystemsNoticesAsTheProgramExpects)
{
    DEV_BROADCAST_HDR deviceInterface = {sizeof(DEV_BROADCAST_HDR), 5, 0};
    DEV_BROADCAST_HDR volume = {sizeof(DEV_BROADCAST_HDR), 2, 0};
    struct Case {
        const char* what;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT answer;
        bool marksDevices;      // ORs 2 into the application change word
    };
    const Case cases[] = {
        {"suspend query while the transport is stopped", WM_POWERBROADCAST, 0, 0, TRUE, false},
        {"a device interface arrives", WM_DEVICECHANGE, 0x8000, reinterpret_cast<LPARAM>(&deviceInterface), TRUE, true},
        {"a device interface goes", WM_DEVICECHANGE, 0x8004, reinterpret_cast<LPARAM>(&deviceInterface), TRUE, true},
        {"a volume arrives", WM_DEVICECHANGE, 0x8000, reinterpret_cast<LPARAM>(&volume), TRUE, false},
        {"a device change without a header", WM_DEVICECHANGE, 0x8000, 0, TRUE, false},
        {"console disconnect", WM_WTSSESSION_CHANGE, 2, 0, 1, false},
        {"remote disconnect", WM_WTSSESSION_CHANGE, 4, 0, 1, false},
        {"console connect", WM_WTSSESSION_CHANGE, 1, 0, 1, false},
        {"log-off", WM_WTSSESSION_CHANGE, 6, 0, 1, false},
        {"a notification", WM_NOTIFY, 0, 0, 0, false},
        {"background erase", WM_ERASEBKGND, 0, 0, 1, false},
        {"private 1636", 1636, 0, 0, 0, false},
        {"private 1637", 1637, 0, 0, 0, false},
        {"private 1700", 1700, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        g_PendingChanges.store(0);
        if (c.msg == WM_NOTIFY) {
            NMHDR hdr = {frame_, 1, 0};
            EXPECT_EQ(c.answer, SendMessageW(frame_, c.msg, 1, reinterpret_cast<LPARAM>(&hdr))) << c.what;
        } else {
            EXPECT_EQ(c.answer, SendMessageW(frame_, c.msg, c.wParam, c.lParam)) << c.what;
        }
        EXPECT_EQ(c.marksDevices, (g_PendingChanges & 2) != 0) << c.what;
    }
    g_PendingChanges.store(0);
}

// A device interface that went is noticed, and the next change broadcast probes the external
// video devices once.
TEST_F(FrameTest, ADeviceChangeProbesTheExternalVideoDevicesAtTheNextBroadcast)
{
    fixtures::TempDir dir;
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    *(wcsrchr(program, L'\\') + 1) = 0;
    const std::wstring folder = dir.Path(L"");
    ASSERT_TRUE(CopyFileW((std::wstring(program) + L"TovinNullVideo.dll").c_str(),
                          (folder + L"TovinNullVideo.dll").c_str(), FALSE));
    ASSERT_EQ(1, VideoDevice_LoadDrivers(&g_VideoDeviceMgr, folder.c_str()));
    tVIDEODEVICE* d = VideoDevice_Get(&g_VideoDeviceMgr, 0);
    ASSERT_NE(nullptr, d);
    const int32_t before = VideoDevice_GetChangeCount(d);
    DEV_BROADCAST_HDR gone = {sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_DEVICEINTERFACE, 0};
    g_PendingChanges.store(0);
    SendMessageW(frame_, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&gone));
    tMAINFRAME* frame = g_MainFrame;
    ASSERT_NE(nullptr, frame);
    MainFrame_BroadcastChanges(frame, static_cast<uint32_t>(g_PendingChanges.exchange(0)), 0, 1);
    EXPECT_EQ(before + 1, VideoDevice_GetChangeCount(d));
    MainFrame_BroadcastChanges(frame, 0, 0, 1);
    EXPECT_EQ(before + 1, VideoDevice_GetChangeCount(d)) << "one refresh";
    g_PendingChanges.store(0);
    VideoDevice_Shutdown(&g_VideoDeviceMgr);
}

TEST_F(FrameTest, RefusesMalformedHandOversWithoutReadingPastThem)
{
    struct Case {
        const char* what;
        ULONG_PTR id;
        DWORD bytes;
        bool nullData;
    };
    const Case cases[] = {
        {"captured file shorter than its id", 1639, 520, false},
        {"captured file with no data", 1639, 524, true},
        {"replace without the new path", 1641, 520, false},
        {"replace with no data", 1641, 1040, true},
        {"open with no data", 1636, 16, true},
        {"open with half a character", 1636, 1, false},
        {"command line with no data", 273, 8, true},
        {"xml message with no data", 1656, 8, true},
        {"unknown id", 4242, 8, false},
    };
    // A guard page right after the buffer: a read past the stated size would fault.
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    uint8_t* pages = static_cast<uint8_t*>(VirtualAlloc(nullptr, si.dwPageSize * 2, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(nullptr, pages);
    DWORD old;
    VirtualProtect(pages + si.dwPageSize, si.dwPageSize, PAGE_NOACCESS, &old);
    for (const Case& c : cases) {
        uint8_t* data = pages + si.dwPageSize - c.bytes;
        memset(data, 'A', c.bytes);
        COPYDATASTRUCT cds = {c.id, c.bytes, c.nullData ? nullptr : data};
        LRESULT r = SendMessageW(frame_, WM_COPYDATA, reinterpret_cast<WPARAM>(frame_), reinterpret_cast<LPARAM>(&cds));
        EXPECT_EQ(0, r) << c.what;
    }
    // A null record is ignored.
    EXPECT_EQ(0, SendMessageW(frame_, WM_COPYDATA, 0, 0));
    // A path that fills the record without a terminator is cut, not overrun.
    uint8_t* full = pages + si.dwPageSize - 600;
    for (int i = 0; i < 300; ++i)
        reinterpret_cast<wchar_t*>(full)[i] = L'x';
    COPYDATASTRUCT open = {1636, 600, full};
    SendMessageW(frame_, WM_COPYDATA, reinterpret_cast<WPARAM>(frame_), reinterpret_cast<LPARAM>(&open));
    VirtualFree(pages, 0, MEM_RELEASE);
    EXPECT_TRUE(IsWindow(frame_));
}

TEST_F(FrameTest, IgnoresPostedPointersThatAreNotItsOwnRecords)
{
    alignas(8) static uint8_t bogus[256];
    memset(bogus, 0xCD, sizeof(bogus));
    PostMessageW(frame_, WM_JOB_DONE, 0, reinterpret_cast<LPARAM>(bogus));
    PostMessageW(frame_, WM_JOB_DONE, 0, 0x12345678);
    PostMessageW(frame_, WM_FRAME_ADDTOBIN, 0, reinterpret_cast<LPARAM>(bogus));
    SendMessageW(frame_, WM_JOB_REPORT, 0, reinterpret_cast<LPARAM>(bogus));
    SendMessageW(frame_, WM_JOB_UISTEP, 0, 0x1000);
    Pump();
    EXPECT_TRUE(IsWindow(frame_));
    EXPECT_TRUE(s_Boxes.empty());
    for (uint8_t b : bogus)
        ASSERT_EQ(0xCD, b);
}

TEST_F(FrameTest, TakesACommandLineOnlyFromAWindowOfThisProgram)
{
    // From this process: taken (a command line with nothing to run).
    const wchar_t text[] = L"";
    COPYDATASTRUCT own = {273, sizeof(text), const_cast<wchar_t*>(text)};
    EXPECT_EQ(1, SendMessageW(frame_, WM_COPYDATA, reinterpret_cast<WPARAM>(frame_), reinterpret_cast<LPARAM>(&own)));

    // From another program: refused, also when it names the frame itself as the sender, and with a
    // key of its own making. Script messages pass the same check.
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring sender(exe);
    sender = sender.substr(0, sender.find_last_of(L'\\') + 1) + L"frame_sender.exe";
    struct Case {
        const wchar_t* id;
        const wchar_t* how;
    };
    const Case cases[] = {
        {L"273", L"none"}, {L"273", L"frame"}, {L"273", L"badkey"},
        {L"1656", L"none"}, {L"1656", L"frame"}, {L"1656", L"badkey"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.id, c.id + wcslen(c.id)) << " "
                                        << std::string(c.how, c.how + wcslen(c.how)));
        wchar_t line[400];
        swprintf(line, 400, L"\"%ls\" %lX %ls %ls", sender.c_str(),
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(frame_)), c.id, c.how);
        STARTUPINFOW si = {sizeof(si)};
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(CreateProcessW(sender.c_str(), line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, 30000));
        DWORD code = 1234;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        EXPECT_EQ(0u, code);
    }
    EXPECT_TRUE(s_Boxes.empty());
    EXPECT_EQ(0u, g_AppFlags & APPF_SPLASHCHOSEN) << "no forged /NOLOGO was run";
}

struct tSEND {
    HWND frame;
    bool withKey;
    LRESULT answer;
};

DWORD WINAPI SendFromAnotherThread(void* arg)
{
    auto* s = static_cast<tSEND*>(arg);
    if (s->withKey) {
        s->answer = HandOver_SendText(s->frame, 273, L"/NOLOGO", 20000);
    } else {
        const wchar_t text[] = L"/NOLOGO";
        COPYDATASTRUCT cds = {273, sizeof(text), const_cast<wchar_t*>(text)};
        s->answer = SendMessageW(s->frame, WM_COPYDATA, reinterpret_cast<WPARAM>(s->frame), reinterpret_cast<LPARAM>(&cds));
    }
    return 0;
}

// Another thread of this process is no more believed than another process: it names the frame in
// wParam, and only the frame's published key lets its record in.
TEST_F(FrameTest, AnotherThreadNeedsTheFramesKey)
{
    for (bool withKey : {false, true}) {
        SCOPED_TRACE(withKey ? "with the key" : "without it");
        g_AppFlags &= ~APPF_SPLASHCHOSEN;
        tSEND s = {frame_, withKey, -7};
        HANDLE thread = CreateThread(nullptr, 0, SendFromAnotherThread, &s, 0, nullptr);
        ASSERT_TRUE(thread);
        ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, 30000));
        CloseHandle(thread);
        EXPECT_EQ(withKey ? 1 : 0, s.answer);
        EXPECT_EQ(withKey, (g_AppFlags & APPF_SPLASHCHOSEN) != 0);
    }
    g_AppFlags &= ~APPF_SPLASHCHOSEN;
    EXPECT_TRUE(s_Boxes.empty());
}

struct tSENDLINE {
    HWND frame;
    std::wstring text;
    LRESULT answer;
};

DWORD WINAPI SendLineFromAnotherThread(void* arg)
{
    auto* s = static_cast<tSENDLINE*>(arg);
    s->answer = HandOver_SendText(s->frame, 273, s->text.c_str(), 20000);
    return 0;
}

// A handed-over command line runs whole, however long: one of 8,224 characters that ends in a
// SAVEAS saves under the name it gives (cut at 8,191 it once saved a file without its extension).
// A text longer than any command line is refused with one box, and nothing of it runs.
TEST_F(FrameTest, AHandedOverCommandLineRunsWholeOrNotAtAll)
{
    fixtures::TempDir dir;
    MediaPool_GetAppPool();
    tPROJECT* project = Project_Create();
    ASSERT_NE(nullptr, project);
    tPROJECT* previous = App_SetCurrentProject(project);
    const std::wstring save = L" /SAVEAS:\"" + dir.Path(L"name.tov") + L"\"";
    struct Case {
        const char* what;
        size_t chars;
        LRESULT answer;
        size_t boxes;
        std::vector<std::wstring> files;
    };
    const Case cases[] = {
        {"8,224 characters", 8224, 1, 0, {L"name.tov"}},
        {"a whole command line", 32767, 1, 0, {L"name.tov"}},
        {"more than a command line holds", 40000, 0, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileW(dir.Path(L"name.tov").c_str());
        s_Boxes.clear();
        std::wstring text;
        const std::wstring pad = L" /NOLOGO";
        while (text.size() + pad.size() + save.size() <= c.chars)
            text += pad;
        text.resize(c.chars - save.size(), L' ');
        text += save;
        ASSERT_EQ(c.chars, text.size());
        tSENDLINE send = {frame_, text, -7};
        HANDLE thread = CreateThread(nullptr, 0, SendLineFromAnotherThread, &send, 0, nullptr);
        ASSERT_TRUE(thread);
        ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, 30000));
        CloseHandle(thread);
        EXPECT_EQ(c.answer, send.answer);
        PumpUntil([] { return !IsJobRunning(); }, 30000);
        Pump();
        EXPECT_EQ(c.files, fixtures::ListFolder(dir.Root()));
        ASSERT_EQ(c.boxes, s_Boxes.size());
        if (c.boxes) {
            EXPECT_EQ(5, s_Boxes[0].context);
            EXPECT_EQ(NK_E_INVALIDARG, s_Boxes[0].result);
        }
    }
    App_SetCurrentProject(previous);
    Project_Destroy(project);
    g_AppFlags &= ~APPF_SPLASHCHOSEN;
}

// A handed-over response file that names itself is refused with one box, and the frame lives on.
TEST_F(FrameTest, AHandedOverResponseFileThatNamesItselfShowsOneBox)
{
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring path = std::wstring(tmp) + L"frame_self_" + std::to_wstring(GetCurrentProcessId()) + L".rsp";
    std::wstring content = L"@\"" + path + L"\"";
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    DWORD n = 0;
    WriteFile(f, content.data(), static_cast<DWORD>(content.size() * sizeof(wchar_t)), &n, nullptr);
    CloseHandle(f);
    std::wstring line = L"@\"" + path + L"\"";
    COPYDATASTRUCT cds = {273, static_cast<DWORD>((line.size() + 1) * sizeof(wchar_t)), const_cast<wchar_t*>(line.c_str())};
    EXPECT_EQ(1, SendMessageW(frame_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
    Pump();
    DeleteFileW(path.c_str());
    ASSERT_EQ(1u, s_Boxes.size());
    EXPECT_EQ(5, s_Boxes[0].context);
    EXPECT_EQ(NK_E_BADDATA, s_Boxes[0].result);
    EXPECT_TRUE(IsWindow(frame_));
}
