// The pan/crop record of a video event: lifecycle, key lists, key records, mask ids and the
// keyframe strip's source operations.
#include "model/pancrop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

#include "include/event.h"
#include "include/prefs.h"
#include "include/project.h"
#include "include/take.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/event_motion.h"
#include "model/mask_shape.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/pancrop_internal.h"
#include "model/project_lock.h"
#include "nklist.h"

namespace {

constexpr double kMinAspect = 0.001;
constexpr int32_t kFallbackWidth = 320;
constexpr int32_t kFallbackHeight = 240;

double SaneAspect(double aspect)
{
    return (aspect < kMinAspect || !std::isfinite(aspect)) ? 1.0 : aspect;
}

NKRESULT CreateList(tNKLIST** list, int32_t itemSize)
{
    return NkList_CreateExZ(list, itemSize, 4, 8, 0, 0, nullptr, nullptr);
}

void ReleaseMaskKeys(tNKLIST* list)
{
    if (!list)
        return;
    tPANCROPMASKKEY* keys = PanCrop_MaskKeys(list);
    for (int32_t i = 0; i < list->nCount; ++i)
        PanCropMaskKey_Release(&keys[i]);
}

void DestroyMaskList(tNKLIST* list)
{
    ReleaseMaskKeys(list);
    NkList_Destroy(list);
}

bool IsEventRecord(const tEVENT* e)
{
    return e && e->nKind == OBJKIND_EVENT;
}

uint64_t PathIdOf(const CMaskPath* path)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(path->links.idHigh)) << 32) |
           static_cast<uint32_t>(path->links.idLow);
}

uint64_t PointIdOf(const CMaskPoint* point)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(point->links.idHigh)) << 32) |
           static_cast<uint32_t>(point->links.idLow);
}

int32_t IdLow(uint64_t id)
{
    return static_cast<int32_t>(static_cast<uint32_t>(id));
}

int32_t IdHigh(uint64_t id)
{
    return static_cast<int32_t>(static_cast<uint32_t>(id >> 32));
}

// The source size and aspect a record takes from its event.
void SourceOf(tEVENT* e, int32_t* w, int32_t* h, double* aspect, bool* follows)
{
    *w = kFallbackWidth;
    *h = kFallbackHeight;
    *aspect = 1.0;
    *follows = false;
    if (!e)
        return;
    if (e->pActiveTake) {
        const tMEDIASTREAM* s = e->pActiveTake->pMedia ? Media_FindStream(e->pActiveTake->pMedia, TRACKTYPE_VIDEO)
                                                       : nullptr;
        if (s && s->video.pFormat && s->video.pFormat->bmiHeader.biWidth > 0) {
            const BITMAPINFOHEADER& bh = s->video.pFormat->bmiHeader;
            *w = bh.biWidth;
            *h = bh.biHeight < 0 ? -bh.biHeight : bh.biHeight;
            *aspect = SaneAspect(s->video.desc.dPixelAspect);
            *follows = true;
        }
        return;
    }
    tVIDEOFORMATDESC desc = {};
    SIZE size = {0, 0};
    if (Event_GetVideoFormat(nullptr, e, nullptr, &desc, &size) > 0.0 && size.cx > 0 && size.cy > 0) {
        *w = size.cx;
        *h = size.cy;
        *aspect = SaneAspect(desc.dPixelAspect);
        *follows = true;
    }
}

void CopyText(const wchar_t* text, wchar_t* out, int32_t capacity)
{
    if (!out || capacity < 1)
        return;
    wcsncpy(out, text, static_cast<size_t>(capacity - 1));
    out[capacity - 1] = L'\0';
}

int CompareKeys(void* context, const void* a, const void* b)
{
    const tPANCROPKEYHEADER* x = static_cast<const tPANCROPKEYHEADER*>(a);
    const tPANCROPKEYHEADER* y = static_cast<const tPANCROPKEYHEADER*>(b);
    if (x->nTime != y->nTime)
        return x->nTime < y->nTime ? -1 : 1;
    if (context) {
        const bool sa = (x->dwFlags & PCKF_SELECTED) != 0, sb = (y->dwFlags & PCKF_SELECTED) != 0;
        if (sa != sb)
            return sa ? -1 : 1;
    }
    return 0;
}

} // namespace

// ---- helpers shared with the evaluation ----

tPROJECT* PanCrop_Project(const tPANCROP* record)
{
    if (record && record->pOwner) {
        tPROJECT* p = Event_GetProject(record->pOwner);
        if (p)
            return p;
    }
    return g_CurrentProject;
}

int32_t PanCrop_DefaultInterpolation()
{
    return g_Prefs.eDefEnvVideoMotionType;
}

int32_t PanCrop_ResolveList(const tPANCROP* record, int32_t list)
{
    return (list == PANCROPLIST_POSITION || list == PANCROPLIST_MASK) ? list : record->nCurrentList;
}

// ---- the record on an event ----

tPANCROP* Event_GetPanCrop(tEVENT* e, int create)
{
    if (!e || e->nType != TRACKTYPE_VIDEO || !e->props.pVideo)
        return nullptr;
    tVIDEOEVENTPROPS* v = e->props.pVideo;
    if (v->pPanCrop || !create)
        return static_cast<tPANCROP*>(v->pPanCrop);
    tPANCROP* r = Model_AllocRecord<tPANCROP>();
    if (!r)
        return nullptr;
    if (NK_FAILED(PanCrop_InitForEvent(r, e))) {
        Mem_Free(r);
        return nullptr;
    }
    v->pPanCrop = r;
    return r;
}

void Event_FreePanCrop(tEVENT* e)
{
    if (!e || e->nType != TRACKTYPE_VIDEO || !e->props.pVideo || !e->props.pVideo->pPanCrop)
        return;
    tPANCROP* r = static_cast<tPANCROP*>(e->props.pVideo->pPanCrop);
    e->props.pVideo->pPanCrop = nullptr;
    PanCrop_Clear(r);
    Mem_Free(r);
}

void Event_FreeMotion(tEVENT* e)
{
    Event_FreePanCrop(e);
    EventMotion_Free(e);
}

NKRESULT Event_CopyMotion(tEVENT* d, const tEVENT* s)
{
    if (!d || !s || d == s || d->nType != TRACKTYPE_VIDEO || s->nType != TRACKTYPE_VIDEO || !d->props.pVideo ||
        !s->props.pVideo)
        return NK_S_FALSE;
    NKRESULT hr = NK_S_OK;
    if (const tPANCROP* from = static_cast<const tPANCROP*>(s->props.pVideo->pPanCrop)) {
        tPANCROP* to = static_cast<tPANCROP*>(d->props.pVideo->pPanCrop);
        const bool made = !to;
        if (made && !(to = Model_AllocRecord<tPANCROP>()))
            return NK_E_OUTOFMEMORY;
        hr = PanCrop_Copy(to, from, d);
        if (NK_FAILED(hr)) {
            if (made)
                Mem_Free(to);
            return hr;
        }
        d->props.pVideo->pPanCrop = to;
    }
    if (const tEVENTMOTION* from = static_cast<const tEVENTMOTION*>(s->props.pVideo->pMotion)) {
        if (from->dwFlags & EMF_PRESENT) {
            tEVENTMOTION* to = EventMotion_Of(d, 1);
            if (!to)
                return NK_E_OUTOFMEMORY;
            hr = EventMotion_Copy(to, from);
            to->pOwner = d;
        }
    }
    return hr;
}

void Event_ClipMotion(tEVENT* e, int64_t offset, int64_t start, int64_t end)
{
    if (tPANCROP* r = Event_GetPanCrop(e, 0))
        PanCrop_OffsetAndClip(r, offset, start, end);
    if (tEVENTMOTION* m = EventMotion_Of(e, 0))
        EventMotion_OffsetAndClip(m, offset, start, end);
}

void Event_ScaleMotionTimes(tEVENT* e, double factor)
{
    if (tPANCROP* r = Event_GetPanCrop(e, 0))
        PanCrop_ScaleKeyframeTimes(r, factor);
    if (tEVENTMOTION* m = EventMotion_Of(e, 0))
        EventMotion_ScaleKeyframeTimes(m, factor);
}

void Event_FollowMediaSize(tEVENT* e)
{
    tPANCROP* r = Event_GetPanCrop(e, 0);
    tEVENTMOTION* m = EventMotion_Of(e, 0);
    if (!r && !m)
        return;
    int32_t w = 0, h = 0;
    double aspect = 1.0;
    bool follows = false;
    SourceOf(e, &w, &h, &aspect, &follows);
    if (!follows)
        return;
    const SIZE size = {w, h};
    PanCrop_RescaleToMediaSize(r, &size, aspect);
    EventMotion_RescaleToFrameSize(m, w, h, aspect);
}

// ---- lifecycle ----

NKRESULT PanCrop_InitForEvent(tPANCROP* r, tEVENT* e)
{
    if (!r)
        return NK_E_POINTER;
    if (!IsEventRecord(e))
        e = nullptr;
    if (e && e->nType != TRACKTYPE_VIDEO)
        return NK_E_INVALIDARG;
    if (r->dwFlags & PCF_INITIALISED)
        return NK_S_OK;
    std::memset(r, 0, sizeof(*r));
    bool follows = false;
    SourceOf(e, &r->nSourceWidth, &r->nSourceHeight, &r->dPixelAspect, &follows);
    r->nKind = OBJKIND_PANCROPRECORD;
    r->pOwner = e;
    r->nCurrentList = PANCROPLIST_POSITION;
    r->nViewFitStamp = -1;
    r->dwFlags = PCF_STRETCH | (follows ? uint32_t(PCF_FOLLOWMEDIA) : 0u);
    r->dZoom = 1.0;
    r->nGrid = PANCROP_GRID_DEFAULT;

    NKRESULT hr = CreateList(&r->pPositionKeys, sizeof(tPANCROPKEY));
    if (NK_SUCCEEDED(hr)) {
        tPANCROPKEY key;
        PanCropKey_Init(&key, r->nSourceWidth, r->nSourceHeight, 0);
        hr = NkList_InsertList(r->pPositionKeys, -1, &key, 1);
    }
    if (NK_SUCCEEDED(hr))
        hr = CreateList(&r->pMaskKeys, sizeof(tPANCROPMASKKEY));
    if (NK_SUCCEEDED(hr)) {
        tPANCROPMASKKEY key;
        PanCropMaskKey_Init(&key, 0);
        hr = NkList_InsertList(r->pMaskKeys, -1, &key, 1);
    }
    if (NK_SUCCEEDED(hr))
        hr = CreateList(&r->pPathIds, sizeof(tPANCROPPATHID));
    if (NK_FAILED(hr)) {
        PanCrop_Clear(r);
        return hr;
    }
    r->dwFlags |= PCF_INITIALISED;
    return NK_S_OK;
}

void PanCrop_Clear(tPANCROP* r)
{
    if (!r)
        return;
    NkList_Destroy(r->pPositionKeys);
    DestroyMaskList(r->pMaskKeys);
    NkList_Destroy(r->pPathIds);
    std::memset(r, 0, sizeof(*r));
}

void PanCrop_ClearList(tNKLIST* list, int32_t which, tPANCROP* r)
{
    if (list) {
        if (which == PANCROPLIST_MASK)
            ReleaseMaskKeys(list);
        NkList_Destroy(list);
        return;
    }
    if (!r)
        return;
    if (which == PANCROPLIST_POSITION) {
        NkList_Destroy(r->pPositionKeys);
        r->pPositionKeys = nullptr;
    } else if (which == PANCROPLIST_MASK) {
        DestroyMaskList(r->pMaskKeys);
        r->pMaskKeys = nullptr;
    }
}

NKRESULT PanCrop_Copy(tPANCROP* d, const tPANCROP* s, tEVENT* owner)
{
    if (!d || !s)
        return NK_E_POINTER;
    tNKLIST* pos = nullptr;
    tNKLIST* mask = nullptr;
    tNKLIST* ids = nullptr;
    NKRESULT hr = NK_S_OK;
    if (s->pPositionKeys) {
        hr = CreateList(&pos, sizeof(tPANCROPKEY));
        if (NK_SUCCEEDED(hr) && s->pPositionKeys->nCount)
            hr = NkList_InsertList(pos, -1, s->pPositionKeys->pItems, s->pPositionKeys->nCount);
    }
    if (NK_SUCCEEDED(hr) && s->pMaskKeys) {
        hr = CreateList(&mask, sizeof(tPANCROPMASKKEY));
        const tPANCROPMASKKEY* keys = PanCrop_MaskKeys(s->pMaskKeys);
        for (int32_t i = 0; NK_SUCCEEDED(hr) && i < s->pMaskKeys->nCount; ++i) {
            tPANCROPMASKKEY k = keys[i];
            if (k.pShape) {
                k.pShape = MaskShape_Create(keys[i].pShape);
                if (!k.pShape) {
                    hr = NK_E_OUTOFMEMORY;
                    break;
                }
            }
            hr = NkList_InsertList(mask, -1, &k, 1);
            if (NK_FAILED(hr))
                PanCropMaskKey_Release(&k);
        }
    }
    if (NK_SUCCEEDED(hr) && s->pPathIds) {
        hr = CreateList(&ids, sizeof(tPANCROPPATHID));
        if (NK_SUCCEEDED(hr) && s->pPathIds->nCount)
            hr = NkList_InsertList(ids, -1, s->pPathIds->pItems, s->pPathIds->nCount);
    }
    if (NK_FAILED(hr)) {
        NkList_Destroy(pos);
        DestroyMaskList(mask);
        NkList_Destroy(ids);
        return hr;
    }

    // The source may be the destination's own neighbour: take what is needed before clearing.
    const tPANCROP src = *s;
    PanCrop_Clear(d);
    d->nKind = src.nKind;
    d->nSourceWidth = src.nSourceWidth;
    d->nSourceHeight = src.nSourceHeight;
    d->dPixelAspect = src.dPixelAspect;
    d->dwFlags = src.dwFlags;
    d->pOwner = owner;
    if (owner) {
        d->dwFlags &= ~PCF_KEEPASPECT;
        if (!(src.dwFlags & PCF_FOLLOWMEDIA)) {
            tVIDEOFORMATDESC desc = {};
            SIZE size = {0, 0};
            if (Event_GetVideoFormat(nullptr, owner, nullptr, &desc, &size) > 0.0 && size.cx > 0 && size.cy > 0) {
                d->nSourceWidth = size.cx;
                d->nSourceHeight = size.cy;
                d->dPixelAspect = SaneAspect(desc.dPixelAspect);
            }
            tPANCROPKEY* keys = PanCrop_PositionKeys(pos);
            if (pos && pos->nCount == 1 && keys[0].h.nTime == 0 &&
                PanCropKey_IsDefault(&keys[0], src.nSourceWidth, src.nSourceHeight)) {
                tPANCROPKEYHEADER h = keys[0].h;
                PanCropKey_Init(&keys[0], d->nSourceWidth, d->nSourceHeight, 0);
                keys[0].h = h;
            }
            d->dwFlags |= PCF_FOLLOWMEDIA;
        }
    } else if (src.pOwner && src.pOwner->props.pVideo) {
        const bool keep = (src.pOwner->props.pVideo->dwSwitches & EVVIDEO_KEEPASPECT) != 0;
        d->dwFlags = keep ? (d->dwFlags | PCF_KEEPASPECT) : (d->dwFlags & ~PCF_KEEPASPECT);
    }
    d->dZoom = src.dZoom;
    d->dOffsetX = src.dOffsetX;
    d->dOffsetY = src.dOffsetY;
    d->nGrid = src.nGrid;
    d->nCursor = src.nCursor;
    d->nCurrentList = src.nCurrentList;
    d->nViewFitStamp = src.nViewFitStamp;
    d->nNextPathId = src.nNextPathId;
    d->nRevision = src.nRevision;
    d->pPositionKeys = pos;
    d->pMaskKeys = mask;
    d->pPathIds = ids;
    return NK_S_OK;
}

int PanCrop_HasPositionKeys(const tPANCROP* r)
{
    if (!r || !(r->dwFlags & PCF_INITIALISED))
        return 0;
    if (const tNKLIST* l = r->pPositionKeys) {
        if (l->nCount > 1)
            return 1;
        const tPANCROPKEY* k = PanCrop_PositionKeys(l);
        if (l->nCount == 1 && (k->h.nTime != 0 || !PanCropKey_IsDefault(k, r->nSourceWidth, r->nSourceHeight)))
            return 1;
    }
    if (const tNKLIST* l = r->pMaskKeys) {
        if (l->nCount > 1)
            return 1;
        const tPANCROPMASKKEY* k = PanCrop_MaskKeys(l);
        if (l->nCount == 1 && k->pShape && (k->h.nTime != 0 || k->pShape->paths.count > 0))
            return 1;
    }
    return 0;
}

int PanCrop_IsModified(const tPANCROP* r)
{
    if (!r || !(r->dwFlags & PCF_INITIALISED))
        return 0;
    if (r->dZoom != 1.0 || r->dOffsetX != 0.0 || r->dOffsetY != 0.0 || r->nGrid != PANCROP_GRID_DEFAULT ||
        (r->dwFlags & PCF_MASKENABLED) || !(r->dwFlags & PCF_STRETCH))
        return 1;
    return PanCrop_HasPositionKeys(r);
}

// ---- key lists ----

tNKLIST* PanCrop_GetList(const tPANCROP* r, int32_t list, int32_t* keySize)
{
    if (!r)
        return nullptr;
    list = PanCrop_ResolveList(r, list);
    if (list == PANCROPLIST_POSITION) {
        if (keySize)
            *keySize = sizeof(tPANCROPKEY);
        return r->pPositionKeys;
    }
    if (list == PANCROPLIST_MASK) {
        if (keySize)
            *keySize = sizeof(tPANCROPMASKKEY);
        return r->pMaskKeys;
    }
    return nullptr;
}

int32_t PanCrop_GetKeyCount(const tPANCROP* r, int32_t list)
{
    if (!r || (list != PANCROPLIST_POSITION && list != PANCROPLIST_MASK))
        return 0;
    const tNKLIST* l = list == PANCROPLIST_POSITION ? r->pPositionKeys : r->pMaskKeys;
    return l ? l->nCount : 0;
}

int32_t PanCrop_FindKey(const tNKLIST* keys, int64_t time, int32_t* before, int32_t* after, int* exact)
{
    int32_t b = -1, a = -1;
    int ex = 0;
    // A scan in list order: the strip may leave a list unsorted until it sorts it.
    if (keys) {
        const uint8_t* items = static_cast<const uint8_t*>(keys->pItems);
        for (int32_t i = 0; i < keys->nCount; ++i) {
            const auto* h = reinterpret_cast<const tPANCROPKEYHEADER*>(items + static_cast<size_t>(i) * keys->nItemSize);
            if (h->nTime > time) {
                a = i;
                break;
            }
            b = i;
            if (h->nTime == time) {
                ex = 1;
                break;
            }
        }
    }
    if (before)
        *before = b;
    if (after)
        *after = a;
    if (exact)
        *exact = ex;
    return ex ? b : b + 1;
}

NKRESULT PanCrop_SetKey(const tPANCROPSETKEY* q, tPANCROP* r)
{
    if (!q || !r || !q->pKey)
        return NK_E_POINTER;
    if (q->nList != PANCROPLIST_POSITION && q->nList != PANCROPLIST_MASK)
        return NK_E_INVALIDARG;
    const bool mask = q->nList == PANCROPLIST_MASK;
    tNKLIST** list = mask ? &r->pMaskKeys : &r->pPositionKeys;
    tPANCROPKEY pk;
    tPANCROPMASKKEY mk;
    void* key;
    if (mask) {
        if (q->pReplaced)
            PanCropMaskKey_Init(static_cast<tPANCROPMASKKEY*>(q->pReplaced), 0);
        mk = *static_cast<const tPANCROPMASKKEY*>(q->pKey);
        if (mk.pShape) {
            NKRESULT hr = PanCrop_RegisterShapePaths(r, mk.pShape);
            if (NK_FAILED(hr))
                return hr;
        }
        mk.h.nTime = q->nTime;
        key = &mk;
    } else {
        if (q->pReplaced)
            PanCropKey_Init(static_cast<tPANCROPKEY*>(q->pReplaced), 0, 0, 0);
        pk = *static_cast<const tPANCROPKEY*>(q->pKey);
        pk.h.nTime = q->nTime;
        key = &pk;
    }
    CProjectLock lock(PanCrop_Project(r), 1);
    if (!*list) {
        NKRESULT hr = CreateList(list, mask ? sizeof(tPANCROPMASKKEY) : sizeof(tPANCROPKEY));
        if (NK_FAILED(hr))
            return hr;
    }
    int exact = 0;
    const int32_t at = PanCrop_FindKey(*list, q->nTime, nullptr, nullptr, &exact);
    if (exact) {
        void* slot = NkList_GetItemAddress(*list, at);
        if (q->pReplaced)
            std::memcpy(q->pReplaced, slot, static_cast<size_t>((*list)->nItemSize));
        else if (mask)
            PanCropMaskKey_Release(static_cast<tPANCROPMASKKEY*>(slot));
        std::memcpy(slot, key, static_cast<size_t>((*list)->nItemSize));
        return NK_S_OK;
    }
    return NkList_InsertList(*list, at, key, 1);
}

void PanCrop_DeleteKey(tPANCROP* r, int32_t list, int32_t index)
{
    if (!r || index < 0)
        return;
    list = PanCrop_ResolveList(r, list);
    tNKLIST* l = PanCrop_GetList(r, list, nullptr);
    if (!l || index >= l->nCount)
        return;
    ModelHook_PanCropDropCachedKeys(r);
    if (list == PANCROPLIST_MASK)
        PanCropMaskKey_Release(&PanCrop_MaskKeys(l)[index]);
    NkList_DeleteList(l, index, 1, 0);
}

NKRESULT PanCrop_GetKeyHeader(tPANCROPKEYHEADER* out, const tPANCROP* r, int32_t list, int32_t index)
{
    if (!r)
        return NK_E_NOKEYLIST;
    const tNKLIST* l = PanCrop_GetList(r, list, nullptr);
    if (!l)
        return NK_E_NOKEYLIST;
    if (index < 0 || index >= l->nCount)
        return NK_E_INVALIDARG;
    if (out)
        std::memcpy(out, NkList_GetItemAddress(l, index), sizeof(*out));
    return NK_S_OK;
}

NKRESULT PanCrop_SetKeyHeader(const tPANCROPKEYHEADER* header, tPANCROP* r, int32_t list, int32_t index)
{
    if (!r)
        return NK_E_NOKEYLIST;
    tNKLIST* l = PanCrop_GetList(r, list, nullptr);
    if (!l)
        return NK_E_NOKEYLIST;
    if (index < 0 || index >= l->nCount)
        return NK_E_INVALIDARG;
    if (!header)
        return NK_E_POINTER;
    ModelHook_PanCropDropCachedKeys(r);
    std::memcpy(NkList_GetItemAddress(l, index), header, sizeof(*header));
    return NK_S_OK;
}

int32_t PanCrop_MoveKeyToTime(tPANCROP* r, int32_t list, int32_t index, int64_t time)
{
    if (!r || (list != PANCROPLIST_POSITION && list != PANCROPLIST_MASK))
        return -1;
    tNKLIST* l = list == PANCROPLIST_POSITION ? r->pPositionKeys : r->pMaskKeys;
    if (!l || index < 0 || index >= l->nCount)
        return -1;
    const size_t size = static_cast<size_t>(l->nItemSize);
    union {
        tPANCROPKEY p;
        tPANCROPMASKKEY m;
    } moved;
    std::memcpy(&moved, NkList_GetItemAddress(l, index), size);
    moved.p.h.nTime = time;
    NkList_DeleteList(l, index, 1, 0);
    int exact = 0;
    const int32_t at = PanCrop_FindKey(l, time, nullptr, nullptr, &exact);
    if (exact) {
        void* slot = NkList_GetItemAddress(l, at);
        if (list == PANCROPLIST_MASK)
            PanCropMaskKey_Release(static_cast<tPANCROPMASKKEY*>(slot));
        std::memcpy(slot, &moved, size);
        return at;
    }
    if (NK_FAILED(NkList_InsertList(l, at, &moved, 1))) {
        if (list == PANCROPLIST_MASK)
            PanCropMaskKey_Release(&moved.m);
        return -1;
    }
    return at;
}

// ---- position keys by index ----

namespace {

NKRESULT KeyAt(const tPANCROP* r, int32_t index, tPANCROPKEY** key)
{
    if (!r)
        return NK_E_POINTER;
    if (!r->pPositionKeys)
        return NK_E_NOKEYLIST;
    if (index < 0 || index >= r->pPositionKeys->nCount)
        return NK_E_INVALIDARG;
    *key = &PanCrop_PositionKeys(r->pPositionKeys)[index];
    return NK_S_OK;
}

} // namespace

namespace {

// Runs f on position key index when the record, the list, the index and (when asked) the output
// are there; the result says which was missing.
template <class F>
NKRESULT WithKey(const tPANCROP* r, int32_t index, bool hasOut, F&& f)
{
    tPANCROPKEY* k = nullptr;
    const NKRESULT hr = hasOut ? KeyAt(r, index, &k) : NK_E_POINTER;
    if (NK_SUCCEEDED(hr))
        f(k);
    return hr;
}

} // namespace

NKRESULT PanCrop_GetKeyBox(const tPANCROP* r, int32_t index, tPANCROPBOX* out)
{
    return WithKey(r, index, out != nullptr, [&](tPANCROPKEY* k) { *out = PanCropKey_ToBox(k); });
}

NKRESULT PanCrop_SetKeyBox(tPANCROP* r, int32_t index, const tPANCROPBOX* box)
{
    return WithKey(r, index, box != nullptr,
                   [&](tPANCROPKEY* k) { PanCropKey_FromBox(k, box, r->nSourceWidth, r->nSourceHeight); });
}

NKRESULT PanCrop_GetKeyAngle(const tPANCROP* r, int32_t index, double* angle)
{
    return WithKey(r, index, angle != nullptr, [&](tPANCROPKEY* k) { *angle = k->dAngle; });
}

NKRESULT PanCrop_SetKeyAngle(tPANCROP* r, int32_t index, double angle)
{
    return WithKey(r, index, true, [&](tPANCROPKEY* k) { k->dAngle = angle; });
}

NKRESULT PanCrop_GetKeySmoothness(const tPANCROP* r, int32_t index, double* value)
{
    return WithKey(r, index, value != nullptr, [&](tPANCROPKEY* k) { *value = k->dSmoothness; });
}

NKRESULT PanCrop_SetKeySmoothness(tPANCROP* r, int32_t index, double value)
{
    return WithKey(r, index, true, [&](tPANCROPKEY* k) { k->dSmoothness = value; });
}

NKRESULT PanCrop_MoveKeyBy(tPANCROP* r, int32_t index, double dx, double dy)
{
    return WithKey(r, index, true, [&](tPANCROPKEY* k) {
        k->dCentreX += dx;
        k->dCentreY += dy;
        k->dRotCentreX += dx;
        k->dRotCentreY += dy;
    });
}

NKRESULT PanCrop_ScaleKeyBy(tPANCROP* r, int32_t index, double sx, double sy)
{
    return WithKey(r, index, true, [&](tPANCROPKEY* k) {
        k->dCentreX = k->dRotCentreX + (k->dCentreX - k->dRotCentreX) * sx;
        k->dCentreY = k->dRotCentreY + (k->dCentreY - k->dRotCentreY) * sy;
        k->dWidth *= sx;
        k->dHeight *= sy;
    });
}

NKRESULT PanCrop_RotateKeyBy(tPANCROP* r, int32_t index, double angle)
{
    return WithKey(r, index, true, [&](tPANCROPKEY* k) { PanCropKey_Rotate(k, angle); });
}

// ---- key records ----

void PanCropKey_Init(tPANCROPKEY* k, int32_t w, int32_t h, int64_t time)
{
    std::memset(k, 0, sizeof(*k));
    k->h.nTime = time;
    k->h.nInterpolation = PanCrop_DefaultInterpolation();
    k->dWidth = w;
    k->dHeight = h;
    k->dCentreX = k->dRotCentreX = w / 2.0;
    k->dCentreY = k->dRotCentreY = h / 2.0;
    k->dSmoothness = 1.0;
}

void PanCropKey_Copy(tPANCROPKEY* d, const tPANCROPKEY* s)
{
    *d = *s;
}

void PanCropKey_GetCorners(const tPANCROPKEY* k, double out[4][2])
{
    double c = 0.5, s = 0.0;
    if (k->dAngle != 0.0) {
        double cs, sn;
        PanCrop_SinCos(k->dAngle, &cs, &sn);
        c = cs / 2;
        s = sn / 2;
    }
    const double W = k->dWidth, H = k->dHeight, x = k->dCentreX, y = k->dCentreY;
    out[0][0] = x - (W * c - H * s);
    out[0][1] = y - (W * s + H * c);
    out[1][0] = x + (W * c + H * s);
    out[1][1] = y + (W * s - H * c);
    out[2][0] = x + (W * c - H * s);
    out[2][1] = y + (W * s + H * c);
    out[3][0] = x - (W * c + H * s);
    out[3][1] = y - (W * s - H * c);
}

tPANCROPBOX PanCropKey_ToBox(const tPANCROPKEY* k)
{
    tPANCROPBOX b = {};
    double c[4][2];
    PanCropKey_GetCorners(k, c);
    for (int i = 0; i < 4; ++i)
        b.corner[i] = {static_cast<float>(c[i][0]), static_cast<float>(c[i][1]), 0.0f, 1.0f};
    b.centre = {static_cast<float>(k->dRotCentreX), static_cast<float>(k->dRotCentreY), 0.0f, 1.0f};
    b.angle = k->dAngle;
    return b;
}

void PanCropKey_FromBox(tPANCROPKEY* k, const tPANCROPBOX* box, int32_t W, int32_t H)
{
    tPANCROPPOINT mid;
    PanCropBox_GetCentre(&mid, box);
    k->dCentreX = mid.x;
    k->dCentreY = mid.y;
    k->dRotCentreX = box->centre.x;
    k->dRotCentreY = box->centre.y;
    k->dAngle = box->angle;
    tPANCROPBOX work = *box;
    if (box->angle != 0.0)
        PanCropBox_Rotate(&work, box, -box->angle, nullptr);
    double w = PanCropBox_GetWidth(&work), h = PanCropBox_GetHeight(&work);
    if (std::fabs(w - W) < 0.001)
        w = W;
    if (std::fabs(h - H) < 0.001)
        h = H;
    // Mirroring shows on the box turned back upright: on the turned box a quarter turn alone
    // would read as a mirror.
    if (work.corner[0].x >= work.corner[1].x)
        w = -w;
    if (work.corner[0].y >= work.corner[3].y)
        h = -h;
    k->dWidth = w;
    k->dHeight = h;
}

void PanCropKey_Rotate(tPANCROPKEY* k, double angle)
{
    double c, s;
    PanCrop_SinCos(angle, &c, &s);
    const double dx = k->dCentreX - k->dRotCentreX, dy = k->dCentreY - k->dRotCentreY;
    k->dCentreX = k->dRotCentreX + (dx * c - dy * s);
    k->dCentreY = k->dRotCentreY + (dx * s + dy * c);
    k->dAngle += angle;
}

void PanCropKey_Scale(tPANCROPKEY* k, double sx, double sy)
{
    k->dWidth *= sx;
    k->dCentreX *= sx;
    k->dRotCentreX *= sx;
    k->dHeight *= sy;
    k->dCentreY *= sy;
    k->dRotCentreY *= sy;
}

void PanCropKey_ToSquarePixels(tPANCROPKEY* k, double aspect)
{
    if (aspect == 0.0 || aspect == 1.0)
        return;
    k->dWidth *= aspect;
    k->dCentreX *= aspect;
    k->dRotCentreX *= aspect;
}

void PanCropKey_FromSquarePixels(tPANCROPKEY* k, double aspect)
{
    if (aspect == 0.0 || aspect == 1.0)
        return;
    k->dWidth /= aspect;
    k->dCentreX /= aspect;
    k->dRotCentreX /= aspect;
}

int PanCropKey_IsDefault(const tPANCROPKEY* k, int32_t w, int32_t h)
{
    tPANCROPKEY d;
    PanCropKey_Init(&d, w, h, 0);
    return k->dWidth == d.dWidth && k->dHeight == d.dHeight && k->dCentreX == d.dCentreX &&
           k->dCentreY == d.dCentreY && k->dRotCentreX == d.dRotCentreX && k->dRotCentreY == d.dRotCentreY &&
           k->dAngle == d.dAngle && k->dSmoothness == d.dSmoothness;
}

void PanCropMaskKey_Init(tPANCROPMASKKEY* k, int64_t time)
{
    std::memset(k, 0, sizeof(*k));
    k->h.nTime = time;
    k->h.nInterpolation = PanCrop_DefaultInterpolation();
}

void PanCropMaskKey_Release(tPANCROPMASKKEY* k)
{
    if (!k)
        return;
    MaskShape_Delete(k->pShape);
    PanCropMaskKey_Init(k, 0);
}

// ---- mask ids ----

int32_t PanCrop_FindPathId(const tNKLIST* ids, tPANCROPPATHID* entry, uint64_t pathId)
{
    if (!ids)
        return -1;
    const tPANCROPPATHID* items = static_cast<const tPANCROPPATHID*>(ids->pItems);
    for (int32_t i = 0; i < ids->nCount; ++i)
        if (items[i].nPathId == pathId) {
            if (entry)
                *entry = items[i];
            return i;
        }
    return -1;
}

CMaskPath* PanCrop_AddMaskPath(tPANCROP* r, CMaskShape* shape)
{
    if (!r || !shape)
        return nullptr;
    if (!r->pPathIds && NK_FAILED(CreateList(&r->pPathIds, sizeof(tPANCROPPATHID))))
        return nullptr;
    const tPANCROPPATHID entry = {r->nNextPathId, 0};
    if (NK_FAILED(NkList_InsertList(r->pPathIds, -1, &entry, 1)))
        return nullptr;
    CMaskPath* path = MaskShape_AddPath(shape, IdLow(entry.nPathId), IdHigh(entry.nPathId));
    if (!path) {
        NkList_DeleteList(r->pPathIds, r->pPathIds->nCount - 1, 1, 0);
        return nullptr;
    }
    ++r->nNextPathId;
    return path;
}

namespace {

tPANCROPPATHID* EntryOf(tPANCROP* r, const CMaskPath* path)
{
    if (!r || !path)
        return nullptr;
    const int32_t i = PanCrop_FindPathId(r->pPathIds, nullptr, PathIdOf(path));
    return i < 0 ? nullptr : &static_cast<tPANCROPPATHID*>(r->pPathIds->pItems)[i];
}

} // namespace

CMaskPoint* PanCrop_AppendMaskPoint(const tMASKXY& point, CMaskPath* path, tPANCROP* r, int atFront)
{
    tPANCROPPATHID* e = EntryOf(r, path);
    if (!e)
        return nullptr;
    const uint64_t id = e->nNextPointId;
    CMaskPoint* p = MaskPath_AppendPoint(path, IdLow(id), IdHigh(id), point, point, point, MASKPOINT_CORNER, atFront);
    if (p)
        ++e->nNextPointId;
    return p;
}

CMaskPoint* PanCrop_InsertMaskPoint(CMaskPath* path, tPANCROP* r, const tMASKXY& anchor, const tMASKXY& in,
                                    const tMASKXY& out, int32_t kind, const CMaskPoint* reference)
{
    tPANCROPPATHID* e = EntryOf(r, path);
    if (!e)
        return nullptr;
    const uint64_t id = e->nNextPointId;
    CMaskPoint* p = MaskPath_InsertPointAfter(path, IdLow(id), IdHigh(id), anchor, in, out, kind, reference);
    if (p)
        ++e->nNextPointId;
    return p;
}

NKRESULT PanCrop_RegisterShapePaths(tPANCROP* r, CMaskShape* shape)
{
    if (!r || !shape)
        return NK_E_POINTER;
    if (!r->pPathIds) {
        NKRESULT hr = CreateList(&r->pPathIds, sizeof(tPANCROPPATHID));
        if (NK_FAILED(hr))
            return hr;
    }
    for (CMaskPath* path = MaskShape_FirstPath(shape); path; path = MaskShape_NextPath(path)) {
        tPANCROPPATHID entry = {PathIdOf(path), 0};
        const int32_t at = PanCrop_FindPathId(r->pPathIds, &entry, entry.nPathId);
        bool changed = at < 0;
        int32_t n = path->points.count;
        for (CMaskPoint* p = MaskPath_FirstPoint(path); p && n-- > 0; p = MaskPoint_Next(p)) {
            const uint64_t id = PointIdOf(p);
            if (id >= entry.nNextPointId) {
                entry.nNextPointId = id + 1;
                changed = true;
            }
        }
        if (!changed)
            continue;
        if (at < 0) {
            NKRESULT hr = NkList_InsertList(r->pPathIds, -1, &entry, 1);
            if (NK_FAILED(hr))
                return hr;
        } else {
            static_cast<tPANCROPPATHID*>(r->pPathIds->pItems)[at] = entry;
        }
    }
    return NK_S_OK;
}

// ---- the keyframe strip's source operations ----

void PanCropKeys_GetClipboardFormatName(tPANCROP* r, int32_t list, wchar_t* text, int32_t capacity)
{
    if (r)
        list = PanCrop_ResolveList(r, list);
    CopyText(list == PANCROPLIST_POSITION ? L"Zarn Tovin Event Pan/Crop Position Keyframes"
             : list == PANCROPLIST_MASK   ? L"Zarn Tovin Event Pan/Crop Mask Keyframes"
                                          : L"Zarn Tovin Event Pan/Crop Keyframes",
             text, capacity);
}

void PanCropKeys_GetRowName(tPANCROP* r, int32_t list, wchar_t* text, int32_t capacity)
{
    if (r)
        list = PanCrop_ResolveList(r, list);
    CopyText(list == PANCROPLIST_POSITION ? L"Position" : list == PANCROPLIST_MASK ? L"Mask" : L"(Unknown)", text,
             capacity);
}

int PanCropKeys_IsMaskRow(tPANCROP*, int32_t list)
{
    return list == PANCROPLIST_MASK ? 1 : 0;
}

int PanCropKeys_GetRowState(tPANCROP* r, int32_t list)
{
    if (!r || !r->pOwner)
        return 0;
    if (PanCrop_ResolveList(r, list) != PANCROPLIST_MASK)
        return 0;
    return (r->dwFlags & PCF_MASKENABLED) ? 1 : 2;
}

int64_t PanCropKeys_GetLength(tPANCROP* r, int64_t* start)
{
    const tEVENT* e = r ? r->pOwner : nullptr;
    if (start)
        *start = e ? e->nStart : 0;
    return e ? e->nLength : 0;
}

int32_t PanCropKeys_GetRowCount(tPANCROP*)
{
    return 2;
}

int32_t PanCropKeys_GetCurrentRow(tPANCROP* r)
{
    return r && r->pOwner ? r->nCurrentList : -1;
}

void PanCropKeys_SortKeys(tPANCROP* r, int32_t list, int selectedFirst)
{
    if (!r || !r->pOwner)
        return;
    tNKLIST* l = PanCrop_GetList(r, list, nullptr);
    if (!l)
        return;
    ModelHook_PanCropDropCachedKeys(r);
    NkList_Sort(l, CompareKeys, selectedFirst ? reinterpret_cast<void*>(1) : nullptr);
    int64_t running = INT64_MIN + 1;
    uint8_t* items = static_cast<uint8_t*>(l->pItems);
    for (int32_t i = 0; i < l->nCount; ++i) {
        auto* h = reinterpret_cast<tPANCROPKEYHEADER*>(items + static_cast<size_t>(i) * l->nItemSize);
        h->nTime = std::max(h->nTime, running);
        running = h->nTime == INT64_MAX ? INT64_MAX : h->nTime + 1;
    }
}

int PanCropKeys_IsRowEnabled(tPANCROP* r, int32_t list)
{
    if (!r || !r->pOwner)
        return 0;
    if (PanCrop_ResolveList(r, list) != PANCROPLIST_MASK)
        return 1;
    return (r->dwFlags & PCF_MASKENABLED) ? 1 : 0;
}

int32_t PanCropKeys_GetKeyCount(tPANCROP* r, int32_t list)
{
    if (!r || !r->pOwner)
        return 0;
    const tNKLIST* l = PanCrop_GetList(r, list, nullptr);
    return l ? l->nCount : 0;
}

int32_t PanCropKeys_GetKeySize(tPANCROP* r, int32_t list)
{
    if (!r || !r->pOwner)
        return 0;
    return PanCrop_ResolveList(r, list) == PANCROPLIST_MASK ? sizeof(tPANCROPMASKKEY) : sizeof(tPANCROPKEY);
}

void PanCropKeys_DeleteKey(tPANCROP* r, int32_t list, int32_t index)
{
    PanCrop_DeleteKey(r, list, index);
}

NKRESULT PanCropKeys_GetKeyHeader(tPANCROPKEYHEADER* out, tPANCROP* r, int32_t list, int32_t index)
{
    return PanCrop_GetKeyHeader(out, r, list, index);
}

NKRESULT PanCropKeys_SetKeyHeader(const tPANCROPKEYHEADER* header, tPANCROP* r, int32_t list, int32_t index)
{
    return PanCrop_SetKeyHeader(header, r, list, index);
}

NKRESULT PanCropKeys_CopyKeyNormalised(void* out, int32_t bufferSize, tPANCROP* r, int32_t list, int32_t index)
{
    if (!r || !r->pOwner)
        return NK_E_NOKEYLIST;
    if (list != PANCROPLIST_POSITION && list != PANCROPLIST_MASK)
        return NK_E_INVALIDARG;
    int32_t size = 0;
    const tNKLIST* l = PanCrop_GetList(r, list, &size);
    if (!l || index < 0 || index >= l->nCount || bufferSize > size)
        return NK_E_INVALIDARG;
    // A buffer that cannot hold a whole key gets nothing (a part copy of a mask key would leave
    // its shape pointer cut).
    if (!out || bufferSize < size)
        return NK_E_INVALIDARG;
    const double fx = 1.0 / std::max(1, r->nSourceWidth), fy = 1.0 / std::max(1, r->nSourceHeight);
    if (list == PANCROPLIST_POSITION) {
        tPANCROPKEY* k = static_cast<tPANCROPKEY*>(out);
        *k = PanCrop_PositionKeys(l)[index];
        PanCropKey_Scale(k, fx, fy);
        return NK_S_OK;
    }
    tPANCROPMASKKEY* k = static_cast<tPANCROPMASKKEY*>(out);
    *k = PanCrop_MaskKeys(l)[index];
    if (k->pShape) {
        k->pShape = MaskShape_Create(k->pShape);
        if (!k->pShape)
            return NK_E_OUTOFMEMORY;
        MaskShape_TransformPaths(k->pShape, tMASKXY{fx, fy});
    }
    return NK_S_OK;
}

NKRESULT PanCropKeys_FreeKeyCopy(void* copy, tPANCROP* r, int32_t list)
{
    if (copy && r && PanCrop_ResolveList(r, list) == PANCROPLIST_MASK)
        PanCropMaskKey_Release(static_cast<tPANCROPMASKKEY*>(copy));
    return NK_S_OK;
}
