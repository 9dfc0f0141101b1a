// The offline render's workers: threads that run a batch of independent jobs (the tracks' buffers
// filled ahead) beside the render's own thread, which takes jobs too and returns when all are done.
// Started at the render's start and stopped at its end; a run of a batch takes no lock per job.
#pragma once

#include <stdint.h>

// Starts the workers for a render (none on a single processor); 0 when there are none.
int32_t RenderWorkers_Start();
// Stops and ends them (their conversion scratch freed); the jobs of a batch are all done by then.
void RenderWorkers_Stop();
// Runs job(context, i) for every i in [0, count) on the workers and the calling thread.
void RenderWorkers_Run(int32_t count, void (*job)(void* context, int32_t index), void* context);
// Hands the batch to the workers and returns at once (1), or runs it here when there are no
// workers or a batch is out already (0). RenderWorkers_End takes what is left of it and waits.
int32_t RenderWorkers_Begin(int32_t count, void (*job)(void* context, int32_t index), void* context);
void RenderWorkers_End();
// 1 while a batch handed out by RenderWorkers_Begin has not been ended.
int32_t RenderWorkers_IsBusy();
// The workers running (0 outside a render).
int32_t RenderWorkers_Count();
// The most workers later renders start (-1: one fewer than the processors, at most ten; a limit asks
// for at most that many, fifteen and one fewer than the processors; 0 none, the render then runs on
// its own thread alone); answers the limit it replaced.
int32_t RenderWorkers_SetLimit(int32_t most);
