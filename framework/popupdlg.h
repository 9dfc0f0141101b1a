// The base of the small value popups: a modeless dialog shown beside the control that opened it,
// running its own loop until the user confirms, cancels, tabs away, clicks outside it or the
// application is deactivated. The derived popup reads the end reason when CNkPopupDlg_Run returns.
// Also the placement of a popup beside its anchor and the frame fill the popups paint with.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "framework/nkwnd.h"
#include "result.h"

// Posted to a popup with the end reason in wParam.
#define NKWM_POPUPEND 1949

// End flags given at construction.
enum : uint32_t {
    NKPOPUP_ENDONENTER       = 0x01,
    NKPOPUP_ENDONESC         = 0x02,
    NKPOPUP_IGNORERELEASES   = 0x08,
    NKPOPUP_IGNORENEXTRELEASE = 0x10,  // the release of the click that opened the popup
    NKPOPUP_ENDONTAB         = 0x20,
};

// End reasons (or any value posted with NKWM_POPUPEND).
enum : int32_t {
    NKPOPUP_OUTSIDE  = 0,  // a click outside, the deactivation, the destruction
    NKPOPUP_ENTER    = 1,
    NKPOPUP_ESC      = 2,
    NKPOPUP_TAB      = 3,
    NKPOPUP_SHIFTTAB = 4,
};

class CNkPopupDlg : public CNkDialog {
public:
    explicit CNkPopupDlg(uint32_t endFlags);
    ~CNkPopupDlg() override;

    int32_t m_nEndReason;
    uint32_t m_dwEndFlags;
    HWND m_hOwner;          // the window the popup was opened from, null for none
    HWND m_hRestoreFocus;   // the window that had the keyboard focus at creation
};

// Create the modeless dialog from the language module's resource or from a template in memory;
// without an owner the window is a top-level popup. 0, or 0x8004E00E when no window results.
NKRESULT CNkPopupDlg_CreateFromId(CNkPopupDlg* popup, int32_t resourceId, HWND owner, int controlId);
NKRESULT CNkPopupDlg_CreateIndirect(CNkPopupDlg* popup, const DLGTEMPLATE* tmpl, HWND owner, int controlId);
// Makes the popup the application's current popup window and runs the framework loop until the popup
// ends; the window has been destroyed by then. Returns the end reason.
int32_t CNkPopupDlg_Run(CNkPopupDlg* popup);
// Posts NKWM_POPUPEND with the reason to the popup window, when there is one.
void CNkPopupDlg_PostEnd(CNkPopupDlg* popup, int32_t reason);
// True for the popup, its descendants and a combo box's drop-down list.
bool CNkPopupDlg_IsInside(HWND wnd, HWND popupWnd);
// The loop's callback (data: the popup).
int CNkPopupDlg_Filter(MSG* msg, int phase, void* data);

// Placement flags of Rect_PlaceBeside: the side in bits 0-1 (left, right, top, bottom), the
// alignment along a top or bottom side in bits 2-3 and along a left or right side in bits 4-5
// (start, centre, end; 3 is invalid), bit 6 inside the anchor instead of outside.
enum : uint32_t {
    NKPLACE_LEFT = 0, NKPLACE_RIGHT = 1, NKPLACE_TOP = 2, NKPLACE_BOTTOM = 3,
    NKPLACE_HSTART = 0x0, NKPLACE_HCENTRE = 0x4, NKPLACE_HEND = 0x8,
    NKPLACE_VSTART = 0x00, NKPLACE_VCENTRE = 0x10, NKPLACE_VEND = 0x20,
    NKPLACE_INSIDE = 0x40,
};
// 0x80070057 without flags, 0x80004005 for alignment 3.
NKRESULT Rect_PlaceBeside(const RECT* anchor, RECT* out, int width, int height, uint32_t flags);
// The first placement of the list that lies wholly inside the bounds, or the first one moved inside
// them. 0x80004005 when the list is empty or its first entry is invalid.
NKRESULT Rect_FitPopup(const RECT* bounds, const RECT* anchor, int width, int height, RECT* out,
                       const uint32_t* placements, int count);
// Fills the bands of outer around inner with the current background colour.
void Draw_FrameBetween(HDC dc, const RECT* outer, const RECT* inner);
