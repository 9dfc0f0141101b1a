// The Explorer window's parts that other windows and tests reach.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <vector>

#include "nkexplorer.h"

// The kernel's explorer control inside the Explorer window, or null while none is open.
HWND ExplorerWnd_GetControl();
// The Explorer's context menu, its view items checked from the control's state (null without an
// Explorer); the caller destroys it.
HMENU ExplorerWnd_BuildItemMenu();
// The Explorer's menus by their resource numbers.
enum : int {
    EXPMENU_BACKGROUND = 296,
    EXPMENU_ITEM = 297,      // on the selected items (the background menu without any)
    EXPMENU_VIEW = 298,
    EXPMENU_FOLDER = 299,    // on the folder shown (the first item)
    EXPMENU_DETAILS = 305,   // on the files the panes describe
    EXPMENU_DROP = 312,      // files dropped with the right button
};
// The menu for the items, enabled by what they are; null without an Explorer or (folder menu)
// without a folder. The caller destroys it.
HMENU ExplorerWnd_BuildMenu(int which, const std::vector<tNKEXPITEM>& items);
// A command chosen in the menu on the items: true when it was one of the menu's and it ran.
bool ExplorerWnd_RunCommand(UINT command, int which, const std::vector<tNKEXPITEM>& items);
// The control's answer to a drop menu's command: copy 11, move 12, shortcut 21, else 0.
UINT ExplorerWnd_DropAnswer(UINT command);
// The Explorer's own commands of its menus (views, Refresh, Play Media); false for any other.
bool ExplorerWnd_HandleViewCommand(UINT command);

// The favourites' stored form (metric 1103): each favourite's name and folder as terminated wide
// texts, at most 2,048 bytes; a favourite that does not fit whole is left out with those after it.
std::vector<uint8_t> ExplorerFav_Encode(const struct tNKLIST* favourites);
// Reads the stored form into a list of tNKEXPFAVOURITE: it ends at an empty or cut-off text; the
// number read.
int32_t ExplorerFav_Decode(const void* data, size_t bytes, struct tNKLIST* favourites);
// The remembered texts' stored form (metric 1104): terminated wide texts, at most 2,048 bytes;
// writing stops before the first text that does not fit.
std::vector<uint8_t> ExplorerTexts_Encode(const struct tNKLIST* texts);
// Reads the stored form into a list of tNKEXPTEXT as far as it is sound: it ends at an empty,
// cut-off or overlong text, and after NKEXP_MAXTEXTS; the number read.
int32_t ExplorerTexts_Decode(const void* data, size_t bytes, struct tNKLIST* texts);
