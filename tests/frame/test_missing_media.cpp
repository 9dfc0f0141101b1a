// Missing media of a project being opened, through the real dialogs: a file pointed at its new
// folder finds its neighbours there, leaving all offline opens the project with them offline, and
// a cancel abandons the open.
#include "frame_fixture.h"

#include <commctrl.h>
#include <wchar.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../media/media_fixtures.h"
#include "include/track.h"
#include "media/media.h"
#include "model/event.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "persist/persist.h"
#include "resources/missing_media_res.h"
#include "shell/current_project.h"
#include "shell/file_commands.h"
#include "shell/missing_media.h"
#include "shell/shell.h"

namespace {

struct tFIND {
    int control;
    HWND found;
};

BOOL CALLBACK FindDialogWith(HWND wnd, LPARAM data)
{
    tFIND* f = reinterpret_cast<tFIND*>(data);
    if (IsWindowVisible(wnd) && GetDlgItem(wnd, f->control)) {
        f->found = wnd;
        return FALSE;
    }
    return TRUE;
}

// A top-level window of the thread holding the control, waited for.
HWND WaitForDialog(DWORD thread, int control)
{
    for (int i = 0; i < 1200; ++i) {
        tFIND f = {control, nullptr};
        EnumThreadWindows(thread, FindDialogWith, reinterpret_cast<LPARAM>(&f));
        if (f.found)
            return f.found;
        Sleep(25);
    }
    return nullptr;
}

// Plays the user's part from another thread while the user-interface thread runs the dialogs.
class CUser {
public:
    explicit CUser(std::function<void(DWORD)> steps) : m_ui(GetCurrentThreadId())
    {
        m_thread = std::thread([this, steps] { steps(m_ui); });
    }
    ~CUser() { m_thread.join(); }

private:
    DWORD m_ui;
    std::thread m_thread;
};

void Choose(HWND dialog, int option)
{
    SendMessageW(GetDlgItem(dialog, option), BM_CLICK, 0, 0);
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

// Answers the Open dialog with a path.
bool AnswerOpenDialog(DWORD thread, const std::wstring& path)
{
    HWND dialog = nullptr;
    for (int id : {1148, 1152}) {
        dialog = WaitForDialog(thread, id);
        if (dialog)
            break;
    }
    if (!dialog)
        return false;
    HWND name = GetDlgItem(dialog, 1148);
    if (!name)
        name = GetDlgItem(dialog, 1152);
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    return true;
}

class MissingMedia : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        dir_ = std::wstring(temp) + L"tovin-missing-" + std::to_wstring(GetCurrentProcessId());
        RemoveLeftovers();   // of a run that was stopped
        CreateDirectoryW(dir_.c_str(), nullptr);
        CreateDirectoryW((dir_ + L"\\old").c_str(), nullptr);
        fixtures::WavSpec spec;
        spec.frames = 4410;
        for (const wchar_t* name : {L"a.wav", L"b.wav"})
            fixtures::WriteWav(dir_ + L"\\old\\" + name, spec);
        song_ = dir_ + L"\\song.tov";
        tPROJECT* p = Project_Create();
        ASSERT_NE(nullptr, p);
        tTRACK* track = nullptr;
        ASSERT_EQ(NK_S_OK, Track_Create(&track, p, TRACKTYPE_AUDIO, -1, L"Voice"));
        int64_t start = 0;
        for (const wchar_t* name : {L"a.wav", L"b.wav"}) {
            tMEDIA* media = nullptr;
            ASSERT_TRUE(NK_SUCCEEDED(
                MediaPool_FindOrOpen(&p->mediaPool, (dir_ + L"\\old\\" + name).c_str(), &media, 0, nullptr)));
            tEVENT* event = nullptr;
            ASSERT_EQ(NK_S_OK, Event_Create(&event, p, track, TRACKTYPE_AUDIO, start, name, 1000000));
            ASSERT_EQ(NK_S_OK, Event_AddTake(p, event, media, nullptr, 0, 1, 1));
            start += 2000000;
        }
        ASSERT_EQ(NK_S_OK, Project_WriteFile(p, song_.c_str()));
        Project_Destroy(p);
        MediaPool_RemoveUnused(MediaPool_GetAppPool());
        // The media folder moved away from where the project says.
        ASSERT_TRUE(MoveFileW((dir_ + L"\\old").c_str(), (dir_ + L"\\new").c_str()));
        first_ = Project_Create();
        App_SetCurrentProject(first_);
    }
    void TearDown() override
    {
        tPROJECT* current = g_CurrentProject;
        App_SetCurrentProject(nullptr);
        if (current)
            Project_Destroy(current);
        RemoveLeftovers();
        FrameTest::TearDown();
    }
    void RemoveLeftovers()
    {
        for (const wchar_t* name : {L"\\new\\a.wav", L"\\new\\b.wav", L"\\old\\a.wav", L"\\old\\b.wav", L"\\song.tov"})
            DeleteFileW((dir_ + name).c_str());
        RemoveDirectoryW((dir_ + L"\\new").c_str());
        RemoveDirectoryW((dir_ + L"\\old").c_str());
        RemoveDirectoryW(dir_.c_str());
    }

    // The path each take of the opened project plays.
    std::vector<std::wstring> TakePaths()
    {
        std::vector<std::wstring> out;
        tTRACK* track = static_cast<tTRACK**>(g_CurrentProject->pTracks->pItems)[0];
        for (int32_t i = 0; i < track->pEvents->nCount; ++i)
            out.push_back(static_cast<tEVENT**>(track->pEvents->pItems)[i]->pActiveTake->pMedia->szPath);
        return out;
    }

    std::wstring dir_, song_;
    tPROJECT* first_ = nullptr;
};

TEST_F(MissingMedia, AFileFoundInItsNewFolderOffersItsNeighboursThere)
{
    std::atomic<bool> played{false};
    NKRESULT hr;
    {
        CUser user([&](DWORD ui) {
            HWND missing = WaitForDialog(ui, IDC_MM_PATH);
            if (!missing)
                return;
            Choose(missing, IDC_MM_NEWLOCATION);
            if (!AnswerOpenDialog(ui, dir_ + L"\\new\\a.wav"))
                return;
            // The second file is offered where the first was found.
            HWND found = WaitForDialog(ui, IDC_MF_TEXT);
            if (!found)
                return;
            PostMessageW(found, WM_COMMAND, IDYES, 0);
            played = true;
        });
        hr = Cmd_OpenProjectPath(song_.c_str());
    }
    EXPECT_TRUE(played);
    ASSERT_EQ(NK_S_OK, hr);
    ASSERT_NE(first_, g_CurrentProject);
    first_ = nullptr;
    std::vector<std::wstring> expected = {dir_ + L"\\new\\a.wav", dir_ + L"\\new\\b.wav"};
    EXPECT_EQ(expected, TakePaths());
    // The project no longer is what its file holds.
    EXPECT_TRUE(Project_IsDirty(g_CurrentProject));
    tMEDIA* old = nullptr;
    EXPECT_TRUE(NK_FAILED(MediaPool_Find(&g_CurrentProject->mediaPool, (dir_ + L"\\old\\a.wav").c_str(), &old)));
}

TEST_F(MissingMedia, TheSearchWalksFoldersNearestFirstAndStops)
{
    CreateDirectoryW((dir_ + L"\\deep").c_str(), nullptr);
    CreateDirectoryW((dir_ + L"\\deep\\er").c_str(), nullptr);
    fixtures::WriteBytes(dir_ + L"\\deep\\er\\A.WAV", {1});
    std::vector<std::wstring> found;
    int visited = 0;
    MediaSearch_Walk(dir_.c_str(), L"a.wav", nullptr,
                     [&](const wchar_t* folder, const WIN32_FIND_DATAW& data) {
                         found.push_back(std::wstring(folder) + data.cFileName);
                     },
                     [&](const wchar_t*) { ++visited; });
    std::vector<std::wstring> expected = {dir_ + L"\\new\\a.wav", dir_ + L"\\deep\\er\\A.WAV"};
    EXPECT_EQ(expected, found) << "the nearer file first, names in any case";
    EXPECT_EQ(4, visited);
    // A stop set before the walk searches nothing.
    std::atomic<int> stop{1};
    found.clear();
    MediaSearch_Walk(dir_.c_str(), L"a.wav", &stop,
                     [&](const wchar_t* folder, const WIN32_FIND_DATAW&) { found.push_back(folder); }, nullptr);
    EXPECT_TRUE(found.empty());
    DeleteFileW((dir_ + L"\\deep\\er\\A.WAV").c_str());
    RemoveDirectoryW((dir_ + L"\\deep\\er").c_str());
    RemoveDirectoryW((dir_ + L"\\deep").c_str());
}

TEST_F(MissingMedia, LeavingAllOfflineOpensTheProjectWithThemOffline)
{
    NKRESULT hr;
    {
        CUser user([&](DWORD ui) {
            if (HWND missing = WaitForDialog(ui, IDC_MM_PATH))
                Choose(missing, IDC_MM_IGNOREALL);
        });
        hr = Cmd_OpenProjectPath(song_.c_str());
    }
    ASSERT_EQ(NK_S_OK, hr);
    first_ = nullptr;
    std::vector<std::wstring> expected = {dir_ + L"\\old\\a.wav", dir_ + L"\\old\\b.wav"};
    EXPECT_EQ(expected, TakePaths());
    tTRACK* track = static_cast<tTRACK**>(g_CurrentProject->pTracks->pItems)[0];
    for (int32_t i = 0; i < track->pEvents->nCount; ++i) {
        const tMEDIA* m = static_cast<tEVENT**>(track->pEvents->pItems)[i]->pActiveTake->pMedia;
        EXPECT_TRUE(m->dwFlags & MEDIAF_OFFLINE);
        EXPECT_TRUE(m->dwFlags & MEDIAF_LEFTOFFLINE);
    }
    EXPECT_FALSE(Project_IsDirty(g_CurrentProject));
}

TEST_F(MissingMedia, ACancelAbandonsTheOpen)
{
    NKRESULT hr;
    {
        CUser user([&](DWORD ui) {
            if (HWND missing = WaitForDialog(ui, IDC_MM_PATH))
                PostMessageW(missing, WM_COMMAND, IDCANCEL, 0);
        });
        hr = Cmd_OpenProjectPath(song_.c_str());
    }
    EXPECT_EQ(NK_E_CANCELLED, hr);
    EXPECT_EQ(first_, g_CurrentProject);
    EXPECT_EQ(nullptr, g_MainFrame->coverWindow);
}

TEST_F(MissingMedia, ARunWithoutAWindowRefusesTheOpenAndNamesTheFiles)
{
    g_AppFlags |= APPF_NOWINDOW;
    NKRESULT hr = Cmd_OpenProjectPath(song_.c_str());
    g_AppFlags &= ~APPF_NOWINDOW;
    EXPECT_EQ(NK_E_FAIL, hr);
    EXPECT_EQ(first_, g_CurrentProject);
}

} // namespace
