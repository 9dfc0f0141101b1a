// The transport front end: play, stop and record through the kernel's transport engine, the state
// word every subsystem reads, the engine's notices and the position poll that moves the main
// timeline's play line while the engine runs.
#include "transport/transport.h"

#include <string.h>

#include <atomic>

#include "audio/audio_hooks.h"
#include "audio/engine/engine_host.h"
#include "audio/engine/render_file.h"
#include "audio/record/recorder.h"
#include "include/event.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/take.h"
#include "media/media.h"
#include "model/project_lock.h"
#include "model/app_state.h"
#include "transport/extctl.h"
#include "model/bus_track_row.h"
#include "model/param_set.h"
#include "model/project.h"
#include "model/track.h"
#include "nkerror.h"
#include "persist/persist.h"
#include "project.h"
#include "transport/midi_chase.h"
#include "transport/midi_sync.h"
#include "transport/transport_hooks.h"

// Drives the kernel's transport engine from the user-interface side and mirrors its reports in one
// shared state word. A start fills the play request or the record fields, gives the mixer its
// context and the engine its client context, and only then calls the engine. The engine reports
// back through Transport_ClientCallback, whose notices change the state bits at once; off the
// user-interface thread they post a frame message, and its handler runs the window work later.
// While something is open, Transport_PollPosition moves play lines, meters, automation and growing
// recordings. A counted suspension stores the running request and restarts playback from it.
struct tTRANSPORTCONTEXT {
    tPROJECT*   project;
    tTRACKVIEW* view;
    tTRACKVIEW* previewOwner;
    // Kept here because the engine asks for these flags by a notice (NKNOTE_PREVIEWFLAGS) and the
    // callback answers from this field.
    uint32_t    previewFlags;
    // The three record fields must be filled before the engine starts: StartNotice hands them to
    // the recorder from inside the engine's callback, and the poll compares the position with
    // recordEnd to end a punch-in.
    int64_t     recordStart;
    int64_t     recordEnd;       // negative: open
    int32_t     recordLoop;
    // Atomic because the engine's notices change it on their own threads while the user-interface
    // thread tests it.
    std::atomic<uint32_t> state;
    // Set when a stop arrives off the user-interface thread and cleared at the end of
    // Transport_OnStopped. In that gap the state bits are already clear but the recorder and the
    // views are not finished, so new starts are refused.
    std::atomic<int32_t>  stopPending;
};

namespace {

// The play end the engine gets for an open range, that is, for a negative end.
constexpr int64_t kNever = 0x7FFFFFFFFFFFFFFFLL;
// The length while recording or chasing without an end. It is 2^60 - 1, an eighth of the 64-bit
// range, so ordinary times can be added to it without overflow.
constexpr int64_t kOpenLength = 0x0FFFFFFFFFFFFFFFLL;
constexpr int32_t kLoopPointPref = 1;   // the loop point's preference word, passed through

// The last playback asked for. Transport_Play fills it, Transport_UpdatePlayRange edits it in
// place, a suspension copies it, and the sync outputs read their loop from it.
struct tPLAYREQUEST {
    tPROJECT* project;
    int64_t start, end, loopStart, loopLength;
    int32_t loop;
    double rate;
};

// What a suspension stopped, to restart it when the last resume comes.
struct tTRANSPORTSNAPSHOT {
    // Counts nested suspensions. The step from 0 to 1 takes the snapshot and the step from 1 to 0
    // uses it; the steps between only count.
    int32_t depth;
    tPLAYREQUEST play;
    // These bits have their own numbering, not that of the state word: recording is 0x4 here and
    // 0x2 there.
    uint32_t flags;   // 0x1 playing, 0x4 recording, 0x8 record input monitoring
};

// A copy of the frame's hook table. Single hooks may be null, so they are tested before the call.
tTRANSPORTHOOKS g_Hooks;
tTRANSPORTSNAPSHOT g_Snapshot;
tTRANSPORTCONTEXT g_Context;
tPLAYREQUEST g_PlayRequest;
// Slot 0 holds the project, slot 1 the previewed audio stream and slot 2 the previewed event.
// Slots 1 and 2 are filled only while Transport_StartPreview runs its start and are null
// otherwise.
const void* g_MixerContext[3];
// The upper limit for Transport_SetPosition; 0 means no limit.
std::atomic<int64_t> g_Length{0};
DWORD g_LastRecordRedraw;
DWORD g_LastAutomationUpdate;

// ---- hooks ----

HWND FrameWindow() { return g_Hooks.pfnFrameWindow ? g_Hooks.pfnFrameWindow() : nullptr; }
tTRACKVIEW* MainView() { return g_Hooks.pfnMainView ? g_Hooks.pfnMainView() : nullptr; }
int64_t ViewCursor(tTRACKVIEW* v) { return v && g_Hooks.pfnGetCursor ? g_Hooks.pfnGetCursor(v) : 0; }
void UpdateStatusBar()
{
    if (g_Hooks.pfnUpdateStatusBar)
        g_Hooks.pfnUpdateStatusBar();
}
void UpdateTimeDisplay()
{
    if (g_Hooks.pfnUpdateTimeDisplay)
        g_Hooks.pfnUpdateTimeDisplay();
}

void VideoPreviewRange(int loop, int64_t start, int64_t loopStart, int64_t loopLength)
{
    if (g_Hooks.pfnVideoPreviewSetPlayRange)
        g_Hooks.pfnVideoPreviewSetPlayRange(loop, start, loopStart, loopLength);
}

// The sync outputs follow a move of the position.
void SyncLocate(int64_t time)
{
    if (CMidiSyncEngine* sync = MidiSync_Get())
        sync->Locate(time);
}

// Without a frame window the message is dropped, and with it the user-interface half of the
// notice.
void Post(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (HWND frame = FrameWindow())
        PostMessageW(frame, msg, wParam, lParam);
}

void ErrorBox(int32_t context, NKRESULT hr, const wchar_t* detail)
{
    Transport_ErrorBox(context, hr, detail);
}

// ---- engine interfaces ----

class CEngineTransport {
public:
    // Takes one reference on the engine's transport, which the destructor gives back. The
    // functions keep the object local and test it before use; it must not be copied, since a copy
    // would release the same reference a second time.
    CEngineTransport() { m_hr = Transport_QueryInternalInterface(IID_INKTransport, reinterpret_cast<void**>(&m_t)); }
    ~CEngineTransport()
    {
        if (m_t)
            m_t->Release();
    }
    // A query that succeeds but yields no pointer becomes an error here. Callers return this value
    // after the bool test failed, so it must not read as success.
    NKRESULT Result() const { return FAILED(m_hr) ? m_hr : (m_t ? NK_S_OK : NK_E_UNEXPECTED); }
    INKTransport* operator->() const { return m_t; }
    explicit operator bool() const { return m_t != nullptr; }

private:
    INKTransport* m_t = nullptr;
    HRESULT m_hr = S_OK;
};

// Changes slot 0 only. A preview has to fill slots 1 and 2 before this call, because the array is
// handed over here.
void HandMixerContext(tPROJECT* project)
{
    g_MixerContext[0] = project;
    INKMixer* mixer = nullptr;
    if (SUCCEEDED(Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer))) && mixer) {
        mixer->SetContext(g_MixerContext);
        mixer->Release();
    }
}

// Negative times become 0 and the loop switch becomes exactly 0 or 1 in both flags. For example,
// start -1, length 500 and loop 7 give start 0, length 500 and both flags 1.
tNKLOOPPOINT LoopPoint(int64_t loopStart, int64_t loopLength, int32_t loop)
{
    tNKLOOPPOINT l = {};
    l.tStart = loopStart < 0 ? 0 : loopStart;
    l.tLength = loopLength < 0 ? 0 : loopLength;
    l.nReserved = -1;
    l.bLoop = loop ? 1 : 0;
    l.bLoop2 = l.bLoop;
    l.nPref = kLoopPointPref;
    return l;
}

// Has to come before the engine's start, since the start notice arrives with this context and is
// refused when it has no project. The view is taken afresh, so a main view opened since the last
// start is the one that follows playback.
void SetClientContext(INKTransport* t, tPROJECT* project)
{
    g_Context.project = project;
    g_Context.view = MainView();
    t->SetClientContext(Transport_ClientCallback, &g_Context);
}

// The acquire load pairs with the changes below: a thread that sees a bit also sees what the
// setting thread wrote before it.
uint32_t State() { return g_Context.state.load(std::memory_order_acquire); }
void SetBits(uint32_t bits) { g_Context.state.fetch_or(bits, std::memory_order_acq_rel); }
void ClearBits(uint32_t bits) { g_Context.state.fetch_and(~bits, std::memory_order_acq_rel); }
void AssignBit(uint32_t bit, bool on) { on ? SetBits(bit) : ClearBits(bit); }

// A record bit together with the monitor bit means input monitoring, which opens no record media,
// so it does not count as recording.
bool NamesRecording(uint32_t flags)
{
    return (flags & NKSTART_RECORD) && !(flags & NKSTART_MONITOR);
}

// ---- the position poll ----

void InstallPoll()
{
    if (!g_Hooks.pfnSetPeriodic)
        return;
    // An installed poll is left alone, so repeated notices neither restart its period nor switch
    // auto-save off again.
    if (g_Hooks.pfnGetPeriodic && g_Hooks.pfnGetPeriodic() == Transport_PollPosition)
        return;
    // Auto-save rests as long as the poll is installed; RemovePoll switches it on again, so the
    // two must stay paired.
    if (g_Hooks.pfnEnableAutoSave)
        g_Hooks.pfnEnableAutoSave(0);
    // A refresh preference of 0 falls back to 33 ms, about thirty ticks a second.
    g_Hooks.pfnSetPeriodic(Transport_PollPosition, g_Prefs.meterRefreshRateMs ? g_Prefs.meterRefreshRateMs : 33,
                           &g_Context);
}

// While external sync is on the poll stays: it is what starts the transport on incoming timecode.
int g_ChaseSwitch;

void RemovePoll()
{
    if (g_ChaseSwitch)
        return;
    // Removes only its own callback. If something else occupies the periodic slot, that callback
    // and the auto-save state stay as they are.
    if (!g_Hooks.pfnSetPeriodic || !g_Hooks.pfnGetPeriodic || g_Hooks.pfnGetPeriodic() != Transport_PollPosition)
        return;
    g_Hooks.pfnSetPeriodic(nullptr, 0, nullptr);
    if (g_Hooks.pfnEnableAutoSave)
        g_Hooks.pfnEnableAutoSave(1);
}

// The monitoring bit follows the mixer's two monitor sets.
void RefreshMonitoring()
{
    AssignBit(TRANSPORT_RECMONITOR, NkMixer_GetMonitorState(0x3) == S_OK || NkMixer_GetMonitorState(0x30) == S_OK);
}

// ---- notices ----

void PlayStateNotice(uint32_t flags, int64_t time, bool tellSync)
{
    // The bits change before the thread test, so other threads can see the new state without
    // waiting for the posted message. On the user-interface thread the same function goes on to
    // the view and the poll.
    AssignBit(TRANSPORT_PLAYING, (flags & NKSTART_PLAY) != 0);
    AssignBit(TRANSPORT_RECORDING, NamesRecording(flags));
    AssignBit(TRANSPORT_RECMONITOR,
              ((flags & NKSTART_RECORD) && (flags & NKSTART_MONITOR)) || NkMixer_GetMonitorState(0x3) == S_OK);
    // The sync outputs hear of the start once, on the thread that gave the notice.
    if (tellSync && (flags & NKSTART_PLAY))
        if (CMidiSyncEngine* sync = MidiSync_Get())
            sync->OnTransportStarted(time);
    // Views and the poll belong to the user-interface thread. Transport_OnPlayStateMsg calls this
    // function again there, with tellSync false so the sync outputs do not hear of one start
    // twice.
    if (!App_IsUIThread()) {
        Post(TRANSPORTMSG_PLAYSTATE, flags, 0);
        return;
    }
    // The remembered view is compared with the current main view before it is used; one that was
    // replaced since the start is skipped.
    if (g_Context.view && g_Context.view == MainView() && g_Hooks.pfnBeginPlayback)
        g_Hooks.pfnBeginPlayback(g_Context.view, time);
    InstallPoll();
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
}

void StopNotice(uint32_t flags, int64_t time, int32_t result, bool tellSync)
{
    // Recording and playing are cleared separately, so a stop that names only one of them leaves
    // the other running.
    if (flags & NKSTART_RECORD)
        ClearBits(TRANSPORT_RECORDING);
    if (flags & NKSTART_PLAY)
        ClearBits(TRANSPORT_PLAYING);
    // The sync outputs hear of a stop only when neither playback nor recording is left. The bits
    // above must therefore be cleared first.
    if (tellSync && !(State() & (TRANSPORT_PLAYING | TRANSPORT_RECORDING)))
        if (CMidiSyncEngine* sync = MidiSync_Get())
            sync->OnTransportStopped();
    if (!App_IsUIThread()) {
        // Set before the message is posted, so no start can slip in between the engine's stop and
        // Transport_OnStopped.
        g_Context.stopPending.store(1, std::memory_order_release);
        Post(TRANSPORTMSG_STOPPED, flags, result);
        return;
    }
    // Something still runs, so the view keeps following it and the rate modes stay.
    if (State() & (TRANSPORT_PLAYING | TRANSPORT_RECORDING))
        return;
    // A wind started from stop ends at the stop with the cursor there; no rate mode outlives the run.
    if (State() & TRANSPORT_WINDFROMSTOP) {
        if (tTRACKVIEW* v = MainView(); v && g_Hooks.pfnSetCursor)
            g_Hooks.pfnSetCursor(v, time, 0);
    }
    ClearBits(TRANSPORT_FASTFORWARD | TRANSPORT_REWIND | TRANSPORT_WINDFROMSTOP | TRANSPORT_WINDFROMMONITOR |
              TRANSPORT_SCRUB | TRANSPORT_SHUTTLE);
    {
        INKMixer* mixer = nullptr;
        if (SUCCEEDED(Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer))) && mixer) {
            // Matches the scrub bit cleared above: the mixer must leave scrub mode too, or the
            // next playback would begin in it.
            mixer->SetScrub(0);
            mixer->Release();
        }
    }
    // A view torn down since the start is not told.
    if (g_Context.view && g_Context.view == MainView() && g_Hooks.pfnEndPlayback)
        g_Hooks.pfnEndPlayback(g_Context.view);
    Recorder_ClearPlayStart();
    RefreshMonitoring();
    UpdateStatusBar();
    if (g_Context.project)
        App_OrChanges(g_Context.project->pChangeWord, 0x8000);
}

void ErrorNotice(int32_t result)
{
    // Off the user-interface thread only a message is posted; its handler calls this function
    // again and the box is shown there.
    if (!App_IsUIThread()) {
        Post(TRANSPORTMSG_ENGINEERROR, 0, result);
        return;
    }
    ErrorBox(TRANSPORTCTX_PLAY, result, nullptr);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
}

// Runs inside the engine's start. A refusal here, for want of a project or because the record
// media could not be opened, goes back to the engine as the callback's result.
int32_t StartNotice(uint32_t flags, tTRANSPORTCONTEXT* c, int64_t time)
{
    if (!c->project)
        return TRANSPORT_E_NOPROJECT;
    if (NamesRecording(flags)) {
        NKRESULT hr = Recorder_Start(c->project, c->recordStart, c->recordEnd, c->recordLoop);
        if (NK_FAILED(hr)) {
            ErrorBox(TRANSPORTCTX_RECORD, hr, L"Unable to Open Record Media.");
            return hr;
        }
        // An open recording must not be limited by the project's length: recordEnd -1 gives
        // kOpenLength, recordEnd 480000 gives 480000.
        Transport_SetLength(c->recordEnd < 0 ? kOpenLength : c->recordEnd);
    } else {
        Recorder_NotePlayStart(c->project, time);
    }
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    return 0;
}

// Every start and stop re-arms the automation: touches are released and passes (latched ones
// too) end.
void ResetAutomationStates(tPROJECT* project)
{
    Project_ResetAutomationStates(project);
}

} // namespace

// ---- hooks ----

void Transport_SetHooks(const tTRANSPORTHOOKS* hooks)
{
    // A null table resets the hooks to null, after which the hook calls in this file do nothing or
    // take their fallback.
    g_Hooks = hooks ? *hooks : tTRANSPORTHOOKS{};
    Transport_InstallAudioHooks();
}

void Transport_InstallAudioHooks()
{
    // Static, so the table outlives the call that registers its address.
    static const tAUDIOHOOKS audio = {
        Transport_GetDeviceKind,
        Transport_ApplyMixerPrefs,
        [](int32_t op) -> NKRESULT {
            CMidiSyncEngine* e = MidiSync_Get();
            // With no sync engine there are no ports to enable, which counts as done; the detach
            // and reattach requests answer NK_S_FALSE instead.
            if (!e)
                return op == AUDIOMIDI_APPLYENABLES ? NK_S_OK : NK_S_FALSE;
            if (op == AUDIOMIDI_DETACH)
                return e->DetachFromMixer();
            // Reattaching applies the port enables first and attaches to the mixer afterwards. The
            // result is that of the enables; the outcome of attaching is not reported.
            const NKRESULT hr = e->ApplyPortEnables();
            if (op == AUDIOMIDI_REATTACH)
                e->AttachToMixer();
            return hr;
        },
        [](tMIXERSTRIP* strip, uint32_t channels, uint32_t mask, uint32_t sub) {
            ExtCtl_NotifyControlChange(strip, channels, mask, sub);
        },
        ExtCtl_RefreshStrips,
        [] {
            if (Transport_IsAnyPlaying())
                Transport_StopPlayback(g_CurrentProject, -1, 0);
        },
    };
    AudioHooks_Set(&audio);
}

const tTRANSPORTHOOKS* Transport_GetHooks()
{
    return &g_Hooks;
}

tTRANSPORTCONTEXT* Transport_GetContext()
{
    return &g_Context;
}

void Transport_ErrorBox(int32_t context, NKRESULT hr, const wchar_t* detail)
{
    if (g_Hooks.pfnErrorBox)
        g_Hooks.pfnErrorBox(FrameWindow(), MB_OK | MB_ICONEXCLAMATION, context, hr, detail, 0);
    else
        NkErrorHandler_MsgBox(FrameWindow(), MB_OK | MB_ICONEXCLAMATION, context, hr, detail, 0);
}

// ---- queries ----

uint32_t Transport_GetState() { return State(); }
void Transport_ChangeState(uint32_t set, uint32_t clear)
{
    // Clearing comes first, so a bit named in both words ends up set: set 0x80 with clear 0x180
    // turns fast-forward on and rewind off. These are two atomic steps, and another thread can see
    // the state between them.
    ClearBits(clear);
    SetBits(set);
}
bool Transport_IsAnyOpen() { return (State() & TRANSPORT_ANYOPEN) != 0; }
// The mask 0x15 is playing, preview playing and preview monitoring. Recording and record
// monitoring count as open (0x3F) but not as playing; punched-in and the rate modes are in neither
// mask.
bool Transport_IsAnyPlaying() { return (State() & TRANSPORT_ANYPLAYING) != 0; }
// Looks at the main playback bit alone, so it is also true while a preview plays or inputs are
// monitored.
bool Transport_IsStopped() { return !(State() & TRANSPORT_PLAYING); }
bool Transport_IsPlaying() { return (State() & TRANSPORT_PLAYING) != 0; }
bool Transport_IsRecording() { return (State() & TRANSPORT_RECORDING) != 0; }
bool Transport_IsRecMonitoring() { return (State() & TRANSPORT_RECMONITOR) != 0; }
bool Transport_IsPreviewPlaying() { return (State() & TRANSPORT_PREVIEWPLAYING) != 0; }
bool Transport_IsStopPending() { return g_Context.stopPending.load(std::memory_order_acquire) != 0; }
bool Transport_IsPreviewStopped() { return !(State() & TRANSPORT_PREVIEWPLAYING); }
bool Transport_IsPreviewMonitoring() { return (State() & TRANSPORT_PREVIEWMONITOR) != 0; }
bool Transport_IsPreviewActive() { return (State() & (TRANSPORT_PREVIEWPLAYING | TRANSPORT_PREVIEWMONITOR)) != 0; }
bool Transport_IsPreviewIdle() { return !Transport_IsPreviewActive(); }
bool Transport_IsFastForwarding() { return (State() & TRANSPORT_FASTFORWARD) != 0; }
bool Transport_IsRewinding() { return (State() & TRANSPORT_REWIND) != 0; }
bool Transport_IsScrubbing() { return (State() & TRANSPORT_SCRUB) != 0; }
bool Transport_IsShuttling() { return (State() & TRANSPORT_SHUTTLE) != 0; }

NKRESULT Transport_StopAny(tPROJECT*, int64_t position)
{
    CEngineTransport t;
    if (!t)
        return t.Result();
    NKRESULT hr = t->Stop(0x80000000u, position);
    // Only the exact "not running" result moves on to the preview; another failure of the main
    // stop is returned as it is.
    if (hr == NK_S_NOTRUNNING)
        hr = t->StopPreview(0x80000000u);
    return hr;
}

// The engine's track effects read the switch from the application's flags.
NKRESULT Transport_SetFxBypass(int on)
{
    const uint32_t before = g_AppFlags;
    if (on)
        g_AppFlags |= APPF_BYPASSALLFX;
    else
        g_AppFlags &= ~static_cast<uint32_t>(APPF_BYPASSALLFX);
    // Setting the switch to the value it already has sends no notice to external control.
    if (g_AppFlags != before)
        ExtCtl_Notify(3, 0, 0, nullptr, nullptr);
    return NK_S_OK;
}

NKRESULT Transport_ToggleFxBypass()
{
    return Transport_SetFxBypass(Transport_IsFxBypassed() ? 0 : 1);
}

bool Transport_IsFxBypassed() { return (g_AppFlags & APPF_BYPASSALLFX) != 0; }

// ---- playback ----

NKRESULT Transport_CheckMixerDevice()
{
    // Start-up may have put the device steps off. They have to be done before the mixer is asked
    // about its device.
    if (const NKRESULT devices = Transport_EnsureDevices(); NK_FAILED(devices))
        return devices;
    INKMixer* mixer = nullptr;
    HRESULT hr = Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer));
    if (FAILED(hr) || !mixer)
        return FAILED(hr) ? hr : NK_E_UNEXPECTED;
    hr = mixer->CheckDevice();
    mixer->Release();
    return hr;
}

int64_t Transport_GetDefaultPlayEnd(tPROJECT* project)
{
    return Project_PlayLengthOf(project ? Project_GetLength(project) : 0);
}

NKRESULT Transport_Play(tPROJECT* project, int64_t start, int64_t end, int64_t loopStart, int64_t loopLength,
                        int32_t loop, double rate)
{
    // Comes before the checks, so a start that is then refused has already ended the automation
    // passes.
    ResetAutomationStates(project);
    NKRESULT hr = Transport_CheckMixerDevice();
    // Anything but 0 ends the start here, success codes included.
    if (hr != 0)
        return hr;
    CEngineTransport t;
    if (!t)
        return t.Result();
    if (Transport_IsRecording())
        return TRANSPORT_S_BUSY;
    // The last stop has not been handled on the user-interface thread yet. Its handler still
    // finishes the recorder and may remove the poll, which must not hit a new run.
    if (Transport_IsStopPending())
        return NK_S_FALSE;
    // Stored before the start, because a suspension or a sync output may read it as soon as the
    // engine runs.
    g_PlayRequest = {project, start, end, loopStart, loopLength, loop, rate};
    SetClientContext(t.operator->(), project);
    HandMixerContext(project);
    // Rate, end and loop are set before the start, so the run has them from its first block.
    t->SetRate(rate, 0, 0);
    t->SetPlayEnd(end < 0 ? kNever : end);
    tNKLOOPPOINT l = LoopPoint(loopStart, loopLength, loop);
    t->SetLoopPoint(&l);
    VideoPreviewRange(loop, start, loopStart, loopLength);
    // With monitoring on, the start word includes it. Transport_StopPlayback picks its stop word
    // by the same test, so the two have to change together.
    hr = t->Start(Transport_IsRecMonitoring() ? TRANSPORTSTART_PLAYMONITOR : TRANSPORTSTART_PLAY, start);
    // Here a success code other than 0 also counts as a failed start: the user is told and
    // rendering is stopped.
    if (hr != 0) {
        ErrorBox(TRANSPORTCTX_PLAY, hr, nullptr);
        AudioEngine_StopRendering();
        return hr;
    }
    ExtCtl_Notify(2, 0, 0, nullptr, nullptr);
    return hr;
}

NKRESULT Transport_UpdatePlayRange(tPROJECT* project, int64_t start, int64_t end, int64_t loopStart,
                                   int64_t loopLength, int32_t loop)
{
    if (Transport_IsRecording())
        return NK_S_FALSE;
    ResetAutomationStates(project);
    CEngineTransport t;
    if (!t)
        return t.Result();
    // -1 keeps the stored value. With a stored loop of start 0 and length 480000, a call with
    // loopStart 96000 and loopLength -1 loops from 96000 to 576000.
    if (end != -1)
        g_PlayRequest.end = end;
    if (loopStart != -1)
        g_PlayRequest.loopStart = loopStart;
    if (loopLength != -1)
        g_PlayRequest.loopLength = loopLength;
    g_PlayRequest.loop = loop;
    tNKLOOPPOINT l = LoopPoint(g_PlayRequest.loopStart, g_PlayRequest.loopLength, loop);
    t->SetLoopPoint(&l);
    // -1 leaves the engine's end alone, while another negative end makes the range open.
    if (end != -1)
        t->SetPlayEnd(end < 0 ? kNever : end);
    // A new start moves the running playback there (the engine's start while it runs is a seek).
    if (start >= 0) {
        g_PlayRequest.start = start;
        if (t->IsRunning())
            t->Start(start == ViewCursor(MainView()) ? TRANSPORTSTART_RECORD : TRANSPORTSTART_RANGE, start);
    }
    VideoPreviewRange(loop, start, g_PlayRequest.loopStart, g_PlayRequest.loopLength);
    // Without a new start the sync outputs are set to where the engine is now.
    SyncLocate(start >= 0 ? start : t->GetPosEx(0));
    return NK_S_OK;
}

double Transport_GetPlayRate()
{
    CEngineTransport t;
    return t ? t->GetRate() : 1.0;
}

NKRESULT Transport_SetPlayRate(double rate, uint32_t flags)
{
    NKRESULT hr = Transport_CheckMixerDevice();
    if (hr != 0)
        return hr;
    if (Transport_IsRecording())
        return TRANSPORT_S_BUSY;
    CEngineTransport t;
    if (!t)
        return t.Result();
    hr = t->SetRate(rate, 0, flags);
    ExtCtl_Notify(2, 0, 0, nullptr, nullptr);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    return hr;
}

NKRESULT Transport_SetPosition(int64_t time)
{
    CEngineTransport t;
    if (t && time >= 0) {
        // The position is held within the length: with length 1000 a time of 1500 becomes 1000,
        // and with length 0 it passes unchanged. The engine and the sync outputs have to get the
        // same value, or the outputs would report another place.
        const int64_t length = g_Length.load();
        t->SetCurrentPos(length > 0 && time > length ? length : time);
        SyncLocate(length > 0 && time > length ? length : time);
    }
    UpdateTimeDisplay();
    ExtCtl_Notify(16, 0, 0, nullptr, &time);
    return NK_S_OK;
}

namespace {

// The ruler offset of the current time format: the frame's, else the project's own.
int64_t TimeFormatOffset(tPROJECT* project)
{
    if (g_Hooks.pfnGetTimeFormat)
        if (const tTIMEFORMAT* f = g_Hooks.pfnGetTimeFormat())
            return f->nOffset;
    return project ? project->timeFormat.nOffset : 0;
}

} // namespace

NKRESULT Transport_ApplyTempo(tPROJECT* project)
{
    CEngineTransport t;
    if (!t)
        return t.Result();
    // A tempo the beat length cannot be counted from keeps the engine's.
    const double tempo = project ? Project_GetTempo(project) : 0.0;
    HRESULT hr = NK_E_INVALIDARG;
    if (tempo > 0.0 && tempo < 1.0e6) {
        // A beat in microseconds: tempo 120 gives 60000000 / 120 = 500000.
        const double beat = 60000000.0 / tempo;
        // The cap comes before the cast because a double beyond 32 bits cannot be converted. Tempo
        // 0.01 would give 6000000000 and is sent as 0xFFFFFFFF.
        hr = t->SetTempo(beat >= 4294967295.0 ? 0xFFFFFFFFu : beat < 1.0 ? 1u : static_cast<uint32_t>(beat));
    }
    if (CMidiSyncEngine* sync = MidiSync_Get()) {
        sync->OnTempoChanged(tempo);
        sync->SetTimeOffset(TimeFormatOffset(project));
    }
    UpdateTimeDisplay();
    return hr;
}

NKRESULT Transport_ApplyOffset(tPROJECT* project)
{
    const int64_t offset = TimeFormatOffset(project);
    CEngineTransport t;
    // A missing engine is no error here: the sync engine still gets the offset and the display is
    // redrawn.
    if (t)
        t->SetOffset(offset);
    if (CMidiSyncEngine* sync = MidiSync_Get())
        sync->SetTimeOffset(offset);
    UpdateTimeDisplay();
    return NK_S_OK;
}

NKRESULT Transport_BeginRender(tPROJECT* project, uint32_t flags, int64_t start, int64_t length, int32_t busMask)
{
    if (!project)
        return NK_E_INVALIDARG;
    // The device plays on its own thread: an offline render waits until it stops.
    if (Transport_IsAnyPlaying())
        return NK_E_UNEXPECTED;
    if (const NKRESULT devices = Transport_EnsureDevices(); NK_FAILED(devices))
        return devices;
    HandMixerContext(project);
    return ProjectAudio_BeginRender(project, flags, start, length, busMask);
}

NKRESULT Transport_EndRender(int32_t busMask)
{
    return ProjectAudio_EndRender(g_CurrentProject, busMask);
}

int Transport_ShowAudioProperties(HWND owner)
{
    tPROJECT* project = g_CurrentProject;
    if (!project)
        return 0;
    (void)Transport_EnsureDevices();
    return ProjectProps_Show(owner, TRANSPORT_PROPSPAGE_AUDIO, nullptr, project) == 0 ? 1 : 0;
}

int64_t Transport_GetPosEx(int32_t reserved)
{
    CEngineTransport t;
    return t ? t->GetPosEx(reserved) : 0;
}

NKRESULT Transport_SetLength(int64_t length)
{
    // A negative length is stored as 0, which Transport_SetPosition takes as no limit.
    g_Length.store(length < 0 ? 0 : length);
    return NK_S_OK;
}

int64_t Transport_GetLength()
{
    return g_Length.load();
}

// ---- recording ----

NKRESULT Transport_StartRecord(tPROJECT* project, int64_t start, int64_t end, int64_t loopStart, int64_t loopLength,
                               int32_t loop)
{
    ResetAutomationStates(project);
    NKRESULT hr = Transport_CheckMixerDevice();
    if (hr != 0)
        return hr;
    CEngineTransport t;
    if (!t)
        return t.Result();
    // Checked before the context is touched, because the fields below still belong to the running
    // or finishing recording.
    if (Transport_IsRecording() || Transport_IsStopPending())
        return TRANSPORT_S_BUSY;
    HandMixerContext(project);
    SetClientContext(t.operator->(), project);
    // StartNotice reads these while the engine's start call is running, so they cannot be set
    // after it.
    g_Context.recordStart = start;
    g_Context.recordEnd = end;
    g_Context.recordLoop = loop ? 1 : 0;
    VideoPreviewRange(loop, start, loopStart, loopLength);
    tNKLOOPPOINT l = LoopPoint(loopStart, loopLength, loop);
    t->SetLoopPoint(&l);
    // Recording runs at normal speed whatever rate the last playback had, and
    // Transport_SetPlayRate refuses a change while it lasts.
    t->SetRate(1.0, 0, 0);
    t->SetPlayEnd(end < 0 ? kNever : end);
    hr = t->Start(TRANSPORTSTART_RECORD, start);
    if (NK_FAILED(hr))
        ErrorBox(TRANSPORTCTX_RECORD, hr, L"Unable to Start Record.");
    ExtCtl_Notify(2, 0, 0, nullptr, nullptr);
    return hr;
}

NKRESULT Transport_StopRecording(tPROJECT* project, int rearm, int keepArmed, int64_t position)
{
    CEngineTransport t;
    if (!t)
        return t.Result();
    if (State() & TRANSPORT_PUNCHEDIN) {
        // The punch-out must come before the playback stop because it clears the recording bit.
        // With the bit still set, Transport_StopPlayback would call back into this function.
        NKRESULT hr = Transport_PunchOut(project, position);
        Transport_StopPlayback(project, position, -1);
        if (!keepArmed && g_Hooks.pfnDisarmAllTracks && g_Context.view)
            g_Hooks.pfnDisarmAllTracks(g_Context.view);
        return hr;
    }
    const uint32_t flags = rearm && g_Prefs.playWhileRecordingSRP ? TRANSPORTSTART_RECORD : TRANSPORTSTART_RECORDSTOP;
    // -1 means where the engine is now. It is read before the stop, since the recorder needs the
    // place where the recording ended.
    if (position == -1)
        position = t->GetPosEx(0);
    // The engine stops as a whole: recording without playback is not kept running.
    NKRESULT hr = t->Stop(flags | NKSTART_PLAY, -1);
    NKRESULT finished = Recorder_Finish(project, 1, 0, position);
    // A record file that could not be written keeps what reached the disk; the user hears of it.
    if (AudioEngine_HadRecordError())
        ErrorBox(TRANSPORTCTX_RECORD, TRANSPORT_E_RECORDWRITE, nullptr);
    if (!keepArmed && g_Hooks.pfnDisarmAllTracks && g_Context.view)
        g_Hooks.pfnDisarmAllTracks(g_Context.view);
    ResetAutomationStates(project);
    if (project)
        App_OrChanges(project->pChangeWord, 0x20000000);
    // The engine's own failure is kept; a failure to finish the recording is reported only when
    // the stop itself succeeded.
    if (NK_FAILED(finished) && NK_SUCCEEDED(hr))
        hr = finished;
    return hr;
}

NKRESULT Transport_PunchIn(tPROJECT* project, int64_t start, int64_t end, int64_t, int64_t, int32_t loop)
{
    if (!project)
        return TRANSPORT_E_NOPROJECT;
    CEngineTransport t;
    if (!t)
        return t.Result();
    if (!Transport_IsPlaying() || Transport_IsRecording())
        return TRANSPORT_S_BUSY;
    int64_t position = 0;
    t->GetPos(&position);
    // A range still ahead is recorded from its start; one already passed is not recorded.
    const int64_t from = start > position ? start : position;
    // With the engine at 5000 and a range from 2000 to 8000, recording runs from 5000 to 8000. An
    // end of 4000 lies behind and nothing is recorded; end -1 stays open.
    if (end >= 0 && end <= from)
        return NK_S_FALSE;
    g_Context.recordStart = from;
    g_Context.recordEnd = end;
    g_Context.recordLoop = loop ? 1 : 0;
    // Set before the recorder starts, so a notice that arrives meanwhile already finds the
    // punch-in (the callback answers codes 6 and 0x4006 from this bit). A failure takes both bits
    // back.
    SetBits(TRANSPORT_PUNCHEDIN | TRANSPORT_RECORDING);
    // The play end is lifted so playback does not stop beneath the recording; Transport_PunchOut
    // sets a new one.
    t->SetPlayEnd(kNever);
    NKRESULT hr = Recorder_StartPunch(project, from, end, loop);
    if (NK_FAILED(hr)) {
        ClearBits(TRANSPORT_PUNCHEDIN | TRANSPORT_RECORDING);
        ErrorBox(TRANSPORTCTX_RECORD, hr, L"Unable to Start Record.");
        return hr;
    }
    if (g_Hooks.pfnSetCursor && g_Context.view)
        g_Hooks.pfnSetCursor(g_Context.view, position, 1024);
    // The poll is what ends a limited punch-in, by comparing the position with recordEnd.
    InstallPoll();
    ExtCtl_Notify(2, 0, 0, nullptr, nullptr);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    return NK_S_OK;
}

NKRESULT Transport_PunchOut(tPROJECT* project, int64_t)
{
    CEngineTransport t;
    if (!t)
        return t.Result();
    const int64_t position = t->GetPosEx(0);
    if (!(State() & TRANSPORT_PUNCHEDIN))
        return Transport_StopRecording(project, 1, 1, position);
    NKRESULT hr = Recorder_Stop(project, 1, position);
    // Playback goes on, so only the recording bits go; the poll and the view carry on as before.
    ClearBits(TRANSPORT_PUNCHEDIN | TRANSPORT_RECORDING);
    RefreshMonitoring();
    const int64_t length = project ? Project_GetLength(project) : 0;
    // The end is counted from the project as it is after the recording, or from the position when
    // that lies further. Length 480000, position 600000 and a preference of 48000 give 648000, so
    // playback does not end at the punch-out.
    t->SetPlayEnd((length > position ? length : position) + g_Prefs.playPastEndOfProject);
    if (AudioEngine_HadRecordError())
        ErrorBox(TRANSPORTCTX_RECORD, TRANSPORT_E_RECORDWRITE, nullptr);
    if (g_Hooks.pfnCommitEventSelection && g_Context.view)
        g_Hooks.pfnCommitEventSelection(g_Context.view);
    ExtCtl_Notify(2, 0, 0, nullptr, nullptr);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    return hr;
}

// ---- record input monitoring ----

NKRESULT Transport_StartRecMonitor(tPROJECT* project, tTRACKVIEW* view)
{
    if (State() & TRANSPORT_RECMONITOR)
        return NK_S_FALSE;
    if (const NKRESULT devices = Transport_EnsureDevices(); NK_FAILED(devices))
        return devices;
    CEngineTransport t;
    if (!t)
        return t.Result();
    // SetClientContext is not used here because it would put in the main view, while the caller
    // names the view whose tracks are armed.
    g_Context.project = project;
    g_Context.view = view;
    t->SetClientContext(Transport_ClientCallback, &g_Context);
    HandMixerContext(project);
    NKRESULT hr = NkMixer_StartMonitor(0x3);
    if (NK_FAILED(hr)) {
        ErrorBox(TRANSPORTCTX_RECORD, hr, nullptr);
        return hr;
    }
    // Set only after the mixer has accepted. The poll must find an open bit on its next tick, or
    // it would remove itself.
    SetBits(TRANSPORT_RECMONITOR);
    InstallPoll();
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    return NK_S_OK;
}

NKRESULT Transport_StopRecMonitor(tPROJECT*)
{
    NKRESULT hr = NkMixer_StopMonitor(0x3);
    // The poll is not removed here; when nothing else is open, its next tick does that itself.
    ClearBits(TRANSPORT_RECMONITOR);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    return hr;
}

// ---- stopping ----

NKRESULT Transport_StopPlayback(tPROJECT* project, int64_t position, int64_t)
{
    // Playback under a recording cannot be stopped alone, so the whole recording ends, with its
    // tracks kept armed.
    if (Transport_IsRecording())
        return Transport_StopRecording(project, 1, 1, position);
    CEngineTransport t;
    if (!t)
        return t.Result();
    NKRESULT hr = NK_S_OK;
    if (t->IsRunning() || Transport_IsPlaying()) {
        hr = t->Stop(Transport_IsRecMonitoring() ? TRANSPORTSTART_PLAYMONITOR : TRANSPORTSTART_PLAY, -1);
        // The move comes after the stop; -1 leaves the position where the engine stopped.
        if (position >= 0)
            Transport_SetPosition(position);
    }
    ResetAutomationStates(project);
    if (project)
        App_OrChanges(project->pChangeWord, 0x20000000);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    return hr;
}

NKRESULT Transport_StopAll(int disarm, int)
{
    if (g_BusyCount.load(std::memory_order_acquire) > 0)
        return NK_S_FALSE;
    // One copy taken before stopping: the calls below clear bits, and the later tests need to know
    // what was running at the start.
    const uint32_t s = State();
    // A recording is tested first because stopping it also stops playback, so one of the two calls
    // is enough.
    if (s & TRANSPORT_RECORDING)
        Transport_StopRecording(g_Context.project, 1, !disarm, -1);
    else if (s & TRANSPORT_PLAYING)
        Transport_StopPlayback(g_Context.project, -1, -1);
    if (((s & TRANSPORT_RECMONITOR) || disarm) && g_Hooks.pfnDisarmAllTracks && g_Context.view)
        g_Hooks.pfnDisarmAllTracks(g_Context.view);
    // Stopping everything ends input monitoring too.
    if (s & (TRANSPORT_RECMONITOR | TRANSPORT_RECMONITOR2)) {
        // 0x33 joins the monitor sets 0x3 and 0x30, the two that RefreshMonitoring asks about.
        NkMixer_StopMonitor(0x33);
        ClearBits(TRANSPORT_RECMONITOR | TRANSPORT_RECMONITOR2);
    }
    return NK_S_OK;
}

void Transport_StopAllEntry(int disarm, int reserved)
{
    Transport_StopAll(disarm, reserved);
}

void Transport_ForgetView(tTRACKVIEW* view)
{
    // Only compares the pointer, so it can be called while the view is being torn down.
    if (view && g_Context.view == view)
        g_Context.view = nullptr;
}

tTRACKVIEW* Transport_GetContextView()
{
    return g_Context.view;
}

// ---- suspension ----

namespace {

int32_t SuspendNotice()
{
    int32_t result = 0;
    // Inner suspensions find everything stopped already. Taking the snapshot again would overwrite
    // what the outermost one has to restart.
    if (g_Snapshot.depth == 0) {
        const uint32_t s = State();
        g_Snapshot.flags = ((s & TRANSPORT_PLAYING) ? 0x1 : 0) | ((s & TRANSPORT_RECORDING) ? 0x4 : 0) |
                           ((s & TRANSPORT_RECMONITOR) ? 0x8 : 0);
        g_Snapshot.play = g_PlayRequest;
        // The stored start gives way to the current position, so playback resumes where it was
        // interrupted while its loop and end stay. Position and rate are read before the stop.
        g_Snapshot.play.start = Transport_GetPosEx(0);
        // Read from the engine because Transport_SetPlayRate changes the rate there without
        // updating the stored request.
        g_Snapshot.play.rate = Transport_GetPlayRate();
        if (s & TRANSPORT_RECORDING)
            result = Transport_StopRecording(g_Context.project, 1, 0, -1);
        else if (s & TRANSPORT_PLAYING)
            result = Transport_StopPlayback(g_Context.project, g_Snapshot.play.start, -1);
        if (s & TRANSPORT_PREVIEWPLAYING)
            Transport_EndPreview(0);
    }
    ++g_Snapshot.depth;
    return result;
}

int32_t ResumeNotice(int abandon)
{
    // A resume without a suspend changes nothing, and the depth never falls below 0.
    if (g_Snapshot.depth == 0)
        return NK_S_FALSE;
    if (--g_Snapshot.depth > 0)
        return NK_S_FALSE;
    // Playing alone gives 0x1 and is restarted below; playing with recording gives 0x5 and is not.
    const uint32_t f = g_Snapshot.flags;
    g_Snapshot.flags = 0;
    if (abandon) {
        // 0xC is recording or input monitoring, the two cases that had tracks armed.
        if ((f & 0xC) && g_Hooks.pfnDisarmAllTracks && g_Context.view)
            g_Hooks.pfnDisarmAllTracks(g_Context.view);
        return NK_S_FALSE;
    }
    HandMixerContext(g_Context.project);
    // A recording is never restarted; playback is, where it stopped.
    if ((f & 0x1) && !(f & 0x4)) {
        const tPLAYREQUEST& q = g_Snapshot.play;
        return Transport_Play(q.project, q.start, q.end, q.loopStart, q.loopLength, q.loop, q.rate);
    }
    return NK_S_FALSE;
}

} // namespace

NKRESULT Transport_Suspend()
{
    // What runs is stopped before the engine suspends. Transport_Resume goes the other way round:
    // the engine resumes first, since ResumeNotice may start playback at once.
    const int32_t result = SuspendNotice();
    CEngineTransport t;
    if (t)
        t->Suspend();
    return result;
}

NKRESULT Transport_Resume(int abandon)
{
    // Keeps an unmatched resume from reaching the engine as well.
    if (g_Snapshot.depth == 0)
        return NK_S_FALSE;
    CEngineTransport t;
    if (t)
        t->Resume();
    return ResumeNotice(abandon);
}

bool Transport_IsSuspended()
{
    return g_Snapshot.depth > 0;
}

// ---- the preview ----

namespace {

// The preview's take as it was started, and the media whose use the preview holds.
struct tSAVEDPREVIEW {
    tMEDIA* media;
    int64_t offset, length;
    tTRACKVIEW* owner;
    int64_t loopStart, loopLength;
    int32_t loop;
    double rate;
    tEVENT* event;
};
tSAVEDPREVIEW g_SavedPreview;
tMEDIA* g_PreviewMedia;   // one use in the application pool while the preview holds it

void ReleasePreviewMedia()
{
    // The pointer is cleared before the release, so a second call gives nothing back and the one
    // use is returned once. The pool is changed under the project lock when a project is current.
    tMEDIA* m = g_PreviewMedia;
    g_PreviewMedia = nullptr;
    tMEDIAPOOL* app = MediaPool_GetAppPool();
    if (!m || !app)
        return;
    tPROJECT* p = g_CurrentProject;
    if (p)
        Project_Lock(p, 1);
    MediaPool_Release(app, m, 0, nullptr, 0);
    if (p)
        Project_Unlock(p, 1);
}

} // namespace

static void PreviewStateNotice(uint32_t flags, int64_t time)
{
    AssignBit(TRANSPORT_PREVIEWPLAYING, (flags & NKSTART_PLAY) != 0);
    AssignBit(TRANSPORT_PREVIEWMONITOR, (flags & 0x0C000000u) != 0);
    // Same scheme as the main transport: the bits change at once, and Transport_OnPreviewStarted
    // repeats the call on the user-interface thread.
    if (!App_IsUIThread()) {
        Post(TRANSPORTMSG_PREVIEWSTATE, flags, 0);
        return;
    }
    if (g_Context.previewOwner && g_Hooks.pfnBeginPlayback)
        g_Hooks.pfnBeginPlayback(g_Context.previewOwner, time);
    InstallPoll();
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
}

static void PreviewStopNotice(uint32_t flags, int64_t time, int32_t result)
{
    if (flags & NKSTART_PLAY)
        ClearBits(TRANSPORT_PREVIEWPLAYING);
    if (flags & 0x0C000000u)
        ClearBits(TRANSPORT_PREVIEWMONITOR);
    if (!App_IsUIThread()) {
        Post(TRANSPORTMSG_PREVIEWSTOP, flags, result);
        return;
    }
    if (g_Context.previewOwner && g_Hooks.pfnEndPlayback)
        g_Hooks.pfnEndPlayback(g_Context.previewOwner);
    // When the main transport is stopped its side of the meters gets 0; a notice without a time
    // gives -1, which becomes 0.
    if (g_Hooks.pfnUpdateMixerMeters)
        g_Hooks.pfnUpdateMixerMeters(Transport_IsPlaying() ? Transport_GetPosEx(0) : 0, time < 0 ? 0 : time);
    // Below the thread test, so a stop reported by another thread releases the media only once its
    // message is handled.
    ReleasePreviewMedia();
    // The main transport or input monitoring may still need the poll.
    if (!Transport_IsAnyOpen())
        RemovePoll();
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
}

NKRESULT Transport_StartPreview(const tPREVIEWREQUEST* r)
{
    NKRESULT hr = Transport_CheckMixerDevice();
    if (hr != 0)
        return hr;
    if (Transport_IsPreviewPlaying())
        return NK_S_FALSE;
    if (!r || !r->pTake)
        return NK_E_FAIL;
    CEngineTransport t;
    if (!t)
        return t.Result();
    const tTAKE* take = r->pTake;
    g_SavedPreview = {take->pMedia, take->nOffset, take->nLength, r->pOwner, r->nLoopStart, r->nLoopLength,
                      r->bLoop, r->dRate, r->pEvent};
    tMEDIA* media = take->pMedia;
    tMEDIASTREAM* audio = media ? Media_FindStream(media, MEDIASTREAM_AUDIO) : nullptr;
    // Offline media and unusable streams are treated like a take without audio and end in
    // NK_S_FALSE, before anything is started or referenced.
    if (media && (media->dwFlags & MEDIAF_OFFLINE))
        audio = nullptr;
    if (audio && (audio->dwFlags & STREAMF_UNUSABLE))
        audio = nullptr;
    // Only audio is previewed: a take without it has nothing to play.
    if (!audio)
        return NK_S_FALSE;
    const int64_t offset = take->nOffset < 0 ? 0 : take->nOffset;
    int64_t length = take->nLength;
    // An event's length comes before the take's, and a negative take length means the rest of the
    // stream. A stream of 100000 with offset 30000 gives 70000.
    if (r->pEvent)
        length = r->pEvent->nLength;
    else if (length < 0)
        length = audio->tLength - offset;
    g_Context.previewOwner = r->pOwner;
    g_Context.project = g_CurrentProject;
    g_Context.view = MainView();
    t->SetClientContext(Transport_ClientCallback, &g_Context);
    // Filled before HandMixerContext, which passes the whole array to the mixer.
    g_MixerContext[1] = audio;
    g_MixerContext[2] = r->pEvent;
    HandMixerContext(g_CurrentProject);
    tNKLOOPPOINT lp = LoopPoint(r->nLoopStart, r->nLoopLength, r->bLoop);
    // A take that begins behind the loop's end could not get back into it, so the loop is switched
    // off. Loop start 1000 and length 4000 end at 5000: offset 6000 plays without the loop, offset
    // 5000 keeps it.
    if (r->nLoopStart >= 0 && r->nLoopLength >= 0 && offset > r->nLoopStart + r->nLoopLength)
        lp.bLoop = 0;
    const uint32_t flags = Transport_IsRecMonitoring() ? TRANSPORTSTART_PLAYMONITOR : TRANSPORTSTART_PLAY;
    if (tMEDIAPOOL* app = MediaPool_GetAppPool(); app && media) {
        tPROJECT* p = g_CurrentProject;
        if (p)
            Project_Lock(p, 1);
        // The preview holds its own use of the media, taken before the start, so the media stays
        // in the pool while the engine plays it. The stop notice, or the failed start below, gives
        // it back.
        MediaPool_AddRef(app, media, 0);
        if (p)
            Project_Unlock(p, 1);
        g_PreviewMedia = media;
    }
    // Stored before the start, because the engine may ask for them through the callback while it
    // starts.
    g_Context.previewFlags = flags;
    t->SetClientContext(Transport_ClientCallback, &g_Context);
    // An offset behind the end of the stream makes the length negative; it then counts as 0 and
    // the end equals the start.
    hr = t->StartPreview(flags, offset, offset + (length < 0 ? 0 : length), &lp, r->dRate);
    // The context goes back to the timeline's for later starts.
    g_MixerContext[1] = g_MixerContext[2] = nullptr;
    if (NK_FAILED(hr)) {
        ErrorBox(TRANSPORTCTX_PLAY, hr, nullptr);
        ReleasePreviewMedia();
        return hr;
    }
    return NK_S_OK;
}

NKRESULT Transport_EndPreview(int)
{
    if (!(State() & (TRANSPORT_PREVIEWPLAYING | TRANSPORT_PREVIEWMONITOR)))
        return NK_S_OK;
    CEngineTransport t;
    if (!t)
        return t.Result();
    // 0xAC000000 is the play word with the monitor bits 0x0C000000 added, the same bits
    // PreviewStopNotice tests to clear its state.
    return t->StopPreview((State() & TRANSPORT_PREVIEWMONITOR) ? 0xAC000000u : TRANSPORTSTART_PLAY);
}

NKRESULT Transport_EndPreviewOf(tTRACKVIEW* owner)
{
    return owner == g_Context.previewOwner ? Transport_EndPreview(0) : NK_S_FALSE;
}

NKRESULT Transport_SeekPreview(int64_t position, int64_t end, int64_t loopStart, int64_t loopLength, int32_t loop)
{
    CEngineTransport t;
    if (!t)
        return t.Result();
    tNKLOOPPOINT lp = LoopPoint(loopStart, loopLength, loop);
    return t->SeekPreview(position, end, &lp);
}

NKRESULT Transport_SeekPreviewAndVideo(int64_t position, int64_t end, int64_t loopStart, int64_t loopLength,
                                       int32_t loop)
{
    return Transport_SeekPreview(position, end, loopStart, loopLength, loop);
}

int64_t Transport_GetPreviewPos()
{
    CEngineTransport t;
    return t && t->IsPreviewRunning() ? t->GetPreviewPos() : 0;
}

tTRACKVIEW* Transport_GetPreviewOwner()
{
    return g_Context.previewOwner;
}

void Transport_OnPreviewStarted(WPARAM wParam)
{
    // The message may come late: a preview that has ended since is not announced to its view.
    if (Transport_IsPreviewPlaying())
        PreviewStateNotice(static_cast<uint32_t>(wParam), Transport_GetPreviewPos());
}

void Transport_OnPreviewStopped(WPARAM wParam, LPARAM lParam)
{
    // If a new preview has begun since the message was posted, the old stop must not end it.
    if (!Transport_IsPreviewPlaying())
        PreviewStopNotice(static_cast<uint32_t>(wParam), Transport_GetPreviewPos(), static_cast<int32_t>(lParam));
}

// ---- the client callback ----

int32_t NKCALL Transport_ClientCallback(INKTransport*, uint32_t code, uint32_t* flagWord, void* context, void* data,
                                        int32_t result)
{
    tTRANSPORTCONTEXT* c = context ? static_cast<tTRANSPORTCONTEXT*>(context) : &g_Context;
    const uint32_t flags = flagWord ? *flagWord : 0;
    // The notice's data is a time when there is one. Without it the time is -1, which the start
    // and state notices turn into 0.
    const int64_t time = data ? *static_cast<const int64_t*>(data) : -1;
    switch (code) {
    case NKNOTE_START:
        return StartNotice(flags, c, time < 0 ? 0 : time);
    case NKNOTE_PLAYSTATE:
    case 0x4001:
        PlayStateNotice(flags, time < 0 ? 0 : time, true);
        return 0;
    // These codes need no action but are accepted with 0; codes not listed in the switch get
    // NK_E_NOTIMPL.
    case 3: case 4: case 5: case 10: case 12: case 16: case 48: case 240: case 8192: case 9472: case 0x8006:
        return 0;
    case 6:
    case 0x4006:
        return (State() & TRANSPORT_PUNCHEDIN) ? 1 : 0;
    case NKNOTE_STOPPED:
        StopNotice(flags, time, result, true);
        return 0;
    case 0x4007:
        // The added 0x8000 travels with the posted flags and becomes the third argument of
        // Recorder_Finish in Transport_OnStopped.
        StopNotice(flags | 0x8000, time, result, true);
        return 0;
    case NKNOTE_PREVIEWFLAGS:
        if (context && flagWord)
            *flagWord = c->previewFlags;
        return 0;
    case NKNOTE_PREVIEWSTATE:
        PreviewStateNotice(flags, time < 0 ? 0 : time);
        return 0;
    case NKNOTE_PREVIEWSTOPPED:
        PreviewStopNotice(flags, time, result);
        return 0;
    case 8:
        // The stop is left to the frame, so the engine is not stopped from inside its own
        // callback.
        Post(TRANSPORTMSG_STOPREQUEST, 0, 0);
        return NK_E_NOTIMPL;
    case NKNOTE_POLLON:
        if (App_IsUIThread())
            InstallPoll();
        UpdateStatusBar();
        return 0;
    case NKNOTE_POLLOFF:
        if (App_IsUIThread())
            RemovePoll();
        UpdateStatusBar();
        return 0;
    case NKNOTE_ERROR:
        ErrorNotice(result);
        return NK_E_NOTIMPL;
    case NKNOTE_SUSPEND:
        // The engine's own suspensions share the depth with Transport_Suspend, so nested calls
        // from both sides restart playback only at the last resume.
        return SuspendNotice();
    case NKNOTE_RESUME:
        return ResumeNotice(flagWord ? static_cast<int>(*flagWord) : 0);
    default:
        return NK_E_NOTIMPL;
    }
}

// ---- frame messages ----

void Transport_OnPlayStateMsg(WPARAM wParam)
{
    // Playback may have stopped between the post and its handling; the view must not begin to
    // follow it then.
    if (!Transport_IsPlaying())
        return;
    // The message carries no time, so the position is read anew.
    PlayStateNotice(static_cast<uint32_t>(wParam), Transport_GetPosEx(0), false);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
}

void Transport_OnStopped(WPARAM wParam, LPARAM lParam)
{
    const uint32_t flags = static_cast<uint32_t>(wParam);
    const int32_t result = static_cast<int32_t>(lParam);
    const bool recordingStopped = NamesRecording(flags);
    // The views are told only if nothing has started playing since the stop was posted.
    if (!Transport_IsPlaying()) {
        StopNotice(flags & ~0x30800000u, Transport_GetPosEx(0), result, false);
        if (result < 0 || (recordingStopped && AudioEngine_HadRecordError())) {
            // A failed write to the record file is the more exact message and takes the place of
            // the engine's general result.
            if (AudioEngine_HadRecordError())
                ErrorBox(TRANSPORTCTX_RECORD, TRANSPORT_E_RECORDWRITE, nullptr);
            else
                ErrorBox(TRANSPORTCTX_PLAY, result, nullptr);
        }
        App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    }
    if (g_Context.project && recordingStopped)
        Recorder_Finish(g_Context.project, 1, (flags & 0x8000) ? 1 : 0, -1);
    // The poll goes when the engine no longer runs; the engine said so on its own thread.
    if (!Transport_IsAnyOpen())
        RemovePoll();
    // Cleared last: until the recorder has finished and the poll is settled, Transport_Play and
    // Transport_StartRecord turn new starts away.
    g_Context.stopPending.store(0, std::memory_order_release);
}

void Transport_OnRecordStarted(WPARAM, LPARAM)
{
    if (!g_Context.project)
        return;
    Recorder_Start(g_Context.project, g_Context.recordStart, g_Context.recordEnd, g_Context.recordLoop);
    Transport_SetLength(kOpenLength);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
}

void Transport_FinishRecording(WPARAM, LPARAM)
{
    if (g_Context.project)
        Recorder_Finish(g_Context.project, 1, 0, -1);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
}

void Transport_OnEngineErrorMsg(WPARAM, LPARAM lParam)
{
    ErrorNotice(static_cast<int32_t>(lParam));
}

// ---- the chase switch ----

void Transport_SetChaseSwitch(int on, tPROJECT* project)
{
    if (on) {
        g_Context.project = project;
        g_Context.view = MainView();
        CEngineTransport t;
        if (t) {
            // Chasing follows the timecode at normal speed, so a rate left over from the last
            // playback is dropped.
            t->SetRate(1.0, 0, 0);
            SetClientContext(t.operator->(), project);
        }
        // Timecode may point past the project's end; with the open length the position is not cut
        // back to it.
        Transport_SetLength(kOpenLength);
        HandMixerContext(project);
        // The switch is set before the poll is installed, because a tick with it off and nothing
        // open would remove the poll.
        g_ChaseSwitch = 1;
        InstallPoll();
        return;
    }
    if (!g_ChaseSwitch)
        return;
    // Cleared first, since RemovePoll does nothing while the switch is on.
    g_ChaseSwitch = 0;
    if (!Transport_IsAnyOpen())
        RemovePoll();
}

int Transport_GetChaseSwitch()
{
    return g_ChaseSwitch;
}

void Transport_GetLoop(int64_t* start, int64_t* length, int32_t* loop)
{
    // Read on the timer threads of the sync outputs: a torn value only moves one loop check.
    *start = g_PlayRequest.loopStart;
    *length = g_PlayRequest.loopLength;
    *loop = Transport_IsPlaying() ? g_PlayRequest.loop : 0;
}

// ---- the position poll ----

int Transport_PollPosition(void* context)
{
    tTRANSPORTCONTEXT* c = context ? static_cast<tTRANSPORTCONTEXT*>(context) : &g_Context;
    // The chase runs before the state is read, so playback it starts is followed in this same
    // tick.
    if (g_ChaseSwitch)
        MidiChase_Poll();
    // One copy serves the whole tick, so its tests agree with each other even when a notice
    // changes the word meanwhile.
    const uint32_t s = State();
    if (!(s & TRANSPORT_ANYOPEN)) {
        if (g_ChaseSwitch)
            return 1;
        // Nothing is open any more, so the poll takes itself out. Paths that only clear a bit,
        // such as the end of input monitoring, rely on this.
        RemovePoll();
        return 0;
    }
    // The armed tracks' meters show what comes in while recording or monitoring.
    if ((s & (TRANSPORT_RECORDING | TRANSPORT_RECMONITOR)) && g_Hooks.pfnUpdateInputMeters && c->view
        && c->view == MainView())
        g_Hooks.pfnUpdateInputMeters(c->view);
    // The view is compared with the current main view before use; a view replaced during playback
    // gets no more positions.
    if ((s & (TRANSPORT_PLAYING | TRANSPORT_RECORDING)) && c->view && c->view == MainView() && c->project) {
        const int64_t p = Transport_GetPosEx(0);
        if (CMidiSyncEngine* sync = MidiSync_Get())
            sync->Resync(p);
        if (g_Hooks.pfnSetPlayPosition)
            g_Hooks.pfnSetPlayPosition(c->view, p);
        // The buses' automation: touches let go, passes kept running, read values followed.
        BusTrackRow_UpdateAutomation(c->project, p);
        // The tracks' header controls follow theirs, at most once an update period.
        const DWORD period = g_Prefs.automationGUIUpdatePeriodMs ? g_Prefs.automationGUIUpdatePeriodMs : 75;
        const DWORD tick = GetTickCount();
        // With a period of 75 and a last update at 1000, tick 1050 waits and tick 1075 updates. A
        // tick below the last one means the counter wrapped, and that updates at once.
        if (g_Hooks.pfnUpdateAutomatedControls && (tick - g_LastAutomationUpdate >= period || tick < g_LastAutomationUpdate)) {
            g_LastAutomationUpdate = tick;
            g_Hooks.pfnUpdateAutomatedControls(c->view, p);
        }
        // A growing recording is redrawn no more often than the record-data interval allows, at
        // multiples of it; a tick count that wrapped redraws at once.
        // A punched-in range ends by itself.
        if ((s & TRANSPORT_PUNCHEDIN) && c->recordEnd >= 0 && p >= c->recordEnd) {
            // The tick ends here because the copied state still says recording, which would grow
            // events the punch-out has just closed.
            Transport_PunchOut(c->project, p);
            return 1;
        }
        if (s & TRANSPORT_RECORDING) {
            const DWORD now = GetTickCount();
            const DWORD every = g_Prefs.recordScreenUpdateMinMs ? g_Prefs.recordScreenUpdateMinMs : 300;
            if (now < g_LastRecordRedraw || now >= g_LastRecordRedraw + every) {
                // Rounded down to a multiple of the interval: at 1000 with interval 300 it stores
                // 900, so the next redraw is due at 1200 rather than 1300.
                g_LastRecordRedraw = now - now % every;
                // Both run: the growth and the waveform that arrived since.
                const bool grown = Recorder_GrowEvents(c->project, p);
                // The call stands left of the "or" on purpose; on the right it would be skipped
                // whenever the events had grown.
                if (Recorder_NoteLiveData(c->project) || grown)
                    App_OrChanges(&g_PendingChanges, 0x4);
            }
        }
        if (g_Hooks.pfnRedrawTimeBoxes)
            g_Hooks.pfnRedrawTimeBoxes(c->view);
        UpdateTimeDisplay();
    }
    const bool mainRuns = (s & (TRANSPORT_PLAYING | TRANSPORT_RECORDING)) != 0;
    // Read outside the view's block, since the meters and external control need the position even
    // when the view no longer matches.
    const int64_t play = mainRuns ? Transport_GetPosEx(0) : 0;
    const int64_t preview = (s & TRANSPORT_PREVIEWPLAYING) ? Transport_GetPreviewPos() : 0;
    // The preview moves the line of its own view, so the timeline and a preview can run side by
    // side.
    if ((s & TRANSPORT_PREVIEWPLAYING) && c->previewOwner && g_Hooks.pfnSetPlayPosition)
        g_Hooks.pfnSetPlayPosition(c->previewOwner, preview);
    if ((s & TRANSPORT_ANYPLAYING) && g_Hooks.pfnUpdateMixerMeters)
        g_Hooks.pfnUpdateMixerMeters(play, preview);
    if (mainRuns && g_Hooks.pfnFollowPlayPosition)
        g_Hooks.pfnFollowPlayPosition(play);
    // Armed tracks show their input while recording or monitoring; stopped, the Mixer window's
    // meters follow the input too.
    if ((s & (TRANSPORT_RECORDING | TRANSPORT_RECMONITOR)) && c->view && c->project) {
        if (g_Hooks.pfnDrawRecordMeters)
            g_Hooks.pfnDrawRecordMeters(c->view);
        if (!mainRuns && !(s & TRANSPORT_PREVIEWPLAYING) && g_Hooks.pfnUpdateMixerMeters)
            g_Hooks.pfnUpdateMixerMeters(10000000, 0);
    }
    // Surfaces move their meters and motor faders on the tick, but not in the middle of an undo.
    if (!(g_AppFlags & APPF_UNDOJOB))
        ExtCtl_NotifyPollTick(play, preview);
    return 1;
}
