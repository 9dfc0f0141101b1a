// The plug-in catalog's services to the shell.
#include "plugins/plugins.h"

#include "plugins/catalog/plugin_catalog.h"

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
