// The main command dispatcher.
#include "shell/mainframe.h"

void MainFrame_OnCommand(tMAINFRAME*, int, HWND, int) {}
void MainFrame_OnInitMenuPopup(tMAINFRAME*, HMENU, int, int) {}
