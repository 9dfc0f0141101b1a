// Envelope sets: the automation curves of one owner (track, event, mixer strip, video output).
#pragma once

#include <windows.h>
#include <stdint.h>

struct tNKLIST;
struct tENVELOPE;

// Span of a track, bus or video output set.
#define ENVSET_SPAN_TRACK      0x2000000000000000LL
// Span of the two transition sets of a video event (normalised time).
#define ENVSET_SPAN_TRANSITION 1000000LL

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
};
