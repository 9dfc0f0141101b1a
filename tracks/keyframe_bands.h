// The bands of keyframe lanes under a row of the bus area: a lane's background with the time
// selection and its top line, and a lane's name cell in the headers' column. Shared by the video
// bus's effect lanes and the strips' surround pan lanes.
//
// User-interface thread only.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <functional>

struct tTRACKVIEW;

// The face colour of lane n: 4 % toward white for even lanes, toward black for odd ones.
COLORREF KeyframeBand_Tone(COLORREF face, int lane);
void     KeyframeBand_Fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour);
// Lane n's band from top to bottom across clip's width up to right, the selection's columns s0-s1
// tinted, and its top line.
void     KeyframeBand_PaintLane(HDC dc, const RECT& clip, int right, int top, int bottom, int lane, int s0, int s1);
// Lane n's name in its cell, greyed when disabled.
void     KeyframeBand_PaintLabel(HDC dc, const RECT& cell, int lane, const wchar_t* name, bool enabled);

// The keyframe nearest x within half a marker of it, in lane, or in every one of lanes when collapsed
// (all in one row). A lane's keyframes come in time order, count(lane) of them; time(lane, k, &t)
// answers false for one it cannot read, which is passed over. False when none is that near.
bool     KeyframeBand_KeyAt(tTRACKVIEW* view, bool expanded, int lanes, int lane, int x,
                            const std::function<int(int lane)>& count,
                            const std::function<bool(int lane, int k, int64_t* time)>& time, int* hitLane, int* hitKey);

// The view's tip over a keyframe: the lanes' names and " at " the keyframe's time in the view's
// format, when that fits (nothing for empty names).
void     KeyframeBand_ShowTip(tTRACKVIEW* view, const wchar_t* names, int64_t time);
