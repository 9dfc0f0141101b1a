/*
 * Keeps entries in one vector and searches it linearly for free buffers, stored frames and
 * victims. An entry's useCount and kind give its state: free (0 and FRAMEKIND_NONE), held, or
 * stored and idle, and just the idle stored ones can be evicted. The usual path is to configure
 * the cache, acquire an entry, fill it, store it under a key and release it, after which lookups
 * can find it until it is dropped. The loop range and position steer the eviction weights, while
 * bytesUsed against byteLimit decides between evicting and allocating.
 */
#include "video/frame_cache.h"

#include "framework/mem.h"
#include "video/video_pixels.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

namespace {

// Free for reuse: no holder and no stored frame.
bool IsFree(const tFRAMECACHEENTRY* e)
{
    return e->useCount == 0 && e->kind == FRAMEKIND_NONE;
}

bool HasSize(const tFRAMECACHE* c)
{
    return c->width >= 1 && c->height >= 1;
}

void DropFrame(tFRAMECACHEENTRY* e)
{
    e->kind = FRAMEKIND_NONE;
    e->key = 0;
    e->hits = 0;
    e->position = 0;
}

// GetTickCount wraps to 0 after about 49.7 days, so a larger storedAt does not prove a later
// store.
uint32_t NowMs()
{
    return static_cast<uint32_t>(GetTickCount());
}

// A new entry of the cache's format appended to its list; null when memory is short.
tFRAMECACHEENTRY* NewEntry(tFRAMECACHE* c)
{
    // Only release and dib are set below. The new entry counts as free because its useCount and
    // kind are zero, so this relies on Mem_Alloc handing out zeroed memory.
    auto* e = static_cast<tFRAMECACHEENTRY*>(Mem_Alloc(sizeof(tFRAMECACHEENTRY)));
    if (!e)
        return nullptr;
    e->release = c->release;
    if (HasSize(c)) {
        e->dib = FrameDib_Alloc(c->pixelType, c->width, c->height);
        if (!e->dib) {
            Mem_Free(e);
            return nullptr;
        }
    }
    try {
        c->entries->push_back(e);
    } catch (const std::bad_alloc&) {
        FrameDib_Free(e->dib);
        Mem_Free(e);
        return nullptr;
    }
    // Counted only once the entry is in the list, so the failure paths above leave bytesUsed
    // alone. FrameCache_Free subtracts the same amount per entry.
    if (HasSize(c))
        c->bytesUsed += FrameCache_FrameBytes(c->pixelType, c->width, c->height);
    return e;
}

tFRAMECACHEENTRY* FirstFree(tFRAMECACHE* c)
{
    for (tFRAMECACHEENTRY* e : *c->entries)
        if (IsFree(e))
            return e;
    return nullptr;
}

// The 32 words at the top of this thread's stack, when they can be read.
void CopyStackTop(uint32_t out[32])
{
    memset(out, 0, 32 * sizeof(uint32_t));
    const uintptr_t sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    MEMORY_BASIC_INFORMATION mbi;
    if (VirtualQuery(reinterpret_cast<const void*>(sp), &mbi, sizeof(mbi)) != sizeof(mbi) || mbi.State != MEM_COMMIT)
        return;
    const uintptr_t end = reinterpret_cast<uintptr_t>(mbi.BaseAddress) + mbi.RegionSize;
    // 32 words are 128 bytes; they are copied only if all of them lie in the committed region,
    // otherwise the output stays zero.
    if (sp + 128 <= end)
        for (int i = 0; i < 32; ++i)
            out[i] = reinterpret_cast<const volatile uint32_t*>(sp)[i];
}

} // namespace

int32_t FramePixel_GetBits(int32_t pixelType)
{
    switch (pixelType) {
    case 24: return 24;
    case 32: return 128;
    case 25: case 27: case 28: case 29: case 31: return 32;
    default: return 0;
    }
}

uint64_t FrameCache_FrameBytes(int32_t pixelType, int32_t width, int32_t height)
{
    if (width < 1 || height < 1)
        return 0;
    // Computed in 64 bits so that large sizes do not overflow. Type 24 at width 5 gives 24 * 5 / 8
    // = 15 bytes, and (15 + 3) & ~3 = 16 per row.
    uint64_t row = (static_cast<uint64_t>(FramePixel_GetBits(pixelType)) * static_cast<uint64_t>(width) / 8 + 3) & ~3ull;
    return row * static_cast<uint64_t>(height);
}

BITMAPINFOHEADER* FrameDib_Alloc(int32_t pixelType, int32_t width, int32_t height)
{
    const int32_t bits = FramePixel_GetBits(pixelType);
    if (!bits || width < 1 || height < 1 || width > 32768 || height > 32768)
        return nullptr;
    const uint64_t bytes = FrameCache_FrameBytes(pixelType, width, height);
    // The limit is inclusive: 8192 x 8192 at 128 bits is exactly 0x40000000 bytes and passes. It
    // also keeps the size within the 32 bits of biSizeImage.
    if (bytes > 0x40000000ull)
        return nullptr;
    auto* h = static_cast<BITMAPINFOHEADER*>(Mem_Alloc(sizeof(BITMAPINFOHEADER) + static_cast<size_t>(bytes)));
    if (!h)
        return nullptr;
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = static_cast<WORD>(bits);
    h->biCompression = pixelType == 32 ? 0x34464B4Eu : BI_RGB;
    h->biSizeImage = static_cast<DWORD>(bytes);
    return h;
}

void FrameDib_Free(BITMAPINFOHEADER* dib)
{
    Mem_Free(dib);
}

// Only the bit count is read, so the 32-bit types cannot be told apart: a DIB allocated as type 27
// comes back as 28.
int32_t FrameDib_GetPixelType(const BITMAPINFOHEADER* h)
{
    if (!h)
        return 0;
    switch (h->biBitCount) {
    case 24: return 24;
    case 32: return 28;
    case 128: return 32;
    default: return 0;
    }
}

const BITMAPINFOHEADER* FrameEntry_GetHeader(const tFRAMECACHEENTRY* e)
{
    if (!e)
        return nullptr;
    if (e->dib)
        return e->dib;
    return reinterpret_cast<const BITMAPINFOHEADER*>(e->header);
}

// An explicit bits pointer wins even when the entry has a dib. An entry with neither yields null.
uint8_t* FrameEntry_GetBits(const tFRAMECACHEENTRY* e)
{
    if (!e)
        return nullptr;
    if (e->bits)
        return e->bits;
    if (!e->dib)
        return nullptr;
    return reinterpret_cast<uint8_t*>(e->dib) + e->dib->biSize;
}

int32_t FrameEntry_GetStride(const tFRAMECACHEENTRY* e)
{
    return e ? e->stride : 0;
}

uint8_t* Dib_GetLastRow(const BITMAPINFOHEADER* h, uint8_t* bits, int32_t stride)
{
    if (!h)
        return nullptr;
    const int32_t height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
    if (!bits)
        bits = reinterpret_cast<uint8_t*>(const_cast<BITMAPINFOHEADER*>(h)) + h->biSize;
    // Rows are padded to 4 bytes: width 5 at 24 bits gives (120 + 31) / 32 * 4 = 16. A negative
    // stride passes through and makes the result lie before bits.
    if (stride == 0)
        stride = ((h->biWidth * h->biBitCount + 31) / 32) * 4;
    return bits + static_cast<intptr_t>(stride) * (height - 1);
}

void FrameEntry_Release(tFRAMECACHEENTRY* e)
{
    if (!e)
        return;
    // With a callback, useCount is not touched here, so ending the use is up to the callback.
    // Without one the count stops at 0, and a surplus release does not make it negative.
    if (e->release)
        e->release(e, e->releaseValue1, e->releaseValue2);
    else if (e->useCount > 0)
        --e->useCount;
}

NKRESULT FrameCache_Configure(tFRAMECACHE* c, int32_t createNow, int32_t maxEntries, int32_t pixelType, int32_t width,
                              int32_t height, uint32_t ramBudget, PFNFRAMERELEASE release)
{
    if (!c)
        return NK_E_POINTER;
    // Whatever the struct held is overwritten, not freed. A cache that already has entries must go
    // through FrameCache_Free first, as FrameCache_Resize does.
    memset(c, 0, sizeof(*c));
    c->maxEntries = maxEntries;
    c->pixelType = pixelType;
    c->width = width;
    c->height = height;
    c->release = release;
    c->budget = ramBudget;
    // Without a size or a budget the cache stays a plain buffer pool: FrameCache_Store then
    // ignores frames, so lookups find nothing.
    if (HasSize(c) && ramBudget != 0) {
        c->flags |= FRAMECACHE_ENABLED;
        // maxEntries only adds to the byte limit and does not cap the entry count. At 1920 x 1080,
        // type 28, a frame takes 8294400 bytes, so 4 entries and a budget of 100000000 give a
        // limit of 133177600.
        c->byteLimit = ramBudget + static_cast<uint64_t>(std::max(maxEntries, 0)) *
                                       FrameCache_FrameBytes(pixelType, width, height);
    }
    // Before the first FrameCache_SetPosition, -1 keeps every frame with a position of 0 or more
    // from counting as already built in FrameCache_Weight.
    c->position = -1;
    // The vector is held by pointer because the struct is cleared with memset, which would corrupt
    // a vector member.
    c->entries = new (std::nothrow) std::vector<tFRAMECACHEENTRY*>();
    if (!c->entries) {
        memset(c, 0, sizeof(*c));
        return NK_E_OUTOFMEMORY;
    }
    for (int32_t i = 0; i < createNow; ++i) {
        if (!NewEntry(c)) {
            FrameCache_Free(c);
            return NK_E_OUTOFMEMORY;
        }
    }
    return NK_S_OK;
}

// Entries are freed whatever their useCount, so pointers still held elsewhere dangle afterwards.
// FrameCache_FindInUse tells whether such a holder remains.
void FrameCache_Free(tFRAMECACHE* c)
{
    if (!c)
        return;
    if (c->entries) {
        for (size_t i = c->entries->size(); i-- > 0;) {
            tFRAMECACHEENTRY* e = (*c->entries)[i];
            if (e->dib && HasSize(c)) {
                FrameDib_Free(e->dib);
                c->bytesUsed -= FrameCache_FrameBytes(c->pixelType, c->width, c->height);
            }
            Mem_Free(e);
        }
        delete c->entries;
    }
    memset(c, 0, sizeof(*c));
}

NKRESULT FrameCache_Resize(tFRAMECACHE* c, int32_t width, int32_t height)
{
    if (!c)
        return NK_E_POINTER;
    // The settings are copied out first because FrameCache_Free zeroes the struct. Stored frames,
    // position and loop range are lost, and entries are made again on demand.
    const int32_t maxEntries = c->maxEntries, type = c->pixelType;
    const uint32_t budget = c->budget;
    PFNFRAMERELEASE release = c->release;
    FrameCache_Free(c);
    return FrameCache_Configure(c, 0, maxEntries, type, width, height, budget, release);
}

int32_t FrameCache_GetEntryCount(const tFRAMECACHE* c)
{
    return c && c->entries ? static_cast<int32_t>(c->entries->size()) : 0;
}

// The heavier an entry, the likelier its eviction. One hit gives 10000 and four give 2500; hits of
// 0 count as 1 to avoid dividing by zero.
uint64_t FrameCache_Weight(const tFRAMECACHE* c, const tFRAMECACHEENTRY* e)
{
    uint64_t w = 10000 / static_cast<uint64_t>(std::max(e->hits, 1));
    w = std::max<uint64_t>(w, 1);
    if (c->loopActive) {
        if (c->flags & FRAMECACHE_RAMBUILD) {
            if (e->position >= 0) {
                // During a RAM build, frames from the loop start up to the current position drop
                // to 1 and are nearly never picked. The others rise to as much as 10000 * 100000,
                // which is just the upper clamp.
                if (c->loopStart <= e->position && e->position <= c->position)
                    w = 1;
                else
                    w *= 100000;
            }
        } else if (e->position < c->loopStart || e->position > c->loopStart + c->loopLength) {
            // In ordinary looping, frames outside the range, whose two ends both count as inside,
            // become fifty times likelier to go: 10000 becomes 500000.
            w *= 50;
        }
    }
    return std::clamp<uint64_t>(w, 1, 1000000000ull);
}

tFRAMECACHEENTRY* FrameCache_PickVictim(tFRAMECACHE* c, int peek)
{
    if (!c || !c->entries)
        return nullptr;
    uint64_t total = 0;
    for (tFRAMECACHEENTRY* e : *c->entries)
        if (e->useCount == 0 && e->kind != FRAMEKIND_NONE)
            total += FrameCache_Weight(c, e);
    if (total == 0)
        return nullptr;
    const uint64_t R = (static_cast<uint64_t>(static_cast<uint32_t>(rand())) << 32) | static_cast<uint32_t>(rand());
    // r is below total, and the running sum ends at total, so the walk below must find an entry.
    // With weights 10000 and 500000, an r of 10001 passes the first entry and takes the second.
    const uint64_t r = R % total;
    uint64_t sum = 0;
    for (tFRAMECACHEENTRY* e : *c->entries) {
        if (e->useCount != 0 || e->kind == FRAMEKIND_NONE)
            continue;
        sum += FrameCache_Weight(c, e);
        if (sum >= r) {
            // A dropped entry is free but not yet held, so the caller must raise useCount before
            // anything else searches for a free one. Peeking leaves the frame in place.
            if (!peek)
                DropFrame(e);
            return e;
        }
    }
    return nullptr;
}

// Tries a free entry, then a victim if the limit is reached, then a new allocation. A reused entry
// keeps its old pixels and flags, and with addUse 0 it stays free for the next call to return.
tFRAMECACHEENTRY* FrameCache_AcquireEntry(tFRAMECACHE* c, int addUse, tFRAMEALLOCFAILURE* failure)
{
    if (!c || !c->entries)
        return nullptr;
    // The new frame is not counted in, so the limit can be passed by part of a frame. With a limit
    // of 133177600, 16 frames of 8294400 bytes still allow a 17th, and eviction starts after that.
    const bool evict = !(c->flags & FRAMECACHE_ENABLED) || c->bytesUsed >= c->byteLimit;
    tFRAMECACHEENTRY* e = FirstFree(c);
    if (!e && evict)
        e = FrameCache_PickVictim(c, 0);
    // Also reached at the limit when all entries are held: the pool then grows past its budget
    // instead of failing.
    if (!e) {
        NewEntry(c);   // a failed allocation is absorbed: a free entry or a victim is looked for
        e = FirstFree(c);
        if (!e)
            e = FrameCache_PickVictim(c, 0);
    }
    if (!e) {
        if (failure) {
            failure->hr = NK_E_OUTOFMEMORY;
            CopyStackTop(failure->stack);
            failure->width = c->width;
            failure->height = c->height;
            failure->entries = FrameCache_GetEntryCount(c);
        }
        return nullptr;
    }
    if (addUse)
        ++e->useCount;
    return e;
}

// When no entry can be had, null is returned before the source is released, so the caller still
// holds it. A null source just yields an acquired entry with nothing copied.
tFRAMECACHEENTRY* FrameCache_CopyToNewEntry(tFRAMECACHE* c, tFRAMECACHEENTRY* source, const RECT* rect,
                                            tFRAMEALLOCFAILURE* failure)
{
    tFRAMECACHEENTRY* e = FrameCache_AcquireEntry(c, 1, failure);
    if (!e)
        return nullptr;
    tPIXVIEW dst, src;
    if (source && PixView_FromDib(&dst, FrameEntry_GetHeader(e), FrameEntry_GetBits(e), e->stride) &&
        PixView_FromDib(&src, FrameEntry_GetHeader(source), FrameEntry_GetBits(source), source->stride)) {
        // One rectangle serves both sides, so pixels keep their place. By default it is the common
        // area: 1920 x 1080 and 1280 x 720 copy 1280 x 720.
        RECT r = rect ? *rect : RECT{0, 0, std::min(dst.width, src.width), std::min(dst.height, src.height)};
        Pixels_Copy(&dst, &r, &src, &r);
    }
    if (source) {
        // The flag must be read before the release, since the source may be reused once it is
        // given back.
        e->flags = (e->flags & ~FRAMEF_TRANSPARENT) | (source->flags & FRAMEF_TRANSPARENT);
        FrameEntry_Release(source);
    }
    return e;
}

tFRAMECACHEENTRY* FrameCache_FindByKey(tFRAMECACHE* c, int addUse, uint32_t key)
{
    if (!c || !c->entries)
        return nullptr;
    for (tFRAMECACHEENTRY* e : *c->entries) {
        // The kind test matters because DropFrame leaves key 0, which would otherwise match a
        // lookup of key 0. Held entries match too, so a frame can have several holders.
        if (e->kind != FRAMEKIND_NONE && e->key == key) {
            if (addUse)
                ++e->useCount;
            return e;
        }
    }
    return nullptr;
}

void FrameCache_Store(tFRAMECACHE* c, tFRAMECACHEENTRY* entry, uint32_t key, int32_t, int64_t position, int32_t kind)
{
    // An enabled cache has a list, because FrameCache_Configure clears the flags again when the
    // list cannot be made.
    if (!c || !entry || !(c->flags & FRAMECACHE_ENABLED))
        return;
    // An idle frame of the same kind and position is superseded, whatever its key. One still held
    // is left alone, so two frames can share a position for a while.
    for (tFRAMECACHEENTRY* e : *c->entries)
        if (e != entry && e->useCount == 0 && e->kind == kind && e->position == position)
            DropFrame(e);
    entry->key = key;
    entry->kind = kind;
    entry->hits = 1;
    entry->storedAt = NowMs();
    entry->position = position;
}

void FrameCache_SetPosition(tFRAMECACHE* c, int64_t position)
{
    if (c && (c->flags & FRAMECACHE_ENABLED))
        c->position = position;
}

void FrameCache_SetLoopRange(tFRAMECACHE* c, int32_t loopActive, int64_t start, int64_t length, int32_t build)
{
    if (!c || !(c->flags & FRAMECACHE_ENABLED))
        return;
    // A negative start or length keeps the earlier value, so the loop can be switched on or off
    // without restating its range.
    c->loopActive = loopActive;
    if (start >= 0)
        c->loopStart = start;
    if (length >= 0)
        c->loopLength = length;
    c->flags = build ? (c->flags | FRAMECACHE_RAMBUILD) : (c->flags & ~FRAMECACHE_RAMBUILD);
}

// Plays through count acquisitions without evicting or allocating, and returns how many stored
// frames they would cost. Victims are drawn at random, so repeated calls may differ.
int32_t FrameCache_ProbeRoom(tFRAMECACHE* c, int64_t position, int32_t count, int32_t* victimsInRange)
{
    if (victimsInRange)
        *victimsInRange = 0;
    if (!c || !(c->flags & FRAMECACHE_ENABLED))
        return 0;
    const int64_t saved = c->position;
    c->position = position;
    std::vector<tFRAMECACHEENTRY*> held;
    const uint64_t frameBytes = FrameCache_FrameBytes(c->pixelType, c->width, c->height);
    uint64_t extra = 0;
    int32_t evictions = 0, inRange = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (tFRAMECACHEENTRY* e = FirstFree(c)) {
            // Holding the entry keeps the next rounds from counting it again; the same is done
            // with victims, and all holds are undone after the loop.
            ++e->useCount;
            held.push_back(e);
        } else if (c->bytesUsed + extra + frameBytes < c->byteLimit) {
            extra += frameBytes;
        } else {
            tFRAMECACHEENTRY* v = FrameCache_PickVictim(c, 1);
            if (v) {
                ++evictions;
                ++v->useCount;
                held.push_back(v);
                // Counts victims from the stretch between loop start and probed position, the
                // frames a RAM build tries to keep.
                if (v->position >= c->loopStart && v->position <= position)
                    ++inRange;
            } else {
                // With nothing left to evict, FrameCache_AcquireEntry would allocate past the
                // limit, so this adds bytes and not an eviction.
                extra += frameBytes;
            }
        }
    }
    for (tFRAMECACHEENTRY* e : held)
        --e->useCount;
    c->position = saved;
    if (victimsInRange)
        *victimsInRange = inRange;
    return evictions;
}

// Only the stored frames are forgotten: the buffers stay allocated and bytesUsed is unchanged.
// Held entries keep their frame and can still be found by key.
void FrameCache_DropAll(tFRAMECACHE* c)
{
    if (!c || !c->entries)
        return;
    for (tFRAMECACHEENTRY* e : *c->entries)
        if (e->useCount == 0 && e->kind != FRAMEKIND_NONE)
            DropFrame(e);
}

tFRAMECACHEENTRY* FrameCache_FindInUse(tFRAMECACHE* c)
{
    if (!c || !c->entries)
        return nullptr;
    for (tFRAMECACHEENTRY* e : *c->entries)
        if (e->useCount > 0)
            return e;
    return nullptr;
}
