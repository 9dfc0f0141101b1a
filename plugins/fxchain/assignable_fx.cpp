// Tools > Audio > Insert Assignable FX and Remove Assignable FX: a new send-effect strip with the
// plug-ins chosen for it, and the removal of any number of them picked from a list.
#include "plugins/plugins.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "framework/select_one.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/model_util.h"
#include "model/project.h"
#include "mixer/mixer.h"
#include "model/strip_data.h"
#include "nklist.h"
#include "nkprintf.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "plugins/catalog/plugin_catalog.h"
#include "plugins/chooser/plugin_chain.h"
#include "plugins/chooser/plugin_chooser.h"
#include "plugins/fxchain/fx_chain.h"
#include "resources/plugins_res.h"
#include "timeline/window_hooks.h"

namespace {

// The chooser's graph for a strip not made yet: the strip is made from the chooser's list when it
// is confirmed, with the settings a package brought (so a package loads as on any strip).
class CNewStripGraph final : public IPlugInChainGraph {
public:
    NKRESULT SetPlugInList(const tPLUGINCHAIN* chain) override { return chain ? NK_S_OK : NK_E_POINTER; }
    bool CanSavePackage() const override { return false; }
};

const wchar_t kRemoveTitle[] = L"Remove Assignable FX";
const wchar_t kRemovePrompt[] = L"Select Assignable FX to remove:";

// Appends text when it fits whole; false when the buffer is full.
bool Append(wchar_t* buffer, int32_t room, const wchar_t* text)
{
    const size_t used = std::wcslen(buffer), more = std::wcslen(text);
    if (used + more + 1 > static_cast<size_t>(room))
        return false;
    std::wcscat(buffer, text);
    return true;
}

int32_t RemoveRows(void*, int32_t operation, int32_t index, void* buffer, int32_t size)
{
    tPROJECT* project = g_CurrentProject;
    switch (operation) {
    case SELECTONE_OP_COUNT: return project ? BusModel_GetFxCount(project) : 0;
    case SELECTONE_OP_TEXT: {
        auto* text = static_cast<wchar_t*>(buffer);
        if (!text || size <= 0 || !project)
            return 1;
        text[0] = 0;
        BusModel_GetStripName(project, STRIPKIND_FX, index, text, size);
        AssignableFx_AppendPlugInNames(index, text, size);
        return 0;
    }
    default: return 0;
    }
}

} // namespace

void AssignableFx_AppendPlugInNames(int32_t index, wchar_t* buffer, int32_t room)
{
    tMIXERSTRIP* strip = g_CurrentProject ? BusModel_GetFxStrip(g_CurrentProject, index) : nullptr;
    const int32_t count = strip ? BusFx_GetCount(strip) : 0;
    if (count <= 0 || !Append(buffer, room, L":  "))
        return;
    for (int32_t i = 0; i < count; ++i) {
        IUnknown* plugIn = BusFx_GetAt(strip, i);
        CLSID clsid = GUID_NULL;
        IPersist* persist = nullptr;
        if (plugIn && SUCCEEDED(plugIn->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist))) && persist) {
            persist->GetClassID(&clsid);
            persist->Release();
        }
        if (plugIn)
            plugIn->Release();
        wchar_t name[260] = {}, shown[260] = {};
        if (PlugInTree_GetAudioPlugInName(name, clsid, 260))
            PlugInName_GetDisplayName(name, shown, 260);
        else
            Model_LoadString(IDS_PLUGINS_UNREGISTERED2, shown, 260);
        if (i > 0 && !Append(buffer, room, L", "))
            return;
        // The last name is cut to the room left.
        const size_t used = std::wcslen(buffer);
        if (used + 1 >= static_cast<size_t>(room))
            return;
        std::wcsncat(buffer, shown, room - used - 1);
        if (std::wcslen(buffer) + 1 >= static_cast<size_t>(room))
            return;
    }
}

NKRESULT AssignableFx_InsertWithChooser(int openChainWindow)
{
    tPROJECT* project = g_CurrentProject;
    if (!project)
        return NK_S_FALSE;
    const int32_t existing = BusModel_GetFxCount(project);
    if (existing >= BUSMODEL_MAX_FX)
        return NK_S_FALSE;
    wchar_t name[32], format[64], title[128];
    NkPrintFN(name, 32, L"FX %d", existing + 1);
    Model_LoadString(IDS_PLUGINS_CHOOSERTITLE, format, 64);
    NkPrintFN(title, 128, format, name);
    tPLUGINCHAIN* chain = PlugInChain_Create(BUSMODEL_MAX_FX);
    if (!chain)
        return NK_E_OUTOFMEMORY;
    int32_t selection = 0;
    CNewStripGraph pending;
    tPLUGINCHOOSERREQUEST* request = PlugInChooser_CreateRequest(WindowHook_FrameWindow(), title, PLUGINCHOOSER_AUDIO,
                                                                 &pending, 1, 1, 0, nullptr, &selection, 0);
    NKRESULT hr = request ? PlugInChooser_Run(request, chain) : NK_E_OUTOFMEMORY;
    PlugInChooser_FreeRequest(request);
    const bool confirmed = hr == NK_S_OK;
    tMIXERSTRIP* strip = nullptr;
    if (hr == NK_S_OK && chain->nCount > 0) {
        // The strip and its plug-ins are one step: undo takes the strip away whole.
        (void)EditTx_Begin(project, EDITKIND_ADDASSIGNABLEFX, nullptr);
        hr = BusModel_AddStrip(project, STRIPKIND_FX, 0, 0, 1);
        strip = hr == NK_S_OK ? BusModel_GetFxStrip(project, existing) : nullptr;
        if (strip) {
            CStripChainGraph graph(project, strip);
            hr = graph.SetPlugInList(chain);
            graph.Finish(NK_SUCCEEDED(hr));
            EditTx_MarkDirty(project);
            Model_OrChanges(project, PRJCHG_BUSFX);
        }
        (void)EditTx_End(project, strip ? 0 : 1);
    } else if (hr == NK_S_OK) {
        hr = NK_S_FALSE;   // nothing chosen: no strip
    }
    PlugInChain_Free(chain, 1);
    // The user sees the new strip where the strips are.
    if (confirmed)
        MixerWnd_Show(WindowHook_FrameWindow(), 0, 0);
    if (strip && openChainWindow)
        FxChainTarget_OpenBus(strip, nullptr, 0, 0, 0, selection);
    return strip ? NK_S_OK : NK_FAILED(hr) ? hr : NK_S_FALSE;
}

bool AssignableFx_RemoveWithDialog(HWND owner)
{
    tNKLIST* chosen = nullptr;
    if (NkList_CreateExZ(&chosen, 4, -1, -1, 0, 0, nullptr, nullptr) != NK_S_OK)
        return false;
    // The dialog centres itself over its owner.
    const bool ok = SelectOneDlg_Run(nullptr, 0, kRemoveTitle, kRemovePrompt, RemoveRows, chosen, owner, nullptr);
    std::vector<int32_t> picked;
    for (int32_t i = 0; i < chosen->nCount; ++i)
        picked.push_back(static_cast<const int32_t*>(chosen->pItems)[i]);
    NkList_Destroy(chosen);
    tPROJECT* project = g_CurrentProject;
    if (ok && !picked.empty() && project && BusModel_GetFxCount(project) > 0) {
        std::sort(picked.begin(), picked.end());
        picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
        FxChain_SuspendTransport(1);
        // From the highest down, so that the lower indexes keep naming their strips.
        for (auto it = picked.rbegin(); it != picked.rend(); ++it)
            if (*it >= 0 && *it < BusModel_GetFxCount(project))
                BusModel_DeleteStrip(project, *it, STRIPKIND_FX, 1);
        FxChain_SuspendTransport(0);
    }
    return ok;
}
