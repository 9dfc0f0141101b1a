// Mute, solo, phase, hidden and locked on a track and the tracks selected with it.
#include "model/track_switches.h"

#include <vector>

#include "include/track.h"
#include "model/app_state.h"
#include "model/param_set.h"
#include "model/project.h"
#include "model/track.h"
#include "model/track_compute.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"

namespace {

// The pointers are copied out, so callers loop over a snapshot of the list; a project without a
// track list gives an empty vector.
std::vector<tTRACK*> TracksOf(tPROJECT* project)
{
    std::vector<tTRACK*> out;
    if (tNKLIST* list = Project_GetTracks(project))
        for (int32_t i = 0; i < list->nCount; ++i)
            out.push_back(static_cast<tTRACK**>(list->pItems)[i]);
    return out;
}

bool IsSelected(const tTRACK* t)
{
    return (t->dwFlags & TRKF_SELECTED) != 0;
}

std::vector<tTRACK*> Followers(tPROJECT* project, tTRACK* track)
{
    return Track_SwitchFollowers(project, track);
}

void VideoTouched(bool video)
{
    if (video)
        App_OrChanges(&g_PendingChanges, CHG_VIDEOTRACK);
}

// What a change of mute or solo leaves to do: the tracks' effective mute and the saved-state check
// (a project back at its saved switches reads as unmodified).
void AfterMuteSolo(tPROJECT* project)
{
    (void)Project_UpdateEffectiveMute(project);
    Project_RefreshModifiedState(project);
}

// Returns NK_S_OK when at least one track changed and NK_S_FALSE when none did. The first failure
// ends the loop, and tracks set before it keep their new flag. *video is only ever raised here, so
// the caller must start it at false.
NKRESULT SetFlagOnFollowers(tPROJECT* project, tTRACK* track, uint32_t bit, int on, bool* video)
{
    NKRESULT result = NK_S_FALSE;
    for (tTRACK* t : Followers(project, track)) {
        const NKRESULT hr = Track_SetFlags(t, on ? bit : 0u, bit);
        if (NK_FAILED(hr))
            return hr;
        if (hr == NK_S_OK) {
            result = NK_S_OK;
            *video = *video || t->nType == TRACKTYPE_VIDEO;
        }
    }
    return result;
}

// True when a video track's mute changed.
bool WriteMute(int muted, tTRACK* t, int nonAutomated)
{
    // The mute is read back rather than compared with the request, because Track_WriteMute writes
    // nothing for the automated parameter of a track without a parameter set; both reads then give
    // 0 and no change is reported.
    const bool was = Track_ReadMute(t, nonAutomated) != 0.0f;
    Track_WriteMute(muted, t, nonAutomated);
    return t->nType == TRACKTYPE_VIDEO && was != (Track_ReadMute(t, nonAutomated) != 0.0f);
}

bool Valid(tPROJECT* project, tTRACK* track)
{
    return project && track;
}

} // namespace

std::vector<tTRACK*> Track_SwitchFollowers(tPROJECT* project, tTRACK* track)
{
    // A null track gives a vector holding one null pointer, not an empty one, so callers check the
    // track first.
    std::vector<tTRACK*> out{track};
    if (track && IsSelected(track))
        for (tTRACK* t : TracksOf(project))
            if (t != track && IsSelected(t))
                out.push_back(t);
    return out;
}

int32_t Track_MuteParamType(const tTRACK* track, int nonAutomated)
{
    const bool automated = track && (track->dwFlags & TRKF_AUTOMATIONUI) && !nonAutomated;
    return ParamType_Pair(automated ? 1 : 0, PARAM_MUTE);
}

float Track_ReadMute(tTRACK* track, int nonAutomated)
{
    if (!track)
        return 0.0f;
    const int32_t type = Track_MuteParamType(track, nonAutomated);
    if (track->pParamSet)
        return track->pParamSet->GetValue(type, 0);
    // Without a parameter set the flag stands in for the static mute alone; the automated one
    // reads as unmuted.
    return (type == PARAM_MUTE_STATIC && (track->dwFlags & TRKF_MUTE)) ? 1.0f : 0.0f;
}

void Track_WriteMute(int muted, tTRACK* track, int nonAutomated)
{
    if (!track)
        return;
    const int32_t type = Track_MuteParamType(track, nonAutomated);
    const float value = muted ? 1.0f : 0.0f;
    // The parameter set takes precedence here just as it does in Track_ReadMute; TRKF_MUTE is
    // written only for a track that has none.
    if (track->pParamSet)
        (void)ParamSet_WriteAutomationNow(track->pParamSet, type, 0, 2, value, 0);
    else if (type == PARAM_MUTE_STATIC)
        (void)Track_SetFlags(track, muted ? uint32_t(TRKF_MUTE) : 0u, TRKF_MUTE);
}

// A query only: Cmd_SetMute and Cmd_ToggleMute do not consult it, so a button handler has to ask
// before calling them.
bool Track_MuteFollowsEnvelope(const tTRACK* track)
{
    return track && (track->dwFlags & TRKF_AUTOMATIONUI) && track->pParamSet
           && ParamSet_GetAutomationState(track->pParamSet) == AUTOSTATE_READ;
}

NKRESULT Cmd_SetPhaseInvert(tPROJECT* project, tTRACK* track, int invert)
{
    if (!Valid(project, track))
        return NK_E_INVALIDARG;
    if (track->nType != TRACKTYPE_AUDIO)
        return NK_S_FALSE;
    NKRESULT hr = EditTx_Begin(project, EDITKIND_PHASEINVERT, nullptr);
    if (NK_FAILED(hr))
        return hr;
    const bool want = invert != 0;
    bool changed = false;
    for (tTRACK* t : Followers(project, track)) {
        // Followers of other types and those already in the wanted state are passed over before
        // the save, so the undo step holds only tracks about to be set.
        if (t->nType != TRACKTYPE_AUDIO || ((t->audioState.dwAudioFlags & TRKAUDIO_INVERTPHASE) != 0) == want)
            continue;
        (void)EditTx_SaveTrack(project, t, UNDOSAVE_TRACKBLOCK, 0);
        // A failure leaves the loop rather than the function, since the transaction must still be
        // ended; tracks set earlier stay in the step and the error is returned.
        if (NK_FAILED(hr = Track_SetInvertPhase(t, want ? 1 : 0)))
            break;
        changed = true;
    }
    // A press that changed nothing leaves no step in the edit history.
    if (changed)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, changed ? 0 : 1);
    return NK_FAILED(hr) ? hr : changed ? NK_S_OK : NK_S_FALSE;
}

NKRESULT Cmd_SetMute(tPROJECT* project, tTRACK* track, int muted, int nonAutomated)
{
    if (!Valid(project, track))
        return NK_E_INVALIDARG;
    bool video = false;
    for (tTRACK* t : Followers(project, track))
        video = WriteMute(muted, t, nonAutomated) || video;
    VideoTouched(video);
    AfterMuteSolo(project);
    return NK_S_OK;
}

NKRESULT Cmd_ToggleMute(tPROJECT* project, tTRACK* track, int exclusive, int nonAutomated)
{
    if (!Valid(project, track))
        return NK_E_INVALIDARG;
    // The pressed track decides for all: with A unmuted and B muted, both selected, a press on A
    // mutes both.
    const int muted = Track_ReadMute(track, nonAutomated) == 0.0f ? 1 : 0;
    if (!exclusive)
        return Cmd_SetMute(project, track, muted, nonAutomated);
    bool video = false;
    for (tTRACK* t : TracksOf(project)) {
        if (t->nType != track->nType)
            continue;
        // Exclusive goes by track type and ignores the selection. Unmuting the pressed track
        // clears the rest of its type too.
        video = WriteMute(t == track ? muted : 0, t, nonAutomated) || video;
    }
    VideoTouched(video);
    AfterMuteSolo(project);
    return NK_S_OK;
}

NKRESULT Cmd_SetSolo(tPROJECT* project, tTRACK* track, int solo)
{
    if (!Valid(project, track))
        return NK_E_INVALIDARG;
    bool video = false;
    const NKRESULT hr = SetFlagOnFollowers(project, track, TRKF_SOLO, solo, &video);
    // Runs even when a follower failed, since tracks before it may already have changed.
    AfterMuteSolo(project);
    VideoTouched(video);
    return hr;
}

NKRESULT Cmd_ToggleSolo(tPROJECT* project, tTRACK* track, int exclusive)
{
    if (!Valid(project, track))
        return NK_E_INVALIDARG;
    const int solo = (track->dwFlags & TRKF_SOLO) ? 0 : 1;
    if (!exclusive)
        return Cmd_SetSolo(project, track, solo);
    bool video = false;
    NKRESULT result = NK_S_FALSE;
    for (tTRACK* t : TracksOf(project)) {
        // The pressed track is handled whatever its state; others of its type only when soloed, as
        // they can only be cleared.
        if (t->nType != track->nType || (t != track && !(t->dwFlags & TRKF_SOLO)))
            continue;
        const NKRESULT hr = Track_SetFlags(t, t == track && solo ? uint32_t(TRKF_SOLO) : 0u, TRKF_SOLO);
        if (hr == NK_S_OK) {
            result = NK_S_OK;
            video = video || t->nType == TRACKTYPE_VIDEO;
        }
    }
    AfterMuteSolo(project);
    VideoTouched(video);
    return result;
}

NKRESULT Cmd_SetTrackHidden(tPROJECT* project, tTRACK* track, int on)
{
    if (!Valid(project, track))
        return NK_E_INVALIDARG;
    bool video = false;
    const NKRESULT hr = SetFlagOnFollowers(project, track, TRKF_HIDDEN, on, &video);
    VideoTouched(video);
    return hr;
}

NKRESULT Cmd_SetTrackLocked(tPROJECT* project, tTRACK* track, int on)
{
    if (!Valid(project, track))
        return NK_E_INVALIDARG;
    bool video = false;
    return SetFlagOnFollowers(project, track, TRKF_LOCKED, on, &video);
}
