/*
 * Keeps the list of faulted plug-ins and reports faults through the model hook.
 * PlugInGuard_Faulted adds an entry together with a reference, and PlugInGuard_Forgive removes the
 * entry and gives the reference back. One mutex covers the list and is not held during calls into
 * a plug-in, which run under the kernel's guard.
 */
#include "model/plugin_guard.h"

#include <float.h>

#include <mutex>
#include <vector>

#include "model/model_hooks.h"

namespace {

std::mutex g_lock;
std::vector<IUnknown*> g_faulted;   // each counted once

bool Listed(const void* plugIn)
{
    for (IUnknown* p : g_faulted)
        if (p == plugIn)
            return true;
    return false;
}

} // namespace

bool PlugInGuard_IsFaulted(const void* plugIn)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return plugIn && Listed(plugIn);
}

NKRESULT PlugInGuard_Faulted(IUnknown* plugIn, const GUID* clsid, const wchar_t* operation, uint32_t code)
{
    // The floating-point unit may have been left in any state by the plug-in.
    _fpreset();
    if (plugIn) {
        {
            std::lock_guard<std::mutex> hold(g_lock);
            // A plug-in already listed is not reported again.
            if (Listed(plugIn))
                return NK_E_EXCEPTION;
        }
        // The plug-in is listed only if AddRef itself did not fault, so each entry owns a
        // reference.
        if (NkGuard_CallForeignFn([&] { return static_cast<int32_t>(plugIn->AddRef()); }) == 0) {
            std::lock_guard<std::mutex> hold(g_lock);
            g_faulted.push_back(plugIn);
        }
    }
    GUID id = {};
    if (clsid) {
        id = *clsid;
    } else if (plugIn) {
        (void)NkGuard_CallForeignFn([&] {
            IPersist* persist = nullptr;
            if (SUCCEEDED(plugIn->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist))) && persist) {
                persist->GetClassID(&id);
                persist->Release();
            }
            return 0;
        });
        // The query for the class id ran plug-in code again, so the floating-point state is reset
        // once more.
        _fpreset();
    }
    ModelHook_ReportPlugInFault(operation, &id, code);
    return NK_E_EXCEPTION;
}

void PlugInGuard_Forgive(const void* plugIn)
{
    IUnknown* held = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        for (size_t i = 0; i < g_faulted.size(); ++i)
            if (g_faulted[i] == plugIn) {
                held = g_faulted[i];
                g_faulted.erase(g_faulted.begin() + static_cast<long>(i));
                break;
            }
    }
    // Released after the lock is dropped, since this may run the plug-in's destruction.
    if (held)
        (void)NkGuard_CallForeignFn([&] { return static_cast<int32_t>(held->Release()); });
}
