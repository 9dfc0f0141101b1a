// The Event Pan/Crop window's mask mode: the mask key at the cursor, its paths edited in the workspace.
#include "motion/pancrop_wnd_internal.h"

#include <algorithm>
#include <cmath>

#include "persist/undo_ids.h"

namespace {

// ---- mask mode: the mask key at the cursor, its paths edited in the workspace ----
} // namespace

// True only when the event has a record and that record's current list is the mask list, so a
// window without a record counts as not being in mask mode.
bool PanCropWnd_MaskMode(tPANCROPWND* w)
{
    tPANCROP* r = PanCropWnd_Record(w);
    return r && r->nCurrentList == PANCROPLIST_MASK;
}

namespace {

uint64_t IdOf(const CMaskNodeLinks& l)
{
    // Both halves go through uint32_t first: a negative low half would otherwise sign-extend and
    // overwrite the high one. High 1 and low -1 give 0x1FFFFFFFF.
    return uint64_t(uint32_t(l.idHigh)) << 32 | uint32_t(l.idLow);
}

} // namespace

// The working copy: the mask shape at the cursor, selections included. It is made again from the
// record after every change from outside; the window's own edits store it back.
CMaskShape* PanCropWnd_Work(tPANCROPWND* w)
{
    tEVENT* e = nullptr;
    tPANCROP* r = PanCropWnd_Record(w, &e);
    // Without a record the old shape belongs to nothing that can be edited, so it is freed here
    // rather than kept for later.
    if (!r) {
        MaskShape_Delete(w->work);
        w->work = nullptr;
        return nullptr;
    }
    const int64_t t = PanCropWnd_CursorOf(r, e);
    // The copy is reused while the flag is set and both cursor time and event id are unchanged. A
    // null result is cached too: it means the cursor shows no mask.
    if (w->workValid && w->workTime == t && w->workEvent == w->eventId)
        return w->work;
    MaskShape_Delete(w->work);
    w->work = nullptr;
    tPANCROPMASKKEY key;
    // The window takes over the evaluated shape, so this key is not released, unlike the one in
    // PanCropWnd_StoreMask. Whoever replaces w->work must delete the old shape first.
    if (NK_SUCCEEDED(PanCrop_EvalMaskKey(r, t, nullptr, &key, nullptr, nullptr)))
        w->work = key.pShape;
    // Set even when the evaluation fails or yields no shape. WorkForEdit reads it to see that the
    // null came from a finished lookup.
    w->workValid = true;
    w->workTime = t;
    w->workEvent = w->eventId;
    return w->work;
}

// Only the flag falls. The shape itself lives until the next PanCropWnd_Work call deletes it, so
// shape, path and point pointers taken earlier must not be used past that call.
void PanCropWnd_DropWork(tPANCROPWND* w)
{
    w->workValid = false;
}

namespace {

// Gives an edit something to add to. Where the cursor shows no mask, an empty shape is made and
// owned by w->work, so later PanCropWnd_Work calls at the same time and event return it. Nothing
// reaches the record until PanCropWnd_StoreMask.
CMaskShape* WorkForEdit(tPANCROPWND* w)
{
    CMaskShape* s = PanCropWnd_Work(w);
    if (!s && w->workValid && (s = MaskShape_Create(nullptr)) != nullptr)
        w->work = s;
    return s;
}

} // namespace

// Stores a copy of the working shape as the mask key at the cursor; an empty shape stores a key
// without one (the frame is not masked there).
bool PanCropWnd_StoreMask(tPANCROPWND* w)
{
    tEVENT* e = nullptr;
    tPANCROP* r = PanCropWnd_Record(w, &e);
    if (!r)
        return false;
    tPANCROPMASKKEY key;
    PanCropMaskKey_Init(&key, PanCropWnd_CursorOf(r, e));
    tPANCROPMASKKEY now;
    // The key takes over the interpolation in force at this time, so that editing the shape does
    // not put it back to the value set by PanCropMaskKey_Init. The evaluated key brings its own
    // shape, hence the release.
    if (NK_SUCCEEDED(PanCrop_EvalMaskKey(r, key.h.nTime, nullptr, &now, nullptr, nullptr))) {
        key.h.nInterpolation = now.h.nInterpolation;
        PanCropMaskKey_Release(&now);
    }
    // The record gets its own copy, so the working shape stays with the window and can go on being
    // edited during a drag. A failed copy returns before the record is changed; without this test
    // it would look like an empty mask.
    if (w->work && w->work->paths.count > 0 && !(key.pShape = MaskShape_Create(w->work)))
        return false;
    const tPANCROPSETKEY q = {PANCROPLIST_MASK, key.h.nTime, &key, nullptr};
    // A key that could not be set is still owned here, with its copied shape, and must be
    // released. After success this function leaves it alone.
    if (NK_FAILED(PanCrop_SetKey(&q, r))) {
        PanCropMaskKey_Release(&key);
        return false;
    }
    PanCropWnd_Touched(w, e);
    return true;
}

namespace {

// The inverse of SourceToWs, without rounding. With origin 100, scale 0.5 and inverse scale 2,
// workspace x 150 is source x 100.
tMASKXY WsToSource(const tPANCROPVIEW& v, int x, int y)
{
    return {(x - v.originX) * v.invScaleX, (y - v.originY) * v.invScaleY};
}

// Rounds to the nearest pixel. Hit testing and drawing both go through here, so what is tested
// lies exactly where it is drawn.
POINT SourceToWs(const tPANCROPVIEW& v, const tMASKXY& p)
{
    return {static_cast<LONG>(std::lround(v.originX + v.scaleX * p.x)),
            static_cast<LONG>(std::lround(v.originY + v.scaleY * p.y))};
}

// The distance stays squared, so callers compare it with a squared radius and need no root. The
// casts make the products double, which keeps large distances from overflowing an int.
double Dist2(POINT a, int x, int y)
{
    return double(a.x - x) * (a.x - x) + double(a.y - y) * (a.y - y);
}

// The cubic from a to b uses a's outgoing and b's incoming handle, so the order of the arguments
// matters: swapped, it would take the two handles of the neighbouring segments.
tMASKBEZIER SegmentOf(const CMaskPoint* a, const CMaskPoint* b)
{
    return {{a->anchor, {a->out.x, a->out.y}, {b->in.x, b->in.y}, b->anchor}};
}

tMASKXY BezierAt(const tMASKBEZIER& c, double t)
{
    // The Bernstein weights add up to 1 for any t. At t = 0.5 they are 1/8, 3/8, 3/8 and 1/8, so
    // each handle counts three times as much as an anchor.
    const double u = 1 - t, b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    return {b0 * c.p[0].x + b1 * c.p[1].x + b2 * c.p[2].x + b3 * c.p[3].x,
            b0 * c.p[0].y + b1 * c.p[1].y + b2 * c.p[2].y + b3 * c.p[3].y};
}

// The hit is kept as ids and looked up at each use, because the working shape may be deleted and
// made again between two mouse messages, which would leave a stored pointer dangling. Null when
// nothing was hit or the path has gone.
CMaskPath* HitPath(tPANCROPWND* w)
{
    CMaskShape* s = PanCropWnd_Work(w);
    return s && w->mhit.path != kNoId ? MaskShape_FindPath(s, IdLow(w->mhit.path), IdHigh(w->mhit.path)) : nullptr;
}

CMaskPoint* HitPoint(tPANCROPWND* w)
{
    CMaskPath* p = HitPath(w);
    return p && w->mhit.point != kNoId ? MaskPath_FindPoint(p, IdLow(w->mhit.point), IdHigh(w->mhit.point)) : nullptr;
}

} // namespace

// Handles of selected points first, then anchors, then segments; the workspace last.
tPANCROPMASKHIT PanCropWnd_MaskHitTest(tPANCROPWND* w, int x, int y)
{
    tPANCROPMASKHIT hit;
    tPANCROPVIEW v;
    if (!PanCropWnd_ViewOf(w, &v))
        return hit;
    CMaskShape* s = PanCropWnd_Work(w);
    // A squared radius of 7 pixels. A point 5 across and 4 down (41) is hit, one 5 across and 5
    // down (50) is not. As the tests use <=, the later of two equally near candidates wins.
    double best = 49.0;
    // A pass runs only if the earlier ones found nothing, so rank beats distance: a handle 6
    // pixels away wins over an anchor 1 pixel away. It also means best is still 49 whenever a new
    // pass starts.
    for (int pass = 0; s && pass < 3 && hit.code == 0; ++pass) {
        for (CMaskPath* p = MaskShape_FirstPath(s); p; p = MaskShape_NextPath(p)) {
            // MaskPoint_Next can lead from the last point back to the first, so the point count,
            // not a null pointer, is what ends the walk. The other point loops here use the same
            // countdown.
            int32_t n = p->points.count;
            for (CMaskPoint* q = MaskPath_FirstPoint(p); q && n-- > 0; q = MaskPoint_Next(q)) {
                if (pass == 0 && q->links.selected) {
                    for (int h = 0; h < 2; ++h) {
                        const CMaskTangent& t = h ? q->out : q->in;
                        // A handle lying on its anchor has no length and is not drawn. Skipping it
                        // leaves the click to the anchor pass, since otherwise a selected point
                        // without handles could never be picked by its anchor.
                        if (t.x == q->anchor.x && t.y == q->anchor.y)
                            continue;
                        const double d = Dist2(SourceToWs(v, {t.x, t.y}), x, y);
                        if (d <= best) {
                            best = d;
                            hit = {h ? PCMHIT_OUT : PCMHIT_IN, IdOf(p->links), IdOf(q->links), 0};
                        }
                    }
                } else if (pass == 1) {
                    const double d = Dist2(SourceToWs(v, q->anchor), x, y);
                    if (d <= best) {
                        best = d;
                        hit = {PCMHIT_ANCHOR, IdOf(p->links), IdOf(q->links), 0};
                    }
                } else if (pass == 2) {
                    CMaskPoint* next = MaskPoint_Next(q);
                    // The last point of an open path has no segment after it, even if its next
                    // point is the first one. A single point that follows itself has none either.
                    if (!next || next == q || (!MaskPath_IsClosed(p) && q == MaskPath_LastPoint(p)))
                        continue;
                    const tMASKBEZIER c = SegmentOf(q, next);
                    // The curve is tried at 63 inner steps, and the t of the nearest is kept for
                    // splitting or bending. The ends are left out, so t is never 0 or 1, where the
                    // bend's divisions would fail.
                    for (int i = 1; i < 64; ++i) {
                        const double t = i / 64.0;
                        const double d = Dist2(SourceToWs(v, BezierAt(c, t)), x, y);
                        if (d <= best) {
                            best = d;
                            hit = {PCMHIT_SEGMENT, IdOf(p->links), IdOf(q->links), t};
                        }
                    }
                }
            }
        }
    }
    if (hit.code)
        return hit;
    RECT c;
    GetClientRect(w->workspace, &c);
    // Outside the client area the code stays 0, which PanCropWnd_MaskClick takes as nothing to do.
    if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) {
        hit.code = PCMHIT_SPACE;
        // One open path with one end alone selected: a Ctrl+click extends it from that end.
        if (s && s->paths.selectedCount == 1) {
            // The path id is filled in while the point id stays unset. PanCropWnd_MaskClick reads
            // this pair as "extend this path"; with no path id it starts a new one.
            for (CMaskPath* p = MaskShape_FirstPath(s); p; p = MaskShape_NextPath(p))
                if (p->points.selectedCount == 1 && !MaskPath_IsClosed(p) &&
                    (MaskPath_FirstPoint(p)->links.selected || MaskPath_LastPoint(p)->links.selected))
                    hit.path = IdOf(p->links);
        }
    }
    return hit;
}

namespace {

void DeselectAll(CMaskShape* s)
{
    for (CMaskPath* p = MaskShape_FirstPath(s); p; p = MaskShape_NextPath(p)) {
        int32_t n = p->points.count;
        // Points are deselected before their path, and only those whose flag is set are passed on,
        // so nothing is deselected twice.
        for (CMaskPoint* q = MaskPath_FirstPoint(p); q && n-- > 0; q = MaskPoint_Next(q))
            if (q->links.selected)
                MaskPath_DeselectPoint(p, q);
        if (p->links.selected)
            MaskShape_DeselectPath(s, p);
    }
}

// Keeps a path selected exactly while it has selected points: the first point selected brings the
// path in, the last one dropped takes it out. Calls that would change nothing are ignored, so
// callers need not test the flag first.
void SelectPoint(CMaskShape* s, CMaskPath* p, CMaskPoint* q, bool on)
{
    if (on && !q->links.selected) {
        MaskPath_SelectPoint(p, q);
        if (!p->links.selected)
            MaskShape_SelectPath(s, p);
    } else if (!on && q->links.selected) {
        MaskPath_DeselectPoint(p, q);
        if (p->points.selectedCount == 0 && p->links.selected)
            MaskShape_DeselectPath(s, p);
    }
}

void SelectWholePath(CMaskShape* s, CMaskPath* p)
{
    int32_t n = p->points.count;
    for (CMaskPoint* q = MaskPath_FirstPoint(p); q && n-- > 0; q = MaskPoint_Next(q))
        SelectPoint(s, p, q, true);
}

// Removes the selected points: a path left without points goes, the others keep theirs selected.
bool DeleteSelectedPoints(CMaskShape* s)
{
    bool changed = false;
    for (CMaskPath* p = MaskShape_FirstPath(s); p;) {
        // The path is remembered by id and found again after each removal, so no pointer from
        // before a change to the shape is relied on.
        const uint64_t pathId = IdOf(p->links);
        if (p->points.selectedCount == 0) {
            p = MaskShape_NextPath(p);
            continue;
        }
        changed = true;
        // The ids are gathered before anything is removed, because removing points during the walk
        // would upset both the next links and the countdown.
        std::vector<uint64_t> gone;
        int32_t n = p->points.count;
        for (CMaskPoint* q = MaskPath_FirstPoint(p); q && n-- > 0; q = MaskPoint_Next(q))
            if (q->links.selected)
                gone.push_back(IdOf(q->links));
        for (uint64_t id : gone) {
            p = MaskShape_FindPath(s, IdLow(pathId), IdHigh(pathId));
            if (CMaskPoint* q = p ? MaskPath_FindPoint(p, IdLow(id), IdHigh(id)) : nullptr)
                MaskPath_RemovePoint(p, q, 1);
        }
        p = MaskShape_FindPath(s, IdLow(pathId), IdHigh(pathId));
        if (p && p->points.count == 0) {
            // The follower has to be noted before the removal, as the removed path can no longer
            // lead to it. Afterwards next is only tested for null and the path is looked up by its
            // id.
            CMaskPath* next = MaskShape_NextPath(p);
            const uint64_t nextId = next ? IdOf(next->links) : 0;
            MaskShape_RemovePath(s, p, 1);
            p = next ? MaskShape_FindPath(s, IdLow(nextId), IdHigh(nextId)) : nullptr;
            continue;
        }
        if (p)
            SelectWholePath(s, p);
        p = p ? MaskShape_NextPath(p) : nullptr;
    }
    return changed;
}

} // namespace

// A button-down in mask mode: selects, makes or closes; returns whether a drag may follow.
bool PanCropWnd_MaskClick(tPANCROPWND* w, int x, int y, WPARAM keys)
{
    tPANCROPVIEW v;
    tPANCROP* r = PanCropWnd_Record(w);
    if (!r || !PanCropWnd_ViewOf(w, &v))
        return false;
    // With this tool, holding Ctrl cancels the effect: ctrl is true without the key and false with
    // it. Alt is read from the keyboard state because the mouse message's key flags do not carry
    // it.
    const bool splitTool = w->maskTool == PCMTOOL_SPLIT;
    // The split tangent tool acts as Ctrl held, but never makes a path in empty space.
    const bool ctrl = ((keys & MK_CONTROL) != 0) != splitTool, shift = (keys & MK_SHIFT) != 0,
               alt = GetKeyState(VK_MENU) < 0;
    const bool addTool = w->maskTool == PCMTOOL_ADD, deleteTool = w->maskTool == PCMTOOL_DELETE;
    // With the add tool a plain click makes points and Ctrl suppresses that; with the others Ctrl
    // is needed. The split tool is ruled out here, although it sets ctrl.
    const bool create = !splitTool && (addTool ? !ctrl : ctrl);
    w->mhit = PanCropWnd_MaskHitTest(w, x, y);
    w->mdrag = PCMDRAG_NONE;
    if (!w->mhit.code)
        return false;
    // The step is opened before the shape or the record changes. Each exit from here on must
    // either close it or leave it to a drag, so that the click and the drag's stores share one
    // step.
    if (NK_FAILED(PanCropWnd_OpenEditStep(w, EDITKIND_PANCROPMASKKEY)))
        return false;
    CMaskShape* s = WorkForEdit(w);
    if (!s) {
        PanCropWnd_CloseEditStep(w);
        return false;
    }
    const tMASKXY at = WsToSource(v, x, y);
    bool store = false;
    // Both lookups follow WorkForEdit, which may have just made the shape. In empty space q is
    // null, and p is set only if an open path is to be extended.
    CMaskPath* p = HitPath(w);
    CMaskPoint* q = HitPoint(w);
    switch (w->mhit.code) {
    case PCMHIT_SPACE: {
        // Dropping the selection changes only the working copy; store stays false and the record
        // is not written.
        if (!create || deleteTool) {
            DeselectAll(s);
            break;
        }
        CMaskPoint* made = nullptr;
        // The hit test gave a path with one selected end. If that is not the last point it is the
        // first, and the new point goes in front: with A selected in A-B-C, the result is
        // new-A-B-C.
        const bool front = p && !MaskPath_LastPoint(p)->links.selected;
        if (!p)
            p = PanCrop_AddMaskPath(r, s);
        if (p) {
            const uint64_t pathId = IdOf(p->links);
            made = PanCrop_AppendMaskPoint(at, p, r, front ? 1 : 0);
            p = MaskShape_FindPath(s, IdLow(pathId), IdHigh(pathId));
            // If the point could not be added, a path just made for it would remain empty in the
            // shape, so it is taken out again.
            if (!made && p && p->points.count == 0)
                MaskShape_RemovePath(s, p, 1);
        }
        if (!made)
            break;
        const uint64_t pointId = IdOf(made->links);
        DeselectAll(s);
        made = MaskPath_FindPoint(p, IdLow(pointId), IdHigh(pointId));
        SelectPoint(s, p, made, true);
        // The drag that follows pulls the new point's tangent, mirrored.
        w->mhit = {front ? PCMHIT_IN : PCMHIT_OUT, IdOf(p->links), pointId, 0};
        w->mdrag = PCMDRAG_HANDLE;
        w->mstyle = PCMSTYLE_MIRRORED;
        store = true;
        break;
    }
    case PCMHIT_ANCHOR:
        if (deleteTool) {
            // Alt removes the clicked anchor alone, and the path too if that was its last point.
            // Without Alt the whole path goes, whichever anchor was clicked.
            if (alt) {
                MaskPath_RemovePoint(p, q, 1);
                if (p->points.count == 0)
                    MaskShape_RemovePath(s, p, 1);
                else
                    SelectWholePath(s, p);
            } else {
                MaskShape_RemovePath(s, p, 1);
            }
            // The hit may name a point or path that no longer exists.
            w->mhit = {};
            store = true;
            break;
        }
        // One end must be the only selected point and the click must land on the other. In an open
        // path A-B-C with C selected, Ctrl+click on A closes it; on B it merely selects as usual.
        if (ctrl && !MaskPath_IsClosed(p) && p->points.count > 1 && p->points.selectedCount == 1 &&
            ((q == MaskPath_FirstPoint(p) && MaskPath_LastPoint(p)->links.selected) ||
             (q == MaskPath_LastPoint(p) && MaskPath_FirstPoint(p)->links.selected))) {
            // Closing a path turns the mask on.
            MaskPath_Close(p);
            DeselectAll(s);
            SelectWholePath(s, p);
            r->dwFlags |= PCF_MASKENABLED;
            store = true;
            w->mdrag = PCMDRAG_MOVE;
            break;
        }
        if (shift) {
            const bool was = q->links.selected != 0;
            SelectPoint(s, p, q, !was);
            // An anchor just taken out of the selection must not start a drag, which would move
            // the points that are still selected.
            w->mdrag = was ? PCMDRAG_NONE : PCMDRAG_MOVE;
        } else {
            // A click on an anchor already selected keeps the whole selection, so that several
            // points can be dragged together.
            if (!q->links.selected) {
                DeselectAll(s);
                SelectPoint(s, p, q, true);
            }
            w->mdrag = PCMDRAG_MOVE;
        }
        break;
    case PCMHIT_IN:
    case PCMHIT_OUT:
        w->mdrag = PCMDRAG_HANDLE;
        // With Ctrl (or the split tangent tool) a handle drags free of its opposite; a free point's
        // handles then pull each other mirrored.
        w->mstyle = q->kind == MASKPOINT_FREE ? (ctrl ? PCMSTYLE_MIRRORED : PCMSTYLE_FREE)
                                              : (ctrl ? PCMSTYLE_FREE : PCMSTYLE_ALIGNED);
        break;
    case PCMHIT_SEGMENT: {
        CMaskPoint* next = MaskPoint_Next(q);
        if (ctrl && next) {
            // A new anchor at t: the split's handles keep the curve as it was.
            tMASKXY split[5];
            // The five results run along the curve: the first point's out handle, the new point's
            // in handle, anchor and out handle, then the next point's in handle. For a straight
            // segment with control points at x 0, 30, 60 and 90 and t = 0.5 they are 15, 30, 45,
            // 60 and 75.
            MaskBezier_SplitAt(SegmentOf(q, next), w->mhit.t, split);
            // Between two corners the new point is a corner too; next to any other kind it is
            // aligned, so its two handles stay in line.
            const bool corners = q->kind == MASKPOINT_CORNER && next->kind == MASKPOINT_CORNER;
            const uint64_t pathId = IdOf(p->links), firstId = IdOf(q->links), nextId = IdOf(next->links);
            CMaskPoint* made = PanCrop_InsertMaskPoint(p, r, split[2], split[1], split[3],
                                                       corners ? MASKPOINT_CORNER : MASKPOINT_ALIGNED, q);
            if (!made)
                break;
            const uint64_t madeId = IdOf(made->links);
            // The insertion may have changed the path, so the path and both neighbours are found
            // again by the ids noted before it.
            p = MaskShape_FindPath(s, IdLow(pathId), IdHigh(pathId));
            CMaskPoint* a = MaskPath_FindPoint(p, IdLow(firstId), IdHigh(firstId));
            CMaskPoint* b = MaskPath_FindPoint(p, IdLow(nextId), IdHigh(nextId));
            // Without the shortened handles the two halves would bulge away from the old curve.
            // Corner neighbours are left as they are.
            if (a->kind != MASKPOINT_CORNER)
                a->out = {split[0].x, split[0].y};
            if (b->kind != MASKPOINT_CORNER)
                b->in = {split[4].x, split[4].y};
            MaskPath_RecomputeBounds(p);
            DeselectAll(s);
            SelectPoint(s, p, MaskPath_FindPoint(p, IdLow(madeId), IdHigh(madeId)), true);
            // The drag that may follow pulls the new point's out handle, with the opposite one
            // kept in line.
            w->mhit = {PCMHIT_OUT, pathId, madeId, 0};
            w->mdrag = PCMDRAG_HANDLE;
            w->mstyle = PCMSTYLE_ALIGNED;
            store = true;
            break;
        }
        if (!next)
            break;
        // A plain click leaves just this segment's two ends selected; Shift adds them to the
        // selection. The t from the hit test stays in w->mhit for the bend.
        if (!shift)
            DeselectAll(s);
        SelectPoint(s, p, q, true);
        SelectPoint(s, p, next, true);
        w->mdrag = PCMDRAG_BEND;
        break;
    }
    default:
        break;
    }
    if (store)
        PanCropWnd_StoreMask(w);
    // Without a drag the step ends here. Otherwise it stays open, so that the stores made by
    // PanCropWnd_MaskDrag fall into it.
    if (w->mdrag == PCMDRAG_NONE)
        PanCropWnd_CloseEditStep(w);
    PanCropWnd_Refresh(w);
    return w->mdrag != PCMDRAG_NONE;
}

namespace {

// A handle of a point kept within the distance from its anchor to the nearest source edge.
tMASKXY LimitHandle(const tPANCROP* r, const tMASKXY& anchor, tMASKXY h)
{
    // For an anchor at (100, 300) in a 1920 x 1080 source the limit is 100, so a handle at (300,
    // 300) is pulled back to (200, 300) in the same direction. An anchor on or outside the edge
    // gives 0, which puts the handle on the anchor.
    const double edge = std::max(0.0, std::min({anchor.x, anchor.y, r->nSourceWidth - anchor.x, r->nSourceHeight - anchor.y}));
    const double dx = h.x - anchor.x, dy = h.y - anchor.y, d = std::sqrt(dx * dx + dy * dy);
    if (d > edge && d > 0)
        h = {anchor.x + dx * edge / d, anchor.y + dy * edge / d};
    return h;
}

// Here which is 0 for the in handle and 1 for the out handle. Any style other than free or
// mirrored is treated as aligned.
void ApplyHandle(CMaskPoint* q, int which, const tMASKXY& to, int32_t style)
{
    if (style == PCMSTYLE_FREE)
        MaskTangent_DragFree(q, which, to);
    else if (style == PCMSTYLE_MIRRORED)
        MaskTangent_DragMirrored(q, which, to);
    else
        MaskTangent_DragAligned(q, which, to);
}

} // namespace

void PanCropWnd_MaskDrag(tPANCROPWND* w, int x, int y)
{
    tPANCROPVIEW v;
    tPANCROP* r = PanCropWnd_Record(w);
    CMaskShape* s = PanCropWnd_Work(w);
    if (!r || !s || !PanCropWnd_ViewOf(w, &v))
        return;
    // Each call applies only the movement since the previous one, converted to source units. That
    // is why w->last is updated below, and why a constraint simply zeroes one of the two parts.
    double dx = (x - w->last.x) * v.invScaleX, dy = (y - w->last.y) * v.invScaleY;
    if (w->moveConstraint == PCMOVE_XONLY)
        dy = 0;
    else if (w->moveConstraint == PCMOVE_YONLY)
        dx = 0;
    w->last = {x, y};
    CMaskPath* p = HitPath(w);
    CMaskPoint* q = HitPoint(w);
    switch (w->mdrag) {
    case PCMDRAG_MOVE:
        // Moves the selected points of all paths, not just the one that was hit.
        for (CMaskPath* path = MaskShape_FirstPath(s); path; path = MaskShape_NextPath(path)) {
            int32_t n = path->points.count;
            for (CMaskPoint* point = MaskPath_FirstPoint(path); point && n-- > 0; point = MaskPoint_Next(point))
                if (point->links.selected)
                    MaskPoint_MoveTo(point, {point->anchor.x + dx, point->anchor.y + dy});
        }
        break;
    case PCMDRAG_HANDLE: {
        if (!q)
            return;
        const int which = w->mhit.code == PCMHIT_IN ? 0 : 1;
        const CMaskTangent& h = which ? q->out : q->in;
        // A new point's handles start on its anchor: the first step pulls from the mouse itself.
        const tMASKXY to = LimitHandle(r, q->anchor, {h.x + dx, h.y + dy});
        ApplyHandle(q, which, to, w->mstyle);
        break;
    }
    case PCMDRAG_BEND: {
        CMaskPoint* next = q ? MaskPoint_Next(q) : nullptr;
        const double t = w->mhit.t, sq = (1 - t) * (1 - t) + t * t;
        // At either end of the segment one of the factors below would divide by zero.
        if (!next || t <= 0 || t >= 1)
            return;
        // The factors make the curve follow the mouse at t. The handles' weights there are
        // 3t(1-t)² and 3t²(1-t); times ka and kb they come to (1-t)²/sq and t²/sq, which add up to
        // 1. At t = 0.5 both factors are 4/3 and both weights 3/8, so each handle gives half the
        // movement. A handle cut short by LimitHandle gives less.
        const double ka = 1.0 / (3 * t * sq), kb = 1.0 / (3 * (1 - t) * sq);
        const tMASKXY oa = LimitHandle(r, q->anchor, {q->out.x + dx * ka, q->out.y + dy * ka});
        const tMASKXY ib = LimitHandle(r, next->anchor, {next->in.x + dx * kb, next->in.y + dy * kb});
        // Each end follows its own kind, so bending a segment can also turn the far handle of an
        // aligned or mirrored end and reshape the neighbouring segment.
        auto style = [](const CMaskPoint* m) {
            return m->kind == MASKPOINT_FREE ? PCMSTYLE_FREE
                   : m->kind == MASKPOINT_ALIGNED ? PCMSTYLE_ALIGNED : PCMSTYLE_MIRRORED;
        };
        ApplyHandle(q, 1, oa, style(q));
        ApplyHandle(next, 0, ib, style(next));
        break;
    }
    default:
        return;
    }
    (void)p;
    // The bounds are brought up to date first, so that the copy stored next already has them.
    // Storing at each step keeps the record in line with the picture during the drag.
    MaskShape_RecomputeBounds(s);
    PanCropWnd_StoreMask(w);
    PanCropWnd_Refresh(w);
}

// The test of edit.changed keeps a mere click on a handle from altering the point's kind. The open
// edit step is not closed here.
void PanCropWnd_EndMaskDrag(tPANCROPWND* w)
{
    // A mirrored point whose handle was pulled keeps its shape but moves on aligned.
    if (w->mdrag == PCMDRAG_HANDLE && w->edit.changed)
        if (CMaskPoint* q = HitPoint(w); q && q->kind == MASKPOINT_MIRRORED) {
            MaskPoint_UpdateKind(q, MASKPOINT_ALIGNED);
            PanCropWnd_StoreMask(w);
        }
    w->mdrag = PCMDRAG_NONE;
}

// Delete in mask mode: the selected points and the paths left empty, one step.
void PanCropWnd_MaskDelete(tPANCROPWND* w)
{
    CMaskShape* s = PanCropWnd_Work(w);
    // With nothing selected no edit step is opened.
    if (!s || s->nSelectedPoints == 0 || NK_FAILED(PanCropWnd_OpenEditStep(w, EDITKIND_PANCROPMASKKEY)))
        return;
    if (DeleteSelectedPoints(s))
        PanCropWnd_StoreMask(w);
    // The remembered hit may point to something just deleted.
    w->mhit = {};
    PanCropWnd_CloseEditStep(w);
    PanCropWnd_Refresh(w);
}

// Commands on the paths: the selected ones, or every path when none is selected.
void PanCropWnd_MaskCommand(tPANCROPWND* w, int id)
{
    CMaskShape* s = PanCropWnd_Work(w);
    tPANCROP* r = PanCropWnd_Record(w);
    if (!r || NK_FAILED(PanCropWnd_OpenEditStep(w, EDITKIND_PANCROPMASKKEY)))
        return;
    // Looked up anew once the step is open, and this time an empty shape is made where the cursor
    // shows none.
    s = WorkForEdit(w);
    bool changed = false;
    if (id == PCCMD_MASK_RESET) {
        // Must be worked out before the deletion, since s is the very shape being freed. With
        // w->work null, PanCropWnd_StoreMask then writes a key without a shape.
        changed = s && s->paths.count > 0;
        MaskShape_Delete(w->work);
        w->work = nullptr;
    } else if (id == PCCMD_MASK_SELECTALL || id == PCCMD_MASK_DESELECTALL) {
        // Selection commands leave changed false, so they act on the working copy and do not write
        // a key.
        for (CMaskPath* p = s ? MaskShape_FirstPath(s) : nullptr; p; p = MaskShape_NextPath(p))
            if (id == PCCMD_MASK_SELECTALL)
                SelectWholePath(s, p);
        if (id == PCCMD_MASK_DESELECTALL && s)
            DeselectAll(s);
    } else if (id == PCCMD_MASK_DELETE) {
        changed = s && DeleteSelectedPoints(s);
    } else if (s) {
        const bool any = s->paths.selectedCount > 0;
        for (CMaskPath* p = MaskShape_FirstPath(s); p; p = MaskShape_NextPath(p)) {
            if (any && !p->links.selected)
                continue;
            if (id >= PCCMD_MASK_MODE && id < PCCMD_MASK_MODE + 3) {
                // Compared before the setter runs, as afterwards the two would match. Choosing the
                // mode a path already has therefore stores nothing.
                changed |= p->mode != id - PCCMD_MASK_MODE;
                MaskPath_SetMode(p, id - PCCMD_MASK_MODE);
            } else if (id >= PCCMD_MASK_FEATHERTYPE && id < PCCMD_MASK_FEATHERTYPE + 4) {
                changed |= p->featherType != id - PCCMD_MASK_FEATHERTYPE;
                MaskPath_SetFeatherType(p, id - PCCMD_MASK_FEATHERTYPE);
            } else if (id == PCCMD_MASK_CLOSE && !MaskPath_IsClosed(p) && p->points.count > 1) {
                MaskPath_Close(p);
                r->dwFlags |= PCF_MASKENABLED;
                changed = true;
            }
        }
    }
    if (changed)
        PanCropWnd_StoreMask(w);
    PanCropWnd_CloseEditStep(w);
    PanCropWnd_Refresh(w);
}

// The path whose settings the menu shows: the first selected one, else the first.
const CMaskPath* PanCropWnd_FieldPath(tPANCROPWND* w)
{
    // The returned path belongs to the working copy, so it is good only until that copy is
    // replaced or edited.
    CMaskShape* s = PanCropWnd_Work(w);
    if (!s)
        return nullptr;
    for (CMaskPath* p = MaskShape_FirstPath(s); p; p = MaskShape_NextPath(p))
        if (p->links.selected)
            return p;
    return MaskShape_FirstPath(s);
}

void PanCropWnd_DrawMask(tPANCROPWND* w, HDC dc, const tPANCROPVIEW& v)
{
    CMaskShape* s = PanCropWnd_Work(w);
    if (!s)
        return;
    tPANCROP* r = PanCropWnd_Record(w);
    // Paths are yellow while the mask is enabled and grey while it is off.
    const bool on = r && (r->dwFlags & PCF_MASKENABLED);
    HPEN line = CreatePen(PS_SOLID, 1, on ? RGB(255, 255, 0) : RGB(200, 200, 200));
    HPEN handle = CreatePen(PS_SOLID, 1, RGB(0, 200, 255));
    HGDIOBJ oldPen = SelectObject(dc, line);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    for (CMaskPath* p = MaskShape_FirstPath(s); p; p = MaskShape_NextPath(p)) {
        std::vector<POINT> pts;
        int32_t n = p->points.count;
        CMaskPoint* first = MaskPath_FirstPoint(p);
        for (CMaskPoint* q = first; q && n-- > 0; q = MaskPoint_Next(q)) {
            CMaskPoint* next = MaskPoint_Next(q);
            // PolyBezier wants one starting anchor and then three points per segment: an open path
            // of two points gives 4, a closed one of three gives 10.
            if (pts.empty())
                pts.push_back(SourceToWs(v, q->anchor));
            if (!next || next == q || (next == first && !MaskPath_IsClosed(p)))
                break;
            pts.push_back(SourceToWs(v, {q->out.x, q->out.y}));
            pts.push_back(SourceToWs(v, {next->in.x, next->in.y}));
            pts.push_back(SourceToWs(v, next->anchor));
        }
        SelectObject(dc, line);
        // A path of one point has no curve, but its anchor box is still drawn below.
        if (pts.size() >= 4)
            PolyBezier(dc, pts.data(), static_cast<DWORD>(pts.size()));
        n = p->points.count;
        for (CMaskPoint* q = first; q && n-- > 0; q = MaskPoint_Next(q)) {
            const POINT a = SourceToWs(v, q->anchor);
            if (q->links.selected) {
                SelectObject(dc, handle);
                // Only selected points show handles, the same ones PanCropWnd_MaskHitTest lets the
                // user grab.
                for (const CMaskTangent* t : {&q->in, &q->out}) {
                    const POINT h = SourceToWs(v, {t->x, t->y});
                    if (h.x == a.x && h.y == a.y)
                        continue;
                    MoveToEx(dc, a.x, a.y, nullptr);
                    LineTo(dc, h.x, h.y);
                    Ellipse(dc, h.x - 3, h.y - 3, h.x + 4, h.y + 4);
                }
            }
            // The right and bottom edges of a RECT are exclusive, so -3 to +4 makes a box of 7
            // pixels centred on the anchor.
            const RECT box = {a.x - 3, a.y - 3, a.x + 4, a.y + 4};
            FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(q->links.selected ? WHITE_BRUSH : BLACK_BRUSH)));
            FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(q->links.selected ? BLACK_BRUSH : WHITE_BRUSH)));
        }
    }
    // The old objects go back first, because a pen must not be deleted while it is selected into a
    // device context.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(line);
    DeleteObject(handle);
}
