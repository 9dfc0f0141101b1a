#include "shell/app_exception.h"

#include <float.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <exception>
#include <atomic>

#include "include/prefs.h"
#include "nkerror.h"
#include "shell/app.h"
#include "shell/app_trace.h"
#include "shell/mainframe.h"
#include "shell/shell.h"

namespace {

// The code raised for a C++ exception that nothing caught; its one parameter is the exception's text.
const DWORD kUncaughtCppException = 0xE0435050;

DWORD g_GuardTls = TLS_OUT_OF_INDEXES;
LPTOP_LEVEL_EXCEPTION_FILTER g_PreviousFilter;
std::atomic<LONG> g_FilterInstalled;
std::atomic<LONG> g_Reporting;   // one report at a time: acquire to take, release to give back

} // namespace

int App_ReportException(EXCEPTION_POINTERS* pointers, const char* threadName)
{
    if (!pointers || !pointers->ExceptionRecord)
        return 0;
    if (pointers->ExceptionRecord->ExceptionCode == 0x80000002)
        return 0;
    static char dump[4096];
    NkErrorHandler_DumpExceptionRecord(dump, sizeof(dump), threadName, pointers, 0);
    if (g_Prefs.passOnExceptions)
        return 0;
    static wchar_t wideDump[4096];
    int n = MultiByteToWideChar(CP_ACP, 0, dump, -1, wideDump, 4096);
    wideDump[n > 0 ? (n < 4096 ? n - 1 : 4095) : 0] = 0;
    NkErrorHandler_DetailsInit();
    NkErrorHandler_DetailsAddString(NK_E_EXCEPTION, L"%s", g_AppTitle);
    NkErrorHandler_DetailsAddString(NK_E_EXCEPTION, L"%s", g_VersionText);
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    if (record->ExceptionCode == kUncaughtCppException && record->NumberParameters >= 1 &&
        record->ExceptionInformation[0])
        NkErrorHandler_DetailsAddString(NK_E_EXCEPTION, L"%hs",
                                        reinterpret_cast<const char*>(record->ExceptionInformation[0]));
    NkErrorHandler_DetailsAddString(NK_E_EXCEPTION, L"%s", wideDump);
    _fpreset();
    HWND owner = App_IsUIThread() ? g_hFrame : NKMSGBOX_NOOWNER;
    App_TraceStep("Exception");
    NkErrorHandler_MsgBox(owner, MB_ICONEXCLAMATION, 0, NK_E_EXCEPTION, nullptr, 0);
    return 1;
}

LONG WINAPI App_UnhandledExceptionFilter(EXCEPTION_POINTERS* pointers)
{
    const char* name = g_GuardTls != TLS_OUT_OF_INDEXES ? static_cast<const char*>(TlsGetValue(g_GuardTls)) : nullptr;
    // One report at a time: a fault inside the report itself is passed on.
    if (name && g_Reporting.exchange(1, std::memory_order_acquire) == 0) {
        if (App_ReportException(pointers, name)) {
            App_TraceStep("ExitProcess 99");
            ExitProcess(99);
        }
        g_Reporting.store(0, std::memory_order_release);
    }
    return g_PreviousFilter ? g_PreviousFilter(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

namespace {

// A 32-bit process on 64-bit Windows swallows exceptions that leave a window procedure unless the
// process asks otherwise; without this a fault in a message handler would never reach the filter.
void LetCallbackExceptionsThrough()
{
    typedef BOOL(WINAPI * PFNGETPOLICY)(LPDWORD flags);
    typedef BOOL(WINAPI * PFNSETPOLICY)(DWORD flags);
    const DWORD kCallbackFilterEnabled = 0x1;
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel)
        return;
    auto get = reinterpret_cast<PFNGETPOLICY>(GetProcAddress(kernel, "GetProcessUserModeExceptionPolicy"));
    auto set = reinterpret_cast<PFNSETPOLICY>(GetProcAddress(kernel, "SetProcessUserModeExceptionPolicy"));
    DWORD flags = 0;
    if (get && set && get(&flags))
        set(flags & ~kCallbackFilterEnabled);
}

// A C++ exception that nothing catches cannot unwind through the system's frames and ends in
// terminate: raised again as a structured exception it reaches the filter like any other crash.
[[noreturn]] void OnTerminate()
{
    static char text[512];
    strcpy(text, "Unhandled C++ exception");
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            snprintf(text, sizeof text, "Unhandled C++ exception: %s", e.what());
        } catch (...) {
        }
    }
    ULONG_PTR info[1] = {reinterpret_cast<ULONG_PTR>(text)};
    RaiseException(kUncaughtCppException, EXCEPTION_NONCONTINUABLE, 1, info);
    abort();
}

} // namespace

void App_InstallExceptionFilter()
{
    if (g_FilterInstalled.exchange(1, std::memory_order_acq_rel))
        return;
    LetCallbackExceptionsThrough();
    std::set_terminate(OnTerminate);
    g_GuardTls = TlsAlloc();
    g_PreviousFilter = SetUnhandledExceptionFilter(App_UnhandledExceptionFilter);
}

void App_EnterGuard(const char* threadName)
{
    App_InstallExceptionFilter();
    if (g_GuardTls != TLS_OUT_OF_INDEXES)
        TlsSetValue(g_GuardTls, const_cast<char*>(threadName));
}

void App_LeaveGuard()
{
    if (g_GuardTls != TLS_OUT_OF_INDEXES)
        TlsSetValue(g_GuardTls, nullptr);
}
