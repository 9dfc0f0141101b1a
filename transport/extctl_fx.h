// Effects (object type 2), their parameters (3) and a track's events (4) for control surfaces.
#pragma once

#include <medparam.h>

#include "transport/extctl.h"

// The name a surface shows: the plug-in's name without " (Internal)" and the first of each maker's
// word, or "Insert n" for a plug-in the lists do not know.
void  ExtCtlFx_CleanName(const wchar_t* name, int32_t position, wchar_t* out, int32_t capacity);
// The power of ten that shows a float value with a few digits.
float ExtCtlFx_DisplayScale(float value);
// "%d", "True"/"False", or a float with 3, 2 or 1 decimals by its size.
void  ExtCtlFx_ValueText(uint32_t type, float value, wchar_t* text, int32_t capacity);

// An automatable parameter as a surface reads it, and the value a surface's record sets (held to
// the range).
HRESULT ExtCtlFx_DescribeParam(IMediaParamInfo* info, IMediaParams* params, int32_t index, tEXTCTLPARAMINFO* out,
                               uint32_t flags);
float   ExtCtlFx_SurfaceValue(const MP_PARAMINFO& param, const tEXTCTLPARAMINFO* record);
// The value block and texts of a parameter of any plug-in described as a media parameter (an
// enumeration's texts: label, unit, then one a value; may be null).
HRESULT ExtCtlFx_DescribeValue(const MP_PARAMINFO& param, float value, int32_t index, const wchar_t* enumTexts,
                               tEXTCTLPARAMINFO* info, uint32_t flags);

// One step of a walk over a chain of n items (dir 0 the first, +1 the one after the handle, -1 the
// one before; found: the handle's position): the position to describe, with the next handle set to
// its neighbour that way; else -1 and the result (1 for an empty chain, or no such item).
template <class At>
int32_t ExtCtlFx_ItemStep(int dir, int32_t n, int32_t found, void** next, At&& at, HRESULT* result)
{
    if (dir == 0 && n == 0)
        return *result = 1, -1;
    const int32_t i = dir == 0 ? 0 : found;
    if (i < 0)
        return *result = EXTCTL_E_NOOBJECT, -1;
    const int32_t j = i + (dir < 0 ? -1 : 1);
    *next = j >= 0 && j < n ? at(j) : nullptr;
    return i;
}
// The same over an effect's n parameters, whose handles are their numbers from 1: the index of the
// parameter to describe (the cursor keeps its number), else -1 and the result.
int32_t ExtCtlFx_ParamStep(int dir, int32_t n, const void* handle, tEXTCTLOBJREF* cursor, void** next,
                           HRESULT* result);

// The cursor's object is a track. dir 0 the first item, +1 the item next names, -1 the one before.
HRESULT ExtCtlFx_Walk(tPROJECT* project, int32_t type, int dir, tEXTCTLOBJREF* cursor, void* info, void** next,
                      uint32_t flags);
HRESULT ExtCtlFx_Get(tPROJECT* project, int32_t type, tEXTCTLOBJREF* cursor, void* info, uint32_t flags);
// User-interface thread: presets, insert or replace by class id, parameter values.
HRESULT ExtCtlFx_Set(tPROJECT* project, int32_t type, tEXTCTLOBJREF* cursor, const void* info, uint32_t flags);
HRESULT ExtCtlFx_Remove(tPROJECT* project, tEXTCTLOBJREF* cursor);

// The same for the effects of a mixer strip (the master, a bus, an assignable effect).
HRESULT ExtCtlFx_StripWalk(tPROJECT* project, int32_t type, int dir, tEXTCTLOBJREF* cursor, void* info, void** next,
                           uint32_t flags);
HRESULT ExtCtlFx_StripGet(tPROJECT* project, int32_t type, tEXTCTLOBJREF* cursor, void* info, uint32_t flags);
HRESULT ExtCtlFx_StripSet(tPROJECT* project, int32_t type, tEXTCTLOBJREF* cursor, const void* info, uint32_t flags);
HRESULT ExtCtlFx_StripRemove(tPROJECT* project, tEXTCTLOBJREF* cursor);

// The same for the video effects of a video track's chain, or of the project's video output when the
// track is null: names, presets, bypass, parameters in display units; appending from the video
// catalog and removing, each one undo step; a parameter set is one undo step and a keyframe.
HRESULT ExtCtlFx_VideoWalk(tPROJECT* project, tTRACK* track, int32_t type, int dir, tEXTCTLOBJREF* cursor,
                           void* info, void** next, uint32_t flags);
HRESULT ExtCtlFx_VideoGet(tPROJECT* project, tTRACK* track, int32_t type, tEXTCTLOBJREF* cursor, void* info,
                          uint32_t flags);
HRESULT ExtCtlFx_VideoSet(tPROJECT* project, tTRACK* track, int32_t type, tEXTCTLOBJREF* cursor, const void* info,
                          uint32_t flags);
HRESULT ExtCtlFx_VideoRemove(tPROJECT* project, tTRACK* track, tEXTCTLOBJREF* cursor);
// The class a video set asks for: the video catalog entry's when the record names one, else its id.
GUID    ExtCtlFx_ChosenVideoClass(const tEXTCTLFXINFO* info);

// The catalog of plug-ins a surface may insert (with 0x1000: 0x2 audio, 0x8 video effects), walked
// like a chain; the cursor's effect is the entry. And the entry of a class id (none: null, -1).
HRESULT ExtCtlFx_CatalogWalk(int dir, tEXTCTLOBJREF* cursor, void* info, void** next, uint32_t flags);
void    ExtCtlFx_FindInCatalog(bool video, const GUID& clsid, tEXTCTLFXINFO* info);
// The class a set asks for: the audio catalog entry's when the record names one, else its class id.
GUID    ExtCtlFx_ChosenClass(const tEXTCTLFXINFO* info);
