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
#include "render/make_movie.h"
#include "render/render_fixture.h"
#include "render/render_job.h"
#include "resources/command_ids.h"
#include "resources/render_res.h"
#include "shell/current_project.h"

using fixtures::RenderManager;
using fixtures::RenderProject;

namespace {

struct tMOVIESEEN {
    int step = 0;
    std::wstring movie;
    bool finished = false;
    std::wstring description;
} g_Movie;

void CALLBACK DriveMovie(HWND, UINT, UINT_PTR, DWORD)
{
    HWND sheet = MakeMovie_GetSheet();
    HWND page = sheet ? PropSheet_GetCurrentPageHwnd(sheet) : nullptr;
    if (!page)
        return;
    if (g_Movie.step == 0 && GetDlgItem(page, IDC_MD_WEB)) {
        g_Movie.step = 1;
        SendMessageW(GetDlgItem(page, IDC_MD_WEB), BM_CLICK, 0, 0);   // one click moves on
    } else if (g_Movie.step == 1 && GetDlgItem(page, IDC_MS_TITLE)) {
        SetDlgItemTextW(page, IDC_MS_TITLE, L"Our Trip");
        SetDlgItemTextW(page, IDC_MS_ARTIST, L"The Family");
        g_Movie.step = 2;
        PropSheet_PressButton(sheet, PSBTN_NEXT);
    } else if (g_Movie.step == 2 && GetDlgItem(page, IDC_MR_TEMPLATE)) {
        HWND combo = GetDlgItem(page, IDC_MR_TEMPLATE);
        const LRESULT row = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(L"Project Video, Uncompressed"));
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_MR_TEMPLATE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        wchar_t text[1025] = L"";
        GetDlgItemTextW(page, IDC_MR_DESCRIPTION, text, 1025);
        g_Movie.description = text;
        SetDlgItemTextW(page, IDC_MR_PATH, g_Movie.movie.c_str());
        g_Movie.step = 3;
        PropSheet_PressButton(sheet, PSBTN_NEXT);
    } else if (g_Movie.step == 3 && GetDlgItem(page, IDC_MG_PLAY) && IsWindowEnabled(GetDlgItem(page, IDC_MG_PLAY))) {
        g_Movie.step = 4;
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
    EXPECT_EQ(24, fixtures::FrameStamp(v, 24));
    v->Release();
    // The page beside it names it, with the summary typed in the wizard and the frame size.
    const std::string page = ReadText(rp.dir.Path(L"Our Trip_avi.htm"));
    EXPECT_NE(std::string::npos, page.find("<title>Our Trip</title>")) << page;
    EXPECT_NE(std::string::npos, page.find("<p>The Family</p>"));
    EXPECT_NE(std::string::npos, page.find("src=\"Our Trip.avi\""));
    EXPECT_NE(std::string::npos, page.find("width=\"128\" height=\"147\"")) << "the height and 75 for the controls\n" << page;
    EXPECT_EQ(std::string::npos, page.find("$$"));
    EXPECT_STREQ(L"Our Trip", Summary_GetItem(Project_GetSummary(rp.project), SUMMARY_ID('I', 'N', 'A', 'M')));
    EXPECT_EQ(0, g_ActiveRenders.load());
}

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
        EXPECT_EQ(c.templ, t.substr(t.rfind(L'\\') + 1)) << c.movie;
    }
}

} // namespace
