// Make Movie's CD destinations through a real frame: the Create CD starter renders a Video CD and
// burns it, the wizard writes a CD-ROM with the movie and its autorun file (a test write first),
// each to the disc image recorder, read back here; the direct starters' pages.
#include "frame/frame_fixture.h"

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <algorithm>
#include <string>
#include <vector>

#include "include/prefs.h"
#include "model/app_state.h"
#include "nkcd.h"
#include "render/cd.h"
#include "render/make_movie.h"
#include "render/render_fixture.h"
#include "render/render_job.h"
#include "resources/command_ids.h"
#include "resources/render_res.h"
#include "shell/current_project.h"

using fixtures::RenderProject;

namespace {

// A sheet's Next and Finish buttons.
const int kNext = 0x3024;

// A timer callback is given no pointer of its own, so the test's orders and the callback's
// findings meet in this global. Steps run 0 for the choice of disc, 1 for summary and settings, 2
// for the render, 3 for the write page, 4 for the burn and 5 for the end; 30 is the pause after a
// test write.
struct tCDDRIVE {
    int kind = IDC_MC_VIDEOCD;
    bool testFirst = false;    // a test write before the real one
    int step = 0;
    std::wstring movie;
    std::wstring format, templ, estimate;
    int firstPage = 0;
    bool testStayed = false;   // the page stayed after the test write
    bool imageAfterTest = false;
    std::wstring image;
    bool done = false;
    std::vector<std::wstring> boxes;   // real message boxes, answered No
} g_Cd;

// A control the page does not have counts as disabled. The sheet can be passed as well, to ask
// about its own buttons.
bool Enabled(HWND page, int id)
{
    return GetDlgItem(page, id) && IsWindowEnabled(GetDlgItem(page, id));
}

// Gives an empty string when the control is missing, and at most 299 characters.
std::wstring Text(HWND page, int id)
{
    wchar_t text[300] = L"";
    GetDlgItemTextW(page, id, text, 300);
    return text;
}

// Plays the user, one page a tick. It knows a page by a control found on it, and the step keeps it
// from acting twice on the same page. The step is moved on before the button is pressed, because
// the press can run a message loop that delivers further ticks while this call is still active.
void CALLBACK DriveCd(HWND, UINT, UINT_PTR, DWORD)
{
    fixtures::AnswerSystemBoxes(MakeMovie_GetSheet(), &g_Cd.boxes);
    HWND sheet = MakeMovie_GetSheet();
    HWND page = sheet ? PropSheet_GetCurrentPageHwnd(sheet) : nullptr;
    // A disabled sheet has something modal in front of it, so the tick is dropped and a later one
    // tries again.
    if (!page || !IsWindowEnabled(sheet))
        return;
    if (g_Cd.step == 0 && !g_Cd.firstPage && GetDlgItem(page, IDC_MD_CDR)) {
        // The step stays 0 here and firstPage alone records that the destination was clicked. The
        // next tick that finds the Create CD page takes the branch below; when that page comes up
        // first, firstPage is still 0 there and is set to IDD_MOVIECREATECD instead.
        g_Cd.firstPage = IDD_MOVIEDEST;
        SendMessageW(GetDlgItem(page, IDC_MD_CDR), BM_CLICK, 0, 0);   // one click moves on
    } else if (g_Cd.step == 0 && GetDlgItem(page, IDC_MC_VIDEOCD)) {
        if (!g_Cd.firstPage)
            g_Cd.firstPage = IDD_MOVIECREATECD;
        g_Cd.step = 1;
        SendMessageW(GetDlgItem(page, g_Cd.kind), BM_CLICK, 0, 0);
        PropSheet_PressButton(sheet, PSBTN_NEXT);
    } else if (g_Cd.step == 1 && GetDlgItem(page, IDC_MS_TITLE)) {
        // The summary is passed over unchanged. The step remains 1, so the settings page that
        // follows is met by the next branch.
        PropSheet_PressButton(sheet, PSBTN_NEXT);
    } else if (g_Cd.step == 1 && GetDlgItem(page, IDC_MR_TEMPLATE)) {
        g_Cd.format = Text(page, IDC_MR_FORMAT);
        // Only the CD-ROM run picks a template. The Video CD run leaves the one the page offers,
        // since that choice is what its test checks.
        if (g_Cd.kind == IDC_MC_CDROM) {
            HWND combo = GetDlgItem(page, IDC_MR_TEMPLATE);
            const LRESULT row = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>(L"Project Video, Uncompressed"));
            SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
            // CB_SETCURSEL changes the selection without notifying the parent, so the
            // CBN_SELCHANGE a user's pick would cause is sent by hand. Without it the page would
            // not hear of the new template.
            SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_MR_TEMPLATE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        }
        g_Cd.templ = Text(page, IDC_MR_TEMPLATE);
        g_Cd.estimate = Text(page, IDC_MR_ESTIMATE);
        // Filled in after the template change, so that the path standing in the box when Next is
        // pressed is the test's own.
        SetDlgItemTextW(page, IDC_MR_PATH, g_Cd.movie.c_str());
        g_Cd.step = 2;
        PropSheet_PressButton(sheet, PSBTN_NEXT);
    } else if (g_Cd.step == 2 && GetDlgItem(page, IDC_MG_PLAY) && Enabled(page, IDC_MG_PLAY) && Enabled(sheet, kNext)) {
        // Play and Next both being enabled is taken as the end of the render. Until then the ticks
        // match no branch and do nothing.
        g_Cd.step = 3;
        PropSheet_PressButton(sheet, PSBTN_NEXT);
    } else if (g_Cd.step == 3 && GetDlgItem(page, IDC_MW_DRIVE)) {
        if (g_Cd.testFirst) {
            // Cleared at once so that the second visit to step 3 makes the real write: the steps
            // go 3, 30, 3, 4 with a test write and 3, 4 without.
            g_Cd.testFirst = false;
            SendMessageW(GetDlgItem(page, IDC_MW_TESTONLY), BM_CLICK, 0, 0);
            g_Cd.step = 30;
        } else {
            SendMessageW(GetDlgItem(page, IDC_MW_WRITE), BM_CLICK, 0, 0);
            g_Cd.step = 4;
        }
        // The burn runs within Next, its window pumping this timer: nothing more until it ends.
        PropSheet_PressButton(sheet, PSBTN_NEXT);
    } else if (g_Cd.step == 30 && GetDlgItem(page, IDC_MW_DRIVE)) {
        g_Cd.testStayed = IsDlgButtonChecked(page, IDC_MW_TESTONLY) == BST_CHECKED;
        // Looked for now, before the real write puts an image at the same path.
        g_Cd.imageAfterTest = GetFileAttributesW(g_Cd.image.c_str()) != INVALID_FILE_ATTRIBUTES;
        g_Cd.step = 3;
    } else if (g_Cd.step == 4 && GetDlgItem(page, IDC_MG_PLAY)) {
        g_Cd.step = 5;
        g_Cd.done = true;
        PropSheet_PressButton(sheet, PSBTN_FINISH);
    }
}

class MakeMovieCdWindow : public FrameTest {
protected:
    // The preferences are copied whole, since the tests and the burner choice change them, and
    // TearDown puts them back before the base class cleans up. Test writing starts at 0 so that a
    // later 1 can only come from the run itself, and the driver's record starts fresh for each
    // test.
    void SetUp() override
    {
        FrameTest::SetUp();
        m_prefs = g_Prefs;
        g_Prefs.testWriteBeforeBurn = 0;
        // The recorder is the burn device, as the first scan chooses it.
        CdDevices_Initialize(nullptr, &g_Prefs.doNotWarnNonAdministrativeLogin);
        CdDevices_ChooseDefaultBurner(&g_Prefs, CdDevices_GetList());
        g_Cd = tCDDRIVE();
    }
    void TearDown() override
    {
        App_SetCurrentProject(nullptr);
        g_Prefs = m_prefs;
        FrameTest::TearDown();
    }
    tPREFS m_prefs;
};

TEST_F(MakeMovieCdWindow, TheCreateCdStarterRendersAVideoCdAndBurnsIt)
{
    RenderProject rp(true);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    g_Cd.movie = rp.dir.Path(L"Our Trip.mpg");
    g_Cd.image = rp.dir.Path(L"disc.bin");
    // The recorder is given the .cue path, while the bytes are read back from the .bin of the same
    // name beside it.
    NkCd_SetImagePath(rp.dir.Path(L"disc.cue").c_str());
    // A timer without a window is served by whichever message loop runs on this thread, the
    // sheet's own modal loop included. That is how the callback reaches the wizard while the
    // command that opened it has not yet returned.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveCd);
    PostMessageW(frame_, WM_COMMAND, ID_FILE_MAKE_MOVIE2, 0);
    // The sheet must be gone as well, since done is set just before Finish is pressed. An
    // unexpected message box also counts as an end, so that the run fails with the box's text
    // instead of only timing out.
    EXPECT_TRUE(PumpUntil([] { return (g_Cd.done || !g_Cd.boxes.empty()) && !MakeMovie_GetSheet(); }, 90000))
        << g_Cd.step;
    KillTimer(nullptr, timer);
    for (const std::wstring& b : g_Cd.boxes)
        ADD_FAILURE() << "asked: " << std::string(b.begin(), b.end());
    EXPECT_TRUE(s_Questions.empty());
    EXPECT_EQ(IDD_MOVIECREATECD, g_Cd.firstPage) << "the starter opens at the Create CD page";
    EXPECT_EQ(L"MPEG-1 Video CD (*.mpg)", g_Cd.format) << "only the types with a Video CD template";
    EXPECT_EQ(L"Video CD PAL (VCD)", g_Cd.templ) << "the template nearest the project (25 frames a second)";
    EXPECT_FALSE(g_Cd.estimate.empty()) << "the estimate at the rates the template states";
    ASSERT_TRUE(g_Cd.done);
    EXPECT_EQ(S_OK, NkValidateMPEGAsVCD(g_Cd.movie.c_str()));
    const std::vector<uint8_t> mpeg = fixtures::ReadBytes(g_Cd.movie);
    const std::vector<uint8_t> bin = fixtures::ReadBytes(g_Cd.image);
    ASSERT_FALSE(mpeg.empty());
    // Each 2324 bytes of the movie take one raw sector of 2352 bytes, after 450 sectors that are
    // there in any case. A movie of 2,324,000 bytes gives 1000 sectors, so the image would be 1450
    // * 2352 = 3,410,400 bytes.
    EXPECT_EQ((450 + mpeg.size() / 2324) * 2352, bin.size()) << "the movie's packs, one a sector, after the disc's own";
    EXPECT_EQ(0, g_ActiveRenders.load());
}

TEST_F(MakeMovieCdWindow, MakeMovieWritesACdRomWithTheMovieAndItsAutorunFileAfterATestWrite)
{
    RenderProject rp(true);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    g_Cd.kind = IDC_MC_CDROM;
    g_Cd.testFirst = true;
    g_Cd.movie = rp.dir.Path(L"Our Trip.avi");
    g_Cd.image = rp.dir.Path(L"data.bin");
    NkCd_SetImagePath(rp.dir.Path(L"data.cue").c_str());
    // The callback is the same as for the Video CD; kind and testFirst, set above, send it down
    // the other branches.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveCd);
    PostMessageW(frame_, WM_COMMAND, ID_FILE_MAKE_MOVIE, 0);
    EXPECT_TRUE(PumpUntil([] { return (g_Cd.done || !g_Cd.boxes.empty()) && !MakeMovie_GetSheet(); }, 90000))
        << g_Cd.step;
    KillTimer(nullptr, timer);
    for (const std::wstring& b : g_Cd.boxes)
        ADD_FAILURE() << "asked: " << std::string(b.begin(), b.end());
    EXPECT_EQ(IDD_MOVIEDEST, g_Cd.firstPage);
    EXPECT_EQ(L"Project Video, Uncompressed", g_Cd.templ);
    EXPECT_TRUE(g_Cd.testStayed) << "a passed test write leaves the page in test mode";
    EXPECT_FALSE(g_Cd.imageAfterTest) << "a test write keeps no disc";
    // SetUp stored 0, so the 1 was written during the run, and it stands although the last mode
    // clicked was the real write.
    EXPECT_EQ(1u, g_Prefs.testWriteBeforeBurn);
    ASSERT_TRUE(g_Cd.done);
    // The data disc holds the movie whole and the autorun file that opens it.
    const std::vector<uint8_t> movie = fixtures::ReadBytes(g_Cd.movie);
    const std::vector<uint8_t> bin = fixtures::ReadBytes(g_Cd.image);
    // The searches below take 4096 bytes from each end of the movie, so it has to be longer than
    // that for the iterators to stay in range and the two pieces to differ.
    ASSERT_GT(movie.size(), 4096u);
    ASSERT_FALSE(bin.empty());
    // A run of 4096 bytes is longer than one 2048-byte data sector, so a match also shows that the
    // image holds the sectors' data back to back, with nothing in between.
    EXPECT_NE(bin.end(), std::search(bin.begin(), bin.end(), movie.begin(), movie.begin() + 4096));
    EXPECT_NE(bin.end(), std::search(bin.begin(), bin.end(), movie.end() - 4096, movie.end()));
    // The label keeps the space of the movie's name, while the file on the disc is called
    // Our_Trip.avi, with an underscore.
    const std::string autorun = "[autorun]\r\nlabel=Our Trip\r\nshellexecute=\\Our_Trip.avi\r\n";
    EXPECT_NE(bin.end(), std::search(bin.begin(), bin.end(), autorun.begin(), autorun.end()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(g_Cd.movie.c_str())) << "the movie is kept";
}

// A user's own movie on a CD: refused when it is no Video CD MPEG, and on the CD-ROM road the
// installer asked for must be there before anything is burnt.
struct tREFUSALS {
    int kind = IDC_MC_VIDEOCD;
    std::wstring existing, installer;
    // Runs 0 for the disc type, 1 for summary and settings, 2 after Next with the user's own
    // movie, 3 after the write with the installer asked for, and 4 after the write without it.
    int step = 0;
    bool stayedOnSettings = false;
    bool stayedOnWriteCd = false;
    bool straightToDisc = false;
    bool done = false;
    std::vector<std::wstring> boxes;
} g_Refuse;

// Works like DriveCd, but step 2 has two outcomes. Finding the settings page again means the movie
// was refused, and the wizard is cancelled; finding the write page means it was accepted.
void CALLBACK DriveRefusals(HWND, UINT, UINT_PTR, DWORD)
{
    fixtures::AnswerSystemBoxes(MakeMovie_GetSheet(), &g_Refuse.boxes);
    HWND sheet = MakeMovie_GetSheet();
    HWND page = sheet ? PropSheet_GetCurrentPageHwnd(sheet) : nullptr;
    if (!page || !IsWindowEnabled(sheet))
        return;
    if (g_Refuse.step == 0 && GetDlgItem(page, IDC_MC_VIDEOCD)) {
        g_Refuse.step = 1;
        SendMessageW(GetDlgItem(page, g_Refuse.kind), BM_CLICK, 0, 0);
        PropSheet_PressButton(sheet, PSBTN_NEXT);
    } else if (g_Refuse.step == 1 && GetDlgItem(page, IDC_MS_TITLE)) {
        PropSheet_PressButton(sheet, PSBTN_NEXT);
    } else if (g_Refuse.step == 1 && GetDlgItem(page, IDC_MR_USEEXISTING)) {
        // The choice of an existing movie is made by a real click, so that the page gets its
        // notification before the path is filled in.
        SendMessageW(GetDlgItem(page, IDC_MR_USEEXISTING), BM_CLICK, 0, 0);
        SetDlgItemTextW(page, IDC_MR_EXISTING, g_Refuse.existing.c_str());
        g_Refuse.step = 2;
        PropSheet_PressButton(sheet, PSBTN_NEXT);
    } else if (g_Refuse.step == 2 && GetDlgItem(page, IDC_MR_USEEXISTING)) {
        // Refused: still here, and the user gives up.
        g_Refuse.stayedOnSettings = true;
        g_Refuse.done = true;
        PropSheet_PressButton(sheet, PSBTN_CANCEL);
    } else if (g_Refuse.step == 2 && GetDlgItem(page, IDC_MW_DRIVE)) {
        // Step 2 has no branch for a rendering page, so arriving here straight from the settings
        // shows that none stood in between.
        g_Refuse.straightToDisc = true;
        SendMessageW(GetDlgItem(page, IDC_MW_WRITE), BM_CLICK, 0, 0);
        // CheckDlgButton sets the mark without sending a click, so the page has to look at the box
        // itself when Next is pressed.
        CheckDlgButton(page, IDC_MW_INSTALLER, BST_CHECKED);
        SetDlgItemTextW(page, IDC_MW_INSTALLERPATH, g_Refuse.installer.c_str());
        g_Refuse.step = 3;
        PropSheet_PressButton(sheet, PSBTN_NEXT);
    } else if (g_Refuse.step == 3 && GetDlgItem(page, IDC_MW_DRIVE)) {
        g_Refuse.stayedOnWriteCd = true;
        // Taking the mark away is the only change before the second try, so the missing installer
        // alone was what held the first one back.
        CheckDlgButton(page, IDC_MW_INSTALLER, BST_UNCHECKED);
        g_Refuse.step = 4;
        PropSheet_PressButton(sheet, PSBTN_NEXT);
    } else if (g_Refuse.step == 4 && GetDlgItem(page, IDC_MG_PLAY)) {
        g_Refuse.done = true;
        PropSheet_PressButton(sheet, PSBTN_FINISH);
    }
}

TEST_F(MakeMovieCdWindow, AMovieOfTheUsersIsRefusedWhenNoVideoCdAndWaitsForTheInstallerAskedFor)
{
    RenderProject rp(true);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    const std::wstring image = rp.dir.Path(L"mine.bin");
    NkCd_SetImagePath(rp.dir.Path(L"mine.cue").c_str());
    std::vector<uint8_t> bytes(100000);
    // The bytes climb by 7 and shift by one more every 251, so the pattern does not simply repeat
    // every 256: byte 251 is 222 where the plain multiple would give 221. A sector lost, repeated
    // or out of place would therefore break the comparison with the image.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    const std::wstring movie = rp.dir.Path(L"holiday.mpg");
    fixtures::WriteBytes(movie, bytes);
    // One timer serves both runs. Between them there is no sheet, so its ticks return early, and
    // the fresh g_Refuse starts the steps again at 0.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveRefusals);
    // A Video CD: the file is no Video CD MPEG and the user does not want it anyway.
    g_Refuse = tREFUSALS();
    g_Refuse.existing = movie;
    PostMessageW(frame_, WM_COMMAND, ID_FILE_MAKE_MOVIE2, 0);
    EXPECT_TRUE(PumpUntil([] { return g_Refuse.done && !MakeMovie_GetSheet(); }, 60000)) << g_Refuse.step;
    EXPECT_TRUE(g_Refuse.stayedOnSettings);
    ASSERT_EQ(1u, s_Questions.size());
    EXPECT_EQ(movie + L" is not a VCD-compliant MPEG.  Would you like to create the CD anyway?", s_Questions[0]);
    // The second run writes to this same path, so the check has to come before it.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(image.c_str())) << "nothing burnt";
    // A CD-ROM: on from the settings straight to the disc; the missing installer keeps the page.
    s_Questions.clear();
    g_Refuse = tREFUSALS();
    g_Refuse.kind = IDC_MC_CDROM;
    g_Refuse.existing = movie;
    g_Refuse.installer = rp.dir.Path(L"no such player.exe");
    PostMessageW(frame_, WM_COMMAND, ID_FILE_MAKE_MOVIE2, 0);
    EXPECT_TRUE(PumpUntil([] { return g_Refuse.done && !MakeMovie_GetSheet(); }, 60000)) << g_Refuse.step;
    KillTimer(nullptr, timer);
    for (const std::wstring& b : g_Refuse.boxes)
        ADD_FAILURE() << "asked: " << std::string(b.begin(), b.end());
    EXPECT_TRUE(g_Refuse.straightToDisc) << "the user's movie needs no render";
    EXPECT_TRUE(g_Refuse.stayedOnWriteCd);
    ASSERT_EQ(1u, s_Questions.size());
    EXPECT_EQ(L"You must select an installer for your movie player.", s_Questions[0]);
    const std::vector<uint8_t> bin = fixtures::ReadBytes(image);
    // The whole 100,000 bytes must be found in one piece, not just the two ends.
    EXPECT_NE(bin.end(), std::search(bin.begin(), bin.end(), bytes.begin(), bytes.end())) << "the movie as it is";
    EXPECT_EQ(bytes, fixtures::ReadBytes(movie)) << "the user's file stays";
}

// What a starter's sheet shows, seen from inside its modal loop; then it is cancelled.
struct tSTARTERSEEN {
    std::vector<int> pages;
    // Starts true, so that the false the test expects has to come from the sheet.
    bool back = true;
    bool seen = false;
} g_Starter;

void CALLBACK SeeStarter(HWND, UINT, UINT_PTR, DWORD)
{
    HWND sheet = MakeMovie_GetSheet();
    // Once seen is set, later ticks do nothing, so the page list is gathered and Cancel pressed
    // only once even if the sheet takes a while to close.
    if (!sheet || !PropSheet_GetCurrentPageHwnd(sheet) || g_Starter.seen)
        return;
    // An index past the last page gives the identifier 0 and ends the loop. The limit of 8 is
    // above the longest list expected, which has five pages, so a page too many would still be
    // recorded and fail the comparison.
    for (int i = 0; i < 8; ++i) {
        const int id = static_cast<int>(PropSheet_IndexToId(sheet, i));
        if (!id)
            break;
        g_Starter.pages.push_back(id);
    }
    // 0x3023 is the sheet's Back button, the neighbour of kNext.
    g_Starter.back = Enabled(sheet, 0x3023);
    g_Starter.seen = true;
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
}

// The starters without menu items open at their own first page, with only their pages.
TEST_F(MakeMovieCdWindow, TheDirectStartersOpenTheirOwnPages)
{
    RenderProject rp(true);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    // An empty path can make the wizard ask about the missing capture application, and this test
    // ends by requiring that nothing was asked. TearDown restores the preference.
    wcscpy(g_Prefs.videoCaptureApp, L"C:\\Capture\\capture.exe");
    // Order counts, because the vectors are compared whole. The first and fourth starters show the
    // same two pages, and only the second has the pages for a CD.
    const struct {
        UINT command;
        std::vector<int> pages;
    } cases[] = {
        {ID_FILE_MAKE_MOVIE1, {IDD_MOVIESETTINGS, IDD_MOVIERENDERING}},
        {ID_FILE_MAKE_MOVIE2, {IDD_MOVIECREATECD, IDD_MOVIESUMMARY, IDD_MOVIESETTINGS, IDD_MOVIEWRITECD, IDD_MOVIERENDERING}},
        {ID_FILE_MAKE_MOVIE3, {IDD_MOVIESUMMARY, IDD_MOVIESETTINGS, IDD_MOVIERENDERING}},
        {ID_FILE_MAKE_MOVIE4, {IDD_MOVIESETTINGS, IDD_MOVIERENDERING}},
    };
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, SeeStarter);
    for (const auto& c : cases) {
        // Without a fresh record, seen would still be true from the previous starter: the callback
        // would ignore the new sheet and the pages compared would be the old ones.
        g_Starter = tSTARTERSEEN();
        PostMessageW(frame_, WM_COMMAND, c.command, 0);
        ASSERT_TRUE(PumpUntil([] { return g_Starter.seen && !MakeMovie_GetSheet(); }, 30000)) << c.command;
        EXPECT_EQ(c.pages, g_Starter.pages) << c.command;
        EXPECT_FALSE(g_Starter.back) << "no way back from the first page " << c.command;
    }
    KillTimer(nullptr, timer);
    EXPECT_TRUE(s_Questions.empty());
    EXPECT_TRUE(s_Boxes.empty());
}

} // namespace
