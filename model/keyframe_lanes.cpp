/*
 * Turns a flat lane number on a track into the effect, compositor, motion or surround keyframe
 * list behind it, and edits the keys there. A caller takes a tKEYFRAMELANES from
 * Track_GetKeyframeLaneSummary and passes it with a lane number to the lane methods; Resolve then
 * yields either an effect cache, worked on directly, or a motion or surround list, reached mostly
 * through the g_Hooks table. Dragging runs as Track_BeginLaneKeyframeShift, repeated
 * Track_ShiftLaneKeyframes, then Track_EndLaneKeyframeShift, linked by TRKF_LANESHIFT. The rest
 * carries keys between tracks and reads or changes compositing modes.
 */
#include "model/keyframe_lanes.h"

#include "include/prefs.h"
#include "model/app_state.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/surround_rows.h"
#include "model/track_compute.h"
#include "model/track_motion.h"
#include "model/video_fx.h"
#include "nklist.h"
#include "nkplugin.h"
#include "nkvideofx.h"
#include "persist/undo_buffer.h"
#include "resources/model_res.h"
#include "nkprintf.h"

#include <algorithm>
#include <functional>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

// The model's own surround rows: an audio track routed to the master of a 5.1 project (not to the
// LFE channel alone) whose surround pan envelopes have points.
int32_t OwnSurroundLanes(tTRACK* t)
{
    const tPROJECT* p = t ? t->pProject : nullptr;
    if (!p || t->nType != TRACKTYPE_AUDIO || (p->audio.nMasterMode != 2 && p->audio.nMasterMode != 3)
        || t->block.audio.nOutputBus != 0 || t->block.audio.nSpeakerMask == 0x8)
        return 0;
    return Automation_HasSurroundPanPoints(&t->envelopes) ? SURROUNDROW_COUNT : 0;
}

int32_t OwnSurroundCount(tTRACK* t, int32_t item)
{
    return SurroundRow_GetPointCount(&t->envelopes, item);
}

bool OwnSurroundGet(tTRACK* t, int32_t item, int32_t key, tLANEKEY* out)
{
    int selected = 0;
    if (!SurroundRow_GetPoint(&t->envelopes, item, key, &out->nInterpolation, &out->nTime, &selected, &out->nSavedTime))
        return false;
    // Bit 0x1 of dwFlags is the selection. Bit 0x2, the moved mark of motion keys, stays 0, since
    // the surround point calls here pass no such mark.
    out->dwFlags = selected ? 0x1 : 0;
    return true;
}

bool OwnSurroundSet(tTRACK* t, int32_t item, int32_t key, const tLANEKEY* in)
{
    const int selected = (in->dwFlags & 0x1) ? 1 : 0;
    return SurroundRow_SetPoint(&t->envelopes, item, key, &in->nInterpolation, &in->nTime, &selected, &in->nSavedTime)
           != 0;
}

// Fills the surround slots a hook table leaves empty, one by one, so a table may replace some of
// the four and keep the model's own functions for the rest. Motion slots are left as they are;
// while pfnMotionHasEffect is null, MotionLanes reports no motion lanes.
tLANEHOOKS WithOwnSurround(tLANEHOOKS h)
{
    if (!h.pfnSurroundLanes)
        h.pfnSurroundLanes = OwnSurroundLanes;
    if (!h.pfnSurroundCount)
        h.pfnSurroundCount = OwnSurroundCount;
    if (!h.pfnSurroundGet)
        h.pfnSurroundGet = OwnSurroundGet;
    if (!h.pfnSurroundSet)
        h.pfnSurroundSet = OwnSurroundSet;
    return h;
}

// Filled at start-up as well, so audio tracks can have surround rows before KeyframeLanes_SetHooks
// is called.
tLANEHOOKS g_Hooks = WithOwnSurround(tLANEHOOKS{});

// Tested in two preference masks: trackEnvelopeMask for audio tracks and keyframeLaneMask for
// video tracks.
constexpr uint32_t kShowLanes = 0x2;
// The surround rows' undo texts.
constexpr int32_t kInsertKeyframe = 71, kMoveKeyframe = 73;
// Time given to a keyframe hidden under a running shift. As the largest int64_t it sorts behind
// the real keys, and InRanges without ranges rejects it because it equals kAllTime.
constexpr int64_t kParked = 0x7FFFFFFFFFFFFFFFLL;
constexpr int64_t kAllTime = 0x7FFFFFFFFFFFFFFFLL;

// The built-in compositing modes, in menu order, with their menu texts.
struct tMODENAME {
    int32_t mode;
    const wchar_t* text;
};
// The position in this table is the menu index that Track_GetCompositeModeName returns and
// Track_SetCompositeMode takes, so reordering the rows changes what an index means.
constexpr tMODENAME kModes[COMPOSITE_BUILTIN_COUNT] = {
    {COMPOSITE_3DSRCALPHA, L"&3D Source Alpha"}, {COMPOSITE_CUSTOM, L"&Custom..."},
    {COMPOSITE_ADD, L"&Add"},                    {COMPOSITE_SUBTRACT, L"S&ubtract"},
    {COMPOSITE_MULTIPLY, L"&Multiply (Mask)"},   {COMPOSITE_SRCALPHA, L"&Source Alpha"},
};

// Indexed by a motion lane's item: 0 position, 1 shadow, 2 glow. The parent names below keep the
// same order.
constexpr UINT kMotionNames[3] = {IDS_MODEL_LANE_POSITION, IDS_MODEL_LANE_SHADOW, IDS_MODEL_LANE_GLOW};
constexpr UINT kParentMotionNames[3] = {IDS_MODEL_LANE_PARENTTRANSFORM, IDS_MODEL_LANE_PARENTSHADOW,
                                        IDS_MODEL_LANE_PARENTGLOW};
constexpr UINT kSurroundNames[3] = {IDS_MODEL_LANE_SURROUND, IDS_MODEL_LANE_CENTER, IDS_MODEL_LANE_SMOOTHNESS};

bool IsVideo(const tTRACK* t)
{
    return t && t->nType == TRACKTYPE_VIDEO;
}

bool IsParent(const tTRACK* t)
{
    return IsVideo(t) && (t->block.video.dwSwitches & VTRKSW_COMPOSITEPARENT);
}

tNKLIST* ChainOfGroup(tTRACK* t, int32_t group)
{
    if (!IsVideo(t))
        return nullptr;
    switch (group) {
    case LANEGROUP_FX:               return t->block.video.pFxChain;
    case LANEGROUP_COMPOSITOR:       return t->block.video.composite.pCompositorChain;
    case LANEGROUP_PARENTCOMPOSITOR: return t->block.video.parentComposite.pCompositorChain;
    default:                         return nullptr;
    }
}

// An entry with a null pPlugin or with NKVFC_NOKEYFRAMES set gets no lane but keeps its place in
// the chain. Lane numbers and chain positions can therefore differ; Track_ResolveKeyframeLane
// converts between them.
bool HasLane(const tNKVIDEOFILTERCACHE* c)
{
    return c && c->pPlugin && !(c->dwFlags & NKVFC_NOKEYFRAMES);
}

// Lanes of a chain, and whether an entry without a lane hides among them.
void CountChain(const tNKLIST* chain, int32_t* lanes, int32_t* hidden)
{
    *lanes = 0;
    *hidden = 0;
    for (int32_t i = 0; i < VideoFx_GetCount(chain); ++i) {
        if (HasLane(NkVideoPlugin_GetCache(chain, i)))
            ++*lanes;
        else
            *hidden = 1;
    }
}

// A mode other than 3D source alpha has three lanes (position, shadow, glow); 3D source alpha has
// just the first. The mode is taken from the track's own or its parent composite, as the parent
// argument asks.
int32_t MotionLanes(tTRACK* t, int parent)
{
    if (!g_Hooks.pfnMotionHasEffect || !g_Hooks.pfnMotionHasEffect(t, parent))
        return 0;
    int32_t mode = parent ? t->block.video.parentComposite.nMode : t->block.video.composite.nMode;
    return mode == COMPOSITE_3DSRCALPHA ? 1 : 3;
}

// Everything a lane resolves to.
struct tLANE {
    int32_t group = LANEGROUP_NONE;
    int32_t item = 0;
    tNKVIDEOFILTERCACHE* cache = nullptr;   // FX groups
    int parent = 0;                         // motion groups
};

// Resolves a lane and checks it against the chain as it stands now. The summary s may be older
// than the last change to the chain, so an effect entry that is gone or no longer has a lane turns
// the group into LANEGROUP_NONE.
tLANE Resolve(tTRACK* t, int32_t lane, tKEYFRAMELANES* s)
{
    tLANE l;
    l.group = Track_ResolveKeyframeLane(t, lane, s, &l.item);
    if (l.group == LANEGROUP_FX || l.group == LANEGROUP_COMPOSITOR || l.group == LANEGROUP_PARENTCOMPOSITOR) {
        l.cache = NkVideoPlugin_GetCache(ChainOfGroup(t, l.group), l.item);
        if (!HasLane(l.cache))
            l.group = LANEGROUP_NONE;
    }
    l.parent = l.group == LANEGROUP_PARENTMOTION;
    return l;
}

bool IsMotion(const tLANE& l)
{
    return l.group == LANEGROUP_MOTION || l.group == LANEGROUP_PARENTMOTION;
}

int32_t CountOf(tTRACK* t, const tLANE& l)
{
    if (l.cache)
        return NkVideoKeyframe_GetCount(l.cache);
    if (IsMotion(l))
        return g_Hooks.pfnMotionCount ? g_Hooks.pfnMotionCount(t, l.parent, l.item) : 0;
    if (l.group == LANEGROUP_SURROUND)
        return g_Hooks.pfnSurroundCount ? g_Hooks.pfnSurroundCount(t, l.item) : 0;
    return 0;
}

// Reads a motion or surround key. Effect lanes end in false here: their keys live in the cache,
// and callers branch on l.cache before they come this far. Clearing *out first means that fields a
// hook does not fill are zero.
bool ReadKey(tTRACK* t, const tLANE& l, int32_t key, tLANEKEY* out)
{
    *out = tLANEKEY{};
    if (IsMotion(l))
        return g_Hooks.pfnMotionGet && g_Hooks.pfnMotionGet(t, l.parent, l.item, key, out);
    if (l.group == LANEGROUP_SURROUND)
        return g_Hooks.pfnSurroundGet && g_Hooks.pfnSurroundGet(t, l.item, key, out);
    return false;
}

bool WriteKey(tTRACK* t, const tLANE& l, int32_t key, const tLANEKEY* in)
{
    if (IsMotion(l))
        return g_Hooks.pfnMotionSet && g_Hooks.pfnMotionSet(t, l.parent, l.item, key, in);
    if (l.group == LANEGROUP_SURROUND)
        return g_Hooks.pfnSurroundSet && g_Hooks.pfnSurroundSet(t, l.item, key, in);
    return false;
}

bool Swap(tTRACK* t, const tLANE& l, int32_t a, int32_t b)
{
    if (l.cache) {
        tNKVIDEOKEYFRAME* ka = NkVideoKeyframe_Get(l.cache, a);
        tNKVIDEOKEYFRAME* kb = NkVideoKeyframe_Get(l.cache, b);
        if (!ka || !kb)
            return false;
        // The whole records trade places, state handle included, so each state block still belongs
        // to one key and nothing has to be copied or freed.
        std::swap(*ka, *kb);
        return true;
    }
    // Surround rows have no swap: the answer is false, and SortLane leaves their order alone.
    return IsMotion(l) && g_Hooks.pfnMotionSwap && g_Hooks.pfnMotionSwap(t, l.parent, l.item, a, b);
}

// A key that cannot be read counts as time 0.
int64_t TimeOf(tTRACK* t, const tLANE& l, int32_t key)
{
    if (l.cache) {
        const tNKVIDEOKEYFRAME* k = NkVideoKeyframe_Get(l.cache, key);
        return k ? k->nTime : 0;
    }
    tLANEKEY k;
    return ReadKey(t, l, key, &k) ? k.nTime : 0;
}

// Calls f(lane) for every lane of the track.
template <class F>
void EachLane(tTRACK* t, F&& f)
{
    // The 0 ignores the show preferences, so edits also reach lanes the user has hidden. The lane
    // count is taken once before the walk, so f may change keys but must not add or remove lanes.
    tKEYFRAMELANES s;
    int32_t n = Track_GetKeyframeLaneSummary(t, 0, &s);
    for (int32_t lane = 0; lane < n; ++lane)
        f(lane, Resolve(t, lane, &s));
}

bool InRanges(int64_t time, const int64_t* ranges, int32_t count)
{
    // No ranges means all of time from 0 on, except the parked time. A range is a start and a
    // length and is half open: {100, 50} takes 100 to 149. Subtracting the start, rather than
    // adding the length to it, keeps a length of kAllTime from overflowing.
    if (!ranges || count <= 0)
        return time >= 0 && time < kAllTime;
    for (int32_t i = 0; i < count; ++i)
        if (time >= ranges[2 * i] && time - ranges[2 * i] < ranges[2 * i + 1])
            return true;
    return false;
}

// Exchange sort by time; a tracked key index follows its keyframe. 1 when anything moved.
int SortLane(tTRACK* t, const tLANE& l, int32_t* tracked)
{
    if (l.cache)
        return VideoFxKeys_Sort(l.cache, tracked);
    int32_t n = CountOf(t, l);
    int moved = 0;
    // After pass i the earliest remaining key sits at i. Times 30, 10, 20 with *tracked 0:
    // swapping 0 and 1 gives 10, 30, 20 and *tracked 1; swapping 1 and 2 gives 10, 20, 30 and
    // *tracked 2. Equal times are not swapped, and a refused swap does not count as a move.
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = i + 1; j < n; ++j) {
            if (TimeOf(t, l, j) >= TimeOf(t, l, i) || !Swap(t, l, i, j))
                continue;
            moved = 1;
            if (tracked && *tracked == i)
                *tracked = j;
            else if (tracked && *tracked == j)
                *tracked = i;
        }
    }
    return moved;
}

} // namespace

void KeyframeLanes_SetHooks(const tLANEHOOKS* hooks)
{
    // Null drops the earlier table, which leaves the model's own surround rows and no motion
    // lanes.
    g_Hooks = WithOwnSurround(hooks ? *hooks : tLANEHOOKS{});
}

int32_t Track_GetKeyframeLaneSummary(tTRACK* t, int respectShowPrefs, tKEYFRAMELANES* out)
{
    tKEYFRAMELANES s = {};
    // Lane numbers start at 0, so the first lookup with a fresh summary cannot match the cached
    // one.
    s.cachedLane = -1;
    if (t) {
        // Methods that just read pass 0 to the lock, those that change keys pass 1.
        // Track_SelectKeyframesInRange already holds it when EachLane comes here, so the lock has
        // to allow a second entry on the same thread.
        CProjectLock lock(t->pProject, 0);
        if (t->nType == TRACKTYPE_AUDIO) {
            // Surround rows come as a set of three or not at all; any other answer from the hook
            // is taken as none, which keeps the item within kSurroundNames.
            if (!respectShowPrefs || (g_Prefs.trackEnvelopeMask & kShowLanes))
                s.surroundLanes = g_Hooks.pfnSurroundLanes && g_Hooks.pfnSurroundLanes(t) == 3 ? 3 : 0;
        } else if (IsVideo(t) && (!respectShowPrefs || (g_Prefs.keyframeLaneMask & kShowLanes))) {
            const tVIDEOTRACKBLOCK& v = t->block.video;
            CountChain(v.pFxChain, &s.fxLanes, &s.fxHidden);
            s.motionLanes = MotionLanes(t, 0);
            // The compositor chain is looked at only in custom mode; in the other modes its
            // entries give no lanes, even if the chain exists.
            if (v.composite.nMode == COMPOSITE_CUSTOM)
                CountChain(v.composite.pCompositorChain, &s.compositorLanes, &s.compositorHidden);
            if (IsParent(t)) {
                s.parentMotionLanes = MotionLanes(t, 1);
                if (v.parentComposite.nMode == COMPOSITE_CUSTOM)
                    CountChain(v.parentComposite.pCompositorChain, &s.parentCompositorLanes,
                               &s.parentCompositorHidden);
            }
        }
    }
    if (out)
        *out = s;
    return s.fxLanes + s.motionLanes + s.compositorLanes + s.parentMotionLanes + s.parentCompositorLanes +
           s.surroundLanes;
}

bool Track_HasKeyframeLanes(tTRACK* t, int respectShowPrefs)
{
    return Track_GetKeyframeLaneSummary(t, respectShowPrefs, nullptr) > 0;
}

// Takes the count of each group off the lane number in turn until the rest fits. With fxLanes 2
// and motionLanes 3, lane 4 passes the effects (4 - 2 = 2) and lands on motion item 2, the glow
// lane. For effect and compositor groups the item is a position in the chain, not a count of
// lanes.
int32_t Track_ResolveKeyframeLane(tTRACK* t, int32_t lane, tKEYFRAMELANES* s, int32_t* item)
{
    if (item)
        *item = 0;
    if (!t || !s || lane < 0)
        return LANEGROUP_NONE;
    // The last answer is returned without another look at the chain, so after entries are added,
    // removed or reordered the caller needs a fresh summary.
    if (lane == s->cachedLane) {
        if (item)
            *item = s->cachedItem;
        return s->cachedGroup;
    }
    const int32_t counts[6] = {s->fxLanes, s->motionLanes, s->compositorLanes, s->parentMotionLanes,
                               s->parentCompositorLanes, s->surroundLanes};
    const int32_t hidden[6] = {s->fxHidden, 0, s->compositorHidden, 0, s->parentCompositorHidden, 0};
    int32_t left = lane, group = LANEGROUP_NONE, index = 0;
    for (int32_t g = 0; g < 6; ++g) {
        if (left < counts[g]) {
            // Relies on the LANEGROUP values running from 1 to 6 in the order of counts, with
            // LANEGROUP_NONE as 0.
            group = g + 1;
            index = left;
            break;
        }
        left -= counts[g];
    }
    if (group && hidden[group - 1]) {
        // The (index+1)-th entry that has a lane.
        tNKLIST* chain = ChainOfGroup(t, group);
        // In a chain A, B, C where B has no lane, index 1 means C: A is seen as number 0, B is
        // skipped, C matches 1, and index becomes position 2. When nothing is hidden the index
        // already is the position, and this walk is left out.
        for (int32_t i = 0, seen = 0; i < VideoFx_GetCount(chain); ++i) {
            if (HasLane(NkVideoPlugin_GetCache(chain, i)) && seen++ == index) {
                index = i;
                break;
            }
        }
    }
    // The motion effect may have gone since the summary was made; its lanes then resolve to none.
    if ((group == LANEGROUP_MOTION || group == LANEGROUP_PARENTMOTION) &&
        !(g_Hooks.pfnMotionHasEffect && g_Hooks.pfnMotionHasEffect(t, group == LANEGROUP_PARENTMOTION)))
        group = LANEGROUP_NONE;
    s->cachedLane = lane;
    s->cachedGroup = group;
    s->cachedItem = index;
    if (item)
        *item = index;
    return group;
}

int32_t Track_GetLaneKeyframeCount(tTRACK* t, int32_t lane, tKEYFRAMELANES* s)
{
    if (!t)
        return 0;
    CProjectLock lock(t->pProject, 0);
    return CountOf(t, Resolve(t, lane, s));
}

int Track_GetLaneKeyframe(tTRACK* t, int32_t lane, int32_t key, tKEYFRAMELANES* s, int32_t* interpolation,
                          int64_t* time, int* selected, int* overwritten, int64_t* savedTime)
{
    if (!t)
        return 0;
    CProjectLock lock(t->pProject, 0);
    tLANE l = Resolve(t, lane, s);
    if (l.cache)
        return VideoFxKey_Read(l.cache, key, interpolation, time, selected, overwritten, savedTime);
    tLANEKEY k;
    if (!ReadKey(t, l, key, &k))
        return 0;
    if (interpolation)
        *interpolation = k.nInterpolation;
    if (time)
        *time = k.nTime;
    if (selected)
        *selected = (k.dwFlags & 0x1) ? 1 : 0;
    // Motion and surround keys have no overwritten mark, so the answer is 0.
    if (overwritten)
        *overwritten = 0;
    if (savedTime)
        *savedTime = k.nSavedTime;
    return 1;
}

// Changes the fields whose pointer is given and keeps the others: the key is read, patched and
// written back. No sort follows here, so call Track_SortLaneKeyframes after changing a time;
// Track_FindLaneKeyframe searches by halves and needs ascending times.
int Track_SetLaneKeyframe(tTRACK* t, int32_t lane, int32_t key, tKEYFRAMELANES* s, const int32_t* interpolation,
                          const int64_t* time, const int* selected, const int* overwritten, const int64_t* savedTime,
                          const int* moved)
{
    if (!t)
        return 0;
    CProjectLock lock(t->pProject, 1);
    tLANE l = Resolve(t, lane, s);
    if (l.cache)
        return VideoFxKey_Write(l.cache, key, interpolation, time, selected, overwritten, savedTime, moved);
    tLANEKEY k;
    if (!ReadKey(t, l, key, &k))
        return 0;
    if (interpolation)
        k.nInterpolation = *interpolation;
    // Negative times become 0 for motion and surround keys; an effect key's time was handed on as
    // given above.
    if (time)
        k.nTime = *time < 0 ? 0 : *time;
    if (selected)
        k.dwFlags = *selected ? k.dwFlags | 0x1 : k.dwFlags & ~0x1u;
    if (moved)
        k.dwFlags = *moved ? k.dwFlags | 0x2 : k.dwFlags & ~0x2u;
    if (savedTime)
        k.nSavedTime = *savedTime;
    return WriteKey(t, l, key, &k) ? 1 : 0;
}

int Track_InsertLaneKeyframe(tTRACK* t, int32_t lane, tKEYFRAMELANES* s, int64_t time)
{
    if (!t)
        return 0;
    CProjectLock lock(t->pProject, 1);
    tLANE l = Resolve(t, lane, s);
    // An effect without a keyframe list takes no key. The insert answers with an index, negative
    // on failure, which is turned into 1 or 0.
    if (l.cache)
        return l.cache->pKeyframes && NkVideoKeyframe_InsertSmart(l.cache, time, -1, -1) >= 0 ? 1 : 0;
    if (IsMotion(l))
        return g_Hooks.pfnMotionInsert && g_Hooks.pfnMotionInsert(t, l.parent, l.item, time) ? 1 : 0;
    // Adding and deleting surround points works on the track's envelopes directly, without asking
    // g_Hooks, unlike reading and writing them.
    if (l.group == LANEGROUP_SURROUND)
        return SurroundRow_AddPoint(&t->envelopes, l.item, time) >= 0 ? 1 : 0;
    return 0;
}

int Track_DeleteLaneKeyframe(tTRACK* t, int32_t lane, int32_t key, tKEYFRAMELANES* s)
{
    if (!t)
        return 0;
    CProjectLock lock(t->pProject, 1);
    tLANE l = Resolve(t, lane, s);
    if (l.cache)
        return NkVideoKeyframe_Delete(l.cache, key);
    if (IsMotion(l))
        return g_Hooks.pfnMotionDelete && g_Hooks.pfnMotionDelete(t, l.parent, l.item, key) ? 1 : 0;
    if (l.group == LANEGROUP_SURROUND)
        return SurroundRow_DeletePoint(&t->envelopes, l.item, key);
    return 0;
}

// Puts a copy of the key at *sourceKey at the given time, on effect and compositor lanes only. A
// key already at that time is reused and takes over the source's contents. *sourceKey is adjusted
// so that it still names the same key afterwards.
int Track_AddLaneKeyframeAt(tTRACK* t, int32_t lane, int32_t* sourceKey, int32_t* count, tKEYFRAMELANES* s,
                            int64_t time, int markMoved)
{
    if (!t || !sourceKey)
        return 0;
    CProjectLock lock(t->pProject, 1);
    tLANE l = Resolve(t, lane, s);
    if (!l.cache || !l.cache->pKeyframes || !NkVideoKeyframe_Get(l.cache, *sourceKey))
        return 0;
    int32_t before = NkVideoKeyframe_GetCount(l.cache);
    int32_t at = NkVideoKeyframe_Find(l.cache, time);
    if (at < 0)
        at = NkVideoKeyframe_InsertSmart(l.cache, time, -1, -1);
    if (at < 0)
        return 0;
    // An insert at or before the source pushes it up by one: with source 2 and the new key at 1,
    // the source is now 3. Reusing a key shifts no index, hence the comparison with the old count.
    if (NkVideoKeyframe_GetCount(l.cache) > before && at <= *sourceKey)
        ++*sourceKey;
    int result = 1;
    if (at != *sourceKey) {
        tNKVIDEOKEYFRAME copy;
        if (NK_FAILED(NkVideoKeyframe_CopyRecord(&copy, NkVideoKeyframe_Get(l.cache, *sourceKey)))) {
            result = 0;
        } else {
            tNKVIDEOKEYFRAME* target = NkVideoKeyframe_Get(l.cache, at);
            // The target's old state block is released before the record is overwritten, or it
            // would be lost. The copy brings a state of its own, which the target owns from then
            // on; its time is still the source's and has to be replaced.
            NkVideoKeyframe_FreeState(target);
            copy.nTime = time;
            if (markMoved)
                copy.dwFlags |= NKVKF_MOVED;
            *target = copy;
        }
    }
    // Reported even when the copy failed, because a new key may already be in the list.
    if (count)
        *count = NkVideoKeyframe_GetCount(l.cache);
    return result;
}

int Track_SwapLaneKeyframes(tTRACK* t, int32_t lane, int32_t a, int32_t b, tKEYFRAMELANES* s)
{
    if (!t)
        return 0;
    CProjectLock lock(t->pProject, 1);
    return Swap(t, Resolve(t, lane, s), a, b) ? 1 : 0;
}

int Track_SortLaneKeyframes(tTRACK* t, int32_t lane, tKEYFRAMELANES* s, int32_t* tracked)
{
    if (!t)
        return 0;
    CProjectLock lock(t->pProject, 1);
    return SortLane(t, Resolve(t, lane, s), tracked);
}

int32_t Track_FindLaneKeyframe(tTRACK* t, int32_t lane, tKEYFRAMELANES* s, int64_t time)
{
    if (!t)
        return 0;
    CProjectLock lock(t->pProject, 0);
    tLANE l = Resolve(t, lane, s);
    // Finds the last key at or before time. With keys at 0, 100 and 200 and time 150, mid 1 fits
    // and is noted, mid 2 is too late, and the result is 1. A time before the first key and an
    // empty lane also give 0, so 0 alone does not prove that a key is there. The keys must be in
    // time order.
    int32_t lo = 0, hi = CountOf(t, l) - 1, found = 0;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (TimeOf(t, l, mid) <= time) {
            found = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return found;
}

void Track_SelectKeyframesInRange(tTRACK* t, int64_t start, int64_t length)
{
    if (!t)
        return;
    CProjectLock lock(t->pProject, 1);
    EachLane(t, [&](int32_t, const tLANE& l) {
        for (int32_t key = 0; key < CountOf(t, l); ++key) {
            int64_t time = TimeOf(t, l, key);
            // Keys outside the span get 0, so the call replaces the selection on all lanes rather
            // than adding to it. The span is half open: start 100 and length 50 select 100 to 149.
            int want = time >= start && time - start < length ? 1 : 0;
            if (l.cache) {
                int now = 0;
                VideoFxKey_Read(l.cache, key, nullptr, nullptr, &now, nullptr, nullptr);
                if (now != want)
                    VideoFxKey_Write(l.cache, key, nullptr, nullptr, &want, nullptr, nullptr, nullptr);
            } else {
                tLANEKEY k;
                if (ReadKey(t, l, key, &k) && ((k.dwFlags & 0x1) != 0) != (want != 0)) {
                    k.dwFlags ^= 0x1;
                    WriteKey(t, l, key, &k);
                }
            }
        }
    });
}

int Track_GetLaneName(tTRACK* t, int32_t lane, tKEYFRAMELANES* s, wchar_t* text, int32_t length, int* enabled)
{
    if (text && length > 0)
        text[0] = 0;
    if (enabled)
        *enabled = 1;
    if (!t)
        return 0;
    CProjectLock lock(t->pProject, 0);
    tLANE l = Resolve(t, lane, s);
    // Without a text buffer the call just tells whether the lane exists.
    if (l.group == LANEGROUP_NONE || !text || length <= 0)
        return l.group != LANEGROUP_NONE;
    if (l.group == LANEGROUP_FX) {
        PlugInTree_GetVideoPlugInName(text, l.cache, length);
    } else if (l.cache) {
        wchar_t name[64], format[64];
        PlugInTree_GetVideoPlugInName(name, l.cache, 64);
        Model_LoadString(l.group == LANEGROUP_COMPOSITOR ? IDS_MODEL_LANE_COMPOSITEMODE : IDS_MODEL_LANE_PARENTCOMPOSITEMODE,
                         format, 64);
        // If the format string comes back empty, the bare effect name is shown instead.
        NkPrintFN(text, length, format[0] ? format : L"%s", name);
    } else if (IsMotion(l)) {
        Model_LoadString((l.parent ? kParentMotionNames : kMotionNames)[l.item % 3], text, length);
        // Item 0, the position, keeps the 1 set at the top; shadow and glow ask the hook and count
        // as off without one.
        if (l.item > 0 && enabled)
            *enabled = g_Hooks.pfnMotionItemEnabled && g_Hooks.pfnMotionItemEnabled(t, l.parent, l.item) ? 1 : 0;
    } else {
        Model_LoadString(kSurroundNames[l.item % 3], text, length);
    }
    if (l.cache && enabled)
        *enabled = (l.cache->dwFlags & NKVFC_BYPASSED) ? 0 : 1;
    return 1;
}

int Track_SetLaneFxEnabled(tTRACK* t, int32_t lane, tKEYFRAMELANES* s, int enabled)
{
    if (!t)
        return 0;
    CProjectLock lock(t->pProject, 1);
    tLANE l = Resolve(t, lane, s);
    if (!l.cache)
        return 0;
    // The flag is stored inverted: enabling clears NKVFC_BYPASSED. No undo step is opened and no
    // change is announced here; both are left to the caller.
    l.cache->dwFlags = enabled ? l.cache->dwFlags & ~NKVFC_BYPASSED : l.cache->dwFlags | NKVFC_BYPASSED;
    return 1;
}

namespace {

// The Video FX window's target kind of an effect or compositor lane.
int32_t FxKindOf(const tLANE& l)
{
    // Whatever is neither an effect nor a compositor lane comes out as the parent compositor, so
    // ask this just for a lane with a cache, as both callers do.
    return l.group == LANEGROUP_FX ? VFXCHAIN_TRACK : l.group == LANEGROUP_COMPOSITOR ? VFXCHAIN_COMPOSITOR
                                                                                      : VFXCHAIN_PARENTCOMPOSITOR;
}

} // namespace

void Track_ShowLaneInFxWindow(tTRACK* t, int32_t lane, tKEYFRAMELANES* s)
{
    tLANE l = Resolve(t, lane, s);
    const tVIDEOFXHOOKS& fx = VideoFx_GetHooks();
    if (l.cache && fx.pfnWndShowTarget)
        fx.pfnWndShowTarget(FxKindOf(l), t, l.item);
}

void Track_OpenLaneEditor(tTRACK* t, int32_t lane, tKEYFRAMELANES* s, const RECT* from)
{
    tLANE l = Resolve(t, lane, s);
    const tVIDEOFXHOOKS& fx = VideoFx_GetHooks();
    if (l.cache && fx.pfnWndOpen) {
        fx.pfnWndOpen(FxKindOf(l), t, from);
    } else if (IsMotion(l) && g_Hooks.pfnMotionWndShow) {
        g_Hooks.pfnMotionWndShow(t, l.parent, from);
    }
}

NKRESULT Track_BeginLaneUndo(tTRACK* t, int32_t lane, tKEYFRAMELANES* s, int32_t editKind)
{
    // An audio track's surround rows: "Insert Keyframe" or "Move Keyframe" of its envelopes.
    if (t && t->nType == TRACKTYPE_AUDIO) {
        // An editKind other than EDITKIND_LANECHANGE is named as an insert.
        NKRESULT hr = EditTx_Begin(t->pProject, editKind == EDITKIND_LANECHANGE ? kMoveKeyframe : kInsertKeyframe, nullptr);
        // The envelopes are saved as soon as the step is open. The video branch below saves
        // nothing, so Track_RecordVideoFxUndo, or a method that saves the block itself, has to run
        // before the first change.
        if (NK_SUCCEEDED(hr))
            (void)EditTx_SaveTrack(t->pProject, t, UNDOSAVE_TRACKENVELOPES, 0);
        return hr;
    }
    // A null track or one of another type opens no step and still reports success.
    // Track_EndLaneUndo makes the same tests, so the two calls stay paired.
    if (!IsVideo(t))
        return NK_S_OK;
    wchar_t name[128];
    // The lane's name becomes the text of the undo step. Track_GetLaneName empties the buffer
    // before anything else, so a lane that does not resolve gives an empty name, not an
    // uninitialised one.
    Track_GetLaneName(t, lane, s, name, 128, nullptr);
    return EditTx_Begin(t->pProject, editKind, name);
}

NKRESULT Track_RecordVideoFxUndo(tTRACK* t)
{
    return IsVideo(t) ? EditTx_SaveTrack(t->pProject, t, UNDOSAVE_VIDEOBLOCK, 0) : NK_S_OK;
}

NKRESULT Track_EndLaneUndo(tTRACK* t, int commit)
{
    if (t && t->nType == TRACKTYPE_AUDIO) {
        if (commit) {
            EditTx_MarkDirty(t->pProject);
            App_OrChanges(Project_GetChangeWord(t->pProject), 0x100000);
        }
        return EditTx_End(t->pProject, commit ? 0 : 1);
    }
    if (!IsVideo(t))
        return NK_S_OK;
    if (commit) {
        EditTx_MarkDirty(t->pProject);
        t->nChangeCount = Model_BumpCounter(t->nChangeCount, 1);
    }
    NKRESULT hr = EditTx_End(t->pProject, commit ? 0 : 1);
    // Done on a cancel too, unlike the change count, because keys may have been altered while the
    // step was open.
    ModelHook_PrerenderInvalidateTrack(t->pProject, t, 0);
    return hr;
}

// Notes each key's present time as its saved time, selects the keys inside the ranges and clears
// the overwritten and moved marks, after saving the block for undo. The saved times are the base
// for the steps that follow, and a shift or its end does nothing on a track until TRKF_LANESHIFT
// is set here.
void Track_BeginLaneKeyframeShift(tTRACK* t, const int64_t* ranges, int32_t count)
{
    if (!IsVideo(t))
        return;
    EachLane(t, [&](int32_t, const tLANE& l) {
        (void)EditTx_SaveTrack(t->pProject, t, UNDOSAVE_VIDEOBLOCK, 0);
        for (int32_t key = 0; key < CountOf(t, l); ++key) {
            int64_t time = TimeOf(t, l, key);
            int selected = InRanges(time, ranges, count) ? 1 : 0, off = 0;
            if (l.cache) {
                VideoFxKey_Write(l.cache, key, nullptr, nullptr, &selected, &off, &time, &off);
            } else {
                tLANEKEY k;
                if (ReadKey(t, l, key, &k)) {
                    k.dwFlags = selected ? 0x1u : 0u;
                    k.nSavedTime = time;
                    WriteKey(t, l, key, &k);
                }
            }
        }
    });
    t->dwFlags |= TRKF_LANESHIFT;
}

namespace {

// A keyframe as a shift sees it, on an effect lane or a motion lane alike.
struct tSHIFTKEY {
    // Where the key stands now; kParked while moved keys cover it.
    int64_t time = 0;
    // Where the key stood when the shift began. Neither a shift step nor the end of the shift
    // writes it back, so it stays valid throughout.
    int64_t saved = 0;
    bool selected = false;
    bool moved = false;
    bool parked = false;
};

// A lane that no longer resolves is passed over, and so are surround rows, which cannot be sorted.
bool ShiftLane(const tLANE& l)
{
    return l.cache || IsMotion(l);
}

tSHIFTKEY ReadShiftKey(tTRACK* t, const tLANE& l, int32_t key)
{
    tSHIFTKEY k;
    if (l.cache) {
        const tNKVIDEOKEYFRAME* f = NkVideoKeyframe_Get(l.cache, key);
        if (f)
            k = {f->nTime, f->nSavedTime, (f->dwFlags & NKVKF_SELECTED) != 0, (f->dwFlags & NKVKF_MOVED) != 0,
                 (f->dwFlags & NKVKF_OVERWRITTEN) != 0};
        return k;
    }
    // Motion keys have no overwritten mark: a parked key is known by its time.
    tLANEKEY m;
    if (ReadKey(t, l, key, &m))
        k = {m.nTime, m.nSavedTime, (m.dwFlags & 0x1) != 0, (m.dwFlags & 0x2) != 0, m.nTime == kParked};
    return k;
}

// Writes time and marks back into the stored key and leaves its saved time alone, which later
// steps and a cancel still need. On effect lanes parked is a flag of its own; on motion lanes it
// is expressed by the time kParked.
void WriteShiftKey(tTRACK* t, const tLANE& l, int32_t key, const tSHIFTKEY& k)
{
    if (l.cache) {
        tNKVIDEOKEYFRAME* f = NkVideoKeyframe_Get(l.cache, key);
        if (!f)
            return;
        f->nTime = k.time;
        f->dwFlags = (f->dwFlags & ~(NKVKF_SELECTED | NKVKF_OVERWRITTEN)) | (k.selected ? NKVKF_SELECTED : 0)
                     | (k.parked ? NKVKF_OVERWRITTEN : 0) | (k.moved ? NKVKF_MOVED : 0);
        return;
    }
    tLANEKEY m;
    if (!ReadKey(t, l, key, &m))
        return;
    m.nTime = k.parked ? kParked : k.time;
    m.dwFlags = (k.selected ? 0x1u : 0u) | (k.moved ? 0x2u : 0u);
    WriteKey(t, l, key, &m);
}

bool DeleteShiftKey(tTRACK* t, const tLANE& l, int32_t key)
{
    if (l.cache) {
        NkVideoKeyframe_Delete(l.cache, key);
        return true;
    }
    return g_Hooks.pfnMotionDelete && g_Hooks.pfnMotionDelete(t, l.parent, l.item, key);
}

} // namespace

// Places the selected keys at delta from their saved times, not from where the last call left
// them, so a drag may call this repeatedly: a key saved at 100 with delta 30 and then 50 ends at
// 150, not 180. A delta of 0 puts the keys back.
void Track_ShiftLaneKeyframes(tTRACK* t, int64_t delta, const int64_t* ranges, int32_t count)
{
    if (!IsVideo(t) || !(t->dwFlags & TRKF_LANESHIFT))
        return;
    EachLane(t, [&](int32_t, const tLANE& l) {
        if (!ShiftLane(l))
            return;
        const int32_t n = CountOf(t, l);
        std::vector<tSHIFTKEY> keys(static_cast<size_t>(std::max(n, 0)));
        for (int32_t key = 0; key < n; ++key) {
            tSHIFTKEY& k = keys[key];
            k = ReadShiftKey(t, l, key);
            if (k.selected) {
                k.time = k.saved + delta;
                k.moved = true;
            } else {
                // Unselected keys start from their saved time as well, which brings back a key
                // that an earlier step parked and the moved keys no longer cover.
                k.time = k.saved;
                k.parked = false;
            }
        }
        // Within each moved range, unselected keyframes the moved span now covers are parked.
        int32_t ranged = ranges && count > 0 ? count : 1;
        // Ranges are taken one at a time, so keys in the gap between two moved groups are not
        // parked. With selected keys at 100 and 200, others at 250 and 400 and delta 100, the
        // moved pair spans 200 to 300: 250 is parked and 400 stays. Both ends of the span count as
        // covered.
        for (int32_t r = 0; r < ranged; ++r) {
            int64_t rs = ranges && count > 0 ? ranges[2 * r] : 0;
            int64_t rl = ranges && count > 0 ? ranges[2 * r + 1] : kAllTime;
            bool any = false;
            int64_t lo = 0, hi = 0;
            for (const tSHIFTKEY& k : keys) {
                // A moved key belongs to the range that held its saved time, wherever it stands
                // now.
                if (!k.selected || k.saved < rs || k.saved - rs >= rl)
                    continue;
                lo = any ? std::min(lo, k.time) : k.time;
                hi = any ? std::max(hi, k.time) : k.time;
                any = true;
            }
            for (tSHIFTKEY& k : keys)
                if (any && !k.selected && k.saved >= lo && k.saved <= hi) {
                    k.time = kParked;
                    k.parked = true;
                }
        }
        // The positions in keys match the lane only until SortLane reorders it, so the keys are
        // all written before the sort. Parked keys then gather at the end.
        for (int32_t key = 0; key < n; ++key)
            WriteShiftKey(t, l, key, keys[key]);
        SortLane(t, l, nullptr);
    });
}

// On commit the parked keys are deleted and the others keep their new times. On cancel nothing is
// deleted and each key returns to its saved time. Either way selection and parking are cleared and
// the lane is sorted again.
void Track_EndLaneKeyframeShift(tTRACK* t, int cancel)
{
    if (!IsVideo(t) || !(t->dwFlags & TRKF_LANESHIFT))
        return;
    EachLane(t, [&](int32_t, const tLANE& l) {
        if (!ShiftLane(l))
            return;
        // Runs from the last key down, so a deletion does not shift the keys still to be visited.
        for (int32_t key = CountOf(t, l) - 1; key >= 0; --key) {
            tSHIFTKEY k = ReadShiftKey(t, l, key);
            if (!cancel && k.parked && DeleteShiftKey(t, l, key))
                continue;
            // A parked key that cannot go (a list's last key) goes back where it was.
            if (cancel || k.parked)
                k.time = k.saved;
            k.parked = false;
            k.selected = false;
            WriteShiftKey(t, l, key, k);
        }
        SortLane(t, l, nullptr);
    });
    t->dwFlags &= ~TRKF_LANESHIFT;
}

namespace {

// The keys of a lane that go with events to another track: inside the ranges and after time 0 (a
// lane's first key is what it shows when nothing is keyed, and stays).
bool Carried(int64_t time, const int64_t* ranges, int32_t count)
{
    return time > 0 && InRanges(time, ranges, count);
}

// Motion keys of one block into the same block of the target, each landing in place of the keys
// between the first and last that land. Whether any moved.
bool CarryMotion(tTRACKMOTION* from, tTRACKMOTION* into, int64_t delta, const int64_t* ranges, int32_t count,
                 const std::function<void()>& save)
{
    if (!(from->dwFlags & TRKMOTION_PRESENT) || !(into->dwFlags & TRKMOTION_PRESENT))
        return false;
    bool any = false;
    for (int32_t lane = 0; lane < TRACKMOTION_LISTS; ++lane) {
        tNKLIST* list = from->apLists[lane];
        tNKLIST* to = into->apLists[lane];
        if (!list || !to)
            continue;
        std::vector<tTRACKMOTIONKEY> keys;
        // Keys are taken from the back, so that deleting k leaves the lower positions valid. The
        // list keeps at least one key, even if all of them lie in the ranges.
        for (int32_t k = list->nCount - 1; k >= 0; --k) {
            const tTRACKMOTIONKEY key = TrackMotion_Keys(list)[k];
            if (!Carried(key.nTime, ranges, count) || list->nCount < 2)
                continue;
            // The undo data must be taken while the source list is still whole.
            if (!any)
                save();
            any = true;
            keys.push_back(key);
            NkList_DeleteList(list, k, 1, 0);
        }
        if (keys.empty())
            continue;
        // The span of the landing times: keys at 100 and 200 with delta 50 give lo 150 and hi 250.
        // Target keys in that span make way, both ends included, except a key at time 0 and the
        // last one left in the list.
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (tTRACKMOTIONKEY& key : keys) {
            key.nTime += delta;
            key.dwFlags &= ~TRKMOTIONKEY_SELECTED;
            lo = std::min(lo, key.nTime);
            hi = std::max(hi, key.nTime);
        }
        for (int32_t k = to->nCount - 1; k >= 0; --k) {
            const int64_t time = TrackMotion_Keys(to)[k].nTime;
            if (time > 0 && time >= lo && time <= hi && to->nCount > 1)
                NkList_DeleteList(to, k, 1, 0);
        }
        // Shadow or glow keys come with their effect switched on.
        if (lane == TRACKMOTION_SHADOW && (from->dwFlags & TRKMOTION_SHADOW))
            into->dwFlags |= TRKMOTION_SHADOW;
        else if (lane == TRACKMOTION_GLOW && (from->dwFlags & TRKMOTION_GLOW))
            into->dwFlags |= TRKMOTION_GLOW;
        for (const tTRACKMOTIONKEY& key : keys) {
            const int32_t index = TrackMotion_InsertKeyAt(into, lane, std::max<int64_t>(key.nTime, 0));
            if (index >= 0) {
                TrackMotion_Keys(to)[index] = key;
                // Copying the whole record brings back the unclamped time, so the limit at 0 is
                // applied again after the copy.
                TrackMotion_Keys(to)[index].nTime = std::max<int64_t>(key.nTime, 0);
            }
        }
    }
    return any;
}

// An effect's keys into the same effect on the target: the n-th effect of a class on one track is
// the n-th of that class on the other.
bool CarryFx(tNKLIST* chain, tNKLIST* targetChain, int64_t delta, const int64_t* ranges, int32_t count,
             const std::function<void()>& save)
{
    bool any = false;
    for (int32_t i = 0; i < VideoFx_GetCount(chain); ++i) {
        tNKVIDEOFILTERCACHE* c = NkVideoPlugin_GetCache(chain, i);
        if (!HasLane(c))
            continue;
        // Counts the earlier entries of the same class that have lanes. In a chain A, B, A the
        // last entry gets nth 1, so the search below passes the target's first A, which lowers nth
        // to 0, and takes its second. Entries of another class do not lower nth, because the class
        // test stands before the decrement.
        int32_t nth = 0;
        for (int32_t j = 0; j < i; ++j)
            nth += HasLane(NkVideoPlugin_GetCache(chain, j)) && IsEqualGUID(NkVideoPlugin_GetCache(chain, j)->ident, c->ident);
        tNKVIDEOFILTERCACHE* into = nullptr;
        for (int32_t j = 0; !into && j < VideoFx_GetCount(targetChain); ++j) {
            tNKVIDEOFILTERCACHE* d = NkVideoPlugin_GetCache(targetChain, j);
            if (HasLane(d) && IsEqualGUID(d->ident, c->ident) && nth-- == 0)
                into = d;
        }
        if (!into)
            continue;   // no such effect there: the keys stay with theirs
        std::vector<tNKVIDEOKEYFRAME> keys;
        for (int32_t k = NkVideoKeyframe_GetCount(c) - 1; k >= 0; --k) {
            const tNKVIDEOKEYFRAME* f = NkVideoKeyframe_Get(c, k);
            tNKVIDEOKEYFRAME copy = {};
            // The copy is made last, once the other tests have passed, because it holds a state
            // block of its own that would have to be freed if the key were then left out.
            if (!f || !Carried(f->nTime, ranges, count) || NkVideoKeyframe_GetCount(c) < 2 ||
                NkVideoKeyframe_CopyRecord(&copy, f) < 0)
                continue;
            if (!any)
                save();
            any = true;
            keys.push_back(copy);
            NkVideoKeyframe_Delete(c, k);
        }
        if (keys.empty())
            continue;
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (const tNKVIDEOKEYFRAME& f : keys) {
            lo = std::min(lo, f.nTime + delta);
            hi = std::max(hi, f.nTime + delta);
        }
        // The span is emptied before the carried keys go in; afterwards they would lie in it
        // themselves and be deleted.
        for (int32_t k = NkVideoKeyframe_GetCount(into) - 1; k >= 0; --k) {
            const int64_t time = NkVideoKeyframe_Get(into, k)->nTime;
            if (time > 0 && time >= lo && time <= hi && NkVideoKeyframe_GetCount(into) > 1)
                NkVideoKeyframe_Delete(into, k);
        }
        for (tNKVIDEOKEYFRAME& f : keys) {
            // The target gets the key without its selection and shift marks. f.dwFlags still holds
            // them for the case where the key goes back to the source.
            const uint32_t flags = f.dwFlags & ~(NKVKF_SELECTED | NKVKF_OVERWRITTEN | NKVKF_MOVED);
            // The state block goes to the new keyframe; a key the target cannot take stays where it was.
            if (NkVideoKeyframe_Insert(into, std::max<int64_t>(f.nTime + delta, 0), f.nCurve, flags, f.hState, f.cbState) < 0
                && NkVideoKeyframe_Insert(c, f.nTime, f.nCurve, f.dwFlags, f.hState, f.cbState) < 0)
                NkVideoKeyframe_FreeState(&f);
        }
    }
    return any;
}

// True when both are 3D or neither is, whatever the exact modes. A track's motion takes a
// different form in 3D, so keys are carried between tracks of the same kind.
bool Same3D(const tTRACKCOMPOSITE& a, const tTRACKCOMPOSITE& b)
{
    return (a.nMode == COMPOSITE_3DSRCALPHA) == (b.nMode == COMPOSITE_3DSRCALPHA);
}

} // namespace

// Moves the keys inside the ranges from source to target, shifted by delta, and removes them from
// the source. The ranges are required: null does not stand for all of time here, as it does in
// InRanges.
void Track_CarryLaneKeyframes(tTRACK* source, tTRACK* target, int64_t delta, const int64_t* ranges, int32_t count)
{
    if (!IsVideo(source) || !IsVideo(target) || source == target || !ranges || count <= 0)
        return;
    tPROJECT* project = source->pProject;
    bool saved = false;
    // Saves both tracks on the first call and does nothing after that. The carrying functions call
    // it just before they delete their first key, so a carry that moves no key leaves no undo
    // data.
    const std::function<void()> save = [&] {
        if (saved)
            return;
        saved = true;
        (void)EditTx_SaveTrack(project, source, UNDOSAVE_VIDEOBLOCK, 0);
        (void)EditTx_SaveTrack(project, target, UNDOSAVE_VIDEOBLOCK, 0);
    };
    bool any = false;
    {
        // This lock ends with the block, before the prerender and window hooks are called below.
        CProjectLock lock(project, 1);
        tVIDEOTRACKBLOCK& from = source->block.video;
        tVIDEOTRACKBLOCK& into = target->block.video;
        // Joining the results with |= runs each step that applies; || would skip the later ones
        // once a key had moved.
        any |= CarryFx(from.pFxChain, into.pFxChain, delta, ranges, count, save);
        if (Same3D(from.composite, into.composite))
            any |= CarryMotion(&from.motion, &into.motion, delta, ranges, count, save);
        if (IsParent(source) && IsParent(target) && Same3D(from.parentComposite, into.parentComposite))
            any |= CarryMotion(&from.parentMotion, &into.parentMotion, delta, ranges, count, save);
        if (from.composite.nMode == COMPOSITE_CUSTOM && into.composite.nMode == COMPOSITE_CUSTOM)
            any |= CarryFx(from.composite.pCompositorChain, into.composite.pCompositorChain, delta, ranges, count, save);
    }
    if (!any)
        return;
    for (tTRACK* t : {source, target}) {
        t->nChangeCount = Model_BumpCounter(t->nChangeCount, 1);
        ModelHook_PrerenderInvalidateTrack(project, t, 0);
        if (g_Hooks.pfnMotionWndTrackChanged)
            g_Hooks.pfnMotionWndTrackChanged(t);
    }
}

int32_t Track_GetCompositeModeCount(tTRACK* t, int which)
{
    // A nonzero which means the parent mode, which only composite parents have. Callers take the
    // count 0 as a refusal.
    if (!IsVideo(t) || (which && !IsParent(t)))
        return 0;
    return COMPOSITE_BUILTIN_COUNT + NkOverlay_GetCompositorCount();
}

namespace {

// The mode and compositor id of a menu index.
bool ModeOfIndex(int32_t index, int32_t* mode, GUID* id)
{
    *id = GUID_NULL;
    // Menu indexes run through the built-in modes and then the compositor plug-ins:
    // COMPOSITE_BUILTIN_COUNT + 2 is compositor 2. A built-in mode leaves id at GUID_NULL, and
    // Track_SetCompositeMode compares and stores that as the compositor id.
    if (index < COMPOSITE_BUILTIN_COUNT) {
        *mode = kModes[index].mode;
        return true;
    }
    *mode = COMPOSITE_PLUGIN;
    return NkOverlay_GetCompositorGUID(index - COMPOSITE_BUILTIN_COUNT, id) == 0;
}

tTRACKCOMPOSITE& CompositeOf(tTRACK* t, int which)
{
    return which ? t->block.video.parentComposite : t->block.video.composite;
}

} // namespace

// Walks the menu indexes until one yields the track's mode and returns that index, or -1 if none
// does or no name is found. For a plug-in mode the compositor id has to match too, so a track
// whose compositor is not in the list gets -1.
int32_t Track_GetCompositeModeName(tTRACK* t, int which, wchar_t* text, int32_t length)
{
    if (text && length > 0)
        text[0] = 0;
    int32_t count = Track_GetCompositeModeCount(t, which);
    if (count == 0)
        return -1;
    const tTRACKCOMPOSITE& c = CompositeOf(t, which);
    if (c.nMode == COMPOSITE_SEPARATOR)
        return -1;
    for (int32_t i = 0; i < count; ++i) {
        int32_t mode;
        GUID id;
        if (!ModeOfIndex(i, &mode, &id) || mode != c.nMode || (mode == COMPOSITE_PLUGIN && !IsEqualGUID(id, c.clsidCompositor)))
            continue;
        wchar_t name[128] = {};
        if (i < COMPOSITE_BUILTIN_COUNT) {
            // The menu's text without its accelerator marks.
            int32_t n = 0;
            // "S&ubtract" becomes "Subtract". Stopping at 127 characters leaves the last zero of
            // the cleared buffer as the terminator.
            for (const wchar_t* p = kModes[i].text; *p && n < 127; ++p)
                if (*p != L'&')
                    name[n++] = *p;
        } else {
            tNKPLUGINNODE node;
            if (NkPlugIn_FindNode(NKPLUGINLIST_VIDEO, &id, &node) != 0)
                return -1;
            PlugInName_GetDisplayName(name, node.szName, 128);
        }
        if (!name[0])
            return -1;
        if (text && length > 0) {
            // wcsncpy writes no terminator when the name fills the space, hence the zero set after
            // it.
            wcsncpy(text, name, static_cast<size_t>(length - 1));
            text[length - 1] = 0;
        }
        return i;
    }
    return -1;
}

NKRESULT Track_SetCompositeMode(tTRACK* t, int which, int32_t index, int allSelected)
{
    // A count of 0 rejects any index, so this also turns away tracks that are not video and a
    // parent mode on a track that is no parent.
    if (!t || index < 0 || index >= Track_GetCompositeModeCount(t, which))
        return NK_S_OK;
    int32_t mode;
    GUID id;
    if (!ModeOfIndex(index, &mode, &id))
        return NK_S_OK;
    tPROJECT* p = t->pProject;
    std::vector<tTRACK*> targets;
    // The selection is used only if t belongs to it; otherwise the mode goes to t alone.
    if (allSelected && (t->dwFlags & TRKF_SELECTED) && p && p->pTracks) {
        for (int32_t i = 0; i < p->pTracks->nCount; ++i) {
            tTRACK* other = *static_cast<tTRACK**>(NkList_GetItemAddress(p->pTracks, i));
            if (IsVideo(other) && (other->dwFlags & TRKF_SELECTED))
                targets.push_back(other);
        }
    } else {
        targets.push_back(t);
    }
    // Tells whether a track can take the mode and does not have it yet. When the parent mode is
    // set, selected tracks that are no parents drop out here.
    auto changes = [&](tTRACK* target) {
        if (!IsVideo(target) || (which && !IsParent(target)))
            return false;
        const tTRACKCOMPOSITE& c = CompositeOf(target, which);
        return c.nMode != mode || !IsEqualGUID(c.clsidCompositor, id);
    };
    const bool to3D = mode == COMPOSITE_3DSRCALPHA;
    auto switchesDimension = [&](tTRACK* target) {
        return (CompositeOf(target, which).nMode == COMPOSITE_3DSRCALPHA) != to3D;
    };
    // A switch into or out of 3D that would lose keyframes is asked about first, once for all the
    // tracks; refused, no track changes.
    for (tTRACK* target : targets) {
        const tVIDEOTRACKBLOCK* v = changes(target) && switchesDimension(target) ? &target->block.video : nullptr;
        if (v && TrackMotion_DimensionSwitchLoses(&v->motion, &v->parentMotion, to3D)) {
            if (!ModelHook_ConfirmMotionDimension(target, to3D))
                return NK_S_FALSE;
            break;
        }
    }
    // Opened after the question, so a refusal leaves no undo step behind.
    NKRESULT hr = EditTx_Begin(p, EDITKIND_TRACKOVERLAYTYPE, nullptr);
    if (NK_FAILED(hr))
        return hr;
    bool changed = false;
    for (tTRACK* target : targets) {
        if (!changes(target))
            continue;
        tTRACKCOMPOSITE& c = CompositeOf(target, which);
        // Has to be read before c.nMode is overwritten; afterwards no switch would show and the
        // motion would keep its old form.
        const bool dimension = switchesDimension(target);
        (void)EditTx_SaveTrack(p, target, UNDOSAVE_VIDEOBLOCK, 0);
        {
            CProjectLock lock(p, 1);
            c.nMode = mode;
            c.clsidCompositor = id;
            // The motion the mode places the track by takes the new dimension's form.
            if (dimension)
                TrackMotion_SetCompositeMode3D(which ? &target->block.video.parentMotion : &target->block.video.motion,
                                               to3D);
            target->nChangeCount = Model_BumpCounter(target->nChangeCount, 1);
        }
        if (g_Hooks.pfnMotionWndTrackChanged)
            g_Hooks.pfnMotionWndTrackChanged(target);
        ModelHook_ExtCtlNotify(4, 0x10000, 0x1000000, target, nullptr);
        changed = true;
    }
    if (changed) {
        // The compositor's tree holds each track's 2D or 3D kind: built afresh, or a track
        // turned 3D renders by its old kind until something else rebuilds the tree.
        Project_UpdateCompositeNesting(p);
        EditTx_MarkDirty(p);
        Model_OrChanges(p, PRJCHG_TRACKFLAGS);
        Model_OrGeneralChanges(0x18000);
    }
    (void)EditTx_End(p, 0);
    return NK_S_OK;
}

// A negative port means that the audio track has no choice of its own and follows the preference;
// tracks of other types and null get the preference too.
int32_t Track_GetRecordInput(tTRACK* t)
{
    if (!t || t->nType != TRACKTYPE_AUDIO)
        return g_Prefs.defaultRecordPort;
    return t->block.audio.nRecordPort < 0 ? g_Prefs.defaultRecordPort : t->block.audio.nRecordPort;
}
