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
// 1 when a key was made, 0 when the key at time was changed.
int TrackMotion_SetBoxAt(tTRACKMOTION* block, int32_t list, int64_t time, const tBOUNDINGEDITBOX* box, int relative);
int TrackMotion_SetEffectParamsAt(const tTRACKMOTIONFX* fx, tTRACKMOTION* block, int32_t list, int64_t time);

inline tTRACKMOTIONKEY* TrackMotion_Keys(const tNKLIST* list)
{
    return list ? static_cast<tTRACKMOTIONKEY*>(list->pItems) : nullptr;
}
