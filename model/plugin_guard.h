// Calls that the user-interface side makes into a plug-in (its creation, parameters, settings and
// pages) run under the kernel's guard for code of others. A plug-in that faults in one (a
// processor fault, a C++ exception of its own compiler, any code it raises) ends that call with
// 0x8004E017; its first fault is reported once and it is listed as faulted: later calls from this
// side answer 0x8004E017 at once, without calling it, until it is forgiven. The list holds a
// reference to each plug-in in it, so that no later plug-in takes its address.
#pragma once

#include <windows.h>

#include "nkguard.h"
#include "result.h"

bool PlugInGuard_IsFaulted(const void* plugIn);
// Lists the plug-in as faulted and reports the fault (the first one only, with the operation's
// words); NK_E_EXCEPTION. clsid may be null: it is then asked of the plug-in, under the guard.
NKRESULT PlugInGuard_Faulted(IUnknown* plugIn, const GUID* clsid, const wchar_t* operation, uint32_t code);
// The user turned the plug-in on again: it is called again (and reported again when it faults).
void PlugInGuard_Forgive(const void* plugIn);

// The call's result, or NK_E_EXCEPTION when it faulted or the plug-in had faulted before (*fresh
// is set for a fault of this call).
template <class F>
NKRESULT PlugInGuard_Call(IUnknown* plugIn, const GUID* clsid, const wchar_t* operation, F&& fn, bool* fresh = nullptr)
{
    if (fresh)
        *fresh = false;
    if (plugIn && PlugInGuard_IsFaulted(plugIn))
        return NK_E_EXCEPTION;
    int32_t result = 0;
    const uint32_t fault = NkGuard_CallForeignFn([&]() -> int32_t { return static_cast<int32_t>(fn()); }, &result);
    if (!fault)
        return result;
    if (fresh)
        *fresh = true;
    return PlugInGuard_Faulted(plugIn, clsid, operation, fault);
}
