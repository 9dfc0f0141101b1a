// Holds the test prefix's desktop for a whole test run: desktop_keeper [file made once it holds it].
// Without a program on it Wine closes the desktop a second after the last one ends, and programs
// that start together on no desktop race to make it: some of them then cannot make their windows.
#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    // A window of ours makes the desktop (and keeps it while we run).
    HWND w = CreateWindowExW(0, L"STATIC", L"desktop keeper", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!w)
        return 1;
    if (argc > 1) {
        HANDLE f = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f != INVALID_HANDLE_VALUE)
            CloseHandle(f);
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}
