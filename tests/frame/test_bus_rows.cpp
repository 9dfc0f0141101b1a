// The bus-track rows under the tracks of the main timeline: where the pane, its bar and the headers
// lie, scrolling the rows by whole rows with their own bar, their heights, and what the change
// handler repaints and keeps for the rows and the headers.
#include "bus_rows_fixture.h"

#include "tracks/surround_pan.h"
#include "view_picture.h"

#include <stdio.h>

#include <string>
#include <vector>

#include "../media/media_fixtures.h"
#include "../media/video_fixtures.h"
#include "editing/main_timeline.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/take.h"
#include "media/media.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/app_state.h"
#include "model/envelope_set.h"
#include "model/event.h"
#include "model/output_fx.h"
#include "model/project_lock.h"
#include "nkui.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "nkengine.h"
#include "nklist.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "timeline/displaylist.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "tracks/bus_rows.h"

namespace {

class BusRows : public BusRowsFrame {};

TEST_F(BusRows, ThePaneLiesUnderTheTracksWithItsBarAndTheHeadersBesideIt)
{
    tTRACKVIEW* view = View();
    const tTVPANE* rows = view->panes[TVP_BUSROWS];
    const tTVPANE* bar = view->panes[TVP_BUSVSCROLL];
    const tTVPANE* vbar = view->panes[TVP_VSCROLL];
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    // Video bus, master and four buses.
    EXPECT_EQ(6, BusTrack_ShownRowCount(view));
    EXPECT_EQ(g_Prefs.busTrackRulerHeight + 5, rows->height);
    EXPECT_EQ(area.bottom, rows->rect.top);
    EXPECT_EQ(view->panes[TVP_HSCROLL]->rect.top, rows->rect.bottom);
    EXPECT_EQ(area.left, rows->rect.left);
    EXPECT_EQ(area.right, rows->rect.right);
    // The bar takes the track bar's column beside the rows.
    EXPECT_EQ(vbar->rect.left, bar->rect.left);
    EXPECT_EQ(vbar->rect.right, bar->rect.right);
    EXPECT_EQ(rows->rect.top, bar->rect.top);
    EXPECT_EQ(rows->rect.bottom, bar->rect.bottom);
    EXPECT_EQ(rows->rect.top, vbar->rect.bottom);
    EXPECT_GT(bar->bar.trackStart, bar->rect.top + 6) << "the parts start under the separator";
    EXPECT_EQ(BusTrack_TotalHeight(view), bar->verticalExtent);
    EXPECT_EQ(g_Prefs.busTrackRulerHeight, view->busRows.span);

    // The hit codes of the pane: the divider, the rows from 6 pixels under its top.
    struct { int dy; uint32_t part; int row; } const cases[] = {
        {0, BUSP_DIVIDER, -1}, {5, BUSP_DIVIDER, -1}, {6, BUSP_ROW, 0}, {6 + 23, BUSP_ROW, 0},
    };
    const int x = rows->rect.left + 40;
    view->selectionLength = 0;
    view->cursor = TrackView_XToTime(view, rows->rect.right - 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dy);
        const uint32_t code = TrackView_HitTestPoint(view, x, rows->rect.top + c.dy);
        EXPECT_EQ((uint32_t)TVP_BUSROWS << 16 | c.part, code);
        if (c.row >= 0) {
            EXPECT_EQ(c.row, BusTrack_RowAtY(view, rows->rect.top + c.dy));
        }
    }
    EXPECT_EQ(-3, BusTrack_RowAtY(view, rows->rect.top - 1));
    EXPECT_EQ(-4, BusTrack_RowAtY(view, rows->rect.bottom));

    // A click on a header focuses its row.
    SetStripHeights({30, 30, 30, 30, 30});
    Project_SetOutputFxLaneCollapsed(project_, 1);
    BusTrack_SetVerticalRange(view, 0, view->busRows.span, 0);
    BusTrack_LayoutRows(view);
    const tBUSROWRECT* second = BusTrack_GetRowRect(view, 1);
    ASSERT_NE(nullptr, second);
    const RECT& list = view->panes[TVP_TRACKLIST]->rect;
    const LPARAM at = MAKELPARAM(list.left + 40, second->lane.top + 3);
    SendMessageW(view->hwnd, WM_NCHITTEST, 0, 0);
    TrackView_HitTest(view, list.left + 40, second->lane.top + 3);
    SendMessageW(view->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(view->hwnd, WM_LBUTTONUP, 0, at);
    EXPECT_TRUE(BusTrack_HasFocus(view));
    EXPECT_EQ(1, view->busRows.focusRow);

    // Both groups hidden: no pane, no bar, the track bar reaches down to the scroll bar again.
    g_Prefs.audioBusTrackRulerVisible = 0;
    g_Prefs.videoBusTrackRulerVisible = 0;
    TrackView_Relayout(view);
    Flush();
    EXPECT_EQ(0, rows->height);
    EXPECT_EQ(0, bar->height);
    EXPECT_EQ(view->panes[TVP_HSCROLL]->rect.top, vbar->rect.bottom);
    EXPECT_EQ(view->panes[TVP_HSCROLL]->rect.top, view->panes[TVP_TRACKAREA]->rect.bottom);
}

TEST_F(BusRows, TheRowsScrollByWholeRowsWithTheirOwnBar)
{
    tTRACKVIEW* view = View();
    SetStripHeights({40, 30, 50, 30, 30});
    Project_SetOutputFxLaneCollapsed(project_, 1);   // the video row: 24
    BusTrack_SetVerticalRange(view, 0, view->busRows.span, 0);
    const tTVBUSROWS& s = view->busRows;
    // Offsets of the row tops: 0, 24, 64, 94, 144, 174.
    struct { int by; int top; int first; } const cases[] = {
        {24, 24, 1}, {10, 24, 1}, {40, 64, 2}, {45, 94, 3}, {-30, 64, 2}, {-1, 24, 1}, {-1000, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.by);
        BusTrack_ScrollBy(view, c.by);
        EXPECT_EQ(c.top, s.top) << "always a row's top";
        EXPECT_EQ(c.first, s.firstRow);
    }
    // Never so far that nothing shows: the last row can come to the top, no further.
    BusTrack_ScrollBy(view, 100000);
    EXPECT_LE(s.top, 174);
    EXPECT_LE(s.top + s.span, s.extent);
    BusTrack_ScrollBy(view, -100000);
    EXPECT_EQ(0, s.top);

    // The bar's lower arrow moves one row, its page area a page; the rows paint where they now lie.
    tTVPANE* bar = view->panes[TVP_BUSVSCROLL];
    const int x = (bar->rect.left + bar->rect.right) / 2;
    auto click = [&](int y) {
        TrackView_HitTest(view, x, y);
        SendMessageW(view->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageW(view->hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    };
    click(bar->bar.lo[TVB_ARROWHI] + 2);
    EXPECT_EQ(1, s.firstRow);
    EXPECT_EQ(24, s.top);
    click(bar->bar.hi[TVB_ARROWLO] - 2);
    EXPECT_EQ(0, s.firstRow);
    Flush();
    const tBUSROWRECT* r0 = BusTrack_GetRowRect(view, 0);
    ASSERT_NE(nullptr, r0);
    EXPECT_EQ(view->panes[TVP_BUSROWS]->rect.top + 6, r0->lane.top);
    EXPECT_EQ(r0->lane.top + 24, r0->full.bottom);
    BusTrack_ScrollBy(view, 24);
    Flush();
    const tBUSROWRECT* r1 = BusTrack_GetRowRect(view, 1);
    EXPECT_EQ(view->panes[TVP_BUSROWS]->rect.top + 6, r1->lane.top);
    EXPECT_EQ(r1->lane.top + 40, r1->full.bottom);

    // A row scrolled into view from below comes up by whole rows.
    BusTrack_ScrollBy(view, -1000);
    EXPECT_EQ(1, BusTrack_ScrollRowIntoView(view, 5, 0));
    EXPECT_LE(BusTrack_GetRowTop(view, 5) + 30, s.top + s.span);
    EXPECT_EQ(BusTrack_GetRowTop(view, s.firstRow), s.top);

    // Ctrl and the wheel over the rows scroll them a row a notch; the tracks stay.
    BusTrack_ScrollBy(view, -1000);
    const RECT& pr = view->panes[TVP_BUSROWS]->rect;
    TrackView_HitTest(view, pr.left + 50, pr.top + 10);
    POINT sp = {pr.left + 50, pr.top + 10};
    ClientToScreen(view->hwnd, &sp);
    const int tracksTop = view->verticalTop;
    SendMessageW(view->hwnd, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, (WORD)(short)-120), MAKELPARAM(sp.x, sp.y));
    EXPECT_EQ(1, s.firstRow);
    EXPECT_EQ(tracksTop, view->verticalTop);
}

TEST_F(BusRows, TheirZoomSetsEveryRowsHeightAndZeroMinimisesThem)
{
    tTRACKVIEW* view = View();
    const tTVPANE* bar = view->panes[TVP_BUSVSCROLL];
    EXPECT_EQ(g_Prefs.busTrackRulerHeight - 21, bar->maxZoomLevel);
    const int level = bar->zoomLevel;
    EXPECT_EQ(1, BusTrack_ZoomBySteps(view, 0, -2));   // taller
    EXPECT_EQ(level + 2, bar->zoomLevel);
    EXPECT_EQ(level + 2 + 21, BusTrack_GetRowHeight(view, 1));
    EXPECT_EQ(level + 2 + 21, BusTrack_GetRowHeight(view, 0)) << "the video row too";
    EXPECT_EQ(1, BusTrack_ZoomBySteps(view, 0, TV_ZOOM_FULLOUT));
    EXPECT_TRUE(BusTrack_AreAllMinimized(view));
    for (int r = 0; r < BusTrack_ShownRowCount(view); ++r)
        EXPECT_EQ(24, BusTrack_GetRowHeight(view, r)) << r;
    EXPECT_EQ(0, BusTrack_ZoomBySteps(view, 0, TV_ZOOM_FULLOUT)) << "already there";
    EXPECT_EQ(1, BusTrack_ZoomBySteps(view, 0, TV_ZOOM_DEFAULT));
    EXPECT_EQ(g_Prefs.defaultAudioTrackHeight, BusTrack_GetRowHeight(view, 2));
    EXPECT_EQ(BusTrack_TotalHeight(view), bar->verticalExtent) << "the bar's range follows the heights";
}

TEST_F(BusRows, TheDividerDragSetsTheAreasHeightAndTheLayoutFollows)
{
    tTRACKVIEW* view = View();
    const tTVPANE* rows = view->panes[TVP_BUSROWS];
    const int before = rows->height;
    const int x = rows->rect.left + 100, y = rows->rect.top + 2;
    TrackView_HitTest(view, x, y);
    SendMessageW(view->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(view->hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y - 10));
    SendMessageW(view->hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y - 40));
    SendMessageW(view->hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y - 40));
    Flush();
    EXPECT_EQ(before + 40, rows->height);
    EXPECT_EQ(before + 40 - 5, g_Prefs.busTrackRulerHeight);
    EXPECT_EQ(view->panes[TVP_TRACKAREA]->rect.bottom, rows->rect.top);
    EXPECT_EQ(g_Prefs.busTrackRulerHeight, view->busRows.span);
    // Dragged far up, one default track's height of tracks stays.
    TrackView_HitTest(view, x, rows->rect.top + 2);
    const int top = rows->rect.top + 2;
    SendMessageW(view->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, top));
    SendMessageW(view->hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, top - 2000));
    SendMessageW(view->hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, top - 2000));
    Flush();
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    EXPECT_GE(area.bottom - area.top, g_Prefs.defaultAudioTrackHeight - 1);
}

TEST_F(BusRows, ADragAcrossTheLanesSelectsTimeAndAClickPlacesTheCursor)
{
    tTRACKVIEW* view = View();
    g_Prefs.enableSnapping = 0;   // pixel-exact: snapping has its own tests
    g_Prefs.quantizeToFrames = 0;
    SetStripHeights({30, 30, 30, 30, 30});
    Project_SetOutputFxLaneCollapsed(project_, 1);
    BusTrack_SetVerticalRange(view, 0, view->busRows.span, 0);
    Flush();
    const tTVPANE* rows = view->panes[TVP_BUSROWS];
    const int y = rows->rect.top + 6 + 24 + 10;   // the master's lane
    const int x0 = rows->rect.left + 100, x1 = rows->rect.left + 300;
    auto send = [&](UINT msg, WPARAM keys, int x) { SendMessageW(view->hwnd, msg, keys, MAKELPARAM(x, y)); };
    TrackView_HitTest(view, x0, y);
    send(WM_LBUTTONDOWN, MK_LBUTTON, x0);
    send(WM_MOUSEMOVE, MK_LBUTTON, x0 + 40);
    send(WM_MOUSEMOVE, MK_LBUTTON, x1);
    send(WM_LBUTTONUP, 0, x1);
    int64_t start = 0, length = 0;
    TrackView_GetSelectionRange(view, &start, &length);
    const int64_t pixel = TrackView_XToTime(view, x0 + 1) - TrackView_XToTime(view, x0);
    EXPECT_NEAR((double)TrackView_XToTime(view, x0), (double)start, (double)pixel);
    EXPECT_NEAR((double)(TrackView_XToTime(view, x1) - TrackView_XToTime(view, x0)), (double)length, 2.0 * pixel);
    EXPECT_FALSE(view->state & TVS_SELDRAG);
    // A click that does not move: the cursor at the point, no selection, the row focused.
    const int x2 = rows->rect.left + 200;
    TrackView_HitTest(view, x2, y);
    send(WM_LBUTTONDOWN, MK_LBUTTON, x2);
    send(WM_LBUTTONUP, 0, x2);
    TrackView_GetSelectionRange(view, &start, &length);
    EXPECT_EQ(0, length);
    EXPECT_NEAR((double)TrackView_XToTime(view, x2), (double)view->cursor, (double)pixel);
    EXPECT_TRUE(BusTrack_HasFocus(view));
    EXPECT_EQ(1, view->busRows.focusRow);
}

TEST_F(BusRows, RoutingChangesRebuildTheRowsAndHoldTheHeadersFocusCode)
{
    tTRACKVIEW* view = View();
    // A fifth bus: its row comes with the routing change, the bar's range with it.
    const int extentBefore = view->panes[TVP_BUSVSCROLL]->verticalExtent;
    Route(5, 2);
    UpdateWindow(view->hwnd);
    ValidateRect(view->hwnd, nullptr);
    TrackView_OnProjectChangedCounted(0, 0x2000);
    EXPECT_EQ(7 + 2, BusTrack_ShownRowCount(view));
    EXPECT_NE(nullptr, BusTrack_GetRow(project_, 8, 1)) << "every new strip has its row";
    EXPECT_EQ(BusTrack_TotalHeight(view), view->panes[TVP_BUSVSCROLL]->verticalExtent);
    EXPECT_GT(view->panes[TVP_BUSVSCROLL]->verticalExtent, extentBefore);
    HRGN rgn = Updated();
    EXPECT_TRUE(Covers(rgn, view->panes[TVP_TRACKLIST]->rect)) << "the headers";
    EXPECT_TRUE(Covers(rgn, view->panes[TVP_BUSVSCROLL]->rect)) << "the bar";
    DeleteObject(rgn);

    // The focus code names a bus (256 + n - 1) or an effect (511 + n); fewer of them hold it.
    struct { int code; int buses; int effects; int held; } const cases[] = {
        {256 + 4, 5, 2, 256 + 4},   // bus E of five stays
        {256 + 4, 3, 2, 256 + 2},   // three buses left: bus C
        {256, 0, 2, 2},             // no bus: the pan
        {512 + 1, 5, 2, 512 + 1},   // effect 2 of two stays
        {512 + 1, 5, 1, 512},       // one effect left
        {512, 5, 0, 2},             // none
        {7, 0, 0, 7},               // a track's own code is left alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code * 100 + c.buses * 10 + c.effects);
        view->mainExt->focusCode = c.code;
        Route(c.buses, c.effects);
        TrackView_OnProjectChangedCounted(0, 0x2000);
        EXPECT_EQ(c.held, view->mainExt->focusCode);
    }
}

TEST_F(BusRows, ChangeBitsRepaintExactlyWhatTheyName)
{
    tTRACKVIEW* view = View();
    tTRACK* audio[2] = {};
    for (auto& t : audio) {
        ASSERT_EQ(NK_S_OK, Track_Create(&t, project_, TRACKTYPE_AUDIO, -1, L"A"));
        t->nHeight = 80;
    }
    Flush();
    const tTRACKROW* row0 = TrackView_GetTrackRow(view, 0);
    const tTRACKROW* row1 = TrackView_GetTrackRow(view, 1);
    ASSERT_NE(nullptr, row1);
    const RECT& list = view->panes[TVP_TRACKLIST]->rect;
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    const RECT& rows = view->panes[TVP_BUSROWS]->rect;

    // Surround pans in a 5.1 master: every audio header's pan and the bus headers, nothing else.
    project_->audio.nMasterMode = NKMIXER_51;
    UpdateWindow(view->hwnd);
    ValidateRect(view->hwnd, nullptr);
    EXPECT_EQ(2, TrackList_RefreshSurroundPans(view));
    ValidateRect(view->hwnd, nullptr);
    TrackView_OnProjectChangedCounted(0, 0x100000);
    HRGN rgn = Updated();
    RECT box;
    GetRgnBox(rgn, &box);
    EXPECT_GE(box.left, list.left);
    EXPECT_LE(box.right, list.right) << "only the headers' column";
    for (int i = 0; i < 2; ++i) {
        // The surround pan control in the header's right column stands for the pan.
        const tTRACKROW* row = i == 0 ? row0 : row1;
        const RECT control = TrackList_SurroundPanRect(view, audio[i], {list.left, row->top, list.right, row->fullBottom});
        ASSERT_GT(control.right, control.left);
        const RECT pan = {control.left + 2, control.top + 2, control.left + 4, control.top + 4};
        const RECT name = {list.left + 40, row->top + 5, list.left + 42, row->top + 7};
        EXPECT_TRUE(Covers(rgn, pan));
        EXPECT_FALSE(Touches(rgn, name)) << "the rest of the header stays";
    }
    const RECT busHeaders = BusTrack_HeaderRect(view, list);
    const RECT firstBus = {busHeaders.left + 20, busHeaders.top + 8, busHeaders.left + 22, busHeaders.top + 10};
    EXPECT_TRUE(Covers(rgn, firstBus));
    EXPECT_FALSE(Touches(rgn, area));
    EXPECT_FALSE(Touches(rgn, rows));
    DeleteObject(rgn);
    // Stereo: nothing.
    project_->audio.nMasterMode = NKMIXER_STEREO;
    ValidateRect(view->hwnd, nullptr);
    TrackView_OnProjectChangedCounted(0, 0x100000);
    rgn = Updated();
    EXPECT_EQ(NULLREGION, GetRgnBox(rgn, &box));
    DeleteObject(rgn);
}

TEST_F(BusRows, MarkerChangesTakeTheProjectsTimeFormatAndDeletionsTheSelection)
{
    tTRACKVIEW* view = View();
    // Markers: the view reads the project's time format again (not CD time: without a disc layout
    // the ruler leaves CD time for time and frames).
    project_->timeFormat.nKind = TIMEFMT_FEET35;
    ASSERT_NE(TIMEFMT_FEET35, view->timeFormat.nKind);
    TrackView_OnProjectChangedCounted(0, 0x100);
    EXPECT_EQ(TIMEFMT_FEET35, view->timeFormat.nKind);
    // Events deleted: the selected-event list follows the events again.
    tTRACK* t = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&t, project_, TRACKTYPE_AUDIO, -1, L"A"));
    tEVENT* e = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, project_, t, 0, 10000000));
    Event_SetFlagBits(e, EVF_SELECTED, 1);
    view->mouseMode = 5;   // a gesture holds the pointer: only the change word's bits speak
    TrackView_OnProjectChangedCounted(0, 0x4);
    view->mouseMode = 0;
    ASSERT_NE(nullptr, view->selectedEvents);
    EXPECT_EQ(1, view->selectedEvents->nCount);
}

TEST_F(BusRows, ChangedVideoMediaLetsItsEventsGoAndTheirTrackRebuilds)
{
    fixtures::TempDir dir;
    fixtures::AviSpec spec;
    spec.frames = 5;
    const std::wstring path = dir.Path(L"clip.avi");
    fixtures::WriteAvi(path, spec);
    tMEDIA* media = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project_->mediaPool, path.c_str(), &media, 0, nullptr));
    tTRACK* video = nullptr;
    tTRACK* other = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&video, project_, TRACKTYPE_VIDEO, -1, L"V"));
    ASSERT_EQ(NK_S_OK, Track_Create(&other, project_, TRACKTYPE_VIDEO, -1, L"W"));
    tEVENT* event = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&event, project_, video, 0, 2000000));
    tTAKE source{};
    source.nLength = 2000000;
    ASSERT_EQ(NK_S_OK, Event_AddTake(project_, event, media, &source, 0, 1, 1));
    Flush();
    ASSERT_FALSE(video->dwFlags & TRKF_CONTENTCHANGED);

    // Unchanged media: nothing to let go.
    TrackView_OnProjectChangedCounted(0, 0x200);
    EXPECT_FALSE(video->dwFlags & TRKF_CONTENTCHANGED);
    EXPECT_EQ(0, Track_ReleaseVideoStreams(video));
    // Changed: that track alone is marked, and the next flush rebuilds it.
    media->dwFlags |= MEDIAF_CONTENTCHANGED;
    g_ProjectChanges.store(0);
    TrackView_OnProjectChangedCounted(0, 0x200);
    EXPECT_TRUE(video->dwFlags & TRKF_CONTENTCHANGED);
    EXPECT_FALSE(other->dwFlags & TRKF_CONTENTCHANGED);
    EXPECT_TRUE(g_ProjectChanges.load() & 0x10000);
    media->dwFlags &= ~MEDIAF_CONTENTCHANGED;
}

TEST_F(BusRows, ASessionWithBusRowsPaintsAndLeavesAPicture)
{
    tTRACKVIEW* view = View();
    const int64_t s = 10000000;
    const wchar_t* names[] = {L"Dialogue", L"Music", L"Effects"};
    for (const wchar_t* name : names) {
        tTRACK* t = nullptr;
        ASSERT_EQ(NK_S_OK, Track_Create(&t, project_, TRACKTYPE_AUDIO, -1, name));
        t->nHeight = 70;
        tEVENT* e = nullptr;
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, project_, t, 2 * s, 20 * s));
        Event_SetName(project_, t, e, name);
    }
    // The master's volume rides an envelope; bus B is muted by its automation from 12 s on.
    CBusTrackRow* master = BusTrack_GetRow(project_, 1, 1);
    CBusTrackRow* busB = BusTrack_GetRow(project_, 3, 1);
    ASSERT_TRUE(master && busB);
    {
        CProjectLock hold(project_, 1);
        const tNKENVELOPE_PT volume[3] = {{0, 1.0f, ENVCURVE_LINEAR, {}, 0, 0}, {8 * s, 0.3f, ENVCURVE_LINEAR, {}, 0, 0},
                                          {16 * s, 0.9f, ENVCURVE_LINEAR, {}, 0, 0}};
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&master->m_envelopes, 0, ENVSET_SPAN_TRACK, 0.0f, 2.0f, 1.0f,
                                                      ENVKIND_VOLUME, 3, volume));
        const tNKENVELOPE_PT mute[2] = {{0, 1.0f, 0, {}, 0, 0}, {12 * s, 0.0f, 0, {}, 0, 0}};
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&busB->m_envelopes, 0, ENVSET_SPAN_TRACK, 0.0f, 1.0f, 1.0f,
                                                      ENVKIND_MUTE, 2, mute));
    }
    SetStripHeights({40, 34, 34, 34, 34});
    Project_SetOutputFxLaneCollapsed(project_, 1);
    g_Prefs.busTrackRulerHeight = 150;
    TrackView_Relayout(view);
    Project_UpdateLength(project_, 1, 0);
    TrackView_SetSelection(view, 8 * s, 6 * s);
    Flush();
    // Laid out at a picture's size for the paint, and back afterwards.
    const int oldWidth = view->clientWidth, oldHeight = view->clientHeight;
    TrackView_Layout(view, 1100, 470);
    TrackView_ZoomBySteps(view, TV_ZOOM_FULLOUT, 0);
    Flush();
    frametest::ViewPicture picture(view);
    picture.Paint();
    const tTVPANE* rows = view->panes[TVP_BUSROWS];
    // The divider is drawn in the button face; the rows in the empty-track colour.
    const tBUSROWRECT* r1 = BusTrack_GetRowRect(view, 1);
    ASSERT_NE(nullptr, r1);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE) & 0xffffff, picture.At(rows->rect.left + 300, rows->rect.top + 3));
    const COLORREF base = NkGetUIColorAbsolute(g_Prefs.emptyTrackColor) & 0xffffff;
    const int x = TrackView_TimeToX(view, 20 * s);
    ASSERT_LT(x, rows->rect.right) << view->leftTime << " " << view->visibleSpan << " " << view->clientWidth;
    EXPECT_EQ(base, picture.At(x, r1->lane.top + 2));
    // The master's envelope line crosses its lane.
    int marked = 0;
    const int ex = TrackView_TimeToX(view, 12 * s);
    for (int y = r1->lane.top; y < r1->full.bottom - 1; ++y)
        marked += picture.At(ex, y) != base;
    EXPECT_GT(marked, 0);
    // Bus B's lane darkens from its mute point on, not before.
    const tBUSROWRECT* r3 = BusTrack_GetRowRect(view, 3);
    ASSERT_NE(nullptr, r3);
    const COLORREF before = picture.At(TrackView_TimeToX(view, 6 * s), r3->lane.top + 2);
    const COLORREF after = picture.At(TrackView_TimeToX(view, 18 * s), r3->lane.top + 2);
    EXPECT_EQ(base, before);
    EXPECT_LT(GetRValue(after) + GetGValue(after) + GetBValue(after), GetRValue(base) + GetGValue(base) + GetBValue(base));
    picture.Shot("TOVIN_BUS_ROWS_SHOT");
    TrackView_Layout(view, oldWidth, oldHeight);
}

} // namespace
