// The engine against what could spoil a live mix: a plug-in or a float file that gives NaN or
// infinity is silence on the null device exactly as in an offline render, and ten thousand edits
// of playing tracks (events, takes, envelopes, effect chains, tracks) made on the user-interface
// thread while the transport plays leave no fault behind and a track nobody edits sounding as it
// renders offline. What the engine gives the master is read at its host callback: the tracks'
// block and the master's block after its effects.
#include "transport_fixture.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "../audio/audio_fixtures.h"
#include "../audio/test_plugins.h"
#include "audio/audio_engine.h"
#include "audio/engine/engine_host.h"
#include "audio/engine/render_file.h"
#include "audio/engine/track_fx.h"
#include "audio/io/audio_reader.h"
#include "audio/mix/track_render_guard.h"
#include "framework/helpers.h"
#include "framework/mem.h"
#include "include/envelope.h"
#include "include/prefs.h"
#include "media/media.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/strip_data.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/event.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/segments.h"
#include "model/take.h"
#include "model/track.h"
#include "model/track_fx.h"
#include "nkfxfault.h"
#include "nklist.h"
#include "nkplugin.h"
#include "project.h"
#include "track.h"
#include "transport/transport.h"

using namespace transporttest;
using audiotest::CBadOutputPlugIn;

namespace {

constexpr int64_t kSecond = 10000000;
const double kPi = 3.14159265358979323846;

// The master's blocks by their first frame: what the tracks gave it, and what it holds after its
// effects.
struct Capture {
    std::map<int64_t, std::vector<float>> tracks, master;
};

std::mutex g_CaptureLock;
Capture g_Capture;

int32_t NKCALL CaptureHost(tMIXBLOCK* b, int32_t code, void* ref, int32_t index, float* dst, int32_t count,
                           float* dst2, int32_t extra)
{
    const bool master = b && index == 0 && dst && count > 0 && b->wfx.nChannels == 2;
    if (master && code == HOSTMSG_BUSSTAGE) {
        std::lock_guard<std::mutex> hold(g_CaptureLock);
        g_Capture.master[b->nPosition].assign(dst, dst + 2 * static_cast<size_t>(count));
    }
    const int32_t r = AudioEngine_HostCallback(b, code, ref, index, dst, count, dst2, extra);
    if (master && code == HOSTMSG_TRACKBLOCK) {
        std::lock_guard<std::mutex> hold(g_CaptureLock);
        std::vector<float>& v = g_Capture.tracks[b->nPosition];
        v.assign(dst, dst + 2 * static_cast<size_t>(count));
        if (r == NKHOST_SILENT)
            std::fill(v.begin(), v.end(), 0.0f);
    }
    return r;
}

Capture TakeCapture()
{
    std::lock_guard<std::mutex> hold(g_CaptureLock);
    Capture c = std::move(g_Capture);
    g_Capture = Capture();
    return c;
}

// The blocks of one capture laid end to end from frame 0 (blocks before it are left out); false
// when a frame in [0, frames) is missing.
bool Flatten(const std::map<int64_t, std::vector<float>>& blocks, int64_t frames, std::vector<float>* out)
{
    out->assign(static_cast<size_t>(frames) * 2, std::numeric_limits<float>::quiet_NaN());
    std::vector<bool> seen(static_cast<size_t>(frames), false);
    for (const auto& [at, v] : blocks)
        for (size_t i = 0; i < v.size() / 2; ++i) {
            const int64_t f = at + static_cast<int64_t>(i);
            if (f < 0 || f >= frames)
                continue;
            (*out)[static_cast<size_t>(f) * 2] = v[i * 2];
            (*out)[static_cast<size_t>(f) * 2 + 1] = v[i * 2 + 1];
            seen[static_cast<size_t>(f)] = true;
        }
    return std::find(seen.begin(), seen.end(), false) == seen.end();
}

// How many frames from frame 0 on the capture holds without a gap.
int64_t CoveredFrames(const std::map<int64_t, std::vector<float>>& blocks)
{
    int64_t end = 0;
    for (const auto& [at, v] : blocks) {
        if (at > end)
            break;
        end = std::max(end, at + static_cast<int64_t>(v.size() / 2));
    }
    return end;
}

::testing::AssertionResult SameSamples(const std::vector<float>& live, const std::vector<float>& offline)
{
    if (live.size() != offline.size())
        return ::testing::AssertionFailure() << live.size() << " samples live, " << offline.size() << " offline";
    int wrong = 0;
    ::testing::AssertionResult r = ::testing::AssertionSuccess();
    for (size_t i = 0; i < live.size(); ++i) {
        if (!std::isfinite(live[i]) || !(fabsf(live[i] - offline[i]) <= 1e-6f)) {
            if (wrong == 0)
                r = ::testing::AssertionFailure();
            if (++wrong <= 5)
                r << "frame " << i / 2 << " channel " << i % 2 << ": " << live[i] << " live, " << offline[i]
                  << " offline; ";
        }
    }
    if (wrong > 5)
        r << wrong << " samples differ";
    return r;
}

// A slow plug-in that passes its block on and notes a call that comes, or is still running, after
// its last reference went: the engine must never run a plug-in the chain has let go of. Its memory
// stays until the test ends, so such a call is counted rather than crashing.
class CWatchedPlugIn final : public audiotest::CTestPlugIn {
public:
    HRESULT STDMETHODCALLTYPE Process(float*, DWORD, DWORD) override
    {
        bool gone = Released();
        // A fifth of a millisecond of work: edits of the track meet the engine inside it.
        LARGE_INTEGER f, start, now;
        QueryPerformanceFrequency(&f);
        QueryPerformanceCounter(&start);
        do
            QueryPerformanceCounter(&now);
        while ((now.QuadPart - start.QuadPart) * 5000 < f.QuadPart);
        gone = gone || Released();
        if (gone)
            ++callsAfterRelease;
        return S_OK;
    }
    static inline std::atomic<int> callsAfterRelease{0};

protected:
    void LastReleased() override {}
};

class EngineEditsTest : public TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        mixer->SetHost(CaptureHost, 0);
        TakeCapture();
        while (TrackFx_TakeFaultReport(nullptr)) {
        }
    }
    void TearDown() override
    {
        INKMixerStrip* master = nullptr;
        if (SUCCEEDED(mixer->FindStrip(&master, NKSTRIP_MASTER, 0)) && master) {
            master->RemoveAllFx();
            master->Release();
        }
        TransportTest::TearDown();
    }
    // A stereo float file of the signal (or of 64-bit samples), opened in the project's pool.
    tMEDIA* Media(const wchar_t* name, int64_t frames, const std::function<double(int64_t, int)>& at,
                  uint16_t bits = 32)
    {
        audiotest::WavFile f = {WAVE_FORMAT_IEEE_FLOAT, 2, kRate, bits};
        const std::wstring path = dir.Path(name);
        audiotest::WriteWav(path, f, audiotest::Generate(static_cast<uint32_t>(frames), 2, at));
        tMEDIA* m = nullptr;
        int32_t added = 0;
        EXPECT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &m, 0, &added));
        return m;
    }
    // An event of the media's first frames at the time, without fades; null on failure.
    tEVENT* AddEvent(tTRACK* t, tMEDIA* m, int64_t start, int64_t frames)
    {
        tEVENT* e = nullptr;
        const int64_t length = Time_FromSampleCount(frames, kRate);
        if (Event_CreateEmpty(&e, project, t, start, length) != NK_S_OK || !e)
            return nullptr;
        tTAKE source{};
        source.nLength = length;
        if (Event_AddTake(project, e, m, &source, 0, 1, 1) != NK_S_OK)
            return nullptr;
        e->dwFlags &= ~EVF_LOOP;
        Event_EditFades(e)->nFadeIn = Event_EditFades(e)->nFadeOut = 0;
        return e;
    }
    tTRACK* TrackOf(tMEDIA* m, int64_t frames)
    {
        tTRACK* t = AddTrack();
        if (!t || !AddEvent(t, m, 0, frames))
            return nullptr;
        EXPECT_EQ(NK_S_OK, TrackSegments_Build(t, 0));
        return t;
    }
    // Plays [0, frames) on the null device and waits until the run has ended.
    void Play(int64_t frames)
    {
        ASSERT_EQ(NK_S_OK, Transport_Play(project, 0, Time_FromSampleCount(frames, kRate), -1, -1, 0, 1.0));
        ASSERT_TRUE(PumpUntil([] { return Transport_IsPlaying(); }, 5000));
        ASSERT_TRUE(PumpUntil([] { return !Transport_IsPlaying() && !Transport_IsStopPending(); },
                              static_cast<DWORD>(frames * 1000 / kRate) + 20000));
    }
    // The same range rendered offline, at the live block size.
    void RenderOffline(int64_t frames)
    {
        const std::wstring out = dir.Path(L"offline.wav");
        tAUDIORENDERREQUEST q = {0, Time_FromSampleCount(frames, kRate), kRate, 2, 32, kBlock, out.c_str()};
        uint32_t status = 0;
        ASSERT_EQ(NK_S_OK, AudioRender_ToWave(project, &q, &status));
    }
    // A watched plug-in first in the track's chain, which holds its last reference.
    NKRESULT Watch(tTRACK* t)
    {
        watched.push_back(std::make_unique<CWatchedPlugIn>());
        const NKRESULT hr = TrackFx_InsertInstance(project, t, watched.back().get(), CLSID_NkGainPlugIn, 0, 0, 0);
        watched.back()->Release();
        return hr;
    }

    // Freed after the project (whose chains may still hold some).
    std::vector<std::unique_ptr<CWatchedPlugIn>> watched;
};

// Live as offline: the plug-in's NaN block is silence and the plug-in is out of the run with one
// report; the file's NaN and infinities are zeros; the master's equaliser after both stays clean,
// so the clean track is heard throughout.
TEST_F(EngineEditsTest, NonFiniteSamplesAreSilenceOnTheNullDeviceAsOffline)
{
    const int64_t frames = kRate / 2;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    tTRACK* spoilt = TrackOf(Media(L"tone.wav", frames, [](int64_t i, int) { return 0.25 * sin(2 * kPi * 1000 * i / kRate); }),
                             frames);
    ASSERT_NE(nullptr, spoilt);
    ASSERT_NE(nullptr, TrackOf(Media(L"holes.wav", frames,
                                     [&](int64_t i, int ch) {
                                         if (i == 2000 && ch == 0)
                                             return nan;
                                         if (i == 9000 || i == 20001)
                                             return ch ? -inf : inf;
                                         return 0.25 * sin(2 * kPi * 440 * i / kRate);
                                     }),
                               frames));
    auto* entry = static_cast<tFXCHAINENTRY*>(Mem_Alloc(sizeof(tFXCHAINENTRY)));
    ASSERT_NE(nullptr, entry);
    memset(entry, 0, sizeof(*entry));
    entry->pPlugIn = new CBadOutputPlugIn(CBadOutputPlugIn::ONE_NAN);
    wcscpy(entry->szName, L"Spoiler");
    ASSERT_GE(NkList_InsertList(spoilt->block.audio.pFxChain, 0, &entry, 1), 0);
    ASSERT_EQ(S_OK, audiotest::SetMasterEqualiser(mixer));

    struct Run {
        std::vector<float> tracks, master;
    } runs[2];
    for (int offline = 0; offline < 2; ++offline) {
        SCOPED_TRACE(offline ? "offline" : "live");
        CBadOutputPlugIn::calls = 0;
        const int32_t cleared = AudioReader_GetClearedSamples();
        if (offline)
            RenderOffline(frames);
        else
            Play(frames);
        const Capture c = TakeCapture();
        ASSERT_TRUE(Flatten(c.tracks, frames, &runs[offline].tracks));
        ASSERT_TRUE(Flatten(c.master, frames, &runs[offline].master));
        EXPECT_EQ(1, CBadOutputPlugIn::calls.load()) << "out of the run after its first block";
        tFXFAULTREPORT r = {};
        ASSERT_TRUE(TrackFx_TakeFaultReport(&r));
        EXPECT_EQ(static_cast<uint32_t>(NKFXFAULT_NONFINITE), r.dwKind);
        EXPECT_FALSE(TrackFx_TakeFaultReport(nullptr)) << "one report";
        if (!offline) {
            EXPECT_GE(AudioReader_GetClearedSamples(), cleared + 5) << "the file's samples, as they were read";
        }
        for (float v : runs[offline].master)
            ASSERT_TRUE(std::isfinite(v));
        // The clean track is heard everywhere, also in the block the plug-in spoilt.
        double energy = 0;
        for (size_t i = 0; i < static_cast<size_t>(kBlock) * 2; ++i)
            energy += runs[offline].master[i] * runs[offline].master[i];
        EXPECT_GT(energy, 1.0) << "the first block holds the clean track";
    }
    EXPECT_TRUE(SameSamples(runs[0].tracks, runs[1].tracks));
    EXPECT_TRUE(SameSamples(runs[0].master, runs[1].master));
}

// Ten thousand edits of two playing tracks and of tracks added and removed while the transport
// plays, made on this (the user-interface) thread as the commands make them: no track read faults,
// nothing crashes, and the track nobody edits reaches the master exactly as it renders offline.
TEST_F(EngineEditsTest, EditsWhilePlayingLeaveAnUntouchedTrackAsItRendersOffline)
{
    constexpr int kEdits = 10000;
    constexpr int kEditsPerCycle = 10;   // spread over a thousand of the engine's cycles
    // Long enough for the edits on a busy machine; the run stops once they are done.
    const int64_t frames = 60 * static_cast<int64_t>(kRate);
    // Noise, so that a frame out of place shows.
    auto noise = [](int64_t i, int ch) {
        uint32_t x = static_cast<uint32_t>(i * 2 + ch) * 2654435761u;
        x ^= x >> 13;
        x *= 0x5bd1e995u;
        x ^= x >> 15;
        return (static_cast<double>(x & 0xFFFF) / 32768.0 - 1.0) * 0.2;
    };
    tTRACK* untouched = TrackOf(Media(L"untouched.wav", frames, noise), frames);
    ASSERT_NE(nullptr, untouched);
    project->audio.nBusCount = 1;
    ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(project, nullptr)));
    const int64_t shortFrames = kRate;
    tMEDIA* a = Media(L"a.wav", shortFrames, [](int64_t i, int) { return 0.2 * sin(2 * kPi * 300 * i / kRate); });
    tMEDIA* b = Media(L"b.wav", shortFrames, [](int64_t i, int) { return 0.2 * sin(2 * kPi * 700 * i / kRate); });
    ASSERT_TRUE(a && b);
    // The edited tracks play into bus A: the master's track block is the untouched track alone.
    std::vector<tTRACK*> edited;
    for (int k = 0; k < 2; ++k) {
        tTRACK* t = AddTrack();
        ASSERT_NE(nullptr, t);
        t->block.audio.nOutputBus = 1;
        for (int j = 0; j < 8; ++j)
            ASSERT_NE(nullptr, AddEvent(t, j % 2 ? b : a, j * 2 * kSecond + k * kSecond / 3, shortFrames));
        ASSERT_EQ(NK_S_OK, TrackSegments_Build(t, 0));
        ASSERT_EQ(NK_S_OK, Watch(t));
        edited.push_back(t);
    }
    const int32_t faults = Track_GetRenderFaultCount();
    CWatchedPlugIn::callsAfterRelease = 0;

    ASSERT_EQ(NK_S_OK, Transport_Play(project, 0, Time_FromSampleCount(frames, kRate), -1, -1, 0, 1.0));
    ASSERT_TRUE(PumpUntil([] { return Transport_IsPlaying(); }, 5000));
    uint32_t seed = 12345;
    auto random = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const int64_t span = Time_FromSampleCount(frames, kRate);
    tTRACK* extra = nullptr;   // a track added while playing, removed again later
    int done = 0;
    for (; done < kEdits && Transport_IsPlaying(); ++done) {
        tTRACK* t = edited[random(2)];
        const int32_t n = Track_GetEventCount(t);
        tEVENT* e = n ? Track_GetEvent(t, static_cast<int32_t>(random(static_cast<uint32_t>(n)))) : nullptr;
        const int64_t at = static_cast<int64_t>(random(1000)) * (span / 1000);
        switch (done % 11) {
        case 0:
        case 1:
            if (n < 40)
                AddEvent(t, random(2) ? a : b, at, shortFrames / (1 + random(4)));
            TrackSegments_Build(t, 0);
            break;
        case 2:
            if (n > 4)
                Track_DeleteEventAt(project, t, static_cast<int32_t>(random(static_cast<uint32_t>(n))), 0, 1);
            break;
        case 3:
            if (e) {
                const int64_t from = e->nStart;
                Event_SetStart(project, e, at, nullptr, 0);
                TrackSegments_Update(t, std::min(from, at), std::max(from, at) + e->nLength);
            }
            break;
        case 4:
            if (e && e->nLength > kSecond / 10) {
                Event_TrimEnd(project, e, e->nStart + e->nLength / 2);
                TrackSegments_Build(t, 0);
            }
            break;
        case 5:
            if (e && e->nLength > kSecond / 10) {
                Event_Split(project, e, e->nStart + e->nLength / 2, 0, 0, nullptr, nullptr, 0, 0);
                TrackSegments_Build(t, 0);
            }
            break;
        case 6:
            // A second take made active, or the active one deleted.
            if (e && Event_GetTakeCount(e) < 2) {
                tTAKE source{};
                source.nLength = e->nLength;
                Event_AddTake(project, e, random(2) ? a : b, &source, 0, 1, 1);
            } else if (e) {
                Event_DeleteTake(project, e, e->pActiveTake);
                if (Event_GetTakeCount(e) > 0)
                    Event_SetActiveTake(project, e, 0);
            }
            TrackSegments_Build(t, 0);
            break;
        case 7: {
            CProjectLock lock(project, 1);
            if (tENVELOPE* v = EnvelopeSet_Find(&t->envelopes, ENVKIND_VOLUME)) {
                if (Envelope_GetCount(v) > 8) {
                    EnvelopeSet_RemoveKind(&t->envelopes, nullptr, ENVKIND_VOLUME);
                } else {
                    Envelope_InsertPoint(&t->envelopes, v, at, 0.25f + random(100) / 200.0f, 0);
                    Envelope_Publish(v);
                }
            } else {
                const tNKENVELOPE_PT point = {};
                EnvelopeSet_CreateEnvelope(&t->envelopes, 0, ENVSET_SPAN_TRACK, 0.0f, 4.0f, 1.0f, ENVKIND_VOLUME, 1,
                                           &point);
            }
            break;
        }
        case 8:
            if (TrackFx_GetCount(t) >= 3) {
                TrackFx_Remove(project, t, static_cast<int32_t>(random(3)), 0);
            } else if (random(2)) {
                TrackFx_AddByClsid(t, random(2) ? CLSID_NkGainPlugIn : CLSID_NkEqPlugIn);
            } else {
                Watch(t);
            }
            break;
        case 9:
            if (TrackFx_GetCount(t) > 1)
                TrackFx_MoveByOne(t, 1, 1);
            break;
        case 10:
            // A track comes and goes at the top of the list, moving the others under the engine.
            if (!extra) {
                if (Track_Create(&extra, project, TRACKTYPE_AUDIO, 0, L"Extra") == NK_S_OK && extra) {
                    extra->block.audio.nOutputBus = 1;
                    AddEvent(extra, a, at, shortFrames);
                    TrackSegments_Build(extra, 0);
                }
            } else if (random(4) == 0) {
                Track_Remove(project, extra, 0);
                extra = nullptr;
            }
            break;
        }
        if (done % kEditsPerCycle == kEditsPerCycle - 1) {
            const int32_t cycle = AudioEngine_GetCycleCount();
            PumpUntil([&] { return AudioEngine_GetCycleCount() != cycle || !Transport_IsPlaying(); }, 2000);
        }
    }
    EXPECT_EQ(kEdits, done) << "the run ended before the edits did";
    Transport_StopAny(project, -1);
    ASSERT_TRUE(PumpUntil([] { return !Transport_IsPlaying() && !Transport_IsStopPending(); }, 60000));
    EXPECT_EQ(0, AudioEngine_GetRunFaultCount()) << "the engine's report of the run";
    EXPECT_EQ(faults, Track_GetRenderFaultCount()) << "no read of a track faulted";
    EXPECT_EQ(0, CWatchedPlugIn::callsAfterRelease.load()) << "a plug-in ran after the chain let go of it";
    Capture live = TakeCapture();
    // What played before the stop: every block of it reached the master.
    const int64_t played = std::min(frames, CoveredFrames(live.tracks));
    ASSERT_GT(played, static_cast<int64_t>(kRate)) << "the run played";
    std::vector<float> heard, rendered;
    ASSERT_TRUE(Flatten(live.tracks, played, &heard));

    RenderOffline(played);
    Capture offline = TakeCapture();
    ASSERT_TRUE(Flatten(offline.tracks, played, &rendered));
    EXPECT_TRUE(SameSamples(heard, rendered));
}

} // namespace

namespace {

// Halves every sample it is given.
class CHalvingPlugIn final : public audiotest::CTestPlugIn {
public:
    HRESULT STDMETHODCALLTYPE Process(float* samples, DWORD frames, DWORD channels) override
    {
        for (DWORD i = 0; i < frames * channels; ++i)
            samples[i] *= 0.5f;
        return S_OK;
    }
};

double BlockRms(const std::vector<float>& v)
{
    double sum = 0;
    for (float x : v)
        sum += static_cast<double>(x) * x;
    return v.empty() ? 0.0 : sqrt(sum / static_cast<double>(v.size()));
}

} // namespace

// The test filter of tests/plugins/ds_test_filter.cpp that halves the signal.
const GUID kFilterHalf = {0x6A1F0B31, 0x2C44, 0x4D7E, {0x9B, 0x10, 0x51, 0xE2, 0x7C, 0x33, 0x0A, 0x01}};

// Files the test filter in this prefix's audio effect filter category for a scope.
class CTestFilterRegistered {
public:
    CTestFilterRegistered() : ok(Call("DllRegisterServer")) {}
    ~CTestFilterRegistered() { Call("DllUnregisterServer"); }
    bool ok;

private:
    static bool Call(const char* name)
    {
        HMODULE dll = LoadLibraryW(L"ds_test_filter.dll");
        auto fn = dll ? reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(GetProcAddress(dll, name)) : nullptr;
        const bool ok = fn && SUCCEEDED(fn());
        int32_t count = 0;
        NkPlugIn_FreeList(NkPlugIn_CreateList(&count, 0, 0));
        return ok;
    }
};

// A plug-in put into a playing track's chain and its live graph built anew: the run goes on without
// a fault, the blocks before the edit are heard as they were and those after it through the new
// chain; the graph counts the running plug-in while the transport plays and is gone after. The
// same for a DirectShow filter, which runs in a filter graph of its own.
class LiveGraphTest : public EngineEditsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LiveGraphTest, ARebuiltLiveGraphIsHeardWhilePlaying)
{
    const bool filter = GetParam();
    CTestFilterRegistered registered;
    ASSERT_TRUE(registered.ok);
    const int64_t frames = 4 * static_cast<int64_t>(kRate);
    tTRACK* t = TrackOf(Media(L"steady.wav", frames, [](int64_t i, int) { return 0.25 * sin(2 * kPi * 1000 * i / kRate); }),
                        frames);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(NK_S_OK, TrackFx_RebuildLiveGraph(project, t)) << "nothing plays: nothing to build";
    EXPECT_EQ(0, TrackFx_CountGraphPlugIns(t));
    const int32_t faults = Track_GetRenderFaultCount();
    ASSERT_EQ(NK_S_OK, Transport_Play(project, 0, Time_FromSampleCount(frames, kRate), -1, -1, 0, 1.0));
    ASSERT_TRUE(PumpUntil([] { return Transport_IsPlaying(); }, 5000));
    // Half a second heard dry first.
    ASSERT_TRUE(PumpUntil(
        [] {
            std::lock_guard<std::mutex> hold(g_CaptureLock);
            return CoveredFrames(g_Capture.tracks) >= kRate / 2;
        },
        20000));
    int64_t editAt;
    {
        std::lock_guard<std::mutex> hold(g_CaptureLock);
        editAt = CoveredFrames(g_Capture.tracks);
    }
    if (filter) {
        CProjectLock lock(project, 1);
        ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(project, t, kFilterHalf, 0, 0));
    } else {
        auto* halving = new CHalvingPlugIn;
        {
            CProjectLock lock(project, 1);
            ASSERT_EQ(NK_S_OK, TrackFx_InsertInstance(project, t, halving, CLSID_NkGainPlugIn, 0, -1, 0));
        }
        halving->Release();
    }
    ASSERT_TRUE(Transport_IsPlaying()) << "the edit came within the run";
    EXPECT_EQ(NK_S_OK, TrackFx_RebuildLiveGraph(project, t));
    EXPECT_EQ(1, TrackFx_CountGraphPlugIns(t)) << "started by the build";
    ASSERT_TRUE(PumpUntil([] { return !Transport_IsPlaying() && !Transport_IsStopPending(); }, 60000));
    EXPECT_EQ(0, TrackFx_CountGraphPlugIns(t)) << "no graph once the run has ended";
    EXPECT_EQ(faults, Track_GetRenderFaultCount());
    EXPECT_FALSE(TrackFx_TakeFaultReport(nullptr));

    const Capture c = TakeCapture();
    const double full = 0.25 / sqrt(2.0);
    int before = 0, after = 0;
    for (const auto& [at, block] : c.tracks) {
        if (at < 0 || at + kBlock > frames - kRate / 10)
            continue;
        const double rms = BlockRms(block);
        if (at + kBlock <= editAt) {
            EXPECT_NEAR(full, rms, 0.01) << "dry block at " << at;
            ++before;
        } else if (at >= editAt + kRate) {
            EXPECT_NEAR(full / 2, rms, 0.01) << "block through the new chain at " << at;
            ++after;
        }
    }
    EXPECT_GT(before, 10);
    EXPECT_GT(after, 100);
    TrackFx_Clear(t);
}

INSTANTIATE_TEST_SUITE_P(PlugInAndFilter, LiveGraphTest, ::testing::Values(false, true));

namespace {

// The test filter's classes that throw (a C++ exception of their own compiler) and raise a code of
// their own from every block.
const GUID kFilterThrowing = {0x6A1F0B31, 0x2C44, 0x4D7E, {0x9B, 0x10, 0x51, 0xE2, 0x7C, 0x33, 0x0A, 0x05}};
const GUID kFilterRaising = {0x6A1F0B31, 0x2C44, 0x4D7E, {0x9B, 0x10, 0x51, 0xE2, 0x7C, 0x33, 0x0A, 0x06}};

LONG TakeFilterBlocks()
{
    HMODULE dll = GetModuleHandleW(L"ds_test_filter.dll");
    auto take = dll ? reinterpret_cast<LONG(STDAPICALLTYPE*)()>(GetProcAddress(dll, "TestFilter_TakeBlocks")) : nullptr;
    return take ? take() : -1;
}

} // namespace

// A filter that throws while the transport plays, in a track's chain, a bus's or the master's: the
// run plays on to its end with the filter left out after its first block, the mix is heard as it
// was without it, and one report waits.
TEST_F(EngineEditsTest, AFilterThatThrowsWhilePlayingIsLeftOutWithOneReport)
{
    CTestFilterRegistered registered;
    ASSERT_TRUE(registered.ok);
    const int64_t frames = static_cast<int64_t>(kRate);
    const struct {
        const char* label;
        int32_t stripKind;   // -1 the track's own chain
        int32_t stripIndex;
        const GUID* clsid;
    } cases[] = {
        {"a track, throwing", -1, 0, &kFilterThrowing},
        {"a track, raising", -1, 0, &kFilterRaising},
        {"bus A, throwing", STRIPKIND_BUS, 1, &kFilterThrowing},
        {"the master, raising", STRIPKIND_MASTER, 0, &kFilterRaising},
    };
    project->audio.nBusCount = 1;
    ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(project, nullptr)));
    tTRACK* t = TrackOf(Media(L"steady.wav", frames, [](int64_t i, int) { return 0.25 * sin(2 * kPi * 1000 * i / kRate); }),
                        frames);
    ASSERT_NE(nullptr, t);
    // One run over the whole track, its master blocks by position as RMS.
    auto play = [&](std::map<int64_t, double>* rms) {
        TakeCapture();
        ASSERT_EQ(NK_S_OK, Transport_Play(project, 0, Time_FromSampleCount(frames, kRate), -1, -1, 0, 1.0));
        ASSERT_TRUE(PumpUntil([] { return Transport_IsPlaying(); }, 5000));
        ASSERT_TRUE(PumpUntil([] { return !Transport_IsPlaying() && !Transport_IsStopPending(); }, 60000));
        for (const auto& [at, block] : TakeCapture().master)
            if (at >= kRate / 10 && at + kBlock <= frames - kRate / 10)
                (*rms)[at] = BlockRms(block);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        t->block.audio.nOutputBus = c.stripKind == STRIPKIND_BUS ? c.stripIndex : 0;
        std::map<int64_t, double> dry, heard;
        play(&dry);
        tMIXERSTRIP* strip = c.stripKind < 0 ? nullptr : BusModel_FindStrip(project, c.stripKind, c.stripIndex);
        if (strip) {
            ASSERT_EQ(NK_S_OK, BusFx_Insert(project, strip, *c.clsid, -1, 0, 0));
        } else {
            CProjectLock lock(project, 1);
            ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(project, t, *c.clsid, 0, 0));
        }
        while (Mixer_TakeFxFault(nullptr) == S_OK) {
        }
        (void)TakeFilterBlocks();
        play(&heard);
        EXPECT_EQ(1, TakeFilterBlocks()) << "called once, then left out of the run";
        const int trackReports = TrackFx_TakeFaultReport(nullptr) ? 1 + (TrackFx_TakeFaultReport(nullptr) ? 1 : 0) : 0;
        int stripReports = 0;
        while (Mixer_TakeFxFault(nullptr) == S_OK)
            ++stripReports;
        EXPECT_EQ(strip ? 0 : 1, trackReports);
        EXPECT_EQ(strip ? 1 : 0, stripReports);
        int compared = 0;
        for (const auto& [at, rms] : heard) {
            const auto was = dry.find(at);
            if (was == dry.end())
                continue;
            EXPECT_NEAR(was->second, rms, 0.01) << "block at " << at << " as it was without the filter";
            compared += was->second > 0.05 ? 1 : 0;
        }
        EXPECT_GT(compared, 10) << "sounding blocks compared";
        if (strip)
            strip->pEngine->RemoveAllFx();
        else
            TrackFx_Clear(t);
    }
}
