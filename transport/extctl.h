// External control surfaces: the manager between the program and the drivers of control surfaces,
// the driver host that loads them, the state object and command table they reach the project
// through, and the generic MIDI surface of our own. The public switches (ExtCtl_Init, _Enable,
// _Notify ...) are declared in transport.h.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <stdint.h>

#include "result.h"
#include "transport/extctl_api.h"
#include "nkmetric.h"

struct tPROJECT;
struct tTRACK;

// Frame message 1563: a driver's request handed to the user-interface thread.
enum { EXTCTLMSG_REQUEST = 1563 };

// Request codes of message 1563.
enum : int32_t {
    EXTCTLREQ_DRAIN = 1,
    EXTCTLREQ_TRANSPORT = 2,
    EXTCTLREQ_VERSION = 3,
    EXTCTLREQ_JOG = 4,
    EXTCTLREQ_PROJECT = 5,
    EXTCTLREQ_COMMAND = 6,
};

// Manager flags.
enum : uint32_t {
    EXTCTLF_HOSTOPEN = 0x1,
    EXTCTLF_STARTED = 0x4,
    EXTCTLF_ENABLED = 0x8,
    EXTCTLF_MODAL = 0x10,
    EXTCTLF_SUSPENDED = 0x20,
    EXTCTLF_HELDELSEWHERE = 0x80,
    EXTCTLF_FILEDIALOG = 0x100,
};

// What external control asks of the windows above it; the shell fills it, every entry may be null.
enum : int32_t {
    EXTCTLVIEW_PLAY = 1,
    EXTCTLVIEW_STOP = 2,
    EXTCTLVIEW_PAUSE = 3,
    EXTCTLVIEW_RECORD = 4,
    EXTCTLVIEW_STOPRECORD = 5,
    EXTCTLVIEW_TOGGLELOOP = 6,
};
struct tEXTCTLHOOKS {
    // A transport operation of the main timeline (EXTCTLVIEW_*).
    NKRESULT (*pfnViewTransport)(int32_t op);
    // The window title, for drivers that show it.
    void (*pfnGetAppTitle)(wchar_t* buffer, int32_t capacity);
    // The window a command group targets: 4 the Video Preview, 99 the main timeline (null: none).
    HWND (*pfnTargetWindow)(int32_t target);
    // A new audio (2) or video (3) track at the end, and a track deleted, each with undo.
    NKRESULT (*pfnInsertTrack)(int32_t type);
    NKRESULT (*pfnDeleteTrack)(tTRACK* track);
    // A command of the Track View group, by its id, on the main timeline (nothing without one).
    NKRESULT (*pfnTrackView)(int32_t id);
    // An audio track's record input (port number, channels 0 both, 1 first, 2 second) and its input
    // monitor mode, each as the header's edit with undo; NK_S_FALSE when nothing changed.
    NKRESULT (*pfnSetRecordInput)(tTRACK* track, int32_t port, int32_t channelMode);
    NKRESULT (*pfnSetInputMonitorMode)(tTRACK* track, int32_t mode);
    // The preference store that keeps the devices' state and the drivers' settings (null: none).
    HNKMETRIC (*pfnPrefStore)();
};
// Message 1563 code 4: a driver's jog record (24 bytes: size, mode 1 scrub or 2 shuttle, action 1
// start, 2 forward, 3 reverse, unused, then a step count or a rate).
void ExtCtl_RunJogRequest(const void* record);
extern "C" const GUID EXTCTLSET_JOG;   // {D417EA4B-2EEB-4B10-A486-4027991941E8}
void ExtCtl_SetHooks(const tEXTCTLHOOKS* hooks);
const tEXTCTLHOOKS& ExtCtl_GetHooks();
// The name of the mark by which one running instance holds the control surfaces, so that a second
// leaves them alone; nullptr for the product's own. Tests that run beside other instances name
// their own.
void ExtCtl_SetHoldName(const wchar_t* name);

// The manager's state for the page and the tests.
uint32_t ExtCtl_GetFlags();
int      ExtCtl_IsActive();
int      ExtCtl_CanControl();
void     ExtCtl_SetSuspended(int suspend);
IExtControlHost* ExtCtl_GetHost();

// A control change of the 5.1 master: the strip is announced, then its channel pairs the channel
// mask meets (0xFFFFFFFF: every pair).
void ExtCtl_NotifyControlChange(void* strip, uint32_t channelMask, uint32_t mask, uint32_t subCode);
void ExtCtl_NotifyPollTick(int64_t position, int64_t preview);

struct tPREFS;
// The device slots from the "Control Plug-in" fields (empty fields leave no gap), and back.
void ExtCtl_AssignConfiguredDrivers(const tPREFS* prefs);
void ExtCtl_WriteSlotFields(tPREFS* prefs);

// Device slots: the driver of a class id into slot n (null id: empty), or what slot n holds.
NKRESULT ExtCtl_AssignSlot(int32_t slot, REFCLSID clsid);
int32_t  ExtCtl_GetDeviceCount();
const tEXTCTLDEVICE* ExtCtl_GetDevice(int32_t index);
// The driver object of device n (not counted; null for a disabled device).
IUnknown* ExtCtl_GetDriverObject(int32_t index);
// The drivers the host knows (the folder's and our own), for the page's lists.
int32_t  ExtCtl_GetDriverCount();
const tEXTCTLDRIVERDESC* ExtCtl_GetDriver(int32_t index);
// A page of device n's driver: through the module's own class objects, else the system's.
HRESULT ExtCtl_CreateDriverPage(int32_t index, REFCLSID page, IPropertyPage** out);
// The "Configure %s" dialog with the first property page of device n's driver, modal over the
// owner: 0 when it ran, 1 when there is no host or the driver has no page, else the failure.
HRESULT ExtCtl_ConfigureDriver(HWND owner, int32_t index);
// The folder the host scans: "External Control Drivers" beside the program file.
void     ExtCtl_GetDriverFolder(wchar_t* path, int32_t capacity);

// The devices' state in the store's "External Control" key (through IPersistStream of each driver):
// loaded at start, saved at shutdown; and a driver's own settings in its sub-key there.
NKRESULT ExtCtl_LoadDevices();
NKRESULT ExtCtl_SaveDevices();
// The driver-settings record (32 bytes): size, kind (1 binary, 2 boolean, 3 integer, 4 text), delete,
// key, value name, number, value, byte count.
struct tEXTCTLSETTING {
    uint32_t size;
    int32_t kind;
    int32_t bDelete;
    const wchar_t* pszKey;
    const wchar_t* pszValueName;
    int32_t nMetric;
    DWORD_PTR value;
    int32_t nBytes;
};
static_assert(sizeof(tEXTCTLSETTING) == 32, "the settings record is 32 bytes");
extern "C" const GUID EXTCTLSET_SETTINGS;   // {20BDE4A3-FE53-428E-9A2E-D71BB0EA4C83}
HRESULT ExtCtl_ReadDriverSetting(tEXTCTLSETTING* setting);
HRESULT ExtCtl_WriteDriverSetting(const tEXTCTLSETTING* setting);

// The manager's thread test and the hand-over of a request (data from CoTaskMemAlloc).
bool    ExtCtl_OnUiThread();
HRESULT ExtCtl_PostRequest(int32_t code, void* data);

// Requests of the state object queued from drivers' threads; drained by message 1563 code 1.
int32_t  ExtCtlState_PendingCount();

// A copy of a text for a driver, which frees it with CoTaskMemFree (null when out of memory).
wchar_t* ExtCtl_CopyText(const wchar_t* text);

// The fader law of control surfaces: gain to position 0-1 with a top of topDb (6 or 12), and back.
float ExtCtl_GainToFader(float gain, float topDb);
float ExtCtl_FaderToGain(float position, float topDb);

// The command table: the cursor of a dotted name ("Transport.Play"), false when none has it.
bool ExtCtlCmd_Find(const wchar_t* name, tEXTCTLCMDCURSOR* cursor);
IExtControlCommands* ExtCtlCmd_Create();
void ExtCtlCmd_RunHandler(void* row);

// The state object.
IExtControlState* ExtCtlState_Create();
// The video output as drivers see it: the object of its strip and of its effects' events.
void* ExtCtl_GetVideoFxSubject();
void ExtCtlState_Drain(IExtControlState* state);

// The generic MIDI control surface, a driver of our own: {6F1C2B7A-3D54-4E1A-9C0B-7E5D2A1F4B63}.
extern "C" const CLSID CLSID_GenericMidiSurface;
HRESULT ExtCtlMidi_CreateDriver(IUnknown** out);
// Incoming MIDI of the sync engine's input port (the engine's thread).
void ExtCtlMidi_OnShort(int32_t port, uint32_t word);

// One row of the surface's map: a message (controller or note on a channel) and what it moves.
enum : int32_t {
    EXTCTLMAP_CONTROLLER = 1,
    EXTCTLMAP_NOTE = 2,
    EXTCTLMAP_VOLUME = 1,    // the track's fader
    EXTCTLMAP_MUTE = 2,      // the track's mute, toggled by a press
    EXTCTLMAP_SOLO = 3,
    EXTCTLMAP_PAN = 4,
    EXTCTLMAP_COMMAND = 5,   // a command of the table, run by a press
};
struct tEXTCTLMAPROW {
    int32_t nMessage;        // EXTCTLMAP_CONTROLLER or _NOTE
    int32_t nChannel;        // 0-15
    int32_t nNumber;         // controller or note number
    int32_t nTarget;         // EXTCTLMAP_VOLUME ... _COMMAND
    int32_t nTrack;          // audio track index (strip controls)
    wchar_t szCommand[64];   // dotted command name (commands)
};
struct tEXTCTLMIDISETUP {
    wchar_t szInput[64];     // input port name (empty: the first enabled)
    wchar_t szOutput[64];    // output port for the feedback (empty: none)
    int32_t nRows;
    tEXTCTLMAPROW aRows[64];
};
// The surface's set-up (kept under the "External Control" key); Set saves it and applies it.
void ExtCtlMidi_GetSetup(tEXTCTLMIDISETUP* setup);
NKRESULT ExtCtlMidi_SetSetup(const tEXTCTLMIDISETUP* setup);
// The set-up a new surface starts with: controller 7 of channels 1-8 move tracks 1-8, notes 0-7 mute
// them, notes 91-95 run rewind, fast forward, stop, play and record.
void ExtCtlMidi_DefaultSetup(tEXTCTLMIDISETUP* setup);
// Parses one map line ("cc 1 7 volume 1", "note 1 94 command Transport.Play"); false when bad.
bool ExtCtlMidi_ParseRow(const wchar_t* text, tEXTCTLMAPROW* row);
void ExtCtlMidi_FormatRow(const tEXTCTLMAPROW* row, wchar_t* text, int32_t capacity);
// A controller value (0-127) of a volume or pan row as a fader or pan position, and back. Value 99
// stands for exactly 0 dB and 64 for the centre, with even steps on either side, so that the value
// sent back for a position reads as that position again.
float   ExtCtlMidi_ValueToPosition(int32_t target, int32_t value);
int32_t ExtCtlMidi_PositionToValue(int32_t target, float position);
