/* The state of one DLL whose functions are bound on their first call (see delayload.cmake). */
#pragma once

#include <windows.h>

typedef struct tDELAYDLL {
    const wchar_t* name;
    HMODULE volatile module;
} tDELAYDLL;

/* Loads the DLL when it is not yet loaded, binds *slot to its function and returns it. */
void* __cdecl DelayDll_Bind(tDELAYDLL* dll, void** slot, const char* function);
