// The plug-in windows' services to the frame and the dispatcher, until those windows are built:
// the lists enumerate to nothing, the windows answer "not implemented".
#include "plugins/plugins.h"

int Plugins_Enumerate(HINSTANCE) { return 1; }
int Plugins_FreeLists(HINSTANCE) { return 1; }
void VideoFxWnd_DetachTarget(tDOCKITEM*) {}
void VideoFxWnd_OnChange(uint32_t, uint32_t) {}
NKRESULT VideoFxWnd_Open(int, tPROJECT*, int) { return NK_E_NOTIMPL; }
void FxChainWnd_OnChange(uint32_t, uint32_t) {}
void PluginBrowser_Refresh(tDOCKITEM*, uint32_t) {}
void PluginBrowser_RefreshTransitions(tDOCKITEM*, uint32_t) {}
NKRESULT TransitionsWnd_Show(HWND, int) { return NK_E_NOTIMPL; }
NKRESULT VideoFxBrowser_Show(HWND, int) { return NK_E_NOTIMPL; }
NKRESULT MediaGenBrowser_Show(HWND, int) { return NK_E_NOTIMPL; }
NKRESULT PlugInManager_Show(HWND, int) { return NK_E_NOTIMPL; }
NKRESULT AudioPluginWnd_Show(HWND, int) { return NK_E_NOTIMPL; }
NKRESULT AssignableFx_InsertWithChooser(int) { return NK_E_NOTIMPL; }
NKRESULT AssignableFx_RemoveDialog(HWND) { return NK_E_NOTIMPL; }
