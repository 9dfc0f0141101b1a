// The markers and regions of an event's media, drawn inside the event as lines with a pennant at
// the top; a looped event shows them again in every repetition of its media.
#include "timeline/displaylist.h"

#include "include/event.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/event.h"
#include "model/segments.h"
#include "model/take.h"
#include "nklist.h"
#include "nkui.h"
#include "timeline/trackview.h"

#include <algorithm>
#include <climits>
#include <math.h>

namespace {

// Finds where the markers stored in an event's media fall on the timeline and draws them as lines
// with pennants. TrackView_DrawMediaMarkers filters the display list and calls
// TrackView_FindMediaMarkers for events that are large enough. At a constant rate the times are
// computed and repeated by the media length; for video with a velocity envelope, Bisect searches
// for changes of the marker index given by Event_MapToMediaMarkerIndex. Both ways need the media's
// point list in ascending time order. The ticks are sorted and thinned to one per pixel column
// before drawing.
int MinEnvelopeHeight()
{
    return g_Prefs.minTrackHeightForEnvelopes > 0 ? g_Prefs.minTrackHeightForEnvelopes : 25;
}

// A time or length of the media in timeline time at the event's rate.
int64_t AtRate(const tEVENT* e, int64_t t)
{
    // A rate of 0.0 counts as 1.0, so there is no division by zero; at 2.0 a media time of 1000
    // becomes 500.
    if (e->dRate == 1.0 || e->dRate == 0.0)
        return t;
    return (int64_t)llround((double)t / e->dRate);
}

// What stays the same through the bisection; step is the width at which halving stops, and the
// ticks belong to the caller.
struct tMARKERSEARCH {
    tTRACKVIEW* view;
    tEVENT* event;
    const tNKLIST* points;
    const RECT* clip;
    int64_t step;
    std::vector<tMARKERTICK>* ticks;
};

// The margin of 2 pixels matches the pennant's reach beyond its line.
bool NearClip(const tMARKERSEARCH& b, int64_t a, int64_t c)
{
    const int xa = TrackView_TimeToX(b.view, b.event->nStart + a);
    const int xc = TrackView_TimeToX(b.view, b.event->nStart + c);
    return xc >= b.clip->left - 2 && xa <= b.clip->right + 2;
}

// Halves [a, c] down to a pixel of time, keeping a tick wherever the marker index changes
// within one repetition of the media.
void Bisect(tMARKERSEARCH& b, int64_t a, int64_t ra, int32_t ia, int64_t c, int64_t rc, int32_t ic)
{
    if (c - a <= b.step) {
        // Both ends must be in one repetition, since a wrap to the start also changes the index
        // without passing a marker; without EVF_LOOP it must be repetition 0.
        if (ra == rc && ((b.event->dwFlags & EVF_LOOP) || ra == 0) && ia != ic) {
            // The index counts the markers passed, so going from 2 to 3, or from 3 to 2 in
            // reverse, crosses points[2], the smaller value.
            const int32_t k = std::min(ia, ic);
            if (k >= 0 && k < b.points->nCount) {
                const tMEDIASNAPPOINT& p = static_cast<const tMEDIASNAPPOINT*>(b.points->pItems)[k];
                b.ticks->push_back({b.event->nStart + (a + c) / 2, p.nKind});
            }
        }
        return;
    }
    const int64_t m = a + (c - a) / 2;
    int64_t rm = 0;
    int32_t im = 0;
    Event_MapToMediaMarkerIndex(b.view, b.event, b.points, m, &rm, &im);
    if ((ra != rm || ia != im) && NearClip(b, a, m))
        Bisect(b, a, ra, ia, m, rm, im);
    if ((rm != rc || im != ic) && NearClip(b, m, c))
        Bisect(b, m, rm, im, c, rc, ic);
}

} // namespace

int MediaMarker_CompareTime(const void* a, const void* b)
{
    const int64_t x = static_cast<const tMEDIASNAPPOINT*>(a)->tTime, y = static_cast<const tMEDIASNAPPOINT*>(b)->tTime;
    return x < y ? -1 : x > y ? 1 : 0;
}

void Event_MapToMediaMarkerIndex(tTRACKVIEW* view, tEVENT* e, const tNKLIST* points, int64_t relative,
                                 int64_t* repetition, int32_t* index)
{
    int64_t loops = 0, source = 0;
    int32_t point = -1;
    (void)Event_MapToSourceFrame(view->project, e, relative, nullptr, nullptr, &loops, &point, &source);
    *repetition = loops;
    // The insertion index of the source position: markers at or before it.
    const tMEDIASNAPPOINT key = {source, 0};
    // With points at 10, 20 and 30 a source position of 20 gives index 2, as upper_bound lands
    // past equal times. The list must be sorted by tTime.
    const auto* first = static_cast<const tMEDIASNAPPOINT*>(points->pItems);
    const auto* last = first + points->nCount;
    const auto* at = std::upper_bound(first, last, key, [](const tMEDIASNAPPOINT& x, const tMEDIASNAPPOINT& y) {
        return MediaMarker_CompareTime(&x, &y) < 0;
    });
    *index = (int32_t)(at - first);
}

void TrackView_FindMediaMarkers(tTRACKVIEW* view, const RECT* clip, const tTVDISPLAYITEM* item,
                                std::vector<tMARKERTICK>* ticks)
{
    ticks->clear();
    tEVENT* e = view ? TrackView_ItemMediaEvent(item) : nullptr;
    if (!e)
        return;
    const tTAKE* take = e->pActiveTake;
    const tMEDIASTREAM* stream = Media_FindStream(take->pMedia, e->nType);
    const tNKLIST* points = stream ? Media_GetSnapPoints(take->pMedia) : nullptr;
    if (!points || points->nCount <= 0)
        return;
    const auto* p = static_cast<const tMEDIASNAPPOINT*>(points->pItems);
    const double perPixel = view->timePerPixel > 0 ? view->timePerPixel : 1.0;
    if (e->nType == TRACKTYPE_VIDEO && EnvelopeSet_Find(Event_Envelopes(e), ENVKIND_VELOCITY)) {
        // Warped playback (video only): the marker crossings are found by bisection down to a pixel of time.
        tMARKERSEARCH b = {view, e, points, clip, std::max<int64_t>((int64_t)perPixel, 2), ticks};
        int64_t ra = 0, rc = 0;
        int32_t ia = 0, ic = 0;
        Event_MapToMediaMarkerIndex(view, e, points, 0, &ra, &ia);
        Event_MapToMediaMarkerIndex(view, e, points, e->nLength, &rc, &ic);
        if (ra != rc || ia != ic)
            Bisect(b, 0, ra, ia, e->nLength, rc, ic);
        std::sort(ticks->begin(), ticks->end(), [](const tMARKERTICK& x, const tMARKERTICK& y) { return x.time < y.time; });
    } else {
        const int64_t length = TrackView_MediaTimelineLength(e, stream);
        const int64_t end = e->nStart + e->nLength;
        const int64_t base = e->nStart - take->nOffset;
        const bool looped = (e->dwFlags & EVF_LOOP) && length > 0;
        for (int k = 0; k < points->nCount; ++k) {
            const int64_t first = AtRate(e, p[k].tTime) + base;
            // The points ascend in time, so the later ones lie past the end too.
            if (first > end)
                break;
            // With nStart 1000, nOffset 300, length 500 and a marker at 200 in the media, base is
            // 700 and first 900; that one is skipped, and a looped event 1000 long gets ticks at
            // 1400 and 1900.
            for (int64_t t = first; t < end; t += length) {
                if (t >= e->nStart)
                    ticks->push_back({t, p[k].nKind});
                // Without looping one pass is enough; this also ends the loop where length is not
                // positive.
                if (!looped)
                    break;
            }
        }
        // Ticks were added marker by marker, so the repetitions are out of order; the stable sort
        // keeps list order at equal times.
        std::stable_sort(ticks->begin(), ticks->end(),
                         [](const tMARKERTICK& x, const tMARKERTICK& y) { return x.time < y.time; });
    }
    // One tick per pixel column: the first one in it.
    int previous = INT_MIN;
    // Ticks to keep are moved down within the same vector; kept never runs ahead of the element
    // being read, so nothing unread is overwritten.
    size_t kept = 0;
    for (const tMARKERTICK& t : *ticks) {
        const int x = TrackView_TimeToX(view, t.time);
        if (x <= previous)
            continue;
        previous = x;
        (*ticks)[kept++] = t;
    }
    ticks->resize(kept);
}

void TrackView_DrawMediaMarkerTick(HDC dc, int x, const RECT* display, int32_t kind, bool selected, bool dotted,
                                   bool reversed)
{
    COLORREF c = NkGetUIColor(kind == 1 ? 130 : 131);
    // Lightens a selected event's lines halfway to white: a channel of 100 becomes 177.
    if (selected)
        c = RGB((GetRValue(c) + 255) / 2, (GetGValue(c) + 255) / 2, (GetBValue(c) + 255) / 2);
    if (dotted) {
        for (int y = display->top; y < display->bottom; y += 2)
            TrackArea_Fill(dc, x, y, x + 1, y + 1, c);
    } else {
        TrackArea_Fill(dc, x, display->top, x + 1, display->bottom, c);
    }
    // The pennant points into the region: back from a region's end, and the other way round when
    // the source plays reversed.
    int d = kind == 3 ? -1 : 1;
    if (reversed)
        d = -d;
    // Three columns 7, 6 and 5 pixels high taper away from the line; the display's bottom cuts
    // them.
    for (int i = 0; i < 3; ++i) {
        const int column = x + i * d;
        TrackArea_Fill(dc, column, display->top, column + 1, std::min<int>(display->top + 7 - i, display->bottom), c);
    }
}

void TrackView_DrawMediaMarkers(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list)
{
    const bool solid = g_Prefs.enableSnapping && g_Prefs.snapToMarkers;
    if (!solid && !g_Prefs.alwaysDrawMarkerLines)
        return;
    std::vector<tMARKERTICK> ticks;
    for (int i = 0; i < list->count; ++i) {
        const tTVDISPLAYITEM& it = list->items[i];
        if ((it.flags & (TVDI_TRACK | TVDI_TRANSITION)) || !it.object || !it.display)
            continue;
        const RECT& d = it.display->rect;
        if (d.bottom - d.top < MinEnvelopeHeight() || d.right - d.left <= 11)
            continue;
        const tEVENT* e = static_cast<const tEVENT*>(it.object);
        TrackView_FindMediaMarkers(view, clip, &it, &ticks);
        for (const tMARKERTICK& t : ticks) {
            const int x = TrackView_TimeToX(view, t.time);
            // The 2 pixels allow for a pennant reaching into the clip from a line outside it.
            if (x < it.rect.left || x >= it.rect.right || x + 2 < clip->left || x - 2 >= clip->right)
                continue;
            TrackView_DrawMediaMarkerTick(dc, x, &d, t.kind, (e->dwFlags & EVF_SELECTED) != 0, !solid,
                                          (e->dwFlags & EVF_REVERSE) != 0);
        }
    }
}
