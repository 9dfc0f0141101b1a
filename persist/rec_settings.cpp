// Project settings record (object kind 1): the fixed part, its texts and one record per video
// render context with the project's video values repeated in each.
#include "persist/persist_internal.h"
#include "persist/rec_bytes.h"

#include "media/media.h"
#include "model/model_util.h"
#include "model/param_set.h"
#include "model/project.h"
#include "model/video_ctx.h"
#include "include/prefs.h"
#include "resources/media_res.h"

#include <string.h>

namespace {

using namespace recfield;

// The record opens with its own size, and Read picks a layout from that number, so a new field
// needs a new size and a matching case there. Fields end at offset 116; the bytes after that are
// written as zero.
const uint32_t kCurrentSize = 136;
// Read refuses a record whose version is above this, so raising it shuts out builds that still
// hold the lower value.
const uint32_t kVersion = 0x50000;

// The largest of the sizes ReadContexts accepts, which is why a buffer of this length holds every
// stored form.
const uint32_t kContextSize = 304;

void PutColor(uint8_t* p, const tMODELCOLOR& c)
{
    // The colour goes out in the memory order of tMODELCOLOR, so rearranging that struct would
    // change the stored format.
    memcpy(p, &c, 16);
}

void GetColor(const uint8_t* p, tMODELCOLOR* c)
{
    memcpy(c, p, 16);
}

void BuildContext(tPROJECT* p, tVIDEORENDERCTX* ctx, uint8_t* rec)
{
    // Clearing first makes the gaps between fields zero instead of leftovers from the context
    // written before into the same buffer.
    memset(rec, 0, kContextSize);
    const tVIDEOCTXFORMAT& f = ctx->format;
    Put32(rec + 0, kContextSize);
    Put32(rec + 4, static_cast<uint32_t>(f.nWidth));
    Put32(rec + 8, static_cast<uint32_t>(f.nHeight));
    // Only two pixel types are stored: 32 stays 32 and everything else becomes 28. ApplyContext
    // folds the value the same way.
    Put32(rec + 12, f.nPixelType == 32 ? 32 : 28);
    Put32(rec + 16, 3);
    Put32(rec + 20, 3);
    Put32(rec + 24, 3);
    Put32(rec + 28, static_cast<uint32_t>(f.nRenderQuality));
    Put32(rec + 32, 3);
    // Timing fills offsets 40 to 103, right up to the next field at 104, so it has no room to
    // grow.
    memcpy(rec + 40, &f.timing, 64);
    Put32(rec + 104, static_cast<uint32_t>(p->nRenderCtxIndex));
    Put32(rec + 108, static_cast<uint32_t>(p->nPreviewCtxIndex));
    PutColor(rec + 112, f.background);
    PutColor(rec + 160, f.fadeTop);
    PutColor(rec + 176, f.fadeBottom);
    PutColor(rec + 192, f.errorColor);
    Put32(rec + 208, static_cast<uint32_t>(p->bVideoSwitch));
    Put(rec + 216, p->dFrameRate2);
    Put32(rec + 224, static_cast<uint32_t>(f.nRenderOption1));
    Put(rec + 232, f.dRenderOption2);
    Put32(rec + 240, static_cast<uint32_t>(f.nRenderOption3));
    Put32(rec + 244, static_cast<uint32_t>(f.nDeinterlace));
    Put32(rec + 252, static_cast<uint32_t>(p->outputLanes.bCollapsed));
    Put32(rec + 256, static_cast<uint32_t>(p->outputLanes.bShown));
    Put32(rec + 260, static_cast<uint32_t>(p->outputLanes.nHeight));
    // Bits 1 and 2 of the switches become separate 0 or 1 values: 0x4 stores 0 here and 1 at 268.
    // ApplyContext merges them back.
    Put32(rec + 264, (f.dwSwitchesA >> 1) & 1);
    Put32(rec + 268, (f.dwSwitchesA >> 2) & 1);
    Put32(rec + 284, static_cast<uint32_t>(p->outputLanes.nShowAutomation));
    // Without a parameter set the three automation fields stay 0 from the memset.
    if (const CParamSet* set = p->pParamSet) {
        Put32(rec + 288, static_cast<uint32_t>(set->m_nAutomationState));
        Put32(rec + 292, static_cast<uint32_t>(set->m_nWriteMode));
        Put32(rec + 296, static_cast<uint32_t>(set->m_nAdjustMode));
    }
}

NKRESULT WriteContexts(tPROJECT* p, IStream* stream)
{
    uint8_t rec[kContextSize];
    for (int32_t i = 0; i < Project_GetVideoCtxCount(p, 0); ++i) {
        tVIDEORENDERCTX* ctx = Project_GetVideoCtx(p, i);
        // The lock covers only the copy into rec. The stream write comes after it is released, so
        // slow output never holds up other users of the context.
        EnterCriticalSection(&ctx->cs);
        BuildContext(p, ctx, rec);
        LeaveCriticalSection(&ctx->cs);
        NKRESULT hr = Stream_WriteExact(stream, rec, kContextSize);
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

NKRESULT Persist(void* object, void*, IStream* stream, int)
{
    tPROJECT* p = static_cast<tPROJECT*>(object);
    if (!p)
        return NK_E_POINTER;
    uint8_t rec[kCurrentSize] = {};
    Put32(rec + 0, kCurrentSize);
    Put32(rec + 4, kVersion);
    memcpy(rec + 8, &p->timeFormat, 40);
    // ReadContexts loops by this count, so it has to equal the number of records WriteContexts
    // appends at the end.
    Put32(rec + 56, static_cast<uint32_t>(Project_GetVideoCtxCount(p, 0)));
    // An untitled project stores no path. The same pointer feeds the size field and the text write
    // below, which keeps the two in agreement.
    const wchar_t* path = p->bUntitled ? nullptr : p->szPath;
    // The text sizes stand in the fixed part because the texts follow it back to back, and Read
    // needs each length to know where the next one starts.
    Put32(rec + 60, Stream_TextSize(path));
    Put32(rec + 64, Stream_TextSize(p->szRecordFolder));
    Put32(rec + 68, Stream_TextSize(p->szPrerenderFolder));
    memcpy(rec + 72, &p->nEventIdCounter, 8);
    Put32(rec + 80, p->adwPrerenderIds[0]);
    Put32(rec + 84, p->adwPrerenderIds[1]);
    Put32(rec + 96, static_cast<uint32_t>(p->audio.nResampleQuality));
    Put32(rec + 100, static_cast<uint32_t>(p->nChangeCount));
    Put32(rec + 104, p->dwFlags);
    Put32(rec + 108, Stream_TextSize(p->cdDisc.szText));
    Put32(rec + 112, static_cast<uint32_t>(p->cdDisc.nFirstTrack));
    NKRESULT hr = Stream_WriteExact(stream, rec, kCurrentSize);
    // The order is path, record folder, prerender folder, disc text, contexts, and Read consumes
    // them in the same order. The first failure skips the remaining steps and is the result
    // returned.
    if (NK_SUCCEEDED(hr))
        hr = WriteText(stream, path);
    if (NK_SUCCEEDED(hr))
        hr = WriteText(stream, p->szRecordFolder);
    if (NK_SUCCEEDED(hr))
        hr = WriteText(stream, p->szPrerenderFolder);
    if (NK_SUCCEEDED(hr))
        hr = WriteText(stream, p->cdDisc.szText);
    if (NK_SUCCEEDED(hr))
        hr = WriteContexts(p, stream);
    return hr;
}

// One stored render context into context i (one past the project's contexts is read and dropped).
void ApplyContext(tPROJECT* p, int32_t i, const uint8_t* rec, uint32_t size)
{
    // ReadContexts has already taken the record from the stream, so returning here leaves the
    // position right for the next one. The project values in the dropped record are not applied
    // either.
    tVIDEORENDERCTX* ctx = Project_GetVideoCtx(p, i);
    if (!ctx)
        return;
    EnterCriticalSection(&ctx->cs);
    // Working on a copy lets fields that this record form lacks keep the context's present values,
    // and the lock need not be held while decoding.
    tVIDEOCTXFORMAT f = ctx->format;
    LeaveCriticalSection(&ctx->cs);
    f.nWidth = static_cast<int32_t>(Get32(rec + 4));
    f.nHeight = static_cast<int32_t>(Get32(rec + 8));
    f.nPixelType = Get32(rec + 12) == 32 ? 32 : 28;
    // The 184-byte form has its own offsets: timing sits at 32 instead of 40 and the error colour
    // at 152 instead of 192. Fade colours and deinterlacing are not read from it and stay as they
    // are.
    if (size == 184) {
        f.nRenderQuality = static_cast<int32_t>(Get32(rec + 28));
        memcpy(&f.timing, rec + 32, 64);
        p->nRenderCtxIndex = static_cast<int32_t>(Get32(rec + 96));
        p->nPreviewCtxIndex = static_cast<int32_t>(Get32(rec + 100));
        GetColor(rec + 104, &f.background);
        GetColor(rec + 152, &f.errorColor);
        p->bVideoSwitch = static_cast<int32_t>(Get32(rec + 168));
        p->dFrameRate2 = GetD(rec + 176);
        // This form carries no render options, so they get fixed values rather than whatever the
        // context held before.
        f.nRenderOption1 = 0;
        f.dRenderOption2 = 0.0;
        f.nRenderOption3 = 2;
    } else {
        f.nRenderQuality = static_cast<int32_t>(Get32(rec + 28));
        memcpy(&f.timing, rec + 40, 64);
        p->nRenderCtxIndex = static_cast<int32_t>(Get32(rec + 104));
        p->nPreviewCtxIndex = static_cast<int32_t>(Get32(rec + 108));
        GetColor(rec + 112, &f.background);
        // Among the sizes that reach this branch, 248 and 256 fail the test and take their fade
        // colours from the preferences.
        if (size >= 264) {
            GetColor(rec + 160, &f.fadeTop);
            GetColor(rec + 176, &f.fadeBottom);
        } else {
            f.fadeTop = Model_ColorFromPrefs(g_Prefs.fadeTopColor);
            f.fadeBottom = Model_ColorFromPrefs(g_Prefs.fadeBottomColor);
        }
        GetColor(rec + 192, &f.errorColor);
        p->bVideoSwitch = static_cast<int32_t>(Get32(rec + 208));
        p->dFrameRate2 = GetD(rec + 216);
        f.nRenderOption1 = static_cast<int32_t>(Get32(rec + 224));
        f.dRenderOption2 = GetD(rec + 232);
        f.nRenderOption3 = static_cast<int32_t>(Get32(rec + 240));
        f.nDeinterlace = static_cast<int32_t>(Get32(rec + 244));
        p->outputLanes.bCollapsed = static_cast<int32_t>(Get32(rec + 252));
        p->outputLanes.bShown = static_cast<int32_t>(Get32(rec + 256));
        // The height ends at offset 264. Without the test a shorter record would set it to 0 from
        // the cleared buffer.
        if (size >= 264)
            p->outputLanes.nHeight = static_cast<int32_t>(Get32(rec + 260));
        // Both bits are cleared and then set from the record, leaving the other switches alone.
        // With 0x7 in place and stored values 0 and 1, the result is 0x1 | 0x4 = 0x5.
        f.dwSwitchesA = (f.dwSwitchesA & ~0x6u) | (Get32(rec + 264) ? 0x2u : 0u) | (Get32(rec + 268) ? 0x4u : 0u);
        // Of the accepted sizes only 288 and 304 pass; the automation flag at 284 needs 288 bytes.
        if (size > 272) {
            p->outputLanes.nShowAutomation = static_cast<int32_t>(Get32(rec + 284));
            if (CParamSet* set = p->pParamSet) {
                set->m_nWriteMode = static_cast<int32_t>(Get32(rec + 292));
                set->m_nAdjustMode = static_cast<int32_t>(Get32(rec + 296));
                set->m_nAutomationState = static_cast<int32_t>(Get32(rec + 288));
            }
        }
    }
    // The finished format is handed over in one call, after the lock taken above has been
    // released.
    VideoCtx_Rebuild(p, &f, i);
}

NKRESULT ReadContexts(tPROJECT* p, IStream* stream, uint32_t count)
{
    // With no contexts announced there may be nothing left to peek at, so the stream is not
    // touched.
    if (!count)
        return NK_S_OK;
    // The size of the first record is used for all of them.
    uint32_t size = Stream_PeekDword(stream);
    switch (size) {
    case 304:
    case 288:
    case 272:
    case 264:
    case 256:
    case 248: break;
    // A 184-byte form is read as a single record whatever count the fixed part gave.
    case 184: count = 1; break;
    default: return NK_E_BADDATA;
    }
    // The count comes from the file, so it is checked against the stream before any context is
    // changed.
    NKRESULT hr = Stream_CheckLeft(stream, count, size);
    if (NK_FAILED(hr))
        return hr;
    uint8_t rec[kContextSize];
    for (uint32_t i = 0; i < count; ++i) {
        // Cleared for every record, so offsets beyond a short one read as 0 and not as data of the
        // record before.
        memset(rec, 0, sizeof rec);
        hr = Stream_ReadExact(stream, rec, size);
        if (NK_FAILED(hr))
            return hr;
        ApplyContext(p, static_cast<int32_t>(i), rec, size);
    }
    return NK_S_OK;
}

NKRESULT Read(IStream* stream, int, tPROJIOARGS* args)
{
    tPROJECT* p = args->pProject;
    // The size is only peeked, because the reads below take the whole record with the size at
    // offset 0.
    uint32_t size = Stream_PeekDword(stream);
    uint8_t rec[kCurrentSize] = {};
    // Defaults of fields an older, shorter record lacks.
    Put32(rec + 96, static_cast<uint32_t>(p->audio.nResampleQuality));
    // A record of 112 bytes or fewer ends before this field and so keeps first track 1.
    Put32(rec + 112, 1);
    uint32_t version = 0;
    uint32_t count = 0, pathSize = 0, recordSize = 0, prerenderSize = 0, upcSize = 0;
    uint64_t eventIds = 0;
    uint32_t prerenderIds[2] = {};
    bool current = false;
    switch (size) {
    // These five sizes share one layout and differ only in where it ends.
    case 136:
    case 120:
    case 112:
    case 104:
    case 88: {
        NKRESULT hr = Stream_ReadExact(stream, rec, size);
        if (NK_FAILED(hr))
            return hr;
        version = Get32(rec + 4);
        // The version is passed out before it is judged, so the caller has it even when the record
        // is refused.
        if (args->pExtra)
            *static_cast<uint32_t*>(args->pExtra) = version;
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
        prerenderIds[0] = Get32(rec + 80);
        prerenderIds[1] = Get32(rec + 84);
        // The field ends at offset 112; shorter records have no disc text.
        upcSize = size >= 112 ? Get32(rec + 108) : 0;
        current = true;
        break;
    }
    // Here the count and text sizes sit 8 bytes further on than in the current layout. There is no
    // version or prerender text, so both stay 0.
    case 96: {
        NKRESULT hr = Stream_ReadExact(stream, rec, 96);
        if (NK_FAILED(hr))
            return hr;
        count = Get32(rec + 64);
        pathSize = Get32(rec + 68);
        recordSize = Get32(rec + 72);
        memcpy(&eventIds, rec + 80, 8);
        prerenderIds[0] = Get32(rec + 88);
        prerenderIds[1] = Get32(rec + 92);
        break;
    }
    case 80: {
        NKRESULT hr = Stream_ReadExact(stream, rec, 80);
        if (NK_FAILED(hr))
            return hr;
        // In this form the field only says whether there is a context: a stored 3 still gives a
        // count of 1.
        count = Get32(rec + 64) ? 1 : 0;
        pathSize = Get32(rec + 68);
        recordSize = Get32(rec + 72);
        break;
    }
    default: return NK_E_RECORDSIZE;
    }
    if (args->pExtra)
        *static_cast<uint32_t*>(args->pExtra) = version;

    // The project is not changed before this point, so a refused or unreadable fixed part leaves
    // it as it was. Later failures can leave it partly loaded. Offset 8 holds the time format in
    // every layout.
    memcpy(&p->timeFormat, rec + 8, 40);
    p->nEventIdCounter = eventIds;
    p->adwPrerenderIds[0] = prerenderIds[0];
    p->adwPrerenderIds[1] = prerenderIds[1];
    // The two older layouts do not carry these fields, so the project keeps its own.
    if (current) {
        p->audio.nResampleQuality = static_cast<int32_t>(Get32(rec + 96));
        p->nChangeCount = static_cast<int32_t>(Get32(rec + 100));
        p->dwFlags = Get32(rec + 104);
        uint32_t first = Get32(rec + 112);
        // Track numbers run from 1 to 99: 99 is kept, while 0 and 100 both become 1.
        p->cdDisc.nFirstTrack = first >= 1 && first <= 99 ? static_cast<int32_t>(first) : 1;
    }
    // The stored project path is what the media list rebases from; the caller keeps the path the
    // file is read from.
    wchar_t path[260];
    NKRESULT hr = Stream_ReadWideStringField(pathSize, stream, path);
    // The whole buffer is copied, not just the text, so pOut must point to room for 260 wide
    // characters.
    if (NK_SUCCEEDED(hr) && args->pOut)
        memcpy(args->pOut, path, sizeof(path));
    if (NK_SUCCEEDED(hr))
        hr = Stream_ReadWideStringField(recordSize, stream, p->szRecordFolder);
    // A size of 0 leaves the present prerender folder in place.
    if (NK_SUCCEEDED(hr) && prerenderSize)
        hr = Stream_ReadWideStringField(prerenderSize, stream, p->szPrerenderFolder);
    if (NK_SUCCEEDED(hr) && upcSize)
        hr = Stream_ReadWideStringField(upcSize, stream, p->cdDisc.szText);
    else if (NK_SUCCEEDED(hr) && size >= 112)
        p->cdDisc.szText[0] = 0;   // a record with the field stores no code: none (an undo clears it)
    if (NK_SUCCEEDED(hr))
        hr = ReadContexts(p, stream, count);
    return hr;
}

} // namespace

void Persist_RegisterSettingsRecord()
{
    // Both handlers are local to this unit, so this registration is the only way to reach them.
    ProjIo_RegisterKind(OBJKIND_PROJECTSETTINGS, Persist, Read, PROJIO_OWNER_NONE);
}
