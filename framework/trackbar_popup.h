// The trackbar popup: a top-level window holding one kernel trackbar over a range of values, opened
// below the control that drops it. Every move of the thumb reports tracking to the listener; the
// popup ends on Enter, Tab or a click outside (committed) or on Esc, which puts back the value it
// opened with (cancelled). User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "framework/value_popup.h"

// The trackbar's control id inside the popup.
enum : int { NKTRACKPOPUP_TRACKBAR = 1001 };

// Flags of the trackbar popup.
enum : uint32_t { NKTRACKPOPUP_MOVED = 0x1 };

class CNkTrackbarPopup : public CNkValuePopup {
public:
    CNkTrackbarPopup();
    ~CNkTrackbarPopup() override;
    INT_PTR DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    double m_dSaved;    // the value when the popup opened, put back on Esc
    double m_dValue;
    double m_dMin;
    double m_dMax;
    double m_dDefault;  // marked on the trackbar
    double m_dScale;    // trackbar positions per unit of value
    uint32_t m_dwFlags; // NKTRACKPOPUP_MOVED
};

// Opens the popup over a rectangle of a window's client area (converted to the screen), runs it to
// its end and destroys its window. 0x80004005 while another trackbar popup runs (nothing opens),
// 0x8007000E when its template cannot be built, the dialog's code when it is not created.
[[nodiscard]] NKRESULT TrackbarPopup_Run(CNkTrackbarPopup* popup, const RECT* rect, HWND window, void* owner,
                                         int32_t cookie);
// The trackbar position of a value: positions run from 0 at the minimum, value x scale apart.
int32_t TrackbarPopup_Position(const CNkTrackbarPopup* popup, double value);
