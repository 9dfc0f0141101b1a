#include "transport/transport.h"

#include <wchar.h>

#include "audio/audio_frame.h"
#include "audio/bus/bus_engine.h"
#include "transport/midi_sync.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "transport/transport_hooks.h"
#include "video/video_engine.h"

namespace {

struct tTRANSPORTSTATE {
    int started;
    uint32_t transportFlags;
    uint32_t mixerFlags;
    int32_t deviceKind;       // of the driver model chosen (NKDEVICE_*)
    int deferDevices;         // asked before start-up: the device steps wait for their first use
    int devicesPending;       // started without them; the first use takes them
};

tTRANSPORTSTATE g_Transport;

NKRESULT OpenAudioDevice(bool withProject);
NKRESULT OpenDevices();

} // namespace

void Transport_DeferDevices(int defer)
{
    g_Transport.deferDevices = defer ? 1 : 0;
}

int Transport_AreDevicesPending()
{
    return g_Transport.devicesPending;
}

NKRESULT Transport_EnsureDevices()
{
    if (!g_Transport.devicesPending)
        return NK_S_OK;
    g_Transport.devicesPending = 0;
    const NKRESULT hr = OpenDevices();
    // The stored MIDI ports are matched once the drivers list them.
    Transport_ApplyMidiPorts();
    Transport_ApplySyncSettings();
    return hr;
}

NKRESULT Transport_Startup(uint32_t transportFlags, uint32_t mixerFlags)
{
    g_Transport.started = 1;
    Transport_InstallAudioHooks();
    g_Transport.transportFlags = transportFlags;
    if (g_Prefs.mixerEnableSurroundMapper)
        g_Prefs.mixerAudioCreationFlags |= 0x100;
    else
        g_Prefs.mixerAudioCreationFlags &= ~0x100u;
    g_Transport.mixerFlags = mixerFlags | 0x310;
    CMidiSyncEngine* midi = nullptr;
    const NKRESULT made = MidiSync_Create(&midi);
    if (NK_FAILED(made))
        return made;
    midi->Release();   // the global keeps its own reference
    Metronome_Enable(g_Prefs.metronomeActive ? 1 : 0);
    Mixer_SetMixerPrefs(Transport_MixerPrefCallback, nullptr);
    // Asking the drivers loads them (a tenth of a second under Wine): a run that may never play or
    // record leaves that to the first use.
    if (g_Transport.deferDevices) {
        g_Transport.devicesPending = 1;
        return NK_S_OK;
    }
    return OpenDevices();
}

namespace {

NKRESULT OpenDevices()
{
    // Record port n is the system's wave-in device n; without one, port 0 is a quiet 440 Hz tone at
    // the engine's rate.
    if (NkRecordPort_OpenDevices() <= 0)
        NkRecordPort_OpenTone(0, 0, 2, 440.0, 0.25);
    const NKRESULT chosen = Transport_SelectDriverModel();
    if (NK_FAILED(chosen))
        return chosen;
    // Start-up makes the mixer only: the device itself opens with a project's format when playback
    // or a routing rebuild asks, as it did when the transport started before the first project.
    const NKRESULT opened = OpenAudioDevice(false);
    return NK_FAILED(opened) ? opened : chosen;
}

} // namespace

void Transport_Shutdown()
{
    Transport_StopAll(1, 0);
    NkRecordPort_CloseAll();
    VideoEngine_Destroy();
    if (CMixerRef mixer; SUCCEEDED(mixer.hr())) {
        BusEngine_DetachMidi();
        BusEngine_CloseMixer(mixer.get());
    }
    Mixer_SetMixerPrefs(nullptr, nullptr);
    MidiSync_Release();
    g_Transport = tTRANSPORTSTATE();
}

NKRESULT Transport_SelectDriverModel()
{
    tNKDRIVERMODEL m = {};
    if (Mixer_EnumDriverModels(0, &m) != S_OK)
        return 1;
    for (int pass = 0; pass < 3; ++pass) {
        for (int32_t i = 0; Mixer_EnumDriverModels(i, &m) == S_OK; ++i) {
            if (m.nType != g_Prefs.mixerDriverModel)
                continue;
            if (g_Prefs.mixerDriverModelName[0] && wcscmp(g_Prefs.mixerDriverModelName, m.szName) != 0)
                continue;
            // The master port: the one whose label the preferences keep, else the first.
            const size_t room = sizeof(g_Prefs.defaultMasterPortLabel) / sizeof(wchar_t);
            wchar_t label[sizeof(g_Prefs.defaultMasterPortLabel) / sizeof(wchar_t)];
            int32_t port = 0;
            for (int32_t k = 0; k < m.nPorts; ++k)
                if (Mixer_GetDriverModelPort(i, k, label, static_cast<int32_t>(room)) == S_OK &&
                    wcscmp(label, g_Prefs.defaultMasterPortLabel) == 0) {
                    port = k;
                    break;
                }
            g_Prefs.defaultMasterPort = port;
            if (Mixer_GetDriverModelPort(i, port, label, static_cast<int32_t>(room)) == S_OK)
                wcscpy(g_Prefs.defaultMasterPortLabel, label);
            wcsncpy(g_Prefs.mixerDriverModelName, m.szName, 259);
            g_Prefs.mixerDriverModelName[259] = 0;
            g_Transport.deviceKind = m.nDeviceKind;
            return 0;
        }
        // A stored name that is gone: the first model of the stored type; no model of the type:
        // the first of type 0.
        if (g_Prefs.mixerDriverModelName[0])
            g_Prefs.mixerDriverModelName[0] = 0;
        else
            g_Prefs.mixerDriverModel = 0;
    }
    return 1;
}

NKRESULT Transport_OpenAudioDevice()
{
    const NKRESULT devices = Transport_EnsureDevices();
    if (NK_FAILED(devices))
        return devices;
    return OpenAudioDevice(true);
}

namespace {

NKRESULT OpenAudioDevice(bool withProject)
{
    CMixerRef mixer;
    if (FAILED(mixer.hr()))
        return mixer.hr();
    if (g_Prefs.masterMode != 1 && g_Prefs.masterMode != 2)
        g_Prefs.masterMode = 1;
    const bool surround = g_Prefs.masterMode == 2;
    HRESULT hr = mixer->SetMasterMode(surround ? NKMIXER_51 : NKMIXER_STEREO, surround ? 6u : 2u);
    if (SUCCEEDED(hr)) {
        const tTRANSPORTHOOKS* hooks = Transport_GetHooks();
        if (hooks && hooks->pfnFrameWindow)
            mixer->SetWindow(hooks->pfnFrameWindow());
        hr = Transport_ApplyMixerPrefs(mixer.get());
    }
    // The device itself opens with the current project's format, when asked and there is one.
    if (SUCCEEDED(hr) && withProject && g_CurrentProject)
        hr = BusEngine_OpenMixer(g_CurrentProject, mixer.get());
    if (CMidiSyncEngine* midi = MidiSync_Get()) {
        midi->EnumeratePorts();
        midi->ApplyPortEnables();
    }
    return hr;
}

} // namespace

int32_t Transport_GetDeviceKind()
{
    (void)Transport_EnsureDevices();
    return g_Transport.deviceKind;
}

int Transport_IsStarted()
{
    return g_Transport.started;
}

