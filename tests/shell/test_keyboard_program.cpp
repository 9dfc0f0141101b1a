// tovin.exe as a child process: a user's key in keyboard.ini replaces a built-in one, works in the
// running program and is still there after a restart; a damaged keyboard.ini is reported once.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "shell_test_util.h"

using namespace shelltest;

namespace {

const wchar_t kRoot[] = L"TovinTestKeyboard";
const DWORD kTimeout = 90000;

std::vector<HWND> VisibleWindowsOf(DWORD pid, const wchar_t* cls)
{
    return WindowsOf(pid, cls, true);
}

BOOL CALLBACK CollectText(HWND child, LPARAM data)
{
    wchar_t text[4096] = L"";
    GetWindowTextW(child, text, 4096);
    *reinterpret_cast<std::wstring*>(data) += std::wstring(text) + L"\n";
    return TRUE;
}

// All the texts of a window's children (a message box's text is one of them).
std::wstring ChildTexts(HWND wnd)
{
    std::wstring all;
    EnumChildWindows(wnd, CollectText, reinterpret_cast<LPARAM>(&all));
    return all;
}

template <class F>
bool WaitFor(F condition, DWORD timeoutMs = kTimeout)
{
    for (DWORD waited = 0; waited < timeoutMs; waited += 100) {
        if (condition())
            return true;
        PumpFor(100);
    }
    return condition();
}

bool WriteIni(const std::wstring& path, const std::wstring& text)
{
    std::wstring all = L"\xFEFF" + text;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    WriteFile(f, all.data(), static_cast<DWORD>(all.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(f);
    return written == all.size() * sizeof(wchar_t);
}

std::wstring Value(const std::wstring& path, const wchar_t* section, const wchar_t* key)
{
    wchar_t v[300] = L"";
    GetPrivateProfileStringW(section, key, L"", v, 300, path.c_str());
    return v;
}

class KeyboardProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteStoreRoot(kRoot);
        ini_ = TempFile(L"tovin-program-keys") + L".ini";
    }
    void TearDown() override
    {
        DeleteStoreRoot(kRoot);
        DeleteFileW(ini_.c_str());
        DeleteFileW((ini_ + L".bak").c_str());
    }
    std::map<std::wstring, std::wstring> Env() const
    {
        return {{L"TOVIN_TEST_STOREROOT", kRoot}, {L"TOVIN_TEST_KEYBOARDINI", ini_}};
    }
    // Starts the program and waits for its frame.
    HWND Start(CChild& child)
    {
        if (!child.Start(L"/NOLOGO", Env()))
            return nullptr;
        std::vector<HWND> frames;
        WaitFor([&] {
            frames = VisibleWindowsOf(child.pid(), L"Tovin.Class.Frame");
            return !frames.empty();
        });
        if (frames.empty())
            return nullptr;
        CChild::WaitUntilIdle(frames[0], kTimeout);
        return frames[0];
    }
    // The key pressed in the running program opens the dialog of the command bound to it, and that
    // dialog alone: a report posted at the start would have come before the key.
    void ExpectKeyOpensADialog(CChild& child, HWND frame, WPARAM vk)
    {
        PostMessageW(frame, WM_KEYDOWN, vk, 1);
        PostMessageW(frame, WM_KEYUP, vk, 1 | (3u << 30));
        std::vector<HWND> dialogs;
        ASSERT_TRUE(WaitFor([&] {
            dialogs = VisibleWindowsOf(child.pid(), L"#32770");
            return !dialogs.empty();
        }));
        EXPECT_EQ(1u, dialogs.size());
        wchar_t caption[128] = L"";
        GetWindowTextW(dialogs[0], caption, 128);
        EXPECT_NE(std::wstring::npos, std::wstring(caption).find(L"Properties")) << std::string(caption, caption + wcslen(caption));
        PostMessageW(dialogs[0], WM_CLOSE, 0, 0);
        EXPECT_TRUE(WaitFor([&] { return VisibleWindowsOf(child.pid(), L"#32770").empty(); }));
    }
    void Close(CChild& child, HWND frame)
    {
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(0, child.Wait(kTimeout));
    }

    std::wstring ini_;
};

TEST_F(KeyboardProgram, AUsersKeyReplacesADefaultWorksAndSurvivesARestart)
{
    // F1 is Help's by default; the user gives it to File > Properties.
    ASSERT_TRUE(WriteIni(ini_, L"[Global]\r\nFile.Properties=F1\r\n"));
    for (int run = 0; run < 2; ++run) {
        CChild child;
        HWND frame = Start(child);
        ASSERT_NE(nullptr, frame) << run;
        EXPECT_TRUE(VisibleWindowsOf(child.pid(), L"#32770").empty()) << "the file is sound: no report";
        ExpectKeyOpensADialog(child, frame, VK_F1);
        Close(child, frame);
        EXPECT_EQ(L"F1", Value(ini_, L"Global", L"File.Properties")) << run;
        EXPECT_EQ(L"", Value(ini_, L"Global", L"Null.0")) << "the replaced default needs no removal line";
    }
}

TEST_F(KeyboardProgram, ADamagedKeyboardIniIsReportedOnceAndTheGoodLinesWork)
{
    ASSERT_TRUE(WriteIni(ini_, L"[Global]\r\nNo.Such.Command=Ctrl+J\r\nFile.Properties=F1\r\nView.Mixer=VK_999\r\n"
                               L"[Nonsense]\r\n\x0001\x0002=\x0003\r\n"));
    CChild child;
    HWND frame = Start(child);
    ASSERT_NE(nullptr, frame);
    std::vector<HWND> boxes;
    ASSERT_TRUE(WaitFor([&] {
        boxes = VisibleWindowsOf(child.pid(), L"#32770");
        return !boxes.empty();
    }));
    ASSERT_EQ(1u, boxes.size());
    const std::wstring text = ChildTexts(boxes[0]);
    EXPECT_NE(std::wstring::npos, text.find(L"No.Such.Command")) << std::string(text.begin(), text.end());
    EXPECT_NE(std::wstring::npos, text.find(L"VK_999"));
    EXPECT_NE(std::wstring::npos, text.find(L"[Nonsense]"));
    EXPECT_NE(std::wstring::npos, text.find(L".bak"));
    PostMessageW(boxes[0], WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return VisibleWindowsOf(child.pid(), L"#32770").empty(); }));
    // Reported once: the next window to open is the one of the key.
    ExpectKeyOpensADialog(child, frame, VK_F1);
    Close(child, frame);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((ini_ + L".bak").c_str()));

    // The next start finds a sound file.
    CChild again;
    frame = Start(again);
    ASSERT_NE(nullptr, frame);
    ExpectKeyOpensADialog(again, frame, VK_F1);
    Close(again, frame);
    EXPECT_EQ(L"F1", Value(ini_, L"Global", L"File.Properties"));
}

} // namespace
