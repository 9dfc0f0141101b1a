// Project-wide track computations: effective mute and solo (with the compositing hierarchy of video
// tracks), the compositing nesting, and walks over every event.
#include "model/track_compute.h"

#include "include/event.h"
#include "include/project.h"
#include "include/track.h"
#include "include/prefs.h"
#include "model/model_frame.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "nklist.h"

#include <algorithm>
#include <vector>

namespace {

// Does no bounds or null check, so each caller has to prove the index and the list first.
tTRACK* At(const tNKLIST* list, int32_t i)
{
    return static_cast<tTRACK**>(list->pItems)[i];
}

int32_t CountOf(const tNKLIST* list)
{
    // A project without a track list counts as empty, so loops bounded by this do nothing instead
    // of reading through null.
    return list ? list->nCount : 0;
}

bool IsVideo(const tNKLIST* list, int32_t i)
{
    return At(list, i)->nType == TRACKTYPE_VIDEO;
}

int32_t Depth(const tNKLIST* list, int32_t i)
{
    return At(list, i)->nNestingDepth;
}

}  // namespace

// The descendant comes first and has the higher index. With depths 0, 1, 2, 1, track 0 is an
// ancestor of track 3, but track 1 is not, because track 3 itself is back at depth 1.
bool Track_IsCompositeAncestor(int32_t j, int32_t i, const tNKLIST* list)
{
    // The range tests must stand before IsVideo, which reads the list unchecked. With j below the
    // count and i below j, i needs no upper test of its own.
    if (!list || i < 0 || j >= CountOf(list) || i >= j || !IsVideo(list, i) || !IsVideo(list, j))
        return false;
    for (int32_t k = i + 1; k <= j; ++k)
        if (IsVideo(list, k) && Depth(list, k) <= Depth(list, i))
            return false;
    return true;
}

// Relies on the list index stored in each track, so the indexes must match the list when this is
// called.
bool Track_IsCompositeAncestorOf(const tTRACK* other, const tTRACK* track, const tNKLIST* list)
{
    if (!track || !other)
        return false;
    return Track_IsCompositeAncestor(track->nListIndex, other->nListIndex, list);
}

// Walks outwards from the track in both directions. A shallower video track ends the family and
// stops that walk, while deeper ones belong to a sibling and are passed over. The track's own solo
// flag is not looked at, since the walks start beside it. With depths 0, 1, 2, 1, the siblings of
// track 1 are just track 3.
bool Track_HasSoloedSibling(const tNKLIST* list, int32_t i)
{
    if (!list || i < 0 || i >= CountOf(list))
        return false;
    const int32_t d = Depth(list, i);
    auto walk = [&](int32_t from, int32_t step) {
        for (int32_t k = from; k >= 0 && k < CountOf(list); k += step) {
            if (!IsVideo(list, k))
                continue;
            int32_t dk = Depth(list, k);
            if (dk < d)
                return false;
            if (dk == d && (At(list, k)->dwFlags & TRKF_SOLO))
                return true;
        }
        return false;
    };
    return walk(i - 1, -1) || walk(i + 1, 1);
}

// Climbs from parent to parent: the nearest earlier video track with a smaller depth is the next
// ancestor, until level 0. An ancestor silences the track when it is muted, or when it is not
// soloed but one of its own siblings is.
bool Track_IsMutedByParent(const tNKLIST* list, int32_t i)
{
    if (!list || i < 0 || i >= CountOf(list))
        return false;
    int32_t level = Depth(list, i);
    for (int32_t k = i - 1; k >= 0 && level > 0; --k) {
        if (!IsVideo(list, k) || Depth(list, k) >= level)
            continue;
        const tTRACK* ancestor = At(list, k);
        if (ancestor->dwFlags & TRKF_MUTE)
            return true;
        if (!(ancestor->dwFlags & TRKF_SOLO) && Track_HasSoloedSibling(list, k))
            return true;
        level = Depth(list, k);
    }
    return false;
}

NKRESULT Project_UpdateEffectiveMute(tPROJECT* project)
{
    if (!project)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 1);
    tNKLIST* list = project->pTracks;
    const int32_t n = CountOf(list);
    const int32_t typeSolo = g_Prefs.typeSolo;
    // Solo is gathered over the whole list before any track is decided, because a solo further
    // down also mutes the tracks above it. The range test keeps an unexpected type from indexing
    // outside the array.
    bool soloed[8] = {};
    for (int32_t i = 0; i < n; ++i)
        if ((At(list, i)->dwFlags & TRKF_SOLO) && At(list, i)->nType >= 0 && At(list, i)->nType < 8)
            soloed[At(list, i)->nType] = true;
    bool changed = false;
    for (int32_t i = 0; i < n; ++i) {
        tTRACK* t = At(list, i);
        bool muted = (t->dwFlags & TRKF_MUTE) != 0;
        bool solo = (t->dwFlags & TRKF_SOLO) != 0;
        // Type solo mutes tracks of the other types whatever their own flags say; tracks of the
        // chosen type still go through the ordinary mute and solo rules. Being soloed does not
        // lift a track's own mute.
        if (typeSolo != 0 && typeSolo != t->nType)
            muted = true;
        else if (t->nType == TRACKTYPE_VIDEO)
            muted = muted || (!solo && Track_HasSoloedSibling(list, i)) || Track_IsMutedByParent(list, i);
        else if (t->nType >= 0 && t->nType < 8 && soloed[t->nType] && !solo)
            muted = true;
        // Just the effective bit is written. The user's mute and solo bits are inputs here, so the
        // result does not depend on the order in which tracks are visited.
        uint32_t flags = muted ? (t->dwFlags | TRKF_EFFECTIVEMUTE) : (t->dwFlags & ~TRKF_EFFECTIVEMUTE);
        if (flags != t->dwFlags) {
            t->dwFlags = flags;
            changed = true;
        }
    }
    return changed ? NK_S_FALSE : NK_S_OK;
}

NKRESULT Project_SetTypeSolo(tPROJECT* project, int type)
{
    int32_t current = g_Prefs.typeSolo;
    // Choosing the current type again gives 0, which switches type solo off. An unknown type while
    // it is already off gives 0 as well, and the call ends as no change.
    int32_t wanted = (type == TRACKTYPE_AUDIO || type == TRACKTYPE_VIDEO) && type != current ? type : 0;
    if (wanted == current)
        return NK_S_FALSE;
    {
        CProjectLock lock(project, 1);
        // The track flags are not touched here; Project_UpdateEffectiveMute reads this value when
        // it next runs.
        g_Prefs.typeSolo = wanted;
        Model_OrChanges(project, PRJCHG_SOLOMUTE);
    }
    return NK_S_OK;
}

int Project_GetTypeSolo(tPROJECT*)
{
    return g_Prefs.typeSolo;
}

// Takes no lock itself: Project_UpdateCompositeNesting calls it under its exclusive lock. Depths
// 2, 3, 2, 1 first become 0, 3, 0, 1 and then 0, 1, 0, 1.
void Project_NormalizeNesting(tNKLIST* list)
{
    const int32_t n = CountOf(list);
    std::vector<int32_t> video;
    for (int32_t i = 0; i < n; ++i)
        if (IsVideo(list, i))
            video.push_back(i);
    if (video.empty())
        return;
    auto depth = [&](size_t v) -> int32_t& { return At(list, video[v])->nNestingDepth; };
    // The first track and its siblings at the top go to depth 0.
    int32_t d0 = depth(0);
    // A negative first depth skips this step and is raised to 0 by the loop below.
    if (d0 >= 0) {
        for (size_t v = 1; v < video.size(); ++v) {
            if (depth(v) < d0)
                break;
            if (depth(v) == d0)
                depth(v) = 0;
        }
        depth(0) = 0;
    }
    // A child is never more than one level deeper than its parent.
    for (size_t v = 0; v < video.size(); ++v) {
        int32_t e = std::max(depth(v), 0);
        depth(v) = e;
        if (v + 1 >= video.size() || depth(v + 1) <= e)
            continue;
        // All children at the first child's depth move together, so they stay siblings. Deeper
        // tracks wait until their own parent's turn: 0, 3, 4, 3 becomes 0, 1, 4, 1 and then 0, 1,
        // 2, 1.
        int32_t f = depth(v + 1);
        for (size_t w = v + 1; w < video.size() && depth(w) >= f; ++w)
            if (depth(w) == f)
                depth(w) = std::min(f, e + 1);
    }
}

void Project_UpdateCompositeNesting(tPROJECT* project)
{
    if (!project)
        return;
    std::vector<tTRACK*> noLongerParents;
    {
        CProjectLock lock(project, 1);
        tNKLIST* list = project->pTracks;
        Project_NormalizeNesting(list);
        const int32_t n = CountOf(list);
        for (int32_t i = 0; i < n; ++i) {
            tTRACK* t = At(list, i);
            if (t->nType != TRACKTYPE_VIDEO)
                continue;
            uint32_t& sw = t->block.video.dwSwitches;
            // Read before both switches are cleared, since it is needed to tell which tracks stop
            // being parents.
            bool wasParent = (sw & VTRKSW_COMPOSITEPARENT) != 0;
            sw &= ~(VTRKSW_COMPOSITEPARENT | VTRKSW_COMPOSITECHILD);
            // Only the next video track decides: a child directly follows its parent in the list,
            // so if that track is not deeper there are no children. Other track types in between
            // are ignored.
            for (int32_t k = i + 1; k < n; ++k) {
                if (!IsVideo(list, k))
                    continue;
                if (Depth(list, k) > t->nNestingDepth)
                    sw |= VTRKSW_COMPOSITEPARENT;
                break;
            }
            if (t->nNestingDepth > 0)
                sw |= VTRKSW_COMPOSITECHILD;
            if (wasParent && !(sw & VTRKSW_COMPOSITEPARENT))
                noLongerParents.push_back(t);
        }
        // The old tree is dropped and rebuilt after every switch and depth is final, still under
        // the lock.
        ModelHook_CompositeTreeFree(&project->pCompositor, nullptr);
        ModelHook_CompositeTreeRebuild(project);
    }
    // Sent once the lock's scope has ended, from the tracks collected inside it.
    for (tTRACK* t : noLongerParents)
        ModelHook_ExtCtlNotify(4, 0x10000, 0x1000000, t, nullptr);
}

NKRESULT Project_ClearEventEditFlags(tPROJECT* project, int all)
{
    if (!project)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 1);
    for (int32_t i = 0; i < CountOf(project->pTracks); ++i)
        Track_ClearEventEditFlags(At(project->pTracks, i), all);
    // Returned for any valid project, whether or not an event was changed.
    return NK_S_FALSE;
}

int32_t Project_ForEachEvent(tPROJECT* project, int32_t (*callback)(tEVENT* event, void* data), void* data,
                             int lockMode)
{
    if (!project || !callback)
        return NK_E_INVALIDARG;
    // Any mode other than 0 or 1 takes no lock, which leaves the locking to the caller.
    if (lockMode == 0 || lockMode == 1)
        Project_Lock(project, lockMode);
    int32_t result = 0;
    // Counts are read again at every step. A non-zero result ends both loops, yet the unlock below
    // is still reached, and the callback's value is handed back.
    for (int32_t i = 0; i < CountOf(project->pTracks) && result == 0; ++i) {
        tTRACK* t = At(project->pTracks, i);
        for (int32_t k = 0; k < Track_GetEventCount(t) && result == 0; ++k)
            result = callback(Track_GetEvent(t, k), data);
    }
    if (lockMode == 0 || lockMode == 1)
        Project_Unlock(project, lockMode);
    return result;
}

bool Project_TrackUsesPort(tPROJECT* project, int32_t type, int32_t port, int input)
{
    if (!project || type < TRACKTYPE_AUDIO || type > TRACKTYPE_5)
        return false;
    CProjectLock lock(project, 0);
    for (int32_t i = 0; i < CountOf(project->pTracks); ++i) {
        const tTRACK* t = At(project->pTracks, i);
        if (t->nType != type)
            continue;
        // A port is compared on audio tracks only; input picks the record port, otherwise the
        // output bus counts.
        if (type == TRACKTYPE_AUDIO) {
            int32_t used = input ? t->block.audio.nRecordPort : t->block.audio.nOutputBus;
            if (used == port)
                return true;
        }
    }
    return false;
}
