// The capture program of the hand-off tests. It writes its command line (and the command file's
// text) to TOVIN_CAPTURE_LOG, "captures" by copying TOVIN_CAPTURE_SOURCE and reports to the window
// named by /NotifyWindow: as the companion capture program does. TOVIN_CAPTURE_MODE:
//   good (default) a plain start captures "Capture 01" into TOVIN_CAPTURE_DIR and describes a bin
//                  "Tape 1" holding it; a recapture writes each file of the command file back;
//   fail           reports a file that is not there and a damaged bin block;
//   slow           waits two seconds before it reports anything.
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

namespace {

std::wstring Env(const wchar_t* name)
{
    wchar_t value[1024] = L"";
    return GetEnvironmentVariableW(name, value, 1024) ? value : L"";
}

void Log(const std::wstring& line)
{
    const std::wstring path = Env(L"TOVIN_CAPTURE_LOG");
    if (path.empty())
        return;
    FILE* f = _wfopen(path.c_str(), L"ab");
    if (!f)
        return;
    fwrite(line.data(), sizeof(wchar_t), line.size(), f);
    fwrite(L"\n", sizeof(wchar_t), 1, f);
    fclose(f);
}

void Send(HWND frame, ULONG_PTR id, const void* data, DWORD bytes)
{
    COPYDATASTRUCT cds = {id, bytes, const_cast<void*>(data)};
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 20000, &answer);
    Log(L"reply " + std::to_wstring(id) + L" answered " + std::to_wstring(answer));
}

void SendCaptured(HWND frame, const std::wstring& path, uint32_t id)
{
    uint8_t block[524] = {};
    wcsncpy(reinterpret_cast<wchar_t*>(block), path.c_str(), 259);
    memcpy(block + 520, &id, 4);
    Send(frame, 1639, block, sizeof block);
}

struct tRECORD {
    uint32_t magic, kind;
    wchar_t name[260];
    uint32_t children;
};

void SendBin(HWND frame, const std::wstring& media, bool damaged)
{
    tRECORD records[2] = {};
    records[0] = {damaged ? 0x12345678u : 0x00010001u, 1, {}, 1};
    wcscpy(records[0].name, L"Tape 1");
    records[1] = {0x00010001u, 2, {}, 0};
    wcsncpy(records[1].name, media.c_str(), 259);
    Send(frame, 1642, records, sizeof records);
}

// The value after a switch: `/NAME "value" `.
std::vector<std::wstring> Values(const std::wstring& text, const wchar_t* name)
{
    std::vector<std::wstring> out;
    const std::wstring key = std::wstring(name) + L" \"";
    for (size_t at = text.find(key); at != std::wstring::npos; at = text.find(key, at + 1)) {
        const size_t from = at + key.size(), to = text.find(L'"', from);
        if (to == std::wstring::npos)
            break;
        out.push_back(text.substr(from, to - from));
    }
    return out;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    // Idle at once: the starting program waits for that.
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    const std::wstring line = GetCommandLineW();
    Log(L"line " + line);
    const std::wstring mode = Env(L"TOVIN_CAPTURE_MODE");
    HWND frame = nullptr;
    if (const size_t at = line.find(L"/NotifyWindow:"); at != std::wstring::npos)
        frame = reinterpret_cast<HWND>(static_cast<uintptr_t>(wcstoul(line.c_str() + at + 14, nullptr, 16)));
    if (!frame)
        return 0;   // a plain start of another program: nothing to report
    if (mode == L"slow") {
        // Waiting as a program with windows waits: it counts as idle meanwhile.
        for (const DWORD end = GetTickCount() + 2000; GetTickCount() < end;) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, end - GetTickCount(), QS_ALLINPUT);
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
        }
    }
    const std::wstring source = Env(L"TOVIN_CAPTURE_SOURCE");
    const size_t command = line.find(L" @");
    if (command != std::wstring::npos) {
        size_t end = line.find(L" /CLEANUP", command);
        const std::wstring file = line.substr(command + 2, end == std::wstring::npos ? std::wstring::npos : end - command - 2);
        std::wstring text;
        if (FILE* f = _wfopen(file.c_str(), L"rb")) {
            wchar_t buffer[4096];
            size_t n;
            while ((n = fread(buffer, sizeof(wchar_t), 4096, f)) > 0)
                text.append(buffer, n);
            fclose(f);
        }
        Log(L"file " + text);
        const auto paths = Values(text, L"/CAPTURE"), ids = Values(text, L"/CAPTUREID");
        for (size_t i = 0; i < paths.size(); ++i) {
            CopyFileW(source.c_str(), paths[i].c_str(), FALSE);
            SendCaptured(frame, paths[i], i < ids.size() ? static_cast<uint32_t>(wcstoul(ids[i].c_str(), nullptr, 10)) : 0);
        }
        Send(frame, 1640, nullptr, 0);
        if (end != std::wstring::npos)
            DeleteFileW(file.c_str());
        return 0;
    }
    const std::wstring captured = Env(L"TOVIN_CAPTURE_DIR") + L"\\Capture 01.wav";
    if (mode == L"fail") {
        SendCaptured(frame, Env(L"TOVIN_CAPTURE_DIR") + L"\\never written.wav", 0);
        SendBin(frame, captured, true);
    } else {
        CopyFileW(source.c_str(), captured.c_str(), FALSE);
        SendCaptured(frame, captured, 0);
        SendBin(frame, captured, false);
    }
    Send(frame, 1640, nullptr, 0);
    return 0;
}
