// The surround pan keyframe rows of the bus rows: the position, centre and smoothness keyframes of a
// strip feeding the master in 5.1, under its envelope lane.
#include "tracks/bus_surround_rows.h"

#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "editing/snap.h"
#include "include/prefs.h"
#include "mixer/surround_panner.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_track_row.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/strip_data.h"
#include "model/surround_rows.h"
#include "nkengine.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "resources/model_res.h"
#include "timeline/displaylist.h"
#include "timeline/trackview.h"
#include "tracks/bus_rows.h"
#include "tracks/keyframe_bands.h"
#include "tracks/keyframes/keyframe_strip.h"

namespace {

// The least height the row keeps above the area; the pan envelopes' show bit.
const int kLeastLane = 24;
const uint32_t kShowPan = 0x2;
// The rows' undo texts: "Insert Keyframe", "Move Keyframe".
const int32_t kInsertKeyframe = 71, kMoveKeyframe = 73;
// Indexed by lane number, so the order here must follow the lane numbering of the SurroundRow_
// functions; a swap would only mislabel the lanes, not move any data.
const UINT kNames[SURROUNDROW_COUNT] = {IDS_MODEL_LANE_SURROUND, IDS_MODEL_LANE_CENTER, IDS_MODEL_LANE_SMOOTHNESS};

// Null for a row that is a video bus, and for a view without a project. The functions below build
// on this null to report no lanes and no envelopes for such rows.
tMIXERSTRIP* StripOf(tTRACKVIEW* view, int row)
{
    if (!view || !view->project || BusTrack_GetVideoBus(view->project, row, nullptr, 1))
        return nullptr;
    return BusTrack_GetStripForRow(view->project, row, 1);
}

// The result points into the strip's own row object, so it is borrowed and not to be freed. It is
// null when the strip or its row object is missing.
tENVELOPESET* SetOf(tTRACKVIEW* view, int row)
{
    tMIXERSTRIP* s = StripOf(view, row);
    CBusTrackRow* o = s ? BusTrackRow_Get(s) : nullptr;
    return o ? &o->m_envelopes : nullptr;
}

// The geometry of one call, computed afresh by Area. When collapsed, height is that of the single
// lane that all the rows share.
struct tAREA {
    RECT area{};
    int  lanes = 0;
    int  height = 0;    // one lane
    bool expanded = false;
};

// A lanes value of 0 means there is nothing to draw or hit. Callers test for it before going on,
// and LaneAtY depends on that, as its clamp needs lanes - 1 to be at least 0.
tAREA Area(tTRACKVIEW* view, int row, const tBUSROWRECT& rr)
{
    tAREA a;
    a.lanes = BusSurround_GetLaneCount(view, row);
    a.expanded = BusSurround_IsExpanded(view, row);
    a.height = KeyframeStrip_GetRowHeight(a.expanded ? 1 : 0);
    a.area = rr.full;
    return a;
}

struct tKEY {
    int32_t curve = 0;
    int64_t time = 0;
    int     selected = 0;
};

bool Key(tENVELOPESET* set, int lane, int k, tKEY* out)
{
    return SurroundRow_GetPoint(set, lane, k, &out->curve, &out->time, &out->selected, nullptr) != 0;
}

// With three lanes of 15 pixels the expanded area is 46 high: 40 pixels down gives 40 / 15 = lane
// 2, and the last pixel, 45, would give lane 3 and is clamped to 2.
int LaneAtY(const tAREA& a, int y)
{
    return a.expanded ? std::clamp((int)(y - a.area.top) / std::max(a.height, 1), 0, a.lanes - 1) : 0;
}

// The keyframe under x in a lane (every lane when collapsed): the nearest within half a marker.
bool KeyAt(tTRACKVIEW* view, tENVELOPESET* set, const tAREA& a, int lane, int x, int* hitLane, int* hitKey)
{
    // The two callbacks read the envelope points while the search runs, so the caller has to hold
    // the project lock around this call.
    return KeyframeBand_KeyAt(
        view, a.expanded, a.lanes, lane, x, [set](int l) { return SurroundRow_GetPointCount(set, l); },
        [set](int l, int k, int64_t* time) {
            tKEY key;
            if (!Key(set, l, k, &key))
                return false;
            *time = key.time;
            return true;
        },
        hitLane, hitKey);
}

// The one press or drag of the rows: the dragged keyframe and, collapsed, the other rows' keyframes
// that shared its time.
struct tMOVED {
    int lane, key;
};
struct tDRAG {
    bool    active = false;
    // Set once the pointer has passed the drag threshold. From then on an undo step is open, and
    // the button-up or cancel message has to close it.
    bool    moving = false;
    int     row = -1;
    POINT   press{};
    // The start is the keyframe's time at the press, and the grab is how far from it the pointer
    // went down. Pressing at 1040 on a key at 1000 gives a grab of 40, so a pointer at 2040 puts
    // the key at 2000 and it does not jump.
    int64_t grab = 0, start = 0;
    std::vector<tMOVED> keys;
} s_Drag;

// Opens the undo step and stores the strip's state in it, so it has to run before the keyframes
// are changed. Each call is paired with one EndEdit.
void BeginEdit(tTRACKVIEW* view, int row, int32_t kind)
{
    tMIXERSTRIP* s = StripOf(view, row);
    (void)EditTx_Begin(view->project, kind, nullptr);
    if (s)
        EditTx_SaveBus(view->project, s->nKind, s->nIndex, UNDOSAVE_STRIP);
}

void EndEdit(tTRACKVIEW* view, int commit)
{
    // Only a committed edit marks the project dirty and raises its change bit; otherwise the step
    // is ended with 1 instead of 0.
    if (commit) {
        EditTx_MarkDirty(view->project);
        App_OrChanges(Project_GetChangeWord(view->project), 0x100000);
    }
    (void)EditTx_End(view->project, commit ? 0 : 1);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
}

// Gives all the dragged keyframes the same absolute time. That is right because they shared one
// time when the press collected them. The row comes from the drag, not from the pointer's present
// position.
void MoveTo(tTRACKVIEW* view, int64_t t)
{
    tENVELOPESET* set = SetOf(view, s_Drag.row);
    CProjectLock lock(view->project, 1);
    for (const tMOVED& m : s_Drag.keys)
        SurroundRow_SetPoint(set, m.lane, m.key, nullptr, &t, nullptr, nullptr);
}

} // namespace

// The gate for the whole area: 0 here makes painting, labels, hit testing and new presses return
// early. It takes the lock only for the envelope check, and Area calls it before its callers take
// their own.
int BusSurround_GetLaneCount(tTRACKVIEW* view, int row)
{
    const tMIXERSTRIP* s = StripOf(view, row);
    if (!s || (view->project->audio.nMasterMode != NKMIXER_51 && view->project->audio.nMasterMode != 3)
        || !BusModel_HasSurroundPan(view->project, s->nKind, s->nIndex))
        return 0;
    CProjectLock lock(view->project, 0);
    return Automation_HasSurroundPanPoints(SetOf(view, row)) ? SURROUNDROW_COUNT : 0;
}

// A row without a strip or row object counts as collapsed.
bool BusSurround_IsExpanded(tTRACKVIEW* view, int row)
{
    tMIXERSTRIP* s = StripOf(view, row);
    const CBusTrackRow* o = s ? BusTrackRow_Get(s) : nullptr;
    return o && o->m_bKeyframesShown;
}

int BusSurround_GetKeyframeAreaHeight(tTRACKVIEW* view, int row, int available)
{
    const int lanes = BusSurround_GetLaneCount(view, row);
    if (lanes <= 0 || !(g_Prefs.trackEnvelopeMask & kShowPan))
        return 0;
    const bool expanded = BusSurround_IsExpanded(view, row);
    const int lane = KeyframeStrip_GetRowHeight(expanded ? 1 : 0);
    int b = expanded ? lanes * lane + 1 : lane;
    // The row's own 24 pixels come first. With an area of 46, an available height of 100 leaves 54
    // and keeps 46; a height of 60 would leave 14, so the area shrinks to 36; a height of 20 gives
    // 0.
    if (available - b < kLeastLane)
        b = std::max(available - kLeastLane, 0);
    return b;
}

void BusSurround_PaintKeyframeArea(tTRACKVIEW* view, HDC dc, int row, const tBUSROWRECT& rr, const RECT& clip, int selX0,
                                   int selX1)
{
    const tAREA a = Area(view, row, rr);
    tENVELOPESET* set = SetOf(view, row);
    RECT r;
    if (a.lanes <= 0 || !set || !IntersectRect(&r, &a.area, &clip))
        return;
    CProjectLock lock(view->project, 0);
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    // Limiting the selection to the painted rectangle makes one that lies wholly outside it
    // collapse to an empty range, s0 equal to s1.
    const int s0 = std::clamp(selX0, (int)r.left, (int)r.right), s1 = std::clamp(selX1, (int)r.left, (int)r.right);
    const int size = KeyframeStrip_GetMarkerSize(a.height, a.expanded ? 1 : 0);
    for (int lane = 0; lane < a.lanes; ++lane) {
        const int top = a.area.top + (a.expanded ? lane * a.height : 0);
        const int bottom = top + a.height;
        // Collapsed, all lanes share one band, so only lane 0 paints it. Painting it again for the
        // later lanes would cover the markers already drawn.
        if (a.expanded || lane == 0)
            KeyframeBand_PaintLane(dc, r, r.right, top, bottom, lane, s0, s1);
        const int yc = top + a.height / 2;
        // Lies outside the range x is clamped to below, so the first marker of a lane cannot be
        // taken for a repeat.
        int lastX = -0x8000;
        for (int k = 0; k < SurroundRow_GetPointCount(set, lane); ++k) {
            tKEY key;
            if (!Key(set, lane, k, &key))
                continue;
            // Keeps keyframes far off screen within small coordinates: an x of 200000 becomes
            // 16383 and is then skipped by the clip test.
            const int x = std::clamp(TrackView_TimeToX(view, key.time), -0x4000, 0x3FFF);
            if (x + size < r.left || x - size > r.right)
                continue;
            // Collapsed markers pass -1 in place of a curve, as they stand for several rows at
            // once. The flag after the selection tells that the marker falls on the same pixel as
            // the one drawn before it.
            Keyframe_DrawMarker(dc, x, yc, size, size, a.expanded ? key.curve : -1, key.selected, x == lastX ? 1 : 0, 0);
            lastX = x;
        }
    }
    RestoreDC(dc, saved);
}

void BusSurround_PaintLaneLabels(tTRACKVIEW* view, HDC dc, int row, const RECT& labels, const tBUSROWRECT& rr)
{
    const tAREA a = Area(view, row, rr);
    if (a.lanes <= 0 || !a.expanded || a.area.bottom <= a.area.top)
        return;
    for (int lane = 0; lane < a.lanes; ++lane) {
        RECT cell = {labels.left, a.area.top + lane * a.height, labels.right, a.area.top + (lane + 1) * a.height};
        // An area cut short shows fewer labels: at 36 pixels with lanes of 15, the third cell runs
        // from 30 to 45 and is trimmed to 36.
        if (cell.top >= a.area.bottom)
            break;
        cell.bottom = std::min(cell.bottom, a.area.bottom);
        wchar_t name[64] = {};
        Model_LoadString(kNames[lane], name, 64);
        KeyframeBand_PaintLabel(dc, cell, lane, name, true);
    }
}

// Returns 0 outside the area, BSKEY_KEYFRAME on a marker and BSKEY_AREA elsewhere inside it.
uint32_t BusSurround_KeyframeHitTest(tTRACKVIEW* view, int row, const tBUSROWRECT& rr, int x, int y)
{
    const tAREA a = Area(view, row, rr);
    tENVELOPESET* set = SetOf(view, row);
    if (a.lanes <= 0 || !set || !PtInRect(&a.area, {x, y}))
        return 0;
    CProjectLock lock(view->project, 0);
    int hl = -1, hk = -1;
    return KeyAt(view, set, a, LaneAtY(a, y), x, &hl, &hk) ? BSKEY_KEYFRAME : BSKEY_AREA;
}

bool BusSurround_KeyframeDragActive()
{
    return s_Drag.active;
}

int BusSurround_DragRow()
{
    return s_Drag.active ? s_Drag.row : -1;
}

// A press selects and arms the drag, the first move past the threshold opens the undo step, and
// button-up or cancel ends it. The row argument matters only for presses; moves and releases use
// the row stored in s_Drag.
LRESULT BusSurround_KeyframeMouse(tTRACKVIEW* view, int row, const tBUSROWRECT& rr, UINT msg, WPARAM keys, POINT pt)
{
    if (!view || !view->project)
        return 0;
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        const tAREA a = Area(view, row, rr);
        tENVELOPESET* set = SetOf(view, row);
        // A second press during a drag is refused, since starting over would overwrite s_Drag
        // while its undo step may be open.
        if (s_Drag.active || a.lanes <= 0 || !set || !PtInRect(&a.area, pt))
            return 0;
        const int lane = LaneAtY(a, pt.y);
        int hl = -1, hk = -1;
        bool hit;
        {
            CProjectLock lock(view->project, 0);
            hit = KeyAt(view, set, a, lane, pt.x, &hl, &hk);
        }
        if (!hit) {
            if (msg != WM_LBUTTONDBLCLK && !(keys & MK_SHIFT))
                return 0;   // a press on the area is the lanes' (time selection)
            // Collapsed, LaneAtY gives 0 for any y, so a new keyframe would always land in the
            // first lane. The lanes are opened instead, and the next press can choose one.
            if (!a.expanded) {
                if (tMIXERSTRIP* s = StripOf(view, row))
                    BusTrack_HeaderCommand(view, nullptr, BUSCMD_KEYFRAMES, 0, s);
                return 1;
            }
            int64_t t = std::max<int64_t>(TrackView_XToTime(view, pt.x), 0);
            // Shift therefore inserts at the exact time under the pointer, while a plain
            // double-click snaps.
            if (!(keys & MK_SHIFT))
                t = TrackView_SnapTimeAll(view, t);
            BeginEdit(view, row, kInsertKeyframe);
            int32_t added;
            {
                CProjectLock lock(view->project, 1);
                added = SurroundRow_AddPoint(set, lane, t);
            }
            // A negative result means no point was added, so the step is not committed.
            EndEdit(view, added >= 0 ? 1 : 0);
            return 1;
        }
        if (msg == WM_LBUTTONDBLCLK) {
            // A double-click on a keyframe opens the Surround Panner on the bus.
            tMIXERSTRIP* strip = StripOf(view, row);
            CBusTrackRow* owner = strip ? BusTrackRow_Get(strip) : nullptr;
            const RECT at = {pt.x, pt.y, pt.x, pt.y};
            if (strip)
                SurroundPanner_OpenBus(strip, view->hwnd, &at, owner && owner->m_bShowAutomation);
            return 1;
        }
        tKEY key;
        s_Drag = tDRAG{};
        {
            // The hit keyframe becomes the selection (collapsed: every row's keyframe at its time).
            CProjectLock lock(view->project, 1);
            Key(set, hl, hk, &key);
            for (int l = 0; l < a.lanes; ++l)
                for (int k = 0; k < SurroundRow_GetPointCount(set, l); ++k) {
                    tKEY other;
                    Key(set, l, k, &other);
                    // Keyframes that do not match are deselected in the same pass, and only those
                    // whose state differs are written. No undo step is open yet, so selecting
                    // alone does not create one.
                    const int on = (l == hl && k == hk) || (!a.expanded && other.time == key.time) ? 1 : 0;
                    if (on)
                        s_Drag.keys.push_back({l, k});
                    if (on != other.selected)
                        SurroundRow_SetPoint(set, l, k, nullptr, nullptr, &on, nullptr);
                }
        }
        s_Drag.active = true;
        s_Drag.row = row;
        s_Drag.press = pt;
        s_Drag.start = key.time;
        s_Drag.grab = TrackView_XToTime(view, pt.x) - key.time;
        // With the capture, moves and the button-up still arrive when the pointer leaves the
        // window.
        if (view->hwnd)
            SetCapture(view->hwnd);
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
        return 1;
    }
    case WM_MOUSEMOVE: {
        if (!s_Drag.active)
            return 0;
        // Only horizontal travel counts, and the limit is inclusive: with a threshold of 4, a move
        // of 4 pixels is still a click and 5 starts the drag.
        if (!s_Drag.moving && abs(pt.x - s_Drag.press.x) <= view->dragThresholdX)
            return 1;
        if (!s_Drag.moving) {
            BeginEdit(view, s_Drag.row, kMoveKeyframe);
            s_Drag.moving = true;
        }
        int64_t t = TrackView_XToTime(view, pt.x) - s_Drag.grab;
        if (!(keys & MK_SHIFT))
            t = TrackView_SnapTimeAll(view, t);
        // Clamped after snapping, so the time stored is not below 0 wherever the snap landed.
        MoveTo(view, std::max<int64_t>(t, 0));
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
        return 1;
    }
    case WM_LBUTTONUP:
    case WM_CANCELMODE: {
        if (!s_Drag.active)
            return 0;
        const tDRAG d = s_Drag;
        if (view->hwnd && GetCapture() == view->hwnd)
            ReleaseCapture();
        // Cancelling puts the keyframes back at their start time before the step is ended
        // uncommitted. MoveTo reads the row and keys from s_Drag, so that may be cleared only
        // after this.
        if (d.moving) {
            if (msg == WM_CANCELMODE)
                MoveTo(view, d.start);
            EndEdit(view, msg == WM_LBUTTONUP ? 1 : 0);
        } else if (msg == WM_LBUTTONUP) {
            // A click on a keyframe puts the cursor at it.
            TrackView_SetSelectionEx(view, d.start, 0, (keys & MK_SHIFT) ? TVSEL_EXTEND : 0);
        }
        s_Drag = tDRAG{};
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
        return 1;
    }
    default:
        return 0;
    }
}
