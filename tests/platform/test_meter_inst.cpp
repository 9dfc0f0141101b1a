// The kernel's level meter without a window of its own: a level fills its bar to its place on the
// decibel scale in the scale's colours, the peak stays as a mark, a level over full scale lights
// the clip light until a reset, and a negative level empties the bar.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>

#include "nkmeter.h"

namespace {

constexpr int kW = 200, kH = 12;

class MeterInst : public ::testing::Test {
protected:
    void SetUp() override
    {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, kW + 20, kH + 20);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        ASSERT_EQ(0, MeterInst_Init(&meter, 0, &rect));
    }
    void TearDown() override
    {
        MeterInst_Deinit(&meter);
        EXPECT_EQ(nullptr, meter.state);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    void Set(double left, double right)
    {
        const double levels[2] = {left, right};
        EXPECT_EQ(1, MeterInst_Message(&meter, NKMETER_SETLEVELS, NKMETER_LEVELS, reinterpret_cast<LPARAM>(levels)));
        MeterInst_Draw(&meter, dc, nullptr, nullptr);
    }
    int BarX(double level)
    {
        return static_cast<int>(MeterInst_Message(&meter, NKMETER_GETBARX, 0, reinterpret_cast<LPARAM>(&level)));
    }
    // The left bar's row and the right bar's.
    int Row(int channel) { return rect.top + (channel ? kH - 2 : 2); }
    const RECT rect = {10, 10, 10 + kW, 10 + kH};
    tNKMETERINST meter = {};
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};

TEST_F(MeterInst, ALevelFillsItsBarToItsPlaceOnTheDecibelScale)
{
    const int span = kW - 4 - 1;
    struct {
        double level;
        int x;   // the bar's width
    } const cases[] = {{1.0, span}, {std::pow(10.0, -30.0 / 20), span / 2}, {0.001, 0}, {0.0, 0}};
    for (const auto& c : cases)
        EXPECT_NEAR(c.x, BarX(c.level), 1) << c.level;
    // -6 dB on the left, -40 dB on the right: the left bar reaches into the yellow, the right stays green.
    const double left = std::pow(10.0, -6.0 / 20), right = std::pow(10.0, -40.0 / 20);
    Set(left, right);
    const int lx = rect.left + BarX(left), rx = rect.left + BarX(right);
    EXPECT_EQ(RGB(40, 200, 60), GetPixel(dc, rect.left + 2, Row(0)));
    EXPECT_EQ(RGB(230, 210, 40), GetPixel(dc, lx - 3, Row(0)));
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, lx + 2, Row(0))) << "nothing past the level";
    EXPECT_EQ(RGB(40, 200, 60), GetPixel(dc, rx - 3, Row(1)));
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, rx + 2, Row(1)));
}

TEST_F(MeterInst, ThePeakStaysTheClipLightsAndANegativeLevelResets)
{
    const double loud = std::pow(10.0, -2.0 / 20), quiet = std::pow(10.0, -30.0 / 20);
    Set(loud, 1.5);
    Set(quiet, quiet);
    const int peak = rect.left + BarX(loud) - 1;
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, peak, Row(0))) << "the peak mark";
    EXPECT_EQ(RGB(70, 0, 0), GetPixel(dc, rect.right - 2, Row(0))) << "the left never went over";
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, rect.right - 2, Row(1))) << "the right clipped";
    Set(-1.0, -1.0);
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, peak, Row(0)));
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, rect.left + 2, Row(1)));
    EXPECT_EQ(RGB(70, 0, 0), GetPixel(dc, rect.right - 2, Row(1))) << "the clip is reset";
}

void CALLBACK Tile(HDC d, const RECT* r, void*)
{
    HBRUSH b = CreateSolidBrush(RGB(0, 0, 120));
    FillRect(d, r, b);
    DeleteObject(b);
}

TEST_F(MeterInst, TheBackgroundIsTheHostsAndTheMeterMovesWithItsRectangle)
{
    const double none[2] = {-1.0, -1.0};
    MeterInst_Message(&meter, NKMETER_SETLEVELS, NKMETER_LEVELS, reinterpret_cast<LPARAM>(none));
    const RECT moved = {5, 5, 105, 15};
    MeterInst_Move(&meter, &moved);
    MeterInst_Draw(&meter, dc, Tile, nullptr);
    EXPECT_EQ(RGB(0, 0, 120), GetPixel(dc, 50, 7));
    EXPECT_NE(RGB(0, 0, 120), GetPixel(dc, 150, 7)) << "nothing drawn where it was";
}

} // namespace
