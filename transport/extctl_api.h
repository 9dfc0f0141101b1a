// What external control drivers and the program exchange: the event record, the interfaces of the
// host, the state object, the command table and the drivers, and the records they pass. Drivers
// include this header alone; layouts are those of a 32-bit process.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <stdint.h>

// Event kinds (the GUID at the start of every event record).
// {A73ECD19-2435-46CF-85C1-CF73E2B14607}: an object changed, was added or removed.
extern "C" const GUID EXTCTLEVT_OBJECT;
// {C4237101-5EBD-47EA-B820-CBF3EB2BFB02}: control started (value 1) or stopped (0).
extern "C" const GUID EXTCTLEVT_START;
// {F7C25659-D15C-41B0-8B32-570A2A2490B0}: control enabled (value 2) or disabled (0).
extern "C" const GUID EXTCTLEVT_ENABLE;
// {48431309-153E-4C38-98BB-25BACAAB0F6E}: a modal phase begins (1, with 0x30 for file dialogs) or ends.
extern "C" const GUID EXTCTLEVT_MODAL;
// {BD5843D9-D7AD-4093-9B70-3EDFA0E5E195}: the transport's poll tick.
extern "C" const GUID EXTCTLEVT_POLLTICK;
// {2B4739CF-847B-4003-A081-FF54C0AED967}: the application's state (modified, undo) changed.
extern "C" const GUID EXTCTLEVT_APPSTATE;
// {DA8C0DC5-6572-4137-8BA5-EB193F3F48ED}: the time display changed.
extern "C" const GUID EXTCTLEVT_TIMEDISPLAY;
// {9DD48DE9-9F3F-4E80-BCB5-4482A5B5240A}: the transport's state; word 40 is 1 while playing.
extern "C" const GUID EXTCTLEVT_TRANSPORT;
// {9DD48DE1-9F3F-4E80-BCB5-4482A5B5240A}: a project became current or the bus routing was rebuilt.
extern "C" const GUID EXTCTLEVT_PROJECTRESET;
// {9DD48DE6-9F3F-4E80-BCB5-4482A5B5240A}: MIDI ports were switched.
extern "C" const GUID EXTCTLEVT_MIDIPORTS;
// {9DD48DE0-9F3F-4E80-BCB5-4482A5B5240A}: the position was set; words 36 and 40 its low and high halves.
extern "C" const GUID EXTCTLEVT_POSITION;

extern "C" const IID IID_IExtControlHost;        // {C0F3C22F-D7C0-486F-A911-AC5D08146A73}
extern "C" const IID IID_IExtControlState;       // {A9040FD5-E64D-46EE-8778-9D7A99E35D9F}
extern "C" const IID IID_IExtControlCommands;    // {91B8A1BA-6E7C-4AD6-8EEA-409C25A49AF7}
extern "C" const IID IID_IExtControlDriver;      // {E56E4CEB-A949-4B33-8134-0B3D47CAB224}
extern "C" const IID IID_IExtControlDriverInfo;  // {9B62C4EA-B633-46F4-A229-4DA1A309FE63}

// Results of the interfaces.
enum : HRESULT {
    EXTCTL_E_NOOBJECT = static_cast<HRESULT>(0x80041200),
    EXTCTL_S_NOCHANGE = 0x41203,
    EXTCTL_E_NODRIVERS = static_cast<HRESULT>(0x80040200),
};

// One event, built on the sender's stack.
struct tEXTCTLEVENT {
    GUID kind;
    uint32_t reserved[5];
    uint32_t dwMask;        // 36: change mask, or the event's value
    uint32_t dwSubCode;     // 40: what changed, or a second value
    int32_t nObjectKind;    // 44: 1 strips and tracks, 2 effects, 3 parameters, 4 events
    void* pObjects[4];      // 48
    void* pData[4];         // 64
};
static_assert(sizeof(tEXTCTLEVENT) == 80, "the event record is 80 bytes");

// Change masks and strip attribute bits (objects of kind 1).
enum : uint32_t {
    EXTCTL_CHANGED = 0x10000,
    EXTCTL_ADDED = 0x20000,
    EXTCTL_REMOVED = 0x40000,
    EXTCTL_CHAIN = 0x200000,

    EXTCTLA_STATE = 0x10000,
    EXTCTLA_AUTOMATION = 0x20000,
    EXTCTLA_VOLUME = 0x80000,
    EXTCTLA_PAN = 0x100000,
    EXTCTLA_SEND = 0x200000,
    EXTCTLA_OUTPUT = 0x1000000,
    EXTCTLA_INPUT = 0x2000000,      // an audio track's record input and input monitoring
    EXTCTLA_METER = 0x4000000,
    EXTCTLA_STATIC = 0x8000000,
    EXTCTLA_TEXTS = 0x10000000,
    EXTCTLA_CHECK = 0x20000000,
    EXTCTLA_NAME = 0x40000000,

    // Classes of strips and tracks (the walk's flags and the record's first word).
    EXTCTLC_AUDIOTRACK = 0x2,
    EXTCTLC_STRIPS = 0x4,
    EXTCTLC_PORTSTRIPS = 0x8,       // the walk's flag for input-port strips
    EXTCTLC_VIDEOTRACK = 0x80,
    EXTCTLC_VIDEOOUT = 0x100,
    EXTCTLC_MASTER = 0x204,         // also a channel pair of the 5.1 master
    EXTCTLC_MASTER51 = 0xA204,
    EXTCTLC_BUS = 0x404,
    EXTCTLC_FX = 0x804,
    EXTCTLC_OUTPUTPORT = 0x9004,
    EXTCTLC_PORTSTRIP = 0x9008,

    // State bits of the strip record.
    EXTCTLS_SOLO = 0x1,
    EXTCTLS_MUTE = 0x2,
    EXTCTLS_SELECTED = 0x4,
    EXTCTLS_ARMED = 0x10,
    EXTCTLS_POSTFADERFX = 0x1000,
    EXTCTLS_RESET = 0x2000,

    // Transport flags.
    EXTCTLT_PLAY = 0x1,
    EXTCTLT_RECORD = 0x2,
    EXTCTLT_FFWD = 0x4,
    EXTCTLT_REWIND = 0x8,
    EXTCTLT_LOOP = 0x10,
    EXTCTLT_METRONOME = 0x20,
    EXTCTLT_PAUSE = 0x100,
};

// A driver's cursor over the project's objects.
struct tEXTCTLOBJREF {
    void* pObject;
    void* pEffect;
    int32_t nParam;
    void* pEvent;
};
static_assert(sizeof(tEXTCTLOBJREF) == 16, "the cursor is 16 bytes");

// The values of one strip or track (texts are the driver's to free with CoTaskMemFree).
struct tEXTCTLSTRIPINFO {
    uint32_t dwClass;        // 0
    uint32_t dwState;        // 4
    uint32_t dwAutomation;   // 8: 0 off, 1 read, 4 write touch, 8 write latch; bit 31 touched
    uint32_t dwReserved12;   // 12
    int32_t nIdentity;       // 16: the track's index or the strip's number
    float fVolume;           // 20: fader position 0-1
    union {
        int32_t nChannels;   // 24: a strip's channel count
        float fFade;         // a video track's fade to colour, 0-1
    };
    uint32_t dwPanMask;      // 28: pan parts, or the channel mask of a strip
    int32_t nMonitorModes;   // 32
    int32_t nMonitorMode;    // 36
    wchar_t* pszMonitor;     // 40
    int32_t nPanModes;       // 44: pan modes, or a video track's compositing modes
    int32_t nPanMode;        // 48: the current one's index
    wchar_t* pszPanMode;     // 52: its name
    float fVolume2;          // 56: a strip's second channel (static levels)
    union {
        float fPan;          // 60: left/right position 0-1
        int32_t nSwitch5;    // a video track's switch 5: 0x7fffffff on, 0 off
    };
    float fPanFrontBack;     // 64
    float fCenter;           // 68
    float fPanDb;            // 72
    float fMeter;            // 76: peak position 0-1
    float fMeter2;           // 80
    void* pOutput;           // 84: the strip it feeds
    uint32_t dwOutputClasses; // 88
    void* pInput;            // 92
    uint32_t dwInputClasses; // 96
    uint32_t dwSendClasses;  // 100
    uint32_t dwSendKind;     // 104: 4 with 1024 a bus send, 2048 an assignable-effect send
    uint32_t dwSendState;    // 108: 0x1000 the send is off
    uint32_t dwSendFlags;    // 112: 0x80000 the level is given
    void* pSendTarget;       // 116
    float fSendLevel;        // 120
    uint32_t dwReserved124;  // 124
    wchar_t* pszSendName;    // 128
    wchar_t* pszName;        // 132
    wchar_t* pszText;        // 136: the control's value text
    uint32_t dwReserved140;  // 140
};
static_assert(sizeof(tEXTCTLSTRIPINFO) == 144, "the strip record is 144 bytes");

// An effect of a chain, or a plug-in of the catalog (texts are the driver's to free).
struct tEXTCTLFXINFO {
    uint32_t dwKind;         // 0: 2 audio effect, 8 video effect
    uint32_t dwState;        // 4: 0x8000 nothing automatable, 0x200 bypassed
    int32_t nIndex;          // 8: position in its chain
    GUID clsid;              // 12
    uint32_t reserved28[2];  // 28
    void* pCatalogEntry;     // 36
    int32_t nCatalogIndex;   // 40
    int32_t nPresets;        // 44
    int32_t nPreset;         // 48: in the preset to select, out the current one
    wchar_t* pszName;        // 52
    wchar_t* pszPresetName;  // 56
};
static_assert(sizeof(tEXTCTLFXINFO) == 60, "the effect record is 60 bytes");

// An automatable parameter of an audio effect.
struct tEXTCTLPARAMINFO {
    uint32_t dwType;         // 0: 1 integer, 2 float, 3 boolean, 4 enumeration
    uint32_t dwState;        // 4
    int32_t nIndex;          // 8: from 0
    uint32_t reserved12;     // 12
    uint32_t dwValueFlags;   // 16: 1 neutral, 2 scaled for display; on set 1 reset, 2 scaled, 4 a fraction
    float fValue;            // 20
    float fMin;              // 24
    float fMax;              // 28
    wchar_t* pszUnit;        // 32
    wchar_t* pszLabel;       // 36
    wchar_t* pszValue;       // 40
};
static_assert(sizeof(tEXTCTLPARAMINFO) == 44, "the parameter record is 44 bytes");

// An event of a track.
struct tEXTCTLEVENTINFO {
    uint32_t dwKind;         // 0: 2 audio, 4 video
    uint32_t dwState;        // 4: 4 selected, 8 locked
    int32_t nIndex;          // 8
    uint32_t reserved12;     // 12
    uint32_t dwAudioProps;   // 16
    int32_t nTakes;          // 20
    int32_t nActiveTake;     // 24
    wchar_t* pszTake;        // 28
    int64_t start;           // 32
    int64_t length;          // 40
    wchar_t* pszName;        // 48
    uint32_t reserved52;     // 52
};
static_assert(sizeof(tEXTCTLEVENTINFO) == 56, "the event record is 56 bytes");

enum : uint32_t {
    EXTCTLFX_PRESETS = 0x20000,
    EXTCTLFX_PLUGIN = 0x40000,     // effects: insert by class id; parameters: the value
    EXTCTLFX_TIMES = 0x80000,
    EXTCTLFX_NAME = 0x100000,      // effects: name; parameters: label
    EXTCTLFX_PRESETNAME = 0x200000, // parameters: unit text
    EXTCTLFX_VALUETEXT = 0x400000,
    EXTCTLEV_NAME = 0x10000000,
};

// A driver's description: its class id, flags and display name.
struct tEXTCTLDRIVERDESC {
    GUID clsid;              // 0
    uint32_t reserved16[2];  // 16
    uint32_t dwFlags;        // 24: 0x10000 one device only
    uint32_t reserved28;     // 28
    uint32_t dwCreation;     // 32: 2 when assigned from the preferences
    wchar_t szName[520];     // 36
    uint32_t dwFlags2;       // 1076
    int32_t nSlotWord;       // 1080
    uint32_t reserved1084;   // 1084
};
static_assert(sizeof(tEXTCTLDRIVERDESC) == 1088, "the description is 1,088 bytes");

struct tEXTCTLDEVICE {
    int32_t nSlot;
    tEXTCTLDRIVERDESC desc;
    int32_t nIndex;
};
static_assert(sizeof(tEXTCTLDEVICE) == 1096, "the device is 1,096 bytes");

struct tEXTCTLPOSITION {
    int64_t time;
    int32_t valid;
};

struct tEXTCTLTIMERANGE {
    int64_t start;
    int64_t end;
    int32_t valid;
};

// A command table cursor: group position 1-12, command position from 1.
struct tEXTCTLCMDCURSOR {
    int32_t nGroup;
    int32_t nCommand;
};
// Group (nCount used) or command (nCount unused) information; the name is the caller's to free.
struct tEXTCTLCMDINFO {
    int32_t nId;
    int32_t nReserved;
    int32_t nCount;
    wchar_t* pszName;
};

struct tEXTCTLMIDIPORTITEM {
    IUnknown* pPort;
    GUID identity;
    wchar_t* pszName;
};
struct tEXTCTLMIDIPORTLIST {
    int32_t nCount;
    tEXTCTLMIDIPORTITEM* pItems;
};

// The message record of SendMidi.
struct tEXTCTLMIDIMSG {
    uint32_t dwKind;         // 0: 0x10 raw, 0x40 control change, 0x80 note on
    uint32_t reserved4[2];
    IUnknown* pPort;         // 12: an output port of GetMidiPorts
    uint32_t dwChannel;      // 16
    uint32_t reserved20[5];
    uint32_t dwCount;        // 40
    uint8_t data[4];         // 44
};
static_assert(sizeof(tEXTCTLMIDIMSG) == 48, "the message record is 48 bytes");

enum : uint32_t {
    EXTCTLMIDI_RAW = 0x10,
    EXTCTLMIDI_NOTEOFF = 0x20,
    EXTCTLMIDI_CONTROL = 0x40,
    EXTCTLMIDI_NOTEON = 0x80,
};

// The host's table; drivers are built against its order, so unnamed slots keep their places.
struct IExtControlHost : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetAppTitle(wchar_t* buffer, int32_t capacity) = 0;              // 4
    virtual HRESULT STDMETHODCALLTYPE QueryService(REFIID iid, void** out) = 0;                       // 5
    virtual HRESULT STDMETHODCALLTYPE Slot6(DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceDescription(int32_t index, tEXTCTLDRIVERDESC** out) = 0; // 7
    virtual HRESULT STDMETHODCALLTYPE Slot8(DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot9(DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot10(DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot11(DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot12(DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot13(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot14(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot15(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot16(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot17(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot18(DWORD_PTR, DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot19(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot20(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot21(DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot22(DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot23(DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot24(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR,
                                             DWORD_PTR, DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot25(DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot26(DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAppTitleEx(wchar_t* buffer, int32_t capacity, int32_t* out) = 0; // 27
    virtual HRESULT STDMETHODCALLTYPE Slot28(DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot29(DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot30(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot31(DWORD_PTR, DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot32(DWORD_PTR, DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot33(DWORD_PTR, DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot34(DWORD_PTR, DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot35(DWORD_PTR, DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSelection(tEXTCTLTIMERANGE* out) = 0;                         // 36
    virtual HRESULT STDMETHODCALLTYPE SetLoopRegion(const tEXTCTLTIMERANGE* range) = 0;                // 37
    virtual HRESULT STDMETHODCALLTYPE GetPosition(tEXTCTLPOSITION* out) = 0;                           // 38
    virtual HRESULT STDMETHODCALLTYPE SetPosition(int64_t time) = 0;                                   // 39
    virtual HRESULT STDMETHODCALLTYPE GetTransportState(uint32_t* flags) = 0;                          // 40
    virtual HRESULT STDMETHODCALLTYPE RequestTransport(uint32_t flags) = 0;                            // 41
    virtual HRESULT STDMETHODCALLTYPE GetProperty(REFGUID set, DWORD_PTR, DWORD_PTR, DWORD_PTR, uint32_t size,
                                                  void* record) = 0;                                   // 42
    virtual HRESULT STDMETHODCALLTYPE SetProperty(REFGUID set, DWORD_PTR, DWORD_PTR, uint32_t size,
                                                  void* record) = 0;                                   // 43
    virtual HRESULT STDMETHODCALLTYPE Slot44(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR,
                                             DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMeasures(int64_t time, int32_t type, DWORD_PTR, int32_t* measure,
                                                  int32_t* beat, int32_t* tick) = 0;                   // 45
    virtual HRESULT STDMETHODCALLTYPE Slot46(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCapability(int32_t type, int32_t* out) = 0;                   // 47
    virtual HRESULT STDMETHODCALLTYPE GetMidiPorts(int32_t outputs, tEXTCTLMIDIPORTLIST* list) = 0;    // 48
    virtual HRESULT STDMETHODCALLTYPE Slot49(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot50(DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE SendMidi(const tEXTCTLMIDIMSG* message, DWORD_PTR) = 0;          // 51
    virtual HRESULT STDMETHODCALLTYPE IsHeldElsewhere() = 0;                                           // 52
    virtual HRESULT STDMETHODCALLTYPE GetDeviceCount() = 0;                                            // 53
    virtual HRESULT STDMETHODCALLTYPE GetMaxDevices() = 0;                                             // 54
    virtual HRESULT STDMETHODCALLTYPE AddDevice(const tEXTCTLDEVICE* description) = 0;                 // 55
    virtual HRESULT STDMETHODCALLTYPE GetDevice(int32_t index, tEXTCTLDEVICE** out) = 0;               // 56
    virtual HRESULT STDMETHODCALLTYPE RemoveDevice(int32_t index) = 0;                                 // 57
    virtual HRESULT STDMETHODCALLTYPE FindDevice(const tEXTCTLDEVICE* device) = 0;                     // 58
    virtual HRESULT STDMETHODCALLTYPE GetDeviceTemplateText(const tEXTCTLDEVICE* device, wchar_t* buffer,
                                                            int32_t capacity) = 0;                     // 59
    virtual HRESULT STDMETHODCALLTYPE GetDeviceStatusText(const tEXTCTLDEVICE* device, wchar_t* buffer,
                                                          int32_t capacity) = 0;                       // 60
};

// Object types of the state object: 1 strips and tracks, 2 effects, 3 parameters, 4 events.
struct IExtControlState : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE First(tEXTCTLOBJREF* cursor, int32_t type, void* info, void** next,
                                            uint32_t flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Next(tEXTCTLOBJREF* cursor, int32_t type, void* info, void** next,
                                           uint32_t flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Previous(tEXTCTLOBJREF* cursor, int32_t type, void* info, void** next,
                                               uint32_t flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Get(tEXTCTLOBJREF* cursor, int32_t type, void* info, uint32_t flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Set(tEXTCTLOBJREF* cursor, int32_t type, void* info, uint32_t flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(tEXTCTLOBJREF* cursor, int32_t type, void* info) = 0;
    virtual HRESULT STDMETHODCALLTYPE Remove(int32_t type, tEXTCTLOBJREF* cursor) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot11(DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot12(DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot13(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR,
                                             DWORD_PTR, DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot14(DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot15(DWORD_PTR) = 0;
};

// Information types of the command table: 1 group, 2 command.
struct IExtControlCommands : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetFirst(tEXTCTLCMDCURSOR* cursor, int32_t type, tEXTCTLCMDINFO* info,
                                               int32_t* next, uint32_t flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNext(tEXTCTLCMDCURSOR* cursor, int32_t type, tEXTCTLCMDINFO* info,
                                              int32_t* next, uint32_t flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInfo(const tEXTCTLCMDCURSOR* cursor, int32_t type, tEXTCTLCMDINFO* info,
                                              uint32_t flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Execute(const tEXTCTLCMDCURSOR* cursor, uint32_t value) = 0;
};

struct IExtControlDriver : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnEvent(const tEXTCTLEVENT* event) = 0;
};

struct IExtControlDriverInfo : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTemplateText(wchar_t* buffer, int32_t capacity) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStatusText(wchar_t* buffer, int32_t capacity) = 0;
};

// A driver module in the "External Control Drivers" folder exports DllGetClassObject and
// ExtCtlDriver_Describe, which fills the description of its index-th driver (S_FALSE past the last).
// The host hands itself to a new driver object through IObjectWithSite when the driver has it.
typedef HRESULT(STDAPICALLTYPE* PFNEXTCTLDESCRIBE)(int32_t index, tEXTCTLDRIVERDESC* description);
