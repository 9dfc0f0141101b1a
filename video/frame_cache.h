// The frame caches of a render context: a pool of frame buffers of one pixel type and size that
// doubles as a cache of rendered frames found again by their render keys. When the byte budget is
// spent, a victim is chosen at random with weights that keep the frames the loop still needs.
//
// Threading: a cache belongs to a render context and is used only while that context is held, by
// the thread rendering into it or by the thread configuring the context. It has no lock of its own.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <vector>

#include "result.h"

struct tFRAMECACHEENTRY;

// Gives an entry back: release(entry, value 1, value 2).
typedef void (*PFNFRAMERELEASE)(tFRAMECACHEENTRY* entry, void* value1, void* value2);

// Entry flags.
enum : uint32_t {
    FRAMEF_SHARED      = 0x1,   // the pixels belong to someone else or are cached: copy before writing
    FRAMEF_TRANSPARENT = 0x2,
    FRAMEF_EXTERNAL    = 0x4,   // never converted, composed or cached
};

// What a stored frame is.
enum : int32_t {
    FRAMEKIND_NONE   = 0,
    FRAMEKIND_OUTPUT = 1,
    FRAMEKIND_SAMPLE = 2,
};

// Cache flags.
enum : uint32_t {
    FRAMECACHE_ENABLED  = 0x1,
    FRAMECACHE_RAMBUILD = 0x2,
};

struct tFRAMECACHEENTRY {
    BITMAPINFOHEADER* dib;            // null for entries without own pixels
    uint8_t           header[1064];   // a wrapped frame's header and colours
    uint8_t*          bits;           // null: behind the header
    int32_t           stride;         // 0: from the header; negative: bottom-up rows
    uint32_t          flags;          // FRAMEF_*
    int32_t           useCount;
    uint32_t          key;
    int32_t           hits;
    uint32_t          storedAt;       // milliseconds
    int64_t           position;       // 100-ns
    int32_t           kind;           // FRAMEKIND_*
    PFNFRAMERELEASE   release;
    void*             releaseValue1;
    void*             releaseValue2;
};

// Why the last acquisition could not give a frame.
struct tFRAMEALLOCFAILURE {
    NKRESULT hr;
    uint32_t stack[32];
    int32_t  width;
    int32_t  height;
    int32_t  entries;
    NKRESULT reported;   // the code last reported
};

struct tFRAMECACHE {
    int32_t                         maxEntries;
    std::vector<tFRAMECACHEENTRY*>* entries;     // creation order
    int32_t                         pixelType;
    int32_t                         width;
    int32_t                         height;
    PFNFRAMERELEASE                 release;
    uint64_t                        byteLimit;
    uint64_t                        bytesUsed;
    int32_t                         loopActive;
    int64_t                         loopStart;
    int64_t                         loopLength;
    int64_t                         position;
    uint32_t                        flags;       // FRAMECACHE_*
    uint32_t                        budget;      // the RAM budget it was configured with
};

// Bits per pixel of a pixel type (24, 32 or 128); 0 for a type without a size.
int32_t FramePixel_GetBits(int32_t pixelType);
// Bytes of one frame of the type and size: rows rounded up to 4 bytes.
uint64_t FrameCache_FrameBytes(int32_t pixelType, int32_t width, int32_t height);
// A bottom-up DIB of the type and size with its pixels behind the header, zero-filled; null when
// memory is short or the size is not one.
BITMAPINFOHEADER* FrameDib_Alloc(int32_t pixelType, int32_t width, int32_t height);
void FrameDib_Free(BITMAPINFOHEADER* dib);
// The pixel type a header describes (24, 27/28 for 32-bit, 32 for four floats); 0 for others.
int32_t FrameDib_GetPixelType(const BITMAPINFOHEADER* header);

// The header, first pixel row in memory and stride of an entry's frame.
const BITMAPINFOHEADER* FrameEntry_GetHeader(const tFRAMECACHEENTRY* entry);
uint8_t* FrameEntry_GetBits(const tFRAMECACHEENTRY* entry);
int32_t FrameEntry_GetStride(const tFRAMECACHEENTRY* entry);
// Address of the frame's last row (the first in memory of a bottom-up frame).
uint8_t* Dib_GetLastRow(const BITMAPINFOHEADER* header, uint8_t* bits, int32_t stride);
// Gives the entry back through its release callback (a use is dropped when there is none).
void FrameEntry_Release(tFRAMECACHEENTRY* entry);

NKRESULT FrameCache_Configure(tFRAMECACHE* cache, int32_t createNow, int32_t maxEntries, int32_t pixelType,
                              int32_t width, int32_t height, uint32_t ramBudget, PFNFRAMERELEASE release);
void FrameCache_Free(tFRAMECACHE* cache);
NKRESULT FrameCache_Resize(tFRAMECACHE* cache, int32_t width, int32_t height);
tFRAMECACHEENTRY* FrameCache_AcquireEntry(tFRAMECACHE* cache, int addUse, tFRAMEALLOCFAILURE* failure);
// A fresh entry holding the source's pixels (converted); the source is given back.
tFRAMECACHEENTRY* FrameCache_CopyToNewEntry(tFRAMECACHE* cache, tFRAMECACHEENTRY* source, const RECT* rect,
                                            tFRAMEALLOCFAILURE* failure);
tFRAMECACHEENTRY* FrameCache_FindByKey(tFRAMECACHE* cache, int addUse, uint32_t key);
void FrameCache_Store(tFRAMECACHE* cache, tFRAMECACHEENTRY* entry, uint32_t key, int32_t ignored, int64_t position,
                      int32_t kind);
void FrameCache_SetPosition(tFRAMECACHE* cache, int64_t position);
void FrameCache_SetLoopRange(tFRAMECACHE* cache, int32_t loopActive, int64_t start, int64_t length, int32_t build);
int32_t FrameCache_ProbeRoom(tFRAMECACHE* cache, int64_t position, int32_t count, int32_t* victimsInRange);
void FrameCache_DropAll(tFRAMECACHE* cache);
tFRAMECACHEENTRY* FrameCache_FindInUse(tFRAMECACHE* cache);
int32_t FrameCache_GetEntryCount(const tFRAMECACHE* cache);
// Chooses a victim among the given-back stored frames; unless peeking it drops its frame.
tFRAMECACHEENTRY* FrameCache_PickVictim(tFRAMECACHE* cache, int peek);
uint64_t FrameCache_Weight(const tFRAMECACHE* cache, const tFRAMECACHEENTRY* entry);
