// Holds the test prefix's desktop for a whole test run: desktop_keeper [file made once it holds it].
// Without a program on it Wine closes the desktop a second after the last one ends, and programs
// that start together on no desktop race to make it: some of them then cannot make their windows.
// desktop_keeper /probe makes a window, takes what comes for it and ends: run as a wave before the
// tests, it shows that programs starting together can make and use their windows.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    const bool probe = argc > 1 && std::wcscmp(argv[1], L"/probe") == 0;
    // A window of ours makes the desktop (and keeps it while we run).
    HWND w = CreateWindowExW(0, L"STATIC", L"desktop keeper", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!w)
        return 1;
    if (probe) {
        ShowWindow(w, SW_SHOWNOACTIVATE);
        UpdateWindow(w);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        HDC dc = GetDC(w);
        // Text too: the first programs of a prefix also set up its fonts.
        const bool drawn = dc && PatBlt(dc, 0, 0, 1, 1, BLACKNESS) && TextOutW(dc, 0, 0, L"x", 1);
        if (dc)
            ReleaseDC(w, dc);
        DestroyWindow(w);
        return drawn ? 0 : 2;
    }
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
