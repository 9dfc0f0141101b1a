// The Envelope tool of the track area: envelope points of track and event envelopes are dragged in
// time (snapped unless Shift is held) and value, the selected points move together, a band in a
// track's lane selects the points it encloses, a double-click on a line adds a point there, a right
// click on a point or line opens its menu, and cut, copy, paste and delete act on points. Everything
// else is the Normal tool's. Each gesture that changes points is one "Edit Track Envelope" step.
#include "editing/tools.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>
#include <windowsx.h>

#include "editing/editing.h"
#include "editing/envelope_text.h"
#include "editing/event_menu.h"
#include "editing/snap.h"
#include "include/envelope.h"
#include "include/event.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/envelope.h"
#include "model/envelope_kinds.h"
#include "model/envelope_edit.h"
#include "model/envelope_set.h"
#include "model/keyframe_lanes.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "model/event.h"
#include "nklist.h"
#include "persist/undo_buffer.h"
#include "nknumber.h"
#include "timeline/displaylist.h"
#include "timeline/inplace_edit.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "tracks/envelope_lane.h"

#include "resources/command_ids.h"
#include "resources/editing_res.h"

namespace {

const int32_t kEditKindEnvelope = 77;   // "Edit Track Envelope"
const int kTolerance = 5;

enum : int { DRAG_POINT = 1, DRAG_SELECTION = 2, DRAG_SEGMENT = 3 };

struct tENVDRAG {
    tENVELOPESET* set;
    int32_t  envelope;    // index in the set
    int32_t  point;
    int      kind;        // DRAG_*
    POINT    grab;        // point less pointer at the press
    POINT    press;
    POINT    last;        // the pointer at the last step of a selection move
    bool     open;        // the undo step is open
    bool     changed;
    bool     segment;     // the selection is the dragged segment's ends, cleared at the end
    bool     segmentHold; // a hold segment's line: its start point moves in value only
    bool     moved;       // the pointer left the press
    float    pressValue;  // the dragged point's value at the press (fine moves count from it)
};
tENVDRAG s_Drag;
std::vector<tNKENVELOPE_PT> s_Backup;   // the points at the press, put back by a cancel

// A band over a track's lane: pending until the pointer leaves the drag threshold.
struct tENVBAND {
    tENVELOPESET* set;
    POINT press, corner;
    bool  active, drawn;
};
tENVBAND s_Band;

// The point clipboard: one envelope kind's points from the start of the copied range.
struct tPOINTCLIP {
    int32_t kind = -1;
    int64_t length = 0;
    float   minimum = 0, maximum = 1;
    std::vector<tNKENVELOPE_PT> points;
};
tPOINTCLIP s_Clip;
// The right button's release after a lane menu belongs to that menu.
bool s_SwallowRightUp;

bool Shown(const tENVELOPE* e)
{
    return e && !(e->dwFlags & (ENVF_HIDDEN | ENVF_NOTSHOWN)) && Envelope_GetCount(e) > 0;
}

bool AnyShown(const tENVELOPESET* set)
{
    for (int k = 0; k < EnvelopeSet_GetCount(set); ++k)
        if (Shown(EnvelopeSet_GetAt(set, k)))
            return true;
    return false;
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

// The segment (index of its start point) that holds a set time.
int32_t SegmentAt(const tENVELOPE* e, int64_t t)
{
    const tNKENVELOPE_PT* pts = Envelope_Points(e);
    int32_t seg = 0;
    for (int32_t i = 0; i < Envelope_GetCount(e); ++i)
        if (pts[i].nTime <= t)
            seg = i;
    return seg;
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
        const double value = Envelope_ValueOnSegment(e, SegmentAt(e, t), t);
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

tTRACK* TrackAtRow(tTRACKVIEW* view, int y)
{
    const int row = TrackView_TrackAtY(view, y);
    tNKLIST* tracks = view->project ? Project_GetTracks(view->project) : nullptr;
    if (!tracks || row < 0 || row >= tracks->nCount)
        return nullptr;
    return static_cast<tTRACK**>(tracks->pItems)[row];
}

// The lane under the pointer: the track's own envelopes (drawn on top), then the event's.
tENVELOPESET* LaneAt(tTRACKVIEW* view, int x, int y)
{
    tTRACK* track = TrackAtRow(view, y);
    if (!track)
        return nullptr;
    int32_t point;
    POINT grab;
    if (EnvelopeSet_GetCount(&track->envelopes) > 0 && HitEnvelope(&track->envelopes, x, y, &point, &grab) >= 0)
        return &track->envelopes;
    const int64_t t = TrackView_XToTime(view, x);
    for (int32_t k = 0; k < Track_GetEventCount(track); ++k) {
        tEVENT* e = Track_Events(track)[k];
        if (e->nStart <= t && t < e->nStart + e->nLength && EnvelopeSet_GetCount(Event_Envelopes(e)) > 0
            && HitEnvelope(Event_Envelopes(e), x, y, &point, &grab) >= 0)
            return Event_Envelopes(e);
    }
    return nullptr;
}

tTRACK* TrackOfSet(const tENVELOPESET* set)
{
    if (!set || !set->pOwner)
        return nullptr;
    const int32_t kind = *static_cast<const int32_t*>(set->pOwner);
    if (kind == OBJKIND_TRACK)
        return static_cast<tTRACK*>(set->pOwner);
    if (kind == OBJKIND_EVENT)
        return static_cast<tEVENT*>(set->pOwner)->pTrack;
    return nullptr;
}

void Repaint(tTRACKVIEW* view)
{
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    if (view->hwnd)
        UpdateWindow(view->hwnd);
}

bool Open(tENVELOPESET* set)
{
    const bool open = NK_SUCCEEDED(EnvelopeSet_BeginUndo(set, kEditKindEnvelope));
    EnvelopeSet_RecordUndo(set);
    return open;
}

void Close(tENVELOPESET* set, bool open, bool changed)
{
    if (open)
        EnvelopeSet_EndUndo(set, changed ? 0 : 1);
    if (changed)
        if (tPROJECT* project = EnvelopeSet_GetProject(set))
            Project_OrChanges(project, 0x20000000);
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
    if (s_Drag.set && s_Drag.segment) {
        CProjectLock lock(EnvelopeSet_GetProject(s_Drag.set), 1);
        s_Drag.set->dwSelFirst = s_Drag.set->dwSelCount = 0;
    }
    if (s_Drag.set)
        Close(s_Drag.set, s_Drag.open, !abandon && s_Drag.changed);
    s_Drag = tENVDRAG{};
    view->mouseMode = 0;
    if (view->hwnd && GetCapture() == view->hwnd)
        ReleaseCapture();
    TrackView_HideTrackingTip(view);
    Repaint(view);
}

// A point's set time snapped on the timeline: the set's time mapped and offset there and back.
int64_t SnapPointTime(tTRACKVIEW* view, const tENVELOPESET* set, int64_t t)
{
    int64_t timeline = EnvelopeSet_MapTime(set, t) + set->nTimeOffset;
    const tEVENT* owner = set->pOwner && *static_cast<const int32_t*>(set->pOwner) == OBJKIND_EVENT
                              ? static_cast<const tEVENT*>(set->pOwner) : nullptr;
    const int64_t snapped = TrackView_SnapEventTime(view, timeline, TrackOfSet(set), owner);
    if (snapped == timeline)
        return t;
    timeline = snapped - set->nTimeOffset;
    if (set->nMappedSpan && set->nSpan)
        return (int64_t)floor((double)timeline * (double)set->nSpan / (double)set->nMappedSpan + 0.5);
    return timeline;
}

bool GainLike(const tENVELOPE* e)
{
    return e->nKind == ENVKIND_VOLUME || (e->nKind >= ENVKIND_BUSSEND_A && e->nKind <= ENVKIND_BUSSEND_Z)
           || (e->nKind >= ENVKIND_FXSEND_FIRST && e->nKind <= ENVKIND_FXSEND_LAST) || (e->dwFlags & ENVF_VOLUMEPLUGIN);
}

} // namespace

// Moves the set's point selection by a time and value delta; gain-like kinds of unequal values
// scale by the ratio of reference + delta to reference. The deltas shrink so that every point stays
// in range and between its unselected neighbours. 1 when anything moved.
int EnvelopeSet_MoveSelectedPoints(tENVELOPESET* set, tENVELOPE* e, int64_t dt, double dv, double reference)
{
    const int n = Envelope_GetCount(e);
    const int first = (int)set->dwSelFirst, count = (int)set->dwSelCount;
    if (count <= 0 || first < 0 || first + count > n)
        return 0;
    tNKENVELOPE_PT* p = Envelope_Points(e);
    const double lo = std::min(e->fMin, e->fMax), hi = std::max(e->fMin, e->fMax);
    bool equal = true;
    for (int i = first; i < first + count; ++i)
        equal &= p[i].fValue == p[first].fValue;
    const bool ratio = GainLike(e) && !equal;
    double factor = 1.0;
    if (ratio) {
        if (reference <= 0 || reference + dv <= 0)
            return 0;
        factor = (reference + dv) / reference;
        for (int i = first; i < first + count; ++i)
            if (p[i].fValue > 0)
                factor = std::clamp(factor, lo / p[i].fValue, hi / p[i].fValue);
    } else {
        for (int i = first; i < first + count; ++i)
            dv = std::clamp(dv, lo - p[i].fValue, hi - p[i].fValue);
    }
    if (first == 0)
        dt = 0;   // point 0 stays at time 0
    if (dt != 0) {
        const int64_t before = first > 0 ? p[first - 1].nTime + 1 : 1;
        const int64_t after = first + count < n ? p[first + count].nTime - 1 : set->nSpan - 1;
        dt = std::clamp(dt, before - p[first].nTime, std::max<int64_t>(after - p[first + count - 1].nTime, 0));
    }
    if (dt == 0 && (ratio ? factor == 1.0 : dv == 0))
        return 0;
    for (int i = first; i < first + count; ++i) {
        tNKENVELOPE_PT q = p[i];
        q.nTime += dt;
        q.fValue = (float)std::clamp(ratio ? q.fValue * factor : q.fValue + dv, lo, hi);
        Envelope_SetPoint(e, i, &q);
    }
    return 1;
}

namespace {

// The dragged point's name, time and value in a tracking tip beside it, in the words of the set's
// editing context.
void ShowPointTip(tTRACKVIEW* view, const tENVELOPESET* set, const tENVELOPE* e, int32_t point)
{
    if (point < 0 || point >= Envelope_GetCount(e))
        return;
    wchar_t text[256];
    if (EnvelopeSet_PointText(set, e, &Envelope_Points(e)[point], text, 256) <= 0)
        return;
    const POINT p = EnvelopeSet_PointToPixel(set, e, point, 1);
    TrackView_ShowTipAt(view, p.x + 8, p.y + 12, text, nullptr);
}

// A fine move's value change for a number of pixels upward: a thousandth of the range a pixel,
// whole steps for integer and enumerated parameters, the whole range for a switch.
double FineStep(const tENVELOPE* e, int pixels)
{
    const double range = (double)e->fMax - e->fMin;
    switch (e->dwParamType) {
    case 0:
    case 3: return pixels;
    case 2: return pixels * range;
    default: return pixels * range * 0.001;
    }
}

void MovePoint(tTRACKVIEW* view, int x, int y, WPARAM keys)
{
    tENVELOPESET* set = s_Drag.set;
    tENVELOPE* e = set ? EnvelopeSet_GetAt(set, s_Drag.envelope) : nullptr;
    if (!e)
        return;
    const int n = Envelope_GetCount(e);
    if (s_Drag.point < 0 || s_Drag.point >= n)
        return;
    // Ctrl: fine steps of the value, the time held; Ctrl+Alt: the time held; Alt: the value held.
    const bool ctrl = (keys & MK_CONTROL) != 0, alt = GetKeyState(VK_MENU) < 0;
    const bool fine = ctrl && !alt;
    const bool valueOnly = ctrl;
    const bool timeOnly = !ctrl && alt;
    int64_t t;
    float v;
    PixelToPoint(set, e, x + s_Drag.grab.x, y + s_Drag.grab.y, &t, &v);
    const double lo = std::min(e->fMin, e->fMax), hi = std::max(e->fMin, e->fMax);
    if (s_Drag.kind == DRAG_SELECTION || s_Drag.kind == DRAG_SEGMENT) {
        int64_t t0;
        float v0;
        PixelToPoint(set, e, s_Drag.last.x + s_Drag.grab.x, s_Drag.last.y + s_Drag.grab.y, &t0, &v0);
        double reference = Envelope_Points(e)[s_Drag.point].fValue;
        if (s_Drag.kind == DRAG_SEGMENT) {
            // A segment moves up and down only, measured from the line under the pointer.
            t = t0;
            if (set->dwSelCount > 1)
                reference = Envelope_ValueOnSegment(e, s_Drag.point, t0);
        }
        double dv = timeOnly ? 0 : (double)v - v0;
        if (fine)
            dv = FineStep(e, s_Drag.last.y - y);
        int moved;
        {
            CProjectLock lock(EnvelopeSet_GetProject(set), 1);
            moved = EnvelopeSet_MoveSelectedPoints(set, e, valueOnly ? 0 : t - t0, dv, reference);
        }
        s_Drag.last = {x, y};
        if (moved) {
            s_Drag.changed = true;
            Repaint(view);
            ShowPointTip(view, set, e, s_Drag.point);
        }
        return;
    }
    tNKENVELOPE_PT p = Envelope_Points(e)[s_Drag.point];
    // Point 0 stays at time 0; the others stay between their neighbours. A hold segment dragged
    // by its line keeps its time.
    if (s_Drag.point == 0 || valueOnly || s_Drag.segmentHold) {
        t = p.nTime;
    } else {
        if (!(keys & MK_SHIFT) && g_Prefs.enableSnapping)
            t = SnapPointTime(view, set, t);
        const int64_t lo = Envelope_Points(e)[s_Drag.point - 1].nTime + 1;
        const int64_t hi = s_Drag.point + 1 < n ? Envelope_Points(e)[s_Drag.point + 1].nTime - 1 : set->nSpan;
        t = std::clamp(t, lo, std::max(lo, hi));
    }
    if (timeOnly)
        v = p.fValue;
    else if (fine)
        v = (float)std::clamp(s_Drag.pressValue + FineStep(e, s_Drag.press.y - y), lo, hi);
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
    ShowPointTip(view, set, e, s_Drag.point);
}

// ---- The band ----

void DrawBand(tTRACKVIEW* view)
{
    if (!view->hwnd || !s_Band.active)
        return;
    HDC dc = GetDC(view->hwnd);
    const int old = SetROP2(dc, R2_NOT);
    HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, std::min(s_Band.press.x, s_Band.corner.x), std::min(s_Band.press.y, s_Band.corner.y),
              std::max(s_Band.press.x, s_Band.corner.x) + 1, std::max(s_Band.press.y, s_Band.corner.y) + 1);
    SelectObject(dc, brush);
    SelectObject(dc, pen);
    SetROP2(dc, old);
    ReleaseDC(view->hwnd, dc);
    s_Band.drawn = !s_Band.drawn;
}

// The run of points of the set's selected envelope from the first to the last one inside the band.
void SelectInBand(tENVELOPESET* set, const RECT& band)
{
    tENVELOPE* e = EnvelopeSet_GetFocusEnvelope(set);
    int32_t first = -1, last = -1;
    for (int32_t i = 0; e && i < Envelope_GetCount(e); ++i) {
        const POINT p = EnvelopeSet_PointToPixel(set, e, i, 0);
        if (PtInRect(&band, p)) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    set->dwSelFirst = first < 0 ? 0 : (uint32_t)first;
    set->dwSelCount = first < 0 ? 0 : (uint32_t)(last - first + 1);
    set->nHotEnvelope = set->nFocusEnvelope;
}

// ---- The point menu ----

// Whether the point's stored value or curve changed.
bool PointCommand(tENVELOPESET* set, tENVELOPE* e, int id, int32_t point, int x, int y)
{
    const int n = Envelope_GetCount(e);
    if (point < 0 || point >= n)
        return false;
    tNKENVELOPE_PT p = Envelope_Points(e)[point];
    const tNKENVELOPE_PT before = p;
    switch (id) {
    case ID_ENVELOPE_LINEAR: p.nCurve = ENVCURVE_LINEAR; break;
    case ID_ENVELOPE_FAST: p.nCurve = ENVCURVE_FAST; break;
    case ID_ENVELOPE_SLOW: p.nCurve = ENVCURVE_SLOW; break;
    case ID_ENVELOPE_SMOOTH: p.nCurve = ENVCURVE_SMOOTH; break;
    case ID_ENVELOPE_SHARP: p.nCurve = ENVCURVE_SHARP; break;
    case ID_ENVELOPE_HOLD: p.nCurve = ENVCURVE_HOLD; break;
    case ID_ENVELOPE_SET_MAXIMUM: p.fValue = e->fMax; break;
    case ID_ENVELOPE_SET_DEFAULT: p.fValue = e->fDefault; break;
    case ID_ENVELOPE_SET_MINIMUM: p.fValue = e->fMin; break;
    case ID_ENVELOPE_FLIP: p.fValue = e->fMax - (p.fValue - e->fMin); break;
    case ID_ENVELOPE_DELETE_POINT:
        if (EnvelopeSet_IsPointSelected(point, set, e)) {
            EnvelopeSet_DeleteSelectedPoints(e, set);
            return true;
        }
        return EnvelopeSet_DeletePoint(set, e, point);
    case ID_ENVELOPE_ADD_POINT: {
        int64_t t;
        float v;
        PixelToPoint(set, e, x, y, &t, &v);
        return EnvelopeSet_AddPointAtTime(set, e, t) >= 0 && Envelope_GetCount(e) > n;
    }
    case ID_ENVELOPE_SELECT_ALL:
        if (set->dwSelCount > 0) {
            set->dwSelFirst = 0;
            set->dwSelCount = 0;
        } else {
            set->dwSelFirst = 0;
            set->dwSelCount = (uint32_t)n;
            set->nHotEnvelope = EnvelopeSet_IndexOf(set, e);
        }
        return false;
    case ID_ENVELOPE_RESET_ALL:
        set->dwSelFirst = 0;
        set->dwSelCount = 0;
        return NK_SUCCEEDED(Envelope_ResetToDefault(e)) && (n != 1 || before.fValue != e->fDefault);
    default:
        return false;
    }
    if (p.nCurve == before.nCurve && p.fValue == before.fValue)
        return false;
    return NK_SUCCEEDED(Envelope_SetPoint(e, point, &p));
}

// Levels read in dB (volume, sends and envelopes that act as volume), everything else in percent.
bool ShowsDecibels(const tENVELOPE* e)
{
    return e->nKind == ENVKIND_VOLUME || (e->nKind >= ENVKIND_BUSSEND_A && e->nKind <= ENVKIND_BUSSEND_Z)
           || (e->nKind >= ENVKIND_FXSEND_FIRST && e->nKind <= ENVKIND_FXSEND_LAST) || (e->dwFlags & ENVF_VOLUMEPLUGIN);
}

const int kSilenceTenths = -600;

void FormatPointValue(const tENVELOPE* e, float value, wchar_t* text, int capacity)
{
    if (ShowsDecibels(e)) {
        const int tenths = Gain_ToDbTenths(value, kSilenceTenths);
        if (tenths <= kSilenceTenths)
            swprintf(text, capacity, L"-Inf dB");
        else
            swprintf(text, capacity, L"%.1f dB", tenths / 10.0);
    } else {
        swprintf(text, capacity, L"%.1f %%", value * 100.0);
    }
}

// The typed text as a value of the envelope, clamped to its range; false for an empty or
// unreadable text.
bool ParsePointValue(const tENVELOPE* e, const wchar_t* text, float* value)
{
    while (*text == L' ')
        ++text;
    if (!*text)
        return false;
    double v;
    if (ShowsDecibels(e) && _wcsnicmp(text, L"-inf", 4) == 0) {
        v = 0.0;
    } else {
        const wchar_t* end = text;
        const double x = NkTextToDoubleToken(text, &end);
        if (end == text)
            return false;
        v = ShowsDecibels(e) ? Level_TenthDbToGain((int32_t)floor(x * 10.0 + 0.5), kSilenceTenths) : x * 0.01;
    }
    *value = (float)std::clamp(v, (double)e->fMin, (double)e->fMax);
    return true;
}

// A box at the point for typing its value; true with the value when one was typed.
bool AskPointValue(tTRACKVIEW* view, const tENVELOPE* e, int32_t point, int x, int y, float* value)
{
    if (!e || point < 0 || point >= Envelope_GetCount(e) || !view->hwnd)
        return false;
    const TEXTMETRICW tm = InPlaceEdit_FontMetrics(view->hwnd, view->font);
    const RECT box = {x + 2, y - tm.tmHeight - 1, x + 2 + 10 * tm.tmAveCharWidth, y + 2};
    wchar_t text[80];
    FormatPointValue(e, Envelope_Points(e)[point].fValue, text, 80);
    return InPlaceEdit_Run(view->hwnd, box, view->font, text, 80) && ParsePointValue(e, text, value);
}

void RemoveItem(HMENU menu, UINT id)
{
    if (HMENU owner = Menu_FindSubmenuOf(menu, id))
        DeleteMenu(owner, id, MF_BYCOMMAND);
}

void SetText(HMENU menu, UINT id, UINT textId)
{
    wchar_t text[96] = {};
    if (LoadStringW(GetModuleHandleW(nullptr), textId, text, 96) <= 0)
        return;
    MENUITEMINFOW mii = {sizeof(mii)};
    mii.fMask = MIIM_STRING;
    mii.dwTypeData = text;
    SetMenuItemInfoW(menu, id, FALSE, &mii);
}

LRESULT LaneMenu(tTRACKVIEW* view, tENVELOPESET* set, int32_t k, int32_t point, int x, int y)
{
    tENVELOPE* e = EnvelopeSet_GetAt(set, k);
    if (!e)
        return 0;
    set->nFocusEnvelope = k;
    if (set->nHotEnvelope != k) {
        set->nHotEnvelope = k;
        set->dwSelFirst = set->dwSelCount = 0;
    }
    int64_t t;
    float v;
    PixelToPoint(set, e, x, y, &t, &v);
    const int32_t clicked = point >= 0 ? point : SegmentAt(e, t);
    HMENU menus = TrackView_LoadPopupMenus(IDM_ENVELOPE_POPUPS);
    HMENU menu = menus ? GetSubMenu(menus, point >= 0 ? ENVMENU_POINT : ENVMENU_LINE) : nullptr;
    if (!menu) {
        if (menus)
            DestroyMenu(menus);
        return 0;
    }
    if (point >= 0) {
        EnableMenuItem(menu, ID_ENVELOPE_DELETE_POINT, MF_BYCOMMAND | (point == 0 ? MF_GRAYED : MF_ENABLED));
        EnvelopeLane_SetPointMenuTexts(e, menu);
    } else {
        const bool free = !Envelope_HasPointAt(e, t);
        EnableMenuItem(menu, ID_ENVELOPE_ADD_POINT, MF_BYCOMMAND | (free ? MF_ENABLED : MF_GRAYED));
        if (free)
            SetMenuDefaultItem(menu, ID_ENVELOPE_ADD_POINT, FALSE);
    }
    static const std::pair<int32_t, UINT> kCurves[] = {{ENVCURVE_HOLD, ID_ENVELOPE_HOLD},
                                                       {ENVCURVE_LINEAR, ID_ENVELOPE_LINEAR},
                                                       {ENVCURVE_FAST, ID_ENVELOPE_FAST},
                                                       {ENVCURVE_SLOW, ID_ENVELOPE_SLOW},
                                                       {ENVCURVE_SMOOTH, ID_ENVELOPE_SMOOTH},
                                                       {ENVCURVE_SHARP, ID_ENVELOPE_SHARP}};
    const int32_t curve = Envelope_Points(e)[clicked].nCurve;
    for (const auto& [c, id] : kCurves)
        CheckMenuItem(menu, id, MF_BYCOMMAND | (c == curve ? MF_CHECKED : MF_UNCHECKED));
    // Plug-in properties are not here; stepped envelopes have no curves and no typed values.
    if (!EnvelopeKind_IsPlugIn(e->nKind))
        RemoveItem(menu, ID_ENVELOPE_FX_PROPERTIES);
    const bool stepped = Envelope_IsStepped(e);
    if (stepped) {
        for (const auto& [c, id] : kCurves)
            RemoveItem(menu, id);
        RemoveItem(menu, ID_ENVELOPE_SET_TO);
    }
    const bool selection = set->dwSelCount > 0;
    if (selection)
        SetText(menu, ID_ENVELOPE_SELECT_ALL, IDS_ENV_SELECT_NONE);
    if (selection || view->selectionLength != 0) {
        SetText(menu, ID_ENVELOPE_FLIP, IDS_ENV_FLIP_SELECTED);
        SetText(menu, ID_ENVELOPE_THIN, IDS_ENV_THIN_SELECTED);
    }
    if (stepped)
        EnableMenuItem(menu, ID_ENVELOPE_THIN, MF_BYCOMMAND | MF_GRAYED);
    Menu_TidySeparators(menu);
    const bool open = Open(set);
    POINT screen = {x, y};
    if (view->hwnd)
        ClientToScreen(view->hwnd, &screen);
    const UINT how = TPM_RETURNCMD | TPM_RIGHTBUTTON;
    const UINT command = g_TrackViewTrackPopup ? g_TrackViewTrackPopup(menu, how, screen.x, screen.y, view->hwnd)
                                               : (UINT)TrackPopupMenu(menu, how, screen.x, screen.y, 0, view->hwnd,
                                                                      nullptr);
    DestroyMenu(menus);
    bool changed = false;
    // The typed value is asked before the lock is taken: the edit box runs its own message loop.
    float typed = 0.0f;
    const bool valueTyped = command == ID_ENVELOPE_SET_TO && AskPointValue(view, e, clicked, x, y, &typed);
    {
        CProjectLock lock(EnvelopeSet_GetProject(set), 1);
        e = EnvelopeSet_GetAt(set, k);
        const int n = e ? Envelope_GetCount(e) : 0;
        if (!e || command == 0) {
        } else if (command == ID_ENVELOPE_SET_TO) {
            if (valueTyped && clicked >= 0 && clicked < n && Envelope_Points(e)[clicked].fValue != typed) {
                tNKENVELOPE_PT p = Envelope_Points(e)[clicked];
                p.fValue = typed;
                changed = NK_SUCCEEDED(Envelope_SetPoint(e, clicked, &p));
            }
        } else if (command == ID_ENVELOPE_FLIP || command == ID_ENVELOPE_THIN) {
            // The point selection, else the points in the time selection, else all.
            int32_t first = 0, count = n;
            if (set->dwSelCount > 0) {
                first = (int32_t)set->dwSelFirst;
                count = (int32_t)set->dwSelCount;
            } else if (view->selectionLength != 0) {
                int64_t start = view->cursor, length = view->selectionLength;
                if (length < 0) {
                    start += length;
                    length = -length;
                }
                first = -1;
                count = 0;
                for (int32_t i = 0; i < n; ++i) {
                    const int64_t at = EnvelopeSet_MapTime(set, Envelope_Points(e)[i].nTime) + set->nTimeOffset;
                    if (at > start + length)
                        break;
                    if (at >= start) {
                        if (first < 0)
                            first = i;
                        ++count;
                    }
                }
            }
            if (first >= 0 && command == ID_ENVELOPE_FLIP) {
                for (int32_t i = first; i < first + count && i < n; ++i)
                    changed |= PointCommand(set, e, ID_ENVELOPE_FLIP, i, x, y);
            } else if (first >= 0) {
                changed = EnvelopeSet_ThinPoints(set, e, first, count);
            }
        } else if (command >= ID_ENVELOPE_DELETE_POINT && command <= ID_ENVELOPE_SET_TO) {
            changed = PointCommand(set, e, (int)command, clicked, x, y);
        } else if (EnvelopeSet_IsPointSelected(clicked, set, e) && set->dwSelCount > 0) {
            const int32_t first = (int32_t)set->dwSelFirst, count = (int32_t)set->dwSelCount;
            for (int32_t i = first; i < first + count && i < n; ++i)
                changed |= PointCommand(set, e, (int)command, i, x, y);
        } else {
            changed = PointCommand(set, e, (int)command, clicked, x, y);
        }
    }
    Close(set, open, changed);
    Repaint(view);
    return 0;
}

// ---- The point clipboard ----

tENVELOPESET* FocusedTrackSet(tTRACKVIEW* view)
{
    tNKLIST* tracks = view->project ? Project_GetTracks(view->project) : nullptr;
    const int focus = view->mainExt ? view->mainExt->focusTrack : -1;
    if (!tracks || focus < 0 || focus >= tracks->nCount)
        return nullptr;
    return &static_cast<tTRACK**>(tracks->pItems)[focus]->envelopes;
}

// The active set: the set of the last lane the tool edited (the view's primary envelope target,
// kept by description so that undo and redo do not lose it), else the focused track's.
tENVELOPESET* ActiveSet(tTRACKVIEW* view)
{
    if (tENVELOPESET* set = TrackView_GetEnvelopeTarget(view, 0))
        return set;
    return FocusedTrackSet(view);
}

void SetActive(tTRACKVIEW* view, tENVELOPESET* set)
{
    TrackView_SetEnvelopeTarget(view, 0, set);
}

// The lane that holds the selected envelope (the secondary target): points are selected in one
// lane at a time, so a lane taking the selection clears the previous one's.
void SelectLane(tTRACKVIEW* view, tENVELOPESET* set)
{
    tENVELOPESET* previous = TrackView_GetEnvelopeTarget(view, 1);
    if (previous && previous != set) {
        CProjectLock lock(view->project, 1);
        previous->dwSelFirst = previous->dwSelCount = 0;
    }
    TrackView_SetEnvelopeTarget(view, 1, set);
}

// The range the clipboard acts on, in the set's time: the time selection, else the span of the
// selected points.
bool EditRange(tTRACKVIEW* view, tENVELOPESET* set, tENVELOPE* e, int64_t* start, int64_t* length)
{
    int64_t s = view->cursor, l = view->selectionLength;
    if (l < 0) {
        s += l;
        l = -l;
    }
    if (l > 0) {
        *start = s - set->nTimeOffset;
        *length = l;
        return true;
    }
    if (set->dwSelCount == 0 || EnvelopeSet_GetHotEnvelope(set) != e)
        return false;
    const tNKENVELOPE_PT* p = Envelope_Points(e);
    const int32_t last = std::min<int32_t>((int32_t)(set->dwSelFirst + set->dwSelCount), Envelope_GetCount(e)) - 1;
    if (last < (int32_t)set->dwSelFirst)
        return false;
    *start = EnvelopeSet_MapTime(set, p[set->dwSelFirst].nTime);
    *length = EnvelopeSet_MapTime(set, p[last].nTime) - *start + 1;
    return true;
}

bool SelectedEnvelope(tTRACKVIEW* view, tENVELOPESET** set, tENVELOPE** e)
{
    *set = ActiveSet(view);
    *e = *set ? EnvelopeSet_GetFocusEnvelope(*set) : nullptr;
    if (*set && !*e && EnvelopeSet_GetCount(*set) > 0)
        *e = EnvelopeSet_GetAt(*set, 0);
    return *e != nullptr;
}

// Deletes the envelope's points whose timeline time lies in [start, start + length); point 0 stays.
bool DeleteRange(tENVELOPESET* set, tENVELOPE* e, int64_t start, int64_t length)
{
    bool changed = false;
    for (int32_t i = Envelope_GetCount(e) - 1; i >= 1; --i) {
        const int64_t t = EnvelopeSet_MapTime(set, Envelope_Points(e)[i].nTime);
        if (t >= start && t < start + length)
            changed |= EnvelopeSet_DeletePoint(set, e, i);
    }
    return changed;
}

} // namespace

void EnvelopeSet_DeleteSelectedPoints(tENVELOPE* e, tENVELOPESET* set)
{
    const int32_t n = Envelope_GetCount(e);
    if (!e || set->dwSelCount == 0)
        return;
    if (set->dwSelFirst == 0 && (int32_t)set->dwSelCount >= n) {
        Envelope_ResetToDefault(e);
    } else if (set->dwSelFirst > 0) {
        const int32_t first = (int32_t)set->dwSelFirst;
        for (int32_t left = std::min<int32_t>((int32_t)set->dwSelCount, n - first); left > 0; --left)
            Envelope_DeletePoints(e, first, 1);
    }
    set->dwSelFirst = 0;
    set->dwSelCount = 0;
}

bool EnvelopeTool_CanCopy(tTRACKVIEW* view)
{
    if (g_AppFlags & APPF_RECORDING)
        return false;
    tENVELOPESET* set;
    tENVELOPE* e;
    int64_t s, l;
    return SelectedEnvelope(view, &set, &e) && set->dwSelCount > 0 && EditRange(view, set, e, &s, &l);
}

void EnvelopeTool_CopyPoints(tTRACKVIEW* view, int cut)
{
    tENVELOPESET* set;
    tENVELOPE* e;
    int64_t start, length;
    if (!SelectedEnvelope(view, &set, &e) || set->dwSelCount == 0 || !EditRange(view, set, e, &start, &length))
        return;
    s_Clip = tPOINTCLIP{};
    s_Clip.kind = e->nKind;
    s_Clip.length = length;
    s_Clip.minimum = e->fMin;
    s_Clip.maximum = e->fMax;
    {
        CProjectLock lock(view->project, 0);
        for (int32_t i = 0; i < Envelope_GetCount(e); ++i) {
            tNKENVELOPE_PT p = Envelope_Points(e)[i];
            const int64_t t = EnvelopeSet_MapTime(set, p.nTime);
            if (t >= start && t < start + length) {
                p.nTime = t - start;
                s_Clip.points.push_back(p);
            }
        }
    }
    if (cut) {
        const bool open = Open(set);
        bool changed;
        {
            CProjectLock lock(view->project, 1);
            changed = DeleteRange(set, e, start, length);
        }
        if (changed)
            EditTx_MarkDirty(view->project);
        Close(set, open, changed);
        Repaint(view);
    }
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
}

void EnvelopeTool_DeletePoints(tTRACKVIEW* view)
{
    tENVELOPESET* set;
    tENVELOPE* e;
    int64_t start, length;
    if (!SelectedEnvelope(view, &set, &e) || !EditRange(view, set, e, &start, &length))
        return;
    const bool open = Open(set);
    bool changed;
    {
        CProjectLock lock(view->project, 1);
        changed = DeleteRange(set, e, start, length);
        set->dwSelFirst = set->dwSelCount = 0;
    }
    if (changed)
        EditTx_MarkDirty(view->project);
    Close(set, open, changed);
    Repaint(view);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
}

bool EnvelopeTool_CanPaste(tTRACKVIEW*)
{
    return s_Clip.kind >= 0 && !s_Clip.points.empty();
}

void EnvelopeTool_PastePoints(tTRACKVIEW* view, int keepCursor, int count)
{
    tENVELOPESET* set = FocusedTrackSet(view);
    if (!EnvelopeTool_CanPaste(view) || !set)
        return;
    tTRACK* track = static_cast<tTRACK*>(set->pOwner);
    tENVELOPE* e = EnvelopeSet_GetFocusEnvelope(set);
    const bool open = Open(set);
    bool changed = false;
    {
        CProjectLock lock(view->project, 1);
        if (!e) {
            // No selected envelope: the track's own first kind is made for the points.
            const int32_t kind = track->nType == TRACKTYPE_VIDEO ? ENVKIND_COMPOSITELEVEL : ENVKIND_VOLUME;
            e = EnvelopeSet_Find(set, kind);
            if (!e && TrackEnvelope_CreateKind(view->project, set, track->nType, kind, nullptr) == NK_S_OK) {
                e = EnvelopeSet_Find(set, kind);
                changed = true;
            }
            if (e)
                set->nFocusEnvelope = set->nHotEnvelope = EnvelopeSet_IndexOf(set, e);
        }
        int64_t at = view->cursor;
        if (view->selectionLength < 0)
            at += view->selectionLength;
        at -= set->nTimeOffset;
        for (int i = 0; e && i < std::max(count, 1); ++i, at += s_Clip.length) {
            for (const tNKENVELOPE_PT& p : s_Clip.points) {
                // Values keep their place in the range: rescaled from the copied kind's.
                const double span = (double)s_Clip.maximum - s_Clip.minimum;
                const double u = span != 0 ? (p.fValue - s_Clip.minimum) / span : 0;
                const float v = (float)std::clamp(e->fMin + u * ((double)e->fMax - e->fMin),
                                                  (double)std::min(e->fMin, e->fMax), (double)std::max(e->fMin, e->fMax));
                const int64_t t = std::max<int64_t>(at + p.nTime, 0);
                const int32_t index = Envelope_InsertPoint(set, e, t, v, 1);
                if (index >= 0) {
                    tNKENVELOPE_PT q = Envelope_Points(e)[index];
                    q.nCurve = p.nCurve;
                    Envelope_SetPoint(e, index, &q);
                }
                changed = true;
            }
        }
    }
    if (changed)
        EditTx_MarkDirty(view->project);
    Close(set, open, changed);
    if (!keepCursor && view->selectionLength == 0)
        TrackView_SetSelectionEx(view, view->cursor + s_Clip.length * std::max(count, 1), 0, 0);
    Repaint(view);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
}

LRESULT EnvelopeTool_EditMessage(tTRACKVIEW* view, UINT msg, WPARAM wParam)
{
    switch (msg) {
    case WM_CUT: EnvelopeTool_CopyPoints(view, 1); return 1;
    case WM_COPY: EnvelopeTool_CopyPoints(view, 0); return 1;
    case WM_PASTE: EnvelopeTool_PastePoints(view, 0, 1); return 1;
    case WM_CLEAR: EnvelopeTool_DeletePoints(view); return 1;
    case 32513: case 32514: case 32516: return EnvelopeTool_CanCopy(view) ? 1 : 0;
    case 32515: case 32518: return EnvelopeTool_CanPaste(view) ? 1 : 0;
    case 32519:
        // Event attributes (2) have no meaning for points.
        if (wParam != 2)
            EnvelopeTool_PastePoints(view, wParam == 0, 1);
        return 1;
    case 32520: {
        tENVELOPESET* set = ActiveSet(view);
        return set && set->dwSelCount > 0 ? 1 : 0;
    }
    default: return 0;
    }
}

namespace {

// A gesture of a lane under way: the drag of a point or of the selected points, or a band.
// 0 none, 1 taken, 2 a band that ended as a click.
int LaneGesture(tTRACKVIEW* view, UINT msg, WPARAM keys, int x, int y)
{
    if (view->mouseMode == TAM_ENVELOPE) {
        switch (msg) {
        case WM_MOUSEMOVE:
            if (abs(x - s_Drag.press.x) > 1 || abs(y - s_Drag.press.y) > 1 || s_Drag.moved) {
                s_Drag.moved = true;
                MovePoint(view, x, y, keys);
            }
            return 1;
        case WM_LBUTTONUP: {
            // A release where the press was moves nothing (a point just added stays on the line).
            const bool moved = s_Drag.moved || abs(x - s_Drag.press.x) > 1 || abs(y - s_Drag.press.y) > 1;
            const bool click = !s_Drag.changed && !moved;
            if (moved)
                MovePoint(view, x, y, keys);
            tENVELOPESET* set = s_Drag.set;
            tENVELOPE* e = set ? EnvelopeSet_GetAt(set, s_Drag.envelope) : nullptr;
            const int32_t point = s_Drag.point;
            const bool onLine = s_Drag.segment || s_Drag.segmentHold;
            EndDrag(view, 0);
            // A click on a line is a click on the timeline.
            if (click && onLine)
                return 2;
            // A click on a point puts the cursor there.
            if (click && e && point >= 0 && point < Envelope_GetCount(e))
                TrackView_SetSelectionEx(view, EnvelopeSet_MapTime(set, Envelope_Points(e)[point].nTime) + set->nTimeOffset,
                                         0, 0);
            return 1;
        }
        case WM_CANCELMODE:
            EndDrag(view, 1);
            return 1;
        default:
            return 1;
        }
    }
    if (view->mouseMode == TAM_ENVBAND) {
        switch (msg) {
        case WM_MOUSEMOVE: {
            if (!s_Band.active && abs(x - s_Band.press.x) <= view->dragThresholdX
                && abs(y - s_Band.press.y) <= view->dragThresholdY)
                return 1;
            const RECT& lane = s_Band.set->rcLane;
            if (s_Band.drawn)
                DrawBand(view);
            s_Band.active = true;
            s_Band.corner = {std::clamp<int>(x, lane.left, lane.right - 1), std::clamp<int>(y, lane.top, lane.bottom - 1)};
            DrawBand(view);
            return 1;
        }
        case WM_LBUTTONUP:
        case WM_CANCELMODE: {
            if (s_Band.drawn)
                DrawBand(view);
            const tENVBAND band = s_Band;
            s_Band = tENVBAND{};
            view->mouseMode = 0;
            if (view->hwnd && GetCapture() == view->hwnd)
                ReleaseCapture();
            if (msg == WM_CANCELMODE)
                return 1;
            if (!band.active)
                return 2;   // a click: the caller's
            const RECT r = {std::min(band.press.x, band.corner.x), std::min(band.press.y, band.corner.y),
                            std::max(band.press.x, band.corner.x), std::max(band.press.y, band.corner.y)};
            SelectLane(view, band.set);
            {
                CProjectLock lock(view->project, 1);
                SelectInBand(band.set, r);
            }
            SetActive(view, band.set);
            Repaint(view);
            App_OrChanges(&g_PendingChanges, CHG_GENERAL);
            return 1;
        }
        default:
            return 1;
        }
    }
    return 0;
}

// A double-click on a point: back to the envelope's default value, or with Shift deleted (point 0
// only goes back to the default). One step; the button's release that follows is swallowed.
bool PointDoubleClick(tTRACKVIEW* view, tENVELOPESET* set, int32_t k, int32_t point, WPARAM keys)
{
    tENVELOPE* e = EnvelopeSet_GetAt(set, k);
    SelectLane(view, set);
    set->nFocusEnvelope = set->nHotEnvelope = k;
    SetActive(view, set);
    const bool open = Open(set);
    bool changed;
    {
        CProjectLock lock(EnvelopeSet_GetProject(set), 1);
        if ((keys & MK_SHIFT) && point > 0) {
            changed = EnvelopeSet_DeletePoint(set, e, point);
        } else {
            tNKENVELOPE_PT p = Envelope_Points(e)[point];
            changed = p.fValue != e->fDefault;
            p.fValue = e->fDefault;
            if (changed)
                changed = NK_SUCCEEDED(Envelope_SetPoint(e, point, &p));
        }
    }
    Close(set, open, changed);
    if (changed)
        App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    // The release goes to an empty drag.
    s_Drag = tENVDRAG{};
    s_Drag.point = -1;
    view->mouseMode = TAM_ENVELOPE;
    if (view->hwnd)
        SetCapture(view->hwnd);
    Repaint(view);
    return true;
}

// A press on the set's points and lines: a drag, a new point on the line, the point or line menu.
bool LanePress(tTRACKVIEW* view, tENVELOPESET* set, UINT msg, WPARAM keys, int x, int y)
{
    const bool rightPress = msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK;
    int32_t point = -1;
    POINT grab = {};
    const int32_t k = HitEnvelope(set, x, y, &point, &grab);
    tENVELOPE* e = k >= 0 ? EnvelopeSet_GetAt(set, k) : nullptr;
    if (e && rightPress) {
        SelectLane(view, set);
        SetActive(view, set);
        s_SwallowRightUp = true;
        LaneMenu(view, set, k, point, x, y);
        return true;
    }
    if (e && !rightPress && point >= 0 && msg == WM_LBUTTONDBLCLK)
        return PointDoubleClick(view, set, k, point, keys);
    const bool segment = e && !rightPress && point < 0 && msg == WM_LBUTTONDOWN && !(keys & MK_SHIFT)
                         && TrackView_GetTool(view) == TVT_ENVELOPE;
    if (!e || rightPress || !(point >= 0 || segment || msg == WM_LBUTTONDBLCLK || (keys & MK_SHIFT)))
        return false;
    SelectLane(view, set);
    if (set->nHotEnvelope != k) {
        set->dwSelFirst = set->dwSelCount = 0;
    }
    set->nFocusEnvelope = k;
    set->nHotEnvelope = k;
    SetActive(view, set);
    s_Drag = tENVDRAG{};
    s_Drag.set = set;
    s_Drag.envelope = k;
    s_Drag.press = s_Drag.last = {x, y};
    s_Drag.kind = point >= 0 && set->dwSelCount > 1 && EnvelopeSet_IsPointSelected(point, set, e)
                      ? DRAG_SELECTION : DRAG_POINT;
    s_Backup.assign(Envelope_Points(e), Envelope_Points(e) + Envelope_GetCount(e));
    s_Drag.open = Open(set);
    if (segment) {
        // The segment under the pointer: its two ends move together in value; a hold segment is
        // its start point's level alone.
        int64_t t;
        float v;
        PixelToPoint(set, e, x, y, &t, &v);
        point = SegmentAt(e, t);
        const bool last = point + 1 >= Envelope_GetCount(e);
        const bool hold = Envelope_Points(e)[point].nCurve == ENVCURVE_HOLD;
        if (!hold || last) {
            CProjectLock lock(EnvelopeSet_GetProject(set), 1);
            set->dwSelFirst = (uint32_t)point;
            set->dwSelCount = last ? 1u : 2u;
            set->nHotEnvelope = k;
            s_Drag.segment = true;
            s_Drag.kind = DRAG_SEGMENT;
        } else {
            s_Drag.segmentHold = true;
        }
        grab = {0, 0};
    } else if (point < 0) {
        // A double-click (or Shift+press) on the line: a new point on it, dragged from there.
        int64_t t;
        float v;
        PixelToPoint(set, e, x, y, &t, &v);
        CProjectLock lock(EnvelopeSet_GetProject(set), 1);
        point = EnvelopeSet_AddPointAtTime(set, e, t);
        s_Drag.changed = point >= 0;
    }
    if (point < 0) {
        EndDrag(view, 1);
        return true;
    }
    s_Drag.point = point;
    s_Drag.grab = grab;
    s_Drag.pressValue = Envelope_Points(e)[point].fValue;
    view->mouseMode = TAM_ENVELOPE;
    if (view->hwnd)
        SetCapture(view->hwnd);
    Repaint(view);
    ShowPointTip(view, set, e, point);
    return true;
}

// Away from every point and line of a lane that shows envelopes: a band, pending until the
// pointer leaves the drag threshold.
bool LaneBand(tTRACKVIEW* view, tENVELOPESET* set, int x, int y)
{
    if (!AnyShown(set) || !PtInRect(&set->rcLane, {x, y}))
        return false;
    if (set->nFocusEnvelope < 0 || !Shown(EnvelopeSet_GetAt(set, set->nFocusEnvelope)))
        for (int k = 0; k < EnvelopeSet_GetCount(set); ++k)
            if (Shown(EnvelopeSet_GetAt(set, k))) {
                set->nFocusEnvelope = k;
                break;
            }
    s_Band = tENVBAND{};
    s_Band.set = set;
    s_Band.press = s_Band.corner = {x, y};
    {
        CProjectLock lock(EnvelopeSet_GetProject(set), 1);
        set->dwSelFirst = set->dwSelCount = 0;
    }
    view->mouseMode = TAM_ENVBAND;
    if (view->hwnd)
        SetCapture(view->hwnd);
    return true;
}

} // namespace

bool EnvelopeLane_IsPress(const tTRACKVIEW* view, UINT msg)
{
    const bool press = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN
                       || msg == WM_RBUTTONDBLCLK;
    return press && view->mouseMode == 0 && view->project;
}

int EnvelopeLane_Mouse(tTRACKVIEW* view, tENVELOPESET* set, UINT msg, WPARAM keys, int x, int y, int band)
{
    if (const int r = LaneGesture(view, msg, keys, x, y))
        return r;
    if (msg == WM_RBUTTONUP && s_SwallowRightUp) {
        s_SwallowRightUp = false;
        return 1;
    }
    if (msg == WM_RBUTTONDOWN || msg == WM_LBUTTONDOWN)
        s_SwallowRightUp = false;
    const bool press = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK;
    const bool rightPress = msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK;
    if (!set || view->mouseMode != 0 || !(press || (rightPress && !(keys & MK_LBUTTON))))
        return 0;
    if (LanePress(view, set, msg, keys, x, y))
        return 1;
    return band && msg == WM_LBUTTONDOWN && LaneBand(view, set, x, y) ? 1 : 0;
}

uint32_t EnvelopeLane_HitPart(tENVELOPESET* set, int x, int y)
{
    if (!set || EnvelopeSet_GetCount(set) <= 0)
        return 0;
    int32_t point = -1;
    POINT grab;
    if (HitEnvelope(set, x, y, &point, &grab) < 0)
        return 0;
    return point >= 0 ? 1u : 2u;
}

LRESULT EnvelopeTool_Mouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM keys, LPARAM lParam)
{
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    // The lane under a press: an envelope's point or line, else the track's own lane for a band.
    tENVELOPESET* set = nullptr;
    bool band = false;
    if (EnvelopeLane_IsPress(view, msg)) {
        set = LaneAt(view, x, y);
        if (!set && msg == WM_LBUTTONDOWN)
            if (tTRACK* track = TrackAtRow(view, y)) {
                set = &track->envelopes;
                band = true;
            }
    }
    switch (EnvelopeLane_Mouse(view, set, msg, keys, x, y, band)) {
    case 1:
        return 0;
    case 2:
        NormalTool_Click(view, keys, x, y);
        return 0;
    default:
        return NormalTool_Mouse(view, pane, msg, keys, lParam);
    }
}

uint32_t EnvelopeTool_HitCode(tTRACKVIEW* view, int x, int y)
{
    if (!view->project)
        return 0;
    tENVELOPESET* set = LaneAt(view, x, y);
    int32_t point = -1;
    POINT grab;
    if (!set || HitEnvelope(set, x, y, &point, &grab) < 0 || point < 0)
        return 0;
    const tTRACK* owner = TrackOfSet(set);
    return (owner && set == &owner->envelopes ? HITCLASS_TRACKENV : HITCLASS_EVENTENV) | 1u;
}

bool EnvelopeTool_OwnsGesture(tTRACKVIEW* view)
{
    return view->mouseMode == TAM_ENVELOPE || s_SwallowRightUp;
}

int EnvelopeTool_Cursor(tTRACKVIEW* view, tTVPANE* pane, uint32_t hitCode)
{
    if (view->mouseMode == TAM_ENVELOPE)
        return CUR_MOVE;
    return NormalTool_Cursor(view, pane, hitCode);
}

void EnvelopeTool_ActivateFocusSet(tTRACKVIEW* view)
{
    if (!view || !view->project)
        return;
    CProjectLock lock(view->project, 1);
    if (tENVELOPESET* active = TrackView_GetEnvelopeTarget(view, 0))
        active->dwSelFirst = active->dwSelCount = 0;
    SetActive(view, nullptr);
    tNKLIST* tracks = Project_GetTracks(view->project);
    for (int i = 0; tracks && i < tracks->nCount; ++i)
        Track_SelectKeyframesInRange(static_cast<tTRACK**>(tracks->pItems)[i], -1, -1);
    int64_t start = view->cursor, length = view->selectionLength;
    if (length < 0) {
        start += length;
        length = -length;
    }
    tENVELOPESET* set = FocusedTrackSet(view);
    if (!set)
        return;
    if (length > 0)
        Track_SelectKeyframesInRange(static_cast<tTRACK*>(set->pOwner), start, length);
    // The focused track's selected envelope (its first when none is) takes the points inside the
    // time selection.
    if (set->nFocusEnvelope < 0 && EnvelopeSet_GetCount(set) > 0)
        set->nFocusEnvelope = 0;
    set->nHotEnvelope = set->nFocusEnvelope;
    if (length > 0)
        (void)EnvelopeSet_SelectPointsInRange(set, start - set->nTimeOffset, length);
    if (set->dwSelCount == 0)
        set->dwSelFirst = 0;
    SelectLane(view, set);
    SetActive(view, set);
}

void EnvelopeTool_Activate(tTRACKVIEW* view, tTVPANE*, int kind, int)
{
    // The lanes' colours of the tool's mode; leaving the tool forgets every point selection.
    EnvelopeColors_Rebuild(kind == 2 ? 1 : 0);
    if (kind == 1 && view->project) {
        CProjectLock lock(view->project, 1);
        tNKLIST* tracks = Project_GetTracks(view->project);
        for (int i = 0; tracks && i < tracks->nCount; ++i) {
            tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
            t->envelopes.dwSelFirst = t->envelopes.dwSelCount = 0;
        }
        if (tENVELOPESET* active = TrackView_GetEnvelopeTarget(view, 0))
            active->dwSelFirst = active->dwSelCount = 0;
        SetActive(view, nullptr);
        TrackView_SetEnvelopeTarget(view, 1, nullptr);
    }
    if (kind == 2)
        EnvelopeTool_ActivateFocusSet(view);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
}
