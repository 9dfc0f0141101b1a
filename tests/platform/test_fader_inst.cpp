// The kernel's fader without a window of its own: hosted in a window that passes it its mouse and
// paints it, its thumbs follow drags (a locked pair together, an unlocked or Ctrl-held one alone),
// every gesture is reported to its callback, and the default scroll processing moves the thumbs.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "nkfader.h"

namespace {

struct tHOST {
    tNKFADERINST fader = {};
    std::vector<int> codes;
    int32_t left = 0, right = 0;
    bool tookLast = false;
};

void CALLBACK OnScroll(tNKFADERINST* fader, uint32_t id, void* user, int code, const int32_t positions[2])
{
    tHOST* host = static_cast<tHOST*>(user);
    EXPECT_EQ(4u, id);
    host->codes.push_back(code);
    if (code == NKFADER_SB_BEGIN || code == SB_ENDSCROLL)
        return;
    // As a strip's callback does: the default processing gives both channels.
    host->left = FaderInst_DefScrollProc(fader, code, positions[0], 1, 10);
    int32_t pair[2] = {};
    FaderInst_Message(fader, NKFADER_GETPOS2, 0, reinterpret_cast<LPARAM>(pair));
    EXPECT_EQ(host->left, pair[0]);
    host->right = pair[1];
}

LRESULT CALLBACK HostProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tHOST* host = reinterpret_cast<tHOST*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (host && host->fader.state) {
        switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
        case WM_MOUSEWHEEL:
            host->tookLast = FaderInst_Message(&host->fader, msg, wParam, lParam) != 0;
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(wnd, &ps);
            FaderInst_Draw(&host->fader, dc);
            EndPaint(wnd, &ps);
            return 0;
        }
        }
    }
    return DefWindowProcW(wnd, msg, wParam, lParam);
}

class FaderInst : public testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSW cls = {};
        cls.lpfnWndProc = HostProc;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = L"FaderInstHost";
        cls.style = CS_DBLCLKS;
        RegisterClassW(&cls);
        wnd_ = CreateWindowExW(0, L"FaderInstHost", L"host", WS_POPUP | WS_VISIBLE, 50, 50, 120, 260, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, wnd_);
        SetWindowLongPtrW(wnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&host_));
    }
    void TearDown() override
    {
        FaderInst_Deinit(&host_.fader);
        EXPECT_EQ(nullptr, host_.fader.state);
        DestroyWindow(wnd_);
    }
    // A level fader as the Mixer's: -60 dB .. +12 dB in tenths, vertical, 0 dB the default.
    void Make(uint32_t style, int32_t left, int32_t right)
    {
        const RECT rect = {20, 10, 60, 230};
        ASSERT_EQ(0, FaderInst_Init(&host_.fader, style, &rect, wnd_, 4, OnScroll, &host_));
        FaderInst_Message(&host_.fader, NKFADER_SETMIN, 0, -600);
        FaderInst_Message(&host_.fader, NKFADER_SETMAX, 0, 120);
        FaderInst_Message(&host_.fader, NKFADER_SETDEFAULT, 0, 0);
        const int32_t pair[2] = {left, right};
        FaderInst_Message(&host_.fader, NKFADER_SETPOS2, 1, reinterpret_cast<LPARAM>(pair));
    }
    POINT ThumbCentre(int thumb)
    {
        RECT r = {};
        EXPECT_EQ(1, FaderInst_Message(&host_.fader, NKFADER_GETTHUMBRECT, (WPARAM)thumb, reinterpret_cast<LPARAM>(&r)));
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void Pos(int32_t* left, int32_t* right)
    {
        int32_t pair[2] = {};
        FaderInst_Message(&host_.fader, NKFADER_GETPOS2, 0, reinterpret_cast<LPARAM>(pair));
        *left = pair[0];
        *right = pair[1];
    }
    // A drag of a thumb by dy pixels (up is negative), keys held throughout.
    void Drag(int thumb, int dy, WPARAM keys = 0)
    {
        const POINT p = ThumbCentre(thumb);
        Send(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON | keys);
        Send(WM_MOUSEMOVE, p.x, p.y + dy / 2, MK_LBUTTON | keys);
        Send(WM_MOUSEMOVE, p.x, p.y + dy, MK_LBUTTON | keys);
        Send(WM_LBUTTONUP, p.x, p.y + dy, keys);
    }
    void Send(UINT msg, int x, int y, WPARAM keys = 0) { SendMessageW(wnd_, msg, keys, MAKELPARAM(x, y)); }
    HWND wnd_ = nullptr;
    tHOST host_;
};

TEST_F(FaderInst, ADragReportsItsGestureAndMovesTheGrabbedThumbUp)
{
    Make(NKFADER_VERTICAL, -200, -200);
    EXPECT_FALSE(FaderInst_IsStereo(&host_.fader));
    const POINT p = ThumbCentre(0);
    Send(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    EXPECT_TRUE(host_.tookLast);
    EXPECT_EQ(wnd_, GetCapture()) << "the host captures for the fader";
    EXPECT_EQ(0, FaderInst_Message(&host_.fader, NKFADER_GETGRABBED, 0, 0));
    Send(WM_MOUSEMOVE, p.x, p.y - 50, MK_LBUTTON);
    Send(WM_LBUTTONUP, p.x, p.y - 50);
    EXPECT_EQ(nullptr, GetCapture());
    EXPECT_EQ(-1, FaderInst_Message(&host_.fader, NKFADER_GETGRABBED, 0, 0));
    ASSERT_GE(host_.codes.size(), 4u);
    EXPECT_EQ(NKFADER_SB_BEGIN, host_.codes.front());
    EXPECT_EQ(SB_THUMBPOSITION, host_.codes[host_.codes.size() - 2]);
    EXPECT_EQ(SB_ENDSCROLL, host_.codes.back());
    // Up is louder: 50 pixels of about 200 across 72 dB.
    EXPECT_GT(host_.left, -200 + 150);
    EXPECT_LT(host_.left, -200 + 200);
    EXPECT_EQ(host_.left, FaderInst_Message(&host_.fader, NKFADER_GETPOS, 0, 0));
    // A press outside is the host's.
    host_.codes.clear();
    Send(WM_LBUTTONDOWN, 100, 100, MK_LBUTTON);
    EXPECT_FALSE(host_.tookLast);
    EXPECT_TRUE(host_.codes.empty());
}

TEST_F(FaderInst, AStereoPairMovesTogetherWhileLockedAndApartOtherwise)
{
    Make(NKFADER_VERTICAL | NKFADER_STEREO, -300, -500);
    ASSERT_TRUE(FaderInst_IsStereo(&host_.fader));
    FaderInst_Message(&host_.fader, NKFADER_SETLOCKED, 0, 1);
    struct { const char* what; int thumb; WPARAM keys; bool locked; bool together; } const cases[] = {
        {"locked", 1, 0, true, true},
        {"locked, Ctrl held", 0, MK_CONTROL, true, false},
        {"unlocked", 1, 0, false, false},
        {"unlocked, Ctrl held", 0, MK_CONTROL, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FaderInst_Message(&host_.fader, NKFADER_SETLOCKED, 0, c.locked ? 1 : 0);
        int32_t before[2], after[2];
        Pos(&before[0], &before[1]);
        Drag(c.thumb, -30, c.keys);
        Pos(&after[0], &after[1]);
        const int32_t moved = after[c.thumb] - before[c.thumb];
        EXPECT_GT(moved, 50);
        if (c.together)
            EXPECT_EQ(moved, after[1 - c.thumb] - before[1 - c.thumb]);
        else
            EXPECT_EQ(before[1 - c.thumb], after[1 - c.thumb]);
        EXPECT_EQ(after[0], host_.left);
        EXPECT_EQ(after[1], host_.right);
    }
    // Locked to the very top: the louder channel stops at the end, the other keeps the distance.
    FaderInst_Message(&host_.fader, NKFADER_SETLOCKED, 0, 1);
    int32_t l, r;
    Pos(&l, &r);
    const int32_t distance = l - r;
    ASSERT_NE(0, distance);
    Drag(1, -400);
    Pos(&l, &r);
    EXPECT_EQ(120, std::max(l, r));
    EXPECT_EQ(distance, l - r);
}

TEST_F(FaderInst, CancelDoubleClickWheelAndDisablingKeepTheirPromises)
{
    Make(NKFADER_VERTICAL | NKFADER_STEREO | NKFADER_RELATIVE, -100, -100);
    FaderInst_Message(&host_.fader, NKFADER_SETDBLCLK, 0, 1);
    // Relative: a press far from the thumb grabs it where it is.
    Send(WM_LBUTTONDOWN, 30, 220, MK_LBUTTON);
    int32_t l, r;
    EXPECT_EQ(-100, FaderInst_Message(&host_.fader, NKFADER_GETTRACKPOS, 0, 0));
    Send(WM_MOUSEMOVE, 30, 200, MK_LBUTTON);
    EXPECT_GT(FaderInst_Message(&host_.fader, NKFADER_GETTRACKPOS, 0, 0), -100);
    // Cancelled: both back, nothing more reported, the capture given up.
    const size_t reported = host_.codes.size();
    EXPECT_EQ(1, FaderInst_Message(&host_.fader, NKFADER_CANCEL, 0, 0));
    Pos(&l, &r);
    EXPECT_EQ(-100, l);
    EXPECT_EQ(-100, r);
    EXPECT_EQ(reported, host_.codes.size());
    EXPECT_EQ(nullptr, GetCapture());
    // A double click goes back to the default.
    Send(WM_LBUTTONDBLCLK, 30, 120, MK_LBUTTON);
    Pos(&l, &r);
    EXPECT_EQ(0, l);
    EXPECT_EQ(0, r);
    // The wheel steps both by a line; past the top both stop there.
    SendMessageW(wnd_, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA * 2), MAKELPARAM(30, 120));
    Pos(&l, &r);
    EXPECT_EQ(2, l);
    EXPECT_EQ(2, r);
    EXPECT_EQ(120, FaderInst_DefScrollProc(&host_.fader, SB_BOTTOM, 0, 1, 10));
    // Disabled, it takes nothing.
    FaderInst_Message(&host_.fader, WM_ENABLE, 0, 0);
    host_.codes.clear();
    Drag(0, 20);
    EXPECT_FALSE(host_.tookLast);
    EXPECT_TRUE(host_.codes.empty());
}

TEST_F(FaderInst, AHorizontalFaderDrawsItsThumbsWhereTheirPositionsLie)
{
    Make(NKFADER_STEREO | NKFADER_FILLED, -600, 120);
    const RECT rect = {10, 10, 110, 38};
    FaderInst_Move(&host_.fader, &rect);
    RECT left = {}, right = {};
    FaderInst_Message(&host_.fader, NKFADER_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&left));
    FaderInst_Message(&host_.fader, NKFADER_GETTHUMBRECT, 1, reinterpret_cast<LPARAM>(&right));
    // The left channel in the upper half at the minimum, the right one in the lower half at the top.
    EXPECT_LT(left.bottom, right.bottom);
    EXPECT_LE(left.bottom, 24 + 1);
    EXPECT_LT(left.left, 20);
    EXPECT_GT(right.right, 100);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 120, 50);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    FaderInst_Draw(&host_.fader, dc);
    // A thumb's face is the button face; the line across it is the text colour.
    const int lx = (left.left + left.right) / 2;
    EXPECT_EQ(GetSysColor(COLOR_BTNTEXT), GetPixel(dc, lx, (left.top + left.bottom) / 2));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// A wide fader's groove fills its rectangle: the fill from the default to the thumb in the
// highlight colour, the text over it, and the position under each pixel of its travel.
TEST_F(FaderInst, AWideFaderFillsItsGrooveAndDrawsItsTextOverIt)
{
    Make(NKFADER_WIDE | NKFADER_FILLED, 0, 0);
    const RECT rect = {0, 0, 200, 16};
    FaderInst_Move(&host_.fader, &rect);
    FaderInst_Message(&host_.fader, NKFADER_SETMIN, 0, -100);
    FaderInst_Message(&host_.fader, NKFADER_SETMAX, 0, 100);
    FaderInst_Message(&host_.fader, NKFADER_SETDEFAULT, 0, 0);
    FaderInst_Message(&host_.fader, NKFADER_SETPOS, 0, 60);
    RECT thumb = {};
    FaderInst_Message(&host_.fader, NKFADER_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    const int centre = (thumb.left + thumb.right) / 2;
    EXPECT_NEAR(60, FaderInst_Message(&host_.fader, NKFADER_POSATPIXEL, 0, centre), 2);
    EXPECT_EQ(-100, FaderInst_Message(&host_.fader, NKFADER_POSATPIXEL, 0, -50)) << "held to the range";
    EXPECT_EQ(100, FaderInst_Message(&host_.fader, NKFADER_POSATPIXEL, 0, 500));
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    auto count = [&](COLORREF colour, int from, int to) {
        int n = 0;
        for (int x = from; x < to; ++x)
            for (int y = 3; y < 13; ++y)
                n += GetPixel(dc, x, y) == colour;
        return n;
    };
    FaderInst_Draw(&host_.fader, dc);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT), window = GetSysColor(COLOR_WINDOW);
    EXPECT_GT(count(highlight, 105, thumb.left), 0) << "filled from the centre to the thumb";
    EXPECT_EQ(0, count(highlight, 10, 90)) << "nothing left of the centre";
    EXPECT_GT(count(window, 10, 90), 0) << "the groove's field";
    const int plain = count(GetSysColor(COLOR_WINDOWTEXT), 10, 90);
    FaderInst_Message(&host_.fader, NKFADER_SETTEXT, 0, reinterpret_cast<LPARAM>(L"WWWWWWWWWWWW"));
    FaderInst_Draw(&host_.fader, dc);
    EXPECT_GT(count(GetSysColor(COLOR_WINDOWTEXT), 10, 90), plain) << "the text over the groove";
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// A wide fader's thumb shows beside its text, never over it: the text's pixels are the same with
// the thumb under them as with the thumb far away, and the thumb is seen once it is past the text.
TEST_F(FaderInst, AWideFadersThumbNeverCoversItsText)
{
    Make(NKFADER_WIDE | NKFADER_FILLED, 0, 0);
    const RECT rect = {0, 0, 124, 16};
    FaderInst_Move(&host_.fader, &rect);
    FaderInst_Message(&host_.fader, NKFADER_SETMIN, 0, -100);
    FaderInst_Message(&host_.fader, NKFADER_SETMAX, 0, 100);
    FaderInst_Message(&host_.fader, NKFADER_SETDEFAULT, 0, 0);
    FaderInst_Message(&host_.fader, NKFADER_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Center"));
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 124, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SIZE text = {};
    GetTextExtentPoint32W(dc, L"Center", 6, &text);
    const int textLeft = (124 - text.cx) / 2, textRight = textLeft + text.cx;
    auto picture = [&](int32_t position) {
        FaderInst_Message(&host_.fader, NKFADER_SETPOS, 0, position);
        FaderInst_Draw(&host_.fader, dc);
        std::vector<COLORREF> pixels;
        for (int x = textLeft; x < textRight; ++x)
            for (int y = 3; y < 13; ++y)
                pixels.push_back(GetPixel(dc, x, y));
        return pixels;
    };
    // Unfilled both: the thumb at the centre, or at the left end without its fill reaching the text.
    const std::vector<COLORREF> centred = picture(0);
    FaderInst_Message(&host_.fader, NKFADER_SETDEFAULT, 0, -100);
    const std::vector<COLORREF> away = picture(-100);
    EXPECT_TRUE(centred == away) << "the thumb at the centre leaves the text whole";
    RECT thumb = {};
    FaderInst_Message(&host_.fader, NKFADER_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    ASSERT_LT(thumb.right, textLeft);
    EXPECT_EQ(GetSysColor(COLOR_BTNTEXT), GetPixel(dc, (thumb.left + thumb.right) / 2, 8)) << "beside it, it shows";
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

} // namespace
