// The Mixer's services to the frame and the dispatcher, until its window is built: its slot stays
// empty and its commands answer "not implemented".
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
// A master column's room until the Mixer measures its own.
int Mixer_GetPreferredWidth() { return 160; }
