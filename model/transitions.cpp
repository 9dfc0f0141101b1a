/*
 * Finds the fade, crossfade or cut at a time on a track and puts a video transition on it, or
 * clears the one there. The search reads the track's segments and only reports: the event, the
 * side, the kind and the extent edits a drop would need. The apply functions pass that report to
 * ReplaceInStep, which saves the event, swaps the side's effect chain and applies the edits in one
 * undo step. Edits hold absolute times, so they must be used before the events move again.
 * Dropping on a selection repeats search and drop for each selected video event.
 */
#include "model/transitions.h"

#include "include/prefs.h"
#include "include/segment.h"
#include "include/take.h"
#include "model/event.h"
#include "model/model_util.h"
#include "model/project_lock.h"
#include "model/segments.h"
#include "model/track.h"
#include "nkkernel.h"
#include "nklist.h"
#include "nkplugin.h"
#include "persist/undo_buffer.h"

#include <cwchar>
#include <vector>
#include <objbase.h>

namespace {

constexpr uint32_t kGenVideoFx = 0x10000;
constexpr int64_t kQuickFadeDefault = 1500000;

int64_t EndOf(const tEVENT* e)
{
    return e->nStart + e->nLength;
}

tNKLIST** SideChain(tEVENT* e, int32_t side)
{
    // Every side other than FADESIDE_IN maps to the fade-out chain, so FADESIDE_NONE has to be
    // ruled out before calling.
    return VideoFx_ChainSlot(side == FADESIDE_IN ? VFXCHAIN_FADEIN : VFXCHAIN_FADEOUT, e);
}

bool ChainHolds(tEVENT* e, int32_t side)
{
    tNKLIST** slot = SideChain(e, side);
    return slot && VideoFx_GetCount(*slot) > 0;
}

int64_t SegmentEnd(const tTRACK* track, int32_t i)
{
    // A segment is read as ending where the next one begins; the last runs to SEGMENT_SENTINEL.
    const tSEGMENT* next = Track_GetSegment(track, i + 1);
    return next ? next->nStart : SEGMENT_SENTINEL;
}

bool IsCrossfade(const tSEGMENT* s)
{
    return s && s->pA && s->pB;
}

int64_t QuickFadeWidth()
{
    return g_Prefs.videoQuickFadeLength > 0 ? g_Prefs.videoQuickFadeLength : kQuickFadeDefault;
}

// The side and kind of a crossfade segment; with quick, the edits that cut it.
int32_t ReportCrossfade(const tTRACK* track, int32_t i, int quick, int* has, tEVENT** event, tFADEEDITS* edits,
                        int32_t* kind)
{
    const tSEGMENT* s = Track_GetSegment(track, i);
    int32_t side = (s->dwLayer & SEGLAYER_FADEOUT) ? FADESIDE_OUT : FADESIDE_IN;
    bool holds = ChainHolds(s->pA, side);
    *event = s->pA;
    *kind = holds ? FADEKIND_XFADE_WITH : FADEKIND_XFADE;
    *has = holds ? 1 : 0;
    if (quick && edits) {
        int64_t start = s->nStart, end = SegmentEnd(track, i);
        int32_t align = g_Prefs.defaultTransitionAlignment;
        // Quick collapses the overlap to a single cut point. For an overlap from 100 to 200, a
        // negative alignment cuts at 200, a positive one at 100 and zero at 150.
        int64_t r = align < 0 ? end : align > 0 ? start : start + (end - start) / 2;
        tEVENT* first = s->pA;
        tEVENT* second = s->pB;
        // What gets trimmed depends on how the two events overlap. When pA ends last or level, pB
        // is cut to end at r and pA to start there. When pA begins before the overlap, only its
        // end is cut. Otherwise pA begins with the overlap and ends inside pB, so only its start
        // moves.
        if (EndOf(first) >= EndOf(second)) {
            edits->left = second;
            edits->leftEnd = r;
            edits->right = first;
            edits->rightStart = r;
        } else if (start != first->nStart) {
            edits->left = first;
            edits->leftEnd = r;
        } else {
            edits->right = first;
            edits->rightStart = r;
        }
        // Zero overlap makes Transition_ApplyFadeEdits write zero-length fades at the cut.
        edits->overlap = 0;
    }
    return side;
}

void MarkContent(tEVENT* e, tPROJECT* project)
{
    if (e->pTrack)
        e->pTrack->dwFlags |= TRKF_CONTENTCHANGED;
    Model_OrChanges(project, PRJCHG_TRACKCONTENT | PRJCHG_EVENTMOVED);
}

GUID ParseGuid(const wchar_t* text)
{
    // Starting from GUID_NULL gives the result a defined value even if the parser writes nothing.
    GUID id = GUID_NULL;
    NkGuid_FromText(text, &id);
    return id;
}

} // namespace

bool Transition_IsTransition(const GUID& clsid)
{
    tNKPLUGINNODE node;
    // The lookup returns 0 on success, and the node's kind is read only then.
    return NkPlugIn_FindNode(NKPLUGINLIST_VIDEO, &clsid, &node) == 0 && node.nKind == NKVPKIND_TRANSITION;
}

// Returns the side and fills whichever outputs are non-null. The order of the search matters: a
// crossfade at t comes first, then a crossfade or cut at the nearer edge of the segment if within
// tolerance, and last the event's own fades.
int32_t VideoFx_FindTransitionAt(tTRACK* track, int64_t t, int64_t tolerance, int quick, int* hasTransition,
                                 tEVENT** event, tFADEEDITS* edits, int32_t* kind, int allowCut)
{
    int has = 0;
    tEVENT* found = nullptr;
    int32_t foundKind = FADEKIND_NONE;
    if (edits)
        *edits = tFADEEDITS{};
    int32_t side = FADESIDE_NONE;
    int32_t i = track ? Track_FindSegmentAt(track, t) : -1;
    const tSEGMENT* s = i >= 0 ? Track_GetSegment(track, i) : nullptr;
    if (s && IsCrossfade(s)) {
        side = ReportCrossfade(track, i, quick, &has, &found, edits, &foundKind);
    } else if (s && s->pA) {
        int64_t start = s->nStart, end = SegmentEnd(track, i);
        // The nearer edge wins and a tie goes to the start. The first segment always uses its end,
        // having no neighbour before it.
        bool atStart = i > 0 && t - start <= end - t;
        int64_t b = atStart ? start : end;
        int32_t other = atStart ? i - 1 : i + 1;
        const tSEGMENT* n = Track_GetSegment(track, other);
        bool done = false;
        if ((b > t ? b - t : t - b) <= tolerance && n) {
            if (IsCrossfade(n)) {
                side = ReportCrossfade(track, other, quick, &has, &found, edits, &foundKind);
                done = true;
            } else if (allowCut && n->pA && n->pA != s->pA) {
                // l and r are put in track order here, whichever side of the boundary t lies on.
                tEVENT* l = atStart ? n->pA : s->pA;
                tEVENT* r = atStart ? s->pA : n->pA;
                int64_t w = quick ? QuickFadeWidth() : g_Prefs.defaultTransitionSize;
                int32_t align = g_Prefs.defaultTransitionAlignment;
                // The new overlap ends at the boundary for a negative alignment, begins there for
                // a positive one and is centred for zero. With b = 10000 and w = 4000 that gives
                // 6000 to 10000, 10000 to 14000 and 8000 to 12000.
                int64_t spanStart = align < 0 ? b - w : align > 0 ? b : b - w / 2;
                int64_t spanEnd = align < 0 ? b : align > 0 ? b + w : b + w / 2;
                // An overlap that would begin before time zero is slid right with its width kept:
                // -1000 to 3000 becomes 0 to 4000.
                if (spanStart < 0) {
                    spanEnd -= spanStart;
                    spanStart = 0;
                }
                tFADEEDITS cut = {};
                cut.overlap = spanEnd - spanStart;
                // The events touch without overlapping. In the centred example the left one is
                // extended to 12000 and the right one starts at 8000; an event whose edge is
                // already in place gets no edit.
                if (EndOf(l) == r->nStart) {
                    side = FADESIDE_IN;
                    found = r;
                    if (EndOf(l) != spanEnd) {
                        cut.left = l;
                        cut.leftEnd = spanEnd;
                    }
                    if (r->nStart != spanStart) {
                        cut.right = r;
                        cut.rightStart = spanStart;
                    }
                } else if (r->nStart >= l->nStart && EndOf(r) < EndOf(l)) {
                    // r lies within l's extent, so l already covers the time before the boundary
                    // and only r's start has to move.
                    side = FADESIDE_IN;
                    found = r;
                    cut.right = r;
                    cut.rightStart = spanStart;
                } else if (l->nStart >= r->nStart && EndOf(l) < EndOf(r)) {
                    // The mirror case: l lies within r, so only l's end moves and the transition
                    // belongs to l's fade-out.
                    side = FADESIDE_OUT;
                    found = l;
                    cut.left = l;
                    cut.leftEnd = spanEnd;
                }
                if (side != FADESIDE_NONE) {
                    foundKind = FADEKIND_CUT;
                    if (edits)
                        *edits = cut;
                    done = true;
                }
            }
        }
        if (!done) {
            tEVENT* v = s->pA;
            int64_t fi = v->nStart + v->pFades->nFadeIn;
            int64_t fo = EndOf(v) - v->pFades->nFadeOut;
            // Being inside a fade beats being near one: a time within the fade-out is reported as
            // such even when the tolerance would also reach the fade-in.
            side = t < fi ? FADESIDE_IN : t > fo ? FADESIDE_OUT : t - tolerance < fi ? FADESIDE_IN
                 : t + tolerance > fo ? FADESIDE_OUT : FADESIDE_NONE;
            if (side != FADESIDE_NONE) {
                found = v;
                int64_t length = side == FADESIDE_IN ? v->pFades->nFadeIn : v->pFades->nFadeOut;
                has = ChainHolds(v, side) ? 1 : 0;
                // A zero length is reported as an edge even when the side's chain holds something;
                // has still tells the caller about the chain.
                foundKind = length == 0 ? FADEKIND_EDGE : has ? FADEKIND_FADE_WITH : FADEKIND_FADE;
            }
        }
    }
    if (hasTransition)
        *hasTransition = has;
    if (event)
        *event = found;
    if (kind)
        *kind = foundKind;
    return side;
}

NKRESULT Transition_ApplyFadeEdits(const tFADEEDITS* edits, tPROJECT* project)
{
    if (!edits)
        return NK_S_OK;
    NKRESULT hr = NK_S_OK;
    if (tEVENT* l = edits->left) {
        hr = EditTx_SaveEvent(project, l, UNDOSAVE_EVENT, 0);
        if (NK_FAILED(hr))
            return hr;
        // leftEnd is an absolute time, turned here into a length of at least 1 so that the event
        // never becomes empty or negative.
        int64_t length = edits->leftEnd - l->nStart;
        if (length < 1)
            length = 1;
        hr = Event_SetExtent(l, nullptr, &length, 0, nullptr);
        CProjectLock lock(project, 1);
        Event_EditFades(l)->nFadeOut = edits->overlap;
        Event_SetFadeFlagBits(l, FADEF_NEW, 1);
    }
    if (tEVENT* r = edits->right; r && NK_SUCCEEDED(hr)) {
        hr = EditTx_SaveEvent(project, r, UNDOSAVE_EVENT, 0);
        if (NK_FAILED(hr))
            return hr;
        // wanted is positive when the start moves back and negative when a quick cut trims it
        // forward. With a start of 10000, a rightStart of 8000 and a take offset of 500, wanted is
        // 2000 but granted only 500, so the event starts at 9500 and grows by 500. A looped event
        // is not limited this way.
        int64_t wanted = r->nStart - edits->rightStart;
        int64_t granted = wanted;
        tTAKE* take = r->pActiveTake;
        // The start can only move back as far as the take has media before its offset.
        if (!(r->dwFlags & EVF_LOOP) && take && take->pMedia && take->nLength > 0 && granted > take->nOffset)
            granted = take->nOffset > 0 ? take->nOffset : 0;
        int64_t start = r->nStart - granted;
        int64_t length = r->nLength + granted;
        if (length < 1)
            length = 1;
        hr = Event_SetExtent(r, &start, &length, 1, nullptr);
        CProjectLock lock(project, 1);
        // The fade-in loses whatever was not granted, so that it still matches the real overlap.
        // In the same example, with an overlap of 4000 and the left event ending at 12000, it
        // becomes 4000 - 1500 = 2500, the span from 9500 to 12000.
        int64_t fadeIn = edits->overlap - (wanted - granted);
        if (fadeIn < 0)
            fadeIn = 0;
        Event_EditFades(r)->nFadeIn = fadeIn;
        Event_EditFades(r)->nSavedFadeIn = fadeIn;
        // The start stayed where it was although the fade changed, so the edge flag, the change
        // count and the content marks are set explicitly.
        if (granted == 0) {
            Event_SetFadeFlagBits(r, FADEF_STARTEDGE, 1);
            Event_BumpChangeCount(r);
            MarkContent(r, project);
        }
        Event_SetFadeFlagBits(r, FADEF_NEW, 1);
    }
    // Segments are rebuilt once both events have their final extents, because
    // VideoFx_FindTransitionAt works from them.
    for (tEVENT* e : {edits->left, edits->right})
        if (e && e->pTrack)
            TrackSegments_Build(e->pTrack, 0);
    return hr;
}

void Transition_EnsureFadeLength(tEVENT* event, tPROJECT* project, int32_t side)
{
    if (!event)
        return;
    // A fade that already has a length keeps it; only a zero one gets the default.
    if ((side == FADESIDE_IN ? event->pFades->nFadeIn : event->pFades->nFadeOut) != 0)
        return;
    {
        // ReplaceSideChain calls this with its own project lock held, so CProjectLock has to nest.
        CProjectLock lock(project, 1);
        tEVENTFADES f = *event->pFades;
        (side == FADESIDE_IN ? f.nFadeIn : f.nFadeOut) = g_Prefs.defaultTransitionSize;
        f.dwFlags |= FADEF_NEW;
        Event_PutFades(event, &f);
    }
    MarkContent(event, project);
    if (event->pTrack)
        TrackSegments_Build(event->pTrack, 0);
}

namespace {

// Replaces a fade's chain with a new one holding the transition (none for a null class id).
NKRESULT ReplaceSideChain(tEVENT* event, tPROJECT* project, int32_t side, const GUID* clsid, int32_t preset)
{
    tNKLIST** slot = SideChain(event, side);
    if (!slot)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 1);
    // The slot is cleared straight after the destroy, so it does not point at a dead list on the
    // early return or when the insert fails.
    NkVideoPlugin_DestroyCacheList(*slot);
    *slot = nullptr;
    if (!clsid)
        return NK_S_OK;
    tNKVIDEOFILTERCACHE* cache = VideoFx_InsertPlugIn(slot, *clsid, -1, preset);
    if (!cache)
        return NK_E_OUTOFMEMORY;
    // A transition on a zero-length fade would have no time to play, hence the length is ensured
    // once the plug-in is in.
    Transition_EnsureFadeLength(event, project, side);
    VideoFx_SetHostContext(cache, event, side == FADESIDE_IN ? VFXCHAIN_FADEIN : VFXCHAIN_FADEOUT);
    return NK_S_OK;
}

// One undo step: the event's image, the side's chain replaced (a video event only), the extent
// edits; the window lets go of its target first when asked.
NKRESULT ReplaceInStep(tEVENT* event, tPROJECT* project, int32_t side, const GUID* clsid, int32_t preset,
                       const tFADEEDITS* edits, bool replace, bool detach)
{
    NKRESULT hr = EditTx_Begin(project, EDITKIND_REPLACETRANSITION, nullptr);
    if (NK_FAILED(hr))
        return hr;
    // The event is saved before its chain or extent is touched, as the undo step needs the state
    // from before.
    hr = EditTx_SaveEvent(project, event, UNDOSAVE_EVENT, 0);
    const tVIDEOFXHOOKS& hooks = VideoFx_GetHooks();
    // The window lets go before ReplaceSideChain destroys the plug-ins it may be showing.
    if (detach && hooks.pfnWndDetachTarget)
        hooks.pfnWndDetachTarget();
    if (NK_SUCCEEDED(hr) && replace)
        hr = ReplaceSideChain(event, project, side, clsid, preset);
    if (NK_SUCCEEDED(hr))
        hr = Transition_ApplyFadeEdits(edits, project);
    if (NK_SUCCEEDED(hr))
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, 0);
    Model_OrChanges(project, PRJCHG_EVENT);
    Model_OrGeneralChanges(kGenVideoFx);
    return hr;
}

} // namespace

NKRESULT VideoFx_DropTransitionOnFade(tEVENT* event, int32_t side, const tVIDEOFXITEM* item, const tFADEEDITS* edits,
                                      int openWindow)
{
    // An unsuitable event or item is passed over with NK_S_OK, while a bad side is an error. The
    // event must already be on a track, since the project is reached through it.
    if (!event || event->nType != TRACKTYPE_VIDEO || !event->props.pVideo || !item ||
        !(item->dwFlags & VFXITEM_ENABLED) || (item->dwFlags & VFXITEM_DISABLED) || !Transition_IsTransition(item->clsid))
        return NK_S_OK;
    if (side != FADESIDE_IN && side != FADESIDE_OUT)
        return NK_E_INVALIDARG;
    tPROJECT* project = event->pTrack->pProject;
    NKRESULT hr = ReplaceInStep(event, project, side, &item->clsid, item->nPreset, edits, true, true);
    const tVIDEOFXHOOKS& hooks = VideoFx_GetHooks();
    if (openWindow && NK_SUCCEEDED(hr) && hooks.pfnWndOpen)
        hooks.pfnWndOpen(side == FADESIDE_IN ? VFXCHAIN_FADEIN : VFXCHAIN_FADEOUT, event, nullptr);
    return hr;
}

NKRESULT VideoFx_ApplyTransitionToFade(const GUID& clsid, tPROJECT* project, tEVENT* event, int fadeOut,
                                       const tFADEEDITS* edits)
{
    if (!event || !project)
        return NK_E_INVALIDARG;
    bool video = event->nType == TRACKTYPE_VIDEO && event->props.pVideo;
    // Both ids mean no transition. They travel on as a null pointer, which makes ReplaceSideChain
    // clear the chain and insert nothing.
    bool none = IsEqualGUID(clsid, GUID_NULL) || IsEqualGUID(clsid, CLSID_PlainCrossfade);
    // A class id the list does not hold as a transition would be an FX package: none are installed.
    if (video && !none && !Transition_IsTransition(clsid))
        return NK_E_NOTFOUND;
    return ReplaceInStep(event, project, fadeOut ? FADESIDE_OUT : FADESIDE_IN, none ? nullptr : &clsid, -1, edits, video,
                         false);
}

NKRESULT VideoFx_ApplyTransitionAtTime(tPROJECT* project, tTRACK* track, int64_t time, int64_t tolerance, int quick,
                                       const GUID& clsid, int openWindow)
{
    tEVENT* event = nullptr;
    tFADEEDITS edits;
    int has = 0;
    int32_t kind = 0;
    int32_t side = VideoFx_FindTransitionAt(track, time, tolerance, quick, &has, &event, &edits, &kind, 1);
    // A time with nothing to drop on counts as success and opens no undo step.
    if (side == FADESIDE_NONE || !event)
        return NK_S_OK;
    // For an event's own fade the edits come back empty, so only the chain and, where it was zero,
    // the fade length change.
    NKRESULT hr = VideoFx_ApplyTransitionToFade(clsid, project, event, side == FADESIDE_OUT, &edits);
    const tVIDEOFXHOOKS& hooks = VideoFx_GetHooks();
    if (openWindow && NK_SUCCEEDED(hr) && hooks.pfnWndOpen)
        hooks.pfnWndOpen(side == FADESIDE_IN ? VFXCHAIN_FADEIN : VFXCHAIN_FADEOUT, event, nullptr);
    return hr;
}

NKRESULT Transition_ApplyAtEventTime(tEVENT* event, int64_t time, int quick, const GUID& clsid)
{
    if (!event || !event->pTrack)
        return NK_E_INVALIDARG;
    // With zero tolerance a cut is found only when the time is exactly on it.
    return VideoFx_ApplyTransitionAtTime(event->pTrack->pProject, event->pTrack, time, 0, quick, clsid, 0);
}

NKRESULT Transition_ApplyAtTrackTime(tTRACK* track, int64_t time, int quick, const GUID& clsid)
{
    if (!track)
        return NK_E_INVALIDARG;
    return VideoFx_ApplyTransitionAtTime(track->pProject, track, time, 0, quick, clsid, 0);
}

namespace {

// Drops onto the matching fades of the other selected video events; drop is called per fade with
// the extent edits to keep (null when none go with it).
template <class DROP>
int32_t DropOnSelectedFades(tPROJECT* project, tEVENT* target, int32_t side, int32_t dropKind, int quick, int lock,
                            DROP drop)
{
    if (!project || side == FADESIDE_NONE)
        return 0;
    // Which kinds a drop of each kind reaches, and whether the extent edits go with it.
    auto accepted = [dropKind](int32_t kind) {
        // A drop on a fade that holds a transition reaches only fades that also hold one, while a
        // drop on a bare fade reaches both sorts. The range tests here and below depend on the
        // numeric order of the FADEKIND_ constants.
        switch (dropKind) {
        case FADEKIND_XFADE_WITH: return kind == FADEKIND_XFADE_WITH;
        case FADEKIND_XFADE:      return kind == FADEKIND_XFADE_WITH || kind == FADEKIND_XFADE;
        case FADEKIND_CUT:        return kind >= FADEKIND_XFADE_WITH && kind <= FADEKIND_CUT;
        case FADEKIND_FADE_WITH:  return kind == FADEKIND_FADE_WITH;
        case FADEKIND_FADE:       return kind == FADEKIND_FADE_WITH || kind == FADEKIND_FADE;
        case FADEKIND_EDGE:       return kind >= FADEKIND_FADE_WITH && kind <= FADEKIND_EDGE;
        default:                  return false;
        }
    };
    const bool keepEdits = dropKind >= FADEKIND_XFADE_WITH && dropKind <= FADEKIND_CUT;
    const bool cuts = keepEdits || dropKind == FADEKIND_EDGE;
    if (lock)
        Project_Lock(project, 1);
    int32_t applied = 0;
    tNKLIST* tracks = project->pTracks;
    for (int32_t t = 0; tracks && t < tracks->nCount; ++t) {
        tTRACK* track = *static_cast<tTRACK**>(NkList_GetItemAddress(tracks, t));
        if (track->nType != TRACKTYPE_VIDEO)
            continue;
        // The selected events are gathered before the first drop, because a drop changes extents
        // and would do so while the track's events were still being walked.
        std::vector<tEVENT*> events;
        for (int32_t i = 0; i < Track_GetEventCount(track); ++i) {
            tEVENT* e = Track_GetEvent(track, i);
            if (e != target && (e->dwFlags & EVF_SELECTED))
                events.push_back(e);
        }
        for (tEVENT* e : events) {
            // The fade-out is probed one unit before the end, the last time that still lies inside
            // the event.
            int64_t at = side == FADESIDE_IN ? e->nStart : EndOf(e) - 1;
            tEVENT* found = nullptr;
            tFADEEDITS edits;
            int has = 0;
            int32_t kind = 0;
            int32_t foundSide = VideoFx_FindTransitionAt(track, at, 0, quick, &has, &found, &edits, &kind, cuts);
            // The search may report the other event of a crossfade. Requiring found == e means the
            // shared fade is handled only through the event that carries it.
            if (found != e || foundSide != side || !accepted(kind))
                continue;
            // A cut whose events already have fades on the sides to be edited is left alone, as
            // the edits would overwrite those lengths with the overlap.
            if (kind == FADEKIND_CUT && ((edits.left && edits.left->pFades->nFadeOut) ||
                                         (edits.right && edits.right->pFades->nFadeIn)))
                continue;
            if (NK_SUCCEEDED(drop(e, keepEdits ? &edits : nullptr)))
                ++applied;
        }
    }
    if (lock)
        Project_Unlock(project, 1);
    return applied;
}

} // namespace

int32_t VideoFx_ApplyTransitionToSelection(tPROJECT* project, tEVENT* target, int32_t side, const tVIDEOFXITEM* item,
                                           int32_t dropKind, int quick, int lock)
{
    if (!item)
        return 0;
    return DropOnSelectedFades(project, target, side, dropKind, quick, lock, [&](tEVENT* e, const tFADEEDITS* edits) {
        return VideoFx_DropTransitionOnFade(e, side, item, edits, 0);
    });
}

int32_t VideoFx_ApplyTransitionToSelection(tPROJECT* project, tEVENT* target, int32_t side,
                                           const tVIDEOFXPACKAGEITEM* package, int32_t dropKind, int quick, int lock)
{
    if (!package)
        return 0;
    return DropOnSelectedFades(project, target, side, dropKind, quick, lock, [&](tEVENT* e, const tFADEEDITS* edits) {
        return VideoFx_DropTransitionPackageOnFade(e, side, package, edits, 0);
    });
}

void Transition_RememberUsed(const GUID& clsid)
{
    // Clearing a fade is not a use of a transition, and the standard ones checked next are kept
    // out of the recent list.
    if (IsEqualGUID(clsid, GUID_NULL) || IsEqualGUID(clsid, CLSID_PlainCrossfade))
        return;
    tPREFS& p = g_Prefs;
    for (const wchar_t* standard : {p.standardTransition1, p.standardTransition2, p.standardTransition3})
        if (IsEqualGUID(ParseGuid(standard), clsid))
            return;
    wchar_t* mru[5] = {p.mruTransition1, p.mruTransition2, p.mruTransition3, p.mruTransition4, p.mruTransition5};
    // The size of the first buffer serves for all five, so they must be declared with the same
    // length.
    constexpr size_t kChars = sizeof(p.mruTransition1) / sizeof(wchar_t);
    wchar_t text[64] = {};
    StringFromGUID2(clsid, text, 64);
    int32_t found = 4;   // not found: entry 5 is lost
    for (int32_t k = 0; k < 5; ++k) {
        if (_wcsicmp(mru[k], text) == 0) {
            found = k;
            break;
        }
    }
    // Entries shift down from the back, so each is copied before it is overwritten. With A B C D
    // E, using C gives C A B D E, and using a new F gives F A B C D.
    for (int32_t k = found; k > 0; --k)
        std::wcsncpy(mru[k], mru[k - 1], kChars);
    // wcsncpy adds no terminator when the text fills the buffer, so the last character is set by
    // hand.
    std::wcsncpy(mru[0], text, kChars - 1);
    mru[0][kChars - 1] = 0;
}
