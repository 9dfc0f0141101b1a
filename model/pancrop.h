// An event's pan/crop: which part of its source frame fills the output and how that moves over
// time (position keys), which mask shapes cut the frame (mask keys), and how the pan/crop window
// last showed it. Key times are event times (100 ns from the event's start); coordinates are
// source pixels, y downwards.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "include/result.h"
#include "model/pancrop_box.h"

struct tEVENT;
struct tNKLIST;
class CMaskShape;
class CMaskPath;
class CMaskPoint;
struct tMASKXY;

enum EPANCROPLIST : int32_t {
    PANCROPLIST_POSITION = 0,
    PANCROPLIST_MASK     = 1,
};

// Flags of a record.
enum : uint32_t {
    PCF_INITIALISED = 0x1,
    PCF_MASKENABLED = 0x2,
    PCF_STRETCH     = 0x4,   // "Stretch to fill frame"
    PCF_KEEPASPECT  = 0x8,   // "Maintain aspect ratio" of a record without an owner
    PCF_FOLLOWMEDIA = 0x10,  // key coordinates follow the media's frame size
};

enum : int32_t {
    OBJKIND_PANCROPRECORD = 74,
    PANCROP_GRID_DEFAULT  = 16,
};

// Key flag bit: selected in the keyframe strip (not stored).
enum : uint32_t { PCKF_SELECTED = 0x1 };

// The header the keyframe strip reads and writes as one block (six 32-bit words).
struct tPANCROPKEYHEADER {
    int64_t  nTime;
    uint32_t dwReserved[2];
    int32_t  nInterpolation;   // EKEYFRAMETYPE of the segment that starts here
    uint32_t dwFlags;          // PCKF_*
};
static_assert(sizeof(tPANCROPKEYHEADER) == 24, "a key header is six words");

struct tPANCROPKEY {
    tPANCROPKEYHEADER h;
    double dWidth, dHeight;    // before rotation; negative mirrors
    double dCentreX, dCentreY;
    double dRotCentreX, dRotCentreY;
    double dAngle;             // radians, clockwise on screen, applied about the rotation centre
    double dSmoothness;
};

struct tPANCROPMASKKEY {
    tPANCROPKEYHEADER h;
    CMaskShape* pShape;        // owned; none masks nothing
};

struct tPANCROPPATHID {
    uint64_t nPathId;
    uint64_t nNextPointId;
};

struct tPANCROP {
    uint32_t nKind;            // OBJKIND_PANCROPRECORD once initialised
    tEVENT*  pOwner;
    int32_t  nSourceWidth, nSourceHeight;
    double   dPixelAspect;
    uint32_t dwFlags;          // PCF_*
    double   dZoom;
    double   dOffsetX, dOffsetY;
    int32_t  nGrid;
    int64_t  nCursor;
    int32_t  nCurrentList;
    tNKLIST* pPositionKeys;    // tPANCROPKEY, sorted by time
    tNKLIST* pMaskKeys;        // tPANCROPMASKKEY, sorted by time
    tNKLIST* pPathIds;         // tPANCROPPATHID
    int64_t  nViewFitStamp;
    uint64_t nNextPathId;
    int32_t  nRevision;
};

// A request to store a key.
struct tPANCROPSETKEY {
    int32_t     nList;
    int64_t     nTime;
    const void* pKey;          // tPANCROPKEY or tPANCROPMASKKEY
    void*       pReplaced;     // optional: receives the key it replaces
};

// ---- the record on an event ----

// The record of a video event, made when create is set and the event has none (null otherwise,
// or out of memory). The record is initialised for the event when it is made.
tPANCROP* Event_GetPanCrop(tEVENT* event, int create);
// Frees an event's record (its contents go); the event's pointer is cleared.
void      Event_FreePanCrop(tEVENT* event);
// What the event model does to an event's pan/crop and older motion record: frees both, copies
// both to another event, cuts them for a trim or split (the picture at the cut stays), retimes
// them for a playback-rate change, and rescales them when the event's media changes size.
void      Event_FreeMotion(tEVENT* event);
NKRESULT  Event_CopyMotion(tEVENT* dest, const tEVENT* source);
void      Event_ClipMotion(tEVENT* event, int64_t offset, int64_t start, int64_t end);
void      Event_ScaleMotionTimes(tEVENT* event, double factor);
void      Event_FollowMediaSize(tEVENT* event);

// ---- lifecycle ----

NKRESULT PanCrop_InitForEvent(tPANCROP* record, tEVENT* event);
void     PanCrop_Clear(tPANCROP* record);
void     PanCrop_ClearList(tNKLIST* list, int32_t which, tPANCROP* record);
NKRESULT PanCrop_Copy(tPANCROP* dest, const tPANCROP* source, tEVENT* owner);
int      PanCrop_IsModified(const tPANCROP* record);
int      PanCrop_HasPositionKeys(const tPANCROP* record);

// ---- key lists ----

tNKLIST* PanCrop_GetList(const tPANCROP* record, int32_t list, int32_t* keySize);
int32_t  PanCrop_GetKeyCount(const tPANCROP* record, int32_t list);
int32_t  PanCrop_FindKey(const tNKLIST* keys, int64_t time, int32_t* before, int32_t* after, int* exact);
NKRESULT PanCrop_SetKey(const tPANCROPSETKEY* request, tPANCROP* record);
int32_t  PanCrop_InsertKeyAt(tPANCROP* record, int32_t list, int64_t time);
void     PanCrop_DeleteKey(tPANCROP* record, int32_t list, int32_t index);
NKRESULT PanCrop_GetKeyHeader(tPANCROPKEYHEADER* out, const tPANCROP* record, int32_t list, int32_t index);
NKRESULT PanCrop_SetKeyHeader(const tPANCROPKEYHEADER* header, tPANCROP* record, int32_t list, int32_t index);
int32_t  PanCrop_MoveKeyToTime(tPANCROP* record, int32_t list, int32_t index, int64_t time);

// Position keys by index (the caller holds the project lock).
NKRESULT PanCrop_GetKeyBox(const tPANCROP* record, int32_t index, tPANCROPBOX* out);
NKRESULT PanCrop_SetKeyBox(tPANCROP* record, int32_t index, const tPANCROPBOX* box);
NKRESULT PanCrop_GetKeyAngle(const tPANCROP* record, int32_t index, double* angle);
NKRESULT PanCrop_SetKeyAngle(tPANCROP* record, int32_t index, double angle);
NKRESULT PanCrop_GetKeySmoothness(const tPANCROP* record, int32_t index, double* value);
NKRESULT PanCrop_SetKeySmoothness(tPANCROP* record, int32_t index, double value);
NKRESULT PanCrop_MoveKeyBy(tPANCROP* record, int32_t index, double dx, double dy);
NKRESULT PanCrop_ScaleKeyBy(tPANCROP* record, int32_t index, double sx, double sy);
NKRESULT PanCrop_RotateKeyBy(tPANCROP* record, int32_t index, double angle);

// ---- key records ----

void        PanCropKey_Init(tPANCROPKEY* key, int32_t width, int32_t height, int64_t time);
void        PanCropKey_Copy(tPANCROPKEY* dest, const tPANCROPKEY* source);
void        PanCropKey_GetCorners(const tPANCROPKEY* key, double corners[4][2]);
tPANCROPBOX PanCropKey_ToBox(const tPANCROPKEY* key);
void        PanCropKey_FromBox(tPANCROPKEY* key, const tPANCROPBOX* box, int32_t width, int32_t height);
void        PanCropKey_Rotate(tPANCROPKEY* key, double angle);
void        PanCropKey_Scale(tPANCROPKEY* key, double sx, double sy);
void        PanCropKey_ToSquarePixels(tPANCROPKEY* key, double aspect);
void        PanCropKey_FromSquarePixels(tPANCROPKEY* key, double aspect);
int         PanCropKey_IsDefault(const tPANCROPKEY* key, int32_t width, int32_t height);
void        PanCropMaskKey_Init(tPANCROPMASKKEY* key, int64_t time);
void        PanCropMaskKey_Release(tPANCROPMASKKEY* key);

// ---- mask ids ----

int32_t     PanCrop_FindPathId(const tNKLIST* ids, tPANCROPPATHID* entry, uint64_t pathId);
CMaskPath*  PanCrop_AddMaskPath(tPANCROP* record, CMaskShape* shape);
CMaskPoint* PanCrop_AppendMaskPoint(const tMASKXY& point, CMaskPath* path, tPANCROP* record, int atFront);
CMaskPoint* PanCrop_InsertMaskPoint(CMaskPath* path, tPANCROP* record, const tMASKXY& anchor, const tMASKXY& in,
                                    const tMASKXY& out, int32_t kind, const CMaskPoint* reference);
// Raises the record's point counters above every point id of the shape's paths.
NKRESULT    PanCrop_RegisterShapePaths(tPANCROP* record, CMaskShape* shape);

// ---- the keyframe strip's source operations (the source's owner is the event) ----

void     PanCropKeys_GetClipboardFormatName(tPANCROP* record, int32_t list, wchar_t* text, int32_t capacity);
void     PanCropKeys_GetRowName(tPANCROP* record, int32_t list, wchar_t* text, int32_t capacity);
int      PanCropKeys_IsMaskRow(tPANCROP* record, int32_t list);
int      PanCropKeys_GetRowState(tPANCROP* record, int32_t list);
int64_t  PanCropKeys_GetLength(tPANCROP* record, int64_t* start);
int32_t  PanCropKeys_GetRowCount(tPANCROP* record);
int32_t  PanCropKeys_GetCurrentRow(tPANCROP* record);
void     PanCropKeys_SortKeys(tPANCROP* record, int32_t list, int selectedFirst);
int      PanCropKeys_IsRowEnabled(tPANCROP* record, int32_t list);
int32_t  PanCropKeys_GetKeyCount(tPANCROP* record, int32_t list);
int32_t  PanCropKeys_GetKeySize(tPANCROP* record, int32_t list);
void     PanCropKeys_DeleteKey(tPANCROP* record, int32_t list, int32_t index);
NKRESULT PanCropKeys_GetKeyHeader(tPANCROPKEYHEADER* out, tPANCROP* record, int32_t list, int32_t index);
NKRESULT PanCropKeys_SetKeyHeader(const tPANCROPKEYHEADER* header, tPANCROP* record, int32_t list, int32_t index);
NKRESULT PanCropKeys_CopyKeyNormalised(void* out, int32_t bufferSize, tPANCROP* record, int32_t list, int32_t index);
NKRESULT PanCropKeys_FreeKeyCopy(void* copy, tPANCROP* record, int32_t list);
// The clipboard form of copied keys (items of keys at least a key of the list large): a list
// "EPCP" holding one "POSL" or "MSKL". Reading appends to keys, all or nothing (0x80070057 for a
// stream of another list).
struct IStream;
[[nodiscard]] NKRESULT PanCropKeys_WriteKeys(IStream* stream, const tNKLIST* keys, int32_t list);
[[nodiscard]] NKRESULT PanCropKeys_ReadKeys(tNKLIST* keys, int32_t list, IStream* stream);

// ---- evaluation ----

NKRESULT    PanCrop_EvaluateKeyAt(tPANCROPKEY* out, const tPANCROP* record, int64_t time, int32_t* index, int* exact);
tPANCROPBOX PanCropKey_ToOutputBox(const tPANCROPKEY* key, double aspect);
// The compositor's entry: rect in fixed point by scale (16384: 14 fraction bits); 1 when the key
// at that time changes the picture.
int         PanCrop_EvaluateAt(RECT* rect, tPANCROPBOX* box, const tPANCROP* record, int64_t time, int64_t eventStart,
                               int32_t scale, const SIZE* outputSize, double aspect);

// ---- streams: project files, undo images, the event-attributes record ----

// Parts of a record a save writes.
enum : uint32_t {
    PANCROP_PART_SETTINGS = 0x1,
    PANCROP_PART_POSITION = 0x2,
    PANCROP_PART_MASK     = 0x4,
    PANCROP_PART_STATE    = 0x8,
    PANCROP_PART_ALL      = 0xFFFFFFFF,
};
struct IStream;
[[nodiscard]] NKRESULT PanCrop_Save(const tPANCROP* record, IStream* stream, uint32_t parts);
// Replaces the parts the stream holds; a damaged list changes nothing and fails (0x8004E008, or
// 0x8000FFFF when the stream holds no pan/crop list). A stream at its end changes nothing.
[[nodiscard]] NKRESULT PanCrop_Load(tPANCROP* record, IStream* stream, tEVENT* owner);

// ---- timeline edits ----

NKRESULT PanCrop_OffsetAndClip(tPANCROP* record, int64_t offset, int64_t start, int64_t end);
NKRESULT PanCrop_ScaleKeyframeTimes(tPANCROP* record, double factor);
void     PanCrop_RescaleToMediaSize(tPANCROP* record, const SIZE* size, double aspect);
struct tEVENTMOTION;
NKRESULT PanCrop_ImportLegacyMotion(tPANCROP* record, const tEVENTMOTION* legacy);

// ---- masks at a time ----

NKRESULT    PanCrop_EvalMaskKey(const tPANCROP* record, int64_t time, CMaskShape* reuse, tPANCROPMASKKEY* out,
                                int32_t* index, int* exact);
CMaskShape* PanCrop_GetMaskAt(const tPANCROP* record, int64_t time, int64_t eventStart);
