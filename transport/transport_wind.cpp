// Scrub, shuttle and the winds: rate modes of the transport. Scrub plays the travel the caller
// steps over; shuttle plays at whatever rate the caller keeps setting; fast-forward and rewind play
// at their fixed rates and a second press returns to where the wind started from (stop, or playback
// at the position reached).
#include "transport/transport.h"

#include "audio/bus/bus_engine.h"
#include "include/prefs.h"
#include "transport/transport_hooks.h"

namespace {

constexpr uint32_t kFromStop = TRANSPORT_WINDFROMSTOP, kFromMonitor = TRANSPORT_WINDFROMMONITOR;
// Positive, so FAILED does not catch it: a caller has to compare the result with 0 to notice a
// refusal.
constexpr NKRESULT kRefused = 1;

tTRACKVIEW* MainView()
{
    const tTRANSPORTHOOKS* h = Transport_GetHooks();
    return h && h->pfnMainView ? h->pfnMainView() : nullptr;
}

// Does nothing without hooks or a main view, so the transport also runs with no view attached. The
// flags go to the hook unchanged, and show asks for a separate call that follows the move.
void SetCursor(int64_t position, int flags, bool show)
{
    const tTRANSPORTHOOKS* h = Transport_GetHooks();
    tTRACKVIEW* v = MainView();
    if (!h || !v)
        return;
    if (h->pfnSetCursor)
        h->pfnSetCursor(v, position, flags);
    if (show && h->pfnShowCursor)
        h->pfnShowCursor(v, 0);
}

void ShowRate(double rate)
{
    const tTRANSPORTHOOKS* h = Transport_GetHooks();
    if (h && h->pfnSetRateDisplay)
        h->pfnSetRateDisplay(rate);
}

// Playback from the position to the default end, within the main timeline's selection and loop.
NKRESULT PlayFrom(tPROJECT* project, int64_t position, double rate)
{
    // These values stand when there is no view or no selection hook: -1 for both selection fields
    // and no loop.
    int64_t selStart = -1, selLength = -1;
    int32_t loop = 0;
    const tTRANSPORTHOOKS* h = Transport_GetHooks();
    if (tTRACKVIEW* v = MainView(); v && h && h->pfnGetSelectionLoop)
        h->pfnGetSelectionLoop(v, &selStart, &selLength, &loop);
    return Transport_Play(project, position, Transport_GetDefaultPlayEnd(project), selStart, selLength, loop, rate);
}

// Scrub and shuttle are refused while recording and while record monitoring; Wind tests for
// recording alone.
bool Refused()
{
    return Transport_IsRecording() || Transport_IsRecMonitoring();
}

// One press of a wind button. The state flags choose between four outcomes: the same direction
// again ends the wind, the opposite direction turns it round, running playback changes its rate,
// and a stopped transport starts playing at the wind rate. The order of the tests matters, because
// a wind may also count as playing.
NKRESULT Wind(tPROJECT* project, int64_t position, int64_t end, int64_t loopStart, int64_t loopLength, int32_t loop,
              bool forward)
{
    const uint32_t w = forward ? TRANSPORT_FASTFORWARD : TRANSPORT_REWIND;
    const uint32_t o = forward ? TRANSPORT_REWIND : TRANSPORT_FASTFORWARD;
    const double rate = forward ? g_Prefs.transportFastForwardRate : g_Prefs.transportRewindRate;
    if (NKRESULT hr = Transport_CheckMixerDevice(); hr != 0)
        return hr;
    if (Transport_IsRecording())
        return kRefused;
    const uint32_t s0 = Transport_GetState();
    if (s0 & TRANSPORT_SCRUB)
        Transport_EndScrub(project, position);
    else if (s0 & TRANSPORT_SHUTTLE)
        Transport_EndShuttle(project, position);
    // Read again because ending a scrub or shuttle above has changed the flags; the decisions
    // below must not use s0.
    const uint32_t s = Transport_GetState();
    NKRESULT hr = kRefused;
    if (s & w) {
        // The wind was started from stop, so the second press stops at the caller's position. Both
        // flags are cleared before the stop call, which leaves no trace of the wind for the next
        // press.
        if ((s & kFromStop) && !(s & kFromMonitor)) {
            Transport_ChangeState(0, w | kFromStop);
            hr = Transport_StopPlayback(project, position, -1);
            SetCursor(position, 0, true);
            ShowRate(0.0);
        } else {
            // Back to playback at the position reached, at the normal rate.
            Transport_ChangeState(0, w | kFromMonitor);
            hr = Transport_SetPlayRate(1.0, 0);
            SetCursor(position, 1024, true);
            // Rewind hands over the position reached, while fast-forward leaves all four range
            // arguments at -1.
            hr = forward ? Transport_UpdatePlayRange(project, -1, -1, -1, -1, loop)
                         : Transport_UpdatePlayRange(project, position, -1, -1, -1, loop);
            ExtCtl_Notify(2, 0, 0, nullptr, nullptr);
            ShowRate(1.0);
        }
        return hr;
    }
    // Only the direction bits change. The from-stop flag survives, so a fast-forward begun from
    // stop and turned into a rewind still ends in a stop when rewind is pressed again.
    if (s & o) {
        // Switching direction keeps the run going.
        Transport_ChangeState(w, o);
        hr = Transport_SetPlayRate(rate, 0);
        ExtCtl_Notify(2, 0, 0, nullptr, nullptr);
        ShowRate(rate);
        return hr;
    }
    // Clearing the from-stop flag here is what makes the second press go back to playback instead
    // of stopping.
    if (Transport_IsPlaying()) {
        Transport_ChangeState(w, kFromStop);
        Transport_UpdatePlayRange(project, -1, -1, -1, -1, loop);
        hr = Transport_SetPlayRate(rate, 0);
        ExtCtl_Notify(2, 0, 0, nullptr, nullptr);
        ShowRate(rate);
        return hr;
    }
    // The flags are set before the run starts, so they are already in place during the
    // Transport_Play call; any nonzero result takes both back and shows a rate of 0.
    Transport_ChangeState(w | kFromStop, 0);
    hr = Transport_Play(project, position, end, loopStart, loopLength, loop, rate);
    if (hr != 0)
        Transport_ChangeState(0, w | kFromStop);
    ShowRate(hr == 0 ? rate : 0.0);
    return hr;
}

} // namespace

NKRESULT Transport_StartScrub(tPROJECT* project, int64_t position)
{
    if (Refused())
        return kRefused;
    CMixerRef mixer;
    if (FAILED(mixer.hr()))
        return mixer.hr();
    const uint32_t s = Transport_GetState();
    // A run already exists, so it is held at rate 0 and handed from shuttle to scrub without a new
    // start; the position argument is not used here or in the playing case below.
    if (s & TRANSPORT_SHUTTLE) {
        Transport_SetPlayRate(0.0, 0);
        Transport_ChangeState(TRANSPORT_SCRUB, TRANSPORT_SHUTTLE);
        mixer->SetScrub(1);
        ExtCtl_Notify(2, 0, 0, nullptr, nullptr);
        return NK_S_OK;
    }
    if (Transport_IsPlaying()) {
        Transport_SetPlayRate(0.0, 0);
        Transport_ChangeState(TRANSPORT_SCRUB, 0);
        mixer->SetScrub(1);
        ExtCtl_Notify(2, 0, 0, nullptr, nullptr);
        return NK_S_OK;
    }
    Transport_ChangeState(TRANSPORT_SCRUB, 0);
    // The switch goes on first: the run must not play a block of its own before the first step.
    mixer->SetScrub(1);
    NKRESULT hr = PlayFrom(project, position, 0.0);
    // Any nonzero result, not just a failure code, undoes both the mixer's scrub switch and the
    // state flag, so a later step is refused.
    if (hr != 0) {
        mixer->SetScrub(0);
        Transport_ChangeState(0, TRANSPORT_SCRUB);
    }
    return hr;
}

// Passes one step to the mixer, and only between a successful start and the end of a scrub. The
// project and the last argument are not used.
NKRESULT Transport_ScrubStep(tPROJECT*, int32_t step, double)
{
    if (!(Transport_GetState() & TRANSPORT_SCRUB))
        return kRefused;
    CMixerRef mixer;
    if (FAILED(mixer.hr()))
        return mixer.hr();
    return mixer->ScrubStep(step, 1);
}

// Clears the flag, switches the mixer's scrub off and stops playback, even when the scrub took
// over a running playback. A mixer that cannot be obtained does not keep the scrub from ending.
NKRESULT Transport_EndScrub(tPROJECT* project, int64_t position)
{
    if (!(Transport_GetState() & TRANSPORT_SCRUB))
        return kRefused;
    Transport_ChangeState(0, TRANSPORT_SCRUB);
    if (CMixerRef mixer; SUCCEEDED(mixer.hr()))
        mixer->SetScrub(0);
    SetCursor(position, 1024, false);
    return Transport_StopPlayback(project, position, -1);
}

NKRESULT Transport_StartShuttle(tPROJECT* project, int64_t position)
{
    if (Refused())
        return kRefused;
    const uint32_t s = Transport_GetState();
    if (s & TRANSPORT_SCRUB) {
        Transport_SetPlayRate(0.0, 0);
        Transport_ChangeState(TRANSPORT_SHUTTLE, TRANSPORT_SCRUB);
        ExtCtl_Notify(2, 0, 0, nullptr, nullptr);
        return NK_S_OK;
    }
    if (Transport_IsPlaying()) {
        Transport_ChangeState(TRANSPORT_SHUTTLE, 0);
        return kRefused;
    }
    // From stop the run begins at rate 0 and stays there until the caller sets a rate. The flag
    // goes on before the start and comes off again if the start returns anything but 0.
    Transport_ChangeState(TRANSPORT_SHUTTLE, 0);
    NKRESULT hr = PlayFrom(project, position, 0.0);
    if (hr != 0)
        Transport_ChangeState(0, TRANSPORT_SHUTTLE);
    else
        ExtCtl_Notify(2, 0, 0, nullptr, nullptr);
    return hr;
}

NKRESULT Transport_EndShuttle(tPROJECT* project, int64_t position)
{
    if (!(Transport_GetState() & TRANSPORT_SHUTTLE))
        return kRefused;
    Transport_ChangeState(0, TRANSPORT_SHUTTLE);
    SetCursor(position, 1024, false);
    return Transport_StopPlayback(project, position, -1);
}

// The end, loop start and loop length matter only when the wind starts from stop; in the other
// cases the run keeps its own range and at most the loop switch is passed on.
NKRESULT Transport_FastForward(tPROJECT* project, int64_t position, int64_t end, int64_t loopStart, int64_t loopLength,
                               int32_t loop)
{
    return Wind(project, position, end, loopStart, loopLength, loop, true);
}

NKRESULT Transport_Rewind(tPROJECT* project, int64_t position, int64_t end, int64_t loopStart, int64_t loopLength,
                          int32_t loop)
{
    return Wind(project, position, end, loopStart, loopLength, loop, false);
}
