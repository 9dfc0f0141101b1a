// The sync front end: the sync status word, the switches behind Options > Timecode, their menu
// items and buttons, and the start-up steps that hand the sync preferences to the engines.
#include "transport/transport.h"

#include <commctrl.h>
#include <wchar.h>

#include "include/prefs.h"
#include "model/app_state.h"
#include "nkmidi.h"
#include "transport/midi_chase.h"
#include "transport/midi_sync.h"
#include "transport/midi_sync_out.h"
#include "transport/transport_hooks.h"

namespace {

// Size in characters, not bytes, of the buffer that receives a port name; GetName is passed the
// same figure as its limit.
constexpr int kNameChars = 260;

// What the Preferences sheet stopped, to bring back when it closes.
struct tSUSPENDEDSYNC {
    // Suspend calls not yet matched by a resume. Only the first suspend fills the flags below, and
    // only the last resume acts on them.
    int depth;
    bool chase, mtc, clock;
};
tSUSPENDEDSYNC g_Suspended;

// Null until the sync engine exists, so callers test the result before using it.
CMidiSyncOutputs* Outputs()
{
    CMidiSyncEngine* e = MidiSync_Get();
    return e ? e->Outputs() : nullptr;
}

bool PlayingOrRecording()
{
    return Transport_IsPlaying() || Transport_IsRecording();
}

// The page opens only if the host installed the hook. With withOwner false, or with no frame
// window hook, it gets a null owner.
void ShowSyncPage(bool withOwner)
{
    const tTRANSPORTHOOKS* h = Transport_GetHooks();
    if (h && h->pfnShowSyncPreferences)
        h->pfnShowSyncPreferences(withOwner && h->pfnFrameWindow ? h->pfnFrameWindow() : nullptr);
}

void UpdateTimeDisplay()
{
    const tTRANSPORTHOOKS* h = Transport_GetHooks();
    if (h && h->pfnUpdateTimeDisplay)
        h->pfnUpdateTimeDisplay();
}

// The index of the port named name among the inputs (0) or outputs (1), or -1.
int32_t FindPort(int output, const wchar_t* name)
{
    // An unset name never matches, so the ports aren't even asked.
    if (!name || !name[0])
        return -1;
    int32_t found = -1;
    const int32_t n = output ? ExtCtl_GetMidiOutCount() : ExtCtl_GetMidiInCount();
    for (int32_t i = 0; i < n; ++i) {
        wchar_t port[kNameChars] = {};
        HRESULT hr = output ? (ExtCtl_GetMidiOut(i) ? ExtCtl_GetMidiOut(i)->GetName(port, kNameChars) : E_FAIL)
                            : (ExtCtl_GetMidiIn(i) ? ExtCtl_GetMidiIn(i)->GetName(port, kNameChars) : E_FAIL);
        // The match is exact, case included. The loop runs on after a hit, so among ports of equal
        // name the last wins: "A", "B", "A" gives 2 for "A".
        if (SUCCEEDED(hr) && wcscmp(port, name) == 0)
            found = i;
    }
    return found;
}

// An id of 0 means the caller's menu has no such item.
void Check(HMENU menu, int id, bool checked, bool grayed)
{
    if (!id)
        return;
    CheckMenuItem(menu, static_cast<UINT>(id), MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
    EnableMenuItem(menu, static_cast<UINT>(id), MF_BYCOMMAND | (grayed ? MF_GRAYED : MF_ENABLED));
}

void Button(HWND toolbar, int id, bool checked, bool enabled)
{
    if (!toolbar || !id)
        return;
    // TB_SETSTATE replaces the button's whole state, so both bits go in one value: checked and
    // enabled is 1 | 4 = 5, and neither is 0, an unchecked gray button.
    const LRESULT state = (checked ? TBSTATE_CHECKED : 0) | (enabled ? TBSTATE_ENABLED : 0);
    SendMessageW(toolbar, TB_SETSTATE, static_cast<WPARAM>(id), MAKELPARAM(state, 0));
}

} // namespace

// The chase supplies the base word and each running generator adds its bit. Without an engine the
// word is 0, which reads as everything off.
uint32_t Transport_GetSyncStatus()
{
    CMidiSyncOutputs* o = Outputs();
    if (!o)
        return 0;
    uint32_t s = MidiChase_GetStatus();
    if (!o->IsMtcOff())
        s |= SYNCSTATUS_MTCOUT;
    if (!o->IsClockOff())
        s |= SYNCSTATUS_CLOCKOUT;
    return s;
}

int Transport_IsMtcInputLocked()
{
    return (Transport_GetSyncStatus() & SYNCSTATUS_LOCKED) ? 1 : 0;
}

// Returns 1 for idle and 0 for running. Kind 1 is timecode, in or out by the outputs flag; kind 2
// is MIDI clock, which has an answer only as an output.
NKRESULT Transport_IsSyncIdle(int kind, int outputs)
{
    if (!MidiSync_Get())
        return 1;
    CMidiSyncOutputs* o = Outputs();
    if (!o)
        return E_NOINTERFACE;
    if (kind == 1 && outputs)
        return o->IsMtcOff();
    if (kind == 1)
        return (Transport_GetSyncStatus() & SYNCSTATUS_EXTERNAL) ? 0 : 1;
    if (kind == 2 && outputs)
        return o->IsClockOff();
    return 0;
}

// 0 means yes, so callers compare with 0 rather than test for success. Kinds other than 1 get 0
// without any check.
NKRESULT Transport_CanEnableExternalSync(int kind)
{
    if (kind != 1)
        return 0;
    if (!MidiSync_Get())
        return TRANSPORT_S_NOSYNCPORT;
    tMTCCHASESETTINGS s;
    MidiChase_GetSettings(&s);
    // FindPort's -1 for a missing port ends here, before it can be used as an index.
    return s.port >= 0 && ExtCtl_GetMidiIn(s.port) ? 0 : TRANSPORT_S_NOSYNCPORT;
}

NKRESULT Transport_CanChaseSync(int kind)
{
    return kind == 1 ? Transport_CanEnableExternalSync(1) : 1;
}

NKRESULT Transport_EnableExternalSync(int on, int kind)
{
    if (kind != 1)
        return NK_E_INVALIDARG;
    CMidiSyncEngine* e = MidiSync_Get();
    if (!e)
        return TRANSPORT_S_NOSYNCPORT;
    // Only switching on needs a port and the mixer. The chase is enabled last, so a failure in
    // these steps returns with its state unchanged.
    if (on) {
        const NKRESULT can = Transport_CanEnableExternalSync(1);
        if (can != 0)
            return can;
        tMTCCHASESETTINGS s;
        MidiChase_GetSettings(&s);
        // The timecode port listens, and incoming MIDI flows.
        if (INkMidiInPort* in = ExtCtl_GetMidiIn(s.port))
            in->SetEnabled(1);
        const HRESULT hr = e->AttachToMixer();
        if (FAILED(hr))
            return hr;
    }
    MidiChase_Enable(on);
    return NK_S_OK;
}

NKRESULT Transport_CanEnableSyncOutput(int kind)
{
    CMidiSyncOutputs* o = Outputs();
    if (!o)
        return TRANSPORT_S_NOSYNCPORT;
    if (kind == 1)
        return o->MtcHasPort();
    if (kind == 2)
        return o->ClockHasPort();
    return 0;
}

// Unlike the query above, which answers 0 for an unknown kind, this rejects it.
NKRESULT Transport_EnableSyncOutput(int on, int kind)
{
    CMidiSyncOutputs* o = Outputs();
    if (!o)
        return TRANSPORT_S_NOSYNCPORT;
    if (kind == 1)
        return o->EnableMtc(on);
    if (kind == 2)
        return o->EnableClock(on);
    return NK_E_INVALIDARG;
}

NKRESULT Transport_ToggleExternalSync()
{
    // The state wanted, the opposite of the present one. Stopped, both directions pass; playing,
    // only off does; recording, neither.
    const bool on = !(Transport_GetSyncStatus() & SYNCSTATUS_EXTERNAL);
    if (PlayingOrRecording()) {
        // Playback that the timecode started would start again at once after a stop: turning
        // the chase off is how it ends, so that stays allowed.
        if (on || Transport_IsRecording())
            return 1;
        (void)Transport_StopPlayback(g_CurrentProject, -1, -1);
    }
    if (on) {
        const NKRESULT r = Transport_CanEnableExternalSync(1);
        // With no usable port the user is sent to the preferences page and the chase stays off.
        if (r == TRANSPORT_S_NOSYNCPORT) {
            ShowSyncPage(true);
            return 1;
        }
        if (r != 0)
            return r;
    }
    if (NK_FAILED(Transport_EnableExternalSync(on ? 1 : 0, 1)))
        return 0;
    // The switch follows only after the engine accepted the change, so the two agree.
    Transport_SetChaseSwitch(on ? 1 : 0, g_CurrentProject);
    UpdateTimeDisplay();
    return 0;
}

namespace {

NKRESULT ToggleOutput(int kind)
{
    if (PlayingOrRecording())
        return 1;
    CMidiSyncOutputs* o = Outputs();
    if (!o)
        return TRANSPORT_S_NOSYNCPORT;
    // The clock depends on tempo, so the project's tempo is applied before the generator can be
    // started.
    if (kind == 2)
        (void)Transport_ApplyTempo(g_CurrentProject);
    const NKRESULT has = kind == 1 ? o->MtcHasPort() : o->ClockHasPort();
    if (has == TRANSPORT_S_NOSYNCPORT) {
        ShowSyncPage(kind == 1);
        return 1;
    }
    // The "is off" answer doubles as the new "on" argument: off gives 1 and starts the generator,
    // running gives 0 and stops it.
    const HRESULT hr = kind == 1 ? o->EnableMtc(o->IsMtcOff()) : o->EnableClock(o->IsClockOff());
    // For timecode the transport is then set to the main view's cursor, which takes both hooks.
    if (kind == 1) {
        const tTRANSPORTHOOKS* h = Transport_GetHooks();
        if (h && h->pfnGetCursor && h->pfnMainView)
            (void)Transport_SetPosition(h->pfnGetCursor(h->pfnMainView()));
    }
    UpdateTimeDisplay();
    return hr;
}

} // namespace

NKRESULT Transport_ToggleMtcOutput()
{
    return ToggleOutput(1);
}

NKRESULT Transport_ToggleClockOutput()
{
    return ToggleOutput(2);
}

void Transport_UpdateSyncMenu(HMENU popup, int mtcOutput, int clockOutput, int chase)
{
    CMidiSyncOutputs* o = Outputs();
    if (!popup || !o)
        return;
    const bool busy = PlayingOrRecording();
    const uint32_t s = Transport_GetSyncStatus();
    Check(popup, mtcOutput, (s & SYNCSTATUS_MTCOUT) != 0, busy);
    Check(popup, clockOutput, (s & SYNCSTATUS_CLOCKOUT) != 0, busy);
    const bool can = Transport_CanEnableExternalSync(1) == 0;
    const bool external = (s & SYNCSTATUS_EXTERNAL) != 0;
    // While locked timecode drives playback the item stays enabled, since choosing it is how the
    // chase is ended. In other playback or recording it is gray.
    if (busy && (s & SYNCSTATUS_LOCKED))
        Check(popup, chase, can, false);
    else if (busy)
        Check(popup, chase, external && can, true);
    else
        Check(popup, chase, external && can, false);
}

void Transport_UpdateSyncButtons(HWND toolbar, int mtcOutput, int clockOutput, int chase)
{
    if (!toolbar || !Outputs())
        return;
    const uint32_t s = Transport_GetSyncStatus();
    // Only recording grays the two output buttons; playback alone leaves them enabled.
    const bool recording = Transport_IsRecording();
    Button(toolbar, mtcOutput, (s & SYNCSTATUS_MTCOUT) != 0, !recording);
    Button(toolbar, clockOutput, (s & SYNCSTATUS_CLOCKOUT) != 0, !recording);
    const bool can = Transport_CanEnableExternalSync(1) == 0;
    const bool external = (s & SYNCSTATUS_EXTERNAL) != 0;
    // Stopped, the button is always enabled, so a click without a port can lead to the preferences
    // page.
    if (!PlayingOrRecording())
        Button(toolbar, chase, external && can, true);
    else if (s & SYNCSTATUS_LOCKED)
        Button(toolbar, chase, can, can);
    else
        Button(toolbar, chase, external && can, false);
}

void Transport_ApplySyncSettings()
{
    tMTCCHASESETTINGS c = {};
    // Preferences keep the port by name and the index is looked up afresh here. A missing port
    // becomes -1, which later makes the chase refuse to start.
    c.port = FindPort(0, g_Prefs.mtcInputDeviceName);
    c.format = g_Prefs.mtcInputSMPTEFormat;
    c.offset = g_Prefs.mtcInputOffset;
    c.freeWheel = g_Prefs.mtcInputFreeWheel ? 1 : 0;
    // Zero or a negative stored time falls back to 20000000.
    c.freeWheelTime = g_Prefs.mtcInputFreeWheelTime > 0 ? g_Prefs.mtcInputFreeWheelTime : 20000000;
    c.slack = g_Prefs.mtcInputFreeWheelSlack;
    c.ignoreFullFrames = g_Prefs.mtcInputIgnoreFFMsgs ? 1 : 0;
    c.quarterFrameAdjust = g_Prefs.mtcInputQuarterFrameAdjust;
    c.quarterFramesToLock = g_Prefs.mtcInputQuarterFrameToLock;
    MidiChase_ApplySettings(&c);
    if (CMidiSyncOutputs* o = Outputs())
        o->ApplySettings();
    if (g_CurrentProject)
        (void)Transport_ApplyOffset(g_CurrentProject);
}

void Transport_ApplyMidiPorts()
{
    // Without a project nothing is matched, so the stored names and indexes stay as they are.
    if (!g_CurrentProject)
        return;
    // Each row points into the preferences, so the loop below writes the results straight back.
    struct {
        wchar_t* name;
        int32_t* index;
        int output;
    } const kPorts[] = {{g_Prefs.mtcOutputDeviceName, &g_Prefs.mtcOutputDevice, 1},
                        {g_Prefs.mclkOutputDeviceName, &g_Prefs.mclkOutputDevice, 1},
                        {g_Prefs.mtcInputDeviceName, &g_Prefs.mtcInputDevice, 0}};
    // A stored port that is gone is forgotten.
    for (const auto& p : kPorts) {
        *p.index = FindPort(p.output, p.name);
        // Clearing the name makes later lookups return -1 at once, even if the port reappears,
        // until a name is stored again.
        if (*p.index < 0)
            p.name[0] = 0;
    }
}

void Transport_SuspendSync()
{
    // Nested calls only count. Suspend, suspend, resume, resume takes depth through 1, 2, 1, 0:
    // the first call stops sync and the last restores it.
    if (g_Suspended.depth++ > 0)
        return;
    // The status must be read before anything is stopped, or the flags would record the stopped
    // state.
    const uint32_t s = Transport_GetSyncStatus();
    g_Suspended.chase = (s & SYNCSTATUS_EXTERNAL) != 0;
    g_Suspended.mtc = (s & SYNCSTATUS_MTCOUTMASK) != 0;
    g_Suspended.clock = (s & SYNCSTATUS_CLOCKOUTMASK) != 0;
    if (g_Suspended.chase) {
        if (NK_SUCCEEDED(Transport_EnableExternalSync(0, 1)))
            Transport_SetChaseSwitch(0, nullptr);
    }
    if (g_Suspended.mtc)
        (void)Transport_EnableSyncOutput(0, 1);
    if (g_Suspended.clock)
        (void)Transport_EnableSyncOutput(0, 2);
}

void Transport_ResumeSync()
{
    // A resume without a suspend returns before the decrement, so depth can't go negative.
    if (g_Suspended.depth == 0 || --g_Suspended.depth > 0)
        return;
    // Each comes back only where the settings still allow it.
    if (g_Suspended.chase && Transport_CanEnableExternalSync(1) == 0 &&
        NK_SUCCEEDED(Transport_EnableExternalSync(1, 1)))
        Transport_SetChaseSwitch(1, g_CurrentProject);
    if (g_Suspended.mtc && Transport_CanEnableSyncOutput(1) == 0)
        (void)Transport_EnableSyncOutput(1, 1);
    // The clock also comes back on an answer of 1, where timecode requires 0.
    if (g_Suspended.clock && (Transport_CanEnableSyncOutput(2) == 0 || Transport_CanEnableSyncOutput(2) == 1))
        (void)Transport_EnableSyncOutput(1, 2);
    // Clears the flags so that the next suspend starts from nothing remembered.
    g_Suspended = tSUSPENDEDSYNC();
    UpdateTimeDisplay();
}
