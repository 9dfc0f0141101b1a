/*
 * Passes the audio engine's requests up to the layer above it through one file-wide table of
 * function pointers. AudioHooks_Set replaces the whole table by copy and null empties it. Each
 * call tests its own entry, so a partly filled table works and an unset query gets a neutral
 * answer.
 */
#include "audio/audio_hooks.h"

namespace {
tAUDIOHOOKS g_Hooks;
}

void AudioHooks_Set(const tAUDIOHOOKS* hooks)
{
    g_Hooks = hooks ? *hooks : tAUDIOHOOKS{};
}

int32_t AudioHook_DeviceKind()
{
    return g_Hooks.pfnDeviceKind ? g_Hooks.pfnDeviceKind() : 0;
}

NKRESULT AudioHook_ApplyMixerPrefs(INKMixer* mixer)
{
    if (!mixer)
        return NK_E_INVALIDARG;
    return g_Hooks.pfnApplyMixerPrefs ? g_Hooks.pfnApplyMixerPrefs(mixer) : NK_S_OK;
}

NKRESULT AudioHook_MidiSync(int32_t op)
{
    return g_Hooks.pfnMidiSync ? g_Hooks.pfnMidiSync(op) : NK_S_FALSE;
}

void AudioHook_ExtCtlControlChange(tMIXERSTRIP* strip, uint32_t channelMask, uint32_t mask, uint32_t subCode)
{
    if (g_Hooks.pfnExtCtlControlChange)
        g_Hooks.pfnExtCtlControlChange(strip, channelMask, mask, subCode);
}

void AudioHook_ExtCtlRefreshStrips()
{
    if (g_Hooks.pfnExtCtlRefreshStrips)
        g_Hooks.pfnExtCtlRefreshStrips();
}

void AudioHook_StopPlayback()
{
    if (g_Hooks.pfnStopPlayback)
        g_Hooks.pfnStopPlayback();
}
