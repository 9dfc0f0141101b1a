// The kernel's built-in plug-ins, by list: what the plug-in lists hold and how each is made.
#pragma once

#include <windows.h>

#include "nkplugin.h"

struct tNKBUILTIN {
    tNKPLUGINNODE node;
    HRESULT (*pfnCreate)(void** unknown);
};

// The built-in plug-ins of a list and their number.
const tNKBUILTIN* NkBuiltIn_Table(int32_t list, int32_t* count);
const tNKBUILTIN* NkBuiltIn_VideoTable(int32_t* count);
