// The kernel's transport and mixer engines: one engine for the process, its thread asking the host
// for every block of a run and summing the strips into the device. Here: the engine itself, its
// transport interface and the driver models.
#include <string.h>
#include <wchar.h>

#include <algorithm>

#include "platform/engine/nk_engine_internal.h"
#include "platform/engine/nk_record.h"
#include "platform/engine/nk_wavein.h"

namespace nkengine {

// Starts, stops, seeks and suspends runs, controls the preview, and lists driver models with their
// ports. Callers reach the one engine record through its transport and mixer interfaces. Plain
// settings are changed under the engine's lock, while positions, run flags and the preview's rate
// are atomics shared with the mixing thread. A seek during a run is left in seekTo for that
// thread; otherwise the position is written at once. Operations that need the engine to themselves
// bracket their work with HoldMonitorRun(true) and HoldMonitorRun(false). Driver models added at
// run time live in a separate list with its own lock and are numbered after the built-in ones.
int32_t PortCount(uint16_t devCh)
{
    const int32_t pairs = devCh <= 2 ? 1 : devCh / 2;
    return pairs + (devCh >= 6 ? 1 : 0);
}

// Expects a port below PortCount: the port after the last pair gets the 5.1 name without a check
// of the channel count. With six channels, port 1 reads "Output 3/4" and port 3 is the group.
void PortLabel(uint16_t devCh, int32_t port, wchar_t* name, size_t capacity)
{
    const int32_t pairs = devCh <= 2 ? 1 : devCh / 2;
    if (devCh <= 1)
        swprintf(name, capacity, L"Output 1");
    else if (port == pairs)
        swprintf(name, capacity, L"Outputs 1-6 (5.1)");
    else
        swprintf(name, capacity, L"Output %d/%d", static_cast<int>(2 * port + 1), static_cast<int>(2 * port + 2));
}

// A mono device's one port is the front centre speaker, not front left. With eight channels, ports
// 0 to 3 are the pairs and port 4 gives 0x3F, the first six speakers together. A port out of range
// gives 0.
uint32_t PortMask(uint16_t devCh, int32_t port)
{
    static const uint32_t kPairs[4] = {0x3, 0xC, 0x30, 0x600};
    const int32_t pairs = devCh <= 2 ? 1 : devCh / 2;
    if (devCh <= 1)
        return port == 0 ? 0x4u : 0u;
    if (port == pairs && devCh >= 6)
        return 0x3Fu;
    return port >= 0 && port < pairs && port < 4 ? kPairs[port] : 0u;
}

// Made on the first call and not deleted here, so pointers to its interfaces stay good until the
// process ends.
CEngine* Engine()
{
    static CEngine* e = new CEngine();
    return e;
}

// Reached through the strip's m_pfnRemove. Only buses and assignable effects sit in these lists,
// so another kind of strip is not found and gives S_FALSE.
HRESULT CEngine::RemoveStrip(CStrip* s)
{
    CEngine* e = Engine();
    std::vector<CStrip*>& list = s->GetKind() == NKSTRIP_BUS ? e->buses : e->effects;
    auto it = std::find(list.begin(), list.end(), s);
    if (it == list.end())
        return S_FALSE;
    list.erase(it);
    s->m_removed = true;
    // Later buses move down one place, and their numbers must follow because bus n is looked up at
    // n - 1.
    e->Renumber();
    // Gives up the list's own reference, so it comes last: the strip may be gone afterwards.
    s->Release();
    return S_OK;
}

// Leaves the buffer as it was when the routing points at a port or bus that does not exist, so the
// caller has to fill it beforehand.
void CEngine::OutputName(const CStrip* s, wchar_t* buffer, int32_t capacity)
{
    CEngine* e = Engine();
    int32_t routing = s->m_params.outputs[0];
    // An assignable effect stores a plain bus number, where other strips would mean a port. It is
    // turned into the common form first: 0 becomes the master, and 2 becomes NKROUTE_TOBUS with 2,
    // which finds buses[1].
    if (s->Kind() == NKSTRIP_ASSIGNFX && routing >= 0)
        routing = routing == 0 ? NKROUTE_MASTER : static_cast<int32_t>(NKROUTE_TOBUS | static_cast<uint32_t>(routing));
    const CStrip* target = nullptr;
    if (routing >= 0) {
        target = routing < static_cast<int32_t>(e->ports.size()) ? e->ports[routing] : nullptr;
    } else {
        int32_t n = static_cast<int32_t>(static_cast<uint32_t>(routing) & ~NKROUTE_TOBUS);
        target = n == 0 ? e->master : n <= static_cast<int32_t>(e->buses.size()) ? e->buses[n - 1] : nullptr;
    }
    if (target) {
        wcsncpy(buffer, target->Name(), static_cast<size_t>(capacity) - 1);
        buffer[capacity - 1] = 0;
    }
}

HRESULT CTransportFace::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_INKTransport)) {
        *out = static_cast<INKTransport*>(this);
    } else if (IsEqualIID(iid, IID_INKMixer)) {
        *out = static_cast<INKMixer*>(&m_e->mixer);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}
// The counts are constants because the interface is a member of the engine: no number of Release
// calls can destroy it.
ULONG CTransportFace::AddRef() { return 2; }
ULONG CTransportFace::Release() { return 1; }

// The callback and its context change together under the lock; Notify copies both under the same
// lock, so it cannot pair one client's callback with another's context.
HRESULT CTransportFace::SetClientContext(PFNNKCLIENTCALLBACK callback, void* context)
{
    EnterCriticalSection(&m_e->lock);
    m_e->client = callback;
    m_e->clientContext = context;
    LeaveCriticalSection(&m_e->lock);
    return S_OK;
}

HRESULT CTransportFace::Start(uint32_t flags, int64_t time)
{
    CEngine* e = m_e;
    if (e->rendering.load())
        return E_UNEXPECTED;
    // A second Start during a run acts as a seek: its flags are ignored, and a negative time
    // leaves the run where it is.
    if (e->thread && e->running.load()) {
        if (time >= 0)
            e->seekTo.store(TimeToFrames(time, e->runRate));
        return S_OK;
    }
    // A monitor run gives way to the run that plays; monitoring goes on inside that run.
    e->HoldMonitorRun(true);
    HRESULT hr = e->StartRun(flags, time);
    e->HoldMonitorRun(false);
    return hr;
}

HRESULT CTransportFace::Stop(uint32_t flags, int64_t position)
{
    CEngine* e = m_e;
    HRESULT hr = e->StopRun(flags);
    // Stored after StopRun, since a run still going would move the position on. A negative
    // position keeps the place where the run stopped.
    if (position >= 0)
        e->position.store(TimeToFrames(position, e->runRate));
    return hr;
}

int32_t CTransportFace::IsRunning()
{
    return m_e->running.load(std::memory_order_acquire);
}

HRESULT CTransportFace::GetPos(int64_t* time)
{
    if (!time)
        return E_POINTER;
    *time = GetPosEx(0);
    return S_OK;
}

// This is the first frame of the next block to be mixed, which is ahead of what is heard by
// whatever the device has buffered.
int64_t CTransportFace::GetPosEx(int32_t)
{
    return FramesToTime(m_e->position.load(), m_e->Rate());
}

HRESULT CTransportFace::SetCurrentPos(int64_t time)
{
    if (time < 0)
        return E_INVALIDARG;
    // During a run the position belongs to the engine thread, so the seek is only requested.
    // GetPos may still give the old place just after this returns.
    if (m_e->thread && m_e->running.load())
        m_e->seekTo.store(TimeToFrames(time, m_e->runRate));
    else
        m_e->position.store(TimeToFrames(time, m_e->Rate()));
    return S_OK;
}

HRESULT CTransportFace::SetPlayEnd(int64_t time)
{
    EnterCriticalSection(&m_e->lock);
    // Any negative time means no end. The value stays in 100-ns units, so it does not depend on
    // the device's rate.
    m_e->playEnd = time < 0 ? kNever : time;
    LeaveCriticalSection(&m_e->lock);
    return S_OK;
}

HRESULT CTransportFace::SetLoopPoint(const tNKLOOPPOINT* loop)
{
    // Only the times are checked. The frame fields depend on a sample rate and are worked out from
    // the times by FillLoopFrames.
    if (!loop || loop->tStart < 0 || loop->tLength < 0)
        return E_INVALIDARG;
    EnterCriticalSection(&m_e->lock);
    m_e->loop = *loop;
    LeaveCriticalSection(&m_e->lock);
    return S_OK;
}

HRESULT CTransportFace::SetTempo(uint32_t beatMicroseconds)
{
    // The value is the length of a beat, so a smaller one is faster: 400000 gives 150 beats a
    // minute. Zero would be no tempo at all.
    if (beatMicroseconds == 0)
        return E_INVALIDARG;
    EnterCriticalSection(&m_e->lock);
    m_e->beatMicroseconds = beatMicroseconds;
    LeaveCriticalSection(&m_e->lock);
    return S_OK;
}

uint32_t CTransportFace::GetTempo()
{
    EnterCriticalSection(&m_e->lock);
    const uint32_t t = m_e->beatMicroseconds;
    LeaveCriticalSection(&m_e->lock);
    return t;
}

HRESULT CTransportFace::SetOffset(int64_t offset)
{
    EnterCriticalSection(&m_e->lock);
    m_e->timeOffset = offset;
    LeaveCriticalSection(&m_e->lock);
    return S_OK;
}

int64_t CTransportFace::GetOffset()
{
    EnterCriticalSection(&m_e->lock);
    const int64_t o = m_e->timeOffset;
    LeaveCriticalSection(&m_e->lock);
    return o;
}

HRESULT CTransportFace::SetRate(double rate, int32_t, uint32_t)
{
    // NaN is the one value unequal to itself; it needs its own test because both range comparisons
    // are false for it. Zero and negative rates are accepted.
    if (!(rate == rate) || rate < -32 || rate > 32)
        return E_INVALIDARG;
    EnterCriticalSection(&m_e->lock);
    m_e->rate = rate;
    LeaveCriticalSection(&m_e->lock);
    return S_OK;
}

double CTransportFace::GetRate()
{
    EnterCriticalSection(&m_e->lock);
    double r = m_e->rate;
    LeaveCriticalSection(&m_e->lock);
    return r;
}

HRESULT CTransportFace::Suspend()
{
    CEngine* e = m_e;
    // Suspensions nest: the call that raises the depth from 0 does the work, and each Suspend
    // needs its own Resume.
    if (e->suspendDepth.fetch_add(1) == 0) {
        e->SyncMonitorRun();
        ResetEvent(e->resumeEvent);
        // The thread reaches its waiting place at the next cycle boundary.
        if (e->thread && e->running.load() && GetCurrentThreadId() != e->threadId) {
            // The thread handle is waited for as well, because a run that ends before parking
            // would leave this wait without an end. A call from the engine thread skips the wait,
            // since it would be waiting for itself.
            HANDLE both[2] = {e->parkedEvent, e->thread};
            WaitForMultipleObjects(2, both, FALSE, INFINITE);
        }
    }
    return S_OK;
}

HRESULT CTransportFace::Resume()
{
    CEngine* e = m_e;
    int32_t d = e->suspendDepth.load();
    // A plain decrement could take the depth below zero when Resume is called too often. The loop
    // lowers it only from a positive value and leaves in d the depth before the change.
    while (d > 0 && !e->suspendDepth.compare_exchange_weak(d, d - 1)) {
    }
    if (d <= 0)
        return S_FALSE;
    // The last suspension was lifted. With d at 2, one is still in force and the thread stays
    // parked.
    if (d == 1) {
        SetEvent(e->resumeEvent);
        e->SyncMonitorRun();
    }
    return S_OK;
}

// Replaces a preview that is already on. All set-up happens under previewLock, so the mixing
// thread cannot mix a half-changed preview, and the client's notices follow once that lock is
// free.
HRESULT CTransportFace::StartPreview(uint32_t flags, int64_t time, int64_t end, const tNKLOOPPOINT* loop,
                                     double rate)
{
    CEngine* e = m_e;
    if (time < 0 || !(rate == rate) || rate < -32 || rate > 32)
        return E_INVALIDARG;
    if (e->rendering.load())
        return E_UNEXPECTED;
    int64_t stoppedAt = -1;
    e->HoldMonitorRun(true);
    // A run in progress already has its device.
    HRESULT hr = e->running.load() ? S_OK : e->EnsureDevice();
    if (SUCCEEDED(hr)) {
        std::lock_guard<CSrwLock> hold(e->previewLock);
        // The old preview has to end before its context and position are overwritten below.
        if (e->previewOn.load())
            e->EndPreviewLocked(&stoppedAt);
        EnterCriticalSection(&e->lock);
        // The preview keeps its own copy of the context, so a later change of the mixer's context
        // does not reach it.
        memcpy(e->previewContext, e->mixerContext, sizeof(e->previewContext));
        LeaveCriticalSection(&e->lock);
        // The position is kept in frames but the end in 100-ns units; the two need converting
        // before they are compared.
        e->previewPos.store(TimeToFrames(time, e->Rate()));
        e->previewFrac = 0;
        e->previewEnd = end < 0 ? kNever : end;
        e->previewLoop = loop ? *loop : tNKLOOPPOINT{};
        e->previewRate.store(rate);
        e->previewFlags = flags;
        // Its plug-ins forget the last preview.
        EnterCriticalSection(&e->lock);
        e->preview->StartRun(e->Rate());
        LeaveCriticalSection(&e->lock);
        tMIXBLOCK b = MakeBlock(e, e->Rate(), e->runChannels);
        b.nPosition = e->previewPos.load();
        b.dRate = rate;
        b.pStrip = e->preview;
        if (e->host)
            e->host(&b, NKHOST_PREVIEWSETUP, e->previewContext, 0, nullptr, 0, nullptr, 0);
        // Switched on last, with release order: a thread that sees the flag also sees everything
        // set above.
        e->previewOn.store(1, std::memory_order_release);
    }
    // Given outside previewLock because the client may call back into preview methods that take
    // the same lock. The value is still -1 when no preview was replaced.
    if (stoppedAt >= 0)
        e->Notify(NKNOTE_PREVIEWSTOPPED, flags, &stoppedAt);
    if (SUCCEEDED(hr)) {
        int64_t startTime = time;
        e->Notify(NKNOTE_PREVIEWSTATE, flags, &startTime);
    }
    // Matches the hold above. The checks that return early come before the hold, so every path
    // that takes it also releases it.
    e->HoldMonitorRun(false);
    return hr;
}

HRESULT CTransportFace::StopPreview(uint32_t flags)
{
    CEngine* e = m_e;
    int64_t stoppedAt = -1;
    {
        std::lock_guard<CSrwLock> hold(e->previewLock);
        if (!e->previewOn.load())
            return NK_S_NOTRUNNING;
        e->EndPreviewLocked(&stoppedAt);
    }
    // Flags of zero stand for those the preview was started with.
    e->Notify(NKNOTE_PREVIEWSTOPPED, flags ? flags : e->previewFlags, &stoppedAt);
    e->SyncMonitorRun();
    return S_OK;
}

// Each argument can be left out: a negative time keeps the position, an end of -1 keeps the end,
// and a null loop keeps the loop. Another negative end, such as -2, removes the end. The values
// are stored even when no preview is on, and the result then says so.
HRESULT CTransportFace::SeekPreview(int64_t time, int64_t end, const tNKLOOPPOINT* loop)
{
    CEngine* e = m_e;
    std::lock_guard<CSrwLock> hold(e->previewLock);
    if (time >= 0) {
        e->previewPos.store(TimeToFrames(time, e->Rate()));
        // The fraction of a frame belonged to the old position.
        e->previewFrac = 0;
    }
    if (end != -1)
        e->previewEnd = end < 0 ? kNever : end;
    if (loop)
        e->previewLoop = *loop;
    return e->previewOn.load() ? S_OK : NK_S_NOTRUNNING;
}

int64_t CTransportFace::GetPreviewPos()
{
    return FramesToTime(m_e->previewPos.load(), m_e->Rate());
}

int32_t CTransportFace::IsPreviewRunning()
{
    return m_e->previewOn.load(std::memory_order_acquire);
}

// Takes effect on a preview in progress, but StartPreview sets its own rate, so a value set
// beforehand does not last.
HRESULT CTransportFace::SetPreviewRate(double rate)
{
    if (!(rate == rate) || rate < -32 || rate > 32)
        return E_INVALIDARG;
    m_e->previewRate.store(rate);
    return S_OK;
}

double CTransportFace::GetPreviewRate()
{
    return m_e->previewRate.load();
}

void Engine_SyncMonitorRun()
{
    Engine()->SyncMonitorRun();
}

void Engine_HoldMonitorRun(bool hold)
{
    Engine()->HoldMonitorRun(hold);
}

} // namespace nkengine

using nkengine::Engine;

HRESULT NKCALL Transport_QueryInternalInterface(REFIID iid, void** out)
{
    return Engine()->transport.QueryInterface(iid, out);
}

HRESULT NKCALL Mixer_QueryAudioInterface(REFIID iid, void** out)
{
    return Engine()->mixer.QueryInterface(iid, out);
}

namespace {

// The masks and labels are empty when the caller gave none, so readers check their size before
// indexing. The entry in the list owns one reference to the control, if there is one.
struct tADDEDMODEL {
    tNKDRIVERMODEL model;
    std::vector<uint32_t> masks;
    std::vector<std::wstring> labels;
    IUnknown* control;
};

constexpr int32_t kBuiltInModels = 2;

CSrwLock& AddedLock()
{
    static CSrwLock lock;
    return lock;
}

// Use it only with AddedLock held: an added model can move the entries in memory.
std::vector<tADDEDMODEL>& Added()
{
    static std::vector<tADDEDMODEL> models;
    return models;
}

// A built-in model lists the ports its device opens with (the device's own channel count).
uint16_t BuiltInChannels(int32_t model)
{
    const int32_t kind = model == 0 ? NKDEVICE_DEFAULT : NKDEVICE_NULL;
    // Keeps the count within what PortMask has pairs for; a count of zero or less is treated as
    // mono.
    return static_cast<uint16_t>(std::clamp<int32_t>(NkDevice_GetChannelCount(kind), 1, 8));
}

} // namespace

// S_FALSE marks the end of the list, so a caller can count up from 0 until it appears. It is a
// success code, which is why the functions below compare with S_OK.
HRESULT NKCALL Mixer_EnumDriverModels(int32_t index, tNKDRIVERMODEL* model)
{
    if (!model)
        return E_POINTER;
    static const struct {
        int32_t type, kind;
        const wchar_t* name;
    } kModels[kBuiltInModels] = {
        {0, NKDEVICE_DEFAULT, L"Windows Multimedia Wave Out"},
        {1, NKDEVICE_NULL, L"Clock Without Device"},
    };
    if (index >= kBuiltInModels) {
        std::lock_guard<CSrwLock> hold(AddedLock());
        const size_t k = static_cast<size_t>(index - kBuiltInModels);
        if (k >= Added().size())
            return S_FALSE;
        *model = Added()[k].model;
        return S_OK;
    }
    if (index < 0)
        return S_FALSE;
    model->nType = kModels[index].type;
    model->nDeviceKind = kModels[index].kind;
    model->nPorts = nkengine::PortCount(BuiltInChannels(index));
    // The system's inputs: the record side opens a port for each wave-in device.
    model->nInputPorts = kModels[index].kind == NKDEVICE_NULL
                             ? 0
                             : static_cast<int32_t>(std::min<UINT>(nkengine::WaveIn_DeviceCount(), NKRECORD_MAXPORTS));
    // wcsncpy adds no terminator when the name fills the count, so the last place is set by hand.
    wcsncpy(model->szName, kModels[index].name, 259);
    model->szName[259] = 0;
    return S_OK;
}

HRESULT NKCALL Mixer_GetDriverModelPort(int32_t model, int32_t port, wchar_t* label, int32_t capacity)
{
    tNKDRIVERMODEL m = {};
    if (!label || capacity <= 0)
        return E_POINTER;
    // Called before AddedLock is taken below, because it takes that lock itself for an added
    // model.
    if (Mixer_EnumDriverModels(model, &m) != S_OK || port < 0 || port >= m.nPorts)
        return E_INVALIDARG;
    if (model >= kBuiltInModels) {
        std::lock_guard<CSrwLock> hold(AddedLock());
        const tADDEDMODEL& a = Added()[static_cast<size_t>(model - kBuiltInModels)];
        if (static_cast<size_t>(port) < a.labels.size()) {
            wcsncpy(label, a.labels[static_cast<size_t>(port)].c_str(), static_cast<size_t>(capacity) - 1);
            label[capacity - 1] = 0;
            return S_OK;
        }
    }
    if (model < kBuiltInModels)
        nkengine::PortLabel(BuiltInChannels(model), port, label, static_cast<size_t>(capacity));
    else
        swprintf(label, static_cast<size_t>(capacity), L"Output %d/%d", static_cast<int>(2 * port + 1),
                 static_cast<int>(2 * port + 2));
    return S_OK;
}

HRESULT NKCALL Mixer_GetDriverModelPortMask(int32_t model, int32_t port, uint32_t* mask)
{
    tNKDRIVERMODEL m = {};
    if (!mask)
        return E_POINTER;
    *mask = 0;
    if (Mixer_EnumDriverModels(model, &m) != S_OK || port < 0 || port >= m.nPorts)
        return E_INVALIDARG;
    if (model < kBuiltInModels) {
        *mask = nkengine::PortMask(BuiltInChannels(model), port);
        return S_OK;
    }
    std::lock_guard<CSrwLock> hold(AddedLock());
    const tADDEDMODEL& a = Added()[static_cast<size_t>(model - kBuiltInModels)];
    *mask = static_cast<size_t>(port) < a.masks.size() ? a.masks[static_cast<size_t>(port)] : port < 4 ? nkengine::PortMask(8, port) : 0u;
    return S_OK;
}

HRESULT NKCALL Mixer_GetDriverModelControl(int32_t model, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (model < kBuiltInModels)
        return model >= 0 ? E_NOINTERFACE : E_INVALIDARG;
    // The control is asked for its interface outside the lock, so its code can call these
    // functions. The extra reference keeps it alive if the model is removed meanwhile.
    IUnknown* control = nullptr;
    {
        std::lock_guard<CSrwLock> hold(AddedLock());
        const size_t k = static_cast<size_t>(model - kBuiltInModels);
        if (k >= Added().size())
            return E_INVALIDARG;
        control = Added()[k].control;
        if (control)
            control->AddRef();
    }
    if (!control)
        return E_NOINTERFACE;
    const HRESULT hr = control->QueryInterface(iid, out);
    control->Release();
    return hr;
}

// Returns the model's index for the other calls, or -1 when it is refused. The first one added
// gets 2, after the two built-in models. The masks and labels are copied, so the caller's arrays
// need not outlive the call.
int32_t NKCALL Mixer_AddDriverModel(const tNKDRIVERMODEL* model, const uint32_t* portMasks,
                                    const wchar_t* const* portLabels, IUnknown* control)
{
    if (!model || model->nPorts < 0 || model->nPorts > 64)
        return -1;
    tADDEDMODEL a = {*model, {}, {}, control};
    a.model.szName[259] = 0;
    for (int32_t p = 0; p < model->nPorts; ++p) {
        if (portMasks)
            a.masks.push_back(portMasks[p]);
        if (portLabels)
            a.labels.emplace_back(portLabels[p] ? portLabels[p] : L"");
    }
    std::lock_guard<CSrwLock> hold(AddedLock());
    if (Added().size() >= 32)
        return -1;
    // Taken after the last check that can refuse the model, so a refusal leaves no reference
    // behind.
    if (control)
        control->AddRef();
    Added().push_back(std::move(a));
    return kBuiltInModels + static_cast<int32_t>(Added().size()) - 1;
}

HRESULT NKCALL Mixer_RemoveDriverModel(int32_t model)
{
    IUnknown* control = nullptr;
    {
        std::lock_guard<CSrwLock> hold(AddedLock());
        // Indexes are places in the list. Removing any but the last would renumber the models
        // after it, so models come off in the reverse order of adding.
        if (Added().empty() || model != kBuiltInModels + static_cast<int32_t>(Added().size()) - 1)
            return E_INVALIDARG;
        control = Added().back().control;
        Added().pop_back();
    }
    // Released outside the lock, since the last release may run the control's own clean-up code.
    if (control)
        control->Release();
    return S_OK;
}

HRESULT NKCALL Mixer_SetMixerPrefs(PFNNKMIXERPREFCALLBACK callback, void* context)
{
    nkengine::CEngine* e = Engine();
    EnterCriticalSection(&e->lock);
    e->prefCallback = callback;
    e->prefContext = context;
    LeaveCriticalSection(&e->lock);
    return S_OK;
}

HRESULT NKCALL Mixer_SetMetronomeGain(double gain)
{
    if (!(gain == gain) || gain < 0 || gain > 16)
        return E_INVALIDARG;
    nkengine::CEngine* e = Engine();
    EnterCriticalSection(&e->lock);
    e->metronomeGain = static_cast<float>(gain);
    LeaveCriticalSection(&e->lock);
    return S_OK;
}

void NKCALL Transport_Cleanup(void)
{
    nkengine::CEngine* e = Engine();
    // The run has to stop first, because its thread writes to the device that is closed next.
    e->StopRun(0);
    e->mixer.CloseDevice();
}

// Wraps a position at or past the loop's end back into the loop. With a start of 1000 and a length
// of 400, 1400 gives 1000 and 1900 gives 1100. A position before the start is unchanged, so
// playback can run into the loop.
int64_t NKCALL NKMixer_AdjustforLoop(const tNKLOOPPOINT* l, int64_t position)
{
    if (!l || !l->bLoop || l->nLengthFrames <= 0)
        return position;
    const int64_t end = l->nStartFrames + l->nLengthFrames;
    if (position < end)
        return position;
    return l->nStartFrames + (position - l->nStartFrames) % l->nLengthFrames;
}

// Cuts a block so that it does not cross the loop's end: with the end at 1400, 256 frames from
// 1300 become 100. The next position is then 1400, which NKMixer_AdjustforLoop takes to the start.
// A position already at or past the end is not cut.
int32_t NKCALL NKMixer_BoundbyLoop(const tNKLOOPPOINT* l, int64_t position, int32_t count)
{
    if (!l || !l->bLoop || l->nLengthFrames <= 0 || count <= 0)
        return count;
    const int64_t end = l->nStartFrames + l->nLengthFrames;
    if (position >= end || position + count <= end)
        return count;
    return static_cast<int32_t>(end - position);
}

