// The main timeline's keys as a user presses them: real key-down messages to the timeline's window,
// looked up in the timeline's bindings, and the effect read back from the view, the transport and the
// project.
#include "timeline_tools_fixture.h"

#include "editing/timeline_edits.h"
#include "framework/keymap.h"
#include "model/markers.h"
#include "model/project.h"
#include "nklist.h"
#include "resources/command_ids.h"
#include "shell/keymap.h"
#include "timeline/timeline.h"

namespace {

const int64_t S = kSecond;

class TimelineKeys : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        View()->focusPane = TVP_TRACKAREA;
        View()->mainExt->focusTrack = upper_->nListIndex;
    }
    void TearDown() override
    {
        TrackView_StopTransport(View(), 0);
        TimelineTools::TearDown();
    }
    // Presses the key with the modifiers held; repeat sets the key's previous-state bit.
    void Press(int vk, bool ctrl = false, bool shift = false, bool alt = false, bool repeat = false)
    {
        SetKeys(ctrl, shift, alt);
        SendMessageW(View()->hwnd, WM_KEYDOWN, vk, repeat ? (1 | (1 << 30)) : 1);
        SetKeys(false, false, false);
        Flush();
    }
    void AddMarker(int64_t at)
    {
        tNKLIST* list = Project_GetMarkers(project_);
        void* block = nullptr;
        ASSERT_EQ(NK_S_OK, NkList_AllocItem(list, (int32_t)(sizeof(_nkmarker) + 4), &block));
        NkList_InsertList(list, -1, nullptr, -1);
        auto* m = static_cast<_nkmarker*>(block);
        m->nPosition = at;
        m->nLength = 0;
        m->wFlags = 0;
        m->szName[0] = 0;
        Project_OrChanges(project_, PRJCHG_MARKERS);
        Flush();
    }
    int64_t SelStart()
    {
        int64_t start = 0, length = 0;
        TrackView_GetSelectionRange(View(), &start, &length);
        return start;
    }
    int64_t SelLength()
    {
        int64_t start = 0, length = 0;
        TrackView_GetSelectionRange(View(), &start, &length);
        return length;
    }
};

// The cursor keys of the bindings: each press from where the last one left the cursor.
TEST_F(TimelineKeys, BoundKeysMoveTheCursorAndExtendTheSelection)
{
    AddMarker(7 * S);
    AddMarker(12 * S);
    TrackView_SetSelectionEx(View(), 5 * S, 0, TVSEL_JUMP);
    struct Case {
        const char* label;
        int vk;
        bool ctrl, shift, alt;
        int64_t cursor, selStart, selLength;
    } cases[] = {
        {"Ctrl+Right: the next marker", VK_RIGHT, true, false, false, 7 * S, 7 * S, 0},
        {"Ctrl+Right again: the one after", VK_RIGHT, true, false, false, 12 * S, 12 * S, 0},
        {"Ctrl+Shift+Left extends back to the marker before", VK_LEFT, true, true, false, 7 * S, 7 * S, 5 * S},
        {"W: the start, nothing selected", 'W', false, false, false, 0, 0, 0},
        {"Ctrl+Alt+Right: the focused track's next edit", VK_RIGHT, true, false, true, 2 * S, 2 * S, 0},
        {"and the next (the event's end)", VK_RIGHT, true, false, true, 6 * S, 6 * S, 0},
        {"Ctrl+Alt+Left: back to the event's start", VK_LEFT, true, false, true, 2 * S, 2 * S, 0},
        {"Shift+W extends to the start", 'W', false, true, false, 0, 0, 2 * S},
    };
    for (const Case& c : cases) {
        Press(c.vk, c.ctrl, c.shift, c.alt);
        EXPECT_EQ(c.cursor, View()->cursor) << c.label;
        EXPECT_EQ(c.selStart, SelStart()) << c.label;
        EXPECT_EQ(c.selLength, SelLength()) << c.label;
    }
    // Shift+Q selects the loop region.
    TrackView_SetLoopRegion(View(), 3 * S, 4 * S);
    TrackView_SetSelectionEx(View(), 9 * S, 0, TVSEL_JUMP);
    Press('Q', false, true);
    EXPECT_EQ(3 * S, SelStart());
    EXPECT_EQ(4 * S, SelLength());
    // Plain Left and Right are still the view's own cursor steps.
    TrackView_SetSelectionEx(View(), 9 * S, 0, TVSEL_JUMP);
    Press(VK_RIGHT);
    EXPECT_GT(View()->cursor, 9 * S);
    EXPECT_LT(View()->cursor, 9 * S + S / 10);
}

// J, K and L drive the shuttle: each L a step up the ladder within the speed setting's limit, K stops
// where it played to.
TEST_F(TimelineKeys, TheShuttleKeysStepTheRateWithinTheSpeedSetting)
{
    struct Case {
        const char* label;
        int speed;
        std::vector<int> keys;
        double rate;
    } cases[] = {
        {"L once plays at normal speed", 1, {'L'}, 1.0},
        {"L four times: 1.0, 1.5, 2.0, 4.0", 1, {'L', 'L', 'L', 'L'}, 4.0},
        {"with the slowest setting the fourth stays at 2.0", 0, {'L', 'L', 'L', 'L'}, 2.0},
        {"J after running forward turns back at normal speed", 1, {'L', 'L', 'L', 'L', 'J'}, -1.0},
    };
    for (const Case& c : cases) {
        g_Prefs.jklShuttleSpeed = c.speed;
        TrackView_SetSelectionEx(View(), 20 * S, 0, TVSEL_JUMP);
        for (int k : c.keys)
            Press(k);
        EXPECT_TRUE(View()->state & TVS_PLAYING) << c.label;
        EXPECT_DOUBLE_EQ(c.rate, View()->mainExt->shuttleRate) << c.label;
        Press('K');
        EXPECT_FALSE(View()->state & TVS_PLAYING) << c.label;
        EXPECT_FALSE(Transport_IsPlaying()) << c.label;
    }
}

// Keys bound to commands of the track area and the tracks: each leaves its mark on the project or the view.
TEST_F(TimelineKeys, BoundKeysRunTheirCommands)
{
    // Z mutes the focused track, and again unmutes it.
    Press('Z');
    EXPECT_TRUE(upper_->dwFlags & TRKF_MUTE);
    EXPECT_FALSE(lower_->dwFlags & TRKF_MUTE);
    Press('Z');
    EXPECT_FALSE(upper_->dwFlags & TRKF_MUTE);
    // D steps to the next tool, Ctrl+D back to the normal one.
    const int tool = View()->panes[TVP_TRACKAREA]->toolIndex;
    Press('D');
    EXPECT_NE(tool, View()->panes[TVP_TRACKAREA]->toolIndex);
    Press('D', true);
    EXPECT_EQ(TVT_NORMAL, View()->panes[TVP_TRACKAREA]->toolIndex);
    // S splits at the cursor, one undo step; a held S repeating does not split again.
    TrackView_SetSelectionEx(View(), 3 * S, 0, TVSEL_JUMP);
    const int events = Track_GetEventCount(upper_);
    Press('S');
    EXPECT_EQ(events + 1, Track_GetEventCount(upper_));
    TrackView_SetSelectionEx(View(), 11 * S, 0, TVSEL_JUMP);
    Press('S', false, false, false, true);
    EXPECT_EQ(events + 1, Track_GetEventCount(upper_));
    // F8 switches snapping through the frame's command.
    const uint32_t snapping = g_Prefs.enableSnapping;
    Press(VK_F8);
    EXPECT_NE(snapping, g_Prefs.enableSnapping);
    // Ctrl+Shift+L switches loop playback (posted to the frame), Q too.
    const bool loop = TrackView_IsLoopOn(View());
    Press('L', true, true);
    EXPECT_NE(loop, TrackView_IsLoopOn(View()));
    Press('Q');
    EXPECT_EQ(loop, TrackView_IsLoopOn(View()));
}

// In the track headers the arrows and digits move the focused track, which becomes the selection
// (with Shift the tracks from where it began); from the track area Shift+Alt+Up and Down do the same.
TEST_F(TimelineKeys, TheHeadersKeysMoveTheFocusedTrackAndItsSelection)
{
    View()->focusPane = TVP_TRACKLIST;
    struct Case {
        const char* label;
        int vk;
        bool shift, alt;
        tTRACK* focus;
        bool upperSelected, lowerSelected;
    } cases[] = {
        {"Down: the next track alone", VK_DOWN, false, false, lower_, false, true},
        {"Down at the last stays", VK_DOWN, false, false, lower_, false, true},
        {"Shift+Up extends up", VK_UP, true, false, upper_, true, true},
        {"2: the second track", '2', false, false, lower_, false, true},
        {"Home: the first", VK_HOME, false, false, upper_, true, false},
        {"End: the last", VK_END, false, false, lower_, false, true},
    };
    for (const Case& c : cases) {
        Press(c.vk, false, c.shift, c.alt);
        EXPECT_EQ(c.focus->nListIndex, View()->mainExt->focusTrack) << c.label;
        EXPECT_EQ(c.upperSelected, (upper_->dwFlags & TRKF_SELECTED) != 0) << c.label;
        EXPECT_EQ(c.lowerSelected, (lower_->dwFlags & TRKF_SELECTED) != 0) << c.label;
    }
    // With more tracks than the area shows, End brings the last one into view and Home the first.
    for (int i = 0; i < 12; ++i)
        AddTrack(L"More")->nHeight = 60;
    Flush();
    Press(VK_END);
    const tTRACKROW* last = TrackView_GetTrackRow(View(), 13);
    ASSERT_NE(nullptr, last);
    EXPECT_GT(View()->firstRow, 0);
    EXPECT_GT(last->fullBottom, last->top);
    EXPECT_LE(last->fullBottom, View()->panes[TVP_TRACKAREA]->rect.bottom);
    Press(VK_HOME);
    EXPECT_EQ(0, View()->firstRow);
    Press(VK_DOWN);
    // The headers do not bind W: it reaches the track area and moves the cursor home.
    TrackView_SetSelectionEx(View(), 5 * S, 0, TVSEL_JUMP);
    Press('W');
    EXPECT_EQ(0, View()->cursor);
    View()->focusPane = TVP_TRACKAREA;
    Press(VK_UP, false, true, true);
    EXPECT_EQ(upper_->nListIndex, View()->mainExt->focusTrack);
    EXPECT_TRUE(upper_->dwFlags & TRKF_SELECTED);
    EXPECT_FALSE(lower_->dwFlags & TRKF_SELECTED);
}

// Ctrl+Shift+Up and Down step every track's height through the shown height's steps, with Alt by a
// pixel; Ctrl+` puts back the default height.
TEST_F(TimelineKeys, TrackHeightKeysChangeEveryTrack)
{
    g_Prefs.defaultAudioTrackHeight = 70;
    const int tallest = View()->panes[TVP_TRACKAREA]->height;
    struct Case {
        const char* label;
        int vk;
        bool ctrl, shift, alt;
        int height;
    } cases[] = {
        {"Ctrl+Shift+Alt+Up: a pixel taller", VK_UP, true, true, true, 61},
        {"Ctrl+Shift+Alt+Down: back", VK_DOWN, true, true, true, 60},
        {"Ctrl+Shift+Up: the next step", VK_UP, true, true, false, TrackList_HeightStep(tallest, 1, 60)},
        {"Ctrl+Shift+Down: the step below", VK_DOWN, true, true, false,
         TrackList_HeightStep(tallest, 0, TrackList_HeightStep(tallest, 1, 60))},
        {"Ctrl+`: the default height", VK_OEM_3, true, false, false, 70},
    };
    for (const Case& c : cases) {
        Press(c.vk, c.ctrl, c.shift, c.alt);
        EXPECT_EQ(c.height, upper_->nHeight) << c.label;
        EXPECT_EQ(c.height, lower_->nHeight) << c.label;
    }
}

// The frame's translation: a chord of the global bindings reaches the frame as one command; a key the
// timeline binds itself is left for the timeline's window.
TEST_F(TimelineKeys, TheFrameTranslatesChordsAndLeavesTheTimelinesKeysToIt)
{
    static std::vector<WPARAM> commands;
    commands.clear();
    static WNDPROC previous = nullptr;
    previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        frame_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_COMMAND) {
                commands.push_back(wp);
                return 0;
            }
            return CallWindowProcW(previous, w, m, wp, lp);
        })));
    auto key = [&](int vk, bool alt, bool ctrl = false) {
        SetKeys(ctrl, false, alt);
        MSG msg = {View()->hwnd, static_cast<UINT>(alt ? WM_SYSKEYDOWN : WM_KEYDOWN), (WPARAM)vk, 1, 0, {}};
        const int r = KeyMap_TranslateMessage(0, &msg);
        SetKeys(false, false, false);
        return r;
    };
    struct Case {
        const char* label;
        int vk;
        bool alt, ctrl;
        int consumed;
        std::vector<WPARAM> commands;
    } cases[] = {
        {"Alt+D begins a chord", 'D', true, false, 1, {}},
        {"then 3 selects layout 3", '3', false, false, 1, {ID_VIEW_USE_ARRANGEMENT3 | (9u << 16)}},
        {"Alt+D again", 'D', true, false, 1, {}},
        {"then X completes nothing and is swallowed", 'X', false, false, 1, {}},
        {"X alone is the timeline's own key", 'X', false, false, 0, {}},
        {"Alt+1 is a global key", '1', true, false, 1, {ID_VIEW_EXPLORER | (9u << 16)}},
    };
    for (const Case& c : cases) {
        commands.clear();
        EXPECT_EQ(c.consumed, key(c.vk, c.alt, c.ctrl)) << c.label;
        EXPECT_EQ(c.commands, commands) << c.label;
    }
    EXPECT_EQ(0u, KeyMap_GetChord()->pending);
    SetWindowLongPtrW(frame_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
}

} // namespace
