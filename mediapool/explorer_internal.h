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

struct tKEYLIST;
struct INkExpStorage;
// The window, its storage object, its key lists (the Explorer's and two of the application's) and
// its selection, for the menus.
HWND Explorer_GetHost();
INkExpStorage* Explorer_GetStorage();
const tKEYLIST* const* Explorer_KeyLists();
std::vector<tNKEXPITEM> Explorer_Selection();
// Stops the Explorer's own preview.
void Explorer_EndPreview();
// Shows the menu at the point (screen; 0,0: the window's corner), runs the command chosen (but a
// drop menu's) and returns it, 0 for none.
UINT Explorer_TrackMenu(int which, const std::vector<tNKEXPITEM>& items, POINT at);
