// Read-ahead lists and the prefetch worker: each audio track asks the reader for the blocks of its
// next second of media, nearest first, and keeps them listed so that they stay in the cache.
#include "audio/io/read_ahead.h"

#include <math.h>
#include <mmsystem.h>
#include <string.h>

#include <algorithm>
#include <atomic>

#include "audio/engine/engine_host.h"
#include "audio/engine/track_mix.h"
#include "audio/io/audio_reader.h"
#include "audio/mix/track_render_guard.h"
#include "framework/helpers.h"
#include "framework/mem.h"
#include "include/prefs.h"
#include "media.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/segments.h"
#include "nkengine.h"
#include "project.h"
#include "segment.h"
#include "track.h"

namespace {

// Keeps media blocks cached around the play position by holding a list of blocks for each audio
// track, and does this work on the calling thread or on a worker thread. ReadAhead_Update and the
// similar entry points choose between the two; with a worker, a command goes through its single
// posted slot and ThreadProc runs it. A scheduling pass works as mark and sweep: it clears kListed
// on the listed blocks, ReadAhead_ScheduleTrackPiece sets it again on those the new window needs
// and reads what is lacking, and blocks left unmarked are released. A list entry holds one block
// reference, given back through ReadBlock_Release when the entry is dropped.
constexpr uint32_t kListed = READOWNER_READAHEAD;
constexpr DWORD kUpdateMs = 100;
constexpr int64_t kStretchExtra = 65536;

// Null makes the entry points do the work themselves. Prefetch_Create leaves it alone;
// Prefetch_SetEngineWorker publishes the pointer with a release store, so a thread that loads it
// with acquire also sees the worker's filled fields.
std::atomic<tPREFETCHER*> g_Worker{nullptr};

// Null for a null track, a track that is not audio, or an audio track without an engine block, so
// callers need just this one test.
tTRACKENGINE* EngineOf(tTRACK* t)
{
    return t && t->nType == TRACKTYPE_AUDIO ? static_cast<tTRACKENGINE*>(t->audioState.pEngineBlock) : nullptr;
}

tREADBLOCK* BlockAt(const tNKLIST* list, int32_t i)
{
    return *static_cast<tREADBLOCK* const*>(NkList_GetItemAddress(list, i));
}

// Asked anew on each call, so a change of the preference takes effect with the next request.
bool Threaded()
{
    return g_Prefs.useThreadedReadScheduling && g_Worker.load(std::memory_order_acquire);
}

bool Busy()
{
    return g_BusyCount.load(std::memory_order_acquire) > 0;
}

// Every audio track of the project that is not held, counted as in use while it is worked on (the
// counting use: no system call per track).
template <typename F>
void ForEachTrack(tPROJECT* p, F&& f)
{
    for (int32_t i = 0; p && p->pTracks && i < p->pTracks->nCount; ++i) {
        tTRACK* t = Track_GetForRender(p->pTracks, i);
        if (!t || t->nType != TRACKTYPE_AUDIO)
            continue;
        // Lives to the end of the loop turn, so the track stays counted as in use while f runs. A
        // held track is passed over and its list stays as it was.
        CTrackRenderUse use(t);
        if (use.Held())
            continue;
        if (tTRACKENGINE* e = EngineOf(t))
            f(i, t, e);
    }
}

// ---- the worker ----

void RunCommand(const tPREFETCHCMD& c)
{
    // Calls the direct functions, not the ones that post and wait: on this thread those would wait
    // for a command that the thread itself has to run. PREFETCH_RESET has no case and does nothing
    // here; its effect is the return to phase 0 in ThreadProc.
    switch (c.nCode) {
    case PREFETCH_SCHEDULE:
        ReadAhead_Schedule(c.pRenderer, c.pProject, &c.wfx, c.dSpeed, c.nPosition, c.nStaggerBase);
        break;
    case PREFETCH_RESETLIST:
        ReadAheadList_Reset(c.ppList, c.dwOwner);
        break;
    case PREFETCH_RESETLISTSTREAM:
        ReadAheadList_ResetStream(c.ppList, c.dwOwner, c.pStream);
        break;
    case PREFETCH_CLEARALL:
        ReadAhead_ClearAll(c.pProject);
        break;
    case PREFETCH_RESTART:
        ReadAhead_Restart(c.pProject, &c.wfx, c.nPosition);
        break;
    }
}

DWORD WINAPI ThreadProc(void* param)
{
    tPREFETCHER* w = static_cast<tPREFETCHER*>(param);
    int phase = 0;   // 0 idle, 1 preroll pending, 2 prerolling
    for (bool exit = false; !exit;) {
        // A timeout drives the phases: in phase 1 it means the preroll delay has passed without a
        // new command, in phase 2 it is the next look at the pending reads. Idle, the thread
        // sleeps until a post.
        const DWORD wait = phase == 1 ? g_Prefs.audioPrerollDelayMS : phase == 2 ? g_Prefs.audioPrerollStrobeMS : INFINITE;
        const bool woken = WaitForSingleObject(w->hWake, wait) == WAIT_OBJECT_0;
        if (woken) {
            // The command is copied out under the lock and run outside it, so that posters are not
            // blocked while it works. The slot is cleared, and with it hDone, so that a later post
            // does not signal an event this command now answers for.
            EnterCriticalSection(&w->lock);
            if (w->bPosted) {
                w->current = w->posted;
                w->bPosted = 0;
                memset(&w->posted, 0, sizeof(w->posted));
            }
            LeaveCriticalSection(&w->lock);
        }
        // Stays in place after the command has run, since the timeouts of phases 1 and 2 still
        // switch on its code and the preroll still needs its format and position.
        tPREFETCHCMD& c = w->current;
        tAUDIOREADER* reader = AudioReader_GetEngineReader();
        switch (c.nCode) {
        case PREFETCH_PREROLL:
            // A new request just starts the delay again, so a quick run of requests leads to one
            // restart, at the last position. The done event is set at the end of this turn, so a
            // waiting caller is let go before the delay has run.
            if (woken) {
                phase = 1;
                break;
            }
            if (phase == 1 && reader) {
                AudioReader_Hold(reader, 1);
                // Works on the current project, because Prefetch_Request posts none.
                ReadAhead_Restart(g_CurrentProject, &c.wfx, c.nPosition);
                AudioReader_Hold(reader, 0);
                phase = 2;
            }
            // Runs in the same turn as the restart and then on each strobe. A nonzero result, or
            // no reader, ends the preroll.
            if (!reader || AudioReader_IssuePending(reader, 0)) {
                if (reader)
                    AudioReader_IssueAndWaitAll(reader, INFINITE);
                phase = 0;
            }
            break;
        case PREFETCH_SCHEDULE:
            if (woken) {
                RunCommand(c);
                // The schedule itself is done here; phase 2 only keeps calling
                // AudioReader_IssuePending at the strobe interval until it returns nonzero.
                phase = 2;
            } else if (!reader || AudioReader_IssuePending(reader, 0)) {
                phase = 0;
            }
            break;
        case PREFETCH_EXIT:
            exit = true;
            phase = 0;
            break;
        default:
            if (woken)
                RunCommand(c);
            // Any other command also cancels a preroll that was waiting or under way.
            phase = 0;
            break;
        }
        // Set only on a turn started by a post, and dropped at once: the poster closes the handle
        // as soon as it wakes, so it must not be used on a later timeout.
        if (woken && c.hDone) {
            SetEvent(c.hDone);
            c.hDone = nullptr;
        }
    }
    return 0;
}

// Posts and waits until the worker has run the command (at once without a thread).
void PostAndWait(tPREFETCHER* w, int32_t code, const WAVEFORMATEX* format, int64_t position, tPROJECT* project,
                 tNKLIST** list, uint32_t owner, tMEDIASTREAM* stream)
{
    if (!w || !w->hThread)
        return;
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!done)
        return;
    Prefetch_Post(w, code, format, position, done, project, nullptr, 0.0, 0, list, owner, stream);
    WaitForSingleObject(done, INFINITE);
    CloseHandle(done);
}

} // namespace

// Without a thread the result holds just an initialised lock, and posts to it return without
// effect because hThread is null. On failure *out stays null and what was made so far is undone.
NKRESULT Prefetch_Create(tPREFETCHER** out, int withThread)
{
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    tPREFETCHER* w = static_cast<tPREFETCHER*>(Mem_Alloc(sizeof(tPREFETCHER)));
    if (!w)
        return NK_E_OUTOFMEMORY;
    memset(w, 0, sizeof(*w));
    // Must come before CreateThread, since the new thread may enter the lock at once.
    InitializeCriticalSection(&w->lock);
    if (withThread) {
        w->hWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        w->hThread = w->hWake ? CreateThread(nullptr, 0, ThreadProc, w, 0, &w->dwThreadId) : nullptr;
        if (!w->hThread) {
            if (w->hWake)
                CloseHandle(w->hWake);
            DeleteCriticalSection(&w->lock);
            Mem_Free(w);
            return NK_E_OUTOFMEMORY;
        }
    }
    *out = w;
    return NK_S_OK;
}

void Prefetch_Destroy(tPREFETCHER** worker)
{
    if (!worker || !*worker)
        return;
    tPREFETCHER* w = *worker;
    *worker = nullptr;
    // Taken out of use before the thread is stopped, so that later requests do their work
    // directly. Another worker set in the meantime is left in place.
    if (g_Worker.load() == w)
        g_Worker.store(nullptr);
    if (w->hThread) {
        // Exit replaces a command still waiting in the slot. The lock and the wake event may go
        // only after the thread has ended, as it uses both up to its last turn.
        Prefetch_Post(w, PREFETCH_EXIT, nullptr, 0, nullptr, nullptr, nullptr, 0.0, 0, nullptr, 0, nullptr);
        WaitForSingleObject(w->hThread, INFINITE);
        CloseHandle(w->hThread);
    }
    DeleteCriticalSection(&w->lock);
    if (w->hWake)
        CloseHandle(w->hWake);
    Mem_Free(w);
}

void Prefetch_Post(tPREFETCHER* w, int32_t code, const WAVEFORMATEX* format, int64_t position, HANDLE done,
                   tPROJECT* project, tTRACKRENDERER* renderer, double speed, int32_t staggerBase, tNKLIST** list,
                   uint32_t owner, tMEDIASTREAM* stream)
{
    if (!w || !w->hThread)
        return;
    // There is one slot and no queue: the newest command wins. Posts that come before the worker
    // wakes also share one signal of the auto-reset event.
    EnterCriticalSection(&w->lock);
    // A poster waiting on a command that a newer one replaces is let go: its command will not run.
    if (w->bPosted && w->posted.hDone)
        SetEvent(w->posted.hDone);
    tPREFETCHCMD& c = w->posted;
    // Without a format the slot keeps what it had: the format of a command still pending, or zeros
    // once the worker has taken it.
    const WAVEFORMATEX keep = c.wfx;
    memset(&c, 0, sizeof(c));
    c.nCode = code;
    c.wfx = format ? *format : keep;
    c.wfx.cbSize = 0;
    c.nPosition = position;
    c.hDone = done;
    c.pProject = project;
    c.pRenderer = renderer;
    c.dSpeed = speed;
    c.nStaggerBase = staggerBase;
    c.ppList = list;
    c.dwOwner = owner;
    c.pStream = stream;
    w->bPosted = 1;
    LeaveCriticalSection(&w->lock);
    // Set after the slot is filled and the lock left, so that the woken worker finds the command
    // and need not wait for the lock.
    SetEvent(w->hWake);
}

void Prefetch_Request(tPREFETCHER* w, const WAVEFORMATEX* format, int64_t position, int wait)
{
    if (wait)
        PostAndWait(w, PREFETCH_PREROLL, format, position, nullptr, nullptr, 0, nullptr);
    else
        Prefetch_Post(w, PREFETCH_PREROLL, format, position, nullptr, nullptr, nullptr, 0.0, 0, nullptr, 0, nullptr);
}

void Prefetch_Reset(tPREFETCHER* w)
{
    PostAndWait(w, PREFETCH_RESET, nullptr, 0, nullptr, nullptr, 0, nullptr);
}

// Does not wait, so the project must stay valid until the worker has run the command or a newer
// one has replaced it.
void Prefetch_PostSchedule(tPREFETCHER* w, tTRACKRENDERER* renderer, tPROJECT* project, const WAVEFORMATEX* format,
                           double speed, int64_t position, int32_t staggerBase)
{
    Prefetch_Post(w, PREFETCH_SCHEDULE, format, position, nullptr, project, renderer, speed, staggerBase, nullptr, 0,
                  nullptr);
}

// Passes the address of the caller's list pointer, because the reset may create the list and store
// it there.
void Prefetch_ResetList(tPREFETCHER* w, tNKLIST** list, uint32_t owner)
{
    PostAndWait(w, PREFETCH_RESETLIST, nullptr, 0, nullptr, list, owner, nullptr);
}

void Prefetch_ResetListStream(tPREFETCHER* w, tNKLIST** list, uint32_t owner, tMEDIASTREAM* stream)
{
    PostAndWait(w, PREFETCH_RESETLISTSTREAM, nullptr, 0, nullptr, list, owner, stream);
}

void Prefetch_ClearAll(tPREFETCHER* w, tPROJECT* project)
{
    PostAndWait(w, PREFETCH_CLEARALL, nullptr, 0, project, nullptr, 0, nullptr);
}

void Prefetch_RestartAt(tPREFETCHER* w, tPROJECT* project, const WAVEFORMATEX* format, int64_t position)
{
    PostAndWait(w, PREFETCH_RESTART, format, position, project, nullptr, 0, nullptr);
}

tPREFETCHER* Prefetch_GetEngineWorker()
{
    return g_Worker.load(std::memory_order_acquire);
}

void Prefetch_SetEngineWorker(tPREFETCHER* worker)
{
    g_Worker.store(worker, std::memory_order_release);
}

// ---- read-ahead ----

void ReadAhead_Update(tTRACKRENDERER* r, tPROJECT* p, const WAVEFORMATEX* format, double speed, int64_t position,
                      int32_t staggerBase)
{
    if (!r || !format)
        return;
    // The unsigned difference holds across the wrap of timeGetTime: last 0xFFFFFFF0 and now 0x10
    // give 32 ms, still under kUpdateMs.
    const DWORD now = timeGetTime();
    if (r->dwLastSchedule && now - r->dwLastSchedule < kUpdateMs)
        return;
    // Zero means no time limit for the next call, which is what a busy engine gets. A clock that
    // really reads 0 is therefore stored as 1.
    r->dwLastSchedule = Busy() ? 0 : (now ? now : 1);
    if (Threaded())
        Prefetch_PostSchedule(g_Worker.load(), r, p, format, speed, position, staggerBase);
    else
        ReadAhead_Schedule(r, p, format, speed, position, staggerBase);
}

void ReadAhead_RestartAt(tPROJECT* p, const WAVEFORMATEX* format, int64_t position)
{
    if (Threaded())
        Prefetch_RestartAt(g_Worker.load(), p, format, position);
    else
        ReadAhead_Restart(p, format, position);
}

void ReadAhead_ClearAllTracks(tPROJECT* p)
{
    if (Threaded())
        Prefetch_ClearAll(g_Worker.load(), p);
    else
        ReadAhead_ClearAll(p);
}

void ReadAhead_ResetTrackList(tNKLIST** list, uint32_t owner)
{
    if (Threaded())
        Prefetch_ResetList(g_Worker.load(), list, owner);
    else
        ReadAheadList_Reset(list, owner);
}

void ReadAhead_ResetTrackListStream(tNKLIST** list, uint32_t owner, tMEDIASTREAM* stream)
{
    if (Threaded())
        Prefetch_ResetListStream(g_Worker.load(), list, owner, stream);
    else
        ReadAheadList_ResetStream(list, owner, stream);
}

void TrackAudio_ResetReadAheadStream(tTRACK* t, tMEDIASTREAM* stream)
{
    if (tTRACKENGINE* e = EngineOf(t))
        ReadAhead_ResetTrackListStream(&e->pReadAhead, kListed, stream);
}

void Track_DestroyReadAheadList(tTRACK* t)
{
    tTRACKENGINE* e = EngineOf(t);
    if (!e || !e->pReadAhead)
        return;
    // With the kept bits cleared first, the drop finds no block to keep and releases them all, so
    // the list is empty when it is destroyed.
    ReadAheadList_ClearBits(e->pReadAhead, READOWNER_KEPT);
    ReadAheadList_DropUnowned(e->pReadAhead, READOWNER_KEPT);
    NkList_Destroy(e->pReadAhead);
    e->pReadAhead = nullptr;
}

// True only when every output checked is silent: the effect sends, buses 1 and up, then output 0.
// The first one that is not ends the search. Without a mixer the stereo type is assumed, and a
// track without a project counts as inaudible.
bool TrackAudio_IsInaudible(tTRACK* t)
{
    if (!t || !t->pProject)
        return true;
    int32_t type = NKMIXER_STEREO;
    INKMixer* mixer = nullptr;
    if (SUCCEEDED(Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer))) && mixer) {
        type = mixer->GetMixerType();
        mixer->Release();
    }
    const int fx = BusModel_GetFxCount(t->pProject);
    for (int32_t i = 0; i < fx; ++i)
        if (!TrackMix_IsOutputSilent(t, HOSTMSG_FXSEND, type, 3, i))
            return false;
    const int32_t buses = BusModel_GetBusCount(t->pProject);
    for (int32_t i = 1; i <= buses; ++i)
        if (!TrackMix_IsOutputSilent(t, HOSTMSG_TRACKBLOCK, type, 3, i))
            return false;
    const uint32_t masks51[3] = {0x3, 0x30, 0xC};
    // Output 0 is tested once per channel mask in 5.1, and with the first mask alone otherwise.
    const int groups = type == NKMIXER_51 ? 3 : 1;
    for (int g = 0; g < groups; ++g)
        if (!TrackMix_IsOutputSilent(t, HOSTMSG_TRACKBLOCK, type, masks51[g], 0))
            return false;
    return true;
}

// Lists the blocks that the timeline frames a to b need, at the format's rate. r0 and r1 are the
// signed distances from the play position at the two ends; the deadline of a block is the absolute
// value interpolated between them, so nearer blocks get smaller ones.
void ReadAhead_ScheduleTrackPiece(const WAVEFORMATEX* format, tTRACK* t, int64_t a, int64_t b, double r0, double r1,
                                  int reverse)
{
    tTRACKENGINE* e = EngineOf(t);
    tAUDIOREADER* reader = AudioReader_GetEngineReader();
    if (!e || !reader || !format || !format->nSamplesPerSec || b <= a)
        return;
    const uint32_t rate = format->nSamplesPerSec;
    const int64_t ta = Time_FromSampleCount(a, rate), tb = Time_FromSampleCount(b, rate);
    const int32_t count = Track_GetSegmentCount(t);
    int32_t n = count > 0 ? Track_FindSegmentAt(t, ta) : -1;
    if (n < 0)
        return;
    // Steps back to a segment that starts at or before the piece, or to the first one.
    while (n > 0 && Track_GetSegment(t, n)->nStart > ta)
        --n;
    if (Track_GetSegment(t, n)->nStart > tb)
        return;
    // The walk starts at the first segment when the piece begins before it.
    int64_t s = std::max(Track_GetSegment(t, n)->nStart, ta);
    // From r0 = -4800 to r1 = 48000, a time halfway through the piece gives 21600.
    auto v = [&](int64_t time) { return r0 + static_cast<double>(time - ta) / static_cast<double>(tb - ta) * (r1 - r0); };
    for (; n < count && s < tb; ++n) {
        const tSEGMENT* seg = Track_GetSegment(t, n);
        // A segment at the sentinel is no real one and ends the walk; as a next segment it lets
        // the current one reach to the end of the piece.
        if (seg->nStart >= SEGMENT_SENTINEL)
            break;
        const tSEGMENT* next = n + 1 < count ? Track_GetSegment(t, n + 1) : nullptr;
        const int64_t end = next && next->nStart < SEGMENT_SENTINEL ? std::min(next->nStart, tb) : tb;
        if (end <= s)
            continue;
        const double vs = v(s), ve = v(end);
        for (const tSEGSLOT* slot : {seg->pSlotA, seg->pSlotB}) {
            tMEDIASTREAM* stream = slot->pStream;
            if ((slot->dwFlags & (SEGF_EVENT40000 | SEGF_OFFLINE)) || !stream || !stream->audio.pFormat ||
                !stream->audio.pInterface)
                continue;
            const WAVEFORMATEX* sf = stream->audio.pFormat;
            const int64_t length = stream->audio.nSampleCount;
            if (length <= 0 || !sf->nSamplesPerSec || !sf->nBlockAlign)
                continue;
            // The frames the slot's chain reads: its source start, then the timeline at the slot's speed
            // (varispeed: pitch times rate; rate only when the pitch is locked).
            const bool rateOnly = (slot->dwFlags & SEGF_LOCKPITCH) != 0;
            // Hides the sample rate of the same name above: from here to the end of the slot this
            // is the playback rate, with zero or less read as 1.
            const double rate = slot->dRate > 0 ? slot->dRate : 1.0;
            // Pitch is in semitones: rate 1 and pitch 12 give 2, so one second of timeline reads
            // two seconds of source. With the pitch locked the same slot gives 1.
            const double m = rateOnly ? rate : rate * (slot->dPitch != 0.0 ? pow(2.0, slot->dPitch / 12.0) : 1.0);
            auto mediaFrame = [&](int64_t time) {
                const double inMedia = static_cast<double>(time - slot->nEventStart) * m;
                return Time_ToSampleCount(slot->nSourceStart + static_cast<int64_t>(inMedia), sf->nSamplesPerSec);
            };
            int64_t from = mediaFrame(s), to = mediaFrame(end);
            if (!rateOnly) {
                // A stretched entry reads a little more on the side it plays towards.
                if (reverse)
                    from -= kStretchExtra;
                else
                    to += kStretchExtra;
            }
            // At least 1, as it is a divisor below.
            const int64_t block = std::max<int64_t>(1, AudioReader_GetBlockSize(reader) / sf->nBlockAlign);
            // Starts on a block boundary: with blocks of 1000 frames, 2500 becomes 2000, and 1000
            // in reverse. A start before the source is then raised to 0.
            from -= from % block;
            if (reverse)
                from -= block;
            if (from < 0)
                from = 0;
            // A looped slot may run past the source's length; the frames are folded back below, so
            // only an unlooped one is cut at the end.
            const bool looped = (slot->dwFlags & SEGF_LOOP) != 0;
            if (!looped)
                to = std::min(to, length);
            if (from >= to)
                continue;
            for (int64_t f = from; f < to;) {
                const double share = static_cast<double>(f - from) / static_cast<double>(to - from);
                // The cap keeps the value within 32 bits before the cast.
                const uint32_t deadline = static_cast<uint32_t>(std::min(fabs(share * (ve - vs) + vs), 4.0e9));
                const int64_t asked = looped ? f % length : f;
                // A block already listed is marked again and costs no request; only a gap goes to
                // the reader.
                const int64_t covered = ReadAheadList_FindCovering(e->pReadAhead, stream, asked, deadline);
                int64_t blockEnd = covered;
                if (covered < 0) {
                    tREADREQUEST q = {kListed, reader, stream, READKIND_DIRECT, asked, deadline, nullptr};
                    tREADBLOCK* got = AudioReader_FindOrRead(q);
                    if (!got)
                        break;
                    // Taken before the block is handed on, since AddFront releases it when it
                    // cannot be listed.
                    blockEnd = got->nFirstFrame + got->nFrames;
                    // The reader's block comes with a reference: the list takes it over, or it is
                    // given back if the list already holds the block, so that one entry never owns
                    // two.
                    if (ReadAheadList_Contains(e->pReadAhead, kListed, got))
                        ReadBlock_Release(got);
                    else
                        ReadAheadList_AddFront(e->pReadAhead, kListed, got);
                }
                if (blockEnd <= asked)
                    break;   // a block that covers nothing ends the entry
                // A looped source is stepped only to its end, so the next turn asks for frame 0:
                // with length 1000, frame 900 and a block ending at 1024, f moves by 100 to 1000,
                // which folds to 0.
                f += (looped ? std::min(blockEnd, length) : blockEnd) - asked;
            }
        }
        s = end;
    }
}

// The renderer is not used, which lets ReadAhead_Restart pass null.
void ReadAhead_Schedule(tTRACKRENDERER*, tPROJECT* p, const WAVEFORMATEX* format, double speed, int64_t position,
                        int32_t staggerBase)
{
    tAUDIOREADER* reader = AudioReader_GetEngineReader();
    tENGINESTATE* state = AudioEngine_GetState();
    if (!p || !p->pTracks || !format || !format->nSamplesPerSec || !reader)
        return;
    const uint32_t rate = format->nSamplesPerSec;
    // The mark phase. No block is released yet, so those that the new window shares with the old
    // one stay listed and are not read again.
    ForEachTrack(p, [](int32_t, tTRACK*, tTRACKENGINE* e) { ReadAheadList_ClearBits(e->pReadAhead, kListed); });
    const int64_t engineTime = state ? state->nEngineTime : 0;
    // Engine time is in 100-ns units: 5,000,000 at 48000 Hz gives 24000 frames.
    const int64_t span = static_cast<int64_t>(floor(static_cast<double>(engineTime) * 1e-7 * rate + 0.5));
    const int32_t tracks = p->pTracks->nCount;
    tNKLOOPPOINT loop = {};
    if (state)
        loop = state->loop;
    ForEachTrack(p, [&](int32_t i, tTRACK* t, tTRACKENGINE* e) {
        // Nothing is marked again for a silent track, so the final pass empties its list.
        if (TrackAudio_IsInaudible(t)) {
            e->bReadAheadSilent = 1;
            return;
        }
        e->bReadAheadSilent = 0;
        // On a null pointer the reset creates the list.
        if (!e->pReadAhead)
            ReadAheadList_Reset(&e->pReadAhead, kListed);
        // Lengthens each track's window by a different amount: with four tracks and a span of
        // 24000, track 0 gets 24000 frames on top of the base and track 3 gets 6000.
        const int64_t stagger = staggerBase + (tracks - i) * span / (tracks > 0 ? tracks : 1);
        // Slow playback reads as far as normal speed does; faster playback reads further in
        // proportion. At 48000 Hz and speed 2, m is 96 frames per millisecond.
        const double sp = std::max(fabs(speed), 1.0);
        const double m = sp * rate * 0.001;
        const uint32_t ahead = Busy() ? g_Prefs.engineRenderingReadAheadMilliseconds : g_Prefs.engineReadAheadMilliseconds;
        const uint32_t behindMs = g_Prefs.engineReadBehindMilliseconds;
        // The part of the window that lies earlier on the timeline. Played backwards, that is the
        // side still to come, so it gets the read-ahead time.
        const int64_t behind = static_cast<int64_t>(m * (speed >= 0 ? behindMs : ahead));
        int64_t start = e->nLatency - behind + position;
        const int64_t length = static_cast<int64_t>(m * (behindMs + ahead)) + stagger;
        AudioReader_Hold(reader, 1);
        // Covers the window in pieces, split where the playback loop turns back. A piece of no
        // length must end it, as done would no longer grow.
        for (int64_t done = 0, remaining = length; done < length;) {
            const int64_t at = NKMixer_AdjustforLoop(&loop, start);
            const int64_t delta = at - start;
            remaining = NKMixer_BoundbyLoop(&loop, at, static_cast<int32_t>(std::min<int64_t>(remaining, 0x7FFFFFFF)));
            if (remaining <= 0)
                break;
            // The distances count from the play position, where done equals behind: a window with
            // 4800 frames behind starts at -4800 and passes through 0 there.
            ReadAhead_ScheduleTrackPiece(format, t, position + delta, at + remaining,
                                         static_cast<double>(done - behind), static_cast<double>(done + remaining - behind),
                                         speed < 0);
            start = at + remaining;
            done += remaining;
            remaining = length - done;
        }
        AudioReader_Hold(reader, 0);
        e->nReadAheadMark = position + stagger;
    });
    // The sweep: runs after all tracks are marked and releases the blocks that no longer carry
    // kListed.
    ForEachTrack(p, [](int32_t, tTRACK*, tTRACKENGINE* e) { ReadAheadList_DropUnowned(e->pReadAhead, kListed); });
    AudioReader_IssuePending(reader, 0);
}

// Also creates the lists that do not exist yet, through the reset.
void ReadAhead_ClearAll(tPROJECT* p)
{
    ForEachTrack(p, [](int32_t, tTRACK*, tTRACKENGINE* e) {
        e->nReadAheadMark = 0;
        ReadAheadList_Reset(&e->pReadAhead, kListed);
    });
}

void ReadAhead_Restart(tPROJECT* p, const WAVEFORMATEX* format, int64_t position)
{
    ReadAhead_ClearAll(p);
    ReadAhead_Schedule(nullptr, p, format, 1.0, position, READAHEAD_STAGGER_BASE);
}

// ---- lists ----

int ReadAheadList_Contains(tNKLIST* list, uint32_t bits, tREADBLOCK* block)
{
    if (!list || !block)
        return 0;
    if (NkList_FindSpecificItemRange(list, 0, -1, block) < 0)
        return 0;
    // Marks the block as wanted as well as finding it, so that the next sweep keeps it.
    block->dwOwner |= bits & READOWNER_KEPT;
    return 1;
}

// Returns the frame after the covering block, or -1. A hit has side effects: the block is marked
// for the sweep and its deadline is lowered if this use is nearer, never raised.
int64_t ReadAheadList_FindCovering(tNKLIST* list, tMEDIASTREAM* stream, int64_t frame, uint32_t deadline)
{
    for (int32_t i = 0; list && i < list->nCount; ++i) {
        tREADBLOCK* b = BlockAt(list, i);
        if (b && b->pStream == stream && b->nStreamId == stream->nStreamId && frame >= b->nFirstFrame &&
            frame < b->nFirstFrame + b->nFrames) {
            if (deadline < b->dwDeadline)
                b->dwDeadline = deadline;
            b->dwOwner |= kListed;
            return b->nFirstFrame + b->nFrames;
        }
    }
    return -1;
}

// Takes over the caller's reference in every case: without a list, or when the insert fails, it is
// released here, so the caller must not release the block again.
void ReadAheadList_AddFront(tNKLIST* list, uint32_t bits, tREADBLOCK* block)
{
    if (!block)
        return;
    if (!list || NkList_InsertList(list, 0, &block, 1) < 0) {
        ReadBlock_Release(block);
        return;
    }
    block->dwOwner |= bits & READOWNER_KEPT;
}

void ReadAheadList_ClearBits(tNKLIST* list, uint32_t bits)
{
    for (int32_t i = 0; list && i < list->nCount; ++i)
        if (tREADBLOCK* b = BlockAt(list, i))
            b->dwOwner &= ~(bits & READOWNER_KEPT);
}

void ReadAheadList_ClearBitsOfStream(tNKLIST* list, uint32_t bits, tMEDIASTREAM* stream)
{
    for (int32_t i = 0; list && i < list->nCount; ++i)
        if (tREADBLOCK* b = BlockAt(list, i); b && b->pStream == stream)
            b->dwOwner &= ~(bits & READOWNER_KEPT);
}

// A block stays only if it has all of the asked kept bits; null entries go too. If bits holds no
// kept bit, every block stays.
void ReadAheadList_DropUnowned(tNKLIST* list, uint32_t bits)
{
    // Runs from the end, so that a deletion does not shift entries still to be looked at.
    for (int32_t i = list ? list->nCount - 1 : -1; i >= 0; --i) {
        tREADBLOCK* b = BlockAt(list, i);
        if (b && (b->dwOwner & bits & READOWNER_KEPT) == (bits & READOWNER_KEPT))
            continue;
        // The entry goes before the reference does, so the list never holds a released block.
        NkList_DeleteList(list, i, 1, 0);
        if (b)
            ReadBlock_Release(b);
    }
}

void ReadAheadList_Reset(tNKLIST** list, uint32_t bits)
{
    if (!list)
        return;
    if (!*list) {
        NkList_CreateExZ(list, 4, 16, 16, NKLIST_NOSHRINK, 0, nullptr, nullptr);
        return;
    }
    ReadAheadList_ClearBits(*list, bits);
    ReadAheadList_DropUnowned(*list, bits);
}

// Blocks of other streams stay as long as they still carry the bits; those that had lost them
// already are dropped along with the stream's.
void ReadAheadList_ResetStream(tNKLIST** list, uint32_t bits, tMEDIASTREAM* stream)
{
    if (!list)
        return;
    if (!*list) {
        NkList_CreateExZ(list, 4, 16, 16, NKLIST_NOSHRINK, 0, nullptr, nullptr);
        return;
    }
    ReadAheadList_ClearBitsOfStream(*list, bits, stream);
    ReadAheadList_DropUnowned(*list, bits);
}
