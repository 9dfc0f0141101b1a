// The command line: the start-up pass over the switches and the run once initialisation is complete.
#pragma once

#include <windows.h>

#include "result.h"

struct tMAINFRAME;

extern HWND g_NotifyWnd;
extern DWORD g_NotifyInterval;

// The start-up pass: NOWINDOW, EXIT, NOLOGO, LOGO, NETRENDER and NOTIFYWINDOW; a line that does not parse
// applies nothing.
void App_ParseCommandLine();
// Runs a command line (skipFirst: the first token is a program path); 1 when there was nothing to run.
NKRESULT CmdLine_RunText(const wchar_t* text, int skipFirst);
// The init-complete pass outside EXIT mode.
void App_RunStartupCommandLine(tMAINFRAME* frame);
// The command line that start-up reads: the process's own unless a test set another.
const wchar_t* CmdLine_GetProcessCommandLine();
void CmdLine_SetProcessCommandLine(const wchar_t* text);

// Sends a notice (WM_COPYDATA dwData 3, tokens expanded) to the notify window, when one is set.
void NotifyWindow_SendNotice(const wchar_t* format);
