// Helpers of the shell tests: child runs of tovin.exe with a trace and a notify window, store cleanup.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "nkmetric.h"

namespace shelltest {

// The program beside the test executable.
std::wstring ProgramPath();
// A fresh temporary file name (not created).
std::wstring TempFile(const wchar_t* prefix);
// The lines of a trace file, each split into process id and step.
struct tTRACELINE {
    unsigned long pid;
    std::string step;
};
std::vector<tTRACELINE> ReadTrace(const std::wstring& path);
// The steps of one process, in order.
std::vector<std::string> StepsOf(const std::vector<tTRACELINE>& lines, unsigned long pid);
// Index of the first occurrence of step (from start), or -1.
int IndexOf(const std::vector<std::string>& steps, const std::string& step, int start = 0);

// A hidden window that collects the WM_COPYDATA records a child sends it.
class CNotifyWindow {
public:
    CNotifyWindow();
    ~CNotifyWindow();
    HWND hwnd() const { return m_hwnd; }
    struct tRECORD {
        ULONG_PTR kind;
        std::wstring text;
    };
    std::vector<tRECORD> records;
    int Count(ULONG_PTR kind) const;

private:
    static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
    HWND m_hwnd = nullptr;
};

// A child process of the program with extra environment variables; the caller's messages are pumped
// while it runs (so a notify window receives its records).
class CChild {
public:
    bool Start(const std::wstring& args, const std::map<std::wstring, std::wstring>& env);
    // The same on a desktop of the child's own: it finds no window of another program (no frame to
    // hand its command line to, none whose files it must leave), and none finds its windows.
    bool StartOnOwnDesktop(const std::wstring& args, const std::map<std::wstring, std::wstring>& env);
    // Waits (pumping) and returns the exit code, or -1 after the timeout (the child is then ended).
    int Wait(DWORD timeoutMs);
    // Returns once the window's thread has come back to its message loop (or after the timeout):
    // a message posted after that is not taken inside work the child is still finishing.
    static void WaitUntilIdle(HWND wnd, DWORD timeoutMs);
    DWORD pid() const { return m_pi.dwProcessId; }
    ~CChild();

private:
    bool Launch(const std::wstring& args, const std::map<std::wstring, std::wstring>& env, wchar_t* desktop);
    PROCESS_INFORMATION m_pi = {};
    HDESK m_desktop = nullptr;
};

// The top-level windows of a class that a process owns (only the visible ones when asked).
std::vector<HWND> WindowsOf(DWORD pid, const wchar_t* cls, bool visibleOnly);

// Pumps the calling thread's messages for a while.
void PumpFor(DWORD ms);

// Deletes a whole test store root.
void DeleteStoreRoot(const wchar_t* root);
// The registry value names in a test store (HKCU\Software\<root>\5.0).
std::vector<std::wstring> StoreValueNames(const wchar_t* root);
// Every value of a test store: its registry type in the first byte, then its data.
std::map<std::wstring, std::vector<uint8_t>> StoreSnapshot(const wchar_t* root);

} // namespace shelltest
