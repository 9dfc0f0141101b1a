// The mouse tracker: turns one window's raw mouse messages into presses, drags, double clicks,
// releases, hovering, context menus and wheel turns, in the client area and, with NKMT_NONCLIENT, in
// the non-client area. A control embeds one, routes its messages through
// CNkMouseTracker_HandleMessage and overrides the operations it reacts to. The tracker is not a
// window. User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "framework/msgfilter.h"

// Flags, fixed at construction.
enum : uint32_t {
    NKMT_CAPTURE       = 0x002,  // capture the mouse on press
    NKMT_ESCCANCELS    = 0x004,  // Esc cancels a running operation
    NKMT_FOCUSONPRESS  = 0x020,  // give the window the focus on press
    NKMT_DBLCLKASPRESS = 0x040,  // a double click is a second press
    NKMT_KEEPCURSOR    = 0x080,  // no WM_SETCURSOR after press and move; the hit code kept while busy
    NKMT_NONCLIENT     = 0x100,  // handle the non-client mouse messages too
};

// The mode word: a button bit, NKMT_NCOPERATION, and the action in the low byte (0 idle).
enum : uint32_t {
    NKMT_LBUTTON      = 0x01000000,
    NKMT_MBUTTON      = 0x02000000,
    NKMT_RBUTTON      = 0x04000000,
    NKMT_XBUTTON1     = 0x10000000,
    NKMT_XBUTTON2     = 0x20000000,
    NKMT_BUTTONS      = 0x37000000,
    NKMT_NCOPERATION  = 0x00000100,
    NKMT_ACTIONMASK   = 0x000000FF,
    NKMT_PRESSED      = 1,  // pressed, may become a drag
    NKMT_DRAGGING     = 2,
    NKMT_NODRAG       = 3,  // pressed, never a drag
    NKMT_DBLCLK       = 4,  // a double click being handled
};

// What the button-down operations answer; anything else ignores the press.
enum : int {
    NKMT_IGNOREPRESS = 1,
    NKMT_MAYDRAG     = 2,
    NKMT_DRAGATONCE  = 3,
    NKMT_NODRAGPRESS = 4,
};

class CNkMouseTracker : public CNkMsgFilter {
public:
    // Everything 0 but the flags.
    explicit CNkMouseTracker(uint32_t flags);
    ~CNkMouseTracker() override;

    // x and y are client coordinates, or window coordinates for the non-client operations; keys is
    // the message's key-state word (the hit code for a non-client press).
    virtual int OnButtonDown(HWND wnd, UINT msg, int x, int y, WPARAM keys);
    virtual void OnButtonUp(HWND wnd, UINT msg, int x, int y, WPARAM keys, uint32_t mode);
    // Also the hovering while idle (mode 0).
    virtual void OnMouseMove(HWND wnd, int x, int y, WPARAM keys, uint32_t mode);
    // Non-zero when handled; 0 makes the double click a press as well.
    virtual int OnDoubleClick(HWND wnd, UINT msg, int x, int y, WPARAM keys);
    virtual int HitTest(HWND wnd, int x, int y);
    virtual HCURSOR GetCursorFor(HWND wnd, int hitCode);
    // A running operation was abandoned.
    virtual void OnCancel(HWND wnd);
    virtual void OnFocus(HWND wnd, int gained);
    // Screen coordinates (-1, -1 from the keyboard).
    virtual void OnContextMenu(HWND wnd, int x, int y);
    virtual int OnNcButtonDown(HWND wnd, UINT msg, int x, int y, WPARAM hitCode);
    virtual void OnNcButtonUp(HWND wnd, UINT msg, int x, int y, WPARAM keys, uint32_t mode);
    virtual int OnNcDoubleClick(HWND wnd, UINT msg, int x, int y, WPARAM keys);
    // Non-zero when it answers the hit test itself with *result.
    virtual int OnNcHitTest(HWND wnd, int x, int y, LRESULT* result, int* hitCode);
    virtual void OnNcMouseMove(HWND wnd, int x, int y, WPARAM keys, uint32_t mode);
    // Non-zero when handled.
    virtual int OnMouseWheel(HWND wnd, int x, int y, WPARAM keys, int delta);
    // Non-zero allows the drag.
    virtual int OnBeginDrag(HWND wnd, int x, int y, WPARAM keys, uint32_t mode);

    uint32_t m_dwMode;
    uint32_t m_dwFlags;
    int32_t m_nHitCode;       // the last hit test's answer, handed to the cursor operation
    POINT m_ptPress;
    POINT m_ptLast;
    int32_t m_bInContextMenu;
    int32_t m_bReleasing;     // set while the tracker gives the capture back itself
};

// Non-zero when the message was handled; *result is 0 unless the non-client hit test answered. The
// owner returns *result for handled messages and passes the others on.
int CNkMouseTracker_HandleMessage(CNkMouseTracker* tracker, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                  LRESULT* result);
// Ends any operation: the capture is given back and the cancel operation runs when one was running.
void CNkMouseTracker_Cancel(CNkMouseTracker* tracker, HWND wnd);
// The key state now as a mouse message's key word: MK_LBUTTON 1, MK_RBUTTON 2, MK_SHIFT 4,
// MK_CONTROL 8, MK_MBUTTON 0x10, and 0x20 for Alt.
WPARAM Mouse_GetKeyState();
