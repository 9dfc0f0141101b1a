// The application object: the one object the host hands to scripts (as "Tovin"). It brackets a run
// with BeginScript and EndScript, which make the whole run one undo step, and notes the kinds of
// change the run made.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <stdint.h>

class CScriptApp;

// A new application object with one reference; null when memory runs out.
CScriptApp* ScriptApp_Create();
IDispatch* ScriptApp_GetDispatch(CScriptApp* app);
void ScriptApp_Release(CScriptApp* app);

// Starts a run: waits for background jobs, stops the transport, covers the frame and opens the run's
// transaction over the current project.
void ScriptApp_BeginScript(CScriptApp* app);
// Ends it: keep records what the run changed as one undo step; otherwise (the script failed or was
// stopped) the project goes back to what it was before the run.
void ScriptApp_EndScript(CScriptApp* app, bool keep);
// The kinds of change noted since the run began.
uint32_t ScriptApp_GetPendingChanges(const CScriptApp* app);
