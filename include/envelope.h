// Envelopes and envelope sets: the automation curves of one owner (track, event, mixer strip, video
// output). The audio engine reads a curve's published point list under the envelope's own critical
// section while the user-interface thread edits it under the project lock.
#pragma once

#include <windows.h>
#include <stdint.h>

struct tNKLIST;
struct tENVELOPE;
struct tENVELOPESET;

// Span of a track, bus or video output set.
#define ENVSET_SPAN_TRACK      0x2000000000000000LL
// Span of the sets made by paste, follow and plug-in parameter creation.
#define ENVSET_SPAN_OPEN       0x7FFFFFFFFFFFFFFFLL
// Span of the two transition sets of a video event (normalised time).
#define ENVSET_SPAN_TRANSITION 1000000LL

// Envelope kinds.
enum : int32_t {
    ENVKIND_VOLUME          = 0,
    ENVKIND_PAN             = 1,
    ENVKIND_BUSSENDGROUP    = 2,
    ENVKIND_BUSSEND_A       = 3,
    ENVKIND_BUSSEND_Z       = 28,
    ENVKIND_COMPOSITELEVEL  = 29,
    ENVKIND_FADETOCOLOR     = 30,
    ENVKIND_MUTE            = 31,
    ENVKIND_MOTIONBLUR      = 32,
    ENVKIND_SUPERSAMPLING   = 33,
    ENVKIND_FXSEND_FIRST    = 64,
    ENVKIND_FXSEND_LAST     = 95,
    ENVKIND_SURROUNDPAN     = 96,
    ENVKIND_SMOOTHNESS      = 97,
    ENVKIND_VOLUMEGROUP1    = 99,
    ENVKIND_VOLUMEGROUP2    = 100,
    ENVKIND_CENTER          = 101,
    ENVKIND_EVENTVOLUME     = 199,
    ENVKIND_TRANSITION      = 200,
    ENVKIND_EVENTFADE       = 201,
    ENVKIND_VELOCITY        = 202,
    ENVKIND_PLUGIN_FIRST    = 301,
    ENVKIND_PLUGIN_LAST     = 400,
};

inline bool EnvelopeKind_IsPlugIn(int32_t kind)
{
    return kind >= ENVKIND_PLUGIN_FIRST && kind <= ENVKIND_PLUGIN_LAST;
}

// Point curves (the shape of the segment to the next point); any other code evaluates as linear.
enum : int32_t {
    ENVCURVE_HOLD   = 0,
    ENVCURVE_LINEAR = 1,
    ENVCURVE_FAST   = 2,
    ENVCURVE_SLOW   = -2,
    ENVCURVE_SMOOTH = 4,
    ENVCURVE_SHARP  = -4,
};

// Point flags.
enum : uint32_t {
    ENVPTF_SORTFIRST = 0x2,    // sorts first among equal times (transient)
    ENVPTF_MOVED     = 0x4,    // placed by a follow move or a marked paste (stored)
    ENVPTF_FLAT      = 0x8,    // thinning marks
    ENVPTF_RISING    = 0x10,
    ENVPTF_KEEP      = 0x20,
};

// One point (32 bytes; the engine's point search reads the same layout).
struct tNKENVELOPE_PT {
    int64_t  nTime;        // envelope time: 0 is the start of the owner's span
    float    fValue;
    int32_t  nCurve;       // ENVCURVE_*
    uint32_t adwReserved[2];
    uint32_t dwFlags;      // ENVPTF_*
    uint32_t dwReserved;
};
static_assert(sizeof(tNKENVELOPE_PT) == 32, "an envelope point is 32 bytes");

// Envelope flags.
enum : uint32_t {
    ENVF_HIDDEN       = 0x2,    // plug-in parameter envelope hidden with its effect
    ENVF_NOTSHOWN     = 0x8,    // kind hidden in the lane
    ENVF_VOLUMEPLUGIN = 0x40,
    ENVF_PANPLUGIN    = 0x80,
};

// Lists grow in steps of this many points.
#define ENVELOPE_LIST_STEP 1024

struct tENVELOPE {
    uint32_t         dwKind;           // OBJKIND_ENVELOPE (64)
    tENVELOPESET*    pOwner;           // null while detached
    uint8_t*         pMoveMarks;       // one byte per point + 4 during a follow move
    uint32_t         dwFlags;          // ENVF_*
    int32_t          nKind;            // ENVKIND_*
    uint32_t         dwParamIndex;
    int32_t          nEffectId;        // -1 none
    GUID             clsidPlugIn;
    uint32_t         dwParamType;      // 0 int, 1 float, 2 bool, 3 enum; 4 built-in
    uint32_t         dwCurveCaps;      // 1 = jump only
    float            fMin;
    float            fMax;
    float            fDefault;
    int32_t          nDefaultCurve;
    CRITICAL_SECTION cs;               // guards the published list and edits made in it
    int32_t          anCapacity[2];    // points, a multiple of 1024 (of 64 for a short run made with points)
    tNKLIST*         apLists[2];
    int32_t          nEditIndex;
    int32_t          nPublishedIndex;
    tNKLIST*         pEditList;
    tNKLIST*         pPublished;       // written only inside cs
    uint32_t         bParamInfoValid;
    wchar_t          szName[64];
    wchar_t          szLabel[32];
    wchar_t          szUnits[32];
    int32_t          nBatch;
    uint32_t         bSwitchedInBatch;
    tNKLIST*         pEnumTexts;       // wchar_t[32] items of an enumeration parameter
};

// The envelopes of one owner, at most one per kind. Embedded in its owner.
struct tENVELOPESET {
    uint32_t  dwKind;          // OBJKIND_ENVELOPESET (65)
    int64_t   nTimeOffset;     // where the set's time 0 lies on the timeline (an event's start)
    int64_t   nSpan;           // length of the set's time domain (an event's length)
    int64_t   nMappedSpan;     // 0: no mapping
    tNKLIST*  pEnvelopes;      // tENVELOPE pointers; null while the set is empty
    int32_t   nChangeCount;
    RECT      rcLane;          // kept by the timeline view
    int64_t   nLaneTime;
    int64_t   nLaneSpan;
    int32_t   nHotEnvelope;    // -1 none
    int32_t   nFocusEnvelope;
    uint32_t  dwSelFirst;      // selected point range of the hot envelope
    uint32_t  dwSelCount;
    void*     pOwner;          // first word of the owner is its object kind
    void*     pLaneHost;       // the main timeline's envelope lane host, or null
    int32_t   nFxFilter;       // effect envelopes shown: a kind 301-400 alone, -2 none, -1 (or 0) all
};

// The engine's reader: holds the envelope's critical section and its published list for one
// evaluation pass (never longer than a render cycle).
struct CEnvelopeReader {
    void (*pfnDestroy)(CEnvelopeReader* reader, int freeIt);
    tNKLIST*   pList;
    tENVELOPE* pEnvelope;
};
