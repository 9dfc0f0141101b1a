// The track switches as every caller reaches them: a header button, a header menu item, a key and a
// control surface each mute or solo the given track and, when it is selected, every other selected
// track; exclusive toggles keep one track of the type; phase invert is one undo step while mute,
// solo, hidden and locked leave none; a video track among the changed ones marks the video.
#include "track_headers_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "editing/event_menu.h"
#include "framework/keymap.h"
#include "model/app_state.h"
#include "include/prefs.h"
#include "model/param_set.h"
#include "model/track_switches.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "resources/command_ids.h"
#include "transport/extctl.h"
#include "transport/extctl_api.h"
#include "tracks/header_commands.h"
#include "tracks/record_input.h"

namespace {

UINT s_MenuAnswer;
std::vector<std::pair<int, int>> s_Taken;

UINT AnswerMenu(HMENU, UINT, int, int, HWND)
{
    return s_MenuAnswer;
}

enum class Caller { Button, Menu, Key, Surface };

const char* NameOf(Caller c)
{
    switch (c) {
    case Caller::Button: return "header button";
    case Caller::Menu: return "header menu";
    case Caller::Key: return "key";
    default: return "control surface";
    }
}

class TrackSwitches : public TrackHeadersFrame {
protected:
    void SetUp() override
    {
        TrackHeadersFrame::SetUp();
        third_ = AddTrack(L"Effects");
        ASSERT_EQ(NK_S_OK, Track_Create(&video_, project_, TRACKTYPE_VIDEO, -1, L"Picture"));
        for (tTRACK* t : All())
            t->nHeight = 56;
        Flush();
        View()->focusPane = TVP_TRACKAREA;
        saved_ = g_TrackViewTrackPopup;
        g_TrackViewTrackPopup = AnswerMenu;
        s_Taken.clear();
        KeyMap_SetCommandWatcher([](int command, int where) { s_Taken.push_back({command, where}); });
        state_ = ExtCtlState_Create();
    }
    void TearDown() override
    {
        if (state_)
            state_->Release();
        KeyMap_SetCommandWatcher(nullptr);
        g_TrackViewTrackPopup = saved_;
        TrackHeadersFrame::TearDown();
    }

    std::vector<tTRACK*> All() { return {upper_, lower_, third_, video_}; }

    void Select(std::initializer_list<tTRACK*> tracks)
    {
        for (tTRACK* t : All())
            t->dwFlags &= ~TRKF_SELECTED;
        for (tTRACK* t : tracks)
            t->dwFlags |= TRKF_SELECTED;
    }

    static bool Muted(tTRACK* t) { return Track_ReadMute(t, 0) != 0.0f; }
    static bool Soloed(const tTRACK* t) { return (t->dwFlags & TRKF_SOLO) != 0; }

    // The press of a header button, as the mouse gives it.
    void Button(tTRACK* t, uint32_t code, WPARAM keys = 0)
    {
        const POINT at = Centre(Control(t, code));
        Mouse(WM_LBUTTONDOWN, at.x, at.y, keys | MK_LBUTTON);
        Mouse(WM_LBUTTONUP, at.x, at.y, keys);
        Flush();
    }
    // The item chosen from the track's header menu.
    void MenuItem(tTRACK* t, UINT id)
    {
        s_MenuAnswer = id;
        const RECT h = Header(t);
        RightClickAt(View()->hwnd, h.left + 12, Row(t)->top + 5);
        s_MenuAnswer = 0;
        Flush();
    }
    // A key of the timeline's bindings on the focused track.
    void Key(tTRACK* t, int vk, bool shift = false)
    {
        View()->mainExt->focusTrack = t->nListIndex;
        SetKeys(false, shift, false);
        SendMessageW(View()->hwnd, WM_KEYDOWN, vk, 1);
        SetKeys(false, false, false);
        Flush();
    }
    // A surface flips the bit in the state it read, as its toggle buttons do.
    void Surface(tTRACK* t, uint32_t bit)
    {
        ASSERT_NE(nullptr, state_);
        tEXTCTLOBJREF cursor = {t, nullptr, 0, nullptr};
        tEXTCTLSTRIPINFO info = {};
        info.dwState = (Muted(t) ? uint32_t(EXTCTLS_MUTE) : 0u) | (Soloed(t) ? uint32_t(EXTCTLS_SOLO) : 0u) |
                       ((t->dwFlags & TRKF_SELECTED) ? uint32_t(EXTCTLS_SELECTED) : 0u);
        info.dwState ^= bit;
        (void)state_->Set(&cursor, 1, &info, EXTCTLA_STATE);
        ExtCtlState_Drain(state_);
        Flush();
    }

    void Press(Caller caller, tTRACK* t, bool mute)
    {
        switch (caller) {
        case Caller::Button: Button(t, mute ? TLH_MUTE : TLH_SOLO); break;
        case Caller::Menu: MenuItem(t, mute ? ID_TRACK_TOGGLE_MUTE : ID_TRACK_TOGGLE_SOLO); break;
        case Caller::Key: Key(t, mute ? 'Z' : 'X'); break;
        case Caller::Surface: Surface(t, mute ? EXTCTLS_MUTE : EXTCTLS_SOLO); break;
        }
    }

    uint32_t UndoCount()
    {
        return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)));
    }
    int32_t TopKind()
    {
        int32_t kind = 0;
        UndoStack_GetTopEditKind(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)), &kind);
        return kind;
    }

    tTRACK* third_ = nullptr;
    tTRACK* video_ = nullptr;
    IExtControlState* state_ = nullptr;
    UINT (*saved_)(HMENU, UINT, int, int, HWND) = nullptr;
};

// Three selected tracks, one of them muted: whoever presses mute on the unmuted given track, all
// three end muted and the unselected track is left alone; pressed again all three are unmuted. Solo
// the same. Neither leaves an undo step.
TEST_F(TrackSwitches, EveryCallerAppliesTheSwitchToTheSelectedTracks)
{
    for (Caller caller : {Caller::Button, Caller::Menu, Caller::Key, Caller::Surface}) {
        for (bool mute : {true, false}) {
            SCOPED_TRACE(std::string(NameOf(caller)) + (mute ? " mute" : " solo"));
            for (tTRACK* t : All()) {
                Track_WriteMute(0, t, 0);
                (void)Track_SetFlags(t, 0, TRKF_SOLO);
            }
            Select({upper_, lower_, video_});
            if (mute)
                Track_WriteMute(1, lower_, 0);
            else
                (void)Track_SetFlags(lower_, TRKF_SOLO, TRKF_SOLO);
            Flush();
            const uint32_t undo = UndoCount();
            Press(caller, upper_, mute);
            auto on = [&](tTRACK* t) { return mute ? Muted(t) : Soloed(t); };
            EXPECT_TRUE(on(upper_));
            EXPECT_TRUE(on(lower_));
            EXPECT_TRUE(on(video_));
            EXPECT_FALSE(on(third_)) << "not selected";
            Press(caller, upper_, mute);
            for (tTRACK* t : {upper_, lower_, video_, third_})
                EXPECT_FALSE(on(t)) << static_cast<const void*>(t);
            // Not selected: the track alone.
            Select({lower_, video_});
            Press(caller, upper_, mute);
            EXPECT_TRUE(on(upper_));
            EXPECT_FALSE(on(lower_));
            EXPECT_FALSE(on(video_));
            EXPECT_EQ(undo, UndoCount()) << "mute and solo are no edits";
        }
    }
    // The keys went through the timeline's key table.
    EXPECT_NE(s_Taken.end(), std::find(s_Taken.begin(), s_Taken.end(), std::pair<int, int>{ID_TRACK_TOGGLE_MUTE, KEYCMD_TIMELINE}));
    EXPECT_NE(s_Taken.end(), std::find(s_Taken.begin(), s_Taken.end(), std::pair<int, int>{ID_TRACK_TOGGLE_SOLO, KEYCMD_TIMELINE}));
}

// Ctrl on the button, or the exclusive command of the key (Shift) and the menu: among the tracks of the
// type only the given track may end switched; the video track keeps its own.
TEST_F(TrackSwitches, ExclusiveTogglesKeepOneTrackOfTheType)
{
    Select({});
    for (tTRACK* t : {lower_, third_, video_})
        (void)Track_SetFlags(t, TRKF_SOLO, TRKF_SOLO);
    (void)Track_SetFlags(upper_, TRKF_SOLO, TRKF_SOLO);
    Flush();
    // On a soloed track: its solo and every other solo of its type go.
    Button(upper_, TLH_SOLO, MK_CONTROL);
    for (tTRACK* t : {upper_, lower_, third_})
        EXPECT_FALSE(Soloed(t));
    EXPECT_TRUE(Soloed(video_)) << "another type";
    // On a track that is not soloed: it alone is.
    (void)Track_SetFlags(third_, TRKF_SOLO, TRKF_SOLO);
    Key(lower_, 'X', true);
    EXPECT_TRUE(Soloed(lower_));
    EXPECT_FALSE(Soloed(third_));
    EXPECT_TRUE(Soloed(video_));

    for (tTRACK* t : {upper_, third_, video_})
        Track_WriteMute(1, t, 0);
    Flush();
    Key(lower_, 'Z', true);
    EXPECT_TRUE(Muted(lower_));
    EXPECT_FALSE(Muted(upper_));
    EXPECT_FALSE(Muted(third_));
    EXPECT_TRUE(Muted(video_));
    MenuItem(upper_, ID_TRACK_TOGGLE_MUTE_EXCLUSIVE);
    EXPECT_TRUE(Muted(upper_));
    EXPECT_FALSE(Muted(lower_));
}

// While a track shows its automation controls in read state the envelope owns the automated mute:
// the toggles do nothing there, and the non-automated toggle still switches the static mute.
TEST_F(TrackSwitches, TheEnvelopeOwnsTheMuteInReadState)
{
    Select({});
    (void)Track_SetFlags(upper_, TRKF_AUTOMATIONUI, TRKF_AUTOMATIONUI);
    upper_->pParamSet->SetAutomationState(AUTOSTATE_READ);
    Flush();
    Key(upper_, 'Z');
    Button(upper_, TLH_MUTE);
    EXPECT_FALSE(Muted(upper_));
    EXPECT_FALSE(upper_->dwFlags & TRKF_MUTE);
    MenuItem(upper_, ID_TRACK_TOGGLE_NONAUTOMATED_MUTE);
    EXPECT_TRUE(upper_->dwFlags & TRKF_MUTE) << "the static mute";
    EXPECT_EQ(1.0f, Track_ReadMute(upper_, 1));
    EXPECT_EQ(0.0f, Track_ReadMute(upper_, 0)) << "the automated one is the envelope's";
    // With automation off the automated mute is the one the header's toggles write.
    upper_->pParamSet->SetAutomationState(AUTOSTATE_OFF);
    Key(upper_, 'Z');
    EXPECT_EQ(1.0f, Track_ReadMute(upper_, 0));
}

// Hidden and locked follow the selection; a hidden video track marks the video, a locked one does not.
// Phase invert goes to the selected audio tracks as one undo step that undo takes back whole.
TEST_F(TrackSwitches, HiddenLockedAndPhaseFollowTheSelection)
{
    Select({lower_, video_});
    const uint32_t undo = UndoCount();
    MenuItem(lower_, ID_TRACK_TOGGLE_LOCKED);
    EXPECT_TRUE(lower_->dwFlags & TRKF_LOCKED);
    EXPECT_TRUE(video_->dwFlags & TRKF_LOCKED);
    EXPECT_FALSE(upper_->dwFlags & TRKF_LOCKED);
    MenuItem(lower_, ID_TRACK_TOGGLE_HIDDEN);
    EXPECT_TRUE(lower_->dwFlags & TRKF_HIDDEN);
    EXPECT_TRUE(video_->dwFlags & TRKF_HIDDEN);
    EXPECT_EQ(undo, UndoCount()) << "hidden and locked are no edits";
    ASSERT_EQ(NK_S_OK, Cmd_SetTrackHidden(project_, lower_, 0));
    Flush();
    EXPECT_FALSE(video_->dwFlags & TRKF_HIDDEN);

    Select({upper_, third_, video_});
    Button(upper_, TLH_INVERTPHASE);
    for (tTRACK* t : {upper_, third_})
        EXPECT_TRUE(t->audioState.dwAudioFlags & TRKAUDIO_INVERTPHASE);
    EXPECT_FALSE(lower_->audioState.dwAudioFlags & TRKAUDIO_INVERTPHASE);
    ASSERT_EQ(undo + 1, UndoCount());
    EXPECT_EQ(EDITKIND_PHASEINVERT, TopKind());
    wchar_t text[128] = {};
    (void)UndoStack_GetTopDescription(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)), 0, text, 128);
    EXPECT_STREQ(L"Track Phase Invert Change", text);
    // The same state again changes nothing and adds no step.
    ASSERT_EQ(NK_S_FALSE, Cmd_SetPhaseInvert(project_, upper_, 1));
    EXPECT_EQ(undo + 1, UndoCount());
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    Flush();
    tNKLIST* tracks = Project_GetTracks(project_);
    for (int i = 0; i < tracks->nCount; ++i) {
        const tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        EXPECT_FALSE(t->audioState.dwAudioFlags & TRKAUDIO_INVERTPHASE) << i;
    }
}

// The video bit of the pending changes, as each switch leaves it before the next flush: set when a
// video track is among the tracks it changed; never for locked, nor for an audio track alone.
TEST_F(TrackSwitches, AVideoTrackAmongTheChangedOnesMarksTheVideo)
{
    Flush();
    struct tCASE {
        const char* name;
        NKRESULT (*run)(tPROJECT*, tTRACK*, int);
        bool videoBit;
    } cases[] = {
        {"mute", [](tPROJECT* p, tTRACK* t, int on) { return Cmd_SetMute(p, t, on, 0); }, true},
        {"solo", [](tPROJECT* p, tTRACK* t, int on) { return Cmd_SetSolo(p, t, on); }, true},
        {"hidden", [](tPROJECT* p, tTRACK* t, int on) { return Cmd_SetTrackHidden(p, t, on); }, true},
        {"locked", [](tPROJECT* p, tTRACK* t, int on) { return Cmd_SetTrackLocked(p, t, on); }, false},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.name);
        Select({upper_});
        g_PendingChanges = 0;
        ASSERT_EQ(NK_S_OK, c.run(project_, upper_, 1));
        EXPECT_FALSE(g_PendingChanges & CHG_VIDEOTRACK) << "an audio track alone";
        ASSERT_EQ(NK_S_OK, c.run(project_, upper_, 0));
        Select({upper_, video_});
        g_PendingChanges = 0;
        ASSERT_EQ(NK_S_OK, c.run(project_, upper_, 1));
        EXPECT_EQ(c.videoBit, (g_PendingChanges & CHG_VIDEOTRACK) != 0);
        ASSERT_EQ(NK_S_OK, c.run(project_, upper_, 0));
        Flush();
    }
}

} // namespace

// The input monitor mode chosen from a header's record inputs reaches the other selected audio
// tracks only when the pressed track is selected, as the other switches do, in one undo step; a
// caller that does not ask for the selection changes the track alone.
TEST_F(TrackSwitches, InputMonitorModeFollowsTheSelectionAsTheSwitchesDo)
{
    const uint32_t monitoring = g_Prefs.recordInputMonitoring;
    g_Prefs.recordInputMonitoring = 1;
    for (tTRACK* t : All())
        t->nHeight = 90;
    Flush();
    struct tCASE {
        const char* what;
        std::vector<tTRACK*> selected;
        bool menu;   // the header's menu (with the selection), else a caller without it
        std::vector<tTRACK*> changed;
    };
    const tCASE cases[] = {
        {"pressed on a selected track", {upper_, third_, video_}, true, {upper_, third_}},
        {"pressed on a track left out of the selection", {lower_, third_}, true, {upper_}},
        {"a caller without the selection", {upper_, third_}, false, {upper_}},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        for (tTRACK* t : {upper_, lower_, third_})
            (void)Track_SetInputMonitorMode(t, INPUTMONITOR_OFF);
        Select(std::initializer_list<tTRACK*>{});
        for (tTRACK* t : c.selected)
            t->dwFlags |= TRKF_SELECTED;
        Flush();
        const uint32_t undo = UndoCount();
        if (c.menu) {
            MenuItem(upper_, ID_INPUTMONITOR_ON);
        } else {
            ASSERT_EQ(NK_S_OK, Cmd_SetInputMonitorMode(project_, upper_, INPUTMONITOR_ON, 0));
            Flush();
        }
        for (tTRACK* t : {upper_, lower_, third_}) {
            const bool wanted = std::find(c.changed.begin(), c.changed.end(), t) != c.changed.end();
            EXPECT_EQ(wanted ? INPUTMONITOR_ON : INPUTMONITOR_OFF, Track_GetInputMonitorMode(t)) << t->nListIndex;
            EXPECT_EQ(wanted, (t->audioState.dwAudioFlags & TRKAUDIO_MONITOR) != 0) << t->nListIndex;
        }
        ASSERT_EQ(undo + 1, UndoCount());
        EXPECT_EQ(EDITKIND_INPUTMONITORMODE, TopKind());
    }
    g_Prefs.recordInputMonitoring = monitoring;
}
