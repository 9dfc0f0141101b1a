#include "shell_test_util.h"

#include <stdio.h>
#include <stdlib.h>

namespace shelltest {

std::wstring ProgramPath()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    wchar_t* slash = wcsrchr(path, L'\\');
    if (slash)
        slash[1] = 0;
    return std::wstring(path) + L"tovin.exe";
}

std::wstring TempFile(const wchar_t* prefix)
{
    static LONG counter;
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    wchar_t name[MAX_PATH];
    swprintf(name, MAX_PATH, L"%ls%ls-%lu-%ld.txt", dir, prefix, GetCurrentProcessId(),
             InterlockedIncrement(&counter));
    DeleteFileW(name);
    return name;
}

std::vector<tTRACELINE> ReadTrace(const std::wstring& path)
{
    std::vector<tTRACELINE> lines;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f)
        return lines;
    char buf[512];
    while (fgets(buf, sizeof(buf), f)) {
        char* end = nullptr;
        unsigned long pid = strtoul(buf, &end, 10);
        if (!end || *end != ' ')
            continue;
        std::string step(end + 1);
        while (!step.empty() && (step.back() == '\n' || step.back() == '\r'))
            step.pop_back();
        lines.push_back({pid, step});
    }
    fclose(f);
    return lines;
}

std::vector<std::string> StepsOf(const std::vector<tTRACELINE>& lines, unsigned long pid)
{
    std::vector<std::string> steps;
    for (const tTRACELINE& line : lines) {
        if (line.pid == pid)
            steps.push_back(line.step);
    }
    return steps;
}

int IndexOf(const std::vector<std::string>& steps, const std::string& step, int start)
{
    for (size_t i = start < 0 ? 0 : static_cast<size_t>(start); i < steps.size(); ++i) {
        if (steps[i] == step)
            return static_cast<int>(i);
    }
    return -1;
}

CNotifyWindow::CNotifyWindow()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TovinTest.NotifyWindow";
    RegisterClassW(&wc);
    m_hwnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, this);
}

CNotifyWindow::~CNotifyWindow()
{
    if (m_hwnd)
        DestroyWindow(m_hwnd);
}

int CNotifyWindow::Count(ULONG_PTR kind) const
{
    int n = 0;
    for (const tRECORD& r : records)
        n += r.kind == kind;
    return n;
}

LRESULT CALLBACK CNotifyWindow::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<CNotifyWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_COPYDATA && self) {
        auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lParam);
        tRECORD r;
        r.kind = cds->dwData;
        if (cds->lpData && cds->cbData >= sizeof(wchar_t))
            r.text.assign(static_cast<const wchar_t*>(cds->lpData), cds->cbData / sizeof(wchar_t) - 1);
        self->records.push_back(r);
        return 1;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool CChild::Start(const std::wstring& args, const std::map<std::wstring, std::wstring>& env)
{
    return Launch(args, env, nullptr);
}

bool CChild::StartOnOwnDesktop(const std::wstring& args, const std::map<std::wstring, std::wstring>& env)
{
    static LONG counter;
    wchar_t name[64];
    swprintf(name, 64, L"TovinTest.%lu.%ld", GetCurrentProcessId(), InterlockedIncrement(&counter));
    m_desktop = CreateDesktopW(name, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (!m_desktop)
        return false;
    return Launch(args, env, name);
}

bool CChild::Launch(const std::wstring& args, const std::map<std::wstring, std::wstring>& env, wchar_t* desktop)
{
    std::vector<wchar_t> block;
    std::map<std::wstring, std::wstring> vars;
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        for (const wchar_t* p = strings; *p; p += wcslen(p) + 1) {
            std::wstring entry(p);
            size_t eq = entry.find(L'=', 1);
            if (eq != std::wstring::npos)
                vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        FreeEnvironmentStringsW(strings);
    }
    for (const auto& kv : env)
        vars[kv.first] = kv.second;
    for (const auto& kv : vars) {
        std::wstring entry = kv.first + L"=" + kv.second;
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(0);
    }
    block.push_back(0);
    std::wstring line = L"\"" + ProgramPath() + L"\" " + args;
    std::vector<wchar_t> cmd(line.begin(), line.end());
    cmd.push_back(0);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.lpDesktop = desktop;
    return CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, block.data(),
                          nullptr, &si, &m_pi) != 0;
}

namespace {
// What a child that did not end shows: its windows' classes and texts, for the failure's log.
BOOL CALLBACK ListChildWindow(HWND wnd, LPARAM param)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    if (pid != static_cast<DWORD>(param) || !IsWindowVisible(wnd))
        return TRUE;
    wchar_t cls[64] = {}, text[256] = {};
    GetClassNameW(wnd, cls, 64);
    GetWindowTextW(wnd, text, 256);
    fwprintf(stderr, L"  child window %ls \"%ls\"\n", cls, text);
    if (wcscmp(cls, L"#32770") == 0) {
        // A box's message is its static text.
        HWND item = nullptr;
        while ((item = FindWindowExW(wnd, item, L"Static", nullptr)) != nullptr) {
            text[0] = 0;
            GetWindowTextW(item, text, 256);
            if (text[0])
                fwprintf(stderr, L"    \"%ls\"\n", text);
        }
    }
    return TRUE;
}
} // namespace

void CChild::WaitUntilIdle(HWND wnd, DWORD timeoutMs)
{
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(wnd, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &answer);
}

int CChild::Wait(DWORD timeoutMs)
{
    if (!m_pi.hProcess)
        return -1;
    DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) {
            fwprintf(stderr, L"child %lu did not end in %lu ms\n", m_pi.dwProcessId, timeoutMs);
            EnumWindows(ListChildWindow, static_cast<LPARAM>(m_pi.dwProcessId));
            TerminateProcess(m_pi.hProcess, 0xDEAD);
            WaitForSingleObject(m_pi.hProcess, 5000);
            return -1;
        }
        DWORD r = MsgWaitForMultipleObjects(1, &m_pi.hProcess, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0)
            break;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Records sent just before the end are still delivered.
    PumpFor(0);
    DWORD code = 0;
    GetExitCodeProcess(m_pi.hProcess, &code);
    return static_cast<int>(code);
}

CChild::~CChild()
{
    if (m_pi.hProcess) {
        if (WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_pi.hProcess, 0xDEAD);
        CloseHandle(m_pi.hProcess);
        CloseHandle(m_pi.hThread);
    }
    if (m_desktop)
        CloseDesktop(m_desktop);
}

namespace {

struct tWINDOWSEARCH {
    DWORD pid;
    const wchar_t* cls;
    bool visibleOnly;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND wnd, LPARAM data)
{
    auto* search = reinterpret_cast<tWINDOWSEARCH*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(wnd, &owner);
    wchar_t cls[32] = {};
    GetClassNameW(wnd, cls, 32);
    if (owner == search->pid && (!search->visibleOnly || IsWindowVisible(wnd)) && wcscmp(cls, search->cls) == 0)
        search->found.push_back(wnd);
    return TRUE;
}

} // namespace

std::vector<HWND> WindowsOf(DWORD pid, const wchar_t* cls, bool visibleOnly)
{
    tWINDOWSEARCH search = {pid, cls, visibleOnly, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void PumpFor(DWORD ms)
{
    DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (ms)
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (GetTickCount() - start < ms);
}

void DeleteStoreRoot(const wchar_t* root)
{
    std::wstring key = std::wstring(L"Software\\") + root;
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
}

std::vector<std::wstring> StoreValueNames(const wchar_t* root)
{
    std::vector<std::wstring> names;
    std::wstring key = std::wstring(L"Software\\") + root + L"\\5.0";
    HKEY hkey;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD len = 256;
        if (RegEnumValueW(hkey, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, len);
    }
    RegCloseKey(hkey);
    return names;
}

std::map<std::wstring, std::vector<uint8_t>> StoreSnapshot(const wchar_t* root)
{
    std::map<std::wstring, std::vector<uint8_t>> values;
    std::wstring key = std::wstring(L"Software\\") + root + L"\\5.0";
    HKEY hkey;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS)
        return values;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD len = 256, type = 0, bytes = 0;
        if (RegEnumValueW(hkey, i, name, &len, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS)
            break;
        std::vector<uint8_t> data(bytes + 1);
        data[0] = static_cast<uint8_t>(type);
        len = 256;
        DWORD got = bytes;
        RegEnumValueW(hkey, i, name, &len, nullptr, nullptr, data.data() + 1, &got);
        values[std::wstring(name, len)] = data;
    }
    RegCloseKey(hkey);
    return values;
}

} // namespace shelltest
