/* Binds a delayed import on its first call. Threads may race here: each gets the same answer,
 * and the DLL stays loaded once one of them loaded it. */
#include "cmake/delayload_bind.h"

#include <stdio.h>

void* __cdecl DelayDll_Bind(tDELAYDLL* dll, void** slot, const char* function)
{
    HMODULE module = dll->module;
    if (!module) {
        module = LoadLibraryW(dll->name);
        if (module) {
            HMODULE before = (HMODULE)InterlockedCompareExchangePointer((void* volatile*)&dll->module, module, NULL);
            if (before) {
                FreeLibrary(module);
                module = before;
            }
        }
    }
    FARPROC proc = module ? GetProcAddress(module, function) : NULL;
    if (!proc) {
        /* A system DLL or function the program was built against is missing: as the loader would, end. */
        wchar_t text[256];
        _snwprintf(text, 256, L"%ls: %hs is missing.", dll->name, function);
        text[255] = 0;
        FatalAppExitW(0, text);
        ExitProcess(ERROR_PROC_NOT_FOUND);
    }
    InterlockedExchangePointer(slot, (void*)proc);
    return (void*)proc;
}
