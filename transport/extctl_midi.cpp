// The generic MIDI control surface, a driver of our own: controllers and notes of any MIDI device
// move tracks' faders, pans, mutes and solos and run commands of the table, as its map says; the
// project's changes go back to the device as the same controllers and notes.
#include "transport/extctl.h"

#include <objbase.h>
#include <ocidl.h>

#include <math.h>
#include <string.h>
#include <wchar.h>

#include <memory>
#include <new>

#include "transport/midi_sync.h"

// {6F1C2B7A-3D54-4E1A-9C0B-7E5D2A1F4B63}
extern "C" const CLSID CLSID_GenericMidiSurface = {
    0x6F1C2B7A, 0x3D54, 0x4E1A, {0x9C, 0x0B, 0x7E, 0x5D, 0x2A, 0x1F, 0x4B, 0x63}};

namespace {

class CGenericMidiSurface;

// The live surface (one device only) and the set-up, shared with the engine's MIDI thread.
CRITICAL_SECTION g_cs;

// Returning TRUE marks the one-time set-up as done. FALSE would make InitOnceExecuteOnce fail and
// run this again at the next call.
BOOL CALLBACK InitLock(PINIT_ONCE, PVOID, PVOID*)
{
    InitializeCriticalSection(&g_cs);
    return TRUE;
}

// Reach the critical section through this call and not by g_cs itself: the first caller, on
// whatever thread, initializes it, and others that arrive meanwhile wait until it is ready.
CRITICAL_SECTION* Lock()
{
    static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
    InitOnceExecuteOnce(&once, InitLock, nullptr, nullptr);
    return &g_cs;
}
// A plain pointer that holds no reference. The constructor puts a surface here only when the place
// is free, and the destructor clears it only for the surface that is registered, so a second
// surface made meanwhile gets no MIDI input.
CGenericMidiSurface* g_surface = nullptr;

// The set-up in use is a copy nobody changes: a reader takes the pointer under the lock and reads
// the rows outside it; a new set-up replaces the pointer, and the old copy goes with its last reader.
using tSETUPREF = std::shared_ptr<const tEXTCTLMIDISETUP>;

// Returns the slot itself, not a copy, so a caller must hold Lock() for as long as it reads or
// writes through the reference.
tSETUPREF& SetupSlot()
{
    // Never destroyed: the MIDI thread may still read it while the program exits.
    static tSETUPREF* slot = new tSETUPREF();
    return *slot;
}

// A new set-up, a copy of the one given or empty (null when memory is short).
std::shared_ptr<tEXTCTLMIDISETUP> NewSetup(const tEXTCTLMIDISETUP* from)
{
    tEXTCTLMIDISETUP* made = from ? new (std::nothrow) tEXTCTLMIDISETUP(*from) : new (std::nothrow) tEXTCTLMIDISETUP();
    if (!made)
        return nullptr;
    // The shared_ptr allocates its count block and may throw even though the record was allocated
    // without throwing. Its constructor deletes the record in that case, so nothing leaks, and
    // callers see short memory as a null pointer only.
    try {
        return std::shared_ptr<tEXTCTLMIDISETUP>(made);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The set-up to read, the defaults until one is set; null only when memory is short.
tSETUPREF CurrentSetup()
{
    // The lock covers just the copying of the pointer, which raises its count. The rows are then
    // read without the lock, however long the reader takes.
    EnterCriticalSection(Lock());
    tSETUPREF s = SetupSlot();
    LeaveCriticalSection(Lock());
    if (s)
        return s;
    // The defaults are built outside the lock, since filling them looks commands up in the table.
    if (std::shared_ptr<tEXTCTLMIDISETUP> made = NewSetup(nullptr)) {
        ExtCtlMidi_DefaultSetup(made.get());
        EnterCriticalSection(Lock());
        // Tested again because another thread may have filled the slot while the defaults were
        // being built. The set-up already there wins, this one is dropped, and the caller gets
        // what the slot holds.
        if (!SetupSlot())
            SetupSlot() = made;
        s = SetupSlot();
        LeaveCriticalSection(Lock());
    }
    return s;
}

// The index of the named port among the engine's inputs (empty: the first enabled), or -1.
int32_t InputIndex(const wchar_t* name)
{
    // The index counts disabled ports too, so that it can be compared with the port number that
    // comes with a message. With port 0 disabled and port 1 enabled, an empty name gives 1.
    for (int32_t i = 0; i < ExtCtl_GetMidiInCount(); ++i) {
        INkMidiInPort* p = ExtCtl_GetMidiIn(i);
        if (!p || p->QueryEnabled() != 0)
            continue;
        // Cleared for each port, so a port that writes no name compares as empty and does not
        // match by the name of the port before it.
        wchar_t n[128] = {};
        p->GetName(n, 128);
        if (!name[0] || !_wcsicmp(n, name))
            return i;
    }
    return -1;
}

INkMidiOutPort* OutputPort(const wchar_t* name)
{
    // Unlike an input, an output has no default: an empty name means that no feedback is sent.
    if (!name[0])
        return nullptr;
    for (int32_t i = 0; i < ExtCtl_GetMidiOutCount(); ++i) {
        INkMidiOutPort* p = ExtCtl_GetMidiOut(i);
        wchar_t n[128] = {};
        if (p && SUCCEEDED(p->GetName(n, 128)) && !_wcsicmp(n, name))
            return p;
    }
    return nullptr;
}

// The saved set-up: a version word, then the record. A set-up whose rows do not hold together is
// refused whole, and the one in use stays.
constexpr uint32_t kSetupVersion = 1;

// Load fills the record with raw bytes from a stream, so each field that is later used as an
// index, a range or a string is checked here before the set-up is taken into use.
bool SetupIsSound(const tEXTCTLMIDISETUP& s)
{
    // The row count is checked before the loop uses it on the 64 rows. A zero must be found within
    // each name's 64 characters, or later string calls would read past the array.
    if (s.nRows < 0 || s.nRows > 64 || wmemchr(s.szInput, 0, 64) == nullptr || wmemchr(s.szOutput, 0, 64) == nullptr)
        return false;
    for (int32_t i = 0; i < s.nRows; ++i) {
        const tEXTCTLMAPROW& r = s.aRows[i];
        // Channels, numbers and tracks are kept zero based, so the last ones allowed are 15, 127
        // and 255. The target test takes EXTCTLMAP_VOLUME and EXTCTLMAP_COMMAND as the ends of the
        // range: a new target must lie between them or move the test.
        if ((r.nMessage != EXTCTLMAP_CONTROLLER && r.nMessage != EXTCTLMAP_NOTE) || r.nChannel < 0 || r.nChannel > 15 ||
            r.nNumber < 0 || r.nNumber > 127 || r.nTarget < EXTCTLMAP_VOLUME || r.nTarget > EXTCTLMAP_COMMAND ||
            r.nTrack < 0 || r.nTrack > 255 || wmemchr(r.szCommand, 0, 64) == nullptr)
            return false;
        // Comes after the terminator check above, as the lookup reads szCommand as a string. One
        // unknown command refuses the whole set-up.
        if (r.nTarget == EXTCTLMAP_COMMAND && !ExtCtlCmd_Find(r.szCommand, nullptr))
            return false;
    }
    return true;
}

// One COM object behind four interfaces with one count. The map is no member: it lives in the
// shared slot, so Load on one surface changes it for the whole program. A surface itself keeps
// just its host and whether it is enabled.
class CGenericMidiSurface final : public IExtControlDriver, public IObjectWithSite, public IExtControlDriverInfo,
                                  public IPersistStream {
public:
    CGenericMidiSurface()
    {
        EnterCriticalSection(Lock());
        if (!g_surface)
            g_surface = this;
        LeaveCriticalSection(Lock());
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // IUnknown is answered with the same base each time, since COM tells objects apart by
        // comparing that pointer. A bare cast of this would be ambiguous with four bases.
        if (iid == IID_IUnknown || iid == IID_IExtControlDriver)
            *out = static_cast<IExtControlDriver*>(this);
        else if (iid == IID_IObjectWithSite)
            *out = static_cast<IObjectWithSite*>(this);
        else if (iid == IID_IExtControlDriverInfo)
            *out = static_cast<IExtControlDriverInfo*>(this);
        else if (iid == IID_IPersistStream || iid == IID_IPersist)
            *out = static_cast<IPersistStream*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The result of the decrement decides, not a second read of m_refs: after it another
        // thread may already have released the last reference.
        const ULONG n = InterlockedDecrement(&m_refs);
        if (!n)
            delete this;
        return n;
    }

    HRESULT STDMETHODCALLTYPE SetSite(IUnknown* site) override
    {
        // QueryInterface gives a counted pointer, and m_host keeps that count until the next
        // SetSite or the destructor. A null site leaves host null and so detaches the surface.
        IExtControlHost* host = nullptr;
        if (site)
            site->QueryInterface(IID_IExtControlHost, reinterpret_cast<void**>(&host));
        EnterCriticalSection(Lock());
        IExtControlHost* old = m_host;
        m_host = host;
        LeaveCriticalSection(Lock());
        // Released after the lock is left, because the host's Release is foreign code and may take
        // locks of its own.
        if (old)
            old->Release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSite(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        IExtControlHost* host = Host();
        if (!host)
            return E_FAIL;
        // The caller's pointer gets its own reference from QueryInterface, so the one taken by
        // Host() is given back at once.
        const HRESULT hr = host->QueryInterface(iid, out);
        host->Release();
        return hr;
    }

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override
    {
        if (!id)
            return E_POINTER;
        *id = CLSID_GenericMidiSurface;
        return S_OK;
    }
    // For IPersistStream S_OK means changed since the last save, so whoever asks is told to save.
    // The set-up can also be replaced through ExtCtlMidi_SetSetup, which tells no surface about
    // it.
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override
    {
        if (!stream)
            return E_POINTER;
        uint32_t version = 0;
        ULONG got = 0;
        // A stream may report success and still deliver fewer bytes, so the count is compared as
        // well as the result.
        if (FAILED(stream->Read(&version, sizeof(version), &got)) || got != sizeof(version) || version != kSetupVersion)
            return E_FAIL;
        auto* setup = new (std::nothrow) tEXTCTLMIDISETUP();
        if (!setup)
            return E_OUTOFMEMORY;
        // The record is stored as its memory image. A change to the layout of tEXTCTLMIDISETUP
        // therefore needs a new kSetupVersion, or an old stream of the same size would be read
        // into the wrong fields.
        HRESULT hr = stream->Read(setup, sizeof(*setup), &got);
        if (SUCCEEDED(hr) && got == sizeof(*setup) && SetupIsSound(*setup))
            hr = ExtCtlMidi_SetSetup(setup);
        else
            hr = E_FAIL;
        // ExtCtlMidi_SetSetup has made its own copy, so the buffer goes on both paths.
        delete setup;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL) override
    {
        if (!stream)
            return E_POINTER;
        auto* setup = new (std::nothrow) tEXTCTLMIDISETUP();
        if (!setup)
            return E_OUTOFMEMORY;
        // Takes a private copy first, so a set-up replaced during the two writes cannot mix into
        // the saved record. With none set yet, the defaults are saved.
        ExtCtlMidi_GetSetup(setup);
        HRESULT hr = stream->Write(&kSetupVersion, sizeof(kSetupVersion), nullptr);
        if (SUCCEEDED(hr))
            hr = stream->Write(setup, sizeof(*setup), nullptr);
        delete setup;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override
    {
        if (!size)
            return E_POINTER;
        // Must stay the sum of what Save writes: the version word and one whole record, whatever
        // the number of rows in use.
        size->QuadPart = sizeof(kSetupVersion) + sizeof(tEXTCTLMIDISETUP);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Reserved() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTemplateText(wchar_t* buffer, int32_t capacity) override
    {
        const tSETUPREF setup = CurrentSetup();
        swprintf(buffer, capacity, L"Generic MIDI: %d mapped controls", setup ? setup->nRows : 0);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStatusText(wchar_t* buffer, int32_t capacity) override
    {
        // Holding the reference to the end of the method matters: name points into the set-up and
        // would dangle if the copy were replaced and freed meanwhile.
        const tSETUPREF setup = CurrentSetup();
        const wchar_t* name = setup ? setup->szInput : L"";
        const int32_t in = InputIndex(name);
        // The first format takes no argument and swprintf ignores the extra one, so both cases
        // share the call.
        swprintf(buffer, capacity, in < 0 ? L"No MIDI input port" : L"Listening to %ls",
                 name[0] ? name : L"the first MIDI input");
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE OnEvent(const tEXTCTLEVENT* e) override
    {
        if (!e)
            return E_POINTER;
        if (e->kind == EXTCTLEVT_ENABLE) {
            m_enabled = e->dwMask != 0;
            return S_OK;
        }
        // A start event can only switch the surface off, with a zero mask. A non-zero mask leaves
        // m_enabled as it was, and switching on is left to the enable event.
        if (e->kind == EXTCTLEVT_START) {
            if (!e->dwMask)
                m_enabled = false;
            return S_OK;
        }
        // Only the first object of the event is followed. The sub code tells which controls
        // changed, and Feedback sends rows for those alone.
        if (e->kind == EXTCTLEVT_OBJECT && e->nObjectKind == 1 && e->dwMask == EXTCTL_CHANGED && e->pObjects[0])
            Feedback(e->pObjects[0], e->dwSubCode);
        return S_OK;
    }

    // An incoming message of the input port (the engine's MIDI thread), read against a set-up copy.
    void OnShort(uint32_t word, const tEXTCTLMIDISETUP& setup)
    {
        if (!m_enabled)
            return;
        // The status byte is lowest, then the number, then the value. 0x6407B2 is a controller
        // (0xB0) on channel 2, zero based, number 7, value 100.
        const uint32_t status = word & 0xF0, channel = word & 0x0F;
        const int32_t number = (word >> 8) & 0x7F, value = (word >> 16) & 0x7F;
        int32_t kind;
        if (status == 0xB0)
            kind = EXTCTLMAP_CONTROLLER;
        else if (status == 0x90 || status == 0x80)
            kind = EXTCTLMAP_NOTE;
        else
            return;
        // Buttons act on the press alone. A note-on with velocity 0 is MIDI's other form of
        // note-off, and a controller counts as pressed from 64 up, so a button that sends 127 and
        // then 0 toggles once.
        const bool press = status == 0x90 ? value > 0 : status == 0xB0 && value >= 64;
        // The loop goes on after a match, so one control may drive several rows.
        for (int32_t i = 0; i < setup.nRows; ++i) {
            const tEXTCTLMAPROW& r = setup.aRows[i];
            if (r.nMessage != kind || r.nChannel != static_cast<int32_t>(channel) || r.nNumber != number)
                continue;
            switch (r.nTarget) {
            case EXTCTLMAP_VOLUME:
            case EXTCTLMAP_PAN:
                // A note's velocity is no fader position, so a note row for volume or pan does
                // nothing here.
                if (kind == EXTCTLMAP_CONTROLLER)
                    MoveTrack(r, ExtCtlMidi_ValueToPosition(r.nTarget, value));
                break;
            case EXTCTLMAP_MUTE:
            case EXTCTLMAP_SOLO:
                if (press)
                    ToggleTrack(r);
                break;
            case EXTCTLMAP_COMMAND:
                if (press)
                    RunCommand(r.szCommand);
                break;
            default:
                break;
            }
        }
    }

private:
    ~CGenericMidiSurface()
    {
        // Private, so that the object can go only through Release. Only the registered surface
        // empties the slot, as another one may be registered while this goes.
        EnterCriticalSection(Lock());
        if (g_surface == this)
            g_surface = nullptr;
        LeaveCriticalSection(Lock());
        if (m_host)
            m_host->Release();
    }

    // The host, held for the caller: the site may change on another thread.
    IExtControlHost* Host()
    {
        // The reference is taken inside the lock. Otherwise SetSite on another thread could
        // release the host between the read and the AddRef. The caller must release what it gets,
        // which is null without a site.
        EnterCriticalSection(Lock());
        IExtControlHost* h = m_host;
        if (h)
            h->AddRef();
        LeaveCriticalSection(Lock());
        return h;
    }

    IExtControlState* State()
    {
        IExtControlState* s = nullptr;
        IExtControlHost* h = Host();
        // The state pointer carries a reference of its own, so the host is let go here and the
        // caller releases only the state.
        if (h && FAILED(h->QueryService(IID_IExtControlState, reinterpret_cast<void**>(&s))))
            s = nullptr;
        if (h)
            h->Release();
        return s;
    }

    // The cursor of the n-th audio track (0 based).
    static bool FindTrack(IExtControlState* s, int32_t n, tEXTCTLOBJREF* cursor)
    {
        tEXTCTLSTRIPINFO info = {};
        void* next = nullptr;
        *cursor = {};
        // First succeeds with a null object when the walk is empty, so the object is tested too.
        // It settles track 0 by itself; track n takes n calls of Next, each going to the object
        // that next was left at.
        if (FAILED(s->First(cursor, 1, &info, &next, EXTCTLC_AUDIOTRACK)) || !cursor->pObject)
            return false;
        for (int32_t i = 0; i < n; ++i) {
            if (!next || FAILED(s->Next(cursor, 1, &info, &next, EXTCTLC_AUDIOTRACK)))
                return false;
        }
        return true;
    }

    // Called for incoming MIDI, where the state object queues the change for the user-interface
    // thread. The result of Set would only say that it was accepted, so it is not looked at.
    void MoveTrack(const tEXTCTLMAPROW& r, float position)
    {
        IExtControlState* s = State();
        tEXTCTLOBJREF cursor;
        if (s && FindTrack(s, r.nTrack, &cursor)) {
            tEXTCTLSTRIPINFO info = {};
            if (r.nTarget == EXTCTLMAP_VOLUME) {
                info.fVolume = position;
                (void)s->Set(&cursor, 1, &info, EXTCTLA_VOLUME);
            } else {
                info.fPan = position;
                info.dwPanMask = 0x3;
                (void)s->Set(&cursor, 1, &info, EXTCTLA_PAN);
            }
        }
        if (s)
            s->Release();
    }

    void ToggleTrack(const tEXTCTLMAPROW& r)
    {
        IExtControlState* s = State();
        tEXTCTLOBJREF cursor;
        if (s && FindTrack(s, r.nTrack, &cursor)) {
            tEXTCTLSTRIPINFO info = {};
            // The state word is written back whole, so it is read first and one bit flipped.
            // Sending the mute bit alone would also clear the track's solo.
            if (SUCCEEDED(s->Get(&cursor, 1, &info, EXTCTLA_STATE))) {
                info.dwState ^= r.nTarget == EXTCTLMAP_MUTE ? EXTCTLS_MUTE : EXTCTLS_SOLO;
                (void)s->Set(&cursor, 1, &info, EXTCTLA_STATE);
            }
        }
        if (s)
            s->Release();
    }

    void RunCommand(const wchar_t* name)
    {
        tEXTCTLCMDCURSOR cursor;
        IExtControlCommands* c = nullptr;
        // Looked up at each press, before the host is asked for anything. A name that is not in
        // the table ends here without effect.
        if (!ExtCtlCmd_Find(name, &cursor))
            return;
        IExtControlHost* h = Host();
        if (h && SUCCEEDED(h->QueryInterface(IID_IExtControlCommands, reinterpret_cast<void**>(&c))) && c) {
            (void)c->Execute(&cursor, 0);
            c->Release();
        }
        if (h)
            h->Release();
    }

    // The project moved a track: the rows that show it are sent to the device.
    void Feedback(void* object, uint32_t subCode)
    {
        if (!m_enabled)
            return;
        const tSETUPREF setup = CurrentSetup();
        // Each step is tried only if the one before it succeeded, so a non-null state proves the
        // set-up, the port and the host. In the early exit only the host can be left to release.
        INkMidiOutPort* out = setup ? OutputPort(setup->szOutput) : nullptr;
        IExtControlHost* host = out ? Host() : nullptr;
        IExtControlState* s = host ? State() : nullptr;
        if (!s) {
            if (host)
                host->Release();
            return;
        }
        tEXTCTLOBJREF cursor = {object, nullptr, 0, nullptr};
        tEXTCTLSTRIPINFO info = {};
        // Compared with S_OK and not with SUCCEEDED: for a track that is neither audio nor video
        // the state object answers with the success code 1.
        if (s->Get(&cursor, 1, &info, EXTCTLA_STATE | EXTCTLA_VOLUME | EXTCTLA_PAN) == S_OK &&
            info.dwClass == EXTCTLC_AUDIOTRACK) {
            // The audio track's number among audio tracks.
            tEXTCTLOBJREF walk;
            int32_t n = -1;
            // Rows name a track by its place among audio tracks, so the object is searched for in
            // that same order. 256 is the number of tracks a row can name (0 to 255).
            for (int32_t i = 0; i < 256 && FindTrack(s, i, &walk); ++i)
                if (walk.pObject == object) {
                    n = i;
                    break;
                }
            for (int32_t i = 0; n >= 0 && i < setup->nRows; ++i) {
                const tEXTCTLMAPROW& r = setup->aRows[i];
                if (r.nTrack != n)
                    continue;
                // -1 means that the row has nothing to send. A command row parsed from text keeps
                // track 0 and so passes the track test for the first track, but it matches no
                // target and stays at -1.
                int32_t v = -1;
                if (r.nTarget == EXTCTLMAP_VOLUME && (subCode & EXTCTLA_VOLUME))
                    v = ExtCtlMidi_PositionToValue(r.nTarget, info.fVolume);
                else if (r.nTarget == EXTCTLMAP_PAN && (subCode & EXTCTLA_PAN))
                    v = ExtCtlMidi_PositionToValue(r.nTarget, info.fPan);
                else if (r.nTarget == EXTCTLMAP_MUTE && (subCode & EXTCTLA_STATE))
                    v = (info.dwState & EXTCTLS_MUTE) ? 127 : 0;
                else if (r.nTarget == EXTCTLMAP_SOLO && (subCode & EXTCTLA_STATE))
                    v = (info.dwState & EXTCTLS_SOLO) ? 127 : 0;
                if (v < 0)
                    continue;
                tEXTCTLMIDIMSG m = {};
                // A mute or solo row on a note goes out as a note-on with velocity 127 or 0, the
                // latter being a note-off, so a lit key follows the switch.
                m.dwKind = r.nMessage == EXTCTLMAP_CONTROLLER ? EXTCTLMIDI_CONTROL : EXTCTLMIDI_NOTEON;
                m.pPort = out;
                m.dwChannel = static_cast<uint32_t>(r.nChannel);
                m.data[0] = static_cast<uint8_t>(r.nNumber);
                m.data[1] = static_cast<uint8_t>(v);
                (void)host->SendMidi(&m, 0);
            }
        }
        s->Release();
        host->Release();
    }

    // Starts at 1, the reference of whoever creates the surface.
    LONG m_refs = 1;
    // Owns a reference and is read or changed under Lock(), except in the destructor, where no
    // reference to the surface is left.
    IExtControlHost* m_host = nullptr;
    // Set by the driver's events and read on the MIDI thread. While it is false, incoming messages
    // are ignored and no feedback is sent.
    volatile bool m_enabled = false;
};

// The names used in a row's text form. Parsing and formatting share this table, so a target added
// here is both read and written.
struct tTARGETNAME {
    int32_t target;
    const wchar_t* name;
};
const tTARGETNAME kTargets[] = {
    {EXTCTLMAP_VOLUME, L"volume"}, {EXTCTLMAP_MUTE, L"mute"}, {EXTCTLMAP_SOLO, L"solo"},
    {EXTCTLMAP_PAN, L"pan"},       {EXTCTLMAP_COMMAND, L"command"},
};

} // namespace

HRESULT ExtCtlMidi_CreateDriver(IUnknown** out)
{
    // The new object's first reference is handed to the caller, so there is no AddRef here.
    if (!out)
        return E_POINTER;
    *out = static_cast<IExtControlDriver*>(new CGenericMidiSurface());
    return S_OK;
}

void ExtCtlMidi_OnShort(int32_t port, uint32_t word)
{
    // InputIndex gives -1 when no port fits, so a negative port must not reach the comparison
    // below, where the two would be taken for a match.
    if (port < 0)
        return;
    EnterCriticalSection(Lock());
    CGenericMidiSurface* s = g_surface;
    if (s)
        s->AddRef();
    LeaveCriticalSection(Lock());
    if (!s)
        return;
    const tSETUPREF setup = CurrentSetup();
    // The port is found again by name for each message, so a port enabled or disabled meanwhile
    // counts from the next message on.
    if (setup && InputIndex(setup->szInput) == port)
        s->OnShort(word, *setup);
    s->Release();
}

void ExtCtlMidi_DefaultSetup(tEXTCTLMIDISETUP* setup)
{
    *setup = {};
    int32_t n = 0;
    // Eight tracks, two rows each: controller 7 (MIDI's channel volume) on channel t moves the
    // fader of track t, and note t on the first channel toggles its mute.
    for (int32_t t = 0; t < 8; ++t) {
        setup->aRows[n++] = {EXTCTLMAP_CONTROLLER, t, 7, EXTCTLMAP_VOLUME, t, {}};
        setup->aRows[n++] = {EXTCTLMAP_NOTE, 0, t, EXTCTLMAP_MUTE, t, {}};
    }
    const wchar_t* commands[] = {L"Transport.Rew", L"Transport.FFWD", L"Transport.Stop", L"Transport.Play",
                                 L"Transport.Rec"};
    for (int32_t i = 0; i < 5; ++i) {
        if (!ExtCtlCmd_Find(commands[i], nullptr))
            continue;   // winding is not in the table
        tEXTCTLMAPROW& r = setup->aRows[n++];
        // The note comes from the place in the list, not from the row count, so a skipped command
        // does not shift the rest: Stop is 93, Play 94 and Rec 95 in either case.
        r = {EXTCTLMAP_NOTE, 0, 91 + i, EXTCTLMAP_COMMAND, 0, {}};
        wcscpy(r.szCommand, commands[i]);
    }
    setup->nRows = n;
}

void ExtCtlMidi_GetSetup(tEXTCTLMIDISETUP* setup)
{
    // When there is no memory for a shared copy, the defaults are written straight into the
    // caller's record, so it is filled either way.
    const tSETUPREF s = CurrentSetup();
    if (s)
        *setup = *s;
    else
        ExtCtlMidi_DefaultSetup(setup);
}

NKRESULT ExtCtlMidi_SetSetup(const tEXTCTLMIDISETUP* setup)
{
    // Only the row count is checked here, as it bounds the loop below. The rows themselves are
    // taken as given; it is Load that runs SetupIsSound first.
    if (!setup || setup->nRows < 0 || setup->nRows > 64)
        return E_INVALIDARG;
    std::shared_ptr<tEXTCTLMIDISETUP> copy = NewSetup(setup);
    if (!copy)
        return E_OUTOFMEMORY;
    // Ends each string at its last place, in the private copy and before it is published, since
    // readers treat a published set-up as constant.
    copy->szInput[63] = copy->szOutput[63] = 0;
    for (int32_t i = 0; i < copy->nRows; ++i)
        copy->aRows[i].szCommand[63] = 0;
    tSETUPREF next = std::move(copy);
    // The old copy is let go outside the lock.
    EnterCriticalSection(Lock());
    SetupSlot().swap(next);
    LeaveCriticalSection(Lock());
    return S_OK;
}

namespace {

// The value that stands for a row's mark, and the mark's position.
void Mark(int32_t target, int32_t* value, float* position)
{
    // The two scales meet at a mark: pan's centre is 64 at 0.5, and unity gain is 99 at about
    // 0.7778 of the fader's travel with 12 dB on top.
    if (target == EXTCTLMAP_PAN) {
        *value = 64;
        *position = 0.5f;
    } else {
        *value = 99;
        *position = ExtCtl_GainToFader(1.0f, 12.0f);
    }
}

} // namespace

float ExtCtlMidi_ValueToPosition(int32_t target, int32_t value)
{
    int32_t mark;
    float at;
    Mark(target, &mark, &at);
    // For volume, 113 gives 1 - 0.2222 * 14 / 28 = 0.8889; for pan, 32 gives 0.5 * 32 / 64 = 0.25.
    value = value < 0 ? 0 : value > 127 ? 127 : value;
    // Each side is counted from its own end, so that 0, the mark and 127 come out exact.
    if (value <= mark)
        return at * (static_cast<float>(value) / static_cast<float>(mark));
    return 1.0f - (1.0f - at) * (static_cast<float>(127 - value) / static_cast<float>(127 - mark));
}

int32_t ExtCtlMidi_PositionToValue(int32_t target, float position)
{
    int32_t mark;
    float at;
    Mark(target, &mark, &at);
    // Written as a negated test so that a NaN also ends here and gives 0, instead of reaching the
    // conversion to an integer.
    if (!(position > 0.0f))
        return 0;
    if (position >= 1.0f)
        return 127;
    if (position <= at)
        return static_cast<int32_t>(floorf(position / at * static_cast<float>(mark) + 0.5f));
    // Rounds to the nearest step counted from 127, the mirror of ExtCtlMidi_ValueToPosition.
    // Volume 0.8889 is half of the upper part, 14 of 28 steps, and so gives 113 back.
    return 127 - static_cast<int32_t>(floorf((1.0f - position) / (1.0f - at) * static_cast<float>(127 - mark) + 0.5f));
}

bool ExtCtlMidi_ParseRow(const wchar_t* text, tEXTCTLMAPROW* row)
{
    // Text is one based and the row zero based: "cc 3 7 volume 3" becomes controller 7 on channel
    // 2, moving track 2.
    if (!text || !row)
        return false;
    wchar_t kind[16] = {}, target[16] = {}, rest[80] = {};
    int channel = 0, number = 0;
    // The widths leave room for the terminator in each buffer. All five fields must be there; a
    // field ends at a blank, so a command name is one word and whatever follows it is not read.
    if (swscanf(text, L" %15ls %d %d %15ls %79ls", kind, &channel, &number, target, rest) != 5)
        return false;
    // Built aside and copied out only at the end, so a refused text leaves the caller's row as it
    // was.
    tEXTCTLMAPROW r = {};
    if (!_wcsicmp(kind, L"cc"))
        r.nMessage = EXTCTLMAP_CONTROLLER;
    else if (!_wcsicmp(kind, L"note"))
        r.nMessage = EXTCTLMAP_NOTE;
    else
        return false;
    if (channel < 1 || channel > 16 || number < 0 || number > 127)
        return false;
    r.nChannel = channel - 1;
    r.nNumber = number;
    for (const tTARGETNAME& t : kTargets)
        if (!_wcsicmp(target, t.name))
            r.nTarget = t.target;
    // The zeroed row doubles as the mark for an unknown name, which needs every target constant to
    // differ from 0.
    if (!r.nTarget)
        return false;
    if (r.nTarget == EXTCTLMAP_COMMAND) {
        if (!ExtCtlCmd_Find(rest, nullptr))
            return false;
        wcsncpy(r.szCommand, rest, 63);
    } else {
        wchar_t* end = nullptr;
        const long track = wcstol(rest, &end, 10);
        // Anything left after the digits refuses the row: "3x" stops at the x, and a word without
        // digits stops at its first letter.
        if (!end || *end || track < 1 || track > 256)
            return false;
        r.nTrack = static_cast<int32_t>(track - 1);
        if ((r.nTarget == EXTCTLMAP_VOLUME || r.nTarget == EXTCTLMAP_PAN) && r.nMessage != EXTCTLMAP_CONTROLLER)
            return false;   // a note has no position to move a fader to
    }
    *row = r;
    return true;
}

void ExtCtlMidi_FormatRow(const tEXTCTLMAPROW* row, wchar_t* text, int32_t capacity)
{
    // Writes the form that ExtCtlMidi_ParseRow reads, with channel and track one based again. A
    // target outside the table shows as "?", which the parser refuses.
    const wchar_t* target = L"?";
    for (const tTARGETNAME& t : kTargets)
        if (t.target == row->nTarget)
            target = t.name;
    if (row->nTarget == EXTCTLMAP_COMMAND)
        swprintf(text, capacity, L"%ls %d %d %ls %ls", row->nMessage == EXTCTLMAP_CONTROLLER ? L"cc" : L"note",
                 row->nChannel + 1, row->nNumber, target, row->szCommand);
    else
        swprintf(text, capacity, L"%ls %d %d %ls %d", row->nMessage == EXTCTLMAP_CONTROLLER ? L"cc" : L"note",
                 row->nChannel + 1, row->nNumber, target, row->nTrack + 1);
}
