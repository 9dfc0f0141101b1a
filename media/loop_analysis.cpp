// The loop analysis of audio loops: a background job loads the first audio stream of a media into
// its loop PCM cache and slices the loop at its beats; the result becomes the stream's in the job's
// completion on the user-interface thread.
#include "media/media.h"

#include <math.h>
#include <stddef.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "framework/mem.h"
#include "include/jobs.h"
#include "model/app_state.h"
#include "model/project_lock.h"
#include "nkfileio.h"
#include "nksync.h"
#include "resources/media_res.h"

namespace {

// Turns a looped audio stream into PCM held in memory and a table of slices that start near its
// beats. Media_QueueLoopAnalysis gathers what the work needs in a tLOOPSTATE and hands a job to
// the queue; JobRun then loads and slices in phase 0, and in its other phase Complete moves the
// result and samples into the stream. The job thread works on the state's own reader reference and
// format copy, not on the stream's record. Stream_CancelLoopAnalysis finds pending states through
// a locked list and marks them detached, after which neither their stream nor their media is
// touched.
constexpr int32_t kBlockFrames = 8192;
constexpr int32_t kExtraFrames = 256;    // reading may run this far past a loop's end
constexpr int32_t kSnapFrames = 256;     // how far a slice may move to find a quiet frame
constexpr uint64_t kMaxPcmBytes = 64u << 20;   // a 32-bit process keeps no larger cache
constexpr int32_t kMaxSegments = 4096;
// Loading is step 0 and slicing step 1; each takes half of the progress range.
constexpr int kSteps = 2;

// What a queued analysis owns. The job record is plain memory of the queue; this lives beside it.
struct tLOOPSTATE {
    // Media and stream are borrowed, not owned: once detached is set they may be gone, so the flag
    // is checked before they are used.
    tMEDIA* media;
    tMEDIASTREAM* stream;
    INkAudioStream* audio;          // its own use: the job reads while the stream may close
    WAVEFORMATEXTENSIBLE format;
    int64_t frames;
    tLOOPINFO info;
    // Atomic because the job thread polls it while Stream_CancelLoopAnalysis may set it; it is not
    // cleared again.
    std::atomic<bool> detached{false};
    tLOOPPCMCACHE pcm = {};
    tLOOPRESULT* result = nullptr;
};

struct tLOOPJOB {
    // Must stay the first member: the code casts between tBGJOB and tLOOPJOB pointers.
    tBGFILEJOB file;
    tLOOPSTATE* state;
};

CSrwLock& LiveLock()
{
    // Allocated and not destroyed, like the list below, so both remain usable while static objects
    // are torn down.
    static CSrwLock* m = new CSrwLock;
    return *m;
}

std::vector<tLOOPSTATE*>& Live()
{
    static auto* v = new std::vector<tLOOPSTATE*>;
    return *v;
}

// Forgetting a state that is no longer listed does nothing, so Complete can call this early and
// FreeState again later.
void Forget(tLOOPSTATE* state)
{
    std::lock_guard<CSrwLock> hold(LiveLock());
    auto& v = Live();
    v.erase(std::remove(v.begin(), v.end(), state), v.end());
}

// Frees whatever the state still owns. Complete clears the result and PCM pointers it has handed
// to the stream, which keeps them from being freed here. The job record is not part of this.
void FreeState(tLOOPSTATE* state)
{
    if (!state)
        return;
    Forget(state);
    if (state->audio)
        state->audio->Release();
    if (state->pcm.pBuffer)
        Mem_Free(state->pcm.pBuffer);
    if (state->result)
        Mem_Free(state->result);
    delete state;
}

tMEDIASTREAM* FirstAudio(tMEDIA* media)
{
    return Media_FindStream(media, MEDIASTREAM_AUDIO);
}

// How a format's samples are held: bytes per sample and whether they are floats.
void SampleKind(const WAVEFORMATEX& f, int* bytes, bool* isFloat)
{
    *bytes = f.wBitsPerSample / 8;
    *isFloat = f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    // The extension adds 22 bytes to WAVEFORMATEX; with fewer there is no whole SubFormat to read.
    // Its Data1 holds the plain format tag for the standard subformats.
    if (f.wFormatTag == WAVE_FORMAT_EXTENSIBLE && f.cbSize >= 22)
        *isFloat = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(f).SubFormat.Data1 == WAVE_FORMAT_IEEE_FLOAT;
}

double ReadSample(const uint8_t* p, int bytes, bool isFloat)
{
    if (isFloat && bytes == 4) {
        float x;
        memcpy(&x, p, 4);
        return x;
    }
    switch (bytes) {
    case 1: return (static_cast<int>(p[0]) - 128) / 128.0;
    case 2: return static_cast<int16_t>(p[0] | (p[1] << 8)) / 32768.0;
    // The three bytes go into the top of the 32-bit value so that the sign bit lands in place: 00
    // 00 40 becomes 0x40000000, which is 0.5, and 00 00 80 becomes -1.0.
    case 3: return static_cast<int32_t>((p[0] << 8) | (p[1] << 16) | (static_cast<uint32_t>(p[2]) << 24)) / 2147483648.0;
    default: {
        int32_t v;
        memcpy(&v, p, 4);
        return v / 2147483648.0;
    }
    }
}

// One sample of the cache as a level in [-1, 1].
double CacheSample(const tLOOPPCMCACHE& c, int64_t frame, int channel)
{
    // For stereo float a frame is 8 bytes, so frame 10 of channel 1 lies at 10 * 8 + 1 * 4 = 84.
    const uint8_t* p = static_cast<const uint8_t*>(c.pBuffer) + frame * c.nBlockAlign + channel * (c.wBitsPerSample / 8);
    return ReadSample(p, c.wBitsPerSample / 8, c.wFormatTag == WAVE_FORMAT_IEEE_FLOAT);
}

NKRESULT JobRun(tBGJOB* head, int phase);

} // namespace

// Builds the new samples aside and replaces the cache at the very end, so a failure or
// cancellation leaves the caller's cache as it was. The cache must be initialised beforehand,
// since a buffer found in it is freed.
NKRESULT Stream_LoadLoopPcm(tMEDIASTREAM* stream, tLOOPPCMCACHE* cache, PFNLOOPPROGRESS progress, void* data)
{
    if (!stream || !cache || stream->nType != MEDIASTREAM_AUDIO || !stream->audio.pInterface || !stream->audio.pFormat)
        return NK_E_POINTER;
    tLOOPPCMCACHE loaded = {};
    INkAudioStream* audio = stream->audio.pInterface;
    const WAVEFORMATEX& in = *stream->audio.pFormat;
    int bytes;
    bool isFloat;
    SampleKind(in, &bytes, &isFloat);
    const int channels = in.nChannels;
    // A format that gives no block alignment is taken as tightly packed.
    const uint32_t inAlign = in.nBlockAlign ? in.nBlockAlign : static_cast<uint32_t>(bytes * channels);
    const int64_t frames = stream->audio.nSampleCount;
    if (channels < 1 || bytes < 1 || bytes > 4 || inAlign < static_cast<uint32_t>(bytes * channels) || frames < 1)
        return NK_E_INVALIDARG;
    // 16-bit PCM stays as read; deeper PCM becomes float, everything else 16-bit PCM.
    const bool keep = !isFloat && bytes == 2;
    const bool toFloat = !isFloat && bytes > 2;
    loaded.wFormatTag = toFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    loaded.nChannels = static_cast<uint16_t>(channels);
    loaded.nSamplesPerSec = in.nSamplesPerSec;
    loaded.wBitsPerSample = toFloat ? 32 : 16;
    loaded.nBlockAlign = static_cast<uint16_t>(channels * loaded.wBitsPerSample / 8);
    loaded.nAvgBytesPerSec = loaded.nSamplesPerSec * loaded.nBlockAlign;
    // The limit counts the extra frames too. 16-bit stereo takes 4 bytes a frame, so 64 MB hold
    // 16777216 frames, about 380 seconds at 44100 Hz; 24-bit stereo, kept as float, gets half of
    // that.
    const uint64_t total = static_cast<uint64_t>(frames + kExtraFrames) * loaded.nBlockAlign;
    if (total > kMaxPcmBytes)
        return NK_E_OUTOFMEMORY;
    auto* out = static_cast<uint8_t*>(Mem_Alloc(static_cast<uint32_t>(total)));
    if (!out)
        return NK_E_OUTOFMEMORY;
    // Frames the reader does not deliver stay silent because of this.
    memset(out, 0, static_cast<size_t>(total));
    std::vector<uint8_t> block;
    try {
        block.resize(static_cast<size_t>(kBlockFrames) * inAlign);
    } catch (...) {
        Mem_Free(out);
        return NK_E_OUTOFMEMORY;
    }
    for (int64_t first = 0; first < frames;) {
        const int32_t want = static_cast<int32_t>(std::min<int64_t>(kBlockFrames, frames - first));
        int32_t got = 0;
        const HRESULT hr = audio->ReadSamples(first, block.data(), want, &got);
        if (FAILED(hr)) {
            Mem_Free(out);
            return hr;
        }
        // No progress, or a count beyond the request, ends loading without an error; without this
        // a reader returning 0 would loop forever.
        if (got <= 0 || got > want)
            break;
        uint8_t* dst = out + first * loaded.nBlockAlign;
        for (int32_t f = 0; f < got; ++f) {
            const uint8_t* frame = &block[static_cast<size_t>(f) * inAlign];
            for (int c = 0; c < channels; ++c) {
                const uint8_t* src = frame + c * bytes;
                if (keep) {
                    memcpy(dst, src, 2);
                    dst += 2;
                } else if (toFloat) {
                    const float v = static_cast<float>(ReadSample(src, bytes, false));
                    memcpy(dst, &v, 4);
                    dst += 4;
                } else if (bytes == 1) {
                    // Unsigned 8-bit is centred on 128: 0 becomes -32768, 128 becomes 0 and 255
                    // becomes 32512.
                    const auto v = static_cast<int16_t>((static_cast<int>(src[0]) - 128) * 256);
                    memcpy(dst, &v, 2);
                    dst += 2;
                } else {
                    // Float samples may exceed full scale, and without the clamp the cast to 16
                    // bits would not hold them: 1.5 becomes 32767.
                    const double x = std::clamp(ReadSample(src, bytes, isFloat), -1.0, 1.0);
                    const auto v = static_cast<int16_t>(lrint(x * 32767.0));
                    memcpy(dst, &v, 2);
                    dst += 2;
                }
            }
        }
        first += got;
        if (progress) {
            // Cancellation is the one answer that stops loading; other results of the callback are
            // ignored.
            const NKRESULT p = progress(data, static_cast<double>(first) / static_cast<double>(frames));
            if (p == NK_E_CANCELLED) {
                Mem_Free(out);
                return NK_E_CANCELLED;
            }
        }
        // A short read is taken as the end of the stream, even if the sample count promised more.
        if (got < want)
            break;
    }
    // The loop's start once more after its end.
    const int64_t extra = std::min<int64_t>(kExtraFrames, frames);
    // A reader that runs past the end thus continues at the start without wrapping. A loop of 100
    // frames gives 100 here, and the other 156 stay silent.
    memcpy(out + frames * loaded.nBlockAlign, out, static_cast<size_t>(extra * loaded.nBlockAlign));
    loaded.pBuffer = out;
    loaded.cbBuffer = static_cast<uint32_t>(total);
    loaded.bLoaded = 1;
    loaded.bReload = 1;
    if (cache->pBuffer)
        Mem_Free(cache->pBuffer);
    *cache = loaded;
    return NK_S_OK;
}

// Allocates the result with Mem_Alloc and gives it to the caller. Without samples or beats it
// still succeeds, with a result of no slices.
NKRESULT Media_AnalyzeLoop(const tMEDIASTREAM* stream, const tLOOPINFO* info, const tLOOPPCMCACHE* pcm,
                           tLOOPRESULT** out)
{
    if (!stream || !info || !out)
        return NK_E_POINTER;
    *out = nullptr;
    const int64_t frames = stream->nType == MEDIASTREAM_AUDIO ? stream->audio.nSampleCount : 0;
    const bool withPcm = pcm && pcm->bLoaded && pcm->pBuffer && pcm->nBlockAlign;
    int32_t count = 0;
    if (frames > 0 && info->nBeats > 0)
        count = static_cast<int32_t>(std::min<int64_t>({static_cast<int64_t>(info->nBeats), kMaxSegments, frames}));
    // Without the samples there is nothing to slice by.
    if (!withPcm)
        count = 0;
    // Room for one segment is kept even when there are none.
    const uint32_t size = static_cast<uint32_t>(offsetof(tLOOPRESULT, aSegments) + sizeof(tLOOPSEGMENT) * std::max(count, 1));
    auto* r = static_cast<tLOOPRESULT*>(Mem_Alloc(size));
    if (!r)
        return NK_E_OUTOFMEMORY;
    memset(r, 0, size);
    r->info = *info;
    r->nSegments = count;
    // One entry more than there are slices: the last stays at the stream's end and closes the
    // final slice.
    std::vector<int64_t> starts(static_cast<size_t>(count) + 1, frames);
    for (int32_t i = 0; i < count; ++i) {
        const int64_t nominal = static_cast<int64_t>(static_cast<double>(frames) * i / count + 0.5);
        int64_t best = nominal;
        // The first slice stays at frame 0, so that the slices cover the loop from its start.
        if (i > 0) {
            // The quietest frame near the beat, so that the cut does not click.
            const int64_t reach = std::min<int64_t>(kSnapFrames, frames / count / 4);
            double quietest = 1e300;
            // Starting after the previous cut keeps the starts rising, so no slice is empty. With
            // 88200 frames and 8 beats, the second cut is nominally 11025 and is sought from 10769
            // to 11281.
            for (int64_t f = std::max<int64_t>(nominal - reach, starts[i - 1] + 1);
                 f <= std::min<int64_t>(nominal + reach, frames - 1); ++f) {
                double level = 0.0;
                for (int c = 0; c < pcm->nChannels; ++c)
                    level += fabs(CacheSample(*pcm, f, c));
                // The strict comparison keeps the earliest of equally quiet frames; in full
                // silence that is the first one searched.
                if (level < quietest) {
                    quietest = level;
                    best = f;
                }
            }
        }
        starts[static_cast<size_t>(i)] = best;
    }
    int64_t shortest = frames;
    for (int32_t i = 0; i < count; ++i) {
        r->aSegments[i].nStart = starts[static_cast<size_t>(i)];
        r->aSegments[i].nLength = starts[static_cast<size_t>(i) + 1] - starts[static_cast<size_t>(i)];
        shortest = std::min(shortest, r->aSegments[i].nLength);
    }
    // Two milliseconds of crossfade, never more than half the shortest slice.
    const int64_t rate = pcm && pcm->nSamplesPerSec ? pcm->nSamplesPerSec : 44100;
    // At 44100 Hz this is 88 frames; a shortest slice of 100 frames brings it down to 50.
    r->nFadeFrames = count ? static_cast<int32_t>(std::min<int64_t>(rate / 500, shortest / 2)) : 0;
    *out = r;
    return NK_S_OK;
}

// Makes the next Media_NeedsLoopAnalysis read the loop information again. A result already
// attached and a queued job are left alone.
void Media_ForgetLoopAnswer(tMEDIA* media)
{
    if (!media)
        return;
    media->nLoopAsked = MEDIALOOP_UNASKED;
    media->pLoopAskedOf = nullptr;
}

bool Media_NeedsLoopAnalysis(tMEDIA* media)
{
    tMEDIASTREAM* s = FirstAudio(media);
    if (!s)
        return false;
    // The answer holds for the reader it was asked of (a record given another reader asks again).
    if (media->nLoopAsked == MEDIALOOP_UNASKED || media->pLoopAskedOf != media->pReader) {
        // Information that cannot be read counts as no loop, and that answer is remembered as
        // well.
        tLOOPINFO info = {};
        const bool loop = Media_ReadLoopInfo(media, &info) == NK_S_OK && LoopInfo_GetType(&info) == LOOPTYPE_LOOP;
        media->nLoopAsked = loop ? MEDIALOOP_LOOP : MEDIALOOP_NOLOOP;
        media->pLoopAskedOf = media->pReader;
    }
    if (media->nLoopAsked != MEDIALOOP_LOOP)
        return false;
    const auto* done = static_cast<const tLOOPRESULT*>(s->audio.pLoopResult);
    // A result without slices counts as not done, so such a loop can be queued again.
    return !done || done->nSegments == 0;
}

// NK_S_FALSE means that nothing was queued and nothing is wrong: no analysis is needed, one is
// already pending, the stream cannot be used, or there is no job queue.
NKRESULT Media_QueueLoopAnalysis(tMEDIA* media)
{
    tMEDIASTREAM* s = FirstAudio(media);
    // Media_NeedsLoopAnalysis comes last because it may have to read the loop information; the
    // cheap checks spare that.
    if (!s || (media->dwFlags & MEDIAF_OFFLINE) || (s->dwFlags & STREAMF_UNUSABLE) || !s->audio.pInterface
        || !s->audio.pFormat || s->audio.bLoopQueued || !Media_NeedsLoopAnalysis(media))
        return NK_S_FALSE;
    const tMEDIASERVICES* sv = Media_GetServices();
    if (!sv->pfnCreateJob || !sv->pfnQueueJob)
        return NK_S_FALSE;
    auto* state = new (std::nothrow) tLOOPSTATE;
    if (!state)
        return NK_E_OUTOFMEMORY;
    state->media = media;
    state->stream = s;
    state->audio = s->audio.pInterface;
    state->audio->AddRef();
    memset(&state->format, 0, sizeof(state->format));
    // The copy is bounded at both ends: plain PCM with a cbSize of 0 gives 18 bytes, the rest
    // staying zero, and a longer extension is cut to the structure's size.
    memcpy(&state->format, s->audio.pFormat,
           std::min<size_t>(sizeof(state->format), sizeof(WAVEFORMATEX) + s->audio.pFormat->cbSize));
    state->frames = s->audio.nSampleCount;
    // The loop's information as the file gives it, settled for a loop of beats.
    Media_ReadLoopInfo(media, &state->info);
    LoopInfo_Normalize(&state->info, state->frames, state->format.Format.nSamplesPerSec, 0);
    auto* job = reinterpret_cast<tLOOPJOB*>(sv->pfnCreateJob(sizeof(tLOOPJOB)));
    if (!job) {
        FreeState(state);
        return NK_E_OUTOFMEMORY;
    }
    job->state = state;
    job->file.head.run = JobRun;
    job->file.head.title = IDS_MEDIA_LOOP_OPENING;
    job->file.head.flags = (job->file.head.flags & ~(JOBF_MODAL | JOBF_REPORT)) | JOBF_NAMEDFILE;
    wcsncpy(job->file.path, media->szPath, MAX_PATH - 1);
    // wcsncpy writes no terminator when the path fills the count.
    job->file.path[MAX_PATH - 1] = 0;
    {
        // Listed before it is queued, so that a cancel can find the state from the moment the job
        // may run.
        std::lock_guard<CSrwLock> hold(LiveLock());
        Live().push_back(state);
    }
    // Set before queueing, because Complete clears it; set afterwards, it could outlast a job
    // already completed.
    s->audio.bLoopQueued = 1;
    const NKRESULT hr = sv->pfnQueueJob(&job->file.head);
    if (NK_FAILED(hr)) {
        // The queue did not take it: nothing of it runs.
        if (!state->detached.load())
            s->audio.bLoopQueued = 0;
        FreeState(state);
        if (sv->pfnFreeJob)
            sv->pfnFreeJob(&job->file.head);
        return hr;
    }
    return NK_S_OK;
}

// Does not wait: the job thread notices the flag at its next progress step, and Complete frees the
// state. Call it on the thread that runs Complete, which unlists the state and reads the flag just
// once.
void Stream_CancelLoopAnalysis(tMEDIASTREAM* stream)
{
    if (!stream)
        return;
    std::lock_guard<CSrwLock> hold(LiveLock());
    for (tLOOPSTATE* state : Live())
        if (state->stream == stream)
            state->detached.store(true);
}

namespace {

struct tPROGRESS {
    tBGJOB* job;
    int step;
};

// Serves as the cancellation poll as well as the progress report. Detaching and a cancelled job
// give the same code, and RunAnalysis tells them apart by the flag.
NKRESULT StepProgress(void* data, double fraction)
{
    auto* p = static_cast<tPROGRESS*>(data);
    auto* job = reinterpret_cast<tLOOPJOB*>(p->job);
    const tMEDIASERVICES* sv = Media_GetServices();
    if (job->state->detached.load() || (sv->pfnIsJobCancelled && sv->pfnIsJobCancelled(p->job)))
        return NK_E_CANCELLED;
    // Halfway through loading gives 50 * 0.5 + 0 = 25; the start of slicing gives 0 + 50 = 50.
    if (sv->pfnSetJobProgress)
        sv->pfnSetJobProgress(p->job, static_cast<int>(100.0 / kSteps * fraction + p->step * 100.0 / kSteps));
    return NK_S_OK;
}

// On the job thread: reads only what the state holds of its own.
NKRESULT RunAnalysis(tLOOPJOB* job)
{
    tLOOPSTATE* s = job->state;
    if (s->detached.load())
        return NK_S_OK;
    // A private stream record over the state's own interface and format.
    tMEDIASTREAM view = {};
    // The record lets the loading and slicing functions run unchanged without touching the real
    // stream, which may be closed meanwhile.
    view.nType = MEDIASTREAM_AUDIO;
    view.audio.pInterface = s->audio;
    view.audio.pFormat = &s->format.Format;
    view.audio.nSampleCount = s->frames;
    tPROGRESS progress = {&job->file.head, 0};
    NKRESULT hr = Stream_LoadLoopPcm(&view, &s->pcm, StepProgress, &progress);
    // A detached job ends as a success, since nobody is left to hear of it; a cancelled one
    // reports the cancellation.
    if (hr == NK_E_CANCELLED)
        return s->detached.load() ? NK_S_OK : NK_E_CANCELLED;
    // A loop too long to hold is sliced without its samples.
    if (hr == NK_E_OUTOFMEMORY)
        hr = NK_S_OK;
    if (NK_FAILED(hr))
        return hr;
    progress.step = 1;
    if (StepProgress(&progress, 0.0) == NK_E_CANCELLED)
        return s->detached.load() ? NK_S_OK : NK_E_CANCELLED;
    // If memory did not suffice above, the state's PCM is still empty and the result comes out
    // with no slices.
    hr = Media_AnalyzeLoop(&view, &s->info, &s->pcm, &s->result);
    StepProgress(&progress, 1.0);
    return hr;
}

// On the user-interface thread.
NKRESULT Complete(tLOOPJOB* job, NKRESULT result)
{
    tLOOPSTATE* s = job->state;
    // The state now belongs to this call and leaves by one of the FreeState paths below; a second
    // completion would find null and do nothing.
    job->state = nullptr;
    if (!s)
        return result;
    Forget(s);
    const bool attached = !s->detached.load();
    // Cleared before the outcome is looked at, so that a cancelled or failed analysis can be
    // queued again. A detached stream is not written to.
    if (attached)
        s->stream->audio.bLoopQueued = 0;
    if (result == NK_E_CANCELLED || (job->file.head.flags & JOBF_CANCEL)) {
        FreeState(s);
        return NK_E_CANCELLED;
    }
    // The detached test must come first, as the media may no longer exist. The need is asked again
    // because the reader or the result may have changed while the job ran.
    if (!attached || (s->media->dwFlags & MEDIAF_OFFLINE) || !Media_NeedsLoopAnalysis(s->media)) {
        FreeState(s);
        return NK_S_OK;
    }
    tMEDIASTREAM* stream = s->stream;
    if (NK_FAILED(result) || !s->result) {
        // The stream cannot be read: the media goes offline until it is opened again.
        tMEDIA* media = s->media;
        stream->dwFlags |= STREAMF_UNUSABLE;
        // Releases the job's reference to the reader before the file is closed. The media pointer
        // was copied out because the state is gone after this.
        FreeState(s);
        Media_CloseFile(media, 0);
        media->dwFlags |= MEDIAF_OFFLINE;
        return NK_FAILED(result) ? result : NK_E_FAIL;
    }
    {
        // The old result and samples are freed and replaced under the project lock, so code
        // holding it does not meet a half-made exchange.
        CProjectLock hold(g_CurrentProject, 1);
        if (stream->audio.pLoopResult)
            Mem_Free(stream->audio.pLoopResult);
        stream->audio.pLoopResult = s->result;
        // Ownership has passed to the stream; without this FreeState would free the result it now
        // uses.
        s->result = nullptr;
        // When no samples could be held, the stream keeps the cache it had.
        if (s->pcm.pBuffer) {
            if (stream->audio.loopPcm.pBuffer)
                Mem_Free(stream->audio.loopPcm.pBuffer);
            stream->audio.loopPcm = s->pcm;
            memset(&s->pcm, 0, sizeof(s->pcm));
        }
        s->media->dwFlags &= ~MEDIAF_OFFLINE;
        stream->dwFlags &= ~(STREAMF_UNUSABLE | STREAMF_FAILED);
    }
    FreeState(s);
    return NK_S_OK;
}

NKRESULT JobRun(tBGJOB* head, int phase)
{
    auto* job = reinterpret_cast<tLOOPJOB*>(head);
    // Phase 0 is the work on the job thread; any other phase is the completion, which gets the
    // result stored in the job's head.
    if (phase == 0)
        return job->state ? RunAnalysis(job) : NK_S_OK;
    return Complete(job, head->result);
}

} // namespace
