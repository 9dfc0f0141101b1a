#include "transport/transport.h"

#include "include/prefs.h"
#include "video/video_engine.h"

namespace {

struct tTRANSPORTSTATE {
    int started;
    uint32_t transportFlags;
    uint32_t mixerFlags;
};

tTRANSPORTSTATE g_Transport;

} // namespace

NKRESULT Transport_Startup(uint32_t transportFlags, uint32_t mixerFlags)
{
    g_Transport.started = 1;
    g_Transport.transportFlags = transportFlags;
    if (g_Prefs.mixerEnableSurroundMapper)
        g_Prefs.mixerAudioCreationFlags |= 0x100;
    else
        g_Prefs.mixerAudioCreationFlags &= ~0x100u;
    g_Transport.mixerFlags = mixerFlags | 0x310;
    Mixer_SetMixerPrefs(Transport_MixerPrefCallback, nullptr);
    // Record port n is the system's wave-in device n; without one, port 0 is a quiet 440 Hz tone at
    // the engine's rate.
    if (NkRecordPort_OpenDevices() <= 0)
        NkRecordPort_OpenTone(0, 0, 2, 440.0, 0.25);
    return NK_S_OK;
}

void Transport_Shutdown()
{
    Transport_StopAll(1, 0);
    NkRecordPort_CloseAll();
    VideoEngine_Destroy();
    Mixer_SetMixerPrefs(nullptr, nullptr);
    g_Transport = tTRANSPORTSTATE();
}

int Transport_IsStarted()
{
    return g_Transport.started;
}

void Transport_ApplyMidiPorts()
{
}

void Transport_ApplySyncSettings()
{
}
