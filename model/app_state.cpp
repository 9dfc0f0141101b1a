#include "model/app_state.h"

#include "model/model_util.h"

uint32_t g_AppFlags;
std::atomic<LONG> g_PendingChanges;
std::atomic<LONG> g_ProjectChanges;
std::atomic<LONG> g_BusyCount;
DWORD g_UIThreadId;
tPROJECT* g_CurrentProject;
wchar_t g_CurrentProjectName[260];
wchar_t g_RecordFolder[260];
wchar_t g_RecordFolder2[260];

void App_BeginBusy()
{
    g_BusyCount.fetch_add(1, std::memory_order_relaxed);
}

void App_EndBusy()
{
    // Never below zero, even when a caller ends more often than it began.
    Model_DecrementToZero(g_BusyCount, std::memory_order_release);
}
