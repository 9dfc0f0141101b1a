// The headers' second slider and new envelopes: a new send envelope puts its send on every audio
// track's second slider (a send that was off gets the default send level), the slider then reads,
// writes and draws that send; in a 5.1 project the pan envelope comes as the whole surround group
// and the row grows to show the pan's keyframe rows.
#include "track_headers_fixture.h"

#include <string>
#include <vector>

#include "include/envelope.h"
#include "model/envelope_set.h"
#include "model/param_set.h"
#include "nkengine.h"
#include "tracks/header_sliders.h"
#include "tracks/keyframes/keyframe_strip.h"
#include "tracks/track_envelopes.h"

namespace {

class SendSlider : public TrackHeadersFrame {
protected:
    void SetUp() override
    {
        TrackHeadersFrame::SetUp();
        project_->audio.nBusCount = 3;
        project_->audio.nFxCount = 2;
        Paint();
    }
    void TearDown() override
    {
        View()->mainExt->focusCode = SLIDERSRC_PAN;
        project_->audio.nBusCount = 0;
        project_->audio.nFxCount = 0;
        TrackHeadersFrame::TearDown();
    }
    RECT Second(tTRACK* t) { return Slider(t, 1); }
    static std::vector<int32_t> Kinds(tTRACK* t)
    {
        std::vector<int32_t> kinds;
        CProjectLock hold(t->pProject, 0);
        for (int32_t i = 0; i < EnvelopeSet_GetCount(&t->envelopes); ++i)
            kinds.push_back(EnvelopeSet_GetAt(&t->envelopes, i)->nKind);
        return kinds;
    }
};

TEST_F(SendSlider, ANewSendEnvelopeShowsItsSendOnTheSecondSlider)
{
    g_Prefs.defaultSendLevel = 0.5f;
    lower_->block.audio.aFxSends[1].fLevel = 0.25f;
    struct Case {
        const char* label;
        tTRACK* track;
        int32_t kind;
        int32_t source;
        float level;          // the send's level afterwards
        const wchar_t* name;  // the slider's label
    } const cases[] = {
        {"bus B, off: the default level", upper_, ENVKIND_BUSSEND_A + 1, SLIDERSRC_BUSSEND + 1, 0.5f, L"Bus B:"},
        {"FX 2, already on: its level", lower_, ENVKIND_FXSEND_FIRST + 1, SLIDERSRC_FXSEND + 1, 0.25f, L"FX 2:"},
        {"bus A", lower_, ENVKIND_BUSSEND_A, SLIDERSRC_BUSSEND, 0.5f, L"Bus A:"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(NK_S_OK, TrackEnvelope_Insert(project_, c.track, c.kind)) << c.label;
        const bool bus = c.source < SLIDERSRC_FXSEND;
        const tTRACKSEND& send = bus ? c.track->block.audio.aBusSends[c.source - SLIDERSRC_BUSSEND]
                                     : c.track->block.audio.aFxSends[c.source - SLIDERSRC_FXSEND];
        EXPECT_FLOAT_EQ(c.level, send.fLevel) << c.label;
        EXPECT_EQ(c.source, TrackList_GetAudioSliderSource(View())) << c.label;
        wchar_t label[32];
        TrackList_GetSliderLabel(upper_, c.source, label, 32);
        EXPECT_EQ(std::wstring(c.name), label) << c.label;
    }
    // A send the project does not have (bus D of three) leaves the slider as it was.
    ASSERT_FALSE(NK_FAILED(TrackEnvelope_Insert(project_, upper_, ENVKIND_BUSSEND_A + 3)));
    EXPECT_EQ(SLIDERSRC_BUSSEND, TrackList_GetAudioSliderSource(View()));
    // Every audio header's second slider is that send now: a double-click on it gives the send
    // unity gain, read and written in tenths of a dB like the fader.
    Paint();
    const RECT r = Second(upper_);
    ASSERT_EQ(TLH_SLIDER, Part((r.left + r.right) / 2, (r.top + r.bottom) / 2)) << "the second slider";
    Mouse(WM_LBUTTONDBLCLK, (r.left + r.right) / 2, (r.top + r.bottom) / 2, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Flush();
    EXPECT_FLOAT_EQ(1.0f, upper_->block.audio.aBusSends[0].fLevel);
    EXPECT_EQ(0, TrackList_GetSliderValue(SLIDERSRC_BUSSEND, upper_));
    EXPECT_EQ(1, TrackList_SetSliderValue(SLIDERSRC_BUSSEND, upper_, -60));
    EXPECT_EQ(-60, TrackList_GetSliderValue(SLIDERSRC_BUSSEND, upper_));
    wchar_t text[32];
    TrackList_FormatSliderValue(upper_, SLIDERSRC_BUSSEND, text, 32);
    EXPECT_EQ(std::wstring(L"-6.0 dB"), text);
    TrackList_SetSliderValue(SLIDERSRC_BUSSEND, upper_, -700);
    EXPECT_FLOAT_EQ(0.0f, upper_->block.audio.aBusSends[0].fLevel) << "below -60 dB: silence";
    // The choice of source: the pan again; a source the project lacks is refused.
    EXPECT_EQ(1, TrackList_SetSliderSource(View(), nullptr, SLIDERSRC_PAN));
    EXPECT_EQ(SLIDERSRC_PAN, TrackList_GetAudioSliderSource(View()));
    EXPECT_EQ(0, TrackList_SetSliderSource(View(), nullptr, SLIDERSRC_FXSEND + 2));
    EXPECT_EQ(0, TrackList_SetSliderSource(View(), nullptr, 7));
    EXPECT_EQ(SLIDERSRC_PAN, TrackList_GetAudioSliderSource(View()));
}

TEST_F(SendSlider, InA51ProjectThePanComesAsTheSurroundGroupAndTheRowGrows)
{
    project_->audio.nMasterMode = NKMIXER_51;
    const int wanted = KeyframeStrip_GetRowHeight(1) + 24;
    upper_->nHeight = 30;
    lower_->nHeight = wanted + 10;
    ASSERT_LT(30, wanted);
    ASSERT_EQ(NK_S_OK, TrackEnvelope_Insert(project_, upper_, ENVKIND_PAN));
    EXPECT_EQ((std::vector<int32_t>{ENVKIND_CENTER, ENVKIND_SMOOTHNESS, ENVKIND_SURROUNDPAN, ENVKIND_PAN}), Kinds(upper_));
    EXPECT_EQ(wanted, upper_->nHeight);
    Paint();
    const tTRACKROW* row = TrackView_GetTrackRow(View(), upper_->nListIndex);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(wanted, row->fullBottom - row->top) << "laid out at that height";
    // A taller row keeps its height; hidden pan envelopes ask for no room.
    ASSERT_EQ(NK_S_OK, TrackEnvelope_Insert(project_, lower_, ENVKIND_PAN));
    EXPECT_EQ(wanted + 10, lower_->nHeight);
    tTRACK* third = AddTrack(L"Third");
    third->nHeight = 30;
    g_Prefs.trackEnvelopeMask &= ~(1u << ENVKIND_PAN);
    Automation_EnlargeRowForPan(third);
    EXPECT_EQ(30, third->nHeight);
    g_Prefs.trackEnvelopeMask |= 1u << ENVKIND_PAN;
    // In stereo the pan is made alone.
    project_->audio.nMasterMode = NKMIXER_STEREO;
    ASSERT_EQ(NK_S_OK, TrackEnvelope_Insert(project_, third, ENVKIND_PAN));
    EXPECT_EQ((std::vector<int32_t>{ENVKIND_PAN}), Kinds(third));
    EXPECT_EQ(30, third->nHeight);
}

} // namespace
