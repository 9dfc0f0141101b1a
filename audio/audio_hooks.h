// What the audio engine asks of the transport and the control surfaces, which sit above it. The
// transport fills the table when its own hooks are set; an unset entry does nothing.
#pragma once

#include <stdint.h>

#include "result.h"

struct INKMixer;
struct tMIXERSTRIP;

enum : int32_t {
    AUDIOMIDI_DETACH       = 0,   // the MIDI sync engine lets go of the mixer
    AUDIOMIDI_APPLYENABLES = 1,   // its ports follow the enables of the preferences
    AUDIOMIDI_REATTACH     = 2,   // the enables applied and the engine attached to a rebuilt mixer
};

struct tAUDIOHOOKS {
    // The audio device kind the transport opened (or chose).
    int32_t  (*pfnDeviceKind)();
    // The transport's mixer preferences pushed to a mixer whose device just opened.
    NKRESULT (*pfnApplyMixerPrefs)(INKMixer* mixer);
    // The MIDI sync engine's part in the mixer (AUDIOMIDI_*); S_FALSE without an engine.
    NKRESULT (*pfnMidiSync)(int32_t op);
    // Control surfaces: a control of a strip changed, and the strips were rebuilt.
    void     (*pfnExtCtlControlChange)(tMIXERSTRIP* strip, uint32_t channelMask, uint32_t mask, uint32_t subCode);
    void     (*pfnExtCtlRefreshStrips)();
    // Whatever plays (the timeline or a preview) stops.
    void     (*pfnStopPlayback)();
};

void AudioHooks_Set(const tAUDIOHOOKS* hooks);

int32_t  AudioHook_DeviceKind();
NKRESULT AudioHook_ApplyMixerPrefs(INKMixer* mixer);
NKRESULT AudioHook_MidiSync(int32_t op);
void     AudioHook_ExtCtlControlChange(tMIXERSTRIP* strip, uint32_t channelMask, uint32_t mask, uint32_t subCode);
void     AudioHook_ExtCtlRefreshStrips();
void     AudioHook_StopPlayback();
