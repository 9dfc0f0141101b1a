// Set Default Track Properties from a track header's menu, driven by its keys: the ticked settings of
// the track become the preferences, the choice is remembered, new tracks take the values, the other
// type's rows stay, the restore box gives the type's rows their defaults, Cancel changes nothing, and F1
// on a control asks for its help.
#include "track_headers_fixture.h"

#include <cwchar>
#include <string>
#include <vector>

#include "editing/event_menu.h"
#include "editing/tools.h"
#include "include/prefs.h"
#include "model/param_set.h"
#include "model/video_fx.h"
#include "modal_driver.h"
#include "nkhelp.h"
#include "nkplugin.h"
#include "nkvideofx.h"
#include "resources/command_ids.h"
#include "resources/desk_res.h"
#include "shell/track_defaults.h"
#include "tracks/record_input.h"

namespace {

UINT s_MenuChoice;

UINT AnswerMenu(HMENU, UINT, int, int, HWND)
{
    return s_MenuChoice;
}

// What the dialog showed when it opened.
struct tSHOWN {
    bool seen = false;
    std::wstring caption;
    std::vector<int> checked, enabled;
};

const int kBoxes[] = {IDC_TD_VOLUME,    IDC_TD_PANTYPE,     IDC_TD_AUDIOHEIGHT, IDC_TD_AUDIOFX,
                      IDC_TD_MONITOR,   IDC_TD_AUDIOAUTO,   IDC_TD_COMPOSITE,   IDC_TD_VIDEOHEIGHT,
                      IDC_TD_VIDEOFX,   IDC_TD_VIDEOAUTO,   IDC_TD_RESTORE};

class TrackDefaults : public TrackHeadersFrame {
protected:
    void SetUp() override
    {
        TrackHeadersFrame::SetUp();
        ASSERT_EQ(NK_S_OK, Track_Create(&video_, project_, TRACKTYPE_VIDEO, -1, L"Picture"));
        video_->nHeight = 90;
        Flush();
        saved_ = g_TrackViewTrackPopup;
        g_TrackViewTrackPopup = AnswerMenu;
    }
    void TearDown() override
    {
        g_TrackViewTrackPopup = saved_;
        TrackHeadersFrame::TearDown();
    }

    // The menu item chosen on the track's header; the dialog it opens gets the keys (Alt and a
    // letter for each mnemonic, then the last key) and what it showed is kept. F1 is pressed first
    // on each control of helpOn.
    tSHOWN Run(tTRACK* t, const wchar_t* letters, UINT lastKey, std::vector<int> helpOn = {})
    {
        tSHOWN shown;
        const std::wstring keys = letters;
        const UINT_PTR timer = modaldrv::Arm([&](HWND dialog) {
            wchar_t caption[64] = {};
            GetWindowTextW(dialog, caption, 64);
            shown.seen = true;
            shown.caption = caption;
            for (int id : kBoxes) {
                if (IsDlgButtonChecked(dialog, id) == BST_CHECKED)
                    shown.checked.push_back(id);
                if (IsWindowEnabled(GetDlgItem(dialog, id)))
                    shown.enabled.push_back(id);
            }
            // The notice the keyboard sends the focus for F1 (turned into WM_HELP).
            for (int id : helpOn)
                PostMessageW(GetDlgItem(dialog, id), 0x4D, 0, 0);
            for (wchar_t k : keys)
                PostMessageW(dialog, WM_SYSCHAR, k, 1 << 29);
            PostMessageW(dialog, WM_KEYDOWN, lastKey, 1);
            return true;
        });
        s_MenuChoice = ID_TRACK_SET_DEFAULT_PROPERTIES;
        const RECT h = Header(t);
        RightClickAt(View()->hwnd, h.left + 12, Row(t)->top + 5);
        s_MenuChoice = 0;
        modaldrv::Disarm(timer);
        Flush();
        return shown;
    }

    tTRACK* video_ = nullptr;
    UINT (*saved_)(HMENU, UINT, int, int, HWND) = nullptr;
};

std::wstring Bare(const GUID& g)
{
    wchar_t text[40];
    swprintf(text, 40, L"%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned long>(g.Data1),
             g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
             g.Data4[7]);
    return text;
}

} // namespace

TEST_F(TrackDefaults, TheTickedSettingsOfAnAudioTrackBecomeThoseOfNewTracks)
{
    g_Prefs.recordInputMonitoring = 1;
    g_Prefs.defaultTrackFlags = 0;
    upper_->block.audio.fVolume = 0.5f;
    upper_->block.audio.nPanType = g_Prefs.defaultTrackPanType + 1;
    upper_->nHeight = 97;
    ASSERT_EQ(NK_S_OK, Track_SetInputMonitorMode(upper_, INPUTMONITOR_ON));
    Flush();
    const tPREFS before = g_Prefs;

    // Volume, height and input monitor ticked; OK with Enter.
    const tSHOWN first = Run(upper_, L"vhi", VK_RETURN);
    ASSERT_TRUE(first.seen) << "the dialog did not show";
    EXPECT_EQ(L"Set Default Track Properties", first.caption);
    EXPECT_TRUE(first.checked.empty()) << "nothing remembered yet";
    EXPECT_EQ((std::vector<int>{IDC_TD_VOLUME, IDC_TD_PANTYPE, IDC_TD_AUDIOHEIGHT, IDC_TD_AUDIOFX, IDC_TD_MONITOR,
                                IDC_TD_AUDIOAUTO, IDC_TD_RESTORE}),
              first.enabled)
        << "an audio track's dialog offers only the audio rows";
    EXPECT_FLOAT_EQ(0.5f, g_Prefs.defaultTrackVolume);
    EXPECT_EQ(97, g_Prefs.defaultAudioTrackHeight);
    EXPECT_EQ(1u, g_Prefs.monitorNewTracks);
    EXPECT_EQ(INPUTMONITOR_ON, g_Prefs.defaultMonitorMode);
    EXPECT_EQ(before.defaultTrackPanType, g_Prefs.defaultTrackPanType) << "not ticked";
    EXPECT_EQ(before.defaultVideoTrackHeight, g_Prefs.defaultVideoTrackHeight);
    EXPECT_EQ(uint32_t(TRACKDEF_VOLUME | TRACKDEF_AUDIOHEIGHT | TRACKDEF_MONITOR), g_Prefs.defaultTrackFlags);

    // A new audio track takes them.
    ASSERT_EQ(NK_S_OK, TrackView_InsertTrack(TRACKTYPE_AUDIO, -1));
    Flush();
    tNKLIST* tracks = Project_GetTracks(project_);
    tTRACK* made = static_cast<tTRACK**>(tracks->pItems)[tracks->nCount - 1];
    ASSERT_EQ(TRACKTYPE_AUDIO, made->nType);
    EXPECT_FLOAT_EQ(0.5f, made->block.audio.fVolume);
    EXPECT_EQ(97, made->nHeight);
    EXPECT_EQ(INPUTMONITOR_ON, Track_GetInputMonitorMode(made));

    // The choice is remembered: the next dialog opens with those rows ticked; Escape changes nothing.
    upper_->block.audio.fVolume = 1.5f;
    const tSHOWN second = Run(upper_, L"", VK_ESCAPE);
    ASSERT_TRUE(second.seen);
    EXPECT_EQ((std::vector<int>{IDC_TD_VOLUME, IDC_TD_AUDIOHEIGHT, IDC_TD_MONITOR}), second.checked);
    EXPECT_FLOAT_EQ(0.5f, g_Prefs.defaultTrackVolume) << "cancelled";
}

TEST_F(TrackDefaults, AVideoTrackSetsOnlyTheVideoRowsAndTheRestoreResetsThem)
{
    g_Prefs.defaultTrackFlags = 0;
    video_->block.video.composite.nMode = 2;
    video_->nHeight = 77;
    tNKLIST** chain = VideoFx_ChainSlot(VFXCHAIN_TRACK, video_);
    ASSERT_NE(nullptr, VideoFx_InsertPlugIn(chain, CLSID_NkBrightnessFx, -1, -1));
    g_Prefs.defaultAudioTrackHeight = 81;
    const tPREFS before = g_Prefs;

    // Composite mode, height and track effects; a tick of an audio row's letter does nothing.
    const tSHOWN shown = Run(video_, L"cexv", VK_RETURN);
    ASSERT_TRUE(shown.seen);
    EXPECT_EQ((std::vector<int>{IDC_TD_COMPOSITE, IDC_TD_VIDEOHEIGHT, IDC_TD_VIDEOFX, IDC_TD_VIDEOAUTO,
                                IDC_TD_RESTORE}),
              shown.enabled);
    EXPECT_EQ(2, g_Prefs.defaultCompositeMode);
    EXPECT_EQ(77, g_Prefs.defaultVideoTrackHeight);
    EXPECT_EQ(Bare(CLSID_NkBrightnessFx), std::wstring(g_Prefs.videoTrackFx1));
    EXPECT_EQ(Bare(GUID_NULL), std::wstring(g_Prefs.videoTrackFx2)) << "a missing effect";
    EXPECT_EQ(uint32_t(TRACKDEF_COMPOSITE | TRACKDEF_VIDEOHEIGHT | TRACKDEF_VIDEOFX), g_Prefs.defaultTrackFlags);
    // No audio preference moved.
    EXPECT_EQ(81, g_Prefs.defaultAudioTrackHeight);
    EXPECT_FLOAT_EQ(before.defaultTrackVolume, g_Prefs.defaultTrackVolume);
    EXPECT_EQ(0, std::wcscmp(before.insertEffect1, g_Prefs.insertEffect1));

    // A new video track takes the mode, the height and the effect.
    ASSERT_EQ(NK_S_OK, TrackView_InsertTrack(TRACKTYPE_VIDEO, -1));
    Flush();
    tTRACK* made = nullptr;
    tNKLIST* tracks = Project_GetTracks(project_);
    for (int32_t i = 0; i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        if (t->nType == TRACKTYPE_VIDEO && t != video_)
            made = t;
    }
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(2, made->block.video.composite.nMode);
    EXPECT_EQ(77, made->nHeight);
    tNKLIST** madeChain = VideoFx_ChainSlot(VFXCHAIN_TRACK, made);
    ASSERT_TRUE(madeChain && *madeChain);
    ASSERT_EQ(1, VideoFx_GetCount(*madeChain));
    EXPECT_TRUE(IsEqualGUID(CLSID_NkBrightnessFx, NkVideoPlugin_GetCache(*madeChain, 0)->ident));
    ASSERT_EQ(NK_S_OK, Track_Remove(project_, made, 0));
    Flush();

    // The restore box: every video row back to its default, the audio rows left; the box itself is
    // not remembered.
    const tSHOWN restored = Run(video_, L"r", VK_RETURN);
    ASSERT_TRUE(restored.seen);
    EXPECT_EQ(g_DefaultPrefs.defaultCompositeMode, g_Prefs.defaultCompositeMode);
    EXPECT_EQ(g_DefaultPrefs.defaultVideoTrackHeight, g_Prefs.defaultVideoTrackHeight);
    EXPECT_EQ(0, std::wcscmp(g_DefaultPrefs.videoTrackFx1, g_Prefs.videoTrackFx1));
    EXPECT_EQ(81, g_Prefs.defaultAudioTrackHeight);
    EXPECT_EQ(0u, g_Prefs.defaultTrackFlags & TRACKDEF_RESTORE);
}

namespace {

std::vector<int32_t> s_Topics;

int NKCALL TakeHelp(const tNKHELPREQUEST* request)
{
    s_Topics.push_back(request->topic);
    return 1;
}

} // namespace

// F1 on a control pops up its help; the two effect rows share one topic.
TEST_F(TrackDefaults, F1OnAControlAsksForItsHelp)
{
    s_Topics.clear();
    const PFNNKHELPHOOK previous = NkHelp_SetHook(TakeHelp);
    const tSHOWN shown = Run(upper_, L"", VK_ESCAPE, {IDC_TD_VOLUME, IDC_TD_AUDIOFX, IDC_TD_RESTORE, IDOK});
    Run(video_, L"", VK_ESCAPE, {IDC_TD_VIDEOFX, IDC_TD_VIDEOAUTO, IDCANCEL});
    NkHelp_SetHook(previous);
    ASSERT_TRUE(shown.seen);
    EXPECT_EQ((std::vector<int32_t>{52500, 52503, 52507, 2, 52503, 52509, 3}), s_Topics);
}
