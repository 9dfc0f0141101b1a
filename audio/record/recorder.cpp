// The recorder: the engine's record blocks copied into a pool of buffers, queued, and written by the
// writer thread into the record files of the armed tracks.
#include "audio/record/recorder.h"

#include <string.h>

#include <atomic>
#include <new>
#include <vector>

#include "audio/engine/engine_host.h"
#include "audio/record/record_file.h"
#include "audio/record/record_peaks.h"
#include "audio/record/record_taps.h"
#include "framework/mem.h"
#include "include/event.h"
#include "nklist.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/event.h"
#include "model/track.h"
#include "model/project_lock.h"
#include "nkaudio.h"
#include "persist/undo_buffer.h"
#include "project.h"
#include "track.h"

namespace {

constexpr int32_t kMaxChunkBytes = 2047999;

struct tRECORDBUFFER {
    int32_t input;          // -1 when free
    WAVEFORMATEX wfx;
    uint8_t* samples;
    int64_t start;          // -1 when free
    int32_t frames;
    int32_t capacity;
    int32_t inUse;
};

} // namespace

class CRecorder {
public:
    CRITICAL_SECTION lock;        // the queue, the free ring and the queued counts
    CRITICAL_SECTION writeLock;   // the record files and the expected frames: whoever writes them
    WAVEFORMATEX format = {};
    int32_t framesPerBlock = 0;
    std::atomic<uint32_t> flags{0};
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    HANDLE wake = nullptr;
    std::vector<tRECORDBUFFER*> freeList;
    std::vector<tRECORDBUFFER*> queue;     // never longer than the pool: reserved when it grows
    std::vector<tRECORDBUFFER*> batch;     // the writer's share of the queue
    std::atomic<LONG> freeCount{0};
    size_t nextFree = 0;
    std::vector<void*> chunks;
    int64_t recordStartFrame = 0;
    int64_t expected[RECORDER_MAXINPUTS] = {};
    int64_t queued[RECORDER_MAXINPUTS] = {};
    int64_t playStartFrame = 0;
    int64_t preRollFrames = 0;
    int64_t stopFrame = INT64_MAX;         // a punch-out's end in the record clock
    // The record clock against the timeline at the latest block: a punch-in lands on the clock.
    int64_t lastClock = -1, lastPosition = 0;
    std::vector<tRECORDTARGET*> targets;   // one per armed track (user-interface thread, writeLock)
    std::vector<uint8_t> silence;
    std::atomic<int32_t> refused{0}, dropped{0};
    int32_t liveWaveform = 0;              // this recording's waveform is drawn as it arrives
    std::atomic<int32_t> liveData{0};      // the writer fed a waveform since the timeline last looked
};

namespace {

CRecorder* g_Recorder;
PFNRECORDREVIEW g_Review;
tRECORDERNOTIFY g_Notify;

// ---- the pool ----

void EmptyPool(CRecorder* r)
{
    r->freeList.clear();
    for (void* c : r->chunks)
        Mem_Free(c);
    r->chunks.clear();
    r->queue.clear();
    r->freeCount.store(0);
    r->nextFree = 0;
}

bool GrowPool(CRecorder* r)
{
    if (r->framesPerBlock <= 0 || !r->format.nBlockAlign)
        return false;
    const int32_t size = static_cast<int32_t>(sizeof(tRECORDBUFFER)) + r->format.nBlockAlign * r->framesPerBlock;
    int64_t count = g_Prefs.recordBufferAllocationGranularity ? g_Prefs.recordBufferAllocationGranularity : 128;
    while (count > 0 && count * size > kMaxChunkBytes)
        --count;
    if (count < 3)
        count = 3;
    uint8_t* chunk = static_cast<uint8_t*>(Mem_Alloc(static_cast<size_t>(count * size)));
    if (!chunk)
        return false;
    try {
        r->chunks.push_back(chunk);
        r->freeList.reserve(r->freeList.size() + static_cast<size_t>(count));
        r->queue.reserve(r->freeList.capacity());
        r->batch.reserve(r->freeList.capacity());
    } catch (const std::bad_alloc&) {
        if (!r->chunks.empty() && r->chunks.back() == chunk)
            r->chunks.pop_back();
        Mem_Free(chunk);
        return false;
    }
    for (int64_t i = 0; i < count; ++i) {
        tRECORDBUFFER* b = reinterpret_cast<tRECORDBUFFER*>(chunk + i * size);
        memset(b, 0, sizeof(*b));
        b->input = -1;
        b->start = -1;
        b->capacity = r->framesPerBlock;
        b->wfx = r->format;
        b->samples = reinterpret_cast<uint8_t*>(b + 1);
        r->freeList.push_back(b);
    }
    r->freeCount.fetch_add(static_cast<LONG>(count));
    return true;
}

tRECORDBUFFER* TakeFree(CRecorder* r)
{
    if (r->freeCount.load() == 0 && !GrowPool(r))
        return nullptr;
    const size_t n = r->freeList.size();
    for (size_t k = 0; k < n; ++k) {
        size_t i = (r->nextFree + k) % n;
        tRECORDBUFFER* b = r->freeList[i];
        if (!b->inUse) {
            b->inUse = 1;
            r->freeCount.fetch_sub(1);
            r->nextFree = (i + 1) % n;
            return b;
        }
    }
    return nullptr;
}

void GiveBack(CRecorder* r, tRECORDBUFFER* b)
{
    b->input = -1;
    b->start = -1;
    b->inUse = 0;
    r->freeCount.fetch_add(1);
}

// ---- the writer ----

// Appends frames of the input to every armed target recording it; writeLock held.
void Append(CRecorder* r, int32_t input, const WAVEFORMATEX& wfx, const uint8_t* samples, int64_t start,
            int32_t frames)
{
    if (start + frames <= r->recordStartFrame)
        return;
    for (tRECORDTARGET* t : r->targets) {
        if (t->input != input || !t->fileOpen || !t->recordable)
            continue;
        if (t->firstFrame < 0)
            t->firstFrame = r->recordStartFrame;
        if (NK_FAILED(RecordFile_Append(t, &wfx, samples, frames)))
            AudioEngine_SetRecordError(1);
        if (t->peaks && r->liveWaveform)
            r->liveData.store(1);
    }
}

// One queued block: what is new of it after the frames the files expect, gaps as silence.
void Use(CRecorder* r, tRECORDBUFFER* b)
{
    const int32_t in = b->input;
    int64_t s = b->start;
    int32_t n = b->frames;
    int64_t& e = r->expected[in];
    // Nothing past a punch-out's end.
    if (s >= r->stopFrame)
        return;
    if (s + n > r->stopFrame)
        n = static_cast<int32_t>(r->stopFrame - s);
    if (s + n <= e)
        return;
    const uint8_t* p = b->samples;
    if (s < e) {
        p += static_cast<size_t>(e - s) * b->wfx.nBlockAlign;
        n -= static_cast<int32_t>(e - s);
        s = e;
    }
    if (s > e) {
        // A gap the engine left: silence of the block's format up to its start.
        std::vector<uint8_t>& quiet = r->silence;
        const int32_t align = b->wfx.nBlockAlign ? b->wfx.nBlockAlign : 1;
        if (quiet.size() < static_cast<size_t>(align) * 4096)
            quiet.resize(static_cast<size_t>(align) * 4096);
        while (s > e) {
            const int32_t step = static_cast<int32_t>(s - e < 4096 ? s - e : 4096);
            NkAudio_Silence(&b->wfx, quiet.data(), step);
            Append(r, in, b->wfx, quiet.data(), e, step);
            e += step;
        }
    }
    Append(r, in, b->wfx, p, s, n);
    e = s + n;
}

// Takes the queue out under the recorder's lock and writes it outside that lock; the engine thread
// only ever waits for the short lock. Forced, the queue is written whatever the state (the end of
// a recording).
void Drain(CRecorder* r, bool force = false)
{
    EnterCriticalSection(&r->writeLock);
    EnterCriticalSection(&r->lock);
    const bool recording = force || (r->flags.load() & RECF_RECORDING) != 0;
    const bool punchArmed = (r->flags.load() & RECF_PUNCHARMED) != 0;
    if (!recording && punchArmed) {
        // Waiting for a punch-in: at most the pre-roll's worth of each input stays queued, the
        // oldest blocks go.
        size_t kept = 0;
        for (tRECORDBUFFER* b : r->queue) {
            if (r->queued[b->input] - b->frames >= r->preRollFrames) {
                r->queued[b->input] -= b->frames;
                GiveBack(r, b);
            } else {
                r->queue[kept++] = b;
            }
        }
        r->queue.resize(kept);
        LeaveCriticalSection(&r->lock);
        LeaveCriticalSection(&r->writeLock);
        return;
    }
    r->batch.swap(r->queue);
    r->queue.clear();
    LeaveCriticalSection(&r->lock);
    for (tRECORDBUFFER* b : r->batch)
        if (recording)
            Use(r, b);
    EnterCriticalSection(&r->lock);
    for (tRECORDBUFFER* b : r->batch) {
        r->queued[b->input] -= b->frames;
        GiveBack(r, b);
    }
    LeaveCriticalSection(&r->lock);
    r->batch.clear();
    LeaveCriticalSection(&r->writeLock);
}

DWORD WINAPI WriterProc(void* param)
{
    CRecorder* r = static_cast<CRecorder*>(param);
    while (r->flags.load() & RECF_WRITER) {
        WaitForSingleObject(r->wake, INFINITE);
        if (!(r->flags.load() & RECF_WRITER))
            break;
        Drain(r);
    }
    return 0;
}

// ---- the callback ----

// Input monitoring through the tracks is on.
bool Monitoring()
{
    return g_Prefs.recordInputMonitoring && g_Prefs.trkBasedRecordInputMonitoring;
}

int32_t Accept(CRecorder* r, const tNKRECORDBLOCK* block)
{
    const uint32_t f = r->flags.load();
    // The per-input tables hold RECORDER_MAXINPUTS entries: a higher input index is refused.
    if (block->nInput < 0 || block->nInput >= RECORDER_MAXINPUTS || block->nFrames <= 0 || !block->pSamples) {
        r->refused.fetch_add(1);
        return 1;
    }
    EnterCriticalSection(&r->lock);
    r->lastClock = block->nStartFrame;
    r->lastPosition = block->nPosition;
    LeaveCriticalSection(&r->lock);
    if (!(f & (RECF_RECORDING | RECF_PUNCHARMED)))
        return 1;
    if ((f & RECF_PUNCHARMED) && !(f & RECF_RECORDING) && (!g_Prefs.allowRecordPunchIn || r->preRollFrames == 0))
        return 1;
    if (!block->wfx.nBlockAlign ||
        static_cast<int64_t>(block->nFrames) * block->wfx.nBlockAlign >
            static_cast<int64_t>(r->framesPerBlock) * r->format.nBlockAlign) {
        r->refused.fetch_add(1);
        return 1;
    }
    EnterCriticalSection(&r->lock);
    tRECORDBUFFER* b = TakeFree(r);
    if (!b) {
        LeaveCriticalSection(&r->lock);
        r->dropped.fetch_add(1);
        return 1;
    }
    b->input = block->nInput;
    b->start = block->nStartFrame;
    b->frames = block->nFrames;
    b->wfx = block->wfx;
    memcpy(b->samples, block->pSamples, static_cast<size_t>(block->nFrames) * block->wfx.nBlockAlign);
    r->queued[b->input] += b->frames;
    r->queue.push_back(b);
    LeaveCriticalSection(&r->lock);
    return 0;
}

int64_t FramesOf(int64_t time, uint32_t rate)
{
    return static_cast<int64_t>(static_cast<double>(time) * 1e-7 * rate + 0.5);
}

uint32_t RecordRate(CRecorder* r)
{
    if (r->format.nSamplesPerSec)
        return r->format.nSamplesPerSec;
    for (tRECORDTARGET* t : r->targets)
        if (t->inFormat.nSamplesPerSec)
            return t->inFormat.nSamplesPerSec;
    return 44100;
}

tRECORDTARGET* FindTarget(CRecorder* r, const tTRACK* track)
{
    for (tRECORDTARGET* t : r->targets)
        if (t->owner == track)
            return t;
    return nullptr;
}

// The recording's event when it is still on its track (the user may delete it while recording):
// found by address among the track's events, and by id, without reading a freed record.
tEVENT* LiveRecordingEvent(tRECORDTARGET* t)
{
    tNKLIST* events = t->owner->pEvents;
    if (!t->recordingEvent || !events)
        return nullptr;
    for (int32_t i = 0; i < events->nCount; ++i) {
        tEVENT* e = static_cast<tEVENT**>(events->pItems)[i];
        if (e == t->recordingEvent && e->nId == t->recordingEventId)
            return e;
    }
    return nullptr;
}

void RemoveTarget(CRecorder* r, tRECORDTARGET* t)
{
    for (size_t i = 0; i < r->targets.size(); ++i)
        if (r->targets[i] == t) {
            r->targets.erase(r->targets.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
}

} // namespace

// ---- creation ----

NKRESULT CRecorder_Create(CRecorder** out)
{
    if (!out)
        return NK_E_INVALIDARG;
    *out = nullptr;
    CRecorder* r = new (std::nothrow) CRecorder();
    if (!r)
        return NK_E_OUTOFMEMORY;
    InitializeCriticalSection(&r->lock);
    InitializeCriticalSection(&r->writeLock);
    r->flags.store(RECF_CREATED | RECF_WRITER);
    r->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    r->thread = r->wake ? CreateThread(nullptr, 0, WriterProc, r, 0, &r->threadId) : nullptr;
    if (!r->thread) {
        NKRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        if (r->wake)
            CloseHandle(r->wake);
        DeleteCriticalSection(&r->lock);
        DeleteCriticalSection(&r->writeLock);
        delete r;
        return NK_FAILED(hr) ? hr : NK_E_OUTOFMEMORY;
    }
    *out = r;
    return NK_S_OK;
}

void CRecorder_Destroy(CRecorder* r)
{
    if (!r)
        return;
    r->flags.fetch_and(~static_cast<uint32_t>(RECF_WRITER));
    SetEvent(r->wake);
    WaitForSingleObject(r->thread, INFINITE);
    CloseHandle(r->thread);
    CloseHandle(r->wake);
    // A recording cut off by the shutdown keeps what the engine had queued, in a valid file.
    Drain(r);
    for (tRECORDTARGET* t : r->targets) {
        RecordFile_Close(t, 1);
        RecordFile_Free(t);
    }
    r->targets.clear();
    EmptyPool(r);
    DeleteCriticalSection(&r->lock);
    DeleteCriticalSection(&r->writeLock);
    delete r;
}

CRecorder* Recorder_Get() { return g_Recorder; }
void Recorder_Set(CRecorder* r) { g_Recorder = r; }

// ---- the callback ----

int32_t NKCALL Recorder_RecordCallback(tNKRECORDBLOCK* block, int32_t code, int32_t flag)
{
    CRecorder* r = g_Recorder;
    if (!r || !block)
        return 1;
    switch (code) {
    case NKREC_RESET:
        EnterCriticalSection(&r->lock);
        EmptyPool(r);
        LeaveCriticalSection(&r->lock);
        return 0;
    case NKREC_FLUSH:
        SetEvent(r->wake);
        return 1;
    case NKREC_FORMAT: {
        // The pool is made for the format at the start of a run, before any data of it.
        // Every port of the run tells its format; the pool's buffers hold a block of the widest.
        EnterCriticalSection(&r->lock);
        const bool wider = block->wfx.nBlockAlign > r->format.nBlockAlign || block->nBlockFrames != r->framesPerBlock;
        if (wider && r->queue.empty()) {
            r->format = block->wfx;
            r->framesPerBlock = block->nBlockFrames;
            EmptyPool(r);
            GrowPool(r);
        }
        r->format.nSamplesPerSec = block->wfx.nSamplesPerSec;
        r->preRollFrames = static_cast<int64_t>(g_Prefs.punchInPrePostBuffer) * block->wfx.nSamplesPerSec / 1000;
        r->nextFree = 0;
        r->lastClock = -1;
        LeaveCriticalSection(&r->lock);
        return 0;
    }
    case 55:
    case 56:
        return 0;
    case NKREC_TAPOPEN:
        if (Monitoring())
            RecordInput_CreateTap(block->nInput, &block->wfx, block->nBlockFrames);
        return g_Prefs.busBasedRecordInputMonitoring || !Monitoring() ? 1 : 0;
    case NKREC_MONITOR:
        if (Monitoring())
            RecordInput_FeedTap(block->nInput, &block->wfx, block->pSamples, block->nFrames);
        return g_Prefs.busBasedRecordInputMonitoring || !Monitoring() ? 1 : 0;
    case NKREC_TAPCLOSE:
        if (Monitoring())
            RecordInput_DestroyTap(block->nInput);
        return 0;
    case NKREC_DATA: {
        if (!flag)
            return 1;
        if (Monitoring())
            RecordInput_FeedTap(block->nInput, &block->wfx, block->pSamples, block->nFrames);
        int32_t result = Accept(r, block);
        SetEvent(r->wake);
        return result;
    }
    default:
        return 1;
    }
}

int32_t Recorder_GetRefusedBlocks() { return g_Recorder ? g_Recorder->refused.load() : 0; }
int32_t Recorder_GetDroppedBlocks() { return g_Recorder ? g_Recorder->dropped.load() : 0; }

// ---- arming ----

NKRESULT Recorder_ArmTrack(tPROJECT* project, tTRACK* track)
{
    CRecorder* r = g_Recorder;
    if (!r || !project || !track || track->nType != TRACKTYPE_AUDIO)
        return RECORDER_E_NOTARGET;
    if (r->flags.load() & RECF_RECORDING)
        return NK_E_UNEXPECTED;
    EnterCriticalSection(&r->writeLock);
    tRECORDTARGET* t = FindTarget(r, track);
    NKRESULT hr = NK_S_OK;
    if (!t || !t->fileOpen) {
        if (t) {
            RemoveTarget(r, t);
            RecordFile_Free(t);
        }
        hr = RecordFile_Arm(project, track, &t);
        if (NK_SUCCEEDED(hr)) {
            try {
                r->targets.push_back(t);
            } catch (const std::bad_alloc&) {
                RecordFile_Close(t, 1);
                RecordFile_Free(t);
                hr = NK_E_OUTOFMEMORY;
            }
        }
    }
    LeaveCriticalSection(&r->writeLock);
    if (NK_SUCCEEDED(hr)) {
        CProjectLock lock(project, 1);
        track->dwFlags |= TRKF_ARMED;
    }
    return hr;
}

NKRESULT Recorder_DisarmTrack(tTRACK* track)
{
    CRecorder* r = g_Recorder;
    if (!r || !track)
        return RECORDER_E_NOTARGET;
    if (r->flags.load() & RECF_RECORDING)
        return NK_E_UNEXPECTED;
    EnterCriticalSection(&r->writeLock);
    tRECORDTARGET* t = FindTarget(r, track);
    if (t) {
        RemoveTarget(r, t);
        RecordFile_Close(t, 1);
        RecordFile_Free(t);
    }
    LeaveCriticalSection(&r->writeLock);
    if (track->pProject) {
        CProjectLock lock(track->pProject, 1);
        track->dwFlags &= ~TRKF_ARMED;
    }
    return t ? NK_S_OK : NK_S_FALSE;
}

void Recorder_ForgetTrack(tTRACK* track)
{
    CRecorder* r = g_Recorder;
    if (!r || !track)
        return;
    // The writer may be appending to the file: the target goes under the writers' lock.
    EnterCriticalSection(&r->writeLock);
    if (tRECORDTARGET* t = FindTarget(r, track)) {
        RemoveTarget(r, t);
        RecordFile_Close(t, 1);
        RecordFile_Free(t);
    }
    LeaveCriticalSection(&r->writeLock);
}

bool Recorder_IsArmed(const tTRACK* track)
{
    CRecorder* r = g_Recorder;
    if (!r)
        return false;
    EnterCriticalSection(&r->writeLock);
    tRECORDTARGET* t = FindTarget(r, track);
    bool armed = t && t->fileOpen;
    LeaveCriticalSection(&r->writeLock);
    return armed;
}

const wchar_t* Recorder_GetTrackPath(const tTRACK* track)
{
    CRecorder* r = g_Recorder;
    if (!r)
        return L"";
    EnterCriticalSection(&r->writeLock);
    tRECORDTARGET* t = FindTarget(r, track);
    const wchar_t* path = t ? t->path : L"";
    LeaveCriticalSection(&r->writeLock);
    return path;
}

// ---- start and finish ----

namespace {

tRECORDLOOP EngineLoop()
{
    tRECORDLOOP loop = {};
    INKMixer* mixer = nullptr;
    if (SUCCEEDED(Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer))) && mixer) {
        tNKLOOPPOINT l = {};
        if (SUCCEEDED(mixer->GetLoopPoint(&l)) && l.bLoop && l.tLength > 0) {
            loop.on = 1;
            loop.start = l.tStart;
            loop.length = l.tLength;
        }
        mixer->Release();
    }
    return loop;
}

// The record clock at a timeline position of the running playback, from the latest block. A
// transport position before that block's start means the loop wrapped since: the position lies one
// loop length further on in the clock.
int64_t ClockOf(CRecorder* r, int64_t time, const tRECORDLOOP& loop)
{
    const uint32_t rate = RecordRate(r);
    const int64_t frames = FramesOf(time, rate);
    int64_t heard = 0;
    INKTransport* transport = nullptr;
    if (SUCCEEDED(Transport_QueryInternalInterface(IID_INKTransport, reinterpret_cast<void**>(&transport))) &&
        transport) {
        int64_t t = 0;
        if (SUCCEEDED(transport->GetPos(&t)))
            heard = FramesOf(t, rate);
        transport->Release();
    }
    EnterCriticalSection(&r->lock);
    int64_t clock = frames;
    if (r->lastClock >= 0) {
        clock = r->lastClock + (frames - r->lastPosition);
        if (loop.on && heard < r->lastPosition)
            clock += FramesOf(loop.length, rate);
    }
    LeaveCriticalSection(&r->lock);
    return clock;
}

// A track renamed since it was armed records into a file of its new name.
void RenameTargets(CRecorder* r, tPROJECT* project)
{
    for (size_t i = 0; i < r->targets.size(); ++i) {
        tRECORDTARGET* t = r->targets[i];
        if (!t->fileOpen || t->owner->pProject != project || RecordFile_NameMatches(t))
            continue;
        tRECORDTARGET* fresh = nullptr;
        if (NK_FAILED(RecordFile_Arm(project, t->owner, &fresh)))
            continue;
        RecordFile_Close(t, 1);
        RecordFile_Free(t);
        r->targets[i] = fresh;
    }
}

// Whether the waveforms of this recording are drawn as they arrive ("always", or "only when one
// track records"), and how each maps the timeline: a loop recording shows the pass in progress.
void ShowLiveWaveforms(CRecorder* r, const std::vector<tRECORDTARGET*>& recording)
{
    const int32_t mode = g_Prefs.pref10446;
    r->liveWaveform = mode == 2 || (mode == 1 && recording.size() == 1) ? 1 : 0;
    r->liveData.store(0);
    const uint32_t rate = RecordRate(r);
    for (tRECORDTARGET* t : recording) {
        tRECORDPEAKVIEW view = {};
        view.live = r->liveWaveform;
        view.loop = t->loopRecord && t->loopLength > 0 ? 1 : 0;
        if (view.loop) {
            // Negative when the recording began inside the loop.
            const int64_t before = t->loopStart - t->startTime;
            view.preFrames = before >= 0 ? FramesOf(before, rate) : -FramesOf(-before, rate);
            view.loopFrames = FramesOf(t->loopLength, rate);
        }
        RecordPeaks_SetView(t->peaks, view);
    }
}

NKRESULT StartRecording(CRecorder* r, tPROJECT* project, int64_t start, int64_t end, int32_t loop, bool punch)
{
    const int64_t from = start < 0 ? 0 : start;
    const int64_t length = end < 0 ? -1 : end - start;
    const tRECORDLOOP engineLoop = EngineLoop();
    // Starting at or after the loop's end does not loop the recording.
    const bool loops = loop && engineLoop.on && from < engineLoop.start + engineLoop.length;
    AudioEngine_SetRecordError(0);
    std::vector<tRECORDTARGET*> recording;
    EnterCriticalSection(&r->writeLock);
    RenameTargets(r, project);
    {
        CProjectLock lock(project, 1);
        for (tRECORDTARGET* t : r->targets) {
            // Only armed tracks of this project that are in its track list record.
            t->recordable = t->owner->pProject == project && (t->owner->dwFlags & TRKF_ARMED) &&
                            !(t->owner->dwFlags & TRKF_REMOVED);
            if (!t->recordable)
                continue;
            t->startTime = from;
            t->length = length;
            t->loopRecord = loops ? 1 : 0;
            t->wasRecording = 0;
            t->madeTakes = 0;
            t->discard = 0;
            t->recordingEvent = nullptr;
            if (!t->fileOpen)
                AudioEngine_SetRecordError(1);
            else
                recording.push_back(t);
        }
    }
    LeaveCriticalSection(&r->writeLock);
    // The events the recording fills, and later their takes and media, are one undo step.
    if (!recording.empty()) {
        CEditStep step(project, EDITKIND_RECORD);
        if (step.On()) {
            EditTx_SaveMedia(project, UNDOSAVE_MEDIAPOOL, nullptr);
            for (tRECORDTARGET* t : recording)
                (void)EditTx_SaveTrack(project, t->owner, UNDOSAVE_TRACKEVENTS, 0);
            // A split of a grouped event puts its new part into the event's groups.
            EditTx_SaveEventGroups(project);
        }
        tRECORDLOOP eventLoop = engineLoop;
        eventLoop.on = loops ? 1 : 0;
        bool changed = false;
        RecordEvents_Create(project, recording.data(), static_cast<int32_t>(recording.size()), from, length,
                            eventLoop, &changed);
        ShowLiveWaveforms(r, recording);
        if (changed)
            Project_UpdateLength(project, 0, 0);
        step.Done(changed ? NK_S_OK : NK_S_FALSE);
    }
    EnterCriticalSection(&r->writeLock);
    r->recordStartFrame = punch ? ClockOf(r, from, engineLoop) : FramesOf(from, RecordRate(r));
    EnterCriticalSection(&r->lock);
    for (int64_t& e : r->expected)
        e = r->recordStartFrame;
    r->stopFrame = INT64_MAX;
    r->flags.fetch_or(RECF_RECORDING);
    LeaveCriticalSection(&r->lock);
    LeaveCriticalSection(&r->writeLock);
    g_AppFlags |= APPF_RECORDING;
    return NK_S_OK;
}

// Closes the recording's files and gives them their takes, then arms the tracks again with new
// files. cutFrames of 0 or more keeps no more than that many frames in each file (a punch-out).
NKRESULT FinishTargets(CRecorder* r, tPROJECT* project, int rearm, int syncStop, int64_t cutFrames)
{
    std::vector<tRECORDTARGET*> done;
    NKRESULT result = NK_S_OK;
    EnterCriticalSection(&r->writeLock);
    for (tRECORDTARGET* t : r->targets) {
        if (!t->fileOpen || !t->recordable)
            continue;
        t->recordable = 0;
        if (cutFrames >= 0 && t->received > cutFrames)
            t->received = cutFrames;
        t->wasRecording = RecordFile_HasData(t) ? 1 : 0;
        RecordFile_CutAtEnd(t);
        // A recording that received nothing leaves no file.
        NKRESULT closed = RecordFile_Close(t, t->wasRecording ? 0 : 1);
        if (NK_FAILED(closed) && NK_SUCCEEDED(result))
            result = closed;
        if (t->wasRecording)
            RecordFile_PromoteWave64(t);
        done.push_back(t);
    }
    LeaveCriticalSection(&r->writeLock);
    // The user may review the files first: rename them, or throw them away.
    if (!syncStop && g_Review)
        g_Review(project, done.data(), static_cast<int32_t>(done.size()));
    bool made = false;
    for (tRECORDTARGET* t : done) {
        {
            CProjectLock lock(project, 0);
            t->recordingEvent = LiveRecordingEvent(t);
        }
        NKRESULT hr = NK_S_OK;
        if (t->discard && t->wasRecording)
            RecordTakes_Discard(project, t);
        else
            hr = RecordTakes_Make(project, t, syncStop);
        made |= t->madeTakes != 0;
        t->recordingEvent = nullptr;
        if (NK_FAILED(hr) && NK_SUCCEEDED(result))
            result = hr;
    }
    // Every target gets a new file for the next recording; the old one now belongs to its takes.
    EnterCriticalSection(&r->writeLock);
    std::vector<tTRACK*> rearmed;
    for (tRECORDTARGET* t : done) {
        if (rearm && (t->owner->dwFlags & TRKF_ARMED))
            rearmed.push_back(t->owner);
        RemoveTarget(r, t);
        RecordFile_Free(t);
    }
    LeaveCriticalSection(&r->writeLock);
    for (tTRACK* track : rearmed) {
        NKRESULT hr = Recorder_ArmTrack(project, track);
        if (NK_FAILED(hr) && NK_SUCCEEDED(result))
            result = hr;
    }
    Project_UpdateLength(project, 0, 0);
    g_AppFlags &= ~APPF_RECORDING;
    App_OrChanges(&g_PendingChanges, 0x20020);
    if (made && g_Notify.pfnFolderChanged)
        g_Notify.pfnFolderChanged(project);
    return result;
}

} // namespace

NKRESULT Recorder_Start(tPROJECT* project, int64_t start, int64_t end, int32_t loop)
{
    CRecorder* r = g_Recorder;
    if (!r)
        return RECORDER_E_NOTARGET;
    return StartRecording(r, project, start, end, loop, false);
}

NKRESULT Recorder_StartPunch(tPROJECT* project, int64_t start, int64_t end, int32_t loop)
{
    CRecorder* r = g_Recorder;
    if (!r || (r->flags.load() & RECF_RECORDING))
        return NK_S_OK;
    return StartRecording(r, project, start, end, loop, true);
}

NKRESULT Recorder_Stop(tPROJECT* project, int, int64_t position)
{
    CRecorder* r = g_Recorder;
    if (!r || !(r->flags.load() & RECF_RECORDING))
        return NK_S_OK;
    // The writer waits while the queue is written up to the punch-out and recording ends there.
    EnterCriticalSection(&r->writeLock);
    r->stopFrame = ClockOf(r, position < 0 ? 0 : position, EngineLoop());
    r->flags.fetch_and(~static_cast<uint32_t>(RECF_RECORDING));
    Drain(r, true);
    const int64_t cut = r->stopFrame > r->recordStartFrame ? r->stopFrame - r->recordStartFrame : 0;
    LeaveCriticalSection(&r->writeLock);
    NKRESULT hr = FinishTargets(r, project, 1, 1, cut);
    r->stopFrame = INT64_MAX;
    return hr;
}

bool Recorder_GrowEvents(tPROJECT* project, int64_t position)
{
    CRecorder* r = g_Recorder;
    if (!r || !(r->flags.load() & RECF_RECORDING))
        return false;
    // The targets change only on this thread: no lock is needed to read them.
    bool grown = false;
    for (tRECORDTARGET* t : r->targets) {
        if (!t->recordable || !t->recordingEvent || t->length >= 0 || t->owner->pProject != project)
            continue;
        CProjectLock lock(project, 1);
        tEVENT* e = LiveRecordingEvent(t);
        if (!e) {
            t->recordingEvent = nullptr;   // deleted while recording: the take gets an event of its own
            continue;
        }
        int64_t length = position - e->nStart;
        if (length <= e->nLength)
            continue;
        Event_SetExtent(e, nullptr, &length, 0, nullptr);
        grown = true;
    }
    return grown;
}

bool Recorder_GetLivePeaks(const tEVENT* event, tRECORDLIVEPEAKS* out)
{
    *out = tRECORDLIVEPEAKS{};
    CRecorder* r = g_Recorder;
    if (!r || !event || !(r->flags.load() & RECF_RECORDING) || !r->liveWaveform ||
        (event->dwFlags & (EVF_RECORDING | EVF_FROMRECORDING)) != (EVF_RECORDING | EVF_FROMRECORDING))
        return false;
    // The targets change only on this thread.
    for (tRECORDTARGET* t : r->targets) {
        if (!t->recordable || !t->peaks || t->owner != event->pTrack)
            continue;
        out->peaks = RecordPeaks_Query(t->peaks);
        out->format = t->format;
        out->origin = event->nStart - t->startTime;
        return true;
    }
    return false;
}

bool Recorder_NoteLiveData(tPROJECT* project)
{
    CRecorder* r = g_Recorder;
    if (!r || !project || !(r->flags.load() & RECF_RECORDING) || !r->liveData.exchange(0))
        return false;
    // The rows of the recording tracks are drawn again.
    CProjectLock lock(project, 1);
    for (tRECORDTARGET* t : r->targets)
        if (t->recordable && t->peaks && t->owner->pProject == project)
            Track_MarkChanged(project, t->owner);
    return true;
}

NKRESULT Recorder_Finish(tPROJECT* project, int rearm, int syncStop, int64_t)
{
    CRecorder* r = g_Recorder;
    if (!r || !(r->flags.load() & RECF_RECORDING))
        return NK_S_OK;
    // What the engine queued before it stopped goes to the files first.
    Drain(r);
    r->flags.fetch_and(~static_cast<uint32_t>(RECF_RECORDING));
    return FinishTargets(r, project, rearm, syncStop, -1);
}

bool Recorder_IsRecording()
{
    return g_Recorder && (g_Recorder->flags.load() & RECF_RECORDING);
}

void Recorder_SetReviewHook(PFNRECORDREVIEW review)
{
    g_Review = review;
}

void Recorder_SetNotifyHooks(const tRECORDERNOTIFY* notify)
{
    g_Notify = notify ? *notify : tRECORDERNOTIFY{};
}

void Recorder_NotePlayStart(tPROJECT*, int64_t position)
{
    CRecorder* r = g_Recorder;
    if (!r)
        return;
    r->playStartFrame = FramesOf(position < 0 ? 0 : position, RecordRate(r));
    r->flags.fetch_or(RECF_PUNCHARMED);
}

void Recorder_ClearPlayStart()
{
    if (g_Recorder)
        g_Recorder->flags.fetch_and(~static_cast<uint32_t>(RECF_PUNCHARMED));
}
