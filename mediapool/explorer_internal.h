// The Explorer window's file work for its control, shared by its sources.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <vector>

#include "nkexplorer.h"

struct tMEDIA;
struct tNKLIST;

// The summary text and the markers of a file (the control's entry); Forget frees the markers.
void Explorer_Describe(tNKEXPENTRY* entry);
void Explorer_Forget(tNKEXPENTRY* entry);
// Before a deletion (one item, mode 1, or a list of them, mode 2): media in use inside it are named
// in a question (while the preference asks) and closed, offline, when the user agrees. 1 go ahead,
// 3 cancel, 0 for a bad request. The closed media are appended to closed.
LRESULT Explorer_ConfirmDelete(HWND owner, int32_t mode, void* data, std::vector<tMEDIA*>* closed);
// After the deletion: the closed media whose files are still there are opened again.
void Explorer_ReopenSurvivors(std::vector<tMEDIA*>* closed);
// Renames a file and its companion files through the shell and re-points the project's takes and
// bins at the new name; refused (0) while the transport plays or records. On failure what moved
// is put back and the media opened again, with a box that says so.
LRESULT Explorer_RenameWithSidecars(tNKEXPRENAME* record);
