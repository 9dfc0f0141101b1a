// The project's lists of the mixer engine's strips and ports: loaded from the engine after every
// routing change, numbered and named, ordered preview, master, buses, assignable effects, soft
// synths; the records that views keep on a strip outlast a reload while the strip stays in the
// engine.
//
// Threading: user-interface thread only; nothing here takes the project lock (the engine's
// threads never read these lists).
#pragma once

#include "include/project.h"
#include "result.h"

struct tMIXERSTRIP;
struct tNKLIST;
struct INKMixerStrip;

// Codes a reload hands the strips' records.
enum : int32_t {
    STRIPLOAD_REBUILT = 0,
    STRIPLOAD_ADDED   = 17,
    STRIPLOAD_DELETED = 18,
};

tNKLIST*     BusModel_GetStripList(tPROJECT* project);
int32_t      BusModel_GetStripCount(tPROJECT* project);
tMIXERSTRIP* BusModel_GetStripAt(tPROJECT* project, int32_t n);
tMIXERSTRIP* BusModel_GetPreviewStrip(tPROJECT* project);
tMIXERSTRIP* BusModel_GetMasterStrip(tPROJECT* project);
// 2 the master (index not used), 3 the bus numbered index (from 1), 4 and 5 from 0; null for
// other kinds and strips the list does not hold.
tMIXERSTRIP* BusModel_FindStrip(tPROJECT* project, int kind, int index);
// Bus position from 0, assignable effects and soft synths from 0; null out of range.
tMIXERSTRIP* BusModel_GetBusStrip(tPROJECT* project, int32_t position);
tMIXERSTRIP* BusModel_GetFxStrip(tPROJECT* project, int32_t n);
tMIXERSTRIP* BusModel_GetSynthStrip(tPROJECT* project, int32_t n);
// The engine's ports by position (not counted for the caller); null out of range.
INKMixerStrip* BusModel_GetInputPort(tPROJECT* project, int32_t n);
INKMixerStrip* BusModel_GetOutputPort(tPROJECT* project, int32_t n);
// The object itself when it is a strip of the list or an output port, else null.
const void*  BusModel_FindTarget(tPROJECT* project, const void* object);
bool         BusModel_IsStrip(tPROJECT* project, const void* object);
int32_t      BusModel_GetOutputPortCount(tPROJECT* project);
int32_t      BusModel_GetInputPortCount(tPROJECT* project);
// Pairs of the output of the master (0) or bus n; 1 when there is no such strip.
int32_t      BusModel_GetStripOutputPairs(tPROJECT* project, int32_t bus);

// Rebuilds the lists from the engine; stops without touching them when the engine cannot be had.
NKRESULT BusModel_LoadStrips(tPROJECT* project, int32_t code);
// Numbers and names the strips, sorts the list and numbers the ports.
void     BusModel_RenumberStrips(tPROJECT* project, tNKLIST* strips, tNKLIST* outputs, tNKLIST* inputs);
// Releases the lists: for codes 0, 17 and 18 or forced; the records of a strip the engine no
// longer holds (or of every strip when forced) are destroyed. 1 when there was nothing.
NKRESULT BusModel_ReleaseStrips(tPROJECT* project, int32_t code, int force);
// Releases every object of a list of counted objects (the port lists) and frees it.
void     BusModel_ReleaseObjectList(tNKLIST** list);
// True while the kernel's transport runs.
bool     BusModel_TransportRuns();
// Frees a strip list; forced: with every strip's records.
void     BusModel_FreeStripList(tNKLIST** list, int force);

// A project became current: the previous one gives up its lists and the engine is rebuilt for
// the new one (with the previous one's differences and a reset).
NKRESULT BusModel_SwitchProject(tPROJECT* project, tPROJECT* previous);
// The saved strip records of the block (a count, then strip records, model/bus_strip_state.h),
// applied once to the engine by the rebuild and then dropped; each one's routing goes back into the
// block. 0 when there are none.
NKRESULT BusModel_ApplySavedStrips(tPROJECT* project);
// 1: routes the engine for the project when no transport runs; 0: detaches (drops the lists).
NKRESULT BusModel_AttachToEngine(tPROJECT* project, int attach);
