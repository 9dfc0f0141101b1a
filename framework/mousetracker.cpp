// The mouse tracker: one window's mouse messages as presses, drags, releases, double clicks, hover,
// context menus and wheel turns.
#include "framework/mousetracker.h"

#include <windowsx.h>

#include "framework/helpers.h"
#include "framework/nkapp.h"

namespace {

// A move that stays within this square around the press point is no drag yet.
constexpr int kDragLeftUp = 2;
// With the press at x = 100, positions 98 to 101 are still a press; 97 or 102 starts the drag. The
// same holds for y.
constexpr int kDragRightDown = 1;

// Ties the three messages of one button to its bit in the tracker's mode, so that client and
// non-client messages can share the same lookups.
struct tBUTTONMSG {
    UINT down;
    UINT up;
    UINT dblclk;
    uint32_t bit;
};

// The extra buttons are absent because both of them use the same messages and differ only in
// wParam.
const tBUTTONMSG kClientButtons[] = {
    {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, NKMT_LBUTTON},
    {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, NKMT_MBUTTON},
    {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, NKMT_RBUTTON},
};
const tBUTTONMSG kNcButtons[] = {
    {WM_NCLBUTTONDOWN, WM_NCLBUTTONUP, WM_NCLBUTTONDBLCLK, NKMT_LBUTTON},
    {WM_NCMBUTTONDOWN, WM_NCMBUTTONUP, WM_NCMBUTTONDBLCLK, NKMT_MBUTTON},
    {WM_NCRBUTTONDOWN, WM_NCRBUTTONUP, WM_NCRBUTTONDBLCLK, NKMT_RBUTTON},
};

// The button bit of a client message (the extra buttons by the high word of wParam), 0 for none.
uint32_t ClientButtonOf(UINT msg, WPARAM wParam)
{
    if (msg == WM_XBUTTONDOWN || msg == WM_XBUTTONUP || msg == WM_XBUTTONDBLCLK)
        return HIWORD(wParam) == XBUTTON1 ? uint32_t(NKMT_XBUTTON1) : HIWORD(wParam) == XBUTTON2 ? uint32_t(NKMT_XBUTTON2) : 0u;
    for (const tBUTTONMSG& b : kClientButtons)
        if (msg == b.down || msg == b.up || msg == b.dblclk)
            return b.bit;
    return 0;
}

uint32_t NcButtonOf(UINT msg)
{
    for (const tBUTTONMSG& b : kNcButtons)
        if (msg == b.down || msg == b.up || msg == b.dblclk)
            return b.bit;
    return 0;
}

// The non-client message of a button's release (an operation begun outside the client area ends
// with a client release while the window holds the capture).
UINT NcUpOf(uint32_t bit)
{
    for (const tBUTTONMSG& b : kNcButtons)
        if (b.bit == bit)
            return b.up;
    return WM_NCLBUTTONUP;
}

// The mode of a button-down answer.
uint32_t ActionOf(int type)
{
    // Answers not listed here start no operation, just as an ignored press does.
    switch (type) {
    case NKMT_MAYDRAG: return NKMT_PRESSED;
    case NKMT_DRAGATONCE: return NKMT_DRAGGING;
    case NKMT_NODRAGPRESS: return NKMT_NODRAG;
    default: return 0;
    }
}

// Window coordinates count from the outer corner of the frame. If the client area begins 8 pixels
// right of it and 30 below, client point (0, 0) becomes (8, 30).
POINT ClientToWindowPoint(HWND wnd, POINT client)
{
    POINT screen = client;
    ClientToScreen(wnd, &screen);
    RECT w = {};
    GetWindowRect(wnd, &w);
    return {screen.x - w.left, screen.y - w.top};
}

POINT ScreenToWindowPoint(HWND wnd, POINT screen)
{
    RECT w = {};
    GetWindowRect(wnd, &w);
    return {screen.x - w.left, screen.y - w.top};
}

bool IsRunning(const CNkMouseTracker* t)
{
    return (t->m_dwMode & NKMT_ACTIONMASK) != 0;
}

// Gives back what an operation holds: the application's capture filter (when it is ours) and the
// mouse capture.
void ReleaseHold(CNkMouseTracker* t, HWND wnd)
{
    if (g_NkApp && g_NkApp->GetCaptureFilter() == t)
        g_NkApp->ClearCaptureFilter();
    if (GetCapture() == wnd) {
        // ReleaseCapture sends WM_CAPTURECHANGED before it returns. The flag keeps the message
        // handler from taking that for a lost capture and cancelling the operation a second time.
        t->m_bReleasing = 1;
        ReleaseCapture();
        t->m_bReleasing = 0;
    }
}

// The cursor for the hit code, set only when it differs from the present one.
void ApplyCursor(CNkMouseTracker* t, HWND wnd)
{
    // The arrow is forced while a context menu handler runs, whatever the hit code says. A null
    // cursor from GetCursorFor leaves the present one in place.
    HCURSOR cursor = t->m_bInContextMenu ? Wnd_SystemCursor(IDC_ARROW) : t->GetCursorFor(wnd, t->m_nHitCode);
    if (cursor && cursor != GetCursor())
        SetCursor(cursor);
}

// While the window holds the capture the system sends no WM_SETCURSOR: the tracker sends one.
void SynthesizeSetCursor(CNkMouseTracker* t, HWND wnd)
{
    if (t->m_dwFlags & NKMT_KEEPCURSOR)
        return;
    DWORD pos = GetMessagePos();
    // Asking the window itself sends the hit test through the tracker again, so m_nHitCode is up
    // to date when WM_SETCURSOR picks the cursor. The position is that of the message being
    // handled, in screen coordinates.
    LRESULT hit = SendMessageW(wnd, WM_NCHITTEST, 0, static_cast<LPARAM>(pos));
    SendMessageW(wnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(LOWORD(hit), WM_MOUSEMOVE));
}

// A refused drag: the tracker goes idle and the cancel operation runs once.
void RefuseDrag(CNkMouseTracker* t, HWND wnd)
{
    ReleaseHold(t, wnd);
    // OnCancel finds the tracker idle here, unlike in CNkMouseTracker_Cancel, where the mode is
    // cleared after the call.
    t->m_dwMode = 0;
    t->OnCancel(wnd);
}

// On false the operation is already over and cleaned up, so the caller must stop without capturing
// the mouse or reporting a move.
bool AskBeginDrag(CNkMouseTracker* t, HWND wnd, int x, int y, WPARAM keys)
{
    if (t->OnBeginDrag(wnd, x, y, keys, t->m_dwMode))
        return true;
    RefuseDrag(t, wnd);
    return false;
}

// ---- Press ----

// Starts an operation from a button-down answer; false leaves the message unhandled.
bool BeginOperation(CNkMouseTracker* t, HWND wnd, int type, uint32_t bit, uint32_t nc, int x, int y, WPARAM keys)
{
    uint32_t action = ActionOf(type);
    if (!action || !bit)
        return false;
    // Set before OnBeginDrag is asked, which receives the mode as an argument and may refuse.
    t->m_dwMode = bit | nc | action;
    // A refused drag still returns true: the press was handled, even though no operation is left.
    if (action == NKMT_DRAGGING && !AskBeginDrag(t, wnd, x, y, keys))
        return true;
    if (t->m_dwFlags & NKMT_CAPTURE)
        SetCapture(wnd);
    SynthesizeSetCursor(t, wnd);
    return true;
}

int OnClientPress(CNkMouseTracker* t, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A second button pressed during an operation is swallowed; neither the press point nor the
    // mode changes.
    if (IsRunning(t))
        return 1;
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    // The press point stays fixed as the origin of the drag threshold, while the last point
    // follows the mouse.
    t->m_ptPress = t->m_ptLast = {x, y};
    if (t->m_dwFlags & NKMT_FOCUSONPRESS)
        SetFocus(wnd);
    // The low word holds the key flags; the high word of an extra button's message is the button
    // number and is dropped.
    const WPARAM keys = LOWORD(wParam);
    int type = t->OnButtonDown(wnd, msg, x, y, keys);
    return BeginOperation(t, wnd, type, ClientButtonOf(msg, wParam), 0, x, y, keys) ? 1 : 0;
}

int OnNcPress(CNkMouseTracker* t, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (IsRunning(t))
        return 1;
    // Non-client messages carry screen coordinates, and the whole operation is then tracked in
    // window coordinates.
    POINT at = ScreenToWindowPoint(wnd, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    t->m_ptPress = t->m_ptLast = at;
    if (t->m_dwFlags & NKMT_FOCUSONPRESS)
        SetFocus(wnd);
    // For a non-client message wParam is the hit-test code, not key flags, and it is passed on
    // whole.
    int type = t->OnNcButtonDown(wnd, msg, at.x, at.y, wParam);
    return BeginOperation(t, wnd, type, NcButtonOf(msg), NKMT_NCOPERATION, at.x, at.y, wParam) ? 1 : 0;
}

// ---- Move ----

int OnMove(CNkMouseTracker* t, HWND wnd, WPARAM wParam, LPARAM lParam)
{
    POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const bool nc = (t->m_dwMode & NKMT_NCOPERATION) != 0;
    // An operation begun in the frame still gets its moves as client messages, so they are
    // converted to match the press point.
    if (nc)
        at = ClientToWindowPoint(wnd, at);
    t->m_ptLast = at;
    if (IsRunning(t))
        SynthesizeSetCursor(t, wnd);
    const WPARAM keys = LOWORD(wParam);
    if ((t->m_dwMode & NKMT_ACTIONMASK) == NKMT_PRESSED) {
        const int dx = at.x - t->m_ptPress.x, dy = at.y - t->m_ptPress.y;
        // A move inside the square is handled but not reported, so a shaky click does not look
        // like a drag.
        if (dx >= -kDragLeftUp && dx <= kDragRightDown && dy >= -kDragLeftUp && dy <= kDragRightDown)
            return 1;
        // The change lasts: moving back to the press point does not turn the drag into a press
        // again.
        t->m_dwMode = (t->m_dwMode & ~NKMT_ACTIONMASK) | NKMT_DRAGGING;
        // After a yes the same message goes on as the first move of the drag; after a no the
        // tracker is idle and no move is reported.
        if (!AskBeginDrag(t, wnd, at.x, at.y, keys))
            return 1;
    }
    // Moves without any operation arrive here too, which is how a derived tracker sees hovering;
    // the mode tells it which case it has.
    if (nc)
        t->OnNcMouseMove(wnd, at.x, at.y, keys, t->m_dwMode);
    else
        t->OnMouseMove(wnd, at.x, at.y, keys, t->m_dwMode);
    return 1;
}

// ---- Release ----

int OnRelease(CNkMouseTracker* t, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, bool ncMessage)
{
    const uint32_t bit = ncMessage ? NcButtonOf(msg) : ClientButtonOf(msg, wParam);
    // Only the button that began the operation can end it; the release of another one is
    // swallowed.
    if (!IsRunning(t) || !(t->m_dwMode & bit))
        return 1;
    POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const bool ncOperation = (t->m_dwMode & NKMT_NCOPERATION) != 0;
    // The point is brought into the coordinates of the operation: screen to window for a
    // non-client message, client to window when a frame operation ends with a client release.
    if (ncMessage)
        at = ScreenToWindowPoint(wnd, at);
    else if (ncOperation)
        at = ClientToWindowPoint(wnd, at);
    t->m_ptLast = at;
    // Kept for the release handlers, which need to know whether a press or a drag has ended after
    // the tracker itself is idle.
    const uint32_t mode = t->m_dwMode;
    // The mode goes first: the capture change that ReleaseCapture sends finds the tracker idle.
    t->m_dwMode = 0;
    ReleaseHold(t, wnd);
    const WPARAM keys = ncMessage ? wParam : LOWORD(wParam);
    // The kind of operation decides which handler runs, not the message. A left-button operation
    // begun in the frame reports WM_NCLBUTTONUP even when WM_LBUTTONUP ended it.
    if (ncOperation)
        t->OnNcButtonUp(wnd, ncMessage ? msg : NcUpOf(bit), at.x, at.y, keys, mode);
    else
        t->OnButtonUp(wnd, msg, at.x, at.y, keys, mode);
    return 1;
}

// ---- Double clicks ----

UINT ClientDownOf(UINT dblclk)
{
    // Finds the press message that a double click is replayed as. The extra buttons are told apart
    // later from the unchanged wParam.
    if (dblclk == WM_XBUTTONDBLCLK)
        return WM_XBUTTONDOWN;
    for (const tBUTTONMSG& b : kClientButtons)
        if (b.dblclk == dblclk)
            return b.down;
    return WM_LBUTTONDOWN;
}

int OnClientDoubleClick(CNkMouseTracker* t, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const UINT down = ClientDownOf(msg);
    // The second click then starts an ordinary operation, so it can become a drag and
    // OnDoubleClick is not asked.
    if (t->m_dwFlags & NKMT_DBLCLKASPRESS)
        return OnClientPress(t, wnd, down, wParam, lParam);
    if (IsRunning(t))
        return 1;
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    t->m_ptLast = {x, y};
    t->m_dwMode = ClientButtonOf(msg, wParam) | NKMT_DBLCLK;
    int handled = t->OnDoubleClick(wnd, msg, x, y, LOWORD(wParam));
    // Cleared before the fallback below, so that a double click nobody wanted starts as a fresh
    // press.
    t->m_dwMode = 0;
    if (!handled)
        return OnClientPress(t, wnd, down, wParam, lParam);
    return 1;
}

int OnNcDoubleClick(CNkMouseTracker* t, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Left unhandled here, so the window's default processing gets the frame's double click.
    if (t->m_dwFlags & NKMT_DBLCLKASPRESS)
        return 0;
    if (IsRunning(t))
        return 1;
    POINT at = ScreenToWindowPoint(wnd, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    t->m_ptLast = at;
    t->m_dwMode = NcButtonOf(msg) | NKMT_NCOPERATION | NKMT_DBLCLK;
    t->OnNcDoubleClick(wnd, msg, at.x, at.y, wParam);
    t->m_dwMode = 0;
    return 1;
}

// ---- The rest ----

int OnHitTest(CNkMouseTracker* t, HWND wnd, LPARAM lParam, LRESULT* result)
{
    POINT screen = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    POINT client = screen;
    ScreenToClient(wnd, &client);
    RECT area = {};
    GetClientRect(wnd, &area);
    if ((t->m_dwFlags & NKMT_NONCLIENT) && !PtInRect(&area, client)) {
        POINT at = ScreenToWindowPoint(wnd, screen);
        LRESULT answer = 0;
        // Starts from the present code, so an override that does not set it keeps the old one.
        int hit = t->m_nHitCode;
        if (t->OnNcHitTest(wnd, at.x, at.y, &answer, &hit)) {
            t->m_nHitCode = hit;
            *result = answer;
            return 1;
        }
    }
    // During an operation with NKMT_KEEPCURSOR the code stays frozen, and the cursor chosen from
    // it does too.
    if (!IsRunning(t) || !(t->m_dwFlags & NKMT_KEEPCURSOR))
        t->m_nHitCode = t->HitTest(wnd, client.x, client.y);
    // Within the client area only the hit code is noted; the answer to the system is left to
    // default processing.
    return 0;
}

int OnWheel(CNkMouseTracker* t, HWND wnd, WPARAM wParam, LPARAM lParam)
{
    // Turning the wheel in the middle of a press or drag is swallowed.
    if (IsRunning(t))
        return 1;
    POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // Wheel messages carry screen coordinates, unlike the other client mouse messages.
    ScreenToClient(wnd, &at);
    return t->OnMouseWheel(wnd, at.x, at.y, GET_KEYSTATE_WPARAM(wParam), GET_WHEEL_DELTA_WPARAM(wParam)) ? 1 : 0;
}

} // namespace

CNkMouseTracker::CNkMouseTracker(uint32_t flags)
    : m_dwMode(0), m_dwFlags(flags), m_nHitCode(0), m_ptPress{0, 0}, m_ptLast{0, 0}, m_bInContextMenu(0),
      m_bReleasing(0)
{
}

CNkMouseTracker::~CNkMouseTracker() = default;

// The defaults make a passive tracker: presses are ignored, so no operation starts until
// OnButtonDown or OnNcButtonDown is overridden.
int CNkMouseTracker::OnButtonDown(HWND, UINT, int, int, WPARAM) { return NKMT_IGNOREPRESS; }
void CNkMouseTracker::OnButtonUp(HWND, UINT, int, int, WPARAM, uint32_t) {}
void CNkMouseTracker::OnMouseMove(HWND, int, int, WPARAM, uint32_t) {}
// Counts as handled, so by default a double click does not fall back to a press.
int CNkMouseTracker::OnDoubleClick(HWND, UINT, int, int, WPARAM) { return 1; }
int CNkMouseTracker::HitTest(HWND, int, int) { return 0; }
HCURSOR CNkMouseTracker::GetCursorFor(HWND, int) { return Wnd_SystemCursor(IDC_ARROW); }
void CNkMouseTracker::OnCancel(HWND) {}
void CNkMouseTracker::OnFocus(HWND, int) {}
void CNkMouseTracker::OnContextMenu(HWND, int, int) {}
int CNkMouseTracker::OnNcButtonDown(HWND, UINT, int, int, WPARAM) { return NKMT_IGNOREPRESS; }
void CNkMouseTracker::OnNcButtonUp(HWND, UINT, int, int, WPARAM, uint32_t) {}
int CNkMouseTracker::OnNcDoubleClick(HWND, UINT, int, int, WPARAM) { return 0; }
int CNkMouseTracker::OnNcHitTest(HWND, int, int, LRESULT*, int*) { return 0; }
void CNkMouseTracker::OnNcMouseMove(HWND, int, int, WPARAM, uint32_t) {}
int CNkMouseTracker::OnMouseWheel(HWND, int, int, WPARAM, int) { return 0; }
// Drags are accepted unless an override refuses them.
int CNkMouseTracker::OnBeginDrag(HWND, int, int, WPARAM, uint32_t) { return 1; }

void CNkMouseTracker_Cancel(CNkMouseTracker* t, HWND wnd)
{
    if (!t)
        return;
    // Noted first, and OnCancel is called only for a running operation, so cancelling an idle
    // tracker just gives back what it may hold. The mode is cleared last and can still be read
    // inside OnCancel.
    const bool running = IsRunning(t);
    ReleaseHold(t, wnd);
    if (running)
        t->OnCancel(wnd);
    t->m_dwMode = 0;
}

// Returns 1 when the message is dealt with and *result is the window procedure's answer, 0 when
// the caller should go on with its own processing. The result may be null, and a null tracker
// handles nothing.
int CNkMouseTracker_HandleMessage(CNkMouseTracker* t, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                  LRESULT* result)
{
    LRESULT ignored = 0;
    if (!result)
        result = &ignored;
    *result = 0;
    if (!t)
        return 0;
    const bool nonClient = (t->m_dwFlags & NKMT_NONCLIENT) != 0;
    switch (msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The operation is cancelled before OnFocus hears of the loss, so that handler finds the
        // tracker idle.
        if (msg == WM_KILLFOCUS)
            CNkMouseTracker_Cancel(t, wnd);
        t->OnFocus(wnd, msg == WM_SETFOCUS ? 1 : 0);
        return 1;
    case WM_SETCURSOR:
        // A child's cursor is its own.
        if (wParam && reinterpret_cast<HWND>(wParam) != wnd)
            return 0;
        ApplyCursor(t, wnd);
        return 1;
    case WM_CONTEXTMENU:
        t->m_bInContextMenu = 1;
        // The position is in screen coordinates; a menu asked for from the keyboard arrives as
        // (-1, -1).
        t->OnContextMenu(wnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        t->m_bInContextMenu = 0;
        return 1;
    case WM_NCHITTEST:
        return OnHitTest(t, wnd, lParam, result);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
        return OnClientPress(t, wnd, msg, wParam, lParam);
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
        // Without NKMT_NONCLIENT the frame keeps its normal behaviour, such as moving and sizing
        // the window.
        return nonClient ? OnNcPress(t, wnd, msg, wParam, lParam) : 0;
    case WM_MOUSEMOVE:
        return OnMove(t, wnd, wParam, lParam);
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_XBUTTONUP:
        return OnRelease(t, wnd, msg, wParam, lParam, false);
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONUP:
    case WM_NCMBUTTONUP:
        return nonClient ? OnRelease(t, wnd, msg, wParam, lParam, true) : 0;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDBLCLK:
        return OnClientDoubleClick(t, wnd, msg, wParam, lParam);
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDBLCLK:
        return nonClient ? OnNcDoubleClick(t, wnd, msg, wParam, lParam) : 0;
    case WM_MOUSEWHEEL:
        return OnWheel(t, wnd, wParam, lParam);
    case WM_KEYDOWN:
        // Escape is consumed only while an operation runs; otherwise the key remains available to
        // the window.
        if (wParam == VK_ESCAPE && (t->m_dwFlags & NKMT_ESCCANCELS) && IsRunning(t)) {
            CNkMouseTracker_Cancel(t, wnd);
            return 1;
        }
        return 0;
    case WM_CANCELMODE:
        CNkMouseTracker_Cancel(t, wnd);
        return 1;
    case WM_CAPTURECHANGED:
        // The capture taken away (another window took it, or it was released behind our back) ends
        // the operation: no release would ever reach the tracker.
        if (!t->m_bReleasing && IsRunning(t) && (t->m_dwFlags & NKMT_CAPTURE) && reinterpret_cast<HWND>(lParam) != wnd)
            CNkMouseTracker_Cancel(t, wnd);
        return 0;
    default:
        return 0;
    }
}

// Builds the key flags of a mouse message for code that has none at hand. GetKeyState reports the
// keys as of the last message taken from the queue, not at this instant.
WPARAM Mouse_GetKeyState()
{
    WPARAM keys = 0;
    auto down = [](int vk) { return (GetKeyState(vk) & 0x8000) != 0; };
    if (down(VK_LBUTTON))
        keys |= MK_LBUTTON;
    if (down(VK_RBUTTON))
        keys |= MK_RBUTTON;
    if (down(VK_SHIFT))
        keys |= MK_SHIFT;
    if (down(VK_CONTROL))
        keys |= MK_CONTROL;
    if (down(VK_MBUTTON))
        keys |= MK_MBUTTON;
    // The extra buttons are not read here, so bit 0x20 of this result means the Alt key only.
    if (down(VK_MENU))
        keys |= 0x20;
    return keys;
}
