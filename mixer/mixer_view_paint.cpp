// Painting the Mixer view's strips: background, meters, faders and buttons.
#include "mixer/mixer_view_internal.h"

#include <math.h>

#include <algorithm>

#include "framework/skin.h"
#include "include/prefs.h"
#include "model/bus_routing.h"
#include "nkkernel.h"
#include "tracks/strip_menus.h"

namespace {

// ---- Painting ----
} // namespace

// The meters' floor: the preference, one of the offered floors (-60 dB otherwise).
double MixerView_MeterFloorDb()
{
    // A stored value that is not among the offered floors is ignored, which keeps the scale in
    // MixerView_MeterHeight from collapsing on an odd preference.
    for (int f : kMeterFloors)
        if (g_Prefs.mixerMeterFloor == f)
            return f;
    return -60.0;
}

// Turns a linear peak into bar pixels on a decibel scale between the floor and kMeterTopDb. With a
// floor of -60, a peak of 0.001 is exactly at the floor and gives 0.
int MixerView_MeterHeight(const RECT& m, float peak)
{
    // Catches silence and the reset level of -1, for which the logarithm is not defined.
    if (peak <= 0.0f)
        return 0;
    const double db = 20.0 * log10((double)peak);
    const double floorDb = MixerView_MeterFloorDb();
    const double t = std::clamp((db - floorDb) / (kMeterTopDb - floorDb), 0.0, 1.0);
    // The 2 matches the one-pixel inset above and below the bar in DrawBars, so a full level fills
    // the bar exactly.
    return (int)lround(t * (m.bottom - m.top - 2));
}

namespace {

// An opaque ExtTextOutW without text fills the rectangle with the background colour and needs no
// brush. That colour stays changed in the device context, so DrawBars puts the old one back.
void Fill(HDC dc, const RECT& r, COLORREF colour)
{
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// The bars of a meter, with what the style bits add: the held peak's mark, the scale's ticks and
// the clip lights. A reset level (-1) forgets what was held.
void DrawBars(HDC dc, const RECT& m, const float* peaks, float* held, int32_t* drawn, int channels, bool dim)
{
    if (MixerView_RectEmpty(m))
        return;
    const uint32_t style = (uint32_t)g_Prefs.mixerMeterStyle;
    const COLORREF oldBack = GetBkColor(dc);
    for (int c = 0; c < channels; ++c) {
        // The held peak is tracked even when no style bit shows it, so switching the mark on gives
        // the maximum since the last reset.
        held[c] = peaks[c] < 0.0f ? -1.0f : std::max(held[c], peaks[c]);
        // Bars start one pixel inside the frame and are kMeterBar + 1 apart, which leaves a pixel
        // between them.
        RECT bar = {m.left + 1 + c * (kMeterBar + 1), m.top + 1, m.left + 1 + c * (kMeterBar + 1) + kMeterBar,
                    m.bottom - 1};
        const int h = MixerView_MeterHeight(m, peaks[c]);
        // Remembered so that MixerView_UpdateMeters can tell whether the next peak would look
        // different.
        drawn[c] = h;
        RECT off = bar, on = bar;
        off.bottom = bar.bottom - h;
        on.top = bar.bottom - h;
        Fill(dc, off, RGB(24, 32, 24));
        if (h > 0) {
            // Above 0 dB the bar turns red.
            const int zero = bar.bottom - MixerView_MeterHeight(m, 1.0f);
            RECT low = on, high = on;
            // Splits the lit part at 0 dB. With the bottom at 100 and 0 dB at 20, a height of 50
            // gives green from 50 to 100 and an empty red part, which Fill skips; a height of 90
            // gives green from 20 and red from 10 to 20.
            low.top = std::max<LONG>(on.top, zero);
            high.bottom = std::max<LONG>(on.top, zero);
            Fill(dc, low, dim ? RGB(90, 110, 90) : RGB(40, 210, 60));
            Fill(dc, high, RGB(230, 40, 30));
        }
        if ((style & MIXMETER_PEAKHOLD) && held[c] > 0.0f) {
            // The mark is one pixel high and sits just above the held height, but is kept inside
            // the bar when that is full.
            const int y = bar.bottom - MixerView_MeterHeight(m, held[c]);
            Fill(dc, RECT{bar.left, std::max<LONG>(bar.top, y - 1), bar.right, std::max<LONG>(bar.top, y - 1) + 1},
                 RGB(255, 255, 255));
        }
        // Ticks go from 0 dB down in steps of 6 and stop short of the floor: -60 gives ten, the
        // last at -54. They come after the fills, which would otherwise cover them.
        if (style & MIXMETER_SCALE)
            for (double db = 0.0; db > MixerView_MeterFloorDb(); db -= 6.0) {
                const int y = bar.bottom - MixerView_MeterHeight(m, (float)pow(10.0, db / 20.0));
                Fill(dc, RECT{bar.left, y, bar.left + 2, y + 1}, RGB(160, 160, 160));
            }
        // Lit by the held peak and not the current one, so a single peak above 1.0 keeps the light
        // on until the meters are reset.
        if (style & MIXMETER_CLIP)
            Fill(dc, RECT{bar.left, bar.top, bar.right, std::min<LONG>(bar.bottom, bar.top + 3)},
                 held[c] > 1.0f ? RGB(255, 0, 0) : RGB(70, 0, 0));
    }
    SetBkColor(dc, oldBack);
    FrameRect(dc, &m, (HBRUSH)GetStockObject(GRAY_BRUSH));
}

} // namespace

void MixerView_DrawMeter(HDC dc, tMIXERSTRIPVIEW* r)
{
    // Muting dims the green part; red and the clip light keep their colours.
    const bool dim = MixerView_Muted(r);
    DrawBars(dc, r->rcMeter, r->afPeaks, r->afHold, r->anDrawn, 2, dim);
    // Strips without an input section have an empty rectangle here, and DrawBars returns before
    // touching the held or drawn values.
    DrawBars(dc, r->rcInMeter, r->afInPeaks, r->afInHold, r->anInDrawn, 2, dim);
    for (int i = 0; i < r->nGroups; ++i) {
        tMIXERCHANNELGROUP& g = r->aGroups[i];
        DrawBars(dc, g.rcMeter, g.afPeaks, g.afHold, g.anDrawn, g.nChannels, dim);
    }
}

namespace {

void DrawFader(HDC dc, tNKFADERINST* fader, const RECT& rect)
{
    // The rectangle just decides whether to draw. The fader instance is not given it and draws
    // from its own state.
    if (!MixerView_RectEmpty(rect))
        FaderInst_Draw(fader, dc);
}

} // namespace

// A checked button is sunken like a pressed one and differs from it by its fill colour. The
// transparent mode and the black text colour remain set in the device context afterwards.
void MixerView_DrawButton(HDC dc, const RECT& rc, const wchar_t* text, bool checked, COLORREF on, bool pressed)
{
    if (MixerView_RectEmpty(rc))
        return;
    RECT r = rc;
    HBRUSH b = CreateSolidBrush(checked ? on : GetSysColor(COLOR_BTNFACE));
    FillRect(dc, &r, b);
    DeleteObject(b);
    DrawEdge(dc, &r, pressed || checked ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextW(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

namespace {

// A skin image that draws something of its own: a picture or a brush.
bool SkinHasImage(const tSKINIMAGE& image)
{
    return image.dib || ((image.flags & SKINIMG_BRUSH) && image.gdiObject);
}

// The strip skin behind a column, tiled from the column's top left; without one the face colour.
void PaintStripBackground(HDC dc, const RECT& col)
{
    RECT back = col;
    // The last three rows are left out of the skin and filled with the face colour below. The
    // maximum keeps a column shorter than that from turning upside down.
    back.bottom = std::max(back.top, back.bottom - 3);
    if (SkinHasImage(g_Skin.busBackground)) {
        const RECT origin = {0, 0, 0, 0};
        Skin_DrawBitmap(dc, &back, &origin, &g_Skin.busBackground);
        // Begins where the skin ended, so the two fills together cover the whole column.
        RECT rest = {col.left, back.bottom, col.right, col.bottom};
        FillRect(dc, &rest, GetSysColorBrush(COLOR_BTNFACE));
    } else {
        FillRect(dc, &col, GetSysColorBrush(COLOR_BTNFACE));
    }
}

} // namespace

// Right of the last column: the view's background skin, else a sunken edge and a filled middle.
void MixerView_PaintBackground(HDC dc, const RECT& area)
{
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    if (SkinHasImage(g_Skin.background)) {
        Skin_DrawBitmap(dc, &area, nullptr, &g_Skin.background);
        return;
    }
    // DrawEdge takes a modifiable rectangle, hence the copy of the constant area.
    RECT r = area;
    FillRect(dc, &r, GetSysColorBrush(COLOR_APPWORKSPACE));
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_LEFT);
}

void MixerView_PaintStrip(HDC dc, tMIXERSTRIPVIEW* r)
{
    tMIXERVIEW* mixer = MixerView_Get();
    tPROJECT* p = MixerView_Project();
    // Needs rectangles from a finished layout and an existing view, whose focus, gesture and hot
    // state are read below.
    RECT col = r->rcColumn;
    PaintStripBackground(dc, col);
    DrawEdge(dc, &col, EDGE_ETCHED, BF_RIGHT);
    // The previous font is selected again at the end, so the borrowed one does not stay in the
    // caller's device context.
    HFONT old = (HFONT)SelectObject(dc, NkGetUIFont(100));
    SetBkMode(dc, TRANSPARENT);
    if (!MixerView_RectEmpty(r->rcNameBar)) {
        const bool sel = MixerView_Selected(r);
        // A selected strip stays marked when the view loses focus, but in the shadow colour
        // instead of the highlight.
        FillRect(dc, &r->rcNameBar, GetSysColorBrush(sel ? (mixer->focus ? COLOR_HIGHLIGHT : COLOR_BTNSHADOW) : COLOR_WINDOW));
        SetTextColor(dc, sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : RGB(0, 0, 0));
        RECT t = r->rcNameText;
        t.left += 2;
        DrawTextW(dc, r->szName, -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        if ((r->dwFlags & MIXSTRIP_FOCUS) && mixer->focus)
            DrawFocusRect(dc, &r->rcNameText);
    }
    // The pressed look needs both the button gesture and this column's number, so the numbering
    // must still be the one the press was made with.
    const bool pressed = mixer->gesture == GESTURE_BUTTON && mixer->pressedIndex == r->nIndex;
    if (!MixerView_RectEmpty(r->rcOutput) && p) {
        wchar_t badge[16] = L"";
        bool port = false;
        MixerStrip_GetOutputBadge(p, r->pStrip, &port, badge, 16);
        MixerView_DrawButton(dc, r->rcOutput, badge, false, 0, pressed && mixer->pressedPart == MIXPART_OUTPUT);
    }
    // No test for a missing button is needed, since MixerView_DrawButton ignores an empty
    // rectangle.
    MixerView_DrawButton(dc, r->rcFx, L"FX", (r->dwFlags & MIXSTRIP_HASFX) != 0, RGB(120, 170, 255),
               pressed && mixer->pressedPart == MIXPART_FX);
    MixerView_DrawButton(dc, r->rcMute, L"M", MixerView_Muted(r), RGB(255, 200, 0), pressed && mixer->pressedPart == MIXPART_MUTE);
    MixerView_DrawButton(dc, r->rcSolo, L"S", MixerView_Soloed(r), RGB(80, 220, 80), pressed && mixer->pressedPart == MIXPART_SOLO);
    // The button under the pointer.
    const CMixerPaneView& view = mixer->panes;
    if (view.m_dwHotCode && MixerView_HotStripIndex(view.m_dwHotCode) == r->nIndex) {
        RECT hot = view.m_rcHot;
        FrameRect(dc, &hot, GetSysColorBrush(COLOR_HOTLIGHT));
    }
    // A pan control that has state draws itself; until then a plain slider is drawn from the
    // current value.
    if (!MixerView_RectEmpty(r->rcPan) && r->pan.state) {
        PanInst_Draw(&r->pan, dc);
    } else if (!MixerView_RectEmpty(r->rcPan)) {
        RECT track = r->rcPan;
        track.top += (track.bottom - track.top) / 2 - 2;
        track.bottom = track.top + 4;
        DrawEdge(dc, &track, EDGE_SUNKEN, BF_RECT);
        const int v = MixerView_PanOf(r);
        // Maps -100 to 100 onto the width less the 6 pixels of the thumb. In a slider 66 wide,
        // -100 puts it at 0, the centre at 30 and 100 at 60, where its right edge meets the
        // slider's.
        const int x = r->rcPan.left + (int)lround((v + 100) / 200.0 * (r->rcPan.right - r->rcPan.left - 6));
        RECT thumb = {x, r->rcPan.top, x + 6, r->rcPan.bottom};
        DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
        wchar_t text[32];
        MixerView_FormatPan(v, text, 32);
        SetTextColor(dc, RGB(0, 0, 0));
        DrawTextW(dc, text, -1, &r->rcPanText, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (!MixerView_RectEmpty(r->rcInFader)) {
        DrawFader(dc, &r->inFader, r->rcInFader);
        wchar_t text[32];
        // The text gives the left input channel alone.
        MixerView_FormatLevel(MixerView_InputLevelOf(r, 0), text, 32);
        SetTextColor(dc, RGB(0, 0, 0));
        DrawTextW(dc, text, -1, &r->rcInLevel, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    // Layout empties this rectangle when the column is too short, which drops the groups, meters
    // and level text together with the fader.
    if (!MixerView_RectEmpty(r->rcFader)) {
        DrawFader(dc, &r->fader, r->rcFader);
        SetTextColor(dc, RGB(92, 92, 92));
        for (int i = 0; i < r->nGroups; ++i) {
            const tMIXERCHANNELGROUP& g = r->aGroups[i];
            DrawFader(dc, &r->aGroupFaders[i], g.rcFader);
            DrawTextW(dc, g.szLabel, -1, const_cast<RECT*>(&g.rcLabel), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        if (r->nGroups) {
            // The front pair has no label rectangle of its own, so one is formed in the
            // kGroupLabelH band that Layout left above the fader.
            RECT front = {r->rcFader.left, r->rcFader.top - kGroupLabelH, r->rcMeter.right + 2, r->rcFader.top};
            DrawTextW(dc, L"Front", -1, &front, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        // Also renews the drawn heights, so the next meter pass compares with what this painting
        // left on the screen.
        MixerView_DrawMeter(dc, r);
        wchar_t text[32];
        const bool silenced = r->nKind != STRIPKIND_PREVIEW && MixerView_Muted(r);
        // A muted strip shows the word in place of its level, while the fader keeps its position.
        if (silenced) {
            SetTextColor(dc, RGB(255, 0, 0));
            wcscpy(text, L"MUTED");
        } else {
            SetTextColor(dc, RGB(0, 0, 0));
            MixerView_FormatLevel(MixerView_GetFaderLevel(r), text, 32);
        }
        DrawTextW(dc, text, -1, &r->rcLevel, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    SelectObject(dc, old);
}
