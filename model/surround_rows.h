// The surround pan keyframe rows of a surround-panned owner (an audio track or a bus feeding the
// master): row 0 the position (the left-right and front-back envelopes, point for point), row 1
// the centre level, row 2 the smoothness. A row's keyframes are its envelopes' points.
//
// Threading: user-interface thread; the caller holds the project lock (shared to read,
// exclusive to change).
#pragma once

#include <stdint.h>

#include "include/envelope.h"

enum : int32_t { SURROUNDROW_POSITION = 0, SURROUNDROW_CENTER = 1, SURROUNDROW_SMOOTHNESS = 2, SURROUNDROW_COUNT = 3 };

// The keyframe rows' marks in a point's flags: selected, and the one point a drag follows.
enum : uint32_t { SURROUNDPT_SELECTED = 0x1, SURROUNDPT_TRACKED = 0x40 };

// Whether any of the four surround pan envelopes has a point.
bool    Automation_HasSurroundPanPoints(const tENVELOPESET* set);
int32_t SurroundRow_GetPointCount(tENVELOPESET* set, int32_t row);
// The last point at or before the time (0 when none is).
int32_t SurroundRow_FindPoint(tENVELOPESET* set, int32_t row, int64_t time);
// Point n: its curve, time, selected mark and kept time; each out may be null. 1 when it exists.
int     SurroundRow_GetPoint(tENVELOPESET* set, int32_t row, int32_t n, int32_t* curve, int64_t* time, int* selected,
                             int64_t* kept);
// Changes what is given (null: left as it is) on every envelope of the row with point n; the
// values stay, the first point stays at the start and a point moves only between its neighbours.
// 1 when the point was found.
int     SurroundRow_SetPoint(tENVELOPESET* set, int32_t row, int32_t n, const int32_t* curve, const int64_t* time,
                             const int* selected, const int64_t* kept);
// A point at the time in each of the row's envelopes, carrying the envelope's value there; the
// new point's index in the row's first envelope, -1 when the row has none.
int32_t SurroundRow_AddPoint(tENVELOPESET* set, int32_t row, int64_t time);
// Point n of each of the row's envelopes that has it; 1 when any went.
int     SurroundRow_DeletePoint(tENVELOPESET* set, int32_t row, int32_t n);
void    SurroundRow_SortPoints(tENVELOPESET* set, int32_t row);
// The tracked mark on point n (cleared on the row's others); the tracked point's index, the
// count when none is marked, -1 without the row's envelope.
void    SurroundRow_SelectPoint(tENVELOPESET* set, int32_t row, int32_t n);
int32_t SurroundRow_GetSelectedPoint(tENVELOPESET* set, int32_t row);
