// The keyframe area of the video bus row: the keyframes of the video output's effects under the
// row's envelope lane, a lane per effect when expanded, all in one row when collapsed.
//
// User-interface thread of the main timeline; keyframe edits take the project lock.
#pragma once

#include <windows.h>
#include <stdint.h>

struct tPROJECT;
struct tTRACKVIEW;
struct tBUSROWRECT;

// Hit parts of the area.
enum : uint32_t { VBKEY_KEYFRAME = 1, VBKEY_AREA = 2 };

// The area's height in a row of the available height: none without effect lanes, a lane when
// collapsed, a lane per effect (and a line) when expanded; the row keeps 41 pixels above it.
int      VideoBus_GetKeyframeAreaHeight(tPROJECT* project, int available);
void     VideoBus_PaintKeyframeArea(tTRACKVIEW* view, HDC dc, const tBUSROWRECT& row, const RECT& clip, int selX0,
                                    int selX1);
// The effects' names beside their lanes, in the headers' label column.
void     VideoBus_PaintLaneLabels(tTRACKVIEW* view, HDC dc, const RECT& labels, const tBUSROWRECT& row);
// 0 outside the area, VBKEY_KEYFRAME on a keyframe, VBKEY_AREA elsewhere in it.
uint32_t VideoBus_KeyframeHitTest(tTRACKVIEW* view, const tBUSROWRECT& row, int x, int y);
int      VideoBus_KeyframeCursor(tTRACKVIEW* view, uint32_t part);
// A press on a keyframe selects it (collapsed: with the keyframes at its time; Ctrl adds) and drags
// it in time, the selected ones with it, as one undo step; Shift+press or a double-click on an
// expanded lane adds a keyframe there (on a collapsed one it expands the lanes); a double-click on a
// keyframe opens its effect. A right press opens the area's menu: a keyframe's curve (the earlier
// keyframe's between two on an expanded lane) and deletion (a lane keeps its last), adding a
// keyframe or expanding the lanes; with the Envelope tool on a selected keyframe the choice acts on
// every selected one. 1 when the area took the message.
LRESULT  VideoBus_KeyframeMouse(tTRACKVIEW* view, const tBUSROWRECT& row, UINT msg, WPARAM keys, POINT pt);
bool     VideoBus_KeyframeDragActive();
// With the Envelope tool: every keyframe of the video output's effects is selected exactly when it
// lies in the time selection.
void     VideoBus_SelectKeyframesInSelection(tTRACKVIEW* view);
