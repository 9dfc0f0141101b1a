// The thumbnail view of a plug-in browser: a scrolling grid of the chosen plug-in's presets. Stills
// are rendered one per 10 ms tick in list order after a paint found cells without one; the cell
// under the pointer (else the selected one) is animated every 33 ms; a drag carries the plug-in
// with the selected preset to the windows that take plug-ins.
#include "plugins/browsers/thumb_view.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cwchar>

#include "framework/helpers.h"
#include "include/prefs.h"
#include "model/video_fx.h"
#include "nkvideo.h"
#include "plugins/catalog/plugin_catalog.h"
#include "plugins/chooser/plugin_drag.h"

namespace {

// Both timers belong to the view window and run independently; WM_TIMER tells them apart by these
// ids.
constexpr UINT_PTR kRenderTimer = 98, kAnimateTimer = 99;
constexpr UINT kRenderMs = 10, kAnimateMs = 33;
// The 8 extra pixels are the margins of 4 on each side of the picture that ThumbView_Layout
// leaves.
constexpr int32_t kCellWidth = kThumbWidth + 8;
// Painted only when a cell has neither a frame, a still nor a source picture.
constexpr COLORREF kNoImage = 0x408080;

// The state pointer lives in the window's extra bytes. It is null before WM_NCCREATE has stored it
// and after WM_NCDESTROY has cleared it, which is why handlers that can run then test it.
tTHUMBVIEW* Of(HWND hwnd)
{
    return reinterpret_cast<tTHUMBVIEW*>(GetWindowLongPtrW(hwnd, 0));
}

// The browser's kind and the plug-in's kind are separate numberings and must not be compared
// directly. Three effect kinds share the Video FX browser.
bool KindFits(int32_t viewKind, int32_t pluginKind)
{
    switch (viewKind) {
    case PLUGINBROWSER_TRANSITIONS: return pluginKind == VPKIND_TRANSITION;
    case PLUGINBROWSER_VIDEOFX:
        return pluginKind == VPKIND_EFFECT || pluginKind == VPKIND_EFFECT2 || pluginKind == VPKIND_EFFECT3;
    default: return pluginKind == VPKIND_GENERATOR;
    }
}

// Brand and legacy prefix gone; legacy plug-ins after the others.
bool ComparePlugIns(const tTHUMBPLUGIN& a, const tTHUMBPLUGIN& b)
{
    const wchar_t* na = a.entry.szName;
    const wchar_t* nb = b.entry.szName;
    PlugInName_StripBrand(a.entry.szName, &na);
    PlugInName_StripBrand(b.entry.szName, &nb);
    const int la = PlugInName_SkipLegacyPrefix(&na), lb = PlugInName_SkipLegacyPrefix(&nb);
    // The legacy flag decides before the name does, so a legacy plug-in named A still sorts after
    // another named Z. Within a group the comparison is by character code, hence case-sensitive.
    if ((la != 0) != (lb != 0))
        return la == 0;
    return std::wcscmp(na, nb) < 0;
}

// Null for an empty list, where current may still be 0. The pointer goes into the vector and is
// good only until the list is rebuilt.
tTHUMBPLUGIN* Current(tTHUMBVIEW* v)
{
    return v->current >= 0 && v->current < static_cast<int32_t>(v->plugins.size()) ? &v->plugins[v->current] : nullptr;
}

void FillPicture(std::vector<uint32_t>* pixels, const wchar_t* letter, COLORREF back, COLORREF fore)
{
    // COLORREF keeps red in the low byte while the pixels keep blue there, so the ends are
    // swapped: 0x62504D becomes 0xFF4D5062. This fill is already a complete picture, so the return
    // below on a failed bitmap leaves a usable one.
    pixels->assign(kThumbWidth * kThumbHeight, 0xFF000000u | ((back & 0xFF) << 16) | (back & 0xFF00) | ((back >> 16) & 0xFF));
    if (!letter)
        return;
    BITMAPINFO bi = {};
    // The negative height makes the bitmap top row first, matching the pixel vectors.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kThumbWidth, -kThumbHeight, 1, 32, BI_RGB};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib || !bits) {
        if (dib)
            DeleteObject(dib);
        DeleteDC(dc);
        return;
    }
    HGDIOBJ old = SelectObject(dc, dib);
    RECT r = {0, 0, kThumbWidth, kThumbHeight};
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    LOGFONTW lf = {};
    // A negative height asks for a character height of 40 pixels rather than a cell height.
    lf.lfHeight = -40;
    lf.lfWeight = FW_BOLD;
    std::wcscpy(lf.lfFaceName, L"Arial");
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, fore);
    DrawTextW(dc, letter, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    // GDI may batch its drawing, so it must be flushed before the bitmap's memory is read
    // directly.
    GdiFlush();
    const auto* p = static_cast<const uint32_t*>(bits);
    // GDI does not maintain the alpha byte. Without setting it here the letter picture would count
    // as transparent and the checkerboard would replace it.
    for (int32_t i = 0; i < kThumbWidth * kThumbHeight; ++i)
        (*pixels)[i] = p[i] | 0xFF000000u;
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
}

// Transitions get two distinct pictures, A and B. The other kinds get one, with an X for effects
// and a plain fill for generators, and the second is a copy so that both always have pixels to
// pass to the renderer.
void CreateSources(tTHUMBVIEW* v)
{
    if (v->kind == PLUGINBROWSER_TRANSITIONS) {
        FillPicture(&v->sourceA, L"A", 0xCAE7E4, RGB(0, 0, 0));
        FillPicture(&v->sourceB, L"B", 0x62504D, RGB(255, 255, 255));
    } else {
        FillPicture(&v->sourceA, v->kind == PLUGINBROWSER_VIDEOFX ? L"X" : nullptr, 0x62504D, RGB(255, 255, 255));
        v->sourceB = v->sourceA;
    }
}

void BuildPlugInList(tTHUMBVIEW* v)
{
    v->plugins.clear();
    for (int32_t i = 0; i < PlugInLists_GetVideoCount(); ++i) {
        const tVIDEOPLUGINENTRY* e = PlugInLists_GetVideo(i);
        if (e && KindFits(v->kind, e->nKind)) {
            // The catalogue entry is copied into the view's own list. A remembered value of -1
            // means that no preset of this plug-in has been selected yet.
            tTHUMBPLUGIN p = {};
            p.entry = *e;
            p.remembered = -1;
            v->plugins.push_back(p);
        }
    }
    // Current is an index into the sorted list, so it is set after the sort. The stable sort keeps
    // plug-ins with equal names in catalogue order.
    std::stable_sort(v->plugins.begin(), v->plugins.end(), ComparePlugIns);
    v->current = 0;
}

// An effect's still is taken at the end of its range, x = 1.0; a transition's or a generator's
// halfway, where both pictures or some movement can show.
double StillProgress(const tTHUMBVIEW* v)
{
    return v->kind == PLUGINBROWSER_VIDEOFX ? 1.0 : 0.5;
}

// Steps of one sweep, at 33 ms each: 30 take about 1 second, 50 about 1.65 seconds.
int32_t FrameCount(const tTHUMBVIEW* v)
{
    return v->kind == PLUGINBROWSER_TRANSITIONS ? 30 : 50;
}

// Ticks for which the last frame stands before the next sweep. A transition counts from 0 to 45,
// which is 46 ticks or about 1.5 seconds in one direction.
int32_t HoldCount(const tTHUMBVIEW* v)
{
    return v->kind == PLUGINBROWSER_TRANSITIONS ? 15 : 5;
}

// The item the animation shows: the hovered one, else the remembered preset's.
int32_t AnimatedItem(const tTHUMBVIEW* v)
{
    if (v->hover >= 0)
        return v->hover;
    // Current is used here without a range check beyond the empty test, so it must be kept valid
    // whenever the list is not empty.
    const tTHUMBPLUGIN* p = const_cast<tTHUMBVIEW*>(v)->plugins.empty() ? nullptr : &v->plugins[v->current];
    return p ? p->remembered : -1;
}

// Focus and hover each keep the animation going on their own, so it ends only when both flags are
// clear.
bool Animating(const tTHUMBVIEW* v)
{
    return (v->flags & (THUMBF_FOCUSANIM | THUMBF_HOVERANIM)) != 0;
}

void RenderItem(tTHUMBVIEW* v, tTHUMBITEM* item)
{
    tTHUMBPLUGIN* p = Current(v);
    // The cell gets the source picture before anything can fail. A plug-in that cannot be made
    // thus still leaves a non-empty image; otherwise RenderPending would pick the same cell on
    // each tick and never reach the next.
    item->image = v->sourceA;
    if (!p)
        return;
    // Each still uses a plug-in instance of its own, freed right after, and does not disturb the
    // one kept for the animation.
    tNKVIDEOFILTERCACHE* cache = PresetPreview_Create(p->entry.clsid, p->entry.nKind, item->preset, nullptr);
    if (!cache)
        return;
    PresetPreview_Render(cache, item->image.data(), v->sourceA.data(), v->sourceB.data(), StillProgress(v),
                         g_Prefs.rgbChecker1, g_Prefs.rgbChecker2);
    PresetPreview_Free(cache);
}

// Copies a vertical strip of a picture: srcX and srcWidth are in picture pixels, while the strip's
// full height is used.
void Blit(HDC dc, const RECT& to, const uint32_t* pixels, int32_t srcX, int32_t srcWidth)
{
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kThumbWidth, -kThumbHeight, 1, 32, BI_RGB};
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, srcX, 0, srcWidth, kThumbHeight, pixels,
                  &bi, DIB_RGB_COLORS, SRCCOPY);
}

// A bar 4 pixels high in the gap above the label, split at the rounded fraction: 0.25 of a 100
// pixel label puts the border at 25. Swap exchanges the two colours, which tells the directions of
// the wipe apart.
void DrawProgress(HDC dc, const RECT& label, double fraction, bool swap)
{
    const int32_t width = label.right - label.left;
    const int32_t split = label.left + static_cast<int32_t>(fraction * width + 0.5);
    RECT done = {label.left, label.top - 8, split, label.top - 4};
    RECT rest = {split, label.top - 8, label.right, label.top - 4};
    FillRect(dc, &done, GetSysColorBrush(swap ? COLOR_BTNFACE : COLOR_ACTIVECAPTION));
    FillRect(dc, &rest, GetSysColorBrush(swap ? COLOR_ACTIVECAPTION : COLOR_BTNFACE));
}

// An effect's cell: the unprocessed picture on the left, the processed one on the right; animated,
// the divider sweeps across and back.
void DrawWipe(tTHUMBVIEW* v, HDC dc, int32_t index, bool advance)
{
    tTHUMBITEM& item = v->items[index];
    const RECT& t = item.thumb;
    const int32_t width = t.right - t.left;
    // Returning here also leaves the counter where it is, so the sweep waits until the still
    // exists.
    if (item.image.empty()) {
        Blit(dc, t, v->sourceA.data(), 0, kThumbWidth);
        return;
    }
    int32_t split = width / 2;
    bool leftIsSource = true;
    if (advance) {
        const int32_t f = FrameCount(v);
        // The counter runs through the sweep and the hold, then starts again in the other
        // direction.
        if (v->counter > f + HoldCount(v)) {
            v->counter = 0;
            v->direction ^= 1;
        }
        leftIsSource = v->direction == 0;
        // With 50 steps and a width of 100, counter 25 puts the divider at 50. During the hold it
        // stands at the right edge, so only the left picture shows.
        split = v->counter <= f ? static_cast<int32_t>(static_cast<double>(v->counter) / f * width) : width;
        DrawProgress(dc, item.label, std::min(1.0, static_cast<double>(v->counter) / f), v->direction == 0);
        ++v->counter;
    }
    // In direction 0 the source spreads from the left over the result; in direction 1 the result
    // spreads back over the source.
    const uint32_t* left = leftIsSource ? v->sourceA.data() : item.image.data();
    const uint32_t* right = leftIsSource ? item.image.data() : v->sourceA.data();
    // A strip of no width is skipped. The cell's picture is as wide as the source, so the divider
    // serves as offset in both, and the two halves stay in register.
    if (split > 0)
        Blit(dc, {t.left, t.top, t.left + split, t.bottom}, left, 0, split);
    if (split < width)
        Blit(dc, {t.left + split, t.top, t.right, t.bottom}, right, split, width - split);
}

void DrawItem(tTHUMBVIEW* v, HDC dc, int32_t index)
{
    tTHUMBITEM& item = v->items[index];
    RECT cell = item.cell;
    DrawEdge(dc, &cell, BDR_SUNKENINNER, BF_RECT | BF_MIDDLE);
    // The selected cell does not wait for its turn in the render timer: its still is made during
    // the paint itself.
    if (item.selected && item.image.empty())
        RenderItem(v, &item);
    const bool animated = Animating(v) && index == AnimatedItem(v);
    if (v->kind == PLUGINBROWSER_VIDEOFX) {
        DrawWipe(v, dc, index, false);
    } else {
        // The animated cell shows the last frame drawn, so a repaint between two ticks does not
        // flash the still. Other cells fall back from still to source picture.
        const std::vector<uint32_t>& picture =
            animated && !v->animation.empty() ? v->animation : !item.image.empty() ? item.image : v->sourceA;
        if (picture.empty()) {
            HBRUSH b = CreateSolidBrush(kNoImage);
            FillRect(dc, &item.thumb, b);
            DeleteObject(b);
        } else {
            Blit(dc, item.thumb, picture.data(), 0, kThumbWidth);
        }
    }
    RECT label = item.label;
    FillRect(dc, &label, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, item.name, -1, &label, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (item.selected) {
        // The two frames, each one pixel thick, lie at 2 and 1 pixels outside the label and so do
        // not cover its text.
        RECT frame = {label.left - 2, label.top - 2, label.right + 2, label.bottom + 2};
        // System colour brushes belong to Windows and are not deleted, unlike the solid brush
        // above.
        HBRUSH b = GetSysColorBrush((v->flags & THUMBF_FOCUS) ? COLOR_HIGHLIGHT : COLOR_BTNSHADOW);
        for (int i = 0; i < 2; ++i) {
            FrameRect(dc, &frame, b);
            InflateRect(&frame, -1, -1);
        }
    }
}

void Paint(tTHUMBVIEW* v)
{
    PAINTSTRUCT ps;
    HDC target = BeginPaint(v->hwnd, &ps);
    RECT client;
    GetClientRect(v->hwnd, &client);
    // Off screen, so the cells do not flicker while they fill in.
    HDC dc = CreateCompatibleDC(target);
    // A minimised or collapsed view can have an empty client area, so each side is kept at 1 or
    // more.
    HBITMAP bitmap = CreateCompatibleBitmap(target, std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom));
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    if (v->plugins.empty()) {
        RECT r = client;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        const wchar_t* text = L"No plug-ins were found.  Please re-install the product to correct this problem.";
        // The text is first measured with wrapping, on a copy of the rectangle, so that the block
        // can be centred vertically: 200 pixels of height and 26 of text give an offset of 87.
        RECT measure = r;
        DrawTextW(dc, text, -1, &measure, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
        OffsetRect(&r, 0, (client.bottom - (measure.bottom - measure.top)) / 2);
        DrawTextW(dc, text, -1, &r, DT_CENTER | DT_WORDBREAK);
    } else {
        bool pending = false;
        for (int32_t i = 0; i < static_cast<int32_t>(v->items.size()); ++i) {
            RECT meet;
            if (!IntersectRect(&meet, &v->items[i].cell, &ps.rcPaint))
                continue;
            DrawItem(v, dc, i);
            // Only cells touched by this paint can start the render timer. Once it runs, it goes
            // through the whole list, including cells scrolled out of sight.
            pending = pending || v->items[i].image.empty();
        }
        // Setting a running timer again would restart its interval, and frequent paints could hold
        // it off; the flag prevents that.
        if (pending && !v->rendering) {
            v->rendering = true;
            SetTimer(v->hwnd, kRenderTimer, kRenderMs, nullptr);
        }
    }
    BitBlt(target, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
           ps.rcPaint.bottom - ps.rcPaint.top, dc, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EndPaint(v->hwnd, &ps);
}

// Any index is accepted, so callers can pass a hover of -1 without checking.
void RepaintItem(tTHUMBVIEW* v, int32_t index)
{
    if (index >= 0 && index < static_cast<int32_t>(v->items.size()))
        InvalidateRect(v->hwnd, &v->items[index].cell, FALSE);
}

// The first item without a still, in list order, gets one; none left: the timer stops.
void RenderPending(tTHUMBVIEW* v)
{
    for (int32_t i = 0; i < static_cast<int32_t>(v->items.size()); ++i)
        if (v->items[i].image.empty()) {
            // One still per tick keeps the view answering input between two renders, which may be
            // slow.
            RenderItem(v, &v->items[i]);
            RepaintItem(v, i);
            return;
        }
    KillTimer(v->hwnd, kRenderTimer);
    v->rendering = false;
}

void AnimateTick(tTHUMBVIEW* v)
{
    // Losing focus or hover only clears a flag; the timer is stopped and the preview freed here,
    // at the next tick.
    if (!Animating(v)) {
        ThumbView_StopAnimation(v);
        return;
    }
    tTHUMBPLUGIN* p = Current(v);
    const int32_t index = AnimatedItem(v);
    // With nothing to animate the timer keeps running and picks up the next hovered or selected
    // item.
    if (!p || index < 0 || index >= static_cast<int32_t>(v->items.size()))
        return;
    // The kept instance belongs to one plug-in and is dropped as soon as another becomes current.
    if (v->preview && !IsEqualGUID(v->previewClsid, p->entry.clsid)) {
        PresetPreview_Free(v->preview);
        v->preview = nullptr;
    }
    // Effects need no live plug-in: the wipe only combines the source picture with the finished
    // still.
    if (v->kind == PLUGINBROWSER_VIDEOFX) {
        if (v->flags & THUMBF_RESTART) {
            v->flags &= ~THUMBF_RESTART;
            v->counter = v->direction = 0;
        }
        HDC dc = GetDC(v->hwnd);
        DrawWipe(v, dc, index, true);
        ReleaseDC(v->hwnd, dc);
        return;
    }
    // A restart is requested whenever the animated item may have changed. The instance holds the
    // preset of the old item, so it is made anew rather than reused.
    if (!v->preview || (v->flags & THUMBF_RESTART)) {
        PresetPreview_Free(v->preview);
        v->preview = PresetPreview_Create(p->entry.clsid, p->entry.nKind, v->items[index].preset, nullptr);
        v->previewClsid = p->entry.clsid;
        v->flags &= ~THUMBF_RESTART;
        v->counter = v->direction = 0;
    }
    if (!v->preview)
        return;
    if (v->animation.empty())
        v->animation.assign(kThumbWidth * kThumbHeight, 0);
    const int32_t f = FrameCount(v);
    if (v->counter > f + HoldCount(v)) {
        v->counter = 0;
        v->direction ^= 1;
    }
    // During the hold nothing is rendered and the frame at x = 1 stays on screen.
    if (v->counter <= f) {
        const double x = static_cast<double>(v->counter) / f;
        // A transition plays from A to B and then from B to A, so each run begins with the picture
        // the last one ended on. Generators have no way back and start over.
        const bool back = v->kind == PLUGINBROWSER_TRANSITIONS && v->direction == 1;
        PresetPreview_Render(v->preview, v->animation.data(), back ? v->sourceB.data() : v->sourceA.data(),
                             back ? v->sourceA.data() : v->sourceB.data(), x, g_Prefs.rgbChecker1, g_Prefs.rgbChecker2);
        // The frame goes straight to the window, without a repaint of the whole cell. It is also
        // kept in animation, from which DrawItem restores it.
        HDC dc = GetDC(v->hwnd);
        Blit(dc, v->items[index].thumb, v->animation.data(), 0, kThumbWidth);
        DrawProgress(dc, v->items[index].label, x, false);
        ReleaseDC(v->hwnd, dc);
    }
    ++v->counter;
}

// The right and bottom edges do not count as inside, so a point on the border of two cells hits
// just one. Cells are in scrolled client coordinates, the same as the mouse position.
int32_t HitTest(const tTHUMBVIEW* v, POINT pt)
{
    for (int32_t i = 0; i < static_cast<int32_t>(v->items.size()); ++i)
        if (PtInRect(&v->items[i].cell, pt))
            return i;
    return -1;
}

void EndHover(tTHUMBVIEW* v)
{
    if (v->mouse == THUMBMOUSE_HOVER) {
        // The state must change before the capture is released: ReleaseCapture sends
        // WM_CAPTURECHANGED at once, and its handler would end the hover a second time.
        v->mouse = THUMBMOUSE_IDLE;
        if (GetCapture() == v->hwnd)
            ReleaseCapture();
    }
    // Repainted while hover still names the cell, to replace the animation's last frame and
    // progress bar.
    RepaintItem(v, v->hover);
    v->hover = -1;
    v->flags &= ~THUMBF_HOVERANIM;
    // The animation may now fall back to the selected preset, which has to start from its
    // beginning.
    v->flags |= THUMBF_RESTART;
}

void UpdateHover(tTHUMBVIEW* v, POINT pt)
{
    const int32_t hit = HitTest(v, pt);
    // Moving within one cell leaves the running animation alone; so does moving over empty space
    // when nothing is hovered.
    if (hit == v->hover)
        return;
    RepaintItem(v, v->hover);
    v->flags |= THUMBF_RESTART;
    if (hit < 0) {
        EndHover(v);
        return;
    }
    v->hover = hit;
    v->flags |= THUMBF_HOVERANIM;
    SetTimer(v->hwnd, kAnimateTimer, kAnimateMs, nullptr);
    // With the capture the view keeps receiving moves after the pointer has left it, which is how
    // OnMouseMove notices the end of the hover.
    SetCapture(v->hwnd);
    v->mouse = THUMBMOUSE_HOVER;
}

void CancelDrag(tTHUMBVIEW* v)
{
    // The targets get a leave with no window before the list is freed. Clearing the pointer lets
    // the next drag start, since ThumbView_BeginDrag refuses while a list exists.
    if (v->dragList) {
        PlugInDrag_RouteToWindows(v->dragList, nullptr, {0, 0}, PLUGINDROP_LEAVE);
        PlugInDrag_FreeList(v->dragList);
        v->dragList = nullptr;
    }
    if (v->hover >= 0)
        EndHover(v);
    // Idle is set before the release, so the WM_CAPTURECHANGED that follows does not enter here
    // again.
    v->mouse = THUMBMOUSE_IDLE;
    if (GetCapture() == v->hwnd)
        ReleaseCapture();
}

LRESULT RouteDrag(tTHUMBVIEW* v, POINT screen, int phase)
{
    HWND under = Wnd_OwnWindowFromPoint(screen);
    // Over a browser itself nothing drops.
    HWND top = under ? GetAncestor(under, GA_ROOT) : nullptr;
    // A docked browser can share its top-level window with drop targets, so the same root is not
    // enough: only the view and the children of its parent are excluded. A null window is then
    // routed, which stands for no target.
    if (top && top == GetAncestor(v->hwnd, GA_ROOT) && (under == v->hwnd || IsChild(GetParent(v->hwnd), under)))
        under = nullptr;
    return PlugInDrag_RouteToWindows(v->dragList, under, screen, phase);
}

void OnMouseMove(tTHUMBVIEW* v, POINT pt)
{
    if (v->mouse == THUMBMOUSE_LEFT || v->mouse == THUMBMOUSE_RIGHT) {
        // The right button needs twice the distance. With a drag size of 4 the limits are 2 pixels
        // for the left button and 4 for the right.
        const int mult = v->mouse == THUMBMOUSE_RIGHT ? 2 : 1;
        if (std::abs(pt.x - v->press.x) > v->dragX * mult || std::abs(pt.y - v->press.y) > v->dragY * mult) {
            v->flags = v->mouse == THUMBMOUSE_RIGHT ? (v->flags | THUMBF_RIGHTDRAG) : (v->flags & ~THUMBF_RIGHTDRAG);
            if (ThumbView_BeginDrag(v))
                v->mouse = THUMBMOUSE_DRAG;
        }
    }
    // Deliberately not an else: the move that starts the drag also tells the window under the
    // pointer about it.
    if (v->mouse == THUMBMOUSE_DRAG) {
        POINT screen = pt;
        ClientToScreen(v->hwnd, &screen);
        const LRESULT answer = RouteDrag(v, screen, PLUGINDROP_OVER);
        SetCursor(Wnd_SystemCursor(answer == PLUGINDROP_NO ? IDC_NO : IDC_ARROW));
    } else if (v->mouse == THUMBMOUSE_HOVER) {
        POINT screen = pt;
        ClientToScreen(v->hwnd, &screen);
        // The capture delivers moves made over other windows too, so the window really under the
        // pointer decides whether the hover goes on.
        if (WindowFromPoint(screen) != v->hwnd)
            EndHover(v);
        else
            UpdateHover(v, pt);
    } else if (v->mouse == THUMBMOUSE_IDLE) {
        UpdateHover(v, pt);
    }
}

void EndButton(tTHUMBVIEW* v, POINT pt, bool right)
{
    // Read before the state is reset. Idle must come before the release, or WM_CAPTURECHANGED
    // would cancel the drag and free the list before it could be dropped.
    const bool dragging = v->mouse == THUMBMOUSE_DRAG;
    v->mouse = THUMBMOUSE_IDLE;
    if (GetCapture() == v->hwnd)
        ReleaseCapture();
    if (!dragging || !v->dragList)
        return;
    POINT screen = pt;
    ClientToScreen(v->hwnd, &screen);
    const bool rightDrag = (v->flags & THUMBF_RIGHTDRAG) != 0;
    // Only the button that began the drag can drop; releasing the other one abandons it.
    // CancelDrag then cleans up in both cases.
    if (right == rightDrag)
        RouteDrag(v, screen, right ? PLUGINDROP_DROPRIGHT : PLUGINDROP_DROP);
    CancelDrag(v);
}

int32_t RowOf(const tTHUMBVIEW* v, int32_t index)
{
    return v->columns > 0 ? index / v->columns : 0;
}

void OnKey(tTHUMBVIEW* v, WPARAM key)
{
    const int32_t count = static_cast<int32_t>(v->items.size());
    tTHUMBPLUGIN* p = Current(v);
    if (!p || count == 0)
        return;
    // With nothing selected, keys count from the first item.
    const int32_t from = std::max(0, p->remembered);
    const int32_t cols = std::max(1, v->columns);
    RECT client;
    GetClientRect(v->hwnd, &client);
    // Rows wholly visible, at least one, so that the page keys move even in a very low view.
    const int32_t rows = std::max<int32_t>(1, client.bottom / std::max(1, v->cellHeight));
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    int32_t to = from;
    switch (key) {
    case VK_ESCAPE: CancelDrag(v); return;
    case VK_TAB: SetFocus(GetParent(v->hwnd)); return;
    // Ctrl moves by the whole count, and the clamp below turns that into the first or last item.
    case VK_PRIOR: to = from - (ctrl ? count : rows * cols); break;
    case VK_NEXT: to = from + (ctrl ? count : rows * cols); break;
    case VK_HOME: to = from - count; break;
    case VK_END: to = from + count; break;
    // Left and right stay in their row: with 4 columns, left on item 4 and right on item 3 do
    // nothing.
    case VK_LEFT: to = from % cols == 0 ? from : from - 1; break;
    case VK_RIGHT: to = (from + 1) % cols == 0 || from + 1 >= count ? from : from + 1; break;
    case VK_UP: to = from - cols; break;
    case VK_DOWN: to = from + cols; break;
    default: return;
    }
    if (RowOf(v, from) == 0 && key == VK_UP)
        to = 0;
    // The clamp settles moves past the end: of 10 items in 4 columns, down from item 7 asks for 11
    // and selects 9.
    ThumbView_SelectPreset(v, std::clamp(to, 0, count - 1), true, true);
}

// Rounds to the nearest row: with cells of 104, position 51 gives 0 and 52 gives 104. A cell
// height of zero returns the position unchanged instead of dividing by it.
int32_t RoundToRow(int32_t y, int32_t cell)
{
    return cell > 0 ? ((y + cell / 2) / cell) * cell : y;
}

void ScrollTo(tTHUMBVIEW* v, int32_t position)
{
    SCROLLINFO si = {sizeof(si), SIF_RANGE | SIF_PAGE};
    GetScrollInfo(v->scroll, SB_CTL, &si);
    // A scroll bar's last position is its maximum less the page plus one; with a maximum of 561
    // and a page of 250 that is 312.
    const int32_t most = std::max<int32_t>(0, si.nMax - static_cast<int32_t>(si.nPage) + 1);
    v->scrollPos = IsWindowVisible(v->scroll) ? std::clamp(position, 0, most) : 0;
    // The cell rectangles already contain the scroll offset, so each change of position needs a
    // new layout before painting or hit testing.
    ThumbView_Layout(v);
    InvalidateRect(v->hwnd, nullptr, FALSE);
}

LRESULT CALLBACK ViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    tTHUMBVIEW* v = Of(hwnd);
    switch (msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        auto* nv = new (std::nothrow) tTHUMBVIEW();
        // Returning FALSE here makes the window's creation fail. On success the message still goes
        // on to DefWindowProcW, which has to handle it too.
        if (!nv)
            return FALSE;
        nv->hwnd = hwnd;
        // The creation parameter is the browser's kind itself, not a pointer to it.
        nv->kind = static_cast<int32_t>(reinterpret_cast<intptr_t>(cs->lpCreateParams));
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(nv));
        break;
    }
    case WM_CREATE:
        // Half the system's drag size, rounded up, as the distance is measured from the press to
        // either side.
        v->dragX = (GetSystemMetrics(SM_CXDRAG) + 1) / 2;
        v->dragY = (GetSystemMetrics(SM_CYDRAG) + 1) / 2;
        v->scroll = CreateWindowExW(0, L"Scrollbar", nullptr, WS_CHILD | SBS_VERT, 0, 0, 0, 0, hwnd, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
        // The order matters: presets need the plug-in list, and the first selection needs the
        // preset items.
        CreateSources(v);
        BuildPlugInList(v);
        ThumbView_BuildPresetItems(v);
        if (!v->items.empty())
            ThumbView_SelectPreset(v, 0, true, false);
        return 0;
    case WM_NCDESTROY:
        if (v) {
            KillTimer(hwnd, kRenderTimer);
            KillTimer(hwnd, kAnimateTimer);
            if (v->dragList)
                PlugInDrag_FreeList(v->dragList);
            PresetPreview_Free(v->preview);
            // The window can still get a message after this, so the slot is cleared and Of returns
            // null from then on.
            delete v;
            SetWindowLongPtrW(hwnd, 0, 0);
        }
        break;
    case WM_SIZE:
        if (v)
            ThumbView_Layout(v);
        return 0;
    case WM_ERASEBKGND:
        // Paint covers its whole area from an off-screen bitmap; erasing first would only bring
        // back flicker.
        return 1;
    case WM_PAINT:
        if (v) {
            Paint(v);
            return 0;
        }
        break;
    case WM_TIMER:
        if (wp == kRenderTimer)
            RenderPending(v);
        else if (wp == kAnimateTimer)
            AnimateTick(v);
        return 0;
    case WM_SETFOCUS:
        // Focus animates the selected preset when no cell is hovered.
        v->flags |= THUMBF_FOCUS | THUMBF_FOCUSANIM;
        SetTimer(hwnd, kAnimateTimer, kAnimateMs, nullptr);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_KILLFOCUS:
        // The timer is left running, as a hovered cell may still need it; otherwise AnimateTick
        // stops it.
        v->flags &= ~(THUMBF_FOCUS | THUMBF_FOCUSANIM);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
        OnKey(v, wp);
        return 0;
    case WM_CANCELMODE:
        CancelDrag(v);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // A hover holds the capture and its own state, so it is ended first and the press starts
        // from idle. Any other state means that a button is already down, and this press is
        // ignored.
        if (v->mouse == THUMBMOUSE_HOVER)
            EndHover(v);
        if (v->mouse != THUMBMOUSE_IDLE)
            return 0;
        SetFocus(hwnd);
        v->press = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        // A click on empty space hits -1 and clears the selection. Scrolling is off so that the
        // cell does not move away under the pointer.
        ThumbView_SelectPreset(v, HitTest(v, v->press), false, true);
        v->mouse = THUMBMOUSE_LEFT;
        SetCapture(hwnd);
        return 0;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: {
        if (v->mouse == THUMBMOUSE_HOVER)
            EndHover(v);
        if (v->mouse != THUMBMOUSE_IDLE || (wp & MK_LBUTTON))
            return 0;
        v->press = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        v->mouse = THUMBMOUSE_RIGHT;
        SetCapture(hwnd);
        const int32_t hit = HitTest(v, v->press);
        // A right click on empty space or on the selected cell leaves the selection as it is.
        if (hit >= 0 && !v->items[hit].selected)
            ThumbView_SelectPreset(v, hit, false, true);
        return 0;
    }
    case WM_MOUSEMOVE:
        OnMouseMove(v, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        return 0;
    case WM_LBUTTONUP:
        EndButton(v, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, false);
        return 0;
    case WM_RBUTTONUP:
        if (!(wp & MK_LBUTTON))
            EndButton(v, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, true);
        return 0;
    case WM_CAPTURECHANGED:
        // The parameter names the window that gains the capture; taking it again by the view
        // itself is no loss. EndButton and CancelDrag are already idle by now, so only a capture
        // taken from outside has an effect.
        if (v && reinterpret_cast<HWND>(lp) != hwnd && v->mouse == THUMBMOUSE_DRAG)
            CancelDrag(v);
        else if (v && reinterpret_cast<HWND>(lp) != hwnd && v->mouse == THUMBMOUSE_HOVER)
            EndHover(v);
        return 0;
    case WM_MOUSEWHEEL: {
        const int32_t rows = GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA;
        // A positive delta means away from the user, hence the minus: one notch down from 104,
        // with cells of 104, goes to 208.
        if (rows != 0)
            ScrollTo(v, RoundToRow(v->scrollPos - rows * v->cellHeight, v->cellHeight));
        return 0;
    }
    case WM_VSCROLL: {
        // The track position is read from the scroll bar because the message itself carries only
        // 16 bits of it.
        SCROLLINFO si = {sizeof(si), SIF_ALL};
        GetScrollInfo(v->scroll, SB_CTL, &si);
        int32_t to = v->scrollPos;
        switch (LOWORD(wp)) {
        case SB_LINEUP: case SB_TOP: to -= v->cellHeight; break;
        case SB_LINEDOWN: case SB_BOTTOM: to += v->cellHeight; break;
        case SB_PAGEUP: to -= static_cast<int32_t>(si.nPage); break;
        case SB_PAGEDOWN: to += static_cast<int32_t>(si.nPage); break;
        // While the thumb is dragged the view follows it pixel by pixel. Codes not listed, such as
        // the end of scrolling, then round the position to a whole row.
        case SB_THUMBTRACK: ScrollTo(v, si.nTrackPos); return 0;
        default: break;
        }
        ScrollTo(v, RoundToRow(to, v->cellHeight));
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

tTHUMBVIEW* ViewOf(HWND view)
{
    wchar_t name[64] = {};
    // The class is checked before the extra bytes are read, since another class's bytes are not a
    // pointer to this state.
    if (!view || !GetClassNameW(view, name, 64) || std::wcscmp(name, kThumbViewClass) != 0)
        return nullptr;
    return Of(view);
}

} // namespace

bool ThumbView_Register(HINSTANCE instance)
{
    WNDCLASSW wc = {};
    // Registering again is a success, so each browser can call this without keeping track.
    if (GetClassInfoW(instance, kThumbViewClass, &wc))
        return true;
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = ViewProc;
    // Room for the one state pointer that Of reads.
    wc.cbWndExtra = sizeof(void*);
    wc.hInstance = instance;
    wc.hCursor = Wnd_SystemCursor(IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = kThumbViewClass;
    return RegisterClassW(&wc) != 0;
}

tTHUMBVIEW* ThumbView_Get(HWND view)
{
    return ViewOf(view);
}

void ThumbView_BuildPresetItems(tTHUMBVIEW* v)
{
    // The stills go with the items, and a hover index into the old list would be meaningless.
    v->items.clear();
    v->hover = -1;
    if (v->plugins.empty())
        return;
    if (v->current < 0 || v->current >= static_cast<int32_t>(v->plugins.size()))
        v->current = 0;
    for (tTHUMBPLUGIN& p : v->plugins)
        p.isCurrent = &p == &v->plugins[v->current];
    tTHUMBPLUGIN& p = v->plugins[v->current];
    // This instance only serves to read the preset names and is freed at the end.
    tNKVIDEOFILTERCACHE* cache = PresetPreview_Create(p.entry.clsid, p.entry.nKind, p.remembered, nullptr);
    if (!cache)
        return;   // a plug-in that cannot be made shows no cells
    IUnknown* persist = nullptr;
    // A plug-in without this interface lists no names and gets the single default cell below.
    if (NkVideoPlugin_GetInterface(cache->pPlugin, IID_IPersistStream, reinterpret_cast<void**>(&persist)) == 0 && persist) {
        std::vector<std::wstring> names;
        VideoFxPreset_GetNames(cache->pPlugin, persist, &names);
        v->items.reserve(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            tTHUMBITEM item = {};
            std::wcsncpy(item.name, names[i].c_str(), 259);
            // The preset number is the position in the name list, so a remembered item index also
            // serves as a preset number.
            item.preset = static_cast<int32_t>(i);
            v->items.push_back(item);
        }
        persist->Release();
    }
    if (v->items.empty()) {
        tTHUMBITEM item = {};
        std::wcscpy(item.name, L"(Default)");
        v->items.push_back(item);
    }
    PresetPreview_Free(cache);
    for (size_t i = 0; i < v->items.size(); ++i)
        v->items[i].position = static_cast<int32_t>(i);
}

void ThumbView_Layout(tTHUMBVIEW* v)
{
    RECT client;
    GetClientRect(v->hwnd, &client);
    const int32_t sbw = GetSystemMetrics(SM_CXVSCROLL);
    const int32_t fullWidth = client.right, height = client.bottom;
    HDC dc = GetDC(v->hwnd);
    // The same font as in Paint, so that two measured lines are what the label really holds.
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(v->hwnd, dc);
    v->fontHeight = tm.tmHeight;
    // A font height of 13 gives 60 + 26 + 18 = 104.
    v->cellHeight = kThumbHeight + 2 * tm.tmHeight + 18;
    const int32_t count = static_cast<int32_t>(v->items.size());
    const int32_t c = std::max(1, fullWidth / kCellWidth);
    int32_t width = fullWidth;
    // Compares whole visible rows with needed rows, rounded up: 10 items in 3 columns need 4.
    const bool need = count > 0 && height / v->cellHeight < (count + c - 1) / c;
    if (need) {
        // The bar takes width from the cells, so the columns are counted again without it.
        const int32_t e = std::max(1, (fullWidth - sbw) / kCellWidth);
        SCROLLINFO si = {sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS};
        si.nMin = 0;
        // The partial row at the bottom is added so that the last position falls on a row: 5 rows
        // of 104 in a height of 250 give 520 + 42 - 1 = 561, and the last position is 312, three
        // rows.
        si.nMax = ((count + e - 1) / e) * v->cellHeight + (height % v->cellHeight) - 1;
        si.nPage = height;
        // After a resize or a shorter list the old position may be past the end.
        v->scrollPos = std::clamp(v->scrollPos, 0, std::max(0, si.nMax - height + 1));
        si.nPos = v->scrollPos;
        SetScrollInfo(v->scroll, SB_CTL, &si, TRUE);
        MoveWindow(v->scroll, fullWidth - sbw, 0, sbw, height, TRUE);
        ShowWindow(v->scroll, SW_SHOWNA);
        width = fullWidth - sbw;
    } else {
        ShowWindow(v->scroll, SW_HIDE);
        v->scrollPos = 0;
    }
    int32_t x = 0, y = -v->scrollPos;
    v->columns = 0;
    for (int32_t i = 0; i < count; ++i) {
        tTHUMBITEM& it = v->items[i];
        it.cell = {x, y, x + kCellWidth, y + v->cellHeight};
        it.thumb = {x + 4, y + 4, x + 4 + kThumbWidth, y + 4 + kThumbHeight};
        it.label = {x + 4, y + v->cellHeight - 2 * tm.tmHeight - 4, x + 104, y + v->cellHeight - 4};
        // Counted on the first row only, recognised by its y.
        if (y == -v->scrollPos)
            ++v->columns;
        // Wraps when the next cell would not fit: in a width of 330 the third cell starts at 216,
        // and 432 is too far, which makes 3 columns.
        if (x + 2 * kCellWidth > width) {
            x = 0;
            y += v->cellHeight;
        } else {
            x += kCellWidth;
        }
    }
    // An empty list counts none; at least 1 keeps later divisions by the columns valid.
    v->columns = std::max(1, v->columns);
}

void ThumbView_SelectPreset(tTHUMBVIEW* v, int32_t index, bool scroll, bool repaint)
{
    const int32_t count = static_cast<int32_t>(v->items.size());
    // Below zero means no selection, and for an empty list -1 is the only possible result.
    index = std::clamp(index, -1, count - 1);
    for (int32_t i = 0; i < count; ++i)
        v->items[i].selected = i == index;
    tTHUMBPLUGIN* p = Current(v);
    // The choice is stored with the plug-in, so it returns when the plug-in is shown again.
    // Selecting the same preset does not restart the animation.
    if (p && p->remembered != index) {
        p->remembered = index;
        v->flags |= THUMBF_RESTART;
    }
    // Before the first layout there are no columns, and nothing can be scrolled to.
    if (scroll && index >= 0 && v->columns > 0) {
        RECT client;
        GetClientRect(v->hwnd, &client);
        const int32_t y = (index / v->columns) * v->cellHeight;
        // A row above the view goes to its top. One below becomes the last whole row: for y = 312,
        // a height of 250 and cells of 104 the position is 312 + 42 + 104 - 250 = 208, again a
        // whole row.
        if (y < v->scrollPos)
            ScrollTo(v, y);
        else if (y + v->cellHeight > v->scrollPos + client.bottom)
            ScrollTo(v, y + (client.bottom % v->cellHeight) + v->cellHeight - client.bottom);
    }
    if (repaint)
        InvalidateRect(v->hwnd, nullptr, FALSE);
}

void ThumbView_StopAnimation(tTHUMBVIEW* v)
{
    KillTimer(v->hwnd, kAnimateTimer);
    PresetPreview_Free(v->preview);
    v->preview = nullptr;
    // With no frame left, DrawItem goes back to the stills.
    v->animation.clear();
}

void ThumbView_ShowPlugIn(tTHUMBVIEW* v, int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(v->plugins.size()))
        return;
    // The preview and its last frame belong to the previous plug-in, so they go before current
    // changes.
    ThumbView_StopAnimation(v);
    v->current = index;
    ThumbView_BuildPresetItems(v);
    // Selecting scrolls by columns and cell height, so the new items must be laid out first.
    ThumbView_Layout(v);
    tTHUMBPLUGIN* p = Current(v);
    ThumbView_SelectPreset(v, p && p->remembered >= 0 ? p->remembered : 0, true, true);
    ThumbView_Layout(v);
    InvalidateRect(v->hwnd, nullptr, FALSE);
    // Stopping also killed the timer; focus or hover flags that are still set need it again.
    if (Animating(v))
        SetTimer(v->hwnd, kAnimateTimer, kAnimateMs, nullptr);
}

bool ThumbView_BeginDrag(tTHUMBVIEW* v)
{
    tTHUMBPLUGIN* p = Current(v);
    // A list that exists means a drag is already under way.
    if (!p || v->dragList)
        return false;
    const int32_t at = p->remembered;
    // With no item selected the drag carries preset 0.
    const int32_t preset = at >= 0 && at < static_cast<int32_t>(v->items.size()) ? v->items[at].preset : 0;
    v->dragNode = {};
    v->dragNode.info.guid = p->entry.clsid;
    lstrcpynW(v->dragNode.info.szName, p->entry.szName, 260);
    v->dragNode.info.dwFlags = PIF_VIDEO;
    tPLUGINNODE* nodes[] = {&v->dragNode};
    v->dragList = PlugInDrag_CreateList(nodes, 1);
    if (!v->dragList)
        return false;
    auto* item = const_cast<tPLUGINDRAGITEM*>(PlugInDrag_GetItem(v->dragList, 0));
    // The flag marks the preset number as valid for the window that takes the drop.
    item->dwFlags |= PLUGINDRAG_PRESET;
    item->nPreset = preset;
    // Moves must keep coming while the pointer is over other windows. The caller sets the drag
    // state, and CancelDrag frees the list.
    SetCapture(v->hwnd);
    return true;
}

int32_t ThumbView_GetItemCount(HWND view)
{
    tTHUMBVIEW* v = ViewOf(view);
    // -1 means that the window is not a thumbnail view, 0 that it has no items.
    return v ? static_cast<int32_t>(v->items.size()) : -1;
}

bool ThumbView_HasImage(HWND view, int32_t item)
{
    tTHUMBVIEW* v = ViewOf(view);
    return v && item >= 0 && item < static_cast<int32_t>(v->items.size()) && !v->items[item].image.empty();
}

int32_t ThumbView_GetSelected(HWND view)
{
    tTHUMBVIEW* v = ViewOf(view);
    if (!v)
        return -1;
    for (const tTHUMBITEM& it : v->items)
        if (it.selected)
            return it.position;
    return -1;
}

int32_t ThumbView_GetItemPreset(HWND view, int32_t item)
{
    tTHUMBVIEW* v = ViewOf(view);
    return v && item >= 0 && item < static_cast<int32_t>(v->items.size()) ? v->items[item].preset : -1;
}

bool ThumbView_GetItemName(HWND view, int32_t item, wchar_t* name, int32_t capacity)
{
    tTHUMBVIEW* v = ViewOf(view);
    if (!v || item < 0 || item >= static_cast<int32_t>(v->items.size()) || capacity <= 0)
        return false;
    lstrcpynW(name, v->items[item].name, capacity);
    return true;
}

bool ThumbView_GetCellRect(HWND view, int32_t item, RECT* cell)
{
    tTHUMBVIEW* v = ViewOf(view);
    if (!v || item < 0 || item >= static_cast<int32_t>(v->items.size()))
        return false;
    *cell = v->items[item].cell;
    return true;
}

int32_t ThumbView_GetColumns(HWND view)
{
    tTHUMBVIEW* v = ViewOf(view);
    return v ? v->columns : 0;
}

int32_t ThumbView_GetImagePixel(HWND view, int32_t item, int32_t x, int32_t y)
{
    tTHUMBVIEW* v = ViewOf(view);
    // ThumbView_HasImage also fails for a window that is not a view, so v is not used when null.
    if (!ThumbView_HasImage(view, item) || x < 0 || y < 0 || x >= kThumbWidth || y >= kThumbHeight)
        return -1;
    // With the alpha masked off the result cannot be negative, which keeps -1 free for the
    // failure.
    return static_cast<int32_t>(v->items[item].image[y * kThumbWidth + x] & 0xFFFFFF);
}
