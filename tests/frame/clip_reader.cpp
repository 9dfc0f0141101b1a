// A program other than Tovin that uses the timeline's data format on the Windows clipboard:
// clip_reader get <file> writes what the clipboard holds under it to the file (the copying window
// renders it on demand); clip_reader put <file> places the file's bytes there as its own copy.
// Exit code 0 when done, 1 when the clipboard or the file could not be used.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 100;
    const UINT format = RegisterClipboardFormatW(L"Zarn Tovin Data 5.0");
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    bool opened = false;
    for (int tries = 0; tries < 100 && !(opened = OpenClipboard(window)); ++tries)
        Sleep(20);   // another program may hold it for a moment
    if (!opened)
        return 1;
    int result = 1;
    if (wcscmp(argv[1], L"get") == 0) {
        if (HANDLE data = GetClipboardData(format)) {
            const void* p = GlobalLock(data);
            if (FILE* f = p ? _wfopen(argv[2], L"wb") : nullptr) {
                result = fwrite(p, 1, GlobalSize(data), f) == GlobalSize(data) ? 0 : 1;
                fclose(f);
            }
            GlobalUnlock(data);
        }
    } else if (FILE* f = _wfopen(argv[2], L"rb")) {
        std::vector<char> bytes;
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof(buffer), f)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        fclose(f);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        if (void* to = block ? GlobalLock(block) : nullptr) {
            memcpy(to, bytes.data(), bytes.size());
            GlobalUnlock(block);
            EmptyClipboard();
            result = SetClipboardData(format, block) ? 0 : 1;
        }
    }
    CloseClipboard();
    DestroyWindow(window);
    return result;
}
