/*
 * Keeps a block of keyframe lists, one for each lane, and works out the box and effect settings
 * they give at a time. Evaluation clamps to the first or last key outside the keyed range and
 * interpolates between two neighbours inside it, taking the centre from a spline over the whole
 * list. Edits go through TrackMotion_InsertKeyAt, which returns the key at a time or makes one
 * that carries on the existing motion, and the setters then overwrite that key. The searches and
 * the evaluation rely on each list being in ascending time order. The block owns its lists, and
 * TRKMOTION_PRESENT in its flags says that they exist.
 */
#include "model/track_motion.h"

#include <cmath>
#include <cstring>

#include "include/prefs.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/keyframe_curve.h"
#include "model/project_lock.h"
#include "model/video_ctx.h"

namespace {

// A missing block or owner falls back to the current project. An owner whose own project is null
// gives null, so callers must still allow for that.
tPROJECT* OwnerProject(const tTRACKMOTION* block)
{
    return block && block->pOwner ? block->pOwner->pProject : g_CurrentProject;
}

// A null list counts as empty, which matches TrackMotion_Keys giving null for it: loops bounded by
// this count never touch the null pointer.
int32_t Count(const tNKLIST* list) { return list ? list->nCount : 0; }

bool ValidList(int32_t list) { return list >= 0 && list < TRACKMOTION_LISTS; }

// What the three spline callbacks get through their void pointer. It borrows the list and lives on
// the stack of TrackMotion_Evaluate, so it is valid just for the duration of that call.
struct tSPLINECTX {
    const tNKLIST* list;
    int32_t        index;
};

int32_t NKCALL SplinePointCount(void* context)
{
    return Count(static_cast<tSPLINECTX*>(context)->list);
}

// Offers key k as a spline point: its time, the three centre coordinates and its smoothness, in
// that order. An index outside the list is answered with E_FAIL instead of being read.
HRESULT NKCALL SplineGetPoint(void* context, int32_t k, tNKXSPLINEPOINT* point)
{
    const tSPLINECTX* c = static_cast<tSPLINECTX*>(context);
    if (!ValidList(c->index) || k < 0 || k >= Count(c->list))
        return 0x80004005L;
    const tTRACKMOTIONKEY& key = TrackMotion_Keys(c->list)[k];
    *point = {static_cast<double>(key.nTime), key.box.centre.x, key.box.centre.y, key.box.centre.z, key.dSmoothness};
    return S_OK;
}

// The type stored in key k shapes the stretch that starts at k, the same convention as in
// TrackMotion_Evaluate. Unlike SplineGetPoint this does not check k.
double NKCALL SplineCurve(void* context, int32_t k, double fraction)
{
    const tSPLINECTX* c = static_cast<tSPLINECTX*>(context);
    return Keyframe_ApplyCurve(fraction, TrackMotion_Keys(c->list)[k].nType);
}

// g is not clamped, so a curve that overshoots 0..1 carries the value past its ends: from 2 to 4
// with g 1.1 gives 4.2.
double Lerp(double a, double b, double g) { return a + g * (b - a); }

void LerpVector(tNKVECTORDP* out, const tNKVECTORDP& a, const tNKVECTORDP& b, double g)
{
    *out = {Lerp(a.x, b.x, g), Lerp(a.y, b.y, g), Lerp(a.z, b.z, g), Lerp(a.w, b.w, g)};
}

// Merged onto Position, or the width scaled.
void Finish(tBOUNDINGEDITBOX* box, const tTRACKMOTION* block, int parent, int32_t list, int64_t time, int merge,
            double aspect, bool scaling, double s)
{
    // Shadow and glow boxes are held relative to Position. The inner evaluation asks for Position
    // with merge 0, so the recursion ends after one level. It passes the aspect on, so any width
    // scaling reaches the result through the Position box, and the effect box is not scaled a
    // second time.
    if (merge && (list == TRACKMOTION_SHADOW || list == TRACKMOTION_GLOW)) {
        tBOUNDINGEDITBOX position;
        if (!TrackMotion_Evaluate(&position, nullptr, block, parent, TRACKMOTION_POSITION, time, 0, aspect))
            TrackMotion_DefaultBox(&position, OwnerProject(block), parent, TRACKMOTION_POSITION);
        // box is both an input and the result of the merge, hence the copy.
        tBOUNDINGEDITBOX relative = *box;
        box->Merge(position, relative);
    } else if (scaling) {
        box->size.x *= s;
    }
}

}  // namespace

// Starts from the box's own default and changes just what differs for the lane. A parent block's
// Position keeps that default unchanged.
void TrackMotion_DefaultBox(tBOUNDINGEDITBOX* box, tPROJECT* project, int parent, int32_t list)
{
    box->SetToDefault();
    switch (list) {
    case TRACKMOTION_POSITION:
        if (!parent) {
            // Width is held in units of the picture height, so a full-frame box is as wide as the
            // display aspect: about 1.778 for 16:9. Without a project, or with an aspect that is
            // not positive, 4:3 is used. TrackMotion_HasEffect undoes this width and the 0.05
            // depth when it looks for an untouched key.
            double aspect = project ? VideoCtx_GetDisplayAspect(project, 0) : 0.0;
            box->size.x = aspect > 0.0 ? aspect : 4.0 / 3.0;
            box->size.z = 0.05;
        }
        break;
    // Offset to the right and, as y points up in these boxes, downwards.
    case TRACKMOTION_SHADOW:
        box->centre.x = 0.05;
        box->centre.y = -0.05;
        break;
    case TRACKMOTION_GLOW:
        box->size.x = 1.05;
        box->size.y = 1.05;
        break;
    }
}

void TrackMotion_DefaultKey(tTRACKMOTIONKEY* key, tPROJECT* project, int parent, int32_t list, int64_t time)
{
    // Fields not set below stay zero: the flags in every lane, the smoothness of shadow and glow
    // keys, and the intensity of shadow keys.
    std::memset(key, 0, sizeof *key);
    key->nTime = time;
    key->nType = g_Prefs.defVideoKeyframeType;
    TrackMotion_DefaultBox(&key->box, project, parent, list);
    if (list == TRACKMOTION_POSITION) {
        key->dSmoothness = 1.0;
    } else if (list == TRACKMOTION_SHADOW) {
        key->afColor[3] = 1.0f;  // opaque black
        key->dBlur = 0.05;
    } else {
        key->afColor[2] = 1.0f;  // opaque red
        key->afColor[3] = 1.0f;
        key->dBlur = 0.05;
        key->dIntensity = 0.5;
    }
}

void TrackMotion_LerpBox(tBOUNDINGEDITBOX* out, const tBOUNDINGEDITBOX* a, const tBOUNDINGEDITBOX* b, double g)
{
    // Built in a local so that out may be the same box as a or b.
    tBOUNDINGEDITBOX r;
    LerpVector(&r.pivot, a->pivot, b->pivot, g);
    LerpVector(&r.centre, a->centre, b->centre, g);
    LerpVector(&r.size, a->size, b->size, g);
    LerpVector(&r.rotation, a->rotation, b->rotation, g);
    r.orientation.Slerp(a->orientation, b->orientation, g);
    *out = r;
}

// Builds the lists and gives each one a default key at time 0. The old contents of block are
// overwritten without being released, so a block that still holds lists has to go through
// TrackMotion_Clear first.
NKRESULT TrackMotion_Init(tTRACKMOTION* block, tTRACK* owner, double outputAspect, int parent, int lock)
{
    tPROJECT* project = owner ? owner->pProject : g_CurrentProject;
    if (lock && project)
        Project_Lock(project, 1);
    std::memset(block, 0, sizeof *block);
    block->dOutputAspect = outputAspect;
    // Owner and parent flag must be in place before the first keys are made, because
    // TrackMotion_InsertKeyAt takes the project and the kind of default box from them.
    block->pOwner = owner;
    if (parent)
        block->dwFlags |= TRKMOTION_PARENT;
    NKRESULT hr = NK_S_OK;
    for (int32_t i = 0; i < TRACKMOTION_LISTS && NK_SUCCEEDED(hr); ++i)
        hr = NkList_CreateExZ(&block->apLists[i], sizeof(tTRACKMOTIONKEY), 1, 4, 0, 0, nullptr, nullptr);
    for (int32_t i = 0; i < TRACKMOTION_LISTS && NK_SUCCEEDED(hr); ++i)
        if (TrackMotion_InsertKeyAt(block, i, 0) < 0)
            hr = NK_E_OUTOFMEMORY;
    // On failure the block ends up zeroed, without TRKMOTION_PRESENT and without pointers to
    // destroyed lists. The flag is set just when every list exists and has a key.
    if (NK_FAILED(hr)) {
        for (tNKLIST* l : block->apLists)
            NkList_Destroy(l);
        std::memset(block, 0, sizeof *block);
    } else {
        block->dwFlags |= TRKMOTION_PRESENT;
    }
    if (lock && project)
        Project_Unlock(project, 1);
    return hr;
}

// Zeroes the owner, aspect and flags as well as the lists, so a caller that wants to keep them
// must save them first. A block without TRKMOTION_PRESENT is left alone.
void TrackMotion_Clear(tTRACKMOTION* block)
{
    if (!(block->dwFlags & TRKMOTION_PRESENT))
        return;
    for (tNKLIST* l : block->apLists)
        NkList_Destroy(l);
    std::memset(block, 0, sizeof *block);
}

// Builds the whole copy aside and swaps it in at the end, so a failure leaves dest unchanged. A
// source that is not present gives NK_S_FALSE and also leaves dest as it is. Each list of a
// present source must exist, since its count is read directly.
NKRESULT TrackMotion_CopyFrom(tTRACKMOTION* dest, const tTRACKMOTION* source)
{
    if (!(source->dwFlags & TRKMOTION_PRESENT))
        return NK_S_FALSE;
    tTRACKMOTION copy = *source;
    copy.pOwner = dest->pOwner;
    for (int32_t i = 0; i < TRACKMOTION_LISTS; ++i) {
        // The struct copy above also copied the source's list pointers. This one is cleared before
        // a new list is made, so that a failed creation does not leave the source's list here to
        // be destroyed below.
        copy.apLists[i] = nullptr;
        const tNKLIST* from = source->apLists[i];
        NKRESULT hr = NkList_CreateExZ(&copy.apLists[i], sizeof(tTRACKMOTIONKEY), from->nCount, 4, 0, 0, nullptr, nullptr);
        if (NK_SUCCEEDED(hr))
            hr = NkList_InsertList(copy.apLists[i], -1, from->pItems, from->nCount);
        if (NK_FAILED(hr)) {
            // Stops at i: the entries after it still point to the source's own lists. Entry i is
            // included because its list may have been made before the insertion failed.
            for (int32_t j = 0; j <= i; ++j)
                NkList_Destroy(copy.apLists[j]);
            return hr;
        }
    }
    TrackMotion_Clear(dest);
    *dest = copy;
    return NK_S_OK;
}

int32_t TrackMotion_FindKeyAtTime(const tNKLIST* list, int64_t time)
{
    const tTRACKMOTIONKEY* keys = TrackMotion_Keys(list);
    for (int32_t i = 0; i < Count(list); ++i)
        if (keys[i].nTime == time)
            return i;
    return -1;
}

// Stops at the first later key, so the list must be sorted. With keys at 0, 10 and 20, time 15
// gives index 1 and time -5 gives -1.
int32_t TrackMotion_FindKeyAtOrBefore(const tNKLIST* list, int64_t time)
{
    const tTRACKMOTIONKEY* keys = TrackMotion_Keys(list);
    int32_t found = -1;
    for (int32_t i = 0; i < Count(list) && keys[i].nTime <= time; ++i)
        found = i;
    return found;
}

// With keys at 0, 10 and 20, time 15 gives index 2; time 20 gives -1, as a key exactly at the time
// does not count as later.
int32_t TrackMotion_FindKeyAfter(const tNKLIST* list, int64_t time)
{
    const tTRACKMOTIONKEY* keys = TrackMotion_Keys(list);
    for (int32_t i = 0; i < Count(list); ++i)
        if (keys[i].nTime > time)
            return i;
    return -1;
}

void TrackMotion_SetCompositeMode3D(tTRACKMOTION* block, int to3D)
{
    if (!block || !(block->dwFlags & TRKMOTION_PRESENT))
        return;
    if (to3D) {
        block->dwFlags &= ~uint32_t(TRKMOTION_SHADOW | TRKMOTION_GLOW);
        for (int32_t list : {TRACKMOTION_SHADOW, TRACKMOTION_GLOW}) {
            tNKLIST* keys = block->apLists[list];
            if (!keys)
                continue;
            // Emptying the list first makes TrackMotion_InsertKeyAt take its default-key branch;
            // with keys left it would return or extend the old motion.
            NkList_DeleteList(keys, 0, keys->nCount, 0);
            (void)TrackMotion_InsertKeyAt(block, list, 0);
        }
        return;
    }
    tNKLIST* keys = block->apLists[TRACKMOTION_POSITION];
    if (!keys)
        return;
    // The same depths as the default boxes have. The depth is set after the flattening, so it
    // holds whatever that leaves in size.z.
    const double depth = (block->dwFlags & TRKMOTION_PARENT) ? 1.0 : 0.05;
    for (int32_t i = 0; i < keys->nCount; ++i) {
        tBOUNDINGEDITBOX& box = TrackMotion_Keys(keys)[i].box;
        box.FlattenTo2D();
        box.size.z = depth;
    }
}

// Returns an existing key at the time unchanged, so a list gets no second key there. Otherwise the
// new key is built from its neighbours, from the single neighbour at an end, or from the defaults
// when the list is empty. Later indices shift by one, so key references taken earlier must be
// fetched again.
int32_t TrackMotion_InsertKeyAt(tTRACKMOTION* block, int32_t index, int64_t time)
{
    if (!ValidList(index) || !block->apLists[index])
        return -1;
    tNKLIST* list = block->apLists[index];
    int32_t at = TrackMotion_FindKeyAtTime(list, time);
    if (at >= 0)
        return at;
    const int parent = (block->dwFlags & TRKMOTION_PARENT) != 0;
    const int32_t prev = TrackMotion_FindKeyAtOrBefore(list, time);
    const int32_t next = TrackMotion_FindKeyAfter(list, time);
    tTRACKMOTIONKEY key;
    if (prev >= 0 && next >= 0) {
        const tTRACKMOTIONKEY& a = TrackMotion_Keys(list)[prev];
        const tTRACKMOTIONKEY& b = TrackMotion_Keys(list)[next];
        const double g = Keyframe_ApplyCurve(Keyframe_Fraction(time, a.nTime, b.nTime), a.nType);
        // Starting from the earlier key carries its curve type over, so both halves of the split
        // stretch use the same type. Its flags are dropped, as they belong to that key alone.
        key = a;
        key.nTime = time;
        key.dwFlags = 0;
        key.dSmoothness = Lerp(a.dSmoothness, b.dSmoothness, g);
        if (index != TRACKMOTION_POSITION) {
            for (int c = 0; c < 4; ++c)
                key.afColor[c] = static_cast<float>(Lerp(a.afColor[c], b.afColor[c], g));
            key.dBlur = Lerp(a.dBlur, b.dBlur, g);
            key.dIntensity = Lerp(a.dIntensity, b.dIntensity, g);
        }
        // The box as the motion shows it there, centre path included.
        TrackMotion_GetBoxAt(&key.box, block, parent, index, time, 0, 0.0);
        // No key lies at the time itself, so prev and next are neighbours and inserting at next
        // keeps the order: keys 0, 10, 20 and time 15 give 2. The box was asked for with merge 0
        // and aspect 0.0 because keys store the relative, unscaled form.
        at = next;
    } else if (prev >= 0) {
        // Past the last key the motion holds still, so a copy of that key leaves the picture
        // unchanged. The branch below does the same before the first key.
        key = TrackMotion_Keys(list)[prev];
        key.nTime = time;
        at = prev + 1;
    } else if (next >= 0) {
        key = TrackMotion_Keys(list)[next];
        key.nTime = time;
        at = 0;
    } else {
        TrackMotion_DefaultKey(&key, OwnerProject(block), parent, index, time);
        at = 0;
    }
    if (NK_FAILED(NkList_InsertList(list, at, &key, 1)))
        return -1;
    return at;
}

// box and fx are both optional. A result of 0 means that there was nothing to evaluate, and both
// are then untouched. The parent argument must agree with the block's own flag, or the block is
// treated as having no motion.
int TrackMotion_Evaluate(tBOUNDINGEDITBOX* box, tTRACKMOTIONFX* fx, const tTRACKMOTION* block, int parent,
                         int32_t index, int64_t time, int merge, double aspect)
{
    if (!block || !(block->dwFlags & TRKMOTION_PRESENT) || ((block->dwFlags & TRKMOTION_PARENT) != 0) != (parent != 0) ||
        index < 0 || index >= TRACKMOTION_LISTS)
        return 0;
    const tNKLIST* list = block->apLists[index];
    const int32_t n = Count(list);
    if (n == 0)
        return 0;
    bool scaling = false;
    double s = 1.0;
    // An aspect of about zero means no scaling, which is how raw key values are requested.
    // Otherwise the width follows the ratio: asked for 1.5 with a stored aspect of 2.0, s is 0.75.
    // Parent blocks are never scaled.
    if (!parent && (aspect < -0.0001 || aspect > 0.0001) && block->dOutputAspect != 0.0) {
        s = aspect / block->dOutputAspect;
        scaling = true;
    }
    const tTRACKMOTIONKEY* keys = TrackMotion_Keys(list);
    int32_t found = 0;
    while (found < n && keys[found].nTime < time)
        ++found;
    const bool fx12 = index == TRACKMOTION_SHADOW || index == TRACKMOTION_GLOW;
    // Outside the keyed range the nearest key holds. A single key always ends up here, found being
    // 0 or 1, so below this block found - 1 and found are both valid.
    if (found == n || found == 0) {
        const tTRACKMOTIONKEY& k = keys[found == n ? n - 1 : 0];
        if (box) {
            *box = k.box;
            Finish(box, block, parent, index, time, merge, aspect, scaling, s);
        }
        if (fx && fx12) {
            std::memcpy(fx->afColor, k.afColor, sizeof fx->afColor);
            fx->dBlur = k.dBlur;
            fx->dIntensity = k.dIntensity;
            fx->nList = index;
        }
        return 1;
    }
    // A key exactly at the time is b, not a, so the stretch leading up to it still decides the
    // curve.
    const tTRACKMOTIONKEY& a = keys[found - 1];
    const tTRACKMOTIONKEY& b = keys[found];
    const double g = Keyframe_ApplyCurve(Keyframe_Fraction(time, a.nTime, b.nTime), a.nType);
    if (box) {
        TrackMotion_LerpBox(box, &a.box, &b.box, g);
        tSPLINECTX ctx = {list, index};
        const tNKXSPLINE spline = {SplinePointCount, SplineGetPoint, SplineCurve, &ctx};
        tNKXSPLINEPOINT p;
        // The spline replaces the straight-line centre from TrackMotion_LerpBox; if it fails, that
        // centre stays. Size, pivot and rotation always come from the two neighbours.
        if (SUCCEEDED(NkXSpline_Evaluate(&spline, static_cast<double>(time), &p))) {
            box->centre.x = p.x;
            box->centre.y = p.y;
            box->centre.z = p.z;
        }
        Finish(box, block, parent, index, time, merge, aspect, scaling, s);
    }
    if (fx && fx12) {
        for (int c = 0; c < 4; ++c)
            fx->afColor[c] = static_cast<float>(Lerp(a.afColor[c], b.afColor[c], g));
        fx->dBlur = Lerp(a.dBlur, b.dBlur, g);
        fx->dIntensity = Lerp(a.dIntensity, b.dIntensity, g);
        fx->nList = index;
    }
    return 1;
}

// Fills box in every case. The default box used when evaluation gives nothing is neither merged
// onto Position nor scaled to aspect.
void TrackMotion_GetBoxAt(tBOUNDINGEDITBOX* box, const tTRACKMOTION* block, int parent, int32_t index,
                          int64_t time, int merge, double aspect)
{
    if (!TrackMotion_Evaluate(box, nullptr, block, parent, index, time, merge, aspect))
        TrackMotion_DefaultBox(box, OwnerProject(block), parent, index);
}

// block must not be null, as its flags are read here to make the parent test pass. Merge and
// aspect have no effect because no box is asked for. For Position the result can be 1 with fx left
// unfilled.
int TrackMotion_GetEffectParamsAt(tTRACKMOTIONFX* fx, const tTRACKMOTION* block, int32_t index, int64_t time)
{
    return TrackMotion_Evaluate(nullptr, fx, block, (block->dwFlags & TRKMOTION_PARENT) != 0, index, time, 1, 1.0);
}

int TrackMotion_IsEffectEnabled(const tTRACKMOTION* block, int32_t effect)
{
    // Effect 0 counts as enabled even for a null block, so this test comes before the block is
    // looked at.
    if (effect == 0)
        return 1;
    if (!block || !(block->dwFlags & TRKMOTION_PRESENT))
        return 0;
    if (effect == 1)
        return (block->dwFlags & TRKMOTION_SHADOW) != 0;
    if (effect == 2)
        return (block->dwFlags & TRKMOTION_GLOW) != 0;
    return 0;
}

int TrackMotion_DimensionSwitchLoses(const tTRACKMOTION* own, const tTRACKMOTION* parent, int to3D)
{
    // Into 3D the shadow and glow are at stake (mask 6), out of it the position keys (mask 8).
    const uint32_t lost = to3D ? 2u | 4u : 8u;
    return TrackMotion_HasEffect(own, lost) || TrackMotion_HasEffect(parent, lost);
}

// Shadow and glow are judged by their flags, not by their keys. Position is judged by its keys:
// more than one, one later than time 0, or one whose box is not the default.
int TrackMotion_HasEffect(const tTRACKMOTION* block, uint32_t mask)
{
    if (!block || !(block->dwFlags & TRKMOTION_PRESENT))
        return 0;
    if ((mask & 2) && (block->dwFlags & TRKMOTION_SHADOW))
        return 1;
    if ((mask & 4) && (block->dwFlags & TRKMOTION_GLOW))
        return 1;
    if (mask & 8) {
        const tNKLIST* list = block->apLists[TRACKMOTION_POSITION];
        if (Count(list) > 1)
            return 1;
        if (Count(list) == 1) {
            const tTRACKMOTIONKEY& k = TrackMotion_Keys(list)[0];
            if (k.nTime > 0)
                return 1;
            tBOUNDINGEDITBOX b = k.box;
            // Brings the key back to a unit box before the identity test: a default width of 1.778
            // at that aspect becomes 1, and a depth of 0.05 times 20 becomes 1. An aspect of 0
            // divides by 1 instead.
            const double a = block->dOutputAspect != 0.0 ? block->dOutputAspect : 1.0;
            b.pivot.x /= a;
            b.centre.x /= a;
            b.size.x /= a;
            if (!(block->dwFlags & TRKMOTION_PARENT))
                b.size.z *= 20.0;
            if (!b.IsIdentity())
                return 1;
        }
    }
    return 0;
}

int TrackMotion_SetBoxAt(tTRACKMOTION* block, int32_t index, int64_t time, const tBOUNDINGEDITBOX* box, int relative)
{
    if (!ValidList(index) || !block->apLists[index])
        return 1;
    // TrackMotion_InsertKeyAt does not say whether it found or made the key, so the counts before
    // and after are compared.
    const int32_t before = Count(block->apLists[index]);
    const int32_t at = TrackMotion_InsertKeyAt(block, index, time);
    if (at < 0)
        return 1;
    const bool made = Count(block->apLists[index]) != before;
    tTRACKMOTIONKEY& key = TrackMotion_Keys(block->apLists[index])[at];
    if (index == TRACKMOTION_POSITION || !relative) {
        key.box = *box;
    } else {
        tBOUNDINGEDITBOX position;
        // The given box already has Position in it. Position is read raw at the same time and
        // taken out again, the counterpart of the merge in Finish, so that the key holds the
        // relative form.
        TrackMotion_GetBoxAt(&position, block, (block->dwFlags & TRKMOTION_PARENT) != 0, TRACKMOTION_POSITION, time, 0, 0.0);
        key.box.Unmerge(position, *box);
    }
    return made ? 1 : 0;
}

int TrackMotion_SetEffectParamsAt(const tTRACKMOTIONFX* fx, tTRACKMOTION* block, int32_t index, int64_t time)
{
    if (index != TRACKMOTION_SHADOW && index != TRACKMOTION_GLOW)
        return 0;
    if (!block->apLists[index])
        return 0;
    const int32_t before = Count(block->apLists[index]);
    const int32_t at = TrackMotion_InsertKeyAt(block, index, time);
    if (at < 0)
        return 0;
    // The key's box, time and curve type stay as found or interpolated. The lane comes from index;
    // the list number inside fx is not looked at.
    tTRACKMOTIONKEY& key = TrackMotion_Keys(block->apLists[index])[at];
    std::memcpy(key.afColor, fx->afColor, sizeof key.afColor);
    key.dBlur = fx->dBlur;
    key.dIntensity = fx->dIntensity;
    return Count(block->apLists[index]) != before ? 1 : 0;
}
