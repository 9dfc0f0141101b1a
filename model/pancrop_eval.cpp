// Pan/crop at a time (position keys and masks) and the edits that follow the timeline: trims,
// splits, retiming, media size changes and the import of the older motion record.
#include "model/pancrop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/event_motion.h"
#include "model/keyframe_curve.h"
#include "model/mask_shape.h"
#include "model/model_hooks.h"
#include "model/pancrop_internal.h"
#include "model/project_lock.h"
#include "nkgeom.h"

namespace {

int32_t NKCALL SplineCount(void* context)
{
    const tPANCROP* r = static_cast<const tPANCROP*>(context);
    return r->pPositionKeys ? r->pPositionKeys->nCount : 0;
}

// Hands key i to the spline with x multiplied by the pixel aspect, because PanCrop_EvaluateKeyAt
// works in square pixels at that point and converts the result back afterwards. With an aspect of
// 2, a rotation centre at x 100 is given as 200. An aspect of 0 means none is set and counts as 1.
HRESULT NKCALL SplinePoint(void* context, int32_t i, tNKXSPLINEPOINT* p)
{
    const tPANCROP* r = static_cast<const tPANCROP*>(context);
    const tPANCROPKEY& k = PanCrop_PositionKeys(r->pPositionKeys)[i];
    const double aspect = r->dPixelAspect;
    p->t = static_cast<double>(k.h.nTime);
    p->x = (aspect == 0.0 || aspect == 1.0) ? k.dRotCentreX : k.dRotCentreX * aspect;
    p->y = k.dRotCentreY;
    p->z = 0.0;
    p->smoothness = k.dSmoothness;
    return S_OK;
}

// The curve for index i comes from key i's own interpolation type.
double NKCALL SplineCurve(void* context, int32_t i, double f)
{
    const tPANCROP* r = static_cast<const tPANCROP*>(context);
    return Keyframe_ApplyCurve(f, PanCrop_PositionKeys(r->pPositionKeys)[i].h.nInterpolation);
}

// Also extrapolates when t lies outside 0 to 1; at t 0.25, 400 and 800 give 500.
double Lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// One closed path with two or more points is enough. Open paths and single points enclose nothing,
// and PanCrop_GetMaskAt reports a shape made only of those as no mask.
bool HasClosedPath(CMaskShape* shape)
{
    for (CMaskPath* p = MaskShape_FirstPath(shape); p; p = MaskShape_NextPath(p))
        if (MaskPath_IsClosed(p) && p->points.count >= 2)
            return true;
    return false;
}

} // namespace

// ---- position keys at a time ----

NKRESULT PanCrop_EvaluateKeyAt(tPANCROPKEY* out, const tPANCROP* r, int64_t time, int32_t* index, int* exact)
{
    if (!out)
        return NK_E_POINTER;
    // The key and both optional results are filled in on this failure too. PanCrop_EvaluateAt
    // depends on that, since it uses the key without looking at the result code.
    if (!r || !r->pPositionKeys) {
        PanCropKey_Init(out, 0, 0, -1);
        if (index)
            *index = -1;
        if (exact)
            *exact = 0;
        return NK_E_NOKEYLIST;
    }
    // The second argument is 0 where the lists are only read; the functions here that take the
    // lock to change keys pass 1.
    CProjectLock lock(PanCrop_Project(r), 0);
    int32_t before = -1, after = -1;
    int ex = 0;
    // On an exact hit the key is read from keys[before], so PanCrop_FindKey has to report the hit
    // itself as the key before. Outside the range of the keys one neighbour is -1, and the nearest
    // key holds unchanged.
    const int32_t at = PanCrop_FindKey(r->pPositionKeys, time, &before, &after, &ex);
    const tPANCROPKEY* keys = PanCrop_PositionKeys(r->pPositionKeys);
    NKRESULT hr = NK_S_OK;
    if (ex) {
        *out = keys[before];
    } else if (before >= 0 && after < 0) {
        *out = keys[before];
    } else if (before < 0 && after >= 0) {
        *out = keys[after];
    } else if (before < 0) {
        // The list exists but is empty: the caller gets a default key for the source size. The
        // result is not a failure, so PanCrop_InsertKeyAt goes on and stores this key as the first
        // one.
        PanCropKey_Init(out, r->nSourceWidth, r->nSourceHeight, time);
        hr = NK_S_FALSE;
    } else {
        const double aspect = r->dPixelAspect;
        tPANCROPKEY P = keys[before], N = keys[after];
        // Turning a frame whose pixels are not square would skew it, so both keys are converted
        // before any blending and the blend is converted back at the end.
        PanCropKey_ToSquarePixels(&P, aspect);
        PanCropKey_ToSquarePixels(&N, aspect);
        const double t = Keyframe_Fraction(time, P.h.nTime, N.h.nTime);
        *out = P;
        // The interpolation type is not used for the size or the angle; it only shapes the path of
        // the rotation centre further down.
        out->dWidth = Lerp(P.dWidth, N.dWidth, t);
        out->dHeight = Lerp(P.dHeight, N.dHeight, t);
        out->dRotCentreX = Lerp(P.dRotCentreX, N.dRotCentreX, t);
        out->dRotCentreY = Lerp(P.dRotCentreY, N.dRotCentreY, t);
        out->dSmoothness = Lerp(P.dSmoothness, N.dSmoothness, t);
        // Angles are blended as plain numbers, with no search for the shorter way round: from 0 to
        // 6.28 the frame makes a whole turn and stands at 1.57 a quarter of the way through.
        const double angle = Lerp(P.dAngle, N.dAngle, t);
        // Blend the centres unturned, then swing the blend about the blended rotation centre.
        PanCropKey_Rotate(&P, -P.dAngle);
        PanCropKey_Rotate(&N, -N.dAngle);
        out->dCentreX = Lerp(P.dCentreX, N.dCentreX, t);
        out->dCentreY = Lerp(P.dCentreY, N.dCentreY, t);
        // The copy from P left P's angle in out, while its centre is now an unturned blend.
        // Clearing the angle makes the two agree before the blended turn is applied.
        out->dAngle = 0.0;
        PanCropKey_Rotate(out, angle);
        // The rotation centre travels along the keys' path, shaped by the segment's type.
        const tNKXSPLINE spline = {SplineCount, SplinePoint, SplineCurve, const_cast<tPANCROP*>(r)};
        tNKXSPLINEPOINT p;
        if (SUCCEEDED(NkXSpline_Evaluate(&spline, static_cast<double>(time), &p))) {
            // The frame's centre moves by the same step as the rotation centre, so their distance
            // is kept: if the straight blend is at 100 and the spline gives 110, a centre at 120
            // goes to 130. This must come before dRotCentreX and dRotCentreY are overwritten. If
            // the spline fails, the straight blend stands.
            out->dCentreX += p.x - out->dRotCentreX;
            out->dCentreY += p.y - out->dRotCentreY;
            out->dRotCentreX = p.x;
            out->dRotCentreY = p.y;
        }
        PanCropKey_FromSquarePixels(out, aspect);
    }
    // A key copied from a neighbour still has that neighbour's time, so the asked time is set on
    // every path that reaches this point.
    out->h.nTime = time;
    if (index)
        *index = at;
    if (exact)
        *exact = ex;
    return hr;
}

tPANCROPBOX PanCropKey_ToOutputBox(const tPANCROPKEY* key, double aspect)
{
    // Without a turn, going to square pixels and back would change nothing, so the key is used
    // directly. With one, the corners are worked out in square pixels and their x is then divided
    // by the aspect.
    if (aspect == 0.0 || aspect == 1.0 || key->dAngle == 0.0)
        return PanCropKey_ToBox(key);
    tPANCROPKEY k = *key;
    PanCropKey_ToSquarePixels(&k, aspect);
    tPANCROPBOX box = PanCropKey_ToBox(&k);
    PanCropBox_Scale(&box, &box, 0.0f, 0.0f, static_cast<float>(1.0 / aspect), 1.0f);
    return box;
}

int PanCrop_EvaluateAt(RECT* rect, tPANCROPBOX* box, const tPANCROP* r, int64_t time, int64_t eventStart,
                       int32_t scale, const SIZE* outputSize, double aspect)
{
    // The 0 returned here, with rect and box untouched, is the same value that a default key gives
    // after both are filled in. The return value therefore tells whether the pan/crop changes the
    // picture, not whether the call worked.
    if (!rect || !box || !r || !outputSize || !(r->dwFlags & PCF_INITIALISED))
        return 0;
    tPANCROPKEY key;
    // Key times count from the start of the event: for an event at 1000, time 1250 looks up 250.
    PanCrop_EvaluateKeyAt(&key, r, time - eventStart, nullptr, nullptr);
    const int changes = PanCropKey_IsDefault(&key, r->nSourceWidth, r->nSourceHeight) ? 0 : 1;
    *box = PanCropKey_ToOutputBox(&key, aspect != 0.0 ? aspect : r->dPixelAspect);
    // The keys are in source pixels. With a source 1920 wide and an output 960 wide, a corner at x
    // 400 moves to 200. The test for positive sizes prevents a division by zero.
    if ((outputSize->cx != r->nSourceWidth || outputSize->cy != r->nSourceHeight) && r->nSourceWidth > 0 &&
        r->nSourceHeight > 0) {
        PanCropBox_Scale(box, box, 0.0f, 0.0f, static_cast<float>(outputSize->cx) / static_cast<float>(r->nSourceWidth),
                         static_cast<float>(outputSize->cy) / static_cast<float>(r->nSourceHeight));
    }
    tPANCROPBOX bounds;
    // For a turned box the rectangle encloses all four corners, so it is larger than the box
    // itself; callers that need the exact shape use box.
    PanCropBox_GetBounds(&bounds, box);
    const double minX = bounds.corner[0].x, minY = bounds.corner[0].y;
    const double maxX = bounds.corner[2].x, maxY = bounds.corner[2].y;
    // At scale 1 the edges go to the nearest pixel, also below zero: 10.5 gives 11 and -2.6 gives
    // -3. At other scales the product is cut towards zero: 10.3 at scale 16 is 164.8 and gives
    // 164.
    if (scale == 1) {
        rect->left = static_cast<LONG>(std::floor(minX + 0.5));
        rect->top = static_cast<LONG>(std::floor(minY + 0.5));
        rect->right = static_cast<LONG>(std::floor(maxX + 0.5));
        rect->bottom = static_cast<LONG>(std::floor(maxY + 0.5));
    } else {
        rect->left = static_cast<LONG>(minX * scale);
        rect->top = static_cast<LONG>(minY * scale);
        rect->right = static_cast<LONG>(maxX * scale);
        rect->bottom = static_cast<LONG>(maxY * scale);
    }
    return changes;
}

// ---- inserting a key that continues the motion ----

int32_t PanCrop_InsertKeyAt(tPANCROP* r, int32_t list, int64_t time)
{
    if (!r)
        return -1;
    list = PanCrop_ResolveList(r, list);
    ModelHook_PanCropDropCachedKeys(r);
    if (list == PANCROPLIST_POSITION) {
        tPANCROPKEY key;
        int32_t index = -1;
        int exact = 0;
        if (NK_FAILED(PanCrop_EvaluateKeyAt(&key, r, time, &index, &exact)))
            return -1;
        // The index was found before the insert. It is the existing key's index on an exact hit,
        // and otherwise the place where the new key belongs.
        if (!exact) {
            const tPANCROPSETKEY q = {PANCROPLIST_POSITION, time, &key, nullptr};
            if (NK_FAILED(PanCrop_SetKey(&q, r)))
                return -1;
        }
        return index;
    }
    if (list != PANCROPLIST_MASK)
        return -1;
    tPANCROPMASKKEY key;
    int32_t index = -1;
    int exact = 0;
    if (NK_FAILED(PanCrop_EvalMaskKey(r, time, nullptr, &key, &index, &exact))) {
        PanCropMaskKey_Release(&key);
        return -1;
    }
    if (exact) {
        PanCropMaskKey_Release(&key);
        return index;
    }
    // The paths are registered with the record before the key enters the list. Until then the
    // shape belongs to the local key, so each failure path has to release it.
    if (key.pShape && NK_FAILED(PanCrop_RegisterShapePaths(r, key.pShape))) {
        PanCropMaskKey_Release(&key);
        return -1;
    }
    // PanCrop_EvalMaskKey gave up its own lock on return, so the list may have changed since. The
    // search is repeated under this lock, and a key that has meanwhile appeared at this time is
    // replaced.
    CProjectLock lock(PanCrop_Project(r), 1);
    int ex = 0;
    const int32_t at = PanCrop_FindKey(r->pMaskKeys, time, nullptr, nullptr, &ex);
    if (ex) {
        tPANCROPMASKKEY* slot = &PanCrop_MaskKeys(r->pMaskKeys)[at];
        // The old key's shape has to be released before the slot is overwritten, or nothing would
        // point to it any more. After the assignment the list owns the new shape.
        PanCropMaskKey_Release(slot);
        *slot = key;
        return at;
    }
    if (NK_FAILED(NkList_InsertList(r->pMaskKeys, at, &key, 1))) {
        PanCropMaskKey_Release(&key);
        return -1;
    }
    return at;
}

// ---- timeline edits ----

NKRESULT PanCrop_OffsetAndClip(tPANCROP* r, int64_t offset, int64_t start, int64_t end)
{
    if (!r)
        return NK_E_POINTER;
    {
        // PanCrop_InsertKeyAt takes the project lock again while this one is held, so the lock has
        // to allow nesting on one thread.
        CProjectLock lock(PanCrop_Project(r), 1);
        for (int32_t list : {PANCROPLIST_POSITION, PANCROPLIST_MASK}) {
            if (!PanCrop_GetList(r, list, nullptr))
                continue;
            int exact = 0;
            int32_t after = -1;
            // The limits are in shifted time but the keys have not moved yet, so the offset is
            // taken off. With offset -100, start 0 and end 500, keys go in at 100 and 600 and then
            // land on 0 and 500. This keeps the motion at the cuts once the outer keys are gone.
            // INT64_MIN and INT64_MAX mean no limit and are tested first, because subtracting from
            // them could overflow.
            if (start != INT64_MIN) {
                PanCrop_FindKey(PanCrop_GetList(r, list, nullptr), start - offset, nullptr, nullptr, &exact);
                if (!exact)
                    PanCrop_InsertKeyAt(r, list, start - offset);
            }
            if (end != INT64_MAX) {
                PanCrop_FindKey(PanCrop_GetList(r, list, nullptr), end - offset, nullptr, &after, &exact);
                // Past the last key its value holds anyway, so an end key is needed only when a
                // key lies beyond the limit.
                if (!exact && after >= 0)
                    PanCrop_InsertKeyAt(r, list, end - offset);
            }
            tNKLIST* l = PanCrop_GetList(r, list, nullptr);
            // Runs backwards because deleting an item moves only the later ones, which are already
            // done.
            for (int32_t i = l->nCount - 1; i >= 0; --i) {
                auto* h = static_cast<tPANCROPKEYHEADER*>(NkList_GetItemAddress(l, i));
                h->nTime += offset;
                if (h->nTime < start || h->nTime > end) {
                    // A mask key owns its shape, so that is released before the item goes.
                    if (list == PANCROPLIST_MASK)
                        PanCropMaskKey_Release(reinterpret_cast<tPANCROPMASKKEY*>(h));
                    NkList_DeleteList(l, i, 1, 0);
                }
            }
        }
    }
    ModelHook_TrackViewInvalidateAll();
    return NK_S_OK;
}

NKRESULT PanCrop_ScaleKeyframeTimes(tPANCROP* r, double factor)
{
    if (!r)
        return NK_E_POINTER;
    // Written as a negation so that NaN is refused along with zero and negative factors; zero
    // would put all keys on one time and a negative factor would reverse their order.
    if (!(factor > 0.0) || !std::isfinite(factor))
        return NK_E_INVALIDARG;
    if (factor == 1.0)
        return NK_S_OK;
    {
        CProjectLock lock(PanCrop_Project(r), 1);
        for (tNKLIST* l : {r->pPositionKeys, r->pMaskKeys}) {
            if (!l)
                continue;
            for (int32_t i = 0; i < l->nCount; ++i) {
                auto* h = static_cast<tPANCROPKEYHEADER*>(NkList_GetItemAddress(l, i));
                // The product is cut towards zero: 7 at factor 0.5 becomes 3. It is compared with
                // the limits as a double, because converting an out-of-range double to int64_t is
                // undefined. The lower edge stays one above INT64_MIN, which PanCrop_OffsetAndClip
                // reads as no limit.
                const double t = factor * static_cast<double>(h->nTime);
                // Times past the model's range stay at its edge.
                h->nTime = t >= 9.2e18 ? INT64_MAX : t <= -9.2e18 ? INT64_MIN + 1 : static_cast<int64_t>(t);
            }
        }
    }
    ModelHook_TrackViewInvalidateAll();
    return NK_S_OK;
}

void PanCrop_RescaleToMediaSize(tPANCROP* r, const SIZE* size, double aspect)
{
    if (!r || !(r->dwFlags & PCF_INITIALISED))
        return;
    if (size && size->cx > 0 && size->cy > 0 && (size->cx != r->nSourceWidth || size->cy != r->nSourceHeight)) {
        // Only a record that follows its media has its keys and mask paths scaled; otherwise just
        // the new size is noted. Going from 1920 to 960 wide gives sx 0.5. The old size must be
        // positive because it is the divisor, and it is overwritten only after the factors are
        // used.
        if ((r->dwFlags & PCF_FOLLOWMEDIA) && r->nSourceWidth > 0 && r->nSourceHeight > 0) {
            const double sx = static_cast<double>(size->cx) / r->nSourceWidth;
            const double sy = static_cast<double>(size->cy) / r->nSourceHeight;
            if (tNKLIST* l = r->pPositionKeys)
                for (int32_t i = 0; i < l->nCount; ++i)
                    PanCropKey_Scale(&PanCrop_PositionKeys(l)[i], sx, sy);
            if (tNKLIST* l = r->pMaskKeys)
                for (int32_t i = 0; i < l->nCount; ++i)
                    if (CMaskShape* s = PanCrop_MaskKeys(l)[i].pShape)
                        MaskShape_TransformPaths(s, tMASKXY{sx, sy});
        }
        r->nSourceWidth = size->cx;
        r->nSourceHeight = size->cy;
    }
    // 0 means the aspect is not known and leaves the record's value alone.
    if (aspect != 0.0)
        r->dPixelAspect = aspect;
}

NKRESULT PanCrop_ImportLegacyMotion(tPANCROP* r, const tEVENTMOTION* legacy)
{
    if (!r || !legacy || !(legacy->dwFlags & EMF_PRESENT))
        return NK_E_INVALIDARG;
    NKRESULT hr = NK_S_OK;
    if (!(r->dwFlags & PCF_INITIALISED)) {
        tEVENT* owner = static_cast<tEVENT*>(EventMotion_OwnerEvent(legacy));
        hr = PanCrop_InitForEvent(r, owner);
        if (NK_FAILED(hr))
            return hr;
    }
    // The stretch setting is carried over even when the older record has no active position keys;
    // in that case the position list stays as it was.
    if (legacy->dwFlags & EMF_NOTSTRETCHED)
        r->dwFlags &= ~PCF_STRETCH;
    else
        r->dwFlags |= PCF_STRETCH;
    if (!EventMotion_IsActive(legacy, EMLIST_POSITION))
        return hr;
    const tNKLIST* old = EventMotion_GetKeyList(legacy, EMLIST_POSITION);
    tNKLIST* keys = nullptr;
    // The new list is built apart from the record, so a failure halfway leaves the existing
    // position keys in place.
    hr = NkList_CreateExZ(&keys, sizeof(tPANCROPKEY), old->nCount, 8, 0, 0, nullptr, nullptr);
    for (int32_t i = 0; NK_SUCCEEDED(hr) && i < old->nCount; ++i) {
        const tEVENTMOTIONKEY* lk = EventMotion_PositionKey(old, i);
        tPANCROPKEY k;
        PanCropKey_Init(&k, 0, 0, lk->nTime);
        k.h.nInterpolation = lk->nInterpolation;
        k.dSmoothness = lk->fSmoothness;
        tPANCROPBOX box;
        EventMotion_GetKeyBox(lk, &box);
        // The older key stores a box, so size, centre and angle are derived from it together with
        // the record's source size. The record therefore has to be initialised before this loop.
        PanCropKey_FromBox(&k, &box, r->nSourceWidth, r->nSourceHeight);
        hr = NkList_InsertList(keys, -1, &k, 1);
    }
    if (NK_FAILED(hr)) {
        NkList_Destroy(keys);
        return hr;
    }
    NkList_Destroy(r->pPositionKeys);
    r->pPositionKeys = keys;
    return NK_S_OK;
}

// ---- masks at a time ----

NKRESULT PanCrop_EvalMaskKey(const tPANCROP* r, int64_t time, CMaskShape* reuse, tPANCROPMASKKEY* out,
                             int32_t* index, int* exact)
{
    if (!out)
        return NK_E_POINTER;
    // Preset so that the early returns below report no key.
    if (index)
        *index = -1;
    if (exact)
        *exact = 0;
    if (!r || !r->pMaskKeys) {
        PanCropMaskKey_Init(out, -1);
        return NK_E_NOKEYLIST;
    }
    CProjectLock lock(PanCrop_Project(r), 0);
    const tNKLIST* l = r->pMaskKeys;
    if (l->nCount == 0) {
        PanCropMaskKey_Init(out, time);
        return NK_S_FALSE;
    }
    int32_t before = -1, after = -1;
    int ex = 0;
    const int32_t at = PanCrop_FindKey(l, time, &before, &after, &ex);
    const tPANCROPMASKKEY* keys = PanCrop_MaskKeys(l);
    // A blend needs a shape on both sides. Without one, and with no exact hit, the later key is
    // used: with a shape at 100 and none at 200, time 150 already gives no shape. After the last
    // key, that key holds.
    const bool blend = !ex && before >= 0 && after >= 0 && keys[before].pShape && keys[after].pShape;
    const tPANCROPMASKKEY& used = blend || ex ? keys[before] : after >= 0 ? keys[after] : keys[before];
    out->h = used.h;
    out->pShape = nullptr;
    if (used.pShape) {
        // The result never points at the list's own shape: the key's shape is copied into reuse
        // when the caller gives one, and otherwise into a new shape that the caller then has to
        // release.
        CMaskShape* shape = reuse;
        if (shape) {
            if (!MaskShape_Copy(used.pShape, shape))
                shape = nullptr;
        } else {
            shape = MaskShape_Create(used.pShape);
        }
        if (!shape) {
            PanCropMaskKey_Init(out, -1);
            return NK_E_OUTOFMEMORY;
        }
        // The copy starts as the earlier key's shape and is moved towards the later one by the
        // share of time passed.
        if (blend)
            MaskShape_Interpolate(shape, keys[after].pShape,
                                  Keyframe_Fraction(time, keys[before].h.nTime, keys[after].h.nTime));
        out->pShape = shape;
    }
    out->h.nTime = time;
    if (index)
        *index = at;
    if (exact)
        *exact = ex;
    return NK_S_OK;
}

CMaskShape* PanCrop_GetMaskAt(const tPANCROP* r, int64_t time, int64_t eventStart)
{
    // The record must be initialised and its mask switched on; either flag alone gives no mask.
    if (!r || (r->dwFlags & (PCF_INITIALISED | PCF_MASKENABLED)) != (PCF_INITIALISED | PCF_MASKENABLED))
        return nullptr;
    tPANCROPMASKKEY key;
    if (NK_FAILED(PanCrop_EvalMaskKey(r, time - eventStart, nullptr, &key, nullptr, nullptr)))
        return nullptr;
    // The shape was made for this call, so ownership passes to the caller. An unusable shape is
    // released here instead, and null comes back.
    if (key.pShape && HasClosedPath(key.pShape))
        return key.pShape;
    PanCropMaskKey_Release(&key);
    return nullptr;
}
