// A one-line edit box laid over a window for typing a value in place: Enter or a click elsewhere
// takes the text, Esc cancels. User-interface thread only; runs its own message loop.
#pragma once

#include <windows.h>

// true with the typed text in text (at most capacity - 1 characters) when the edit was taken.
bool InPlaceEdit_Run(HWND parent, const RECT& rect, HFONT font, wchar_t* text, int capacity);
// Tests answer the edit here instead of the user (null: the real box).
extern bool (*g_InPlaceEditHook)(const RECT* rect, wchar_t* text, int capacity);
// The metrics of the font the box will use in the window (the default GUI font without one).
TEXTMETRICW InPlaceEdit_FontMetrics(HWND window, HFONT font);
