// A property page hosted in a small dialog of its own: the page at the client origin, an etched line
// under it and OK under the line on the right.
#pragma once

#include <windows.h>

// Lays the dialog out round a page of the given size: the (hidden) frame control at the client
// origin exactly the page's size, the line 8 pixels below it inset 8 on both sides, OK 8 pixels below
// the line with its right edge 8 pixels in, the window sized to hold them. Gives the page rectangle.
RECT PageDlg_Layout(HWND dialog, SIZE page, int frameId, int lineId);
