// The plug-in windows' services to the frame and the dispatcher, until those windows are built:
// the windows answer "not implemented".
#include "plugins/plugins.h"

#include "notbuilt.h"

NKRESULT AssignableFx_InsertWithChooser(int) { return Service_NotBuilt(); }
NKRESULT AssignableFx_RemoveDialog(HWND) { return Service_NotBuilt(); }
