// The keyframe rows of a track row: below its events, one lane per keyframed item of the track
// (effects, motion, compositing of a video track; surround panning of an audio track), or one
// collapsed lane showing them all. Drawing, hit testing and the mouse (select, move, add).
//
// User-interface thread only; the calls take the project lock as the lane calls of the model do.
#pragma once

#include <windows.h>
#include <stdint.h>

struct tTRACKVIEW;
struct tTRACK;

// Hit parts of the rows (low byte; the track area's class of keyframe rows is added by the caller):
// 1 + lane on empty lane space, 0x80 | (1 + lane) on a keyframe of the lane (lane 0 when collapsed).
enum : uint32_t { KFROW_KEY = 0x80, KFROW_LANEMASK = 0x7F };

// The lanes' rectangle in the track's row (empty when it has none).
RECT     KeyframeRows_GetRect(tTRACKVIEW* view, tTRACK* track);
// Draws the lanes over the clip: shaded bands, the time selection, the keyframes as diamonds.
void     KeyframeRows_Draw(tTRACKVIEW* view, tTRACK* track, HDC dc, const RECT* clip, int first, int selStartX,
                           int selEndX);
uint32_t KeyframeRows_HitTest(tTRACKVIEW* view, tTRACK* track, int x, int y);
int      KeyframeRows_Cursor(tTRACKVIEW* view, tTRACK* track, uint32_t part);
// Press, drag and release of the rows (1 when handled): a press on a keyframe selects it (Ctrl
// toggles) and drags it in time as one undo step; elsewhere it moves the cursor; a double-click
// on a lane adds a keyframe there, on an audio track's keyframe it opens the Surround Panner.
LRESULT  KeyframeRows_Mouse(tTRACKVIEW* view, tTRACK* track, UINT msg, WPARAM keys, POINT point, uint32_t part);
// True while a press or drag of the rows holds the mouse.
bool     KeyframeRows_IsActive();
