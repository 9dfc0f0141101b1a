// The trackbar control: range, position, default mark, the drag of its thumb and the keys and wheel
// that step it, reported to its parent as WM_HSCROLL codes; and the same bar without a window of
// its own, drawn into and fed by the window that hosts it, reporting to a callback.
#include <windows.h>
#include <windowsx.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "nktrackbar.h"

namespace {

// Thumb size and the groove's height, in pixels.
constexpr int kThumbWidth = 9;
constexpr int kGrooveHeight = 4;

// One state serves both kinds of bar. A null inst marks a bar with its own window, which keeps
// this record in its user data; otherwise the record hangs from inst->state. The helpers take a
// window that is null for the second kind and branch on inst.
struct tTRACKBAR {
    int32_t minimum = 0;
    int32_t maximum = 100;
    int32_t fallback = 0;  // the default position
    int32_t position = 0;
    // Kept apart from position: a drag changes only this value, and position follows when the
    // owner runs the matching DefScrollProc or sets it.
    int32_t tracked = 0;   // where the drag has taken the thumb
    bool dragging = false;
    int grabOffset = 0;    // pointer x less the thumb's centre at the press
    int wheel = 0;         // the wheel's remainder
    // A bar without a window of its own: where it is drawn, how it reports, how it looks.
    tNKTRACKBARINST* inst = nullptr;
    HWND host = nullptr;
    RECT rect = {};
    uint32_t style = 0;
    uint32_t id = 0;
    PFNNKTRACKBARSCROLL callback = nullptr;
    void* user = nullptr;
    bool disabled = false;
    bool detent = false;   // a drag near the default stops on it
    HIMAGELIST thumbs = nullptr;
};

tTRACKBAR* State(HWND wnd)
{
    // Null before WM_NCCREATE has stored the record and after WM_NCDESTROY has cleared it, so
    // callers must check.
    return reinterpret_cast<tTRACKBAR*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
}

HMODULE OwnModule()
{
    HMODULE module = nullptr;
    // Finds the module by an address inside it, which works whether this code is in a DLL or the
    // program itself. The reference count is left unchanged, so there is nothing to free.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnModule), &module);
    return module;
}

// Guards State for handles that come from outside: another class may keep something else in its
// user data. The comparison ignores case.
bool IsTrackbar(HWND wnd)
{
    wchar_t name[32] = L"";
    return wnd && IsWindow(wnd) && GetClassNameW(wnd, name, 32) && lstrcmpiW(name, NKTRACKBAR_CLASS) == 0;
}

// The bar's rectangle in the window it is drawn in.
RECT Area(HWND wnd, const tTRACKBAR* t)
{
    if (t->inst)
        return t->rect;
    RECT rc;
    GetClientRect(wnd, &rc);
    return rc;
}

void Redraw(HWND wnd, const tTRACKBAR* t)
{
    if (!t->inst) {
        // No background erase is requested, because DrawBar fills the whole rectangle itself.
        InvalidateRect(wnd, nullptr, FALSE);
    } else if (t->host) {
        RECT rc = t->rect;
        InvalidateRect(t->host, &rc, FALSE);
    }
}

void Notify(HWND wnd, tTRACKBAR* t, int code)
{
    if (t->inst) {
        if (t->callback)
            t->callback(t->inst, t->id, t->user, code, t->tracked);
        return;
    }
    // The high word is sent as 0 because a 32-bit position would not fit there; the parent can ask
    // for it with NKTRACK_GETTRACKPOS. The call returns only when the parent has handled the code,
    // so its changes to the bar are already in place for the next step.
    if (HWND parent = GetParent(wnd))
        SendMessageW(parent, WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(wnd));
}

// The two ends may be set in either order, and while they are being changed one by one the minimum
// can pass the maximum. Code that needs an ordered range uses Low and High.
int32_t Low(const tTRACKBAR* t)
{
    return std::min(t->minimum, t->maximum);
}

int32_t High(const tTRACKBAR* t)
{
    return std::max(t->minimum, t->maximum);
}

int ThumbWidth(const tTRACKBAR* t)
{
    int cx = 0, cy = 0;
    if (t->thumbs && ImageList_GetIconSize(t->thumbs, &cx, &cy) && cx > 0)
        return cx;
    return kThumbWidth;
}

// The span the thumb's centre travels: the bar less half a thumb at each end.
void Travel(const RECT& rc, const tTRACKBAR* t, int* left, int* right)
{
    // For a bar from 0 to 100 with the 9-pixel thumb, half is 4, so the centre travels from 5 to
    // 94. On a bar narrower than its thumb both ends fall on the left one.
    const int half = ThumbWidth(t) / 2;
    *left = rc.left + half + 1;
    *right = std::max(*left, static_cast<int>(rc.right) - half - 2);
}

int XOfPosition(const RECT& rc, const tTRACKBAR* t, int32_t position)
{
    int left, right;
    Travel(rc, t, &left, &right);
    // Taken in 64 bits, since the distance between two int32_t ends can exceed int32_t.
    const int64_t span = static_cast<int64_t>(High(t)) - Low(t);
    if (span <= 0)
        return left;
    // A position outside the range is drawn at the nearest end. With travel from 5 to 94 and a
    // range of 0 to 100, position 50 gives (50 * 89 + 50) / 100 = 45, so x is 50.
    const int64_t offset = std::clamp<int64_t>(static_cast<int64_t>(position) - Low(t), 0, span);
    return left + static_cast<int>((offset * (right - left) + span / 2) / span);
}

int32_t PositionOfX(const RECT& rc, const tTRACKBAR* t, int x)
{
    int left, right;
    Travel(rc, t, &left, &right);
    const int64_t span = static_cast<int64_t>(High(t)) - Low(t);
    // Also avoids dividing by zero on a bar with no travel.
    if (span <= 0 || right <= left)
        return Low(t);
    // A pointer beyond either end gives that end's position, so a drag may leave the bar. Where
    // the range has more positions than the travel has pixels, a drag cannot reach each of them.
    const int64_t along = std::clamp(x, left, right) - left;
    return static_cast<int32_t>(Low(t) + (along * span + (right - left) / 2) / (right - left));
}

RECT ThumbRect(const RECT& rc, const tTRACKBAR* t, int32_t position)
{
    const int x = XOfPosition(rc, t, position);
    const int w = ThumbWidth(t);
    // The width is added to the left edge rather than halved twice, so odd widths stay whole:
    // centre 50 and width 9 give 46 to 55.
    return RECT{x - w / 2, rc.top + 1, x - w / 2 + w, rc.bottom - 1};
}

void DrawThumb(HDC dc, const RECT& rc, const tTRACKBAR* t, bool enabled)
{
    // During a drag the thumb follows the pointer even if the owner has not taken over the new
    // position.
    const RECT thumb = ThumbRect(rc, t, t->dragging ? t->tracked : t->position);
    const int count = t->thumbs ? ImageList_GetImageCount(t->thumbs) : 0;
    if (count > 0) {
        // The skin's thumbs: normal, pressed, disabled, as many as the list has.
        const int image = std::min(count - 1, !enabled ? 2 : t->dragging ? 1 : 0);
        int cx = 0, cy = 0;
        ImageList_GetIconSize(t->thumbs, &cx, &cy);
        ImageList_Draw(t->thumbs, image, dc, thumb.left, (rc.top + rc.bottom - cy) / 2, ILD_TRANSPARENT);
        return;
    }
    RECT face = thumb;
    DrawFrameControl(dc, &face, DFC_BUTTON,
                     DFCS_BUTTONPUSH | (t->dragging ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE));
}

// The whole bar into its rectangle: face, groove, the fill from the default, the mark, the thumb.
void DrawBar(HDC target, const RECT& rc, const tTRACKBAR* t, uint32_t style, bool enabled, bool focused)
{
    // Drawn from back to front: the thumb comes after the groove, the fill and the mark, so that
    // it covers them.
    FillRect(target, &rc, GetSysColorBrush(COLOR_BTNFACE));
    int left, right;
    Travel(rc, t, &left, &right);
    const int middle = (rc.top + rc.bottom) / 2;
    RECT groove = {left - 2, middle - kGrooveHeight / 2, right + 3, middle - kGrooveHeight / 2 + kGrooveHeight};
    DrawEdge(target, &groove, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
    // The default mark: a tick above and below the groove.
    const int mark = XOfPosition(rc, t, t->fallback);
    if (style & NKTRACKBAR_FILLED) {
        const int at = XOfPosition(rc, t, t->dragging ? t->tracked : t->position);
        // The fill runs between the default and the thumb, whichever is on the left, and is one
        // pixel wide when they meet.
        RECT fill = {std::min(mark, at), groove.top + 1, std::max(mark, at) + 1, groove.bottom - 1};
        FillRect(target, &fill, GetSysColorBrush(enabled ? COLOR_HIGHLIGHT : COLOR_GRAYTEXT));
    }
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    HGDIOBJ oldPen = SelectObject(target, pen);
    MoveToEx(target, mark, rc.top, nullptr);
    LineTo(target, mark, groove.top - 1);
    MoveToEx(target, mark, groove.bottom + 1, nullptr);
    LineTo(target, mark, rc.bottom);
    // The old pen goes back first, because a pen must not be deleted while it is selected into a
    // device context.
    SelectObject(target, oldPen);
    DeleteObject(pen);
    DrawThumb(target, rc, t, enabled);
    if (focused) {
        RECT focus = rc;
        DrawFocusRect(target, &focus);
    }
}

void Paint(HWND wnd, const tTRACKBAR* t)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    RECT rc;
    GetClientRect(wnd, &rc);
    HDC mem = CreateCompatibleDC(dc);
    // Drawing goes to a bitmap first to avoid flicker. An empty client area still asks for at
    // least one pixel, and if the bitmap cannot be made the bar is drawn straight to the window.
    HBITMAP bitmap = mem ? CreateCompatibleBitmap(dc, std::max(1L, rc.right), std::max(1L, rc.bottom)) : nullptr;
    HDC target = bitmap ? mem : dc;
    HGDIOBJ old = bitmap ? SelectObject(mem, bitmap) : nullptr;
    DrawBar(target, rc, t, static_cast<uint32_t>(GetWindowLongW(wnd, GWL_STYLE)), IsWindowEnabled(wnd) != FALSE,
            GetFocus() == wnd);
    if (bitmap) {
        BitBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
        // The bitmap has to be deselected before it is deleted.
        SelectObject(mem, old);
        DeleteObject(bitmap);
    }
    if (mem)
        DeleteDC(mem);
    EndPaint(wnd, &ps);
}

void Track(HWND wnd, tTRACKBAR* t, int x)
{
    int32_t at = PositionOfX(Area(wnd, t), t, x - t->grabOffset);
    // With a detent, a drag within a thumb's width of the default stops on it.
    if (t->detent && std::abs(XOfPosition(Area(wnd, t), t, at) - XOfPosition(Area(wnd, t), t, t->fallback)) <= ThumbWidth(t) / 2)
        at = t->fallback;
    // Movement within the same position sends nothing, so the owner sees one SB_THUMBTRACK for
    // each change.
    if (at == t->tracked)
        return;
    t->tracked = at;
    Redraw(wnd, t);
    Notify(wnd, t, SB_THUMBTRACK);
}

void EndDrag(HWND wnd, tTRACKBAR* t)
{
    if (!t->dragging)
        return;
    // Cleared before the reports go out, so a second call made while the owner handles them, or by
    // a later capture message, finds no drag and reports nothing.
    t->dragging = false;
    Redraw(wnd, t);
    Notify(wnd, t, SB_THUMBPOSITION);
    Notify(wnd, t, SB_ENDSCROLL);
}

// One key or wheel step: its code framed by the start and the end of a gesture.
void Step(HWND wnd, tTRACKBAR* t, int code)
{
    // The owner must apply the middle code, for example through the matching DefScrollProc; the
    // step itself changes no position.
    Notify(wnd, t, NKTRACK_SB_BEGIN);
    Notify(wnd, t, code);
    Notify(wnd, t, SB_ENDSCROLL);
}

// A press on the bar at x: the drag begins (grabbed by the thumb it keeps its place under the
// pointer; elsewhere it jumps there). The window that captures is the bar's own or its host.
void Press(HWND wnd, tTRACKBAR* t, int x)
{
    const RECT rc = Area(wnd, t);
    const RECT thumb = ThumbRect(rc, t, t->position);
    // Grabbing the thumb 3 pixels right of its centre stores 3, which Track subtracts from each
    // pointer position, so the thumb does not jump.
    t->grabOffset = x >= thumb.left && x < thumb.right ? x - XOfPosition(rc, t, t->position) : 0;
    // Track compares with this value, so it must start from the current position; a leftover from
    // the last drag could hide or invent a change.
    t->tracked = t->position;
    t->dragging = true;
    // Capture keeps the mouse messages coming when the pointer leaves the bar. For a bar without a
    // window they go to the host, which has to pass them on through TrackbarInst_Message.
    SetCapture(t->inst ? t->host : wnd);
    // Must come before Track, which may already send the first SB_THUMBTRACK of this gesture.
    Notify(wnd, t, NKTRACK_SB_BEGIN);
    Track(wnd, t, x);
    Redraw(wnd, t);
}

void Wheel(HWND wnd, tTRACKBAR* t, int delta)
{
    // Fine wheels send parts of a notch: three turns of 40 add up to 120 and make one step, while
    // a single 240 makes two. What is left over stays for the next message.
    t->wheel += delta;
    while (t->wheel >= WHEEL_DELTA) {
        t->wheel -= WHEEL_DELTA;
        Step(wnd, t, SB_LINEDOWN);
    }
    while (t->wheel <= -WHEEL_DELTA) {
        t->wheel += WHEEL_DELTA;
        Step(wnd, t, SB_LINEUP);
    }
}

// The range's messages, the same for both kinds; false when the message is none of them.
bool RangeMessage(HWND wnd, tTRACKBAR* t, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    *result = 0;
    switch (msg) {
    // Changing the range does not adjust the stored position; drawing and NextPosition limit it
    // when they use it.
    case NKTRACK_SETMIN: t->minimum = static_cast<int32_t>(lParam); Redraw(wnd, t); return true;
    case NKTRACK_SETMAX: t->maximum = static_cast<int32_t>(lParam); Redraw(wnd, t); return true;
    case NKTRACK_SETDEFAULT: t->fallback = static_cast<int32_t>(lParam); Redraw(wnd, t); return true;
    case NKTRACK_SETPOS:
        t->position = static_cast<int32_t>(lParam);
        // During a drag the thumb stays with the pointer, so an owner that sets the position from
        // its SB_THUMBTRACK handler does not disturb it.
        if (!t->dragging)
            t->tracked = t->position;
        // The bar is repainted only when wParam is 1; with any other value the change shows at the
        // next repaint.
        if (wParam == 1)
            Redraw(wnd, t);
        return true;
    case NKTRACK_SETDETENT: t->detent = lParam != 0; return true;
    case NKTRACK_GETPOS: *result = t->position; return true;
    case NKTRACK_GETMIN: *result = t->minimum; return true;
    case NKTRACK_GETMAX: *result = t->maximum; return true;
    case NKTRACK_GETDEFAULT: *result = t->fallback; return true;
    case NKTRACK_GETTRACKPOS: *result = t->tracked; return true;
    default: return false;
    }
}

// The position a scroll code leads to, within the range.
int32_t NextPosition(const tTRACKBAR* t, int code, int32_t lineStep, int32_t pageStep, bool* known)
{
    // Worked out in 64 bits so that a step near the limits of int32_t cannot overflow before it is
    // clamped. From 95 a page of 10 in a range of 0 to 100 gives 105, then 100.
    const int64_t lo = Low(t), hi = High(t);
    int64_t next = t->position;
    // The sign of a step is ignored and 0 counts as 1, so the code alone sets the direction and a
    // step always tries to move.
    const int64_t line = std::max<int64_t>(1, std::abs(static_cast<int64_t>(lineStep)));
    const int64_t page = std::max<int64_t>(1, std::abs(static_cast<int64_t>(pageStep)));
    *known = true;
    switch (code) {
    case SB_LINEUP: next -= line; break;
    case SB_LINEDOWN: next += line; break;
    case SB_PAGEUP: next -= page; break;
    case SB_PAGEDOWN: next += page; break;
    case SB_TOP: next = lo; break;
    case SB_BOTTOM: next = hi; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: next = t->tracked; break;
    case NKTRACK_SB_DEFAULT: next = t->fallback; break;
    // Codes such as SB_ENDSCROLL move nothing. The current position is returned unclamped, and the
    // flag tells callers not to store it.
    default: *known = false; return t->position;
    }
    return static_cast<int32_t>(std::clamp(next, lo, hi));
}

LRESULT CALLBACK TrackbarProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tTRACKBAR* t = State(wnd);
    if (!t) {
        // Windows can send messages before WM_NCCREATE, and others after the record is gone; both
        // go to the default handler.
        if (msg != WM_NCCREATE)
            return DefWindowProcW(wnd, msg, wParam, lParam);
        t = new (std::nothrow) tTRACKBAR;
        // Returning FALSE from WM_NCCREATE makes the window's creation fail, so no bar exists
        // without its record.
        if (!t)
            return FALSE;
        SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(t));
        return DefWindowProcW(wnd, msg, wParam, lParam);
    }
    LRESULT answer = 0;
    if (RangeMessage(wnd, t, msg, wParam, lParam, &answer))
        return answer;
    switch (msg) {
    case WM_PAINT: Paint(wnd, t); return 0;
    // Claims the erase as done, since Paint covers the whole client area.
    case WM_ERASEBKGND: return 1;
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(wnd, nullptr, FALSE);
        return 0;
    // Without this a dialog would take the arrow keys to move between its controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: {
        if (t->dragging)
            return 0;
        if (GetFocus() != wnd && (GetWindowLongW(wnd, GWL_STYLE) & WS_TABSTOP))
            SetFocus(wnd);
        Press(wnd, t, GET_X_LPARAM(lParam));
        return 0;
    }
    case WM_LBUTTONDBLCLK:
        // With CS_DBLCLKS the second press arrives as this message instead of WM_LBUTTONDOWN, so
        // it resets the bar and starts no drag.
        Step(wnd, t, NKTRACK_SB_DEFAULT);
        return 0;
    case WM_MOUSEMOVE:
        if (t->dragging && GetCapture() == wnd)
            Track(wnd, t, GET_X_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == wnd)
            ReleaseCapture();  // WM_CAPTURECHANGED ends the drag
        // Does nothing if releasing the capture has already ended the drag; it covers the case
        // where the capture was lost beforehand.
        EndDrag(wnd, t);
        return 0;
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
        EndDrag(wnd, t);
        return 0;
    case WM_KEYDOWN:
        switch (wParam) {
        // The codes follow scroll bars, where "up" lowers the position. Left and Down therefore
        // send SB_LINEUP, and Page Up sends SB_PAGEDOWN to raise the value.
        case VK_LEFT: case VK_DOWN: Step(wnd, t, SB_LINEUP); return 0;
        case VK_RIGHT: case VK_UP: Step(wnd, t, SB_LINEDOWN); return 0;
        case VK_PRIOR: Step(wnd, t, SB_PAGEDOWN); return 0;
        case VK_NEXT: Step(wnd, t, SB_PAGEUP); return 0;
        case VK_HOME: Step(wnd, t, SB_TOP); return 0;
        case VK_END: Step(wnd, t, SB_BOTTOM); return 0;
        default: break;
        }
        break;
    case WM_MOUSEWHEEL:
        Wheel(wnd, t, GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    case WM_NCDESTROY:
        // Cleared before the delete, so any later message finds no record and goes to the default
        // handler.
        SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
        delete t;
        return DefWindowProcW(wnd, msg, wParam, lParam);
    default: break;
    }
    return DefWindowProcW(wnd, msg, wParam, lParam);
}

} // namespace

NKAPI int32_t NKCALL NkTrackbar_RegisterClass(void)
{
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof existing;
    // Makes repeated calls succeed without registering again.
    if (GetClassInfoExW(OwnModule(), NKTRACKBAR_CLASS, &existing))
        return 0;
    WNDCLASSEXW cls = {};
    cls.cbSize = sizeof cls;
    // CS_DBLCLKS is needed for the double click that restores the default, and CS_GLOBALCLASS lets
    // other modules in the process create the control.
    cls.style = CS_GLOBALCLASS | CS_DBLCLKS;
    cls.lpfnWndProc = TrackbarProc;
    cls.hInstance = OwnModule();
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.lpszClassName = NKTRACKBAR_CLASS;
    return RegisterClassExW(&cls) ? 0 : static_cast<int32_t>(0x80004005);
}

// Meant for the parent's scroll handler: it takes the bar from lParam, applies the code and
// returns the resulting position. Other messages and windows that are not trackbars return 0,
// which can also be a real position.
NKAPI int32_t NKCALL Trackbar_DefScrollProc(UINT msg, WPARAM wParam, LPARAM lParam, int32_t lineStep,
                                            int32_t pageStep)
{
    HWND wnd = reinterpret_cast<HWND>(lParam);
    tTRACKBAR* t = IsTrackbar(wnd) ? State(wnd) : nullptr;
    if ((msg != WM_HSCROLL && msg != WM_VSCROLL) || !t)
        return 0;
    bool known = false;
    const int32_t result = NextPosition(t, LOWORD(wParam), lineStep, pageStep, &known);
    // Only a known code that changes the position stores it and repaints.
    if (known && result != t->position) {
        t->position = result;
        InvalidateRect(wnd, nullptr, FALSE);
    }
    return result;
}

// ---- Without a window ----

namespace {

tTRACKBAR* InstState(tNKTRACKBARINST* inst)
{
    return inst ? static_cast<tTRACKBAR*>(inst->state) : nullptr;
}

bool Inside(const tTRACKBAR* t, LPARAM lParam)
{
    const POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return PtInRect(&t->rect, p) != FALSE;
}

} // namespace

NKAPI int32_t NKCALL TrackbarInst_Init(tNKTRACKBARINST* inst, uint32_t style, const RECT* rect, HWND window, uint32_t id,
                                       PFNNKTRACKBARSCROLL callback, void* user)
{
    if (!inst)
        return static_cast<int32_t>(0x80004003);
    // The old content is overwritten without being read, so the record need not be cleared
    // beforehand, but one still in use must go through TrackbarInst_Deinit first.
    inst->state = nullptr;
    tTRACKBAR* t = new (std::nothrow) tTRACKBAR;
    if (!t)
        return static_cast<int32_t>(0x8007000E);
    t->inst = inst;
    t->host = window;
    // The rectangle is copied, in the host's client coordinates; without one the bar stays empty
    // until TrackbarInst_Move.
    t->rect = rect ? *rect : RECT{};
    t->style = style;
    t->id = id;
    t->callback = callback;
    t->user = user;
    inst->state = t;
    return 0;
}

NKAPI void NKCALL TrackbarInst_Deinit(tNKTRACKBARINST* inst)
{
    tTRACKBAR* t = InstState(inst);
    if (!t)
        return;
    // Released while the state still exists, because the host gets WM_CAPTURECHANGED during this
    // call and may pass it on to this bar.
    if (t->dragging && t->host && GetCapture() == t->host)
        ReleaseCapture();
    delete t;
    inst->state = nullptr;
}

// For mouse and capture messages 1 means the bar used the message and 0 leaves it to the host.
// Range messages return their own value instead, so a 0 from those is an answer.
NKAPI LRESULT NKCALL TrackbarInst_Message(tNKTRACKBARINST* inst, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tTRACKBAR* t = InstState(inst);
    if (!t)
        return 0;
    LRESULT answer = 0;
    if (RangeMessage(nullptr, t, msg, wParam, lParam, &answer))
        return answer;
    switch (msg) {
    case WM_ENABLE:
        t->disabled = wParam == 0;
        if (t->disabled && t->dragging) {
            // Cleared before the capture is released, so the WM_CAPTURECHANGED that follows finds
            // no drag: disabling drops the drag without SB_THUMBPOSITION or SB_ENDSCROLL.
            t->dragging = false;
            if (t->host && GetCapture() == t->host)
                ReleaseCapture();
        }
        Redraw(nullptr, t);
        return 0;
    case WM_LBUTTONDOWN:
        if (t->disabled || t->dragging || !Inside(t, lParam))
            return 0;
        Press(nullptr, t, GET_X_LPARAM(lParam));
        return 1;
    case WM_LBUTTONDBLCLK:
        if (t->disabled || !Inside(t, lParam))
            return 0;
        Step(nullptr, t, NKTRACK_SB_DEFAULT);
        return 1;
    case WM_MOUSEMOVE:
        // Only the bar being dragged answers, so a host with several bars can offer the message to
        // each in turn.
        if (!t->dragging)
            return 0;
        Track(nullptr, t, GET_X_LPARAM(lParam));
        return 1;
    case WM_LBUTTONUP:
        if (!t->dragging)
            return 0;
        if (t->host && GetCapture() == t->host)
            ReleaseCapture();
        EndDrag(nullptr, t);
        return 1;
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
        if (!t->dragging)
            return 0;
        EndDrag(nullptr, t);
        return 1;
    // The pointer is not tested against the rectangle, so the host must decide which bar gets the
    // wheel.
    case WM_MOUSEWHEEL:
        if (t->disabled)
            return 0;
        Wheel(nullptr, t, GET_WHEEL_DELTA_WPARAM(wParam));
        return 1;
    default: return 0;
    }
}

NKAPI void NKCALL TrackbarInst_Draw(tNKTRACKBARINST* inst, HDC dc)
{
    tTRACKBAR* t = InstState(inst);
    // Draws directly into the given context without a bitmap of its own and never shows a focus
    // frame.
    if (t && dc && t->rect.right > t->rect.left && t->rect.bottom > t->rect.top)
        DrawBar(dc, t->rect, t, t->style, !t->disabled, false);
}

NKAPI void NKCALL TrackbarInst_DrawThumb(tNKTRACKBARINST* inst, HDC dc)
{
    tTRACKBAR* t = InstState(inst);
    if (t && dc && t->rect.right > t->rect.left && t->rect.bottom > t->rect.top)
        DrawThumb(dc, t->rect, t, !t->disabled);
}

NKAPI void NKCALL TrackbarInst_Move(tNKTRACKBARINST* inst, const RECT* rect)
{
    tTRACKBAR* t = InstState(inst);
    if (!t || !rect || EqualRect(&t->rect, rect))
        return;
    // Both the old and the new rectangle are invalidated, so the host repaints the place the bar
    // has left.
    Redraw(nullptr, t);
    t->rect = *rect;
    Redraw(nullptr, t);
}

NKAPI void NKCALL TrackbarInst_SetId(tNKTRACKBARINST* inst, uint32_t id)
{
    if (tTRACKBAR* t = InstState(inst))
        t->id = id;
}

NKAPI void NKCALL TrackbarInst_SetThumbImageList(tNKTRACKBARINST* inst, HIMAGELIST thumbs, HIMAGELIST masks)
{
    (void)masks;  // the thumbs carry their own masks
    tTRACKBAR* t = InstState(inst);
    if (!t || t->thumbs == thumbs)
        return;
    // Only the handle is kept and the bar never destroys it, so the list must outlive its use
    // here. The width of its images also becomes the thumb width, which changes the travel and the
    // detent distance.
    t->thumbs = thumbs;
    Redraw(nullptr, t);
}

NKAPI int32_t NKCALL TrackbarInst_DefScrollProc(tNKTRACKBARINST* inst, int code, int32_t thumbPosition, int32_t lineStep,
                                                int32_t pageStep)
{
    tTRACKBAR* t = InstState(inst);
    if (!t)
        return 0;
    // For thumb codes the caller's position replaces the tracked one, because NextPosition reads
    // it from there and clamps it to the range. The callback delivers that same value as its last
    // argument.
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION)
        t->tracked = thumbPosition;
    bool known = false;
    const int32_t result = NextPosition(t, code, lineStep, pageStep, &known);
    if (known && result != t->position) {
        t->position = result;
        Redraw(nullptr, t);
    }
    return result;
}
