// A program other than Tovin that hands a frame window a record by WM_COPYDATA:
// frame_sender <frame window in hexadecimal> [id, default 273] [how: none | frame | badkey].
// "none" names no window in wParam, "frame" names the frame itself (a forged sender), "badkey" also
// puts a made-up key before the text. Its exit code is the frame's answer.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 100;
    HWND frame = reinterpret_cast<HWND>(static_cast<uintptr_t>(wcstoul(argv[1], nullptr, 16)));
    ULONG_PTR id = argc > 2 ? wcstoul(argv[2], nullptr, 10) : 273;
    const wchar_t* how = argc > 3 ? argv[3] : L"none";
    const wchar_t text[] = L"/NOLOGO";
    std::vector<uint8_t> record;
    if (wcscmp(how, L"badkey") == 0) {
        const uint32_t magic = 0x314B5654;
        record.resize(4 + 16, 0x5A);
        memcpy(record.data(), &magic, 4);
    }
    const uint8_t* t = reinterpret_cast<const uint8_t*>(text);
    record.insert(record.end(), t, t + sizeof(text));
    COPYDATASTRUCT cds = {id, static_cast<DWORD>(record.size()), record.data()};
    WPARAM named = wcscmp(how, L"none") == 0 ? 0 : reinterpret_cast<WPARAM>(frame);
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(frame, WM_COPYDATA, named, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 20000, &answer))
        return 101;
    return static_cast<int>(answer);
}
