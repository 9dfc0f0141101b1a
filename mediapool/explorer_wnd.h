// The Explorer window's parts that other windows and tests reach.
#pragma once

#include <windows.h>

// The kernel's explorer control inside the Explorer window, or null while none is open.
HWND ExplorerWnd_GetControl();
