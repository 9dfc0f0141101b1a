// The history drop-down under the Undo and Redo buttons: the steps of the stack, newest first;
// choosing the n-th undoes (or redoes) n steps at once.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

// Control ids of the drop-down.
enum : int {
    IDC_UNDOHISTORY_LIST = 1232,
    IDC_UNDOHISTORY_TEXT = 1436,
};

// Runs the drop-down of the Undo (ID_EDIT_UNDO) or Redo (ID_EDIT_REDO) button below the button's
// screen rectangle, then does what was chosen: that many steps, or Clear Edit History. Returns
// (count << 16) | command, ID_EDIT_CLEAR_EDIT_HISTORY, IDCANCEL, or 0 when it did not open (another
// one was open: that one closes).
INT_PTR UndoHistory_ShowDropDown(HWND owner, int32_t command, const RECT* button);
