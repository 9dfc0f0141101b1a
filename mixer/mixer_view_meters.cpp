// The Mixer view's meters: the peaks fed each pass, their reset and style.
#include "mixer/mixer_view_internal.h"

#include "include/prefs.h"
#include "transport/transport.h"

// ---- Meters ----

namespace {

// Feeds peaks to the visible mixer meters and redraws those whose bars changed height. Each pass
// asks one source per strip, either the installed callback or the engine strip, and stores the
// result in the view, where MixerView_DrawMeter finds it and records the heights drawn. The next
// pass compares against those heights, so feeding and drawing share that state. A reset puts -1 in
// the peaks, which makes the drawing drop the held ones.
bool (*s_PeakSource)(tMIXERSTRIP* strip, float* peaks) = nullptr;
} // namespace

// The source replaces the engine's output peaks but not the input peaks. It must fill up to six
// floats and return false to leave a strip's meters as they are; null goes back to the engine.
void MixerView_SetPeakSource(bool (*source)(tMIXERSTRIP* strip, float* peaks))
{
    s_PeakSource = source;
}

void MixerView_UpdateMeters(int64_t, int64_t)
{
    tMIXERVIEW* v = MixerView_Get();
    if (!v || !v->hwnd)
        return;
    HDC dc = nullptr;
    for (tMIXERSTRIPVIEW* r : MixerView_Columns()) {
        // Hidden strips are not queried at all. An empty meter rectangle means that the column was
        // too short for its faders.
        if (!(r->dwFlags & MIXSTRIP_VISIBLE) || MixerView_RectEmpty(r->rcMeter) || !r->pStrip || !r->pStrip->pEngine)
            continue;
        // One query for the front pair and every group of a surround master.
        float peaks[6] = {};
        // The groups read peaks 2 to 5, so six are asked for when there are groups, and two
        // otherwise.
        if (s_PeakSource ? !s_PeakSource(r->pStrip, peaks)
                         : FAILED(r->pStrip->pEngine->GetPeaks(peaks, r->nGroups ? 6 : 2)))
            continue;
        r->afPeaks[0] = peaks[0];
        r->afPeaks[1] = peaks[1];
        const RECT& m = r->rcMeter;
        // Drawn only when a bar moved.
        bool moved = MixerView_MeterHeight(m, peaks[0]) != r->anDrawn[0] || MixerView_MeterHeight(m, peaks[1]) != r->anDrawn[1];
        for (int i = 0; i < r->nGroups; ++i) {
            tMIXERCHANNELGROUP& g = r->aGroups[i];
            for (int c = 0; c < g.nChannels; ++c) {
                // The group's table picks its place in the shared array, so the centre's single
                // bar comes from peak 2.
                g.afPeaks[c] = peaks[g.anPeak[c]];
                moved = moved || MixerView_MeterHeight(g.rcMeter, g.afPeaks[c]) != g.anDrawn[c];
            }
        }
        if (!MixerView_RectEmpty(r->rcInMeter)) {
            // An assignable effect's input meter: what enters it.
            float in[2] = {};
            // If this query fails, the previous input peaks stay and the output meters are still
            // updated.
            if (SUCCEEDED(r->pStrip->pEngine->GetInputPeaks(in, 2))) {
                r->afInPeaks[0] = in[0];
                r->afInPeaks[1] = in[1];
                moved = moved || MixerView_MeterHeight(r->rcInMeter, in[0]) != r->anInDrawn[0] ||
                        MixerView_MeterHeight(r->rcInMeter, in[1]) != r->anInDrawn[1];
            }
        }
        if (!moved)
            continue;
        // The device context is fetched for the first meter that moved and reused for the rest, so
        // a quiet pass fetches none. The clip keeps half-scrolled columns from painting over what
        // surrounds the strip area.
        if (!dc) {
            dc = GetDC(v->hwnd);
            const RECT area = MixerView_StripArea();
            IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
        }
        MixerView_DrawMeter(dc, r);
    }
    if (dc)
        ReleaseDC(v->hwnd, dc);
    // Counts passes that found a window, whether or not a bar moved.
    ++v->meterPasses;
    v->fed = true;
}

void MixerView_ResetMeters()
{
    tMIXERVIEW* v = MixerView_Get();
    if (!v)
        return;
    HDC dc = v->hwnd ? GetDC(v->hwnd) : nullptr;
    for (tMIXERSTRIPVIEW* r : MixerView_Columns()) {
        // The peaks are reset for hidden strips as well, so they do not show old levels when
        // scrolled into view.
        r->afPeaks[0] = r->afPeaks[1] = -1.0f;
        r->afInPeaks[0] = r->afInPeaks[1] = -1.0f;
        for (int i = 0; i < r->nGroups; ++i)
            r->aGroups[i].afPeaks[0] = r->aGroups[i].afPeaks[1] = -1.0f;
        if (dc && (r->dwFlags & MIXSTRIP_VISIBLE))
            MixerView_DrawMeter(dc, r);
    }
    if (dc)
        ReleaseDC(v->hwnd, dc);
}

uint32_t MixerView_GetMeterPasses()
{
    tMIXERVIEW* v = MixerView_Get();
    return v ? v->meterPasses : 0;
}

void MixerView_SetMeterStyle(uint32_t oldStyle, uint32_t newStyle)
{
    tMIXERVIEW* v = MixerView_Get();
    // Just the bits that differ between the two styles are carried over, and the rest keep the
    // preference's value. With old 1, new 3 and a stored 5, the bit worth 2 changes and the result
    // is 7, provided the mask holds these bits.
    const uint32_t changed = (oldStyle ^ newStyle) & MIXMETER_STYLEBITS;
    const uint32_t now = (uint32_t)g_Prefs.mixerMeterStyle;
    g_Prefs.mixerMeterStyle = (int32_t)(((now & ~changed) | (newStyle & changed)) & MIXMETER_STYLEBITS);
    if (v && v->hwnd)
        InvalidateRect(v->hwnd, nullptr, FALSE);
}
