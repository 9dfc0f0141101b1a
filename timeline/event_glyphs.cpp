// The glyphs at event edges, drawn from the skin's handle font: the cut top corners of every event
// and the fade handles in them. Without the font both are left out; outlines still show the edges.
#include "timeline/displaylist.h"

#include "framework/skin.h"
#include "include/prefs.h"
#include "include/segment.h"
#include "nkui.h"
#include "timeline/trackview.h"

#include <algorithm>
#include <climits>

namespace {

const int kMaskWidth = 6;

struct tSELECTIONX {
    int start, end;
};

tSELECTIONX SelectionX(const tTRACKVIEW* view)
{
    if (view->selPixelWidth <= 0)
        return {INT_MIN, INT_MIN};
    return {view->selPixelLeft, view->selPixelLeft + view->selPixelWidth};
}

// One cell of the font with its top left at (x, y), its pixels clipped to a rectangle.
void DrawGlyph(HDC dc, char glyph, int x, int y, COLORREF colour, const RECT& clip)
{
    if (clip.right <= clip.left || clip.bottom <= clip.top)
        return;
    SetTextColor(dc, colour);
    ExtTextOutA(dc, x, y, ETO_CLIPPED, &clip, &glyph, 1, nullptr);
}

// A mask over the columns [from, to): the row's colour, blended inside the time selection, so the
// corner it cuts matches the row behind it.
void DrawMask(HDC dc, char glyph, int x, int y, RECT clip, int from, int to, COLORREF row, COLORREF selected,
              tSELECTIONX sel)
{
    clip.left = std::max<int>(clip.left, from);
    clip.right = std::min<int>(clip.right, to);
    const int s = std::clamp<int>(sel.start, (int)clip.left, (int)clip.right);
    const int e = std::clamp<int>(sel.end, s, (int)clip.right);
    DrawGlyph(dc, glyph, x, y, row, RECT{clip.left, clip.top, s, clip.bottom});
    DrawGlyph(dc, glyph, x, y, selected, RECT{s, clip.top, e, clip.bottom});
    DrawGlyph(dc, glyph, x, y, row, RECT{e, clip.top, clip.right, clip.bottom});
}

RECT Intersect(const RECT& a, const RECT& b)
{
    RECT r;
    if (!IntersectRect(&r, &a, &b))
        return RECT{0, 0, 0, 0};
    return r;
}

// Runs a pass with the handle font selected and transparent text; false without the font.
template <typename F>
bool WithHandleFont(HDC dc, F&& pass)
{
    HFONT font = g_Skin.handleFont;
    if (!font)
        return false;
    HGDIOBJ oldFont = SelectObject(dc, font);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    const COLORREF oldText = GetTextColor(dc);
    pass();
    SetTextColor(dc, oldText);
    SetTextAlign(dc, oldAlign);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    // Later passes may write the pixels of a DIB directly.
    GdiFlush();
    return true;
}

} // namespace

bool TrackView_CornerGlyphRects(const tTVDISPLAYITEM* item, RECT* cells, RECT* display)
{
    if (!item || !item->display || (item->flags & (TVDI_TRACK | TVDI_TRANSITION))
        || !(item->flags & (TVDI_ATSTART | TVDI_ATEND)))
        return false;
    RECT r = item->rect, d = item->display->rect;
    // Where two events overlap on one layer the overlap's outline stays clear of the glyphs.
    if ((item->flags & TVDI_FADE) && !(item->flags & TVDI_LAYERS) && item->segment && item->segment->pB) {
        if (item->flags & TVDI_ATSTART) {
            ++r.left;
            ++d.left;
        }
        if (item->flags & TVDI_ATEND) {
            --r.right;
            --d.right;
        }
    }
    if (d.right - d.left <= 12)
        return false;
    if (cells)
        *cells = r;
    if (display)
        *display = d;
    return true;
}

bool TrackView_DrawCornerGlyphs(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list)
{
    if (g_Prefs.eventOutlineColor == 0xffffffffu)
        return false;
    return WithHandleFont(dc, [&] {
        const COLORREF outline = NkGetUIColorAbsolute(g_Prefs.eventOutlineColor);
        const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
        const COLORREF background = NkGetUIColorAbsolute(g_Prefs.emptyTrackColor);
        const tSELECTIONX sel = SelectionX(view);
        COLORREF row = background;
        for (int i = 0; i < list->count; ++i) {
            const tTVDISPLAYITEM& it = list->items[i];
            if (it.flags & TVDI_TRACK) {
                row = (it.flags & TVDI_MUTED) ? Color_Shade(background) : background;
                continue;
            }
            RECT cells, d;
            if (!it.object || !TrackView_CornerGlyphRects(&it, &cells, &d))
                continue;
            const int width = d.right - d.left;
            const COLORREF selected = Color_Blend(row, highlight, g_Prefs.heavySelectionAlpha);
            const RECT area = Intersect(cells, *clip);
            if (it.flags & TVDI_ATSTART) {
                int w = kMaskWidth;
                if ((it.flags & TVDI_ATEND) && width / 2 <= kMaskWidth)
                    w = width / 2;
                const int x = cells.left, y = cells.top;
                DrawGlyph(dc, '(', x, y, outline, area);
                DrawMask(dc, '*', x, y, area, x, x + w, row, selected, sel);
            }
            if (it.flags & TVDI_ATEND) {
                // The right half of the event and the column of its closing outline.
                RECT half = area;
                half.left = std::max<int>(half.left, (d.left + d.right) / 2);
                half.right = std::min<int>(clip->right, cells.right + 1);
                const int x = cells.right - 10, y = cells.top;
                DrawGlyph(dc, 'K', x, y, outline, half);
                DrawMask(dc, 'M', x, y, half, cells.right - kMaskWidth, cells.right, row, selected, sel);
            }
        }
    });
}

bool TrackView_DrawFadeHandles(tTRACKVIEW*, HDC dc, const RECT* clip, tTVDISPLAYLIST* list)
{
    const int minHeight = g_Prefs.minTrackHeightForEnvelopes > 0 ? g_Prefs.minTrackHeightForEnvelopes : 25;
    return WithHandleFont(dc, [&] {
        for (int i = 0; i < list->count; ++i) {
            const tTVDISPLAYITEM& it = list->items[i];
            if ((it.flags & (TVDI_TRACK | TVDI_TRANSITION)) || !it.object || !it.display)
                continue;
            const RECT& d = it.display->rect;
            if (d.bottom - d.top < minHeight || d.right - d.left <= 12 || !(it.flags & (TVDI_ATSTART | TVDI_ATEND)))
                continue;
            COLORREF colour = (it.flags & TVDI_MUTED) ? RGB(0x10, 0x10, 0x90) : RGB(0, 0, 255);
            // Where two events meet the crossfade's own handle serves, unless the item is too narrow
            // to show it.
            if (it.flags & TVDI_FADE) {
                if (it.rect.right - it.rect.left >= 6)
                    continue;
                colour = RGB(0, 255, 255);
            }
            // The diamond's centre sits on the event's corner pixel; only its inner quarter shows.
            if (it.flags & TVDI_ATSTART)
                DrawGlyph(dc, 'r', d.left - 4, d.top - 4, colour, Intersect(d, *clip));
            if (it.flags & TVDI_ATEND) {
                RECT wide = d;
                wide.right += 1;
                DrawGlyph(dc, 'r', d.right - 1 - 4, d.top - 4, colour, Intersect(wide, *clip));
            }
        }
    });
}
