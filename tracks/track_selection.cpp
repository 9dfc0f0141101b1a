// Which tracks are selected, which one has the focus, and moving the selected tracks by dragging
// their headers (the compositing depths of moved video tracks follow their new place).
#include "tracks/track_selection.h"

#include <algorithm>
#include <vector>

#include "include/project.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "nklist.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "resources/command_ids.h"
#include "timeline/displaylist.h"
#include "timeline/trackview.h"
#include "tracks/header_layout.h"
#include "transport/transport.h"

namespace {

// The marker line of a drag and the frame it is drawn as.
const int kMarkerHeight = 2;

tNKLIST* TracksOf(tTRACKVIEW* view)
{
    return view && view->project ? Project_GetTracks(view->project) : nullptr;
}

// An index outside the list gives null, which TrackList_MoveSelectedTracks relies on for a focus
// of -1 and for a destination equal to the count.
tTRACK* TrackAt(tNKLIST* tracks, int i)
{
    return tracks && i >= 0 && i < tracks->nCount ? static_cast<tTRACK**>(tracks->pItems)[i] : nullptr;
}

// Tells whether the flag really changed. The selection loops collect these answers and call
// SelectionChanged once at the end, so selecting what is already selected causes no repaint. The
// track must not be null.
bool SetSelected(tTRACK* track, bool on)
{
    if (((track->dwFlags & TRKF_SELECTED) != 0) == on)
        return false;
    Track_SetFlags(track, on ? (uint32_t)TRKF_SELECTED : 0u, TRKF_SELECTED);
    return true;
}

void SelectionChanged(tTRACKVIEW* view)
{
    App_OrChanges(&g_PendingChanges, 0x1000);
    TrackView_InvalidateParts(view, TVPART_TRACKLIST);
}

// Gives a reference, so callers read the anchor and also assign it through the same call. Without
// a pane it refers to a static instead, and callers need no test of their own.
int& Anchor(tTRACKVIEW* view)
{
    static int none = -1;
    tTRACKLISTPANE* pane = TrackList_GetPane(view);
    return pane ? pane->anchorTrack : none;
}

// The marker drawn last, erased by drawing it again.
struct {
    bool shown;
    RECT rect;
} s_Marker;

// DSTINVERT flips the pixels in place, so drawing the same rectangle twice restores the screen;
// callers must therefore pair each drawing with one erasing call. The clip lets the marker reach
// kMarkerHeight above the track area, since a line at the area's top is drawn just above it.
void InvertMarker(tTRACKVIEW* view, const RECT& r)
{
    if (!view->hwnd)
        return;
    HDC dc = GetDC(view->hwnd);
    const RECT& list = view->panes[TVP_TRACKLIST]->rect;
    IntersectClipRect(dc, list.left, view->panes[TVP_TRACKAREA]->rect.top - kMarkerHeight, list.right,
                      view->panes[TVP_TRACKAREA]->rect.bottom);
    PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, DSTINVERT);
    ReleaseDC(view->hwnd, dc);
}

// The track whose row holds y, or -1; *lower tells whether y is in its lower half.
int RowAt(tTRACKVIEW* view, int y, bool* lower, int* line)
{
    tNKLIST* tracks = TracksOf(view);
    for (int i = 0; tracks && i < tracks->nCount; ++i) {
        const tTRACKROW* row = TrackView_GetTrackRow(view, i);
        if (!row || row->fullBottom <= row->top || y < row->top || y >= row->fullBottom)
            continue;
        const int bottom = std::max(row->bottom, row->fullBottom);
        *lower = y >= row->top + (bottom - row->top) / 2;
        *line = *lower ? bottom : row->top;
        return i;
    }
    return -1;
}

int FirstVisible(tTRACKVIEW* view, int* top)
{
    tNKLIST* tracks = TracksOf(view);
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    // A row scrolled partly above the area still counts, because its bottom edge is what is
    // compared. *top stays untouched when no row qualifies.
    for (int i = 0; tracks && i < tracks->nCount; ++i)
        if (const tTRACKROW* row = TrackView_GetTrackRow(view, i); row && row->fullBottom > area.top && row->fullBottom > row->top) {
            *top = row->top;
            return i;
        }
    return -1;
}

int LastVisible(tTRACKVIEW* view, int* bottom)
{
    tNKLIST* tracks = TracksOf(view);
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    int last = -1;
    // Runs through the whole list and keeps overwriting the result, so the last row that starts
    // above the area's bottom wins. *bottom stays untouched when there is none.
    for (int i = 0; tracks && i < tracks->nCount; ++i)
        if (const tTRACKROW* row = TrackView_GetTrackRow(view, i);
            row && row->fullBottom > row->top && row->top < area.bottom) {
            last = i;
            *bottom = row->fullBottom;
        }
    return last;
}

} // namespace

int TrackList_DeselectAll(tTRACKVIEW* view)
{
    tNKLIST* tracks = TracksOf(view);
    bool changed = false;
    for (int i = 0; tracks && i < tracks->nCount; ++i)
        changed |= SetSelected(TrackAt(tracks, i), false);
    if (changed)
        SelectionChanged(view);
    return changed;
}

int TrackList_SelectAll(tTRACKVIEW* view)
{
    tNKLIST* tracks = TracksOf(view);
    bool changed = false;
    for (int i = 0; tracks && i < tracks->nCount; ++i)
        changed |= SetSelected(TrackAt(tracks, i), true);
    if (changed)
        SelectionChanged(view);
    return changed;
}

int TrackList_SelectOnly(tTRACKVIEW* view, tTRACK* track)
{
    tNKLIST* tracks = TracksOf(view);
    bool changed = false;
    for (int i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = TrackAt(tracks, i);
        // One pass sets the wanted track and clears the rest. A null track, or one that is not in
        // the list, matches nothing and so leaves nothing selected.
        changed |= SetSelected(t, t == track);
    }
    if (changed)
        SelectionChanged(view);
    return changed;
}

int TrackList_CountSelected(tTRACKVIEW* view)
{
    tNKLIST* tracks = TracksOf(view);
    int n = 0;
    for (int i = 0; tracks && i < tracks->nCount; ++i)
        n += (TrackAt(tracks, i)->dwFlags & TRKF_SELECTED) ? 1 : 0;
    return n;
}

void TrackList_SelectRangeFromAnchor(int index, tTRACKVIEW* view, int keepOthers)
{
    tNKLIST* tracks = TracksOf(view);
    if (!tracks || tracks->nCount == 0)
        return;
    if (index < 0 || index >= tracks->nCount)
        index = tracks->nCount - 1;
    int anchor = Anchor(view);
    if (anchor < 0 || anchor >= tracks->nCount)
        anchor = index;
    // The anchor may lie on either side: anchor 3 and index 1 select tracks 1 to 3. The anchor
    // itself is not moved, so the next range pivots on the same track.
    const int first = std::min(index, anchor), last = std::max(index, anchor);
    bool changed = false;
    for (int i = 0; i < tracks->nCount; ++i) {
        const bool inside = i >= first && i <= last;
        if (inside || !keepOthers)
            changed |= SetSelected(TrackAt(tracks, i), inside);
    }
    if (changed)
        SelectionChanged(view);
}

void TrackList_SelectTracks(tTRACKVIEW* view, int first, int last, int extend, int clearAll, int state)
{
    tNKLIST* tracks = TracksOf(view);
    if (!tracks || tracks->nCount == 0 || !view->mainExt)
        return;
    bool changed = false;
    if (clearAll)
        for (int i = 0; i < tracks->nCount; ++i)
            changed |= SetSelected(TrackAt(tracks, i), false);
    // The focus is read before it is moved below, because an extended selection stretches to the
    // old focus: focus 2 with a drag over 5 to 7 gives 2 to 7. An invalid focus falls back to
    // first and adds nothing.
    int focus = view->mainExt->focusTrack;
    if (focus < 0 || focus >= tracks->nCount)
        focus = first;
    const int lo = extend ? std::min(first, focus) : first, hi = extend ? std::max(last, focus) : last;
    // Extending selects whatever state says; otherwise state decides whether the tracks are
    // selected or deselected. Both ends are held inside the list.
    for (int i = std::max(lo, 0); i <= hi && i < tracks->nCount; ++i)
        changed |= SetSelected(TrackAt(tracks, i), extend || state);
    Anchor(view) = first;
    if (changed)
        SelectionChanged(view);
    // TLFOCUS_NOSELECT matches none of the selection branches of TrackList_SetFocusTrack, so the
    // selection just made survives the move of the focus.
    if (first != view->mainExt->focusTrack || view->busRows.hasFocus)
        TrackList_SetFocusTrack(view, first, TLFOCUS_NOSELECT, 0);
}

std::vector<tTRACK*> TrackList_CommandTargets(tTRACKVIEW* view, tTRACK* track, int type)
{
    std::vector<tTRACK*> out;
    if (!track)
        return out;
    tNKLIST* tracks = TracksOf(view);
    // An unselected track is returned whatever its type; the type filter applies to the selection.
    // A caller that needs one type must therefore check the clicked track first, as
    // TrackList_OutputBusCommand does.
    if (!(track->dwFlags & TRKF_SELECTED) || !tracks) {
        out.push_back(track);
        return out;
    }
    for (int i = 0; i < tracks->nCount; ++i)
        if (tTRACK* t = TrackAt(tracks, i); (t->dwFlags & TRKF_SELECTED) && (type == 0 || t->nType == type))
            out.push_back(t);
    return out;
}

int TrackList_SetFocusTrack(tTRACKVIEW* view, int index, int mode, int scroll)
{
    tNKLIST* tracks = TracksOf(view);
    if (!view || !view->mainExt)
        return -1;
    if (!tracks || tracks->nCount == 0) {
        view->mainExt->focusTrack = -1;
        return -1;
    }
    index = std::clamp(index, 0, tracks->nCount - 1);
    tTRACK* track = TrackAt(tracks, index);
    // TLFOCUS_EXCLUSIVE is 0 and cannot be tested as a bit, so it is compared first. The range bit
    // comes before the toggle bit because together they mean a range that keeps the others. The
    // range branch leaves the anchor alone; the other selecting branches move it to the index.
    if (mode == TLFOCUS_EXCLUSIVE) {
        TrackList_SelectOnly(view, track);
        Anchor(view) = index;
    } else if (mode & TLFOCUS_RANGE) {
        TrackList_SelectRangeFromAnchor(index, view, (mode & TLFOCUS_TOGGLE) != 0);
    } else if (mode & TLFOCUS_TOGGLE) {
        SetSelected(track, !(track->dwFlags & TRKF_SELECTED));
        SelectionChanged(view);
        Anchor(view) = index;
    } else if (mode == TLFOCUS_KEEP) {
        if (!(track->dwFlags & TRKF_SELECTED))
            TrackList_SelectOnly(view, track);
        Anchor(view) = index;
    }
    // A bus row holding the focus counts as a change even when the index is the same, since the
    // focus has to come back to the tracks.
    if (index != view->mainExt->focusTrack || view->busRows.hasFocus) {
        view->mainExt->focusTrack = index;
        view->busRows.hasFocus = 0;
        App_OrChanges(&g_PendingChanges, 0x400);
        TrackView_InvalidateParts(view, TVPART_TRACKLIST);
        TrackView_UpdateCaret(view);
    }
    // Posted rather than sent, so the scrolling runs after the current message has been dealt
    // with.
    if (scroll && view->hwnd)
        PostMessageW(view->hwnd, WM_COMMAND, ID_TRACKVIEW_SCROLL_TO_FOCUS_TRACK, 0);
    return index;
}

RECT TrackList_GetDropMarker(tTRACKVIEW* view, int, int y)
{
    const RECT& list = view->panes[TVP_TRACKLIST]->rect;
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    // The area's top is the answer when no row is visible, because the helpers write the line only
    // when they find a row. Above the area the first visible row is used; below the last row, that
    // row's bottom.
    int line = area.top;
    bool lower = false;
    if (y < area.top) {
        FirstVisible(view, &line);
    } else if (RowAt(view, y, &lower, &line) < 0) {
        LastVisible(view, &line);
    }
    return RECT{list.left, line - kMarkerHeight, list.right, line};
}

int TrackList_BeginTrackDrag(tTRACKVIEW* view, int x, int y)
{
    bool lower;
    int line;
    tNKLIST* tracks = TracksOf(view);
    // A drag starts only on a row, so a press on the empty space below the tracks draws no marker
    // and returns 0.
    if (!tracks || tracks->nCount == 0 || RowAt(view, y, &lower, &line) < 0)
        return 0;
    s_Marker.rect = TrackList_GetDropMarker(view, x, y);
    InvertMarker(view, s_Marker.rect);
    s_Marker.shown = true;
    return 1;
}

void TrackList_TrackDragMove(tTRACKVIEW* view, int x, int y)
{
    const RECT next = TrackList_GetDropMarker(view, x, y);
    // An unmoved marker is left alone, which avoids flicker. Otherwise the old one is inverted
    // away before its rectangle is overwritten, or its place on the screen would be lost.
    if (s_Marker.shown && EqualRect(&next, &s_Marker.rect))
        return;
    if (s_Marker.shown)
        InvertMarker(view, s_Marker.rect);
    s_Marker.rect = next;
    InvertMarker(view, next);
    s_Marker.shown = true;
}

RECT TrackList_GetShownDropMarker()
{
    return s_Marker.shown ? s_Marker.rect : RECT{};
}

void TrackList_EndTrackDrag(tTRACKVIEW* view, int x, int y, int drop)
{
    // The marker is erased before the drop, while the screen still shows the rows it was drawn
    // over.
    if (s_Marker.shown)
        InvertMarker(view, s_Marker.rect);
    s_Marker.shown = false;
    if (drop)
        TrackList_DropTracksAt(view, x, y);
}

int TrackList_DropTracksAt(tTRACKVIEW* view, int, int y)
{
    tNKLIST* tracks = TracksOf(view);
    if (!tracks || tracks->nCount == 0)
        return 0;
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    bool lower = false;
    int line = 0, destination;
    if (y < area.top) {
        destination = std::max(0, FirstVisible(view, &line));
    } else if (const int at = RowAt(view, y, &lower, &line); at >= 0) {
        // The destination is the index to insert before: the lower half of row 3 gives 4, the
        // upper half 3. It can equal the count, which means the end.
        destination = lower ? at + 1 : at;
    } else {
        const int last = LastVisible(view, &line);
        destination = last < 0 ? tracks->nCount : last + 1;
    }
    const int anchor = Anchor(view);
    if (destination == anchor)
        return 0;
    return TrackList_MoveSelectedTracks(view, destination) == NK_S_OK;
}

NKRESULT TrackList_MoveSelectedTracks(tTRACKVIEW* view, int destination)
{
    tNKLIST* tracks = TracksOf(view);
    if (!tracks || !view->mainExt)
        return NK_E_INVALIDARG;
    tPROJECT* project = view->project;
    const int count = tracks->nCount;
    if (destination < 0 || destination > count)
        destination = count;
    std::vector<tTRACK*> moved;
    // Held as a pointer because its index changes with the move; the focus index is read back from
    // the track at the end.
    tTRACK* focused = TrackAt(tracks, view->mainExt->focusTrack);
    {
        CProjectLock lock(project, 1);
        // The depth the moved video tracks take: that of the nearest video track at or above the place.
        int destinationDepth = 0;
        if (destination < count)
            for (int i = destination; i >= 0; --i)
                if (tTRACK* t = TrackAt(tracks, i); t->nType == TRACKTYPE_VIDEO) {
                    destinationDepth = std::max(0, t->nNestingDepth);
                    break;
                }
        // The destination is remembered as a track, not as an index, since taking out the selected
        // tracks shifts the indexes. Null stands for the end of the list.
        tTRACK* atDestination = TrackAt(tracks, destination);
        for (int i = 0; i < count; ++i)
            if (TrackAt(tracks, i)->dwFlags & TRKF_SELECTED)
                moved.push_back(TrackAt(tracks, i));
        // A drop onto a track being moved leaves the order as it is.
        if (moved.empty() || (atDestination && (atDestination->dwFlags & TRKF_SELECTED)))
            return NK_S_FALSE;
        if (NK_FAILED(EditTx_Begin(project, EDITKIND_MOVETRACK, nullptr)))
            return NK_E_FAIL;
        // The nesting of the video tracks and the order are saved before either is touched, so the
        // undo step holds the state from before the move.
        for (int i = 0; i < count; ++i)
            if (TrackAt(tracks, i)->nType == TRACKTYPE_VIDEO)
                (void)EditTx_SaveTrack(project, TrackAt(tracks, i), UNDOSAVE_VIDEOBLOCK, 0);
        EditTx_SaveTrackOrder(project, UNDOSAVE_TRACKORDER);
        EditTx_MarkDirty(project);
        (void)EditTx_End(project, 0);
        // Each run of selected video tracks keeps its nesting, based at the destination's depth.
        int base = -1;
        for (int i = 0; i < count; ++i) {
            tTRACK* t = TrackAt(tracks, i);
            if (t->nType != TRACKTYPE_VIDEO)
                continue;
            // An unselected track at or above the base depth ends the run, so a selected track
            // further down starts one of its own. A selected track no deeper than the base starts
            // a new base below.
            if (base >= 0 && t->nNestingDepth <= base && !(t->dwFlags & TRKF_SELECTED))
                base = -1;
            if (!(t->dwFlags & TRKF_SELECTED))
                continue;
            if (base < 0 || t->nNestingDepth <= base)
                base = t->nNestingDepth;
            // With a destination depth of 0, selected tracks at depths 1 and 2 have base 1 and
            // become 0 and 1. The depth is not allowed below zero.
            t->nNestingDepth = std::max(0, t->nNestingDepth + destinationDepth - base);
        }
        // Deleting from the end keeps the indexes still to be visited valid.
        for (int i = count - 1; i >= 0; --i)
            if (TrackAt(tracks, i)->dwFlags & TRKF_SELECTED)
                NkList_DeleteList(tracks, i, 1, 0);
        Project_RenumberTracks(project);
        // The renumbering above gives the destination its index without the moved tracks. Of
        // tracks 0 to 4 with 1 and 2 selected and destination 4, track 4 is now at 2, and
        // inserting there gives 0, 3, 1, 2, 4.
        const int at = atDestination ? atDestination->nListIndex : tracks->nCount;
        NkList_InsertList(tracks, at, moved.data(), (int32_t)moved.size());
        Project_RenumberTracks(project);
        if (focused)
            view->mainExt->focusTrack = focused->nListIndex;
    }
    // The notices go out after the lock's scope has ended and the list is complete again, so a
    // driver that looks at the tracks sees the new order.
    for (tTRACK* t : moved)
        ExtCtl_Notify(4, 0x10000, t->nType == TRACKTYPE_AUDIO ? 0x40002 : 0x40080, t, nullptr);
    Project_OrChanges(project, PRJCHG_TRACKLIST);
    App_OrChanges(&g_PendingChanges, 0x1000);
    TrackView_MarkChanged(view);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    return NK_S_OK;
}
