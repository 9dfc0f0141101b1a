// The MIDI sync engine: port lists, port enables, incoming MIDI as queued events, and listeners.
#include "transport/midi_sync.h"

#include <string.h>
#include <wchar.h>

#include <new>
#include <vector>

#include "model/app_state.h"
#include "model/project.h"
#include "nkengine.h"
#include "transport/midi_sync_out.h"
#include "transport/extctl.h"
#include "transport/midi_chase.h"
#include "transport/transport.h"

const IID IID_IMidiSyncEngine = {0xB8A5E018, 0x1C28, 0x47A4, {0x80, 0x04, 0xA3, 0x2D, 0x1B, 0x4E, 0x15, 0xAB}};
const IID IID_IMidiSyncOutputs = {0x2E28F377, 0x942C, 0x481B, {0x92, 0x30, 0xA6, 0xFF, 0x4C, 0xD5, 0xB5, 0x8E}};

namespace {

// The limit applies to each direction: ports 0 to 127 can be switched on, and a higher index reads
// as off.
constexpr int32_t kPortFlags = 128;
constexpr int32_t kQueueEntries = 64;
constexpr int32_t kQueueValue = 4;
constexpr int32_t kNameChars = 32;
constexpr int32_t kPortsChanged = 10;   // external-control event: the MIDI ports changed

// The global owns one reference to the engine, which MidiSync_Release gives back.
CMidiSyncEngine* g_MidiSync;
// The callbacks' context: its fourth word holds the global, so that a call reaches the engine
// current at its time.
void* g_CallbackContext[4] = {nullptr, nullptr, nullptr, &g_MidiSync};
// The flags belong to no engine, so they outlast one that is replaced. They start at 0, which
// leaves a port off until MidiSync_SetPortFlag turns it on.
int g_OutFlags[kPortFlags], g_InFlags[kPortFlags];

// memcpy lets p stand at any byte offset, without regard to alignment.
void Put32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

CMidiSyncEngine* EngineOf(void* context)
{
    void** words = static_cast<void**>(context);
    // words[3] is the address of g_MidiSync, not the engine itself, hence the second read. Once
    // the global is null this gives null and the callback answers 1.
    return words && words[3] ? *static_cast<CMidiSyncEngine**>(words[3]) : nullptr;
}

} // namespace

CMidiSyncEngine::CMidiSyncEngine()
{
    InitializeCriticalSection(&m_cs);
}

// This also runs when MidiSync_Create gives up halfway, so m_outputs may be null and the lists
// empty.
CMidiSyncEngine::~CMidiSyncEngine()
{
    if (m_outputs)
        m_outputs->Release();
    for (int32_t i = 0; i < m_nListeners; ++i)
        m_listeners[i]->Release();
    delete[] m_listeners;
    if (m_transport)
        m_transport->Release();
    for (int32_t i = 0; i < m_nOutputs; ++i)
        m_outputList[i]->Release();
    delete[] m_outputList;
    for (int32_t i = 0; i < m_nInputs; ++i) {
        INkMidiEventQueue* q = nullptr;
        if (m_inputList[i]->GetEventQueue(&q) == S_OK && q) {
            q->Release();      // the reference GetEventQueue gave
            q->Release();      // the one the engine made
        }
        m_inputList[i]->SetEventQueue(nullptr, 0);
        m_inputList[i]->Release();
    }
    delete[] m_inputList;
    DeleteCriticalSection(&m_cs);
}

HRESULT CMidiSyncEngine::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMidiSyncEngine)) {
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    // The outputs are a separate object that answers for its own interface; without them the
    // request falls through to E_NOINTERFACE.
    if (IsEqualIID(iid, IID_IMidiSyncOutputs) && m_outputs)
        return m_outputs->QueryInterface(iid, out);
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CMidiSyncEngine::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_refs));
}

ULONG CMidiSyncEngine::Release()
{
    // The count is taken from the call's result, because m_refs must not be read once another
    // thread may have deleted the object.
    const LONG n = InterlockedDecrement(&m_refs);
    if (n == 0)
        delete this;
    return static_cast<ULONG>(n);
}

HRESULT CMidiSyncEngine::AcquireTransport()
{
    // Later calls do nothing once the transport is held. If the query leaves it null, the next
    // NKMIDI_IN_START tries again, and NK_S_OK is returned either way.
    if (!m_transport)
        Transport_QueryInternalInterface(IID_INKTransport, reinterpret_cast<void**>(&m_transport));
    return NK_S_OK;
}

// The port is lent, not counted: the engine's list keeps the reference, so a caller that holds it
// longer needs its own AddRef.
INkMidiInPort* CMidiSyncEngine::GetInput(int32_t index) const
{
    return index >= 0 && index < m_nInputs ? m_inputList[index] : nullptr;
}

INkMidiOutPort* CMidiSyncEngine::GetOutput(int32_t index) const
{
    return index >= 0 && index < m_nOutputs ? m_outputList[index] : nullptr;
}

INkMidiOutPort* CMidiSyncEngine::FindOutput(const wchar_t* name) const
{
    if (!name)
        return nullptr;
    // The match is exact, including case, and the first of several ports with the same name wins.
    // The buffer holds 31 characters and a null, so a longer name cannot be found. The result is
    // lent, as in GetOutput.
    for (int32_t i = 0; i < m_nOutputs; ++i) {
        wchar_t n[kNameChars] = {};
        if (SUCCEEDED(m_outputList[i]->GetName(n, kNameChars)) && wcscmp(n, name) == 0)
            return m_outputList[i];
    }
    return nullptr;
}

HRESULT CMidiSyncEngine::EnumeratePorts()
{
    HRESULT hr = S_OK;
    auto collect = [&](HRESULT (NKCALL *enumerate)(IEnumUnknown**), std::vector<IUnknown*>* out) {
        IEnumUnknown* e = nullptr;
        hr = enumerate(&e);
        if (FAILED(hr) || !e)
            return;
        IUnknown* u = nullptr;
        // Each pointer arrives with a reference, which passes through the vector into the port
        // list and is dropped in the destructor. Next may be given a null count because one item
        // is asked for at a time.
        while (e->Next(1, &u, nullptr) == S_OK) {
            out->push_back(u);
            u = nullptr;
        }
        e->Release();
    };
    // A non-null list marks this direction as done, even when it holds no ports, so a second call
    // does not enumerate it again.
    if (!m_outputList) {
        std::vector<IUnknown*> ports;
        collect(Mixer_EnumMidiOutputs, &ports);
        m_outputList = new (std::nothrow) INkMidiOutPort*[ports.size() + 1];
        if (!m_outputList) {
            for (IUnknown* u : ports)
                u->Release();
            return NK_E_OUTOFMEMORY;
        }
        m_nOutputs = 0;
        for (IUnknown* u : ports) {
            INkMidiOutPort* p = static_cast<INkMidiOutPort*>(u);
            p->SetIndex(m_nOutputs);
            m_outputList[m_nOutputs++] = p;
        }
    }
    if (!m_inputList) {
        std::vector<IUnknown*> ports;
        collect(Mixer_EnumMidiInputs, &ports);
        m_inputList = new (std::nothrow) INkMidiInPort*[ports.size() + 1];
        if (!m_inputList) {
            for (IUnknown* u : ports)
                u->Release();
            return NK_E_OUTOFMEMORY;
        }
        m_nInputs = 0;
        size_t i = 0;
        for (; i < ports.size(); ++i) {
            INkMidiInPort* p = static_cast<INkMidiInPort*>(ports[i]);
            // The port is told its place in the list. PortOf reads it back for each message, so
            // the index in an event matches GetInput and the port flags.
            p->SetIndex(m_nInputs);
            INkMidiEventQueue* q = nullptr;
            if (p->GetEventQueue(&q) == S_OK && q) {
                q->Release();
            } else {
                // A port without a queue gets one; the engine keeps the reference it made.
                hr = OPT_CreateEventQueue2(kQueueEntries, &q);
                // The list keeps the ports before the failure and the rest are released. With four
                // ports and a failure at 2, ports 0 and 1 stay, port 2 is released here, and i
                // moves on so that the loop below releases port 3.
                if (FAILED(hr)) {
                    p->Release();
                    ++i;
                    break;
                }
                p->SetEventQueue(q, kQueueValue);
            }
            m_inputList[m_nInputs++] = p;
        }
        for (; i < ports.size(); ++i)
            ports[i]->Release();
    }
    return hr;
}

HRESULT CMidiSyncEngine::AttachToMixer()
{
    HRESULT hr = S_OK;
    // Callbacks already in place are kept. They are set before MIDI starts, so that the first
    // message finds a receiver.
    if (!Mixer_HasMidiCallbacks())
        hr = Mixer_SetMidiCallbacks(MidiSync_OutputPortCallback, MidiSync_InputCallback, g_CallbackContext);
    if (SUCCEEDED(hr) && !Mixer_IsMidiRunning())
        hr = Mixer_StartMidi();
    if (FAILED(hr))
        return Mixer_SetMidiCallbacks(nullptr, nullptr, nullptr);
    return hr;
}

HRESULT CMidiSyncEngine::DetachFromMixer()
{
    // The reverse order of AttachToMixer: MIDI stops before its callbacks go.
    Mixer_StopMidi();
    return Mixer_SetMidiCallbacks(nullptr, nullptr, nullptr);
}

HRESULT CMidiSyncEngine::ApplyPortEnables()
{
    bool changed = false;
    for (int32_t i = 0; i < m_nOutputs; ++i) {
        const int want = MidiSync_GetPortFlag(1, i);
        // A zero from QueryEnabled is taken as enabled: zero with a wanted flag of 0 counts as a
        // change, zero with a flag of 1 does not. The test must precede SetEnabled, and one notice
        // covers all ports.
        changed = changed || (m_outputList[i]->QueryEnabled() == 0) != (want != 0);
        m_outputList[i]->SetEnabled(want);
    }
    for (int32_t i = 0; i < m_nInputs; ++i) {
        const int want = MidiSync_GetPortFlag(0, i);
        changed = changed || (m_inputList[i]->QueryEnabled() == 0) != (want != 0);
        m_inputList[i]->SetEnabled(want);
    }
    if (changed)
        ExtCtl_Notify(kPortsChanged, 0, 0, nullptr, nullptr);
    return NK_S_OK;
}

// Without an outputs object the calls for start, stop, resync and locate answer 1, while the
// offset and the two position queries answer 0.
int32_t CMidiSyncEngine::OnTransportStarted(int64_t time) { return m_outputs ? m_outputs->OnTransportStarted(time) : 1; }
int32_t CMidiSyncEngine::OnTransportStopped() { return m_outputs ? m_outputs->OnTransportStopped() : 1; }
int32_t CMidiSyncEngine::SetTimeOffset(int64_t offset) { return m_outputs ? m_outputs->SetTimeOffset(offset) : 0; }
int64_t CMidiSyncEngine::GetClockPosition() { return m_outputs ? m_outputs->GetClockPosition() : 0; }
int32_t CMidiSyncEngine::Resync(int64_t time) { return m_outputs ? m_outputs->Resync(time) : 1; }
int32_t CMidiSyncEngine::Locate(int64_t time) { return m_outputs ? m_outputs->Locate(time) : 1; }
int64_t CMidiSyncEngine::GetMtcOutputTime() { return m_outputs ? m_outputs->GetMtcOutputTime() : 0; }

// The new tempo is not passed on; the outputs are only told that it changed.
int32_t CMidiSyncEngine::OnTempoChanged(double)
{
    if (m_outputs)
        m_outputs->OnTempoChanged();
    return 0;
}

HRESULT CMidiSyncEngine::AddListener(IMidiSyncListener* listener)
{
    if (!listener)
        return E_POINTER;
    EnterCriticalSection(&m_cs);
    // Room grows from 4 to 8 to 16 and so on. The old array is freed only after the copy, so a
    // failed allocation leaves the list as it was.
    if (m_nListeners == m_capListeners) {
        const int32_t cap = m_capListeners ? m_capListeners * 2 : 4;
        IMidiSyncListener** grown = new (std::nothrow) IMidiSyncListener*[cap];
        if (!grown) {
            LeaveCriticalSection(&m_cs);
            return NK_E_OUTOFMEMORY;
        }
        for (int32_t i = 0; i < m_nListeners; ++i)
            grown[i] = m_listeners[i];
        delete[] m_listeners;
        m_listeners = grown;
        m_capListeners = cap;
    }
    // Duplicates are not looked for: a listener added twice is told twice and must be removed
    // twice.
    m_listeners[m_nListeners++] = listener;
    listener->AddRef();
    LeaveCriticalSection(&m_cs);
    return NK_S_OK;
}

HRESULT CMidiSyncEngine::RemoveListener(IMidiSyncListener* listener)
{
    EnterCriticalSection(&m_cs);
    for (int32_t i = 0; i < m_nListeners; ++i) {
        if (m_listeners[i] != listener)
            continue;
        // The later entries move down one place, so the order in which listeners are told is kept.
        for (int32_t j = i + 1; j < m_nListeners; ++j)
            m_listeners[j - 1] = m_listeners[j];
        --m_nListeners;
        LeaveCriticalSection(&m_cs);
        // The reference is dropped outside the lock, since it may be the last one and run the
        // listener's own destructor.
        listener->Release();
        return NK_S_OK;
    }
    LeaveCriticalSection(&m_cs);
    return NK_S_FALSE;
}

void CMidiSyncEngine::PortOf(IUnknown* port, int32_t* index, INkMidiEventQueue** queue) const
{
    *index = -1;
    *queue = nullptr;
    if (!port)
        return;
    // The cast is unchecked, so port must be an input port. The queue comes with a reference that
    // OnInput releases at its end; a null port leaves -1 and no queue, and the timecode chase
    // ignores that index.
    INkMidiInPort* in = static_cast<INkMidiInPort*>(port);
    *index = in->GetIndex();
    if (in->GetEventQueue(queue) != S_OK)
        *queue = nullptr;
}

void CMidiSyncEngine::PostShort(int32_t index, INkMidiEventQueue* queue, int64_t time, uint32_t word) const
{
    if (!queue)
        return;   // a port without a queue drops its messages
    // The entry holds the port index at byte 0, the time in clocks at 4 and the message at 20,
    // with zeros elsewhere. Only the low 32 bits of the clocks are kept. Commit is left to the
    // caller, so a whole buffer needs just one.
    uint8_t e[MIDIEVENT_SHORTBYTES] = {};
    Put32(e, static_cast<uint32_t>(index));
    Put32(e + 4, static_cast<uint32_t>(MidiSync_TimeToClocks(time)));
    Put32(e + 20, word);
    queue->Post(e, sizeof(e), nullptr);
}

void CMidiSyncEngine::TellListeners(INkMidiEventQueue* queue, int64_t clocks)
{
    tMIDILISTENERNOTICE n = {clocks, clocks, 2, 0, 0x80040, 0};
    // The lock is held through the calls, so a RemoveListener on another thread waits for the
    // round to end. A slow listener holds up MIDI input as well as adding and removing.
    EnterCriticalSection(&m_cs);
    for (int32_t i = 0; i < m_nListeners; ++i)
        m_listeners[i]->OnMidiInput(queue, &n);
    LeaveCriticalSection(&m_cs);
}

// A long message (its leading 0xF0 stands at byte 28, the rest after it).
HRESULT CMidiSyncEngine::PostLong(int32_t index, INkMidiEventQueue* queue, int64_t time, const uint8_t* data,
                                  uint32_t bytes, bool tell)
{
    // The leading 0xF0 is dropped here because it is written on its own at byte 28 below, even for
    // data that came without it.
    if (data && bytes && data[0] == 0xF0) {
        ++data;
        --bytes;
    }
    // The data is rounded up to whole four-byte words. A six-byte message F0 7E 7F 06 01 F7 leaves
    // five bytes, so the entry takes 32 + 8 = 40, its length field says 6, and the five bytes
    // stand at 29 to 33.
    const size_t size = 32 + ((static_cast<size_t>(bytes) + 3) & ~static_cast<size_t>(3));
    std::vector<uint8_t> e;
    // The allocation may throw, and the exception must not pass out through the mixer's callback.
    try {
        e.assign(size, 0);
    } catch (...) {
        return NK_E_OUTOFMEMORY;
    }
    const int64_t clocks = MidiSync_TimeToClocks(time);
    Put32(e.data(), static_cast<uint32_t>(index));
    Put32(e.data() + 4, static_cast<uint32_t>(clocks));
    Put32(e.data() + 12, static_cast<uint32_t>(index));
    // The length counts the 0xF0 again and is cut to 24 bits, so that it cannot run into the bits
    // above.
    Put32(e.data() + 20, ((bytes + 1) & 0xFFFFFFu) | MIDIEVENT_LONGFLAG);
    e[28] = 0xF0;
    if (bytes)
        memcpy(e.data() + 29, data, std::min<size_t>(bytes, size - 29));
    if (queue) {
        queue->Post(e.data(), static_cast<uint32_t>(e.size()), nullptr);
        // Messages out of a buffer come with tell false: OnInput then tells the listeners and
        // commits once for all of them.
        if (tell) {
            TellListeners(queue, clocks);
            queue->Commit();
        }
    }
    return NK_S_OK;
}

int32_t CMidiSyncEngine::OnInput(int32_t code, IUnknown* port, int64_t time, const void* data, uint32_t bytes)
{
    // Codes outside 35 to 46 answer 1, as a callback without an engine does; codes inside the
    // range that have no case below answer 0.
    if (code < 35 || code > 46)
        return 1;
    int32_t index = -1;
    INkMidiEventQueue* queue = nullptr;
    int32_t result = 0;
    switch (code) {
    case NKMIDI_IN_START:
        AcquireTransport();
        break;
    case NKMIDI_IN_SHORT:
        PortOf(port, &index, &queue);
        // The message is read as a whole 32-bit word, so fewer than four bytes are ignored without
        // an error.
        if (data && bytes >= 4) {
            uint32_t word = 0;
            memcpy(&word, data, 4);
            MidiChase_OnShort(index, word);
            ExtCtlMidi_OnShort(index, word);
            PostShort(index, queue, time, word);
            if (queue)
                queue->Commit();
        }
        break;
    case NKMIDI_IN_LONG:
        PortOf(port, &index, &queue);
        MidiChase_OnLong(index, static_cast<const uint8_t*>(data), bytes);
        result = PostLong(index, queue, time, static_cast<const uint8_t*>(data), bytes, true);
        break;
    case NKMIDI_IN_BUFFER: {
        PortOf(port, &index, &queue);
        tNKMIDIBUFFER* b = static_cast<tNKMIDIBUFFER*>(const_cast<void*>(data));
        if (!b) {
            result = NK_E_POINTER;
            // Leaving by break rather than return matters, because the queue's reference is still
            // released below.
            break;
        }
        int64_t at = 0;
        uint32_t n = 0;
        const uint8_t* msg = nullptr;
        while (NkMidiBuffer_Next(b, &at, &n, &msg) == S_OK) {
            // n is tested first, so an empty message is never read. Each message is queued at its
            // own time, at, and not at the buffer's.
            if (n && msg[0] == 0xF0) {
                MidiChase_OnLong(index, msg, n);
                PostLong(index, queue, at, msg, n, false);
                continue;
            }
            if (n < 1 || n > 3)
                continue;   // not one short message
            // The first byte goes lowest, the layout MidiChase_OnShort reads: 90 3C 64 becomes
            // 0x643C90, and the two-byte quarter frame F1 23 becomes 0x23F1.
            const uint32_t word = msg[0] | (n > 1 ? msg[1] << 8 : 0) | (n > 2 ? msg[2] << 16 : 0);
            if (word) {
                MidiChase_OnShort(index, word);
                ExtCtlMidi_OnShort(index, word);
                PostShort(index, queue, at, word);
            }
        }
        if (queue) {
            // Listeners hear of a buffer once, at the buffer's time and after all its messages are
            // posted, but before the commit.
            TellListeners(queue, MidiSync_TimeToClocks(time));
            queue->Commit();
        }
        break;
    }
    default:
        break;
    }
    if (queue)
        queue->Release();
    return result;
}

NKRESULT MidiSync_Create(CMidiSyncEngine** engine)
{
    if (!engine)
        return NK_E_POINTER;
    *engine = nullptr;
    CMidiSyncEngine* e = new (std::nothrow) CMidiSyncEngine();
    if (!e)
        return NK_E_OUTOFMEMORY;
    // The outputs need the engine's pointer, so they are made second. If they fail, deleting the
    // engine releases them too.
    e->m_outputs = new (std::nothrow) CMidiSyncOutputs(e);
    if (!e->m_outputs || !e->m_outputs->Valid()) {
        delete e;
        return NK_E_OUTOFMEMORY;
    }
    if (g_MidiSync)
        g_MidiSync->Release();
    g_MidiSync = e;
    // The global keeps one reference and this one is the caller's, so each side releases its own.
    e->AddRef();
    *engine = e;
    return NK_S_OK;
}

CMidiSyncEngine* MidiSync_Get()
{
    // The pointer is lent and may be null.
    return g_MidiSync;
}

void MidiSync_Release()
{
    CMidiSyncEngine* e = g_MidiSync;
    // The global is cleared before the release, so callbacks and getters that look it up during
    // the teardown find no engine.
    g_MidiSync = nullptr;
    if (e)
        e->Release();
}

int64_t MidiSync_TimeToClocks(int64_t time)
{
    tPROJECT* p = g_CurrentProject;
    if (!p)
        return 0;
    // Time is in units of 100 ns, 600000000 to the minute, with 24 clocks to a beat. At tempo 120
    // one second is 10000000 units, or 2 beats, which gives 48 clocks. The 0.5 rounds to the
    // nearest clock, and one tempo serves the whole time line.
    return static_cast<int64_t>(static_cast<double>(time) * Project_GetTempo(p) / 600000000.0 * 24.0 + 0.5);
}

int64_t MidiSync_ClocksToTime(int64_t clocks)
{
    tPROJECT* p = g_CurrentProject;
    const double tempo = p ? Project_GetTempo(p) : 0.0;
    // The tempo is a divisor below, so a tempo of 0 has to end here, as does having no project.
    if (tempo == 0.0)
        return 0;
    // The reverse of MidiSync_TimeToClocks: 48 clocks at tempo 120 give 10000000 again. Times
    // between two clocks do not come back exactly, as one clock there is about 208333 units.
    return static_cast<int64_t>(static_cast<double>(clocks) / 24.0 / tempo * 600000000.0 + 0.5);
}

void MidiSync_SetPortFlag(int output, int32_t index, int on)
{
    // An index out of range is ignored. The flag is only stored; the port itself changes when
    // ApplyPortEnables next runs.
    if (index >= 0 && index < kPortFlags)
        (output ? g_OutFlags : g_InFlags)[index] = on ? 1 : 0;
}

int MidiSync_GetPortFlag(int output, int32_t index)
{
    return index >= 0 && index < kPortFlags ? (output ? g_OutFlags : g_InFlags)[index] : 0;
}

int32_t ExtCtl_GetMidiInCount()
{
    // Without an engine there are no ports, so a loop over this count never asks for one.
    return g_MidiSync ? g_MidiSync->GetInputCount() : 0;
}

INkMidiInPort* ExtCtl_GetMidiIn(int32_t index)
{
    return g_MidiSync ? g_MidiSync->GetInput(index) : nullptr;
}

int32_t ExtCtl_GetMidiOutCount()
{
    return g_MidiSync ? g_MidiSync->GetOutputCount() : 0;
}

INkMidiOutPort* ExtCtl_GetMidiOut(int32_t index)
{
    return g_MidiSync ? g_MidiSync->GetOutput(index) : nullptr;
}

int32_t NKCALL MidiSync_InputCallback(void* context, int32_t code, IUnknown* port, int64_t time, const void* data,
                                      uint32_t bytes)
{
    CMidiSyncEngine* e = EngineOf(context);
    return e ? e->OnInput(code, port, time, data, bytes) : 1;
}

// Only the code decides the answer; context, port and data are not looked at, so this works
// without an engine too.
int32_t NKCALL MidiSync_OutputPortCallback(void*, int32_t code, IUnknown*, int64_t, const void*, uint32_t)
{
    // Output ports ask; the engine makes no MIDI of its own.
    if (code == 2 || code == 3 || code == 16 || code == 17 || code >= 35)
        return 1;
    if (code == 28 || code == 29 || code == 34)
        return NK_E_NOTIMPL;
    if (code == 13)
        return 0x4E012;
    return 0;
}
