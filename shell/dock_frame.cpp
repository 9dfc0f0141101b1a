// The frames of the tool windows: the window procedure of "Tovin.Class.Doc", the floating frame with
// its thin caption, the docked frame's strip with its close and maximise boxes and gripper.
#include "shell/dock_internal.h"

#include <windowsx.h>
#include <uxtheme.h>
#include <wchar.h>

#include "shell/app_loop.h"
#include "shell/mainframe_menu.h"
#include "shell/shell.h"

namespace {

constexpr int kThinBand = 2;      // the thin caption's margins and border
constexpr int kCloseBottom = 16;  // the close box takes the strip's first 16 rows
constexpr int kMaxBottom = 31;    // the maximise box the next 16
// The item's last hit-test before any.
constexpr int32_t kNoHit = static_cast<int32_t>(0x80000000u);

// DIF_PLAIN overrides DIF_THINCAPTION. The docking state is not looked at here, so callers that
// must leave out docked or child windows test it themselves.
bool HasThinCaption(const tDOCKITEM* item)
{
    return (item->flags & DIF_THINCAPTION) && !(item->flags & DIF_PLAIN);
}

// Docked means both low bits are set: 3 and 7 pass, while 1 or 2 alone do not.
bool IsDockedState(uint32_t state)
{
    return (state & 3) == 3;
}

// The docked frame's insets: the strip left, the narrow one right, a pixel above and below for an
// item that may become a toolbar; a toolbar's gripper band, by which it is dragged along its row or
// out of it, and a margin around it.
RECT DockedInsets(const tDOCKITEM* item)
{
    // The order decides when several flags are set: a dock bar is all client area even if it is a
    // toolbar too, and a toolbar never gets the strip.
    if (item->flags & DIF_DOCKBAR)
        return RECT{0, 0, 0, 0};
    if (item->flags & DIF_TOOLBAR)
        return RECT{DOCK_TOOLBARGRIP, DOCK_TOOLBAREDGE, DOCK_TOOLBAREDGE, DOCK_TOOLBAREDGE};
    const int tb = (item->flags & DIF_MAYTOOLBAR) ? 1 : 0;
    // The RECT here holds four margins, not a rectangle; ShrinkBy subtracts them side by side.
    return RECT{DOCK_STRIPWIDTH, tb, DOCK_RIGHTSTRIP, tb};
}

void ShrinkBy(RECT* r, const RECT& insets)
{
    r->left += insets.left;
    r->top += insets.top;
    r->right -= insets.right;
    r->bottom -= insets.bottom;
    // A window smaller than its insets gets an empty rectangle, not an inverted one. With a width
    // of 10 and insets of 14 and 3, left becomes 14 and right 7, so right is raised to 14.
    if (r->right < r->left)
        r->right = r->left;
    if (r->bottom < r->top)
        r->bottom = r->top;
}

LRESULT RedrawBits(const tDOCKITEM* item)
{
    // The bits leave unshifted as the answer to WM_NCCALCSIZE, where Windows reads them as WVR_
    // flags, so renumbering either flag changes what is redrawn on a resize.
    return static_cast<LRESULT>(item->flags & (DIF_HREDRAW | DIF_VREDRAW));
}

// Sends a notice whose answer nobody needs. An item without a procedure is skipped, and
// DefWindowProcW is not called in its place.
void CallClient(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (item->ops && item->ops->wndProc)
        item->ops->wndProc(item, msg, wParam, lParam);
}

// The cursor moved off the client area of the mouse-leave window: it hears so at once.
void ReleaseMouseLeave(tDOCKITEM* item)
{
    if (g_MouseLeaveWnd && g_MouseLeaveWnd == item->hwnd) {
        // Cleared before the call, so a hit test made while the item handles the notice cannot
        // send it a second time.
        g_MouseLeaveWnd = nullptr;
        CallClient(item, DOCKMSG_MOUSELEAVE, 0, -1);
    }
}

void FeedMouseOver(tDOCKITEM* item, LPARAM lParam)
{
    // While a window of this thread holds the capture, a drag or press is under way and hovering
    // is not reported.
    if (GetCapture() || !item->ops || !item->ops->mouseOver)
        return;
    // The signed macros matter: on a monitor left of or above the primary one the screen
    // coordinates are negative.
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(item->hwnd, &pt);
    item->ops->mouseOver(item, pt.x, pt.y);
}

// ---- Floating frames ----

LRESULT DockItem_OnNcHitTestFloating(tDOCKITEM* item, WPARAM wParam, LPARAM lParam)
{
    // With a cover up the whole window counts as caption, whatever lies under the pointer; the
    // thin caption's edges below can still turn that into a sizing code.
    LRESULT hit = item->cover ? HTCAPTION : DefWindowProcW(item->hwnd, WM_NCHITTEST, wParam, lParam);
    if (HasThinCaption(item)) {
        RECT w;
        GetWindowRect(item->hwnd, &w);
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        // The sizing zones are tested before the caption, so they win where they overlap it. For a
        // window from x = 100 to 300, columns 100 to 104 size on the left and 296 to 299 on the
        // right. The top zone is just two rows, which leaves the caption its full height.
        const bool left = x < w.left + 5, right = x > w.right - 5, top = y < w.top + 2, bottom = y > w.bottom - 5;
        const int t = Dock_ThinCaptionHeight();
        if ((left || right) || (top || bottom)) {
            if (top)
                hit = left ? HTTOPLEFT : (right ? HTTOPRIGHT : HTTOP);
            else if (bottom)
                hit = left ? HTBOTTOMLEFT : (right ? HTBOTTOMRIGHT : HTBOTTOM);
            else
                hit = left ? HTLEFT : HTRIGHT;
        } else if (x >= w.left + kThinBand && x < w.right - kThinBand && y >= w.top + kThinBand &&
                   y < w.top + kThinBand + t) {
            hit = HTCAPTION;
        }
        // Once the pointer is over the client area no WM_NCMOUSEMOVE comes to cool the caption, so
        // the hit test does it. A pressed caption is left alone until the button goes up.
        if (hit != HTCAPTION && item->ncState == NCSTATE_HOT) {
            item->ncState = NCSTATE_IDLE;
            RedrawWindow(item->hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        }
    }
    // While the caption is hot the item is itself the mouse-leave window, set by
    // DockItem_OnNcMouseThinCaption, so the notice below is held back in that state.
    item->hitCode = static_cast<int32_t>(hit);
    if (hit == HTCLIENT)
        FeedMouseOver(item, lParam);
    else if (item->ncState != NCSTATE_HOT)
        ReleaseMouseLeave(item);
    return hit;
}

LRESULT DockItem_OnNcHitTestChild(tDOCKITEM* item, WPARAM wParam, LPARAM lParam)
{
    LRESULT hit = DefWindowProcW(item->hwnd, WM_NCHITTEST, wParam, lParam);
    // HTTRANSPARENT makes Windows offer the point to the windows of the same thread beneath, so
    // the border of a child item does not swallow the mouse.
    if (hit == HTBORDER)
        hit = HTTRANSPARENT;
    item->hitCode = static_cast<int32_t>(hit);
    if (hit == HTCLIENT)
        FeedMouseOver(item, lParam);
    else
        ReleaseMouseLeave(item);
    return hit;
}

// The window's device context (release it) and its rectangle from (0, 0).
HDC WindowDcAndRect(tDOCKITEM* item, RECT* w)
{
    GetWindowRect(item->hwnd, w);
    OffsetRect(w, -w->left, -w->top);
    // A window DC has its origin at the window's corner, not the client area's, which is why the
    // rectangle was moved to (0, 0).
    return GetWindowDC(item->hwnd);
}

void PaintThinCaption(tDOCKITEM* item)
{
    RECT w;
    HDC dc = WindowDcAndRect(item, &w);
    if (!dc)
        return;
    const int t = Dock_ThinCaptionHeight();
    RECT caption = {kThinBand, kThinBand, w.right - kThinBand, kThinBand + t};
    UINT flags = DC_SMALLCAP;
    // If the query fails this stays FALSE and the caption is drawn flat.
    BOOL gradient = FALSE;
    SystemParametersInfoW(SPI_GETGRADIENTCAPTIONS, 0, &gradient, 0);
    if (gradient)
        flags |= DC_GRADIENT;
    // A hot caption is drawn as active even when another window is active, so it lights up under
    // the pointer.
    if (item->ncState == NCSTATE_HOT || GetActiveWindow() == item->hwnd)
        flags |= DC_ACTIVE;
    // The system draws the caption's band; the text stays off it.
    DrawCaption(item->hwnd, dc, &caption, flags);
    RECT band = {kThinBand, kThinBand + t, w.right - kThinBand, kThinBand + t + kThinBand};
    FillRect(dc, &band, GetSysColorBrush(COLOR_BTNFACE));
    // The gripper: a raised line along the caption's left end.
    RECT grip = {caption.left + 2, caption.top + 2, caption.left + 5, caption.bottom - 2};
    DrawEdge(dc, &grip, BDR_RAISEDINNER, BF_RECT);
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    // Painted last, these cover the outer two pixels of the frame that DefWindowProcW drew before.
    RECT edges[4] = {{0, 0, w.right, kThinBand},
                     {0, w.bottom - kThinBand, w.right, w.bottom},
                     {0, 0, kThinBand, w.bottom},
                     {w.right - kThinBand, 0, w.right, w.bottom}};
    for (const RECT& e : edges)
        FillRect(dc, &e, face);
    ReleaseDC(item->hwnd, dc);
}

// ---- Docked frames ----

LRESULT DockItem_OnNcHitTestDocked(tDOCKITEM* item, LPARAM lParam)
{
    RECT w;
    GetWindowRect(item->hwnd, &w);
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    LRESULT hit;
    if (!PtInRect(&w, pt)) {
        hit = HTNOWHERE;
    } else {
        // The client area is tested first, and what is left is frame. In the strip of a window
        // with its top at y = 50, rows 50 to 65 give the close box, 66 to 81 the maximise box and
        // 82 onwards the caption. A toolbar has no boxes, so all of its band drags.
        RECT client = w;
        ShrinkBy(&client, DockedInsets(item));
        if (PtInRect(&client, pt))
            hit = HTCLIENT;
        else if ((item->flags & DIF_TOOLBAR) || pt.x >= w.left + DOCK_STRIPWIDTH)
            hit = HTCAPTION;
        else if (pt.y < w.top + kCloseBottom)
            hit = HTCLOSE;
        else if (pt.y <= w.top + kMaxBottom)
            hit = HTMAXBUTTON;
        else
            hit = HTCAPTION;
    }
    // DockWnd_WndProc reads this later. Client mouse messages carry no hit code, so the last one
    // tells whether they belong to the frame.
    item->hitCode = static_cast<int32_t>(hit);
    if (hit == HTCLIENT)
        FeedMouseOver(item, lParam);
    else
        ReleaseMouseLeave(item);
    return hit;
}

// Both boxes are in window coordinates, matching the window DC and CursorInWindow. They lie within
// the rows that DockItem_OnNcHitTestDocked gives to each.
RECT CloseBox() { return RECT{1, 1, 1 + DOCK_BOXSIZE, 1 + DOCK_BOXSIZE}; }
RECT MaxBox() { return RECT{1, kCloseBottom, 1 + DOCK_BOXSIZE, kCloseBottom + DOCK_BOXSIZE}; }

// The pointer's position in window coordinates.
POINT CursorInWindow(HWND hwnd)
{
    POINT pt;
    // This is the pointer as it is now, not as it was when a message was queued, so painting can
    // use it without any mouse message.
    GetCursorPos(&pt);
    RECT w;
    GetWindowRect(hwnd, &w);
    return POINT{pt.x - w.left, pt.y - w.top};
}

enum class tGLYPH { Close, Maximise, Restore };

// A box's glyph in the button-text colour, centred in r.
void DrawGlyph(HDC dc, RECT r, tGLYPH glyph, bool pressed)
{
    // A shift of one pixel makes the glyph look pushed in.
    if (pressed)
        OffsetRect(&r, 1, 1);
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // Without a fill, Rectangle draws outlines only, and the two overlapping frames of the restore
    // glyph both stay visible.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    switch (glyph) {
    case tGLYPH::Close:
        // Two passes one pixel apart thicken the strokes. LineTo leaves out its end point, so a
        // line from cx - 3 to cx + 4 ends on cx + 3 and the cross stays symmetrical.
        for (int d = 0; d < 2; ++d) {
            MoveToEx(dc, cx - 3 + d, cy - 3, nullptr);
            LineTo(dc, cx + 4 + d, cy + 4);
            MoveToEx(dc, cx + 3 + d, cy - 3, nullptr);
            LineTo(dc, cx - 4 + d, cy + 4);
        }
        break;
    case tGLYPH::Maximise:
        Rectangle(dc, cx - 4, cy - 4, cx + 4, cy + 4);
        // A second line right under the top edge stands for the little window's title bar.
        MoveToEx(dc, cx - 4, cy - 3, nullptr);
        LineTo(dc, cx + 4, cy - 3);
        break;
    case tGLYPH::Restore:
        Rectangle(dc, cx - 2, cy - 4, cx + 4, cy + 2);
        Rectangle(dc, cx - 4, cy - 2, cx + 2, cy + 4);
        break;
    }
    // The pen has to be out of the DC before it is deleted; the stock brush is not ours to delete.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// Draws both boxes from the present state: capture, ncPressed, tracking flag and pointer. Change
// those first and call this afterwards, or the old look is drawn again.
void DrawBoxes(tDOCKITEM* item, HDC dc)
{
    const bool captured = GetCapture() == item->hwnd;
    const POINT at = CursorInWindow(item->hwnd);
    const bool tracking = (item->flags & DIF_NCTRACKING) != 0;
    struct {
        RECT r;
        tGLYPH glyph;
        int box;
    } boxes[2] = {{CloseBox(), tGLYPH::Close, HTCLOSE},
                  {MaxBox(), (item->flags & DIF_MAXIMISED) ? tGLYPH::Restore : tGLYPH::Maximise, HTMAXBUTTON}};
    for (auto& b : boxes) {
        const bool over = PtInRect(&b.r, at) != 0;
        // A pressed box pops up when the pointer slides off it and goes down again when it
        // returns, because ncPressed is kept until the button is released.
        const bool pressed = captured && item->ncPressed == b.box && over;
        RECT r = b.r;
        // Filling the box first wipes the old edge and glyph, so RedrawBoxes can call this without
        // a full frame paint.
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        if (pressed)
            DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
        else if (tracking && over)
            DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
        DrawGlyph(dc, b.r, b.glyph, pressed);
    }
}

void DockItem_OnNcPaintDocked(tDOCKITEM* item)
{
    RECT w;
    HDC dc = WindowDcAndRect(item, &w);
    if (!dc)
        return;
    const RECT insets = DockedInsets(item);
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    // A dock bar's insets are all zero, so these rectangles are empty and the fills draw nothing.
    RECT strip = {0, 0, insets.left, w.bottom};
    FillRect(dc, &strip, face);
    RECT right = {w.right - insets.right, 0, w.right, w.bottom};
    FillRect(dc, &right, face);
    RECT top = {0, 0, w.right, insets.top}, bottom = {0, w.bottom - insets.bottom, w.right, w.bottom};
    FillRect(dc, &top, face);
    FillRect(dc, &bottom, face);
    if ((item->flags & DIF_TOOLBAR) && !(item->flags & DIF_PREVIEW)) {
        // The toolbar's gripper: two raised bars down its band.
        for (int k = 0; k < 2; ++k) {
            // The bars span columns 5 to 7 and 9 to 11, with one column of face colour between.
            RECT bar = {5 + k * 4, 3, 8 + k * 4, w.bottom - 3};
            DrawEdge(dc, &bar, BDR_RAISEDINNER, BF_RECT);
        }
    } else if (item->flags & DIF_PREVIEW) {
        // Where a dragged window would dock: a raised edge and a line around it.
        RECT r = w;
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
        // The line goes over the outermost pixel of the raised edge, so it has to be drawn second.
        FrameRect(dc, &w, GetSysColorBrush(COLOR_WINDOWFRAME));
    } else if (insets.left >= DOCK_BOXSIZE) {
        DrawBoxes(item, dc);
        // The gripper: three raised bars under the boxes.
        for (int k = 0; k < 3; ++k) {
            // The bars start at rows 35, 41 and 47, and each needs four rows to fit. A window 46
            // high gets two: 41 + 4 is 45, but 47 + 4 is 51 and ends the loop.
            const int top = kMaxBottom + 4 + k * 6;
            if (top + 4 > w.bottom)
                break;
            RECT bar = {3, top, insets.left - 3, top + 3};
            DrawEdge(dc, &bar, BDR_RAISEDINNER, BF_RECT);
        }
    }
    ReleaseDC(item->hwnd, dc);
}

void RedrawBoxes(tDOCKITEM* item)
{
    // A toolbar shows its gripper where the boxes would be, and drawing them would paint over it.
    if (!DockItem_IsDocked(item) || (item->flags & DIF_TOOLBAR))
        return;
    HDC dc = GetWindowDC(item->hwnd);
    if (dc) {
        DrawBoxes(item, dc);
        ReleaseDC(item->hwnd, dc);
    }
}

// Handles the docked frame's mouse, both the non-client messages and the client ones that
// DockWnd_WndProc passes on. True means the message is finished and *result is its answer; false
// leaves it to the caller.
bool DockItem_OnNcMouseDocked(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    HWND hwnd = item->hwnd;
    *result = 0;
    switch (msg) {
    case WM_NCLBUTTONDBLCLK:
        // A quick second click on a box is a press like the first.
        if (wParam != HTCLOSE && wParam != HTMAXBUTTON)
            return false;
        [[fallthrough]];
    case WM_NCLBUTTONDOWN:
        if (wParam == HTCLOSE || wParam == HTMAXBUTTON) {
            item->ncPressed = static_cast<int32_t>(wParam);
            // With the capture, the release arrives here even when the pointer has left the
            // window. It is taken before the redraw because DrawBoxes shows a box as pressed only
            // while this window has it.
            SetCapture(hwnd);
            RedrawBoxes(item);
            return true;
        }
        if (wParam == HTCAPTION) {
            item->ncPressX = GET_X_LPARAM(lParam);
            item->ncPressY = GET_Y_LPARAM(lParam);
            // The value 1 is neither box's hit code, so a later button-up does not take this press
            // for a box. It is set before DefWindowProcW, which runs the whole move loop before it
            // returns.
            item->ncPressed = 1;
            *result = DefWindowProcW(hwnd, msg, wParam, lParam);
            return true;
        }
        return false;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP: {
        if (GetCapture() != hwnd || (item->ncPressed != HTCLOSE && item->ncPressed != HTMAXBUTTON)) {
            // A click on the strip goes no further.
            return msg == WM_LBUTTONUP;
        }
        // The press is copied, then cleared and the capture released, so that the redraw shows the
        // box up. The command comes last, since closing may do away with the item, and nothing
        // reads the item after it.
        const int box = item->ncPressed;
        item->ncPressed = 0;
        ReleaseCapture();
        RedrawBoxes(item);
        const POINT at = CursorInWindow(hwnd);
        // The command runs only if the button is let go over the box that was pressed; letting go
        // elsewhere cancels it.
        const bool inX = at.x >= 0 && at.x <= DOCK_BOXSIZE;
        if (box == HTCLOSE && inX && at.y >= 0 && at.y <= DOCK_BOXSIZE)
            SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        else if (box == HTMAXBUTTON && inX && at.y >= kCloseBottom && at.y <= kCloseBottom + DOCK_BOXSIZE)
            SendMessageW(hwnd, WM_SYSCOMMAND, DOCKCMD_MAXIMIZE, 0);
        return true;
    }
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
        // TrackMouseEvent reports one leave and then stops. The flag avoids asking again on each
        // move, and the leave case clears it so that the next entry asks anew.
        if (!(item->flags & DIF_NCTRACKING)) {
            TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE | TME_NONCLIENT, hwnd, HOVER_DEFAULT};
            TrackMouseEvent(&tme);
            item->flags |= DIF_NCTRACKING;
        }
        RedrawBoxes(item);
        // A client move was taken for the frame and ends here; a non-client one still goes to
        // DefWindowProcW.
        return msg == WM_MOUSEMOVE;
    case WM_NCMOUSELEAVE:
    case WM_MOUSELEAVE:
        item->flags &= ~DIF_NCTRACKING;
        RedrawBoxes(item);
        return true;
    // These arrive here when the last hit test fell on the frame, so the item's own procedure must
    // not take them for clicks in its client area.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        return true;
    default:
        return false;
    }
}

// The thin caption pulled more than a few pixels becomes the standard frame under the pointer, and
// the move or size goes on in the new window.
void TearThinCaption(tDOCKITEM* item, POINT cursor)
{
    // Read before the window is replaced, because hit tests on the new window overwrite
    // item->hitCode.
    const int hit = item->hitCode;
    const int dx = cursor.x - item->ncPressX, dy = cursor.y - item->ncPressY;
    // The press is ended before the capture goes and the window changes, so messages sent
    // meanwhile are not taken for more of this drag.
    item->ncState = NCSTATE_IDLE;
    if (GetCapture() == item->hwnd)
        ReleaseCapture();
    DockItem_FloatOrClose(item, 1);
    // Read again from the item, as the handle from before the call may no longer be its window.
    // Null means there is nothing to go on with.
    HWND hwnd = item->hwnd;
    if (!hwnd)
        return;
    RECT r;
    GetWindowRect(hwnd, &r);
    // The new frame catches up with the pull so far. Pressed at (200, 100) with the pointer now at
    // (212, 103), a caption drag shifts it by 12 and 3, while a bottom-right drag moves only those
    // two sides.
    if (hit == HTCAPTION) {
        OffsetRect(&r, dx, dy);
    } else {
        if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT)
            r.left += dx;
        if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT)
            r.right += dx;
        if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT)
            r.top += dy;
        if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT)
            r.bottom += dy;
    }
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateWindow(hwnd);
    // A fresh press at the pointer, with the button still down, starts the new window's move or
    // size. It is sent, not posted, so this returns when that is over.
    SendMessageW(hwnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), MAKELPARAM(cursor.x, cursor.y));
}

bool IsEdgeHit(WPARAM hit)
{
    // The eight sizing codes, HTLEFT to HTBOTTOMRIGHT, are consecutive, so one range covers them;
    // HTCAPTION lies outside.
    return hit >= HTLEFT && hit <= HTBOTTOMRIGHT;
}

bool DockItem_OnNcMouseThinCaption(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    HWND hwnd = item->hwnd;
    *result = 0;
    if (!HasThinCaption(item)) {
        // A standard frame leaves its mouse to DefWindowProcW except for the double click, which
        // is sent on as DOCKMSG_CAPTIONDBLCLK in place of the system's own action.
        if (msg == WM_NCLBUTTONDBLCLK) {
            SendMessageW(hwnd, DOCKMSG_CAPTIONDBLCLK, wParam, lParam);
            return true;
        }
        return false;
    }
    if (msg == WM_NCMOUSEMOVE && item->ncState != NCSTATE_PRESSED) {
        const int32_t want = wParam == HTCAPTION ? NCSTATE_HOT : NCSTATE_IDLE;
        // Painting only on a change keeps the caption from being redrawn at each mouse move.
        if (want != item->ncState) {
            item->ncState = want;
            if (want == NCSTATE_HOT)
                g_MouseLeaveWnd = hwnd;
            PaintThinCaption(item);
        }
    }
    // Only non-client messages carry a hit code in wParam. In client ones it holds the key state,
    // where MK_RBUTTON is 2 just like HTCAPTION, so the two must not be compared.
    const bool nonClient = msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK;
    if (item->ncState != NCSTATE_PRESSED && !(nonClient && (wParam == HTCAPTION || IsEdgeHit(wParam))))
        return false;
    POINT cursor;
    // The message's own position will not do: WM_MOUSEMOVE gives client coordinates, while
    // ncPressX and ncPressY are screen ones.
    GetCursorPos(&cursor);
    switch (msg) {
    case WM_NCLBUTTONDOWN:
        // The press is held here and not given to DefWindowProcW, so no move loop starts until the
        // pointer has gone beyond DOCK_THINTEAR on either axis. A release before that just ends
        // the press.
        item->ncState = NCSTATE_PRESSED;
        item->hitCode = static_cast<int32_t>(wParam);
        item->ncPressX = GET_X_LPARAM(lParam);
        item->ncPressY = GET_Y_LPARAM(lParam);
        SetCapture(hwnd);
        return true;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
        if (item->ncState == NCSTATE_PRESSED) {
            item->ncState = NCSTATE_IDLE;
            if (GetCapture() == hwnd)
                ReleaseCapture();
        }
        return true;
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
        if (item->ncState == NCSTATE_PRESSED &&
            (abs(cursor.x - item->ncPressX) > DOCK_THINTEAR || abs(cursor.y - item->ncPressY) > DOCK_THINTEAR))
            TearThinCaption(item, cursor);
        return true;
    default:
        // During a press all other mouse messages stop here; without one they go on to the default
        // handling.
        return item->ncState == NCSTATE_PRESSED;
    }
}

} // namespace

LRESULT Dock_OnNcCalcSize(tDOCKITEM* item, WPARAM wParam, LPARAM lParam)
{
    // With wParam set, lParam points to NCCALCSIZE_PARAMS, whose first member is this same
    // rectangle, so one cast serves both forms.
    RECT* r = reinterpret_cast<RECT*>(lParam);
    const uint32_t state = DockItem_GetState(item);
    if (IsDockedState(state) || (item->flags & DIF_PREVIEW)) {
        if (IsDockedState(state)) {
            // The outer rectangle has to be saved before ShrinkBy turns it into the client area. A
            // preview that is not docked gets the insets but leaves the item's stored place alone.
            item->x = r->left;
            item->y = r->top;
            item->width = r->right - r->left;
            item->height = r->bottom - r->top;
        }
        ShrinkBy(r, DockedInsets(item));
        return wParam ? RedrawBits(item) : 0;
    }
    LRESULT answer = DefWindowProcW(item->hwnd, WM_NCCALCSIZE, wParam, lParam);
    // DefWindowProcW has already taken off the standard frame, and the thin caption comes off the
    // top of what remains, down to an empty client area at the least.
    if (HasThinCaption(item) && state != DOCKSTATE_CHILD) {
        r->top += Dock_ThinCaptionHeight();
        if (r->top > r->bottom)
            r->top = r->bottom;
    }
    return wParam ? (answer | RedrawBits(item)) : answer;
}

LRESULT Dock_OnNcHitTest(tDOCKITEM* item, WPARAM wParam, LPARAM lParam)
{
    const uint32_t state = DockItem_GetState(item);
    if (IsDockedState(state))
        return DockItem_OnNcHitTestDocked(item, lParam);
    if (state == DOCKSTATE_CHILD)
        return DockItem_OnNcHitTestChild(item, wParam, lParam);
    return DockItem_OnNcHitTestFloating(item, wParam, lParam);
}

void Dock_OnNcPaint(tDOCKITEM* item, WPARAM wParam, LPARAM lParam)
{
    const uint32_t state = DockItem_GetState(item);
    if (IsDockedState(state) || (item->flags & DIF_PREVIEW)) {
        DockItem_OnNcPaintDocked(item);
        return;
    }
    // The system's frame goes first and the thin caption over it; the other way round it would be
    // painted out.
    DefWindowProcW(item->hwnd, WM_NCPAINT, wParam, lParam);
    if (HasThinCaption(item) && state != DOCKSTATE_CHILD)
        PaintThinCaption(item);
}

bool Dock_OnNcMouse(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (DockItem_IsDocked(item))
        return DockItem_OnNcMouseDocked(item, msg, wParam, lParam, result);
    return DockItem_OnNcMouseThinCaption(item, msg, wParam, lParam, result);
}

// ---- The window procedure ----

LRESULT CALLBACK DockWnd_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tDOCKITEM* item = Dock_ItemFromWindow(hwnd);
    if (!item) {
        // The creator passes the item as the creation parameter. Messages before WM_NCCREATE find
        // no item and get default handling, as does a window created without one, which just has a
        // plain border of four pixels.
        if (msg == WM_NCCREATE) {
            const CREATESTRUCTW* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            item = static_cast<tDOCKITEM*>(cs->lpCreateParams);
            if (item)
                DockItem_Attach(item, hwnd);
        }
        if (!item) {
            if (msg == WM_NCCALCSIZE) {
                RECT* r = reinterpret_cast<RECT*>(lParam);
                InflateRect(r, -4, -4);
                return 0;
            }
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
    }

    // Reads item->ops at each call. A procedure that is set replaces DefWindowProcW altogether, so
    // it must do any default handling itself.
    auto client = [&]() -> LRESULT {
        if (item->ops && item->ops->wndProc)
            return item->ops->wndProc(item, msg, wParam, lParam);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    };

    // Non-client mouse messages go to the frame code or to DefWindowProcW, never to the item's own
    // procedure.
    const bool nonClientMouse = (msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK) || msg == WM_NCMOUSELEAVE;
    if (nonClientMouse) {
        LRESULT result = 0;
        if (Dock_OnNcMouse(item, msg, wParam, lParam, &result))
            return result;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    const bool clientMouse = (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_MOUSELEAVE;
    if (clientMouse) {
        LRESULT result = 0;
        // Under capture the frame's mouse arrives as client messages, so a docked item's go to the
        // frame while the last hit was outside the client area. Before any hit test they stay with
        // the client.
        if (DockItem_IsDocked(item) && item->hitCode != HTCLIENT && item->hitCode != kNoHit &&
            Dock_OnNcMouse(item, msg, wParam, lParam, &result))
            return result;
        // The same for a pressed thin caption: its moves and its release come as client messages
        // because of the capture.
        if (item->ncState == NCSTATE_PRESSED && Dock_OnNcMouse(item, msg, wParam, lParam, &result))
            return result;
        return client();
    }

    switch (msg) {
    case WM_NCDESTROY: {
        // After this only hwnd is used; the item must not be touched again.
        DockItem_Destroy(item);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    case WM_NCCALCSIZE:
        return Dock_OnNcCalcSize(item, wParam, lParam);
    case WM_NCHITTEST:
        return Dock_OnNcHitTest(item, wParam, lParam);
    case WM_NCPAINT:
        Dock_OnNcPaint(item, wParam, lParam);
        return 0;
    case WM_NCACTIVATE: {
        // The default handling may redraw the standard caption on a change of activation, so the
        // thin one is painted again on top.
        LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        if (HasThinCaption(item) && !DockItem_IsDocked(item) && DockItem_GetState(item) != DOCKSTATE_CHILD)
            PaintThinCaption(item);
        return r;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        if (item->flags & DIF_KEYSTOVIEW)
            return MainFrame_SendToTrackView(msg, wParam, lParam);
        return client();
    case WM_MOVE:
        // WM_MOVE gives the client area's corner, and the insets lead back to the window's. A
        // client at (-20, 30) with insets 4 and 23 gives (-24, 7); the cast to short keeps the
        // minus sign.
        item->x = static_cast<short>(LOWORD(lParam)) - item->ncInsets[0];
        item->y = static_cast<short>(HIWORD(lParam)) - item->ncInsets[1];
        return client();
    case WM_SIZE: {
        // The client lays itself out first, then the cover is stretched over the whole client area
        // and raised above its children.
        LRESULT r = client();
        if (item->cover) {
            RECT rc;
            GetClientRect(hwnd, &rc);
            SetWindowPos(item->cover, HWND_TOP, 0, 0, rc.right, rc.bottom, SWP_NOACTIVATE);
        }
        return r;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
            MainFrame_SetFocusSlot(item->frame, static_cast<int>(item->slot));
        return client();
    case WM_MOUSEACTIVATE:
        MainFrame_SetFocusSlot(item->frame, static_cast<int>(item->slot));
        // The click still arrives, but the toolbar does not take activation from the window in
        // use.
        if (item->flags & DIF_TOOLBAR)
            return MA_NOACTIVATE;
        return client();
    case WM_SETFOCUS: {
        if (item->slot == SLOT_MAINTRACKVIEW)
            MainFrame_SetFocusSlot(item->frame, SLOT_TRACKVIEW);
        LRESULT r = client();
        // A covered window does not keep the keyboard: once its client has heard of the focus, it
        // passes to the main frame.
        if (item->cover && item->frame && item->frame->hwnd)
            SetFocus(item->frame->hwnd);
        return r;
    }
    case WM_GETMINMAXINFO: {
        // For a top-level window GetParent may return the owner, so the style is checked first.
        HWND parent = (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
        if (parent) {
            auto* mm = reinterpret_cast<MINMAXINFO*>(lParam);
            RECT pc;
            GetClientRect(parent, &pc);
            // Maximised, the client area fills the parent's and the frame falls outside it. A
            // parent of 800 by 600 with insets 4, 23, 4, 4 gives 808 by 627 at (-4, -23).
            mm->ptMaxSize = {pc.right + item->ncInsets[0] + item->ncInsets[2],
                             pc.bottom + item->ncInsets[1] + item->ncInsets[3]};
            mm->ptMaxPosition = {-item->ncInsets[0], -item->ncInsets[1]};
        }
        return client();
    }
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
    case WM_MENUCHAR: {
        LRESULT answer = 0;
        if (MainFrame_MenuOwnerDraw(hwnd, msg, wParam, lParam, &answer))
            return answer;
        return client();
    }
    case WM_INITMENUPOPUP: {
        // The client goes first, so items it adds to the popup are there when the buttons are put
        // in.
        LRESULT r = client();
        MainFrame_MenuAddButtons(reinterpret_cast<HMENU>(wParam), lParam);
        return r;
    }
    case WM_UNINITMENUPOPUP: {
        LRESULT r = client();
        MainFrame_MenuFreeButtons(reinterpret_cast<HMENU>(wParam), lParam);
        return r;
    }
    case WM_CONTEXTMENU:
        // A right click on the window's own frame or caption has no menu; the place is asked again
        // (the last hit test may be older than this click, or never made).
        if (reinterpret_cast<HWND>(wParam) == hwnd && lParam != -1) {
            // A menu asked for by keyboard has lParam -1 and no point to test, so it skips this
            // and goes to the client.
            const LRESULT hit = SendMessageW(hwnd, WM_NCHITTEST, 0, lParam);
            if (hit != HTCLIENT && hit != HTNOWHERE && hit != HTERROR && hit != HTTRANSPARENT)
                return 0;
        }
        return client();
    case WM_SYSCOMMAND:
        switch (wParam) {
        case DOCKCMD_FLOAT:
            DockItem_SetDockState(item, DIF_CHILD, item->dockPos, item->dockCell, 0);
            return 0;
        case DOCKCMD_DOCKING:
            DockItem_SetDockState(item, DIF_DOCKABLE, item->dockPos, item->dockCell, 0);
            return 0;
        case DOCKCMD_TOOLBAR:
            DockItem_SetDockState(item, DIF_TOOLBAR, item->dockPos, item->dockCell, 0);
            return 0;
        case DOCKCMD_MAXIMIZE:
            // The window does not maximise itself: the parent gets the command with this window's
            // handle, and without a parent nothing happens.
            if (HWND parent = GetParent(hwnd))
                SendMessageW(parent, WM_COMMAND, DOCKCMD_MAXIMIZE, reinterpret_cast<LPARAM>(hwnd));
            return 0;
        default:
            break;
        }
        // Windows uses the low four bits of a system command itself: a double click on a caption
        // sends 0xF032 for SC_MAXIMIZE, 0xF030. Hence the mask.
        if ((item->flags & DIF_DOCKABLE) && ((wParam & 0xFFF0) == SC_MINIMIZE || (wParam & 0xFFF0) == SC_MAXIMIZE))
            return 0;
        // The strip's close box ends up here too, and DefWindowProcW turns SC_CLOSE into WM_CLOSE.
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_ENTERSIZEMOVE:
        Dock_OnEnterSizeMove(item);
        return client();
    case WM_MOVING:
        if (!item->cover)
            Dock_OnMoving(item, reinterpret_cast<RECT*>(lParam));
        return 0;
    case WM_EXITSIZEMOVE: {
        // The client hears of the end before the docking code acts on it, the reverse of
        // WM_ENTERSIZEMOVE, where the docking code goes first.
        LRESULT r = client();
        Dock_OnExitSizeMove(item);
        return r;
    }
    case WM_CANCELMODE: {
        LRESULT r = client();
        Dock_OnCancelMode(item);
        return r;
    }
    default:
        return client();
    }
}
