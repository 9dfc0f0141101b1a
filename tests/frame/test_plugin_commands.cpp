// The View menu's plug-in commands: the audio FX chain window and the Plug-In Manager open as tool
// windows of the frame and close again.
#include "frame_fixture.h"

#include <commctrl.h>

#include "plugins/chooser/plugin_chooser.h"
#include "plugins/fxchain/fx_chain.h"
#include "resources/command_ids.h"

namespace {

class PlugInCommands : public FrameTest {
protected:
    // Kind 0 is the menu's (which closes an open window); 1 a key's (which brings it forward).
    void Command(int id, int kind) { SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(id, kind), 0); }
};

TEST_F(PlugInCommands, TheViewCommandsOpenTheChainWindowAndTheManagerOverTheFrame)
{
    Command(ID_VIEW_AUDIO_PLUGINS, 0);
    HWND chain = FxChainWnd_GetWindow();
    ASSERT_NE(nullptr, chain);
    EXPECT_EQ(frame_, GetWindow(GetParent(chain), GW_OWNER)) << "its dock window floats over the frame";
    EXPECT_EQ(FXCHAINWND_EMPTY, FxChainWnd_GetKind()) << "no chain to show yet";
    Command(ID_VIEW_AUDIO_PLUGINS, 1);
    EXPECT_EQ(chain, FxChainWnd_GetWindow()) << "from a key it is brought forward";

    Command(ID_VIEW_PLUG_IN_MANAGER, 0);
    HWND manager = PlugInManager_GetWindow();
    ASSERT_NE(nullptr, manager);
    HWND tv = GetDlgItem(manager, IDC_CHOOSER_EXPLORER);
    ASSERT_NE(nullptr, tv);
    EXPECT_GT(TreeView_GetCount(tv), 16u) << "the whole tree, default folders and plug-ins";
    Command(ID_VIEW_PLUG_IN_MANAGER, 0);
    EXPECT_EQ(nullptr, PlugInManager_GetWindow()) << "the menu command closes it";
    Command(ID_VIEW_AUDIO_PLUGINS, 0);
    EXPECT_EQ(nullptr, FxChainWnd_GetWindow());
    EXPECT_TRUE(s_Boxes.empty());
}

} // namespace
