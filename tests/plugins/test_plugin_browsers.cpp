// The plug-in browsers for real, as tool windows of a real frame: each opened from the View menu,
// its plug-in list and preset cells read back, the stills watched as they fill in, the cells
// driven with the mouse and keys, and a preset dragged onto an event of the timeline. With
// TOVIN_BROWSER_SHOT set to a path, a picture of the Video FX browser is written there.
#include "../frame/frame_fixture.h"

#include <commctrl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../media/media_fixtures.h"
#include "../media/video_fixtures.h"
#include "../window_shot.h"
#include "editing/tools.h"
#include "framework/mem.h"
#include "include/prefs.h"
#include "include/take.h"
#include "model/take.h"
#include "shell/app_loop.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "model/video_fx.h"
#include "nkplugin.h"
#include "nkvideofx.h"
#include "nkvideohost.h"
#include "persist/undo_buffer.h"
#include "plugins/browsers/plugin_browser.h"
#include "resources/command_ids.h"
#include "shell/current_project.h"
#include "shell/mainframe.h"
#include "shell/mainframe_dock.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"

namespace {

// The project frame and the clip share this size, so the picture fills the frame at 1:1.
constexpr int32_t kW = 128, kH = 72;
// Times count in units of 100 ns, so the clip's two seconds are 20000000.
constexpr int64_t kSecond = 10000000;

// Gives each test a current project holding one video track with one two-second event, and no undo
// or change left pending from building it. The tests open browsers through the frame's command and
// read them back through the ThumbView and list view calls.
class PlugInBrowserTest : public FrameTest {
protected:
    void SetUp() override
    {
        // Comes first because the base fixture supplies frame_, which the next line already uses.
        FrameTest::SetUp();
        ShowWindow(frame_, SW_SHOWNOACTIVATE);
        Pump();
        // Each browser opens as it does the first time: floating over the frame.
        for (uint32_t slot : {SLOT_TRANSITIONS, SLOT_VIDEOFXBROWSER, SLOT_MEDIAGEN})
            g_MainFrame->layout.slots[slot] = {};
        // Balanced by CoUninitialize in TearDown, which runs after the project is destroyed.
        CoInitialize(nullptr);
        // Default preferences keep one test's settings out of the next; the checkerboard colours
        // compared later come from here.
        g_Prefs = g_DefaultPrefs;
        MediaPool_GetAppPool();
        project_ = Project_Create();
        ASSERT_NE(nullptr, project_);
        // Takes away whatever tracks a new project starts with. Index 0 is right on each pass
        // because the list shrinks, and the condition also covers a project without a list.
        while (project_->pTracks && project_->pTracks->nCount)
            Track_Remove(project_, *static_cast<tTRACK**>(NkList_GetItemAddress(project_->pTracks, 0)), 1);
        Project_DestroyRemovedTracks(project_);
        // The previous project is kept so that TearDown can put it back before this one is
        // destroyed.
        previous_ = App_SetCurrentProject(project_);
        tVIDEOFORMATDESC timing;
        VideoFormatDesc_Init(&timing, 25.0, 0, 1.0);
        SIZE size = {kW, kH};
        ASSERT_EQ(NK_S_OK, VideoCtx_SetFormat(project_, 0, 28, &timing, &size, 25.0));
        fixtures::AviSpec clip;
        clip.width = kW;
        clip.height = kH;
        // 50 frames at the project's 25 per second make the two seconds that the event and its
        // take are given below.
        clip.frames = 50;
        const std::wstring path = dir_.Path(L"clip.avi");
        fixtures::WriteAvi(path, clip);
        // Tested with NK_SUCCEEDED, so success codes other than NK_S_OK pass here too.
        ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&project_->mediaPool, path.c_str(), &media_, 0, nullptr)));
        ASSERT_EQ(NK_S_OK, Track_Create(&track_, project_, TRACKTYPE_VIDEO, -1, L"Pictures"));
        ASSERT_EQ(NK_S_OK, Event_Create(&event_, project_, track_, track_->nType, 0, L"Clip", 2 * kSecond));
        event_->nLength = 2 * kSecond;
        tTAKE source = {};
        source.nLength = 2 * kSecond;
        ASSERT_EQ(NK_S_OK, Event_AddTake(project_, event_, media_, &source, 0, 1, 1));
        ASSERT_EQ(NK_S_OK, Track_BuildSegments(track_, 1));
        Project_UpdateLength(project_, 1, 0);
        Project_SetModified(project_, 0);
        // Delivers the changes made by the setup now, so that a test's own flush carries just what
        // that test caused.
        App_FlushChangesForced();
        Pump();
    }

    // The order matters: browsers close first, then the old project becomes current and the
    // changes are flushed, and only then is project_ destroyed. Otherwise the frame could still be
    // working with a project that is gone.
    void TearDown() override
    {
        // A browser that the test already closed has no window and is skipped.
        for (UINT id : {ID_VIEW_TRANSITIONS, ID_VIEW_VIDEO_FX, ID_VIEW_MEDIA_GENERATORS})
            if (PlugInBrowser_GetWindow(KindOf(id)))
                Command(id, 1);
        Pump();
        App_SetCurrentProject(previous_);
        App_FlushChangesForced();
        Pump();
        Project_Destroy(project_);
        CoUninitialize();
        FrameTest::TearDown();
    }

    // Any id other than the first two gives the generators, so pass only the three View commands.
    static int32_t KindOf(UINT id)
    {
        return id == ID_VIEW_TRANSITIONS ? PLUGINBROWSER_TRANSITIONS
               : id == ID_VIEW_VIDEO_FX  ? PLUGINBROWSER_VIDEOFX
                                         : PLUGINBROWSER_GENERATORS;
    }

    // The command as the View menu sends it (close: what closing the frame's windows does).
    void Command(UINT id, int close)
    {
        // lParam carries the request: 0 opens, 1 closes. SendMessage returns after the frame has
        // handled it, and Pump then works through what was posted meanwhile.
        SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(id, 0), close);
        Pump();
    }

    // The window is looked up by kind after the command, so a failed open shows as null; callers
    // assert on it before using its children.
    HWND Open(UINT id)
    {
        SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(id, 0), 0);
        Pump();
        return PlugInBrowser_GetWindow(KindOf(id));
    }

    static HWND View(HWND browser) { return GetDlgItem(browser, IDC_BROWSER_VIEW); }
    static HWND List(HWND browser) { return GetDlgItem(browser, IDC_BROWSER_LIST); }

    // Reads column 0 in list order; the buffer cuts a name at 259 characters.
    static std::vector<std::wstring> ListNames(HWND browser)
    {
        std::vector<std::wstring> names;
        for (int i = 0; i < ListView_GetItemCount(List(browser)); ++i) {
            wchar_t text[260] = {};
            ListView_GetItemText(List(browser), i, 0, text, 260);
            names.push_back(text);
        }
        return names;
    }

    // The names come in cell order, so an index here is also the index for the other ThumbView
    // calls.
    static std::vector<std::wstring> Presets(HWND view)
    {
        std::vector<std::wstring> names;
        for (int32_t i = 0; i < ThumbView_GetItemCount(view); ++i) {
            wchar_t name[260] = {};
            ThumbView_GetItemName(view, i, name, 260);
            names.push_back(name);
        }
        return names;
    }

    // Room for the cells however the dock laid the browser out: 330 pixels hold three columns.
    static void ShowCells(HWND view)
    {
        // The two edge widths make up for a sunken border, leaving 330 pixels inside. At 108 a
        // cell that is three columns with 6 pixels over. The position and the z-order stay as they
        // were.
        SetWindowPos(view, nullptr, 0, 0, 330 + 2 * GetSystemMetrics(SM_CXEDGE), 400, SWP_NOMOVE | SWP_NOZORDER);
        Pump();
    }

    // A view with no cells counts as rendered, so check the number of cells separately where it
    // matters.
    static bool AllRendered(HWND view)
    {
        for (int32_t i = 0; i < ThumbView_GetItemCount(view); ++i)
            if (!ThumbView_HasImage(view, i))
                return false;
        return true;
    }

    // The centre of a rectangle, packed as a mouse message carries it: a cell from 216 to 324
    // gives x 270.
    static LPARAM At(const RECT& r) { return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

    // Compare two readings rather than expecting a fixed number, as building the project may leave
    // records of its own.
    uint32_t UndoCount() { return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))); }

    // A plain sum of the three channels, from 0 to 765, without weights; the order of red and blue
    // makes no difference. 0x808080 gives 384.
    static int Luma(int32_t rgb) { return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF); }

    // TearDown destroys only the project explicitly; the track and the event live in it and are
    // not to be used after that.
    tPROJECT* project_ = nullptr;
    tPROJECT* previous_ = nullptr;
    tMEDIA* media_ = nullptr;
    tTRACK* track_ = nullptr;
    tEVENT* event_ = nullptr;
    // As a member it is destroyed after TearDown has run, so the clip's folder outlasts the
    // project that uses the clip.
    fixtures::TempDir dir_;
};

// What one View command should show: plugin is the first entry of the list, and presets are the
// cells shown for it while it is selected.
struct tBROWSERCASE {
    UINT command;
    const wchar_t* title;
    const wchar_t* plugin;
    std::vector<std::wstring> presets;
    size_t count;   // plug-ins of the kind
};

TEST_F(PlugInBrowserTest, EachViewCommandOpensItsBrowserWithTheKindsPlugInsAndTheirPresets)
{
    const tBROWSERCASE cases[] = {
        {ID_VIEW_TRANSITIONS, L"Transitions", L"Tovin Dissolve", {L"(Default)"}, 1},
        {ID_VIEW_VIDEO_FX, L"Video FX", L"Tovin Brightness", {L"Neutral", L"Brighten", L"Darken"}, 1},
        {ID_VIEW_MEDIA_GENERATORS, L"Media Generators", L"Tovin Solid Color", {L"Black", L"White", L"Transparent"}, 2},
    };
    for (const tBROWSERCASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command);
        HWND browser = Open(c.command);
        ASSERT_NE(nullptr, browser);
        const std::vector<std::wstring> names = ListNames(browser);
        // An assertion, not an expectation, because names[0] below needs at least one entry.
        ASSERT_EQ(c.count, names.size()) << "only the plug-ins of the kind";
        EXPECT_EQ(c.plugin, names[0]);
        EXPECT_EQ(c.presets, Presets(View(browser)));
        EXPECT_EQ(0, ThumbView_GetSelected(View(browser))) << "the first preset is selected";
        // The stills arrive through messages after the window opens, so the test has to pump for
        // them.
        EXPECT_TRUE(PumpUntil([&] { return AllRendered(View(browser)); }));
        // Closing it takes the window away; the command opens it again.
        Command(c.command, 1);
        EXPECT_EQ(nullptr, PlugInBrowser_GetWindow(KindOf(c.command)));
    }
}

TEST_F(PlugInBrowserTest, TheThreeBrowsersOpenTogetherEachOnItsOwnItemAndCloseWithoutLeaks)
{
    const UINT ids[] = {ID_VIEW_TRANSITIONS, ID_VIEW_VIDEO_FX, ID_VIEW_MEDIA_GENERATORS};
    // Once opened and closed, so what the first open builds for good is in place.
    for (UINT id : ids) {
        ASSERT_NE(nullptr, Open(id));
        Command(id, 1);
    }
    // The baseline is taken after the warm-up round; both rounds are held to this same number, so
    // a block left behind in either one shows.
    const int32_t live = Mem_GetLiveCount();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        void* records[3] = {};
        for (int k = 0; k < 3; ++k) {
            HWND browser = Open(ids[k]);
            ASSERT_NE(nullptr, browser);
            tDOCKITEM* item = MainFrame_FindDockItemByWindow(browser);
            ASSERT_NE(nullptr, item);
            // The record is reached through the dock item, which shows that separate browsers do
            // not share one.
            records[k] = item->data;
            ASSERT_NE(nullptr, records[k]) << "the item holds the browser's record";
        }
        EXPECT_NE(records[0], records[1]);
        EXPECT_NE(records[1], records[2]);
        for (int k = 0; k < 3; ++k)
            EXPECT_NE(nullptr, PlugInBrowser_GetWindow(KindOf(ids[k]))) << "all three open at once";
        for (UINT id : ids)
            Command(id, 1);
        for (UINT id : ids)
            EXPECT_EQ(nullptr, PlugInBrowser_GetWindow(KindOf(id)));
        EXPECT_EQ(live, Mem_GetLiveCount());
    }
}

TEST_F(PlugInBrowserTest, StillsFillInOneAfterAnotherInListOrderAndShowWhatThePresetDoes)
{
    HWND browser = Open(ID_VIEW_MEDIA_GENERATORS);
    ASSERT_NE(nullptr, browser);
    HWND view = View(browser);
    ShowCells(view);
    ASSERT_EQ(3, ThumbView_GetItemCount(view));
    // Waiting for the first filling to end leaves no still outstanding when the presets are read
    // again below.
    ASSERT_TRUE(PumpUntil([&] { return AllRendered(view); }));
    // The presets read again (a user preset changed): the cells start without stills. The paint
    // renders the selected one; each tick of the render timer then the next one in list order.
    App_OrChanges(&g_PendingChanges, 0x100);
    // From here to the last of the rendered() checks nothing is pumped. The flush, UpdateWindow
    // and SendMessage all act within the call, so a real timer tick cannot slip in and fill a cell
    // early.
    App_FlushChangesForced();
    // Takes all three cells at once, so a still that appears out of turn fails the comparison as
    // well.
    auto rendered = [&] {
        std::vector<bool> r;
        for (int32_t i = 0; i < 3; ++i)
            r.push_back(ThumbView_HasImage(view, i));
        return r;
    };
    EXPECT_EQ((std::vector<bool>{false, false, false}), rendered());
    InvalidateRect(view, nullptr, FALSE);
    // Sends WM_PAINT straight to the view instead of leaving it to the message loop.
    UpdateWindow(view);
    EXPECT_EQ((std::vector<bool>{true, false, false}), rendered()) << "the selected cell at its paint";
    // A tick sent by hand: one message, one more still.
    SendMessageW(view, WM_TIMER, 98, 0);
    EXPECT_EQ((std::vector<bool>{true, true, false}), rendered());
    SendMessageW(view, WM_TIMER, 98, 0);
    EXPECT_EQ((std::vector<bool>{true, true, true}), rendered());
    EXPECT_EQ(0x000000, ThumbView_GetImagePixel(view, 0, 50, 30)) << "Black";
    EXPECT_EQ(0xFFFFFF, ThumbView_GetImagePixel(view, 1, 50, 30)) << "White";
    // Transparent shows the checkerboard's two greys.
    EXPECT_EQ(static_cast<int32_t>(g_Prefs.rgbChecker1), ThumbView_GetImagePixel(view, 2, 1, 1));
    // Eight pixels to the right in the same row lies in the neighbouring square, hence the other
    // grey.
    EXPECT_EQ(static_cast<int32_t>(g_Prefs.rgbChecker2), ThumbView_GetImagePixel(view, 2, 9, 1));

    browser = Open(ID_VIEW_VIDEO_FX);
    ASSERT_NE(nullptr, browser);
    view = View(browser);
    ShowCells(view);
    ASSERT_TRUE(PumpUntil([&] { return AllRendered(view); }));
    // Neutral is the yardstick, read at the same pixel as the other two. The margin of 60 is 20
    // per channel: with neutral at 300, Brighten must exceed 360 and Darken stay under 240.
    const int neutral = Luma(ThumbView_GetImagePixel(view, 0, 2, 2));
    EXPECT_GT(Luma(ThumbView_GetImagePixel(view, 1, 2, 2)), neutral + 60) << "Brighten";
    EXPECT_LT(Luma(ThumbView_GetImagePixel(view, 2, 2, 2)), neutral - 60) << "Darken";
    if (std::getenv("TOVIN_BROWSER_SHOT")) {
        // Paints the whole top-level window and its children at once, so the picture holds no
        // stale areas.
        RedrawWindow(GetAncestor(browser, GA_ROOT), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Pump();
        frametest::WriteWindowShot(GetAncestor(browser, GA_ROOT), "TOVIN_BROWSER_SHOT");
    }
}

TEST_F(PlugInBrowserTest, CellsAreChosenWithTheMouseAndTheKeysAndEmptySpaceChoosesNone)
{
    HWND browser = Open(ID_VIEW_VIDEO_FX);
    ASSERT_NE(nullptr, browser);
    HWND view = View(browser);
    ShowCells(view);
    EXPECT_EQ(3, ThumbView_GetColumns(view)) << "three cells of 108 in 330 pixels";
    RECT cell;
    ASSERT_TRUE(ThumbView_GetCellRect(view, 2, &cell));
    // Two cells of 108 lie to its left.
    EXPECT_EQ(216, cell.left);
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, At(cell));
    SendMessageW(view, WM_LBUTTONUP, 0, At(cell));
    EXPECT_EQ(2, ThumbView_GetSelected(view));
    const struct {
        WPARAM key;
        // from is clicked first, to is the selection expected after the key.
        int32_t from, to;
    } keys[] = {{VK_RIGHT, 2, 2}, {VK_LEFT, 2, 1}, {VK_LEFT, 0, 0}, {VK_END, 0, 2}, {VK_HOME, 2, 0}, {VK_UP, 1, 0}};
    // The click sets the starting cell anew, so no row depends on the one before. The ends do not
    // wrap: Right stays on 2 and Left on 0. Up from 1 would be 1 - 3 = -2 with three columns, and
    // the selection expected is 0.
    for (const auto& k : keys) {
        ASSERT_TRUE(ThumbView_GetCellRect(view, k.from, &cell));
        SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, At(cell));
        SendMessageW(view, WM_LBUTTONUP, 0, At(cell));
        SendMessageW(view, WM_KEYDOWN, k.key, 0);
        EXPECT_EQ(k.to, ThumbView_GetSelected(view)) << "key " << k.key << " from " << k.from;
    }
    // Below the cells nothing is hit.
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 390));
    // y 390 is still inside the view's 400 pixels of height but under its single row of cells.
    SendMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(10, 390));
    EXPECT_EQ(-1, ThumbView_GetSelected(view));
}

TEST_F(PlugInBrowserTest, APresetDraggedOntoAnEventGoesIntoItsChainAsOneStep)
{
    HWND browser = Open(ID_VIEW_VIDEO_FX);
    ASSERT_NE(nullptr, browser);
    HWND view = View(browser);
    ASSERT_NE(nullptr, g_MainTrackView);
    TrackView_InvalidateParts(g_MainTrackView, TVPART_TRACKAREA);
    // Painted now, so that the event's rectangle asked for below matches what is on screen.
    UpdateWindow(g_MainTrackView->hwnd);
    Pump();
    RECT target;
    ASSERT_TRUE(TrackArea_EventRect(g_MainTrackView, event_, &target));
    POINT drop = {(target.left + target.right) / 2, (target.top + target.bottom) / 2};
    // The view holds the capture during the drag and gets mouse positions in its own client
    // coordinates, even outside its window. The point therefore goes from the track view to the
    // screen and on to the browser's view, and may turn out negative.
    ClientToScreen(g_MainTrackView->hwnd, &drop);
    ScreenToClient(view, &drop);
    const uint32_t steps = UndoCount();
    RECT cell;
    ASSERT_TRUE(ThumbView_GetCellRect(view, 2, &cell));   // Darken
    // Wine takes the capture away when another program takes the focus: pressed again until the
    // release comes while the drag still holds.
    bool dropped = false;
    for (int attempt = 0; attempt < 20 && !dropped; ++attempt) {
        SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, At(cell));
        // 40 pixels is well beyond the usual drag threshold, so this move starts the drag; the
        // next one carries it to the event.
        SendMessageW(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(cell.left + 40, cell.top + 40));
        SendMessageW(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(drop.x, drop.y));
        // Read before the release, because the release ends the capture. Only an attempt that
        // still holds it here counts as a drop.
        dropped = GetCapture() == view;
        // Sent even when the capture was lost, so the next attempt starts with the button up. A
        // negative coordinate survives the packing as a signed 16-bit word.
        SendMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(drop.x, drop.y));
    }
    ASSERT_TRUE(dropped);
    Pump();
    tNKLIST* chain = event_->props.pVideo->pFxChain;
    // Exactly one effect, so attempts that lost the capture added nothing; it also guards the
    // access to entry 0.
    ASSERT_EQ(1, VideoFx_GetCount(chain));
    tNKVIDEOFILTERCACHE* fx = NkVideoPlugin_GetCache(chain, 0);
    EXPECT_TRUE(IsEqualGUID(CLSID_NkBrightnessFx, fx->ident));
    float values[2] = {};
    // The return value is the number of parameters written.
    ASSERT_EQ(2, NkVideoPlugin_GetParamValues(fx->pPlugin, values, 2));
    EXPECT_FLOAT_EQ(-0.25f, values[0]) << "the Darken preset";
    // Adding the effect and setting its preset together make a single undo record.
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(nullptr, GetCapture());
}

TEST_F(PlugInBrowserTest, NothingDropsOntoABrowserAndEscCancelsADrag)
{
    HWND browser = Open(ID_VIEW_VIDEO_FX);
    ASSERT_NE(nullptr, browser);
    HWND view = View(browser);
    RECT cell;
    ASSERT_TRUE(ThumbView_GetCellRect(view, 1, &cell));
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, At(cell));
    SendMessageW(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(cell.left + 60, cell.top + 50));
    // Sent while the button is still down, so the drag ends by the key and not by a release.
    SendMessageW(view, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_NE(view, GetCapture());
    // Released over the browser itself: nothing anywhere changes.
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, At(cell));
    SendMessageW(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(cell.left + 60, cell.top + 50));
    SendMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(cell.left + 60, cell.top + 50));
    // Checked once for both drags: neither the cancelled nor the released one may add an effect.
    EXPECT_EQ(0, VideoFx_GetCount(event_->props.pVideo->pFxChain));
    // The pressed cell stays selected although its drag came to nothing.
    EXPECT_EQ(1, ThumbView_GetSelected(view));
}

TEST_F(PlugInBrowserTest, AUserPresetSavedElsewhereAddsACellToTheOpenBrowser)
{
    HWND browser = Open(ID_VIEW_VIDEO_FX);
    ASSERT_NE(nullptr, browser);
    HWND view = View(browser);
    ASSERT_EQ(3, ThumbView_GetItemCount(view));
    // A separate instance of the effect, outside the project and the browser, used only to save
    // and delete the preset through.
    tNKVIDEOFILTERCACHE* fx = PresetPreview_Create(CLSID_NkBrightnessFx, 1, 1, nullptr);
    ASSERT_NE(nullptr, fx);
    IUnknown* persist = nullptr;
    ASSERT_EQ(S_OK, fx->pPlugin->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)));
    // Nothing is called on the browser itself; it learns of the preset through the change flushed
    // next.
    ASSERT_EQ(NK_S_OK, VideoFxPreset_Save(fx->pPlugin, persist, L"Browser Lift"));
    App_OrChanges(&g_PendingChanges, 0x100);
    App_FlushChangesForced();
    Pump();
    const std::vector<std::wstring> names = Presets(view);
    EXPECT_EQ(4u, names.size());
    // The user's preset follows the three built-in ones.
    EXPECT_EQ(L"Browser Lift", names.back());
    // Removes the preset again so that other tests find three cells. The checks above are
    // expectations, so this cleanup runs even when one of them fails.
    EXPECT_EQ(NK_S_OK, VideoFxPreset_Delete(fx->pPlugin, persist, L"Browser Lift"));
    // This reference is given back before the instance itself is freed.
    persist->Release();
    PresetPreview_Free(fx);
    App_OrChanges(&g_PendingChanges, 0x100);
    App_FlushChangesForced();
    Pump();
    // The second flush must take the cell away again, so deletion is covered along with saving.
    EXPECT_EQ(3, ThumbView_GetItemCount(view));
}

} // namespace
