// The one place that pushes the project's audio routing into the kernel's mixer: strips of buses
// and assignable effects, where the master, buses and the preview go, the master mode and format,
// a reset for a new project; and the hooks through which the model's strip setters and routing
// changes reach the mixer.
//
// Threading: user-interface thread only. Callers of the rebuild keep the transport suspended (the
// hook that the model calls suspends it itself).
#pragma once

#include "include/project.h"
#include "nkengine.h"
#include "result.h"

// The kernel's mixer for the time of a scope (one reference).
class CMixerRef {
public:
    CMixerRef() { m_hr = Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&m_mixer)); }
    ~CMixerRef()
    {
        if (m_mixer)
            m_mixer->Release();
    }
    CMixerRef(const CMixerRef&) = delete;
    CMixerRef& operator=(const CMixerRef&) = delete;
    INKMixer* operator->() const { return m_mixer; }
    INKMixer* get() const { return m_mixer; }
    HRESULT hr() const { return FAILED(m_hr) ? m_hr : m_mixer ? S_OK : E_NOINTERFACE; }

private:
    INKMixer* m_mixer = nullptr;
    HRESULT m_hr;
};

// Notice codes of a rebuild to external control.
enum : int32_t {
    BUSNOTE_REBUILT   = 11,
    BUSNOTE_UNCHANGED = 17,
};

// Pushes what the mask (BUSCHG_* and the bits below) names; the first rebuild after start-up
// pushes everything. A negative code of the first failing engine step, else 1 (no MIDI sync
// engine to attach).
NKRESULT BusEngine_RebuildRouting(tPROJECT* project, uint32_t mask);
#define BUSCHG_PREFS     0x10000u
#define BUSCHG_PREFS2    0x80000u
// Opens the mixer's device for the project (0 at once when open); closes it (1 when closed
// already). A running transport keeps its device: strips change under the mixer's lock and the
// suspension keeps every cycle off a half-made routing.
NKRESULT BusEngine_OpenMixer(tPROJECT* project, INKMixer* mixer);
NKRESULT BusEngine_CloseMixer(INKMixer* mixer);
uint32_t BusEngine_DiffAudioSettings(tPROJECT* project, const tAUDIOPROPS* props);
// 1 when applying the block to a playing project would change the engine's routing.
int      BusEngine_RoutingDiffers(tPROJECT* project, const tAUDIOPROPS* props);
NKRESULT BusEngine_PushMixerPrefs(INKMixer* mixer);
// The MIDI sync engine's side of the routing: detaching it from the mixer (1 without one) and its
// port enables (0 without one).
NKRESULT BusEngine_DetachMidi();
NKRESULT BusEngine_ApplyMidiPortEnables(tPROJECT* project, uint32_t mask);
// The first rebuild of the process pushes everything again (for tests that start anew).
void     BusEngine_ForgetPushed();

// The preview strip's effects: exactly these plug-ins in this order (the same objects, enabled as
// the array says, null: all), so that a preview is heard through a chain before it is applied;
// count 0 takes them off. The next preview starts them afresh.
[[nodiscard]] NKRESULT BusEngine_SetPreviewFx(IUnknown* const* plugIns, int32_t count, const int32_t* enabled);
// The plug-ins on the preview strip (0 without a mixer).
int32_t  BusEngine_GetPreviewFxCount();

// Fills the model's routing and strip hook tables (at engine start) and empties them.
void     BusEngine_InstallHooks();
void     BusEngine_RemoveHooks();
