// Services of the Mixer and Surround Panner windows that the shell calls.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

NKRESULT MixerWnd_Show(HWND frame, int close, int toggle);
void     MixerWnd_OnChange(uint32_t changes, uint32_t projectChanges);
// The mixer redraws itself in the skin of the given id.
void     MixerWnd_ApplySkin(int skinId);
NKRESULT Mixer_InsertAudioBus();
NKRESULT Mixer_ToggleDim();
NKRESULT Mixer_ToggleDownmix();
NKRESULT Mixer_TogglePreviewFader();
bool     Mixer_IsPreviewFaderShown();
NKRESULT SurroundPanner_Show(HWND frame, int close);
struct tTRACK;
// Opens the Surround Panner on an audio track, from a rectangle of the source window, showing the
// automated values when automated is set.
NKRESULT SurroundPanner_OpenTrack(tTRACK* track, HWND source, const RECT* from, int automated);
void     SurroundPanner_OnMixerLayout();
void     SurroundPanner_Refresh(int reserved);
void     SurroundPanner_OnChange(uint32_t changes, uint32_t projectChanges);
