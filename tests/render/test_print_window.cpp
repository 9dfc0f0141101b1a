// Tools > Print Video to Tape through a real frame: the wizard as the user drives it (template,
// durations, device control), then the print job sends the pattern and every frame to the device.
#include "frame/frame_fixture.h"

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <string>
#include <vector>

#include "include/prefs.h"
#include "media/video_fixtures.h"
#include "model/app_state.h"
#include "preview/video_device.h"
#include "render/print_tape.h"
#include "render/null_video_fixture.h"
#include "render/render_fixture.h"
#include "render/render_job.h"
#include "render/render_request.h"
#include "nkfilewrite.h"
#include "resources/command_ids.h"
#include "resources/render_res.h"
#include "shell/current_project.h"

using fixtures::RenderProject;

namespace {

// A 50 ms timer plays the user: each tick, DriveWizard reads the page that is up, notes what it
// saw in g_Wizard and presses the button that leads on. The test posts the menu command and pumps
// messages, which also delivers the ticks, until the wizard is gone and the render has ended. It
// then checks g_Wizard, the preferences and the output the null video device recorded. g_Wizard
// outlives a test, so SetUp resets it before the timer starts.
std::wstring Text(HWND w)
{
    wchar_t text[300] = L"";
    if (w)
        GetWindowTextW(w, text, 300);
    return text;
}

// step names the page to handle next: 0 template, 1 durations, 2 device control, 3 finished.
// loopEnabled and controlEnabled start as the opposite of what the test expects, so a page that
// was never read fails it.
struct tWIZARDSEEN {
    int step = 0;
    int templates = 0;
    bool loopEnabled = true;
    std::wstring description;
    std::wstring leader;
    bool controlEnabled = false;
} g_Wizard;

// Each tick moves the wizard one page on, as the user would.
void CALLBACK DriveWizard(HWND, UINT, UINT_PTR, DWORD)
{
    // Ticks also come before the wizard opens and after it closes; they do nothing.
    HWND sheet = PrintWizard_GetSheet();
    if (!sheet)
        return;
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    if (!page)
        return;
    // The control tells which page is up, the step whether it was handled already. The button
    // press is only posted, so the next tick may still find the old page; with the step moved on,
    // it is not handled twice.
    if (g_Wizard.step == 0 && GetDlgItem(page, IDC_PF_TEMPLATE)) {
        g_Wizard.templates = static_cast<int>(SendDlgItemMessageW(page, IDC_PF_TEMPLATE, CB_GETCOUNT, 0, 0));
        g_Wizard.loopEnabled = IsWindowEnabled(GetDlgItem(page, IDC_PF_LOOPONLY)) != FALSE;
        g_Wizard.description = Text(GetDlgItem(page, IDC_PF_DESCRIPTION));
        g_Wizard.step = 1;
        PropSheet_PressButton(sheet, PSBTN_NEXT);
    } else if (g_Wizard.step == 1 && GetDlgItem(page, IDC_PL_LEADER)) {
        // At 25 frames a second a frame lasts 0.04 s: 0.2 s gives the 5 pattern frames and 0.08 s
        // the 2 black ones checked below. In units of 100 ns, 0.2 s is the 2000000 expected in the
        // preferences.
        SetDlgItemTextW(page, IDC_PL_PATTERNSECONDS, L"0.2");
        SetDlgItemTextW(page, IDC_PL_LEADER, L"-3");
        SetDlgItemTextW(page, IDC_PL_TRAILER, L"0.08");
        // Clicked only when checked, so the tone ends up off whatever the page started with.
        // BM_CLICK also notifies the page, as a real click does.
        if (IsDlgButtonChecked(page, IDC_PL_TONE) == BST_CHECKED)
            SendMessageW(GetDlgItem(page, IDC_PL_TONE), BM_CLICK, 0, 0);
        g_Wizard.step = 2;
        PropSheet_PressButton(sheet, PSBTN_NEXT);
    } else if (g_Wizard.step == 2 && GetDlgItem(page, IDC_PD_CONTROL)) {
        g_Wizard.controlEnabled = IsWindowEnabled(GetDlgItem(page, IDC_PD_CONTROL)) != FALSE;
        SendMessageW(GetDlgItem(page, IDC_PD_CONTROL), BM_CLICK, 0, 0);
        g_Wizard.step = 3;
        PropSheet_PressButton(sheet, PSBTN_FINISH);
    } else if (g_Wizard.step == 1 && GetDlgItem(page, IDC_PL_LEADER) == nullptr) {
        // Still on the first page.
    }
}

class PrintWindow : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        g_Wizard = tWIZARDSEEN();
        ASSERT_TRUE(fixtures::NullVideo_Select(drivers_));
        // Without a window the system picks the timer's id, which KillTimer needs later.
        m_timer = SetTimer(nullptr, 0, 50, DriveWizard);
    }
    void TearDown() override
    {
        KillTimer(nullptr, m_timer);
        App_SetCurrentProject(nullptr);
        FrameTest::TearDown();
    }
    UINT_PTR m_timer = 0;
    fixtures::TempDir drivers_;
};

TEST_F(PrintWindow, TheWizardChoosesAndThePrintSendsEveryFrameInOrder)
{
    RenderProject rp(true);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    // A template of the project's own frame size and rate, which the wizard starts with.
    INkFileIORender* types = Render_GetTypes();
    ASSERT_NE(nullptr, types);
    INkWriteFileClass* cls = nullptr;
    ASSERT_TRUE(SUCCEEDED(types->FindClassByText(L"avi", &cls)) && cls);
    int32_t type = -1, index = -1;
    cls->GetTypeIndex(&type);
    cls->Release();
    tNKCUSTOMTEMPLATE custom = {};
    wcscpy(custom.szName, L"Print Test 128x72");
    custom.bAudio = 1;
    custom.nRate = 48000;
    custom.wBits = 16;
    custom.nChannels = 2;
    custom.bVideo = 1;
    custom.nWidth = RenderProject::kWidth;
    custom.nHeight = RenderProject::kHeight;
    custom.dFrameRate = 25.0;
    custom.dPixelAspect = 1.0;
    ASSERT_EQ(S_OK, types->SaveCustomTemplate(type, &custom, &index));
    g_Prefs.dvPrintPrintTemplate = index;
    PostMessageW(frame_, WM_COMMAND, ID_TOOLS_PRINT_TO_TAPE, 0);
    // Step 3 is set before Finish is handled, so the sheet must be gone too.
    ASSERT_TRUE(PumpUntil([] { return g_Wizard.step == 3 && !PrintWizard_GetSheet(); }, 30000));
    EXPECT_TRUE(PumpUntil([] { return g_ActiveRenders.load() == 0 && !IsJobRunning(); }, 60000));
    EXPECT_GT(g_Wizard.templates, 0) << "the type's templates but its first";
    EXPECT_FALSE(g_Wizard.description.empty());
    EXPECT_FALSE(g_Wizard.loopEnabled) << "no loop region";
    EXPECT_TRUE(g_Wizard.controlEnabled) << "the device opened";
    // What was chosen is kept.
    EXPECT_EQ(2000000, g_Prefs.dvPrintPrintLeader);
    EXPECT_EQ(0, g_Prefs.dvPrintPrintLeaderBlack) << "a negative duration is 0";
    EXPECT_EQ(1u, g_Prefs.dvPrintAutoPrint);
    EXPECT_EQ(0u, g_Prefs.dvPrintPrintAudioTone);
    // The device got the pattern, then each frame by its number, then the trailer.
    std::vector<int32_t> stills;
    std::vector<int64_t> frames;
    int32_t width = 0;
    for (const fixtures::tPRINTEDOUTPUT& o : fixtures::NullVideo_Printed()) {
        stills.push_back(o.still);
        // A still of 0 is the pattern and 1 is black; a negative one marks a frame of the project,
        // whose number is read from its picture.
        if (o.still < 0) {
            // Bytes in a row over bytes in a pixel: at 32 bits, 512 / 4 = 128 pixels.
            width = o.bits ? static_cast<int32_t>(o.row.size()) / (o.bits / 8) : 0;
            frames.push_back(fixtures::ReadStamp(o.row.data(), width, o.bits / 8));
        }
    }
    // Seven entries at least, or the indexing below would leave the vector.
    ASSERT_GE(stills.size(), size_t(5 + 2));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(0, stills[i]) << "the pattern";
    EXPECT_EQ(1, stills[stills.size() - 1]) << "the black trailer";
    EXPECT_EQ(1, stills[stills.size() - 2]);
    ASSERT_FALSE(frames.empty());
    ASSERT_EQ(size_t(25), frames.size());
    for (size_t n = 0; n < frames.size(); ++n)
        EXPECT_EQ(static_cast<int64_t>(n), frames[n]) << n;
    EXPECT_EQ(RenderProject::kWidth, width);
    EXPECT_TRUE(s_Boxes.empty());
    types->DeleteCustomTemplate(type, index);
    types->Release();
}

} // namespace
