#include "model/app_state.h"

uint32_t g_AppFlags;
std::atomic<LONG> g_PendingChanges;
std::atomic<LONG> g_ProjectChanges;
volatile LONG g_BusyCount;
DWORD g_UIThreadId;
tPROJECT* g_CurrentProject;
wchar_t g_CurrentProjectName[260];
wchar_t g_RecordFolder[260];
wchar_t g_RecordFolder2[260];

void App_BeginBusy()
{
    InterlockedIncrement(&g_BusyCount);
}

void App_EndBusy()
{
    // Never below zero, even when a caller ends more often than it began.
    LONG v = g_BusyCount;
    while (v > 0) {
        LONG seen = InterlockedCompareExchange(&g_BusyCount, v - 1, v);
        if (seen == v)
            break;
        v = seen;
    }
}
