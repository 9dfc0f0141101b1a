// The keyframe rows below a track's events: lane bands in alternating shades, the time selection
// over them, the keyframes of each lane as diamonds; a press selects and drags a keyframe.
#include "tracks/keyframe_rows.h"

#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "include/prefs.h"
#include "include/track.h"
#include "mixer/surround_panner.h"
#include "model/keyframe_lanes.h"
#include "model/project.h"
#include "nkui.h"
#include "persist/undo_ids.h"
#include "timeline/displaylist.h"
#include "timeline/trackview.h"
#include "tracks/keyframes/keyframe_strip.h"

namespace {

bool Expanded(const tTRACK* track)
{
    return (track->dwFlags & TRKF_KEYFRAMELANES) && !(track->dwFlags & TRKF_MINIMISED);
}

COLORREF Toward(COLORREF c, int percent, bool darker)
{
    auto mix = [&](int v) { return darker ? v - v * percent / 100 : v + (255 - v) * percent / 100; };
    return RGB(mix(GetRValue(c)), mix(GetGValue(c)), mix(GetBValue(c)));
}

COLORREF Blend(COLORREF a, COLORREF b, int alpha)
{
    auto mix = [&](int x, int y) { return (x * (255 - alpha) + y * alpha) / 255; };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF c)
{
    if (right <= left || bottom <= top)
        return;
    const RECT r = {left, top, right, bottom};
    const COLORREF old = SetBkColor(dc, c);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    SetBkColor(dc, old);
}

struct tLANEGEOMETRY {
    RECT area;      // all lanes
    int  height;    // one lane
    int  count;     // lanes drawn (1 when collapsed)
    int  lanes;     // lanes of the track
    bool full;
};

tLANEGEOMETRY Geometry(tTRACKVIEW* view, tTRACK* track, tKEYFRAMELANES* summary)
{
    tLANEGEOMETRY g = {};
    g.lanes = Track_GetKeyframeLaneSummary(track, 1, summary);
    const tTRACKROW* row = TrackView_GetTrackRow(view, track->nListIndex);
    if (!row || g.lanes <= 0)
        return g;
    const int h = row->bottom - row->top;
    const int lanes = Track_KeyframeLanesHeight(track, h);
    if (lanes <= 0)
        return g;
    g.area = {row->left, row->bottom - lanes, row->right, row->bottom};
    g.full = Expanded(track);
    g.height = KeyframeStrip_GetRowHeight(g.full ? 1 : 0);
    g.count = g.full ? g.lanes : 1;
    return g;
}

// The keyframe of the lane (all lanes when collapsed) whose diamond holds x; -1 none.
int32_t KeyAt(tTRACKVIEW* view, tTRACK* track, tKEYFRAMELANES* s, const tLANEGEOMETRY& g, int lane, int x,
              int32_t* laneOut)
{
    const int half = KeyframeStrip_GetMarkerSize(g.height, g.full) / 2 + 1;
    const int first = g.full ? lane : 0, last = g.full ? lane : g.lanes - 1;
    for (int l = first; l <= last; ++l) {
        const int32_t n = Track_GetLaneKeyframeCount(track, l, s);
        for (int32_t k = n - 1; k >= 0; --k) {
            int64_t t = 0;
            if (!Track_GetLaneKeyframe(track, l, k, s, nullptr, &t, nullptr, nullptr, nullptr))
                continue;
            const int kx = TrackView_TimeToX(view, t);
            if (x >= kx - half && x <= kx + half) {
                if (laneOut)
                    *laneOut = l;
                return k;
            }
        }
    }
    return -1;
}

// The one press or drag of the rows.
struct tROWDRAG {
    tTRACK*  track;
    int32_t  lane;
    int32_t  key;
    POINT    press;
    int64_t  startTime;
    int64_t  grab;       // press time less the keyframe's time
    bool     moving;
    bool     open;
} s_Drag;

void DeselectAll(tTRACK* track, tKEYFRAMELANES* s, int lanes)
{
    const int off = 0;
    for (int l = 0; l < lanes; ++l)
        for (int32_t k = 0; k < Track_GetLaneKeyframeCount(track, l, s); ++k)
            Track_SetLaneKeyframe(track, l, k, s, nullptr, nullptr, &off, nullptr, nullptr, nullptr);
}

} // namespace

RECT KeyframeRows_GetRect(tTRACKVIEW* view, tTRACK* track)
{
    tKEYFRAMELANES s;
    return Geometry(view, track, &s).area;
}

void KeyframeRows_Draw(tTRACKVIEW* view, tTRACK* track, HDC dc, const RECT* clip, int first, int selStartX,
                       int selEndX)
{
    (void)first;
    tKEYFRAMELANES s;
    const tLANEGEOMETRY g = Geometry(view, track, &s);
    if (g.count <= 0)
        return;
    RECT r;
    if (!IntersectRect(&r, &g.area, clip))
        return;
    const COLORREF face = GetSysColor(COLOR_3DFACE), highlight = GetSysColor(COLOR_HIGHLIGHT);
    const bool darker = (GetRValue(face) + GetGValue(face) + GetBValue(face)) > 3 * 128;
    const int s0 = std::clamp(selStartX, (int)r.left, (int)r.right), s1 = std::clamp(selEndX, (int)r.left, (int)r.right);
    for (int i = 0; i < g.count; ++i) {
        const int top = g.area.top + (g.full ? 1 + i * g.height : 0);
        const int bottom = g.full ? top + g.height : g.area.bottom;
        if (bottom <= r.top || top >= r.bottom)
            continue;
        // Neighbouring lanes differ a little in shade; the time selection shows over them.
        const COLORREF band = (i & 1) ? Toward(face, 4, darker) : face;
        Fill(dc, r.left, top, s0, bottom, band);
        Fill(dc, s0, top, s1, bottom, Blend(band, highlight, g_Prefs.heavySelectionAlpha));
        Fill(dc, s1, top, r.right, bottom, band);
    }
    // The line between the events and the lanes.
    Fill(dc, r.left, g.area.top, r.right, g.area.top + 1, GetSysColor(COLOR_3DSHADOW));
    const int size = KeyframeStrip_GetMarkerSize(g.height, g.full);
    for (int lane = 0; lane < g.lanes; ++lane) {
        const int row = g.full ? lane : 0;
        const int yc = g.area.top + (g.full ? 1 + row * g.height : 0) + g.height / 2;
        int enabled = 1;
        Track_GetLaneName(track, lane, &s, nullptr, 0, &enabled);
        const int32_t n = Track_GetLaneKeyframeCount(track, lane, &s);
        int lastX = -0x8000;
        for (int32_t k = 0; k < n; ++k) {
            int32_t type = 0;
            int64_t t = 0;
            int selected = 0;
            if (!Track_GetLaneKeyframe(track, lane, k, &s, &type, &t, &selected, nullptr, nullptr))
                continue;
            const int x = std::clamp(TrackView_TimeToX(view, t), -0x4000, 0x3FFF);
            if (x + size < r.left || x - size > r.right)
                continue;
            // Keyframes closer than a pixel draw once, stacked.
            const bool stacked = x == lastX;
            lastX = x;
            Keyframe_DrawMarker(dc, x, yc, size, size, enabled ? type : -1, selected, stacked ? 1 : 0, 0);
        }
    }
}

uint32_t KeyframeRows_HitTest(tTRACKVIEW* view, tTRACK* track, int x, int y)
{
    tKEYFRAMELANES s;
    const tLANEGEOMETRY g = Geometry(view, track, &s);
    if (g.count <= 0 || !PtInRect(&g.area, {x, y}))
        return 0;
    int lane = g.full ? (y - g.area.top - 1) / std::max(g.height, 1) : 0;
    lane = std::clamp(lane, 0, g.count - 1);
    const uint32_t code = (uint32_t)(1 + lane) & KFROW_LANEMASK;
    return KeyAt(view, track, &s, g, lane, x, nullptr) >= 0 ? (code | KFROW_KEY) : code;
}

int KeyframeRows_Cursor(tTRACKVIEW*, tTRACK*, uint32_t part)
{
    return (part & KFROW_KEY) ? 15 : 0x7F00;
}

bool KeyframeRows_IsActive()
{
    return s_Drag.track != nullptr;
}

LRESULT KeyframeRows_Mouse(tTRACKVIEW* view, tTRACK* track, UINT msg, WPARAM keys, POINT pt, uint32_t part)
{
    tKEYFRAMELANES s;
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (!track || s_Drag.track)
            return 0;
        const tLANEGEOMETRY g = Geometry(view, track, &s);
        if (g.count <= 0)
            return 0;
        const int lane = (int)(part & KFROW_LANEMASK) - 1;
        int32_t keyLane = lane;
        const int32_t key = KeyAt(view, track, &s, g, lane, pt.x, &keyLane);
        const int64_t t = TrackView_XToTime(view, pt.x);
        if (key < 0) {
            if (msg == WM_LBUTTONDBLCLK && g.full && lane >= 0) {
                // A double-click on a lane adds a keyframe there, as one step.
                Track_BeginLaneUndo(track, lane, &s, EDITKIND_LANEKEYFRAME);
                Track_RecordVideoFxUndo(track);
                const int added = Track_InsertLaneKeyframe(track, lane, &s, std::max<int64_t>(t, 0));
                Track_EndLaneUndo(track, added ? 1 : 0);
            } else {
                TrackView_SetSelectionEx(view, std::max<int64_t>(t, 0), 0, 0);
            }
            TrackView_InvalidateParts(view, 0);
            return 1;
        }
        if (msg == WM_LBUTTONDBLCLK && track->nType == TRACKTYPE_AUDIO) {
            // A double-click on a surround keyframe opens the Surround Panner on the track.
            const RECT at = {pt.x, pt.y, pt.x, pt.y};
            SurroundPanner_OpenTrack(track, view->hwnd, &at, (track->dwFlags & TRKF_AUTOMATIONUI) != 0);
            return 1;
        }
        int selected = 0;
        int64_t keyTime = 0;
        Track_GetLaneKeyframe(track, keyLane, key, &s, nullptr, &keyTime, &selected, nullptr, nullptr);
        const int on = (keys & MK_CONTROL) ? !selected : 1;
        if (!(keys & MK_CONTROL))
            DeselectAll(track, &s, g.lanes);
        Track_SetLaneKeyframe(track, keyLane, key, &s, nullptr, nullptr, &on, nullptr, nullptr, nullptr);
        s_Drag = tROWDRAG{track, keyLane, key, pt, keyTime, t - keyTime, false, false};
        if (view->hwnd)
            SetCapture(view->hwnd);
        TrackView_InvalidateParts(view, 0);
        return 1;
    }
    case WM_MOUSEMOVE: {
        if (!s_Drag.track)
            return 0;
        if (!s_Drag.moving && abs(pt.x - s_Drag.press.x) <= view->dragThresholdX)
            return 1;
        Track_GetKeyframeLaneSummary(s_Drag.track, 1, &s);
        if (!s_Drag.moving) {
            // A move is a change of the lane ("%s Change"), an insert its keyframe ("%s Keyframe").
            s_Drag.open = NK_SUCCEEDED(Track_BeginLaneUndo(s_Drag.track, s_Drag.lane, &s, EDITKIND_LANECHANGE));
            Track_RecordVideoFxUndo(s_Drag.track);
            s_Drag.moving = true;
        }
        const int64_t t = std::max<int64_t>(TrackView_XToTime(view, pt.x) - s_Drag.grab, 0);
        Track_SetLaneKeyframe(s_Drag.track, s_Drag.lane, s_Drag.key, &s, nullptr, &t, nullptr, nullptr, nullptr, nullptr);
        TrackView_InvalidateParts(view, 0);
        return 1;
    }
    case WM_LBUTTONUP:
    case WM_CANCELMODE: {
        if (!s_Drag.track)
            return 0;
        const tROWDRAG d = s_Drag;
        s_Drag = tROWDRAG{};
        if (view->hwnd && GetCapture() == view->hwnd)
            ReleaseCapture();
        Track_GetKeyframeLaneSummary(d.track, 1, &s);
        if (d.moving) {
            if (msg == WM_CANCELMODE)
                Track_SetLaneKeyframe(d.track, d.lane, d.key, &s, nullptr, &d.startTime, nullptr, nullptr, nullptr,
                                      nullptr);
            else
                Track_SortLaneKeyframes(d.track, d.lane, &s, nullptr);
            if (d.open)
                Track_EndLaneUndo(d.track, msg == WM_LBUTTONUP ? 1 : 0);
        } else if (msg == WM_LBUTTONUP) {
            // A click on a keyframe puts the cursor there.
            TrackView_SetSelectionEx(view, d.startTime, 0, 0);
        }
        TrackView_InvalidateParts(view, 0);
        return 1;
    }
    default:
        return 0;
    }
}
