// Painting a track view: the temporary buffer, the back buffer and the frozen display, the panes in
// order, the play line and the grid lines.
#include "timeline/trackview.h"

#include <math.h>

#include "include/prefs.h"
#include "nkkernel.h"
#include "nkui.h"

namespace {

// Rectangles that merely share an edge, or an empty one, do not count as intersecting, because
// RECT excludes its right and bottom edges.
bool Intersects(const RECT& a, const RECT& b)
{
    RECT r;
    return IntersectRect(&r, &a, &b) != 0;
}

// The track-area layer: the track area's own paint and the play line over it.
void PaintTrackAreaLayer(tTRACKVIEW* view, HDC dc, const RECT* clip)
{
    tTVPANE* area = view->panes[TVP_TRACKAREA];
    RECT r;
    if (!IntersectRect(&r, clip, &area->rect))
        return;
    HGDIOBJ oldFont = SelectObject(dc, view->font ? view->font : NkGetUIFont(100));
    if (!(view->state & TVS_FROZEN) && area->handlers && area->handlers->paint) {
        // The clip set for the painter is undone by RestoreDC, so the play line below is drawn
        // under the caller's clip and not under this one.
        int saved = SaveDC(dc);
        IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
        area->handlers->paint(view, area, dc, &r);
        RestoreDC(dc, saved);
    }
    if ((view->state & TVS_PLAYING) && view->playLineX >= area->rect.left && view->playLineX < area->rect.right)
        TrackView_InvertPlayLine(view, dc, view->playLineX);
    SelectObject(dc, oldFont);
}

// Stores the selection's left pixel and width in the view, where TrackView_DrawGridLines reads
// them. With no selection the left edge still follows the cursor and the width is 0.
void CacheSelectionPixels(tTRACKVIEW* view)
{
    if (view->selectionLength == 0) {
        view->selPixelLeft = TrackView_TimeToX(view, view->cursor);
        view->selPixelWidth = 0;
        return;
    }
    int l, r;
    TrackView_SelectionPixels(view, view->cursor, view->selectionLength, &l, &r);
    view->selPixelLeft = l;
    // Clamping can leave the right edge before the left when the selection lies wholly outside the
    // track area; that becomes width 0, never a negative one.
    view->selPixelWidth = r > l ? r - l : 0;
}

// The track area goes first, so the other panes are painted over whatever it and the play line
// left.
void PaintLayers(tTRACKVIEW* view, HDC dc, const RECT* clip)
{
    if (Intersects(*clip, view->panes[TVP_TRACKAREA]->rect))
        PaintTrackAreaLayer(view, dc, clip);
    TrackView_PaintPanes(view, dc, clip);
}

void FreePaintBuffer(tTRACKVIEW* view)
{
    auto& pb = view->paintBuffer;
    if (pb.dc) {
        // GDI will not delete a bitmap that is still selected into a DC, so the old one goes back
        // in first.
        SelectObject(pb.dc, pb.oldBitmap);
        DeleteDC(pb.dc);
    }
    if (pb.bitmap)
        DeleteObject(pb.bitmap);
    // Clearing the record makes a second call do nothing and tells PaintBufferFor to build a new
    // buffer.
    pb = {};
}

// The temporary buffer of a paint, kept between paints and grown as needed: a 32-bit DIB section on
// high-colour displays (painters may then write its pixels), else a compatible bitmap. Null when
// neither can be made: the paint then draws on the screen.
HDC PaintBufferFor(tTRACKVIEW* view, HDC dc, int width, int height, tTVDIBPAINT* dib)
{
    auto& pb = view->paintBuffer;
    if (!pb.dc || pb.width < width || pb.height < height) {
        // Each dimension only grows: a held 800x100 buffer asked for 300x400 becomes 800x400. The
        // sizes must be worked out before FreePaintBuffer zeroes the old ones.
        const int w = width > pb.width ? width : pb.width, h = height > pb.height ? height : pb.height;
        FreePaintBuffer(view);
        pb.dc = CreateCompatibleDC(dc);
        if (!pb.dc)
            return nullptr;
        if (NkIsHighColor()) {
            BITMAPINFO bi = {};
            bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
            bi.bmiHeader.biWidth = w;
            // A negative height makes the DIB top-down, so the first row in memory is the top row
            // of the picture.
            bi.bmiHeader.biHeight = -h;
            bi.bmiHeader.biPlanes = 1;
            bi.bmiHeader.biBitCount = 32;
            pb.bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &pb.bits, nullptr, 0);
        }
        // Reached on other displays and also when the DIB section failed. Null bits mark a buffer
        // that can be drawn on through GDI only.
        if (!pb.bitmap) {
            pb.bits = nullptr;
            pb.bitmap = CreateCompatibleBitmap(dc, w, h);
        }
        if (!pb.bitmap) {
            DeleteDC(pb.dc);
            pb = {};
            return nullptr;
        }
        pb.oldBitmap = static_cast<HBITMAP>(SelectObject(pb.dc, pb.bitmap));
        pb.width = w;
        pb.height = h;
    }
    // The dimensions passed on are those of the whole buffer, which can exceed the requested ones;
    // a painter needs that width to step from row to row. The origin stays 0 here and is filled in
    // by TrackView_Paint.
    if (pb.bits)
        *dib = {pb.dc, static_cast<uint32_t*>(pb.bits), pb.width, pb.height, 0, 0};
    return pb.dc;
}

} // namespace

// Gives the selection as a half-open pixel range clamped to the track area. A negative length
// selects backwards from the cursor: cursor 1000 and length -200 cover 800 to 1000. Callers must
// expect right to be less than left when nothing is visible.
void TrackView_SelectionPixels(const tTRACKVIEW* view, int64_t cursor, int64_t length, int* left, int* right)
{
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    const int64_t lo = length < 0 ? cursor + length : cursor;
    const int64_t hi = length < 0 ? cursor : cursor + length;
    int l = TrackView_TimeToX(view, lo);
    // Rounding up and adding one keeps the column of the end time inside the exclusive right edge.
    int r = TrackView_TimeToXCeil(view, hi) + 1;
    if (l < area->rect.left)
        l = area->rect.left;
    if (r > area->rect.right)
        r = area->rect.right;
    *left = l;
    *right = r;
}

// Inverting is its own undo: a second call at the same x, over unchanged pixels, removes the line.
void TrackView_InvertPlayLine(tTRACKVIEW* view, HDC dc, int x)
{
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    PatBlt(dc, x, area->rect.top, 1, area->rect.bottom - area->rect.top, DSTINVERT);
    const tTVPANE* bus = view->panes[TVP_BUSROWS];
    if (bus && bus->height > 0)
        PatBlt(dc, x, bus->rect.top + 6, 1, bus->rect.bottom - bus->rect.top - 6, DSTINVERT);
}

void TrackView_PaintPanes(tTRACKVIEW* view, HDC dc, const RECT* clip)
{
    for (int i = 1; i < TVP_COUNT; ++i) {
        tTVPANE* pane = view->panes[i];
        if (!pane || pane->height <= 0 || !pane->handlers || !pane->handlers->paint)
            continue;
        RECT r;
        if (!IntersectRect(&r, clip, &pane->rect))
            continue;
        // Every painter gets its own saved state, so a clip or object it leaves selected cannot
        // reach the next pane.
        int saved = SaveDC(dc);
        IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
        RECT box;
        // The DC may already carry a narrower clip than the pane's rectangle. The painter receives
        // the box of what is really left, and is skipped when that is empty.
        if (GetClipBox(dc, &box) != NULLREGION)
            pane->handlers->paint(view, pane, dc, &box);
        RestoreDC(dc, saved);
    }
}

void TrackView_Paint(tTRACKVIEW* view, HDC dc, const RECT* update, int useTemporaryBuffer)
{
    if (view->visibleSpan == 0)
        return;
    RECT clip;
    if (GetClipBox(dc, &clip) == ERROR)
        return;
    // A null or empty update rectangle means the whole clip box is painted.
    if (update && !IsRectEmpty(update) && !IntersectRect(&clip, &clip, update))
        return;
    if (IsRectEmpty(&clip))
        return;
    // This must come before any painting, since the grid lines choose their raster operation from
    // the cached selection.
    CacheSelectionPixels(view);

    tTVBACKBUFFER& bb = view->backBuffer;
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    // While frozen, no painter runs: the stored picture is copied and the play line is inverted on
    // the destination only, leaving the buffer as it was. Without a buffer nothing is drawn.
    if (view->state & TVS_FROZEN) {
        if (bb.dc) {
            BitBlt(dc, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, bb.dc, clip.left,
                   clip.top, SRCCOPY);
            if ((view->state & TVS_PLAYING) && Intersects(clip, area->rect) && view->playLineX >= area->rect.left
                && view->playLineX < area->rect.right)
                TrackView_InvertPlayLine(view, dc, view->playLineX);
        }
        return;
    }
    // A mode 5 buffer covers the client area, so painting goes through it at unshifted coordinates
    // and leaves it holding the picture that the frozen branch copies.
    if (bb.dc && bb.mode == 5) {
        PaintLayers(view, bb.dc, &clip);
        BitBlt(dc, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, bb.dc, clip.left, clip.top,
               SRCCOPY);
        HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
        // The clip can reach past the buffer if the window has grown since it was allocated. With
        // a buffer 800 wide and a clip ending at 900, columns 800 to 899 get the face colour.
        if (clip.right > bb.width) {
            RECT r = {bb.width, clip.top, clip.right, clip.bottom};
            FillRect(dc, &r, face);
        }
        if (clip.bottom > bb.height) {
            RECT r = {clip.left, bb.height, clip.right, clip.bottom};
            FillRect(dc, &r, face);
        }
        return;
    }

    HDC target = dc;
    tTVDIBPAINT dib = {};
    // Rounding the origin down to a multiple of 8 keeps 8-pixel brush patterns in step with the
    // window from one paint to the next. A clip from 13 to 50 gives x0 = 8 and a width of 42.
    const int x0 = clip.left & ~7, y0 = clip.top & ~7;
    const int width = clip.right - x0, height = clip.bottom - y0;
    HDC mem = useTemporaryBuffer ? PaintBufferFor(view, dc, width, height, &dib) : nullptr;
    if (mem) {
        // Shifting the window origin lets painters go on using client coordinates. The buffer's DC
        // is kept between paints, so the previous clip is dropped before the new one is set, and
        // the origin comes first because IntersectClipRect takes logical coordinates.
        SetWindowOrgEx(mem, x0, y0, nullptr);
        SelectClipRgn(mem, nullptr);
        IntersectClipRect(mem, clip.left, clip.top, clip.right, clip.bottom);
        dib.originX = x0;
        dib.originY = y0;
        target = mem;
    }
    view->overlayDC = target;
    view->dibPaint = dib.bits ? &dib : nullptr;
    PaintLayers(view, target, &clip);
    // The dib record lives on this function's stack, so the pointer to it must not outlast the
    // paint.
    view->dibPaint = nullptr;
    view->overlayDC = nullptr;
    if (mem)
        BitBlt(dc, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, mem, clip.left, clip.top,
               SRCCOPY);
}

// Returns 1 when a buffer of the right size exists or was made, else 0. An existing buffer of
// matching size keeps its pixels; a new one starts black with backBufferValid cleared.
int TrackView_AllocBackBuffer(tTRACKVIEW* view, int mode)
{
    tTVBACKBUFFER& bb = view->backBuffer;
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    const int width = mode == 5 ? view->clientWidth : area->rect.right;
    const int height = mode == 5 ? view->clientHeight : area->rect.bottom;
    bb.mode = mode;
    if (bb.dc && bb.width == width && bb.height == height)
        return 1;
    if (width <= 0 || height <= 0 || !view->hwnd)
        return 0;
    HDC screen = GetDC(view->hwnd);
    if (!bb.dc)
        bb.dc = CreateCompatibleDC(screen);
    if (bb.bitmap) {
        SelectObject(bb.dc, bb.oldBitmap);
        DeleteObject(bb.bitmap);
        bb.bitmap = nullptr;
    }
    view->backBufferValid = 0;
    // The bitmap is made from the window's DC because a fresh memory DC holds a monochrome bitmap,
    // and one compatible with that would be monochrome too.
    HBITMAP bitmap = bb.dc ? CreateCompatibleBitmap(screen, width, height) : nullptr;
    ReleaseDC(view->hwnd, screen);
    if (!bitmap) {
        if (bb.dc)
            DeleteDC(bb.dc);
        bb = tTVBACKBUFFER{};
        return 0;
    }
    bb.bitmap = bitmap;
    bb.oldBitmap = static_cast<HBITMAP>(SelectObject(bb.dc, bitmap));
    bb.width = width;
    bb.height = height;
    PatBlt(bb.dc, 0, 0, width, height, BLACKNESS);
    bb.oldFont = static_cast<HFONT>(SelectObject(bb.dc, view->font ? view->font : NkGetUIFont(100)));
    bb.drawn = RECT{0, 0, 0, 0};
    return 1;
}

void TrackView_FreeBackBuffer(tTRACKVIEW* view)
{
    FreePaintBuffer(view);
    TrackView_DropBackBuffer(view);
}

// Releases the back buffer alone and keeps the temporary paint buffer, which
// TrackView_FreeBackBuffer frees as well. The original font and bitmap return to the DC before
// anything is deleted.
void TrackView_DropBackBuffer(tTRACKVIEW* view)
{
    tTVBACKBUFFER& bb = view->backBuffer;
    if (bb.dc) {
        if (bb.oldFont)
            SelectObject(bb.dc, bb.oldFont);
        if (bb.bitmap)
            SelectObject(bb.dc, bb.oldBitmap);
        DeleteDC(bb.dc);
    }
    if (bb.bitmap)
        DeleteObject(bb.bitmap);
    bb = tTVBACKBUFFER{};
}

void TrackView_FreezeDisplay(tTRACKVIEW* view)
{
    view->state |= TVS_USERSCROLLED;
    TrackView_AllocBackBuffer(view, 5);
    if (view->hwnd) {
        InvalidateRect(view->hwnd, nullptr, FALSE);
        UpdateWindow(view->hwnd);
    }
    // The flag is set only after UpdateWindow, which paints synchronously. Set earlier, it would
    // make TrackView_Paint copy the buffer before the current picture had been drawn into it.
    view->state |= TVS_FROZEN;
}

void TrackView_UnfreezeDisplay(tTRACKVIEW* view)
{
    view->state &= ~TVS_FROZEN;
    TrackView_FreeBackBuffer(view);
}

void TrackView_DrawGridLines(tTRACKVIEW* view, HDC dc, const RECT* rect)
{
    if (view->timeWidth <= 0 || view->visibleSpan <= 0)
        return;
    const int minGrid = g_Prefs.minimumVisibleGrid > 0 ? g_Prefs.minimumVisibleGrid : 9;
    const double perPixel = (double)view->visibleSpan / view->timeWidth;
    const bool snapGrid = g_Prefs.enableSnapping && g_Prefs.snapToGrid;
    double spacing;
    if (snapGrid) {
        spacing = view->gridSpacing;
        if (spacing <= 0)
            return;
        if (spacing / perPixel < minGrid)
            spacing *= trunc(perPixel * minGrid / spacing) + 1;
        if (spacing < 8)
            return;
    } else {
        spacing = TrackView_GridSpacingOf(view, g_Prefs.gridSpacing);
        if (g_Prefs.gridSpacing == 0)
            return;   // the ruler draws its marks as grid lines
        // Unlike the snap grid, this one is not thinned but left out when its lines would be too
        // close.
        if (spacing <= 0 || spacing / perPixel < minGrid)
            return;
    }
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    const double offset = (double)view->timeFormat.nOffset;
    // The phase shifts the lines by the time format's offset, reduced to the range from 0 up to
    // one spacing: at spacing 100, offset 250 gives 50 and offset -30 gives 70.
    const double phase = offset - floor(offset / spacing) * spacing;
    const int64_t first = (int64_t)trunc((double)view->leftTime / spacing);
    // The extra 3 make up for truncation and the phase shift; surplus lines are dropped by the
    // column test in the loop.
    const int64_t count = (int64_t)trunc((double)view->visibleSpan * (area->rect.right - area->rect.left)
                                         / view->timeWidth / spacing) + 3;
    HGDIOBJ oldBrush = SelectObject(dc, NkGetUIBrush(snapGrid ? 10001 : 10006));
    const COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_BTNFACE));
    const COLORREF oldBack = SetBkColor(dc, GetSysColor(snapGrid ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT));
    const int oldMode = SetBkMode(dc, OPAQUE);
    const int selLeft = view->selPixelLeft, selRight = view->selPixelLeft + view->selPixelWidth;
    // The cap of 100000 bounds the loop however small the spacing is against the visible span.
    for (int64_t i = first; i < first + count && i - first < 100000; ++i) {
        // Each time is computed from its index rather than by repeated adding, so rounding errors
        // do not build up with fractional spacings.
        const int64_t t = (int64_t)floor(spacing * (double)i + phase + 0.5);
        const int x = TrackView_TimeToX(view, t);
        if (x < rect->left || x >= rect->right)
            continue;
        DWORD rop = PATCOPY;
        if (!snapGrid)
            rop = x >= selLeft && x < selRight ? 0xAF0229 : 0xA000C9;
        PatBlt(dc, x, rect->top, 1, rect->bottom - rect->top, rop);
    }
    SetBkMode(dc, oldMode);
    SetBkColor(dc, oldBack);
    SetTextColor(dc, oldText);
    SelectObject(dc, oldBrush);
}
