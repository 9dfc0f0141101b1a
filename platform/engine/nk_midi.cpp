// The mixer engine's MIDI ports: the system's devices through winmm and loopback pairs, the event
// queues their input is posted to, and the callbacks that hear every incoming message.
#include "nkmidi.h"

#include <mmsystem.h>
#include <string.h>
#include <wchar.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "nkengine.h"
#include "nksync.h"
#include "platform/engine/nk_strip.h"

namespace nkengine {

namespace {

class CInPort;

// The object deletes itself in the Release that brings the count to zero, so it must come from new
// and may not be touched after its last Release.
template <class I>
class CCounted : public I {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The value comes from the decrement itself: reading m_refs again could see another
        // thread's change, or freed memory after the delete.
        LONG n = --m_refs;
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }
    virtual ~CCounted() = default;

protected:
    HRESULT Query(REFIID iid, void** out)
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<IUnknown*>(static_cast<I*>(this));
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // A new object starts with its creator's reference, so code that stores the result of new adds
    // none.
    std::atomic<LONG> m_refs{1};
};

// Records pass through two stages: Post copies them into m_pending, and Commit moves the batch to
// m_committed, the one stage GetCount and Take look at. A reader sees nothing of a batch until it
// is committed.
class CEventQueue final : public CCounted<INkMidiEventQueue> {
public:
    // Zero or a negative number becomes one entry. With m_entries at least 1, a full queue holds
    // at least one record, so the drop in Post never pops from two empty deques.
    explicit CEventQueue(int32_t entries) : m_entries(entries > 0 ? static_cast<size_t>(entries) : 1) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { return Query(iid, out); }
    HRESULT STDMETHODCALLTYPE Post(const void* record, uint32_t bytes, IUnknown*) override
    {
        if (!record || !bytes)
            return E_INVALIDARG;
        std::lock_guard<CSrwLock> hold(m_lock);
        // A full queue drops its oldest record.
        if (m_committed.size() + m_pending.size() >= m_entries) {
            // Committed records are older than pending ones, so they go first. With 3 entries, 2
            // committed and 1 pending, a fourth Post leaves 1 committed and 2 pending.
            if (!m_committed.empty())
                m_committed.pop_front();
            else
                m_pending.pop_front();
        }
        const uint8_t* p = static_cast<const uint8_t*>(record);
        m_pending.emplace_back(p, p + bytes);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Commit() override
    {
        std::lock_guard<CSrwLock> hold(m_lock);
        for (auto& r : m_pending)
            m_committed.push_back(std::move(r));
        m_pending.clear();
        return S_OK;
    }
    int32_t STDMETHODCALLTYPE GetCount() override
    {
        std::lock_guard<CSrwLock> hold(m_lock);
        return static_cast<int32_t>(m_committed.size());
    }
    HRESULT STDMETHODCALLTYPE Take(void* record, uint32_t capacity, uint32_t* bytes) override
    {
        std::lock_guard<CSrwLock> hold(m_lock);
        if (bytes)
            *bytes = 0;
        if (m_committed.empty())
            return S_FALSE;
        const std::vector<uint8_t>& r = m_committed.front();
        // The record leaves the queue even when it does not fit: with a capacity of 4, a 10-byte
        // record copies 4 bytes, reports 10 and loses the rest. A null record discards the front
        // one.
        if (record)
            memcpy(record, r.data(), r.size() < capacity ? r.size() : capacity);
        if (bytes)
            *bytes = static_cast<uint32_t>(r.size());
        // r refers into the deque, so its size has to be read before this line destroys the
        // record.
        m_committed.pop_front();
        return S_OK;
    }

private:
    CSrwLock m_lock;
    size_t m_entries;
    std::deque<std::vector<uint8_t>> m_pending, m_committed;
};

// lock guards the lists, the callbacks and their context; running is atomic because Deliver tests
// it before taking the lock.
struct tMIDI {
    // Recursive, because the input callback is called with it held: on the same thread it may call
    // the Mixer functions below, or send through a loopback and so enter Deliver again.
    std::recursive_mutex lock;
    bool enumerated = false;
    std::vector<IUnknown*> outs, ins;     // one reference each
    PFNNKMIDICALLBACK outputCallback = nullptr, inputCallback = nullptr;
    void* context = nullptr;
    std::atomic<int32_t> running{0};
};

tMIDI& Midi()
{
    // Allocated once and not deleted, so no static destructor takes it away from a late caller at
    // process exit.
    static tMIDI* m = new tMIDI();
    return *m;
}

int64_t TransportTime()
{
    INKTransport* t = nullptr;
    int64_t time = 0;
    // The time stays 0 when no transport can be had.
    if (SUCCEEDED(Transport_QueryInternalInterface(IID_INKTransport, reinterpret_cast<void**>(&t))) && t) {
        time = t->GetPosEx(0);
        t->Release();
    }
    return time;
}

void CopyName(const std::wstring& name, wchar_t* buffer, int32_t characters)
{
    if (!buffer || characters <= 0)
        return;
    // With room for 4 characters, "abcdef" becomes "abc" and a terminator; wcsncpy does not
    // terminate a string it cuts, so the last place is set by hand.
    wcsncpy(buffer, name.c_str(), static_cast<size_t>(characters) - 1);
    buffer[characters - 1] = 0;
}

class CInPort final : public CCounted<INkMidiInPort> {
public:
    CInPort(int32_t driver, UINT device, std::wstring name) : m_driver(driver), m_device(device), m_name(std::move(name)) {}
    ~CInPort() override
    {
        // The driver holds this object's bare address without a reference, so the device has to be
        // closed before the members go.
        Close();
        if (m_queue)
            m_queue->Release();
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { return Query(iid, out); }
    HRESULT STDMETHODCALLTYPE GetName(wchar_t* buffer, int32_t characters) override
    {
        CopyName(m_name, buffer, characters);
        return buffer ? S_OK : E_POINTER;
    }
    int32_t STDMETHODCALLTYPE GetDriverType() override { return m_driver; }
    HRESULT STDMETHODCALLTYPE SetEnabled(int32_t on) override
    {
        // A repeated request stops here; otherwise a second midiInOpen would overwrite the handle
        // of the open device.
        if ((on != 0) == m_enabled.load())
            return S_OK;
        if (on && m_driver == NKMIDI_DRIVER_SYSTEM) {
            if (midiInOpen(&m_in, m_device, reinterpret_cast<DWORD_PTR>(&CInPort::Proc), reinterpret_cast<DWORD_PTR>(this),
                           CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
                // Close tests m_in, so a failed open must leave it null. The port stays off and
                // can be enabled again later.
                m_in = nullptr;
                return HRESULT_FROM_WIN32(ERROR_NOT_READY);
            }
            midiInStart(m_in);
        }
        if (!on)
            Close();
        m_enabled.store(on != 0);
        return S_OK;
    }
    // Answers 0 for on and 1 for off, like S_OK and S_FALSE, so the result must not be read as a
    // boolean.
    int32_t STDMETHODCALLTYPE QueryEnabled() override { return m_enabled.load() ? 0 : 1; }
    HRESULT STDMETHODCALLTYPE SetIndex(int32_t index) override
    {
        m_index = index;
        return S_OK;
    }
    int32_t STDMETHODCALLTYPE GetIndex() override { return m_index; }
    HRESULT STDMETHODCALLTYPE SetEventQueue(INkMidiEventQueue* queue, int32_t value) override
    {
        std::lock_guard<CSrwLock> hold(m_lock);
        // The new queue gains its reference before the old one loses its own: if both are the same
        // queue, the reverse order could destroy it in between.
        if (queue)
            queue->AddRef();
        if (m_queue)
            m_queue->Release();
        m_queue = queue;
        m_queueValue = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetEventQueue(INkMidiEventQueue** queue) override
    {
        if (!queue)
            return E_POINTER;
        std::lock_guard<CSrwLock> hold(m_lock);
        *queue = m_queue;
        // Added under the lock, so a SetEventQueue on another thread cannot release the queue
        // before the caller owns a reference.
        if (m_queue)
            m_queue->AddRef();
        return m_queue ? S_OK : S_FALSE;
    }
    // A message arrives: the input callback hears it while processing runs and the port is on.
    void Deliver(int32_t code, const void* data, uint32_t bytes)
    {
        tMIDI& m = Midi();
        if (!m_enabled.load() || !m.running.load())
            return;
        // Held through the call, so once Mixer_SetMidiCallbacks has returned on another thread,
        // the former callback is no longer running. The data is lent for the length of the call.
        std::lock_guard<std::recursive_mutex> hold(m.lock);
        if (m.inputCallback)
            m.inputCallback(m.context, code, static_cast<INkMidiInPort*>(this), TransportTime(), data, bytes);
    }

private:
    static void CALLBACK Proc(HMIDIIN, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR)
    {
        if (msg == MIM_DATA) {
            // winmm packs a short message with the status in the low byte: note on 0x90, key 60,
            // velocity 100 arrives as 0x00643C90, in memory 90 3C 64 00.
            const uint32_t word = static_cast<uint32_t>(p1);
            reinterpret_cast<CInPort*>(instance)->Deliver(NKMIDI_IN_SHORT, &word, 4);
        }
    }
    void Close()
    {
        if (m_in) {
            midiInStop(m_in);
            midiInReset(m_in);
            midiInClose(m_in);
            m_in = nullptr;
        }
    }

    int32_t m_driver;
    UINT m_device;
    std::wstring m_name;
    std::atomic<bool> m_enabled{false};
    int32_t m_index = -1;
    CSrwLock m_lock;
    INkMidiEventQueue* m_queue = nullptr;
    int32_t m_queueValue = 0;
    HMIDIIN m_in = nullptr;
};

class COutPort final : public CCounted<INkMidiOutPort> {
public:
    COutPort(int32_t driver, UINT device, std::wstring name, CInPort* partner)
        : m_driver(driver), m_device(device), m_name(std::move(name)), m_partner(partner)
    {
        // This reference keeps a loopback's input end alive as long as its output, even after the
        // input has left the list.
        if (m_partner)
            m_partner->AddRef();
    }
    ~COutPort() override
    {
        Close();
        if (m_partner)
            m_partner->Release();
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { return Query(iid, out); }
    int32_t STDMETHODCALLTYPE GetDriverType() override { return m_driver; }
    HRESULT STDMETHODCALLTYPE SetEnabled(int32_t on) override
    {
        // One lock covers m_enabled and m_out, so the device cannot be closed here while a send is
        // using the handle.
        std::lock_guard<CSrwLock> hold(m_lock);
        if ((on != 0) == m_enabled)
            return S_OK;
        if (on && m_driver == NKMIDI_DRIVER_SYSTEM &&
            midiOutOpen(&m_out, m_device, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
            m_out = nullptr;
            return HRESULT_FROM_WIN32(ERROR_NOT_READY);
        }
        if (!on)
            Close();
        m_enabled = on != 0;
        return S_OK;
    }
    int32_t STDMETHODCALLTYPE QueryEnabled() override
    {
        std::lock_guard<CSrwLock> hold(m_lock);
        return m_enabled ? 0 : 1;
    }
    HRESULT STDMETHODCALLTYPE SetIndex(int32_t index) override
    {
        m_index = index;
        return S_OK;
    }
    int32_t STDMETHODCALLTYPE GetIndex() override { return m_index; }
    HRESULT STDMETHODCALLTYPE GetName(wchar_t* buffer, int32_t characters) override
    {
        CopyName(m_name, buffer, characters);
        return buffer ? S_OK : E_POINTER;
    }
    HRESULT STDMETHODCALLTYPE SendShort(uint32_t message) override
    {
        {
            std::lock_guard<CSrwLock> hold(m_lock);
            if (!m_enabled)
                return E_UNEXPECTED;
            if (m_out)
                return midiOutShortMsg(m_out, message) == MMSYSERR_NOERROR ? S_OK : E_FAIL;
        }
        // The lock has been let go by now, so an input callback may send on this port again or
        // switch it off. S_OK does not promise that anyone heard the message: the partner drops it
        // while it is off or processing is stopped.
        if (m_partner)
            m_partner->Deliver(NKMIDI_IN_SHORT, &message, 4);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SendLong(const uint8_t* data, uint32_t bytes) override
    {
        if (!data || !bytes)
            return E_INVALIDARG;
        {
            std::lock_guard<CSrwLock> hold(m_lock);
            if (!m_enabled)
                return E_UNEXPECTED;
            if (m_out)
                return SendSystemLong(data, bytes);
        }
        if (m_partner)
            m_partner->Deliver(NKMIDI_IN_LONG, data, bytes);
        return S_OK;
    }

private:
    // The caller holds m_lock throughout, sleeps included, so other sends and SetEnabled wait for
    // this one to return.
    HRESULT SendSystemLong(const uint8_t* data, uint32_t bytes)
    {
        std::vector<char> copy(data, data + bytes);
        MIDIHDR h = {};
        h.lpData = copy.data();
        h.dwBufferLength = bytes;
        if (midiOutPrepareHeader(m_out, &h, sizeof(h)) != MMSYSERR_NOERROR)
            return E_FAIL;
        HRESULT hr = midiOutLongMsg(m_out, &h, sizeof(h)) == MMSYSERR_NOERROR ? S_OK : E_FAIL;
        for (int i = 0; SUCCEEDED(hr) && !(h.dwFlags & MHDR_DONE) && i < 1000; ++i)
            Sleep(1);
        midiOutUnprepareHeader(m_out, &h, sizeof(h));
        return hr;
    }
    void Close()
    {
        if (m_out) {
            midiOutReset(m_out);
            midiOutClose(m_out);
            m_out = nullptr;
        }
    }

    int32_t m_driver;
    UINT m_device;
    std::wstring m_name;
    CInPort* m_partner;
    CSrwLock m_lock;
    bool m_enabled = false;
    int32_t m_index = -1;
    HMIDIOUT m_out = nullptr;
};

// The system's devices, listed once, before any loopback.
void EnumerateSystem(tMIDI& m)
{
    if (m.enumerated)
        return;
    // Set once and not cleared, so a device attached later does not appear. The caller holds
    // m.lock.
    m.enumerated = true;
    const UINT outs = midiOutGetNumDevs();
    for (UINT i = 0; i < outs; ++i) {
        MIDIOUTCAPSW caps = {};
        // A device that does not answer is left out, so a list position is not a device number: if
        // device 1 of 3 fails, the second entry is device 2. That is why the port keeps i.
        if (midiOutGetDevCapsW(i, &caps, sizeof(caps)) != MMSYSERR_NOERROR)
            continue;
        if (COutPort* p = new (std::nothrow) COutPort(NKMIDI_DRIVER_SYSTEM, i, caps.szPname, nullptr))
            m.outs.push_back(static_cast<INkMidiOutPort*>(p));
    }
    const UINT ins = midiInGetNumDevs();
    for (UINT i = 0; i < ins; ++i) {
        MIDIINCAPSW caps = {};
        if (midiInGetDevCapsW(i, &caps, sizeof(caps)) != MMSYSERR_NOERROR)
            continue;
        if (CInPort* p = new (std::nothrow) CInPort(NKMIDI_DRIVER_SYSTEM, i, caps.szPname))
            m.ins.push_back(static_cast<INkMidiInPort*>(p));
    }
}

HRESULT Enumerate(bool outputs, IEnumUnknown** out)
{
    if (!out)
        return E_POINTER;
    tMIDI& m = Midi();
    std::lock_guard<std::recursive_mutex> hold(m.lock);
    EnumerateSystem(m);
    return Enum_Create(outputs ? m.outs : m.ins, out);
}

} // namespace

} // namespace nkengine

using nkengine::Midi;

NKAPI HRESULT NKCALL OPT_CreateEventQueue2(int32_t entries, INkMidiEventQueue** queue)
{
    if (!queue)
        return E_POINTER;
    *queue = new (std::nothrow) nkengine::CEventQueue(entries);
    return *queue ? S_OK : E_OUTOFMEMORY;
}

NKAPI HRESULT NKCALL NkMidiBuffer_Next(tNKMIDIBUFFER* b, int64_t* time, uint32_t* bytes, const uint8_t** data)
{
    if (!b || !time || !bytes || !data)
        return E_POINTER;
    if (!b->pData || b->nRead + 12 > b->cbData)
        return S_FALSE;
    const uint8_t* p = b->pData + b->nRead;
    uint32_t n = 0;
    // Records start on multiples of 4 that need not be multiples of 8, so the 8-byte time is
    // copied rather than read through a cast pointer.
    memcpy(time, p, 8);
    memcpy(&n, p + 8, 4);
    if (b->nRead + 12 + n > b->cbData)
        return S_FALSE;
    *bytes = n;
    *data = p + 12;
    // The data is padded to a multiple of 4: with n = 5 the position moves by 12 + 8 = 20. The
    // returned pointer leads into the caller's buffer and lasts only as long as that does.
    b->nRead += 12 + ((n + 3) & ~3u);
    return S_OK;
}

NKAPI HRESULT NKCALL Mixer_EnumMidiOutputs(IEnumUnknown** ports)
{
    return nkengine::Enumerate(true, ports);
}

NKAPI HRESULT NKCALL Mixer_EnumMidiInputs(IEnumUnknown** ports)
{
    return nkengine::Enumerate(false, ports);
}

NKAPI HRESULT NKCALL Mixer_SetMidiCallbacks(PFNNKMIDICALLBACK output, PFNNKMIDICALLBACK input, void* context)
{
    auto& m = Midi();
    std::lock_guard<std::recursive_mutex> hold(m.lock);
    // Taken before the overwrite: S_OK says that a callback was replaced or removed, S_FALSE that
    // none had been set. Both are successes, and two null callbacks clear the setting.
    const bool had = m.outputCallback || m.inputCallback;
    m.outputCallback = output;
    m.inputCallback = input;
    m.context = context;
    return had ? S_OK : S_FALSE;
}

NKAPI int32_t NKCALL Mixer_HasMidiCallbacks(void)
{
    auto& m = Midi();
    std::lock_guard<std::recursive_mutex> hold(m.lock);
    return m.outputCallback || m.inputCallback ? 1 : 0;
}

NKAPI HRESULT NKCALL Mixer_StartMidi(void)
{
    auto& m = Midi();
    std::lock_guard<std::recursive_mutex> hold(m.lock);
    // The exchange lets only the first of several starts through, so the start notice, which
    // carries no port or data, goes out once per start.
    if (m.running.exchange(1))
        return S_FALSE;
    if (m.inputCallback)
        m.inputCallback(m.context, NKMIDI_IN_START, nullptr, 0, nullptr, 0);
    return S_OK;
}

NKAPI HRESULT NKCALL Mixer_StopMidi(void)
{
    auto& m = Midi();
    std::lock_guard<std::recursive_mutex> hold(m.lock);
    return m.running.exchange(0) ? S_OK : S_FALSE;
}

NKAPI int32_t NKCALL Mixer_IsMidiRunning(void)
{
    return Midi().running.load();
}

NKAPI HRESULT NKCALL NkMidi_OpenLoopback(const wchar_t* name)
{
    if (!name || !name[0])
        return E_INVALIDARG;
    auto& m = Midi();
    std::lock_guard<std::recursive_mutex> hold(m.lock);
    nkengine::EnumerateSystem(m);
    // The driver type keeps both ends from opening a device, so device number 0 has no effect.
    // Both ends begin switched off, and each needs SetEnabled before a message gets through.
    auto* in = new (std::nothrow) nkengine::CInPort(NKMIDI_DRIVER_LOOPBACK, 0, name);
    if (!in)
        return E_OUTOFMEMORY;
    auto* out = new (std::nothrow) nkengine::COutPort(NKMIDI_DRIVER_LOOPBACK, 0, name, in);
    if (!out) {
        // The output was not made, so this is the sole reference and the input is destroyed.
        in->Release();
        return E_OUTOFMEMORY;
    }
    m.ins.push_back(static_cast<INkMidiInPort*>(in));
    m.outs.push_back(static_cast<INkMidiOutPort*>(out));
    return S_OK;
}

NKAPI void NKCALL NkMidi_CloseLoopbacks(void)
{
    auto& m = Midi();
    std::lock_guard<std::recursive_mutex> hold(m.lock);
    // Only the list's references are released. A port that a client still holds lives on, and a
    // held output keeps its input end with it.
    for (auto* list : {&m.outs, &m.ins}) {
        for (auto it = list->begin(); it != list->end();) {
            // The lists store IUnknown pointers, so each must be cast back to the interface it was
            // stored from.
            int32_t driver = list == &m.outs ? static_cast<INkMidiOutPort*>(*it)->GetDriverType()
                                             : static_cast<INkMidiInPort*>(*it)->GetDriverType();
            if (driver == NKMIDI_DRIVER_LOOPBACK) {
                (*it)->Release();
                it = list->erase(it);
            } else {
                ++it;
            }
        }
    }
}
