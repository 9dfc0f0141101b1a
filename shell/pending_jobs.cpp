/*
 * Keeps one worker thread parked on a manual-reset stop event. StartJobThread makes the event
 * before the thread that waits on it, and StopJobThread signals, waits for the thread to end, then
 * closes both.
 */
#include "shell/pending_jobs.h"

namespace {

HANDLE g_JobThread;
HANDLE g_JobStop;

DWORD WINAPI JobWorker(LPVOID)
{
    WaitForSingleObject(g_JobStop, INFINITE);
    return 0;
}

} // namespace

int StartJobThread(HINSTANCE)
{
    if (g_JobThread)
        return 1;
    g_JobStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_JobStop)
        return 0;
    g_JobThread = CreateThread(nullptr, 64 * 1024, JobWorker, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    return g_JobThread ? 1 : 0;
}

int StopJobThread(HINSTANCE)
{
    if (g_JobThread) {
        SetEvent(g_JobStop);
        // The event may be closed only after the worker has left its wait.
        WaitForSingleObject(g_JobThread, INFINITE);
        CloseHandle(g_JobThread);
        g_JobThread = nullptr;
    }
    if (g_JobStop) {
        CloseHandle(g_JobStop);
        g_JobStop = nullptr;
    }
    return 0;
}

int GetJobExitCode()
{
    return 0;
}
