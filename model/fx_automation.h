// The automation states of effects: one state per plug-in of a mixer strip's graph (kept in the
// graph's list of the strip's bus track row) or of a track's chain (kept in its entry), with one
// record per parameter of the plug-in (its range, type, units and label as the plug-in tells them,
// and where the parameter's envelope sits in the owner's envelope set).
//
// Threading: user-interface thread; states are rebuilt while the strip's graph does not run.
#pragma once

#include <windows.h>
#include <medparam.h>
#include <stdint.h>

#include <vector>

#include "include/envelope.h"
#include "result.h"

class CParamSet;

struct tMIXERSTRIP;
struct tNKLIST;
struct tTRACK;
struct tFXCHAINENTRY;
class CBusTrackRow;

struct tFXPARAMAUTO {
    int64_t nPendingStart = 0;   // the plug-in time span over which handed-out segments hold
    int64_t nPendingEnd = 0;
    int32_t nEnvelopeHint = -1;  // index of the parameter's envelope in the owner's set, -1 none
    int32_t bPending = 0;
    int32_t bCarry = 0;
    int32_t bTouched = 0;
    int32_t bHeld = 0;           // its strip does not read its automation: nothing handed out
    MP_ENVELOPE_SEGMENT last = {};
    MP_ENVELOPE_SEGMENT handed = {};
    int32_t nPointCursor = -1;
    MP_PARAMINFO info = {};
};

struct tFXAUTOMATION {
    std::vector<tFXPARAMAUTO> params;   // in parameter order
    int64_t nTimeOffset = 0;
    int64_t nFedTo = 0;
    int32_t bInLoop = 0;
    int32_t nEffectIndex = -1;
    int32_t nEnvelopeSetCount = 0;      // the set's change count at the last feed
    GUID    clsid = {};                 // zero for a strip's effects
    int32_t bNoSegments = 0;            // the plug-in refused segments: its values are set per block
    int64_t nNextStart = -1;            // where the next block starts when playback runs on
    int32_t nRun = 0;                   // a strip effect: the engine run it was last fed in
    uint32_t dwFault = 0;               // the exception of a plug-in call that faulted (the caller reports)
    void*   pUi = nullptr;
};

// Hands the plug-in the segments of its envelopes (envelope time start for length, 100 ns) ahead of
// time, up to 100 ms past the block's start or to its end. restart: what was handed out is withdrawn
// and plug-in time starts at 0 here; a block that does not follow the last one (a loop's wrap, a
// jump) withdraws too, but plug-in time runs on. 1 when the plug-in takes no segments (the caller
// sets its values instead); else the last plug-in call's result. The calls run under the guard for
// code of others: after a fault (its code in dwFault) the plug-in is not called again by the feed.
// modes: where given (a bus strip's set), an envelope whose parameter is not read there hands out
// nothing, as when it is shown off, so the plug-in keeps its set value.
NKRESULT FxAutomation_Feed(tFXAUTOMATION* state, IMediaParams* params, tENVELOPESET* set, int64_t start,
                           int64_t length, int restart, CParamSet* modes = nullptr);
// Recording from the plug-in's own window: a callback handed to a track effect's plug-in (through
// INkParamsSetUICallback) turns the controls the user holds and moves there into touches and
// automation values of the track's parameters, one undo step from a capture to the next. 1 when the
// state already has one; the plug-in's failure when it takes none.
NKRESULT FxAutomation_RegisterUi(tFXAUTOMATION* state, IUnknown* plugIn, tTRACK* track);
// The same for an effect of a mixer strip: its bus track row's parameters and envelopes.
NKRESULT FxAutomation_RegisterBusUi(tFXAUTOMATION* state, IUnknown* plugIn, tMIXERSTRIP* strip);
// Hands the plug-in that holds the callback a null one and lets the callback go (the plug-in is
// the one it was registered with).
void     FxAutomation_UnregisterUi(tFXAUTOMATION* state, IUnknown* plugIn);
// While the engine asks (its automation messages 9 and 10), reports are taken and ignored.
void     FxAutomation_SetUiSuspended(tFXAUTOMATION* state, int suspended);
// Live callback objects, for the tests.
int32_t  FxAutomation_GetUiCount();

// Withdraws every segment handed out (an effect stops or is bypassed).
void     FxAutomation_FlushAll(tFXAUTOMATION* state, IMediaParams* params);

// The records of a plug-in's parameters, each with its envelope found in the set; the first
// failing call of the plug-in ends the building with its result.
NKRESULT FxAutomation_BuildParams(tFXAUTOMATION* state, int32_t effectIndex, IUnknown* plugIn, tENVELOPESET* set);
// The envelope of (the state's effect, a parameter) in the set: the hint first, then the whole set
// (the found index becomes the hint); null when there is none.
tENVELOPE* FxAutomation_FindEnvelope(tFXAUTOMATION* state, uint32_t param, tENVELOPESET* set);
// The row's states of graph 1 made again for the plug-ins its strip's graph holds now, each with a
// window callback where the plug-in takes one.
NKRESULT FxAutomation_BindBusGraph(tMIXERSTRIP* strip);
// Whether a plug-in of the strip's graph describes parameters that envelopes can automate.
bool FxAutomation_StripHasParams(tMIXERSTRIP* strip);
// The state of the strip effect at a position of graph 1 or 2; null when there is none.
tFXAUTOMATION* FxAutomation_FindBusState(tMIXERSTRIP* strip, int32_t effectIndex, int32_t graph);
// Frees every state of a list of the row and the list (graph 1 or 2).
void FxAutomation_ReleaseBusGraph(CBusTrackRow* row, int32_t graph);
// Frees the states a list holds (not the list), each plug-in's window callback taken back.
void FxAutomation_FreeStates(tNKLIST* list);

// A track effect: its parameter interfaces bound and its state made for its position in the
// track's chain against the track's envelopes (made again when the position changed); 1 for an
// entry without a plug-in, which keeps no state.
NKRESULT FxAutomation_Connect(tFXCHAINENTRY* entry, tTRACK* track, int32_t index);
// Frees the entry's state (its interfaces go with the entry).
void FxAutomation_Disconnect(tFXCHAINENTRY* entry);
tFXAUTOMATION* FxAutomation_FindTrackState(tTRACK* track, int32_t index);

// Effect-parameter envelopes of a track's chain. Retarget moves the envelopes of plug-in pairs[2i]
// to pairs[2i+1] (-1: they go), each envelope at most once; Renumber follows a plug-in inserted at
// to (from -1), removed from from (to -1) or moved, count being the chain's larger count.
void Automation_RetargetTrackFxEnvelopes(tTRACK* track, const int32_t* pairs, int32_t count);
void Automation_RenumberFxEnvelopes(tTRACK* track, int32_t from, int32_t to, int32_t count);
