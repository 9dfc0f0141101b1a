// The number popup: an edit box, a spinner and a drop button laid over a number cell. A typed value
// counts when the edit box loses the focus; the spinner (click, hold, drag, the arrow and page keys,
// the wheel) steps the value; the drop button opens a trackbar popup below. Every change reports
// tracking to the listener; the popup's end reports committed (Enter, Tab, a click outside) or
// cancelled (Esc), only when something changed. Values outside the range are held to it.
// User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "framework/field_binder.h"
#include "framework/trackbar_popup.h"
#include "framework/value_popup.h"

// Control ids inside the popup.
enum : int { NKNUMPOPUP_EDIT = 1001, NKNUMPOPUP_SPINNER = 1002 };

// Flags of the number popup.
enum : uint32_t {
    NKNUMPOPUP_DROPBUTTON = 0x02,
    NKNUMPOPUP_SPINNERSHOWN = 0x04,
    NKNUMPOPUP_TRACKBAROPEN = 0x08,
    NKNUMPOPUP_CHANGED = 0x10,  // changed since the last report of a commit
};

// The spinner's width between the edit box and the drop button.
enum : int { NKNUMPOPUP_SPINNERWIDTH = 12 };

class CNkNumberPopup : public CNkValuePopup {
public:
    CNkNumberPopup();
    ~CNkNumberPopup() override;
    INT_PTR DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    // As the listener of its trackbar popup (cookie 2).
    void Notify(void* source, int32_t cookie, int32_t code) override;

    CNkNumberField m_Field;         // edit NKNUMPOPUP_EDIT and spinner NKNUMPOPUP_SPINNER
    CNkTrackbarPopup m_Trackbar;
    RECT m_rcDropButton;
    uint32_t m_dwFlags;
};

// The range and the look of the number: the field's range, default, scale, resolution (fine step),
// spinner steps, spinner parameter and format; the trackbar popup takes the range, default and scale.
void NumberPopup_SetRange(CNkNumberPopup* popup, double minimum, double maximum, double defaultValue, double scale,
                          double fineStep, double smallStep, double largeStep, int32_t spinParam,
                          const wchar_t* format);
// Opens the popup as a child of parent over a rectangle of its client area, runs it to its end and
// destroys its window. 0x80004005 while another number popup runs, 0x8007000E when its template
// cannot be built, the dialog's code when it is not created.
[[nodiscard]] NKRESULT NumberPopup_Run(CNkNumberPopup* popup, const RECT* rect, HWND parent, void* owner,
                                       int32_t cookie);
