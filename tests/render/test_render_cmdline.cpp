// The program run from the command line: it renders the project it opened without asking anything,
// saves it under another name through the save job, and exits with 0 for success and 2 for failure
// whatever the action, with a window or without; nobody has to answer a box for the run to end.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "media/media.h"
#include "model/event.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "nkmetric.h"
#include "nktempnote.h"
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
// having to answer a box (a failed render's error, the question about unsaved changes: their loss
// ends a run with a window with 2).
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
    const std::vector<uint8_t> readOnlyBytes = fixtures::ReadBytes(readOnly);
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
        // Changes the run leaves unsaved: with a window they may be the user's, and their loss is a
        // failure; without one only the line made them.
        {"changes nobody saved, with a window", Quoted(rp.wav) + L" /EXIT", 2, nullptr, true},
        {"changes nobody saved, without a window", Quoted(rp.wav) + L" /NOWINDOW /EXIT", 0, nullptr, false},
    };
    const std::vector<std::wstring> before = fixtures::WithoutPeakFiles(fixtures::ListFolder(rp.dir.Root()));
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
        // (The media's peak file, written when a run opens the project with a window, is no output.)
        std::vector<std::wstring> left = fixtures::WithoutPeakFiles(fixtures::ListFolder(rp.dir.Root()));
        std::sort(left.begin(), left.end());
        EXPECT_EQ(expected, left);
        if (c.written)
            DeleteFileW(rp.dir.Path(c.written).c_str());
        EXPECT_EQ(readOnlyBytes, fixtures::ReadBytes(readOnly));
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

uint64_t FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a))
        return 0;
    return (static_cast<uint64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

// Starts a run and ends it as a kill would, once its temporary files exist.
void KillWhen(const std::wstring& args, const std::map<std::wstring, std::wstring>& env,
              const std::function<bool()>& ready)
{
    CChild child;
    ASSERT_TRUE(child.Start(args, env));
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, child.pid());
    ASSERT_NE(nullptr, process);
    bool seen = false;
    for (DWORD waited = 0; waited < kTimeout && !seen; waited += 2) {
        seen = ready();
        if (!seen && WaitForSingleObject(process, 2) == WAIT_OBJECT_0)
            break;
    }
    TerminateProcess(process, 9);
    WaitForSingleObject(process, kTimeout);
    CloseHandle(process);
    child.Wait(kTimeout);
    ASSERT_TRUE(seen) << "the run's temporary files were never there";
}

// A render or a save ended part way (a kill) leaves its temporary files; the next start deletes
// them: the render's file beside its output (several GB for a long render, once kept for ever) and
// its mix in the temporary folder, the save's "<name>.saving", its copy "<name>.tmp" of the file it
// replaces and the second name "<name>.bak.old" it gave the backup before. Only those: files of the user's under names like them, and the temporary files
// of a run still going, stay; the project file the save was to replace is as it was.
TEST(RenderCommandLine, TheNextStartDeletesWhatARunEndedPartWayLeft)
{
    shelltest::DeleteStoreRoot(kRoot);
    RenderProject rp(true);
    ASSERT_NE(nullptr, rp.project);
    // Frames of 1920x1080 for a minute, looped from the clip: far too long to end before the kill.
    tVIDEOFORMATDESC timing;
    VideoFormatDesc_Init(&timing, 25.0, 0, 1.0);
    SIZE size = {1920, 1080};
    VideoCtx_SetFormat(rp.project, 0, 28, &timing, &size, 25.0);
    tMEDIA* clip = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&rp.project->mediaPool, rp.avi.c_str(), &clip, 0, nullptr)));
    tTRACK* track = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&track, rp.project, TRACKTYPE_VIDEO, -1, L"Long"));
    tEVENT* e = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, rp.project, track, 0, 60 * kSecond));
    tTAKE source{};
    source.nLength = kSecond;
    ASSERT_TRUE(NK_SUCCEEDED(Event_AddTake(rp.project, e, clip, &source, 0, 1, 1)));
    e->dwFlags |= EVF_LOOP;
    ASSERT_TRUE(NK_SUCCEEDED(Track_BuildSegments(track, 1)));
    const std::wstring song = rp.dir.Path(L"song.tov");
    ASSERT_EQ(NK_S_OK, Project_WriteFile(rp.project, song.c_str()));
    const std::wstring copy = rp.dir.Path(L"copy.tov");
    ASSERT_TRUE(CopyFileW(song.c_str(), copy.c_str(), FALSE));
    const std::vector<uint8_t> copyBytes = fixtures::ReadBytes(copy);
    // The runs' temporary folder (and so their notes) is the test's own.
    const std::wstring temp = rp.dir.Path(L"temp");
    ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
    const std::map<std::wstring, std::wstring> env = {{L"TOVIN_TEST_STOREROOT", kRoot}, {L"TMP", temp}, {L"TEMP", temp}};

    // Files of the user's under names like the program's, and the temporary file of a run that goes
    // on (this one, noted in the same temporary folder).
    const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
    for (const wchar_t* name : {L"tvr0001.tmp", L"mine.tov.saving", L"mine.tov.tmp"})
        fixtures::WriteBytes(rp.dir.Path(name), mine);
    fixtures::WriteBytes(temp + L"\\tvaFFFF.tmp", mine);
    const std::wstring live = rp.dir.Path(L"live.tov.saving");
    fixtures::WriteBytes(live, mine);
    wchar_t ownTemp[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"TMP", ownTemp, MAX_PATH);
    SetEnvironmentVariableW(L"TMP", temp.c_str());
    HANDLE note = NkTempNote_Add(live.c_str(), nullptr);
    SetEnvironmentVariableW(L"TMP", ownTemp[0] ? ownTemp : nullptr);
    ASSERT_NE(nullptr, note);
    const std::wstring notes = temp + L"\\Tovin Temporary Files";
    // The next start; then only what is not the ended runs' is there.
    auto startAgain = [&] {
        CChild next;
        ASSERT_TRUE(next.Start(L"/NOWINDOW /EXIT", env));
        EXPECT_EQ(0, next.Wait(kTimeout));
        EXPECT_EQ(std::vector<std::wstring>{L"tvr0001.tmp"}, fixtures::ListFolder(rp.dir.Root(), L"tvr*.tmp"));
        EXPECT_EQ(std::vector<std::wstring>{L"tvaFFFF.tmp"}, fixtures::ListFolder(temp, L"tva*.tmp"));
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((copy + L".saving").c_str()));
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((copy + L".tmp").c_str()));
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(rp.dir.Path(L"out.avi").c_str()));
        EXPECT_EQ(copyBytes, fixtures::ReadBytes(copy));
        for (const wchar_t* name : {L"tvr0001.tmp", L"mine.tov.saving", L"mine.tov.tmp", L"live.tov.saving"})
            EXPECT_EQ(mine, fixtures::ReadBytes(rp.dir.Path(name))) << std::string(name, name + wcslen(name));
        EXPECT_EQ(mine, fixtures::ReadBytes(temp + L"\\tvaFFFF.tmp"));
        // What is left to note is the run that goes on.
        EXPECT_EQ(1u, fixtures::ListFolder(notes, L"*.note").size());
    };

    {
        SCOPED_TRACE("a render");
        KillWhen(Quoted(song) + L" /RENDERAS:" + Quoted(rp.dir.Path(L"out.avi")) + L" /NOWINDOW /EXIT", env, [&] {
            for (const std::wstring& name : fixtures::ListFolder(rp.dir.Root(), L"tvr*.tmp"))
                if (name != L"tvr0001.tmp" && FileSize(rp.dir.Path(name.c_str())) > 0)
                    return true;
            return false;
        });
        EXPECT_EQ(2u, fixtures::ListFolder(rp.dir.Root(), L"tvr*.tmp").size()) << "the render's file beside its output";
        EXPECT_EQ(2u, fixtures::ListFolder(temp, L"tva*.tmp").size()) << "the render's mix";
        startAgain();
    }
    {
        SCOPED_TRACE("a save");
        // The copy has a backup from before: the save gives it a second name while it writes.
        const std::wstring bak = copy + L".bak";
        const std::vector<uint8_t> bakBytes = {'b', 'a', 'k'};
        fixtures::WriteBytes(bak, bakBytes);
        // Held at the moment the save's files are open (its trace says so), and ended there.
        const std::wstring trace = rp.dir.Path(L"save-trace.txt");
        std::map<std::wstring, std::wstring> held = env;
        held[L"TOVIN_TEST_DELAY"] = L"SaveJob.FileOpen:60000";
        held[L"TOVIN_TRACE"] = trace;
        KillWhen(Quoted(song) + L" /SAVEAS:" + Quoted(copy) + L" /NOWINDOW /EXIT", held, [&] {
            for (const shelltest::tTRACELINE& line : shelltest::ReadTrace(trace))
                if (line.step == "SaveJob.FileOpen")
                    return true;
            return false;
        });
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((copy + L".saving").c_str()));
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((copy + L".tmp").c_str()));
        EXPECT_EQ(bakBytes, fixtures::ReadBytes(bak + L".old")) << "the backup's second name";
        DeleteFileW(trace.c_str());
        startAgain();
        // The second name goes, the backup stays as it was.
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((bak + L".old").c_str()));
        EXPECT_EQ(bakBytes, fixtures::ReadBytes(bak));
        DeleteFileW(bak.c_str());
    }
    NkTempNote_Remove(note);
    EXPECT_TRUE(fixtures::ListFolder(notes, L"*.note").empty());
    shelltest::DeleteStoreRoot(kRoot);
}

// The next start may run with another temporary folder than the run a kill ended (the notes of
// that run lie in its own): what a killed render and a killed save left beside their files goes
// all the same, found through the run's record in the preference store. A save's file whose
// project file is no longer there (moved away after the kill) may be the only copy left: it stays.
TEST(RenderCommandLine, TheNextStartWithAnotherTemporaryFolderDeletesWhatAKilledRunLeft)
{
    shelltest::DeleteStoreRoot(kRoot);
    RenderProject rp(true);
    ASSERT_NE(nullptr, rp.project);
    tVIDEOFORMATDESC timing;
    VideoFormatDesc_Init(&timing, 25.0, 0, 1.0);
    SIZE size = {1920, 1080};
    VideoCtx_SetFormat(rp.project, 0, 28, &timing, &size, 25.0);
    tMEDIA* clip = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&rp.project->mediaPool, rp.avi.c_str(), &clip, 0, nullptr)));
    tTRACK* track = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&track, rp.project, TRACKTYPE_VIDEO, -1, L"Long"));
    tEVENT* e = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, rp.project, track, 0, 60 * kSecond));
    tTAKE source{};
    source.nLength = kSecond;
    ASSERT_TRUE(NK_SUCCEEDED(Event_AddTake(rp.project, e, clip, &source, 0, 1, 1)));
    e->dwFlags |= EVF_LOOP;
    ASSERT_TRUE(NK_SUCCEEDED(Track_BuildSegments(track, 1)));
    const std::wstring song = rp.dir.Path(L"song.tov");
    ASSERT_EQ(NK_S_OK, Project_WriteFile(rp.project, song.c_str()));
    const std::vector<uint8_t> songBytes = fixtures::ReadBytes(song);
    const std::wstring moved = rp.dir.Path(L"moved.tov");
    ASSERT_TRUE(CopyFileW(song.c_str(), moved.c_str(), FALSE));
    // Each run has a temporary folder of its own (and so its notes), the store is the same.
    auto envWith = [&](const wchar_t* name) {
        const std::wstring temp = rp.dir.Path(name);
        CreateDirectoryW(temp.c_str(), nullptr);
        return std::map<std::wstring, std::wstring>{{L"TOVIN_TEST_STOREROOT", kRoot}, {L"TMP", temp}, {L"TEMP", temp}};
    };
    const std::wstring renderTemp = rp.dir.Path(L"render-temp");
    // A file of the user's under a name like the program's.
    const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
    fixtures::WriteBytes(rp.dir.Path(L"tvr0001.tmp"), mine);

    KillWhen(Quoted(song) + L" /RENDERAS:" + Quoted(rp.dir.Path(L"out.avi")) + L" /NOWINDOW /EXIT", envWith(L"render-temp"), [&] {
        for (const std::wstring& name : fixtures::ListFolder(rp.dir.Root(), L"tvr*.tmp"))
            if (name != L"tvr0001.tmp" && FileSize(rp.dir.Path(name.c_str())) > 0)
                return true;
        return false;
    });
    ASSERT_EQ(2u, fixtures::ListFolder(rp.dir.Root(), L"tvr*.tmp").size()) << "the render's file beside its output";
    ASSERT_EQ(1u, fixtures::ListFolder(renderTemp, L"tva*.tmp").size()) << "the render's mix";
    // The song has a backup from before, which the save gives a second name while it writes.
    const std::vector<uint8_t> bakBytes = {'b', 'a', 'k'};
    fixtures::WriteBytes(song + L".bak", bakBytes);
    for (const std::wstring& target : {song, moved}) {
        const std::wstring trace = rp.dir.Path(L"save-trace.txt");
        std::map<std::wstring, std::wstring> held = envWith(target == song ? L"save-temp" : L"second-save-temp");
        held[L"TOVIN_TEST_DELAY"] = L"SaveJob.FileOpen:60000";
        held[L"TOVIN_TRACE"] = trace;
        KillWhen(Quoted(song) + L" /SAVEAS:" + Quoted(target) + L" /NOWINDOW /EXIT", held, [&] {
            for (const shelltest::tTRACELINE& line : shelltest::ReadTrace(trace))
                if (line.step == "SaveJob.FileOpen")
                    return true;
            return false;
        });
        DeleteFileW(trace.c_str());
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((target + L".saving").c_str()));
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((target + L".tmp").c_str()));
    }
    // The second project file is moved away after the kill: its save's files are all that is left of it.
    ASSERT_TRUE(DeleteFileW(moved.c_str()));

    {
        CChild next;
        ASSERT_TRUE(next.Start(L"/NOWINDOW /EXIT", envWith(L"next-temp")));
        EXPECT_EQ(0, next.Wait(kTimeout));
    }
    EXPECT_EQ(std::vector<std::wstring>{L"tvr0001.tmp"}, fixtures::ListFolder(rp.dir.Root(), L"tvr*.tmp"));
    EXPECT_EQ(mine, fixtures::ReadBytes(rp.dir.Path(L"tvr0001.tmp")));
    EXPECT_TRUE(fixtures::ListFolder(renderTemp, L"tva*.tmp").empty()) << "the render's mix";
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((song + L".saving").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((song + L".tmp").c_str()));
    EXPECT_EQ(songBytes, fixtures::ReadBytes(song));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((song + L".bak.old").c_str()));
    EXPECT_EQ(bakBytes, fixtures::ReadBytes(song + L".bak"));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((moved + L".saving").c_str()));
    EXPECT_EQ(songBytes, fixtures::ReadBytes(moved + L".tmp")) << "the moved project's old bytes";
    // The ended runs' records are spent.
    HNKMETRIC runs = nullptr;
    ASSERT_EQ(NK_S_OK, NkMetric_Open(&runs, kRoot, NK_PRODUCT_VERSION, L"Temporary Files"));
    EXPECT_EQ(0, NkMetric_ListNumbers(runs, NKMETRIC_ANY, nullptr, 0));
    NkMetric_Close(runs);
    shelltest::DeleteStoreRoot(kRoot);
}

} // namespace
