// The Video FX window's layout: the places of title, badge, toolbar, tabs, page and keyframe strip,
// the splitter between page and strip, the painting of the view, fitting a floating window to the
// page, the toolbar pictures and the context help of the controls.
#include "plugins/videofx/video_fx_wnd_internal.h"

#include <commctrl.h>
#include <math.h>
#include <string.h>
#include <wchar.h>

#include "framework/skin.h"
#include "include/event.h"
#include "include/prefs.h"
#include "include/project.h"
#include "include/track.h"
#include "model/project.h"
#include "nkkernel.h"
#include "tracks/keyframes/keyframe_strip.h"
#include "timeline/trackview.h"

namespace {

// The strip's height is a fraction of this many pixels.
constexpr float kStripBase = 450.0f;
// Width of a toolbar button in pixels; VfxLayout_CreateToolbar makes the height one less, so
// buttons are 23 by 22 around the 16 by 16 pictures.
constexpr int kToolbarButton = 23;
// Pictures of the tabs' switches.
constexpr int kSwitchOn = -1, kSwitchOff = -2;

// Collapsed strip: for the program's run, not saved.
bool s_Collapsed;

// Pixel sizes derived from the UI font, on which nearly every distance in VfxLayout_Run is built:
// text height, spacing, and the height of one row of controls.
struct tMETRICS {
    int h, gap, row;
};

tMETRICS Metrics()
{
    // The lower bounds keep rows usable with small fonts. A text height of 13 gives gap 6 (13 / 4
    // is 3) and row 25 (13 + 6 is 19); a height of 32 gives gap 8 and row 40. A font size of zero
    // falls back to 13.
    const SIZE s = NkGetUIFontSize(100);
    tMETRICS m;
    m.h = s.cy > 0 ? s.cy : 13;
    m.gap = m.h / 4 > 6 ? m.h / 4 : 6;
    m.row = m.h + m.gap > 25 ? m.h + m.gap : 25;
    return m;
}

// The slot keeps the intersection with the bound and the inner rectangle; visible when at least
// the minimum size remains.
bool ClipSlot(RECT* slot, const RECT& bound, const RECT& inner, int minW, int minH)
{
    RECT r;
    // An empty intersection empties the slot, so later steps that read its edges see zeros. A slot
    // that is merely too small keeps its clipped rectangle and only the result is false.
    if (!IntersectRect(&r, slot, &bound) || !IntersectRect(&r, &r, &inner)) {
        SetRectEmpty(slot);
        return false;
    }
    *slot = r;
    return r.right - r.left >= minW && r.bottom - r.top >= minH;
}

// The rectangle is stored for hidden slots too, and flags other than the visible one are kept.
// Because r is a reference, a call that passes ClipSlot(&r, ...) as its last argument stores the
// clipped rectangle whatever the order in which the arguments are evaluated.
void SetSlot(tVIDEOFXWND* w, int slot, const RECT& r, bool visible)
{
    w->slots[slot].rect = r;
    if (visible)
        w->slots[slot].flags |= VFXSLOTF_VISIBLE;
    else
        w->slots[slot].flags &= ~VFXSLOTF_VISIBLE;
}

bool Visible(const tVIDEOFXWND* w, int slot)
{
    return (w->slots[slot].flags & VFXSLOTF_VISIBLE) != 0;
}

// Decides whether layout reserves room for the badge; for other kinds the title starts at the left
// edge. BadgeTrack then supplies the track when painting.
bool HasBadge(int32_t kind)
{
    switch (kind) {
    case VFXTARGET_EVENT: case VFXTARGET_TRACK: case VFXTARGET_TRACKMASK: case VFXTARGET_FADEIN:
    case VFXTARGET_FADEOUT: case VFXTARGET_COMPOSITE: case VFXTARGET_PARENTCOMPOSITE:
        return true;
    default:
        return false;
    }
}

// Below the rows the strip keeps its scroll bar.
int StripHeaderOffset()
{
    return GetSystemMetrics(SM_CYHSCROLL);
}

// The track of the target, for the badge: the event's own track for event targets.
tTRACK* BadgeTrack(const tVIDEOFXWND* w)
{
    // The owner of a detached window is not looked at. Otherwise the kind alone tells what the
    // untyped owner pointer refers to, so kind and owner must change together or the casts below
    // read the wrong structure.
    if (!w->owner || (w->flags & VFXWF_DETACHED))
        return nullptr;
    switch (w->kind) {
    case VFXTARGET_EVENT: case VFXTARGET_GENERATOR: case VFXTARGET_FADEIN: case VFXTARGET_FADEOUT:
        return static_cast<tEVENT*>(w->owner)->pTrack;
    case VFXTARGET_TRACK: case VFXTARGET_TRACKMASK: case VFXTARGET_COMPOSITE: case VFXTARGET_PARENTCOMPOSITE:
        return static_cast<tTRACK*>(w->owner);
    default:
        return nullptr;
    }
}

// One-based position in the project's track list, found by comparing pointers; 0 when there is no
// project or the track is not in its list.
int TrackNumber(const tVIDEOFXWND* w, const tTRACK* t)
{
    tNKLIST* tracks = w->project ? Project_GetTracks(w->project) : nullptr;
    for (int32_t i = 0; tracks && i < tracks->nCount; ++i)
        if (static_cast<tTRACK**>(tracks->pItems)[i] == t)
            return i + 1;
    return 0;
}

HBRUSH TitleBrush()
{
    // Created at first use and kept for later paints, so callers must not delete it. A pattern
    // brush from a one-bit bitmap has no colours of its own: clear bits take the DC's text colour
    // and set bits its background colour, which therefore have to be set before filling.
    static HBRUSH brush;
    if (!brush) {
        // Every other pixel: the button face over the highlight.
        const WORD bits[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
        HBITMAP b = CreateBitmap(8, 8, 1, 1, bits);
        brush = CreatePatternBrush(b);
        // The brush holds its own copy of the pattern, so the bitmap can go at once.
        DeleteObject(b);
    }
    return brush;
}

// ---- Toolbar pictures ----

void Glyph(HDC dc, int id)
{
    HPEN pen = nullptr;
    HGDIOBJ oldPen = nullptr, oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // Replaces the current pen. The previous one is selected out before it is deleted, since GDI
    // objects must not be deleted while in use, and the DC's own pen is remembered only on the
    // first call so that the end of the function can restore it.
    auto usePen = [&](COLORREF c, int width) {
        if (pen) {
            SelectObject(dc, oldPen);
            DeleteObject(pen);
        }
        pen = CreatePen(PS_SOLID, width, c);
        HGDIOBJ prev = SelectObject(dc, pen);
        if (!oldPen)
            oldPen = prev;
    };
    switch (id) {
    case IDC_VFX_CHAIN:   // two links of a chain
        usePen(RGB(40, 60, 120), 2);
        RoundRect(dc, 1, 4, 10, 11, 5, 5);
        RoundRect(dc, 6, 6, 15, 13, 5, 5);
        break;
    case IDC_VFX_REMOVE:  // a cross
        usePen(RGB(190, 30, 30), 2);
        MoveToEx(dc, 3, 3, nullptr);
        LineTo(dc, 13, 13);
        MoveToEx(dc, 13, 3, nullptr);
        LineTo(dc, 3, 13);
        break;
    case IDC_VFX_HELP: {  // a question mark in a circle
        HBRUSH fill = CreateSolidBrush(RGB(40, 90, 190));
        SelectObject(dc, fill);
        usePen(RGB(20, 50, 130), 1);
        Ellipse(dc, 1, 1, 15, 15);
        // The fill brush has to leave the DC before it is deleted; the circle is already drawn by
        // then.
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        DeleteObject(fill);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        RECT r = {1, 1, 15, 15};
        HGDIOBJ f = SelectObject(dc, NkGetUIFont(104));
        DrawTextW(dc, L"?", 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, f);
        break;
    }
    case IDC_VFX_MEDIAPROPS:  // a sheet with lines
        usePen(RGB(60, 60, 60), 1);
        Rectangle(dc, 3, 1, 13, 15);
        // Three lines, at y = 4, 7 and 10.
        for (int y = 4; y <= 11; y += 3) {
            MoveToEx(dc, 5, y, nullptr);
            LineTo(dc, 11, y);
        }
        break;
    case IDC_VFX_BYPASS:  // a power switch
        usePen(RGB(30, 120, 40), 2);
        // GDI draws arcs counter-clockwise by default, so going from (6, 4) to (10, 4) runs round
        // the bottom and leaves the gap at the top where the vertical stroke goes.
        Arc(dc, 2, 3, 14, 15, 6, 4, 10, 4);
        MoveToEx(dc, 8, 1, nullptr);
        LineTo(dc, 8, 8);
        break;
    case IDC_VFX_SAVEPRESET: {  // a disk
        HBRUSH fill = CreateSolidBrush(RGB(50, 70, 140));
        SelectObject(dc, fill);
        usePen(RGB(20, 30, 80), 1);
        Rectangle(dc, 2, 2, 14, 14);
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        Rectangle(dc, 4, 2, 12, 7);
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        DeleteObject(fill);
        break;
    }
    case kSwitchOn:
    case kSwitchOff: {  // a box, ticked when the plug-in works
        usePen(RGB(70, 70, 70), 1);
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        Rectangle(dc, 2, 2, 14, 14);
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        if (id == kSwitchOn) {
            usePen(RGB(20, 140, 40), 2);
            MoveToEx(dc, 4, 8, nullptr);
            LineTo(dc, 7, 11);
            LineTo(dc, 12, 4);
        }
        break;
    }
    case IDC_VFX_DELETEPRESET:  // a bar through
        usePen(RGB(190, 30, 30), 3);
        MoveToEx(dc, 3, 8, nullptr);
        LineTo(dc, 13, 8);
        break;
    default:
        break;
    }
    SelectObject(dc, oldBrush);
    if (pen) {
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
}

// Pictures drawn once into 32-bit images; the key colour becomes transparent.
HIMAGELIST MakeImages(const int* ids, int count)
{
    // The images are added in the order of ids, which is what lets callers use the position in ids
    // as the image index. The returned list belongs to the caller; null means it could not be
    // created.
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32, count, 1);
    if (!list)
        return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = 16;
    // A negative height makes the rows run from top to bottom.
    bi.bmiHeader.biHeight = -16;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    // No picture may use this colour itself, as such pixels would turn into holes. Its red and
    // blue are equal, so it reads 0xFF00FF both as a COLORREF and as a pixel of the image,
    // although the two have opposite byte orders.
    const COLORREF key = RGB(255, 0, 255);
    for (int i = 0; i < count; ++i) {
        void* bits = nullptr;
        HBITMAP b = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!b)
            continue;
        HGDIOBJ old = SelectObject(dc, b);
        RECT r = {0, 0, 16, 16};
        HBRUSH brush = CreateSolidBrush(key);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        Glyph(dc, ids[i]);
        // GDI may still hold drawing calls in its batch; they must be carried out before the
        // pixels are read directly.
        GdiFlush();
        auto* px = static_cast<uint32_t*>(bits);
        // GDI drawing does not supply a usable alpha byte, so it is set here: key pixels become 0,
        // fully transparent, and the others get alpha 255. A drawn pixel 0x00BE1E1E becomes
        // 0xFFBE1E1E.
        for (int k = 0; k < 16 * 16; ++k)
            px[k] = (px[k] & 0xFFFFFF) == 0xFF00FF ? 0 : (px[k] | 0xFF000000u);
        // The bitmap is taken out of the DC before the image list reads it. The list copies the
        // pixels, so the bitmap is deleted right after.
        SelectObject(dc, old);
        ImageList_Add(list, b, nullptr);
        DeleteObject(b);
    }
    DeleteDC(dc);
    return list;
}

// Help topics of the controls and toolbar buttons.
struct tHELPTOPIC {
    int id, context;
};
// Several controls may share a topic, but an id should stand here once, since TopicOf takes the
// first match.
constexpr tHELPTOPIC kHelpTopics[] = {
    {IDC_VFX_TABS, 36450},        {IDC_VFX_PRESETS, 36500},     {IDC_VFX_PRESETBAR, 11950},
    {IDC_VFX_TOOLBAR, 11950},     {IDC_VFX_STRIP, 11950},       {IDC_VFX_SAVEPRESET, 36750},
    {IDC_VFX_DELETEPRESET, 36800}, {IDC_VFX_HELP, 36850},       {IDC_VFX_REMOVE, 9900},
    {IDC_VFX_CHAIN, 9700},        {IDC_VFX_VIEW, 36965},        {IDC_VFX_MEDIAPROPS, 33499},
    {IDC_VFX_GENLENGTH, 33498},   {IDC_VFX_GENWIDTH, 33491},    {IDC_VFX_GENHEIGHT, 33492},
    {IDC_VFX_STRIPSTART, 36810},  {IDC_VFX_STRIPEND, 36820},    {IDC_VFX_STRIPEND + 1, 36820},
    {IDC_VFX_STRIPSYNC, 36830},
};

// Returns 0 for an id without a topic, which VfxLayout_HelpContext passes on to its caller.
int TopicOf(int id)
{
    for (const tHELPTOPIC& t : kHelpTopics)
        if (t.id == id)
            return t.context;
    return 0;
}

} // namespace

// These targets get no plug-in tabs. All but the generator also have the toolbar beside the title;
// the generator keeps it on the second row next to its own bar.
bool VfxLayout_IsSingleFxTarget(int32_t kind)
{
    return kind == VFXTARGET_GENERATOR || kind == VFXTARGET_FADEIN || kind == VFXTARGET_FADEOUT ||
           kind == VFXTARGET_COMPOSITE || kind == VFXTARGET_PARENTCOMPOSITE;
}

// The window style is read at each call, so the answer follows the window when it changes between
// docked and floating. Without a window the answer is false.
bool VfxLayout_IsDockedInArea(const tVIDEOFXWND* w)
{
    return w->hwnd && (GetWindowLongW(w->hwnd, GWL_STYLE) & WS_CHILD) != 0;
}

// Computes every slot from the view's present size, from top to bottom, with y as the upper edge
// of what is still free, and then moves the windows. Later steps read rectangles set by earlier
// ones, so the order matters. Nothing is invalidated here: callers that change the picture, such
// as VfxLayout_DragSplitter, repaint the view themselves.
void VfxLayout_Run(tVIDEOFXWND* w)
{
    if (!w || !w->view || !w->page)
        return;
    RECT client;
    GetClientRect(w->view, &client);
    const int width = client.right, height = client.bottom;
    const tMETRICS m = Metrics();
    const RECT inner = {3, 3, width - 3, height - 3};
    // Docked content runs to the side edges of the view; a floating window keeps 5 pixels free on
    // each side. The inner rectangle still clips most slots to 3 pixels from the edge.
    RECT outer = {0, 5, width, height + 1};
    const bool docked = VfxLayout_IsDockedInArea(w);
    if (!docked)
        outer = RECT{5, 5, width - 5, height + 1};
    const bool attached = w->owner && !(w->flags & VFXWF_DETACHED);
    const bool single = VfxLayout_IsSingleFxTarget(w->kind);
    const bool generator = w->kind == VFXTARGET_GENERATOR;

    // 1. The track number badge.
    int x = 3;
    RECT r = {3, 3, 35, m.row + 3};
    bool shown = attached && HasBadge(w->kind) && ClipSlot(&r, client, inner, 16, m.row / 2);
    SetSlot(w, VFXSLOT_BADGE, r, shown);
    if (shown)
        x = 41;
    // 2. The title row.
    r = RECT{x, 5, single && !generator ? inner.right - 93 : inner.right, m.h + 9};
    SetSlot(w, VFXSLOT_TITLE, r, ClipSlot(&r, client, inner, 1, 1));
    // 3. The toolbar: beside the title for one-plug-in targets, else on the second row.
    int y = 0, tabsRight = outer.right + 2;
    RECT tool;
    SIZE toolSize = {85, m.row};
    // The toolbar reports the room its buttons need, so hidden buttons make it narrower. The
    // preset 85 stands in when there is no toolbar or it reports no width.
    if (w->toolbar)
        SendMessageW(w->toolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&toolSize));
    const int toolW = toolSize.cx > 0 ? toolSize.cx + 2 : 85;
    if (single && !generator) {
        tool = RECT{inner.right - toolW, 3, inner.right, m.row + 3};
        const RECT& title = w->slots[VFXSLOT_TITLE].rect;
        // Centres the toolbar on the title: a title from 5 to 22 has its middle at 13, a toolbar
        // from 3 to 28 at 15, so it moves up by 2. This relies on the title slot being set
        // already.
        OffsetRect(&tool, 0, (title.top + title.bottom) / 2 - (tool.top + tool.bottom) / 2);
        SetSlot(w, VFXSLOT_TOOLBAR, tool, true);
        y = m.row + 3;
    } else {
        const int y2 = m.h + m.gap + 5;
        tool = RECT{outer.right - toolW, y2, outer.right + 2, y2 + m.row};
        const RECT bound = {outer.left + 32, 5, outer.right, outer.bottom};
        shown = ClipSlot(&tool, bound, RECT{inner.left, inner.top, inner.right + 2, inner.bottom}, 21, 19);
        SetSlot(w, VFXSLOT_TOOLBAR, tool, shown);
        // The tabs end 8 pixels before the toolbar, or take the full width when the toolbar did
        // not fit.
        tabsRight = shown ? outer.right + 2 - toolW - 8 : outer.right + 2;
        y = y2;
    }
    // 4. The tabs (chains with a current plug-in), or the generator bar.
    SetSlot(w, VFXSLOT_TABS, RECT{}, false);
    SetSlot(w, VFXSLOT_GENBAR, RECT{}, false);
    if (generator && w->slots[VFXSLOT_GENBAR].hwnd) {
        RECT bar;
        GetWindowRect(w->slots[VFXSLOT_GENBAR].hwnd, &bar);
        // The bar keeps the height its window already has; two rows are assumed while it has none.
        const int barH = bar.bottom > bar.top ? bar.bottom - bar.top : 2 * m.row;
        r = RECT{outer.left, y, tabsRight, y + barH};
        SetSlot(w, VFXSLOT_GENBAR, r, ClipSlot(&r, RECT{outer.left, 5, outer.right, outer.bottom}, inner, 6, 6));
        // A reference into the slot, so the shift that centres the toolbar on the bar is stored
        // directly.
        RECT& t = w->slots[VFXSLOT_TOOLBAR].rect;
        OffsetRect(&t, 0, (r.top + r.bottom) / 2 - (t.top + t.bottom) / 2);
        y = r.bottom + 4;
    } else if (!single && w->currentFx) {
        r = RECT{outer.left, y, tabsRight, y + m.row};
        // The minimum height is the full row, so tabs cut at the bottom are hidden rather than
        // shown in part.
        SetSlot(w, VFXSLOT_TABS, r, ClipSlot(&r, RECT{outer.left, 5, outer.right, outer.bottom}, inner, 6, m.row));
        y += m.row + 1;
    }
    // 5. The strip's height, and where the page ends.
    const bool strip = attached && w->currentFx && VideoFxWnd_GetTargetLength(w) > 0;
    int stripH = 0, pageBottom = inner.bottom;
    const int stripMin = KeyframeStrip_GetRowHeight(1) + m.gap + StripHeaderOffset();
    if (strip) {
        const float f = g_Prefs.pref10355;
        // Height given to the strip when it is collapsed or too low to be useful, 8 pixels with a
        // gap of 6.
        const int least = 2 * m.gap - 4;
        int want = static_cast<int>(lroundf(f * kStripBase));
        if (want < least)
            want = least;
        // The strip may not reach above the free area. In a very low view this can make the height
        // tiny or negative, which the next test turns back into the least height. With a gap of 6
        // the result is thus either 8 or at least 18.
        if (want > inner.bottom - y)
            want = inner.bottom - y;
        if (s_Collapsed || want < 3 * m.gap)
            want = least;
        stripH = want;
        // The page end comes from the wanted height, before the strip's own minimum is applied. In
        // a view 530 high with a gap of 6 and a wanted height of 225 the page ends at 527 + 3 -
        // 225 = 305.
        pageBottom = inner.bottom + m.gap / 2 - stripH;
        if (stripH < stripMin)
            stripH = stripMin;
    }
    // 6. The page area.
    RECT page = {outer.left, y, outer.right, pageBottom};
    // Below 32 pixels of width, or two rows with their gaps in height (62 for a row of 25), the
    // page area is hidden, and the preset row and page site with it.
    const bool pageShown = ClipSlot(&page, client, inner, 32, 2 * (m.gap + m.row));
    SetSlot(w, VFXSLOT_PAGEAREA, page, pageShown);
    // 7. The preset row.
    SetSlot(w, VFXSLOT_PRESETLABEL, RECT{}, false);
    SetSlot(w, VFXSLOT_PRESETS, RECT{}, false);
    SetSlot(w, VFXSLOT_PRESETBAR, RECT{}, false);
    if (pageShown && attached && w->currentFx && w->presetsShown && w->presets) {
        RECT bar = {page.right - 60, page.top + 6, page.right - 6, page.top + m.row + 6};
        SetSlot(w, VFXSLOT_PRESETBAR, bar, ClipSlot(&bar, client, inner, 1, m.row));
        SIZE text = {};
        if (HDC dc = GetDC(w->view)) {
            HGDIOBJ old = SelectObject(dc, NkGetUIFont(100));
            GetTextExtentPoint32W(dc, L"Preset:", 7, &text);
            SelectObject(dc, old);
            ReleaseDC(w->view, dc);
        }
        RECT combo;
        GetWindowRect(w->presets, &combo);
        const int comboH = combo.bottom - combo.top;
        // Centres the label's text on the taller combo box: text 13 high beside a box 21 high
        // starts 4 pixels below the gap.
        const int d = m.gap + ((text.cy > comboH ? text.cy : comboH) - text.cy) / 2;
        RECT label = {page.left + 6, page.top + d, page.left + 6 + text.cx, page.top + d + text.cy};
        SetSlot(w, VFXSLOT_PRESETLABEL, label, ClipSlot(&label, client, inner, 8, 8));
        RECT box = {page.left + text.cx + 12, page.top + m.gap, w->slots[VFXSLOT_PRESETBAR].rect.left - 6,
                    page.top + m.row - 1};
        // Without the preset bar the box runs on to the page's edge; the bar's clipped rectangle
        // cannot serve as its limit then.
        if (!Visible(w, VFXSLOT_PRESETBAR))
            box.right = page.right - 6;
        SetSlot(w, VFXSLOT_PRESETS, box, ClipSlot(&box, client, inner, 8, 8));
    }
    // 8. The page site.
    r = RECT{page.left + 6, page.top + 2 * m.gap + m.row, page.right - 6, page.bottom - m.gap};
    const bool site = pageShown && attached && !(w->flags & VFXWF_NOPAGE);
    // When site is false the clipping is skipped and the slot stores the unclipped rectangle,
    // hidden.
    SetSlot(w, VFXSLOT_SITE, r, site && ClipSlot(&r, client, inner, 32, 32));
    // 9. The strip.
    if (strip) {
        const int left = docked ? outer.left : 0, right = docked ? outer.right : width;
        const int bottom = outer.bottom;
        // The strip reaches one gap below the outer rectangle, where the view's edge cuts it off.
        // With view height 530, gap 6 and strip height 225 it runs from 312 to 537, so visibility
        // is judged by the part inside the client area.
        int top = bottom + m.gap - stripH;
        const int fullBottom = top + stripH > bottom ? top + stripH : bottom;
        r = RECT{left, top, right, fullBottom};
        RECT vis;
        IntersectRect(&vis, &r, &client);
        SetSlot(w, VFXSLOT_STRIP, r, vis.right - vis.left >= 16 && vis.bottom - vis.top >= 16);
    } else {
        SetSlot(w, VFXSLOT_STRIP, RECT{}, false);
    }
    // 10. Everything that owns a window moves at once.
    w->slots[VFXSLOT_TABS].hwnd = w->tabs;
    w->slots[VFXSLOT_TOOLBAR].hwnd = w->toolbar;
    w->slots[VFXSLOT_SITE].hwnd = w->page;
    w->slots[VFXSLOT_STRIP].hwnd = w->strip ? w->strip->view.hwnd : nullptr;
    w->slots[VFXSLOT_PRESETS].hwnd = w->presets;
    w->slots[VFXSLOT_PRESETBAR].hwnd = w->presetBar;
    int windows = 0;
    // Slots marked as painted have no window to move; VfxLayout_Paint draws into their rectangles
    // instead.
    for (const tVFXSLOT& s : w->slots)
        windows += s.hwnd && !(s.flags & VFXSLOTF_PAINTED);
    HDWP batch = BeginDeferWindowPos(windows);
    // Each window is placed behind the one before it, so the order of the slots becomes the
    // stacking order, which is also the order in which dialog keys walk through the controls.
    HWND after = HWND_TOP;
    for (tVFXSLOT& s : w->slots) {
        if (!s.hwnd || (s.flags & VFXSLOTF_PAINTED))
            continue;
        const bool v = (s.flags & VFXSLOTF_VISIBLE) != 0;
        const UINT how = SWP_NOACTIVATE | (v ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
        // The batch handle can change with every call, so the returned one has to be carried on.
        // Without a batch the windows are moved one at a time.
        if (batch)
            batch = DeferWindowPos(batch, s.hwnd, after, s.rect.left, s.rect.top, s.rect.right - s.rect.left,
                                   s.rect.bottom - s.rect.top, how);
        else
            SetWindowPos(s.hwnd, after, s.rect.left, s.rect.top, s.rect.right - s.rect.left, s.rect.bottom - s.rect.top,
                         how);
        after = s.hwnd;
    }
    if (batch)
        EndDeferWindowPos(batch);
    if (w->page) {
        RECT pr;
        GetClientRect(w->page, &pr);
        // What the site has beyond the page's own size, negative when the page does not fit.
        // VfxLayout_FitToPage uses these values, so they are taken after the windows have moved.
        w->siteExtraW = pr.right - w->pageWidth;
        w->siteExtraH = pr.bottom - w->pageHeight;
    }
}

// The grip covers the space between page and strip and the strip's first rows: for a strip
// starting at 312 it takes y from 306 to 313. Only the height counts; the horizontal position is
// ignored.
bool VfxLayout_InSplitter(tVIDEOFXWND* w, int, int y)
{
    if (!Visible(w, VFXSLOT_STRIP))
        return false;
    const int top = w->slots[VFXSLOT_STRIP].rect.top;
    return y >= top - 6 && y <= top + 1;
}

void VfxLayout_DragSplitter(tVIDEOFXWND* w, int y)
{
    RECT client;
    GetClientRect(w->view, &client);
    // Turns the mouse position into the stored fraction, so VfxLayout_Run can derive the height
    // again: in a view 530 high, y = 300 gives 225 / 450 = 0.5. The result is held between 0 and
    // 1, which limits the strip to 450 pixels.
    const float f = static_cast<float>(client.bottom - y - 5) / kStripBase;
    const long before = lroundf(g_Prefs.pref10355 * kStripBase);
    g_Prefs.pref10355 = f < 0 ? 0 : (f > 1 ? 1 : f);
    // Comparing whole pixels avoids a new layout and repaint for mouse moves that change nothing,
    // such as dragging on past a limit. A real change also opens a collapsed strip, which would
    // otherwise stay at its least height and ignore the drag.
    if (lroundf(g_Prefs.pref10355 * kStripBase) != before) {
        s_Collapsed = false;
        VfxLayout_Run(w);
        RedrawWindow(w->view, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
}

// The stored fraction is left alone, so opening the strip again brings back its former height.
void VfxLayout_ToggleCollapsed(tVIDEOFXWND* w)
{
    s_Collapsed = !s_Collapsed;
    VfxLayout_Run(w);
    InvalidateRect(w->view, nullptr, TRUE);
}

void VfxLayout_FitToPage(tVIDEOFXWND* w)
{
    // A docked window gets its size from its surroundings and is not resized here.
    if (!w || !w->hwnd || VfxLayout_IsDockedInArea(w))
        return;
    RECT client;
    GetClientRect(w->hwnd, &client);
    int cw, ch;
    if (w->currentFx && !(w->flags & VFXWF_NOPAGE) && w->pageWidth > 0) {
        // Taking off the surplus gives the client size at which the site just holds the page. With
        // a client width of 500, a site of 478 and a page of 400 the surplus is 78 and the new
        // width 422. The limits then keep the client between the page's own size and 100 more in
        // width or 500 more in height.
        cw = client.right - w->siteExtraW;
        ch = client.bottom - w->siteExtraH;
        cw = cw < w->pageWidth ? w->pageWidth : (cw > w->pageWidth + 100 ? w->pageWidth + 100 : cw);
        ch = ch < w->pageHeight ? w->pageHeight : (ch > w->pageHeight + 500 ? w->pageHeight + 500 : ch);
    } else {
        // Default size without a page, in proportion 3 to 2: a text height of 13 and a small
        // caption of 17 give 342 high and 513 wide.
        const int h25 = 25 * Metrics().h + GetSystemMetrics(SM_CYSMCAPTION);
        cw = h25 * 3 / 2;
        ch = h25;
    }
    RECT outer;
    GetWindowRect(w->hwnd, &outer);
    // The difference between window and client size is the frame, which has to be kept on top of
    // the wanted client size.
    SetWindowPos(w->hwnd, nullptr, 0, 0, outer.right - outer.left + cw - client.right,
                 outer.bottom - outer.top + ch - client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void VfxLayout_Paint(tVIDEOFXWND* w, HDC target, const RECT* clip)
{
    RECT client;
    GetClientRect(w->view, &client);
    HDC dc = CreateCompatibleDC(target);
    // Drawing goes to a bitmap first to avoid flicker; it is at least 1 by 1, as the view may be
    // empty. If the DC or the bitmap cannot be made, everything is drawn straight to the target.
    HBITMAP bitmap = dc ? CreateCompatibleBitmap(target, client.right > 0 ? client.right : 1,
                                                 client.bottom > 0 ? client.bottom : 1)
                        : nullptr;
    HGDIOBJ oldBitmap = nullptr;
    if (bitmap) {
        oldBitmap = SelectObject(dc, bitmap);
    } else {
        if (dc)
            DeleteDC(dc);
        dc = target;
    }
    // 1. Background, the page area's frame and the line over the page site.
    Skin_DrawBitmap(dc, clip ? clip : &client, nullptr, &g_Skin.background);
    if (Visible(w, VFXSLOT_PAGEAREA)) {
        RECT page = w->slots[VFXSLOT_PAGEAREA].rect;
        DrawEdge(dc, &page, EDGE_ETCHED, BF_RECT | BF_MIDDLE);
        if (Visible(w, VFXSLOT_SITE)) {
            RECT line = {page.left + 7, w->slots[VFXSLOT_SITE].rect.top - 4, page.right - 7,
                         w->slots[VFXSLOT_SITE].rect.top - 2};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
        }
    }
    const bool attached = !(w->flags & VFXWF_DETACHED);
    // 2. The title row.
    if (Visible(w, VFXSLOT_TITLE)) {
        const RECT& t = w->slots[VFXSLOT_TITLE].rect;
        RECT band = {t.left + 1, t.top - 1, t.right, t.bottom - 3};
        // These two colours are what TitleBrush's pattern is painted with. The text colour is set
        // anew before the title is written.
        SetTextColor(dc, GetSysColor(COLOR_BTNFACE));
        SetBkColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        FillRect(dc, &band, TitleBrush());
        if (attached && w->kindTitle[0]) {
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            HRGN region = CreateRectRgnIndirect(&t);
            SelectClipRgn(dc, region);
            wchar_t text[270];
            _snwprintf(text, 270, w->targetName[0] ? L"%ls: " : L"%ls", w->kindTitle);
            // _snwprintf writes no terminator when the text fills the buffer, so the last place is
            // always closed by hand.
            text[269] = 0;
            HGDIOBJ oldFont = SelectObject(dc, NkGetUIFont(104));
            SIZE extent = {};
            // Measured while font 104 is still selected, so the target's name, drawn in font 100,
            // starts exactly where the title ends.
            GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &extent);
            RECT tr = {t.left + 5, t.top, t.right, t.bottom};
            DrawTextW(dc, text, -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            SelectObject(dc, NkGetUIFont(100));
            tr.left += extent.cx;
            DrawTextW(dc, w->targetName, -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
            SelectObject(dc, oldFont);
            // The clipping must go before the other parts are painted, or they would be cut to the
            // title row. The DC works on a copy of the region, so the region itself is simply
            // deleted.
            SelectClipRgn(dc, nullptr);
            DeleteObject(region);
        }
    }
    // 3. The page area's own text.
    if (attached && w->currentFx && (w->flags & VFXWF_NOPAGE) && Visible(w, VFXSLOT_PAGEAREA)) {
        RECT page = w->slots[VFXSLOT_PAGEAREA].rect;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        HGDIOBJ oldFont = SelectObject(dc, NkGetUIFont(100));
        DrawTextW(dc, L"(No adjustable parameters)", -1, &page, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
        SelectObject(dc, oldFont);
    }
    if (attached && w->currentFx && !(w->flags & VFXWF_NOPAGE) && Visible(w, VFXSLOT_PRESETLABEL)) {
        RECT label = w->slots[VFXSLOT_PRESETLABEL].rect;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        HGDIOBJ oldFont = SelectObject(dc, NkGetUIFont(100));
        DrawTextW(dc, L"Preset:", -1, &label, DT_SINGLELINE | DT_LEFT | DT_TOP | DT_NOPREFIX);
        SelectObject(dc, oldFont);
    }
    // 4. The track number badge.
    if (Visible(w, VFXSLOT_BADGE)) {
        if (tTRACK* track = BadgeTrack(w)) {
            RECT b = w->slots[VFXSLOT_BADGE].rect;
            InflateRect(&b, -2, -3);
            static const COLORREF kColours[] = {RGB(90, 110, 160), RGB(150, 80, 80), RGB(80, 140, 80), RGB(150, 120, 60),
                                                RGB(110, 80, 150), RGB(60, 130, 140), RGB(140, 90, 120), RGB(110, 110, 110)};
            // The unsigned cast keeps the index within the table for negative colours too: -1
            // becomes 4294967295, and modulo 8 gives 7.
            HBRUSH fill = CreateSolidBrush(kColours[static_cast<uint32_t>(track->nColorIndex) % 8]);
            HGDIOBJ oldBrush = SelectObject(dc, fill);
            HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
            RoundRect(dc, b.left, b.top, b.right, b.bottom, 6, 6);
            SelectObject(dc, oldPen);
            SelectObject(dc, oldBrush);
            DeleteObject(fill);
            wchar_t number[16];
            _snwprintf(number, 16, L"%d", TrackNumber(w, track));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(255, 255, 255));
            HGDIOBJ oldFont = SelectObject(dc, NkGetUIFont(104));
            DrawTextW(dc, number, -1, &b, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
            SelectObject(dc, oldFont);
        }
    }
    if (dc != target) {
        const RECT& c = clip ? *clip : client;
        // Only the clip area is copied, because the background was drawn only there; the rest of
        // the bitmap is not complete.
        BitBlt(target, c.left, c.top, c.right - c.left, c.bottom - c.top, dc, c.left, c.top, SRCCOPY);
        // The bitmap must be out of the DC before it can be deleted.
        SelectObject(dc, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
}

HWND VfxLayout_CreateToolbar(tVIDEOFXWND* w, int id, const int* buttons, int count)
{
    // The CCS styles stop the toolbar from sizing and placing itself along the top of its parent,
    // which would undo the slot's rectangle. The size of 10 by 10 lasts only until VfxLayout_Run
    // places it.
    HWND tb = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NORESIZE |
                                  CCS_NODIVIDER | CCS_NOPARENTALIGN,
                              0, 0, 10, 10, w->view, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    if (!tb)
        return nullptr;
    // The control needs the structure size before any button is added.
    SendMessageW(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    HIMAGELIST images = MakeImages(buttons, count);
    SendMessageW(tb, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    SendMessageW(tb, TB_SETBUTTONSIZE, 0, MAKELPARAM(kToolbarButton, kToolbarButton - 1));
    for (int i = 0; i < count; ++i) {
        TBBUTTON b = {};
        // MakeImages adds its pictures in the order of buttons, so the button's position is its
        // image index.
        b.iBitmap = i;
        b.idCommand = buttons[i];
        b.fsState = TBSTATE_ENABLED;
        // The bypass button stays pressed until clicked again; the others spring back.
        b.fsStyle = static_cast<BYTE>(buttons[i] == IDC_VFX_BYPASS ? BTNS_CHECK : BTNS_BUTTON);
        b.iString = -1;
        SendMessageW(tb, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&b));
    }
    return tb;
}

void VfxLayout_ShowButton(HWND toolbar, int id, bool shown, bool enabled)
{
    if (!toolbar)
        return;
    // The message takes TRUE for hiding, hence the reversed value. A hidden button also changes
    // the width VfxLayout_Run asks for, so a new layout has to follow.
    SendMessageW(toolbar, TB_HIDEBUTTON, id, MAKELPARAM(shown ? FALSE : TRUE, 0));
    SendMessageW(toolbar, TB_ENABLEBUTTON, id, MAKELPARAM(enabled ? TRUE : FALSE, 0));
}

// Image 0 is the switch turned on and image 1 the switch turned off. The caller owns the list.
HIMAGELIST VfxLayout_CreateSwitchImages()
{
    static const int kSwitches[] = {kSwitchOn, kSwitchOff};
    return MakeImages(kSwitches, 2);
}

int VfxLayout_HelpContext(tVIDEOFXWND* w, HWND control, POINT screen)
{
    if (!control)
        return 0;
    int id = GetDlgCtrlID(control);
    // Over a toolbar the topic is that of the button under the mouse, not of the bar. The hit test
    // returns a negative value between buttons or on a separator; the bar's own id is kept then.
    if (control == w->toolbar || (w->presetBar && control == w->presetBar)) {
        POINT pt = screen;
        ScreenToClient(control, &pt);
        const int index = static_cast<int>(SendMessageW(control, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&pt)));
        TBBUTTON b = {};
        if (index >= 0 && SendMessageW(control, TB_GETBUTTON, index, reinterpret_cast<LPARAM>(&b)))
            id = b.idCommand;
    }
    return TopicOf(id);
}
