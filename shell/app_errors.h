// The one error box of an operation: owner, style, operation context, result and an optional detail.
#pragma once

#include <windows.h>

#include "result.h"

// Operation contexts of the error box.
enum : int {
    ERRCTX_PREFERENCES = 0,
    ERRCTX_COMMANDLINE = 5,
    ERRCTX_STARTUP     = 26,
};

// Shows the kernel's error box (or hands its text to the no-window hook); returns the button pressed.
int App_ShowError(HWND owner, UINT style, int context, NKRESULT hr, const wchar_t* detail, int fromLastError);
