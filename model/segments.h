// The segment list of a track (rebuilt from its events) and its lookups.
#pragma once

#include "include/segment.h"
#include "include/track.h"
#include "result.h"

// Rebuilds the list, the track's end and the automatic crossfades and quick fades of its events.
// Takes the project lock exclusively. reset: the edit is finished (crossfades of events that moved
// together become the events' own fades).
NKRESULT TrackSegments_Build(tTRACK* track, int reset);
struct tPROJECT;
// TrackSegments_Build of each of the project's tracks given, their results in results (in the
// tracks' order); a big project's tracks are rebuilt on a few threads at once.
void TrackSegments_BuildMany(tPROJECT* project, tTRACK* const* tracks, int32_t count, int reset, NKRESULT* results);
// The segment lists of a project being read, cut on a few helper threads as its tracks come in
// (TrackSegments_Build with reset of each, as the first look at a project just read cuts them), so
// that the cutting overlaps the reading. The thread that reads holds the project's lock
// exclusively from Start to Wait; the helpers cut under that lock.
class CSegmentBuilds {
public:
    CSegmentBuilds() = default;
    ~CSegmentBuilds();
    CSegmentBuilds(const CSegmentBuilds&) = delete;
    CSegmentBuilds& operator=(const CSegmentBuilds&) = delete;

    // Starts the helpers (as many as the address space leaves room for); false when none start,
    // and then nothing is cut here (unless a later Start starts some).
    bool Start(tPROJECT* project);
    // What the helpers share, made without starting them: Reserve may be called from then on (on
    // other threads too) and Start starts them.
    bool Prepare(tPROJECT* project);
    bool Started() const { return m_state != nullptr; }
    // A track whose events and parts are all in: cut as soon as a helper is free.
    void Add(tTRACK* track);
    // A track of about that many events is to come: a helper with nothing to cut makes its list's
    // storage meanwhile.
    void Reserve(int32_t events);
    // Cuts what no helper took yet, waits for the helpers and ends them; the first failure.
    NKRESULT Wait();
    // Waits, then empties every list cut here again (their tracks to be cut afresh).
    void Discard();
    // Every track added was cut and none discarded.
    bool Built() const;

    // The fewest events of a list whose storage Reserve makes (tests lower it), and the lists made
    // ahead that tracks took (tests read it).
    static int32_t s_EventsAhead;
    static int32_t s_SparesTaken;

private:
    struct tSTATE;
    tSTATE* m_state = nullptr;
};

// Whether an event that runs alone is cut at its own edges, past the general sweep's lists of
// running events and edges to come (tests turn it off to compare the two).
extern bool g_SegmentsCutLoneEvents;

// Cuts again only the part of the list an edit touched: the events that changed lie inside
// [from, to] in both their old and their new places (a drag move). Falls back to the whole track.
NKRESULT TrackSegments_Update(tTRACK* track, int64_t from, int64_t to);
// Cuts what the edits since the last rebuild changed: the part Track_MarkChangedRange recorded,
// else the whole track (TrackSegments_Build with reset).
NKRESULT TrackSegments_BuildChanged(tTRACK* track, int reset);
// Frees the segment list and its slots (the engines no longer read the track).
void     Track_FreeSegments(tTRACK* track);
int32_t  Track_GetSegmentCount(const tTRACK* track);
const tSEGMENT* Track_GetSegment(const tTRACK* track, int32_t n);
// The last segment starting at or before the time; -1 without segments.
int32_t  Track_FindSegmentAt(const tTRACK* track, int64_t time);
// Event A of that segment, or null (a gap, or no segments).
tEVENT*  Track_GetSegmentAt(const tTRACK* track, int64_t time);

// The frame of a video event's source at a time inside the event (playback rate, velocity envelope,
// looping, undersampling); -1 for an event of no length, 0 without a take.
int64_t  Event_MapToSourceFrame(tPROJECT* project, tEVENT* event, int64_t time, double* speed, double* fraction,
                                int64_t* loops, int32_t* velocityPoint, int64_t* sourceTime);
// The part of its media an event plays, widened by the margin (with rounding at least a sample or a
// frame, and on their grid); 1 when the media cannot be used, 0 with an empty range without a take.
NKRESULT Event_ComputeUsedMediaRange(tEVENT* event, int64_t* start, int64_t* length, int32_t* whole,
                                     int64_t margin, int rounding);
// As above, but streams that cannot be trimmed (looped audio, non-DV video) count whole.
NKRESULT Event_GetUsedMediaRange(tEVENT* event, int64_t* start, int64_t* length, int32_t* whole,
                                 int64_t margin, int rounding);
// Adds a range to a list of tSTREAMRANGE items sorted by start (made when missing): overlapping and
// touching ranges merge into one, which keeps the flag of any of them.
NKRESULT RangeList_Add(tNKLIST** list, int64_t start, int64_t length, int32_t flag);
// Adds the event's range to its (parent) media stream's used ranges; 1 when nothing can be added.
NKRESULT Event_AddUsedMediaRange(tEVENT* event, int64_t margin);
int64_t  Event_MapTimelineToSourceFrame(tPROJECT* project, tEVENT* event, int64_t time, double* speed,
                                        double* fraction);
