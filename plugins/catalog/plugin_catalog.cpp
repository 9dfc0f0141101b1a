// The enumerated plug-in lists and the display names.
#include "plugins/catalog/plugin_catalog.h"

#include "model/model_util.h"
#include "plugins/catalog/plugin_tree.h"
#include "resources/plugins_res.h"

#include <cwchar>
#include <cwctype>
#include <mutex>
#include <vector>

namespace {

// Keeps the enumerated audio and video plug-ins in memory and answers lookups by class id, name
// and index. Audio entries stay in the library's linked list, while video nodes are copied into a
// vector that VideoPlugInList_Prepare then prunes and renames. Getters and searches over these
// lists first pass EnsureLists, which runs a deferred enumeration once, under the lock. The
// pointers they return lead into the lists themselves, so FreePlugInLists ends them, and erasing a
// video entry disturbs those at or after it.
HNKMETRIC s_Store = nullptr;
tNKPLUGINLISTNODE* s_Audio = nullptr;
bool s_VideoBuilt = false;
std::vector<tVIDEOPLUGINENTRY> s_Video;

struct tSUPERSEDED {
    GUID oldId;
    GUID replacement;
};

const tSUPERSEDED kSuperseded[] = {
    {{0x5B934F21, 0x5251, 0x11D2, {0x95, 0xCC, 0x00, 0xC0, 0x4F, 0x8E, 0xDC, 0x2D}},
     {0xA6C9EF42, 0x1467, 0x47BE, {0x8D, 0xFF, 0x0F, 0xC2, 0xFE, 0xC0, 0x75, 0x02}}},
};

// Entries with these ids stay in the list, but VideoPlugInList_Prepare puts the legacy prefix in
// front of their names.
const GUID kLegacy[] = {
    {0x60614701, 0x04FF, 0x41A7, {0x9E, 0xE4, 0x40, 0x19, 0x16, 0x3D, 0x62, 0x24}},
    {0xB95592D6, 0x8A2E, 0x11D2, {0x95, 0xF4, 0x00, 0xC0, 0x4F, 0x8E, 0xDC, 0x2D}},
};

void CopyText(wchar_t* to, const wchar_t* from, int capacity)
{
    if (capacity <= 0)
        return;
    std::wcsncpy(to, from, capacity - 1);
    // wcsncpy writes no terminator when the source fills the range, so the last cell is set by
    // hand: a capacity of 64 keeps at most 63 characters.
    to[capacity - 1] = 0;
}

void EnumerateVideo()
{
    s_Video.clear();
    for (int32_t i = 0, n = NkPlugIn_GetCount(NKPLUGINLIST_VIDEO); i < n; ++i) {
        tNKPLUGINNODE node;
        // A node that cannot be read is left out and the scan goes on, so the list may be shorter
        // than the library's count.
        if (NkPlugIn_GetNode(NKPLUGINLIST_VIDEO, i, &node) != 0)
            continue;
        tVIDEOPLUGINENTRY e{};
        e.clsid = node.clsid;
        e.nKind = node.nKind;
        CopyText(e.szName, node.szName, 260);
        s_Video.push_back(e);
    }
    // Set even when no video plug-in was found, so that an empty list can be told from one that
    // was never built.
    s_VideoBuilt = true;
    VideoPlugInList_Prepare();
}

void Build(uint32_t audioFlags)
{
    EnumerateVideo();
    int32_t count = 0;
    s_Audio = NkPlugIn_CreateList(&count, audioFlags, 501);
}

// Asked for at start-up and built on the first read: scanning the system's effects loads COM.
bool s_BuildOnFirstRead = false;
// The first read may come from a worker (a command line's job) while the frame reads too: one of
// them builds the lists, the other waits for them.
std::recursive_mutex s_BuildLock;

void EnsureLists()
{
    // The mutex is recursive because EnumeratePlugInsAtStartup locks it again on this same thread.
    std::lock_guard<std::recursive_mutex> lock(s_BuildLock);
    if (s_BuildOnFirstRead) {
        s_BuildOnFirstRead = false;
        EnumeratePlugInsAtStartup();
    }
}

} // namespace

void PlugInLists_BuildOnFirstRead()
{
    // Once either list exists the request is ignored, so a late call cannot schedule a second
    // scan.
    if (!s_Audio && !s_VideoBuilt)
        s_BuildOnFirstRead = true;
}

void PlugInStore_Set(HNKMETRIC store)
{
    s_Store = store;
}

HNKMETRIC PlugInStore_Get()
{
    return s_Store;
}

int EnumeratePlugInsAtStartup()
{
    std::lock_guard<std::recursive_mutex> lock(s_BuildLock);
    s_BuildOnFirstRead = false;
    // Does nothing when either list is already there, which lets CreatePlugInTree call this every
    // time.
    if (!s_Audio && !s_VideoBuilt)
        Build(0x1074901);
    return 1;
}

int EnumeratePlugIns()
{
    // The old audio list is freed before Build overwrites its head, and the manager is refreshed
    // last so that it finds the new lists.
    FreePlugInLists();
    Build(1);
    PlugInManager_RefreshIfOpen();
    return 1;
}

int FreePlugInLists()
{
    // Also cancels a deferred build: a read after this gets empty lists instead of starting a
    // scan.
    s_BuildOnFirstRead = false;
    NkPlugIn_FreeList(s_Audio);
    s_Audio = nullptr;
    s_Video.clear();
    s_VideoBuilt = false;
    return 1;
}

const tNKPLUGINLISTNODE* PlugInLists_GetAudio()
{
    EnsureLists();
    return s_Audio;
}

int32_t PlugInLists_GetVideoCount()
{
    EnsureLists();
    return static_cast<int32_t>(s_Video.size());
}

tVIDEOPLUGINENTRY* PlugInLists_GetVideo(int32_t index)
{
    // The count is taken before the element is addressed, because that call may be the one that
    // fills the vector.
    return index >= 0 && index < PlugInLists_GetVideoCount() ? &s_Video[index] : nullptr;
}

void PlugInLists_DeleteVideo(int32_t index)
{
    if (index >= 0 && index < PlugInLists_GetVideoCount())
        s_Video.erase(s_Video.begin() + index);
}

void* PlugInTree_FindEnumeratedPlugIn(const GUID& clsid, int video)
{
    EnsureLists();
    // The flag decides the type behind the returned pointer: tVIDEOPLUGINENTRY for video,
    // tNKPLUGINLISTNODE for audio. A caller must cast with the same choice.
    if (video) {
        for (tVIDEOPLUGINENTRY& e : s_Video)
            if (e.clsid == clsid)
                return &e;
        return nullptr;
    }
    for (tNKPLUGINLISTNODE* n = s_Audio; n; n = n->pNext)
        if (n->nKind == NKPLUGINKIND_PLUGIN && n->clsid == clsid)
            return n;
    return nullptr;
}

int PlugInTree_GetVideoPlugInName(wchar_t* buffer, const GUID& clsid, int capacity)
{
    auto* e = static_cast<tVIDEOPLUGINENTRY*>(PlugInTree_FindEnumeratedPlugIn(clsid, 1));
    if (!e)
        return 0;
    // A null buffer turns the call into a test of whether the plug-in is listed.
    if (buffer)
        CopyText(buffer, e->szName, capacity);
    return 1;
}

int PlugInTree_SetVideoPlugInName(const wchar_t* name, const GUID& clsid)
{
    auto* e = static_cast<tVIDEOPLUGINENTRY*>(PlugInTree_FindEnumeratedPlugIn(clsid, 1));
    if (!e || !name)
        return 0;
    CopyText(e->szName, name, 260);
    return 1;
}

int PlugInTree_FindVideoPlugInByName(const wchar_t* name, GUID* clsid)
{
    EnsureLists();
    for (const tVIDEOPLUGINENTRY& e : s_Video)
        if (name && std::wcscmp(e.szName, name) == 0) {
            if (clsid)
                *clsid = e.clsid;
            return 1;
        }
    return 0;
}

int32_t PlugInTree_GetVideoPlugInKind(const GUID& clsid)
{
    auto* e = static_cast<tVIDEOPLUGINENTRY*>(PlugInTree_FindEnumeratedPlugIn(clsid, 1));
    return e ? e->nKind : 0;
}

int PlugInTree_GetAudioPlugInName(wchar_t* buffer, const GUID& clsid, int capacity)
{
    tNKPLUGINNODE node;
    // Asks the library and not s_Audio, so this lookup never sets off the deferred build. Zero
    // means found here.
    if (NkPlugIn_FindNode(NKPLUGINLIST_AUDIO, &clsid, &node) != 0)
        return 0;
    if (buffer)
        CopyText(buffer, node.szName, capacity);
    return 1;
}

int PlugInLists_SetAudioName(const GUID& clsid, const wchar_t* name)
{
    auto* n = static_cast<tNKPLUGINLISTNODE*>(PlugInTree_FindEnumeratedPlugIn(clsid, 0));
    if (!n || !name)
        return 0;
    CopyText(n->szName, name, 64);
    return 1;
}

int PlugInName_StripBrand(const wchar_t* name, const wchar_t** rest)
{
    constexpr size_t kBrandLength = 4;
    // The name must be longer than the brand, so "Zarn" alone stays whole. "Zarn  Echo" gives
    // "Echo", and so would "ZarnEcho", as no blank is required. The rest points into the caller's
    // string and lives as long as it does.
    if (name && std::wcslen(name) > kBrandLength && std::wcsncmp(name, kPlugInBrand, kBrandLength) == 0) {
        const wchar_t* p = name + kBrandLength;
        while (*p == L' ')
            ++p;
        if (rest)
            *rest = p;
        return 0;
    }
    if (rest)
        *rest = name;
    return 1;
}

void PlugInName_GetDisplayName(const wchar_t* name, wchar_t* buffer, int capacity)
{
    const wchar_t* rest = name;
    PlugInName_StripBrand(name, &rest);
    Str_CopyWithEllipsis(rest ? rest : L"", buffer, capacity);
}

int Str_CopyWithEllipsis(const wchar_t* text, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    if (!text)
        text = L"";
    int length = static_cast<int>(std::wcslen(text));
    // Below a capacity of 5 there is no room for a character plus the dots, so the text is simply
    // cut, and the result is 0 as for a text that fits.
    if (length < capacity || capacity < 5) {
        CopyText(buffer, text, capacity);
        return 0;
    }
    // With capacity 10 and a text of 12 characters, 6 are copied, the dots take cells 6 to 8 and
    // the terminator cell 9.
    std::wcsncpy(buffer, text, capacity - 4);
    std::wcscpy(buffer + capacity - 4, L"...");
    return 1;
}

int PlugInName_SkipLegacyPrefix(const wchar_t** name)
{
    wchar_t prefix[64];
    if (!name || !*name || Model_LoadString(IDS_PLUGINS_LEGACY, prefix, 64) <= 0)
        return 0;
    size_t n = std::wcslen(prefix);
    if (std::wcsncmp(*name, prefix, n) != 0)
        return 0;
    const wchar_t* p = *name + n;
    while (*p && std::iswspace(*p))
        ++p;
    *name = p;
    return 1;
}

int VideoPlugIn_IsSuperseded(const GUID& clsid)
{
    for (const tSUPERSEDED& s : kSuperseded)
        if (s.oldId == clsid)
            return 1;
    return 0;
}

int VideoPlugIn_IsLegacy(const GUID& clsid)
{
    for (const GUID& g : kLegacy)
        if (g == clsid)
            return 1;
    return 0;
}

// Expects a freshly enumerated list: a second run over the same entries would put the legacy
// prefix in front of them again.
void VideoPlugInList_Prepare()
{
    for (size_t i = 0; i < s_Video.size();) {
        tVIDEOPLUGINENTRY& e = s_Video[i];
        bool superseded = VideoPlugIn_IsSuperseded(e.clsid) != 0;
        if (VideoPlugIn_IsLegacy(e.clsid)) {
            wchar_t prefix[64];
            Model_LoadString(IDS_PLUGINS_LEGACY, prefix, 64);
            // The rest points into e.szName itself, so the new name is composed in a separate
            // buffer and copied back afterwards.
            const wchar_t* rest = e.szName;
            PlugInName_StripBrand(e.szName, &rest);
            wchar_t name[260];
            std::swprintf(name, 260, L"%ls %ls", prefix, rest);
            CopyText(e.szName, name, 260);
        }
        // Erasing moves the next entry into slot i, so the index advances only when the entry
        // stays.
        if (superseded)
            s_Video.erase(s_Video.begin() + static_cast<ptrdiff_t>(i));
        else
            ++i;
    }
}

void AudioPlugIn_NoteSurroundSupport(const GUID& clsid, const WAVEFORMATEX* in, const WAVEFORMATEX* out, int accepted)
{
    // Only a 6-channel to 6-channel report counts. Testing s_Audio directly keeps a report from
    // starting the deferred scan.
    if (!s_Audio || !in || !out || in->nChannels != 6 || out->nChannels != 6)
        return;
    auto* n = static_cast<tNKPLUGINLISTNODE*>(PlugInTree_FindEnumeratedPlugIn(clsid, 0));
    if (!n)
        return;
    bool has = (n->dwFlags & NKPLUGINF_SURROUND) != 0;
    if (has == (accepted != 0))
        return;
    // The flag changes before the tree is touched, because Update51Folder may rebuild the whole
    // tree from these flags.
    n->dwFlags = accepted ? n->dwFlags | NKPLUGINF_SURROUND : n->dwFlags & ~NKPLUGINF_SURROUND;
    PlugInTree_Update51Folder(clsid, accepted != 0);
    NkPlugIn_UpdateFlags(&clsid, n->dwFlags);
}
