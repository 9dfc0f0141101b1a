// Missing media of a project being opened, through the real dialogs: a file pointed at its new
// folder finds its neighbours there, leaving all offline opens the project with them offline, and
// a cancel abandons the open.
#include "frame_fixture.h"

#include <commctrl.h>
#include <string.h>
#include <wchar.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../media/media_fixtures.h"
#include "../persist/edl_fixture.h"
#include "../undo/undo_harness.h"
#include "include/prefs.h"
#include "include/track.h"
#include "media/media.h"
#include "model/event.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "persist/persist.h"
#include "persist/undo_buffer.h"
#include "resources/missing_media_res.h"
#include "shell/capture_app.h"
#include "shell/cmdline.h"
#include "shell/current_project.h"
#include "shell/file_commands.h"
#include "shell/missing_media.h"
#include "shell/shell.h"

namespace {

// Carries the search through the LPARAM of EnumThreadWindows: the control id goes in, the window
// comes out, and found stays null when no window matches.
struct tFIND {
    int control;
    HWND found;
};

// Returning FALSE ends the enumeration, so the first match is the one kept. A window that is still
// hidden is passed over, so a dialog counts only once it is on the screen.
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
    // 1200 tries 25 ms apart give a dialog about 30 seconds to appear. The null result after that
    // lets the user thread give up its remaining steps.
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
    // The constructor has to run on the user-interface thread: the id is taken here, before the
    // new thread starts, and is what the steps hand to WaitForDialog.
    explicit CUser(std::function<void(DWORD)> steps) : m_ui(GetCurrentThreadId())
    {
        m_thread = std::thread([this, steps] { steps(m_ui); });
    }
    // Joining makes the end of the enclosing block a meeting point. The tests keep the CUser in an
    // inner block, so the locals its steps capture by reference are final when they are checked
    // and still exist while the steps run.
    ~CUser() { m_thread.join(); }

private:
    DWORD m_ui;
    std::thread m_thread;
};

void Choose(HWND dialog, int option)
{
    // The click is sent, so the option is set before OK arrives. OK is posted, because a sent one
    // would hold this thread until its handler returned, and the handler may open the very dialog
    // this thread has to answer next.
    SendMessageW(GetDlgItem(dialog, option), BM_CLICK, 0, 0);
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

// Answers the Open dialog with a path.
bool AnswerOpenDialog(DWORD thread, const std::wstring& path)
{
    HWND dialog = nullptr;
    // The second id is tried only after the whole wait for the first has run out.
    for (int id : {1148, 1152}) {
        dialog = WaitForDialog(thread, id);
        if (dialog)
            break;
    }
    if (!dialog)
        return false;
    // The dialog was found by one of the two ids, so one of these lookups gives the control.
    HWND name = GetDlgItem(dialog, 1148);
    if (!name)
        name = GetDlgItem(dialog, 1152);
    // WM_SETTEXT is sent, not posted, so that the path's buffer is still there when the control
    // copies it.
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    return true;
}

// Saves a project of one audio track with two events, then moves their files from "old" to "new",
// so that opening song.tov finds both missing. An empty project, first_, is current meanwhile,
// which shows whether an open replaced it.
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
        // The files still lie in "old" here, so they open normally and the project is saved with
        // those paths. The events do not touch: a.wav runs from 0 to 1000000, b.wav from 2000000
        // to 3000000.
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
        // The project goes first, which leaves its media unused, then the application's pool lets
        // them go. Media still held open could make Windows refuse to rename the folder below.
        Project_Destroy(p);
        MediaPool_RemoveUnused(MediaPool_GetAppPool());
        // The media folder moved away from where the project says.
        ASSERT_TRUE(MoveFileW((dir_ + L"\\old").c_str(), (dir_ + L"\\new").c_str()));
        first_ = Project_Create();
        App_SetCurrentProject(first_);
    }
    void TearDown() override
    {
        // Destroys whichever project is current now: first_ if the open was abandoned, otherwise
        // the opened one. The global is cleared first so that nothing reaches the project through
        // it while it is being destroyed.
        tPROJECT* current = g_CurrentProject;
        App_SetCurrentProject(nullptr);
        if (current)
            Project_Destroy(current);
        RemoveLeftovers();
        FrameTest::TearDown();
    }
    void RemoveLeftovers()
    {
        // The files go before their folders, and the subfolders before dir_, because
        // RemoveDirectoryW takes only empty folders. A name that does not exist just fails to
        // delete, so this can run before the folder is made. A test that writes any other file
        // here must delete it itself.
        for (const wchar_t* name : {L"\\new\\a.wav", L"\\new\\b.wav", L"\\old\\a.wav", L"\\old\\b.wav", L"\\song.tov",
                                    L"\\image.tov", L"\\new\\a.wav.nkk", L"\\new\\b.wav.nkk", L"\\old\\a.wav.nkk",
                                    L"\\old\\b.wav.nkk"})
            DeleteFileW((dir_ + name).c_str());
        RemoveDirectoryW((dir_ + L"\\new").c_str());
        RemoveDirectoryW((dir_ + L"\\old").c_str());
        RemoveDirectoryW(dir_.c_str());
    }

    // The path each take of the opened project plays.
    std::vector<std::wstring> TakePaths()
    {
        // Reads the first track only, in event order, so a.wav's path comes before b.wav's. It
        // needs a current project with a track, and a take with media on each event.
        std::vector<std::wstring> out;
        tTRACK* track = static_cast<tTRACK**>(g_CurrentProject->pTracks->pItems)[0];
        for (int32_t i = 0; i < track->pEvents->nCount; ++i)
            out.push_back(static_cast<tEVENT**>(track->pEvents->pItems)[i]->pActiveTake->pMedia->szPath);
        return out;
    }

    std::wstring dir_, song_;
    // The project that is current before the open. Tests set it to null once an open has replaced
    // it, so that the old pointer is not used again.
    tPROJECT* first_ = nullptr;
};

TEST_F(MissingMedia, AFileFoundInItsNewFolderOffersItsNeighboursThere)
{
    // Set only after the last dialog was answered, which tells a dialog that never came from a
    // wrong result of the open.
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
        // The dialogs run inside this call, so the user thread must already be waiting when it
        // starts.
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
    // The new path has to replace the old one in the pool: a lookup of the old path must fail, not
    // find a second entry.
    tMEDIA* old = nullptr;
    EXPECT_TRUE(NK_FAILED(MediaPool_Find(&g_CurrentProject->mediaPool, (dir_ + L"\\old\\a.wav").c_str(), &old)));
}

// Waits until the search has ended with at least one row.
bool WaitForSearchResults(HWND search)
{
    for (int i = 0; i < 800; ++i) {
        HWND list = GetDlgItem(search, IDC_MS_RESULTS);
        // A row alone is not enough, as rows may arrive while the search is still running. The
        // Search Now button being enabled is taken as the sign that it has ended. A search that
        // finds nothing uses up the 800 tries, about 20 seconds, and gives false.
        if (list && ListView_GetItemCount(list) > 0 && IsWindowEnabled(GetDlgItem(search, IDC_MS_SEARCHNOW)))
            return true;
        Sleep(25);
    }
    return false;
}

TEST_F(MissingMedia, TheSearchFindsAMovedFileAndEachReplacementIsOneUndoStep)
{
    // What an undone replacement must save as: the project with its files left offline.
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
    const std::wstring image = dir_ + L"\\image.tov";
    // Kept to compare with the project after both replacements are undone.
    const std::vector<uint8_t> offline = undotest::SavedImage(g_CurrentProject, image);

    std::atomic<bool> played{false};
    {
        CUser user([&](DWORD ui) {
            HWND missing = WaitForDialog(ui, IDC_MM_PATH);
            if (!missing)
                return;
            Choose(missing, IDC_MM_SEARCH);
            HWND search = WaitForDialog(ui, IDC_MS_LOOKIN);
            if (!search)
                return;
            // The project's folder is offered to look in: the moved folder lies below it.
            HWND lookIn = GetDlgItem(search, IDC_MS_LOOKIN);
            // Starting at -1 searches the list from its top for the whole string. A failure is
            // negative and ends the steps, leaving played false for the assertion below.
            const LRESULT at =
                SendMessageW(lookIn, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(dir_.c_str()));
            if (at < 0)
                return;
            // CB_SETCURSEL sends the dialog no selection notice, so the search has to read the
            // folder from the combo box when the button is clicked.
            SendMessageW(lookIn, CB_SETCURSEL, at, 0);
            SendMessageW(GetDlgItem(search, IDC_MS_SEARCHNOW), BM_CLICK, 0, 0);
            if (!WaitForSearchResults(search))
                return;
            // This thread picks no row, so the dialog's own state decides which file is taken. The
            // only a.wav below dir_ is the one in "new".
            PostMessageW(search, WM_COMMAND, IDOK, 0);
            // The second file is offered where the first was found.
            HWND found = WaitForDialog(ui, IDC_MF_TEXT);
            if (!found)
                return;
            PostMessageW(found, WM_COMMAND, IDYES, 0);
            played = true;
        });
        hr = Cmd_OpenProjectPath(song_.c_str());
    }
    ASSERT_TRUE(played);
    ASSERT_EQ(NK_S_OK, hr);
    tPROJECT* p = g_CurrentProject;
    std::vector<std::wstring> moved = {dir_ + L"\\new\\a.wav", dir_ + L"\\new\\b.wav"};
    EXPECT_EQ(moved, TakePaths());
    tUNDOBUFFER* undo = Project_GetUndoManager(p);
    // One record comes from the file found by the search and one from its neighbour accepted with
    // Yes.
    ASSERT_EQ(2u, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(undo))) << "one step for each replaced file";
    int32_t kind = 0;
    UndoStack_GetTopEditKind(UndoBuffer_GetUndoStack(undo), &kind);
    EXPECT_EQ(EDITKIND_REPLACEMEDIA, kind);
    const std::vector<uint8_t> replaced = undotest::SavedImage(p, image);

    // Both steps are undone in one run, and the redo below brings both back in the same way.
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(p, UNDOCMD_UNDO, 2, nullptr, nullptr, nullptr, nullptr));
    std::vector<std::wstring> original = {dir_ + L"\\old\\a.wav", dir_ + L"\\old\\b.wav"};
    EXPECT_EQ(original, TakePaths());
    // The comparison sits inside EXPECT_TRUE so that a failure does not print both byte images.
    EXPECT_TRUE(offline == undotest::SavedImage(p, image)) << "undone as the file was read";
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(p, UNDOCMD_REDO, 2, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(moved, TakePaths());
    EXPECT_TRUE(replaced == undotest::SavedImage(p, image)) << "redone as it was";
}

TEST_F(MissingMedia, TheSearchWalksFoldersNearestFirstAndStops)
{
    CreateDirectoryW((dir_ + L"\\deep").c_str(), nullptr);
    CreateDirectoryW((dir_ + L"\\deep\\er").c_str(), nullptr);
    // One byte is enough, since the walk matches names and does not need playable media.
    fixtures::WriteBytes(dir_ + L"\\deep\\er\\A.WAV", {1});
    std::vector<std::wstring> found;
    int visited = 0;
    MediaSearch_Walk(dir_.c_str(), L"a.wav", nullptr,
                     [&](const wchar_t* folder, const WIN32_FIND_DATAW& data) {
                         // The name is appended without a separator, so the folder handed to the
                         // callback must end in a backslash.
                         found.push_back(std::wstring(folder) + data.cFileName);
                     },
                     [&](const wchar_t*) { ++visited; });
    // The order proves a walk level by level: "new" is one level down and "deep\er" two. Going to
    // the bottom of each folder in name order would enter "deep" before "new" and report A.WAV
    // first.
    std::vector<std::wstring> expected = {dir_ + L"\\new\\a.wav", dir_ + L"\\deep\\er\\A.WAV"};
    EXPECT_EQ(expected, found) << "the nearer file first, names in any case";
    // The four folders are dir_ itself, "new", "deep" and "deep\er".
    EXPECT_EQ(4, visited);
    // A stop set before the walk searches nothing.
    std::atomic<int> stop{1};
    found.clear();
    MediaSearch_Walk(dir_.c_str(), L"a.wav", &stop,
                     [&](const wchar_t* folder, const WIN32_FIND_DATAW&) { found.push_back(folder); }, nullptr);
    EXPECT_TRUE(found.empty());
    // RemoveLeftovers does not know these names, and dir_ could not be removed while "deep" is in
    // it.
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
        // Both flags are required: the file is offline, and it was left so by the user's choice.
        EXPECT_TRUE(m->dwFlags & MEDIAF_OFFLINE);
        EXPECT_TRUE(m->dwFlags & MEDIAF_LEFTOFFLINE);
    }
    // Leaving files offline changes no path, so the project still equals its file, unlike after a
    // replacement.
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
    // The project that was current before must stay current when the open is abandoned.
    EXPECT_EQ(first_, g_CurrentProject);
    // The cancel must not leave the frame's cover window behind.
    EXPECT_EQ(nullptr, g_MainFrame->coverWindow);
}

TEST_F(MissingMedia, ARunWithoutAWindowRefusesTheOpenAndNamesTheFiles)
{
    // No user thread is started here, so a dialog would wait with nobody to answer it. The open
    // has to fail by itself. The flag is cleared straight after the call so that the teardown runs
    // without it.
    g_AppFlags |= APPF_NOWINDOW;
    NKRESULT hr = Cmd_OpenProjectPath(song_.c_str());
    g_AppFlags &= ~APPF_NOWINDOW;
    EXPECT_EQ(NK_E_FAIL, hr);
    EXPECT_EQ(first_, g_CurrentProject);
}

// The capture program named in the preferences, put back after each test.
class CaptureAppLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        wcscpy(savedApp_, g_Prefs.videoCaptureApp);
        savedKind_ = g_Prefs.captureAppKind;
        wcscpy(g_Prefs.videoCaptureApp, L"C:\\Program Files\\Capture\\Klipra50.EXE");
        g_Prefs.captureAppKind = PREFS_APP_COMPANION;
        wcscpy(media_.szPath, L"C:\\Tapes\\Shot 1.avi");
        // Points into the fixture's own buffer, so copies of media_ share the name and none of
        // them owns it.
        media_.pszTapeName = tape_;
        media_.nVMaj = 3;
        media_.tFileTimecodeIn = 36000000;
        media_.tFileTimecodeOut = 96000000;
        media_.nMediaId = 17;
    }
    void TearDown() override
    {
        wcscpy(g_Prefs.videoCaptureApp, savedApp_);
        g_Prefs.captureAppKind = savedKind_;
    }
    wchar_t savedApp_[260] = L"";
    int32_t savedKind_ = 0;
    wchar_t tape_[32] = L"Tape 4";
    tMEDIA media_ = {};
};

TEST_F(CaptureAppLines, RecaptureIsOfferedForATapedAviOfTheCompanionProgramOnly)
{
    // The unchanged media must pass first. Each case below then breaks a single condition, so a
    // refusal can be put down to that condition.
    EXPECT_TRUE(CaptureApp_CanRecapture(&media_));
    struct tCASE {
        const char* what;
        std::function<void(tMEDIA&)> change;
    } cases[] = {
        {"another capture program", [](tMEDIA&) { g_Prefs.captureAppKind = PREFS_APP_OTHER; }},
        {"no capture program", [](tMEDIA&) { g_Prefs.videoCaptureApp[0] = 0; }},
        {"not an AVI", [](tMEDIA& m) { wcscpy(m.szPath, L"C:\\Tapes\\Shot 1.wav"); }},
        {"no tape name", [](tMEDIA& m) { m.pszTapeName = nullptr; }},
        {"capture data of version 2", [](tMEDIA& m) { m.nVMaj = 2; }},
    };
    for (const tCASE& c : cases) {
        SetUp();
        tMEDIA m = media_;
        c.change(m);
        EXPECT_FALSE(CaptureApp_CanRecapture(&m)) << c.what;
    }
}

TEST_F(CaptureAppLines, TheCommandFileNamesTheTapeAndRangeAndTheProgramIsQuoted)
{
    wchar_t line[1024];
    // The length is the out point less the in point: 96000000 - 36000000 = 60000000. The line ends
    // in a space, so the line of another media can follow it directly.
    CaptureApp_FormatRecaptureLine(&media_, line, 1024);
    EXPECT_STREQ(L"/CAPTURE \"C:\\Tapes\\Shot 1.avi\" /CAPTURETAPENAME \"Tape 4\" /CAPTURESTART \"36000000\" "
                 L"/CAPTURELENGTH \"60000000\" /CAPTUREID \"17\" ",
                 line);
    // The window handle is written as bare hexadecimal, 0x1a2b as 1a2b, and the program's path is
    // quoted because it contains spaces.
    CaptureApp_FormatRunLine(reinterpret_cast<HWND>(0x1a2b), L"C:\\temp\\cmd1.tmp", line, 1024);
    EXPECT_STREQ(L"\"C:\\Program Files\\Capture\\Klipra50.EXE\" /NOLOGO /NotifyWindow:1a2b @C:\\temp\\cmd1.tmp /CLEANUP",
                 line);

    // The command file holds the lines of every media written to it, in UTF-16 without a mark.
    wchar_t name[MAX_PATH];
    HANDLE file = CaptureApp_CreateCommandFile(name, MAX_PATH);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    EXPECT_TRUE(CaptureApp_WriteRecaptureLine(file, &media_));
    tMEDIA wav = media_;
    wcscpy(wav.szPath, L"C:\\Tapes\\Shot 1.wav");
    // A refused media must write nothing. The size check below would notice, since it allows for
    // exactly one line.
    EXPECT_FALSE(CaptureApp_WriteRecaptureLine(file, &wav));
    CloseHandle(file);
    std::vector<uint8_t> bytes = fixtures::ReadBytes(name);
    DeleteFileW(name);
    // The buffer was overwritten by the run line, so the expected text is made again. The sizes
    // must agree without a terminating null.
    CaptureApp_FormatRecaptureLine(&media_, line, 1024);
    ASSERT_EQ(wcslen(line) * sizeof(wchar_t), bytes.size());
    EXPECT_EQ(0, memcmp(line, bytes.data(), bytes.size()));
}

} // namespace

namespace {

// An EDL of the program's own text naming the moved files where they were, and its lines.
std::wstring EdlOf(const std::wstring& dir, const std::vector<std::wstring>& lines)
{
    // The header comes first, then each line with its own line end. RemoveLeftovers does not know
    // list.txt, so the caller deletes it, or dir_ could not be removed.
    std::wstring text = edltest::kEdlHeader;
    for (const std::wstring& l : lines)
        text += l + L"\r\n";
    const std::wstring path = dir + L"\\list.txt";
    edltest::WriteText(path, text);
    return path;
}

// Every event of the project.
int32_t EventCount(tPROJECT* p)
{
    int32_t n = 0;
    // A project without a track list counts as having no events.
    for (int32_t t = 0; p->pTracks && t < p->pTracks->nCount; ++t)
        n += Track_GetEventCount(static_cast<tTRACK**>(p->pTracks->pItems)[t]);
    return n;
}

} // namespace

TEST_F(MissingMedia, CancellingTheMissingMediaOfAnEdlLeavesTheProjectAsItWas)
{
    const std::wstring list = EdlOf(dir_, {edltest::EdlLine(1, 0, L"0.0000", L"100.0000", L"AUDIO", dir_ + L"\\old\\a.wav"),
                                           edltest::EdlLine(2, 0, L"200.0000", L"100.0000", L"AUDIO", dir_ + L"\\old\\b.wav")});
    // Opened as File > Open and a drop open it, and named on the command line.
    for (int way = 0; way < 2; ++way) {
        // Both rounds use the same first_, so the second also depends on the first having left
        // nothing behind.
        SCOPED_TRACE(way == 0 ? "File > Open" : "the command line");
        s_Boxes.clear();
        bool asked = false;
        {
            CUser user([&](DWORD ui) {
                if (HWND missing = WaitForDialog(ui, IDC_MM_PATH)) {
                    // Only one dialog is answered although two files are missing: the first cancel
                    // has to end the whole import, or the call would wait on a second dialog.
                    asked = true;
                    PostMessageW(missing, WM_COMMAND, IDCANCEL, 0);
                }
            });
            if (way == 0) {
                // A cancel must come back from Cmd_ReportFailure as a success and without a box,
                // because the user already knows of it.
                EXPECT_TRUE(NK_SUCCEEDED(Cmd_ReportFailure(Cmd_OpenPath(list.c_str()), FILECTX_OPEN, list.c_str())));
            } else {
                // The program's name leads the line, as in a real command line, and the list's
                // path is quoted as one argument. The null below takes the replacement line away
                // again.
                const std::wstring line = L"tovin.exe \"" + list + L"\"";
                CmdLine_SetProcessCommandLine(line.c_str());
                App_RunStartupCommandLine(g_MainFrame);
                CmdLine_SetProcessCommandLine(nullptr);
            }
        }
        EXPECT_TRUE(asked);
        // Gives late boxes and pending changes the chance to show up before the checks.
        Pump();
        App_FlushChangesForced();
        for (const tBOXRECORD& b : s_Boxes)
            ADD_FAILURE() << "a box was shown: 0x" << std::hex << static_cast<uint32_t>(b.result);
        EXPECT_EQ(first_, g_CurrentProject);
        EXPECT_EQ(0, first_->pTracks ? first_->pTracks->nCount : 0) << "no tracks stay";
        EXPECT_EQ(0, EventCount(first_));
        EXPECT_FALSE(Project_IsDirty(first_)) << "closing asks nothing";
        EXPECT_EQ(0u, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(first_))));
        // Media that nothing uses may still sit in the pool after the cancel, so they are dropped
        // before the lookup. A media still found then is held by something the import left behind.
        MediaPool_RemoveUnused(&first_->mediaPool);
        tMEDIA* kept = nullptr;
        (void)MediaPool_Find(&first_->mediaPool, (dir_ + L"\\old\\a.wav").c_str(), &kept);
        EXPECT_EQ(nullptr, kept) << "the pool as it was";
    }
    DeleteFileW(list.c_str());
}

TEST_F(MissingMedia, LeavingTheMediaOfAnEdlOfflineKeepsItsEventsAsOneStep)
{
    const std::wstring list = EdlOf(dir_, {edltest::EdlLine(1, 0, L"0.0000", L"100.0000", L"AUDIO", dir_ + L"\\old\\a.wav")});
    {
        CUser user([&](DWORD ui) {
            if (HWND missing = WaitForDialog(ui, IDC_MM_PATH))
                Choose(missing, IDC_MM_IGNOREALL);
        });
        EXPECT_TRUE(NK_SUCCEEDED(Cmd_ReportFailure(Cmd_OpenPath(list.c_str()), FILECTX_OPEN, list.c_str())));
    }
    DeleteFileW(list.c_str());
    // Unlike a project file, the list is read into the current project, so first_ stays in use and
    // receives the event.
    EXPECT_EQ(1, EventCount(first_));
    EXPECT_TRUE(Project_IsDirty(first_));
    tUNDOSTACK* undo = UndoBuffer_GetUndoStack(Project_GetUndoManager(first_));
    // The whole import has to be a single undo record.
    ASSERT_EQ(1u, UndoStack_GetRecordCount(undo));
    int32_t kind = 0;
    UndoStack_GetTopEditKind(undo, &kind);
    EXPECT_EQ(EDITKIND_IMPORTEDL, kind);
}

TEST_F(MissingMedia, AnEdlOfOnlyBadLinesTellsThemAndLeavesTheProjectUnchanged)
{
    const std::wstring list = EdlOf(dir_, {L"7; this is no event line"});
    // No media is named, so no dialog is expected and no user thread is needed. The bad line is
    // told through a box whose code is a success code, so the result still counts as succeeded.
    NKRESULT hr = Cmd_ReportFailure(Cmd_OpenPath(list.c_str()), FILECTX_OPEN, list.c_str());
    DeleteFileW(list.c_str());
    EXPECT_TRUE(NK_SUCCEEDED(hr));
    Pump();
    App_FlushChangesForced();
    // Asserted, not just expected, because the next line reads the first box.
    ASSERT_EQ(1u, s_Boxes.size()) << "the bad line is told";
    EXPECT_EQ(NK_S_EDLLINES, s_Boxes[0].result);
    EXPECT_EQ(first_, g_CurrentProject);
    EXPECT_EQ(0, EventCount(first_));
    EXPECT_FALSE(Project_IsDirty(first_)) << "nothing was read: closing asks nothing";
    EXPECT_EQ(0u, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(first_))));
}
