// An audio track's effect chain, as far as the model core makes and frees it. Plug-in hosting and
// the live effect graph come with the effect-chain code.
#pragma once

#include <windows.h>

#include "include/track.h"
#include "result.h"

// Makes sure the chain's list exists.
NKRESULT TrackFx_EnsureList(tTRACK* track);
// Removes every entry (the list stays).
void TrackFx_Clear(tTRACK* track);
// Adds a plug-in by class id at the end of the chain. No plug-in host exists yet: 0x80004001.
NKRESULT TrackFx_AddByClsid(tTRACK* track, const GUID& clsid);
// Frees the chain's list.
void TrackFx_DestroyList(tTRACK* track);
