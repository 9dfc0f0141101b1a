// The kernel's trackbar without a window of its own: hosted in a window that passes it its mouse
// messages and paints it, it drags, steps, stops on its default when asked, reports each gesture to
// its callback as the windowed trackbar reports to its parent, and draws its thumb where its
// position lies.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "nktrackbar.h"

namespace {

// A host window that gives the bar its mouse and its paint, and keeps what the bar reported.
struct tHOST {
    tNKTRACKBARINST bar = {};
    std::vector<int> codes;
    std::vector<uint32_t> ids;
    int32_t position = 0;
    bool tookLast = false;
};

void CALLBACK OnScroll(tNKTRACKBARINST* bar, uint32_t id, void* user, int code, int32_t thumb)
{
    tHOST* host = static_cast<tHOST*>(user);
    host->codes.push_back(code);
    host->ids.push_back(id);
    // As a header's callback does: the default scroll processing gives the new position.
    if (code != NKTRACK_SB_BEGIN && code != SB_ENDSCROLL)
        host->position = TrackbarInst_DefScrollProc(bar, code, thumb, 1, 10);
}

LRESULT CALLBACK HostProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tHOST* host = reinterpret_cast<tHOST*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (host && host->bar.state) {
        switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
        case WM_MOUSEWHEEL:
            host->tookLast = TrackbarInst_Message(&host->bar, msg, wParam, lParam) != 0;
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(wnd, &ps);
            TrackbarInst_Draw(&host->bar, dc);
            EndPaint(wnd, &ps);
            return 0;
        }
        }
    }
    return DefWindowProcW(wnd, msg, wParam, lParam);
}

class TrackbarInst : public testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSW cls = {};
        cls.lpfnWndProc = HostProc;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = L"TrackbarInstHost";
        cls.style = CS_DBLCLKS;
        RegisterClassW(&cls);
        wnd_ = CreateWindowExW(0, L"TrackbarInstHost", L"host", WS_POPUP | WS_VISIBLE, 50, 50, 300, 60, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, wnd_);
        SetWindowLongPtrW(wnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&host_));
        const RECT rect = {20, 10, 220, 30};
        ASSERT_EQ(0, TrackbarInst_Init(&host_.bar, 520, &rect, wnd_, 7, OnScroll, &host_));
        TrackbarInst_Message(&host_.bar, NKTRACK_SETMIN, 0, 0);
        TrackbarInst_Message(&host_.bar, NKTRACK_SETMAX, 0, 1000);
        TrackbarInst_Message(&host_.bar, NKTRACK_SETDEFAULT, 0, 500);
        TrackbarInst_Message(&host_.bar, NKTRACK_SETPOS, 1, 200);
    }
    void TearDown() override
    {
        TrackbarInst_Deinit(&host_.bar);
        EXPECT_EQ(nullptr, host_.bar.state);
        DestroyWindow(wnd_);
    }
    // The x of a position along the bar and back: the 9-pixel thumb's centre travels from 5 pixels
    // in at the left to 6 in at the right.
    static int XOf(int32_t position) { return 25 + (position * (214 - 25) + 500) / 1000; }
    static int32_t PosOf(int x) { return ((x - 25) * 1000 + (214 - 25) / 2) / (214 - 25); }
    void Send(UINT msg, int x, int y, WPARAM keys = 0) { SendMessageW(wnd_, msg, keys, MAKELPARAM(x, y)); }
    HWND wnd_ = nullptr;
    tHOST host_;
};

TEST_F(TrackbarInst, ADragReportsItsGestureAndTheCallbackMovesTheThumb)
{
    EXPECT_EQ(200, TrackbarInst_Message(&host_.bar, NKTRACK_GETPOS, 0, 0));
    // Grabbed by its thumb, pulled right, let go.
    Send(WM_LBUTTONDOWN, XOf(200), 20, MK_LBUTTON);
    EXPECT_TRUE(host_.tookLast);
    EXPECT_EQ(wnd_, GetCapture()) << "the host captures for the bar";
    Send(WM_MOUSEMOVE, XOf(200) + 48, 20, MK_LBUTTON);
    Send(WM_MOUSEMOVE, XOf(200) + 96, 20, MK_LBUTTON);
    Send(WM_LBUTTONUP, XOf(200) + 96, 20);
    EXPECT_EQ(nullptr, GetCapture());
    ASSERT_GE(host_.codes.size(), 4u);
    EXPECT_EQ(NKTRACK_SB_BEGIN, host_.codes.front());
    EXPECT_EQ(SB_ENDSCROLL, host_.codes.back());
    for (size_t i = 1; i + 2 < host_.codes.size(); ++i)
        EXPECT_EQ(SB_THUMBTRACK, host_.codes[i]) << i;
    EXPECT_EQ(SB_THUMBPOSITION, host_.codes[host_.codes.size() - 2]);
    for (uint32_t id : host_.ids)
        EXPECT_EQ(7u, id);
    const int32_t dragged = PosOf(XOf(200) + 96);
    EXPECT_NEAR(708, dragged, 1);
    EXPECT_EQ(dragged, host_.position);
    EXPECT_EQ(dragged, TrackbarInst_Message(&host_.bar, NKTRACK_GETPOS, 0, 0));

    // A press outside its rectangle is the host's; after a move and a new id, the bar is elsewhere.
    host_.codes.clear();
    Send(WM_LBUTTONDOWN, 250, 20, MK_LBUTTON);
    EXPECT_FALSE(host_.tookLast);
    EXPECT_TRUE(host_.codes.empty());
    const RECT moved = {20, 35, 220, 55};
    TrackbarInst_Move(&host_.bar, &moved);
    TrackbarInst_SetId(&host_.bar, 9);
    Send(WM_LBUTTONDOWN, XOf(dragged), 20, MK_LBUTTON);
    EXPECT_FALSE(host_.tookLast);
    Send(WM_LBUTTONDOWN, XOf(dragged), 45, MK_LBUTTON);
    EXPECT_TRUE(host_.tookLast);
    Send(WM_LBUTTONUP, XOf(dragged), 45);
    ASSERT_FALSE(host_.ids.empty());
    EXPECT_EQ(9u, host_.ids.back());
}

TEST_F(TrackbarInst, StepsDetentDefaultAndDisabling)
{
    struct {
        const char* what;
        WPARAM wheel;
        int32_t after;
    } wheels[] = {{"a notch away", static_cast<WPARAM>(MAKEWPARAM(0, WHEEL_DELTA)), 201},
                  {"a notch back", static_cast<WPARAM>(MAKEWPARAM(0, -WHEEL_DELTA)), 200}};
    for (const auto& w : wheels) {
        SCOPED_TRACE(w.what);
        host_.codes.clear();
        SendMessageW(wnd_, WM_MOUSEWHEEL, w.wheel, MAKELPARAM(100, 20));
        EXPECT_EQ(w.after, host_.position);
        EXPECT_EQ((std::vector<int>{NKTRACK_SB_BEGIN, w.after > 200 ? SB_LINEDOWN : SB_LINEUP, SB_ENDSCROLL}), host_.codes);
    }
    // A double click goes back to the default.
    Send(WM_LBUTTONDBLCLK, XOf(900), 20, MK_LBUTTON);
    EXPECT_EQ(500, host_.position);

    // With the detent on, a drag that passes near the default stops on it.
    TrackbarInst_Message(&host_.bar, NKTRACK_SETPOS, 1, 200);
    TrackbarInst_Message(&host_.bar, NKTRACK_SETDETENT, 0, 1);
    Send(WM_LBUTTONDOWN, XOf(200), 20, MK_LBUTTON);
    Send(WM_MOUSEMOVE, XOf(510), 20, MK_LBUTTON);
    Send(WM_LBUTTONUP, XOf(510), 20);
    EXPECT_EQ(500, host_.position);
    TrackbarInst_Message(&host_.bar, NKTRACK_SETDETENT, 0, 0);
    Send(WM_LBUTTONDOWN, XOf(500), 20, MK_LBUTTON);
    Send(WM_MOUSEMOVE, XOf(510), 20, MK_LBUTTON);
    Send(WM_LBUTTONUP, XOf(510), 20);
    EXPECT_NE(500, host_.position);

    // Disabled it takes no press and no wheel; a drag under way ends.
    host_.codes.clear();
    TrackbarInst_Message(&host_.bar, WM_ENABLE, 0, 0);
    Send(WM_LBUTTONDOWN, XOf(500), 20, MK_LBUTTON);
    EXPECT_FALSE(host_.tookLast);
    SendMessageW(wnd_, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(100, 20));
    EXPECT_TRUE(host_.codes.empty());
    TrackbarInst_Message(&host_.bar, WM_ENABLE, 1, 0);
    Send(WM_LBUTTONDOWN, XOf(500), 20, MK_LBUTTON);
    EXPECT_TRUE(host_.tookLast);
    SendMessageW(wnd_, WM_CAPTURECHANGED, 0, 0);
    EXPECT_EQ(SB_ENDSCROLL, host_.codes.back()) << "losing the capture ends the drag";
}

TEST_F(TrackbarInst, ItDrawsItsThumbWhereItsPositionLiesInTheSkinsImagesWhenGiven)
{
    auto draw = [&](HDC dc) {
        RECT all = {0, 0, 300, 60};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        TrackbarInst_Draw(&host_.bar, dc);
    };
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 300, 60);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    draw(dc);
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 10, 20)) << "nothing outside its rectangle";
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), GetPixel(dc, 21, 11));
    // A thumb of the skin: a red image list, 11 pixels wide.
    HIMAGELIST thumbs = ImageList_Create(11, 14, ILC_COLOR24, 3, 0);
    HBITMAP red = CreateCompatibleBitmap(dc, 33, 14);
    HDC rdc = CreateCompatibleDC(dc);
    HGDIOBJ rold = SelectObject(rdc, red);
    RECT r = {0, 0, 33, 14};
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(rdc, &r, brush);
    DeleteObject(brush);
    SelectObject(rdc, rold);
    DeleteDC(rdc);
    ImageList_Add(thumbs, red, nullptr);
    DeleteObject(red);
    ASSERT_EQ(3, ImageList_GetImageCount(thumbs));
    TrackbarInst_SetThumbImageList(&host_.bar, thumbs, nullptr);
    draw(dc);
    // The thumb's centre lies at its position's x (an 11-pixel thumb travels from 26 to 213).
    const int x = 26 + (200 * (213 - 26) + 500) / 1000;
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, x, 20));
    EXPECT_NE(RGB(255, 0, 0), GetPixel(dc, x + 8, 20));
    TrackbarInst_Message(&host_.bar, NKTRACK_SETPOS, 1, 800);
    draw(dc);
    EXPECT_NE(RGB(255, 0, 0), GetPixel(dc, x, 20));
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 26 + (800 * (213 - 26) + 500) / 1000, 20));
    TrackbarInst_SetThumbImageList(&host_.bar, nullptr, nullptr);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ImageList_Destroy(thumbs);
}

} // namespace
