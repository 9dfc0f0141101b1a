// The Surround Panner: a tool window (dock slot 12) that places one audio track or one mixer strip
// in the surround field of a 5.1 project: its position, centre level, smoothness, speakers, LFE-only
// switch and pan model. It is opened on a target by the track headers, the bus rows and the panner's
// own joystick actions, or shown empty from the View menu; the target's values stay in the track or
// strip. All target specifics sit behind a table of operations, one for tracks and one for strips.
//
// User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tTRACK;
struct tMIXERSTRIP;

// ---- Speaker layouts: speaker-mask bits (the Windows channel mask) and the field's eight places,
// numbered clockwise from the front left ----

// [0]: the field bit of each speaker-mask bit; [1]: the speaker-mask bit of each field bit.
extern const uint32_t g_SurroundPanBitTables[2][32];
// The master layout: 2 channels 0x3, 4 0x33, 6 0x3F; any other count a mask with no speaker.
uint32_t SpeakerMask_ForChannelCount(uint32_t channels);
uint32_t SpeakerMask_ToPanBits(uint32_t mask);
uint32_t SpeakerMask_FromPanBits(uint32_t bits);

// ---- The target ----

enum : int32_t { PANNERTARGET_NONE = 0, PANNERTARGET_TRACK = 1, PANNERTARGET_STRIP = 2 };

struct tPANNERTARGET {
    int32_t kind;             // PANNERTARGET_*
    void*   target;           // the tTRACK or the tMIXERSTRIP
    int32_t lfeOnly;          // the speaker mask is 8
    int32_t showAutomation;   // the values edited are the automated ones
    int32_t automationState;  // AUTOSTATE_*, read only while showAutomation is set
};

// The values shown.
struct tPANNERSTATE {
    float   x;                // -1 left .. +1 right
    float   y;                // -1 rear .. +1 front
    float   reserved[2];
    float   center;           // linear centre gain
    float   smoothness;       // 0 .. 1
    int32_t speakers;         // the target's speaker mask
    int32_t reserved2;
    int32_t controlValue;     // the field's third value, handed back unchanged
};

// Gesture phases of the setters: the press, the release; anything else is a change between.
enum : int32_t { PANPHASE_END = 8, PANPHASE_BEGIN = 9 };

struct tPANNERTARGETOPS {
    void (*setPosition)(tPANNERTARGET* t, int32_t phase, float x, float y);
    void (*setCenter)(tPANNERTARGET* t, int32_t phase, float gain);
    void (*setSmoothness)(tPANNERTARGET* t, int32_t phase, float value);
    void (*setSpeakerMask)(tPANNERTARGET* t, int32_t mask);
    void (*getState)(tPANNERTARGET* t, tPANNERSTATE* out);
    void (*refresh)(tPANNERTARGET* t);
    void (*attach)(tPANNERTARGET* t, int on);
};
extern const tPANNERTARGETOPS g_TrackPannerOps;
extern const tPANNERTARGETOPS g_BusPannerOps;

// ---- The window ----

// Control ids of the window's children.
enum : int {
    PANNERID_FIELD = 2000, PANNERID_CENTERLABEL = 2001, PANNERID_CENTER = 2002, PANNERID_CENTERVALUE = 2003,
    PANNERID_SMOOTHLABEL = 2004, PANNERID_SMOOTH = 2005, PANNERID_SMOOTHVALUE = 2006, PANNERID_TOOLBAR = 1000,
};
// Toolbar commands: the move modes (one shown: the current mode), LFE only off and on.
enum : int {
    PANNERCMD_MOVEFREE = 32997, PANNERCMD_MOVEX = 32998, PANNERCMD_MOVEY = 32999,
    PANNERCMD_LFEON = 33000, PANNERCMD_LFEOFF = 33001,
    PANNERCMD_MODEL_FIRST = 44300, PANNERCMD_MODEL_LAST = 44305,
};

// Opens the panner on a track or strip (the source rectangle, in the source window, is where the
// opening animation starts; may be null).
NKRESULT SurroundPanner_OpenTrack(tTRACK* track, HWND source, const RECT* rect, int showAutomation);
NKRESULT SurroundPanner_OpenBus(tMIXERSTRIP* strip, HWND source, const RECT* rect, int showAutomation);
// Re-checks the target (a track gone, a strip gone or no longer panned in surround: emptied) and
// re-reads its values; relayout also lays the window out again.
void     SurroundPanner_Refresh(int relayout);
void     SurroundPanner_OnProjectSwitch();
void     SurroundPanner_OnTrackRemoved(tTRACK* track);
void     SurroundPanner_OnMasterLayoutChange();
// The pan model menu at a screen point (only in surround with a target); the command chosen or 0.
int      SurroundPanner_PanModelMenu(POINT screen);
// The window (null when none is open) and what it shows, for its callers and tests.
HWND     SurroundPanner_GetWindow();
const tPANNERTARGET* SurroundPanner_GetTarget();
const tPANNERSTATE*  SurroundPanner_GetState();
// The menu the pan model menu tracks through (tests answer it); null: the system's.
extern UINT (*g_SurroundPannerPopup)(HMENU menu, UINT flags, int x, int y, HWND owner);

// ---- The field's display ----

// The five gains the pan law gives for the position: front left, front right, rear right, rear
// left, centre.
void     SurroundPanner_SpeakerGains(double out[5], double x, double y, double center, int32_t model,
                                     uint32_t speakers);
// a + (b - a) * k / 256 per channel, k = (int)(t * 255) & 255.
COLORREF Color_BlendByFraction(COLORREF a, COLORREF b, double t);
