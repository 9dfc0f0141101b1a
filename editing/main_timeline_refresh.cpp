// The main timeline's rows and repaints: row heights and the vertical range (512 units a row), the
// extent, and the reaction to each change the main loop hands the view.
#include "editing/editing.h"
#include "editing/main_timeline_internal.h"

#include "editing/marker_bar.h"
#include "model/keyframe_lanes.h"
#include "tracks/bus_rows.h"
#include "tracks/header_sliders.h"
#include "tracks/tracks.h"
#include "tracks/keyframes/keyframe_strip.h"

#include <algorithm>

#include "include/event.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/track.h"
#include "model/track_compute.h"
#include "nkengine.h"
#include "nkkernel.h"
#include "editing/tools.h"
#include "timeline/displaylist.h"
#include "timeline/timeline.h"
#include "timeline/time_boxes.h"
#include "mixer/mixer.h"
#include "model/bus_routing.h"
#include "video/video_engine.h"

namespace {

// The project change bit of marker and region edits.
const uint32_t kMarkersChanged = 0x100;

// ---- Rows in the vertical scroll bar: 512 units a row, scrolled by whole rows ----

const int kMinRowHeight = 24;
const int kMaxRowHeight = 400;
const int kHeightPerLevel = 4;

int RowHeight(const tTRACK* track)
{
    if (track->dwFlags & TRKF_HIDDEN)
        return 0;
    if (track->dwFlags & TRKF_MINIMISED)
        return kMinRowHeight;
    return track->nHeight > 0 ? track->nHeight : 0;
}

int LevelOfHeight(int height)
{
    const int level = (height - kMinRowHeight) / kHeightPerLevel;
    const int top = (kMaxRowHeight - kMinRowHeight) / kHeightPerLevel;
    return level < 0 ? 0 : level > top ? top : level;
}

} // namespace

// The rows decide the range: the top is the first row shown, the span the rows that fit below it
// (the last one in part), and the top goes no further than where the last row reaches the bottom.
void MainTimeline_VerticalRange(tTRACKVIEW* view, int top, int, uint32_t)
{
    tNKLIST* tracks = MainTimeline_TracksOf(view);
    const int count = tracks ? tracks->nCount : 0;
    tTRACK** items = tracks ? static_cast<tTRACK**>(tracks->pItems) : nullptr;
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    const int areaHeight = area->rect.bottom - area->rect.top > 0 ? area->rect.bottom - area->rect.top : 0;
    int maxFirst = count, filled = 0;
    while (maxFirst > 0 && filled + RowHeight(items[maxFirst - 1]) <= areaHeight)
        filled += RowHeight(items[--maxFirst]);
    if (maxFirst >= count)
        maxFirst = count > 0 ? count - 1 : 0;
    int first = top / TV_ROW_UNIT;
    first = first < 0 ? 0 : first > maxFirst ? maxFirst : first;
    int64_t span = 0;
    int tallest = 0;
    for (int i = first, room = areaHeight; i < count && room > 0; ++i) {
        const int h = RowHeight(items[i]);
        if (h > tallest)
            tallest = h;
        if (h <= 0)
            continue;
        span += (int64_t)TV_ROW_UNIT * (h < room ? h : room) / h;
        room -= h;
    }
    if (count > 0 && span < TV_ROW_UNIT)
        span = TV_ROW_UNIT;
    view->rowUnit = TV_ROW_UNIT;
    view->firstRow = first;
    view->verticalTop = first * TV_ROW_UNIT;
    view->verticalSpan = (int)span;
    view->maxVerticalTop = maxFirst * TV_ROW_UNIT;
    view->verticalPerPixel = (double)span / (view->verticalHeight > 0 ? view->verticalHeight : 1);
    if (tTVPANE* vbar = view->panes[TVP_VSCROLL]) {
        vbar->verticalExtent = count * TV_ROW_UNIT;
        vbar->maxZoomLevel = LevelOfHeight(kMaxRowHeight);
        vbar->defaultZoomLevel = LevelOfHeight(g_Prefs.defaultAudioTrackHeight > 0 ? g_Prefs.defaultAudioTrackHeight : 64);
        if (tallest > 0)
            vbar->zoomLevel = LevelOfHeight(tallest);
    }
    view->backBufferValid = 0;
    TrackView_UpdateCaret(view);
    TrackView_MarkChanged(view);
    TrackView_InvalidateParts(view,
                              TVPART_BUSROWS | TVPART_SPARE9 | TVPART_TRACKLIST | TVPART_VSCROLL | TVPART_HSCROLL);
}

namespace {

// Vertical zoom sets every shown track to the height of a level.
int SetRowLevel(tTRACKVIEW* view, int level)
{
    tNKLIST* tracks = MainTimeline_TracksOf(view);
    if (!tracks)
        return 0;
    const int height = kMinRowHeight + level * kHeightPerLevel;
    int changed = 0;
    for (int i = 0; i < tracks->nCount; ++i) {
        tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[i];
        if (track->dwFlags & TRKF_HIDDEN)
            continue;
        if (track->nHeight != height || (track->dwFlags & TRKF_MINIMISED)) {
            track->nHeight = height;
            track->dwFlags &= ~TRKF_MINIMISED;
            changed = 1;
        }
    }
    if (changed) {
        App_OrChanges(&g_ProjectChanges, 0x1000000);
        MainTimeline_VerticalRange(view, view->verticalTop, view->verticalSpan, 0);
        TrackView_InvalidateParts(view, TVPART_ALL);
    }
    return changed;
}

} // namespace

void MainTimeline_VerticalZoomLevel(tTRACKVIEW* view, int, int level)
{
    const tTVPANE* vbar = view->panes[TVP_VSCROLL];
    const int top = vbar ? vbar->maxZoomLevel : 0;
    SetRowLevel(view, level < 0 ? 0 : level > top ? top : level);
}

int MainTimeline_Zoom(tTRACKVIEW* view, int horizontal, int vertical)
{
    int changed = horizontal ? TrackView_ZoomBySteps(view, horizontal, 0) : 0;
    const tTVPANE* vbar = view->panes[TVP_VSCROLL];
    if (vertical && vbar) {
        const int level = TrackView_VerticalZoomLevel(vbar, vertical);
        changed |= SetRowLevel(view, level);
    }
    return changed;
}

void MainTimeline_VerticalZoomStep(tTRACKVIEW* view, int step)
{
    TrackList_VerticalZoomStep(view, step);
}

int TrackList_SetTrackExpansion(tTRACKVIEW* view, tTRACK* track, bool layers, bool keyframes)
{
    if (!view || !track)
        return 0;
    const uint32_t old = track->dwFlags;
    if (((old & TRKF_LAYERSEXPANDED) != 0) == layers && ((old & TRKF_KEYFRAMELANES) != 0) == keyframes)
        return 0;
    // The main band (layer A, or the whole event area) keeps its height: the row grows or shrinks
    // around it by the band between the layers and by the lanes.
    const int start = (old & TRKF_MINIMISED) ? kMinRowHeight : (track->nHeight > 0 ? track->nHeight : 0);
    int band = 0;
    Track_GetRowPartExtent(track, start, 0, nullptr, &band);
    uint32_t flags = (old & ~(TRKF_LAYERSEXPANDED | TRKF_KEYFRAMELANES)) | (layers ? (uint32_t)TRKF_LAYERSEXPANDED : 0u)
                     | (keyframes ? (uint32_t)TRKF_KEYFRAMELANES : 0u);
    int height = start;
    if (layers && !(old & TRKF_LAYERSEXPANDED)) {
        flags &= ~TRKF_MINIMISED;
        height += NkGetUIFontSize(110).cy + band + 6;
    }
    const int lanes = Track_GetKeyframeLaneSummary(track, 1, nullptr);
    if (lanes > 0 && keyframes != ((old & TRKF_KEYFRAMELANES) != 0)) {
        if (keyframes)
            flags &= ~TRKF_MINIMISED;
        height += KeyframeStrip_GetRowHeight(keyframes ? 1 : 0) * (keyframes ? lanes : 1);
    }
    // Then unit by unit until the band is as tall as it was.
    height = Track_HeightForMainBand(track, flags, height, band);
    // Two heights give the band when the layers share an odd pixel: the lower one, so that
    // opening and closing come back to the same row.
    if (height > 0) {
        int now = 0, lanesNow = 0, lanesBelow = 0;
        Track_GetRowPartExtentFor(track, flags, height - 1, 0, nullptr, &now);
        Track_GetRowPartExtentFor(track, flags, height, 3, nullptr, &lanesNow);
        Track_GetRowPartExtentFor(track, flags, height - 1, 3, nullptr, &lanesBelow);
        if (now == band && lanesNow == lanesBelow)
            --height;
    }
    Track_SetFlags(track, flags, TRKF_LAYERSEXPANDED | TRKF_KEYFRAMELANES | TRKF_MINIMISED);
    track->nHeight = height;
    TrackList_RowHeightsChanged(view, 1);
    return 1;
}

void TrackList_RowHeightsChanged(tTRACKVIEW* view, int relayout)
{
    App_OrChanges(&g_ProjectChanges, 0x1000000);
    if (!view || !view->mainExt)
        return;
    view->mainExt->flags |= TVX_ROWSDIRTY;
    TrackView_MarkChanged(view);
    if (relayout)
        MainTimeline_VerticalRange(view, view->verticalTop, view->verticalSpan, 0);
    TrackView_InvalidateParts(view, TVPART_ALL);
}

int TrackList_SetTrackHeight(tTRACKVIEW* view, tTRACK* track, int height, int dragging)
{
    if (!track)
        return 0;
    height = std::clamp(height, kMinRowHeight, 1000);
    if (height == track->nHeight)
        return 0;
    track->nHeight = height;
    TrackList_RowHeightsChanged(view, !dragging);
    return 1;
}

int TrackList_ChangeAllTrackHeights(tTRACKVIEW* view, int step, int byOne)
{
    tNKLIST* tracks = view ? MainTimeline_TracksOf(view) : nullptr;
    if (!tracks)
        return 0;
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    const int tallest = std::max(area ? area->height : 0, kMinRowHeight);
    int changed = 0;
    for (int i = 0; i < tracks->nCount; ++i) {
        tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[i];
        if (track->dwFlags & TRKF_HIDDEN)
            continue;
        int height;
        if (step == 0) {
            const int wanted = track->nType == TRACKTYPE_VIDEO ? g_Prefs.defaultVideoTrackHeight
                                                               : g_Prefs.defaultAudioTrackHeight;
            height = wanted > 0 ? wanted : 64;
        } else if (byOne) {
            height = track->nHeight + (step > 0 ? 1 : -1);
        } else {
            // The steps of the shown height, as the bus rows take them.
            height = TrackList_HeightStep(tallest, step > 0 ? 1 : 0, track->nHeight);
        }
        height = std::clamp(height, kMinRowHeight, tallest);
        if (height != track->nHeight || (track->dwFlags & TRKF_MINIMISED)) {
            track->nHeight = height;
            track->dwFlags &= ~TRKF_MINIMISED;
            changed = 1;
        }
    }
    if (changed)
        TrackList_RowHeightsChanged(view, 1);
    return changed;
}

int TrackList_VerticalZoomStep(tTRACKVIEW* view, int step)
{
    if (!view || step == 0)
        return 0;
    int level;
    if (step == (int)0x80000000 || step == (int)0x80000001)
        level = 0;
    else if (step == 0x7fffffff)
        level = 24;
    else
        level = view->waveZoomLevel - (step < -24 ? -24 : step > 24 ? 24 : step);
    level = level < 0 ? 0 : level > 24 ? 24 : level;
    if (level == view->waveZoomLevel)
        return 0;
    view->waveZoomLevel = level;
    TrackView_MarkChanged(view);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    return 1;
}

// The rows that the range covers fit the track area: their height is the level that fits them all,
// and the first of them comes to the top.
void TrackList_ZoomToVerticalRange(tTRACKVIEW* view, int top, int height)
{
    tNKLIST* tracks = MainTimeline_TracksOf(view);
    const int count = tracks ? tracks->nCount : 0;
    if (count <= 0 || top < 0)
        return;
    const int first = std::min(top / TV_ROW_UNIT, count - 1);
    const int last = std::min((top + std::max(height, 1) - 1) / TV_ROW_UNIT, count - 1);
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    const int areaHeight = area->rect.bottom - area->rect.top;
    if (areaHeight <= 0)
        return;
    const int fit = areaHeight / (last - first + 1);
    SetRowLevel(view, LevelOfHeight(fit));
    MainTimeline_VerticalRange(view, first * TV_ROW_UNIT, view->verticalSpan, 0);
}

void MainTimeline_UpdateExtent(tTRACKVIEW* view)
{
    int64_t length = g_MainTimeline ? g_MainTimeline->timelineLength : 0;
    if (view->project) {
        const int64_t projectLength = Project_GetLength(view->project);
        if (projectLength > length)
            length = projectLength;
    }
    TrackView_SetTimeExtent(view, length);
    // The boxes are as wide as the longest time the extent gives.
    if (tTVPANE* boxes = view->panes[TVP_TIMEBOXES]; boxes && boxes->height > 0 && view->hwnd) {
        const RECT before = boxes->boxes[0];
        TrackView_LayoutTimeBoxes(view, boxes);
        if (!EqualRect(&before, &boxes->boxes[0]))
            TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_TIMEBOXES);
    }
    tNKLIST* tracks = MainTimeline_TracksOf(view);
    view->rowCount = tracks ? tracks->nCount : 0;
    TrackView_SetVerticalExtent(view, view->rowCount * TV_ROW_UNIT);
    // Heights change without the count changing: the rows that fit are counted again.
    MainTimeline_VerticalRange(view, view->verticalTop, view->verticalSpan, 0);
}

namespace {

// Repaints the rows of the tracks whose content changed; all rows when it cannot tell.
bool IsEventDragMode(int mode)
{
    return (mode >= 5 && mode <= 7) || mode == 21 || mode == 22 || (mode >= 25 && mode <= 28);
}

} // namespace

// ---- Repainting what a change touched ----

int TrackArea_InvalidateChanged(tTRACKVIEW* view, uint32_t a, uint32_t p, const std::vector<int>& changed)
{
    tNKLIST* tracks = MainTimeline_TracksOf(view);
    if (!view->hwnd || !tracks)
        return 0;
    // Bits other steps of the change handler answer for.
    a &= ~(0x80u | 0x800u | 0x10000u | 0x40000u | 0x100000u);
    p &= ~(0x2000u | 0x10000u | 0x200000u | 0x4000000u);
    std::vector<char> rows(static_cast<size_t>(tracks->nCount), 0);
    auto track = [&](int i) { return static_cast<tTRACK**>(tracks->pItems)[i]; };
    auto rowsFlagged = [&](uint32_t flag) {
        for (int i = 0; i < tracks->nCount; ++i)
            if (track(i)->dwFlags & flag)
                rows[i] = 1;
    };
    bool known = false;
    const int mode = view->mouseMode;
    if (mode == 0 && a == 0x4 && !(p & ~0x88u)) {
        // A recording display update: only the rows being recorded grow.
        rowsFlagged(TRKF_ARMED);
        known = true;
    } else if (mode == TAM_MOVING || IsEventDragMode(mode)) {
        const uint32_t q = IsEventDragMode(mode) ? (p & ~0x8u) : p;
        const tTVHIT& hit = Tools_Of(view)->hit;
        if ((view->hitCode & HITCLASS_MASK) == HITCLASS_FADE && a == 0 && !(q & ~0x8u)) {
            // A fade drag: its own row; the gain band of a selected event sets every selected one.
            if (hit.trackIndex >= 0 && hit.trackIndex < tracks->nCount)
                rows[hit.trackIndex] = 1;
            if ((view->hitCode & 0xff) == FADE_GAIN && hit.event && (hit.event->dwFlags & EVF_SELECTED)
                && view->selectedEvents)
                for (int32_t k = 0; k < view->selectedEvents->nCount; ++k) {
                    const tEVENT* e = static_cast<tEVENT**>(view->selectedEvents->pItems)[k];
                    const int i = e && e->pTrack ? e->pTrack->nListIndex : -1;
                    if (i >= 0 && i < tracks->nCount)
                        rows[i] = 1;
                }
            known = true;
        } else if (a == 0 && !(q & ~0xA0u)) {
            // Events moved or trimmed: the tracks the gesture marked.
            rowsFlagged(TRKF_EDITMARK);
            known = true;
        }
    }
    // The tracks the model saw change are drawn again in every case; with neither, the whole area.
    for (int i : changed)
        if (i >= 0 && i < tracks->nCount)
            rows[i] = 1;
    if (!known && changed.empty()) {
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
        return -1;
    }
    TrackView_UpdateTrackLayout(view);
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    int count = 0;
    for (int i = 0; i < tracks->nCount; ++i) {
        const tTRACKROW* row = rows[i] ? TrackView_GetTrackRow(view, i) : nullptr;
        if (!row || row->fullBottom <= row->top || row->top >= area->rect.bottom)
            continue;
        RECT r = {area->rect.left, row->top, area->rect.right, row->fullBottom};
        InvalidateRect(view->hwnd, &r, FALSE);
        ++count;
    }
    TrackView_MarkChanged(view);
    return count;
}

int TrackView_OnProjectChangedCounted(uint32_t a, uint32_t p)
{
    tTRACKVIEW* view = g_MainTrackView;
    if (!view)
        return 0;
    // Binding a project cuts every track of it again: a forced rebuild right after would redo it.
    const bool bound = view->project != g_CurrentProject;
    if (bound)
        TrackView_BindProject(view, g_CurrentProject);
    // What no event of a project just read holds is taken once, by the first handling after it.
    const uint32_t fresh = view->project ? view->project->dwFreshEvents.exchange(0) : 0;
    // An undo or a load replaces event records: the selection list and the hit record follow the
    // project again (a running gesture holds capture, so nothing else edits meanwhile). A new
    // length alone replaces none.
    if ((p & ~uint32_t(PRJCHG_LENGTH)) && view->mouseMode == 0)
        TrackView_RefreshEventSelectionEx(view, fresh);
    // Which tracks changed, before the length update rebuilds their segments and clears the mark.
    std::vector<int> changed;
    if (tNKLIST* tracks = MainTimeline_TracksOf(view))
        for (int i = 0; i < tracks->nCount; ++i)
            if (Track_NeedsRebuild(static_cast<tTRACK**>(tracks->pItems)[i]))
                changed.push_back(i);
    int rows = 0;
    tPROJECT* project = view->project;
    if (a & 0x10000)
        App_OrChanges(&g_PendingChanges, 0x40000);
    if ((p & 0x200) && project)
        for (tNKLIST* tracks = MainTimeline_TracksOf(view); tracks; tracks = nullptr)
            for (int i = 0; i < tracks->nCount; ++i)
                Track_ReleaseVideoStreams(static_cast<tTRACK**>(tracks->pItems)[i]);
    if ((p & (0x4000 | 0x8000)) && project) {
        TrackView_InvalidateParts(view,
                                  Project_UpdateEffectiveMute(project) == 1
                                      ? uint32_t{TVPART_ALL}
                                      : TVPART_MARKERBARS | TVPART_SPARE5 | TVPART_RULER | TVPART_BUSROWS | TVPART_TRACKLIST);
        App_OrChanges(&g_PendingChanges, 0x10000);
    }
    if ((p & (0x8000 | 0x4)) && project) {
        TrackView_CommitEventSelectionEx(view, fresh);
        App_OrChanges(&g_PendingChanges, 0x10000);
    }
    if ((p & (0x10000 | 0x400)) && project) {
        Project_UpdateLength(project, (p & 0x400) && !bound ? 1 : 0, 1);
        TrackView_MarkChanged(view);
        if (g_ProjectChanges.load(std::memory_order_acquire) & 0x200000)
            p |= 0x200000;
    }
    if ((p & kMarkersChanged) && g_MainTimeline && view == &g_MainTimeline->view) {
        TrackView_BuildMarkerTimes(view, &g_MainTimeline->markerTimes);
        // The bars show their glyph rows only while they have items.
        if (MarkerBar_NeedsLayout(view))
            TrackView_Relayout(view);
        TrackView_InvalidateParts(view, TVPART_ALL);
    }
    if ((p & 0x2) && project) {
        if (!(fresh & PRJFRESH_NOEDITMARKS))
            Project_ClearEventEditFlags(project, 1);
        App_OrChanges(&g_PendingChanges, 0x10000);
    }
    if (a & 0x80) {
        if (view->project)
            if (const tTIMEFORMAT* format = Project_GetTimeFormat(view->project))
                view->timeFormat = *format;
        TrackView_SetGridSpacing(view, g_Prefs.gridSpacing);
        TrackView_Relayout(view);
    }
    if (p & (0x1000000 | 0x400000 | 0x40000))
        TrackView_InvalidateParts(view, TVPART_TRACKLIST);
    if (p & (0x40000 | 0x200000 | 0x400000 | 0x1000000)) {
        // While recording the timeline grows a whole span at a time ahead of the project's end.
        bool unchanged = false;
        if ((a & 0x4) && view->visibleSpan != 0 && g_MainTimeline && &g_MainTimeline->view == view && project) {
            const int64_t length = Project_GetLength(project), span = view->visibleSpan;
            const int64_t candidate = length + span - length % span;
            unchanged = candidate <= g_MainTimeline->timelineLength;
            if (!unchanged)
                g_MainTimeline->timelineLength = candidate;
        }
        MainTimeline_UpdateExtent(view);
        if (!unchanged)
            TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_HSCROLL);
        App_OrChanges(&g_PendingChanges, 0x10000);
    } else if ((p & (0x4 | 0x40)) || (a & 0x40)) {
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
        App_OrChanges(&g_PendingChanges, 0x10000);
    }
    if ((p & (0x8 | 0x80)) || (a & 0x4)) {
        rows = TrackArea_InvalidateChanged(view, a, p, changed);
        App_OrChanges(&g_PendingChanges, 0x10000);
    }
    if ((p & 0x100) || (a & 0x10)) {
        if (project)
            if (const tTIMEFORMAT* format = Project_GetTimeFormat(project))
                view->timeFormat = *format;
        TrackView_InvalidateParts(view, TVPART_MARKERBARS);
        TrackView_Relayout(view);
    }
    if (a & 0x100000)
        TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_MARKERBARS);
    if ((p & (0x2000 | 0x800)) && project) {
        BusTrack_Rebuild(view);
        BusTrack_SetVerticalExtent(view, BusTrack_TotalHeight(view));
        TrackView_InvalidateParts(view, TVPART_TRACKLIST);
    }
    if ((p & (0x400000 | 0x800000 | 0x1000000 | 0x2000 | 0x800)) || (a & 0x80)) {
        if (view->mainExt)
            view->mainExt->flags |= TVX_ROWSDIRTY;
        TrackView_MarkChanged(view);
        TrackView_InvalidateParts(view, TVPART_TRACKLIST);
        SurroundPanner_Refresh(0);
    }
    if ((p & 0x100000) && project && BusModel_GetMasterMode(project) == NKMIXER_51) {
        TrackList_RefreshSurroundPans(view);
        BusTrack_RefreshSurroundPans(view);
    }
    if ((p & (0x800000 | 0x400000)) && project) {
        TrackList_UpdateAutomatedControls(view, -1, 1);
        Project_UpdateCompositeNesting(project);
        Project_UpdateEffectiveMute(project);
        App_OrChanges(&g_PendingChanges, 0x10000);
    } else if ((p & 0x20000000) && project) {
        TrackList_UpdateAutomatedControls(view, -1, (p & 0x400000) ? 1 : 0);
    }
    if ((p & 0x2000) && project) {
        TrackList_ClampBusFocus(view, BusModel_GetBusCount(project) + 1);
        TrackList_ClampFxFocus(view, BusModel_GetFxCount(project));
    }
    if ((a & 0x1) || (p & 0x80000))
        TrackView_InvalidateParts(view, TVPART_MARKERBARS | TVPART_SPARE5 | TVPART_RULER | TVPART_BUSROWS);
    if (((a & 0x8000) || (p & 0x20000)) && project)
        PrerenderCache_InvalidateTrack(project, nullptr, 1);
    return rows;
}

void TrackView_OnProjectChanged(uint32_t changes, uint32_t projectChanges)
{
    TrackView_OnProjectChangedCounted(changes, projectChanges);
}
