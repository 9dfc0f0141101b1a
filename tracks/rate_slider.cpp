// The rate slider's mapping between positions (-1536 to 1536) and playback rates: octaves of 256
// positions (1280 is 1.0), or with "Linear Scrub" a straight line up to the upper bound and a
// steeper one from there to the maximum scrub speed.
#include "tracks/tracks.h"

#include <math.h>
#include <string.h>

#include <stdio.h>
#include <wchar.h>

#include <algorithm>

#include "editing/main_timeline.h"
#include "include/prefs.h"
#include "resources/command_ids.h"
#include "model/bus_routing.h"
#include "nkkernel.h"
#include "nknumber.h"
#include "timeline/inplace_edit.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "tracks/header_sliders.h"
#include "transport/transport.h"

namespace {

// The rate the slider shows: 0 while stopped, the playing rate otherwise.
double g_ShownRate;

double UpperBound()
{
    return g_Prefs.audioPlaybackSpeedUpperBound > 0 ? g_Prefs.audioPlaybackSpeedUpperBound : 4.0;
}

double MaximumScrub()
{
    const double m = g_Prefs.maximumScrubSpeed > 0 ? g_Prefs.maximumScrubSpeed : 20.0;
    return m > UpperBound() ? m : UpperBound() + 1.0;
}

} // namespace

int32_t RateSlider_RateToPos(double rate)
{
    const double c = fabs(rate);
    const int s = rate < 0 ? -1 : 1;
    if (g_Prefs.linearScrub) {
        const double T = UpperBound(), M = MaximumScrub();
        if (c <= T)
            return s * (int32_t)floor(c * 1152 / T + 0.5);
        return s * ((int32_t)floor((c - T) * 288 / (M - T) + 0.5) + 1248);
    }
    if (c == 0)
        return 0;
    const float f = (float)c;
    uint32_t bits;
    memcpy(&bits, &f, 4);
    int32_t pos = (int32_t)((bits >> 15) & 0xFFFF) - 0x7A00;
    pos = pos < 0 ? 0 : pos > 1536 ? 1536 : pos;
    return s * pos;
}

double RateSlider_PosToRate(int32_t position)
{
    const int s = position < 0 ? -1 : 1;
    int32_t b = position < 0 ? -position : position;
    b = b > 1536 ? 1536 : b;
    if (g_Prefs.linearScrub) {
        const double T = UpperBound(), M = MaximumScrub();
        if (b >= 1152 && b <= 1248)
            b = 1152;
        if (b > 1248)
            return s * floor(T + (M - T) * (b - 1248) / 288 + 0.5);
        const double d = T * b / 1152;
        const double q = floor(4 * d + 0.5) / 4;
        return s * (fabs(d - q) <= 0.02 ? q : d);
    }
    if (b == 0)
        return 0.0;
    if (b >= 1473)
        b = 1536;
    else if (b >= 1345)
        b = 1408;
    else if (b >= 1153)
        b = 1280;
    const int exponent = 128 - (1791 - b) / 256;
    const uint32_t bits = ((uint32_t)(exponent & 0xff) << 23) | ((uint32_t)(b & 255) << 15);
    float f;
    memcpy(&f, &bits, 4);
    return s * (double)f;
}

double TrackList_SliderToRate(int32_t position)
{
    return RateSlider_PosToRate(position);
}

// ---- The rate area under the headers ----

namespace {

bool Empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

bool RateOff(const tTRACKVIEW* view)
{
    return view->mainExt && (view->mainExt->flags & TVX_NORATEDISPLAY);
}

// The strip between the bottom of the tracks (or the bus rows) and the pane's bottom.
RECT Strip(const tTRACKVIEW* view)
{
    const tTVPANE* pane = view->panes[TVP_TRACKLIST];
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    const tTVPANE* bus = view->panes[TVP_BUSROWS];
    const int top = bus && bus->height > 0 && bus->rect.bottom > area.bottom ? bus->rect.bottom : area.bottom;
    RECT r = {pane->rect.left, top, pane->rect.right, pane->rect.top + pane->height};
    if (r.bottom - r.top < 10)
        r.bottom = r.top;
    return r;
}

const int kRowHeight = 14;         // a slider row
const int kLabelWidth = 76;        // "Rate: -99.00"

struct tRATERECTS {
    RECT label, rate, normal, box;
};

// The rate label and slider in the strip's first row; the normal-rate slider under the slider's
// right half (from 1.0 to the upper bound) when the strip has room for a second row.
tRATERECTS Layout(const tTRACKVIEW* view)
{
    tRATERECTS r{};
    const RECT strip = Strip(view);
    if (Empty(strip))
        return r;
    const bool two = strip.bottom - strip.top >= 2 * kRowHeight + 4;
    const int top = two ? strip.bottom - 2 * kRowHeight - 2 : strip.top;
    const int bottom = two ? top + kRowHeight : strip.bottom;
    r.label = {strip.left + 10, top, strip.left + kLabelWidth, bottom};
    r.rate = {strip.left + 78, top + (two ? 0 : 2), strip.right - 6, bottom - (two ? 0 : 2)};
    if (r.rate.right - r.rate.left < 16)
        r.rate = RECT{};
    if (two && !Empty(r.rate)) {
        const int centre = (r.rate.left + r.rate.right) / 2;
        const int width = (int)((int64_t)(r.rate.right - r.rate.left - 4) * 1152 / 3072);
        r.normal = {centre - 5, bottom + 1, centre + width - 1, bottom + 1 + kRowHeight};
        r.box = {strip.left + 2, r.normal.top, r.normal.left - 6, r.normal.bottom};
        if (r.normal.right - r.normal.left < 16)
            r.normal = RECT{};
        if (Empty(r.box))
            r.box = RECT{};
    }
    return r;
}

void Invalidate(tTRACKVIEW* view, const RECT& r)
{
    if (view->hwnd && !Empty(r))
        InvalidateRect(view->hwnd, &r, FALSE);
}

// The drag of one of the two sliders (one at a time, in the window that holds the capture).
struct {
    int  which;        // 0 none, 1 the rate slider, 2 the normal-rate slider
    bool scrub;        // the rate slider started playback, stopped at the release
} s_Drag;

double NormalRateAt(const RECT& r, int x)
{
    return RateSlider_PosToRate(HeaderSlider_PosAtX(r, 0, 1152, x));
}

} // namespace

RECT TrackList_GetRateRect(tTRACKVIEW* view, int which)
{
    if (!view || !view->panes[TVP_TRACKLIST] || !view->panes[TVP_TRACKAREA])
        return RECT{};
    const tRATERECTS r = Layout(view);
    switch (which) {
    case RATERECT_LABEL: return r.label;
    case RATERECT_RATE: return r.rate;
    case RATERECT_NORMAL: return r.normal;
    case RATERECT_BOX: return r.box;
    default: return Strip(view);
    }
}

double RateSlider_PresetRate(UINT command)
{
    static const double kRates[] = {0.25, 0.5, 1.0, 2.0};
    return command >= ID_RATE_DEFAULT_FIRST && command <= ID_RATE_DEFAULT_LAST ? kRates[command - ID_RATE_DEFAULT_FIRST]
                                                                               : 0.0;
}

int RateSlider_FormatNormalRate(tTRACKVIEW* view, wchar_t* buffer, int capacity)
{
    const double rate = view && view->mainExt ? view->mainExt->playRate : 1.0;
    return swprintf(buffer, (size_t)capacity, L"Normal Rate: %.2f", floor(rate * 100 + 0.5) / 100);
}

void TrackList_PaintRateArea(tTRACKVIEW* view, HDC dc)
{
    const RECT strip = TrackList_GetRateRect(view, RATERECT_STRIP);
    if (Empty(strip))
        return;
    const tRATERECTS r = Layout(view);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &strip, nullptr, 0, nullptr);
    const bool enabled = !RateOff(view);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    wchar_t text[48];
    swprintf(text, 48, L"Rate: %.2f", floor(TrackList_GetShownRate() * 100 + 0.5) / 100);
    const COLORREF oldText = SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    RECT label = r.label;
    DrawTextW(dc, text, -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (!Empty(r.rate))
        HeaderSlider_Draw(dc, r.rate, -1536, 1536, RateSlider_RateToPos(TrackList_GetShownRate()), nullptr, enabled, true);
    if (!Empty(r.normal)) {
        const double normal = view->mainExt ? view->mainExt->playRate : 1.0;
        HeaderSlider_Draw(dc, r.normal, 0, 1152, RateSlider_RateToPos(normal), nullptr, true, false);
        // While dragged, its rate shows beside it.
        if (s_Drag.which == 2 && !Empty(r.box)) {
            RateSlider_FormatNormalRate(view, text, 48);
            RECT box = r.box;
            DrawTextW(dc, text, -1, &box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }
    SetTextColor(dc, oldText);
    SetBkMode(dc, oldMode);
}

void RateSlider_SetNormalRate(tTRACKVIEW* view, double rate)
{
    if (!view || !view->mainExt || !(rate > 0 && rate <= 2))
        return;
    view->mainExt->playRate = rate;
    if (Transport_IsPlaying()) {
        TrackList_SetRateDisplay(view, rate);
        Transport_SetPlayRate(rate, 0);
    }
    Invalidate(view, TrackList_GetRateRect(view, RATERECT_STRIP));
}

int RateSlider_EditRate(tTRACKVIEW* view)
{
    if (!view || !view->hwnd || !view->mainExt || RateOff(view))
        return 0;
    const RECT label = TrackList_GetRateRect(view, RATERECT_LABEL);
    if (Empty(label))
        return 0;
    // The box starts six characters before the label's right edge.
    HFONT font = NkGetUIFont(100);
    HDC dc = GetDC(view->hwnd);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(view->hwnd, dc);
    const RECT box = {label.right - 6 * tm.tmAveCharWidth, label.top, label.right + 4, label.bottom};
    wchar_t text[80];
    swprintf(text, 80, L"%.2f", floor(TrackList_GetShownRate() * 100 + 0.5) / 100);
    if (!InPlaceEdit_Run(view->hwnd, box, font, text, 80))
        return 0;
    const wchar_t* end = text;
    const double rate = NkTextToDoubleToken(text, &end);
    const double most = MaximumScrub();
    if (end == text || !(rate >= -most && rate <= most))
        return 0;   // not a number, or faster than the fastest scrub
    if (rate > 0)
        view->mainExt->playRate = rate;
    // Stopped, it starts playing, at the typed rate.
    if (!Transport_IsPlaying())
        TrackView_TransportPlay(view, 0);
    Transport_SetPlayRate(rate, 0);
    TrackList_SetRateDisplay(view, rate);
    Invalidate(view, TrackList_GetRateRect(view, RATERECT_STRIP));
    return 1;
}

bool TrackList_RateAreaMouse(tTRACKVIEW* view, UINT msg, WPARAM keys, int x, int y)
{
    if (!view || !view->mainExt)
        return false;
    const tRATERECTS r = Layout(view);
    const POINT p = {x, y};
    if (s_Drag.which) {
        if (msg == WM_MOUSEMOVE && s_Drag.which == 1) {
            // Held: the transport plays at the rate under the pointer, exactly 1.0 near it without Shift.
            double rate = RateSlider_PosToRate(HeaderSlider_PosAtX(r.rate, -1536, 1536, x));
            if (!(keys & MK_SHIFT) && rate >= 0.97 && rate <= 1.03)
                rate = 1.0;
            if (!Transport_IsPlaying() && rate != 0 && view->project) {
                s_Drag.scrub = true;
                TrackView_TransportPlay(view, 0);
            }
            g_ShownRate = rate;
            Transport_SetPlayRate(rate, 0);
        } else if (msg == WM_MOUSEMOVE && s_Drag.which == 2) {
            view->mainExt->playRate = NormalRateAt(r.normal, x);
            if (Transport_IsPlaying()) {
                TrackList_SetRateDisplay(view, view->mainExt->playRate);
                Transport_SetPlayRate(view->mainExt->playRate, 0);
            }
        } else if (msg == WM_LBUTTONUP || msg == WM_CANCELMODE) {
            const int which = s_Drag.which;
            const bool scrub = s_Drag.scrub;
            s_Drag = {};
            if (view->hwnd && GetCapture() == view->hwnd)
                ReleaseCapture();
            if (which == 1) {
                if (scrub)
                    TrackView_TransportStop(view, nullptr);
                g_ShownRate = Transport_IsPlaying() ? view->mainExt->playRate : 0.0;
            } else {
                // Let go near 0 it is normal speed again; never above the upper bound.
                double& normal = view->mainExt->playRate;
                if (normal >= -0.01 && normal <= 0.01)
                    normal = 1.0;
                normal = std::min(normal, UpperBound());
            }
        }
        Invalidate(view, Strip(view));
        return true;
    }
    if (msg != WM_LBUTTONDOWN && msg != WM_LBUTTONDBLCLK)
        return false;
    if (PtInRect(&r.label, p) && msg == WM_LBUTTONDBLCLK) {
        RateSlider_EditRate(view);
        return true;
    }
    const int which = PtInRect(&r.rate, p) ? 1 : PtInRect(&r.normal, p) ? 2 : 0;
    if (!which)
        return false;
    if (which == 1 && RateOff(view))
        return true;   // the transport cannot be driven now
    s_Drag = {which, false};
    if (which == 2)
        view->mainExt->playRate = NormalRateAt(r.normal, x);
    if (view->hwnd)
        SetCapture(view->hwnd);
    Invalidate(view, Strip(view));
    return true;
}

bool TrackList_RateAreaDragging()
{
    return s_Drag.which != 0;
}

void TrackList_SetRateDisplay(tTRACKVIEW* view, double rate)
{
    if (!view || !view->mainExt)
        return;
    // A shuttle playback shows its rate and keeps the stored one.
    if (!(view->state & TVS_PLAYAUX))
        view->mainExt->shuttleRate = rate;
    // While the transport cannot be driven (recording, for one) the rate area shows it disabled.
    if (BusModel_CanEditRouting(view->project)) {
        view->mainExt->flags &= ~TVX_NORATEDISPLAY;
        g_ShownRate = rate;
    } else {
        view->mainExt->flags |= TVX_NORATEDISPLAY;
    }
    Invalidate(view, Strip(view));
}

double TrackList_GetShownRate()
{
    return g_ShownRate;
}
