// Notches cut into an event's top edge where its media wrap around (looped) or run out.
#include "timeline/displaylist.h"

#include "framework/ui_draw.h"
#include "include/envelope.h"
#include "include/event.h"
#include "include/prefs.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/event.h"
#include "model/segments.h"
#include "model/take.h"
#include "nkui.h"
#include "timeline/trackview.h"

#include <algorithm>
#include <climits>
#include <math.h>

namespace {

// Finds the times where an event's media start over or run out, and cuts a small notch into the
// event's top edge there. TrackView_DrawLoopNotches walks the display list and asks
// TrackView_FindLoopPoints for the times of an event. That function steps by the media length at a
// constant rate, but bisects the event when a velocity envelope warps playback. The struct carries
// what stays the same through the recursion; times receives absolute timeline positions, while
// Bisect works relative to the event's start.
struct tBISECT {
    tTRACKVIEW* view;
    tEVENT* event;
    const RECT* clip;
    int64_t step;
    std::vector<int64_t>* times;
};

int64_t Repetition(tBISECT& b, int64_t relative)
{
    int64_t loops = 0;
    int32_t point = -1;
    (void)Event_MapToSourceFrame(b.view->project, b.event, relative, nullptr, nullptr, &loops, &point, nullptr);
    return loops;
}

// The two extra pixels on either side keep changes whose notch centre lies just outside the clip.
bool NearClip(const tBISECT& b, int64_t a, int64_t c)
{
    const int xa = TrackView_TimeToX(b.view, b.event->nStart + a);
    const int xc = TrackView_TimeToX(b.view, b.event->nStart + c);
    return xc >= b.clip->left - 2 && xa <= b.clip->right + 2;
}

// la and lc are the repetitions at a and c, and callers pass only ranges where the two differ.
// Halves with equal ends or away from the clip are dropped, which keeps the recursion short.
void Bisect(tBISECT& b, int64_t a, int64_t la, int64_t c, int64_t lc)
{
    if (c - a <= b.step) {
        // Without EVF_LOOP only a change into or out of repetition 0 gets a notch.
        if ((b.event->dwFlags & EVF_LOOP) || la == 0 || lc == 0)
            b.times->push_back(b.event->nStart + (a + c) / 2);
        return;
    }
    const int64_t m = a + (c - a) / 2;
    const int64_t lm = Repetition(b, m);
    if (la != lm && NearClip(b, a, m))
        Bisect(b, a, la, m, lm);
    if (lm != lc && NearClip(b, m, c))
        Bisect(b, m, lm, c, lc);
}

} // namespace

int64_t TrackView_MediaTimelineLength(const tEVENT* e, const tMEDIASTREAM* stream)
{
    const int64_t length = stream ? stream->tLength : 0;
    if (length <= 0)
        return e->nLength;
    // At rate 2.0 a stream of 1000 units takes 500 on the timeline; a rate of 0.0 counts as 1.0,
    // which also avoids dividing by zero.
    if (e->dRate == 1.0 || e->dRate == 0.0)
        return length;
    return (int64_t)llround((double)length / e->dRate);
}

tEVENT* TrackView_ItemMediaEvent(const tTVDISPLAYITEM* item)
{
    // object is cast to an event only once the track and transition flags are ruled out.
    if (!item || !item->object || (item->flags & (TVDI_TRACK | TVDI_TRANSITION)))
        return nullptr;
    tEVENT* e = static_cast<tEVENT*>(item->object);
    const tTAKE* take = e->pActiveTake;
    return take && take->pMedia && e->nLength > 0 ? e : nullptr;
}

void TrackView_FindLoopPoints(tTRACKVIEW* view, const RECT* clip, const tTVDISPLAYITEM* item,
                              std::vector<int64_t>* times)
{
    times->clear();
    tEVENT* e = view ? TrackView_ItemMediaEvent(item) : nullptr;
    if (!e)
        return;
    const tTAKE* take = e->pActiveTake;
    const double perPixel = view->timePerPixel > 0 ? view->timePerPixel : 1.0;
    if (EnvelopeSet_Find(Event_Envelopes(e), ENVKIND_VELOCITY)) {
        // Warped playback: the repetition changes are found by bisection down to a pixel of time.
        tBISECT b = {view, e, clip, std::max<int64_t>((int64_t)perPixel, 2), times};
        const int64_t la = Repetition(b, 0), lc = Repetition(b, e->nLength);
        if (la != lc)
            Bisect(b, 0, la, e->nLength, lc);
        return;
    }
    const int64_t length = TrackView_MediaTimelineLength(e, Take_GetStream(take, e));
    if (length <= 0 || (double)length / perPixel <= 5.0)
        return;
    // base is where the start of the media would fall: with nStart 1000, nOffset 200 and length
    // 500 it is 800, so unlooped media run out at 1300.
    const int64_t base = e->nStart - take->nOffset;
    const int64_t end = e->nStart + e->nLength;
    if (!(e->dwFlags & EVF_LOOP)) {
        const int64_t t = base + length;
        if (t > e->nStart && t < end)
            times->push_back(t);
        return;
    }
    const int64_t from = std::max<int64_t>(item->visibleStart, e->nStart);
    // Rounds up to the first repetition boundary at or after from: with base 0, length 100 and
    // from 250, m is (250 + 99) / 100 = 3 and the loop starts at 300.
    int64_t m = from > base ? (from - base + length - 1) / length : 1;
    m = std::max<int64_t>(m, 1);
    const int64_t limit = TrackView_XToTime(view, clip->right + 3);
    for (int64_t t = base + m * length; t < end && t <= limit; t += length)
        if (t > e->nStart)
            times->push_back(t);
}

void TrackView_DrawLoopNotch(int x, HDC dc, const RECT* item, COLORREF outline, COLORREF fill, COLORREF selectionFill,
                             int selectionStart, int selectionEnd)
{
    if (x - 3 < item->left || x + 3 >= item->right)
        return;
    for (int dx = -3; dx <= 3; ++dx) {
        const int column = x + dx;
        // The centre column is filled 4 pixels deep and the outermost ones 1, each with an outline
        // pixel below, giving a V 7 pixels wide.
        const int depth = 3 - (dx < 0 ? -dx : dx);
        const bool selected = column >= selectionStart && column < selectionEnd;
        TrackArea_Fill(dc, column, item->top, column + 1, item->top + depth + 1, selected ? selectionFill : fill);
        TrackArea_Fill(dc, column, item->top + depth + 1, column + 1, item->top + depth + 2, outline);
    }
}

void TrackView_DrawLoopNotches(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list)
{
    const COLORREF row = NkGetUIColorAbsolute(g_Prefs.emptyTrackColor);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF outline = g_Prefs.eventOutlineColor == 0xffffffffu ? GetSysColor(COLOR_BTNSHADOW)
                                                                     : NkGetUIColorAbsolute(g_Prefs.eventOutlineColor);
    int selStart = view->selPixelLeft, selEnd = view->selPixelLeft + view->selPixelWidth;
    // With both ends at INT_MIN no column tests as selected.
    if (view->selPixelWidth <= 0)
        selStart = selEnd = INT_MIN;
    std::vector<int64_t> times;
    for (int i = 0; i < list->count; ++i) {
        const tTVDISPLAYITEM& it = list->items[i];
        if ((it.flags & (TVDI_TRACK | TVDI_TRANSITION)) || !it.object || it.rect.right - it.rect.left <= 3)
            continue;
        const tEVENT* e = static_cast<const tEVENT*>(it.object);
        if (Event_IsStillImage(e))
            continue;
        const COLORREF fill = (it.flags & TVDI_MUTED) ? Color_Shade(row) : row;
        const COLORREF selectionFill = Color_Blend(fill, highlight, g_Prefs.heavySelectionAlpha);
        TrackView_FindLoopPoints(view, clip, &it, &times);
        int previous = TrackView_TimeToX(view, 0);
        bool first = true;
        for (int64_t t : times) {
            const int x = TrackView_TimeToX(view, t);
            // A notch is 7 pixels wide, so one closer than that to the last would overlap it.
            if (!first && x - previous < 7)
                continue;
            first = false;
            previous = x;
            TrackView_DrawLoopNotch(x, dc, &it.rect, outline, fill, selectionFill, selStart, selEnd);
        }
    }
}
