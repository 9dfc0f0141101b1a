// Plug-in folder node objects over the script objects' own copy of the plug-in folder tree, and the
// application object's folder and class-id lookups.
#include "script/app/app_common.h"
#include "script/script_hooks.h"
#include "script/script_objects.h"

#include <objbase.h>
#include <string.h>
#include <wchar.h>

#include <new>

#include "include/media.h"
#include "media/media.h"
#include "media/media_meta_readers.h"
#include "model/app_state.h"
#include "model/project.h"
#include "include/prefs.h"
#include "nkplugin.h"

#include <float.h>

namespace {

// Bits of the flags that the node information hook fills in. A node can be told as a folder only
// by kInfoFolder, so it is tested before a node is treated as a plug-in.
constexpr uint32_t kInfoVideo = 0x1;
constexpr uint32_t kInfoFolder = 0x2;
constexpr int32_t kKindMediaGenerator = 11;

// A copy of the hooks given to ScriptObjects_SetPlugInHooks. Any single entry may be null, so each
// use tests its entry first.
tSCRIPTPLUGINHOOKS g_hooks = {};
bool g_hooked = false;
// Owned here: made by Tree and given back through pfnFreeTree when the hooks are replaced.
void* g_tree = nullptr;
// Counts the trees made: a node object of an older tree reports its node missing, never follows it.
uint32_t g_treeGeneration = 1;

// Makes the tree on first need. When the hook yields null nothing is remembered, so the next call
// tries again.
void* Tree()
{
    if (!g_tree && g_hooked && g_hooks.pfnCreateTree)
        g_tree = g_hooks.pfnCreateTree();
    return g_tree;
}

// Wraps a bare pointer into g_tree, which it neither owns nor keeps alive. The generation taken at
// construction tells whether the pointer may still be used, so handlers get the node through Node
// and stop on null.
class CScriptPlugInNode : public CDispatchObject {
public:
    static const tDISPCLASS kClass;
    CScriptPlugInNode(IScriptOwner* owner, int32_t kind, void* node)
        : CDispatchObject(&kClass, owner), m_kind(kind), m_node(node), m_generation(g_treeGeneration)
    {
    }
    // An object made in generation 1 returns null once the hooks were replaced and the count went
    // to 2. The old pointer is compared by generation only and never read.
    void* Node() const { return m_generation == g_treeGeneration ? m_node : nullptr; }
    // The presets of the node's plug-in, made on first use from its class id; null when it offers
    // none or cannot be made.
    INkPlugInPresets* Presets(const GUID& clsid)
    {
        // The flag is set before the attempt, so a plug-in that could not be created is not tried
        // again by this object. The cached result ignores later class ids, which is right as long
        // as callers pass the id of this node.
        if (!m_presetsTried) {
            m_presetsTried = true;
            // When the preference is on, the floating-point state is put back to the runtime's
            // default before plug-in code runs.
            if (g_Prefs.fResetFPUParanoia)
                _fpreset();
            void* presets = nullptr;
            if (NkPlugIn_Create(&clsid, &IID_INkPlugInPresets, &presets) >= 0)
                m_presets = static_cast<INkPlugInPresets*>(presets);
        }
        return m_presets;
    }
    // The folder kind asked for by the script; nodes found from this one are given the same kind.
    int32_t m_kind;

protected:
    ~CScriptPlugInNode() override
    {
        // Gives back the one reference that Presets obtained, if it obtained any.
        if (m_presets)
            m_presets->Release();
    }

private:
    void* m_node;
    uint32_t m_generation;
    INkPlugInPresets* m_presets = nullptr;
    bool m_presetsTried = false;
};

CScriptPlugInNode* AsNode(CDispatchObject* self)
{
    return static_cast<CScriptPlugInNode*>(self);
}

// The common answer for a node that is null or belongs to an older tree.
HRESULT NoNode(tDISPCALL& c)
{
    return c.Fail(NK_E_UNEXPECTED, L"The plug-in folder node is not available.");
}

// A new node object, or null with result 0 when none could be made (as when nothing was found).
HRESULT ReturnNode(tDISPCALL& c, IScriptOwner* owner, int32_t kind, void* node)
{
    // Not finding something is no error for a script: the call succeeds and hands back a null
    // object.
    if (!node)
        return c.ReturnObject(nullptr);
    return c.ReturnObject(new (std::nothrow) CScriptPlugInNode(owner, kind, node));
}

struct tINFO {
    GUID clsid;
    wchar_t name[260];
    uint32_t flags;
    int32_t id;
};

// Clears the whole structure first, so fields the hook leaves alone read as zero, and ends the
// name at its last character in case the hook filled the buffer completely.
NKRESULT Info(void* node, tINFO* info)
{
    memset(info, 0, sizeof *info);
    if (!g_hooks.pfnNodeInfo)
        return NK_E_FAIL;
    NKRESULT hr = g_hooks.pfnNodeInfo(node, &info->clsid, info->name, &info->flags, &info->id);
    info->name[259] = 0;
    return hr;
}

HRESULT GetChildCount(CDispatchObject* self, tDISPCALL& c)
{
    void* node = AsNode(self)->Node();
    if (!node)
        return NoNode(c);
    return c.ReturnInt32(g_hooks.pfnChildCount ? g_hooks.pfnChildCount(node) : 0);
}

// An index out of range gives a null object, not an error: with 3 children, both -1 and 3 do so.
// Without the count hook the count is 0, so the child hook is never called.
HRESULT GetChild(CDispatchObject* self, tDISPCALL& c)
{
    int32_t index = 0;
    SCRIPT_CHECK(c.Int32(0, &index));
    void* node = AsNode(self)->Node();
    if (!node)
        return NoNode(c);
    int32_t count = g_hooks.pfnChildCount ? g_hooks.pfnChildCount(node) : 0;
    void* child = index >= 0 && index < count && g_hooks.pfnChild ? g_hooks.pfnChild(node, index) : nullptr;
    return ReturnNode(c, self->Owner(), AsNode(self)->m_kind, child);
}

// The search starts at this node, not at the root of the tree, and the arguments are read before
// the node is checked.
HRESULT FindByClassId(CDispatchObject* self, tDISPCALL& c)
{
    GUID clsid;
    SCRIPT_CHECK(c.ClassId(0, &clsid));
    void* node = AsNode(self)->Node();
    if (!node)
        return NoNode(c);
    void* found = g_hooks.pfnFindByClassId ? g_hooks.pfnFindByClassId(node, &clsid) : nullptr;
    return ReturnNode(c, self->Owner(), AsNode(self)->m_kind, found);
}

HRESULT FindByName(CDispatchObject* self, tDISPCALL& c)
{
    std::wstring name;
    SCRIPT_CHECK(c.Text(0, &name));
    void* node = AsNode(self)->Node();
    if (!node)
        return NoNode(c);
    // An empty name finds nothing and is not passed to the hook.
    void* found = !name.empty() && g_hooks.pfnFindByName ? g_hooks.pfnFindByName(node, name.c_str()) : nullptr;
    return ReturnNode(c, self->Owner(), AsNode(self)->m_kind, found);
}

HRESULT GetName(CDispatchObject* self, tDISPCALL& c)
{
    void* node = AsNode(self)->Node();
    if (!node)
        return NoNode(c);
    tINFO info;
    if (NK_FAILED(Info(node, &info)))
        return c.Fail(NK_E_FAIL, L"The plug-in's information could not be read.");
    return c.ReturnText(info.name);
}

HRESULT GetClassId(CDispatchObject* self, tDISPCALL& c)
{
    void* node = AsNode(self)->Node();
    if (!node)
        return NoNode(c);
    tINFO info;
    if (NK_FAILED(Info(node, &info)))
        return NoNode(c);
    wchar_t text[40] = {};
    // The text form of a class id has 38 characters with its braces, 39 with the ending null, so
    // it fits the 40 here.
    StringFromGUID2(info.clsid, text, 40);
    return c.ReturnText(text);
}

HRESULT GetFlags(CDispatchObject* self, tDISPCALL& c)
{
    void* node = AsNode(self)->Node();
    if (!node)
        return NoNode(c);
    tINFO info;
    if (NK_FAILED(Info(node, &info)))
        return c.Fail(NK_E_FAIL, L"The plug-in's information could not be read.");
    // Widened to 64 bits so that flags with the top bit set stay positive.
    return c.ReturnInt64(info.flags);
}

// Looks in the application's pool and then in the current project's. A pool without a tree is
// skipped before any search, and with no current project only the first one counts.
bool PathInPools(const wchar_t* path)
{
    tMEDIAPOOL* app = MediaPool_GetAppPool();
    if (app && app->bTree && MediaPool_FindNode(app, path) != MediaPool_EndNode(app))
        return true;
    tMEDIAPOOL* pool = g_CurrentProject ? Project_GetMediaPool(g_CurrentProject) : nullptr;
    return pool && pool->bTree && MediaPool_FindNode(pool, path) != MediaPool_EndNode(pool);
}

// Goes from the node's information to its kind and then to a path built from the class id and an
// instance number. The path is only returned; nothing is added to a pool here.
HRESULT GetGeneratorPath(CDispatchObject* self, tDISPCALL& c)
{
    void* node = AsNode(self)->Node();
    if (!node)
        return NoNode(c);
    tINFO info;
    if (NK_FAILED(Info(node, &info)))
        return c.Fail(NK_E_FAIL, L"The plug-in's information could not be read.");
    // Flags of 1 pass; 3, a folder of video plug-ins, and 0 are both refused.
    if (!(info.flags & kInfoVideo) || (info.flags & kInfoFolder))
        return c.Fail(NK_E_UNEXPECTED, L"The node is no video plug-in.");
    // Without the hook the kind is 0, which reads the same as a plug-in that is not enumerated.
    int32_t kind = g_hooks.pfnVideoPlugInKind ? g_hooks.pfnVideoPlugInKind(&info.clsid) : 0;
    if (kind == 0)
        return c.Fail(NK_E_FAIL, L"The video plug-in is not enumerated.");
    if (kind != kKindMediaGenerator)
        return c.Fail(NK_E_UNEXPECTED, L"The plug-in is no media generator.");
    tMETADESC desc;
    memset(&desc, 0, sizeof desc);
    desc.nKind = METAKIND_GENERATOR;
    desc.gen.nIndex = -1;
    // The class id in text form is the payload of the path; only nId changes from one try to the
    // next.
    StringFromGUID2(info.clsid, desc.szPayload, METADESC_PAYLOAD_CHARS);
    wchar_t text[260];
    // Each call names a new instance: the next number that no pool holds yet.
    for (int tries = 0; tries < 100000; tries++) {
        MediaGen_NextInstanceId(nullptr, 0, nullptr, &desc.nId, 1);
        if (NK_FAILED(MetaPath_Format(&desc, 260, text)))
            return c.Fail(NK_E_FAIL, L"The generator's path could not be made.");
        // A path already in use sends the loop on to another number. The cap on tries makes the
        // call end with an error if no free one turns up.
        if (!PathInPools(text))
            return c.ReturnText(text);
    }
    return c.Fail(NK_E_FAIL, L"The generator's path could not be made.");
}

// A folder has no presets; a plug-in lists its own first, then the user's.
HRESULT GetPresetCount(CDispatchObject* self, tDISPCALL& c)
{
    void* node = AsNode(self)->Node();
    if (!node)
        return NoNode(c);
    tINFO info;
    SCRIPT_CHECK(Info(node, &info));
    if (info.flags & kInfoFolder)
        return c.ReturnInt32(0);
    INkPlugInPresets* presets = AsNode(self)->Presets(info.clsid);
    DWORD count = 0;
    // The count is set back to 0 because a failed call may have left something in it. Having no
    // presets thus reads as 0, not as an error.
    if (!presets || FAILED(presets->GetPresetCount(&count)))
        count = 0;
    return c.ReturnInt32(static_cast<int32_t>(count));
}

HRESULT GetPresetName(CDispatchObject* self, tDISPCALL& c)
{
    int32_t index = 0;
    SCRIPT_CHECK(c.Int32(0, &index));
    void* node = AsNode(self)->Node();
    if (!node)
        return NoNode(c);
    tINFO info;
    SCRIPT_CHECK(Info(node, &info));
    if (info.flags & kInfoFolder)
        return NoNode(c);
    INkPlugInPresets* presets = AsNode(self)->Presets(info.clsid);
    DWORD count = 0;
    // The order matters: the count is filled before the index is compared with it, and a negative
    // index is caught before the cast, where -1 would become 4294967295.
    if (!presets || FAILED(presets->GetPresetCount(&count)) || index < 0 || static_cast<DWORD>(index) >= count)
        return c.Fail(NK_E_UNEXPECTED, L"The plug-in has no preset with that number.");
    wchar_t name[260] = {};
    // The call is told of 259 characters, which leaves the last one of the buffer for the ending
    // null.
    if (FAILED(presets->GetPresetName(static_cast<DWORD>(index), name, 259)))
        return c.Fail(NK_E_FAIL, L"The preset's name could not be read.");
    name[259] = 0;
    return c.ReturnText(name);
}

// The rows end with one of nulls, which has to stay last.
const tDISPMEMBER kNodeMembers[] = {
    {L"GetChildCount", 3, GetChildCount, nullptr},
    {L"GetChild", 4, GetChild, nullptr},
    {L"FindByClassId", 5, FindByClassId, nullptr},
    {L"FindByName", 6, FindByName, nullptr},
    {L"GetName", 7, GetName, nullptr},
    {L"GetClassId", 8, GetClassId, nullptr},
    {L"GetFlags", 9, GetFlags, nullptr},
    {L"GetGeneratorPath", 10, GetGeneratorPath, nullptr},
    {L"GetPresetCount", 11, GetPresetCount, nullptr},
    {L"GetPresetName", 12, GetPresetName, nullptr},
    {nullptr, 0, nullptr, nullptr},
};
const tDISPMEMBER* const kNodeTables[] = {kNodeMembers, nullptr};

// The folder of a kind, found again from the tree's root.
void* Folder(int32_t kind)
{
    // Asking for the root may create the tree. The folder pointer belongs to that tree, so callers
    // wrap or search it at once and do not store it.
    void* root = Tree();
    if (!root || !g_hooks.pfnFindFolder)
        return nullptr;
    return g_hooks.pfnFindFolder(root, kind);
}

// Returns an object even when the folder was not found. That object holds a null node, so its own
// methods report the node as missing.
HRESULT GetPlugInFolder(CDispatchObject* self, tDISPCALL& c)
{
    int32_t kind = 0;
    SCRIPT_CHECK(c.Int32(0, &kind));
    CScriptPlugInNode* node = new (std::nothrow) CScriptPlugInNode(self->Owner(), kind, Folder(kind));
    if (!node)
        return E_OUTOFMEMORY;
    return c.ReturnObject(node);
}

HRESULT FindPlugInNode(CDispatchObject* self, tDISPCALL& c)
{
    int32_t kind = 0;
    GUID clsid;
    SCRIPT_CHECK(c.Int32(0, &kind));
    SCRIPT_CHECK(c.ClassId(1, &clsid));
    void* folder = Folder(kind);
    // A missing folder is an error here, while a class id not found within the folder gives a null
    // object.
    if (!folder)
        return NoNode(c);
    void* found = g_hooks.pfnFindByClassId ? g_hooks.pfnFindByClassId(folder, &clsid) : nullptr;
    return ReturnNode(c, self->Owner(), kind, found);
}

}  // namespace

// Serves other script objects that know a kind and a class id. Unlike FindPlugInNode it treats a
// missing folder like a plug-in not found and returns a null object.
HRESULT ScriptPlugInNode_Return(tDISPCALL& c, IScriptOwner* owner, int32_t kind, const GUID& clsid)
{
    void* folder = Folder(kind);
    void* found = folder && g_hooks.pfnFindByClassId ? g_hooks.pfnFindByClassId(folder, &clsid) : nullptr;
    return ReturnNode(c, owner, kind, found);
}

// Reads a node object from argument index and gives its class id and name. Both outputs are
// written only after every check has passed, so on failure the caller's values are unchanged.
HRESULT ScriptPlugInNode_GetInfo(tDISPCALL& c, int index, GUID* clsid, std::wstring* name)
{
    CDispatchObject* object = nullptr;
    SCRIPT_CHECK(c.Object(index, &CScriptPlugInNode::kClass, &object));
    if (!object)
        return c.Fail(E_POINTER, L"A plug-in folder node is needed.");
    void* node = AsNode(object)->Node();
    if (!node)
        return NoNode(c);
    tINFO info;
    if (NK_FAILED(Info(node, &info)))
        return c.Fail(NK_E_FAIL, L"The plug-in's information could not be read.");
    // An entry with a null class id is refused along with folders, as it names nothing that could
    // be created.
    if ((info.flags & kInfoFolder) || IsEqualGUID(info.clsid, GUID_NULL))
        return c.Fail(NK_E_FAIL, L"The node is a folder, not a plug-in.");
    *clsid = info.clsid;
    *name = info.name;
    return S_OK;
}

const tDISPCLASS CScriptPlugInNode::kClass = {L"PlugInNode", kNodeTables, &IID_IScriptPlugInNode};

const tDISPMEMBER ScriptApp_PlugInMembers[] = {
    {L"GetPlugInFolder", 175, GetPlugInFolder, nullptr},
    {L"FindPlugInNode", 176, FindPlugInNode, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

// Replaces the hooks, or removes them when given null. The order is fixed: the old tree must be
// freed through the old hooks before these are overwritten, and the next lookup builds a tree with
// the new ones.
void ScriptObjects_SetPlugInHooks(const tSCRIPTPLUGINHOOKS* hooks)
{
    if (g_tree && g_hooks.pfnFreeTree)
        g_hooks.pfnFreeTree(g_tree);
    // Counts up only if there was a tree: without one, no node object holds a pointer of the
    // current generation.
    if (g_tree)
        g_treeGeneration++;
    g_tree = nullptr;
    // The structure is copied, so the caller need not keep its own.
    g_hooks = hooks ? *hooks : tSCRIPTPLUGINHOOKS{};
    g_hooked = hooks != nullptr;
}
