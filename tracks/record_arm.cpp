// Record arming: one track or the selected ones, through the recorder, with record-input
// monitoring running exactly while a track is armed.
#include "tracks/record_arm.h"

#include <vector>

#include "audio/record/recorder.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/model_hooks.h"
#include "model/project.h"
#include "model/track.h"
#include "nklist.h"
#include "persist/project_props.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "timeline/trackview.h"
#include "tracks/header_layout.h"
#include "tracks/record_input.h"
#include "tracks/track_selection.h"
#include "transport/transport.h"

namespace {

// Null counts as not audio, so callers can test a track pointer they haven't checked.
bool IsAudio(const tTRACK* t)
{
    return t && t->nType == TRACKTYPE_AUDIO;
}

// The result is a separate list of borrowed pointers in project order, so loops here don't walk
// the live track list while they change tracks. A null project gives an empty list.
std::vector<tTRACK*> AudioTracks(tPROJECT* project)
{
    std::vector<tTRACK*> out;
    tNKLIST* list = project ? Project_GetTracks(project) : nullptr;
    for (int i = 0; list && i < list->nCount; ++i)
        if (tTRACK* t = static_cast<tTRACK**>(list->pItems)[i]; IsAudio(t))
            out.push_back(t);
    return out;
}

// Reads the tracks' armed bits, not the recorder's state, so it is right even before the recorder
// has been brought in line.
bool AnyArmed(tPROJECT* project)
{
    for (tTRACK* t : AudioTracks(project))
        if (t->dwFlags & TRKF_ARMED)
            return true;
    return false;
}

// The fader makes room for the meter while armed.
void NoteArmed(tTRACKVIEW* view, tTRACK* track)
{
    if (tTRACKROWUI* ui = view ? TrackList_GetRowUi(view, track) : nullptr)
        ui->controls.flags |= THC_AUDIO_NOFADER;
}

void ShowDisarmFailure(tTRACKVIEW* view, NKRESULT hr)
{
    (void)view;
    Transport_ErrorBox(12, hr, nullptr);
}

// Armed rows are laid out differently, so repainting isn't enough: the pane is also flagged to
// compute its layout again.
void Relayout(tTRACKVIEW* view)
{
    if (tTRACKLISTPANE* pane = TrackList_GetPane(view))
        pane->flags |= TLPF_RELAYOUT;
    TrackView_InvalidateParts(view, TVPART_TRACKLIST);
    TrackView_MarkChanged(view);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
}

// Brings the recorder in line with the armed bits (monitoring was not running during the change).
NKRESULT SyncRecorder(tPROJECT* project, tTRACKVIEW* view)
{
    NKRESULT result = NK_S_OK;
    for (tTRACK* t : AudioTracks(project)) {
        if (t->dwFlags & TRKF_ARMED) {
            // Tracks the recorder already holds are skipped, so running this twice does no harm.
            if (Recorder_IsArmed(t))
                continue;
            if (NK_SUCCEEDED(Recorder_ArmTrack(project, t))) {
                NoteArmed(view, t);
            } else {
                // Nothing to record from: the track stays unarmed, quietly.
                Track_SetFlags(t, 0, TRKF_ARMED);
                result = NK_S_FALSE;
            }
        } else if (Recorder_IsArmed(t)) {
            // The bit is already clear but the recorder still holds the track; a failure is shown
            // and the loop goes on to the remaining tracks.
            const NKRESULT hr = Recorder_DisarmTrack(t);
            if (NK_FAILED(hr)) {
                ShowDisarmFailure(view, hr);
                result = NK_S_FALSE;
            }
        }
    }
    return result;
}

// Steps 3 to 7 of an arm change: the tracks, monitoring, the recorder, and all disarmed when any
// step failed.
NKRESULT ChangeArm(tPROJECT* project, tTRACKVIEW* view, const std::vector<tTRACK*>& targets, int arm)
{
    // Read before anything changes, because TrackList_ApplyRecordMonitoring below may start
    // monitoring and hide that it was off.
    const bool monitoring = Transport_IsRecMonitoring();
    NKRESULT result = NK_S_OK;
    for (tTRACK* t : targets) {
        // Tracks already in the wanted state are left alone, so they cause no recorder call or
        // notification.
        if (((t->dwFlags & TRKF_ARMED) != 0) == (arm != 0))
            continue;
        const NKRESULT hr = Track_SetArmed(project, view, t, arm);
        if (NK_FAILED(hr)) {
            result = hr;
            break;
        }
    }
    if (NK_SUCCEEDED(result)) {
        // Runs after the bits are set, since it decides from them whether monitoring should run.
        const NKRESULT hr = TrackList_ApplyRecordMonitoring(project, view);
        if (NK_FAILED(hr))
            result = hr;
    }
    // With monitoring off, Track_SetArmed changed only the bits. Arming a first track, for
    // example, sets its bit, then starts monitoring, and only here reaches the recorder. A track
    // refused here loses its bit without failing the whole change.
    if (NK_SUCCEEDED(result) && !monitoring)
        (void)SyncRecorder(project, view);
    Relayout(view);
    if (NK_FAILED(result)) {
        // No half-armed set survives a failure.
        for (tTRACK* t : AudioTracks(project))
            (void)Track_SetArmed(project, view, t, 0);
        (void)TrackList_ApplyRecordMonitoring(project, view);
    }
    // The first failure is what the caller gets; results of the cleanup above are dropped.
    return result;
}

} // namespace

// Refuses during any shuttle-like motion and during plain playback. While recording, arming is
// possible only as long as no track is armed, so a running take's set of tracks can't be changed.
bool TrackList_CanArmNow(tPROJECT* project, tTRACK*)
{
    if (Transport_IsFastForwarding() || Transport_IsRewinding() || Transport_IsScrubbing() || Transport_IsShuttling())
        return false;
    if (Transport_IsPlaying() && !Transport_IsRecording())
        return false;
    if (Transport_IsRecording() && AnyArmed(project))
        return false;
    return true;
}

// Sets the bit first and calls the recorder only while monitoring runs; otherwise ChangeArm
// catches up through SyncRecorder. NK_S_FALSE means a track that isn't audio or a recorder
// refusal, so callers that need the track armed must check its bit afterwards.
NKRESULT Track_SetArmed(tPROJECT* project, tTRACKVIEW* view, tTRACK* track, int arm)
{
    if (!IsAudio(track))
        return NK_S_FALSE;
    Track_SetFlags(track, arm ? TRKF_ARMED : 0u, TRKF_ARMED);
    if (Transport_IsRecMonitoring()) {
        if (arm) {
            if (Recorder_IsArmed(track)) {
                NoteArmed(view, track);
            } else if (NK_FAILED(Recorder_ArmTrack(project, track))) {
                // Takes the bit back so that the track doesn't look armed when the recorder
                // refused it.
                Track_SetFlags(track, 0, TRKF_ARMED);
                return NK_S_FALSE;
            } else {
                NoteArmed(view, track);
            }
        } else if (Recorder_IsArmed(track)) {
            const NKRESULT hr = Recorder_DisarmTrack(track);
            if (NK_FAILED(hr)) {
                ShowDisarmFailure(view, hr);
                return NK_S_FALSE;
            }
        }
    }
    // A refused arm or disarm has returned by now, so it sends no notification.
    ModelHook_ExtCtlNotify(4, 0x10000, 0x10000, track, nullptr);
    return NK_S_OK;
}

NKRESULT TrackList_ToggleArm(tPROJECT* project, tTRACKVIEW* view, tTRACK* track, int shift)
{
    if (!project || !IsAudio(track) || !TrackList_CanArmNow(project, track))
        return NK_S_FALSE;
    if (!g_Prefs.allowRecordPunchIn && (Transport_IsRecording() || Transport_IsAnyPlaying()))
        return NK_S_FALSE;
    // The clicked track alone decides the direction. If it is unarmed and another target is armed,
    // both end up armed.
    const int arm = (track->dwFlags & TRKF_ARMED) ? 0 : 1;
    // Where the takes go is asked before a project's first arm, and again with Shift.
    if (arm && !Transport_IsRecMonitoring()
        && !ProjectAudio_ConfirmRecordFolder(project, view ? view->hwnd : nullptr, shift))
        return NK_S_FALSE;
    return ChangeArm(project, view, TrackList_CommandTargets(view, track, TRACKTYPE_AUDIO), arm);
}

// Unlike TrackList_ToggleArm, this changes just the given track, and neither asks for the record
// folder nor checks the punch-in preference.
NKRESULT TrackList_SetArm(tPROJECT* project, tTRACKVIEW* view, tTRACK* track, int arm)
{
    if (!project || !IsAudio(track) || !TrackList_CanArmNow(project, track))
        return NK_S_FALSE;
    return ChangeArm(project, view, {track}, arm);
}

// Derives the wanted state from the armed bits, so it can be called after any change and does
// nothing when monitoring already matches.
NKRESULT TrackList_ApplyRecordMonitoring(tPROJECT* project, tTRACKVIEW* view)
{
    if (AnyArmed(project))
        return Transport_IsRecMonitoring() ? NK_S_OK : Transport_StartRecMonitor(project, view);
    if (!Transport_IsRecMonitoring())
        return NK_S_OK;
    const NKRESULT hr = Transport_StopRecMonitor(project);
    // Nothing comes in any more: the meters are empty when next shown.
    TrackList_ResetInputMeters(view);
    // The meters are reset even if stopping failed; that result is still passed on.
    return hr;
}

void TrackList_DisarmAllTracks(tTRACKVIEW* view)
{
    tPROJECT* project = TrackView_LiveProject(view);
    if (!project)
        return;
    for (tTRACK* t : AudioTracks(project))
        if (t->dwFlags & TRKF_ARMED)
            (void)Track_SetArmed(project, view, t, 0);
    (void)TrackList_ApplyRecordMonitoring(project, view);
    // Goes by the recorder's state this time: with monitoring off, the first loop cleared only
    // bits, and a failed disarm can also leave a track held.
    for (tTRACK* t : AudioTracks(project))
        if (Recorder_IsArmed(t)) {
            const NKRESULT hr = Recorder_DisarmTrack(t);
            if (NK_FAILED(hr))
                ShowDisarmFailure(view, hr);
        }
    Relayout(view);
}

NKRESULT TrackList_EnsureArmedTrack(tTRACKVIEW* view, int shift)
{
    tPROJECT* project = view ? view->project : nullptr;
    if (!project)
        return NK_E_INVALIDARG;
    // Asked before a track is created, so cancelling leaves the project unchanged.
    if (!ProjectAudio_ConfirmRecordFolder(project, view->hwnd, shift))
        return NK_E_CANCELLED;
    // Both the bit and the recorder must agree; a bit alone doesn't count as ready to record.
    for (tTRACK* t : AudioTracks(project))
        if ((t->dwFlags & TRKF_ARMED) && Recorder_IsArmed(t))
            return NK_S_OK;
    tTRACK* track = nullptr;
    NKRESULT hr = Track_Create(&track, project, TRACKTYPE_AUDIO, -1, nullptr);
    if (NK_FAILED(hr) || !track)
        return NK_FAILED(hr) ? hr : NK_E_FAIL;
    (void)EditTx_Begin(project, EDITKIND_ADDTRACK, nullptr);
    (void)EditTx_SaveTrack(project, track, UNDOSAVE_TRACKINSERTED, 0);
    EditTx_MarkDirty(project);
    (void)EditTx_End(project, 0);
    TrackList_SetFocusTrack(view, track->nListIndex, TLFOCUS_EXCLUSIVE, 1);
    // Goes straight to ChangeArm, without the TrackList_CanArmNow check the other entry points
    // make.
    hr = ChangeArm(project, view, {track}, 1);
    if (NK_SUCCEEDED(hr) && !(track->dwFlags & TRKF_ARMED))
        hr = NK_E_FAIL;   // the recorder refused the new track
    return hr;
}

void TrackList_RefreshAllInputMonitors(tTRACKVIEW* view)
{
    if (!view || !view->project || !g_Prefs.recordInputMonitoring)
        return;
    // Hands each track its current mode again, so the setting is re-applied rather than changed.
    for (tTRACK* t : AudioTracks(view->project))
        (void)Track_SetInputMonitorMode(t, Track_GetInputMonitorMode(t));
    TrackView_InvalidateParts(view, TVPART_TRACKLIST);
}
