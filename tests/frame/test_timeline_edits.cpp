// Editing the main timeline without the mouse: delete, cut, copy and paste of events or of the
// time selection, split, trim and insert time, the track commands and the View menu's envelope
// kinds, each checked on the project and on its undo step.
#include "timeline_tools_fixture.h"
#include "clipboard_helpers.h"
#include "modal_driver.h"
#include "test_app.h"
#include "../thread_dialog.h"

#include <math.h>

#include "editing/clip_stream.h"
#include "editing/edit_dialogs.h"
#include "media/media_meta_readers.h"
#include "nkfileio.h"
#include "nkvideofx.h"
#include "resources/editing_res.h"
#include "editing/clipboard.h"
#include "editing/event_menu.h"
#include "editing/fx_drop.h"
#include "editing/timeline_edits.h"
#include "editing/track_commands.h"
#include "model/envelope_kinds.h"
#include "model/event_groups.h"
#include "model/markers.h"
#include "model/project.h"
#include "model/ripple.h"
#include "model/take.h"
#include "model/track_motion.h"
#include "model/transitions.h"
#include "model/video_fx.h"
#include "model/video_fx_package.h"
#include "nkcolorpick.h"
#include "nkplugin.h"
#include "plugins/chooser/plugin_drag.h"
#include "plugins/catalog/plugin_tree.h"
#include "nkfxpackage.h"
#include "plugins/chooser/plugin_chain.h"
#include "plugins/chooser/plugin_packages.h"
#include "framework/nkapp.h"
#include "nkmetric.h"
#include "resources/framework_res.h"
#include "nklist.h"
#include "model/project_lock.h"
#include "resources/command_ids.h"
#include "persist/undo_buffer.h"
#include "editing/insert_events.h"
#include "plugins/videofx/video_fx_wnd.h"
#include "plugins/plugins.h"
#include "persist/undo_ids.h"
#include <algorithm>
#include <functional>

namespace {

struct Span {
    int64_t start, end;
    bool operator==(const Span& o) const { return start == o.start && end == o.end; }
};

std::ostream& operator<<(std::ostream& os, const Span& s)
{
    return os << "[" << s.start / kSecond << "." << (s.start % kSecond) / 1000000 << ", " << s.end / kSecond << "."
              << (s.end % kSecond) / 1000000 << ")";
}

class TimelineEdits : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        saved_ = g_InPlaceEditHook;
        g_Prefs.autoExecutePostEditRipple = 0;
    }
    void TearDown() override
    {
        g_InPlaceEditHook = saved_;
        TrackView_ClearClipboard(View());
        TimelineTools::TearDown();
    }
    std::vector<Span> Spans(tTRACK* t)
    {
        std::vector<Span> out;
        for (int k = 0; k < Track_GetEventCount(t); ++k)
            out.push_back({Track_Events(t)[k]->nStart, Track_Events(t)[k]->nStart + Track_Events(t)[k]->nLength});
        return out;
    }
    std::vector<bool> SelectedOn(tTRACK* t)
    {
        std::vector<bool> out;
        for (int k = 0; k < Track_GetEventCount(t); ++k)
            out.push_back((Track_Events(t)[k]->dwFlags & EVF_SELECTED) != 0);
        return out;
    }
    void Select(std::initializer_list<tEVENT*> events)
    {
        TrackView_DeselectAllEvents(View());
        for (tEVENT* e : events)
            TrackView_SelectEvent(View(), e);
        TrackView_CommitEventSelection(View());
    }
    void Range(int64_t start, int64_t length) { TrackView_SetSelectionEx(View(), start, length, 0); }
    void Command(int id)
    {
        TrackView_ForwardCommand(id, nullptr);
        Flush();
    }
    // As the track's popup menu sends it, with the clicked track as the target.
    void TrackCommand(int id, tTRACK* track)
    {
        tTVHIT target = {track->nListIndex, track, -1, nullptr};
        TrackView_Command(View(), View()->panes[TVP_TRACKAREA], id, &target);
        Flush();
    }
    void Message(UINT msg, WPARAM wParam = 0)
    {
        SendMessageW(View()->hwnd, msg, wParam, 0);
        Flush();
    }
    void Focus(tTRACK* t) { View()->mainExt->focusTrack = t->nListIndex; }
    // A video track below the others with two events without media, at 1-3 s and 5-7 s.
    void AddVideoEvents(tEVENT** v1, tEVENT** v2)
    {
        tTRACK* video = nullptr;
        ASSERT_EQ(NK_S_OK, Track_Create(&video, project_, TRACKTYPE_VIDEO, -1, L"Pictures"));
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(v1, project_, video, 1 * kSecond, 2 * kSecond));
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(v2, project_, video, 5 * kSecond, 2 * kSecond));
    }
    // Position keys of a video track's motion at the times, their boxes moved to the x values.
    void PositionKeys(tTRACK* video, std::initializer_list<std::pair<int64_t, double>> keys)
    {
        CProjectLock hold(project_, 1);
        tTRACKMOTION* motion = &video->block.video.motion;
        for (const auto& [time, x] : keys) {
            tBOUNDINGEDITBOX box;
            TrackMotion_GetBoxAt(&box, motion, 0, TRACKMOTION_POSITION, time, 0, 0.0);
            box.centre.x = x;
            TrackMotion_SetBoxAt(motion, TRACKMOTION_POSITION, time, &box, 0);
        }
    }
    int TrackCount() { return Project_GetTracks(project_)->nCount; }
    static std::vector<uint8_t> ClipboardBytes(UINT format) { return cliptest::Bytes(format); }
    tTRACK* TrackAtIndex(int i) { return static_cast<tTRACK**>(Project_GetTracks(project_)->pItems)[i]; }
    // Bytes on the clipboard under the data format as another program's copy.
    HWND ForeignCopy(const std::vector<uint8_t>& bytes)
    {
        HWND owner = cliptest::ForeignCopy(bytes);
        Flush();
        return owner;
    }
    static void DropForeign(HWND owner) { cliptest::DropForeign(owner); }
    // Another program that reads the copy into a file (get), or puts the file back as its own copy
    // (put); its exit code.
    int ClipReader(const wchar_t* verb)
    {
        wchar_t exe[MAX_PATH];
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring reader(exe);
        reader = reader.substr(0, reader.find_last_of(L'\\') + 1) + L"clip_reader.exe";
        const std::wstring file = dir_.Path(L"copy.bin");
        std::wstring line = L"\"" + reader + L"\" " + verb + L" \"" + file + L"\"";
        STARTUPINFOW si = {sizeof(si)};
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessW(reader.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return -1;
        // This thread renders the data while the other program waits for it.
        const bool ended = PumpUntil([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, 30000);
        DWORD code = 1234;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        return ended ? (int)code : -2;
    }

    bool (*saved_)(const RECT*, wchar_t*, int) = nullptr;
};

const int64_t S = kSecond;

TEST_F(TimelineEdits, DeleteRemovesTheSelectedEventsOrTheTimeRange)
{
    struct Case {
        const char* label;
        bool selectC;
        int64_t rangeStart, rangeLength;
        bool lockA;
        std::vector<Span> upper, lower;
    } cases[] = {
        {"the selected event", true, 0, 0, false, {{2 * S, 6 * S}, {10 * S, 14 * S}}, {{30 * S, 31 * S}}},
        {"a range across every track", false, 3 * S, 2 * S, false,
         {{2 * S, 3 * S}, {5 * S, 6 * S}, {10 * S, 14 * S}}, {{5 * S, 8 * S}, {30 * S, 31 * S}}},
        {"a range over the selected event only", true, 3 * S, 2 * S, false,
         {{2 * S, 6 * S}, {10 * S, 14 * S}}, {{5 * S, 8 * S}, {30 * S, 31 * S}}},
        {"a locked event stays whole", false, 3 * S, 2 * S, true,
         {{2 * S, 6 * S}, {10 * S, 14 * S}}, {{5 * S, 8 * S}, {30 * S, 31 * S}}},
        {"an event touching the range's ends is not touched", false, 6 * S, 4 * S, false,
         {{2 * S, 6 * S}, {10 * S, 14 * S}}, {{4 * S, 6 * S}, {30 * S, 31 * S}}},
    };
    for (const Case& k : cases) {
        Event_SetFlagBits(a_, EVF_LOCK, k.lockA ? 1 : 0);
        Select(k.selectC ? std::initializer_list<tEVENT*>{c_} : std::initializer_list<tEVENT*>{});
        Range(k.rangeStart, k.rangeLength);
        const std::vector<uint8_t> before = Image();
        const uint32_t undo = UndoCount();
        Message(WM_CLEAR);
        EXPECT_EQ(k.upper, Spans(upper_)) << k.label;
        EXPECT_EQ(k.lower, Spans(lower_)) << k.label;
        EXPECT_EQ(undo + 1, UndoCount()) << k.label;
        EXPECT_EQ(EDITKIND_DELETEEVENT, TopKind()) << k.label;
        EXPECT_EQ(0, TrackView_GetSelectedEventCount(View()) > 0 && k.rangeLength == 0) << k.label;
        ASSERT_EQ(NK_S_OK, Undo()) << k.label;
        EXPECT_EQ(before, Image()) << k.label;
        Event_SetFlagBits(a_, EVF_LOCK, 0);
    }
}

TEST_F(TimelineEdits, CutAndPasteMoveEventsToTheCursorOnTheFocusedTrack)
{
    Select({a_, b_});
    Range(0, 0);
    Message(WM_CUT);
    EXPECT_TRUE(Spans(upper_).empty());
    EXPECT_EQ(EDITKIND_CUTEVENT, TopKind());
    EXPECT_EQ(2, TrackView_ClipboardEventCount(View()));
    // Pasted at the cursor keeping their spacing, selected, the cursor after them.
    Focus(lower_);
    TrackView_SetSelectionEx(View(), 40 * S, 0, 0);
    const uint32_t undo = UndoCount();
    Message(WM_PASTE);
    EXPECT_EQ((std::vector<Span>{{4 * S, 8 * S}, {30 * S, 31 * S}, {40 * S, 44 * S}, {48 * S, 52 * S}}), Spans(lower_));
    EXPECT_EQ((std::vector<bool>{false, false, true, true}), SelectedOn(lower_));
    EXPECT_EQ(undo + 1, UndoCount());
    EXPECT_EQ(EDITKIND_PASTEEVENT, TopKind());
    EXPECT_EQ(52 * S, View()->cursor);
    // The pasted events play the same media from the same place.
    EXPECT_EQ(media_, Track_Events(lower_)[2]->pActiveTake->pMedia);
    EXPECT_EQ(5 * S, Offset(Track_Events(lower_)[2]));
    // The clipboard keeps them: a second paste follows the first.
    Message(WM_PASTE);
    EXPECT_EQ(6, Track_GetEventCount(lower_));
    EXPECT_EQ(64 * S, View()->cursor);
}

TEST_F(TimelineEdits, CopiesOfSeveralTracksKeepTheirRowsAndGetNewOnesPastTheLast)
{
    Select({a_, c_});
    Message(WM_COPY);
    EXPECT_EQ(2, TrackView_ClipboardEventCount(View()));
    EXPECT_EQ(2, Track_GetEventCount(upper_));   // a copy leaves them
    // Anchored at the lower track: the upper clip lands there and the lower one below, on a new track.
    Focus(lower_);
    TrackView_SetSelectionEx(View(), 20 * S, 0, 0);
    Message(WM_PASTE);
    ASSERT_EQ(3, TrackCount());
    EXPECT_EQ((std::vector<Span>{{4 * S, 8 * S}, {20 * S, 24 * S}, {30 * S, 31 * S}}), Spans(lower_));
    EXPECT_EQ((std::vector<Span>{{22 * S, 26 * S}}), Spans(TrackAtIndex(2)));
    EXPECT_EQ(TRACKTYPE_AUDIO, TrackAtIndex(2)->nType);
    // One undo step takes the new track away again.
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(2, TrackCount());
}

TEST_F(TimelineEdits, CopyingATimeRangeTakesOnlyWhatLiesInsideIt)
{
    Range(5 * S, 6 * S);   // 5-11 s
    Message(WM_COPY);
    Focus(upper_);
    TrackView_SetSelectionEx(View(), 40 * S, 0, 0);
    Message(WM_PASTE);
    // a (2-6) gives 1 s from the range's start, b (10-14) 1 s at its end; c (4-8) 3 s on the row below.
    EXPECT_EQ((std::vector<Span>{{2 * S, 6 * S}, {10 * S, 14 * S}, {40 * S, 41 * S}, {45 * S, 46 * S}}),
              Spans(upper_));
    EXPECT_EQ((std::vector<Span>{{4 * S, 8 * S}, {30 * S, 31 * S}, {40 * S, 43 * S}}), Spans(lower_));
    // The piece of b plays from where the range cut into it.
    EXPECT_EQ(5 * S, Offset(Track_Events(upper_)[3]));
    EXPECT_EQ(46 * S, View()->cursor);
}

TEST_F(TimelineEdits, PasteInsertMovesWhatFollowsTheCursorLater)
{
    Select({b_});
    Message(WM_COPY);
    Focus(upper_);
    TrackView_SetSelectionEx(View(), 3 * S, 0, 0);
    Message(TVM_PASTESPECIAL, 0);
    // a (2-6) is split at 3 s, its right part and everything later moves 4 s on both tracks.
    EXPECT_EQ((std::vector<Span>{{2 * S, 3 * S}, {3 * S, 7 * S}, {7 * S, 10 * S}, {14 * S, 18 * S}}), Spans(upper_));
    EXPECT_EQ((std::vector<Span>{{8 * S, 12 * S}, {34 * S, 35 * S}}), Spans(lower_));
}

TEST_F(TimelineEdits, SplitCutsAtTheCursorOrAtBothEndsOfTheSelection)
{
    struct Case {
        const char* label;
        std::vector<tEVENT*> selected;
        int64_t cursor, length;
        std::vector<Span> upper, lower;
        std::vector<bool> upperSelected;
        int32_t kind;   // 0: no undo step
    } cases[] = {
        {"every event at the cursor", {}, 5 * S, 0, {{2 * S, 5 * S}, {5 * S, 6 * S}, {10 * S, 14 * S}},
         {{4 * S, 5 * S}, {5 * S, 8 * S}, {30 * S, 31 * S}}, {false, false, false}, EDITKIND_SPLITEVENTS},
        {"the selected event only, its right piece selected", {a_}, 5 * S, 0,
         {{2 * S, 5 * S}, {5 * S, 6 * S}, {10 * S, 14 * S}}, {{4 * S, 8 * S}, {30 * S, 31 * S}},
         {false, true, false}, EDITKIND_SPLITEVENT},
        {"both ends of the selection, the middle selected", {a_}, 3 * S, 2 * S,
         {{2 * S, 3 * S}, {3 * S, 5 * S}, {5 * S, 6 * S}, {10 * S, 14 * S}}, {{4 * S, 8 * S}, {30 * S, 31 * S}},
         {false, true, false, false}, EDITKIND_SPLITEVENT},
        {"a time inside no event", {}, 8 * S, 0, {{2 * S, 6 * S}, {10 * S, 14 * S}}, {{4 * S, 8 * S}, {30 * S, 31 * S}},
         {false, false}, 0},
    };
    for (const Case& k : cases) {
        TrackView_DeselectAllEvents(View());
        for (tEVENT* e : k.selected)
            TrackView_SelectEvent(View(), e);
        TrackView_CommitEventSelection(View());
        Range(k.cursor, k.length);
        const uint32_t undo = UndoCount();
        Command(ID_EDIT_SPLIT);
        EXPECT_EQ(k.upper, Spans(upper_)) << k.label;
        EXPECT_EQ(k.lower, Spans(lower_)) << k.label;
        EXPECT_EQ(k.upperSelected, SelectedOn(upper_)) << k.label;
        EXPECT_EQ(undo + (k.kind ? 1 : 0), UndoCount()) << k.label;
        if (k.kind) {
            EXPECT_EQ(k.kind, TopKind()) << k.label;
            // The right piece plays on from where the left one stops.
            const tEVENT* right = Track_Events(upper_)[1];
            EXPECT_EQ(Offset(Track_Events(upper_)[0]) + (right->nStart - 2 * S), Offset(right)) << k.label;
            ASSERT_EQ(NK_S_OK, Undo()) << k.label;
        }
    }
}

TEST_F(TimelineEdits, SplitPiecesOfAGroupFormGroupsOfTheirOwn)
{
    Select({a_, c_});
    Command(ID_EDIT_GROUP_CREATE_NEW);
    ASSERT_EQ(1, Project_GetEventGroupCount(project_));
    TrackView_DeselectAllEvents(View());
    Range(5 * S, 0);
    Command(ID_EDIT_SPLIT);
    ASSERT_EQ(2, Project_GetEventGroupCount(project_));
    tEVENT* leftA = Track_Events(upper_)[0];
    tEVENT* rightA = Track_Events(upper_)[1];
    tEVENT* leftC = Track_Events(lower_)[0];
    tEVENT* rightC = Track_Events(lower_)[1];
    int32_t p = 0;
    tEVENTGROUP* lefts = EventGroup_FindOfEvent(project_, &p, leftA);
    p = 0;
    tEVENTGROUP* rights = EventGroup_FindOfEvent(project_, &p, rightA);
    ASSERT_TRUE(lefts && rights);
    EXPECT_NE(lefts, rights);
    p = 0;
    EXPECT_EQ(lefts, EventGroup_FindOfEvent(project_, &p, leftC));
    p = 0;
    EXPECT_EQ(rights, EventGroup_FindOfEvent(project_, &p, rightC));
    EXPECT_EQ(0, rightA->display.nValue);
}

TEST_F(TimelineEdits, TrimKeepsOnlyWhatLiesInTheSelection)
{
    struct Case {
        const char* label;
        bool selectA;
        std::vector<Span> upper, lower;
    } cases[] = {
        {"every track", false, {{3 * S, 6 * S}, {10 * S, 12 * S}}, {{4 * S, 8 * S}}},
        {"the selected event", true, {{3 * S, 6 * S}, {10 * S, 14 * S}}, {{4 * S, 8 * S}, {30 * S, 31 * S}}},
    };
    for (const Case& k : cases) {
        Select(k.selectA ? std::initializer_list<tEVENT*>{a_} : std::initializer_list<tEVENT*>{});
        Range(3 * S, 9 * S);
        Command(ID_EDIT_CROP);
        EXPECT_EQ(k.upper, Spans(upper_)) << k.label;
        EXPECT_EQ(k.lower, Spans(lower_)) << k.label;
        EXPECT_EQ(k.selectA ? EDITKIND_TRIMEVENT : EDITKIND_TRIMEVENTS, TopKind()) << k.label;
        ASSERT_EQ(NK_S_OK, Undo()) << k.label;
    }
    // Without a selection nothing happens, and the menus offer no Trim.
    EXPECT_TRUE(TrackView_CanEditTimeSelection(View()));
    const uint32_t undo = UndoCount();
    Range(3 * S, 0);
    EXPECT_FALSE(TrackView_CanEditTimeSelection(View()));
    Command(ID_EDIT_CROP);
    EXPECT_EQ(undo, UndoCount());
}

TEST_F(TimelineEdits, InsertTimeOpensAGapOnEveryTrackOrOnTheSelectedEventsTracks)
{
    TrackView_InsertTime(View(), 5 * S, 2 * S);
    Flush();
    EXPECT_EQ((std::vector<Span>{{2 * S, 5 * S}, {7 * S, 8 * S}, {12 * S, 16 * S}}), Spans(upper_));
    EXPECT_EQ((std::vector<Span>{{4 * S, 5 * S}, {7 * S, 10 * S}, {32 * S, 33 * S}}), Spans(lower_));
    EXPECT_EQ(29, TopKind());
    ASSERT_EQ(NK_S_OK, Undo());
    Select({b_});
    TrackView_InsertTime(View(), 5 * S, 2 * S);
    Flush();
    EXPECT_EQ((std::vector<Span>{{2 * S, 5 * S}, {7 * S, 8 * S}, {12 * S, 16 * S}}), Spans(upper_));
    EXPECT_EQ((std::vector<Span>{{4 * S, 8 * S}, {30 * S, 31 * S}}), Spans(lower_));
}

TEST_F(TimelineEdits, InsertTimeMovesTheMarkersRegionsAndCdMarksAfterItOnlyWithRippleMarkersOn)
{
    auto add = [](tNKLIST* list, int64_t position, int64_t length) {
        void* block = nullptr;
        ASSERT_EQ(NK_S_OK, NkList_AllocItem(list, (int32_t)(sizeof(_nkmarker) + 4), &block));
        NkList_InsertList(list, -1, nullptr, -1);
        auto* m = static_cast<_nkmarker*>(block);
        m->nPosition = position;
        m->nLength = length;
        m->wFlags = length ? 1 : 0;
        m->szName[0] = 0;
    };
    auto spans = [](tNKLIST* list) {
        std::vector<Span> out;
        for (int i = 0; list && i < list->nCount; ++i) {
            const _nkmarker* m = static_cast<_nkmarker**>(list->pItems)[i];
            out.push_back({m->nPosition, m->nPosition + m->nLength});
        }
        return out;
    };
    tNKLIST* markers = Project_GetMarkers(project_);
    tNKLIST* regions = Project_GetRegions(project_);
    tNKLIST* cd = Project_GetCdTracks(project_);
    ASSERT_TRUE(markers && regions && cd);
    add(markers, 3 * S, 0);   // before the gap
    add(markers, 5 * S, 0);   // exactly at it: stays
    add(markers, 9 * S, 0);   // after it
    add(regions, 1 * S, 2 * S);    // ends before
    add(regions, 4 * S, 3 * S);    // reaches across: grows
    add(regions, 5 * S, 1 * S);    // starts at the gap on the marker bar: grows
    add(regions, 8 * S, 1 * S);    // after: moves
    add(cd, 5 * S, 2 * S);         // a CD track at the gap moves
    add(cd, 2 * S, 3 * S);         // one ending at the gap stays
    const std::vector<uint8_t> before = Image();
    g_Prefs.rippleMarkers = 1;
    TrackView_InsertTime(View(), 5 * S, 2 * S);
    Flush();
    EXPECT_EQ((std::vector<Span>{{3 * S, 3 * S}, {5 * S, 5 * S}, {11 * S, 11 * S}}), spans(markers));
    EXPECT_EQ((std::vector<Span>{{1 * S, 3 * S}, {4 * S, 9 * S}, {5 * S, 8 * S}, {10 * S, 11 * S}}), spans(regions));
    EXPECT_EQ((std::vector<Span>{{7 * S, 9 * S}, {2 * S, 5 * S}}), spans(cd));
    EXPECT_EQ(29, TopKind());
    EXPECT_EQ(1u, UndoCount()) << "the markers move in the same step as the events";
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(before, Image());

    // Ripple Markers off: the events move, the markers stay.
    g_Prefs.rippleMarkers = 0;
    TrackView_InsertTime(View(), 5 * S, 2 * S);
    Flush();
    markers = Project_GetMarkers(project_);
    EXPECT_EQ((std::vector<Span>{{3 * S, 3 * S}, {5 * S, 5 * S}, {9 * S, 9 * S}}), spans(markers));
    EXPECT_EQ(12 * S, Track_Events(upper_)[2]->nStart);
    g_Prefs.rippleMarkers = 1;
}

TEST_F(TimelineEdits, TrackMarksSpreadToTheTracksOfGroupMatesThatEndAfterTheTime)
{
    tEVENTGROUP* group = nullptr;
    ASSERT_EQ(NK_S_OK, EventGroup_Create(project_, 0, &group, nullptr));
    EventGroup_AddEvent(project_, group, a_);   // upper, 2-6 s
    EventGroup_AddEvent(project_, group, c_);   // lower, 4-8 s
    struct Case {
        const char* label;
        int64_t time;
        bool lowerMarked;
    } cases[] = {
        {"the mate ends after the time", 5 * S, true},
        {"the mate ends at the time", 8 * S, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TrackView_ClearTrackMarks(View());
        upper_->dwFlags |= TRKF_EDITMARK;
        TrackView_ExtendTrackMarksByGroups(View(), c.time);
        EXPECT_TRUE(upper_->dwFlags & TRKF_EDITMARK);
        EXPECT_EQ(c.lowerMarked, (lower_->dwFlags & TRKF_EDITMARK) != 0);
    }
    TrackView_InvalidatePrerenderOfMarkedTracks(project_, View());   // nothing prerendered: no change
    TrackView_ClearTrackMarks(View());
    EXPECT_FALSE(upper_->dwFlags & TRKF_EDITMARK);
}

TEST_F(TimelineEdits, TrackCommandsInsertDeleteAndDuplicateAsOneStepEach)
{
    struct Case {
        const char* label;
        int id;
        int tracks;   // after
        int32_t kind;
    } cases[] = {
        {"insert an audio track", ID_INSERT_AUDIO_TRACK, 3, EDITKIND_ADDTRACK},
        {"insert a video track", ID_INSERT_VIDEO_TRACK, 3, EDITKIND_ADDTRACK},
        {"delete the focused track", ID_TRACK_DELETE, 1, EDITKIND_DELETETRACK},
        {"duplicate the focused track", ID_TRACK_DUPLICATE, 3, EDITKIND_DUPLICATETRACK},
    };
    for (const Case& k : cases) {
        Focus(upper_);
        const std::vector<uint8_t> before = Image();
        TrackCommand(k.id, upper_);
        EXPECT_EQ(k.tracks, TrackCount()) << k.label;
        EXPECT_EQ(k.kind, TopKind()) << k.label;
        if (k.id == ID_TRACK_DUPLICATE) {
            EXPECT_EQ(Spans(upper_), Spans(TrackAtIndex(1))) << k.label;
        }
        // The tracks are new records after the undo: the fixture's own undo would read the old ones.
        ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr)) << k.label;
        Flush();
        upper_ = TrackAtIndex(0);
        lower_ = TrackAtIndex(1);
        EXPECT_EQ(2, TrackCount()) << k.label;
        EXPECT_EQ(before, Image()) << k.label;
    }
}

TEST_F(TimelineEdits, RenamingAnEventTakesTheTypedName)
{
    static RECT s_Box;
    g_InPlaceEditHook = [](const RECT* r, wchar_t* text, int capacity) {
        s_Box = *r;
        wcsncpy(text, L"Chorus", capacity - 1);
        return true;
    };
    Select({b_});
    Command(ID_EDIT_EVENT_RENAME);
    EXPECT_STREQ(L"Chorus", b_->pszName);
    // The box lies at the bottom of the event's row, from the event's start.
    const tTRACKROW* row = TrackView_GetTrackRow(View(), upper_->nListIndex);
    EXPECT_EQ(row->bottom - 2, s_Box.bottom);
    EXPECT_EQ(X(10 * S) + 2, s_Box.left);
    g_InPlaceEditHook = [](const RECT*, wchar_t*, int) { return false; };
    Command(ID_EDIT_EVENT_RENAME);
    EXPECT_STREQ(L"Chorus", b_->pszName);
}

namespace {

// What the take list dialogs are answered with once they are up: rows to choose, or a cancel.
std::vector<int> s_TakeRows;
bool s_TakeCancel = false;
std::vector<std::wstring> s_TakeTexts;
int s_TakePreselected = -2;

void CALLBACK AnswerTakeList(HWND, UINT, UINT_PTR, DWORD)
{
    for (const wchar_t* title : {L"Delete Takes", L"Take Chooser"}) {
        HWND d = FindWindowW(L"#32770", title);
        if (!d || !IsWindowVisible(d))
            continue;
        HWND list = GetDlgItem(d, IDC_SELECTONE_LIST);
        s_TakeTexts.clear();
        for (LRESULT i = 0, n = SendMessageW(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
            wchar_t text[128] = {};
            SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
            s_TakeTexts.push_back(text);
        }
        s_TakePreselected = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
        const bool multiple = (GetWindowLongW(list, GWL_STYLE) & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) != 0;
        if (multiple)
            SendMessageW(list, LB_SETSEL, FALSE, -1);
        for (int row : s_TakeRows)
            if (multiple)
                SendMessageW(list, LB_SETSEL, TRUE, row);
            else
                SendMessageW(list, LB_SETCURSEL, row, 0);
        PostMessageW(GetDlgItem(d, s_TakeCancel ? IDCANCEL : IDOK), BM_CLICK, 0, 0);
    }
}

// The dialogs come from the application's language module, as in the program.
class CAttachedApp {
public:
    CAttachedApp()
    {
        if (g_NkApp)
            return;
        info_.m_strShortName = L"TovinTakeListTest";
        info_.m_dwVersion = kVersion;
        app_ = new CNkApp;
        if (CNkApp_Attach(app_, GetModuleHandleW(nullptr), nullptr, &info_) != NK_S_OK) {
            delete app_;
            app_ = nullptr;
        }
    }
    ~CAttachedApp()
    {
        if (!app_)
            return;
        CNkApp_Detach(app_);
        delete app_;
        g_NkApp = nullptr;
        NkMetric_DeleteStore(L"TovinTakeListTest", kVersion, nullptr);
    }

private:
    static constexpr uint32_t kVersion = 0x5000086;
    CNkAppInfo info_;
    CNkApp* app_ = nullptr;
};

} // namespace

// An event of three takes, "Lead", an unnamed one and "Harmony": the take commands choose, delete
// and rename them, each one undo step.
TEST_F(TimelineEdits, TheTakeCommandsChooseDeleteAndRenameTakes)
{
    ASSERT_EQ(1, Event_GetTakeCount(b_));
    ASSERT_EQ(NK_S_OK, Take_SetName(Event_GetTake(b_, 0), L"Lead"));
    for (int i = 0; i < 2; ++i) {
        tTAKE source = {};
        source.nOffset = 5 * S;
        source.nLength = 4 * S;
        ASSERT_EQ(NK_S_OK, Event_AddTake(project_, b_, media_, &source, 0, 1, 1));
    }
    ASSERT_EQ(NK_S_OK, Take_SetName(Event_GetTake(b_, 2), L"Harmony"));
    ASSERT_EQ(NK_S_OK, Event_SetActiveTake(project_, b_, 0));
    Select({b_});
    CAttachedApp app;
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, AnswerTakeList);

    // The chooser lists "(None)" and the takes, opens on the active one; the chosen one is active.
    s_TakeRows = {3};
    Command(ID_EDIT_TAKE_CHOOSE_ACTIVE);
    EXPECT_EQ((std::vector<std::wstring>{L"(None)", L"Lead", L"<Unnamed Take>", L"Harmony"}), s_TakeTexts);
    EXPECT_EQ(1, s_TakePreselected);
    EXPECT_EQ(2, Event_GetActiveTakeIndex(b_));
    // "(None)" leaves no take active; a cancel changes nothing.
    s_TakeRows = {0};
    Command(ID_EDIT_TAKE_CHOOSE_ACTIVE);
    EXPECT_EQ(nullptr, b_->pActiveTake);
    s_TakeCancel = true;
    s_TakeRows = {1};
    Command(ID_EDIT_TAKE_CHOOSE_ACTIVE);
    EXPECT_EQ(nullptr, b_->pActiveTake);
    s_TakeCancel = false;
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    Flush();
    b_ = Track_Events(upper_)[1];
    EXPECT_EQ(2, Event_GetActiveTakeIndex(b_));

    // Delete Takes takes away every chosen row; the first take left is active.
    Select({b_});
    s_TakeRows = {0, 2};
    Command(ID_EDIT_TAKE_DELETE);
    EXPECT_EQ((std::vector<std::wstring>{L"Lead", L"<Unnamed Take>", L"Harmony"}), s_TakeTexts);
    ASSERT_EQ(1, Event_GetTakeCount(b_));
    EXPECT_EQ(nullptr, Event_GetTake(b_, 0)->pszName);
    EXPECT_EQ(Event_GetTake(b_, 0), b_->pActiveTake);
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    Flush();
    b_ = Track_Events(upper_)[1];
    EXPECT_EQ(3, Event_GetTakeCount(b_));
    KillTimer(nullptr, timer);

    // Renaming the active take: the box at the top of the row; the same name is no step.
    static RECT s_Box;
    g_InPlaceEditHook = [](const RECT* r, wchar_t* text, int capacity) {
        s_Box = *r;
        wcsncpy(text, L"Second Verse", capacity - 1);
        return true;
    };
    Select({b_});
    Command(ID_EDIT_TAKE_RENAME_ACTIVE);
    EXPECT_STREQ(L"Second Verse", b_->pActiveTake->pszName);
    const tTRACKROW* row = TrackView_GetTrackRow(View(), upper_->nListIndex);
    EXPECT_EQ(row->top + 3, s_Box.top);
    EXPECT_EQ(X(10 * S) + 4, s_Box.left);
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    Flush();
    b_ = Track_Events(upper_)[1];
    EXPECT_STREQ(L"Harmony", b_->pActiveTake->pszName);
}

// The pitch keys move every selected audio event together, a run of them one undo step; a locked
// event, or one that would leave its range, stops the whole change.
TEST_F(TimelineEdits, ThePitchCommandsMoveTheSelectedEventsTogether)
{
    const auto pitch = [](tEVENT* e) { return e->props.pAudio->dPitch; };
    Select({a_, c_});
    const uint32_t undo = UndoCount();
    Command(ID_TRACK_VIEW_EVENT_PITCH_CENT_UP + 2);   // a semitone up
    Command(ID_TRACK_VIEW_EVENT_PITCH_CENT_UP + 2);
    Command(ID_TRACK_VIEW_EVENT_PITCH_CENT_UP + 1);   // a cent down
    EXPECT_DOUBLE_EQ(1.99, pitch(a_));
    EXPECT_DOUBLE_EQ(1.99, pitch(c_));
    EXPECT_DOUBLE_EQ(0.0, pitch(b_)) << "not selected";
    EXPECT_EQ(undo + 1, UndoCount()) << "one step for the run";
    EXPECT_EQ(EDITKIND_EVENTPITCH, TopKind());
    // Another set of events starts a step of its own.
    Select({a_});
    Command(ID_TRACK_VIEW_EVENT_PITCH_CENT_UP + 4);   // four semitones up
    EXPECT_DOUBLE_EQ(5.99, pitch(a_));
    EXPECT_EQ(undo + 2, UndoCount());
    // An octave up would take A past its range: neither event moves.
    Select({a_, c_});
    double lo = 0.0, hi = 0.0;
    {
        CProjectLock look(project_, 0);
        ASSERT_EQ(NK_S_OK, Event_GetPitchRange(a_, &lo, &hi));
    }
    for (int i = 0; i < 2; ++i)
        Command(ID_TRACK_VIEW_EVENT_PITCH_CENT_UP + 6);
    EXPECT_LE(pitch(a_), hi);
    EXPECT_DOUBLE_EQ(pitch(a_) - 4.0, pitch(c_)) << "both moved alike or not at all";
    // A locked pitch stops it too, also the reset.
    Event_EditAudioProps(a_)->dwAudioFlags |= EVAUDIO_LOCKPITCH;
    const double held = pitch(c_);
    Command(ID_TRACK_VIEW_EVENT_PITCH_RESET);
    EXPECT_DOUBLE_EQ(held, pitch(c_));
    Event_EditAudioProps(a_)->dwAudioFlags &= ~EVAUDIO_LOCKPITCH;
    Command(ID_TRACK_VIEW_EVENT_PITCH_RESET);
    EXPECT_DOUBLE_EQ(0.0, pitch(a_));
    EXPECT_DOUBLE_EQ(0.0, pitch(c_));
    // The octave and the reset were changes of the same two events: one step, undone together.
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    Flush();
    EXPECT_DOUBLE_EQ(1.99, pitch(Track_Events(lower_)[0]));
    EXPECT_DOUBLE_EQ(5.99, pitch(Track_Events(upper_)[0]));
}

TEST_F(TimelineEdits, TheViewMenuHidesAndShowsAnEnvelopeKindEverywhere)
{
    ASSERT_EQ(NK_S_OK, TrackEnvelope_CreateKind(project_, &upper_->envelopes, TRACKTYPE_AUDIO, ENVKIND_VOLUME, nullptr));
    ASSERT_EQ(NK_S_OK, TrackEnvelope_CreateKind(project_, &lower_->envelopes, TRACKTYPE_AUDIO, ENVKIND_VOLUME, nullptr));
    auto hidden = [](tTRACK* t) {
        tENVELOPE* e = EnvelopeSet_Find(&t->envelopes, ENVKIND_VOLUME);
        return e && (e->dwFlags & ENVF_NOTSHOWN);
    };
    g_Prefs.showTrackEnvelopes = 0;
    Command(ID_VIEW_ENVELOPE_TRACK_VOLUME);
    EXPECT_TRUE(hidden(upper_));
    EXPECT_TRUE(hidden(lower_));
    EXPECT_FALSE(g_Prefs.trackEnvelopeMask & 1);
    EXPECT_TRUE(g_Prefs.showTrackEnvelopes);   // the lanes come on for the kinds left
    Command(ID_VIEW_ENVELOPE_TRACK_VOLUME);
    EXPECT_FALSE(hidden(upper_));
    EXPECT_TRUE(g_Prefs.trackEnvelopeMask & 1);
}

} // namespace

namespace {

TEST_F(TimelineEdits, TheNumberPadNudgesTheSelectedEvents)
{
    Select({a_});
    View()->focusPane = TVP_TRACKAREA;
    const int64_t pixel = (int64_t)floor((double)View()->visibleSpan / View()->timeWidth + 0.5);
    const int64_t frame = (int64_t)View()->frameDuration;
    ASSERT_GT(frame, 0);
    struct Step {
        const char* label;
        WPARAM key;
        int64_t start;
        tTRACK* track;
    } steps[] = {
        {"right by a pixel", VK_NUMPAD6, 2 * S + pixel, upper_},
        {"left by a pixel", VK_NUMPAD4, 2 * S, upper_},
        {"right by a frame", VK_NUMPAD3, 2 * S + frame, upper_},
        {"left by a frame", VK_NUMPAD1, 2 * S, upper_},
        {"down a track", VK_NUMPAD2, 2 * S, lower_},
        {"up a track", VK_NUMPAD8, 2 * S, upper_},
    };
    for (const Step& k : steps) {
        const uint32_t undo = UndoCount();
        SendMessageW(View()->hwnd, WM_KEYDOWN, k.key, 1);
        Flush();
        EXPECT_EQ(k.start, a_->nStart) << k.label;
        EXPECT_EQ(k.track, a_->pTrack) << k.label;
        EXPECT_EQ(undo + 1, UndoCount()) << k.label;
    }
    // Without a selection the keys move nothing.
    TrackView_DeselectAllEvents(View());
    const uint32_t undo = UndoCount();
    SendMessageW(View()->hwnd, WM_KEYDOWN, VK_NUMPAD6, 1);
    Flush();
    EXPECT_EQ(2 * S, a_->nStart);
    EXPECT_EQ(undo, UndoCount());
}

// The copied event's switches, envelopes and audio properties go onto every selected event; their
// places, lengths and takes stay; one undo step takes it all back.
TEST_F(TimelineEdits, PasteEventAttributesPutsTheCopiedEventsSwitchesEnvelopesAndPropertiesOnTheSelection)
{
    Event_SetFlagBits(a_, EVF_MUTE | EVF_LOOP, 1);
    {
        CProjectLock hold(project_, 1);
        tNKENVELOPE_PT p[2] = {};
        p[0].fValue = 1.0f;
        p[0].nCurve = 1;
        p[1].nTime = kSecond;
        p[1].fValue = 0.25f;
        p[1].nCurve = 1;
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(Event_EditEnvelopes(a_), 0, a_->nLength, 0.0f, 1.0f, 1.0f,
                                                      ENVKIND_EVENTVOLUME, 2, p));
    }
    Event_EditAudioProps(a_)->dPitch = 3.0;
    Select({a_});
    Range(0, 0);
    Message(WM_COPY);
    Select({b_, c_});
    ASSERT_TRUE(TrackView_CanPasteAttributes(View()));
    const std::vector<uint8_t> before = Image();
    const uint32_t undo = UndoCount();
    const std::vector<Span> upper = Spans(upper_), lower = Spans(lower_);
    const tMEDIA* media = c_->pActiveTake ? c_->pActiveTake->pMedia : nullptr;
    Command(ID_EDIT_PASTE_EVENT_ATTRIBUTES);
    for (tEVENT* e : {b_, c_}) {
        EXPECT_EQ(uint32_t(EVF_MUTE | EVF_LOOP), e->dwFlags & (EVF_CONTENT | EVF_MUTE | EVF_HIDE | EVF_LOCK | EVF_LOOP));
        CProjectLock hold(project_, 0);
        const tENVELOPE* env = EnvelopeSet_Find(Event_Envelopes(e), ENVKIND_EVENTVOLUME);
        ASSERT_NE(nullptr, env);
        EXPECT_EQ(2, Envelope_GetCount(env));
        // The set stays the event's own: its owner and its place on the timeline.
        EXPECT_EQ(static_cast<void*>(e), Event_EditEnvelopes(e)->pOwner);
        EXPECT_EQ(3.0, e->props.pAudio->dPitch);
    }
    EXPECT_EQ(upper, Spans(upper_));
    EXPECT_EQ(lower, Spans(lower_));
    EXPECT_EQ(media, c_->pActiveTake ? c_->pActiveTake->pMedia : nullptr);
    EXPECT_EQ(undo + 1, UndoCount());
    EXPECT_EQ(EDITKIND_PASTEEVENTATTRIBUTES, TopKind());
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(before, Image());
}

// A video event's attributes: its switches, video properties and rate.
TEST_F(TimelineEdits, PasteEventAttributesOfAVideoEventSetsTheVideoPropertiesAndRate)
{
    tEVENT* v1 = nullptr;
    tEVENT* v2 = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddVideoEvents(&v1, &v2));
    ASSERT_NE(nullptr, v1->props.pVideo);
    ASSERT_NE(nullptr, v2->props.pVideo);
    v1->props.pVideo->dwSwitches = EVVIDEO_REDUCEFLICKER;
    v2->props.pVideo->dwSwitches = EVVIDEO_KEEPASPECT | EVVIDEO_SMARTRESAMPLE;
    ASSERT_EQ(NK_S_OK, Event_SetPlaybackRate(v1, 2.0, 0));
    Event_SetFlagBits(v1, EVF_MUTE, 1);
    Flush();
    Select({v1});
    Range(0, 0);
    Message(WM_COPY);
    Select({v2});
    ASSERT_TRUE(TrackView_CanPasteAttributes(View()));
    const std::vector<uint8_t> before = Image();
    Message(TVM_PASTESPECIAL, 2);
    EXPECT_EQ(uint32_t(EVVIDEO_REDUCEFLICKER), v2->props.pVideo->dwSwitches);
    EXPECT_EQ(2.0, v2->dRate);
    EXPECT_TRUE(v2->dwFlags & EVF_MUTE);
    EXPECT_EQ(5 * S, v2->nStart);
    EXPECT_EQ(EDITKIND_PASTEEVENTATTRIBUTES, TopKind());
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(before, Image());
}

// Paste Event Attributes is offered from the summary on the Windows clipboard: exactly one copied
// event, of the type of every selected event, whoever placed it.
TEST_F(TimelineEdits, PasteEventAttributesIsOfferedForOneCopiedEventOfTheSelectionsType)
{
    tEVENT* v1 = nullptr;
    tEVENT* v2 = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddVideoEvents(&v1, &v2));
    Flush();
    const auto place = [](int32_t video, int32_t audio) {
        // As another program would: the clipboard emptied and a summary put there.
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        if (video + audio > 0) {
            const int32_t kinds[] = {CLIPITEM_HEADER, CLIPITEM_EVENT};
            tTVCLIPMETA meta;
            ClipMeta_Build(&meta, kinds, 2, video, audio);
            EXPECT_EQ(NK_S_OK, Clipboard_WriteMeta(&meta));
        }
        CloseClipboard();
    };
    struct Case {
        const char* label;
        std::vector<tEVENT*> copied;   // empty: the clipboard as placed below
        int32_t placedVideo, placedAudio;
        std::vector<tEVENT*> selected;
        bool offered;
    } cases[] = {
        {"one audio event onto audio events", {a_}, 0, 0, {b_, c_}, true},
        {"nothing selected", {a_}, 0, 0, {}, false},
        {"two events copied", {a_, b_}, 0, 0, {c_}, false},
        {"two copied, one of the selection's type", {a_, v1}, 0, 0, {c_}, false},
        {"a video event onto an audio event", {v1}, 0, 0, {c_}, false},
        {"a video event onto a video event", {v1}, 0, 0, {v2}, true},
        {"a selection of both types", {a_}, 0, 0, {b_, v2}, false},
        {"another program's copy of one audio event", {}, 0, 1, {c_}, true},
        {"another program's copy of one video event", {}, 1, 0, {c_}, false},
        {"the clipboard emptied by another program", {}, 0, 0, {c_}, false},
    };
    for (const Case& k : cases) {
        if (k.copied.empty()) {
            place(k.placedVideo, k.placedAudio);
        } else {
            TrackView_DeselectAllEvents(View());
            for (tEVENT* e : k.copied)
                TrackView_SelectEvent(View(), e);
            TrackView_CommitEventSelection(View());
            Range(0, 0);
            Message(WM_COPY);
        }
        TrackView_DeselectAllEvents(View());
        for (tEVENT* e : k.selected)
            TrackView_SelectEvent(View(), e);
        TrackView_CommitEventSelection(View());
        EXPECT_EQ(k.offered, TrackView_CanPasteAttributes(View())) << k.label;
    }
}

// The summary counts the copied events by type and records the runs of item kinds, at most eight.
TEST_F(TimelineEdits, TheClipboardSummaryCountsTheCopiedEventsAndTheRunsOfItemKinds)
{
    Select({a_, b_});
    Range(0, 0);
    Message(WM_COPY);
    tTVCLIPMETA meta;
    ASSERT_TRUE(Clipboard_ReadMeta(&meta));
    EXPECT_EQ(2, meta.nKindEntries);
    EXPECT_EQ(CLIPITEM_HEADER, meta.kinds[0]);
    EXPECT_EQ(CLIPITEM_EVENT, meta.kinds[1]);
    EXPECT_EQ(3, meta.nItems);
    EXPECT_EQ(2, meta.nAudioClips);
    EXPECT_EQ(0, meta.nVideoClips);
    EXPECT_EQ(GetCurrentProcessId(), meta.dwProcessId);
    struct Case {
        std::vector<int32_t> kinds;
        std::vector<int32_t> entries;
    } cases[] = {
        {{48, 49, 49, 49}, {48, 49}},
        {{48, 49, 50, 49, 50, 49, 50, 49, 50, 51}, {48, 49, 50, 49, 50, 49, 50, 49}},
        {{48, 50, 51, 51}, {48, 50, 51}},
    };
    for (const Case& k : cases) {
        ClipMeta_Build(&meta, k.kinds.data(), (int32_t)k.kinds.size(), 0, 0);
        EXPECT_EQ(std::vector<int32_t>(k.entries), std::vector<int32_t>(meta.kinds, meta.kinds + meta.nKindEntries));
        EXPECT_EQ((int32_t)k.kinds.size(), meta.nItems);
    }
}

// The copied events on the Windows clipboard in their byte form, read back by a new project: the
// same events, with their names, takes and media, as one paste step there.
TEST_F(TimelineEdits, ACopyInOneProjectPastesInANewOneThroughTheDataFormat)
{
    Event_SetName(project_, upper_, a_, L"Intro");
    Select({a_, c_});
    Range(0, 0);
    Message(WM_COPY);
    const UINT data = RegisterClipboardFormatW(L"Zarn Tovin Data 5.0");
    ASSERT_TRUE(IsClipboardFormatAvailable(data));
    // Its bytes: the header, then one record per event from its own row.
    const std::vector<uint8_t> bytes = ClipboardBytes(data);
    ASSERT_GE(bytes.size(), sizeof(tCLIPHEADER) + sizeof(tCLIPEVENTRECORD));
    tCLIPHEADER header;
    memcpy(&header, bytes.data(), sizeof(header));
    EXPECT_EQ(CLIPITEM_HEADER, header.kind);
    EXPECT_EQ(2, header.items);
    EXPECT_EQ(2 * S, header.start);
    EXPECT_EQ(6 * S, header.length) << "from a's start to c's end";
    EXPECT_EQ(upper_->nListIndex, header.lowestRow);
    EXPECT_EQ(2, header.rowSpan);
    tCLIPEVENTRECORD first;
    memcpy(&first, bytes.data() + sizeof(header), sizeof(first));
    EXPECT_EQ(CLIPITEM_EVENT, first.kind);
    EXPECT_EQ(TRACKTYPE_AUDIO, first.type);
    EXPECT_EQ(2 * S, first.start);
    EXPECT_EQ(4 * S, first.length);
    EXPECT_EQ(1, first.takeCount);
    EXPECT_EQ(sizeof(L"Intro"), first.nameBytes);

    tPROJECT* other = Project_Create();
    ASSERT_NE(nullptr, other);
    App_SetCurrentProject(other);
    Flush();
    ASSERT_EQ(other, View()->project);
    TrackView_SetSelectionEx(View(), 10 * S, 0, 0);
    Message(WM_PASTE);
    tNKLIST* tracks = Project_GetTracks(other);
    ASSERT_EQ(2, tracks ? tracks->nCount : 0) << "a track for each copied row";
    tTRACK* t0 = static_cast<tTRACK**>(tracks->pItems)[0];
    tTRACK* t1 = static_cast<tTRACK**>(tracks->pItems)[1];
    ASSERT_EQ(1, Track_GetEventCount(t0));
    ASSERT_EQ(1, Track_GetEventCount(t1));
    const tEVENT* p0 = Track_Events(t0)[0];
    const tEVENT* p1 = Track_Events(t1)[0];
    EXPECT_EQ((Span{10 * S, 14 * S}), (Span{p0->nStart, p0->nStart + p0->nLength}));
    EXPECT_EQ((Span{12 * S, 16 * S}), (Span{p1->nStart, p1->nStart + p1->nLength}));
    EXPECT_STREQ(L"Intro", p0->pszName);
    ASSERT_NE(nullptr, p0->pActiveTake);
    ASSERT_NE(nullptr, p0->pActiveTake->pMedia);
    EXPECT_EQ(0, _wcsicmp(media_->szPath, p0->pActiveTake->pMedia->szPath));
    EXPECT_EQ(5 * S, Offset(p0));
    int32_t kind = 0;
    UndoStack_GetTopEditKind(UndoBuffer_GetUndoStack(Project_GetUndoManager(other)), &kind);
    EXPECT_EQ(EDITKIND_PASTEEVENT, kind) << "one paste step in the new project";

    App_SetCurrentProject(project_);
    Flush();
    TrackView_ClearClipboard(View());
    Project_Destroy(other);
}

TEST_F(TimelineEdits, AVideoEventsEffectsAndTransitionsTravelWithItsCopy)
{
    tTRACK* video = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&video, project_, TRACKTYPE_VIDEO, 0, L"Picture"));
    tEVENT* shot = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&shot, project_, video, 2 * S, 6 * S));
    ASSERT_NE(nullptr, shot->props.pVideo);
    ASSERT_NE(nullptr, VideoFx_InsertPlugIn(&shot->props.pVideo->pFxChain, CLSID_NkBrightnessFx, -1, -1));
    ASSERT_EQ(NK_S_OK, VideoFx_ApplyTransitionToFade(CLSID_NkDissolve, project_, shot, 0, nullptr));
    Flush();
    Select({shot});
    Range(0, 0);
    Message(WM_COPY);
    const UINT data = RegisterClipboardFormatW(L"Zarn Tovin Data 5.0");
    const std::vector<uint8_t> bytes = ClipboardBytes(data);
    ASSERT_GE(bytes.size(), sizeof(tCLIPHEADER) + sizeof(tCLIPEVENTRECORD));
    tCLIPEVENTRECORD record;
    memcpy(&record, bytes.data() + sizeof(tCLIPHEADER), sizeof(record));
    EXPECT_EQ(1, record.chains);

    tPROJECT* other = Project_Create();
    ASSERT_NE(nullptr, other);
    App_SetCurrentProject(other);
    Flush();
    TrackView_SetSelectionEx(View(), 10 * S, 0, 0);
    Message(WM_PASTE);
    tNKLIST* tracks = Project_GetTracks(other);
    ASSERT_EQ(1, tracks ? tracks->nCount : 0);
    tTRACK* t0 = static_cast<tTRACK**>(tracks->pItems)[0];
    ASSERT_EQ(1, Track_GetEventCount(t0));
    const tEVENT* pasted = Track_Events(t0)[0];
    ASSERT_NE(nullptr, pasted->props.pVideo);
    ASSERT_EQ(1, VideoFx_GetCount(pasted->props.pVideo->pFxChain)) << "the event's effect";
    EXPECT_TRUE(IsEqualGUID(CLSID_NkBrightnessFx, NkVideoPlugin_GetCache(pasted->props.pVideo->pFxChain, 0)->ident));
    EXPECT_EQ(1, VideoFx_GetCount(pasted->props.pVideo->pFadeInTransition)) << "its fade-in transition";
    EXPECT_EQ(0, VideoFx_GetCount(pasted->props.pVideo->pFadeOutTransition));
    App_SetCurrentProject(project_);
    Flush();

    // A copy that marks an audio event as having chains, or whose chain mark is unknown, pastes
    // nothing.
    const size_t rec = sizeof(tCLIPHEADER);
    std::vector<uint8_t> audioChains = bytes;
    const int32_t audio = TRACKTYPE_AUDIO;
    memcpy(audioChains.data() + rec + offsetof(tCLIPEVENTRECORD, type), &audio, 4);
    std::vector<uint8_t> unknown = bytes;
    const int32_t two = 2;
    memcpy(unknown.data() + rec + offsetof(tCLIPEVENTRECORD, chains), &two, 4);
    HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, owner);
    for (const std::vector<uint8_t>* forged : {&audioChains, &unknown}) {
        SCOPED_TRACE(forged == &unknown ? "unknown mark" : "audio");
        ASSERT_TRUE(OpenClipboard(owner));
        EmptyClipboard();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, forged->size());
        memcpy(GlobalLock(block), forged->data(), forged->size());
        GlobalUnlock(block);
        SetClipboardData(data, block);
        CloseClipboard();
        Flush();
        App_SetCurrentProject(other);
        Flush();
        const int before = Track_GetEventCount(t0);
        TrackView_SetSelectionEx(View(), 30 * S, 0, 0);
        Message(WM_PASTE);
        EXPECT_EQ(before, Track_GetEventCount(t0));
        App_SetCurrentProject(project_);
        Flush();
    }
    OpenClipboard(owner);
    EmptyClipboard();
    CloseClipboard();
    DestroyWindow(owner);
    Project_Destroy(other);
}

// Bytes another program (or a damaged copy) put under the data format give nothing to paste and
// leave the project as it was.
TEST_F(TimelineEdits, ADamagedOrForgedCopyOnTheClipboardPastesNothing)
{
    Select({a_});
    Range(0, 0);
    Message(WM_COPY);
    const UINT data = RegisterClipboardFormatW(L"Zarn Tovin Data 5.0");
    const std::vector<uint8_t> good = ClipboardBytes(data);
    ASSERT_GT(good.size(), sizeof(tCLIPHEADER) + sizeof(tCLIPEVENTRECORD));
    const size_t rec = sizeof(tCLIPHEADER);
    auto patched = [&](size_t at, const void* v, size_t n) {
        std::vector<uint8_t> b = good;
        memcpy(b.data() + at, v, n);
        return b;
    };
    const int32_t many = 0x7fffffff, badKind = 77, takes = 100000, nameBytes = 0x10000;
    const double nan = NAN;
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"cut inside the first record", std::vector<uint8_t>(good.begin(), good.begin() + rec + 20)},
        {"cut after the record", std::vector<uint8_t>(good.begin(), good.begin() + rec + sizeof(tCLIPEVENTRECORD) + 4)},
        {"no header", std::vector<uint8_t>(good.begin() + rec, good.end())},
        {"a count beyond reason", patched(8, &many, 4)},
        {"an unknown item kind", patched(rec, &badKind, 4)},
        {"more takes than an event holds", patched(rec + offsetof(tCLIPEVENTRECORD, takeCount), &takes, 4)},
        {"a rate that is not a number", patched(rec + offsetof(tCLIPEVENTRECORD, rate), &nan, 8)},
        {"a name longer than names are", patched(rec + offsetof(tCLIPEVENTRECORD, nameBytes), &nameBytes, 4)},
    };
    // A window of the test's own owns the forged copies.
    HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, owner);
    for (const Case& k : cases) {
        ASSERT_TRUE(OpenClipboard(owner)) << k.label;
        EmptyClipboard();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, k.bytes.size());
        memcpy(GlobalLock(block), k.bytes.data(), k.bytes.size());
        GlobalUnlock(block);
        SetClipboardData(data, block);
        CloseClipboard();
        Flush();
        Focus(lower_);
        TrackView_SetSelectionEx(View(), 40 * S, 0, 0);
        const uint32_t undo = UndoCount();
        Message(WM_PASTE);
        EXPECT_EQ(2, Track_GetEventCount(lower_)) << k.label;
        EXPECT_EQ(2, Track_GetEventCount(upper_)) << k.label;
        EXPECT_EQ(undo, UndoCount()) << k.label;
    }
    OpenClipboard(owner);
    EmptyClipboard();
    CloseClipboard();
    DestroyWindow(owner);
}

// With envelopes locked to events, a cut takes the track's envelope points under the event and a
// paste gives them back where the event lands; they travel through another program's copy too.
TEST_F(TimelineEdits, EnvelopePointsUnderTheCopiedEventsPasteWithThem)
{
    g_Prefs.lockEnvelopesToEvents = 1;
    ASSERT_EQ(NK_S_OK, TrackEnvelope_CreateKind(project_, &upper_->envelopes, TRACKTYPE_AUDIO, ENVKIND_VOLUME, nullptr));
    tENVELOPE* volume = EnvelopeSet_Find(&upper_->envelopes, ENVKIND_VOLUME);
    ASSERT_NE(nullptr, volume);
    {
        CProjectLock lock(project_, 1);
        for (int64_t t : {3 * S, 5 * S, 8 * S})
            Envelope_InsertPoint(&upper_->envelopes, volume, t, 0.25f, 0);
    }
    auto pointAt = [this](int64_t t) {
        tENVELOPE* v = EnvelopeSet_Find(&upper_->envelopes, ENVKIND_VOLUME);
        return v && Envelope_HasPointAt(v, t);
    };
    Select({a_});
    Range(0, 0);
    Message(WM_CUT);
    const UINT data = RegisterClipboardFormatW(L"Zarn Tovin Data 5.0");
    const std::vector<uint8_t> bytes = ClipboardBytes(data);
    EXPECT_FALSE(pointAt(3 * S)) << "the cut takes the points under the event";
    EXPECT_TRUE(pointAt(8 * S));
    Focus(upper_);
    TrackView_SetSelectionEx(View(), 12 * S, 0, 0);
    Message(WM_PASTE);
    EXPECT_TRUE(pointAt(13 * S)) << "they come back where the event lands";
    EXPECT_TRUE(pointAt(15 * S));
    // Through another program's copy.
    tCLIPHEADER header;
    ASSERT_GE(bytes.size(), sizeof(header));
    memcpy(&header, bytes.data(), sizeof(header));
    EXPECT_EQ(2, header.items) << "the event and its track's envelope range";
    HWND owner = ForeignCopy(bytes);
    Focus(upper_);
    TrackView_SetSelectionEx(View(), 20 * S, 0, 0);
    Message(WM_PASTE);
    EXPECT_TRUE(pointAt(21 * S));
    EXPECT_TRUE(pointAt(23 * S));
    DropForeign(owner);
    // One undo takes the last paste's points away with its event.
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_FALSE(pointAt(21 * S));
    EXPECT_TRUE(pointAt(13 * S));
}

// A frame rate the user gave an image sequence goes with a copy of its events: pasted from another
// program's copy, the sequence here plays at that rate too.
TEST_F(TimelineEdits, AConfirmedFrameRateTravelsWithTheCopy)
{
    for (int i = 1; i <= 5; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"img%04d.bmp", i);
        fixtures::WriteBmp(dir_.Path(name), 32, 24, 24);
    }
    const std::wstring path = L"META:\\Image Sequence\\{" + dir_.Path(L"img0001.bmp") + L"} (1)[5][4]";
    tMEDIA* sequence = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&project_->mediaPool, path.c_str(), &sequence, 0, nullptr)));
    tMEDIASTREAM* stream = Media_FindStream(sequence, MEDIASTREAM_VIDEO);
    ASSERT_NE(nullptr, stream);
    ASSERT_EQ(NK_S_OK, Stream_SetFrameRate(stream, 30.0));
    sequence->dwFlags |= MEDIAF_RATECONFIRMED;
    tTRACK* video = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&video, project_, TRACKTYPE_VIDEO, -1, L"Pictures"));
    tEVENT* e = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, project_, video, 1 * S, S));
    ASSERT_EQ(NK_S_OK, Event_AddTake(project_, e, sequence, nullptr, 0, 1, 1));
    Flush();
    Select({e});
    Range(0, 0);
    Message(WM_COPY);
    const std::vector<uint8_t> bytes = ClipboardBytes(ClipStream_DataFormat());
    tCLIPHEADER header;
    ASSERT_GE(bytes.size(), sizeof(header));
    memcpy(&header, bytes.data(), sizeof(header));
    EXPECT_EQ(1, header.mediaRefs);
    // Here the file plays at its own rate again, as another program opens it.
    ASSERT_EQ(NK_S_OK, Stream_SetFrameRate(stream, 25.0));
    sequence->dwFlags &= ~MEDIAF_RATECONFIRMED;
    HWND owner = ForeignCopy(bytes);
    Focus(video);
    TrackView_SetSelectionEx(View(), 10 * S, 0, 0);
    Message(WM_PASTE);
    DropForeign(owner);
    ASSERT_EQ(2, Track_GetEventCount(video));
    EXPECT_DOUBLE_EQ(30.0, Media_FindStream(sequence, MEDIASTREAM_VIDEO)->video.desc.dFrameRate);
    EXPECT_TRUE(sequence->dwFlags & MEDIAF_RATECONFIRMED);
}

// A copy of an event on generated media carries what draws the media: pasted from another
// program's copy it gets a media of its own drawn alike (not whatever media of this project has the
// same instance number); a copy cut inside that record or with a forged count pastes nothing. An
// own copy asks Paste Options whether the media is shared or made anew.
TEST_F(TimelineEdits, GeneratedMediaTravelWithTheCopyAndPasteAsTheirOwn)
{
    wchar_t clsid[64];
    StringFromGUID2(CLSID_NkSolidColorGenerator, clsid, 64);
    tMEDIA* generated = nullptr;
    ASSERT_EQ(NK_S_OK, MediaGen_CreateMedia(project_, clsid, 3 * S, &generated));
    ASSERT_EQ(NK_S_OK, MediaGen_SetFrameSize(project_, Media_FindStream(generated, MEDIASTREAM_VIDEO), 320, 200));
    tTRACK* video = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&video, project_, TRACKTYPE_VIDEO, -1, L"Pictures"));
    tEVENT* e = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, project_, video, 1 * S, 3 * S));
    tTAKE source = {};
    source.nLength = 3 * S;
    ASSERT_EQ(NK_S_OK, Event_AddTake(project_, e, generated, &source, 0, 1, 1));
    Flush();
    Select({e});
    Range(0, 0);
    Message(WM_COPY);
    const UINT data = RegisterClipboardFormatW(L"Zarn Tovin Data 5.0");
    const std::vector<uint8_t> good = ClipboardBytes(data);
    ASSERT_GE(good.size(), sizeof(tCLIPHEADER));
    tCLIPHEADER header;
    memcpy(&header, good.data(), sizeof(header));
    EXPECT_EQ(2, header.items) << "the event and its media's reference";
    EXPECT_EQ(1, header.mediaRefs);
    auto paste = [&](const std::vector<uint8_t>& bytes) {
        HWND owner = ForeignCopy(bytes);
        Focus(video);
        TrackView_SetSelectionEx(View(), 20 * S, 0, 0);
        Message(WM_PASTE);
        DropForeign(owner);
    };
    std::vector<uint8_t> forged = good;
    const int32_t tooMany = 5;
    memcpy(forged.data() + offsetof(tCLIPHEADER, mediaRefs), &tooMany, 4);
    for (const auto& bad : {std::vector<uint8_t>(good.begin(), good.end() - 6), forged}) {
        const uint32_t undo = UndoCount();
        paste(bad);
        EXPECT_EQ(1, Track_GetEventCount(video));
        EXPECT_EQ(undo, UndoCount());
    }
    paste(good);
    ASSERT_EQ(2, Track_GetEventCount(video));
    const tEVENT* pasted = Track_Events(video)[1];
    ASSERT_NE(nullptr, pasted->pActiveTake);
    tMEDIA* made = pasted->pActiveTake->pMedia;
    ASSERT_NE(nullptr, made);
    EXPECT_NE(generated, made) << "a media of its own";
    EXPECT_TRUE(made->dwFlags & MEDIAF_GENERATED);
    const tMEDIASTREAM* stream = Media_FindStream(made, MEDIASTREAM_VIDEO);
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(3 * S, stream->tLength);
    INkMediaGenerator* control = nullptr;
    ASSERT_EQ(NK_S_OK, MediaGen_GetControl(made, &control));
    int32_t w = 0, h = 0;
    control->GetFrameSize(&w, &h);
    control->Release();
    EXPECT_EQ(320, w) << "drawn alike";
    EXPECT_EQ(200, h);
    // An own copy asks; "reference" shares the media, a copy makes another.
    for (int button : {IDC_PO_REFERENCE, IDC_PO_COPY}) {
        Select({e});
        Range(0, 0);
        Message(WM_COPY);
        int asked = 0;
        const UINT_PTR timer = modaldrv::Arm([button, &asked](HWND d) {
            ++asked;
            SendMessageW(d, WM_COMMAND, button, 0);
            PostMessageW(d, WM_COMMAND, IDOK, 0);
            return true;
        });
        Focus(video);
        TrackView_SetSelectionEx(View(), (button == IDC_PO_COPY ? 40 : 30) * S, 0, 0);
        Message(WM_PASTE);
        modaldrv::Disarm(timer);
        EXPECT_EQ(1, asked);
        const tEVENT* last = Track_Events(video)[Track_GetEventCount(video) - 1];
        if (button == IDC_PO_REFERENCE)
            EXPECT_EQ(generated, last->pActiveTake->pMedia);
        else
            EXPECT_NE(generated, last->pActiveTake->pMedia);
    }
}

// Another program reads the copy (this window renders it on demand), then puts those bytes back
// as its own copy; a paste here takes the events from the other program's copy.
TEST_F(TimelineEdits, ACopyTravelsThroughAnotherProgramAndPastesBack)
{
    Event_SetName(project_, upper_, b_, L"Chorus");
    Select({b_});
    Range(0, 0);
    Message(WM_COPY);
    ASSERT_EQ(0, ClipReader(L"get"));
    ASSERT_EQ(0, ClipReader(L"put"));
    Flush();
    EXPECT_NE(View()->hwnd, GetClipboardOwner()) << "the other program's copy now";
    EXPECT_EQ(0, TrackView_ClipboardEventCount(View())) << "our own clips went with our copy";
    Focus(lower_);
    TrackView_SetSelectionEx(View(), 40 * S, 0, 0);
    Message(WM_PASTE);
    ASSERT_EQ(3, Track_GetEventCount(lower_));
    const tEVENT* pasted = Track_Events(lower_)[2];
    EXPECT_EQ((Span{40 * S, 44 * S}), (Span{pasted->nStart, pasted->nStart + pasted->nLength}));
    EXPECT_STREQ(L"Chorus", pasted->pszName);
    EXPECT_EQ(media_, pasted->pActiveTake ? pasted->pActiveTake->pMedia : nullptr);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
}

// A time range cut with nothing selected takes the video track's motion keys in the range; a paste
// puts them back at the paste point in the paste's one undo step, in this program, through another
// program's copy and through a second running program. A copy whose counts are forged pastes nothing.
TEST_F(TimelineEdits, ACutTimeRangeCarriesTheVideoTracksMotionKeysToThePaste)
{
    tEVENT* v1 = nullptr;
    tEVENT* v2 = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddVideoEvents(&v1, &v2));
    tTRACK* video = v1->pTrack;
    tTRACKMOTION* motion = &video->block.video.motion;
    struct Key {
        int64_t time;
        double x;
        bool operator==(const Key& o) const { return time == o.time && fabs(x - o.x) < 1e-9; }
    };
    auto keys = [&] {
        std::vector<Key> out;
        const tNKLIST* list = motion->apLists[TRACKMOTION_POSITION];
        for (int32_t k = 0; k < list->nCount; ++k)
            out.push_back({TrackMotion_Keys(list)[k].nTime, TrackMotion_Keys(list)[k].box.centre.x});
        return out;
    };
    PositionKeys(video, {{2 * kSecond, 0.5}, {6 * kSecond, -0.25}, {12 * kSecond, 0.125}});
    const std::vector<Key> start = keys();
    ASSERT_EQ(4u, start.size()) << "the default key at 0 and the three made";
    Project_UpdateLength(project_, 1, 0);
    Flush();
    TrackView_DeselectAllEvents(View());
    Focus(upper_);
    Range(1 * kSecond, 7 * kSecond);
    Message(WM_CUT);
    EXPECT_EQ((std::vector<Key>{start[0], start[3]}), keys()) << "the keys at 2 s and 6 s go with the range";
    const std::vector<uint8_t> bytes = ClipboardBytes(ClipStream_DataFormat());
    tCLIPHEADER header = {};
    ASSERT_GE(bytes.size(), sizeof(header));
    memcpy(&header, bytes.data(), sizeof(header));
    EXPECT_EQ(1, header.motionRanges) << "the track's own keys follow the items";
    // Pasted at 20 s: a second after it and five after that, with their boxes, one undo step.
    const std::vector<Key> pasted = {start[0], start[3], {21 * kSecond, 0.5}, {25 * kSecond, -0.25}};
    Range(20 * kSecond, 0);
    const uint32_t undo = UndoCount();
    Message(WM_PASTE);
    EXPECT_EQ(undo + 1, UndoCount());
    EXPECT_EQ(pasted, keys());
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    Flush();
    video = TrackAtIndex(2);   // undo gives the track back as a new record
    motion = &video->block.video.motion;
    ASSERT_TRUE(motion->dwFlags & TRKMOTION_PRESENT);
    EXPECT_EQ((std::vector<Key>{start[0], start[3]}), keys()) << "undo takes them with the events";
    // The same bytes as another program's copy.
    HWND owner = ForeignCopy(bytes);
    Focus(upper_);
    Range(20 * kSecond, 0);
    Message(WM_PASTE);
    EXPECT_EQ(pasted, keys());
    DropForeign(owner);
    // A copy claiming more motion items than it holds pastes nothing at all.
    std::vector<uint8_t> forged = bytes;
    reinterpret_cast<tCLIPHEADER*>(forged.data())->motionRanges = 5000;
    owner = ForeignCopy(forged);
    const int events = Track_GetEventCount(video);
    Focus(upper_);
    Range(40 * kSecond, 0);
    Message(WM_PASTE);
    EXPECT_EQ(pasted, keys());
    EXPECT_EQ(events, Track_GetEventCount(video));
    DropForeign(owner);
    // Through a second running program: it reads our copy of the pasted range and puts it back as
    // its own.
    Range(20 * kSecond, 7 * kSecond);
    TrackView_DeselectAllEvents(View());
    Message(WM_COPY);
    ASSERT_EQ(0, ClipReader(L"get"));
    ASSERT_EQ(0, ClipReader(L"put"));
    Flush();
    EXPECT_NE(View()->hwnd, GetClipboardOwner());
    Focus(upper_);
    Range(40 * kSecond, 0);
    Message(WM_PASTE);
    std::vector<Key> twice = pasted;
    twice.push_back({41 * kSecond, 0.5});
    twice.push_back({45 * kSecond, -0.25});
    EXPECT_EQ(twice, keys());
    // Paste Insert opens room first: with envelopes locked the keys after the cursor move with the
    // events, and the pasted ones land in the room.
    g_Prefs.lockEnvelopesToEvents = 1;
    Focus(upper_);
    Range(30 * kSecond, 0);
    TrackView_Paste(View(), 1, 1);
    Flush();
    std::vector<Key> inserted = {start[0], start[3], {21 * kSecond, 0.5}, {25 * kSecond, -0.25},
                                 {31 * kSecond, 0.5}, {35 * kSecond, -0.25}, {48 * kSecond, 0.5}, {52 * kSecond, -0.25}};
    EXPECT_EQ(inserted, keys()) << "the keys at 41 s and 45 s moved on by the paste's 7 s";
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
}

// With envelopes locked to events, a cut of selected video events takes the motion keys under them
// to the paste, which lays them out with the events; keys elsewhere stay. Unlocked, the keys stay
// and the clip carries none.
TEST_F(TimelineEdits, SelectedEventsCarryTheirMotionKeysThroughTheClipboardWhenLocked)
{
    tEVENT* v1 = nullptr;
    tEVENT* v2 = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddVideoEvents(&v1, &v2));
    tTRACK* video = v1->pTrack;
    const int row = video->nListIndex;
    auto keys = [&] {
        std::vector<std::pair<int64_t, double>> out;
        const tNKLIST* list = video->block.video.motion.apLists[TRACKMOTION_POSITION];
        for (int32_t k = 0; k < list->nCount; ++k)
            out.push_back({TrackMotion_Keys(list)[k].nTime, TrackMotion_Keys(list)[k].box.centre.x});
        return out;
    };
    // 2 s under v1 (1-3 s), 4 s between the events, 6 s under v2 (5-7 s).
    PositionKeys(video, {{2 * kSecond, 0.5}, {4 * kSecond, 0.25}, {6 * kSecond, -0.25}});
    const auto start = keys();
    ASSERT_EQ(4u, start.size());
    Project_UpdateLength(project_, 1, 0);
    Flush();
    auto motionRanges = [] {
        const std::vector<uint8_t> bytes = ClipboardBytes(ClipStream_DataFormat());
        tCLIPHEADER header = {};
        if (bytes.size() >= sizeof(header))
            memcpy(&header, bytes.data(), sizeof(header));
        return header.motionRanges;
    };

    // Locked: v1's key goes with it and comes back a second into the paste at 20 s, one step.
    g_Prefs.lockEnvelopesToEvents = 1;
    Range(0, 0);
    Select({v1});
    Focus(video);
    Message(WM_CUT);
    EXPECT_EQ(1, Track_GetEventCount(video)) << "v2 is left";
    EXPECT_EQ((std::vector<std::pair<int64_t, double>>{start[0], start[2], start[3]}), keys());
    EXPECT_EQ(1, motionRanges());
    Range(20 * kSecond, 0);
    const uint32_t undo = UndoCount();
    Message(WM_PASTE);
    EXPECT_EQ(undo + 1, UndoCount());
    EXPECT_EQ((std::vector<std::pair<int64_t, double>>{start[0], start[2], start[3], {21 * kSecond, 0.5}}), keys());
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 2, nullptr, nullptr, nullptr, nullptr));
    Flush();
    video = TrackAtIndex(row);
    EXPECT_EQ(start, keys()) << "undoing paste and cut gives every key back";

    // Unlocked: the keys stay where they are and the clip has none.
    g_Prefs.lockEnvelopesToEvents = 0;
    Range(0, 0);
    Select({Track_GetEvent(video, 1)});
    Focus(video);
    Message(WM_CUT);
    EXPECT_EQ(start, keys());
    EXPECT_EQ(0, motionRanges());
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
}

namespace {

// An effect's keyframes as (time, curve) pairs.
using FxKeyList = std::vector<std::pair<int64_t, int32_t>>;

FxKeyList FxKeysOf(const tNKLIST* chain)
{
    FxKeyList out;
    const tNKVIDEOFILTERCACHE* cache = VideoFx_GetCount(chain) > 0 ? NkVideoPlugin_GetCache(chain, 0) : nullptr;
    for (int32_t k = 0; cache && k < NkVideoKeyframe_GetCount(cache); ++k)
        out.push_back({NkVideoKeyframe_Get(cache, k)->nTime, NkVideoKeyframe_Get(cache, k)->nCurve});
    return out;
}

// Keys of the chain's first effect at the times, each with the plug-in's state and the curve that
// tells it apart.
void PutFxKeys(tNKLIST* chain, const FxKeyList& keys)
{
    tNKVIDEOFILTERCACHE* cache = NkVideoPlugin_GetCache(chain, 0);
    ASSERT_NE(nullptr, cache);
    for (const auto& [time, curve] : keys) {
        HGLOBAL state = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(NK_S_OK, NkVideoFilterCache_SaveState(cache, &state, &size));
        const int32_t same = NkVideoKeyframe_Find(cache, time);
        if (same >= 0)
            NkVideoKeyframe_Delete(cache, same);
        ASSERT_GE(NkVideoKeyframe_Insert(cache, time, curve, 0, state, size), 0);
    }
}

// Where the effect key count item begins in a copy's bytes, or 0.
size_t FxKeyCountAt(const std::vector<uint8_t>& bytes)
{
    for (size_t i = sizeof(tCLIPHEADER); i + 12 <= bytes.size(); i += 4) {
        int32_t w[3];
        memcpy(w, bytes.data() + i, sizeof(w));
        if (w[0] == CLIPITEM_FXKEYCOUNT && w[1] > 0 && w[2] == CLIPITEM_ENVRANGE)
            return i;
    }
    return 0;
}

} // namespace

// A time range cut with nothing selected takes the keys of the video track's effects in the range;
// a paste puts them at the paste point on the effect of the same class, in place of a key at the
// same time, in one undo step, here, through another program's copy and through a second running
// program. A track without the effect takes none; a copy of an older build still pastes; a forged or
// cut-short count pastes nothing.
TEST_F(TimelineEdits, ACutTimeRangeCarriesTheTrackEffectKeysToThePaste)
{
    tEVENT* v1 = nullptr;
    tEVENT* v2 = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddVideoEvents(&v1, &v2));
    tTRACK* video = v1->pTrack;
    const int row = video->nListIndex;
    tTRACK* bare = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&bare, project_, TRACKTYPE_VIDEO, -1, L"No effects"));
    tNKVIDEOFILTERCACHE* cache = VideoFx_InsertPlugIn(&video->block.video.pFxChain, CLSID_NkBrightnessFx, -1, -1);
    ASSERT_NE(nullptr, cache);
    VideoFx_SetHostContext(cache, video, VFXCHAIN_TRACK);
    ASSERT_NO_FATAL_FAILURE(PutFxKeys(video->block.video.pFxChain, {{0, 0}, {2 * kSecond, 1}, {6 * kSecond, 2}, {12 * kSecond, 3}}));
    auto keys = [&] { return FxKeysOf(video->block.video.pFxChain); };
    const FxKeyList start = keys();
    ASSERT_EQ(4u, start.size());
    Project_UpdateLength(project_, 1, 0);
    Flush();
    TrackView_DeselectAllEvents(View());
    Focus(upper_);
    Range(1 * kSecond, 7 * kSecond);
    Message(WM_CUT);
    EXPECT_EQ((FxKeyList{start[0], start[3]}), keys()) << "the keys at 2 s and 6 s go with the range";
    const std::vector<uint8_t> bytes = ClipboardBytes(ClipStream_DataFormat());
    const size_t countAt = FxKeyCountAt(bytes);
    ASSERT_NE(0u, countAt) << "the effect keys follow every other item";

    // A key of the target at 21 s gives way to the pasted one; the rest stay.
    ASSERT_NO_FATAL_FAILURE(PutFxKeys(video->block.video.pFxChain, {{21 * kSecond, 4}}));
    const FxKeyList before = keys();
    const FxKeyList pasted = {start[0], start[3], {21 * kSecond, 1}, {25 * kSecond, 2}};
    Range(20 * kSecond, 0);
    const uint32_t undo = UndoCount();
    Message(WM_PASTE);
    EXPECT_EQ(undo + 1, UndoCount());
    EXPECT_EQ(pasted, keys());

    // Through a second running program: it reads our copy of the pasted range and puts it back as
    // its own.
    Range(20 * kSecond, 7 * kSecond);
    TrackView_DeselectAllEvents(View());
    Message(WM_COPY);
    ASSERT_EQ(0, ClipReader(L"get"));
    ASSERT_EQ(0, ClipReader(L"put"));
    Flush();
    EXPECT_NE(View()->hwnd, GetClipboardOwner());
    Focus(upper_);
    Range(40 * kSecond, 0);
    Message(WM_PASTE);
    FxKeyList twice = pasted;
    twice.push_back({41 * kSecond, 1});
    twice.push_back({45 * kSecond, 2});
    EXPECT_EQ(twice, keys());
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 2, nullptr, nullptr, nullptr, nullptr));
    Flush();
    video = TrackAtIndex(row);
    EXPECT_EQ(before, keys()) << "undo gives the replaced key back";

    // Another program's copy of the same bytes, and those bytes as an older build wrote them
    // (without the count and what follows it): the events paste, the keys only from the full copy.
    std::vector<uint8_t> older(bytes.begin(), bytes.begin() + countAt);
    struct Case {
        const char* label;
        const std::vector<uint8_t>* bytes;
        FxKeyList keys;
    } cases[] = {{"full", &bytes, pasted}, {"older build", &older, before}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int events = Track_GetEventCount(video);
        HWND owner = ForeignCopy(*c.bytes);
        Focus(upper_);
        Range(20 * kSecond, 0);
        Message(WM_PASTE);
        EXPECT_EQ(c.keys, keys());
        EXPECT_EQ(events + 2, Track_GetEventCount(video));
        DropForeign(owner);
        ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
        Flush();
        video = TrackAtIndex(row);
    }

    // A count past the items, a negative one, and an item cut short paste nothing at all.
    std::vector<uint8_t> more = bytes, negative = bytes;
    const int32_t five = 5, minus = -1;
    memcpy(more.data() + countAt + 4, &five, 4);
    memcpy(negative.data() + countAt + 4, &minus, 4);
    std::vector<uint8_t> shortItem(bytes.begin(), bytes.begin() + countAt + 8 + sizeof(tCLIPEVENTRECORD) + 10);
    for (const std::vector<uint8_t>* forged : {&more, &negative, &shortItem}) {
        SCOPED_TRACE(forged == &more ? "more" : forged == &negative ? "negative" : "short");
        const int events = Track_GetEventCount(video);
        HWND owner = ForeignCopy(*forged);
        Focus(upper_);
        Range(40 * kSecond, 0);
        const uint32_t steps = UndoCount();
        Message(WM_PASTE);
        EXPECT_EQ(before, keys());
        EXPECT_EQ(events, Track_GetEventCount(video));
        EXPECT_EQ(steps, UndoCount());
        DropForeign(owner);
    }

    // A target video track without the effect takes the events and no keys.
    HWND owner = ForeignCopy(bytes);
    Focus(lower_);
    Range(20 * kSecond, 0);
    Message(WM_PASTE);
    EXPECT_EQ(2, Track_GetEventCount(bare));
    EXPECT_EQ(0, VideoFx_GetCount(bare->block.video.pFxChain));
    EXPECT_EQ(before, keys());
    DropForeign(owner);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
}

// Selected video events carry their own effects' keys, from their starts, and with envelopes locked
// the keys of their track's effects under them, through copy and cut; paste and undo bring each back.
TEST_F(TimelineEdits, SelectedEventsCarryTheirEffectKeysThroughTheClipboard)
{
    tEVENT* v1 = nullptr;
    tEVENT* v2 = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddVideoEvents(&v1, &v2));
    tTRACK* video = v1->pTrack;
    const int row = video->nListIndex;
    tNKVIDEOFILTERCACHE* own = VideoFx_InsertPlugIn(&v1->props.pVideo->pFxChain, CLSID_NkBrightnessFx, -1, -1);
    ASSERT_NE(nullptr, own);
    VideoFx_SetHostContext(own, v1, VFXCHAIN_EVENT);
    ASSERT_NO_FATAL_FAILURE(PutFxKeys(v1->props.pVideo->pFxChain, {{0, 0}, {kSecond, 5}}));
    tNKVIDEOFILTERCACHE* cache = VideoFx_InsertPlugIn(&video->block.video.pFxChain, CLSID_NkBrightnessFx, -1, -1);
    ASSERT_NE(nullptr, cache);
    VideoFx_SetHostContext(cache, video, VFXCHAIN_TRACK);
    // 2 s under v1 (1-3 s), 4 s between the events.
    ASSERT_NO_FATAL_FAILURE(PutFxKeys(video->block.video.pFxChain, {{0, 0}, {2 * kSecond, 1}, {4 * kSecond, 2}}));
    auto keys = [&] { return FxKeysOf(video->block.video.pFxChain); };
    const FxKeyList start = keys();
    Project_UpdateLength(project_, 1, 0);
    Flush();
    g_Prefs.lockEnvelopesToEvents = 1;
    struct Case {
        const char* label;
        UINT message;
        FxKeyList left;
        int undo;
    } cases[] = {
        {"copy", WM_COPY, start, 1},
        {"cut", WM_CUT, {start[0], start[2]}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Range(0, 0);
        Select({Track_Events(video)[0]});
        Focus(video);
        Message(c.message);
        EXPECT_EQ(c.left, keys());
        Range(20 * kSecond, 0);
        const uint32_t undo = UndoCount();
        Message(WM_PASTE);
        EXPECT_EQ(undo + 1, UndoCount());
        FxKeyList after = c.left;
        after.push_back({21 * kSecond, 1});
        EXPECT_EQ(after, keys());
        const tEVENT* pasted = Track_Events(video)[Track_GetEventCount(video) - 1];
        ASSERT_EQ(20 * kSecond, pasted->nStart);
        EXPECT_EQ((FxKeyList{{0, 0}, {kSecond, 5}}), FxKeysOf(pasted->props.pVideo->pFxChain))
            << "the event's own keys from its start";
        ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, c.undo, nullptr, nullptr, nullptr, nullptr));
        Flush();
        video = TrackAtIndex(row);
        EXPECT_EQ(start, keys());
        ASSERT_EQ(2, Track_GetEventCount(video));
        EXPECT_EQ((FxKeyList{{0, 0}, {kSecond, 5}}), FxKeysOf(Track_Events(video)[0]->props.pVideo->pFxChain));
    }
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
}

// Insert Time, Paste Insert and a script's Insert Time open 4 s at 4 s: with envelopes locked the keys
// of the video track's effect at and after the time move on with its events in the same undo step,
// the ones before stay, and an event's own keys keep their times from its start; unlocked, or on the
// tracks of other selected events only, no key moves. Undo gives the keys back, redo moves them again.
TEST_F(TimelineEdits, OpeningTimeMovesTheTrackEffectKeysAfterItWhenEnvelopesAreLocked)
{
    tEVENT* v1 = nullptr;
    tEVENT* v2 = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddVideoEvents(&v1, &v2));
    const int row = v1->pTrack->nListIndex;
    tNKVIDEOFILTERCACHE* own = VideoFx_InsertPlugIn(&v2->props.pVideo->pFxChain, CLSID_NkBrightnessFx, -1, -1);
    ASSERT_NE(nullptr, own);
    VideoFx_SetHostContext(own, v2, VFXCHAIN_EVENT);
    ASSERT_NO_FATAL_FAILURE(PutFxKeys(v2->props.pVideo->pFxChain, {{0, 0}, {kSecond, 5}}));
    tTRACK* video = v1->pTrack;
    tNKVIDEOFILTERCACHE* cache = VideoFx_InsertPlugIn(&video->block.video.pFxChain, CLSID_NkBrightnessFx, -1, -1);
    ASSERT_NE(nullptr, cache);
    VideoFx_SetHostContext(cache, video, VFXCHAIN_TRACK);
    ASSERT_NO_FATAL_FAILURE(PutFxKeys(video->block.video.pFxChain, {{0, 0}, {2 * S, 1}, {4 * S, 2}, {6 * S, 3}}));
    Project_UpdateLength(project_, 1, 0);
    Flush();
    auto keys = [&] { return FxKeysOf(TrackAtIndex(row)->block.video.pFxChain); };
    auto eventKeys = [&] {
        tTRACK* t = TrackAtIndex(row);
        return FxKeysOf(Track_Events(t)[Track_GetEventCount(t) - 1]->props.pVideo->pFxChain);
    };
    const FxKeyList start = keys();
    ASSERT_EQ(4u, start.size());
    const FxKeyList moved = {start[0], start[1], {8 * S, 2}, {10 * S, 3}};
    auto deselect = [&] {
        TrackView_DeselectAllEvents(View());
        TrackView_CommitEventSelection(View());
    };
    const std::function<void()> insertTime = [&] {
        deselect();
        TrackView_InsertTime(View(), 4 * S, 4 * S);
        Flush();
    };
    const std::function<void()> pasteInsert = [&] {
        Select({c_});   // 4 s long, on an audio track: the copy carries no effect keys
        Message(WM_COPY);
        deselect();
        Focus(lower_);
        Range(4 * S, 0);
        Message(TVM_PASTESPECIAL, 0);
    };
    const std::function<void()> scriptInsertTime = [&] {
        (void)EditTx_Begin(project_, EDITKIND_INSERTTIME, nullptr);
        EXPECT_EQ(NK_S_OK, Project_InsertTime(project_, 4 * S, 4 * S, 0, g_Prefs.lockEnvelopesToEvents));
        EditTx_MarkDirty(project_);
        (void)EditTx_End(project_, 0);
        Flush();
    };
    const std::function<void()> otherTracksOnly = [&] {
        Select({a_});
        TrackView_InsertTime(View(), 4 * S, 4 * S);
        Flush();
    };
    struct Case {
        const char* label;
        const std::function<void()>* edit;
        int locked;
        FxKeyList after;
    } cases[] = {
        {"insert time", &insertTime, 1, moved},
        {"paste insert", &pasteInsert, 1, moved},
        {"script insert time", &scriptInsertTime, 1, moved},
        {"insert time, unlocked", &insertTime, 0, start},
        {"paste insert, unlocked", &pasteInsert, 0, start},
        {"script insert time, unlocked", &scriptInsertTime, 0, start},
        {"insert time on a selected event's track", &otherTracksOnly, 1, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        g_Prefs.lockEnvelopesToEvents = c.locked;
        const uint32_t undo = UndoCount();
        (*c.edit)();
        EXPECT_EQ(undo + 1, UndoCount());
        EXPECT_EQ(c.after, keys());
        EXPECT_EQ((FxKeyList{{0, 0}, {kSecond, 5}}), eventKeys()) << "the event's own keys";
        ASSERT_EQ(NK_S_OK, Undo());
        EXPECT_EQ(start, keys()) << "undo";
        ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_REDO, 1, nullptr, nullptr, nullptr, nullptr));
        Flush();
        EXPECT_EQ(c.after, keys()) << "redo";
        ASSERT_EQ(NK_S_OK, Undo());
        EXPECT_EQ(start, keys());
    }
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
}

// A video effect dragged from the Plug-In Manager onto the timeline: onto one of several selected
// events it joins all their chains in one undo step, onto an unselected event only that one's, onto
// the empty part of a video track the track's chain; a right-button drop does nothing.
TEST_F(TimelineEdits, AVideoEffectDroppedOnTheTimelineJoinsTheChainsUnderIt)
{
    tEVENT* v1 = nullptr;
    tEVENT* v2 = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddVideoEvents(&v1, &v2));
    tTRACK* video = v1->pTrack;
    video->nHeight = 60;
    Track_BuildSegments(video, 1);
    Project_UpdateLength(project_, 1, 0);
    Flush();
    TrackView_InvalidateParts(View(), TVPART_TRACKAREA);
    UpdateWindow(View()->hwnd);
    static tPLUGINNODE node = {};
    auto* item = static_cast<tPLUGINDRAGITEM*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tPLUGINDRAGITEM)));
    item->dwFlags = PLUGINDRAG_VIDEO;
    item->info.guid = CLSID_NkBrightnessFx;
    item->pNode = &node;
    tNKLIST* list = nullptr;
    ASSERT_EQ(NK_S_OK, OpenList_AddEntry(&list, L"Plug-In", 0, 0, -1, 0, reinterpret_cast<intptr_t>(item),
                                         OPENKIND_PLUGIN, 0));
    auto screenOf = [&](int x, int y) {
        POINT p = {x, y};
        ClientToScreen(View()->hwnd, &p);
        return p;
    };
    auto onEvent = [&](tEVENT* e) {
        RECT r;
        EXPECT_TRUE(TrackArea_EventRect(View(), e, &r));
        return screenOf((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    auto chain = [](tEVENT* e) { return e->props.pVideo ? VideoFx_GetCount(e->props.pVideo->pFxChain) : -1; };

    Select({v1, v2});
    POINT p = onEvent(v1);
    EXPECT_EQ(56, TrackView_PlugInDrop(View(), list, p.x, p.y, PLUGINDROP_OVER)) << "the selection too";
    EXPECT_EQ(1, TrackView_PlugInDrop(View(), list, p.x, p.y, PLUGINDROP_DROPRIGHT));
    EXPECT_EQ(0, chain(v1)) << "a right-button drop adds nothing";
    const uint32_t undo = UndoCount();
    EXPECT_EQ(1, TrackView_PlugInDrop(View(), list, p.x, p.y, PLUGINDROP_DROP));
    EXPECT_EQ(1, chain(v1));
    EXPECT_EQ(1, chain(v2));
    EXPECT_TRUE(IsEqualGUID(CLSID_NkBrightnessFx, NkVideoPlugin_GetCache(v2->props.pVideo->pFxChain, 0)->ident));
    EXPECT_EQ(undo + 1, UndoCount()) << "one step for both";
    EXPECT_EQ(EDITKIND_ADDPLUGIN, TopKind());

    TrackView_DeselectAllEvents(View());
    Flush();
    p = onEvent(v2);
    EXPECT_EQ(16, TrackView_PlugInDrop(View(), list, p.x, p.y, PLUGINDROP_OVER));
    EXPECT_EQ(1, TrackView_PlugInDrop(View(), list, p.x, p.y, PLUGINDROP_DROP));
    EXPECT_EQ(2, chain(v2));
    EXPECT_EQ(1, chain(v1)) << "an unselected target alone";

    const tTRACKROW* row = TrackView_GetTrackRow(View(), video->nListIndex);
    ASSERT_NE(nullptr, row);
    p = screenOf(TrackView_TimeToX(View(), 4 * S), (row->top + row->bottom) / 2);
    EXPECT_EQ(16, TrackView_PlugInDrop(View(), list, p.x, p.y, PLUGINDROP_OVER));
    EXPECT_EQ(1, TrackView_PlugInDrop(View(), list, p.x, p.y, PLUGINDROP_DROP));
    EXPECT_EQ(1, VideoFx_GetCount(video->block.video.pFxChain)) << "the track's chain";
    // Over an audio event a video effect has no place.
    p = onEvent(a_);
    EXPECT_EQ(PLUGINDROP_NO, TrackView_PlugInDrop(View(), list, p.x, p.y, PLUGINDROP_OVER));
    PlugInDrag_FreeList(list);
}

// A transition dragged onto a video event's fade edge replaces that fade's transition, and the
// same fade of the other selected events, in one undo step; on the event's body, or as a plug-in
// no event chain takes, it is refused and nothing is added.
TEST_F(TimelineEdits, ATransitionDroppedOnAFadeEdgeReplacesTheFadesTransition)
{
    tEVENT* v1 = nullptr;
    tEVENT* v2 = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddVideoEvents(&v1, &v2));
    tTRACK* video = v1->pTrack;
    video->nHeight = 60;
    for (tEVENT* e : {v1, v2})
        Event_EditFades(e)->nFadeIn = kSecond / 2;
    Track_BuildSegments(video, 1);
    Project_UpdateLength(project_, 1, 0);
    Flush();
    TrackView_InvalidateParts(View(), TVPART_TRACKAREA);
    UpdateWindow(View()->hwnd);
    ASSERT_LT(TrackView_PixelsToTime(View(), 4), kSecond / 4) << "the fade is wider than the edge's tolerance";
    static tPLUGINNODE node = {};
    auto listOf = [](const GUID& clsid) {
        auto* item = static_cast<tPLUGINDRAGITEM*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tPLUGINDRAGITEM)));
        item->dwFlags = PLUGINDRAG_VIDEO;
        item->info.guid = clsid;
        item->pNode = &node;
        tNKLIST* list = nullptr;
        EXPECT_EQ(NK_S_OK, OpenList_AddEntry(&list, L"Plug-In", 0, 0, -1, 0, reinterpret_cast<intptr_t>(item),
                                             OPENKIND_PLUGIN, 0));
        return list;
    };
    tNKLIST* dissolve = listOf(CLSID_NkDissolve);
    tNKLIST* blend = listOf(CLSID_NkBlendCompositor);
    auto at = [&](tEVENT* e, int64_t t) {
        RECT r;
        EXPECT_TRUE(TrackArea_EventRect(View(), e, &r));
        POINT p = {TrackView_TimeToX(View(), t), (r.top + r.bottom) / 2};
        ClientToScreen(View()->hwnd, &p);
        return p;
    };
    auto count = [](tNKLIST* chain) { return VideoFx_GetCount(chain); };
    auto untouched = [&](const char* label) {
        for (tEVENT* e : {v1, v2}) {
            EXPECT_EQ(0, count(e->props.pVideo->pFxChain)) << label;
            EXPECT_EQ(0, count(e->props.pVideo->pFadeInTransition)) << label;
            EXPECT_EQ(0, count(e->props.pVideo->pFadeOutTransition)) << label;
        }
    };

    Select({v1, v2});
    // The event's body, away from its fades: a transition has no place there.
    const uint32_t undo = UndoCount();
    POINT body = at(v1, v1->nStart + 5 * kSecond / 4);
    EXPECT_EQ(PLUGINDROP_NO, TrackView_PlugInDrop(View(), dissolve, body.x, body.y, PLUGINDROP_OVER));
    EXPECT_EQ(1, TrackView_PlugInDrop(View(), dissolve, body.x, body.y, PLUGINDROP_DROP));
    // A compositor is refused on the fade and on the body alike.
    POINT fade = at(v1, v1->nStart + kSecond / 4);
    for (POINT p : {fade, body}) {
        EXPECT_EQ(PLUGINDROP_NO, TrackView_PlugInDrop(View(), blend, p.x, p.y, PLUGINDROP_OVER));
        EXPECT_EQ(1, TrackView_PlugInDrop(View(), blend, p.x, p.y, PLUGINDROP_DROP));
    }
    untouched("refused");
    EXPECT_EQ(undo, UndoCount()) << "no step for a refused drop";

    // On the fade-in of a selected event: its fade and the other selected event's fade-in.
    EXPECT_EQ(56, TrackView_PlugInDrop(View(), dissolve, fade.x, fade.y, PLUGINDROP_OVER));
    EXPECT_EQ(1, TrackView_PlugInDrop(View(), dissolve, fade.x, fade.y, PLUGINDROP_DROP));
    Flush();
    for (tEVENT* e : {v1, v2}) {
        ASSERT_EQ(1, count(e->props.pVideo->pFadeInTransition));
        EXPECT_TRUE(IsEqualGUID(CLSID_NkDissolve, NkVideoPlugin_GetCache(e->props.pVideo->pFadeInTransition, 0)->ident));
        EXPECT_EQ(0, count(e->props.pVideo->pFxChain)) << "never an effect";
        EXPECT_EQ(kSecond / 2, e->pFades->nFadeIn);
    }
    EXPECT_EQ(undo + 1, UndoCount()) << "one step for both";
    EXPECT_EQ(EDITKIND_REPLACETRANSITION, TopKind());
    ASSERT_EQ(NK_S_OK, Undo());
    untouched("undo");

    // An unselected event alone.
    TrackView_DeselectAllEvents(View());
    Flush();
    fade = at(v2, v2->nStart + kSecond / 4);
    EXPECT_EQ(16, TrackView_PlugInDrop(View(), dissolve, fade.x, fade.y, PLUGINDROP_OVER));
    EXPECT_EQ(1, TrackView_PlugInDrop(View(), dissolve, fade.x, fade.y, PLUGINDROP_DROP));
    EXPECT_EQ(1, count(v2->props.pVideo->pFadeInTransition));
    EXPECT_EQ(0, count(v1->props.pVideo->pFadeInTransition));
    VideoFxWnd_Close();
    Flush();
    PlugInDrag_FreeList(dissolve);
    PlugInDrag_FreeList(blend);
}

// Create Subclip gives each selected event a new active take on a subclip of the part of the media
// it shows; events showing the same part share one subclip. One undo step.
TEST_F(TimelineEdits, CreateSubclipGivesEachEventATakeOnThePartItShows)
{
    b_->pActiveTake->nOffset = 7 * S;   // b shows 7-11 s of the file, a and c 5-9 s
    Select({a_, b_, c_});
    const uint32_t undo = UndoCount();
    Command(ID_EDIT_CREATE_SUBCLIP);
    EXPECT_EQ(undo + 1, UndoCount());
    EXPECT_EQ(38, TopKind());
    for (tEVENT* e : {a_, b_, c_}) {
        ASSERT_EQ(2, Event_GetTakeCount(e));
        ASSERT_NE(nullptr, e->pActiveTake);
        ASSERT_NE(nullptr, e->pActiveTake->pMedia);
        EXPECT_TRUE(e->pActiveTake->pMedia->dwFlags & MEDIAF_SUBCLIP);
        EXPECT_EQ(0, Offset(e)) << "the subclip starts where the event did";
        EXPECT_EQ(4 * S, e->pActiveTake->nLength);
        EXPECT_EQ(4 * S, e->nLength);
    }
    EXPECT_EQ(a_->pActiveTake->pMedia, c_->pActiveTake->pMedia) << "the same part, one subclip";
    EXPECT_NE(a_->pActiveTake->pMedia, b_->pActiveTake->pMedia);
    EXPECT_EQ(media_, Event_GetTake(a_, 0)->pMedia) << "the old take stays";
}

// The event colour command opens the colour picker on the event's colour: the colour chosen is the
// event's in one undo step, a cancelled picker leaves the colour from before and no step.
TEST_F(TimelineEdits, TheEventColorCommandSetsTheColorPickedAsOneStep)
{
    tEVENT* v1 = nullptr;
    tEVENT* v2 = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddVideoEvents(&v1, &v2));
    Flush();
    // The dialogs load from the application's language module, as in the running program.
    CTestApp app(L"TovinEventColorTest");
    NkColorPick_RegisterClass();
    const tMODELCOLOR before = v1->props.pVideo->color;
    int shown = 0;
    auto pick = [&](bool ok) {
        return modaldrv::Arm([ok, &shown](HWND d) {
            ++shown;
            for (auto [id, text] : {std::pair{IDC_COLORPICKER_RED, L"255"}, std::pair{IDC_COLORPICKER_GREEN, L"0"},
                                    std::pair{IDC_COLORPICKER_BLUE, L"0"}}) {
                SetDlgItemTextW(d, id, text);
                SendMessageW(d, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), (LPARAM)GetDlgItem(d, id));
            }
            PostMessageW(d, WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
            return true;
        });
    };
    uint32_t undo = UndoCount();
    UINT_PTR timer = pick(false);
    tTVHIT target = {v1->pTrack->nListIndex, v1->pTrack, 0, v1};
    TrackView_Command(View(), View()->panes[TVP_TRACKAREA], ID_EVENT_COLOR_BACKGROUND, &target);
    modaldrv::Disarm(timer);
    Flush();
    EXPECT_EQ(0, memcmp(&before, &v1->props.pVideo->color, sizeof(before))) << "cancelled: as it was";
    EXPECT_EQ(undo, UndoCount());
    timer = pick(true);
    TrackView_Command(View(), View()->panes[TVP_TRACKAREA], ID_EVENT_COLOR_BACKGROUND, &target);
    modaldrv::Disarm(timer);
    Flush();
    EXPECT_EQ(2, shown) << "the picker showed each time";
    EXPECT_FLOAT_EQ(1.0f, v1->props.pVideo->color.r);
    EXPECT_FLOAT_EQ(0.0f, v1->props.pVideo->color.g);
    EXPECT_FLOAT_EQ(0.0f, v1->props.pVideo->color.b);
    EXPECT_EQ(undo + 1, UndoCount());
    EXPECT_EQ(58, TopKind());
    EXPECT_EQ(0, memcmp(&before, &v2->props.pVideo->color, sizeof(before))) << "only the target";
}

// The texts on events: the take name with the take counter, the pitch and the rate labels.
TEST_F(TimelineEdits, EventLabelsShowTheTakeCounterPitchAndRate)
{
    Take_SetName(a_->pActiveTake, L"Vocal");
    EXPECT_EQ(L"Vocal", TrackView_EventLabelText(a_)) << "one take: its name alone";
    for (const wchar_t* name : {L"Second", static_cast<const wchar_t*>(nullptr)}) {
        tTAKE more = {};
        more.nLength = 4 * S;
        more.pszName = const_cast<wchar_t*>(name);
        ASSERT_EQ(NK_S_OK, Event_AddTake(project_, a_, media_, &more, 0, 1, 0));
    }
    ASSERT_EQ(NK_S_OK, Event_SetActiveTake(project_, a_, 1));
    EXPECT_EQ(L"Second   (2 / 3)", TrackView_EventLabelText(a_));
    ASSERT_EQ(NK_S_OK, Event_SetActiveTake(project_, a_, 2));
    EXPECT_EQ(L"(3 / 3)", TrackView_EventLabelText(a_)) << "an unnamed take: the counter alone";

    a_->pszName = const_cast<wchar_t*>(L"Event");
    EXPECT_EQ(L"(3 / 3)", TrackView_EventLabelText(a_)) << "the event's own name never stands in";
    a_->pszName = nullptr;

    // The stream's loop information gives the root note and the tempo the labels add.
    tMEDIASTREAM* stream = Take_GetStream(b_->pActiveTake, b_);
    ASSERT_NE(nullptr, stream);
    ASSERT_EQ(nullptr, stream->audio.pLoopResult);
    ASSERT_NE(nullptr, stream->audio.pFormat);
    const double seconds = (double)stream->audio.nSampleCount / stream->audio.pFormat->nSamplesPerSec;
    wchar_t beatsTempo[32];
    swprintf(beatsTempo, 32, L"(%.1f )", 8 * 60.0 / seconds);
    const tLOOPINFO none = {};
    const tLOOPINFO rootA = {0x2, 57, 0, 0, 4, 4, 0.0f};         // root A, a one-shot without beats
    const tLOOPINFO tempo120 = {0x2 | 0x4, 60, 0, 0, 4, 4, 120.0f}; // root C, beatmapped at 120
    const tLOOPINFO beats = {0, 60, 0, 8, 4, 4, 0.0f};            // 8 beats over the stream, no root
    const tLOOPINFO oneShot = {0x1 | 0x2, 60, 0, 8, 4, 4, 0.0f};  // a one-shot: no root, no tempo
    struct Case {
        const tLOOPINFO* info;
        double pitch;
        double rate;
        const wchar_t* pitchText;
        const wchar_t* rateText;
    } cases[] = {
        {nullptr, 0.0, 1.0, L"", L""},
        {nullptr, 12.0, 1.0, L"+12", L""},
        {nullptr, -0.5, 1.0, L"-0.500", L""},
        {nullptr, 0.0, 2.0, L"", L"200.0%"},
        {&none, 0.0, 1.0, L"", L""},
        {&rootA, 0.0, 1.0, L"(A)", L""},
        {&rootA, 12.0, 1.0, L"+12 (A)", L""},
        {&rootA, -0.5, 1.0, L"-0.500 (G#)", L""},
        {&rootA, 3.0, 1.5, L"+3 (C)", L"150.0%"},
        {&tempo120, 0.0, 2.0, L"(C)", L"200.0% (240.0 )"},
        {&tempo120, 0.0, 1.0, L"(C)", L"(120.0 )"},
        {&beats, 0.0, 1.0, L"", beatsTempo},
        {&oneShot, 2.0, 1.0, L"+2", L""},
    };
    for (const Case& k : cases) {
        stream->audio.pLoopResult = const_cast<tLOOPINFO*>(k.info);
        Event_EditAudioProps(b_)->dPitch = k.pitch;
        b_->dRate = k.rate;
        EXPECT_EQ(k.pitchText, TrackView_PitchLabelText(b_)) << k.pitch << " " << (k.info ? k.info->dwFlags : 99);
        EXPECT_EQ(k.rateText, TrackView_RateLabelText(b_)) << k.rate << " " << (k.info ? k.info->dwFlags : 99);
    }
    stream->audio.pLoopResult = nullptr;
    // A shift that follows the rate: an octave up at twice the rate.
    Event_EditAudioProps(b_)->dwAudioFlags |= EVAUDIO_LOCKPITCH;
    b_->dRate = 2.0;
    Event_EditAudioProps(b_)->dPitch = 0;
    EXPECT_EQ(L"+12", TrackView_PitchLabelText(b_));
    Event_EditAudioProps(b_)->dwAudioFlags &= ~EVAUDIO_LOCKPITCH;
    wchar_t language[260];
    wcscpy(language, g_Prefs.languageId);
    wcscpy(g_Prefs.languageId, L"DEU");
    EXPECT_STREQ(L"H", NoteName_Get(59, 0, 1));
    wcscpy(g_Prefs.languageId, L"enu");
    EXPECT_STREQ(L"Bb", NoteName_Get(0, -2, 1));
    EXPECT_STREQ(L"B", NoteName_Get(60, -13, 0));
    wcscpy(g_Prefs.languageId, language);
    b_->dRate = 1.0;
    Event_EditAudioProps(b_)->dPitch = 0;
}

} // namespace

// Insert > Empty Event: over the time selection on every selected track, one undo step; with no
// selection of time, a still's default length at the cursor.
TEST_F(TimelineEdits, InsertEmptyEventFillsTheTimeSelectionOnTheSelectedTracks)
{
    const int before = Track_GetEventCount(upper_);
    const int beforeLower = Track_GetEventCount(lower_);
    upper_->dwFlags |= TRKF_SELECTED;
    lower_->dwFlags &= ~TRKF_SELECTED;
    Range(20 * S, 3 * S);
    Command(ID_INSERT_EMPTY_EVENT);
    ASSERT_EQ(before + 1, Track_GetEventCount(upper_));
    EXPECT_EQ(beforeLower, Track_GetEventCount(lower_));
    const std::vector<Span> spans = Spans(upper_);
    EXPECT_NE(spans.end(), std::find_if(spans.begin(), spans.end(), [](const Span& s) { return s.start == 20 * S && s.end == 23 * S; }));
    int32_t kind = 0;
    UndoStack_GetTopEditKind(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)), &kind);
    EXPECT_EQ(EDITKIND_ADDEVENT, kind);
    // Both tracks, no time selection: the still's default length.
    lower_->dwFlags |= TRKF_SELECTED;
    g_Prefs.defVideoStillLength = 4 * S;
    Range(30 * S, 0);
    Command(ID_INSERT_EMPTY_EVENT);
    EXPECT_EQ(before + 2, Track_GetEventCount(upper_));
    EXPECT_EQ(beforeLower + 1, Track_GetEventCount(lower_));
    const std::vector<Span> low = Spans(lower_);
    EXPECT_NE(low.end(), std::find_if(low.begin(), low.end(), [](const Span& s) { return s.start == 30 * S && s.end == 34 * S; }));
}

// The text generator's own page in the open Video FX window (null while none shows).
static BOOL CALLBACK FindTextPage(HWND child, LPARAM lp)
{
    wchar_t cls[64];
    GetClassNameW(child, cls, 64);
    if (wcscmp(cls, L"Tovin.TextMediaPage") != 0)
        return TRUE;
    *reinterpret_cast<HWND*>(lp) = GetDlgItem(child, 100);
    return FALSE;
}

static HWND g_ColourChooser = nullptr;

static void CALLBACK OkTheColourChooser(HWND, UINT, UINT_PTR, DWORD)
{
    if (HWND dlg = testdlg::FindThreadDialog()) {
        g_ColourChooser = dlg;
        PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    }
}

static HWND TextPageEdit()
{
    HWND wnd = VideoFxWnd_GetWindow(VideoFxWnd_Get());
    HWND found = nullptr;
    if (wnd)
        EnumChildWindows(wnd, FindTextPage, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Insert > Text Media: a new text media on the selected video track; its page in the Video FX
// window takes the words typed, each change one undo step, and the frame draws them.
TEST_F(TimelineEdits, InsertTextMediaTakesTypedWordsAndDrawsThem)
{
    tEVENT* v1 = nullptr;
    tEVENT* v2 = nullptr;
    AddVideoEvents(&v1, &v2);
    tTRACK* video = v1->pTrack;
    for (int i = 0; i < TrackCount(); ++i)
        TrackAtIndex(i)->dwFlags &= ~TRKF_SELECTED;
    video->dwFlags |= TRKF_SELECTED;
    Range(20 * S, 3 * S);
    const tVIDEOFXHOOKS hooks = VideoFx_GetHooks();
    VideoFxWnd_InstallHooks();   // as start-up does
    const int before = Track_GetEventCount(video);
    Command(ID_INSERT_TEXT_MEDIA);
    ASSERT_EQ(before + 1, Track_GetEventCount(video));
    tEVENT* made = nullptr;
    for (int k = 0; k < Track_GetEventCount(video); ++k)
        if (Track_Events(video)[k]->nStart == 20 * S)
            made = Track_Events(video)[k];
    ASSERT_NE(nullptr, made);
    ASSERT_NE(nullptr, made->pActiveTake);
    tMEDIA* media = made->pActiveTake->pMedia;
    ASSERT_NE(nullptr, media);
    tNKLIST** slot = reinterpret_cast<tNKLIST**>(media->ppGenPlugInList);
    tNKVIDEOFILTERCACHE* gen = slot ? NkVideoPlugin_GetCache(*slot, 0) : nullptr;
    ASSERT_NE(nullptr, gen);
    EXPECT_TRUE(IsEqualGUID(gen->ident, CLSID_NkTextGenerator));

    // The window opens on the generator and shows the text page; typing there changes the words.
    EXPECT_EQ(VFXTARGET_GENERATOR, VideoFxWnd_GetKind(VideoFxWnd_Get()));
    EXPECT_EQ(made, VideoFxWnd_GetOwner(VideoFxWnd_Get()));
    HWND edit = TextPageEdit();
    ASSERT_NE(nullptr, edit) << "the text generator's page in the Video FX window";
    const uint32_t steps = UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)));
    INkMediaGenerator* control = nullptr;
    ASSERT_EQ(NK_S_OK, MediaGen_GetControl(media, &control));
    auto key = [&] {
        CProjectLock lock(project_, 0);
        uint32_t k = 0;
        EXPECT_EQ(S_OK, control->GetFrameKey(0, &k));
        return k;
    };
    const uint32_t keyBefore = key();
    // Typed: the old words selected and replaced key by key.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    for (wchar_t c : std::wstring(L"Title\rTwo"))
        SendMessageW(edit, WM_CHAR, c, 1);
    Flush();
    EXPECT_NE(keyBefore, key()) << "new words draw a new frame";
    INkVideoStringState* state = nullptr;
    ASSERT_EQ(S_OK, gen->pPlugin->QueryInterface(IID_INkVideoStringState, reinterpret_cast<void**>(&state)));
    wchar_t text[512] = {};
    DWORD n = 512;
    ASSERT_EQ(S_OK, state->GetString(text, &n));
    state->Release();
    const std::wstring shown(text);
    EXPECT_EQ(L"Text=Title\nTwo", shown.substr(shown.find(L"Text=")));
    EXPECT_EQ(steps + 1, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))))
        << "the typing is one undo step";

    // The frame has the text's white pixels about its centre and a clear background around them.
    INkGeneratedFrames* frames = nullptr;
    ASSERT_EQ(S_OK, control->QueryInterface(IID_INkGeneratedFrames, reinterpret_cast<void**>(&frames)));
    control->Release();
    const int32_t w = 160, h = 120;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    {
        // Drawn where the project may be read, as the video engine asks for it.
        CProjectLock lock(project_, 0);
        ASSERT_EQ(S_OK, frames->RenderFrame(0, pixels.data(), w, h));
    }
    frames->Release();
    int middle = 0, edge = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t px = pixels[static_cast<size_t>(y) * w + x];
            const bool lit = (px >> 24) > 128 && (px & 0xFF) > 128;
            const bool centre = x > w / 4 && x < 3 * w / 4 && y > h / 4 && y < 3 * h / 4;
            (centre ? middle : edge) += lit;
        }
    EXPECT_GT(middle, 40);
    EXPECT_EQ(0, edge);
    EXPECT_EQ(0u, pixels[0]);

    // Background... with the colour chooser's OK: the clear background becomes the colour chosen.
    g_ColourChooser = nullptr;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, OkTheColourChooser);
    SendMessageW(GetParent(edit), WM_COMMAND, MAKEWPARAM(103, BN_CLICKED), 0);
    KillTimer(nullptr, timer);
    Flush();
    EXPECT_NE(nullptr, g_ColourChooser) << "the colour chooser showed";
    ASSERT_EQ(S_OK, gen->pPlugin->QueryInterface(IID_INkVideoStringState, reinterpret_cast<void**>(&state)));
    n = 512;
    ASSERT_EQ(S_OK, state->GetString(text, &n));
    state->Release();
    EXPECT_NE(std::wstring::npos, std::wstring(text).find(L"Back=FF000000")) << "opaque black";
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    Flush();

    // Undo gives the generator its old words back.
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    Flush();
    slot = reinterpret_cast<tNKLIST**>(media->ppGenPlugInList);
    gen = slot ? NkVideoPlugin_GetCache(*slot, 0) : nullptr;
    ASSERT_NE(nullptr, gen);
    ASSERT_EQ(S_OK, gen->pPlugin->QueryInterface(IID_INkVideoStringState, reinterpret_cast<void**>(&state)));
    n = 512;
    ASSERT_EQ(S_OK, state->GetString(text, &n));
    state->Release();
    const std::wstring undone(text);
    EXPECT_EQ(L"Text=Sample Text", undone.substr(undone.find(L"Text=")));
    VideoFxWnd_Close();
    Flush();
    VideoFx_SetHooks(&hooks);
}

// A media generator package dropped on a video track becomes generated media with the package's
// settings and keyframes, as long as they reach, one undo step; a damaged one changes nothing.
TEST_F(TimelineEdits, AGeneratorPackageDroppedOnAVideoTrackBecomesGeneratedMediaWithItsSettings)
{
    tEVENT* v1 = nullptr;
    tEVENT* v2 = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddVideoEvents(&v1, &v2));
    tTRACK* video = v1->pTrack;
    video->nHeight = 60;
    Project_UpdateLength(project_, 1, 0);
    Flush();
    // A text generator with its words and a second keyframe at 6 s, saved as a package.
    tNKLIST* source = nullptr;
    ASSERT_EQ(NK_S_OK, NkVideoPlugin_CreateCacheList(&source));
    tNKVIDEOFILTERCACHE* gen = VideoFx_InsertPlugIn(&source, CLSID_NkTextGenerator, -1, -1);
    ASSERT_NE(nullptr, gen);
    INkVideoStringState* words = nullptr;
    ASSERT_EQ(S_OK, gen->pPlugin->QueryInterface(IID_INkVideoStringState, reinterpret_cast<void**>(&words)));
    const wchar_t* text = L"Font=Arial\nBold=0\nItalic=1\nColor=FF00FF00\nBack=FF000000\nText=From a package";
    ASSERT_EQ(S_OK, words->SetString(text));
    words->Release();
    for (int64_t t : {int64_t(0), 6 * S}) {
        HGLOBAL state = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(NK_S_OK, NkVideoFilterCache_SaveState(gen, &state, &size));
        NkVideoKeyframe_Delete(gen, NkVideoKeyframe_Find(gen, t));
        ASSERT_GE(NkVideoKeyframe_Insert(gen, t, 0, 0, state, size), 0);
    }
    tPLUGINCHAIN* chain = PlugInChain_Create(-1);
    ASSERT_EQ(NK_S_OK, PlugInChain_Insert(chain, -1, CLSID_NkTextGenerator, L"Tovin Text", 0));
    IStream* persisted = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &persisted));
    ASSERT_EQ(NK_S_OK, NkVideoFilterCache_Persist(gen, persisted));
    STATSTG st = {};
    persisted->Stat(&st, STATFLAG_NONAME);
    HGLOBAL block = nullptr;
    GetHGlobalFromStream(persisted, &block);
    tPLUGINCHAINENTRY* entry = PlugInChain_GetAt(chain, 0);
    entry->cbState1 = static_cast<int32_t>(st.cbSize.QuadPart);
    entry->hState1 = GlobalAlloc(GMEM_MOVEABLE, entry->cbState1);
    memcpy(GlobalLock(entry->hState1), GlobalLock(block), entry->cbState1);
    GlobalUnlock(block);
    GlobalUnlock(entry->hState1);
    persisted->Release();
    NkVideoPlugin_DestroyCacheList(source);
    IStream* stream = nullptr;
    HGLOBAL memory = nullptr;
    ASSERT_EQ(NK_S_OK, PlugInChooser_WriteVideoPackageData(chain, &stream, &memory));
    stream->Stat(&st, STATFLAG_NONAME);
    tFXPACKAGEINFO info = {};
    wcscpy(info.szName, L"Package Title");
    info.nKind = NKFXPKG_GENERATOR;
    info.nCompatibility = NKFXPKG_COMPAT_VIDEO;
    ASSERT_EQ(NK_S_OK, FxPackage_SaveData(memory, static_cast<uint32_t>(st.cbSize.QuadPart), &info));
    stream->Release();
    PlugInChain_Free(chain, 1);

    static tPLUGINNODE node = {};
    auto* item = static_cast<tPLUGINDRAGITEM*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tPLUGINDRAGITEM)));
    item->dwFlags = PLUGINDRAG_VIDEO;
    item->info.guid = info.clsid;
    item->info.dwFlags = PIF_PACKAGE | PIF_VIDEO;
    wcscpy(item->info.szName, L"Package Title");
    item->pNode = &node;
    tNKLIST* list = nullptr;
    ASSERT_EQ(NK_S_OK, OpenList_AddEntry(&list, L"Plug-In Package", 0, 0, -1, 0, reinterpret_cast<intptr_t>(item),
                                         OPENKIND_FXPACKAGE, 0));
    // Over the track's empty part right of its later event.
    RECT r{};
    ASSERT_TRUE(TrackArea_EventRect(View(), v2->nStart > v1->nStart ? v2 : v1, &r));
    POINT p = {r.right + 20, (r.top + r.bottom) / 2};
    ClientToScreen(View()->hwnd, &p);
    const int64_t at = std::max(v1->nStart + v1->nLength, v2->nStart + v2->nLength);
    EXPECT_EQ(PLUGINDROP_YES, TrackView_PlugInDrop(View(), list, p.x, p.y, PLUGINDROP_OVER));
    const int before = Track_GetEventCount(video);
    const uint32_t undo = UndoCount();
    EXPECT_EQ(1, TrackView_PlugInDrop(View(), list, p.x, p.y, PLUGINDROP_DROP));
    Flush();
    EXPECT_EQ(undo + 1, UndoCount()) << "one undo step";
    ASSERT_EQ(before + 1, Track_GetEventCount(video));
    tEVENT* made = nullptr;
    for (int k = 0; k < Track_GetEventCount(video); ++k)
        if (Track_Events(video)[k] != v1 && Track_Events(video)[k] != v2)
            made = Track_Events(video)[k];
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(6 * S, made->nLength) << "as long as the package's keyframes reach";
    tMEDIA* media = made->pActiveTake ? made->pActiveTake->pMedia : nullptr;
    ASSERT_NE(nullptr, media);
    tNKLIST** slot = reinterpret_cast<tNKLIST**>(media->ppGenPlugInList);
    tNKVIDEOFILTERCACHE* dropped = slot ? NkVideoPlugin_GetCache(*slot, 0) : nullptr;
    ASSERT_NE(nullptr, dropped);
    EXPECT_TRUE(IsEqualGUID(dropped->ident, CLSID_NkTextGenerator));
    EXPECT_EQ(2, NkVideoKeyframe_GetCount(dropped));
    ASSERT_EQ(S_OK, dropped->pPlugin->QueryInterface(IID_INkVideoStringState, reinterpret_cast<void**>(&words)));
    wchar_t back[512] = {};
    DWORD n = 512;
    EXPECT_EQ(S_OK, words->GetString(back, &n));
    words->Release();
    EXPECT_STREQ(text, back) << "the package's words";
    VideoFxWnd_Close();
    Flush();

    // A damaged package: nothing is made.
    const uint8_t junk[] = {1, 0, 0, 0, 5};
    HGLOBAL bad = GlobalAlloc(GMEM_MOVEABLE, sizeof(junk));
    memcpy(GlobalLock(bad), junk, sizeof(junk));
    GlobalUnlock(bad);
    tFXPACKAGEINFO damaged = {};
    wcscpy(damaged.szName, L"Damaged Title");
    damaged.nKind = NKFXPKG_GENERATOR;
    damaged.nCompatibility = NKFXPKG_COMPAT_VIDEO;
    ASSERT_EQ(NK_S_OK, FxPackage_SaveData(bad, sizeof(junk), &damaged));
    GlobalFree(bad);
    const int count = Track_GetEventCount(video);
    EXPECT_TRUE(NK_FAILED(Cmd_DropGeneratorPackage(project_, video, damaged.clsid, at + 10 * S)));
    EXPECT_EQ(count, Track_GetEventCount(video));
    FXPackage_DeletePackage(&damaged.clsid);
    FXPackage_DeletePackage(&info.clsid);
    PlugInDrag_FreeList(list);
}

// Insert > Generated Media: a new generated media on the selected video track over the time
// selection, its event's take named after it, one undo step; its effect window opens to set it up.
TEST_F(TimelineEdits, InsertGeneratedMediaPutsANewGeneratorOnTheSelectedVideoTrack)
{
    tEVENT* v1 = nullptr;
    tEVENT* v2 = nullptr;
    AddVideoEvents(&v1, &v2);
    tTRACK* video = v1->pTrack;
    for (int i = 0; i < TrackCount(); ++i)
        TrackAtIndex(i)->dwFlags &= ~TRKF_SELECTED;
    video->dwFlags |= TRKF_SELECTED;
    Range(10 * S, 2 * S);
    const int before = Track_GetEventCount(video);
    ASSERT_EQ(NK_S_OK, Cmd_InsertGeneratedMedia(project_, nullptr, CLSID_NkSolidColorGenerator));
    Flush();
    ASSERT_EQ(before + 1, Track_GetEventCount(video));
    tEVENT* made = nullptr;
    for (int k = 0; k < Track_GetEventCount(video); ++k)
        if (Track_Events(video)[k]->nStart == 10 * S)
            made = Track_Events(video)[k];
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(2 * S, made->nLength);
    ASSERT_NE(nullptr, made->pActiveTake);
    ASSERT_NE(nullptr, made->pActiveTake->pMedia);
    EXPECT_TRUE(made->pActiveTake->pMedia->dwFlags & MEDIAF_GENERATED);
    EXPECT_NE(nullptr, made->pActiveTake->pszName);
    int32_t kind = 0;
    UndoStack_GetTopEditKind(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)), &kind);
    EXPECT_EQ(EDITKIND_ADDEVENT, kind);
    VideoFxWnd_Close();
    Flush();
    // No selected video track: nothing is made.
    video->dwFlags &= ~TRKF_SELECTED;
    EXPECT_EQ(NK_E_FAIL, Cmd_InsertGeneratedMedia(project_, nullptr, CLSID_NkSolidColorGenerator));
    EXPECT_EQ(before + 1, Track_GetEventCount(video));
}

// A copied event's own fades and envelopes paste with it; a copy of an event at its defaults
// pastes holding nothing of its own, and undoing the paste gives the project back as it was.
TEST_F(TimelineEdits, CopiedFadesAndEnvelopesPasteAsTheyWereAndDefaultsStayShared)
{
    tEVENTFADES f = *a_->pFades;
    f.nFadeIn = kSecond / 2;
    f.nFadeOut = kSecond / 4;
    f.fGain = 0.6f;
    ASSERT_EQ(NK_S_OK, Event_SetFades(a_, &f));
    {
        CProjectLock hold(project_, 1);
        tNKENVELOPE_PT p[2] = {};
        p[0].fValue = 1.0f;
        p[1].nTime = kSecond;
        p[1].fValue = 0.5f;
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(Event_EditEnvelopes(a_), 0, a_->nLength, 0.0f, 1.0f, 1.0f,
                                                      ENVKIND_EVENTVOLUME, 2, p));
    }
    ASSERT_EQ(nullptr, Event_Envelopes(b_));
    Select({a_, b_});
    Range(0, 0);
    Message(WM_COPY);
    Focus(lower_);
    TrackView_SetSelectionEx(View(), 40 * S, 0, 0);
    // (The selection is no part of the undo step: the images are compared without it.)
    TrackView_DeselectAllEvents(View());
    const std::vector<uint8_t> before = Image();
    const int32_t count = Track_GetEventCount(lower_);
    Message(WM_PASTE);
    ASSERT_EQ(count + 2, Track_GetEventCount(lower_));
    tEVENT* pastedA = nullptr;
    tEVENT* pastedB = nullptr;
    for (int32_t k = 0; k < Track_GetEventCount(lower_); ++k) {
        tEVENT* e = Track_Events(lower_)[k];
        if (e->nStart >= 40 * S)
            (pastedA ? pastedB : pastedA) = e;
    }
    ASSERT_TRUE(pastedA && pastedB);
    if (pastedA->nStart - pastedB->nStart != a_->nStart - b_->nStart)
        std::swap(pastedA, pastedB);
    EXPECT_EQ(0, memcmp(a_->pFades, pastedA->pFades, sizeof(tEVENTFADES)));
    {
        CProjectLock hold(project_, 0);
        const tENVELOPE* env = EnvelopeSet_Find(Event_Envelopes(pastedA), ENVKIND_EVENTVOLUME);
        ASSERT_NE(nullptr, env);
        EXPECT_EQ(2, Envelope_GetCount(env));
        EXPECT_EQ(static_cast<void*>(pastedA), Event_Envelopes(pastedA)->pOwner);
        EXPECT_EQ(pastedA->nStart, Event_Envelopes(pastedA)->nTimeOffset);
    }
    EXPECT_EQ(nullptr, Event_Envelopes(pastedB));
    EXPECT_FALSE(Event_OwnsFades(pastedB));
    EXPECT_EQ(b_->pFades, pastedB->pFades);
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(count, Track_GetEventCount(lower_));
    TrackView_SetSelectionEx(View(), 40 * S, 0, 0);
    TrackView_DeselectAllEvents(View());
    EXPECT_EQ(before, Image());
}
