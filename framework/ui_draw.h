// Small drawing routines the windows share: tool-button faces in the visual-style or classic look,
// patterned frames and bands, the fill around an inner rectangle, text fitted into a box, the logo
// mark, the zoom animation of a window opening from a button and the placement of a new window over
// its owner. User-interface thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>

// A complete tool button: face, then the glyph of the three lists of one skin glyph set (the hot list
// for hot, pressed or checked buttons; the disabled list, or an embossed or greyed normal glyph, for
// disabled ones), at the icon offset, moved by a pixel while pressed or checked. blend draws an
// enabled glyph half blended.
void Ui_DrawButton(HDC dc, const RECT* rect, int iconX, int iconY, int image, HIMAGELIST normal, HIMAGELIST hot,
                   HIMAGELIST disabled, BOOL enabled, BOOL isHot, BOOL pressed, BOOL checked, BOOL blend);
// Only the button's frame and face.
void Ui_DrawButtonFrame(HDC dc, const RECT* rect, BOOL enabled, BOOL isHot, BOOL pressed, BOOL checked);
// The visual-style face alone (the toolbar class of the theme record).
void Ui_DrawThemedButtonFace(HDC dc, const RECT* rect, BOOL enabled, BOOL isHot, BOOL pressed, BOOL checked);
// The visual-style state of a button face (a toolbar button state 1 to 6).
int Ui_ThemedButtonState(BOOL enabled, BOOL isHot, BOOL pressed, BOOL checked);

// Four bands of the side width and height along the rectangle's edges with the raster operation, or
// the whole rectangle when it is too small for a frame.
void Ui_PatFrame(HDC dc, const RECT* rect, int sideWidth, int sideHeight, DWORD rop);
// Fills what of the outer rectangle lies outside the inner one with the DC's background colour.
void Ui_FillOutside(HDC dc, const RECT* outer, const RECT* inner);
// A band of the thickness along the rectangle's edges in the colour.
void Ui_FillFrameBand(HDC dc, const RECT* rect, int thickness, COLORREF colour);
// The text centred in the rectangle in the small caption font, or the status font when it does not fit.
void Ui_DrawFittedText(HDC dc, const wchar_t* text, const RECT* rect);

// The two-glyph logo mark of the private logo font, as tall as the rectangle and centred in it: an
// "a" in grey under an "e" in the face colour. Nothing in a rectangle under 32 pixels high or without
// the logo's face; 1 when it drew.
int Ui_DrawLogoMark(HDC dc, const RECT* rect);

// A caption bearing the text zooms from the start rectangle (screen coordinates) to the window.
void Ui_AnimateOpen(HWND window, const wchar_t* text, const RECT* start);
// Destroys the animation's hidden window (at shutdown).
void Ui_DestroyAnimTip();
// The window the animation carries its caption with (null before the first animation).
HWND Ui_GetAnimTipWindow();

// A width x height rectangle centred horizontally over the owner and a third of the free height below
// its top, moved fully onto the desktop.
void Rect_PlaceOnDesktop(RECT* out, const RECT* owner, int width, int height);
