// Colours of the framework and the colour button.
//
// A colour is a tNKDIBPIXEL: blue, green, red, alpha, each 0..1. It is shown as a swatch: the
// colour over a checkerboard of white and 50 % grey, so that its alpha can be seen.
//
// The colour button shows its colour in a swatch part and, with NKCOLORBTN_DROPARROW, has an arrow
// part beside it. A click on the swatch (or Enter) opens the Windows colour dialog; a click on the
// arrow (or the Down key) drops the kernel's colour picker below the button, which changes the
// colour live and puts the opening colour back on Esc. With NKCOLORBTN_NOTIFY the button tells its
// parent with WM_COMMAND (the button's id in the low word, a NKCOLORBTN_N_* code in the high word,
// the button in lParam). User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "framework/dibpixel.h"
#include "framework/nkwnd.h"
#include "result.h"

// (0, 0, 0, 1): the colour a new object has.
tNKDIBPIXEL NkColor_Black();
// Each of blue, green and red x 255 truncated into its byte.
COLORREF NkColor_ToColorRef(const tNKDIBPIXEL& color);
// Each byte / 255, alpha 1.
tNKDIBPIXEL NkColor_FromColorRef(COLORREF color);
// Whether the four floats are the same bits.
bool NkColor_Same(const tNKDIBPIXEL& a, const tNKDIBPIXEL& b);
// The two brushes of a swatch's checkerboard for a colour, as Windows colours: the grey squares
// (the colour over 50 % grey) and the white ones (the colour over white).
COLORREF NkColor_CheckerGrey(const tNKDIBPIXEL& color);
COLORREF NkColor_CheckerWhite(const tNKDIBPIXEL& color);
// Draws a swatch into outer: a one-pixel black frame, inside it the checkerboard (cells 5 pixels
// wide, the first band 4 rows high, the following ones 5). A cell's swatch (isCell) of 2 pixels or
// less either way is not drawn.
void NkColor_DrawSwatch(HDC dc, const RECT& outer, const tNKDIBPIXEL& color, bool isCell);
// The swatch of the owner-drawn colour buttons of dialogs: a checkerboard whose cells are half the
// smaller side, the colour over black where the row and column cells agree (the top-left one) and
// over white elsewhere. A rectangle under 2 pixels either way shows the colour over black.
void ColourSwatch_Draw(HDC dc, const RECT* rect, const tNKDIBPIXEL& color);
// The two colours of that checkerboard.
COLORREF ColourSwatch_OverBlack(const tNKDIBPIXEL& color);
COLORREF ColourSwatch_OverWhite(const tNKDIBPIXEL& color);

// Button styles (beside the window styles).
enum : DWORD {
    NKCOLORBTN_DROPARROW = 0x0001,
    NKCOLORBTN_ALWAYSHOT = 0x0010,
    NKCOLORBTN_NOTIFY = 0x1000,
    NKCOLORBTN_KEEPALPHA = 0x2000,  // the Windows colour dialog keeps the present alpha
    NKCOLORBTN_PICKERBITS = 0x000E | 0x0F00 | 0x2000,  // handed on to the drop-down picker
};

// Notifications to the parent.
enum : UINT {
    NKCOLORBTN_N_DROPPED = 2243,    // the drop-down opened
    NKCOLORBTN_N_CHANGED = 2244,    // the colour changed
    NKCOLORBTN_N_OK = 2245,         // the drop-down or the Windows colour dialog closed with OK
    NKCOLORBTN_N_CANCEL = 2246,     // the drop-down closed with cancel
    NKCOLORBTN_N_PICKEREND = 2247,  // the picker ended the drop-down by its own notification
};

// Messages to the button (lParam: a tNKDIBPIXEL).
enum : UINT {
    NKCOLORBTN_SETCOLOR = 0x896,  // sets the colour and repaints
    NKCOLORBTN_GETCOLOR = 0x897,  // copies the colour out; 1, or 0 without lParam
};

// The drop-down picker's class name, its control id in the drop-down, and the geometry.
#define NKCOLORBTN_PICKERCLASS L"DropColor_ClrPicker"
enum : int {
    NKCOLORBTN_PICKERID = 22,
    NKCOLORBTN_ARROWWIDTH = 2 * 2 + 8,
    NKCOLORBTN_DROPWIDTH = 200,
    NKCOLORBTN_DROPHEIGHT = 120,
    NKCOLORBTN_DROPMARGIN = 3,
};
// The preference-store metric of the Windows colour dialog's sixteen custom colours.
enum : int32_t { NKCOLORBTN_CUSTOMMETRIC = 8001 };

// Flags of the button's two parts.
enum : uint32_t { NKCOLORBTN_PRESSED = 0x1, NKCOLORBTN_HOT = 0x2 };

class CNkColorButton : public CNkWnd {
public:
    CNkColorButton();
    ~CNkColorButton() override;
    LRESULT WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    uint32_t m_dwSwatch;  // NKCOLORBTN_PRESSED, NKCOLORBTN_HOT
    uint32_t m_dwArrow;   // pressed also while dropped down
    tNKDIBPIXEL m_Color;
    int32_t m_nSwatchRight;
    int32_t m_bDropActive;
    int32_t m_bHadFocus;
    int32_t m_bTracking;  // a leave notice was asked for
    int32_t m_nCapturePart;  // the part the pointer pressed (0 none, 1 swatch, 2 arrow)
    HWND m_hPicker;
    HWND m_hDropDown;
};

// Registers the drop-down picker's class and creates the button's window for the object, which its
// caller owns (destroy the window first). 0, or 0x8004E00F when no window was created.
[[nodiscard]] NKRESULT ColorButton_Create(CNkColorButton* button, HWND parent, int controlId, DWORD style,
                                          DWORD exStyle);
// The Windows colour dialog on the button's colour; custom colours kept in the preference store.
void ColorButton_ChooseColor(CNkColorButton* button);
// The drop-down picker below the button, run until it closes.
void ColorButton_DropDown(CNkColorButton* button);
