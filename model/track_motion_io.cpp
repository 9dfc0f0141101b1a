// Track motion in streams (project files, undo images, the keyframe clipboard), and what timeline
// edits, output-aspect changes and 2D/3D switches do to its keys.
#include "model/track_motion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "include/track.h"
#include "model/keyframe_lanes.h"
#include "nklist.h"
#include "persist/persist.h"

namespace {

constexpr uint32_t kHeaderBytes = 36;
constexpr uint32_t kPositionBytes = 184;
constexpr uint32_t kEffectBytes = 216;
constexpr uint32_t kBoxBytes = 160;
static_assert(sizeof(tBOUNDINGEDITBOX) == kBoxBytes, "the box is stored as it is held");

#pragma pack(push, 1)
struct tDISKHEADER {
    uint32_t size;
    uint32_t flags;
    uint32_t reserved;
    int64_t  cursor;
    double   aspect;
    uint32_t lists;
    int32_t  lane;
};
struct tDISKKEY {
    uint32_t size;
    int32_t  type;
    int64_t  time;
    tBOUNDINGEDITBOX box;
    double   smoothnessOrColour[2];   // Position: smoothness; others: colour (four floats)
    double   blur;
    double   intensity;
    double   smoothness;
};
#pragma pack(pop)
static_assert(sizeof(tDISKHEADER) == kHeaderBytes, "header record");
static_assert(sizeof(tDISKKEY) == kEffectBytes, "shadow and glow record");

uint32_t RecordBytes(int32_t list) { return list == TRACKMOTION_POSITION ? kPositionBytes : kEffectBytes; }

void PresetKey(tDISKKEY* d, int32_t list)
{
    std::memset(d, 0, sizeof *d);
    d->box.SetToDefault();
    if (list == TRACKMOTION_POSITION) {
        d->smoothnessOrColour[0] = 1.0;
        return;
    }
    float colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(d->smoothnessOrColour, colour, sizeof colour);
    d->blur = 0.05;
    d->smoothness = 1.0;
}

bool Finite(const double* v, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

void ToDisk(tDISKKEY* d, const tTRACKMOTIONKEY& k, int32_t list)
{
    std::memset(d, 0, sizeof *d);
    d->size = RecordBytes(list);
    d->type = k.nType;
    d->time = k.nTime;
    d->box = k.box;
    if (list == TRACKMOTION_POSITION) {
        d->smoothnessOrColour[0] = k.dSmoothness;
        return;
    }
    std::memcpy(d->smoothnessOrColour, k.afColor, sizeof k.afColor);
    d->blur = k.dBlur;
    d->intensity = k.dIntensity;
    d->smoothness = k.dSmoothness;
}

// A key from its record; refused when a coordinate is not a number.
NKRESULT FromDisk(tTRACKMOTIONKEY* k, const tDISKKEY& d, int32_t list)
{
    std::memset(k, 0, sizeof *k);
    k->nTime = d.time;
    k->nType = d.type >= 0 && d.type <= 5 ? d.type : 0;
    k->box = d.box;
    if (list == TRACKMOTION_POSITION) {
        k->dSmoothness = d.smoothnessOrColour[0];
    } else {
        std::memcpy(k->afColor, d.smoothnessOrColour, sizeof k->afColor);
        k->dBlur = d.blur;
        k->dIntensity = d.intensity;
        k->dSmoothness = d.smoothness;
    }
    double scalars[] = {k->dSmoothness, k->dBlur, k->dIntensity, k->afColor[0], k->afColor[1], k->afColor[2],
                        k->afColor[3]};
    bool ok = Finite(reinterpret_cast<const double*>(&k->box), kBoxBytes / sizeof(double)) &&
              Finite(scalars, sizeof scalars / sizeof *scalars);
    return ok ? NK_S_OK : NK_E_BADDATA;
}

int32_t Count(const tNKLIST* list) { return list ? list->nCount : 0; }

bool ValidLane(int32_t list) { return list >= 0 && list < TRACKMOTION_LISTS; }

// Keys in time order, equal times one unit apart (the first kept).
void SortKeys(tNKLIST* list)
{
    tTRACKMOTIONKEY* keys = TrackMotion_Keys(list);
    int32_t n = Count(list);
    std::stable_sort(keys, keys + n, [](const tTRACKMOTIONKEY& a, const tTRACKMOTIONKEY& b) { return a.nTime < b.nTime; });
    for (int32_t i = 1; i < n; ++i)
        if (keys[i].nTime <= keys[i - 1].nTime)
            keys[i].nTime = keys[i - 1].nTime + 1;
}

NKRESULT MakeList(tNKLIST** list)
{
    return *list ? NK_S_OK : NkList_CreateExZ(list, sizeof(tTRACKMOTIONKEY), 1, 4, 0, 0, nullptr, nullptr);
}

void DestroyLists(tTRACKMOTION* block)
{
    for (tNKLIST*& l : block->apLists) {
        NkList_Destroy(l);
        l = nullptr;
    }
}

bool Is3D(const tTRACKMOTION* block)
{
    const tTRACK* t = block->pOwner;
    if (!t || t->nType != TRACKTYPE_VIDEO)
        return false;
    const tTRACKCOMPOSITE& c = block->dwFlags & TRKMOTION_PARENT ? t->block.video.parentComposite : t->block.video.composite;
    return c.nMode == COMPOSITE_3DSRCALPHA;
}

}  // namespace

NKRESULT TrackMotion_WriteKeys(IStream* stream, const tNKLIST* list, int32_t index, int32_t first, int32_t count)
{
    if (!stream || !ValidLane(index) || count <= 0 || first < 0 || first + count > Count(list))
        return NK_E_INVALIDARG;
    const tTRACKMOTIONKEY* keys = TrackMotion_Keys(list);
    NKRESULT hr = NK_S_OK;
    for (int32_t i = first; i < first + count && NK_SUCCEEDED(hr); ++i) {
        tDISKKEY d;
        ToDisk(&d, keys[i], index);
        hr = Stream_WriteExact(stream, &d, d.size);
    }
    return hr;
}

NKRESULT TrackMotion_ReadKeys(tNKLIST* list, int32_t index, IStream* stream, uint32_t count)
{
    if (!list || !stream || !ValidLane(index))
        return NK_E_INVALIDARG;
    const uint32_t full = RecordBytes(index);
    // A count the stream cannot hold is refused before anything is made for it.
    NKRESULT hr = Stream_CheckLeft(stream, count, 8);
    for (uint32_t i = 0; i < count && NK_SUCCEEDED(hr); ++i) {
        tDISKKEY d;
        PresetKey(&d, index);
        uint32_t size = 0;
        hr = Stream_ReadExact(stream, &size, 4);
        if (NK_SUCCEEDED(hr) && (size < 4 || size > full))
            hr = NK_E_BADDATA;
        if (NK_SUCCEEDED(hr) && size > 4)
            hr = Stream_ReadExact(stream, reinterpret_cast<uint8_t*>(&d) + 4, size - 4);
        if (NK_FAILED(hr))
            break;
        if (index == TRACKMOTION_POSITION && size < kPositionBytes)
            d.smoothnessOrColour[0] = 1.0;  // the record ended before its smoothness
        tTRACKMOTIONKEY key;
        hr = FromDisk(&key, d, index);
        if (NK_SUCCEEDED(hr))
            hr = NkList_InsertList(list, -1, &key, 1);
    }
    return hr;
}

NKRESULT TrackMotion_Save(const tTRACKMOTION* block, IStream* stream)
{
    if (!block || !stream)
        return NK_E_INVALIDARG;
    tDISKHEADER h = {kHeaderBytes, block->dwFlags, block->dwReserved, block->nCursorTime, block->dOutputAspect,
                     TRACKMOTION_LISTS, block->nSelectedLane};
    NKRESULT hr = Stream_WriteExact(stream, &h, sizeof h);
    for (int32_t i = 0; i < TRACKMOTION_LISTS && NK_SUCCEEDED(hr); ++i) {
        uint32_t n = static_cast<uint32_t>(Count(block->apLists[i]));
        hr = Stream_WriteExact(stream, &n, 4);
        if (NK_SUCCEEDED(hr) && n)
            hr = TrackMotion_WriteKeys(stream, block->apLists[i], i, 0, static_cast<int32_t>(n));
    }
    return hr;
}

NKRESULT TrackMotion_Load(IStream* stream, tTRACKMOTION* block, tTRACK* owner)
{
    if (!stream || !block)
        return NK_E_INVALIDARG;
    tDISKHEADER h = {};
    h.aspect = 1.0;
    h.lists = TRACKMOTION_LISTS;
    NKRESULT hr = Stream_ReadExact(stream, &h.size, 4);
    if (NK_FAILED(hr) || h.size < 4 || h.size > kHeaderBytes)
        return NK_E_BADDATA;
    if (h.size > 4) {
        hr = Stream_ReadExact(stream, reinterpret_cast<uint8_t*>(&h) + 4, h.size - 4);
        if (NK_FAILED(hr))
            return hr;
    }
    if (h.lists > TRACKMOTION_LISTS || !std::isfinite(h.aspect) || h.aspect <= 0.0)
        return NK_E_BADDATA;
    // Read aside: a damaged block leaves the track's motion as it was.
    tTRACKMOTION read = {};
    read.dwFlags = h.flags;
    read.pOwner = owner;
    read.dwReserved = h.reserved;
    read.nCursorTime = h.cursor;
    read.dOutputAspect = h.aspect;
    read.nSelectedLane = h.lane >= 0 && h.lane < TRACKMOTION_LISTS ? h.lane : 0;
    for (uint32_t i = 0; i < h.lists && NK_SUCCEEDED(hr); ++i) {
        uint32_t n = 0;
        hr = Stream_ReadExact(stream, &n, 4);
        if (NK_SUCCEEDED(hr) && n) {
            hr = MakeList(&read.apLists[i]);
            if (NK_SUCCEEDED(hr))
                hr = TrackMotion_ReadKeys(read.apLists[i], static_cast<int32_t>(i), stream, n);
        }
    }
    if (NK_SUCCEEDED(hr) && (read.dwFlags & TRKMOTION_PRESENT)) {
        for (int32_t i = 0; i < TRACKMOTION_LISTS && NK_SUCCEEDED(hr); ++i) {
            hr = MakeList(&read.apLists[i]);
            if (NK_SUCCEEDED(hr) && !Count(read.apLists[i]) && TrackMotion_InsertKeyAt(&read, i, 0) < 0)
                hr = NK_E_OUTOFMEMORY;
            if (NK_SUCCEEDED(hr))
                SortKeys(read.apLists[i]);
        }
    }
    if (NK_FAILED(hr)) {
        DestroyLists(&read);
        return hr;
    }
    if (block->dwFlags & TRKMOTION_PRESENT)
        TrackMotion_Clear(block);
    else
        DestroyLists(block);
    *block = read;
    return NK_S_OK;
}

NKRESULT TrackMotion_EditTimeRange(tTRACKMOTION* block, int64_t start, int64_t length, int32_t mode, int skip)
{
    if (!block || !(block->dwFlags & TRKMOTION_PRESENT))
        return NK_S_FALSE;
    bool changed = false;
    const int64_t end = start + length;
    const int32_t lanes = Is3D(block) ? 1 : TRACKMOTION_LISTS;
    for (int32_t lane = 0; lane < lanes; ++lane) {
        tNKLIST* list = block->apLists[lane];
        if (!list)
            continue;
        bool resort = mode == TRACKMOTION_EDIT_RIPPLE;
        for (int32_t i = Count(list) - 1; i >= 0; --i) {
            tTRACKMOTIONKEY& k = TrackMotion_Keys(list)[i];
            k.dwFlags &= ~TRKMOTIONKEY_RIPPLED;
            if (skip && (k.dwFlags & TRKMOTIONKEY_STRIP)) {
                resort = true;
                continue;
            }
            const bool inside = k.nTime >= start && k.nTime < end;
            const int64_t was = k.nTime;
            const int32_t count = Count(list);
            switch (mode) {
            case TRACKMOTION_EDIT_DELETE:
                if (inside)
                    NkList_DeleteList(list, i, 1, 0);
                break;
            case TRACKMOTION_EDIT_CLOSE:
                if (inside)
                    NkList_DeleteList(list, i, 1, 0);
                else if (k.nTime >= end)
                    k.nTime -= length;
                break;
            case TRACKMOTION_EDIT_INSERT:
                if (k.nTime >= start)
                    k.nTime += length;
                break;
            case TRACKMOTION_EDIT_RIPPLE:
                if (k.nTime >= start)
                    k.nTime += length;
                break;
            default:
                break;
            }
            changed |= Count(list) != count || (Count(list) == count && TrackMotion_Keys(list)[i].nTime != was);
        }
        if (!Count(list) && TrackMotion_InsertKeyAt(block, lane, 0) < 0)
            return NK_E_OUTOFMEMORY;
        if (resort)
            SortKeys(list);
    }
    return changed ? NK_S_OK : NK_S_FALSE;
}

void TrackMotion_RescaleToOutput(tTRACKMOTION* block, double aspect)
{
    if (!block || !(block->dwFlags & TRKMOTION_PRESENT) || (block->dwFlags & TRKMOTION_PARENT))
        return;
    if (!(aspect > 0.0) || !(block->dOutputAspect > 0.0))
        return;
    const double f = aspect / block->dOutputAspect;
    tTRACKMOTIONKEY* keys = TrackMotion_Keys(block->apLists[TRACKMOTION_POSITION]);
    for (int32_t i = 0; i < Count(block->apLists[TRACKMOTION_POSITION]); ++i) {
        keys[i].box.pivot.x *= f;
        keys[i].box.centre.x *= f;
        keys[i].box.size.x *= f;
    }
    block->dOutputAspect = aspect;
}
