// Tools > Burn Video CD through a real frame: the dialog renders the project with the Video CD
// template and the command burns the movie to the disc image recorder.
#include "frame/frame_fixture.h"

#include <windows.h>

#include <string>
#include <vector>

#include "include/prefs.h"
#include "model/app_state.h"
#include "nkcd.h"
#include "nkfilewrite.h"
#include "render/render_fixture.h"
#include "render/render_job.h"
#include "render/vcd.h"
#include "resources/cd_res.h"
#include "resources/command_ids.h"
#include "shell/current_project.h"

using fixtures::RenderProject;

namespace {

// Passes data between the test body and the timer callback. It is a global because a timer set
// without a window hands its callback no pointer of the caller's. The step goes from 0 to 1 once
// the dialog has been filled in.
struct tVCDSEEN {
    int step = 0;
    std::wstring movie;
    std::wstring format, templ, size;
    bool renderChosen = false;
    std::vector<std::wstring> boxes;   // any question asked, answered No
} g_Vcd;

// Runs whenever this thread dispatches messages, so it can work the dialog while the test body
// waits in PumpUntil.
void CALLBACK DriveVcd(HWND, UINT, UINT_PTR, DWORD)
{
    // Comes before the step test so that questions raised after the burn button was pressed are
    // still answered, on later ticks.
    fixtures::AnswerSystemBoxes(VcdDialog_GetWindow(), &g_Vcd.boxes);
    HWND dlg = VcdDialog_GetWindow();
    if (!dlg || g_Vcd.step != 0)
        return;
    // Set before any message goes to the dialog: if one of them pumps messages, a nested tick
    // returns above instead of pressing the button twice.
    g_Vcd.step = 1;
    wchar_t text[260] = L"";
    GetDlgItemTextW(dlg, IDC_VCD_FORMAT, text, 260);
    g_Vcd.format = text;
    GetDlgItemTextW(dlg, IDC_VCD_TEMPLATE, text, 260);
    g_Vcd.templ = text;
    GetDlgItemTextW(dlg, IDC_VCD_SIZE, text, 260);
    g_Vcd.size = text;
    g_Vcd.renderChosen = IsDlgButtonChecked(dlg, IDC_VCD_RENDER) == BST_CHECKED;
    SetDlgItemTextW(dlg, IDC_VCD_PATH, g_Vcd.movie.c_str());
    SendMessageW(GetDlgItem(dlg, IDC_VCD_BURN), BM_CLICK, 0, 0);
    // Posted, not sent, so this callback returns before the dialog handles OK.
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
}

class VcdWindow : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // The dialog remembers its type and template for every render dialog after it.
        m_prefs = g_Prefs;
        // Must precede the timer, since a step left at 1 would keep the callback from driving the
        // dialog.
        g_Vcd = tVCDSEEN();
        m_timer = SetTimer(nullptr, 0, 50, DriveVcd);
    }
    void TearDown() override
    {
        KillTimer(nullptr, m_timer);
        App_SetCurrentProject(nullptr);
        g_Prefs = m_prefs;
        FrameTest::TearDown();
    }
    UINT_PTR m_timer = 0;
    tPREFS m_prefs;
};

TEST_F(VcdWindow, BurnVideoCdRendersTheProjectAndBurnsTheMovie)
{
    RenderProject rp(true);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    g_Vcd.movie = rp.dir.Path(L"Our Trip.mpg");
    NkCd_SetImagePath(rp.dir.Path(L"disc.cue").c_str());
    PostMessageW(frame_, WM_COMMAND, ID_TOOLS_BURN_VIDEO_CD, 0);
    ASSERT_TRUE(PumpUntil([&] {
        // A recorded question also ends the wait, so it is reported below by its text instead of
        // as a timeout.
        return g_Vcd.step == 1 && !VcdDialog_GetWindow() && g_ActiveRenders.load() == 0 &&
               (!g_Vcd.boxes.empty() || GetFileAttributesW(rp.dir.Path(L"disc.bin").c_str()) != INVALID_FILE_ATTRIBUTES);
    }, 60000));
    for (const std::wstring& b : g_Vcd.boxes)
        ADD_FAILURE() << "asked: " << std::string(b.begin(), b.end());
    EXPECT_EQ(L"MPEG-1 Video CD (*.mpg)", g_Vcd.format);
    EXPECT_EQ(L"Video CD PAL (VCD)", g_Vcd.templ) << "the template nearest the project (25 frames a second)";
    EXPECT_TRUE(g_Vcd.renderChosen);
    EXPECT_FALSE(g_Vcd.size.empty()) << "the rate by the project's length";
    EXPECT_EQ(S_OK, NkValidateMPEGAsVCD(g_Vcd.movie.c_str()));
    const std::vector<uint8_t> mpeg = fixtures::ReadBytes(g_Vcd.movie);
    const std::vector<uint8_t> bin = fixtures::ReadBytes(rp.dir.Path(L"disc.bin"));
    // The division drops any remainder, so only whole 2324-byte pieces count. A movie of 2,324,000
    // bytes gives 1000 pieces, and (450 + 1000) * 2352 = 3,410,400 bytes.
    EXPECT_EQ((450 + mpeg.size() / 2324) * 2352, bin.size());
}

} // namespace
