// The state record of one audio effect of a track's chain: u32 8, u32 n, then the entry's block.
// An effect that cannot be made, or whose block is damaged or cut short, stays in the chain as a
// missing plug-in holding what was read, so the rest of the project loads and a save keeps it.
#include "persist/persist_internal.h"
#include "persist/rec_bytes.h"
#include "include/media.h"
#include "include/track.h"
#include "model/track_fx.h"

#include <vector>

namespace {

thread_local wchar_t t_name[64];

NKRESULT FxStatePersist(void* object, void*, IStream* stream, int)
{
    auto* const* item = static_cast<tFXCHAINENTRY* const*>(object);
    if (!item || !*item)
        return NK_E_INVALIDARG;
    HGLOBAL block = nullptr;
    uint32_t size = 0;
    NKRESULT hr = TrackFxEntry_Save(*item, &block, &size);
    if (NK_FAILED(hr))
        return hr;
    uint32_t head[2] = {8, size};
    hr = Stream_WriteExact(stream, head, 8);
    if (NK_SUCCEEDED(hr) && size) {
        hr = Stream_WriteExact(stream, GlobalLock(block), size);
        GlobalUnlock(block);
    }
    GlobalFree(block);
    return hr;
}

NKRESULT FxStateRead(IStream* stream, int, tPROJIOARGS* args)
{
    auto* track = static_cast<tTRACK*>(args->pOwner);
    if (!track || track->nType != TRACKTYPE_AUDIO)
        return NK_E_INVALIDARG;
    uint32_t head[2] = {8, 0};
    NKRESULT hr = Stream_ReadExact(stream, head, 8);
    if (NK_FAILED(hr))
        head[1] = 0;   // no block at all: an empty missing entry
    // A size past the chunk keeps what the chunk holds.
    std::vector<uint8_t> block;
    uint32_t want = head[1];
    while (want > 0) {
        uint8_t chunk[4096];
        ULONG got = 0;
        ULONG ask = want < sizeof(chunk) ? want : static_cast<ULONG>(sizeof(chunk));
        if (FAILED(stream->Read(chunk, ask, &got)) || got == 0)
            break;
        block.insert(block.end(), chunk, chunk + got);
        want -= got;
    }
    t_name[0] = 0;
    hr = TrackFx_AppendBlock(track, block.data(), static_cast<uint32_t>(block.size()), t_name, 64);
    args->pOut = t_name;
    return hr;
}

} // namespace

void Persist_RegisterAudioFxRecord()
{
    ProjIo_RegisterKind(OBJKIND_AUDIOFXSTATE, FxStatePersist, FxStateRead, PROJIO_OWNER_TRACK);
}
