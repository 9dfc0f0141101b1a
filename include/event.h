// An event: one clip on a track, playing its active take with fades and a playback rate.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "include/envelope.h"
#include "include/track.h"

struct tNKLIST;
struct tTAKE;
struct tEVENT;

// Event flags.
enum : uint32_t {
    EVF_CONTENT       = 0x1,
    EVF_MUTE          = 0x2,
    EVF_HIDE          = 0x4,
    EVF_LOCK          = 0x8,
    EVF_SELECTED      = 0x10,
    EVF_REVERSE       = 0x20,
    EVF_LOOP          = 0x100,
    EVF_NORMALIZE     = 0x200,
    EVF_ONRULER       = 0x400,
    EVF_QUICKFADES    = 0x10000,     // quick-fade edges
    EVF_SAVEDSELECT   = 0x20000,     // the select flag as it was when a selection band began
    EVF_POSITIONLOCK  = 0x80000,
    EVF_PROTECTED     = 0x100000,    // not deleted by Project_DeleteItems
    EVF_RECORDING     = 0x100000,    // a recording fills it (protected meanwhile)
    EVF_OPENLENGTH    = 0x200000,    // grows while its recording runs
    EVF_EDITMARK1     = 0x800000,
    EVF_EDITMARK2     = 0x1000000,
    EVF_STRETCHFORMAT = 0x30000000,  // bits 28 and 29
    EVF_FROMRECORDING = 0x40000000,  // made by the recording in progress
    EVF_GROUPMATE     = 0x80000000,  // shown as a mate of a selected event's group
};

#define EVENT_STRETCHFORMAT_CURRENT 3u
#define EVENT_UNBOUNDED_LENGTH      0x1FFFFFFFFFFFFFFFLL
#define EVENT_NAME_MAX              259
#define EVENT_RATE_MIN              0.25
#define EVENT_RATE_MAX              4.0

// Fade curves.
enum : int32_t {
    CURVE_HOLD   = 0,
    CURVE_LINEAR = 1,
    CURVE_FAST   = 2,
    CURVE_SLOW   = -2,
    CURVE_SMOOTH = 4,
    CURVE_SHARP  = -4,
};

// Fade flags.
enum : uint32_t {
    FADEF_AUTOXFADE = 0x1,    // the fade-in is an automatic crossfade
    FADEF_SAVEDIN   = 0x2,    // the user's fade-in is saved
    FADEF_SAVEDOUT  = 0x4,    // the user's fade-out is saved
    FADEF_QUICK     = 0x8,    // quick fades are applied
    FADEF_NOXFADE   = 0x10,   // takes no automatic crossfade
    FADEF_XGROUPS   = 0x80,   // the crossfade joins events of different edit groups
    FADEF_JOIN      = 0x200,  // forces a crossfade, as FADEF_NEW does
    FADEF_STARTEDGE = 0x20,   // the start edge was edited
    FADEF_ENDEDGE   = 0x40,   // the end edge was edited
    FADEF_EDITMARKS = 0x380,
    FADEF_NEW       = 0x100,
};

// An event's fades (64 bytes).
struct tEVENTFADES {
    uint32_t dwFlags;
    uint32_t dwWord;
    float    fGain;
    float    fNormalizeGain;
    int32_t  nFadeInCurve;
    int32_t  nFadeOutCurve;
    int32_t  nCurve3;
    int32_t  nCurve4;
    int64_t  nFadeIn;
    int64_t  nFadeOut;
    int64_t  nSavedFadeIn;
    int64_t  nSavedFadeOut;
};
static_assert(sizeof(tEVENTFADES) == 64, "the fade record is 64 bytes");

// Audio flags of an audio event.
enum : uint32_t {
    EVAUDIO_INVERTPHASE = 0x1,
    EVAUDIO_LOCKPITCH   = 0x2,
    EVAUDIO_STRETCH     = 0xC,    // bits 2 and 3: stretch method
};

// Audio event properties (kind 38). Events share read-only copies (compared byte for byte).
struct tAUDIOEVENTPROPS {
    int32_t  nKind;
    uint32_t dwWord;
    int32_t  nChannelMode;    // EAUDIOCHANNELMODE: 1000 both channels as they are, 1001-1006
    uint32_t dwAudioFlags;
    int32_t  nStretchPreset;
    int32_t  nUnused;         // 0: where the 64-bit field would leave a gap
    double   dPitch;          // semitones
};
static_assert(sizeof(tAUDIOEVENTPROPS) == 32, "the audio properties have no padding");

// Video switches of a video event.
enum : uint32_t {
    EVVIDEO_KEEPASPECT     = 0x1,
    EVVIDEO_FORCERESAMPLE  = 0x80,
    EVVIDEO_REDUCEFLICKER  = 0x100,
    EVVIDEO_SMARTRESAMPLE  = 0x200,
};

// Video event properties (kind 39).
struct tVIDEOEVENTPROPS {
    int32_t      nKind;
    uint32_t     dwWord;
    uint32_t     dwSwitches;
    double       dUndersample;
    double       dSecond;
    tMODELCOLOR  color;
    tMODELCOLOR  fadeTop;
    tMODELCOLOR  fadeBottom;
    tNKLIST*     pFxChain;           // host context kind 1
    void*        pMotion;            // legacy motion record (kind 66), owned by the motion code
    void*        pPanCrop;           // pan/crop record, owned by the motion code
    uint32_t     dwReserved2;        // kept, copied and stored as it is
    tNKLIST*     pFadeInTransition;  // host context kind 7
    tNKLIST*     pFadeOutTransition; // host context kind 8
    tENVELOPESET fadeInEnvelopes;
    tENVELOPESET fadeOutEnvelopes;
    double       dThird;
};

// The track view's per-event display record; the model calls its release routine before the
// active take changes and before the event is deleted.
struct tEVENTDISPLAY {
    void (*pfnRelease)(tEVENT* event, tEVENTDISPLAY* display);
    int32_t nValue;       // display value kept across splits
    void*   pViewData;
};

struct tEVENT {
    int32_t         nKind;          // OBJKIND_EVENT (37)
    int32_t         nType;          // the track's type
    tTRACK*         pTrack;
    wchar_t*        pszName;        // cleaned name, or null
    uint32_t        dwFlags;        // EVF_*
    int32_t         nLayer;         // here, where the 64-bit fields would leave a gap
    int64_t         nStart;
    int64_t         nLength;
    double          dRate;          // 0.25 to 4
    uint64_t        nId;            // type in the top 4 bits
    int32_t         nGroupCount;
    int32_t         nChangeCount;
    int64_t         nSnapOffset;
    int32_t         nColorIndex;    // -1 none
    tTAKE*          pActiveTake;
    tNKLIST*        pTakes;         // tTAKE pointers once the event has held two takes
    const tEVENTFADES* pFades;      // shared and read-only until Event_EditFades gives the event its own
    tENVELOPESET*   pEnvelopeSet;   // null while the event has no envelope (Event_EditEnvelopes makes it)
    union {
        int32_t*          pKind;
        const tAUDIOEVENTPROPS* pAudio;   // shared and read-only until Event_EditAudioProps
        tVIDEOEVENTPROPS* pVideo;
    } props;
    tEVENTDISPLAY*  pDisplay;
    tEVENTDISPLAY   display;
};
static_assert(sizeof(void*) != 4 || sizeof(tEVENT) == 112, "an event record is 112 bytes in a 32-bit build");
