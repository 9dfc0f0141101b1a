// The script objects' view of the plug-in folder tree, over the catalogue's own tree functions.
#include "plugins/catalog/plugin_catalog.h"
#include "plugins/catalog/plugin_tree.h"
#include "script/script_hooks.h"
#include "shell/app.h"

#include <string.h>

namespace {

// Script folder kinds 2 to 15; kind 1 is the root. The 5.1 FX folder has no kind.
constexpr EPLUGINFOLDER kFolderOfKind[] = {
    PLUGINFOLDER_ALL,          PLUGINFOLDER_MAKER,        PLUGINFOLDER_THIRDPARTY,  PLUGINFOLDER_AUTOMATABLE,
    PLUGINFOLDER_TRACKOPTIMIZED, PLUGINFOLDER_FXPACKAGES, PLUGINFOLDER_VIDEO,       PLUGINFOLDER_VIDEOFX,
    PLUGINFOLDER_FILTERPACKAGES, PLUGINFOLDER_TRANSITIONS, PLUGINFOLDER_TRANSPACKAGES, PLUGINFOLDER_GENERATORS,
    PLUGINFOLDER_GENPACKAGES,  PLUGINFOLDER_TWOTOONE,
};

// The hooks pass nodes as untyped pointers and this cast checks nothing, so a caller must hand
// back only node pointers it got from these hooks.
tPLUGINNODE* AsNode(void* node)
{
    return static_cast<tPLUGINNODE*>(node);
}

// The entries are matched to the struct's members by position, so their order must follow its
// declaration. No lambda captures anything, which lets each convert to a plain function pointer.
const tSCRIPTPLUGINHOOKS kHooks = {
    [] { return static_cast<void*>(CreatePlugInTree(0)); },
    [](void* root) { PlugInTree_Free(AsNode(root)); },
    [](void* root, int32_t kind) -> void* {
        if (kind == 1)
            return root;
        // The bound follows the table's length: with 14 entries, kinds 2 to 15 pass, while 0, 16
        // and negatives give null.
        if (kind < 2 || kind >= 2 + (int32_t)(sizeof kFolderOfKind / sizeof *kFolderOfKind))
            return nullptr;
        // Kind 9, for example, reads entry 7, PLUGINFOLDER_VIDEOFX.
        return PlugInTree_FindFolder(AsNode(root), kFolderOfKind[kind - 2]);
    },
    [](void* subtree, const GUID* clsid) -> void* { return PlugInTree_FindNodeByGuid(AsNode(subtree), *clsid); },
    [](void* subtree, const wchar_t* name) -> void* { return PlugInTree_FindNodeByName(AsNode(subtree), name, 1); },
    [](void* node) { return PlugInTree_GetChildCount(AsNode(node)); },
    [](void* node, int32_t index) -> void* { return PlugInTree_GetChild(AsNode(node), index); },
    [](void* node, GUID* clsid, wchar_t* name, uint32_t* flags, int32_t* id) -> NKRESULT {
        tPLUGININFO info;
        NKRESULT hr = PlugInTree_GetNodeInfo(AsNode(node), &info);
        // On this failure none of the caller's outputs has been written.
        if (NK_FAILED(hr))
            return hr;
        *clsid = info.guid;
        // The caller's buffer must hold 260 characters. wcsncpy adds no terminator when the name
        // has 259 or more, hence the explicit one.
        wcsncpy(name, info.szName, 259);
        name[259] = 0;
        *flags = info.dwFlags;
        // If this fails, the other three outputs are already filled.
        return PlugInTree_GetNodeId(AsNode(node), id);
    },
    [](const GUID* clsid) { return PlugInTree_GetVideoPlugInKind(*clsid); },
};

}  // namespace

void App_InstallScriptPlugInHooks()
{
    ScriptObjects_SetPlugInHooks(&kHooks);
}
