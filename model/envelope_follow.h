// Envelope follow: a track's envelope points travel with the events that are dragged or moved, within
// the track and to other tracks. Spans say which stretches of the track's time move. User-interface
// thread; the callers hold the project lock exclusively (TrackMoveMap_Apply takes it itself), checked
// in checking builds for every edit; Envelope_HasPointsInSpans and EnvelopeSet_PixelsToTime need it
// only shared, Event_PassesSpanFilter not at all.
#pragma once

#include "include/envelope.h"
#include "result.h"

struct tNKLIST;
struct tPROJECT;
struct tTRACK;
struct tEVENT;

// One stretch of a track's timeline that moves.
struct tENVSPAN {
    int64_t nStart;
    int64_t nLength;
};

// Span filters: which events' segments count.
enum : int32_t {
    SPANFILTER_MARKED    = 0,   // the edit mark (event flag bit 23)
    SPANFILTER_MOVED     = 1,   // marked, not a group mate
    SPANFILTER_MATES     = 2,   // marked group mates
    SPANFILTER_SELECTED  = 3,
};

bool     Event_PassesSpanFilter(const tEVENT* event, int32_t filter);
// Fills the span list (made when missing) from the track's segment list.
NKRESULT Track_CollectEventSpans(tNKLIST** spans, tTRACK* track, int32_t followType, int32_t filter);
bool     Envelope_HasPointsInSpans(const tENVELOPE* envelope, const tENVSPAN* spans, int32_t count);
NKRESULT Envelope_FollowSpansInPlace(tENVELOPE* envelope, int64_t delta, const tENVSPAN* spans, int32_t count);
NKRESULT Envelope_FollowSpans(tENVELOPE* source, tENVELOPE* dest, int64_t delta, const tENVSPAN* spans, int32_t count);
// A null or empty span list means all time from 0.
NKRESULT EnvelopeSet_FollowSpans(tENVELOPESET* set, int64_t delta, const tNKLIST* spans, int32_t kind);
NKRESULT EnvelopeSet_FollowSpansInto(tENVELOPESET* source, tENVELOPESET* dest, void* destOwner, int64_t delta,
                                     const tNKLIST* spans, int32_t kind);
NKRESULT EnvelopeSet_AllocMoveMarks(tENVELOPESET* set, int32_t kind);
void     EnvelopeSet_FreeMoveMarks(tENVELOPESET* set, int32_t kind);
void     EnvelopeSet_ShareMoveMarks(tENVELOPESET* set, const tENVELOPESET* source, int32_t kind);
void     EnvelopeSet_DropMoveMarkPointers(tENVELOPESET* set, int32_t kind);
int64_t  EnvelopeSet_PixelsToTime(const tENVELOPESET* set, int32_t pixels);

// Dragging events: every move starts again from the snapshot, so moving back restores the points.
NKRESULT Track_SaveEnvelopeSnapshot(tTRACK* track);
NKRESULT Track_MoveEnvelopesWithEvents(tTRACK* track, int64_t delta);
void     Track_DropEnvelopeSnapshot(tTRACK* track, int restore);

// The moves of one edit that carried events between tracks.
struct tTRACKMOVEENTRY {
    tTRACK*  pTrack;       // null: no entry
    int32_t  nNewIndex;
    int64_t  nShift;
    uint32_t bStays;       // some of the track's moved events stay on it
};
struct tTRACKMOVEMAP {
    uint32_t        nCount;
    int32_t         nDirection;
    tTRACKMOVEENTRY aEntries[1];   // count + 1
};

NKRESULT TrackMoveMap_Create(tPROJECT* project, tTRACKMOVEMAP** map);
NKRESULT TrackMoveMap_SetEntry(tPROJECT* project, tTRACKMOVEMAP* map, tTRACK* track, int32_t oldIndex,
                               int32_t newIndex, int64_t shift);
// Applies and always frees the map.
NKRESULT TrackMoveMap_Apply(tPROJECT* project, tTRACKMOVEMAP* map, int cancel);
