// The Mixer's and Surround Panner's services to the frame and the dispatcher, until those windows
// are built: their slots stay empty and their commands answer "not implemented".
#include "mixer/mixer.h"

NKRESULT MixerWnd_Show(HWND, int, int) { return NK_E_NOTIMPL; }
void MixerWnd_OnChange(uint32_t, uint32_t) {}
NKRESULT Mixer_InsertAudioBus() { return NK_E_NOTIMPL; }
NKRESULT Mixer_ToggleDim() { return NK_E_NOTIMPL; }
NKRESULT Mixer_ToggleDownmix() { return NK_E_NOTIMPL; }
NKRESULT Mixer_TogglePreviewFader() { return NK_E_NOTIMPL; }
bool Mixer_IsPreviewFaderShown() { return false; }
NKRESULT SurroundPanner_Show(HWND, int) { return NK_E_NOTIMPL; }
void SurroundPanner_OnMixerLayout() {}
void SurroundPanner_Refresh(int) {}
void SurroundPanner_OnChange(uint32_t, uint32_t) {}
