// The plug-in folder tree: the user's catalogue of installed plug-ins (default folders filled from
// the enumerated lists, the user's own folders, moves and renames), kept in the plug-in store as a
// run of numbered values. There is no shared tree: each user builds a copy with CreatePlugInTree,
// writes it back with SavePlugInTree when it changed it and frees it. User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "nklist.h"
#include "result.h"

// tPLUGININFO.dwFlags
enum : uint32_t {
    PIF_VIDEO        = 0x001,
    PIF_FOLDER       = 0x002,
    PIF_FIXED        = 0x004,
    PIF_ORGANISABLE  = 0x008,
    PIF_MISSING      = 0x020,
    PIF_MARK         = 0x040,
    PIF_PACKAGE      = 0x080,
    PIF_AUTOMATABLE  = 0x100,
    PIF_BRANDED      = 0x200,
    PIF_AUDIOTOP     = 0x400,
    // On a root only, never stored: the stored tree could not be read whole, so this copy must not
    // be written back over it.
    PIF_PARTIAL      = 0x80000000u,
};

// Metrics of the plug-in store.
enum : int32_t {
    PLUGINSTORE_CHOOSERSIZE = 0,
    PLUGINSTORE_NEXTID      = 102,
    PLUGINSTORE_TREEVALID   = 1000,
    PLUGINSTORE_TREEVERSION = 1001,
    PLUGINSTORE_TREEFIRST   = 1002,
};
#define PLUGINTREE_VERSION 14

struct tPLUGININFO {
    GUID     guid;
    wchar_t  szName[260];
    uint32_t dwFlags;      // PIF_*
    void*    pSource;      // the enumerated entry; valid until the next enumeration; never stored
};

struct tPLUGINNODE {
    int32_t     nId;
    tPLUGININFO info;
    tNKLIST*    pChildren;   // of tPLUGINNODE*; null while the node has none
};

tPLUGINNODE* CreatePlugInTree(int rebuild);
NKRESULT SavePlugInTree(tPLUGINNODE* root);
NKRESULT LoadPlugInTree(tPLUGINNODE* root);
NKRESULT PlugInTree_Free(tPLUGINNODE* node);

tPLUGINNODE* PlugInTree_AddNode(tPLUGINNODE* parent, const tPLUGININFO* info, int numbered);
tPLUGINNODE* PlugInTree_AddNumberedNode(tPLUGINNODE* parent, const tPLUGININFO* info);
NKRESULT PlugInTree_GetNodeInfo(const tPLUGINNODE* node, tPLUGININFO* info);
NKRESULT PlugInTree_SetNodeInfo(tPLUGINNODE* node, const tPLUGININFO* info);
int32_t  PlugInTree_GetChildCount(const tPLUGINNODE* node);
tPLUGINNODE* PlugInTree_GetChild(const tPLUGINNODE* node, int32_t index);
NKRESULT PlugInTree_GetNodeId(const tPLUGINNODE* node, int32_t* id);
tPLUGINNODE* PlugInTree_GetRoot(tPLUGINNODE* node);
tPLUGINNODE* PlugInTree_FindNodeByGuid(tPLUGINNODE* subtree, const GUID& guid);
tPLUGINNODE* PlugInTree_FindNodeByInfo(tPLUGINNODE* subtree, const tPLUGININFO* info);
tPLUGINNODE* PlugInTree_FindNodeById(tPLUGINNODE* subtree, int32_t id);
tPLUGINNODE* PlugInTree_FindNodeByName(tPLUGINNODE* subtree, const wchar_t* name, int ignoreCase);
tPLUGINNODE* PlugInTree_FindParent(tPLUGINNODE* subtree, const tPLUGINNODE* node);
int      PlugInTree_HasChildNamed(const tPLUGINNODE* node, const tPLUGINNODE* folder);
// 0 and the child's class id when the folder has a child of that name (case ignored), else 1.
int      PlugInTree_FindNameInFolder(const tPLUGINNODE* folder, const wchar_t* name, GUID* guid);
// 0 when the name holds a backslash, a line feed, a colon or a semicolon, or names another object of
// the folder (user folders, of a zero class id, may share a name); else 1.
int      PlugInTree_IsValidName(const tPLUGINNODE* folder, const wchar_t* name, const GUID& guid);
// "New Folder", or "New Folder (2)", "(3)" ...: the first that no child of the folder has.
void     PlugInTree_NewFolderName(const tPLUGINNODE* folder, wchar_t* name, int capacity);
NKRESULT PlugInTree_RemoveNode(tPLUGINNODE* root, tPLUGINNODE* node);
int      PlugInTree_CanMoveInto(tPLUGINNODE* root, tPLUGINNODE* folder, tPLUGINNODE* node);
NKRESULT PlugInTree_MoveNode(tPLUGINNODE* root, tPLUGINNODE* folder, tPLUGINNODE* node);
void     PlugInTree_GetFamilyGuid(tPLUGINNODE* root, tPLUGINNODE* node, GUID* guid);
int      PlugInTree_CanDeleteFolder(const tPLUGINNODE* node);
NKRESULT PlugInTree_RenameNode(tPLUGINNODE* root, tPLUGINNODE* node, const wchar_t* name);
void     PlugInTree_RenameAllByGuid(tPLUGINNODE* subtree, const GUID& guid, const wchar_t* name);
NKRESULT PlugInTree_CopySubtree(tPLUGINNODE* parent, const tPLUGINNODE* node);
void     PlugInTree_MarkNode(tPLUGINNODE* node);
tPLUGINNODE* PlugInTree_FindMarkedNode(tPLUGINNODE* subtree);
void     PlugInTree_ClearMarks(tPLUGINNODE* subtree);
NKRESULT PlugInTree_NextNodeId(int32_t* id);
int      PlugInTree_IsStoredTreeCurrent();
void     PlugInTree_AddAudioPlugIns(tPLUGINNODE* root, int refresh);
void     PlugInTree_AddVideoPlugIns(tPLUGINNODE* root, int refresh);
void     PlugInTree_AddNewPlugIns(tPLUGINNODE* root);
// Whether the package store holds the package of a package node's info (flag 0x20 follows).
int      PlugInInfo_CheckPackage(tPLUGININFO* info);
// Files or unfiles a plug-in in the stored tree's 5.1 FX folder (and through the hook in an open
// chooser's copy).
void     PlugInTree_Update51Folder(const GUID& clsid, bool surround);
void     PlugInTree_SetSurroundHook(void (*fn)(const GUID& clsid, bool surround));
// Whether the tree's 5.1 FX folder would gain (surround, from All) or lose the plug-in; File51 does
// it: 1 when the tree changed.
int      PlugInTree_Needs51Change(tPLUGINNODE* root, const GUID& clsid, bool surround);
int      PlugInTree_File51(tPLUGINNODE* root, const GUID& clsid, bool surround);

// The default folders, by their fixed class ids.
enum EPLUGINFOLDER : int {
    PLUGINFOLDER_AUDIO, PLUGINFOLDER_FXPACKAGES, PLUGINFOLDER_SURROUND, PLUGINFOLDER_TRACKOPTIMIZED,
    PLUGINFOLDER_AUTOMATABLE, PLUGINFOLDER_THIRDPARTY, PLUGINFOLDER_MAKER, PLUGINFOLDER_ALL,
    PLUGINFOLDER_VIDEO, PLUGINFOLDER_VIDEOFX, PLUGINFOLDER_TRANSITIONS, PLUGINFOLDER_GENERATORS,
    PLUGINFOLDER_TWOTOONE, PLUGINFOLDER_FILTERPACKAGES, PLUGINFOLDER_TRANSPACKAGES,
    PLUGINFOLDER_GENPACKAGES, PLUGINFOLDER_COUNT
};
const GUID&  PlugInTree_FolderGuid(EPLUGINFOLDER folder);
tPLUGINNODE* PlugInTree_FindFolder(tPLUGINNODE* subtree, EPLUGINFOLDER folder);
inline tPLUGINNODE* PlugInTree_FindAudioFolder(tPLUGINNODE* t) { return PlugInTree_FindFolder(t, PLUGINFOLDER_AUDIO); }
inline tPLUGINNODE* PlugInTree_FindAllFolder(tPLUGINNODE* t) { return PlugInTree_FindFolder(t, PLUGINFOLDER_ALL); }
inline tPLUGINNODE* PlugInTree_FindTrackOptimizedFolder(tPLUGINNODE* t) { return PlugInTree_FindFolder(t, PLUGINFOLDER_TRACKOPTIMIZED); }
inline tPLUGINNODE* PlugInTree_FindVideoFolder(tPLUGINNODE* t) { return PlugInTree_FindFolder(t, PLUGINFOLDER_VIDEO); }

// The Plug-In Manager window's side of the tree, filled by the chooser when it exists.
struct tPLUGINMANAGERHOOKS {
    // Saves the open manager's tree and clears its changed mark.
    void (*pfnSaveTree)();
    // Reloads the open manager's tree from the store.
    void (*pfnRefresh)();
};
void PlugInManager_SetHooks(const tPLUGINMANAGERHOOKS* hooks);
void PlugInManager_RefreshIfOpen();
