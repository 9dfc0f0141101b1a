// The offline render's workers: threads that run a batch of independent jobs (the tracks' buffers
// filled ahead) beside the render's own thread, which takes jobs too and returns when all are done.
// Started at the render's start and stopped at its end; a run of a batch takes no lock per job.
#pragma once

#include <stdint.h>

// Starts the workers for a render (none on a single processor); 0 when there are none.
int32_t RenderWorkers_Start();
// Stops and ends them (their conversion scratch freed); the jobs of a batch are all done by then.
void RenderWorkers_Stop();
// Threads of the render beside the workers that keep processors busy (the rate groups' lanes):
// the workers that take batches leave them their processors, two at least.
void RenderWorkers_Reserve(int32_t threads);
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
// The workers that take batches now: on a busy machine the share of the time they ran (their thread
// times against the wall time over a window of batches) lowers it, and a free machine raises it
// again up to the count. RenderWorkers_Fewest is the fewest in this render or the last.
int32_t RenderWorkers_Active();
int32_t RenderWorkers_Fewest();
// The active workers after a window in which they ran that share of the time (1.0: all of it).
int32_t RenderWorkers_Adapt(int32_t active, int32_t count, double share);
// Replaces the measured share by the probe's answer, with no minimum window (null: measured);
// answers the probe it replaced.
double (*RenderWorkers_SetShareProbe(double (*probe)()))();
// The most workers later renders start (-1: one fewer than the processors, at most ten; a limit asks
// for at most that many, fifteen and one fewer than the processors; 0 none, the render then runs on
// its own thread alone); answers the limit it replaced.
int32_t RenderWorkers_SetLimit(int32_t most);
