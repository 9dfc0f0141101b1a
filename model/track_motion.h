// Track motion: a video track's keyed Position, 2D Shadow and 2D Glow boxes and their evaluation
// for the compositor.
#pragma once

#include "include/result.h"
#include "include/trackmotion.h"

struct tPROJECT;

NKRESULT TrackMotion_Init(tTRACKMOTION* block, tTRACK* owner, double outputAspect, int parent, int lock);
void     TrackMotion_Clear(tTRACKMOTION* block);
// Gives dest a copy of source's keys, flags and settings (dest keeps its owner).
NKRESULT TrackMotion_CopyFrom(tTRACKMOTION* dest, const tTRACKMOTION* source);

// The default box of a list for a block with the given parent flag (aspect: the display aspect of
// the project's preview context).
void TrackMotion_DefaultBox(tBOUNDINGEDITBOX* box, tPROJECT* project, int parent, int32_t list);
void TrackMotion_DefaultKey(tTRACKMOTIONKEY* key, tPROJECT* project, int parent, int32_t list, int64_t time);
// Sixteen scalars interpolated, the orientation slerped.
void TrackMotion_LerpBox(tBOUNDINGEDITBOX* out, const tBOUNDINGEDITBOX* a, const tBOUNDINGEDITBOX* b, double g);

int32_t TrackMotion_FindKeyAtTime(const tNKLIST* list, int64_t time);
int32_t TrackMotion_FindKeyAtOrBefore(const tNKLIST* list, int64_t time);
int32_t TrackMotion_FindKeyAfter(const tNKLIST* list, int64_t time);
// The index of the key at time, made on the motion as it is when there is none; negative on failure.
int32_t TrackMotion_InsertKeyAt(tTRACKMOTION* block, int32_t list, int64_t time);

int TrackMotion_Evaluate(tBOUNDINGEDITBOX* box, tTRACKMOTIONFX* fx, const tTRACKMOTION* block, int parent,
                         int32_t list, int64_t time, int merge, double aspect);
void TrackMotion_GetBoxAt(tBOUNDINGEDITBOX* box, const tTRACKMOTION* block, int parent, int32_t list,
                          int64_t time, int merge, double aspect);
int TrackMotion_GetEffectParamsAt(tTRACKMOTIONFX* fx, const tTRACKMOTION* block, int32_t list, int64_t time);
int TrackMotion_IsEffectEnabled(const tTRACKMOTION* block, int32_t effect);
// mask: 2 shadow, 4 glow, 8 a Position list that is not the untouched default.
int TrackMotion_HasEffect(const tTRACKMOTION* block, uint32_t mask);
// A block on its track's switch into 3D compositing (to3D 1: the 2D shadow and glow are switched
// off and their keys give way to one default key each) or out of it (every position key's box
// flattened into the picture's plane, its depth that of a 2D box).
void TrackMotion_SetCompositeMode3D(tTRACKMOTION* block, int to3D);
// Whether a track's switch into 3D (shadow or glow on) or out of it (a position list not the
// untouched default) would lose keyframes of its own or parent motion.
int TrackMotion_DimensionSwitchLoses(const tTRACKMOTION* own, const tTRACKMOTION* parent, int to3D);
// 1 when a key was made, 0 when the key at time was changed.
int TrackMotion_SetBoxAt(tTRACKMOTION* block, int32_t list, int64_t time, const tBOUNDINGEDITBOX* box, int relative);
int TrackMotion_SetEffectParamsAt(const tTRACKMOTIONFX* fx, tTRACKMOTION* block, int32_t list, int64_t time);

// ---- streams: project files, undo images and the keyframe clipboard ----

struct IStream;
[[nodiscard]] NKRESULT TrackMotion_Save(const tTRACKMOTION* block, IStream* stream);
// Reads a saved block over block; a damaged or truncated block (0x8004E008) leaves it as it was.
[[nodiscard]] NKRESULT TrackMotion_Load(IStream* stream, tTRACKMOTION* block, tTRACK* owner);
[[nodiscard]] NKRESULT TrackMotion_WriteKeys(IStream* stream, const tNKLIST* list, int32_t index, int32_t first, int32_t count);
// Appends count key records of lane index to list.
[[nodiscard]] NKRESULT TrackMotion_ReadKeys(tNKLIST* list, int32_t index, IStream* stream, uint32_t count);

// ---- timeline edits and the output aspect ----

enum : int32_t {
    TRACKMOTION_EDIT_DELETE = 0,   // keys in [start, start + length) go
    TRACKMOTION_EDIT_CLOSE  = 1,   // and the later ones move up
    TRACKMOTION_EDIT_INSERT = 2,   // keys at or after start move later
    TRACKMOTION_EDIT_RIPPLE = 3,
};
// skip: keys the strip is dragging (TRKMOTIONKEY_STRIP) stay where they are. S_FALSE when no key
// moved or went.
[[nodiscard]] NKRESULT TrackMotion_EditTimeRange(tTRACKMOTION* block, int64_t start, int64_t length, int32_t mode, int skip);
void     TrackMotion_RescaleToOutput(tTRACKMOTION* block, double aspect);

// ---- older projects' track motion record ----

struct tEVENTMOTION;
struct tPANCROPBOX;
// A track-motion box from an older record's box (pixels, y down) in a W x H frame.
void     TrackMotion_BoxFromLegacy(tBOUNDINGEDITBOX* out, const tPANCROPBOX* legacy, double width, double height);
// Fills the block from an older track motion record (its position, shadow and glow keys); 1 when
// there was nothing to bring in, 0 when keys came, a failure of making the block otherwise.
[[nodiscard]] NKRESULT TrackMotion_ImportLegacyMotion(tTRACKMOTION* block, const tEVENTMOTION* legacy, tTRACK* owner);

inline tTRACKMOTIONKEY* TrackMotion_Keys(const tNKLIST* list)
{
    return list ? static_cast<tTRACKMOTIONKEY*>(list->pItems) : nullptr;
}
