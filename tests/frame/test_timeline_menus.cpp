// The track area's popup menus on the main timeline: the submenu a right click opens, its items
// grayed, checked and added for the selection, the chosen command run on the model as one undo
// step, the fade-type menu of a fade handle, and moving the selected events by command.
#include "timeline_tools_fixture.h"

#include <string>

#include "editing/editing.h"
#include "editing/event_menu.h"
#include "resources/command_ids.h"
#include "resources/editing_res.h"

namespace {

// What the menu looked like when it was tracked, and the command the "user" picks.
struct tSEENMENU {
    int  items = 0;
    std::vector<UINT> ids;
    std::vector<std::wstring> texts;
    std::vector<UINT> states;
    UINT answer = 0;
    int  tracked = 0;
};
tSEENMENU s_Seen;

void Walk(HMENU menu)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            Walk(sub);
            continue;
        }
        const UINT id = GetMenuItemID(menu, i);
        if (id == 0 || id == (UINT)-1)
            continue;
        wchar_t text[128] = {};
        GetMenuStringW(menu, (UINT)i, text, 128, MF_BYPOSITION);
        s_Seen.ids.push_back(id);
        s_Seen.texts.push_back(text);
        s_Seen.states.push_back(GetMenuState(menu, (UINT)i, MF_BYPOSITION));
    }
}

UINT Answer(HMENU menu, UINT, int, int, HWND)
{
    s_Seen.ids.clear();
    s_Seen.texts.clear();
    s_Seen.states.clear();
    s_Seen.items = GetMenuItemCount(menu);
    ++s_Seen.tracked;
    Walk(menu);
    return s_Seen.answer;
}

class TimelineMenus : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        s_Seen = tSEENMENU{};
        g_TrackViewTrackPopup = Answer;
        TrackView_SetSelectionEx(View(), 19 * kSecond, 0, 0);   // the cursor away from the events
        Flush();
    }
    void TearDown() override
    {
        g_TrackViewTrackPopup = nullptr;
        TimelineTools::TearDown();
    }

    // A right click as the user makes it; the menu is answered with the command.
    void RightClick(int x, int y, UINT answer = 0, WPARAM keys = 0)
    {
        s_Seen.answer = answer;
        Sleep(GetDoubleClickTime() + 20);
        Mouse(WM_RBUTTONDOWN, x, y, keys | MK_RBUTTON);
        Mouse(WM_RBUTTONUP, x, y, keys);
        Flush();
    }
    static bool Has(UINT id)
    {
        return std::find(s_Seen.ids.begin(), s_Seen.ids.end(), id) != s_Seen.ids.end();
    }
    static UINT State(UINT id)
    {
        for (size_t i = 0; i < s_Seen.ids.size(); ++i)
            if (s_Seen.ids[i] == id)
                return s_Seen.states[i];
        return 0xFFFFFFFFu;
    }
    static bool Grayed(UINT id) { return (State(id) & MF_GRAYED) != 0; }
    static bool Checked(UINT id) { return (State(id) & MF_CHECKED) != 0; }

    void Select(std::initializer_list<tEVENT*> events)
    {
        TrackView_DeselectAllEvents(View());
        for (tEVENT* e : events)
            TrackView_SelectEvent(View(), e);
    }

    tTRACK* AddVideoTrack()
    {
        tTRACK* t = nullptr;
        EXPECT_EQ(NK_S_OK, Track_Create(&t, project_, TRACKTYPE_VIDEO, -1, L"Video"));
        t->nHeight = 60;
        return t;
    }
    tEVENT* AddVideoEvent(tTRACK* track, int64_t start, int64_t length, uint32_t switches)
    {
        tEVENT* e = nullptr;
        EXPECT_EQ(NK_S_OK, Event_CreateEmpty(&e, project_, track, start, length));
        if (e && e->props.pVideo)
            e->props.pVideo->dwSwitches = switches;
        return e;
    }
};

TEST_F(TimelineMenus, ARightClickOpensTheSubmenuOfWhatLiesUnderIt)
{
    const int y = MidY(upper_);
    // An audio event: its own menu, prepared for a selection of one mono event with one take.
    RightClick(X(3 * kSecond), y);
    ASSERT_EQ(1, s_Seen.tracked);
    EXPECT_TRUE(Has(ID_EDIT_OPEN_IN_TRIMMER));
    EXPECT_TRUE(Has(ID_EDIT_EVENT_NORMALIZE));
    EXPECT_FALSE(Has(ID_EDIT_EVENT_MAINTAIN_ASPECT_RATIO)) << "the audio event's menu";
    EXPECT_TRUE(a_->dwFlags & EVF_SELECTED) << "the click selected the event it opened on";
    EXPECT_TRUE(Grayed(ID_EDIT_GROUP_CREATE_NEW)) << "a group needs two events";
    EXPECT_TRUE(Grayed(ID_EDIT_CHANNELS_BOTH)) << "a mono take has no channels to map";
    EXPECT_TRUE(Grayed(ID_EDIT_TAKE_NEXT_TAKE));
    EXPECT_TRUE(Has(ID_TIMELINE_TAKE_LIST_FIRST)) << "its one take is listed";
    EXPECT_TRUE(Checked(ID_TIMELINE_TAKE_LIST_FIRST));
    EXPECT_FALSE(Has(ID_INSERT_EMPTY_EVENT)) << "events selected, no time selection";
    // An empty part of a track with nothing selected: the track's menu with Insert Empty Event.
    TrackView_DeselectAllEvents(View());
    RightClick(X(8 * kSecond), y);
    ASSERT_EQ(2, s_Seen.tracked);
    EXPECT_TRUE(Has(ID_TRACK_DUPLICATE));
    EXPECT_TRUE(Has(ID_INSERT_EMPTY_EVENT));
    EXPECT_FALSE(Has(ID_TIMELINE_ZOOM_SELECTION));
    EXPECT_FALSE(Has(ID_EDIT_OPEN_IN_TRIMMER));
    // With a time selection there is Zoom Selection too; choosing it zooms to the selection.
    TrackView_SetSelectionEx(View(), 7 * kSecond, 2 * kSecond, 0);
    Flush();
    RightClick(X(8 * kSecond), y, ID_TIMELINE_ZOOM_SELECTION);
    EXPECT_TRUE(Has(ID_TIMELINE_ZOOM_SELECTION));
    EXPECT_TRUE(Has(ID_INSERT_EMPTY_EVENT)) << "the click lies inside the time selection";
    EXPECT_LE(View()->visibleSpan, 3 * kSecond);
    // Below the last track: the non-data header menu.
    const tTRACKROW* last = TrackView_GetTrackRow(View(), lower_->nListIndex);
    RightClick(X(8 * kSecond), last->bottom + 10);
    EXPECT_TRUE(Has(ID_FILE_OPEN));
    EXPECT_TRUE(Has(ID_INSERT_AUDIO_TRACK));
    EXPECT_TRUE(Has(ID_INSERT_VIDEO_TRACK));
}

TEST_F(TimelineMenus, SwitchItemsToggleTheSelectionAsOneStep)
{
    const int y = MidY(upper_);
    Select({a_, b_});
    // Mute: off for both, so on for both; the menu then shows it checked.
    RightClick(X(3 * kSecond), y, ID_EDIT_EVENT_MUTE);
    EXPECT_TRUE((a_->dwFlags & EVF_MUTE) && (b_->dwFlags & EVF_MUTE));
    EXPECT_EQ(1u, UndoCount());
    EXPECT_EQ(52, TopKind());
    RightClick(X(3 * kSecond), y);
    EXPECT_TRUE(Checked(ID_EDIT_EVENT_MUTE));
    EXPECT_FALSE(Grayed(ID_EDIT_GROUP_CREATE_NEW)) << "two events selected";
    // Lock, Loop and the channel modes by the command itself, as the frame's menu sends them.
    struct Case {
        const char* label;
        uint32_t aBefore, bBefore;
        UINT command;
        uint32_t bit;
        bool after;
    } cases[] = {
        {"one locked unlocks all", EVF_LOCK, 0, ID_EDIT_EVENT_LOCK, EVF_LOCK, false},
        {"none locked locks all", 0, 0, ID_EDIT_EVENT_LOCK, EVF_LOCK, true},
        {"all looping stop", EVF_LOOP, EVF_LOOP, ID_EDIT_EVENT_LOOP, EVF_LOOP, false},
        {"some looping all loop", EVF_LOOP, 0, ID_EDIT_EVENT_LOOP, EVF_LOOP, true},
    };
    for (const Case& c : cases) {
        Event_SetFlagBits(a_, c.bit, (c.aBefore & c.bit) != 0);
        Event_SetFlagBits(b_, c.bit, (c.bBefore & c.bit) != 0);
        Select({a_, b_});
        EXPECT_EQ(NK_S_OK, TrackView_ForwardCommand((int)c.command, nullptr)) << c.label;
        Flush();
        EXPECT_EQ(c.after, (a_->dwFlags & c.bit) != 0) << c.label;
        EXPECT_EQ(c.after, (b_->dwFlags & c.bit) != 0) << c.label;
    }
    // Channel mapping: each item sets its mode, Both goes back to the default.
    Select({a_});
    const std::pair<UINT, int> modes[] = {{ID_EDIT_CHANNELS_LEFT_ONLY, 1001}, {ID_EDIT_CHANNELS_RIGHT_TO_MONO, 1006},
                                          {ID_EDIT_CHANNELS_BOTH, 1000}};
    for (const auto& [command, mode] : modes) {
        TrackView_ForwardCommand((int)command, nullptr);
        EXPECT_EQ(mode, a_->props.pAudio->nChannelMode) << command;
    }
    // A command that changes nothing leaves no step.
    const uint32_t steps = UndoCount();
    Event_SetFlagBits(a_, EVF_LOCK, 1);
    Select({a_});
    TrackView_ForwardCommand(ID_EDIT_EVENT_LOCK, nullptr);
    TrackView_ForwardCommand(ID_EDIT_EVENT_LOCK, nullptr);   // unlock, then lock again
    EXPECT_EQ(steps + 2, UndoCount());
    Event_SetFlagBits(a_, EVF_LOCK, 0);
    Select({});
    TrackView_ForwardCommand(ID_EDIT_EVENT_MUTE, nullptr);
    EXPECT_EQ(steps + 2, UndoCount()) << "no selection, no step";
}

TEST_F(TimelineMenus, TheTakeSubmenuListsTheLastTenTakes)
{
    // Twelve takes on a; take 1 stays active.
    for (int i = 1; i < 12; ++i) {
        tTAKE source = {};
        source.nOffset = i * kSecond / 10;
        source.nLength = a_->nLength;
        ASSERT_EQ(NK_S_OK, Event_AddTake(project_, a_, media_, &source, 0, 0, 1));
    }
    ASSERT_EQ(12, Event_GetTakeCount(a_));
    ASSERT_TRUE(NK_SUCCEEDED(Event_SetActiveTake(project_, a_, 0)));
    Select({a_});
    RightClick(X(3 * kSecond), MidY(upper_));
    // Takes 3 to 12 as the ten items, and the active take first on an item of its own, checked.
    for (UINT id = ID_TIMELINE_TAKE_LIST_FIRST; id <= ID_TIMELINE_TAKE_LIST_LAST; ++id)
        EXPECT_TRUE(Has(id)) << id;
    EXPECT_TRUE(Has(IDS_TL_ACTIVE_TAKE));
    EXPECT_TRUE(Checked(IDS_TL_ACTIVE_TAKE));
    EXPECT_FALSE(Grayed(ID_EDIT_TAKE_NEXT_TAKE));
    // The first listed item is take 3 (index 2); choosing it makes it active, one step.
    RightClick(X(3 * kSecond), MidY(upper_), ID_TIMELINE_TAKE_LIST_FIRST);
    EXPECT_EQ(2, Event_GetActiveTakeIndex(a_));
    EXPECT_EQ(48, TopKind());
    // Next and Previous rotate the selected events' takes; undo puts the take back.
    TrackView_ForwardCommand(ID_EDIT_TAKE_NEXT_TAKE, nullptr);
    EXPECT_EQ(3, Event_GetActiveTakeIndex(Track_GetEvent(upper_, 0)));
    TrackView_ForwardCommand(ID_EDIT_TAKE_PREVIOUS_TAKE, nullptr);
    TrackView_ForwardCommand(ID_EDIT_TAKE_PREVIOUS_TAKE, nullptr);
    EXPECT_EQ(1, Event_GetActiveTakeIndex(Track_GetEvent(upper_, 0)));
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(2, Event_GetActiveTakeIndex(a_));
}

TEST_F(TimelineMenus, MixedAndVideoSelectionsGrayAndMarkTheSwitchesTheyShare)
{
    tTRACK* video = AddVideoTrack();
    tEVENT* v1 = AddVideoEvent(video, 1 * kSecond, 2 * kSecond, EVVIDEO_SMARTRESAMPLE);
    tEVENT* v2 = AddVideoEvent(video, 4 * kSecond, 2 * kSecond, EVVIDEO_SMARTRESAMPLE | EVVIDEO_KEEPASPECT);
    tEVENT* v3 = AddVideoEvent(video, 7 * kSecond, 2 * kSecond, EVVIDEO_FORCERESAMPLE | EVVIDEO_KEEPASPECT);
    ASSERT_TRUE(v1 && v2 && v3 && v1->props.pVideo);
    Project_UpdateLength(project_, 1, 0);
    Flush();
    const int vy = MidY(video);
    // One audio and one video event: the audio-only and video-only switches are grayed.
    Select({a_, v1});
    RightClick(X(2 * kSecond), vy);
    ASSERT_TRUE(Has(ID_EDIT_EVENT_MAINTAIN_ASPECT_RATIO)) << "the video event's menu";
    for (UINT id : {ID_EDIT_EVENT_MAINTAIN_ASPECT_RATIO, ID_EDIT_EVENT_SMART_RESAMPLE, ID_EDIT_EVENT_FORCE_RESAMPLE,
                    ID_EDIT_EVENT_DISABLE_RESAMPLE, ID_EDIT_EVENT_REDUCE_INTERLACE_FLICKER})
        EXPECT_TRUE(Grayed(id)) << id;
    // Three video events, smart, smart and force: no resample mode is marked; the aspect switch is
    // checked only when every event has it.
    Select({v1, v2, v3});
    RightClick(X(2 * kSecond), vy);
    for (UINT id : {ID_EDIT_EVENT_SMART_RESAMPLE, ID_EDIT_EVENT_FORCE_RESAMPLE, ID_EDIT_EVENT_DISABLE_RESAMPLE}) {
        EXPECT_FALSE(Grayed(id)) << id;
        EXPECT_FALSE(Checked(id)) << id;
    }
    EXPECT_FALSE(Checked(ID_EDIT_EVENT_MAINTAIN_ASPECT_RATIO));
    // The first two alone share Smart.
    Select({v1, v2});
    RightClick(X(2 * kSecond), vy);
    EXPECT_TRUE(Checked(ID_EDIT_EVENT_SMART_RESAMPLE));
    // Force Resample on all three; Maintain Aspect Ratio turns on for all (not all had it).
    Select({v1, v2, v3});
    TrackView_ForwardCommand(ID_EDIT_EVENT_FORCE_RESAMPLE, nullptr);
    TrackView_ForwardCommand(ID_EDIT_EVENT_MAINTAIN_ASPECT_RATIO, nullptr);
    for (tEVENT* e : {v1, v2, v3}) {
        EXPECT_EQ(EVVIDEO_FORCERESAMPLE | EVVIDEO_KEEPASPECT,
                  e->props.pVideo->dwSwitches & (EVVIDEO_FORCERESAMPLE | EVVIDEO_SMARTRESAMPLE | EVVIDEO_KEEPASPECT));
    }
    // The velocity envelope item adds the envelope to each video event, and again removes it.
    TrackView_ForwardCommand(ID_INSERT_ENVELOPE_EVENT_VELOCITY, nullptr);
    for (tEVENT* e : {v1, v2, v3})
        EXPECT_NE(nullptr, EnvelopeSet_Find(Event_Envelopes(e), ENVKIND_VELOCITY));
    TrackView_ForwardCommand(ID_INSERT_ENVELOPE_EVENT_VELOCITY, nullptr);
    for (tEVENT* e : {v1, v2, v3})
        EXPECT_EQ(nullptr, EnvelopeSet_Find(Event_Envelopes(e), ENVKIND_VELOCITY));
}

TEST_F(TimelineMenus, TheFadeHandleMenuSetsTheCurveOfThatFade)
{
    tEVENTFADES f = *a_->pFades;
    f.nFadeIn = kSecond;
    f.nFadeInCurve = CURVE_LINEAR;
    ASSERT_TRUE(NK_SUCCEEDED(Event_SetFades(a_, &f)));
    Flush();
    // A right click on the fade-in's handle at the event's top.
    const tTRACKROW* row = TrackView_GetTrackRow(View(), upper_->nListIndex);
    const int x = X(a_->nStart + a_->pFades->nFadeIn), y = row->top + 4;
    ASSERT_EQ(HITCLASS_FADE, Part(x, y) & HITCLASS_MASK);
    RightClick(x, y, 32453);   // fast in
    ASSERT_EQ(1, s_Seen.tracked);
    EXPECT_EQ(5, s_Seen.items) << "one item per curve";
    EXPECT_TRUE(Checked(32452)) << "linear is the fade's curve";
    EXPECT_EQ(CURVE_FAST, a_->pFades->nFadeInCurve);
    EXPECT_EQ(46, TopKind());
    EXPECT_EQ(1u, UndoCount());
    // The event menu of the same event offers the fade type on its fade-in half.
    Select({a_});
    RightClick(X(a_->nStart + kSecond / 4), MidY(upper_), 32454);   // slow in, from the submenu
    EXPECT_EQ(CURVE_SLOW, a_->pFades->nFadeInCurve);
}

TEST_F(TimelineMenus, MovingEventsBelowTheLastTrackMakesOneTrackPerSourceTrack)
{
    tEVENT* d = Track_GetEvent(lower_, 1);
    std::vector<tEVENT*> moving = {a_, b_, c_, d};
    tNKLIST* list = nullptr;
    ASSERT_GE(NkList_CreateExZ(&list, sizeof(tEVENT*), 4, 4, 0, 0, nullptr, nullptr), 0);
    NkList_InsertList(list, -1, moving.data(), (int32_t)moving.size());
    // Down one track: the upper track's events go to the lower one, the lower one's to one new track.
    EXPECT_TRUE(NK_SUCCEEDED(TrackView_MoveEventsToTracks(View(), list, kSecond, 1, 0)));
    NkList_Destroy(list);
    Flush();
    tNKLIST* tracks = Project_GetTracks(project_);
    ASSERT_EQ(3, tracks->nCount);
    tTRACK* made = static_cast<tTRACK**>(tracks->pItems)[2];
    EXPECT_EQ(0, Track_GetEventCount(upper_));
    EXPECT_EQ(2, Track_GetEventCount(lower_));
    EXPECT_EQ(2, Track_GetEventCount(made));
    EXPECT_EQ(3 * kSecond, Track_GetEvent(lower_, 0)->nStart) << "a, a second later";
    EXPECT_EQ(5 * kSecond, Track_GetEvent(made, 0)->nStart) << "c, a second later";
    EXPECT_EQ(1u, UndoCount());
    EXPECT_EQ(EDITKIND_MOVEEVENTS, TopKind());
    // Undo takes the new track away and puts the events back.
    ASSERT_EQ(NK_S_OK, Undo());
    ASSERT_EQ(2, Project_GetTracks(project_)->nCount);
    upper_ = static_cast<tTRACK**>(Project_GetTracks(project_)->pItems)[0];
    ASSERT_EQ(2, Track_GetEventCount(upper_));
    EXPECT_EQ(2, Track_GetEventCount(upper_));
    EXPECT_EQ(2 * kSecond, Track_GetEvent(upper_, 0)->nStart);
}

TEST_F(TimelineMenus, NudgesMoveTheSelectionByTheirUnitAndStopAtTime0)
{
    tTRACKVIEW* view = View();
    Select({a_, b_});
    struct Case {
        const char* label;
        int amount, unit;
        int64_t aStart;
    } cases[] = {
        {"one event length right", 1, 3, 6 * kSecond},
        {"ten pixels left", -10, 0, 6 * kSecond - TrackView_PixelsToDuration(view, 10)},
        {"far left stops at 0", -1000, 3, 0},
    };
    for (const Case& c : cases) {
        TrackView_NudgeSelectedEvents(view, c.amount, c.unit);
        Flush();
        tEVENT* first = Track_GetEvent(upper_, 0);
        EXPECT_NEAR((double)c.aStart, (double)first->nStart, (double)TrackView_PixelsToDuration(view, 1) / 2) << c.label;
        EXPECT_EQ(8 * kSecond, Track_GetEvent(upper_, 1)->nStart - first->nStart) << c.label << ": b keeps its distance";
    }
    EXPECT_EQ(3u, UndoCount());
    // A locked event holds the selection in place.
    tEVENT* first = Track_GetEvent(upper_, 0);
    Event_SetFlagBits(first, EVF_LOCK, 1);
    TrackView_NudgeSelectedEvents(view, 1, 3);
    EXPECT_EQ(0, Track_GetEvent(upper_, 0)->nStart);
    EXPECT_EQ(3u, UndoCount());
}

} // namespace
