// A program other than Tovin that hands a command line to a frame window by WM_COPYDATA (id 273):
// frame_sender <frame window in hexadecimal>. Its exit code is the frame's answer.
#include <windows.h>

#include <cwchar>
#include <cwctype>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 100;
    HWND frame = reinterpret_cast<HWND>(static_cast<uintptr_t>(wcstoul(argv[1], nullptr, 16)));
    const wchar_t text[] = L"/NOLOGO";
    COPYDATASTRUCT cds = {273, sizeof(text), const_cast<wchar_t*>(text)};
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 20000, &answer))
        return 101;
    return static_cast<int>(answer);
}
