/*
 * Keeps the surround position of tracks and bus strips consistent, both as envelopes and as stored
 * pan values. Completing an envelope set creates what is missing beside a pan envelope, then gives
 * the left-right and front-back envelopes the same point times. Reads and writes of a position go
 * through the owner's parameter set, with one flag choosing the automated or the trim pair.
 * Speaker masks bypass the parameter set: a track holds its mask in its own block, a strip in its
 * engine pan, and each change is made under the project lock as an undo step.
 */
#include "model/surround_envelopes.h"

#include <math.h>

#include <vector>

#include "include/prefs.h"
#include "include/project.h"
#include "include/track.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/envelope.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/model_util.h"
#include "model/param_set.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/strip_data.h"
#include "nkengine.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "nklist.h"

namespace {

// Every point time of one envelope gets a point on the other.
void AddPointsAt(tENVELOPESET* set, const tENVELOPE* from, tENVELOPE* to)
{
    // The times are copied out first, so the loop that adds points no longer reads the source
    // envelope while the set changes.
    std::vector<int64_t> times;
    const tNKENVELOPE_PT* points = Envelope_Points(from);
    for (int32_t i = 0; points && i < Envelope_GetCount(from); ++i)
        times.push_back(points[i].nTime);
    for (int64_t t : times)
        if (!Envelope_HasPointAt(to, t))
            EnvelopeSet_AddPointAtTime(set, to, t);
}

// One field of an audio track's block changed as an undo step of the kind.
int EditTrackBlock(tTRACK* track, int32_t kind, int32_t* field, int32_t value)
{
    // An unchanged value returns before the lock and the undo step, so setting the same value
    // twice leaves one step, not two.
    if (!track || track->nType != TRACKTYPE_AUDIO || *field == value)
        return 0;
    tPROJECT* p = track->pProject;
    {
        // The block is saved before the field is written, so the undo step holds the old value.
        // The inner scope releases the lock before the change flag is raised.
        CProjectLock lock(p, 1);
        (void)EditTx_Begin(p, kind, nullptr);
        (void)EditTx_SaveTrack(p, track, UNDOSAVE_TRACKBLOCK, 0);
        *field = value;
        EditTx_MarkDirty(p);
        (void)EditTx_End(p, 0);
    }
    Model_OrChanges(p, PARAMCHG_PAN51);
    return 1;
}

// "Track Pan Type Change", "Track Surround Pan Speaker Mutes", "Bus Surround Pan Speaker Mutes".
const int32_t kPanTypeChange = 90, kSpeakerMutes = 96, kBusSpeakerMutes = 556;

// A usable mask: speaker bits only, not none.
bool UsableMask(double value)
{
    // 0.0 fails as empty, 55.5 as fractional and 2048.0 as above the eleven bits of 0x7FF; 8.0
    // passes.
    return value >= 1.0 && value <= 0x7FF && value == floor(value);
}

// The strip's speaker mask stored in its pan as one undo step of the kind.
int EditStripMask(tPROJECT* p, tMIXERSTRIP* strip, int32_t kind, int32_t mask)
{
    // The comparison uses the effective mask, so a strip without a usable stored value counts as
    // already having the default.
    if (!p || !strip || !strip->pEngine || MixerStrip_GetSpeakerMask(strip) == mask)
        return 0;
    bool done = false;
    {
        CProjectLock lock(p, 1);
        (void)EditTx_Begin(p, kind, nullptr);
        EditTx_SaveBus(p, strip->nKind, strip->nIndex, UNDOSAVE_STRIPLEVELS);
        tNKPAN pan = {};
        // The whole pan is read and written back, because the mask shares one structure with the
        // position, which has to survive the edit.
        strip->pEngine->GetPan(&pan);
        pan.fourth = 0.0;
        pan.speakerMask = static_cast<double>(mask);
        done = SUCCEEDED(strip->pEngine->SetPan(&pan, -1));
        if (done)
            EditTx_MarkDirty(p);
        (void)EditTx_End(p, done ? 0 : 1);
    }
    // When the engine refuses the pan, the step is ended with 1 instead of 0, the project is not
    // marked dirty here and nobody is notified.
    if (!done)
        return 0;
    Model_OrChanges(p, PARAMCHG_PAN51);
    MixerStrip_NotifyData(strip, 0, STRIPNOTE_PAN);
    return 1;
}

} // namespace

NKRESULT Automation_CompleteSurroundPanSet(tPROJECT* project, tENVELOPESET* set, float seed)
{
    if (!set)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 1);
    if (!EnvelopeSet_Find(set, ENVKIND_PAN))
        return NK_S_OK;
    NKRESULT hr = NK_S_OK;
    // The seed is applied only to a front-back envelope created here; an existing one keeps its
    // values.
    if (!EnvelopeSet_Find(set, ENVKIND_SURROUNDPAN)) {
        hr = TrackEnvelope_CreateKind(project, set, TRACKTYPE_AUDIO, ENVKIND_SURROUNDPAN, nullptr);
        if (tENVELOPE* depth = EnvelopeSet_Find(set, ENVKIND_SURROUNDPAN))
            Envelope_SetValueAt(depth, 0, seed);
    }
    for (int32_t kind : {ENVKIND_SMOOTHNESS, ENVKIND_CENTER})
        if (!EnvelopeSet_Find(set, kind))
            hr = TrackEnvelope_CreateKind(project, set, TRACKTYPE_AUDIO, kind, nullptr);
    // Both are looked up after the creations, and a front-back envelope that could not be created
    // ends the work before the alignment.
    tENVELOPE* pan = EnvelopeSet_Find(set, ENVKIND_PAN);
    tENVELOPE* depth = EnvelopeSet_Find(set, ENVKIND_SURROUNDPAN);
    if (!pan || !depth)
        return hr;
    // Two passes give both envelopes the union of the times. With pan points at 0 and 100 and
    // depth points at 0 and 50, the first pass adds 100 to depth and the second adds 50 to pan.
    AddPointsAt(set, pan, depth);
    AddPointsAt(set, depth, pan);
    return hr;
}

int32_t Automation_EnsureSurroundPanEnvelopes(tPROJECT* project)
{
    if (!project || project->audio.nMasterMode != 2)
        return 0;
    tNKLIST* tracks = Project_GetTracks(project);
    for (int32_t i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        // Output bus 0 is the master; tracks routed elsewhere are left alone.
        if (!t || t->nType != TRACKTYPE_AUDIO || t->block.audio.nOutputBus != 0)
            continue;
        Automation_CompleteSurroundPanSet(project, &t->envelopes, t->block.audio.fPan[1]);
    }
    int32_t strips = 0;
    for (int32_t i = 0; i < BusModel_GetStripCount(project); ++i) {
        tMIXERSTRIP* s = BusModel_GetStripAt(project, i);
        if (!s || s->nKind == STRIPKIND_MASTER || s->nKind == STRIPKIND_PREVIEW ||
            !BusModel_HasSurroundPan(project, s->nKind, s->nIndex))
            continue;
        CBusTrackRow* row = BusTrackRow_Get(s);
        tENVELOPESET* set = BusTrackRow_GetEnvelopeSet(row, 0);
        if (!set || !EnvelopeSet_Find(set, ENVKIND_PAN))
            continue;
        // Zeroed first, so a strip without an engine seeds its front-back envelope with 0.
        tNKPAN pan = {};
        if (s->pEngine)
            s->pEngine->GetPan(&pan);
        Automation_CompleteSurroundPanSet(project, set, static_cast<float>(pan.y));
        // Counts strips that have a pan envelope, even if their set was already complete; tracks
        // are not counted.
        ++strips;
    }
    return strips;
}

void SurroundPan_GetState(CParamSet* set, int automated, int64_t time, tSURROUNDPANSTATE* out)
{
    if (!out)
        return;
    *out = tSURROUNDPANSTATE{};
    // 0x37 is bits 0, 1, 2, 4 and 5, leaving out the LFE bit 0x8. It stands even when there is no
    // parameter set.
    out->speakers = 0x37;
    if (!set)
        return;
    const int a = automated ? 1 : 0;
    out->x = ParamSet_GetValueAt(set, ParamType_Pair(a, PARAM_PAN), 0, time);
    out->y = ParamSet_GetValueAt(set, ParamType_Pair(a, PARAM_SURROUNDY), 0, time);
    out->center = ParamSet_GetValueAt(set, ParamType_Pair(a, PARAM_CENTER), 0, time);
    // Smoothness has no automated and trim pair here: the same parameter is read in both cases.
    out->smoothness = ParamSet_GetValueAt(set, PARAM_SMOOTHNESS, 0, time);
}

int SurroundPan_WritePosition(CParamSet* set, int automated, float x, float y)
{
    if (!set)
        return 0;
    const int a = automated ? 1 : 0;
    const int32_t tx = ParamType_Pair(a, PARAM_PAN), ty = ParamType_Pair(a, PARAM_SURROUNDY);
    int written = 0;
    // Each axis is compared by itself, so a purely sideways move writes nothing to the front-back
    // parameter.
    if (set->GetValue(tx, 0) != x) {
        ParamSet_WriteAutomationNow(set, tx, 0, 2, x, 0);
        written = 1;
    }
    if (set->GetValue(ty, 0) != y) {
        ParamSet_WriteAutomationNow(set, ty, 0, 2, y, 0);
        written = 1;
    }
    return written;
}

void Track_GetSurroundPanState(tTRACK* track, tSURROUNDPANSTATE* out, int64_t time)
{
    if (!out)
        return;
    CParamSet* set = track ? static_cast<CParamSet*>(track->pParamSet) : nullptr;
    SurroundPan_GetState(set, track && (track->dwFlags & TRKF_AUTOMATIONUI) != 0, time, out);
    // Replaces the default mask set by the shared reader; a null or non-audio track keeps 0x37.
    if (track && track->nType == TRACKTYPE_AUDIO)
        out->speakers = track->block.audio.nSpeakerMask;
}

int Track_WriteSurroundPositionNow(tTRACK* track, float x, float y)
{
    if (!track || track->nType != TRACKTYPE_AUDIO)
        return 0;
    return SurroundPan_WritePosition(static_cast<CParamSet*>(track->pParamSet),
                                     (track->dwFlags & TRKF_AUTOMATIONUI) != 0, x, y);
}

int MixerStrip_WriteSurroundPositionNow(tMIXERSTRIP* strip, float x, float y)
{
    CBusTrackRow* row = strip ? BusTrackRow_Get(strip) : nullptr;
    if (!row)
        return 0;
    return SurroundPan_WritePosition(row->GetParamSet(), row->m_bShowAutomation, x, y);
}

void SurroundPan_ClampToCircle(double* x, double* y)
{
    const double d = sqrt(*x * *x + *y * *y);
    // Dividing both by the distance keeps the direction: (1, 1) becomes about (0.707, 0.707),
    // while (0.3, 0.4) stays. The test also keeps the centre from dividing by zero.
    if (d > 1.0) {
        *x /= d;
        *y /= d;
    }
}

int32_t SpeakerMutes_Merge(int32_t current, int32_t given)
{
    // Current 0x3F with given 0x07 yields 0x0F. The LFE bit can be kept or added here but not
    // cleared; that takes a whole-mask edit.
    return given | (current & 0x8);
}

int Track_SetSpeakerMutes(tTRACK* track, int32_t mask)
{
    if (!track || track->nType != TRACKTYPE_AUDIO)
        return 0;
    // Merging comes before the unchanged test, so giving 0x37 to a track at 0x3F yields 0x3F again
    // and records no undo step.
    return EditTrackBlock(track, kSpeakerMutes, &track->block.audio.nSpeakerMask,
                          SpeakerMutes_Merge(track->block.audio.nSpeakerMask, mask));
}

int32_t MixerStrip_GetSpeakerMask(tMIXERSTRIP* strip)
{
    tNKPAN pan = {};
    if (strip && strip->pEngine && SUCCEEDED(strip->pEngine->GetPan(&pan)))
        return StripPan_SpeakerMask(pan.speakerMask);
    // 0.0 is never a usable mask, so a missing strip or engine and a failed read all take the same
    // default path.
    return StripPan_SpeakerMask(0.0);
}

int32_t StripPan_SpeakerMask(double value)
{
    if (UsableMask(value))
        return static_cast<int32_t>(value);
    // The preference wins when it is not zero, so the result is never an empty mask.
    return g_Prefs.surroundSpeakerMask ? g_Prefs.surroundSpeakerMask : 0x37;
}

bool MixerStrip_IsLfeOnly(tMIXERSTRIP* strip)
{
    // Equality, not a bit test: 0x3F contains the LFE bit but is not LFE only.
    return strip && MixerStrip_GetSpeakerMask(strip) == 0x8;
}

int MixerStrip_SetSpeakerMutes(tPROJECT* project, tMIXERSTRIP* strip, int32_t mask)
{
    return strip ? EditStripMask(project, strip, kBusSpeakerMutes,
                                 SpeakerMutes_Merge(MixerStrip_GetSpeakerMask(strip), mask))
                 : 0;
}

int MixerStrip_SetSpeakerMask(tPROJECT* project, tMIXERSTRIP* strip, int32_t mask)
{
    // The mask is stored unmerged, so unlike the mute edit this can drop the LFE bit.
    return EditStripMask(project, strip, EDITKIND_BUSPANTYPE, mask);
}

int Track_SetSpeakerMask(tTRACK* track, int32_t mask)
{
    // The track is checked here as well, before the address of its audio field is taken.
    return track && track->nType == TRACKTYPE_AUDIO
               ? EditTrackBlock(track, kPanTypeChange, &track->block.audio.nSpeakerMask, mask)
               : 0;
}

int Track_SetPanModel(tTRACK* track, int32_t model)
{
    // Shares its undo kind with the mask edit, yet changing both model and mask takes two calls
    // and records two steps.
    return track && track->nType == TRACKTYPE_AUDIO
               ? EditTrackBlock(track, kPanTypeChange, &track->block.audio.nPanType, model)
               : 0;
}
