// The plug-in catalog's services to the shell.
#include "plugins/plugins.h"

#include "plugins/catalog/plugin_catalog.h"
#include "plugins/chooser/plugin_chooser.h"
#include "plugins/fxchain/fx_chain.h"

void Plugins_SetStore(HNKMETRIC store)
{
    PlugInStore_Set(store);
}

int Plugins_Enumerate(HINSTANCE)
{
    return EnumeratePlugInsAtStartup();
}

int Plugins_FreeLists(HINSTANCE)
{
    return FreePlugInLists();
}

void FxChainWnd_OnChange(uint32_t changes, uint32_t projectChanges)
{
    FxChainWnd_OnChanges(changes, projectChanges);
}

NKRESULT AudioPluginWnd_Show(HWND frame, int close)
{
    FxChainWnd_Toggle(frame, close);
    return NK_S_OK;
}

NKRESULT PlugInManager_Show(HWND frame, int close)
{
    PlugInManager_Toggle(frame, close);
    return NK_S_OK;
}
