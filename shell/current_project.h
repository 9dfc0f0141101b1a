// The current project, the window title and the application's time format.
#pragma once

#include "include/project.h"
#include "include/timeformat.h"

extern tTIMEFORMAT g_AppTimeFormat;

// Makes the project current; returns the previous one, or null when it did not change.
tPROJECT* App_SetCurrentProject(tPROJECT* project);
void App_UpdateWindowTitle(tPROJECT* project, const wchar_t* prefix);
// A shared copy of the application's time format with the CD offset applied (valid until the next call).
const tTIMEFORMAT* App_GetTimeFormat();
