// Editing a chain from the Video FX window: the tab's menu, dragging a tab to another place, the
// chain menu of the FX buttons, and plug-ins dropped onto the window. Each change is one undo step.
#include "plugins/videofx/video_fx_wnd_internal.h"

#include <commctrl.h>
#include <string.h>
#include <wchar.h>
#include <windowsx.h>

#include <vector>

#include "framework/helpers.h"
#include "framework/ui_draw.h"
#include "include/event.h"
#include "include/project.h"
#include "include/track.h"
#include "media/open_list.h"
#include "model/model_util.h"
#include "model/project_lock.h"
#include "model/transitions.h"
#include "model/video_fx.h"
#include "model/video_fx_package.h"
#include "nkplugin.h"
#include "plugins/catalog/plugin_catalog.h"
#include "plugins/chooser/plugin_drag.h"
#include "timeline/window_hooks.h"

namespace {

// The frame's drop phases for a tool window.
enum : int { DOCKDROP_OVER = 0, DOCKDROP_LEAVE = 1, DOCKDROP_DROP = 2, DOCKDROP_DROPRIGHT = 3 };

// When set, this function is asked for the command instead of putting the menu on screen; the
// context is handed back to it unchanged.
PFNVFXPOPUP s_Popup;
void* s_PopupContext;

// TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND. 0 means that
// nothing was chosen, and callers rely on that.
UINT TrackMenu(HMENU menu, POINT screen, HWND owner)
{
    if (s_Popup)
        return s_Popup(menu, s_PopupContext);
    return static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, owner, nullptr));
}

int32_t ChainCount(tVIDEOFXWND* w)
{
    return VideoFx_GetCount(VideoFxWnd_GetChain(w));
}

// Opens the window's step with its before-image; false (and nothing open) when either fails.
bool BeginStep(tVIDEOFXWND* w, int32_t kind, const wchar_t* text = nullptr)
{
    if (NK_FAILED(VideoFxWnd_BeginUndoNamed(w, kind, text)))
        return false;
    // The step is already open here, so it has to be closed before reporting failure. The 0 marks
    // it as having no edit, where a finished edit passes 1.
    if (NK_FAILED(VideoFxWnd_SaveUndoImage(w))) {
        VideoFxWnd_EndUndo(w, 0);
        return false;
    }
    return true;
}

// The window's chain with the index clamped into it; null when the chain is empty.
tNKLIST* ClampedChain(tVIDEOFXWND* w, int32_t* index)
{
    tNKLIST* chain = VideoFxWnd_GetChain(w);
    const int32_t n = VideoFx_GetCount(chain);
    if (n == 0)
        return nullptr;
    // The caller's index is corrected in place: in a chain of three, 7 becomes 2 and -1 becomes 0.
    if (*index >= n)
        *index = n - 1;
    if (*index < 0)
        *index = 0;
    return chain;
}

// The project flags need a project, which a window may lack; the general flag is raised in either
// case.
void ChainChanged(tVIDEOFXWND* w)
{
    if (w->project)
        Model_OrChanges(w->project, 0x08 | 0x800000);
    Model_OrGeneralChanges(VFX_CHANGE_KEYFRAMES);
}

} // namespace

void VideoFxWnd_SetPopupHook(PFNVFXPOPUP hook, void* context)
{
    s_Popup = hook;
    s_PopupContext = context;
}

// Builds the menu for one plug-in of the chain. The caller owns the result and must destroy it;
// null means that the menu could not be created.
HMENU VideoFxWnd_BuildPlugInMenu(tVIDEOFXWND* w, int32_t index)
{
    tNKLIST* chain = VideoFxWnd_GetChain(w);
    const int32_t n = VideoFx_GetCount(chain);
    // The upper bound is applied first. In an empty chain it yields -1, which the lower bound then
    // turns into 0.
    if (index >= n)
        index = n - 1;
    if (index < 0)
        index = 0;
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return nullptr;
    tNKVIDEOFILTERCACHE* fx = n > 0 ? NkVideoPlugin_GetCache(chain, index) : nullptr;
    // A place without a cache entry is shown as bypassed.
    const bool bypassed = !fx || (fx->dwFlags & NKVFC_BYPASSED);
    AppendMenuW(menu, MF_STRING | (bypassed ? MF_CHECKED : 0), VFXCMD_BYPASS, L"Bypass");
    // The ends of the chain grey the moves: of three plug-ins, index 0 cannot go left and index 2
    // cannot go right. In an empty chain both are greyed, as 0 >= -1.
    AppendMenuW(menu, MF_STRING | (index <= 0 ? MF_GRAYED : 0), VFXCMD_MOVELEFT, L"Move Left");
    AppendMenuW(menu, MF_STRING | (index >= n - 1 ? MF_GRAYED : 0), VFXCMD_MOVERIGHT, L"Move Right");
    AppendMenuW(menu, MF_STRING, VFXCMD_REMOVE, L"Remove");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    // The list of names stops at 200 entries, and the ids follow the chain's order from
    // VFXCMD_SELECTFIRST on.
    for (int32_t i = 0; i < n && i < 200; ++i) {
        wchar_t name[260] = L"";
        PlugInTree_GetVideoPlugInName(name, NkVideoPlugin_GetCache(chain, i), 260);
        if (!name[0])
            wcscpy(name, L"No Name");
        AppendMenuW(menu, MF_STRING, VFXCMD_SELECTFIRST + i, name);
    }
    // The radio mark shows the window's current plug-in, which need not be the one whose tab was
    // clicked. A current index past the end falls back to the first entry.
    if (n > 0)
        CheckMenuRadioItem(menu, VFXCMD_SELECTFIRST, VFXCMD_SELECTFIRST + n - 1,
                           VFXCMD_SELECTFIRST + (w->current < n ? w->current : 0), MF_BYCOMMAND);
    return menu;
}

void VideoFxWnd_OnPlugInMenu(tVIDEOFXWND* w, int32_t index, UINT command)
{
    // Clamps as the menu's builder does, so the command meets the plug-in for which the ticks and
    // greyed items were worked out.
    tNKLIST* chain = ClampedChain(w, &index);
    if (!chain)
        return;
    const int32_t n = VideoFx_GetCount(chain);
    switch (command) {
    case VFXCMD_BYPASS: {
        if (!BeginStep(w, VFXEDIT_CHAIN))
            return;
        {
            // The inner braces end the lock right after the flag and its change count are updated,
            // before the step is closed and the strip is filled again.
            CProjectLock lock(w->project, 1);
            tNKVIDEOFILTERCACHE* fx = NkVideoPlugin_GetCache(chain, index);
            fx->dwFlags ^= NKVFC_BYPASSED;
            ++fx->nChangeCount;
        }
        VideoFxWnd_EndUndo(w, 1);
        VideoFxWnd_FillChainStrip(w);
        break;
    }
    case VFXCMD_MOVELEFT:
    case VFXCMD_MOVERIGHT: {
        // The target is tested before BeginStep in the same condition, so a move past either end
        // opens no undo step.
        const int32_t to = command == VFXCMD_MOVELEFT ? index - 1 : index + 1;
        if (to < 0 || to >= n || !BeginStep(w, VFXEDIT_CHAIN))
            return;
        bool moved;
        {
            CProjectLock lock(w->project, 1);
            moved = NK_SUCCEEDED(NkList_MoveRange(chain, index, to, 1));
        }
        // Moving the plug-in at place 1 of A B C to the left gives B A C, and A is then the one
        // shown at place 1.
        if (moved) {
            // The place stays current: the plug-in that came to it is shown.
            VideoFxWnd_SetCurrentIndex(w, index);
            VideoFxWnd_FillChainStrip(w);
            VfxWnd_HandStripTheSource(w);
        }
        // A move that failed closes the step with 0, so it does not count as an edit.
        VideoFxWnd_EndUndo(w, moved ? 1 : 0);
        ChainChanged(w);
        break;
    }
    case VFXCMD_REMOVE:
        VideoFxWnd_RemovePlugIn(w, index);
        // The close is posted, not sent: the record is still used below, so the window must not go
        // before this handler has returned.
        if (ChainCount(w) == 0)
            PostMessageW(w->hwnd, WM_CLOSE, 0, 0);
        ChainChanged(w);
        break;
    default:
        // Ids from VFXCMD_SELECTFIRST on select a plug-in, so VFXCMD_SELECTFIRST + 2 shows index
        // 2. The bound is the chain's present length, and an id beyond it does nothing.
        if (command >= VFXCMD_SELECTFIRST && command < VFXCMD_SELECTFIRST + static_cast<UINT>(n)) {
            VideoFxWnd_SetCurrentIndex(w, static_cast<int32_t>(command - VFXCMD_SELECTFIRST));
            VideoFxWnd_FillChainStrip(w);
            VfxWnd_HandStripTheSource(w);
        }
        break;
    }
    // Reached by each case that ends in a break; the early returns above, where nothing was
    // changed, skip it.
    Model_OrGeneralChanges(VFX_CHANGE_KEYFRAMES);
}

void VideoFxWnd_RunPlugInMenu(tVIDEOFXWND* w, int32_t index, POINT screen)
{
    if (!w || ChainCount(w) == 0)
        return;
    HCURSOR old = SetCursor(Wnd_SystemCursor(IDC_ARROW));
    HMENU menu = VideoFxWnd_BuildPlugInMenu(w, index);
    const UINT command = menu ? TrackMenu(menu, screen, w->hwnd) : 0;
    // The menu is destroyed before the command runs, because the command may change the chain it
    // was built from.
    if (menu)
        DestroyMenu(menu);
    if (command)
        VideoFxWnd_OnPlugInMenu(w, index, command);
    SetCursor(old);
}

// Moves one plug-in as one undo step and returns 1 when it moved. A target past the end means the
// last place, while a negative one is refused, as is a move onto itself.
int VideoFxWnd_MoveTab(tVIDEOFXWND* w, int32_t from, int32_t to)
{
    tNKLIST* chain = VideoFxWnd_GetChain(w);
    const int32_t n = VideoFx_GetCount(chain);
    if (n == 0 || from < 0 || from >= n || to < 0 || from == to)
        return 0;
    if (to >= n)
        to = n - 1;
    if (!BeginStep(w, VFXEDIT_CHAIN))
        return 0;
    int32_t at = -1;
    {
        CProjectLock lock(w->project, 1);
        // NkList_MoveRange may put the plug-in somewhere it cannot stay, so the two calls below
        // settle the order. The second starts from the place the first returned, and the result is
        // where the moved plug-in ended up.
        if (NK_SUCCEEDED(NkList_MoveRange(chain, from, to, 1))) {
            // Plug-ins kept first or last stay there; the moved one is followed.
            at = VideoFxChain_MovePreToFront(chain, to);
            at = VideoFxChain_MovePostToEnd(chain, at);
        }
    }
    // -1 is left over from a failed move; the window then keeps its current plug-in. The refresh
    // happens after the lock has been released.
    if (at >= 0) {
        VideoFxWnd_SetCurrentIndex(w, at);
        VideoFxWnd_FillChainStrip(w);
        VfxWnd_HandStripTheSource(w);
        Model_OrGeneralChanges(VFX_CHANGE_KEYFRAMES);
    }
    VideoFxWnd_EndUndo(w, 1);
    return at >= 0 ? 1 : 0;
}

// The tab strip: a right click opens a tab's menu, and a tab dragged along the strip moves its
// plug-in there.
static bool OnTabSwitch(HWND tabs, int32_t index, POINT pt);

// A drag has three phases: the press notes the tab and the point, a move past the threshold takes
// the mouse capture, and the release moves the plug-in. tabDragFrom is -1 when no tab can be
// dragged, and tabDragging is true only once the threshold was passed. Messages that are not used
// up go on to the tab control.
LRESULT CALLBACK VfxTabs_SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    auto* w = reinterpret_cast<tVIDEOFXWND*>(data);
    switch (msg) {
    case WM_LBUTTONDOWN: {
        TCHITTESTINFO hit = {{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, 0};
        const int32_t index = TabCtrl_HitTest(hwnd, &hit);
        // A press on the switch flips the plug-in and ends here, so the tab control does not see
        // it and does not change the selection.
        if (OnTabSwitch(hwnd, index, hit.pt)) {
            tNKVIDEOFILTERCACHE* fx = NkVideoPlugin_GetCache(VideoFxWnd_GetChain(w), index);
            // The last argument is the wanted state and not the present one: a bypassed plug-in
            // passes 1 to be enabled.
            VideoFxWnd_SwitchTab(w, index, fx && (fx->dwFlags & NKVFC_BYPASSED) ? 1 : 0);
            w->tabDragFrom = -1;
            return 0;
        }
        // The index is -1 when the press missed the tabs, and the move handler then starts no
        // drag. The message still goes on, so an ordinary click selects its tab.
        w->tabDragFrom = index;
        w->tabDragging = false;
        w->tabDragStart = hit.pt;
        break;
    }
    case WM_MOUSEMOVE:
        if ((wParam & MK_LBUTTON) && w->tabDragFrom >= 0 && !w->tabDragging) {
            // Only sideways travel counts. With a threshold of 4 pixels, 4 is still a click and 5
            // is a drag, in either direction.
            const int dx = GET_X_LPARAM(lParam) - w->tabDragStart.x;
            if (dx > GetSystemMetrics(SM_CXDRAG) || -dx > GetSystemMetrics(SM_CXDRAG)) {
                w->tabDragging = true;
                // With the capture, the moves and the release still arrive after the pointer has
                // left the strip.
                SetCapture(hwnd);
            }
        }
        if (w->tabDragging)
            return 0;
        break;
    case WM_LBUTTONUP:
        if (w->tabDragging) {
            // Must be cleared before ReleaseCapture, which sends WM_CAPTURECHANGED to this
            // procedure at once. That case would otherwise take it for a cancelled drag and reset
            // tabDragFrom before it is read below.
            w->tabDragging = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
            TCHITTESTINFO hit = {{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, 0};
            int32_t to = TabCtrl_HitTest(hwnd, &hit);
            // A release that hits no tab goes to the first place when it is left of the strip, and
            // to the last place otherwise, so x = -5 gives 0.
            if (to < 0)
                to = hit.pt.x < 0 ? 0 : TabCtrl_GetItemCount(hwnd) - 1;
            const int32_t from = w->tabDragFrom;
            w->tabDragFrom = -1;
            VideoFxWnd_MoveTab(w, from, to);
            return 0;
        }
        w->tabDragFrom = -1;
        break;
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
        // For WM_CAPTURECHANGED, lParam is the window that gains the capture, so the drag ends
        // only when that is another window. Either way the plug-in stays where it was.
        if (w->tabDragging && (msg == WM_CANCELMODE || reinterpret_cast<HWND>(lParam) != hwnd)) {
            w->tabDragging = false;
            w->tabDragFrom = -1;
            // After WM_CANCELMODE the strip still holds the capture and has to let it go; after a
            // capture change another window may have it, which must not lose it.
            if (GetCapture() == hwnd)
                ReleaseCapture();
        }
        break;
    case WM_RBUTTONUP: {
        TCHITTESTINFO hit = {{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, 0};
        const int32_t index = TabCtrl_HitTest(hwnd, &hit);
        // A right click beside the tabs is left to the default handling.
        if (index >= 0) {
            POINT screen = hit.pt;
            ClientToScreen(hwnd, &screen);
            VideoFxWnd_RunPlugInMenu(w, index, screen);
            return 0;
        }
        break;
    }
    case WM_NCDESTROY:
        // The subclass has to come off before the window is gone. The procedure and the id 1
        // together name it, so both must match those it was installed with.
        RemoveWindowSubclass(hwnd, VfxTabs_SubclassProc, 1);
        break;
    default:
        break;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

// Sets one plug-in on or off as one undo step that carries the plug-in's name. The flag is set to
// the wanted state, not flipped, so asking twice for the same state leaves it unchanged.
void VideoFxWnd_SwitchTab(tVIDEOFXWND* w, int32_t index, int on)
{
    tNKLIST* chain = ClampedChain(w, &index);
    if (!chain)
        return;
    tNKVIDEOFILTERCACHE* fx = NkVideoPlugin_GetCache(chain, index);
    wchar_t name[260] = L"";
    PlugInTree_GetVideoPlugInName(name, fx, 260);
    if (!BeginStep(w, on ? VFXEDIT_ENABLE : VFXEDIT_DISABLE, name))
        return;
    {
        CProjectLock lock(w->project, 1);
        if (on)
            fx->dwFlags &= ~NKVFC_BYPASSED;
        else
            fx->dwFlags |= NKVFC_BYPASSED;
        ++fx->nChangeCount;
    }
    VideoFxWnd_EndUndo(w, 1);
    VideoFxWnd_FillChainStrip(w);
    Model_OrGeneralChanges(VFX_CHANGE_KEYFRAMES);
}

// The switch's picture lies at the left of a tab's face.
static bool OnTabSwitch(HWND tabs, int32_t index, POINT pt)
{
    RECT r;
    if (index < 0 || !TabCtrl_GetItemRect(tabs, index, &r))
        return false;
    // The switch takes the first 24 pixels of the tab: with its left edge at 100, x from 100 to
    // 123 hits it. Only x is compared, as the index already comes from a hit test at this point.
    return pt.x >= r.left && pt.x < r.left + 6 + 16 + 2;
}

bool VideoFxWnd_IsTabDragging(tVIDEOFXWND* w)
{
    return w && w->tabDragging;
}

void VideoFxWnd_CancelTabDrag(tVIDEOFXWND* w)
{
    // The cancel goes through the strip's own message handler, so the flags and the capture are
    // cleared in one place. Without a running drag nothing is sent.
    if (w && w->tabs && w->tabDragging)
        SendMessageW(w->tabs, WM_CANCELMODE, 0, 0);
}

// Works on a target that need not be shown in the window. It returns 1 only when the Plug-In
// Chooser was picked, which is left to the caller; a dismissed menu, a failure and a finished
// bypass, enable or delete all return 0.
int VideoFx_RunChainMenu(int32_t kind, void* owner, HWND ownerWindow, POINT screen)
{
    tPROJECT* project = VideoFx_ProjectOf(kind, owner);
    tNKLIST** slot = VideoFx_ChainSlot(kind, owner);
    if (!project || !slot)
        return 0;
    const int32_t n = VideoFx_GetCount(*slot);
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return 0;
    // The commands for the whole chain make no sense without plug-ins, so they are greyed; the
    // chooser stays available.
    const UINT empty = n == 0 ? MF_GRAYED : 0;
    AppendMenuW(menu, MF_STRING, VFXCMD_CHOOSER, L"Plug-In Chooser...");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | empty, VFXCMD_BYPASSALL, L"Bypass All");
    AppendMenuW(menu, MF_STRING | empty, VFXCMD_ENABLEALL, L"Enable All");
    AppendMenuW(menu, MF_STRING | empty, VFXCMD_DELETEALL, L"Delete All");
    const UINT command = TrackMenu(menu, screen, ownerWindow);
    DestroyMenu(menu);
    if (!command)
        return 0;
    // The open window lets go of its target and finds it again at its next paint.
    if (tVIDEOFXWND* open = VideoFxWnd_Get())
        VideoFxWnd_Detach(open);
    if (command == VFXCMD_CHOOSER)
        return 1;
    // The greyed items cannot be clicked, but a popup hook can still return their ids, so an empty
    // chain is tested again.
    if (n == 0)
        return 0;
    // The chain functions on a record that holds only the target.
    tVIDEOFXWND temp = {};
    // BeginStep and VideoFxWnd_EndUndo take a window record, so this one carries the target and
    // has no window behind it. The current index of -1 stands for no plug-in.
    temp.kind = kind;
    temp.owner = owner;
    temp.project = project;
    temp.current = -1;
    if (!BeginStep(&temp, VFXEDIT_CHAIN))
        return 0;
    {
        CProjectLock lock(project, 1);
        tNKLIST* chain = *slot;
        // Runs from the last entry to the first, so that deleting one does not shift those still
        // to be visited: three entries are handled as 2, 1, 0.
        for (int32_t i = VideoFx_GetCount(chain) - 1; i >= 0; --i) {
            tNKVIDEOFILTERCACHE* fx = NkVideoPlugin_GetCache(chain, i);
            if (command == VFXCMD_DELETEALL) {
                // The entry leaves the list before its record is deleted, so the list does not
                // point at freed memory. The record's pointer was fetched beforehand for this
                // reason.
                NkList_DeleteList(chain, i, 1, 0);
                NkVideoFilterCache_Delete(fx);
            } else if (fx) {
                if (command == VFXCMD_BYPASSALL)
                    fx->dwFlags |= NKVFC_BYPASSED;
                else
                    fx->dwFlags &= ~NKVFC_BYPASSED;
                ++fx->nChangeCount;
            }
        }
    }
    VideoFxWnd_EndUndo(&temp, 1);
    Model_OrChanges(project, 0x08 | 0x800000);
    Model_OrGeneralChanges(VFX_CHANGE_KEYFRAMES);
    return 0;
}

// ---- Drops of plug-ins ----

namespace {

// The plug-in answers of ClassifyDrop are written as plain 1 and 0, so DROP_PLUGINS must stay 1
// and DROP_NONE must stay 0.
enum : int { DROP_NONE = 0, DROP_PLUGINS = 1, DROP_PACKAGES = 2 };

// Whether the first item is a video package of the kind the window's target takes.
bool IsFittingPackage(tVIDEOFXWND* w, const tPLUGINDRAGITEM* item)
{
    // Refuses a null item, a plain plug-in, an item that is not for video, and a package marked as
    // missing.
    if (!item || !(item->info.dwFlags & PIF_PACKAGE) || !(item->dwFlags & PLUGINDRAG_VIDEO) ||
        (item->info.dwFlags & PIF_MISSING))
        return false;
    const int32_t kind = FxPackage_GetKind(item->info.guid);
    // Compositing targets are not listed and so take no package at all.
    switch (w->kind) {
    case VFXTARGET_GENERATOR: return kind == NKFXPKG_GENERATOR;
    case VFXTARGET_FADEIN: case VFXTARGET_FADEOUT: return kind == NKFXPKG_TRANSITION;
    case VFXTARGET_EVENT: case VFXTARGET_TRACK: case VFXTARGET_TRACKMASK: case VFXTARGET_OUTPUT:
    case VFXTARGET_MEDIA:
        return kind == NKFXPKG_VIDEOFX;
    default:
        return false;
    }
}

// What the list may give the window's target: its plug-ins (when the first fits), its packages,
// or nothing.
int ClassifyDrop(tVIDEOFXWND* w, const tNKLIST* list)
{
    // The first item alone decides how the whole list is treated. The drop code goes through the
    // rest later and leaves out items that are not suitable.
    const tPLUGINDRAGITEM* item = PlugInDrag_GetItem(list, 0);
    if (!w->owner || (w->flags & VFXWF_DETACHED))
        return DROP_NONE;
    // Packages are tested before plug-ins, since the tests that follow apply to single plug-ins
    // only.
    if (IsFittingPackage(w, item))
        return DROP_PACKAGES;
    if (!PlugInDrag_IsPlugIn(item) || !(item->dwFlags & PLUGINDRAG_VIDEO))
        return 0;
    const int32_t kind = PlugInTree_GetVideoPlugInKind(item->info.guid);
    switch (w->kind) {
    case VFXTARGET_EVENT:
        // An event takes generators along with ordinary effects, which tracks, the output and
        // media do not.
        return kind != NKVPKIND_COMPOSITOR && kind != NKVPKIND_TRANSITION ? 1 : 0;
    case VFXTARGET_TRACK: case VFXTARGET_TRACKMASK: case VFXTARGET_OUTPUT: case VFXTARGET_MEDIA:
        return kind != NKVPKIND_COMPOSITOR && kind != NKVPKIND_TRANSITION && kind != NKVPKIND_GENERATOR ? 1 : 0;
    case VFXTARGET_GENERATOR:
        return kind == NKVPKIND_GENERATOR ? 1 : 0;
    case VFXTARGET_FADEIN: case VFXTARGET_FADEOUT:
        return kind == NKVPKIND_TRANSITION ? 1 : 0;
    case VFXTARGET_COMPOSITE: case VFXTARGET_PARENTCOMPOSITE:
        return kind == NKVPKIND_COMPOSITOR ? 1 : 0;
    default:
        return 0;
    }
}

// Inverts a frame around the tab strip; drawn again, it goes.
void ToggleDropFrame(tVIDEOFXWND* w, bool on)
{
    // Drawing inverts the pixels, so drawing twice would wipe the frame out. The flag remembers
    // what is on screen, and a call that asks for the present state does nothing.
    if (on == ((w->flags & VFXWF_DROPFRAME) != 0) || !w->tabs || !w->view)
        return;
    w->flags ^= VFXWF_DROPFRAME;
    RECT r;
    GetWindowRect(w->tabs, &r);
    // The rectangle is passed as two points, which turns its screen coordinates into the view's.
    MapWindowPoints(nullptr, w->view, reinterpret_cast<POINT*>(&r), 2);
    InflateRect(&r, 3, 3);
    HDC dc = GetDCEx(w->view, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
    if (!dc)
        return;
    Ui_PatFrame(dc, &r, 3, 3, DSTINVERT);
    ReleaseDC(w->view, dc);
}

// Takes away both kinds of mark, the frame and the insertion mark between tabs; -1 as the new
// place means no mark.
void ClearDropMarks(tVIDEOFXWND* w)
{
    ToggleDropFrame(w, false);
    w->dropMark = PlugInDrag_ShowTabMark(w->tabs, w->dropMark, -1);
}

// The dropped packages go to the target's chain; the window shows the changed target from its
// first plug-in.
void DropPackages(tVIDEOFXWND* w, const tNKLIST* list)
{
    std::vector<tVIDEOFXPACKAGEITEM> items;
    for (int32_t i = 0, count = PlugInDrag_GetCount(list); i < count; ++i) {
        const tPLUGINDRAGITEM* item = PlugInDrag_GetItem(list, i);
        if (!IsFittingPackage(w, item))
            continue;
        // The record starts zeroed, so a name cut off at 259 characters still ends in a zero.
        tVIDEOFXPACKAGEITEM p = {};
        p.id = item->info.guid;
        wcsncpy(p.szName, item->info.szName, 259);
        items.push_back(p);
    }
    if (items.empty())
        return;
    const int32_t n = static_cast<int32_t>(items.size());
    // A fade's drop lets the window go: the target is shown again from what it was.
    void* owner = w->owner;
    const int32_t kind = w->kind;
    int32_t added = 0;
    UINT show = 0;
    // Each kind has its own function for adding and its own message for showing the target again
    // afterwards. Both are chosen here together, because the window may have let go of its target
    // by the time the message is sent.
    switch (kind) {
    case VFXTARGET_EVENT:
        added = VideoFx_AddPackagesToEvent(static_cast<tEVENT*>(w->owner), items.data(), n, 0);
        show = VFXWM_SHOWEVENT;
        break;
    case VFXTARGET_OUTPUT:
        added = VideoFx_AddPackagesToOutputChain(w->project, items.data(), n);
        show = VFXWM_SHOWOUTPUT;
        break;
    case VFXTARGET_MEDIA:
        added = VideoFx_AddPackagesToMedia(static_cast<tMEDIA*>(w->owner), items.data(), n);
        show = VFXWM_SHOWMEDIA;
        break;
    case VFXTARGET_TRACK: case VFXTARGET_TRACKMASK:
        added = VideoFx_AddPackagesToTrack(static_cast<tTRACK*>(w->owner), items.data(), n, w->kind);
        show = VFXWM_SHOWTRACK;
        break;
    // A fade holds one transition, so only the first fitting package is used and the result is
    // turned into a count of 1 or 0.
    case VFXTARGET_FADEIN: case VFXTARGET_FADEOUT:
        added = NK_SUCCEEDED(VideoFx_DropTransitionPackageOnFade(static_cast<tEVENT*>(owner),
                                                                 kind == VFXTARGET_FADEIN ? FADESIDE_IN : FADESIDE_OUT,
                                                                 &items[0], nullptr, 0))
                    ? 1
                    : 0;
        show = kind == VFXTARGET_FADEIN ? VFXWM_SHOWFADEIN : VFXWM_SHOWFADEOUT;
        break;
    default:
        break;   // a generator is not replaced by a package here
    }
    // Adding may have closed the window or replaced it, so the record is compared with the present
    // one before it is used again.
    if (added <= 0 || VideoFxWnd_Get() != w)
        return;
    // The meaning of wParam depends on the message: 1 for media, the target kind for tracks so
    // that a track and its mask stay apart, and 0 for the others.
    const WPARAM wp = show == VFXWM_SHOWMEDIA ? 1 : show == VFXWM_SHOWTRACK ? static_cast<WPARAM>(kind) : 0;
    SendMessageW(w->hwnd, show, wp, reinterpret_cast<LPARAM>(owner));
    VideoFxWnd_SetCurrentIndex(w, 0);
    VideoFxWnd_FillChainStrip(w);
    VfxWnd_HandStripTheSource(w);
}

} // namespace

// The result depends on the phase: hovering answers PLUGINDROP_YES or PLUGINDROP_NO, leaving
// answers 0, and a drop answers 1 even when nothing was added. Without a window, hovering answers
// no and the other phases 0.
LRESULT VideoFxWnd_OnDrop(tVIDEOFXWND* w, void* openList, int x, int y, int phase)
{
    const tNKLIST* list = static_cast<const tNKLIST*>(openList);
    if (!w)
        return phase == DOCKDROP_OVER ? PLUGINDROP_NO : 0;
    // Worked out again on each call, so the drop does not depend on what an earlier hover found.
    // Without a list nothing is accepted.
    const int accepted = list ? ClassifyDrop(w, list) : 0;
    const POINT screen = {x, y};
    const bool single = VfxLayout_IsSingleFxTarget(w->kind);
    switch (phase) {
    case DOCKDROP_OVER:
        if (!accepted) {
            ClearDropMarks(w);
            return PLUGINDROP_NO;
        }
        // Packages are not placed between tabs, so the insertion mark is removed and the whole
        // strip is framed instead.
        if (accepted == DROP_PACKAGES) {
            w->dropMark = PlugInDrag_ShowTabMark(w->tabs, w->dropMark, -1);
            ToggleDropFrame(w, true);
            return PLUGINDROP_YES;
        }
        // A target that holds one plug-in has no place to choose, so it gets the frame;
        // compositing targets accept the drop without a mark.
        if (single) {
            if (w->kind != VFXTARGET_COMPOSITE && w->kind != VFXTARGET_PARENTCOMPOSITE)
                ToggleDropFrame(w, true);
        } else {
            int32_t at = PlugInDrag_TabInsertIndex(w->tabs, screen);
            // A pointer that is not at a tab means the end, so the mark goes after the last one.
            if (at < 0)
                at = TabCtrl_GetItemCount(w->tabs);
            w->dropMark = PlugInDrag_ShowTabMark(w->tabs, w->dropMark, at);
        }
        return PLUGINDROP_YES;
    case DOCKDROP_LEAVE:
        ClearDropMarks(w);
        return 0;
    // A right-button drop just clears the marks and is reported as handled; no plug-in is added.
    case DOCKDROP_DROPRIGHT:
        ClearDropMarks(w);
        return 1;
    default:
        break;
    }
    // Only a plain drop gets this far. The marks go first, while the tabs they were drawn on are
    // still as they were.
    ClearDropMarks(w);
    if (!accepted)
        return 1;
    if (accepted == DROP_PACKAGES) {
        DropPackages(w, list);
        return 1;
    }
    int32_t at = PlugInDrag_TabInsertIndex(w->tabs, screen);
    const int32_t n = ChainCount(w);
    // The place is limited by the chain's length: in a chain of three, -1 or 5 both become 3,
    // which appends.
    if (at < 0 || at > n)
        at = n;
    std::vector<tVIDEOFXITEM> items;
    for (int32_t i = 0, count = PlugInDrag_GetCount(list); i < count; ++i) {
        const tPLUGINDRAGITEM* item = PlugInDrag_GetItem(list, i);
        // Packages and audio plug-ins further down the list are left out here, since only the
        // first item was checked before.
        if (PlugInDrag_IsPlugIn(item) && (item->dwFlags & PLUGINDRAG_VIDEO))
            items.push_back(tVIDEOFXITEM{VFXITEM_ENABLED, item->info.guid, -1});
    }
    if (items.empty())
        return 1;
    // GetKeyState returns a negative value while the key is down. The state is handed on for
    // events and tracks; the other targets do not use it.
    const int ctrl = GetKeyState(VK_CONTROL) < 0 ? 1 : 0;
    const int32_t count = static_cast<int32_t>(items.size());
    int32_t added = 0;
    switch (w->kind) {
    case VFXTARGET_EVENT:
        added = VideoFx_AddToEvent(static_cast<tEVENT*>(w->owner), items.data(), count, 0, ctrl, at, 0);
        break;
    case VFXTARGET_TRACK: case VFXTARGET_TRACKMASK: case VFXTARGET_COMPOSITE: case VFXTARGET_PARENTCOMPOSITE:
        added = VideoFx_AddToTrack(static_cast<tTRACK*>(w->owner), items.data(), count, 0, ctrl, w->kind, at);
        break;
    case VFXTARGET_OUTPUT:
        added = VideoFx_AddToOutputChain(w->project, items.data(), count, at);
        break;
    case VFXTARGET_FADEIN:
    case VFXTARGET_FADEOUT:
        // A fade takes the first plug-in only. The place is then set to 0, since there is just one
        // to show.
        added = NK_SUCCEEDED(VideoFx_DropTransitionOnFade(static_cast<tEVENT*>(w->owner),
                                                          w->kind == VFXTARGET_FADEIN ? FADESIDE_IN : FADESIDE_OUT,
                                                          items.data(), nullptr, 0))
                    ? 1
                    : 0;
        at = 0;
        break;
    default:
        break;   // a generator is not replaced by a drop
    }
    // The window is refreshed only if something was added and it is still the same window after
    // the edit.
    if (added > 0 && VideoFxWnd_Get() == w) {
        VideoFxWnd_SetCurrentIndex(w, at);
        VideoFxWnd_FillChainStrip(w);
        VfxWnd_HandStripTheSource(w);
    }
    return 1;
}

// True for the window itself and for its child windows at each depth. A null handle or no open
// window gives false.
bool VideoFxWnd_Contains(HWND hwnd)
{
    tVIDEOFXWND* w = VideoFxWnd_Get();
    HWND window = w ? VideoFxWnd_GetWindow(w) : nullptr;
    return window && hwnd && (hwnd == window || IsChild(window, hwnd));
}

LRESULT VideoFxWnd_OnManagerDrop(const tNKLIST* list, POINT screen, int phase)
{
    // Translates the plug-in manager's phases into the frame's. A phase that is not listed counts
    // as a right-button drop, which clears the marks and adds nothing.
    const int own = phase == PLUGINDROP_OVER    ? DOCKDROP_OVER
                    : phase == PLUGINDROP_LEAVE ? DOCKDROP_LEAVE
                    : phase == PLUGINDROP_DROP  ? DOCKDROP_DROP
                                                : DOCKDROP_DROPRIGHT;
    // The cast only fits the parameter's type, as the list is made const again on arrival. A null
    // window is allowed here because VideoFxWnd_OnDrop tests for it.
    return VideoFxWnd_OnDrop(VideoFxWnd_Get(), const_cast<tNKLIST*>(list), screen.x, screen.y, own);
}
