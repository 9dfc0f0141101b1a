// Offline render: the mixer engine renders the range in the calling thread straight into a file of
// the wanted format under a temporary name, which becomes the file's name only when everything was
// written.
#include "audio/engine/render_file.h"

#include <string>

#include "audio/engine/track_render.h"
#include "audio/io/audio_reader.h"
#include "framework/helpers.h"
#include "nkengine.h"
#include "project.h"
#include "track.h"

namespace {

uint32_t TakeStatus(tPROJECT* p)
{
    uint32_t status = 0;
    for (int32_t i = 0; p->pTracks && i < p->pTracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(p->pTracks->pItems)[i];
        if (t && t->nType == TRACKTYPE_AUDIO && (TrackRender_TakeStatus(t) & TRACKRENDER_READFAILED))
            status |= AUDIORENDER_READFAILED;
    }
    return status;
}

} // namespace

int64_t AudioRender_GetProjectEnd(tPROJECT* p)
{
    int64_t end = 0;
    for (int32_t i = 0; p && p->pTracks && i < p->pTracks->nCount; ++i) {
        const tTRACK* t = static_cast<tTRACK**>(p->pTracks->pItems)[i];
        if (t && t->nType == TRACKTYPE_AUDIO && t->nEnd > end)
            end = t->nEnd;
    }
    return end;
}

NKRESULT AudioRender_ToWave(tPROJECT* p, const tAUDIORENDERREQUEST* q, uint32_t* status)
{
    if (status)
        *status = 0;
    if (!p || !q || !q->pszFile || !*q->pszFile || q->nRate < 8000 || q->nRate > 384000 ||
        (q->nChannels != 2 && q->nChannels != 6) || (q->wBits != 16 && q->wBits != 24 && q->wBits != 32) ||
        q->tStart < 0 || q->nStrip < 0 || (q->nStrip > 0 && q->nChannels != 2))
        return NK_E_INVALIDARG;
    const int64_t length = q->tLength >= 0 ? q->tLength : AudioRender_GetProjectEnd(p) - q->tStart;
    const int64_t frames = length > 0 ? Time_ToSampleCount(length, q->nRate) : 0;
    INKMixer* mixer = nullptr;
    if (FAILED(Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer))) || !mixer)
        return NK_E_UNEXPECTED;
    const std::wstring target = q->pszFile;
    const std::wstring partial = target + L".tmp";
    TakeStatus(p);
    const int32_t damaged = AudioReader_GetDamagedReads();
    tNKRENDERREQUEST r = {Time_ToSampleCount(q->tStart, q->nRate), frames, q->nRate, q->nChannels,
                          q->nBlockFrames > 0 ? q->nBlockFrames : 2048, partial.c_str(), q->wBits, 0, q->nStrip};
    const HRESULT hr = mixer->Render(&r);
    mixer->Release();
    NKRESULT result = SUCCEEDED(hr) ? NK_S_OK : static_cast<NKRESULT>(hr);
    if (NK_SUCCEEDED(result) && !MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        result = NK_E_FAIL;
    if (NK_FAILED(result)) {
        DeleteFileW(partial.c_str());
        return result;
    }
    uint32_t s = TakeStatus(p);
    if (AudioReader_GetDamagedReads() != damaged)
        s |= AUDIORENDER_READFAILED;
    if (status)
        *status = s;
    return s ? NK_S_FALSE : NK_S_OK;
}
