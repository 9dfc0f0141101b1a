// The segment list of a track (rebuilt from its events) and its lookups.
#pragma once

#include "include/segment.h"
#include "include/track.h"
#include "result.h"

// Rebuilds the list, the track's end and the automatic crossfades and quick fades of its events.
// Takes the project lock exclusively. reset: the edit is finished (crossfades of events that moved
// together become the events' own fades).
NKRESULT TrackSegments_Build(tTRACK* track, int reset);
// Cuts again only the part of the list an edit touched: the events that changed lie inside
// [from, to] in both their old and their new places (a drag move). Falls back to the whole track.
NKRESULT TrackSegments_Update(tTRACK* track, int64_t from, int64_t to);
int32_t  Track_GetSegmentCount(const tTRACK* track);
const tSEGMENT* Track_GetSegment(const tTRACK* track, int32_t n);
// The last segment starting at or before the time; -1 without segments.
int32_t  Track_FindSegmentAt(const tTRACK* track, int64_t time);

struct tPROJECT;
// The frame of a video event's source at a time inside the event (playback rate, velocity envelope,
// looping, undersampling); -1 for an event of no length, 0 without a take.
int64_t  Event_MapToSourceFrame(tPROJECT* project, tEVENT* event, int64_t time, double* speed, double* fraction,
                                int64_t* loops, int32_t* velocityPoint, int64_t* sourceTime);
int64_t  Event_MapTimelineToSourceFrame(tPROJECT* project, tEVENT* event, int64_t time, double* speed,
                                        double* fraction);
