// The Plug-In Chooser's chain list: the plug-ins of the chain being edited, in order, each with the
// position it had in the owner's chain when the list was filled (-1 for one added since). Callers
// fill it, run the chooser on it and read it back; a baseline copy tells whether anything changed.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "nklist.h"
#include "result.h"

struct tTRACK;

struct tPLUGINCHAINENTRY {
    GUID     clsid;
    wchar_t  szName[260];
    int32_t  nGraphIndex;
    int32_t  cbState1;
    HGLOBAL  hState1;
    int32_t  cbState2;
    HGLOBAL  hState2;
};

struct tPLUGINCHAIN {
    int32_t  nMaximum;       // -1: no maximum
    int32_t  nCount;
    int32_t  nAppliedCount;  // entries when the list was filled: the old positions are 0 .. this - 1
    tNKLIST* pEntries;       // of tPLUGINCHAINENTRY*
    int64_t  nTargetLength;
};

// A pair of old position and new position (-1: the plug-in was removed).
struct tFXREMAPPAIR {
    int32_t nOld;
    int32_t nNew;
};

tPLUGINCHAIN* PlugInChain_Create(int32_t maximum);
void     PlugInChain_Free(tPLUGINCHAIN* chain, int freeEntries);
tPLUGINCHAIN* PlugInChain_Copy(const tPLUGINCHAIN* chain);
tPLUGINCHAINENTRY* PlugInChain_GetAt(const tPLUGINCHAIN* chain, int32_t index);
// Appends (position -1) or inserts an entry; 0x8004E02E when the chain is at its maximum.
NKRESULT PlugInChain_Insert(tPLUGINCHAIN* chain, int32_t position, const GUID& clsid, const wchar_t* name,
                            int32_t graphIndex);
NKRESULT PlugInChain_Remove(tPLUGINCHAIN* chain, int32_t index);
NKRESULT PlugInChain_Move(tPLUGINCHAIN* chain, int32_t from, int32_t to);
// Whether the chain holds other plug-ins, or the same in another order, than the baseline.
int      PlugInChain_DiffersFrom(const tPLUGINCHAIN* chain, const tPLUGINCHAIN* baseline);
// Gives every entry the name its class id has in the enumerated audio (or video) list, or
// "(UNREGISTERED)".
void     PlugInChain_RefreshNames(tPLUGINCHAIN* chain, int video);
// The moves and removals that turn the filled positions into the chain's present order.
int32_t  PlugInChain_GetRemapPairs(const tPLUGINCHAIN* chain, tFXREMAPPAIR* pairs, int32_t capacity);

// A track's audio chain as a chain list (positions = the track's chain order).
tPLUGINCHAIN* PlugInChain_FromTrack(const tTRACK* track, int32_t maximum);
