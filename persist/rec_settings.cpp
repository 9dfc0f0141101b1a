// Project settings record (object kind 1). A first, partial body: the fixed part and its texts
// round-trip; render context records are written as none and, on reading, stepped over.
#include "persist/persist_internal.h"
#include "persist/rec_bytes.h"

#include "media/media.h"
#include "model/project.h"
#include "resources/media_res.h"

#include <string.h>

namespace {

using namespace recfield;

const uint32_t kCurrentSize = 136;
const uint32_t kVersion = 0x50000;

NKRESULT Persist(void* object, void*, IStream* stream, int)
{
    tPROJECT* p = static_cast<tPROJECT*>(object);
    if (!p)
        return NK_E_POINTER;
    uint8_t rec[kCurrentSize] = {};
    Put32(rec + 0, kCurrentSize);
    Put32(rec + 4, kVersion);
    memcpy(rec + 8, &p->timeFormat, 40);
    Put32(rec + 56, 0);
    const wchar_t* path = p->bUntitled ? nullptr : p->szPath;
    Put32(rec + 60, Stream_TextSize(path));
    Put32(rec + 64, Stream_TextSize(p->szRecordFolder));
    Put32(rec + 68, Stream_TextSize(p->szPrerenderFolder));
    memcpy(rec + 72, &p->nEventIdCounter, 8);
    Put32(rec + 96, static_cast<uint32_t>(p->audio.nResampleQuality));
    Put32(rec + 100, static_cast<uint32_t>(p->nChangeCount));
    Put32(rec + 104, p->dwFlags);
    Put32(rec + 108, Stream_TextSize(p->cdDisc.szText));
    Put32(rec + 112, static_cast<uint32_t>(p->cdDisc.nFirstTrack));
    NKRESULT hr = Stream_WriteExact(stream, rec, kCurrentSize);
    if (NK_SUCCEEDED(hr))
        hr = WriteText(stream, path);
    if (NK_SUCCEEDED(hr))
        hr = WriteText(stream, p->szRecordFolder);
    if (NK_SUCCEEDED(hr))
        hr = WriteText(stream, p->szPrerenderFolder);
    if (NK_SUCCEEDED(hr))
        hr = WriteText(stream, p->cdDisc.szText);
    return hr;
}

NKRESULT SkipRenderContexts(IStream* stream, uint32_t count)
{
    if (!count)
        return NK_S_OK;
    uint32_t size = Stream_PeekDword(stream);
    switch (size) {
    case 304:
    case 288:
    case 272:
    case 264:
    case 256:
    case 248: break;
    case 184: count = 1; break;
    default: return NK_E_BADDATA;
    }
    // The windowed stream refuses to move past the chunk, so a huge count ends here.
    for (uint32_t i = 0; i < count; ++i) {
        NKRESULT hr = Stream_Skip(stream, size);
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

NKRESULT Read(IStream* stream, int, tPROJIOARGS* args)
{
    tPROJECT* p = args->pProject;
    uint32_t size = Stream_PeekDword(stream);
    uint8_t rec[kCurrentSize] = {};
    // Defaults of fields an older, shorter record lacks.
    Put32(rec + 96, static_cast<uint32_t>(p->audio.nResampleQuality));
    Put32(rec + 112, 1);
    uint32_t version = 0;
    uint32_t count = 0, pathSize = 0, recordSize = 0, prerenderSize = 0, upcSize = 0;
    uint64_t eventIds = 0;
    bool current = false;
    switch (size) {
    case 136:
    case 120:
    case 112:
    case 104:
    case 88: {
        NKRESULT hr = Stream_ReadExact(stream, rec, size);
        if (NK_FAILED(hr))
            return hr;
        version = Get32(rec + 4);
        if (version == 0x20000) {
            wchar_t text[200];
            Persist_AddDetail(NK_E_PLUGINMISSING,
                              Media_LoadString(IDS_PERSIST_OBSOLETE, text, 200));
            return NK_E_VERSION;
        }
        if (version > kVersion)
            return NK_E_VERSION;
        count = Get32(rec + 56);
        pathSize = Get32(rec + 60);
        recordSize = Get32(rec + 64);
        prerenderSize = Get32(rec + 68);
        memcpy(&eventIds, rec + 72, 8);
        upcSize = size >= 112 ? Get32(rec + 108) : 0;
        current = true;
        break;
    }
    case 96: {
        NKRESULT hr = Stream_ReadExact(stream, rec, 96);
        if (NK_FAILED(hr))
            return hr;
        count = Get32(rec + 64);
        pathSize = Get32(rec + 68);
        recordSize = Get32(rec + 72);
        memcpy(&eventIds, rec + 80, 8);
        break;
    }
    case 80: {
        NKRESULT hr = Stream_ReadExact(stream, rec, 80);
        if (NK_FAILED(hr))
            return hr;
        count = Get32(rec + 64) ? 1 : 0;
        pathSize = Get32(rec + 68);
        recordSize = Get32(rec + 72);
        break;
    }
    default: return NK_E_RECORDSIZE;
    }
    if (args->pExtra)
        *static_cast<uint32_t*>(args->pExtra) = version;

    memcpy(&p->timeFormat, rec + 8, 40);
    p->nEventIdCounter = eventIds;
    if (current) {
        p->audio.nResampleQuality = static_cast<int32_t>(Get32(rec + 96));
        p->nChangeCount = static_cast<int32_t>(Get32(rec + 100));
        p->dwFlags = Get32(rec + 104);
        uint32_t first = Get32(rec + 112);
        p->cdDisc.nFirstTrack = first >= 1 && first <= 99 ? static_cast<int32_t>(first) : 1;
    }
    // The stored project path is what the media list rebases from; the caller keeps the path the
    // file is read from.
    wchar_t path[260];
    NKRESULT hr = Stream_ReadWideStringField(pathSize, stream, path);
    if (NK_SUCCEEDED(hr) && args->pOut)
        memcpy(args->pOut, path, sizeof(path));
    if (NK_SUCCEEDED(hr))
        hr = Stream_ReadWideStringField(recordSize, stream, p->szRecordFolder);
    if (NK_SUCCEEDED(hr) && prerenderSize)
        hr = Stream_ReadWideStringField(prerenderSize, stream, p->szPrerenderFolder);
    if (NK_SUCCEEDED(hr) && upcSize)
        hr = Stream_ReadWideStringField(upcSize, stream, p->cdDisc.szText);
    if (NK_SUCCEEDED(hr))
        hr = SkipRenderContexts(stream, size == 80 ? count : count);
    return hr;
}

} // namespace

void Persist_RegisterSettingsRecord()
{
    ProjIo_RegisterKind(OBJKIND_PROJECTSETTINGS, Persist, Read, PROJIO_OWNER_NONE);
}
