// Envelope lanes: kind colours, points to pixels, curve values, and what a set draws into a bitmap.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdlib.h>

#include "include/envelope.h"
#include "include/prefs.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "tracks/envelope_lane.h"

namespace {

const int64_t kSecond = 10000000;

class EnvelopeLane : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Prefs = g_DefaultPrefs;
        EnvelopeColors_Rebuild(0);
        ASSERT_EQ(NK_S_OK, EnvelopeSet_Init(&set_, nullptr));
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        bitmap_ = CreateCompatibleBitmap(screen, kWidth, kHeight);
        ReleaseDC(nullptr, screen);
        old_ = SelectObject(dc_, bitmap_);
    }
    void TearDown() override
    {
        EnvelopeSet_Destroy(&set_);
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }

    tENVELOPE* Add(int32_t kind, float minimum, float maximum, std::initializer_list<tNKENVELOPE_PT> points)
    {
        EXPECT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&set_, 0, ENVSET_SPAN_TRACK, minimum, maximum, minimum, kind,
                                                      (int32_t)points.size(), points.begin()));
        return EnvelopeSet_Find(&set_, kind);
    }

    // The lane is the whole bitmap and shows ten seconds.
    void Draw(int dimmed = 0)
    {
        PatBlt(dc_, 0, 0, kWidth, kHeight, WHITENESS);
        RECT lane = {0, 0, kWidth, kHeight};
        EnvelopeSet_Draw(&set_, dc_, nullptr, &lane, 0, 10 * kSecond, &lane, dimmed);
    }

    COLORREF At(int x, int y) const { return GetPixel(dc_, x, y) & 0xffffff; }

    // Rows of a column painted in the colour, top to bottom.
    int FirstRowOf(int x, COLORREF c) const
    {
        for (int y = 0; y < kHeight; ++y)
            if (At(x, y) == c)
                return y;
        return -1;
    }

    static constexpr int kWidth = 400, kHeight = 102;
    tENVELOPESET set_ = {};
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

tNKENVELOPE_PT Pt(int64_t time, float value, int32_t curve = ENVCURVE_LINEAR)
{
    tNKENVELOPE_PT p = {};
    p.nTime = time;
    p.fValue = value;
    p.nCurve = curve;
    return p;
}

TEST_F(EnvelopeLane, EachKindHasItsColourIndex)
{
    const struct {
        int32_t kind, index;
    } cases[] = {
        {ENVKIND_VOLUME, 0},        {ENVKIND_PAN, 1},          {ENVKIND_SURROUNDPAN, 1},   {ENVKIND_CENTER, 1},
        {ENVKIND_FXSEND_FIRST, 2},  {ENVKIND_FXSEND_FIRST + 5, 3}, {ENVKIND_BUSSEND_A, 6}, {ENVKIND_BUSSEND_A + 7, 9},
        {ENVKIND_PLUGIN_FIRST, 10}, {ENVKIND_PLUGIN_FIRST + 13, 13}, {ENVKIND_COMPOSITELEVEL, 20},
        {ENVKIND_FADETOCOLOR, 21},  {ENVKIND_VELOCITY, 22},    {ENVKIND_MOTIONBLUR, 23},  {ENVKIND_SUPERSAMPLING, 24},
        {ENVKIND_TRANSITION, 25},   {ENVKIND_MUTE, 26},        {ENVKIND_EVENTVOLUME, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.index, EnvelopeKind_ColourIndex(c.kind)) << "kind " << c.kind;
    // Dimmed is halfway to a dark grey; the highlight is lighter in red.
    const COLORREF normal = EnvelopeColors_Get(0, 0), dimmed = EnvelopeColors_Get(0, 1);
    EXPECT_EQ(GetRValue(normal) + (32 - GetRValue(normal)) * 128 / 256, GetRValue(dimmed));
    EXPECT_GE(GetRValue(EnvelopeColors_Get(0, 2)), GetRValue(normal));
}

TEST_F(EnvelopeLane, ValuesMapLinearlyOntoTheLaneHeight)
{
    tENVELOPE* e = Add(ENVKIND_VOLUME, 0.0f, 2.0f, {Pt(0, 1.0f), Pt(5 * kSecond, 2.0f), Pt(10 * kSecond, 0.0f)});
    ASSERT_NE(nullptr, e);
    Draw();
    const int h = kHeight - 2;
    const struct {
        int point, x, y;
    } cases[] = {
        {0, 0, kHeight - 1 - h / 2},   // unity gain sits at half height
        {1, kWidth / 2, kHeight - 1 - h},   // the maximum on the top row
        {2, kWidth, kHeight - 1},
        {7, kWidth, kHeight - 1},   // an index past the end is held to the last point
    };
    for (const auto& c : cases) {
        const POINT p = EnvelopeSet_PointToPixel(&set_, e, c.point, 1);
        EXPECT_EQ(c.x, p.x) << "point " << c.point;
        EXPECT_EQ(c.y, p.y) << "point " << c.point;
    }
}

TEST_F(EnvelopeLane, CurvesAreDrawnAlongTheirValues)
{
    const struct {
        int32_t curve;
        const char* name;
    } cases[] = {
        {ENVCURVE_LINEAR, "linear"}, {ENVCURVE_FAST, "fast"},   {ENVCURVE_SLOW, "slow"},
        {ENVCURVE_SMOOTH, "smooth"}, {ENVCURVE_SHARP, "sharp"}, {ENVCURVE_HOLD, "hold"},
    };
    const COLORREF colour = EnvelopeColors_Get(EnvelopeKind_ColourIndex(ENVKIND_PAN), 0);
    for (const auto& c : cases) {
        EnvelopeSet_RemoveKind(&set_, nullptr, ENVKIND_PAN);
        tENVELOPE* e = Add(ENVKIND_PAN, 0.0f, 1.0f, {Pt(0, 0.0f, c.curve), Pt(8 * kSecond, 1.0f)});
        ASSERT_NE(nullptr, e) << c.name;
        Draw();
        for (double u : {0.25, 0.5, 0.75}) {
            const int64_t t = (int64_t)(u * 8 * kSecond);
            const int x = (int)(t * kWidth / (10 * kSecond));
            const double v = Envelope_ValueOnSegment(e, 0, t);
            const int want = kHeight - 1 - (int)(v * (kHeight - 2) + 0.5);
            const int got = FirstRowOf(x, colour);
            EXPECT_LE(abs(got - want), 2) << c.name << " at " << u << ": want " << want << ", got " << got;
        }
        // After the last point a level line runs to the lane's right edge.
        EXPECT_EQ(1, FirstRowOf(kWidth - 2, colour)) << c.name;
    }
    // Values on a segment by curve at a quarter: the curve family of the model.
    tENVELOPE* e = EnvelopeSet_Find(&set_, ENVKIND_PAN);
    Envelope_Points(e)[0].nCurve = ENVCURVE_FAST;
    EXPECT_NEAR(1 - 0.75 * 0.75, Envelope_ValueOnSegment(e, 0, 2 * kSecond), 1e-9);
    Envelope_Points(e)[0].nCurve = ENVCURVE_SLOW;
    EXPECT_NEAR(0.0625, Envelope_ValueOnSegment(e, 0, 2 * kSecond), 1e-9);
    Envelope_Points(e)[0].nCurve = ENVCURVE_SHARP;
    EXPECT_NEAR(4 * 0.015625 - 6 * 0.0625 + 0.75, Envelope_ValueOnSegment(e, 0, 2 * kSecond), 1e-9);
    EXPECT_EQ(1.0, Envelope_ValueOnSegment(e, 1, 2 * kSecond));   // past the last point: its value
}

TEST_F(EnvelopeLane, TheSelectedEnvelopeIsDrawnOnTopAndThickWithItsSelectedPoints)
{
    // Two level envelopes on the same row.
    Add(ENVKIND_VOLUME, 0.0f, 2.0f, {Pt(0, 1.0f), Pt(6 * kSecond, 1.0f)});
    Add(ENVKIND_PAN, -1.0f, 1.0f, {Pt(0, 0.0f), Pt(6 * kSecond, 0.0f)});
    const COLORREF volume = EnvelopeColors_Get(0, 0), pan = EnvelopeColors_Get(1, 0);
    const int x = 100, y = kHeight - 1 - (kHeight - 2) / 2;
    const int volumeIndex = EnvelopeSet_IndexOf(&set_, EnvelopeSet_Find(&set_, ENVKIND_VOLUME));
    const int panIndex = EnvelopeSet_IndexOf(&set_, EnvelopeSet_Find(&set_, ENVKIND_PAN));
    set_.nFocusEnvelope = volumeIndex;
    Draw();
    EXPECT_EQ(volume, At(x, y));
    int thick = 0;
    for (int dy = -2; dy <= 2; ++dy)
        thick += At(x, y + dy) == volume;
    EXPECT_EQ(2, thick);
    set_.nFocusEnvelope = panIndex;
    Draw();
    EXPECT_EQ(pan, At(x, y));
    // Dimmed colours when the caller asks for them.
    Draw(1);
    EXPECT_EQ(EnvelopeColors_Get(1, 1), At(x, y));
    // A selected point's handle carries the yellow mark of a thin glyph; the others do not.
    EnvelopeSet_RemoveKind(&set_, nullptr, ENVKIND_VOLUME);
    set_.nFocusEnvelope = -1;
    set_.nHotEnvelope = EnvelopeSet_IndexOf(&set_, EnvelopeSet_Find(&set_, ENVKIND_PAN));
    set_.dwSelFirst = 1;
    set_.dwSelCount = 1;
    Draw();
    const int px = 6 * kSecond * kWidth / (10 * kSecond);
    auto marked = [&](int cx) {
        int n = 0;
        for (int dy = -4; dy < 4; ++dy)
            for (int dx = -4; dx < 4; ++dx)
                n += At(cx + dx, y + dy) == RGB(255, 255, 0);
        return n;
    };
    EXPECT_GT(marked(px), 0);
    EXPECT_EQ(0, marked(4));
}

TEST_F(EnvelopeLane, AnEmptySetDrawsNothingAndPointsFarAwayStayInGdiRange)
{
    Draw();
    EXPECT_EQ(RGB(255, 255, 255), At(kWidth / 2, kHeight / 2));
    EXPECT_EQ(0, set_.nLaneSpan);   // nothing stored either
    tENVELOPE* e = Add(ENVKIND_VOLUME, 0.0f, 2.0f, {Pt(0, 0.0f), Pt(400 * kSecond, 2.0f)});
    Draw();
    const POINT edge = EnvelopeSet_PointToPixel(&set_, e, 1, 1);
    EXPECT_EQ(8191, edge.x);
    // Held at the range's edge on its segment: the value there (about half), not the far point's.
    EXPECT_NEAR(kHeight - 1 - (kHeight - 2) / 2, edge.y, 2);
}

} // namespace
