#include "shell/app_programs.h"

#include <wchar.h>

#include <vector>

int App_RunProgram(const wchar_t* commandLine, int)
{
    if (!commandLine)
        return 0;
    // CreateProcessW may write into the command line.
    std::vector<wchar_t> line(commandLine, commandLine + wcslen(commandLine) + 1);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &si,
                        &pi))
        return 0;
    WaitForInputIdle(pi.hProcess, 10000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return 1;
}
