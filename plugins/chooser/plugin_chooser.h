// The Plug-In Chooser: the window in which the user picks the plug-ins of one chain from the
// plug-in folder tree and puts them in order. It runs modally on a chain list the caller owns and
// reads back afterwards. User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "nklist.h"
#include "plugins/catalog/plugin_tree.h"
#include "plugins/chooser/plugin_chain.h"
#include "nkfxpackage.h"
#include "result.h"

// EPLUGINCHOOSERKIND: decides the folder the explorer shows.
enum EPLUGINCHOOSERKIND : int32_t {
    PLUGINCHOOSER_AUDIO = 0,
    PLUGINCHOOSER_TRACKFX = 1,
    PLUGINCHOOSER_VIDEO = 2,
    PLUGINCHOOSER_VIDEOFX = 3,
    PLUGINCHOOSER_VIDEOFX2 = 4,
    PLUGINCHOOSER_TRANSITIONS = 5,
    PLUGINCHOOSER_GENERATORS = 6,
    PLUGINCHOOSER_TWOTOONE = 7,
    PLUGINCHOOSER_ALL = 8,
};

// Control ids of the chooser.
enum : int {
    IDC_CHOOSER_SAVEAS = 209,
    IDC_CHOOSER_ADD = 210,
    IDC_CHOOSER_EXPLORER = 212,
    IDC_CHOOSER_CANCEL = 213,
    IDC_CHOOSER_OK = 214,
    IDC_CHOOSER_EMPTY = 215,
    IDC_CHOOSER_BOX = 216,
    IDC_CHOOSER_CHAINBAR = 205,
    IDC_CHOOSER_REMOVE = 402,
    IDC_CHOOSER_MOVELEFT = 403,
    IDC_CHOOSER_MOVERIGHT = 404,
    IDC_MANAGER_NEWFOLDER = 401,   // "Create New Folder"
    IDC_MANAGER_DELETE = 405,
    IDC_MANAGER_RELOAD = 600,      // shows the tree again (after a rename)
};

// The live form of an audio chain being edited: the chooser hands it the chain list after every
// change (and after Cancel has put the baseline back), so that the chain is heard while the
// chooser is open.
class IPlugInChainGraph {
public:
    virtual ~IPlugInChainGraph() = default;
    virtual NKRESULT SetPlugInList(const tPLUGINCHAIN* chain) = 0;
    // Stores the chain the graph now holds as the audio package of the description (its name; its
    // id: the package replaced, or zero for a new one).
    virtual NKRESULT SavePackage(tFXPACKAGEINFO* info) { return info ? NK_E_NOTIMPL : NK_E_POINTER; }
    // False for a graph whose plug-ins are made only when the chooser is confirmed: it has no
    // settings to store yet.
    virtual bool CanSavePackage() const { return true; }
};

struct tPLUGINCHOOSERREQUEST {
    HWND     hParent;
    wchar_t  szTitle[260];
    int32_t  nKind;              // EPLUGINCHOOSERKIND
    void*    pGraph;             // audio kinds: an IPlugInChainGraph, or null
    int32_t  nIdOffset;
    int32_t  nSpare;
    int32_t* pSelectedIndex;     // in: the first selection; out: the last; may be null
    int32_t  bOwnerIsTrack;
    void*    pChainOwner;        // the track whose effect envelopes follow the chain, or null
    int32_t  bSuspendTransport;
};

tPLUGINCHOOSERREQUEST* PlugInChooser_CreateRequest(HWND parent, const wchar_t* title, int32_t kind, void* graph,
                                                   int32_t idOffset, int32_t spare, int32_t ownerIsTrack,
                                                   void* chainOwner, int32_t* selectedIndex, int32_t suspend);
void PlugInChooser_FreeRequest(tPLUGINCHOOSERREQUEST* request);

// Runs the modal chooser on the chain: 0 when the user accepted a changed chain, 1 when the chooser
// was cancelled or closed with the chain unchanged, a failure code otherwise.
NKRESULT PlugInChooser_Run(const tPLUGINCHOOSERREQUEST* request, tPLUGINCHAIN* chain);

// The open modal chooser's window, or null.
HWND PlugInChooser_GetCurrent();
// Called with the chooser's window once its controls exist (tests drive it from here).
void PlugInChooser_SetOpenedHook(void (*fn)(HWND chooser, void* context), void* context);
// The chooser's chain list (for its window's owner and tests).
const tPLUGINCHAIN* PlugInChooser_GetChain(HWND chooser);

// The explorer of a chooser or of the Plug-In Manager. ShowFolder shows the folder (the tree view
// opens and selects it; with the tree view off the explorer lists its items); a folder outside the
// chooser's root gives NK_E_INVALIDARG. ReshowCurrentFolder shows the current folder again from the
// tree as it is now, the selected item still selected. GetCurrentFolder: the folder shown (the
// selected item's when it is a plug-in), else the root.
[[nodiscard]] NKRESULT PlugInChooser_ShowFolder(HWND chooser, tPLUGINNODE* folder);
[[nodiscard]] NKRESULT PlugInChooser_ReshowCurrentFolder(HWND chooser);
tPLUGINNODE* PlugInChooser_GetCurrentFolder(HWND chooser);
// The explorer's context menus go to the hook instead of being tracked: it answers the command
// picked, or 0 (tests read the items and their states there).
void PlugInChooser_SetPopupHook(UINT (*fn)(HMENU menu, void* context), void* context);

// The modal chooser's drop handler (a drag list of plug-in tree nodes, a screen point and a drop
// phase): a folder of its explorer takes dragged nodes to organise the tree, its chain bar takes
// plug-ins at the position under the point. Over the chooser it answers whether a drop is possible.
LRESULT PlugInChooser_OnDrop(HWND chooser, const tNKLIST* list, POINT screen, int phase);

// The Plug-In Manager: the whole folder tree in a window of its own, for organising folders and
// renaming and deleting entries. Its changes are saved when it closes and whenever another user
// builds a tree. The command toggles it (close: destroys it); 1 when it was open or opened.
int  PlugInManager_Toggle(HWND frame, int close);
HWND PlugInManager_GetWindow();
