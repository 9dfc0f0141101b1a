// The plug-in windows' services to the frame and the dispatcher, until those windows are built:
// the windows answer "not implemented".
#include "plugins/plugins.h"

#include "notbuilt.h"

void PluginBrowser_Refresh(tDOCKITEM*, uint32_t) {}
void PluginBrowser_RefreshTransitions(tDOCKITEM*, uint32_t) {}
NKRESULT TransitionsWnd_Show(HWND, int) { return Service_NotBuilt(); }
NKRESULT VideoFxBrowser_Show(HWND, int) { return Service_NotBuilt(); }
NKRESULT MediaGenBrowser_Show(HWND, int) { return Service_NotBuilt(); }
NKRESULT AssignableFx_InsertWithChooser(int) { return Service_NotBuilt(); }
NKRESULT AssignableFx_RemoveDialog(HWND) { return Service_NotBuilt(); }
