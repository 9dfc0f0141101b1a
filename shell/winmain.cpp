#include <windows.h>
#include <stdio.h>

#include "shell/app.h"
#include "shell/app_axhost.h"
#include "shell/app_exception.h"
#include "shell/app_loop.h"
#include "shell/app_trace.h"
#include "shell/cmdline.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show)
{
    App_UseTestUserKey();
    App_InstallExceptionFilter();
    App_TraceStep("WinMain");

    // Serialises the start-up of instances started together; after 10 s start-up goes on regardless.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Tovin.Mutex");
    DWORD wait = mutex ? WaitForSingleObject(mutex, 10000) : WAIT_FAILED;
    bool owned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    App_TraceStep(owned ? "Mutex.Acquired" : "Mutex.NotAcquired");

    HWND frame = App_Init(instance, show);
    // No window of the start-up hosts a control: the host class is registered once the frame is up
    // (a run with nothing to do makes no such window).
    if (!CmdLine_RunsNothing())
        App_InitControlHosting();

    // Traced before the release, so that the next instance's start can only be recorded after it.
    App_TraceStep("Mutex.Released");
    if (mutex) {
        if (owned)
            ReleaseMutex(mutex);
        CloseHandle(mutex);
    }

    // The close leaves the windows to the process's end (TOVIN_TEST_FULLCLOSE: destroyed, as a
    // program hosting the frame does).
    g_CloseEndsProcess = GetEnvironmentVariableW(L"TOVIN_TEST_FULLCLOSE", nullptr, 0) == 0;
    int exitCode = 0;
    if (frame) {
        App_EnterGuard("GUI");
        exitCode = App_MessageLoop();
        App_LeaveGuard();
        App_TraceStep("App_MessageLoop.Done");
    }
    App_EndControlHosting();
    const int code = App_Shutdown(instance, App_FinalExitCode(exitCode));
    // Everything the run had to write is written and closed by now; what is left (the static
    // objects' destructors, the libraries' detach) only frees memory, and ending the process spares it.
    fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    return code;
}
