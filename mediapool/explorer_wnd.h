// The Explorer window's parts that other windows and tests reach.
#pragma once

#include <windows.h>

// The kernel's explorer control inside the Explorer window, or null while none is open.
HWND ExplorerWnd_GetControl();
// The Explorer's context menu, its view items checked from the control's state (null without an
// Explorer); the caller destroys it.
HMENU ExplorerWnd_BuildItemMenu();
// The Explorer's own commands of its menus (views, Refresh, Play Media); false for any other.
bool ExplorerWnd_HandleViewCommand(UINT command);
