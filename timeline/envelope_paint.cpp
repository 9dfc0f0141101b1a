// The passes drawn over the event bodies that come from the model's other records: snap offsets,
// event and track envelopes, and the mute overlay of muted rows.
#include "timeline/displaylist.h"

#include <stdint.h>

#include <algorithm>
#include <vector>

#include "include/envelope.h"
#include "include/event.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/segment.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/param_set.h"
#include "model/event.h"
#include "model/segments.h"
#include "nklist.h"
#include "timeline/trackview.h"
#include "tracks/keyframe_rows.h"
#include "tracks/envelope_lane.h"

namespace {

// A preference of zero or less counts as unset and gives 25 pixels.
int MinEnvelopeHeight()
{
    return g_Prefs.minTrackHeightForEnvelopes > 0 ? g_Prefs.minTrackHeightForEnvelopes : 25;
}

// The set's lane over a rectangle of the view, in the set's time (an event's start is its 0).
void DrawSet(HDC dc, const tTRACKVIEW* view, tENVELOPESET* set, const RECT& r, const RECT* clip, bool disabled)
{
    if (EnvelopeSet_GetCount(set) <= 0 || r.right <= r.left)
        return;
    // The set's offset is taken from the left time alone; the span is a difference, so the offset
    // cancels out. With left 500, right 900 and offset 200, drawing starts at set time 300 and
    // spans 400.
    const int64_t left = TrackView_XToTime(view, r.left), right = TrackView_XToTime(view, r.right);
    EnvelopeSet_Draw(set, dc, nullptr, &r, left - set->nTimeOffset, right - left, clip, disabled);
}

// A track without a parameter set (a bare test track) reads its envelopes.
bool AutomationOn(const tTRACK* track)
{
    return !track->pParamSet || ParamSet_GetAutomationState(track->pParamSet) != AUTOSTATE_OFF;
}

bool IsTrackItem(const tTVDISPLAYITEM& it)
{
    // The object test lets callers cast and use the pointer without a null check of their own.
    return (it.flags & TVDI_TRACK) && it.object;
}

bool IsEventItem(const tTVDISPLAYITEM& it)
{
    return !(it.flags & (TVDI_TRACK | TVDI_TRANSITION)) && it.object;
}

} // namespace

// Draws columns from to to of a handle whose upright edge stands at x and whose slope falls one
// pixel per column to the base. Columns 2 to 5 give the corners (x+2, bottom-1), (x+2, bottom-5),
// (x+5, bottom-2) and (x+5, bottom-1).
void SnapOffset_DrawTriangle(HDC dc, int x, int bottom, bool muted, bool blended, int from, int to)
{
    // An empty range draws nothing, so a caller may split the handle at column 0 or 6 without a
    // special case.
    if (from < 0 || to > 6 || from >= to)
        return;
    COLORREF fill = muted ? Color_Shade(RGB(255, 255, 255)) : RGB(255, 255, 255);
    if (blended)
        fill = Color_Blend(fill, GetSysColor(COLOR_HIGHLIGHT), g_Prefs.heavySelectionAlpha);
    POINT p[5];
    int n = 0;
    p[n++] = {x + from, bottom - 1};
    p[n++] = {x + from, bottom - 7 + from};
    // At column 6 the slope has reached the base, bottom - 7 + 6 being bottom - 1, so one point
    // closes the shape instead of two equal ones.
    if (to < 6) {
        p[n++] = {x + to, bottom - 7 + to};
        p[n++] = {x + to, bottom - 1};
    } else {
        p[n++] = {x + 6, bottom - 1};
    }
    HBRUSH brush = CreateSolidBrush(fill);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Polygon(dc, p, n);
    // The brush has to leave the device context before it is deleted; the pen is a stock object
    // and needs no deletion.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
}

void TrackView_DrawSnapOffset(HDC dc, tTRACKVIEW* view, const tEVENT* e, const tTVEVENTDISPLAY* d, bool selected,
                              int64_t selStart, int64_t selLength)
{
    if (!d || d->visibleLength <= 0)
        return;
    const int64_t s = e->nStart + e->nSnapOffset;
    const int x = TrackView_TimeToX(view, s);
    const int top = d->rect.top, bottom = d->rect.bottom;
    const bool muted = (e->dwFlags & EVF_MUTE) || (e->pTrack && (e->pTrack->dwFlags & TRKF_EFFECTIVEMUTE));
    // With an offset of 0 the line would lie on the event's own start, so just the handle is drawn
    // there.
    if (e->nSnapOffset > 0) {
        const COLORREF c = selected ? RGB(255, 255, 255) : RGB(0, 0, 0);
        TrackArea_Fill(dc, x, top, x + 1, bottom, muted ? Color_Shade(c) : c);
    }
    GdiFlush();
    // The handle, blended where the time selection covers it.
    const int64_t w = TrackView_XToTime(view, x + 6) - s;
    const int64_t a = selStart, l = selLength;
    // Turns a time into a handle column, held to 0..6 because the triangle rejects columns outside
    // that range.
    auto xAt = [&](int64_t t) { return std::clamp(TrackView_TimeToX(view, t) - x, 0, 6); };
    // The selection covers a up to but not including a + l. A length of zero or less means no
    // selection and gives the plain handle.
    if (l <= 0 || s + w < a || s >= a + l) {
        SnapOffset_DrawTriangle(dc, x, bottom, muted, false, 0, 6);
    } else if (s >= a && s + w < a + l) {
        SnapOffset_DrawTriangle(dc, x, bottom, muted, true, 0, 6);
    } else if (s >= a) {
        // The selection ends within the handle: blended up to that column, plain after it.
        const int e1 = xAt(a + l);
        SnapOffset_DrawTriangle(dc, x, bottom, muted, true, 0, e1);
        SnapOffset_DrawTriangle(dc, x, bottom, muted, false, e1, 6);
    } else if (s + w < a + l) {
        // The selection begins within the handle. At 10 time units a pixel, with s 100, w 60, a
        // 130 and l 200, the split falls at column 3: plain 0 to 3, blended 3 to 6.
        const int s1 = xAt(a);
        SnapOffset_DrawTriangle(dc, x, bottom, muted, false, 0, s1);
        SnapOffset_DrawTriangle(dc, x, bottom, muted, true, s1, 6);
    } else {
        // The selection lies inside the handle, so the whole is drawn plain first and the blended
        // middle goes over it; the other order would cover the middle.
        SnapOffset_DrawTriangle(dc, x, bottom, muted, false, 0, 6);
        SnapOffset_DrawTriangle(dc, x, bottom, muted, true, xAt(a), xAt(a + l));
    }
    // GDI may batch its calls; flushing finishes the polygons before anything touches the bitmap's
    // pixels directly.
    GdiFlush();
}

void TrackView_DrawSnapOffsets(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list)
{
    for (int i = 0; i < list->count; ++i) {
        const tTVDISPLAYITEM& it = list->items[i];
        if (!IsEventItem(it) || !it.display || it.rect.bottom - it.rect.top < MinEnvelopeHeight()
            || it.display->width <= 11)
            continue;
        const tEVENT* e = static_cast<const tEVENT*>(it.object);
        const int x = TrackView_TimeToX(view, e->nStart + e->nSnapOffset);
        // The handle reaches to x + 6, so an offset line just left of the clip can still have its
        // handle showing.
        if (x + 7 < clip->left || x > clip->right)
            continue;
        // An item outside the time selection passes a length of 0, which makes the handle plain.
        const bool inSelection = (it.flags & (TVDI_TIMESEL | TVDI_TIMESELB)) != 0;
        TrackView_DrawSnapOffset(dc, view, e, it.display, (e->dwFlags & EVF_SELECTED) != 0,
                                 inSelection ? list->selStart : 0, inSelection ? list->selLength : 0);
    }
}

void TrackView_DrawTransitionEnvelope(tTRACKVIEW* view, HDC dc, const RECT* clip, tENVELOPESET* set, int64_t start,
                                      int64_t end, int64_t base, int64_t length, const RECT* display, bool muted)
{
    if (!set || EnvelopeSet_GetCount(set) <= 0 || length <= 0 || !display)
        return;
    // Far zoomed in, the ends can lie a long way outside the view; the clamp keeps the lane's
    // coordinates small.
    const int x0 = std::clamp(TrackView_TimeToX(view, start), -8192, 8191);
    const int x1 = std::clamp(TrackView_TimeToX(view, end), -8192, 8191);
    if (x1 - x0 < 1)
        return;
    // The set's times are millionths of the transition's length from its start.
    auto scaled = [&](int64_t t) {
        // With base 1000 and length 400, time 1100 is a quarter of the way in and gives 250000.
        // Multiplying as doubles avoids overflowing the 64-bit product.
        return (int64_t)((double)(t - base) * (double)ENVSET_SPAN_TRANSITION / (double)length);
    };
    // The times are read back from the clamped columns, not taken from start and end, so that the
    // curve keeps its scale when a side was cut off.
    const int64_t t0 = TrackView_XToTime(view, x0), t1 = TrackView_XToTime(view, x1);
    const RECT lane = {x0, display->top, x1, display->bottom};
    EnvelopeSet_Draw(set, dc, nullptr, &lane, scaled(t0), scaled(t1) - scaled(t0), clip, muted ? 1 : 0);
}

void TrackView_DrawEventEnvelopes(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list)
{
    for (int i = 0; i < list->count; ++i) {
        const tTVDISPLAYITEM& it = list->items[i];
        if (!IsEventItem(it) || it.rect.bottom - it.rect.top < MinEnvelopeHeight())
            continue;
        tEVENT* e = static_cast<tEVENT*>(it.object);
        const tSEGMENT* s = it.segment;
        // A video event's transition, where it runs: its envelopes over the segment.
        if ((it.flags & TVDI_FADE) && s && s->pA == e && e->nType == TRACKTYPE_VIDEO && e->props.pVideo && e->pTrack
            && it.display && it.rect.right - it.rect.left > 11) {
            const bool out = (s->dwLayer & SEGLAYER_FADEOUT) != 0;
            tVIDEOEVENTPROPS* v = e->props.pVideo;
            const tNKLIST* chain = out ? v->pFadeOutTransition : v->pFadeInTransition;
            // A segment's end is taken from the start of the one after it, so the last segment of
            // a track has no end here and draws no transition envelope.
            const int32_t k = Track_FindSegmentAt(e->pTrack, s->nStart);
            const tSEGMENT* next = k >= 0 && k + 1 < Track_GetSegmentCount(e->pTrack)
                                       ? Track_GetSegment(e->pTrack, k + 1) : nullptr;
            if (chain && chain->nCount > 0 && next && e->pFades) {
                const int64_t length = out ? e->pFades->nFadeOut : e->pFades->nFadeIn;
                // A fade out is measured back from the event's end: start 1000, length 500 and a
                // fade of 100 give base 1400. A fade in begins at the event's start.
                const int64_t base = out ? e->nStart + e->nLength - length : e->nStart;
                TrackView_DrawTransitionEnvelope(view, dc, clip, out ? &v->fadeOutEnvelopes : &v->fadeInEnvelopes,
                                                 s->nStart, next->nStart, base, length, &it.display->rect,
                                                 (it.flags & TVDI_MUTED) != 0);
            }
        }
        if (it.segment && it.segment->pA && it.segment->pA != e)
            continue;   // the layer drawn below another shows its envelopes where it is on top
        DrawSet(dc, view, Event_Envelopes(e), it.rect, clip, (it.flags & TVDI_MUTED) != 0);
    }
}

void TrackView_DrawKeyframeRows(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list)
{
    const int s = std::clamp(view->selPixelLeft, -0x4000, 0x3FFF);
    // Without a selection the end equals the start, which leaves an empty range.
    const int e = std::clamp(view->selPixelWidth > 0 ? view->selPixelLeft + view->selPixelWidth : view->selPixelLeft,
                             -0x4000, 0x3FFF);
    for (int i = 0; i < list->count; ++i) {
        const tTVDISPLAYITEM& it = list->items[i];
        if (!IsTrackItem(it))
            continue;
        tTRACK* track = static_cast<tTRACK*>(it.object);
        // The height limit holds for video tracks; rows of other track types are drawn at any
        // height.
        if (track->nType == TRACKTYPE_VIDEO && it.rect.bottom - it.rect.top < MinEnvelopeHeight())
            continue;
        KeyframeRows_Draw(view, track, dc, clip, 1, s, e);
    }
}

void TrackView_DrawTrackEnvelopes(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list)
{
    for (int i = 0; i < list->count; ++i) {
        const tTVDISPLAYITEM& it = list->items[i];
        if (!IsTrackItem(it) || it.rect.bottom - it.rect.top < MinEnvelopeHeight())
            continue;
        tTRACK* track = static_cast<tTRACK*>(it.object);
        // The envelopes stay above the keyframe rows.
        RECT r = it.rect;
        // The added 1 counts the row at rect.bottom. With top 0 and bottom 79 the height passed is
        // 80, and lanes of 30 leave the envelopes a bottom of 49.
        r.bottom -= Track_KeyframeLanesHeight(track, it.rect.bottom + 1 - it.rect.top);
        // The height is tested again because the lanes may have left too little room in a track
        // that passed the first test.
        if (r.bottom - r.top < MinEnvelopeHeight())
            continue;
        // Muted tracks and those with automation off keep their envelopes on screen, drawn as
        // disabled.
        DrawSet(dc, view, &track->envelopes, r, clip,
                (track->dwFlags & TRKF_EFFECTIVEMUTE) != 0 || !AutomationOn(track));
    }
}

void TrackView_DrawMuteOverlay(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list)
{
    for (int i = 0; i < list->count; ++i) {
        const tTVDISPLAYITEM& it = list->items[i];
        if (!IsTrackItem(it))
            continue;
        const tTRACK* track = static_cast<const tTRACK*>(it.object);
        // Track rectangles stop one row short for a fill that excludes its bottom, hence the added
        // row.
        const int top = it.rect.top, bottom = it.rect.bottom + 1;
        const tENVELOPE* mute = EnvelopeSet_Find(&track->envelopes, ENVKIND_MUTE);
        // Automation off: the static mute decides, envelope or not. On: the mute envelope decides,
        // and without one the static mute still shows (the engine mutes the track then as well).
        if (!AutomationOn(track) || !mute || Envelope_GetCount(mute) <= 0) {
            if (track->dwFlags & TRKF_MUTE)
                TrackArea_Darken(dc, clip->left, top, clip->right, bottom, 80);
            continue;
        }
        // Point times are relative to the set, so its offset goes along to place them on the
        // timeline.
        TrackView_DarkenMutedStretches(view, dc, clip, mute, track->envelopes.nTimeOffset, top, bottom, 80);
    }
}

void TrackView_DarkenMutedStretches(const tTRACKVIEW* view, HDC dc, const RECT* clip, const tENVELOPE* mute,
                                    int64_t offset, int top, int bottom, int alpha)
{
    // Every point of value 0 darkens up to the next point (the last one to the clip's edge).
    const tNKENVELOPE_PT* p = Envelope_Points(mute);
    const int n = Envelope_GetCount(mute);
    const int64_t end = view->leftTime + view->visibleSpan;
    for (int k = 0; k < n; ++k) {
        const int64_t from = offset + p[k].nTime;
        // Stopping here relies on the points being in time order: once one starts past the view,
        // so do the rest.
        if (from > end)
            break;
        // Just an exact 0 mutes. Time before the first point is never darkened, as a stretch
        // begins at a point.
        if (p[k].fValue != 0.0f)
            continue;
        int x0 = TrackView_TimeToX(view, from);
        int x1 = k + 1 < n ? TrackView_TimeToX(view, offset + p[k + 1].nTime) : clip->right;
        // Points left of the view are not skipped, since their stretch may reach into it. One from
        // x -50 to 40 with a clip starting at 0 darkens 0 to 40.
        x0 = x0 < clip->left ? clip->left : x0;
        x1 = x1 > clip->right ? clip->right : x1;
        // A stretch wholly outside the clip, or between two points on the same column, ends up
        // empty and is dropped.
        if (x1 > x0)
            TrackArea_Darken(dc, x0, top, x1, bottom, alpha);
    }
}
