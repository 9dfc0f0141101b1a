// The edit cursor, the time selection with its history, the loop region, cursor movements, the
// selection drag, the playback display with its following, scrubbing and the transport wrappers.
#include "timeline/trackview.h"

#include <math.h>
#include <string.h>

#include "editing/main_timeline.h"
#include "editing/snap.h"
#include "timeline/time_boxes.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/project.h"
#include "notbuilt.h"
#include "timeline/timeline.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"

namespace {

// One scrub for the whole process.
struct tSCRUBSTATE {
    // Both hold GetTickCount values and are compared only by unsigned subtraction, which stays
    // right when the counter wraps.
    DWORD lastTick, lastSeekTick;
    // Updates in a row that brought no cursor movement. The third one ends the scrub.
    int   still;
    // Recent cursor places, oldest first. ScrubUpdate fills at most five of the slots.
    struct { DWORD tick; int64_t cursor; } samples[6];
    int   sampleCount;
    // Weight of the newest speed measurement against the current rate. At 0.5 both count the same.
    double smoothing = 0.5;
} s_Scrub;

int64_t Extent(const tTRACKVIEW* view)
{
    return TrackView_GetTimeExtent(view);
}

// The lower bound is tested first, so it wins if hi is below lo.
int64_t Clamp(int64_t t, int64_t lo, int64_t hi)
{
    return t < lo ? lo : t > hi ? hi : t;
}

// Adds without signed overflow, which would be undefined. Two values can only overflow when they
// share a sign, so the sign of b alone tells which limit to return.
int64_t AddSat(int64_t a, int64_t b)
{
    int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

// Playback moves the view only in this state. Once TVS_USERSCROLLED is set the transport may go on
// playing while the cursor and the view are left to the user.
bool Following(const tTRACKVIEW* view)
{
    return (view->state & TVS_PLAYING) && !(view->state & TVS_USERSCROLLED);
}

// Without a mainExt there is nowhere to keep a rate: this reports 1.0 and SetPlayRate does
// nothing, so a rate that was set does not necessarily read back.
double PlayRate(const tTRACKVIEW* view)
{
    return view->mainExt ? view->mainExt->shuttleRate : 1.0;
}

void SetPlayRate(tTRACKVIEW* view, double rate)
{
    if (view->mainExt)
        view->mainExt->shuttleRate = rate;
}

// Looks through the filled slots in storage order, which is not the order of age once the ring has
// wrapped.
bool InHistory(const tTVSELHISTORY& h, int64_t cursor, int64_t length)
{
    for (int i = 0; i < h.count; ++i)
        if (h.entries[i].cursor == cursor && h.entries[i].length == length)
            return true;
    return false;
}

// Stores a selection in a ring of five. Empty selections and pairs already present are dropped,
// and a duplicate does not move to a newer place. After a store in slot 4 next returns to 0, so a
// sixth selection overwrites the oldest. movePosition is false while the history is being walked,
// so that the walk keeps its place.
void PushHistory(tTRACKVIEW* view, int64_t cursor, int64_t length, bool movePosition)
{
    tTVSELHISTORY& h = view->selectionHistory;
    if (length == 0 || InHistory(h, cursor, length))
        return;
    h.count = h.count + 1 < 5 ? h.count + 1 : 5;
    h.entries[h.next] = {cursor, length};
    if (movePosition)
        h.position = h.next;
    h.next = (h.next + 1) % 5;
}

// Invalidates a vertical strip, one pixel wider on both sides, from the top of the track area down
// to the bus rows where a main view shows them. An empty span is ignored, so callers need not test
// for it.
void InvalidateColumns(tTRACKVIEW* view, int left, int right)
{
    if (!view->hwnd || right <= left)
        return;
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    int bottom = area->rect.bottom;
    if (view->mainExt) {
        const tTVPANE* bus = view->panes[TVP_BUSROWS];
        if (bus && bus->height > 0 && bus->rect.bottom > bottom)
            bottom = bus->rect.bottom;
    }
    RECT r = {left - 1, area->rect.top, right + 1, bottom};
    InvalidateRect(view->hwnd, &r, FALSE);
}

// Repaints only what differs between the old and the new selection. If one edge stays, that is the
// strip the other edge passed over: from 100..200 to 100..250 only 200..250 is invalidated. If
// both edges moved, it is the whole span covering both. A bare cursor counts as one pixel wide, so
// that its line is repainted too.
void InvalidateSelectionChange(tTRACKVIEW* view, int oldLeft, int oldWidth, int64_t cursor, int64_t length)
{
    int newLeft, newRight;
    TrackView_SelectionPixels(view, cursor, length, &newLeft, &newRight);
    const int oldRight = oldLeft + (oldWidth > 1 ? oldWidth : 1);
    if (newRight <= newLeft)
        newRight = newLeft + 1;
    if (oldLeft == newLeft)
        InvalidateColumns(view, oldRight < newRight ? oldRight : newRight, oldRight < newRight ? newRight : oldRight);
    else if (oldRight == newRight)
        InvalidateColumns(view, oldLeft < newLeft ? oldLeft : newLeft, oldLeft < newLeft ? newLeft : oldLeft);
    else
        InvalidateColumns(view, oldLeft < newLeft ? oldLeft : newLeft, oldRight > newRight ? oldRight : newRight);
    // Keep the cached pixels in step so that the next change invalidates from here.
    view->selPixelLeft = newLeft;
    // A bare cursor is cached with width 0. The next call widens it to one pixel again when it
    // works out the old right edge.
    view->selPixelWidth = length == 0 ? 0 : newRight - newLeft;
}

void InvalidateTimeBoxes(tTRACKVIEW* view)
{
    TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_RULER | TVPART_TIMEBOXES);
    if (view == g_MainTrackView)
        WindowHook_TimeChanged();
}

// Steers the play rate so that playback chases the cursor, and is reached from
// TrackView_SetSelectionEx while playing. direction is the sign of the cursor's last movement.
// Zero means it stood still, and three such calls in a row stop the transport and the scrub timer.
void ScrubUpdate(tTRACKVIEW* view, int direction)
{
    const double r0 = PlayRate(view);
    const double s = r0 < 0 ? -1 : r0 > 0 ? 1 : 0;
    // Positive when the cursor is ahead of playback. Times are in units of 100 ns, so one
    // millisecond is 10000 of them.
    const int64_t delta = view->cursor - view->playPosition;
    const DWORD now = GetTickCount();
    const DWORD elapsed = now - s_Scrub.lastTick;
    s_Scrub.lastTick = now;
    if (direction == 0) {
        if (++s_Scrub.still > 2) {
            if (view->hwnd)
                KillTimer(view->hwnd, TVTIMER_SCRUB);
            TrackView_StopTransport(view, 0);
            view->state &= ~TVS_SCRUBBING;
            return;
        }
    } else {
        s_Scrub.still = 0;
    }
    double rate = r0;
    if (g_Prefs.pauseScrub0Off1Dig2Analog == 1) {
        // A change of direction takes effect at once, without smoothing, so the sound does not run
        // on the wrong way.
        if (direction != 0 && direction != s) {
            rate = direction;
        } else if (elapsed > 0) {
            const double raw = (double)delta / ((double)elapsed * 10000.0);
            // Blends the measured speed with the current rate and rounds, so this mode plays at
            // -1, 0 or 1 only. With r0 1, delta -600000 and 50 ms elapsed, raw is -1.2 and
            // floor(-0.6 + 0.5 + 0.5) gives 0: playback that has run past the cursor holds still.
            rate = floor(s_Scrub.smoothing * raw + (1 - s_Scrub.smoothing) * r0 + 0.5);
            rate = rate < -1 ? -1 : rate > 1 ? 1 : rate;
        }
        const int64_t magnitude = delta < 0 ? -delta : delta;
        // At a rate of at most 1 a gap of more than half a second would take too long to close, so
        // playback seeks to the cursor instead, with more than 200 ms between two seeks.
        if (magnitude > 5000000 && now - s_Scrub.lastSeekTick > 200) {
            if (view->transport && view->transport->seek)
                view->transport->seek(view, view->cursor);
            s_Scrub.lastSeekTick = now;
        }
    } else if (g_Prefs.pauseScrub0Off1Dig2Analog == 2 && direction != 0) {
        // Keeps a sliding window of five samples: once it is full the oldest drops out and the
        // rest move down, so the newest is at sampleCount - 1.
        if (s_Scrub.sampleCount < 5)
            ++s_Scrub.sampleCount;
        else
            memmove(&s_Scrub.samples[0], &s_Scrub.samples[1], sizeof(s_Scrub.samples[0]) * 4);
        s_Scrub.samples[s_Scrub.sampleCount - 1] = {now, view->cursor};
        const auto& oldest = s_Scrub.samples[0];
        const auto& newest = s_Scrub.samples[s_Scrub.sampleCount - 1];
        // With a single sample, or several within one tick, the time difference is zero and no
        // speed can be computed. The rate then stays as it is.
        if (newest.tick != oldest.tick) {
            // Averages the current rate with the cursor's speed over the window, plus a correction
            // for the remaining gap. With r0 1, a movement of 2000000 in 100 ms (speed 2) and a
            // gap of 1000000 (0.2) the result is (1 + 2 + 0.2) * 0.5 = 1.6.
            rate = (r0 + (double)(newest.cursor - oldest.cursor) / ((double)(newest.tick - oldest.tick) * 10000.0)
                    + (double)delta * 2e-7) * 0.5;
            rate = rate < -4 ? -4 : rate > 4 ? 4 : rate;
        }
    }
    SetPlayRate(view, rate);
}

// Starts playback for a scrub from standstill. TVS_SCRUBBING is set before the play hook runs, so
// the hook can already see that this is a scrub. The 50 ms timer started here is killed by
// ScrubUpdate when the cursor has come to rest.
void ScrubStart(tTRACKVIEW* view, int direction)
{
    view->state |= TVS_SCRUBBING;
    TrackView_PlayTransport(view, 0);
    if (direction == -1)
        SetPlayRate(view, -1.0);
    s_Scrub.still = 0;
    s_Scrub.samples[0] = {GetTickCount(), view->cursor};
    s_Scrub.sampleCount = 0;
    s_Scrub.lastTick = GetTickCount();
    if (view->hwnd)
        SetTimer(view->hwnd, TVTIMER_SCRUB, 50, nullptr);
}

// Rounds a time down to the start of its frame. At 25 frames a second 1000000 is frame 2.5, cut to
// 2, which gives 800000. The small addend keeps a time that lies exactly on a frame from slipping
// to the one before through floating-point error. The rate must not be zero.
int64_t QuantizeWithRate(int64_t t, double rate)
{
    return (int64_t)llround(trunc((double)t * 1e-7 * rate + 0.00001) / rate * 1e7);
}

// The line is drawn by inverting pixels, so a second call at the same x removes it. Callers must
// keep the x they drew at in playLineX and erase there before they draw elsewhere or scroll.
void EraseOrDrawPlayLine(tTRACKVIEW* view, int x)
{
    if (!view->hwnd)
        return;
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    if (x < area->rect.left || x >= area->rect.right)
        return;
    HDC dc = GetDC(view->hwnd);
    if (dc) {
        TrackView_InvertPlayLine(view, dc, x);
        ReleaseDC(view->hwnd, dc);
    }
}

} // namespace

// ---- Queries ----

int64_t TrackView_GetCursor(const tTRACKVIEW* view)
{
    return view ? view->cursor : 0;
}

// The play position is cut to whole frames here, the cursor is returned as it stands. After the
// user has scrolled away the cursor counts again, even though playback goes on.
int64_t TrackView_GetCursorOrPlayPosition(const tTRACKVIEW* view)
{
    if (!view)
        return 0;
    return Following(view) ? TrackView_QuantizeToFrames(view, view->playPosition) : view->cursor;
}

// Unlike TrackView_GetCursorOrPlayPosition this gives the play position whenever the view is
// playing, also after the user scrolled away, and does not cut it to frames.
int64_t TrackView_GetPosition(tTRACKVIEW* view, wchar_t* text)
{
    if (!view)
        return 0;
    const int64_t t = (view->state & TVS_PLAYING) ? view->playPosition : view->cursor;
    if (text) {
        // Leaves an empty string if no owner callback supplies the text.
        text[0] = 0;
        if (view->ownerCallbacks && view->ownerCallbacks->timeToText)
            view->ownerCallbacks->timeToText(view, t, text);
    }
    return t;
}

// Returns the raw pair. The length is negative when the cursor sits at the late end of the
// selection; use TrackView_GetSelectionRange for an ordered range.
void TrackView_GetSelection(tTRACKVIEW* view, int64_t* cursor, int64_t* length)
{
    if (cursor)
        *cursor = view ? view->cursor : 0;
    if (length)
        *length = view ? view->selectionLength : 0;
}

// Turns the signed selection into a start and a length that are both at least 0. Cursor 100 with
// length -150 first becomes -50 with 150, then the part before zero is cut off, leaving 0 with
// 100.
void TrackView_GetSelectionRange(const tTRACKVIEW* view, int64_t* start, int64_t* length)
{
    int64_t s = view ? view->cursor : 0, l = view ? view->selectionLength : 0;
    if (l < 0) {
        s += l;
        l = -l;
    }
    if (s < 0) {
        l += s;
        s = 0;
    }
    if (l < 0)
        l = 0;
    if (start)
        *start = s;
    if (length)
        *length = l;
}

// True for the whole of playback, also when the user has scrolled away and the view no longer
// moves along. The internal Following test is the stricter one.
bool TrackView_IsFollowingPlayback(const tTRACKVIEW* view)
{
    return view && (view->state & TVS_PLAYING);
}

bool TrackView_IsLoopOn(tTRACKVIEW* view)
{
    return view && (view->state & TVS_LOOP);
}

// ---- The setter ----

void TrackView_SetSelectionEx(tTRACKVIEW* view, int64_t cursor, int64_t length, uint32_t flags)
{
    // The preference decides about the loop region, whatever the caller passed: TVSEL_LOOP is
    // forced on or off here.
    const int follows = (int)g_Prefs.selectionMode;
    if (follows)
        flags |= TVSEL_LOOP;
    else
        flags &= ~TVSEL_LOOP;
    // With scrubbing switched off, or in a main view that shows no rate, a scrub request becomes
    // an ordinary cursor move.
    if (g_Prefs.pauseScrub0Off1Dig2Analog == 0 || (view->mainExt && (view->mainExt->flags & TVX_NORATEDISPLAY)))
        flags &= ~TVSEL_SCRUB;

    const int64_t extent = Extent(view);
    // Extending keeps the far end where it is and moves only the cursor; the length passed in is
    // ignored. With cursor 100 and length 50, extending to 120 keeps the end at 150 and gives
    // length 30.
    if (flags & TVSEL_EXTEND) {
        const int64_t farEnd = Clamp(AddSat(view->cursor, view->selectionLength), 0, extent);
        cursor = Clamp(cursor, 0, extent);
        length = farEnd - cursor;
    }
    // Brings both ends into 0..extent. The end is measured from the cursor after clamping, so a
    // caller that needs its far end to stay put must clamp the cursor itself before computing the
    // length.
    auto clampPair = [&] {
        cursor = Clamp(cursor, 0, extent);
        const int64_t end = Clamp(AddSat(cursor, length), 0, extent);
        length = end - cursor;
    };
    clampPair();
    // The owner may change both values through the pointers, so they are clamped once more
    // afterwards.
    if (view->ownerCallbacks && view->ownerCallbacks->selectionFilter) {
        view->ownerCallbacks->selectionFilter(view, &cursor, &length);
        clampPair();
    }

    const int64_t oldCursor = view->cursor, oldLength = view->selectionLength;
    const bool changed = cursor != oldCursor || length != oldLength;
    const bool playing = (view->state & TVS_PLAYING) != 0;
    // An unchanged selection ends here only when stopped. While playing the call must go on,
    // because a jump still has to seek and a scrub counts calls without movement. During a drag
    // the owner is not told again about an unchanged cursor.
    if (!changed && !playing) {
        if (!(view->state & TVS_SELDRAG) && view->ownerCallbacks && view->ownerCallbacks->cursorMoved)
            view->ownerCallbacks->cursorMoved(view, flags);
        return;
    }
    const int direction = cursor > oldCursor ? 1 : cursor < oldCursor ? -1 : 0;
    // The caret is hidden before the cursor gets its new value and brought back near the end, and
    // only if it was this call that hid it.
    bool caretHidden = false;
    if (view->hwnd && GetFocus() == view->hwnd
        && (view->focusPane == TVP_TRACKAREA || view->focusPane == TVP_BUSROWS))
        caretHidden = TrackView_HideCaret(view) != 0;

    // The history receives the selection being left, not the new one. On an ordinary change flag
    // is set to 1, meaning that no walk through the history is under way. The first step of a walk
    // stores the current selection without moving the position and clears the flag, so later steps
    // store nothing.
    if (!(flags & TVSEL_NOHISTORY)) {
        tTVSELHISTORY& h = view->selectionHistory;
        if (flags & TVSEL_CONTINUING) {
            if (h.flag)
                PushHistory(view, oldCursor, oldLength, false);
            h.flag = 0;
        } else {
            h.flag = 1;
            PushHistory(view, oldCursor, oldLength, true);
        }
    }

    const int oldPixelLeft = view->selPixelLeft, oldPixelWidth = view->selPixelWidth;
    view->cursor = cursor;
    view->selectionLength = length;
    // Runs after both fields are stored, so an owner that reads the selection back sees the new
    // one.
    if (changed && view->ownerCallbacks && view->ownerCallbacks->cursorMoved)
        view->ownerCallbacks->cursorMoved(view, flags);

    // An empty selection leaves the loop region alone, except in mode 2, where the region follows
    // the bare cursor as well.
    if ((flags & TVSEL_LOOP) && (length != 0 || follows == 2))
        TrackView_SetLoopRegionEx(view, cursor, length, oldLength == 0 && follows == 1 ? 1 : 0);

    if (playing) {
        // A jump sends playback to the new cursor and lets the view follow again, unless the
        // caller asked to respect a view the user has scrolled.
        if (flags & TVSEL_JUMP) {
            if (!((flags & TVSEL_NOJUMPIFSCROLLED) && (view->state & TVS_USERSCROLLED))) {
                view->state &= ~TVS_USERSCROLLED;
                view->state |= TVS_FIRSTPAGE;
                if (view->transport && view->transport->seek)
                    view->transport->seek(view, cursor);
            }
        } else if (flags & TVSEL_SCRUB) {
            ScrubUpdate(view, direction);
        } else if (!(flags & TVSEL_KEEPFOLLOW)) {
            // A plain cursor move during playback detaches the view from the play position, so the
            // user can work elsewhere while it plays on. The transport gets -1 in place of a
            // target time.
            view->state |= TVS_USERSCROLLED;
            if (view->transport && view->transport->seek)
                view->transport->seek(view, -1);
        }
    } else if (flags & TVSEL_SCRUB) {
        ScrubStart(view, direction);
    }

    if (caretHidden && !Following(view))
        TrackView_UpdateCaret(view);

    if (changed) {
        // Needs the pixels cached before this change, because it replaces the cached values
        // itself.
        InvalidateSelectionChange(view, oldPixelLeft, oldPixelWidth, cursor, length);
        TrackView_MarkChanged(view);
        InvalidateTimeBoxes(view);
        App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    } else {
        TrackView_InvalidateParts(view, TVPART_BUSROWS | TVPART_TIMEBOXES);
    }
    if (view->mainExt && view->project)
        Project_OrChanges(view->project, 0x20000000);
}

// Snaps only if the caller allows it and the preference is on. The length of 0 clears the
// selection, unless TVSEL_EXTEND makes the setter compute a new one.
void TrackView_PlaceCursor(tTRACKVIEW* view, int64_t time, uint32_t flags)
{
    if ((flags & TVSEL_SNAPGRID) && g_Prefs.snapCursorToGrid)
        time = TrackView_GridNearestWithin(view, time);
    TrackView_SetSelectionEx(view, time, 0, flags);
}

NKRESULT TrackView_SetCursor(tTRACKVIEW* view, int64_t time, int flags)
{
    if (!view)
        return NK_S_FALSE;
    TrackView_PlaceCursor(view, time, (uint32_t)flags);
    return NK_S_OK;
}

void TrackView_SetSelection(tTRACKVIEW* view, int64_t cursor, int64_t length)
{
    TrackView_SetSelectionEx(view, cursor, length, TVSEL_JUMP | TVSEL_LOOP);
}

// Selects the same range as TrackView_SetSelection but leaves the cursor at its end: start 100
// with length 50 becomes cursor 150 with length -50.
void TrackView_SetSelectionFromEnd(tTRACKVIEW* view, int64_t start, int64_t length)
{
    if (length != 0) {
        start += length;
        length = -length;
    }
    TrackView_SetSelectionEx(view, start, length, TVSEL_JUMP | TVSEL_LOOP);
}

// Moves the cursor to the other end without changing the range: 100 with length 50 becomes 150
// with length -50. A bare cursor has no other end.
void TrackView_SwapSelectionEnds(tTRACKVIEW* view)
{
    if (view->selectionLength == 0)
        return;
    TrackView_SetSelectionEx(view, view->cursor + view->selectionLength, -view->selectionLength, TVSEL_JUMP);
    TrackView_ScrollToCursor(view, 15);
}

// Stores the region with a length of at least 0, turning a backward selection round. An identical
// region returns early, so the owner hears only of real changes. Nothing is clamped here, so
// direct callers must pass times within the extent.
void TrackView_SetLoopRegionEx(tTRACKVIEW* view, int64_t start, int64_t length, int withTrackArea)
{
    if (length < 0) {
        start += length;
        length = -length;
    }
    if (start == view->loopStart && length == view->loopLength)
        return;
    view->loopStart = start;
    view->loopLength = length;
    if (view->ownerCallbacks && view->ownerCallbacks->selectionChanged)
        view->ownerCallbacks->selectionChanged(view, 0);
    TrackView_InvalidateParts(view,
                              withTrackArea
                                  ? TVPART_MARKERBARS | TVPART_RULER
                                  : TVPART_NOTRACKAREA | TVPART_MARKERBARS | TVPART_RULER);
}

void TrackView_SetLoopRegion(tTRACKVIEW* view, int64_t start, int64_t length)
{
    TrackView_SetLoopRegionEx(view, start, length, 1);
}

NKRESULT TrackView_ToggleLoop(tTRACKVIEW* view)
{
    if (!view)
        return NK_S_FALSE;
    view->state ^= TVS_LOOP;
    // The second argument tells the owner what happened: 1 for the loop switch, 0 for a moved
    // region.
    if (view->ownerCallbacks && view->ownerCallbacks->selectionChanged)
        view->ownerCallbacks->selectionChanged(view, 1);
    TrackView_InvalidateParts(view, TVPART_ALL);
    ExtCtl_Notify(2, 0, 0, nullptr, nullptr);
    return NK_S_OK;
}

// ---- Cursor movements ----

void TrackView_StepCursor(tTRACKVIEW* view, int n, int extend, int frames)
{
    if (n == 0)
        return;
    // While the view follows playback and scrubbing is off, a step becomes a jog request to the
    // transport, of which only the direction is passed. TVS_JOGPENDING holds back repeated
    // requests until playback begins anew or ends.
    if (Following(view) && g_Prefs.pauseScrub0Off1Dig2Analog == 0) {
        if (!(view->state & TVS_JOGPENDING)) {
            view->state |= TVS_JOGPENDING;
            if (view->transport && view->transport->jog)
                view->transport->jog(view, n > 0 ? 1 : 0);
        }
        return;
    }
    int64_t base = view->cursor;
    // One step is the time one pixel covers. For frame steps it starts at 0, which the code below
    // raises to a single frame.
    int64_t step = frames ? 0 : (int64_t)(view->visibleSpan / (view->timeWidth > 0 ? view->timeWidth : 1));
    const double rate = view->timeFormat.dFrameRate;
    // Moves in whole frames from the frame the cursor is in. At 25 frames a second a pixel worth
    // 1000000 covers 2.5 frames, so f is 2 and the step 800000.
    if ((frames || g_Prefs.quantizeToFrames) && rate > 0) {
        base = QuantizeWithRate(base, rate);
        int64_t f = (int64_t)trunc((double)step * 1e-7 * rate + 0.00001);
        if (f < 1)
            f = 1;
        step = (int64_t)llround((double)f / rate * 1e7);
    }
    // Zoomed in far enough a pixel covers less than one time unit, and the cursor would not move
    // at all.
    if (step < 1)
        step = 1;
    int64_t target;
    // A huge count saturates in its own direction, and the clamp then takes it to the start or the
    // end.
    if (__builtin_mul_overflow((int64_t)n, step, &target))
        target = n > 0 ? INT64_MAX : INT64_MIN;
    target = Clamp(AddSat(base, target), 0, Extent(view));
    TrackView_SetSelectionEx(view, target, 0, TVSEL_SCRUB | (extend ? TVSEL_EXTEND : 0));
    TrackView_ScrollToCursor(view, 15);
}

void TrackView_NudgeOrShuttle(tTRACKVIEW* view, int amount, int reverse, int ctrl, int alt, int shift, int frames)
{
    (void)ctrl;
    (void)alt;
    // Stopped or scrubbing, the keys move the cursor. During normal playback they change the rate
    // instead, and amount, shift and frames have no effect.
    if (!(view->state & TVS_PLAYING) || (view->state & TVS_SCRUBBING)) {
        TrackView_StepCursor(view, reverse ? -amount : amount, shift, frames);
        return;
    }
    if (!view->mainExt || (view->mainExt->flags & TVX_NORATEDISPLAY))
        return;
    // While playing: a quarter faster or slower, within the jog limit.
    const double limit = 4.0;
    // Rounds to the nearest quarter after the step, so an uneven rate falls into line: 1.1 + 0.25
    // = 1.35 becomes 1.25. Going on downwards leads through 0 into reverse.
    double rate = floor((PlayRate(view) + (reverse ? -0.25 : 0.25)) * 4.0 + 0.5) / 4.0;
    rate = rate > limit ? limit : rate < -limit ? -limit : rate;
    view->state |= TVS_PLAYAUX;
    SetPlayRate(view, rate);
    TrackList_SetRateDisplay(view, rate);
}

NKRESULT TrackView_NudgeCursor(tTRACKVIEW* view, int amount, int extend, int jump)
{
    if (!view)
        return NK_S_FALSE;
    int64_t base = view->cursor;
    // Asks the transport for its present position if it can tell, because playPosition is only as
    // fresh as the last display update.
    if (Following(view))
        base = view->transport && view->transport->position ? view->transport->position(view) : view->playPosition;
    int64_t target;
    if (view->gridSpacing <= 1.0) {
        // Without a usable grid, amount counts thousandths of the visible span: 10 in a view of 60
        // seconds moves 0.6 seconds.
        target = AddSat(base, (int64_t)trunc((double)view->visibleSpan * amount * 0.001));
    } else {
        const int w = view->timeWidth > 0 ? view->timeWidth : 1;
        // With a grid, a tenth of amount is first skipped in pixels, then the next grid line in
        // that direction is taken. The division is in integers, so amounts from -9 to 9 skip
        // nothing.
        const int64_t e = (int64_t)floor((double)view->visibleSpan * (double)(amount / 10) / w + 0.5);
        target = amount < 0 ? TrackView_GridPrevious(view, AddSat(base, e)) : TrackView_GridNext(view, AddSat(base, e));
    }
    TrackView_SetSelectionEx(view, target, 0, (extend ? TVSEL_EXTEND : 0) | (jump ? TVSEL_JUMP : 0));
    TrackView_ScrollToCursor(view, 15);
    return NK_S_OK;
}

// Picks the first edge that applies: the project's, the selection's, the loop region's, then the
// visible range's.
void TrackView_CursorToEdge(tTRACKVIEW* view, int direction, int extend, int toProjectEdge)
{
    int64_t target, length = 0;
    if (toProjectEdge) {
        target = direction < 0 ? 0 : view->project ? Project_GetLength(view->project) : Extent(view);
    } else if (view->selectionLength != 0) {
        const int64_t lo = view->selectionLength < 0 ? view->cursor + view->selectionLength : view->cursor;
        const int64_t hi = view->selectionLength < 0 ? view->cursor : view->cursor + view->selectionLength;
        target = direction < 0 ? lo : hi;
        // Going to the opposite end reverses the length so that the range stays selected: cursor
        // 100 with length 50 going right becomes 150 with -50. If the cursor is already at that
        // end, the selection is kept as it is.
        if (target != view->cursor) {
            length = -view->selectionLength;
        } else {
            length = view->selectionLength;
        }
    } else if ((view->state & TVS_LOOP) && view->loopLength > 0) {
        target = direction < 0 ? view->loopStart : view->loopStart + view->loopLength;
    } else {
        // One unit less than the span, so that the target still lies inside the visible range.
        target = direction < 0 ? view->leftTime : view->leftTime + view->visibleSpan - 1;
    }
    TrackView_SetSelectionEx(view, target, length, TVSEL_JUMP | (extend ? TVSEL_EXTEND : 0));
    TrackView_ScrollToCursor(view, 15);
}

// ---- Selection drag ----

void TrackView_AnchorSelectionDrag(tTRACKVIEW* view, int edgeMode, int x, int y, int part)
{
    if (edgeMode)
        view->state |= TVS_EDGESELECT;
    else
        view->state &= ~TVS_EDGESELECT;
    view->state |= TVS_SELDRAG;
    int64_t cursor, length;
    if (edgeMode) {
        // Edge mode selects the stretch between the neighbouring markers around the point. Where
        // no marker is found, the start of the timeline or its extent takes its place.
        const int64_t t = TrackView_XToTime(view, x);
        view->dragState.dragAnchor = t;
        bool found;
        int64_t before = TrackView_NextMarkerListTime(view, t + 1, -1, &found);
        if (!found)
            before = 0;
        int64_t after = TrackView_NextMarkerListTime(view, t, 1, &found);
        if (!found)
            after = Extent(view);
        cursor = before;
        length = after - before;
    } else if (part == 253 || part == 254) {
        // Takes hold of one end of the existing selection. Part 253 puts the cursor at the low end
        // and anchors the high one, part 254 does the reverse. For 100..150, part 254 gives anchor
        // 100, cursor 150 and length -50.
        const int64_t lo = view->selectionLength < 0 ? view->cursor + view->selectionLength : view->cursor;
        const int64_t hi = view->selectionLength < 0 ? view->cursor : view->cursor + view->selectionLength;
        const int64_t len = hi - lo;
        if (part == 253) {
            view->dragState.dragAnchor = hi;
            cursor = lo;
            length = len;
        } else {
            view->dragState.dragAnchor = lo;
            cursor = hi;
            length = -len;
        }
    } else {
        POINT pt = {x, y};
        const int64_t t = TrackView_SnapTimeToMarkersGrid(view, &pt, TrackView_XToTime(view, x));
        view->dragState.dragAnchor = t;
        cursor = t;
        length = 0;
    }
    // Must be saved before the setter below, which may move the loop region.
    // TrackView_CancelSelectionDrag puts it back.
    view->savedLoopStart = view->loopStart;
    view->savedLoopLength = view->loopLength;
    // Without TVSEL_NOHISTORY, so the selection from before the drag enters the history. The steps
    // of the drag itself do not.
    TrackView_SetSelectionEx(view, cursor, length, TVSEL_LOOP);
}

// Puts the cursor at the moving end and lets the length reach back to the anchor: anchor 100
// dragged to 180 gives cursor 180 and length -80. Only the final call lets playback jump.
void TrackView_DragSelectTo(tTRACKVIEW* view, int x, int y, int final)
{
    const int64_t anchor = view->dragState.dragAnchor;
    int64_t t = TrackView_XToTime(view, x);
    int64_t from, to;
    if (view->state & TVS_EDGESELECT) {
        bool found;
        // Dragging forwards selects from the marker before the anchor to the one after the
        // pointer; backwards both searches turn round, so the stretch holding the anchor stays
        // included.
        if (t >= anchor) {
            from = TrackView_NextMarkerListTime(view, anchor + 1, -1, &found);
            if (!found)
                from = 0;
            to = TrackView_NextMarkerListTime(view, t - 1, 1, &found);
            if (!found)
                to = Extent(view);
        } else {
            from = TrackView_NextMarkerListTime(view, anchor - 1, 1, &found);
            if (!found)
                from = Extent(view);
            to = TrackView_NextMarkerListTime(view, t + 1, -1, &found);
            if (!found)
                to = 0;
        }
    } else {
        // Holding Shift turns the snapping off for as long as it is down.
        if (!(GetKeyState(VK_SHIFT) & 0x8000)) {
            POINT pt = {x, y};
            t = TrackView_SnapTimeToMarkersGrid(view, &pt, t);
        }
        from = anchor;
        // Clamped before the length is taken. With anchor 100 and a pointer at -20 the length
        // would be 120, and the setter would measure that from 0 and shift the anchored end to
        // 120.
        to = Clamp(t, 0, Extent(view));
    }
    TrackView_SetSelectionEx(view, to, from - to, TVSEL_LOOP | TVSEL_NOHISTORY | (final ? TVSEL_JUMP : 0));
}

// TVS_SELDRAG goes first, so the owner is told of the final position even if it did not change.
// TVS_EDGESELECT must stay until TrackView_DragSelectTo has read it.
void TrackView_FinishSelectionDrag(tTRACKVIEW* view, int x, int y)
{
    view->state &= ~TVS_SELDRAG;
    TrackView_DragSelectTo(view, x, y, 1);
    view->state &= ~TVS_EDGESELECT;
}

// Collapses the selection to the cursor and does not bring back the earlier one. In mode 1 an
// empty selection leaves the loop region alone, so the region the drag had moved is restored by
// hand.
void TrackView_CancelSelectionDrag(tTRACKVIEW* view)
{
    view->state &= ~(TVS_SELDRAG | TVS_EDGESELECT);
    TrackView_SetSelectionEx(view, view->cursor, 0, TVSEL_JUMP | TVSEL_LOOP);
    if (g_Prefs.selectionMode == 1)
        TrackView_SetLoopRegionEx(view, view->savedLoopStart, view->savedLoopLength, 1);
}

// ---- History ----

void TrackView_PreviousSelection(tTRACKVIEW* view)
{
    tTVSELHISTORY& h = view->selectionHistory;
    if (h.count == 0)
        return;
    int i, m;
    // Starts a walk. The setter is about to store the current selection, so m already counts that
    // slot. With three entries, position 2 and next 3, m is 4; i first becomes 3, which is not
    // filled yet, and steps back to 2, the newest entry. position is then 1 for the next call.
    if (h.flag) {
        m = h.count + 1 < 5 ? h.count + 1 : 5;
        i = (h.position + 1) % m;
        if (h.count < 5 && i == h.count)
            i = i - 1;
        else if (i == h.next)
            i = (i + m - 1) % m;
    } else {
        // Continues a walk from the remembered place. Stepping back from slot 0 wraps to the last
        // filled slot, so repeated calls go round in a circle.
        i = h.position;
        m = h.count;
    }
    h.position = (i + m - 1) % m;
    if (h.entries[i].length != 0)
        TrackView_SetSelectionEx(view, h.entries[i].cursor, h.entries[i].length,
                                 TVSEL_JUMP | TVSEL_LOOP | TVSEL_CONTINUING);
}

// The old entries stay in the array but are out of reach, because lookups go by count.
void TrackView_ClearSelectionHistory(tTRACKVIEW* view)
{
    tTVSELHISTORY& h = view->selectionHistory;
    h.count = 0;
    h.position = 0;
    h.flag = 0;
    h.next = 0;
}

// ---- Playback display ----

void TrackView_BeginPlayback(tTRACKVIEW* view, int64_t start)
{
    TrackView_HideCaret(view);
    // The cursor and the left edge are remembered so that TrackView_EndPlayback can return the
    // view to where it was.
    view->playPosition = view->cursor;
    view->playStartCursor = view->cursor;
    view->playStartLeft = view->leftTime;
    view->state |= TVS_PLAYING | TVS_RESTORESCROLL | TVS_FIRSTPAGE;
    view->state &= ~(TVS_JOGPENDING | TVS_USERSCROLLED);
    view->smoothScrollOffset = 0;
    if (view->transport && view->transport->displayChanged)
        view->transport->displayChanged(view, 1);
    // Puts the start at the left edge if it is out of sight. A negative start leaves the view
    // where it is.
    if (start >= 0 && (start < view->leftTime || start > view->leftTime + view->visibleSpan))
        TrackView_SetVisibleRange(view, start, view->visibleSpan, TVR_SYSTEM | TVR_CARETONLY);
}

void TrackView_SetPlayPosition(tTRACKVIEW* view, int64_t position)
{
    if (!view || position == view->playPosition)
        return;
    view->playPosition = position;
    // No line is shown when stopped. -32767 marks that none is drawn, so nothing gets erased
    // later.
    if (!(view->state & TVS_PLAYING)) {
        view->playLineX = -32767;
        return;
    }
    if (!(view->state & TVS_USERSCROLLED))
        TrackView_DrawTimeBoxes(view, nullptr);
    int x = TrackView_TimeToX(view, position);
    // Many updates fall on the same pixel and need no drawing beyond the time boxes.
    if (x == view->playLineX)
        return;
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    const int left = area->rect.left, right = area->rect.right;
    const int W = area->rect.right - area->rect.left;
    // The part of the pane's width that timeWidth does not cover. It serves as the margin when the
    // view turns a page.
    const int M = W - view->timeWidth;
    bool scroll = false;
    if (g_Prefs.followPlayback && !(view->state & TVS_USERSCROLLED)) {
        if (!(view->state & TVS_SMOOTHFOLLOW)) {
            scroll = x < left || x > right - M / 2;
        } else {
            if (view->state & TVS_FIRSTPAGE) {
                if (x >= left && x <= right - M) {
                    // Runs freely across the first page.
                } else {
                    view->state &= ~TVS_FIRSTPAGE;
                    // On leaving the first page the line's distance from the centre becomes the
                    // offset. It shrinks by one pixel with each later move, so the line glides to
                    // the centre instead of leaping there.
                    int offset = x - W / 2 - left;
                    if (offset < -W / 2 || offset > W / 2)
                        offset = 0;
                    view->smoothScrollOffset = offset;
                }
            } else {
                if (view->smoothScrollOffset > 0)
                    --view->smoothScrollOffset;
                else if (view->smoothScrollOffset < 0)
                    ++view->smoothScrollOffset;
                // For an even width both bounds are the same pixel, so any move away from it
                // scrolls. An odd width leaves one pixel of play.
                const int lo = left + W / 2 + view->smoothScrollOffset;
                const int hi = right - W / 2 + view->smoothScrollOffset;
                scroll = x < lo || x > hi;
            }
        }
    }
    // The inverted line must go before the view scrolls; afterwards its pixels would no longer be
    // at playLineX.
    if (view->playLineX > -32767)
        EraseOrDrawPlayLine(view, view->playLineX);
    view->playLineX = -32767;
    if (scroll) {
        // The distance from the left edge at which the position is to appear: at the far side
        // after running out on the left, near the left side when turning a page forwards, around
        // the centre when following smoothly.
        int d = x < left ? view->timeWidth : M;
        if (view->state & TVS_SMOOTHFOLLOW)
            d = view->smoothScrollOffset + W / 2;
        TrackView_SetVisibleRange(view, position - TrackView_PixelsToDuration(view, d), view->visibleSpan, TVR_SYSTEM);
        x = TrackView_TimeToX(view, position);
    }
    if (x >= left && x < right) {
        EraseOrDrawPlayLine(view, x);
        view->playLineX = x;
    }
    MSG waiting;
    // Repaints at once only if the message queue is empty, so that scrolling does not hold up
    // input. The peek leaves the message in the queue.
    if (scroll && view->hwnd && !PeekMessageW(&waiting, nullptr, 0, 0, PM_NOREMOVE))
        UpdateWindow(view->hwnd);
}

// Ends the display. The view returns to its place from before playback only if the user neither
// scrolled nor moved the cursor; otherwise the cursor is brought into sight. The line is erased
// first, while its pixels are still in place.
void TrackView_EndPlayback(tTRACKVIEW* view)
{
    if (view->playLineX > -32767)
        EraseOrDrawPlayLine(view, view->playLineX);
    view->playLineX = -32767;
    const uint32_t was = view->state;
    view->state &= ~(TVS_PLAYING | TVS_JOGPENDING);
    if ((was & TVS_RESTORESCROLL) && !(was & TVS_USERSCROLLED) && view->cursor == view->playStartCursor
        && view->leftTime != view->playStartLeft)
        TrackView_SetVisibleRange(view, view->playStartLeft, view->visibleSpan, TVR_SYSTEM | TVR_CARETONLY);
    else
        TrackView_ScrollToCursor(view, 15);
    if (view->transport && view->transport->displayChanged)
        view->transport->displayChanged(view, 0);
    TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_TIMEBOXES | TVPART_UPDATENOW);
    TrackView_UpdateCaret(view);
}

// Also drops TVS_RESTORESCROLL, so that the end of playback does not pull the view away from where
// the user has gone. With following over, the caret can appear again.
void TrackView_StopFollowingPlayback(tTRACKVIEW* view)
{
    if (view->state & TVS_USERSCROLLED)
        return;
    view->state &= ~TVS_RESTORESCROLL;
    view->state |= TVS_USERSCROLLED;
    if (!(view->state & TVS_CARET) && view->focusPane == TVP_TRACKAREA)
        TrackView_UpdateCaret(view);
}

// Lets the view follow playback again, starting over with the free run across the first page.
void TrackView_CenterOnCursor(tTRACKVIEW* view)
{
    view->state &= ~TVS_USERSCROLLED;
    view->state |= TVS_FIRSTPAGE;
    TrackView_HideCaret(view);
    TrackView_ScrollToCursor(view, 0);
}

NKRESULT TrackView_ShowCursor(tTRACKVIEW* view, int centre)
{
    if (!view)
        return NK_S_FALSE;
    TrackView_ScrollToCursor(view, centre ? 0 : 15);
    return NK_S_OK;
}

// ---- Transport wrappers ----

int TrackView_StopTransport(tTRACKVIEW* view, int keep)
{
    // A missing hook gives 0, the same as a transport that reports no stop. The play/stop toggles
    // below rely on this and start playback on 0.
    if (!view || !view->transport || !view->transport->stop)
        return 0;
    return view->transport->stop(view, keep);
}

void TrackView_PlayTransport(tTRACKVIEW* view, int mode)
{
    if (view && view->transport && view->transport->play)
        view->transport->play(view, mode);
}

NKRESULT TrackView_TransportPlay(tTRACKVIEW* view, int startMode)
{
    if (!view || !view->transport)
        return Service_NotBuilt();   // no transport drives this view yet
    TrackView_PlayTransport(view, startMode);
    return NK_S_OK;
}

NKRESULT TrackView_TransportStop(tTRACKVIEW* view, void*)
{
    if (!view || !view->transport)
        return Service_NotBuilt();   // no transport drives this view yet
    return TrackView_StopTransport(view, 0) ? NK_S_OK : NK_S_FALSE;
}

NKRESULT TrackView_TransportPlayStop(tTRACKVIEW* view, int shiftHeld)
{
    if (!view || !view->transport)
        return Service_NotBuilt();   // no transport drives this view yet
    // Tries to stop first and starts only if that returns 0, so no separate question about the
    // playing state is needed. The preference decides the keep argument.
    if (!TrackView_StopTransport(view, g_Prefs.spacebarPlayPause ? 1 : 0))
        TrackView_PlayTransport(view, shiftHeld);
    return NK_S_OK;
}

NKRESULT TrackView_TransportPlayStopKeep(tTRACKVIEW* view)
{
    if (!view || !view->transport)
        return Service_NotBuilt();   // no transport drives this view yet
    // Like TrackView_TransportPlayStop, but passes keep as 1 whatever the preference says.
    if (!TrackView_StopTransport(view, 1))
        TrackView_PlayTransport(view, 0);
    return NK_S_OK;
}

NKRESULT TrackView_TransportRecord(tTRACKVIEW* view, int mode)
{
    if (!view || !view->transport || !view->transport->record)
        return Service_NotBuilt();
    view->transport->record(view, mode);
    return NK_S_OK;
}
