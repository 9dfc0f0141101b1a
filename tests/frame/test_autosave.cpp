// Autosave through a real frame: the file names, when an autosave is due, the job that writes a
// modified project beside the user's own file without touching it, and the restore offer at
// start-up for every kind of file an ended run may leave: whole, cut short with a backup, damaged,
// of a later version, of an older one, and one that another running instance still owns.
#include "frame_fixture.h"

#include <wchar.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../media/media_fixtures.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "include/track.h"
#include "model/project.h"
#include "model/track.h"
#include "persist/autosave.h"
#include "persist/chunk_ids.h"
#include "persist/persist.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "resources/command_ids.h"
#include "preview/preview.h"
#include "preview/trimmer.h"
#include "shell/autosave_job.h"
#include "shell/current_project.h"
#include "shell/mainframe.h"
#include "shell/project_jobs.h"

namespace {

// The iterator pair reads the whole file in binary. A path that cannot be opened gives an empty
// vector without any error, just as an empty file does.
std::vector<uint8_t> Bytes(const std::wstring& path)
{
    // The path is narrowed one wchar_t to one char, so this helper and WriteBytes hold only for
    // paths of plain ASCII characters.
    std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An existing file is cut to nothing first, so a shorter replacement leaves no tail of the old
// bytes. The stream closes on return, which puts the data in place before a test calls the
// autosave code on it.
void WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(std::string(path.begin(), path.end()), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The tracks of a project file as the reader sees them; -1 when it cannot be read.
int TracksIn(const std::wstring& path)
{
    // The -1 for a missing or unreadable file lets PumpUntil predicates poll this while an
    // autosave is still being written, as no real count can equal it.
    tPROJECT* p = nullptr;
    uint32_t version = 0;
    if (NK_FAILED(Project_ReadFile(path.c_str(), &p, &version)) || !p)
        return -1;
    const int n = Project_GetTracks(p)->nCount;
    Project_Destroy(p);
    return n;
}

// A settings record's version patched in a project file's bytes.
void PatchVersion(std::vector<uint8_t>& bytes, uint32_t version)
{
    // The id is compared as 16 raw bytes at each offset, since nothing here knows where the chunks
    // of the file begin. Only the first match is patched.
    const uint8_t* id = reinterpret_cast<const uint8_t*>(&CHUNKID_SETTINGS);
    // The version lands in bytes i + 28 to i + 31, so the bound i + 32 <= size covers the write as
    // well as the 16-byte compare.
    for (size_t i = 0; i + 32 <= bytes.size(); ++i) {
        if (memcmp(&bytes[i], id, 16) == 0) {
            memcpy(&bytes[i + 24 + 4], &version, 4);
            return;
        }
    }
    // ADD_FAILURE marks the test failed but does not end it; the caller goes on with unpatched
    // bytes.
    ADD_FAILURE() << "no settings chunk";
}

// Stands for the owner of files whose program has ended. Names carry the id as eight hex digits,
// so its autosave is 7ffffff0.autosave.tov.
const DWORD kNoSuchProcess = 0x7FFFFFF0;

// Runs each test with a new current project and a temporary folder of its own. Tests may open
// another project in place of project_, so the teardown goes by g_CurrentProject and not by
// project_.
class AutosaveTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // The copy must be taken before the first change below, because TearDown puts all the
        // preferences back from it.
        prefs_ = g_Prefs;
        wcscpy(g_Prefs.tempFolder, (dir_.Root() + L"\\").c_str());
        g_AppFlags |= APPF_INITCOMPLETE | APPF_ACTIVE;
        project_ = Project_Create();
        ASSERT_NE(nullptr, project_);
        App_SetCurrentProject(project_);
        // The time of the last autosave is kept outside the fixture and outlives a test, so each
        // one starts from a reset timer.
        Autosave_ResetTimer();
        // A whole project file to leave behind as an autosave.
        tPROJECT* p = Project_Create();
        // This second project never becomes the current one. Its two tracks are the number later
        // tests look for: 2 after a restore, 3 and 4 after further edits.
        tTRACK* t = nullptr;
        ASSERT_EQ(NK_S_OK, Track_Create(&t, p, TRACKTYPE_AUDIO, -1, L"Saved Work"));
        ASSERT_EQ(NK_S_OK, Track_Create(&t, p, TRACKTYPE_VIDEO, -1, L"Titles"));
        song_ = dir_.Path(L"song.tov");
        ASSERT_EQ(NK_S_OK, Project_WriteFile(p, song_.c_str()));
        Project_Destroy(p);
    }
    void TearDown() override
    {
        // The pointer is kept first because the next call clears g_CurrentProject. The project is
        // detached from the program before it is destroyed, so that nothing is left pointing at
        // freed memory.
        tPROJECT* current = g_CurrentProject;
        App_SetCurrentProject(nullptr);
        if (current)
            Project_Destroy(current);
        // This comes before the preferences are restored, while tempFolder still names the test's
        // folder.
        Autosave_DeleteOwnFiles();
        g_Prefs = prefs_;
        WIN32_FIND_DATAW found;
        // The pattern also finds the "." and ".." entries. DeleteFileW simply fails on
        // directories, so they need no check of their own.
        HANDLE search = FindFirstFileW((dir_.Root() + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do
                DeleteFileW((dir_.Root() + L"\\" + found.cFileName).c_str());
            while (FindNextFileW(search, &found));
            FindClose(search);
        }
        FrameTest::TearDown();
    }
    // The number is a process id for an autosave and a running count from 0 for a restored copy.
    // The folder is passed as null, which leaves the choice of it to Autosave_FormatPath.
    std::wstring Path(uint32_t number, int form)
    {
        wchar_t path[MAX_PATH];
        Autosave_FormatPath(path, MAX_PATH, number, form, nullptr);
        return path;
    }
    std::wstring Own() { return Path(GetCurrentProcessId(), AUTOSAVEPATH_FILE); }
    // One undoable edit of the current project.
    void Edit(const wchar_t* name)
    {
        // Each call adds exactly one track, so the track count of an autosave tells which edits it
        // holds. A failing ASSERT here leaves only this helper, not the test that called it.
        tPROJECT* p = g_CurrentProject;
        ASSERT_TRUE(NK_SUCCEEDED(EditTx_Begin(p, EDITKIND_ADDTRACK, nullptr)));
        tTRACK* t = nullptr;
        ASSERT_EQ(NK_S_OK, Track_Create(&t, p, TRACKTYPE_AUDIO, -1, name));
        (void)EditTx_SaveTrack(p, t, UNDOSAVE_TRACKINSERTED, 0);
        EditTx_MarkDirty(p);
        (void)EditTx_End(p, 0);
    }
    void FocusTimeline()
    {
        ShowWindow(frame_, SW_SHOWNOACTIVATE);
        SetFocus(g_MainFrame->timelineWindow);
        // The window is shown without being activated, so the active flag that Autosave_IsDue asks
        // for is set by hand.
        g_AppFlags |= APPF_ACTIVE;
    }

    fixtures::TempDir dir_;
    tPREFS prefs_;
    tPROJECT* project_ = nullptr;
    std::wstring song_;
};

} // namespace

TEST(AutosaveNames, FilesCarryTheProcessIdInTheTemporaryFolder)
{
    wchar_t path[MAX_PATH];
    // 2620 is 0xA3C, padded to eight digits. The folder may come with or without its closing
    // backslash; the result has exactly one either way.
    Autosave_FormatPath(path, MAX_PATH, 2620, AUTOSAVEPATH_FILE, L"C:\\temp\\");
    EXPECT_STREQ(L"C:\\temp\\00000a3c.autosave.tov", path);
    Autosave_FormatPath(path, MAX_PATH, 0, AUTOSAVEPATH_PATTERN, L"C:\\temp");
    EXPECT_STREQ(L"C:\\temp\\*.autosave.tov", path);
    Autosave_FormatPath(path, MAX_PATH, 1, AUTOSAVEPATH_RESTORED, L"C:\\temp\\");
    EXPECT_STREQ(L"C:\\temp\\00000001.restored.tov", path);
    Autosave_FormatPath(path, MAX_PATH, 0, AUTOSAVEPATH_FOLDER, L"C:\\temp");
    EXPECT_STREQ(L"C:\\temp\\", path);
    wchar_t backup[MAX_PATH];
    Autosave_BackupPath(L"C:\\temp\\00000a3c.autosave.tov", backup, MAX_PATH);
    EXPECT_STREQ(L"C:\\temp\\00000a3c.autosave.tov-bak", backup);
}

TEST(AutosaveInterval, CountsFromTheLastSaveAndRestartsWhenTheTickCountWraps)
{
    // This test has no fixture to restore the preferences, so it keeps the old interval and puts
    // it back at the end.
    const uint32_t interval = g_Prefs.autoSaveInterval;
    g_Prefs.autoSaveInterval = 300000;
    Autosave_MarkDone(1000000);
    EXPECT_FALSE(Autosave_IntervalPassed(1000000 + 299999));
    // The limit itself counts as passed: 299999 ms is too early, 300000 ms is due.
    EXPECT_TRUE(Autosave_IntervalPassed(1000000 + 300000));
    // Wrapped: now is below the last save; the count starts again rather than saving at once.
    Autosave_MarkDone(0xFFFFF000u);
    // The mark lies 4096 ms before the wrap. Plain unsigned subtraction would give 299999 + 4096 =
    // 304095 at the second check and be due already; the count has to run from tick 0, so it is
    // due at 300000 and not before.
    EXPECT_FALSE(Autosave_IntervalPassed(500));
    EXPECT_FALSE(Autosave_IntervalPassed(299999));
    EXPECT_TRUE(Autosave_IntervalPassed(300000));
    Autosave_ResetTimer();
    g_Prefs.autoSaveInterval = interval;
}

TEST_F(AutosaveTest, DueOnlyWhenIdleInTheTimelineAfterTheInterval)
{
    // With no interval to wait for, each condition below is the only thing that can hold an
    // autosave back.
    g_Prefs.autoSaveInterval = 0;
    FocusTimeline();
    ASSERT_EQ(g_MainFrame->timelineWindow, GetFocus());
    EXPECT_TRUE(Autosave_IsDue());
    // Each row sets one blocking state and clears it again. The rows share global state, so a row
    // that failed to clear up would also block those after it.
    struct {
        const char* what;
        std::function<void()> set, clear;
    } const blocked[] = {
        {"disabled", [] { g_Prefs.enableAutoSave = 0; }, [] { g_Prefs.enableAutoSave = 1; }},
        {"inactive", [] { g_AppFlags &= ~APPF_ACTIVE; }, [] { g_AppFlags |= APPF_ACTIVE; }},
        {"undo run", [] { g_AppFlags |= APPF_UNDOJOB; }, [] { g_AppFlags &= ~APPF_UNDOJOB; }},
        {"recording", [] { g_AppFlags |= APPF_RECORDING; }, [] { g_AppFlags &= ~APPF_RECORDING; }},
        {"busy", [] { g_BusyCount.fetch_add(1); }, [] { g_BusyCount.fetch_sub(1); }},
        {"dragging", [this] { SetCapture(g_MainFrame->timelineWindow); }, [] { ReleaseCapture(); }},
        {"focus elsewhere", [] { SetFocus(nullptr); }, [] { SetFocus(g_MainFrame->timelineWindow); }},
    };
    for (const auto& b : blocked) {
        b.set();
        EXPECT_FALSE(Autosave_IsDue()) << b.what;
        b.clear();
        // Being due again after the clearing shows that this state alone was the cause, and gives
        // the next row a clean start.
        EXPECT_TRUE(Autosave_IsDue()) << b.what << " cleared";
    }
    // With the real interval the next one waits.
    g_Prefs.autoSaveInterval = 300000;
    EXPECT_FALSE(Autosave_IsDue());
}

// Editing in the Trimmer is editing too: an autosave runs while its view has the focus, and still
// not while another window has it.
TEST_F(AutosaveTest, DueWhileTheTrimmerHasTheFocus)
{
    g_Prefs.autoSaveInterval = 0;
    FocusTimeline();
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_TRIMMER, 0);
    Pump();
    tTRIMMERSTATE trimmer = {};
    ASSERT_TRUE(Trimmer_GetState(&trimmer));
    ASSERT_NE(nullptr, trimmer.view);
    SetFocus(trimmer.view);
    ASSERT_EQ(trimmer.view, GetFocus());
    EXPECT_TRUE(Autosave_IsDue());
    SetFocus(nullptr);
    EXPECT_FALSE(Autosave_IsDue()) << "nothing of the program has the focus";
    (void)Trimmer_Show(frame_, 1);
    Pump();
    g_Prefs.autoSaveInterval = 300000;
}

TEST_F(AutosaveTest, AModifiedProjectIsWrittenBesideNeverOverItsOwnFile)
{
    ASSERT_EQ(NK_S_OK, Project_Open(song_.c_str(), 0, 1, nullptr));
    // Opening made another project current, so the pointer is fetched again; project_ is not the
    // one under test here.
    tPROJECT* p = g_CurrentProject;
    const std::vector<uint8_t> userFile = Bytes(song_);
    // Unchanged since it was opened: nothing to write.
    EXPECT_EQ(1, Autosave_QueueSave(p));
    // Autosave_QueueSave answers 1 whether or not it finds something to write, so only the absence
    // of the file tells the two apart.
    PumpUntil([] { return !IsJobRunning(); });
    EXPECT_FALSE(Exists(Own()));
    Edit(L"Third");
    EXPECT_EQ(1, Autosave_QueueSave(p));
    ASSERT_TRUE(PumpUntil([&] { return !IsJobRunning() && Exists(Own()); }, 20000));
    EXPECT_EQ(3, TracksIn(Own()));
    EXPECT_EQ(userFile, Bytes(song_)) << "the user's own file is untouched";
    EXPECT_STREQ(song_.c_str(), p->szPath);
    EXPECT_TRUE(Project_IsDirty(p)) << "an autosave is no save";
    // Not written again without a change; the next change replaces it, the old one kept as backup.
    EXPECT_EQ(1, Autosave_QueueSave(p));
    EXPECT_FALSE(IsJobRunning());
    Edit(L"Fourth");
    EXPECT_EQ(1, Autosave_QueueSave(p));
    // The file is there already from the first autosave, so its existence proves nothing; the wait
    // is for the fourth track.
    ASSERT_TRUE(PumpUntil([&] { return !IsJobRunning() && TracksIn(Own()) == 4; }, 20000));
    EXPECT_EQ(3, TracksIn(Own() + L"-bak"));
    EXPECT_TRUE(s_Boxes.empty());
    // A clean close takes both away.
    Autosave_DeleteOwnFiles();
    EXPECT_FALSE(Exists(Own()));
    EXPECT_FALSE(Exists(Own() + L"-bak"));
}

TEST_F(AutosaveTest, TheAutosaveTickWritesWhileEditsHappen)
{
    g_Prefs.autoSaveInterval = 200;
    FocusTimeline();
    // The new project starts without tracks, so autosave n must hold n of them. A file still
    // showing n - 1 is the previous autosave, and the wait goes on.
    for (int n = 1; n <= 3; ++n) {
        Edit((L"Take " + std::to_wstring(n)).c_str());
        // The periodic check of the main loop.
        ASSERT_TRUE(PumpUntil([&] {
            // The predicate runs again and again while messages are pumped, so it stands in for
            // the main loop: it queues a save when one is due, then looks at the file.
            if (Autosave_IsDue())
                Autosave_QueueSave(g_CurrentProject);
            return !IsJobRunning() && TracksIn(Own()) == n;
        }, 20000)) << "autosave " << n;
        EXPECT_EQ(g_MainFrame->timelineWindow, GetFocus()) << "the focus is given back";
    }
}

TEST_F(AutosaveTest, AnOrphanIsOfferedCopiedAsideAndOpened)
{
    const std::wstring orphan = Path(kNoSuchProcess, AUTOSAVEPATH_FILE);
    // The copy from round 0 stays in the folder, so round 1 must take the next free number instead
    // of overwriting restored work.
    for (int round = 0; round < 2; ++round) {
        CopyFileW(song_.c_str(), orphan.c_str(), FALSE);
        s_Questions.clear();
        s_Answer = IDYES;
        // 0 means that a project was restored and opened; 1, as in the declined case below, that
        // none was.
        EXPECT_EQ(0, Autosave_OfferRestore()) << round;
        ASSERT_EQ(1u, s_Questions.size());
        EXPECT_NE(std::wstring::npos, s_Questions[0].find(L"did not complete properly")) << s_Questions[0];
        const std::wstring restored = Path(round, AUTOSAVEPATH_RESTORED);
        EXPECT_TRUE(Exists(restored)) << "copied to restored number " << round;
        EXPECT_FALSE(Exists(orphan));
        EXPECT_STREQ(restored.c_str(), g_CurrentProject->szPath);
        EXPECT_EQ(2, Project_GetTracks(g_CurrentProject)->nCount);
        EXPECT_TRUE(Project_IsDirty(g_CurrentProject)) << "restored work is not saved yet";
        Project_SetDirtyFlag(g_CurrentProject, 0);   // (so that the next opening asks nothing more)
    }
    // Declined: deleted, nothing opened.
    tPROJECT* before = g_CurrentProject;
    CopyFileW(song_.c_str(), orphan.c_str(), FALSE);
    s_Answer = IDNO;
    EXPECT_EQ(1, Autosave_OfferRestore());
    EXPECT_FALSE(Exists(orphan));
    EXPECT_EQ(before, g_CurrentProject);
    // Nothing left: nothing asked.
    s_Questions.clear();
    EXPECT_EQ(1, Autosave_OfferRestore());
    EXPECT_TRUE(s_Questions.empty());
}

TEST_F(AutosaveTest, BadAutosaveFilesAreRefusedOrOfferedWithAWarningNeverLoadedHalf)
{
    const std::wstring orphan = Path(kNoSuchProcess, AUTOSAVEPATH_FILE);
    std::vector<uint8_t> whole = Bytes(song_);
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + whole.size() / 2);
    std::vector<uint8_t> garbage(3000);
    // A fixed formula gives the same bytes on each run: 13 for i = 0, then 7932 mod 256 = 252 for
    // i = 1.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 7919 + 13);
    std::vector<uint8_t> newer = whole, older = whole;
    // The two values only serve while the version the program writes lies between them.
    PatchVersion(newer, 0x60000);
    PatchVersion(older, 0x40000);
    struct {
        const char* what;
        std::vector<uint8_t> file;
        const wchar_t* said;   // in the refusal, or null when offered
    } const refused[] = {
        {"cut short", cut, L"damaged"},
        {"garbage", garbage, L"damaged"},
        {"empty", {}, L"damaged"},
        {"later version", newer, L"later version"},
    };
    // Refused files stay in the folder under rising numbers, so the four cases end up as restored
    // copies 0 to 3.
    int kept = 0;
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        WriteBytes(orphan, c.file);
        s_Questions.clear();
        tPROJECT* before = g_CurrentProject;
        EXPECT_EQ(1, Autosave_OfferRestore());
        ASSERT_EQ(1u, s_Questions.size());
        EXPECT_NE(std::wstring::npos, s_Questions[0].find(c.said)) << s_Questions[0];
        EXPECT_EQ(before, g_CurrentProject) << "nothing of it was opened";
        EXPECT_FALSE(Exists(orphan)) << "not offered again";
        const std::wstring aside = Path(kept++, AUTOSAVEPATH_RESTORED);
        EXPECT_EQ(c.file, Bytes(aside)) << "kept aside for the user";
        EXPECT_NE(std::wstring::npos, s_Questions[0].find(aside)) << "the message names where";
    }
    // Cut short with a whole backup: the backup is offered, saying so.
    WriteBytes(orphan, cut);
    WriteBytes(orphan + L"-bak", whole);
    s_Questions.clear();
    s_Answer = IDYES;
    EXPECT_EQ(0, Autosave_OfferRestore());
    ASSERT_EQ(1u, s_Questions.size());
    EXPECT_NE(std::wstring::npos, s_Questions[0].find(L"cut short")) << s_Questions[0];
    EXPECT_EQ(2, Project_GetTracks(g_CurrentProject)->nCount);
    EXPECT_FALSE(Exists(orphan));
    EXPECT_FALSE(Exists(orphan + L"-bak"));
    // Of an older version: offered with a warning.
    WriteBytes(orphan, older);
    s_Questions.clear();
    // Declining keeps this case to the wording of the question; whether the older file would load
    // is not tested.
    s_Answer = IDNO;
    EXPECT_EQ(1, Autosave_OfferRestore());
    ASSERT_EQ(1u, s_Questions.size());
    EXPECT_NE(std::wstring::npos, s_Questions[0].find(L"older version")) << s_Questions[0];
}

TEST_F(AutosaveTest, FilesOfOtherRunningInstancesAreNotOrphans)
{
    const DWORD other = kNoSuchProcess - 1;
    WriteBytes(Path(other, AUTOSAVEPATH_FILE), Bytes(song_));
    wchar_t found[MAX_PATH] = L"";
    // The list of running ids is handed in, so a live instance can be played without starting a
    // second process. Leaving the id out of the list turns the same file into an orphan.
    EXPECT_FALSE(Autosave_FindOrphan(nullptr, {GetCurrentProcessId(), other}, found, MAX_PATH));
    EXPECT_TRUE(Autosave_FindOrphan(nullptr, {GetCurrentProcessId()}, found, MAX_PATH));
    EXPECT_STREQ(Path(other, AUTOSAVEPATH_FILE).c_str(), found);
    // A file of this process's own id was left by an earlier process that had it.
    DeleteFileW(found);
    WriteBytes(Own(), Bytes(song_));
    // The own id is in the list and the file is still found, so being listed protects only the
    // files of other processes.
    EXPECT_TRUE(Autosave_FindOrphan(nullptr, {GetCurrentProcessId()}, found, MAX_PATH));
    EXPECT_STREQ(Own().c_str(), found);
    // This process is among the instances of this program.
    std::vector<DWORD> ids;
    ASSERT_EQ(NK_S_OK, Autosave_ListInstances(&ids));
    EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), GetCurrentProcessId()));
}
