// The shell's side of the script host: the hooks it fills at start-up.
#pragma once

// Fills the script host's table of frame and timeline services.
void App_InstallScriptHooks();

// The script table: the scripts of the script folder as commands ID_SCRIPT_FIRST on, scanned on first
// use. Their count and command names by index ("Script." + subfolders + title), a script command's
// title (an empty text outside the table), and freeing the table (the next use scans again).
int            ScriptTable_GetCount();
const wchar_t* ScriptTable_GetName(int index);
const wchar_t* ScriptTable_GetTitle(int command);
void           ScriptTable_Free();
