#include "shell/app_axhost.h"

#include <windows.h>

#include "shell/app_trace.h"

namespace {

HMODULE g_AtlModule;

} // namespace

void App_InitControlHosting()
{
    if (g_AtlModule)
        return;
    g_AtlModule = LoadLibraryW(L"atl.dll");
    if (!g_AtlModule)
        return;
    typedef BOOL (WINAPI *PFNATLAXWININIT)();
    auto init = reinterpret_cast<PFNATLAXWININIT>(GetProcAddress(g_AtlModule, "AtlAxWinInit"));
    if (init && init())
        App_TraceStep("AtlAxWinInit");
}

void App_EndControlHosting()
{
    if (!g_AtlModule)
        return;
    // The module stays loaded until the process ends: its class procedure may still be referenced.
    UnregisterClassW(L"AtlAxWin", g_AtlModule);
}
