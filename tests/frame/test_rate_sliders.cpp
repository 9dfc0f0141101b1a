// The rate area under the track headers: the normal-rate slider and its default speeds, and a rate
// typed over the rate label.
#include "track_headers_fixture.h"

#include <string>

#include "editing/event_menu.h"
#include "include/prefs.h"
#include "resources/command_ids.h"
#include "timeline/inplace_edit.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "tracks/header_commands.h"
#include "tracks/tracks.h"
#include "transport/transport.h"

namespace {

// The hooks are plain function pointers and carry no context, so each test leaves its menu answer
// here and its typed text in the variable below.
UINT s_Speed;
const wchar_t* s_Typed;

UINT AnswerSpeed(HMENU, UINT, int, int, HWND)
{
    return s_Speed;
}

// Stands in for the in-place edit box. A null s_Typed acts as a cancelled edit: it returns false
// and leaves the buffer untouched.
bool TypeRate(const RECT*, wchar_t* text, int capacity)
{
    if (!s_Typed)
        return false;
    wcsncpy(text, s_Typed, capacity - 1);
    // wcsncpy writes no terminator when the text fills the count, so the last slot is always
    // closed by hand. With a capacity of 4, "fast" becomes "fas".
    text[capacity - 1] = 0;
    return true;
}

class RateSliders : public TrackHeadersFrame {
protected:
    void SetUp() override
    {
        TrackHeadersFrame::SetUp();
        savedPopup_ = g_TrackViewTrackPopup;
        savedEdit_ = g_InPlaceEditHook;
        g_TrackViewTrackPopup = AnswerSpeed;
        g_InPlaceEditHook = TypeRate;
        Paint();
    }
    void TearDown() override
    {
        // A test that ends with the transport running is stopped here, before the rate and the
        // hooks are put back.
        if (Transport_IsPlaying())
            TrackView_TransportStop(View(), nullptr);
        // The typed-rate test expects 1.0 in its first rows without setting it, so no test may
        // leave another rate behind.
        View()->mainExt->playRate = 1.0;
        g_TrackViewTrackPopup = savedPopup_;
        g_InPlaceEditHook = savedEdit_;
        TrackHeadersFrame::TearDown();
    }
    double Normal() { return View()->mainExt->playRate; }
    // Inverted rectangles count as empty too, not just those of zero width or height.
    static bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
    UINT (*savedPopup_)(HMENU, UINT, int, int, HWND) = nullptr;
    bool (*savedEdit_)(const RECT*, wchar_t*, int) = nullptr;
};

TEST_F(RateSliders, DefaultSpeedsSetTheNormalRate)
{
    struct Case {
        UINT command;
        double rate;
    } cases[] = {{ID_RATE_DEFAULT_FIRST, 0.25}, {32850, 0.5}, {32851, 1.0}, {ID_RATE_DEFAULT_LAST, 2.0}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.rate, RateSlider_PresetRate(c.command)) << c.command;
        RateSlider_SetNormalRate(View(), c.rate);
        EXPECT_EQ(c.rate, Normal());
    }
    // Rates outside (0, 2] are not normal rates.
    RateSlider_SetNormalRate(View(), 3.0);
    RateSlider_SetNormalRate(View(), 0.0);
    // 2.0 is what the last table row left, so both refused calls must keep the old rate rather
    // than clamp or reset it.
    EXPECT_EQ(2.0, Normal());
    // The Default Speed menu on the normal-rate slider.
    const RECT normal = TrackList_GetRateRect(View(), RATERECT_NORMAL);
    if (Empty(normal))
        GTEST_SKIP() << "the rate area has no room for the normal-rate slider";
    // Half speed differs from the 2.0 still in force, so the final check passes only if the menu's
    // answer was applied.
    s_Speed = 32850;
    const POINT p = {(normal.left + normal.right) / 2, (normal.top + normal.bottom) / 2};
    Mouse(WM_RBUTTONDOWN, p.x, p.y, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, p.x, p.y, 0);
    Flush();
    EXPECT_EQ(0.5, Normal());
}

TEST_F(RateSliders, TheNormalRateSliderSetsTheRateAndComesBackToOneAtZero)
{
    const RECT normal = TrackList_GetRateRect(View(), RATERECT_NORMAL);
    if (Empty(normal))
        GTEST_SKIP() << "the rate area has no room for the normal-rate slider";
    const RECT rate = TrackList_GetRateRect(View(), RATERECT_RATE);
    EXPECT_GE(normal.top, rate.bottom) << "under the rate slider";
    const int y = (normal.top + normal.bottom) / 2;
    // Dragged to its right end: the upper bound (4.0).
    Drag(normal.left + 5, y, normal.right + 20, y);
    // The preference sets the bound when it is positive; otherwise 4.0 is expected. The drag ends
    // 20 pixels past the edge, so the rate must also stop at the bound.
    EXPECT_DOUBLE_EQ(g_Prefs.audioPlaybackSpeedUpperBound > 0 ? g_Prefs.audioPlaybackSpeedUpperBound : 4.0, Normal());
    EXPECT_EQ(nullptr, GetCapture());
    // Let go at 0: normal speed again.
    Sleep(GetDoubleClickTime() + 20);
    // The pause outlasts the double-click time, so this press is not paired with the previous one
    // as a double-click.
    Drag(normal.right - 5, y, normal.left - 30, y);
    EXPECT_EQ(1.0, Normal());
}

TEST_F(RateSliders, ATypedRatePlaysAtOnce)
{
    const RECT label = TrackList_GetRateRect(View(), RATERECT_LABEL);
    ASSERT_FALSE(Empty(label));
    // Row order matters because the normal rate carries over: the rows expecting 1.0 come before
    // 1.5 changes it. The shown rate is compared only for accepted text.
    struct Case {
        const char* what;
        const wchar_t* typed;
        bool taken;
        double shown, normal;
    } cases[] = {
        {"faster than the fastest scrub", L"25", false, 0.0, 1.0},
        {"not a number", L"fast", false, 0.0, 1.0},
        {"cancelled", nullptr, false, 0.0, 1.0},
        {"backwards: not a normal rate", L"-2", true, -2.0, 1.0},
        {"a positive rate is the normal rate too", L"1.5", true, 1.5, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Backwards needs somewhere to play back from.
        TrackView_PlaceCursor(View(), 4 * kSecond, 0);
        s_Typed = c.typed;
        EXPECT_EQ(c.taken ? 1 : 0, RateSlider_EditRate(View()));
        if (c.taken) {
            EXPECT_EQ(c.shown, TrackList_GetShownRate());
            EXPECT_TRUE(Transport_IsPlaying()) << "it plays at once";
            // Without this stop, the next accepted row could find the transport already playing
            // and pass its check wrongly.
            TrackView_TransportStop(View(), nullptr);
            Flush();
        }
        // Read after the stop, so a typed 1.5 must outlast the playback it started.
        EXPECT_EQ(c.normal, Normal());
    }
}

} // namespace
