// Zip archives opened as the user opens files. tests/open/zip_files.sh has these tests write a
// project first (stage "sources"), zips it with the system's zip tool in the forms users meet, then
// runs them again on the archives (stage "open", folder in TOVIN_ZIP_DIR): the chosen folder gets
// the members, equal to what was zipped, and the project inside opens; an existing file is
// replaced only when the user says Yes; damaged, encrypted and climbing archives are refused in
// one box, leaving what the user had. Without the folder these tests are skipped.
#include "../frame/frame_fixture.h"

#include <commctrl.h>
#include <wchar.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../media/media_fixtures.h"
#include "../thread_dialog.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/track.h"
#include "nkerror.h"
#include "nkzip.h"
#include "persist/persist.h"
#include "shell/current_project.h"
#include "shell/file_commands.h"
#include "shell/frame_drop.h"
#include "shell/open_list_kinds.h"

namespace {

// A variable that is not set gives an empty string, which SetUp takes as "no archives, skip".
std::wstring Env(const wchar_t* name)
{
    wchar_t value[MAX_PATH] = L"";
    GetEnvironmentVariableW(name, value, MAX_PATH);
    return value;
}

// What the archives hold, as the script zipped it from the sources folder.
const wchar_t* const kMembers[] = {L"show.tov", L"media\\tone.wav", L"media\\noise.bin", L"media\\lines.txt",
                                   L"notes.txt"};

// The folder chooser answered once it shows: what it showed, then Cancel, or OK once the folder it
// was opened at is the one selected (the tree may fill after it shows; given up after a while).
struct {
    // The button the test wants pressed. OpenCopy resets the whole struct before each run, so
    // shown and prompt speak of the last archive only.
    int button = IDOK;
    std::wstring leaf;     // the name of the folder that must be selected before OK
    // Counts the timer calls that found the chooser open but the wrong folder selected.
    int ticks = 0;
    bool shown = false;
    std::wstring prompt;
} s_Chooser;

// Stops the enumeration at the first tree view by returning FALSE, leaving its handle in the
// variable param points to.
BOOL CALLBACK FindTree(HWND child, LPARAM param)
{
    wchar_t name[32] = L"";
    GetClassNameW(child, name, 32);
    if (wcscmp(name, WC_TREEVIEWW) != 0)
        return TRUE;
    *reinterpret_cast<HWND*>(param) = child;
    return FALSE;
}

// The text of the selected tree item. With no tree or no selection yet it is empty, so a caller
// comparing it with a folder name simply sees no match and can try again.
std::wstring SelectedFolder(HWND dlg)
{
    HWND tree = nullptr;
    EnumChildWindows(dlg, FindTree, reinterpret_cast<LPARAM>(&tree));
    const HTREEITEM item = tree ? TreeView_GetSelection(tree) : nullptr;
    wchar_t text[MAX_PATH] = L"";
    TVITEMW tv = {};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = MAX_PATH;
    if (item)
        TreeView_GetItem(tree, &tv);
    return text;
}

// Goes through all the children, since the prompt's place among them is not known, and keeps the
// whole text so a test can compare it word for word.
BOOL CALLBACK FindPrompt(HWND child, LPARAM)
{
    wchar_t text[300] = L"";
    GetWindowTextW(child, text, 300);
    if (wcsstr(text, L"Select destination directory:"))
        s_Chooser.prompt = text;
    return TRUE;
}

// Runs from the message loop of the chooser while OpenCopy is blocked inside the drop. Until a
// dialog is up it returns and the timer calls again.
void CALLBACK AnswerChooser(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dlg = testdlg::FindThreadDialog(nullptr);
    if (!dlg)
        return;
    s_Chooser.shown = true;
    // Only OK has to wait for the tree; Cancel is answered at once. At 30 ms a tick, 300 ticks
    // give the tree about nine seconds to select the folder.
    if (s_Chooser.button == IDOK && SelectedFolder(dlg) != s_Chooser.leaf && ++s_Chooser.ticks < 300)
        return;
    // Stopped before the answer is posted, so a later tick cannot answer some other dialog that
    // follows.
    KillTimer(nullptr, id);
    if (s_Chooser.button == IDOK && SelectedFolder(dlg) != s_Chooser.leaf)
        ADD_FAILURE() << "the chooser shows " << testing::PrintToString(SelectedFolder(dlg)) << ", not "
                      << testing::PrintToString(s_Chooser.leaf);
    EnumChildWindows(dlg, FindPrompt, 0);
    // A wrong folder is answered with Cancel whatever the test asked for, so nothing is extracted
    // outside the test's folder. The message is posted, so this callback returns before the dialog
    // acts on it.
    PostMessageW(dlg, WM_COMMAND, SelectedFolder(dlg) == s_Chooser.leaf ? s_Chooser.button : IDCANCEL, 0);
}

// Each test works on copies in its own temporary folder; the folder from TOVIN_ZIP_DIR holds the
// archives and, under src, the files they were made from.
class ZipFiles : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // Done before the skip below, as TearDown also runs for a skipped test and calls
        // OleUninitialize.
        OleInitialize(nullptr);
        archives_ = Env(L"TOVIN_ZIP_DIR");
        if (archives_.empty())
            GTEST_SKIP() << "TOVIN_ZIP_DIR names no folder (tests/open/zip_files.sh sets it)";
        stage_ = Env(L"TOVIN_ZIP_STAGE");
        // The project the user has open before the archive is dropped. Cancelling must leave
        // exactly this one current.
        first_ = Project_Create();
        ASSERT_NE(nullptr, first_);
        App_SetCurrentProject(first_);
        NkErrorHandler_DetailsInit();
    }
    void TearDown() override
    {
        // Destroys whichever project is current, as opening an archive may have put another in the
        // place of first_. The global is cleared first, so it does not point at a project being
        // destroyed.
        tPROJECT* current = g_CurrentProject;
        App_SetCurrentProject(nullptr);
        if (current)
            Project_Destroy(current);
        OleUninitialize();
        FrameTest::TearDown();
    }
    bool Stage(const wchar_t* wanted) const { return stage_ == wanted; }
    std::wstring Archive(const wchar_t* name) const { return archives_ + L"\\" + name; }
    std::wstring Source(const wchar_t* member) const { return archives_ + L"\\src\\" + member; }
    // The archive copied into a folder of its own and dropped on the frame, the chooser answered
    // with button (it offers the archive's folder). The drop's result: 1 when a failure was told.
    NKRESULT OpenCopy(const wchar_t* name, int button = IDOK)
    {
        // The copy lies in the root of dir_, so the archive's own folder, which the chooser
        // offers, is the folder the tests look in afterwards.
        copy_ = dir_.Path(name);
        EXPECT_TRUE(CopyFileW(Archive(name).c_str(), copy_.c_str(), FALSE));
        s_Chooser = {};
        s_Chooser.button = button;
        // The tree shows names and not paths, so only the last part is kept: C:\Temp\zip12 gives
        // zip12.
        s_Chooser.leaf = dir_.Root().substr(dir_.Root().find_last_of(L'\\') + 1);
        // The drop does not return while the chooser is open, so the answer has to be arranged
        // beforehand by a timer.
        const UINT_PTR timer = SetTimer(nullptr, 0, 30, AnswerChooser);
        tNKLIST* list = nullptr;
        NKRESULT hr = Cmd_AddToOpenList(&list, copy_.c_str());
        // Goes the way of a real drop: the frame must first accept the list on entering, and a
        // list it turns away counts as NK_E_FAIL.
        if (NK_SUCCEEDED(hr))
            hr = DropSite_DragEnter(g_MainFrame, list, -1) ? DropSite_Drop(g_MainFrame, list, -1, -1, 0) : NK_E_FAIL;
        OpenList_Destroy(list);
        // Needed for runs in which no chooser appears, where the callback never stops the timer
        // itself.
        KillTimer(nullptr, timer);
        Pump();
        return hr;
    }
    std::wstring Extracted(const wchar_t* member) const { return dir_.Root() + L"\\" + member; }
    static bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
    static bool OpenedHere(const std::wstring& path)
    {
        // Compares the path of the current project, ignoring case. No current project counts as
        // not opened.
        return g_CurrentProject && _wcsicmp(g_CurrentProject->szPath, path.c_str()) == 0;
    }

    fixtures::TempDir dir_;
    std::wstring archives_, stage_, copy_;
    tPROJECT* first_ = nullptr;
};

// Writes show.tov and tone.wav below src. The track is named "Unpacked" so that the later stage
// can tell that the project's contents came through, not just its path.
TEST_F(ZipFiles, TheSourcesAreAProjectAndItsMediaForTheZipTool)
{
    if (!Stage(L"sources"))
        GTEST_SKIP() << "written before the archives are made";
    CreateDirectoryW((archives_ + L"\\src").c_str(), nullptr);
    CreateDirectoryW(Source(L"media").c_str(), nullptr);
    tPROJECT* p = Project_Create();
    ASSERT_NE(nullptr, p);
    tTRACK* track = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&track, p, TRACKTYPE_AUDIO, -1, L"Unpacked"));
    ASSERT_EQ(NK_S_OK, Project_WriteFile(p, Source(L"show.tov").c_str()));
    Project_Destroy(p);
    fixtures::WavSpec wave;
    wave.frames = 44100;
    fixtures::WriteWav(Source(L"media\\tone.wav"), wave);
}

// Runs the same check on a compressed and an uncompressed archive, as the two take different ways
// through the extraction.
TEST_F(ZipFiles, AnArchiveOpensItsProjectFromTheFolderTheUserChooses)
{
    if (!Stage(L"open"))
        GTEST_SKIP();
    for (const wchar_t* name : {L"deflated.zip", L"stored.zip"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        // Both archives are unpacked in one folder. Members left by the first would bring up
        // overwrite questions for the second, and the test expects none.
        for (const wchar_t* m : kMembers)
            DeleteFileW(Extracted(m).c_str());
        ASSERT_EQ(NK_S_OK, OpenCopy(name));
        EXPECT_TRUE(s_Chooser.shown);
        EXPECT_EQ(L"You have chosen an archive file to open.\nSelect destination directory:", s_Chooser.prompt);
        for (const wchar_t* m : kMembers) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(m)));
            const std::vector<uint8_t> zipped = fixtures::ReadBytes(Source(m));
            // Two empty results would compare equal, so the source must have contents for the
            // comparison to prove anything.
            ASSERT_FALSE(zipped.empty());
            EXPECT_TRUE(zipped == fixtures::ReadBytes(Extracted(m))) << "the member as it was zipped";
        }
        ASSERT_TRUE(OpenedHere(Extracted(L"show.tov"))) << "the project inside is the current one";
        tNKLIST* tracks = Project_GetTracks(g_CurrentProject);
        ASSERT_TRUE(tracks && tracks->nCount == 1);
        EXPECT_STREQ(L"Unpacked", static_cast<tTRACK**>(tracks->pItems)[0]->pszName);
        EXPECT_TRUE(s_Boxes.empty());
        EXPECT_TRUE(s_Questions.empty());
    }
}

// Three runs on one folder: notes.txt alone exists, then all members exist and are kept, then all
// are replaced. Each run clears the questions first, so the counts are per run.
TEST_F(ZipFiles, AnExistingFileIsReplacedOnlyWhenTheUserSaysYes)
{
    if (!Stage(L"open"))
        GTEST_SKIP();
    const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
    fixtures::WriteBytes(Extracted(L"notes.txt"), mine);
    s_Answer = IDNO;
    ASSERT_EQ(NK_S_OK, OpenCopy(L"deflated.zip"));
    // Only notes.txt is in the way in this run, so the other four members are written without a
    // question.
    ASSERT_EQ(1u, s_Questions.size());
    EXPECT_EQ(L"notes.txt already exists.\nDo you want to overwrite?", s_Questions[0]);
    EXPECT_TRUE(mine == fixtures::ReadBytes(Extracted(L"notes.txt"))) << "No keeps the user's file";
    EXPECT_TRUE(fixtures::ReadBytes(Source(L"show.tov")) == fixtures::ReadBytes(Extracted(L"show.tov")));
    // The second time every member exists: a kept project is still opened.
    s_Questions.clear();
    s_Answer = IDNO;
    ASSERT_EQ(NK_S_OK, OpenCopy(L"deflated.zip"));
    // The first run left all five members of kMembers in the folder.
    EXPECT_EQ(5u, s_Questions.size()) << "one question a member";
    EXPECT_TRUE(OpenedHere(Extracted(L"show.tov")));
    EXPECT_TRUE(mine == fixtures::ReadBytes(Extracted(L"notes.txt")));
    s_Questions.clear();
    s_Answer = IDYES;
    ASSERT_EQ(NK_S_OK, OpenCopy(L"deflated.zip"));
    EXPECT_EQ(5u, s_Questions.size());
    EXPECT_TRUE(fixtures::ReadBytes(Source(L"notes.txt")) == fixtures::ReadBytes(Extracted(L"notes.txt")))
        << "Yes replaces it";
    EXPECT_TRUE(s_Boxes.empty());
}

// With APPF_EXIT set neither the chooser nor a question may appear, since nobody would answer
// them. The archive's own folder is used and existing files stay.
TEST_F(ZipFiles, ARunNobodyAttendsExtractsBesideTheArchiveAndKeepsWhatIsThere)
{
    if (!Stage(L"open"))
        GTEST_SKIP();
    const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
    fixtures::WriteBytes(Extracted(L"notes.txt"), mine);
    g_AppFlags |= APPF_EXIT;
    // Yes would replace notes.txt if the question were asked after all, so the kept file shows
    // that it was not.
    s_Answer = IDYES;
    const NKRESULT hr = OpenCopy(L"deflated.zip");
    // Cleared before the first assertion, which may leave the test early, so the flag does not
    // reach later tests.
    g_AppFlags &= ~APPF_EXIT;
    ASSERT_EQ(NK_S_OK, hr);
    EXPECT_FALSE(s_Chooser.shown);
    EXPECT_TRUE(s_Questions.empty());
    EXPECT_TRUE(mine == fixtures::ReadBytes(Extracted(L"notes.txt")));
    EXPECT_TRUE(fixtures::ReadBytes(Source(L"media\\lines.txt")) == fixtures::ReadBytes(Extracted(L"media\\lines.txt")));
    EXPECT_TRUE(OpenedHere(Extracted(L"show.tov")));
}

// Cancel is the user's choice and not a failure: the result is NK_S_OK, no box is shown and the
// project stays.
TEST_F(ZipFiles, CancellingTheFolderExtractsNothing)
{
    if (!Stage(L"open"))
        GTEST_SKIP();
    EXPECT_EQ(NK_S_OK, OpenCopy(L"deflated.zip", IDCANCEL));
    EXPECT_TRUE(s_Chooser.shown);
    for (const wchar_t* m : kMembers)
        EXPECT_FALSE(Exists(Extracted(m))) << testing::PrintToString(std::wstring(m));
    EXPECT_EQ(first_, g_CurrentProject);
    EXPECT_TRUE(s_Boxes.empty());
}

TEST_F(ZipFiles, ArchivesThatCannotBeExtractedSafelyAreRefusedInOneBox)
{
    if (!Stage(L"open"))
        GTEST_SKIP();
    struct tCASE {
        const wchar_t* name;
        NKRESULT result;
        bool asked;   // the folder was asked for: the archive's trouble shows only on extracting
    };
    // The first three are refused before a folder is asked for. A member whose contents do not
    // match its checksum is found out only by extracting it, so the chooser has been answered by
    // then.
    const tCASE cases[] = {
        {L"climbing.zip", NKZIP_E_UNSAFENAME, false},
        {L"encrypted.zip", NKZIP_E_ENCRYPTED, false},
        {L"cut.zip", NKZIP_E_DAMAGED, false},
        {L"damaged.zip", NKZIP_E_CRC, true},
    };
    const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
    for (const tCASE& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        s_Boxes.clear();
        fixtures::WriteBytes(Extracted(L"notes.txt"), mine);
        // Even with leave to overwrite, a refused archive must not cost the user the file that was
        // there.
        s_Answer = IDYES;
        // NK_S_FALSE means the failure has already been told; the code itself is checked in the
        // recorded box.
        EXPECT_EQ(NK_S_FALSE, OpenCopy(c.name)) << "a failure, told";
        EXPECT_EQ(c.asked, s_Chooser.shown);
        ASSERT_EQ(1u, s_Boxes.size()) << "one box";
        EXPECT_EQ(c.result, s_Boxes[0].result);
        EXPECT_EQ(copy_, s_Boxes[0].detail) << "naming the archive";
        EXPECT_TRUE(mine == fixtures::ReadBytes(Extracted(L"notes.txt"))) << "the user's file kept";
        EXPECT_FALSE(Exists(dir_.Path(L"..\\notes.txt"))) << "nothing beside the folder";
        // Clears the error details, so one archive's trouble is not carried into the next case.
        NkErrorHandler_DetailsInit();
    }
}

TEST_F(ZipFiles, MangledArchivesAreRefusedOrReadNeverOverRead)
{
    if (!Stage(L"open"))
        GTEST_SKIP();
    const std::vector<uint8_t> good = fixtures::ReadBytes(Archive(L"deflated.zip"));
    ASSERT_GT(good.size(), 1000u);
    // A fixed seed gives the same 60 archives on each run, so a failing round can be repeated.
    std::mt19937 random(4647);
    const std::wstring path = dir_.Path(L"mangled.zip");
    const std::wstring out = dir_.Path(L"out");
    int opened = 0, refused = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<uint8_t> bytes = good;
        // Overwrites 1 to 8 bytes at random places. A place may be hit twice or get the value it
        // had, so some rounds change less than that.
        const int hits = 1 + static_cast<int>(random() % 8);
        for (int h = 0; h < hits; ++h)
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        // Every fifth round, twelve in all, also cuts the file to a random shorter length, which
        // may be 0.
        if (round % 5 == 4)
            bytes.resize(random() % bytes.size());
        fixtures::WriteBytes(path, bytes);
        tNKZIP* z = nullptr;
        if (NkZip_Open(path.c_str(), NKZIP_OPEN_READ, &z) != 0) {
            ++refused;
            continue;
        }
        ++opened;
        tNKZIPENUM* walk = nullptr;
        ASSERT_EQ(0, NkZipEnum_Create(z, &walk));
        wchar_t name[MAX_PATH];
        int32_t hr;
        // The value 1 ends the walk and 0 brings a name. Other results are for a member that is
        // passed over, and the walk goes on to the next.
        while ((hr = NkZipEnum_NextSafe(walk, name, MAX_PATH)) != 1) {
            if (hr != 0)
                continue;
            // Success and failure are both fine here; what counts is that the call returns one or
            // the other for contents that may be nonsense.
            const int32_t got = NkZip_ExtractFile(z, name, (out + L"\\" + name).c_str(), 0, nullptr);
            EXPECT_TRUE(got == 0 || NK_FAILED(got));
        }
        NkZipEnum_Destroy(walk);
        NkZip_Close(z);
    }
    // Both counts must be above 0, or the damage was so light or so heavy that one of the two
    // paths was never tried.
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
