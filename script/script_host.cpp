#include "script/script_host.h"

#include "framework/mem.h"

namespace {

tSCRIPTHOST* g_ScriptHost;

} // namespace

tSCRIPTHOST* ScriptHost_Create()
{
    if (!g_ScriptHost)
        g_ScriptHost = static_cast<tSCRIPTHOST*>(Mem_Alloc(sizeof(tSCRIPTHOST)));
    return g_ScriptHost;
}

void ScriptHost_Destroy(tSCRIPTHOST* host)
{
    if (!host || host != g_ScriptHost)
        return;
    Mem_Free(g_ScriptHost);
    g_ScriptHost = nullptr;
}

tSCRIPTHOST* ScriptHost_Get()
{
    return g_ScriptHost;
}

void ScriptHost_SendChanges(uint32_t pending, uint32_t project)
{
    if (!g_ScriptHost)
        return;
    g_ScriptHost->lastChanges = pending;
    g_ScriptHost->lastProjectChanges = project;
}

void ScriptHost_FlagChange(int)
{
}
