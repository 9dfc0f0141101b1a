// The Track Motion window: the dock item in frame slot 15, the output frame with the track's
// position box at the timeline's cursor, and the fields of that box. This source holds the keys, the
// main window, the dock item and the public operations; the other concerns are the
// track_motion_wnd_*.cpp sources around track_motion_wnd_internal.h.
#include "motion/track_motion_wnd_internal.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/keymap.h"
#include "motion/motion.h"
#include "motion/motion_keys.h"
#include "model/app_state.h"
#include "timeline/timeline.h"
#include "timeline/dock_client.h"
#include "include/prefs.h"

// Runs the window's life around one record that the dock item in the frame slot holds.
// TrackMotionWnd_Show makes or retargets the record, the dock item's callbacks create and end it,
// and MainProc routes input, layout and commands to the other sources. Handlers find the record
// through TrackMotionWnd_Get, and the track again by project and id, so neither may be cached
// across messages. Model changes arrive as a posted TMWM_REFRESH. This variable outlives the
// record: CreateChildren reads the sizes, snap and last 3D layout from it, and OnDestroy writes
// sizes and snap back.
tTRACKMOTIONKEPT g_TrackMotionKept;

namespace {

// A key in the window: its key bindings first, then the keys of the window itself; whatever is
// left goes to the timeline. True when the key was taken.
bool TrackMotionWnd_OnKey(tTRACKMOTIONWND* w, WPARAM key, LPARAM lParam)
{
    tKEYLIST* keys = KeyMap_GetContextList(KEYCTX_TRACKMOTION);
    if (keys) {
        uint32_t pending = 0;
        int command = 0, shift = 0, ctrl = 0, alt = 0, repeat = 0;
        KeyMap_LookupKey(keys, static_cast<int>(key), lParam, &pending, &command, &shift, &ctrl, &alt, &repeat);
        // The first key of a chord runs nothing yet. The pending state, the key list and this
        // window are stored in the shared chord record, and the key counts as taken.
        if (pending) {
            tKEYCHORD* chord = KeyMap_GetChord();
            chord->pending = pending;
            chord->list = keys;
            chord->window = w->main;
            chord->toolWindow = w->item;
            App_OrChanges(&g_PendingChanges, kChordChanged);
            return true;
        }
        // A lookup that gives back the key code itself counts as unbound, so the key goes on to
        // the switch below.
        if (command && command != static_cast<int>(key)) {
            SendMessageW(w->main, WM_COMMAND, static_cast<WPARAM>(command), 0);
            return true;
        }
    }
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    HWND focus = GetFocus();
    HWND frame = WindowHook_FrameWindow();
    // Clipboard and menu messages go to the focused control, such as an open field. With the focus
    // on the main window itself nothing is sent, yet the key is still spent.
    auto toFocus = [&](UINT msg, WPARAM wParam, LPARAM lp) {
        if (focus && focus != w->main)
            SendMessageW(focus, msg, wParam, lp);
        return true;
    };
    // The frame runs undo and redo. The drag and the open field are ended first, so that the
    // command does not arrive while this window still holds an edit open.
    auto toFrame = [&](int32_t command) {
        TrackMotionWnd_EndDrag(w);
        TrackMotionWnd_CloseOpenEdit(w);
        if (frame)
            SendMessageW(frame, WM_COMMAND, static_cast<WPARAM>(command), 0);
        return true;
    };
    switch (key) {
    case VK_TAB:
        // Kind 2 is the track's own motion, so Tab lands there even when the window was showing a
        // parent motion.
        if (tTRACK* next = TrackMotionWnd_NextVideoTrack(w, shift))
            (void)TrackMotionWnd_Show(2, next, -1, nullptr);
        return true;
    // Taken without effect: breaking out of the switch instead would send these navigation keys to
    // the timeline.
    case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME:
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
        return true;
    // Shift is tested before Ctrl, so Ctrl+Shift+Insert pastes. A plain Insert goes on to the
    // timeline.
    case VK_INSERT:
        if (shift)
            return toFocus(WM_PASTE, 0, 0);
        if (ctrl)
            return toFocus(WM_COPY, 0, 0);
        break;
    case 'V':
        if (ctrl)
            return shift ? toFocus(kPasteSpecialMsg, 0, 0) : toFocus(WM_PASTE, 0, 0);
        break;
    case 'C':
        if (ctrl)
            return toFocus(WM_COPY, 0, 0);
        break;
    case 'X':
        if (ctrl)
            return toFocus(WM_CUT, 0, 0);
        break;
    // Delete stays in this window with or without Shift, so it cannot reach the timeline and act
    // on what is selected there.
    case VK_DELETE:
        return shift ? toFocus(WM_CUT, 0, 0) : toFocus(WM_CLEAR, 0, 0);
    case 'A':
        if (ctrl)
            return toFocus(kSelectAllMsg, shift ? 1 : 0, 0);
        break;
    case 'Z':
        if (ctrl)
            return toFrame(shift ? ID_EDIT_REDO : ID_EDIT_UNDO);
        break;
    case 'Y':
        if (ctrl)
            return toFrame(ID_EDIT_REDO);
        break;
    // Shift+F10 and the Apps key ask for the same menu. Coordinates of -1, -1 are the Win32 sign
    // for a menu opened from the keyboard, with no mouse position.
    case VK_F10:
        if (shift)
            return toFocus(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(focus), MAKELPARAM(-1, -1));
        break;
    case VK_APPS:
        return toFocus(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(focus), MAKELPARAM(-1, -1));
    default:
        break;
    }
    if (g_MainTrackView && g_MainTrackView->hwnd)
        SendMessageW(g_MainTrackView->hwnd, WM_KEYDOWN, key, lParam);
    return true;
}

LRESULT OnNotify(tTRACKMOTIONWND* w, const NMHDR* n)
{
    if (n->hwndFrom == w->toolbar && n->code == TBN_DROPDOWN) {
        const int item = reinterpret_cast<const NMTOOLBARW*>(n)->iItem;
        // The layout menu opens just in 3D, since 2D has layout 0 alone.
        if (item == TMCMD_LAYOUTBUTTON && w->threeD)
            TrackMotionWnd_LayoutMenu(w);
        else if (item == TMCMD_COMPOSITEBUTTON)
            TrackMotionWnd_CompositeMenu(w);
        return TBDDRET_DEFAULT;
    }
    int pane = -1;
    // The sender's place in the views array is the pane number; a notification from another child
    // leaves -1 and is answered with 0.
    for (int i = 0; i < kViewCount; ++i)
        if (w->views[i] && n->hwndFrom == w->views[i])
            pane = i;
    if (pane < 0)
        return 0;
    const auto* mv = reinterpret_cast<const tMODELVIEWNOTIFY*>(n);
    switch (static_cast<int>(n->code)) {
    case MVN_LABELCLICK:
        TrackMotionWnd_LabelMenu(w, pane, {mv->data[0], mv->data[3]});
        break;
    case MVN_CAMERACHANGED:
        // The Workspace group shows the view's zoom and offsets.
        if (!w->propEdit)
            TrackMotionWnd_FillProps(w);
        break;
    case MVN_CONTEXTMENU:
    case MVN_CONTEXTBACKGROUND:
        // Without a target track, or while an edit is still open, no menu appears, so its commands
        // cannot cut into a running drag.
        if (TrackMotionWnd_Target(w) && !w->editOpen) {
            const int32_t id = TrackMotionWnd_BoxMenu(w, pane, {mv->data[0], mv->data[1]});
            // These two commands act on one view. WM_COMMAND does not carry the pane, so they are
            // called directly with it, and the other choices go through the main window like
            // toolbar commands.
            if (id == TMCMD_RESTOREVIEW || id == TMCMD_MATCHCAMERA)
                TrackMotionWnd_ViewCommand(w, pane, id);
            else if (id)
                SendMessageW(w->main, WM_COMMAND, id, 0);
        }
        break;
    default:
        break;
    }
    return 0;
}

// The main window's children: the views, the workspace, the toolbar, the strip and the property list.
bool CreateChildren(tTRACKMOTIONWND* w, HWND hwnd)
{
    w->main = hwnd;
    TrackMotionWnd_LoadLayouts(w);
    // Starts on the panes of layout 0, the 2D one.
    std::memcpy(w->panes, w->store[0], sizeof w->panes);
    // The remembered 3D layout must be one of 1 to 6: a stored 0 becomes 1 and a stored 9 becomes
    // 6, so it can neither name the 2D layout nor index past the store.
    g_TrackMotionKept.saved3D = std::clamp<int32_t>(g_TrackMotionKept.saved3D, 1, TMLAYOUT_COUNT - 1);
    w->listWidth = std::max(0, g_Prefs.trackMotionPropertyPaneWidth);
    w->stripHeight = g_TrackMotionKept.stripHeight;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    w->gridDivisions = g_TrackMotionKept.gridDivisions;
    // Kept in whole degrees, used in radians: 15 becomes about 0.262 here, and OnDestroy turns it
    // back to 15.
    w->rotationSnap = g_TrackMotionKept.rotationSnapDegrees * kRadians;
    w->props = new CNkItemList;
    if (!w->props || NK_FAILED(CNkItemList_Create(w->props, hwnd, kPropsId)) ||
        NK_FAILED(CNkItemList_SetItems(w->props, kTrackMotionPropGroups)))
        return false;
    ShowWindow(w->props->m_hWnd, SW_SHOWNA);
    TrackMotionWnd_SetExpandedGroups(w, g_Prefs.trackMotionPropertyControlState);
    w->workspace = CreateWindowExW(0, kWorkspaceClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd, nullptr,
                                   instance, nullptr);
    if (!ModelViewClassInitialize(instance, kModelViewClass))
        return false;
    for (int i = 0; i < kViewCount; ++i) {
        // Created without WS_VISIBLE, so the views stay hidden until a layout shows them. Child
        // ids run on from kFirstViewId in pane order.
        w->views[i] = CreateWindowExW(WS_EX_CLIENTEDGE, kModelViewClass, L"",
                                      WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0, 0, 0, hwnd,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstViewId + i)), instance,
                                      nullptr);
        if (!w->views[i])
            return false;
        (void)ModelView_SetOptions(w->views[i], kViewOptions, kViewOptions);
        (void)ModelView_SetView(w->views[i], w->panes[i].view, 1.0, nullptr, nullptr, 0);
    }
    // Needs the views to exist, so it follows the loop.
    TrackMotionWnd_ApplySnap(w, w->gridDivisions, w->rotationSnap);
    if (!w->workspace || !(w->toolbar = TrackMotionWnd_CreateToolbar(hwnd)))
        return false;
    TrackMotionWnd_UpdateToolbar(w);
    // The strip is the one optional child: if it fails, the window opens without it and w->strip
    // stays null, which users of the strip have to test for.
    if (NK_SUCCEEDED(KeyframeStrip_Create(&w->strip, hwnd))) {
        RECT r = {0, 0, 10, 10};
        if (!KeyframeStrip_CreateWindow(w->strip, hwnd, kStripId, &r)) {
            KeyframeStrip_Free(w->strip);
            w->strip = nullptr;
        }
    }
    return true;
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null before OnCreate has accepted the record and again once Free has begun, so messages at
    // either end of the window's life get default handling.
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    if (!w)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        // A window that could not be made whole is none: the dock item goes with it.
        if (!CreateChildren(w, hwnd)) {
            w->main = nullptr;
            return -1;
        }
        return 0;
    case WM_SIZE:
        TrackMotionWnd_Layout(w, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_ERASEBKGND: {
        RECT c;
        GetClientRect(hwnd, &c);
        FillRect(reinterpret_cast<HDC>(wParam), &c, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_NOTIFY:
        return OnNotify(w, reinterpret_cast<const NMHDR*>(lParam));
    case WM_SETCURSOR:
        // Handles the bare client area alone; over a child, wParam is that child and the default
        // handling applies.
        if (reinterpret_cast<HWND>(wParam) == hwnd && LOWORD(lParam) == HTCLIENT) {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(hwnd, &p);
            uint32_t edges[TMLAYOUT_PANES];
            // During a splitter drag the cursor follows the splitter that was grabbed, not
            // whatever lies under the mouse, which may have run ahead of it.
            const int32_t split = w->split ? w->split : TrackMotionWnd_HitSplitters(w, p.x, p.y, edges);
            SetCursor(TrackMotionWnd_SplitCursor(split, w->split ? w->edges : edges));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN: {
        const int32_t split = TrackMotionWnd_HitSplitters(w, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), w->edges);
        // A splitter cannot be grabbed while a box drag or an edit is open, so the two kinds of
        // drag never share the mouse.
        if (split == SPLIT_NONE || w->dragging || w->editOpen)
            return 0;
        w->split = split;
        // The start point and all sizes at the press are recorded before the first move changes
        // them. The capture then keeps the moves coming when the mouse leaves the window.
        w->splitStart = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        w->startList = w->listWidth;
        w->startStrip = w->stripHeight;
        std::memcpy(w->startPanes, w->panes, sizeof w->panes);
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (w->split)
            TrackMotionWnd_DragSplitter(w, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
        TrackMotionWnd_EndSplit(w);
        return 0;
    case WM_CAPTURECHANGED:
        // Capture can be taken away without a button release, for instance by another window; the
        // drag has to end then too, or it would go on with no button held.
        if (w->split && reinterpret_cast<HWND>(lParam) != hwnd)
            TrackMotionWnd_EndSplit(w);
        return 0;
    case TMWM_REFRESH:
        // w->threeD is the mode the window was last set up for. The costlier switch and new layout
        // run just when the track's compositing mode no longer agrees with it.
        if (w->threeD != TrackMotionWnd_ShowsViews3D(w)) {
            TrackMotionWnd_Apply2D3D(w);
            RECT c;
            GetClientRect(hwnd, &c);
            TrackMotionWnd_Layout(w, c.right, c.bottom);
        }
        TrackMotionWnd_BindStrip(w, false);
        TrackMotionWnd_UpdateToolbar(w);
        TrackMotionWnd_Refresh(w);
        return 0;
    case WM_KEYDOWN:
        if (TrackMotionWnd_OnKey(w, wParam, lParam))
            return 0;
        break;
    case WM_PARENTNOTIFY:
        // A click in a view makes it the active one, whose zoom and offsets the list shows.
        if (LOWORD(wParam) == WM_LBUTTONDOWN || LOWORD(wParam) == WM_RBUTTONDOWN || LOWORD(wParam) == WM_MBUTTONDOWN) {
            POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // The click position is in this window's client coordinates. Hidden views are skipped,
            // as they may lie under the visible one.
            HWND child = ChildWindowFromPointEx(hwnd, p, CWP_SKIPINVISIBLE);
            for (HWND v : w->views)
                if (v && v == child && v != w->activeView) {
                    w->activeView = v;
                    if (!w->propEdit)
                        TrackMotionWnd_FillProps(w);
                }
        }
        return 0;
    case WM_KEYUP:
        return 0;
    case WM_COMMAND: {
        const int32_t id = LOWORD(wParam);
        if (id >= ID_COMPOSITE_FIRST && id <= ID_COMPOSITE_FIRST + 99) {
            TrackMotionWnd_SetCompositeMode(w, static_cast<UINT>(id));
            return 0;
        }
        // Must stay ahead of the box commands: TMCMD_OPT_SNAP is 31925, which also falls in their
        // range of 31916 to 31926.
        for (const tOPTIONBUTTON& b : kOptionButtons)
            if (b.command && b.command == id) {
                // Each command toggles its bit: options 0x4 with the rotate button (0x2) becomes
                // 0x6, and a second press gives 0x4 again.
                w->options ^= b.bit;
                TrackMotionWnd_UpdateToolbar(w);
                TrackMotionWnd_UpdateViews(w);
                return 0;
            }
        // The 3D layouts while the track works in 3D; the 2D one only in 2D.
        if (id >= TMCMD_LAYOUT0 && id <= TMCMD_LAYOUT6) {
            // True when exactly one side holds. In 3D, 44616 gives false != true and sets layout
            // 3, while 44613 gives true != true and is dropped; in 2D it is the reverse.
            if ((id == TMCMD_LAYOUT0) != w->threeD) {
                TrackMotionWnd_SetLayout(w, id - TMCMD_LAYOUT0);
                TrackMotionWnd_UpdateViews(w);
                TrackMotionWnd_UpdateToolbar(w);
            }
            return 0;
        }
        // The two view commands inside the range are left out because they need a pane; OnNotify
        // runs them.
        if (id >= TMCMD_RESTOREBOX && id <= TMCMD_SQUARE && id != TMCMD_RESTOREVIEW && id != TMCMD_MATCHCAMERA) {
            TrackMotionWnd_BoxCommand(w, id);
            TrackMotionWnd_Refresh(w, true);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- the dock item ----

tTRACKMOTIONWND* TrackMotionWnd_Of(const tDOCKITEM* item)
{
    return DockClient_Record<tTRACKMOTIONWND>(item);
}

// A drag or an edit still open when the item goes ends with it.
void Ended(tTRACKMOTIONWND* w)
{
    TrackMotionWnd_EndDrag(w);
    TrackMotionWnd_EndEdit(w);
}

LRESULT ClientProc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return MotionDock_ClientProc(TrackMotionWnd_Of(item), item, msg, wParam, lParam, kMainClass, Ended);
}

void OnReparent(tDOCKITEM* item, HWND host)
{
    MotionDock_OnReparent(TrackMotionWnd_Of(item), host);
}

// Frees a record made for a new window, whether or not an item took it.
void Free(void* record)
{
    auto* w = static_cast<tTRACKMOTIONWND*>(record);
    if (!w)
        return;
    // Cleared first, so that TrackMotionWnd_Get gives null to any message sent while the children
    // are being destroyed.
    w->item = nullptr;
    if (w->props) {
        // The window may be gone with its parent already; the list's memory goes here.
        if (w->props->m_hWnd)
            w->props->DestroyWindow();
        delete w->props;
        w->props = nullptr;
    }
    KeyframeStrip_Free(w->strip);
    w->strip = nullptr;
    delete w;
}

NKRESULT OnCreate(tDOCKITEM* item, WINDOWPLACEMENT*, void*)
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Of(item);
    if (!w || !DockClient_SlotFree(item, kFrameSlot))
        return NK_E_FAIL;   // one Track Motion window
    if (!MotionDock_RegisterClasses(kMainClass, MainProc, kWorkspaceClass, TrackMotionWnd_WorkspaceProc))
        return NK_E_FAIL;
    // Marks the record as accepted. MainProc needs this by WM_CREATE: with no item,
    // TrackMotionWnd_Get returns null and the children would not be made.
    w->item = item;
    return NK_S_OK;
}

void OnDestroy(tDOCKITEM* item)
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Of(item);
    if (!w)
        return;
    // A record refused in favour of the open window leaves that window's classes and options alone.
    const bool open = w->item == item;
    if (open) {
        // Open edits and the splitter drag end before anything is saved, and saving comes before
        // Free, because the expanded groups are read from the live property list.
        TrackMotionWnd_CloseOpenEdit(w);
        TrackMotionWnd_EndEdit(w);
        TrackMotionWnd_EndSplit(w);
        TrackMotionWnd_SaveLayouts(w);
        g_Prefs.trackMotionPropertyControlState = TrackMotionWnd_ExpandedGroups(w);
        g_Prefs.trackMotionPropertyPaneWidth = w->listWidth;
        g_TrackMotionKept.stripHeight = w->stripHeight;
        g_TrackMotionKept.gridDivisions = w->gridDivisions;
        // Rounded to a whole degree, so a snap of 22.4 degrees comes back as 22 the next time the
        // window opens.
        g_TrackMotionKept.rotationSnapDegrees = static_cast<int32_t>(std::lround(w->rotationSnap * kDegrees));
    }
    Free(w);
    if (!open)
        return;
    // Comes after Free, since Win32 refuses to unregister a class that still has windows.
    MotionDock_UnregisterClasses(kMainClass, kWorkspaceClass);
    (void)ModelViewClassTerminate(GetModuleHandleW(nullptr), kModelViewClass);
}

// A key the frame resolved for the window runs as its command.
void OnKeyCommand(tDOCKITEM* item, int command, uint32_t, LPARAM)
{
    if (tTRACKMOTIONWND* w = TrackMotionWnd_Of(item); w && w->main)
        SendMessageW(w->main, WM_COMMAND, static_cast<WPARAM>(command), 0);
}

// Filled by position: the three nulls keep OnKeyCommand in its own place.
const tDOCKITEMOPS kOps = {ClientProc, OnReparent, OnCreate, OnDestroy, nullptr, nullptr, nullptr, OnKeyCommand};
} // namespace

tTRACKMOTIONWND* TrackMotionWnd_Get()
{
    tTRACKMOTIONWND* w = DockClient_RecordOfSlot<tTRACKMOTIONWND>(kFrameSlot);
    return w && w->item ? w : nullptr;
}

NKRESULT TrackMotionWnd_Show(int32_t kind, tTRACK* track, int32_t, const RECT*)
{
    // Checked before anything changes, so a refused call leaves an open window on its present
    // track.
    if (!track || track->nType != TRACKTYPE_VIDEO || !g_CurrentProject || (kind != 2 && kind != kKindParent))
        return NK_E_INVALIDARG;
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    if (!w) {
        w = new (std::nothrow) tTRACKMOTIONWND();
        if (!w)
            return NK_E_OUTOFMEMORY;
        // Free goes along with the record, so a failed creation releases it there; deleting w here
        // as well would free it twice.
        tDOCKITEM* item = MotionDock_Create(&kOps, w, Free, L"Track Motion", kFrameSlot, 560, 440);
        // Read again from the item, because the local pointer may be stale after a failure. An
        // item alone is not enough: w->main is null when the children could not be made.
        w = item ? TrackMotionWnd_Of(item) : nullptr;
        if (!w || !w->main)
            return NK_E_FAIL;
    }
    // Has to come before the new track id is set. The target is looked up at every use, so a drag
    // still running would store its box in the new track.
    TrackMotionWnd_EndDrag(w);
    TrackMotionWnd_CloseOpenEdit(w);
    w->project = g_CurrentProject;
    w->trackId = track->dwId;
    w->parent = kind == kKindParent;
    // Raises and shows the window without activating it, so the keyboard focus stays where it was.
    if (w->host)
        SetWindowPos(w->host, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    TrackMotionWnd_BindStrip(w, true);
    TrackMotionWnd_UpdateToolbar(w);
    // Sets the 2D or 3D mode before the layout is computed, unconditionally here, whereas
    // TMWM_REFRESH does it on a change.
    TrackMotionWnd_Apply2D3D(w);
    if (w->main) {
        RECT c;
        GetClientRect(w->main, &c);
        TrackMotionWnd_Layout(w, c.right, c.bottom);
    }
    TrackMotionWnd_Refresh(w, true);
    return NK_S_OK;
}

void TrackMotionWnd_OnChange(uint32_t changes, uint32_t projectChanges)
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    if (!w || !w->main)
        return;
    if (projectChanges)
        TrackMotionWnd_BindStrip(w, false);
    // Project changes, and the timeline's cursor moving (the box shown is the one at it).
    if (projectChanges || (w->strip && KeyframeStrip_GetCursorTime(w->strip) != TrackMotionWnd_CursorTime()))
        PostMessageW(w->main, TMWM_REFRESH, 0, 0);
    (void)changes;
}

void TrackMotionWnd_ReleaseTarget(tDOCKITEM* item)
{
    // The track is found again by its id at every use: a drag ends, the strip lets go of it.
    if (tTRACKMOTIONWND* w = TrackMotionWnd_Of(item)) {
        TrackMotionWnd_EndDrag(w);
        // The window holds just an id, but the strip holds a source tied to its owner, so it is
        // given an empty one before the track can go.
        if (w->strip && w->strip->source.owner) {
            tTRACKMOTIONKEYS none;
            TrackMotionKeys_Init(&none, nullptr, w->parent ? 1 : 0);
            KeyframeStrip_SetSource(w->strip, &none);
        }
        if (w->main)
            PostMessageW(w->main, TMWM_REFRESH, 0, 0);
    }
}

void TrackMotionWnd_KeysChanged(tTRACK* track)
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    if (w && track && TrackMotionWnd_Target(w) == track)
        TrackMotionWnd_Refresh(w);
}

void TrackMotionWnd_StripSought(tTRACK* track, int64_t time)
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    if (!w || !track || TrackMotionWnd_Target(w) != track)
        return;
    // The box shown is the one at the timeline's cursor: the strip's cursor moves it there.
    if (g_MainTrackView && time != TrackMotionWnd_CursorTime())
        (void)TrackView_SetCursor(g_MainTrackView, time, 1);
    TrackMotionWnd_Refresh(w);
}

tKEYFRAMESTRIP* TrackMotionWnd_GetStrip()
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    return w ? w->strip : nullptr;
}
HWND TrackMotionWnd_GetMain()
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    return w ? w->main : nullptr;
}
HWND TrackMotionWnd_GetToolbar()
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    return w ? w->toolbar : nullptr;
}
uint32_t TrackMotionWnd_GetOptions()
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    return w ? w->options : 0;
}

void TrackMotionWnd_Close()
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    // Destroying the host brings down the dock item, whose OnDestroy saves the layout and frees
    // the record; w must not be used afterwards.
    if (w && w->host)
        DestroyWindow(w->host);
}

HWND TrackMotionWnd_GetWorkspace()
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    return w ? w->workspace : nullptr;
}
HWND TrackMotionWnd_GetView(int32_t index)
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    return w && index >= 0 && index < kViewCount ? w->views[index] : nullptr;
}
bool TrackMotionWnd_Is3D()
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    return w && w->threeD;
}
int32_t TrackMotionWnd_GetLayout()
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    // -1 means no window, as 0 is a real layout.
    return w ? w->layout : -1;
}
bool TrackMotionWnd_GetPane(int32_t index, tTRACKMOTIONPANE* pane)
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    // On false the caller's pane is left untouched.
    if (!w || !pane || index < 0 || index >= TMLAYOUT_PANES)
        return false;
    *pane = w->panes[index];
    return true;
}
SIZE TrackMotionWnd_GetSplitSizes()
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    return w ? SIZE{w->listWidth, w->stripHeight} : SIZE{};
}
CNkItemList* TrackMotionWnd_GetProps()
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    return w ? w->props : nullptr;
}
uint32_t TrackMotionProps_GetExpandedGroups()
{
    return TrackMotionWnd_ExpandedGroups(TrackMotionWnd_Get());
}
void TrackMotionProps_SetExpandedGroups(uint32_t mask)
{
    TrackMotionWnd_SetExpandedGroups(TrackMotionWnd_Get(), mask);
}
void TrackMotionWnd_SetSnap(int32_t divisions, double rotation)
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    // The rotation is in radians. The values live in the record and reach g_TrackMotionKept when
    // the window closes.
    if (w)
        TrackMotionWnd_ApplySnap(w, divisions, rotation);
}
tTRACK* TrackMotionWnd_GetTarget()
{
    // TrackMotionWnd_Target accepts a null record, and gives null too when the project has changed
    // or the track is gone.
    return TrackMotionWnd_Target(TrackMotionWnd_Get());
}
POINT TrackMotionWs_ToWorkspace(double x, double y)
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    // In a 400 by 300 workspace at aspect 4:3 a half frame height is 0.3 * 300 = 90 pixels, so the
    // point (1, 1) lands at (290, 60). Without the window the result is (0, 0), which cannot be
    // told from a real point.
    return w ? TrackMotionWnd_ToWs(w, x, y) : POINT{};
}
int32_t TrackMotionWs_HitTest(int x, int y)
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    // Corners win within 7 pixels, then the inside of the turned box. The ring counts up to 1.1
    // times the farthest corner's distance from the centre, and just while TMOPT_ROTATE is set.
    return w ? TrackMotionWnd_HitTest(w, x, y) : TMHIT_NONE;
}
