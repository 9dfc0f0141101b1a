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
NKRESULT TrackList_SetMinimized(tTRACKVIEW* view, int on);
NKRESULT TrackList_ToggleMinimized(tTRACKVIEW* view);
bool     TrackList_AreAllTracksMinimized(tTRACKVIEW* view);
NKRESULT TrackList_MinimizeAllTracks(tTRACKVIEW* view, int on);
NKRESULT TrackList_PressTrackButton(tTRACKVIEW* view, tTRACK* track, int button, int flag);
void     TrackList_BuildAudioEnvelopeMenu(tTRACKVIEW* view, tTRACK* track, HMENU popup, int reserved);
void     TrackList_CheckVideoEnvelopeMenu(tTRACKVIEW* view, tTRACK* track, HMENU popup, int reserved);

// The header height steps under a shown height H: H, 3H/4, H/k while k < H/64, then round steps
// down to just above 24. Direction 0: the first step below h (the lowest when none is); 1: the
// least step above h (H when none is).
int      TrackList_HeightStep(int visible, int direction, int height);

// The rate slider's positions (-1536 to 1536) and playback rates, both ways.
int32_t  RateSlider_RateToPos(double rate);
double   RateSlider_PosToRate(int32_t position);
double   TrackList_SliderToRate(int32_t position);
