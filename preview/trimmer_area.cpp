// The Trimmer's track area: its rows laid out by their relative heights and drawn by the timeline's
// own event drawing (thumbnails, waveforms), the select-mode zones, the selection and its edges
// under the mouse, the drag-out of the selection, the context menu and the keys.
#include "preview/trimmer_internal.h"

#include <windowsx.h>

#include <algorithm>

#include "editing/snap.h"
#include "timeline/time_boxes.h"
#include "editing/timeline_edits.h"
#include "editing/marker_bar.h"
#include "framework/keymap.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "include/track.h"
#include "include/event.h"
#include "nklist.h"
#include "nkkernel.h"
#include "nkui.h"
#include "resources/command_ids.h"
#include "timeline/displaylist.h"
#include "timeline/timeline.h"

namespace {

// The change word bit of a pending chord (the status bar shows it).
constexpr uint32_t kChordChanged = 0x800000;

// The handlers get only a view. The Trimmer embeds its view, so comparing addresses tells whether
// this one belongs to it. Any other view, or no Trimmer at all, gives null, which the callers must
// test.
tTRIMMER* Of(tTRACKVIEW* view)
{
    tTRIMMER* t = Trimmer_Get();
    return t && &t->view == view ? t : nullptr;
}

// The rows' heights in the area: a smaller row a quarter, else shared equally (a remainder below 4
// pixels to the first row).
void LayoutRows(tTRIMMER* t, int height)
{
    const int n = t->rowCount;
    if (n <= 0)
        return;
    // TRIMROW_SMALLER matters only with two rows. Trimmer_SetRelativeHeights keeps the flag on one
    // row at most; with it on both, each would get a quarter and half the area would stay empty.
    int smaller = 0;
    for (int i = 0; i < n; ++i)
        if (t->rows[i] && (t->rows[i]->dwFlags & TRIMROW_SMALLER))
            ++smaller;
    for (int i = 0; i < n; ++i) {
        tTRACK* r = t->rows[i];
        if (!r)
            continue;
        int h;
        // The larger row takes what the quarter leaves, so no pixel is lost to rounding: a height
        // of 101 gives 25 and 76. Shared equally, 101 gives 51 and 50.
        if (n == 2 && smaller)
            h = (r->dwFlags & TRIMROW_SMALLER) ? height / 4 : height - height / 4;
        else
            h = height / n + (i == 0 && height % n < 4 ? height % n : 0);
        r->nHeight = h;
        r->dwFlags &= ~TRKF_MINIMISED;
    }
}

// The row under y: its index, or -2 with no rows or between them, -3 above, -4 below.
int RowAtY(tTRIMMER* t, int y)
{
    // Works from the heights the last LayoutRows stored, so a caller that may run before a paint
    // has to lay the rows out first. A null row has no height and cannot be hit.
    const tTVPANE* area = t->view.panes[TVP_TRACKAREA];
    if (t->rowCount <= 0)
        return -2;
    if (y < area->rect.top)
        return -3;
    int top = area->rect.top;
    for (int i = 0; i < t->rowCount; ++i) {
        const int h = t->rows[i] ? t->rows[i]->nHeight : 0;
        if (y < top + h)
            return i;
        top += h;
    }
    return -4;
}

int RowTop(tTRIMMER* t, int index)
{
    // Client coordinates, like the mouse positions and the pane rectangle. The sum walks the same
    // stored heights as RowAtY, so the two agree on where a row starts.
    int top = t->view.panes[TVP_TRACKAREA]->rect.top;
    for (int i = 0; i < index; ++i)
        top += t->rows[i] ? t->rows[i]->nHeight : 0;
    return top;
}

// Both rows: the upper 3/8 of the video row selects video only, the lower 3/8 of the audio row
// audio only, between them both. True when the mode changed.
bool SelectModeFromY(tTRIMMER* t, int y)
{
    if (t->rowCount != 2 || !t->rows[0] || !t->rows[1])
        return false;
    // With two rows of 100 pixels from y = 0, 3 * 100 / 8 is 37: up to 37 selects video, from 163
    // on audio, 38 to 162 both. Multiplying before dividing keeps the precision. Row 0 is taken to
    // be the video row.
    const int hv = t->rows[0]->nHeight, ha = t->rows[1]->nHeight;
    const int vt = RowTop(t, 0), at = RowTop(t, 1);
    int mode = TRIMSEL_BOTH;
    if (y <= vt + 3 * hv / 8)
        mode = TRIMSEL_VIDEO;
    else if (y >= at + ha - 3 * ha / 8)
        mode = TRIMSEL_AUDIO;
    // False for an unchanged mode lets the callers skip redrawing the marker bars on each mouse
    // move.
    if (mode == t->selectMode)
        return false;
    Trimmer_ApplySelectMode(t, mode);
    return true;
}

// Serves both ends of the pane's life: teardown 0 sets the view up, any other value takes it down.
int Init(tTRACKVIEW* view, tTVPANE*, int teardown)
{
    tTRIMMER* t = Of(view);
    if (!teardown) {
        view->font = NkGetUIFont(100);
        TrackView_SetTimeExtent(view, 20000000);
        return 1;
    }
    // The markers are saved against the current history entry before the view's data goes. A
    // failed save does not stop the teardown, and the freeing below also runs when the view is no
    // longer the Trimmer's.
    if (t)
        (void)Trimmer_SaveMarkers(t, false, TrimmerHistory_Current(t));
    TrackView_FreeDisplayList(view);
    TrackView_FreeTrackRows(view);
    return 1;
}

void Layout(tTRACKVIEW* view, tTVPANE* pane, RECT* remaining)
{
    // The area takes all that is left and does not shrink the remaining rectangle, so it has to
    // come after the panes that cut their share from it.
    pane->rect = *remaining;
    pane->width = remaining->right - remaining->left;
    pane->height = remaining->bottom - remaining->top;
    // Read as it stands, so the scroll bar needs its place before this runs. When it is absent or
    // has no height, the scrolled part reaches down to the bottom of the area.
    const tTVPANE* hbar = view->panes[TVP_HSCROLL];
    view->scrollRect = {remaining->left, 0, remaining->right,
                        hbar && hbar->height > 0 ? hbar->rect.top : remaining->bottom};
    view->clientRect = {0, remaining->top, remaining->right, remaining->bottom};
}

uint32_t HitTest(tTRACKVIEW* view, tTVPANE* pane, int x, int y)
{
    tTRIMMER* t = Of(view);
    uint32_t code = pane->code;
    // Two pixels at the top and bottom edges count as plain pane, and without a visible span there
    // is no scale to turn x into a time.
    if (!t || view->visibleSpan <= 0 || y < pane->rect.top + 2 || y >= pane->rect.bottom - 2)
        return code;
    // The rows as the next paint lays them out, whether or not one came yet.
    LayoutRows(t, pane->rect.bottom - pane->rect.top);
    const int row = RowAtY(t, y);
    // 2 stands for a row under the pointer. Below the last row the selection can still be hit,
    // provided the pane's own code is 1 or 2.
    if (row >= 0)
        code = 2;
    else if (code != 1 && code != 2)
        return code;
    int64_t h = 0, length = 0;
    TrackView_GetSelectionRange(view, &h, &length);
    // Without a selection the cursor can be grabbed as an edge only if the preference allows it.
    // Both zones then meet at the cursor: the 4 pixels to its left are the start, those to its
    // right the end.
    if (length == 0 && !g_Prefs.edgeGrabWithoutSelection)
        return code;
    const int64_t f = h + length;
    const int64_t time = TrackView_XToTime(view, x);
    const int64_t e = TrackView_PixelsToTime(view, 4);
    if (time < h - e || time >= f + e)
        return code;
    // An edge reaches 4 pixels outwards but at most a third of the selection inwards, so a short
    // selection keeps a middle to drag. If 4 pixels are 400 units and the selection is 1000 to
    // 1600, the start zone is 600 to 1199, the inside 1200 to 1399, the end 1400 to 1999.
    const int64_t u = std::min<int64_t>(e, length / 3);
    if (time < std::min(h + u, f))
        return TRIMHIT_START;
    if (time < f - u)
        return TRIMHIT_INSIDE;
    return TRIMHIT_END;
}

int Cursor(tTRACKVIEW*, tTVPANE*, uint32_t hit)
{
    // Both edges share one cursor; the inside of the selection keeps the standard arrow (32512 is
    // IDC_ARROW), like the rest of the area.
    return hit == TRIMHIT_START || hit == TRIMHIT_END ? 9 : 32512;
}

void Paint(tTRACKVIEW* view, tTVPANE* pane, HDC dc, const RECT* clip)
{
    tTRIMMER* t = Of(view);
    if (!t)
        return;
    // The heights are refreshed before drawing, so a resized pane or a changed height preference
    // takes effect with the next paint.
    LayoutRows(t, pane->rect.bottom - pane->rect.top);
    TrackView_PaintTrackArea(view, pane, dc, clip);
    // The select-mode zones of two rows: dotted lines at 3/8 of the video row from its top and of
    // the audio row from its bottom.
    if (t->rowCount == 2 && t->rows[0] && t->rows[1]) {
        // The same integer arithmetic as in SelectModeFromY; change one and the lines no longer
        // show where the mode switches.
        const int y1 = RowTop(t, 0) + 3 * t->rows[0]->nHeight / 8;
        const int y2 = RowTop(t, 1) + t->rows[1]->nHeight - 3 * t->rows[1]->nHeight / 8;
        RECT r;
        if (IntersectRect(&r, clip, &pane->rect)) {
            HBRUSH brush = NkGetUIBrush(10010);
            HGDIOBJ old = SelectObject(dc, brush ? brush : GetStockObject(GRAY_BRUSH));
            // The lines are combined with the picture by XOR, which is why they come after the
            // rows: drawing a line twice over the same pixels would remove it. Where the brush
            // yields black, the pixel stays as it is.
            const COLORREF text = SetTextColor(dc, RGB(0xC0, 0xC0, 0xC0)), back = SetBkColor(dc, 0);
            for (int y : {y1, y2})
                if (y >= r.top && y < r.bottom)
                    PatBlt(dc, r.left, y, r.right - r.left, 1, PATINVERT);
            // The device context goes back to the caller as it came; the brush is selected out and
            // not deleted here.
            SetTextColor(dc, text);
            SetBkColor(dc, back);
            SelectObject(dc, old);
        }
    }
}

// The common end of each mouse gesture. It resets mouseMode to idle, so a caller that still needs
// the mode has to read it first.
void EndCapture(tTRACKVIEW* view)
{
    if (GetCapture() == view->hwnd)
        ReleaseCapture();
    TrackView_StopAutoScroll(view);
    view->mouseMode = TRIMMOUSE_IDLE;
}

// The gesture lives in view->mouseMode. A press leads to PRESSED, INSIDE, SELECTING or DONE; a
// move can turn PRESSED into SELECTING and INSIDE into DRAGOUT or DONE; the release or
// WM_CANCELMODE returns to IDLE through EndCapture. DONE means that nothing more happens until the
// button is released.
LRESULT Mouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM keys, LPARAM lParam)
{
    tTRIMMER* t = Of(view);
    if (!t)
        return 0;
    if (msg == WM_CONTEXTMENU) {
        // WM_CONTEXTMENU carries screen coordinates, unlike the other messages here. The menu is
        // opened at the screen point, while the row is looked up with the client point.
        POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        POINT client = pt;
        ScreenToClient(view->hwnd, &client);
        Trimmer_ContextMenu(t, pt, RowAtY(t, client.y) >= 0);
        return 0;
    }
    if (view->visibleSpan <= 0)
        return 0;
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    // Half the system drag width, rounded up, and used in both directions: a width of 4 gives 2
    // pixels.
    const int threshold = (GetSystemMetrics(SM_CXDRAG) + 1) / 2;
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: {
        // A second button pressed during a gesture is ignored, so it cannot replace the hit point
        // or the mode of the first.
        if (view->mouseMode != TRIMMOUSE_IDLE)
            return 0;
        TrackView_StopFollowingPlayback(view);
        const uint32_t hit = HitTest(view, pane, x, y);
        const bool ctrl = (keys & MK_CONTROL) != 0;
        if (msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK) {
            if (ctrl) {
                // A double click with Ctrl selects the whole extent. DONE then keeps the release
                // from reducing it to a cursor position.
                TrackView_SetSelectionEx(view, 0, TrackView_GetTimeExtent(view), TVSEL_JUMP);
                view->mouseMode = TRIMMOUSE_DONE;
            } else {
                TrackView_AnchorSelectionDrag(view, 0, x, y, static_cast<int>(hit));
                view->mouseMode = TRIMMOUSE_SELECTING;
            }
        } else if (hit == TRIMHIT_START || hit == TRIMHIT_END) {
            // An edge grabbed: the selection's other end stays.
            SelectModeFromY(t, y);
            TrackView_AnchorSelectionDrag(view, 0, x, y, static_cast<int>(hit));
            view->mouseMode = TRIMMOUSE_SELECTING;
        } else {
            // A press inside the selection may drag it out, with either button.
            view->mouseMode = hit == TRIMHIT_INSIDE ? TRIMMOUSE_INSIDE : TRIMMOUSE_PRESSED;
            t->rightDrag = hit == TRIMHIT_INSIDE && msg == WM_RBUTTONDOWN;
        }
        view->hitX = x;
        view->hitY = y;
        // With the capture, moves and the release arrive even from outside the window; the move
        // handler ignores moves without it.
        SetCapture(view->hwnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (GetCapture() != view->hwnd)
            return 0;
        if (view->mouseMode == TRIMMOUSE_INSIDE) {
            // The right button has to travel twice as far, since its plain click opens the context
            // menu. With a threshold of 2, a left drag starts at the third pixel and a right drag
            // at the fifth, in either direction.
            const int limit = t->rightDrag ? 2 * threshold : threshold;
            if (abs(x - view->hitX) <= limit && abs(y - view->hitY) <= limit)
                return 0;
            const bool left = (keys & MK_LBUTTON) != 0, right = (keys & MK_RBUTTON) != 0;
            // Both buttons or neither held: it is unclear which one carries the drag, so the
            // gesture is given up.
            if (left == right) {
                view->mouseMode = TRIMMOUSE_DONE;
                return 0;
            }
            // The button is noted before Trimmer_BeginDragOut and written back after it, so the
            // value holds whatever that call does to the field. A null dragList afterwards means
            // there is nothing to drag.
            const bool rightDrag = right;
            Trimmer_BeginDragOut(t);
            t->rightDrag = rightDrag;
            view->mouseMode = t->dragList ? TRIMMOUSE_DRAGOUT : TRIMMOUSE_DONE;
        }
        if (view->mouseMode == TRIMMOUSE_DRAGOUT) {
            Trimmer_DragOver(t, POINT{x, y});
            return 0;
        }
        // Only sideways movement starts a selection, so a click that slips vertically remains a
        // click. The anchor and the first mode come from the pressed point, and the block below
        // extends the selection to the pointer within the same move.
        if (view->mouseMode == TRIMMOUSE_PRESSED && abs(x - view->hitX) > 2 * threshold) {
            if (SelectModeFromY(t, view->hitY))
                TrackView_InvalidateParts(view, TVPART_MARKERBARS);
            TrackView_AnchorSelectionDrag(view, 0, view->hitX, view->hitY, 0);
            view->mouseMode = TRIMMOUSE_SELECTING;
        }
        if (view->mouseMode == TRIMMOUSE_SELECTING) {
            // The pointer's height keeps choosing between video, audio and both during the drag,
            // not just at its start.
            if (SelectModeFromY(t, y))
                TrackView_InvalidateParts(view, TVPART_MARKERBARS);
            TrackView_DragSelectTo(view, x, y, 0);
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        // Copied because EndCapture resets the mode, while the context menu test after it still
        // needs it.
        const int mode = view->mouseMode;
        if (mode == TRIMMOUSE_DRAGOUT) {
            // The drag-out ends with the button that carries it; the target sees a right drop.
            const bool right = t->rightDrag;
            // Releasing the other button leaves the drag running.
            if ((msg == WM_RBUTTONUP) != right)
                return 0;
            // The capture is given up and the mode is idle before the drop runs, so the drop
            // starts with no gesture pending.
            EndCapture(view);
            Trimmer_DragDrop(t, POINT{x, y}, right, false);
            return 0;
        }
        if (mode == TRIMMOUSE_SELECTING) {
            TrackView_FinishSelectionDrag(view, x, y);
        } else if (mode == TRIMMOUSE_PRESSED || mode == TRIMMOUSE_INSIDE) {
            POINT pt = {x, y};
            // Clamped after snapping, because a snap target may lie outside the media.
            const int64_t time = std::clamp<int64_t>(TrackView_SnapTime(view, &pt, TrackView_XToTime(view, x)), 0,
                                                     TrackView_GetTimeExtent(view));
            // A right click leaves the cursor and the selection alone, so the menu works on what
            // was selected.
            if (msg == WM_LBUTTONUP) {
                // With Shift the far end stays. Cursor 100 and length 50, clicked at 120, gives
                // 120 with length 30; clicked at 200 it gives length -50, so lengths are signed
                // and the far end is still 150.
                if (keys & MK_SHIFT)
                    TrackView_SetSelectionEx(view, time, view->cursor + view->selectionLength - time, TVSEL_EXTEND);
                else
                    TrackView_SetSelectionEx(view, time, 0, 0);
            }
        }
        EndCapture(view);
        t->rightDrag = false;
        // Opened after the capture is released, and not after a selection drag or an abandoned
        // gesture.
        if (msg == WM_RBUTTONUP && mode != TRIMMOUSE_SELECTING && mode != TRIMMOUSE_DONE)
            TrackView_RouteContextMenu(view, x, y, pane->code, 1);
        return 0;
    }
    case WM_CANCELMODE:
        if (view->mouseMode == TRIMMOUSE_SELECTING)
            TrackView_CancelSelectionDrag(view);
        // The last argument tells a cancelled drag (true) from a real drop (false). This has to
        // run before EndCapture clears the mode.
        if (view->mouseMode == TRIMMOUSE_DRAGOUT)
            Trimmer_DragDrop(t, POINT{x, y}, t->rightDrag, true);
        EndCapture(view);
        t->rightDrag = false;
        return 0;
    case TVQ_AUTOSCROLL:
        if (GetCapture() == view->hwnd && view->mouseMode == TRIMMOUSE_DRAGOUT) {
            // While the view scrolls, the pointer may be far outside. x is held to the pane's
            // columns so the position stays in the visible range; the rectangle's right edge is
            // exclusive, hence the 1.
            Trimmer_DragOver(t, POINT{std::clamp<int>(x, pane->rect.left, pane->rect.right - 1), y});
            return 0;
        }
        if (GetCapture() == view->hwnd && view->mouseMode == TRIMMOUSE_SELECTING)
            TrackView_DragSelectTo(view, std::clamp<int>(x, pane->rect.left, pane->rect.right - 1), y, 0);
        return 0;
    default:
        return 0;
    }
}

// The keys of the area: the Trimmer's own commands, the cursor moves and the frame's commands.
LRESULT Message(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A key press is translated into a command id and sent through this function again as
    // TVQ_KEYCOMMAND, so keys and direct commands share one path. 1 means handled, 0 leaves the
    // message to the caller.
    tTRIMMER* t = Of(view);
    if (!t)
        return 0;
    if (msg == WM_KEYDOWN) {
        const int key = static_cast<int>(wParam);
        if (key == VK_CONTROL) {
            t->cycleActive = false;
            return 0;
        }
        // The Trimmer reads its own bindings (the frame leaves them to it): a chord's first key is
        // kept for the frame's next key, a bound key runs its command.
        tKEYLIST* keys = KeyMap_GetContextList(KEYCTX_TRIMMER);
        uint32_t pending = 0;
        // command starts out as the key itself, so with no binding list the key falls through to
        // the unbound case below.
        int command = key, shift = 0, ctrl = 0, alt = 0, repeat = 0;
        if (keys)
            KeyMap_LookupKey(keys, key, lParam, &pending, &command, &shift, &ctrl, &alt, &repeat);
        else
            shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0, ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        if (pending) {
            tKEYCHORD* chord = KeyMap_GetChord();
            chord->pending = pending;
            chord->list = keys;
            chord->window = view->hwnd;
            chord->toolWindow = t->item;
            App_OrChanges(&g_PendingChanges, kChordChanged);
            return 1;
        }
        // A lookup that yields 0 swallows the key without running anything.
        if (command == 0)
            return 1;
        // Still equal to the key means unbound. Tab steps the select mode, backwards with Shift;
        // Ctrl+Tab and the other keys are left to the caller.
        if (command == key) {
            if (key == VK_TAB && !ctrl) {
                if (Trimmer_CycleSelectMode(t, !shift))
                    TrackView_InvalidateParts(view, TVPART_MARKERBARS);
                return 1;
            }
            return 0;
        }
        // The id takes the low 16 bits, Shift, Ctrl and Alt bits 17 to 19. Id 30101 with Shift
        // becomes 30101 + 131072 = 161173. The cast to 16 bits keeps an id from spilling into the
        // modifier bits.
        const WPARAM request = static_cast<WPARAM>(static_cast<uint16_t>(command)) |
                               (static_cast<WPARAM>(shift) << 17) | (static_cast<WPARAM>(ctrl) << 18) |
                               (static_cast<WPARAM>(alt) << 19);
        return Message(view, pane, TVQ_KEYCOMMAND, request, static_cast<LPARAM>(repeat) << 30);
    }
    if (msg != TVQ_KEYCOMMAND)
        return 0;
    const int id = LOWORD(wParam);
    const bool shift = (wParam & (1u << 17)) != 0;
    // Of a cursor pair the odd id extends the selection as Shift does.
    const bool extend = shift || (id >= 30100 && id <= 30123 && (id & 1));
    // 30101 gives base 30100 with extend set; an id outside the range, such as 30142, keeps its
    // value.
    const int base = id >= 30100 && id <= 30123 ? id & ~1 : id;
    if (TrackView_CursorStepCommand(view, id, shift))
        return 1;
    switch (base) {
    case ID_CURSORTO_LEFT_BY_MARKER: case ID_CURSORTO_RIGHT_BY_MARKER: {
        bool found = false;
        const int64_t at = TrackView_NextMarkerTime(view, view->cursor, base == ID_CURSORTO_LEFT_BY_MARKER ? -1 : 1,
                                                    &found);
        // Extending keeps the far end: cursor 500, length 100 and a marker at 300 give 300 with
        // length 300, ending at 600 as before. With no marker in that direction nothing moves, yet
        // the command counts as handled.
        if (found) {
            TrackView_SetSelectionEx(view, at, extend ? view->cursor + view->selectionLength - at : 0, TVSEL_JUMP);
            TrackView_ScrollToCursor(view, 15);
        }
        return 1;
    }
    default:
        break;
    }
    if (id >= ID_CURSORTO_MARKER_FIRST && id <= ID_CURSORTO_MARKER_LAST) {
        // The 0 key goes to marker 10.
        const int digit = id - ID_CURSORTO_MARKER_FIRST;
        MarkerBar_GoToNumber(view, digit == 0 ? 10u : static_cast<uint32_t>(digit), shift);
        return 1;
    }
    switch (id) {
    case ID_TRACKVIEW_MARK_IN: case ID_TRACKVIEW_MARK_OUT: {
        // The selection's one end moves to the cursor, its other end stays.
        int64_t start = 0, length = 0;
        TrackView_GetSelectionRange(view, &start, &length);
        const int64_t at = view->cursor;
        const int64_t end = start + length;
        // Neither command produces a negative length: if the cursor lies at or beyond the end that
        // should stay, the result is an empty selection at the cursor.
        if (id == ID_TRACKVIEW_MARK_IN)
            TrackView_SetSelectionEx(view, at, end > at ? end - at : 0, 0);
        else
            TrackView_SetSelectionEx(view, at > start ? start : at, at > start ? at - start : 0, 0);
        return 1;
    }
    case ID_TRACKVIEW_MORE_TRACK_HEIGHT: case ID_TRACKVIEW_LESS_TRACK_HEIGHT:
        if (Trimmer_VideoRow(t) && Trimmer_AudioRow(t)) {
            const int now = g_Prefs.trimmerVideoAudioRelativeHeights;
            // More height lowers the value, towards 0 where the audio row is the quarter; less
            // raises it, towards 2 where the video row is. At either limit nothing is changed or
            // redrawn.
            const int next = std::clamp(now + (id == ID_TRACKVIEW_MORE_TRACK_HEIGHT ? -1 : 1), 0, 2);
            if (next != now)
                Trimmer_SetRelativeHeights(t, next);
        }
        return 1;
    case ID_TRANSPORT_SCRUB_LEFT: case ID_TRANSPORT_SCRUB_RIGHT:
        TrackView_ShuttleStep(view, id == ID_TRANSPORT_SCRUB_LEFT ? -1 : 1);
        return 1;
    case ID_TRANSPORT_SCRUB_PAUSE:
        Shuttle_SetModifierKey(view, 'K');
        TrackView_TransportStopKeep(view);
        return 1;
    case ID_SHUTTLE_STOP:
        TrackView_TransportStopKeep(view);
        return 1;
    case ID_EDIT_SELECTION_START: case ID_EDIT_SELECTION_END: case ID_EDIT_SELECTION_LENGTH:
        // Turns the three ids into box numbers 1 to 3, so the ids have to stay consecutive in this
        // order.
        TrackView_EditTimeBox(view, id - ID_EDIT_SELECTION_START + 1);
        return 1;
    default:
        break;
    }
    switch (id) {
    case 30112:   // CursorTo.Home
        // As the new start is 0, the old end serves as the length: cursor 400 with length 100
        // becomes 0 to 500.
        TrackView_SetSelectionEx(view, 0, shift ? view->cursor + view->selectionLength : 0, TVSEL_JUMP);
        return 1;
    case 30114:   // CursorTo.End
        TrackView_SetSelectionEx(view, TrackView_GetTimeExtent(view), 0, TVSEL_JUMP);
        return 1;
    case 30142:
        TrackView_CenterOnCursor(view);
        return 1;
    case 30143:
        TrackView_SwapSelectionEnds(view);
        return 1;
    case ID_TRIMMER_SELECT_NEXT_TRACK:
        if (Trimmer_CycleSelectMode(t, true))
            TrackView_InvalidateParts(view, TVPART_MARKERBARS);
        return 1;
    case ID_TRIMMER_SELECT_PREV_TRACK:
        if (Trimmer_CycleSelectMode(t, !shift))
            TrackView_InvalidateParts(view, TVPART_MARKERBARS);
        return 1;
    case ID_TRIMMER_HISTORY_NEXT:
        TrimmerHistory_Cycle(t, true);
        return 1;
    case ID_TRIMMER_HISTORY_PREV:
        TrimmerHistory_Cycle(t, !shift);
        return 1;
    default:
        break;
    }
    if ((id >= 31001 && id <= 31009) || id == ID_TRANSPORT_LOOP_PLAYBACK || (id >= 32731 && id <= 32745)
        || (id >= 33048 && id <= 33064) || id == ID_TIMELINE_ZOOM_SELECTION || id == ID_TRACKVIEW_SELECT_LOOP
        || id == ID_TRACKVIEW_REFRESH || id == ID_VIEW_REBUILD_AUDIO_PEAKS || id == ID_TOOLS_VIDEO_OPEN_IN_IMAGE_EDITOR) {
        // Trimmer_Command gives the id back when it did nothing, which becomes 0 here so that the
        // caller can try the command elsewhere.
        const LRESULT r = Trimmer_Command(id, 0);
        return r == id ? 0 : 1;
    }
    return 0;
}

int Help(tTRACKVIEW*, tTVPANE*, int, int)
{
    return 9578;
}

} // namespace

// Filled by position, so the order has to match the fields of tTVPANEHANDLERS; the null is a
// handler this area does not supply.
const tTVPANEHANDLERS g_TrimmerTrackArea = {Init, Layout, HitTest, Mouse, Paint, Cursor, nullptr, Message, Help};

// Keeps the row and its events in step. It neither updates selectMode nor redraws;
// Trimmer_UpdateSelectMode or the caller has to do that.
void TrimmerTrack_SetSelected(tTRACK* track, bool selected)
{
    if (!track)
        return;
    if (selected)
        track->dwFlags |= TRIMROW_SELECTED;
    else
        track->dwFlags &= ~TRIMROW_SELECTED;
    tNKLIST* events = track->pEvents;
    for (int i = 0; events && i < events->nCount; ++i) {
        tEVENT* e = static_cast<tEVENT**>(events->pItems)[i];
        if (selected)
            e->dwFlags |= EVF_SELECTED;
        else
            e->dwFlags &= ~EVF_SELECTED;
    }
}

void Trimmer_UpdateSelectMode(tTRIMMER* t)
{
    // Derives the mode from the row flags, which makes them the source after a change from
    // elsewhere. A missing row counts as unselected, so a lone selected audio row gives
    // TRIMSEL_AUDIO.
    const tTRACK* v = Trimmer_VideoRow(t);
    const tTRACK* a = Trimmer_AudioRow(t);
    const bool vs = v && (v->dwFlags & TRIMROW_SELECTED), as = a && (a->dwFlags & TRIMROW_SELECTED);
    t->selectMode = vs && as ? TRIMSEL_BOTH : vs ? TRIMSEL_VIDEO : as ? TRIMSEL_AUDIO : TRIMSEL_NONE;
}

void Trimmer_ApplySelectMode(tTRIMMER* t, int mode)
{
    tTRACK* v = Trimmer_VideoRow(t);
    tTRACK* a = Trimmer_AudioRow(t);
    // A mode can be imposed only when both rows exist. Otherwise the flags stay untouched and the
    // mode is read back from them.
    if (!v || !a || mode < TRIMSEL_BOTH || mode > TRIMSEL_AUDIO) {
        Trimmer_UpdateSelectMode(t);
        return;
    }
    TrimmerTrack_SetSelected(v, mode != TRIMSEL_AUDIO);
    TrimmerTrack_SetSelected(a, mode != TRIMSEL_VIDEO);
    t->selectMode = mode;
}

bool Trimmer_CycleSelectMode(tTRIMMER* t, bool forward)
{
    if (t->rowCount < 2)
        return false;
    int mode = t->selectMode;
    if (mode < 0)
        mode = forward ? 0 : 2;
    else
        mode = (mode + (forward ? 1 : 2)) % 3;
    Trimmer_ApplySelectMode(t, mode);
    return true;
}

void Trimmer_SetRelativeHeights(tTRIMMER* t, int value)
{
    tTRACK* v = Trimmer_VideoRow(t);
    tTRACK* a = Trimmer_AudioRow(t);
    // Without both rows the preference stays as it was.
    if (!v || !a)
        return;
    value = std::clamp(value, 0, 2);
    g_Prefs.trimmerVideoAudioRelativeHeights = value;
    // Both flags are cleared first so that at most one is set, as LayoutRows expects. The heights
    // follow at the next paint or hit test.
    v->dwFlags &= ~TRIMROW_SMALLER;
    a->dwFlags &= ~TRIMROW_SMALLER;
    if (value == 0)
        a->dwFlags |= TRIMROW_SMALLER;
    else if (value == 2)
        v->dwFlags |= TRIMROW_SMALLER;
    TrackView_InvalidateParts(&t->view, TVPART_ALL);
}
