// The older projects' motion record of a video event or track: kept, stored, copied, retimed and
// rebased so that nothing of an old project is lost, and converted into pan/crop keys on reading.
// No window edits it.
#pragma once

#include <objidl.h>
#include <stdint.h>

#include "include/result.h"
#include "model/pancrop_box.h"

struct tNKLIST;

// Flags.
enum : uint32_t {
    EMF_PRESENT      = 0x1,
    EMF_NOTSTRETCHED = 0x2,
    EMF_SHADOWOFF    = 0x4,
    EMF_GLOWOFF      = 0x8,
    EMF_TRACKOWNER   = 0x1000,
};

enum EEVENTMOTIONLIST : int32_t {
    EMLIST_POSITION = 0,
    EMLIST_SHADOW   = 1,
    EMLIST_GLOW     = 2,
    EMLIST_COUNT    = 3,
};

enum : uint32_t {
    EVENTMOTION_HEADER_BYTES = 132,
    EVENTMOTION_KEY_BYTES    = 124,
    EVENTMOTION_FXKEY_BYTES  = 132,
    EVENTMOTION_BOX_BYTES    = 92,
    // Key flag bits that only marked keys while they were edited.
    EMKF_TRANSIENT           = 0x6,
};

#pragma pack(push, 4)
struct tEVENTMOTIONKEY {
    uint32_t cbSize;                         // 124
    int64_t  nTime;
    int32_t  nInterpolation;
    uint32_t dwReserved;
    uint32_t dwFlags;
    uint8_t  abBox[EVENTMOTION_BOX_BYTES];   // a tPANCROPBOX as stored
    float    fReserved;
    float    fSmoothness;
};

struct tEVENTMOTIONFX {
    float    fOffsetX, fOffsetY;
    float    fWidth, fHeight;
    float    fAngle;
    float    fBlue, fGreen, fRed, fAlpha;
    float    fFeather;
    float    fIntensity;
    uint32_t dwReserved;
    uint32_t dwFlags;
};

struct tEVENTMOTIONFXKEY {
    uint32_t       cbSize;                   // 132
    int64_t        nTime;
    int32_t        nInterpolation;
    uint32_t       dwReserved;
    uint32_t       dwFlags;
    tEVENTMOTIONFX glow;
    tEVENTMOTIONFX shadow;
    int32_t        nEffect;                  // 0 shadow, 1 glow
};
#pragma pack(pop)
static_assert(sizeof(tEVENTMOTIONKEY) == EVENTMOTION_KEY_BYTES, "a position key is 124 bytes");
static_assert(sizeof(tEVENTMOTIONFXKEY) == EVENTMOTION_FXKEY_BYTES, "an effect key is 132 bytes");

struct tEVENTMOTIONGUIDE {
    uint32_t dwReserved;
    float    fPosition;
};

struct tEVENTMOTION {
    uint32_t    dwReserved;
    uint32_t    dwFlags;        // EMF_*
    float       fViewZoom;
    float       fViewX, fViewY;
    int32_t     nViewWidth, nViewHeight;
    uint32_t    dwOptions;
    float       fGrid;
    tPANCROPBOX baseBox;
    double      dPixelAspect;
    int64_t     nEditPosition;
    void*       pOwner;         // the video event or track (first word its kind)
    tNKLIST*    pVerticalGuides;
    tNKLIST*    pHorizontalGuides;
    int32_t     nCurrentList;
    uint32_t    dwChangeCount;
    tNKLIST*    pLists;         // tNKLIST* per EEVENTMOTIONLIST, in index order
};

NKRESULT EventMotion_Load(IStream* stream, void* context, tEVENTMOTION* record, void* owner);
NKRESULT EventMotion_Save(const tEVENTMOTION* record, IStream* stream, void* context);
NKRESULT EventMotion_Copy(tEVENTMOTION* dest, const tEVENTMOTION* source);
NKRESULT EventMotion_Clear(tEVENTMOTION* record, int lock);
int      EventMotion_IsActive(const tEVENTMOTION* record, int32_t list);
tNKLIST* EventMotion_GetKeyList(const tEVENTMOTION* record, int32_t list);
NKRESULT EventMotion_ScaleKeyframeTimes(tEVENTMOTION* record, double factor);
int32_t  EventMotion_MoveKeyTime(tEVENTMOTION* record, int64_t limit, void* key, int32_t list, int32_t index,
                                 int64_t time, int64_t gap, int notify);
void     EventMotion_RescaleToFrameSize(tEVENTMOTION* record, int32_t width, int32_t height, double aspect);
NKRESULT EventMotion_OffsetAndClip(tEVENTMOTION* record, int64_t offset, int64_t start, int64_t end);

// The owner when it is an event record (null for a track or none).
void*                   EventMotion_OwnerEvent(const tEVENTMOTION* record);
const tEVENTMOTIONKEY*  EventMotion_PositionKey(const tNKLIST* list, int32_t index);
void                    EventMotion_GetKeyBox(const tEVENTMOTIONKEY* key, tPANCROPBOX* box);

// The record an owner holds (a video event's or a video track's), made when create is set.
tEVENTMOTION* EventMotion_Of(void* owner, int create);
// Clears and frees the record an owner holds.
void          EventMotion_Free(void* owner);
