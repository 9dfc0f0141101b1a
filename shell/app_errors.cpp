#include "shell/app_errors.h"

#include <stdio.h>

#include "nkerror.h"
#include "shell/app_trace.h"

int App_ShowError(HWND owner, UINT style, int context, NKRESULT hr, const wchar_t* detail, int fromLastError)
{
    char step[48];
    snprintf(step, sizeof(step), "ErrorBox %d 0x%08lX", context, static_cast<unsigned long>(hr));
    App_TraceStep(step);
    return NkErrorHandler_MsgBox(owner, style, context, hr, detail, fromLastError);
}
