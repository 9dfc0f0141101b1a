// The Explorer's services and the Media Pool's hand-overs to the frame and the dispatcher, until they
// are built: preparation succeeds, the Explorer answers "not implemented", no request is ever live.
#include "mediapool/mediapool.h"

#include "nklist.h"
#include "notbuilt.h"

void* MediaPoolWnd_TakeRequest(LPARAM) { return nullptr; }
NKRESULT MediaPool_HandOverOpen(const wchar_t*) { return NK_E_NOTIMPL; }
NKRESULT MediaPool_HandOverCaptured(const wchar_t*, uint32_t) { return NK_E_NOTIMPL; }
NKRESULT MediaPool_HandOverReplace(const wchar_t*, const wchar_t*) { return NK_E_NOTIMPL; }
NKRESULT MediaPoolWnd_CreateBinFromCapture(HWND, const COPYDATASTRUCT*, int) { return NK_E_NOTIMPL; }
void MediaPool_OpenPendingCaptures() {}
