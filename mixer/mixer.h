// Services of the Mixer and Surround Panner windows that the shell calls.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

NKRESULT MixerWnd_Show(HWND frame, int close, int toggle);
void     MixerWnd_OnChange(uint32_t changes, uint32_t projectChanges);
// The mixer redraws itself in the skin of the given id.
void     MixerWnd_ApplySkin(int skinId);
// The transport's position poll: the meters at the play and preview positions (64-bit times),
// fed only while the window is open and visible; the reset value in every meter; the controls
// that follow automation.
void     MixerWnd_UpdateMeters(int64_t play, int64_t preview);
void     MixerWnd_ResetMeters();
void     MixerWnd_UpdateAutomatedControls(int64_t play, int64_t preview);
NKRESULT Mixer_InsertAudioBus();
NKRESULT Mixer_ToggleDim();
NKRESULT Mixer_ToggleDownmix();
NKRESULT Mixer_TogglePreviewFader();
bool     Mixer_IsPreviewFaderShown();
// The monitor switches: the output dimmed, a 5.1 master folded onto the front pair.
bool     Mixer_IsDimmed();
bool     Mixer_IsDownmixed();
// The Mixer's width in the default window layout, in pixels.
int      Mixer_GetPreferredWidth();
// The Surround Panner (mixer/surround_panner.h): shown empty, or closed with close set (or when
// it floats in front); the master's layout changed; the target re-read; the change broadcast.
NKRESULT SurroundPanner_Show(HWND frame, int close);
void     SurroundPanner_OnMixerLayout();
void     SurroundPanner_Refresh(int relayout);
void     SurroundPanner_OnChange(uint32_t changes, uint32_t projectChanges);
// Another project became current: the panner shows nothing.
void     SurroundPanner_ResetTarget();
// A track is about to leave its project: the panner stops showing it.
struct tTRACK;
void     SurroundPanner_DropTrack(tTRACK* track);
