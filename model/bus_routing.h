// The project's audio routing: master format, buses A to Z, assignable effects, soft synths and the
// preview, where each sends its output, their names and numbers, and the changes made to them. The
// routing values live in the project's audio block; the mixer engine reads them when it rebuilds.
#pragma once

#include "include/project.h"
#include "result.h"

#include <objidl.h>
#include <mmreg.h>

struct tMIXERSTRIP;

// Strip kinds the engine reports.
enum : int32_t {
    STRIPKIND_PORT    = 1,
    STRIPKIND_MASTER  = 2,
    STRIPKIND_BUS     = 3,
    STRIPKIND_FX      = 4,
    STRIPKIND_SYNTH   = 5,
    STRIPKIND_PREVIEW = 7,
};

#define BUSMODEL_MAX_BUSES 26
#define BUSMODEL_MAX_FX    32
// A routing value with the high bit set names a bus (0 the master); otherwise an output port.
#define BUSROUTE_TOBUS   0x80000000u
#define BUSROUTE_MASTER  ((int32_t)0x80000000)
// "Nothing changed".
#define BUSMODEL_S_UNCHANGED ((NKRESULT)0x4E001)

// Engine change masks handed to the rebuild.
enum : uint32_t {
    BUSCHG_MASTERMODE  = 0x1,
    BUSCHG_CHANNELS    = 0x2,
    BUSCHG_DRIVER      = 0x4,
    BUSCHG_MIDI        = 0x8,
    BUSCHG_FORMAT      = 0x10,
    BUSCHG_BUSCOUNT    = 0x20,
    BUSCHG_FXCOUNT     = 0x40,
    BUSCHG_SYNTHCOUNT  = 0x80,
    BUSCHG_MASTEROUT   = 0x100,
    BUSCHG_BUSROUTING  = 0x200,
    BUSCHG_FXROUTING   = 0x400,
    BUSCHG_PREVIEW     = 0x800,
    BUSCHG_RELOAD      = 0x1000,
    BUSCHG_RESET       = 0x2000,
    BUSCHG_SAVEDSTRIPS = 0x4000,
};

// The project change-word bit of a routing change.
#define PRJCHG_ROUTING 0x2000u
// Mixer driver model of 5.1 playback.
#define BUSMODEL_DRIVER_SURROUND 12

// What the routing asks of the mixer engine and the transport; the audio engine fills it at start-up.
// Without an engine the block alone changes and every call succeeds.
struct tBUSENGINEHOOKS {
    NKRESULT (*pfnRebuildRouting)(tPROJECT* project, uint32_t mask);
    NKRESULT (*pfnAddStrip)(tPROJECT* project, int32_t kind, int32_t routing);
    NKRESULT (*pfnRemoveStrip)(tPROJECT* project, int32_t kind, int32_t index);
    NKRESULT (*pfnSetOutput)(tPROJECT* project, int32_t kind, int32_t index, int32_t routing, uint32_t mask);
    bool (*pfnIsRecording)();
    // Fast-forward, rewind, scrub or an armed track monitoring its input.
    bool (*pfnRoutingLocked)();
};
void BusModel_SetEngineHooks(const tBUSENGINEHOOKS* hooks);
const tBUSENGINEHOOKS* BusModel_GetEngineHooks();

int32_t  BusModel_GetMasterMode(const tPROJECT* project);
uint32_t BusModel_GetMasterChannels(const tPROJECT* project);
int32_t  BusModel_GetBusCount(const tPROJECT* project);
int      BusModel_GetFxCount(tPROJECT* project);
int32_t  BusModel_GetSynthCount(const tPROJECT* project);
int32_t  BusModel_GetMasterOutput(const tPROJECT* project, int32_t channel);
int32_t  BusModel_GetMasterOutputByMask(const tPROJECT* project, uint32_t mask);
// Bus position from 0.
int32_t  BusModel_GetBusOutput(const tPROJECT* project, int32_t position);
int32_t  BusModel_GetFxOutput(const tPROJECT* project, int32_t n);
int32_t  BusModel_GetSynthOutput(const tPROJECT* project, int32_t n);
int32_t  BusModel_GetPreviewOutput(const tPROJECT* project);
// A strip by kind and index (bus from 1, assignable effect and synth from 0).
int32_t  BusModel_GetStripOutput(const tPROJECT* project, int32_t kind, int32_t index);
bool     BusModel_HasHardwareOutput(const tPROJECT* project, int32_t kind, int32_t index);
bool     BusModel_HasSurroundPan(const tPROJECT* project, int32_t kind, int32_t index);
bool     BusModel_HasStereoPan(const tPROJECT* project, int32_t kind, int32_t index);
// The strip's name ("Bus A", "FX 1", "Master" ...); returns the length.
int      BusModel_GetStripName(const tPROJECT* project, int32_t kind, int32_t index, wchar_t* buffer, int capacity);
bool     BusModel_CanAddBus(tPROJECT* project);
bool     BusModel_CanAddFx(tPROJECT* project);
bool     BusModel_CanEditRouting(tPROJECT* project);

// A copy of the block for editing (the Project Properties sheet, File New): the engine lists and
// saved strips stay with the project.
NKRESULT BusModel_CopyProps(const tPROJECT* project, tAUDIOPROPS* out);
// The format of recorded files (PCM, two channels, the project's rate and bits), and the engine's
// mix format (32-bit float, two channels, the project's rate); either may be null.
NKRESULT BusModel_GetFileFormat(const tPROJECT* project, WAVEFORMATEX* format);
NKRESULT BusModel_GetMixFormats(const tPROJECT* project, WAVEFORMATEX* mix, WAVEFORMATEX* file);

NKRESULT BusModel_SetMasterMode(tPROJECT* project, int32_t mode, uint32_t channels);
// The audio device of the project (driver model and name) and the MIDI driver type; flags 0x4 force
// a device rebuild, 0x1000 a MIDI rebuild, 0x1 and 0x2 a reload of the lists, 0x2000 and 0x4000 a
// re-made device. 0x4E001 when nothing changed.
NKRESULT BusModel_SetAudioDevice(tPROJECT* project, int32_t driverModel, const wchar_t* driverName,
                                 int32_t midiDriverType, uint32_t flags);
// After the MIDI and sync preferences changed (no MIDI sync engine here: nothing to refresh), and
// after the audio preferences changed the engine's device set-up (1 without a project).
NKRESULT BusModel_RebuildRouting(tPROJECT* project);
NKRESULT BusModel_RebuildRoutingEx(tPROJECT* project);
// The tracks follow a rebuild: a record input the engine no longer has (or every one, with the
// flag) goes back to the default record port.
void     BusModel_UpdateTracksAfterRouting(tPROJECT* project, const tAUDIOPROPS* props, int flag);
// True unless the input port is the default record port or some audio track records from it.
bool     BusModel_IsInputPortUnused(tPROJECT* project, int32_t port);
// Marks each of the engine's input ports in use or not as BusModel_IsInputPortUnused answers for
// its number; NK_S_FALSE when no mark changed.
NKRESULT BusModel_UpdateInputPortUse(tPROJECT* project);
// kind 3 a bus, 4 an assignable effect; the graph is the engine's (none here).
NKRESULT BusModel_AddStrip(tPROJECT* project, int kind, int graph, int reserved, int undo);
NKRESULT BusModel_DeleteStrip(tPROJECT* project, int32_t index, int32_t kind, int undo);
NKRESULT BusModel_SetStripOutput(tPROJECT* project, int32_t index, int32_t routing, int32_t kind, uint32_t mask,
                                 int undo);
// True when the strip may not be routed there: a bus into itself or round a loop back to itself,
// a bus number the project does not have, an assignable effect to an output port.
bool     BusModel_RefusesRouting(const tPROJECT* project, int32_t kind, int32_t index, int32_t routing);

#define STRIPSTATE_TEXT    260
#define STRIPSTATE_LEVELS  6
#define STRIPSTATE_MAXDATA 8

// One strip as a snapshot. The routing undo image keeps its first part: its own output slot (the
// master: every output slot) and its effect chain. The project file's bus list keeps the whole
// snapshot: names, levels, pan, switches and the records views keep on the strip
// (model/bus_strip_state.h). Index: bus from 1, assignable effect and synth from 0.
struct tBUSSTRIPSTATE {
    int32_t nKind;
    int32_t nIndex;
    int32_t nRouting;
    int32_t aMasterOutputs[AUDIOPROPS_MASTER_OUTPUTS];
    // The strip's effect chain when it has one (owned: BusModel_FreeStripState), in the form
    // BusModel_SaveFxChain writes.
    IStream* pFxChain;

    // ---- the whole snapshot (bFull) ----
    int32_t  bFull;
    int32_t  bLight;          // names only
    int32_t  nNumber;         // the engine's number: bus from 1, effects from 0, master 0, preview -1
    wchar_t  szOutputName[STRIPSTATE_TEXT];
    wchar_t  szName[STRIPSTATE_TEXT];
    wchar_t  szLabel[STRIPSTATE_TEXT];
    int32_t  nData;
    IStream* apData[STRIPSTATE_MAXDATA];   // one saved view record each, owned
    double   adInputLevel[2];              // channels 1 and 2
    double   adLevel[STRIPSTATE_LEVELS];   // masks 1, 2, 0x10, 0x20, 4, 8
    int32_t  bMono;
    int32_t  bMute;
    int32_t  bSolo;
    int32_t  bClearGraph1;    // read without a chain: applying empties the strip's chain
    int32_t  bClearGraph2;
    int32_t  bPostFader;
    int32_t  nGraph1Flag;     // 1 when the strip had a chain
    int32_t  nGraph2Flag;
    IStream* pGraph2;         // the master's second chain, kept as read
    IStream* pSynthState;     // a soft synth's state, kept as read
    uint32_t dwSynthValue;
    uint32_t adwSynthTail[2];
    wchar_t  aszSynthText[3][STRIPSTATE_TEXT];
    float    afPan[6];        // x, y, depth, fourth, centre, speaker mask
    int32_t  nPanType;
};
// Releases what a captured state owns.
void     BusModel_FreeStripState(tBUSSTRIPSTATE* state);
// The effect chain of a strip as bytes: a count, then per plug-in its class id, its parameter
// count and values; and the chain rebuilt from them (a plug-in that cannot be made is left out).
NKRESULT BusModel_SaveFxChain(tMIXERSTRIP* strip, IStream** chain);
NKRESULT BusModel_LoadFxChain(tMIXERSTRIP* strip, IStream* chain);
// NK_S_FALSE (nothing captured) when the strip does not exist.
NKRESULT BusModel_CaptureStripState(const tPROJECT* project, int32_t kind, int32_t index, tBUSSTRIPSTATE* state);
// Puts the values back and lets the engine rebuild; 0x8000FFFF when the strip does not exist.
NKRESULT BusModel_ApplyStripState(tPROJECT* project, const tBUSSTRIPSTATE* state);
// Puts a whole block's routing (format, counts, every slot) back and lets the engine rebuild.
NKRESULT BusModel_ApplyProps(tPROJECT* project, const tAUDIOPROPS* props);
// What differs between the project's block and another (BUSCHG_* bits; the window bit is the
// engine's to add).
uint32_t BusModel_DiffAudioSettings(const tPROJECT* project, const tAUDIOPROPS* props);
