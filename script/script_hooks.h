// What the script objects need of higher floors, filled by the shell at start-up: the plug-in folder
// tree. Nodes are opaque here; the tree is the script objects' own copy, made on first use.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tSCRIPTPLUGINHOOKS {
    void* (*pfnCreateTree)();
    void (*pfnFreeTree)(void* root);
    // The folder of a script folder kind (1 the root, 2 to 15 the fixed folders); null for others.
    void* (*pfnFindFolder)(void* root, int32_t kind);
    // Depth first from the node itself; names compare ignoring case.
    void* (*pfnFindByClassId)(void* subtree, const GUID* clsid);
    void* (*pfnFindByName)(void* subtree, const wchar_t* name);
    int32_t (*pfnChildCount)(void* node);
    void* (*pfnChild)(void* node, int32_t index);
    // Class id, name (260 characters) and flags of the node, and its id.
    NKRESULT (*pfnNodeInfo)(void* node, GUID* clsid, wchar_t* name, uint32_t* flags, int32_t* id);
    // The kind of an enumerated video plug-in (11 a media generator); 0 when unknown.
    int32_t (*pfnVideoPlugInKind)(const GUID* clsid);
};

// Installs the hooks (null: none); the tree made through the former hooks is freed first.
void ScriptObjects_SetPlugInHooks(const tSCRIPTPLUGINHOOKS* hooks);
