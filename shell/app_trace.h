// Start-up and shutdown trace and the test hooks of the shell.
// The recorder is always compiled in; it records only when TOVIN_TRACE names a file, one line per step
// ("<process id> <step>"), appended so that several processes can share one file.
// Test hooks (environment, read once): TOVIN_TEST_FAIL names steps (separated by commas) whose result
// becomes a failure, or with "step=code" that code (a positive one too); TOVIN_TEST_DELAY holds
// "step:ms" pairs after which the step sleeps; TOVIN_TEST_CRASH names a point that raises an access
// violation ("point:throw": that throws a C++ exception); TOVIN_TEST_STOREROOT replaces the preference
// store's root so that tests never touch the user's settings; TOVIN_TEST_USERKEY names a key of
// HKEY_CURRENT_USER that stands for HKEY_CURRENT_USER in the whole process (a test program's own
// stores: nothing of the user's is read or written); TOVIN_TEST_TIMES=1 lets the frame answer
// WM_FRAME_TESTTIMES with the process's own processor time (where the platform cannot show another
// process's); TOVIN_TEST_FULLCLOSE (any value) makes the program's close destroy every window, as a
// program hosting the frame does, instead of leaving them to the end of the process. None of them is
// reachable from the user interface.
#pragma once

#include "result.h"

// Appends one step to the trace file when tracing is on, then sleeps when the test hooks delay the step.
void App_TraceStep(const char* step);
// True when tracing is on.
bool App_IsTracing();

// Traces the step and answers the result the test hooks give the step, else hr.
NKRESULT App_TraceResult(const char* step, NKRESULT hr);
// True when the test hooks give this step a result of their own (NK_E_FAIL unless they name a code).
bool App_TestShouldFail(const char* step, NKRESULT* forced = nullptr);
// Raises an access violation (or throws) when TOVIN_TEST_CRASH names this point.
void App_TestCrashPoint(const char* point);

// True when TOVIN_TEST_TIMES asks the frame to report the process's processor time.
bool App_TestReportsTimes();

// Puts HKEY_CURRENT_USER on the key TOVIN_TEST_USERKEY names, when it names one: before anything
// reads or writes the user's registry.
void App_UseTestUserKey();

// The preference store root given by TOVIN_TEST_STOREROOT, or fallback.
const wchar_t* App_TestStoreRoot(const wchar_t* fallback);

// Re-reads the environment (tests in one process change it between runs).
void App_ResetTestHooks();
