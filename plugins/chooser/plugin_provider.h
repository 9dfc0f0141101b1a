// The plug-in explorer's item source: what the chooser's explorer shows of the plug-in folder tree
// (folders, plug-ins and FX packages with their icons, permissions and order). User-interface
// thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <stdint.h>

#include <vector>

#include "plugins/catalog/plugin_tree.h"
#include "result.h"

// tEXPLORERITEM.dwFlags
enum : uint32_t {
    EXPLORERITEM_FOLDER      = 0x10000,
    EXPLORERITEM_SUBFOLDERS  = 0x20000,
    EXPLORERITEM_NONEWFOLDER = 0x40000,
    EXPLORERITEM_NODELETE    = 0x80000,
    EXPLORERITEM_NORENAME    = 0x100000,
};

// One item of the explorer's lists (global memory; the name follows the record).
struct tEXPLORERITEM {
    uint32_t     dwFlags;
    int32_t      nIcon;
    int32_t      nOpenIcon;
    tPLUGINNODE* pNode;
    int16_t      nNameLength;   // characters of the name, terminator included
    int16_t      nReserved;
    wchar_t      szName[1];
};

// The image list and the indexes of its icons by kind of node.
struct tPLUGINICONS {
    HIMAGELIST images;
    int32_t folder, openFolder;
    int32_t audio, missingAudio, automatable, video, missingVideo, package, missingPackage;
};

// The system's small icons, the folder icons and the plug-in icon strip in one list (destroy it
// with ImageList_Destroy); the indexes go into icons.
NKRESULT PlugInProvider_BuildImages(tPLUGINICONS* icons);
// A copy of the image list through comctl32's own duplicate, found at run time; null when absent.
HIMAGELIST PlugInExplorer_ImageListDuplicate(HIMAGELIST images);

// The item for the node (free it with PlugInProvider_FreeItem); null when it cannot be made.
tEXPLORERITEM* PlugInProvider_MakeItem(const tPLUGINICONS* icons, tPLUGINNODE* node);
void PlugInProvider_FreeItem(tEXPLORERITEM* item);
// The explorer's order: folders first, legacy plug-ins after the others, then by name (case and
// the legacy prefix ignored). Negative, 0 or positive.
int PlugInProvider_CompareItems(const tEXPLORERITEM* a, const tEXPLORERITEM* b);
// The items of the folder's children in the explorer's order (the Audio folder's as the tree holds
// them, reversed). Without a folder: one item, the root. Items made before a failure stay in out.
NKRESULT PlugInProvider_ListChildren(const tPLUGINICONS* icons, tPLUGINNODE* root, tPLUGINNODE* folder,
                                     std::vector<tEXPLORERITEM*>* out);
void PlugInProvider_FreeList(std::vector<tEXPLORERITEM*>* items);

// "Root\Folder\...\Node" from the root down; NK_E_OUTOFMEMORY when it does not fit.
NKRESULT PlugInChooser_GetNodePath(tPLUGINNODE* root, const tPLUGINNODE* node, wchar_t* text, int32_t capacity);
// The node of a path whose first part is the start node's name (exactly); the rest is looked up
// child by child, case ignored. NK_E_INVALIDARG when a part is not found.
NKRESULT PlugInChooser_FindNodeByPath(const wchar_t* path, tPLUGINNODE* start, tPLUGINNODE** node);
