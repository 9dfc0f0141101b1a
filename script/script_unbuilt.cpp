// The script host's services to the frame and the dispatcher, until the host is built: changes
// reach no script, running one answers "not implemented".
#include "script/script.h"

#include "notbuilt.h"

void ScriptHost_ProcessPending() {}
NKRESULT ScriptHost_HandleXmlMessage(const COPYDATASTRUCT*) { return NK_E_NOTIMPL; }
NKRESULT ScriptHost_RunScript(HWND, const wchar_t*) { return Service_NotBuilt(); }
