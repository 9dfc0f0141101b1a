// The plug-in folder tree and its stored form.
#include "plugins/catalog/plugin_tree.h"

#include "framework/mem.h"
#include "model/model_util.h"
#include "nkfxpackage.h"
#include "nkmetric.h"
#include "nkplugin.h"
#include "nkprintf.h"
#include "plugins/catalog/plugin_catalog.h"
#include "resources/plugins_res.h"

#include <cstring>
#include <cwchar>
#include <cwctype>

namespace {

// Builds, stores, loads and edits the tree of folders that plug-ins and packages are filed in.
// CreatePlugInTree either files the enumerated lists into default folders and saves the result, or
// reads the stored tree and adds what is new. The stored form is a run of consecutively numbered
// metrics, so SaveNode and LoadNode must walk the nodes and their fields in exactly the same
// order. One plug-in may have several nodes with the same class id, one per folder, each with its
// own node id. Nodes hold no link to their parent, so edits take the root and search down from it.
// The editing functions change the tree in memory, and SavePlugInTree has to follow for the change
// to last.
constexpr NKRESULT kPointer = static_cast<NKRESULT>(0x80004003);
constexpr NKRESULT kFail = static_cast<NKRESULT>(0x80004005);
constexpr NKRESULT kInvalid = static_cast<NKRESULT>(0x80070057);
constexpr NKRESULT kNoMemory = static_cast<NKRESULT>(0x8007000E);
constexpr NKRESULT kBadTree = static_cast<NKRESULT>(0x8004E00A);
// The first id given out, both in memory and in a store that has no counter yet.
constexpr int32_t kFirstId = 4096;
// A stored tree deeper or larger than this is damaged: the load stops there.
constexpr int kMaxDepth = 32;
constexpr int kMaxNodes = 65536;
constexpr int32_t kMaxChildren = 65536;

// One default folder: where it hangs, what it is called, and the id by which it is found again in
// a stored tree.
struct tFOLDERDEF {
    EPLUGINFOLDER parent;   // PLUGINFOLDER_COUNT: the root
    UINT nameId;            // 0: the literal
    GUID guid;
    uint32_t flags;
};

// Indexed by EPLUGINFOLDER, so the rows keep that order, and a parent's row comes before its
// children's because BuildFolders looks the parent up among the folders already made. The guids
// are written to the store with the tree: with a changed guid, FindFolders would no longer find
// the folder in a tree saved earlier.
const tFOLDERDEF kFolders[PLUGINFOLDER_COUNT] = {
    {PLUGINFOLDER_COUNT, IDS_PLUGINS_AUDIO, {0x5A800154, 0x82FB, 0x11D2, {0x95, 0xF1, 0x00, 0xC0, 0x4F, 0x8E, 0xDC, 0x2D}}, 0x406},
    {PLUGINFOLDER_AUDIO, IDS_PLUGINS_FXPACKAGES, {0x0662DC1B, 0xC462, 0x46E1, {0x98, 0x88, 0x66, 0xB9, 0xF9, 0x62, 0x81, 0x52}}, 0x00E},
    {PLUGINFOLDER_AUDIO, IDS_PLUGINS_SURROUND, {0x7248A041, 0xB9A8, 0x4064, {0x98, 0xCF, 0x5D, 0x0C, 0x5F, 0x7A, 0x6E, 0xF1}}, 0x00E},
    {PLUGINFOLDER_AUDIO, IDS_PLUGINS_TRACKOPTIMIZED, {0x07A4D183, 0x0454, 0x494F, {0x9F, 0x76, 0x74, 0xA1, 0x09, 0x19, 0x1C, 0x61}}, 0x00E},
    {PLUGINFOLDER_AUDIO, IDS_PLUGINS_AUTOMATABLE, {0x4293E74E, 0x039F, 0x4F92, {0x89, 0xA8, 0x2A, 0x94, 0x14, 0xA2, 0x38, 0x60}}, 0x00E},
    {PLUGINFOLDER_AUDIO, IDS_PLUGINS_THIRDPARTY, {0x3BE879D1, 0xF50D, 0x4971, {0xB6, 0x67, 0xBA, 0xA4, 0x0B, 0x87, 0x39, 0xC3}}, 0x00E},
    {PLUGINFOLDER_AUDIO, IDS_PLUGINS_MAKER, {0xDD65FD9C, 0x96B5, 0x4F47, {0x9C, 0x73, 0x9B, 0x4A, 0xCC, 0xFD, 0x7C, 0x82}}, 0x00E},
    {PLUGINFOLDER_AUDIO, IDS_PLUGINS_ALL, {0x26BDC5E9, 0x96E0, 0x4B3E, {0xA5, 0x3D, 0xE6, 0x46, 0xF5, 0xC5, 0x67, 0x01}}, 0x00E},
    {PLUGINFOLDER_COUNT, IDS_PLUGINS_VIDEO, {0x5A800157, 0x82FB, 0x11D2, {0x95, 0xF1, 0x00, 0xC0, 0x4F, 0x8E, 0xDC, 0x2D}}, 0x007},
    {PLUGINFOLDER_VIDEO, IDS_PLUGINS_VIDEOFX, {0xA7C6ED03, 0x8337, 0x11D2, {0x95, 0xF2, 0x00, 0xC0, 0x4F, 0x8E, 0xDC, 0x2D}}, 0x00F},
    {PLUGINFOLDER_VIDEO, IDS_PLUGINS_TRANSITIONS, {0xA7C6ED04, 0x8337, 0x11D2, {0x95, 0xF2, 0x00, 0xC0, 0x4F, 0x8E, 0xDC, 0x2D}}, 0x00F},
    {PLUGINFOLDER_VIDEO, IDS_PLUGINS_GENERATORS, {0xB95592DD, 0x8A2E, 0x11D2, {0x95, 0xF4, 0x00, 0xC0, 0x4F, 0x8E, 0xDC, 0x2D}}, 0x00F},
    {PLUGINFOLDER_VIDEO, 0, {0x398C6A13, 0xE312, 0x4190, {0xA5, 0x35, 0x25, 0x4E, 0x2B, 0xAD, 0x5F, 0x4F}}, 0x007},
    {PLUGINFOLDER_VIDEOFX, IDS_PLUGINS_FILTERPACKAGES, {0x4E28AB75, 0xA2C3, 0x48E7, {0x8C, 0x00, 0x5B, 0x4F, 0xA6, 0x6B, 0x02, 0xA0}}, 0x00F},
    {PLUGINFOLDER_TRANSITIONS, IDS_PLUGINS_TRANSPACKAGES, {0x3FD293BD, 0x4C73, 0x42EC, {0x8E, 0x5D, 0x1E, 0xB8, 0xB6, 0x16, 0x4C, 0xF2}}, 0x00F},
    {PLUGINFOLDER_GENERATORS, IDS_PLUGINS_GENPACKAGES, {0x764BD5A7, 0x1F01, 0x4576, {0x89, 0xB0, 0x81, 0x95, 0x7A, 0xC0, 0x78, 0xD1}}, 0x00F},
};

tPLUGINMANAGERHOOKS s_ManagerHooks{};
// Ids when no store is open (a tree that lives only in memory).
int32_t s_MemoryNextId = kFirstId;

// The list holds node pointers, so the item address is a pointer to a pointer. Nothing is checked:
// the node must have a child list and the index must lie within it.
tPLUGINNODE* Child(const tPLUGINNODE* node, int32_t i)
{
    return *static_cast<tPLUGINNODE**>(NkList_GetItemAddress(node->pChildren, i));
}

void FreeChildren(tPLUGINNODE* node)
{
    if (!node->pChildren)
        return;
    for (int32_t i = 0; i < node->pChildren->nCount; ++i)
        PlugInTree_Free(Child(node, i));
    NkList_Destroy(node->pChildren);
    // Cleared so that the node counts as childless and AddNode can give it a new list.
    node->pChildren = nullptr;
}

void CopyName(wchar_t* to, const wchar_t* from)
{
    // Copies at most 259 characters, and a null source gives an empty name.
    std::wcsncpy(to, from ? from : L"", 259);
    to[259] = 0;
}

tPLUGININFO FolderInfo(EPLUGINFOLDER f)
{
    tPLUGININFO info{};
    info.guid = kFolders[f].guid;
    if (kFolders[f].nameId)
        Model_LoadString(kFolders[f].nameId, info.szName, 260);
    else
        CopyName(info.szName, L"2 to 1 Transforms");
    info.dwFlags = kFolders[f].flags;
    return info;
}

// Creates the default folders from first to last (each under its parent); a folder whose parent
// could not be made is not made either.
void BuildFolders(tPLUGINNODE* root, EPLUGINFOLDER first, EPLUGINFOLDER last, tPLUGINNODE** made)
{
    for (int f = first; f <= last; ++f) {
        EPLUGINFOLDER parent = kFolders[f].parent;
        // The parent is the root or a folder made earlier in this same call, so the range must
        // start at or before the parent of each folder in it.
        tPLUGINNODE* p = parent == PLUGINFOLDER_COUNT ? root : made[parent];
        tPLUGININFO info = FolderInfo(static_cast<EPLUGINFOLDER>(f));
        made[f] = p ? PlugInTree_AddNumberedNode(p, &info) : nullptr;
    }
}

// The counterpart of BuildFolders for a loaded tree. A folder that is no longer there gives null,
// and since AddNode refuses a null parent, nothing is filed for it and it is not made again.
void FindFolders(tPLUGINNODE* root, EPLUGINFOLDER first, EPLUGINFOLDER last, tPLUGINNODE** made)
{
    for (int f = first; f <= last; ++f)
        made[f] = PlugInTree_FindFolder(root, static_cast<EPLUGINFOLDER>(f));
}

HNKMETRIC Store()
{
    return PlugInStore_Get();
}

NKRESULT ReadBinary(int32_t n, void* buffer, int32_t bytes)
{
    int32_t size = 0;
    NKRESULT hr = NkGetMetricBinaryEx(Store(), n, buffer, bytes, &size);
    if (NK_FAILED(hr))
        return hr;
    // The size must match exactly: a guid slot that holds 4 bytes means the numbering and the data
    // are out of step.
    return size == bytes ? NK_S_OK : kBadTree;
}

NKRESULT ReadNumber(int32_t n, int32_t* value)
{
    // NkGetMetric hands back a bare value with no sign of failure, so the existence of a number is
    // tested first.
    NKRESULT hr = NkDoesMetricExist(Store(), n, NKMETRIC_NUMBER);
    if (NK_FAILED(hr))
        return hr;
    *value = NkGetMetric(Store(), n);
    return NK_S_OK;
}

// Calls fn with every stored package.
template <typename F>
void ForEachPackage(F fn)
{
    INkFXPackageEnum* e = nullptr;
    if (FAILED(FXPackage_CreateEnumerator(&e)) || !e)
        return;
    tFXPACKAGEINFO item;
    while (e->Next(1, &item, nullptr) == S_OK)
        fn(item);
    e->Release();
}

// A package's tree node: its id and name, flags 0x80 (and 0x1 for a video package).
tPLUGININFO PackageInfo(const tFXPACKAGEINFO& p, bool video)
{
    tPLUGININFO info{};
    info.guid = p.clsid;
    CopyName(info.szName, p.szName);
    info.dwFlags = PIF_PACKAGE | (video ? uint32_t{PIF_VIDEO} : 0u);
    return info;
}

// Shared by the whole recursion: counter is the number of the next metric to read, and nodes
// counts the records met so far, skipped ones included.
struct tLOADSTATE {
    int32_t counter;
    int nodes;
};

// Matches a stored leaf with what is installed now. Missing is set when its package or list entry
// is gone, and LoadNode then leaves the node out. Otherwise a plug-in gets its source pointer,
// which leads into the enumerated lists and holds only as long as they do.
void SyncWithList(tPLUGININFO* info, bool* missing)
{
    if (info->dwFlags & PIF_PACKAGE) {
        *missing = !PlugInInfo_CheckPackage(info);
        return;
    }
    void* entry = PlugInTree_FindEnumeratedPlugIn(info->guid, info->dwFlags & PIF_VIDEO);
    if (!entry) {
        *missing = true;
        return;
    }
    *missing = false;
    info->pSource = entry;
    if (!(info->dwFlags & PIF_VIDEO)) {
        // An audio name is taken from the list on every load, without the brand, and PIF_BRANDED
        // records that a brand was removed. That is why SaveNode writes no name for such nodes.
        const wchar_t* rest = nullptr;
        auto* node = static_cast<tNKPLUGINLISTNODE*>(entry);
        if (PlugInName_StripBrand(node->szName, &rest) == 0)
            info->dwFlags |= PIF_BRANDED;
        CopyName(info->szName, rest);
        return;
    }
    auto* v = static_cast<tVIDEOPLUGINENTRY*>(entry);
    // A video node keeps its stored name unless its list entry is flagged as renamed.
    if (!(info->dwFlags & (PIF_FOLDER | PIF_FIXED | PIF_PACKAGE)) && (v->dwFlags & VIDEOPLUGINF_RENAMED)) {
        CopyName(info->szName, v->szName);
        v->dwFlags &= ~VIDEOPLUGINF_RENAMED;
    }
}

// Reads one node's record into node (null: a skipped subtree, read to keep the numbers in step).
NKRESULT LoadNode(tPLUGINNODE* node, tLOADSTATE* s, int depth)
{
    // The root is at depth 0, so depth 32 is still read and depth 33 ends the load.
    if (depth > kMaxDepth || ++s->nodes > kMaxNodes)
        return kBadTree;
    int32_t id = 0;
    NKRESULT hr = ReadBinary(s->counter++, &id, 4);
    if (NK_FAILED(hr))
        return hr;
    if (node)
        node->nId = id;
    int32_t count = 0;
    hr = ReadNumber(s->counter++, &count);
    if (NK_FAILED(hr))
        return hr;
    if (count < 0 || count > kMaxChildren)
        return kBadTree;
    // Each child takes three metrics (guid, name, flags), followed by its own record of id, count
    // and children. For a root with two leaves, the root uses offsets 0 and 1, the first leaf 2 to
    // 6, and the second starts at 7.
    for (int32_t i = 0; i < count; ++i) {
        tPLUGININFO info{};
        NKRESULT r = ReadBinary(s->counter++, &info.guid, 16);
        // An absent name is accepted because SaveNode leaves the slot of an audio plug-in
        // unwritten.
        NKRESULT n = NkGetMetricStringEx(Store(), s->counter++, info.szName, 260, nullptr, NKMETRIC_ABSENTOK);
        int32_t flags = 0;
        NKRESULT f = ReadNumber(s->counter++, &flags);
        if (NK_FAILED(r) || NK_FAILED(n) || NK_FAILED(f))
            return NK_FAILED(r) ? r : NK_FAILED(n) ? n : f;
        info.szName[259] = 0;
        // PIF_BRANDED is worked out afresh by SyncWithList, and the mark and partial bits describe
        // a tree in memory, so none of them is taken from the store.
        info.dwFlags = static_cast<uint32_t>(flags) & ~(PIF_BRANDED | PIF_MARK | PIF_PARTIAL);
        bool missing = false;
        if (!(info.dwFlags & PIF_FOLDER))
            SyncWithList(&info, &missing);
        tPLUGINNODE* child = nullptr;
        // Added without a new number, since the stored id is read by the LoadNode call below. A
        // missing leaf, or a child of a skipped node, passes null there, and its metrics are still
        // consumed.
        if (node && !missing)
            child = PlugInTree_AddNode(node, &info, 0);
        hr = LoadNode(child, s, depth + 1);
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

// Writes the record that LoadNode reads: id, count, then guid, name, flags and the nested record
// of each child. The root's own name and flags are not stored; CreatePlugInTree sets them anew.
NKRESULT SaveNode(const tPLUGINNODE* node, int32_t* counter)
{
    HNKMETRIC store = Store();
    NKRESULT hr = NkSetMetricBinary(store, (*counter)++, &node->nId, 4);
    int32_t count = PlugInTree_GetChildCount(node);
    // Results are combined with OR so that one test afterwards catches a failure of any of the
    // writes. The combined value may therefore blend several codes.
    hr |= NkSetMetric(store, (*counter)++, count);
    if (NK_FAILED(hr))
        return hr;
    for (int32_t i = 0; i < count; ++i) {
        const tPLUGINNODE* c = Child(node, i);
        hr |= NkSetMetricBinary(store, (*counter)++, &c->info.guid, 16);
        // The slot is used up even when no name is written. Otherwise every later number would
        // shift against what LoadNode expects.
        int32_t nameSlot = (*counter)++;
        if (c->info.dwFlags & (PIF_VIDEO | PIF_FOLDER | PIF_PACKAGE))
            hr |= NkSetMetricString(store, nameSlot, c->info.szName);
        hr |= NkSetMetric(store, (*counter)++, static_cast<int32_t>(c->info.dwFlags & ~(PIF_MARK | PIF_PARTIAL)));
        if (NK_FAILED(hr))
            return hr;
        hr = SaveNode(c, counter);
        if (NK_FAILED(hr))
            return hr;
    }
    return hr;
}

// A node counts as part of its own subtree, so the move checks also refuse a folder dropped onto
// itself.
bool InSubtree(const tPLUGINNODE* subtree, const tPLUGINNODE* node)
{
    if (subtree == node)
        return true;
    for (int32_t i = 0, n = PlugInTree_GetChildCount(subtree); i < n; ++i)
        if (InSubtree(Child(subtree, i), node))
            return true;
    return false;
}

void DeleteFromParent(tPLUGINNODE* parent, const tPLUGINNODE* node)
{
    // Runs from the end so that a deletion does not shift the entries still to be visited. The
    // node itself is not freed here; the callers do that or hand its contents on first.
    for (int32_t i = PlugInTree_GetChildCount(parent) - 1; i >= 0; --i)
        if (Child(parent, i) == node)
            NkList_DeleteList(parent->pChildren, i, 1, 0);
}

bool KeysForceRebuild()
{
    // The high bit of GetAsyncKeyState tells that a key is down at this moment. Both Shift and
    // Ctrl must be held.
    return (GetAsyncKeyState(VK_SHIFT) & 0x8000) && (GetAsyncKeyState(VK_CONTROL) & 0x8000);
}

} // namespace

const GUID& PlugInTree_FolderGuid(EPLUGINFOLDER folder)
{
    return kFolders[folder].guid;
}

tPLUGINNODE* PlugInTree_FindFolder(tPLUGINNODE* subtree, EPLUGINFOLDER folder)
{
    return folder >= 0 && folder < PLUGINFOLDER_COUNT ? PlugInTree_FindNodeByGuid(subtree, kFolders[folder].guid) : nullptr;
}

void PlugInManager_SetHooks(const tPLUGINMANAGERHOOKS* hooks)
{
    // The table is copied, so the caller's structure need not outlive the call. Null removes all
    // hooks.
    s_ManagerHooks = hooks ? *hooks : tPLUGINMANAGERHOOKS{};
}

void PlugInManager_RefreshIfOpen()
{
    if (s_ManagerHooks.pfnRefresh)
        s_ManagerHooks.pfnRefresh();
}

NKRESULT PlugInTree_NextNodeId(int32_t* id)
{
    HNKMETRIC store = Store();
    // Without a store the numbers count up in memory and start from 4096 again in the next run.
    if (!store) {
        *id = s_MemoryNextId++;
        return NK_S_OK;
    }
    int32_t next = kFirstId;
    int32_t stored = 0;
    if (NkGetMetricBinary(store, PLUGINSTORE_NEXTID, &stored, 4) == 4)
        next = stored;
    *id = next;
    // The id is handed out first and its successor stored: an empty store gives 4096 and then
    // holds 4097. If that write fails the call fails, and AddNode discards its node instead of
    // using a number that could be issued twice.
    ++next;
    return NkSetMetricBinary(store, PLUGINSTORE_NEXTID, &next, 4);
}

int PlugInTree_IsStoredTreeCurrent()
{
    HNKMETRIC store = Store();
    // A store without the flag reads as not valid, so a new store and one written under another
    // tree version both lead to a rebuild.
    return store && NkGetMetricBool(store, PLUGINSTORE_TREEVALID, FALSE) &&
           NkGetMetric(store, PLUGINSTORE_TREEVERSION) == PLUGINTREE_VERSION;
}

// Returns a tree that the caller owns and frees with PlugInTree_Free, or null when the root cannot
// be allocated.
tPLUGINNODE* CreatePlugInTree(int rebuild)
{
    // The hook runs before the store is read, so that a tree it saves is the one loaded below.
    if (s_ManagerHooks.pfnSaveTree)
        s_ManagerHooks.pfnSaveTree();
    // Filing against lists that were never built would drop every plug-in from the stored tree.
    EnumeratePlugInsAtStartup();
    auto* root = static_cast<tPLUGINNODE*>(Mem_Alloc(sizeof(tPLUGINNODE)));
    if (!root)
        return nullptr;
    std::memset(root, 0, sizeof(*root));
    Model_LoadString(IDS_PLUGINS_ROOT, root->info.szName, 260);
    root->info.dwFlags = PIF_FOLDER | PIF_FIXED;
    if (!PlugInTree_IsStoredTreeCurrent() || rebuild || KeysForceRebuild()) {
        PlugInTree_AddAudioPlugIns(root, 0);
        PlugInTree_AddVideoPlugIns(root, 0);
        // The result is not needed: without a store the save fails, and the tree is still returned
        // for use in memory.
        SavePlugInTree(root);
        return root;
    }
    // Plug-ins added to a loaded tree are not saved here; they reach the store with the caller's
    // next save. After a failed load the nodes read so far are kept, and the partial mark makes
    // SavePlugInTree refuse to replace the stored tree with a fragment.
    if (NK_SUCCEEDED(LoadPlugInTree(root)))
        PlugInTree_AddNewPlugIns(root);
    else
        root->info.dwFlags |= PIF_PARTIAL;
    return root;
}

NKRESULT SavePlugInTree(tPLUGINNODE* root)
{
    if (!root)
        return kPointer;
    if (root->info.dwFlags & PIF_PARTIAL)
        return kFail;
    HNKMETRIC store = Store();
    if (!store)
        return kFail;
    int32_t counter = PLUGINSTORE_TREEFIRST;
    NKRESULT hr = SaveNode(root, &counter);
    if (NK_FAILED(hr))
        return hr;
    // The valid flag and the version are written after the last node, so a first save that breaks
    // off does not mark its remains as a usable tree.
    NkSetMetricBool(store, PLUGINSTORE_TREEVALID, TRUE);
    NkSetMetric(store, PLUGINSTORE_TREEVERSION, PLUGINTREE_VERSION);
    return hr;
}

NKRESULT LoadPlugInTree(tPLUGINNODE* root)
{
    if (!root)
        return kPointer;
    if (!Store())
        return kFail;
    // Nodes are appended to the given root, which should be empty. On failure those already read
    // stay in it.
    tLOADSTATE s{PLUGINSTORE_TREEFIRST, 0};
    return LoadNode(root, &s, 0);
}

NKRESULT PlugInTree_Free(tPLUGINNODE* node)
{
    if (!node)
        return kPointer;
    // Frees the whole subtree but does not take the node out of its parent's list; RemoveNode does
    // both.
    FreeChildren(node);
    Mem_Free(node);
    return NK_S_OK;
}

// Appends a node with a copy of info. A null parent gives null, which lets the filing functions
// pass a folder that does not exist without a test of their own. With numbered 0 the id stays 0
// until the caller sets it.
tPLUGINNODE* PlugInTree_AddNode(tPLUGINNODE* parent, const tPLUGININFO* info, int numbered)
{
    if (!parent)
        return nullptr;
    // The child list is created with the first child, so a leaf has a null pChildren and
    // GetChildCount treats that as 0.
    if (!parent->pChildren && NkList_CreateExZ(&parent->pChildren, 4, 8, 8, 0, 0, nullptr, nullptr) < 0)
        return nullptr;
    auto* node = static_cast<tPLUGINNODE*>(Mem_Alloc(sizeof(tPLUGINNODE)));
    if (!node)
        return nullptr;
    std::memset(node, 0, sizeof(*node));
    if (info)
        node->info = *info;
    node->info.szName[259] = 0;
    // The number is taken before the node is linked, so a failure here leaves nothing to undo in
    // the parent.
    if (numbered && NK_FAILED(PlugInTree_NextNodeId(&node->nId))) {
        Mem_Free(node);
        return nullptr;
    }
    if (NkList_InsertList(parent->pChildren, -1, &node, 1) < 0) {
        Mem_Free(node);
        return nullptr;
    }
    return node;
}

tPLUGINNODE* PlugInTree_AddNumberedNode(tPLUGINNODE* parent, const tPLUGININFO* info)
{
    return PlugInTree_AddNode(parent, info, 1);
}

NKRESULT PlugInTree_GetNodeInfo(const tPLUGINNODE* node, tPLUGININFO* info)
{
    if (!node || !info)
        return kPointer;
    *info = node->info;
    return NK_S_OK;
}

NKRESULT PlugInTree_SetNodeInfo(tPLUGINNODE* node, const tPLUGININFO* info)
{
    if (!node || !info)
        return kPointer;
    node->info = *info;
    node->info.szName[259] = 0;
    return NK_S_OK;
}

int32_t PlugInTree_GetChildCount(const tPLUGINNODE* node)
{
    // Null gives -1 and not 0. The loops that count up to this value simply do not run in either
    // case.
    if (!node)
        return -1;
    return node->pChildren ? node->pChildren->nCount : 0;
}

tPLUGINNODE* PlugInTree_GetChild(const tPLUGINNODE* node, int32_t index)
{
    if (!node || index < 0 || index >= PlugInTree_GetChildCount(node))
        return nullptr;
    return Child(node, index);
}

NKRESULT PlugInTree_GetNodeId(const tPLUGINNODE* node, int32_t* id)
{
    if (!node || !id)
        return kInvalid;
    *id = node->nId;
    return NK_S_OK;
}

tPLUGINNODE* PlugInTree_GetRoot(tPLUGINNODE* node)
{
    return node;
}

namespace {
// Visits the node itself, then its children in list order, each with its whole subtree, and stops
// at the first match. A plug-in filed in several folders has several nodes with one guid, so
// callers that mean a certain folder pass that folder as the subtree.
template <class F>
tPLUGINNODE* FindFirst(tPLUGINNODE* node, F match)
{
    if (!node)
        return nullptr;
    if (match(node))
        return node;
    for (int32_t i = 0, n = PlugInTree_GetChildCount(node); i < n; ++i)
        if (tPLUGINNODE* f = FindFirst(Child(node, i), match))
            return f;
    return nullptr;
}
} // namespace

tPLUGINNODE* PlugInTree_FindNodeByGuid(tPLUGINNODE* subtree, const GUID& guid)
{
    return FindFirst(subtree, [&](tPLUGINNODE* n) { return n->info.guid == guid; });
}

tPLUGINNODE* PlugInTree_FindNodeByInfo(tPLUGINNODE* subtree, const tPLUGININFO* info)
{
    return info ? PlugInTree_FindNodeByGuid(subtree, info->guid) : nullptr;
}

tPLUGINNODE* PlugInTree_FindNodeById(tPLUGINNODE* subtree, int32_t id)
{
    return FindFirst(subtree, [&](tPLUGINNODE* n) { return n->nId == id; });
}

tPLUGINNODE* PlugInTree_FindNodeByName(tPLUGINNODE* subtree, const wchar_t* name, int ignoreCase)
{
    if (!name || !name[0])
        return nullptr;
    return FindFirst(subtree, [&](tPLUGINNODE* n) {
        return (ignoreCase ? _wcsicmp(n->info.szName, name) : std::wcscmp(n->info.szName, name)) == 0;
    });
}

// Compares addresses, not ids or guids, because these may repeat in the tree. The search covers
// the whole subtree, and the root itself has no parent to be found.
tPLUGINNODE* PlugInTree_FindParent(tPLUGINNODE* subtree, const tPLUGINNODE* node)
{
    return FindFirst(subtree, [&](tPLUGINNODE* n) {
        for (int32_t i = 0, c = PlugInTree_GetChildCount(n); i < c; ++i)
            if (Child(n, i) == node)
                return true;
        return false;
    });
}

int PlugInTree_HasChildNamed(const tPLUGINNODE* node, const tPLUGINNODE* folder)
{
    if (!node || !folder)
        return 0;
    for (int32_t i = 0, n = PlugInTree_GetChildCount(folder); i < n; ++i)
        if (_wcsicmp(Child(folder, i)->info.szName, node->info.szName) == 0)
            return 1;
    return 0;
}

// Looks at direct children only and ignores case. The result is 0 when the name is taken and 1
// when it is free; a null folder or name also counts as free.
int PlugInTree_FindNameInFolder(const tPLUGINNODE* folder, const wchar_t* name, GUID* guid)
{
    for (int32_t i = 0, n = folder && name ? PlugInTree_GetChildCount(folder) : 0; i < n; ++i)
        if (_wcsicmp(Child(folder, i)->info.szName, name) == 0) {
            if (guid)
                *guid = Child(folder, i)->info.guid;
            return 0;
        }
    return 1;
}

int PlugInTree_IsValidName(const tPLUGINNODE* folder, const wchar_t* name, const GUID& guid)
{
    if (!name || std::wcspbrk(name, L"\\\n:;"))
        return 0;
    GUID other = GUID_NULL;
    // A taken name is still accepted when its holder has the given guid, so an item can keep its
    // own name or change just the case, as from "Blur" to "blur".
    return PlugInTree_FindNameInFolder(folder, name, &other) != 0 || other == guid ? 1 : 0;
}

void PlugInTree_NewFolderName(const tPLUGINNODE* folder, wchar_t* name, int capacity)
{
    wchar_t base[64];
    Model_LoadString(IDS_PLUGINS_NEWFOLDER, base, 64);
    NkPrintFN(name, capacity, L"%s", base);
    // Tries the plain base name first, then appends (2), (3) and so on until no child of the
    // folder has that name.
    for (int k = 2; PlugInTree_FindNameInFolder(folder, name, nullptr) == 0 && k < kMaxChildren + 2; ++k)
        NkPrintFN(name, capacity, L"%s (%d)", base, k);
}

NKRESULT PlugInTree_RemoveNode(tPLUGINNODE* root, tPLUGINNODE* node)
{
    // The root cannot be removed: it has no parent and belongs to whoever created the tree.
    tPLUGINNODE* parent = node == root ? nullptr : PlugInTree_FindParent(root, node);
    if (!parent)
        return kFail;
    DeleteFromParent(parent, node);
    PlugInTree_Free(node);
    return NK_S_OK;
}

// Climbs from the node towards the root and gives the guid of the nearest folder that has one,
// beginning with the node itself. Folders without a guid are passed over, so an item in such a
// folder below the video effects still belongs to the video effects. GUID_NULL means none was
// found below the root.
void PlugInTree_GetFamilyGuid(tPLUGINNODE* root, tPLUGINNODE* node, GUID* guid)
{
    *guid = GUID_NULL;
    for (tPLUGINNODE* n = node; n && n != root; n = PlugInTree_FindParent(root, n))
        if ((n->info.dwFlags & PIF_FOLDER) && n->info.guid != GUID_NULL) {
            *guid = n->info.guid;
            return;
        }
}

int PlugInTree_CanMoveInto(tPLUGINNODE* root, tPLUGINNODE* folder, tPLUGINNODE* node)
{
    if (!folder || !node || !(folder->info.dwFlags & PIF_ORGANISABLE) || (node->info.dwFlags & PIF_FIXED))
        return 0;
    GUID a, b;
    PlugInTree_GetFamilyGuid(root, folder, &a);
    PlugInTree_GetFamilyGuid(root, node, &b);
    // Items move only within one family, so a transition cannot end up among the generators. A
    // move into the present parent is refused as it would change nothing.
    if (a != b || PlugInTree_FindParent(root, node) == folder)
        return 0;
    return InSubtree(node, folder) ? 0 : 1;
}

NKRESULT PlugInTree_MoveNode(tPLUGINNODE* root, tPLUGINNODE* folder, tPLUGINNODE* node)
{
    tPLUGINNODE* parent = node == root ? nullptr : PlugInTree_FindParent(root, node);
    if (!parent)
        return kFail;
    // A folder moved into its own subtree would be cut off from the root together with everything
    // in it.
    if (!folder || InSubtree(node, folder))
        return kInvalid;
    // The new place is made first, so a node that cannot be appended stays where it was.
    tPLUGINNODE* moved = PlugInTree_AddNode(folder, &node->info, 0);
    if (!moved)
        return kNoMemory;
    // The id and the child list pass to the new node, so stored ids stay the same, but the address
    // changes: a pointer to the old node must not be used after the move.
    moved->nId = node->nId;
    moved->pChildren = node->pChildren;
    node->pChildren = nullptr;
    DeleteFromParent(parent, node);
    // Only the emptied shell is freed. The children belong to the moved node now.
    Mem_Free(node);
    return NK_S_OK;
}

// A folder may go only when it holds nothing but deletable folders, at every depth. A single
// plug-in or package inside has no PIF_FOLDER and so keeps all the folders above it.
int PlugInTree_CanDeleteFolder(const tPLUGINNODE* node)
{
    if (!node || !(node->info.dwFlags & PIF_FOLDER) || (node->info.dwFlags & PIF_FIXED))
        return 0;
    for (int32_t i = 0, n = PlugInTree_GetChildCount(node); i < n; ++i)
        if (!PlugInTree_CanDeleteFolder(Child(node, i)))
            return 0;
    return 1;
}

void PlugInTree_RenameAllByGuid(tPLUGINNODE* subtree, const GUID& guid, const wchar_t* name)
{
    if (!subtree)
        return;
    if (subtree->info.guid == guid) {
        const wchar_t* rest = name;
        // Branded nodes hold their name without the brand, so "Zarn Echo" is stored in them as
        // "Echo". Other nodes with the guid take the name as given.
        if (subtree->info.dwFlags & PIF_BRANDED)
            PlugInName_StripBrand(name, &rest);
        CopyName(subtree->info.szName, rest);
        return;
    }
    for (int32_t i = 0, n = PlugInTree_GetChildCount(subtree); i < n; ++i)
        PlugInTree_RenameAllByGuid(Child(subtree, i), guid, name);
}

NKRESULT PlugInTree_RenameNode(tPLUGINNODE* root, tPLUGINNODE* node, const wchar_t* name)
{
    if (!node || !name)
        return kInvalid;
    // A name made of nothing but blanks is refused before anything is changed.
    const wchar_t* p = name;
    while (*p && std::iswspace(*p))
        ++p;
    if (!*p)
        return kInvalid;
    wchar_t full[260];
    CopyName(full, name);
    // A branded node shows its name without the brand, so a user who edits it types "Echo". The
    // brand is put back here because the library and the enumerated list keep the full "Zarn
    // Echo".
    if ((node->info.dwFlags & PIF_BRANDED) && std::wcsncmp(full, kPlugInBrand, 4) != 0) {
        wchar_t branded[260];
        std::swprintf(branded, 260, L"%ls %ls", kPlugInBrand, full);
        CopyName(full, branded);
    }
    // A folder is renamed on its own and not by guid, since folders without a guid would all match
    // one another.
    if (node->info.dwFlags & PIF_FOLDER) {
        CopyName(node->info.szName, full);
        return NK_S_OK;
    }
    bool video = node->info.dwFlags & PIF_VIDEO;
    bool package = node->info.dwFlags & PIF_PACKAGE;
    if (!package && !video) {
        // The library comes first: if it refuses the new name, neither the tree nor the list has
        // changed yet.
        NKRESULT hr = NkPlugIn_Rename(&node->info.guid, full);
        if (NK_FAILED(hr))
            return hr;
    }
    GUID guid = node->info.guid;
    // Each folder that holds the plug-in has its own node, so the whole tree is searched and not
    // just the given node renamed.
    PlugInTree_RenameAllByGuid(root, guid, full);
    if (video && !package)
        PlugInTree_SetVideoPlugInName(full, guid);
    if (video || package)
        return NK_S_OK;
    PlugInLists_SetAudioName(guid, full);
    return NK_S_OK;
}

// Copies the node and everything below it, with a new id for each copy. The parent must lie
// outside the copied subtree, because the copy is appended before the children are counted. After
// a failure the part already copied stays under the parent.
NKRESULT PlugInTree_CopySubtree(tPLUGINNODE* parent, const tPLUGINNODE* node)
{
    if (!parent || !node)
        return kPointer;
    tPLUGINNODE* copy = PlugInTree_AddNumberedNode(parent, &node->info);
    if (!copy)
        return kNoMemory;
    for (int32_t i = 0, n = PlugInTree_GetChildCount(node); i < n; ++i) {
        NKRESULT hr = PlugInTree_CopySubtree(copy, Child(node, i));
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

void PlugInTree_MarkNode(tPLUGINNODE* node)
{
    if (node)
        node->info.dwFlags |= PIF_MARK;
}

tPLUGINNODE* PlugInTree_FindMarkedNode(tPLUGINNODE* subtree)
{
    return FindFirst(subtree, [](tPLUGINNODE* n) { return (n->info.dwFlags & PIF_MARK) != 0; });
}

void PlugInTree_ClearMarks(tPLUGINNODE* subtree)
{
    if (!subtree)
        return;
    subtree->info.dwFlags &= ~PIF_MARK;
    for (int32_t i = 0, n = PlugInTree_GetChildCount(subtree); i < n; ++i)
        PlugInTree_ClearMarks(Child(subtree, i));
}

// Files the enumerated audio plug-ins and the audio packages. With refresh 0 the default folders
// are created first; with refresh set the existing ones are looked up and only newcomers are
// added. A branded plug-in that is automatable and supports surround gets four nodes: in the
// folder of all, the maker's, the automatable and the surround one.
void PlugInTree_AddAudioPlugIns(tPLUGINNODE* root, int refresh)
{
    tPLUGINNODE* f[PLUGINFOLDER_COUNT] = {};
    if (refresh)
        FindFolders(root, PLUGINFOLDER_FXPACKAGES, PLUGINFOLDER_ALL, f);
    else
        BuildFolders(root, PLUGINFOLDER_AUDIO, PLUGINFOLDER_ALL, f);
    for (const tNKPLUGINLISTNODE* n = PlugInLists_GetAudio(); n; n = n->pNext) {
        if (n->nKind != NKPLUGINKIND_PLUGIN || (n->dwFlags & NKPLUGINF_NOTREE))
            continue;
        tPLUGININFO info{};
        info.guid = n->clsid;
        const wchar_t* rest = nullptr;
        if (PlugInName_StripBrand(n->szName, &rest) == 0)
            info.dwFlags |= PIF_BRANDED;
        CopyName(info.szName, rest);
        if (n->dwFlags & NKPLUGINF_AUTOMATABLE)
            info.dwFlags |= PIF_AUTOMATABLE;
        info.pSource = const_cast<tNKPLUGINLISTNODE*>(n);
        // The folder of all plug-ins serves as the record of what was filed before. One that is in
        // it is skipped entirely, so a node the user removed from another folder does not come
        // back.
        if (refresh && PlugInTree_FindNodeByGuid(f[PLUGINFOLDER_ALL], info.guid))
            continue;
        PlugInTree_AddNumberedNode(f[PLUGINFOLDER_ALL], &info);
        // The maker's folder holds the plug-ins of its brand and those built into the program.
        const bool maker = (info.dwFlags & PIF_BRANDED) || (n->dwFlags & NKPLUGINF_BUILTIN);
        PlugInTree_AddNumberedNode(f[maker ? PLUGINFOLDER_MAKER : PLUGINFOLDER_THIRDPARTY], &info);
        if (n->dwFlags & NKPLUGINF_AUTOMATABLE)
            PlugInTree_AddNumberedNode(f[PLUGINFOLDER_AUTOMATABLE], &info);
        if (n->dwFlags & NKPLUGINF_TRACKFX)
            PlugInTree_AddNumberedNode(f[PLUGINFOLDER_TRACKOPTIMIZED], &info);
        if (n->dwFlags & NKPLUGINF_SURROUND)
            PlugInTree_AddNumberedNode(f[PLUGINFOLDER_SURROUND], &info);
    }
    ForEachPackage([&](const tFXPACKAGEINFO& p) {
        // Kinds outside the audio range are left to AddVideoPlugIns.
        if (p.nKind < 0 || p.nKind > NKFXPKG_AUDIO || !f[PLUGINFOLDER_FXPACKAGES])
            return;
        if (refresh && PlugInTree_FindNodeByGuid(f[PLUGINFOLDER_FXPACKAGES], p.clsid))
            return;
        tPLUGININFO info = PackageInfo(p, false);
        PlugInTree_AddNumberedNode(f[PLUGINFOLDER_FXPACKAGES], &info);
    });
}

void PlugInTree_AddVideoPlugIns(tPLUGINNODE* root, int refresh)
{
    tPLUGINNODE* f[PLUGINFOLDER_COUNT] = {};
    // The search starts below the video folder itself, as nothing is filed directly in that one.
    if (refresh)
        FindFolders(root, PLUGINFOLDER_VIDEOFX, PLUGINFOLDER_GENPACKAGES, f);
    else
        BuildFolders(root, PLUGINFOLDER_VIDEO, PLUGINFOLDER_GENPACKAGES, f);
    for (int32_t i = 0, n = PlugInLists_GetVideoCount(); i < n; ++i) {
        tVIDEOPLUGINENTRY* e = PlugInLists_GetVideo(i);
        tPLUGINNODE* target = nullptr;
        switch (e->nKind) {
        case VPKIND_EFFECT: case VPKIND_EFFECT2: case VPKIND_EFFECT3: target = f[PLUGINFOLDER_VIDEOFX]; break;
        case VPKIND_TWOTOONE: target = f[PLUGINFOLDER_TWOTOONE]; break;
        case VPKIND_TRANSITION: target = f[PLUGINFOLDER_TRANSITIONS]; break;
        case VPKIND_GENERATOR: target = f[PLUGINFOLDER_GENERATORS]; break;
        // An entry of another kind gets no node at all, though it stays in the enumerated list.
        default: continue;
        }
        tPLUGININFO info{};
        info.dwFlags = PIF_VIDEO;
        info.guid = e->clsid;
        CopyName(info.szName, e->szName);
        info.pSource = e;
        // The search includes the subfolders of the target, so a plug-in that was moved into one
        // of them is not filed a second time.
        if (refresh && PlugInTree_FindNodeByGuid(target, info.guid))
            continue;
        PlugInTree_AddNumberedNode(target, &info);
    }
    ForEachPackage([&](const tFXPACKAGEINFO& p) {
        tPLUGINNODE* target = p.nKind == NKFXPKG_VIDEOFX      ? f[PLUGINFOLDER_FILTERPACKAGES]
                              : p.nKind == NKFXPKG_TRANSITION ? f[PLUGINFOLDER_TRANSPACKAGES]
                              : p.nKind == NKFXPKG_GENERATOR  ? f[PLUGINFOLDER_GENPACKAGES]
                                                              : nullptr;
        if (!target || (refresh && PlugInTree_FindNodeByGuid(target, p.clsid)))
            return;
        tPLUGININFO info = PackageInfo(p, true);
        PlugInTree_AddNumberedNode(target, &info);
    });
}

int PlugInInfo_CheckPackage(tPLUGININFO* info)
{
    if (!info || !(info->dwFlags & PIF_PACKAGE))
        return 0;
    uint32_t id[4];
    // The lookup takes the id as four 32-bit values, so the 16 bytes of the guid are copied over
    // unchanged.
    std::memcpy(id, &info->guid, sizeof(id));
    tFXPACKAGEINFO stored;
    const int found = NK_SUCCEEDED(FXPackage_GetPackageInfo(id[0], id[1], id[2], id[3], &stored)) ? 1 : 0;
    // PIF_MISSING is updated both ways, so the same node can be checked again after its package
    // has been added or removed.
    if (found)
        info->dwFlags &= ~PIF_MISSING;
    else
        info->dwFlags |= PIF_MISSING;
    return found;
}

void PlugInTree_AddNewPlugIns(tPLUGINNODE* root)
{
    PlugInTree_AddAudioPlugIns(root, 1);
    PlugInTree_AddVideoPlugIns(root, 1);
}

namespace {

void (*s_SurroundHook)(const GUID&, bool) = nullptr;

} // namespace

void PlugInTree_SetSurroundHook(void (*fn)(const GUID& clsid, bool surround))
{
    s_SurroundHook = fn;
}

int PlugInTree_Needs51Change(tPLUGINNODE* root, const GUID& clsid, bool surround)
{
    tPLUGINNODE* folder = PlugInTree_FindFolder(root, PLUGINFOLDER_SURROUND);
    if (!folder)
        return 0;
    const bool filed = PlugInTree_FindNodeByGuid(folder, clsid) != nullptr;
    // Adding requires that the plug-in is in the folder of all plug-ins and not yet in the
    // surround folder; removing requires that it is in the surround folder. Without a surround
    // folder nothing changes.
    return surround ? !filed && PlugInTree_FindNodeByGuid(PlugInTree_FindFolder(root, PLUGINFOLDER_ALL), clsid)
                    : filed;
}

int PlugInTree_File51(tPLUGINNODE* root, const GUID& clsid, bool surround)
{
    if (!PlugInTree_Needs51Change(root, clsid, surround))
        return 0;
    tPLUGINNODE* folder = PlugInTree_FindFolder(root, PLUGINFOLDER_SURROUND);
    // Needs51Change has just found this node in the folder of all plug-ins, so the search result
    // can be used without a null test. The new node copies its info and gets its own id.
    if (surround)
        return PlugInTree_AddNumberedNode(folder, &PlugInTree_FindNodeByGuid(PlugInTree_FindFolder(root, PLUGINFOLDER_ALL),
                                                                             clsid)->info) != nullptr;
    // The node is looked up inside the surround folder, so those in the other folders stay.
    return NK_SUCCEEDED(PlugInTree_RemoveNode(root, PlugInTree_FindNodeByGuid(folder, clsid)));
}

void PlugInTree_Update51Folder(const GUID& clsid, bool surround)
{
    // Works on a tree of its own, loaded for this one change and freed at the end.
    tPLUGINNODE* root = CreatePlugInTree(0);
    if (!root)
        return;
    // Saved only when a node was added or removed. The manager is refreshed after the save, so a
    // reload from the store shows the new state.
    if (PlugInTree_File51(root, clsid, surround)) {
        SavePlugInTree(root);
        PlugInManager_RefreshIfOpen();
    }
    PlugInTree_Free(root);
    // An open chooser's own copy follows.
    if (s_SurroundHook)
        s_SurroundHook(clsid, surround);
}
