// The runs' threads: playback, the input monitor's run of its own, and their start and stop.
#include <algorithm>

#include "platform/engine/nk_engine_internal.h"
#include "platform/engine/nk_record.h"

namespace nkengine {

// Body of the playback thread. Each round takes a pending seek, reads the settings, mixes and
// writes one block, then moves the position. It ends on a stop request, at the play end, at the
// start when going backwards, or on a device error.
void CEngine::RunPlayback()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    tRUNBUFFERS r;
    // Buffers are sized once for the run, so block size and channel count must not change while it
    // lasts.
    Prepare(&r, runBlock, runChannels);
    tMIXBLOCK b = MakeBlock(this, runRate, runChannels);
    double frac = 0;
    b.nPosition = position.load();
    Host(&b, NKHOST_TIME, 0, nullptr, 0);
    Host(&b, NKHOST_START, 0, nullptr, 0);
    RecordPorts_BeginRun(startFlags, runRate, runBlock);
    // The record clock runs on through loop wraps and seeks: a recording is one piece of time.
    int64_t recordClock = b.nPosition;
    while (!stopRequest.load(std::memory_order_acquire)) {
        ParkIfSuspended();
        // A stop also wakes a suspended thread, so the flag is read again before another block is
        // mixed.
        if (stopRequest.load(std::memory_order_acquire))
            break;
        // The exchange takes the request and clears it in one step; -1 means none. Of several
        // seeks between two blocks the last one counts.
        int64_t seek = seekTo.exchange(-1);
        if (seek >= 0) {
            position.store(seek);
            b.nPosition = seek;
            frac = 0;
            device->Stop();
            device->Start();
            Host(&b, NKHOST_START, 0, nullptr, 0);
        }
        // Loop, end and speed are copied together, so the block works with one consistent set and
        // the lock isn't held while mixing.
        EnterCriticalSection(&lock);
        tNKLOOPPOINT l = loop;
        // The marker kNever is passed on as it is, since it isn't a time that could be converted
        // to frames.
        int64_t end = playEnd == kNever ? kNever : TimeToFrames(playEnd, runRate);
        double speed = rate;
        LeaveCriticalSection(&lock);
        const bool scrubbing = scrub.load(std::memory_order_acquire) != 0;
        if (scrubbing) {
            // The travel the steps asked for, covered in one block at most 32 times as fast.
            const int64_t most = 32LL * runBlock;
            int64_t travel = scrubTravel.exchange(0);
            if (travel > most || travel < -most) {
                // With blocks of 512 the limit is 16384 frames. A travel of 20000 plays 16384 at
                // speed 32 and puts 3616 back for the next block. It is added, not stored, so
                // steps arriving meanwhile aren't lost.
                scrubTravel.fetch_add(travel > 0 ? travel - most : travel + most);
                travel = travel > 0 ? most : -most;
            }
            speed = static_cast<double>(travel) / runBlock;
            frac = 0;
        }
        FillLoopFrames(&l, runRate);
        const bool looping = l.bLoop && l.nLengthFrames > 0;
        const int64_t loopEnd = l.nStartFrames + l.nLengthFrames;
        int64_t pos = position.load();
        int32_t count = runBlock;
        // The play end doesn't apply while looping or scrubbing.
        if (!scrubbing && !looping && speed > 0 && pos >= end)
            break;  // the play end: the run ends by itself
        if (!scrubbing && speed < 0 && pos <= 0)
            break;  // playing backwards, the start ends it
        // The block is cut so that it doesn't run past the loop end. With the end at 1000,
        // position 800 and blocks of 512, count becomes 200 and the wrap below follows at normal
        // speed.
        if (!scrubbing && looping && speed > 0 && pos < loopEnd && pos + count > loopEnd)
            count = static_cast<int32_t>(loopEnd - pos);
        b.nPosition = pos;
        b.dRate = speed;
        if (scrubbing && speed == 0) {
            // Nothing to scrub over: the device plays silence and nobody is asked for a block.
            std::fill(r.out.begin(), r.out.begin() + static_cast<size_t>(count) * runChannels, 0.0f);
        } else {
            RecordPorts_Cycle(recordClock, pos, count);
            MixCycle(&b, &r, count, false);
        }
        recordClock += count;
        MonitorOutput(r.out.data(), count);
        HRESULT hr = device->Write(r.out.data(), count);
        if (FAILED(hr)) {
            runError = hr;
            Notify(NKNOTE_ERROR, startFlags, nullptr);
            break;
        }
        // The part of a frame left over is carried on, so odd speeds don't drift. Blocks of 512 at
        // speed 0.7 need 358.4 frames: the steps are 358, 358 and 359, as the remainder grows from
        // 0.4 to 0.8 and then passes 1.
        frac += count * speed;
        int64_t step = static_cast<int64_t>(frac);
        frac -= static_cast<double>(step);
        pos += step;
        if (pos < 0)
            pos = 0;
        // A waiting seek takes precedence, so the host isn't sent to the loop start just before it
        // is sent elsewhere. A position already past the loop end also comes back here after one
        // block.
        if (looping && speed > 0 && pos >= loopEnd && seekTo.load() < 0) {
            pos = l.nStartFrames;
            b.nPosition = pos;
            position.store(pos);
            Host(&b, NKHOST_POSITION, 0, nullptr, 0);
        }
        position.store(pos);
    }
    device->Stop();
    RecordPorts_EndRun();
    b.nPosition = position.load();
    Host(&b, NKHOST_STOP, 0, nullptr, 0);
    // A run that ended by itself is over before anyone hears of it: whoever acts on the notice
    // (a render, a routing change) finds the engine free, waiting at most for this thread's end.
    const bool bySelf = !stopRequest.load(std::memory_order_acquire);
    // This is set before running is cleared, so whoever sees the run as over can also see how it
    // ended. StopRunLocked uses it to avoid a second stop notice.
    if (bySelf)
        endedBySelf.store(1, std::memory_order_release);
    running.store(0, std::memory_order_release);
    if (bySelf)
        NotifyStopped();
    // If the flag is still set, StopRunLocked hasn't collected this run yet, so monitoring is
    // brought up to date here. Otherwise that call does it.
    if (endedBySelf.load(std::memory_order_acquire))
        SyncMonitorRun();
}

// Body of the monitor thread, which keeps inputs and preview audible while nothing plays. The rate
// is 0 and the position is only read; just the record clock moves on. It returns when nobody wants
// it any more, leaving its handle for SyncMonitorRun to close.
void CEngine::RunMonitor()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    tRUNBUFFERS r;
    Prepare(&r, runBlock, runChannels);
    tMIXBLOCK b = MakeBlock(this, runRate, runChannels);
    b.nPosition = position.load();
    b.dRate = 0.0;
    RecordPorts_BeginRun(NKSTART_MONITOR, runRate, runBlock);
    int64_t clock = b.nPosition;
    device->Start();
    while (!monitorStop.load(std::memory_order_acquire) && (RecordPorts_MonitorWanted() || previewOn.load())) {
        b.nPosition = position.load();
        RecordPorts_Cycle(clock, b.nPosition, runBlock);
        MixCycle(&b, &r, runBlock, false, true);
        clock += runBlock;
        MonitorOutput(r.out.data(), runBlock);
        if (FAILED(device->Write(r.out.data(), runBlock)))
            break;
    }
    device->Stop();
    RecordPorts_EndRun();
}

// The caller must hold monitorLock. The wait has no limit, so calling this on the monitor thread
// would wait for itself. The flag is cleared only after the thread has ended, ready for the next
// one.
void CEngine::StopMonitorRunLocked()
{
    if (!monitorThread)
        return;
    monitorStop.store(1, std::memory_order_release);
    WaitForSingleObject(monitorThread, INFINITE);
    CloseHandle(monitorThread);
    monitorThread = nullptr;
    monitorStop.store(0, std::memory_order_release);
}

// Compares what is wanted with what is running and starts or stops the monitor thread to match. It
// can be called after any change to those conditions, since a thread that is already right is left
// alone.
void CEngine::SyncMonitorRun()
{
    std::lock_guard<CSrwLock> hold(monitorLock);
    // A run that found nothing left to do has ended by itself.
    if (monitorThread && WaitForSingleObject(monitorThread, 0) == WAIT_OBJECT_0) {
        CloseHandle(monitorThread);
        monitorThread = nullptr;
    }
    // Playback, renders and holds exclude the monitor because they use the same device or run
    // settings. Without a host none is started.
    const bool want = monitorHold == 0 && (RecordPorts_MonitorWanted() || previewOn.load()) && host &&
                      !running.load() && !rendering.load() && suspendDepth.load() == 0;
    if (!want) {
        StopMonitorRunLocked();
        return;
    }
    if (monitorThread || FAILED(EnsureDevice()))
        return;
    monitorThread = CreateThread(nullptr, 0, CEngine::MonitorProc, this, 0, nullptr);
}

// Holds are counted, so they nest, and each true needs one false. Once a call with true returns,
// the monitor thread has ended and the device is free to change.
void CEngine::HoldMonitorRun(bool on)
{
    {
        std::lock_guard<CSrwLock> hold(monitorLock);
        monitorHold += on ? 1 : -1;
        if (on)
            StopMonitorRunLocked();
    }
    // This comes after the inner block because SyncMonitorRun takes monitorLock itself, and
    // holding it here would lock the thread out.
    if (!on)
        SyncMonitorRun();
}

// Opens the device once and sets the run's format from the settings. The member is assigned only
// after a successful open, so a failure leaves no half-open device behind.
HRESULT CEngine::EnsureDevice()
{
    if (device)
        return S_OK;
    int32_t kind = settings.nKind;
    CAudioDevice* d = nullptr;
    if (kind == NKDEVICE_DEFAULT || kind == NKDEVICE_WAVEOUT) {
        d = Device_Create(NKDEVICE_WAVEOUT, nullptr);
        if (d && FAILED(d->Open(settings.nRate, settings.nChannels, settings.nBlockFrames))) {
            delete d;
            d = nullptr;
        }
        // An explicit wave device that fails is reported. The default kind goes on to the null
        // device instead, so the engine can run without sound hardware.
        if (!d && kind == NKDEVICE_WAVEOUT)
            return HRESULT_FROM_WIN32(ERROR_NOT_READY);
        kind = NKDEVICE_NULL;
    }
    if (!d) {
        d = Device_Create(kind, devicePath.c_str());
        if (!d)
            return E_OUTOFMEMORY;
        HRESULT hr = d->Open(settings.nRate, settings.nChannels, settings.nBlockFrames);
        if (FAILED(hr)) {
            delete d;
            return hr;
        }
    }
    device = d;
    runRate = settings.nRate;
    RecordPorts_SetEngineRate(runRate);
    runChannels = settings.nChannels;
    runBlock = settings.nBlockFrames > 0 ? settings.nBlockFrames : kDefaultBlock;
    return S_OK;
}

HRESULT CEngine::StopRun(uint32_t flags)
{
    // The engine thread must not wait for runLock: another thread may hold it in StopRunLocked
    // while waiting for this very thread to end.
    const bool engineThread = GetCurrentThreadId() == threadId;
    if (!engineThread)
        EnterCriticalSection(&runLock);
    const HRESULT hr = StopRunLocked(flags);
    if (!engineThread)
        LeaveCriticalSection(&runLock);
    return hr;
}

HRESULT CEngine::StopRunLocked(uint32_t flags)
{
    if (!thread)
        return NK_S_NOTRUNNING;
    stopRequest.store(1, std::memory_order_release);
    // A suspended run would not see the request, so it is woken. The event is set back to match
    // suspendDepth further down.
    SetEvent(resumeEvent);
    if (GetCurrentThreadId() != threadId)
        WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    thread = nullptr;
    if (GetCurrentThreadId() != threadId)
        VideoOut_StopAll();
    // The exchange reads and clears the mark of a run that ended by itself. Its thread has already
    // sent the stop notice, so none is sent again.
    if (!endedBySelf.exchange(0) && GetCurrentThreadId() != threadId)
        NotifyStopped();
    stopRequest.store(0, std::memory_order_release);
    if (suspendDepth.load() == 0)
        SetEvent(resumeEvent);
    else
        ResetEvent(resumeEvent);
    (void)flags;
    SyncMonitorRun();
    return S_OK;
}

HRESULT CEngine::StartRun(uint32_t flags, int64_t time)
{
    EnterCriticalSection(&runLock);
    const HRESULT hr = StartRunLocked(flags, time);
    LeaveCriticalSection(&runLock);
    return hr;
}

HRESULT CEngine::StartRunLocked(uint32_t flags, int64_t time)
{
    CEngine* e = this;
    // StopRun enters runLock a second time, which is allowed because a critical section can be
    // re-entered by the thread that owns it.
    if (e->thread)
        e->StopRun(flags);  // a run that ended by itself
    HRESULT hr = e->EnsureDevice();
    if (FAILED(hr))
        return hr;
    // A negative time keeps the current position, so playback goes on from where it was.
    if (time >= 0)
        e->position.store(TimeToFrames(time, e->runRate));
    e->startFlags = flags;
    e->runError = S_OK;
    e->StartGraphs(e->runRate);
    e->seekTo.store(-1);
    e->endedBySelf.store(0);
    // The start notices come on the thread that asked; a client that refuses the start (a recorder
    // that cannot open its files) keeps the engine stopped.
    int64_t startTime = FramesToTime(e->position.load(), e->runRate);
    int32_t refused = e->Notify(NKNOTE_START, flags, &startTime);
    // The refusal comes before the device is started or a thread exists, so there is nothing to
    // undo.
    if (refused < 0)
        return refused;
    e->device->Start();
    e->running.store(1, std::memory_order_release);
    // Created suspended, so threadId is filled in and the two notices below are sent before the
    // first block is mixed.
    e->thread = CreateThread(nullptr, 0, CEngine::ThreadProc, e, CREATE_SUSPENDED, &e->threadId);
    if (!e->thread) {
        e->running.store(0);
        return HRESULT_FROM_WIN32(GetLastError());
    }
    e->Notify(NKNOTE_PLAYSTATE, flags, &startTime);
    e->Notify(NKNOTE_POLLON, flags, nullptr);
    ResumeThread(e->thread);
    VideoOut_PlayAll();
    return S_OK;
}

} // namespace nkengine
