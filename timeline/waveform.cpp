// Waveforms in audio event bodies: the media's peaks per screen column (bars), or its samples when
// zoomed in so far that a sample spans a column (a line through them), shaped by the segment's fade,
// the event's gain and phase, in the event's colour for its selection and mute state. Only the
// columns inside the paint's clip are fetched and drawn.
#include "timeline/displaylist.h"

#include <string.h>
#include <wchar.h>

#include <utility>
#include <vector>

#include "audio/io/conv_chain.h"
#include "audio/record/recorder.h"
#include "framework/helpers.h"
#include "include/event.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/segment.h"
#include "include/track.h"
#include "media/media.h"
#include "resources/frame_res.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"

namespace {

// Fixes the size of the arrays in tBANDS. A stream with more channels keeps them all in its cells,
// but only the first eight get a band.
const int kMaxBands = 8;

// One event's share of an item: the slot that supplies its media and the states that pick its
// colours. inSelection can also mean a partial selection; DrawLayer then takes the exact columns
// from the item.
struct tLAYER {
    const tSEGSLOT* slot;
    const tEVENT* event;
    bool selected, inSelection, muted;
};

// Bends a fade position from 0 to 1 into a progress from 0 to 1; every curve starts at 0 and ends
// at 1. Halfway, CURVE_FAST gives 0.75 and CURVE_SLOW 0.25. CURVE_SMOOTH and CURVE_SHARP both give
// 0.5 there, but at 0.25 they give about 0.16 and 0.44.
double Shape(int curve, double x)
{
    switch (curve) {
    case CURVE_FAST:
        return 1 - (1 - x) * (1 - x);
    case CURVE_SLOW:
        return x * x;
    case CURVE_SMOOTH:
        return 3 * x * x - 2 * x * x * x;
    case CURVE_SHARP:
        return 4 * x * x * x - 6 * x * x + 3 * x;
    default:
        return x;
    }
}

// The fade's gain at a time from the segment's start; 0 past the fade's end.
double FadeGain(const tSEGSLOT& s, int64_t sinceSegmentStart)
{
    // No fade length means full level, and it keeps the division below from dividing by zero.
    if (s.nFadeLength <= 0)
        return 1.0;
    // nFadeOffset lets a segment begin part way through a fade. With length 100, offset 40 and 10
    // since the start, x is 0.5, so a linear fade from 1 to 0 gives 0.5.
    const double x = (double)(s.nFadeOffset + sinceSegmentStart) / (double)s.nFadeLength;
    if (x > 1.0)
        return 0.0;
    const double a = s.fStartLevel, b = s.fEndLevel;
    return a + (b - a) * Shape(s.nCurve, x < 0 ? 0 : x);
}

// The event's channel mapping applied to the peak pairs of a two-channel stream: one channel kept
// or both mixed (the columns then hold one channel), one silenced, or the two swapped.
int ApplyChannelMode(std::vector<int16_t>& cells, int columns, int channels, int32_t mode)
{
    // The cells hold a minimum and a maximum per channel, column after column. The returned
    // channel count is the new stride, so the caller must index with it from here on.
    if (channels != 2 || mode <= CHANMODE_UNCHANGED || mode > CHANMODE_SWAP)
        return channels;
    const size_t n = (size_t)columns;
    switch (mode) {
    case CHANMODE_RIGHT:
    case CHANMODE_LEFT: {
        const size_t keep = mode == CHANMODE_RIGHT ? 1 : 0;
        // Packs the kept channel in place. Reading runs at four cells a column and writing at two,
        // so going forwards never overwrites a pair still to be read: column 1 of the right
        // channel moves from cells 6 and 7 to 2 and 3.
        for (size_t k = 0; k < n; ++k) {
            cells[k * 2] = cells[(k * 2 + keep) * 2];
            cells[k * 2 + 1] = cells[(k * 2 + keep) * 2 + 1];
        }
        return 1;
    }
    case CHANMODE_MUTELEFT:
    case CHANMODE_MUTERIGHT: {
        const size_t silent = mode == CHANMODE_MUTELEFT ? 0 : 1;
        // The silent channel stays as a zero pair, so its band is still drawn, as a flat line.
        for (size_t k = 0; k < n; ++k)
            cells[(k * 2 + silent) * 2] = cells[(k * 2 + silent) * 2 + 1] = 0;
        return 2;
    }
    case CHANMODE_COMBINE:
        // Minimum with minimum, maximum with maximum; the 17-bit sum halved keeps the sign.
        for (size_t k = 0; k < n; ++k)
            for (size_t m = 0; m < 2; ++m) {
                // Halving rounds down: -3 and -4 add up to -7, masked to 0x1FFF9, shifted to
                // 0xFFFC, which is -4 as a 16-bit value.
                const int32_t sum = (int32_t)cells[k * 4 + m] + (int32_t)cells[k * 4 + 2 + m];
                cells[k * 2 + m] = (int16_t)(uint16_t)(((uint32_t)sum & 0x1FFFFu) >> 1);
            }
        return 1;
    default:   // swap
        for (size_t k = 0; k < n; ++k) {
            std::swap(cells[k * 4], cells[k * 4 + 2]);
            std::swap(cells[k * 4 + 1], cells[k * 4 + 3]);
        }
        return 2;
    }
}

void DrawPlaceholder(HDC dc, const RECT* clip, const tTVDISPLAYITEM* item, UINT id)
{
    // A lower item has no room for a line of text.
    if (item->rect.bottom - item->rect.top < 14)
        return;
    wchar_t text[64];
    if (WindowHook_LoadString(id, text, 64) <= 0)
        return;
    // The text is centred in the whole item, not in the visible part, so it stays in one place
    // when only a piece is repainted. The intersection only tells whether there is anything to
    // draw.
    RECT r = item->rect, visible;
    if (!IntersectRect(&visible, &r, clip))
        return;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetTextColor(dc, oldText);
    SetBkMode(dc, oldMode);
}

// The layer's colours outside and inside the time selection.
void LayerColours(const tTVDISPLAYITEM* item, const tLAYER& layer, COLORREF* outside, COLORREF* inside)
{
    const bool inversion = g_Prefs.useEventDataInversionToDrawEvents != 0;
    const bool blendOn = inversion || g_Prefs.blendWaveformsWithSelectionColor;
    // With blending off the target colour is taken whole and the weight is ignored.
    auto blend = [blendOn](COLORREF c, COLORREF d, int w) { return blendOn ? Color_Blend(c, d, w) : d; };
    const COLORREF palette = TrackArea_Palette(item->colorIndex);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT), white = RGB(255, 255, 255);
    const int light = g_Prefs.lightSelectionAlpha, heavy = g_Prefs.heavySelectionAlpha;
    COLORREF n = palette;
    COLORREF i = inversion ? blend(palette, white, 128) : blend(palette, highlight, light);
    // For a selected event the first blend becomes its normal colour, and the time selection goes
    // one step further towards white.
    if (inversion && layer.selected) {
        n = i;
        i = blend(i, white, 128);
    }
    // Shading comes before the swap below, so the heavy blend of a muted, selected event starts
    // from the shaded palette colour.
    if (layer.muted) {
        n = Color_Shade(n);
        i = Color_Shade(i);
    }
    if (!inversion && layer.selected) {
        const COLORREF previous = n;
        n = i;
        i = blend(previous, highlight, heavy);
    }
    *outside = n;
    *inside = layer.inSelection ? i : n;
}

// The horizontal strips of an item, one per drawn channel. A sample divided by its band's divisor
// is its distance from the centre in pixels.
struct tBANDS {
    int count;
    int top[kMaxBands], height[kMaxBands], centre[kMaxBands];
    int divisor[kMaxBands];
};

// Splits the height into equal bands with one free row between them; d is the sample value that
// reaches a band's edge. With height 101, two channels and d 32768, each band is 50 high, the
// second starts 51 below the first, and the divisor is 32768 / 25 = 1310.
tBANDS Bands(const RECT& r, int channels, int64_t d)
{
    tBANDS b = {};
    const int h = r.bottom - r.top;
    b.count = channels < 1 ? 1 : channels > kMaxBands ? kMaxBands : channels;
    // Bands under 4 pixels would be unreadable, so a single band takes the full height and shows
    // the first channel only.
    if (b.count > 1 && (h - (b.count - 1)) / b.count < 4)
        b.count = 1;
    const int bh = b.count == 1 ? h : (h - (b.count - 1)) / b.count;
    for (int k = 0; k < b.count; ++k) {
        b.top[k] = r.top + k * (bh + 1);
        b.height[k] = bh;
        b.centre[k] = b.top[k] + (b.count == 1 ? h / 2 : bh / 2);
        const int64_t half = b.count == 1 ? h / 2 : bh / 2;
        const int64_t div = half > 0 ? d / half : d;
        // The divisor stays at least 1, since samples are divided by it, and is capped to fit an
        // int.
        b.divisor[k] = div < 1 ? 1 : div > INT32_MAX ? INT32_MAX : (int)div;
    }
    return b;
}

// Draws the zero line of each band and the black row that Bands leaves free between two of them.
// It must run before the waveform, which goes over these lines.
void DrawBandLines(HDC dc, const tBANDS& b, int x0, int x1)
{
    for (int k = 0; k < b.count; ++k) {
        TrackArea_Fill(dc, x0, b.centre[k], x1, b.centre[k] + 1, RGB(128, 128, 128));
        if (k + 1 < b.count)
            TrackArea_Fill(dc, x0, b.top[k] + b.height[k], x1, b.top[k] + b.height[k] + 1, RGB(0, 0, 0));
    }
}

// Where a layer's peaks come from: its media stream, or the recording that fills its event.
struct tPEAKSOURCE {
    tMEDIASTREAM* stream = nullptr;
    // Released by the destructor, so each early return in DrawLayer gives it back. The struct is
    // filled through a pointer; a copy would release the same reference twice.
    INkAudioPeaks* live = nullptr;   // one reference held
    uint32_t rate = 0;
    int channels = 0;
    int64_t mediaPos = 0;            // of the segment's start
    int64_t frames = 0;
    ~tPEAKSOURCE()
    {
        if (live)
            live->Release();
    }
};

// False when the layer has no peaks to draw (none yet, or none to be had).
bool OpenSource(HDC dc, const RECT* clip, tTVDISPLAYITEM* item, const tLAYER& layer, tPEAKSOURCE* src)
{
    tMEDIASTREAM* stream = layer.slot->pStream;
    if (!stream) {
        // A recording in progress shows what it has received so far.
        tRECORDLIVEPEAKS live;
        if (!layer.event || !Recorder_GetLivePeaks(layer.event, &live))
            return false;
        // The pointer is taken over without an AddRef. From here src owns it, even when the checks
        // below return false.
        src->live = live.peaks;
        src->rate = live.format.nSamplesPerSec;
        src->channels = live.format.nChannels;
        src->mediaPos = layer.slot->nMediaPos + live.origin;
        // A recording has no fixed end, and DrawLayer never loops live peaks, so no length is
        // needed.
        src->frames = INT64_MAX;
        return src->live && src->rate && src->channels >= 1;
    }
    if (stream->nType != MEDIASTREAM_AUDIO || !stream->audio.pFormat)
        return false;
    if (!stream->audio.pPeaks) {
        // Such a stream gets neither a build nor a placeholder text.
        if ((stream->pMedia && (stream->pMedia->dwFlags & MEDIAF_OFFLINE)) || (stream->dwFlags & 0x1))
            return false;
        const int r = Stream_StartPeakBuilding(stream);
        // Tested again because the call above may have supplied the peaks at once. If not, the
        // layer counts as not drawn and its result picks the text.
        if (!stream->audio.pPeaks) {
            DrawPlaceholder(dc, clip, item, r == 1 ? IDS_TV_NOPEAKS : IDS_TV_BUILDINGPEAKS);
            return false;
        }
    }
    src->stream = stream;
    src->rate = stream->audio.pFormat->nSamplesPerSec;
    src->channels = stream->audio.pFormat->nChannels;
    src->mediaPos = layer.slot->nMediaPos;
    src->frames = stream->audio.nSampleCount;
    return src->rate && src->channels >= 1;
}

// Draws one layer of an item; false when it did not (no peaks yet, or none to be had).
bool DrawLayer(HDC dc, const RECT* clip, tTVDISPLAYITEM* item, tTVDISPLAYLIST* list, const tLAYER& layer)
{
    tPEAKSOURCE src;
    if (!OpenSource(dc, clip, item, layer, &src))
        return false;
    if (item->visibleLength < 0)
        return false;
    const RECT& rect = item->rect;
    const int width = rect.right - rect.left;
    const int x0 = rect.left > clip->left ? rect.left : clip->left;
    const int x1 = rect.right < clip->right ? rect.right : clip->right;
    if (width <= 0 || x1 <= x0)
        return true;
    const uint32_t sr = src.rate;
    const int channels = src.channels;
    // A rate of zero or less counts as normal speed.
    const double rate = layer.slot->dRate > 0 ? layer.slot->dRate : 1.0;
    const int64_t m0 = src.mediaPos + item->clippedLeft;
    // Times are in units of 100 nanoseconds, hence 1e-7. A position of 20,000,000 is 2 seconds,
    // about frame 96000 at 48 kHz; a rate of 0.5 then makes it sample 48000. Positions before the
    // media's start count as its start.
    const int64_t first = (int64_t)((double)(m0 < 0 ? 0 : m0) * 1e-7 * sr);
    const int64_t firstSample = (int64_t)((double)first * rate);
    // The media samples that the item's full width covers, whatever the clip.
    const int64_t total = (int64_t)((double)Time_ToSampleCount(item->visibleLength, sr) * rate);
    // A recording's peaks cover a few hundred frames each: never lines through samples.
    const bool lines = width >= total && !src.live;
    const bool looped = !src.live && ((layer.slot->dwFlags & SEGF_LOOP) || (layer.event && (layer.event->dwFlags & EVF_LOOP)));
    const int64_t streamFrames = src.frames;

    // The samples of the clip's columns.
    auto sampleAtX = [&](int x) { return firstSample + Time_MulDivFloor(x - rect.left, total, width); };
    // Columns are counted from the item's left edge, not from the clip, so a partial repaint picks
    // the same samples as a full one.
    const int64_t s0 = sampleAtX(x0);
    int64_t count = sampleAtX(x1) - s0;
    int columns = x1 - x0;
    if (lines) {
        // One sample more carries the line to the clip's right edge. From here a column means one
        // sample: with 200 samples over 800 pixels, a clip from 100 to 200 covers samples 25 to
        // 50, which is 26 columns.
        count = count + 1;
        columns = (int)count;
    }
    if (columns <= 0 || count <= 0)
        return true;
    int ch = channels;
    std::vector<int16_t> cells;
    try {
        // Cells that no fetch fills stay zero.
        cells.assign((size_t)columns * ch * 2, 0);
    } catch (...) {
        return false;
    }
    int64_t at = s0;
    // Starts in the right round of the loop: with 1000 frames in the media, sample 2300 is frame
    // 300.
    if (looped && streamFrames > 0)
        at %= streamFrames;
    int filled = 0;
    // Each pass fetches up to the end of the media, and a looped event then goes round again. The
    // limit bounds the work when the media is very short; columns still unfilled after it are not
    // drawn.
    for (int pass = 0; filled < columns && pass < 64; ++pass) {
        const int want = columns - filled;
        // The samples due to the columns still open, in proportion: of 6000 samples over 600
        // columns, 4000 remain once 200 are filled. A line takes one sample per column.
        const int64_t share = lines ? want : Time_MulDivRound(count, want, columns);
        int got = -1;
        if (src.live) {
            int32_t delivered = 0;
            if (SUCCEEDED(src.live->GetMinMax(at, share > 0 ? share : 1, &cells[(size_t)filled * ch * 2], want, &delivered)))
                got = delivered;
        } else {
            got = Stream_GetPeakColumns(src.stream, at, share > 0 ? share : 1, &cells[(size_t)filled * ch * 2], want);
        }
        if (got <= 0)
            break;
        filled += got;
        if (!looped)
            break;
        at = 0;   // a looped event goes on from the media's start
    }

    // Channel mapping, phase, fade and gain.
    if (layer.event && layer.event->nType == TRACKTYPE_AUDIO && layer.event->props.pAudio)
        ch = ApplyChannelMode(cells, columns, ch, layer.event->props.pAudio->nChannelMode);
    // Drops the spare half after a mapping to one channel, so the loops below see only valid
    // pairs.
    cells.resize((size_t)columns * ch * 2);
    if (layer.slot->dwFlags & SEGF_INVERTPHASE)
        for (size_t k = 0; k + 1 < cells.size(); k += 2) {
            // Inverting turns the minimum into the maximum, so the two change places: -100 and 300
            // become -301 and 99. The bitwise complement is -v - 1, which fits 16 bits even for
            // -32768, where a plain negation would not.
            const int16_t lo = cells[k], hi = cells[k + 1];
            cells[k] = (int16_t)~hi;
            cells[k + 1] = (int16_t)~lo;
        }
    int64_t d = list->amplitudeScale ? list->amplitudeScale : 0x8000;
    const bool fading = layer.slot->nCurve != 0;
    // Without a curve the gain is constant and goes into the scale rather than the samples: gain 2
    // halves d from 32768 to 16384, so peaks are drawn twice as high without overflowing 16 bits.
    // With a curve, FadeGain scales the cells column by column further down.
    if (!fading && layer.event) {
        double g = layer.event->pFades->fGain;
        if (g_Prefs.drawNormalizedWaves && (layer.event->dwFlags & EVF_NORMALIZE) && layer.event->pFades->fNormalizeGain > 0)
            g *= layer.event->pFades->fNormalizeGain;
        // A gain near zero would blow up the division; the huge scale flattens the wave to its
        // centre line instead.
        d = g <= 1.0 / 32768.0 ? 0x7FFFFFFF : (int64_t)((double)d / g);
    }
    const tBANDS bands = Bands(rect, ch, d);
    auto xOfColumn = [&](int k) {
        if (!lines)
            return (int)(x0 + k);
        // The reverse of sampleAtX. Rounding down can put the first point left of the clip, so the
        // line enters from the edge instead of starting inside it.
        return (int)(rect.left + Time_MulDivFloor(s0 + k - firstSample, width, total > 0 ? total : 1));
    };
    if (fading) {
        for (int k = 0; k < columns; ++k) {
            const int x = xOfColumn(k);
            // The column's time from the segment's start, which is what FadeGain expects;
            // clippedLeft adds the part cut off at the left of the item.
            const int64_t since = item->clippedLeft + Time_MulDivFloor(x - rect.left, item->visibleLength, width);
            const double g = FadeGain(*layer.slot, since);
            for (int c = 0; c < ch * 2; ++c) {
                int16_t& v = cells[(size_t)k * ch * 2 + c];
                v = (int16_t)(v * g);
            }
        }
    }
    COLORREF outside, inside;
    LayerColours(item, layer, &outside, &inside);
    // Without a time selection both ends sit at x1, so no column falls inside. A partial selection
    // uses the item's own limits, a full one the whole item.
    const int selL = layer.inSelection ? ((item->flags & TVDI_PARTSEL) ? item->selStart : rect.left) : x1;
    const int selR = layer.inSelection ? ((item->flags & TVDI_PARTSEL) ? item->selEnd : rect.right) : x1;
    DrawBandLines(dc, bands, x0, x1);
    const int drawBands = bands.count;
    if (!lines) {
        for (int k = 0; k < filled; ++k) {
            const int x = x0 + k;
            const COLORREF colour = x >= selL && x < selR ? inside : outside;
            for (int b = 0; b < drawBands; ++b) {
                const int c = b < ch ? b : ch - 1;
                const int lo = cells[((size_t)k * ch + c) * 2], hi = cells[((size_t)k * ch + c) * 2 + 1];
                // Screen y grows downwards, so the maximum gives the upper end. The 1 added to the
                // lower end is there because a fill stops before its bottom row; silence thus
                // still shows as one pixel.
                int y0 = bands.centre[b] - hi / bands.divisor[b];
                int y1 = bands.centre[b] - lo / bands.divisor[b] + 1;
                const int top = bands.top[b], bottom = bands.top[b] + bands.height[b];
                y0 = y0 < top ? top : y0;
                y1 = y1 > bottom ? bottom : y1;
                if (y1 > y0)
                    TrackArea_Fill(dc, x, y0, x + 1, y1, colour);
            }
        }
        return true;
    }
    // Lines through the samples, clipped to each band.
    GdiFlush();
    std::vector<POINT> points((size_t)(filled > 0 ? filled : 0));
    for (int b = 0; b < drawBands; ++b) {
        const int c = b < ch ? b : ch - 1;
        // Only the maximum of each pair is used as the height of the point.
        for (int k = 0; k < filled; ++k)
            points[(size_t)k] = {xOfColumn(k), bands.centre[b] - cells[((size_t)k * ch + c) * 2 + 1] / bands.divisor[b]};
        if (filled < 1)
            continue;
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, x0, bands.top[b], x1, bands.top[b] + bands.height[b]);
        // The whole line is drawn in the outside colour first, then once more in the inside
        // colour, clipped to the time selection. That way the line changes colour exactly at the
        // selection's edges, even between two samples.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1 && !(layer.inSelection && selR > selL))
                break;
            if (pass == 1)
                IntersectClipRect(dc, selL, bands.top[b], selR, bands.top[b] + bands.height[b]);
            HPEN pen = CreatePen(PS_SOLID, 0, pass == 0 ? outside : inside);
            HGDIOBJ old = SelectObject(dc, pen);
            // A polyline needs at least two points, so a lone sample is drawn as one pixel.
            if (filled == 1)
                TrackArea_Fill(dc, points[0].x, points[0].y, points[0].x + 1, points[0].y + 1, pass ? inside : outside);
            else
                Polyline(dc, points.data(), filled);
            SelectObject(dc, old);
            DeleteObject(pen);
        }
        // Undoes the clips of this band; they only ever narrow, so the next band would otherwise
        // be clipped away.
        RestoreDC(dc, saved);
    }
    GdiFlush();
    return true;
}

} // namespace

// Returns 1 only when each layer it tried was drawn. It returns 0 when waveforms are switched off,
// the item is under 5 pixels high, has no segment, or a layer has no peaks to show.
int TrackView_DrawAudioItem(HDC dc, const RECT* clip, tTVDISPLAYITEM* item, tTVDISPLAYLIST* list)
{
    if (!g_Prefs.drawWaveforms || item->rect.bottom - item->rect.top < 5 || !item->segment)
        return 0;
    const tSEGMENT* s = item->segment;
    const bool muted = (item->flags & TVDI_MUTED) != 0;
    const bool secondary = (list->flags & TVDL_SECONDARY) != 0;
    int drew = 1;
    // Both layers of a crossfade: the one fading out first, then the one fading in over it.
    if (s->pA && s->pB && item->object == s->pA && s->pSlotB->pStream) {
        // Event B has selection flags of its own on the item, but a partial time selection applies
        // to both layers. A secondary list never shows events as selected.
        const tLAYER b = {s->pSlotB, s->pB, !secondary && (item->flags & TVDI_BSELECTED) != 0,
                          (item->flags & TVDI_TIMESELB) != 0 || (item->flags & TVDI_PARTSEL) != 0, muted};
        drew &= DrawLayer(dc, clip, item, list, b) ? 1 : 0;
    }
    const bool isA = item->object == s->pA;
    // An item that does not stand for event A takes slot B, so a lone B event goes through this
    // same call.
    const tLAYER a = {isA ? s->pSlotA : s->pSlotB, static_cast<const tEVENT*>(item->object),
                      !secondary && (item->flags & TVDI_SELECTED) != 0,
                      (item->flags & TVDI_TIMESEL) != 0 || (item->flags & TVDI_PARTSEL) != 0, muted};
    drew &= DrawLayer(dc, clip, item, list, a) ? 1 : 0;
    return drew;
}
