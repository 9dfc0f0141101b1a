// The segment list of a track: its timeline cut into consecutive segments, each saying which event
// plays (slot A), which second event crosses it (slot B) and where each is in its media. The model
// rebuilds it after every edit of the track's events; the audio engine reads it without the lock,
// so a rebuild holds the track from the engine first (model/track_hold.h).
#pragma once

#include <stdint.h>

struct tEVENT;
struct tMEDIASTREAM;

// Start of the final sentinel segment.
#define SEGMENT_SENTINEL 0x3FFFFFFFFFFFFFFFLL

// Slot flags.
enum : uint32_t {
    SEGF_LOOP        = 0x1,
    SEGF_MUTED       = 0x2,
    SEGF_EVENT40000  = 0x4,
    SEGF_OFFLINE     = 0x8,      // media offline or stream unusable
    SEGF_STRETCH     = 0x30,     // audio: stretch method
    SEGF_INVERTPHASE = 0x200,
    SEGF_LOCKPITCH   = 0x400,
};

// Layer values of a segment.
enum : uint32_t {
    SEGLAYER_A       = 8,
    SEGLAYER_B       = 4,
    SEGLAYER_FADEOUT = 2,
};

// What the engines need of one event in one segment. The 8-byte fields come first: the slot has no
// padding.
struct tSEGSLOT {
    int64_t       nMediaPos;       // take offset + (segment start - event start)
    int64_t       nFadeOffset;     // 0
    int64_t       nFadeLength;
    double        dRate;
    double        dPitch;          // audio
    int64_t       nEventStart;
    int64_t       nSourceStart;    // take offset x rate (audio: on the sample grid)
    uint64_t      nEventId;
    tMEDIASTREAM* pStream;         // the take's stream of the track's type, or null
    int32_t       nCurve;          // fade shape in this segment; 0 in a body
    uint32_t      dwSwitches;      // video event switches; 1000 without an active take
    float         fEndLevel;
    float         fStartLevel;     // not set in a body segment
    int32_t       nStretchPreset;  // audio
    uint32_t      dwFlags;         // SEGF_*
};

// The slot of a segment where no event is (a gap, or no second event): all zero.
extern const tSEGSLOT g_EmptySegmentSlot;

// A segment names its slots, never null: most segments have one event or none, and the slots of a
// track's list lie in a list of their own (tTRACK::pSegmentSlots), which is rewritten with it.
struct tSEGMENT {
    tEVENT*  pA;           // null in a gap
    tEVENT*  pB;           // the event fading out under A's fade-in, or the enclosing event
    tEVENT*  pUnder;       // an earlier event still running that is neither A nor B
    uint32_t dwLayer;      // SEGLAYER_A or _B of A, | SEGLAYER_FADEOUT in a fade-out
    int64_t  nStart;       // a segment ends where the next starts
    const tSEGSLOT* pSlotA;
    const tSEGSLOT* pSlotB;
};
