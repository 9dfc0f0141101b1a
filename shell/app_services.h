// Small services that windows all over the program share: context menus loaded from the resources
// and tracked, the in-place text editor that opens over a name, and the explorer control's New
// Folder request. User-interface thread only.
#pragma once

#include <windows.h>

#include "result.h"

// The popup at a position of a menu resource, detached from the rest (which is destroyed); the
// caller owns it. Null when the menu does not load or has no popup there.
HMENU App_LoadPopupMenu(UINT menuId, int position);
// Tracks the popup at a screen point (null: where the last message came from) and destroys it in
// every case; the chosen command, 0 when none. No WM_COMMAND is sent.
int   App_TrackPopupMenu(HWND owner, HMENU popup, const POINT* point, UINT flags);

// Results of the in-place editor.
enum : int { INPLACE_ACCEPTED = 0, INPLACE_CANCELLED = 1 };

// An "Edit" child over the rectangle (widened 2 pixels left and 1 up) in UI font fontIndex, holding
// the buffer's text; runs until the user accepts or cancels. The buffer receives the edited text only
// when accepted. INPLACE_ACCEPTED, INPLACE_CANCELLED, or NK_E_OUTOFMEMORY without a control.
[[nodiscard]] NKRESULT App_InPlaceEdit(HWND parent, int controlId, const RECT* rect, int fontIndex, wchar_t* text,
                                       int capacity);
// The same over the rectangle as given, with extra window styles for the control.
[[nodiscard]] NKRESULT App_RunInPlaceEditEx(HWND parent, int controlId, const RECT* rect, int fontIndex,
                                            wchar_t* text, int capacity, DWORD extraStyle);

// The explorer control's New Folder request (message 1556, wParam the request, lParam 0); the
// control's reply.
enum : UINT { EXPLORER_MSG_NEWFOLDER = 1556 };
LRESULT Explorer_RequestNewFolder(HWND explorer, WPARAM request);
