// The asynchronous media reader.
#include "audio/io/audio_reader.h"

#include <objbase.h>
#include <string.h>

#include <new>

#include "framework/mem.h"
#include "media/media.h"
#include "model/app_state.h"
#include "nkaudio.h"
#include "nkfileio.h"
#include "nkfinite.h"
#include "prefs.h"
#include "project.h"

namespace {

// Direct reads start at a multiple of this file offset, and their lengths are rounded up to it.
constexpr uint32_t kSector = 2048;
// The lower bound of a block's size and also its step: sizes are whole multiples of it, hence
// whole sectors, so rounding a read up to a sector never needs more room than a full buffer has.
constexpr uint32_t kMinBlock = 4096;
constexpr uint32_t kMaxBlock = 1048576;
// The limit for a wait on a slot while g_BusyCount is 0; LongWait waits without limit otherwise.
constexpr DWORD kSlotWaitMs = 10000;
// The thread queue's exit request carries this block.
tREADBLOCK* const kExitMarker = reinterpret_cast<tREADBLOCK*>(static_cast<uintptr_t>(1));

// The reader that AudioStreamReader_Read and GetReadsInFlight use. It is a plain pointer without
// ownership; AudioReader_Destroy clears it if it still names the reader being destroyed.
std::atomic<tAUDIOREADER*> g_EngineReader{nullptr};

// Gives 0 for a null stream or one without a format. Callers divide by this value, so they must
// turn 0 away first, as FindOrRead does.
inline uint32_t FrameSize(const tMEDIASTREAM* s)
{
    return s && s->audio.pFormat ? s->audio.pFormat->nBlockAlign : 0;
}

// Headers lie READBLOCK_HEADER_BYTES apart, not sizeof(tREADBLOCK), in an allocation separate from
// the sample buffers.
inline tREADBLOCK* BlockAt(uint8_t* headers, uint32_t i)
{
    return reinterpret_cast<tREADBLOCK*>(headers + static_cast<size_t>(i) * READBLOCK_HEADER_BYTES);
}

// Clears a block from its reference count onward.
void ClearBlock(tREADBLOCK* b)
{
    // The buffer pointer, its size, the owning reader and bTouched are left alone, since they
    // belong to the block for its whole life. A file handle or slot still held here would be lost,
    // so UnWait or RetireSlot has to run first.
    b->nRef.store(0, std::memory_order_relaxed);
    b->pStream = nullptr;
    b->nStreamId = 0;
    b->dwDeadline = READER_NO_DEADLINE;
    // A direct read may have moved pData past the bytes in front of the first whole frame; it goes
    // back to the buffer's start.
    b->pData = b->pBuffer;
    b->nFirstFrame = 0;
    b->cbData = 0;
    b->nFrames = 0;
    b->hrResult = 0;
    b->dwState = 0;
    b->dwOwner = 0;
    b->pSlot.store(nullptr, std::memory_order_relaxed);
    b->hFile = nullptr;
    b->nDataOffset = 0;
    b->nDataBytes = 0;
    memset(&b->ov, 0, sizeof(b->ov));
}

// Makes the pages of a block's buffer before its first read. A file read straight into memory that
// was never touched costs several times the read itself (under Wine some 16 us a page against 3 to
// touch it first): the first pass over a project's media would pay it for every block.
void TouchBuffer(tREADBLOCK* b)
{
    // ClearBlock keeps this flag, so a recycled block does not pay for the touching again.
    if (b->bTouched)
        return;
    // The volatile pointer keeps the writes from being optimised away. One byte in each 4096 is
    // enough to make the page exist.
    volatile uint8_t* p = b->pBuffer;
    for (uint32_t at = 0; at < b->cbBuffer; at += 4096)
        p[at] = 0;
    b->bTouched = 1;
}

void ReleaseFile(tREADBLOCK* b, INkAudioStream* audio)
{
    // A handle that came from GetFileAccess goes back through the stream's interface. CloseHandle
    // is the way out when no interface can be had. Clearing hFile makes a second call harmless.
    if (!b->hFile)
        return;
    if (audio)
        audio->ReleaseFileHandle(b->hFile);
    else
        CloseHandle(b->hFile);
    b->hFile = nullptr;
}

// A waiting block gives back its file handle and leaves the waiting state.
void UnWait(tAUDIOREADER* r, tREADBLOCK* b)
{
    // Does nothing for a block that is not waiting, so callers need not test first. It must come
    // before ClearBlock, which wipes the stream and handle it needs.
    if (!(b->dwState & READBLOCK_WAITING))
        return;
    INkAudioStream* audio = nullptr;
    if (b->hFile && SUCCEEDED(Stream_GetAudioInterface(b->pStream, &audio))) {
        ReleaseFile(b, audio);
        audio->Release();
    } else {
        ReleaseFile(b, nullptr);
    }
    b->dwState &= ~READBLOCK_WAITING;
    // nWaiting has to equal the number of blocks with the waiting flag: PickNext stops its walk of
    // the cache by it, and IssuePending reports from it whether anything is left to start.
    r->nWaiting.fetch_sub(1, std::memory_order_acq_rel);
}

// The slot goes back to the free slots: its file handle and interface released, its event reset.
void RetireSlot(tREADBLOCK* b)
{
    // The exchange lets one caller alone take the slot; a second call for the same block finds
    // null and leaves, so nInFlight drops once for each read.
    tREADSLOT* s = b->pSlot.exchange(nullptr, std::memory_order_acq_rel);
    if (!s)
        return;
    tAUDIOREADER* r = b->pReader;
    // The file handle goes first, because giving it back needs the interface that is released
    // next.
    ReleaseFile(b, s->pAudio);
    if (s->pAudio)
        s->pAudio->Release();
    s->pAudio = nullptr;
    s->pBlock = nullptr;
    // The events are manual-reset. A slot put back with its event still set would make WaitAnySlot
    // return at once for a read that is not there.
    ResetEvent(s->hEvent);
    NkQueueInsert(&r->freeSlots, s);
    r->nInFlight.fetch_sub(1, std::memory_order_acq_rel);
}

// Reads that failed in part or whole, since the program started.
std::atomic<LONG> g_damagedReads{0};

// Float samples that are not finite, set to 0 as they were read.
std::atomic<LONG> g_clearedSamples{0};

// Silences the buffer from the bytes actually read to its end. After a short read the block still
// claims its planned frames, and without this they would hold data of the buffer's former use.
void ZeroTail(tREADBLOCK* b, DWORD got)
{
    if (got < b->cbBuffer)
        memset(b->pBuffer + got, 0, b->cbBuffer - got);
}

// A float file's NaN or infinity would poison every mix, filter and meter after it: such samples
// become silence here, before anything reads the block.
void ClearNonFinite(tREADBLOCK* b)
{
    // Needs pStream, nFrames and pData to be final, so it runs after the read and before the block
    // is reported ready. Integer formats leave early, since they cannot hold such values.
    const WAVEFORMATEX* f = b->pStream ? b->pStream->audio.pFormat : nullptr;
    if (!f || b->nFrames <= 0 || !b->pData)
        return;
    const int32_t type = NkAudio_GetSampleType(f);
    if (type != NKSAMPLE_F32 && type != NKSAMPLE_F64)
        return;
    const uint64_t bytes = static_cast<uint64_t>(b->nFrames) * f->nBlockAlign;
    // Frames that would reach beyond the buffer are not scanned at all.
    if (b->pData + bytes > b->pBuffer + b->cbBuffer)
        return;
    // The count covers the samples of all channels: 1024 frames of stereo 32-bit float are 8192
    // bytes, so 2048 samples.
    const int32_t cleared =
        type == NKSAMPLE_F32 ? NkAudio_ZeroNonFinite(reinterpret_cast<float*>(b->pData), static_cast<int32_t>(bytes / 4))
                             : NkAudio_ZeroNonFinite64(reinterpret_cast<double*>(b->pData), static_cast<int32_t>(bytes / 8));
    if (cleared)
        g_clearedSamples.fetch_add(cleared, std::memory_order_relaxed);
}

// A read through the stream's interface into the block: results 1 and "past the end" count as
// success; nothing read gives a whole block of silence.
NKRESULT ReadThroughInterface(tREADBLOCK* b, INkAudioStream* audio)
{
    // A null interface takes the same path as a read that gave nothing: the block becomes silence,
    // the damage is counted and 0 is returned.
    int32_t got = 0;
    NKRESULT hr = audio ? audio->ReadSamples(b->nFirstFrame, b->pData, b->nFrames, &got) : READER_E_NOINTERFACE;
    if (hr == 1 || hr == READER_S_PASTEND)
        hr = 0;
    // Reached when the whole read failed without giving a frame. A single-frame block cannot be
    // halved and goes to the plain silence below.
    if (hr < 0 && got <= 0 && audio && b->nFrames > 1) {
        // A damaged stretch: the frames before it still play, silence from it on, and it is counted.
        int32_t good = 0, bad = b->nFrames;
        // Halving with the rule that a read of `good` frames succeeded (or good is 0) and one of
        // `bad` frames failed. With 8 frames and frame 5 damaged, 4 succeeds, 6 fails and 5
        // succeeds, which leaves good at 5: frames 0 to 4 play.
        while (bad - good > 1) {
            const int32_t mid = good + (bad - good) / 2;
            int32_t n = 0;
            if (audio->ReadSamples(b->nFirstFrame, b->pData, mid, &n) >= 0 && n == mid)
                good = mid;
            else
                bad = mid;
        }
        // The last probe may have been a longer, failing one that wrote into the buffer, so the
        // good part is read once more. If that fails too, the whole block becomes silence.
        int32_t n = 0;
        if (good > 0 && (audio->ReadSamples(b->nFirstFrame, b->pData, good, &n) < 0 || n != good))
            good = 0;
        const uint32_t fs = FrameSize(b->pStream);
        // nFrames keeps its full length, so the damaged stretch counts as cached and is not read
        // again for each request.
        memset(b->pData + static_cast<size_t>(good) * fs, 0, static_cast<size_t>(b->nFrames - good) * fs);
        g_damagedReads.fetch_add(1, std::memory_order_relaxed);
        ClearNonFinite(b);
        return 0;
    }
    // No frames and no error is also silence, but it is not counted as damage. The planned frame
    // count stays here too.
    if (got <= 0) {
        if (hr < 0)
            g_damagedReads.fetch_add(1, std::memory_order_relaxed);
        memset(b->pBuffer, 0, b->cbBuffer);
        return 0;
    }
    uint32_t fs = FrameSize(b->pStream);
    // A short read shrinks the block to what was delivered; a lookup for a later frame then misses
    // this block and starts a read of its own.
    b->nFrames = got;
    b->cbData = static_cast<uint32_t>(got) * fs;
    ClearNonFinite(b);
    return hr;
}

void HandleSignalled(tAUDIOREADER* r, DWORD index)
{
    if (index >= r->nSlots)
        return;
    // The slot is examined under the cache queue's lock so that no other thread retires it
    // meanwhile. ReadBlock_IsReady takes the same lock again, so the lock must allow nesting.
    tREADSLOT* s = &r->slots[index];
    NkQueueLock(&r->cacheQueue);
    // ReadBlock_IsReady does the finishing work and retires the slot. An event without a block is
    // a late signal and is reset, or it would end the next wait too.
    if (s->pBlock)
        ReadBlock_IsReady(s->pBlock);
    else
        ResetEvent(s->hEvent);
    NkQueueUnlock(&r->cacheQueue);
}

// Waits up to the time for one slot event and handles it; false when none was signalled.
bool WaitAnySlot(tAUDIOREADER* r, DWORD ms)
{
    if (!r->nSlots)
        return false;
    // The wait covers free slots as well, whose events are kept reset. If several are set, the
    // lowest index is handled now and the others stay set for the next call.
    DWORD w = WaitForMultipleObjects(r->nSlots, r->waitSet, FALSE, ms);
    if (w >= WAIT_OBJECT_0 && w < WAIT_OBJECT_0 + r->nSlots) {
        HandleSignalled(r, w - WAIT_OBJECT_0);
        return true;
    }
    return false;
}

// Retires every slot whose read has finished, without waiting and without a system call for the
// reads still running (the overlapped record tells).
void PollSlots(tAUDIOREADER* r)
{
    for (uint32_t i = 0; i < r->nSlots; ++i) {
        tREADSLOT* s = &r->slots[i];
        tREADBLOCK* b = s->pBlock;
        if (!b)
            continue;
        // A read given to the thread leaves the block's own overlapped record unused, so bDone
        // tells its state; for a read started by StartDirect the record does.
        bool finished = s->bQueuedToThread.load(std::memory_order_acquire)
                            ? s->bDone.load(std::memory_order_acquire) != 0
                            : HasOverlappedIoCompleted(&b->ov);
        if (finished)
            ReadBlock_IsReady(b);
    }
}

DWORD LongWait()
{
    // While g_BusyCount is not 0 a slow read is waited for without limit; otherwise a caller gives
    // up after kSlotWaitMs.
    return g_BusyCount ? INFINITE : kSlotWaitMs;
}

// Binds a free slot to the block for the reader thread (waiting for one when none is free).
NKRESULT QueueToThread(tAUDIOREADER* r, tREADBLOCK* b, INkAudioStream* audio)
{
    tREADSLOT* s;
    // WaitAnySlot retires the finished read, which puts its slot into the free queue for the next
    // turn of the loop. A timed wait that ends without a signal gives up; an unlimited one goes
    // round again.
    while (!(s = static_cast<tREADSLOT*>(NkQueueRemove(&r->freeSlots, 0)))) {
        DWORD ms = LongWait();
        if (!WaitAnySlot(r, ms) && ms != INFINITE)
            return READER_E_NOSLOT;
    }
    r->nInFlight.fetch_add(1, std::memory_order_acq_rel);
    s->bQueuedToThread.store(1, std::memory_order_relaxed);
    s->bDone.store(0, std::memory_order_relaxed);
    s->pBlock = b;
    // The slot keeps a reference of its own until RetireSlot, as the caller releases its interface
    // as soon as this returns.
    audio->AddRef();
    s->pAudio = audio;
    ResetEvent(s->hEvent);
    b->ov.hEvent = s->hEvent;
    // A null file handle is what makes PerformRead go through the interface instead of reading the
    // file.
    b->hFile = nullptr;
    // The slot is in place before the block enters the cache: a block with neither a slot nor the
    // waiting flag counts as ready, and its buffer is still empty here.
    b->pSlot.store(s, std::memory_order_release);
    NkQueueInsert(&r->threadQueue, s);
    return 1;
}

// Sets the block up for a direct read of the file: 1 to be started, 0 a complete block of silence.
NKRESULT PrepareDirect(tREADBLOCK* b, int64_t frame, uint32_t align)
{
    // D is where the samples begin in the file, S their length in bytes and A the frame size. With
    // D = 44, A = 6 and frame 1000, the frame lies at byte 6044; its sector starts at 4096, which
    // is 2 bytes into a frame, so skip is 4 and the block begins at frame (4096 + 4 - 44) / 6 =
    // 676.
    const int64_t D = b->nDataOffset, S = b->nDataBytes;
    const int64_t A = align;
    int64_t start = frame * A + D;
    int64_t r = start % kSector;
    int64_t skip = 0;
    b->nFirstFrame = frame;
    if (r) {
        start -= r;
        int64_t m = (start - D) % A;
        // The remainder takes the sign of start - D, which is negative when the sector begins
        // inside the file's header. With start 0, D 44 and A 6 it is -2, made 4.
        if (m < 0)
            m += A;
        if (m && m > r) {
            start -= kSector;
            m = (start - D) % A;
            if (m < 0)
                m += A;
        }
        skip = (A - m) % A;
        b->nFirstFrame = (start + skip - D) / A;
    }
    // A read that starts before the data (inside the file's header) begins its frames at frame 0.
    if (start + skip < D) {
        skip = D - start;
        b->nFirstFrame = 0;
    }
    // The buffer receives whole sectors from start; pData leaves out the header bytes or partial
    // frame in front of the first whole frame.
    b->pData = b->pBuffer + skip;
    int64_t bytes = b->cbBuffer;
    // The block ends with the sample data, so chunks that follow it in the file are not played as
    // sound.
    if (start - D + bytes > S)
        bytes = S - (start - D);
    // Keeps the frame count below from going negative when the data ends before the first whole
    // frame.
    if (bytes < skip)
        bytes = skip;
    // Counted from the buffer's start, the skipped bytes included, since the length of the file
    // read is taken from it.
    b->cbData = static_cast<uint32_t>(bytes);
    b->nFrames = static_cast<int32_t>((bytes - skip) / A);
    b->ov.Offset = static_cast<DWORD>(start);
    b->ov.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(start) >> 32);
    // Where the requested frame is not among the frames read, as past the end of the data, the
    // block becomes silence starting at that very frame. The caller still gets a block that covers
    // its request, and no read is started.
    if (frame >= b->nFirstFrame && frame < b->nFirstFrame + b->nFrames)
        return 1;
    b->nFirstFrame = frame;
    b->pData = b->pBuffer;
    b->cbData = b->cbBuffer;
    b->nFrames = static_cast<int32_t>(b->cbBuffer / A);
    memset(b->pBuffer, 0, b->cbBuffer);
    return 0;
}

// An overlapped read of the block's bytes (rounded up to whole sectors), or the thread's read.
void StartDirect(tAUDIOREADER* r, tREADBLOCK* b, tREADSLOT* s)
{
    // With overlapped reads disabled the slot goes to the reader thread, which waits for the read
    // there. Without a thread the overlapped read is used all the same.
    if (r->bDisableOverlapped || !r->hThread) {
        if (r->hThread) {
            // Must be set before the slot is queued: it tells PollSlots, ReadBlock_IsReady and
            // CancelRead to go by bDone and not by the overlapped record.
            s->bQueuedToThread.store(1, std::memory_order_relaxed);
            NkQueueInsert(&r->threadQueue, s);
            return;
        }
    }
    // For example, 5000 bytes become 6144, three sectors.
    DWORD bytes = (b->cbData + kSector - 1) / kSector * kSector;
    if (bytes > b->cbBuffer)
        bytes = b->cbBuffer;
    DWORD got = 0;
    // The read can complete at once. The block is then finished here and its slot retired, so the
    // caller must have counted the read in flight before this call.
    if (ReadFile(b->hFile, b->pBuffer, bytes, &got, &b->ov)) {
        ZeroTail(b, got);
        ClearNonFinite(b);
        RetireSlot(b);
        return;
    }
    DWORD e = GetLastError();
    // The slot stays bound; ReadBlock_IsReady finishes the block once its event or record shows
    // the end.
    if (e == ERROR_IO_PENDING)
        return;
    // A read that starts at or past the end of the file is silence, not a failure.
    if (e == ERROR_HANDLE_EOF)
        ZeroTail(b, 0);
    else
        b->hrResult = READER_E_READFAILED;
    RetireSlot(b);
}

bool StreamInFlight(tAUDIOREADER* r, const tREADBLOCK* b)
{
    for (uint32_t i = 0; i < r->nSlots; ++i) {
        const tREADBLOCK* o = r->slots[i].pBlock;
        // The id is compared too, so a block whose id was changed by a cancel does not keep its
        // stream busy.
        if (o && o != b && o->pStream == b->pStream && o->nStreamId == b->nStreamId)
            return true;
    }
    return false;
}

// The waiting block to start next (under the cache queue's lock).
tREADBLOCK* PickNext(tAUDIOREADER* r)
{
    // Stops the walk after the last waiting block, so the rest of a large cache is not visited.
    int32_t left = r->nWaiting.load(std::memory_order_acquire);
    tREADBLOCK* candidate = nullptr;
    for (tNKQUEUEITEM* i = r->cacheQueue.pHead; i && left > 0; i = i->pNext) {
        tREADBLOCK* b = reinterpret_cast<tREADBLOCK*>(i);
        if (!(b->dwState & READBLOCK_WAITING))
            continue;
        --left;
        // Unless bMultipleReads is set, a stream with a read in flight makes its waiting blocks
        // wait their turn.
        bool free = r->bMultipleReads || !StreamInFlight(r, b);
        if (!candidate) {
            if (!free)
                continue;
            candidate = b;
            // Deadline 0 is the most urgent there is, so nothing further on can beat it.
            if (b->dwDeadline == 0)
                return b;
            continue;
        }
        if (b->dwDeadline == 0)
            return b;
        // The smaller deadline wins. The strict comparison keeps the block nearer to the cache's
        // head when two are equal.
        if (b->dwDeadline < candidate->dwDeadline && free)
            candidate = b;
    }
    return candidate;
}

// Frees the blocks of the pool and its allocations.
void FreePool(tAUDIOREADER* r)
{
    // Blocks are merely unlinked: their headers lie inside the allocations freed below. The reads
    // must have ended before, or the system would write into freed buffers; AudioReader_Destroy
    // flushes first for this.
    while (NkQueueRemove(&r->cacheQueue, 0)) {
    }
    NkQueueLock(&r->freeQueue);
    while (NkQueueRemove(&r->freeQueue, 0)) {
    }
    if (r->pHeaderArrays) {
        for (int32_t i = 0; i < r->pHeaderArrays->nCount; ++i)
            VirtualFree(*static_cast<void**>(NkList_GetItemAddress(r->pHeaderArrays, i)), 0, MEM_RELEASE);
        NkList_Destroy(r->pHeaderArrays);
        r->pHeaderArrays = nullptr;
    }
    if (r->pBufferAllocs) {
        for (int32_t i = 0; i < r->pBufferAllocs->nCount; ++i)
            VirtualFree(*static_cast<void**>(NkList_GetItemAddress(r->pBufferAllocs, i)), 0, MEM_RELEASE);
        NkList_Destroy(r->pBufferAllocs);
        r->pBufferAllocs = nullptr;
    }
    r->nTotalBlocks = 0;
    NkQueueUnlock(&r->freeQueue);
}

// Marks a thread-queued block cancelled (the flush's drain).
void DrainItem(tREADSLOT* s, bool* exit)
{
    // A marker seen during a drain ends the thread, but only after the rest of the queue has been
    // drained too.
    if (s->pBlock == kExitMarker) {
        *exit = true;
        return;
    }
    // A slot without a block is a plain flush request and carries nothing to cancel.
    if (!s->pBlock)
        return;
    s->pBlock->hrResult = READER_E_CANCELLED;
    // The changed id no longer equals the stream's, so FindOrRead does not hand out this unread
    // block.
    s->pBlock->nStreamId -= 1;
    // bDone comes before the event, because a thread woken by the event looks at bDone at once.
    s->bDone.store(1, std::memory_order_release);
    SetEvent(s->hEvent);
}

void PerformRead(tREADSLOT* s)
{
    tREADBLOCK* b = s->pBlock;
    // A file handle means a direct read that StartDirect passed on; without one the frames come
    // through the stream's interface.
    if (b->hFile) {
        DWORD bytes = (b->cbData + kSector - 1) / kSector * kSector;
        if (bytes > b->cbBuffer)
            bytes = b->cbBuffer;
        // The handle is opened for overlapped reads: a private event waits for this one.
        OVERLAPPED ov = {};
        ov.Offset = b->ov.Offset;
        ov.OffsetHigh = b->ov.OffsetHigh;
        ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        DWORD got = 0;
        // A pending read is waited for here, so when this returns the system is no longer writing
        // into the buffer.
        BOOL ok = ov.hEvent && (ReadFile(b->hFile, b->pBuffer, bytes, &got, &ov) ||
                                (GetLastError() == ERROR_IO_PENDING && GetOverlappedResult(b->hFile, &ov, &got, TRUE)));
        if (!ok && GetLastError() == ERROR_HANDLE_EOF) {
            ok = TRUE;
            got = 0;
        }
        if (ov.hEvent)
            CloseHandle(ov.hEvent);
        if (ok) {
            ZeroTail(b, got);
            ClearNonFinite(b);
            b->hrResult = 0;
        } else {
            b->hrResult = READER_E_READFAILED;
        }
    } else {
        b->hrResult = ReadThroughInterface(b, s->pAudio);
    }
    // The release order publishes the buffer, frame count and result together with the flag;
    // whoever loads bDone with acquire sees them complete.
    s->bDone.store(1, std::memory_order_release);
    SetEvent(s->hEvent);
}

DWORD WINAPI ThreadProc(void* param)
{
    tAUDIOREADER* r = static_cast<tAUDIOREADER*>(param);
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    bool exit = false;
    while (!exit) {
        tREADSLOT* s = static_cast<tREADSLOT*>(NkQueueRemove(&r->threadQueue, 0));
        if (!s)
            s = static_cast<tREADSLOT*>(NkQueueRemove(&r->threadQueue, INFINITE));
        if (!s)
            continue;
        // Every queued slot is drained before the flush is told done, so that AudioReader_Flush
        // finds no read still in this thread's hands.
        if (r->bFlushing.load(std::memory_order_acquire)) {
            DrainItem(s, &exit);
            while ((s = static_cast<tREADSLOT*>(NkQueueRemove(&r->threadQueue, 0))))
                DrainItem(s, &exit);
            SetEvent(r->hFlushDone);
            continue;
        }
        if (s->pBlock == kExitMarker)
            break;
        if (!s->pBlock)
            continue;
        PerformRead(s);
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return 0;
}

// Cancels a block's read: its slot goes back, the block is marked cancelled and never matches again.
void CancelRead(tAUDIOREADER* r, tREADBLOCK* b)
{
    // A block without a slot has nothing running, which makes the call harmless for cached and
    // already finished blocks.
    tREADSLOT* s = b->pSlot.load(std::memory_order_acquire);
    if (!s)
        return;
    if (s->bQueuedToThread.load(std::memory_order_acquire)) {
        // Three cases: the read is done, or still queued and taken out here, or already in the
        // thread's hands. In the last case there is no way to stop it, so its end is waited for.
        if (!s->bDone.load(std::memory_order_acquire) && !NkQueueRemoveItem(&r->threadQueue, s))
            WaitForSingleObject(s->hEvent, INFINITE);  // the thread is reading it now
    } else if (b->hFile) {
        // The buffer may not be reused while the system still writes into it.
        if (r->pfnCancelIoEx)
            r->pfnCancelIoEx(b->hFile, &b->ov);
        else if (r->pfnCancelIo)
            r->pfnCancelIo(b->hFile);
        DWORD got = 0;
        GetOverlappedResult(b->hFile, &b->ov, &got, TRUE);
    }
    b->hrResult = READER_E_CANCELLED;
    b->nStreamId -= 1;
    // The event belongs to the slot, which another block may use right after RetireSlot.
    b->ov.hEvent = nullptr;
    RetireSlot(b);
}

} // namespace

// Rendering has its own block size and pool limit. The normal limit is passed along in both cases,
// because AudioReader_PoolCap works from it.
void AudioReader_GetPrefSizes(int rendering, tREADERSIZES* z)
{
    z->maxOutstanding = g_Prefs.readerMaxOutstandingIOs;
    z->blockBytes = rendering ? g_Prefs.readerRenderingBufferSizeBytes : g_Prefs.readerBufferSizeBytes;
    z->poolMinBytes = g_Prefs.readerPoolMinSizeBytes;
    z->poolGrowBytes = g_Prefs.readerPoolGrowSizeBytes;
    z->poolLimitBytes = rendering ? g_Prefs.readerRenderingPoolLimitBytes : g_Prefs.readerPoolLimitBytes;
    z->normalPoolLimitBytes = g_Prefs.readerPoolLimitBytes;
    z->disableOverlapped = g_Prefs.readerDisableOverlappedIO;
    z->multipleReads = g_Prefs.allowMultipleAudioReadsPerStream;
}

NKRESULT AudioReader_Create(int rendering, tAUDIOREADER** out)
{
    tREADERSIZES z;
    AudioReader_GetPrefSizes(rendering, &z);
    return AudioReader_CreateSized(rendering, &z, out);
}

NKRESULT AudioReader_CreateSized(int rendering, const tREADERSIZES* z, tAUDIOREADER** out)
{
    if (!out || !z)
        return NK_E_POINTER;
    *out = nullptr;
    tAUDIOREADER* r = new (std::nothrow) tAUDIOREADER();
    if (!r)
        return NK_E_OUTOFMEMORY;
    // Both cancel functions are looked up at run time; CancelRead copes with either being null.
    HMODULE k32 = GetModuleHandleW(L"KERNEL32");
    if (k32) {
        r->pfnCancelIo = reinterpret_cast<BOOL(WINAPI*)(HANDLE)>(GetProcAddress(k32, "CancelIo"));
        r->pfnCancelIoEx = reinterpret_cast<BOOL(WINAPI*)(HANDLE, LPOVERLAPPED)>(GetProcAddress(k32, "CancelIoEx"));
    }
    r->bRendering = rendering ? 1 : 0;
    r->bDisableOverlapped = z->disableOverlapped ? 1 : 0;
    r->bMultipleReads = z->multipleReads ? 1 : 0;
    r->nPoolLimitBytes = z->normalPoolLimitBytes;

    // The size is brought into 4096 to 1048576 and then rounded up to a multiple of 4096: 70000
    // bytes become 73728.
    uint32_t block = z->blockBytes;
    if (block < kMinBlock)
        block = kMinBlock;
    if (block > kMaxBlock)
        block = kMaxBlock;
    block = (block + kMinBlock - 1) / kMinBlock * kMinBlock;
    r->cbBlock = block;
    // From here on the sizes are counts of blocks. The limit is held within 16 to 16384, and a
    // growth step is at least 1 block and at most the limit.
    uint32_t growth = z->poolGrowBytes / block;
    uint32_t limit = z->poolLimitBytes / block;
    if (limit < 16)
        limit = 16;
    if (limit > 16384)
        limit = 16384;
    r->nLimit = limit;
    r->nGrowStep = growth == 0 ? 1 : (growth < limit ? growth : limit);
    // Bounded by the fixed arrays of slots and wait handles.
    r->nMaxInFlight = z->maxOutstanding < READER_MAX_SLOTS ? z->maxOutstanding : READER_MAX_SLOTS;

    NKRESULT hr = NkList_CreateExZ(&r->pHeaderArrays, 4, -1, -1, NKLIST_NOSHRINK, 0, nullptr, nullptr);
    if (NK_SUCCEEDED(hr))
        hr = NkList_CreateExZ(&r->pBufferAllocs, 4, -1, -1, NKLIST_NOSHRINK, 0, nullptr, nullptr);
    if (NK_FAILED(hr)) {
        NkList_Destroy(r->pHeaderArrays);
        NkList_Destroy(r->pBufferAllocs);
        delete r;
        return hr;
    }
    if (!NkQueueInitialize(&r->freeQueue) || !NkQueueInitialize(&r->cacheQueue) ||
        !NkQueueInitialize(&r->freeSlots) || !NkQueueInitialize(&r->threadQueue)) {
        NkQueueDelete(&r->freeQueue);
        NkQueueDelete(&r->cacheQueue);
        NkQueueDelete(&r->freeSlots);
        NkQueueDelete(&r->threadQueue);
        NkList_Destroy(r->pHeaderArrays);
        NkList_Destroy(r->pBufferAllocs);
        delete r;
        return READER_E_NOQUEUE;
    }
    uint32_t made = 0;
    // If the system runs out of events, the reader works with the slots it has. With no slots at
    // all, FindOrRead reads in the caller's thread.
    for (; made < r->nMaxInFlight; ++made) {
        HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!e)
            break;
        r->slots[made].hEvent = e;
        r->waitSet[made] = e;
        NkQueueInsert(&r->freeSlots, &r->slots[made]);
    }
    r->nSlots = made;
    r->nMaxInFlight = made;

    InitializeCriticalSection(&r->lock);
    r->hFlushDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // No thread is started without the flush event, since AudioReader_Flush could not wait for it.
    // The reader then does without the thread, as the tests of hThread elsewhere allow.
    if (r->hFlushDone)
        r->hThread = CreateThread(nullptr, 0, ThreadProc, r, 0, &r->dwThreadId);

    // The pool is filled in advance by whole growth steps, so it can end above n: 10 wanted with a
    // step of 16 gives 16. A failure here is no error, as the pool can grow later on demand.
    uint32_t n = z->poolMinBytes / block;
    if (n > limit)
        n = limit;
    while (r->nTotalBlocks < n) {
        if (NK_FAILED(AudioReader_GrowPool(r)))
            break;
    }
    *out = r;
    return NK_S_OK;
}

void AudioReader_Destroy(tAUDIOREADER** pr)
{
    if (!pr || !*pr)
        return;
    tAUDIOREADER* r = *pr;
    *pr = nullptr;
    // A copy, because a failed exchange writes the current engine reader into its first argument,
    // and r is still needed. Another reader in that place is left there.
    tAUDIOREADER* engine = r;
    g_EngineReader.compare_exchange_strong(engine, nullptr);
    // Stopping the thread.
    AudioReader_Flush(r, 1);
    NkQueueDelete(&r->threadQueue);
    // The thread has stopped; its events and buffers go with the process.
    if (Mem_IsProcessEnding())
        return;
    // The flush has retired every slot, so the free queue holds them all and each event is closed
    // through it.
    while (tREADSLOT* s = static_cast<tREADSLOT*>(NkQueueRemove(&r->freeSlots, 0)))
        CloseHandle(s->hEvent);
    NkQueueDelete(&r->freeSlots);
    FreePool(r);
    NkQueueDelete(&r->freeQueue);
    NkQueueDelete(&r->cacheQueue);
    if (r->hFlushDone)
        CloseHandle(r->hFlushDone);
    DeleteCriticalSection(&r->lock);
    delete r;
}

void AudioReader_SetListOwner(tAUDIOREADER*, DWORD)
{
    // The kernel's lists have no owner thread here: any thread may free them.
}

NKRESULT AudioReader_GrowPool(tAUDIOREADER* r)
{
    if (!r)
        return NK_E_POINTER;
    // Adds nGrowStep blocks with two allocations, one for the buffers and one for the headers. Any
    // failure leaves the pool as it was.
    const uint32_t step = r->nGrowStep;
    uint8_t* buffers = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, static_cast<SIZE_T>(step) * r->cbBlock, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    uint8_t* headers = static_cast<uint8_t*>(VirtualAlloc(nullptr, static_cast<SIZE_T>(step) * READBLOCK_HEADER_BYTES,
                                                          MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!buffers || !headers) {
        if (buffers)
            VirtualFree(buffers, 0, MEM_RELEASE);
        if (headers)
            VirtualFree(headers, 0, MEM_RELEASE);
        return NK_E_OUTOFMEMORY;
    }
    NkQueueLock(&r->freeQueue);
    // Both lists must record the new memory, for FreePool frees from them. If the second insert
    // fails, the entry just added to the first is taken out again.
    NKRESULT hr = NkList_InsertList(r->pHeaderArrays, -1, &headers, 1);
    if (NK_SUCCEEDED(hr)) {
        hr = NkList_InsertList(r->pBufferAllocs, -1, &buffers, 1);
        if (NK_FAILED(hr))
            NkList_DeleteList(r->pHeaderArrays, r->pHeaderArrays->nCount - 1, 1, 0);
    }
    if (NK_FAILED(hr)) {
        NkQueueUnlock(&r->freeQueue);
        VirtualFree(buffers, 0, MEM_RELEASE);
        VirtualFree(headers, 0, MEM_RELEASE);
        return hr;
    }
    r->nTotalBlocks += step;
    for (uint32_t i = 0; i < step; ++i) {
        // The page memory is raw, so each header is constructed in place.
        tREADBLOCK* b = new (BlockAt(headers, i)) tREADBLOCK();
        b->pBuffer = buffers + static_cast<size_t>(i) * r->cbBlock;
        b->cbBuffer = r->cbBlock;
        b->pReader = r;
        ClearBlock(b);
        NkQueueInsertHead(&r->freeQueue, b);
    }
    // The sum of buffers and headers in whole megabytes, rounded down, for display by
    // AudioReader_GetPoolMB.
    uint64_t bytes = static_cast<uint64_t>(r->cbBlock + READBLOCK_HEADER_BYTES) * r->nTotalBlocks;
    r->nPoolMB.store(static_cast<int32_t>(bytes >> 20), std::memory_order_relaxed);
    NkQueueUnlock(&r->freeQueue);
    return NK_S_OK;
}

// The number of blocks at which FindOrRead stops growing the pool and reports it as busy.
uint32_t AudioReader_PoolCap(const tAUDIOREADER* r)
{
    if (!r)
        return 0;
    tPROJECT* p = g_CurrentProject;
    if (!p || !p->pTracks)
        return r->nLimit;
    // Six blocks for each track and for four more: 10 tracks allow 84 blocks. The byte limit
    // applies when it allows more, so a large project can go beyond that limit.
    uint32_t byTracks = 6u * static_cast<uint32_t>(p->pTracks->nCount + 4);
    uint32_t byLimit = r->nPoolLimitBytes / r->cbBlock;
    return byTracks > byLimit ? byTracks : byLimit;
}

tREADBLOCK* AudioReader_TakeBlock(tAUDIOREADER* r)
{
    // The result is not looked at: if growing fails, a block that came back to the free queue
    // meanwhile can still be taken, and otherwise the caller gets null.
    AudioReader_GrowPool(r);
    tREADBLOCK* b = static_cast<tREADBLOCK*>(NkQueueRemove(&r->freeQueue, 0));
    if (b)
        b->nRef.store(1, std::memory_order_relaxed);
    return b;
}

// Returns a block that covers the frame, with one reference the caller must give back by
// ReadBlock_Release. The block may still be waiting or being read, so its data may be used only
// after ReadBlock_IsReady and a look at hrResult. Null with result 0 means that no block can be
// had now and the caller may try again.
tREADBLOCK* AudioReader_FindOrRead(tREADREQUEST q)
{
    NKRESULT dummy;
    NKRESULT* result = q.pResult ? q.pResult : &dummy;
    *result = 0;
    tAUDIOREADER* r = q.pReader;
    tMEDIASTREAM* stream = q.pStream;
    const uint32_t fs = FrameSize(stream);
    if (!r || !stream || !fs) {
        *result = NK_E_INVALIDARG;
        return nullptr;
    }
    const uint32_t owner = q.dwOwner & READOWNER_KEPT;

    // 1. A cached block of this stream that covers the frame.
    NkQueueLock(&r->cacheQueue);
    for (tNKQUEUEITEM* i = r->cacheQueue.pHead; i; i = i->pNext) {
        tREADBLOCK* b = reinterpret_cast<tREADBLOCK*>(i);
        // Blocks still being read match as well, so two requests for the same stretch share one
        // read. The id keeps cancelled blocks out.
        if (b->pStream == stream && b->nStreamId == stream->nStreamId && q.nFrame >= b->nFirstFrame &&
            q.nFrame < b->nFirstFrame + b->nFrames) {
            // Taken under the lock; recycling looks at nRef under the same lock and so cannot take
            // this block away.
            b->nRef.fetch_add(1, std::memory_order_acq_rel);
            // The queue is ordered by use, the latest at its head, and recycling starts from the
            // tail.
            if (r->cacheQueue.pHead != i) {
                NkQueueRemoveItem(&r->cacheQueue, b);
                NkQueueInsertHead(&r->cacheQueue, b);
            }
            // A more urgent request can hasten a waiting block; a less urgent one does not delay
            // it.
            if (q.dwDeadline < b->dwDeadline)
                b->dwDeadline = q.dwDeadline;
            b->dwOwner |= owner;
            NkQueueUnlock(&r->cacheQueue);
            return b;
        }
    }

    // 2. A free block, a recycled one or a new one.
    tREADBLOCK* b = static_cast<tREADBLOCK*>(NkQueueRemove(&r->freeQueue, 0));
    if (b) {
        b->nRef.store(1, std::memory_order_relaxed);
    } else {
        // Looks from the least recently used end for a block that nobody holds and no read writes
        // into. A block still waiting to be started may be taken, since UnWait gives its handle
        // back.
        for (tNKQUEUEITEM* i = r->cacheQueue.pTail; i; i = i->pPrev) {
            tREADBLOCK* c = reinterpret_cast<tREADBLOCK*>(i);
            if (c->nRef.load(std::memory_order_acquire) || c->pSlot.load(std::memory_order_acquire))
                continue;
            UnWait(r, c);
            NkQueueRemoveItem(&r->cacheQueue, c);
            ClearBlock(c);
            c->nRef.store(1, std::memory_order_relaxed);
            b = c;
            break;
        }
    }
    NkQueueUnlock(&r->cacheQueue);
    if (!b && r->nTotalBlocks < AudioReader_PoolCap(r))
        b = AudioReader_TakeBlock(r);
    if (!b) {
        *result = r->nTotalBlocks ? 0 : NK_E_OUTOFMEMORY;
        return nullptr;
    }

    // 3. Fill it.
    TouchBuffer(b);
    b->pStream = stream;
    b->nStreamId = stream->nStreamId;
    b->dwDeadline = q.dwDeadline;
    // For a read through the interface the block begins exactly at the requested frame.
    // PrepareDirect replaces these values with ones that fit the sectors.
    b->nFirstFrame = q.nFrame;
    b->pData = b->pBuffer;
    b->cbData = b->cbBuffer;
    b->nFrames = static_cast<int32_t>(b->cbBuffer / fs);
    b->hrResult = 0;
    b->dwState = 0;
    b->dwOwner = 0;
    // The way out for failures: the block goes back to the free queue, its reference included, and
    // the caller gets null with the reason.
    auto backToFree = [&](NKRESULT hr) {
        ClearBlock(b);
        NkQueueInsertHead(&r->freeQueue, b);
        *result = hr;
        return nullptr;
    };
    INkAudioStream* audio = nullptr;
    if (NK_FAILED(Stream_GetAudioInterface(stream, &audio)) || !audio)
        return backToFree(READER_E_NOINTERFACE);

    NKRESULT hr = -1;
    bool done = false;
    // 4. A direct read of the file.
    if (q.nKind == READKIND_DIRECT && r->nMaxInFlight >= 1) {
        HANDLE file = nullptr;
        int64_t offset = 0, bytes = 0;
        if (SUCCEEDED(audio->GetFileAccess(&file, &offset, &bytes)) && file) {
            b->hFile = file;
            b->nDataOffset = offset;
            b->nDataBytes = bytes;
            hr = PrepareDirect(b, q.nFrame, fs);
            if (hr == 1) {
                // The handle stays with the block, but no slot is bound yet;
                // AudioReader_IssuePending starts it when its turn comes.
                b->dwState |= READBLOCK_WAITING;
                r->nWaiting.fetch_add(1, std::memory_order_acq_rel);
            } else {
                // PrepareDirect has already made the block silence, so the handle is not needed.
                ReleaseFile(b, audio);
            }
            done = true;
        }
    }
    // 5. The reader thread's read.
    if (!done && q.nKind <= READKIND_THREAD && r->hThread && r->nMaxInFlight >= 1) {
        hr = QueueToThread(r, b, audio);
        done = hr == 1;
        if (!done) {
            audio->Release();
            return backToFree(hr);
        }
    }
    // 6. Read now, in this thread.
    if (!done)
        hr = b->hrResult = ReadThroughInterface(b, audio);
    audio->Release();

    // 7. Into the cache.
    if (hr < 0)
        return backToFree(hr);
    // The block becomes visible to other threads only now, when its fields are set.
    NkQueueLock(&r->cacheQueue);
    NkQueueInsertHead(&r->cacheQueue, b);
    b->dwOwner |= owner;
    NkQueueUnlock(&r->cacheQueue);
    AudioReader_IssuePending(r, 0);
    *result = 0;
    return b;
}

// Starts waiting direct reads while there is room. Returns nonzero when no block is left waiting,
// 0 when some are. With `wait` set it also waits for running reads to make room instead of
// leaving.
int AudioReader_IssuePending(tAUDIOREADER* r, int wait)
{
    if (!r)
        return 1;
    NkQueueLock(&r->cacheQueue);
    // Finished reads still count as in flight until they are retired, so they are collected before
    // the room is worked out.
    if (!wait && r->nInFlight.load(std::memory_order_acquire) > 0)
        PollSlots(r);
    int32_t room = static_cast<int32_t>(r->nMaxInFlight) - r->nInFlight.load(std::memory_order_acquire);
    if (!wait && room <= 0) {
        NkQueueUnlock(&r->cacheQueue);
        return 0;
    }
    tREADBLOCK* b = PickNext(r);
    if (!b && wait && !r->nHold.load(std::memory_order_acquire) && r->nInFlight.load(std::memory_order_acquire) > 0) {
        // Every waiting block's stream is being read: a waiting caller waits for one of those reads
        // to finish (else it would ask again and again for ever).
        WaitAnySlot(r, INFINITE);
        NkQueueUnlock(&r->cacheQueue);
        return r->nWaiting.load(std::memory_order_acquire) == 0;
    }
    // While the reader is held nothing is started, and a waiting block gives 0.
    if (!b || r->nHold.load(std::memory_order_acquire)) {
        int none = r->nWaiting.load(std::memory_order_acquire) == 0;
        NkQueueUnlock(&r->cacheQueue);
        return b ? 0 : none;
    }
    if (wait && r->nInFlight.load(std::memory_order_acquire) > 0)
        WaitAnySlot(r, INFINITE);
    while (b) {
        tREADSLOT* s = static_cast<tREADSLOT*>(NkQueueRemove(&r->freeSlots, 0));
        if (!s)
            break;
        INkAudioStream* audio = nullptr;
        if (NK_FAILED(Stream_GetAudioInterface(b->pStream, &audio)) || !audio) {
            // The block keeps its waiting flag, so it is tried again on a later call.
            NkQueueInsert(&r->freeSlots, s);
            break;
        }
        // Counted before the start, because StartDirect may complete the read and count it down
        // again before it returns.
        r->nInFlight.fetch_add(1, std::memory_order_acq_rel);
        s->bQueuedToThread.store(0, std::memory_order_relaxed);
        s->bDone.store(0, std::memory_order_relaxed);
        s->pBlock = b;
        // The reference from Stream_GetAudioInterface passes to the slot, and RetireSlot releases
        // it.
        s->pAudio = audio;
        ResetEvent(s->hEvent);
        b->ov.hEvent = s->hEvent;
        r->nWaiting.fetch_sub(1, std::memory_order_acq_rel);
        // The flag is cleared and the slot set under one hold of the lock, so ReadBlock_IsReady
        // cannot take its locked look between the two and find the block ready.
        b->dwState &= ~READBLOCK_WAITING;
        b->pSlot.store(s, std::memory_order_release);
        StartDirect(r, b, s);
        // Reads that completed at once use up room as well, which bounds the work of a call that
        // must not wait.
        if (!wait && --room <= 0)
            break;
        b = PickNext(r);
        if (b && wait && r->nInFlight.load(std::memory_order_acquire) >= static_cast<int32_t>(r->nMaxInFlight))
            WaitAnySlot(r, INFINITE);
    }
    int none = r->nWaiting.load(std::memory_order_acquire) == 0;
    NkQueueUnlock(&r->cacheQueue);
    return none;
}

// Starts every waiting read and waits for those in flight. It returns success even if the time
// runs out first, so a caller with a limit must still check its blocks.
NKRESULT AudioReader_IssueAndWaitAll(tAUDIOREADER* r, DWORD ms)
{
    if (!r)
        return NK_S_OK;
    DWORD start = GetTickCount();
    while (!AudioReader_IssuePending(r, 1)) {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100
        // it is 512 ms.
        if (ms != INFINITE && GetTickCount() - start > ms)
            break;
    }
    NkQueueLock(&r->cacheQueue);
    while (r->nInFlight.load(std::memory_order_acquire) > 0) {
        DWORD left = INFINITE;
        if (ms != INFINITE) {
            DWORD spent = GetTickCount() - start;
            // The second phase gets what the first left of the time; at 0 it still looks once at
            // the events without waiting.
            left = spent >= ms ? 0 : ms - spent;
        }
        if (!WaitAnySlot(r, left) && left != INFINITE)
            break;
    }
    NkQueueUnlock(&r->cacheQueue);
    return NK_S_OK;
}

void AudioReader_Flush(tAUDIOREADER* r, int stop)
{
    if (!r)
        return;
    // One flush at a time: the request slot, the flag and the done event exist once in the reader.
    EnterCriticalSection(&r->lock);
    if (r->hThread) {
        // The event is reset and the flag set before the request is queued. The thread may wake at
        // once and has to see the flag, and an old signal would end the wait below too early.
        ResetEvent(r->hFlushDone);
        r->bFlushing.store(1, std::memory_order_release);
        r->flushRequest.pBlock = stop ? kExitMarker : nullptr;
        NkQueueInsert(&r->threadQueue, &r->flushRequest);
        // The thread touches the reader no more once it has told the flush done (its end follows:
        // COM's and the libraries' for the thread, milliseconds nobody needs to wait for).
        HANDLE both[2] = {r->hThread, r->hFlushDone};
        WaitForMultipleObjects(2, both, FALSE, INFINITE);
        r->bFlushing.store(0, std::memory_order_release);
    }
    NkQueueLock(&r->cacheQueue);
    for (uint32_t i = 0; i < r->nSlots; ++i) {
        // What is left here are reads the system is doing and slots the thread has finished or
        // drained; CancelRead ends both and frees the slots.
        if (tREADBLOCK* b = r->slots[i].pBlock)
            CancelRead(r, b);
        // A late signal of a free slot is cleared for the next read; a reader that stops waits on
        // its slots no more (one call for each would be a round trip to the system).
        if (!stop)
            ResetEvent(r->slots[i].hEvent);
    }
    tNKQUEUEITEM* i = r->cacheQueue.pHead;
    while (i) {
        // Fetched first, because the block may move to another queue and its links change.
        tNKQUEUEITEM* next = i->pNext;
        tREADBLOCK* b = reinterpret_cast<tREADBLOCK*>(i);
        if (b->dwState & READBLOCK_WAITING) {
            // The file handle goes back here, so after a flush no waiting block keeps a file open.
            UnWait(r, b);
            NkQueueRemoveItem(&r->cacheQueue, b);
            int32_t refs = b->nRef.load(std::memory_order_acquire);
            if (refs) {
                // Someone still holds it: it stays, cancelled and never matched again.
                b->hrResult = READER_E_CANCELLED;
                b->nStreamId -= 1;
                NkQueueInsert(&r->cacheQueue, b);
            } else {
                ClearBlock(b);
                NkQueueInsertHead(&r->freeQueue, b);
            }
        }
        i = next;
    }
    r->nWaiting.store(0, std::memory_order_release);
    NkQueueUnlock(&r->cacheQueue);
    LeaveCriticalSection(&r->lock);
    // The handle is closed after the lock is left. A null hThread turns later flushes and requests
    // away from the thread.
    if (stop && r->hThread) {
        CloseHandle(r->hThread);
        r->hThread = nullptr;
    }
}

void AudioReader_DropStream(tAUDIOREADER* r, tMEDIASTREAM* stream)
{
    if (!r)
        return;
    // Ends the reads of all streams, not just this one, so that no buffer is being written while
    // blocks are moved below.
    AudioReader_Flush(r, 0);
    NkQueueLock(&r->cacheQueue);
    tNKQUEUEITEM* i = r->cacheQueue.pHead;
    while (i) {
        tNKQUEUEITEM* next = i->pNext;
        tREADBLOCK* b = reinterpret_cast<tREADBLOCK*>(i);
        // A null stream matches every block. Blocks of a stream with a peak job under way stay in
        // the cache.
        if ((!stream || b->pStream == stream) && !(b->pStream && b->pStream->audio.pPeakJob)) {
            NkQueueRemoveItem(&r->cacheQueue, b);
            CancelRead(r, b);
            if (b->nRef.load(std::memory_order_acquire)) {
                // A holder keeps its data; the block can no longer be found.
                b->nStreamId -= 1;
                // The stream is about to go, so a block that outlives it may not point to it.
                b->pStream = nullptr;
                NkQueueInsert(&r->cacheQueue, b);
            } else {
                ClearBlock(b);
                NkQueueInsertHead(&r->freeQueue, b);
            }
        }
        i = next;
    }
    NkQueueUnlock(&r->cacheQueue);
}

void AudioReader_Hold(tAUDIOREADER* r, int on)
{
    if (!r)
        return;
    // Holds nest: reads start again when each has been undone. One release too many puts the count
    // back to 0 instead of leaving it negative.
    if (on)
        r->nHold.fetch_add(1, std::memory_order_acq_rel);
    else if (r->nHold.fetch_sub(1, std::memory_order_acq_rel) <= 0)
        r->nHold.store(0, std::memory_order_release);
}

uint32_t AudioReader_GetBlockSize(const tAUDIOREADER* r)
{
    return r ? r->cbBlock : 0;
}

int32_t AudioReader_GetReadsInFlight()
{
    tAUDIOREADER* r = g_EngineReader.load(std::memory_order_acquire);
    return r ? r->nInFlight.load(std::memory_order_relaxed) : 0;
}

int32_t AudioReader_GetPoolMB(const tAUDIOREADER* r)
{
    return r ? r->nPoolMB.load(std::memory_order_relaxed) : 0;
}

// Besides answering, this finishes a completed read: it silences the tail, clears bad samples,
// stores the result and retires the slot. A failed read is ready too, so callers must look at
// hrResult.
int ReadBlock_IsReady(tREADBLOCK* b)
{
    if (!b)
        return 0;
    tAUDIOREADER* r = b->pReader;
    // A quick answer without the lock for the common case of a cached block.
    if (!(b->dwState & READBLOCK_WAITING) && !b->pSlot.load(std::memory_order_acquire))
        return 1;
    // Retiring and checking run under the cache queue's lock, so that a slot is never checked
    // while another thread retires it.
    NkQueueLock(&r->cacheQueue);
    int ready = 0;
    if (b->dwState & READBLOCK_WAITING) {
        ready = 0;
    } else if (tREADSLOT* s = b->pSlot.load(std::memory_order_acquire)) {
        if (s->bQueuedToThread.load(std::memory_order_acquire)) {
            ready = s->bDone.load(std::memory_order_acquire) ? 1 : 0;
        } else {
            DWORD got = 0;
            if (!HasOverlappedIoCompleted(&b->ov)) {
                ready = 0;
            } else if (GetOverlappedResult(b->hFile, &b->ov, &got, FALSE)) {
                // Done before the slot is retired, since other threads take a block without a slot
                // as ready and may read it at once.
                ZeroTail(b, got);
                ClearNonFinite(b);
                ready = 1;
            } else {
                DWORD e = GetLastError();
                // The record can look complete a moment before the result can be fetched; the
                // block is then asked again later.
                if (e == ERROR_IO_INCOMPLETE) {
                    ready = 0;
                } else if (e == ERROR_HANDLE_EOF) {
                    ZeroTail(b, 0);
                    ready = 1;
                } else {
                    b->hrResult = READER_E_READFAILED;
                    g_damagedReads.fetch_add(1, std::memory_order_relaxed);
                    ready = 1;
                }
            }
        }
        if (ready)
            RetireSlot(b);
    } else {
        ready = 1;
    }
    NkQueueUnlock(&r->cacheQueue);
    return ready;
}

int ReadBlock_WaitReady(tREADBLOCK* b)
{
    if (!b)
        return 0;
    tAUDIOREADER* r = b->pReader;
    int last = 1;
    // A waiting block has no event to wait on. Its turn comes when running reads finish, so they
    // are waited for and the next ones started until this block has a slot.
    while (b->dwState & READBLOCK_WAITING) {
        last = AudioReader_IssuePending(r, 0);
        if (!(b->dwState & READBLOCK_WAITING))
            break;
        if (r->nInFlight.load(std::memory_order_acquire) > 0) {
            WaitAnySlot(r, LongWait());
        } else {
            Sleep(1);  // held back
        }
    }
    while (!ReadBlock_IsReady(b)) {
        tREADSLOT* s = b->pSlot.load(std::memory_order_acquire);
        // Between the load and the wait another thread may retire the slot and reset its event.
        // The short limit makes the loop look again instead of sleeping on a signal already gone.
        if (s)
            WaitForSingleObject(s->hEvent, 50);
    }
    return last;
}

void ReadBlock_AddRef(tREADBLOCK* b)
{
    if (b)
        b->nRef.fetch_add(1, std::memory_order_acq_rel);
}

void ReadBlock_Release(tREADBLOCK* b)
{
    // A block without references is not freed: it stays in the cache for later requests until
    // FindOrRead recycles it.
    if (b)
        b->nRef.fetch_sub(1, std::memory_order_acq_rel);
}

tAUDIOREADER* AudioReader_GetEngineReader()
{
    return g_EngineReader.load(std::memory_order_acquire);
}

void AudioReader_SetEngineReader(tAUDIOREADER* r)
{
    // The former reader is neither flushed nor destroyed here.
    g_EngineReader.store(r, std::memory_order_release);
}

// Copies frames from a single block, so it may give fewer than `count`; the caller goes on from
// position plus `frames`. A position at or past the end gives success with 0 frames.
NKRESULT AudioStreamReader_Read(tMEDIASTREAM* stream, int64_t position, void* destination, int32_t count,
                                int32_t* frames)
{
    if (frames)
        *frames = 0;
    if (!stream || !destination || count < 0)
        return NK_E_INVALIDARG;
    tAUDIOREADER* r = AudioReader_GetEngineReader();
    const uint32_t fs = FrameSize(stream);
    if (!r || !fs)
        return NK_E_UNEXPECTED;
    if (position >= stream->audio.nSampleCount || count == 0)
        return NK_S_OK;
    tREADBLOCK* b = nullptr;
    for (;;) {
        NKRESULT hr = 0;
        tREADREQUEST q = {READOWNER_NONE, r, stream, READKIND_SYNC, position, READER_NO_DEADLINE, &hr};
        b = AudioReader_FindOrRead(q);
        if (b)
            break;
        if (hr < 0)
            return hr;
        // Null without an error means that every block is in use. The pool grows while it may, and
        // after that another holder's release is waited for.
        if (r->nTotalBlocks < AudioReader_PoolCap(r)) {
            hr = AudioReader_GrowPool(r);
            if (NK_FAILED(hr))
                return hr;
        } else {
            Sleep(5);
        }
    }
    // The block may come from the cache while a read begun by another request is still running.
    if (!ReadBlock_IsReady(b)) {
        for (int tries = 0; tries < 60 && !ReadBlock_IsReady(b); ++tries) {
            tREADSLOT* s = b->pSlot.load(std::memory_order_acquire);
            AudioReader_IssuePending(r, 0);
            if (s)
                WaitForSingleObject(s->hEvent, 120000);
            else
                Sleep(5);
        }
    }
    NKRESULT hr = NK_S_OK;
    // For a block of 682 frames from frame 676 and position 1000, 358 frames are left; a request
    // for 500 gets 358. A block not ready or failed counts as 0, which becomes an error.
    int64_t avail = ReadBlock_IsReady(b) && b->hrResult >= 0 ? b->nFirstFrame + b->nFrames - position : 0;
    int32_t n = avail < count ? static_cast<int32_t>(avail > 0 ? avail : 0) : count;
    if (n < 1) {
        hr = READER_E_READFAILED;
        n = 0;
    } else {
        memcpy(destination, b->pData + static_cast<size_t>(position - b->nFirstFrame) * fs, static_cast<size_t>(n) * fs);
    }
    // Released after the copy, as a block without references may be recycled for another stream at
    // any time.
    ReadBlock_Release(b);
    if (frames)
        *frames = n;
    return hr;
}

// A total over all readers since the program started; nothing here sets it back.
int32_t AudioReader_GetDamagedReads()
{
    return g_damagedReads.load(std::memory_order_relaxed);
}

int32_t AudioReader_GetClearedSamples()
{
    return g_clearedSamples.load(std::memory_order_relaxed);
}
