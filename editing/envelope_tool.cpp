// The Envelope tool of the track area: envelope points of track and event envelopes are dragged in
// time and value, a double-click on an envelope's line adds a point there, and everything else is
// the Normal tool's. Each gesture that changes points is one "Edit Track Envelope" step.
#include "editing/tools.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>
#include <windowsx.h>

#include "include/envelope.h"
#include "include/event.h"
#include "include/track.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "nklist.h"
#include "timeline/displaylist.h"
#include "timeline/trackview.h"
#include "tracks/envelope_lane.h"

namespace {

const int32_t kEditKindEnvelope = 77;   // "Edit Track Envelope"
const int kTolerance = 5;

struct tENVDRAG {
    tENVELOPESET* set;
    int32_t  envelope;    // index in the set
    int32_t  point;
    POINT    grab;        // point less pointer at the press
    POINT    press;
    bool     open;        // the undo step is open
    bool     changed;
};
tENVDRAG s_Drag;
std::vector<tNKENVELOPE_PT> s_Backup;   // the points at the press, put back by a cancel

bool Shown(const tENVELOPE* e)
{
    return e && !(e->dwFlags & (ENVF_HIDDEN | ENVF_NOTSHOWN)) && Envelope_GetCount(e) > 0;
}

// The first point whose pixel lies within the tolerance: [x - 5, x + 5) by [y - 5, y + 5).
int32_t HitPoint(const tENVELOPESET* set, const tENVELOPE* e, int x, int y, POINT* grab)
{
    const int n = Envelope_GetCount(e);
    for (int i = 0; i < n; ++i) {
        const POINT p = EnvelopeSet_PointToPixel(set, e, i, 1);
        if (p.x >= x - kTolerance && p.x < x + kTolerance && p.y >= y - kTolerance && p.y < y + kTolerance) {
            *grab = {p.x - x, p.y - y};
            return i;
        }
    }
    return -1;
}

// The set's time and the value at a pixel of its last drawn lane.
void PixelToPoint(const tENVELOPESET* set, const tENVELOPE* e, int x, int y, int64_t* time, float* value)
{
    const RECT& r = set->rcLane;
    const int w = r.right - r.left, h = r.bottom - r.top - 2;
    double v = e->fMin;
    if (h > 0)
        v = e->fMin + ((double)e->fMax - e->fMin) / h * (r.bottom - y - 1);
    if (e->dwParamType == 0 || e->dwParamType == 2 || e->dwParamType == 3)
        v = floor(v + 0.5);
    if (e->dwParamType == 2)
        v = v > ((double)e->fMin + e->fMax) / 2 ? e->fMax : e->fMin;
    *value = (float)std::clamp(v, (double)std::min(e->fMin, e->fMax), (double)std::max(e->fMin, e->fMax));
    double t = (double)set->nLaneTime;
    if (w > 0)
        t += ((double)(x - r.left) * (double)set->nLaneSpan + w / 2.0) / w;
    if (set->nMappedSpan && set->nSpan)
        t = t * (double)set->nSpan / (double)set->nMappedSpan;
    *time = (int64_t)t;
}

// The envelope whose point or line lies under the pointer in the set's lane: the selected one
// first. Sets *point to the point hit (-1 on the line only).
int32_t HitEnvelope(tENVELOPESET* set, int x, int y, int32_t* point, POINT* grab)
{
    *point = -1;
    if (!PtInRect(&set->rcLane, {x, y}) || set->rcLane.right <= set->rcLane.left)
        return -1;
    const int count = EnvelopeSet_GetCount(set);
    auto test = [&](int k) {
        const tENVELOPE* e = EnvelopeSet_GetAt(set, k);
        if (!Shown(e))
            return false;
        const int32_t p = HitPoint(set, e, x, y, grab);
        if (p >= 0) {
            *point = p;
            return true;
        }
        int64_t t;
        float v;
        PixelToPoint(set, e, x, y, &t, &v);
        // The line's y at the pointer: the curve of the segment that holds its time.
        const tNKENVELOPE_PT* pts = Envelope_Points(e);
        int32_t seg = 0;
        for (int32_t i = 0; i < Envelope_GetCount(e); ++i)
            if (pts[i].nTime <= t)
                seg = i;
        const double value = Envelope_ValueOnSegment(e, seg, t);
        const int hh = set->rcLane.bottom - set->rcLane.top - 2;
        const int cy = hh <= 0 || e->fMax == e->fMin
                           ? (int)set->rcLane.top
                           : (int)(set->rcLane.bottom - 1 - floor(hh * (value - e->fMin) / ((double)e->fMax - e->fMin) + 0.5));
        return abs(cy - y) <= kTolerance;
    };
    if (set->nFocusEnvelope >= 0 && set->nFocusEnvelope < count && test(set->nFocusEnvelope))
        return set->nFocusEnvelope;
    for (int k = 0; k < count; ++k)
        if (k != set->nFocusEnvelope && test(k))
            return k;
    return -1;
}

// The lane under the pointer: the track's own envelopes (drawn on top), then the event's.
tENVELOPESET* LaneAt(tTRACKVIEW* view, int x, int y)
{
    const int row = TrackView_TrackAtY(view, y);
    tNKLIST* tracks = view->project ? Project_GetTracks(view->project) : nullptr;
    if (!tracks || row < 0 || row >= tracks->nCount)
        return nullptr;
    tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[row];
    int32_t point;
    POINT grab;
    if (EnvelopeSet_GetCount(&track->envelopes) > 0 && HitEnvelope(&track->envelopes, x, y, &point, &grab) >= 0)
        return &track->envelopes;
    const int64_t t = TrackView_XToTime(view, x);
    for (int32_t k = 0; k < Track_GetEventCount(track); ++k) {
        tEVENT* e = Track_Events(track)[k];
        if (e->nStart <= t && t < e->nStart + e->nLength && EnvelopeSet_GetCount(&e->envelopes) > 0
            && HitEnvelope(&e->envelopes, x, y, &point, &grab) >= 0)
            return &e->envelopes;
    }
    return nullptr;
}

void Repaint(tTRACKVIEW* view)
{
    TrackView_InvalidateParts(view, 0);
    if (view->hwnd)
        UpdateWindow(view->hwnd);
}

void EndDrag(tTRACKVIEW* view, int abandon)
{
    if (abandon && s_Drag.changed && s_Drag.set) {
        if (tENVELOPE* e = EnvelopeSet_GetAt(s_Drag.set, s_Drag.envelope)) {
            CProjectLock lock(EnvelopeSet_GetProject(s_Drag.set), 1);
            Envelope_ReplacePoints(e, s_Backup.data(), (int32_t)s_Backup.size());
        }
    }
    s_Backup.clear();
    if (s_Drag.open && s_Drag.set)
        EnvelopeSet_EndUndo(s_Drag.set, abandon || !s_Drag.changed);
    s_Drag = tENVDRAG{};
    view->mouseMode = 0;
    if (view->hwnd && GetCapture() == view->hwnd)
        ReleaseCapture();
    Repaint(view);
}

void MovePoint(tTRACKVIEW* view, int x, int y, bool fine)
{
    tENVELOPESET* set = s_Drag.set;
    tENVELOPE* e = set ? EnvelopeSet_GetAt(set, s_Drag.envelope) : nullptr;
    if (!e)
        return;
    const int n = Envelope_GetCount(e);
    if (s_Drag.point < 0 || s_Drag.point >= n)
        return;
    int64_t t;
    float v;
    PixelToPoint(set, e, x + s_Drag.grab.x, y + s_Drag.grab.y, &t, &v);
    tNKENVELOPE_PT p = Envelope_Points(e)[s_Drag.point];
    // Point 0 stays at time 0; the others stay between their neighbours.
    if (s_Drag.point == 0) {
        t = 0;
    } else {
        const int64_t lo = Envelope_Points(e)[s_Drag.point - 1].nTime + 1;
        const int64_t hi = s_Drag.point + 1 < n ? Envelope_Points(e)[s_Drag.point + 1].nTime - 1 : set->nSpan;
        t = std::clamp(t, lo, std::max(lo, hi));
    }
    if (fine)
        t = p.nTime;   // Ctrl: the value only
    if (t == p.nTime && v == p.fValue)
        return;
    p.nTime = t;
    p.fValue = v;
    {
        CProjectLock lock(EnvelopeSet_GetProject(set), 1);
        Envelope_SetPoint(e, s_Drag.point, &p);
    }
    s_Drag.changed = true;
    Repaint(view);
}

} // namespace

LRESULT EnvelopeTool_Mouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM keys, LPARAM lParam)
{
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    if (view->mouseMode == TAM_ENVELOPE) {
        switch (msg) {
        case WM_MOUSEMOVE:
            if (abs(x - s_Drag.press.x) > 1 || abs(y - s_Drag.press.y) > 1 || s_Drag.changed)
                MovePoint(view, x, y, (keys & MK_CONTROL) != 0);
            return 0;
        case WM_LBUTTONUP:
            MovePoint(view, x, y, (keys & MK_CONTROL) != 0);
            EndDrag(view, 0);
            return 0;
        case WM_CANCELMODE:
            EndDrag(view, 1);
            return 0;
        default:
            return 0;
        }
    }
    if (view->mouseMode == 0 && (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) && view->project) {
        if (tENVELOPESET* set = LaneAt(view, x, y)) {
            int32_t point = -1;
            POINT grab = {};
            const int32_t k = HitEnvelope(set, x, y, &point, &grab);
            tENVELOPE* e = k >= 0 ? EnvelopeSet_GetAt(set, k) : nullptr;
            if (e && (point >= 0 || msg == WM_LBUTTONDBLCLK)) {
                set->nFocusEnvelope = k;
                set->nHotEnvelope = k;
                s_Drag = tENVDRAG{};
                s_Drag.set = set;
                s_Drag.envelope = k;
                s_Drag.press = {x, y};
                s_Backup.assign(Envelope_Points(e), Envelope_Points(e) + Envelope_GetCount(e));
                s_Drag.open = NK_SUCCEEDED(EnvelopeSet_BeginUndo(set, kEditKindEnvelope));
                EnvelopeSet_RecordUndo(set);
                if (point < 0) {
                    // A double-click on the line: a new point on it, dragged from there.
                    int64_t t;
                    float v;
                    PixelToPoint(set, e, x, y, &t, &v);
                    CProjectLock lock(EnvelopeSet_GetProject(set), 1);
                    point = EnvelopeSet_AddPointAtTime(set, e, t);
                    s_Drag.changed = point >= 0;
                }
                if (point < 0) {
                    EndDrag(view, 1);
                    return 0;
                }
                s_Drag.point = point;
                s_Drag.grab = grab;
                view->mouseMode = TAM_ENVELOPE;
                if (view->hwnd)
                    SetCapture(view->hwnd);
                Repaint(view);
                return 0;
            }
        }
    }
    return NormalTool_Mouse(view, pane, msg, keys, lParam);
}

int EnvelopeTool_Cursor(tTRACKVIEW* view, tTVPANE* pane, uint32_t hitCode)
{
    if (view->mouseMode == TAM_ENVELOPE)
        return CUR_MOVE;
    return NormalTool_Cursor(view, pane, hitCode);
}

void EnvelopeTool_Activate(tTRACKVIEW* view, tTVPANE*, int kind, int)
{
    // The lanes' colours of the tool's mode.
    EnvelopeColors_Rebuild(kind == 2 ? 1 : 0);
    TrackView_InvalidateParts(view, 0);
}
