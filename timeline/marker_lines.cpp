// Marker lines across a pane: the project's markers and region edges, and the loop region's edges,
// where snapping to markers is on or the lines are always shown.
#include "timeline/displaylist.h"

#include <algorithm>
#include <vector>

#include "include/prefs.h"
#include "include/project.h"
#include "model/markers.h"
#include "model/project.h"
#include "nkkernel.h"
#include "nklist.h"
#include "timeline/trackview.h"

namespace {

void Line(HDC dc, int x, const RECT& r, int style, COLORREF colour)
{
    if (x < r.left || x >= r.right)
        return;
    HGDIOBJ old = SelectObject(dc, NkGetUIPenWithStyle(style, 1, colour));
    MoveToEx(dc, x, r.top, nullptr);
    LineTo(dc, x, r.bottom);
    SelectObject(dc, old);
}

template <typename F> void ForMarkers(tNKLIST* list, F f)
{
    for (int32_t i = 0; list && i < list->nCount; ++i)
        if (const _nkmarker* m = static_cast<_nkmarker**>(list->pItems)[i])
            f(*m);
}

} // namespace

void TrackView_DrawMarkerLines(tTRACKVIEW* view, tTVPANE* pane, HDC dc, const RECT* clip)
{
    RECT r;
    if (!pane || pane->width <= 0 || pane->height <= 0 || !IntersectRect(&r, clip, &pane->rect))
        return;
    if (!(pane->flags & TVPF_MARKERLINEBITS) || view->visibleSpan <= 0)
        return;
    const bool snapping = g_Prefs.enableSnapping && g_Prefs.snapToMarkers;
    const int saved = SaveDC(dc);
    SetBkMode(dc, TRANSPARENT);
    const bool own = (pane->flags & TVPF_OWNMARKERLINES) != 0;
    if (own && view->project && (snapping || g_Prefs.alwaysDrawMarkerLines)) {
        const int style = snapping ? PS_SOLID : PS_DOT;
        ForMarkers(Project_GetMarkers(view->project), [&](const _nkmarker& m) {
            Line(dc, TrackView_TimeToX(view, m.nPosition), r, style, NkGetUIColor(130));
        });
        ForMarkers(Project_GetRegions(view->project), [&](const _nkmarker& m) {
            Line(dc, TrackView_TimeToX(view, m.nPosition), r, style, NkGetUIColor(131));
            Line(dc, TrackView_TimeToX(view, m.nPosition + m.nLength), r, style, NkGetUIColor(131));
        });
    }
    const bool loopOn = (view->state & TVS_LOOP) != 0;
    const bool linked = g_Prefs.selectionMode == 2 || (g_Prefs.selectionMode == 1 && view->selectionLength != 0);
    if (own && (loopOn || linked) && view->loopLength > 0) {
        const COLORREF c = loopOn || snapping ? NkGetUIColor(151) : GetSysColor(COLOR_BTNSHADOW);
        Line(dc, TrackView_TimeToX(view, view->loopStart), r, PS_SOLID, c);
        Line(dc, TrackView_TimeToX(view, view->loopStart + view->loopLength), r, PS_SOLID, c);
    }
    RestoreDC(dc, saved);
    GdiFlush();
}

void TrackView_BuildMarkerTimes(tTRACKVIEW* view, std::vector<int64_t>* times)
{
    times->clear();
    if (view->project) {
        ForMarkers(Project_GetMarkers(view->project), [&](const _nkmarker& m) { times->push_back(m.nPosition); });
        ForMarkers(Project_GetRegions(view->project), [&](const _nkmarker& m) {
            times->push_back(m.nPosition);
            times->push_back(m.nPosition + m.nLength);
        });
    }
    std::sort(times->begin(), times->end());
    times->erase(std::unique(times->begin(), times->end()), times->end());
    view->markerTimes = times->empty() ? nullptr : times->data();
    view->markerCount = (int)times->size();
}
