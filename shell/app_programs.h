// Starting companion programs.
#pragma once

#include <windows.h>

// Starts the command line; nonzero when the process started (it is given 10 s to become idle).
int App_RunProgram(const wchar_t* commandLine, int unused);
