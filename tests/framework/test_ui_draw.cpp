// The shared drawing routines: the logo mark, drawn with a face the system has when the logo's own
// is not installed, centred in its rectangle and kept inside it.
#include <gtest/gtest.h>

#include "framework/ui_draw.h"
#include "memory_dc.h"

namespace {

struct tCOUNTS {
    int grey = 0, face = 0, outside = 0;
};

// Counts the logo's two colours inside the rectangle and anything but white outside it.
tCOUNTS Count(HDC dc, int width, int height, const RECT& r)
{
    tCOUNTS c;
    const COLORREF face = GetSysColor(COLOR_3DFACE) & 0xffffff;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF p = GetPixel(dc, x, y) & 0xffffff;
            const POINT pt = {x, y};
            if (!PtInRect(&r, pt)) {
                c.outside += p != RGB(255, 255, 255);
                continue;
            }
            c.grey += p == RGB(0x80, 0x80, 0x80);
            c.face += p == face;
        }
    }
    return c;
}

} // namespace

TEST(UiDraw, TheLogoMarkFillsItsRectangleFromThirtyTwoPixelsUp)
{
    struct tCASE {
        const char* what;
        RECT rect;
        bool drawn;
    } cases[] = {
        {"31 pixels high: nothing", {20, 20, 220, 51}, false},
        {"32 pixels high", {20, 20, 220, 52}, true},
        {"a tall area", {10, 10, 230, 150}, true},
        {"no width", {50, 10, 50, 150}, false},
    };
    const int w = 240, h = 160;
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryDC dc(w, h);
        PatBlt(dc, 0, 0, w, h, WHITENESS);
        const COLORREF text = SetTextColor(dc, RGB(1, 2, 3));
        const UINT align = SetTextAlign(dc, TA_RIGHT);
        EXPECT_EQ(c.drawn ? 1 : 0, Ui_DrawLogoMark(dc, &c.rect));
        const tCOUNTS n = Count(dc, w, h, c.rect);
        EXPECT_EQ(0, n.outside);
        EXPECT_EQ(c.drawn, n.grey > 0);
        EXPECT_EQ(c.drawn, n.face > 0);
        // What the DC had is put back.
        EXPECT_EQ(RGB(1, 2, 3), GetTextColor(dc));
        EXPECT_EQ((UINT)TA_RIGHT, GetTextAlign(dc));
        SetTextColor(dc, text);
        SetTextAlign(dc, align);
    }
}
