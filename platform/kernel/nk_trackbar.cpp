// The trackbar control: range, position, default mark, the drag of its thumb and the keys and wheel
// that step it, reported to its parent as WM_HSCROLL codes.
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "nktrackbar.h"

namespace {

// Thumb size and the groove's height, in pixels.
constexpr int kThumbWidth = 9;
constexpr int kGrooveHeight = 4;

struct tTRACKBAR {
    int32_t minimum = 0;
    int32_t maximum = 100;
    int32_t fallback = 0;  // the default position
    int32_t position = 0;
    int32_t tracked = 0;   // where the drag has taken the thumb
    bool dragging = false;
    int grabOffset = 0;    // pointer x less the thumb's centre at the press
    int wheel = 0;         // the wheel's remainder
};

tTRACKBAR* State(HWND wnd)
{
    return reinterpret_cast<tTRACKBAR*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
}

HMODULE OwnModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnModule), &module);
    return module;
}

bool IsTrackbar(HWND wnd)
{
    wchar_t name[32] = L"";
    return wnd && IsWindow(wnd) && GetClassNameW(wnd, name, 32) && lstrcmpiW(name, NKTRACKBAR_CLASS) == 0;
}

void Notify(HWND wnd, int code)
{
    if (HWND parent = GetParent(wnd))
        SendMessageW(parent, WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(wnd));
}

int32_t Low(const tTRACKBAR* t)
{
    return std::min(t->minimum, t->maximum);
}

int32_t High(const tTRACKBAR* t)
{
    return std::max(t->minimum, t->maximum);
}

// The span the thumb's centre travels: the client less half a thumb at each end.
void Travel(HWND wnd, int* left, int* right)
{
    RECT rc;
    GetClientRect(wnd, &rc);
    *left = rc.left + kThumbWidth / 2 + 1;
    *right = std::max(*left, static_cast<int>(rc.right) - kThumbWidth / 2 - 2);
}

int XOfPosition(HWND wnd, const tTRACKBAR* t, int32_t position)
{
    int left, right;
    Travel(wnd, &left, &right);
    const int64_t span = static_cast<int64_t>(High(t)) - Low(t);
    if (span <= 0)
        return left;
    const int64_t offset = std::clamp<int64_t>(static_cast<int64_t>(position) - Low(t), 0, span);
    return left + static_cast<int>((offset * (right - left) + span / 2) / span);
}

int32_t PositionOfX(HWND wnd, const tTRACKBAR* t, int x)
{
    int left, right;
    Travel(wnd, &left, &right);
    const int64_t span = static_cast<int64_t>(High(t)) - Low(t);
    if (span <= 0 || right <= left)
        return Low(t);
    const int64_t along = std::clamp(x, left, right) - left;
    return static_cast<int32_t>(Low(t) + (along * span + (right - left) / 2) / (right - left));
}

RECT ThumbRect(HWND wnd, const tTRACKBAR* t, int32_t position)
{
    RECT rc;
    GetClientRect(wnd, &rc);
    const int x = XOfPosition(wnd, t, position);
    return RECT{x - kThumbWidth / 2, rc.top + 1, x - kThumbWidth / 2 + kThumbWidth, rc.bottom - 1};
}

void Paint(HWND wnd, const tTRACKBAR* t)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    RECT rc;
    GetClientRect(wnd, &rc);
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bitmap = mem ? CreateCompatibleBitmap(dc, std::max(1L, rc.right), std::max(1L, rc.bottom)) : nullptr;
    HDC target = bitmap ? mem : dc;
    HGDIOBJ old = bitmap ? SelectObject(mem, bitmap) : nullptr;
    FillRect(target, &rc, GetSysColorBrush(COLOR_BTNFACE));
    const bool enabled = IsWindowEnabled(wnd) != FALSE;
    int left, right;
    Travel(wnd, &left, &right);
    const int middle = (rc.top + rc.bottom) / 2;
    RECT groove = {left - 2, middle - kGrooveHeight / 2, right + 3, middle - kGrooveHeight / 2 + kGrooveHeight};
    DrawEdge(target, &groove, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
    // The default mark: a tick above and below the groove.
    const int mark = XOfPosition(wnd, t, t->fallback);
    if (GetWindowLongW(wnd, GWL_STYLE) & NKTRACKBAR_FILLED) {
        const int at = XOfPosition(wnd, t, t->dragging ? t->tracked : t->position);
        RECT fill = {std::min(mark, at), groove.top + 1, std::max(mark, at) + 1, groove.bottom - 1};
        FillRect(target, &fill, GetSysColorBrush(enabled ? COLOR_HIGHLIGHT : COLOR_GRAYTEXT));
    }
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    HGDIOBJ oldPen = SelectObject(target, pen);
    MoveToEx(target, mark, rc.top, nullptr);
    LineTo(target, mark, groove.top - 1);
    MoveToEx(target, mark, groove.bottom + 1, nullptr);
    LineTo(target, mark, rc.bottom);
    SelectObject(target, oldPen);
    DeleteObject(pen);
    RECT thumb = ThumbRect(wnd, t, t->dragging ? t->tracked : t->position);
    DrawFrameControl(target, &thumb, DFC_BUTTON,
                     DFCS_BUTTONPUSH | (t->dragging ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE));
    if (GetFocus() == wnd) {
        RECT focus = rc;
        DrawFocusRect(target, &focus);
    }
    if (bitmap) {
        BitBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteObject(bitmap);
    }
    if (mem)
        DeleteDC(mem);
    EndPaint(wnd, &ps);
}

void Track(HWND wnd, tTRACKBAR* t, int x)
{
    const int32_t at = PositionOfX(wnd, t, x - t->grabOffset);
    if (at == t->tracked)
        return;
    t->tracked = at;
    InvalidateRect(wnd, nullptr, FALSE);
    Notify(wnd, SB_THUMBTRACK);
}

void EndDrag(HWND wnd, tTRACKBAR* t)
{
    if (!t->dragging)
        return;
    t->dragging = false;
    InvalidateRect(wnd, nullptr, FALSE);
    Notify(wnd, SB_THUMBPOSITION);
    Notify(wnd, SB_ENDSCROLL);
}

// One key or wheel step: its code framed by the start and the end of a gesture.
void Step(HWND wnd, int code)
{
    Notify(wnd, NKTRACK_SB_BEGIN);
    Notify(wnd, code);
    Notify(wnd, SB_ENDSCROLL);
}

LRESULT CALLBACK TrackbarProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tTRACKBAR* t = State(wnd);
    if (!t) {
        if (msg != WM_NCCREATE)
            return DefWindowProcW(wnd, msg, wParam, lParam);
        t = new (std::nothrow) tTRACKBAR;
        if (!t)
            return FALSE;
        SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(t));
        return DefWindowProcW(wnd, msg, wParam, lParam);
    }
    switch (msg) {
    case NKTRACK_SETMIN: t->minimum = static_cast<int32_t>(lParam); InvalidateRect(wnd, nullptr, FALSE); return 0;
    case NKTRACK_SETMAX: t->maximum = static_cast<int32_t>(lParam); InvalidateRect(wnd, nullptr, FALSE); return 0;
    case NKTRACK_SETDEFAULT: t->fallback = static_cast<int32_t>(lParam); InvalidateRect(wnd, nullptr, FALSE); return 0;
    case NKTRACK_SETPOS:
        t->position = static_cast<int32_t>(lParam);
        if (!t->dragging)
            t->tracked = t->position;
        if (wParam == 1)
            InvalidateRect(wnd, nullptr, FALSE);
        return 0;
    case NKTRACK_GETPOS: return t->position;
    case NKTRACK_GETMIN: return t->minimum;
    case NKTRACK_GETMAX: return t->maximum;
    case NKTRACK_GETDEFAULT: return t->fallback;
    case NKTRACK_GETTRACKPOS: return t->tracked;
    case WM_PAINT: Paint(wnd, t); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(wnd, nullptr, FALSE);
        return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: {
        if (t->dragging)
            return 0;
        if (GetFocus() != wnd && (GetWindowLongW(wnd, GWL_STYLE) & WS_TABSTOP))
            SetFocus(wnd);
        const int x = GET_X_LPARAM(lParam);
        const RECT thumb = ThumbRect(wnd, t, t->position);
        // Grabbed by the thumb it keeps its place under the pointer; elsewhere it jumps there.
        t->grabOffset = x >= thumb.left && x < thumb.right ? x - XOfPosition(wnd, t, t->position) : 0;
        t->tracked = t->position;
        t->dragging = true;
        SetCapture(wnd);
        Notify(wnd, NKTRACK_SB_BEGIN);
        Track(wnd, t, x);
        InvalidateRect(wnd, nullptr, FALSE);
        return 0;
    }
    case WM_LBUTTONDBLCLK:
        Step(wnd, NKTRACK_SB_DEFAULT);
        return 0;
    case WM_MOUSEMOVE:
        if (t->dragging && GetCapture() == wnd)
            Track(wnd, t, GET_X_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == wnd)
            ReleaseCapture();  // WM_CAPTURECHANGED ends the drag
        EndDrag(wnd, t);
        return 0;
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
        EndDrag(wnd, t);
        return 0;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_LEFT: case VK_DOWN: Step(wnd, SB_LINEUP); return 0;
        case VK_RIGHT: case VK_UP: Step(wnd, SB_LINEDOWN); return 0;
        case VK_PRIOR: Step(wnd, SB_PAGEDOWN); return 0;
        case VK_NEXT: Step(wnd, SB_PAGEUP); return 0;
        case VK_HOME: Step(wnd, SB_TOP); return 0;
        case VK_END: Step(wnd, SB_BOTTOM); return 0;
        default: break;
        }
        break;
    case WM_MOUSEWHEEL: {
        t->wheel += GET_WHEEL_DELTA_WPARAM(wParam);
        while (t->wheel >= WHEEL_DELTA) {
            t->wheel -= WHEEL_DELTA;
            Step(wnd, SB_LINEDOWN);
        }
        while (t->wheel <= -WHEEL_DELTA) {
            t->wheel += WHEEL_DELTA;
            Step(wnd, SB_LINEUP);
        }
        return 0;
    }
    case WM_NCDESTROY:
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
    if (GetClassInfoExW(OwnModule(), NKTRACKBAR_CLASS, &existing))
        return 0;
    WNDCLASSEXW cls = {};
    cls.cbSize = sizeof cls;
    cls.style = CS_GLOBALCLASS | CS_DBLCLKS;
    cls.lpfnWndProc = TrackbarProc;
    cls.hInstance = OwnModule();
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.lpszClassName = NKTRACKBAR_CLASS;
    return RegisterClassExW(&cls) ? 0 : static_cast<int32_t>(0x80004005);
}

NKAPI int32_t NKCALL Trackbar_DefScrollProc(UINT msg, WPARAM wParam, LPARAM lParam, int32_t lineStep,
                                            int32_t pageStep)
{
    HWND wnd = reinterpret_cast<HWND>(lParam);
    tTRACKBAR* t = IsTrackbar(wnd) ? State(wnd) : nullptr;
    if ((msg != WM_HSCROLL && msg != WM_VSCROLL) || !t)
        return 0;
    const int64_t lo = Low(t), hi = High(t);
    int64_t next = t->position;
    const int64_t line = std::max<int64_t>(1, std::abs(static_cast<int64_t>(lineStep)));
    const int64_t page = std::max<int64_t>(1, std::abs(static_cast<int64_t>(pageStep)));
    switch (LOWORD(wParam)) {
    case SB_LINEUP: next -= line; break;
    case SB_LINEDOWN: next += line; break;
    case SB_PAGEUP: next -= page; break;
    case SB_PAGEDOWN: next += page; break;
    case SB_TOP: next = lo; break;
    case SB_BOTTOM: next = hi; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: next = t->tracked; break;
    case NKTRACK_SB_DEFAULT: next = t->fallback; break;
    default: return t->position;
    }
    const int32_t result = static_cast<int32_t>(std::clamp(next, lo, hi));
    if (result != t->position) {
        t->position = result;
        InvalidateRect(wnd, nullptr, FALSE);
    }
    return result;
}
