// The Mixer's and Surround Panner's services to the frame and the dispatcher, until those windows
// are built: their slots stay empty and their commands answer "not implemented".
#include "mixer/mixer.h"

#include "notbuilt.h"

NKRESULT MixerWnd_Show(HWND, int, int) { return Service_NotBuilt(); }
void MixerWnd_OnChange(uint32_t, uint32_t) {}
void MixerWnd_ApplySkin(int) {}
NKRESULT Mixer_InsertAudioBus() { return Service_NotBuilt(); }
NKRESULT Mixer_ToggleDim() { return Service_NotBuilt(); }
NKRESULT Mixer_ToggleDownmix() { return Service_NotBuilt(); }
NKRESULT Mixer_TogglePreviewFader() { return Service_NotBuilt(); }
bool Mixer_IsPreviewFaderShown() { return false; }
NKRESULT SurroundPanner_Show(HWND, int) { return Service_NotBuilt(); }
NKRESULT SurroundPanner_OpenTrack(tTRACK*, HWND, const RECT*, int) { return Service_NotBuilt(); }
void SurroundPanner_OnMixerLayout() {}
void SurroundPanner_Refresh(int) {}
void SurroundPanner_OnChange(uint32_t, uint32_t) {}
