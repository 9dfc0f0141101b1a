// Services of the script host that the shell's frame and dispatcher call.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"
#include "script/script_host.h"


void     ScriptHost_ProcessPending();
// Hands an XML message (WM_COPYDATA 1656, its size already checked) to the host.
NKRESULT ScriptHost_HandleXmlMessage(const COPYDATASTRUCT* data);
NKRESULT ScriptHost_RunScript(HWND owner, const wchar_t* path);
