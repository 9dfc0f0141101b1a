// A two-thumb fader drawn into a rectangle: the upper half is the left channel's slider, the lower
// half the right channel's. A drag moves the grabbed thumb to the pointer and, ganged, the other
// thumb by the same amount (both stop where either would leave the range); apart, the grabbed
// thumb moves alone.
//
// User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

// The height of a two-thumb fader.
const int STEREOFADER_HEIGHT = 28;

// The half of a thumb: 0 the upper (left channel), 1 the lower.
RECT StereoFader_ThumbRect(const RECT& rect, int thumb);
int  StereoFader_ThumbAt(const RECT& rect, int y);
void StereoFader_Draw(HDC dc, const RECT& rect, int32_t minimum, int32_t maximum, const int32_t values[2], bool enabled,
                      bool ganged);
// The values after the grabbed thumb was dragged to x from the values at the press.
void StereoFader_Drag(const RECT& rect, int32_t minimum, int32_t maximum, int thumb, bool ganged, const int32_t start[2],
                      int x, int32_t values[2]);
