// The pictures of header parts: a look is drawn once and copied after, exactly as drawn; another
// look (or another font or text colour) is drawn anew; drawing stays inside the part; a full sheet
// starts again. And the header's one-line texts, cut with an ellipsis.
#include "tracks/header_pictures.h"
#include "tracks/header_sliders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kW = 600, kH = 300;

class HeaderPicturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HeaderPicture_Forget();
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, kW, kH);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        Clear();
    }
    void TearDown() override
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        HeaderPicture_Forget();
    }
    void Clear()
    {
        const RECT all = {0, 0, kW, kH};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    // The pixels of a rectangle, row by row.
    std::vector<COLORREF> Pixels(const RECT& r)
    {
        std::vector<COLORREF> out;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                out.push_back(GetPixel(dc, x, y));
        return out;
    }
    static RECT Moved(RECT r, int dx, int dy)
    {
        OffsetRect(&r, dx, dy);
        return r;
    }
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};

struct tCOUNTED {
    int calls = 0;
    COLORREF colour = RGB(200, 30, 30);
};

// A face, a letter and a line meant to run past the part's right edge.
void DrawTestPart(HDC dc, const RECT& r, const void* context)
{
    auto* c = static_cast<tCOUNTED*>(const_cast<void*>(context));
    ++c->calls;
    HBRUSH brush = CreateSolidBrush(c->colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    RECT edge = r;
    DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
    TextOutW(dc, r.left + 3, r.top + 2, L"Q", 1);
    MoveToEx(dc, r.left, r.top + 4, nullptr);
    LineTo(dc, r.right + 20, r.top + 4);
}

TEST_F(HeaderPicturesTest, ALookIsDrawnOnceAndCopiedExactlyAsDrawn)
{
    tCOUNTED part;
    const RECT first = {10, 10, 40, 30};
    // The part as its drawing makes it, straight into the target.
    DrawTestPart(dc, Moved(first, 0, 100), &part);
    const std::vector<COLORREF> direct = Pixels(Moved(first, 0, 100));
    part.calls = 0;
    for (const POINT at : {POINT{0, 0}, POINT{200, 50}, POINT{350, 150}}) {
        CHeaderLook look;
        look.Add('X').Add(part.colour);
        const RECT r = Moved(first, at.x, at.y);
        HeaderPicture_Draw(dc, r, look, DrawTestPart, &part);
        EXPECT_EQ(direct, Pixels(r)) << "at " << at.x << "," << at.y;
    }
    EXPECT_EQ(1, part.calls) << "drawn once, copied twice";
    // Nothing of it beyond its rectangle (the line ran past the edge in the part's own drawing).
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, first.right + 5, first.top + 4));
    int32_t pictures = 0;
    HeaderPicture_GetCounts(&pictures, nullptr);
    EXPECT_EQ(1, pictures);
}

TEST_F(HeaderPicturesTest, AnotherLookFontOrTextColourIsDrawnAnew)
{
    tCOUNTED part;
    const RECT r = {20, 20, 60, 44};
    auto draw = [&](char kind) {
        CHeaderLook look;
        look.Add(kind);
        HeaderPicture_Draw(dc, r, look, DrawTestPart, &part);
    };
    draw('a');
    draw('a');
    EXPECT_EQ(1, part.calls);
    draw('b');
    EXPECT_EQ(2, part.calls) << "another look";
    SetTextColor(dc, RGB(0, 0, 255));
    draw('a');
    EXPECT_EQ(3, part.calls) << "another text colour";
    HGDIOBJ font = SelectObject(dc, GetStockObject(SYSTEM_FIXED_FONT));
    draw('a');
    EXPECT_EQ(4, part.calls) << "another font";
    SelectObject(dc, font);
    SetTextColor(dc, RGB(0, 0, 0));
    // The same size elsewhere is the same look; another size is not.
    CHeaderLook elsewhere;
    elsewhere.Add('b');
    HeaderPicture_Draw(dc, Moved(r, 100, 0), elsewhere, DrawTestPart, &part);
    EXPECT_EQ(4, part.calls);
    CHeaderLook wider;
    wider.Add('b');
    HeaderPicture_Draw(dc, RECT{200, 20, 260, 44}, wider, DrawTestPart, &part);
    EXPECT_EQ(5, part.calls);
}

TEST_F(HeaderPicturesTest, AFullSheetStartsAgainAndStillDrawsEveryLook)
{
    tCOUNTED part;
    const RECT r = {0, 0, 500, 200};
    int32_t most = 0;
    // Large looks, each different, until the sheet has been filled more than once.
    for (int i = 0; i < 60; ++i) {
        part.colour = RGB(i * 4, 100, 255 - i * 4);
        CHeaderLook look;
        look.Add(i);
        HeaderPicture_Draw(dc, r, look, DrawTestPart, &part);
        ASSERT_EQ(part.colour, GetPixel(dc, 250, 150)) << i;
        int32_t pictures = 0;
        HeaderPicture_GetCounts(&pictures, nullptr);
        most = std::max(most, pictures);
    }
    EXPECT_EQ(60, part.calls);
    int32_t pictures = 0;
    int64_t bytes = 0;
    HeaderPicture_GetCounts(&pictures, &bytes);
    EXPECT_LT(pictures, 60) << "the sheet was started again";
    EXPECT_LE(bytes, 1024ll * 2048 * 4);
    EXPECT_GT(most, 1);
}

TEST_F(HeaderPicturesTest, ASliderDrawnTwiceIsTheSameAndFollowsItsValue)
{
    const RECT a = {20, 20, 150, 36}, b = {20, 120, 150, 136};
    HeaderSlider_Draw(dc, a, -100, 100, 40, L"40", true, true);
    HeaderSlider_Draw(dc, b, -100, 100, 40, L"40", true, true);
    // The thumb may stand out a little: the rows are compared with a margin either side.
    const RECT wideA = {a.left - 2, a.top, a.right + 3, a.bottom}, wideB = {b.left - 2, b.top, b.right + 3, b.bottom};
    EXPECT_EQ(Pixels(wideA), Pixels(wideB));
    Clear();
    HeaderSlider_Draw(dc, b, -100, 100, -60, L"-60", true, true);
    EXPECT_NE(Pixels(wideA), Pixels(wideB)) << "another value, another picture";
    // The fill runs from the centre towards the value: left of the centre now, right before.
    const COLORREF fill = GetSysColor(COLOR_HIGHLIGHT);
    const int centre = (b.left + b.right) / 2, y = b.top + 3;
    EXPECT_EQ(fill, GetPixel(dc, centre - 20, y));
    EXPECT_NE(fill, GetPixel(dc, centre + 20, y));
}

TEST_F(HeaderPicturesTest, AOneLineTextIsCutWithAnEllipsisInsideItsBox)
{
    SetBkMode(dc, TRANSPARENT);
    struct tCASE {
        const wchar_t* text;
        int width;
        bool cut;
    } const cases[] = {{L"Vol:", 80, false}, {L"A track with a long name", 60, true}, {L"W", 4, true}};
    for (const tCASE& c : cases) {
        Clear();
        const RECT box = {30, 30, 30 + c.width, 50};
        HeaderText_Draw(dc, box, c.text, DT_LEFT);
        // Ink only inside the box.
        int inside = 0, outside = 0;
        for (int y = 20; y < 60; ++y)
            for (int x = 20; x < 200; ++x) {
                const bool ink = GetPixel(dc, x, y) != RGB(255, 255, 255);
                const bool in = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
                (in ? inside : outside) += ink;
            }
        EXPECT_EQ(0, outside) << static_cast<const void*>(c.text);
        EXPECT_GT(inside, 0);
        if (!c.cut) {
            // What fits is drawn as the system draws one line.
            const std::vector<COLORREF> ours = Pixels(box);
            Clear();
            RECT t = box;
            DrawTextW(dc, c.text, -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            EXPECT_EQ(Pixels(box), ours);
        }
    }
    SetBkMode(dc, OPAQUE);
}

} // namespace
