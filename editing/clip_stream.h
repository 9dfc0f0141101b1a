// The byte form of the timeline's clipboard, as it goes onto the Windows clipboard under the data
// format ("Zarn Tovin Data 5.0") for another window or another running Tovin: a 64-byte header
// item, then one item per copied event (a 140-byte record, its name, its envelope set, its takes
// and its property record in their project-file forms, and for a video event its effect chain and
// its fade-in and fade-out transitions). Little-endian throughout.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <stdint.h>

#include "result.h"

struct tPROJECT;
struct tTRACK;
struct tEVENT;
struct tMEDIA;
struct tENVELOPESET;

// The header item (kind 48) as it is written.
struct tCLIPHEADER {
    int32_t kind;          // 48
    int32_t content;       // 49 events; 50 one envelope range alone
    int32_t items;         // after the header
    int32_t lowestRow;
    int32_t rowSpan;
    int32_t motionRanges;  // video tracks' motion keys after the bus ranges, not counted in the items
    int64_t start;
    int64_t length;
    int32_t view;          // 1: copied from the timeline's events
    int32_t firstRow;
    int32_t mediaRefs;     // of the items, the media references after the rows (0 in older copies)
    int32_t wholeRows;     // 1
    int32_t column;
    int32_t busRanges;     // envelope ranges of bus rows and the video output after the items, not
                           // counted in them (older builds stop before them)
};
static_assert(sizeof(tCLIPHEADER) == 64, "the header item is 64 bytes");

// The fixed record of an event item (kind 49).
#pragma pack(push, 4)
struct tCLIPEVENTRECORD {
    int32_t  kind;
    int32_t  type;          // 2 audio, 3 video
    int32_t  fromTake;      // -1 for a clip made from a bare take
    int32_t  groupKey;      // -1 none
    int32_t  sourceRow;
    int32_t  zero1;
    uint32_t flags;
    int32_t  chains;        // 1: a video event's effect chain and its two transitions follow its properties
    int64_t  start;
    int64_t  length;
    int64_t  snapOffset;    // from the clip's start
    double   rate;
    uint8_t  fades[64];
    int32_t  activeTake;
    int32_t  takeCount;
    uint32_t nameBytes;     // with the terminator; 0 without a name
};
#pragma pack(pop)
static_assert(sizeof(tCLIPEVENTRECORD) == 140, "the event record is 140 bytes");

// A media the copied takes show (kind 51): for generated media what another project or program
// needs to make one that draws the same, since its path names only its generator and an instance
// number; for a file the frame rate the user gave it. The path and the generator's settings follow
// the record.
#pragma pack(push, 4)
struct tCLIPMEDIAREF {
    int32_t  kind;
    uint32_t flags;         // 2: generated media; 1: a file's confirmed frame rate
    double   frameRate;     // flag 1
    int64_t  length;
    int32_t  width, height;
    uint32_t pathBytes;     // with the terminator
    uint32_t settingsBytes;
};
#pragma pack(pop)
static_assert(sizeof(tCLIPMEDIAREF) == 40, "the media reference record is 40 bytes");

// The registered number of the data format.
UINT ClipStream_DataFormat();

[[nodiscard]] NKRESULT ClipStream_WriteHeader(IStream* stream, const tCLIPHEADER& header);
// An event lying in its clip row; its start is taken relative to the origin. On failure the stream
// is back where the item began.
[[nodiscard]] NKRESULT ClipStream_WriteEvent(IStream* stream, tEVENT* event, int64_t origin, int32_t sourceRow,
                                             int32_t groupKey);

// A clip row's envelope points (the holder's set, its times from the origin) as an envelope-range
// item (kind 50).
[[nodiscard]] NKRESULT ClipStream_WriteEnvelopeRange(IStream* stream, tTRACK* holder, int64_t origin, int64_t length,
                                                     int32_t sourceRow);
// An envelope range of a bus row (owner 2: the strip's index and kind) or of the video output
// (owner 3, index 0): the set's points, their times from the origin, as a kind-50 item with flag 1.
[[nodiscard]] NKRESULT ClipStream_WriteSetRange(IStream* stream, const tENVELOPESET* set, int32_t owner, int32_t index,
                                                int32_t stripKind, int64_t origin, int64_t length);
struct tTRACKMOTION;
// A video track's own or parent motion keys of a clip row (their times from the clip's origin) as a
// kind-50 item with flag 2: each list's count, then its keys.
[[nodiscard]] NKRESULT ClipStream_WriteMotionRange(IStream* stream, const tTRACKMOTION* keys, int32_t sourceRow,
                                                   int64_t origin, int64_t length);
// The count item (kind 52) that the effect key ranges follow, after the motion ranges: older builds
// stop before it.
[[nodiscard]] NKRESULT ClipStream_WriteFxKeyCount(IStream* stream, int32_t count);
// Frees a list of effect keys (tNKVIDEOKEYFRAME) with the state each holds.
void ClipStream_FreeFxKeys(struct tNKLIST* keys);
// One effect's keyframes of a video track's chain in a clip row (a list of tNKVIDEOKEYFRAME, their
// times from the clip's origin) as a kind-50 item with flag 4: the effect's class id in the fade
// bytes, the key count in the active take, then the keys as a filter cache stores them.
[[nodiscard]] NKRESULT ClipStream_WriteFxKeyRange(IStream* stream, const GUID& clsid, const struct tNKLIST* keys,
                                                  int32_t sourceRow, int64_t origin, int64_t length);
// The references of the generated media and of the files with a confirmed frame rate that the
// events' takes show, each once.
[[nodiscard]] NKRESULT ClipStream_WriteMediaRefs(IStream* stream, tEVENT* const* events, int32_t count, int32_t* written);
// A stream on a new movable shared block of the size (it grows as it is written), or null.
IStream* ClipStream_BeginBlock(SIZE_T bytes, HGLOBAL* block);
// Ends a copy written on a memory block: the header is written again when items (refs of them
// media references) followed the rows, the stream released; the block, or null (and freed) after
// a failure.
HGLOBAL ClipStream_EndBlock(IStream* stream, HGLOBAL block, tCLIPHEADER* header, int32_t added, int32_t refs,
                            NKRESULT hr);
// A new generated media of the project drawn by the same generator with the same settings.
[[nodiscard]] NKRESULT GeneratedMedia_Clone(tPROJECT* project, tMEDIA* media, tMEDIA** out);
// Whether any take of the events shows generated media.
bool ClipStream_HasGeneratedMedia(tEVENT* const* events, int32_t count);

// Where a read puts the events of each source row: a track of the type (null refuses the item).
typedef tTRACK* (*PFNCLIPROWHOLDER)(void* context, int32_t type, int32_t sourceRow);
// Where a read puts a bus row's or the video output's envelope range (null skips it).
typedef tENVELOPESET* (*PFNCLIPSETHOLDER)(void* context, int32_t owner, int32_t index, int32_t stripKind);

// Where a read puts a row's own (parent 0) or parent motion keys: a block whose lists take them
// (null skips them). aspect: the display aspect the keys' boxes were measured in.
typedef tTRACKMOTION* (*PFNCLIPMOTIONHOLDER)(void* context, int32_t sourceRow, int32_t parent, double aspect);

// Where a read puts a row's keyframes of a track effect of the class: a list of tNKVIDEOKEYFRAME
// that takes them (and their states), or null to skip them.
typedef struct tNKLIST* (*PFNCLIPFXKEYHOLDER)(void* context, int32_t sourceRow, const GUID& clsid);

// Reads a whole stream: the header and its items, each event into the holder of its row, placed
// at its start minus the header's start; each generated media referenced becomes a new one of the
// project that the takes showing it then show. A stream that does not begin with a header gives
// nothing; damaged or forged items end the read (what was read before stays) with their failure.
[[nodiscard]] NKRESULT ClipStream_Read(tPROJECT* project, IStream* stream, PFNCLIPROWHOLDER holder, void* context,
                                       tCLIPHEADER* header, int32_t* eventsRead, PFNCLIPSETHOLDER setHolder = nullptr,
                                       PFNCLIPMOTIONHOLDER motionHolder = nullptr,
                                       PFNCLIPFXKEYHOLDER fxKeyHolder = nullptr);
