// Services of the track headers and automation lanes that the shell's frame and dispatcher call.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tTRACKVIEW;
struct tTRACK;

void     Automation_OnChangeFlags(uint32_t changes, uint32_t projectChanges);
// The index of the focused track row of the view (0 when the view has none).
int      TrackList_GetFocusTrack(tTRACKVIEW* view);

// The track list's width while open, unless the user made it another.
#define TRACKLIST_DEFAULT_WIDTH 250

// The track list's width in pixels (3 while minimised).
int      TrackList_GetPaneWidth(tTRACKVIEW* view);
// Sets the width (below 12 pixels it is minimised to 3); once a drag ends the width is remembered
// as the open width, or the list as minimised.
void     TrackList_SetPaneWidth(tTRACKVIEW* view, int width, int dragging);
// Closes the track list to 3 pixels or opens it to its remembered width (the track area takes the
// keyboard from a closed list); NK_S_FALSE when it already was so.
NKRESULT TrackList_SetMinimized(tTRACKVIEW* view, int on);
NKRESULT TrackList_ToggleMinimized(tTRACKVIEW* view);
// Minimize All Tracks: on while every shown track is minimised by it.
bool     TrackList_AreAllTracksMinimized(tTRACKVIEW* view);
// With toggle, every track is minimised, or shown at its height again; without, every track is
// restored to a height of 48 pixels.
NKRESULT TrackList_MinimizeAllTracks(tTRACKVIEW* view, int toggle);

// Header commands of the buttons.
enum : int { TLCMD_FX = 202, TLCMD_SURROUNDPANNER = 203, TLCMD_TRACKMOTION = 206 };
// The header command and its flags that a button number stands for: 1 the FX (2 with the chooser
// asked for), 3 the surround panner, 4 the track motion; false for any other number.
bool     TrackList_TrackButtonCommand(int button, int* command, int* flags);
// Runs a button's command on a track of its type: the audio FX chain or the Video FX window, the
// Surround Panner, the Track Motion window. NK_S_FALSE when the command is not the track's.
NKRESULT TrackList_HeaderButtonCommand(tTRACKVIEW* view, tTRACK* track, int command, int flags);
// Presses a header button of a track by its number (the last argument is not read).
NKRESULT TrackList_PressTrackButton(tTRACKVIEW* view, tTRACK* track, int button, int reserved);
void     TrackList_BuildAudioEnvelopeMenu(tTRACKVIEW* view, tTRACK* track, HMENU popup, int reserved);
void     TrackList_CheckVideoEnvelopeMenu(tTRACKVIEW* view, tTRACK* track, HMENU popup, int reserved);

// The header height steps under a shown height H: H, 3H/4, H/k while k < H/64, then round steps
// down to just above 24. Direction 0: the first step below h (the lowest when none is); 1: the
// least step above h (H when none is).
int      TrackList_HeightStep(int visible, int direction, int height);
// The ladder itself for a full height: which 0 the first step below height (the lowest when none
// is), 1 the least step above it (the full height when none is), 2 that first step's place + 2.
int      TrackList_HeightZoomLadder(int full, int which, int height);

// The rate slider's positions (-1536 to 1536) and playback rates, both ways.
int32_t  RateSlider_RateToPos(double rate);
double   RateSlider_PosToRate(int32_t position);
double   TrackList_SliderToRate(int32_t position);

// The rate area under the headers: the rate label, the rate slider (the rate played while it is
// held), the normal-rate slider under it (the rate normal playback uses) and its text box.
enum : int { RATERECT_STRIP = 0, RATERECT_LABEL = 1, RATERECT_RATE = 2, RATERECT_NORMAL = 3, RATERECT_BOX = 4 };
RECT     TrackList_GetRateRect(tTRACKVIEW* view, int which);
void     TrackList_PaintRateArea(tTRACKVIEW* view, HDC dc);
// The area's mouse: true when the message was its own (a slider pressed, dragged or let go, the
// label double-clicked to type a rate).
bool     TrackList_RateAreaMouse(tTRACKVIEW* view, UINT msg, WPARAM keys, int x, int y);
bool     TrackList_RateAreaDragging();
// The normal rate (0 < rate <= 2; others are ignored), heard at once while playing.
void     RateSlider_SetNormalRate(tTRACKVIEW* view, double rate);
// The rate of a Default Speed command: a quarter, half, normal or double speed (0 for another).
double   RateSlider_PresetRate(UINT command);
// Typing a rate over the rate label: a positive one is also the normal rate; it plays at once.
// A rate faster than the fastest scrub, or no number, changes nothing. 1 when taken.
int      RateSlider_EditRate(tTRACKVIEW* view);
// "Normal Rate: 1.00"; the length.
int      RateSlider_FormatNormalRate(tTRACKVIEW* view, wchar_t* buffer, int capacity);
