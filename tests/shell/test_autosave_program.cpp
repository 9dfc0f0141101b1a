// Autosave and restore of the whole program: tovin.exe edits a project, autosaves it on its interval
// while the edits go on (never over the project's own file), is killed, and the next start offers
// the autosaved project and opens it with every edit up to the last autosave.
#include <gtest/gtest.h>

#include <stdio.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../media/media_fixtures.h"
#include "include/prefs.h"
#include "model/model_fixture.h"
#include "nkmetric.h"
#include "persist/persist.h"
#include "resources/command_ids.h"
#include "shell_test_util.h"

using namespace shelltest;

namespace {

const wchar_t kRoot[] = L"TovinTestAutosave";
const DWORD kTimeout = 60000;

std::vector<uint8_t> Bytes(const std::wstring& path)
{
    std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct tSEARCH {
    DWORD pid;
    const wchar_t* cls;
    const wchar_t* text;   // a static text the window holds, or null
    HWND found;
};

BOOL CALLBACK HasText(HWND child, LPARAM data)
{
    auto* s = reinterpret_cast<tSEARCH*>(data);
    wchar_t text[1024] = {};
    GetWindowTextW(child, text, 1024);
    if (wcsstr(text, s->text)) {
        s->found = child;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindOfProcess(HWND wnd, LPARAM data)
{
    auto* s = reinterpret_cast<tSEARCH*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(wnd, &owner);
    wchar_t cls[64] = {};
    GetClassNameW(wnd, cls, 64);
    if (owner != s->pid || !IsWindowVisible(wnd) || wcscmp(cls, s->cls) != 0)
        return TRUE;
    if (s->text) {
        tSEARCH inner = *s;
        inner.found = nullptr;
        EnumChildWindows(wnd, HasText, reinterpret_cast<LPARAM>(&inner));
        if (!inner.found)
            return TRUE;
    }
    s->found = wnd;
    return FALSE;
}

HWND WaitForWindow(DWORD pid, const wchar_t* cls, const wchar_t* text, DWORD ms)
{
    for (DWORD waited = 0; waited < ms; waited += 100) {
        tSEARCH s = {pid, cls, text, nullptr};
        EnumWindows(FindOfProcess, reinterpret_cast<LPARAM>(&s));
        if (s.found)
            return s.found;
        PumpFor(100);
    }
    return nullptr;
}

std::wstring WaitForTitle(HWND wnd, const std::wstring& title, DWORD ms)
{
    wchar_t now[600] = {};
    for (DWORD waited = 0; waited < ms; waited += 100) {
        GetWindowTextW(wnd, now, 600);
        if (title == now)
            break;
        PumpFor(100);
    }
    return now;
}

// The tracks a project file holds; -1 while it cannot be read (absent, or being written).
int TracksIn(const std::wstring& path)
{
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return -1;
    // Read from a copy: the program may be writing the file meanwhile.
    const std::wstring copy = path + L".read";
    if (!CopyFileW(path.c_str(), copy.c_str(), FALSE))
        return -1;
    tPROJECT* p = nullptr;
    uint32_t version = 0;
    int n = -1;
    if (NK_SUCCEEDED(Project_ReadFile(copy.c_str(), &p, &version)) && p) {
        n = Project_GetTracks(p)->nCount;
        Project_Destroy(p);
    }
    DeleteFileW(copy.c_str());
    return n;
}

// Waits (pumping) until the file holds that many tracks.
bool WaitForTracks(const std::wstring& path, int tracks, DWORD ms)
{
    for (DWORD waited = 0; waited < ms; waited += 200) {
        if (TracksIn(path) == tracks)
            return true;
        PumpFor(200);
    }
    return false;
}

class AutosaveProgramTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        DeleteStoreRoot(kRoot);
        temp_ = dir_.Root() + L"\\";
        // A store of this version whose autosave runs every second into a folder of its own.
        HNKMETRIC store = nullptr;
        ASSERT_EQ(0, NkMetric_Open(&store, kRoot, 0x5000086, nullptr));
        NkSetMetric(store, 10000, PREFS_VERSION);
        NkSetMetric(store, 10539, 1000);
        NkSetMetricString(store, 10061, temp_.c_str());
        NkMetric_Close(store);
        song_ = dir_.Path(L"song.tov");
        tPROJECT* p = Project_Create();
        ASSERT_NE(nullptr, p);
        tTRACK* track = nullptr;
        ASSERT_EQ(NK_S_OK, Track_Create(&track, p, TRACKTYPE_AUDIO, -1, L"Voice"));
        ASSERT_EQ(NK_S_OK, Project_WriteFile(p, song_.c_str()));
        Project_Destroy(p);
    }
    void TearDown() override
    {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((temp_ + L"*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do
                DeleteFileW((temp_ + found.cFileName).c_str());
            while (FindNextFileW(search, &found));
            FindClose(search);
        }
        DeleteStoreRoot(kRoot);
        ModelTest::TearDown();
    }
    std::map<std::wstring, std::wstring> Env() const { return {{L"TOVIN_TEST_STOREROOT", kRoot}}; }
    std::wstring AutosaveOf(DWORD pid) const
    {
        wchar_t name[32];
        swprintf(name, 32, L"%08x.autosave.tov", pid);
        return temp_ + name;
    }

    fixtures::TempDir dir_;
    std::wstring temp_, song_;
};

const wchar_t kFrame[] = L"Tovin.Class.Frame";

} // namespace

TEST_F(AutosaveProgramTest, AKilledProgramIsRestoredWithEveryEditUpToTheLastAutosave)
{
    const std::vector<uint8_t> userFile = Bytes(song_);
    DWORD pid = 0;
    {
        CChild child;
        ASSERT_TRUE(child.Start(L"\"" + song_ + L"\"", Env()));
        pid = child.pid();
        HWND frame = WaitForWindow(pid, kFrame, nullptr, kTimeout);
        ASSERT_NE(nullptr, frame);
        ASSERT_EQ(L"song.tov - Zarn Tovin 5.0", WaitForTitle(frame, L"song.tov - Zarn Tovin 5.0", kTimeout));
        // Edits through the frame's commands; the autosave follows each on its interval.
        const std::wstring autosave = AutosaveOf(pid);
        for (int tracks = 2; tracks <= 3; ++tracks) {
            CChild::WaitUntilIdle(frame, kTimeout);
            PostMessageW(frame, WM_COMMAND, ID_INSERT_AUDIO_TRACK, 0);
            EXPECT_TRUE(WaitForTracks(autosave, tracks, kTimeout)) << "autosaved with " << tracks << " tracks";
        }
        EXPECT_EQ(userFile, Bytes(song_)) << "never over the project's own file";
        EXPECT_EQ(L"song.tov * - Zarn Tovin 5.0", WaitForTitle(frame, L"song.tov * - Zarn Tovin 5.0", kTimeout))
            << "the project is still modified";
        // The program ends abnormally.
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        ASSERT_NE(nullptr, process);
        TerminateProcess(process, 77);
        WaitForSingleObject(process, kTimeout);
        CloseHandle(process);
        EXPECT_EQ(77, child.Wait(kTimeout));
    }
    ASSERT_EQ(3, TracksIn(AutosaveOf(pid))) << "left behind";

    CChild next;
    ASSERT_TRUE(next.Start(L"", Env()));
    HWND question = WaitForWindow(next.pid(), L"#32770", L"did not complete properly", kTimeout);
    ASSERT_NE(nullptr, question) << "the restore offer";
    PostMessageW(question, WM_COMMAND, IDYES, 0);
    HWND frame = WaitForWindow(next.pid(), kFrame, nullptr, kTimeout);
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(L"00000000.restored.tov * - Zarn Tovin 5.0",
              WaitForTitle(frame, L"00000000.restored.tov * - Zarn Tovin 5.0", kTimeout));
    const std::wstring restored = temp_ + L"00000000.restored.tov";
    EXPECT_EQ(3, TracksIn(restored)) << "every edit up to the last autosave";
    EXPECT_EQ(GetFileAttributesW(AutosaveOf(pid).c_str()), INVALID_FILE_ATTRIBUTES) << "the orphan is gone";
    EXPECT_EQ(userFile, Bytes(song_));
    // Closing asks about the restored work; not saved, the program ends cleanly.
    CChild::WaitUntilIdle(frame, kTimeout);
    PostMessageW(frame, WM_CLOSE, 0, 0);
    HWND save = WaitForWindow(next.pid(), L"#32770", L"save changes", kTimeout);
    ASSERT_NE(nullptr, save);
    PostMessageW(save, WM_COMMAND, IDNO, 0);
    EXPECT_EQ(0, next.Wait(kTimeout));
    EXPECT_EQ(GetFileAttributesW(AutosaveOf(next.pid()).c_str()), INVALID_FILE_ATTRIBUTES)
        << "a clean close deletes its autosave";
}
