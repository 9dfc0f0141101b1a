// The project document: the record every subsystem reads, its lock state and its change bits.
#pragma once

#include "nkgeom.h"

#include <windows.h>
#include <stdint.h>

#include <atomic>

#include "include/envelope.h"
#include "include/media.h"
#include "include/timeformat.h"

struct tNKLIST;
struct tTRACK;
struct tUNDOBUFFER;
struct tVIDEORENDERCTX;
class CProjectParamSet;

// Kind code at the start of every model record (persistence, clipboard and undo read it).
enum EOBJECTKIND : int32_t {
    OBJKIND_PROJECTSETTINGS = 1,
    OBJKIND_AUDIOPROPS      = 2,
    OBJKIND_ROUTING3        = 3,
    OBJKIND_STRIPSTATE      = 5,
    OBJKIND_FXGRAPH         = 6,
    OBJKIND_PLUGINSTATE     = 7,
    OBJKIND_MEDIA           = 8,
    OBJKIND_MEDIASTREAM     = 9,
    OBJKIND_MARKER          = 10,
    OBJKIND_TAKE            = 16,
    OBJKIND_TRACK           = 32,
    OBJKIND_AUDIOTRACKBLOCK = 33,
    OBJKIND_VIDEOTRACKBLOCK = 34,
    OBJKIND_TRACKBLOCK4     = 35,
    OBJKIND_TRACKBLOCK5     = 36,
    OBJKIND_EVENT           = 37,
    OBJKIND_AUDIOEVENTPROPS = 38,
    OBJKIND_VIDEOEVENTPROPS = 39,
    OBJKIND_EVENTPROPS4     = 40,
    OBJKIND_EVENTPROPS5     = 41,
    OBJKIND_EVENTGROUP      = 42,
    OBJKIND_AUDIOFXSTATE    = 43,
    OBJKIND_ENVELOPE        = 64,
    OBJKIND_ENVELOPESET     = 65,
    OBJKIND_MOTION          = 66,
    OBJKIND_VIDEOFXCHAIN    = 67,
    OBJKIND_VIDEOFXCHAIN2   = 68,
    OBJKIND_SUMMARY         = 69,
    OBJKIND_PRERENDERFILE   = 70,
    OBJKIND_ROUTING71       = 71,
    OBJKIND_RIPPLESTATE     = 72,
    OBJKIND_VIDEOOUTPUT     = 73,
    OBJKIND_PANCROP         = 74,
};

// Bits the model ORs into the word a project's change pointer designates.
enum : uint32_t {
    PRJCHG_MEDIABINS      = 0x1,        // a media bin or bin entry changed
    PRJCHG_FADECURVES     = 0x2,        // an event's fade curves changed
    PRJCHG_EVENTLIST      = 0x4,        // an event was created, deleted or split
    PRJCHG_EVENT          = 0x8,        // name, fades, takes, trims, active take
    PRJCHG_EVENTORDER     = 0x20,       // the order of a track's event list changed
    PRJCHG_EVENTSWITCHES  = 0x40,       // takes, switches, stretch, normalize, track phase
    PRJCHG_EVENTMOVED     = 0x80,       // an event moved in time or changed its extent
    PRJCHG_MARKERS        = 0x100,      // markers, regions or CD marks moved
    // The engines' set-up changed: the resample quality, the routing and mixer layout, a bus row's
    // effect automation, or an engine's report (a plug-in fault) for the next change broadcast.
    PRJCHG_ENGINE         = 0x2000,
    PRJCHG_SOLOMUTE       = 0x4000,
    PRJCHG_REMOVEDTRACKS  = 0x8000,
    PRJCHG_TRACKCONTENT   = 0x10000,    // tracks flagged TRKF_CONTENTCHANGED need a rebuild
    PRJCHG_VIDEOTRACK     = 0x20000,    // a video track's switches or colours
    PRJCHG_VIDEOCTX       = 0x40000,
    PRJCHG_RULEREVENT     = 0x80000,
    PRJCHG_LENGTH         = 0x200000,
    PRJCHG_TRACKLIST      = 0x400000,   // the track list or its numbering
    PRJCHG_TRACKFLAGS     = 0x800000,
    PRJCHG_TRACKNAME      = 0x1000000,
    PRJCHG_VIDEOQUALITY   = 0x2000000,
    PRJCHG_FXENVELOPE     = 0x800,      // a plug-in parameter got its first envelope
    PRJCHG_BUSFX          = 0x800,      // a strip's effect chain changed (shares the bit above)
    PRJCHG_PANENVELOPE    = 0x100000,   // a pan or surround envelope came or went
    PRJCHG_ENVELOPES      = 0x800000,   // envelopes of a set came or went (shares the track-flags bit)
    PRJCHG_ENVELOPEFOLLOW = 0x4000000,  // a follow drag ended
    PRJCHG_HOTENVELOPE    = 0x20000000,
};

// Bits the model ORs into the application's general change word.
enum : uint32_t {
    GENCHG_DIRTY          = 0x208,      // title and status refresh
    GENCHG_TAKEMEDIA      = 0x40,       // a take's media was replaced
    GENCHG_TRACKSELECTION = 0x1000,
    GENCHG_RIPPLE         = 0x100000,   // the pending ripple changed
};

#define PROJECT_LOCK_READERS 16

// One reading thread of a project.
struct tPROJECTREADER {
    DWORD   dwThread;   // 0 = free
    int32_t nCount;     // recursion depth
};

// The project's reader/writer lock, embedded in the project record. The words other threads read
// are atomics: the reader/writer hand-over (a reader counts itself in, then looks for a writer; a
// writer registers, then looks for readers) is sequentially consistent, the rest acquire/release.
struct tPROJECTLOCK {
    std::atomic<DWORD> dwOwnerThread;   // exempt from shared locking
    int32_t          nTries;            // back-off passes before a stall is reported
    int32_t          nWaitMs;           // back-off sleep
    CRITICAL_SECTION csReaders;         // guards the reader slots
    std::atomic<LONG> nSharedCount;     // readers inside or trying to enter
    tPROJECTREADER   aReaders[PROJECT_LOCK_READERS];
    std::atomic<LONG> dwWriterThread;   // the writing thread, 0 when none
    std::atomic<LONG> nWriterCount;     // exclusive acquisitions not yet released
};
static_assert(sizeof(std::atomic<LONG>) == sizeof(LONG) && sizeof(std::atomic<DWORD>) == sizeof(DWORD),
              "the lock words keep their size");

#define PROJECT_PATH_MAX 260

// The kernel library's summary list: RIFF INFO items of the project.
struct tPROJECTSUMMARYITEM {
    uint32_t dwId;      // four-character code ("INAM", "IART", ...)
    wchar_t* pszText;
};
struct tPROJECTSUMMARY {
    int32_t              nCount;
    tPROJECTSUMMARYITEM* pItems;
};

// The audio routing model's block (the part the model core keeps; the routing code fills the rest).
#define AUDIOPROPS_MASTER_OUTPUTS 10
#define AUDIOPROPS_BUS_SLOTS      32
#define AUDIOPROPS_FX_SLOTS       128
struct tAUDIOPROPS {
    int32_t  nMasterMode;          // 1 stereo, 2 5.1
    uint32_t dwMasterChannels;
    int32_t  nDriverModel;
    wchar_t  szDriverModelName[260];
    int32_t  nMidiDriverType;
    int32_t  nMidiValue2;
    int32_t  nBusCount;
    int32_t  nFxCount;
    int32_t  nSynthCount;
    int32_t  nFormatTag;
    uint32_t dwSampleRate;
    uint32_t dwBitsPerSample;
    int32_t  aMasterOutputs[AUDIOPROPS_MASTER_OUTPUTS];
    int32_t  aBusRouting[AUDIOPROPS_BUS_SLOTS];
    int32_t  aFxRouting[AUDIOPROPS_FX_SLOTS];
    int32_t  aSynthRouting[AUDIOPROPS_FX_SLOTS];
    int32_t  nPreviewOutput;
    tNKLIST* pStrips;
    tNKLIST* pInputPorts;
    tNKLIST* pOutputPorts;
    int32_t  bOfflineRender;
    int32_t  nPendingDeleteIndex;
    int32_t  nPendingDeleteKind;
    void*    pfnHostCallback;
    void*    pHostContext;
    void*    pfnRecordCallback;
    void*    pRecordContext;
    void*    pfnMixCallback;
    IStream* pSavedStrips;
    int32_t  nResampleQuality;
};

// The kernel library's camera record (80 bytes, nkgeom.h).
static_assert(sizeof(tCAMERASETTINGS) == 80, "camera settings are 80 bytes");

// Undo sequence and mute/solo snapshot at one moment of the project.
struct tPROJECTSTAMP {
    int32_t  nSequence;          // -1 none
    tNKLIST* pMuteSolo;
};

// The temporary render file of a render-to-new-track or selective prerender.
struct tTEMPRENDERFILE {
    wchar_t       szPath[PROJECT_PATH_MAX];
    int64_t       nStart;
    int64_t       nLength;
    tPROJECTSTAMP stamp;
};

// A pending post-edit ripple.
struct tRIPPLESTATE {
    int64_t  nStart;
    int64_t  nSecond;
    int64_t  nAmount;
    uint32_t dwFlags;
    tNKLIST* pTracks;            // track ids
    tNKLIST* pStayEvents;        // 64-bit event ids
    tNKLIST* pFollowEvents;      // 64-bit event ids
    int64_t  nSavedFirst;
    int64_t  nSavedSecond;
    int32_t  nKind;
};

// One prerendered video file of the project (kind 70), kept by the prerender cache.
struct tPRERENDERFILE {
    int32_t  nKind;              // OBJKIND_PRERENDERFILE
    uint32_t adwId[2];           // entry id words (0 when read from a project file)
    int64_t  nStart;             // rendered range
    int64_t  nEnd;
    int64_t  nLength;
    uint32_t dwStamp;            // the file's DOS date and time; 0: not rendered yet
    uint32_t dwFlags;            // 0x8: not checked since loading
    wchar_t  szPath[PROJECT_PATH_MAX];
    const wchar_t* pszName;      // file name part of szPath
    // The prerender cache's own (zero in an entry read from a project file).
    struct tMEDIA* pMedia;       // the file, open while the entry is active
    int32_t  nRenderKind;
    int32_t  nTrackCount;        // video tracks when the signatures were taken
    struct tPRERENDERTRACK* pTracks;   // nTrackCount of them
};

// What one video track contributes to a prerendered range.
struct tPRERENDERTRACK {
    uint32_t dwTrackId;
    uint32_t dwSignature;
    uint32_t dwMatches;          // bit 0: the signature matches the track now
};

// What a project file held that this build cannot keep: a save drops it (PRJUNKEPT_*).
enum : uint32_t {
    PRJUNKEPT_MARKERS      = 0x1,
    PRJUNKEPT_BUSES        = 0x2,
    PRJUNKEPT_MEDIABINS    = 0x4,
    PRJUNKEPT_VIDEOFX      = 0x8,
    PRJUNKEPT_AUDIOFX      = 0x10,
    PRJUNKEPT_ENVELOPES    = 0x20,
    PRJUNKEPT_MOTION       = 0x40,
    PRJUNKEPT_OTHER        = 0x80,
};

// The audio engine's channel-mixer low-pass filter settings.
struct tLOWPASSSETTINGS {
    int32_t  bEnabled;
    int32_t  nCutoffHz;
    int32_t  nOrder;
    int32_t  nDesignCutoff;
    int32_t  nDesignOrder;
    uint32_t dwDesignRate;
    void*    pFilter;
};

// The audio-CD disc record.
struct tCDDISCRECORD {
    wchar_t szText[260];
    int32_t nFirstTrack;
};

// The video output's owner record (kind 73).
struct tVIDEOOUTPUT {
    int32_t   nKind;
    tPROJECT* pProject;
};

// The event being dragged or trimmed.
struct tEDITPREVIEWTARGET {
    int64_t nId;       // -1 none
    int32_t nEdge;
    int64_t nId2;
    int32_t nFlag;
};

// The video output's lanes in the timeline.
struct tOUTPUTLANES {
    int32_t      bCollapsed;
    int32_t      bShown;
    int32_t      nShowAutomation;
    int32_t      nHeight;
    tENVELOPESET envelopes;    // kind 65, owner the video output record
};

// Project flag word.
enum : uint32_t {
    PRJF_RECORDFOLDERCHANGED = 0x1,
};

// What no event of a project just read holds (tPROJECT::dwFreshEvents): the timeline's first
// change handling after File Open leaves out its passes over the events that would find nothing.
enum : uint32_t {
    PRJFRESH_NOSELECTION = 0x1,       // no event is selected
    PRJFRESH_NOEDITMARKS = 0x2,       // no event or fade carries edit marks
    PRJFRESH_NOGROUPMATES = 0x4,      // no event is marked as a group mate
    PRJFRESH_NOEVENTENVELOPES = 0x8,  // no event has an envelope set (and none is a video event)
    PRJFRESH_SEGMENTSBUILT = 0x10,    // the read cut the segment lists: only tracks marked changed need it
};

// The project document.
struct tRECORDPOOL;

struct tPROJECT {
    std::atomic<LONG>*  pChangeWord;         // own word, or the application's while current
    std::atomic<LONG>   nOwnChanges;
    tPROJECTLOCK        lock;
    wchar_t             szPath[PROJECT_PATH_MAX];
    tPROJECTSUMMARY     summary;
    int32_t             bUntitled;
    int32_t             bForeignFile;        // read from a foreign form type: File Save asks for a name
    int64_t             nLength;
    tTRACK*             pRulerTrack;         // hidden Video Ruler, outside the track list
    tNKLIST*            pTracks;             // display order, index 0 at the top
    tNKLIST*            pRemovedTracks;      // kept until no engine can read them
    tMEDIAPOOL          mediaPool;
    tRECORDPOOL*        pRecordPool;         // where the events' records are made
    void*               pTrimmerHistory;     // owned by the Trimmer
    tNKLIST*            pMarkers;
    tNKLIST*            pRegions;
    tNKLIST*            pCommandMarkers;
    tNKLIST*            pKeyframeMarkers;    // the keyframe bar's markers
    tNKLIST*            pEventGroups;
    uint64_t            nEventIdCounter;
    tNKLIST*            apPrerender[2];      // owned by the prerender cache
    uint32_t            adwPrerenderIds[2];  // the cache's id counter and its second word
    wchar_t             szPrerenderFolder[PROJECT_PATH_MAX];
    tNKLIST*            pCdTracks;
    tCDDISCRECORD       cdDisc;
    tUNDOBUFFER*        pUndo;
    int32_t             bExtraDirty;
    int32_t             bDirty;
    tTIMEFORMAT         timeFormat;
    wchar_t             szRecordFolder[PROJECT_PATH_MAX];
    tTEMPRENDERFILE     tempRender;
    tRIPPLESTATE        ripple;
    tAUDIOPROPS         audio;
    tLOWPASSSETTINGS    lowPass;
    uint32_t            dwFlags;             // PRJF_*
    tVIDEOOUTPUT        videoOutput;
    int32_t             bInsertTracksAtTop;
    std::atomic<int32_t> bKeepBypassedFxRunning;   // read by the engine threads
    tNKLIST*            pVideoCtxs;          // tVIDEORENDERCTX pointers
    int32_t             nRenderCtxIndex;
    int32_t             nPreviewCtxIndex;
    tNKLIST*            pOutputFx;           // the video output's effect chain
    int32_t             nCurrentOutputFx;
    tCAMERASETTINGS     camera;
    int32_t             bVideoSwitch;
    double              dFrameRate2;
    int32_t             nChangeCount;
    tEDITPREVIEWTARGET  editPreview;
    tOUTPUTLANES        outputLanes;
    void*               pCompositor;         // tree of composited video tracks (video engine)
    void*               pOutputRowDisplay;   // owned by the track view
    CProjectParamSet*   pParamSet;           // the video output's parameters
    void*               pMediaBins;          // root bin "Media Bins"
    uint32_t            dwUnkept;            // PRJUNKEPT_*: read but not kept; a save over the file asks
    // The audio tracks an edit holds from the engines until its exclusive lock ends, linked through
    // their audio state (written and read only by the thread that holds the lock exclusively).
    tTRACK*             pEditHeld;
    // Unique for the process's life: a project made later at the same address is another project.
    uint64_t            nSerial;
    // The application's media records a read into the project may take instead of opening their
    // files again (the reader's own); freed through the routine with the project if not settled.
    void*               pMediaShares;
    void              (*pfnFreeMediaShares)(tPROJECT* project);
    // PRJFRESH_*: set by File Open's hand-back, taken by the timeline's next change handling and
    // cleared by any change in between.
    std::atomic<uint32_t> dwFreshEvents;
};
