// The track view's own scroll bars: arrows, page areas and a thumb whose ends are grips that change
// the span, plus zoom buttons, a zoom slider and a corner box. They are panes of the view, laid out,
// hit-tested, painted and driven here; every change ends in the view's own range setters.
#include "framework/helpers.h"
#include "timeline/trackview.h"

#include <string.h>
#include <windowsx.h>

#include "model/app_state.h"
#include "nkui.h"
#include "resources/frame_res.h"
#include "timeline/window_hooks.h"
#include "tracks/bus_rows.h"
#include "tracks/tracks.h"

namespace {

// Runs the horizontal, track and bus scroll bars with one set of handlers that tell the bars apart
// by pane. Layout cuts a bar into pixel ranges in pane->bar; the thumb is worked out anew from the
// view's range at each paint and hit test. A press records its part in pressedPart and s_Held and
// its starting values in s_Drag; moves drag from those values, the auto-repeat steps, and EndPress
// clears the press. Layout must run before the other handlers, and the bus bar's layout after the
// track bar and the bus rows are placed.
const int kSlider = 6;     // the slider's breadth along the bar
const int kThumbPad = 12;  // the thumb is at least this long: the track it maps to is shorter by it
const int kGrip = 6;       // grips reach this far outside the thumb

// One press at a time: the pointer holds the capture.
struct tBARDRAG {
    tTVPANE* pane;
    int      origin;        // press point along the bar (the slider: moved to match the level)
    int64_t  start;         // left or top at the press (the far end for the far grip)
    int64_t  fixed;         // the end that stays while a grip moves
    int      level;
} s_Drag;

bool IsHorizontal(const tTRACKVIEW* view, const tTVPANE* pane)
{
    return pane == view->panes[TVP_HSCROLL];
}

// The bus rows' bar scrolls and zooms the bus rows, not the tracks.
bool IsBus(const tTRACKVIEW* view, const tTVPANE* pane)
{
    return pane == view->panes[TVP_BUSVSCROLL];
}

// Together with VSpan and SetVRange this lets the same code serve both vertical bars: the pane
// picks the bus rows' range or the tracks' range.
int VTop(const tTRACKVIEW* view, const tTVPANE* pane)
{
    return IsBus(view, pane) ? view->busRows.top : view->verticalTop;
}

int VSpan(const tTRACKVIEW* view, const tTVPANE* pane)
{
    return IsBus(view, pane) ? view->busRows.span : view->verticalSpan;
}

void SetVRange(tTRACKVIEW* view, const tTVPANE* pane, int top, int span, uint32_t flags)
{
    if (IsBus(view, pane))
        BusTrack_SetVerticalRange(view, top, span, flags);
    else
        TrackView_SetVerticalRange(view, top, span, flags);
}

int VZoom(tTRACKVIEW* view, const tTVPANE* pane, int steps)
{
    return IsBus(view, pane) ? BusTrack_ZoomBySteps(view, 0, steps) : TrackView_Zoom(view, 0, steps);
}

int Along(const tTRACKVIEW* view, const tTVPANE* pane, int x, int y)
{
    return IsHorizontal(view, pane) ? x : y;
}

// The low three flag bits choose the corner box: 0 leaves it out, 1, 3 and 4 are drawn as buttons
// and other values as a plain face; 3 on the horizontal bar toggles the zoom tool.
int Corner(const tTVPANE* pane)
{
    return (int)(pane->flags & 0x7);
}

// Collapses the 14 parts to empty ranges at one pixel. lo equal to hi means that a part is absent,
// and painting skips it for its empty rectangle.
void ClearParts(tTVBARLAYOUT& b, int at)
{
    for (int i = 0; i < 14; ++i)
        b.lo[i] = b.hi[i] = at;
}

// Gives a part the next n pixels from the far end going back (hi stays, lo moves).
int TakeFromEnd(tTVBARLAYOUT& b, int part, int& end, int n)
{
    // With end at 500 and n = 17 the part gets 483 to 500, and the next part taken ends at 483.
    b.hi[part] = end;
    b.lo[part] = end - n;
    end -= n;
    return end;
}

// The sizes along a bar: arrow a, least thumb m, zoom button z, corner box c.
struct tBARSIZES {
    int a, m, z, c;
};

int AtLeast(int value, int least)
{
    return value > least ? value : least;
}

// Lays the parts out from the far end back: corner, zoom controls, then the arrows, leaving the
// track between them; the extra buttons (vertical only) are already at the near end before start.
void LayOutParts(tTVBARLAYOUT& b, const tTVPANE* pane, int start, int end, const tBARSIZES& s, bool zoom, int pad)
{
    // length is taken once, before end moves, so the first two tests compare the whole bar: as it
    // shrinks, the corner goes first, then the zoom controls together, then the arrows. With a, m,
    // z and c all 17 and zoom on, the corner needs 17 + 34 + 40 + 17 = 108 pixels and the zoom
    // controls 91; at 100 only the corner is left out.
    const int length = end - start;
    const int zoomRoom = zoom ? 2 * s.z + kSlider : 0;
    if (Corner(pane) && length >= s.m + 2 * s.a + zoomRoom + s.c)
        TakeFromEnd(b, TVB_CORNER, end, s.c);
    else
        b.lo[TVB_CORNER] = b.hi[TVB_CORNER] = end;
    if (zoom && length >= s.m + 2 * s.a + zoomRoom) {
        TakeFromEnd(b, TVB_ZOOMOUT, end, s.z);
        TakeFromEnd(b, TVB_SLIDER, end, kSlider);
        TakeFromEnd(b, TVB_ZOOMIN, end, s.z);
    } else {
        for (uint32_t p : {TVB_ZOOMOUT, TVB_SLIDER, TVB_ZOOMIN})
            b.lo[p] = b.hi[p] = end;
    }
    // end has moved by now, so this tests what is really left for the two arrows and the least
    // thumb.
    if (end - start >= s.m + 2 * s.a) {
        TakeFromEnd(b, TVB_ARROWHI, end, s.a);
        b.lo[TVB_ARROWLO] = start;
        b.hi[TVB_ARROWLO] = start + s.a;
    } else {
        b.lo[TVB_ARROWHI] = b.hi[TVB_ARROWHI] = end;
        b.lo[TVB_ARROWLO] = b.hi[TVB_ARROWLO] = start;
    }
    b.trackStart = b.hi[TVB_ARROWLO];
    b.trackEnd = b.lo[TVB_ARROWHI];
    // pad is the length the thumb gets on top of its mapped size; taking it off here lets the
    // thumb still end inside the track. The least value of 1 keeps HTime's divisor above zero.
    b.trackLength = b.trackEnd - b.trackStart - pad;
    if (b.trackLength < 1)
        b.trackLength = 1;
}

void HLayout(tTRACKVIEW*, tTVPANE* pane, RECT* remaining)
{
    int h = AtLeast(GetSystemMetrics(SM_CYHSCROLL), 14);
    // Too little height left hides the bar: h = 0 gives an empty pane and leaves remaining as it
    // was.
    if (remaining->bottom - remaining->top < h)
        h = 0;
    pane->rect = {remaining->left, remaining->bottom - h, remaining->right, remaining->bottom};
    pane->width = remaining->right - remaining->left;
    pane->height = h;
    remaining->bottom -= h;
    ClearParts(pane->bar, pane->rect.right);
    const int a = GetSystemMetrics(SM_CXHSCROLL);
    const tBARSIZES sizes = {a, AtLeast(GetSystemMetrics(SM_CXHTHUMB), 12), AtLeast(a, 15),
                             AtLeast(GetSystemMetrics(SM_CXVSCROLL), 15)};
    LayOutParts(pane->bar, pane, pane->rect.left, pane->rect.right, sizes, true, kThumbPad);
}

// A vertical bar's parts along its rectangle, from start down.
void VParts(tTVPANE* pane, int start)
{
    tTVBARLAYOUT& b = pane->bar;
    ClearParts(b, pane->rect.top);
    const int a = GetSystemMetrics(SM_CYVSCROLL);
    const tBARSIZES sizes = {a, AtLeast(GetSystemMetrics(SM_CYVTHUMB), 12), AtLeast(a, 14),
                             AtLeast(GetSystemMetrics(SM_CYHSCROLL), 14)};
    // Extra buttons need a bar longer than three arrows and 12 pixels: with a = 17 that is more
    // than 63. Otherwise they stay empty, whatever the flags ask for.
    const bool extras = pane->rect.bottom - start > 3 * a + 12;
    for (uint32_t p : {TVB_EXTRA1, TVB_EXTRA2}) {
        const bool wanted = extras && (pane->flags & (p == TVB_EXTRA1 ? 0x1000u : 0x2000u));
        b.lo[p] = start;
        b.hi[p] = wanted ? start + a : start;
        start = b.hi[p];
    }
    // Flag 0x20 drops the zoom controls. pad is 0 here because ThumbRect enforces the vertical
    // thumb's least length itself.
    LayOutParts(b, pane, start, pane->rect.bottom, sizes, !(pane->flags & 0x20), 0);
}

void VLayout(tTRACKVIEW*, tTVPANE* pane, RECT* remaining)
{
    int w = AtLeast(GetSystemMetrics(SM_CXVSCROLL), 15);
    if (remaining->right - remaining->left < w)
        w = 0;
    pane->rect = {remaining->right - w, remaining->top, remaining->right, remaining->bottom};
    pane->width = w;
    pane->height = remaining->bottom - remaining->top;
    remaining->right -= w;
    VParts(pane, pane->rect.top);
}

const int kBusSeparator = 6;   // the bus bar's separator above its parts

// The bus bar takes the track bar's column from the bus rows' top down; the remaining rectangle
// keeps its width (the track bar took the column already).
void BusVLayout(tTRACKVIEW* view, tTVPANE* pane, RECT*)
{
    tTVPANE* vbar = view->panes[TVP_VSCROLL];
    const tTVPANE* rows = view->panes[TVP_BUSROWS];
    // Without visible bus rows, a track bar to split, or a rows' top strictly inside the track
    // bar, the bus bar is emptied and the track bar keeps its full height.
    if (!vbar || !rows || rows->height <= 0 || vbar->width <= 0 || rows->rect.top >= vbar->rect.bottom
        || rows->rect.top <= vbar->rect.top) {
        pane->rect = {0, 0, 0, 0};
        pane->width = pane->height = 0;
        ClearParts(pane->bar, 0);
        return;
    }
    // The bus bar reads the track bar's bottom before that is cut back below, so the order of
    // these steps matters. For a column from 0 to 600 with bus rows at 400, the track bar ends up
    // with 0 to 400 and this one with 400 to 600.
    pane->rect = {vbar->rect.left, rows->rect.top, vbar->rect.right, vbar->rect.bottom};
    pane->width = vbar->width;
    pane->height = vbar->rect.bottom - rows->rect.top;
    vbar->height = rows->rect.top - vbar->rect.top;
    vbar->rect.bottom = rows->rect.top;
    // The track bar was already laid out at full height, so its parts are placed again for the
    // shorter one.
    VParts(vbar, vbar->rect.top);
    VParts(pane, pane->rect.top + (pane->height > kBusSeparator ? kBusSeparator : pane->height));
}

// The horizontal thumb's pixel of a time, and the time of a pixel offset (track length L, extent E).
int64_t HPixel(const tTVBARLAYOUT& b, int64_t t, int64_t extent)
{
    if (extent <= 0)
        return 0;
    // With 400 pixels and an extent of 1000, time 250 gives pixel 100, and HTime turns 100 pixels
    // back into 250. Times before 0 count as 0.
    return Time_MulDivRound(t < 0 ? 0 : t, b.trackLength, extent);
}

int64_t HTime(const tTVBARLAYOUT& b, int64_t pixels, int64_t extent)
{
    if (b.trackLength <= 0)
        return 0;
    return Time_MulDivRound(pixels, extent, b.trackLength);
}

// The thumb as the bar shows it; both the paint and the hit test use it.
RECT ThumbRect(const tTRACKVIEW* view, const tTVPANE* pane, bool* farGrip)
{
    const tTVBARLAYOUT& b = pane->bar;
    RECT r = pane->rect;
    *farGrip = true;
    if (IsHorizontal(view, pane)) {
        const int64_t extent = pane->timeExtent;
        if (extent <= 0 || b.trackEnd - b.trackStart <= 0)
            return {b.trackStart, r.top, b.trackStart, r.bottom};
        int64_t s = b.trackStart + HPixel(b, view->leftTime, extent);
        // kThumbPad makes up for the shorter trackLength: on a track of 412 pixels trackLength is
        // 400, and a view of the whole extent gives 0 to 400 + 12 = 412, exactly the full track.
        int64_t e = b.trackStart + HPixel(b, view->leftTime + view->visibleSpan, extent) + kThumbPad;
        // A view reaching past the extent has its far end off the bar: the thumb stops at the
        // track's end, shows no far grip mark and keeps 8 pixels if the track has them.
        if (e > b.trackEnd) {
            e = b.trackEnd;
            *farGrip = false;
            if (s > e - 8)
                s = e - 8 > b.trackStart ? e - 8 : b.trackStart;
        }
        if (s > b.trackEnd)
            s = b.trackEnd;
        // The bar's last pixel row stays free; BarPaint fills it with the button face.
        return {(int)s, r.top, (int)e, r.bottom - 1};
    }
    const int64_t extent = pane->verticalExtent;
    const int len = b.trackEnd - b.trackStart;
    if (extent <= 0 || len <= 0)
        return {r.left, b.trackStart, r.right, b.trackStart};
    auto clampV = [extent](int64_t v) { return v < 0 ? 0 : v > extent ? extent : v; };
    int64_t s = Time_MulDivRound(clampV(VTop(view, pane)), len, extent);
    int64_t e = Time_MulDivRound(clampV((int64_t)VTop(view, pane) + VSpan(view, pane)), len, extent);
    // A thumb under 12 pixels grows to 12 by taking space from both sides in proportion: with len
    // 200, s 90 and e 94, room is 196, s moves back 8 * 90 / 196 = 3 to 87 and e becomes 99. A
    // thumb at either end of the track thus stays at that end. One filling the whole track is left
    // alone.
    if (e - s < 12 && (s > 0 || e < len)) {
        const int64_t room = s + len - e;
        s -= room > 0 ? (12 - (e - s)) * s / room : 0;
        if (s < 0)
            s = 0;
        e = s + 12;
        if (e > len) {
            e = len;
            s = len - 12 > 0 ? len - 12 : 0;
        }
    }
    return {r.left, b.trackStart + (int)s, r.right, b.trackStart + (int)e};
}

uint32_t PartAt(const tTRACKVIEW* view, const tTVPANE* pane, int p)
{
    const tTVBARLAYOUT& b = pane->bar;
    const bool horizontal = IsHorizontal(view, pane);
    if (!horizontal) {
        // These lie before the near arrow, and the arrow test below has no lower bound, so they
        // have to be tested first.
        for (uint32_t part : {TVB_EXTRA1, TVB_EXTRA2})
            if (b.hi[part] > b.lo[part] && p >= b.lo[part] && p < b.hi[part])
                return part;
    }
    if (p < b.hi[TVB_ARROWLO])
        return TVB_ARROWLO;
    if (b.hi[TVB_CORNER] > b.lo[TVB_CORNER] && p >= b.lo[TVB_CORNER])
        return TVB_CORNER;
    // Goes from the far end inward: a test checks only the near edge, so a part farther out must
    // already be ruled out.
    for (uint32_t part : {TVB_ZOOMOUT, TVB_SLIDER, TVB_ZOOMIN})
        if (b.hi[part] > b.lo[part] && p >= b.lo[part])
            return part;
    if (p >= b.lo[TVB_ARROWHI])
        return TVB_ARROWHI;
    bool farGrip;
    const RECT t = ThumbRect(view, pane, &farGrip);
    const int ts = horizontal ? t.left : t.top, te = horizontal ? t.right : t.bottom;
    int g = (pane->flags & 0x80) ? 0 : kGrip;
    // The grips reach outside the thumb, so a short one can still be stretched; the page areas
    // begin beyond them. Flag 0x80 turns the grips off.
    if (p < ts - g)
        return TVB_PAGELO;
    if (p >= te + g)
        return TVB_PAGEHI;
    // Inside the thumb a grip may take less than half of it: for 12 pixels half is 5, so the grips
    // get 5 each and the 2 in the middle still move the thumb.
    const int half = (te - ts - 2) / 2;
    if (g > half)
        g = half > 0 ? half : 0;
    if (p < ts + g)
        return TVB_GRIPLO;
    if (p < te - g)
        return TVB_THUMB;
    return TVB_GRIPHI;
}

uint32_t BarHitTest(tTRACKVIEW* view, tTVPANE* pane, int x, int y)
{
    if (pane->width <= 0 || pane->height <= 0)
        return 0;
    if (x < pane->rect.left || x >= pane->rect.right || y < pane->rect.top || y >= pane->rect.bottom)
        return 0;
    // The separator strip above the bus bar's parts is painted by this pane but does not react as
    // part of the bar.
    if (IsBus(view, pane) && y < pane->rect.top + kBusSeparator)
        return 0;
    const bool horizontal = IsHorizontal(view, pane);
    bool farGrip;
    pane->bar.thumb = ThumbRect(view, pane, &farGrip);
    const uint32_t part = PartAt(view, pane, Along(view, pane, x, y));
    UINT tip = 0;
    if (part == TVB_ZOOMIN)
        tip = horizontal ? IDS_TV_ZOOMIN_TIME : IDS_TV_ZOOMIN_HEIGHT;
    else if (part == TVB_ZOOMOUT)
        tip = horizontal ? IDS_TV_ZOOMOUT_TIME : IDS_TV_ZOOMOUT_HEIGHT;
    else if (part == TVB_CORNER && horizontal)
        tip = IDS_TV_ZOOMTOOL;
    else if (part == TVB_EXTRA1 && pane == view->panes[TVP_VSCROLL])
        tip = IDS_TV_MARKERTOOL;
    if (tip) {
        wchar_t text[257];
        WindowHook_LoadString(tip, text, 257);
        // wcsncpy adds no terminator when the text fills all 255 characters, hence the explicit
        // zero.
        wcsncpy(view->tipText, text, 255);
        view->tipText[255] = 0;
        view->state |= TVS_TIPWANTED | TVS_TIPTEXT;
    }
    return part;
}

int BarCursor(tTRACKVIEW* view, tTVPANE* pane, uint32_t code)
{
    const bool horizontal = IsHorizontal(view, pane);
    switch (code & 0xffff) {
    case TVB_SLIDER:
        return horizontal ? 9 : 10;
    case TVB_GRIPLO:
    case TVB_GRIPHI:
        return horizontal ? 13 : 14;
    default:
        return 32512;
    }
}

// ---- Painting ----

void FillFace(HDC dc, int l, int t, int r, int b, int sysColor)
{
    // An opaque, empty text output fills the rectangle with the background colour, so no brush is
    // needed. The DC is left with that colour set.
    RECT rc = {l, t, r, b};
    SetBkColor(dc, GetSysColor(sysColor));
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
}

void DrawButton(HDC dc, RECT r, bool pressed)
{
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    FillFace(dc, r.left, r.top, r.right, r.bottom, COLOR_BTNFACE);
    DrawEdge(dc, &r, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
}

// Glyphs, drawn in the button-text colour, one pixel right and down while pressed.
enum { GLYPH_PLUS, GLYPH_MINUS, GLYPH_TRIANGLES, GLYPH_FRAME, GLYPH_MAGNIFIER };

void DrawGlyph(HDC dc, RECT r, int glyph, bool pressed)
{
    const int cx = (r.left + r.right) / 2 + (pressed ? 1 : 0), cy = (r.top + r.bottom) / 2 + (pressed ? 1 : 0);
    const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
    auto bar = [&](int l, int t, int w, int h) { FillFace(dc, l, t, l + w, t + h, COLOR_BTNTEXT); };
    SetBkColor(dc, ink);
    switch (glyph) {
    case GLYPH_PLUS:
        bar(cx - 3, cy - 1, 7, 2);
        bar(cx - 1, cy - 3, 2, 7);
        break;
    case GLYPH_MINUS:
        bar(cx - 3, cy - 1, 7, 2);
        break;
    case GLYPH_TRIANGLES:
        // Columns 1, 3 and 5 pixels high grow inward from tips at cx - 4 and cx + 4, giving two
        // triangles that point apart.
        for (int i = 0; i < 3; ++i) {
            bar(cx - 4 + i, cy - i, 1, 2 * i + 1);
            bar(cx + 4 - i, cy - i, 1, 2 * i + 1);
        }
        break;
    case GLYPH_FRAME:
        bar(cx - 4, cy - 3, 9, 2);
        bar(cx - 4, cy + 3, 9, 1);
        bar(cx - 4, cy - 3, 1, 7);
        bar(cx + 4, cy - 3, 1, 7);
        break;
    case GLYPH_MAGNIFIER: {
        HPEN pen = NkGetUIPenWithStyle(PS_SOLID, 1, ink);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Ellipse(dc, cx - 4, cy - 4, cx + 2, cy + 2);
        MoveToEx(dc, cx + 1, cy + 1, nullptr);
        LineTo(dc, cx + 4, cy + 4);
        MoveToEx(dc, cx + 2, cy + 1, nullptr);
        LineTo(dc, cx + 5, cy + 4);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        break;
    }
    }
}

RECT PartRect(const tTRACKVIEW* view, const tTVPANE* pane, uint32_t part)
{
    const tTVBARLAYOUT& b = pane->bar;
    if (IsHorizontal(view, pane))
        return {b.lo[part], pane->rect.top, b.hi[part], pane->rect.bottom - 1};
    return {pane->rect.left, b.lo[part], pane->rect.right, b.hi[part]};
}

void DrawArrow(HDC dc, RECT r, UINT direction, bool pressed)
{
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    DrawFrameControl(dc, &r, DFC_SCROLL, direction | DFCS_FLAT | (pressed ? DFCS_PUSHED : 0));
    DrawEdge(dc, &r, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
}

void DrawThumb(HDC dc, const tTVPANE* pane, RECT t, bool horizontal, bool farGrip)
{
    if (t.right <= t.left || t.bottom <= t.top)
        return;
    FillFace(dc, t.left, t.top, t.right, t.bottom, COLOR_BTNFACE);
    DrawEdge(dc, &t, BDR_RAISEDINNER, BF_RECT);
    if (pane->flags & 0x80)
        return;
    const int length = horizontal ? t.right - t.left : t.bottom - t.top;
    // The mark sits up to 6 pixels in from the thumb's end: a length of 12 gives (12 - 3) / 2 = 4,
    // and under 5 pixels there is no mark.
    int inset = (length - 3) / 2;
    if (inset > 6)
        inset = 6;
    if (inset < 1)
        return;
    auto grip = [&](int at) {
        if (horizontal) {
            FillFace(dc, at - 1, t.top + 1, at, t.bottom - 2, COLOR_BTNSHADOW);
            FillFace(dc, at, t.top + 1, at + 1, t.bottom - 2, COLOR_BTNHIGHLIGHT);
        } else {
            FillFace(dc, t.left + 1, at - 1, t.right - 2, at, COLOR_BTNSHADOW);
            FillFace(dc, t.left + 1, at, t.right - 2, at + 1, COLOR_BTNHIGHLIGHT);
        }
    };
    grip((horizontal ? t.left : t.top) + inset);
    if (farGrip)
        grip((horizontal ? t.right : t.bottom) - inset);
}

void BarPaint(tTRACKVIEW* view, tTVPANE* pane, HDC dc, const RECT* clip)
{
    RECT visible;
    if (pane->width <= 0 || pane->height <= 0 || !IntersectRect(&visible, clip, &pane->rect))
        return;
    const bool horizontal = IsHorizontal(view, pane);
    const tTVBARLAYOUT& b = pane->bar;
    const uint32_t pressed = pane->bar.pressedPart;
    if (horizontal)
        FillFace(dc, pane->rect.left, pane->rect.bottom - 1, pane->rect.right, pane->rect.bottom, COLOR_BTNFACE);
    if (IsBus(view, pane)) {
        const int t = pane->rect.top;
        // The separator's 6 rows: one highlight, four face, one shadow.
        FillFace(dc, pane->rect.left, t, pane->rect.right, t + 1, COLOR_BTNHIGHLIGHT);
        FillFace(dc, pane->rect.left, t + 1, pane->rect.right, t + kBusSeparator - 1, COLOR_BTNFACE);
        FillFace(dc, pane->rect.left, t + kBusSeparator - 1, pane->rect.right, t + kBusSeparator, COLOR_BTNSHADOW);
    }

    // The track between the arrows.
    RECT track = horizontal ? RECT{b.trackStart, pane->rect.top, b.trackEnd, pane->rect.bottom - 1}
                            : RECT{pane->rect.left, b.trackStart, pane->rect.right, b.trackEnd};
    if (track.right > track.left && track.bottom > track.top) {
        const COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        const COLORREF oldBack = SetBkColor(dc, GetSysColor(COLOR_SCROLLBAR));
        const int oldMode = SetBkMode(dc, OPAQUE);
        HGDIOBJ oldBrush = SelectObject(dc, NkGetUIBrush(10001));
        PatBlt(dc, track.left, track.top, track.right - track.left, track.bottom - track.top, PATCOPY);
        SelectObject(dc, oldBrush);
        SetBkMode(dc, oldMode);
        SetBkColor(dc, oldBack);
        SetTextColor(dc, oldText);
    }
    bool farGrip;
    pane->bar.thumb = ThumbRect(view, pane, &farGrip);
    DrawThumb(dc, pane, pane->bar.thumb, horizontal, farGrip);

    DrawArrow(dc, PartRect(view, pane, TVB_ARROWLO), horizontal ? DFCS_SCROLLLEFT : DFCS_SCROLLUP,
              pressed == TVB_ARROWLO);
    DrawArrow(dc, PartRect(view, pane, TVB_ARROWHI), horizontal ? DFCS_SCROLLRIGHT : DFCS_SCROLLDOWN,
              pressed == TVB_ARROWHI);
    const int tool = view->panes[TVP_TRACKAREA] ? view->panes[TVP_TRACKAREA]->toolIndex : 0;
    struct {
        uint32_t part;
        int glyph;
        bool down;
    } buttons[] = {
        {TVB_ZOOMIN, GLYPH_PLUS, false},
        {TVB_SLIDER, -1, false},
        {TVB_ZOOMOUT, GLYPH_MINUS, false},
        {TVB_EXTRA1, GLYPH_FRAME, tool == TVT_MARKER},
        {TVB_EXTRA2, -1, false},
    };
    for (const auto& button : buttons) {
        const RECT r = PartRect(view, pane, button.part);
        if (r.right <= r.left || r.bottom <= r.top)
            continue;
        // The marker button stays down while its tool is selected, not only while pressed.
        const bool down = pressed == button.part || button.down;
        DrawButton(dc, r, down);
        if (button.glyph >= 0)
            DrawGlyph(dc, r, button.glyph, down);
    }
    const RECT corner = PartRect(view, pane, TVB_CORNER);
    if (corner.right > corner.left && corner.bottom > corner.top) {
        const int kind = Corner(pane);
        const bool down = pressed == TVB_CORNER || (kind == 3 && horizontal && tool == TVT_ZOOM);
        if (kind == 1 || kind == 3 || kind == 4) {
            DrawButton(dc, corner, down);
            if (kind == 3 && horizontal)
                DrawGlyph(dc, corner, GLYPH_MAGNIFIER, down);
            else if (kind == 4)
                DrawGlyph(dc, corner, GLYPH_TRIANGLES, down);
        } else {
            FillFace(dc, corner.left, corner.top, corner.right, corner.bottom, COLOR_BTNFACE);
        }
    }
}

// ---- Presses, drags and the auto-repeat ----

void RepaintBar(tTRACKVIEW* view, tTVPANE* pane)
{
    if (view->hwnd && pane->width > 0 && pane->height > 0) {
        Wnd_Invalidate(view->hwnd, &pane->rect, FALSE);
        UpdateWindow(view->hwnd);
    }
}

int64_t MinSpan(const tTRACKVIEW* view)
{
    // The shortest time a drag may leave visible: a width of 800 pixels gives 800 *
    // TV_MIN_UNITS_PER_PX. A width of 0 counts as one pixel.
    return (int64_t)(view->timeWidth > 0 ? view->timeWidth : 1) * TV_MIN_UNITS_PER_PX;
}

int VerticalStep(const tTVPANE* pane, bool repeat)
{
    if (pane->flags & 0x40)
        return 1;
    // Steps grow with the level: at 90 a press moves 90 / 15 = 6 and a repeat 90 / 5 = 18; at 10
    // the least values 1 and 5 apply.
    const int s = repeat ? pane->zoomLevel / 5 : pane->zoomLevel / 15;
    return repeat ? (s > 5 ? s : 5) : (s > 1 ? s : 1);
}

// Scrolls or zooms once for the part held; false when a zoom changed nothing.
bool StepPart(tTRACKVIEW* view, tTVPANE* pane, uint32_t part, bool repeat)
{
    const bool horizontal = IsHorizontal(view, pane);
    const int unit = view->rowUnit ? view->rowUnit : TV_ROW_UNIT;
    switch (part) {
    case TVB_ARROWLO:
    case TVB_ARROWHI: {
        const int sign = part == TVB_ARROWLO ? -1 : 1;
        // An arrow moves a twentieth of the visible time, a page half of it: 50 and 500 for a span
        // of 1000. The least step of 1 keeps a tiny span moving.
        if (horizontal)
            TrackView_ScrollBy(view, sign * (view->visibleSpan / 20 > 0 ? view->visibleSpan / 20 : 1), 0);
        else if (IsBus(view, pane))
            BusTrack_ScrollBy(view, sign * (view->busRows.step > 0 ? view->busRows.step : 1));
        else
            TrackView_ScrollBy(view, 0, sign * unit);
        return true;
    }
    case TVB_PAGELO:
    case TVB_PAGEHI: {
        const int sign = part == TVB_PAGELO ? -1 : 1;
        if (horizontal)
            TrackView_ScrollBy(view, sign * (view->visibleSpan / 2 > 0 ? view->visibleSpan / 2 : 1), 0);
        else if (IsBus(view, pane))
            BusTrack_ScrollBy(view, sign * (view->busRows.span > 0 ? view->busRows.span : 1));
        else
            TrackView_ScrollBy(view, 0, sign * (view->verticalSpan > unit ? view->verticalSpan : unit));
        return true;
    }
    case TVB_ZOOMIN:
    case TVB_ZOOMOUT: {
        const int sign = part == TVB_ZOOMIN ? -1 : 1;
        if (horizontal)
            return TrackView_Zoom(view, sign, 0) != 0;
        return VZoom(view, pane, sign * VerticalStep(pane, repeat)) != 0;
    }
    default:
        return true;
    }
}

bool OverPart(tTRACKVIEW* view, tTVPANE* pane, uint32_t part, int x, int y)
{
    RECT r = pane->rect;
    // Allows 10 pixels of drift to the sides of the bar, while along it the pointer must still be
    // over the same part.
    if (IsHorizontal(view, pane))
        InflateRect(&r, 0, 10);
    else
        InflateRect(&r, 10, 0);
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom)
        return false;
    return PartAt(view, pane, Along(view, pane, x, y)) == part;
}

void EndPress(tTRACKVIEW* view, tTVPANE* pane)
{
    TrackView_StopAutoRepeat(view);
    const bool apply = (view->state & TVS_BARAPPLY) != 0;
    view->state &= ~(TVS_BARPRESSED | TVS_BARAPPLY);
    view->mouseMode = 0;
    pane->bar.pressedPart = 0;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once: code run by that
    // message finds no press in progress.
    s_Drag.pane = nullptr;
    if (view->hwnd && GetCapture() == view->hwnd)
        ReleaseCapture();
    if (apply)
        TrackView_InvalidateParts(view, TVPART_ALL);
    RepaintBar(view, pane);
}

void RepeatTick(tTRACKVIEW* view)
{
    tTVPANE* pane = s_Drag.pane;
    if (!pane || !view->hwnd || GetCapture() != view->hwnd)
        return;
    const uint32_t part = pane->bar.pressedPart;
    POINT pt;
    // A tick brings no pointer position, so it is asked for here. Off the part the tick skips its
    // step but the repeat runs on, and stepping resumes once the pointer is back.
    GetCursorPos(&pt);
    ScreenToClient(view->hwnd, &pt);
    if (!part || !OverPart(view, pane, part, pt.x, pt.y))
        return;
    // A zoom at its limit ends the press here; s_Held stays set, but with s_Drag.pane null
    // BarMouse ignores the following moves and the release.
    if (!StepPart(view, pane, part, true)) {
        EndPress(view, pane);
        return;
    }
    RepaintBar(view, pane);
}

void SelectToolToggle(tTRACKVIEW* view, int tool)
{
    tTVPANE* area = view->panes[TVP_TRACKAREA];
    if (!area || !area->tools[tool])
        return;
    if (area->toolIndex == tool) {
        // Choosing the tool already in use goes back to the one before it, or to TVT_NORMAL if
        // previousTool is out of range.
        const int back = area->previousTool >= 0 && area->previousTool < TVT_COUNT ? area->previousTool : TVT_NORMAL;
        TrackView_SelectTool(view, back);
    } else {
        const int previous = area->toolIndex;
        TrackView_SelectTool(view, tool);
        area->previousTool = previous;
    }
    App_OrChanges(&g_PendingChanges, 0x200);
    TrackView_InvalidateParts(view, TVPART_ALL);
}

void Press(tTRACKVIEW* view, tTVPANE* pane, int x, int y)
{
    const bool horizontal = IsHorizontal(view, pane);
    const uint32_t part = PartAt(view, pane, Along(view, pane, x, y));
    if (part == TVB_NONE)
        return;
    view->state |= TVS_BARPRESSED;
    // Painting shows pressedPart as down, and the caller copies it to s_Held right after Press
    // returns, so a press refused below must set it back to 0.
    pane->bar.pressedPart = part;
    s_Drag.pane = pane;
    auto capture = [&] {
        if (view->hwnd)
            SetCapture(view->hwnd);
    };
    switch (part) {
    case TVB_ARROWLO:
    case TVB_ARROWHI:
    case TVB_PAGELO:
    case TVB_PAGEHI:
        capture();
        view->mouseMode = 3;
        StepPart(view, pane, part, false);
        TrackView_StartAutoRepeat(view, RepeatTick);
        break;
    case TVB_ZOOMIN:
    case TVB_ZOOMOUT:
        // A zoom already at its limit undoes the press before any capture or repeat has started.
        if (!StepPart(view, pane, part, false)) {
            pane->bar.pressedPart = 0;
            view->state &= ~TVS_BARPRESSED;
            s_Drag.pane = nullptr;
            return;
        }
        view->mouseMode = 3;
        capture();
        TrackView_StartAutoRepeat(view, RepeatTick);
        if (horizontal && !(pane->flags & 0x40))
            view->state |= TVS_BARAPPLY;
        break;
    case TVB_SLIDER:
        // Without levels the slider has nothing to choose, and the scaling below would have a zero
        // divisor.
        if (pane->maxZoomLevel < 1) {
            pane->bar.pressedPart = 0;
            view->state &= ~TVS_BARPRESSED;
            s_Drag.pane = nullptr;
            return;
        }
        view->mouseMode = 3;
        if (horizontal && !(pane->flags & 0x40))
            view->state |= TVS_BARAPPLY;
        // Moves origin to where level 0 would be, so that a drag starts from the present level
        // without a jump. With a maximum of 50, level 20 and x = 300, origin is 300 - 40 = 260; 10
        // pixels to the right then give 50 * 50 / 100 = 25. Vertical bars use 200 pixels for the
        // full range, and moving up raises the level.
        s_Drag.origin = horizontal ? x - MulDiv(pane->zoomLevel, 100, pane->maxZoomLevel)
                                   : y - MulDiv(pane->zoomLevel, -200, pane->maxZoomLevel);
        s_Drag.start = VTop(view, pane);
        s_Drag.level = pane->zoomLevel;
        capture();
        break;
    case TVB_CORNER:
    case TVB_EXTRA1:
    case TVB_EXTRA2:
        // Nothing happens yet: tool buttons act in Release, and only if the pointer is still over
        // them.
        view->mouseMode = 3;
        capture();
        break;
    case TVB_GRIPLO:
    case TVB_THUMB:
    case TVB_GRIPHI:
        view->mouseMode = 3;
        s_Drag.origin = Along(view, pane, x, y);
        if (horizontal) {
            // start is the edge the drag moves, fixed the one that must stay; for the thumb both
            // are the left edge.
            s_Drag.start = part == TVB_GRIPHI ? view->leftTime + view->visibleSpan : view->leftTime;
            s_Drag.fixed = part == TVB_GRIPLO ? view->leftTime + view->visibleSpan : view->leftTime;
            view->state |= TVS_BARAPPLY;
        } else {
            const int64_t top = VTop(view, pane), bottom = top + VSpan(view, pane);
            s_Drag.start = part == TVB_GRIPHI ? bottom : top;
            s_Drag.fixed = part == TVB_GRIPLO ? bottom : top;
        }
        capture();
        break;
    default:
        break;
    }
    RepaintBar(view, pane);
}

void ApplyHorizontal(tTRACKVIEW* view, tTVPANE* pane, int64_t left, int64_t span, bool updateNow)
{
    if (left == view->leftTime && span == view->visibleSpan)
        return;
    TrackView_SetVisibleRange(view, left, span, TVR_PASTEND);
    if (view->hwnd) {
        Wnd_Invalidate(view->hwnd, &pane->rect, FALSE);
        // With Ctrl held Drag passes false, leaving the paint to the next WM_PAINT instead of
        // forcing it at each move.
        if (updateNow)
            UpdateWindow(view->hwnd);
    }
}

void Drag(tTRACKVIEW* view, tTVPANE* pane, int x, int y, bool ctrl)
{
    const bool horizontal = IsHorizontal(view, pane);
    // 0 for a pane that was not pressed, in which case nothing below applies. Positions are worked
    // out from the values at the press, so rounding does not add up from move to move.
    const uint32_t part = s_Drag.pane == pane ? pane->bar.pressedPart : 0;
    const int p = Along(view, pane, x, y);
    if (part == TVB_SLIDER) {
        int level = horizontal ? MulDiv(p - s_Drag.origin, pane->maxZoomLevel, 100)
                               : MulDiv(p - s_Drag.origin, pane->maxZoomLevel, -200);
        level = level < 0 ? 0 : level > pane->maxZoomLevel ? pane->maxZoomLevel : level;
        if (level == pane->zoomLevel)
            return;
        if (horizontal) {
            pane->zoomLevel = level;
            if (pane->flags & 0x40)
                return;
            int64_t span = TrackView_ZoomLevelToSpan(view, level);
            if (span < MinSpan(view))
                span = MinSpan(view);
            // Centres the new span on the cursor, then keeps left within 0 and the extent: cursor
            // 5000 and span 2000 give 4000, cursor 500 gives 0.
            int64_t left = view->cursor - span / 2;
            const int64_t extent = pane->timeExtent;
            left = left < 0 ? 0 : left > extent ? extent : left;
            ApplyHorizontal(view, pane, left, span, !ctrl);
            return;
        }
        const tTVOWNERCALLBACKS* owner = view->ownerCallbacks;
        // The level goes to the first that applies: the bus rows, the owner's callback, a bar with
        // flag 0x40 that only stores it, or the track rows.
        if (IsBus(view, pane)) {
            BusTrack_SetZoomLevel(view, 0, level);
            pane->zoomLevel = level;
        } else if (owner && owner->verticalZoomLevel) {
            owner->verticalZoomLevel(view, (int)s_Drag.start, level);
            pane->zoomLevel = level;
        } else if (pane->flags & 0x40) {
            pane->zoomLevel = level;
            TrackView_InvalidateParts(view, TVPART_TRACKAREA);
            if (view->hwnd)
                UpdateWindow(view->hwnd);
        } else {
            // A higher level means fewer rows over the same height: with 420 pixels level 0 gives
            // 420 / 21 = 20 row units and level 21 gives 10.
            TrackView_SetVerticalRange(view, (int)s_Drag.start,
                                       (int)((double)view->verticalHeight / (level + 21) * TV_ROW_UNIT), 4);
        }
        RepaintBar(view, pane);
        return;
    }
    if (part == TVB_GRIPLO || part == TVB_THUMB || part == TVB_GRIPHI) {
        const int offset = p - s_Drag.origin;
        if (horizontal) {
            const int64_t extent = pane->timeExtent;
            const int64_t dt = HTime(pane->bar, offset, extent);
            int64_t left = view->leftTime, span = view->visibleSpan;
            if (part == TVB_THUMB) {
                left = s_Drag.start + dt;
                // The view may run past the extent by three quarters of its span: with extent 1000
                // and span 400 left can reach 900.
                const int64_t limit = extent - span / 4 > 0 ? extent - span / 4 : 0;
                left = left < 0 ? 0 : left > limit ? limit : left;
            } else if (part == TVB_GRIPLO) {
                const int64_t right = s_Drag.fixed;
                left = s_Drag.start + dt;
                if (right - left < MinSpan(view))
                    left = right - MinSpan(view);
                if (left < 0)
                    left = 0;
                span = right - left;
            } else {
                int64_t right = s_Drag.start + dt;
                if (right > extent)
                    right = extent;
                left = s_Drag.fixed;
                span = right - left;
                // Applied after the extent limit, so the least span wins where the two conflict.
                if (span < MinSpan(view))
                    span = MinSpan(view);
            }
            ApplyHorizontal(view, pane, left, span, !ctrl);
            return;
        }
        const int64_t extent = pane->verticalExtent;
        const int len = pane->bar.trackEnd - pane->bar.trackStart;
        // Turns pixels into row space: 20 pixels on a track of 200 are a tenth of the extent.
        const int64_t dv = len > 0 ? Time_MulDivRound(offset, extent, len) : 0;
        const tTVPANE* area = view->panes[TVP_TRACKAREA];
        const int64_t minSpan = IsBus(view, pane) ? view->busRows.paneHeight : area ? area->rect.bottom - area->rect.top : 0;
        int64_t top = VTop(view, pane), span = VSpan(view, pane);
        if (part == TVB_THUMB) {
            top = s_Drag.start + dv;
            // Unlike the time view, the rows cannot be dragged past their end; if everything fits,
            // limit is 0.
            const int64_t limit = extent - span > 0 ? extent - span : 0;
            top = top < 0 ? 0 : top > limit ? limit : top;
        } else if (part == TVB_GRIPLO) {
            const int64_t bottom = s_Drag.fixed;
            top = s_Drag.start + dv;
            if (bottom - top < minSpan)
                top = bottom - minSpan;
            if (top < 0)
                top = 0;
            span = bottom - top;
        } else {
            int64_t bottom = s_Drag.start + dv;
            if (bottom > extent)
                bottom = extent;
            top = s_Drag.fixed;
            span = bottom - top;
            if (span < minSpan)
                span = minSpan;
        }
        if (top != VTop(view, pane) || span != VSpan(view, pane))
            SetVRange(view, pane, (int)top, (int)span, 0);
    }
}

uint32_t s_Held;   // the part pressed, while the pointer may have left it

void Release(tTRACKVIEW* view, tTVPANE* pane, int x, int y)
{
    const bool horizontal = IsHorizontal(view, pane);
    const uint32_t part = s_Held;
    const bool over = OverPart(view, pane, part, x, y);
    // The tool switches only on release over the same part, so moving off the button first cancels
    // the click.
    if (part == TVB_CORNER && over && Corner(pane) == 3 && horizontal)
        SelectToolToggle(view, TVT_ZOOM);
    else if (part == TVB_EXTRA1 && over && pane == view->panes[TVP_VSCROLL])
        SelectToolToggle(view, TVT_MARKER);
    s_Held = 0;
    EndPress(view, pane);
    if (view->hwnd)
        UpdateWindow(view->hwnd);
    TrackView_RefreshHover(view);
}

void DoubleClick(tTRACKVIEW* view, tTVPANE* pane, int x, int y)
{
    const bool horizontal = IsHorizontal(view, pane);
    const uint32_t part = PartAt(view, pane, Along(view, pane, x, y));
    if (part == TVB_CORNER && Corner(pane) == 3) {
        tTVPANE* area = view->panes[TVP_TRACKAREA];
        // On the horizontal bar the first click of the pair has already toggled the zoom tool, so
        // the earlier tool is put back before zooming out fully.
        if (area && area->previousTool >= 0 && area->previousTool < TVT_COUNT)
            TrackView_SelectTool(view, area->previousTool);
        App_OrChanges(&g_PendingChanges, 0x200);
        TrackView_Zoom(view, TV_ZOOM_FULLOUT, TV_ZOOM_FULLOUT);
        // The main timeline's rows go down to their least height with the zoom.
        if (view->mainExt && !(pane->flags & 0x40)) {
            if (IsBus(view, pane)) {
                if (!BusTrack_AreAllMinimized(view))
                    BusTrack_MinimizeAll(view, 1);
            } else if (!TrackList_AreAllTracksMinimized(view)) {
                TrackList_MinimizeAllTracks(view, 1);
            }
        }
        return;
    }
    if (part == TVB_THUMB && horizontal) {
        // When the view is already fully zoomed out, the selection is shown instead. A selection
        // of 1000 with rightMargin 40 and timeWidth 800 gets a margin of 50 / 2 = 25 on each side,
        // with the start held at 0 or later; without a selection the whole extent is shown.
        if (!TrackView_Zoom(view, TV_ZOOM_FULLOUT, 0) && !(pane->flags & 0x40)) {
            int64_t start, length;
            TrackView_GetSelectionRange(view, &start, &length);
            if (length > 0) {
                const int64_t margin = Time_MulDivRound(length, view->rightMargin, view->timeWidth > 0 ? view->timeWidth : 1) / 2;
                TrackView_SetVisibleRange(view, start - margin > 0 ? start - margin : 0, length + 2 * margin, 0);
            } else {
                TrackView_SetVisibleRange(view, 0, pane->timeExtent, 0);
            }
        }
        return;
    }
    if (part == TVB_THUMB) {
        // Switches between full out and the default height: when the first zoom changes nothing,
        // the second is used.
        if (!VZoom(view, pane, TV_ZOOM_FULLOUT))
            VZoom(view, pane, TV_ZOOM_DEFAULT);
        if (view->mainExt && (pane->flags & 0x40) && !IsBus(view, pane))
            TrackList_MinimizeAllTracks(view, 1);
        if (view->hwnd)
            UpdateWindow(view->hwnd);
    }
    // What is left counts as an ordinary press, so quick clicks on an arrow or page area each take
    // effect.
    Press(view, pane, x, y);
    s_Held = pane->bar.pressedPart;
}

LRESULT BarMouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // While captured the pointer may be left of or above the window; these macros keep the
    // negative coordinates, which LOWORD and HIWORD would lose.
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (msg) {
    case WM_LBUTTONDOWN:
        Press(view, pane, x, y);
        s_Held = pane->bar.pressedPart;
        return 0;
    case WM_LBUTTONDBLCLK:
        DoubleClick(view, pane, x, y);
        return 0;
    case WM_MOUSEMOVE:
        if (s_Drag.pane == pane && view->mouseMode == 3) {
            const uint32_t held = s_Held;
            // These parts follow the pointer wherever it goes; the others only look pressed while
            // it is over them, and clearing pressedPart also pauses RepeatTick.
            if (held == TVB_SLIDER || held == TVB_GRIPLO || held == TVB_THUMB || held == TVB_GRIPHI) {
                Drag(view, pane, x, y, (wParam & MK_CONTROL) != 0);
            } else {
                const uint32_t shown = OverPart(view, pane, held, x, y) ? held : 0;
                if (shown != pane->bar.pressedPart) {
                    pane->bar.pressedPart = shown;
                    RepaintBar(view, pane);
                }
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (s_Drag.pane == pane)
            Release(view, pane, x, y);
        return 0;
    case WM_CANCELMODE:
        if (s_Drag.pane == pane || pane->bar.pressedPart) {
            s_Held = 0;
            // A cancelled press switches no tool, as Release is not called, and the whole view is
            // repainted.
            view->state |= TVS_BARAPPLY;
            EndPress(view, pane);
            if (view->hwnd)
                UpdateWindow(view->hwnd);
        }
        return 0;
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU:
        return 0;
    default:
        return view->hwnd ? DefWindowProcW(view->hwnd, msg, wParam, lParam) : 0;
    }
}

} // namespace

// The three tables differ only in their layout function; the shared handlers tell the bars apart
// by comparing the pane with view->panes, so each table must serve its matching pane.
const tTVPANEHANDLERS g_TrackViewHScrollBar = {nullptr, HLayout, BarHitTest, BarMouse, BarPaint,
                                               BarCursor, nullptr, nullptr, nullptr};
const tTVPANEHANDLERS g_TrackViewVScrollBar = {nullptr, VLayout, BarHitTest, BarMouse, BarPaint,
                                               BarCursor, nullptr, nullptr, nullptr};
const tTVPANEHANDLERS g_TrackViewBusVScrollBar = {nullptr, BusVLayout, BarHitTest, BarMouse, BarPaint,
                                                  BarCursor, nullptr, nullptr, nullptr};
