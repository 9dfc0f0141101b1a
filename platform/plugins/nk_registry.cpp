// The plug-in lists: the built-in plug-ins and, for audio, every effect media object the system has
// registered and every DirectShow filter of the audio effect filter category. A class id is created
// only when it is in a list, so a file cannot make the program create an arbitrary COM class. The
// audio list is scanned on first use and again on every NkPlugIn_CreateList; renames and flag
// changes live for the process.
#include <windows.h>

#include "nkguard.h"
#include "nkplugin.h"
#include "nkvideofx.h"
#include "nk_builtins.h"
#include "nksync.h"

#include <float.h>

#include <cwchar>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr int32_t kPlugInMissing = static_cast<int32_t>(0x8004E084);
constexpr int32_t kPlugInFaulted = static_cast<int32_t>(0x8004E017);
constexpr int kMaxDmos = 512;

struct tAUDIOENTRY {
    tNKPLUGINNODE node;
    HRESULT (*pfnCreate)(void** unknown);   // null for a media object
};

CSrwLock s_Lock;
std::vector<tAUDIOENTRY> s_Audio;
bool s_Scanned = false;

void CopyName(wchar_t* to, const wchar_t* from)
{
    std::wcsncpy(to, from, 63);
    to[63] = 0;
}

// Rebuilds the audio list, keeping names and flags the user changed in this process.
void ScanLocked()
{
    std::vector<tAUDIOENTRY> old;
    old.swap(s_Audio);
    int32_t count = 0;
    const tNKBUILTIN* builtins = NkBuiltIn_AudioTable(&count);
    for (int32_t i = 0; i < count; ++i)
        s_Audio.push_back({builtins[i].node, builtins[i].pfnCreate});
    std::vector<tNKDMOENTRY> found(kMaxDmos);
    // Scanned plug-ins join after the built-in ones, once each.
    auto addScanned = [&found](int n, uint32_t flags) {
        for (int i = 0; i < n; ++i) {
            bool known = false;
            for (const tAUDIOENTRY& e : s_Audio)
                known = known || e.node.clsid == found[i].clsid;
            if (known)
                continue;
            tAUDIOENTRY e{};
            e.node.clsid = found[i].clsid;
            e.node.dwFlags = flags;
            CopyName(e.node.szName, found[i].szName);
            s_Audio.push_back(e);
        }
    };
    addScanned(NkDmo_Scan(found.data(), kMaxDmos), NKPLUGINF_TRACKFX | NKPLUGINF_DMO | NKPLUGINF_AUTOMATABLE);
    addScanned(NkDsFilter_Scan(found.data(), kMaxDmos), NKPLUGINF_TRACKFX | NKPLUGINF_DSFILTER);
    for (tAUDIOENTRY& e : s_Audio)
        for (const tAUDIOENTRY& o : old)
            if (o.node.clsid == e.node.clsid) {
                CopyName(e.node.szName, o.node.szName);
                e.node.dwFlags = o.node.dwFlags;
            }
    s_Scanned = true;
}

void EnsureScannedLocked()
{
    if (!s_Scanned)
        ScanLocked();
}

tAUDIOENTRY* FindAudioLocked(const GUID* clsid)
{
    EnsureScannedLocked();
    for (tAUDIOENTRY& e : s_Audio)
        if (clsid && e.node.clsid == *clsid)
            return &e;
    return nullptr;
}

// The video list: the built-in plug-ins, then those of the plug-in folder's modules that make
// their plug-ins themselves (kept loaded for the process once listed).
struct tVIDEOENTRY {
    tNKPLUGINNODE node;
    HRESULT (*pfnCreate)(void** unknown);        // built-in
    PFNNKVIDEOPLUGINCREATE pfnModuleCreate;     // of a module
};

std::vector<tVIDEOENTRY> s_Video;
bool s_VideoScanned = false;
std::vector<HMODULE> s_VideoModules;

HMODULE LoadVideoModule(const wchar_t* path)
{
    DWORD oldMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    HMODULE module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetThreadErrorMode(oldMode, nullptr);
    return module;
}

void ScanVideoLocked()
{
    s_Video.clear();
    int32_t count = 0;
    const tNKBUILTIN* table = NkBuiltIn_VideoTable(&count);
    for (int32_t i = 0; i < count; ++i)
        s_Video.push_back({table[i].node, table[i].pfnCreate, nullptr});
    tNKLIST* found = nullptr;
    if (NkVideoPlugin_EnumeratePlugins(&found, 0) >= 0 && found) {
        auto* items = static_cast<const tNKVIDEOPLUGININFO*>(found->pItems);
        for (int32_t i = 0; i < found->nCount; ++i) {
            const tNKVIDEOPLUGININFO& info = items[i];
            bool known = false;
            for (const tVIDEOENTRY& e : s_Video)
                known = known || e.node.clsid == info.clsid;
            HMODULE module = known ? nullptr : LoadVideoModule(info.szModule);
            if (!module)
                continue;
            auto create = reinterpret_cast<PFNNKVIDEOPLUGINCREATE>(GetProcAddress(module, NKVIDEOPLUGIN_CREATE_EXPORT));
            if (!create) {
                FreeLibrary(module);
                continue;
            }
            // One load counted per module is enough to keep it.
            bool kept = false;
            for (HMODULE m : s_VideoModules)
                kept = kept || m == module;
            if (kept)
                FreeLibrary(module);
            else
                s_VideoModules.push_back(module);
            tVIDEOENTRY e{};
            e.node.clsid = info.clsid;
            e.node.nKind = info.nKind;
            CopyName(e.node.szName, info.szName);
            e.pfnModuleCreate = create;
            s_Video.push_back(e);
        }
        NkList_Destroy(found);
    }
    s_VideoScanned = true;
}

const tVIDEOENTRY* FindVideoLocked(const GUID* clsid)
{
    if (!s_VideoScanned)
        ScanVideoLocked();
    for (const tVIDEOENTRY& e : s_Video)
        if (clsid && e.node.clsid == *clsid)
            return &e;
    return nullptr;
}

HRESULT QueryAndRelease(IUnknown* unknown, const GUID* iid, void** out)
{
    HRESULT hr = unknown->QueryInterface(*iid, out);
    unknown->Release();
    return hr;
}

} // namespace

NKAPI tNKPLUGINLISTNODE* NKCALL NkPlugIn_CreateList(int32_t* count, uint32_t, int32_t)
{
    std::lock_guard<CSrwLock> lock(s_Lock);
    ScanLocked();
    tNKPLUGINLISTNODE* head = nullptr;
    tNKPLUGINLISTNODE** tail = &head;
    int32_t n = 0;
    for (const tAUDIOENTRY& e : s_Audio) {
        auto* node = new (std::nothrow) tNKPLUGINLISTNODE{};
        if (!node)
            break;
        node->nKind = NKPLUGINKIND_PLUGIN;
        node->dwFlags = e.node.dwFlags;
        node->clsid = e.node.clsid;
        CopyName(node->szName, e.node.szName);
        *tail = node;
        tail = &node->pNext;
        ++n;
    }
    if (count)
        *count = n;
    return head;
}

NKAPI void NKCALL NkPlugIn_FreeList(tNKPLUGINLISTNODE* list)
{
    while (list) {
        tNKPLUGINLISTNODE* next = list->pNext;
        delete list;
        list = next;
    }
}

NKAPI int32_t NKCALL NkPlugIn_Rename(const GUID* clsid, const wchar_t* name)
{
    if (!name || !name[0])
        return E_INVALIDARG;
    std::lock_guard<CSrwLock> lock(s_Lock);
    tAUDIOENTRY* e = FindAudioLocked(clsid);
    if (!e)
        return 1;
    CopyName(e->node.szName, name);
    return 0;
}

NKAPI int32_t NKCALL NkPlugIn_UpdateFlags(const GUID* clsid, uint32_t flags)
{
    constexpr uint32_t kChangeable = NKPLUGINF_SURROUND | NKPLUGINF_AUTOMATABLE;
    std::lock_guard<CSrwLock> lock(s_Lock);
    tAUDIOENTRY* e = FindAudioLocked(clsid);
    if (!e)
        return 1;
    e->node.dwFlags = (e->node.dwFlags & ~kChangeable) | (flags & kChangeable);
    return 0;
}

NKAPI int32_t NKCALL NkPlugIn_FindNode(int32_t list, const GUID* clsid, tNKPLUGINNODE* node)
{
    if (list == NKPLUGINLIST_VIDEO) {
        std::lock_guard<CSrwLock> lock(s_Lock);
        const tVIDEOENTRY* e = FindVideoLocked(clsid);
        if (!e)
            return 1;
        if (node)
            *node = e->node;
        return 0;
    }
    if (list != NKPLUGINLIST_AUDIO)
        return 1;
    std::lock_guard<CSrwLock> lock(s_Lock);
    const tAUDIOENTRY* e = FindAudioLocked(clsid);
    if (!e)
        return 1;
    if (node)
        *node = e->node;
    return 0;
}

NKAPI int32_t NKCALL NkPlugIn_GetCount(int32_t list)
{
    if (list == NKPLUGINLIST_VIDEO) {
        std::lock_guard<CSrwLock> lock(s_Lock);
        if (!s_VideoScanned)
            ScanVideoLocked();
        return static_cast<int32_t>(s_Video.size());
    }
    if (list != NKPLUGINLIST_AUDIO)
        return 0;
    std::lock_guard<CSrwLock> lock(s_Lock);
    EnsureScannedLocked();
    return static_cast<int32_t>(s_Audio.size());
}

NKAPI int32_t NKCALL NkPlugIn_GetNode(int32_t list, int32_t index, tNKPLUGINNODE* node)
{
    if (!node || index < 0)
        return 1;
    if (list == NKPLUGINLIST_VIDEO) {
        std::lock_guard<CSrwLock> lock(s_Lock);
        if (!s_VideoScanned)
            ScanVideoLocked();
        if (index >= static_cast<int32_t>(s_Video.size()))
            return 1;
        *node = s_Video[index].node;
        return 0;
    }
    if (list != NKPLUGINLIST_AUDIO)
        return 1;
    std::lock_guard<CSrwLock> lock(s_Lock);
    EnsureScannedLocked();
    if (index >= static_cast<int32_t>(s_Audio.size()))
        return 1;
    *node = s_Audio[index].node;
    return 0;
}

NKAPI int32_t NKCALL NkPlugIn_CreateFromList(int32_t list, const GUID* clsid, const GUID* iid, void** out)
{
    if (!out || !iid)
        return E_POINTER;
    *out = nullptr;
    HRESULT (*create)(void**) = nullptr;
    bool dmo = false;
    bool filter = false;
    if (list == NKPLUGINLIST_VIDEO) {
        PFNNKVIDEOPLUGINCREATE moduleCreate = nullptr;
        {
            std::lock_guard<CSrwLock> lock(s_Lock);
            const tVIDEOENTRY* e = FindVideoLocked(clsid);
            if (!e)
                return kPlugInMissing;
            create = e->pfnCreate;
            moduleCreate = e->pfnModuleCreate;
        }
        if (moduleCreate) {
            int32_t hr = 0;
            if (NkGuard_CallForeignFn([&] { return moduleCreate(clsid, iid, out); }, &hr)) {
                _fpreset();
                *out = nullptr;
                return kPlugInFaulted;
            }
            if (hr < 0 || !*out) {
                *out = nullptr;
                return hr < 0 ? hr : E_NOINTERFACE;
            }
            return 0;
        }
    } else if (list == NKPLUGINLIST_AUDIO) {
        std::lock_guard<CSrwLock> lock(s_Lock);
        const tAUDIOENTRY* e = FindAudioLocked(clsid);
        if (!e)
            return kPlugInMissing;
        create = e->pfnCreate;
        dmo = !create;
        if (e->node.dwFlags & NKPLUGINF_DSFILTER) {
            create = nullptr;
            dmo = false;
            filter = true;
        }
    } else {
        return kPlugInMissing;
    }
    // The plug-in's own code runs from here on: a fault in it fails the creation, not the program.
    int32_t hr = 0;
    const uint32_t fault = NkGuard_CallForeignFn([&]() -> int32_t {
        IUnknown* unknown = nullptr;
        const HRESULT made = filter ? NkDsFilter_CreateTrackPlugIn(*clsid, reinterpret_cast<void**>(&unknown))
                             : dmo  ? NkDmo_CreateTrackPlugIn(*clsid, reinterpret_cast<void**>(&unknown))
                                    : create(reinterpret_cast<void**>(&unknown));
        if (FAILED(made))
            return made;
        return QueryAndRelease(unknown, iid, out);
    }, &hr);
    if (fault) {
        _fpreset();
        *out = nullptr;
        return kPlugInFaulted;
    }
    return hr;
}

NKAPI int32_t NKCALL NkPlugIn_Create(const GUID* clsid, const GUID* iid, void** out)
{
    return NkPlugIn_CreateFromList(NKPLUGINLIST_AUDIO, clsid, iid, out);
}

void NkPlugIn_ForgetVideoList()
{
    std::lock_guard<CSrwLock> lock(s_Lock);
    s_VideoScanned = false;
}

NKAPI IUnknown* NKCALL NkOverlay_GetCompositor(const GUID* clsid)
{
    static CSrwLock lock;
    static std::vector<std::pair<GUID, IUnknown*>>* made = new std::vector<std::pair<GUID, IUnknown*>>();
    if (!clsid)
        return nullptr;
    std::lock_guard<CSrwLock> guard(lock);
    for (const auto& m : *made)
        if (m.first == *clsid)
            return m.second;
    tNKPLUGINNODE node;
    IUnknown* unknown = nullptr;
    if (NkPlugIn_FindNode(NKPLUGINLIST_VIDEO, clsid, &node) != 0 || node.nKind != NKVPKIND_COMPOSITOR ||
        NkPlugIn_CreateFromList(NKPLUGINLIST_VIDEO, clsid, &IID_IUnknown, reinterpret_cast<void**>(&unknown)) < 0)
        return nullptr;
    try {
        made->push_back({*clsid, unknown});
    } catch (const std::bad_alloc&) {
        unknown->Release();
        return nullptr;
    }
    return unknown;
}
