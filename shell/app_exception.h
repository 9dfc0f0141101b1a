// The report shown when an exception escapes on the user-interface thread or a worker, and the guards.
// mingw has no structured exception handling of its own: a guarded thread registers its name, and the
// process's unhandled-exception filter reports for it and ends the process with exit code 99. A C++
// exception that nothing catches is raised to the same filter.
#pragma once

#include <windows.h>

// 1 when the exception was reported (the caller ends the process), 0 when it is passed on.
int App_ReportException(EXCEPTION_POINTERS* pointers, const char* threadName);

// Installs the filter once (chaining to the one it replaces).
void App_InstallExceptionFilter();
// Marks the calling thread as guarded under a name ("GUI", "ProgMan", ...) until App_LeaveGuard.
void App_EnterGuard(const char* threadName);
void App_LeaveGuard();
// The filter itself: reports for a guarded thread and ends the process; otherwise passes on.
LONG WINAPI App_UnhandledExceptionFilter(EXCEPTION_POINTERS* pointers);
