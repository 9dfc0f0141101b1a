// Track effect chains heard in rendered mixes: the level a gain or an equaliser band gives a tone,
// a delay's latency compensated against a dry track, echoes after the event has ended, automation
// of a plug-in parameter, a plug-in that faults taken out of the run with one report while the
// mix plays on, and a plug-in that is not installed kept while the rest of the chain plays.
#include "fx_render_fixture.h"

using namespace fxrender;

namespace {

// A plug-in that writes rubbish over the first half of its block and then faults.
class CFaultingPlugIn final : public CTestPlugIn {
public:
    HRESULT STDMETHODCALLTYPE Process(float* samples, DWORD frames, DWORD channels) override
    {
        ++calls;
        for (DWORD i = 0; i < frames * channels / 2; ++i)
            samples[i] = 1000.0f;
        *reinterpret_cast<volatile int*>(bad_) = 1;
        return S_OK;
    }
    static int calls;

private:
    volatile uintptr_t bad_ = 0x10;
};

int CFaultingPlugIn::calls = 0;

// A plug-in that silences what it gets, counting its calls.
class CMutingPlugIn final : public CTestPlugIn {
public:
    HRESULT STDMETHODCALLTYPE Process(float* samples, DWORD frames, DWORD channels) override
    {
        ++calls;
        memset(samples, 0, sizeof(float) * frames * channels);
        return S_OK;
    }
    static int calls;
};

int CMutingPlugIn::calls = 0;

TEST_F(FxRenderTest, ABuiltInPlugInSetsTheLevelOfTheRenderedMix)
{
    struct Case {
        const char* label;
        const GUID* clsid;
        std::vector<float> values;
        double hz;
        double wantDb;      // against the dry tone
        double toleranceDb;
    };
    const Case cases[] = {
        {"gain 0.5", &CLSID_NkGainPlugIn, {0.5f}, 1000, -6.02, 0.02},
        {"gain 2", &CLSID_NkGainPlugIn, {2.0f}, 1000, 6.02, 0.02},
        {"gain 1", &CLSID_NkGainPlugIn, {1.0f}, 1000, 0.0, 0.01},
        {"mid band +12 dB at its centre", &CLSID_NkEqPlugIn, {0.0f, 12.0f, 0.0f}, 1000, 12.0, 0.3},
        {"low shelf -12 dB well below its corner", &CLSID_NkEqPlugIn, {-12.0f, 0.0f, 0.0f}, 50, -12.0, 0.5},
        {"high shelf +12 dB far from a low tone", &CLSID_NkEqPlugIn, {0.0f, 0.0f, 12.0f}, 100, 0.0, 0.3},
    };
    const int64_t frames = kRate / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FreshProject();
        tTRACK* t = SignalTrack(L"tone.wav", frames, Tone(0.25, c.hz));
        ASSERT_NE(nullptr, t);
        const std::vector<float> dry = Render(frames, 0, L"dry.wav");
        tFXCHAINENTRY* e = Add(t, *c.clsid);
        for (size_t i = 0; i < c.values.size(); ++i)
            ASSERT_EQ(S_OK, e->pPlugIn->SetParamValue(static_cast<DWORD>(i), c.values[i]));
        const std::vector<float> wet = Render(frames, 0, L"wet.wav");
        // Past the filters' settling, against the same range of the dry render.
        const size_t from = kRate / 10, n = frames - from - kDelayLatency;
        EXPECT_NEAR(c.wantDb, LevelDb(wet, from, n) - LevelDb(dry, from, n), c.toleranceDb);
    }
}

TEST_F(FxRenderTest, ADelaysLatencyIsCompensatedAndItsEchoesOutliveTheEvent)
{
    // Both tracks play one impulse at t0; the second passes it through the delay (half dry, half
    // echo). The event ends before the first echo.
    const int64_t t0 = 12000, d = 4800, eventFrames = 14400, frames = 30000;
    struct Case {
        const char* label;
        int64_t from;       // the render's first frame
        float feedback;
    };
    const Case cases[] = {
        {"from the start, one echo", 0, 0.0f},
        {"from the start, echoes fed back", 0, 0.5f},
        {"started within the project", 6000, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FreshProject();
        ASSERT_NE(nullptr, SignalTrack(L"dry.wav", eventFrames, Impulse(t0, 0.5)));
        tTRACK* wet = SignalTrack(L"wet.wav", eventFrames, Impulse(t0, 0.5));
        ASSERT_NE(nullptr, wet);
        tFXCHAINENTRY* delay = Add(wet, CLSID_NkDelayPlugIn);
        ASSERT_EQ(S_OK, delay->pPlugIn->SetParamValue(0, 100.0f));
        ASSERT_EQ(S_OK, delay->pPlugIn->SetParamValue(1, c.feedback));
        ASSERT_EQ(S_OK, delay->pPlugIn->SetParamValue(2, 0.5f));
        EXPECT_EQ(kDelayLatency, TrackFx_GetChainLatency(wet));

        ASSERT_EQ(NK_S_OK, TrackFx_SetBypass(wet, 0, 1));
        const std::vector<float> bypassed = Render(frames - c.from, c.from, L"bypassed.wav");
        const float unit = Peak(bypassed, 0, frames - c.from).second;   // both impulses, aligned: 1.0
        ASSERT_GT(unit, 0.5f);
        ASSERT_EQ(NK_S_OK, TrackFx_SetBypass(wet, 0, 0));

        const std::vector<float> mix = Render(frames - c.from, c.from);
        std::vector<float> want(static_cast<size_t>(frames), 0.0f);
        want[t0] = 0.75f * unit;
        float echo = 0.25f;
        for (int64_t at = t0 + d; at < frames; at += d, echo *= c.feedback)
            want[at] = echo * unit;
        int bad = 0;
        for (int64_t i = c.from; i < frames && bad < 5; ++i) {
            const float got = mix[static_cast<size_t>(i - c.from) * 2];
            if (fabs(got - want[i]) > 1e-4f) {
                ADD_FAILURE() << "frame " << i << ": " << got << ", want " << want[i];
                ++bad;
            }
        }
        // The delay forgets its lines at each start: a second render is the same to the byte.
        EXPECT_EQ(mix, Render(frames - c.from, c.from, L"again.wav"));
    }
}

// The same delay on a bus, an assignable effect or the master: the other paths are held back as
// long as it delays, so every impulse still lands on its frame, also when the render starts within
// the project; bypassed, it delays nothing.
TEST_F(FxRenderTest, AStripsDelayIsCompensatedAgainstTheDryPaths)
{
    const int64_t t0 = 12000, d = 4800, eventFrames = 14400, frames = 30000;
    const struct {
        const char* label;
        int32_t stripKind, stripIndex;
        int64_t from;
    } cases[] = {
        {"bus A", STRIPKIND_BUS, 1, 0},
        {"bus A, started within the project", STRIPKIND_BUS, 1, 6000},
        {"assignable effect 1", STRIPKIND_FX, 0, 0},
        {"the master", STRIPKIND_MASTER, 0, 6000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FreshProject();
        project->audio.nBusCount = 1;
        project->audio.nFxCount = 1;
        ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(project, nullptr)));
        ASSERT_NE(nullptr, SignalTrack(L"dry.wav", eventFrames, Impulse(t0, 0.5)));
        tTRACK* wet = SignalTrack(L"wet.wav", eventFrames, Impulse(t0, 0.5));
        ASSERT_NE(nullptr, wet);
        if (c.stripKind == STRIPKIND_BUS)
            wet->block.audio.nOutputBus = c.stripIndex;
        if (c.stripKind == STRIPKIND_FX)
            wet->block.audio.aFxSends[0] = {0x1, 1.0f};   // a send into the effect beside its dry path
        tMIXERSTRIP* strip = BusModel_FindStrip(project, c.stripKind, c.stripIndex);
        ASSERT_NE(nullptr, strip);
        strip->pEngine->RemoveAllFx();
        ASSERT_EQ(NK_S_OK, BusFx_Insert(project, strip, CLSID_NkDelayPlugIn, -1, 0, 0));
        IUnknown* plugIn = BusFx_GetAt(strip, 0);
        INkTrackPlugIn* delay = nullptr;
        ASSERT_EQ(S_OK, plugIn->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&delay)));
        ASSERT_EQ(S_OK, delay->SetParamValue(0, 100.0f));
        ASSERT_EQ(S_OK, delay->SetParamValue(1, 0.0f));
        ASSERT_EQ(S_OK, delay->SetParamValue(2, 0.5f));
        delay->Release();
        plugIn->Release();

        // The frames that sound: the impulse and, through the delay, its echo; nothing between.
        auto sounding = [&](const std::vector<float>& mix) {
            std::vector<int64_t> at;
            for (int64_t i = c.from; i < frames; ++i)
                if (fabs(mix[static_cast<size_t>(i - c.from) * 2]) > 1e-4f)
                    at.push_back(i);
            return at;
        };
        ASSERT_EQ(NK_S_OK, BusFx_SetBypass(project, strip, 0, 1, 0));
        EXPECT_EQ((std::vector<int64_t>{t0}), sounding(Render(frames - c.from, c.from, L"bypassed.wav")));
        ASSERT_EQ(NK_S_OK, BusFx_SetBypass(project, strip, 0, 0, 0));
        const std::vector<float> mix = Render(frames - c.from, c.from);
        EXPECT_EQ((std::vector<int64_t>{t0, t0 + d}), sounding(mix));
        EXPECT_EQ(mix, Render(frames - c.from, c.from, L"again.wav")) << "the lines start over at each render";
        strip->pEngine->RemoveAllFx();
    }
}

TEST_F(FxRenderTest, AutomationOfAPlugInParameterIsHeardUnlessItIsBypassed)
{
    const int64_t frames = kRate / 2;
    tTRACK* t = SignalTrack(L"tone.wav", frames, Tone(0.25, 1000));
    ASSERT_NE(nullptr, t);
    const std::vector<float> dry = Render(frames, 0, L"dry.wav");
    Add(t, CLSID_NkGainPlugIn);
    const float range[3] = {0.0f, 4.0f, 1.0f};
    {
        CProjectLock lock(project, 1);
        ASSERT_EQ(NK_S_OK, EnvelopeSet_AddFxParamEnvelope(project, &t->envelopes, ENVKIND_PLUGIN_FIRST, 0, range, 0,
                                                          CLSID_NkGainPlugIn, 1.0f));
        tENVELOPE* e = EnvelopeSet_Find(&t->envelopes, ENVKIND_PLUGIN_FIRST);
        ASSERT_NE(nullptr, e);
        Envelope_InsertPoint(&t->envelopes, e, 0, 1.0f, 0);
        Envelope_InsertPoint(&t->envelopes, e, kSecond / 4, 0.25f, 0);
        Envelope_Publish(e);
    }
    const size_t from = kRate * 3 / 10, n = frames - from;
    std::vector<float> wet = Render(frames);
    EXPECT_NEAR(-12.04, LevelDb(wet, from, n) - LevelDb(dry, from, n), 0.05) << "after the last point";
    EXPECT_NEAR(0.0, LevelDb(wet, 0, 480) - LevelDb(dry, 0, 480), 0.3) << "at the first point";

    EXPECT_EQ(0, Automation_ToggleFxAutomationBypass(&t->envelopes, 0, project));
    TrackFx_GetAt(t, 0)->pPlugIn->SetParamValue(0, 1.0f);
    wet = Render(frames);
    EXPECT_NEAR(0.0, LevelDb(wet, from, n) - LevelDb(dry, from, n), 0.01) << "automation bypassed";
}

// An automated parameter of a built-in plug-in follows its envelope within the block, not once
// per block: a gain ramp is the ramp applied sample by sample; an equaliser band and a delay's mix
// that jump between two block edges change on the frame of the jump.
class FxAutomationRenderTest : public FxRenderTest {
protected:
    // An envelope on the effect's parameter through the points (time in frames, value, curve).
    void Automate(tTRACK* t, const GUID& clsid, uint32_t param, const float range[3],
                  std::initializer_list<std::tuple<int64_t, float, int32_t>> points)
    {
        CProjectLock lock(project, 1);
        ASSERT_EQ(NK_S_OK, EnvelopeSet_AddFxParamEnvelope(project, &t->envelopes, ENVKIND_PLUGIN_FIRST + (int32_t)param,
                                                          param, range, 0, clsid, std::get<1>(*points.begin())));
        tENVELOPE* e = EnvelopeSet_Find(&t->envelopes, ENVKIND_PLUGIN_FIRST + (int32_t)param);
        ASSERT_NE(nullptr, e);
        for (const auto& [frame, value, curve] : points)
            Envelope_InsertPoint(&t->envelopes, e, Time_FromSampleCount(frame, kRate), value, 0);
        ASSERT_EQ(static_cast<int32_t>(points.size()), Envelope_GetCount(e));
        int32_t k = 0;
        for (const auto& point : points)
            Envelope_Points(e)[k++].nCurve = std::get<2>(point);
        Envelope_Publish(e);
    }
    // The first frame at which the left channels of two renders differ by more than a rounding.
    static int64_t FirstDifference(const std::vector<float>& a, const std::vector<float>& b, int64_t from = 0)
    {
        for (size_t i = static_cast<size_t>(from) * 2; i < a.size() && i < b.size(); i += 2)
            if (fabs(a[i] - b[i]) > 1e-6f)
                return static_cast<int64_t>(i / 2);
        return -1;
    }
};

TEST_F(FxAutomationRenderTest, AGainRampIsAppliedSampleBySample)
{
    const int64_t frames = kRate / 2, ramp = kRate / 4;   // 0 to 2 over a quarter second, then 2
    tTRACK* t = SignalTrack(L"tone.wav", frames, Tone(0.25, 1000));
    ASSERT_NE(nullptr, t);
    const std::vector<float> dry = Render(frames, 0, L"dry.wav");
    Add(t, CLSID_NkGainPlugIn);
    const float range[3] = {0.0f, 4.0f, 1.0f};
    ASSERT_NO_FATAL_FAILURE(Automate(t, CLSID_NkGainPlugIn, 0, range,
                                     {{0, 0.0f, ENVCURVE_LINEAR}, {ramp, 2.0f, ENVCURVE_LINEAR}}));
    const std::vector<float> wet = Render(frames);
    ASSERT_EQ(dry.size(), wet.size());
    int bad = 0;
    for (int64_t i = 0; i < frames && bad < 5; ++i) {
        const double g = i < ramp ? 2.0 * static_cast<double>(i) / static_cast<double>(ramp) : 2.0;
        for (int ch = 0; ch < 2; ++ch) {
            const size_t k = static_cast<size_t>(i) * 2 + ch;
            const double want = dry[k] * g;
            if (fabs(wet[k] - want) > 1e-6) {
                ADD_FAILURE() << "frame " << i << ": " << wet[k] << ", want " << want;
                ++bad;
            }
        }
    }
}

TEST_F(FxAutomationRenderTest, AJumpOfAnEqualiserBandOrADelaysMixLandsOnItsFrame)
{
    // Between the edges of the 512-frame render blocks, on a frame whose time is a whole unit.
    const int64_t frames = kRate / 10, step = 1008;
    ASSERT_NE(0, step % 512);
    const float eqRange[3] = {-24.0f, 24.0f, 0.0f};
    const float mixRange[3] = {0.0f, 1.0f, 0.5f};
    struct Case {
        const char* label;
        const GUID* clsid;
        uint32_t param;
        const float* range;
        float before, after;
        int64_t shows;   // the mix frame the jump is heard at: a delay's output comes late
    };
    const Case cases[] = {
        {"mid band 0 to +12 dB", &CLSID_NkEqPlugIn, 1, eqRange, 0.0f, 12.0f, step},
        {"delay mix 0 to 1", &CLSID_NkDelayPlugIn, 2, mixRange, 0.0f, 1.0f, step - kDelayLatency},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FreshProject();
        // A steady level: every frame after the jump tells.
        tTRACK* t = SignalTrack(L"level.wav", frames, [](int64_t, int) { return 0.25; });
        ASSERT_NE(nullptr, t);
        tFXCHAINENTRY* e = Add(t, *c.clsid);
        ASSERT_EQ(S_OK, e->pPlugIn->SetParamValue(c.param, c.before));
        const std::vector<float> held = Render(frames, 0, L"held.wav");
        ASSERT_NO_FATAL_FAILURE(Automate(t, *c.clsid, c.param, c.range,
                                         {{0, c.before, ENVCURVE_HOLD}, {step, c.after, ENVCURVE_HOLD}}));
        const std::vector<float> wet = Render(frames);
        EXPECT_EQ(c.shows, FirstDifference(held, wet)) << "the jump's frame, not the next block's";
        {
            CProjectLock lock(project, 1);
            (void)EnvelopeSet_RemoveKind(&t->envelopes, nullptr, ENVKIND_PLUGIN_FIRST + (int32_t)c.param);
        }
        ASSERT_EQ(nullptr, EnvelopeSet_Find(&t->envelopes, ENVKIND_PLUGIN_FIRST + (int32_t)c.param));
        ASSERT_EQ(S_OK, e->pPlugIn->SetParamValue(c.param, c.after));
        const std::vector<float> jumped = Render(frames, 0, L"jumped.wav");
        if (c.clsid == &CLSID_NkDelayPlugIn) {
            EXPECT_EQ(-1, FirstDifference(jumped, wet, c.shows)) << "from the jump on as if set there";
        }
    }
}

TEST_F(FxRenderTest, APlugInThatFaultsIsBypassedWithOneReportAndTheMixPlaysOn)
{
    const int64_t frames = kRate / 2;
    tTRACK* t = SignalTrack(L"tone.wav", frames, Tone(0.25, 1000));
    ASSERT_NE(nullptr, SignalTrack(L"other.wav", frames, Tone(0.25, 440)));
    ASSERT_NE(nullptr, t);
    const std::vector<float> dry = Render(frames, 0, L"dry.wav");
    Add(t, CLSID_NkGainPlugIn, {0.5f});
    Add(t, CLSID_NkGainPlugIn, {2.0f});
    auto* faulty = static_cast<tFXCHAINENTRY*>(Mem_Alloc(sizeof(tFXCHAINENTRY)));
    ASSERT_NE(nullptr, faulty);
    memset(faulty, 0, sizeof(*faulty));
    faulty->pPlugIn = new CFaultingPlugIn();
    wcscpy(faulty->szName, L"Faulty");
    ASSERT_GE(NkList_InsertList(t->block.audio.pFxChain, 1, &faulty, 1), 0);
    CFaultingPlugIn::calls = 0;
    const int32_t faults = TrackFx_GetFaultCount();

    const std::vector<float> mix = Render(frames);
    EXPECT_EQ(1, CFaultingPlugIn::calls) << "not called again after its fault";
    EXPECT_EQ(faults + 1, TrackFx_GetFaultCount());
    // What it wrote before it faulted is undone: the two gains around it cancel.
    int bad = 0;
    for (size_t i = 0; i < mix.size() && bad < 5; ++i)
        if (fabs(mix[i] - dry[i]) > 1e-6f) {
            ADD_FAILURE() << "sample " << i << ": " << mix[i] << ", want " << dry[i];
            ++bad;
        }

    EXPECT_EQ(1, Plugins_ReportFxFaults());
    ASSERT_EQ(1u, g_Boxes.size());
    EXPECT_NE(std::wstring::npos, g_Boxes[0].find(L"\"Faulty\" (position 2 in the chain of track 1)")) << g_Boxes[0].c_str();
    EXPECT_EQ(0, Plugins_ReportFxFaults()) << "one report for one fault";

    // The next run tries it again.
    Render(frames);
    EXPECT_EQ(2, CFaultingPlugIn::calls);
    EXPECT_EQ(1, Plugins_ReportFxFaults());
}

// The same on the master's graph: the block it spoilt is put back, the mix plays on and the
// report names the strip.
TEST_F(FxRenderTest, APlugInThatFaultsOnTheMasterIsBypassedWithOneReportNamingTheStrip)
{
    const int64_t frames = kRate / 4;
    ASSERT_NE(nullptr, SignalTrack(L"tone.wav", frames, Tone(0.25, 1000)));
    const std::vector<float> dry = Render(frames, 0, L"dry.wav");
    INKMixerStrip* master = nullptr;
    ASSERT_EQ(S_OK, mixer->FindStrip(&master, NKSTRIP_MASTER, 0));
    auto* faulty = new CFaultingPlugIn();
    IUnknown* list[1] = {faulty};
    ASSERT_EQ(S_OK, master->SetFxList(list, 1, nullptr));
    faulty->Release();
    CFaultingPlugIn::calls = 0;

    const std::vector<float> mix = Render(frames);
    EXPECT_EQ(1, CFaultingPlugIn::calls) << "not called again after its fault";
    int bad = 0;
    for (size_t i = 0; i < mix.size() && bad < 5; ++i)
        if (fabs(mix[i] - dry[i]) > 1e-6f) {
            ADD_FAILURE() << "sample " << i << ": " << mix[i] << ", want " << dry[i];
            ++bad;
        }
    g_Boxes.clear();
    EXPECT_EQ(1, Plugins_ReportFxFaults());
    ASSERT_EQ(1u, g_Boxes.size());
    EXPECT_NE(std::wstring::npos, g_Boxes[0].find(L"(position 1 in the chain of Master)")) << g_Boxes[0].c_str();
    EXPECT_EQ(0, Plugins_ReportFxFaults()) << "one report for one fault";

    Render(frames);
    EXPECT_EQ(2, CFaultingPlugIn::calls) << "the next render tries it again";
    EXPECT_EQ(1, Plugins_ReportFxFaults());
    master->RemoveAllFx();
    master->Release();
}

// A plug-in whose block comes back with a NaN or an infinity would poison the whole mix (a float
// render all NaN, a 16-bit one silent or at full scale): that block is silence, the plug-in is out
// of the run and reported once, and every other track, bus and block sounds as without it. A
// plug-in that answers with a failure leaves the block as it came.
TEST_F(FxRenderTest, APlugInThatGivesBackNonFiniteSamplesIsSilencedAndReportedOnce)
{
    using Mode = CBadOutputPlugIn::Mode;
    const struct {
        const char* label;
        Mode mode;
        uint16_t bits;
        bool onBus;           // on bus A, which only the spoilt track feeds; else in its own chain
        uint32_t kind;
    } cases[] = {
        {"one NaN, float render", Mode::ONE_NAN, 32, false, NKFXFAULT_NONFINITE},
        {"one NaN, 16-bit render", Mode::ONE_NAN, 16, false, NKFXFAULT_NONFINITE},
        {"infinity everywhere, 16-bit render", Mode::ALL_INFINITE, 16, false, NKFXFAULT_NONFINITE},
        {"minus infinity at the block's end", Mode::NEGATIVE_INFINITY, 32, false, NKFXFAULT_NONFINITE},
        {"a failure for an answer", Mode::FAILS, 32, false, NKFXFAULT_FAILED},
        {"one NaN on a bus", Mode::ONE_NAN, 32, true, NKFXFAULT_NONFINITE},
        {"infinity on a bus, 16-bit render", Mode::ALL_INFINITE, 16, true, NKFXFAULT_NONFINITE},
    };
    const int64_t frames = kRate / 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FreshProject();
        project->audio.nBusCount = 1;
        ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(project, nullptr)));
        tTRACK* spoilt = SignalTrack(L"spoilt.wav", frames, Tone(0.25, 1000));
        ASSERT_NE(nullptr, SignalTrack(L"clean.wav", frames, Tone(0.25, 440)));
        ASSERT_NE(nullptr, spoilt);
        if (c.onBus)
            spoilt->block.audio.nOutputBus = 1;
        const std::vector<float> dry = Render(frames, 0, L"dry.wav", c.bits);
        ASSERT_EQ(NK_S_OK, Track_SetFlags(spoilt, TRKF_MUTE, TRKF_MUTE));
        const std::vector<float> clean = Render(frames, 0, L"clean.wav", c.bits);
        ASSERT_EQ(NK_S_OK, Track_SetFlags(spoilt, 0, TRKF_MUTE));

        auto* bad = new CBadOutputPlugIn(c.mode);
        tMIXERSTRIP* bus = c.onBus ? BusModel_FindStrip(project, STRIPKIND_BUS, 1) : nullptr;
        if (c.onBus) {
            ASSERT_NE(nullptr, bus);
            IUnknown* list[1] = {bad};
            ASSERT_EQ(S_OK, bus->pEngine->SetFxList(list, 1, nullptr));
            bad->Release();
        } else {
            auto* entry = static_cast<tFXCHAINENTRY*>(Mem_Alloc(sizeof(tFXCHAINENTRY)));
            ASSERT_NE(nullptr, entry);
            memset(entry, 0, sizeof(*entry));
            entry->pPlugIn = bad;
            wcscpy(entry->szName, L"Spoiler");
            ASSERT_GE(NkList_InsertList(spoilt->block.audio.pFxChain, 0, &entry, 1), 0);
        }
        CBadOutputPlugIn::calls = 0;
        const std::vector<float> mix = Render(frames, 0, L"mix.wav", c.bits);
        ASSERT_EQ(dry.size(), mix.size());
        EXPECT_EQ(1, CBadOutputPlugIn::calls.load()) << "out of the run after its first block";

        // What the spoilt track adds to the clean one: nothing for the block it spoilt, then
        // itself as it sounds dry.
        const float tolerance = c.bits == 16 ? 3.0f / 32768 : 1e-6f;
        int64_t silencedUntil = 0;
        int wrong = 0;
        for (int64_t i = 0; i < frames && wrong < 5; ++i) {
            bool silent = true, asDry = true;
            for (int ch = 0; ch < 2; ++ch) {
                const size_t k = static_cast<size_t>(i) * 2 + ch;
                ASSERT_TRUE(std::isfinite(mix[k])) << "sample " << k;
                const float part = mix[k] - clean[k], dryPart = dry[k] - clean[k];
                silent = silent && fabs(part) <= tolerance;
                asDry = asDry && fabs(part - dryPart) <= tolerance;
            }
            if (c.kind == NKFXFAULT_NONFINITE && silent && silencedUntil == i) {
                silencedUntil = i + 1;
            } else if (!asDry) {
                ADD_FAILURE() << "frame " << i << ": " << mix[i * 2] << ", want " << dry[i * 2] << " (clean "
                              << clean[i * 2] << ")";
                ++wrong;
            }
        }
        if (c.kind == NKFXFAULT_NONFINITE) {
            EXPECT_GE(silencedUntil, 256) << "the spoilt block is silence";
            EXPECT_LE(silencedUntil, 16384) << "only that block";
        }

        g_Boxes.clear();
        EXPECT_EQ(1, Plugins_ReportFxFaults());
        ASSERT_EQ(1u, g_Boxes.size());
        EXPECT_NE(std::wstring::npos, g_Boxes[0].find(c.kind == NKFXFAULT_NONFINITE ? L"not numbers or are infinite"
                                                                                   : L"(error 0x80004005)"))
            << g_Boxes[0].c_str();
        EXPECT_NE(std::wstring::npos, g_Boxes[0].find(c.onBus ? L"in the chain of Bus A" : L"in the chain of track 1"))
            << g_Boxes[0].c_str();
        EXPECT_EQ(0, Plugins_ReportFxFaults()) << "one report";
        if (bus)
            bus->pEngine->RemoveAllFx();
    }
}

// A float file holding a NaN or an infinity: those samples are silence from the reader on, so the
// master's equaliser keeps a clean state and the other track is heard throughout, just as when
// the file held zeros there.
TEST_F(FxRenderTest, NonFiniteSamplesOfAFloatFileAreSilenceBeforeAnyFilterHearsThem)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const int64_t frames = kRate / 4, spots[] = {1000, 3000, 3001};
    for (uint16_t bits : {32, 64}) {
        SCOPED_TRACE(bits);
        auto spoilt = [&](double bad) {
            return [=](int64_t i, int ch) {
                if (i == spots[0] && ch == 0)
                    return bad == bad ? -bad : bad;   // NaN, or minus infinity
                if ((i == spots[1] && ch == 1) || i == spots[2])
                    return bad;
                return 0.25 * sin(2 * kPi * 1000 * i / kRate);
            };
        };
        std::vector<float> want, got;
        for (double value : {0.0, nan, inf}) {
            FreshProject();
            ASSERT_NE(nullptr, SignalTrack(L"spoilt.wav", frames, spoilt(value), 0, bits));
            ASSERT_NE(nullptr, SignalTrack(L"clean.wav", frames, Tone(0.25, 440)));
            ASSERT_EQ(S_OK, SetMasterEqualiser(mixer));
            const int32_t cleared = AudioReader_GetClearedSamples();
            const std::vector<float> mix = Render(frames);
            INKMixerStrip* master = nullptr;
            ASSERT_EQ(S_OK, mixer->FindStrip(&master, NKSTRIP_MASTER, 0));
            master->RemoveAllFx();
            master->Release();
            if (value == 0.0) {
                want = mix;
                continue;
            }
            EXPECT_EQ(cleared + 4, AudioReader_GetClearedSamples()) << "the spoilt samples";
            int bad = 0;
            for (size_t i = 0; i < mix.size() && bad < 5; ++i)
                if (!(fabs(mix[i] - want[i]) <= 1e-6f)) {
                    ADD_FAILURE() << "sample " << i << ": " << mix[i] << ", want " << want[i];
                    ++bad;
                }
        }
    }
}

TEST_F(FxRenderTest, TheChainPlaysWhatItCanAndBypassesAsAsked)
{
    const int64_t frames = kRate / 4;
    struct Case {
        const char* label;
        std::function<void(tTRACK*)> setUp;
        double wantDb;
    };
    const Case cases[] = {
        {"a plug-in that is not installed stays in the chain, the rest plays",
         [](tTRACK* t) {
             // The saved form of an entry naming a class no list holds.
             const GUID unknown = {0x0BADF00D, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
             const wchar_t name[] = L"Gone";
             std::vector<uint8_t> b(8);
             auto put = [&b](const void* p, size_t n) {
                 b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
             };
             uint32_t flags = 0, length = 4, stateSize = 0;
             put(&flags, 4);
             put(&unknown, 16);
             put(&length, 4);
             put(name, sizeof(name));
             put(&stateSize, 4);
             uint32_t rest = static_cast<uint32_t>(b.size() - 8);
             memcpy(b.data() + 4, &rest, 4);
             EXPECT_EQ(NK_E_PLUGINMISSING, TrackFx_AppendBlock(t, b.data(), static_cast<uint32_t>(b.size()), nullptr, 0));
             EXPECT_TRUE(TrackFx_IsMissing(TrackFx_GetAt(t, 1)));
         },
         -6.02},
        {"a bypassed plug-in is not heard", [](tTRACK* t) { TrackFx_SetBypass(t, 0, 1); }, 0.0},
        {"Bypass All Audio FX", [](tTRACK*) { g_AppFlags |= APPF_BYPASSALLFX; }, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FreshProject();
        g_AppFlags &= ~APPF_BYPASSALLFX;
        tTRACK* t = SignalTrack(L"tone.wav", frames, Tone(0.25, 1000));
        ASSERT_NE(nullptr, t);
        const std::vector<float> dry = Render(frames, 0, L"dry.wav");
        Add(t, CLSID_NkGainPlugIn, {0.5f});
        c.setUp(t);
        const std::vector<float> wet = Render(frames);
        EXPECT_NEAR(c.wantDb, LevelDb(wet, 0, frames) - LevelDb(dry, 0, frames), 0.02);
    }
    g_AppFlags &= ~APPF_BYPASSALLFX;
}

TEST_F(FxRenderTest, ABypassedPlugInKeptRunningRunsUnheard)
{
    const int64_t frames = kRate / 4;
    tTRACK* t = SignalTrack(L"tone.wav", frames, Tone(0.25, 1000));
    ASSERT_NE(nullptr, t);
    const std::vector<float> dry = Render(frames, 0, L"dry.wav");
    auto* entry = static_cast<tFXCHAINENTRY*>(Mem_Alloc(sizeof(tFXCHAINENTRY)));
    ASSERT_NE(nullptr, entry);
    memset(entry, 0, sizeof(*entry));
    entry->pPlugIn = new CMutingPlugIn();
    wcscpy(entry->szName, L"Mute");
    ASSERT_GE(NkList_InsertList(t->block.audio.pFxChain, 0, &entry, 1), 0);
    ASSERT_EQ(NK_S_OK, TrackFx_SetBypass(t, 0, 1));
    for (int keep : {0, 1}) {
        SCOPED_TRACE(keep ? "kept running" : "stopped while bypassed");
        Project_SetBypassedFxRunning(project, keep);
        CMutingPlugIn::calls = 0;
        const std::vector<float> mix = Render(frames);
        ASSERT_EQ(dry.size(), mix.size());
        EXPECT_TRUE(mix == dry) << "a bypassed plug-in is never heard";
        if (keep)
            EXPECT_GT(CMutingPlugIn::calls, 0);
        else
            EXPECT_EQ(0, CMutingPlugIn::calls);
    }
    // Enabled again, it is heard.
    ASSERT_EQ(NK_S_OK, TrackFx_SetBypass(t, 0, 0));
    const std::vector<float> muted = Render(frames);
    EXPECT_LT(LevelDb(muted, 0, frames), -90.0);
}

TEST_F(FxRenderTest, EditsInTheOpenChainWindowAreHeard)
{
    const int64_t frames = kRate / 4;
    tTRACK* t = SignalTrack(L"tone.wav", frames, Tone(0.25, 1000));
    ASSERT_NE(nullptr, t);
    const std::vector<float> dry = Render(frames, 0, L"dry.wav");
    Add(t, CLSID_NkGainPlugIn);
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, t, nullptr, nullptr, 0, 1, 1, -1));
    HWND wnd = FxChainWnd_GetWindow();
    ASSERT_NE(nullptr, wnd);
    HWND page = GetDlgItem(wnd, IDC_FXWND_PAGE);
    HWND slider = GetDlgItem(page, IDC_FXWND_PARAM0);
    ASSERT_NE(nullptr, slider);
    // The gain's slider runs over its range in thousandths: 500 is a gain of 2.
    SendMessageW(slider, TBM_SETPOS, TRUE, 500);
    SendMessageW(page, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 500), reinterpret_cast<LPARAM>(slider));
    SendMessageW(page, WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(slider));
    std::vector<float> wet = Render(frames);
    EXPECT_NEAR(6.02, LevelDb(wet, 0, frames) - LevelDb(dry, 0, frames), 0.02);

    HWND bypass = GetDlgItem(wnd, IDC_FXWND_BYPASS);
    SendMessageW(bypass, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(wnd, WM_COMMAND, MAKEWPARAM(IDC_FXWND_BYPASS, BN_CLICKED), reinterpret_cast<LPARAM>(bypass));
    wet = Render(frames);
    EXPECT_NEAR(0.0, LevelDb(wet, 0, frames) - LevelDb(dry, 0, frames), 0.01);
    EXPECT_EQ(wnd, FxChainWnd_GetWindow()) << "still open";
    FxChainWnd_Close();
}

TEST_F(FxRenderTest, TheChooserIsHeardWhileOpenAndCancelPutsTheChainBack)
{
    const int64_t frames = kRate / 4;
    const size_t before = 11000;   // the frames before the delay's first echo (250 ms)
    tTRACK* t = SignalTrack(L"tone.wav", frames, Tone(0.25, 1000));
    ASSERT_NE(nullptr, t);
    const std::vector<float> dry = Render(frames, 0, L"dry.wav");
    tFXCHAINENTRY* gain = Add(t, CLSID_NkGainPlugIn, {0.5f});
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, t, nullptr, nullptr, 0, 1, 1, -1));

    // The gain out, the delay (half dry by default) in: heard at once; Cancel.
    std::vector<float> inChooser;
    g_InChooser = [&](HWND chooser, HWND explorer) {
        Command(chooser, IDC_CHOOSER_REMOVE);
        plugintest::Pick(explorer, L"Tovin Delay");
        Command(chooser, IDC_CHOOSER_ADD);
        EXPECT_EQ(1, TrackFx_GetCount(t));
        inChooser = Render(frames, 0, L"open.wav");
        PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDC_CHOOSER_CANCEL, BN_CLICKED), 0);
    };
    int32_t selection = 0;
    EXPECT_EQ(1, FxChainWnd_RunChooser(&selection));
    EXPECT_NEAR(-6.02, LevelDb(inChooser, 0, before) - LevelDb(dry, 0, before), 0.02) << "the delay's dry half";
    ASSERT_EQ(1, TrackFx_GetCount(t));
    EXPECT_EQ(gain, TrackFx_GetAt(t, 0)) << "the same instance is back";
    std::vector<float> after = Render(frames, 0, L"cancelled.wav");
    EXPECT_NEAR(-6.02, LevelDb(after, 0, frames) - LevelDb(dry, 0, frames), 0.02) << "with its own value";

    // The delay added after the gain, then OK: what was heard is what stays.
    g_InChooser = [&](HWND chooser, HWND explorer) {
        plugintest::Pick(explorer, L"Tovin Delay");
        Command(chooser, IDC_CHOOSER_ADD);
        inChooser = Render(frames, 0, L"open2.wav");
        PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDC_CHOOSER_OK, BN_CLICKED), 0);
    };
    EXPECT_EQ(NK_S_OK, FxChainWnd_RunChooser(&selection));
    ASSERT_EQ(2, TrackFx_GetCount(t));
    EXPECT_EQ(gain, TrackFx_GetAt(t, 0));
    EXPECT_NEAR(-12.04, LevelDb(inChooser, 0, before) - LevelDb(dry, 0, before), 0.02);
    EXPECT_EQ(inChooser, Render(frames, 0, L"kept.wav"));
    FxChainWnd_Close();
}

} // namespace

namespace {

// Undo and redo of Insert and Remove Assignable FX give the mix back as it was, byte for byte,
// whether or not the hooks the program installs around undo (transport and previews) are there.
TEST_F(FxRenderTest, AnAssignableFxStripIsHeardExactlyAsItsUndoAndRedoLeaveIt)
{
    struct Case {
        const char* label;
        bool shellHooks;
    };
    for (const Case& c : {Case{"without the program's hooks", false}, Case{"with the program's hooks", true}}) {
        SCOPED_TRACE(c.label);
        FreshProject();
        tUNDOENGINEHOOKS engines = {};
        if (c.shellHooks) {
            tMODELHOOKS hooks = {};
            hooks.pfnTrackAudioCreate = TrackAudio_CreateEngineState;
            hooks.pfnTrackAudioFree = TrackAudio_FreeEngineState;
            hooks.pfnTrackHoldRendering = TrackAudio_HoldRendering;
            hooks.pfnTrackRebuildFxGraph = TrackAudio_RebuildLiveFxGraph;
            hooks.pfnTrackCountFxGraph = TrackAudio_CountLiveFxPlugIns;
            hooks.pfnTransportIsPlaying = [] { return Transport_IsPlaying() != 0; };
            hooks.pfnTransportIsRecording = [] { return Transport_IsRecording(); };
            Model_SetHooks(&hooks);
            engines.pfnIsRecording = [] { return Transport_IsRecording(); };
            engines.pfnIsTransportOpen = [] { return Transport_IsAnyOpen(); };
            engines.pfnSuspendTransport = [] { return Transport_Suspend(); };
            engines.pfnResumeTransport = [] { return Transport_Resume(0); };
            engines.pfnPausePreviews = []() -> NKRESULT { return NK_S_OK; };
            engines.pfnResumePreviews = [] {};
        }
        UndoBuffer_SetEngineHooks(&engines);
        ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(project, nullptr)));
        const int64_t frames = 9600, t0 = 2400;
        tTRACK* t = SignalTrack(L"send.wav", frames, Impulse(t0, 0.25));
        ASSERT_NE(nullptr, t);
        t->block.audio.aFxSends[0] = {0x1, 1.0f};   // into the first assignable effect, beside the dry path
        (void)Render(frames, 0, L"dry.wav");
        const std::vector<uint8_t> dry = Bytes(L"dry.wav");
        const uint32_t mixerStrips = static_cast<uint32_t>(BusModel_GetStripCount(project));
        g_InChooser = [](HWND chooser, HWND explorer) {
            plugintest::Pick(explorer, L"Tovin Gain");
            Command(chooser, IDC_CHOOSER_ADD);
            PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDC_CHOOSER_OK, BN_CLICKED), 0);
        };
        ASSERT_EQ(NK_S_OK, AssignableFx_InsertWithChooser(0));
        g_InChooser = nullptr;
        ASSERT_EQ(1, BusModel_GetFxCount(project));
        IUnknown* plugIn = BusFx_GetAt(BusModel_GetFxStrip(project, 0), 0);
        ASSERT_NE(nullptr, plugIn);
        INkTrackPlugIn* gain = nullptr;
        ASSERT_EQ(S_OK, plugIn->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&gain)));
        ASSERT_EQ(S_OK, gain->SetParamValue(0, 2.0f));
        gain->Release();
        plugIn->Release();
        const std::vector<float> wet = Render(frames, 0, L"wet.wav");
        const std::vector<uint8_t> wetBytes = Bytes(L"wet.wav");
        EXPECT_NEAR(0.75f, wet[static_cast<size_t>(t0) * 2], 1e-5f) << "0.25 dry + 0.25 sent through a gain of 2";

        // As Edit > Undo and Redo run one step (with the refresh after it).
        auto undo = [&](int32_t command) { return RunUndoJob(project, command, 1); };
        ASSERT_EQ(NK_S_OK, undo(UNDOCMD_UNDO));
        EXPECT_EQ(0, BusModel_GetFxCount(project));
        EXPECT_EQ(0, mixer->GetStripCount(NKSTRIP_ASSIGNFX)) << "the engine's strip went with the undo";
        EXPECT_EQ(mixerStrips, static_cast<uint32_t>(BusModel_GetStripCount(project))) << "the Mixer's strips";
        (void)Render(frames, 0, L"undone.wav");
        EXPECT_TRUE(dry == Bytes(L"undone.wav")) << "undone: the render is the one before the insert";

        ASSERT_EQ(NK_S_OK, undo(UNDOCMD_REDO));
        ASSERT_EQ(1, BusModel_GetFxCount(project));
        EXPECT_EQ(1, mixer->GetStripCount(NKSTRIP_ASSIGNFX));
        EXPECT_EQ(1, BusFx_GetCount(BusModel_GetFxStrip(project, 0))) << "redo brings the plug-in back";
        (void)Render(frames, 0, L"redone.wav");
        EXPECT_TRUE(wetBytes == Bytes(L"redone.wav")) << "redone: the send is heard through its gain of 2";

        // As Remove Assignable FX deletes it; undo and redo of that too.
        ASSERT_EQ(NK_S_OK, BusModel_DeleteStrip(project, 0, STRIPKIND_FX, 1));
        EXPECT_EQ(0, BusModel_GetFxCount(project));
        (void)Render(frames, 0, L"removed.wav");
        EXPECT_TRUE(dry == Bytes(L"removed.wav")) << "without the strip only the dry path sounds";
        ASSERT_EQ(NK_S_OK, undo(UNDOCMD_UNDO));
        ASSERT_EQ(1, BusModel_GetFxCount(project));
        tTRACK* back = static_cast<tTRACK**>(Project_GetTracks(project)->pItems)[0];   // read back by the undo
        EXPECT_FLOAT_EQ(1.0f, back->block.audio.aFxSends[0].fLevel) << "the track's send is back";
        const std::vector<float> unremoved = Render(frames, 0, L"unremoved.wav");
        EXPECT_NEAR(0.75f, unremoved[static_cast<size_t>(t0) * 2], 1e-5f);
        EXPECT_TRUE(wetBytes == Bytes(L"unremoved.wav")) << "the removal undone: heard as before";
        ASSERT_EQ(NK_S_OK, undo(UNDOCMD_REDO));
        EXPECT_EQ(0, mixer->GetStripCount(NKSTRIP_ASSIGNFX));
        const std::vector<float> reremoved = Render(frames, 0, L"reremoved.wav");
        EXPECT_NEAR(0.25f, reremoved[static_cast<size_t>(t0) * 2], 1e-5f);
        EXPECT_TRUE(dry == Bytes(L"reremoved.wav"));
        UndoBuffer_SetEngineHooks(nullptr);
    }
}

// Removing a middle strip and undoing it puts each strip's own chain back in its place, though the
// engine only adds and drops strips at the end.
TEST_F(FxRenderTest, UndoingTheRemovalOfAMiddleStripPutsEveryChainBackInPlace)
{
    FreshProject();
    ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(project, nullptr)));
    const float gains[3] = {1.5f, 2.5f, 3.5f};
    for (float g : gains) {
        ASSERT_EQ(NK_S_OK, BusModel_AddStrip(project, STRIPKIND_FX, 0, 0, 0));
        tMIXERSTRIP* s = BusModel_GetFxStrip(project, BusModel_GetFxCount(project) - 1);
        ASSERT_NE(nullptr, s);
        ASSERT_EQ(NK_S_OK, BusFx_Insert(project, s, CLSID_NkGainPlugIn, -1, 0, 0));
        IUnknown* u = BusFx_GetAt(s, 0);
        INkTrackPlugIn* run = nullptr;
        ASSERT_EQ(S_OK, u->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&run)));
        run->SetParamValue(0, g);
        run->Release();
        u->Release();
    }
    auto gainAt = [&](int32_t i) {
        IUnknown* u = BusFx_GetAt(BusModel_GetFxStrip(project, i), 0);
        float v = -1;
        INkTrackPlugIn* run = nullptr;
        if (u && SUCCEEDED(u->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&run)))) {
            run->GetParamValue(0, &v);
            run->Release();
        }
        if (u)
            u->Release();
        return v;
    };
    ASSERT_EQ(NK_S_OK, BusModel_DeleteStrip(project, 1, STRIPKIND_FX, 1));
    ASSERT_EQ(2, BusModel_GetFxCount(project));
    EXPECT_FLOAT_EQ(3.5f, gainAt(1));
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(3, BusModel_GetFxCount(project));
    EXPECT_EQ(3, mixer->GetStripCount(NKSTRIP_ASSIGNFX));
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(gains[i], gainAt(i)) << "strip " << i;
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_REDO, 1, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(2, BusModel_GetFxCount(project));
    EXPECT_EQ(2, mixer->GetStripCount(NKSTRIP_ASSIGNFX));
    EXPECT_FLOAT_EQ(1.5f, gainAt(0));
    EXPECT_FLOAT_EQ(3.5f, gainAt(1));
}

} // namespace

// A chain of DirectShow filters runs as one filter graph for the track: the render hears what the
// filters did (a half each, the slow one too), a filter that holds frames back (block) is heard in
// line with the dry signal to the render's last frame, and a filter that refuses its blocks is taken
// out with one report naming it while the render plays the track as it was. A filter beside a
// plug-in of another kind runs plug-in by plug-in.
TEST_F(FxRenderTest, ADirectShowFilterChainRunsAsOneGraphInTheRender)
{
    CTestFilterRegistered registered;
    ASSERT_TRUE(registered.ok);
    tNKPLUGINNODE node;
    ASSERT_EQ(0, NkPlugIn_FindNode(NKPLUGINLIST_AUDIO, &kFilterHalf, &node));
    EXPECT_STREQ(L"Test Filter Half", node.szName);
    EXPECT_TRUE(node.dwFlags & NKPLUGINF_DSFILTER);
    const int64_t frames = kRate / 4 + 300;   // not a whole number of the block filter's blocks
    tTRACK* t = SignalTrack(L"tone.wav", frames, Tone(0.25, 1000));
    ASSERT_NE(nullptr, t);
    const std::vector<float> dry = Render(frames, 0, L"dry.wav");
    ASSERT_EQ(static_cast<size_t>(frames) * 2, dry.size());
    const struct {
        const char* label;
        std::vector<const GUID*> chain;
        float level;
        int reports;
        int graph;
    } cases[] = {
        {"half", {&kFilterHalf}, 0.5f, 0, 1},
        {"slow", {&kFilterSlow}, 0.5f, 0, 1},
        {"block", {&kFilterBlock}, 0.5f, 0, 1},
        {"half then block", {&kFilterHalf, &kFilterBlock}, 0.25f, 0, 1},
        {"failing", {&kFilterFailing}, 1.0f, 1, 1},
        {"half beside a built-in gain", {&kFilterHalf, &CLSID_NkGainPlugIn}, 0.5f, 0, 0},
    };
    for (const auto& c : cases) {
        while (TrackFx_GetCount(t))
            ASSERT_EQ(NK_S_OK, TrackFx_Remove(project, t, 0, 0));
        for (const GUID* clsid : c.chain) {
            tFXCHAINENTRY* e = *clsid == CLSID_NkGainPlugIn ? Add(t, *clsid, {1.0f}) : Add(t, *clsid);
            ASSERT_NE(nullptr, e) << c.label;
            if (*clsid != CLSID_NkGainPlugIn) {
                EXPECT_NE(nullptr, e->pFilter) << c.label << ": the entry keeps its filter";
            }
        }
        g_Boxes.clear();
        const int64_t drained = TrackFx_GetDrainedFrames();
        const std::vector<float> mix = Render(frames);
        ASSERT_EQ(dry.size(), mix.size()) << c.label;
        // What the block filter delivered beyond a request waited in the graph and was drained.
        EXPECT_EQ(c.chain.back() == &kFilterBlock, TrackFx_GetDrainedFrames() > drained) << c.label;
        const auto* engine = static_cast<const tTRACKENGINE*>(t->audioState.pEngineBlock);
        ASSERT_NE(nullptr, engine);
        EXPECT_EQ(c.graph, engine->bFxGraph) << c.label;
        int bad = 0;
        for (size_t i = 0; i < mix.size() && bad < 5; ++i)
            if (fabs(mix[i] - c.level * dry[i]) > 1e-6f) {
                ADD_FAILURE() << c.label << " sample " << i << ": " << mix[i] << ", want " << c.level * dry[i];
                ++bad;
            }
        EXPECT_EQ(c.reports, Plugins_ReportFxFaults()) << c.label;
        if (c.reports) {
            ASSERT_EQ(1u, g_Boxes.size());
            EXPECT_NE(std::wstring::npos, g_Boxes[0].find(L"Test Filter Failing")) << g_Boxes[0].c_str();
        }
    }
    while (TrackFx_GetCount(t))
        ASSERT_EQ(NK_S_OK, TrackFx_Remove(project, t, 0, 0));
}

namespace {

const GUID kFilterThrowing = {0x6A1F0B31, 0x2C44, 0x4D7E, {0x9B, 0x10, 0x51, 0xE2, 0x7C, 0x33, 0x0A, 0x05}};
const GUID kFilterRaising = {0x6A1F0B31, 0x2C44, 0x4D7E, {0x9B, 0x10, 0x51, 0xE2, 0x7C, 0x33, 0x0A, 0x06}};

// The blocks the throwing and raising filters were given since the last call.
LONG TakeFilterBlocks()
{
    HMODULE dll = GetModuleHandleW(L"ds_test_filter.dll");
    auto take = dll ? reinterpret_cast<LONG(STDAPICALLTYPE*)()>(GetProcAddress(dll, "TestFilter_TakeBlocks")) : nullptr;
    return take ? take() : -1;
}

} // namespace

// A filter that throws (a C++ exception of its own compiler) or raises a code of its own, in a
// track's chain, a bus's or the master's: the render goes on with the block it was given played
// as it came, the filter is not called again in the render, and one report names it.
TEST_F(FxRenderTest, AFilterThatThrowsIsBypassedWithOneReportOnATrackABusAndTheMaster)
{
    CTestFilterRegistered registered;
    ASSERT_TRUE(registered.ok);
    const int64_t frames = kRate / 4;
    const struct {
        const char* label;
        int32_t stripKind;   // -1 the track's own chain
        int32_t stripIndex;
    } places[] = {
        {"a track", -1, 0},
        {"bus A", STRIPKIND_BUS, 1},
        {"the master", STRIPKIND_MASTER, 0},
    };
    const struct {
        const GUID* clsid;
        const wchar_t* name;
    } filters[] = {{&kFilterThrowing, L"Test Filter Throwing"}, {&kFilterRaising, L"Test Filter Raising"}};
    for (const auto& place : places)
        for (const auto& filter : filters) {
            SCOPED_TRACE(testing::Message() << place.label << ", " << filter.name);
            FreshProject();
            project->audio.nBusCount = 1;
            ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(project, nullptr)));
            tTRACK* t = SignalTrack(L"tone.wav", frames, Tone(0.25, 1000));
            ASSERT_NE(nullptr, t);
            if (place.stripKind == STRIPKIND_BUS)
                t->block.audio.nOutputBus = place.stripIndex;
            const std::vector<float> dry = Render(frames, 0, L"dry.wav");
            tMIXERSTRIP* strip = place.stripKind < 0 ? nullptr : BusModel_FindStrip(project, place.stripKind, place.stripIndex);
            if (strip) {
                strip->pEngine->RemoveAllFx();
                ASSERT_EQ(NK_S_OK, BusFx_Insert(project, strip, *filter.clsid, -1, 0, 0));
            } else {
                ASSERT_NE(nullptr, Add(t, *filter.clsid));
            }
            g_Boxes.clear();
            (void)Plugins_ReportFxFaults();
            g_Boxes.clear();
            (void)TakeFilterBlocks();
            const std::vector<float> mix = Render(frames);
            EXPECT_EQ(1, TakeFilterBlocks()) << "called once, then left out of the render";
            EXPECT_TRUE(dry == mix) << "the render plays the mix as it was without the filter";
            EXPECT_EQ(1, Plugins_ReportFxFaults());
            ASSERT_EQ(1u, g_Boxes.size());
            EXPECT_NE(std::wstring::npos, g_Boxes[0].find(filter.name)) << g_Boxes[0].c_str();
            if (strip)
                strip->pEngine->RemoveAllFx();
            else
                while (TrackFx_GetCount(t))
                    ASSERT_EQ(NK_S_OK, TrackFx_Remove(project, t, 0, 0));
        }
}

namespace {

// A graph of the test filters, started, at 48 kHz.
INkTrackGraph* StartGraph(std::initializer_list<const GUID*> filters, std::initializer_list<BOOL> bypassed = {})
{
    INkTrackGraph* g = nullptr;
    if (FAILED(NkAudio_CreateTrackGraph(&g)) || !g)
        return nullptr;
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = 3;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = 48000;
    wfx.wBitsPerSample = 32;
    INkTrackGraphBuilder* b = nullptr;
    bool ok = SUCCEEDED(g->Prepare(reinterpret_cast<const tWAVEFORMATEX*>(&wfx), 3500000, 0, 0)) &&
              SUCCEEDED(g->GetBuilder(&b));
    for (const GUID* clsid : filters) {
        IUnknown* f = nullptr;
        ok = ok && SUCCEEDED(CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                              reinterpret_cast<void**>(&f)));
        ok = ok && b->AddFilter(f) == S_OK;
        if (f)
            f->Release();
    }
    DWORD k = 0;
    for (BOOL off : bypassed)
        ok = ok && SUCCEEDED(b->SetFilterBypass(k++, off));
    if (b)
        b->Release();
    if (!ok || FAILED(g->Start())) {
        g->Release();
        return nullptr;
    }
    return g;
}

std::vector<float> Ramp(int32_t frames, int32_t from = 0)
{
    std::vector<float> v(static_cast<size_t>(frames) * 2);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<float>(from * 2 + static_cast<int32_t>(i)) / 65536.0f;
    return v;
}

} // namespace

// The track graph gives back what its filters delivered: a filter that holds frames gives back
// fewer than it was given (its latency) and then more, which waits in the graph until pulled, in
// order; a reset drops what was held; a filter that refuses a block leaves it as it came.
TEST_F(FxRenderTest, ATrackGraphHoldsWhatItsFiltersHoldAndGivesItBackInOrder)
{
    CTestFilterRegistered registered;
    ASSERT_TRUE(registered.ok);
    INkTrackGraph* g = StartGraph({&kFilterBlock});
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(1, g->GetRunningCount());
    std::vector<float> a = Ramp(200), b = Ramp(200, 200), out(2048, -1.0f);
    EXPECT_EQ(0, g->ProcessInPlace(a.data(), 0, 200, TRUE)) << "less than a block is held";
    EXPECT_EQ(200, g->GetLatency());
    EXPECT_EQ(200, g->Process(b.data(), out.data(), 200, FALSE)) << "a whole block came out: 200 fit";
    EXPECT_EQ(200, g->GetLatency());
    EXPECT_EQ(100, g->Pull(out.data() + 400, 1000)) << "the rest of the block waited";
    EXPECT_EQ(100, g->GetLatency());
    EXPECT_EQ(0, g->Pull(out.data(), 1000));
    const std::vector<float> want = Ramp(300);
    for (int i = 0; i < 300 * 2; ++i)
        ASSERT_FLOAT_EQ(want[i] * 0.5f, out[i]) << "sample " << i;
    // A reset starts from nothing held.
    std::vector<float> c = Ramp(600);
    EXPECT_EQ(600, g->ProcessInPlace(c.data(), 0, 600, TRUE));
    EXPECT_EQ(0, g->GetLatency());
    EXPECT_FLOAT_EQ(0.5f * Ramp(600)[1199], c[1199]);
    g->Stop();
    g->ReleaseSource();
    g->Release();

    INkTrackGraph* failing = StartGraph({&kFilterHalf, &kFilterFailing});
    ASSERT_NE(nullptr, failing);
    std::vector<float> d = Ramp(256);
    EXPECT_EQ(-1, failing->ProcessInPlace(d.data(), 0, 256, TRUE));
    EXPECT_EQ(Ramp(256), d) << "the refused block is left as it came";
    EXPECT_EQ(E_FAIL, failing->GetLastFailure());
    EXPECT_EQ(-1, failing->ProcessInPlace(d.data(), 256, 256, FALSE)) << "nothing more until a reset";
    failing->Release();

    // A bypassed filter is left out: the block passes untouched. A bypass switched while the graph
    // runs takes effect at its next reset.
    INkTrackGraph* bypassed = StartGraph({&kFilterHalf}, {TRUE});
    ASSERT_NE(nullptr, bypassed);
    EXPECT_EQ(0, bypassed->GetRunningCount());
    std::vector<float> e = Ramp(128);
    EXPECT_EQ(128, bypassed->ProcessInPlace(e.data(), 0, 128, TRUE));
    EXPECT_EQ(Ramp(128), e);
    INkTrackGraphBuilder* builder = nullptr;
    ASSERT_EQ(S_OK, bypassed->GetBuilder(&builder));
    EXPECT_EQ(S_OK, builder->SetFilterBypass(0, FALSE));
    EXPECT_EQ(E_INVALIDARG, builder->SetFilterBypass(1, FALSE));
    builder->Release();
    e = Ramp(128);
    EXPECT_EQ(128, bypassed->ProcessInPlace(e.data(), 128, 128, FALSE));
    EXPECT_EQ(Ramp(128), e) << "until the reset the graph runs as it was wired";
    EXPECT_EQ(128, bypassed->ProcessInPlace(e.data(), 0, 128, TRUE));
    EXPECT_EQ(1, bypassed->GetRunningCount());
    EXPECT_FLOAT_EQ(0.5f * Ramp(128)[255], e[255]);
    bypassed->Release();
}
