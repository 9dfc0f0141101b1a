// The fixture of the tests that render mixes through effect chains: a fresh project with the audio
// engine, the enumerated plug-ins, tracks playing generated signals and offline renders read back.
#pragma once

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
#include "transport/transport.h"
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
#include "persist/undo_ids.h"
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


namespace fxrender {

using namespace audiotest;


const double kPi = 3.14159265358979323846;
constexpr uint32_t kRate = 48000;
constexpr int64_t kSecond = 10000000;
constexpr int32_t kDelayLatency = 256;

using Signal = std::function<double(int64_t, int)>;

inline Signal Tone(double amplitude, double hz)
{
    // Both channels get the same value, as the channel argument is unused. At 1000 Hz a period is
    // 48 frames: frame 0 gives 0 and frame 12 gives the full amplitude. The values are captured by
    // copy, so the signal may outlive this call.
    return [=](int64_t i, int) { return amplitude * sin(2 * kPi * hz * i / kRate); };
}

// One frame at the position, the rest silence.
inline Signal Impulse(int64_t at, double value)
{
    return [=](int64_t i, int) { return i == at ? value : 0.0; };
}

// The tests' own store. SetUp deletes it before opening and TearDown after closing, so the plug-in
// data of one test does not reach the next.
const wchar_t kStoreRoot[] = L"Tovin Tests";
const wchar_t kStoreSub[] = L"Plug-In Render";
constexpr uint32_t kStoreVersion = 0x5000086;

// The texts of the message boxes shown since SetUp, in order; RecordBox adds to it.
inline std::vector<std::wstring> g_Boxes;

// What a test does once the chooser is open (inside its loop's first pass).
inline std::function<void(HWND chooser, HWND explorer)> g_InChooser;

// Installed by SetUp for every test, but does nothing until the test fills g_InChooser. A test
// that opens the chooser has to set it first, with steps that also close the window.
inline void OnChooserOpened(HWND chooser, void*)
{
    if (g_InChooser)
        g_InChooser(chooser, GetDlgItem(chooser, IDC_CHOOSER_EXPLORER));
}

// Sent, not posted: the click has been handled when this returns, unlike plugintest::Post.
inline void Command(HWND w, int id)
{
    SendMessageW(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

// Stands in for message boxes, so a render that reports something does not wait for a user. A null
// text is noted as empty, and the code that asked gets OK.
inline int NKCALL RecordBox(const wchar_t* text)
{
    g_Boxes.push_back(text ? text : L"");
    return IDOK;
}

// The test filter's classes (tests/plugins/ds_test_filter.cpp): good, failing, slow, and block
// (works in whole blocks of 300 frames).
inline const GUID kFilterHalf = {0x6A1F0B31, 0x2C44, 0x4D7E, {0x9B, 0x10, 0x51, 0xE2, 0x7C, 0x33, 0x0A, 0x01}};
// These must equal the entries of kClsids in the filter's source, where the last byte is the mode
// plus one.
inline const GUID kFilterFailing = {0x6A1F0B31, 0x2C44, 0x4D7E, {0x9B, 0x10, 0x51, 0xE2, 0x7C, 0x33, 0x0A, 0x02}};
inline const GUID kFilterSlow = {0x6A1F0B31, 0x2C44, 0x4D7E, {0x9B, 0x10, 0x51, 0xE2, 0x7C, 0x33, 0x0A, 0x03}};
inline const GUID kFilterBlock = {0x6A1F0B31, 0x2C44, 0x4D7E, {0x9B, 0x10, 0x51, 0xE2, 0x7C, 0x33, 0x0A, 0x04}};

// Files the test filter in the audio effect filter category of this prefix (or takes it out again,
// as when it is not installed) and lists the plug-ins anew.
inline bool RegisterTestFilter(bool on)
{
    HMODULE dll = LoadLibraryW(L"ds_test_filter.dll");
    auto reg = dll ? reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
                         GetProcAddress(dll, on ? "DllRegisterServer" : "DllUnregisterServer"))
                   : nullptr;
    // False when the DLL or its export was not found, or when the registration itself failed.
    const bool ok = reg && SUCCEEDED(reg());
    int32_t count = 0;
    // The list is made for the enumeration it causes and freed at once. It has to come after the
    // registry change to see it.
    NkPlugIn_FreeList(NkPlugIn_CreateList(&count, 0, 0));
    return ok;
}

// Registers the filter for the length of a scope, so it is taken out again even when an assertion
// leaves the test early. Check ok before relying on the filter.
struct CTestFilterRegistered {
    CTestFilterRegistered() : ok(RegisterTestFilter(true)) {}
    ~CTestFilterRegistered() { RegisterTestFilter(false); }
    bool ok;
};

// Every test gets its own project, engine and plug-in store. A test adds tracks with SignalTrack,
// effects with Add, then calls Render and measures the samples. SetUp goes from the store through
// the engine to the project, and TearDown takes the project away first.
class FxRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Prefs = g_DefaultPrefs;
        CoInitialize(nullptr);
        // The model reaches the engine's track state through these hooks, so they are set before
        // the project and its tracks exist.
        tMODELHOOKS hooks = {};
        hooks.pfnTrackAudioCreate = TrackAudio_CreateEngineState;
        hooks.pfnTrackAudioFree = TrackAudio_FreeEngineState;
        hooks.pfnTrackHoldRendering = TrackAudio_HoldRendering;
        Model_SetHooks(&hooks);
        // An earlier run that broke off may have left its store behind.
        NkMetric_DeleteStore(kStoreRoot, kStoreVersion, kStoreSub);
        ASSERT_EQ(0, NkMetric_Open(&store, kStoreRoot, kStoreVersion, kStoreSub));
        // Set before the enumeration that follows, so that it works with the test's store.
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
        // Faults noted by an earlier test are taken out, from the model's list and then from the
        // mixer's, so a test that counts faults sees its own.
        while (TrackFx_TakeFaultReport(nullptr)) {
        }
        while (Mixer_TakeFxFault(nullptr) == S_OK) {
        }
    }
    void TearDown() override
    {
        NkMsgBoxSetNoUIHook(previousBox);
        g_CurrentProject = nullptr;
        // While the engine and the hooks are still there: the tracks' engine state was made
        // through the hooks and is freed through them.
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
        // A global flag that a test may have set; left on, it would silence the effects of the
        // tests after it.
        g_AppFlags &= ~APPF_BYPASSALLFX;
        CoUninitialize();
    }
    // Starts over with an empty project (the files of the last one stay in the folder).
    void FreshProject()
    {
        // Cleared before the project is destroyed, so the global does not point at a freed one in
        // between.
        g_CurrentProject = nullptr;
        Project_Destroy(project);
        project = Project_Create();
        ASSERT_TRUE(project);
        g_CurrentProject = project;
        // Becomes part of the next file names, so a signal of the same name does not collide with
        // a file of the earlier project.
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
        // EXPECT records a failure and goes on, so null results are caught here before they are
        // used.
        if (!m || !t)
            return nullptr;
        tEVENT* e = nullptr;
        // Frames become the project's time units; the event and its take get the same length, so
        // the event ends with the file.
        const int64_t length = Time_FromSampleCount(frames, kRate);
        EXPECT_EQ(NK_S_OK, Event_CreateEmpty(&e, project, t, start, length));
        if (!e)
            return nullptr;
        tTAKE source{};
        source.nLength = length;
        EXPECT_EQ(NK_S_OK, Event_AddTake(project, e, m, &source, 0, 1, 1));
        // Looping is turned off and both fades are set to zero, so the render holds the signal's
        // own samples, with silence around them.
        e->dwFlags &= ~EVF_LOOP;
        Event_EditFades(e)->nFadeIn = Event_EditFades(e)->nFadeOut = 0;
        // Built last, after the take, the flags and the fades are in place.
        EXPECT_EQ(NK_S_OK, TrackSegments_Build(t, 0));
        return t;
    }
    tFXCHAINENTRY* Add(tTRACK* t, const GUID& clsid, std::initializer_list<float> values = {})
    {
        EXPECT_EQ(NK_S_OK, TrackFx_AddByClsid(t, clsid));
        // The new effect is expected at the end of the chain. The values go to its parameters from
        // index 0 on, in the order given; parameters beyond them keep their defaults.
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
        // Walks the chunks of the WAV file, from behind the 12-byte RIFF header. Each has an
        // 8-byte head of name and size: a format chunk of 16 bytes at 12 puts the next one at 12 +
        // 8 + 16 = 36.
        for (size_t i = 12; i + 8 <= bytes.size();) {
            uint32_t size = 0;
            memcpy(&size, bytes.data() + i + 4, 4);
            if (memcmp(bytes.data() + i, "data", 4) == 0) {
                const size_t width = bits / 8;
                // The size in the file is capped by the bytes that are there, so a truncated file
                // is not read past its end.
                v.resize(std::min<size_t>(size, bytes.size() - i - 8) / width);
                for (size_t k = 0; k < v.size(); ++k) {
                    const uint8_t* at = bytes.data() + i + 8 + k * width;
                    if (bits == 16) {
                        int16_t x;
                        memcpy(&x, at, 2);
                        // Scaled by 32768: -16384 becomes -0.5, and the largest positive sample
                        // stays just below 1.
                        v[k] = x / 32768.0f;
                    } else {
                        memcpy(&v[k], at, 4);
                    }
                }
                break;
            }
            // Chunks are padded to an even length, and the pad byte is not part of the size: a
            // chunk of 5 bytes moves on by 8 + 5 + 1 = 14.
            i += 8 + size + (size & 1);
        }
        // Also the check that a data chunk was found: without one v is empty.
        EXPECT_EQ(static_cast<size_t>(frames) * 2, v.size());
        return v;
    }
    // The bytes of a file rendered into the folder.
    std::vector<uint8_t> Bytes(const wchar_t* name) { return fixtures::ReadBytes(dir.Path(name)); }
    static double LevelDb(const std::vector<float>& v, size_t fromFrame, size_t frames)
    {
        // Measured over both channels; frames become indices by doubling. The range must lie
        // inside v.
        return Db(Rms(v.data() + fromFrame * 2, 2, frames));
    }
    // The frame of the largest left sample and that sample.
    static std::pair<int64_t, float> Peak(const std::vector<float>& v, int64_t from, int64_t to)
    {
        // Stays {-1, 0} when the range is silent or empty. The comparison is strict, so the first
        // of several equal peaks wins, and the sample keeps its sign.
        std::pair<int64_t, float> best{-1, 0.0f};
        for (int64_t i = from; i < to && static_cast<size_t>(i * 2) < v.size(); ++i)
            if (fabs(v[i * 2]) > fabs(best.second))
                best = {i, v[i * 2]};
        return best;
    }

    INKMixer* mixer = nullptr;
    tPROJECT* project = nullptr;
    // The hook that was in place before SetUp, given back in TearDown.
    PFNNKMSGBOXHOOK previousBox = nullptr;
    HNKMETRIC store = nullptr;
    int generation = 0;
    // Holds the generated signals and the renders. A second render under the same name goes to the
    // same path, so pass different names to compare files.
    fixtures::TempDir dir;
};

} // namespace fxrender
