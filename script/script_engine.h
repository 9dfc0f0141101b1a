// One run of a script text through an Active Scripting engine on a thread of its own. The caller's
// (user-interface) thread keeps dispatching messages meanwhile; the engine reaches the application
// object through COM's marshalling, so every call lands on the caller's thread.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <stdint.h>

#include <string>

enum : int32_t {
    SCRIPTLANG_JSCRIPT = 0,
    SCRIPTLANG_VBSCRIPT = 1,
};

// The name under which scripts see the application object.
constexpr const wchar_t* SCRIPT_APP_NAME = L"Tovin";

// The first error the engine reported: position (1-based; 0 when the engine gave none), the
// engine's text, the source line and the code.
struct tSCRIPTERROR {
    uint32_t line = 0;
    int32_t column = 0;
    HRESULT code = S_OK;
    std::wstring text;
    std::wstring source;
};

// Runs the text with the application object as SCRIPT_APP_NAME. 0, SCRIPT_E_SCRIPT with *error
// filled, SCRIPT_E_STOPPED, or the failure of making the engine. Esc or WM_CANCELMODE taken while it
// runs, and ScriptEngine_Stop, stop it; WM_QUIT stops it and is posted again.
HRESULT ScriptEngine_Run(int32_t language, const wchar_t* text, IDispatch* app, tSCRIPTERROR* error);
// Around a call the host makes into a script's own object while it serves the script (the getters of
// its render arguments): an error the script raises there fails that call, which the script may
// catch; when it does not, the error is shown where it was raised.
void ScriptEngine_BeginCallback();
void ScriptEngine_EndCallback();
// The text of the last error raised in such a call of the running script; false when none was.
bool ScriptEngine_GetCallbackError(std::wstring* text);
// From any thread: asks the running script to stop; false when none runs.
bool ScriptEngine_Stop();
bool ScriptEngine_IsRunning();
