// The track view's window side: the message dispatcher every view runs, pane creation and teardown,
// hit testing with the hover state, focus among panes, the caret, the tooltip, context menus, keys,
// deferred keys and the view's timers.
#include "framework/helpers.h"
#include "tracks/envelope_lane.h"
#include "framework/nkwnd.h"
#include "timeline/trackview.h"

#include <string.h>
#include <wchar.h>
#include <windowsx.h>

#include "model/app_state.h"
#include "nkkernel.h"
#include "nkui.h"
#include "resources/command_ids.h"
#include "timeline/displaylist.h"
#include "timeline/timeline.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"

#include "include/prefs.h"

namespace {

const wchar_t kTrackViewClass[] = L"Quorvane_TrackView";
// Set while the window class is registered, so a second registration is skipped and teardown knows
// whether there is a class to unregister.
bool s_Registered;
// The tracking tip's text: one per process.
wchar_t s_TrackTipText[81];

// Bits 16 to 19 of a hit code hold the pane's slot and the low 16 bits the part within it, so
// 0x00030005 means part 5 of slot 3. The slot may be empty, so callers must test the result for
// null.
tTVPANE* HitPane(tTRACKVIEW* view)
{
    return view->panes[(view->hitCode >> 16) & 0xf];
}

// A pane without a mouse handler leaves the message to DefWindowProcW, and a view without a window
// answers 0. Wheel messages outside a mouse mode don't come through here: RouteMouse calls the
// handler itself, because it has to see the answer.
LRESULT PaneMouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (pane && pane->handlers && pane->handlers->mouse)
        return pane->handlers->mouse(view, pane, msg, wParam, lParam);
    return view->hwnd ? DefWindowProcW(view->hwnd, msg, wParam, lParam) : 0;
}

// An index out of range, an empty slot and a pane without a message handler all answer 0. The key
// path reads 0 as "not taken", so a key offered to a missing pane simply moves on to the next
// candidate.
LRESULT PaneMessage(tTRACKVIEW* view, int index, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tTVPANE* pane = index >= 0 && index < TVP_COUNT ? view->panes[index] : nullptr;
    if (pane && pane->handlers && pane->handlers->message)
        return pane->handlers->message(view, pane, msg, wParam, lParam);
    return 0;
}

// GetKeyState reports the keyboard as it stood at the message now being handled, so modifiers
// match the key or click that came with them. The high bit means down; the low bit is the toggle
// state and is ignored.
bool KeyHeld(int key)
{
    return (GetKeyState(key) & 0x8000) != 0;
}

// The window test comes first because GetFocus returns null when no window of this thread has the
// focus, which would otherwise equal the null handle of a view without a window.
bool HasFocus(const tTRACKVIEW* view)
{
    return view->hwnd && GetFocus() == view->hwnd;
}

void OrGeneralChange()
{
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
}

// Sets the pointer shape of the hit pane (the arrow for another window).
void SetHitCursor(tTRACKVIEW* view, bool ownWindow)
{
    int id = 32512;
    tTVPANE* pane = HitPane(view);
    if (ownWindow && pane && pane->handlers && pane->handlers->cursor)
        id = pane->handlers->cursor(view, pane, view->hitCode);
    // A cursor handler may answer 0 to say it has no shape of its own, which gives the same arrow
    // as a pane without a handler.
    HCURSOR cursor = NkGetUICursor(id ? id : 32512);
    if (GetCursor() != cursor)
        SetCursor(cursor);
}

// True when the pointer lies inside the client area. The point is filled in client coordinates
// even when the answer is false because the pointer is outside, but stays untouched when there is
// no window or the position can't be read.
bool CursorInWindow(const tTRACKVIEW* view, POINT* client)
{
    POINT pt;
    if (!view->hwnd || !GetCursorPos(&pt))
        return false;
    ScreenToClient(view->hwnd, &pt);
    RECT r;
    GetClientRect(view->hwnd, &r);
    if (client)
        *client = pt;
    return PtInRect(&r, pt) != 0;
}

// Pressing or releasing a modifier can change the pointer shape without a mouse move, so the
// cursor is asked for again here. It does nothing during a drag, a wheel pan or a move, and when
// another window lies under the pointer, whose cursor must stay as it is.
void RefreshCursorForModifiers(tTRACKVIEW* view)
{
    if (view->mouseMode != 0 || (view->state & (TVS_WHEELPAN | TVS_MOVING)))
        return;
    const DWORD pos = GetMessagePos();
    POINT pt = {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
    if (WindowFromPoint(pt) != view->hwnd)
        return;
    SetHitCursor(view, true);
}

// Calling this again while a tooltip exists changes nothing. The tooltip starts inactive, and
// TrackView_UpdateTooltip switches it on when a hit test wants a tip.
void CreateTooltip(tTRACKVIEW* view)
{
    if (!view->hwnd || view->tooltip)
        return;
    // The common controls are loaded on their first use (not before the frame first shows).
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    view->tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, view->hwnd,
                                    nullptr, GetModuleHandleW(nullptr), nullptr);
    view->state &= ~TVS_TIPACTIVE;
    if (!view->tooltip)
        return;
    SendMessageW(view->tooltip, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
    SendMessageW(view->tooltip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 60000);
    TOOLINFOW& ti = view->toolInfo;
    memset(&ti, 0, sizeof(ti));
    // The tip control checks this size and refuses a structure it doesn't know, so each TOOLINFOW
    // in this code states the same V2 size rather than sizeof.
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.hwnd = view->hwnd;
    // Tool 1 is the ordinary hover tip and shows view->tipText. Tool 2, added by
    // TrackView_ShowTipAt, is the tracking tip. The two ids must stay distinct, since the control
    // tells tools apart by window and id.
    ti.uId = 1;
    ti.lpszText = view->tipText;
    GetClientRect(view->hwnd, &ti.rect);
    SendMessageW(view->tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    SendMessageW(view->tooltip, TTM_ACTIVATE, FALSE, 0);
}

// The tooltip is owned by the view's window, and Windows destroys owned windows along with their
// owner. The handle may therefore already be dead here, which is why IsWindow is asked before it
// is destroyed.
void DestroyTooltip(tTRACKVIEW* view)
{
    if (view->tooltip && IsWindow(view->tooltip))
        NkWnd_DestroyUnlessEnding(view->tooltip);
    view->tooltip = nullptr;
    view->state &= ~TVS_TIPACTIVE;
}

// The control itself is asked whether tool 2 is registered, so no separate flag can fall out of
// step with it. The zeroed text pointer means that no text is copied back.
bool TrackingToolExists(tTRACKVIEW* view)
{
    if (!view->tooltip)
        return false;
    TOOLINFOW ti = {};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.hwnd = view->hwnd;
    ti.uId = 2;
    return SendMessageW(view->tooltip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&ti)) != 0;
}

// Erases the hover frame and forgets it. With a null dc the state is still cleared but nothing is
// drawn. A pane's own draw routine gets 0 as its last argument to erase and 1 to draw.
void RemoveHotFrame(tTRACKVIEW* view, HDC dc)
{
    if (view->hotCode == 0)
        return;
    if (dc) {
        int saved = SaveDC(dc);
        if (view->hotClip)
            IntersectClipRect(dc, view->hotClip->left, view->hotClip->top, view->hotClip->right,
                              view->hotClip->bottom);
        if (view->hotDraw) {
            view->hotDraw(view, dc, &view->hotRect, view->hotCode, 0);
        } else {
            const RECT& r = view->hotRect;
            HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
            // Without a draw routine the frame is painted over with four strips two pixels wide.
            // For a rectangle from (10,10) to (50,30) the top strip runs from (10,10) to (50,12)
            // and the left one from (10,10) to (12,30).
            RECT edges[4] = {{r.left, r.top, r.right, r.top + 2}, {r.left, r.bottom - 2, r.right, r.bottom},
                             {r.left, r.top, r.left + 2, r.bottom}, {r.right - 2, r.top, r.right, r.bottom}};
            for (const RECT& e : edges)
                FillRect(dc, &e, face);
        }
        RestoreDC(dc, saved);
    }
    view->hotCode = 0;
    view->hotDraw = nullptr;
    view->hotClip = nullptr;
    // Mouse-leave ownership is shared between windows, so it is given up only if this view still
    // holds it.
    if (view->hwnd && WindowHook_GetMouseLeaveOwner() == view->hwnd)
        WindowHook_SetMouseLeaveOwner(nullptr);
}

void OnTimer(tTRACKVIEW* view, UINT_PTR id)
{
    switch (id) {
    case TVTIMER_REPEAT:
        // The first tick arrives after the long initial delay. Setting the same timer id again
        // replaces its period with the short one, and zeroing repeatInterval makes that switch
        // happen once.
        if (view->repeatInterval) {
            SetTimer(view->hwnd, TVTIMER_REPEAT, view->repeatInterval, nullptr);
            view->repeatInterval = 0;
        }
        // Killing a timer doesn't remove a WM_TIMER that is already queued, so a tick can still
        // arrive after TrackView_StopAutoRepeat has cleared the callback.
        if (view->repeatCallback)
            view->repeatCallback(view);
        break;
    case TVTIMER_TIP: {
        // The tracking tip is polled: it goes once the pointer has left the rectangle that was
        // given when the tip was first shown.
        POINT pt;
        CursorInWindow(view, &pt);
        if (!PtInRect(&view->tipRect, pt))
            TrackView_HideTrackingTip(view);
        break;
    }
    case TVTIMER_SCRUB:
        TrackView_SetSelectionEx(view, view->cursor, 0, TVSEL_SCRUB);
        break;
    case TVTIMER_DEFERKEY:
        TrackView_DeliverDeferredKey(view);
        break;
    case TVTIMER_HOVER:
        // Windows timers repeat until killed, and this one is wanted once for each time it is set.
        KillTimer(view->hwnd, TVTIMER_HOVER);
        if (view->mouseMode == 0) {
            // The mask keeps the pane slot as well as the part, so these values match parts 1, 2,
            // 4 and 8 of slot 0 alone. Part 1 of slot 3 would be 0x30001 and is passed over.
            const uint32_t part = view->hitCode & 0xfffff;
            if (part == 1 || part == 2 || part == 4 || part == 8) {
                // The pointer hasn't moved, and TrackView_HitTest hands back its stored code for
                // an unmoved point unless the view is marked changed. The mark has to come first.
                TrackView_MarkChanged(view);
                TrackView_HitTest(view, view->hitX, view->hitY);
                if (view->mouseMode != TVM_MODE_SCRUB)
                    SetHitCursor(view, true);
            }
        }
        break;
    default:
        break;
    }
}

// One key works as a toggle: stopping is tried first, and playback starts only when
// TrackView_StopTransport answers 0.
void Transport_PlayStopKeep(tTRACKVIEW* view, int keep, int mode)
{
    if (!TrackView_StopTransport(view, keep))
        TrackView_PlayTransport(view, mode);
}

// The default keys of a view (key-down not taken by a pane).
void DefaultKey(tTRACKVIEW* view, int key)
{
    const bool shift = KeyHeld(VK_SHIFT), ctrl = KeyHeld(VK_CONTROL), alt = KeyHeld(VK_MENU);
    HWND w = view->hwnd;
    switch (key) {
    case VK_BACK:
        // Alt+Backspace reaches this point because the dispatcher turns WM_SYSKEYDOWN into
        // WM_KEYDOWN for most keys. The edit messages sent from here go to the view's own window
        // and come back through the dispatcher, which passes them to the owner's edit callback.
        if (alt)
            SendMessageW(w, WM_UNDO, 0, 0);
        else
            TrackView_PreviousSelection(view);
        break;
    case VK_PRIOR:
    case VK_NEXT:
        TrackView_NudgeCursor(view, key == VK_PRIOR ? -100 : 100, shift, 1);
        break;
    case VK_HOME:
    case VK_END:
        TrackView_CursorToEdge(view, key == VK_HOME ? -1 : 1, shift, ctrl);
        break;
    case VK_LEFT:
    case VK_RIGHT:
        TrackView_StepCursor(view, key == VK_LEFT ? -1 : 1, shift, alt);
        break;
    case VK_UP:
    case VK_DOWN:
        TrackView_ZoomStep(view, key == VK_UP, shift, ctrl, alt);
        break;
    case VK_INSERT:
        if (shift)
            SendMessageW(w, WM_PASTE, 0, 0);
        else if (ctrl)
            SendMessageW(w, WM_COPY, 0, 0);
        break;
    case VK_DELETE:
        // Shift+Delete cuts and plain Delete clears. Ctrl+Delete without Shift is left without an
        // action.
        if (shift)
            SendMessageW(w, WM_CUT, 0, 0);
        else if (!ctrl)
            SendMessageW(w, WM_CLEAR, 0, 0);
        break;
    case 'A':
        if (ctrl)
            SendMessageW(w, TVM_SELECTALL, shift ? 1 : 0, 0);
        break;
    case 'C':
        // Ctrl+C copies while C on its own centres the view on the cursor. With Shift held neither
        // happens.
        if (ctrl && !shift)
            SendMessageW(w, WM_COPY, 0, 0);
        else if (!ctrl && !shift)
            TrackView_CenterOnCursor(view);
        break;
    case 'V':
        if (ctrl && shift)
            SendMessageW(w, TVM_PASTESPECIAL, 0, 0);
        else if (ctrl)
            SendMessageW(w, WM_PASTE, 0, 0);
        break;
    case 'X':
        if (ctrl && !shift)
            SendMessageW(w, WM_CUT, 0, 0);
        break;
    case 'Y':
        // WM_UNDO carries the direction in wParam: Ctrl+Y and Ctrl+Shift+Z send 1, Ctrl+Z and
        // Alt+Backspace send 0.
        if (ctrl)
            SendMessageW(w, WM_UNDO, 1, 0);
        break;
    case 'Z':
        if (ctrl)
            SendMessageW(w, WM_UNDO, shift ? 1 : 0, 0);
        break;
    case VK_APPS:
        // An lParam of -1 is how Windows marks a context menu asked for by keyboard. The
        // dispatcher tests for it and places the menu at the cursor instead of the pointer.
        SendMessageW(w, WM_CONTEXTMENU, 0, -1);
        break;
    case VK_F10:
        if (shift)
            SendMessageW(w, WM_CONTEXTMENU, 0, -1);
        break;
    case VK_DECIMAL:
    case VK_OEM_PERIOD:
    case VK_OEM_5:
        TrackView_CenterOnCursor(view);
        break;
    default:
        break;
    }
}

// Steps 4 to 6 of the key path: panes, transport keys, default keys.
void DeliverKey(tTRACKVIEW* view, UINT msg, int key, LPARAM flags)
{
    const bool down = msg == WM_KEYDOWN;
    // The focused pane has first refusal and the track area comes second. The test on the next
    // line keeps the track area from being offered the same key twice when it has the focus
    // itself.
    LRESULT taken = PaneMessage(view, view->focusPane, msg, key, flags);
    if (!taken && view->focusPane != TVP_TRACKAREA)
        taken = PaneMessage(view, TVP_TRACKAREA, msg, key, flags);
    if (!taken && down) {
        // Bit 30 of the key flags is set when the key was already down, so holding Return doesn't
        // switch playback on and off with the keyboard's repeat.
        if (key == VK_RETURN && !(flags & (1 << 30)))
            Transport_PlayStopKeep(view, 1, 0);
        else if (key == VK_ESCAPE && GetCapture() != view->hwnd)
            TrackView_StopTransport(view, 0);
        else if (key == VK_SPACE)
            Transport_PlayStopKeep(view, g_Prefs.spacebarPlayPause ? 1 : 0, KeyHeld(VK_SHIFT) ? 1 : 0);
    }
    // The transport keys above don't set taken, so they still pass through DefaultKey. It has no
    // case for Return, Escape or Space, and adding one would make the key act twice.
    if (!taken && view->mouseMode == 0) {
        // Releasing an arrow key ends a jog: the flag is cleared before the transport's hook is
        // called, so a second release doesn't report it again.
        if (!down && (key == VK_LEFT || key == VK_RIGHT) && !KeyHeld(VK_CONTROL)
            && (view->state & TVS_JOGPENDING)) {
            view->state &= ~TVS_JOGPENDING;
            if (view->transport && view->transport->keyUp)
                view->transport->keyUp(view, key);
        } else if (down) {
            DefaultKey(view, key);
        }
    }
    // A newer key-down has now been delivered, so the deferred key it overtook is dropped. A timer
    // still running for it finds nothing pending and does nothing.
    if (down && (view->deferredKey.flags & TVDK_OVERTAKEN))
        memset(&view->deferredKey, 0, sizeof(view->deferredKey));
}

bool InPaneSet(int index, std::initializer_list<int> set)
{
    for (int i : set)
        if (i == index)
            return true;
    return false;
}

LRESULT RouteMouse(tTRACKVIEW* view, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Taken once at the start. The steps below go on treating the message as one that arrived
    // during a pan, even after that pan has been ended here.
    const bool panArmed = (view->state & TVS_WHEELPAN) != 0;
    if ((msg == WM_MBUTTONDOWN || msg == WM_MBUTTONUP) && (view->mouseMode == 0 || panArmed)) {
        // The pan starts only over the track area, which is judged from hitCode, so a stale code
        // is refreshed before the press is handled.
        if (msg == WM_MBUTTONDOWN && (view->viewFlags & TVF_CHANGED))
            TrackView_HitTest(view, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        TrackView_MiddleButtonPan(view, msg, wParam, lParam);
        return 0;
    }
    if (msg == WM_MOUSEMOVE && panArmed)
        TrackView_MiddleButtonPan(view, msg, wParam, lParam);
    // Another button, or a wheel turn outside a mouse mode, ends the pan. The message then carries
    // on below and has its normal effect as well.
    if (panArmed && (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_LBUTTONDBLCLK
                     || msg == WM_RBUTTONDBLCLK || (msg == WM_MOUSEWHEEL && view->mouseMode == 0)))
        TrackView_EndWheelPan(view);
    if (msg == WM_MOUSEWHEEL && view->mouseMode == 0) {
        // A zero answer ends the wheel message here; otherwise the pane under the pointer gets it.
        if (!NkWheel_PassToHover(hwnd, msg, wParam, lParam))
            return 0;
        const int index = (view->hitCode >> 16) & 0xf;
        tTVPANE* pane = view->panes[index];
        LRESULT r = 0;
        if (pane && pane->handlers && pane->handlers->mouse)
            r = pane->handlers->mouse(view, pane, msg, wParam, lParam);
        // A pane handler answers 105 to stop the wheel from reaching the view's default scrolling
        // and zooming. With another answer, the panes in the list below still get the default.
        if (r == 105)
            return 0;
        if (InPaneSet(index, {0, 2, 4, 5, 6, 7, 10, 11, 12, 15})) {
            const WORD keys = GET_KEYSTATE_WPARAM(wParam);
            // Shift and Ctrl come with the wheel message, but Alt doesn't, so it is read from the
            // keyboard.
            TrackView_DefaultWheel(view, GET_WHEEL_DELTA_WPARAM(wParam), (keys & MK_SHIFT) != 0,
                                   (keys & MK_CONTROL) != 0, KeyHeld(VK_MENU), index == TVP_BUSROWS);
        }
        // Panes with wheels of their own that did not take it: the view never scrolls or zooms.
        return 0;
    }
    if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) {
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        // In a mouse mode the hit code stays as it is, so pressing a second button during a drag
        // doesn't move the drag to another pane.
        if ((view->viewFlags & TVF_CHANGED) && view->mouseMode == 0)
            TrackView_HitTest(view, x, y);
        if (view->state & TVS_TIPACTIVE) {
            view->state &= ~TVS_TIPWANTED;
            TrackView_UpdateTooltip(view);
        }
        tTVPANE* pane = HitPane(view);
        // A pane with this flag names the pane that is to get the focus, and an answer out of
        // range leaves the focus where it is. A press on other panes gives the focus to the track
        // area.
        if (pane && (pane->flags & 0x08000000)) {
            const LRESULT to = PaneMessage(view, (view->hitCode >> 16) & 0xf, TVQ_FOCUSPANE, 0, view->hitCode);
            if (to >= 0 && to < TVP_COUNT)
                TrackView_SetFocusPane(view, (int)to);
        } else {
            TrackView_SetFocusPane(view, TVP_TRACKAREA);
        }
        // A press among the tracks takes the focus from the bus rows.
        if (pane == view->panes[TVP_TRACKAREA] && view->busRows.hasFocus) {
            view->busRows.hasFocus = 0;
            TrackView_InvalidateParts(view, TVPART_TRACKLIST);
        }
    }
    // The hover frame belongs to the pane that set it, so moving into another pane removes it.
    // Changes within the same pane are left to that pane.
    if (msg == WM_MOUSEMOVE && view->hotCode != 0 && ((view->hotCode >> 16) & 0xf) != ((view->hitCode >> 16) & 0xf))
        TrackView_SetHotRect(view, nullptr, 0, nullptr, nullptr);
    // The tools are added without TTF_SUBCLASS, so the tooltip sees no mouse traffic of its own
    // accord. The message is rebuilt here and relayed, and without this the hover tip would not
    // appear.
    if ((view->state & TVS_TIPACTIVE) && view->tooltip) {
        MSG m = {hwnd, msg, wParam, lParam, (DWORD)GetMessageTime(), {}};
        DWORD pos = GetMessagePos();
        m.pt = {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
        SendMessageW(view->tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
    }
    return PaneMouse(view, HitPane(view), msg, wParam, lParam);
}

// Places the menu at the time cursor, held between 16 pixels inside the left edge and the right
// edge of the track area. With the left edge at 100 and the cursor at x = 40, the menu opens at
// 116. It goes to the focused pane, with no part named.
void KeyboardContextMenu(tTRACKVIEW* view)
{
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    int x = TrackView_TimeToX(view, view->cursor);
    if (x < area->rect.left + 16)
        x = area->rect.left + 16;
    if (x > area->rect.right)
        x = area->rect.right;
    const tTVPANE* focused = view->panes[view->focusPane];
    TrackView_RouteContextMenu(view, x, area->rect.top + 16, focused ? focused->code : 0, 0);
}

} // namespace

// ---- Creation and teardown ----

int TrackView_InitPanes(tTRACKVIEW* view)
{
    // Slot 0 is passed over and the track area is initialised last, on its own. An empty slot or a
    // pane without an init handler counts as success, and the first handler that answers 0 stops
    // the sequence.
    for (int i = 1; i < TVP_COUNT; ++i) {
        tTVPANE* pane = view->panes[i];
        if (pane && pane->handlers && pane->handlers->init && !pane->handlers->init(view, pane, 0))
            return 0;
    }
    tTVPANE* area = view->panes[TVP_TRACKAREA];
    if (area && area->handlers && area->handlers->init && !area->handlers->init(view, area, 0))
        return 0;
    return 1;
}

void TrackView_TeardownPanes(tTRACKVIEW* view)
{
    // The transport's hooks would otherwise be handed the freed view after it goes.
    Transport_ForgetView(view);
    // The same init handler serves both ends of a pane's life: a last argument of 0 sets it up and
    // 1 tears it down. The order is the one used at creation, with the track area last.
    for (int i = 1; i < TVP_COUNT; ++i) {
        tTVPANE* pane = view->panes[i];
        if (pane && pane->handlers && pane->handlers->init)
            pane->handlers->init(view, pane, 1);
    }
    tTVPANE* area = view->panes[TVP_TRACKAREA];
    if (area && area->handlers && area->handlers->init)
        area->handlers->init(view, area, 1);
}

// Runs inside WM_CREATE. Panes are initialised before the window handle is stored, so their init
// handlers must not expect view->hwnd to be this window. A 0 answer makes the window procedure
// return -1, which cancels the window's creation.
int TrackView_OnCreate(tTRACKVIEW* view, HWND hwnd)
{
    if (!TrackView_InitPanes(view))
        return 0;
    view->hwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
    // The tooltip is made from a posted message, so it waits until creation has finished and the
    // message loop runs.
    PostMessageW(hwnd, TVMSG_MAKETOOLTIP, 0, 0);
    TrackView_SetVisibleRange(view, view->leftTime, view->visibleSpan, TVR_SYSTEM);
    return 1;
}

void TrackView_OnDestroy(tTRACKVIEW* view)
{
    if (view->hwnd) {
        // Detached first: messages that still arrive after WM_DESTROY, such as WM_NCDESTROY, then
        // find no view and go to DefWindowProcW rather than to a view that may be gone.
        SetWindowLongPtrW(view->hwnd, GWLP_USERDATA, 0);
        KillTimer(view->hwnd, TVTIMER_REPEAT);
        KillTimer(view->hwnd, TVTIMER_TIP);
        KillTimer(view->hwnd, TVTIMER_SCRUB);
        KillTimer(view->hwnd, TVTIMER_DEFERKEY);
        KillTimer(view->hwnd, TVTIMER_HOVER);
        if (WindowHook_GetMouseLeaveOwner() == view->hwnd)
            WindowHook_SetMouseLeaveOwner(nullptr);
    }
    TrackView_StopAutoScroll(view);
    DestroyTooltip(view);
    // Timers, auto-scroll and tooltip need the handle and are ended before this. The panes are
    // torn down after it, so code they call that tests view->hwnd does no window work.
    view->hwnd = nullptr;
    TrackView_TeardownPanes(view);
    TrackView_FreeBackBuffer(view);
}

LRESULT CALLBACK TrackView_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tTRACKVIEW* view = reinterpret_cast<tTRACKVIEW*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Windows sends messages such as WM_NCCREATE before WM_CREATE, when no view is attached yet.
    // The view comes in through CreateWindowExW's last parameter, and a null one fails the
    // creation with -1.
    if (!view) {
        if (msg == WM_CREATE) {
            const CREATESTRUCTW* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            tTRACKVIEW* created = static_cast<tTRACKVIEW*>(cs->lpCreateParams);
            return created && TrackView_OnCreate(created, hwnd) ? 0 : -1;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    if (msg == WM_DESTROY) {
        TrackView_OnDestroy(view);
        return 0;
    }
    // Menu items the frame's menu manager drew are its own; other owner-drawn items the owner's.
    LRESULT answer = 0;
    if (WindowHook_MenuMessage(hwnd, msg, wParam, lParam, &answer))
        return answer;
    return TrackView_DispatchToPanes(view, hwnd, msg, wParam, lParam);
}

// Answers 1 when the class is already registered, otherwise the new atom, or 0 on failure, so
// callers should test only for zero. CS_DBLCLKS is what makes Windows send double-click messages
// to the view.
int TrackView_RegisterClass(HINSTANCE instance)
{
    if (s_Registered)
        return 1;
    WNDCLASSEXW wc = {sizeof(wc)};
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = TrackView_WndProc;
    wc.hInstance = instance;
    wc.hCursor = Wnd_SystemCursor(IDC_ARROW);
    wc.lpszClassName = kTrackViewClass;
    ATOM atom = RegisterClassExW(&wc);
    s_Registered = atom != 0;
    if (s_Registered)
        EnvelopeLane_RebuildColours();
    return atom;
}

// Call this after the last view window is gone, because Windows won't unregister a class that
// still has windows. The instance must be the one used to register it.
int TrackView_FreeSharedResources(HINSTANCE instance)
{
    if (s_Registered) {
        UnregisterClassW(kTrackViewClass, instance);
        s_Registered = false;
    }
    EnvelopeLane_FreeColours();
    return 1;
}

// ---- Hit testing and hover ----

uint32_t TrackView_HitTest(tTRACKVIEW* view, int x, int y)
{
    // Windows asks for a hit test before nearly every mouse message, so an unmoved point in an
    // unchanged view returns the stored code. Code that changes what lies under the pointer must
    // mark the view changed, or the old code stays in use.
    if (!(view->viewFlags & TVF_CHANGED) && x == view->hitX && y == view->hitY)
        return view->hitCode;
    // Cleared before the point is tested, so a tip lasts only if this test asks for it again.
    // TrackView_UpdateTooltip then compares the wish with the tip's present state.
    view->state &= ~TVS_TIPWANTED;
    view->hitCode = TrackView_HitTestPoint(view, x, y);
    view->viewFlags &= ~TVF_CHANGED;
    view->hitX = x;
    view->hitY = y;
    TrackView_UpdateTooltip(view);
    return view->hitCode;
}

void TrackView_RefreshHover(tTRACKVIEW* view)
{
    TrackView_MarkChanged(view);
    if (!view->hwnd)
        return;
    // While the view holds the capture, the pane stays the one the drag is in even if the pointer
    // is over another. Only the low 16 bits, the part within that pane, are worked out again.
    if (GetCapture() == view->hwnd) {
        tTVPANE* pane = HitPane(view);
        uint32_t code = pane ? pane->code : 0;
        if (pane && pane->handlers && pane->handlers->hitTest)
            code |= pane->handlers->hitTest(view, pane, view->hitX, view->hitY) & 0xffff;
        view->hitCode = code;
        view->viewFlags &= ~TVF_CHANGED;
        TrackView_UpdateTooltip(view);
        return;
    }
    POINT pt;
    // With the pointer outside the window nothing is tested, and the changed mark stays for the
    // next hit test.
    if (CursorInWindow(view, &pt))
        TrackView_HitTest(view, pt.x, pt.y);
}

// ---- Focus and caret ----

void TrackView_SetFocusPane(tTRACKVIEW* view, int index)
{
    if (index < 0 || index >= TVP_COUNT)
        return;
    // The owner's focus callback gets a phase as its last argument: 1 before a pane change and 2
    // after it. The dispatcher uses 3 when the window gains the keyboard focus and 0 when it loses
    // it. Phases 1 and 2 are sent even if the pane stays the same.
    const tTVOWNERCALLBACKS* owner = view->ownerCallbacks;
    if (owner && owner->focus)
        owner->focus(view, index, 1);
    if (index != view->focusPane) {
        const bool had = HasFocus(view);
        // The caret's size depends on the focused pane, so it is destroyed and made anew. Without
        // the keyboard focus there is no caret to rebuild, and the SetFocus at the end leads to
        // WM_SETFOCUS, which makes it.
        if (had) {
            TrackView_HideCaret(view);
            DestroyCaret();
        }
        view->focusPane = index;
        if (had) {
            TrackView_CreateCaret(view);
            TrackView_UpdateCaret(view);
        }
    }
    if (owner && owner->focus)
        owner->focus(view, index, 2);
    if (view->hwnd && GetFocus() != view->hwnd)
        SetFocus(view->hwnd);
}

NKRESULT TrackView_FocusPane(tTRACKVIEW* view, void* pane)
{
    if (!view)
        return NK_S_FALSE;
    // A null pane, or a pointer that isn't in one of this view's slots, falls back to the track
    // area.
    int index = TVP_TRACKAREA;
    for (int i = 0; pane && i < TVP_COUNT; ++i)
        if (view->panes[i] == pane)
            index = i;
    TrackView_SetFocusPane(view, index);
    return NK_S_OK;
}

int TrackView_GetFocusPaneIndex(tTRACKVIEW* view)
{
    return view ? view->focusPane : 0;
}

// In the track area the caret is one pixel wide and as tall as the pane. Other panes fill in two
// ints, width then height, and both are raised to at least 1: an answer of {0, 14} gives 1 by 14.
SIZE TrackView_CaretSize(tTRACKVIEW* view)
{
    int size[2] = {1, 1};
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    if (view->focusPane == TVP_TRACKAREA)
        size[1] = area->rect.bottom - area->rect.top;
    else
        PaneMessage(view, view->focusPane, TVQ_CARETSIZE, 0, reinterpret_cast<LPARAM>(size));
    return SIZE{size[0] > 0 ? size[0] : 1, size[1] > 0 ? size[1] : 1};
}

void TrackView_CreateCaret(tTRACKVIEW* view)
{
    if (!view->hwnd)
        return;
    const SIZE size = TrackView_CaretSize(view);
    view->caretWidth = size.cx;
    view->caretHeight = size.cy;
    CreateCaret(view->hwnd, nullptr, view->caretWidth, view->caretHeight);
    // Windows creates a caret hidden, so the flag must say hidden too. TrackView_UpdateCaret has
    // to follow to place and show it.
    view->state &= ~TVS_CARET;
}

// Windows counts HideCaret calls, and each needs its own ShowCaret before the caret is visible
// again. TVS_CARET keeps the two balanced, so hiding twice has no effect. Answers 1 if the caret
// was showing.
int TrackView_HideCaret(tTRACKVIEW* view)
{
    if (!(view->state & TVS_CARET))
        return 0;
    if (view->hwnd)
        HideCaret(view->hwnd);
    view->state &= ~TVS_CARET;
    return 1;
}

void TrackView_UpdateCaret(tTRACKVIEW* view)
{
    if (!HasFocus(view))
        return;
    // During followed playback the caret in the track area is left alone, unless the user has
    // scrolled away.
    if (view->focusPane == TVP_TRACKAREA && TrackView_IsFollowingPlayback(view) && !(view->state & TVS_USERSCROLLED))
        return;
    const tTVPANE* pane = view->panes[view->focusPane];
    POINT at = {};
    bool shown = pane != nullptr;
    if (!pane) {
    } else if (view->focusPane == TVP_TRACKAREA) {
        at.x = TrackView_TimeToX(view, view->cursor);
        at.y = pane->rect.top;
        shown = at.x >= pane->rect.left && at.x < pane->rect.right;
    } else {
        // A pane that doesn't answer leaves -1, -1, which lies outside a pane whose rectangle
        // starts at 0 or beyond, so the caret is hidden.
        int pos[2] = {-1, -1};
        PaneMessage(view, view->focusPane, TVQ_CARETPOS, 0, reinterpret_cast<LPARAM>(pos));
        at = {pos[0], pos[1]};
        shown = PtInRect(&pane->rect, at) != FALSE;
    }
    // Shown there already: each hide, move and show draws the caret (a change runs through here
    // several times with nothing moved).
    if (shown && (view->state & TVS_CARET) && at.x == view->caretAt.x && at.y == view->caretAt.y)
        return;
    TrackView_HideCaret(view);
    if (!shown)
        return;
    SetCaretPos(at.x, at.y);
    ShowCaret(view->hwnd);
    view->caretAt = at;
    view->state |= TVS_CARET;
}

// ---- Tooltip and hover frame ----

void TrackView_UpdateTooltip(tTRACKVIEW* view)
{
    // TVS_TIPWANTED is what the last hit test asked for and TVS_TIPACTIVE is what the control was
    // last told; messages go out when they differ. TrackView_ShowTipAt sets only the active flag,
    // so a later call with no tip wanted also takes the tracking tip away.
    const bool wanted = (view->state & TVS_TIPWANTED) != 0;
    const bool active = (view->state & TVS_TIPACTIVE) != 0;
    if (wanted != active) {
        view->state = (view->state & ~TVS_TIPACTIVE) | (wanted ? (uint32_t)TVS_TIPACTIVE : 0u);
        if (view->tooltip) {
            SendMessageW(view->tooltip, TTM_ACTIVATE, wanted, 0);
            if (wanted) {
                tTVPANE* pane = HitPane(view);
                if (pane)
                    view->toolInfo.rect = pane->rect;
                view->toolInfo.lpszText = view->tipText;
                SendMessageW(view->tooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&view->toolInfo));
                SendMessageW(view->tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&view->toolInfo));
            } else {
                TrackView_HideTrackingTip(view);
            }
        }
    } else if ((view->state & TVS_TIPTEXT) && view->tooltip) {
        view->toolInfo.lpszText = view->tipText;
        SendMessageW(view->tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&view->toolInfo));
    }
    view->state &= ~TVS_TIPTEXT;
}

void TrackView_ShowTipAt(tTRACKVIEW* view, int x, int y, const wchar_t* text, const RECT* keep)
{
    if (!view->tooltip || !view->hwnd)
        return;
    POINT pt = {x, y};
    ClientToScreen(view->hwnd, &pt);
    // At most 80 characters are shown. wcsncpy adds no terminator when the text fills all 80, so
    // the last element is set by hand on the next line.
    wcsncpy(s_TrackTipText, text ? text : L"", 80);
    s_TrackTipText[80] = 0;
    TOOLINFOW ti = {};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.hwnd = view->hwnd;
    ti.uId = 2;
    ti.lpszText = s_TrackTipText;
    // An existing tip just gets new text and, further down, a new position. The keep rectangle is
    // read only when the tool is first added, so later calls don't change where the pointer may
    // go.
    if (TrackingToolExists(view)) {
        SendMessageW(view->tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
    } else {
        ti.uFlags = TTF_TRACK | TTF_ABSOLUTE | TTF_TRANSPARENT;
        ti.rect = view->panes[TVP_TRACKAREA]->rect;
        SendMessageW(view->tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
        view->state |= TVS_TIPACTIVE;
        // The position is set before the tip is activated, so it doesn't first appear somewhere
        // else.
        SendMessageW(view->tooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(pt.x, pt.y));
        SendMessageW(view->tooltip, TTM_ACTIVATE, TRUE, 0);
        SendMessageW(view->tooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
        if (keep) {
            view->tipRect = *keep;
            SetTimer(view->hwnd, TVTIMER_TIP, 200, nullptr);
        }
    }
    // Keep the whole tip on the virtual desktop.
    SIZE extent = {0, 0};
    if (HDC dc = GetDC(view->hwnd)) {
        HGDIOBJ old = SelectObject(dc, NkGetUIFont(100));
        GetTextExtentPoint32W(dc, s_TrackTipText, (int)wcslen(s_TrackTipText), &extent);
        SelectObject(dc, old);
        ReleaseDC(view->hwnd, dc);
    }
    // The tip's size is estimated as the text's extent plus a margin. With the desktop ending at
    // 1920, a tip 100 wide asked for at 1900 is moved to 1820.
    const int width = extent.cx + 16, height = extent.cy + 6;
    const int right = GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int bottom = GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    POINT at = pt;
    if (at.x + width > right)
        at.x = right - width;
    if (at.y + height > bottom)
        at.y = bottom - height;
    // The left and top limits are applied last, so a tip larger than the desktop keeps its
    // beginning visible. The origin can be negative when a monitor lies left of or above the
    // primary one.
    const int originX = GetSystemMetrics(SM_XVIRTUALSCREEN), originY = GetSystemMetrics(SM_YVIRTUALSCREEN);
    if (at.x < originX)
        at.x = originX;
    if (at.y < originY)
        at.y = originY;
    SendMessageW(view->tooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y));
}

void TrackView_HideTrackingTip(tTRACKVIEW* view)
{
    if (TrackingToolExists(view)) {
        TOOLINFOW ti = {};
        ti.cbSize = TTTOOLINFOW_V2_SIZE;
        ti.hwnd = view->hwnd;
        ti.uId = 2;
        SendMessageW(view->tooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
        // The tool is deleted, not just hidden, because TrackingToolExists takes its presence to
        // mean that a tip is showing. The next TrackView_ShowTipAt then adds it afresh.
        SendMessageW(view->tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
    if (view->hwnd)
        KillTimer(view->hwnd, TVTIMER_TIP);
}

void TrackView_RecreateTooltip(tTRACKVIEW* view)
{
    DestroyTooltip(view);
    CreateTooltip(view);
}

// A null rectangle or a code of 0 removes the frame. The code identifies the frame: a call with
// the present code returns without looking at the rectangle, so a target that moved has to be
// cleared before it is set again.
void TrackView_SetHotRect(tTRACKVIEW* view, const RECT* rect, uint32_t code, PFNTVHOTDRAW draw, const RECT* clip)
{
    if (!rect)
        code = 0;
    if (code == view->hotCode)
        return;
    HDC dc = view->hwnd ? GetDC(view->hwnd) : nullptr;
    RemoveHotFrame(view, dc);
    if (code != 0) {
        view->hotCode = code;
        view->hotRect = *rect;
        view->hotDraw = draw;
        // The clip rectangle is kept as a pointer, while the frame's own rectangle is copied. The
        // caller's clip must therefore stay alive until the frame is removed, since the erasing
        // reads it again.
        view->hotClip = clip;
        if (view->hwnd)
            WindowHook_SetMouseLeaveOwner(view->hwnd);
        if (dc) {
            int saved = SaveDC(dc);
            if (clip)
                IntersectClipRect(dc, clip->left, clip->top, clip->right, clip->bottom);
            if (draw) {
                draw(view, dc, rect, code, 1);
            } else {
                RECT r = *rect;
                DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
            }
            RestoreDC(dc, saved);
        }
    }
    if (dc)
        ReleaseDC(view->hwnd, dc);
}

// ---- Auto-repeat, context menus, keys ----

void TrackView_StartAutoRepeat(tTRACKVIEW* view, PFNTVREPEAT callback)
{
    // A repeat already running keeps its callback, so the caller must stop it before starting
    // another.
    if (view->repeatTimer || !view->hwnd)
        return;
    // The delays follow the user's double-click time. At 500 ms the first repeat comes after 400
    // ms and later ones every 50 ms; OnTimer makes the change on the first tick.
    const UINT d = GetDoubleClickTime();
    UINT first = d * 80 / 100;
    const UINT next = d * 10 / 100;
    view->repeatInterval = next;
    if (first == 0) {
        first = next;
        view->repeatInterval = 0;
    }
    view->repeatTimer = SetTimer(view->hwnd, TVTIMER_REPEAT, first, nullptr);
    if (view->repeatTimer) {
        TrackView_InvalidateParts(view, TVPART_ALL);
        view->repeatCallback = callback;
    } else {
        view->repeatInterval = 0;
    }
}

void TrackView_StopAutoRepeat(tTRACKVIEW* view)
{
    if (view->repeatTimer && view->hwnd)
        KillTimer(view->hwnd, TVTIMER_REPEAT);
    view->repeatTimer = 0;
    view->repeatInterval = 0;
    view->repeatCallback = nullptr;
}

// ---- Middle-button panning ----

void TrackView_MiddleButtonPan(tTRACKVIEW* view, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    tNKWHEELSCROLL& ws = view->wheelPan;
    const bool armed = (view->state & TVS_WHEELPAN) != 0;
    switch (msg) {
    case WM_MBUTTONDOWN: {
        // A middle press while a pan is armed ends it and doesn't start another.
        if (armed) {
            TrackView_EndWheelPan(view);
            return;
        }
        if (((view->hitCode >> 16) & 0xf) != TVP_TRACKAREA || !view->hwnd)
            return;
        memset(&ws, 0, sizeof(ws));
        const int64_t extent = TrackView_GetTimeExtent(view);
        // A direction can be panned unless its whole extent is already in view from the start.
        // With leftTime 0, a visible span of 30 and an extent of 20, there is nothing to pan
        // sideways. Shift also turns off the vertical direction.
        const bool horizontal = !(view->leftTime == 0 && view->visibleSpan >= extent);
        const tTVPANE* vbar = view->panes[TVP_VSCROLL];
        const int vExtent = vbar ? vbar->verticalExtent : 0;
        const bool vertical = !((view->verticalTop == 0 && view->verticalSpan >= vExtent) || (wParam & MK_SHIFT));
        if (!horizontal && !vertical)
            return;
        SetFocus(view->hwnd);
        ws.hwnd = view->hwnd;
        ws.instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(view->hwnd, GWLP_HINSTANCE));
        ws.origin = pt;
        for (int32_t& rate : ws.rates)
            rate = 9191;
        // Bit 0 allows horizontal and bit 1 vertical panning. The same bits are handed on to the
        // auto-scroll when the pointer leaves the origin mark.
        ws.enabled = (horizontal ? 0x1 : 0) | (vertical ? 0x2 : 0);
        if (NkWheel_AutoScrollInit(&ws)) {
            NkWheel_AutoScrollOriginIcon(&ws, 1);
            NkWheel_AutoScrollSetCursor(&ws);
            view->state |= TVS_WHEELPAN;
        }
        return;
    }
    case WM_MOUSEMOVE:
        if (!armed)
            return;
        NkWheel_AutoScrollSetCursor(&ws);
        // Arming the pan doesn't start it. Scrolling and the mouse capture begin once the pointer
        // has left the origin mark, and each later move passes the new position to the
        // auto-scroll.
        if (view->mouseMode != TVM_MODE_WHEELPAN && !NkWheel_AutoScrollPtInOrigin(&ws, pt)) {
            view->mouseMode = TVM_MODE_WHEELPAN;
            SetCapture(view->hwnd);
            view->edgeScroll.draggedTime = view->edgeScroll.lowerLimit = view->edgeScroll.upperLimit = 0;
            RECT origin;
            NkWheel_AutoScrollOriginRect(&ws, &origin);
            const RECT none = {0, 0, 0, 0};
            TrackView_StartAutoScroll(view, pt.x, pt.y, &origin, &none, 0x40 | (uint32_t)ws.enabled);
        } else if (view->mouseMode == TVM_MODE_WHEELPAN) {
            RECT origin;
            NkWheel_AutoScrollOriginRect(&ws, &origin);
            const RECT none = {0, 0, 0, 0};
            TrackView_StartAutoScroll(view, pt.x, pt.y, &origin, &none, 0x40 | (uint32_t)ws.enabled);
        }
        return;
    case WM_MBUTTONUP:
        if (!armed)
            return;
        // A click without a move keeps the pan armed until the next press.
        if (view->mouseMode != TVM_MODE_WHEELPAN && NkWheel_AutoScrollPtInOrigin(&ws, pt)) {
            NkWheel_AutoScrollSetCursor(&ws);
            return;
        }
        TrackView_EndWheelPan(view);
        return;
    default:
        return;
    }
}

// Undoes the armed state and the scrolling state alike, so it serves a pan that never moved as
// well as one under way. The capture is released only if this view holds it.
void TrackView_EndWheelPan(tTRACKVIEW* view)
{
    TrackView_InvalidateParts(view, TVPART_ALL);
    if (view->mouseMode == TVM_MODE_WHEELPAN)
        view->mouseMode = 0;
    TrackView_StopAutoScroll(view);
    view->state &= ~TVS_WHEELPAN;
    if (view->hwnd && GetCapture() == view->hwnd)
        ReleaseCapture();
    NkWheel_AutoScrollOriginIcon(&view->wheelPan, 2);
    NkWheel_AutoScrollTerminate(&view->wheelPan);
    if (view->hwnd)
        UpdateWindow(view->hwnd);
}

// The menu request goes to the pane's mouse handler as WM_CONTEXTMENU, with menuRoute carrying
// what the message can't: the hit code and whether the mouse asked. The pane is taken from the
// given code, not from hitCode, so a keyboard menu reaches the focused pane. The point is given in
// screen coordinates.
void TrackView_RouteContextMenu(tTRACKVIEW* view, int x, int y, uint32_t code, int byMouse)
{
    POINT pt = {x, y};
    if (view->hwnd)
        ClientToScreen(view->hwnd, &pt);
    view->menuRoute.code = code;
    view->menuRoute.byMouse = byMouse ? 1 : 0;
    view->menuRoute.point = pt;
    tTVPANE* pane = view->panes[(code >> 16) & 0xf];
    if (pane && pane->handlers && pane->handlers->mouse)
        pane->handlers->mouse(view, pane, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view->hwnd),
                              MAKELPARAM(pt.x, pt.y));
    view->menuRoute.code = 0;
}

LRESULT TrackView_KeyDispatchCommand(tTRACKVIEW* view, int command, int argument, LPARAM extra)
{
    tTVDEFERREDKEY& dk = view->deferredKey;
    // A command counts as newer input, so it overtakes a key still waiting.
    if ((dk.flags & TVDK_PENDING) && !(dk.flags & TVDK_OVERTAKEN))
        dk.flags |= TVDK_OVERTAKEN;
    // The command sits in the low word and the argument above it: command 5 with argument 2 gives
    // 0x20005.
    const WPARAM wParam = (WPARAM)(uint16_t)command | ((WPARAM)argument << 16);
    LRESULT r = PaneMessage(view, view->focusPane, TVQ_KEYCOMMAND, wParam, extra);
    if (!r && view->focusPane != TVP_TRACKAREA)
        r = PaneMessage(view, TVP_TRACKAREA, TVQ_KEYCOMMAND, wParam, extra);
    // Once a pane has taken the command, the overtaken key is dropped together with its timer, and
    // the caller gets 0.
    if (r && (dk.flags & TVDK_OVERTAKEN)) {
        if (dk.timer && view->hwnd)
            KillTimer(view->hwnd, TVTIMER_DEFERKEY);
        memset(&dk, 0, sizeof(dk));
        return 0;
    }
    return r;
}

void TrackView_KeyMessage(tTRACKVIEW* view, UINT msg, int key, LPARAM flags)
{
    const bool down = msg == WM_KEYDOWN;
    tTVDEFERREDKEY& dk = view->deferredKey;
    // Keys typed after a deferred one mark it overtaken, so it isn't delivered late and out of
    // order. A key-down that arrives while the deferred key is itself being delivered is exempt.
    if (down && (dk.flags & TVDK_PENDING) && !(dk.flags & TVDK_DELIVERING))
        dk.flags |= TVDK_OVERTAKEN;
    // Shift alone doesn't end a wheel pan; other keys do, before they have their own effect.
    if (down && key != VK_SHIFT && (view->state & TVS_WHEELPAN))
        TrackView_EndWheelPan(view);
    // Escape first cancels what the hit pane is doing, and the key itself is still delivered
    // afterwards.
    if (down && key == VK_ESCAPE)
        PaneMouse(view, HitPane(view), WM_CANCELMODE, 0, 0);
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) {
        if (view->mouseMode != TVM_MODE_SCRUB)
            RefreshCursorForModifiers(view);
    }
    DeliverKey(view, msg, key, flags);
}

// Holds one key back for later. There is room for a single key, so 0 is returned while one is
// waiting, overtaken or being delivered. With a delay of 0 no timer is set, and the key waits
// until TrackView_DeliverDeferredKey is called.
int TrackView_DeferKey(tTRACKVIEW* view, int key, LPARAM flags, UINT delayMs)
{
    tTVDEFERREDKEY& dk = view->deferredKey;
    if (dk.flags & (TVDK_PENDING | TVDK_OVERTAKEN))
        return 0;
    dk.key = key;
    dk.keyFlags = flags;
    dk.pane = view->focusPane;
    dk.flags = TVDK_PENDING;
    dk.due = (DWORD)-1;
    if (delayMs != 0 && view->hwnd) {
        dk.due = GetTickCount() + delayMs;
        dk.timer = SetTimer(view->hwnd, TVTIMER_DEFERKEY, delayMs, nullptr);
    }
    return 1;
}

void TrackView_DeliverDeferredKey(tTRACKVIEW* view)
{
    tTVDEFERREDKEY& dk = view->deferredKey;
    if (view->hwnd)
        KillTimer(view->hwnd, TVTIMER_DEFERKEY);
    dk.timer = 0;
    if (!(dk.flags & TVDK_PENDING))
        return;
    if (dk.flags & TVDK_OVERTAKEN) {
        memset(&dk, 0, sizeof(dk));
        return;
    }
    // TVDK_PENDING stays set during delivery, so a pane can't defer the same key again, and the
    // whole record is cleared afterwards. Key and flags are copied out first because DeliverKey
    // may itself clear the record.
    dk.flags |= TVDK_DELIVERING;
    const int key = dk.key;
    const LPARAM keyFlags = dk.keyFlags;
    DeliverKey(view, WM_KEYDOWN, key, keyFlags);
    memset(&dk, 0, sizeof(dk));
}

// ---- The dispatcher ----

LRESULT TrackView_DispatchToPanes(tTRACKVIEW* view, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const tTVOWNERCALLBACKS* owner = view->ownerCallbacks;
    // The range ends at WM_MOUSEWHEEL, so the extra mouse buttons aren't routed to panes and have
    // their own cases in the switch.
    if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSEWHEEL)
        return RouteMouse(view, hwnd, msg, wParam, lParam);
    // This range also contains WM_UNDO, so the clipboard and undo messages that DefaultKey sends
    // arrive at the owner here. Without an edit callback they do nothing.
    if (msg >= WM_CUT && msg <= WM_DESTROYCLIPBOARD)
        return owner && owner->edit ? owner->edit(view, msg, wParam, lParam) : 0;
    if (msg >= 32512 && msg <= 32521)
        return owner && owner->edit ? owner->edit(view, msg, wParam, lParam) : 0;
    if (msg >= 32522 && msg <= 32526)
        return owner && owner->controller ? owner->controller(view, msg, wParam, lParam) : 0;

    switch (msg) {
    case WM_CREATE:
        view->hwnd = hwnd;
        PostMessageW(hwnd, TVMSG_MAKETOOLTIP, 0, 0);
        return 0;
    case TVMSG_MAKETOOLTIP:
        // A run without a window shows no tips (each tooltip window costs milliseconds to make and to end).
        if (view->hwnd == hwnd && !(g_AppFlags & APPF_NOWINDOW))
            CreateTooltip(view);
        return 0;
    case WM_DESTROY:
        return 0;
    case WM_SIZE:
        // A minimized window reports no usable size, so the last layout is kept.
        if (wParam != SIZE_MINIMIZED)
            TrackView_Layout(view, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_SETFOCUS:
        TrackView_CreateCaret(view);
        TrackView_UpdateCaret(view);
        if (owner && owner->focus)
            owner->focus(view, view->focusPane, 3);
        OrGeneralChange();
        return 0;
    case WM_KILLFOCUS:
        TrackView_HideCaret(view);
        DestroyCaret();
        if (owner && owner->focus)
            owner->focus(view, view->focusPane, 0);
        OrGeneralChange();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Cleared before painting, so that an invalidation made while painting isn't lost.
        if (hwnd == view->hwnd)
            view->wholeInvalid = 0;
        HDC dc = BeginPaint(hwnd, &ps);
        TrackView_Paint(view, dc, &ps.rcPaint, g_Prefs.paintTrackviewDirect ? 0 : 1);
        EndPaint(hwnd, &ps);
        return 1;
    }
    case WM_ERASEBKGND:
        // Claims the erasing as done, so Windows doesn't fill the background before each paint,
        // which would flicker.
        return 1;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        // Half the system's drag size, rounded up: a setting of 4 gives (4 + 1) / 2 = 2 pixels.
        view->dragThresholdX = (GetSystemMetrics(SM_CXDRAG) + 1) / 2;
        view->dragThresholdY = (GetSystemMetrics(SM_CYDRAG) + 1) / 2;
        if (owner && owner->settings)
            owner->settings(view, msg, wParam, lParam);
        return 0;
    case WM_CANCELMODE:
        // The pane hears of the cancel before DefWindowProcW, which releases the mouse capture.
        PaneMouse(view, HitPane(view), msg, wParam, lParam);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_SETCURSOR:
        // Scrubbing keeps its own pointer shape, so the hit pane isn't asked then.
        if (LOWORD(lParam) == HTCLIENT && view->mouseMode != TVM_MODE_SCRUB) {
            SetHitCursor(view, reinterpret_cast<HWND>(wParam) == hwnd);
            return 1;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
        return owner && owner->ownerDraw ? owner->ownerDraw(view, msg, wParam, lParam) : 0;
    case WM_SETFONT:
        view->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            TrackView_InvalidateParts(view, TVPART_ALL);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(view->font);
    case WM_NOTIFY:
        return owner && owner->notify ? owner->notify(view, wParam, lParam) : 0;
    case WM_HELP:
        if (owner && owner->help && owner->help(view, msg, wParam, lParam))
            return 1;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_CONTEXTMENU:
        if (wParam == 0 || lParam == -1) {
            KeyboardContextMenu(view);
        } else {
            POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(hwnd, &pt);
            // The hit code is refreshed only if the view has changed since the last test;
            // otherwise the one stored from the pointer's last position chooses the pane.
            if (view->viewFlags & TVF_CHANGED)
                TrackView_HitTest(view, pt.x, pt.y);
            TrackView_RouteContextMenu(view, pt.x, pt.y, view->hitCode, 1);
        }
        return 0;
    case WM_NCHITTEST: {
        LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        // Windows sends this before the mouse messages, which makes it the place where hitCode
        // follows the pointer before RouteMouse uses it. Under capture it is skipped, so a drag
        // stays with the pane it began in.
        if (GetCapture() != hwnd) {
            POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(hwnd, &pt);
            TrackView_HitTest(view, pt.x, pt.y);
        }
        return r;
    }
    case WM_GETDLGCODE: {
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        // With this flag on the track area, Tab is left to the dialog for moving between controls.
        // Other keys, and queries without a message, are claimed for the view.
        if (m && m->message == WM_KEYDOWN && m->wParam == VK_TAB
            && (view->panes[TVP_TRACKAREA]->flags & 0x04000000))
            return 0;
        return DLGC_WANTALLKEYS;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
        TrackView_KeyMessage(view, msg, (int)wParam, lParam);
        return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        // Alt+Tab and Alt+Space belong to the system. Most other Alt combinations are passed on
        // below as plain keys, and the receiver asks KeyHeld for Alt.
        if (wParam == VK_TAB || wParam == VK_SPACE)
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        if (wParam == VK_SHIFT || wParam == VK_CONTROL || wParam == VK_MENU) {
            if (view->mouseMode == 0)
                RefreshCursorForModifiers(view);
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
        TrackView_KeyMessage(view, msg == WM_SYSKEYDOWN ? WM_KEYDOWN : WM_KEYUP, (int)wParam, lParam);
        return 0;
    case WM_SYSCHAR:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_COMMAND:
        if (LOWORD(wParam) == ID_ASYNCVIDEO_UPDATE) {
            TrackView_OnThumbnailArrived(view, (uint32_t)lParam);
            return 0;
        }
        return owner && owner->command ? owner->command(view, wParam, lParam) : 0;
    case WM_TIMER:
        OnTimer(view, wParam);
        return 0;
    case WM_MENUSELECT:
    case WM_ENTERIDLE: {
        // The owner frame is read as an object whose first member is its window handle, so that
        // member must stay first.
        HWND ownerWindow = view->ownerFrame ? *static_cast<HWND*>(view->ownerFrame) : nullptr;
        return ownerWindow && IsWindow(ownerWindow) ? SendMessageW(ownerWindow, msg, wParam, lParam) : 0;
    }
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
        if (GET_XBUTTON_WPARAM(wParam) == XBUTTON1) {
            // The extra mouse buttons move the cursor as Page Up and Page Down do, but without
            // extending the selection.
            TrackView_NudgeCursor(view, -100, 0, 1);
            return 1;
        }
        if (GET_XBUTTON_WPARAM(wParam) == XBUTTON2) {
            TrackView_NudgeCursor(view, 100, 0, 1);
            return 1;
        }
        return 0;
    case WM_MOUSELEAVE:
        TrackView_SetHotRect(view, nullptr, 0, nullptr, nullptr);
        return 0;
    case WM_QUERYNEWPALETTE:
    case WM_PALETTEISCHANGING:
    case WM_PALETTECHANGED:
        if (owner && owner->palette)
            owner->palette(view, msg, wParam, lParam);
        return 0;
    case WM_APPCOMMAND:
        if (owner && owner->appCommand && owner->appCommand(view, wParam, lParam))
            return 1;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// ---- Services the shell calls ----

int TrackView_GetTool(tTRACKVIEW* view)
{
    // A null view answers 0, but a view that exists must have its track area pane.
    return view ? view->panes[TVP_TRACKAREA]->toolIndex : 0;
}

NKRESULT TrackView_InvalidateAll(tTRACKVIEW* view, int repaintNow)
{
    if (!view)
        return NK_S_FALSE;
    TrackView_InvalidateParts(view, repaintNow ? TVPART_ALL | TVPART_UPDATENOW : uint32_t{TVPART_ALL});
    return NK_S_OK;
}

NKRESULT TrackView_Refresh(tTRACKVIEW* view)
{
    if (!view || !view->hwnd)
        return NK_S_FALSE;
    TrackView_InvalidateParts(view, TVPART_ALL);
    TrackView_Relayout(view);
    return NK_S_OK;
}

void TrackView_InvalidatePane(tTRACKVIEW* view, int index)
{
    const tTVPANE* pane = index >= 0 && index < TVP_COUNT ? view->panes[index] : nullptr;
    if (pane && view->hwnd)
        Wnd_Invalidate(view->hwnd, &pane->rect, FALSE);
}

int TrackView_Relayout(tTRACKVIEW* view)
{
    if (!view->hwnd)
        return 0;
    // The layout is run again by sending the window its present size. SendMessageW returns once
    // the layout is done, so the invalidation that follows covers the new arrangement.
    SendMessageW(view->hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(view->clientWidth, view->clientHeight));
    Wnd_Invalidate(view->hwnd, nullptr, TRUE);
    // A hidden window gets no WM_PAINT to clear this flag again, so it is set only while the
    // window is visible.
    view->wholeInvalid = IsWindowVisible(view->hwnd) ? 1 : 0;
    return 1;
}
