// A service whose subsystem is not built yet: it records "not implemented" with the kernel's error
// handler, so that the command that called it reports it once, and answers it.
#pragma once

#include "nkerror.h"
#include "result.h"

inline NKRESULT Service_NotBuilt()
{
    NkErrorHandler_SetLastError(NK_E_NOTIMPL);
    return NK_E_NOTIMPL;
}
