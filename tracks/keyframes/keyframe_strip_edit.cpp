// Editing in the keyframe strip: selecting, moving and scaling by dragging, inserting and deleting,
// interpolation types, the keyframe clipboard, keys, corner commands and the row header's
// splitter and buttons. Every change is one edit of the source's owner.
#include <stdlib.h>
#include <windows.h>
#include <commctrl.h>
#include <string.h>
#include <windowsx.h>

#include <vector>

#include "editing/snap.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/project_lock.h"
#include "nklist.h"
#include "resources/command_ids.h"
#include "timeline/timeline.h"
#include "tracks/keyframes/keyframe_strip_internal.h"

namespace {

// The cast holds because the view is the strip's leading member, so both share one address. Moving
// that member would break the callbacks here that receive a view and need its strip.
tKEYFRAMESTRIP* StripOf(tTRACKVIEW* view)
{
    return reinterpret_cast<tKEYFRAMESTRIP*>(view);
}

int64_t Clamp64(int64_t v, int64_t lo, int64_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// GetKeyState reports the held state in its high bit. The low bit is the toggle state, so it is
// masked out.
bool KeyHeld(int key)
{
    return (GetKeyState(key) & 0x8000) != 0;
}

int64_t LengthOf(tKEYFRAMESTRIP* strip)
{
    return KeyframeSource_GetLength(&strip->source);
}

// A time from the mouse: snapped unless Shift, then held to the owner's span.
int64_t MouseTime(tKEYFRAMESTRIP* strip, int x, WPARAM keys)
{
    // Snapping comes before the clamp because a snap target can lie outside the owner's span. The
    // result is at least 0 and at most the length.
    int64_t t = KeyframeStrip_XToTime(&strip->view, x);
    if (!(keys & MK_SHIFT))
        t = TrackView_SnapTimeAll(&strip->view, t);
    return Clamp64(t, 0, LengthOf(strip));
}

// With now set, the pending paint runs before the call returns, which matters when a modal menu is
// about to follow. Otherwise the repaint waits for the message loop.
void Redraw(tKEYFRAMESTRIP* strip, bool now)
{
    KeyframeStrip_InvalidateKeys(strip);
    if (now && strip->view.hwnd)
        UpdateWindow(strip->view.hwnd);
}

// While dragging only the current row changes: only its band is painted again.
void RedrawCurrentRow(tKEYFRAMESTRIP* strip)
{
    tTRACKVIEW* view = &strip->view;
    if (!view->hwnd)
        return;
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    // The band is found from the row's distance to the first visible row. With area.top 30,
    // firstRow 2, current row 4 and rowHeight 20, top is 30 + 2 * 20 = 70 and the band ends at 90.
    const int top = area.top + (KeyframeStrip_CurrentRow(strip) - strip->firstRow) * strip->rowHeight;
    RECT band = {area.left, top, area.right, top + strip->rowHeight};
    // The background is not erased, and the immediate update keeps the picture level with the
    // mouse during a drag.
    InvalidateRect(view->hwnd, &band, FALSE);
    UpdateWindow(view->hwnd);
}

// Makes one keyframe the whole selection by rewriting flags record by record. An index that
// matches none, such as -1, clears the selection. A source without SetKeyframe is left as it is.
void SelectOnly(tKEYFRAMESTRIP* strip, int32_t index)
{
    tKEYFRAMESOURCE* src = &strip->source;
    const int32_t n = KeyframeSource_GetKeyframeCount(src, -1);
    if (!src->ops.SetKeyframe)
        return;
    CProjectLock lock(g_CurrentProject, 1);
    for (int32_t i = 0; i < n; ++i) {
        tKEYFRAMEREC k;
        if (!KeyframeSource_GetKey(src, -1, i, &k))
            continue;
        const uint32_t want = i == index ? (k.flags | KFRF_SELECTED) : (k.flags & ~KFRF_SELECTED);
        // Records whose flag is already right are not written back, so the owner gets no needless
        // calls.
        if (want != k.flags) {
            k.flags = want;
            src->ops.SetKeyframe(src, &k, -1, i);
        }
    }
}

// Keyframe times are held at 0 or above, so the range from -1 to -1 covers none of them, while the
// fourth argument drops what was selected before.
void DeselectAll(tKEYFRAMESTRIP* strip)
{
    KeyframeStrip_SelectRange(&strip->source, 0, 1, -1, -1);
}

bool IsSelected(tKEYFRAMESTRIP* strip, int32_t index)
{
    int selected = 0;
    KeyframeSource_GetKeyframeInfo(&strip->source, -1, index, nullptr, nullptr, &selected);
    return selected != 0;
}

int64_t KeyTime(tKEYFRAMESTRIP* strip, int32_t index)
{
    int64_t t = 0;
    KeyframeSource_GetKeyframeInfo(&strip->source, -1, index, nullptr, &t, nullptr);
    return t;
}

// Goes to a keyframe: current, the only selected one, and the cursor on it.
void GoToKeyframe(tKEYFRAMESTRIP* strip, int64_t time)
{
    // The caller's time is turned back into an index. With a tolerance of INT64_MAX any keyframe
    // qualifies, so -1 here means an empty row.
    const int32_t index = KeyframeStrip_FindNearestKeyframe(strip, INT64_MAX, &time);
    if (index < 0)
        return;
    strip->currentKey = index;
    SelectOnly(strip, index);
    // A view that shows no time span has no place for a cursor, yet the selection above still
    // takes effect.
    if (strip->view.visibleSpan > 0) {
        TrackView_SetCursor(&strip->view, time, 1);
        TrackView_ShowCursor(&strip->view, 0);
    }
    KeyframeStrip_InvalidateKeys(strip);
}

// The last keyframe before the time (-1 none) and the first after it (-1 none).
void Neighbours(tKEYFRAMESTRIP* strip, int64_t t, int32_t* before, int32_t* after)
{
    const int32_t n = KeyframeSource_GetKeyframeCount(&strip->source, -1);
    *before = *after = -1;
    // Relies on the keyframes being sorted by time: before keeps being overwritten and ends as the
    // last earlier one, while after is set once. With keys at 100, 200 and 300 and t at 200,
    // before is 0 and after is 2; the key at t itself counts as neither.
    for (int32_t i = 0; i < n; ++i) {
        const int64_t k = KeyTime(strip, i);
        if (k < t)
            *before = i;
        else if (k > t && *after < 0)
            *after = i;
    }
}

bool RowVisible(tKEYFRAMESTRIP* strip)
{
    return strip->visibleRows > 0 && KeyframeSource_GetRowCount(&strip->source) > 0;
}

// Works in two stages: the first call goes to the first keyframe, and a call made with the cursor
// already there goes on to time 0. An empty row does nothing.
void GoFirst(tKEYFRAMESTRIP* strip)
{
    const int32_t n = KeyframeSource_GetKeyframeCount(&strip->source, -1);
    if (n > 0 && strip->view.cursor == KeyTime(strip, 0)) {
        TrackView_SetSelectionEx(&strip->view, 0, 0, TVSEL_JUMP);
        TrackView_ScrollToCursor(&strip->view, 15);
        KeyframeStrip_InvalidateKeys(strip);
    } else if (n > 0) {
        GoToKeyframe(strip, KeyTime(strip, 0));
    }
}

// Mirrors GoFirst: the last keyframe comes first, and when the cursor is already on it, the end of
// the view's time extent.
void GoLast(tKEYFRAMESTRIP* strip)
{
    const int32_t n = KeyframeSource_GetKeyframeCount(&strip->source, -1);
    if (n > 0 && strip->view.cursor == KeyTime(strip, n - 1)) {
        TrackView_SetSelectionEx(&strip->view, TrackView_GetTimeExtent(&strip->view), 0, TVSEL_JUMP);
        TrackView_ScrollToCursor(&strip->view, 15);
        KeyframeStrip_InvalidateKeys(strip);
    } else if (n > 0) {
        GoToKeyframe(strip, KeyTime(strip, n - 1));
    }
}

void GoPrevious(tKEYFRAMESTRIP* strip)
{
    int32_t before, after;
    Neighbours(strip, strip->view.cursor, &before, &after);
    // With no keyframe before the cursor the target falls back to index 0, so the command still
    // selects something whenever the row has a keyframe.
    if (KeyframeSource_GetKeyframeCount(&strip->source, -1) > 0)
        GoToKeyframe(strip, KeyTime(strip, before >= 0 ? before : 0));
}

void GoNext(tKEYFRAMESTRIP* strip)
{
    int32_t before, after;
    const int32_t n = KeyframeSource_GetKeyframeCount(&strip->source, -1);
    Neighbours(strip, strip->view.cursor, &before, &after);
    // Past the last keyframe the target stays at n - 1, so stepping forward ends there and does
    // not wrap round.
    if (n > 0)
        GoToKeyframe(strip, KeyTime(strip, after >= 0 ? after : n - 1));
}

// Shifts the selection by one pixel's worth of time, or by one frame with Ctrl, as a complete edit
// of its own. The pixel step therefore depends on the zoom.
void Nudge(tKEYFRAMESTRIP* strip, int direction)
{
    tKEYFRAMESOURCE* src = &strip->source;
    int64_t step = KeyframeStrip_PixelsToTime(&strip->view, direction);
    const double frame = TrackView_FrameDuration(&strip->view);
    // The frame duration is cut to a whole number of time units, so 333333.7 gives a step of
    // 333333. A duration of 1.0 or less is not usable as a step and leaves the pixel step in
    // place.
    if (KeyHeld(VK_CONTROL) && frame > 1.0)
        step = direction * static_cast<int64_t>(frame);
    KeyframeSource_BeginEdit(src, 0);
    KeyframeSource_SaveBeforeImage(src);
    // MoveSelected works from the anchor times, so they have to be refreshed first; stale ones
    // from an earlier drag would throw the keyframes back to old places.
    KeyframeStrip_SaveAnchorTimes(strip);
    // Just the difference of the two times counts, so the step against an anchor of 0 is a pure
    // offset.
    KeyframeStrip_MoveSelected(strip, step, 0);
    KeyframeSource_NotifyChanged(src);
    Redraw(strip, false);
    KeyframeSource_EndEdit(src, 1);
}

void ClickRowOrButton(tKEYFRAMESTRIP* strip, int x, int y, bool* changed);

// The format belongs to the kind of keyframe, as the source names it. Registering the same name
// again yields the same id, so this can be called each time. The result is 0 when the source gives
// no name, and callers treat that as no clipboard support.
UINT ClipboardFormat(tKEYFRAMESTRIP* strip)
{
    wchar_t name[300] = L"";
    if (strip->source.ops.GetClipboardFormatName)
        strip->source.ops.GetClipboardFormatName(&strip->source, -1, name, 300);
    return name[0] ? RegisterClipboardFormatW(name) : 0;
}

bool ClipboardOffers(tKEYFRAMESTRIP* strip)
{
    const UINT format = ClipboardFormat(strip);
    // This query does not need the clipboard to be open, so it can also serve to enable menu
    // items.
    return format && IsClipboardFormatAvailable(format);
}

} // namespace

// ---- Operations on the selection ----

int32_t KeyframeStrip_FindNearestKeyframe(tKEYFRAMESTRIP* strip, int64_t tolerance, int64_t* time)
{
    tKEYFRAMESOURCE* src = &strip->source;
    const int64_t t = Clamp64(*time, 0, LengthOf(strip));
    const int32_t n = KeyframeSource_GetKeyframeCount(src, -1);
    int32_t best = -1;
    int64_t bestDistance = tolerance;
    int64_t bestTime = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int64_t k = KeyTime(strip, i);
        const int64_t d = k > t ? k - t : t - k;
        // The comparison is strict, which has two effects: a keyframe exactly at the tolerance
        // does not count, and of two equally distant ones the lower index wins. With keys at 100
        // and 200 and a time of 150, the one at 100 is found.
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
            bestTime = k;
        }
    }
    *time = best >= 0 ? bestTime : 0;
    return best;
}

// Records where each selected keyframe stands now. MoveSelected and ScaleSelected compute from
// these values, so this must run once before a gesture and not again during it.
void KeyframeStrip_SaveAnchorTimes(tKEYFRAMESTRIP* strip)
{
    tKEYFRAMESOURCE* src = &strip->source;
    if (!src->ops.SetKeyframe)
        return;
    const int32_t n = KeyframeSource_GetKeyframeCount(src, -1);
    for (int32_t i = 0; i < n; ++i) {
        tKEYFRAMEREC k;
        if (KeyframeSource_GetKey(src, -1, i, &k) && (k.flags & KFRF_SELECTED)) {
            k.anchorTime = k.time;
            src->ops.SetKeyframe(src, &k, -1, i);
        }
    }
}

// Sets each selected keyframe to its anchor time plus one common offset. As nothing depends on the
// current times, repeated calls during a drag do not add up, and a call with equal times puts the
// keyframes back.
void KeyframeStrip_MoveSelected(tKEYFRAMESTRIP* strip, int64_t newTime, int64_t anchorTime)
{
    tKEYFRAMESOURCE* src = &strip->source;
    if (!src->ops.SetKeyframe)
        return;
    CProjectLock lock(g_CurrentProject, 1);
    const int64_t length = LengthOf(strip);
    const int32_t n = KeyframeSource_GetKeyframeCount(src, -1);
    // The first pass below finds where the earliest and latest would land under this offset,
    // before any record is written.
    int64_t d = newTime - anchorTime;
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    for (int32_t i = 0; i < n; ++i) {
        tKEYFRAMEREC k;
        if (KeyframeSource_GetKey(src, -1, i, &k) && (k.flags & KFRF_SELECTED)) {
            lo = k.anchorTime + d < lo ? k.anchorTime + d : lo;
            hi = k.anchorTime + d > hi ? k.anchorTime + d : hi;
        }
    }
    // An untouched lo means that nothing is selected, and then there is no sorting either.
    if (lo == INT64_MAX)
        return;
    // The group keeps its spacing: the earliest stops at 0, the latest at the length.
    if (lo < 0)
        d -= lo;
    else if (hi - lo < length && hi > length)
        d -= hi - length;
    // Two worked cases, for a length of 1000. Anchors 100 and 300 with d at -150 give lo = -50, so
    // d becomes -100 and the times are 0 and 200. Anchors 700 and 900 with d at 200 give hi =
    // 1100, so d becomes 100 and the times are 800 and 1000.
    for (int32_t i = 0; i < n; ++i) {
        tKEYFRAMEREC k;
        if (KeyframeSource_GetKey(src, -1, i, &k) && (k.flags & KFRF_SELECTED)) {
            k.time = k.anchorTime + d;
            src->ops.SetKeyframe(src, &k, -1, i);
        }
    }
    // Moved keyframes can pass unselected ones, and the neighbour search and GoFirst and GoLast
    // need time order. Sorting comes after the loop because it may change the indexes that the
    // loop runs over.
    if (src->ops.SortKeyframes)
        src->ops.SortKeyframes(src, -1, 1);
}

// Stretches or squeezes the selection around its earliest keyframe, which stays where it is. Like
// MoveSelected it starts from the anchor times, so repeated calls in one drag do not compound.
void KeyframeStrip_ScaleSelected(tKEYFRAMESTRIP* strip, int64_t newTime, int64_t anchorTime)
{
    tKEYFRAMESOURCE* src = &strip->source;
    if (!src->ops.SetKeyframe)
        return;
    CProjectLock lock(g_CurrentProject, 1);
    const int64_t length = LengthOf(strip);
    const int32_t n = KeyframeSource_GetKeyframeCount(src, -1);
    int64_t m = INT64_MAX;
    for (int32_t i = 0; i < n; ++i) {
        tKEYFRAMEREC k;
        if (KeyframeSource_GetKey(src, -1, i, &k) && (k.flags & KFRF_SELECTED) && k.anchorTime < m)
            m = k.anchorTime;
    }
    if (m == INT64_MAX)
        return;
    double f = 1.0;
    // The factor is the pointer's new distance from the earliest keyframe over its old one.
    // Grabbing the earliest keyframe itself would divide by zero or less, so the factor stays 1.0.
    // A pointer at or before the earliest gives 0.0, so the group collapses onto it and never
    // turns round.
    if (m >= anchorTime)
        f = 1.0;
    else if (m < newTime)
        f = static_cast<double>(newTime - m) / static_cast<double>(anchorTime - m);
    else
        f = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        tKEYFRAMEREC k;
        if (KeyframeSource_GetKey(src, -1, i, &k) && (k.flags & KFRF_SELECTED)) {
            // With anchors 100, 200 and 300 and a drag from 300 to 200, m is 100 and f is 100 /
            // 200 = 0.5, which gives 100, 150 and 200.
            const int64_t t = m + static_cast<int64_t>(f * static_cast<double>(k.anchorTime - m));
            // Each keyframe is clamped by itself, so those stretched past the end gather at length
            // - 1. The inner test keeps the upper bound from going negative when the length is 0.
            k.time = Clamp64(t, 0, length - 1 > 0 ? length - 1 : 0);
            src->ops.SetKeyframe(src, &k, -1, i);
        }
    }
    if (src->ops.SortKeyframes)
        src->ops.SortKeyframes(src, -1, 1);
}

void KeyframeStrip_DeleteSelected(tKEYFRAMESTRIP* strip)
{
    tKEYFRAMESOURCE* src = &strip->source;
    KeyframeSource_BeginEdit(src, 0);
    KeyframeSource_SaveBeforeImage(src);
    int deleted = 0;
    {
        CProjectLock lock(g_CurrentProject, 1);
        // Going from the highest index down means a deletion does not shift the indexes still to
        // be visited. With three keyframes, all selected, 2 and 1 go and then deleted reaches n -
        // 1, so 0 stays.
        const int32_t n = KeyframeSource_GetKeyframeCount(src, -1);
        // A row keeps at least one keyframe: the earliest ones survive.
        for (int32_t i = n - 1; i >= 0 && deleted < n - 1 && src->ops.DeleteKeyframe; --i) {
            if (IsSelected(strip, i)) {
                src->ops.DeleteKeyframe(src, -1, i);
                ++deleted;
            }
        }
    }
    // The second argument tells the source whether anything changed, so a call that deleted
    // nothing closes its edit with 0.
    KeyframeSource_EndEdit(src, deleted ? 1 : 0);
    KeyframeSource_NotifyChanged(src);
    // The index may now name another keyframe or none.
    strip->currentKey = -1;
    Redraw(strip, false);
}

// Fills the strip's own list with raw copies of the selected keyframes, then writes that list to
// the clipboard as one block. The list is filled even when the clipboard cannot be opened. The
// result is always 0.
int KeyframeStrip_Copy(tKEYFRAMESTRIP* strip)
{
    tKEYFRAMESOURCE* src = &strip->source;
    KeyframeStrip_EmptyClipList(strip);
    const bool open = OpenClipboard(strip->view.hwnd) != 0;
    // Emptying also makes this window the clipboard owner, which SetClipboardData needs later.
    if (open)
        EmptyClipboard();
    tNKLIST* list = strip->clipList;
    if (list && src->ops.CopyRawKeyframe) {
        const int32_t n = KeyframeSource_GetKeyframeCount(src, -1);
        const int32_t size = src->ops.GetRawKeyframeSize ? src->ops.GetRawKeyframeSize(src, -1) : 0;
        std::vector<uint8_t> raw(static_cast<size_t>(strip->clipItemSize));
        for (int32_t i = 0; size > 0 && i < n; ++i) {
            if (!IsSelected(strip, i))
                continue;
            // The one buffer serves each keyframe in turn, so it is cleared to keep data of the
            // previous one out of the next.
            memset(raw.data(), 0, raw.size());
            // Once inserted, whatever the raw keyframe holds belongs to the list. When the
            // insertion fails nobody else holds it, so it is released here.
            if (NK_SUCCEEDED(src->ops.CopyRawKeyframe(src, raw.data(), strip->clipItemSize, -1, i))
                && NkList_InsertList(list, -1, raw.data(), 1) < 0 && src->ops.FreeRawKeyframe)
                src->ops.FreeRawKeyframe(src, raw.data());
        }
    }
    const UINT format = ClipboardFormat(strip);
    if (open && list && list->nCount > 0 && format && src->ops.WriteRawKeyframes) {
        // The block starts empty and the stream enlarges it while writing, which requires movable
        // memory.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, 0);
        IStream* stream = nullptr;
        // FALSE keeps the block alive when the stream is released, since the clipboard is to take
        // it over.
        if (block && SUCCEEDED(CreateStreamOnHGlobal(block, FALSE, &stream))) {
            const NKRESULT hr = src->ops.WriteRawKeyframes(src, stream, list, -1);
            stream->Release();
            // After a successful SetClipboardData the system owns the block, and clearing the
            // pointer keeps the code below from freeing it. On any failure the block is still ours
            // and is freed.
            if (NK_SUCCEEDED(hr) && SetClipboardData(format, block))
                block = nullptr;
        }
        if (block)
            GlobalFree(block);
    }
    if (open)
        CloseClipboard();
    return 0;
}

// The copy has to come first, because deleting removes the selected keyframes that it reads.
void KeyframeStrip_Cut(tKEYFRAMESTRIP* strip)
{
    KeyframeStrip_Copy(strip);
    KeyframeStrip_DeleteSelected(strip);
}

// Puts the clipboard's keyframes at the given time, keeping their spacing, and leaves just them
// selected. Everything that can rule the paste out up front is tested before the edit opens, and 0
// is returned then.
NKRESULT KeyframeStrip_Paste(tKEYFRAMESTRIP* strip, int64_t time)
{
    tKEYFRAMESOURCE* src = &strip->source;
    if (!ClipboardOffers(strip) || !strip->clipList || !src->ops.ReadRawKeyframes || !src->ops.PasteRawKeyframe)
        return 0;
    KeyframeSource_BeginEdit(src, 0);
    KeyframeSource_SaveBeforeImage(src);
    KeyframeStrip_EmptyClipList(strip);
    if (OpenClipboard(strip->view.hwnd)) {
        HGLOBAL data = GetClipboardData(ClipboardFormat(strip));
        const SIZE_T size = data ? GlobalSize(data) : 0;
        // The data is duplicated because a handle from GetClipboardData belongs to the clipboard
        // and must not be used after closing. This way the clipboard is shut again before the
        // source's reader runs.
        HGLOBAL copy = size ? GlobalAlloc(GMEM_MOVEABLE, size) : nullptr;
        if (copy) {
            const void* from = GlobalLock(data);
            void* to = GlobalLock(copy);
            if (from && to)
                memcpy(to, from, size);
            GlobalUnlock(copy);
            GlobalUnlock(data);
        }
        CloseClipboard();
        IStream* stream = nullptr;
        // TRUE hands the copy to the stream, whose release frees it. If no stream could be made,
        // the copy is freed by hand in the other branch.
        if (copy && SUCCEEDED(CreateStreamOnHGlobal(copy, TRUE, &stream))) {
            if (NK_FAILED(src->ops.ReadRawKeyframes(src, strip->clipList, -1, stream)))
                KeyframeStrip_EmptyClipList(strip);
            stream->Release();
        } else if (copy) {
            GlobalFree(copy);
        }
    }
    // The old selection goes first, so that the select flag on each pasted keyframe yields a
    // selection of the new ones alone.
    DeselectAll(strip);
    {
        CProjectLock lock(g_CurrentProject, 1);
        tNKLIST* list = strip->clipList;
        int64_t t0 = 0;
        for (int32_t i = 0; i < list->nCount; ++i) {
            const void* raw = NkList_GetItemAddress(list, i);
            // The first item is placed at the absolute time and its return value sets the offset
            // for the rest. If it returns 100 and the paste time is 500, the others are passed 400
            // with the relative flag.
            if (i == 0)
                t0 = src->ops.PasteRawKeyframe(src, -1, time, KFPASTE_SELECT | KFPASTE_REPLACE, raw);
            else
                src->ops.PasteRawKeyframe(src, -1, time - t0, KFPASTE_RELATIVE | KFPASTE_SELECT | KFPASTE_REPLACE, raw);
        }
        // Pasted keyframes may fall between existing ones, so time order is restored while the
        // project is still locked.
        if (src->ops.SortKeyframes)
            src->ops.SortKeyframes(src, -1, 1);
    }
    const NKRESULT hr = KeyframeSource_EndEdit(src, 1);
    KeyframeSource_NotifyChanged(src);
    KeyframeStrip_SetCursorTime(strip, time, 0);
    Redraw(strip, false);
    return hr;
}

// Adds a keyframe at the cursor and selects it. Returns its index, or -1 when the source cannot
// insert, the insertion fails, or a keyframe already stands within half a marker's width.
int32_t KeyframeStrip_InsertAtCursor(tKEYFRAMESTRIP* strip)
{
    tKEYFRAMESOURCE* src = &strip->source;
    if (!src->ops.InsertKeyframe)
        return -1;
    // The search overwrites its time argument, so it gets a copy, and the insertion below uses the
    // cursor itself.
    int64_t t = strip->view.cursor;
    if (KeyframeStrip_FindNearestKeyframe(strip, KeyframeStrip_GetMarkerHalfTime(&strip->view, 1), &t) >= 0)
        return -1;
    KeyframeSource_BeginEdit(src, 0);
    KeyframeSource_SaveBeforeImage(src);
    int32_t index;
    {
        CProjectLock lock(g_CurrentProject, 1);
        index = src->ops.InsertKeyframe(src, -1, strip->view.cursor);
    }
    if (index >= 0)
        SelectOnly(strip, index);
    KeyframeSource_NotifyChanged(src);
    Redraw(strip, false);
    KeyframeSource_EndEdit(src, index >= 0 ? 1 : 0);
    return index;
}

// Gives all selected keyframes one interpolation type. The type is stored as passed, without a
// range test, so callers supply a valid one.
void KeyframeStrip_SetType(tKEYFRAMESTRIP* strip, int32_t type)
{
    tKEYFRAMESOURCE* src = &strip->source;
    if (!src->ops.SetKeyframe)
        return;
    KeyframeSource_BeginEdit(src, 0);
    KeyframeSource_SaveBeforeImage(src);
    {
        CProjectLock lock(g_CurrentProject, 1);
        const int32_t n = KeyframeSource_GetKeyframeCount(src, -1);
        for (int32_t i = 0; i < n; ++i) {
            tKEYFRAMEREC k;
            if (KeyframeSource_GetKey(src, -1, i, &k) && (k.flags & KFRF_SELECTED)) {
                k.type = type;
                src->ops.SetKeyframe(src, &k, -1, i);
            }
        }
    }
    KeyframeSource_NotifyChanged(src);
    Redraw(strip, false);
    KeyframeSource_EndEdit(src, 1);
}

// ---- Commands ----

LRESULT KeyframeStrip_OnCommand(tKEYFRAMESTRIP* strip, int command)
{
    // Each command below works on a current row, so without one on view none is taken. A result of
    // 1 means handled and 0 not handled.
    if (!strip || !RowVisible(strip))
        return 0;
    switch (command) {
    case 1225:
        KeyframeStrip_SetCursorTime(strip, strip->view.cursor, 0);
        return 1;
    case ID_KEYFRAME_SYNC_CURSOR: {
        // A disabled switch still counts as handled, but its state stays.
        if (strip->syncState & KFSYNC_DISABLED)
            return 1;
        // Bit 0 is the on state, and flipping just that bit keeps the other flags. The preference
        // follows it.
        strip->syncState ^= 1;
        g_Prefs.syncCursor = strip->syncState & 1;
        KeyframeStrip_UpdateCornerToolbar(strip);
        if (g_Prefs.syncCursor && g_MainTrackView) {
            // The main view counts from the project's start and the strip from the owner's origin.
            // With an origin of 5000, a main cursor at 8000 becomes 3000, while one at 2000 would
            // give -3000 and is held at 0.
            const int64_t t = g_MainTrackView->cursor - KeyframeSource_GetOrigin(&strip->source);
            KeyframeStrip_SetCursorTime(strip, t < 0 ? 0 : t, 0);
        }
        KeyframeStrip_InvalidateKeys(strip);
        return 1;
    }
    case ID_KEYFRAME_FIRST: GoFirst(strip); return 1;
    case ID_KEYFRAME_PREVIOUS: GoPrevious(strip); return 1;
    case ID_KEYFRAME_NEXT: GoNext(strip); return 1;
    case ID_KEYFRAME_LAST: GoLast(strip); return 1;
    case ID_KEYFRAME_CREATE: KeyframeStrip_InsertAtCursor(strip); return 1;
    case ID_KEYFRAME_DELETE:
    case ID_KEYFRAMES_DELETE: KeyframeStrip_DeleteSelected(strip); return 1;
    case ID_KEYFRAMES_CUT: KeyframeStrip_Cut(strip); return 1;
    case ID_KEYFRAMES_COPY: KeyframeStrip_Copy(strip); return 1;
    case ID_KEYFRAMES_PASTE: KeyframeStrip_Paste(strip, strip->view.cursor); return 1;
    default:
        // The type is the command's distance from ID_KEYFRAMES_LINEAR, the same sum the context
        // menu uses to build its ids. Those ids must stay consecutive and in step with the type
        // numbers.
        if (command >= ID_KEYFRAMES_LINEAR && command <= ID_KEYFRAMES_SHARP) {
            KeyframeStrip_SetType(strip, command - ID_KEYFRAMES_LINEAR);
            return 1;
        }
        return 0;
    }
}

namespace {

// The context menu: the clicked keyframe becomes the selection when it was not in it.
void ContextMenu(tKEYFRAMESTRIP* strip, int x, int y)
{
    tKEYFRAMESOURCE* src = &strip->source;
    int32_t total = 0;
    int32_t clicked = -1;
    // The low word of the hit code tells what was clicked. The current index is checked against
    // the count as well, since it can outlive the keyframes it was taken from.
    if ((strip->view.hitCode & 0xffff) == KFHIT_MARKER && strip->currentKey >= 0
        && strip->currentKey < KeyframeSource_GetKeyframeCount(src, -1)) {
        clicked = strip->currentKey;
        if (!IsSelected(strip, clicked)) {
            SelectOnly(strip, clicked);
            // Painted at once, because the menu's own message loop follows and the new selection
            // should show behind it.
            Redraw(strip, true);
        }
    }
    const int32_t selected = KeyframeSource_CountSelected(src, &total);
    HMENU menu = CreatePopupMenu();
    auto add = [menu](UINT id, const wchar_t* text, bool enabled) {
        AppendMenuW(menu, MF_STRING | (enabled ? 0 : MF_GRAYED), id, text);
    };
    // Cut and Delete need more than one keyframe in the row, as DeleteSelected always leaves one.
    // Copy has no such limit.
    add(ID_KEYFRAMES_CUT, L"Cu&t", total > 1 && selected > 0);
    add(ID_KEYFRAMES_COPY, L"&Copy", selected > 0);
    add(ID_KEYFRAMES_PASTE, L"&Paste", ClipboardOffers(strip));
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    add(ID_KEYFRAMES_DELETE, L"&Delete", total > 1 && selected > 0);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    // The order here is that of the menu, and the numbers are the stored types. Smooth, for one,
    // gets the id ID_KEYFRAMES_LINEAR + 4, which OnCommand turns back into type 4.
    static const struct { int type; const wchar_t* text; } kTypes[] = {
        {0, L"&Linear"}, {3, L"&Fast"}, {2, L"&Slow"}, {4, L"S&mooth"}, {5, L"S&harp"}, {1, L"H&old"}};
    int32_t clickedType = -1;
    if (clicked >= 0)
        KeyframeSource_GetKeyframeInfo(src, -1, clicked, &clickedType, nullptr, nullptr);
    for (const auto& t : kTypes) {
        // The types are offered just when a keyframe was clicked, but the chosen one goes to the
        // whole selection.
        add(ID_KEYFRAMES_LINEAR + t.type, t.text, clicked >= 0);
        if (t.type == clickedType)
            CheckMenuRadioItem(menu, ID_KEYFRAMES_LINEAR, ID_KEYFRAMES_SHARP, ID_KEYFRAMES_LINEAR + t.type, MF_BYCOMMAND);
    }
    POINT pt = {x, y + 4};
    ClientToScreen(strip->view.hwnd, &pt);
    // TPM_RETURNCMD makes the call return the chosen id without posting a command, so the strip
    // runs it directly. Dismissing the menu gives 0.
    const int command = TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, pt.x, pt.y, 0,
                                       strip->view.hwnd, nullptr);
    DestroyMenu(menu);
    if (command)
        KeyframeStrip_OnCommand(strip, command);
}

// Ends a drag as a copy. The source keyframes did not move during it, so the first selected one
// still has its old time, and adding the drag offset gives the paste time: 200 with an offset of
// 150 pastes at 350. The copy travels through the clipboard and replaces its content.
void DropCopy(tKEYFRAMESTRIP* strip)
{
    int64_t first = -1;
    const int32_t n = KeyframeSource_GetKeyframeCount(&strip->source, -1);
    for (int32_t i = 0; i < n && first < 0; ++i)
        if (IsSelected(strip, i))
            first = KeyTime(strip, i);
    if (first < 0)
        return;
    KeyframeStrip_Copy(strip);
    KeyframeStrip_Paste(strip, Clamp64(first + strip->dragOffset, 0, LengthOf(strip)));
}

// Finishes a drag in which the keyframes were not moved yet. With the copy flag set it copies
// without asking; otherwise the user chooses. Cancel and a dismissed menu match neither branch and
// change nothing.
void DragDropMenu(tKEYFRAMESTRIP* strip, int x, int y)
{
    int command = ID_KEYFRAMES_COPY;
    if (!(strip->dragFlags & KFDRAG_COPY)) {
        HMENU menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING, ID_KEYFRAMES_MOVE_HERE, L"&Move Here");
        AppendMenuW(menu, MF_STRING, ID_KEYFRAMES_COPY, L"&Copy");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, ID_KEYFRAMES_CANCEL_DRAG, L"C&ancel");
        POINT pt = {x, y + 4};
        ClientToScreen(strip->view.hwnd, &pt);
        command = TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, pt.x, pt.y, 0, strip->view.hwnd,
                                 nullptr);
        DestroyMenu(menu);
    }
    if (command == ID_KEYFRAMES_COPY) {
        DropCopy(strip);
    } else if (command == ID_KEYFRAMES_MOVE_HERE) {
        tKEYFRAMESOURCE* src = &strip->source;
        KeyframeSource_BeginEdit(src, 0);
        KeyframeSource_SaveBeforeImage(src);
        // This needs the anchor times that MouseMove saved when the drag began; the two arguments
        // differ by exactly the drag offset.
        KeyframeStrip_MoveSelected(strip, strip->anchorTime + strip->dragOffset, strip->anchorTime);
        KeyframeSource_NotifyChanged(src);
        KeyframeSource_EndEdit(src, 1);
    }
}

// Returns the strip to idle. It also clears the drag flags, so callers that still need them must
// read or restore them around this call. Calling it twice does no harm.
void EndMouse(tKEYFRAMESTRIP* strip)
{
    // The mode is cleared before the capture goes, because ReleaseCapture sends a message at once,
    // and its handling should find the gesture over.
    strip->mode = KFMODE_NONE;
    strip->dragFlags = 0;
    strip->view.mouseMode = 0;
    if (GetCapture() == strip->view.hwnd)
        ReleaseCapture();
    TrackView_StopAutoScroll(&strip->view);
}

// Handles the press of either button in the key area. A press first settles the row, then either
// starts a gesture that MouseMove and the release carry on, or, for a double click, does its whole
// job here.
void ButtonDown(tKEYFRAMESTRIP* strip, UINT msg, WPARAM keys, int x, int y)
{
    tTRACKVIEW* view = &strip->view;
    tKEYFRAMESOURCE* src = &strip->source;
    bool changed = false;
    ClickRowOrButton(strip, x, y, &changed);
    if (changed) {
        // After a row switch the hit code still describes the old row's markers, so the point is
        // tested again before onKey is worked out.
        view->hitCode = TrackView_HitTestPoint(view, x, y);
        SetFocus(view->hwnd);
    }
    const int64_t t = MouseTime(strip, x, keys);
    strip->dragFlags = 0;
    if (msg == WM_LBUTTONDBLCLK) {
        strip->dragFlags |= KFDRAG_DOUBLE;
        strip->lastDoubleTime = GetMessageTime();
        strip->lastDoublePoint = {x, y};
    } else {
        // Detects a third click: one that follows a double click within the system's double-click
        // time and distance. The unsigned difference stays right when the message time wraps. A
        // lastDoubleTime of 0 means that no double click is remembered.
        if (strip->lastDoubleTime && static_cast<UINT>(GetMessageTime() - strip->lastDoubleTime) < GetDoubleClickTime()
            && abs(x - strip->lastDoublePoint.x) <= GetSystemMetrics(SM_CXDOUBLECLK)
            && abs(y - strip->lastDoublePoint.y) <= GetSystemMetrics(SM_CYDOUBLECLK))
            strip->dragFlags |= KFDRAG_THIRD;
        strip->lastDoubleTime = 0;
    }
    const bool onKey = (view->hitCode & 0xffff) == KFHIT_MARKER;
    if (!(strip->dragFlags & KFDRAG_DOUBLE)) {
        if (strip->dragFlags & KFDRAG_THIRD) {
            // The third click captures the mouse but leaves the mode at none, so moves do nothing
            // and the release just ends it.
            SetCapture(view->hwnd);
            return;
        }
        strip->anchorTime = t;
        strip->anchorX = strip->lastX = x;
        strip->anchorY = strip->lastY = y;
        strip->dragOffset = 0;
        strip->dragFromKey = onKey;
        if (onKey) {
            if (msg == WM_RBUTTONDOWN)
                strip->dragFlags |= KFDRAG_RIGHT;
            strip->mode = KFMODE_DOWNONKEY;
            int64_t keyTime = t;
            int32_t index = strip->currentKey;
            int64_t exact = KeyTime(strip, index);
            if (index < 0)
                index = KeyframeStrip_FindNearestKeyframe(strip, KeyframeStrip_GetMarkerHalfTime(view, 1), &keyTime);
            else
                keyTime = exact;
            if (msg == WM_RBUTTONDOWN) {
                if (!IsSelected(strip, index))
                    SelectOnly(strip, index);
            } else if (keys & MK_SHIFT) {
                // Shift selects from the cursor to the clicked keyframe, whichever comes first. A
                // cursor at 500 and a keyframe at 200 give the range 200 to 500.
                const int64_t a = view->cursor < keyTime ? view->cursor : keyTime;
                const int64_t b = view->cursor < keyTime ? keyTime : view->cursor;
                KeyframeStrip_SelectRange(src, 0, 1, a, b);
            } else if (!(keys & MK_CONTROL)) {
                // A press on an already selected keyframe keeps the whole group, so that it can be
                // dragged together. LeftUp narrows the selection to this one if no drag followed.
                // With Ctrl the press changes nothing, since it may become a copy drag.
                if (!IsSelected(strip, index))
                    SelectOnly(strip, index);
            }
            Redraw(strip, false);
        } else {
            strip->mode = KFMODE_DOWNEMPTY;
        }
        view->mouseMode = strip->mode;
        SetCapture(view->hwnd);
        return;
    }
    // Double click: a keyframe on empty space, or the cursor onto the clicked keyframe.
    KeyframeSource_BeginEdit(src, 0);
    KeyframeSource_SaveBeforeImage(src);
    bool edited = false;
    if (!onKey) {
        DeselectAll(strip);
        int32_t index = -1;
        if (src->ops.InsertKeyframe) {
            // The lock covers the insertion alone and is released before the seek below.
            CProjectLock lock(g_CurrentProject, 1);
            index = src->ops.InsertKeyframe(src, -1, t);
        }
        if (src->ops.SeekTo)
            src->ops.SeekTo(src, t, 0);
        if (index >= 0) {
            SelectOnly(strip, index);
            edited = true;
        }
        KeyframeStrip_SetCursorTime(strip, t, 0);
    } else {
        const int64_t k = KeyTime(strip, strip->currentKey);
        KeyframeStrip_SetCursorTime(strip, k, 0);
        if (src->ops.SeekTo)
            src->ops.SeekTo(src, k, 0);
    }
    KeyframeSource_NotifyChanged(src);
    Redraw(strip, false);
    // Moving the cursor onto a keyframe is not a change, so the edit counts just when a keyframe
    // was inserted.
    KeyframeSource_EndEdit(src, edited ? 1 : 0);
}

void MouseMove(tKEYFRAMESTRIP* strip, WPARAM keys, int x, int y)
{
    tTRACKVIEW* view = &strip->view;
    tKEYFRAMESOURCE* src = &strip->source;
    // Without the capture there was no press in this window, so the move belongs to no gesture.
    if (GetCapture() != view->hwnd)
        return;
    if (strip->mode == KFMODE_DOWNONKEY) {
        // Moves within the system's drag threshold still count as a click, so a slightly unsteady
        // hand does not shift a keyframe.
        if (abs(x - strip->anchorX) <= view->dragThresholdX && abs(y - strip->anchorY) <= view->dragThresholdY)
            return;
        // Right and Ctrl drags are ghosts: the keyframes stay put and the drop decides. A plain
        // drag changes them live, so its edit opens now and stays open until LeftUp or CancelMode
        // closes it. The before-image must be saved ahead of the first write, which is the one
        // that stores the anchor times.
        if (keys & MK_RBUTTON)
            strip->dragFlags |= KFDRAG_GHOST | KFDRAG_RIGHT;
        else if (keys & MK_CONTROL)
            strip->dragFlags |= KFDRAG_GHOST | KFDRAG_COPY;
        else {
            KeyframeSource_BeginEdit(src, 0);
            KeyframeSource_SaveBeforeImage(src);
            strip->editOpen = true;
        }
        KeyframeStrip_SaveAnchorTimes(strip);
        // Alt is read once, when the drag starts, so pressing or releasing it later does not
        // change the mode. Ghost drags cannot scale.
        strip->mode = KeyHeld(VK_MENU) && !(strip->dragFlags & KFDRAG_GHOST) ? KFMODE_SCALE : KFMODE_DRAG;
        view->mouseMode = strip->mode;
    } else if (strip->mode == KFMODE_DOWNEMPTY) {
        // The rubber band needs twice the horizontal threshold, and vertical movement is ignored,
        // because a selection spans time alone.
        if (abs(x - strip->anchorX) <= 2 * view->dragThresholdX)
            return;
        strip->mode = KFMODE_RUBBER;
        view->mouseMode = strip->mode;
    }
    // Not an else branch: the move that crosses the threshold also does the first update. The
    // range is built anew from the anchor each time, so pulling back also shrinks it. The mouse
    // time is not snapped here.
    if (strip->mode == KFMODE_RUBBER) {
        const int64_t t = Clamp64(KeyframeStrip_XToTime(view, x), 0, LengthOf(strip));
        const int64_t a = t < strip->anchorTime ? t : strip->anchorTime;
        const int64_t b = t < strip->anchorTime ? strip->anchorTime : t;
        KeyframeStrip_SelectRange(src, 0, (keys & MK_CONTROL) ? 0 : 1, a, b);
        TrackView_SetCursor(view, t, 0);
        RedrawCurrentRow(strip);
        return;
    }
    if ((strip->mode == KFMODE_DRAG || strip->mode == KFMODE_SCALE) && strip->dragFromKey) {
        const int64_t t = MouseTime(strip, x, keys);
        // Windows can send moves without motion, and these are dropped. The time is compared too,
        // because the view scrolling or Shift changing state can alter it under a still pointer.
        if (x == strip->lastX && y == strip->lastY && strip->dragOffset == t - strip->anchorTime)
            return;
        strip->lastX = x;
        strip->lastY = y;
        strip->dragOffset = t - strip->anchorTime;
        // A ghost drag stores just the offset, which DragDropMenu applies on the drop.
        if (!(strip->dragFlags & KFDRAG_GHOST)) {
            if (strip->mode == KFMODE_SCALE)
                KeyframeStrip_ScaleSelected(strip, t, strip->anchorTime);
            else
                KeyframeStrip_MoveSelected(strip, t, strip->anchorTime);
            KeyframeSource_NotifyChanged(src);
        }
        RedrawCurrentRow(strip);
    }
}

void LeftUp(tKEYFRAMESTRIP* strip, WPARAM keys, int x, int y)
{
    tTRACKVIEW* view = &strip->view;
    tKEYFRAMESOURCE* src = &strip->source;
    const int64_t t = MouseTime(strip, x, keys);
    if (strip->mode == KFMODE_DOWNONKEY || strip->mode == KFMODE_DOWNEMPTY) {
        // Still in a pressed mode means the threshold was not crossed, so this is a click. On
        // empty space it sets the cursor and clears the selection.
        if (!strip->dragFromKey || strip->mode == KFMODE_DOWNEMPTY) {
            KeyframeStrip_SetCursorTime(strip, t, 0);
            DeselectAll(strip);
        } else if (keys & MK_CONTROL) {
            int64_t k = strip->anchorTime;
            // The search leaves out a distance equal to its tolerance, so 1 is added to take in a
            // keyframe exactly half a marker away.
            if (KeyframeStrip_FindNearestKeyframe(strip, KeyframeStrip_GetMarkerHalfTime(view, 1) + 1, &k) >= 0)
                KeyframeStrip_SelectRange(src, 1, 0, k, k);
        } else if (!(keys & MK_SHIFT)) {
            int64_t k = strip->anchorTime;
            const int32_t index = KeyframeStrip_FindNearestKeyframe(strip, KeyframeStrip_GetMarkerHalfTime(view, 1) + 1, &k);
            if (index >= 0) {
                KeyframeStrip_SetCursorTime(strip, k, 0);
                SelectOnly(strip, index);
            }
        }
        Redraw(strip, false);
    } else if (strip->mode == KFMODE_RUBBER) {
        Redraw(strip, false);
    } else if ((strip->mode == KFMODE_DRAG || strip->mode == KFMODE_SCALE) && strip->dragFromKey) {
        // An open edit marks a live drag, whose keyframes are already in place, so it just needs
        // closing. A copy drag has changed nothing yet and is carried out now, while its flags and
        // offset are still set.
        if (strip->editOpen) {
            strip->editOpen = false;
            KeyframeSource_EndEdit(src, 1);
        } else if (strip->dragFlags & KFDRAG_COPY) {
            DragDropMenu(strip, x, y);
        }
        Redraw(strip, false);
    }
    EndMouse(strip);
}

// Gives up whatever gesture is running. It may be called in any mode, as the keyframes are touched
// just when a live drag has its edit open.
void CancelMode(tKEYFRAMESTRIP* strip)
{
    if (strip->editOpen) {
        // The keyframes go back to where the drag found them before the edit is given up, so an
        // owner that drops an unchanged step restores nothing and loses nothing.
        KeyframeStrip_MoveSelected(strip, 0, 0);
        strip->editOpen = false;
        KeyframeSource_EndEdit(&strip->source, 0);
        if (strip->view.hwnd)
            InvalidateRect(strip->view.hwnd, nullptr, TRUE);
    }
    EndMouse(strip);
    Redraw(strip, false);
}

} // namespace

LRESULT KeyframeStrip_KeysMouse(tTRACKVIEW* view, tTVPANE*, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tKEYFRAMESTRIP* strip = StripOf(view);
    // With no visible span a pixel has no time. Cancelling must still get through, or the capture
    // and an open edit would remain.
    if (view->visibleSpan <= 0 && msg != WM_CANCELMODE)
        return 0;
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
        // A press of the other button during a gesture is ignored, so it cannot overwrite the
        // anchors or the mode.
        if (strip->mode == KFMODE_NONE)
            ButtonDown(strip, msg, wParam, x, y);
        return 0;
    case WM_MOUSEMOVE:
        MouseMove(strip, wParam, x, y);
        return 0;
    case WM_LBUTTONUP:
        LeftUp(strip, wParam, x, y);
        return 0;
    case WM_RBUTTONUP:
        // With the left button still down the gesture belongs to that button and goes on.
        if (wParam & MK_LBUTTON)
            return 0;
        if (strip->mode == KFMODE_DRAG && strip->dragFromKey && (strip->dragFlags & KFDRAG_RIGHT)) {
            strip->dragOffset = MouseTime(strip, x, wParam) - strip->anchorTime;
            EndMouse(strip);
            // EndMouse cleared the flags but kept the offset. The capture had to go before the
            // menu opens, and setting the right flag without the copy flag makes DragDropMenu ask.
            strip->dragFlags = KFDRAG_RIGHT;
            DragDropMenu(strip, x, y);
            // A move or paste sorts the row, so the old index may name another keyframe.
            strip->currentKey = -1;
        } else {
            EndMouse(strip);
            ContextMenu(strip, x, y);
        }
        // Clears the drag flag that was set again for the menu.
        EndMouse(strip);
        Redraw(strip, false);
        return 0;
    case WM_RBUTTONDBLCLK:
        strip->dragFlags |= KFDRAG_DOUBLE;
        return 0;
    case WM_CANCELMODE:
        CancelMode(strip);
        return 0;
    default:
        return 0;
    }
}

// Returns 1 for keys it used and 0 for the rest. Home, End, Left and Right are taken just with
// Ctrl.
LRESULT KeyframeStrip_KeysMessage(tTRACKVIEW* view, tTVPANE*, UINT msg, WPARAM wParam, LPARAM)
{
    tKEYFRAMESTRIP* strip = StripOf(view);
    if (msg != WM_KEYDOWN || !RowVisible(strip))
        return 0;
    const bool ctrl = KeyHeld(VK_CONTROL);
    switch (wParam) {
    case VK_PRIOR:
    case VK_NEXT:
        TrackView_NudgeCursor(view, wParam == VK_PRIOR ? -100 : 100, 0, 1);
        return 1;
    case VK_HOME:
        if (!ctrl)
            return 0;
        GoFirst(strip);
        return 1;
    case VK_END:
        if (!ctrl)
            return 0;
        GoLast(strip);
        return 1;
    case VK_LEFT:
        if (!ctrl)
            return 0;
        GoPrevious(strip);
        return 1;
    case VK_RIGHT:
        if (!ctrl)
            return 0;
        GoNext(strip);
        return 1;
    case VK_INSERT:
    case VK_ADD:
        KeyframeStrip_InsertAtCursor(strip);
        return 1;
    case VK_DELETE:
    case VK_SUBTRACT:
        KeyframeStrip_DeleteSelected(strip);
        return 1;
    case VK_NUMPAD4:
    case VK_NUMPAD6:
        // The digits come with Num Lock on. Nudge reads Ctrl by itself to choose between a pixel
        // and a frame.
        Nudge(strip, wParam == VK_NUMPAD4 ? -1 : 1);
        return 1;
    default:
        return 0;
    }
}

// ---- Row header ----

namespace {

// Resolves a click to a row button or a row switch. *changed becomes true just for a row switch,
// which tells ButtonDown that its hit code is out of date. Clicks outside the rows do nothing.
void ClickRowOrButton(tKEYFRAMESTRIP* strip, int x, int y, bool* changed)
{
    tKEYFRAMESOURCE* src = &strip->source;
    *changed = false;
    const int row = KeyframeStrip_RowAtY(strip, y);
    if (row < 0 || row >= KeyframeSource_GetRowCount(src))
        return;
    RECT button;
    const POINT pt = {x, y};
    if (KeyframeStrip_GetRowButtonRect(strip, row, &button) && PtInRect(&button, pt)) {
        const int kind = src->ops.GetRowButtonKind(src, row);
        if (kind == KFBUTTON_CHECK) {
            // Without a state callback the state is 0. Any state other than checked is switched to
            // checked.
            const int state = src->ops.GetRowButtonState ? src->ops.GetRowButtonState(src, row) : 0;
            KeyframeSource_BeginEdit(src, 0);
            KeyframeSource_SaveBeforeImage(src);
            if (src->ops.SetRowButtonState)
                src->ops.SetRowButtonState(src, row, state == KFSTATE_CHECKED ? KFSTATE_UNCHECKED : KFSTATE_CHECKED);
            KeyframeSource_EndEdit(src, 1);
            KeyframeStrip_InvalidateKeys(strip);
            return;
        }
        if (kind == KFBUTTON_PREPOST) {
            // This button acts on release, so here it is just remembered, with its rectangle;
            // HeaderMouse follows the pointer and makes the change. The check button above acts on
            // the press.
            strip->mode = KFMODE_BUTTON;
            strip->pressedRow = row;
            strip->pressedRect = button;
            strip->buttonShownPressed = true;
            KeyframeStrip_InvalidateKeys(strip);
            return;
        }
    }
    if (row != KeyframeStrip_CurrentRow(strip)) {
        // A source without its own row setter has its index written directly.
        if (src->ops.SetCurrentRow)
            src->ops.SetCurrentRow(src, row);
        else
            src->index = row;
        KeyframeStrip_ScrollRowIntoView(strip, row);
        // The index belonged to the row just left.
        strip->currentKey = -1;
        KeyframeStrip_InvalidateKeys(strip);
        *changed = true;
    }
}

} // namespace

// Runs the header's two gestures, dragging the splitter and pressing a row button, from press to
// release or cancel. Plain row clicks are finished on the press.
LRESULT KeyframeStrip_HeaderMouse(tTRACKVIEW* view, tTVPANE*, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tKEYFRAMESTRIP* strip = StripOf(view);
    tKEYFRAMESOURCE* src = &strip->source;
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (strip->mode != KFMODE_NONE)
            return 0;
        strip->anchorX = x;
        strip->anchorY = y;
        if (view->hitCode == 65537) {
            // The mode is shared with the key area and here means that the splitter is pressed but
            // has not yet moved past the threshold. The saved width is what a cancel returns to.
            strip->mode = KFMODE_DOWNONKEY;
            strip->splitterWidth = view->panes[TVP_TRACKLIST]->width - 6;
            strip->splitterSaved = strip->headerWidth;
            strip->splitterDownX = x;
        } else {
            bool changed = false;
            ClickRowOrButton(strip, x, y, &changed);
        }
        view->mouseMode = strip->mode;
        SetCapture(view->hwnd);
        return 0;
    case WM_MOUSEMOVE:
        if (GetCapture() != view->hwnd)
            return 0;
        if (strip->mode == KFMODE_DOWNONKEY) {
            if (abs(x - strip->anchorX) > view->dragThresholdX * ((wParam & MK_RBUTTON) ? 2 : 1))
                strip->mode = KFMODE_SPLITTER;
        }
        if (strip->mode == KFMODE_SPLITTER) {
            // The width is worked out from the press point each time, so small moves do not add up
            // errors. A pane 126 wide starts at 120, and 30 pixels to the right give 150.
            KeyframeStrip_SetHeaderWidth(strip, strip->splitterWidth + (x - strip->splitterDownX), 1);
        } else if (strip->mode == KFMODE_BUTTON) {
            const POINT pt = {x, y};
            // The button springs up when the pointer leaves it and goes down again on return. It
            // is repainted just when that changes.
            const bool inside = PtInRect(&strip->pressedRect, pt) != 0;
            if (inside != strip->buttonShownPressed) {
                strip->buttonShownPressed = inside;
                KeyframeStrip_InvalidateKeys(strip);
            }
        }
        return 0;
    case WM_LBUTTONUP: {
        // The mode is kept aside because it is reset before the capture is released, and the
        // branches below still need it.
        const int mode = strip->mode;
        strip->mode = KFMODE_NONE;
        view->mouseMode = 0;
        if (GetCapture() == view->hwnd)
            ReleaseCapture();
        // A release outside the button leaves buttonShownPressed false, which calls the press off.
        if (mode == KFMODE_BUTTON && strip->buttonShownPressed) {
            const int row = strip->pressedRow;
            const int state = src->ops.GetRowButtonState ? src->ops.GetRowButtonState(src, row) : 0;
            KeyframeSource_BeginEdit(src, KEYFRAME_EDIT_CHAINCHANGE);
            KeyframeSource_SaveBeforeImage(src);
            if (src->ops.SetRowButtonState) {
                CProjectLock lock(g_CurrentProject, 1);
                // Toggles between the two states; anything other than pre becomes pre.
                src->ops.SetRowButtonState(src, row, state == KFSTATE_PRE ? KFSTATE_POST : KFSTATE_PRE);
            }
            KeyframeSource_EndEdit(src, 1);
            KeyframeSource_NotifyChanged(src);
            // The change can alter the number of rows, so the stored total is read again before
            // the current row is scrolled into view.
            strip->rowTotal = KeyframeSource_GetRowCount(src);
            KeyframeStrip_ScrollRowIntoView(strip, KeyframeStrip_CurrentRow(strip));
        } else if (mode == KFMODE_SPLITTER) {
            KeyframeStrip_SetHeaderWidth(strip, strip->splitterWidth + (x - strip->splitterDownX), 0);
        }
        strip->buttonShownPressed = false;
        KeyframeStrip_InvalidateKeys(strip);
        return 0;
    }
    case WM_CANCELMODE:
        if (strip->mode == KFMODE_SPLITTER)
            KeyframeStrip_SetHeaderWidth(strip, strip->splitterSaved, 0);
        strip->mode = KFMODE_NONE;
        view->mouseMode = 0;
        strip->buttonShownPressed = false;
        if (GetCapture() == view->hwnd)
            ReleaseCapture();
        if (view->hwnd)
            UpdateWindow(view->hwnd);
        return 0;
    default:
        return 0;
    }
}

// ---- Owner callbacks of the view ----

namespace {

LRESULT OwnerCommand(tTRACKVIEW* view, WPARAM wParam, LPARAM)
{
    // The low word of wParam holds the command id, and the high word, which tells its origin, is
    // dropped.
    return KeyframeStrip_OnCommand(StripOf(view), LOWORD(wParam));
}

// The corner toolbar's tips.
LRESULT OwnerNotify(tTRACKVIEW*, WPARAM, LPARAM lParam)
{
    auto* tip = reinterpret_cast<NMTTDISPINFOW*>(lParam);
    // The notification header comes first in the structure, so its code can be read before the
    // full type is known to fit.
    if (tip && tip->hdr.code == TTN_GETDISPINFOW) {
        // The tooltip gets the pointer itself, so the text must outlive this call.
        if (const wchar_t* text = KeyframeStrip_CornerTip(static_cast<int>(tip->hdr.idFrom)))
            tip->lpszText = const_cast<wchar_t*>(text);
    }
    return 0;
}

LRESULT OwnerEdit(tTRACKVIEW* view, UINT msg, WPARAM wParam, LPARAM)
{
    tKEYFRAMESTRIP* strip = StripOf(view);
    // A running gesture is cancelled first. Otherwise a cut or paste would begin its edit inside
    // the one a live drag holds open.
    if (strip->mode != KFMODE_NONE)
        CancelMode(strip);
    switch (msg) {
    case WM_CUT: KeyframeStrip_Cut(strip); return 0;
    case WM_COPY: KeyframeStrip_Copy(strip); return 0;
    case WM_PASTE: KeyframeStrip_Paste(strip, view->cursor); return 0;
    case WM_CLEAR: KeyframeStrip_DeleteSelected(strip); return 0;
    case WM_UNDO:
    case 2025: {
        // Undo and redo belong to the whole application, so they are sent as commands to the root
        // owner of the strip's window. Without an owner window nothing happens.
        HWND frame = strip->ownerWindow ? GetAncestor(strip->ownerWindow, GA_ROOTOWNER) : nullptr;
        if (frame)
            SendMessageW(frame, WM_COMMAND, msg == WM_UNDO ? ID_EDIT_UNDO : ID_EDIT_REDO, 0);
        return 0;
    }
    // These messages all get the same answer: 1 if at least one keyframe is selected, otherwise 0.
    case 32513: case 32514: case 32516: case 32520:
        return KeyframeSource_CountSelected(&strip->source, nullptr) > 0 ? 1 : 0;
    case TVM_SELECTALL:
        // A nonzero wParam clears the selection; zero selects everything from 0 to the length.
        if (wParam)
            KeyframeStrip_SelectRange(&strip->source, 0, 1, -1, -1);
        else
            KeyframeStrip_SelectRange(&strip->source, 0, 0, 0, LengthOf(strip));
        KeyframeStrip_InvalidateKeys(strip);
        return 1;
    default:
        return 0;
    }
}

// Passes a cursor change on to the source and, where wanted, to the main view.
void OwnerCursorMoved(tTRACKVIEW* view, uint32_t flags)
{
    tKEYFRAMESTRIP* strip = StripOf(view);
    // Seeking and moving the main cursor can lead back to this strip's cursor, and the flag stops
    // that circle. It must be reset on the way out, or later cursor changes would be ignored.
    if ((view->state & TVS_SELDRAG) || strip->inCursorChange)
        return;
    strip->inCursorChange = true;
    tKEYFRAMESOURCE* src = &strip->source;
    const int follow = src->ops.SeekTo ? src->ops.SeekTo(src, view->cursor, (flags & 0x800) ? 1 : 0) : 0;
    // The main cursor follows when the source asked for it, the strip has the keyboard focus and
    // the main view is not following playback. The focus test keeps changes that came from
    // elsewhere from being sent back.
    if (follow && view->hwnd && GetFocus() == view->hwnd && g_MainTrackView
        && !TrackView_IsFollowingPlayback(g_MainTrackView)) {
        // The reverse of the sync command's sum: a strip time of 3000 with an origin of 5000 is
        // 8000 in the main view.
        TrackView_SetCursor(g_MainTrackView, view->cursor + KeyframeSource_GetOrigin(src), 1);
        TrackView_ShowCursor(g_MainTrackView, 0);
    }
    KeyframeStrip_InvalidateKeys(strip);
    strip->inCursorChange = false;
}

// The entries are matched by position, so the order must follow the declaration of
// tTVOWNERCALLBACKS. A null slot is a callback the strip does not provide.
const tTVOWNERCALLBACKS kOwner = {
    nullptr, OwnerCommand, nullptr, OwnerNotify, OwnerEdit, nullptr, nullptr, nullptr, nullptr, nullptr,
    OwnerCursorMoved, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

} // namespace

// One constant table serves all strips; it holds no state, and each callback finds its strip from
// the view it is given.
const tTVOWNERCALLBACKS* KeyframeStrip_OwnerCallbacks()
{
    return &kOwner;
}
