// The track headers' sliders on the main timeline: values and texts of every source, a fader drag
// as one undo step of the track's parameters, Esc putting it back, a double-click resetting it,
// and the level and fade sliders of a video track.
#include "track_headers_fixture.h"
#include "view_picture.h"

#include "model/envelope_kinds.h"
#include "model/param_set.h"
#include "tracks/header_faders.h"
#include "tracks/header_sliders.h"
#include "tracks/tracks.h"

namespace {

class HeaderSliders : public TrackHeadersFrame {
protected:
    void SetUp() override
    {
        TrackHeadersFrame::SetUp();
        Paint();
    }
    float Trim(tTRACK* t, int32_t type) { return static_cast<CParamSet*>(t->pParamSet)->GetValue(type, 0); }
    std::wstring Text(tTRACK* t, int32_t source)
    {
        wchar_t b[32];
        TrackList_FormatSliderValue(t, source, b, 32);
        return b;
    }
};

TEST_F(HeaderSliders, ValuesAndTextsOfEverySource)
{
    struct Case {
        const char* label;
        int32_t source;
        int32_t value;
        int32_t readBack;
        const wchar_t* text;
    } cases[] = {
        {"unity", SLIDERSRC_VOLUME, 0, 0, L"0.0 dB"},
        {"-6 dB", SLIDERSRC_VOLUME, -60, -60, L"-6.0 dB"},
        {"silence", SLIDERSRC_VOLUME, -600, -600, L"-Inf. dB"},
        {"below silence", SLIDERSRC_VOLUME, -900, -600, L"-Inf. dB"},
        {"the trim's top", SLIDERSRC_VOLUME, 200, 120, L"12.0 dB"},
        {"centre", SLIDERSRC_PAN, 0, 0, L"Center"},
        {"one step right", SLIDERSRC_PAN, 1, 1, L"1 % R"},
        {"half left", SLIDERSRC_PAN, -50, -50, L"50 % L"},
        {"past the left end", SLIDERSRC_PAN, -300, -100, L"100 % L"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(1, TrackList_SetSliderValue(c.source, upper_, c.value)) << c.label;
        EXPECT_EQ(c.readBack, TrackList_GetSliderValue(c.source, upper_)) << c.label;
        EXPECT_EQ(std::wstring(c.text), Text(upper_, c.source)) << c.label;
        // Read and written back, nothing changes.
        TrackList_SetSliderValue(c.source, upper_, TrackList_GetSliderValue(c.source, upper_));
        EXPECT_EQ(c.readBack, TrackList_GetSliderValue(c.source, upper_)) << c.label;
    }
    // Showing automation values the fader ends at +6 dB.
    Track_SetFlags(upper_, TRKF_AUTOMATIONUI, TRKF_AUTOMATIONUI);
    int32_t lo, hi, def;
    TrackList_GetSliderRange(SLIDERSRC_VOLUME, upper_, &lo, &hi, &def);
    EXPECT_EQ(60, hi);
    TrackList_SetSliderValue(SLIDERSRC_VOLUME, upper_, 120);
    EXPECT_EQ(60, TrackList_GetSliderValue(SLIDERSRC_VOLUME, upper_));
    Track_SetFlags(upper_, 0, TRKF_AUTOMATIONUI);
}

TEST_F(HeaderSliders, DraggingTheFaderIsOneStepEscPutsItBackAndADoubleClickResets)
{
    tTRACKVIEW* view = View();
    const RECT r = Slider(upper_, 0);
    ASSERT_GT(r.right - r.left, 40);
    const int y = (r.top + r.bottom) / 2;
    EXPECT_EQ(0, TrackList_GetSliderValue(SLIDERSRC_VOLUME, upper_));
    // All the way left: silence; one step.
    Drag(r.left + (r.right - r.left) * 9 / 10, y, r.left - 30, y);
    EXPECT_EQ(-600, TrackList_GetSliderValue(SLIDERSRC_VOLUME, upper_));
    EXPECT_FLOAT_EQ(1.0f, Trim(lower_, PARAM_VOLUME_STATIC)) << "the other track keeps its fader";
    EXPECT_EQ(1u, UndoCount());
    EXPECT_EQ(EDITKIND_TRACKVOLUME, TopKind());
    EXPECT_EQ(nullptr, GetCapture());
    // Esc while dragging: the value before the press comes back, no step.
    Sleep(GetDoubleClickTime() + 20);
    Hold(r.left + 5, y, r.right - 5, y);
    EXPECT_GT(TrackList_GetSliderValue(SLIDERSRC_VOLUME, upper_), 0);
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    Flush();
    upper_ = static_cast<tTRACK**>(Project_GetTracks(project_)->pItems)[0];   // restored from its image
    EXPECT_EQ(-600, TrackList_GetSliderValue(SLIDERSRC_VOLUME, upper_));
    EXPECT_EQ(1u, UndoCount());
    // A double-click puts it back to 0 dB.
    Sleep(GetDoubleClickTime() + 20);
    Mouse(WM_LBUTTONDOWN, (r.left + r.right) / 2, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, (r.left + r.right) / 2, y, 0);
    Mouse(WM_LBUTTONDBLCLK, (r.left + r.right) / 2, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, (r.left + r.right) / 2, y, 0);
    Flush();
    EXPECT_EQ(0, TrackList_GetSliderValue(SLIDERSRC_VOLUME, upper_));
    // Undo takes the fader back to silence.
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    Flush();
    tTRACK* upper = static_cast<tTRACK**>(Project_GetTracks(project_)->pItems)[0];
    EXPECT_NE(0, TrackList_GetSliderValue(SLIDERSRC_VOLUME, upper));
    // The pan slider below: its middle is the centre.
    const RECT p = Slider(upper, 1);
    Sleep(GetDoubleClickTime() + 20);
    Drag(p.right - 10, (p.top + p.bottom) / 2, (p.left + p.right) / 2, (p.top + p.bottom) / 2);
    EXPECT_NEAR(0, TrackList_GetSliderValue(SLIDERSRC_PAN, upper), 2);
}

TEST_F(HeaderSliders, AVideoTrackHasLevelAndFadeSliders)
{
    tTRACK* video = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&video, project_, TRACKTYPE_VIDEO, 0, L"Picture"));
    video->nHeight = 90;
    // The fade slider shows with the track's automation controls.
    Track_SetFlags(video, TRKF_AUTOMATIONUI, TRKF_AUTOMATIONUI);
    Paint();
    EXPECT_EQ(1000, TrackList_GetSliderValue(SLIDERSRC_LEVEL, video));
    EXPECT_EQ(std::wstring(L"100.0 %"), Text(video, SLIDERSRC_LEVEL));
    EXPECT_EQ(std::wstring(L"None"), Text(video, SLIDERSRC_FADE));
    const RECT r = Slider(video, 0);
    const int y = (r.top + r.bottom) / 2;
    // The level's kernel fader: grabbed at its thumb, the thumb follows the pointer's move.
    auto xOf = [&](int32_t v) {
        int x = (int)r.left;
        while (x < r.right && TrackList_SliderValueAtX(View(), video, TLH_LEVEL, x) < v)
            ++x;
        return x;
    };
    Drag(xOf(1000), y, xOf(500), y);
    EXPECT_NEAR(500, TrackList_GetSliderValue(SLIDERSRC_LEVEL, video), 15);
    const RECT f = Slider(video, 1);
    Sleep(GetDoubleClickTime() + 20);
    Drag((f.left + f.right) / 2, (f.top + f.bottom) / 2, f.right + 20, (f.top + f.bottom) / 2);
    EXPECT_EQ(100, TrackList_GetSliderValue(SLIDERSRC_FADE, video));
    EXPECT_EQ(std::wstring(L"100 % T"), Text(video, SLIDERSRC_FADE));
}

TEST_F(HeaderSliders, TheRateSliderPlaysAtItsRateWhileHeldAndStopsAtTheRelease)
{
    tTRACKVIEW* view = View();
    const RECT& list = view->panes[TVP_TRACKLIST]->rect;
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    const int bottom = list.top + view->panes[TVP_TRACKLIST]->height;
    ASSERT_GE(bottom - area.bottom, 10) << "a strip under the headers";
    const RECT r = {list.left + 78, area.bottom + 2, list.right - 6, bottom - 2};
    const int y = (r.top + r.bottom) / 2;
    // x of a slider position: the groove spans the rectangle less 2 pixels each side.
    auto xOf = [&](int pos) { return r.left + 2 + (int)((int64_t)(pos + 1536) * (r.right - r.left - 4) / 3072); };
    ASSERT_EQ(0, RateSlider_RateToPos(0.0));
    const int centre = xOf(0);
    // Held near 1.0: playback runs at about that rate while held (a pixel is a tenth here).
    Hold(centre, y, xOf(RateSlider_RateToPos(1.0)), y);
    EXPECT_TRUE(Transport_IsPlaying());
    EXPECT_NEAR(1.0, Transport_GetPlayRate(), 0.1);
    // Further right it plays faster; the release stops what the slider started.
    Mouse(WM_MOUSEMOVE, xOf(RateSlider_RateToPos(2.0)), y, MK_LBUTTON);
    EXPECT_NEAR(2.0, Transport_GetPlayRate(), 0.1);
    Mouse(WM_LBUTTONUP, xOf(RateSlider_RateToPos(2.0)), y, 0);
    Flush();
    EXPECT_FALSE(Transport_IsPlaying());
    EXPECT_EQ(nullptr, GetCapture());
}

} // namespace

namespace {

const wchar_t* s_Typed;
RECT s_Box;

bool TypeIn(const RECT* r, wchar_t* text, int capacity)
{
    s_Box = *r;
    if (!s_Typed)
        return false;
    wcsncpy(text, s_Typed, capacity - 1);
    text[capacity - 1] = 0;
    return true;
}

TEST_F(HeaderSliders, AClickOnTheVolumeOrLevelLabelTakesATypedValue)
{
    tTRACK* video = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&video, project_, TRACKTYPE_VIDEO, 0, L"Picture"));
    video->nHeight = 90;
    // A list wide enough for the level's label beside its slider and buttons.
    TrackList_SetPaneWidth(View(), 400, 0);
    Paint();
    auto* saved = g_InPlaceEditHook;
    g_InPlaceEditHook = TypeIn;
    struct Case {
        const char* label;
        tTRACK* track;
        int32_t source;
        const wchar_t* typed;   // null: cancelled
        int32_t value;          // after
        bool step;
    } cases[] = {
        {"volume in dB", upper_, SLIDERSRC_VOLUME, L"-6", -60, true},
        {"with the unit", upper_, SLIDERSRC_VOLUME, L"3.5 dB", 35, true},
        {"below -60 dB is silence", upper_, SLIDERSRC_VOLUME, L"-70", -600, true},
        {"above the top is the top", upper_, SLIDERSRC_VOLUME, L"40", 120, true},
        {"the same value", upper_, SLIDERSRC_VOLUME, L"12", 120, false},
        {"not a number", upper_, SLIDERSRC_VOLUME, L"loud", 120, false},
        {"cancelled", upper_, SLIDERSRC_VOLUME, nullptr, 120, false},
        {"level in percent", video, SLIDERSRC_LEVEL, L"42.5", 425, true},
        {"level above 100", video, SLIDERSRC_LEVEL, L"250 %", 1000, true},
    };
    for (const Case& k : cases) {
        s_Typed = k.typed;
        const RECT r = Slider(k.track, 0);
        const POINT label = Centre(Control(k.track, k.track->nType == TRACKTYPE_VIDEO ? TLH_LEVELLABEL : TLH_FADERLABEL));
        const int x = label.x, y = label.y;
        const uint32_t undo = UndoCount();
        Mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, x, y, 0);
        Flush();
        EXPECT_EQ(k.value, TrackList_GetSliderValue(k.source, k.track)) << k.label;
        EXPECT_EQ(undo + (k.step ? 1 : 0), UndoCount()) << k.label;
        // The box lies over the slider.
        EXPECT_EQ(r.left - 2, s_Box.left) << k.label;
        EXPECT_EQ(r.bottom - 1, s_Box.bottom) << k.label;
    }
    g_InPlaceEditHook = saved;
    TrackList_SetPaneWidth(View(), TRACKLIST_DEFAULT_WIDTH, 0);
}

TEST_F(HeaderSliders, ControlsFollowTheirAutomationAndRepaintOnlyTheirHeaders)
{
    CParamSet* set = static_cast<CParamSet*>(upper_->pParamSet);
    {
        CProjectLock hold(project_, 1);
        // Volume from half at 0 s up to unity at 10 s.
        const tNKENVELOPE_PT volume[2] = {{0, 0.5f, ENVCURVE_LINEAR, {}, 0, 0}, {10 * kSecond, 1.0f, 0, {}, 0, 0}};
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&upper_->envelopes, 0, ENVSET_SPAN_TRACK, 0.0f, 2.0f, 1.0f,
                                                      ENVKIND_VOLUME, 2, volume));
    }
    set->SetAutomationState(AUTOSTATE_READ);
    Track_SetFlags(upper_, TRKF_AUTOMATIONUI, TRKF_AUTOMATIONUI);
    Paint();
    tTRACKVIEW* view = View();
    const tTRACKROW* upper = TrackView_GetTrackRow(view, upper_->nListIndex);
    const RECT& list = view->panes[TVP_TRACKLIST]->rect;
    struct Case {
        const char* label;
        int64_t time;
        int force;
        int repainted;   // headers; -1: at least this track's
    } cases[] = {
        {"a time along the ramp", 7 * kSecond + kSecond / 2, 0, 1},
        {"the same time again changes nothing", 7 * kSecond + kSecond / 2, 0, 0},
        {"the ramp's end", 10 * kSecond, 0, 1},
        {"forced: every header", 10 * kSecond, 1, -1},
    };
    for (const Case& c : cases) {
        UpdateWindow(view->hwnd);
        ValidateRect(view->hwnd, nullptr);
        const int n = TrackList_UpdateAutomatedControls(view, c.time, c.force);
        if (c.repainted >= 0) {
            EXPECT_EQ(c.repainted, n) << c.label;
        } else {
            EXPECT_GE(n, 2) << c.label;
        }
        const float expected = ParamSet_GetEnvelopeValueAt(set, PARAM_VOLUME, 0, c.time);
        EXPECT_FLOAT_EQ(expected, set->GetValue(PARAM_VOLUME, 0)) << c.label;
        EXPECT_EQ(Gain_ToDbTenths(expected, -600), TrackList_GetSliderValue(SLIDERSRC_VOLUME, upper_)) << c.label;
        RECT update = {};
        const bool any = GetUpdateRect(view->hwnd, &update, FALSE) != 0;
        EXPECT_EQ(n > 0, any) << c.label;
        if (any && !c.force) {
            // The header alone, not the track area.
            EXPECT_EQ(list.left, update.left) << c.label;
            EXPECT_EQ(list.right, update.right) << c.label;
            EXPECT_EQ(upper->top, update.top) << c.label;
            EXPECT_EQ(upper->fullBottom, update.bottom) << c.label;
        }
    }
    // Without automation the trim value stays what it was.
    set->SetAutomationState(0);
    const float before = set->GetValue(PARAM_VOLUME, 0);
    EXPECT_EQ(0, TrackList_UpdateAutomatedControls(view, 2 * kSecond, 0));
    EXPECT_FLOAT_EQ(before, set->GetValue(PARAM_VOLUME, 0));
}

// The pan slider's thumb at the centre stands under its "Center": the header's picture shows the
// text whole, none of the thumb's face in it.
TEST_F(HeaderSliders, ThePanSlidersTextIsWholeWithItsThumbUnderIt)
{
    ASSERT_EQ(SLIDERSRC_PAN, TrackList_GetAudioSliderSource(View()));
    ASSERT_EQ(1, TrackList_SetSliderValue(SLIDERSRC_PAN, upper_, 0));
    ASSERT_EQ(L"Center", Text(upper_, SLIDERSRC_PAN));
    Paint();
    const RECT slider = Slider(upper_, 1);
    ASSERT_GT(slider.right - slider.left, 40);
    frametest::ViewPicture picture(View());
    picture.Paint();
    if (getenv("TOVIN_HEADER_PAN_SHOT"))
        picture.Shot("TOVIN_HEADER_PAN_SHOT");
    // The middle of the slider, where the thumb stands and the text's middle letters lie.
    const int cx = (slider.left + slider.right) / 2;
    const COLORREF face = GetSysColor(COLOR_BTNFACE) & 0xffffff, ink = GetSysColor(COLOR_WINDOWTEXT) & 0xffffff;
    int faces = 0, inks = 0;
    for (int x = cx - 3; x <= cx + 3; ++x)
        for (int y = slider.top + 3; y < slider.bottom - 3; ++y) {
            faces += picture.At(x, y) == face;
            inks += picture.At(x, y) == ink;
        }
    EXPECT_EQ(0, faces) << "the thumb's face over the text";
    EXPECT_GT(inks, 0) << "the text's letters";
}

} // namespace
