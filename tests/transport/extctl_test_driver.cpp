// A module of external control drivers for the tests, in the "External Control Drivers" folder
// beside the test program: a good driver, one that cannot be made, one that faults and a slow one.
#include "extctl_test_driver.h"

#include <objbase.h>
#include <ocidl.h>

#include <string.h>
#include <wchar.h>

#include "transport/extctl_api.h"

// The interface ids, as the host defines them.
extern "C" const IID IID_IExtControlHost = {0xC0F3C22F, 0xD7C0, 0x486F, {0xA9, 0x11, 0xAC, 0x5D, 0x08, 0x14, 0x6A, 0x73}};
extern "C" const IID IID_IExtControlState = {0xA9040FD5, 0xE64D, 0x46EE, {0x87, 0x78, 0x9D, 0x7A, 0x99, 0xE3, 0x5D, 0x9F}};
extern "C" const IID IID_IExtControlCommands = {0x91B8A1BA, 0x6E7C, 0x4AD6, {0x8E, 0xEA, 0x40, 0x9C, 0x25, 0xA4, 0x9A, 0xF7}};
extern "C" const IID IID_IExtControlDriver = {0xE56E4CEB, 0xA949, 0x4B33, {0x81, 0x34, 0x0B, 0x3D, 0x47, 0xCA, 0xB2, 0x24}};
extern "C" const GUID EXTCTLEVT_OBJECT = {0xA73ECD19, 0x2435, 0x46CF, {0x85, 0xC1, 0xCF, 0x73, 0xE2, 0xB1, 0x46, 0x07}};
extern "C" const GUID EXTCTLEVT_START = {0xC4237101, 0x5EBD, 0x47EA, {0xB8, 0x20, 0xCB, 0xF3, 0xEB, 0x2B, 0xFB, 0x02}};
extern "C" const GUID EXTCTLEVT_ENABLE = {0xF7C25659, 0xD15C, 0x41B0, {0x8B, 0x32, 0x57, 0x0A, 0x2A, 0x24, 0x90, 0xB0}};
extern "C" const GUID EXTCTLEVT_POLLTICK = {0xBD5843D9, 0xD7AD, 0x4093, {0x9B, 0x70, 0x3E, 0xDF, 0xA0, 0xE5, 0xE1, 0x95}};

namespace {

// Guards g_stats, g_host and g_pageApply, because host calls, move threads and the test's own
// calls may come on different threads. The two live counts in g_stats also change by interlocked
// operations outside it.
CRITICAL_SECTION g_cs;
tTESTDRIVERSTATS g_stats = {};
// The slow driver (mode 4) stores its host here too, so the last SetSite of either decides where
// moves go. It holds a counted reference.
IExtControlHost* g_host = nullptr;   // the good driver's host

// What CTestPage::Apply answers. It outlives any one page, so a test can set it before the page
// exists.
HRESULT g_pageApply = S_OK;

// One class plays the good (1), faulting (3) and slow (4) drivers, told apart by m_mode alone.
// Mode 2 never gets this far, since CFactory::CreateInstance refuses it first.
class CTestDriver final : public IExtControlDriver, public IObjectWithSite, public ISpecifyPropertyPages {
public:
    explicit CTestDriver(int mode) : m_mode(mode) { InterlockedIncrement(reinterpret_cast<LONG*>(&g_stats.nLive)); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        // Each base brings its own IUnknown, so the cast decides which pointer goes out. IUnknown
        // must give the same pointer at every request, as COM compares objects by it, hence the
        // fixed route through IExtControlDriver.
        if (iid == IID_IUnknown || iid == IID_IExtControlDriver)
            *out = static_cast<IExtControlDriver*>(this);
        else if (iid == IID_IObjectWithSite)
            *out = static_cast<IObjectWithSite*>(this);
        else if (iid == IID_ISpecifyPropertyPages)
            *out = static_cast<ISpecifyPropertyPages*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because m_refs is gone once the object has deleted itself.
        const ULONG n = InterlockedDecrement(&m_refs);
        if (!n) {
            InterlockedDecrement(reinterpret_cast<LONG*>(&g_stats.nLive));
            delete this;
        }
        return n;
    }
    HRESULT STDMETHODCALLTYPE SetSite(IUnknown* site) override
    {
        // The faulting driver accepts a site but keeps nothing of it, so it never displaces the
        // host the moves use.
        if (m_mode != 4 && m_mode != 1)
            return S_OK;
        EnterCriticalSection(&g_cs);
        if (g_host)
            g_host->Release();
        // Cleared before the new site is asked, so a null site leaves no host and State() then
        // returns null.
        g_host = nullptr;
        if (site)
            site->QueryInterface(IID_IExtControlHost, reinterpret_cast<void**>(&g_host));
        LeaveCriticalSection(&g_cs);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSite(REFIID, void** out) override
    {
        *out = nullptr;
        // The site is not handed back, even in the modes that took a host from it.
        return E_FAIL;
    }

    // The good driver has one page; the slow one offers none.
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override
    {
        // Emptied first, so a driver without a page and a failed allocation both leave the caller
        // a valid empty list.
        pages->cElems = 0;
        pages->pElems = nullptr;
        if (m_mode != 1)
            return S_OK;
        // COM's task allocator is required here: the caller frees the array with CoTaskMemFree.
        pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
        if (!pages->pElems)
            return E_OUTOFMEMORY;
        pages->pElems[0] = CLSID_TestDriverPage;
        pages->cElems = 1;
        return S_OK;
    }

    // Counts the event under the lock, then for one kind of change asks the host for the new
    // values with the lock released. The mode checks come first, so only modes 1 and 4 touch the
    // statistics.
    HRESULT STDMETHODCALLTYPE OnEvent(const tEXTCTLEVENT* e) override
    {
        // Sleeps before taking the lock, so the caller is held up but readers of the statistics
        // are not. Fifty events cost about a second or more.
        if (m_mode == 4)
            Sleep(20);
        if (m_mode == 3) {
            if (e->kind == EXTCTLEVT_OBJECT) {
                // A deliberate access violation; volatile keeps the compiler from dropping the
                // write. Other events have returned S_OK, so the driver can be started before it
                // faults.
                volatile int* nowhere = nullptr;
                *nowhere = 1;
            }
            return S_OK;
        }
        if (m_mode != 1 && m_mode != 4)
            return S_OK;
        EnterCriticalSection(&g_cs);
        ++g_stats.nEvents;
        if (e->kind == EXTCTLEVT_START)
            ++g_stats.nStarts;
        if (e->kind == EXTCTLEVT_POLLTICK)
            ++g_stats.nPollTicks;
        if (e->kind == EXTCTLEVT_ENABLE) {
            ++g_stats.nEnables;
            g_stats.bEnabled = e->dwMask != 0;
        }
        if (e->kind == EXTCTLEVT_OBJECT) {
            // The slot comes from the count before it is raised: the first notice goes to slot 0,
            // the 32nd to slot 31 and the 33rd overwrites slot 0, while nNotices goes on to 33.
            tTESTDRIVERSTATS::tNOTICE& n = g_stats.notices[g_stats.nNotices++ % 32];
            // The first object and first data item are read without a check, so an object event
            // must carry at least one of each.
            n = {e->nObjectKind, e->dwMask, e->dwSubCode, e->pObjects[0], e->pData[0]};
        }
        IExtControlHost* host = g_host;
        LeaveCriticalSection(&g_cs);
        if (e->kind == EXTCTLEVT_OBJECT && e->nObjectKind == 1 && e->dwMask == 0x10000 && host) {
            // Reads back what changed, as a surface moves its fader to it.
            IExtControlState* s = nullptr;
            tEXTCTLSTRIPINFO info = {};
            tEXTCTLOBJREF ref = {e->pObjects[0], nullptr, 0, nullptr};
            if (SUCCEEDED(host->QueryService(IID_IExtControlState, reinterpret_cast<void**>(&s))) && s) {
                // Both masks are asked for in one call, so volume and state belong to the same
                // reading. Only S_OK counts, so nObjectEvents can stay below nNotices.
                if (s->Get(&ref, 1, &info, 0x10000 | 0x80000) == S_OK) {
                    EnterCriticalSection(&g_cs);
                    ++g_stats.nObjectEvents;
                    g_stats.pLastObject = e->pObjects[0];
                    g_stats.fLastVolume = info.fVolume;
                    g_stats.dwLastState = info.dwState;
                    LeaveCriticalSection(&g_cs);
                }
                s->Release();
            }
        }
        return S_OK;
    }

private:
    LONG m_refs = 1;
    int m_mode;
};

// A property page that notes the calls made on it in g_stats, around a plain edit control as its
// window. The window exists only between Activate and Deactivate.
class CTestPage final : public IPropertyPage {
public:
    CTestPage() { InterlockedIncrement(reinterpret_cast<LONG*>(&g_stats.nPagesLive)); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IPropertyPage)
            return E_NOINTERFACE;
        *out = static_cast<IPropertyPage*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG n = InterlockedDecrement(&m_refs);
        if (!n) {
            InterlockedDecrement(reinterpret_cast<LONG*>(&g_stats.nPagesLive));
            delete this;
        }
        return n;
    }
    HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override
    {
        if (m_site)
            m_site->Release();
        m_site = site;
        if (m_site)
            m_site->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, BOOL) override
    {
        // Created without WS_VISIBLE, so it stays hidden until Show. The rectangle holds edges,
        // not a size: left 10, top 20, right 250, bottom 110 gives 240 by 90.
        m_wnd = CreateWindowExW(0, L"EDIT", L"Test settings", WS_CHILD | WS_BORDER, rect->left, rect->top,
                                rect->right - rect->left, rect->bottom - rect->top, parent, nullptr, nullptr, nullptr);
        EnterCriticalSection(&g_cs);
        // Counted even if the window could not be made; the return value tells that apart.
        ++g_stats.nPageActivates;
        g_stats.pageRect = *rect;
        LeaveCriticalSection(&g_cs);
        return m_wnd ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE Deactivate() override
    {
        if (m_wnd)
            DestroyWindow(m_wnd);
        // Cleared so that a later Show, Move or second Deactivate finds no window and leaves it
        // alone.
        m_wnd = nullptr;
        EnterCriticalSection(&g_cs);
        ++g_stats.nPageDeactivates;
        LeaveCriticalSection(&g_cs);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override
    {
        info->size = {240, 90};
        info->pszTitle = nullptr;
        info->pszDocString = nullptr;
        info->pszHelpFile = nullptr;
        info->dwHelpContext = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown** objects) override
    {
        EnterCriticalSection(&g_cs);
        // Kept as a bare address without a reference, so it is good for comparing but not for
        // calling. A count of zero, or no array, clears it.
        g_stats.pPageObject = count && objects ? objects[0] : nullptr;
        LeaveCriticalSection(&g_cs);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Show(UINT show) override
    {
        if (m_wnd)
            ShowWindow(m_wnd, show);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) override
    {
        if (m_wnd)
            MoveWindow(m_wnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
        return S_OK;
    }
    // Never reports changes, so a caller that applies only dirty pages will not reach Apply.
    HRESULT STDMETHODCALLTYPE IsPageDirty() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE Apply() override
    {
        EnterCriticalSection(&g_cs);
        ++g_stats.nPageApplies;
        // Read under the same lock as the count, so an answer set from another thread applies
        // wholly before or wholly after this call.
        const HRESULT hr = g_pageApply;
        LeaveCriticalSection(&g_cs);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Help(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return S_FALSE; }

private:
    // Private, so a page can only go through Release, which also keeps nPagesLive right.
    ~CTestPage()
    {
        if (m_site)
            m_site->Release();
    }
    LONG m_refs = 1;
    IPropertyPageSite* m_site = nullptr;
    HWND m_wnd = nullptr;
};

// Makes drivers or the settings page, depending on the mode DllGetClassObject gives it: 1 to 4 for
// the entries of kIds, 10 for the page.
class CFactory final : public IClassFactory {
public:
    explicit CFactory(int mode) : m_mode(mode) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IClassFactory)
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG n = InterlockedDecrement(&m_refs);
        if (!n)
            delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // The failing driver's factory itself is obtained normally; the refusal comes only when an
        // instance is asked for.
        if (m_mode == 2)
            return E_ACCESSDENIED;
        if (m_mode == 10) {
            CTestPage* page = new CTestPage;
            HRESULT hr = page->QueryInterface(iid, out);
            page->Release();
            return hr;
        }
        CTestDriver* d = new CTestDriver(m_mode);
        HRESULT hr = d->QueryInterface(iid, out);
        // Drops the creator's reference. On success the count goes 1, 2, 1 and the caller owns the
        // object; for an unknown interface it goes 1, 0 and the object is deleted here, with the
        // caller's pointer left null.
        d->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    LONG m_refs = 1;
    int m_mode;
};

// The order matters: position plus one is the mode tested throughout CTestDriver and CFactory, and
// kNames is read with the same index.
const CLSID* const kIds[] = {&CLSID_TestDriverGood, &CLSID_TestDriverFailing, &CLSID_TestDriverFaulting,
                             &CLSID_TestDriverSlow};
const wchar_t* const kNames[] = {L"Test Surface", L"Test Surface (cannot start)", L"Test Surface (faults)",
                                 L"Test Surface (slow)"};

// Returns a reference the caller must release, or null without a host or state object. The lock is
// held across the query so that SetSite cannot release the host in the middle of it.
IExtControlState* State()
{
    IExtControlState* s = nullptr;
    EnterCriticalSection(&g_cs);
    if (g_host && FAILED(g_host->QueryService(IID_IExtControlState, reinterpret_cast<void**>(&s))))
        s = nullptr;
    LeaveCriticalSection(&g_cs);
    return s;
}

// Steps to the nth object of the walk, counting from 0: n = 2 takes First and then two calls of
// Next. Returns false if the list ends sooner.
bool FindTrack(IExtControlState* s, int32_t n, tEXTCTLOBJREF* ref)
{
    tEXTCTLSTRIPINFO info = {};
    void* next = nullptr;
    *ref = {};
    if (FAILED(s->First(ref, 1, &info, &next, 0x2)) || !ref->pObject)
        return false;
    // A null cursor means the previous object was the last, so it is tested before each further
    // step.
    for (int32_t i = 0; i < n; ++i)
        if (!next || FAILED(s->Next(ref, 1, &info, &next, 0x2)))
            return false;
    return true;
}

// A move on a thread of the driver's own, as surfaces send them.
struct tMOVE {
    // Picks the branch in MoveThread: 1 moves the fader, 2 sets the mute, 3 asks for transport, 4
    // runs a command by name.
    int kind;
    int32_t track;
    // For a mute this serves as the switch: anything but zero is on.
    float position;
    int32_t count;
    uint32_t flags;
    const wchar_t* name;
    // Written by the move's thread and read by RunMove only after that thread has ended, so it
    // needs no lock.
    HRESULT result;
};

DWORD WINAPI MoveThread(void* p)
{
    tMOVE* m = static_cast<tMOVE*>(p);
    // A new thread has no COM apartment. It joins the multithreaded one, and leaves it only after
    // the interfaces used below have been released.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // Remains the answer when there is no host or it lacks the interface needed.
    m->result = E_FAIL;
    if (m->kind == 3) {
        EnterCriticalSection(&g_cs);
        IExtControlHost* h = g_host;
        // A reference of its own, taken under the lock, keeps the host alive if SetSite drops it
        // during the request, which runs with the lock released.
        if (h)
            h->AddRef();
        LeaveCriticalSection(&g_cs);
        if (h) {
            m->result = h->RequestTransport(m->flags);
            h->Release();
        }
    } else if (m->kind == 4) {
        IExtControlCommands* c = nullptr;
        EnterCriticalSection(&g_cs);
        if (g_host)
            g_host->QueryInterface(IID_IExtControlCommands, reinterpret_cast<void**>(&c));
        LeaveCriticalSection(&g_cs);
        if (c) {
            // Walks the groups and their commands for the name, as a surface binds its buttons.
            tEXTCTLCMDCURSOR cur = {};
            tEXTCTLCMDINFO gi = {};
            int32_t gnext = 0;
            // From here S_FALSE means the commands were walked without a match, as against E_FAIL
            // for no command interface.
            m->result = S_FALSE;
            HRESULT hr = c->GetFirst(&cur, 1, &gi, &gnext, 1);
            while (hr == S_OK && m->result == S_FALSE) {
                // The group's name is not needed, only its place in the cursor, from which the
                // inner walk starts.
                CoTaskMemFree(gi.pszName);
                tEXTCTLCMDINFO ci = {};
                int32_t cnext = 0;
                HRESULT h2 = c->GetFirst(&cur, 2, &ci, &cnext, 1);
                // A zero nCommand also ends the inner walk, so a group without a command to offer
                // is passed over.
                while (h2 == S_OK && cur.nCommand) {
                    // The comparison must come before the free, and the name is freed on a hit as
                    // well as on a miss.
                    const bool hit = ci.pszName && !wcscmp(ci.pszName, m->name);
                    CoTaskMemFree(ci.pszName);
                    ci.pszName = nullptr;
                    if (hit) {
                        m->result = c->Execute(&cur, 0);
                        break;
                    }
                    if (!cnext)
                        break;
                    h2 = c->GetNext(&cur, 2, &ci, &cnext, 1);
                }
                if (!gnext)
                    break;
                hr = c->GetNext(&cur, 1, &gi, &gnext, 1);
            }
            c->Release();
        }
    } else if (IExtControlState* s = State()) {
        tEXTCTLOBJREF ref;
        if (FindTrack(s, m->track, &ref)) {
            for (int32_t i = 0; i < m->count; ++i) {
                tEXTCTLSTRIPINFO info = {};
                if (m->kind == 1) {
                    // Several steps make an even ramp that ends on the target: position 0.8 in 4
                    // steps sends 0.2, 0.4, 0.6 and 0.8. The result kept is that of the last step.
                    info.fVolume = m->count > 1 ? m->position * (i + 1) / m->count : m->position;
                    m->result = s->Set(&ref, 1, &info, 0x80000);
                } else {
                    info.dwState = m->position != 0.0f ? 0x2 : 0;
                    m->result = s->Set(&ref, 1, &info, 0x10000);
                }
            }
        } else {
            // The track number is past the end of the list; a code of its own tells this from the
            // E_FAIL of having no state object.
            m->result = static_cast<HRESULT>(0x80041200);
        }
        s->Release();
    }
    CoUninitialize();
    return 0;
}

HRESULT RunMove(tMOVE* m)
{
    HANDLE t = CreateThread(nullptr, 0, MoveThread, m, 0, nullptr);
    if (!t)
        return E_FAIL;
    // The move lives on the caller's stack, so the wait must last until the thread is done with
    // it. The calling thread pumps no messages meanwhile.
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    return m->result;
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*)
{
    // Done at process attach, before any export or object can enter the lock.
    if (reason == DLL_PROCESS_ATTACH)
        InitializeCriticalSection(&g_cs);
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI ExtCtlDriver_Describe(int32_t index, tEXTCTLDRIVERDESC* d)
{
    // S_FALSE also passes SUCCEEDED, so a caller walking the indexes must test for S_OK to stop
    // after 3.
    if (index < 0 || index >= 4)
        return S_FALSE;
    memset(d, 0, sizeof(*d));
    d->clsid = *kIds[index];
    d->dwFlags = 0x10000;
    wcscpy(d->szName, kNames[index]);
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    *out = nullptr;
    for (int i = 0; i < 4; ++i)
        if (clsid == *kIds[i]) {
            // Index to mode: the faulting driver at index 2 gets mode 3.
            CFactory* f = new CFactory(i + 1);
            HRESULT hr = f->QueryInterface(iid, out);
            f->Release();
            return hr;
        }
    // The page is reachable by its class id but is not in kIds, so ExtCtlDriver_Describe never
    // lists it as a driver.
    if (clsid == CLSID_TestDriverPage) {
        CFactory* f = new CFactory(10);
        HRESULT hr = f->QueryInterface(iid, out);
        f->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// Copies the whole structure under the lock, so event counts and notices fit together.
extern "C" __declspec(dllexport) void WINAPI TestDriver_Stats(tTESTDRIVERSTATS* stats)
{
    EnterCriticalSection(&g_cs);
    *stats = g_stats;
    LeaveCriticalSection(&g_cs);
}

extern "C" __declspec(dllexport) void WINAPI TestDriver_SetPageApply(HRESULT result)
{
    EnterCriticalSection(&g_cs);
    g_pageApply = result;
    LeaveCriticalSection(&g_cs);
}

extern "C" __declspec(dllexport) void WINAPI TestDriver_Reset()
{
    EnterCriticalSection(&g_cs);
    // Objects still alive will count themselves down later; zeroing these would take the counts
    // below zero. The host is kept as well, so moves still work after a reset.
    const int32_t live = g_stats.nLive, pages = g_stats.nPagesLive;
    g_stats = {};
    g_stats.nLive = live;
    g_stats.nPagesLive = pages;
    g_pageApply = S_OK;
    LeaveCriticalSection(&g_cs);
}

extern "C" __declspec(dllexport) HRESULT WINAPI TestDriver_MoveFader(int32_t track, float position, int32_t count)
{
    // A count below 1 becomes 1; otherwise the loop in MoveThread would send nothing and the
    // answer would stay E_FAIL.
    tMOVE m = {1, track, position, count < 1 ? 1 : count, 0, nullptr, E_FAIL};
    return RunMove(&m);
}

extern "C" __declspec(dllexport) HRESULT WINAPI TestDriver_SetMute(int32_t track, int32_t on)
{
    // The switch travels in the position field, as 1 or 0.
    tMOVE m = {2, track, on ? 1.0f : 0.0f, 1, 0, nullptr, E_FAIL};
    return RunMove(&m);
}

extern "C" __declspec(dllexport) HRESULT WINAPI TestDriver_RequestTransport(uint32_t flags)
{
    tMOVE m = {3, 0, 0, 1, flags, nullptr, E_FAIL};
    return RunMove(&m);
}

extern "C" __declspec(dllexport) HRESULT WINAPI TestDriver_RunCommand(const wchar_t* name)
{
    // The name is borrowed, not copied, which holds because RunMove returns only after the thread
    // has finished with it.
    tMOVE m = {4, 0, 0, 1, 0, name, E_FAIL};
    return RunMove(&m);
}
