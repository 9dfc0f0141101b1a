// Program records on the mixer's strips: each view that shows a strip (a mixer-window strip, a bus
// track row) keeps one record of its kind on it. The strip owns its records: detaching destroys.
// The strip's level, pan, solo, mute and effect chain are changed through the setters below, which
// reach the mixer engine through its hook table.
//
// Threading: user-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"
#include "model/plugin_guard.h"

struct tPROJECT;

struct tNKLIST;
struct INKMixerStrip;
class CParamSet;
class CBusTrackRow;

// Record kinds.
enum : int32_t {
    STRIPDATA_MIXERWND = 2,
    STRIPDATA_BUSROW   = 3,
    STRIPDATA_NONOTIFY = 7,    // as a source: notify nobody
};

// Notification codes.
enum : int32_t {
    STRIPNOTE_RENAMED  = 0,
    STRIPNOTE_REBUILT  = 1,
    STRIPNOTE_LEVEL    = 3,
    STRIPNOTE_INPUT    = 4,
    STRIPNOTE_MUTE     = 5,
    STRIPNOTE_SOLO     = 7,
    STRIPNOTE_ROUTING  = 9,
    STRIPNOTE_PAN      = 10,
    STRIPNOTE_PANMODE  = 11,
    STRIPNOTE_FADERLOCK = 15,
    STRIPNOTE_ADDED    = 17,
    STRIPNOTE_DELETED  = 18,
};

struct tMIXERSTRIP;

class CStripData {
public:
    explicit CStripData(int32_t kind) : m_nKind(kind) {}
    virtual ~CStripData() = default;
    virtual void     Destroy(int freeIt) { if (freeIt) delete this; }
    virtual NKRESULT Attach() { return NK_S_OK; }
    virtual void     Notify(int32_t code) {}
    virtual NKRESULT Save(IStream* stream);
    virtual NKRESULT Load(IStream*) { return NK_S_OK; }
    // A bus track row's automatable parameters (none for other records).
    virtual CParamSet* GetParamSet() { return nullptr; }
    // The record as the document's bus track row (null for every other record).
    virtual CBusTrackRow* GetBusRow() { return nullptr; }

    int32_t      m_nKind;
    tMIXERSTRIP* m_pStrip = nullptr;
};

// The model's side of an engine strip: its kind, index and record list. The record list lives on
// the engine strip too, so that it outlasts a reload of the project's strip list while the strip
// stays in the engine.
struct tMIXERSTRIP {
    int32_t  nKind;       // STRIPKIND_*
    int32_t  nIndex;
    tNKLIST* pData;       // CStripData pointers, made on first attach
    INKMixerStrip* pEngine;   // counted; null for a strip the engine does not hold
};

CStripData* MixerStrip_FindData(tMIXERSTRIP* strip, int32_t kind);
NKRESULT    MixerStrip_AttachData(tMIXERSTRIP* strip, CStripData* record);
NKRESULT    MixerStrip_DetachData(tMIXERSTRIP* strip, int32_t kind);
// Every record except those of the source kind; source kind 7 reaches nobody (1).
NKRESULT    MixerStrip_NotifyData(tMIXERSTRIP* strip, int32_t sourceKind, int32_t code);
// Destroys every record and the list.
void        MixerStrip_DestroyData(tMIXERSTRIP* strip);
// MixerStrip_NotifyData on every strip of the current project's strip list but the preview,
// stopping at the first failure; 1 for source kind 7 or no strips.
NKRESULT    MixerStrip_NotifyAllData(int32_t sourceKind, int32_t code);
NKRESULT    StripData_PersistKind(const CStripData* record, IStream* stream);
bool        MixerStrip_IsDeletable(const tMIXERSTRIP* strip);
bool        MixerStrip_IsMasterOrBus(const tMIXERSTRIP* strip);
bool        MixerStrip_IsMasterBusOrPreview(const tMIXERSTRIP* strip);

// ---- the strip's engine side ----

// A strip's pan: position, the engine's depth value (1.0 here), the fourth value, the surround
// centre and the speaker mask (speaker-position bits, 0 the default).
struct tSTRIPPAN {
    double x;
    double y;
    double depth;
    double fourth;
    double center;
    double speakerMask;
};

// What the strip setters and effect changes ask of the mixer engine, the transport, the automation,
// external control, the undo recorder and the views that keep records on strips; the higher floors
// fill it at start-up. Unset entries: no strip has an effect graph, the strip calls change nothing,
// nothing records undo and no view record is read.
struct tMIXERHOOKS {
    // The engine strip.
    NKRESULT (*pfnSetLevel)(tMIXERSTRIP* strip, double level, uint32_t channelMask);
    NKRESULT (*pfnSetInputLevel)(tMIXERSTRIP* strip, double level, uint32_t channelMask);
    NKRESULT (*pfnGetPan)(tMIXERSTRIP* strip, tSTRIPPAN* pan);
    NKRESULT (*pfnSetPan)(tMIXERSTRIP* strip, const tSTRIPPAN* pan, int32_t panType);
    int32_t  (*pfnGetPanType)(tMIXERSTRIP* strip);
    NKRESULT (*pfnSetSolo)(tMIXERSTRIP* strip, int on);
    NKRESULT (*pfnSetMute)(tMIXERSTRIP* strip, int on);
    NKRESULT (*pfnSetPostFaderFx)(tMIXERSTRIP* strip, int post);
    int      (*pfnGetPreFaderFx)(tMIXERSTRIP* strip);
    // Its effect graph. A strip without a graph answers pfnHasFxGraph false.
    bool     (*pfnHasFxGraph)(tMIXERSTRIP* strip);
    NKRESULT (*pfnGetFxCount)(tMIXERSTRIP* strip, int32_t* count);
    // Adds at the end (position < 0) or inserts at the position; the new plug-in, counted.
    NKRESULT (*pfnFxInsert)(tMIXERSTRIP* strip, const GUID& clsid, int32_t position, IUnknown** plugIn);
    NKRESULT (*pfnFxRemove)(tMIXERSTRIP* strip, IUnknown* plugIn);
    NKRESULT (*pfnFxRemoveAll)(tMIXERSTRIP* strip);
    NKRESULT (*pfnFxMove)(tMIXERSTRIP* strip, IUnknown* plugIn, int32_t offset);
    // The plug-in at a position, counted; a failure past the end.
    NKRESULT (*pfnFxGetAt)(tMIXERSTRIP* strip, int32_t position, IUnknown** plugIn);
    NKRESULT (*pfnFxSetGraphOption)(tMIXERSTRIP* strip, int value);
    // One plug-in of a graph.
    NKRESULT (*pfnFxGetPresetCount)(IUnknown* plugIn, int32_t* count);
    NKRESULT (*pfnFxSelectPreset)(IUnknown* plugIn, int32_t index);
    NKRESULT (*pfnFxGetPreset)(IUnknown* plugIn, int32_t* index);
    bool     (*pfnFxIsEnabled)(tMIXERSTRIP* strip, IUnknown* plugIn);
    NKRESULT (*pfnFxSetEnabled)(tMIXERSTRIP* strip, IUnknown* plugIn, int enabled);
    // The graph becomes exactly these plug-ins (the same objects), enabled as given (null: all).
    NKRESULT (*pfnFxSetList)(tMIXERSTRIP* strip, IUnknown* const* plugIns, int32_t count, const int32_t* enabled);
    // The transport stops walking the graphs while one changes.
    void     (*pfnTransportSuspend)();
    void     (*pfnTransportResume)(int restart);
    // The automation: the effect envelopes follow a plug-in that came (from -1), went (to -1) or
    // moved; a bus track row's effect automation is cleared.
    void     (*pfnMoveBusFxEnvelopes)(tPROJECT* project, tMIXERSTRIP* strip, int32_t from, int32_t to, int32_t count);
    void     (*pfnClearBusRowFxAutomation)(tMIXERSTRIP* strip);
    // External control: a control of the master in 5.1 mode changed.
    void     (*pfnExtCtlControlChange)(tMIXERSTRIP* strip, uint32_t channelMask, uint32_t mask, uint32_t subCode);
    // The engine strip of a kind and index of the project (null when there is none), and its
    // levels as the undo images keep them.
    tMIXERSTRIP* (*pfnFindStrip)(tPROJECT* project, int32_t kind, int32_t index);
    NKRESULT (*pfnGetLevel)(tMIXERSTRIP* strip, double* level);
    NKRESULT (*pfnGetInputLevel)(tMIXERSTRIP* strip, double* level);
    // The level of the lowest channel of the mask.
    NKRESULT (*pfnGetChannelLevel)(tMIXERSTRIP* strip, uint32_t channelMask, double* level);
    // The view records a stream holds: a mixer-window strip (kind 2) or a bus track row (kind 3),
    // read from the stream after its kind.
    NKRESULT (*pfnReadRecord)(int32_t kind, IStream* stream, tMIXERSTRIP* strip, void* owner, CStripData** record);
};
void MixerStrip_SetHooks(const tMIXERHOOKS* hooks);

// A strip's level, input level and pan, as an undo image keeps them, with a level per channel
// (masks 1, 2, 4, 8, 0x10, 0x20 for the master of a 5.1 project; 1 and 2 for the others).
#define STRIPLEVELS_CHANNELS 6
struct tSTRIPLEVELS {
    int32_t nKind;
    int32_t nIndex;
    double level;
    double inputLevel;
    tSTRIPPAN pan;
    int32_t bPerChannel;
    double aChannelLevels[STRIPLEVELS_CHANNELS];
    // The channels kept per channel: six for a 5.1 master, two for every other strip (a strip's
    // two trim channels may differ).
    int32_t nChannels;
    // The pan model, when the engine told it (applying puts it back).
    int32_t bPanType;
    int32_t nPanType;
};
// NK_S_FALSE (nothing captured) when the engine has no such strip.
NKRESULT MixerStrip_CaptureLevels(tPROJECT* project, int32_t kind, int32_t index, tSTRIPLEVELS* levels);
// Puts the values back on the engine strip and tells its records; 0x8000FFFF when it is gone.
NKRESULT MixerStrip_ApplyLevels(tPROJECT* project, const tSTRIPLEVELS* levels);
const tMIXERHOOKS& MixerStrip_GetHooks();

// Source kinds beside the record kinds: 6 keeps the level and pan setters from telling external
// control.
#define STRIPSOURCE_NOEXTCTL 6

// Reads a record's kind and the record a view wrote after it, and attaches it to the strip; another
// kind gives the read's result and attaches nothing.
NKRESULT MixerStrip_ReadData(IStream* stream, tMIXERSTRIP* strip, void* owner);
// Who makes a Mixer window record (kind 2) from its stream while the window is open (null: such
// records are skipped).
void     MixerStrip_SetWindowRecordFactory(CStripData* (*make)(IStream* stream, tMIXERSTRIP* strip));

// Level, input level, pan, surround centre, solo and mute of a strip of the project. The engine's
// answer is not checked: the strip's other records are told and external control hears of it in
// every case. gesture: record undo (a fader drag merges into one step); never for the preview.
NKRESULT MixerStrip_SetLevel(tPROJECT* project, tMIXERSTRIP* strip, double level, uint32_t channelMask,
                             int32_t sourceKind, int gesture);
NKRESULT MixerStrip_SetInputLevel(tPROJECT* project, tMIXERSTRIP* strip, double level, uint32_t channelMask,
                                  int32_t sourceKind, int gesture);
NKRESULT MixerStrip_SetPan(tPROJECT* project, tMIXERSTRIP* strip, double x, double y, double fourth, double center,
                           double speakerMask, int32_t sourceKind, int gesture);
NKRESULT MixerStrip_SetSurroundCenter(tPROJECT* project, tMIXERSTRIP* strip, double center, int32_t sourceKind,
                                      int gesture);
NKRESULT MixerStrip_SetSolo(tPROJECT* project, tMIXERSTRIP* strip, int on, int32_t sourceKind);
NKRESULT MixerStrip_SetMute(tPROJECT* project, tMIXERSTRIP* strip, int on, int32_t sourceKind);

// Effects before or after the fader; an assignable effect has no fader position (1, nothing changes).
NKRESULT MixerStrip_SetFxPostFader(tPROJECT* project, tMIXERSTRIP* strip, int post);
bool     MixerStrip_IsFxPostFader(tMIXERSTRIP* strip);
NKRESULT MixerStrip_TogglePostFaderFx(tPROJECT* project, tMIXERSTRIP* strip);
// Tells the graph of every strip of the list (tMIXERSTRIP pointers) that has plug-ins the negated
// preference value.
void     MixerStrip_ApplyGraphPreference(tNKLIST* strips, int32_t value);

// A strip's effect chain. Insert, replace, remove and preset selection hold the project's exclusive
// lock for their whole run; every change suspends the transport around the engine call. A refused
// engine call leaves the graph as the engine left it, abandons the undo step it opened and keeps the
// change word; the engine's code is returned.
int32_t  BusFx_GetPresetIndex(IUnknown* plugIn);
// The graph's plug-ins: how many, the one at a position (counted; null past the end) and whether
// it is bypassed.
int32_t  BusFx_GetCount(tMIXERSTRIP* strip);
IUnknown* BusFx_GetAt(tMIXERSTRIP* strip, int32_t position);
bool     BusFx_IsBypassed(tMIXERSTRIP* strip, int32_t position);
// Bypasses the plug-in at the position (or runs it again); with undo one chain-change step.
// NK_S_FALSE when it already was so.
NKRESULT BusFx_SetBypass(tPROJECT* project, tMIXERSTRIP* strip, int32_t position, int bypassed, int undo);
bool     BusFx_AnyEnabled(tMIXERSTRIP* strip);
// A plug-in of the strip's graph faulted in a call from the user-interface side: it is bypassed
// there (shown and saved so).
void     BusFx_MarkFaulted(tMIXERSTRIP* strip, IUnknown* plugIn);
// A call into a plug-in of the strip's graph from the user-interface side (model/plugin_guard.h):
// its result, or NK_E_EXCEPTION; the first fault bypasses it.
template <class F>
NKRESULT BusFx_CallPlugIn(tMIXERSTRIP* strip, IUnknown* plugIn, const wchar_t* operation, F&& fn)
{
    bool fresh = false;
    const NKRESULT hr = PlugInGuard_Call(plugIn, nullptr, operation, fn, &fresh);
    if (fresh)
        BusFx_MarkFaulted(strip, plugIn);
    return hr;
}
NKRESULT BusFx_Insert(tPROJECT* project, tMIXERSTRIP* strip, const GUID& clsid, int32_t position, int undo,
                      int notify);
NKRESULT BusFx_Replace(tPROJECT* project, tMIXERSTRIP* strip, IUnknown* old, int32_t position, const GUID& clsid,
                       int undo, int notify);
// begin opens the undo step, end closes it (a caller that removes more keeps it open between).
NKRESULT BusFx_Remove(tPROJECT* project, tMIXERSTRIP* strip, IUnknown* plugIn, int32_t position, int begin, int end);
NKRESULT BusFx_RemoveAll(tPROJECT* project, tMIXERSTRIP* strip, int undo);
NKRESULT BusFx_Move(tPROJECT* project, tMIXERSTRIP* strip, IUnknown* plugIn, int32_t position, int32_t offset,
                    int undo);
// 1 for an index outside the plug-in's presets.
NKRESULT BusFx_SelectPreset(tPROJECT* project, tMIXERSTRIP* strip, IUnknown* plugIn, int32_t index, int undo,
                            int notify);
