// Persistence's services to the frame and the dispatcher, until projects are saved and undone:
// nothing is ever unsaved, the commands answer "not implemented".
#include "persist/persist.h"

#include "notbuilt.h"

void AutoSave_DeleteOwnFiles() {}
NKRESULT NewProject(int) { return Service_NotBuilt(); }
NKRESULT UndoHistory_OnCommand(int, int) { return Service_NotBuilt(); }

void UpdateUndoMenu(HMENU popup)
{
    // Nothing to undo or redo.
    EnableMenuItem(popup, 32159, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(popup, 32160, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(popup, 32193, MF_BYCOMMAND | MF_GRAYED);
}

NKRESULT ProjectProps_Show(HWND, int, void*, tPROJECT*) { return Service_NotBuilt(); }
