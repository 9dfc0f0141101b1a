/*
 * Toggles, inserts and removes an envelope kind on one track or across the selected tracks, and
 * keeps which kinds show as bits in the preferences' masks. A track that is given and not selected
 * is worked on alone; otherwise the selected tracks are the targets. The toggle shows a hidden
 * kind first, then may hand on to the insert or remove, which save a track's envelopes inside an
 * edit transaction before changing them. In a 5.1 project the four pan kinds of an audio track are
 * made together, and they are removed together too.
 */
#include "tracks/track_envelopes.h"

#include "editing/main_timeline.h"
#include "editing/track_commands.h"
#include "include/envelope.h"
#include "include/prefs.h"
#include "include/project.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/param_set.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "nkengine.h"
#include "nklist.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "timeline/timeline.h"
#include "tracks/header_menus.h"
#include "tracks/header_sliders.h"
#include "tracks/keyframes/keyframe_strip.h"

namespace {

// Showing or hiding a kind repaints the lanes of every view.
const uint32_t kPendingShown = 0x200;
const uint32_t kEnvelopesChanged = 0x800000;

// The mask word and bit of a kind; null for kinds without one.
uint32_t* MaskOf(int32_t kind, uint32_t* bit)
{
    // Each mask holds 32 kinds at most, so a kind is counted from the start of its range: kind 5
    // is bit 5 of the track mask, kind 35 is bit 3 of the video bus mask.
    if (kind >= 0 && kind < 32) {
        *bit = 1u << kind;
        return &g_Prefs.trackEnvelopeMask;
    }
    if (kind >= 32 && kind < 64) {
        *bit = 1u << (kind - 32);
        return &g_Prefs.videoBusEnvelopeMask;
    }
    if (kind >= ENVKIND_FXSEND_FIRST && kind <= ENVKIND_FXSEND_LAST) {
        *bit = 1u << (kind - ENVKIND_FXSEND_FIRST);
        return &g_Prefs.fxEnvelopeMask;
    }
    if (kind >= ENVKIND_EVENTVOLUME && kind <= ENVKIND_VELOCITY) {
        *bit = 1u << (kind - ENVKIND_EVENTVOLUME);
        return &g_Prefs.eventEnvelopeMask;
    }
    // The bit is left unwritten here, so a caller must test the returned word before using it.
    return nullptr;
}

// Marks the change for the application as a whole and, when there is one, for the project; a null
// project is allowed.
void ShownChanged(tPROJECT* project)
{
    App_OrChanges(&g_PendingChanges, kPendingShown);
    if (project)
        Project_OrChanges(project, kEnvelopesChanged);
}

// True only for the four pan kinds and only while the master is in 5.1 mode; in other modes each
// of these kinds is handled singly.
bool IsSurroundGroup(tPROJECT* project, int32_t kind)
{
    return (kind == ENVKIND_PAN || kind == ENVKIND_SURROUNDPAN || kind == ENVKIND_SMOOTHNESS || kind == ENVKIND_CENTER)
           && BusModel_GetMasterMode(project) == NKMIXER_51;
}

bool Selected(const tTRACK* t)
{
    return (t->dwFlags & TRKF_SELECTED) != 0;
}

// Calls f on the selected tracks in list order until it returns false; a project without a track
// list gets no call.
template <class F> void ForEachSelected(tPROJECT* project, F f)
{
    tNKLIST* tracks = Project_GetTracks(project);
    for (int i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        if (Selected(t) && !f(t))
            return;
    }
}

// The kind made on the track: in a 5.1 project the whole surround pan group (pan last, its result
// counts), after which the row is made tall enough to show the pan's keyframe rows.
NKRESULT Create(tPROJECT* project, tTRACK* track, int32_t kind)
{
    CParamSet* params = track->pParamSet;
    if (IsSurroundGroup(project, kind) && track->nType == TRACKTYPE_AUDIO) {
        NKRESULT hr = NK_S_OK;
        for (int32_t k : {(int32_t)ENVKIND_CENTER, (int32_t)ENVKIND_SMOOTHNESS, (int32_t)ENVKIND_SURROUNDPAN,
                          (int32_t)ENVKIND_PAN}) {
            // A failure leaves the loop at once: the kinds made before it stay on the track, and
            // the row is not enlarged.
            hr = TrackEnvelope_CreateKind(project, &track->envelopes, track->nType, k, params);
            if (NK_FAILED(hr))
                return hr;
        }
        Automation_EnlargeRowForPan(track);
        return hr;
    }
    return TrackEnvelope_CreateOnTrack(project, kind, track);
}

// NK_S_OK when something went, NK_S_FALSE when the track had none of it.
NKRESULT RemoveFrom(tPROJECT* project, tTRACK* track, int32_t kind)
{
    static const int32_t kGroup[] = {ENVKIND_PAN, ENVKIND_SURROUNDPAN, ENVKIND_SMOOTHNESS, ENVKIND_CENTER};
    const bool group = IsSurroundGroup(project, kind);
    // A single kind is treated as a list of one by pointing at the parameter, so both cases share
    // the loop below.
    const int32_t* kinds = group ? kGroup : &kind;
    const int count = group ? 4 : 1;
    // Held until the function returns, so that the whole group goes under one lock, early failure
    // included.
    CProjectLock lock(project, 1);
    bool removed = false;
    for (int i = 0; i < count; ++i) {
        const NKRESULT hr = EnvelopeSet_RemoveKind(&track->envelopes, track->pParamSet, kinds[i]);
        if (NK_FAILED(hr))
            return hr;
        removed |= hr == 1;   // 1: it was there and is gone
    }
    return removed ? NK_S_OK : NK_S_FALSE;
}

// Looks for exactly this kind; the other members of the pan group are not considered.
bool Has(const tTRACK* track, int32_t kind)
{
    return EnvelopeSet_Find(&track->envelopes, kind) != nullptr;
}

} // namespace

NKRESULT TrackEnvelope_CreateOnTrack(tPROJECT* project, int32_t kind, tTRACK* track)
{
    if (!project || !track)
        return NK_E_POINTER;
    const NKRESULT hr = TrackEnvelope_CreateKind(project, &track->envelopes, track->nType, kind, track->pParamSet);
    // A new send envelope is shown on the headers' second slider, where it can be set at once.
    if (hr == NK_S_OK && ((kind >= ENVKIND_BUSSENDGROUP && kind <= ENVKIND_BUSSEND_Z)
                          || (kind >= ENVKIND_FXSEND_FIRST && kind <= ENVKIND_FXSEND_LAST)))
        TrackList_ShowSendOnSlider(g_MainTrackView, track, kind);
    return hr;
}

void Automation_EnlargeRowForPan(tTRACK* track)
{
    if (!track || !(g_Prefs.trackEnvelopeMask & (1u << ENVKIND_PAN)))
        return;
    // If a keyframe row were 20 high, 44 would be wanted: a track of 30 grows to 44, one of 60 is
    // left as it is.
    const int wanted = KeyframeStrip_GetRowHeight(1) + 24;
    if (track->nHeight < wanted)
        TrackList_SetTrackHeight(g_MainTrackView, track, wanted, 0);
}

bool TrackEnvelope_KindFits(int32_t kind, int32_t trackType)
{
    tENVELOPEKINDINFO info;
    if (!EnvelopeKind_GetInfo(kind, &info))
        return false;
    // Any type other than video is judged as audio.
    return (info.dwOwners & (trackType == TRACKTYPE_VIDEO ? ENVOWNER_VIDEO : ENVOWNER_AUDIO)) != 0;
}

bool TrackEnvelope_IsKindShown(int32_t kind, const tENVELOPE* envelope)
{
    // These kinds have no mask bit, so without an envelope to ask they count as not shown.
    if (EnvelopeKind_IsPlugIn(kind))
        return envelope && !(envelope->dwFlags & ENVF_NOTSHOWN);
    uint32_t bit = 0;
    const uint32_t* word = MaskOf(kind, &bit);
    return word && (*word & bit) != 0;
}

NKRESULT TrackEnvelope_SetKindShown(tPROJECT* project, int32_t kind, int show)
{
    uint32_t bit = 0;
    if (uint32_t* word = MaskOf(kind, &bit)) {
        *word = show ? *word | bit : *word & ~bit;
        // Hiding a kind leaves both lane settings alone, since other kinds may still be showing in
        // them.
        if (show) {
            g_Prefs.showEventEnvelopes = 1;
            g_Prefs.showTrackEnvelopes = 1;
        }
        TrackView_ApplyEnvelopeMasks(project);
    }
    ShownChanged(project);
    return NK_S_OK;
}

NKRESULT TrackEnvelope_Insert(tPROJECT* project, tTRACK* track, int32_t kind)
{
    if (!project)
        return NK_E_POINTER;
    // Stays NK_S_FALSE when no target needs the envelope.
    NKRESULT hr = NK_S_FALSE;
    if (track && !Selected(track)) {
        if (!Has(track, kind)) {
            (void)EditTx_Begin(project, EDITKIND_INSERTTRACKENVELOPE, nullptr);
            (void)EditTx_SaveTrack(project, track, UNDOSAVE_TRACKENVELOPES, 0);
            // No fit test comes first on a single track; the creation itself answers 1 for a kind
            // that does not fit.
            hr = Create(project, track, kind);
            if (!NK_FAILED(hr))
                EditTx_MarkDirty(project);
            (void)EditTx_End(project, 0);
        }
    } else {
        // A failure stops the loop; what was made before it stays, with no undo step.
        (void)EditTx_Begin(project, EDITKIND_INSERTTRACKENVELOPES, nullptr);
        ForEachSelected(project, [&](tTRACK* t) {
            // Returning true passes over this track and goes on, before anything of it is saved
            // for undo.
            if (Has(t, kind) || !TrackEnvelope_KindFits(kind, t->nType))
                return true;
            (void)EditTx_SaveTrack(project, t, UNDOSAVE_TRACKENVELOPES, 0);
            hr = Create(project, t, kind);
            return !NK_FAILED(hr);
        });
        if (!NK_FAILED(hr))
            EditTx_MarkDirty(project);
        (void)EditTx_End(project, 0);
    }
    Project_OrChanges(project, kEnvelopesChanged);
    return hr;
}

NKRESULT TrackEnvelope_Remove(tPROJECT* project, tTRACK* track, int32_t kind)
{
    if (!project)
        return NK_E_POINTER;
    NKRESULT hr = NK_S_FALSE;
    if (track && !Selected(track)) {
        // Tested before the transaction opens, so that a track without the kind causes no edit at
        // all.
        if (!Has(track, kind)) {
            Project_OrChanges(project, kEnvelopesChanged);
            return NK_S_FALSE;
        }
        (void)EditTx_Begin(project, EDITKIND_DELETETRACKENVELOPE, nullptr);
        (void)EditTx_SaveTrack(project, track, UNDOSAVE_TRACKENVELOPES, 0);
        hr = RemoveFrom(project, track, kind);
    } else {
        (void)EditTx_Begin(project, EDITKIND_DELETETRACKENVELOPES, nullptr);
        ForEachSelected(project, [&](tTRACK* t) {
            if (Has(t, kind)) {
                (void)EditTx_SaveTrack(project, t, UNDOSAVE_TRACKENVELOPES, 0);
                hr = RemoveFrom(project, t, kind);
            }
            return true;
        });
    }
    if (!NK_FAILED(hr))
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, 0);
    Project_OrChanges(project, kEnvelopesChanged);
    return hr;
}

NKRESULT TrackEnvelope_Toggle(tPROJECT* project, tTRACK* track, int32_t kind, uint32_t flags)
{
    if (!project)
        return NK_E_POINTER;
    NKRESULT hr = NK_S_FALSE;
    // Read before the mask changes below; read afterwards, a kind just brought into view would be
    // removed by the same command. A hidden pan that every target has is therefore only shown by
    // the first toggle, and removed or hidden by the second.
    const bool wasShown = TrackEnvelope_IsKindShown(kind, nullptr);
    if (!wasShown) {
        TrackEnvelope_SetKindShown(project, kind, 1);
        hr = NK_S_OK;
    }
    if (TrackEnvelope_AllSelectedHave(project, track, kind)) {
        if (wasShown && (flags & TRACKENV_HIDE)) {
            TrackEnvelope_SetKindShown(project, kind, 0);
            hr = NK_S_OK;
        } else if (wasShown) {
            hr = TrackEnvelope_Remove(project, track, kind);
        }
    } else if (!(flags & TRACKENV_NEVERINSERT)) {
        // Reached for a kind that was hidden as well: it is shown and inserted in one go.
        hr = TrackEnvelope_Insert(project, track, kind);
    }
    // Insert and remove mark only the project, so the application-wide change is raised here.
    ShownChanged(project);
    return hr;
}
