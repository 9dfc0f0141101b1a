// The spinner control: range, position, a buddy edit box, and the press, repeat and drag gestures
// that it reports to its parent as WM_VSCROLL codes.
#include <windows.h>
#include <windowsx.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "nkspinner.h"

namespace {

// Runs the spinner window, which turns clicks, held presses, vertical drags and its buddy's arrow
// and page keys into scroll codes for the parent. The control does not move its own position when
// it steps: the parent works out the new value, for which Spinner_DefScrollProc is at hand, and
// sends it back as a message. A gesture is reported as NKSPIN_SB_BEGIN, step codes and
// SB_ENDSCROLL. The state hangs on the window from WM_NCCREATE to WM_NCDESTROY, and
// NkSpinner_RegisterClass has to run before such a window can be created.
enum : UINT_PTR { kRepeatTimer = 1, kBuddySubclass = 0x4E4B5350 };
enum : UINT { kFirstRepeatMs = 400, kRepeatMs = 60 };
// Pixels of vertical drag per step, and the move that turns a press into a drag.
constexpr int kDragPixelsPerStep = 4;
constexpr int kDragThreshold = 3;

enum tPART { PART_NONE = 0, PART_UP = 1, PART_DOWN = 2 };

struct tSPINNER {
    // The limits are stored as they come and do not bound the position here; Spinner_DefScrollProc
    // applies them, and swaps them when they are reversed.
    int32_t minimum = 0;
    int32_t maximum = 100;
    int32_t fallback = 0;   // the default position
    int32_t position = 0;
    HWND buddy = nullptr;
    int32_t param = 0;      // handed over with the buddy; the owner's meaning
    // Also tells whether a gesture is running: anything but PART_NONE means a press that EndSpin
    // still has to close.
    tPART pressed = PART_NONE;
    bool dragging = false;
    bool page = false;      // Shift was down at the press: page steps
    int pressY = 0;
    // Moves on in whole steps only, so leftover pixels count towards the next mouse move.
    int stepY = 0;          // where the last drag step was counted from
};

tSPINNER* State(HWND wnd)
{
    return reinterpret_cast<tSPINNER*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
}

HMODULE OwnModule()
{
    HMODULE module = nullptr;
    // The function's own address names the module, so a DLL gets its own handle and not the
    // program's. The reference count is left alone, and no FreeLibrary is owed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnModule), &module);
    return module;
}

// Scroll messages can also come from ordinary scroll bars, or carry no window at all; the class
// name tells whether the NKSPIN messages mean anything to the sender.
bool IsSpinner(HWND wnd)
{
    wchar_t name[32] = L"";
    return wnd && IsWindow(wnd) && GetClassNameW(wnd, name, 32) && lstrcmpiW(name, NKSPINNER_CLASS) == 0;
}

// Sent and not posted, so the parent has dealt with one step before the next is reported.
void Notify(HWND wnd, int code)
{
    if (HWND parent = GetParent(wnd))
        SendMessageW(parent, WM_VSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(wnd));
}

int StepCode(tPART part, bool page)
{
    if (part == PART_UP)
        return page ? SB_PAGEUP : SB_LINEUP;
    return page ? SB_PAGEDOWN : SB_LINEDOWN;
}

// Button up, loss of capture and cancel all come here, often two of them for one gesture; the test
// of pressed lets SB_ENDSCROLL out once. The state is cleared before the notice, so the parent's
// handler finds the spin already over.
void EndSpin(HWND wnd, tSPINNER* s)
{
    if (s->pressed == PART_NONE)
        return;
    KillTimer(wnd, kRepeatTimer);
    s->pressed = PART_NONE;
    s->dragging = false;
    InvalidateRect(wnd, nullptr, FALSE);
    Notify(wnd, SB_ENDSCROLL);
}

void Paint(HWND wnd, const tSPINNER* s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    RECT rc;
    GetClientRect(wnd, &rc);
    const int middle = (rc.top + rc.bottom) / 2;
    const UINT inactive = IsWindowEnabled(wnd) ? 0 : DFCS_INACTIVE;
    RECT up = {rc.left, rc.top, rc.right, middle};
    RECT down = {rc.left, middle, rc.right, rc.bottom};
    // While dragging neither arrow is drawn as pushed, since the direction then follows the mouse
    // and not the half that was pressed.
    const bool held = s->pressed != PART_NONE && !s->dragging;
    DrawFrameControl(dc, &up, DFC_SCROLL, DFCS_SCROLLUP | inactive | (held && s->pressed == PART_UP ? DFCS_PUSHED : 0));
    DrawFrameControl(dc, &down, DFC_SCROLL,
                     DFCS_SCROLLDOWN | inactive | (held && s->pressed == PART_DOWN ? DFCS_PUSHED : 0));
    EndPaint(wnd, &ps);
}

// The buddy edit box steps the spinner with the arrow and page keys.
LRESULT CALLBACK BuddyProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR spinnerWnd)
{
    if (msg == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_PRIOR || wParam == VK_NEXT)) {
        HWND spinner = reinterpret_cast<HWND>(spinnerWnd);
        if (IsWindowEnabled(spinner)) {
            const tPART part = wParam == VK_UP || wParam == VK_PRIOR ? PART_UP : PART_DOWN;
            // Each WM_KEYDOWN is a whole gesture of its own, so a key held down gives begin, step
            // and end for every repeat.
            Notify(spinner, NKSPIN_SB_BEGIN);
            Notify(spinner, StepCode(part, wParam == VK_PRIOR || wParam == VK_NEXT));
            Notify(spinner, SB_ENDSCROLL);
        }
        // The key is swallowed even when the spinner is disabled, so it does not move the caret.
        return 0;
    }
    // Without this flag a dialog would use the arrow keys to move the focus.
    if (msg == WM_GETDLGCODE)
        return DefSubclassProc(edit, msg, wParam, lParam) | DLGC_WANTARROWS;
    if (msg == WM_NCDESTROY)
        RemoveWindowSubclass(edit, BuddyProc, kBuddySubclass);
    return DefSubclassProc(edit, msg, wParam, lParam);
}

void SetBuddy(HWND wnd, tSPINNER* s, HWND buddy, int32_t param)
{
    // The old buddy may have been destroyed in the meantime, hence the IsWindow test.
    if (s->buddy && IsWindow(s->buddy))
        RemoveWindowSubclass(s->buddy, BuddyProc, kBuddySubclass);
    s->buddy = buddy && IsWindow(buddy) ? buddy : nullptr;
    s->param = param;
    if (s->buddy)
        SetWindowSubclass(s->buddy, BuddyProc, kBuddySubclass, reinterpret_cast<DWORD_PTR>(wnd));
}

LRESULT CALLBACK SpinnerProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tSPINNER* s = State(wnd);
    if (!s) {
        if (msg != WM_NCCREATE)
            return DefWindowProcW(wnd, msg, wParam, lParam);
        s = new (std::nothrow) tSPINNER;
        // FALSE from WM_NCCREATE makes the creation of the window fail.
        if (!s)
            return FALSE;
        SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
        return DefWindowProcW(wnd, msg, wParam, lParam);
    }
    switch (msg) {
    case NKSPIN_SETMIN: s->minimum = static_cast<int32_t>(lParam); return 0;
    case NKSPIN_SETMAX: s->maximum = static_cast<int32_t>(lParam); return 0;
    case NKSPIN_SETDEFAULT: s->fallback = static_cast<int32_t>(lParam); return 0;
    case NKSPIN_SETPOS:
        s->position = static_cast<int32_t>(lParam);
        if (wParam == 1)
            InvalidateRect(wnd, nullptr, FALSE);
        return 0;
    case NKSPIN_GETPOS: return s->position;
    case NKSPIN_GETMIN: return s->minimum;
    case NKSPIN_GETMAX: return s->maximum;
    case NKSPIN_GETDEFAULT: return s->fallback;
    case NKSPIN_SETBUDDY: SetBuddy(wnd, s, reinterpret_cast<HWND>(wParam), static_cast<int32_t>(lParam)); return 0;
    case NKSPIN_GETBUDDY: return reinterpret_cast<LRESULT>(s->buddy);
    case WM_PAINT: Paint(wnd, s); return 0;
    // Paint covers the whole client area, so erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_ENABLE: InvalidateRect(wnd, nullptr, FALSE); return 0;
    case WM_LBUTTONDOWN:
    // With CS_DBLCLKS the second of two quick clicks arrives as a double click; it has to count as
    // a press too, or fast clicking would lose steps.
    case WM_LBUTTONDBLCLK: {
        if (s->pressed != PART_NONE)
            return 0;
        RECT rc;
        GetClientRect(wnd, &rc);
        const int y = GET_Y_LPARAM(lParam);
        // In a client area 20 high, y 0 to 9 is the up arrow and 10 to 19 the down arrow.
        s->pressed = y < (rc.top + rc.bottom) / 2 ? PART_UP : PART_DOWN;
        s->page = (wParam & MK_SHIFT) != 0;
        s->dragging = false;
        s->pressY = s->stepY = y;
        if (s->buddy && GetFocus() != s->buddy)
            SetFocus(s->buddy);
        SetCapture(wnd);
        InvalidateRect(wnd, nullptr, FALSE);
        Notify(wnd, NKSPIN_SB_BEGIN);
        Notify(wnd, StepCode(s->pressed, s->page));
        SetTimer(wnd, kRepeatTimer, kFirstRepeatMs, nullptr);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kRepeatTimer) {
            if (s->pressed != PART_NONE && !s->dragging) {
                // Setting the same timer id again replaces the long first wait with the short
                // repeat period.
                SetTimer(wnd, kRepeatTimer, kRepeatMs, nullptr);
                Notify(wnd, StepCode(s->pressed, s->page));
            } else {
                KillTimer(wnd, kRepeatTimer);
            }
        }
        return 0;
    case WM_MOUSEMOVE: {
        if (s->pressed == PART_NONE || GetCapture() != wnd)
            return 0;
        const int y = GET_Y_LPARAM(lParam);
        if (!s->dragging) {
            if (std::abs(y - s->pressY) < kDragThreshold)
                return 0;
            // A drag: no more repeats; each few pixels up or down is one step.
            s->dragging = true;
            KillTimer(wnd, kRepeatTimer);
            s->stepY = s->pressY;
            InvalidateRect(wnd, nullptr, FALSE);
        }
        // Pressed at 50 with the pointer now at 41, stepY goes 50, 46, 42: two steps up, and one
        // pixel is left over.
        while (s->stepY - y >= kDragPixelsPerStep) {
            s->stepY -= kDragPixelsPerStep;
            Notify(wnd, StepCode(PART_UP, s->page));
        }
        while (y - s->stepY >= kDragPixelsPerStep) {
            s->stepY += kDragPixelsPerStep;
            Notify(wnd, StepCode(PART_DOWN, s->page));
        }
        return 0;
    }
    case WM_LBUTTONUP:
        if (GetCapture() == wnd)
            ReleaseCapture();  // WM_CAPTURECHANGED ends the spin
        // Does nothing when the release above has ended the spin; it matters when the capture was
        // already gone.
        EndSpin(wnd, s);
        return 0;
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
        EndSpin(wnd, s);
        return 0;
    case WM_SETCURSOR:
        if (s->dragging) {
            SetCursor(LoadCursorW(nullptr, IDC_SIZENS));
            return TRUE;
        }
        break;
    case WM_NCDESTROY:
        // The buddy's subclass holds this window's handle, so it has to go first. The slot is
        // cleared before the delete so that later messages take the path without state.
        SetBuddy(wnd, s, nullptr, 0);
        SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
        delete s;
        return DefWindowProcW(wnd, msg, wParam, lParam);
    default: break;
    }
    return DefWindowProcW(wnd, msg, wParam, lParam);
}

} // namespace

NKAPI int32_t NKCALL NkSpinner_RegisterClass(void)
{
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof existing;
    // A second call finds the class and reports success without registering again.
    if (GetClassInfoExW(OwnModule(), NKSPINNER_CLASS, &existing))
        return 0;
    WNDCLASSEXW cls = {};
    cls.cbSize = sizeof cls;
    cls.style = CS_GLOBALCLASS | CS_DBLCLKS;
    cls.lpfnWndProc = SpinnerProc;
    cls.hInstance = OwnModule();
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.lpszClassName = NKSPINNER_CLASS;
    return RegisterClassExW(&cls) ? 0 : static_cast<int32_t>(0x80004005);
}

// Only computes: the caller has to store the result. Up adds and down subtracts, the reverse of an
// ordinary scroll bar's usual direction.
NKAPI int32_t NKCALL Spinner_DefScrollProc(UINT msg, WPARAM wParam, LPARAM lParam, int32_t smallStep,
                                           int32_t largeStep, int32_t position)
{
    if (msg != WM_VSCROLL && msg != WM_HSCROLL)
        return position;
    HWND spinner = reinterpret_cast<HWND>(lParam);
    int64_t lo = INT32_MIN, hi = INT32_MAX;
    if (IsSpinner(spinner)) {
        lo = static_cast<int32_t>(SendMessageW(spinner, NKSPIN_GETMIN, 0, 0));
        hi = static_cast<int32_t>(SendMessageW(spinner, NKSPIN_GETMAX, 0, 0));
        if (hi < lo)
            std::swap(lo, hi);
    }
    // Kept in 64 bits so that a step near the int32_t limits is clamped and does not wrap. In a
    // range of 0 to 100, 98 plus a large step of 10 is 108 and comes back as 100.
    int64_t next = position;
    switch (LOWORD(wParam)) {
    case SB_LINEUP: next += smallStep; break;
    case SB_LINEDOWN: next -= smallStep; break;
    case SB_PAGEUP: next += largeStep; break;
    case SB_PAGEDOWN: next -= largeStep; break;
    case SB_TOP: next = hi; break;
    case SB_BOTTOM: next = lo; break;
    // SB_ENDSCROLL and other codes that are no step leave the value alone, unclamped.
    default: return position;
    }
    return static_cast<int32_t>(std::clamp(next, lo, hi));
}
