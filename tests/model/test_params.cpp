// Parameter sets and automation writing: values, defaults, envelope ties, and the points a simulated
// play pass writes in touch, latch and implicit-touch modes, with loop wraps and ganged moves.
#include "model_fixture.h"

#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/model_hooks.h"
#include "model/param_set.h"

#include <cmath>
#include <vector>

namespace {

// Times count units of 100 ns: 10000 make a millisecond and 10000000 a second, so 10500 * kMs is
// 10.5 s. Both are 64-bit because a 32-bit product would overflow past about 214 s.
constexpr int64_t kMs = 10000;
constexpr int64_t kSec = 10000000;

// Stands in for the engine's transport. The hooks read it at the moment the model asks, so a test
// changes a field between two calls to move time, stop play or press the button.
struct tTRANSPORT {
    int64_t position = 0;
    bool playing = false;
    bool button = false;
    uint32_t tick = 100000;
};
// Global rather than a fixture member because the hook lambdas capture nothing; a capturing lambda
// would not convert to a plain function pointer.
tTRANSPORT g_transport;

struct tNOTICE {
    uint32_t subCode;
    void* object;
};
std::vector<tNOTICE> g_notices;

class ParamTest : public ModelTest {
protected:
    // Clears the shared globals before the hooks go in, so no test starts with the position,
    // button or notices that an earlier one left behind.
    void SetUp() override
    {
        ModelTest::SetUp();
        g_transport = tTRANSPORT{};
        g_notices.clear();
        tPARAMSETHOOKS hooks = {};
        hooks.pfnGetPosition = [] { return g_transport.position; };
        hooks.pfnIsPlaying = [] { return g_transport.playing; };
        hooks.pfnIsLeftButtonDown = [] { return g_transport.button; };
        hooks.pfnGetTickCount = [] { return g_transport.tick; };
        ParamSet_SetHooks(&hooks);
        tMODELHOOKS model = {};
        // Keeps just the notices with code 4, recording their sub code and object; other codes are
        // answered with 0 and leave g_notices as it is.
        model.pfnExtCtlNotify = [](int32_t code, uint32_t, uint32_t sub, void* object, void*) {
            if (code == 4)
                g_notices.push_back({sub, object});
            return 0;
        };
        Model_SetHooks(&model);
    }

    void TearDown() override
    {
        // Takes out both sets of hooks and restores the automation preferences, since these are
        // globals that outlive the fixture and would otherwise reach the next test.
        ParamSet_SetHooks(nullptr);
        Model_SetHooks(nullptr);
        g_AutomationPrefs = g_DefaultAutomationPrefs;
        Envelope_FreeParked();
        ModelTest::TearDown();
    }

    // An audio track in write state with a volume envelope through the given (time, value) points.
    tTRACK* AudioWithVolume(std::initializer_list<std::pair<int64_t, float>> points)
    {
        // Write state has to be set before GetEnvelope, which returns null in read state when the
        // parameter has no envelope yet.
        tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
        t->pParamSet->SetAutomationState(AUTOSTATE_WRITE);
        tENVELOPE* e = t->pParamSet->GetEnvelope(PARAM_VOLUME, 0);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so does not
        // compile in a function that returns a track.
        EXPECT_NE(nullptr, e);
        // Held in mode 1, for writing, until the function returns, so all the points go in under
        // one lock.
        CProjectLock lock(project, 1);
        for (auto [time, value] : points) {
            Envelope_InsertPoint(&t->envelopes, e, time, value, 1);
            Envelope_SetPointValueAndCurve(e, time, value, ENVCURVE_LINEAR);
        }
        return t;
    }

    // Plays from one time to another at the engine's tick, calling the set's tick on each.
    void Play(CParamSet* set, int64_t from, int64_t to, int64_t step = 75 * kMs)
    {
        // Playing stays true after the call and the position stays on the last tick; a test that
        // wants a stopped transport has to clear the flag itself.
        g_transport.playing = true;
        // The end time is included when the step reaches it: 10075 to 10975 ms at 75 ms makes 13
        // ticks, the last on 10975. From 4 s to 5 s the last of 14 ticks falls on 4975 ms. Equal
        // start and end give a single tick.
        for (int64_t t = from; t <= to; t += step) {
            g_transport.position = t;
            ParamSet_UpdateTouchAutomation(set, t);
        }
    }

    // The write call has no time argument, so the position must be set first. The playing flag is
    // left alone, and what the write does to an envelope depends on it, on the automation state
    // and on the write mode.
    void WriteAt(CParamSet* set, int32_t type, int64_t time, float value, int gang = 0)
    {
        g_transport.position = time;
        ParamSet_WriteAutomationNow(set, type, 0, 0, value, gang);
    }
};

// Gives the value as the envelope stores it, which for pan and mute is the inverse of the
// control's value. ParamSet_GetEnvelopeValueAt gives the control's sense.
float ValueAt(const tENVELOPE* e, int64_t time)
{
    return static_cast<float>(Envelope_GetValueAt(e, time, -1));
}

} // namespace

TEST_F(ParamTest, CountsPairsAndEnvelopeKinds)
{
    tTRACK* audio = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* video = AddTrack(TRACKTYPE_VIDEO);
    // One row is a parameter type with its count on an audio track, a video track and the video
    // output. Types 0 and 27 lie just outside the used range and count 0 on all three.
    struct Count {
        int32_t type, audio, video, output;
    } counts[] = {{0, 0, 0, 0},    {1, 1, 0, 0},    {2, 1, 0, 0},  {9, 1, 0, 0},  {10, 32, 0, 0}, {11, 32, 0, 0},
                  {12, 26, 0, 0},  {13, 26, 0, 0},  {14, 100, 0, 0}, {15, 1, 1, 1}, {16, 1, 1, 1}, {17, 0, 1, 0},
                  {18, 0, 1, 0},   {19, 0, 1, 1},   {20, 0, 1, 0}, {21, 0, 0, 1}, {22, 0, 0, 1},  {23, 0, 100, 0},
                  {24, 0, 1, 0},   {25, 0, 1, 0},   {26, 0, 3, 0}, {27, 0, 0, 0}};
    for (const Count& c : counts) {
        EXPECT_EQ(c.audio, audio->pParamSet->GetParamCount(c.type)) << "type " << c.type;
        EXPECT_EQ(c.video, video->pParamSet->GetParamCount(c.type)) << "type " << c.type;
        EXPECT_EQ(c.output, Project_GetParamSet(project)->GetParamCount(c.type)) << "type " << c.type;
    }

    // Columns are type, first argument of ParamType_Pair, and expected result. With 0, type 1 maps
    // to its static partner 2, a type that is already a partner stays (2 to 2), and one without a
    // partner maps to itself (9, 19). With 1, type 1 stays 1.
    const int32_t pairs[][3] = {{1, 0, 2}, {3, 0, 4}, {5, 0, 6}, {7, 0, 8}, {10, 0, 11}, {12, 0, 13}, {15, 0, 16},
                                {17, 0, 18}, {9, 0, 9}, {19, 0, 19}, {1, 1, 1}, {2, 0, 2}};
    for (const auto& p : pairs)
        EXPECT_EQ(p[2], ParamType_Pair(p[1], p[0])) << p[0];

    // Indexed parameters use consecutive kinds, so first and last index are both listed: type 10
    // runs from 64 to 64 + 31 = 95, type 12 from 3 to 3 + 25 = 28, type 14 from 301 to 301 + 99 =
    // 400.
    struct Kind {
        int32_t type, index, kind;
    } kinds[] = {{1, 0, 0},    {3, 0, 1},   {5, 0, 96},  {7, 0, 101}, {9, 0, 97},   {10, 0, 64}, {10, 31, 95},
                 {12, 0, 3},   {12, 25, 28}, {14, 0, 301}, {14, 99, 400}, {15, 0, 31}};
    for (const Kind& k : kinds) {
        // Starts from -2, which is no expected answer, so a call that returns 1 without filling
        // its output fails the comparison. Kind to parameter is then checked as the exact inverse
        // of parameter to kind.
        int32_t kind = -2, type = -2, index = -2;
        EXPECT_EQ(1, ParamSet_ParamToEnvelopeKind(audio->pParamSet, k.type, k.index, &kind));
        EXPECT_EQ(k.kind, kind);
        EXPECT_EQ(1, ParamSet_EnvelopeKindToParam(k.kind, &type, &index));
        EXPECT_EQ(k.type, type);
        EXPECT_EQ(k.index, index);
    }
    int32_t kind;
    EXPECT_EQ(0, ParamSet_ParamToEnvelopeKind(audio->pParamSet, 10, 32, &kind)) << "index past the count";
    EXPECT_EQ(0, ParamSet_ParamToEnvelopeKind(audio->pParamSet, 2, 0, &kind)) << "a static partner has no envelope";
    EXPECT_EQ(0, ParamSet_ParamToEnvelopeKind(audio->pParamSet, 17, 0, &kind)) << "audio has no composite level";
    EXPECT_EQ(1, ParamSet_ParamToEnvelopeKind(video->pParamSet, 17, 0, &kind));
    EXPECT_EQ(29, kind);
    // Both outputs may go to the same variable here because just the return value matters. Kinds 2
    // and 199 belong to no parameter and give 0.
    EXPECT_EQ(0, ParamSet_EnvelopeKindToParam(2, &kind, &kind));
    EXPECT_EQ(0, ParamSet_EnvelopeKindToParam(199, &kind, &kind));
    EXPECT_EQ(nullptr, audio->pParamSet->GetParamRecord(10, 32));
    EXPECT_EQ(nullptr, audio->pParamSet->GetParamRecord(17, 0));
    // Index 26 is one past the last of 26 entries. Reading there gives 0 and writing reports no
    // change, where GetParamRecord gives null.
    EXPECT_FLOAT_EQ(0.0f, audio->pParamSet->GetValue(12, 26));
    EXPECT_EQ(0, audio->pParamSet->SetValue(12, 26, 0, 0.5f));
}

TEST_F(ParamTest, NextParamWalksAVideoTrackInOrder)
{
    tTRACK* video = AddTrack(TRACKTYPE_VIDEO);
    std::vector<std::pair<int32_t, int32_t>> seen;
    // The walk starts from type 0, index 0 and advances both variables in place, so they must not
    // be reset between calls. Types with a count of 0 on a video track, such as 21 and 22, are
    // skipped, and the walk ends with type at 27.
    int32_t type = 0, index = 0;
    while (ParamSet_NextParam(video->pParamSet, &type, &index))
        seen.push_back({type, index});
    EXPECT_EQ(27, type);
    // Types 15 to 20 give 6 entries, type 23 gives 100, types 24 and 25 give 2, and type 26 gives
    // 3: 111 in all. A wrong size must end the test here, as the lines below index up to 110.
    ASSERT_EQ(6u + 100u + 2u + 3u, seen.size());
    for (int32_t t = 15; t <= 20; ++t)
        EXPECT_EQ(std::make_pair(t, 0), seen[t - 15]);
    EXPECT_EQ(std::make_pair(23, 0), seen[6]);
    EXPECT_EQ(std::make_pair(23, 99), seen[105]);
    EXPECT_EQ(std::make_pair(24, 0), seen[106]);
    EXPECT_EQ(std::make_pair(25, 0), seen[107]);
    EXPECT_EQ(std::make_pair(26, 2), seen[110]);
}

TEST_F(ParamTest, ValuesDefaultsAndNotices)
{
    // Set before the track is made, because a new track takes its pan from the preference. The
    // sections below build on each other's values, so their order matters.
    g_Prefs.defaultTrackPanX = 0.25f;
    tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
    CParamSet* s = t->pParamSet;
    EXPECT_FLOAT_EQ(1.0f, s->GetValue(PARAM_VOLUME, 0));
    EXPECT_FLOAT_EQ(0.25f, s->GetValue(PARAM_PAN, 0));
    EXPECT_FLOAT_EQ(1.0f, s->GetValue(PARAM_BUSSEND, 7));
    EXPECT_FLOAT_EQ(1.0f, s->GetValue(PARAM_SMOOTHNESS, 0));

    // Static partners are the track's own fields.
    EXPECT_EQ(1, s->SetValue(PARAM_VOLUME_STATIC, 0, 0, 0.5f));
    EXPECT_FLOAT_EQ(0.5f, t->block.audio.fVolume);
    EXPECT_EQ(0, s->SetValue(PARAM_VOLUME_STATIC, 0, 0, 0.5f)) << "unchanged";
    EXPECT_EQ(1, s->SetValue(PARAM_BUSSEND_STATIC, 3, 0, 0.7f));
    EXPECT_FLOAT_EQ(0.7f, t->block.audio.aBusSends[3].fLevel);
    // The mute partner is a single flag bit in the track, so the 2.0 written here reads back as
    // 1.0.
    EXPECT_EQ(1, s->SetValue(PARAM_MUTE_STATIC, 0, 0, 2.0f));
    EXPECT_TRUE(t->dwFlags & TRKF_MUTE);
    EXPECT_FLOAT_EQ(1.0f, s->GetValue(PARAM_MUTE_STATIC, 0));
    EXPECT_TRUE(OwnChanges() & PARAMCHG_SOLOMUTE);
    EXPECT_EQ(0, s->GetParamRecord(PARAM_VOLUME_STATIC, 0)->mode) << "a static partner reads back mode 0";

    // The record's changed flag is read and cleared once.
    ParamSet_UpdateFromEnvelope(s, PARAM_VOLUME, 0, 0);
    // The call above drains a flag that earlier writes may have left, and its result is ignored.
    // After that the 1 can come from this write alone, and the second read finds the flag cleared.
    EXPECT_EQ(1, s->SetValue(PARAM_VOLUME, 0, 0, 0.3f));
    EXPECT_EQ(1, ParamSet_UpdateFromEnvelope(s, PARAM_VOLUME, 0, 0));
    EXPECT_EQ(0, ParamSet_UpdateFromEnvelope(s, PARAM_VOLUME, 0, 0));

    // Which writes reach external control, stopped and playing.
    struct Row {
        // A sub code of 0 means no notice is expected. While playing, the automated types 1 and 10
        // stay silent but their static partners report, with 0x8000000 added: type 1 gives 0x80000
        // when stopped, type 2 gives 0x8080000. Each value must differ from the current one, or
        // SetValue would return 0.
        int32_t type, index;
        bool playing;
        float value;
        uint32_t sub;
    } rows[] = {{1, 0, false, 0.1f, 0x80000},    {1, 0, true, 0.2f, 0},         {2, 0, true, 0.1f, 0x8080000},
                {3, 0, false, 0.1f, 0x100000},   {4, 0, true, 0.3f, 0x8100000}, {10, 2, true, 0.4f, 0},
                {11, 2, true, 0.4f, 0x8200000},  {12, 1, false, 0.4f, 0x200000}, {16, 0, true, 0.0f, 0x8010000}};
    for (const Row& r : rows) {
        g_notices.clear();
        g_transport.playing = r.playing;
        ClearChanges();
        EXPECT_EQ(1, s->SetValue(r.type, r.index, 0, r.value)) << r.type;
        EXPECT_TRUE(OwnChanges() & PARAMCHG_VALUE) << r.type;
        if (r.sub) {
            ASSERT_EQ(1u, g_notices.size()) << r.type;
            EXPECT_EQ(r.sub, g_notices[0].subCode) << r.type;
            EXPECT_EQ(t, g_notices[0].object);
        } else {
            EXPECT_TRUE(g_notices.empty()) << r.type;
        }
    }
    // The last row leaves the transport playing; the sections below write with it stopped.
    g_transport.playing = false;

    // A mute write on a set that is off also marks the state changed.
    s->SetAutomationState(AUTOSTATE_OFF);
    // Cleared after the switch to off, so a state bit found below comes from the mute write and
    // not from that switch.
    ClearChanges();
    s->SetValue(PARAM_MUTE, 0, 0, 1.0f);
    EXPECT_TRUE(OwnChanges() & PARAMCHG_STATE);

    // Defaults come back, and the gang reference is taken afresh.
    s->GetParamRecord(PARAM_PAN, 0)->gangGeneration = Track_GetTrackSelectionCounter();
    ParamSet_SetAllDefaults(s);
    EXPECT_FLOAT_EQ(0.25f, s->GetValue(PARAM_PAN, 0));
    EXPECT_FLOAT_EQ(g_Prefs.defaultTrackVolume, t->block.audio.fVolume);
    EXPECT_FLOAT_EQ(0.0f, t->block.audio.aBusSends[3].fLevel);
    EXPECT_FALSE(t->dwFlags & TRKF_MUTE);
    // The generation was made equal to the selection counter just before the reset. Still being
    // equal would let the next ganged move scale from a reference taken before the defaults came
    // back.
    EXPECT_NE(Track_GetTrackSelectionCounter(), s->GetParamRecord(PARAM_PAN, 0)->gangGeneration);

    // A value near a bound becomes the bound.
    WriteAt(s, PARAM_VOLUME, 0, 0.999995f);
    // Compared exactly, since the value has to be the bound itself. For volume 1.0 is such a bound
    // even though the range goes on to 2.0, as the ganged moves show.
    EXPECT_EQ(1.0f, s->GetValue(PARAM_VOLUME, 0));
    WriteAt(s, PARAM_PAN, 0, -0.999995f);
    EXPECT_EQ(-1.0f, s->GetValue(PARAM_PAN, 0));
}

// A send's parameter resets to the default send level the preferences hold now, also after the
// preference changed; a value that is no level gives unity.
TEST_F(ParamTest, SendsResetToTheDefaultSendLevelPreference)
{
    // The track is made once, before the preference changes, so the expected values can come just
    // from reading the preference at reset time. Zero and 1.25 are valid levels; negative, NaN and
    // infinite ones fall back to 1.0.
    tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
    CParamSet* s = t->pParamSet;
    const struct {
        float preference, expected;
    } cases[] = {{0.5f, 0.5f}, {0.0f, 0.0f}, {1.25f, 1.25f}, {-0.5f, 1.0f}, {NAN, 1.0f}, {INFINITY, 1.0f}};
    for (const auto& c : cases) {
        g_Prefs.defaultSendLevel = c.preference;
        EXPECT_FLOAT_EQ(c.expected, ParamSet_DefaultSendLevel()) << c.preference;
        for (int32_t type : {(int32_t)PARAM_BUSSEND, (int32_t)PARAM_FXSEND}) {
            // Moves the send to 0.3, which is none of the expected results, so a reset that does
            // nothing is noticed in every round.
            s->SetValue(type, 1, 0, 0.3f);
            ParamSet_SetDefault(s, type, 1);
            EXPECT_FLOAT_EQ(c.expected, s->GetValue(type, 1)) << type << " at " << c.preference;
        }
    }
}

TEST_F(ParamTest, EnvelopesAreMadeOnlyInWriteState)
{
    tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
    CParamSet* s = t->pParamSet;
    s->SetAutomationState(AUTOSTATE_READ);
    EXPECT_EQ(nullptr, s->GetEnvelope(PARAM_VOLUME, 0));
    EXPECT_EQ(0, EnvelopeSet_GetCount(&t->envelopes));
    // Written while no envelope exists, so it changes the parameter itself. The envelope made in
    // write state then starts from it: 0.5 on the control is stored as -0.5.
    s->SetValue(PARAM_PAN, 0, 0, 0.5f);
    s->SetAutomationState(AUTOSTATE_WRITE);
    tENVELOPE* pan = s->GetEnvelope(PARAM_PAN, 0);
    ASSERT_NE(nullptr, pan);
    EXPECT_FLOAT_EQ(-0.5f, Envelope_Points(pan)[0].fValue) << "pan is stored inverted";
    EXPECT_FLOAT_EQ(0.5f, ParamSet_GetEnvelopeValueAt(s, PARAM_PAN, 0, 5 * kSec)) << "read back in control sense";
    EXPECT_TRUE(ParamSet_IsAutomated(s, PARAM_PAN, 0));
    EXPECT_FALSE(ParamSet_IsAutomated(s, PARAM_VOLUME, 0));

    // In read state a control move on an automated parameter changes nothing.
    s->SetAutomationState(AUTOSTATE_READ);
    g_transport.playing = true;
    WriteAt(s, PARAM_PAN, 2 * kSec, -0.7f);
    // Still the single starting point: the write of -0.7 was dropped, leaving both the envelope
    // and the current value at 0.5.
    EXPECT_EQ(1, Envelope_GetCount(pan));
    EXPECT_FLOAT_EQ(0.5f, s->GetValue(PARAM_PAN, 0));
    EXPECT_FLOAT_EQ(0.5f, ParamSet_GetValueAt(s, PARAM_PAN, 0, 2 * kSec));

    // Turning automation off returns the parameter to its default; the envelope is marked unfollowed.
    s->SetAutomationState(AUTOSTATE_OFF);
    EXPECT_FLOAT_EQ(g_Prefs.defaultTrackPanX, s->GetValue(PARAM_PAN, 0));
    EXPECT_TRUE(pan->dwFlags & 0x4);

    // The video output's set makes its envelopes in the output's own set.
    CParamSet* out = Project_GetParamSet(project);
    out->SetAutomationState(AUTOSTATE_WRITE);
    EXPECT_NE(nullptr, out->GetEnvelope(PARAM_FADETOCOLOR, 0));
    EXPECT_NE(nullptr, EnvelopeSet_Find(&project->outputLanes.envelopes, 30));
    // Write state is not enough to get an envelope: the output has no composite parameter, so the
    // answer is null.
    EXPECT_EQ(nullptr, out->GetEnvelope(PARAM_COMPOSITE, 0));
}

// Touching a fader at 10 s while playing, writing at 10 s and 11 s and letting go.
TEST_F(ParamTest, TouchPassReplacesTheOldCurveBetweenItsAnchors)
{
    // The middle point at 10.5 s lies inside the coming pass and has to vanish; the points at 0
    // and 20 s lie outside and have to survive.
    tTRACK* t = AudioWithVolume({{0, 0.2f}, {10500 * kMs, 0.1f}, {20 * kSec, 1.0f}});
    CParamSet* s = t->pParamSet;
    tENVELOPE* e = s->GetEnvelope(PARAM_VOLUME, 0);
    // Read before the pass begins, because these are the old curve's values that the anchors must
    // preserve.
    const float before95 = ValueAt(e, 9500 * kMs), before115 = ValueAt(e, 11500 * kMs), before15 = ValueAt(e, 15 * kSec);

    g_transport.playing = true;
    g_transport.position = 10 * kSec;
    ASSERT_EQ(1, s->SetTouchNow(PARAM_VOLUME, 0, TOUCH_MOUSE, 1, 0));
    tPARAMRECORD* r = s->GetParamRecord(PARAM_VOLUME, 0);
    EXPECT_EQ(PARAMMODE_WRITING, r->mode);
    // The pass begins 500 ms before the touch, 10 s - 0.5 s = 9.5 s, so the curve fades from its
    // old value to the written one instead of jumping.
    EXPECT_EQ(9500 * kMs, r->passStart);
    EXPECT_TRUE(Envelope_HasPointAt(e, 9500 * kMs)) << "fade-in anchor";
    EXPECT_FLOAT_EQ(before95, ValueAt(e, 9500 * kMs));

    WriteAt(s, PARAM_VOLUME, 10 * kSec, 0.9f);
    EXPECT_EQ(TOUCH_MOUSE, r->touchOwner) << "a write keeps the explicit holder";
    // Thirteen ticks without a new write: the pass carries 0.9 forward and erases the old curve as
    // it goes.
    Play(s, 10075 * kMs, 10975 * kMs);
    EXPECT_FLOAT_EQ(0.9f, ValueAt(e, 10500 * kMs)) << "the old point at 10.5 s is written over";
    WriteAt(s, PARAM_VOLUME, 11 * kSec, 0.3f);
    ASSERT_EQ(1, s->SetTouchNow(PARAM_VOLUME, 0, TOUCH_MOUSE, 0, 0));
    EXPECT_EQ(PARAMMODE_WRITE, r->mode) << "touch mode: the release ends the pass";
    EXPECT_EQ(-1, r->passStart);

    EXPECT_FLOAT_EQ(before95, ValueAt(e, 9500 * kMs));
    EXPECT_FLOAT_EQ(0.9f, ValueAt(e, 10 * kSec));
    EXPECT_FLOAT_EQ(0.9f, ValueAt(e, 10900 * kMs)) << "held flat over the pause";
    EXPECT_FLOAT_EQ(0.3f, ValueAt(e, 11 * kSec));
    // The release mirrors the start: 11 s + 0.5 s = 11.5 s. Outside 9.5 to 11.5 s the curve must
    // read as it did before.
    EXPECT_TRUE(Envelope_HasPointAt(e, 11500 * kMs)) << "fade-out anchor";
    EXPECT_FLOAT_EQ(before115, ValueAt(e, 11500 * kMs));
    EXPECT_FLOAT_EQ(before15, ValueAt(e, 15 * kSec));
    for (int32_t i = 0; i < Envelope_GetCount(e); ++i)
        EXPECT_NE(10500 * kMs, Envelope_Points(e)[i].nTime);
    // Two old points and two anchors make 4, which leaves 5 for the pass itself. A point kept for
    // each of the 13 ticks would exceed the limit.
    EXPECT_LE(Envelope_GetCount(e), 9) << "the hold points of every tick were thinned";

    // Touching at 0.2 s puts the fade-in anchor at 0.
    g_transport.position = 200 * kMs;
    s->SetTouchNow(PARAM_VOLUME, 0, TOUCH_MOUSE, 1, 0);
    // 200 ms - 500 ms would be -300 ms, so the start is limited to 0. It can't be mistaken for an
    // idle record, whose passStart is -1.
    EXPECT_EQ(0, r->passStart);
    s->SetTouchNow(PARAM_VOLUME, 0, TOUCH_MOUSE, 0, 0);
}

TEST_F(ParamTest, LatchKeepsWritingUntilTheTransportStops)
{
    tTRACK* t = AudioWithVolume({{0, 0.5f}});
    CParamSet* s = t->pParamSet;
    s->SetWriteMode(AUTOWRITE_LATCH);
    tENVELOPE* e = s->GetEnvelope(PARAM_VOLUME, 0);
    tPARAMRECORD* r = s->GetParamRecord(PARAM_VOLUME, 0);
    g_transport.playing = true;
    g_transport.position = 2 * kSec;
    s->SetTouchNow(PARAM_VOLUME, 0, TOUCH_MOUSE, 1, 0);
    WriteAt(s, PARAM_VOLUME, 2 * kSec, 0.8f);
    s->SetTouchNow(PARAM_VOLUME, 0, TOUCH_MOUSE, 0, 0);
    EXPECT_EQ(PARAMMODE_WRITING, r->mode) << "released while playing in latch mode";
    Play(s, 2075 * kMs, 3950 * kMs);
    // The last of the 26 ticks falls exactly on 3950 ms, and the written range ends there although
    // the control was released at 2 s.
    EXPECT_EQ(3950 * kMs, r->writtenTo);
    EXPECT_FLOAT_EQ(0.8f, ValueAt(e, 3900 * kMs));

    g_transport.playing = false;
    // Clearing the playing flag does not end the latched pass by itself here; the checks below
    // look at the record after this call.
    Project_ResetAutomationStates(project);
    EXPECT_EQ(PARAMMODE_WRITE, r->mode);
    EXPECT_EQ(-1, r->passStart);
    int32_t points = Envelope_GetCount(e);
    // Play sets the playing flag again, so the unchanged point count shows that the pass has
    // ended, not merely that the transport stands still.
    Play(s, 4 * kSec, 5 * kSec);
    EXPECT_EQ(points, Envelope_GetCount(e)) << "nothing is written after the stop";
    // The last tick was at 3.95 s and the fade-out takes 500 ms, so from 4.45 s on the old value
    // of 0.5 applies.
    EXPECT_FLOAT_EQ(0.5f, ValueAt(e, 4600 * kMs)) << "back to the old curve after the fade-out";
}

TEST_F(ParamTest, MuteClicksInTouchAndLatchMode)
{
    tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
    CParamSet* s = t->pParamSet;
    s->SetAutomationState(AUTOSTATE_WRITE);
    g_transport.playing = true;
    WriteAt(s, PARAM_MUTE, 5 * kSec, 1.0f);
    // GetEnvelope would make a missing envelope in write state, and so could not show that the
    // write had already made one.
    tENVELOPE* e = ParamSet_FindEnvelope(s, PARAM_MUTE, 0);
    ASSERT_NE(nullptr, e);
    tPARAMRECORD* r = s->GetParamRecord(PARAM_MUTE, 0);
    // A new envelope has one point of its own, so a single click brings the count to 2.
    EXPECT_EQ(2, Envelope_GetCount(e)) << "one point written";
    EXPECT_FLOAT_EQ(0.0f, ValueAt(e, 5 * kSec)) << "mute is stored inverted";
    EXPECT_FLOAT_EQ(1.0f, ParamSet_GetEnvelopeValueAt(s, PARAM_MUTE, 0, 6 * kSec));
    EXPECT_EQ(PARAMMODE_WRITE, r->mode) << "a switch ends its pass at once in touch mode";
    EXPECT_EQ(TOUCH_NONE, r->touchOwner);

    s->SetWriteMode(AUTOWRITE_LATCH);
    WriteAt(s, PARAM_MUTE, 8 * kSec, 0.0f);
    EXPECT_EQ(PARAMMODE_WRITING, r->mode);
    Play(s, 8075 * kMs, 8975 * kMs);
    EXPECT_FLOAT_EQ(0.0f, ParamSet_GetEnvelopeValueAt(s, PARAM_MUTE, 0, 8975 * kMs)) << "latched on every tick";
    // The latch point sits one 100 ns unit past the tick. It moves along with play, so the point
    // after the 8900 ms tick must be gone once 8975 ms is reached.
    EXPECT_TRUE(Envelope_HasPointAt(e, 8975 * kMs + 1)) << "the latch point follows the play position";
    EXPECT_FALSE(Envelope_HasPointAt(e, 8900 * kMs + 1)) << "the last tick's point gives way";
    EXPECT_FLOAT_EQ(1.0f, ParamSet_GetEnvelopeValueAt(s, PARAM_MUTE, 0, 7 * kSec));
}

TEST_F(ParamTest, ImplicitTouchReleasesAfterTheReleaseTime)
{
    tTRACK* t = AudioWithVolume({{0, 0.5f}});
    CParamSet* s = t->pParamSet;
    tPARAMRECORD* r = s->GetParamRecord(PARAM_VOLUME, 0);
    g_transport.playing = true;
    // No touch was announced, so the write itself takes the parameter as an implicit holder; a
    // timeout then has to play the part of the release.
    WriteAt(s, PARAM_VOLUME, 10 * kSec, 0.7f);
    EXPECT_EQ(TOUCH_IMPLICIT, r->touchOwner);
    EXPECT_EQ(PARAMMODE_WRITING, r->mode);
    EXPECT_EQ(1, s->m_nWritePending);

    // The clock is separate from the play position: 999 ms after the write the touch still holds,
    // and at 1000 ms it may end.
    g_transport.tick += 999;
    Play(s, 10075 * kMs, 10075 * kMs);
    EXPECT_EQ(TOUCH_IMPLICIT, r->touchOwner);
    g_transport.tick += 1;
    g_transport.button = true;
    Play(s, 10150 * kMs, 10150 * kMs);
    EXPECT_EQ(TOUCH_IMPLICIT, r->touchOwner) << "held while the left button is down";
    g_transport.button = false;
    // The time is already up, so letting go of the button is enough for the next tick to release
    // the touch.
    Play(s, 10225 * kMs, 10225 * kMs);
    EXPECT_EQ(TOUCH_NONE, r->touchOwner);
    EXPECT_EQ(PARAMMODE_WRITE, r->mode);
    Play(s, 10300 * kMs, 10300 * kMs);
    EXPECT_EQ(0, s->m_nWritePending) << "nothing left for the tick";

    // An explicit touch takes an implicit one over; a surface cannot take a mouse's.
    WriteAt(s, PARAM_VOLUME, 11 * kSec, 0.6f);
    EXPECT_EQ(1, s->SetTouchNow(PARAM_VOLUME, 0, TOUCH_MOUSE, 1, 0));
    EXPECT_EQ(TOUCH_MOUSE, r->touchOwner);
    EXPECT_EQ(0, s->SetTouchNow(PARAM_VOLUME, 0, TOUCH_SURFACE, 1, 0));
    // A release from a surface that does not hold the parameter is refused as well, so it can't
    // end the mouse's pass.
    EXPECT_EQ(0, s->SetTouchNow(PARAM_VOLUME, 0, TOUCH_SURFACE, 0, 0));
    EXPECT_EQ(TOUCH_MOUSE, r->touchOwner);
}

TEST_F(ParamTest, LoopWrapEndsAnImplicitPassAndRestartsAHeldOne)
{
    tTRACK* t = AudioWithVolume({{0, 0.5f}});
    CParamSet* s = t->pParamSet;
    tENVELOPE* e = s->GetEnvelope(PARAM_VOLUME, 0);
    tPARAMRECORD* r = s->GetParamRecord(PARAM_VOLUME, 0);
    g_transport.playing = true;
    WriteAt(s, PARAM_VOLUME, 10 * kSec, 0.7f);
    Play(s, 10075 * kMs, 10150 * kMs);
    // A tick at 5 s after one at 10.15 s is how a loop wrap looks to the set. The tick clock has
    // not moved since the write, so the release can't come from the timeout.
    Play(s, 5 * kSec, 5 * kSec);
    EXPECT_EQ(TOUCH_NONE, r->touchOwner);
    EXPECT_EQ(PARAMMODE_WRITE, r->mode);
    EXPECT_FLOAT_EQ(0.5f, ValueAt(e, 5 * kSec)) << "nothing written at the loop start";

    g_transport.position = 12 * kSec;
    s->SetTouchNow(PARAM_VOLUME, 0, TOUCH_MOUSE, 1, 0);
    WriteAt(s, PARAM_VOLUME, 12 * kSec, 0.8f);
    Play(s, 12075 * kMs, 12150 * kMs);
    Play(s, 5 * kSec, 5 * kSec);
    EXPECT_EQ(TOUCH_MOUSE, r->touchOwner);
    EXPECT_EQ(PARAMMODE_WRITING, r->mode);
    // The held touch starts again at 5 s - 0.5 s = 4.5 s, even though no new SetTouchNow or write
    // follows the wrap.
    EXPECT_EQ(4500 * kMs, r->passStart) << "a new pass at the loop start";
    EXPECT_FLOAT_EQ(0.8f, ValueAt(e, 5 * kSec)) << "carrying the last written value";
}

TEST_F(ParamTest, GangedMovesKeepRatiosAndOffsetsWithinRange)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* b = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* c = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* other = AddTrack(TRACKTYPE_AUDIO);
    // Automation is off so that the values below are plain values, with no envelopes or passes
    // involved.
    for (tTRACK* t : {a, b, c, other})
        t->pParamSet->SetAutomationState(AUTOSTATE_OFF);
    for (tTRACK* t : {a, b, c})
        Track_SetFlags(t, TRKF_SELECTED, TRKF_SELECTED);
    a->pParamSet->SetValue(PARAM_VOLUME, 0, 0, 0.5f);
    b->pParamSet->SetValue(PARAM_VOLUME, 0, 0, 1.0f);
    c->pParamSet->SetValue(PARAM_VOLUME, 0, 0, 1.5f);
    other->pParamSet->SetValue(PARAM_VOLUME, 0, 0, 0.4f);

    // Volume gangs by ratio: b goes from 1.0 to 1.2, so a becomes 0.5 * 1.2 = 0.6 and c becomes
    // 1.5 * 1.2 = 1.8.
    WriteAt(b->pParamSet, PARAM_VOLUME, 0, 1.2f, 1);
    EXPECT_FLOAT_EQ(0.6f, a->pParamSet->GetValue(PARAM_VOLUME, 0));
    EXPECT_FLOAT_EQ(1.2f, b->pParamSet->GetValue(PARAM_VOLUME, 0));
    EXPECT_FLOAT_EQ(1.8f, c->pParamSet->GetValue(PARAM_VOLUME, 0));
    EXPECT_FLOAT_EQ(0.4f, other->pParamSet->GetValue(PARAM_VOLUME, 0)) << "not selected";
    // References stay: the next move scales from the same start, shortened so c ends at 2.0.
    WriteAt(b->pParamSet, PARAM_VOLUME, 0, 1.6f, 1);
    // A ratio of 1.6 would take c to 2.4, past the top of 2.0. The ratio is cut to 2.0 / 1.5 for
    // the whole gang, so b itself ends at about 1.33 and not at the requested 1.6.
    EXPECT_FLOAT_EQ(0.5f * 2.0f / 1.5f, a->pParamSet->GetValue(PARAM_VOLUME, 0));
    EXPECT_FLOAT_EQ(2.0f / 1.5f, b->pParamSet->GetValue(PARAM_VOLUME, 0));
    EXPECT_FLOAT_EQ(2.0f, c->pParamSet->GetValue(PARAM_VOLUME, 0));

    // Additive pan: a delta of +0.3 with one track at 0.9 moves every track by +0.1.
    a->pParamSet->SetValue(PARAM_PAN, 0, 0, 0.9f);
    b->pParamSet->SetValue(PARAM_PAN, 0, 0, 0.0f);
    c->pParamSet->SetValue(PARAM_PAN, 0, 0, -0.5f);
    Track_SetFlags(other, TRKF_SELECTED, TRKF_SELECTED);
    // Selecting and deselecting the fourth track leaves the same three selected, but keeps the pan
    // move from using older references than the values set above.
    Track_SetFlags(other, 0, TRKF_SELECTED);   // a new selection generation: fresh references
    WriteAt(b->pParamSet, PARAM_PAN, 0, 0.3f, 1);
    EXPECT_FLOAT_EQ(1.0f, a->pParamSet->GetValue(PARAM_PAN, 0));
    EXPECT_FLOAT_EQ(0.1f, b->pParamSet->GetValue(PARAM_PAN, 0));
    EXPECT_FLOAT_EQ(-0.4f, c->pParamSet->GetValue(PARAM_PAN, 0));

    // Without the gang argument only the track itself moves.
    WriteAt(b->pParamSet, PARAM_PAN, 0, -0.2f, 0);
    EXPECT_FLOAT_EQ(1.0f, a->pParamSet->GetValue(PARAM_PAN, 0));
    EXPECT_FLOAT_EQ(-0.2f, b->pParamSet->GetValue(PARAM_PAN, 0));
}

TEST_F(ParamTest, AllSelectedStateReachesEverySelectedTrack)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* b = AddTrack(TRACKTYPE_VIDEO);
    tTRACK* c = AddTrack(TRACKTYPE_AUDIO);
    Track_SetFlags(a, TRKF_SELECTED, TRKF_SELECTED);
    Track_SetFlags(b, TRKF_SELECTED, TRKF_SELECTED);
    // The second argument of 1 extends the change to the selected tracks, whatever their type: b
    // is a video track and follows.
    a->pParamSet->SetAutomationState(AUTOSTATE_READ, 1);
    EXPECT_EQ(AUTOSTATE_READ, a->pParamSet->m_nAutomationState);
    EXPECT_EQ(AUTOSTATE_READ, b->pParamSet->m_nAutomationState);
    EXPECT_EQ(AUTOSTATE_WRITE, c->pParamSet->m_nAutomationState);
    EXPECT_EQ(PARAMMODE_READ, ParamSet_GetParamMode(b->pParamSet, PARAM_MUTE, 0));
    // The same argument on an unselected track reaches that track alone; a and b, still selected,
    // keep their read state.
    c->pParamSet->SetAutomationState(AUTOSTATE_OFF, 1);
    EXPECT_EQ(AUTOSTATE_OFF, c->pParamSet->m_nAutomationState);
    EXPECT_EQ(AUTOSTATE_READ, a->pParamSet->m_nAutomationState) << "an unselected track changes alone";
    g_notices.clear();
    a->pParamSet->SetWriteMode(AUTOWRITE_LATCH, 1);
    EXPECT_EQ(AUTOWRITE_LATCH, b->pParamSet->m_nWriteMode);
    EXPECT_EQ(AUTOWRITE_TOUCH, c->pParamSet->m_nWriteMode);
}
