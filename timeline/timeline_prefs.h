// Timeline preferences the view reads that the preference record does not hold yet; each starts at
// its documented default and the preference code may overwrite it.
#pragma once

#include <stdint.h>

struct tTIMELINEPREFS {
    int32_t bSnapping;               // 10192 snapping on
    int32_t bSnapToGrid;             // 10062
    int32_t bQuantizeToFrames;       // 10528 "Quantize to Frames"
    int32_t bSnapToMarkers;          // 10193
    int32_t nLoopFollowsSelection;   // 10160: 0, 1 or 2
    int32_t nSnapWidthPixels;        // 10150 "Snap Width (in pixels)"
    int64_t nDefaultTransitionSize;  // 10367 "Default Transition Size"
    int32_t bShowMediaMarkers;       // 10684 "Show Media Markers"
    int32_t bUseScrollWindowEx;      // "Use ScrollWindowEx"
    int32_t nDefaultHorzZoom;        // "Default horz zoom"
    int32_t nDefaultAudioTrackHeight;// "Default Audio Track Height"
};

extern tTIMELINEPREFS g_TimelinePrefs;
extern const tTIMELINEPREFS g_DefaultTimelinePrefs;
