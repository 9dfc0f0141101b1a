// Snapping and frame quantize of the times the user places on the timeline.
//
// Each entry point tries its candidates in a fixed order and the first one within the tolerance wins;
// most then round the result to whole video frames. Nothing here changes the view.
#pragma once

#include <windows.h>
#include <stdint.h>

struct tTRACKVIEW;
struct tEVENT;
struct tTRACK;

int64_t TrackView_QuantizeToFrames(const tTRACKVIEW* view, int64_t t);
int64_t TrackView_QuantizeToFramesDown(const tTRACKVIEW* view, int64_t t);

// Clicks that set the cursor or start a selection: loop region, markers, grid.
int64_t TrackView_SnapTime(const tTRACKVIEW* view, const POINT* point, int64_t t);
// Cursor, selection, loop region, markers, grid.
int64_t TrackView_SnapTimeAll(const tTRACKVIEW* view, int64_t t);
int64_t TrackView_SnapTimeFull(const tTRACKVIEW* view, int64_t t);
// The time-selection drag: markers, grid.
int64_t TrackView_SnapTimeToMarkersGrid(const tTRACKVIEW* view, const POINT* point, int64_t t);
int64_t TrackView_SnapLoopTime(const tTRACKVIEW* view, int64_t t, int alsoByEnd);
int64_t TrackView_SnapFadeTime(const tTRACKVIEW* view, int64_t t, const tEVENT* event);
int64_t TrackView_SnapMovedEvent(const tTRACKVIEW* view, const tEVENT* event, int64_t newStart);
int64_t TrackView_SnapTrimStart(const tTRACKVIEW* view, const tEVENT* event, int64_t t);
int64_t TrackView_SnapTrimEnd(const tTRACKVIEW* view, const tEVENT* event, int64_t t);
int64_t TrackView_SnapMovedRange(const tTRACKVIEW* view, const tTRACK* track, int64_t start, int64_t length);

// The markers of the event's media within the tolerance of t (with snapping to markers on).
bool    TrackView_SnapToMediaMarkers(const tTRACKVIEW* view, const tEVENT* event, int64_t* t);
// The track's segment boundaries (event edges, gaps one unit before them).
bool    TrackView_SnapToTrackSegments(const tTRACKVIEW* view, int64_t* t, const tTRACK* track);
// Envelope point drags on a track or event: cursor, selection, the track's segments, loop, markers,
// grid; no quantize. The view is the main timeline's.
int64_t TrackView_SnapEventTime(const tTRACKVIEW* view, int64_t t, const tTRACK* track, const tEVENT* event);

// The merged marker list's next time strictly after (direction 1) or before (-1) t.
int64_t TrackView_NextMarkerListTime(const tTRACKVIEW* view, int64_t t, int direction, bool* found);
// The next stop counting the loop region's edges.
int64_t TrackView_NextMarkerTime(const tTRACKVIEW* view, int64_t t, int direction, bool* found);
