// Finding the dialog box a test's modal call shows on its own thread, and other windows of the thread.
#pragma once

#include <windows.h>

#include <cwchar>

namespace testdlg {

struct tFINDDIALOG {
    const wchar_t* title;
    HWND found;
};

inline BOOL CALLBACK FindDialogProc(HWND window, LPARAM param)
{
    auto* find = reinterpret_cast<tFINDDIALOG*>(param);
    wchar_t name[16], caption[64];
    if (!IsWindowVisible(window) || !GetClassNameW(window, name, 16) || wcscmp(name, L"#32770") != 0)
        return TRUE;
    if (find->title && (!GetWindowTextW(window, caption, 64) || wcscmp(caption, find->title) != 0))
        return TRUE;
    find->found = window;
    return FALSE;
}

// The calling thread's first visible dialog box, or the first with that caption; null while none
// shows.
inline HWND FindThreadDialog(const wchar_t* title = nullptr)
{
    tFINDDIALOG find = {title, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindDialogProc, reinterpret_cast<LPARAM>(&find));
    return find.found;
}

struct tFINDCLASS {
    const wchar_t* name;
    HWND found;
};

inline BOOL CALLBACK FindClassProc(HWND window, LPARAM param)
{
    auto* find = reinterpret_cast<tFINDCLASS*>(param);
    wchar_t name[64];
    if (!IsWindowVisible(window) || !GetClassNameW(window, name, 64) || wcscmp(name, find->name) != 0)
        return TRUE;
    find->found = window;
    return FALSE;
}

// The calling thread's first visible top-level window of a class (test programs share the desktop).
inline HWND FindThreadWindow(const wchar_t* className)
{
    tFINDCLASS find = {className, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindClassProc, reinterpret_cast<LPARAM>(&find));
    return find.found;
}

} // namespace testdlg
