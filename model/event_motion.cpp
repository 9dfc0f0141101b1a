// The older motion record: its stream form, copies, retiming and rebasing.
#include "model/event_motion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "include/event.h"
#include "include/project.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "nklist.h"
#include "persist/persist.h"

namespace {

// The stored header minus its leading 4-byte length: 132 - 4 = 128 bytes. EventMotion_Load reads
// the length separately, so its buffer begins at stored offset 4.
constexpr uint32_t kHeaderArea = EVENTMOTION_HEADER_BYTES - 4;
constexpr uint32_t kMinKeyBytes = 24;   // length, time, type, reserved word and flags
// The change bit that EventMotion_MoveKeyTime reports to the project when its caller asks for
// notification.
constexpr uint32_t kChangedMotion = 0x40000;

// The size of a key as stored, by list index: 124 bytes for position keys, 132 for the others.
// Items in memory are 8 bytes larger, and both ReadBody and EventMotion_Copy create their lists
// with that larger size.
uint32_t KeyBytes(int32_t list)
{
    return list == EMLIST_POSITION ? EVENTMOTION_KEY_BYTES : EVENTMOTION_FXKEY_BYTES;
}

// Gives null for a missing list table or an index outside it, so callers can pass an index that
// came from a stream, and EventMotion_ScaleKeyframeTimes can use the null as the end of its loop.
tNKLIST* ListAt(const tEVENTMOTION* r, int32_t i)
{
    if (!r->pLists || i < 0 || i >= r->pLists->nCount)
        return nullptr;
    return static_cast<tNKLIST**>(r->pLists->pItems)[i];
}

// The list is made with its first item. A record without guides therefore keeps a null pointer,
// which WriteGuides stores as a count of 0.
NKRESULT Append(tNKLIST** list, int32_t itemSize, const void* item)
{
    if (!*list) {
        NKRESULT hr = NkList_CreateExZ(list, itemSize, 4, 8, NKLIST_ZEROFILL, 0, nullptr, nullptr);
        if (NK_FAILED(hr))
            return hr;
    }
    return NkList_InsertList(*list, -1, item, 1);
}

// Frees the key lists before the table that holds them, then the guides. The pointers in the
// record are left dangling, so each caller zeroes or frees the record straight afterwards.
void DestroyLists(tEVENTMOTION* r)
{
    if (r->pLists) {
        for (int32_t i = 0; i < r->pLists->nCount; ++i)
            NkList_Destroy(static_cast<tNKLIST**>(r->pLists->pItems)[i]);
        NkList_Destroy(r->pLists);
    }
    NkList_Destroy(r->pVerticalGuides);
    NkList_Destroy(r->pHorizontalGuides);
}

// On failure the guides read so far stay in the list. They belong to the record by then, and
// EventMotion_Load frees them with the rest.
NKRESULT ReadGuides(IStream* s, tNKLIST** list)
{
    uint32_t count = 0;
    NKRESULT hr = Stream_ReadExact(s, &count, 4);
    // A count past what the chunk holds is refused before anything is made.
    if (NK_SUCCEEDED(hr))
        hr = Stream_CheckLeft(s, count, sizeof(tEVENTMOTIONGUIDE));
    for (uint32_t i = 0; i < count && NK_SUCCEEDED(hr); ++i) {
        tEVENTMOTIONGUIDE g;
        hr = Stream_ReadExact(s, &g, sizeof g);
        if (NK_SUCCEEDED(hr))
            hr = Append(list, sizeof g, &g);
    }
    return hr;
}

NKRESULT WriteGuides(IStream* s, const tNKLIST* list)
{
    uint32_t count = list ? static_cast<uint32_t>(list->nCount) : 0;
    NKRESULT hr = Stream_WriteExact(s, &count, 4);
    if (NK_SUCCEEDED(hr) && count)
        hr = Stream_WriteExact(s, list->pItems, count * sizeof(tEVENTMOTIONGUIDE));
    return hr;
}

void BoxToBytes(const tPANCROPBOX& box, uint8_t out[EVENTMOTION_BOX_BYTES])
{
    std::memcpy(out, &box, EVENTMOTION_BOX_BYTES);
}

// Copies bytes instead of casting, because stored boxes lie in byte buffers and packed keys with
// no alignment promise. Whatever the struct holds beyond the stored bytes is zero.
tPANCROPBOX BoxFromBytes(const uint8_t in[EVENTMOTION_BOX_BYTES])
{
    tPANCROPBOX box = {};
    std::memcpy(&box, in, EVENTMOTION_BOX_BYTES);
    return box;
}

// EventMotion_RescaleToFrameSize divides by this width and height, so zero, infinite and NaN sizes
// are refused. Negative sizes pass.
bool UsableBox(const tPANCROPBOX& box)
{
    const double w = PanCropBox_GetWidth(&box), h = PanCropBox_GetHeight(&box);
    return std::isfinite(w) && std::isfinite(h) && w != 0.0 && h != 0.0;
}

// Reads what follows the header: vertical guides, horizontal guides, then the key lists in index
// order. It cleans up nothing that already hangs on the record; the caller destroys the lists when
// this fails.
NKRESULT ReadBody(IStream* s, tEVENTMOTION* r)
{
    NKRESULT hr = ReadGuides(s, &r->pVerticalGuides);
    if (NK_SUCCEEDED(hr))
        hr = ReadGuides(s, &r->pHorizontalGuides);
    uint32_t lists = 0;
    if (NK_SUCCEEDED(hr))
        hr = Stream_ReadExact(s, &lists, 4);
    if (NK_FAILED(hr))
        return hr;
    // Only three lists have a key type.
    if (lists > EMLIST_COUNT)
        return NK_E_BADDATA;
    if (lists && NK_FAILED(hr = NkList_CreateExZ(&r->pLists, sizeof(tNKLIST*), 4, 4, 0, 0, nullptr, nullptr)))
        return hr;
    // Holds the largest key plus the 8 extra bytes of a list item, since the whole buffer is
    // handed over as one item.
    alignas(8) uint8_t buffer[EVENTMOTION_FXKEY_BYTES + 8];
    for (uint32_t j = 0; j < lists && NK_SUCCEEDED(hr); ++j) {
        const uint32_t m = KeyBytes(static_cast<int32_t>(j));
        uint32_t count = 0;
        hr = Stream_ReadExact(s, &count, 4);
        if (NK_SUCCEEDED(hr))
            hr = Stream_CheckLeft(s, count, kMinKeyBytes);
        tNKLIST* keys = nullptr;
        if (NK_SUCCEEDED(hr))
            hr = NkList_CreateExZ(&keys, static_cast<int32_t>(m + 8), count ? std::min<uint32_t>(count, 64) : 1, 16,
                                  NKLIST_ZEROFILL, 0, nullptr, nullptr);
        if (NK_SUCCEEDED(hr)) {
            // The list joins the record before it is filled, so a failure among its keys leaves it
            // reachable for DestroyLists. If the insertion itself fails, nothing else holds the
            // list and it is destroyed here.
            hr = NkList_InsertList(r->pLists, -1, &keys, 1);
            if (NK_FAILED(hr))
                NkList_Destroy(keys);
        }
        for (uint32_t k = 0; k < count && NK_SUCCEEDED(hr); ++k) {
            // Clearing for each key keeps bytes of the previous one out of a key that was stored
            // shorter.
            std::memset(buffer, 0, sizeof buffer);
            uint32_t stored = 0;
            hr = Stream_ReadExact(s, &stored, 4);
            if (NK_SUCCEEDED(hr) && stored < kMinKeyBytes)
                hr = NK_E_BADDATA;
            // Keys of other lengths are fitted to the known size. For a position key (m = 124), a
            // stored length of 100 reads 96 bytes and leaves the rest zero; a stored length of 140
            // reads 120 bytes and skips 16.
            if (NK_SUCCEEDED(hr))
                hr = Stream_ReadExact(s, buffer + 4, std::min(stored, m) - 4);
            if (NK_SUCCEEDED(hr) && stored > m)
                hr = Stream_Skip(s, stored - m);
            if (NK_FAILED(hr))
                break;
            // The key now has the known size whatever its stored length was, and EventMotion_Save
            // writes as many bytes as this field says.
            std::memcpy(buffer, &m, 4);
            // The cast serves effect keys as well: both key types have the same fields up to and
            // including the flags at offset 20.
            auto* key = reinterpret_cast<tEVENTMOTIONKEY*>(buffer);
            key->dwFlags &= ~EMKF_TRANSIENT;
            hr = NkList_InsertList(keys, -1, buffer, 1);
        }
    }
    return hr;
}

} // namespace

// Replaces the record with the one in the stream. Until the header has been read the record is
// untouched; a failure after that leaves it zeroed, its owner included. It must come in zeroed or
// valid, because its old owner and lists are looked at.
NKRESULT EventMotion_Load(IStream* s, void*, tEVENTMOTION* r, void* owner)
{
    if (!s || !r)
        return NK_E_POINTER;
    uint32_t length = 0;
    NKRESULT hr = Stream_ReadExact(s, &length, 4);
    if (NK_FAILED(hr))
        return hr;
    if (length < 4)
        return NK_E_BADDATA;
    // The header is read up to its known end; what a longer one holds beyond is stepped over.
    uint8_t header[kHeaderArea] = {};
    // A shorter header is accepted and its missing fields stay zero. With a length of 16, 12 bytes
    // are read: flags, options and grid.
    hr = Stream_ReadExact(s, header, std::min(length - 4, kHeaderArea));
    if (NK_SUCCEEDED(hr) && length - 4 > kHeaderArea)
        hr = Stream_Skip(s, length - 4 - kHeaderArea);
    if (NK_FAILED(hr))
        return hr;

    EventMotion_Clear(r, 0);
    // EventMotion_Clear leaves a record without an owner as it is, so the zeroing is repeated here
    // for that case.
    std::memset(r, 0, sizeof(*r));
    // Takes offsets as counted from the start of the stored header, length included, so they match
    // those in EventMotion_Save: at(4) is the first byte of the buffer.
    auto at = [&](uint32_t offset) { return header + offset - 4; };
    std::memcpy(&r->dwFlags, at(4), 4);
    std::memcpy(&r->dwOptions, at(8), 4);
    std::memcpy(&r->fGrid, at(12), 4);
    r->baseBox = BoxFromBytes(at(16));
    std::memcpy(&r->dPixelAspect, at(108), 8);
    std::memcpy(&r->nEditPosition, at(116), 8);
    std::memcpy(&r->nCurrentList, at(124), 4);
    std::memcpy(&r->dwChangeCount, at(128), 4);
    // A loaded record has a change count of at least 1.
    if (r->dwChangeCount == 0)
        r->dwChangeCount = 1;
    r->pOwner = owner;

    // A present record rebases on its base box: one without area cannot be used.
    hr = (r->dwFlags & EMF_PRESENT) && !UsableBox(r->baseBox) ? NK_E_BADDATA : ReadBody(s, r);
    if (NK_FAILED(hr)) {
        // A damaged record is refused as a whole: the owner keeps its defaults.
        DestroyLists(r);
        std::memset(r, 0, sizeof(*r));
    }
    return hr;
}

// Writes the layout EventMotion_Load reads, and the offsets in the two must change together. The
// view fields (zoom, position, size) are not stored, so they are zero after a load.
NKRESULT EventMotion_Save(const tEVENTMOTION* r, IStream* s, void*)
{
    if (!r || !s)
        return NK_E_POINTER;
    uint8_t header[EVENTMOTION_HEADER_BYTES] = {};
    const uint32_t length = EVENTMOTION_HEADER_BYTES;
    std::memcpy(header, &length, 4);
    std::memcpy(header + 4, &r->dwFlags, 4);
    std::memcpy(header + 8, &r->dwOptions, 4);
    std::memcpy(header + 12, &r->fGrid, 4);
    BoxToBytes(r->baseBox, header + 16);
    std::memcpy(header + 108, &r->dPixelAspect, 8);
    std::memcpy(header + 116, &r->nEditPosition, 8);
    std::memcpy(header + 124, &r->nCurrentList, 4);
    std::memcpy(header + 128, &r->dwChangeCount, 4);
    NKRESULT hr = Stream_WriteExact(s, header, sizeof header);
    if (NK_SUCCEEDED(hr))
        hr = WriteGuides(s, r->pVerticalGuides);
    if (NK_SUCCEEDED(hr))
        hr = WriteGuides(s, r->pHorizontalGuides);
    const uint32_t lists = r->pLists ? static_cast<uint32_t>(r->pLists->nCount) : 0;
    if (NK_SUCCEEDED(hr))
        hr = Stream_WriteExact(s, &lists, 4);
    for (uint32_t j = 0; j < lists && NK_SUCCEEDED(hr); ++j) {
        const tNKLIST* keys = ListAt(r, static_cast<int32_t>(j));
        const uint32_t count = keys ? static_cast<uint32_t>(keys->nCount) : 0;
        hr = Stream_WriteExact(s, &count, 4);
        for (uint32_t k = 0; k < count && NK_SUCCEEDED(hr); ++k) {
            const uint8_t* key = static_cast<const uint8_t*>(NkList_GetItemAddress(keys, static_cast<int32_t>(k)));
            uint32_t stored;
            std::memcpy(&stored, key, 4);
            // The key's own length decides how much is written, capped at the item size so that no
            // bytes past the item are read. For loaded keys this leaves out the 8 extra bytes.
            hr = Stream_WriteExact(s, key, std::min<uint32_t>(stored, static_cast<uint32_t>(keys->nItemSize)));
        }
    }
    return hr;
}

// Makes a deep copy of a present record. A source that is not present gives NK_S_FALSE and leaves
// the destination as it was. After a failure the destination holds a partial copy, which it owns.
NKRESULT EventMotion_Copy(tEVENTMOTION* d, const tEVENTMOTION* s)
{
    if (!d || !s)
        return NK_E_INVALIDARG;
    if (!(s->dwFlags & EMF_PRESENT))
        return NK_S_FALSE;
    // Must come before DestroyLists, which would otherwise free the very lists about to be copied.
    if (d == s)
        return NK_S_OK;
    DestroyLists(d);
    std::memset(d, 0, sizeof(*d));
    d->dwReserved = s->dwReserved;
    d->fViewZoom = s->fViewZoom;
    d->fViewX = s->fViewX;
    d->fViewY = s->fViewY;
    d->nViewWidth = s->nViewWidth;
    d->nViewHeight = s->nViewHeight;
    d->baseBox = s->baseBox;
    d->dPixelAspect = s->dPixelAspect;
    d->dwFlags = s->dwFlags;
    d->dwOptions = s->dwOptions;
    d->fGrid = s->fGrid;
    // The copy names the source's owner, so a caller that copies to another event or track has to
    // set this itself. The edit position and the change count are not copied and stay zero.
    d->pOwner = s->pOwner;
    d->nCurrentList = s->nCurrentList;
    NKRESULT hr = NK_S_OK;
    for (int side = 0; side < 2 && NK_SUCCEEDED(hr); ++side) {
        const tNKLIST* from = side ? s->pHorizontalGuides : s->pVerticalGuides;
        tNKLIST** to = side ? &d->pHorizontalGuides : &d->pVerticalGuides;
        for (int32_t i = 0; from && i < from->nCount && NK_SUCCEEDED(hr); ++i)
            hr = Append(to, sizeof(tEVENTMOTIONGUIDE), NkList_GetItemAddress(from, i));
    }
    if (NK_SUCCEEDED(hr) && s->pLists) {
        hr = NkList_CreateExZ(&d->pLists, sizeof(tNKLIST*), 4, 4, 0, 0, nullptr, nullptr);
        for (int32_t i = 0; NK_SUCCEEDED(hr) && i < s->pLists->nCount; ++i) {
            // A missing source list still gets an empty one in the copy, because a list's index in
            // the table decides its key type.
            const tNKLIST* from = ListAt(s, i);
            tNKLIST* keys = nullptr;
            hr = NkList_CreateExZ(&keys, static_cast<int32_t>(KeyBytes(i) + 8), 4, 16, NKLIST_ZEROFILL, 0, nullptr,
                                  nullptr);
            if (NK_FAILED(hr))
                break;
            if (NK_FAILED(hr = NkList_InsertList(d->pLists, -1, &keys, 1))) {
                NkList_Destroy(keys);
                break;
            }
            for (int32_t k = 0; from && k < from->nCount && NK_SUCCEEDED(hr); ++k)
                hr = NkList_InsertList(keys, -1, NkList_GetItemAddress(from, k), 1);
        }
    }
    return hr;
}

// Does nothing to a record without an owner. With lock set, the lock is taken on the current
// project, so a caller already working under it passes 0.
NKRESULT EventMotion_Clear(tEVENTMOTION* r, int lock)
{
    if (!r || !r->pOwner)
        return NK_S_OK;
    CProjectLock guard(lock ? g_CurrentProject : nullptr, 1);
    // The lists are the record's own whatever its owner: freed, not dropped.
    DestroyLists(r);
    std::memset(r, 0, sizeof(*r));
    return NK_S_OK;
}

// Shadow and glow go by their off flags alone, without a look at their keys. Position needs two or
// more keys, or a single key whose box differs from the base box.
int EventMotion_IsActive(const tEVENTMOTION* r, int32_t list)
{
    if (!r || !(r->dwFlags & EMF_PRESENT))
        return 0;
    if (list == EMLIST_SHADOW)
        return (r->dwFlags & EMF_SHADOWOFF) ? 0 : 1;
    if (list == EMLIST_GLOW)
        return (r->dwFlags & EMF_GLOWOFF) ? 0 : 1;
    if (list != EMLIST_POSITION)
        return 0;
    const tNKLIST* keys = ListAt(r, 0);
    if (!keys || keys->nCount == 0)
        return 0;
    if (keys->nCount >= 2)
        return 1;
    uint8_t base[EVENTMOTION_BOX_BYTES];
    BoxToBytes(r->baseBox, base);
    // The boxes are compared byte by byte, so even 0.0 against -0.0 counts as a difference.
    return std::memcmp(EventMotion_PositionKey(keys, 0)->abBox, base, sizeof base) != 0 ? 1 : 0;
}

// A negative index means the record's current list. That number may come from a stream; ListAt
// checks its range.
tNKLIST* EventMotion_GetKeyList(const tEVENTMOTION* r, int32_t list)
{
    if (!r)
        return nullptr;
    if (list < 0)
        list = r->nCurrentList;
    return ListAt(r, list);
}

NKRESULT EventMotion_ScaleKeyframeTimes(tEVENTMOTION* r, double factor)
{
    if (!r || factor == 0.0 || !std::isfinite(factor))
        return NK_E_INVALIDARG;
    for (int32_t j = 0; ListAt(r, j); ++j) {
        tNKLIST* keys = ListAt(r, j);
        const int32_t n = keys->nCount;
        // Keys move in the order in which none passes a neighbour that has not moved yet.
        for (int32_t step = 0; step < n; ++step) {
            // With keys at 100 and 200 and a factor of 2, the last goes first: 200 to 400, then
            // 100 to 200. In the other order the first key would be held at 199 by its neighbour.
            const int32_t i = factor < 1.0 ? step : n - 1 - step;
            const auto* key = static_cast<const tEVENTMOTIONKEY*>(NkList_GetItemAddress(keys, i));
            const double t = static_cast<double>(key->nTime) * factor;
            // Converting a double outside the 64-bit range is undefined, so such products are
            // replaced first. Half the limit leaves room for the gap that EventMotion_MoveKeyTime
            // adds.
            const int64_t time = t >= 9.2e18 ? INT64_MAX / 2 : t <= -9.2e18 ? INT64_MIN / 2 : static_cast<int64_t>(t);
            EventMotion_MoveKeyTime(r, 0, nullptr, j, i, time, 1, 0);
        }
    }
    ModelHook_TrackViewInvalidateAll();
    return NK_S_OK;
}

// Moves one key and returns its index afterwards, which can differ from i, or -1 when there is no
// such key or no memory. A limit of 0 or less sets no bounds on the time.
int32_t EventMotion_MoveKeyTime(tEVENTMOTION* r, int64_t limit, void*, int32_t list, int32_t i, int64_t t,
                                int64_t gap, int notify)
{
    tNKLIST* keys = r ? ListAt(r, list) : nullptr;
    if (!keys || i < 0 || i >= keys->nCount)
        return -1;
    auto timeOf = [&](int32_t k) { return static_cast<const tEVENTMOTIONKEY*>(NkList_GetItemAddress(keys, k))->nTime; };
    if (limit > 0)
        t = std::clamp<int64_t>(t, 0, limit);
    const int64_t prev = i > 0 ? timeOf(i - 1) : -gap;
    const int64_t next = i + 1 < keys->nCount ? timeOf(i + 1) : std::max(limit + gap, t + gap);
    int32_t index = i;
    {
        CProjectLock lock(g_CurrentProject, 1);
        if (prev - gap <= t && t <= next + gap) {
            auto* key = static_cast<tEVENTMOTIONKEY*>(NkList_GetItemAddress(keys, i));
            // Within a gap of its neighbours' times the key keeps its place and is held a gap away
            // from them. Between 100 and 200 with a gap of 10, a time of 95 becomes 110 and 205
            // becomes 190; 50 goes to the other branch.
            key->nTime = t < prev + gap ? prev + gap : std::min(t, next - gap);
        } else {
            alignas(8) uint8_t copy[EVENTMOTION_FXKEY_BYTES + 8];
            std::memcpy(copy, NkList_GetItemAddress(keys, i), static_cast<size_t>(keys->nItemSize));
            reinterpret_cast<tEVENTMOTIONKEY*>(copy)->nTime = t;
            // Placed before the first later key; the old one goes only once the copy is in.
            int32_t at = keys->nCount;
            for (int32_t k = 0; k < keys->nCount; ++k)
                if (k != i && timeOf(k) > t) {
                    at = k;
                    break;
                }
            if (NK_FAILED(NkList_InsertList(keys, at, copy, 1)))
                return -1;
            // An insertion at or before i has pushed the old key to i + 1; one after i leaves it
            // at i, and the deletion then shifts the copy down. Moving index 1 of 0, 100, 200, 300
            // to 250 inserts at 3, deletes 1 and returns 2.
            NkList_DeleteList(keys, at <= i ? i + 1 : i, 1, 0);
            index = at > i ? at - 1 : at;
        }
    }
    if (notify)
        Model_OrChanges(g_CurrentProject, kChangedMotion);
    ModelHook_TrackViewInvalidateAll();
    return index;
}

// Makes the base box an upright w by h rectangle from the origin and scales the position keys by
// the ratio of new to old size. From 720 x 480 to 1440 x 1080 the factors are 2 and 2.25.
void EventMotion_RescaleToFrameSize(tEVENTMOTION* r, int32_t w, int32_t h, double aspect)
{
    if (!r || !(r->dwFlags & EMF_PRESENT))
        return;
    // The old size has to be taken before the base box is overwritten below.
    const double bw = PanCropBox_GetWidth(&r->baseBox), bh = PanCropBox_GetHeight(&r->baseBox);
    const bool scalable = bw != 0.0 && bh != 0.0 && std::isfinite(bw) && std::isfinite(bh);
    const float sx = scalable ? static_cast<float>(w / bw) : 1.0f, sy = scalable ? static_cast<float>(h / bh) : 1.0f;
    if (aspect != 0.0)
        r->dPixelAspect = aspect;
    tPANCROPBOX base = {};
    base.corner[1].x = static_cast<float>(w);
    base.corner[2].x = static_cast<float>(w);
    base.corner[2].y = static_cast<float>(h);
    base.corner[3].y = static_cast<float>(h);
    base.centre.x = w * 0.5f;
    base.centre.y = h * 0.5f;
    r->baseBox = base;
    tNKLIST* keys = ListAt(r, EMLIST_POSITION);
    // Without a base size the keys cannot be rebased: they stay where they are.
    if (!keys || !scalable)
        return;
    for (int32_t i = 0; i < keys->nCount; ++i) {
        auto* key = static_cast<tEVENTMOTIONKEY*>(NkList_GetItemAddress(keys, i));
        tPANCROPBOX box = BoxFromBytes(key->abBox);
        const double a = box.angle;
        // The box is turned upright before scaling and turned back after it: unequal factors
        // applied to a rotated rectangle would shear it.
        if (a != 0.0)
            PanCropBox_Rotate(&box, &box, -a, nullptr);
        for (tPANCROPPOINT* p : {&box.corner[0], &box.corner[1], &box.corner[2], &box.corner[3], &box.centre}) {
            p->x *= sx;
            p->y *= sy;
        }
        if (a != 0.0)
            PanCropBox_Rotate(&box, &box, a, nullptr);
        // Set outright, so the key keeps exactly its former angle after the two rotations.
        box.angle = a;
        BoxToBytes(box, key->abBox);
    }
}

NKRESULT EventMotion_OffsetAndClip(tEVENTMOTION*, int64_t, int64_t, int64_t)
{
    return NK_S_OK;
}

// Relies on the owner beginning with a 32-bit kind, as SlotOf does.
void* EventMotion_OwnerEvent(const tEVENTMOTION* r)
{
    if (!r || !r->pOwner || *static_cast<const int32_t*>(r->pOwner) != OBJKIND_EVENT)
        return nullptr;
    return r->pOwner;
}

const tEVENTMOTIONKEY* EventMotion_PositionKey(const tNKLIST* list, int32_t index)
{
    return static_cast<const tEVENTMOTIONKEY*>(NkList_GetItemAddress(list, index));
}

void EventMotion_GetKeyBox(const tEVENTMOTIONKEY* key, tPANCROPBOX* box)
{
    *box = BoxFromBytes(key->abBox);
}

namespace {

// Returns the address of the owner's record pointer, so that EventMotion_Of can fill it and
// EventMotion_Free can clear it. Null for other kinds, for owners that are not video, and for a
// video event without video properties.
void** SlotOf(void* owner)
{
    if (!owner)
        return nullptr;
    const int32_t kind = *static_cast<int32_t*>(owner);
    if (kind == OBJKIND_EVENT) {
        tEVENT* e = static_cast<tEVENT*>(owner);
        return e->nType == TRACKTYPE_VIDEO && e->props.pVideo ? &e->props.pVideo->pMotion : nullptr;
    }
    if (kind == OBJKIND_TRACK) {
        tTRACK* t = static_cast<tTRACK*>(owner);
        return t->nType == TRACKTYPE_VIDEO ? &t->block.video.pMotion : nullptr;
    }
    return nullptr;
}

} // namespace

// Does not set the new record's owner; EventMotion_Load does that, and EventMotion_Clear passes
// over a record until it has one.
tEVENTMOTION* EventMotion_Of(void* owner, int create)
{
    void** slot = SlotOf(owner);
    if (!slot)
        return nullptr;
    if (!*slot && create)
        *slot = Model_AllocRecord<tEVENTMOTION>();
    return static_cast<tEVENTMOTION*>(*slot);
}

void EventMotion_Free(void* owner)
{
    void** slot = SlotOf(owner);
    if (!slot || !*slot)
        return;
    // Works from the slot and frees the lists directly, so a record whose owner was not set is
    // released too.
    tEVENTMOTION* r = static_cast<tEVENTMOTION*>(*slot);
    *slot = nullptr;
    DestroyLists(r);
    Mem_Free(r);
}
