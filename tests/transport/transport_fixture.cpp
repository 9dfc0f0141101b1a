/*
 * Plays the part of the application around the transport, on the test's own thread. The transport
 * calls back through plain function pointers, so what the hooks need sits in file-level variables
 * that SetUp fills and TearDown clears. Notices are posted to a message-only window and periodic
 * work waits in a single slot; both run when a test pumps, so a test that doesn't pump sees no
 * effect of either. Host messages take another path: LoggingHost notes each code under a lock and
 * hands the call on to the engine.
 */
#include "transport_fixture.h"

#include <stdio.h>

#include "audio/audio_engine.h"
#include "audio/engine/engine_host.h"
#include "audio/engine/track_fx.h"
#include "include/prefs.h"
#include "media/media.h"
#include "model/event.h"
#include "model/take.h"
#include "model/app_state.h"
#include "model/model_hooks.h"
#include "model/project.h"
#include "model/track.h"
#include "nkerror.h"
#include "project.h"
#include "nkmidi.h"
#include "transport/extctl.h"
#include "transport/midi_sync.h"
#include "transport/transport.h"
#include "transport/transport_hooks.h"

namespace transporttest {

// Static because the hooks below are lambdas without captures and can't reach the running fixture.
// SetUp replaces it, so entries don't carry over from one test to the next.
ViewLog TransportTest::s_View;

namespace {

std::mutex g_HostLock;
std::vector<int32_t> g_HostCodes;
PFNTRANSPORTPERIODIC g_PeriodicFn;
void* g_PeriodicData;
DWORD g_PeriodicDue;
DWORD g_PeriodicMs;
HWND g_Frame;
std::vector<std::wstring>* g_Boxes;
// A made-up address: the hooks ignore the view they are passed, and nothing here reads through
// this pointer.
tTRACKVIEW* const kView = reinterpret_cast<tTRACKVIEW*>(0x1000);

int32_t NKCALL LoggingHost(tMIXBLOCK* b, int32_t code, void* ref, int32_t index, float* dst, int32_t count,
                           float* dst2, int32_t extra)
{
    {
        // The lock covers just the append and is released before the engine's callback runs, so a
        // test reading the codes doesn't wait for that callback.
        std::lock_guard<std::mutex> hold(g_HostLock);
        g_HostCodes.push_back(code);
    }
    return AudioEngine_HostCallback(b, code, ref, index, dst, count, dst2, extra);
}

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case TRANSPORTMSG_STOPREQUEST:
        Transport_StopPlayback(g_CurrentProject, -1, -1);
        return 0;
    case TRANSPORTMSG_PLAYSTATE:
        Transport_OnPlayStateMsg(wParam);
        return 0;
    case TRANSPORTMSG_STOPPED:
        Transport_OnStopped(wParam, lParam);
        return 0;
    case TRANSPORTMSG_RECORDSTARTED:
        Transport_OnRecordStarted(wParam, lParam);
        return 0;
    case TRANSPORTMSG_ENGINEERROR:
        Transport_OnEngineErrorMsg(wParam, lParam);
        return 0;
    case TRANSPORTMSG_PREVIEWSTATE:
        Transport_OnPreviewStarted(wParam);
        return 0;
    case TRANSPORTMSG_PREVIEWSTOP:
        Transport_OnPreviewStopped(wParam, lParam);
        return 0;
    case EXTCTLMSG_REQUEST:
        ExtCtl_RunQueuedRequest(wParam, lParam);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

void InstallHooks()
{
    tTRANSPORTHOOKS h = {};
    h.pfnFrameWindow = [] { return g_Frame; };
    h.pfnSetPeriodic = [](PFNTRANSPORTPERIODIC fn, DWORD ms, void* data) {
        // A second callback is refused with 0 while one is held, but a null fn passes this check
        // and empties the slot. The due time below is set to now, so a new callback runs on the
        // next pump pass, not after ms.
        if (fn && g_PeriodicFn)
            return 0;
        g_PeriodicFn = fn;
        g_PeriodicData = data;
        g_PeriodicMs = ms;
        g_PeriodicDue = GetTickCount();
        return 1;
    };
    h.pfnGetPeriodic = [] { return g_PeriodicFn; };
    h.pfnEnableAutoSave = [](int on) { return on; };
    h.pfnErrorBox = [](HWND, UINT, int context, int32_t result, const wchar_t*, int) {
        wchar_t text[64];
        // Context 3 with result 0x80004005 is logged as "3:80004005".
        swprintf(text, 64, L"%d:%08X", context, static_cast<unsigned>(result));
        if (g_Boxes)
            g_Boxes->push_back(text);
    };
    h.pfnMainView = [] { return kView; };
    h.pfnBeginPlayback = [](tTRACKVIEW*, int64_t t) {
        TransportTest::s_View.calls.push_back("begin@" + std::to_string(t));
    };
    h.pfnEndPlayback = [](tTRACKVIEW*) { TransportTest::s_View.calls.push_back("end"); };
    h.pfnSetPlayPosition = [](tTRACKVIEW*, int64_t t) { TransportTest::s_View.positions.push_back(t); };
    h.pfnGetCursor = [](tTRACKVIEW*) { return TransportTest::s_View.cursor; };
    Transport_SetHooks(&h);
}

} // namespace

// The order matters: the pairs exist before the ports are enumerated, and the flags are set before
// ApplyPortEnables acts on them. Any failing step gives null. The pointer returned is borrowed, so
// the caller must not release it.
CMidiSyncEngine* OpenLoopbackEngine(std::initializer_list<const wchar_t*> names)
{
    for (const wchar_t* name : names)
        if (NkMidi_OpenLoopback(name) != S_OK)
            return nullptr;
    CMidiSyncEngine* e = nullptr;
    if (MidiSync_Create(&e) != NK_S_OK)
        return nullptr;
    e->Release();   // the global keeps its reference
    if (e->EnumeratePorts() != NK_S_OK)
        return nullptr;
    for (int32_t i = 0; i < 128; ++i) {
        MidiSync_SetPortFlag(1, i, 1);
        MidiSync_SetPortFlag(0, i, 1);
    }
    return e->ApplyPortEnables() == NK_S_OK ? e : nullptr;
}

void ExpectRunOrder(const std::vector<int32_t>& codes, int minCycles)
{
    // Guards the fixed positions read below; on failure it leaves this function, but not the test
    // that called it.
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(HOSTMSG_TIME, codes[0]);
    EXPECT_EQ(HOSTMSG_START, codes[1]);
    EXPECT_EQ(HOSTMSG_STOP, codes.back());
    int cycles = 0;
    // Starts true so that the first cycle needs no block before it. TIME, START, CYCLE,
    // TRACKBLOCK, CYCLE, STOP passes with two cycles: the last cycle may be cut off by the stop
    // before its block.
    bool blockSinceCycle = true;
    for (size_t i = 2; i + 1 < codes.size(); ++i) {
        if (codes[i] == HOSTMSG_CYCLE) {
            EXPECT_TRUE(blockSinceCycle) << "a cycle without the tracks' block at " << i;
            blockSinceCycle = false;
            ++cycles;
        } else if (codes[i] == HOSTMSG_TRACKBLOCK) {
            EXPECT_GT(cycles, 0) << "a block before the first cycle";
            blockSinceCycle = true;
        }
        EXPECT_NE(HOSTMSG_START, codes[i]) << "a second start at " << i;
        EXPECT_NE(HOSTMSG_STOP, codes[i]) << "a stop before the end at " << i;
    }
    EXPECT_GE(cycles, minCycles);
}

void TransportTest::SetUp()
{
    g_UIThreadId = GetCurrentThreadId();
    g_Prefs = g_DefaultPrefs;
    s_View = ViewLog();
    g_Boxes = &boxes;
    tMODELHOOKS hooks = {};
    hooks.pfnTrackAudioCreate = TrackAudio_CreateEngineState;
    hooks.pfnTrackAudioFree = TrackAudio_FreeEngineState;
    hooks.pfnTrackHoldRendering = TrackAudio_HoldRendering;
    hooks.pfnTransportIsRecording = [] { return Transport_IsRecording(); };
    hooks.pfnTransportSetLength = [](int64_t length) { Transport_SetLength(length); };
    hooks.pfnTransportIsPlaying = [] { return Transport_IsPlaying() != 0; };
    hooks.pfnTrackRebuildFxGraph = TrackAudio_RebuildLiveFxGraph;
    hooks.pfnTrackCountFxGraph = TrackAudio_CountLiveFxPlugIns;
    hooks.pfnExtCtlNotify = ExtCtl_Notify;
    Model_SetHooks(&hooks);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TransportTestFrame";
    // The class stays registered after a test, so from the second test in a process on this call
    // fails. That does no harm: the window is then made from the earlier registration, which has
    // the same FrameProc.
    RegisterClassW(&wc);
    frame = CreateWindowW(L"TransportTestFrame", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(nullptr, frame);
    g_Frame = frame;
    InstallHooks();
    ASSERT_EQ(NK_S_OK, AudioEngine_Init());
    ASSERT_EQ(S_OK, Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer)));
    ASSERT_EQ(S_OK, Transport_QueryInternalInterface(IID_INKTransport, reinterpret_cast<void**>(&transport)));
    mixer->SetHost(LoggingHost, 0);
    tNKDEVICESETTINGS dev = {NKDEVICE_NULL, kRate, 2, kBlock, nullptr};
    ASSERT_EQ(S_OK, mixer->OpenDevice(&dev));
    project = Project_Create();
    ASSERT_NE(nullptr, project);
    g_CurrentProject = project;
    // Codes logged while the engine and device were set up are dropped, so a test starts with an
    // empty list.
    ClearHostCodes();
}

void TransportTest::TearDown()
{
    if (Transport_IsAnyOpen())
        Transport_StopAll(1, 0);
    // Lets notices posted by the stop run while the project, the hooks and the window still exist.
    // The teardown below takes these away in turn.
    PumpFor(20);
    tNKLOOPPOINT none = {};
    transport->SetLoopPoint(&none);
    transport->SetPlayEnd(-1);
    transport->SetCurrentPos(0);
    Transport_SetLength(0);   // a recording leaves the project's length behind
    g_CurrentProject = nullptr;
    Project_Destroy(project);
    AudioEngine_Shutdown();
    mixer->CloseDevice();
    mixer->Release();
    transport->Release();
    Transport_SetHooks(nullptr);
    Model_SetHooks(nullptr);
    DestroyWindow(frame);
    g_Frame = nullptr;
    g_PeriodicFn = nullptr;
    g_Boxes = nullptr;
}

// Each pass drains the messages, runs the periodic callback if due, then tests the condition and
// last the time. So even a timeout of 0 pumps once, and a condition met on the last pass still
// counts as success.
bool TransportTest::PumpUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        // The signed difference survives the tick counter's wrap: due at 0xFFFFFFF0 and now 0x10
        // gives 32, which is due.
        if (g_PeriodicFn && static_cast<int32_t>(GetTickCount() - g_PeriodicDue) >= 0) {
            // Set before the call, so the time the callback takes counts towards its interval.
            g_PeriodicDue = GetTickCount() + g_PeriodicMs;
            if (!g_PeriodicFn(g_PeriodicData))
                g_PeriodicFn = nullptr;
        }
        if (done())
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return false;
        // Wakes on a message or after 5 ms, because the condition and the periodic slot can come
        // due without any message.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

void TransportTest::PumpFor(DWORD ms)
{
    PumpUntil([] { return false; }, ms);
}

std::vector<int32_t> TransportTest::HostCodes()
{
    std::lock_guard<std::mutex> hold(g_HostLock);
    // Returns a copy made under the lock, so the caller can walk it while further codes are
    // logged.
    return g_HostCodes;
}

void TransportTest::ClearHostCodes()
{
    std::lock_guard<std::mutex> hold(g_HostLock);
    g_HostCodes.clear();
}

WAVEFORMATEX TransportTest::Pcm16Stereo()
{
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = kRate;
    f.wBitsPerSample = 16;
    // Two channels of two bytes, so 192,000 bytes a second at 48,000 frames.
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = kRate * 4;
    return f;
}

void TransportTest::OpenPcm16Port(int32_t port)
{
    std::vector<uint8_t> b;
    fixtures::PutId(b, "RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk, 8 for the
    // data header and 4 for the one silent frame make 40.
    fixtures::Put32(b, 36 + 4);
    fixtures::PutId(b, "WAVE");
    fixtures::PutId(b, "fmt ");
    fixtures::Put32(b, 16);
    fixtures::Put16(b, WAVE_FORMAT_PCM);
    fixtures::Put16(b, 2);
    fixtures::Put32(b, kRate);
    fixtures::Put32(b, kRate * 4);
    fixtures::Put16(b, 4);
    fixtures::Put16(b, 16);
    fixtures::PutId(b, "data");
    fixtures::Put32(b, 4);
    fixtures::Put32(b, 0);
    fixtures::WriteBytes(dir.Path(L"port.wav"), b);
    ASSERT_EQ(S_OK, NkRecordPort_OpenFile(port, dir.Path(L"port.wav").c_str()));
}

tTRACK* TransportTest::AddTrack()
{
    tTRACK* t = nullptr;
    // EXPECT, since ASSERT can't be used in a function that returns a value; a failure is reported
    // and the caller gets whatever t holds.
    EXPECT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_AUDIO, -1, L"Voice"));
    return t;
}

tTRACK* TransportTest::AddRampTrack()
{
    fixtures::WavSpec spec;
    spec.rate = kRate;
    // As many frames as the rate make one second, which is the 10,000,000 units of 100 ns given to
    // the event and the take below.
    spec.frames = kRate;
    const std::wstring path = dir.Path(L"ramp.wav");
    fixtures::WriteWav(path, spec);
    tMEDIA* media = nullptr;
    int32_t added = 0;
    EXPECT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &media, 0, &added));
    tTRACK* t = AddTrack();
    tEVENT* e = nullptr;
    if (!media || !t || Event_CreateEmpty(&e, project, t, 0, 10000000) != NK_S_OK || !e)
        return nullptr;
    tTAKE source = {};
    source.nLength = 10000000;
    EXPECT_EQ(NK_S_OK, Event_AddTake(project, e, media, &source, 0, 1, 1));
    EXPECT_TRUE(NK_SUCCEEDED(Project_UpdateLength(project, 1, 0)));
    return t;
}

} // namespace transporttest
