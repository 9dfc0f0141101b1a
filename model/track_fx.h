// An audio track's effect chain: the plug-ins the track's signal passes through, in order, each
// created from its class id out of the enumerated plug-in lists, with its state saved in a block of
// its own. A plug-in that cannot be created (not installed, not listed, or its block damaged) stays
// in the chain as a missing plug-in holding the block it was read from, and is saved back unchanged.
#pragma once

#include <windows.h>

#include "include/track.h"
#include "model/plugin_guard.h"
#include "result.h"

struct INkTrackPlugIn;
struct IMediaParams;

#define TRACKFX_MAX 32

// Entry flags.
enum : uint32_t {
    FXENTRY_TRANSIENT = 0x1,   // cleared whenever an entry is saved or loaded
    FXENTRY_BYPASSED  = 0x2,
};

struct tFXCHAINENTRY {
    uint32_t        dwFlags;          // FXENTRY_*
    INkTrackPlugIn* pPlugIn;          // the track plug-in interface; null while missing
    uint32_t        dwRunState;       // the audio engine's own word for a run (never saved)
    GUID            clsid;
    IUnknown*       pFilter;          // a plain filter plug-in (none of the built-in ones)
    IUnknown*       pPresetWrapper;
    uint32_t        dwReserved2;
    void*           apAutomation[2];
    int32_t         nPosition;
    void*           pAutomationRest;
    int32_t         nPresetIndex;
    int32_t         nReserved;
    IMediaParams*   pMediaParams;
    IUnknown*       pMediaParamInfo;
    // A missing plug-in keeps the block it was read from, written back as it was.
    uint8_t*        pMissingBlock;
    uint32_t        cbMissingBlock;
    wchar_t         szName[64];
};

// Makes sure the chain's list exists.
NKRESULT TrackFx_EnsureList(tTRACK* track);
// Removes every entry, releasing their plug-ins (the list stays).
void     TrackFx_Clear(tTRACK* track);
void     TrackFx_DestroyList(tTRACK* track);
int32_t  TrackFx_GetCount(const tTRACK* track);
tFXCHAINENTRY* TrackFx_GetAt(const tTRACK* track, int32_t index);
bool     TrackFx_IsMissing(const tFXCHAINENTRY* entry);

// Appends a plug-in by class id: 0x8004E02E when the chain is full, 0x8004E084 for an id in no
// plug-in list, else the creation's result.
NKRESULT TrackFx_AddByClsid(tTRACK* track, const GUID& clsid);
NKRESULT TrackFx_AddByClsid(tPROJECT* project, tTRACK* track, const GUID& clsid, int undo, int notify);
NKRESULT TrackFx_InsertByClsidAt(tPROJECT* project, tTRACK* track, const GUID& clsid, int32_t position);
NKRESULT TrackFx_Remove(tPROJECT* project, tTRACK* track, int32_t index, int undo);
bool     TrackFx_CanMove(const tTRACK* track, int32_t index, int up);
NKRESULT TrackFx_MoveByOne(tTRACK* track, int32_t index, int up);
NKRESULT TrackFx_MoveTo(tTRACK* track, int32_t index, int32_t newIndex);
NKRESULT TrackFx_SetBypass(tTRACK* track, int32_t index, int bypassed);
bool     TrackFx_IsBypassed(const tTRACK* track, int32_t index);
bool     TrackFx_HasActive(const tTRACK* track);
bool     TrackFx_HasAny(const tTRACK* track);
bool     TrackFx_CanAdd(const tTRACK* track);
NKRESULT TrackFx_GetClsid(const tTRACK* track, int32_t index, GUID* clsid);
// The last entry takes the place of the entry at the index, which is freed.
NKRESULT TrackFx_ReplaceWithLast(tTRACK* track, int32_t index);
// The object a call into the entry's plug-in goes to (its maker interface, else its filter); null
// while missing.
IUnknown* TrackFx_PlugInOf(const tFXCHAINENTRY* entry);
// The entry's plug-in faulted in a call from the user-interface side: it is bypassed (shown and
// saved so) and the engine leaves it out.
void     TrackFx_MarkFaulted(tTRACK* track, tFXCHAINENTRY* entry);
// A call into the entry's plug-in from the user-interface side (model/plugin_guard.h): its result,
// or NK_E_EXCEPTION; the first fault bypasses the entry.
template <class F>
NKRESULT TrackFx_CallPlugIn(tTRACK* track, tFXCHAINENTRY* entry, const wchar_t* operation, F&& fn)
{
    bool fresh = false;
    const NKRESULT hr = PlugInGuard_Call(TrackFx_PlugInOf(entry), &entry->clsid, operation, fn, &fresh);
    if (fresh)
        TrackFx_MarkFaulted(track, entry);
    return hr;
}
// The plug-in's parameter interfaces (IMediaParams, IMediaParamInfo) into the entry, which the
// track's plug-in parameters and their envelopes reach it through; automatable with both.
void     TrackFx_BindParams(tFXCHAINENTRY* entry);
bool     TrackFx_IsAutomatable(const tFXCHAINENTRY* entry);
// The track plug-in interface of an object whose class the plug-in lists hold as a track plug-in;
// 0x80004002 otherwise.
NKRESULT TrackFx_GetMakerInterface(IUnknown* object, INkTrackPlugIn** out);
// The entry's filter interface, counted; null when it has none.
IUnknown* TrackFx_GetFilter(const tTRACK* track, int32_t index, GUID* clsid);
// The track's graph flag: the chain runs as one filter graph when it holds plug-ins and every one
// of them is a DirectShow filter (a graph takes nothing else).
bool     TrackFx_UsesGraph(const tTRACK* track);
// Gives an entry another plug-in (bypass and preset cleared). A plug-in that cannot be made leaves
// the entry without one (missing) and returns the creation's failure; the undo step is abandoned.
NKRESULT TrackFx_ReplaceEntry(tPROJECT* project, tTRACK* track, int32_t index, const GUID& clsid, int undo,
                              int notify);
// Inserts an object already made (position -1 appends): no lock or undo of its own. 1 when the chain
// is full, the object is no track plug-in of the lists, or the insert fails.
NKRESULT TrackFx_InsertInstance(tPROJECT* project, tTRACK* track, IUnknown* object, const GUID& clsid, int bypassed,
                                int32_t position, int notify);
// Presets: the entry's preset wrapper (0x80004002 without one), the last preset selected (-1 for a
// bad index) and the selection, 1 when nothing was selected.
NKRESULT TrackFx_GetPlugIn(const tTRACK* track, int32_t index, IUnknown** wrapper);
int32_t  TrackFx_GetPresetIndex(const tTRACK* track, int32_t index);
NKRESULT TrackFx_SelectPreset(tPROJECT* project, tTRACK* track, int32_t index, int32_t preset, int notify,
                              int markChanged);
// Rewrites an old class id of the product family in place.
void     TrackFx_MapLegacyClsid(GUID* clsid);

// The live graph: the chain's plug-ins as the audio engine runs them while the track plays. While a
// transport plays, the track is held (no render pass reads it meanwhile) and its graph is built
// anew under the exclusive project lock, so that a changed chain is heard at once with its
// latency primed again; 0 when nothing plays, else the build's result.
[[nodiscard]] NKRESULT TrackFx_RebuildLiveGraph(tPROJECT* project, tTRACK* track);
// The plug-ins running in the track's live graph, counted under the engine's lock; 0 without one.
int32_t  TrackFx_CountGraphPlugIns(const tTRACK* track);
// The saved block of an entry, in a movable global block the caller frees.
NKRESULT TrackFxEntry_Save(const tFXCHAINENTRY* entry, HGLOBAL* block, uint32_t* size);
// The parts of a saved block (either form): its flags, class id, name and the plug-in's own state
// (pointing into the block). False for a damaged block.
struct tFXBLOCKPARTS {
    uint32_t       flags;
    GUID           clsid;
    wchar_t        szName[64];
    const uint8_t* pState;
    uint32_t       cbState;
};
bool     TrackFxEntry_ReadBlock(const uint8_t* block, uint32_t size, tFXBLOCKPARTS* parts);
// A block of the current form from its parts (an empty name is saved as the unregistered one), in a
// movable global block the caller frees.
[[nodiscard]] NKRESULT TrackFxEntry_MakeBlock(const GUID& clsid, uint32_t flags, const wchar_t* name,
                                              const uint8_t* state, uint32_t stateSize, HGLOBAL* block,
                                              uint32_t* size);
// Reads a block into a zeroed entry and creates its plug-in. An id in no list, a block that is
// damaged or a plug-in that cannot be made leave the entry missing with the block kept: 0x8004E084.
// A plug-in that refuses its state keeps its defaults: 0x4E009.
NKRESULT TrackFxEntry_LoadBlock(tFXCHAINENTRY* entry, const uint8_t* block, uint32_t size, wchar_t* name,
                                int nameChars);
// Appends an entry read from a block (kept as missing when it cannot be made); the load's result.
NKRESULT TrackFx_AppendBlock(tTRACK* track, const uint8_t* block, uint32_t size, wchar_t* name, int nameChars);
