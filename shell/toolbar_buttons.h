// The toolbars' button table: for each command that can be a toolbar button its image, state and
// style. The menus take their commands' images from it too.
#pragma once

#include <windows.h>
#include <commctrl.h>

// The row of a command's button: the first row with that command (0 gives the first separator);
// null when no button carries the command.
const TBBUTTON* Toolbar_FindButton(int command);
// The image of a command's button, -1 when no button carries it (and for 0).
int Toolbar_GetCommandImage(int command);
// The rows in order: the main commands, then the keyframe and Trimmer commands.
const TBBUTTON* Toolbar_GetButtonTable(int* count);
