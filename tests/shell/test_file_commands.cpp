// Opening a project as the current project: through the File menu's Open dialog, from the command
// line and by a second instance handing its command line over; a damaged file leaves the current
// project as it was; a dropped project file opens; saving asks first over content a save drops.
#include <gtest/gtest.h>

#include <shlobj.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../media/media_fixtures.h"
#include "media/known_media.h"
#include "model/model_fixture.h"
#include "persist/chunk_ids.h"
#include "resources/command_ids.h"
#include "persist/persist.h"
#include "shell/cmdline.h"
#include "shell/current_project.h"
#include "shell/file_commands.h"
#include "shell/mainframe_glue.h"
#include "shell_test_util.h"

using namespace shelltest;

namespace {

const wchar_t kRoot[] = L"TovinTestFileCommands";
const DWORD kTimeout = 30000;

struct tFRAMESEARCH {
    DWORD pid;
    const wchar_t* cls;
    HWND found;
};

BOOL CALLBACK FindOfProcess(HWND wnd, LPARAM data)
{
    auto* s = reinterpret_cast<tFRAMESEARCH*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(wnd, &owner);
    wchar_t cls[64] = {};
    GetClassNameW(wnd, cls, 64);
    if (owner == s->pid && IsWindowVisible(wnd) && wcscmp(cls, s->cls) == 0) {
        s->found = wnd;
        return FALSE;
    }
    return TRUE;
}

// The first visible top-level window of the class in the process, waiting for it (pumping).
HWND WaitForWindow(DWORD pid, const wchar_t* cls, DWORD ms)
{
    for (DWORD waited = 0; waited < ms; waited += 100) {
        tFRAMESEARCH s = {pid, cls, nullptr};
        EnumWindows(FindOfProcess, reinterpret_cast<LPARAM>(&s));
        if (s.found)
            return s.found;
        PumpFor(100);
    }
    return nullptr;
}

std::wstring Title(HWND wnd)
{
    wchar_t text[600] = {};
    GetWindowTextW(wnd, text, 600);
    return text;
}

// Waits until the window's title is the text (pumping); the last title seen.
std::wstring WaitForTitle(HWND wnd, const std::wstring& title, DWORD ms)
{
    std::wstring now;
    for (DWORD waited = 0; waited < ms; waited += 100) {
        now = Title(wnd);
        if (now == title)
            break;
        PumpFor(100);
    }
    return now;
}

class FileCommandsTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        DeleteStoreRoot(kRoot);
        m_trace = TempFile(L"tovin-trace");
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_dir = std::wstring(temp) + L"tovin-open-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(m_dir.c_str(), nullptr);
        fixtures::WavSpec spec;
        spec.frames = 4410;
        fixtures::WriteWav(m_dir + L"\\voice.wav", spec);
    }
    void TearDown() override
    {
        for (const std::wstring& f : m_files)
            DeleteFileW(f.c_str());
        DeleteFileW((m_dir + L"\\voice.wav").c_str());
        RemoveDirectoryW(m_dir.c_str());
        DeleteFileW(m_trace.c_str());
        DeleteStoreRoot(kRoot);
        ModelTest::TearDown();
    }

    // A saved project of one audio track with one event on voice.wav.
    std::wstring SaveSong(const wchar_t* name)
    {
        std::wstring path = m_dir + L"\\" + name;
        m_files.push_back(path);
        tPROJECT* p = Project_Create();
        EXPECT_NE(p, nullptr);
        tMEDIA* media = nullptr;
        MediaPool_FindOrOpen(&p->mediaPool, (m_dir + L"\\voice.wav").c_str(), &media, 0, nullptr);
        tTRACK* track = nullptr;
        EXPECT_EQ(Track_Create(&track, p, TRACKTYPE_AUDIO, -1, L"Voice"), NK_S_OK);
        EXPECT_EQ(Project_WriteFile(p, path.c_str()), NK_S_OK);
        Project_Destroy(p);
        return path;
    }
    std::map<std::wstring, std::wstring> Env() const
    {
        return {{L"TOVIN_TRACE", m_trace}, {L"TOVIN_TEST_STOREROOT", kRoot}};
    }

    std::wstring m_dir;
    std::wstring m_trace;
    std::vector<std::wstring> m_files;
};

const wchar_t kFrame[] = L"Tovin.Class.Frame";

TEST_F(FileCommandsTest, FileOpenThroughTheDialogMakesTheProjectCurrent)
{
    std::wstring path = SaveSong(L"song.tov");
    CChild child;
    ASSERT_TRUE(child.Start(L"", Env()));
    HWND frame = WaitForWindow(child.pid(), kFrame, kTimeout);
    ASSERT_NE(frame, nullptr);
    PostMessageW(frame, WM_COMMAND, ID_FILE_OPEN, 0);
    HWND dialog = WaitForWindow(child.pid(), L"#32770", kTimeout);
    ASSERT_NE(dialog, nullptr) << "the Open dialog";
    // The file name box of the explorer-style dialog, then OK.
    HWND name = GetDlgItem(dialog, 1148);
    if (!name)
        name = GetDlgItem(dialog, 1152);
    ASSERT_NE(name, nullptr);
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(WaitForTitle(frame, L"song.tov - Zarn Tovin 5.0", kTimeout), L"song.tov - Zarn Tovin 5.0");
    CChild::WaitUntilIdle(frame, kTimeout);
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(child.Wait(kTimeout), 0);
}

TEST_F(FileCommandsTest, CommandLineAndSecondInstanceOpenTheProject)
{
    std::wstring first = SaveSong(L"first.tov");
    std::wstring second = SaveSong(L"second.tov");
    CChild child;
    ASSERT_TRUE(child.Start(L"\"" + first + L"\"", Env()));
    HWND frame = WaitForWindow(child.pid(), kFrame, kTimeout);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(WaitForTitle(frame, L"first.tov - Zarn Tovin 5.0", kTimeout), L"first.tov - Zarn Tovin 5.0");
    // A second start hands its command line to the running one and ends.
    CChild other;
    ASSERT_TRUE(other.Start(L"/OPEN \"" + second + L"\"", Env()));
    EXPECT_EQ(other.Wait(kTimeout), 0);
    EXPECT_EQ(WaitForTitle(frame, L"second.tov - Zarn Tovin 5.0", kTimeout), L"second.tov - Zarn Tovin 5.0");
    CChild::WaitUntilIdle(frame, kTimeout);
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(child.Wait(kTimeout), 0);
}

// What the program knew of the open project's media is written at its end, for the next run's
// File Open to take instead of opening the files.
TEST_F(FileCommandsTest, WhatTheProgramKnewOfItsMediaIsWrittenForTheNextRun)
{
    const std::wstring song = SaveSong(L"song.tov");
    const std::wstring voice = m_dir + L"\\voice.wav";
    const std::wstring known = m_dir + L"\\known.dat";
    m_files.push_back(known);
    std::map<std::wstring, std::wstring> env = Env();
    env[L"TOVIN_TEST_KNOWNMEDIA"] = known;
    CChild child;
    ASSERT_TRUE(child.Start(L"\"" + song + L"\"", env));
    HWND frame = WaitForWindow(child.pid(), kFrame, kTimeout);
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(WaitForTitle(frame, L"song.tov - Zarn Tovin 5.0", kTimeout), L"song.tov - Zarn Tovin 5.0");
    CChild::WaitUntilIdle(frame, kTimeout);
    PostMessageW(frame, WM_CLOSE, 0, 0);
    ASSERT_EQ(0, child.Wait(kTimeout));
    KnownMedia_UseFile(known.c_str());
    tCLOSEDFILE file = {};
    EXPECT_TRUE(KnownMedia_Find(KnownMedia_Key(voice.c_str()), &file));
    WIN32_FILE_ATTRIBUTE_DATA a = {};
    ASSERT_TRUE(GetFileAttributesExW(voice.c_str(), GetFileExInfoStandard, &a));
    EXPECT_EQ(a.nFileSizeLow, file.size);
    EXPECT_EQ(0, CompareFileTime(&a.ftLastWriteTime, &file.written));
    KnownMedia_UseFile(nullptr);
}

// The boxes of a host without a user: what they were asked.
struct tBOXES {
    int errors = 0;
    NKRESULT last = 0;
    std::wstring detail;
    int questions = 0;
    int answer = IDCANCEL;
} g_Boxes;

void RecordError(HWND, UINT, int, NKRESULT result, const wchar_t* detail, int)
{
    ++g_Boxes.errors;
    g_Boxes.last = result;
    g_Boxes.detail = detail ? detail : L"";
}

int AnswerQuestion(HWND, UINT, const wchar_t*)
{
    ++g_Boxes.questions;
    return g_Boxes.answer;
}

class FileCommandsInProcessTest : public FileCommandsTest {
protected:
    void SetUp() override
    {
        FileCommandsTest::SetUp();
        g_Boxes = tBOXES();
        Frame_SetErrorBoxHook(RecordError);
        Frame_SetMsgBoxHook(AnswerQuestion);
        m_before = g_CurrentProject;
    }
    void TearDown() override
    {
        // Whatever the test made current goes; the fixture's project is destroyed by the fixture.
        if (g_CurrentProject != m_before && g_CurrentProject != project) {
            tPROJECT* opened = g_CurrentProject;
            App_SetCurrentProject(m_before);
            Project_Destroy(opened);
        }
        App_SetCurrentProject(m_before);
        Frame_SetErrorBoxHook(nullptr);
        Frame_SetMsgBoxHook(nullptr);
        FileCommandsTest::TearDown();
    }
    tPROJECT* m_before = nullptr;
};

HDROP MakeDrop(const std::wstring& path)
{
    size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    memcpy(reinterpret_cast<uint8_t*>(drop) + sizeof(DROPFILES), path.c_str(), path.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

TEST_F(FileCommandsInProcessTest, DamagedFilesGiveOneBoxAndLeaveTheProjectAsItWas)
{
    App_SetCurrentProject(project);
    std::wstring good = SaveSong(L"good.tov");
    std::vector<uint8_t> bytes = fixtures::ReadBytes(good);
    struct tCASE {
        const char* what;
        size_t cut;
        size_t at;
        uint32_t value;
    };
    const tCASE cases[] = {
        {"cut short", bytes.size() / 2, 0, 0},
        {"settings count of millions", 0, 40 + 24 + 56, 50000000},
        {"settings of an unknown size", 0, 40 + 24, 77},
        {"not a project", 0, 24, 0x12345678},
    };
    std::wstring bad = m_dir + L"\\bad.tov";
    m_files.push_back(bad);
    for (const tCASE& c : cases) {
        std::vector<uint8_t> b = bytes;
        if (c.cut)
            b.resize(c.cut);
        if (c.at)
            memcpy(&b[c.at], &c.value, 4);
        fixtures::WriteBytes(bad, b);
        g_Boxes = tBOXES();
        MainFrame_OnDropFiles(nullptr, MakeDrop(bad));
        EXPECT_EQ(g_Boxes.errors, 1) << c.what;
        EXPECT_EQ(g_Boxes.detail, bad) << c.what;
        EXPECT_TRUE(NK_FAILED(g_Boxes.last)) << c.what;
        EXPECT_EQ(g_CurrentProject, project) << c.what;
        EXPECT_FALSE(Project_IsDirty(project)) << c.what;
    }
    // A good file dropped opens without a box.
    g_Boxes = tBOXES();
    MainFrame_OnDropFiles(nullptr, MakeDrop(good));
    EXPECT_EQ(g_Boxes.errors, 0);
    ASSERT_NE(g_CurrentProject, project);
    EXPECT_STREQ(g_CurrentProject->szPath, good.c_str());
    EXPECT_EQ(g_CurrentProject->pTracks->nCount, 1);
    // The project it replaced was destroyed with the switch.
    project = nullptr;
}

TEST_F(FileCommandsInProcessTest, ModifiedProjectAsksBeforeItIsReplaced)
{
    App_SetCurrentProject(project);
    std::wstring song = SaveSong(L"asked.tov");
    Project_SetDirtyFlag(project, 1);
    g_Boxes.answer = IDCANCEL;
    EXPECT_EQ(Cmd_OpenProjectPath(song.c_str()), NK_E_CANCELLED);
    EXPECT_EQ(g_Boxes.questions, 1);
    EXPECT_EQ(g_CurrentProject, project);
    g_Boxes.answer = IDNO;
    EXPECT_EQ(Cmd_OpenProjectPath(song.c_str()), NK_S_OK);
    EXPECT_EQ(g_Boxes.questions, 2);
    EXPECT_STREQ(g_CurrentProject->szPath, song.c_str());
    EXPECT_FALSE(Project_IsDirty(g_CurrentProject));
    // The previous project was destroyed with the switch: the fixture must not destroy it again.
    project = nullptr;
}

} // namespace

namespace {

// A top-level list of a kind this build keeps no record of (the buses), appended to a saved file.
void AppendBusList(const std::wstring& path)
{
    std::vector<uint8_t> b = fixtures::ReadBytes(path);
    const GUID kList = {0x7473696C, 0x912F, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
    std::vector<uint8_t> list(40 + 32, 0);
    uint64_t listSize = list.size(), chunkSize = 32;
    memcpy(&list[0], &kList, 16);
    memcpy(&list[16], &listSize, 8);
    memcpy(&list[24], &CHUNKID_BUSES_LIST, 16);
    memcpy(&list[40], &CHUNKID_BUS_ROUTING, 16);
    memcpy(&list[56], &chunkSize, 8);
    b.insert(b.end(), list.begin(), list.end());
    uint64_t total = b.size();
    memcpy(&b[16], &total, 8);
    fixtures::WriteBytes(path, b);
}

TEST_F(FileCommandsInProcessTest, SavingOverContentThisBuildDropsAsksFirst)
{
    App_SetCurrentProject(project);
    std::wstring song = SaveSong(L"buses.tov");
    AppendBusList(song);
    const std::vector<uint8_t> before = fixtures::ReadBytes(song);
    EXPECT_EQ(Cmd_OpenProjectPath(song.c_str()), NK_S_OK);
    project = nullptr;
    // One warning on opening names what a save drops.
    EXPECT_EQ(g_Boxes.errors, 1);
    EXPECT_EQ(g_Boxes.last, NK_S_FEATURESDROPPED);
    tPROJECT* opened = g_CurrentProject;
    EXPECT_EQ(opened->dwUnkept, static_cast<uint32_t>(PRJUNKEPT_BUSES));
    EXPECT_FALSE(Project_IsDirty(opened));

    g_Boxes.answer = IDCANCEL;
    wchar_t chosen[MAX_PATH];
    EXPECT_EQ(Cmd_SaveProject(opened, chosen), NK_E_CANCELLED);
    EXPECT_EQ(g_Boxes.questions, 1);
    EXPECT_TRUE(fixtures::ReadBytes(song) == before) << "nothing was written";

    g_Boxes.answer = IDYES;
    EXPECT_EQ(Cmd_SaveProject(opened, chosen), NK_S_OK);
    EXPECT_EQ(g_Boxes.questions, 2);
    EXPECT_STREQ(chosen, song.c_str());
    EXPECT_EQ(opened->dwUnkept, 0u);
    std::vector<uint8_t> after = fixtures::ReadBytes(song);
    // The unreadable routing record is gone: the bus list holds the project's own.
    std::vector<uint8_t> unreadable(24), own(24);
    const uint64_t unreadableSize = 32, ownSize = 24 + 1772;
    memcpy(&unreadable[0], &CHUNKID_BUS_ROUTING, 16);
    memcpy(&unreadable[16], &unreadableSize, 8);
    memcpy(&own[0], &CHUNKID_BUS_ROUTING, 16);
    memcpy(&own[16], &ownSize, 8);
    EXPECT_TRUE(std::search(after.begin(), after.end(), unreadable.begin(), unreadable.end()) == after.end())
        << "the unreadable routing is gone";
    EXPECT_TRUE(std::search(after.begin(), after.end(), own.begin(), own.end()) != after.end());
    EXPECT_EQ(GetFileAttributesW((song + L".saving").c_str()), INVALID_FILE_ATTRIBUTES) << "nothing left beside";
    // Saved once, the file holds nothing more to drop: no question.
    EXPECT_EQ(Cmd_SaveProject(opened, chosen), NK_S_OK);
    EXPECT_EQ(g_Boxes.questions, 2);

    // A save that cannot be written leaves the project and its file as they were.
    std::wstring nowhere = m_dir + L"\\missing folder\\song.tov";
    EXPECT_TRUE(NK_FAILED(Cmd_SaveProjectAs(opened, nowhere.c_str(), chosen)));
    EXPECT_STREQ(opened->szPath, song.c_str());
}

} // namespace

namespace {

TEST_F(FileCommandsInProcessTest, EachGroupOfACommandLineOpensItsFileThenSavesIt)
{
    App_SetCurrentProject(project);
    std::wstring first = SaveSong(L"group1.tov");
    std::wstring second = SaveSong(L"group2.tov");
    std::wstring copy1 = m_dir + L"\\copy1.tov", copy2 = m_dir + L"\\copy2.tov";
    m_files.push_back(copy1);
    m_files.push_back(copy2);
    std::wstring line = L"\"" + first + L"\" /SAVEAS \"" + copy1 + L"\" \"" + second + L"\" /SAVEAS \"" + copy2 + L"\"";
    EXPECT_EQ(NK_S_OK, CmdLine_RunText(line.c_str(), 0));
    project = nullptr;
    EXPECT_EQ(g_Boxes.errors, 0);
    // The second group saved the project its own file opened.
    EXPECT_STREQ(copy2.c_str(), g_CurrentProject->szPath);
    EXPECT_TRUE(fixtures::ReadBytes(copy1).size() > 0);
    EXPECT_EQ(fixtures::ReadBytes(copy1).size(), fixtures::ReadBytes(copy2).size());
    // A file that does not open stops the run before its group saves anything.
    std::wstring copy3 = m_dir + L"\\copy3.tov";
    m_files.push_back(copy3);
    line = L"\"" + m_dir + L"\\none.tov\" /SAVEAS \"" + copy3 + L"\"";
    EXPECT_EQ(NK_E_OPENFAILED, CmdLine_RunText(line.c_str(), 0));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(copy3.c_str()));
}

TEST_F(FileCommandsInProcessTest, DroppedMediaJoinTheProjectsPoolInOneStep)
{
    App_SetCurrentProject(project);
    std::wstring wav = m_dir + L"\\voice.wav";
    MainFrame_OnDropFiles(nullptr, MakeDrop(wav));
    EXPECT_EQ(g_Boxes.errors, 0);
    EXPECT_EQ(g_Boxes.questions, 0);
    tMEDIA* media = nullptr;
    EXPECT_TRUE(NK_SUCCEEDED(MediaPool_Find(&project->mediaPool, wav.c_str(), &media)));
    EXPECT_TRUE(Project_IsDirty(project));
    // A file no reader reads gets one box naming it; the pool is as it was.
    std::wstring text = m_dir + L"\\notes.txt";
    m_files.push_back(text);
    fixtures::WriteBytes(text, {'h', 'i', '\n'});
    int32_t before = project->mediaPool.nCount;
    MainFrame_OnDropFiles(nullptr, MakeDrop(text));
    EXPECT_EQ(g_Boxes.errors, 1);
    EXPECT_EQ(g_Boxes.detail, text);
    EXPECT_EQ(before, project->mediaPool.nCount);
    // A drop of nothing this program takes is refused with one message.
    std::wstring track = m_dir + L"\\track01.cda";
    m_files.push_back(track);
    fixtures::WriteBytes(track, {0, 1, 2, 3});
    MainFrame_OnDropFiles(nullptr, MakeDrop(track));
    EXPECT_EQ(g_Boxes.errors, 1);
    EXPECT_EQ(g_Boxes.questions, 1);
}

} // namespace

