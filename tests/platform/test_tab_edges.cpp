// The kernel tab control's slanted edges: at each paint it asks its owner for an edge list of its
// kind and height (a skin's) and draws it; a list of another size, or none, leaves its own.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <vector>

#include "nktab.h"

namespace {

// File-level state, because OwnerProc gets no pointer to the fixture: answer is what the owner
// returns, the rest records the latest request. SetUp and TearDown clear it, so nothing carries
// over between tests.
struct {
    HIMAGELIST answer = nullptr;
    int asked = 0;
    int kind = -1;
    int height = -1;
} s_Owner;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Every WM_NOTIFY starts with the NMHDR header, so the code is checked before lParam is read
    // as the larger structure.
    if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == NKTCN_GETEDGES) {
        const auto* ask = reinterpret_cast<const tNMNKTABEDGES*>(lParam);
        ++s_Owner.asked;
        s_Owner.kind = ask->kind;
        s_Owner.height = ask->height;
        return reinterpret_cast<LRESULT>(s_Owner.answer);
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A list of seven images of one colour.
HIMAGELIST SolidList(SIZE size, COLORREF colour)
{
    HIMAGELIST list = ImageList_Create(size.cx, size.cy, ILC_COLOR24, NKTAB_TRANSITIONS, 0);
    HDC screen = GetDC(nullptr);
    HBITMAP strip = CreateCompatibleBitmap(screen, size.cx * NKTAB_TRANSITIONS, size.cy);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, strip);
    RECT all = {0, 0, size.cx * NKTAB_TRANSITIONS, size.cy};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    // The strip has to leave the DC before ImageList_Add, which cannot use a bitmap that is still
    // selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    // One call adds all seven images, as the list cuts the strip by its own image width. The
    // pixels are copied, so the strip can go afterwards.
    ImageList_Add(list, strip, nullptr);
    DeleteObject(strip);
    return list;
}

class TabEdges : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitCommonControls();
        ASSERT_NE(0, NkTabControl_Register());
        WNDCLASSW wc = {};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TovinTest.TabOwner";
        RegisterClassW(&wc);
        owner_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 400, 100, nullptr, nullptr, wc.hInstance,
                                 nullptr);
        ASSERT_NE(nullptr, owner_);
        // Comes before the window is made: size_ receives the size of the control's own edges, and
        // its height becomes the strip's height.
        own_ = TabControl_GenerateTransitions(0, &size_);
        ASSERT_NE(nullptr, own_);
        std::vector<uint8_t> block(NKTAB_BLOCKSIZE(2), 0);
        auto* b = reinterpret_cast<tNKTABBLOCK*>(block.data());
        b->size = NKTAB_BLOCKSIZE(2);
        b->count = 2;
        wcscpy(b->tabs[0].text, L"Explorer");
        wcscpy(b->tabs[1].text, L"Mixer");
        tabs_ = CreateWindowExW(0, NKTAB_CLASS, nullptr, WS_CHILD | NKTABS_BOTTOM, 0, 0, 300, size_.cy, owner_,
                                reinterpret_cast<HMENU>(7), wc.hInstance, block.data());
        ASSERT_NE(nullptr, tabs_);
        SendMessageW(tabs_, NKTCM_SELECT, 0, 0);
        // Cleared last, so requests made while the window was created or the tab selected are not
        // counted.
        s_Owner = {};
    }
    void TearDown() override
    {
        // Destroying the owner also destroys the tab control, its child, before own_ goes.
        if (owner_)
            DestroyWindow(owner_);
        if (own_)
            ImageList_Destroy(own_);
        s_Owner = {};
    }
    // The strip as it paints: the colour in the middle of the slant before the first tab.
    COLORREF SlantColour()
    {
        RECT first = {};
        SendMessageW(tabs_, NKTCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 300, size_.cy);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        // Paints straight into the bitmap, so the owner window never has to be shown.
        SendMessageW(tabs_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
        // The slant lies left of the first tab's rectangle, so the sample is taken half an edge's
        // width before it, half-way down.
        const COLORREF c = GetPixel(dc, first.left - size_.cx / 2, size_.cy / 2);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        return c;
    }
    HWND owner_ = nullptr, tabs_ = nullptr;
    HIMAGELIST own_ = nullptr;
    SIZE size_ = {};
};

TEST_F(TabEdges, TheOwnersListOfTheStripsSizeIsDrawnOtherwiseTheControlsOwn)
{
    const COLORREF red = RGB(255, 0, 0);
    HIMAGELIST fits = SolidList(size_, red);
    // Also red, so drawing it by mistake would show.
    HIMAGELIST taller = SolidList(SIZE{size_.cx + 1, size_.cy + 2}, red);
    struct {
        const char* label;
        HIMAGELIST answer;
        bool drawn;
    } cases[] = {
        {"a list of the strip's size", fits, true},
        {"a list of another height", taller, false},
        {"no list", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        s_Owner.answer = c.answer;
        // Reset for each row, so the count belongs to this row's paint alone.
        s_Owner.asked = 0;
        const COLORREF seen = SlantColour();
        EXPECT_GE(s_Owner.asked, 1) << "asked at the paint";
        EXPECT_EQ(0, s_Owner.kind) << "tabs opening downwards";
        EXPECT_EQ(size_.cy, s_Owner.height);
        // Checks both ways: red must appear for the fitting list and be absent otherwise.
        EXPECT_EQ(c.drawn, seen == red) << std::hex << seen;
    }
    ImageList_Destroy(fits);
    ImageList_Destroy(taller);
}

} // namespace
