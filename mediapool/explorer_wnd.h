// The Explorer window's parts that other windows and tests reach.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <vector>

// The kernel's explorer control inside the Explorer window, or null while none is open.
HWND ExplorerWnd_GetControl();
// The Explorer's context menu, its view items checked from the control's state (null without an
// Explorer); the caller destroys it.
HMENU ExplorerWnd_BuildItemMenu();
// The Explorer's own commands of its menus (views, Refresh, Play Media); false for any other.
bool ExplorerWnd_HandleViewCommand(UINT command);

// The favourites' stored form (metric 1103): each favourite's name and folder as terminated wide
// texts, at most 2,048 bytes; a favourite that does not fit whole is left out with those after it.
std::vector<uint8_t> ExplorerFav_Encode(const struct tNKLIST* favourites);
// Reads the stored form into a list of tNKEXPFAVOURITE: it ends at an empty or cut-off text; the
// number read.
int32_t ExplorerFav_Decode(const void* data, size_t bytes, struct tNKLIST* favourites);
