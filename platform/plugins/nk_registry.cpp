// The plug-in lists: the built-in plug-ins and, for audio, every effect media object the system has
// registered. A class id is created only when it is in a list, so a file cannot make the program
// create an arbitrary COM class. The audio list is scanned on first use and again on every
// NkPlugIn_CreateList; renames and flag changes live for the process.
#include <windows.h>

#include "nkplugin.h"
#include "nk_builtins.h"

#include <cwchar>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr int32_t kPlugInMissing = static_cast<int32_t>(0x8004E084);
constexpr int kMaxDmos = 512;

struct tAUDIOENTRY {
    tNKPLUGINNODE node;
    HRESULT (*pfnCreate)(void** unknown);   // null for a media object
};

std::mutex s_Lock;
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
    std::vector<tNKDMOENTRY> dmos(kMaxDmos);
    int n = NkDmo_Scan(dmos.data(), kMaxDmos);
    for (int i = 0; i < n; ++i) {
        bool known = false;
        for (const tAUDIOENTRY& e : s_Audio)
            known = known || e.node.clsid == dmos[i].clsid;
        if (known)
            continue;
        tAUDIOENTRY e{};
        e.node.clsid = dmos[i].clsid;
        e.node.dwFlags = NKPLUGINF_TRACKFX | NKPLUGINF_DMO | NKPLUGINF_AUTOMATABLE;
        CopyName(e.node.szName, dmos[i].szName);
        s_Audio.push_back(e);
    }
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

const tNKBUILTIN* FindVideo(const GUID* clsid)
{
    int32_t count = 0;
    const tNKBUILTIN* table = NkBuiltIn_VideoTable(&count);
    for (int32_t i = 0; clsid && i < count; ++i)
        if (table[i].node.clsid == *clsid)
            return &table[i];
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
    std::lock_guard<std::mutex> lock(s_Lock);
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
    std::lock_guard<std::mutex> lock(s_Lock);
    tAUDIOENTRY* e = FindAudioLocked(clsid);
    if (!e)
        return 1;
    CopyName(e->node.szName, name);
    return 0;
}

NKAPI int32_t NKCALL NkPlugIn_UpdateFlags(const GUID* clsid, uint32_t flags)
{
    constexpr uint32_t kChangeable = NKPLUGINF_SURROUND | NKPLUGINF_AUTOMATABLE;
    std::lock_guard<std::mutex> lock(s_Lock);
    tAUDIOENTRY* e = FindAudioLocked(clsid);
    if (!e)
        return 1;
    e->node.dwFlags = (e->node.dwFlags & ~kChangeable) | (flags & kChangeable);
    return 0;
}

NKAPI int32_t NKCALL NkPlugIn_FindNode(int32_t list, const GUID* clsid, tNKPLUGINNODE* node)
{
    if (list == NKPLUGINLIST_VIDEO) {
        const tNKBUILTIN* b = FindVideo(clsid);
        if (!b)
            return 1;
        if (node)
            *node = b->node;
        return 0;
    }
    if (list != NKPLUGINLIST_AUDIO)
        return 1;
    std::lock_guard<std::mutex> lock(s_Lock);
    const tAUDIOENTRY* e = FindAudioLocked(clsid);
    if (!e)
        return 1;
    if (node)
        *node = e->node;
    return 0;
}

NKAPI int32_t NKCALL NkPlugIn_GetCount(int32_t list)
{
    int32_t count = 0;
    if (list == NKPLUGINLIST_VIDEO) {
        NkBuiltIn_VideoTable(&count);
        return count;
    }
    if (list != NKPLUGINLIST_AUDIO)
        return 0;
    std::lock_guard<std::mutex> lock(s_Lock);
    EnsureScannedLocked();
    return static_cast<int32_t>(s_Audio.size());
}

NKAPI int32_t NKCALL NkPlugIn_GetNode(int32_t list, int32_t index, tNKPLUGINNODE* node)
{
    if (!node || index < 0)
        return 1;
    if (list == NKPLUGINLIST_VIDEO) {
        int32_t count = 0;
        const tNKBUILTIN* table = NkBuiltIn_VideoTable(&count);
        if (index >= count)
            return 1;
        *node = table[index].node;
        return 0;
    }
    if (list != NKPLUGINLIST_AUDIO)
        return 1;
    std::lock_guard<std::mutex> lock(s_Lock);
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
    if (list == NKPLUGINLIST_VIDEO) {
        const tNKBUILTIN* b = FindVideo(clsid);
        if (!b)
            return kPlugInMissing;
        create = b->pfnCreate;
    } else if (list == NKPLUGINLIST_AUDIO) {
        std::lock_guard<std::mutex> lock(s_Lock);
        const tAUDIOENTRY* e = FindAudioLocked(clsid);
        if (!e)
            return kPlugInMissing;
        create = e->pfnCreate;
        dmo = !create;
    } else {
        return kPlugInMissing;
    }
    IUnknown* unknown = nullptr;
    HRESULT hr = dmo ? NkDmo_CreateTrackPlugIn(*clsid, reinterpret_cast<void**>(&unknown))
                     : create(reinterpret_cast<void**>(&unknown));
    if (FAILED(hr))
        return hr;
    return QueryAndRelease(unknown, iid, out);
}

NKAPI int32_t NKCALL NkPlugIn_Create(const GUID* clsid, const GUID* iid, void** out)
{
    return NkPlugIn_CreateFromList(NKPLUGINLIST_AUDIO, clsid, iid, out);
}
