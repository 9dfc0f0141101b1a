// Stand-in for the job queue until the jobs branch is merged; deleted on that merge.
#pragma once

#include <windows.h>

int StartJobThread(HINSTANCE instance);
int StopJobThread(HINSTANCE instance);
int GetJobExitCode();
