// What the header's buttons and boxes do when pressed: one entry for the mouse, the keys and the
// other windows that press them.
#include "tracks/header_commands.h"

#include <wchar.h>

#include <algorithm>

#include "audio/record/recorder.h"
#include "editing/main_timeline.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/track.h"
#include "model/track_switches.h"
#include "nkkernel.h"
#include "persist/project_props.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "resources/command_ids.h"
#include "timeline/displaylist.h"
#include "timeline/inplace_edit.h"
#include "timeline/trackview.h"
#include "tracks/composite_modes.h"
#include "tracks/fx_button.h"
#include "tracks/record_arm.h"
#include "tracks/track_routing.h"
#include "tracks/header_layout.h"
#include "tracks/surround_pan.h"
#include "tracks/tracks.h"
#include "transport/transport.h"

namespace {

// The rename box is the name box less this on each side; it takes up to this many characters
// (the name itself keeps TRACK_NAME_MAX).
const int kRenameInset = 4;
const int kRenameCapacity = 1024;

// The scroll command is posted, not sent, so it runs after the current message has been handled,
// with the new row heights in place.
void HeightsChanged(tTRACKVIEW* view)
{
    TrackList_RowHeightsChanged(view, 1);
    if (view->hwnd)
        PostMessageW(view->hwnd, WM_COMMAND, ID_TRACKVIEW_SCROLL_TO_FOCUS_TRACK, 0);
}

// Null when no track is maximised, and also when the remembered id no longer finds a track in the
// project. Callers treat both as not maximised.
tTRACK* MaximisedTrack(tTRACKVIEW* view, tTRACKLISTPANE* pane)
{
    return pane->maximisedTrackId && view->project ? Project_FindTrackById(view->project, pane->maximisedTrackId) : nullptr;
}

// Leaves the maximised state: the track that filled the view gets its height back.
void LeaveMaximised(tTRACKVIEW* view, tTRACKLISTPANE* pane)
{
    // A track that is gone has no height to restore, but the pane's record is cleared all the
    // same. The row layout is not updated here; callers follow with HeightsChanged.
    if (tTRACK* t = MaximisedTrack(view, pane))
        t->nHeight = pane->maximisedHeight;
    pane->maximisedTrackId = 0;
    pane->maximisedHeight = 0;
}

} // namespace

int TrackList_IsTrackMaximised(tTRACKVIEW* view, const tTRACK* track)
{
    const tTRACKLISTPANE* pane = TrackList_GetPane(view);
    return pane && track && pane->maximisedTrackId == track->dwId;
}

// The edit box runs first and the transaction opens afterwards, so no transaction stays open while
// the user types and a cancelled edit has none to undo.
NKRESULT TrackList_RenameTrack(tTRACKVIEW* view, tTRACK* track, const RECT& nameBox)
{
    if (!view || !track || !view->project)
        return NK_E_INVALIDARG;
    RECT box = nameBox;
    InflateRect(&box, -kRenameInset, 0);
    wchar_t text[kRenameCapacity] = {};
    // The buffer starts zeroed and the copy stops one short of its end, so the text stays
    // terminated.
    if (track->pszName)
        wcsncpy(text, track->pszName, kRenameCapacity - 1);
    if (!InPlaceEdit_Run(view->hwnd, box, NkGetUIFont(100), text, kRenameCapacity))
        return NK_S_FALSE;
    const bool named = track->pszName && track->pszName[0];
    // A null name and an empty one both count as unnamed, which also keeps a null pointer out of
    // wcscmp. Clearing the name "Drums" is a change; leaving an unnamed track empty is not.
    if ((named && wcscmp(text, track->pszName) == 0) || (!named && !text[0]))
        return NK_S_FALSE;
    tPROJECT* project = view->project;
    if (NK_FAILED(EditTx_Begin(project, EDITKIND_TRACKNAME, nullptr)))
        return NK_E_FAIL;
    (void)EditTx_SaveTrack(project, track, UNDOSAVE_TRACKHEADER, 0);
    const NKRESULT hr = Track_SetName(project, track, text);
    // Just NK_S_OK marks the step; any other result, success codes included, is handed back with
    // the transaction closed unmarked.
    if (hr == NK_S_OK)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, 0);
    TrackView_InvalidateParts(view, TVPART_TRACKLIST);
    return hr;
}

// Cases leave in two ways: break runs the common ending, which flags a general change and repaints
// the whole view, while return skips it and passes on the case's own result. A new case has to
// choose between them.
NKRESULT TrackHeaderCommand(tTRACKVIEW* view, uint32_t code, tTRACK* track, POINT at, WPARAM keys)
{
    tTRACKLISTPANE* pane = TrackList_GetPane(view);
    if (!pane || !track || !view->project)
        return NK_S_FALSE;
    switch (code) {
    case TLH_MINIMISE:
        // Asks whether any track is maximised, not just this one. If so, that state ends and the
        // pressed track is minimised outright; otherwise its minimised flag is toggled.
        if (MaximisedTrack(view, pane)) {
            LeaveMaximised(view, pane);
            Track_SetFlags(track, TRKF_MINIMISED, TRKF_MINIMISED);
        } else {
            Track_SetFlags(track, (track->dwFlags & TRKF_MINIMISED) ? 0u : (uint32_t)TRKF_MINIMISED, TRKF_MINIMISED);
        }
        HeightsChanged(view);
        return NK_S_OK;
    case TLH_MAXIMISE: {
        const bool was = MaximisedTrack(view, pane) != nullptr;
        // With track A maximised, pressing the button on track B gives A its height back and ends
        // B's minimised state; B does not fill the view until pressed again.
        if (was) {
            LeaveMaximised(view, pane);
            Track_SetFlags(track, 0, TRKF_MINIMISED);
        } else {
            // The track fills the track area until the state is left.
            const tTVPANE* area = view->panes[TVP_TRACKAREA];
            pane->maximisedTrackId = track->dwId;
            // Must be remembered before nHeight is overwritten below, or LeaveMaximised would
            // restore the filled height.
            pane->maximisedHeight = track->nHeight;
            Track_SetFlags(track, 0, TRKF_MINIMISED);
            // A view 600 high gives 600, one of 1400 gives 1000, and a missing track area counts
            // as 0 and gives 24.
            track->nHeight = std::clamp(area ? area->height : 0, 24, 1000);
            // Set before HeightsChanged posts the command that scrolls to the focus track.
            view->mainExt->focusTrack = track->nListIndex;
        }
        HeightsChanged(view);
        return NK_S_OK;
    }
    case TLH_KEYFRAMES:
        // The layer expansion is passed back as it stands; the keyframe lanes alone are toggled.
        TrackList_SetTrackExpansion(view, track, (track->dwFlags & TRKF_LAYERSEXPANDED) != 0,
                                    !(track->dwFlags & TRKF_KEYFRAMELANES));
        return NK_S_OK;
    case TLH_MUTE:
    case ID_TRACK_TOGGLE_MUTE:
    // Exclusive comes from the command id, or from Ctrl on the header button; Ctrl has no effect
    // on the two menu commands. Solo follows the same rule.
    case ID_TRACK_TOGGLE_MUTE_EXCLUSIVE:
        // While the envelope plays the mute, only the non-automated toggle acts.
        if (Track_MuteFollowsEnvelope(track))
            return NK_S_FALSE;
        (void)Cmd_ToggleMute(view->project, track,
                             code == ID_TRACK_TOGGLE_MUTE_EXCLUSIVE || (code == TLH_MUTE && (keys & MK_CONTROL)), 0);
        break;
    // Skips the envelope check above, so this toggle still acts while automation plays the mute.
    case ID_TRACK_TOGGLE_NONAUTOMATED_MUTE:
        (void)Cmd_ToggleMute(view->project, track, 0, 1);
        break;
    case TLH_SOLO:
    case ID_TRACK_TOGGLE_SOLO:
    case ID_TRACK_TOGGLE_SOLO_EXCLUSIVE:
        (void)Cmd_ToggleSolo(view->project, track,
                             code == ID_TRACK_TOGGLE_SOLO_EXCLUSIVE || (code == TLH_SOLO && (keys & MK_CONTROL)));
        break;
    case ID_TRACK_TOGGLE_HIDDEN:
        (void)Cmd_SetTrackHidden(view->project, track, (track->dwFlags & TRKF_HIDDEN) ? 0 : 1);
        break;
    case ID_TRACK_TOGGLE_LOCKED:
        (void)Cmd_SetTrackLocked(view->project, track, (track->dwFlags & TRKF_LOCKED) ? 0 : 1);
        break;
    // Shift is passed on as the last argument. Tracks other than audio are refused before anything
    // changes, as with the phase switch.
    case TLH_ARM:
        if (track->nType != TRACKTYPE_AUDIO)
            return NK_S_FALSE;
        (void)TrackList_ToggleArm(view->project, view, track, (keys & MK_SHIFT) ? 1 : 0);
        break;
    case TLH_INVERTPHASE:
    case ID_TRACK_INVERT_PHASE:
        if (track->nType != TRACKTYPE_AUDIO)
            return NK_S_FALSE;
        (void)Cmd_SetPhaseInvert(view->project, track, (track->audioState.dwAudioFlags & TRKAUDIO_INVERTPHASE) ? 0 : 1);
        break;
    case TLH_NAME:
        return TrackList_RenameTrack(view, track, TrackList_GetControlRect(view, track, TLH_NAME));
    case TLH_FX:
        TrackList_OpenTrackFx(view, track, TrackList_GetControlRect(view, track, TLH_FX), 0);
        break;
    case TLH_TRACKMOTION:
        return TrackList_HeaderButtonCommand(view, track, TLCMD_TRACKMOTION, 0);
    case TLH_SURROUNDPAN:
        return TrackList_OpenSurroundPanner(view, track);
    case TLH_OUTPUT:
        return TrackList_RunOutputMenu(view, track);
    case TLH_COMPOSITEMODE:
    case TLH_PARENTCOMPOSITE:
        // Both buttons share one menu; the last argument tells whether the parent mode is meant.
        return TrackList_RunCompositeModeMenu(view, track, code == TLH_PARENTCOMPOSITE);
    case TLH_MAKECHILD:
        return TrackList_MakeCompositingChild(view->project, view, track, (keys & MK_CONTROL) != 0);
    case TLH_MAKEPARENT:
        return TrackList_MakeCompositingParent(view->project, view, track);
    case TLH_BYPASSBLUR: {
        if (track->nType != TRACKTYPE_VIDEO)
            return NK_S_FALSE;
        tPROJECT* project = view->project;
        const NKRESULT begun = EditTx_Begin(project, EDITKIND_BYPASSBLUR, nullptr);
        // A transaction that did not open ends the command here, before the track is saved or
        // changed.
        if (NK_FAILED(begun))
            return begun;
        (void)EditTx_SaveTrack(project, track, UNDOSAVE_VIDEOBLOCK, 0);
        // The new state is the opposite of the switch as it stands now.
        const int on = (track->block.video.dwSwitches & VTRKSW_BYPASSBLUR) ? 0 : 1;
        if (Track_SetVideoFlag(project, track, 6, on) == NK_S_OK)
            EditTx_MarkDirty(project);
        (void)EditTx_End(project, 0);
        break;
    }
    default:
        // These ids come in ranges, which case labels cannot express, so they are tested one after
        // another. The rate presets act on the view and ignore the track.
        if (code >= ID_RATE_DEFAULT_FIRST && code <= ID_RATE_DEFAULT_LAST) {
            RateSlider_SetNormalRate(view, RateSlider_PresetRate(code));
            return NK_S_OK;
        }
        if (code >= ID_TRACK_OUTPUT_FIRST && code <= ID_TRACK_OUTPUT_LAST)
            return TrackList_OutputBusCommand(view, track, code);
        if (code == TLH_RATEBOX)
            return RateSlider_EditRate(view) ? NK_S_OK : NK_S_FALSE;
        // THCMD_PARENT lies above the MK_* bits, so it can travel in the same keys value as the
        // modifiers.
        if (code >= ID_COMPOSITE_FIRST && code <= ID_COMPOSITE_CUSTOM)
            return TrackList_CompositeModeCommand(view, track, code, (keys & THCMD_PARENT) != 0);
        (void)at;
        return NK_S_FALSE;
    }
    // Reached by the cases that break, whatever the command they called returned.
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    TrackView_InvalidateParts(view, TVPART_ALL);
    return NK_S_OK;
}
