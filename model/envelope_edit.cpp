/*
 * Ties an editing context to a project by pointing the project's envelope sets at it, and undoes
 * that again. Bound contexts sit in a small array, newest last, and a set's pointer counts only
 * while its context is in that array. Binding and unbinding share one walk over the project's
 * sets, which callers can also run with a function of their own. The text and target calls reach
 * the view only through the functions the context carries.
 */
#include "model/envelope_edit.h"

#include "include/event.h"
#include "include/project.h"
#include "include/track.h"
#include "model/bus_track_row.h"
#include "model/output_fx.h"
#include "model/project.h"
#include "model/track.h"
#include "model/event.h"
#include "nklist.h"

namespace {

// Contexts bound now, the newest last (one per timeline that edits envelopes).
const int kMaxBound = 4;
tENVEDITCONTEXT* s_Bound[kMaxBound];
int s_BoundCount;

// Compares addresses and never reads through the pointer, so it can be asked about a context that
// may be gone.
bool IsBound(const tENVEDITCONTEXT* context)
{
    for (int i = 0; i < s_BoundCount; ++i)
        if (s_Bound[i] == context)
            return true;
    return false;
}

// Closes the gap in place, so the remaining contexts keep their order of age and the freed tail is
// null. With A, B and C bound, forgetting B leaves A, C and a count of 2.
void Forget(const tENVEDITCONTEXT* context)
{
    int kept = 0;
    for (int i = 0; i < s_BoundCount; ++i)
        if (s_Bound[i] != context)
            s_Bound[kept++] = s_Bound[i];
    for (int i = kept; i < s_BoundCount; ++i)
        s_Bound[i] = nullptr;
    s_BoundCount = kept;
}

void Remember(tENVEDITCONTEXT* context)
{
    // Taking the context out first keeps it from being listed twice and makes it the newest again.
    Forget(context);
    if (s_BoundCount == kMaxBound) {
        // The oldest gives way; its sets keep pointing at it until it binds again.
        for (int i = 1; i < kMaxBound; ++i)
            s_Bound[i - 1] = s_Bound[i];
        --s_BoundCount;
    }
    s_Bound[s_BoundCount++] = context;
}

// Unbinding passes {context, null}, so a set that another context has taken over since keeps its
// new pointer. Binding passes {null, context} and takes over whatever it visits.
struct tPOINTAT {
    tENVEDITCONTEXT* from;   // only sets pointing here change (null: any)
    tENVEDITCONTEXT* to;
};

int PointAt(tENVELOPESET* set, void* data)
{
    const tPOINTAT* p = static_cast<const tPOINTAT*>(data);
    // Sets that point there already are not written: a big project's pages stay clean.
    if ((!p->from || set->pLaneHost == p->from) && set->pLaneHost != p->to)
        set->pLaneHost = p->to;
    return 0;
}

int Visit(tENVELOPESET* set, int (*fn)(tENVELOPESET*, void*), void* data)
{
    return set && set->dwKind == OBJKIND_ENVELOPESET ? fn(set, data) : 0;
}

} // namespace

namespace {

// A project just read whose events have no sets (and no video events) has only the tracks'.
bool EventsHaveSets(const tPROJECT* project)
{
    return !project || !(project->dwFreshEvents.load(std::memory_order_relaxed) & PRJFRESH_NOEVENTENVELOPES);
}

// A nonzero answer of fn ends the walk and is handed back, so the walk can serve as a search. With
// events false, only the sets of the tracks, the video output and the bus rows are visited.
int ForEachSet(tPROJECT* project, int (*fn)(tENVELOPESET* set, void* data), void* data, bool events)
{
    if (!project || !fn)
        return 0;
    int r = 0;
    if (tNKLIST* tracks = Project_GetTracks(project)) {
        for (int i = 0; i < tracks->nCount; ++i) {
            tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[i];
            if (!track)
                continue;
            if ((r = Visit(&track->envelopes, fn, data)) != 0)
                return r;
            for (int32_t k = 0; events && k < Track_GetEventCount(track); ++k) {
                tEVENT* e = Track_Events(track)[k];
                if (!e)
                    continue;
                Track_PrefetchAhead(Track_Events(track), k, track->pEvents->nCount, offsetof(tEVENT, pEnvelopeSet));
                if ((r = Visit(Event_Envelopes(e), fn, data)) != 0)
                    return r;
                if (e->nType == TRACKTYPE_VIDEO && e->props.pVideo) {
                    if ((r = Visit(&e->props.pVideo->fadeInEnvelopes, fn, data)) != 0
                        || (r = Visit(&e->props.pVideo->fadeOutEnvelopes, fn, data)) != 0)
                        return r;
                }
            }
        }
    }
    if ((r = Visit(Project_GetOutputFxEnvelopes(project), fn, data)) != 0)
        return r;
    const int32_t rows = BusTrack_GetRowCount(project, 0);
    for (int32_t i = 0; i < rows; ++i)
        if (CBusTrackRow* row = BusTrack_GetRow(project, i, 0))
            if ((r = Visit(&row->m_envelopes, fn, data)) != 0 || (r = Visit(&row->m_parked, fn, data)) != 0)
                return r;
    return 0;
}

// Tells the targets none and lets the context go; with eventSets the sets of the project's events
// stop pointing at it too (left out for a project going away, whose events go with it: a walk over
// a big project's events costs a cache miss for each).
void Unbind(tENVEDITCONTEXT* context, bool eventSets)
{
    // The targets hear "none" while the functions that keep them are still there.
    if (context->setPrimary)
        context->setPrimary(context, nullptr);
    if (context->setSecondary)
        context->setSecondary(context, nullptr);
    // The walk needs context->project, so it has to run before the fields are cleared.
    tPOINTAT detach = {context, nullptr};
    ForEachSet(context->project, PointAt, &detach, eventSets);
    Forget(context);
    tTRACKVIEW* owner = context->owner;
    *context = tENVEDITCONTEXT{};
    context->owner = owner;
}

} // namespace

int Project_ForEachEnvelopeSet(tPROJECT* project, int (*fn)(tENVELOPESET* set, void* data), void* data)
{
    return ForEachSet(project, fn, data, EventsHaveSets(project));
}

NKRESULT EnvelopeEdit_Bind(tENVEDITCONTEXT* context, HWND window, PFNENVPOINTTEXT pointText,
                           PFNENVTARGETGET getPrimary, PFNENVTARGETSET setPrimary, PFNENVTARGETGET getSecondary,
                           PFNENVTARGETSET setSecondary, tPROJECT* project, int unbind)
{
    if (!context)
        return NK_E_POINTER;
    // A context pushed out of the full array is no longer listed but still has its project, so the
    // project is tested too. The old project is read here, before the new one replaces it.
    if (unbind || context->project || IsBound(context))
        Unbind(context, EventsHaveSets(context->project));
    if (unbind)
        return NK_S_OK;
    context->window = window;
    context->pointText = pointText;
    context->project = project;
    context->getPrimary = getPrimary;
    context->setPrimary = setPrimary;
    context->getSecondary = getSecondary;
    context->setSecondary = setSecondary;
    tPOINTAT attach = {nullptr, context};
    Project_ForEachEnvelopeSet(project, PointAt, &attach);
    Remember(context);
    return NK_S_OK;
}

tENVEDITCONTEXT* EnvelopeEdit_GetBound()
{
    return s_BoundCount > 0 ? s_Bound[s_BoundCount - 1] : nullptr;
}

void EnvelopeEdit_ForgetProject(tPROJECT* project)
{
    if (!project)
        return;
    // Runs from the newest down, because Unbind shifts later entries into the gap and those have
    // been looked at already. The index is tested again in case a setter called by Unbind shortens
    // the array.
    for (int i = s_BoundCount - 1; i >= 0; --i)
        if (i < s_BoundCount && s_Bound[i]->project == project)
            Unbind(s_Bound[i], false);
}

tENVEDITCONTEXT* EnvelopeSet_GetEditContext(const tENVELOPESET* set)
{
    tENVEDITCONTEXT* context = set ? static_cast<tENVEDITCONTEXT*>(set->pLaneHost) : nullptr;
    // The set may still name a context that was pushed out of the array; the lookup turns it into
    // null before its fields are read.
    return context && IsBound(context) ? context : nullptr;
}

int EnvelopeSet_PointText(const tENVELOPESET* set, const tENVELOPE* envelope, const tNKENVELOPE_PT* point,
                          wchar_t* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    // Emptied first, so that the early return below leaves a valid empty text.
    buffer[0] = 0;
    tENVEDITCONTEXT* context = EnvelopeSet_GetEditContext(set);
    if (!context || !context->pointText || !envelope)
        return 0;
    const tENVPOINTINFO info = {envelope, envelope->nKind, envelope->dwFlags & (ENVPT_ASVOLUME | ENVPT_ASPAN), point};
    return context->pointText(buffer, size, context->owner, &info);
}

tENVELOPESET* EnvelopeEdit_GetTarget(tENVEDITCONTEXT* context, int secondary)
{
    if (!context)
        return nullptr;
    PFNENVTARGETGET get = secondary ? context->getSecondary : context->getPrimary;
    return get ? get(context) : nullptr;
}

void EnvelopeEdit_SetTarget(tENVEDITCONTEXT* context, int secondary, tENVELOPESET* set)
{
    if (!context)
        return;
    if (PFNENVTARGETSET put = secondary ? context->setSecondary : context->setPrimary)
        put(context, set);
}
