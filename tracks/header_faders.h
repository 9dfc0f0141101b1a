// The track headers' sliders as the kernel's faders: an audio header's volume fader and second
// slider, a video header's level and fade sliders. Each is a fader kept with the pane's header
// records (by track id), its value text drawn over its groove; a drag is one slider gesture (the
// selected tracks of the type follow it, one undo step), Esc puts every value back.
//
// User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "nkfader.h"

struct tTRACK;
struct tTRACKVIEW;

// The fader behind a slider code (TLH_FADER, TLH_SLIDER, TLH_LEVEL, TLH_VSLIDER) brought in step
// with the track's value, range and the slider's rectangle as laid out now; null when not shown.
tNKFADERINST* TrackList_SyncSliderFader(tTRACKVIEW* view, tTRACK* track, uint32_t code);
// Draws the slider of a code into its rectangle (the fader, the value text over its groove).
void          TrackList_DrawSliderFader(tTRACKVIEW* view, HDC dc, tTRACK* track, uint32_t code, const RECT& rect,
                                        int32_t source, const wchar_t* text, bool enabled);
// A left press on a slider: its fader takes the drag (a press on the thumb keeps its place, one
// elsewhere moves it there). False when the slider has no fader.
bool          TrackList_PressSliderFader(tTRACKVIEW* view, tTRACK* track, uint32_t code, WPARAM keys, int x, int y);
// While a fader is held: moves follow the pointer, the release ends the gesture. False when none is held.
bool          TrackList_SliderFaderMouse(tTRACKVIEW* view, UINT msg, WPARAM keys, int x, int y);
// Ends a held fader's drag, every value back where the press found it (Esc, a lost capture).
void          TrackList_CancelSliderFader(tTRACKVIEW* view);
// The track and source of the held fader (null when none is held).
tTRACK*       TrackList_HeldSliderFader(tTRACKVIEW* view, int32_t* source);
// The value a slider's thumb centred at x stands for.
int32_t       TrackList_SliderValueAtX(tTRACKVIEW* view, tTRACK* track, uint32_t code, int x);

// The faders' callback: a press begins the slider gesture, drags and steps write the value (and
// move the ganged tracks), the end closes the gesture.
void CALLBACK TrackList_FaderScrollProc(tNKFADERINST* fader, uint32_t id, void* context, int code,
                                        const int32_t positions[2]);
