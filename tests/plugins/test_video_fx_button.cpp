// The FX button of a video event in the main timeline opens the Video FX window on that event's
// effects, and the next event's button shows that one in the same window.
#include "../frame/timeline_tools_fixture.h"

#include <commctrl.h>

#include "model/video_fx.h"
#include "nkplugin.h"
#include "nkvideofx.h"
#include "plugins/videofx/keyframe_curves.h"
#include "plugins/videofx/video_fx_wnd.h"

namespace {

// The command that AnswerChainMenu gives back in place of a user's choice. A test sets it before
// the right click, since the hook answers as soon as the menu would show.
UINT s_ChainAnswer;
std::vector<UINT> s_ChainItems;
// Records the commands on offer, then answers. Windows reports id 0 for a separator and -1 for an
// item that opens a submenu; both are skipped, so the list holds plain commands in menu order.
UINT AnswerChainMenu(HMENU menu, void*)
{
    s_ChainItems.clear();
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i)
        if (GetMenuItemID(menu, i) && GetMenuItemID(menu, i) != static_cast<UINT>(-1))
            s_ChainItems.push_back(GetMenuItemID(menu, i));
    return s_ChainAnswer;
}

class VideoFxButton : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        ASSERT_EQ(NK_S_OK, KeyframeCurves_Init(&g_KeyframeCurves));
        saved_ = VideoFx_GetHooks();
        // The old hooks are copied before these replace them, so that TearDown can put them back.
        VideoFxWnd_InstallHooks();   // as start-up does
        ASSERT_EQ(NK_S_OK, Track_Create(&video_, project_, TRACKTYPE_VIDEO, 0, L"Picture"));
        video_->nHeight = 80;
        // The events start at 2 s and 10 s and last 6 s each, which leaves a gap from 8 s to 10 s
        // between them.
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&shots_[i], project_, video_, (2 + 8 * i) * kSecond, 6 * kSecond));
            // The lock lasts to the end of the loop body, so the chain edit runs under it and the
            // next event is created without it.
            CProjectLock lock(project_, 1);
            tNKVIDEOFILTERCACHE* c =
                VideoFx_InsertPlugIn(&shots_[i]->props.pVideo->pFxChain, CLSID_NkBrightnessFx, -1, -1);
            ASSERT_NE(nullptr, c);
            VideoFx_SetHostContext(c, shots_[i], VFXCHAIN_EVENT);
        }
        Flush();
        TrackView_InvalidateParts(View(), TVPART_TRACKAREA);
        UpdateWindow(View()->hwnd);
    }
    // The window closes while the hooks, the curves and the project it uses still exist; the base
    // fixture goes last.
    void TearDown() override
    {
        VideoFxWnd_SetPopupHook(nullptr, nullptr);
        VideoFxWnd_Close();
        Flush();
        VideoFx_SetHooks(&saved_);
        KeyframeCurves_Free(&g_KeyframeCurves);
        TimelineTools::TearDown();
    }
    void Click(POINT p)
    {
        Mouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, p.x, p.y, 0);
        Flush();
    }

    tVIDEOFXHOOKS saved_ = {};
    tTRACK* video_ = nullptr;
    tEVENT* shots_[2] = {};
};

TEST_F(VideoFxButton, TheEventsFxButtonOpensTheVideoFxWindowOnItsEffects)
{
    const tTVEVENTDISPLAY* first = Event_GetViewDisplay(shots_[0]);
    ASSERT_TRUE(first->flags & TVED_FXBUTTON);
    // Checks that the button's stored position really hits the button, so a later failure points
    // at the click and not at the layout.
    ASSERT_EQ(HIT_FXBUTTON, Part(first->buttons[0].x, first->buttons[0].y));
    const uint32_t undo = UndoCount();
    Click(first->buttons[0]);
    tVIDEOFXWND* w = VideoFxWnd_Get();
    ASSERT_NE(nullptr, w);
    EXPECT_TRUE(IsWindowVisible(VideoFxWnd_GetWindow(w)));
    EXPECT_EQ(VFXTARGET_EVENT, VideoFxWnd_GetKind(w));
    EXPECT_EQ(shots_[0], VideoFxWnd_GetOwner(w));
    HWND view = GetDlgItem(VideoFxWnd_GetWindow(w), IDC_VFX_VIEW);
    EXPECT_EQ(1, TabCtrl_GetItemCount(GetDlgItem(view, IDC_VFX_TABS)));
    EXPECT_EQ(undo, UndoCount()) << "opening changes nothing";
    // The other event's button: the same window shows that event.
    const HWND window = VideoFxWnd_GetWindow(w);
    const tTVEVENTDISPLAY* second = Event_GetViewDisplay(shots_[1]);
    ASSERT_TRUE(second->flags & TVED_FXBUTTON);
    Click(second->buttons[0]);
    ASSERT_EQ(w, VideoFxWnd_Get());
    EXPECT_EQ(window, VideoFxWnd_GetWindow(w));
    EXPECT_EQ(shots_[1], VideoFxWnd_GetOwner(w));
}

TEST_F(VideoFxButton, ARightClickOnTheButtonRunsTheChainMenuOfTheEventsEffects)
{
    VideoFxWnd_SetPopupHook(AnswerChainMenu, nullptr);
    // A copy of the point, so both right clicks go to the same place whatever the first command
    // redraws.
    const POINT c = Event_GetViewDisplay(shots_[0])->buttons[0];
    tNKVIDEOFILTERCACHE* fx = NkVideoPlugin_GetCache(shots_[0]->props.pVideo->pFxChain, 0);
    const uint32_t undo = UndoCount();
    s_ChainAnswer = VFXCMD_BYPASSALL;
    // Waits past the double-click time, so that this press cannot pair up with an earlier one.
    Sleep(GetDoubleClickTime() + 20);
    Mouse(WM_RBUTTONDOWN, c.x, c.y, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, c.x, c.y, 0);
    Flush();
    EXPECT_EQ((std::vector<UINT>{VFXCMD_CHOOSER, VFXCMD_BYPASSALL, VFXCMD_ENABLEALL, VFXCMD_DELETEALL}), s_ChainItems);
    EXPECT_TRUE(fx->dwFlags & NKVFC_BYPASSED);
    EXPECT_EQ(undo + 1, UndoCount());
    EXPECT_EQ(nullptr, VideoFxWnd_Get()) << "no window opens for a command that acts by itself";
    // Enable All from the same menu brings it back in a step of its own.
    s_ChainAnswer = VFXCMD_ENABLEALL;
    Sleep(GetDoubleClickTime() + 20);
    Mouse(WM_RBUTTONDOWN, c.x, c.y, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, c.x, c.y, 0);
    Flush();
    // Read through the pointer taken at the start: both commands change the flag on the same
    // cache.
    EXPECT_FALSE(fx->dwFlags & NKVFC_BYPASSED);
    EXPECT_EQ(undo + 2, UndoCount());
}

} // namespace
