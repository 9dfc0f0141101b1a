// The track headers' sliders: the volume fader and pan slider of audio tracks, the composite level
// and fade-to-colour sliders of video tracks, and the rate and normal-rate sliders under the
// headers. Values are in control units (tenths of a dB, hundredths, thousandths); a gesture is one
// undo step of the track's parameter set.
//
// User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

struct tTRACK;
struct tTRACKVIEW;

// Slider sources.
enum : int32_t {
    SLIDERSRC_VOLUME = 0, SLIDERSRC_PAN = 2, SLIDERSRC_LEVEL = 128, SLIDERSRC_FADE = 129,
    SLIDERSRC_BUSSEND = 256,   // + i: the send to bus i (bus A is 0)
    SLIDERSRC_FXSEND = 512,    // + i: the send to assignable FX i (FX 1 is 0)
};

// The parameter of the track's set behind a source: its type (the static partner when wantStatic is
// set or the header shows trim values) and index; PARAM_NONE for a source without one.
void    TrackList_SliderSourceToParam(const tTRACK* track, int wantStatic, int32_t* type, int32_t* index,
                                      int32_t source);
// What the second slider of every audio header shows: the pan, or a send to a bus or an assignable
// FX that the project has (the pan when the stored source names none of them).
int32_t TrackList_GetAudioSliderSource(tTRACKVIEW* view);
// Chooses the second slider's source for every audio track (a null or audio track) and repaints the
// headers; a video track's second slider always shows its fade. A source the project does not
// offer changes nothing. 1 when the source was taken.
int     TrackList_SetSliderSource(tTRACKVIEW* view, tTRACK* track, int32_t source);
// After an envelope of a send kind was made on a track: a send that was off gets the default send
// level, and the second slider of every audio track shows that send.
void    TrackList_ShowSendOnSlider(tTRACKVIEW* view, tTRACK* track, int32_t kind);

// The parameter's static value in control units; 0 for a source not handled.
int32_t TrackList_GetSliderValue(int32_t source, tTRACK* track);
// Writes a control value (clamped to the source's range); 1, or 0 for a source not handled.
int     TrackList_SetSliderValue(int32_t source, tTRACK* track, int32_t value);
// The source's range and default position.
void    TrackList_GetSliderRange(int32_t source, const tTRACK* track, int32_t* minimum, int32_t* maximum,
                                 int32_t* defaultValue);
// "Vol:", "Pan:", "Level:", "Fade:"; the length.
int     TrackList_GetSliderLabel(const tTRACK* track, int32_t source, wchar_t* buffer, int capacity);
// The value's text ("-3.0 dB", "Center", "20 % R", "75.0 %", "None"); the length.
int     TrackList_FormatSliderValue(tTRACK* track, int32_t source, wchar_t* buffer, int capacity);

// A slider drawn into a rectangle: a sunken groove, the filled part from the centre detent (or the
// minimum) to the position, the value text over it and the thumb.
void    HeaderSlider_Draw(HDC dc, const RECT& rect, int32_t minimum, int32_t maximum, int32_t position,
                          const wchar_t* text, bool enabled, bool fromCentre);
// The position under x (the thumb's centre follows the pointer).
int32_t HeaderSlider_PosAtX(const RECT& rect, int32_t minimum, int32_t maximum, int x);

// A slider gesture, one undo step from its beginning to its end (cancel puts every value back).
// Grabbed by the mouse, the parameters are touched for automation writing; with gang, a selected
// track's move also moves the same slider of every other selected track of its type by the same
// amount from that track's own start. The move returns the number of other tracks moved.
void    TrackList_BeginSliderGesture(tTRACKVIEW* view, tTRACK* track, int32_t source, int grabbed, int gang);
int     TrackList_GangSliderMove(tTRACKVIEW* view, tTRACK* track, int32_t source, int32_t value);
void    TrackList_EndSliderGesture(tTRACKVIEW* view, tTRACK* track, int32_t source, int cancel);

// A key's step of a track's fader or level (second: its second slider), and of the same slider of
// every other selected track of its type (a fader: of those armed as it is); nothing while the
// track shows automation values in read state. One undo step; the number of tracks moved.
int     TrackList_StepSlider(tTRACKVIEW* view, tTRACK* track, int second, int32_t delta);

// A typed value (dB for the volume, percent for the level) in control units; false when the text
// holds no number or the value would not change.
bool    TrackList_ParseSliderText(tTRACK* track, int32_t source, const wchar_t* text, int32_t* value);
// A click on a slider's label: an edit box over the slider takes a typed value, written as one
// undo step; 1 when the value changed.
// Moves the headers' controls to their automation at a time (negative: the transport position):
// touch and latch passes advance, read values follow their envelopes, and the header of a track
// whose shown value changed (every header when forced) is repainted. The number repainted.
int     TrackList_UpdateAutomatedControls(tTRACKVIEW* view, int64_t time, int force);
int     TrackList_EditSliderValue(const RECT& slider, tTRACK* track, int trimOnly, tTRACKVIEW* view, int32_t source);
