// The four instruments of the Video Scopes: each one's graticule (drawn once per layout or option
// into the off-screen picture), analysis (the frame's trace, on the preview renderer's thread) and
// readout (on the screen, under the mouse).
#include "preview/scopes.h"

#include <math.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <iterator>

#include "nkkernel.h"
#include "preview/preview_display.h"
#include "nkprintf.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Ceiling of the accumulated trace: Raise and the composite and parade traces climb towards it and
// stop a little short, because the integer division reaches 0 first.
constexpr uint8_t kTraceTop = 220;

// Address of a pixel of four bytes: blue, green, red, then the trace intensity. Nothing is checked
// here, so the caller must have clipped x and y to the picture. Widening before multiplying keeps
// the offset at pointer width.
uint8_t* Px(const tAAPICTURE* p, LONG x, LONG y)
{
    return p->top + static_cast<intptr_t>(p->step) * y + static_cast<intptr_t>(x) * 4;
}

int32_t Width(const RECT& r) { return r.right - r.left; }
int32_t Height(const RECT& r) { return r.bottom - r.top; }

// One step of a trace pixel towards 220: a + floor((220 - a) / divisor), into all four bytes.
void Raise(uint8_t* px, int divisor)
{
    // The fourth byte holds the intensity so far, so repeated hits brighten a pixel by ever
    // smaller steps. From 0, divisor 2 gives 110, 165, 192 and stalls at 219; divisor 4 gives 55,
    // 96, 127 and stalls at 217.
    const int a = px[3];
    const uint8_t v = static_cast<uint8_t>(a + (kTraceTop - a) / divisor);
    px[0] = px[1] = px[2] = px[3] = v;
}

// Covers x0 up to but not including x1, and draws nothing if the clipped span is empty. The clip
// rectangle must lie inside the picture, as Px checks nothing. The intensity byte is left alone,
// so a graticule stroke does not count as trace.
void HLine(const tAAPICTURE* p, LONG x0, LONG x1, LONG y, COLORREF c, const RECT& clip)
{
    if (y < clip.top || y >= clip.bottom)
        return;
    for (LONG x = std::max(x0, clip.left); x < std::min(x1, clip.right); ++x) {
        uint8_t* px = Px(p, x, y);
        px[0] = GetBValue(c);
        px[1] = GetGValue(c);
        px[2] = GetRValue(c);
    }
}

// The vertical counterpart of HLine, with the same rules: y1 is excluded and clip must lie within
// the picture.
void VLine(const tAAPICTURE* p, LONG x, LONG y0, LONG y1, COLORREF c, const RECT& clip)
{
    if (x < clip.left || x >= clip.right)
        return;
    for (LONG y = std::max(y0, clip.top); y < std::min(y1, clip.bottom); ++y) {
        uint8_t* px = Px(p, x, y);
        px[0] = GetBValue(c);
        px[1] = GetGValue(c);
        px[2] = GetRValue(c);
    }
}

// Measures with the font currently selected into dc, so UseFont has to come first. If GDI fails,
// the size stays 0 by 0.
SIZE Extent(HDC dc, const wchar_t* text)
{
    SIZE s = {};
    GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &s);
    return s;
}

// A text with its top-left corner at (x, y) in the colour, clipped to the rectangle; its rectangle.
RECT Text(HDC dc, const wchar_t* text, LONG x, LONG y, COLORREF colour, const RECT& clip)
{
    const SIZE s = Extent(dc, text);
    SetTextColor(dc, colour);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    ExtTextOutW(dc, x, y, ETO_CLIPPED, &clip, text, static_cast<UINT>(wcslen(text)), nullptr);
    // The full extent is returned, not the clipped part, so a remembered label rectangle can reach
    // beyond the scope area; ValueBox clips it later.
    return RECT{x, y, x + s.cx, y + s.cy};
}

// Returns the object that was selected before; the caller must select it back when its text is
// done.
HGDIOBJ UseFont(HDC dc)
{
    return SelectObject(dc, NkGetUIFont(100));
}

// Percent per pixel code value. Full range without setup gives 100 / 255 = 0.392; studio range
// with setup gives 92.5 / 219 = 0.422. A range of 0 or less falls back to 255 to avoid dividing by
// zero.
double Levels100(const tSCOPELEVELS* l)
{
    return (100.0 - l->setup) / (l->range > 0 ? l->range : 255.0);
}

// ---- Label margins shared by the waveform and the parade ----

// Right-aligned labels in a left margin as wide as the widest (1 before, 2 after), each centred on
// its row; the data area starts after the margin. The last label drawn is remembered.
template <class RowOf>
void LeftLabels(tSCOPEPANE* pane, HDC dc, const int* values, int count, RowOf rowOf)
{
    wchar_t text[16];
    // Two passes are needed: the margin's width must be known before a label can be right-aligned
    // in it.
    LONG widest = 0;
    for (int i = 0; i < count; ++i) {
        NkPrintFN(text, 16, L"$d", values[i]);
        widest = std::max(widest, Extent(dc, text).cx);
    }
    pane->data = pane->scope;
    // The clamp to the scope's right edge leaves an empty data area, not an inverted one, when the
    // pane is narrower than its labels.
    pane->data.left = std::min(pane->scope.right, pane->scope.left + 1 + widest + 2);
    for (int i = 0; i < count; ++i) {
        NkPrintFN(text, 16, L"$d", values[i]);
        const SIZE s = Extent(dc, text);
        const LONG y = rowOf(values[i]) - s.cy / 2;
        // Overwritten on each turn, so the label of the last value in the list survives; LabelBox
        // later puts the mouse readout over it.
        pane->lastLabel = Text(dc, text, pane->scope.left + 1 + widest - s.cx, y, kScopeMain, pane->scope);
    }
}

// ---- Vectorscope ----

struct tVECTORGEOM {
    // Radius of the full scale and the centre, in pixels. The centre is kept as a fraction: a
    // width of 101 puts it 50.5 from the left edge.
    double r, cx, cy;
};

tVECTORGEOM VectorGeom(const tSCOPEPANE* pane)
{
    const RECT& s = pane->scope;
    return {std::min(Width(s), Height(s)) / 2.0, s.left + Width(s) / 2.0, s.top + Height(s) / 2.0};
}

struct tTARGET {
    // The colours are fractions of the signal range, so one table serves both full and studio
    // range; VectorGraticule turns them into code values.
    const wchar_t* label;
    double r, g, b;
};
constexpr tTARGET kTargets[] = {
    {L"R", 0.75, 0, 0}, {L"Yl", 0.75, 0.75, 0}, {L"G", 0, 0.75, 0},
    {L"Cy", 0, 0.75, 0.75}, {L"B", 0, 0, 0.75}, {L"Mg", 0.75, 0, 0.75},
};

// Rounds to the nearest, halves away from zero (as lround, without its call for the usual case).
inline LONG Nearest(double v)
{
    return v >= 0 ? static_cast<LONG>(v + 0.5) : lround(v);
}

POINT RoundPoint(double x, double y)
{
    return POINT{static_cast<LONG>(lround(x)), static_cast<LONG>(lround(y))};
}

void VectorGraticule(tSCOPEPANE* pane, HDC dc, const tAAPICTURE* pic, const tSCOPELEVELS* levels)
{
    // The vectorscope has no margins. VectorGeom measures the scope area while the trace is
    // clipped to the data area, so the two must be the same rectangle.
    pane->data = pane->scope;
    const double J = Scope_VectorScale(pane);
    const tVECTORGEOM g = VectorGeom(pane);
    const HGDIOBJ oldFont = UseFont(dc);
    wchar_t text[16];
    // The labels with GDI first, then the strokes straight into the pixels.
    for (int v = 20; v <= 100 && v <= J; v += 20) {
        NkPrintFN(text, 16, L"$d", v);
        const SIZE s = Extent(dc, text);
        const double radius = v * g.r / J;
        pane->lastLabel = Text(dc, text, static_cast<LONG>(g.cx) + 1,
                               static_cast<LONG>(g.cy - radius) + 1 - s.cy, kScopeMain, pane->scope);
    }
    struct tBOX {
        double x, y;
    } boxes[6];
    // Stays false at the magnified scale, where boxes is not filled in.
    bool visible[6] = {};
    // Comparing doubles for equality works here because Scope_VectorScale returns this very
    // literal.
    if (J == 120.0) {
        // Pixels per unit of Scope_U and Scope_V. It is the same product as k in VectorAnalyse, so
        // a 75 % colour bar in the frame lands on its target whatever the levels.
        const double f = Levels100(levels) * 2.0 * g.r / 120.0;
        for (int i = 0; i < 6; ++i) {
            const tTARGET& t = kTargets[i];
            // The target as a pixel would carry it: 0.75 becomes 191.25 in full range and 16 +
            // 0.75 * 219 = 180.25 in studio range.
            const double R = levels->black + levels->range * t.r, G = levels->black + levels->range * t.g,
                         B = levels->black + levels->range * t.b;
            boxes[i] = {g.cx + Scope_U(R, G, B) * f, g.cy - Scope_V(R, G, B) * f};
            const SIZE s = Extent(dc, t.label);
            const POINT c = RoundPoint(boxes[i].x, boxes[i].y);
            const RECT label = {c.x - s.cx / 2, c.y - s.cy / 2, c.x - s.cx / 2 + s.cx, c.y - s.cy / 2 + s.cy};
            RECT seen;
            // A target whose label falls wholly outside the scope area gets no marks either.
            visible[i] = IntersectRect(&seen, &label, &pane->scope) != 0;
            Text(dc, t.label, label.left, label.top, kScopeReference, pane->scope);
        }
    }
    SelectObject(dc, oldFont);
    // GDI may hold its calls back in a batch. They have to be finished before the strokes write
    // the same pixels directly, or text could land on top of them later.
    GdiFlush();
    for (int v = 20; v <= 100 && v <= J; v += 20)
        AaStroke_Circle(pic, g.cx, g.cy, v * g.r / J, kScopeMain);
    // The cross-hair stays open within 30 units of the centre. With a radius of 120 pixels that is
    // 30 pixels at scale 120 and 80 at scale 45.
    const LONG gap = lround(30.0 * g.r / J);
    const LONG cx = static_cast<LONG>(g.cx), cy = static_cast<LONG>(g.cy);
    HLine(pic, pane->scope.left, cx - gap, cy, kScopeMain, pane->scope);
    HLine(pic, cx + gap, pane->scope.right, cy, kScopeMain, pane->scope);
    VLine(pic, cx, pane->scope.top, cy - gap, kScopeMain, pane->scope);
    VLine(pic, cx, cy + gap, pane->scope.bottom, kScopeMain, pane->scope);
    const uint8_t ref[3] = {GetBValue(kScopeReference), GetGValue(kScopeReference), GetRValue(kScopeReference)};
    for (int i = 0; i < 6 && J == 120.0; ++i) {
        if (!visible[i])
            continue;
        // Screen rows grow downwards, so y is negated to give the usual anticlockwise angle; the
        // lambda at() negates it back.
        const double ex = boxes[i].x - g.cx, ey = g.cy - boxes[i].y;
        const double d = sqrt(ex * ex + ey * ey), theta = atan2(ey, ex);
        auto at = [&](double radius, double angle) {
            return tBOX{g.cx + radius * cos(angle), g.cy - radius * sin(angle)};
        };
        const double deg = kPi / 180.0;
        // The marks are four corner brackets around the target, 10 degrees to either side and from
        // 0.8 to 1.2 of its distance, open in the middle of each edge.
        for (double side : {10.0, -10.0}) {
            const double a = theta + side * deg;
            // Two radial strokes on each side. With d = 100 they run from 80 to 93.3 and from
            // 106.7 to 120.
            for (double from : {0.8, 1.2 - 0.4 / 3.0}) {
                const tBOX p0 = at(from * d, a), p1 = at((from + 0.4 / 3.0) * d, a);
                AaStroke_Line(pic, &pane->scope, ref, p0.x, p0.y, p1.x, p1.y);
            }
            for (double radius : {0.8 * d, 1.2 * d}) {
                // The arc runs from 10 degrees in to 3 degrees, leaving a gap of 6 degrees between
                // the two sides.
                const tBOX p0 = at(radius, theta + side * deg), p1 = at(radius, theta + side * 0.3 * deg);
                AaStroke_Arc(pic, g.cx, g.cy, radius, p0.x, p0.y, p1.x, p1.y, kScopeReference, &pane->scope);
            }
        }
    }
}

void VectorAnalyse(tSCOPEPANE* pane, HDC, const tAAPICTURE* pic, const tSCOPELEVELS* levels, const tSCOPEFRAME* f)
{
    const RECT& d = pane->data;
    const int64_t m = std::min(Width(d), Height(d));
    if (m <= 0 || f->width <= 0 || f->height <= 0)
        return;
    // Sampling step for rows and columns alike, so about one pixel in n * n is read. A 320 x 240
    // frame on a 400 pixel scope gives 307200 / 160000 = 1, which reads them all; 1920 x 1080
    // gives 51, held at 8. The 64-bit products keep large frames from overflowing.
    const int32_t n = static_cast<int32_t>(
        std::clamp<int64_t>(static_cast<int64_t>(f->width) * f->height * 4 / (m * m), 1, 8));
    const tVECTORGEOM g = VectorGeom(pane);
    // Combines the scale of the rings with the level conversion; the 2 belongs to the target
    // positions in VectorGraticule too and must change in both places.
    const double k = g.r / Scope_VectorScale(pane) * Levels100(levels) * 2.0;
    for (int32_t row = 0; row < f->height; row += n) {
        const uint8_t* p = f->first + static_cast<intptr_t>(f->step) * row;
        for (int32_t col = 0; col < f->width; col += n, p += 4 * n) {
            const double b = p[0], gr = p[1], r = p[2];
            const LONG x = Nearest(g.cx + k * Scope_U(r, gr, b));
            const LONG y = Nearest(g.cy - k * Scope_V(r, gr, b));
            // One pixel more than the border is refused, because the four neighbours raised below
            // are not checked again.
            if (x <= d.left || x >= d.right - 1 || y <= d.top || y >= d.bottom - 1)
                continue;
            // A plus-shaped dot: the centre climbs faster than its arms, so single samples stay
            // visible and dense areas still show a peak.
            Raise(Px(pic, x, y), 2);
            Raise(Px(pic, x - 1, y), 4);
            Raise(Px(pic, x + 1, y), 4);
            Raise(Px(pic, x, y - 1), 4);
            Raise(Px(pic, x, y + 1), 4);
        }
    }
    // The graticule goes on last, since its strength at a pixel depends on the finished trace
    // intensity there.
    Scope_ApplyRuns(pane, pic);
}

// The value box of a readout: the text in black at a place, clipped to the scope area.
RECT ValueBox(HDC dc, const wchar_t* text, LONG x, LONG y, const RECT& extra, const RECT& clip)
{
    const SIZE s = Extent(dc, text);
    // The padding is 5 at the sides, 2 above and 1 below. The box then grows to cover extra, so
    // that the label beneath cannot show through, and is clipped last.
    RECT box = {x - 5, y - 2, x + s.cx + 5, y + s.cy + 1};
    if (!IsRectEmpty(&extra))
        UnionRect(&box, &box, &extra);
    IntersectRect(&box, &box, &clip);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    FillRect(dc, &box, black);
    SetTextColor(dc, kScopeReadout);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    ExtTextOutW(dc, x, y, ETO_CLIPPED, &box, text, static_cast<UINT>(wcslen(text)), nullptr);
    // The clipped box is what was really painted, and the callers store it as the readout's area.
    return box;
}

// The value centred on the graticule's last label.
RECT LabelBox(tSCOPEPANE* pane, HDC dc, const wchar_t* text)
{
    // For a label from 10 to 30 and a value 24 wide, the text starts at 20 - 12 = 8. Passing the
    // label as the extra area blacks it out even where the value is narrower.
    const SIZE s = Extent(dc, text);
    const LONG x = (pane->lastLabel.left + pane->lastLabel.right) / 2 - s.cx / 2;
    return ValueBox(dc, text, x, pane->lastLabel.top, pane->lastLabel, pane->scope);
}

// The caller owns the pen: it must select old back before deleting the pen, because GDI does not
// delete a pen still selected into a device context.
void ReadoutPen(HDC dc, HPEN* pen, HGDIOBJ* old)
{
    *pen = CreatePen(PS_SOLID, 1, kScopeReadout);
    *old = SelectObject(dc, *pen);
}

void VectorReadout(tSCOPEPANE* pane, HDC dc, POINT m)
{
    const RECT& d = pane->data;
    const double J = Scope_VectorScale(pane);
    // Whole pixels serve the GDI drawing, while the doubles below keep the half pixel of an odd
    // centre for the angle and magnitude.
    const LONG bx = (d.left + d.right) / 2, by = (d.top + d.bottom) / 2;
    const double dx = m.x - (d.left + d.right) / 2.0, dy = m.y - (d.top + d.bottom) / 2.0;
    const HGDIOBJ oldFont = UseFont(dc);
    HPEN pen;
    HGDIOBJ oldPen;
    ReadoutPen(dc, &pen, &oldPen);
    // Saved after the pen is selected, so RestoreDC removes the clipping and leaves the pen in
    // place.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, d.left, d.top, d.right, d.bottom);
    const LONG radius = lround(sqrt(dx * dx + dy * dy));
    // Bounds of the radius line in either direction. The added 1 is there because a RECT excludes
    // its right and bottom edges.
    pane->readoutLine = {std::min(bx, m.x), std::min(by, m.y), std::max(bx, m.x) + 1, std::max(by, m.y) + 1};
    if (Width(d) > 4 && Height(d) > 4) {
        const HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        // The null brush keeps the trace inside the circle visible. Ellipse leaves out the right
        // and bottom edges of its rectangle, hence the + 1 there.
        Ellipse(dc, bx - radius, by - radius, bx + radius + 1, by + radius + 1);
        SelectObject(dc, oldBrush);
        // One pixel wider than the circle on each side, so the recorded area covers the whole
        // outline.
        const RECT ring = {bx - radius - 1, by - radius - 1, bx + radius + 2, by + radius + 2};
        UnionRect(&pane->readoutLine, &pane->readoutLine, &ring);
    }
    MoveToEx(dc, bx, by, nullptr);
    LineTo(dc, m.x, m.y);
    RestoreDC(dc, saved);
    IntersectRect(&pane->readoutLine, &pane->readoutLine, &d);
    double angle;
    if (dx == 0)
        angle = dy > 0 ? 270.0 : 90.0;
    else {
        // atan2 gives -180 to 180, so the lower half is shifted up by a full turn: dx = 10, dy =
        // 10 gives -45, shown as 315.
        angle = atan2(-dy, dx) * 180.0 / kPi;
        if (angle < 0)
            angle += 360.0;
    }
    // Undoes the ring formula v * r / J. In a square of 240 pixels at scale 120 one unit is one
    // pixel, so 60 pixels from the centre reads 60 %.
    const double magnitude = sqrt(dx * dx + dy * dy) / (std::min(Width(d), Height(d)) / 2.0 / J);
    wchar_t text[48];
    // The values are floored first, so the format's own rounding cannot raise them: 89.9 is shown
    // as 89.
    NkPrintFN(text, 48, L"$.0f\u00B0, $.0f%%", floor(angle), floor(magnitude));
    const SIZE s = Extent(dc, text);
    const LONG x = d.right - 5 - s.cx, y = d.top + 1;
    // This box sits flush in the top right corner of the data area, unlike the other readouts,
    // which cover the last label.
    RECT box = {x - 5, d.top, d.right, y + s.cy + 1};
    IntersectRect(&box, &box, &d);
    FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetTextColor(dc, kScopeReadout);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    ExtTextOutW(dc, x, y, ETO_CLIPPED, &box, text, static_cast<UINT>(wcslen(text)), nullptr);
    pane->readoutBox = box;
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    SelectObject(dc, oldFont);
}

// ---- Waveform monitor ----

constexpr int kWaveLabels[] = {-20, 0, 20, 40, 60, 80, 100, 120};

// The cast drops the fraction just as WaveAnalyse does, so a trace level falls on the row of its
// line. In a pane 320 high a unit is 2 rows and level 100 lies 260 above the bottom.
LONG WaveRow(const tSCOPEPANE* pane, double level)
{
    return static_cast<LONG>(Scope_WaveformZero(pane) - level * Scope_WaveformUnit(pane));
}

void WaveGraticule(tSCOPEPANE* pane, HDC dc, const tAAPICTURE* pic, const tSCOPELEVELS* levels)
{
    const HGDIOBJ oldFont = UseFont(dc);
    LeftLabels(pane, dc, kWaveLabels, static_cast<int>(std::size(kWaveLabels)),
               [&](int v) { return WaveRow(pane, v); });
    SelectObject(dc, oldFont);
    GdiFlush();
    const RECT& s = pane->scope;
    const RECT& d = pane->data;
    // The fine lines run across the label margin too; they lie midway between the labelled levels.
    // The stronger lines keep to the data area.
    for (int v : {-10, 10, 30, 50, 70, 90, 110})
        HLine(pic, s.left, s.right, WaveRow(pane, v), kScopeFine, s);
    for (int v : {-20, 20, 40, 60, 80, 120})
        HLine(pic, d.left, d.right, WaveRow(pane, v), kScopeSecondary, d);
    for (int v : {0, 100})
        HLine(pic, d.left, d.right, WaveRow(pane, v), kScopeMain, d);
    // The levels of the seven 75 % bars, each over its seventh of the width.
    static const double kBars[7][3] = {{0.75, 0.75, 0.75}, {0.75, 0.75, 0}, {0, 0.75, 0.75}, {0, 0.75, 0},
                                       {0.75, 0, 0.75},    {0.75, 0, 0},    {0, 0, 0.75}};
    const int32_t w = Width(d);
    for (int k = 0; k < 7; ++k) {
        // Neighbouring bars share their boundary, so no column is lost to rounding: a width of 100
        // splits at 0, 14, 28, 42, 57, 71, 85 and 100. The line below then pulls each end in by 2
        // to separate the strokes.
        const LONG x0 = d.left + static_cast<LONG>(static_cast<int64_t>(k) * w / 7);
        const LONG x1 = d.left + static_cast<LONG>(static_cast<int64_t>(k + 1) * w / 7);
        // The bars are fractions of the range, so black and range play no part here; setup lifts
        // black and compresses the rest, as it does in WaveAnalyse.
        const double level = levels->setup + Scope_Y(kBars[k][0], kBars[k][1], kBars[k][2]) * (100.0 - levels->setup);
        HLine(pic, x0 + 2, x1 - 2, WaveRow(pane, level), kScopeReference, d);
    }
}

void WaveAnalyse(tSCOPEPANE* pane, HDC, const tAAPICTURE* pic, const tSCOPELEVELS* levels, const tSCOPEFRAME* f)
{
    const RECT& d = pane->data;
    const int32_t dw = Width(d), dh = Height(d);
    if (dw <= 0 || dh <= 0 || f->width <= 0 || f->height <= 0)
        return;
    // Row step, from 1 to 8: 480 lines on 400 rows give 4, while 1080 give 10, held at 8.
    const int32_t n = std::clamp<int32_t>(static_cast<int32_t>(static_cast<int64_t>(f->height) * 4 / dh), 1, 8);
    const double e = Scope_WaveformUnit(pane), zero = Scope_WaveformZero(pane), scale = Levels100(levels);
    const bool composite = pane->optionId == SCOPEOPT_WAVE_COMPOSITE;
    std::vector<int32_t> source(static_cast<size_t>(dw));
    // Frame column for each screen column, worked out once instead of per row. Going from screen
    // to frame leaves no gaps: narrow frames repeat pixels and wide ones skip some.
    for (int32_t j = 0; j < dw; ++j)
        source[j] = std::min<int32_t>(static_cast<int32_t>(static_cast<int64_t>(j) * f->width / dw), f->width - 1);
    const int32_t rows = f->height / n;
    for (int32_t t = 0; t < rows; ++t) {
        // The composite trace paints a whole vertical span per sample, so it uses every second
        // sampled row.
        if (composite && (t & 1))
            continue;
        const uint8_t* row = f->first + static_cast<intptr_t>(f->step) * (static_cast<int64_t>(t) * n);
        for (int32_t j = 0; j < dw; ++j) {
            const uint8_t* p = row + source[j] * 4;
            const double b = p[0], g = p[1], r = p[2];
            // Maps black to the setup level and black + range to 100. In studio range with setup,
            // a luminance of 16 gives 7.5 and 235 gives 7.5 + 92.5 = 100.
            const double level = levels->setup + (Scope_Y(r, g, b) - levels->black) * scale;
            const double yf = zero - level * e;
            if (!composite) {
                const LONG y = static_cast<LONG>(yf);
                // Levels outside the data area are dropped here, whereas the composite spans below
                // are clamped to its edge rows.
                if (y > d.top && y < d.bottom)
                    Raise(Px(pic, d.left + j, y), 4);
                continue;
            }
            const double u = Scope_U(r, g, b), v = Scope_V(r, g, b);
            // Half the height of the span in rows, from the size of the colour difference. A
            // neutral pixel, with both differences 0, shrinks to a single dot at its luminance.
            const double c = sqrt(u * u + v * v) * scale * e;
            const LONG y0 = std::clamp<LONG>(static_cast<LONG>(yf - c), d.top, d.bottom - 1);
            const LONG y1 = std::clamp<LONG>(static_cast<LONG>(yf + c), d.top, d.bottom - 1);
            for (LONG y = y0; y <= y1; ++y) {
                uint8_t* px = Px(pic, d.left + j, y);
                const int a = px[3];
                // A first hit starts at 24 because 220 / 16 would give a faint 13. Later hits add
                // a sixteenth of the remainder, 24 to 36 and so on, so overlapping spans saturate
                // slowly.
                const uint8_t next = static_cast<uint8_t>(a == 0 ? 24 : a + (kTraceTop - a) / 16);
                px[0] = px[1] = px[2] = px[3] = next;
            }
        }
    }
    Scope_ApplyRuns(pane, pic);
}

void HorizontalReadout(tSCOPEPANE* pane, HDC dc, POINT m, const wchar_t* text)
{
    const RECT& d = pane->data;
    HPEN pen;
    HGDIOBJ oldPen;
    ReadoutPen(dc, &pen, &oldPen);
    // The line is drawn before the value box, so the box covers it wherever the two cross.
    MoveToEx(dc, d.left, m.y, nullptr);
    LineTo(dc, d.right, m.y);
    pane->readoutLine = {d.left, m.y, d.right, m.y + 1};
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    const HGDIOBJ oldFont = UseFont(dc);
    pane->readoutBox = LabelBox(pane, dc, text);
    SelectObject(dc, oldFont);
}

void WaveReadout(tSCOPEPANE* pane, HDC dc, POINT m)
{
    wchar_t text[32];
    // The inverse of WaveRow: with 2 rows per unit, 100 rows above zero reads 50 %. Flooring sends
    // the row just below zero, at -0.5, to -1.
    NkPrintFN(text, 32, L"$.0f%%", floor((Scope_WaveformZero(pane) - m.y) / Scope_WaveformUnit(pane)));
    HorizontalReadout(pane, dc, m, text);
}

// ---- Histogram ----

LONG HistX(const tSCOPEPANE* pane, double v)
{
    // The axis starts 16 units left of value 0. In a pane 576 wide a unit is 2 pixels, so value
    // 128 lies 288 from the left.
    return pane->scope.left + static_cast<LONG>((v + 16.0) * Scope_HistogramUnit(pane));
}

void HistGraticule(tSCOPEPANE* pane, HDC dc, const tAAPICTURE* pic, const tSCOPELEVELS*)
{
    const HGDIOBJ oldFont = UseFont(dc);
    const LONG textHeight = Extent(dc, L"0").cy;
    pane->data = pane->scope;
    Scope_HistogramDataColumns(pane, &pane->data.left, &pane->data.right);
    // One text line is kept free above for the scale and one below for the statistics. The two
    // clamps stop the data area from turning inside out in a low pane.
    pane->data.top = std::min(pane->scope.bottom, pane->scope.top + 1 + textHeight + 1);
    pane->data.bottom = std::max(pane->data.top, pane->scope.bottom - (1 + textHeight + 1));
    wchar_t text[16];
    for (int v : {0, 64, 128, 192, 255}) {
        NkPrintFN(text, 16, L"$d", v);
        const SIZE s = Extent(dc, text);
        pane->lastLabel = Text(dc, text, HistX(pane, v) - s.cx / 2, pane->scope.top + 1, kScopeMain, pane->scope);
    }
    SelectObject(dc, oldFont);
    GdiFlush();
    const RECT& d = pane->data;
    // The multiples of 64 are left out because the main lines below take those places.
    for (int v : {16, 32, 48, 80, 96, 112, 144, 160, 176, 208, 224, 240})
        VLine(pic, HistX(pane, v), d.top, d.bottom, kScopeFine, pane->scope);
    for (int v : {0, 64, 128, 192, 255})
        VLine(pic, HistX(pane, v), d.top, d.bottom, kScopeMain, pane->scope);
}

// Luminance rounded to the nearest: (299 R + 587 G + 114 B + 500) / 1000 in whole numbers, which
// is exact where the real products would round a half the wrong way.
struct tLUMATABLE {
    // One entry per byte value and channel, so a pixel costs three lookups, two additions and one
    // division. The rounding 500 is folded into the red table and must not be added again.
    uint32_t r[256], g[256], b[256];
    tLUMATABLE()
    {
        for (uint32_t v = 0; v < 256; ++v) {
            r[v] = 299 * v + 500;
            g[v] = 587 * v;
            b[v] = 114 * v;
        }
    }
};
// White sums to 255000 + 500, and dividing by 1000 gives 255, so the result cannot leave the 256
// bins.
const tLUMATABLE kLuma;

// The frame's counts of one channel (0 blue ... 3 alpha, -1 luminance), or with all set, the
// luminance, red, green and blue counts in one pass. Every pixel is read.
void CountBins(const tSCOPEFRAME* f, int channel, uint32_t bins[256], uint32_t (*all)[256] = nullptr)
{
    // With all set, bins is not touched and may be null; all must then point at four rows of 256.
    if (all)
        memset(all, 0, 4 * 256 * sizeof(uint32_t));
    else
        memset(bins, 0, 256 * sizeof(uint32_t));
    for (int32_t y = 0; y < f->height; ++y) {
        const uint8_t* p = f->first + static_cast<intptr_t>(f->step) * y;
        if (all) {
            for (int32_t x = 0; x < f->width; ++x, p += 4) {
                // The order luminance, red, green, blue has to match the colour list in
                // HistAnalyse.
                ++all[0][(kLuma.r[p[2]] + kLuma.g[p[1]] + kLuma.b[p[0]]) / 1000];
                ++all[1][p[2]];
                ++all[2][p[1]];
                ++all[3][p[0]];
            }
        } else if (channel >= 0) {
            for (int32_t x = 0; x < f->width; ++x, p += 4)
                ++bins[p[channel]];
        } else {
            for (int32_t x = 0; x < f->width; ++x, p += 4)
                ++bins[(kLuma.r[p[2]] + kLuma.g[p[1]] + kLuma.b[p[0]]) / 1000];
        }
    }
}

// Bars of one graph: columns of the data area from its bottom row upwards on a log scale.
void DrawBars(const tAAPICTURE* pic, const RECT& d, LONG top, LONG bottom, const uint32_t bins[256], double logN,
              const uint8_t value[4])
{
    const int32_t dw = Width(d), gh = bottom - top;
    // A frame of one pixel has a logarithm of 0, which would be a division by zero below.
    if (gh <= 0 || logN <= 0)
        return;
    for (int32_t x = 0; x < dw; ++x) {
        // Spreads the 256 bins over the columns: 512 columns show each bin twice, 128 show every
        // second one.
        const uint32_t count = bins[static_cast<int64_t>(x) * 256 / dw];
        // An empty bin has no logarithm and a single pixel has logarithm 0, so neither gets a bar.
        if (count <= 1)
            continue;
        // With a graph 100 high and a million pixels, a bin of 1000 gives 0.5 * 99 + 0.5 = 50
        // rows. A bin holding the entire frame gives 99.5, rounded to the full 100.
        const LONG h = std::min<LONG>(gh, lround(log(static_cast<double>(count)) * (gh - 1) / logN + 0.5));
        for (LONG y = bottom - 1; y > bottom - 1 - h; --y)
            memcpy(Px(pic, d.left + x, y), value, 4);
    }
}

void HistAnalyse(tSCOPEPANE* pane, HDC dc, const tAAPICTURE* pic, const tSCOPELEVELS*, const tSCOPEFRAME* f)
{
    const RECT& d = pane->data;
    if (Width(d) <= 0 || Height(d) <= 0 || f->width <= 0 || f->height <= 0)
        return;
    // Byte order is blue, green, red, intensity. The last byte is 220 throughout, so the graticule
    // shows through the bars weakly, with a weight of 35 out of 255.
    static const uint8_t kGrey[4] = {220, 220, 220, 220}, kRed[4] = {110, 110, 220, 220},
                         kGreen[4] = {110, 220, 110, 220}, kBlue[4] = {220, 110, 110, 220};
    const double n = std::max(1.0, static_cast<double>(f->width) * f->height);
    const double logN = log(n);
    uint32_t bins[256];
    if (pane->optionId == SCOPEOPT_HIST_ALL) {
        const LONG gh = Height(d) / 4;
        // Counted from the bottom, so the rows left over by the division stay empty at the top: a
        // height of 203 gives four graphs of 50 and 3 blank rows.
        const LONG top = d.bottom - 4 * gh;
        const uint8_t* values[4] = {kGrey, kRed, kGreen, kBlue};
        uint32_t all[4][256];
        CountBins(f, -1, nullptr, all);
        for (int g = 0; g < 4; ++g)
            DrawBars(pic, d, top + g * gh, top + (g + 1) * gh, all[g], logN, values[g]);
        Scope_ApplyRuns(pane, pic);
        // The four-graph view ends here and shows no mean or deviation.
        return;
    }
    int channel = -1;
    const uint8_t* value = kGrey;
    switch (pane->optionId) {
    case SCOPEOPT_HIST_RED: channel = 2; value = kRed; break;
    case SCOPEOPT_HIST_GREEN: channel = 1; value = kGreen; break;
    case SCOPEOPT_HIST_BLUE: channel = 0; value = kBlue; break;
    // Alpha keeps the grey bars; luminance, with channel -1, is what any other option falls back
    // to.
    case SCOPEOPT_HIST_ALPHA: channel = 3; break;
    default: break;
    }
    CountBins(f, channel, bins);
    DrawBars(pic, d, d.top, d.bottom, bins, logN, value);
    Scope_ApplyRuns(pane, pic);
    // Without a device context the bars and graticule are still complete; just the statistics text
    // is left out.
    if (!dc)
        return;
    double mean, spread;
    PreviewDisplay_HistogramStats(bins, n, &mean, &spread);
    const HGDIOBJ oldFont = UseFont(dc);
    const LONG th = Extent(dc, L"0").cy;
    // With the margin HistGraticule reserves, the second term decides: for text 13 high the margin
    // is 15, the first term gives d.bottom + 7 - 13, and the text starts at d.bottom + 2.
    const LONG top = std::max<LONG>((d.bottom + pane->scope.bottom) / 2 - th, d.bottom + 2);
    RECT band = {d.left, top, d.right, std::min<LONG>(pane->scope.bottom, top + th)};
    if (band.bottom > band.top) {
        // Clears the band before the new figures are written, since the text is drawn with a
        // transparent background.
        Scope_Fill(pic, band, kScopeBackground);
        wchar_t text[64];
        const LONG middle = (d.left + d.right) / 2;
        NkPrintFN(text, 64, L"Mean: $.2f", mean);
        const RECT leftHalf = {d.left, band.top, middle, band.bottom};
        Text(dc, text, d.left, band.top, kScopeMain, leftHalf);
        NkPrintFN(text, 64, L"Standard Deviation: $.2f", spread);
        // Falls back to the short wording when the long one does not fit its half of the band.
        if (Extent(dc, text).cx > d.right - middle)
            NkPrintFN(text, 64, L"Std Dev: $.2f", spread);
        const RECT rightHalf = {middle, band.top, d.right, band.bottom};
        Text(dc, text, middle, band.top, kScopeMain, rightHalf);
        GdiFlush();
    }
    SelectObject(dc, oldFont);
}

void HistReadout(tSCOPEPANE* pane, HDC dc, POINT m)
{
    const RECT& d = pane->data;
    HPEN pen;
    HGDIOBJ oldPen;
    ReadoutPen(dc, &pen, &oldPen);
    MoveToEx(dc, m.x, d.top, nullptr);
    LineTo(dc, m.x, d.bottom);
    pane->readoutLine = {m.x, d.top, m.x + 1, d.bottom};
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    wchar_t text[32];
    // The inverse of HistX: 288 pixels from the left at 2 pixels per unit is 144 - 16 = 128.
    NkPrintFN(text, 32, L"$.0f", floor((m.x - pane->scope.left) / Scope_HistogramUnit(pane) - 16.0));
    const HGDIOBJ oldFont = UseFont(dc);
    pane->readoutBox = LabelBox(pane, dc, text);
    SelectObject(dc, oldFont);
}

// ---- RGB parade ----

constexpr int kParadeLabels[] = {0, 64, 128, 192, 255};

// Leaves 16 units below value 0. In a pane 576 high a unit is 2 rows, so 0 lies 32 above the
// bottom and 255 lies 542 above it.
LONG ParadeRow(const tSCOPEPANE* pane, double v)
{
    return static_cast<LONG>(pane->scope.bottom - (v + 16.0) * Scope_ParadeUnit(pane));
}

void ParadeGraticule(tSCOPEPANE* pane, HDC dc, const tAAPICTURE* pic, const tSCOPELEVELS*)
{
    const HGDIOBJ oldFont = UseFont(dc);
    LeftLabels(pane, dc, kParadeLabels, static_cast<int>(std::size(kParadeLabels)),
               [&](int v) { return ParadeRow(pane, v); });
    SelectObject(dc, oldFont);
    GdiFlush();
    const RECT& d = pane->data;
    for (int v = 16; v < 256; v += 16)
        if (v % 64)
            HLine(pic, d.left, d.right, ParadeRow(pane, v), kScopeFine, d);
    for (int v : kParadeLabels)
        HLine(pic, d.left, d.right, ParadeRow(pane, v), kScopeMain, d);
}

void ParadeAnalyse(tSCOPEPANE* pane, HDC, const tAAPICTURE* pic, const tSCOPELEVELS*, const tSCOPEFRAME* f)
{
    const RECT& d = pane->data;
    // The 6 pixels are a margin of 1 at each end and two gaps of 2 between the channels. A width
    // of 306 gives three strips of 100, starting at 1, 103 and 205.
    const int32_t m = (Width(d) - 6) / 3, dh = Height(d);
    if (m <= 0 || dh <= 0 || f->width <= 0 || f->height <= 0)
        return;
    // Unlike the waveform's, this step has no upper limit, so the number of rows read stays in
    // proportion to the height of the pane.
    const int32_t n = std::max<int32_t>(1, static_cast<int32_t>(static_cast<int64_t>(f->height) * 4 / dh));
    const double k = Scope_ParadeUnit(pane);
    const LONG lefts[3] = {d.left + 1, d.left + m + 3, d.left + 2 * m + 5};   // red, green, blue
    const int bytes[3] = {2, 1, 0};
    std::vector<int32_t> source(static_cast<size_t>(m));
    for (int32_t j = 0; j < m; ++j)
        source[j] = std::min<int32_t>(static_cast<int32_t>(static_cast<int64_t>(j) * f->width / m), f->width - 1);
    for (int32_t row = 0; row < f->height; row += n) {
        const uint8_t* r = f->first + static_cast<intptr_t>(f->step) * row;
        for (int32_t j = 0; j < m; ++j) {
            const uint8_t* p = r + source[j] * 4;
            for (int c = 0; c < 3; ++c) {
                // The same mapping as ParadeRow. The data area shares its bottom with the scope
                // area, as LeftLabels moves just the left edge.
                const LONG y = static_cast<LONG>(d.bottom - 16.0 * k - p[bytes[c]] * k);
                if (y < d.top || y >= d.bottom)
                    continue;
                uint8_t* px = Px(pic, lefts[c] + j, y);
                // The intensity has to be read from the fourth byte, because the colour bytes hold
                // different values once the pixel is tinted.
                const int a = px[3];
                const uint8_t next = static_cast<uint8_t>(a + (kTraceTop - a) / 4);
                // The strip's own channel gets the full intensity and the other two half of it,
                // which gives a tinted trace: a first hit of 55 is stored as 27, 27 and 55.
                px[0] = px[1] = px[2] = static_cast<uint8_t>(next / 2);
                px[bytes[c]] = next;
                px[3] = next;
            }
        }
    }
    Scope_ApplyRuns(pane, pic);
}

void ParadeReadout(tSCOPEPANE* pane, HDC dc, POINT m)
{
    wchar_t text[32];
    // The inverse of ParadeRow, floored like the other readouts.
    NkPrintFN(text, 32, L"$.0f", floor((pane->scope.bottom - m.y) / Scope_ParadeUnit(pane) - 16.0));
    HorizontalReadout(pane, dc, m, text);
}

// Indexed by the pane kind. The menu and default option tables below use the same index, so their
// order must change together.
constexpr tSCOPEPANEOPS kOps[SCOPE_PANES] = {
    {VectorGraticule, VectorAnalyse, VectorReadout},
    {WaveGraticule, WaveAnalyse, WaveReadout},
    {HistGraticule, HistAnalyse, HistReadout},
    {ParadeGraticule, ParadeAnalyse, ParadeReadout},
};

} // namespace

// A kind outside the table yields null, which the caller has to expect.
const tSCOPEPANEOPS* Scope_GetOps(int kind)
{
    return kind >= 0 && kind < SCOPE_PANES ? &kOps[kind] : nullptr;
}

UINT Scope_MenuOf(int kind)
{
    // 0 stands for no menu, which is the answer for the last kind as well as for one out of range.
    static const UINT kMenus[SCOPE_PANES] = {349, 352, 355, 0};
    return kind >= 0 && kind < SCOPE_PANES ? kMenus[kind] : 0;
}

UINT Scope_DefaultOption(int kind)
{
    static const UINT kFirst[SCOPE_PANES] = {SCOPEOPT_VECTOR_NORMAL, SCOPEOPT_WAVE_LUMINANCE, SCOPEOPT_HIST_LUMINANCE, 0};
    return kind >= 0 && kind < SCOPE_PANES ? kFirst[kind] : 0;
}

tSCOPELEVELS Scope_LevelsOf(uint32_t flags)
{
    const bool studio = (flags & SCOPEF_STUDIORGB) != 0;
    // Setup, black and range in that order. Studio range puts white at 16 + 219 = 235; full range
    // runs from 0 to 255.
    return {flags & SCOPEF_SETUP ? 7.5 : 0.0, studio ? 16.0 : 0.0, studio ? 219.0 : 255.0};
}

double Scope_VectorScale(const tSCOPEPANE* pane)
{
    // The value at the outer radius. Any option other than the magnified one, even one of another
    // instrument, gives 120.
    return pane->optionId == SCOPEOPT_VECTOR_MAGNIFIED ? 45.0 : 120.0;
}

double Scope_WaveformUnit(const tSCOPEPANE* pane)
{
    // Rows per percent: the height stands for 160 units, from -30 to 130.
    return Height(pane->scope) / 160.0;
}

double Scope_WaveformZero(const tSCOPEPANE* pane)
{
    return pane->scope.bottom - 30.0 * Scope_WaveformUnit(pane);
}

double Scope_HistogramUnit(const tSCOPEPANE* pane)
{
    // Pixels per value: the width stands for 288 units, 16 on either side of the 256 values.
    return Width(pane->scope) / 288.0;
}

double Scope_ParadeUnit(const tSCOPEPANE* pane)
{
    return Height(pane->scope) / 288.0;
}

void Scope_HistogramDataColumns(const tSCOPEPANE* pane, LONG* left, LONG* right)
{
    // The data starts one pixel right of the line at 0 and includes the line at 255. In a pane 576
    // wide it runs from 33 up to but not including 543, which makes 510 columns.
    const double k = Scope_HistogramUnit(pane);
    *left = pane->scope.left + static_cast<LONG>(16.0 * k) + 1;
    *right = std::max(*left, pane->scope.left + static_cast<LONG>(271.0 * k) + 1);
}

void Scope_Fill(const tAAPICTURE* picture, const RECT& r, COLORREF colour)
{
    // A COLORREF has red in its lowest byte while the picture has blue there, so the order is
    // swapped: RGB(10, 20, 30) becomes 0x0A141E. The top byte is 0, so a fill also resets the
    // trace intensity.
    const uint32_t v = static_cast<uint32_t>(GetBValue(colour)) | (static_cast<uint32_t>(GetGValue(colour)) << 8) |
                       (static_cast<uint32_t>(GetRValue(colour)) << 16);
    const LONG x0 = std::max<LONG>(0, r.left), x1 = std::min<LONG>(picture->width, r.right);
    const LONG y0 = std::max<LONG>(0, r.top), y1 = std::min<LONG>(picture->height, r.bottom);
    for (LONG y = y0; y < y1; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(Px(picture, 0, y));
        // The inner maximum makes the range empty when the rectangle misses the picture, as
        // std::fill needs its end not to precede its start.
        std::fill(row + x0, row + std::max(x0, x1), v);
    }
}

// Records the data area as pairs of length and colour, row by row. It takes the pixels as they
// are, so it must run after the graticule is drawn and before a trace is added. Returns false when
// memory runs out.
bool Scope_SaveRuns(tSCOPEPANE* pane, const tAAPICTURE* picture)
{
    pane->runs.clear();
    // Kept beside the runs so that Scope_ApplyRuns can tell whether they still belong to the
    // current layout.
    pane->runsArea = pane->data;
    const RECT& d = pane->data;
    try {
        for (LONG y = d.top; y < d.bottom; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(Px(picture, 0, y));
            LONG x = d.left;
            while (x < d.right) {
                // The fourth byte is masked off, so a difference there does not split a run.
                const uint32_t c = row[x] & 0xFFFFFFu;
                LONG end = x + 1;
                while (end < d.right && (row[end] & 0xFFFFFFu) == c)
                    ++end;
                // Black runs are stored too, since positions follow from the lengths alone. A row
                // of 10 black, 3 grey and 7 black pixels becomes three pairs, and a run ends with
                // its row.
                pane->runs.push_back(static_cast<uint32_t>(end - x));
                pane->runs.push_back(c);
                x = end;
            }
        }
    } catch (const std::bad_alloc&) {
        // A partial list would draw half a graticule; an empty one makes Scope_ApplyRuns do
        // nothing.
        pane->runs.clear();
        return false;
    }
    return true;
}

void Scope_ApplyRuns(const tSCOPEPANE* pane, const tAAPICTURE* picture)
{
    const RECT& d = pane->runsArea;
    // Runs taken from another rectangle would land in the wrong places, so after a change of
    // layout nothing is drawn until they have been saved anew.
    if (pane->runs.empty() || !EqualRect(&d, &pane->data))
        return;
    size_t i = 0;
    for (LONG y = d.top; y < d.bottom && i + 1 < pane->runs.size(); ++y) {
        LONG x = d.left;
        while (x < d.right && i + 1 < pane->runs.size()) {
            const LONG count = static_cast<LONG>(pane->runs[i]);
            const uint32_t c = pane->runs[i + 1];
            i += 2;
            // Black adds nothing, so such a run just moves x along.
            if (c) {
                const int add[3] = {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                    static_cast<int>((c >> 16) & 0xFF)};
                for (LONG k = 0; k < count; ++k) {
                    uint8_t* px = Px(picture, x + k, y);
                    // The brighter the trace, the weaker the graticule over it. A line value of
                    // 200 adds 199 on an untouched pixel and 29 where the intensity is 217. The
                    // intensity byte itself is not changed.
                    const int weight = 255 - px[3];
                    for (int ch = 0; ch < 3; ++ch)
                        px[ch] = static_cast<uint8_t>(std::min(255, px[ch] + ((add[ch] * weight) >> 8)));
                }
            }
            x += count;
        }
    }
}
