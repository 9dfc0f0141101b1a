// Services the job queue shares with the frame's side of it.
#pragma once

#include "jobs.h"

// The job is one that CreateJob handed out and that has not been freed.
bool Job_IsLive(const tBGJOB* job);
void Job_Forget(const tBGJOB* job);
// The file-name part of a named-file job's path, or null.
const wchar_t* Job_GetFileName(const tBGJOB* job);
