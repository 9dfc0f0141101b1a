// The main timeline in the frame's "Tracks" window: bound to the current project, its rows, its
// display list, its paint, what each change repaints, and projects at the edges of what it holds.
#include "frame_fixture.h"
#include "view_picture.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <utility>
#include <vector>

#include "../media/media_fixtures.h"
#include "editing/main_timeline.h"
#include "editing/tools.h"
#include "shell/dispatch.h"
#include "tracks/header_layout.h"
#include "tracks/tracks.h"
#include "include/media.h"
#include "model/bus_routing.h"
#include "model/envelope_set.h"
#include "model/project_lock.h"
#include "model/take.h"
#include "include/event.h"
#include "include/prefs.h"
#include "media/media.h"
#include "model/event.h"
#include "model/project.h"
#include "model/segments.h"
#include "model/track.h"
#include "nklist.h"
#include "nkkernel.h"
#include "model/markers.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "shell/mainframe_dock.h"
#include "timeline/displaylist.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "transport/transport.h"
#include "audio/record/recorder.h"
#include "tracks/envelope_lane.h"
#include "model/param_set.h"
#include "resources/command_ids.h"

namespace {

using frametest::ItemOf;
using frametest::RectCount;
using frametest::ViewPicture;

using frametest::WriteShot;

class MainTimeline : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // Shown, so that the timeline's window keeps an update region and paints.
        ShowWindow(frame_, SW_SHOWNOACTIVATE);
        Pump();
        g_Prefs = g_DefaultPrefs;
        MediaPool_GetAppPool();
        project_ = Project_Create();
        ASSERT_NE(nullptr, project_);
        previous_ = App_SetCurrentProject(project_);
    }

    void TearDown() override
    {
        App_SetCurrentProject(previous_);
        Flush();
        Project_Destroy(project_);
        FrameTest::TearDown();
    }

    tTRACK* AddTrack(int type, const wchar_t* name)
    {
        tTRACK* t = nullptr;
        EXPECT_EQ(NK_S_OK, Track_Create(&t, project_, type, -1, name));
        return t;
    }

    // A new audio track of the height with a 4-second event from 1 s playing the file, the whole
    // project in view.
    tEVENT* AddFileEvent(const std::wstring& path, int height, const wchar_t* name, tMEDIA** media)
    {
        tTRACK* track = AddTrack(TRACKTYPE_AUDIO, L"Audio");
        if (!track)
            return nullptr;
        track->nHeight = height;
        EXPECT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&project_->mediaPool, path.c_str(), media, 0, nullptr)));
        tEVENT* event = nullptr;
        EXPECT_EQ(NK_S_OK, Event_Create(&event, project_, track, TRACKTYPE_AUDIO, 10000000, name, 40000000));
        if (!event || !*media)
            return nullptr;
        EXPECT_EQ(NK_S_OK, Event_AddTake(project_, event, *media, nullptr, 0, 1, 1));
        Project_UpdateLength(project_, 1, 0);
        Flush();
        if (View()) {
            TrackView_ZoomBySteps(View(), TV_ZOOM_FULLOUT, 0);
            Flush();
        }
        return event;
    }

    tEVENT* AddEvent(tTRACK* track, int64_t start, int64_t length, const wchar_t* name = nullptr)
    {
        tEVENT* e = nullptr;
        EXPECT_EQ(NK_S_OK, Event_CreateEmpty(&e, project_, track, start, length));
        if (e && name)
            Event_SetName(project_, track, e, name);
        return e;
    }

    static void Flush()
    {
        App_FlushChangesForced();
        Pump();
    }

    // Builds a few tracks of named events with fades, a selection and a time selection.
    void MakeSession()
    {
        tTRACK* voice = AddTrack(TRACKTYPE_AUDIO, L"Voice");
        tTRACK* music = AddTrack(TRACKTYPE_AUDIO, L"Music");
        tTRACK* fx = AddTrack(TRACKTYPE_AUDIO, L"Effects");
        tTRACK* picture = AddTrack(TRACKTYPE_VIDEO, L"Picture");
        tTRACK* titles = AddTrack(TRACKTYPE_VIDEO, L"Titles");
        const int64_t s = 10000000;
        tEVENT* intro = AddEvent(voice, 2 * s, 14 * s, L"Intro take 2");
        AddEvent(voice, 20 * s, 18 * s, L"Interview");
        tEVENT* bed = AddEvent(music, 0, 30 * s, L"Bed");
        AddEvent(music, 26 * s, 30 * s, L"Outro theme");
        AddEvent(fx, 8 * s, 3 * s, L"Door");
        tEVENT* rain = AddEvent(fx, 33 * s, 12 * s, L"Rain");
        AddEvent(picture, 0, 24 * s, L"Opening shot");
        AddEvent(picture, 24 * s, 22 * s, L"Street");
        AddEvent(titles, 3 * s, 6 * s, L"Main title");
        tEVENT* credits = AddEvent(titles, 40 * s, 9 * s, L"Credits");
        Event_SetFlagBits(credits, EVF_MUTE, 1);
        tEVENTFADES f = *bed->pFades;
        f.nFadeIn = 3 * s;
        f.nFadeOut = 4 * s;
        Event_SetFades(bed, &f);
        f = *intro->pFades;
        f.nFadeIn = s;
        Event_SetFades(intro, &f);
        Event_SetFlagBits(rain, EVF_SELECTED, 1);
        Project_UpdateLength(project_, 1, 0);
        Flush();
        TrackView_ZoomBySteps(View(), TV_ZOOM_FULLOUT, 0);   // the whole session in view
        Flush();
    }

    tTRACKVIEW* View() const { return g_MainTrackView; }

    tPROJECT* project_ = nullptr;
    tPROJECT* previous_ = nullptr;
};

TEST_F(MainTimeline, TheTracksWindowHoldsTheMainViewBoundToTheCurrentProject)
{
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    ASSERT_NE(nullptr, view->hwnd);
    EXPECT_EQ(g_MainFrame->timelineWindow, view->hwnd);
    Flush();
    EXPECT_EQ(project_, view->project);
    EXPECT_EQ(24, view->rightMargin);
    EXPECT_EQ(TVT_NORMAL, TrackView_GetTool(view));
    // The timeline is at least the minimum display length.
    EXPECT_GE(TrackView_GetTimeExtent(view), g_Prefs.minProjectDisplayLength);
    // Panes: the headers left of the track area, the ruler above it, the scroll bars below and right.
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    EXPECT_EQ(view->panes[TVP_TRACKLIST]->rect.right, area.left);
    EXPECT_EQ(view->panes[TVP_RULER]->rect.bottom, area.top);
    EXPECT_EQ(view->panes[TVP_HSCROLL]->rect.top, area.bottom);
    EXPECT_EQ(view->panes[TVP_VSCROLL]->rect.left, area.right);
    // Focused, the Tracks window gets its plainly bound keys itself.
    ASSERT_NE(nullptr, g_MainFrame->slots[SLOT_TRACKVIEW]);
    EXPECT_TRUE(g_MainFrame->slots[SLOT_TRACKVIEW]->flags & DIF_OWNKEYS);
}

TEST_F(MainTimeline, RowsStackByHeightAndTheRowLookupFindsThem)
{
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    // No tracks: every y is -2.
    Flush();
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    EXPECT_EQ(-2, TrackView_TrackAtY(view, area.top - 5));
    EXPECT_EQ(-2, TrackView_TrackAtY(view, area.top + 5));
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO, L"A");
    tTRACK* b = AddTrack(TRACKTYPE_AUDIO, L"B");
    tTRACK* c = AddTrack(TRACKTYPE_AUDIO, L"C");
    a->nHeight = 50;
    b->nHeight = 80;
    b->dwFlags |= TRKF_MINIMISED;   // 24 whatever its stored height
    c->nHeight = 40;
    Flush();
    struct { int dy; int track; } cases[] = {
        {-1, -3}, {0, 0}, {49, 0}, {50, 1}, {73, 1}, {74, 2}, {113, 2}, {114, -2},
    };
    for (const auto& k : cases)
        EXPECT_EQ(k.track, TrackView_TrackAtY(view, area.top + k.dy)) << k.dy;
    EXPECT_EQ(-4, TrackView_TrackAtY(view, area.bottom + 1));
    EXPECT_EQ(2, TrackView_TrackAtY(view, area.top + 100));
    // A hidden track takes no height and is never found.
    b->dwFlags |= TRKF_HIDDEN;
    EXPECT_EQ(2, TrackView_TrackAtY(view, area.top + 60));
}

TEST_F(MainTimeline, TheVerticalBarCountsRowsThatFitAndItsZoomChangesTheirHeight)
{
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    tTRACK* tracks[12];
    for (int i = 0; i < 12; ++i) {
        tracks[i] = AddTrack(TRACKTYPE_AUDIO, L"T");
        tracks[i]->nHeight = 50;
    }
    Flush();
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    const int areaHeight = area.bottom - area.top;
    ASSERT_LT(areaHeight, 12 * 50);
    const tTVPANE* vbar = view->panes[TVP_VSCROLL];
    EXPECT_EQ(12 * TV_ROW_UNIT, vbar->verticalExtent);
    // The span is the rows that fit, the last in part.
    EXPECT_EQ((int64_t)TV_ROW_UNIT * areaHeight / 50, view->verticalSpan);
    // Scrolling goes by whole rows, no further than where the last row reaches the bottom.
    TrackView_ScrollBy(view, 0, 100 * TV_ROW_UNIT);
    const int last = 12 - areaHeight / 50;
    EXPECT_EQ(last, view->firstRow);
    EXPECT_EQ(last * TV_ROW_UNIT, view->verticalTop);
    Flush();
    EXPECT_EQ(last, TrackView_TrackAtY(view, area.top));
    TrackView_ScrollBy(view, 0, -100 * TV_ROW_UNIT);
    EXPECT_EQ(0, view->firstRow);
    // Zoom in on the vertical bar: taller rows, fewer of them in view.
    const int64_t span = view->verticalSpan;
    EXPECT_NE(0, TrackView_Zoom(view, 0, -5));
    // Heights go by levels of 4 pixels from 24: 50 is level 6, five levels taller 68.
    EXPECT_EQ(24 + (6 + 5) * 4, tracks[3]->nHeight);
    EXPECT_LT(view->verticalSpan, span);
    EXPECT_NE(0, TrackView_Zoom(view, 0, TV_ZOOM_FULLOUT));
    EXPECT_EQ(24, tracks[0]->nHeight);
    Flush();
    EXPECT_EQ(3, TrackView_TrackAtY(view, area.top + 3 * 24 + 1));
}

TEST_F(MainTimeline, TheDisplayListHoldsRowsAndVisibleEventStretches)
{
    MakeSession();
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    InvalidateRect(view->hwnd, nullptr, FALSE);
    UpdateWindow(view->hwnd);
    tTVDISPLAYLIST* list = view->displayList;
    ASSERT_NE(nullptr, list);
    int tracks = 0, events = 0, selected = 0;
    for (int i = 0; i < list->count; ++i) {
        const tTVDISPLAYITEM& it = list->items[i];
        if (it.flags & TVDI_TRACK)
            ++tracks;
        else if (it.object) {
            ++events;
            if (it.flags & TVDI_SELECTED)
                ++selected;
            EXPECT_GE(it.rect.left, -0x4000);
            EXPECT_LE(it.rect.right, 0x3fff);
        }
    }
    EXPECT_GE(tracks, 4);   // the rows that fit the window
    EXPECT_GE(events, 8);
    EXPECT_GE(selected, 1);
    EXPECT_LE(list->count, list->capacity);
}

TEST_F(MainTimeline, AChangeOfOneTracksEventsRepaintsOnlyItsRow)
{
    MakeSession();
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    UpdateWindow(view->hwnd);
    ValidateRect(view->hwnd, nullptr);
    tNKLIST* tracks = Project_GetTracks(project_);
    tTRACK* second = static_cast<tTRACK**>(tracks->pItems)[1];
    second->dwFlags |= TRKF_CONTENTCHANGED;
    EXPECT_EQ(1, TrackView_OnProjectChangedCounted(0, 0x80));
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(ERROR, GetUpdateRgn(view->hwnd, rgn, FALSE));
    EXPECT_EQ(1, RectCount(rgn));
    RECT box;
    GetRgnBox(rgn, &box);
    const tTRACKROW* row = TrackView_GetTrackRow(view, 1);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(row->top, box.top);
    EXPECT_EQ(row->fullBottom, box.bottom);
    DeleteObject(rgn);
    // A cursor move repaints its columns, not the rows.
    ValidateRect(view->hwnd, nullptr);
    TrackView_PlaceCursor(view, 50000000, 0);
    rgn = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(view->hwnd, rgn, FALSE);
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    HRGN inArea = CreateRectRgnIndirect(&area);
    CombineRgn(inArea, inArea, rgn, RGN_AND);
    GetRgnBox(inArea, &box);
    EXPECT_GT(box.right - box.left, 0);
    EXPECT_LT(box.right - box.left, (area.right - area.left) / 2);
    DeleteObject(inArea);
    DeleteObject(rgn);
}

// A modal job's cover lies over the painted timeline and goes again without asking it to paint:
// the cover paints nothing, so the windows beneath keep showing what they hold.
TEST_F(MainTimeline, ACoverComingAndGoingAsksTheTimelineForNoPaint)
{
    MakeSession();
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    UpdateWindow(frame_);
    ASSERT_FALSE(GetUpdateRect(view->hwnd, nullptr, FALSE));
    MainFrame_BeginModalCover(g_MainFrame);
    ASSERT_NE(nullptr, g_MainFrame->coverWindow);
    EXPECT_FALSE(GetUpdateRect(view->hwnd, nullptr, FALSE)) << "going up";
    MainFrame_EndModalCover(g_MainFrame);
    EXPECT_EQ(nullptr, g_MainFrame->coverWindow);
    EXPECT_FALSE(GetUpdateRect(view->hwnd, nullptr, FALSE)) << "coming down";
}

TEST_F(MainTimeline, AChangeDuringAGestureOrARecordingRepaintsOnlyTheRowsItTouches)
{
    MakeSession();
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    tNKLIST* tracks = Project_GetTracks(project_);
    auto track = [&](int i) { return static_cast<tTRACK**>(tracks->pItems)[i]; };
    auto first = [&](int i) { return Track_Events(track(i))[0]; };
    const uint32_t fadeIn = uint32_t(HITCLASS_FADE) | FADE_IN, gainBand = uint32_t(HITCLASS_FADE) | FADE_GAIN;
    const struct {
        const char*      what;
        int              mode;
        uint32_t         hit;
        int              hitTrack;
        uint32_t         a, p;
        uint32_t         flag;       // the flag the listed tracks get
        std::vector<int> flagged;
        std::vector<int> selected;   // tracks whose first event is selected
        std::vector<int> rows;       // empty: the whole area
    } cases[] = {
        {"recording display update", 0, 0, -1, 0x4, 0x88, TRKF_ARMED, {1, 3}, {}, {1, 3}},
        {"recording update with another change", 0, 0, -1, 0x4, 0x88 | 0x20, TRKF_ARMED, {1, 3}, {}, {}},
        {"fade drag", TAM_MOVING, fadeIn, 2, 0, 0x8, 0, {}, {}, {2}},
        {"fade drag while the view changes", TAM_MOVING, fadeIn, 2, 0x200, 0x8, 0, {}, {}, {}},
        {"gain band of a selected event", TAM_MOVING, gainBand, 2, 0, 0x8, 0, {}, {0, 2}, {0, 2}},
        {"gain band of an unselected event", TAM_MOVING, gainBand, 2, 0, 0x8, 0, {}, {0}, {2}},
        {"trim drag", TVM_MODE_TRIMEND, HIT_RIGHTEDGE, 1, 0, 0x80 | 0x20 | 0x8, TRKF_EDITMARK, {1, 3}, {}, {1, 3}},
        {"move", TAM_MOVING, HIT_BODY, 1, 0, 0x80 | 0x20, TRKF_EDITMARK, {0, 3}, {}, {0, 3}},
        {"move that reshaped fades", TAM_MOVING, HIT_BODY, 1, 0, 0x80 | 0x2, TRKF_EDITMARK, {0, 3}, {}, {}},
        {"idle change of nothing flagged", 0, 0, -1, 0, 0x8, 0, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < tracks->nCount; ++i)
            for (int32_t k = 0; k < Track_GetEventCount(track(i)); ++k)
                Event_SetFlagBits(Track_Events(track(i))[k], EVF_SELECTED, 0);
        for (int i : c.selected)
            Event_SetFlagBits(first(i), EVF_SELECTED, 1);
        Flush();
        TrackView_RefreshEventSelection(view);
        UpdateWindow(view->hwnd);
        for (int i = 0; i < tracks->nCount; ++i)
            track(i)->dwFlags &= ~(uint32_t(TRKF_ARMED) | TRKF_EDITMARK | TRKF_CONTENTCHANGED);
        for (int i : c.flagged)
            track(i)->dwFlags |= c.flag;
        view->mouseMode = c.mode;
        view->hitCode = c.hit;
        tTVHIT& hit = Tools_Of(view)->hit;
        hit = {c.hitTrack, c.hitTrack >= 0 ? track(c.hitTrack) : nullptr, c.hitTrack >= 0 ? 0 : -1,
               c.hitTrack >= 0 ? first(c.hitTrack) : nullptr};
        ValidateRect(view->hwnd, nullptr);
        const int repainted = TrackView_OnProjectChangedCounted(c.a, c.p);
        view->mouseMode = 0;
        hit = {-1, nullptr, -1, nullptr};
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        ASSERT_NE(ERROR, GetUpdateRgn(view->hwnd, rgn, FALSE));
        const RECT& area = view->panes[TVP_TRACKAREA]->rect;
        if (c.rows.empty()) {
            EXPECT_EQ(-1, repainted);
            EXPECT_TRUE(RectInRegion(rgn, &area));
            RECT box;
            GetRgnBox(rgn, &box);
            EXPECT_LE(box.top, area.top);
            EXPECT_GE(box.bottom, area.bottom);
        } else {
            EXPECT_EQ(static_cast<int>(c.rows.size()), repainted);
            EXPECT_EQ(static_cast<int>(c.rows.size()), RectCount(rgn)) << "the rows apart, nothing else";
            for (int i : c.rows) {
                const tTRACKROW* row = TrackView_GetTrackRow(view, i);
                ASSERT_NE(nullptr, row);
                EXPECT_TRUE(PtInRegion(rgn, (area.left + area.right) / 2, (row->top + row->fullBottom) / 2)) << i;
            }
        }
        DeleteObject(rgn);
    }
    for (int i = 0; i < tracks->nCount; ++i)
        track(i)->dwFlags &= ~(uint32_t(TRKF_ARMED) | TRKF_EDITMARK);
}

TEST_F(MainTimeline, ZoomAndScrollKeysMoveTheView)
{
    MakeSession();
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    TrackView_PlaceCursor(view, 150000000, 0);
    const int64_t span = view->visibleSpan;
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_UP, 1);
    EXPECT_LT(view->visibleSpan, span);
    EXPECT_GE(view->cursor, view->leftTime);
    EXPECT_LT(view->cursor, view->leftTime + view->visibleSpan);
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_RIGHT, 1);
    EXPECT_GT(view->cursor, 150000000);
}

TEST_F(MainTimeline, TheVerticalZoomStepDrawsWaveformsTallerOrLower)
{
    MakeSession();
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    ASSERT_EQ(0, view->waveZoomLevel);
    struct Case {
        const char* label;
        int step;
        int changed, level, scale;
    } cases[] = {
        {"lower than the lowest changes nothing", 1, 0, 0, 32768},
        {"one step taller", -1, 1, 1, 24576},
        {"three more", -3, 1, 4, 8192},
        {"no step", 0, 0, 4, 8192},
        {"the tallest", 0x7fffffff, 1, 24, 8},
        {"taller than the tallest changes nothing", -1, 0, 24, 8},
        {"back to the lowest", (int)0x80000000, 1, 0, 32768},
        {"the other lowest step", (int)0x80000001, 0, 0, 32768},
    };
    for (const Case& c : cases) {
        UpdateWindow(view->hwnd);
        ValidateRect(view->hwnd, nullptr);
        EXPECT_EQ(c.changed, TrackList_VerticalZoomStep(view, c.step)) << c.label;
        EXPECT_EQ(c.level, view->waveZoomLevel) << c.label;
        RECT update = {};
        EXPECT_EQ(c.changed != 0, GetUpdateRect(view->hwnd, &update, FALSE) != 0) << c.label;
        UpdateWindow(view->hwnd);
        ASSERT_NE(nullptr, view->displayList);
        EXPECT_EQ(c.scale, view->displayList->amplitudeScale) << c.label;
    }
    // Shift with Up and Down steps the waveforms, not the time.
    const int64_t span = view->visibleSpan;
    TrackView_ZoomStep(view, 1, 1, 0, 0);
    EXPECT_EQ(1, view->waveZoomLevel);
    TrackView_ZoomStep(view, 0, 1, 0, 0);
    EXPECT_EQ(0, view->waveZoomLevel);
    EXPECT_EQ(span, view->visibleSpan);
}

TEST_F(MainTimeline, WhilePlayingTheTimeAboveTheHeadersCountsWithThePlayPosition)
{
    MakeSession();
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    ASSERT_NE(nullptr, view->mainExt);
    g_Prefs.followPlayback = 0;
    TrackView_SetVisibleRange(view, 0, 600000000, TVR_SYSTEM);
    TrackView_PlaceCursor(view, 9000000, 0);
    Flush();
    UpdateWindow(view->hwnd);
    EXPECT_STREQ(L"0:00.900", view->mainExt->topBarText) << "stopped: the cursor";
    auto shown = [&] {
        const int64_t ms = TrackView_GetCursorOrPlayPosition(view) / 10000;
        wchar_t text[64];
        swprintf(text, 64, L"%lld:%02lld.%03lld", (long long)(ms / 60000), (long long)(ms / 1000 % 60),
                 (long long)(ms % 1000));
        return std::wstring(text);
    };
    ASSERT_EQ(NK_S_OK, TrackView_TransportPlay(view, 0));
    ASSERT_TRUE(g_Periodic.fn == Transport_PollPosition);
    UpdateWindow(view->hwnd);
    // Only the position poll runs (nothing is painted): the corner's time follows it.
    ValidateRect(view->hwnd, nullptr);
    const DWORD start = GetTickCount();
    while (view->playPosition <= 12000000 && GetTickCount() - start < 10000) {
        Sleep(10);
        g_Periodic.fn(g_Periodic.data);
    }
    ASSERT_GT(view->playPosition, 12000000);
    EXPECT_EQ(shown(), std::wstring(view->mainExt->topBarText)) << "the play position";
    EXPECT_STRNE(L"0:00.900", view->mainExt->topBarText);
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_SPACE, 1);
    EXPECT_FALSE(Transport_IsPlaying());
    Flush();
    UpdateWindow(view->hwnd);
    EXPECT_STREQ(L"0:00.900", view->mainExt->topBarText) << "stopped again: back at the cursor";
}

TEST_F(MainTimeline, PlaybackMovesThePlayLineFollowsAndStopsWhereAsked)
{
    MakeSession();
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    g_Prefs.followPlayback = 1;
    // A span of a second, so that the play line leaves the page quickly.
    TrackView_SetVisibleRange(view, 0, 10000000, TVR_SYSTEM);
    TrackView_PlaceCursor(view, 9000000, 0);
    const int64_t left = view->leftTime;
    ASSERT_EQ(NK_S_OK, TrackView_TransportPlay(view, 0));
    EXPECT_TRUE(view->state & TVS_PLAYING);
    EXPECT_TRUE(Transport_IsPlaying());
    // The main loop's periodic callback is the transport's position poll while it plays.
    EXPECT_TRUE(g_Periodic.fn == Transport_PollPosition);
    EXPECT_TRUE(PumpPolling([&] { return view->playPosition > 12000000; }, 30000));
    EXPECT_GT(view->leftTime, left);   // followed past the page
    EXPECT_GE(view->playPosition, view->leftTime);
    // Space stops and, by default, returns the cursor to where it was.
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_SPACE, 1);
    EXPECT_FALSE(view->state & TVS_PLAYING);
    EXPECT_FALSE(Transport_IsPlaying());
    EXPECT_EQ(9000000, view->cursor);
    EXPECT_FALSE(g_Periodic.fn == Transport_PollPosition);
    // Enter plays again and stops keeping the position.
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_TRUE(view->state & TVS_PLAYING);
    PumpPolling([&] { return view->playPosition > 10000000; }, 30000);
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_FALSE(view->state & TVS_PLAYING);
    EXPECT_GT(view->cursor, 10000000);
    // The engine's position is where the cursor went.
    EXPECT_NEAR(static_cast<double>(view->cursor), static_cast<double>(Transport_GetPosEx(0)), 400000.0);
}

// The menu's Play, Pause and Loop and the frame's Space reach the transport.
TEST_F(MainTimeline, PlayPauseAndLoopFromTheMenuAndTheFrame)
{
    MakeSession();
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    TrackView_PlaceCursor(view, 2000000, 0);
    TrackView_SetLoopRegion(view, 1000000, 3000000);
    SendMessageW(frame_, WM_COMMAND, ID_TRANSPORT_LOOP_PLAYBACK, 0);
    ASSERT_TRUE(TrackView_IsLoopOn(view));
    SendMessageW(frame_, WM_COMMAND, ID_TRANSPORT_PLAY, 0);
    ASSERT_TRUE(Transport_IsPlaying());
    // Played well past the loop's end, the play line stays inside the loop region.
    int64_t highest = 0, lowest = INT64_MAX, last = view->playPosition;
    int wraps = 0;
    EXPECT_TRUE(PumpPolling([&] {
        highest = view->playPosition > highest ? view->playPosition : highest;
        lowest = view->playPosition < lowest ? view->playPosition : lowest;
        wraps += view->playPosition < last ? 1 : 0;
        last = view->playPosition;
        return wraps >= 3;
    }, 30000)) << "the play line did not come round the loop";
    EXPECT_LE(highest, 4000000 + 600000);
    EXPECT_GE(lowest, 1000000);
    EXPECT_TRUE(Transport_IsPlaying());
    // Pause stops keeping the position; Space (the frame's accelerator command) plays again from it.
    SendMessageW(frame_, WM_COMMAND, ID_TRANSPORT_PAUSE, 0);
    EXPECT_FALSE(Transport_IsPlaying());
    const int64_t paused = view->cursor;
    EXPECT_GE(paused, 1000000);
    EXPECT_LE(paused, 4000000 + 600000);
    SendMessageW(frame_, WM_COMMAND, ID_TRANSPORT_PLAY_TOGGLE, 0);
    EXPECT_TRUE(Transport_IsPlaying());
    SendMessageW(frame_, WM_COMMAND, ID_TRANSPORT_STOP, 0);
    EXPECT_FALSE(Transport_IsPlaying());
    EXPECT_FALSE(view->state & TVS_PLAYING);
    SendMessageW(frame_, WM_COMMAND, ID_TRANSPORT_LOOP_PLAYBACK, 0);
    EXPECT_FALSE(TrackView_IsLoopOn(view));
}

// The timeline's transport keys: Q and Ctrl+Shift+L switch loop playback, Ctrl+R is the record
// command (here without an input to record from, so it reports a recording failure once).
TEST_F(MainTimeline, RecordAndLoopKeysReachTheTransport)
{
    MakeSession();
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    TrackView_SetLoopRegion(view, 1000000, 3000000);
    auto key = [&](int vk, bool ctrl, bool shift) {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_CONTROL] = ctrl ? 0x80 : 0;
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(keys);
        SendMessageW(view->hwnd, WM_KEYDOWN, vk, 1);
        keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
        SetKeyboardState(keys);
        // The loop key's command is posted to the frame.
        Pump();
    };
    struct tCASE {
        int vk;
        bool ctrl, shift;
        bool loopAfter;
    };
    for (const tCASE& c : {tCASE{'Q', false, false, true}, tCASE{'Q', false, false, false},
                           tCASE{'L', true, true, true}, tCASE{'L', true, false, true},
                           tCASE{'Q', true, false, true}, tCASE{'L', true, true, false}}) {
        key(c.vk, c.ctrl, c.shift);
        EXPECT_EQ(c.loopAfter, TrackView_IsLoopOn(view)) << static_cast<char>(c.vk) << c.ctrl << c.shift;
    }
    const int32_t tracks = project_->pTracks ? project_->pTracks->nCount : 0;
    NkRecordPort_CloseAll();
    s_Boxes.clear();
    key('R', true, false);
    ASSERT_EQ(1u, s_Boxes.size()) << "Ctrl+R did not reach the record command";
    EXPECT_EQ(12, s_Boxes[0].context);
    EXPECT_FALSE(Transport_IsRecording());
    EXPECT_EQ(tracks, project_->pTracks ? project_->pTracks->nCount : 0);
    s_Boxes.clear();
    key('R', false, false);
    EXPECT_TRUE(s_Boxes.empty()) << "plain R is not the record key";
}

// Asks for the stream's peaks until they are built (at most 5 s).
bool WaitForPeaks(tMEDIASTREAM* stream)
{
    Stream_StartPeakBuilding(stream);
    for (int i = 0; i < 3000 && !stream->audio.pPeaks; ++i) {
        Sleep(10);
        Stream_StartPeakBuilding(stream);
    }
    return stream->audio.pPeaks != nullptr;
}

// The display item of an event in the view's last list, or null.

// A 16-bit stereo WAV of the frames the function gives (left, right).
template <class F> void WriteStereoWav(const std::wstring& path, int rate, int frames, F sample)
{
    std::vector<uint8_t> bytes;
    auto put16 = [&](uint16_t v) { bytes.push_back(v & 0xff); bytes.push_back(v >> 8); };
    auto put32 = [&](uint32_t v) { put16(v & 0xffff); put16(v >> 16); };
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    put32(36 + frames * 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);
    put16(2);
    put32(rate);
    put32(rate * 4);
    put16(4);
    put16(16);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put32(frames * 4);
    for (int i = 0; i < frames; ++i) {
        const auto [left, right] = sample(i);
        put16((uint16_t)left);
        put16((uint16_t)right);
    }
    fixtures::WriteBytes(path, bytes);
}

// A stereo file of a swelling tone, so that waveforms in the picture look like sound.
void WriteToneWav(const std::wstring& path, int seconds)
{
    const int rate = 11025;
    uint32_t noise = 12345;
    WriteStereoWav(path, rate, rate * seconds, [&](int i) {
        const double t = (double)i / rate;
        const double swell = 0.15 + 0.85 * fabs(sin(t * 1.3)) * (0.6 + 0.4 * sin(t * 0.37));
        noise = noise * 1103515245u + 12345u;
        const double n = ((noise >> 16) & 0x7fff) / 32768.0 - 0.5;
        const double v = swell * (0.7 * sin(t * 2 * 3.14159265 * 180) + 0.3 * n);
        return std::pair<int16_t, int16_t>((int16_t)(v * 30000), (int16_t)(v * 26000 * (0.8 + 0.2 * cos(t))));
    });
}

TEST_F(MainTimeline, PaintsASessionAndLeavesAPicture)
{
    MakeSession();
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    // The audio events play a tone: their bodies show its waveform.
    fixtures::TempDir dir;
    WriteToneWav(dir.Path(L"tone.wav"), 60);
    tMEDIA* media = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&project_->mediaPool, dir.Path(L"tone.wav").c_str(), &media, 0,
                                                  nullptr)));
    tNKLIST* tracks = Project_GetTracks(project_);
    for (int i = 0; i < tracks->nCount; ++i) {
        tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[i];
        if (track->nType != TRACKTYPE_AUDIO)
            continue;
        for (int k = 0; k < Track_GetEventCount(track); ++k)
            EXPECT_EQ(NK_S_OK, Event_AddTake(project_, Track_GetEvent(track, k), media, nullptr, 0, 1, 1));
        Project_OrChanges(project_, 0x8 | 0x10000);
    }
    Flush();
    tMEDIASTREAM* stream = Media_FindStream(media, MEDIASTREAM_AUDIO);
    ASSERT_NE(nullptr, stream);
    ASSERT_TRUE(WaitForPeaks(stream));
    Flush();
    // Laid out at a picture's size for the paint, and back afterwards.
    const int oldWidth = view->clientWidth, oldHeight = view->clientHeight;
    TrackView_Layout(view, 1100, 330);
    RECT client = {0, 0, 1100, 330};
    TrackView_SetSelectionEx(view, 280000000, 60000000, 0);
    HDC screen = GetDC(view->hwnd);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ old = SelectObject(mem, bitmap);
    PatBlt(mem, 0, 0, client.right, client.bottom, WHITENESS);
    TrackView_Paint(view, mem, &client, 0);
    // The event body of "Bed" on the second row is white, its row below the event grey.
    const tTRACKROW* row = TrackView_GetTrackRow(view, 1);
    ASSERT_NE(nullptr, row);
    const int x = TrackView_TimeToX(view, 150000000);
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(mem, x, row->top + 20) & 0xffffff);
    EXPECT_NE(RGB(255, 255, 255), GetPixel(mem, x, row->top) & 0xffffff);
    SelectObject(mem, old);
    WriteShot(mem, bitmap, client.right, client.bottom, "TOVIN_TIMELINE_SHOT");
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(view->hwnd, screen);
    TrackView_Layout(view, oldWidth, oldHeight);
}


TEST_F(MainTimeline, AudioEventsShowTheirWaveformOnceThePeaksAreBuilt)
{
    fixtures::TempDir dir;
    fixtures::WavSpec spec;
    spec.frames = 44100 * 4;
    fixtures::WriteWav(dir.Path(L"ramp.wav"), spec);
    tMEDIA* media = nullptr;
    tEVENT* event = AddFileEvent(dir.Path(L"ramp.wav"), 80, L"ramp", &media);
    ASSERT_NE(nullptr, event);
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    tMEDIASTREAM* stream = Media_FindStream(media, MEDIASTREAM_AUDIO);
    ASSERT_NE(nullptr, stream);

    ViewPicture picture(view);
    picture.Paint();   // asks for the peaks: the body shows that they are being built
    EXPECT_TRUE(stream->audio.pPeaks || stream->audio.pPeakJob);
    for (int i = 0; i < 3000 && stream->audio.pPeakJob; ++i) {
        Sleep(10);
        Stream_StartPeakBuilding(stream);
    }
    ASSERT_NE(nullptr, stream->audio.pPeaks);
    Flush();
    picture.Paint();
    const tTVDISPLAYITEM* item = ItemOf(view, event);
    ASSERT_NE(nullptr, item);
    const RECT r = item->rect;
    const int h = r.bottom - r.top, x = (r.left + r.right) / 2;
    const COLORREF white = RGB(255, 255, 255);
    // Stereo: two bands split by a black line; the ramp's peaks fill each band with the event's colour.
    EXPECT_EQ(RGB(0, 0, 0), picture.At(x, r.top + (h - 1) / 2));
    const COLORREF wave = picture.At(x, r.top + (h - 1) / 4 - 6);
    EXPECT_NE(white, wave);
    EXPECT_EQ(wave, picture.At(x, r.top + (h - 1) / 2 + 1 + (h - 1) / 4 + 6));

    EXPECT_EQ(wave, picture.At(x, r.top + (h - 1) / 4));
    // Far quieter than a sample step: a flat line at the centres, the body white around it.
    Event_EditFades(event)->fGain = 1e-5f;
    picture.Paint();
    EXPECT_EQ(white, picture.At(x, r.top + (h - 1) / 4 - 6));
    EXPECT_EQ(white, picture.At(x, r.top + (h - 1) / 4 - 1));
    EXPECT_EQ(wave, picture.At(x, r.top + (h - 1) / 4));
    Event_EditFades(event)->fGain = 1.0f;

    // Zoomed in until a sample spans columns: a line through the samples, the body white between.
    TrackView_SetVisibleRange(view, 10000000, (int64_t)view->timeWidth * 10000000 / 44100 / 4, TVR_SYSTEM);
    Flush();
    picture.Paint();
    item = ItemOf(view, event);
    ASSERT_NE(nullptr, item);
    int coloured = 0, blank = 0;
    for (int y = item->rect.top; y < item->rect.top + (h - 1) / 2; ++y) {
        const COLORREF c = picture.At(x, y);
        coloured += c == wave;
        blank += c == white;
    }
    EXPECT_GT(coloured, 0);
    EXPECT_GT(blank, coloured);
}

// A stereo file whose left channel is loud and whose right channel is silent.
void WriteLeftOnlyWav(const std::wstring& path, int seconds)
{
    WriteStereoWav(path, 11025, 11025 * seconds,
                   [](int i) { return std::pair<int16_t, int16_t>((int16_t)(i & 1 ? 24000 : -24000), 0); });
}

TEST_F(MainTimeline, TheEventsChannelMappingShapesItsWaveform)
{
    fixtures::TempDir dir;
    WriteLeftOnlyWav(dir.Path(L"left.wav"), 4);
    tMEDIA* media = nullptr;
    tEVENT* event = AddFileEvent(dir.Path(L"left.wav"), 81, L"left", &media);
    ASSERT_NE(nullptr, event);
    ASSERT_NE(nullptr, event->props.pAudio);
    EXPECT_EQ(1000, event->props.pAudio->nChannelMode);
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    tMEDIASTREAM* stream = Media_FindStream(media, MEDIASTREAM_AUDIO);
    ASSERT_NE(nullptr, stream);
    ASSERT_TRUE(WaitForPeaks(stream));
    ViewPicture picture(view);
    picture.Paint();
    const tTVDISPLAYITEM* item = ItemOf(view, event);
    ASSERT_NE(nullptr, item);
    const RECT r = item->rect;
    const int x = (r.left + r.right) / 2, middle = r.top + (r.bottom - r.top - 1) / 2;
    auto isWave = [](COLORREF c) { return c != RGB(255, 255, 255) && c != RGB(128, 128, 128) && c != 0; };
    struct {
        int32_t mode;
        const char* what;
        bool twoBands;
        int upper, lower;   // wave rows above and below the middle: 0 a silent line, 1 some, 2 the loud channel's
    } cases[] = {
        {1000, "as recorded", true, 2, 0},     {1001, "right only", false, 0, 0},
        {1002, "left only", false, 2, 2},      {1003, "left silenced", true, 0, 0},
        {1004, "right silenced", true, 2, 0},  {1005, "mixed to mono", false, 1, 1},
        {1006, "swapped", true, 0, 2},         {977, "unknown mode", true, 2, 0},
    };
    int loud = 0;
    for (const auto& c : cases) {
        Event_EditAudioProps(event)->nChannelMode = c.mode;
        picture.Paint();
        int above = 0, below = 0;
        for (int y = r.top; y < middle; ++y)
            above += isWave(picture.At(x, y));
        for (int y = middle + 1; y < r.bottom; ++y)
            below += isWave(picture.At(x, y));
        if (c.mode == 1000)
            loud = above;
        EXPECT_EQ(c.twoBands, picture.At(x, middle) == RGB(0, 0, 0)) << c.what;
        for (int side = 0; side < 2; ++side) {
            const int want = side ? c.lower : c.upper, got = side ? below : above;
            if (want == 0)
                EXPECT_LE(got, 1) << c.what << (side ? " lower" : " upper");
            else if (want == 2 && c.twoBands)
                EXPECT_EQ(loud, got) << c.what << (side ? " lower" : " upper");
            else
                EXPECT_GT(got, 1) << c.what << (side ? " lower" : " upper");
        }
    }
    // Mixed to mono the loud channel is halved: fewer rows than the left channel alone fills.
    auto rowsFilled = [&](int32_t mode) {
        Event_EditAudioProps(event)->nChannelMode = mode;
        picture.Paint();
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            n += isWave(picture.At(x, y));
        return n;
    };
    EXPECT_LT(rowsFilled(1005), rowsFilled(1002) * 3 / 4);
    Event_EditAudioProps(event)->nChannelMode = 1000;
}

TEST_F(MainTimeline, MutedRowsDarkenAndEnvelopesAndSnapOffsetsShow)
{
    tTRACK* plain = AddTrack(TRACKTYPE_AUDIO, L"Plain");
    tTRACK* muted = AddTrack(TRACKTYPE_AUDIO, L"Muted");
    tTRACK* automated = AddTrack(TRACKTYPE_AUDIO, L"Automated");
    for (tTRACK* t : {plain, muted, automated})
        t->nHeight = 60;
    muted->dwFlags |= TRKF_MUTE;
    const int64_t s = 1000000;   // tenths of a second
    tEVENT* e = AddEvent(plain, 10 * s, 40 * s, L"Snap");
    e->nSnapOffset = 15 * s;
    {
        CProjectLock hold(project_, 1);
        // Volume at unity (the middle) until 3 s, then mute from 6 s on.
        const tNKENVELOPE_PT volume[2] = {{0, 1.0f, 0, {}, 0, 0}, {30 * s, 1.0f, 0, {}, 0, 0}};
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&automated->envelopes, 0, ENVSET_SPAN_TRACK, 0.0f, 2.0f, 1.0f,
                                                      ENVKIND_VOLUME, 2, volume));
        const tNKENVELOPE_PT mute[2] = {{0, 1.0f, 0, {}, 0, 0}, {60 * s, 0.0f, 0, {}, 0, 0}};
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&automated->envelopes, 0, ENVSET_SPAN_TRACK, 0.0f, 1.0f, 1.0f,
                                                      ENVKIND_MUTE, 2, mute));
    }
    Project_UpdateLength(project_, 1, 0);
    Flush();
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    const int oldWidth = view->clientWidth, oldHeight = view->clientHeight;
    TrackView_Layout(view, 900, 400);
    TrackView_SetVisibleRange(view, 0, 90 * s, TVR_SYSTEM);
    TrackView_SetSelectionEx(view, 0, 0, 0);
    ViewPicture picture(view);
    picture.Paint();
    const tTRACKROW* rows[3] = {TrackView_GetTrackRow(view, 0), TrackView_GetTrackRow(view, 1),
                                TrackView_GetTrackRow(view, 2)};
    ASSERT_TRUE(rows[0] && rows[1] && rows[2]);
    auto brightness = [](COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); };
    const int empty = TrackView_TimeToX(view, 55 * s);
    const COLORREF open = picture.At(empty, rows[0]->top + 30);
    // The muted row is darker than the open one; the automated row only from its mute point on.
    EXPECT_LT(brightness(picture.At(empty, rows[1]->top + 30)), brightness(open));
    EXPECT_EQ(open, picture.At(empty, rows[2]->top + 30));
    EXPECT_LT(brightness(picture.At(TrackView_TimeToX(view, 75 * s), rows[2]->top + 45)), brightness(open));
    // The volume envelope at unity runs along the middle of the row, in the volume colour.
    const int x = TrackView_TimeToX(view, 20 * s);
    auto lineIn = [&](COLORREF colour) {
        bool found = false;
        for (int y = rows[2]->top + 25; y < rows[2]->top + 35; ++y)
            found = found || picture.At(x, y) == colour;
        return found;
    };
    const COLORREF volume = EnvelopeColors_Get(EnvelopeKind_ColourIndex(ENVKIND_VOLUME), 0);
    EXPECT_TRUE(lineIn(volume));
    // The headers light the mute box of the muted track only.
    auto muteBox = [&](int i) {
        const RECT b = TrackList_GetControlRect(view, static_cast<tTRACK**>(Project_GetTracks(view->project)->pItems)[i], TLH_MUTE);
        return POINT{b.left + 3, b.top + 3};
    };
    EXPECT_EQ(RGB(255, 200, 0), picture.At(muteBox(1).x, muteBox(1).y));
    EXPECT_NE(RGB(255, 200, 0), picture.At(muteBox(0).x, muteBox(0).y));
    // The snap offset's dotted line crosses the event's body.
    const int snapX = TrackView_TimeToX(view, 25 * s);
    int dark = 0;
    for (int y = rows[0]->top + 8; y < rows[0]->top + 40; ++y)
        dark += brightness(picture.At(snapX, y)) < 400;
    EXPECT_GE(dark, 10);
    // With the automation off the envelopes show dimmed and only the static mute darkens.
    ASSERT_NE(nullptr, automated->pParamSet);
    automated->pParamSet->SetAutomationState(AUTOSTATE_OFF);
    picture.Paint();
    EXPECT_FALSE(lineIn(volume));
    EXPECT_TRUE(lineIn(EnvelopeColors_Get(EnvelopeKind_ColourIndex(ENVKIND_VOLUME), 1)));
    EXPECT_EQ(open, picture.At(TrackView_TimeToX(view, 75 * s), rows[2]->top + 45));
    automated->dwFlags |= TRKF_MUTE;
    picture.Paint();
    EXPECT_LT(brightness(picture.At(TrackView_TimeToX(view, 15 * s), rows[2]->top + 45)), brightness(open));
    TrackView_Layout(view, oldWidth, oldHeight);
}

TEST_F(MainTimeline, HeaderBoxesToggleMuteSoloAndArmAndAClickSelectsTheTrack)
{
    tTRACK* first = AddTrack(TRACKTYPE_AUDIO, L"First");
    tTRACK* second = AddTrack(TRACKTYPE_AUDIO, L"Second");
    tTRACK* picture = AddTrack(TRACKTYPE_VIDEO, L"Picture");
    for (tTRACK* t : {first, second, picture})
        t->nHeight = 60;
    Flush();
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    const RECT list = view->panes[TVP_TRACKLIST]->rect;
    (void)list;
    // A click at the middle of a header control (the row's body for TLH_ROW).
    auto click = [&](tTRACK* t, uint32_t code, WPARAM keys = 0) {
        TrackList_LayoutHeaders(view);
        const tTRACKROW* row = TrackView_GetTrackRow(view, t->nListIndex);
        ASSERT_NE(nullptr, row);
        RECT r = TrackList_GetControlRect(view, t, code);
        if (code == TLH_ROW) {
            const RECT n = TrackList_GetControlRect(view, t, TLH_NUMBER);
            r = {n.left, n.bottom + 2, n.right, n.bottom + 4};
        }
        ASSERT_LT(r.left, r.right) << "the control is shown";
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        POINT s = {x, y};
        ClientToScreen(view->hwnd, &s);
        SendMessageW(view->hwnd, WM_NCHITTEST, 0, MAKELPARAM(s.x, s.y));
        SendMessageW(view->hwnd, WM_LBUTTONDOWN, keys | MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageW(view->hwnd, WM_LBUTTONUP, keys, MAKELPARAM(x, y));
        Flush();
    };
    const uint32_t mute = TLH_MUTE, solo = TLH_SOLO, arm = TLH_ARM;
    click(first, mute);
    EXPECT_TRUE(first->dwFlags & TRKF_MUTE);
    EXPECT_TRUE(first->dwFlags & TRKF_EFFECTIVEMUTE);
    click(first, mute);
    EXPECT_FALSE(first->dwFlags & TRKF_MUTE);
    // Solo on the second silences the others.
    click(second, solo);
    EXPECT_TRUE(second->dwFlags & TRKF_SOLO);
    EXPECT_TRUE(first->dwFlags & TRKF_EFFECTIVEMUTE);
    EXPECT_FALSE(second->dwFlags & TRKF_EFFECTIVEMUTE);
    click(second, solo);
    EXPECT_FALSE(first->dwFlags & TRKF_EFFECTIVEMUTE);
    // A video header has no arm box; a click on its body selects the track.
    EXPECT_EQ(0, TrackList_GetControlRect(view, picture, TLH_ARM).right);
    click(picture, TLH_ROW);
    EXPECT_FALSE(picture->dwFlags & TRKF_ARMED);
    EXPECT_TRUE(picture->dwFlags & TRKF_SELECTED);
    // A click on the name selects that track alone; Ctrl adds another and takes it off again.
    click(first, TLH_NUMBER);
    EXPECT_TRUE(first->dwFlags & TRKF_SELECTED);
    EXPECT_FALSE(picture->dwFlags & TRKF_SELECTED);
    click(second, TLH_NUMBER, MK_CONTROL);
    EXPECT_TRUE(first->dwFlags & TRKF_SELECTED);
    EXPECT_TRUE(second->dwFlags & TRKF_SELECTED);
    click(second, TLH_NUMBER, MK_CONTROL);
    EXPECT_FALSE(second->dwFlags & TRKF_SELECTED);
    EXPECT_EQ(second->nListIndex, view->mainExt->focusTrack) << "the focus follows the click";
    EXPECT_EQ(second->nListIndex, TrackList_GetFocusTrack(view)) << "commands see the focused track";
    if (view == g_MainTrackView) {
        EXPECT_EQ(second, App_GetFocusTrack());
    }
    // The arm box arms through the recorder (a record file), and again disarms.
    if (Recorder_Get()) {
        click(first, arm);
        EXPECT_TRUE(first->dwFlags & TRKF_ARMED);
        EXPECT_TRUE(Recorder_IsArmed(first));
        click(first, arm);
        EXPECT_FALSE(first->dwFlags & TRKF_ARMED);
        EXPECT_FALSE(Recorder_IsArmed(first));
    }
    EXPECT_EQ(nullptr, GetCapture());
}

TEST_F(MainTimeline, MarkersAndRegionsDrawLinesAcrossTheTracksAndFeedTheSnapList)
{
    tTRACK* track = AddTrack(TRACKTYPE_AUDIO, L"Audio");
    track->nHeight = 60;
    const int64_t s = 10000000;
    auto add = [&](tNKLIST* list, int64_t position, int64_t length) {
        void* block = nullptr;
        ASSERT_EQ(NK_S_OK, NkList_AllocItem(list, sizeof(_nkmarker), &block));
        NkList_InsertList(list, -1, nullptr, -1);
        static_cast<_nkmarker*>(block)->nPosition = position;
        static_cast<_nkmarker*>(block)->nLength = length;
        static_cast<_nkmarker*>(block)->wFlags = length > 0 ? 1 : 0;
    };
    add(Project_GetMarkers(project_), 5 * s, 0);
    add(Project_GetRegions(project_), 8 * s, 2 * s);
    Project_OrChanges(project_, 0x100);
    Flush();
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    ASSERT_EQ(3, view->markerCount);
    EXPECT_EQ(5 * s, view->markerTimes[0]);
    EXPECT_EQ(8 * s, view->markerTimes[1]);
    EXPECT_EQ(10 * s, view->markerTimes[2]);
    const int oldWidth = view->clientWidth, oldHeight = view->clientHeight;
    TrackView_Layout(view, 900, 300);
    TrackView_SetVisibleRange(view, 0, 20 * s, TVR_SYSTEM);
    TrackView_SetSelectionEx(view, s, 0, 0);   // the cursor's line away from the markers'
    ViewPicture picture(view);
    const tTRACKROW* row = TrackView_GetTrackRow(view, 0);
    ASSERT_NE(nullptr, row);
    const int y = row->top + 30;
    struct {
        const char* what;
        bool snapping, always, lines;
    } cases[] = {
        {"snapping to markers", true, false, true},
        {"always shown", false, true, true},
        {"neither", false, false, false},
    };
    for (const auto& c : cases) {
        g_Prefs.enableSnapping = c.snapping;
        g_Prefs.snapToMarkers = 1;
        g_Prefs.alwaysDrawMarkerLines = c.always;
        picture.Paint();
        auto lineAt = [&](int64_t t, COLORREF colour) {
            // A dotted line shows on every other row: either of two.
            const int x = TrackView_TimeToX(view, t);
            return picture.At(x, y) == colour || picture.At(x, y + 1) == colour;
        };
        EXPECT_EQ(c.lines, lineAt(5 * s, NkGetUIColor(130))) << c.what;
        EXPECT_EQ(c.lines, lineAt(8 * s, NkGetUIColor(131))) << c.what;
        EXPECT_EQ(c.lines, lineAt(10 * s, NkGetUIColor(131))) << c.what;
        EXPECT_FALSE(lineAt(6 * s, NkGetUIColor(130))) << c.what;
    }
    TrackView_Layout(view, oldWidth, oldHeight);
}

TEST_F(MainTimeline, RecordingGrowsTheTimelineASpanAheadOfTheProjectsEnd)
{
    const int64_t s = 10000000;
    tTRACK* track = AddTrack(TRACKTYPE_AUDIO, L"Take");
    AddEvent(track, 0, 70 * s, L"Recording");
    Project_UpdateLength(project_, 1, 0);
    Flush();
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    ASSERT_LT(TrackView_GetTimelineLength(view), 90 * s);
    TrackView_SetVisibleRange(view, 0, 30 * s, TVR_SYSTEM);
    ASSERT_EQ(30 * s, view->visibleSpan);
    TrackView_OnProjectChangedCounted(0x4, 0x200000);
    EXPECT_EQ(90 * s, TrackView_GetTimelineLength(view));
    EXPECT_GE(TrackView_GetTimeExtent(view), 90 * s);
    // Without the recording bit the length stays.
    TrackView_OnProjectChangedCounted(0, 0x200000);
    EXPECT_EQ(90 * s, TrackView_GetTimelineLength(view));
}

TEST_F(MainTimeline, AStripPaintsTheSamePixelsAsTheWholeView)
{
    MakeSession();
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    const int oldWidth = view->clientWidth, oldHeight = view->clientHeight;
    TrackView_Layout(view, 900, 360);
    TrackView_SetVisibleRange(view, 150000000, 250000000, TVR_SYSTEM);
    TrackView_SetSelectionEx(view, 280000000, 60000000, 0);
    ViewPicture whole(view), strips(view);
    whole.Paint();
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    // Strips at the area's edges and across event edges, cut marks and the selection.
    for (int left : {(int)area.left, (int)area.left + 57, 333, 500, (int)area.right - 60}) {
        const RECT strip = {left, 0, left + 60 < area.right ? left + 60 : area.right, view->clientHeight};
        PatBlt(strips.dc(), 0, 0, view->clientWidth, view->clientHeight, WHITENESS);
        TrackView_Paint(view, strips.dc(), &strip, 0);
        int differ = 0;
        for (int y = area.top; y < area.bottom; y += 2)
            for (int x = strip.left; x < strip.right; ++x)
                differ += whole.At(x, y) != strips.At(x, y);
        EXPECT_EQ(0, differ) << "strip at " << left;
    }
    TrackView_Layout(view, oldWidth, oldHeight);
}

TEST_F(MainTimeline, ProjectsAtTheEdgesPaintWithoutACrash)
{
    const int kMany = 20000;
    tTRACK* many = AddTrack(TRACKTYPE_AUDIO, L"Many");
    tTRACK* edges = AddTrack(TRACKTYPE_AUDIO, L"Edges");
    tTRACK* flat = AddTrack(TRACKTYPE_VIDEO, L"Flat");
    tTRACK* video = AddTrack(TRACKTYPE_VIDEO, L"Layers");
    for (int i = 0; i < kMany; ++i)
        AddEvent(many, (int64_t)i * 1000, 700);
    AddEvent(edges, 5000, 0);                                  // zero length
    AddEvent(edges, ((int64_t)1 << 61) - 20000000, 10000000);  // at the end of time
    AddEvent(flat, 0, 100000000);
    flat->nHeight = 0;                                          // a row of height 0
    video->dwFlags |= TRKF_LAYERSEXPANDED;
    AddEvent(video, 0, 30000000);
    AddEvent(video, 20000000, 30000000);                       // overlap: a transition segment
    AddEvent(video, 50000000, 10000000);                       // abrupt cut
    Project_UpdateLength(project_, 1, 0);
    Flush();
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    for (int64_t span : {(int64_t)0, (int64_t)30000000, (int64_t)1 << 61}) {
        TrackView_SetVisibleRange(view, 0, span, TVR_SYSTEM);
        InvalidateRect(view->hwnd, nullptr, FALSE);
        UpdateWindow(view->hwnd);
        ASSERT_NE(nullptr, view->displayList);
        EXPECT_LE(view->displayList->count, view->displayList->capacity);
    }
    TrackView_SetVisibleRange(view, ((int64_t)1 << 62) - 30000000, 30000000, TVR_SYSTEM);
    InvalidateRect(view->hwnd, nullptr, FALSE);
    UpdateWindow(view->hwnd);
    EXPECT_TRUE(IsWindow(view->hwnd));
}

TEST_F(MainTimeline, TheVideoCapacityCoversFourItemsASegment)
{
    tTRACK* video = AddTrack(TRACKTYPE_VIDEO, L"Layers");
    video->dwFlags |= TRKF_LAYERSEXPANDED;
    video->nHeight = 120;
    // Crossfades one after another: every segment yields several items.
    for (int i = 0; i < 40; ++i)
        AddEvent(video, (int64_t)i * 2000000, 3000000);
    Project_UpdateLength(project_, 1, 0);
    Flush();
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    TrackView_SetVisibleRange(view, 0, 90000000, TVR_SYSTEM);
    InvalidateRect(view->hwnd, nullptr, FALSE);
    UpdateWindow(view->hwnd);
    tTVDISPLAYLIST* list = view->displayList;
    ASSERT_NE(nullptr, list);
    EXPECT_GE(list->capacity, 4 * Track_GetSegmentCount(video));
    EXPECT_LE(list->count, list->capacity);
}

} // namespace

namespace {

// The routing as while recording: the transport cannot be driven.
class RecordingRouting {
public:
    RecordingRouting() : saved_(*BusModel_GetEngineHooks())
    {
        tBUSENGINEHOOKS hooks = saved_;
        hooks.pfnIsRecording = [] { return true; };
        BusModel_SetEngineHooks(&hooks);
    }
    ~RecordingRouting() { BusModel_SetEngineHooks(&saved_); }

private:
    tBUSENGINEHOOKS saved_;
};

// The rate slider: the strip under the headers (and the bus rows' headers), the slider right of
// its label.
RECT RateSlider(const tTRACKVIEW* view)
{
    const tTVPANE* list = view->panes[TVP_TRACKLIST];
    const tTVPANE* bus = view->panes[TVP_BUSROWS];
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    const int top = bus && bus->height > 0 && bus->rect.bottom > area.bottom ? bus->rect.bottom : area.bottom;
    return {list->rect.left + 78, top + 2, list->rect.right - 6, list->rect.top + list->height - 2};
}

// The pixels of the rate slider's groove in the highlight and in the disabled shade.
std::pair<int, int> RateSliderShades(tTRACKVIEW* view)
{
    const RECT r = RateSlider(view);
    ViewPicture picture(view);
    picture.Paint();
    const COLORREF lit = GetSysColor(COLOR_HIGHLIGHT) & 0xffffff, off = GetSysColor(COLOR_BTNSHADOW) & 0xffffff;
    int litCount = 0, offCount = 0;
    for (int x = r.left; x < r.right; ++x) {
        const COLORREF c = picture.At(x, (r.top + r.bottom) / 2);
        litCount += c == lit;
        offCount += c == off;
    }
    return {litCount, offCount};
}

} // namespace

// The rate slider under the headers shows the playback rate and stores it as the shuttle rate, but
// not while a shuttle playback shows its own; while the transport cannot be driven (recording) the
// rate area shows itself disabled, keeps what it showed and takes no press.
TEST_F(MainTimeline, TheRateSliderShowsTheRateAndIsDisabledWhileTheTransportCannotBeDriven)
{
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    ASSERT_NE(nullptr, view->mainExt);
    Flush();
    struct tSTEP {
        const char* what;
        bool recording, shuttle;
        double rate, shown, stored;
        bool off;
    };
    const tSTEP steps[] = {
        {"a rate", false, false, 2.0, 2.0, 2.0, false},
        {"a shuttle shows its own", false, true, -1.5, -1.5, 2.0, false},
        {"recording", true, false, 3.0, -1.5, 3.0, true},
        {"stopped again", false, false, 1.0, 1.0, 1.0, false},
    };
    for (const tSTEP& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.shuttle)
            view->state |= TVS_PLAYAUX;
        else
            view->state &= ~TVS_PLAYAUX;
        if (s.shuttle)
            view->mainExt->shuttleRate = 2.0;
        {
            std::unique_ptr<RecordingRouting> recording(s.recording ? new RecordingRouting : nullptr);
            TrackList_SetRateDisplay(view, s.rate);
        }
        EXPECT_DOUBLE_EQ(s.shown, TrackList_GetShownRate());
        EXPECT_DOUBLE_EQ(s.stored, view->mainExt->shuttleRate);
        EXPECT_EQ(s.off, (view->mainExt->flags & TVX_NORATEDISPLAY) != 0);
    }
    view->state &= ~TVS_PLAYAUX;

    // The picture: the groove filled in the highlight, then in the disabled shade.
    TrackList_SetRateDisplay(view, 2.0);
    const std::pair<int, int> enabled = RateSliderShades(view);
    EXPECT_GT(enabled.first, 3);
    {
        RecordingRouting recording;
        TrackList_SetRateDisplay(view, 2.0);
        const std::pair<int, int> disabled = RateSliderShades(view);
        EXPECT_EQ(0, disabled.first);
        EXPECT_GT(disabled.second, 3);
        // A press on the slider neither captures the pointer nor starts the transport.
        const RECT slider = RateSlider(view);
        ASSERT_GT(slider.bottom - slider.top, 4);
        const int x = slider.right - 10, y = (slider.top + slider.bottom) / 2;
        SendMessageW(view->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageW(view->hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x - 30, y));
        EXPECT_NE(view->hwnd, GetCapture());
        EXPECT_FALSE(Transport_IsPlaying());
        SendMessageW(view->hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x - 30, y));
    }
    TrackList_SetRateDisplay(view, 0.0);
    EXPECT_FALSE(view->mainExt->flags & TVX_NORATEDISPLAY);

    // Entering the playback display shows the transport's rate; leaving it ends a shuttle, shows 0
    // and puts the cursor where the view asked for it after playback.
    ASSERT_NE(nullptr, view->transport->displayChanged);
    view->transport->displayChanged(view, 1);
    EXPECT_DOUBLE_EQ(Transport_GetPlayRate(), TrackList_GetShownRate());
    view->state |= TVS_PLAYAUX;
    view->afterPlayCursor = 30000000;
    view->transport->displayChanged(view, 0);
    EXPECT_FALSE(view->state & TVS_PLAYAUX);
    EXPECT_DOUBLE_EQ(0.0, TrackList_GetShownRate());
    EXPECT_EQ(30000000, view->cursor);
    EXPECT_EQ(-1, view->afterPlayCursor);
}

// A project without tracks shows the logo mark across the grey track area; with a track the area
// below its row is plain grey.
TEST_F(MainTimeline, AProjectWithoutTracksShowsTheLogoMark)
{
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    Flush();
    auto greyBelow = [&](int top) {
        ViewPicture picture(view);
        picture.Paint();
        const RECT& area = view->panes[TVP_TRACKAREA]->rect;
        int n = 0;
        for (int y = top; y < area.bottom; y += 2)
            for (int x = area.left; x < area.right; x += 2)
                n += picture.At(x, y) == RGB(0x80, 0x80, 0x80);
        return n;
    };
    ASSERT_GE(view->panes[TVP_TRACKAREA]->rect.bottom - view->panes[TVP_TRACKAREA]->rect.top, 32);
    EXPECT_GT(greyBelow(view->panes[TVP_TRACKAREA]->rect.top), 20);
    tTRACK* track = AddTrack(TRACKTYPE_AUDIO, L"Voice");
    track->nHeight = 40;
    Flush();
    const tTRACKROW* row = TrackView_GetTrackRow(view, 0);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(0, greyBelow(row->fullBottom + 1));
}

// When the Tracks window goes away, the first event of the video bus row gives up what its display
// holds.
TEST_F(MainTimeline, ClosingTheTracksWindowReleasesTheVideoBusRowsDisplay)
{
    Flush();
    ASSERT_NE(nullptr, View());
    ASSERT_EQ(project_, View()->project);
    tTRACK* ruler = Project_GetVideoRulerTrack(project_);
    ASSERT_NE(nullptr, ruler);
    tEVENT* event = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&event, project_, ruler, 0, 10000000));
    ASSERT_NE(nullptr, Event_GetViewDisplay(event));
    const tEVENTDISPLAY* display = event->pDisplay ? event->pDisplay : &event->display;
    ASSERT_NE(nullptr, display->pfnRelease);
    DestroyWindow(g_hFrame);
    Pump();
    EXPECT_EQ(nullptr, display->pfnRelease);
    EXPECT_EQ(nullptr, display->pViewData);
}
