// The windowless level meter (platform/include/nkmeter.h).
#include "nkmeter.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr double kFloorDb = -60.0, kYellowDb = -12.0, kRedDb = -3.0;
constexpr int kClipWidth = 4;   // the clip light at the right end

// State behind inst->state; index 0 is the left channel, 1 the right. In level and peak -1 means
// no reading, which BarWidth turns into 0, so nothing is drawn for it.
struct tMETER {
    RECT rect = {};
    uint32_t style = 0;
    double level[2] = {-1.0, -1.0};
    double peak[2] = {-1.0, -1.0};
    bool clip[2] = {};
};

tMETER* StateOf(tNKMETERINST* inst)
{
    return inst ? static_cast<tMETER*>(inst->state) : nullptr;
}

// How much of a bar span a level fills: its place on the decibel scale.
int BarWidth(double level, int span)
{
    // Negated so that NaN ends here too, along with zero and the -1 of a channel without a
    // reading.
    if (!(level > 0.0) || span <= 0)
        return 0;
    const double db = 20.0 * std::log10(level);
    // -60 dB and below give 0, 0 dB and above the full span. With a span of 100, level 0.5 is
    // about -6.02 dB, f about 0.9 and the bar 90 pixels wide.
    const double f = std::clamp((db - kFloorDb) / -kFloorDb, 0.0, 1.0);
    return static_cast<int>(f * span + 0.5);
}

void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour)
{
    if (right <= left || bottom <= top)
        return;
    const RECT r = {left, top, right, bottom};
    SetBkColor(dc, colour);
    // With ETO_OPAQUE and no text GDI just paints the rectangle in the background colour, so there
    // is no brush to make or free.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

} // namespace

NKAPI int32_t NKCALL MeterInst_Init(tNKMETERINST* inst, uint32_t style, const RECT* rect)
{
    if (!inst)
        return static_cast<int32_t>(0x80070057);
    // Cleared before the allocation, so that after a failure the other calls find no state and
    // return early.
    inst->state = nullptr;
    auto* m = new (std::nothrow) tMETER();
    if (!m)
        return static_cast<int32_t>(0x8007000E);
    m->style = style;
    if (rect)
        m->rect = *rect;
    inst->state = m;
    return 0;
}

NKAPI void NKCALL MeterInst_Deinit(tNKMETERINST* inst)
{
    delete StateOf(inst);
    if (inst)
        inst->state = nullptr;
}

NKAPI LRESULT NKCALL MeterInst_Message(tNKMETERINST* inst, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tMETER* m = StateOf(inst);
    if (!m)
        return 0;
    if (msg == NKMETER_SETLEVELS && wParam == NKMETER_LEVELS && lParam) {
        const double* levels = reinterpret_cast<const double*>(lParam);
        for (int c = 0; c < 2; ++c) {
            const double v = levels[c];
            // A negative or NaN level resets the channel, held peak and clip light included; a
            // level of 0.0 leaves those two standing.
            if (!(v >= 0.0)) {
                m->level[c] = m->peak[c] = -1.0;
                m->clip[c] = false;
                continue;
            }
            m->level[c] = v;
            m->peak[c] = std::max(m->peak[c], v);
            m->clip[c] = m->clip[c] || v > 1.0;
        }
        return 1;
    }
    if (msg == NKMETER_GETBARX && lParam) {
        // Must stay the same sum as in MeterInst_Draw, or the offset returned would not match the
        // bars drawn.
        const int span = m->rect.right - m->rect.left - kClipWidth - 1;
        return BarWidth(*reinterpret_cast<const double*>(lParam), span);
    }
    return 0;
}

NKAPI void NKCALL MeterInst_Move(tNKMETERINST* inst, const RECT* rect)
{
    if (tMETER* m = StateOf(inst))
        if (rect)
            m->rect = *rect;
}

NKAPI void NKCALL MeterInst_Draw(tNKMETERINST* inst, HDC dc, PFNNKMETERBACKGROUND background, void* user)
{
    tMETER* m = StateOf(inst);
    if (!m || !dc)
        return;
    const RECT& r = m->rect;
    if (r.right - r.left <= kClipWidth + 2 || r.bottom - r.top < 2)
        return;
    const COLORREF oldBack = GetBkColor(dc);
    if (background)
        background(dc, &r, user);
    else
        Fill(dc, r.left, r.top, r.right, r.bottom, RGB(0, 0, 0));
    const int span = r.right - r.left - kClipWidth - 1;
    // The limits go through the same scale as the levels: with a span of 100 yellow starts at 80
    // and red at 95.
    const int yellowX = BarWidth(std::pow(10.0, kYellowDb / 20.0), span);
    const int redX = BarWidth(std::pow(10.0, kRedDb / 20.0), span);
    const int half = (r.bottom - r.top) / 2;
    for (int c = 0; c < 2; ++c) {
        // The left bar above, a pixel apart from the right one when there is room.
        const int top = r.top + c * half, bottom = c ? r.bottom : r.top + half - (half > 2 ? 1 : 0);
        const int x = BarWidth(m->level[c], span);
        // A piece the level does not reach has right <= left, and Fill skips it. With limits 80
        // and 95 and x = 90, green covers 0 to 80, yellow 80 to 90 and red nothing.
        Fill(dc, r.left, top, r.left + std::min(x, yellowX), bottom, RGB(40, 200, 60));
        Fill(dc, r.left + yellowX, top, r.left + std::min(x, redX), bottom, RGB(230, 210, 40));
        Fill(dc, r.left + redX, top, r.left + x, bottom, RGB(230, 40, 30));
        const int p = BarWidth(m->peak[c], span);
        if (p > 0)
            Fill(dc, r.left + p - 1, top, r.left + p, bottom, RGB(255, 255, 255));
        Fill(dc, r.right - kClipWidth, top, r.right, bottom, m->clip[c] ? RGB(255, 0, 0) : RGB(70, 0, 0));
    }
    SetBkColor(dc, oldBack);
}
