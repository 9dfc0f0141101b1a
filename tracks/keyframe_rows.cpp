// The keyframe rows below a track's events: lane bands in alternating shades, the time selection
// over them, the keyframes of each lane as diamonds; a press selects and drags a keyframe.
#include "tracks/keyframe_rows.h"

#include <stdlib.h>
#include <wchar.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editing/event_menu.h"
#include "editing/main_timeline.h"
#include "editing/snap.h"
#include "include/prefs.h"
#include "include/track.h"
#include "mixer/surround_panner.h"
#include "model/keyframe_lanes.h"
#include "model/video_fx.h"
#include "model/project.h"
#include "nkui.h"
#include "persist/undo_ids.h"
#include "timeline/displaylist.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "tracks/keyframe_bands.h"
#include "tracks/keyframes/keyframe_strip.h"

#include "resources/command_ids.h"
#include "resources/editing_res.h"

namespace {

// A minimised track counts as collapsed while its lane flag stays set, so restoring its height
// brings the lanes back.
bool Expanded(const tTRACK* track)
{
    return (track->dwFlags & TRKF_KEYFRAMELANES) && !(track->dwFlags & TRKF_MINIMISED);
}

// Integer steps toward black or white: at 4 percent, 240 darkens to 231 and 100 lightens to 106.
COLORREF Toward(COLORREF c, int percent, bool darker)
{
    auto mix = [&](int v) { return darker ? v - v * percent / 100 : v + (255 - v) * percent / 100; };
    return RGB(mix(GetRValue(c)), mix(GetGValue(c)), mix(GetBValue(c)));
}

// An alpha of 0 gives a and 255 gives b; 200 over 0 at alpha 64 comes to 149.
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
    // The old background colour is put back, so filling a band does not affect what is drawn into
    // the DC afterwards.
    const COLORREF old = SetBkColor(dc, c);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    SetBkColor(dc, old);
}

// A count of 0 means that no lanes are shown, and callers must test it before using the rest;
// lanes can be above 0 even then.
struct tLANEGEOMETRY {
    RECT area;      // all lanes
    int  height;    // one lane
    int  count;     // lanes drawn (1 when collapsed)
    int  lanes;     // lanes of the track
    // True when each lane has its own row. Otherwise all lanes share one row, and a row number no
    // longer names a lane.
    bool full;
};

tLANEGEOMETRY Geometry(tTRACKVIEW* view, tTRACK* track, tKEYFRAMELANES* summary)
{
    tLANEGEOMETRY g = {};
    // Comes before the early returns, because the caller hands the same summary on to the other
    // lane functions.
    g.lanes = Track_GetKeyframeLaneSummary(track, 1, summary);
    const tTRACKROW* row = TrackView_GetTrackRow(view, track->nListIndex);
    if (!row || g.lanes <= 0)
        return g;
    const int h = row->bottom - row->top;
    const int lanes = Track_KeyframeLanesHeight(track, h);
    if (lanes <= 0)
        return g;
    // The lanes take the bottom of the track's row: a row from 100 to 220 with a lanes' height of
    // 41 gives an area from 179 to 220.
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
    // One pixel wider on each side than half the marker: a size of 11 gives 6, so x hits from kx -
    // 6 to kx + 6.
    const int half = KeyframeStrip_GetMarkerSize(g.height, g.full) / 2 + 1;
    const int first = g.full ? lane : 0, last = g.full ? lane : g.lanes - 1;
    for (int l = first; l <= last; ++l) {
        const int32_t n = Track_GetLaneKeyframeCount(track, l, s);
        // Later keyframes are painted over earlier ones, so searching backwards finds the one seen
        // on top in its lane.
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
    // Non-null from the press on a keyframe to its release or cancel; this pointer is what marks a
    // drag as under way.
    tTRACK*  track;
    int32_t  lane;
    // An index into the lane. The move code does not sort the lane, which waits for the release,
    // so the index keeps naming the pressed keyframe.
    int32_t  key;
    POINT    press;
    int64_t  startTime;
    int64_t  grab;       // press time less the keyframe's time
    // Set once the pointer has passed the drag threshold, and kept even if it comes back; this
    // tells a drag from a click at the release.
    bool     moving;
    // Whether the undo step was really begun; it is ended only then.
    bool     open;
    bool     editor;     // the press was a double-click that opened the lane's editor
} s_Drag;

// Covers every lane of the track, not just the pressed one, so a plain press leaves a single
// keyframe selected.
void DeselectAll(tTRACK* track, tKEYFRAMELANES* s, int lanes)
{
    const int off = 0;
    for (int l = 0; l < lanes; ++l)
        for (int32_t k = 0; k < Track_GetLaneKeyframeCount(track, l, s); ++k)
            Track_SetLaneKeyframe(track, l, k, s, nullptr, nullptr, &off, nullptr, nullptr, nullptr);
}

// The lane's keyframe at or before a time (the start of the segment under the pointer), -1 none.
int32_t KeyBefore(tTRACK* track, int lane, tKEYFRAMELANES* s, int64_t t)
{
    // With keyframes at 0, 100 and 250, a time of 180 gives index 1. Keyframes that cannot be read
    // are passed over.
    int32_t found = -1;
    for (int32_t k = 0; k < Track_GetLaneKeyframeCount(track, lane, s); ++k) {
        int64_t kt = 0;
        if (Track_GetLaneKeyframe(track, lane, k, s, nullptr, &kt, nullptr, nullptr, nullptr) && kt <= t)
            found = k;
    }
    return found;
}

// A new keyframe on an expanded lane at the pointer's time (snapped unless Shift), one step.
void InsertAt(tTRACKVIEW* view, tTRACK* track, int lane, tKEYFRAMELANES* s, int x, WPARAM keys)
{
    int64_t t = std::max<int64_t>(TrackView_XToTime(view, x), 0);
    // Shift+click is also one of the gestures that add a keyframe, so a keyframe made that way
    // stays unsnapped.
    if (!(keys & MK_SHIFT))
        t = TrackView_SnapTimeAll(view, t);
    // The step is begun and the video effects recorded before the insertion, so that the state
    // before it is what undo returns to. If nothing was added, the step is ended with 0.
    Track_BeginLaneUndo(track, lane, s, EDITKIND_LANEKEYFRAME);
    Track_RecordVideoFxUndo(track);
    const int added = Track_InsertLaneKeyframe(track, lane, s, t);
    Track_ShowLaneInFxWindow(track, lane, s);
    Track_EndLaneUndo(track, added ? 1 : 0);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
}

void Expand(tTRACKVIEW* view, tTRACK* track)
{
    // The present state of the layers is passed along, so that only the keyframe lanes are meant
    // to open.
    TrackList_SetTrackExpansion(view, track, (track->dwFlags & TRKF_LAYERSEXPANDED) != 0, true);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
}

// The popup of the envelope menus that bears the name.
HMENU NamedPopup(HMENU bar, const wchar_t* name)
{
    for (int i = 0; bar && i < GetMenuItemCount(bar); ++i) {
        wchar_t text[64] = {};
        GetMenuStringW(bar, (UINT)i, text, 64, MF_BYPOSITION);
        // The match is exact, including case. The popup still belongs to the bar, so it is usable
        // only until the bar is destroyed.
        if (!wcscmp(text, name))
            return GetSubMenu(bar, i);
    }
    return nullptr;
}

// The keyframes a group command acts on: with the Envelope tool and the clicked keyframe selected,
// every selected keyframe of the lanes shown (the clicked lane when expanded), else the clicked one.
std::vector<std::pair<int, int32_t>> Targets(tTRACKVIEW* view, tTRACK* track, tKEYFRAMELANES* s, bool full, int lane,
                                             int32_t key)
{
    std::vector<std::pair<int, int32_t>> out;
    int selected = 0;
    Track_GetLaneKeyframe(track, lane, key, s, nullptr, nullptr, &selected, nullptr, nullptr);
    if (TrackView_GetTool(view) == TVT_ENVELOPE && selected) {
        const int first = full ? lane : 0, last = full ? lane : Track_GetKeyframeLaneSummary(track, 1, s) - 1;
        // Keyframes are collected from last to first within a lane, so deleting them in this order
        // leaves the remaining indices valid: removing 3 does not shift 1.
        for (int l = first; l <= last; ++l)
            for (int32_t k = Track_GetLaneKeyframeCount(track, l, s) - 1; k >= 0; --k) {
                int on = 0;
                if (Track_GetLaneKeyframe(track, l, k, s, nullptr, nullptr, &on, nullptr, nullptr) && on)
                    out.push_back({l, k});
            }
    } else if (key >= 0) {
        out.push_back({lane, key});
    }
    return out;
}

// The rows' menu at a right press: a keyframe's (delete, interpolation), a lane's (add, the
// interpolation of the segment under the pointer) or, collapsed, the expand item.
void RowMenu(tTRACKVIEW* view, tTRACK* track, POINT pt, uint32_t part, WPARAM keys)
{
    tKEYFRAMELANES s;
    const tLANEGEOMETRY g = Geometry(view, track, &s);
    if (g.count <= 0)
        return;
    // The part code holds the lane plus one, so that 0 can mean no lane: a code of 3 is lane 2.
    const int hitLane = (int)(part & KFROW_LANEMASK) - 1;
    if (hitLane < 0)
        return;
    int32_t lane = hitLane;
    // On the collapsed row a hit replaces lane with the one the keyframe really belongs to; on a
    // miss lane keeps the value of hitLane.
    int32_t key = KeyAt(view, track, &s, g, hitLane, pt.x, &lane);
    const bool onKey = key >= 0;
    const int64_t t = std::max<int64_t>(TrackView_XToTime(view, pt.x), 0);
    // Away from a keyframe, the interpolation items act on the keyframe that starts the segment.
    // Collapsed, key stays -1, since the shared row does not tell which lane is meant.
    if (!onKey && g.full)
        key = KeyBefore(track, lane, &s, t);
    HMENU bar = TrackView_LoadPopupMenus(IDM_ENVELOPE_POPUPS);
    HMENU menu = NamedPopup(bar, onKey ? L"KeyframePoint" : g.full ? L"KeyframeInRow" : L"KeyframeExpand");
    if (!menu) {
        if (bar)
            DestroyMenu(bar);
        return;
    }
    if (!onKey)
        SetMenuDefaultItem(menu, ID_KEYFRAMES_ADD_KEYFRAME, FALSE);
    int32_t type = -1;
    if (key >= 0)
        Track_GetLaneKeyframe(track, lane, key, &s, &type, nullptr, nullptr, nullptr, nullptr);
    // The interpolation commands must have consecutive ids in the order of the type values,
    // because the distance from the first id is used as the type here and when the command is
    // carried out. A type of -1 checks none.
    for (UINT id = ID_KEYFRAMES_LINEAR; id <= ID_KEYFRAMES_SHARP; ++id) {
        EnableMenuItem(menu, id, MF_BYCOMMAND | (key >= 0 ? MF_ENABLED : MF_GRAYED));
        CheckMenuItem(menu, id, MF_BYCOMMAND | ((int32_t)(id - ID_KEYFRAMES_LINEAR) == type ? MF_CHECKED : MF_UNCHECKED));
    }
    // A lane's last keyframe cannot be deleted. The deletion loop tests the count again for each
    // target, as several may go from one lane.
    const bool deletable = Track_GetLaneKeyframeCount(track, lane, &s) >= 2;
    EnableMenuItem(menu, ID_KEYFRAMES_DELETE_KEYFRAME, MF_BYCOMMAND | (deletable ? MF_ENABLED : MF_GRAYED));
    // The lanes' model has no thinning.
    DeleteMenu(menu, ID_ENVELOPE_THIN, MF_BYCOMMAND);
    Menu_TidySeparators(menu);
    // The chosen id is returned rather than posted as a command. Dismissing the menu returns 0,
    // which matches none of the branches below.
    const UINT command = TrackView_TrackPopup(view, menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, {pt.x, pt.y + 4});
    // Destroying the bar also destroys the popup taken from it, so this has to wait until the menu
    // has closed.
    DestroyMenu(bar);
    if (command >= ID_KEYFRAMES_LINEAR && command <= ID_KEYFRAMES_SHARP && key >= 0) {
        const int32_t to = (int32_t)(command - ID_KEYFRAMES_LINEAR);
        // All targets change within one undo step. Those that already have the type are not
        // written, and if none changes the step is ended with 0.
        Track_BeginLaneUndo(track, lane, &s, EDITKIND_LANECHANGE);
        Track_RecordVideoFxUndo(track);
        bool changed = false;
        for (const auto& [l, k] : Targets(view, track, &s, g.full, lane, key)) {
            int32_t was = -1;
            Track_GetLaneKeyframe(track, l, k, &s, &was, nullptr, nullptr, nullptr, nullptr);
            if (was != to)
                changed |= Track_SetLaneKeyframe(track, l, k, &s, &to, nullptr, nullptr, nullptr, nullptr, nullptr) != 0;
        }
        Track_EndLaneUndo(track, changed ? 1 : 0);
    } else if (command == ID_KEYFRAMES_DELETE_KEYFRAME && onKey && deletable) {
        Track_BeginLaneUndo(track, lane, &s, EDITKIND_LANEKEYFRAME);
        Track_RecordVideoFxUndo(track);
        bool changed = false;
        // Visited last to first; a lane keeps its last keyframe.
        for (const auto& [l, k] : Targets(view, track, &s, g.full, lane, key))
            if (Track_GetLaneKeyframeCount(track, l, &s) > 1)
                changed |= Track_DeleteLaneKeyframe(track, l, k, &s) != 0;
        Track_EndLaneUndo(track, changed ? 1 : 0);
    } else if (command == ID_KEYFRAMES_ADD_KEYFRAME) {
        if (g.full)
            InsertAt(view, track, lane, &s, pt.x, keys);
        else
            Expand(view, track);
    }
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
}

} // namespace

// An empty rectangle when the track has no row or shows no lanes.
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
    // A face whose components average above 128 is darkened on odd lanes, and a dark one
    // lightened, so the shades stay distinct in dark colour schemes too.
    const bool darker = (GetRValue(face) + GetGValue(face) + GetBValue(face)) > 3 * 128;
    // Clamping both ends into the visible part makes the three fills below meet without gaps. A
    // selection wholly out of sight shrinks to an empty span.
    const int s0 = std::clamp(selStartX, (int)r.left, (int)r.right), s1 = std::clamp(selEndX, (int)r.left, (int)r.right);
    for (int i = 0; i < g.count; ++i) {
        // Expanded lanes start one pixel down, below the dividing line. With the area's top at 179
        // and a height of 20, lane 1 runs from 200 to 220.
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
    // Goes over all the track's lanes, not the rows drawn: collapsed, every lane puts its
    // keyframes on the one row.
    for (int lane = 0; lane < g.lanes; ++lane) {
        const int row = g.full ? lane : 0;
        const int yc = g.area.top + (g.full ? 1 + row * g.height : 0) + g.height / 2;
        int enabled = 1;
        Track_GetLaneName(track, lane, &s, nullptr, 0, &enabled);
        const int32_t n = Track_GetLaneKeyframeCount(track, lane, &s);
        // Below the range x is clamped to, so a lane's first keyframe cannot count as stacked.
        int lastX = -0x8000;
        for (int32_t k = 0; k < n; ++k) {
            int32_t type = 0;
            int64_t t = 0;
            int selected = 0;
            if (!Track_GetLaneKeyframe(track, lane, k, &s, &type, &t, &selected, nullptr, nullptr))
                continue;
            // Bounds the position of a keyframe far out of view, so the additions and subtractions
            // of the marker size that follow stay small.
            const int x = std::clamp(TrackView_TimeToX(view, t), -0x4000, 0x3FFF);
            if (x + size < r.left || x - size > r.right)
                continue;
            // Keyframes closer than a pixel draw once, stacked.
            const bool stacked = x == lastX;
            lastX = x;
            // A disabled lane's keyframes are drawn with type -1 in place of their own
            // interpolation.
            Keyframe_DrawMarker(dc, x, yc, size, size, enabled ? type : -1, selected, stacked ? 1 : 0, 0);
        }
    }
}

namespace {

// The tip of a keyframe: its lane's name (collapsed: every lane with a keyframe at that time) and
// its time.
void KeyTip(tTRACKVIEW* view, tTRACK* track, tKEYFRAMELANES* s, const tLANEGEOMETRY& g, int lane, int32_t key)
{
    int64_t keyTime = 0;
    if (!Track_GetLaneKeyframe(track, lane, key, s, nullptr, &keyTime, nullptr, nullptr, nullptr))
        return;
    std::wstring text;
    for (int l = g.full ? lane : 0; l <= (g.full ? lane : g.lanes - 1); ++l) {
        // The hit keyframe's own lane needs no search; another lane is named only if one of its
        // keyframes has exactly the same time.
        bool at = l == lane;
        for (int32_t k = 0; !at && k < Track_GetLaneKeyframeCount(track, l, s); ++k) {
            int64_t t = -1;
            at = Track_GetLaneKeyframe(track, l, k, s, nullptr, &t, nullptr, nullptr, nullptr) && t == keyTime;
        }
        wchar_t name[128] = {};
        if (!at || Track_GetLaneName(track, l, s, name, 128, nullptr) <= 0)
            continue;
        if (!text.empty())
            text += L", ";
        text += name;
    }
    KeyframeBand_ShowTip(view, text.c_str(), keyTime);
}

} // namespace

// Besides returning the part code, a hit on a keyframe sets the view's tip, so calling this has a
// visible effect.
uint32_t KeyframeRows_HitTest(tTRACKVIEW* view, tTRACK* track, int x, int y)
{
    tKEYFRAMELANES s;
    const tLANEGEOMETRY g = Geometry(view, track, &s);
    if (g.count <= 0 || !PtInRect(&g.area, {x, y}))
        return 0;
    // The dividing line's pixel is taken off first: with the area's top at 179 and a height of 20,
    // y = 205 gives 25 / 20, lane 1, and so code 2. The clamp keeps the area's edges on a real
    // lane.
    int lane = g.full ? (y - g.area.top - 1) / std::max(g.height, 1) : 0;
    lane = std::clamp(lane, 0, g.count - 1);
    const uint32_t code = (uint32_t)(1 + lane) & KFROW_LANEMASK;
    int32_t keyLane = lane;
    const int32_t key = KeyAt(view, track, &s, g, lane, x, &keyLane);
    if (key < 0)
        return code;
    KeyTip(view, track, &s, g, keyLane, key);
    // The code carries the row under the pointer, not keyLane; KeyframeRows_Mouse looks the
    // keyframe up again to learn its lane.
    return code | KFROW_KEY;
}

int KeyframeRows_Cursor(tTRACKVIEW*, tTRACK*, uint32_t part)
{
    return (part & KFROW_KEY) ? 15 : 0x7F00;
}

// The right button's release after a rows' menu belongs to that menu.
static bool s_SwallowRightUp;

bool KeyframeRows_IsActive()
{
    // Also true after the rows' menu has closed, until the right button's release has been taken.
    return s_Drag.track != nullptr || s_SwallowRightUp;
}

// Returns 1 for a message it used, otherwise 0. A press on a keyframe fills s_Drag, a move past
// the threshold opens the undo step, and the release or a cancel closes it. Moves and releases
// work on the track stored at the press, not on the track argument.
LRESULT KeyframeRows_Mouse(tTRACKVIEW* view, tTRACK* track, UINT msg, WPARAM keys, POINT pt, uint32_t part)
{
    tKEYFRAMELANES s;
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // Drops a right release that is still awaited, so it cannot swallow a later, unrelated
        // one.
        s_SwallowRightUp = false;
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
            // A double-click or Shift+click on a lane adds a keyframe there; on the collapsed row
            // it opens the lanes.
            const bool insert = msg == WM_LBUTTONDBLCLK || (keys & MK_SHIFT);
            if (insert && g.full && lane >= 0) {
                InsertAt(view, track, lane, &s, pt.x, keys);
            } else if (insert && !g.full) {
                Expand(view, track);
            } else {
                // A plain click away from the keyframes puts the cursor there with a selection of
                // length 0.
                TrackView_SetSelectionEx(view, std::max<int64_t>(t, 0), 0, 0);
            }
            TrackView_InvalidateParts(view, TVPART_TRACKAREA);
            return 1;
        }
        if (msg == WM_LBUTTONDBLCLK && track->nType == TRACKTYPE_AUDIO) {
            // A double-click on a surround keyframe opens the Surround Panner on the track.
            const RECT at = {pt.x, pt.y, pt.x, pt.y};
            SurroundPanner_OpenTrack(track, view->hwnd, &at, (track->dwFlags & TRKF_AUTOMATIONUI) != 0);
            // Returns before s_Drag is filled, so opening the panner starts no drag and changes no
            // selection.
            return 1;
        }
        const bool editor = msg == WM_LBUTTONDBLCLK;
        if (editor) {
            // On a video lane it opens the lane's editor (effect or motion); the press still selects.
            RECT from = {pt.x, pt.y, pt.x, pt.y};
            if (view->hwnd)
                MapWindowPoints(view->hwnd, nullptr, reinterpret_cast<POINT*>(&from), 2);
            Track_OpenLaneEditor(track, keyLane, &s, &from);
        }
        int selected = 0;
        int64_t keyTime = 0;
        Track_GetLaneKeyframe(track, keyLane, key, &s, nullptr, &keyTime, &selected, nullptr, nullptr);
        // Ctrl toggles this keyframe and leaves the others alone; without it the keyframe ends up
        // as the only one selected.
        const int on = (keys & MK_CONTROL) ? !selected : 1;
        if (!(keys & MK_CONTROL))
            DeselectAll(track, &s, g.lanes);
        Track_SetLaneKeyframe(track, keyLane, key, &s, nullptr, nullptr, &on, nullptr, nullptr, nullptr);
        s_Drag = tROWDRAG{track, keyLane, key, pt, keyTime, t - keyTime, false, false, editor};
        // With the capture held, moves and the release still arrive when the pointer leaves the
        // window.
        if (view->hwnd)
            SetCapture(view->hwnd);
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
        return 1;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        // Ignored during a left-button drag, so the menu cannot change the lane while the drag
        // holds a keyframe index.
        if (!track || s_Drag.track || (keys & MK_LBUTTON) || (part & KFROW_LANEMASK) == 0)
            return 0;
        RowMenu(view, track, pt, part, keys);
        s_SwallowRightUp = true;
        return 1;
    case WM_RBUTTONUP:
        if (!s_SwallowRightUp)
            return 0;
        s_SwallowRightUp = false;
        return 1;
    case WM_MOUSEMOVE: {
        if (!s_Drag.track)
            return 0;
        // Only horizontal distance counts, and it must exceed the threshold: with 4, a move of 4
        // pixels is still a click and 5 begins the drag.
        if (!s_Drag.moving && abs(pt.x - s_Drag.press.x) <= view->dragThresholdX)
            return 1;
        Track_GetKeyframeLaneSummary(s_Drag.track, 1, &s);
        // The undo step waits for the first real move, so a mere click opens none.
        if (!s_Drag.moving) {
            // A move is a change of the lane ("%s Change"), an insert its keyframe ("%s Keyframe").
            s_Drag.open = NK_SUCCEEDED(Track_BeginLaneUndo(s_Drag.track, s_Drag.lane, &s, EDITKIND_LANECHANGE));
            Track_RecordVideoFxUndo(s_Drag.track);
            s_Drag.moving = true;
        }
        // Subtracting the grab offset keeps the keyframe from jumping to the pointer: pressed at
        // 1050 on a keyframe at 1000, the offset is 50, and a pointer at 1300 puts it at 1250.
        // Times stop at 0.
        const int64_t t = std::max<int64_t>(TrackView_XToTime(view, pt.x) - s_Drag.grab, 0);
        Track_SetLaneKeyframe(s_Drag.track, s_Drag.lane, s_Drag.key, &s, nullptr, &t, nullptr, nullptr, nullptr, nullptr);
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
        return 1;
    }
    case WM_LBUTTONUP:
    case WM_CANCELMODE: {
        if (!s_Drag.track)
            return 0;
        const tROWDRAG d = s_Drag;
        // Cleared before the capture is released, because ReleaseCapture sends a message to the
        // window at once, and any call back into here must find no drag. The copy serves the rest
        // of the release.
        s_Drag = tROWDRAG{};
        if (view->hwnd && GetCapture() == view->hwnd)
            ReleaseCapture();
        Track_GetKeyframeLaneSummary(d.track, 1, &s);
        if (d.moving) {
            // A cancel puts the starting time back. No sort is needed, since the move code left
            // the keyframes' order alone.
            if (msg == WM_CANCELMODE)
                Track_SetLaneKeyframe(d.track, d.lane, d.key, &s, nullptr, &d.startTime, nullptr, nullptr, nullptr,
                                      nullptr);
            else
                Track_SortLaneKeyframes(d.track, d.lane, &s, nullptr);
            if (d.open)
                Track_EndLaneUndo(d.track, msg == WM_LBUTTONUP ? 1 : 0);
        } else if (msg == WM_LBUTTONUP) {
            // A click on a keyframe shows its lane's effect and puts the cursor there; an editor the
            // double-click opened follows the cursor to the key even with Sync Cursor off.
            Track_ShowLaneInFxWindow(d.track, d.lane, &s);
            // The preference is changed just for the two calls below that move the cursor, and the
            // user's own value must be put back after them.
            const uint32_t sync = g_Prefs.syncCursor;
            if (d.editor)
                g_Prefs.syncCursor = 1;
            // Uses the keyframe's own time, not the pointer's, so a click slightly off its centre
            // still lands exactly on it.
            TrackView_SetSelectionEx(view, d.startTime, 0, 0);
            if (d.track->nType == TRACKTYPE_VIDEO && VideoFx_GetHooks().pfnWndFollowCursor)
                VideoFx_GetHooks().pfnWndFollowCursor(d.startTime);
            g_Prefs.syncCursor = sync;
        }
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
        return 1;
    }
    default:
        return 0;
    }
}
