// The passes drawn over the event bodies that come from the model's other records: media markers
// inside events, snap offsets, event and track envelopes, and the mute overlay of muted rows.
#include "timeline/displaylist.h"

#include <stdint.h>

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
#include "nklist.h"
#include "timeline/trackview.h"

namespace {

int MinEnvelopeHeight()
{
    return g_Prefs.minTrackHeightForEnvelopes > 0 ? g_Prefs.minTrackHeightForEnvelopes : 25;
}

COLORREF KindColour(int32_t kind)
{
    switch (kind) {
    case ENVKIND_VOLUME:
    case ENVKIND_EVENTVOLUME:
        return RGB(0, 0, 255);
    case ENVKIND_PAN:
    case ENVKIND_SURROUNDPAN:
        return RGB(220, 0, 0);
    case ENVKIND_MUTE:
        return RGB(150, 0, 150);
    case ENVKIND_COMPOSITELEVEL:
        return RGB(0, 120, 200);
    case ENVKIND_FADETOCOLOR:
    case ENVKIND_EVENTFADE:
        return RGB(160, 100, 0);
    default:
        return RGB(0, 130, 60);
    }
}

int ValueY(const tENVELOPE* e, double v, const RECT& r)
{
    const double range = (double)e->fMax - e->fMin;
    double f = range > 0 ? (v - e->fMin) / range : 0.5;
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    const int top = r.top + 2, height = r.bottom - r.top - 5;
    return top + (int)((1.0 - f) * height + 0.5);
}

// One envelope across the columns x0..x1 of a rectangle; set time 0 lies at offset on the timeline.
void DrawEnvelope(HDC dc, const tTRACKVIEW* view, const tENVELOPE* e, int64_t offset, int64_t span, const RECT& r,
                  int x0, int x1, bool disabled)
{
    const int n = Envelope_GetCount(e);
    if (n <= 0 || x1 <= x0 || r.bottom - r.top < 6)
        return;
    COLORREF colour = KindColour(e->nKind);
    if (disabled)
        colour = Color_Shade(colour);
    const int64_t clipEnd = span > 0 ? span : INT64_MAX;
    std::vector<POINT> line;
    line.reserve((size_t)(x1 - x0 + 1));
    for (int x = x0; x <= x1; ++x) {
        const int64_t t = TrackView_XToTime(view, x) - offset;
        line.push_back({x, ValueY(e, Envelope_GetValueAt(e, t < 0 ? 0 : t, clipEnd), r)});
    }
    HPEN pen = NkGetUIPenWithStyle(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    Polyline(dc, line.data(), (int)line.size());
    SelectObject(dc, old);
    GdiFlush();
    const tNKENVELOPE_PT* points = Envelope_Points(e);
    for (int i = 0; points && i < n; ++i) {
        const int x = TrackView_TimeToX(view, offset + points[i].nTime);
        if (x < x0 - 2 || x > x1 + 2)
            continue;
        const int y = ValueY(e, points[i].fValue, r);
        TrackArea_Fill(dc, x - 2, y - 2, x + 2, y + 2, colour);
    }
}

bool Shown(const tENVELOPE* e)
{
    return e && !(e->dwFlags & (ENVF_HIDDEN | ENVF_NOTSHOWN));
}

void DrawSet(HDC dc, const tTRACKVIEW* view, const tENVELOPESET* set, const RECT& r, const RECT* clip, bool disabled)
{
    const int count = EnvelopeSet_GetCount(set);
    if (count <= 0)
        return;
    const int x0 = r.left > clip->left ? r.left : clip->left;
    const int x1 = (r.right < clip->right ? r.right : clip->right) - 1;
    if (x1 < x0)
        return;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, x0, r.top, x1 + 1, r.bottom);
    for (int i = 0; i < count; ++i) {
        const tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (Shown(e))
            DrawEnvelope(dc, view, e, set->nTimeOffset, set->nSpan, r, x0, x1, disabled);
    }
    RestoreDC(dc, saved);
}

bool IsTrackItem(const tTVDISPLAYITEM& it)
{
    return (it.flags & TVDI_TRACK) && it.object;
}

bool IsEventItem(const tTVDISPLAYITEM& it)
{
    return !(it.flags & (TVDI_TRACK | TVDI_TRANSITION)) && it.object;
}

} // namespace

void TrackView_DrawMediaMarkers(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list)
{
    for (int i = 0; i < list->count; ++i) {
        const tTVDISPLAYITEM& it = list->items[i];
        if (!IsEventItem(it) || it.rect.bottom - it.rect.top < MinEnvelopeHeight() || !it.source)
            continue;
        const tEVENT* e = static_cast<const tEVENT*>(it.object);
        tMEDIA* media = it.source->pMedia;
        if (!media || !e->pActiveTake || (media->dwFlags & MEDIAF_OFFLINE))
            continue;
        const tNKLIST* points = Media_GetSnapPoints(media);
        if (!points || points->nCount <= 0)
            continue;
        const double rate = e->dRate > 0 ? e->dRate : 1.0;
        const tMEDIASNAPPOINT* p = static_cast<const tMEDIASNAPPOINT*>(points->pItems);
        for (int k = 0; k < points->nCount; ++k) {
            // Media time to the timeline: the take's offset comes off, the rate stretches it.
            const int64_t t = e->nStart + (int64_t)((double)(p[k].tTime - e->pActiveTake->nOffset) / rate);
            if (t < it.visibleStart || t >= it.visibleStart + it.visibleLength)
                continue;
            const int x = TrackView_TimeToX(view, t);
            if (x < clip->left || x >= clip->right)
                continue;
            for (int y = it.rect.top; y < it.rect.bottom; y += 4)
                TrackArea_Fill(dc, x, y, x + 1, y + 2 < it.rect.bottom ? y + 2 : it.rect.bottom, RGB(0, 140, 0));
        }
    }
}

void TrackView_DrawSnapOffsets(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list)
{
    for (int i = 0; i < list->count; ++i) {
        const tTVDISPLAYITEM& it = list->items[i];
        if (!IsEventItem(it) || !it.display || it.rect.bottom - it.rect.top < MinEnvelopeHeight())
            continue;
        const tEVENT* e = static_cast<const tEVENT*>(it.object);
        const tTVEVENTDISPLAY* d = it.display;
        if (e->nSnapOffset <= 0 || e->nSnapOffset >= e->nLength || d->width <= 11)
            continue;
        const int64_t t = e->nStart + e->nSnapOffset;
        if (t < it.visibleStart || t >= it.visibleStart + it.visibleLength)
            continue;
        const int x = TrackView_TimeToX(view, t);
        if (x < clip->left - 4 || x >= clip->right + 4)
            continue;
        const COLORREF c = (e->dwFlags & EVF_SELECTED) ? RGB(0, 0, 0) : RGB(96, 96, 96);
        for (int y = it.rect.top; y < it.rect.bottom; y += 2)
            TrackArea_Fill(dc, x, y, x + 1, y + 1, c);
        // A small flag at the top names the handle.
        for (int k = 0; k < 4; ++k)
            TrackArea_Fill(dc, x - 3 + k, it.rect.top + k, x + 4 - k, it.rect.top + k + 1, c);
    }
}

void TrackView_DrawEventEnvelopes(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list)
{
    for (int i = 0; i < list->count; ++i) {
        const tTVDISPLAYITEM& it = list->items[i];
        if (!IsEventItem(it) || it.rect.bottom - it.rect.top < MinEnvelopeHeight())
            continue;
        const tEVENT* e = static_cast<const tEVENT*>(it.object);
        if (it.segment && it.segment->pA && it.segment->pA != e)
            continue;   // the layer drawn below another shows its envelopes where it is on top
        DrawSet(dc, view, &e->envelopes, it.rect, clip, (it.flags & TVDI_MUTED) != 0);
    }
}

void TrackView_DrawTrackEnvelopes(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list)
{
    for (int i = 0; i < list->count; ++i) {
        const tTVDISPLAYITEM& it = list->items[i];
        if (!IsTrackItem(it) || it.rect.bottom - it.rect.top < MinEnvelopeHeight())
            continue;
        const tTRACK* track = static_cast<const tTRACK*>(it.object);
        DrawSet(dc, view, &track->envelopes, it.rect, clip, (track->dwFlags & TRKF_EFFECTIVEMUTE) != 0);
    }
}

void TrackView_DrawMuteOverlay(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list)
{
    for (int i = 0; i < list->count; ++i) {
        const tTVDISPLAYITEM& it = list->items[i];
        if (!IsTrackItem(it))
            continue;
        const tTRACK* track = static_cast<const tTRACK*>(it.object);
        const int top = it.rect.top, bottom = it.rect.bottom + 1;
        const tENVELOPE* mute = EnvelopeSet_Find(&track->envelopes, ENVKIND_MUTE);
        if (!mute || Envelope_GetCount(mute) <= 0) {
            if (track->dwFlags & TRKF_MUTE)
                TrackArea_Darken(dc, clip->left, top, clip->right, bottom, 80);
            continue;
        }
        // Automated: every point of value 0 darkens up to the next point.
        const tNKENVELOPE_PT* p = Envelope_Points(mute);
        const int n = Envelope_GetCount(mute);
        const int64_t offset = track->envelopes.nTimeOffset;
        const int64_t end = view->leftTime + view->visibleSpan;
        for (int k = 0; k < n; ++k) {
            const int64_t from = offset + p[k].nTime;
            if (from > end)
                break;
            if (p[k].fValue != 0.0f)
                continue;
            int x0 = TrackView_TimeToX(view, from);
            int x1 = k + 1 < n ? TrackView_TimeToX(view, offset + p[k + 1].nTime) : clip->right;
            x0 = x0 < clip->left ? clip->left : x0;
            x1 = x1 > clip->right ? clip->right : x1;
            if (x1 > x0)
                TrackArea_Darken(dc, x0, top, x1, bottom, 80);
        }
    }
}
