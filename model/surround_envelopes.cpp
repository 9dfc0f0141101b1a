#include "model/surround_envelopes.h"

#include <vector>

#include "include/project.h"
#include "include/track.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/envelope.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "nkengine.h"
#include "nklist.h"

namespace {

// Every point time of one envelope gets a point on the other.
void AddPointsAt(tENVELOPESET* set, const tENVELOPE* from, tENVELOPE* to)
{
    std::vector<int64_t> times;
    const tNKENVELOPE_PT* points = Envelope_Points(from);
    for (int32_t i = 0; points && i < Envelope_GetCount(from); ++i)
        times.push_back(points[i].nTime);
    for (int64_t t : times)
        if (!Envelope_HasPointAt(to, t))
            EnvelopeSet_AddPointAtTime(set, to, t);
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
    if (!EnvelopeSet_Find(set, ENVKIND_SURROUNDPAN)) {
        hr = TrackEnvelope_CreateKind(project, set, TRACKTYPE_AUDIO, ENVKIND_SURROUNDPAN, nullptr);
        if (tENVELOPE* depth = EnvelopeSet_Find(set, ENVKIND_SURROUNDPAN))
            Envelope_SetValueAt(depth, 0, seed);
    }
    for (int32_t kind : {ENVKIND_SMOOTHNESS, ENVKIND_CENTER})
        if (!EnvelopeSet_Find(set, kind))
            hr = TrackEnvelope_CreateKind(project, set, TRACKTYPE_AUDIO, kind, nullptr);
    tENVELOPE* pan = EnvelopeSet_Find(set, ENVKIND_PAN);
    tENVELOPE* depth = EnvelopeSet_Find(set, ENVKIND_SURROUNDPAN);
    if (!pan || !depth)
        return hr;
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
        tNKPAN pan = {};
        if (s->pEngine)
            s->pEngine->GetPan(&pan);
        Automation_CompleteSurroundPanSet(project, set, static_cast<float>(pan.y));
        ++strips;
    }
    return strips;
}
