// The worker's crash guard: a fault in a job's body is reported under the worker's name and ends the
// process with exit code 99. The fault runs in a child run of this test program.
#include <windows.h>
#include <gtest/gtest.h>

#include "jobs.h"
#include "nkerror.h"
#include "shell/shell.h"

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

int NKCALL AnswerBox(const wchar_t*)
{
    return IDOK;
}

} // namespace

TEST(JobCrash, AFaultInAJobBodyIsReportedAndEndsTheProcessWith99)
{
    wchar_t flag[8];
    if (GetEnvironmentVariableW(kChildVariable, flag, 8)) {
        // The child: no window may wait for a user.
        g_UIThreadId = GetCurrentThreadId();
        NkMsgBoxSetNoUIHook(AnswerBox);
        ASSERT_EQ(1, StartJobThread(GetModuleHandleW(nullptr)));
        tBGJOB* job = CreateJob(sizeof(tBGJOB));
        job->run = FaultingRun;
        QueueJob(job);
        Sleep(20000);
        FAIL() << "the process outlived the fault";
        return;
    }
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring line = std::wstring(L"\"") + exe + L"\" --gtest_filter=JobCrash.*";
    SetEnvironmentVariableW(kChildVariable, L"1");
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    BOOL started = CreateProcessW(exe, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableW(kChildVariable, nullptr);
    ASSERT_TRUE(started);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 60000));
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(99u, code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}
