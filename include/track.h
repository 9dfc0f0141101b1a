// A track: one row of the timeline holding the events of its type, sorted by start.
#pragma once

#include <windows.h>

#include <atomic>
#include <stdint.h>

#include "include/envelope.h"
#include "include/trackmotion.h"

struct tNKLIST;
struct tPROJECT;
struct tTRACK;
class CTrackParamSet;
class CTrackUiLink;
class CTrackEventIndex;

// Track and event types.
enum : int32_t {
    TRACKTYPE_AUDIO = 2,
    TRACKTYPE_VIDEO = 3,
    TRACKTYPE_4     = 4,   // reserved: cannot be created
    TRACKTYPE_5     = 5,
};

// Track flags.
enum : uint32_t {
    TRKF_SOLO           = 0x1,
    TRKF_MUTE           = 0x2,
    TRKF_HIDDEN         = 0x4,
    TRKF_LOCKED         = 0x8,
    TRKF_SELECTED       = 0x10,
    TRKF_ARMED          = 0x80,
    TRKF_RULEREVENTS    = 0x200,      // events of this track count as on the ruler
    TRKF_MINIMISED      = 0x10000,    // the row is drawn 24 pixels high
    TRKF_EFFECTIVEMUTE  = 0x20000,    // computed
    TRKF_LAYERSEXPANDED = 0x40000,
    TRKF_KEYFRAMELANES  = 0x80000,    // keyframe lanes expanded
    TRKF_CONTENTCHANGED = 0x200000,   // content changed since the last rebuild
    TRKF_REMOVED        = 0x400000,   // in the removed-tracks list
    TRKF_AUTOMATIONUI   = 0x1000000,  // automation controls shown
};

// Display number and list index of the Video Ruler.
#define TRACK_RULER_INDEX   ((int32_t)0x80000000)
#define TRACK_HIDDEN_NUMBER (-2)
// Longest stored track name, in characters.
#define TRACK_NAME_MAX      127

// Audio flags of a track's engine state.
enum : uint32_t {
    TRKAUDIO_INVERTPHASE  = 0x1,
    TRKAUDIO_MONITOR      = 0x2,
    TRKAUDIO_MONITORMODE  = 0x1C,     // bits 2 to 4: input monitor mode
};

// A colour of the model: blue, green, red, alpha.
struct tMODELCOLOR {
    float b, g, r, a;
};

#define TRACK_FX_SENDS   32
#define TRACK_BUS_SENDS  26

// One send of an audio track to an assignable effect or a bus.
struct tTRACKSEND {
    uint32_t dwState;   // bit 0 on, bit 1 pre-fader, bit 2 unused slot
    float    fLevel;
};

// Type block of an audio track (kind 33).
struct tAUDIOTRACKBLOCK {
    int32_t    nKind;
    int32_t    nRecordPort;     // -1: the default record port
    int32_t    nRecordChannel;  // 1 left only, 2 right only
    int32_t    nOutputBus;
    float      fVolume;
    float      fPan[3];
    tTRACKSEND aFxSends[TRACK_FX_SENDS];
    tTRACKSEND aBusSends[TRACK_BUS_SENDS];
    int32_t    nSpeakerMask;    // from the default speaker mask preference
    int32_t    nPanType;
    tNKLIST*   pFxChain;        // audio effect chain entries
};

// One compositing record of a video track (its own and the one it applies as a parent).
struct tTRACKCOMPOSITE {
    void*    pTrackMotion;      // track-motion block, owned by the motion code; null until made
    int32_t  nMode;             // -1: a compositor plug-in
    float    fLevel;
    GUID     clsidCompositor;
    tNKLIST* pCompositorChain;
};

// Type block of a video track (kind 34).
struct tVIDEOTRACKBLOCK {
    int32_t         nKind;
    tMODELCOLOR     color;
    uint32_t        dwSwitches;
    tMODELCOLOR     fadeTop;
    tMODELCOLOR     fadeBottom;
    tNKLIST*        pFxChain;       // video effect chain (filter caches)
    tNKLIST*        pMaskChain;     // mask generators
    void*           pMotion;        // legacy motion record (kind 66), owned by the motion code
    tTRACKCOMPOSITE composite;
    tTRACKCOMPOSITE parentComposite;
    tTRACKMOTION    motion;         // places the track's picture
    tTRACKMOTION    parentMotion;   // places the composite of the track and its children
};

// Video switches word.
enum : uint32_t {
    VTRKSW_COMPOSITECHILD  = 0x20,
    VTRKSW_COMPOSITEPARENT = 0x40,
    VTRKSW_BYPASSBLUR      = 0x100,   // motion blur is not applied to the track
};

// The audio engine's state of an audio track.
struct tTRACKAUDIOSTATE {
    CRITICAL_SECTION cs;
    HANDLE           hIdle;          // manual-reset, signalled while no render pass runs; made
                                     // by the first wait for a pass (atomic)
    tNKLIST*         pEngineList;    // owned by the engine's render thread
    void*            pWorkBuffer;    // TRACK_AUDIO_WORKBUFFER bytes
    void*            apConvChain[2];
    IUnknown*        pRender;
    int32_t          nValue;         // 1
    std::atomic<LONG> nLive;         // the hold count: non-zero while held or not fully made (given
                                     // back with release, read by the render guard)
    std::atomic<LONG> nRenderUse;    // render passes using the track (its idle event is set at 0)
    IUnknown*        pLevelSource;
    std::atomic<LONG> nLevelUsers;  // relaxed, never below 0
    uint32_t         dwAudioFlags;   // TRKAUDIO_*
    void*            pEngineBlock;   // the engine's per-track block
    BOOL             bInitialised;
    // An edit's hold (Track_HoldForEdit): on the project's list of held tracks until the edit's
    // exclusive lock ends. Only the thread holding the lock reads or writes them.
    int32_t          bEditHeld;
    tTRACK*          pEditHeldNext;
};

#define TRACK_AUDIO_WORKBUFFER 0x40000

// The track view's per-track display state; the view fills it in.
struct tTRACKROWDISPLAY {
    void (*pfnRelease)(tTRACK* track, tTRACKROWDISPLAY* row);
    RECT rcHeader;
    int32_t nTop;
    void* pViewData;   // the main timeline that laid the row out; null before its first layout
};

struct tTRACK {
    int32_t            nKind;          // OBJKIND_TRACK (32)
    int32_t            nType;          // TRACKTYPE_*
    tPROJECT*          pProject;
    wchar_t*           pszName;        // cleaned name, or null
    uint32_t           dwFlags;        // TRKF_*
    int32_t            nDisplayNumber; // 1-based among visible tracks; -2 hidden
    int32_t            nListIndex;     // position in the project's track list
    uint32_t           dwId;           // unique in the project, never 0
    int32_t            nChangeCount;
    tNKLIST*           pEvents;        // tEVENT pointers sorted by start, then length descending
    struct tTRACKAPPEND* pAppend;      // the run of in-order appends under way (CTrackAppend), or null
    tNKLIST*           pSegments;      // segment list read by the engines
    tNKLIST*           pSegmentSlots;  // the tSEGSLOTs its segments name
    int64_t            nEnd;           // latest event end, kept by the segment rebuild
    // Edits since the rebuild that touched only [nChangedFrom, nChangedTo] set bRangeChanged instead
    // of TRKF_CONTENTCHANGED; that flag, however set, asks for the whole track again.
    int32_t            bRangeChanged;
    int64_t            nChangedFrom;
    int64_t            nChangedTo;
    union {
        int32_t          nBlockKind;
        tAUDIOTRACKBLOCK audio;
        tVIDEOTRACKBLOCK video;
    } block;
    int32_t            nNestingDepth;  // video: compositing depth
    tTRACKAUDIOSTATE   audioState;
    tENVELOPESET       envelopes;
    int32_t            nColorIndex;
    int32_t            nHeight;
    // The height of the row's main band (layer A, or the whole event area) the row keeps while its
    // parts change around it, and the row height it was taken at; 0 none.
    int32_t            nWantedPart;
    int32_t            nWantedPartAt;
    tTRACKROWDISPLAY   rowDisplay;
    tTRACKROWDISPLAY*  pRowDisplay;
    CTrackParamSet*    pParamSet;
    void*              pKeyframeLanes;
    CTrackUiLink*      pUiLink;        // audio tracks
    CTrackEventIndex*  pEventIndex;    // the event search's index, or null (the list is walked)
    // While events are dragged: the envelopes as they were, the spans that move and the last delta.
    tENVELOPESET*      pEnvSnapshot;
    tNKLIST*           pEnvSpans;
    int64_t            nEnvSnapshotDelta;
};
