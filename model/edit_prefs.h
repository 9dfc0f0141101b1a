// Editing preferences the model reads that the preference record does not hold yet; each starts at
// its documented default and the preference code may overwrite it.
#pragma once

#include <stdint.h>

struct tMODELEDITPREFS {
    int32_t nEnvelopeFollowType;     // 10388: 0, 1 or 2
    int32_t nAudioEnvelopeCurve;     // 10626: new points of volume and pan kinds
    int32_t nVideoEnvelopeCurve;     // 10627: new points of video kinds
    int32_t nFxParamCurve;           // 10671 "Default FX Parameter Automation Fade Type"
    float   fMaxMotionBlur;          // 10697 "Max Motion Blur duration"
    int32_t nMaxSupersamples;        // 10698 "Max Supersamples"
    int32_t nThinGapMs;              // 10792 "Thinning gap threshold (ms)"
    int32_t bAutoCrossfade;          // 10025
    int32_t nSnapWidthPixels;        // 10150 "Snap Width (in pixels)"
    int64_t nFollowSnapMin;          // 10391 "Envelope Follow Snap Min"
    int32_t nTypeSolo;               // 10232: 0 none, 2 audio, 3 video
    int32_t bRippleCenterMethod;     // 10719 "Use Event Center Ripple Method for Meta-Data"
    int32_t bAutoRipple;             // 10628 "Auto-execute Post Edit Ripple"
    int32_t nAutoRippleCommand;      // 10629 "Auto-execute Post Edit Ripple Command"
    int32_t bDefeatGroupTimelock;    // 10366 "Defeat Group Timelock"
};

extern tMODELEDITPREFS g_ModelEditPrefs;
extern const tMODELEDITPREFS g_DefaultModelEditPrefs;
