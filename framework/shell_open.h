// Opening a file with the program the system associates with its type.
#pragma once

#include <windows.h>

// True when the shell accepted it; the file's folder is the program's working folder.
bool App_ShellOpen(HWND owner, const wchar_t* path);

// Takes the place of the shell (tests); null puts the shell back.
typedef bool (*PFNSHELLOPEN)(HWND owner, const wchar_t* path);
void App_SetShellOpenHook(PFNSHELLOPEN hook);
