// Envelope lanes: colours, handle glyphs, the time/value to pixel mapping and the drawing of a set.
#include "tracks/envelope_lane.h"

#include <math.h>
#include <wchar.h>

#include <algorithm>
#include <vector>

#include "include/envelope.h"
#include "include/prefs.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "nklist.h"
#include "timeline/displaylist.h"

#include "resources/command_ids.h"

namespace {

// 27 colour indexes at 8 pixels a column make 27 * 8 = 216, the swatch width, so the two constants
// change together, along with the range EnvelopeKind_ColourIndex returns.
const int kColourCount = 27;
const int kSwatchSize = 216;

COLORREF s_Normal[kColourCount], s_Dimmed[kColourCount], s_Highlight[kColourCount];
// Set by EnvelopeColors_Rebuild and not by EnvelopeColors_SetEntry: an entry set before the first
// rebuild is overwritten when EnsureColours runs that rebuild.
bool s_ColoursBuilt = false;

// A memory DC with its bitmap selected into it. A non-null dc means the whole swatch exists;
// previous is the object the DC held at first, which has to go back in before the bitmap is
// deleted.
struct tSWATCH {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
};
tSWATCH s_Swatch;

void EnsureColours()
{
    if (!s_ColoursBuilt)
        EnvelopeColors_Rebuild(0);
}

void FillSwatch(int left, int top, int right, int bottom, COLORREF c)
{
    // An opaque text call without text fills the rectangle with the background colour, so no brush
    // has to be created or freed. The DC keeps the last colour set.
    RECT r = {left, top, right, bottom};
    SetBkColor(s_Swatch.dc, c);
    ExtTextOutW(s_Swatch.dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// The four handle glyphs of a colour index, drawn in its column of the swatch.
void DrawGlyphs(int index, COLORREF colour)
{
    if (!s_Swatch.dc)
        return;
    // Each column stacks four 8-pixel cells: row 0 thin, 8 thick, 16 selected thin, 24 selected
    // thick. DrawEnvelope picks its source row by the same layout.
    const int x = index * 8;
    double h, s, l;
    Color_ToHSL(colour, &h, &s, &l);
    s = std::clamp(s, 0.2, 0.8);
    // Limits of 0.3 and 0.7 leave room for the edge shades below: adding or taking 0.2 stays
    // within 0.1 to 0.9.
    l = std::clamp(l, 0.3, 0.7);
    // After the clamp this holds just for colours that reached the 0.8 ceiling.
    const bool saturated = s >= 0.8;
    FillSwatch(x, 0, x + 8, kSwatchSize, Color_FromHSL(h, s, l));
    const COLORREF light = saturated ? Color_FromHSL(h, s - 0.2, l + 0.2) : Color_FromHSL(h, s, l + 0.06);
    const COLORREF dark = saturated ? Color_FromHSL(h, s, l - 0.2) : Color_FromHSL(h, s, l - 0.1);
    FillSwatch(x, 0, x + 1, kSwatchSize, light);
    // Edges of the thin cells are two pixels wide because a thin handle copies just the inner 6 x
    // 6 pixels; a one-pixel edge would be cropped away.
    for (int top : {0, 16}) {
        FillSwatch(x, top, x + 2, top + 8, light);
        FillSwatch(x, top, x + 8, top + 2, light);
    }
    for (int row : {8, 24})
        FillSwatch(x, row, x + 8, row + 1, light);
    // The dark edges come after the light ones and win the corner pixels they share.
    FillSwatch(x + 7, 0, x + 8, kSwatchSize, dark);
    for (int top : {1, 17})
        FillSwatch(x + 6, top, x + 7, top + 7, dark);
    for (int top : {6, 22})
        FillSwatch(x + 1, top, x + 8, top + 2, dark);
    for (int row : {7, 15, 23, 31})
        FillSwatch(x, row, x + 8, row + 1, dark);
    // Selected glyphs carry a yellow (thin) or white (thick) mark.
    FillSwatch(x + 2, 18, x + 6, 22, RGB(255, 255, 0));
    // The marks centre on rows 20 and 28, the centres DrawEnvelope computes for selected handles
    // (16 + 4 and 16 + 8 + 4).
    FillSwatch(x + 2, 26, x + 6, 30, RGB(255, 255, 255));
}

// Time of the envelope mapped onto the lane's time (events played at another rate stretch it).
int64_t LaneTime(const tENVELOPESET* set, int64_t t)
{
    // Without a mapping both times are the same; the test also keeps the division below from a
    // zero span.
    if (!set || set->nMappedSpan == 0 || set->nSpan == 0)
        return t;
    // Half the span is added to round to the nearest unit. With nSpan 1000 and nMappedSpan 500,
    // time 300 gives (500 + 150000) / 1000 = 150.5, cut to 150.
    return (int64_t)(((double)(set->nSpan / 2) + (double)set->nMappedSpan * (double)t) / (double)set->nSpan);
}

int XOfTime(const tENVELOPESET* set, int64_t t)
{
    const RECT& r = set->rcLane;
    const int64_t w = std::max<int64_t>(1, r.right - r.left);
    // A lane that spans no time puts each point at its left edge instead of dividing by zero.
    if (set->nLaneSpan <= 0)
        return r.left;
    // With left 100, width 200, lane time 0 and lane span 1000, time 250 gives 100 + (50000 + 500)
    // / 1000 = 150.5, so pixel 150.
    const double x = r.left + ((double)(LaneTime(set, t) - set->nLaneTime) * (double)w + (double)(set->nLaneSpan / 2)) /
                                  (double)set->nLaneSpan;
    // Clamped while still a double, so a far-off time can't overflow the int conversion.
    return (int)std::clamp(x, -16384.0, 16383.0);
}

int YOfValue(const tENVELOPE* e, const RECT& r, double v)
{
    // Two pixels are held back so that both extremes fall inside the lane: the maximum lands on
    // top + 1, the minimum on bottom - 1.
    const int h = r.bottom - r.top - 2;
    if (h <= 0 || e->fMax == e->fMin)
        return r.top;
    // Pixels grow downwards, so the scaled value is taken from the bottom. For a lane from 0 to
    // 102 and a range of 0 to 1, h is 100 and 0.25 lands on 101 - 25 = 76.
    return r.bottom - 1 - (int)floor(h * (v - e->fMin) / ((double)e->fMax - e->fMin) + 0.5);
}

// Cubic control values (in units of A..B) of the curve shapes: fast and slow are quadratics raised
// to cubics, smooth and sharp are cubics already.
bool CurveControls(int32_t curve, double* c1, double* c2)
{
    // These numbers have to agree with the formulas in Envelope_ValueOnSegment, or the drawn curve
    // and the computed value drift apart. Fast, for example, becomes 2u - u * u, which is 0.75
    // halfway in both.
    switch (curve) {
    case ENVCURVE_FAST:
        *c1 = 2.0 / 3.0;
        *c2 = 1.0;
        return true;
    case ENVCURVE_SLOW:
        *c1 = 0.0;
        *c2 = 1.0 / 3.0;
        return true;
    case ENVCURVE_SMOOTH:
        *c1 = 0.0;
        *c2 = 1.0;
        return true;
    case ENVCURVE_SHARP:
        *c1 = 1.0;
        *c2 = 0.0;
        return true;
    default:
        // Hold, linear and unknown shapes end here; DrawSegment draws them with straight lines.
        return false;
    }
}

// Draws from the DC's current position, which the caller has to have moved to a; a itself just
// shapes the curve.
void DrawSegment(HDC dc, int32_t curve, POINT a, POINT b)
{
    if (curve == ENVCURVE_HOLD) {
        LineTo(dc, b.x, a.y);
        LineTo(dc, b.x, b.y);
        return;
    }
    double c1, c2;
    if (CurveControls(curve, &c1, &c2)) {
        const double dy = (double)b.y - a.y;
        // Control points at one and two thirds of the width make x advance evenly along the
        // Bezier, so y is a plain cubic of time.
        const POINT p[3] = {{a.x + (b.x - a.x) / 3, (LONG)lround(a.y + dy * c1)},
                            {a.x + (b.x - a.x) * 2 / 3, (LONG)lround(a.y + dy * c2)},
                            b};
        PolyBezierTo(dc, p, 3);
        return;
    }
    if (curve != ENVCURVE_LINEAR) {
        // An unknown shape: a straight line in black.
        HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
        LineTo(dc, b.x, b.y);
        // The envelope's own pen goes back in, since the caller draws the following segments with
        // it.
        SelectObject(dc, pen);
        return;
    }
    LineTo(dc, b.x, b.y);
}

bool Selected(const tENVELOPESET* set, const tENVELOPE* e, int n)
{
    return EnvelopeSet_IsPointSelected(n, set, e);
}

// One pass over an envelope: segments, the line after the last point, the handles.
void DrawEnvelope(HDC dc, tENVELOPESET* set, const tENVELOPE* e, int index, int width, COLORREF colour, int yShift,
                  int clipLeft, int clipRight)
{
    const int n = Envelope_GetCount(e);
    const tNKENVELOPE_PT* points = Envelope_Points(e);
    if (n <= 0 || !points)
        return;
    HPEN pen = CreatePen(PS_SOLID, width, colour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // The column is repainted on each pass, because the highlight and normal passes use the same
    // index with different colours.
    DrawGlyphs(index, colour);
    const RECT& lane = set->rcLane;
    // Half the handle size: 8 x 8 pixels for the thick pen, 6 x 6 for the thin one.
    const int d = width > 1 ? 4 : 3;
    const int64_t visibleEnd = set->nLaneTime + set->nLaneSpan;
    POINT p = EnvelopeSet_PointToPixel(set, e, 0, 1);
    p.y -= yShift;
    for (int i = 0; i < n; ++i) {
        // The segment that crosses the right clip edge was drawn in the previous turn, so nothing
        // visible is lost by stopping here.
        if (p.x > clipRight)
            break;
        MoveToEx(dc, p.x, p.y, nullptr);
        POINT next = {};
        if (i + 1 < n) {
            next = EnvelopeSet_PointToPixel(set, e, i + 1, 1);
            next.y -= yShift;
            if (next.x >= clipLeft)
                DrawSegment(dc, points[i].nCurve, p, next);
        } else {
            // The last value holds from the last point onwards, as in Envelope_ValueOnSegment.
            LineTo(dc, clipRight, p.y);
        }
        // Without a swatch the lines are still drawn, just without handles.
        if (p.x + 4 >= clipLeft && s_Swatch.dc) {
            // The centre row of the cell: a selected point on a thick envelope gives 16 + 8 + 4 =
            // 28.
            const int row = (Selected(set, e, i) ? 16 : 0) + (width > 1 ? 8 : 0) + 4;
            RECT g = {p.x - d, p.y - d, p.x + d, p.y + d};
            RECT shown;
            // A handle that crosses the lane edge is trimmed, and the source corner moves by the
            // same amount, so the glyph is cut rather than shifted.
            if (IntersectRect(&shown, &g, &lane))
                BitBlt(dc, shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top, s_Swatch.dc,
                       index * 8 + 4 - d + (shown.left - g.left), row - d + (shown.top - g.top), SRCCOPY);
        }
        // Compared in lane time, as visibleEnd is. The segment leaving this point is already
        // drawn, so later points can't add anything in view.
        if (LaneTime(set, points[i].nTime) >= visibleEnd)
            break;
        p = next;
    }
    // The pen has to leave the DC before it is deleted.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

bool Shown(const tENVELOPE* e)
{
    return e && !(e->dwFlags & (ENVF_HIDDEN | ENVF_NOTSHOWN));
}

} // namespace

int32_t EnvelopeKind_ColourIndex(int32_t kind)
{
    if (kind == ENVKIND_PAN || kind == ENVKIND_SURROUNDPAN || kind == ENVKIND_SMOOTHNESS || kind == ENVKIND_CENTER)
        return 1;
    // Sends share four colours in turn: the first gets 2, the fourth 5 and the fifth 2 again. Bus
    // sends cycle likewise over 6 to 9, plug-in parameters over 10 to 19.
    if (kind >= ENVKIND_FXSEND_FIRST && kind <= ENVKIND_FXSEND_LAST)
        return 2 + (kind - ENVKIND_FXSEND_FIRST) % 4;
    if (kind >= ENVKIND_BUSSEND_A && kind <= ENVKIND_BUSSEND_Z)
        return 6 + (kind - ENVKIND_BUSSEND_A) % 4;
    if (EnvelopeKind_IsPlugIn(kind))
        return 10 + (kind - ENVKIND_PLUGIN_FIRST) % 10;
    switch (kind) {
    case ENVKIND_COMPOSITELEVEL: return 20;
    case ENVKIND_FADETOCOLOR: return 21;
    case ENVKIND_VELOCITY: return 22;
    case ENVKIND_MOTIONBLUR: return 23;
    case ENVKIND_SUPERSAMPLING: return 24;
    case ENVKIND_TRANSITION: return 25;
    case ENVKIND_MUTE: return 26;
    // Kinds without a colour of their own share index 0.
    default: return 0;
    }
}

void EnvelopeColors_SetEntry(int32_t index, COLORREF base, int32_t mode)
{
    if (index < 0 || index >= kColourCount)
        return;
    const uint32_t word = mode == 1 ? g_Prefs.envelopeSatLumEnvMode : g_Prefs.envelopeSatLumNormalMode;
    // The integer division drops the last three decimal digits, and the rest is a fraction of 240:
    // 120456 gives 120 / 240 = 0.5. Anything above 240 is capped at 1.
    const double scale = std::min(1.0, (double)(word / 1000) / 240.0);
    const COLORREF normal = Color_ScaleSaturation(base, scale);
    // Moves a channel halfway towards 32: 232 becomes 132, and 0 rises to 16.
    auto dim = [](int c) { return c + (32 - c) * 128 / 256; };
    const int r = GetRValue(normal);
    const int r1 = (r + (255 - r) * 90 / 256) & 0xff, r2 = (r1 + (255 - r1) * 90 / 256) & 0xff;
    s_Normal[index] = normal;
    s_Dimmed[index] = RGB(dim(GetRValue(normal)), dim(GetGValue(normal)), dim(GetBValue(normal)));
    s_Highlight[index] = RGB(r1, r2, r2);
}

void EnvelopeColors_Rebuild(int32_t mode)
{
    // The mask clears the top byte, leaving a plain RGB value.
    for (int i = 0; i < kColourCount; ++i)
        EnvelopeColors_SetEntry(i, g_Prefs.envelopeColors[i] & 0xffffff, mode);
    s_ColoursBuilt = true;
}

COLORREF EnvelopeColors_Get(int32_t index, int32_t which)
{
    EnsureColours();
    // An index out of range falls back to colour 0, so the arrays are never read outside their
    // bounds.
    if (index < 0 || index >= kColourCount)
        index = 0;
    return which == 1 ? s_Dimmed[index] : which == 2 ? s_Highlight[index] : s_Normal[index];
}

int32_t EnvelopeLane_RebuildColours()
{
    // An existing swatch is kept as it is; to get a new one, call EnvelopeLane_FreeColours first.
    if (s_Swatch.dc)
        return 1;
    HDC screen = GetDC(nullptr);
    HDC dc = screen ? CreateCompatibleDC(screen) : nullptr;
    // Made from the screen DC because a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would have no colours.
    HBITMAP bitmap = dc ? CreateCompatibleBitmap(screen, kSwatchSize, kSwatchSize) : nullptr;
    if (screen)
        ReleaseDC(nullptr, screen);
    if (!bitmap) {
        if (dc)
            DeleteDC(dc);
        return 0;
    }
    s_Swatch.dc = dc;
    s_Swatch.bitmap = bitmap;
    s_Swatch.previous = SelectObject(dc, bitmap);
    // Just a starting background: DrawGlyphs paints over a column whenever an envelope of that
    // index is drawn.
    FillSwatch(0, 0, kSwatchSize, kSwatchSize, GetSysColor(COLOR_BTNFACE));
    FillSwatch(0, 0, kSwatchSize, 16, RGB(0, 0, 0));
    FillSwatch(0, 16, kSwatchSize, 32, RGB(255, 255, 255));
    return 1;
}

void EnvelopeLane_FreeColours()
{
    if (!s_Swatch.dc)
        return;
    // A bitmap can't be deleted while it is selected into a DC, so the first object goes back in
    // before the deletes.
    SelectObject(s_Swatch.dc, s_Swatch.previous);
    DeleteObject(s_Swatch.bitmap);
    DeleteDC(s_Swatch.dc);
    // Clearing the handles makes DrawGlyphs and the handle drawing skip their work, and lets the
    // swatch be created again.
    s_Swatch = tSWATCH();
}

double Envelope_ValueOnSegment(const tENVELOPE* e, int32_t i, int64_t t)
{
    // The time is envelope time, not lane time. An empty envelope gives its default, an index at
    // or past the last point holds the last value, and a negative index uses the first segment.
    const int n = Envelope_GetCount(e);
    const tNKENVELOPE_PT* p = Envelope_Points(e);
    double v;
    if (n <= 0 || !p) {
        v = e->fDefault;
    } else if (i >= n - 1) {
        v = p[n - 1].fValue;
    } else {
        i = i < 0 ? 0 : i;
        const double A = p[i].fValue, B = p[i + 1].fValue;
        const double T = (double)(p[i + 1].nTime - p[i].nTime), x = (double)(t - p[i].nTime);
        // Two points at the same time give a zero-length segment; this test and the std::max calls
        // below keep it from dividing by zero.
        const double u = T > 0 ? x / T : 0.0;
        switch (p[i].nCurve) {
        case ENVCURVE_HOLD: v = A; break;
        case ENVCURVE_FAST: {
            const double y = (double)(p[i + 1].nTime - t);
            // With A 0, B 1 and T 100, time 50 into the segment gives 1 - 2500 / 10000 = 0.75.
            v = B - (B - A) * y * y / std::max(T * T, 1.0);
            break;
        }
        case ENVCURVE_SLOW: v = A + (B - A) * x * x / std::max(T * T, 1.0); break;
        case ENVCURVE_SMOOTH: v = T > 0 ? A + (3 - 2 * u) * u * u * (B - A) : A; break;
        case ENVCURVE_SHARP: v = T > 0 ? A + (4 * u * u * u - 6 * u * u + 3 * u) * (B - A) : A; break;
        default: v = A + (B - A) * x / std::max(T, 1.0); break;
        }
    }
    // The bounds are sorted first because std::clamp requires low not above high, and fMin may be
    // the larger.
    return std::clamp(v, (double)std::min(e->fMin, e->fMax), (double)std::max(e->fMin, e->fMax));
}

POINT EnvelopeSet_PointToPixel(const tENVELOPESET* set, const tENVELOPE* e, int32_t index, int clampToEnd)
{
    // The lane's top left corner, or 0,0 without a set, is the answer when there is no point to
    // map.
    POINT pt = {set ? set->rcLane.left : 0, set ? set->rcLane.top : 0};
    const int n = e ? Envelope_GetCount(e) : 0;
    const tNKENVELOPE_PT* points = e ? Envelope_Points(e) : nullptr;
    if (!set || n <= 0 || !points)
        return pt;
    index = std::clamp(index, 0, n - 1);
    int64_t t = points[index].nTime;
    if (clampToEnd && set->nSpan > 0)
        t = std::min(t, set->nSpan);
    double v = points[index].fValue;
    // Points far outside the lane move to where the GDI range ends, on their curve.
    const RECT& r = set->rcLane;
    const double w = std::max(1L, r.right - r.left);
    const double span = (double)set->nLaneSpan;
    // Lane times that fall on pixels -8192 and 8191. With left 0, width 1000, span 10000 and lane
    // time 0 they are -81920 and 81910.
    const int64_t tl = set->nLaneTime + (int64_t)ceil(span * (-8192.0 - r.left) / w);
    const int64_t tr = set->nLaneTime + (int64_t)floor(span * (8191.0 - r.left) / w);
    const int64_t lt = LaneTime(set, t);
    // A point too far left slides forward along the segment it starts. The distance is in lane
    // time, so it is scaled by nSpan / nMappedSpan to get back to envelope time.
    if (lt < tl) {
        const int64_t back = set->nMappedSpan && set->nSpan ? t + (tl - lt) * set->nSpan / set->nMappedSpan : t + (tl - lt);
        t = back;
        v = Envelope_ValueOnSegment(e, index, t);
    } else if (lt > tr && index > 0) {
        const int64_t back = set->nMappedSpan && set->nSpan ? t - (lt - tr) * set->nSpan / set->nMappedSpan : t - (lt - tr);
        t = back;
        v = Envelope_ValueOnSegment(e, index - 1, t);
    }
    pt.x = XOfTime(set, t);
    pt.y = YOfValue(e, r, v);
    return pt;
}

void EnvelopeSet_Draw(tENVELOPESET* set, HDC dc, void* host, const RECT* lane, int64_t visibleStart,
                      int64_t visibleSpan, const RECT* clip, int dimmed)
{
    const int count = set ? EnvelopeSet_GetCount(set) : 0;
    if (count <= 0 || !lane || !clip)
        return;
    // Stored before drawing because the pixel mapping reads the lane from the set, and before the
    // clip test so that EnvelopeSet_PointToPixel matches this lane even when nothing needs
    // painting.
    set->rcLane = *lane;
    set->nLaneTime = visibleStart;
    set->nLaneSpan = visibleSpan;
    if (host)
        set->pLaneHost = host;
    // Five pixels of margin cover handles whose centre lies just outside the clip; they reach at
    // most 4 pixels from it.
    const int clipLeft = std::max<int>(clip->left - 5, lane->left);
    const int clipRight = std::min<int>(clip->right + 5, lane->right);
    if (clipRight < clipLeft || lane->bottom <= lane->top)
        return;
    EnsureColours();
    EnvelopeLane_RebuildColours();
    std::vector<int> order((size_t)count);
    for (int i = 0; i < count; ++i)
        order[(size_t)i] = i;
    const int selected = set->nFocusEnvelope;
    // Later envelopes paint over earlier ones, so the focused one swaps places with the last: with
    // four envelopes and focus 1 the order is 0, 3, 2, 1.
    if (selected >= 0 && selected < count)
        std::swap(order[(size_t)selected], order.back());
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, clipLeft, lane->top, clipRight, lane->bottom);
    for (int k : order) {
        const tENVELOPE* e = EnvelopeSet_GetAt(set, k);
        if (!Shown(e) || Envelope_GetCount(e) <= 0)
            continue;
        const int index = EnvelopeKind_ColourIndex(e->nKind);
        const int width = k == selected ? 2 : 1;
        // The highlight goes first and one pixel higher; the normal pass then covers all but its
        // upper edge.
        if (g_Prefs.drawEnvelopeHighlights)
            DrawEnvelope(dc, set, e, index, width, EnvelopeColors_Get(index, 2), 1, clipLeft, clipRight);
        DrawEnvelope(dc, set, e, index, width, EnvelopeColors_Get(index, dimmed ? 1 : 0), 0, clipLeft, clipRight);
    }
    // Undoes the clip rectangle set above, so the caller gets its DC back as it was.
    RestoreDC(dc, saved);
    GdiFlush();
}

void Envelope_FormatValue(const tENVELOPE* envelope, double value, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return;
    buffer[0] = 0;
    if (!envelope)
        return;
    // Parameter details are loaded on first need, so this call may write to the envelope despite
    // the const pointer.
    if (!envelope->bParamInfoValid)
        Envelope_LoadPlugInParamInfo(const_cast<tENVELOPE*>(envelope));
    const wchar_t* units = envelope->szUnits;
    wchar_t text[256] = {};
    switch (envelope->dwParamType) {
    case 0: swprintf(text, 256, L"%d %ls", (int)value, units); break;
    case 1: swprintf(text, 256, L"%.3f %ls", value, units); break;
    // The value is cut to an integer first, so 0.5 reads FALSE.
    case 2: wcscpy(text, (int)value != 0 ? L"TRUE" : L"FALSE"); break;
    case 3: {
        // Texts are counted from the minimum: with fMin 1, value 3 takes the text at index 2. An
        // index outside the list falls back to the number.
        const int index = (int)value - (int)envelope->fMin;
        const tNKLIST* texts = envelope->pEnumTexts;
        if (texts && index >= 0 && index < texts->nCount)
            swprintf(text, 256, L"%ls %ls", static_cast<const wchar_t(*)[32]>(texts->pItems)[index], units);
        else
            swprintf(text, 256, L"%d %ls", (int)value, units);
        break;
    }
    default: break;
    }
    wcsncpy(buffer, text, (size_t)capacity - 1);
    // wcsncpy leaves no terminator when it cuts a long text, so one is set here.
    buffer[capacity - 1] = 0;
}

void Envelope_GetEndLabels(const tENVELOPE* envelope, wchar_t* minimum, wchar_t* maximum, wchar_t* byDefault,
                           int capacity)
{
    struct tLABELS {
        const wchar_t *low, *high, *normal;
    };
    // A null output pointer is skipped, so a caller can ask for just some of the labels.
    auto put = [&](const tLABELS& l) {
        for (auto [out, text] : {std::pair{minimum, l.low}, {maximum, l.high}, {byDefault, l.normal}})
            if (out && capacity > 0) {
                wcsncpy(out, text, (size_t)capacity - 1);
                out[capacity - 1] = 0;
            }
    };
    if (!envelope)
        return put({L"", L"", L""});
    const int32_t kind = envelope->nKind;
    if (kind == ENVKIND_PAN || (envelope->dwFlags & ENVF_PANPLUGIN))
        return put({L"&Right", L"&Left", L"&Center"});
    if (kind == ENVKIND_SURROUNDPAN)
        return put({L"&Rear", L"&Front", L"Center"});
    // Plug-in parameters flagged as volume pass this test by and get the dB labels at the end.
    if (EnvelopeKind_IsPlugIn(kind) && !(envelope->dwFlags & ENVF_VOLUMEPLUGIN)) {
        Envelope_FormatValue(envelope, envelope->fMin, minimum, capacity);
        Envelope_FormatValue(envelope, envelope->fMax, maximum, capacity);
        Envelope_FormatValue(envelope, envelope->fDefault, byDefault, capacity);
        return;
    }
    switch (kind) {
    case ENVKIND_COMPOSITELEVEL:
        return put({L"0% Composite Strength", L"100% Composite Strength", L"100% Composite Strength"});
    case ENVKIND_FADETOCOLOR: return put({L"100% Bottom Color", L"100% Top Color", L"No Color"});
    case ENVKIND_MUTE: return put({L"&Muted", L"Not M&uted", L"Not M&uted"});
    case ENVKIND_MOTIONBLUR:
    case ENVKIND_SUPERSAMPLING: return put({L"None", L"Maximum", L"None"});
    case ENVKIND_TRANSITION:
        return put({L"0% Transition Progress", L"100% Transition Progress", L"50% Transition Progress"});
    case ENVKIND_VELOCITY: return put({L"100% Reverse Velocity", L"300% Forward Velocity", L"Normal Velocity"});
    default: return put({L"-&Inf dB", L"&6.0 dB", L"&0.0 dB"});
    }
}

// Deleted items don't come back, so the menu has to be a fresh one for each envelope.
void EnvelopeLane_SetPointMenuTexts(const tENVELOPE* envelope, HMENU menu)
{
    if (!envelope || !menu)
        return;
    wchar_t low[64], high[64], normal[64];
    Envelope_GetEndLabels(envelope, low, high, normal, 64);
    auto name = [&](UINT id, const wchar_t* label) {
        wchar_t text[96];
        // The prefix of 7 characters and a label of at most 63 fit the 96 with the terminator.
        swprintf(text, 96, L"Set to %ls", label);
        MENUITEMINFOW mii = {sizeof(mii)};
        mii.fMask = MIIM_STRING;
        mii.dwTypeData = text;
        SetMenuItemInfoW(menu, id, FALSE, &mii);
    };
    // An item that would set the same value as the default item is removed rather than named.
    if (envelope->fMin == envelope->fDefault)
        DeleteMenu(menu, ID_ENVELOPE_SET_MINIMUM, MF_BYCOMMAND);
    else
        name(ID_ENVELOPE_SET_MINIMUM, low);
    if (envelope->fMax == envelope->fDefault)
        DeleteMenu(menu, ID_ENVELOPE_SET_MAXIMUM, MF_BYCOMMAND);
    else
        name(ID_ENVELOPE_SET_MAXIMUM, high);
    name(ID_ENVELOPE_SET_DEFAULT, normal);
    SetMenuDefaultItem(menu, ID_ENVELOPE_SET_DEFAULT, FALSE);
}
