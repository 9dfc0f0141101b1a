// Video effect chains in files: one chunk per plug-in in the project file, and the chain record
// (kind 67: u32 count, then each plug-in) of the deep forms. A plug-in that cannot be made (an
// unlisted class id, a damaged record, a size past its chunk) stays in its chain as a missing
// plug-in holding its bytes, which a save writes back unchanged; it is reported by its class id.
#include "persist/chunk_ids.h"
#include "persist/persist_internal.h"
#include "persist/rec_videofx.h"

#include "include/event.h"
#include "include/track.h"
#include "model/video_fx.h"
#include "resources/media_res.h"

namespace {

// The host kind of a chain record's owner: a track's effects, an event's, else the output's.
int32_t RecordKind(void* owner)
{
    int32_t kind = owner ? *static_cast<int32_t*>(owner) : 0;
    return kind == OBJKIND_TRACK ? VFXCHAIN_TRACK : kind == OBJKIND_EVENT ? VFXCHAIN_EVENT : VFXCHAIN_OUTPUT;
}

NKRESULT PlugInChunkWrite(void* object, void*, IStream* stream)
{
    auto* const* slot = static_cast<tNKVIDEOFILTERCACHE* const*>(object);
    if (!slot || !*slot)
        return NK_E_INVALIDARG;
    return VideoFxRecord_WriteCache(*slot, stream);
}

NKRESULT PlugInChunkRead(IStream* stream, tPROJIOARGS* args)
{
    auto* slot = static_cast<tNKLIST**>(args->pExtra);
    if (!slot)
        return NK_E_INVALIDARG;
    return VideoFxRecord_ReadCache(stream, slot, args->pOwner, args->nIndex, 0);
}

NKRESULT ChainPersist(void* object, void*, IStream* stream, int)
{
    tNKLIST** slot = VideoFx_ChainSlot(RecordKind(object), object);
    if (!slot && object && *static_cast<int32_t*>(object) == OBJKIND_VIDEOOUTPUT)
        slot = &static_cast<tVIDEOOUTPUT*>(object)->pProject->pOutputFx;
    return VideoFxRecord_WriteChain(slot ? *slot : nullptr, stream);
}

NKRESULT ChainRead(IStream* stream, int, tPROJIOARGS* args)
{
    void* owner = args->pOwner;
    int32_t kind = RecordKind(owner);
    tNKLIST** slot = VideoFx_ChainSlot(kind, owner);
    if (!slot && args->pProject) {
        slot = &args->pProject->pOutputFx;
        owner = &args->pProject->videoOutput;
    }
    if (!slot)
        return NK_E_INVALIDARG;
    return VideoFxRecord_ReadChain(stream, slot, owner, kind, IDS_PERSIST_FILTER);
}

} // namespace

NKRESULT VideoFxRecord_WriteCache(const tNKVIDEOFILTERCACHE* cache, IStream* stream)
{
    return NkVideoFilterCache_Persist(cache, stream);
}

NKRESULT VideoFxRecord_ReadCache(IStream* stream, tNKLIST** slot, void* owner, int32_t kind, uint32_t label)
{
    uint64_t left = 0;
    NKRESULT hr = Stream_GetLeft(stream, &left);
    if (NK_FAILED(hr))
        return hr;
    if (!*slot && NK_FAILED(hr = NkVideoPlugin_CreateCacheList(slot)))
        return hr;
    int32_t rows = 0;
    const tNKGUIDMAP* map = VideoFx_GuidMap(&rows);
    tNKVIDEOFILTERCACHE* cache = nullptr;
    hr = NkVideoFilterCache_Create(stream, left > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(left), map, rows,
                                   &cache);
    if (!cache)
        return hr;
    cache->nCookie = NkVideoFilterCache_CreateNewCookie();
    if (NK_FAILED(NkList_InsertList(*slot, -1, &cache, 1))) {
        NkVideoFilterCache_Delete(cache);
        return NK_E_OUTOFMEMORY;
    }
    if (hr == NK_E_PLUGINMISSING) {
        Stream_ReportMissingPlugIn(&cache->ident, label);
        return NK_S_OK;
    }
    if (kind == VFXCHAIN_TRACK)
        cache->dwFlags &= ~NKVFC_PRE;
    VideoFx_SetHostContext(cache, owner, kind);
    return hr;
}

NKRESULT VideoFxRecord_WriteChain(const tNKLIST* chain, IStream* stream)
{
    uint32_t count = static_cast<uint32_t>(VideoFx_GetCount(chain));
    NKRESULT hr = Stream_WriteExact(stream, &count, 4);
    for (uint32_t i = 0; i < count && NK_SUCCEEDED(hr); ++i)
        hr = VideoFxRecord_WriteCache(NkVideoPlugin_GetCache(chain, static_cast<int32_t>(i)), stream);
    return hr;
}

NKRESULT VideoFxRecord_ReadChain(IStream* stream, tNKLIST** slot, void* owner, int32_t kind, uint32_t label)
{
    NkVideoPlugin_DestroyCacheList(*slot);
    *slot = nullptr;
    uint32_t count = 0;
    NKRESULT hr = Stream_ReadExact(stream, &count, 4);
    if (NK_FAILED(hr))
        return hr;
    // Every plug-in takes at least its size word.
    hr = Stream_CheckLeft(stream, count, 4);
    for (uint32_t i = 0; i < count && NK_SUCCEEDED(hr); ++i)
        hr = VideoFxRecord_ReadCache(stream, slot, owner, kind, label);
    return hr;
}

void Persist_RegisterVideoFxRecords()
{
    ProjectFile_RegisterChunk(&CHUNKID_VIDEOFX, PlugInChunkWrite, PlugInChunkRead);
    ProjIo_RegisterKind(OBJKIND_VIDEOFXCHAIN, ChainPersist, ChainRead, PROJIO_OWNER_NONE);
}
