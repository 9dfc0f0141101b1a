// The surround pan keyframe rows of a bus row that feeds the master of a 5.1 project: under the
// row's envelope lane, its position, centre and smoothness keyframes, a lane each when expanded
// (the row's keyframe button) or all in one lane. Painting, hit testing and the mouse (select,
// drag in time, add), each gesture one undo step of the strip.
//
// User-interface thread of the main timeline; keyframe edits take the project lock.
#pragma once

#include <windows.h>
#include <stdint.h>

struct tTRACKVIEW;
struct tBUSROWRECT;

// Hit parts of the area (the bus rows' pane adds its keyframe class).
enum : uint32_t { BSKEY_KEYFRAME = 1, BSKEY_AREA = 2 };

// 3 when the row's strip pans in surround and its surround envelopes have points, else 0.
int      BusSurround_GetLaneCount(tTRACKVIEW* view, int row);
bool     BusSurround_IsExpanded(tTRACKVIEW* view, int row);
// The area's height in a row of the available height: none without lanes or while pan envelopes
// are hidden, a lane when collapsed, three (and a line) when expanded; the row keeps 24 pixels.
int      BusSurround_GetKeyframeAreaHeight(tTRACKVIEW* view, int row, int available);
void     BusSurround_PaintKeyframeArea(tTRACKVIEW* view, HDC dc, int row, const tBUSROWRECT& rr, const RECT& clip,
                                       int selX0, int selX1);
// The lanes' names in the headers' label column.
void     BusSurround_PaintLaneLabels(tTRACKVIEW* view, HDC dc, int row, const RECT& labels, const tBUSROWRECT& rr);
uint32_t BusSurround_KeyframeHitTest(tTRACKVIEW* view, int row, const tBUSROWRECT& rr, int x, int y);
// A press on a keyframe selects it (collapsed: with the other rows' keyframes at its time) and
// drags it in time as one undo step (Esc puts it back), a double-click on it opens the Surround
// Panner on the bus; Shift+press or a double-click on a lane adds
// a keyframe there (collapsed: the lanes open first). 1 when the area took the message.
LRESULT  BusSurround_KeyframeMouse(tTRACKVIEW* view, int row, const tBUSROWRECT& rr, UINT msg, WPARAM keys, POINT pt);
bool     BusSurround_KeyframeDragActive();
int      BusSurround_DragRow();
