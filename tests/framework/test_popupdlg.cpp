// The popup dialog base: how its loop ends (keys by their flags, clicks outside, deactivation, a
// posted reason, destruction by other code), and where popups are placed beside their anchors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_template.h"
#include "framework/nkapp.h"
#include "framework/popupdlg.h"
#include "memory_dc.h"

namespace {

const int kEditId = 10;

void CALLBACK EndAfterWaiting(HWND wnd, UINT, UINT_PTR, DWORD)
{
    PostMessageW(wnd, NKWM_POPUPEND, 99, 0);
}

void CALLBACK DestroyOnTimer(HWND wnd, UINT, UINT_PTR, DWORD)
{
    DestroyWindow(wnd);
}

// A popup with one edit control; a timer ends it with reason 99 should nothing else.
// The window the popups are opened from: it records the clicks it receives.
struct tOWNER {
    HWND m_hWnd = nullptr;
};

struct PopupTest : testing::Test {
    tOWNER owner;
    std::vector<UINT> ownerClicks;
    static PopupTest* s_this;

    void SetUp() override
    {
        s_this = this;
        WNDCLASSW wc = {};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TovinPopupTestOwner";
        RegisterClassW(&wc);
        owner.m_hWnd = CreateWindowExW(0, wc.lpszClassName, L"owner", WS_POPUP | WS_VISIBLE, 300, 300, 200, 100,
                                       nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(nullptr, owner.m_hWnd);
        Drain();
    }
    void TearDown() override
    {
        DestroyWindow(owner.m_hWnd);
        Drain();
        s_this = nullptr;
    }
    static LRESULT CALLBACK OwnerProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if ((msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) && s_this)
            s_this->ownerClicks.push_back(msg);
        return DefWindowProcW(wnd, msg, wParam, lParam);
    }
    static void Drain()
    {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
    }
    // Creates the popup, lets the caller post what the user does, runs it; the end reason.
    template <class F>
    int32_t Run(CNkPopupDlg& popup, F&& act, DWORD style = WS_POPUP | WS_VISIBLE, HWND ownerWnd = nullptr)
    {
        CTemplateBuilder tmpl(style, 80, 30);
        tmpl.Item(L"Edit", kEditId, WS_TABSTOP | WS_BORDER, 4, 4, 60, 12, L"");
        EXPECT_EQ(NK_S_OK, CNkPopupDlg_CreateIndirect(&popup, tmpl.Get(), ownerWnd, 5));
        if (!popup.m_hWnd)
            return -1;
        SetTimer(popup.m_hWnd, 1, 3000, EndAfterWaiting);
        act(popup.m_hWnd, GetDlgItem(popup.m_hWnd, kEditId));
        int32_t reason = CNkPopupDlg_Run(&popup);
        EXPECT_EQ(nullptr, popup.m_hWnd) << "the popup window is gone";
        return reason;
    }
};
PopupTest* PopupTest::s_this;

bool Same(const RECT& a, RECT b)
{
    return EqualRect(&a, &b) != 0;
}

void SetShift(bool down)
{
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

TEST_F(PopupTest, KeysEndThePopupOnlyWhenItsFlagsSaySo)
{
    struct tCASE {
        const char* what;
        uint32_t flags;
        WPARAM key;
        bool shift;
        int32_t reason;
    } cases[] = {
        {"Enter", NKPOPUP_ENDONENTER, VK_RETURN, false, NKPOPUP_ENTER},
        {"Esc", NKPOPUP_ENDONESC, VK_ESCAPE, false, NKPOPUP_ESC},
        {"Tab", NKPOPUP_ENDONTAB, VK_TAB, false, NKPOPUP_TAB},
        {"Shift+Tab", NKPOPUP_ENDONTAB, VK_TAB, true, NKPOPUP_SHIFTTAB},
        {"Enter without its flag", NKPOPUP_ENDONESC | NKPOPUP_ENDONTAB, VK_RETURN, false, 7},
        {"Esc without its flag", NKPOPUP_ENDONENTER, VK_ESCAPE, false, 7},
        {"another key", 0x3F, 'A', false, 7},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        SetFocus(owner.m_hWnd);
        CNkPopupDlg popup(c.flags);
        SetShift(c.shift);
        int32_t reason = Run(popup, [&](HWND self, HWND edit) {
            SetFocus(edit);
            PostMessageW(edit, WM_KEYDOWN, c.key, 0);
            // A key that does not end it leaves the popup to the reason posted after it.
            PostMessageW(self, NKWM_POPUPEND, 7, 0);
        });
        SetShift(false);
        EXPECT_EQ(c.reason, reason);
        if (c.reason != 7) {
            EXPECT_EQ(owner.m_hWnd, GetFocus()) << "the focus goes back where it was";
        }
    }
}

TEST_F(PopupTest, AClickOutsideEndsThePopupAndReachesItsWindow)
{
    CNkPopupDlg popup(NKPOPUP_ENDONESC);
    int32_t reason = Run(popup, [&](HWND, HWND) { PostMessageW(owner.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, 0); });
    EXPECT_EQ(NKPOPUP_OUTSIDE, reason);
    EXPECT_TRUE(ownerClicks.empty()) << "the click is still waiting";
    Drain();
    EXPECT_EQ(std::vector<UINT>{WM_LBUTTONDOWN}, ownerClicks);

    // Clicks inside, and in the popup's own edit control, pass.
    ownerClicks.clear();
    CNkPopupDlg inside(0);
    reason = Run(inside, [&](HWND self, HWND edit) {
        PostMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        PostMessageW(self, WM_RBUTTONDOWN, MK_RBUTTON, 0);
        PostMessageW(self, NKWM_POPUPEND, 5, 0);
    });
    EXPECT_EQ(5, reason);
}

TEST_F(PopupTest, TheReleaseOfTheOpeningClickIsIgnoredOnce)
{
    CNkPopupDlg popup(NKPOPUP_IGNORENEXTRELEASE);
    int32_t reason = Run(popup, [&](HWND self, HWND) {
        PostMessageW(owner.m_hWnd, WM_LBUTTONUP, 0, 0);
        PostMessageW(self, NKWM_POPUPEND, 6, 0);
    });
    EXPECT_EQ(6, reason) << "the opening release passes";

    CNkPopupDlg twice(NKPOPUP_IGNORENEXTRELEASE);
    reason = Run(twice, [&](HWND self, HWND) {
        PostMessageW(owner.m_hWnd, WM_LBUTTONUP, 0, 0);
        PostMessageW(owner.m_hWnd, WM_LBUTTONUP, 0, 0);
        PostMessageW(self, NKWM_POPUPEND, 6, 0);
    });
    EXPECT_EQ(NKPOPUP_OUTSIDE, reason) << "the next release counts as a click";

    CNkPopupDlg ignoring(NKPOPUP_IGNORERELEASES);
    reason = Run(ignoring, [&](HWND self, HWND) {
        PostMessageW(owner.m_hWnd, WM_LBUTTONUP, 0, 0);
        PostMessageW(owner.m_hWnd, WM_RBUTTONUP, 0, 0);
        PostMessageW(self, NKWM_POPUPEND, 6, 0);
    });
    EXPECT_EQ(6, reason);
    Drain();
}

TEST_F(PopupTest, DeactivationAndDestructionEndIt)
{
    // The application's deactivation, relayed to any window, ends it; the activation does not.
    CNkPopupDlg popup(0);
    int32_t reason = Run(popup, [&](HWND self, HWND) {
        PostMessageW(owner.m_hWnd, NKWM_ACTIVATERELAY, TRUE, 0);
        PostMessageW(self, NKWM_POPUPEND, 3, 0);
    });
    EXPECT_EQ(3, reason);
    CNkPopupDlg deactivated(0);
    deactivated.m_nEndReason = 42;
    reason = Run(deactivated, [&](HWND, HWND) { PostMessageW(owner.m_hWnd, NKWM_ACTIVATERELAY, FALSE, 0); });
    EXPECT_EQ(NKPOPUP_OUTSIDE, reason);
    MSG m;
    EXPECT_TRUE(PeekMessageW(&m, owner.m_hWnd, NKWM_ACTIVATERELAY, NKWM_ACTIVATERELAY, PM_REMOVE))
        << "the relay stays for the windows around";

    // Destroyed by other code, the loop ends with the reason it had.
    CNkPopupDlg destroyed(0);
    destroyed.m_nEndReason = 12;
    reason = Run(destroyed, [&](HWND self, HWND) {
        SetTimer(self, 2, 10, DestroyOnTimer);
    });
    EXPECT_EQ(12, reason);
    // The application's current popup window is given back.
    EXPECT_EQ(nullptr, g_NkApp->m_hPopupWnd);
}

TEST_F(PopupTest, WithoutAnOwnerAChildTemplateBecomesAPopup)
{
    CNkPopupDlg popup(0);
    DWORD style = 0;
    int32_t reason = Run(
        popup,
        [&](HWND self, HWND) {
            style = static_cast<DWORD>(GetWindowLongW(self, GWL_STYLE));
            EXPECT_EQ(5, GetDlgCtrlID(self));
            PostMessageW(self, NKWM_POPUPEND, 4, 0);
        },
        WS_CHILD | WS_VISIBLE);
    EXPECT_EQ(4, reason);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & WS_CHILD);

    // With an owner the template stays as it is.
    CNkPopupDlg child(0);
    reason = Run(
        child,
        [&](HWND self, HWND) {
            style = static_cast<DWORD>(GetWindowLongW(self, GWL_STYLE));
            PostMessageW(self, NKWM_POPUPEND, 4, 0);
        },
        WS_CHILD | WS_VISIBLE, owner.m_hWnd);
    EXPECT_TRUE(style & WS_CHILD);
}

TEST_F(PopupTest, ACombosDropDownListCountsAsInside)
{
    // A drop-down list is a child of the desktop.
    HWND list = CreateWindowExW(WS_EX_TOOLWINDOW, L"ComboLBox", L"", WS_CHILD, 0, 0, 10, 10, GetDesktopWindow(),
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, list);
    HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    EXPECT_TRUE(CNkPopupDlg_IsInside(list, owner.m_hWnd));
    EXPECT_TRUE(CNkPopupDlg_IsInside(owner.m_hWnd, owner.m_hWnd));
    EXPECT_FALSE(CNkPopupDlg_IsInside(other, owner.m_hWnd));
    EXPECT_FALSE(CNkPopupDlg_IsInside(nullptr, owner.m_hWnd));
    DestroyWindow(list);
    DestroyWindow(other);
}

TEST(PopupPlacement, BesideTheAnchor)
{
    const RECT anchor = {100, 100, 200, 140};
    struct tCASE {
        uint32_t flags;
        RECT expected;
    } cases[] = {
        {NKPLACE_BOTTOM, {100, 140, 130, 160}},
        {NKPLACE_BOTTOM | NKPLACE_HCENTRE, {135, 140, 165, 160}},
        {NKPLACE_BOTTOM | NKPLACE_HEND, {170, 140, 200, 160}},
        {NKPLACE_TOP, {100, 80, 130, 100}},
        {NKPLACE_LEFT | NKPLACE_VCENTRE, {70, 110, 100, 130}},
        {NKPLACE_RIGHT | NKPLACE_VCENTRE, {200, 110, 230, 130}},
        {NKPLACE_RIGHT | NKPLACE_VEND, {200, 120, 230, 140}},
        {NKPLACE_LEFT | NKPLACE_INSIDE, {100, 100, 130, 120}},
        {NKPLACE_RIGHT | NKPLACE_INSIDE, {170, 100, 200, 120}},
        {NKPLACE_BOTTOM | NKPLACE_INSIDE | NKPLACE_HEND, {170, 120, 200, 140}},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.flags);
        RECT r = {};
        ASSERT_EQ(NK_S_OK, Rect_PlaceBeside(&anchor, &r, 30, 20, c.flags));
        EXPECT_TRUE(EqualRect(&c.expected, &r)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    RECT r;
    EXPECT_EQ(NK_E_INVALIDARG, Rect_PlaceBeside(&anchor, &r, 30, 20, 0));
    EXPECT_EQ(NK_E_FAIL, Rect_PlaceBeside(&anchor, &r, 30, 20, NKPLACE_BOTTOM | 0xC));
    EXPECT_EQ(NK_E_FAIL, Rect_PlaceBeside(&anchor, &r, 30, 20, NKPLACE_LEFT | 0x30));
}

TEST(PopupPlacement, TheFirstPlacementThatFitsOrTheFirstMovedInside)
{
    const RECT bounds = {0, 0, 300, 200};
    const RECT anchor = {250, 170, 290, 190};
    RECT r = {};
    const uint32_t belowThenAbove[] = {NKPLACE_BOTTOM, NKPLACE_TOP};
    ASSERT_EQ(NK_S_OK, Rect_FitPopup(&bounds, &anchor, 40, 30, &r, belowThenAbove, 2));
    EXPECT_TRUE(Same(r, RECT{250, 140, 290, 170})) << "below does not fit, above does";

    const uint32_t belowOnly[] = {NKPLACE_BOTTOM | NKPLACE_HEND, NKPLACE_RIGHT};
    ASSERT_EQ(NK_S_OK, Rect_FitPopup(&bounds, &anchor, 100, 30, &r, belowOnly, 2));
    EXPECT_TRUE(Same(r, RECT{190, 170, 290, 200})) << "none fits: the first, moved inside";

    // Larger than the bounds: limited to them.
    ASSERT_EQ(NK_S_OK, Rect_FitPopup(&bounds, &anchor, 500, 500, &r, belowOnly, 1));
    EXPECT_TRUE(Same(r, bounds));
    EXPECT_EQ(NK_E_FAIL, Rect_FitPopup(&bounds, &anchor, 10, 10, &r, belowOnly, 0));
    const uint32_t invalidFirst[] = {0, NKPLACE_TOP};
    EXPECT_EQ(NK_E_FAIL, Rect_FitPopup(&bounds, &anchor, 10, 10, &r, invalidFirst, 2));
}

TEST(PopupPlacement, TheFrameBetweenTwoRectanglesIsFilled)
{
    CMemoryDC dc(20, 20);
    RECT all = {0, 0, 20, 20};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetBkColor(dc, RGB(255, 0, 0));
    RECT outer = {2, 2, 18, 18}, inner = {6, 5, 14, 15};
    Draw_FrameBetween(dc, &outer, &inner);
    struct tPOINTCASE {
        int x, y;
        COLORREF colour;
    } points[] = {{2, 2, RGB(255, 0, 0)}, {17, 17, RGB(255, 0, 0)}, {3, 10, RGB(255, 0, 0)}, {15, 10, RGB(255, 0, 0)},
                  {10, 10, RGB(0, 0, 0)}, {1, 1, RGB(0, 0, 0)}, {18, 10, RGB(0, 0, 0)}};
    for (const tPOINTCASE& p : points)
        EXPECT_EQ(p.colour, GetPixel(dc, p.x, p.y)) << p.x << "," << p.y;
}

} // namespace
