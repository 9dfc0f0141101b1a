// Track effect chains heard in rendered mixes: the level a gain or an equaliser band gives a tone,
// a delay's latency compensated against a dry track, echoes after the event has ended, automation
// of a plug-in parameter, a plug-in that faults taken out of the run with one report while the
// mix plays on, and a plug-in that is not installed kept while the rest of the chain plays.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "../audio/audio_fixtures.h"
#include "../audio/test_plugins.h"
#include "../audio/signal_measure.h"
#include "chooser_driver.h"
#include "audio/audio_engine.h"
#include "audio/engine/engine_host.h"
#include "audio/engine/render_file.h"
#include "audio/engine/track_fx.h"
#include "audio/io/audio_reader.h"
#include "framework/helpers.h"
#include "framework/mem.h"
#include "include/envelope.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/event.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/model_hooks.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/segments.h"
#include "model/strip_data.h"
#include "persist/undo_buffer.h"
#include "plugins/plugins.h"
#include "model/take.h"
#include "model/track.h"
#include "model/track_fx.h"
#include "nkerror.h"
#include "nklist.h"
#include "nkengine.h"
#include "nkfxfault.h"
#include "nkmetric.h"
#include "nkplugin.h"
#include "plugins/catalog/plugin_catalog.h"
#include "plugins/chooser/plugin_chooser.h"
#include "plugins/fxchain/fx_chain.h"
#include "plugins/plugins.h"

using namespace audiotest;

namespace {

const double kPi = 3.14159265358979323846;
constexpr uint32_t kRate = 48000;
constexpr int64_t kSecond = 10000000;
constexpr int32_t kDelayLatency = 256;

using Signal = std::function<double(int64_t, int)>;

Signal Tone(double amplitude, double hz)
{
    return [=](int64_t i, int) { return amplitude * sin(2 * kPi * hz * i / kRate); };
}

// One frame at the position, the rest silence.
Signal Impulse(int64_t at, double value)
{
    return [=](int64_t i, int) { return i == at ? value : 0.0; };
}

const wchar_t kStoreRoot[] = L"Tovin Tests";
const wchar_t kStoreSub[] = L"Plug-In Render";
constexpr uint32_t kStoreVersion = 0x5000086;

std::vector<std::wstring> g_Boxes;

// What a test does once the chooser is open (inside its loop's first pass).
std::function<void(HWND chooser, HWND explorer)> g_InChooser;

void OnChooserOpened(HWND chooser, void*)
{
    if (g_InChooser)
        g_InChooser(chooser, GetDlgItem(chooser, IDC_CHOOSER_EXPLORER));
}

void Command(HWND w, int id)
{
    SendMessageW(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

int NKCALL RecordBox(const wchar_t* text)
{
    g_Boxes.push_back(text ? text : L"");
    return IDOK;
}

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

class FxRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Prefs = g_DefaultPrefs;
        CoInitialize(nullptr);
        tMODELHOOKS hooks = {};
        hooks.pfnTrackAudioCreate = TrackAudio_CreateEngineState;
        hooks.pfnTrackAudioFree = TrackAudio_FreeEngineState;
        hooks.pfnTrackHoldRendering = TrackAudio_HoldRendering;
        Model_SetHooks(&hooks);
        NkMetric_DeleteStore(kStoreRoot, kStoreVersion, kStoreSub);
        ASSERT_EQ(0, NkMetric_Open(&store, kStoreRoot, kStoreVersion, kStoreSub));
        PlugInStore_Set(store);
        EnumeratePlugIns();
        PlugInChooser_SetOpenedHook(OnChooserOpened, nullptr);
        ASSERT_EQ(NK_S_OK, AudioEngine_Init());
        ASSERT_EQ(S_OK, Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer)));
        ASSERT_EQ(S_OK, mixer->SetBusCount(0, 0));
        project = Project_Create();
        ASSERT_TRUE(project);
        g_CurrentProject = project;
        previousBox = NkMsgBoxSetNoUIHook(RecordBox);
        g_Boxes.clear();
        while (TrackFx_TakeFaultReport(nullptr)) {
        }
        while (Mixer_TakeFxFault(nullptr) == S_OK) {
        }
    }
    void TearDown() override
    {
        NkMsgBoxSetNoUIHook(previousBox);
        g_CurrentProject = nullptr;
        Project_Destroy(project);
        AudioEngine_Shutdown();
        Model_SetHooks(nullptr);
        mixer->Release();
        PlugInChooser_SetOpenedHook(nullptr, nullptr);
        g_InChooser = nullptr;
        FreePlugInLists();
        PlugInStore_Set(nullptr);
        NkMetric_Close(store);
        NkMetric_DeleteStore(kStoreRoot, kStoreVersion, kStoreSub);
        g_AppFlags &= ~APPF_BYPASSALLFX;
        CoUninitialize();
    }
    // Starts over with an empty project (the files of the last one stay in the folder).
    void FreshProject()
    {
        g_CurrentProject = nullptr;
        Project_Destroy(project);
        project = Project_Create();
        ASSERT_TRUE(project);
        g_CurrentProject = project;
        ++generation;
    }
    // A track playing the float stereo signal for the frames from the time.
    tTRACK* SignalTrack(const wchar_t* name, int64_t frames, const Signal& s, int64_t start = 0, uint16_t bits = 32)
    {
        WavFile f = {WAVE_FORMAT_IEEE_FLOAT, 2, kRate, bits};
        std::wstring path = dir.Path((std::to_wstring(generation) + L"-" + name).c_str());
        WriteWav(path, f, Generate(static_cast<uint32_t>(frames), 2, s));
        tMEDIA* m = nullptr;
        int32_t added = 0;
        EXPECT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &m, 0, &added));
        tTRACK* t = nullptr;
        EXPECT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_AUDIO, -1, nullptr));
        if (!m || !t)
            return nullptr;
        tEVENT* e = nullptr;
        const int64_t length = Time_FromSampleCount(frames, kRate);
        EXPECT_EQ(NK_S_OK, Event_CreateEmpty(&e, project, t, start, length));
        if (!e)
            return nullptr;
        tTAKE source{};
        source.nLength = length;
        EXPECT_EQ(NK_S_OK, Event_AddTake(project, e, m, &source, 0, 1, 1));
        e->dwFlags &= ~EVF_LOOP;
        e->fades.nFadeIn = e->fades.nFadeOut = 0;
        EXPECT_EQ(NK_S_OK, TrackSegments_Build(t, 0));
        return t;
    }
    tFXCHAINENTRY* Add(tTRACK* t, const GUID& clsid, std::initializer_list<float> values = {})
    {
        EXPECT_EQ(NK_S_OK, TrackFx_AddByClsid(t, clsid));
        tFXCHAINENTRY* e = TrackFx_GetAt(t, TrackFx_GetCount(t) - 1);
        DWORD i = 0;
        for (float v : values)
            EXPECT_EQ(S_OK, e->pPlugIn->SetParamValue(i++, v));
        return e;
    }
    // Renders [from, from + frames) to a float WAV; its interleaved stereo samples.
    // A 16-bit render comes back scaled to -1..1.
    std::vector<float> Render(int64_t frames, int64_t from = 0, const wchar_t* name = L"mix.wav", uint16_t bits = 32)
    {
        std::wstring out = dir.Path(name);
        tAUDIORENDERREQUEST q = {Time_FromSampleCount(from, kRate), Time_FromSampleCount(frames, kRate), kRate, 2, bits,
                                 512, out.c_str()};
        uint32_t status = 0;
        EXPECT_EQ(NK_S_OK, AudioRender_ToWave(project, &q, &status));
        std::vector<uint8_t> bytes = fixtures::ReadBytes(out);
        std::vector<float> v;
        for (size_t i = 12; i + 8 <= bytes.size();) {
            uint32_t size = 0;
            memcpy(&size, bytes.data() + i + 4, 4);
            if (memcmp(bytes.data() + i, "data", 4) == 0) {
                const size_t width = bits / 8;
                v.resize(std::min<size_t>(size, bytes.size() - i - 8) / width);
                for (size_t k = 0; k < v.size(); ++k) {
                    const uint8_t* at = bytes.data() + i + 8 + k * width;
                    if (bits == 16) {
                        int16_t x;
                        memcpy(&x, at, 2);
                        v[k] = x / 32768.0f;
                    } else {
                        memcpy(&v[k], at, 4);
                    }
                }
                break;
            }
            i += 8 + size + (size & 1);
        }
        EXPECT_EQ(static_cast<size_t>(frames) * 2, v.size());
        return v;
    }
    static double LevelDb(const std::vector<float>& v, size_t fromFrame, size_t frames)
    {
        return Db(Rms(v.data() + fromFrame * 2, 2, frames));
    }
    // The frame of the largest left sample and that sample.
    static std::pair<int64_t, float> Peak(const std::vector<float>& v, int64_t from, int64_t to)
    {
        std::pair<int64_t, float> best{-1, 0.0f};
        for (int64_t i = from; i < to && static_cast<size_t>(i * 2) < v.size(); ++i)
            if (fabs(v[i * 2]) > fabs(best.second))
                best = {i, v[i * 2]};
        return best;
    }

    INKMixer* mixer = nullptr;
    tPROJECT* project = nullptr;
    PFNNKMSGBOXHOOK previousBox = nullptr;
    HNKMETRIC store = nullptr;
    int generation = 0;
    fixtures::TempDir dir;
};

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

TEST_F(FxRenderTest, AnInsertedAssignableFxIsHeardThroughATracksSendUntilItIsRemoved)
{
    FreshProject();
    ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(project, nullptr)));
    const int64_t frames = 9600, t0 = 2400;
    tTRACK* t = SignalTrack(L"send.wav", frames, Impulse(t0, 0.25));
    ASSERT_NE(nullptr, t);
    t->block.audio.aFxSends[0] = {0x1, 1.0f};   // into the first assignable effect, beside the dry path
    const std::vector<float> dry = Render(frames, 0, L"dry.wav");
    g_InChooser = [](HWND chooser, HWND explorer) {
        plugintest::Pick(explorer, L"Tovin Gain");
        Command(chooser, IDC_CHOOSER_ADD);
        PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDC_CHOOSER_OK, BN_CLICKED), 0);
    };
    ASSERT_EQ(NK_S_OK, AssignableFx_InsertWithChooser(0));
    g_InChooser = nullptr;
    ASSERT_EQ(1, BusModel_GetFxCount(project));
    tMIXERSTRIP* fx = BusModel_GetFxStrip(project, 0);
    ASSERT_NE(nullptr, fx);
    ASSERT_EQ(1, BusFx_GetCount(fx));
    IUnknown* plugIn = BusFx_GetAt(fx, 0);
    INkTrackPlugIn* gain = nullptr;
    ASSERT_EQ(S_OK, plugIn->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&gain)));
    ASSERT_EQ(S_OK, gain->SetParamValue(0, 2.0f));
    gain->Release();
    plugIn->Release();
    const std::vector<float> wet = Render(frames, 0, L"wet.wav");
    const float d = dry[static_cast<size_t>(t0) * 2], w = wet[static_cast<size_t>(t0) * 2];
    EXPECT_GT(d, 0.1f);
    EXPECT_NEAR(0.25f, d, 1e-6f);
    EXPECT_NEAR(0.75f, w, 1e-5f) << "the send is heard through the new strip's gain of 2 beside the dry path";
    // As Remove Assignable FX deletes it.
    ASSERT_EQ(NK_S_OK, BusModel_DeleteStrip(project, 0, STRIPKIND_FX, 1));
    EXPECT_EQ(0, BusModel_GetFxCount(project));
    const std::vector<float> removed = Render(frames, 0, L"removed.wav");
    ASSERT_EQ(dry.size(), removed.size());
    float most = 0;
    size_t where = 0;
    for (size_t i = 0; i < dry.size(); ++i)
        if (fabs(dry[i] - removed[i]) > most) {
            most = fabs(dry[i] - removed[i]);
            where = i;
        }
    EXPECT_LT(most, 1e-6f) << "without the strip only the dry path sounds; at " << where << ": " << dry[where] << " vs "
                           << removed[where];
}

} // namespace
