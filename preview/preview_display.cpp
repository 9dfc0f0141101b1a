/*
 * Changes and measures pictures in memory, and draws lines over a device context. The pixel
 * functions reach a picture through a tPIXVIEW, whose top row and signed pitch serve both row
 * orders, and they take each pixel as four bytes, blue first. The histogram is counted before
 * anything is painted, then drawn with GDI into a section of its own and copied over the same
 * picture, whose pixels are lost. The overlays touch no picture memory; they need a device context
 * and the preferences.
 */
#include "preview/preview_display.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "framework/image_lists.h"
#include "include/prefs.h"
#include "nkvideo.h"
#include "video/video_pixels.h"

namespace {

// Mode 5 and each mode without a case give the luminance. The weights add up to 1000 and the 500
// rounds: pure green 255 gives (149685 + 500) / 1000 = 150, and white stays 255.
uint8_t Component(const uint8_t* px, int32_t mode)
{
    switch (mode) {
    case 1: return px[0];
    case 2: return px[1];
    case 3: return px[2];
    case 4: return px[3];
    default:
        // Luminance of the Rec. 601 weights.
        return static_cast<uint8_t>((px[2] * 299 + px[1] * 587 + px[0] * 114 + 500) / 1000);
    }
}

// Visits the rows from the top down. The pitch may be negative, so the row offset is computed as a
// signed, pointer-sized value.
template <class F>
void EachPixel(const tPIXVIEW* v, F f)
{
    for (int32_t y = 0; y < v->height; ++y) {
        uint8_t* row = v->top + static_cast<intptr_t>(v->pitch) * y;
        for (int32_t x = 0; x < v->width; ++x)
            f(row + x * 4);
    }
}

} // namespace

void PreviewDisplay_IsolateChannel(const tPIXVIEW* v, int32_t channel, int grey)
{
    if (!v || channel < 0 || channel > 3 || v->pixelType == 32)
        return;
    // Alpha has no colour of its own to be shown in, so the grey flag passed in is overruled.
    if (channel == 3)
        grey = 1;
    EachPixel(v, [&](uint8_t* px) {
        // Copied first, because the loop overwrites the byte it comes from.
        const uint8_t c = px[channel];
        for (int k = 0; k < 3; ++k)
            px[k] = grey || k == channel ? c : 0;
        px[3] = 255;
    });
}

void PreviewDisplay_CountHistogram(const tPIXVIEW* v, int32_t mode, uint32_t bins[256])
{
    // Cleared before the checks, so a caller gets zero counts even when there is no picture.
    memset(bins, 0, 256 * sizeof(uint32_t));
    if (!v || v->pixelType == 32)
        return;
    EachPixel(v, [&](uint8_t* px) { ++bins[Component(px, mode)]; });
}

bool PreviewDisplay_DrawHistogram(BITMAPINFOHEADER* picture, int32_t mode)
{
    tPIXVIEW v;
    if (!picture || !PixView_FromDib(&v, picture, nullptr, 0) || v.pixelType == 32)
        return false;
    uint32_t bins[256];
    PreviewDisplay_CountHistogram(&v, mode, bins);
    const double n = std::max<double>(1.0, static_cast<double>(v.width) * v.height);
    double mean = 0, spread = 0;
    // Mean and deviation come from the counts, not from a second pass over the pixels. One pixel
    // of value 0 and one of 10 give a mean of 5 and a deviation of 5.
    for (int i = 0; i < 256; ++i)
        mean += static_cast<double>(i) * bins[i];
    mean /= n;
    for (int i = 0; i < 256; ++i)
        spread += (mean - i) * (mean - i) * bins[i];
    spread = sqrt(spread / n);
    // Drawn with GDI into a section of the picture's size, then copied back.
    tNKDIBSECTION section;
    if (NK_FAILED(DibSection_Create(&section, v.width, v.height, NKPIXEL_BGRA32S)))
        return false;
    HDC dc = section.hdc;
    void* bits = section.pBits;
    HGDIOBJ oldBitmap = SelectObject(dc, section.hBitmap);
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    const COLORREF face = GetSysColor(COLOR_BTNFACE), text = GetSysColor(COLOR_BTNTEXT);
    RECT all = {0, 0, v.width, v.height};
    HBRUSH faceBrush = CreateSolidBrush(face);
    FillRect(dc, &all, faceBrush);
    DeleteObject(faceBrush);
    wchar_t meanText[64], spreadText[64];
    swprintf(meanText, 64, L"Mean: %.2f%%", mean * 100.0 / 255.0);
    swprintf(spreadText, 64, L"Standard Deviation: %.2f%%", spread * 100.0 / 255.0);
    SIZE ms = {}, ss = {};
    GetTextExtentPoint32W(dc, meanText, static_cast<int>(wcslen(meanText)), &ms);
    GetTextExtentPoint32W(dc, spreadText, static_cast<int>(wcslen(spreadText)), &ss);
    const int th = std::max(ms.cy, ss.cy);
    // Leaves room below for the strip and the text. With a height of 240 and text 13 high the box
    // ends at 211, the strip runs from 214 to 224 and the text from 227 to 240.
    RECT box = {0, 0, v.width, std::max<LONG>(2, v.height - (th + 16))};
    DrawEdge(dc, &box, BDR_SUNKENOUTER, BF_RECT);
    const RECT graph = {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    const int g = std::max<LONG>(1, graph.right - graph.left), H = std::max<LONG>(1, graph.bottom - graph.top);
    const double logN = log(n);
    HPEN bar = CreatePen(PS_SOLID, 1, text);
    HPEN dark = CreatePen(PS_SOLID, 1, RGB(0x33, 0x2A, 0x0C));
    HPEN light = CreatePen(PS_SOLID, 1, RGB(0xDD, 0xD1, 0xAC));
    HGDIOBJ oldPen = SelectObject(dc, bar);
    for (int x = 0; x < g; ++x) {
        // Spreads the 256 bins over the width so that the first column shows bin 0 and the last
        // bin 255; a graph narrower than 256 leaves bins out.
        const int bin = (x * 255) / std::max(g - 1, 1);
        const uint32_t c = bins[bin];
        // Logarithmic heights, so that rare values stay visible: with 10000 pixels and a graph 200
        // high, a count of 100 gives a bar of 100. A count of 1 gives none, and a one-pixel
        // picture, where logN is 0, is kept from dividing by it.
        const int height = c > 0 && logN > 0 ? std::min(H, static_cast<int>(log(static_cast<double>(c)) * H / logN + 0.5))
                                             : 0;
        // In luminance mode the columns for 0 to 15 and 236 to 255 are tinted over their full
        // height, light above the bar and dark within it.
        const bool outside = mode == 5 && (bin < 16 || bin > 235);
        const int px = graph.left + x;
        if (outside) {
            SelectObject(dc, light);
            MoveToEx(dc, px, graph.top, nullptr);
            LineTo(dc, px, graph.bottom - height);
        }
        SelectObject(dc, outside ? dark : bar);
        MoveToEx(dc, px, graph.bottom, nullptr);
        LineTo(dc, px, graph.bottom - height);
    }
    SelectObject(dc, oldPen);
    DeleteObject(bar);
    DeleteObject(dark);
    DeleteObject(light);
    // The colour strip: black to the component's colour.
    RECT strip = {0, box.bottom + 3, v.width, box.bottom + 13};
    DrawEdge(dc, &strip, BDR_SUNKENOUTER, BF_RECT);
    const COLORREF to = mode == 1 ? RGB(0, 0, 255) : mode == 2 ? RGB(0, 255, 0) : mode == 3 ? RGB(255, 0, 0)
                                                                                         : RGB(255, 255, 255);
    const int sw = std::max<LONG>(1, strip.right - strip.left - 2);
    for (int x = 0; x < sw; ++x) {
        const double t = static_cast<double>(x) / std::max(sw - 1, 1);
        HPEN p = CreatePen(PS_SOLID, 1, RGB(GetRValue(to) * t, GetGValue(to) * t, GetBValue(to) * t));
        SelectObject(dc, p);
        MoveToEx(dc, strip.left + 1 + x, strip.top + 1, nullptr);
        LineTo(dc, strip.left + 1 + x, strip.bottom - 1);
        // A pen must be out of the device context before it is deleted.
        SelectObject(dc, oldPen);
        DeleteObject(p);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, text);
    const int ty = strip.bottom + 3, half = v.width / 2;
    // The deviation is written when both texts fit their halves. A mean wider than half stands
    // alone, and one wider than the picture is left out.
    if (ms.cx < half) {
        TextOutW(dc, 0, ty, meanText, static_cast<int>(wcslen(meanText)));
        if (ss.cx < v.width - half)
            TextOutW(dc, half, ty, spreadText, static_cast<int>(wcslen(spreadText)));
    } else if (ms.cx < v.width) {
        TextOutW(dc, 0, ty, meanText, static_cast<int>(wcslen(meanText)));
    }
    // GDI may batch its drawing; the section's bits can be read once the batch is flushed.
    GdiFlush();
    // Back onto the picture, row for row (both bottom-up, 4 bytes a pixel).
    tPIXVIEW drawn;
    // The top row is the last one in memory: 4 pixels by 3 rows starts at byte 32 and steps by
    // -16.
    drawn.top = static_cast<uint8_t*>(bits) + static_cast<size_t>(v.width) * 4 * (v.height - 1);
    drawn.pitch = -v.width * 4;
    drawn.width = v.width;
    drawn.height = v.height;
    drawn.pixelType = 28;
    drawn.colours = nullptr;
    for (int32_t y = 0; y < v.height; ++y) {
        const uint8_t* s = drawn.top + static_cast<intptr_t>(drawn.pitch) * y;
        uint8_t* d = v.top + static_cast<intptr_t>(v.pitch) * y;
        for (int32_t x = 0; x < v.width; ++x) {
            memcpy(d + x * 4, s + x * 4, 3);
            // GDI does not maintain the alpha byte, so it is set instead of copied.
            d[x * 4 + 3] = 255;
        }
    }
    // The section's bitmap has to be deselected before it is freed.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DibSection_Free(&section);
    return true;
}

void PreviewDisplay_DrawOverlays(HDC dc, const RECT& r, bool grid, bool safeAreas)
{
    if (!dc || (!grid && !safeAreas))
        return;
    HPEN pen = CreatePen(PS_DASH, 1, RGB(192, 192, 192));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // The hollow brush keeps Rectangle from filling the picture, and the transparent mode keeps
    // the gaps of the dashes clear.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (grid) {
        const int H = std::max(1, g_Prefs.gridDivisionsX), V = std::max(1, g_Prefs.gridDivisionsY);
        for (int k = 1; k < H; ++k) {
            // MulDiv rounds to nearest: three divisions of a width of 100 put lines at 33 and 67.
            // The outer edges get none.
            const int x = r.left + MulDiv(w, k, H);
            MoveToEx(dc, x, r.top, nullptr);
            LineTo(dc, x, r.bottom);
        }
        for (int k = 1; k < V; ++k) {
            const int y = r.top + MulDiv(h, k, V);
            MoveToEx(dc, r.left, y, nullptr);
            LineTo(dc, r.right, y);
        }
    }
    if (safeAreas) {
        for (double fraction : {g_Prefs.titleSafeArea, g_Prefs.actionSafeArea}) {
            // The fraction is the share of both margins together, so each side gets half: 0.1 of a
            // width of 720 gives 36 pixels on each side.
            const int ex = static_cast<int>((fraction * w + 1) * 0.5), ey = static_cast<int>((fraction * h + 1) * 0.5);
            Rectangle(dc, r.left + ex - 1, r.top + ey, r.right - ex + 1, r.bottom - ey);
            Rectangle(dc, r.left + ex, r.top + ey - 1, r.right - ex, r.bottom - ey + 1);
        }
    }
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}
