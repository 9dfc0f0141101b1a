// The keyframe area of the video bus row: under its envelope lane, the keyframes of the video
// output's effects, a lane per effect when expanded or all in one row; painting, hit testing, and
// the mouse (select, drag, add) with each gesture one undo step.
#include "tracks/bus_keyframes.h"

#include <stdlib.h>
#include <wchar.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editing/event_menu.h"
#include "editing/snap.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/output_fx.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "plugins/plugins.h"
#include "resources/command_ids.h"
#include "timeline/trackview.h"
#include "timeline/displaylist.h"
#include "tracks/bus_rows.h"
#include "tracks/keyframe_bands.h"
#include "tracks/keyframes/keyframe_strip.h"

namespace {

// The least height the row keeps above the area.
const int kLeastLane = 41;

// A snapshot of the row's layout, rebuilt by each painting, hit test or mouse call, so it follows
// a change of effects or of the expanded state. The rectangle can be shorter than the lanes put
// together when the row is cut, so code that goes by lane must also respect its bottom.
struct tAREA {
    RECT area{};
    int  lanes = 0;     // effects with lanes
    int  height = 0;    // one lane
    bool expanded = false;
};

// Without a project the result has no lanes and an empty rectangle. The callers test the lane
// count before they use anything else, and LaneAt depends on that.
tAREA Area(tTRACKVIEW* view, const tBUSROWRECT& rr)
{
    tAREA a;
    if (!view->project)
        return a;
    a.lanes = Project_GetOutputFxCount(view->project, 1);
    a.expanded = Project_IsOutputFxExpanded(view->project) != 0;
    a.height = KeyframeStrip_GetRowHeight(a.expanded ? 1 : 0);
    a.area = {rr.full.left, rr.full.top, rr.full.right, rr.full.bottom};
    return a;
}

struct tKEY {
    int32_t curve = 0;
    int64_t time = 0;
    int     selected = 0;
};

// Returns false when the project has no such keyframe to give; loops that skip or stop on a failed
// read rely on this.
bool Key(tPROJECT* p, int lane, int k, tKEY* out)
{
    return Project_GetOutputFxKeyframe(p, lane, k, &out->curve, &out->time, &out->selected, nullptr, nullptr) != 0;
}

void Select(tPROJECT* p, int lane, int k, int on)
{
    Project_SetOutputFxKeyframe(p, lane, k, nullptr, nullptr, &on, nullptr, nullptr, nullptr);
}

// The keyframe under x in a lane (every lane when collapsed): the nearest within half a marker.
bool KeyAt(tTRACKVIEW* view, const tAREA& a, int lane, int x, int* hitLane, int* hitKey)
{
    tPROJECT* p = view->project;
    // The search sees the keyframes through two callbacks, a count by lane and a time by lane and
    // index. In a collapsed row the lane it reports can differ from the one passed in, so callers
    // go on with hitLane.
    return KeyframeBand_KeyAt(
        view, a.expanded, a.lanes, lane, x, [p](int l) { return Project_GetOutputFxKeyframeCount(p, l); },
        [p](int l, int k, int64_t* time) {
            tKEY key;
            if (!Key(p, l, k, &key))
                return false;
            *time = key.time;
            return true;
        },
        hitLane, hitKey);
}

// The one press or drag of the area.
struct tKEYDRAG {
    // A press sets active; moving follows once the pointer has passed the drag threshold. The undo
    // step is open exactly while moving is set, so a plain click leaves none behind.
    bool    active = false;
    bool    moving = false;
    int     lane = -1, key = -1;
    POINT   press{};
    int64_t grab = 0;       // press time less the keyframe's time
    int64_t start = 0;      // the keyframe's time at the press
    std::vector<std::vector<int64_t>> saved;   // every keyframe's time at the press, by lane
} s_Drag;

// Taken once at the press. MoveTo looks the times up by lane and index, so the order of the
// keyframes has to stay as it is until the release sorts them.
void SaveTimes(tPROJECT* p, int lanes)
{
    s_Drag.saved.assign((size_t)lanes, {});
    for (int l = 0; l < lanes; ++l)
        for (int k = 0; k < Project_GetOutputFxKeyframeCount(p, l); ++k) {
            tKEY key;
            Key(p, l, k, &key);
            s_Drag.saved[(size_t)l].push_back(key.time);
        }
}

// Has to run before the first change, since it stores the effects' state for undo. Each call is
// paired with one EndEdit, and both are made outside the project lock that guards the change
// itself.
void BeginEdit(tPROJECT* p, int lane, int32_t kind)
{
    wchar_t name[260] = {};
    Project_GetOutputFxName(p, lane, name, 260, nullptr);
    (void)EditTx_Begin(p, kind, name);
    EditTx_SaveProjectPart(p, nullptr, UNDOSAVE_OUTPUTFX, 0);
}

// With commit 0 the project isn't marked dirty and the undo step is ended with the opposite flag.
// Callers pass 0 when nothing was inserted or deleted, or when a drag was cancelled.
void EndEdit(tTRACKVIEW* view, int commit)
{
    if (commit)
        EditTx_MarkDirty(view->project);
    (void)EditTx_End(view->project, commit ? 0 : 1);
    App_OrChanges(&g_PendingChanges, 0x40800);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
}

// The dragged keyframe at a time; the selected ones (collapsed: those that shared its time) move
// by as much.
void MoveTo(tTRACKVIEW* view, const tAREA& a, int64_t t)
{
    tPROJECT* p = view->project;
    // The shift is measured from the press and added to the saved times, not to the current ones,
    // so repeated mouse moves don't add up. With a press time of 1000 and t at 1500, a selected
    // keyframe saved at 200 goes to 700.
    const int64_t delta = t - s_Drag.start;
    CProjectLock lock(p, 1);
    for (int l = 0; l < a.lanes && (size_t)l < s_Drag.saved.size(); ++l) {
        // Expanded lanes are edited one by one: selected keyframes in other lanes stay where they
        // are.
        if (a.expanded && l != s_Drag.lane)
            continue;
        for (int k = 0; k < Project_GetOutputFxKeyframeCount(p, l) && (size_t)k < s_Drag.saved[(size_t)l].size(); ++k) {
            tKEY key;
            Key(p, l, k, &key);
            const bool dragged = l == s_Drag.lane && k == s_Drag.key;
            if (!dragged && !key.selected)
                continue;
            // Each keyframe stops at zero by itself. Saved times 100 and 400 moved by -300 give 0
            // and 100; as the saved times are untouched, dragging back restores the spacing.
            const int64_t to = std::max<int64_t>(s_Drag.saved[(size_t)l][(size_t)k] + delta, 0);
            Project_SetOutputFxKeyframe(p, l, k, nullptr, &to, nullptr, nullptr, nullptr, nullptr);
        }
    }
}

bool EnvelopeTool(tTRACKVIEW* view)
{
    return view->panes[TVP_TRACKAREA] && view->panes[TVP_TRACKAREA]->toolIndex == TVT_ENVELOPE;
}

// The lane under y (0 when collapsed: one shared row).
int LaneAt(const tAREA& a, int y)
{
    // Needs at least one lane, or the clamp's limits would cross. With lanes 20 high from y 100, y
    // 145 gives 45 / 20 = lane 2. The clamp also takes in the extra pixel below the last of the
    // expanded lanes: with three lanes, y 160 gives 3 and becomes 2.
    return a.expanded ? std::clamp((int)(y - a.area.top) / std::max(a.height, 1), 0, a.lanes - 1) : 0;
}

// The last keyframe of a lane that starts at or before x (within half a marker), or -1.
int KeyBefore(tTRACKVIEW* view, const tAREA& a, int lane, int x)
{
    const int64_t t = TrackView_XToTime(view, x);
    // At least 1, so there is some tolerance even when half a marker rounds to no time at all.
    const int64_t tol = std::max<int64_t>(KeyframeStrip_GetMarkerHalfTime(view, a.expanded ? 1 : 0), 1);
    int found = -1;
    for (int k = 0; k < Project_GetOutputFxKeyframeCount(view->project, lane); ++k) {
        tKEY key;
        // Stopping at the first later keyframe relies on the lane being in time order. With
        // keyframes at 0, 50, 100 and 200, a tolerance of 10 and t at 95, 100 - 10 is still not
        // past t, so index 2 is found.
        if (!Key(view->project, lane, k, &key) || key.time - tol > t)
            break;
        found = k;
    }
    return found;
}

// Runs f(lane, key index) on the selected keyframes the menu's choice acts on: lane c when
// expanded, every lane when collapsed.
template <class F> void ForSelected(tPROJECT* p, const tAREA& a, int lane, F f)
{
    for (int l = 0; l < a.lanes; ++l) {
        if (a.expanded && l != lane)
            continue;
        // Runs from the last index down because f may delete the keyframe it is given; going up,
        // the following ones would shift and one would be skipped.
        for (int k = Project_GetOutputFxKeyframeCount(p, l) - 1; k >= 0; --k) {
            tKEY key;
            if (Key(p, l, k, &key) && key.selected)
                f(l, k);
        }
    }
}

void AddKeyframe(tTRACKVIEW* view, const tAREA& a, int lane, int x, bool exact)
{
    tPROJECT* p = view->project;
    // In a collapsed row it isn't clear which effect is meant, so the command just opens the
    // lanes. No keyframe is added and no undo step is made; the relayout is needed because the
    // row's height changes.
    if (!a.expanded) {
        Project_ShowOutputFxLanes(p, 1);
        BusTrack_HeaderCommand(view, nullptr, BUSCMD_SCROLLFOCUSED, 0, nullptr);
        TrackView_Relayout(view);
        TrackView_InvalidateParts(view, TVPART_ALL);
        return;
    }
    int64_t t = std::max<int64_t>(TrackView_XToTime(view, x), 0);
    // Callers pass exact when Shift is held, which keeps the time under the pointer instead of the
    // snapped one.
    if (!exact)
        t = TrackView_SnapTimeAll(view, t);
    BeginEdit(p, lane, EDITKIND_LANEKEYFRAME);
    int added;
    {
        CProjectLock lock(p, 1);
        added = Project_InsertOutputFxKeyframe(p, lane, t);
    }
    EndEdit(view, added ? 1 : 0);
}

// The menu of the area: a keyframe's curve and deletion; on an expanded lane adding a keyframe, on
// collapsed lanes expanding them.
void KeyframeMenu(tTRACKVIEW* view, const tAREA& a, POINT pt, bool exact)
{
    tPROJECT* p = view->project;
    const bool envelopeTool = EnvelopeTool(view);
    // Brings the selected flags in line with the time selection before they are read below to
    // decide whether the choice acts on a group.
    if (envelopeTool)
        VideoBus_SelectKeyframesInSelection(view);
    int lane = LaneAt(a, pt.y), k = -1;
    const bool onKey = KeyAt(view, a, lane, pt.x, &lane, &k);
    // Away from a marker, an expanded lane offers the keyframe before the pointer, so the curve of
    // the stretch under the mouse can be changed there. A collapsed row has no single such
    // keyframe, and the curve and delete items are grayed.
    if (!onKey)
        k = a.expanded ? KeyBefore(view, a, lane, pt.x) : -1;
    tKEY key;
    const bool have = k >= 0 && Key(p, lane, k, &key);
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    if (!onKey) {
        AppendMenuW(menu, MF_STRING, ID_KEYFRAMES_ADD_KEYFRAME, a.expanded ? L"&Add Keyframe" : L"&Expand Keyframe Lanes");
        SetMenuDefaultItem(menu, ID_KEYFRAMES_ADD_KEYFRAME, FALSE);
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    }
    // Listed in menu order, which isn't the order of the curve values. The command is
    // ID_KEYFRAMES_LINEAR plus the value, so these ids must stay consecutive up to
    // ID_KEYFRAMES_SHARP for the radio mark and for turning the command back into a curve.
    static const struct { int type; const wchar_t* text; } kTypes[] = {
        {0, L"&Linear"}, {3, L"&Fast"}, {2, L"&Slow"}, {4, L"S&mooth"}, {5, L"S&harp"}, {1, L"H&old"}};
    for (const auto& t : kTypes)
        AppendMenuW(menu, MF_STRING | (have ? 0 : MF_GRAYED), ID_KEYFRAMES_LINEAR + (UINT)t.type, t.text);
    if (have)
        CheckMenuRadioItem(menu, ID_KEYFRAMES_LINEAR, ID_KEYFRAMES_SHARP,
                           ID_KEYFRAMES_LINEAR + (UINT)std::clamp(key.curve, 0, 5), MF_BYCOMMAND);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    // A lane keeps its last keyframe.
    const bool deletable = have && Project_GetOutputFxKeyframeCount(p, lane) > 1;
    AppendMenuW(menu, MF_STRING | (deletable ? 0 : MF_GRAYED), ID_KEYFRAMES_DELETE_KEYFRAME, L"&Delete");
    const UINT command = TrackView_TrackPopup(view, menu, TPM_RIGHTBUTTON, {pt.x, pt.y + 4});
    DestroyMenu(menu);
    // The choice acts on the whole selection only with the Envelope tool and when the keyframe
    // found is itself selected; otherwise it acts on that one alone.
    const bool group = envelopeTool && have && key.selected;
    if (command >= ID_KEYFRAMES_LINEAR && command <= ID_KEYFRAMES_SHARP && have) {
        const int32_t curve = (int32_t)(command - ID_KEYFRAMES_LINEAR);
        BeginEdit(p, lane, EDITKIND_LANECHANGE);
        {
            CProjectLock lock(p, 1);
            if (group)
                ForSelected(p, a, lane, [&](int l, int i) {
                    Project_SetOutputFxKeyframe(p, l, i, &curve, nullptr, nullptr, nullptr, nullptr, nullptr);
                });
            else
                Project_SetOutputFxKeyframe(p, lane, k, &curve, nullptr, nullptr, nullptr, nullptr, nullptr);
        }
        EndEdit(view, 1);
    } else if (command == ID_KEYFRAMES_DELETE_KEYFRAME && have) {
        BeginEdit(p, lane, EDITKIND_LANEKEYFRAME);
        bool deleted = false;
        {
            CProjectLock lock(p, 1);
            if (group) {
                ForSelected(p, a, lane, [&](int l, int i) {
                    // The count is read again before each deletion, as it falls while the loop
                    // runs. If all three keyframes of a lane are selected, indexes 2 and 1 go and
                    // 0 stays.
                    if (Project_GetOutputFxKeyframeCount(p, l) > 1)
                        deleted |= Project_DeleteOutputFxKeyframe(p, l, i) != 0;
                });
            } else if (Project_GetOutputFxKeyframeCount(p, lane) > 1) {
                deleted = Project_DeleteOutputFxKeyframe(p, lane, k) != 0;
            }
        }
        EndEdit(view, deleted ? 1 : 0);
    } else if (command == ID_KEYFRAMES_ADD_KEYFRAME) {
        AddKeyframe(view, a, lane, pt.x, exact);
    }
}

} // namespace

// The rest of the row has first claim on the height. Three expanded lanes of 20 want 61; with 90
// available that would leave 29, less than 41, so the area gets 49. With 30 available it gets 0.
int VideoBus_GetKeyframeAreaHeight(tPROJECT* project, int available)
{
    const int n = project ? Project_GetOutputFxCount(project, 1) : 0;
    if (n <= 0)
        return 0;
    const bool expanded = Project_IsOutputFxExpanded(project) != 0;
    const int lane = KeyframeStrip_GetRowHeight(expanded ? 1 : 0);
    int b = expanded ? n * lane + 1 : lane;
    if (available - b < kLeastLane)
        b = std::max(available - kLeastLane, 0);
    return b;
}

void VideoBus_PaintKeyframeArea(tTRACKVIEW* view, HDC dc, const tBUSROWRECT& rr, const RECT& clip, int selX0, int selX1)
{
    const tAREA a = Area(view, rr);
    RECT r;
    if (a.lanes <= 0 || !IntersectRect(&r, &a.area, &clip))
        return;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    // Past the project's end the lanes stop and keyframes show at the end (an empty project: none).
    const int64_t length = Project_GetLength(view->project);
    const int end = length > 0 ? TrackView_TimeToX(view, length) : 0x3FFF;
    // The clip was just found not to be empty, so left lies below right and the clamps are valid.
    // A selection wholly outside it shrinks to zero width.
    const int s0 = std::clamp(selX0, (int)r.left, (int)r.right), s1 = std::clamp(selX1, (int)r.left, (int)r.right);
    const int size = KeyframeStrip_GetMarkerSize(a.height, a.expanded ? 1 : 0);
    for (int lane = 0; lane < a.lanes; ++lane) {
        const int top = a.area.top + (a.expanded ? lane * a.height : 0);
        const int bottom = top + a.height;
        // Collapsed, all lanes share one band. It is painted for the first lane alone, or the
        // later ones would cover the markers already drawn.
        if (a.expanded || lane == 0)
            KeyframeBand_PaintLane(dc, r, end, top, bottom, lane, s0, s1);
        int enabled = 1;
        Project_GetOutputFxName(view->project, lane, nullptr, 0, &enabled);
        const int yc = top + a.height / 2;
        // Lies below the least x the clamp can give, so the first marker of a lane never counts as
        // stacked.
        int lastX = -0x8000;
        for (int k = 0; k < Project_GetOutputFxKeyframeCount(view->project, lane); ++k) {
            tKEY key;
            if (!Key(view->project, lane, k, &key))
                continue;
            // Keyframes after the project's end show at its end.
            const int x = std::clamp(std::min(TrackView_TimeToX(view, key.time), end), -0x4000, 0x3FFF);
            if (x + size < r.left || x - size > r.right)
                continue;
            // Compares with the marker drawn before it in the same lane. This also catches
            // keyframes past the project's end, which all land on the end's x.
            const bool stacked = x == lastX;
            lastX = x;
            // The curve is passed on for an enabled effect in an expanded lane; a collapsed row or
            // a disabled effect gets -1 in its place.
            Keyframe_DrawMarker(dc, x, yc, size, size, a.expanded && enabled ? key.curve : -1, key.selected,
                                stacked ? 1 : 0, 0);
        }
    }
    RestoreDC(dc, saved);
}

uint32_t VideoBus_KeyframeHitTest(tTRACKVIEW* view, const tBUSROWRECT& rr, int x, int y)
{
    const tAREA a = Area(view, rr);
    if (a.lanes <= 0 || !PtInRect(&a.area, {x, y}))
        return 0;
    const int lane = a.expanded ? std::clamp((int)(y - a.area.top) / std::max(a.height, 1), 0, a.lanes - 1) : 0;
    int hl = -1, hk = -1;
    if (!KeyAt(view, a, lane, x, &hl, &hk))
        return VBKEY_AREA;
    // The tooltip: the effect (collapsed: every effect with a keyframe at that time) and the time.
    tKEY key;
    Key(view->project, hl, hk, &key);
    std::wstring text;
    // Expanded, the loop runs once, for the lane hit. Collapsed, it goes through all lanes, and an
    // effect is named when it is the one hit or has a keyframe at exactly the same time.
    for (int l = a.expanded ? hl : 0; l <= (a.expanded ? hl : a.lanes - 1); ++l) {
        bool at = l == hl;
        for (int k = 0; !at && k < Project_GetOutputFxKeyframeCount(view->project, l); ++k) {
            tKEY other;
            at = Key(view->project, l, k, &other) && other.time == key.time;
        }
        wchar_t name[128] = {};
        if (!at || Project_GetOutputFxName(view->project, l, name, 128, nullptr) <= 0)
            continue;
        if (!text.empty())
            text += L", ";
        text += name;
    }
    KeyframeBand_ShowTip(view, text.c_str(), key.time);
    return VBKEY_KEYFRAME;
}

int VideoBus_KeyframeCursor(tTRACKVIEW* view, uint32_t part)
{
    if (part == VBKEY_KEYFRAME)
        return 15;
    return 0x7F00;
}

bool VideoBus_KeyframeDragActive()
{
    return s_Drag.active;
}

// Returns 1 when the message was used here and 0 to leave it to the caller. Moves and releases
// count only during a drag begun here, and they are accepted outside the area too, because the
// press captures the mouse.
LRESULT VideoBus_KeyframeMouse(tTRACKVIEW* view, const tBUSROWRECT& rr, UINT msg, WPARAM keys, POINT pt)
{
    tPROJECT* p = view->project;
    if (!p)
        return 0;
    const tAREA a = Area(view, rr);
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (s_Drag.active || a.lanes <= 0 || !PtInRect(&a.area, pt))
            return 0;
        const int lane = LaneAt(a, pt.y);
        int hl = -1, hk = -1;
        if (!KeyAt(view, a, lane, pt.x, &hl, &hk)) {
            // On empty space a double click adds a keyframe at the snapped time, and a press with
            // Shift adds one exactly under the pointer.
            if (msg != WM_LBUTTONDBLCLK && !(keys & MK_SHIFT))
                return 0;   // a press on the area is the lanes' (time selection)
            AddKeyframe(view, a, lane, pt.x, (keys & MK_SHIFT) != 0);
            return 1;
        }
        if (msg == WM_LBUTTONDBLCLK) {
            // The effect's settings at that keyframe.
            VideoFxWnd_Open(4, p, hl);
            return 1;
        }
        // With the Envelope tool the time selection chooses the keyframes first; a press on one of
        // them drags them all.
        if (EnvelopeTool(view))
            VideoBus_SelectKeyframesInSelection(view);
        tKEY key;
        // Read after the Envelope tool has renewed the selection, since the test below depends on
        // the selected flag.
        Key(p, hl, hk, &key);
        // The hit keyframe becomes the selection (collapsed: every keyframe at its time); Ctrl adds.
        if (!(EnvelopeTool(view) && key.selected) && (!(keys & MK_CONTROL) || !key.selected)) {
            CProjectLock lock(p, 1);
            for (int l = 0; l < a.lanes; ++l)
                for (int k = 0; k < Project_GetOutputFxKeyframeCount(p, l); ++k) {
                    tKEY other;
                    Key(p, l, k, &other);
                    const bool same = (l == hl && k == hk) || (!a.expanded && other.time == key.time);
                    if (same)
                        Select(p, l, k, 1);
                    else if (!(keys & MK_CONTROL) && other.selected)
                        Select(p, l, k, 0);
                }
        }
        s_Drag = tKEYDRAG{};
        s_Drag.active = true;
        s_Drag.lane = hl;
        s_Drag.key = hk;
        s_Drag.press = pt;
        s_Drag.start = key.time;
        // Keeps the marker from jumping to the pointer. A press at 1020 on a keyframe at 1000
        // stores 20, and a pointer at 1520 then asks for 1500.
        s_Drag.grab = TrackView_XToTime(view, pt.x) - key.time;
        // Follows the reset of s_Drag, which would clear the saved times.
        SaveTimes(p, a.lanes);
        if (view->hwnd)
            SetCapture(view->hwnd);
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
        return 1;
    }
    case WM_MOUSEMOVE: {
        if (!s_Drag.active)
            return 0;
        // Only sideways movement counts. With a threshold of 4, a move of 4 pixels is still a
        // click and 5 starts the drag; once started, coming back closer doesn't end it.
        if (!s_Drag.moving && abs(pt.x - s_Drag.press.x) <= view->dragThresholdX)
            return 1;
        if (!s_Drag.moving) {
            BeginEdit(p, s_Drag.lane, EDITKIND_LANECHANGE);
            s_Drag.moving = true;
        }
        // The time is held to the right edge of the view before snapping, and to zero after it.
        int64_t t = std::min(TrackView_XToTime(view, pt.x) - s_Drag.grab, view->leftTime + view->visibleSpan);
        if (!(keys & MK_SHIFT))
            t = TrackView_SnapTimeAll(view, t);
        MoveTo(view, a, std::max<int64_t>(t, 0));
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
        return 1;
    }
    case WM_LBUTTONUP:
    case WM_CANCELMODE: {
        if (!s_Drag.active)
            return 0;
        const tKEYDRAG d = s_Drag;
        // Released only if this window still holds the capture, so one that has since passed to
        // another window isn't taken away.
        if (view->hwnd && GetCapture() == view->hwnd)
            ReleaseCapture();
        if (d.moving) {
            // A cancel moves by zero, which writes the saved times back. It has to come before the
            // sort, while indexes still match the saved ones.
            if (msg == WM_CANCELMODE)
                MoveTo(view, a, d.start);
            {
                CProjectLock lock(p, 1);
                // Dragging may have carried keyframes past their neighbours, so each lane is put
                // back in time order here, as KeyBefore needs. The dragged keyframe's index is
                // handed over for its own lane, -1 for the others.
                for (int l = 0; l < a.lanes; ++l) {
                    int32_t keep = l == d.lane ? d.key : -1;
                    Project_SortOutputFxKeyframes(p, l, &keep);
                }
            }
            EndEdit(view, msg == WM_LBUTTONUP ? 1 : 0);
        } else if (msg == WM_LBUTTONUP) {
            // A click on a keyframe puts the cursor at it.
            TrackView_SetSelectionEx(view, d.start, 0, (keys & MK_SHIFT) ? TVSEL_EXTEND : 0);
        }
        s_Drag = tKEYDRAG{};
        // The click may just have changed the time selection, and a drag may have carried
        // keyframes into or out of it, so the selected flags are worked out anew.
        if (EnvelopeTool(view))
            VideoBus_SelectKeyframesInSelection(view);
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
        return 1;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        if (s_Drag.active || a.lanes <= 0 || !PtInRect(&a.area, pt))
            return 0;
        // The menu and the edit chosen from it are finished when this returns. Shift at the press
        // makes an added keyframe skip snapping.
        KeyframeMenu(view, a, pt, (keys & MK_SHIFT) != 0);
        return 1;
    case WM_RBUTTONUP:
        // The menu ran at the press.
        return a.lanes > 0 && PtInRect(&a.area, pt) ? 1 : 0;
    default:
        return 0;
    }
}

// Uses the same lane positions as the painting of the lanes, so each label stands beside its lane.
// Collapsed, nothing is drawn, as the one band belongs to all effects.
void VideoBus_PaintLaneLabels(tTRACKVIEW* view, HDC dc, const RECT& labels, const tBUSROWRECT& rr)
{
    const tAREA a = Area(view, rr);
    if (a.lanes <= 0 || !a.expanded || a.area.bottom <= a.area.top)
        return;
    for (int lane = 0; lane < a.lanes; ++lane) {
        RECT cell = {labels.left, a.area.top + lane * a.height, labels.right, a.area.top + (lane + 1) * a.height};
        if (cell.top >= a.area.bottom)
            break;
        // When the row is too low for all lanes, the last visible label is cut at the area's edge
        // instead of running into what lies below.
        cell.bottom = std::min(cell.bottom, a.area.bottom);
        wchar_t name[128] = {};
        int enabled = 1;
        Project_GetOutputFxName(view->project, lane, name, 128, &enabled);
        KeyframeBand_PaintLabel(dc, cell, lane, name, enabled != 0);
    }
}

// Does nothing without the Envelope tool, so a selection made by clicking survives with other
// tools. The ranges are compared for the keyframes of all effects, expanded or not.
void VideoBus_SelectKeyframesInSelection(tTRACKVIEW* view)
{
    tPROJECT* p = view ? view->project : nullptr;
    if (!p || !EnvelopeTool(view))
        return;
    // The selection's length can be negative when it runs left of the cursor. Cursor 500 and
    // length -200 give 300 to 500.
    const int64_t start = std::min(view->cursor, view->cursor + view->selectionLength);
    const int64_t end = start + (view->selectionLength < 0 ? -view->selectionLength : view->selectionLength);
    {
        CProjectLock lock(p, 1);
        for (int l = Project_GetOutputFxCount(p, 0) - 1; l >= 0; --l)
            for (int k = Project_GetOutputFxKeyframeCount(p, l) - 1; k >= 0; --k) {
                tKEY key;
                if (!Key(p, l, k, &key))
                    continue;
                // The end is excluded: in a range of 300 to 500 a keyframe at 300 is selected and
                // one at 500 isn't. An empty time selection therefore deselects everything.
                const int on = key.time >= start && key.time < end ? 1 : 0;
                if (on != (key.selected ? 1 : 0))
                    Select(p, l, k, on);
            }
    }
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
}
