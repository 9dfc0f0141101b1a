// Finding the windows of a program the timing programs started.
#pragma once

#include <windows.h>
#include <wchar.h>

struct tBENCHFINDWINDOW {
    DWORD pid;
    const wchar_t* cls;
    bool visibleOnly;
    HWND found;
};

inline BOOL CALLBACK BenchFindWindowProc(HWND wnd, LPARAM data)
{
    auto* f = reinterpret_cast<tBENCHFINDWINDOW*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(wnd, &owner);
    wchar_t name[64];
    if (owner == f->pid && (!f->visibleOnly || IsWindowVisible(wnd)) && GetClassNameW(wnd, name, 64) &&
        wcscmp(name, f->cls) == 0) {
        f->found = wnd;
        return FALSE;
    }
    return TRUE;
}

// A top-level window of the process with the class (a visible one when asked), or null.
inline HWND FindProcessWindow(DWORD pid, const wchar_t* cls, bool visibleOnly)
{
    tBENCHFINDWINDOW find = {pid, cls, visibleOnly, nullptr};
    EnumWindows(BenchFindWindowProc, reinterpret_cast<LPARAM>(&find));
    return find.found;
}
