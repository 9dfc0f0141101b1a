// Marker lines across a pane: the project's markers and region edges, and the loop region's edges,
// where snapping to markers is on or the lines are always shown.
#include "timeline/displaylist.h"

#include <algorithm>
#include <vector>

#include "include/prefs.h"
#include "include/project.h"
#include "model/markers.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "nkkernel.h"
#include "nklist.h"
#include "timeline/trackview.h"

namespace {

// Draws vertical lines for markers, region edges, disc tracks, keyframes and the loop region
// across a pane, gathers marker times for snapping, and shifts the markers for a ripple edit.
// TrackView_MarkerList and TrackView_RegionList prefer the view's own lists over the project's,
// and ForMarkers walks a list. Solid marker lines mean that snapping to markers is on, dotted ones
// that it is off but the lines are always shown. Line leaves out an x outside the rectangle it is
// given.
void Line(HDC dc, int x, const RECT& r, int style, COLORREF colour)
{
    if (x < r.left || x >= r.right)
        return;
    HGDIOBJ old = SelectObject(dc, NkGetUIPenWithStyle(style, 1, colour));
    MoveToEx(dc, x, r.top, nullptr);
    LineTo(dc, x, r.bottom);
    SelectObject(dc, old);
}

// A null list and null entries are skipped, so callers can pass a list getter's result unchecked.
template <typename F> void ForMarkers(tNKLIST* list, F f)
{
    for (int32_t i = 0; list && i < list->nCount; ++i)
        if (const _nkmarker* m = static_cast<_nkmarker**>(list->pItems)[i])
            f(*m);
}

} // namespace

tNKLIST* TrackView_MarkerList(const tTRACKVIEW* view)
{
    if (view->ownMarkers)
        return view->ownMarkers;
    return view->project ? Project_GetMarkers(view->project) : nullptr;
}

tNKLIST* TrackView_RegionList(const tTRACKVIEW* view)
{
    // The test is on ownMarkers, not ownRegions: a view with its own markers never falls back to
    // the project's regions, even when ownRegions is null.
    if (view->ownMarkers)
        return view->ownRegions;
    return view->project ? Project_GetRegions(view->project) : nullptr;
}

void TrackView_DrawMarkerLines(tTRACKVIEW* view, tTVPANE* pane, HDC dc, const RECT* clip)
{
    RECT r;
    // r becomes the part of the pane inside clip; the lines run over its height only.
    if (!pane || pane->width <= 0 || pane->height <= 0 || !IntersectRect(&r, clip, &pane->rect))
        return;
    if (!(pane->flags & TVPF_MARKERLINEBITS) || view->visibleSpan <= 0)
        return;
    const bool snapping = g_Prefs.enableSnapping && g_Prefs.snapToMarkers;
    // Covers the background mode set below, which keeps the gaps of dotted pens see-through;
    // RestoreDC puts the old one back.
    const int saved = SaveDC(dc);
    SetBkMode(dc, TRANSPARENT);
    const bool own = (pane->flags & TVPF_OWNMARKERLINES) != 0;
    if (own && (view->project || view->ownMarkers) && (snapping || g_Prefs.alwaysDrawMarkerLines)) {
        const int style = snapping ? PS_SOLID : PS_DOT;
        ForMarkers(TrackView_MarkerList(view), [&](const _nkmarker& m) {
            Line(dc, TrackView_TimeToX(view, m.nPosition), r, style, NkGetUIColor(130));
        });
        ForMarkers(TrackView_RegionList(view), [&](const _nkmarker& m) {
            Line(dc, TrackView_TimeToX(view, m.nPosition), r, style, NkGetUIColor(131));
            Line(dc, TrackView_TimeToX(view, m.nPosition + m.nLength), r, style, NkGetUIColor(131));
        });
    }
    // The disc layout's lines while its bar shows: index marks, and both edges of each track.
    const tTVPANE* cdBar = view->panes[TVP_MARKERBAR3];
    // A view with its own markers shows none of the project's disc tracks; the same holds for the
    // keyframe lines below.
    if ((pane->flags & 0x80000000u) && cdBar && cdBar->height > 0 && view->project && !view->ownMarkers
        && (snapping || g_Prefs.alwaysDrawMarkerLines)) {
        const int style = snapping ? PS_SOLID : PS_DOT;
        ForMarkers(Project_GetCdTracks(view->project), [&](const _nkmarker& m) {
            const bool track = (m.wFlags & 1) != 0;
            Line(dc, TrackView_TimeToX(view, m.nPosition), r, style, NkGetUIColor(track ? 150 : 149));
            if (track)
                Line(dc, TrackView_TimeToX(view, m.nPosition + m.nLength), r, style, NkGetUIColor(150));
        });
    }
    // The keyframe markers' lines while their bar shows.
    const tTVPANE* keyBar = view->panes[TVP_KEYFRAMEBAR];
    if ((pane->flags & 0x40000000u) && keyBar && keyBar->height > 0 && view->project && !view->ownMarkers
        && (snapping || g_Prefs.alwaysDrawMarkerLines)) {
        const int style = snapping ? PS_SOLID : PS_DOT;
        ForMarkers(Project_GetKeyframeMarkers(view->project), [&](const _nkmarker& m) {
            Line(dc, TrackView_TimeToX(view, m.nPosition), r, style, NkGetUIColor(150));
        });
    }
    const bool loopOn = (view->state & TVS_LOOP) != 0;
    // The loop edges also show with looping off if the selection mode is 2, or is 1 while a
    // selection exists.
    const bool linked = g_Prefs.selectionMode == 2 || (g_Prefs.selectionMode == 1 && view->selectionLength != 0);
    if (own && (loopOn || linked) && view->loopLength > 0) {
        const COLORREF c = loopOn || snapping ? NkGetUIColor(151) : GetSysColor(COLOR_BTNSHADOW);
        Line(dc, TrackView_TimeToX(view, view->loopStart), r, PS_SOLID, c);
        Line(dc, TrackView_TimeToX(view, view->loopStart + view->loopLength), r, PS_SOLID, c);
    }
    RestoreDC(dc, saved);
    // GDI batches drawing calls; this sends them out before returning.
    GdiFlush();
}

void TrackView_BuildMarkerTimes(tTRACKVIEW* view, std::vector<int64_t>* times)
{
    times->clear();
    if (view->project || view->ownMarkers) {
        ForMarkers(TrackView_MarkerList(view), [&](const _nkmarker& m) { times->push_back(m.nPosition); });
        ForMarkers(TrackView_RegionList(view), [&](const _nkmarker& m) {
            times->push_back(m.nPosition);
            times->push_back(m.nPosition + m.nLength);
        });
    }
    // The main timeline's disc layout counts for snapping and marker steps too.
    if (view->mainExt && view->project && !view->ownMarkers)
        ForMarkers(Project_GetCdTracks(view->project), [&](const _nkmarker& m) {
            times->push_back(m.nPosition);
            if ((m.wFlags & 1) && m.nLength > 0)
                times->push_back(m.nPosition + m.nLength);
        });
    // std::unique drops only equal neighbours, so the sort has to come first; a region starting on
    // a marker then counts once.
    std::sort(times->begin(), times->end());
    times->erase(std::unique(times->begin(), times->end()), times->end());
    // The view keeps a pointer into the caller's vector, not a copy: the vector must outlive its
    // use, and this function must run again after any change to it.
    view->markerTimes = times->empty() ? nullptr : times->data();
    view->markerCount = (int)times->size();
}

bool TrackView_RippleMarkers(tTRACKVIEW* view, int64_t t, int64_t d, int insert)
{
    if (!view || !view->mainExt || !view->project || d <= 0)
        return false;
    tPROJECT* project = view->project;
    struct List {
        tNKLIST* list;
        int32_t saveKind;
        bool cd;
    } lists[] = {
        {Project_GetMarkers(project), UNDOSAVE_MARKERS, false},
        {Project_GetRegions(project), UNDOSAVE_REGIONS, false},
        {Project_GetCdTracks(project), UNDOSAVE_CDTRACKS, true},
        {g_Prefs.showCommandRuler ? Project_GetCommandMarkers(project) : nullptr, UNDOSAVE_COMMANDMARKERS, false},
        {g_Prefs.showKeyframeRuler ? Project_GetKeyframeMarkers(project) : nullptr, UNDOSAVE_KEYFRAMEMARKERS, false},
    };
    bool changed = false;
    for (const List& l : lists) {
        if (!l.list || l.list->nCount == 0)
            continue;
        int64_t amount = d;
        if (l.cd) {
            // CD marks move by whole CD frames (75 a second).
            const double frames = insert ? (double)(int64_t)(d * 75e-7 + 0.5) : (double)(int64_t)(d * 75e-7 + 0.00001);
            // With d = 1000000 (0.1 s, 7.5 frames) an insert rounds to 8 frames and gives 1066667,
            // while otherwise the fraction is cut to 7 frames, 933333. The 0.00001 keeps a whole
            // number of frames from dropping to the one below through floating-point error.
            amount = (int64_t)(frames / 75.0 * 1e7 + 0.5);
            // A shift that comes to no whole frame leaves the CD list as it is, and no undo copy
            // is made for it.
            if (amount <= 0)
                continue;
        }
        // The undo copy has to be taken before the ripple changes the list.
        EditTx_SaveMarkers(project, -1, l.saveKind);
        CProjectLock hold(project, 1);
        changed |= MarkerList_RippleForEdit(l.list, l.cd, insert != 0, t, amount);
    }
    if (changed) {
        Model_OrChanges(project, PRJCHG_MARKERS);
        TrackView_InvalidateParts(view, TVPART_MARKERBARS | TVPART_RULER);
    }
    return changed;
}
