// The Explorer and the Media Pool as the user's guide shows them: the Explorer over a folder of
// media files with one selected, the pool over media filed in bins. With TOVIN_POOL_SHOT or
// TOVIN_EXPLORER_SHOT set to a path, the window is written there as a PNG.
#include "../frame/timeline_tools_fixture.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "../media/media_fixtures.h"
#include "../window_shot.h"
#include "media/media.h"
#include "mediapool/explorer_wnd.h"
#include "mediapool/mediapool.h"
#include "mediapool/mediapool_wnd.h"
#include "model/media_bin.h"
#include "nkexplorer.h"
#include "resources/command_ids.h"
#include "shell/mainframe_glue.h"

namespace {

// The pool's and the Explorer's kept views, cleared so that each opens as it first does.
constexpr int kKeptViews[] = {3706, 10699, 3711, 1102, 1103, 1104};

class GuidePictures : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        for (int metric : kKeptViews)
            Frame_WriteMetricBlock(metric, nullptr, 0);
    }
    void TearDown() override
    {
        if (MediaPoolWnd_GetState(&pool_))
            MediaPoolWnd_Show(frame_, 1);
        if (ExplorerWnd_GetControl())
            ExplorerWnd_Show(frame_, 1);
        Pump();
        for (int metric : kKeptViews)
            Frame_WriteMetricBlock(metric, nullptr, 0);
        TimelineTools::TearDown();
    }

    static void Wave(const std::wstring& path, uint32_t rate, uint16_t channels, uint32_t frames)
    {
        fixtures::WavSpec spec;
        spec.rate = rate;
        spec.channels = channels;
        spec.frames = frames;
        fixtures::WriteWav(path, spec);
    }

    int32_t Media(const std::wstring& path)
    {
        tMEDIA* m = nullptr;
        EXPECT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project_->mediaPool, path.c_str(), &m, 0, nullptr));
        return m ? m->nMediaId : -1;
    }

    static void Repaint(HWND window)
    {
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Pump();
    }

    tMEDIAPOOLSTATE pool_ = {};
};

// Both in one frame: a docked window of an earlier test's frame can come back folded in the next.
TEST_F(GuidePictures, TheExplorerListsAFolderOfMediaAndTheMediaPoolItsMediaAndBins)
{
    // The Explorer over a folder of media files, one of them selected and summed up.
    const std::wstring folder = dir_.Path(L"Session");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((folder + L"\\Takes").c_str(), nullptr));
    Wave(folder + L"\\drums.wav", 44100, 2, 44100 * 8);
    Wave(folder + L"\\voice.wav", 8000, 1, 8000 * 3);
    Wave(folder + L"\\room tone.wav", 22050, 1, 22050 * 20);
    fixtures::WriteBmp(folder + L"\\title.bmp", 64, 48, 24);

    SendMessageW(frame_, WM_COMMAND, ID_VIEW_EXPLORER, 0);
    Pump();
    HWND control = ExplorerWnd_GetControl();
    ASSERT_NE(nullptr, control);
    ASSERT_EQ(1, SendMessageW(control, NKEXPM_SETFOLDER, 0, reinterpret_cast<LPARAM>(folder.c_str())));
    Pump();
    HWND list = reinterpret_cast<HWND>(SendMessageW(control, NKEXPM_LISTWINDOW, 0, 0));
    EXPECT_EQ(5, ListView_GetItemCount(list)) << "the folder and the four media files";
    EXPECT_TRUE(ExplorerWnd_HandleViewCommand(ID_EXPLORER_DETAILS));
    ASSERT_NE(0, SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(L"drums.wav")));
    HWND summary = reinterpret_cast<HWND>(SendMessageW(control, NKEXPM_SUMMARYWINDOW, 0, 0));
    ASSERT_NE(nullptr, summary);
    ASSERT_TRUE(PumpUntil([&] { return GetWindowTextLengthW(summary) > 0; })) << "the summary tells of the file";

    RECT r = {};
    GetWindowRect(control, &r);
    ASSERT_TRUE(IsWindowVisible(control));
    ASSERT_GT(r.right - r.left, 200);
    ASSERT_GT(r.bottom - r.top, 100) << "the dock area shows the Explorer";
    SetWindowPos(frame_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Repaint(frame_);
    frametest::WriteWindowShot(control, "TOVIN_EXPLORER_SHOT");

    // Closed, and the Media Pool opened over media filed in two bins.
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_EXPLORER, 0);
    Pump();
    ASSERT_EQ(nullptr, ExplorerWnd_GetControl());
    const int32_t tone = Media(wav_);
    const std::wstring music = dir_.Path(L"music.wav"), loop = dir_.Path(L"loop.wav"), still = dir_.Path(L"still.bmp");
    Wave(music, 44100, 2, 44100 * 4);
    Wave(loop, 22050, 1, 22050);
    fixtures::WriteBmp(still, 64, 48, 24);
    const int32_t musicId = Media(music), loopId = Media(loop), stillId = Media(still);
    App_FlushChangesForced();

    SendMessageW(frame_, WM_COMMAND, ID_VIEW_MEDIA_POOL, 0);
    Pump();
    ASSERT_TRUE(MediaPoolWnd_GetState(&pool_));
    const uint32_t root = Project_GetMediaBinRoot(project_)->dwId;
    uint32_t sounds = 0, pictures = 0;
    ASSERT_EQ(NK_S_OK, MediaPoolWnd_CreateBin(root, L"Sounds", &sounds));
    ASSERT_EQ(NK_S_OK, MediaPoolWnd_CreateBin(root, L"Pictures", &pictures));
    ASSERT_EQ(NK_S_OK, MediaPoolWnd_MoveMediaToBin({tone, musicId, loopId}, 0, sounds));
    ASSERT_EQ(NK_S_OK, MediaPoolWnd_MoveMediaToBin({stillId}, 0, pictures));
    App_FlushChangesForced();

    // Floating, it is made wide enough for the picture; docked, it keeps the frame's layout.
    HWND root_window = GetAncestor(pool_.window, GA_ROOT);
    if (root_window != frame_)
        SetWindowPos(root_window, HWND_TOP, 20, 20, 700, 320, SWP_SHOWWINDOW);
    Pump();
    MediaPoolWnd_GetState(&pool_);
    TreeView_Expand(pool_.tree, MediaPoolWnd_FindTreeItem(POOLNODE_BINROOT, root), TVE_EXPAND);
    ASSERT_NE(nullptr, MediaPoolWnd_FindTreeItem(POOLNODE_BIN, sounds));
    ASSERT_NE(nullptr, MediaPoolWnd_FindTreeItem(POOLNODE_BIN, pictures));
    ASSERT_EQ(POOLVIEW_THUMBNAILS, pool_.view);
    EXPECT_EQ(POOLNODE_ALLMEDIA, pool_.selectedKind);
    EXPECT_EQ(4u, pool_.mediaIds.size()) << "All Media lists every media, filed or not";
    InvalidateRect(pool_.list, nullptr, TRUE);
    ASSERT_TRUE(PumpUntil([&] {
        App_FlushChangesForced();
        return MediaPoolWnd_HasThumbnail(stillId);
    }));
    Repaint(root_window);
    frametest::WriteWindowShot(pool_.window, "TOVIN_POOL_SHOT");
}

} // namespace
