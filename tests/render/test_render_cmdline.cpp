// The program run from the command line: it renders the project it opened without asking anything,
// saves it under another name through the save job, and exits with 0 for success and 2 for failure
// whatever the action, with a window or without; nobody has to answer a box for the run to end.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/project.h"
#include "persist/persist.h"
#include "render/render_fixture.h"
#include "shell/shell_test_util.h"

using fixtures::RenderManager;
using fixtures::RenderProject;
using shelltest::CChild;

namespace {

const wchar_t kRoot[] = L"TovinTestRenderCommandLine";
const DWORD kTimeout = 60000;
const int64_t kSecond = 10000000;

std::wstring Quoted(const std::wstring& s)
{
    return L"\"" + s + L"\"";
}

std::wstring NotifyArg(HWND wnd)
{
    wchar_t arg[64];
    swprintf(arg, 64, L" /NOTIFYWINDOW:%lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(wnd)));
    return arg;
}

std::vector<uint8_t> ReadAll(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return bytes;
    LARGE_INTEGER size = {};
    GetFileSizeEx(f, &size);
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(f);
    bytes.resize(read);
    return bytes;
}

TEST(RenderCommandLine, RendersAndSavesWithoutAWindowAndExitsWithTheResult)
{
    shelltest::DeleteStoreRoot(kRoot);
    const std::map<std::wstring, std::wstring> env = {{L"TOVIN_TEST_STOREROOT", kRoot}};
    RenderProject rp(false);
    ASSERT_NE(nullptr, rp.project);
    const std::wstring song = rp.dir.Path(L"song.tov");
    ASSERT_EQ(NK_S_OK, Project_WriteFile(rp.project, song.c_str()));
    const std::vector<uint8_t> mix = rp.Reference(48000, 16, 0, kSecond);
    ASSERT_EQ(size_t(48000 * 4), mix.size());

    // The render of the whole project in its own format.
    const std::wstring out = rp.dir.Path(L"out.wav");
    {
        CChild child;
        ASSERT_TRUE(child.Start(Quoted(song) + L" /RENDERAS:" + Quoted(out) + L" /EXIT", env));
        EXPECT_EQ(0, child.Wait(kTimeout));
    }
    RenderManager rm;
    const fixtures::Samples got = fixtures::ReadSamples(rm, out);
    EXPECT_EQ(48000u, got.format.nSamplesPerSec);
    EXPECT_EQ(16, got.format.wBitsPerSample);
    EXPECT_TRUE(mix == got.bytes) << "the offline mix";

    // A render that cannot be written ends the run with 2 and leaves no file.
    const std::wstring nowhere = rp.dir.Path(L"missing\\out.wav");
    {
        CChild child;
        ASSERT_TRUE(child.Start(Quoted(song) + L" /RENDERAS:" + Quoted(nowhere) + L" /NOWINDOW /EXIT", env));
        EXPECT_EQ(2, child.Wait(kTimeout));
    }
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(nowhere.c_str()));

    // Save As from the command line writes the project through the save job.
    const std::wstring copy = rp.dir.Path(L"copy.tov");
    {
        CChild child;
        ASSERT_TRUE(child.Start(Quoted(song) + L" /SAVEAS:" + Quoted(copy) + L" /NOWINDOW /EXIT", env));
        EXPECT_EQ(0, child.Wait(kTimeout));
    }
    tPROJECT* reread = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(Project_ReadFile(copy.c_str(), &reread, nullptr)));
    ASSERT_NE(nullptr, reread);
    EXPECT_EQ(1, reread->pTracks->nCount);
    Project_Destroy(reread, 1);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((copy + L".saving").c_str()));
    shelltest::DeleteStoreRoot(kRoot);
}

// Every action of the command line ends the run with its exit code: 0 when it did what it was
// asked, 2 when it failed (a save that cannot write once ended with 0). A failure writes nothing,
// shows nothing and is told to the notify window; with a window the run ends the same way, nobody
// having to answer a box (a failed render's error, the question about unsaved changes).
TEST(RenderCommandLine, EveryActionEndsTheRunWithItsExitCode)
{
    shelltest::DeleteStoreRoot(kRoot);
    const std::map<std::wstring, std::wstring> env = {{L"TOVIN_TEST_STOREROOT", kRoot}};
    RenderProject rp(false);
    ASSERT_NE(nullptr, rp.project);
    const std::wstring song = rp.dir.Path(L"song.tov");
    ASSERT_EQ(NK_S_OK, Project_WriteFile(rp.project, song.c_str()));
    const std::wstring readOnly = rp.dir.Path(L"readonly.tov");
    ASSERT_TRUE(CopyFileW(song.c_str(), readOnly.c_str(), FALSE));
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::vector<uint8_t> readOnlyBytes = ReadAll(readOnly);
    const std::wstring missing = rp.dir.Path(L"missing");
    // Nothing may be written under /sys, not even by the superuser: a read-only drive.
    const std::wstring unwritable = L"Z:\\sys\\tovin-test";
    struct Case {
        const char* what;
        std::wstring args;
        int exit;
        const wchar_t* written;   // the file the action writes, or none
        bool told;                // the notify window hears of a failure
    };
    const Case cases[] = {
        {"nothing to do", L"/NOWINDOW /EXIT", 0, nullptr, false},
        {"opening a project", Quoted(song) + L" /NOWINDOW /EXIT", 0, nullptr, false},
        {"opening a file that is not there", Quoted(rp.dir.Path(L"absent.tov")) + L" /NOWINDOW /EXIT", 2, nullptr, true},
        {"saving", Quoted(song) + L" /SAVEAS:" + Quoted(rp.dir.Path(L"copy.tov")) + L" /NOWINDOW /EXIT", 0, L"copy.tov", false},
        {"saving into a folder that is not there", Quoted(song) + L" /SAVEAS:" + Quoted(missing + L"\\copy.tov") + L" /NOWINDOW /EXIT", 2,
         nullptr, true},
        {"saving over a read-only file", Quoted(song) + L" /SAVEAS:" + Quoted(readOnly) + L" /NOWINDOW /EXIT", 2, nullptr, true},
        {"saving to a read-only drive", Quoted(song) + L" /SAVEAS:" + Quoted(unwritable + L".tov") + L" /NOWINDOW /EXIT", 2, nullptr,
         true},
        {"rendering", Quoted(song) + L" /RENDERAS:" + Quoted(rp.dir.Path(L"out.wav")) + L" /NOWINDOW /EXIT", 0, L"out.wav", false},
        {"rendering into a folder that is not there",
         Quoted(song) + L" /RENDERAS:" + Quoted(missing + L"\\out.wav") + L" /NOWINDOW /EXIT", 2, nullptr, true},
        {"rendering to a read-only drive", Quoted(song) + L" /RENDERAS:" + Quoted(unwritable + L".wav") + L" /NOWINDOW /EXIT", 2,
         nullptr, true},
        {"a time selection that does not read",
         Quoted(song) + L" /TIMESELECT:soon /RENDERAS:" + Quoted(rp.dir.Path(L"sel.wav")) + L" /NOWINDOW /EXIT", 2, nullptr, true},
        {"a script that is not there", L"/SCRIPT:" + Quoted(rp.dir.Path(L"absent.js")) + L" /NOWINDOW /EXIT", 2, nullptr, true},
        {"an XML message the script host does not take", L"/XMLMESSAGE:nothing /NOWINDOW /EXIT", 2, nullptr, true},
        {"a response file that is not there", L"@" + Quoted(rp.dir.Path(L"absent.rsp")) + L" /NOWINDOW /EXIT", 2, nullptr, true},
        {"an option nobody knows", L"/NOSUCHOPTION /NOWINDOW /EXIT", 2, nullptr, true},
        // With a window: no box waits for an answer.
        {"a render that fails, with a window", Quoted(song) + L" /RENDERAS:" + Quoted(missing + L"\\out.wav") + L" /EXIT", 2,
         nullptr, true},
        {"a save that fails, with a window", Quoted(song) + L" /SAVEAS:" + Quoted(readOnly) + L" /EXIT", 2, nullptr, true},
        {"changes nobody saved, with a window", Quoted(rp.wav) + L" /EXIT", 0, nullptr, false},
    };
    const std::vector<std::wstring> before = fixtures::ListFolder(rp.dir.Root());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shelltest::CNotifyWindow notify;
        CChild child;
        ASSERT_TRUE(child.Start(c.args + NotifyArg(notify.hwnd()), env));
        EXPECT_EQ(c.exit, child.Wait(kTimeout));
        shelltest::PumpFor(50);
        // What the run left in the folder: the file it was asked to write and nothing else.
        std::vector<std::wstring> expected = before;
        if (c.written) {
            expected.push_back(c.written);
            std::sort(expected.begin(), expected.end());
        }
        std::vector<std::wstring> left = fixtures::ListFolder(rp.dir.Root());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(expected, left);
        if (c.written)
            DeleteFileW(rp.dir.Path(c.written).c_str());
        EXPECT_EQ(readOnlyBytes, ReadAll(readOnly));
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(missing.c_str()));
        if (c.told)
            EXPECT_GE(notify.Count(0), 1) << "the failure's text";
        else
            EXPECT_EQ(0, notify.Count(0));
        // The run's work is done when it did what it was asked.
        EXPECT_EQ(c.exit == 0 ? 1 : notify.Count(2), notify.Count(2));
    }
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    shelltest::DeleteStoreRoot(kRoot);
}

} // namespace
