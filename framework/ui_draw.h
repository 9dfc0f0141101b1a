// Small drawing routines the windows share.
#pragma once

#include <windows.h>

// The two-glyph logo mark, as tall as the rectangle and centred in it: an "a" in grey under an "e"
// in the face colour. The logo's own face when installed, else a TrueType face that is. Nothing
// in a rectangle under 32 pixels high; 1 when it drew.
int Ui_DrawLogoMark(HDC dc, const RECT* rect);
