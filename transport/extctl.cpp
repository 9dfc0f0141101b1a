// The external control manager and its driver host. Drivers are COM objects: our own generic MIDI
// surface, and those of the modules in the "External Control Drivers" folder beside the program.
// Events reach every enabled driver on the sender's thread; a driver that cannot be made or faults
// is disabled with one message and the others go on.
#include "transport/extctl.h"
#include "transport/extctl_strips.h"

#include <objbase.h>
#include <ocidl.h>

#include <math.h>
#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "include/prefs.h"
#include "include/project.h"
#include "model/app_state.h"
#include "nkguard.h"
#include "transport/midi_chase.h"
#include "transport/midi_sync.h"
#include "transport/transport.h"
#include "transport/transport_hooks.h"

// {A73ECD19-2435-46CF-85C1-CF73E2B14607}
extern "C" const GUID EXTCTLEVT_OBJECT = {0xA73ECD19, 0x2435, 0x46CF, {0x85, 0xC1, 0xCF, 0x73, 0xE2, 0xB1, 0x46, 0x07}};
// These ids travel in the event's kind field and are the way a driver tells one event from
// another. Drivers are separate binaries with the values built in, so a changed value would no
// longer be recognised.
extern "C" const GUID EXTCTLEVT_START = {0xC4237101, 0x5EBD, 0x47EA, {0xB8, 0x20, 0xCB, 0xF3, 0xEB, 0x2B, 0xFB, 0x02}};
extern "C" const GUID EXTCTLEVT_ENABLE = {0xF7C25659, 0xD15C, 0x41B0, {0x8B, 0x32, 0x57, 0x0A, 0x2A, 0x24, 0x90, 0xB0}};
extern "C" const GUID EXTCTLEVT_MODAL = {0x48431309, 0x153E, 0x4C38, {0x98, 0xBB, 0x25, 0xBA, 0xCA, 0xAB, 0x0F, 0x6E}};
extern "C" const GUID EXTCTLEVT_POLLTICK = {0xBD5843D9, 0xD7AD, 0x4093, {0x9B, 0x70, 0x3E, 0xDF, 0xA0, 0xE5, 0xE1, 0x95}};
extern "C" const GUID EXTCTLEVT_APPSTATE = {0x2B4739CF, 0x847B, 0x4003, {0xA0, 0x81, 0xFF, 0x54, 0xC0, 0xAE, 0xD9, 0x67}};
extern "C" const GUID EXTCTLEVT_TIMEDISPLAY = {0xDA8C0DC5, 0x6572, 0x4137, {0x8B, 0xA5, 0xEB, 0x19, 0x3F, 0x3F, 0x48, 0xED}};
extern "C" const GUID EXTCTLEVT_TRANSPORT = {0x9DD48DE9, 0x9F3F, 0x4E80, {0xBC, 0xB5, 0x44, 0x82, 0xA5, 0xB5, 0x24, 0x0A}};
extern "C" const GUID EXTCTLEVT_PROJECTRESET = {0x9DD48DE1, 0x9F3F, 0x4E80, {0xBC, 0xB5, 0x44, 0x82, 0xA5, 0xB5, 0x24, 0x0A}};
extern "C" const GUID EXTCTLEVT_MIDIPORTS = {0x9DD48DE6, 0x9F3F, 0x4E80, {0xBC, 0xB5, 0x44, 0x82, 0xA5, 0xB5, 0x24, 0x0A}};
extern "C" const GUID EXTCTLEVT_POSITION = {0x9DD48DE0, 0x9F3F, 0x4E80, {0xBC, 0xB5, 0x44, 0x82, 0xA5, 0xB5, 0x24, 0x0A}};
// The interface ids are part of the same binary contract: a driver asks for the host's services by
// them, and the host asks each driver object for its event and text interfaces.
extern "C" const IID IID_IExtControlHost = {0xC0F3C22F, 0xD7C0, 0x486F, {0xA9, 0x11, 0xAC, 0x5D, 0x08, 0x14, 0x6A, 0x73}};
extern "C" const IID IID_IExtControlState = {0xA9040FD5, 0xE64D, 0x46EE, {0x87, 0x78, 0x9D, 0x7A, 0x99, 0xE3, 0x5D, 0x9F}};
extern "C" const IID IID_IExtControlCommands = {0x91B8A1BA, 0x6E7C, 0x4AD6, {0x8E, 0xEA, 0x40, 0x9C, 0x25, 0xA4, 0x9A, 0xF7}};
extern "C" const IID IID_IExtControlDriver = {0xE56E4CEB, 0xA949, 0x4B33, {0x81, 0x34, 0x0B, 0x3D, 0x47, 0xCA, 0xB2, 0x24}};
extern "C" const IID IID_IExtControlDriverInfo = {0x9B62C4EA, 0xB633, 0x46F4, {0xA2, 0x29, 0x4D, 0xA1, 0xA3, 0x09, 0xFE, 0x63}};
// {D5C5607D-F2F8-4894-B5BD-53C26B6F8951}: the version property set.
extern "C" const GUID EXTCTLSET_JOG = {0xD417EA4B, 0x2EEB, 0x4B10, {0xA4, 0x86, 0x40, 0x27, 0x99, 0x19, 0x41, 0xE8}};
extern "C" const GUID EXTCTLSET_SETTINGS = {0x20BDE4A3, 0xFE53, 0x428E, {0x9A, 0x2E, 0xD7, 0x1B, 0xB0, 0xEA, 0x4C, 0x83}};
static const GUID kVersionSet = {0xD5C5607D, 0xF2F8, 0x4894, {0xB5, 0xBD, 0x53, 0xC2, 0x6B, 0x6F, 0x89, 0x51}};

namespace {

// Matches the six controlPlugIn fields of the preferences; the arrays that map slots to those
// fields have this length.
constexpr int32_t kMaxDevices = 6;
constexpr wchar_t kMarkerName[] = L"Zarn.External.Control";
// The name of a shared memory object that tells other running copies of the program that control
// is taken. Both the test and the creation read it, so a new name has to be set before
// ExtCtl_Init.
std::wstring g_holdName = kMarkerName;

// Zero until ExtCtl_SetHooks is called, so a hook has to be tested before it is used.
tEXTCTLHOOKS g_hooks = {};

// One kind of driver that can be made, as opposed to a device, which is a driver made and in use.
// The class-object function points into the module, so an entry must not outlive it.
struct tDRIVERENTRY {
    tEXTCTLDRIVERDESC desc;
    HMODULE module;          // null for our own
    LPFNGETCLASSOBJECT getClassObject;
};

// The slot owns both pointers: the device record is deleted and the driver reference released in
// ReleaseDriver. The position in the list is the slot number. A disabled slot stays in the list
// but gets no more events.
struct tDEVICESLOT {
    tEXTCTLDEVICE* device;
    IUnknown* driver;
    bool disabled;
};

class CExtControlManager;
// Set once Open has succeeded and cleared before Close begins, so the public functions, which test
// it, do not reach a manager that is half built or being taken down.
CExtControlManager* g_manager = nullptr;

void ErrorBox(const wchar_t* text, HRESULT hr)
{
    // Without the hooks the message is dropped; callers go on in the same way whether it was shown
    // or not.
    const tTRANSPORTHOOKS* h = Transport_GetHooks();
    if (h && h->pfnErrorBox)
        h->pfnErrorBox(h->pfnFrameWindow ? h->pfnFrameWindow() : nullptr, MB_ICONERROR, 0, hr, text, 0);
}

HWND FrameWindow()
{
    const tTRANSPORTHOOKS* h = Transport_GetHooks();
    return h && h->pfnFrameWindow ? h->pfnFrameWindow() : nullptr;
}

// The guarded call passes a single context pointer, so the driver and its event are packed
// together for DeliverOne.
struct tGUARDEDEVENT {
    IExtControlDriver* driver;
    const tEXTCTLEVENT* event;
};

int32_t NKCALL ReleaseOne(void* context)
{
    static_cast<IUnknown*>(context)->Release();
    return 0;
}

// For a driver that has already faulted: its Release may fault again, and the guard keeps that
// from reaching the caller. The outcome is ignored because nothing more can be done with the
// object.
void GuardedRelease(IUnknown* object)
{
    int32_t ignored = 0;
    (void)NkGuard_CallForeign(ReleaseOne, object, &ignored);
}

int32_t NKCALL DeliverOne(void* context)
{
    tGUARDEDEVENT* g = static_cast<tGUARDEDEVENT*>(context);
    return g->driver->OnEvent(g->event);
}

class CExtControlManager final : public IExtControlHost {
public:
    // The constructing thread is remembered as the user-interface thread, so the manager has to be
    // made there; OnUiThread compares with it.
    CExtControlManager() : m_thread(GetCurrentThreadId()) {}

    // ---- IUnknown ----
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IExtControlHost) {
            *out = static_cast<IExtControlHost*>(this);
            AddRef();
            return S_OK;
        }
        // The state and command interfaces live in objects of their own, and the query is passed
        // on to them. Both pointers are null before Open and after Close, and the answer is then
        // E_NOINTERFACE.
        if (iid == IID_IExtControlState && m_state)
            return m_state->QueryInterface(iid, out);
        if (iid == IID_IExtControlCommands && m_commands)
            return m_commands->QueryInterface(iid, out);
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG n = --m_refs;
        // The count starts at zero and the destructor is private, so the object must be made with
        // new and given a reference at once, as ExtCtl_Init does.
        if (!n)
            delete this;
        return n;
    }

    // ---- IExtControlHost ----
    HRESULT STDMETHODCALLTYPE GetAppTitle(wchar_t* buffer, int32_t capacity) override
    {
        if (!buffer || capacity <= 0)
            return E_POINTER;
        buffer[0] = 0;
        if (g_hooks.pfnGetAppTitle)
            g_hooks.pfnGetAppTitle(buffer, capacity);
        else if (HWND frame = FrameWindow())
            GetWindowTextW(frame, buffer, capacity);
        // Ends the text whatever the hook wrote, so the caller gets a terminated string even when
        // the title was cut.
        buffer[capacity - 1] = 0;
        return S_OK;
    }
    // The state object can be had as soon as it exists, while the rest waits until Open has
    // finished and set EXTCTLF_HOSTOPEN. That matters to a driver that asks during start-up.
    HRESULT STDMETHODCALLTYPE QueryService(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IExtControlState && m_state)
            return m_state->QueryInterface(iid, out);
        if (!(m_flags & EXTCTLF_HOSTOPEN))
            return E_NOINTERFACE;
        return QueryInterface(iid, out);
    }
    // The numbered slots give fixed answers and hold their places: COM callers reach a method by
    // its position in the table, so removing or reordering one would shift the methods after it.
    HRESULT STDMETHODCALLTYPE Slot6(DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDeviceDescription(int32_t index, tEXTCTLDRIVERDESC** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        tEXTCTLDEVICE* d = nullptr;
        HRESULT hr = GetDevice(index, &d);
        // Points into the device record and is not a copy, so it is good until that device is
        // removed. A bad index gives 1 and a null pointer.
        if (hr == S_OK)
            *out = &d->desc;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Slot8(DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Slot9(DWORD_PTR) override { return -1; }
    HRESULT STDMETHODCALLTYPE Slot10(DWORD_PTR) override { return 0; }
    HRESULT STDMETHODCALLTYPE Slot11(DWORD_PTR) override { return 0; }
    HRESULT STDMETHODCALLTYPE Slot12(DWORD_PTR) override { return 1; }
    HRESULT STDMETHODCALLTYPE Slot13(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) override { return 0; }
    HRESULT STDMETHODCALLTYPE Slot14(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) override { return 0; }
    HRESULT STDMETHODCALLTYPE Slot15(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) override { return 0; }
    HRESULT STDMETHODCALLTYPE Slot16(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) override { return EXTCTL_E_NOOBJECT; }
    HRESULT STDMETHODCALLTYPE Slot17(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) override { return EXTCTL_E_NOOBJECT; }
    HRESULT STDMETHODCALLTYPE Slot18(DWORD_PTR, DWORD_PTR, DWORD_PTR) override { return EXTCTL_S_NOCHANGE; }
    HRESULT STDMETHODCALLTYPE Slot19(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) override
    {
        return EXTCTL_E_NOOBJECT;
    }
    HRESULT STDMETHODCALLTYPE Slot20(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) override
    {
        return EXTCTL_E_NOOBJECT;
    }
    HRESULT STDMETHODCALLTYPE Slot21(DWORD_PTR, DWORD_PTR) override { return EXTCTL_E_NOOBJECT; }
    HRESULT STDMETHODCALLTYPE Slot22(DWORD_PTR, DWORD_PTR) override { return 0; }
    HRESULT STDMETHODCALLTYPE Slot23(DWORD_PTR) override { return 0; }
    HRESULT STDMETHODCALLTYPE Slot24(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR,
                                     DWORD_PTR, DWORD_PTR) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Slot25(DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Slot26(DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAppTitleEx(wchar_t* buffer, int32_t capacity, int32_t* out) override
    {
        // The title's result is what is returned; the extra value is written even when the title
        // failed, and may be left out by passing null.
        HRESULT hr = GetAppTitle(buffer, capacity);
        if (out)
            *out = 5;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Slot28(DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Slot29(DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Slot30(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Slot31(DWORD_PTR, DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Slot32(DWORD_PTR, DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Slot33(DWORD_PTR, DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Slot34(DWORD_PTR, DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Slot35(DWORD_PTR, DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSelection(tEXTCTLTIMERANGE* out) override
    {
        if (!out)
            return E_POINTER;
        // Negative values stand for no selection, and are also what remains when the hooks are
        // missing; the driver then gets the empty range 0 to 0. A start of 100 with a length of 50
        // gives the end 150.
        int64_t start = -1, length = -1;
        int32_t loop = 0;
        const tTRANSPORTHOOKS* h = Transport_GetHooks();
        if (h && h->pfnGetSelectionLoop && h->pfnMainView)
            h->pfnGetSelectionLoop(h->pfnMainView(), &start, &length, &loop);
        out->start = start < 0 ? 0 : start;
        out->end = out->start + (length < 0 ? 0 : length);
        out->valid = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetLoopRegion(const tEXTCTLTIMERANGE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPosition(tEXTCTLPOSITION* out) override
    {
        if (!out)
            return E_POINTER;
        out->valid = 1;
        const tTRANSPORTHOOKS* h = Transport_GetHooks();
        // While playing, the transport's position is the answer; when stopped it is the main
        // view's cursor, or 0 if there is no hook to ask.
        if (Transport_IsPlaying())
            out->time = Transport_GetPosEx(0);
        else
            out->time = h && h->pfnGetCursor && h->pfnMainView ? h->pfnGetCursor(h->pfnMainView()) : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPosition(int64_t) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTransportState(uint32_t* flags) override
    {
        if (!flags)
            return E_POINTER;
        *flags = 0;
        if (Transport_IsPlaying())
            *flags |= EXTCTLT_PLAY;
        if (Transport_IsRecording())
            *flags |= EXTCTLT_RECORD;
        int64_t start = 0, length = 0;
        int32_t loop = 0;
        const tTRANSPORTHOOKS* h = Transport_GetHooks();
        // Looping belongs to the main view's selection and not to the transport, so it is asked
        // for through the hook. Without one the loop flag stays clear.
        if (h && h->pfnGetSelectionLoop && h->pfnMainView) {
            h->pfnGetSelectionLoop(h->pfnMainView(), &start, &length, &loop);
            if (loop)
                *flags |= EXTCTLT_LOOP;
        }
        if (g_Prefs.metronomeActive)
            *flags |= EXTCTLT_METRONOME;
        return S_OK;
    }
    // Queued for the frame window, so a driver may ask from its own thread. The flags travel in
    // the message parameter itself and not in allocated memory, which is why Post must not free
    // them.
    HRESULT STDMETHODCALLTYPE RequestTransport(uint32_t flags) override
    {
        return Post(EXTCTLREQ_TRANSPORT, static_cast<LPARAM>(flags));
    }
    HRESULT STDMETHODCALLTYPE GetProperty(REFGUID set, DWORD_PTR, DWORD_PTR, DWORD_PTR, uint32_t size,
                                          void* record) override
    {
        if (!record)
            return E_POINTER;
        // A record is recognised by its set and its size together, so a driver built with another
        // layout falls through to E_INVALIDARG instead of being overwritten.
        if (set == kVersionSet && size == 8) {
            int32_t* w = static_cast<int32_t*>(record);
            // A negative value keeps its bits and gains the version bits, so 0x80000000 becomes
            // 0x800D0000; zero or a positive value is replaced.
            w[1] = w[1] < 0 ? (w[1] | 0xD0000) : 0xD0000;
            return S_OK;
        }
        if (set == EXTCTLSET_SETTINGS && size == sizeof(tEXTCTLSETTING))
            return ExtCtl_ReadDriverSetting(static_cast<tEXTCTLSETTING*>(record));
        // 24 bytes is the least the code below needs: the state goes to bytes 4 to 7 and a 64-bit
        // time or rate to bytes 16 to 23.
        if (set == EXTCTLSET_JOG && size >= 24) {
            // 0 winding or idle, 1 scrubbing at a position, 2 shuttling or playing off normal speed.
            int32_t* w = static_cast<int32_t*>(record);
            const double rate = Transport_GetPlayRate();
            // The order decides the answer when several states hold: winding comes first, then
            // scrubbing, and the played rate is looked at last.
            if (Transport_IsFastForwarding() || Transport_IsRewinding()) {
                w[1] = 0;
            } else if (Transport_IsScrubbing()) {
                w[1] = 1;
                const int64_t pos = Transport_GetPosEx(0);
                memcpy(w + 4, &pos, 8);
            } else if (Transport_IsShuttling() || (Transport_IsPlaying() && floor(rate * 100.0 + 0.5) != 100.0)) {
                w[1] = 2;
                memcpy(w + 4, &rate, 8);
            } else {
                w[1] = 0;
            }
            return S_OK;
        }
        return E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE SetProperty(REFGUID set, DWORD_PTR, DWORD_PTR, uint32_t size, void* record) override
    {
        if (!record)
            return E_POINTER;
        if (set == kVersionSet && size == 8)
            return S_OK;   // accepted and dropped
        if (set == EXTCTLSET_SETTINGS && size == sizeof(tEXTCTLSETTING))
            return ExtCtl_WriteDriverSetting(static_cast<const tEXTCTLSETTING*>(record));
        if (set == EXTCTLSET_JOG) {
            // The length is tested before the first field is read, and a record whose first field
            // is zero is refused.
            if (size < 24 || *static_cast<const uint32_t*>(record) == 0)
                return E_INVALIDARG;
            // The request runs later from the message queue, when the driver's own record may be
            // gone, so a copy is sent. ExtCtl_RunQueuedRequest frees it after use, and Post frees
            // it when it cannot be queued; nothing is freed here.
            void* copy = CoTaskMemAlloc(24);
            if (!copy)
                return E_OUTOFMEMORY;
            memcpy(copy, record, 24);
            (void)Post(EXTCTLREQ_JOG, reinterpret_cast<LPARAM>(copy));
            return S_OK;
        }
        return E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE Slot44(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR,
                                     DWORD_PTR) override
    {
        return E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE GetMeasures(int64_t, int32_t, DWORD_PTR, int32_t*, int32_t*, int32_t*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Slot46(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetCapability(int32_t type, int32_t* out) override
    {
        // The output pointer may be null, in which case the known types still answer S_OK and
        // write nothing.
        switch (type) {
        case 1: return 0x80041100;
        case 2: if (out) *out = 0x6000; return S_OK;
        case 4: if (out) *out = 44100; return S_OK;
        default: return 1;
        }
    }
    HRESULT STDMETHODCALLTYPE GetMidiPorts(int32_t outputs, tEXTCTLMIDIPORTLIST* list) override
    {
        if (!list)
            return E_POINTER;
        // The list is emptied first, so a caller that ignores the result finds no stale pointers
        // in it.
        list->nCount = 0;
        list->pItems = nullptr;
        const int32_t n = outputs ? ExtCtl_GetMidiOutCount() : ExtCtl_GetMidiInCount();
        if (n <= 0)
            return E_POINTER;
        // Room is made for every port and the enabled ones are packed to the front, so nCount can
        // be smaller than the block. The block is handed over even when the count is 0, and the
        // caller frees it and the names with CoTaskMemFree.
        auto* items = static_cast<tEXTCTLMIDIPORTITEM*>(CoTaskMemAlloc(sizeof(tEXTCTLMIDIPORTITEM) * n));
        if (!items)
            return E_OUTOFMEMORY;
        int32_t count = 0;
        for (int32_t i = 0; i < n; ++i) {
            wchar_t name[128] = {};
            IUnknown* port = nullptr;
            if (outputs) {
                INkMidiOutPort* p = ExtCtl_GetMidiOut(i);
                if (!p || p->QueryEnabled() != 0)
                    continue;
                p->GetName(name, 128);
                port = p;
            } else {
                INkMidiInPort* p = ExtCtl_GetMidiIn(i);
                if (!p || p->QueryEnabled() != 0)
                    continue;
                p->GetName(name, 128);
                port = p;
            }
            tEXTCTLMIDIPORTITEM& it = items[count++];
            it.pPort = port;
            // The identity is made from the place in the engine's list and the direction, which
            // keeps input 2 and output 2 apart: output 2 is {2, 0, 1}. The index counts disabled
            // ports too, so it does not change when another port is switched off.
            it.identity = GUID{static_cast<unsigned long>(i), 0, static_cast<unsigned short>(outputs ? 1 : 0), {}};
            const size_t bytes = (wcslen(name) + 1) * sizeof(wchar_t);
            it.pszName = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
            // A name that could not be allocated stays null while the port is still listed, so a
            // reader of the list has to test it.
            if (it.pszName)
                memcpy(it.pszName, name, bytes);
        }
        list->nCount = count;
        list->pItems = items;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Slot49(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Slot50(DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SendMidi(const tEXTCTLMIDIMSG* m, DWORD_PTR) override
    {
        if (!m)
            return E_POINTER;
        // A null port or the value -1 means there is nowhere to send to; the message is dropped
        // and reported as sent.
        if (!m->pPort || m->pPort == reinterpret_cast<IUnknown*>(-1))
            return S_OK;
        // Only ports the engine lists are written to.
        INkMidiOutPort* port = nullptr;
        // The driver's pointer is compared by address and not called through, so a port that has
        // since gone away ends in E_INVALIDARG.
        for (int32_t i = 0; i < ExtCtl_GetMidiOutCount() && !port; ++i)
            if (ExtCtl_GetMidiOut(i) == reinterpret_cast<INkMidiOutPort*>(m->pPort))
                port = ExtCtl_GetMidiOut(i);
        if (!port)
            return E_INVALIDARG;
        // The message is packed with the status in the lowest byte. A note on for channel 2, note
        // 60, velocity 100 is 0x92, 0x3C, 0x64 and becomes 0x643C92. Masking the data to seven
        // bits keeps a stray high bit from reading as a status byte.
        const uint32_t c = m->dwChannel & 0x0F;
        const uint8_t* d = m->data;
        uint32_t word = 0;
        switch (m->dwKind) {
        // Raw bytes go out as they stand, including the channel in the status byte, so dwChannel
        // is not used. A short message holds one to three bytes; other lengths are dropped.
        case EXTCTLMIDI_RAW:
            if (m->dwCount < 1 || m->dwCount > 3)
                return S_OK;
            word = d[0] | (m->dwCount > 1 ? d[1] << 8 : 0) | (m->dwCount > 2 ? d[2] << 16 : 0);
            break;
        case EXTCTLMIDI_NOTEOFF: word = (0x80 | c) | (d[0] & 0x7F) << 8 | (d[1] & 0x7F) << 16; break;
        case EXTCTLMIDI_NOTEON: word = (0x90 | c) | (d[0] & 0x7F) << 8 | (d[1] & 0x7F) << 16; break;
        case EXTCTLMIDI_CONTROL: word = (0xB0 | c) | (d[0] & 0x7F) << 8 | (d[1] & 0x7F) << 16; break;
        default: return S_OK;
        }
        return port->SendShort(word);
    }
    HRESULT STDMETHODCALLTYPE IsHeldElsewhere() override
    {
        // Our own marker is tested first, because opening the name would also succeed on the
        // object this process created.
        if (m_marker)
            return 0;
        if (HANDLE h = OpenFileMappingW(FILE_MAP_READ, FALSE, g_holdName.c_str())) {
            CloseHandle(h);
            // The flag sticks: after another holder has been seen the answer stays 1 for the life
            // of this manager, even when that program has closed. Control is not taken over
            // halfway through a session.
            m_flags |= EXTCTLF_HELDELSEWHERE;
            return 1;
        }
        return (m_flags & EXTCTLF_HELDELSEWHERE) ? 1 : 0;
    }
    // The count itself is the return value, so it must not be tested as a success code; an empty
    // list returns 0.
    HRESULT STDMETHODCALLTYPE GetDeviceCount() override { return static_cast<HRESULT>(m_devices.size()); }
    HRESULT STDMETHODCALLTYPE GetMaxDevices() override { return kMaxDevices; }
    HRESULT STDMETHODCALLTYPE AddDevice(const tEXTCTLDEVICE* description) override
    {
        if (!description)
            return E_POINTER;
        // A preference of zero or less means six. The limit is compared with the devices in use,
        // disabled ones included, since they keep their slots.
        const int32_t allowed = g_Prefs.numberOfControlPlugInsAllowed > 0 ? g_Prefs.numberOfControlPlugInsAllowed : 6;
        // A full list gives 1, which the SUCCEEDED macro accepts; callers have to compare with
        // S_OK, as AssignSlot does.
        if (static_cast<int32_t>(m_devices.size()) >= allowed)
            return 1;
        const tDRIVERENTRY* entry = FindDriver(description->desc.clsid);
        if (!entry)
            return REGDB_E_CLASSNOTREG;
        IUnknown* driver = nullptr;
        HRESULT hr = CreateDriver(*entry, &driver);
        if (FAILED(hr)) {
            wchar_t text[640];
            swprintf(text, 640, L"The external control driver \"%ls\" could not be started and is disabled.",
                     entry->desc.szName);
            ErrorBox(text, hr);
            return hr;
        }
        // The slot keeps its own copy, so the caller's description may be a local. The new device
        // goes to the end, and its number is the size of the list before it is added.
        auto* d = new tEXTCTLDEVICE(*description);
        d->nIndex = d->nSlot = static_cast<int32_t>(m_devices.size());
        d->desc.nSlotWord = d->nSlot;
        m_devices.push_back({d, driver, false});
        // The driver is already in the list when it receives the host, so a call back from SetSite
        // finds it there. A driver without IObjectWithSite simply gets no host.
        if (IObjectWithSite* site = nullptr; SUCCEEDED(driver->QueryInterface(IID_IObjectWithSite,
                                                                              reinterpret_cast<void**>(&site)))) {
            site->SetSite(static_cast<IExtControlHost*>(this));
            site->Release();
        }
        // Before the manager has started nothing is sent, because AnnounceStart will reach this
        // device with the others. Later the start event goes to the whole list, so drivers already
        // running receive it again.
        if (m_flags & EXTCTLF_STARTED)
            Announce(EXTCTLEVT_START, (m_flags & EXTCTLF_SUSPENDED) ? 0 : 1);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevice(int32_t index, tEXTCTLDEVICE** out) override
    {
        if (out)
            *out = nullptr;
        if (index < 0 || index >= static_cast<int32_t>(m_devices.size()))
            return 1;
        if (out)
            *out = m_devices[index].device;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveDevice(int32_t index) override
    {
        if (index < 0 || index >= static_cast<int32_t>(m_devices.size()))
            return 1;
        // The slot is taken out of the list before its driver is released, so a call the driver
        // makes while leaving no longer finds it.
        tDEVICESLOT slot = m_devices[index];
        m_devices.erase(m_devices.begin() + index);
        ReleaseDriver(slot);
        // Numbers follow positions, so removing device 1 of 0, 1, 2 turns the old 2 into 1. An
        // index kept by a caller from before is out of date after this.
        for (size_t i = 0; i < m_devices.size(); ++i) {
            m_devices[i].device->nSlot = static_cast<int32_t>(i);
            m_devices[i].device->nIndex = static_cast<int32_t>(i);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FindDevice(const tEXTCTLDEVICE* device) override
    {
        // Compares record addresses, not class ids, because the same driver can be in two slots.
        // The index comes back in the result, with -1 for a record not in the list.
        for (size_t i = 0; i < m_devices.size(); ++i)
            if (m_devices[i].device == device)
                return static_cast<HRESULT>(i);
        return -1;
    }
    HRESULT STDMETHODCALLTYPE GetDeviceTemplateText(const tEXTCTLDEVICE* device, wchar_t* buffer,
                                                    int32_t capacity) override
    {
        return DriverText(device, buffer, capacity, false);
    }
    HRESULT STDMETHODCALLTYPE GetDeviceStatusText(const tEXTCTLDEVICE* device, wchar_t* buffer,
                                                  int32_t capacity) override
    {
        return DriverText(device, buffer, capacity, true);
    }

    // ---- the manager ----
    HRESULT Open();
    void Close();
    void Announce(const GUID& kind, uint32_t value);
    // The flag is set after the event, so a modal or enable notice raised by a driver during its
    // own start is still ignored.
    void AnnounceStart() { Announce(EXTCTLEVT_START, 1); m_flags = (m_flags | EXTCTLF_STARTED) & ~EXTCTLF_SUSPENDED; }
    void AnnounceStop()
    {
        // Set before the event, the opposite of the start: notices that a driver's stop handler
        // sets off through ExtCtl_Notify are already refused. Deliver does not look at the flags,
        // so the stop event itself still arrives.
        m_flags = (m_flags & ~EXTCTLF_STARTED) | EXTCTLF_SUSPENDED;
        Announce(EXTCTLEVT_START, 0);
    }
    void AnnounceEnable(int on)
    {
        if (!(m_flags & EXTCTLF_STARTED))
            return;
        // Switching off twice sends one event, but switching on again while enabled repeats the
        // event. The flag follows the event, so during a switch-off ordinary notices still pass.
        if (!(m_flags & EXTCTLF_ENABLED) && !on)
            return;
        Announce(EXTCTLEVT_ENABLE, on ? 2 : 0);
        m_flags = on ? (m_flags | EXTCTLF_ENABLED) : (m_flags & ~EXTCTLF_ENABLED);
    }
    HRESULT Deliver(tEXTCTLEVENT* event);
    HRESULT Post(int32_t code, LPARAM data);
    HRESULT AssignSlot(int32_t slot, REFCLSID clsid);
    bool OnUiThread() const { return GetCurrentThreadId() == m_thread; }

    uint32_t m_flags = 0;
    int32_t m_jogStep = 1024;
    // References made in Open and released in Close.
    IExtControlState* m_state = nullptr;
    IExtControlCommands* m_commands = nullptr;
    std::vector<tDRIVERENTRY> m_drivers;
    std::vector<tDEVICESLOT> m_devices;
    // Modules that gave at least one driver. They stay loaded while driver code can still run and
    // are freed in Close after the devices are gone.
    std::vector<HMODULE> m_modules;

private:
    ~CExtControlManager() = default;
    const tDRIVERENTRY* FindDriver(REFCLSID clsid) const
    {
        for (const tDRIVERENTRY& d : m_drivers)
            if (d.desc.clsid == clsid)
                return &d;
        return nullptr;
    }
    static HRESULT CreateDriver(const tDRIVERENTRY& entry, IUnknown** out)
    {
        *out = nullptr;
        // No class-object function marks our own surface, which is made directly. A module's
        // driver comes from the module's own class factory, so its class need not be registered
        // with the system.
        if (!entry.getClassObject)
            return ExtCtlMidi_CreateDriver(out);
        IClassFactory* factory = nullptr;
        HRESULT hr = entry.getClassObject(entry.desc.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
        if (FAILED(hr))
            return hr;
        if (!factory)
            return E_UNEXPECTED;
        hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(out));
        factory->Release();
        // A factory that reports success without an object is turned into an error, so AddDevice
        // can rely on a pointer when the result is a success.
        if (SUCCEEDED(hr) && !*out)
            hr = E_UNEXPECTED;
        return hr;
    }
    static void ReleaseDriver(tDEVICESLOT& slot)
    {
        // A driver that faulted gets no further calls except the guarded release. A working one is
        // first told to let go of the host; otherwise the two could hold references to each other.
        if (slot.driver && slot.disabled) {
            GuardedRelease(slot.driver);
        } else if (slot.driver) {
            if (IObjectWithSite* site = nullptr; SUCCEEDED(slot.driver->QueryInterface(
                                                     IID_IObjectWithSite, reinterpret_cast<void**>(&site)))) {
                site->SetSite(nullptr);
                site->Release();
            }
            slot.driver->Release();
        }
        delete slot.device;
    }
    HRESULT DriverText(const tEXTCTLDEVICE* device, wchar_t* buffer, int32_t capacity, bool status)
    {
        if (!buffer || capacity <= 0)
            return E_POINTER;
        buffer[0] = 0;
        if (!device)
            return 1;
        const HRESULT i = FindDevice(device);
        // The record must belong to a device in the list; the result of FindDevice is used as the
        // index. Failing that, 1 is returned with an empty text.
        if (i < 0 || !m_devices[i].driver)
            return 1;
        IExtControlDriverInfo* info = nullptr;
        HRESULT hr = m_devices[i].driver->QueryInterface(IID_IExtControlDriverInfo, reinterpret_cast<void**>(&info));
        if (FAILED(hr))
            return hr;
        hr = status ? info->GetStatusText(buffer, capacity) : info->GetTemplateText(buffer, capacity);
        buffer[capacity - 1] = 0;
        info->Release();
        return hr;
    }
    void ScanFolder();

    ULONG m_refs = 0;
    DWORD m_thread;
public:
    // Non-null means that this process holds control. The mapping must stay open for as long as
    // that is so, since the name disappears when the last handle and view are closed.
    HANDLE m_marker = nullptr;
    void* m_markerView = nullptr;
};

void CExtControlManager::ScanFolder()
{
    // Our own driver goes in first and has no module, so it is there even when the folder is
    // missing or empty. Zero initialisation leaves getClassObject null, which CreateDriver reads
    // as our own.
    tDRIVERENTRY own = {};
    own.desc.clsid = CLSID_GenericMidiSurface;
    own.desc.dwFlags = 0x10000;   // one device: it owns the set-up
    wcscpy(own.desc.szName, L"Generic MIDI Control Surface");
    m_drivers.push_back(own);

    wchar_t folder[MAX_PATH];
    ExtCtl_GetDriverFolder(folder, MAX_PATH);
    wchar_t pattern[MAX_PATH + 8];
    swprintf(pattern, MAX_PATH + 8, L"%ls\\*.dll", folder);
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(pattern, &fd);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        wchar_t path[MAX_PATH * 2];
        swprintf(path, MAX_PATH * 2, L"%ls\\%ls", folder, fd.cFileName);
        HMODULE module = LoadLibraryW(path);
        if (!module) {
            wchar_t text[MAX_PATH * 2 + 80];
            swprintf(text, MAX_PATH * 2 + 80, L"The external control driver \"%ls\" could not be loaded and is disabled.",
                     fd.cFileName);
            ErrorBox(text, HRESULT_FROM_WIN32(GetLastError()));
            continue;
        }
        auto describe = reinterpret_cast<PFNEXTCTLDESCRIBE>(GetProcAddress(module, "ExtCtlDriver_Describe"));
        auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
        bool any = false;
        // A module may hold several drivers and is asked by index until it answers something other
        // than S_OK; 64 bounds one that does not stop. When either export is missing the loop does
        // not run at all.
        for (int32_t i = 0; describe && get && i < 64; ++i) {
            tDRIVERENTRY e = {};
            if (describe(i, &e.desc) != S_OK)
                break;
            // Ends the name inside the array, whatever the module wrote there, since it is later
            // formatted as a string.
            e.desc.szName[519] = 0;
            e.module = module;
            e.getClassObject = get;
            m_drivers.push_back(e);
            any = true;
        }
        // Entries hold function pointers into the module, so one that gave an entry has to stay
        // loaded; the others can go at once.
        if (any)
            m_modules.push_back(module);
        else
            FreeLibrary(module);   // not a driver module
    } while (FindNextFileW(find, &fd));
    FindClose(find);
}

HRESULT CExtControlManager::Open()
{
    if (!MidiSync_Get())
        return E_UNEXPECTED;
    // The order matters for a failure: whatever was made so far is left in the members, and
    // ExtCtl_Init calls Close, which copes with a manager that is only partly open.
    m_state = ExtCtlState_Create();
    m_commands = ExtCtlCmd_Create();
    if (!m_state || !m_commands)
        return E_OUTOFMEMORY;
    ScanFolder();
    // The drivers share the engine's MIDI ports: incoming MIDI flows while control exists.
    (void)MidiSync_Get()->AttachToMixer();
    // Creating a mapping whose name exists succeeds and opens the other one, so the holder has to
    // be looked for first. When another copy holds control, this one opens without a marker, and
    // the callers check for that.
    if (!IsHeldElsewhere()) {
        m_marker = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, g_holdName.c_str());
        if (m_marker) {
            m_markerView = MapViewOfFile(m_marker, FILE_MAP_ALL_ACCESS, 0, 0, 4);
            // A marker without a view is given up, and the manager goes on without it.
            if (!m_markerView) {
                CloseHandle(m_marker);
                m_marker = nullptr;
            }
        }
    }
    // Set last: it allows slots to be assigned and tells Close that the mixer was attached.
    m_flags |= EXTCTLF_HOSTOPEN;
    return S_OK;
}

void CExtControlManager::Close()
{
    // The drivers hear the stop while they still exist. They are then released, and only after
    // that are their modules unloaded, because Release runs code inside them.
    AnnounceStop();
    while (!m_devices.empty()) {
        // Taken off the list before the release, so a driver calling back sees a consistent,
        // shorter list.
        tDEVICESLOT slot = m_devices.back();
        m_devices.pop_back();
        ReleaseDriver(slot);
    }
    // Cleared before the modules go, since the entries hold function pointers into them.
    m_drivers.clear();
    for (HMODULE module : m_modules)
        FreeLibrary(module);
    m_modules.clear();
    if (m_state) {
        m_state->Release();
        m_state = nullptr;
    }
    if (m_commands) {
        m_commands->Release();
        m_commands = nullptr;
    }
    // The mixer is detached only if Open got as far as attaching it, and not while MIDI chase is
    // enabled, which also needs the engine attached. The flag is read here and so must be cleared
    // after this.
    if (CMidiSyncEngine* e = MidiSync_Get())
        if ((m_flags & EXTCTLF_HOSTOPEN) && !MidiChase_IsEnabled())
            (void)e->DetachFromMixer();
    if (m_markerView)
        UnmapViewOfFile(m_markerView);
    if (m_marker)
        CloseHandle(m_marker);
    m_marker = nullptr;
    m_markerView = nullptr;
    m_flags &= ~EXTCTLF_HOSTOPEN;
}

void CExtControlManager::Announce(const GUID& kind, uint32_t value)
{
    // For events that carry just a number: it travels in dwMask and the remaining fields are zero.
    tEXTCTLEVENT e = {};
    e.kind = kind;
    e.dwMask = value;
    (void)Deliver(&e);
}

HRESULT CExtControlManager::Deliver(tEXTCTLEVENT* event)
{
    // The event goes through the list in order. A result of 0 counts as accepted, a positive one
    // as passed over, and a negative one stops the round. Results of 1, 0 and -1 from three
    // drivers give S_OK, and a fourth does not see the event.
    bool accepted = false;
    // By index: a driver's event may add or remove devices.
    for (size_t i = 0; i < m_devices.size(); ++i) {
        tDEVICESLOT& slot = m_devices[i];
        if (slot.disabled || !slot.driver)
            continue;
        // The interface is asked for at each event, and a driver object without it is passed over.
        IExtControlDriver* driver = nullptr;
        if (FAILED(slot.driver->QueryInterface(IID_IExtControlDriver, reinterpret_cast<void**>(&driver))) || !driver)
            continue;
        tGUARDEDEVENT g = {driver, event};
        int32_t result = 0;
        // A non-zero return is the exception code the driver raised, while its own answer comes
        // back through result. The guard is what lets the remaining drivers go on.
        const uint32_t fault = NkGuard_CallForeign(DeliverOne, &g, &result);
        if (fault) {
            // Its state is unknown now: it sees nothing more, and is let go under a guard.
            slot.disabled = true;
            wchar_t text[640];
            swprintf(text, 640, L"The external control driver \"%ls\" failed (exception %08X) and is disabled.",
                     slot.device->desc.szName, fault);
            ErrorBox(text, static_cast<HRESULT>(fault));
            // The reference just obtained is dropped under the guard as well, because the ordinary
            // Release would call into the faulted driver unprotected. The slot's own reference
            // waits for ReleaseDriver.
            GuardedRelease(driver);
            continue;
        }
        driver->Release();
        if (result < 0)
            break;
        if (result == 0)
            accepted = true;
    }
    return accepted ? S_OK : S_FALSE;
}

HRESULT CExtControlManager::Post(int32_t code, LPARAM data)
{
    HWND frame = FrameWindow();
    if (frame && PostMessageW(frame, EXTCTLMSG_REQUEST, static_cast<WPARAM>(code), data))
        return S_OK;
    // Once queued, the data belongs to the handler; when that fails it has to be freed here.
    // Transport flags and the drain request are the exceptions, as their parameter is not an
    // allocated block.
    if (code != EXTCTLREQ_TRANSPORT && code != EXTCTLREQ_DRAIN)
        CoTaskMemFree(reinterpret_cast<void*>(data));
    return E_FAIL;
}

HRESULT CExtControlManager::AssignSlot(int32_t slot, REFCLSID clsid)
{
    if (!(m_flags & EXTCTLF_HOSTOPEN) || slot < 0 || slot >= kMaxDevices)
        return E_INVALIDARG;
    // Copied first because the reference could point into the device record that RemoveDevice
    // deletes below.
    GUID want = clsid;
    if (slot < static_cast<int32_t>(m_devices.size())) {
        // A disabled driver of the same class does not take this way out: it is removed and made
        // anew, which is how assigning it again restarts it.
        if (m_devices[slot].device->desc.clsid == want && !m_devices[slot].disabled)
            return S_OK;   // the same driver keeps its state
        RemoveDevice(slot);
    }
    // The empty id only clears the slot; the devices after it move down by one.
    if (want == GUID_NULL)
        return S_OK;
    const tDRIVERENTRY* entry = FindDriver(want);
    if (!entry)
        return REGDB_E_CLASSNOTREG;
    tEXTCTLDEVICE d = {};
    d.desc = entry->desc;
    d.desc.dwCreation = 2;
    d.desc.dwFlags2 &= ~0x10u;
    HRESULT hr = AddDevice(&d);
    if (hr != S_OK)
        return hr;
    // Slots are list positions: a later slot than the list's end lands at the end.
    return S_OK;
}

void FillControlNotice(tEXTCTLEVENT* e, int32_t code, uint32_t mask, uint32_t subCode, void* object, void* data)
{
    e->kind = EXTCTLEVT_OBJECT;
    e->dwMask = mask;
    e->dwSubCode = subCode;
    // Notice codes 4 to 7 become object kinds 1 to 4. Only the first object and data entries are
    // set, so the caller passes an event that is already zeroed.
    e->nObjectKind = code - 3;
    e->pObjects[0] = object;
    e->pData[0] = data;
}

} // namespace

void ExtCtl_SetHooks(const tEXTCTLHOOKS* hooks)
{
    // The table is copied, so the caller's need not live on; null takes the hooks away again.
    g_hooks = hooks ? *hooks : tEXTCTLHOOKS{};
}

const tEXTCTLHOOKS& ExtCtl_GetHooks()
{
    return g_hooks;
}

void ExtCtl_GetDriverFolder(wchar_t* path, int32_t capacity)
{
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    // Cuts after the last backslash and keeps it, so C:\App\Host.exe gives C:\App\External Control
    // Drivers.
    if (wchar_t* slash = wcsrchr(module, L'\\'))
        slash[1] = 0;
    swprintf(path, capacity, L"%lsExternal Control Drivers", module);
}

void ExtCtl_SetHoldName(const wchar_t* name)
{
    // Null or an empty name brings back the default.
    g_holdName = name && *name ? name : kMarkerName;
}

void ExtCtl_Init()
{
    // A second call does nothing, and without the MIDI engine there is no control at all.
    if (g_manager || !MidiSync_Get())
        return;
    auto* m = new CExtControlManager();
    m->AddRef();
    if (FAILED(m->Open())) {
        m->Close();
        m->Release();
        return;
    }
    // Has to be set before the next call, which finds the manager through it. The drivers are made
    // before the start is announced, so each gets one start event; their saved state follows after
    // it.
    g_manager = m;
    ExtCtl_AssignConfiguredDrivers(&g_Prefs);
    m->AnnounceStart();
    if (!m->IsHeldElsewhere())
        (void)ExtCtl_LoadDevices();
}

void ExtCtl_AssignConfiguredDrivers(const tPREFS* prefs)
{
    CExtControlManager* m = g_manager;
    if (!m || m->IsHeldElsewhere())
        return;
    const wchar_t* fields[kMaxDevices] = {prefs->controlPlugIn1, prefs->controlPlugIn2, prefs->controlPlugIn3,
                                          prefs->controlPlugIn4, prefs->controlPlugIn5, prefs->controlPlugIn6};
    int32_t slot = 0;
    // An unusable field is passed over without using up a slot: a driver, an empty field and
    // another driver give devices 0 and 1.
    for (int32_t i = 0; i < prefs->numberOfControlPlugInsAllowed && i < kMaxDevices; ++i) {
        wchar_t text[40];
        // A class id in text form has 38 characters, so 39 and the terminator are enough; wcsncpy
        // does not end a longer text itself.
        wcsncpy(text, fields[i], 39);
        text[39] = 0;
        CLSID id = GUID_NULL;
        if (!text[0] || FAILED(CLSIDFromString(text, &id)) || id == GUID_NULL)
            continue;
        // Devices are list positions: an empty field leaves no gap.
        if (m->AssignSlot(slot, id) == S_OK && slot < static_cast<int32_t>(m->m_devices.size()))
            ++slot;
    }
    // Devices left over from a longer earlier list are removed, so running this again after a
    // change of preferences leaves just the configured ones.
    while (static_cast<int32_t>(m->m_devices.size()) > slot)
        m->RemoveDevice(slot);
}

void ExtCtl_WriteSlotFields(tPREFS* prefs)
{
    wchar_t* fields[kMaxDevices] = {prefs->controlPlugIn1, prefs->controlPlugIn2, prefs->controlPlugIn3,
                                    prefs->controlPlugIn4, prefs->controlPlugIn5, prefs->controlPlugIn6};
    for (int32_t i = 0; i < kMaxDevices; ++i) {
        const tEXTCTLDEVICE* d = ExtCtl_GetDevice(i);
        // Slots without a device are written as the null id, which ExtCtl_AssignConfiguredDrivers
        // skips when it reads the fields back. A field needs room for 40 characters, as the text
        // takes 38 and a terminator.
        StringFromGUID2(d ? d->desc.clsid : GUID_NULL, fields[i], 40);
        fields[i][39] = 0;
    }
}

void ExtCtl_Shutdown()
{
    CExtControlManager* m = g_manager;
    if (!m)
        return;
    // A copy that does not hold control writes nothing, or it would replace the state saved by the
    // one that does. The devices are saved while they still exist, and the enabled flag is stored
    // before AnnounceEnable clears it.
    if (!m->IsHeldElsewhere()) {
        (void)ExtCtl_SaveDevices();
        g_Prefs.extControlOnStartup = (m->m_flags & EXTCTLF_ENABLED) ? 0xFFFFFFFFu : 0u;
        m->AnnounceEnable(0);
        m->AnnounceStop();
    }
    // Cleared before Close, so a driver that reaches a public function while it is being released
    // finds no manager. The local pointer keeps the object until its Release.
    g_manager = nullptr;
    m->Close();
    m->Release();
    ExtCtlStrip_FreePortStrips();
}

void ExtCtl_Enable(int on)
{
    if (g_manager && !g_manager->IsHeldElsewhere())
        g_manager->AnnounceEnable(on);
}

int ExtCtl_IsActive()
{
    // Returns -1 for true, so callers should test for non-zero and not compare with 1.
    return g_manager && !g_manager->IsHeldElsewhere() && (g_manager->m_flags & EXTCTLF_ENABLED) ? -1 : 0;
}

int ExtCtl_CanControl()
{
    return g_manager && !g_manager->IsHeldElsewhere() ? 1 : 0;
}

uint32_t ExtCtl_GetFlags()
{
    return g_manager ? g_manager->m_flags : 0;
}

IExtControlHost* ExtCtl_GetHost()
{
    // Lent without a new reference; a caller that keeps it must add its own.
    return g_manager;
}

void ExtCtl_SetSuspended(int suspend)
{
    CExtControlManager* m = g_manager;
    // Just sets a flag and tells the drivers nothing. ExtCtl_Notify and ExtCtl_OnChangeFlags then
    // stay silent, while poll ticks and modal events still go out.
    if (!m || !(m->m_flags & EXTCTLF_STARTED))
        return;
    if (suspend)
        m->m_flags |= EXTCTLF_SUSPENDED;
    else
        m->m_flags &= ~EXTCTLF_SUSPENDED;
}

void ExtCtl_NotifyModal(int entering, int fileDialog)
{
    CExtControlManager* m = g_manager;
    if (!m || !(m->m_flags & EXTCTLF_STARTED))
        return;
    // Only a change is announced. Nested dialogs are not counted: entering a second one is
    // ignored, and the first one to close ends the modal state.
    const bool modal = (m->m_flags & EXTCTLF_MODAL) != 0;
    if ((entering != 0) == modal)
        return;
    // Entering a file dialog sends 0x31, entering another dialog 1, and leaving sends 0 or, for a
    // file dialog, 0x30.
    m->Announce(EXTCTLEVT_MODAL, (entering ? 1u : 0u) | (fileDialog ? 0x30u : 0u));
    if (entering)
        m->m_flags = (m->m_flags | EXTCTLF_MODAL) & ~EXTCTLF_FILEDIALOG;
    else
        m->m_flags &= ~(EXTCTLF_MODAL | EXTCTLF_FILEDIALOG);
    if (entering && fileDialog)
        m->m_flags |= EXTCTLF_FILEDIALOG;
}

void ExtCtl_UpdateMenu(HMENU popup)
{
    enum { kItem = 44540, kCustomize = 32312 };
    if (!g_manager || !popup)
        return;
    if (g_manager->IsHeldElsewhere()) {
        EnableMenuItem(popup, kItem, MF_BYCOMMAND | MF_GRAYED);
        return;
    }
    // GetMenuState gives -1 for a missing item, so the item is inserted once however often the
    // popup opens. Both insertions go in front of the customise item, which puts the command first
    // and the separator between the two.
    if (GetMenuState(popup, kItem, MF_BYCOMMAND) == static_cast<UINT>(-1)) {
        InsertMenuW(popup, kCustomize, MF_BYCOMMAND | MF_STRING, kItem, L"E&xternal Control");
        InsertMenuW(popup, kCustomize, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
    }
    CheckMenuItem(popup, kItem, MF_BYCOMMAND | ((g_manager->m_flags & EXTCTLF_ENABLED) ? MF_CHECKED : MF_UNCHECKED));
}

NKRESULT ExtCtl_OnMenuCommand(int id)
{
    CExtControlManager* m = g_manager;
    if (!m)
        return 1;
    // The menu item toggles the enabled state. AnnounceEnable does nothing before the start, so
    // the other range of commands can start the manager first.
    if (id == 44540 && !m->IsHeldElsewhere())
        m->AnnounceEnable((m->m_flags & EXTCTLF_ENABLED) ? 0 : 1);
    else if (id >= 44549 && id <= 44556 && !(m->m_flags & EXTCTLF_STARTED))
        m->AnnounceStart();   // configuration windows are not offered
    return 1;
}

int32_t ExtCtl_Notify(int32_t code, uint32_t mask, uint32_t subCode, void* object, void* data)
{
    CExtControlManager* m = g_manager;
    // Dropped notices return 0, which is also S_OK, so the result does not tell whether a driver
    // saw the event.
    if (!m || (m->m_flags & EXTCTLF_SUSPENDED))
        return 0;
    tEXTCTLEVENT e = {};
    // Project resets and port changes come first because they pass even while control is disabled;
    // a driver would otherwise keep hold of things that no longer exist. The codes after the next
    // test need it enabled.
    switch (code) {
    case 8:
    case 11:
        e.kind = EXTCTLEVT_PROJECTRESET;
        return m->Deliver(&e);
    case 10:
        e.kind = EXTCTLEVT_MIDIPORTS;
        return m->Deliver(&e);
    default:
        break;
    }
    if (!(m->m_flags & EXTCTLF_ENABLED))
        return 0;
    switch (code) {
    case 2:
        e.kind = EXTCTLEVT_TRANSPORT;
        e.dwSubCode = Transport_IsPlaying() ? 1 : 0;
        return m->Deliver(&e);
    case 4: case 5: case 6: case 7:
        // The model names the video output by its own record; drivers know it by the state's.
        if (g_CurrentProject && object == &g_CurrentProject->videoOutput)
            object = ExtCtl_GetVideoFxSubject();
        FillControlNotice(&e, code, mask, subCode, object, data);
        return m->Deliver(&e);
    case 9:
    case 16:
        // For these codes object points to a 64-bit time, which is split over two 32-bit fields:
        // 0x100000002 gives dwMask 2 and dwSubCode 1. A driver puts it together again from both.
        if (!object)
            return 0;
        e.kind = EXTCTLEVT_POSITION;
        e.dwMask = static_cast<uint32_t>(*static_cast<const int64_t*>(object));
        e.dwSubCode = static_cast<uint32_t>(*static_cast<const int64_t*>(object) >> 32);
        return m->Deliver(&e);
    case 12: e.kind = GUID{0x817FE573, 0x8986, 0x4B83, {0x91, 0xE7, 0x68, 0x41, 0xBF, 0xB0, 0xD6, 0xAC}}; break;
    case 13: e.kind = GUID{0xBC611924, 0x3D4D, 0x463B, {0xBF, 0xDE, 0xD7, 0x3E, 0x86, 0xBF, 0xE5, 0xAD}}; break;
    case 15: e.kind = EXTCTLEVT_TIMEDISPLAY; break;
    default: return 0;
    }
    e.dwMask = mask;
    e.dwSubCode = subCode;
    return m->Deliver(&e);
}

void ExtCtl_NotifyControlChange(void* strip, uint32_t channelMask, uint32_t mask, uint32_t subCode)
{
    // The strip's own notice goes first, then those of the port pairs the change also concerns.
    // The pairs are told even when the first notice was dropped, so they rely on checks of their
    // own.
    CExtControlManager* m = g_manager;
    if (!m || !strip)
        return;
    (void)ExtCtl_Notify(4, mask, subCode, strip, nullptr);
    ExtCtlStrip_NotifyPairs(strip, channelMask, mask, subCode);
}

void ExtCtl_NotifyPollTick(int64_t, int64_t)
{
    if (!g_manager)
        return;
    // Sent without looking at the suspended or enabled flags, so drivers keep their regular tick
    // in both states. The two times are not passed on.
    tEXTCTLEVENT e = {};
    e.kind = EXTCTLEVT_POLLTICK;
    (void)g_manager->Deliver(&e);
}

void ExtCtl_OnChangeFlags(uint32_t changes, uint32_t projectChanges)
{
    CExtControlManager* m = g_manager;
    if (!m || (m->m_flags & EXTCTLF_SUSPENDED) || !(m->m_flags & EXTCTLF_ENABLED))
        return;
    // Either source leads to a single event, even when both bits are set.
    if ((changes & 0x8) || (projectChanges & 0x2000))
        m->Announce(EXTCTLEVT_APPSTATE, 0);
    if (changes & 0x80)
        m->Announce(EXTCTLEVT_TIMEDISPLAY, 0);
}

void ExtCtl_RefreshStrips()
{
    if (g_manager && g_CurrentProject)
        ExtCtlStrip_RebuildPortStrips(g_CurrentProject, true);
}

NKRESULT ExtCtl_AssignSlot(int32_t slot, REFCLSID clsid)
{
    return g_manager ? g_manager->AssignSlot(slot, clsid) : E_UNEXPECTED;
}

int32_t ExtCtl_GetDeviceCount()
{
    return g_manager ? static_cast<int32_t>(g_manager->m_devices.size()) : 0;
}

const tEXTCTLDEVICE* ExtCtl_GetDevice(int32_t index)
{
    if (!g_manager || index < 0 || index >= ExtCtl_GetDeviceCount())
        return nullptr;
    // The record belongs to the device list and goes away with the device, so do not keep the
    // pointer across a removal.
    return g_manager->m_devices[index].device;
}

IUnknown* ExtCtl_GetDriverObject(int32_t index)
{
    // Null for a disabled driver, which keeps the callers here from calling into one that has
    // faulted. The pointer is lent; query or add a reference to keep it.
    if (!g_manager || index < 0 || index >= ExtCtl_GetDeviceCount() || g_manager->m_devices[index].disabled)
        return nullptr;
    return g_manager->m_devices[index].driver;
}

int32_t ExtCtl_GetDriverCount()
{
    return g_manager ? static_cast<int32_t>(g_manager->m_drivers.size()) : 0;
}

const tEXTCTLDRIVERDESC* ExtCtl_GetDriver(int32_t index)
{
    if (!g_manager || index < 0 || index >= ExtCtl_GetDriverCount())
        return nullptr;
    // Points into the list built by the folder scan, which stays unchanged until Close clears it.
    return &g_manager->m_drivers[index].desc;
}

HRESULT ExtCtl_CreateDriverPage(int32_t index, REFCLSID page, IPropertyPage** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    const tEXTCTLDEVICE* d = ExtCtl_GetDevice(index);
    if (!d)
        return E_INVALIDARG;
    // A module's pages come from its own class objects: they are not registered with the system.
    for (const tDRIVERENTRY& e : g_manager->m_drivers) {
        if (e.desc.clsid != d->desc.clsid || !e.getClassObject)
            continue;
        IClassFactory* factory = nullptr;
        HRESULT hr = e.getClassObject(page, IID_IClassFactory, reinterpret_cast<void**>(&factory));
        if (FAILED(hr))
            return hr;
        if (!factory)
            return E_UNEXPECTED;
        hr = factory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(out));
        factory->Release();
        return SUCCEEDED(hr) && !*out ? E_UNEXPECTED : hr;
    }
    // Our own surface has no class-object function and ends up here, as does a device whose driver
    // is not in the list; its page has to be registered with the system.
    return CoCreateInstance(page, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IPropertyPage,
                            reinterpret_cast<void**>(out));
}

namespace {

// A transport request of a driver, on the user-interface thread.
void RunTransportRequest(uint32_t flags)
{
    const tEXTCTLHOOKS& h = g_hooks;
    if (!h.pfnViewTransport)
        return;
    // The flags describe the whole state wanted, not a change. With neither bit set, recording or
    // playback stops. Play alone ends a recording through the record command, pauses when asked
    // to, and starts playback only when stopped. A record request during a recording does nothing.
    const bool play = flags & EXTCTLT_PLAY, record = flags & EXTCTLT_RECORD;
    if (!play && !record) {
        if (Transport_IsRecording())
            (void)h.pfnViewTransport(EXTCTLVIEW_STOPRECORD);
        else if (Transport_IsPlaying())
            (void)h.pfnViewTransport(EXTCTLVIEW_STOP);
    } else if (play && !record) {
        if (Transport_IsRecording())
            (void)h.pfnViewTransport(EXTCTLVIEW_RECORD);
        else if (flags & EXTCTLT_PAUSE) {
            if (Transport_IsPlaying())
                (void)h.pfnViewTransport(EXTCTLVIEW_PAUSE);
        } else if (!Transport_IsPlaying()) {
            (void)h.pfnViewTransport(EXTCTLVIEW_PLAY);
        }
    } else if (!Transport_IsRecording()) {
        (void)h.pfnViewTransport(EXTCTLVIEW_RECORD);
    }
    int64_t start = 0, length = 0;
    int32_t loop = 0;
    const tTRANSPORTHOOKS* th = Transport_GetHooks();
    if (th && th->pfnGetSelectionLoop && th->pfnMainView) {
        th->pfnGetSelectionLoop(th->pfnMainView(), &start, &length, &loop);
        // The hook can only toggle, so it is called when the wanted and present states differ. A
        // request without the loop bit therefore switches looping off.
        if (((flags & EXTCTLT_LOOP) != 0) != (loop != 0))
            (void)h.pfnViewTransport(EXTCTLVIEW_TOGGLELOOP);
    }
}

} // namespace

void ExtCtl_RunQueuedRequest(WPARAM wParam, LPARAM lParam)
{
    void* data = reinterpret_cast<void*>(lParam);
    if (!g_manager) {
        // After shutdown the request is dropped; its copy still goes back.
        if (wParam >= EXTCTLREQ_VERSION && wParam <= EXTCTLREQ_COMMAND)
            CoTaskMemFree(data);
        return;
    }
    // The copies made by the senders are freed here after the handler returns, so a handler must
    // not keep the pointer. The transport parameter is the flags themselves and is not freed.
    switch (static_cast<int32_t>(wParam)) {
    case EXTCTLREQ_DRAIN:
        ExtCtlState_Drain(g_manager->m_state);
        break;
    case EXTCTLREQ_TRANSPORT:
        RunTransportRequest(static_cast<uint32_t>(lParam));
        break;
    case EXTCTLREQ_JOG:
        ExtCtl_RunJogRequest(data);
        CoTaskMemFree(data);
        break;
    // These requests do nothing but give the memory back.
    case EXTCTLREQ_VERSION:
    case EXTCTLREQ_PROJECT:
        CoTaskMemFree(data);
        break;
    case EXTCTLREQ_COMMAND:
        ExtCtlCmd_RunHandler(data);
        CoTaskMemFree(data);
        break;
    default:
        break;
    }
}

// What the state object and the command table need of the manager.
bool ExtCtl_OnUiThread()
{
    return g_manager && g_manager->OnUiThread();
}

HRESULT ExtCtl_PostRequest(int32_t code, void* data)
{
    // The data is taken over on each path: freed here without a manager, freed by Post on failure,
    // or freed after the queued request has run. The caller must pass a CoTaskMemAlloc block or
    // null, and not free it afterwards.
    if (!g_manager) {
        CoTaskMemFree(data);
        return E_UNEXPECTED;
    }
    return g_manager->Post(code, reinterpret_cast<LPARAM>(data));
}

// ---- saved device state and driver settings ----

namespace {

constexpr int32_t kMetricDeviceCount = 1001;
// Slot n uses each base plus n, so device 2 is kept under 2002, 2102, 2202 and 2302. The bases are
// 100 apart, well above the six slots.
constexpr int32_t kMetricClass = 2000, kMetricName = 2100, kMetricSize = 2200, kMetricState = 2300;
// A driver's saved state is bounded, so a damaged store cannot ask for any amount of memory.
constexpr int32_t kMaxStateBytes = 1 << 20;

// The "External Control" key of the store, or under it the driver's own sub-key.
class CExtCtlKey {
public:
    explicit CExtCtlKey(const wchar_t* driverKey = nullptr)
    {
        // Both keys are opened here and closed by the destructor, so an early return leaves
        // nothing open. A failure is kept in m_hr and has to be asked for through Result before
        // Key is used.
        const tEXTCTLHOOKS& h = ExtCtl_GetHooks();
        HNKMETRIC root = h.pfnPrefStore ? h.pfnPrefStore() : nullptr;
        if (!root) {
            m_hr = E_UNEXPECTED;
            return;
        }
        m_hr = NkMetric_OpenSubKey(&m_key, root, L"External Control");
        if (m_hr < 0 || !driverKey)
            return;
        wchar_t name[300];
        swprintf(name, 300, L"External Control\\%ls", driverKey);
        m_hr = NkMetric_OpenSubKey(&m_sub, m_key, name);
    }
    ~CExtCtlKey()
    {
        // The sub-key is closed before the key it was opened under.
        if (m_sub)
            NkMetric_Close(m_sub);
        if (m_key)
            NkMetric_Close(m_key);
    }
    // Other success codes become S_OK, so callers can compare with S_OK alone.
    HRESULT Result() const { return m_hr < 0 ? m_hr : S_OK; }
    HNKMETRIC Key() const { return m_sub ? m_sub : m_key; }

private:
    HNKMETRIC m_key = nullptr, m_sub = nullptr;
    HRESULT m_hr = S_OK;
};

IPersistStream* PersistOf(int32_t index)
{
    // The stream interface comes with a reference the caller must release. A driver that is
    // disabled or cannot save its state gives null.
    IUnknown* driver = ExtCtl_GetDriverObject(index);
    IPersistStream* ps = nullptr;
    if (!driver || FAILED(driver->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&ps))))
        return nullptr;
    return ps;
}

void LoadDevice(HNKMETRIC key, int32_t n)
{
    const tEXTCTLDEVICE* d = ExtCtl_GetDevice(n);
    IPersistStream* ps = d ? PersistOf(n) : nullptr;
    if (!ps)
        return;
    CLSID stored = GUID_NULL;
    wchar_t name[261] = {};
    // Only the state the same driver of the same name saved in this slot is handed back.
    if (NkGetMetricBinary(key, kMetricClass + n, &stored, sizeof(stored)) == sizeof(stored) &&
        stored == d->desc.clsid && NkGetMetricString(key, kMetricName + n, name, 261) >= 0 &&
        !wcscmp(name, d->desc.szName)) {
        // A missing size reads as 0, and nothing is loaded. The size is stored apart from the data
        // so that the block can be allocated before reading.
        const int32_t bytes = NkGetMetricEx(key, kMetricSize + n, 0, kMaxStateBytes, 0);
        if (bytes > 0) {
            // CreateStreamOnHGlobal requires movable memory, which has to be locked while it is
            // filled and unlocked before the stream takes it.
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
            void* data = block ? GlobalLock(block) : nullptr;
            // A shorter or longer entry than the stored size is not handed to the driver, which
            // then keeps its own defaults.
            const bool read = data && NkGetMetricBinary(key, kMetricState + n, data, bytes) == bytes;
            if (data)
                GlobalUnlock(block);
            IStream* stream = nullptr;
            if (read && SUCCEEDED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
                block = nullptr;   // the stream owns it
                (void)ps->Load(stream);
                stream->Release();
            }
            // Still set when reading failed or no stream could be made; after a hand-over it is
            // null, and the stream frees the memory.
            if (block)
                GlobalFree(block);
        }
    }
    ps->Release();
}

HRESULT SaveDevice(HNKMETRIC key, int32_t n)
{
    const tEXTCTLDEVICE* d = ExtCtl_GetDevice(n);
    (void)NkSetMetricBinary(key, kMetricClass + n, &d->desc.clsid, sizeof(CLSID));
    (void)NkSetMetricString(key, kMetricName + n, d->desc.szName);
    IPersistStream* ps = PersistOf(n);
    IStream* stream = nullptr;
    HRESULT hr = S_OK;
    // When the driver cannot save, the branch below deletes the old size and state, so the next
    // start does not load data from an earlier session.
    if (ps && SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) && SUCCEEDED(ps->Save(stream, TRUE))) {
        HGLOBAL block = nullptr;
        STATSTG st = {};
        if (SUCCEEDED(stream->Stat(&st, STATFLAG_NONAME)) && SUCCEEDED(GetHGlobalFromStream(stream, &block)) &&
            st.cbSize.QuadPart <= static_cast<ULONGLONG>(kMaxStateBytes)) {
            // The length comes from the stream, because the memory block behind it can be larger
            // than what was written.
            const int32_t bytes = static_cast<int32_t>(st.cbSize.QuadPart);
            void* data = GlobalLock(block);
            (void)NkSetMetric(key, kMetricSize + n, bytes);
            hr = NkSetMetricBinary(key, kMetricState + n, data, bytes);
            GlobalUnlock(block);
        }
    } else {
        (void)NkDeleteMetric(key, kMetricSize + n, NKMETRIC_NUMBER);
        (void)NkDeleteMetric(key, kMetricState + n, NKMETRIC_BINARY);
    }
    if (stream)
        stream->Release();
    if (ps)
        ps->Release();
    return hr;
}

} // namespace

NKRESULT ExtCtl_LoadDevices()
{
    CExtCtlKey key;
    if (key.Result() != S_OK)
        return key.Result();
    const int32_t count = ExtCtl_GetDeviceCount();
    // Without a stored count the present count is used, so the slots are still tried. The loop
    // stops at the smaller of the two numbers, and LoadDevice checks that a slot's entry fits its
    // driver.
    const int32_t stored = NkGetMetricEx(key.Key(), kMetricDeviceCount, 0, kMaxDevices, count);
    for (int32_t i = 0; i < stored && i < count; ++i)
        LoadDevice(key.Key(), i);
    return S_OK;
}

NKRESULT ExtCtl_SaveDevices()
{
    CExtCtlKey key;
    if (key.Result() != S_OK)
        return key.Result();
    const int32_t count = ExtCtl_GetDeviceCount();
    const int32_t stored = NkGetMetricEx(key.Key(), kMetricDeviceCount, 0, kMaxDevices, count);
    // Runs to the larger count, so slots that have fallen away are cleared: with 4 stored and 2
    // present, 0 and 1 are saved and 2 and 3 deleted. The new count is written last, since the old
    // one is needed to find them.
    for (int32_t i = 0; i < (stored > count ? stored : count); ++i) {
        if (i < count) {
            (void)SaveDevice(key.Key(), i);
            continue;
        }
        (void)NkDeleteMetric(key.Key(), kMetricClass + i, NKMETRIC_BINARY);
        (void)NkDeleteMetric(key.Key(), kMetricName + i, NKMETRIC_TEXT);
        (void)NkDeleteMetric(key.Key(), kMetricSize + i, NKMETRIC_NUMBER);
        (void)NkDeleteMetric(key.Key(), kMetricState + i, NKMETRIC_BINARY);
    }
    return NkSetMetric(key.Key(), kMetricDeviceCount, count);
}

HRESULT ExtCtl_ReadDriverSetting(tEXTCTLSETTING* s)
{
    if (!s || !s->pszKey)
        return E_UNEXPECTED;
    CExtCtlKey key(s->pszKey);
    if (key.Result() != S_OK)
        return key.Result();
    HNKMETRIC k = key.Key();
    switch (s->kind) {
    case 1: {
        // For binary data the value is the address of the driver's buffer and nBytes its size. On
        // return nBytes is the length read; a missing entry gives 0 and still S_OK.
        if (!s->value || s->nBytes < 0)
            return E_INVALIDARG;
        const int32_t got = NkGetMetricBinary(k, s->nMetric, reinterpret_cast<void*>(s->value), s->nBytes);
        s->nBytes = got > 0 ? got : 0;
        return S_OK;
    }
    case 2:
        // For numbers and flags the value passed in is the default, so a driver fills it before
        // asking and gets it back when nothing is stored.
        s->value = NkGetMetricBool(k, s->nMetric, s->value != 0) ? 1 : 0;
        return S_OK;
    case 3:
        // The store addresses values by number: a named integer is kept under its number too.
        s->value = static_cast<DWORD_PTR>(NkGetMetricEx(k, s->nMetric, INT32_MIN, INT32_MAX, static_cast<int32_t>(s->value)));
        return S_OK;
    case 4: {
        wchar_t text[261];
        if (NkGetMetricStringEx(k, s->nMetric, text, 261, nullptr, 0) < 0)
            return E_INVALIDARG;
        const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
        // The text is returned in new memory that the driver frees with CoTaskMemFree; the value
        // on entry is overwritten. Texts hold up to 260 characters.
        auto* out = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
        if (!out)
            return E_OUTOFMEMORY;
        memcpy(out, text, bytes);
        s->value = reinterpret_cast<DWORD_PTR>(out);
        return S_OK;
    }
    default:
        return E_INVALIDARG;
    }
}

HRESULT ExtCtl_WriteDriverSetting(const tEXTCTLSETTING* s)
{
    if (!s || !s->pszKey)
        return E_UNEXPECTED;
    CExtCtlKey key(s->pszKey);
    if (key.Result() != S_OK)
        return key.Result();
    HNKMETRIC k = key.Key();
    // The kinds are those of ExtCtl_ReadDriverSetting, and bDelete is looked at before the value,
    // so a deletion needs no valid value. Flags and integers share one case because both are
    // stored as numbers.
    switch (s->kind) {
    case 1:
        if (s->bDelete)
            return NkDeleteMetric(k, s->nMetric, NKMETRIC_BINARY);
        // The same limit as for saved state applies, so one driver cannot fill the store with a
        // single value.
        if (!s->value || s->nBytes < 0 || s->nBytes > kMaxStateBytes)
            return E_INVALIDARG;
        return NkSetMetricBinary(k, s->nMetric, reinterpret_cast<const void*>(s->value), s->nBytes);
    case 2:
    case 3:
        if (s->bDelete)
            return NkDeleteMetric(k, s->nMetric, NKMETRIC_NUMBER);
        return NkSetMetric(k, s->nMetric, static_cast<int32_t>(s->value));
    case 4: {
        if (s->bDelete)
            return NkDeleteMetric(k, s->nMetric, NKMETRIC_TEXT);
        if (!s->value)
            return E_INVALIDARG;
        wchar_t text[261];
        // A longer text is cut to 260 characters, which is what reading allows for. wcsncpy leaves
        // a cut text without an end, so the terminator is set by hand.
        wcsncpy(text, reinterpret_cast<const wchar_t*>(s->value), 260);
        text[260] = 0;
        return NkSetMetricString(k, s->nMetric, text);
    }
    default:
        return E_INVALIDARG;
    }
}
