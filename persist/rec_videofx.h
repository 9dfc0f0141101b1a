// The stream forms of video effect chains, shared by the records that carry plug-ins.
#pragma once

#include <objidl.h>

#include "nklist.h"
#include "nkvideofx.h"
#include "result.h"

NKRESULT VideoFxRecord_WriteCache(const tNKVIDEOFILTERCACHE* cache, IStream* stream);
// Appends one plug-in read from the stream (at most what is left of it) to the chain, with a host
// context of the kind for the owner. A plug-in that cannot be made is kept as a missing one and
// reported with the label; the result is then 0.
NKRESULT VideoFxRecord_ReadCache(IStream* stream, tNKLIST** chain, void* owner, int32_t kind, uint32_t label);
// u32 count, then each plug-in.
NKRESULT VideoFxRecord_WriteChain(const tNKLIST* chain, IStream* stream);
// Replaces the chain with the one the stream holds.
NKRESULT VideoFxRecord_ReadChain(IStream* stream, tNKLIST** chain, void* owner, int32_t kind, uint32_t label);
