// Time mapping, the visible range, zoom levels and scrolling of a track view.
//
// Conversions run in exact integer arithmetic with a 128-bit intermediate: a double product loses
// the low bits once a time passes 2^53 / width, and then a pixel no longer maps back to itself.
#include "timeline/trackview.h"
#include "tracks/bus_rows.h"

#include <climits>
#include <math.h>

#include "timeline/window_hooks.h"
#include "include/prefs.h"
#include "nkui.h"

namespace {

// Unsigned 128-bit value for the intermediate products.
struct U128 {
    // The value is hi × 2^64 + lo.
    uint64_t hi, lo;
};

// Schoolbook multiplication in 32-bit halves. The middle column adds three values below 2^32, so
// it cannot overflow 64 bits, and its upper half is carried into hi.
U128 Mul64(uint64_t a, uint64_t b)
{
    const uint64_t aLo = (uint32_t)a, aHi = a >> 32, bLo = (uint32_t)b, bHi = b >> 32;
    const uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
    const uint64_t mid = (ll >> 32) + (uint32_t)lh + (uint32_t)hl;
    U128 r;
    r.lo = (mid << 32) | (uint32_t)ll;
    r.hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
    return r;
}

// n / d with the remainder; false when the quotient does not fit 63 bits.
bool Div128(U128 n, uint64_t d, uint64_t* q, uint64_t* r)
{
    if (n.hi == 0) {
        *q = n.lo / d;
        *r = n.lo % d;
        return *q <= (uint64_t)INT64_MAX;
    }
    // With hi >= d the quotient would need more than 64 bits. Rejecting it here also sets up the
    // loop below, which relies on the remainder starting smaller than d.
    if (n.hi >= d)
        return false;
    uint64_t rem = n.hi, quot = 0;
    for (int i = 63; i >= 0; --i) {
        // The shift can push the top bit out of rem when d is above 2^63. The lost bit means the
        // true remainder exceeds d, so the subtraction is still due, and its wrap-around in
        // unsigned arithmetic gives the right remainder.
        const bool carry = (rem >> 63) != 0;
        rem = (rem << 1) | ((n.lo >> i) & 1);
        quot <<= 1;
        if (carry || rem >= d) {
            rem -= d;
            quot |= 1;
        }
    }
    *q = quot;
    *r = rem;
    return quot <= (uint64_t)INT64_MAX;
}

// ROUND_HALF_UP sends exact halves towards positive infinity on both sides of zero, so 5/2 gives 3
// and -5/2 gives -2. A grid of pixels therefore rounds the same way left and right of the view's
// edge.
enum Rounding { ROUND_HALF_UP, ROUND_FLOOR, ROUND_CEIL };

// a × b / c rounded as asked, exactly; c > 0, b >= 0. Saturates at the int64 range.
int64_t MulDiv(int64_t a, int64_t b, int64_t c, Rounding mode)
{
    const bool negative = a < 0;
    // Negating in unsigned arithmetic keeps INT64_MIN valid, as its magnitude 2^63 has no int64
    // form.
    const uint64_t magnitude = negative ? 0 - (uint64_t)a : (uint64_t)a;
    uint64_t q, r;
    if (!Div128(Mul64(magnitude, (uint64_t)b), (uint64_t)c, &q, &r))
        return negative ? INT64_MIN : INT64_MAX;
    const uint64_t uc = (uint64_t)c;
    int64_t result;
    if (!negative) {
        switch (mode) {
        case ROUND_HALF_UP: q += (2 * r >= uc) ? 1 : 0; break;
        case ROUND_CEIL:    q += r ? 1 : 0; break;
        case ROUND_FLOOR:   break;
        }
        result = (int64_t)(q > (uint64_t)INT64_MAX ? (uint64_t)INT64_MAX : q);
    } else {
        // The magnitude is rounded here, so the modes swap roles: floor makes a negative result's
        // magnitude larger and ceil leaves it alone. A half needs a strict comparison, so that
        // -5/2 with q = 2 and r = 1 stays at -2.
        switch (mode) {
        case ROUND_HALF_UP: q += (2 * r > uc) ? 1 : 0; break;
        case ROUND_FLOOR:   q += r ? 1 : 0; break;
        case ROUND_CEIL:    break;
        }
        result = q > (uint64_t)INT64_MAX ? INT64_MIN : -(int64_t)q;
    }
    return result;
}

int TrackAreaLeft(const tTRACKVIEW* view)
{
    return view->panes[TVP_TRACKAREA] ? view->panes[TVP_TRACKAREA]->rect.left : 0;
}

// Keeps far-off times inside a fixed pixel range, so the narrowing to int cannot change their sign
// or wrap.
int ClampPixel(int64_t x)
{
    if (x < TV_PIXEL_MIN)
        return TV_PIXEL_MIN;
    if (x > TV_PIXEL_MAX)
        return TV_PIXEL_MAX;
    return (int)x;
}

// Pixels of a time offset from the left edge; far-off offsets clamp without overflow.
int OffsetToPixels(const tTRACKVIEW* view, int64_t t, Rounding mode)
{
    // An empty view has no scale to divide by. The -1 is a plain pixel value, so callers that must
    // tell it apart have to test visibleSpan themselves.
    if (view->visibleSpan <= 0)
        return -1;
    int64_t d;
    if (__builtin_sub_overflow(t, view->leftTime, &d))
        return t < view->leftTime ? TV_PIXEL_MIN : TV_PIXEL_MAX;
    const int64_t px = MulDiv(d, view->timeWidth, view->visibleSpan, mode);
    int64_t x;
    if (__builtin_add_overflow(px, (int64_t)TrackAreaLeft(view), &x))
        return px < 0 ? TV_PIXEL_MIN : TV_PIXEL_MAX;
    return ClampPixel(x);
}

tTVPANE* HorizontalBar(tTRACKVIEW* view)
{
    return view->panes[TVP_HSCROLL];
}

int64_t SaturatingAdd(int64_t a, int64_t b)
{
    // Two operands can overflow only when they have the same sign, so the sign of b alone tells
    // which end was passed.
    int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

// Converting a double outside the int64 range is undefined behaviour, so both ends are tested
// first. The literal is 2^63, the first double too large for int64.
int64_t FloorToInt64(double v)
{
    const double f = floor(v);
    if (f >= 9.2233720368547758e18)
        return INT64_MAX;
    if (f <= -9.2233720368547758e18)
        return INT64_MIN;
    return (int64_t)f;
}

// The left edge that keeps the anchor at the given pixel offset of the track area for a span.
int64_t LeftForAnchor(const tTRACKVIEW* view, int64_t anchor, int offsetPixels, int64_t span)
{
    const int64_t offset = MulDiv(offsetPixels, span, view->timeWidth > 0 ? view->timeWidth : 1,
                                  ROUND_HALF_UP);
    return anchor - offset;
}

} // namespace

// Conversions.

int64_t TrackView_XToTime(const tTRACKVIEW* view, int x)
{
    const int64_t dx = (int64_t)x - TrackAreaLeft(view);
    const int w = view->timeWidth > 0 ? view->timeWidth : 1;
    return SaturatingAdd(MulDiv(dx, view->visibleSpan > 0 ? view->visibleSpan : 0, w, ROUND_HALF_UP),
                         view->leftTime);
}

int64_t TrackView_PixelsToTime(const tTRACKVIEW* view, int32_t n)
{
    // In doubles, the half rounded up (towards positive infinity for negative distances too).
    const double w = view->timeWidth > 0 ? view->timeWidth : 1;
    return static_cast<int64_t>(floor(static_cast<double>(view->visibleSpan) * n / w + 0.5));
}

int TrackView_TimeToX(const tTRACKVIEW* view, int64_t t)
{
    return OffsetToPixels(view, t, ROUND_HALF_UP);
}

int TrackView_TimeToXCeil(const tTRACKVIEW* view, int64_t t)
{
    return OffsetToPixels(view, t, ROUND_CEIL);
}

int64_t TrackView_PixelsToDuration(const tTRACKVIEW* view, int pixels)
{
    const int w = view->timeWidth > 0 ? view->timeWidth : 1;
    return MulDiv(pixels, view->visibleSpan > 0 ? view->visibleSpan : 0, w, ROUND_HALF_UP);
}

// Unlike TrackView_TimeToX, this neither adds the track area's left edge nor clamps to the pixel
// range, so differences between two results stay exact far from the start.
int64_t TrackView_DurationToPixels(const tTRACKVIEW* view, int64_t duration)
{
    if (view->visibleSpan <= 0)
        return -1;
    return MulDiv(duration, view->timeWidth, view->visibleSpan, ROUND_HALF_UP);
}

int64_t Time_MulDivRound(int64_t a, int64_t b, int64_t c)
{
    if (c == 0)
        return 0;
    // Rounded half away from zero; for positive operands this is the truncated (a × b + c / 2) / c.
    const bool negative = ((a < 0) != (b < 0)) != (c < 0);
    // INT64_MIN has no positive counterpart, so it is taken as INT64_MAX to keep the negation
    // defined. Working on magnitudes is what makes halves go away from zero: -5 × 1 / 2 gives -3
    // here, where MulDiv alone would give -2.
    const auto magnitude = [](int64_t v) { return v == INT64_MIN ? INT64_MAX : v < 0 ? -v : v; };
    const int64_t q = MulDiv(magnitude(a), magnitude(b), magnitude(c), ROUND_HALF_UP);
    return negative ? -q : q;
}

int64_t Time_MulDivFloor(int64_t a, int64_t b, int64_t c)
{
    // MulDiv takes neither a negative b nor a c below 1, so such arguments give 0.
    return c > 0 && b >= 0 ? MulDiv(a, b, c, ROUND_FLOOR) : 0;
}

int32_t Int_MulDivRound(int32_t a, int32_t b, int32_t c)
{
    if (c == 0)
        return 0;
    int64_t p = (int64_t)a * b;
    // Division truncates towards zero, so half the divisor is added with the sign of the quotient.
    // 7 × 1 / 2 becomes 8 / 2 = 4, and -7 × 1 / 2 becomes -8 / 2 = -4.
    const int64_t half = (c < 0 ? -(int64_t)c : c) / 2;
    p += ((p < 0) != (c < 0)) ? -half : half;
    return (int32_t)(p / c);
}

// Grid.

int64_t TrackView_GridNearest(const tTRACKVIEW* view, int64_t t)
{
    const double g = view->gridSpacing;
    if (g == 0)
        return t;
    const int64_t o = view->timeFormat.nOffset;
    return FloorToInt64(floor((double)(t - o) / g + 0.5) * g) + o;
}

int64_t TrackView_GridNearestWithin(const tTRACKVIEW* view, int64_t t)
{
    const int64_t line = TrackView_GridNearest(view, t);
    // The tolerance is the snap width converted to time by TrackView_SetVisibleRange, so it
    // follows the zoom. Both ends count as within reach.
    const int64_t tol = view->gridSnapTolerance;
    return (line >= t - tol && line <= t + tol) ? line : t;
}

int64_t TrackView_GridNext(const tTRACKVIEW* view, int64_t t)
{
    const double g = view->gridSpacing;
    if (g == 0)
        return t;
    const int64_t o = view->timeFormat.nOffset;
    // Adding slightly less than one spacing keeps a time that is already on a whole-unit line
    // where it is. With spacing 100 and offset 0, t = 100 gives 199.1 / 100 and stays at 100,
    // while t = 101 gives 200.1 / 100 and moves to 200.
    return FloorToInt64(floor(((double)(t - o) + g - 0.9) / g) * g) + o;
}

int64_t TrackView_GridPrevious(const tTRACKVIEW* view, int64_t t)
{
    const double g = view->gridSpacing;
    if (g == 0)
        return t;
    const int64_t o = view->timeFormat.nOffset;
    // Floor rather than truncation matters before the offset: with spacing 100 and offset 30, t =
    // 10 gives index -1 and the line -70.
    return FloorToInt64(floor((double)(t - o) / g) * g) + o;
}

// A positive setting is the spacing itself in time units; zero and the negative codes are worked
// out from the ruler, the frame rate or the tempo. An unlisted code gives a spacing of one unit,
// so the result can still be divided by.
double TrackView_GridSpacingOf(const tTRACKVIEW* view, int64_t setting)
{
    if (setting > 0)
        return (double)setting;
    const double tempo = view->timeFormat.dTempo > 0 ? view->timeFormat.dTempo : 120.0;
    // Time runs at 10,000,000 units a second, so a minute is 600,000,000 and a beat at tempo 120
    // lasts 5,000,000.
    const double beat = 600000000.0 / tempo;
    // The high word holds the beats in a measure and the low word the note value of a beat. In 6/8
    // at tempo 120 a measure is 6 × 5,000,000 = 30,000,000, a whole note is 8 × 5,000,000 =
    // 40,000,000, and code -4 gives a quarter of that, 10,000,000.
    const uint32_t signature = view->timeFormat.nTimeSignature;
    const double perMeasure = (double)(signature >> 16);
    const double beatValue = (double)(signature & 0xffff);
    const double whole = beatValue * beat;
    switch (setting) {
    case 0:   return view->rulerMarkSpacing >= 1 ? view->rulerMarkSpacing : 1.0;
    case -1:  return view->frameDuration;
    case -2:  return perMeasure * beat;
    case -4:  return whole / 4;
    case -8:  return whole / 8;
    case -16: return whole / 16;
    case -32: return whole / 32;
    // The codes from -6 to -48 are triplets: three of -12 fill one -4, as whole / 12 × 3 = whole /
    // 4.
    case -6:  return whole / 6;
    case -12: return whole / 12;
    case -24: return whole / 24;
    case -48: return whole / 48;
    default:  return 1.0;
    }
}

double TrackView_FrameDuration(const tTRACKVIEW* view)
{
    const double rate = view->timeFormat.dFrameRate;
    return rate > 0 ? 10000000.0 / rate : 1.0;
}

// Visible range.

int64_t TrackView_GetTimeExtent(const tTRACKVIEW* view)
{
    return view->panes[TVP_HSCROLL] ? view->panes[TVP_HSCROLL]->timeExtent : 0;
}

// Applies a new left edge and span: clamps them, records who scrolled, lets the owner adjust them,
// updates the zoom level, moves existing pixels where it can, then stores the range with the
// values derived from it. Other code should change leftTime and visibleSpan through here, or
// timePerPixel, the snap tolerance and the caret would go stale.
void TrackView_SetVisibleRange(tTRACKVIEW* view, int64_t left, int64_t span, uint32_t flags)
{
    if (left < 0)
        left = 0;
    if (span < 0)
        span = 0;
    const int64_t extent = TrackView_GetTimeExtent(view);
    if (extent == 0) {
        left = 0;
        span = 0;
    } else {
        // The minimum is applied before the extent, so a project shorter than the minimum span is
        // shown whole. At a width of 1000 pixels the minimum is 11,000 units.
        const int64_t minSpan = (int64_t)view->timeWidth * TV_MIN_UNITS_PER_PX;
        if (span < minSpan)
            span = minSpan;
        if (span > extent)
            span = extent;
        // TVR_PASTEND lets the view run past the end while a quarter of it still shows the
        // project; otherwise the view stops at the end. With extent 1000 and span 400, left may
        // reach 900 with the flag and 600 without it.
        if (flags & TVR_PASTEND) {
            if (SaturatingAdd(left, span / 4) > extent)
                left = extent - span / 4 > 0 ? extent - span / 4 : 0;
        } else if (SaturatingAdd(left, span) > extent) {
            left = extent - span > 0 ? extent - span : 0;
        }
    }

    // A change without TVR_SYSTEM counts as the user's own scroll. That flag makes
    // TrackView_ZoomAnchor use the cursor instead of the play position during playback, so callers
    // that follow playback or zoom should pass TVR_SYSTEM.
    if (!(flags & TVR_SYSTEM)) {
        if (!(view->state & TVS_USERSCROLLED)) {
            view->state &= ~TVS_RESTORESCROLL;
            view->state |= TVS_USERSCROLLED;
        }
    } else if (span != view->visibleSpan) {
        view->state &= ~TVS_RESTORESCROLL;
    }
    // Tested after clamping, so a request that clamps back to the present range costs just a caret
    // update, with no owner callback and no repaint.
    if ((flags & TVR_CARETONLY) && left == view->leftTime && span == view->visibleSpan) {
        TrackView_UpdateCaret(view);
        return;
    }

    // The owner may rewrite both values through the pointers. They are used as it leaves them,
    // because the clamping above is not repeated.
    if (view->ownerCallbacks && view->ownerCallbacks->visibleRangeChanging)
        view->ownerCallbacks->visibleRangeChanging(view, &left, &span);

    if (tTVPANE* bar = HorizontalBar(view)) {
        bar->maxZoomLevel = TrackView_SpanToZoomLevel(view, extent);
        // The level is of the span being applied.
        const int64_t oldSpan = view->visibleSpan;
        view->visibleSpan = span;
        bar->zoomLevel = TrackView_SpanToZoomLevel(view, span);
        view->visibleSpan = oldSpan;
    }
    view->backBufferValid = 0;

    // What a new time range shows: every part along the time axis.
    uint32_t mask = TVPART_HSCROLL | TVPART_TIMEBOXES | TVPART_MARKERBARS | TVPART_SPARE5 | TVPART_RULER
                    | TVPART_BUSROWS;
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    // Pixels can be moved only while the scale stays the same, hence the equal spans. The
    // edge-scroll bit 0x4 also rules the blit out; TrackView_StopAutoScroll clears it.
    if (view->hwnd && !(view->state & TVS_NOSCROLLBLIT) && !(view->edgeScroll.mode & 0x4)
        && g_Prefs.useScrollWindowEx && span == view->visibleSpan && span != 0 && area) {
        const int64_t moved = left > view->leftTime ? left - view->leftTime : view->leftTime - left;
        if (moved <= span) {
            // The shift is the difference of two rounded positions, not the rounded difference, so
            // small scrolls do not drift. At 10 units a pixel, scrolling 0 to 4 to 8 gives shifts
            // of 0 and -1, in total the one pixel that 8 rounds to; rounding each step of 4 would
            // give no shift at all.
            const int64_t oldPx = TrackView_DurationToPixels(view, view->leftTime);
            const int64_t newPx = TrackView_DurationToPixels(view, left);
            const int64_t dx64 = oldPx - newPx;
            const int areaWidth = area->rect.right - area->rect.left;
            // From nine tenths of the width on, too little would survive the blit, so the track
            // area is repainted whole.
            if (dx64 != 0 && (dx64 < 0 ? -dx64 : dx64) < areaWidth * 9 / 10) {
                const int dx = (int)dx64;
                ScrollWindowEx(view->hwnd, dx, 0, &view->scrollRect, &view->scrollRect, nullptr, nullptr,
                               SW_INVALIDATE);
                // The scroll took the caret along: where it shows is known no more.
                view->caretAt = {INT_MIN, INT_MIN};
                // The double remainder keeps the phase in 0 to 4095 for leftward shifts too: phase
                // 3 and dx -10 give -7, then 4089.
                view->scrollPhase = ((view->scrollPhase + dx) % 4096 + 4096) % 4096;
                // -32767 stands for no play line on screen. A visible line has moved with the
                // blit, so its recorded position must follow, and it is dropped once it leaves the
                // track area.
                if (view->playLineX > -32767) {
                    view->playLineX += dx;
                    if (view->playLineX < area->rect.left || view->playLineX >= area->rect.right)
                        view->playLineX = -32767;
                }
                view->selPixelLeft += dx;
                mask |= TVPART_NOTRACKAREA;   // the blit moved what the track area showed
            }
        }
    }

    // Stored only now because the blit above measures from the old left edge. The caret update and
    // the invalidation below must come after, so that they work with the new range.
    view->leftTime = left;
    view->visibleSpan = span;
    const int w = view->timeWidth > 0 ? view->timeWidth : 1;
    view->timePerPixel = (double)span / w;
    // Snapping reaches the same number of pixels at every zoom: 8 pixels with 1000 units over 100
    // pixels are 80 units.
    view->gridSnapTolerance = MulDiv(g_Prefs.snapWidthInPixels, span, w, ROUND_HALF_UP);
    TrackView_UpdateCaret(view);
    TrackView_InvalidateParts(view, mask);
}

void TrackView_SetTimeExtent(tTRACKVIEW* view, int64_t extent)
{
    tTVPANE* bar = HorizontalBar(view);
    if (!bar)
        return;
    if (extent < 0)
        extent = 0;
    if (extent > TV_MAX_EXTENT)
        extent = TV_MAX_EXTENT;
    if (extent == bar->timeExtent)
        return;
    int64_t left = view->leftTime, span = view->visibleSpan;
    if (extent > 0) {
        // A view that showed nothing, or more than the old extent, opens on the whole new extent.
        // Otherwise the user's range is kept and merely clamped.
        if (span == 0 || span > bar->timeExtent) {
            left = 0;
            span = extent;
        }
    } else {
        left = 0;
        span = 0;
    }
    // The extent must be stored before the call, since TrackView_SetVisibleRange reads it back
    // from the pane to clamp against.
    bar->timeExtent = extent;
    TrackView_SetVisibleRange(view, left, span, TVR_SYSTEM | TVR_PASTEND);
}

// Zoom levels: level 0 shows 11 units a pixel; levels multiply the span alternately by 1.5 and 4/3.

int64_t TrackView_ZoomLevelToSpan(const tTRACKVIEW* view, int level)
{
    // m counts half-steps of the minimum span: levels 0 to 4 give 2, 3, 4, 6 and 8. At a width of
    // 1000 pixels that is 11,000, 16,500, 22,000, 33,000 and 44,000 units. The tests on high
    // levels keep the shifts from overflowing, and a negative level counts as level 0.
    int64_t m;
    if (level < 0)
        m = 2;
    else if (level % 2 == 0)
        m = level / 2 >= 61 ? INT64_MAX / 4 : (int64_t)2 << (level / 2);
    else
        m = (level - 1) / 2 >= 60 ? INT64_MAX / 4 : (int64_t)3 << ((level - 1) / 2);
    const int64_t w = view->timeWidth > 0 ? view->timeWidth : 1;
    // timeWidth × m × 11 / 2, saturating.
    int64_t span = MulDiv(m, w * TV_MIN_UNITS_PER_PX, 2, ROUND_FLOOR);
    const int64_t extent = TrackView_GetTimeExtent(view);
    if (span > extent)
        span = extent;
    return span;
}

int TrackView_SpanToZoomLevel(const tTRACKVIEW* view, int64_t span)
{
    const int64_t w = view->timeWidth > 0 ? view->timeWidth : 1;
    // Undoes the level formula by halving: each halving stands for two levels and a remaining 3
    // for one more. At width 1000 a span of 33,000 gives q = 6, then 3 with count 2, so level 3.
    int64_t q = (int64_t)(2.0 * (double)span / (double)(w * TV_MIN_UNITS_PER_PX) + 0.5);
    if (q < 2)
        return 0;
    int count = 0;
    while (q > 3) {
        q /= 2;
        count += 2;
    }
    if (q > 2)
        count += 1;
    // The full extent usually falls between two levels and then gets the next one up. At width
    // 1000 an extent of 25,000 gives level 2, whose span is 22,000, so the answer is 3;
    // TrackView_ZoomLevelToSpan cuts level 3 back to 25,000, and the two functions agree.
    if (span == TrackView_GetTimeExtent(view) && TrackView_ZoomLevelToSpan(view, count) != span)
        return count + 1;
    return count;
}

// The time that zooming and centring hold on to: the play position, rounded to the nearest frame,
// while playback runs and the user has not scrolled away, and the cursor otherwise.
int64_t TrackView_ZoomAnchor(const tTRACKVIEW* view)
{
    if ((view->state & TVS_PLAYING) && !(view->state & TVS_USERSCROLLED)) {
        const double frame = view->frameDuration > 0 ? view->frameDuration : 1.0;
        return FloorToInt64(floor((double)view->playPosition / frame + 0.5) * frame);
    }
    return view->cursor;
}

int TrackView_VerticalZoomLevel(const tTVPANE* vbar, int vertical)
{
    if (vertical == TV_ZOOM_FULLOUT)
        return 0;
    if (vertical == TV_ZOOM_FULLIN)
        return vbar->maxZoomLevel;
    if (vertical == TV_ZOOM_DEFAULT)
        return vbar->defaultZoomLevel;
    // The step is subtracted because vertical levels run the other way: a higher one means taller
    // rows, while a higher horizontal level means a longer span. A step of -1 thus zooms in on
    // both axes.
    const int64_t wanted = (int64_t)vbar->zoomLevel - vertical;
    return (int)(wanted < 0 ? 0 : wanted > vbar->maxZoomLevel ? vbar->maxZoomLevel : wanted);
}

int TrackView_ZoomBySteps(tTRACKVIEW* view, int horizontal, int vertical)
{
    int changed = 0;
    tTVPANE* bar = HorizontalBar(view);
    if (horizontal != 0 && bar) {
        int level;
        if (horizontal == TV_ZOOM_FULLOUT)
            level = bar->maxZoomLevel;
        else if (horizontal == TV_ZOOM_FULLIN)
            level = 0;
        else if (horizontal == TV_ZOOM_DEFAULT)
            level = g_Prefs.defaultHorzZoom < bar->maxZoomLevel ? g_Prefs.defaultHorzZoom
                                                                          : bar->maxZoomLevel;
        else {
            const int64_t wanted = (int64_t)bar->zoomLevel + horizontal;
            level = (int)(wanted < 0 ? 0 : wanted > bar->maxZoomLevel ? bar->maxZoomLevel : wanted);
        }
        if (level != bar->zoomLevel) {
            const int64_t anchor = TrackView_ZoomAnchor(view);
            int64_t span = TrackView_ZoomLevelToSpan(view, level);
            const tTVPANE* area = view->panes[TVP_TRACKAREA];
            const int areaWidth = area ? area->rect.right - area->rect.left : 0;
            if (span < areaWidth)
                span = areaWidth;
            // The anchor keeps its pixel while it is in view; otherwise it comes to the centre.
            const int anchorX = TrackView_TimeToX(view, anchor) - TrackAreaLeft(view);
            const bool inView = view->visibleSpan > 0 && anchor >= view->leftTime
                                && anchor - view->leftTime < view->visibleSpan;
            int64_t left = inView ? LeftForAnchor(view, anchor, anchorX, span)
                                  : LeftForAnchor(view, anchor, view->timeWidth / 2, span);
            const int64_t extent = TrackView_GetTimeExtent(view);
            if (left < 0)
                left = 0;
            if (left > extent)
                left = extent;
            TrackView_SetVisibleRange(view, left, span, TVR_SYSTEM);
            changed = 1;
        }
    }
    tTVPANE* vbar = view->panes[TVP_VSCROLL];
    if (vertical != 0 && vbar) {
        const int level = TrackView_VerticalZoomLevel(vbar, vertical);
        if (level != vbar->zoomLevel) {
            vbar->zoomLevel = level;
            // Panes with flag 0x40 just get repainted at the new level. For the others a level
            // stands for rows level + 21 pixels high: a height of 400 at level 19 shows 10 rows,
            // or 5120 units. The flags value 5 contains 0x4, which lets the vertical extent grow
            // to the new span.
            if (vbar->flags & 0x40)
                TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_BUSROWS | TVPART_SPARE9);
            else
                TrackView_SetVerticalRange(view, view->verticalTop,
                                           (int)((double)view->verticalHeight / (level + 21) * TV_ROW_UNIT), 5);
            changed = 1;
        }
    }
    return changed;
}

int TrackView_ZoomToSelection(tTRACKVIEW* view)
{
    if (view->selectionLength == 0)
        return 0;
    // A negative length means the selection runs left from the cursor, so its start is the cursor
    // plus the length.
    const int64_t length = view->selectionLength < 0 ? -view->selectionLength : view->selectionLength;
    const int64_t start = view->selectionLength < 0 ? view->cursor + view->selectionLength : view->cursor;
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    const int areaWidth = area ? area->rect.right - area->rect.left : view->timeWidth;
    const int w = view->timeWidth > 0 ? view->timeWidth : 1;
    // The track area can be wider than timeWidth. Half of the surplus, in time at the new scale,
    // is put before the selection to centre it: an area of 1100 pixels, a width of 1000 and a
    // length of 5000 give 250.
    int64_t margin = (int64_t)((double)(areaWidth - w) * (double)length / w * 0.5);
    if (margin < 0)
        margin = 0;
    const int64_t left = start - margin;
    // Returning 0 when the selection already fills the view lets TrackView_ZoomStep go on to its
    // next zoom target.
    if (left == view->leftTime && length == view->visibleSpan)
        return 0;
    TrackView_SetVisibleRange(view, left, length, TVR_SYSTEM);
    return 1;
}

void TrackView_ScrollToCursor(tTRACKVIEW* view, int mode)
{
    const int64_t span = view->visibleSpan;
    if (span == 0)
        return;
    int64_t left;
    // Mode 15 moves the view only when the cursor is outside it, and leaves it a tenth of the span
    // inside the edge it had passed. With left 0, span 1000 and the cursor at 1500, left becomes
    // 600. It does not pass TVR_SYSTEM, so a move counts as the user's scroll.
    if (mode == 15) {
        const int64_t c = view->cursor;
        if (view->leftTime <= c && c <= view->leftTime + span - 1)
            return;
        left = c < view->leftTime ? c - span / 10 : c + span / 10 - span;
        if (left < 0)
            left = 0;
        TrackView_SetVisibleRange(view, left, span, TVR_CARETONLY);
        return;
    }
    // In the other modes bit 0x1 puts the anchor at the left edge, bit 0x2 at the right edge, and
    // neither centres it; bit 0x4 adds a margin of a tenth of the span.
    const int64_t anchor = TrackView_ZoomAnchor(view);
    const int64_t margin = (mode & 0x4) ? span / 10 : 0;
    if (mode & 0x1)
        left = anchor - margin;
    else if (mode & 0x2)
        left = anchor + margin - span;
    else
        left = anchor - span / 2;
    if (left < 0)
        left = 0;
    TrackView_SetVisibleRange(view, left, span, TVR_SYSTEM | TVR_CARETONLY);
}

int TrackView_ScrollBy(tTRACKVIEW* view, int64_t timeDelta, int verticalDelta)
{
    const int64_t oldLeft = view->leftTime;
    const int oldTop = view->verticalTop;
    if (timeDelta != 0) {
        int64_t left = SaturatingAdd(view->leftTime, timeDelta);
        if (left < 0)
            left = 0;
        TrackView_SetVisibleRange(view, left, view->visibleSpan, TVR_PASTEND);
    }
    if (verticalDelta != 0) {
        int64_t top = (int64_t)view->verticalTop + verticalDelta;
        if (top > view->maxVerticalTop)
            top = view->maxVerticalTop;
        if (top < 0)
            top = 0;
        TrackView_SetVerticalRange(view, (int)top, view->verticalSpan, 0);
    }
    // Compared with the stored values after clamping, so a scroll against either end reports that
    // nothing moved.
    return view->leftTime != oldLeft || view->verticalTop != oldTop;
}

void TrackView_SetVerticalRange(tTRACKVIEW* view, int top, int span, uint32_t flags)
{
    if (top < 0)
        top = 0;
    if (span < 0)
        span = 0;
    // An owner with its own row layout replaces the model below entirely, including its updates of
    // the fields and the repaint.
    if (view->ownerCallbacks && view->ownerCallbacks->verticalRange) {
        view->ownerCallbacks->verticalRange(view, top, span, flags);
        return;
    }
    // The default model: rows of 512 units; the owner keeps the row count and the extent.
    tTVPANE* vbar = view->panes[TVP_VSCROLL];
    int extent = vbar ? vbar->verticalExtent : 0;
    // Flag 0x4 marks a zoom: the extent may grow to the requested span, so zooming out can show
    // more than the rows fill.
    if (flags & 0x4) {
        view->verticalSpan = span;
        if (view->rowCount > 0 && extent < span)
            extent = span;
        if (vbar)
            vbar->verticalExtent = extent;
    }
    if (extent > 0) {
        const tTVPANE* area = view->panes[TVP_TRACKAREA];
        const int areaHeight = area ? area->rect.bottom - area->rect.top : 0;
        if (span < areaHeight)
            span = areaHeight;
        if (span > extent)
            span = extent;
        if (top + span > extent)
            top = extent - span > 0 ? extent - span : 0;
    } else {
        top = 0;
        span = 0;
    }
    int maxRow = view->rowCount - span / TV_ROW_UNIT + 1;
    if (maxRow < 0)
        maxRow = 0;
    // The top snaps down to a whole row, so a request for 1300 lands on row 2 at 1024.
    int row = top / TV_ROW_UNIT;
    view->firstRow = row < 0 ? 0 : row > maxRow ? maxRow : row;
    top = view->firstRow * TV_ROW_UNIT;
    view->rowUnit = TV_ROW_UNIT;
    if (vbar && !(vbar->flags & 0x40)) {
        const int h = view->verticalHeight;
        // The inverse of the row height used when zooming: a height of 400 with 5120 units shows
        // 10 rows of 40 pixels, which is level 19.
        int level = span / TV_ROW_UNIT > 0 ? h / (span / TV_ROW_UNIT) - 21 : 0;
        const int maxLevel = h - 21 > 0 ? h - 21 : 0;
        vbar->zoomLevel = span == 0 ? 0 : level < 0 ? 0 : level > maxLevel ? maxLevel : level;
    }
    view->verticalTop = top;
    view->verticalSpan = span;
    view->maxVerticalTop = extent - span > 0 ? extent - span : 0;
    view->backBufferValid = 0;
    view->verticalPerPixel = (double)span / (view->verticalHeight > 0 ? view->verticalHeight : 1);
    TrackView_UpdateCaret(view);
    TrackView_MarkChanged(view);
    TrackView_InvalidateParts(view,
                              TVPART_BUSROWS | TVPART_SPARE9 | TVPART_TRACKLIST | TVPART_VSCROLL | TVPART_HSCROLL);
}

// Zoom by one step of the keys.

namespace {

void ZoomAroundAnchor(tTRACKVIEW* view, int64_t span)
{
    if (span < view->timeWidth)
        span = view->timeWidth;
    const int64_t anchor = TrackView_ZoomAnchor(view);
    int64_t left = anchor - span / 2;
    if (left < 0)
        left = 0;
    if (view->leftTime + span / 2 == anchor)
        left = view->leftTime;
    TrackView_SetVisibleRange(view, left, span, TVR_SYSTEM);
    // The span may have been clamped, so the left edge worked out from the requested one can be
    // off centre. This centres the anchor again using the span really applied.
    TrackView_ScrollToCursor(view, 0);
}

} // namespace

int TrackView_Zoom(tTRACKVIEW* view, int horizontal, int vertical)
{
    if (view->ownerCallbacks && view->ownerCallbacks->zoom)
        return view->ownerCallbacks->zoom(view, horizontal, vertical);
    return TrackView_ZoomBySteps(view, horizontal, vertical);
}

int TrackView_ZoomStep(tTRACKVIEW* view, int in, int vertical, int toSelectionOrAll, int altHeld)
{
    const int s = in ? -1 : 1;
    tTVPANE* bar = HorizontalBar(view);
    int64_t span;
    if (vertical && !toSelectionOrAll) {
        if (view->ownerCallbacks && view->ownerCallbacks->verticalZoomStep)
            view->ownerCallbacks->verticalZoomStep(view, s);
        else
            TrackView_ZoomBySteps(view, 0, s);
        return 1;
    }
    if (!toSelectionOrAll) {
        if (altHeld && in && !(view->viewFlags & TVF_SPACEDTHUMBS))
            return 0;
        // Zooming in from level 0 asks for level -1, which TrackView_ZoomLevelToSpan treats as
        // level 0.
        span = TrackView_ZoomLevelToSpan(view, (bar ? bar->zoomLevel : 0) + s);
    } else {
        // A selection comes first. If there is none, or it already fills the view, the request
        // falls through to a close zoom or to the whole extent.
        if (view->selectionLength != 0 && TrackView_ZoomToSelection(view))
            return 1;
        if (in) {
            const int64_t closeSpan = (int64_t)view->timeWidth * 58049;
            // Zooming in has two stages: first 58049 units a pixel, then the minimum span once the
            // view is within a tenth above that or closer. The margin absorbs small differences in
            // the present span.
            span = view->visibleSpan * 10 <= closeSpan * 11 ? (int64_t)view->timeWidth * TV_MIN_UNITS_PER_PX : closeSpan;
        } else {
            span = TrackView_GetTimeExtent(view);
        }
    }
    ZoomAroundAnchor(view, span);
    return 1;
}

void TrackView_DefaultWheel(tTRACKVIEW* view, int delta, int shift, int ctrl, int alt, int overBusRows)
{
    // Wheel movement counts in whole notches of 120; a smaller delta does nothing and is not
    // carried over to the next message.
    const int steps = (delta < 0 ? -delta : delta) / 120;
    const bool up = delta > 0;
    if (steps == 0)
        return;
    if (shift && !ctrl) {
        const int64_t span = view->visibleSpan;
        // A tenth of the span, rounded up so that a short span still moves: 1005 gives 1005 - 904
        // = 101.
        const int64_t d = span - span * 9 / 10;
        TrackView_ScrollBy(view, (up ? -d : d) * steps, 0);
        return;
    }
    if (shift && ctrl) {
        TrackView_NudgeOrShuttle(view, steps, up ? 0 : 1, 1, alt, 0, 0);
        return;
    }

    if (ctrl && overBusRows) {
        // Over the bus rows Ctrl scrolls them by the row at their top.
        const int step = view->busRows.step > 0 ? view->busRows.step : 24;
        BusTrack_ScrollBy(view, (up ? -1 : 1) * steps * step);
        return;
    }
    if (ctrl) {
        TrackView_ScrollBy(view, 0, (up ? -1 : 1) * steps * (view->rowUnit ? view->rowUnit : TV_ROW_UNIT));
        return;
    }
    if (alt && up && !(view->viewFlags & TVF_SPACEDTHUMBS))
        return;
    tTVPANE* bar = HorizontalBar(view);
    const int level = (bar ? bar->zoomLevel : 0) + (up ? -steps : steps);
    ZoomAroundAnchor(view, TrackView_ZoomLevelToSpan(view, level < 0 ? 0 : level));
}

void TrackView_SetVerticalExtent(tTRACKVIEW* view, int extent)
{
    tTVPANE* vbar = view->panes[TVP_VSCROLL];
    if (!vbar)
        return;
    if (extent < 0)
        extent = 0;
    if (extent > 0x70000000)
        extent = 0x70000000;
    if (extent == vbar->verticalExtent)
        return;
    int top = view->verticalTop, span = view->verticalSpan;
    if (extent == 0) {
        top = 0;
        span = 0;
    } else if (span == 0 || span > vbar->verticalExtent) {
        span = Int_MulDivRound(view->verticalHeight, g_Prefs.defaultAudioTrackHeight > 0
                                                         ? g_Prefs.defaultAudioTrackHeight : 64, TV_ROW_UNIT);
        top = 0;
    } else if ((int64_t)top + span > extent) {
        top = span < extent ? extent - span : 0;
    }
    // Stored before the call because TrackView_SetVerticalRange reads the extent from the pane.
    // Flag 1 lacks 0x4, so the call leaves the new extent as it is.
    vbar->verticalExtent = extent;
    TrackView_SetVerticalRange(view, top, span, 1);
}

// Edge auto-scroll: runs from the main loop's idle hook while a drag holds the pointer outside its area.

namespace {

// The hook carries the view as a plain pointer, so the view has to outlive it;
// TrackView_StopAutoScroll is what removes it.
int AutoScrollHook(MSG* msg, void* data)
{
    return TrackView_AutoScrollStep(static_cast<tTRACKVIEW*>(data), msg);
}

bool InHot(const tTRACKVIEW* view, int x, int y)
{
    const RECT& r = view->edgeScroll.hot;
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

bool ReachesEnd(const tTRACKVIEW* view)
{
    return SaturatingAdd(view->leftTime, view->visibleSpan) >= TrackView_GetTimeExtent(view);
}

} // namespace

void TrackView_StopAutoScroll(tTRACKVIEW* view)
{
    // Clearing 0x4 allows TrackView_SetVisibleRange to blit again. The idle hook is released only
    // if it belongs to this view, so another view's scroll keeps running.
    view->edgeScroll.mode &= ~(0x4u | 0x80u);
    if (WindowHook_IsIdleHook(AutoScrollHook, view))
        WindowHook_SetIdleHook(nullptr, nullptr);
}

void TrackView_StartAutoScroll(tTRACKVIEW* view, int x, int y, const RECT* rect, const RECT* inset, uint32_t flags)
{
    tTVEDGESCROLL& es = view->edgeScroll;
    const RECT none = {0, 0, 0, 0};
    const RECT& in = inset ? *inset : none;
    es.hot = {rect->left - in.left, rect->top - in.top, rect->right + in.right, rect->bottom + in.bottom};
    if (InHot(view, x, y)) {
        TrackView_StopAutoScroll(view);
        return;
    }
    // The low five flags are copied, 0x20 and 0x40 move up one bit, and mode bit 0x20 survives
    // from before: it is the slow-speed switch toggled by the right button, not a caller's flag.
    es.mode = (flags & 0x1f) | ((flags & 0x20) ? 0x40 : 0) | ((flags & 0x40) ? 0x80 : 0) | (es.mode & 0x20);
    // A purely horizontal scroll that already stands at the end it is heading for is not started.
    if ((flags & 0x1) && !(flags & 0x2) && !(flags & 0x40)) {
        if ((x < es.hot.left && view->leftTime == 0) || (x >= es.hot.right && !(flags & 0x20) && ReachesEnd(view))) {
            TrackView_StopAutoScroll(view);
            return;
        }
    }
    es.speed = g_Prefs.dragScrollRate > 0 ? g_Prefs.dragScrollRate : 25;
    es.rowRate = 240;
    // Repeated calls during a drag must not reset lastTick, or the elapsed time, and with it the
    // speed, would keep shrinking.
    if (!WindowHook_IsIdleHook(AutoScrollHook, view)) {
        es.lastTick = NkGetMillisec();
        WindowHook_SetIdleHook(AutoScrollHook, view);
    }
}

// Runs in two ways: with a message it just ends a finished drag or toggles the speed, and with
// null it performs one scroll step for the time elapsed since the last.
int TrackView_AutoScrollStep(tTRACKVIEW* view, MSG* msg)
{
    tTVEDGESCROLL& es = view->edgeScroll;
    if (view->state & TVS_FROZEN) {
        TrackView_StopAutoScroll(view);
        return 0;
    }
    if (msg) {
        if (view->mouseMode == 0)
            TrackView_StopAutoScroll(view);
        if (msg->message == WM_RBUTTONDOWN)
            es.mode ^= 0x20;
        return 0;
    }
    POINT pt = {0, 0};
    if (view->hwnd) {
        GetCursorPos(&pt);
        ScreenToClient(view->hwnd, &pt);
    }
    if (InHot(view, pt.x, pt.y)) {
        TrackView_StopAutoScroll(view);
        return 1;
    }
    const uint32_t now = NkGetMillisec();
    if (now == es.lastTick)
        return 1;
    const uint32_t elapsed = now - es.lastTick;
    es.lastTick = now;
    // Pixels to scroll per pixel of distance outside the area, so speed grows with distance. With
    // 20 ms and speed 25 the factor is 0.25, and a pointer 40 pixels out scrolls 10. Slow mode
    // divides it by four.
    const double k = (double)elapsed * es.speed / ((es.mode & 0x20) ? 8000.0 : 2000.0);

    int rows = 0;
    int64_t e = 0;
    const int above = es.hot.top - pt.y, below = pt.y - (es.hot.bottom - 1);
    if (es.mode & 0x2) {
        const int unit = view->rowUnit ? view->rowUnit : TV_ROW_UNIT;
        rows = above > 0 ? -unit : below > 0 ? unit : 0;
    } else {
        // When rows do not scroll, the vertical distance adds to the horizontal speed instead.
        e = (int64_t)(k * (above > 0 ? above : below > 0 ? below : 0));
    }
    int64_t pixels = 0;
    if (es.mode & 0x1) {
        const int leftOf = es.hot.left - pt.x, rightOf = pt.x - (es.hot.right - 1);
        if (leftOf > 0) {
            pixels = -((int64_t)(k * leftOf) + e);
            // At least one pixel per step, or a short interval close to the edge would truncate to
            // no movement.
            if (pixels > -1)
                pixels = -1;
        } else if (rightOf > 0) {
            pixels = e + (int64_t)(k * rightOf);
            if (pixels < 1)
                pixels = 1;
        }
    }
    const int64_t half = view->visibleSpan / 2;
    // All three at zero means no limits are set. Otherwise the dragged time may pass a limit by up
    // to half a view before scrolling stops.
    const bool limits = es.draggedTime != 0 || es.lowerLimit != 0 || es.upperLimit != 0;
    if (pixels < 0 && (view->leftTime == 0 || (limits && es.draggedTime <= es.lowerLimit - half)))
        pixels = 0;
    if (pixels > 0 && ((!(es.mode & 0x40) && ReachesEnd(view)) || (limits && es.draggedTime >= es.upperLimit + half)))
        pixels = 0;
    if (pixels == 0 && rows == 0 && (es.mode & 0x1)) {
        TrackView_StopAutoScroll(view);
        return 0;
    }
    // Reversed after the end and limit tests, which therefore judge the direction the pointer is
    // in.
    if (es.mode & 0x10)
        pixels = -pixels;
    const int64_t timeDelta = TrackView_PixelsToDuration(view, (int)(pixels > INT32_MAX ? INT32_MAX
                                                                       : pixels < INT32_MIN ? INT32_MIN : pixels));
    if (timeDelta == 0 && rows == 0)
        return 1;
    if (rows != 0) {
        const int rate = es.rowRate > 0 ? es.rowRate : 240;
        // The rate is in rows a minute: 240 gives one row every 250 ms. With mode bit 0x80 the
        // wait shrinks with distance, from 416 ms near the edge to 104 ms at 150 pixels and
        // beyond.
        uint32_t interval = 60000 / rate;
        if (es.mode & 0x80) {
            const int distance = above > 0 ? above : below > 0 ? below : 0;
            interval = (uint32_t)(100 - (distance / 2 < 75 ? distance / 2 : 75)) * 1000 / rate;
        }
        if (es.lastRowTick + interval < now)
            es.lastRowTick = now;
        else
            rows = 0;
    }
    if (es.mode & 0x80) {
        NkWheel_AutoScrollOriginIcon(&view->wheelPan, 3);
        if (view->hwnd)
            UpdateWindow(view->hwnd);
    }
    TrackView_ScrollBy(view, timeDelta, rows);
    if (es.mode & 0x80)
        NkWheel_AutoScrollOriginIcon(&view->wheelPan, 4);
    // Bits 16 to 19 of hitCode select the pane where the press landed. It is told of the step so
    // that its drag can follow the moved view while the pointer itself stands still.
    tTVPANE* pane = view->panes[(view->hitCode >> 16) & 0xf];
    if (pane && pane->handlers && pane->handlers->mouse)
        pane->handlers->mouse(view, pane, TVQ_AUTOSCROLL, 0, MAKELPARAM(pt.x, pt.y));
    if ((es.mode & 0x8) && view->hwnd)
        UpdateWindow(view->hwnd);
    return 1;
}
