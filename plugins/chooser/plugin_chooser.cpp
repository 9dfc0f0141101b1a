// The modal Plug-In Chooser: the folder tree on the left, the chain bar above it, the buttons on
// the right. Add, Remove and the moves edit the chain list; OK keeps it, Cancel puts the copy taken
// at the start back.
#include "plugins/chooser/plugin_chooser.h"
#include "plugins/chooser/audio_package.h"

#include "plugins/chooser/plugin_drag.h"
#include "plugins/chooser/plugin_packages.h"
#include "plugins/chooser/plugin_provider.h"
#include "plugins/fxchain/fx_chain.h"
#include "plugins/videofx/video_fx_wnd.h"

#include <commctrl.h>

#include "framework/helpers.h"
#include "framework/keymap.h"
#include "framework/mem.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/bus_track_row.h"
#include "model/envelope_set.h"
#include "model/model_util.h"
#include "model/plugin_guard.h"
#include "model/video_fx_package.h"
#include "nkerror.h"
#include "nkkernel.h"
#include "nkmetric.h"
#include "plugins/catalog/plugin_catalog.h"
#include "plugins/catalog/plugin_tree.h"
#include "resources/command_ids.h"
#include "resources/plugins_res.h"

#include <algorithm>
#include <string>
#include <vector>
#include <cstring>
#include <cwchar>

namespace {

// RegisterClasses registers both names. The first runs ParentProc, for the modal chooser and the
// Plug-In Manager alike; the second has no procedure of its own and serves as the frame behind the
// chain bar and as the drop area.
const wchar_t kParentClass[] = L"Tovin.PlugInExplorerParent";
const wchar_t kBoxClass[] = L"Tovin.PlugInExplorerBox";
constexpr int kDefaultWidth = 600;
constexpr int kDefaultHeight = 420;
constexpr int kMinWidth = 512;
constexpr int kMinHeight = 256;
// This is also the side of the two square move buttons, and Layout derives the explorer's top edge
// from it.
constexpr int kTabHeight = 24;

// The modal loop in PlugInChooser_Run goes on while the code is END_NONE. END_CHANGED makes it
// return NK_S_OK and END_CANCEL NK_S_FALSE; OK on a chain that equals the baseline also ends with
// END_CANCEL.
enum : int { END_NONE = 0, END_CHANGED = 1, END_CANCEL = 2 };

// The chooser window's private messages: work the explorer's own notifications must not do while
// the tree view is still handling the click or key (it goes on using the item it had).
enum : UINT {
    // The nodes travel in menuNodes as ids, not pointers: the tree may be edited or read again
    // between the post and its handling, and an id that is no longer found is simply dropped.
    MSG_RUNMENUCOMMAND = WM_APP + 1,   // wParam: the command, for the nodes the menu was shown for
    MSG_OPENFOLDER,                    // wParam: 1 up one level, 0 the selected folder
};

// The state of one window, reached from its handle through GWLP_USERDATA. The modal chooser's
// record lives on the stack of PlugInChooser_Run, which frees the tree and the baseline after the
// window is gone. The Plug-In Manager's record is allocated by PlugInManager_Toggle and deleted,
// with its tree, in WM_NCDESTROY. Code that serves both must test chain or manager before it
// touches the chain or its controls.
struct tPLUGINCHOOSER {
    HWND hwnd;
    HWND explorer;
    // The Plug-In Manager creates none of these, so there they stay null.
    HWND ok, cancel, add, remove, saveAs, box, chainBar, empty, left, right;
    // The caller's own list, edited in place: changes are in it before OK is pressed, which is why
    // cancelling has to put the old entries back.
    tPLUGINCHAIN* chain;
    // Besides serving Cancel, the copy is what OnOk compares the chain with to tell whether
    // anything changed.
    tPLUGINCHAIN* baseline;
    tPLUGINNODE* tree;
    // Points into tree and is never freed by itself. The explorer lists what is below it; it is
    // null when no tree could be made.
    tPLUGINNODE* rootFolder;
    int32_t kind;
    // The chain index of the current tab, 0 while the chain is empty. SelectEntry keeps it within
    // the chain.
    int32_t selected;
    // May be null. It receives the selected index when the modal loop ends, after Cancel as well
    // as after OK.
    int32_t* selectedOut;
    bool ownerIsTrack;
    // Read only for the audio kinds, as a tTRACK when ownerIsTrack is set and as a tMIXERSTRIP
    // otherwise. The wrong flag would cast to the wrong type.
    void* owner;
    IPlugInChainGraph* graph;
    // OnOk adds the explorer's selection to an empty chain only while this is false, so a chain
    // the user emptied on purpose stays empty.
    bool userChanged;
    int endCode;
    bool manager;       // the Plug-In Manager: no chain, modeless, owns this record
    bool treeChanged;   // folders, names or moves not yet saved
    // Set when the Plug-In Manager's window is being destroyed, so that a refresh arriving during
    // the final save does not replace the tree.
    bool closing;
    // A non-null list also means that a drag is running; the mouse messages and the end of the
    // drag test it.
    tNKLIST* dragList;  // while the pointer drags explorer items (the window has the capture)
    HCURSOR dragCursor; // the cursor before the drag
    int32_t mark;       // the chain bar's tab shown as the drop position, or -1
    int32_t barDrag;    // the chain bar's tab the button went down on, or -1
    tPLUGINICONS icons; // the explorer's image list and icon indexes
    bool folderView;    // the tree view is off: the explorer lists the current folder's items
    // Points into tree, so it must be set again whenever that folder is deleted or the tree is
    // replaced. Null stands for the root folder.
    tPLUGINNODE* current; // that folder
    bool reloading;     // the explorer's items are being replaced: its selection means nothing
    std::vector<int32_t> menuNodes; // the ids of the nodes the last menu was shown for
};

LRESULT CALLBACK ChainBarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR data);

// The window of the running modal chooser, null otherwise. It keeps a second one from opening.
HWND s_Current = nullptr;
// The open Plug-In Manager's window. ManagerRefresh clears it for a moment while it reads the tree
// again.
HWND s_Manager = nullptr;
void (*s_OpenedHook)(HWND, void*) = nullptr;
void* s_OpenedContext = nullptr;
// When set, it stands in for TrackPopupMenu: it gets the finished menu and returns the chosen
// command, or 0 for none.
UINT (*s_PopupHook)(HMENU, void*) = nullptr;
void* s_PopupContext = nullptr;

// Null before WM_NCCREATE has stored the record and after WM_NCDESTROY has cleared it, so callers
// reached from messages or from outside test the result.
tPLUGINCHOOSER* From(HWND hwnd)
{
    return reinterpret_cast<tPLUGINCHOOSER*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// A range test: it holds only while the video kinds stand next to each other in the enumeration,
// from PLUGINCHOOSER_VIDEO to PLUGINCHOOSER_TWOTOONE.
bool IsVideoKind(int32_t kind)
{
    return kind >= PLUGINCHOOSER_VIDEO && kind <= PLUGINCHOOSER_TWOTOONE;
}

// The result belongs to the tree. A kind without a case here shows the whole tree.
tPLUGINNODE* RootFolderFor(tPLUGINNODE* tree, int32_t kind)
{
    switch (kind) {
    case PLUGINCHOOSER_AUDIO: return PlugInTree_FindFolder(tree, PLUGINFOLDER_AUDIO);
    case PLUGINCHOOSER_TRACKFX: return PlugInTree_FindFolder(tree, PLUGINFOLDER_TRACKOPTIMIZED);
    case PLUGINCHOOSER_VIDEO: return PlugInTree_FindFolder(tree, PLUGINFOLDER_VIDEO);
    case PLUGINCHOOSER_VIDEOFX:
    case PLUGINCHOOSER_VIDEOFX2: return PlugInTree_FindFolder(tree, PLUGINFOLDER_VIDEOFX);
    case PLUGINCHOOSER_TRANSITIONS: return PlugInTree_FindFolder(tree, PLUGINFOLDER_TRANSITIONS);
    case PLUGINCHOOSER_GENERATORS: return PlugInTree_FindFolder(tree, PLUGINFOLDER_GENERATORS);
    case PLUGINCHOOSER_TWOTOONE: return PlugInTree_FindFolder(tree, PLUGINFOLDER_TWOTOONE);
    default: return PlugInTree_GetRoot(tree);
    }
}

void LoadText(UINT id, wchar_t* buffer, int capacity)
{
    Model_LoadString(id, buffer, capacity);
}

HWND MakeButton(HWND parent, int id, UINT textId, DWORD style)
{
    wchar_t text[64];
    LoadText(textId, text, 64);
    // The size of 10 by 10 is a placeholder, since Layout gives the controls their places. For a
    // child window the menu parameter carries the control id.
    HWND b = CreateWindowExW(0, L"Button", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0, 10, 10, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(NkGetUIFont(100)), 0);
    return b;
}

// The explorer shows each folder's children as the item source lists them: in its order, with
// its icons. The folder view shows one level only; folders the user had open are opened again.
void FillTree(tPLUGINCHOOSER* c, HTREEITEM parent, tPLUGINNODE* node, int depth, const std::vector<int32_t>& open)
{
    // The depth limit bounds the recursion. In the folder view only the call for the top folder
    // lists anything; the calls for its subfolders return here.
    if (depth > 32 || (c->folderView && depth > 0))
        return;
    std::vector<tEXPLORERITEM*> items;
    (void)PlugInProvider_ListChildren(&c->icons, c->tree, node, &items);
    for (tEXPLORERITEM* e : items) {
        TVINSERTSTRUCTW ins{};
        ins.hParent = parent;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        ins.item.pszText = e->szName;
        // The item holds the node's address, so it must be deleted before the node is freed.
        // ClearView exists for that.
        ins.item.lParam = reinterpret_cast<LPARAM>(e->pNode);
        ins.item.iImage = e->nIcon;
        ins.item.iSelectedImage = e->nOpenIcon;
        HTREEITEM item =
            reinterpret_cast<HTREEITEM>(SendMessageW(c->explorer, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
        // The children go in before the folder is expanded, because a tree view does not expand an
        // item that has none.
        if (item && (e->dwFlags & EXPLORERITEM_FOLDER)) {
            FillTree(c, item, e->pNode, depth + 1, open);
            if (std::find(open.begin(), open.end(), e->pNode->nId) != open.end())
                TreeView_Expand(c->explorer, item, TVE_EXPAND);
        }
    }
    PlugInProvider_FreeList(&items);
}

// Null when nothing is selected. The pointer is valid as long as the tree is, so code that edits
// or reloads the tree keeps the node's id instead.
tPLUGINNODE* SelectedNode(tPLUGINCHOOSER* c)
{
    HTREEITEM item = TreeView_GetSelection(c->explorer);
    if (!item)
        return nullptr;
    TVITEMW tvi{};
    tvi.mask = TVIF_PARAM;
    tvi.hItem = item;
    if (!TreeView_GetItem(c->explorer, &tvi))
        return nullptr;
    return reinterpret_cast<tPLUGINNODE*>(tvi.lParam);
}

// True for an entry that can become a chain entry of its own. Null gives false, so the result of
// SelectedNode can be passed straight in.
bool IsAddable(const tPLUGINNODE* n)
{
    return n && !(n->info.dwFlags & (PIF_FOLDER | PIF_MISSING | PIF_PACKAGE));
}

// A video package the chooser's kind can load into its chain (it replaces the chain).
bool IsLoadablePackage(const tPLUGINCHOOSER* c, const tPLUGININFO* info)
{
    if (!info || (info->dwFlags & (PIF_FOLDER | PIF_MISSING)) != 0 || !(info->dwFlags & PIF_PACKAGE) ||
        !(info->dwFlags & PIF_VIDEO) || c->manager || !IsVideoKind(c->kind) ||
        PlugInChooser_PackageFolder(c->kind) == PLUGINFOLDER_COUNT)
        return false;
    // The package's own kind decides last: a package saved for transitions, say, is refused by a
    // chooser for video effects although its flags fit.
    return FxPackage_GetKind(info->guid) == PlugInChooser_PackageKind(c->kind);
}

bool IsLoadablePackage(const tPLUGINCHOOSER* c, const tPLUGINNODE* n)
{
    return n && IsLoadablePackage(c, &n->info);
}

// An audio package this chooser can load: it edits a chain that plays through a graph.
bool IsLoadableAudioPackage(const tPLUGINCHOOSER* c, const tPLUGINNODE* n)
{
    return n && (n->info.dwFlags & (PIF_FOLDER | PIF_MISSING)) == 0 && (n->info.dwFlags & PIF_PACKAGE) &&
           !(n->info.dwFlags & PIF_VIDEO) && !c->manager && !IsVideoKind(c->kind) && c->graph &&
           FxPackage_GetKind(n->info.guid) == NKFXPKG_AUDIO;
}

// Builds the tabs anew, one for each entry in chain order. Tab index and chain index are therefore
// the same, which the selection, the drop position and the tab drags rely on. Needs a chain, so
// the Plug-In Manager must not call it.
void UpdateChainBar(tPLUGINCHOOSER* c)
{
    TabCtrl_DeleteAllItems(c->chainBar);
    for (int32_t i = 0; i < c->chain->nCount; ++i) {
        // Room for 32 characters and the terminator, which keeps long names from filling the bar.
        wchar_t shown[33];
        PlugInName_GetDisplayName(PlugInChain_GetAt(c->chain, i)->szName, shown, 33);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = shown;
        SendMessageW(c->chainBar, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    bool any = c->chain->nCount > 0;
    ShowWindow(c->chainBar, any ? SW_SHOW : SW_HIDE);
    ShowWindow(c->empty, any ? SW_HIDE : SW_SHOW);
    // Selecting a tab by message sends no TCN_SELCHANGE, so this does not come back through
    // OnNotify. The old index is clamped because the chain may have become shorter.
    if (any)
        TabCtrl_SetCurSel(c->chainBar, std::clamp(c->selected, 0, c->chain->nCount - 1));
}

// Must run after every change of the chain, of the tab or of the explorer's selection, since it
// derives each button's state from these three. Needs a chain.
void UpdateButtons(tPLUGINCHOOSER* c)
{
    tPLUGINCHAIN* ch = c->chain;
    bool selectionAddable = IsAddable(SelectedNode(c));
    // A negative maximum means no limit. With a maximum of 1 there is room even in a full chain,
    // because AddSelected replaces the only entry. So 4 of 4 gives false, 1 of 1 gives true.
    bool room = ch->nMaximum < 0 || ch->nCount < ch->nMaximum || ch->nMaximum == 1;
    EnableWindow(c->add, (selectionAddable && room) || IsLoadablePackage(c, SelectedNode(c)) ||
                             IsLoadableAudioPackage(c, SelectedNode(c)));
    EnableWindow(c->remove, ch->nCount > 0);
    // An audio chain is saved from the graph that plays it; a chooser without one has nothing to save.
    EnableWindow(c->saveAs, (IsVideoKind(c->kind) || (c->graph && c->graph->CanSavePackage())) && !c->manager &&
                                PlugInChooser_PackageFolder(c->kind) != PLUGINFOLDER_COUNT && ch->nCount > 0);
    // With three entries and the first selected, left is disabled and right enabled, as 0 is less
    // than 2.
    EnableWindow(c->left, ch->nCount >= 2 && c->selected >= 1);
    EnableWindow(c->right, ch->nCount > 1 && c->selected < ch->nCount - 1);
}

// An index past the end selects the last entry: 5 in a chain of three becomes 2. An empty chain
// gives 0, and no tab is touched.
void SelectEntry(tPLUGINCHOOSER* c, int32_t index)
{
    c->selected = c->chain->nCount ? std::clamp(index, 0, c->chain->nCount - 1) : 0;
    if (c->chain->nCount)
        TabCtrl_SetCurSel(c->chainBar, c->selected);
    UpdateButtons(c);
}

// The audio kinds' graph follows the chain list at once.
void ApplyChain(tPLUGINCHOOSER* c)
{
    if (c->graph && !IsVideoKind(c->kind))
        c->graph->SetPlugInList(c->chain);
}

// Every edit of the chain ends here. The tabs are rebuilt before the new entry is selected,
// because SelectEntry needs the tab to exist. A caller that passes byUser as false leaves
// userChanged as it was.
void Changed(tPLUGINCHOOSER* c, int32_t select, bool byUser)
{
    ApplyChain(c);
    UpdateChainBar(c);
    SelectEntry(c, select);
    if (byUser)
        c->userChanged = true;
}

NKRESULT LoadVideoPackage(tPLUGINCHOOSER* c, const tPLUGININFO* package);
NKRESULT LoadAudioPackage(tPLUGINCHOOSER* c, const tPLUGININFO* package);

// Serves the Add button, Enter, a double-click and OK on an untouched empty chain. A loadable
// package replaces the chain, a plug-in is appended; for a folder, a missing plug-in or no
// selection nothing happens, without a message.
void AddSelected(tPLUGINCHOOSER* c)
{
    tPLUGINNODE* n = SelectedNode(c);
    if (IsLoadablePackage(c, n)) {
        LoadVideoPackage(c, &n->info);
        return;
    }
    if (IsLoadableAudioPackage(c, n)) {
        (void)LoadAudioPackage(c, &n->info);
        return;
    }
    if (!IsAddable(n))
        return;
    HCURSOR old = SetCursor(Wnd_SystemCursor(IDC_WAIT));
    tPLUGINCHAIN* ch = c->chain;
    // The single slot is emptied first, so that the new plug-in takes the place of the old one.
    if (ch->nMaximum == 1 && ch->nCount == 1)
        PlugInChain_Remove(ch, 0);
    wchar_t name[260];
    bool video = IsVideoKind(c->kind);
    // The name the catalog has for the id comes first; the tree entry's own name is used when the
    // lookup fails.
    if (!(video ? PlugInTree_GetVideoPlugInName(name, n->info.guid, 260)
                : PlugInTree_GetAudioPlugInName(name, n->info.guid, 260)))
        std::wcscpy(name, n->info.szName);
    // The first -1 appends. The second is the graph index: the entry does not come from the graph
    // yet, which AskBeforeRemoving later reads as having no envelopes to lose.
    if (NK_SUCCEEDED(PlugInChain_Insert(ch, -1, n->info.guid, name, -1)))
        Changed(c, ch->nCount - 1, true);
    SetCursor(old);
}

// Whether the effect envelopes of the entry's plug-in would go with it.
bool AskBeforeRemoving(tPLUGINCHOOSER* c, const tPLUGINCHAINENTRY* e)
{
    // Only audio chains have effect envelopes; a video chain's owner is an event, track or media.
    if (g_Prefs.noWarnAutomatablePluginRemoval || !c->owner || e->nGraphIndex < 0 || IsVideoKind(c->kind))
        return true;
    // A strip's envelopes live in its row and follow the live graph: they are found at the entry's
    // present position.
    tENVELOPESET* set = nullptr;
    int32_t fx = e->nGraphIndex;
    if (c->ownerIsTrack) {
        set = &static_cast<tTRACK*>(c->owner)->envelopes;
    } else if (CBusTrackRow* row = BusTrackRow_Get(static_cast<tMIXERSTRIP*>(c->owner))) {
        set = BusTrackRow_GetEnvelopeSet(row, 0);
        fx = c->selected;
    }
    // Nothing is asked when the plug-in has no envelopes, or when no set was found, as for a strip
    // without a row.
    if (!set || EnvelopeSet_CountForFx(set, fx) <= 0)
        return true;
    wchar_t text[256];
    LoadText(IDS_CHOOSER_WARNREMOVE, text, 256);
    return NkMsgBox(c->explorer, MB_YESNO | MB_ICONEXCLAMATION | MB_SYSTEMMODAL, L"%s", text) == IDYES;
}

// Acts on the current tab. The call without a warning skips the question about envelopes.
void RemoveSelected(tPLUGINCHOOSER* c, bool warn)
{
    tPLUGINCHAINENTRY* e = PlugInChain_GetAt(c->chain, c->selected);
    if (!e || (warn && !AskBeforeRemoving(c, e)))
        return;
    int32_t s = c->selected;
    PlugInChain_Remove(c->chain, s);
    // The left neighbour becomes current: removing entry 3 selects 2, and removing 1 or 0 selects
    // 0.
    Changed(c, s <= 1 ? 0 : s - 1, true);
}

void Move(tPLUGINCHOOSER* c, int delta)
{
    int32_t to = c->selected + delta;
    // The target is not checked here; PlugInChain_Move decides. Any result other than NK_S_OK
    // leaves the tabs, the graph and userChanged as they were.
    if (PlugInChain_Move(c->chain, c->selected, to) == NK_S_OK)
        Changed(c, to, true);
}

NKRESULT RestoreBaseline(tPLUGINCHOOSER* c)
{
    if (!c->baseline)
        return NK_S_OK;
    // The copy is made before the chain is touched, so that running out of memory leaves the chain
    // as it is. The chain object belongs to the caller, therefore it is emptied and filled again
    // instead of being replaced.
    tPLUGINCHAIN* copy = PlugInChain_Copy(c->baseline);
    if (!copy)
        return NK_E_OUTOFMEMORY;
    while (c->chain->nCount)
        PlugInChain_Remove(c->chain, c->chain->nCount - 1);
    for (int32_t i = 0; i < copy->nCount; ++i) {
        tPLUGINCHAINENTRY* e = PlugInChain_GetAt(copy, i);
        PlugInChain_Insert(c->chain, -1, e->clsid, e->szName, e->nGraphIndex);
        // The chain was emptied and each insertion appends, so the new entry has the same index as
        // the one it was made from.
        tPLUGINCHAINENTRY* n = PlugInChain_GetAt(c->chain, i);
        if (!n)
            break;
        // The swap hands the state blocks to the chain and leaves the copy with those of the new
        // entry. Each block keeps one owner when the copy is freed below.
        std::swap(n->hState1, e->hState1);
        std::swap(n->cbState1, e->cbState1);
        std::swap(n->hState2, e->hState2);
        std::swap(n->cbState2, e->cbState2);
    }
    PlugInChain_Free(copy, 1);
    // The graph followed the edits as they were made, so it must also follow them back. The tabs
    // are not rebuilt, as the callers close the chooser next.
    ApplyChain(c);
    return NK_S_OK;
}

void End(tPLUGINCHOOSER* c, int code)
{
    // Only the code is recorded here; PlugInChooser_Run destroys the window once its loop has seen
    // it.
    c->endCode = code;
    // The loop looks at the code when GetMessage returns: a close sent from another thread is
    // handled inside GetMessage, which would otherwise wait for the next input.
    if (c->hwnd)
        PostMessageW(c->hwnd, WM_NULL, 0, 0);
}

void OnOk(tPLUGINCHOOSER* c)
{
    // Choosing a plug-in and pressing OK is thus enough. If nothing could be added, the comparison
    // below finds no difference and the chooser ends as cancelled.
    if (!c->userChanged && c->chain->nCount == 0)
        AddSelected(c);
    End(c, PlugInChain_DiffersFrom(c->chain, c->baseline) ? END_CHANGED : END_CANCEL);
}

void Layout(tPLUGINCHOOSER* c)
{
    // The explorer is the first control made, so without it there is nothing to arrange.
    if (!c->explorer)
        return;
    RECT rc;
    GetClientRect(c->hwnd, &rc);
    InflateRect(&rc, -2, -2);
    // The Plug-In Manager has the explorer alone, and it fills the window.
    if (c->manager) {
        MoveWindow(c->explorer, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
        return;
    }
    SIZE font = NkGetUIFontSize(100);
    int cw = font.cx > 0 ? font.cx : 7, ch = font.cy > 0 ? font.cy : 13;
    // Quarters of the character width and eighths of its height are dialog units. With a 7 by 13
    // font the button width is 7 * 50 / 4 = 87, the height 13 * 14 / 8 = 22 raised to 23, and the
    // gap 7 * 2 / 4 = 3.
    int bw = std::max(cw * 50 / 4, 75), bh = std::max(ch * 14 / 8, 23), g = cw * 2 / 4;
    int H = kTabHeight;
    int side = g + bw;
    int arrows = 2 * (H + 2);
    // The bar ends where the two arrow buttons begin. With the 7 by 13 font, side is 90 and arrows
    // 52, so the bar's right edge lies 143 pixels from the right.
    int barRight = rc.right - side - arrows - 1;
    HDWP dwp = BeginDeferWindowPos(12);
    auto place = [&](HWND w, int x, int y, int cx, int cy) {
        // DeferWindowPos may return another handle, which the next call must use, or null on
        // failure, after which the rest is skipped. Negative sizes in a small window become 0.
        if (w && dwp)
            dwp = DeferWindowPos(dwp, w, nullptr, x, y, std::max(cx, 0), std::max(cy, 0), SWP_NOZORDER | SWP_NOACTIVATE);
    };
    place(c->box, rc.left, rc.top, barRight - rc.left, H + 8);
    place(c->chainBar, rc.left + 4, rc.top + 4, barRight - rc.left - 8, H);
    place(c->empty, rc.left + 4, rc.top + 4 + (H - ch) / 2, barRight - rc.left - 8, ch);
    place(c->left, barRight + 2, rc.top + 4, H, H);
    place(c->right, barRight + 4 + H, rc.top + 4, H, H);
    int limit = rc.bottom - H - 10;
    int y = rc.top + 1;
    HWND column[] = {c->ok, c->cancel, c->add, c->remove, c->saveAs};
    for (int i = 0; i < 5; ++i) {
        // A button whose lower edge would reach the limit gets height 0 and so disappears, instead
        // of being drawn past the window's end.
        place(column[i], rc.right - bw, y, bw, y + bh >= limit ? 0 : bh);
        // The gap after Cancel is larger and sets the closing buttons apart from the editing ones:
        // with a height of 13 it is 6 + 4 = 10 pixels instead of 6.
        y += bh + ch * 4 / 8 + (i == 1 ? ch * 3 / 8 : 0);
    }
    place(c->explorer, rc.left, rc.top + H + 19, rc.right - rc.left - g - bw - 2, rc.bottom - (rc.top + H + 19));
    if (dwp)
        EndDeferWindowPos(dwp);
}

HTREEITEM ItemOfNode(HWND tv, HTREEITEM first, const tPLUGINNODE* node);

// The explorer's state per chooser kind: a block of the explorer's own followed by the id of the
// folder it showed, in the plug-in store (metric = slot + 1).
constexpr uint32_t kStateBytes = 1568;
// The path takes 520 characters of two bytes, so it runs from 512 to 1552. The folder id lies at
// 1564 and its four bytes end the block at 1568. A change of one constant must keep the fields
// apart.
constexpr uint32_t kStatePathOffset = 512;
constexpr uint32_t kStatePathChars = 520;
constexpr uint32_t kStateIdOffset = 1564;
// The state's view flags: the tree view shown, and the explorer's own others.
constexpr uint32_t kViewTree = 1;
constexpr uint32_t kViewOthers = 4;

int32_t StateSlot(int32_t kind)
{
    // Slot 3 is left out of the table and serves all kinds outside 0 to 7. Kind 3 therefore uses
    // slot 4 and metric 5, while a kind out of range uses slot 3 and metric 4.
    static const int32_t slots[] = {0, 1, 2, 4, 5, 6, 7, 8};
    return kind >= 0 && kind < 8 ? slots[kind] : 3;
}

// The folder the explorer shows: in the tree view the selected one, or the selected plug-in's (null
// with nothing selected); in the folder view the folder it lists.
tPLUGINNODE* ShownFolder(tPLUGINCHOOSER* c)
{
    if (c->folderView)
        return c->current ? c->current : c->rootFolder;
    tPLUGINNODE* n = SelectedNode(c);
    if (n && !(n->info.dwFlags & PIF_FOLDER))
        n = PlugInTree_FindParent(c->tree, n);
    return n;
}

// The current folder: the one shown, else the root.
tPLUGINNODE* CurrentFolder(tPLUGINCHOOSER* c)
{
    tPLUGINNODE* n = ShownFolder(c);
    return n ? n : c->rootFolder;
}

// Opened folders by node id (ids survive a tree read again from the store).
std::vector<int32_t> OpenFolderIds(tPLUGINCHOOSER* c, HTREEITEM first)
{
    std::vector<int32_t> ids;
    for (HTREEITEM i = first; i; i = TreeView_GetNextSibling(c->explorer, i)) {
        TVITEMW tvi{};
        tvi.mask = TVIF_PARAM | TVIF_STATE;
        tvi.stateMask = TVIS_EXPANDED;
        tvi.hItem = i;
        // A closed folder is skipped together with all below it, so a folder left open inside a
        // closed one comes back closed.
        if (!TreeView_GetItem(c->explorer, &tvi) || !(tvi.state & TVIS_EXPANDED) || !tvi.lParam)
            continue;
        ids.push_back(reinterpret_cast<tPLUGINNODE*>(tvi.lParam)->nId);
        std::vector<int32_t> inner = OpenFolderIds(c, TreeView_GetChild(c->explorer, i));
        ids.insert(ids.end(), inner.begin(), inner.end());
    }
    return ids;
}

void ReloadView(tPLUGINCHOOSER* c, const tPLUGINNODE* select, const std::vector<int32_t>& open);
void ReloadView(tPLUGINCHOOSER* c, const tPLUGINNODE* select)
{
    // The open folders are read while the items still exist; the call then deletes them.
    ReloadView(c, select, OpenFolderIds(c, TreeView_GetRoot(c->explorer)));
}

// Shows the folder: the tree view opens and selects it, the folder view lists its items. The folder
// is found again by its path from the root, so one outside the root is refused.
NKRESULT ShowFolder(tPLUGINCHOOSER* c, tPLUGINNODE* folder)
{
    if (!c->explorer || !c->rootFolder || !folder || !(folder->info.dwFlags & PIF_FOLDER))
        return NK_E_INVALIDARG;
    wchar_t path[kStatePathChars];
    tPLUGINNODE* found = nullptr;
    NKRESULT hr = PlugInChooser_GetNodePath(c->rootFolder, folder, path, kStatePathChars);
    if (NK_SUCCEEDED(hr))
        hr = PlugInChooser_FindNodeByPath(path, c->rootFolder, &found);
    if (NK_FAILED(hr))
        return hr;
    if (c->folderView) {
        // Set before the reload, because ReloadView lists whatever CurrentFolder returns.
        c->current = found;
        ReloadView(c, nullptr);
        return NK_S_OK;
    }
    // FillTree lists only what is below the root folder, so the root has no item and the tree view
    // refuses it here.
    HTREEITEM item = ItemOfNode(c->explorer, TreeView_GetRoot(c->explorer), found);
    if (!item)
        return NK_E_INVALIDARG;
    TreeView_Expand(c->explorer, item, TVE_EXPAND);
    TreeView_SelectItem(c->explorer, item);
    TreeView_EnsureVisible(c->explorer, item);
    return NK_S_OK;
}

// Shows the current folder again from the tree as it is now; the selected item stays selected.
NKRESULT ReshowCurrentFolder(tPLUGINCHOOSER* c)
{
    tPLUGINNODE* folder = CurrentFolder(c);
    wchar_t path[260];
    const NKRESULT hr = folder ? PlugInChooser_GetNodePath(c->rootFolder, folder, path, 260) : NK_E_INVALIDARG;
    if (NK_FAILED(hr))
        return hr;
    tPLUGINNODE* selected = SelectedNode(c);
    ReloadView(c, selected);
    // In the tree view nothing was selected, so the folder has to be opened and selected again.
    // The folder view has listed it already.
    if (!selected && !c->folderView)
        return ShowFolder(c, folder);
    return NK_S_OK;
}

// Tree view on: the whole tree; off: the current folder's items, a folder opened by a double-click.
void SetTreeView(tPLUGINCHOOSER* c, bool on)
{
    if (on == !c->folderView)
        return;
    // Both are read before folderView changes, because CurrentFolder answers by the present view,
    // and before the reload deletes the selected item.
    tPLUGINNODE* folder = CurrentFolder(c);
    tPLUGINNODE* selected = SelectedNode(c);
    const LONG_PTR lines = TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT;
    const LONG_PTR style = GetWindowLongPtrW(c->explorer, GWL_STYLE);
    // The lines and expand buttons make no sense for a flat list of one folder, so the folder view
    // takes them away.
    SetWindowLongPtrW(c->explorer, GWL_STYLE, on ? style | lines : style & ~lines);
    c->folderView = !on;
    c->current = on ? nullptr : folder;
    ReloadView(c, selected);
    // A selected node was selected again by the reload. Only when there was none does the folder
    // itself have to be shown.
    if (on && !selected)
        (void)ShowFolder(c, folder);
}

// Called from WM_DESTROY, when the child windows still exist and the explorer's selection can be
// read. With no folder shown, the state stored earlier stays.
void SaveExplorerState(tPLUGINCHOOSER* c)
{
    tPLUGINNODE* folder = ShownFolder(c);
    if (!PlugInStore_Get() || !folder)
        return;
    // Starts as zeros, so whatever is not written below is stored as zero. RestoreExplorerState
    // reads back only the view flags and the folder id.
    uint8_t block[kStateBytes] = {};
    const uint32_t view = c->folderView ? kViewOthers : kViewTree | kViewOthers, layout = 150;
    std::memcpy(block, &view, 4);
    std::memcpy(block + 12, &layout, 4);
    wchar_t path[kStatePathChars] = L"";
    if (NK_SUCCEEDED(PlugInChooser_GetNodePath(c->rootFolder, folder, path, kStatePathChars)))
        std::memcpy(block + kStatePathOffset, path, (std::wcslen(path) + 1) * sizeof(wchar_t));
    const int32_t id = folder->nId;
    std::memcpy(block + kStateIdOffset, &id, 4);
    NkSetMetricBinary(PlugInStore_Get(), StateSlot(c->kind) + 1, block, kStateBytes);
}

// Shows the folder the kind's explorer showed last, in the view it had (a state of another size is
// ignored).
void RestoreExplorerState(tPLUGINCHOOSER* c)
{
    uint8_t block[kStateBytes];
    if (!PlugInStore_Get() || !c->rootFolder ||
        NkGetMetricBinary(PlugInStore_Get(), StateSlot(c->kind) + 1, block, kStateBytes) != static_cast<int32_t>(kStateBytes))
        return;
    int32_t id = 0;
    uint32_t view = 0;
    std::memcpy(&id, block + kStateIdOffset, 4);
    std::memcpy(&view, block, 4);
    // The search begins at the kind's root folder, so an id that lies elsewhere in the tree is not
    // found and the explorer stays as it was filled.
    tPLUGINNODE* folder = PlugInTree_FindNodeById(c->rootFolder, id);
    // The view is switched first, since ShowFolder works differently in the two views.
    if (!(view & kViewTree))
        SetTreeView(c, false);
    if (folder)
        (void)ShowFolder(c, folder);
}

// Runs inside WM_CREATE. The image list must be set up before the items, whose icon indexes refer
// to it, and the items must be there before the stored folder is looked for among them.
void CreateControls(tPLUGINCHOOSER* c)
{
    HWND h = c->hwnd;
    HFONT font = NkGetUIFont(100);
    c->explorer = CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT |
                                      TVS_SHOWSELALWAYS | TVS_EDITLABELS,
                                  0, 0, 10, 10, h, reinterpret_cast<HMENU>(IDC_CHOOSER_EXPLORER), nullptr, nullptr);
    SendMessageW(c->explorer, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    if (NK_SUCCEEDED(PlugInProvider_BuildImages(&c->icons)))
        TreeView_SetImageList(c->explorer, c->icons.images, TVSIL_NORMAL);
    if (c->rootFolder)
        FillTree(c, TVI_ROOT, c->rootFolder, 0, {});
    RestoreExplorerState(c);
    // The Plug-In Manager ends here, without buttons and chain bar.
    if (c->manager) {
        Layout(c);
        SetFocus(c->explorer);
        return;
    }
    c->ok = MakeButton(h, IDC_CHOOSER_OK, IDS_CHOOSER_OK, BS_DEFPUSHBUTTON);
    c->cancel = MakeButton(h, IDC_CHOOSER_CANCEL, 16592, 0);
    c->add = MakeButton(h, IDC_CHOOSER_ADD, IDS_CHOOSER_ADD, 0);
    c->remove = MakeButton(h, IDC_CHOOSER_REMOVE, IDS_CHOOSER_REMOVE, 0);
    c->saveAs = MakeButton(h, IDC_CHOOSER_SAVEAS, IDS_CHOOSER_SAVEAS, 0);
    c->box = CreateWindowExW(WS_EX_STATICEDGE, kBoxClass, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 10, 10,
                             h, reinterpret_cast<HMENU>(IDC_CHOOSER_BOX), nullptr, nullptr);
    c->chainBar = CreateWindowExW(WS_EX_NOPARENTNOTIFY, WC_TABCONTROLW, nullptr,
                                  WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | TCS_BUTTONS | TCS_FLATBUTTONS, 0, 0, 10, 10,
                                  h, reinterpret_cast<HMENU>(IDC_CHOOSER_CHAINBAR), nullptr, nullptr);
    SendMessageW(c->chainBar, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    // The bar and the text for an empty chain lie over the box, their sibling, and must be above
    // it in the z-order to be seen and clicked.
    SetWindowPos(c->chainBar, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // The record starts as zeros, and 0 would mean the first tab; -1 means none.
    c->mark = c->barDrag = -1;
    // The record goes along as the subclass data, so it must outlive the bar. ChainBarProc takes
    // itself off in WM_NCDESTROY.
    SetWindowSubclass(c->chainBar, ChainBarProc, 1, reinterpret_cast<DWORD_PTR>(c));
    wchar_t text[64];
    LoadText(IDS_CHOOSER_EMPTY, text, 64);
    // Created hidden; UpdateChainBar shows either this text or the tabs.
    c->empty = CreateWindowExW(0, L"Static", text, WS_CHILD | SS_CENTER, 0, 0, 10, 10, h,
                               reinterpret_cast<HMENU>(IDC_CHOOSER_EMPTY), nullptr, nullptr);
    SendMessageW(c->empty, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    SetWindowPos(c->empty, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    c->left = CreateWindowExW(0, L"Button", L"<", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10, h,
                              reinterpret_cast<HMENU>(IDC_CHOOSER_MOVELEFT), nullptr, nullptr);
    c->right = CreateWindowExW(0, L"Button", L">", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10, h,
                               reinterpret_cast<HMENU>(IDC_CHOOSER_MOVERIGHT), nullptr, nullptr);
    UpdateChainBar(c);
    SelectEntry(c, c->selected);
    Layout(c);
    SetFocus(c->ok);
}

// ---- the Plug-In Manager's edits ----

HTREEITEM ItemOfNode(HWND tv, HTREEITEM first, const tPLUGINNODE* node)
{
    // Searches depth first and compares addresses. A node of a tree read earlier is therefore
    // never found, even when its id is the same.
    for (HTREEITEM i = first; i; i = TreeView_GetNextSibling(tv, i)) {
        TVITEMW tvi{};
        tvi.mask = TVIF_PARAM;
        tvi.hItem = i;
        if (TreeView_GetItem(tv, &tvi) && reinterpret_cast<tPLUGINNODE*>(tvi.lParam) == node)
            return i;
        if (HTREEITEM f = ItemOfNode(tv, TreeView_GetChild(tv, i), node))
            return f;
    }
    return nullptr;
}

void ReloadView(tPLUGINCHOOSER* c, const tPLUGINNODE* select, const std::vector<int32_t>& open)
{
    SendMessageW(c->explorer, WM_SETREDRAW, FALSE, 0);
    // Deleting items can move the selection and send TVN_SELCHANGED. The flag makes OnNotify
    // ignore it, so that the buttons are not set from a half-built list.
    c->reloading = true;
    TreeView_DeleteAllItems(c->explorer);
    if (tPLUGINNODE* top = c->folderView ? CurrentFolder(c) : c->rootFolder)
        FillTree(c, TVI_ROOT, top, 0, open);
    c->reloading = false;
    // The selection is made after the flag is cleared, so its notification counts. A node that is
    // not listed now leaves nothing selected.
    if (HTREEITEM item = select ? ItemOfNode(c->explorer, TreeView_GetRoot(c->explorer), select) : nullptr)
        TreeView_SelectItem(c->explorer, item);
    SendMessageW(c->explorer, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(c->explorer, nullptr, TRUE);
    // Needed even when no item was selected, since the notifications sent during the reload were
    // ignored.
    if (c->chain)
        UpdateButtons(c);
}

void SaveManagerTree(tPLUGINCHOOSER* c)
{
    // The mark is cleared only after a successful save, so a failed one is tried again the next
    // time.
    if (c->treeChanged && NK_SUCCEEDED(SavePlugInTree(c->tree)))
        c->treeChanged = false;
}

// A change of the chooser's tree. The modal chooser keeps no tree of its own afterwards: what it
// changed is saved now, and an open Plug-In Manager shows it.
void TreeEdited(tPLUGINCHOOSER* c)
{
    // In the Plug-In Manager this only marks the tree. It is written when the window is destroyed
    // or when ManagerSaveTree is called.
    c->treeChanged = true;
    if (!c->manager) {
        (void)SavePlugInTree(c->tree);
        PlugInManager_RefreshIfOpen();
    }
}

// Empties the explorer before nodes it shows are freed: its items must not outlive them.
std::vector<int32_t> ClearView(tPLUGINCHOOSER* c)
{
    // Read before the items go, so that ReloadView can open the same folders again. The selection
    // is lost here, and a caller that wants it back must note it beforehand.
    std::vector<int32_t> open = OpenFolderIds(c, TreeView_GetRoot(c->explorer));
    c->reloading = true;
    TreeView_DeleteAllItems(c->explorer);
    c->reloading = false;
    return open;
}

// A new folder "New Folder" (numbered when taken) in the folder, selected; never at the top.
void NewFolderIn(tPLUGINCHOOSER* c, tPLUGINNODE* n)
{
    // The tree's own root is refused, as is anything that is not a folder.
    if (!n || n == c->tree || !(n->info.dwFlags & PIF_FOLDER))
        return;
    tPLUGININFO info{};
    PlugInTree_NewFolderName(n, info.szName, 260);
    // The video flag comes from the parent, so a folder made among video plug-ins counts as a
    // video folder as well.
    info.dwFlags = PIF_FOLDER | PIF_ORGANISABLE | (n->info.dwFlags & PIF_VIDEO);
    tPLUGINNODE* folder = PlugInTree_AddNumberedNode(n, &info);
    if (!folder)
        return;
    TreeEdited(c);
    ReloadView(c, folder);
}

// In the selected folder, or beside the selected plug-in.
void NewFolder(tPLUGINCHOOSER* c)
{
    tPLUGINNODE* n = SelectedNode(c);
    if (n && !(n->info.dwFlags & PIF_FOLDER))
        n = PlugInTree_FindParent(c->tree, n);
    NewFolderIn(c, n);
}

// Deletes a package (from the store, then every entry of it from the tree), a folder holding
// nothing but deletable folders, or a plug-in's entry in a folder of the user's. NK_E_INVALIDARG,
// with a beep, when the node cannot go.
NKRESULT DeleteNode(tPLUGINCHOOSER* c, tPLUGINNODE* n)
{
    if (!n)
        return NK_E_INVALIDARG;
    // Found before the removal, because the node is needed to look it up. The parent is what gets
    // selected afterwards.
    tPLUGINNODE* parent = PlugInTree_FindParent(c->tree, n);
    const bool package = (n->info.dwFlags & (PIF_PACKAGE | PIF_FOLDER)) == PIF_PACKAGE;
    bool allowed = package || ((n->info.dwFlags & PIF_FOLDER) ? PlugInTree_CanDeleteFolder(n) != 0
                                                                : parent && !(parent->info.dwFlags & PIF_FIXED));
    // A copy, because the node it comes from may be the first to be removed in the loop below,
    // which goes on searching by this id.
    const GUID id = n->info.guid;
    // A package the store holds but would not let go stays.
    if (package && NK_FAILED(FXPackage_DeletePackage(&id)) && PlugInInfo_CheckPackage(&n->info))
        allowed = false;
    if (!allowed) {
        MessageBeep(MB_ICONASTERISK);
        return NK_E_INVALIDARG;
    }
    // From here on no item refers to the nodes that are removed.
    const std::vector<int32_t> open = ClearView(c);
    // The folder view must not stay on a folder that is about to go, so its parent takes its
    // place.
    if (c->current == n)
        c->current = parent;
    NKRESULT hr = NK_S_OK;
    if (package) {
        // One package can have entries in several folders, so the search is repeated until none is
        // left. The break matters: an entry that could not be removed would be found again without
        // end.
        while (tPLUGINNODE* found = PlugInTree_FindNodeByGuid(c->tree, id))
            if (NK_FAILED(hr = PlugInTree_RemoveNode(c->tree, found)))
                break;
    } else {
        hr = PlugInTree_RemoveNode(c->tree, n);
    }
    TreeEdited(c);
    ReloadView(c, parent, open);
    return hr;
}

void DeleteSelected(tPLUGINCHOOSER* c)
{
    (void)DeleteNode(c, SelectedNode(c));
}

void HideMark(tPLUGINCHOOSER* c)
{
    c->mark = PlugInDrag_ShowTabMark(c->chainBar, c->mark, -1);
}

// The tree node under the screen point, or null.
tPLUGINNODE* HitTestTree(tPLUGINCHOOSER* c, POINT screen)
{
    TVHITTESTINFO hit{};
    hit.pt = screen;
    ScreenToClient(c->explorer, &hit.pt);
    HTREEITEM item = TreeView_HitTest(c->explorer, &hit);
    // The tree view also returns an item for its indent and for the space beside the label. Only
    // the icon, the label and the state icon count here.
    if (!item || !(hit.flags & TVHT_ONITEM))
        return nullptr;
    TVITEMW tvi{};
    tvi.mask = TVIF_PARAM;
    tvi.hItem = item;
    return TreeView_GetItem(c->explorer, &tvi) ? reinterpret_cast<tPLUGINNODE*>(tvi.lParam) : nullptr;
}

// The folder under the point that can take the first dragged node, or null.
tPLUGINNODE* GetDropFolder(tPLUGINCHOOSER* c, const tNKLIST* list, POINT screen)
{
    RECT r;
    if (!c->tree || !GetWindowRect(c->explorer, &r) || !PtInRect(&r, screen))
        return nullptr;
    tPLUGINNODE* folder = HitTestTree(c, screen);
    const tPLUGINDRAGITEM* first = PlugInDrag_GetItem(list, 0);
    // Only the first dragged node is tested, which is enough for the cursor; DropIntoFolder tests
    // each one.
    if (!folder || !(folder->info.dwFlags & PIF_FOLDER) || !first || !first->pNode)
        return nullptr;
    return PlugInTree_CanMoveInto(c->tree, folder, first->pNode) ? folder : nullptr;
}

// The chain position for the dragged plug-ins, or -1: all of them must find room.
int32_t GetDropPosition(tPLUGINCHOOSER* c, const tNKLIST* list, POINT screen)
{
    const int32_t n = PlugInDrag_CountDroppable(list);
    tPLUGINCHAIN* ch = c->chain;
    // With a maximum of 4, three entries and two dragged plug-ins, 4 is less than 5 and the drop
    // is refused as a whole.
    if (c->manager || !ch || n <= 0 || (ch->nMaximum >= 0 && ch->nMaximum < ch->nCount + n))
        return -1;
    // The tabs are hidden while the chain is empty, so the whole box takes the drop, at position
    // 0.
    if (ch->nCount == 0) {
        RECT r;
        return GetWindowRect(c->box, &r) && PtInRect(&r, screen) ? 0 : -1;
    }
    return PlugInDrag_TabInsertIndex(c->chainBar, screen);
}

// Inserts the dragged plug-ins from the position on; true when every one found room.
bool InsertDropped(tPLUGINCHOOSER* c, int32_t position, const tNKLIST* list)
{
    HCURSOR old = SetCursor(Wnd_SystemCursor(IDC_WAIT));
    tPLUGINCHAIN* ch = c->chain;
    if (ch->nCount == 0)
        position = 0;
    const int32_t wanted = PlugInDrag_CountDroppable(list);
    // With a maximum of 4, three entries and two plug-ins wanted, there is room for one: one goes
    // in, done is 1, and the result is false.
    const int32_t room = ch->nMaximum < 0 ? wanted : ch->nMaximum - ch->nCount;
    int32_t left = std::min(wanted, room), done = 0;
    for (int32_t i = 0, count = PlugInDrag_GetCount(list); i < count && left > 0; ++i) {
        const tPLUGINDRAGITEM* item = PlugInDrag_GetItem(list, i);
        if (!PlugInDrag_IsPlugIn(item))
            continue;
        wchar_t name[260];
        const bool video = (item->dwFlags & PLUGINDRAG_VIDEO) != 0;
        if (!(video ? PlugInTree_GetVideoPlugInName(name, item->info.guid, 260)
                    : PlugInTree_GetAudioPlugInName(name, item->info.guid, 260)))
            std::wcscpy(name, item->info.szName);
        // Adding done keeps the dragged order: two plug-ins dropped at 2 land at 2 and 3. One that
        // cannot be inserted leaves no gap.
        if (NK_SUCCEEDED(PlugInChain_Insert(ch, position + done, item->info.guid, name, -1))) {
            ++done;
            --left;
        }
    }
    // The first plug-in inserted becomes the current tab. When none went in, the graph and the
    // tabs are left alone.
    if (done)
        Changed(c, std::min(position, ch->nCount - 1), true);
    SetCursor(old);
    return done == wanted;
}

// Moves the dragged nodes into the folder; a node whose name the folder holds already stays.
void DropIntoFolder(tPLUGINCHOOSER* c, const tNKLIST* list, tPLUGINNODE* folder)
{
    bool moved = false, refused = false;
    for (int32_t i = 0, n = PlugInDrag_GetCount(list); i < n; ++i) {
        const tPLUGINDRAGITEM* item = PlugInDrag_GetItem(list, i);
        // Asked again for each node, as the drag tested only the first and every move changes the
        // tree.
        if (!item || !item->pNode || !PlugInTree_CanMoveInto(c->tree, folder, item->pNode))
            continue;
        if (PlugInTree_HasChildNamed(item->pNode, folder)) {
            refused = true;
            continue;
        }
        if (NK_SUCCEEDED(PlugInTree_MoveNode(c->tree, folder, item->pNode)))
            moved = true;
    }
    if (moved) {
        TreeEdited(c);
        ReloadView(c, folder);
    }
    // One message covers all the refused names. It comes after the moves, so the other nodes are
    // in the folder by then.
    if (refused) {
        wchar_t text[256];
        LoadText(IDS_CHOOSER_NAMESEXIST, text, 256);
        NkMsgBox(c->hwnd, MB_OK | MB_ICONHAND, L"%s", text);
    }
}

// ---- FX packages ----

// Whether the first dragged item is a package this chooser loads and the point lies on its chain
// bar.
bool PackageDropPoint(tPLUGINCHOOSER* c, const tNKLIST* list, POINT screen)
{
    const tPLUGINDRAGITEM* first = PlugInDrag_GetItem(list, 0);
    RECT r;
    return first && c->chain && IsLoadablePackage(c, &first->info) && GetWindowRect(c->box, &r) &&
           PtInRect(&r, screen);
}

// This is the value of the system's E_ABORT. It tells the caller that the user gave up, as opposed
// to a failure.
constexpr NKRESULT kCancelled = static_cast<NKRESULT>(0x80004004);
constexpr NKRESULT kPackageLoadFailed = static_cast<NKRESULT>(0x8004E031);

// The folder counts as inside itself. The id finds the candidate, and the address then proves that
// it is the same node.
bool IsInside(tPLUGINNODE* folder, tPLUGINNODE* node)
{
    return folder && node && (node == folder || PlugInTree_FindNodeById(folder, node->nId) == node);
}

// Looks at direct children only, passes over folders and ignores case, so a folder of the same
// name does not stand in a package's way.
tPLUGINNODE* ChildNamed(const tPLUGINNODE* folder, const wchar_t* name)
{
    for (int32_t i = 0, n = PlugInTree_GetChildCount(folder); i < n; ++i) {
        tPLUGINNODE* child = PlugInTree_GetChild(folder, i);
        if (child && !(child->info.dwFlags & PIF_FOLDER) && _wcsicmp(child->info.szName, name) == 0)
            return child;
    }
    return nullptr;
}

// The name of the first selected package, or "New Package".
void DefaultPackageName(tPLUGINCHOOSER* c, wchar_t* text, int32_t capacity)
{
    const tPLUGINNODE* n = SelectedNode(c);
    if (n && (n->info.dwFlags & PIF_PACKAGE) && !(n->info.dwFlags & (PIF_FOLDER | PIF_MISSING))) {
        std::wcsncpy(text, n->info.szName, static_cast<size_t>(capacity - 1));
        // wcsncpy writes no terminator when the name fills the buffer.
        text[capacity - 1] = 0;
        return;
    }
    LoadText(IDS_PKG_NEWNAME, text, capacity);
}

// Writes the chain as package data and stores it under the description.
NKRESULT StoreChain(tPLUGINCHOOSER* c, tFXPACKAGEINFO* info)
{
    IStream* stream = nullptr;
    HGLOBAL memory = nullptr;
    NKRESULT hr = PlugInChooser_WriteVideoPackageData(c->chain, &stream, &memory);
    if (NK_FAILED(hr))
        return hr;
    // The length comes from the stream, because a global block can be larger than what was written
    // into it.
    STATSTG st = {};
    stream->Stat(&st, STATFLAG_NONAME);
    hr = FxPackage_SaveData(memory, static_cast<uint32_t>(st.cbSize.QuadPart), info);
    stream->Release();
    return hr;
}

NKRESULT SavePackage(tPLUGINCHOOSER* c, tPLUGINNODE* folder)
{
    // A video chain is written from the list itself, while an audio chain needs a graph that says
    // it can save.
    if (!folder || (!IsVideoKind(c->kind) && !(c->graph && c->graph->CanSavePackage())))
        return NK_E_INVALIDARG;
    // The package goes into the folder shown when that lies within the kind's package folder, and
    // otherwise into the package folder itself.
    tPLUGINNODE* target = folder;
    if (tPLUGINNODE* shown = ShownFolder(c); shown && (shown->info.dwFlags & PIF_FOLDER) && IsInside(folder, shown))
        target = shown;
    wchar_t initial[260];
    DefaultPackageName(c, initial, 260);
    // Refusing to replace an existing entry leads back to the name dialog, which then starts with
    // the name typed last.
    for (;;) {
        wchar_t name[260];
        // The names offered are those a save would replace: the items of the folder it goes into.
        NKRESULT hr = SavePackageDlg_Run(c->hwnd, target, initial, name, 260);
        if (NK_FAILED(hr))
            return hr;
        if (!name[0])
            return kCancelled;
        std::wcscpy(initial, name);
        tFXPACKAGEINFO info = {};
        // The structure starts as zeros, so copying at most 259 characters leaves a terminator in
        // place.
        std::wcsncpy(info.szName, name, 259);
        const bool audio = !IsVideoKind(c->kind);
        info.nKind = audio ? NKFXPKG_AUDIO : PlugInChooser_PackageKind(c->kind);
        info.nCompatibility = NKFXPKG_COMPAT_VIDEO;
        // An audio chain is stored as the graph holds it, with every plug-in's settings.
        auto store = [&] { return audio ? c->graph->SavePackage(&info) : StoreChain(c, &info); };
        if (tPLUGINNODE* existing = ChildNamed(target, name)) {
            if (NK_FAILED(SavePackageDlg_AskReplace(c->hwnd, name)))
                continue;
            // The name belongs to a plug-in, which a package must not replace.
            if (!(existing->info.dwFlags & PIF_PACKAGE))
                return NK_E_INVALIDARG;
            // Saving under the old id replaces the stored package and leaves its entry in the tree
            // as it is.
            info.clsid = existing->info.guid;
            return store();
        }
        hr = store();
        if (NK_FAILED(hr))
            return hr;
        tPLUGININFO node = {};
        // The id is read only after a successful save, because a new package starts without one. A
        // failed save therefore adds no entry to the tree.
        node.guid = info.clsid;
        std::wcsncpy(node.szName, info.szName, 259);
        node.dwFlags = PIF_PACKAGE | ((info.nCompatibility & 2) ? uint32_t{PIF_VIDEO} : 0u);
        tPLUGINNODE* added = PlugInTree_AddNumberedNode(target, &node);
        if (!added)
            return NK_E_INVALIDARG;
        TreeEdited(c);
        ReloadView(c, added);
        return NK_S_OK;
    }
}

NKRESULT PlugInChooser_SaveAs(tPLUGINCHOOSER* c)
{
    const EPLUGINFOLDER f = PlugInChooser_PackageFolder(c->kind);
    if (f == PLUGINFOLDER_COUNT || c->manager)
        return NK_E_INVALIDARG;
    // The folder is found by the kind's package folder, and the buttons are set again whatever the
    // outcome, because a save may have moved the selection.
    NKRESULT hr = SavePackage(c, PlugInTree_FindFolder(c->tree, f));
    UpdateButtons(c);
    return hr;
}

// Deletes the package from the store and every node of it from the tree.
void DeletePackage(tPLUGINCHOOSER* c, const GUID& id)
{
    (void)DeleteNode(c, PlugInTree_FindNodeByGuid(c->tree, id));
}

NKRESULT LoadVideoPackage(tPLUGINCHOOSER* c, const tPLUGININFO* package)
{
    tFXPACKAGEINFO info = {};
    info.clsid = package->guid;
    std::wcsncpy(info.szName, package->szName, 259);
    // Kept apart because info is handed to the load for writing, and this id decides which package
    // is deleted below.
    const GUID id = info.clsid;
    HCURSOR old = SetCursor(Wnd_SystemCursor(IDC_WAIT));
    HGLOBAL memory = nullptr;
    NKRESULT hr = FxPackage_LoadDataToHGlobal(&memory, &info);
    if (NK_FAILED(hr)) {
        wchar_t choice[256];
        LoadText(IDS_PKG_LOADFAILED, choice, 256);
        const std::wstring detail = std::wstring(info.szName) + L"\r\n\r\n" + choice;
        const int answer = NkErrorHandler_MsgBox(c->hwnd, MB_YESNOCANCEL | MB_ICONEXCLAMATION, 3, kPackageLoadFailed,
                                                 detail.c_str(), 0);
        // Yes tries once more and takes what can be read, No deletes the package, and Cancel
        // leaves it stored. The last two return without touching the chain.
        if (answer == IDYES) {
            hr = FxPackage_LoadDataToHGlobal(&memory, &info);
            if (NK_SUCCEEDED(hr))
                hr = PlugInChooser_ReadVideoPackageData(c->chain, memory, 1);
            if (c->chain->nCount == 0) {
                wchar_t text[256];
                LoadText(IDS_PKG_NONELOADED, text, 256);
                NkMsgBox(nullptr, MB_OK | MB_ICONEXCLAMATION, L"%s", text);
            }
        } else {
            if (answer == IDNO)
                DeletePackage(c, id);
            SetCursor(old);
            return kCancelled;
        }
    } else {
        hr = PlugInChooser_ReadVideoPackageData(c->chain, memory, 1);
    }
    // The data was read straight into the chain, so the tabs and buttons are brought up to date
    // whatever the result of reading was.
    c->userChanged = true;
    Changed(c, 0, true);
    SetCursor(old);
    return hr;
}

// The package's plug-ins replace the chain, each entry carrying the settings it was saved with,
// which the graph gives the plug-in it makes. Damaged data is told once and changes nothing.
NKRESULT LoadAudioPackage(tPLUGINCHOOSER* c, const tPLUGININFO* package)
{
    // The whole package is loaded before the chain is emptied. A failure or an empty package can
    // therefore return early with the chain untouched.
    CAudioPackage loaded;
    const NKRESULT hr = AudioPackage_Load(package->guid, &loaded);
    if (NK_FAILED(hr) || loaded.plugIns.empty()) {
        wchar_t text[256];
        LoadText(NK_FAILED(hr) ? IDS_PKG_LOADFAILED : IDS_PKG_NONELOADED, text, 256);
        NkMsgBox(c->hwnd, MB_OK | MB_ICONEXCLAMATION, L"%s\r\n\r\n%s", package->szName, text);
        return NK_FAILED(hr) ? hr : NK_S_FALSE;
    }
    HCURSOR old = SetCursor(Wnd_SystemCursor(IDC_WAIT));
    while (c->chain->nCount)
        PlugInChain_Remove(c->chain, c->chain->nCount - 1);
    for (size_t i = 0; i < loaded.plugIns.size(); ++i) {
        wchar_t name[260];
        // A plug-in that is not registered here still gets its entry, under a placeholder name and
        // with its id.
        if (!PlugInTree_GetAudioPlugInName(name, loaded.clsids[i], 260))
            LoadText(IDS_PLUGINS_UNREGISTERED, name, 260);
        // The chain takes no more, so the rest of the package is left out.
        if (NK_FAILED(PlugInChain_Insert(c->chain, -1, loaded.clsids[i], name, -1)))
            break;
        tPLUGINCHAINENTRY* e = PlugInChain_GetAt(c->chain, c->chain->nCount - 1);
        IUnknown* plugIn = loaded.plugIns[i];
        IStream* stream = nullptr;
        // FALSE keeps the memory block alive when the stream is released, because the chain entry
        // takes it over as its state.
        if (e && SUCCEEDED(CreateStreamOnHGlobal(nullptr, FALSE, &stream)) &&
            PlugInGuard_Call(plugIn, &loaded.clsids[i], L"its settings were saved", [&]() -> HRESULT {
                IPersistStream* persist = nullptr;
                if (FAILED(plugIn->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist))) || !persist)
                    return E_NOINTERFACE;
                // FALSE leaves the plug-in's own mark for unsaved changes as it is; this is only a
                // copy of its settings.
                const HRESULT hr = persist->Save(stream, FALSE);
                persist->Release();
                return hr;
            }) == S_OK) {
            STATSTG st{};
            stream->Stat(&st, STATFLAG_NONAME);
            HGLOBAL block = nullptr;
            GetHGlobalFromStream(stream, &block);
            e->hState1 = block;
            // The size comes from the stream, as the block itself may be larger than the data.
            e->cbState1 = static_cast<int32_t>(st.cbSize.QuadPart);
        }
        if (stream)
            stream->Release();
    }
    c->userChanged = true;
    Changed(c, 0, true);
    SetCursor(old);
    return NK_S_OK;
}

} // namespace

// Handles each phase of a drag over or onto one chooser or manager window. Hovering and dropping
// test the targets in the same order (folder, package, chain position), so the drop does what the
// cursor announced. Change that order in both cases together.
LRESULT PlugInChooser_OnDrop(HWND chooser, const tNKLIST* list, POINT screen, int phase)
{
    tPLUGINCHOOSER* c = From(chooser);
    if (!c)
        return phase == PLUGINDROP_OVER ? PLUGINDROP_NO : 0;
    switch (phase) {
    case PLUGINDROP_OVER: {
        if (GetDropFolder(c, list, screen)) {
            HideMark(c);
            return PLUGINDROP_YES;
        }
        if (PackageDropPoint(c, list, screen)) {
            HideMark(c);
            return PLUGINDROP_YES;
        }
        const int32_t p = GetDropPosition(c, list, screen);
        // A position of -1 takes the mark away.
        c->mark = PlugInDrag_ShowTabMark(c->chainBar, c->mark, p);
        return p >= 0 ? PLUGINDROP_YES : PLUGINDROP_NO;
    }
    case PLUGINDROP_LEAVE:
        HideMark(c);
        return 0;
    // Answered as taken, but nothing in the tree or the chain changes.
    case PLUGINDROP_DROPRIGHT:
        return 1;
    case PLUGINDROP_DROP: {
        HideMark(c);
        if (tPLUGINNODE* folder = GetDropFolder(c, list, screen)) {
            DropIntoFolder(c, list, folder);
            return 1;
        }
        if (PackageDropPoint(c, list, screen)) {
            LoadVideoPackage(c, &PlugInDrag_GetItem(list, 0)->info);
            return 1;
        }
        // The position is worked out again from the point of the drop. A point that is no target
        // does nothing, and the drop still counts as handled.
        const int32_t p = GetDropPosition(c, list, screen);
        if (p >= 0 && !InsertDropped(c, p, list)) {
            wchar_t text[256];
            LoadText(IDS_CHOOSER_NOROOM, text, 256);
            NkMsgBox(c->hwnd, MB_OK | MB_ICONEXCLAMATION, L"%s", text);
        }
        return 1;
    }
    }
    return 0;
}

namespace {

// The table keeps the callers' pointers, so each target must stay alive until it is removed.
const tPLUGINDROPTARGET* s_OtherTargets[4];

} // namespace

void PlugInChooser_AddDropTarget(const tPLUGINDROPTARGET* target)
{
    // The whole table is searched for the target before a free slot is looked for. A removal can
    // leave a gap ahead of an existing entry, and a single pass would then store the target twice.
    // With all four slots taken, a further target is not added.
    for (const tPLUGINDROPTARGET*& slot : s_OtherTargets)
        if (slot == target)
            return;
    for (const tPLUGINDROPTARGET*& slot : s_OtherTargets)
        if (!slot) {
            slot = target;
            return;
        }
}

void PlugInChooser_RemoveDropTarget(const tPLUGINDROPTARGET* target)
{
    for (const tPLUGINDROPTARGET*& slot : s_OtherTargets)
        if (slot == target)
            slot = nullptr;
}

// Sends one phase of a drag to the window under the pointer. The chain window and the video
// effects window are told that the pointer left whenever it is not over them, so that their drop
// marks go. With a null window both get only that.
LRESULT PlugInDrag_RouteToWindows(const tNKLIST* list, HWND under, POINT screen, int phase)
{
    const bool chainWnd = under && FxChainWnd_Contains(under);
    if (!chainWnd)
        FxChainWnd_OnDrop(list, screen, PLUGINDROP_LEAVE);
    const bool videoFxWnd = under && !chainWnd && VideoFxWnd_Contains(under);
    if (!videoFxWnd && VideoFxWnd_Get())
        VideoFxWnd_OnManagerDrop(list, screen, PLUGINDROP_LEAVE);
    if (chainWnd)
        return FxChainWnd_OnDrop(list, screen, phase);
    if (videoFxWnd)
        return VideoFxWnd_OnManagerDrop(list, screen, phase);
    // A window of another kind that takes plug-ins (the Video Preview, the timeline).
    for (const tPLUGINDROPTARGET* t : s_OtherTargets)
        if (under && t && t->contains && t->contains(under))
            return t->dropAt ? t->dropAt(list, screen, phase) : t->drop(list, phase);
    return phase == PLUGINDROP_OVER ? PLUGINDROP_NO : 0;
}

namespace {

// The target under the pointer: a modal chooser drops only inside itself; the Plug-In Manager
// also onto the other windows that take plug-ins.
LRESULT RouteDrag(tPLUGINCHOOSER* c, POINT screen, int phase)
{
    // Another program's window on the same display does not take the drop.
    HWND under = Wnd_OwnWindowFromPoint(screen);
    // The chooser's controls are child windows, so a point over one of them counts as inside as
    // well.
    const bool inside = under && (under == c->hwnd || IsChild(c->hwnd, under));
    if (!inside)
        HideMark(c);
    // Called even when the pointer is inside, with a null window, so that the others learn that
    // the drag left them. A modal chooser passes null throughout and so never drops elsewhere.
    const LRESULT outside = PlugInDrag_RouteToWindows(c->dragList, inside || !c->manager ? nullptr : under, screen, phase);
    return inside ? PlugInChooser_OnDrop(c->hwnd, c->dragList, screen, phase) : outside;
}

void ShowDragCursor(LRESULT answer)
{
    SetCursor(Wnd_SystemCursor(answer == PLUGINDROP_YES ? IDC_ARROW : IDC_NO));
}

void BeginDrag(tPLUGINCHOOSER* c, const NMTREEVIEWW* tv)
{
    auto* node = reinterpret_cast<tPLUGINNODE*>(tv->itemNew.lParam);
    // A second drag cannot start while one is running.
    if (!node || c->dragList)
        return;
    c->dragList = PlugInDrag_CreateList(&node, 1);
    if (!c->dragList)
        return;
    c->dragCursor = GetCursor();
    // The capture sends the coming moves and the button's release to ParentProc, even from outside
    // the window.
    SetCapture(c->hwnd);
    POINT pt = tv->ptDrag;
    // The tree view gives the point in its own client coordinates, while the routing works on
    // screen coordinates.
    ClientToScreen(c->explorer, &pt);
    ShowDragCursor(RouteDrag(c, pt, PLUGINDROP_OVER));
}

void EndDrag(tPLUGINCHOOSER* c, POINT screen, bool drop)
{
    tNKLIST* list = c->dragList;
    if (!list)
        return;
    // The drop comes first, while dragList is still set, since RouteDrag reads the list from
    // there.
    if (drop)
        RouteDrag(c, screen, PLUGINDROP_DROP);
    HideMark(c);
    FxChainWnd_OnDrop(list, screen, PLUGINDROP_LEAVE);
    if (VideoFxWnd_Get())
        VideoFxWnd_OnManagerDrop(list, screen, PLUGINDROP_LEAVE);
    // Cleared before the capture is released. ReleaseCapture sends WM_CAPTURECHANGED at once, and
    // with the list still set that message would end the same drag a second time.
    c->dragList = nullptr;
    PlugInDrag_FreeList(list);
    if (GetCapture() == c->hwnd)
        ReleaseCapture();
    SetCursor(c->dragCursor ? c->dragCursor : Wnd_SystemCursor(IDC_ARROW));
}

// The chain bar's own drags move a plug-in along the chain.
LRESULT CALLBACK ChainBarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data)
{
    auto* c = reinterpret_cast<tPLUGINCHOOSER*>(data);
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP) {
        TCHITTESTINFO hit{};
        // The coordinates are signed: left of or above the bar they are negative and would
        // otherwise turn into large positive numbers.
        hit.pt = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        const int32_t at = TabCtrl_HitTest(hwnd, &hit);
        if (msg == WM_LBUTTONDOWN) {
            c->barDrag = at;
        } else {
            // The start is forgotten on every release, so a later release without a press on a tab
            // moves nothing. Releasing on the same tab is an ordinary click.
            const int32_t from = c->barDrag;
            c->barDrag = -1;
            if (from >= 0 && at >= 0 && at != from && PlugInChain_Move(c->chain, from, at) == NK_S_OK) {
                // The tab control finishes the click on the tabs it knows, before Changed deletes
                // and rebuilds them.
                LRESULT r = DefSubclassProc(hwnd, msg, wp, lp);
                Changed(c, at, false);
                return r;
            }
        }
    } else if (msg == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, ChainBarProc, 1);
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

// The explorer's in-place renames and keys, alike in the chooser and the Plug-In Manager.
LRESULT OnExplorerEditNotify(tPLUGINCHOOSER* c, NMHDR* nm)
{
    switch (nm->code) {
    case TVN_BEGINLABELEDITW: {
        // TRUE forbids the edit in this notification, whereas in the one below it accepts the new
        // text.
        auto* n = reinterpret_cast<tPLUGINNODE*>(reinterpret_cast<NMTVDISPINFOW*>(nm)->item.lParam);
        // The default folders keep their names.
        return !n || (n->info.dwFlags & PIF_FIXED) ? TRUE : FALSE;
    }
    case TVN_ENDLABELEDITW: {
        auto* d = reinterpret_cast<NMTVDISPINFOW*>(nm);
        auto* n = reinterpret_cast<tPLUGINNODE*>(d->item.lParam);
        // The text is null when the user cancelled the edit.
        if (!n || !d->item.pszText)
            return FALSE;
        // A name with a path or list separator in it, or that of another object of the folder, is
        // refused: the item keeps its name.
        if (!PlugInTree_IsValidName(PlugInTree_FindParent(c->tree, n), d->item.pszText, n->info.guid))
            return FALSE;
        // A package is renamed in the store first.
        if ((n->info.dwFlags & (PIF_PACKAGE | PIF_FOLDER)) == PIF_PACKAGE &&
            NK_FAILED(FXPackage_RenamePackage(&n->info.guid, d->item.pszText)))
            return FALSE;
        if (NK_FAILED(PlugInTree_RenameNode(c->tree, n, d->item.pszText)))
            return FALSE;
        TreeEdited(c);
        // Every entry of that plug-in took the name: show the tree again once the edit is over.
        PostMessageW(c->hwnd, WM_COMMAND, IDC_MANAGER_RELOAD, 0);
        return TRUE;
    }
    case TVN_KEYDOWN:
        if (reinterpret_cast<NMTVKEYDOWN*>(nm)->wVKey == VK_DELETE) {
            // The Delete key takes the same posted way as the menu's command, with the selected
            // node as its only target.
            c->menuNodes.clear();
            if (const tPLUGINNODE* n = SelectedNode(c))
                c->menuNodes.push_back(n->nId);
            PostMessageW(c->hwnd, MSG_RUNMENUCOMMAND, ID_EXPLORER_DELETE, 0);
        }
        else if (reinterpret_cast<NMTVKEYDOWN*>(nm)->wVKey == VK_F2)
            TreeView_EditLabel(c->explorer, TreeView_GetSelection(c->explorer));
        return 0;
    }
    return 0;
}

// ---- the explorer's context menus ----

// The item flags the item source gives the node (0 when it cannot say).
uint32_t ItemFlags(tPLUGINCHOOSER* c, tPLUGINNODE* n)
{
    tEXPLORERITEM* item = n ? PlugInProvider_MakeItem(&c->icons, n) : nullptr;
    const uint32_t flags = item ? item->dwFlags : 0;
    PlugInProvider_FreeItem(item);
    return flags;
}

// One of the explorer's menus, its items greyed by what the items (or the current folder) allow.
HMENU BuildExplorerMenu(tPLUGINCHOOSER* c, UINT id, const std::vector<tPLUGINNODE*>& items)
{
    HMENU bar = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id));
    HMENU menu = bar ? GetSubMenu(bar, 0) : nullptr;
    // Taken out of the bar first, because destroying the bar would destroy the popup with it. The
    // caller destroys the popup.
    if (menu)
        RemoveMenu(bar, 0, MF_BYPOSITION);
    if (bar)
        DestroyMenu(bar);
    if (!menu)
        return nullptr;
    bool noDelete = items.empty(), noRename = items.empty();
    for (size_t i = 0; i < items.size(); ++i) {
        const uint32_t flags = ItemFlags(c, items[i]);
        // One item that cannot be deleted greys Delete for all. Rename looks at the first item
        // only, and New Folder at the current folder instead of the items.
        noDelete = noDelete || (flags & EXPLORERITEM_NODELETE);
        if (i == 0)
            noRename = (flags & EXPLORERITEM_NORENAME) != 0;
    }
    tPLUGINNODE* folder = CurrentFolder(c);
    const bool newFolder = folder && !(ItemFlags(c, folder) & EXPLORERITEM_NONEWFOLDER);
    EnableMenuItem(menu, ID_EXPLORER_DELETE, MF_BYCOMMAND | (noDelete ? MF_GRAYED : MF_ENABLED));
    EnableMenuItem(menu, ID_EXPLORER_RENAME, MF_BYCOMMAND | (noRename ? MF_GRAYED : MF_ENABLED));
    EnableMenuItem(menu, ID_EXPLORER_NEW_FOLDER, MF_BYCOMMAND | (newFolder ? MF_ENABLED : MF_GRAYED));
    CheckMenuItem(menu, ID_EXPLORER_TREE_VIEW, MF_BYCOMMAND | (c->folderView ? MF_UNCHECKED : MF_CHECKED));
    KeyMap_AddMenuShortcuts(menu, KeyMap_MenuLists(), 3, true);
    return menu;
}

// What a menu's item does to the items it was shown for.
void RunExplorerCommand(tPLUGINCHOOSER* c, UINT command, const std::vector<tPLUGINNODE*>& items)
{
    switch (command) {
    case ID_EXPLORER_DELETE:
        // The first that cannot go stops the rest; each deletion shows the tree again, so the nodes
        // are looked up again by id.
        {
            std::vector<int32_t> ids;
            for (tPLUGINNODE* n : items)
                ids.push_back(n->nId);
            for (int32_t id : ids)
                if (NK_FAILED(DeleteNode(c, PlugInTree_FindNodeById(c->tree, id))))
                    break;
        }
        return;
    case ID_EXPLORER_RENAME:
        // An in-place edit needs the item and not only the node, and works on one entry: the
        // first.
        if (HTREEITEM item = items.empty() ? nullptr : ItemOfNode(c->explorer, TreeView_GetRoot(c->explorer), items[0])) {
            TreeView_SelectItem(c->explorer, item);
            TreeView_EditLabel(c->explorer, item);
        }
        return;
    case ID_EXPLORER_REFRESH: (void)ReshowCurrentFolder(c); return;
    case ID_EXPLORER_NEW_FOLDER:
        // Tested again, because the command can also arrive by WM_COMMAND without a menu having
        // been built.
        if (tPLUGINNODE* folder = CurrentFolder(c); folder && !(ItemFlags(c, folder) & EXPLORERITEM_NONEWFOLDER))
            NewFolderIn(c, folder);
        return;
    // Passing the present folderView switches to the other view: true turns the tree on, false
    // turns it off.
    case ID_EXPLORER_TREE_VIEW: SetTreeView(c, c->folderView); return;
    }
}

// A right-click, or the menu key, on the explorer (its tree items and its empty space) or on the
// window around it (the view menu). The keyboard's menu opens at (4, 4) in the explorer. False when
// it was no place of these menus (the caption keeps its system menu).
bool OnContextMenu(tPLUGINCHOOSER* c, HWND from, POINT screen)
{
    UINT id = IDM_CHOOSER_VIEW;
    std::vector<tPLUGINNODE*> items;
    // Windows sends -1, -1 when the menu is asked for from the keyboard.
    const bool keyboard = screen.x == -1 && screen.y == -1;
    if (from == c->explorer) {
        tPLUGINNODE* hit = keyboard ? nullptr : HitTestTree(c, screen);
        // In the tree view the menu acts on the item under the pointer, and the selection stays
        // where it is.
        if (hit && !c->folderView) {
            id = IDM_CHOOSER_TREEITEM;
            items.push_back(hit);
        } else {
            // The folder view is a list: the item clicked is selected first.
            if (hit)
                if (HTREEITEM item = ItemOfNode(c->explorer, TreeView_GetRoot(c->explorer), hit))
                    TreeView_SelectItem(c->explorer, item);
            // A click on empty space counts as no item, even when one is selected, and brings the
            // folder's menu. The keyboard uses the selection.
            tPLUGINNODE* selected = keyboard || hit ? SelectedNode(c) : nullptr;
            if (selected)
                items.push_back(selected);
            id = selected ? IDM_CHOOSER_ITEMS : IDM_CHOOSER_FOLDER;
        }
    } else if (from == c->hwnd && !keyboard) {
        RECT client{};
        POINT at = screen;
        GetClientRect(c->hwnd, &client);
        ScreenToClient(c->hwnd, &at);
        // A point outside the client area is the caption or border, which is left to the default
        // handling.
        if (!PtInRect(&client, at))
            return false;
    } else if (from != c->hwnd && (!c->box || from != c->box)) {
        // Other controls get no menu. Returning true keeps the message from going on to the
        // default handling.
        return true;
    }
    if (keyboard) {
        screen = {4, 4};
        ClientToScreen(from, &screen);
    }
    HMENU menu = BuildExplorerMenu(c, id, items);
    if (!menu)
        return true;
    const UINT chosen = s_PopupHook ? s_PopupHook(menu, s_PopupContext)
                                    : static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x,
                                                                       screen.y, 0, c->hwnd, nullptr));
    DestroyMenu(menu);
    // Zero means that the menu was closed without a choice.
    if (!chosen)
        return true;
    c->menuNodes.clear();
    for (tPLUGINNODE* n : items)
        c->menuNodes.push_back(n->nId);
    PostMessageW(c->hwnd, MSG_RUNMENUCOMMAND, chosen, 0);
    return true;
}

// The folder view opens a folder item, or goes up one level from the current folder.
void OpenInFolderView(tPLUGINCHOOSER* c, bool up)
{
    if (!c->folderView)
        return;
    if (up) {
        tPLUGINNODE* current = CurrentFolder(c);
        // The root folder is the top: going up from it does nothing.
        if (tPLUGINNODE* parent = current == c->rootFolder ? nullptr : PlugInTree_FindParent(c->tree, current))
            (void)ShowFolder(c, parent);
        return;
    }
    if (tPLUGINNODE* n = SelectedNode(c); n && (n->info.dwFlags & PIF_FOLDER))
        (void)ShowFolder(c, n);
}

// Whether the folder view takes the key or double-click to open a folder (it does so once the tree
// view is done with it).
bool OpensInFolderView(tPLUGINCHOOSER* c, bool up)
{
    const tPLUGINNODE* n = SelectedNode(c);
    if (!c->folderView || (!up && !(n && (n->info.dwFlags & PIF_FOLDER))))
        return false;
    // Opening deletes the item that the tree view is still working on, so it is only posted here.
    PostMessageW(c->hwnd, MSG_OPENFOLDER, up ? 1 : 0, 0);
    return true;
}

LRESULT OnNotify(tPLUGINCHOOSER* c, NMHDR* nm)
{
    if (nm->idFrom == IDC_CHOOSER_EXPLORER) {
        switch (nm->code) {
        case TVN_BEGINDRAGW:
            BeginDrag(c, reinterpret_cast<NMTREEVIEWW*>(nm));
            return 0;
        case TVN_SELCHANGEDW:
            // The Plug-In Manager has no buttons to update, and during a reload the selection is
            // not yet the final one.
            if (c->chain && !c->reloading)
                UpdateButtons(c);
            return 0;
        case NM_DBLCLK:
            if (OpensInFolderView(c, false))
                return TRUE;
            if (!c->chain)
                return 0;
            AddSelected(c);
            // In a chooser for a single plug-in the double-click both picks it and closes the
            // window.
            if (c->chain->nMaximum == 1 && c->chain->nCount == 1)
                End(c, END_CHANGED);
            return 0;
        case TVN_KEYDOWN: {
            const WORD key = reinterpret_cast<NMTVKEYDOWN*>(nm)->wVKey;
            // In the folder view Enter opens the selected folder and Backspace goes up. Anything
            // else falls through to adding, or to the keys shared with the Plug-In Manager.
            if ((key == VK_RETURN && OpensInFolderView(c, false)) || (key == VK_BACK && OpensInFolderView(c, true)))
                return 0;
            if (key == VK_RETURN && c->chain) {
                AddSelected(c);
                return 0;
            }
            break;
        }
        }
        return OnExplorerEditNotify(c, nm);
    }
    if (c->chain && nm->idFrom == IDC_CHOOSER_CHAINBAR && nm->code == TCN_SELCHANGE) {
        int32_t s = TabCtrl_GetCurSel(c->chainBar);
        // Clicking the current tab again changes nothing.
        if (s >= 0 && s != c->selected)
            SelectEntry(c, s);
    }
    return 0;
}

// The procedure of both windows. The record arrives with WM_NCCREATE and is detached in
// WM_NCDESTROY. Messages can come before and after that, hence the tests for null.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    tPLUGINCHOOSER* c = From(hwnd);
    switch (msg) {
    case WM_NCCREATE:
        c = static_cast<tPLUGINCHOOSER*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        // Set here, because CreateWindowExW has not returned yet when WM_CREATE builds the
        // controls, which need the parent's handle.
        c->hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(c));
        break;
    case WM_CREATE:
        CreateControls(c);
        return 0;
    case WM_SIZE:
        if (c)
            Layout(c);
        return 0;
    case WM_CONTEXTMENU:
        if (c && c->explorer &&
            OnContextMenu(c, reinterpret_cast<HWND>(wp), POINT{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))}))
            return 0;
        break;
    case MSG_RUNMENUCOMMAND:
        if (c && c->tree) {
            std::vector<tPLUGINNODE*> items;
            // Ids whose nodes have gone since the menu was shown are left out.
            for (int32_t id : c->menuNodes)
                if (tPLUGINNODE* n = PlugInTree_FindNodeById(c->tree, id))
                    items.push_back(n);
            RunExplorerCommand(c, static_cast<UINT>(wp), items);
        }
        return 0;
    case MSG_OPENFOLDER:
        if (c && c->tree)
            OpenInFolderView(c, wp != 0);
        return 0;
    case WM_MENUSELECT:
        // The owner's status bar tells what the item does.
        if (HWND owner = GetWindow(hwnd, GW_OWNER))
            return SendMessageW(owner, msg, wp, lp);
        break;
    case WM_COMMAND:
        if (!c)
            break;
        switch (LOWORD(wp)) {
        case ID_EXPLORER_DELETE:
        case ID_EXPLORER_RENAME:
        case ID_EXPLORER_REFRESH:
        case ID_EXPLORER_NEW_FOLDER:
        case ID_EXPLORER_TREE_VIEW: {
            std::vector<tPLUGINNODE*> items;
            if (tPLUGINNODE* n = SelectedNode(c))
                items.push_back(n);
            RunExplorerCommand(c, LOWORD(wp), items);
            return 0;
        }
        case IDC_MANAGER_RELOAD:
            // After a rename: every entry of the plug-in, and the chain's, took the new name.
            if (c->chain) {
                // The chain keeps its own copies of the names, so they are refreshed and the tabs
                // built again from them.
                PlugInChain_RefreshNames(c->chain, IsVideoKind(c->kind));
                UpdateChainBar(c);
                SelectEntry(c, c->selected);
            }
            (void)ReshowCurrentFolder(c);
            return 0;
        }
        // The Plug-In Manager ends here for every command. The cases further down use the chain,
        // which it does not have.
        if (c->manager) {
            switch (LOWORD(wp)) {
            case IDC_MANAGER_NEWFOLDER: NewFolder(c); return 0;
            case IDC_MANAGER_DELETE: DeleteSelected(c); return 0;
            case IDCANCEL: DestroyWindow(hwnd); return 0;
            }
            return 0;
        }
        switch (LOWORD(wp)) {
        case IDOK:
            // Enter in the explorer adds the selected plug-in and keeps the chooser open, except
            // in a chooser for one plug-in. Anywhere else it means OK.
            if (GetFocus() == c->explorer) {
                AddSelected(c);
                if (c->chain->nMaximum == 1 && c->chain->nCount == 1)
                    End(c, END_CHANGED);
            } else {
                OnOk(c);
            }
            return 0;
        case IDCANCEL:
        case IDC_CHOOSER_CANCEL:
            // The entries are put back before the loop ends, since the caller's chain must already
            // be the old one when PlugInChooser_Run returns.
            RestoreBaseline(c);
            End(c, END_CANCEL);
            return 0;
        case IDC_CHOOSER_OK: OnOk(c); return 0;
        case IDC_CHOOSER_ADD: AddSelected(c); return 0;
        case IDC_CHOOSER_SAVEAS: PlugInChooser_SaveAs(c); return 0;
        case IDC_CHOOSER_REMOVE: RemoveSelected(c, true); return 0;
        case IDC_CHOOSER_MOVELEFT: Move(c, -1); return 0;
        case IDC_CHOOSER_MOVERIGHT: Move(c, +1); return 0;
        }
        break;
    case WM_NOTIFY:
        if (c)
            return OnNotify(c, reinterpret_cast<NMHDR*>(lp));
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        if (c && c->dragList) {
            POINT pt = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
            ClientToScreen(hwnd, &pt);
            if (msg == WM_MOUSEMOVE)
                ShowDragCursor(RouteDrag(c, pt, PLUGINDROP_OVER));
            else
                EndDrag(c, pt, true);
            return 0;
        }
        break;
    case WM_CAPTURECHANGED:
        // The capture went elsewhere: the drag ends without a drop.
        if (c && c->dragList && reinterpret_cast<HWND>(lp) != hwnd) {
            POINT pt{};
            GetCursorPos(&pt);
            EndDrag(c, pt, false);
        }
        return 0;
    case WM_CLOSE:
        if (c && c->manager) {
            DestroyWindow(hwnd);
        } else if (c) {
            RestoreBaseline(c);
            End(c, END_CANCEL);
        }
        return 0;
    case WM_DESTROY:
        // Done while the explorer and the nodes still exist; the tree is freed later, in both
        // windows.
        if (c && !c->closing)
            SaveExplorerState(c);
        if (c && c->dragList) {
            PlugInDrag_FreeList(c->dragList);
            c->dragList = nullptr;
        }
        if (c && c->manager) {
            // The order matters: closing stops a refresh, the mark is read before the save clears
            // it, and s_Manager is null before the plug-ins are enumerated, so that the
            // enumeration finds no open Plug-In Manager.
            c->closing = true;
            bool changed = c->treeChanged;
            SaveManagerTree(c);
            s_Manager = nullptr;
            if (changed)
                EnumeratePlugIns();
            break;
        }
        if (c && PlugInStore_Get()) {
            RECT r;
            GetWindowRect(hwnd, &r);
            // The outer size of the window, as Placement uses it the next time. The Plug-In
            // Manager left above and does not store its size here.
            int32_t size[2] = {r.right - r.left, r.bottom - r.top};
            NkSetMetricBinary(PlugInStore_Get(), PLUGINSTORE_CHOOSERSIZE, size, 8);
        }
        break;
    case WM_NCDESTROY:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        // By now the explorer is destroyed. A tree view does not free the image list it was given,
        // so that is done here.
        if (c && c->icons.images) {
            ImageList_Destroy(c->icons.images);
            c->icons.images = nullptr;
        }
        // The last message of the window: the record must not be used after this. The modal
        // chooser's record and tree belong to PlugInChooser_Run.
        if (c && c->manager) {
            PlugInTree_Free(c->tree);
            delete c;
        }
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool RegisterClasses()
{
    // Set only after both classes are registered, so a failure is tried again at the next opening.
    // A class that exists already counts as registered.
    static bool done = false;
    if (done)
        return true;
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_TREEVIEW_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSW wc{};
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = Wnd_SystemCursor(IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kParentClass;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kBoxClass;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    done = true;
    return true;
}

RECT Placement(HWND parent)
{
    int32_t size[2] = {0, 0};
    // A stored size counts only when all 8 bytes are there and both values are positive.
    bool stored = PlugInStore_Get() && NkGetMetricBinary(PlugInStore_Get(), PLUGINSTORE_CHOOSERSIZE, size, 8) == 8 &&
                  size[0] > 0 && size[1] > 0;
    RECT area;
    if (!parent || !GetWindowRect(parent, &area))
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    if (!stored) {
        // The default size is limited to the parent's, but not below the minimum: a parent 500
        // wide gives min(600, 500) = 500, which is raised to 512.
        size[0] = std::max<int32_t>(kMinWidth, std::min<int32_t>(kDefaultWidth, area.right - area.left));
        size[1] = std::max<int32_t>(kMinHeight, std::min<int32_t>(kDefaultHeight, area.bottom - area.top));
    }
    int x = area.left + (area.right - area.left - size[0]) / 2;
    int y = area.top + (area.bottom - area.top - size[1]) / 2;
    RECT desk;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &desk, 0);
    // The right edge is limited first and the left edge last. On a desk from 0 to 1920 with a
    // width of 600, an x of 1500 becomes 1320; a window wider than the desk starts at its left
    // edge, where the caption can be reached.
    x = std::max<int>(desk.left, std::min<int>(x, desk.right - size[0]));
    y = std::max<int>(desk.top, std::min<int>(y, desk.bottom - size[1]));
    return RECT{x, y, x + size[0], y + size[1]};
}

// The engine learnt whether a plug-in plays 5.1: the open chooser's tree files or unfiles it in 5.1
// FX too, and what was selected stays selected (the 5.1 FX folder when the entry selected went).
void ChooserFile51(const GUID& clsid, bool surround)
{
    tPLUGINCHOOSER* c = s_Current ? From(s_Current) : nullptr;
    // The check for a needed change keeps the explorer from being rebuilt for a plug-in that is
    // filed correctly already.
    if (!c || !c->tree || !c->explorer || c->closing || !PlugInTree_Needs51Change(c->tree, clsid, surround))
        return;
    const tPLUGINNODE* selected = SelectedNode(c);
    // An id instead of the pointer, because filing the plug-in may remove the selected node.
    const int32_t selectedId = selected ? selected->nId : -1;
    const std::vector<int32_t> open = ClearView(c);
    if (!PlugInTree_File51(c->tree, clsid, surround)) {
        // Nothing was filed, but the items are gone by now, so the view has to be filled again all
        // the same.
        ReloadView(c, PlugInTree_FindNodeById(c->tree, selectedId), open);
        return;
    }
    c->treeChanged = true;
    tPLUGINNODE* again = selectedId >= 0 ? PlugInTree_FindNodeById(c->tree, selectedId) : nullptr;
    if (!again && selectedId >= 0)
        again = PlugInTree_FindFolder(c->tree, PLUGINFOLDER_SURROUND);
    ReloadView(c, again, open);
}

} // namespace

// Only the title is copied. The graph, the chain owner and the index pointer are kept as given and
// must stay valid while the chooser runs. The result is null without memory and is freed with
// PlugInChooser_FreeRequest.
tPLUGINCHOOSERREQUEST* PlugInChooser_CreateRequest(HWND parent, const wchar_t* title, int32_t kind, void* graph,
                                                   int32_t idOffset, int32_t spare, int32_t ownerIsTrack,
                                                   void* chainOwner, int32_t* selectedIndex, int32_t suspend)
{
    // GPTR fills the block with zeros, which also terminates a title cut at 259 characters.
    auto* r = static_cast<tPLUGINCHOOSERREQUEST*>(GlobalAlloc(GPTR, sizeof(tPLUGINCHOOSERREQUEST)));
    if (!r)
        return nullptr;
    r->hParent = parent;
    std::wcsncpy(r->szTitle, title ? title : L"", 259);
    r->nKind = kind;
    r->pGraph = graph;
    r->nIdOffset = idOffset;
    r->nSpare = spare;
    r->bOwnerIsTrack = ownerIsTrack;
    r->pChainOwner = chainOwner;
    r->pSelectedIndex = selectedIndex;
    r->bSuspendTransport = suspend;
    return r;
}

void PlugInChooser_FreeRequest(tPLUGINCHOOSERREQUEST* request)
{
    if (request)
        GlobalFree(request);
}

HWND PlugInChooser_GetCurrent()
{
    return s_Current;
}

// The function is called once for each modal chooser, when its window is shown and before its loop
// starts. Null takes the hook off.
void PlugInChooser_SetOpenedHook(void (*fn)(HWND, void*), void* context)
{
    s_OpenedHook = fn;
    s_OpenedContext = context;
}

const tPLUGINCHAIN* PlugInChooser_GetChain(HWND chooser)
{
    tPLUGINCHOOSER* c = chooser ? From(chooser) : nullptr;
    return c ? c->chain : nullptr;
}

NKRESULT PlugInChooser_ShowFolder(HWND chooser, tPLUGINNODE* folder)
{
    tPLUGINCHOOSER* c = chooser ? From(chooser) : nullptr;
    return c ? ShowFolder(c, folder) : NK_E_INVALIDARG;
}

NKRESULT PlugInChooser_ReshowCurrentFolder(HWND chooser)
{
    tPLUGINCHOOSER* c = chooser ? From(chooser) : nullptr;
    return c ? ReshowCurrentFolder(c) : NK_E_INVALIDARG;
}

tPLUGINNODE* PlugInChooser_GetCurrentFolder(HWND chooser)
{
    tPLUGINCHOOSER* c = chooser ? From(chooser) : nullptr;
    return c ? CurrentFolder(c) : nullptr;
}

void PlugInChooser_SetPopupHook(UINT (*fn)(HMENU, void*), void* context)
{
    s_PopupHook = fn;
    s_PopupContext = context;
}

// Runs its own message loop until an end code is set. The chain is edited in place; NK_S_OK means
// it was changed and kept, NK_S_FALSE that it ended as cancelled, and an error that the chooser
// did not open.
NKRESULT PlugInChooser_Run(const tPLUGINCHOOSERREQUEST* request, tPLUGINCHAIN* chain)
{
    if (!request || !chain)
        return NK_E_INVALIDARG;
    if (s_Current)
        return NK_E_FAIL;   // one modal chooser at a time
    if (!RegisterClasses())
        return NK_E_FAIL;
    tPLUGINCHOOSER c{};
    c.chain = chain;
    // Copied before the names are refreshed and before the window can change anything. Without the
    // copy Cancel could not work, so running out of memory ends the call.
    c.baseline = PlugInChain_Copy(chain);
    if (!c.baseline)
        return NK_E_OUTOFMEMORY;
    c.kind = request->nKind;
    c.selectedOut = request->pSelectedIndex;
    // A negative index from the caller becomes 0; one past the end is corrected when the controls
    // are made.
    c.selected = request->pSelectedIndex ? std::max<int32_t>(*request->pSelectedIndex, 0) : 0;
    c.ownerIsTrack = request->bOwnerIsTrack != 0;
    c.owner = request->pChainOwner;
    c.graph = static_cast<IPlugInChainGraph*>(request->pGraph);
    c.tree = CreatePlugInTree(0);
    c.rootFolder = c.tree ? RootFolderFor(c.tree, c.kind) : nullptr;
    if (chain->nCount)
        PlugInChain_RefreshNames(chain, IsVideoKind(c.kind));

    HWND owner = request->hParent;
    RECT r = Placement(owner);
    HWND hwnd = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kParentClass, request->szTitle,
                                WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, owner, nullptr, GetModuleHandleW(nullptr), &c);
    if (!hwnd) {
        PlugInTree_Free(c.tree);
        PlugInChain_Free(c.baseline, 1);
        return NK_E_FAIL;
    }
    s_Current = hwnd;
    // Set only while this chooser's tree exists, and taken off before that tree is freed.
    PlugInTree_SetSurroundHook(ChooserFile51);
    // An owner that was disabled already, by another modal window for example, must not be enabled
    // at the end.
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled)
        EnableWindow(owner, FALSE);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    if (s_OpenedHook)
        s_OpenedHook(hwnd, s_OpenedContext);
    MSG msg;
    bool quit = false;
    WPARAM quitCode = 0;
    while (c.endCode == END_NONE) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // 0 is WM_QUIT and -1 an error. Either one puts the old chain back and ends the chooser as
        // cancelled.
        if (got <= 0) {
            quit = got == 0;
            quitCode = msg.wParam;
            if (got < 0 || quit) {
                RestoreBaseline(&c);
                c.endCode = END_CANCEL;
            }
            break;
        }
        // The keys belong to the chooser, wherever the thread's focus went (to an owner that
        // showed itself after the chooser opened): Esc and Enter always reach its buttons.
        if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST && msg.hwnd != hwnd && !IsChild(hwnd, msg.hwnd)) {
            HWND focus = GetFocus();
            if (!focus || (focus != hwnd && !IsChild(hwnd, focus))) {
                SetFocus(c.explorer ? c.explorer : hwnd);
                focus = GetFocus();
            }
            // The message itself is redirected, so that IsDialogMessageW below treats the key as
            // one for the chooser.
            msg.hwnd = focus && (focus == hwnd || IsChild(hwnd, focus)) ? focus : hwnd;
        }
        if (!IsDialogMessageW(hwnd, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // The owner is enabled before the chooser is destroyed. Otherwise Windows would find it
    // disabled and activate some other window.
    if (ownerWasEnabled)
        EnableWindow(owner, TRUE);
    if (c.selectedOut)
        *c.selectedOut = c.selected;
    PlugInTree_SetSurroundHook(nullptr);
    DestroyWindow(hwnd);
    s_Current = nullptr;
    if (owner)
        SetActiveWindow(owner);
    // Freed only after DestroyWindow, because WM_DESTROY still reads the shown folder's node to
    // store the explorer's state.
    PlugInTree_Free(c.tree);
    PlugInChain_Free(c.baseline, 1);
    if (quit)
        PostQuitMessage(static_cast<int>(quitCode));
    return c.endCode == END_CHANGED ? NK_S_OK : NK_S_FALSE;
}

namespace {

void ManagerSaveTree()
{
    if (tPLUGINCHOOSER* c = s_Manager ? From(s_Manager) : nullptr)
        SaveManagerTree(c);
}

void ManagerRefresh()
{
    tPLUGINCHOOSER* c = s_Manager ? From(s_Manager) : nullptr;
    if (!c || c->closing)
        return;
    // The selection and the current folder are kept as ids, because every node pointer dies with
    // the old tree.
    int32_t id = -1;
    if (tPLUGINNODE* n = SelectedNode(c))
        id = n->nId;
    const int32_t current = c->current ? c->current->nId : -1;
    const std::vector<int32_t> open = ClearView(c);
    // The items were deleted just before, so none refers to the nodes freed here.
    PlugInTree_Free(c->tree);
    c->tree = nullptr;
    c->rootFolder = nullptr;
    // The tree is read back as the store holds it (this call saves nothing of ours: we are not open).
    s_Manager = nullptr;
    c->tree = CreatePlugInTree(0);
    s_Manager = c->hwnd;
    // What is shown now is what was read back, so there is nothing left to save.
    c->treeChanged = false;
    c->rootFolder = c->tree;
    // If the folder no longer exists this is null, and the folder view falls back to the root.
    c->current = c->folderView ? PlugInTree_FindNodeById(c->tree, current) : nullptr;
    ReloadView(c, PlugInTree_FindNodeById(c->tree, id), open);
}

} // namespace

HWND PlugInManager_GetWindow()
{
    return s_Manager;
}

int PlugInManager_Toggle(HWND frame, int close)
{
    if (s_Manager) {
        // A window that is already in front is closed, one behind others is brought forward. The
        // close argument closes it in both cases.
        if (close || GetForegroundWindow() == s_Manager)
            DestroyWindow(s_Manager);
        else
            SetForegroundWindow(s_Manager);
        return 1;
    }
    if (!RegisterClasses())
        return 0;
    // Holding Ctrl and Shift while opening builds the tree anew. That result is freed at once, and
    // the window's own tree is then read in the ordinary way.
    if ((GetAsyncKeyState(VK_SHIFT) & 0x8000) && (GetAsyncKeyState(VK_CONTROL) & 0x8000)) {
        tPLUGINNODE* rebuilt = CreatePlugInTree(1);
        PlugInTree_Free(rebuilt);
    }
    // From its creation on, the window owns this record and its tree; WM_NCDESTROY frees both.
    auto* c = new tPLUGINCHOOSER{};
    c->manager = true;
    c->kind = PLUGINCHOOSER_ALL;
    c->tree = CreatePlugInTree(0);
    c->rootFolder = c->tree;
    // Static, so that the table is still there after this function has returned.
    static const tPLUGINMANAGERHOOKS hooks = {ManagerSaveTree, ManagerRefresh};
    PlugInManager_SetHooks(&hooks);
    wchar_t title[64];
    Model_LoadString(IDS_PLUGINS_MANAGER, title, 64);
    const RECT at = Wnd_RectBesideOwner(frame, 320, 420);
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT, kParentClass, title,
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, at.left, at.top, at.right - at.left,
                                at.bottom - at.top, frame, nullptr, GetModuleHandleW(nullptr), c);
    if (!hwnd) {
        PlugInTree_Free(c->tree);
        delete c;
        return 0;
    }
    s_Manager = hwnd;
    ShowWindow(hwnd, SW_SHOW);
    return 1;
}
