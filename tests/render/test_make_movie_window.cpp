// File > Make Movie through a real frame: the web page destination renders the movie and writes a
// page that names it and carries the project's summary; the page's and template's names by type.
#include "frame/frame_fixture.h"

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <string>
#include <vector>

#include "model/app_state.h"
#include "model/project.h"
#include "model/project_summary.h"
#include "model/track.h"
#include "include/prefs.h"
#include "render/make_movie.h"
#include "render/null_video_fixture.h"
#include "render/print_tape.h"
#include "render/render_fixture.h"
#include "render/render_job.h"
#include "resources/command_ids.h"
#include "resources/render_res.h"
#include "shell/current_project.h"

using fixtures::RenderManager;
using fixtures::RenderProject;

namespace {

// Shared between the test and the timer callback, which has no other way to be given data. Steps
// are 0 for the destination, 1 for the summary, 2 for the settings, 3 for the render and 4 once
// Finish is pressed.
struct tMOVIESEEN {
    int step = 0;
    std::wstring movie;
    bool finished = false;
    std::wstring description;
} g_Movie;

// Takes the wizard one page further at each tick that finds the page its step waits for. A page is
// recognised by a control on it, and ticks that come too early fall through all the branches.
void CALLBACK DriveMovie(HWND, UINT, UINT_PTR, DWORD)
{
    HWND sheet = MakeMovie_GetSheet();
    HWND page = sheet ? PropSheet_GetCurrentPageHwnd(sheet) : nullptr;
    if (!page)
        return;
    if (g_Movie.step == 0 && GetDlgItem(page, IDC_MD_WEB)) {
        // The step changes before the click, because the click itself turns the page and may let
        // another tick in before it returns.
        g_Movie.step = 1;
        SendMessageW(GetDlgItem(page, IDC_MD_WEB), BM_CLICK, 0, 0);   // one click moves on
    } else if (g_Movie.step == 1 && GetDlgItem(page, IDC_MS_TITLE)) {
        // These two values are followed through to the end: the test looks for them in the web
        // page, and for the title in the project's summary too.
        SetDlgItemTextW(page, IDC_MS_TITLE, L"Our Trip");
        SetDlgItemTextW(page, IDC_MS_ARTIST, L"The Family");
        g_Movie.step = 2;
        PropSheet_PressButton(sheet, PSBTN_NEXT);
    } else if (g_Movie.step == 2 && GetDlgItem(page, IDC_MR_TEMPLATE)) {
        HWND combo = GetDlgItem(page, IDC_MR_TEMPLATE);
        const LRESULT row = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(L"Project Video, Uncompressed"));
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
        // Selecting a row by message notifies nobody, so the page is told with the same
        // CBN_SELCHANGE a user's pick would send.
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_MR_TEMPLATE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        wchar_t text[1025] = L"";
        // Read after the notification, so the text belongs to the template just chosen.
        GetDlgItemTextW(page, IDC_MR_DESCRIPTION, text, 1025);
        g_Movie.description = text;
        SetDlgItemTextW(page, IDC_MR_PATH, g_Movie.movie.c_str());
        g_Movie.step = 3;
        PropSheet_PressButton(sheet, PSBTN_NEXT);
    } else if (g_Movie.step == 3 && GetDlgItem(page, IDC_MG_PLAY) && IsWindowEnabled(GetDlgItem(page, IDC_MG_PLAY))) {
        g_Movie.step = 4;
        // Reached only once Play is enabled, which stands for a finished render. The flag goes up
        // before Finish, so a test must also wait for the sheet to disappear.
        g_Movie.finished = true;
        PropSheet_PressButton(sheet, PSBTN_FINISH);
    }
}

class MakeMovieWindow : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        g_Movie = tMOVIESEEN();
        // Runs for every test of this fixture. The tests that use DriveDestination stop it first,
        // since otherwise two callbacks would press buttons on the same sheet.
        m_timer = SetTimer(nullptr, 0, 50, DriveMovie);
    }
    void TearDown() override
    {
        KillTimer(nullptr, m_timer);
        App_SetCurrentProject(nullptr);
        FrameTest::TearDown();
    }
    UINT_PTR m_timer = 0;
};

// Each byte becomes one char with no conversion, which is enough to look for plain ASCII pieces of
// the page.
std::string ReadText(const std::wstring& path)
{
    const std::vector<uint8_t> b = fixtures::ReadBytes(path);
    return std::string(b.begin(), b.end());
}

TEST_F(MakeMovieWindow, TheWebPageDestinationRendersTheMovieAndAPageThatPlaysIt)
{
    RenderProject rp(true);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    g_Movie.movie = rp.dir.Path(L"Our Trip.avi");
    PostMessageW(frame_, WM_COMMAND, ID_FILE_MAKE_MOVIE, 0);
    // Nothing after this makes sense without a finished movie, so a timeout stops the test here
    // and reports the step the wizard was stuck at.
    ASSERT_TRUE(PumpUntil([] { return g_Movie.finished && !MakeMovie_GetSheet(); }, 60000)) << g_Movie.step;
    EXPECT_FALSE(g_Movie.description.empty());
    EXPECT_TRUE(s_Boxes.empty());
    // The movie: every frame of the project.
    RenderManager rm;
    auto* v = static_cast<INkVideoStream*>(rm.OpenStream(g_Movie.movie, NKFIO_STREAM_VIDEO));
    ASSERT_NE(nullptr, v);
    int64_t frames = 0;
    v->GetFrameCount(&frames);
    EXPECT_EQ(25, frames);
    // Stamps count from 0, so the last of the 25 frames carries 24. Reading it shows that the end
    // of the project was rendered and not only counted.
    EXPECT_EQ(24, fixtures::FrameStamp(v, 24));
    v->Release();
    // The page beside it names it, with the summary typed in the wizard and the frame size.
    const std::string page = ReadText(rp.dir.Path(L"Our Trip_avi.htm"));
    EXPECT_NE(std::string::npos, page.find("<title>Our Trip</title>")) << page;
    EXPECT_NE(std::string::npos, page.find("<p>The Family</p>"));
    EXPECT_NE(std::string::npos, page.find("src=\"Our Trip.avi\""));
    // The frame is 128 by 72, and 72 + 75 gives the 147 expected here.
    EXPECT_NE(std::string::npos, page.find("width=\"128\" height=\"147\"")) << "the height and 75 for the controls\n" << page;
    // Any "$$" left over would be a mark of the page's template that was not filled in.
    EXPECT_EQ(std::string::npos, page.find("$$"));
    // What was typed in the wizard is stored in the project itself as well as in the page.
    EXPECT_STREQ(L"Our Trip", Summary_GetItem(Project_GetSummary(rp.project), SUMMARY_ID('I', 'N', 'A', 'M')));
    EXPECT_EQ(0, g_ActiveRenders.load());
}

// The e-mail and tape destinations: the same pages, driven from the destination's button.
struct tSENTMAIL {
    int calls = 0;
    std::string subject, body, path, name;
    ULONG flags = 0;
    // What RecordMail returns to the wizard; a test changes it to play a mail program that fails.
    ULONG answer = SUCCESS_SUCCESS;
} g_Mail;

// Takes the place of the MAPI send call and notes what it was given. The strings belong to the
// caller and need not outlive the call, so they are copied, and a null one becomes empty because a
// std::string cannot be assigned from null. Path and name stay empty unless exactly one file is
// attached, so the tests' path check also covers the number of attachments.
ULONG WINAPI RecordMail(LHANDLE, ULONG_PTR, lpMapiMessage m, FLAGS flags, ULONG)
{
    ++g_Mail.calls;
    g_Mail.subject = m->lpszSubject ? m->lpszSubject : "";
    g_Mail.body = m->lpszNoteText ? m->lpszNoteText : "";
    g_Mail.flags = flags;
    if (m->nFileCount == 1 && m->lpFiles) {
        g_Mail.path = m->lpFiles[0].lpszPathName ? m->lpFiles[0].lpszPathName : "";
        g_Mail.name = m->lpFiles[0].lpszFileName ? m->lpFiles[0].lpszFileName : "";
    }
    return g_Mail.answer;
}

// The orders and findings of DriveDestination. A test sets button, movie and perhaps existing
// before the wizard opens. Steps are 0 for the destination, 1 for the settings, 2 for the render
// and 3 once Finish is pressed.
struct tDRIVE {
    int button = IDC_MD_EMAIL;
    int step = 0;
    std::wstring movie;
    std::wstring estimate;
    std::wstring download;
    bool downloadShown = false;
    bool done = false;
    bool printWizard = false;
    std::wstring existing;   // a movie of the user's in place of the render
} g_Drive;

void CALLBACK DriveDestination(HWND, UINT, UINT_PTR, DWORD)
{
    // Asked first, because the tape without a capture application ends in this other sheet, and
    // the code below returns as soon as there is no Make Movie page.
    if (HWND print = PrintWizard_GetSheet()) {
        // The print wizard the tape went on to: the user closes it.
        g_Drive.printWizard = true;
        PropSheet_PressButton(print, PSBTN_CANCEL);
        return;
    }
    HWND sheet = MakeMovie_GetSheet();
    HWND page = sheet ? PropSheet_GetCurrentPageHwnd(sheet) : nullptr;
    if (!page)
        return;
    // The web button only serves to recognise the destination page; the one clicked is whichever
    // the test chose.
    if (g_Drive.step == 0 && GetDlgItem(page, IDC_MD_WEB)) {
        g_Drive.step = 1;
        // There is no branch for a summary page, so these destinations must lead straight from
        // their button to the settings. If they did not, the step would stay 1 and the test's wait
        // would run out.
        SendMessageW(GetDlgItem(page, g_Drive.button), BM_CLICK, 0, 0);
    } else if (g_Drive.step == 1 && GetDlgItem(page, IDC_MR_TEMPLATE)) {
        HWND combo = GetDlgItem(page, IDC_MR_TEMPLATE);
        const LRESULT row = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(L"Project Video, Uncompressed"));
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_MR_TEMPLATE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        SetDlgItemTextW(page, IDC_MR_PATH, g_Drive.movie.c_str());
        // Setting the text by message never moves the focus, so the EN_KILLFOCUS a user would
        // cause by leaving the box is sent by hand.
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_MR_PATH, EN_KILLFOCUS), 0);
        // The render path above is filled in even when an existing movie is used, which lets the
        // test check afterwards that no file was made there.
        if (!g_Drive.existing.empty()) {
            SendMessageW(GetDlgItem(page, IDC_MR_USEEXISTING), BM_CLICK, 0, 0);
            SetDlgItemTextW(page, IDC_MR_EXISTING, g_Drive.existing.c_str());
        }
        wchar_t text[100] = L"";
        // The estimates are read last, with template, path and existing movie in place, and before
        // Next takes the page away.
        GetDlgItemTextW(page, IDC_MR_ESTIMATE, text, 100);
        g_Drive.estimate = text;
        GetDlgItemTextW(page, IDC_MR_DOWNLOAD, text, 100);
        g_Drive.download = text;
        // Asked apart from the text, because a hidden control can still hold some. The tape test
        // relies on the difference.
        g_Drive.downloadShown = IsWindowVisible(GetDlgItem(page, IDC_MR_DOWNLOAD)) != FALSE;
        g_Drive.step = 2;
        PropSheet_PressButton(sheet, PSBTN_NEXT);
    } else if (g_Drive.step == 2 && GetDlgItem(page, IDC_MG_PLAY) && IsWindowEnabled(GetDlgItem(page, IDC_MG_PLAY))) {
        g_Drive.step = 3;
        g_Drive.done = true;
        PropSheet_PressButton(sheet, PSBTN_FINISH);
    }
}

TEST_F(MakeMovieWindow, TheEMailDestinationAttachesTheMovieAndSaysWhenMailFails)
{
    KillTimer(nullptr, m_timer);
    RenderProject rp(true);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    // This road has no summary page, so the title that the mail should quote is put into the
    // project beforehand.
    ASSERT_EQ(NK_S_OK, Summary_SetItem(Project_GetSummary(rp.project), SUMMARY_ID('I', 'N', 'A', 'M'), L"Our Trip"));
    Project_UpdateLength(rp.project, 0, 0);
    MakeMovie_SetMailHook(RecordMail);
    // The whole road is run twice, first with mail that goes out and then with mail that fails.
    // Each round has a movie name of its own, so the second cannot pass its file check on what the
    // first left behind.
    for (const ULONG answer : {static_cast<ULONG>(SUCCESS_SUCCESS), static_cast<ULONG>(MAPI_E_FAILURE)}) {
        g_Drive = tDRIVE();
        g_Mail = tSENTMAIL();
        g_Mail.answer = answer;
        s_Questions.clear();
        g_Drive.movie = rp.dir.Path(answer == SUCCESS_SUCCESS ? L"mail.avi" : L"mail2.avi");
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveDestination);
        PostMessageW(frame_, WM_COMMAND, ID_FILE_MAKE_MOVIE, 0);
        EXPECT_TRUE(PumpUntil([] { return g_Drive.done && !MakeMovie_GetSheet(); }, 60000)) << g_Drive.step;
        KillTimer(nullptr, timer);
        ASSERT_EQ(1, g_Mail.calls);
        EXPECT_EQ("Tovin Movie", g_Mail.subject);
        // A position of 0 means that the body begins with this text, the title taken from the
        // project's summary included.
        EXPECT_EQ(0u, g_Mail.body.find("Double-click on the attached file to watch my movie!\r\n\r\nTitle:  Our Trip\r\n"))
            << g_Mail.body;
        EXPECT_NE(std::string::npos, g_Mail.body.find("Created with Tovin."));
        // File names on Windows ignore case, so the comparison does as well.
        EXPECT_EQ(0, _stricmp(g_Mail.path.c_str(), std::string(g_Drive.movie.begin(), g_Drive.movie.end()).c_str()))
            << g_Mail.path;
        EXPECT_TRUE(g_Mail.flags & MAPI_DIALOG) << "the user sees the mail before it goes";
        EXPECT_FALSE(g_Drive.estimate.empty()) << "the size estimate shows";
        EXPECT_TRUE(g_Drive.downloadShown);
        EXPECT_FALSE(g_Drive.download.empty());
        const bool told = !s_Questions.empty() && s_Questions.back() == L"Could not launch MAPI E-Mail application.";
        // Compares both ways: the failure must be reported when mail fails, and must not be when
        // it succeeds.
        EXPECT_EQ(answer != SUCCESS_SUCCESS, told);
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(g_Drive.movie.c_str())) << "the movie is kept";
    }
    MakeMovie_SetMailHook(nullptr);
    EXPECT_TRUE(s_Boxes.empty());
}

TEST_F(MakeMovieWindow, AnExistingMovieIsMailedAsItIsAfterTheSizeQuestion)
{
    KillTimer(nullptr, m_timer);
    RenderProject rp(true);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    MakeMovie_SetMailHook(RecordMail);
    g_Drive = tDRIVE();
    g_Mail = tSENTMAIL();
    g_Drive.movie = rp.dir.Path(L"not rendered.avi");
    g_Drive.existing = rp.dir.Path(L"holiday.avi");
    // Two million bytes are enough to bring up the size question. The constant content is no real
    // movie, which does not matter as the file is attached and not rendered.
    fixtures::WriteBytes(g_Drive.existing, std::vector<uint8_t>(2000000, 7));
    s_Questions.clear();
    // Yes lets the wizard go on past the size question. It is set back to No below, as the answer
    // is shared with other tests.
    s_Answer = IDYES;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveDestination);
    PostMessageW(frame_, WM_COMMAND, ID_FILE_MAKE_MOVIE, 0);
    EXPECT_TRUE(PumpUntil([] { return g_Drive.done && !MakeMovie_GetSheet(); }, 60000)) << g_Drive.step;
    KillTimer(nullptr, timer);
    s_Answer = IDNO;
    ASSERT_FALSE(s_Questions.empty());
    EXPECT_EQ(L"The estimated file size is too large for many E-mail servers. Do you wish to continue?", s_Questions[0]);
    ASSERT_EQ(1, g_Mail.calls);
    // The attachment must be the user's own file and not the render path that was typed in as
    // well.
    EXPECT_EQ(0, _stricmp(g_Mail.path.c_str(), std::string(g_Drive.existing.begin(), g_Drive.existing.end()).c_str()));
    EXPECT_EQ(2000000u, fixtures::ReadBytes(g_Drive.existing).size()) << "the user's file stays as it was";
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(g_Drive.movie.c_str())) << "nothing rendered";
    MakeMovie_SetMailHook(nullptr);
    EXPECT_TRUE(s_Boxes.empty());
}

// The hook lambda captures nothing, so the command lines it receives are kept in a global.
std::vector<std::wstring> g_Started;

TEST_F(MakeMovieWindow, TheTapeDestinationHandsTheMovieToTheCaptureApplication)
{
    KillTimer(nullptr, m_timer);
    RenderProject rp(true);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    g_Started.clear();
    // Returning true reports that the program was started, so the command line is recorded and
    // nothing is really run.
    MakeMovie_SetProgramHook([](const wchar_t* line) {
        g_Started.push_back(line);
        return true;
    });
    // This fixture, unlike one that saves all preferences, leaves them as they are, so the test
    // copies the two it changes and puts them back itself.
    const std::wstring savedApp = g_Prefs.videoCaptureApp;
    const int32_t savedKind = g_Prefs.captureAppKind;
    wcscpy(g_Prefs.videoCaptureApp, L"C:\\Capture\\capture.exe");
    g_Prefs.captureAppKind = 1;
    g_Drive = tDRIVE();
    g_Drive.button = IDC_MD_TAPE;
    g_Drive.movie = rp.dir.Path(L"tape.avi");
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveDestination);
    PostMessageW(frame_, WM_COMMAND, ID_FILE_MAKE_MOVIE, 0);
    // Waits for step 2 and a closed sheet rather than for done, so it also holds when the sheet
    // goes away before a tick has pressed Finish.
    EXPECT_TRUE(PumpUntil([] { return g_Drive.step >= 2 && !MakeMovie_GetSheet(); }, 60000)) << g_Drive.step;
    KillTimer(nullptr, timer);
    ASSERT_EQ(1u, g_Started.size());
    const std::wstring& line = g_Started[0];
    // The text after /NotifyWindow: differs from run to run, so the line is checked in two parts,
    // its fixed beginning and the /Print argument with the movie's path in quotes.
    EXPECT_EQ(0u, line.find(L"\"C:\\Capture\\capture.exe\" /NOLOGO /NotifyWindow:")) << line;
    EXPECT_NE(std::wstring::npos, line.find(L" /Print \"" + g_Drive.movie + L"\"")) << line;
    EXPECT_FALSE(g_Drive.downloadShown) << "no download time for a tape";
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(g_Drive.movie.c_str()));
    wcscpy(g_Prefs.videoCaptureApp, savedApp.c_str());
    g_Prefs.captureAppKind = savedKind;
    MakeMovie_SetProgramHook(nullptr);
    EXPECT_TRUE(s_Boxes.empty());
}

TEST_F(MakeMovieWindow, WithoutACaptureApplicationTheTapeGoesThroughPrintToTape)
{
    KillTimer(nullptr, m_timer);
    // Declared ahead of the project, so the folder is destroyed after it.
    fixtures::TempDir drivers;
    ASSERT_TRUE(fixtures::NullVideo_Select(drivers));
    RenderProject rp(true);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    const std::wstring savedApp = g_Prefs.videoCaptureApp;
    // An empty path stands for no capture application and brings up the question below. Answering
    // Yes leads on to the print wizard; the test needs that answer to get there at all.
    g_Prefs.videoCaptureApp[0] = 0;
    s_Answer = IDYES;
    s_Questions.clear();
    g_Drive = tDRIVE();
    g_Drive.button = IDC_MD_TAPE;
    g_Drive.movie = rp.dir.Path(L"never.avi");
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveDestination);
    PostMessageW(frame_, WM_COMMAND, ID_FILE_MAKE_MOVIE, 0);
    // The Make Movie wizard gives way to the print wizard, which the user then closes.
    EXPECT_TRUE(PumpUntil([] { return g_Drive.printWizard && !MakeMovie_GetSheet() && !PrintWizard_GetSheet(); }, 60000));
    KillTimer(nullptr, timer);
    ASSERT_FALSE(s_Questions.empty());
    // Only the opening sentence is compared, so the rest of the question may follow it.
    EXPECT_EQ(0u, s_Questions[0].find(L"There is no video capture application specified in Preferences."));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(g_Drive.movie.c_str())) << "nothing rendered";
    s_Answer = IDNO;
    wcscpy(g_Prefs.videoCaptureApp, savedApp.c_str());
    EXPECT_TRUE(s_Boxes.empty());
}

// The page's name is the movie's with the last dot turned into an underscore and .htm added, its
// case kept: Trip.RM gives Trip_RM.htm and a.b.avi gives a.b_avi.htm. A dot in a folder name does
// not count, so D:\Movies.old\Trip gives plain Trip.htm. The template carries the extension too,
// as in MovieViewerRM.htm, but .avi and a name without an extension get the WMV one.
TEST(WebPageNames, ThePageAndTemplateFollowTheMovie)
{
    struct {
        const wchar_t* movie;
        const wchar_t* page;
        const wchar_t* templ;
    } cases[] = {
        {L"D:\\Movies\\Trip.wmv", L"D:\\Movies\\Trip_wmv.htm", L"MovieViewerWMV.htm"},
        {L"D:\\Movies\\Trip.mov", L"D:\\Movies\\Trip_mov.htm", L"MovieViewermov.htm"},
        {L"D:\\Movies\\Trip.RM", L"D:\\Movies\\Trip_RM.htm", L"MovieViewerRM.htm"},
        {L"D:\\Movies.old\\Trip", L"D:\\Movies.old\\Trip.htm", L"MovieViewerWMV.htm"},
        {L"D:\\Movies\\a.b.avi", L"D:\\Movies\\a.b_avi.htm", L"MovieViewerWMV.htm"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.page, WebPage_PagePath(c.movie));
        const std::wstring t = WebPage_TemplatePath(c.movie);
        // Just the file name is compared, cut off after the last backslash, so the test does not
        // depend on the folder the templates are in.
        EXPECT_EQ(c.templ, t.substr(t.rfind(L'\\') + 1)) << c.movie;
    }
}

} // namespace
