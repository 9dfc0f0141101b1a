// File > Download Media through a real frame against a small service on this machine: the chosen
// media are saved into the folder of the dialog and join the project's media pool; a service that
// drops the connection is told as no connection and adds nothing.
#include "render/media_server.h"

#include "frame/frame_fixture.h"

#include <windows.h>

#include <string>
#include <vector>

#include "include/prefs.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/project.h"
#include "render/net_media.h"
#include "render/publish.h"
#include "render/render_fixture.h"
#include "render/render_job.h"
#include "resources/command_ids.h"
#include "resources/render_res.h"
#include "shell/current_project.h"

using fixtures::CMediaServer;
using fixtures::RenderProject;

namespace {

// The timer callback takes no user data, so it passes what it saw to the test through this global.
// The dialog field is also a latch: once it is true, later ticks do nothing.
struct tCHOSEN {
    bool dialog = false;
    int rows = 0;
} g_Chosen;

// Chooses every medium the dialog lists and downloads them.
void CALLBACK ChooseAll(HWND, UINT, UINT_PTR, DWORD)
{
    // The timer starts in SetUp, before a dialog exists, so early ticks find none and simply wait
    // for the next one.
    HWND dlg = NetMedia_GetDialog();
    if (!dlg || g_Chosen.dialog)
        return;
    // Set before the messages go out, so a tick that comes while the dialog is still closing
    // cannot press OK again.
    g_Chosen.dialog = true;
    HWND list = GetDlgItem(dlg, IDC_DL_LIST);
    g_Chosen.rows = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    // Both ends of the range are inclusive: for one row it is 0 to 0.
    SendMessageW(list, LB_SELITEMRANGE, TRUE, MAKELPARAM(0, g_Chosen.rows - 1));
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
}

class DownloadWindow : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        g_Chosen = tCHOSEN();
        // A timer without a window is served by whichever message loop runs on this thread, a
        // dialog's own included, so the callback still gets its turn while the menu command is
        // running.
        m_timer = SetTimer(nullptr, 0, 30, ChooseAll);
    }
    void TearDown() override
    {
        KillTimer(nullptr, m_timer);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tovin\\Publish");
        g_Prefs.publishFolder[0] = 0;
        App_SetCurrentProject(nullptr);
        FrameTest::TearDown();
    }
    UINT_PTR m_timer = 0;
};

tPUBLISHSETTINGS Settings(const std::wstring& address)
{
    tPUBLISHSETTINGS s = {};
    wcscpy(s.address, address.c_str());
    wcscpy(s.account, L"family");
    wcscpy(s.key, L"k3y");
    return s;
}

// Built from the byte range, not from a C string, so zero bytes inside the file are kept.
std::string FileBytes(const std::wstring& path)
{
    const std::vector<uint8_t> b = fixtures::ReadBytes(path);
    return std::string(b.begin(), b.end());
}

TEST_F(DownloadWindow, TheChosenMediaArriveInTheProjectsPool)
{
    RenderProject rp(false);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    CMediaServer server(CMediaServer::Mode::Ok);
    server.SetList("Beach Sound.wav\n");
    const std::string bytes = FileBytes(rp.wav);
    // The service is asked for the percent-encoded name, while the list and the saved file have
    // the plain one with its space.
    server.AddFile("Beach%20Sound.wav", bytes);
    const tPUBLISHSETTINGS s = Settings(server.Address());
    ASSERT_TRUE(Publish_SaveSettings(&s));
    fixtures::TempDir into;
    wcsncpy(g_Prefs.publishFolder, into.Root().c_str(), 259);
    // Posted, so the command runs inside the PumpUntil loop below.
    PostMessageW(frame_, WM_COMMAND, ID_FILE_DOWNLOAD_MEDIA, 0);
    const std::wstring saved = into.Path(L"Beach Sound.wav");
    tMEDIA* media = nullptr;
    EXPECT_TRUE(PumpUntil(
        [&] {
            // No running job is also the state before the command starts, so the dialog must have
            // been answered and the medium found in the pool as well.
            return g_Chosen.dialog && !IsJobRunning() &&
                   NK_SUCCEEDED(MediaPool_Find(&rp.project->mediaPool, saved.c_str(), &media)) && media;
        },
        30000));
    EXPECT_EQ(1, g_Chosen.rows);
    EXPECT_TRUE(bytes == FileBytes(saved)) << "the file as the service gave it";
    EXPECT_NE(nullptr, media) << "the medium is in the pool";
    EXPECT_TRUE(s_Boxes.empty());
}

TEST_F(DownloadWindow, AServiceThatDropsTheConnectionIsToldAsNoConnection)
{
    RenderProject rp(false);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    CMediaServer server(CMediaServer::Mode::Reset);
    tPUBLISHSETTINGS s = Settings(server.Address());
    ASSERT_TRUE(Publish_SaveSettings(&s));
    fixtures::TempDir into;
    wcsncpy(g_Prefs.publishFolder, into.Root().c_str(), 259);
    s_Questions.clear();
    // Sent, unlike in the test above: the command has returned before the checks, which need no
    // pumping.
    SendMessageW(frame_, WM_COMMAND, ID_FILE_DOWNLOAD_MEDIA, 0);
    ASSERT_EQ(1u, s_Questions.size());
    EXPECT_NE(std::wstring::npos, s_Questions[0].find(L"did not detect an Internet connection"));
    // Still false, so no timer tick found a dialog to answer.
    EXPECT_FALSE(g_Chosen.dialog);
    EXPECT_TRUE(fixtures::ListFolder(into.Root()).empty());
    EXPECT_TRUE(s_Boxes.empty());
}

} // namespace
