// The worker's crash guard: a fault or an uncaught C++ exception in a job's body is reported under the
// worker's name and ends the process with exit code 99. Each runs in a child run of this test program.
#include <windows.h>
#include <gtest/gtest.h>

#include "jobs.h"
#include "nkerror.h"
#include "shell/app.h"
#include "shell/shell.h"

#include <stdexcept>
#include <string>

namespace {

const wchar_t kChildVariable[] = L"TOVIN_JOBCRASH_CHILD";

NKRESULT FaultingRun(tBGJOB*, int phase)
{
    if (phase == 0) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    return NK_S_OK;
}

NKRESULT ThrowingRun(tBGJOB*, int phase)
{
    if (phase == 0)
        throw std::runtime_error("job body failed");
    return NK_S_OK;
}

int NKCALL AnswerBox(const wchar_t*)
{
    return IDOK;
}

// The child: runs one job of the given body on the worker and waits for the guard to end it.
void RunChild(NKRESULT (*run)(tBGJOB*, int))
{
    g_UIThreadId = GetCurrentThreadId();
    NkMsgBoxSetNoUIHook(AnswerBox);
    App_InstallJobHooks();   // as start-up does: the worker's guard is the shell's
    ASSERT_EQ(1, StartJobThread(GetModuleHandleW(nullptr)));
    tBGJOB* job = CreateJob(sizeof(tBGJOB));
    job->run = run;
    QueueJob(job);
    Sleep(20000);
    FAIL() << "the process outlived the job";
}

DWORD RunChildProcess(const wchar_t* mode)
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring line = std::wstring(L"\"") + exe + L"\" --gtest_filter=JobCrash.*";
    SetEnvironmentVariableW(kChildVariable, mode);
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    BOOL started = CreateProcessW(exe, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableW(kChildVariable, nullptr);
    if (!started)
        return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFE;
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

} // namespace

TEST(JobCrash, AFaultOrAnUncaughtExceptionInAJobBodyEndsTheProcessWith99)
{
    wchar_t mode[16];
    if (GetEnvironmentVariableW(kChildVariable, mode, 16)) {
        RunChild(wcscmp(mode, L"throw") == 0 ? ThrowingRun : FaultingRun);
        return;
    }
    for (const wchar_t* m : {L"fault", L"throw"}) {
        SCOPED_TRACE(testing::Message() << (m[0] == L'f' ? "fault" : "throw"));
        EXPECT_EQ(99u, RunChildProcess(m));
    }
}
