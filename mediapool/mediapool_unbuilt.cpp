// The Media Pool's and Explorer's services to the frame and the dispatcher, until those windows are
// built: preparation succeeds, the windows answer "not implemented", no request is ever live.
#include "mediapool/mediapool.h"

#include "nklist.h"
#include "notbuilt.h"

int MediaPoolWnd_RegisterClasses(HINSTANCE) { return 1; }
void MediaPoolWnd_UnregisterClasses(HINSTANCE) {}
NKRESULT MediaPoolWnd_Show(HWND, int) { return Service_NotBuilt(); }
void MediaPoolWnd_OnChange(tDOCKITEM*, uint32_t, uint32_t) {}
void* MediaPoolWnd_TakeRequest(LPARAM) { return nullptr; }
NKRESULT MediaPool_HandOverOpen(const wchar_t*) { return NK_E_NOTIMPL; }
NKRESULT MediaPool_HandOverCaptured(const wchar_t*, uint32_t) { return NK_E_NOTIMPL; }
NKRESULT MediaPool_HandOverReplace(const wchar_t*, const wchar_t*) { return NK_E_NOTIMPL; }
NKRESULT MediaPoolWnd_CreateBinFromCapture(HWND, const COPYDATASTRUCT*, int) { return NK_E_NOTIMPL; }
void MediaPool_OpenPendingCaptures() {}
bool Twain_IsAvailable(int) { return false; }
NKRESULT Twain_Init(const wchar_t*, HWND) { return NK_S_FALSE; }
