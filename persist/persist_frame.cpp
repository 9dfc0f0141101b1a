// Persistence's services to the frame and the dispatcher, until projects are saved and undone:
// nothing is ever unsaved, the commands answer "not implemented".
#include "persist/persist.h"

#include "notbuilt.h"
#include "resources/command_ids.h"

void AutoSave_DeleteOwnFiles() {}
NKRESULT NewProject(int) { return Service_NotBuilt(); }
NKRESULT UndoHistory_OnCommand(int, int) { return Service_NotBuilt(); }

void UpdateUndoMenu(HMENU popup)
{
    // Nothing to undo or redo.
    EnableMenuItem(popup, ID_EDIT_UNDO, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(popup, ID_EDIT_REDO, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(popup, ID_EDIT_UNDO_ALL, MF_BYCOMMAND | MF_GRAYED);
}

NKRESULT ProjectProps_Show(HWND, int, void*, tPROJECT*) { return Service_NotBuilt(); }
