// Video rows with their layers apart: the marks of layer A, the band and layer B along the row,
// the etched edges between them, the transition items in the band (and the cut marks where one
// event follows another), and the mask over an event running hidden under another.
#include "timeline/displaylist.h"

#include <wchar.h>

#include "include/event.h"
#include "include/prefs.h"
#include "include/segment.h"
#include "include/track.h"
#include "model/track.h"
#include "model/video_fx.h"
#include "nkkernel.h"
#include "nkui.h"
#include "nkvideofx.h"
#include "timeline/trackview.h"

namespace {

int ClampX(int64_t x)
{
    return x < -0x4000 ? -0x4000 : x > 0x3fff ? 0x3fff : (int)x;
}

// The mark of a part in its 32-pixel cell: "A", "B" or two crossing strokes for the band, drawn
// small in the middle so that a low part still shows it whole.
void DrawPartMark(HDC dc, int part, int x, int y, COLORREF colour)
{
    if (part == 2) {
        HPEN pen = CreatePen(PS_SOLID, 1, colour);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, x + 11, y + 11, nullptr);
        LineTo(dc, x + 21, y + 21);
        MoveToEx(dc, x + 20, y + 11, nullptr);
        LineTo(dc, x + 10, y + 21);
        SelectObject(dc, old);
        DeleteObject(pen);
        return;
    }
    const wchar_t* text = part == 0 ? L"A" : L"B";
    SIZE size = {};
    GetTextExtentPoint32W(dc, text, 1, &size);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    TextOutW(dc, x + 16 - size.cx / 2, y + 16 - size.cy / 2, text, 1);
}

// Half of the smallest power of two at least 2 and not below the span: the marks stay a few
// hundred pixels apart at every zoom.
int64_t MarkStep(int64_t span)
{
    int64_t p = 2;
    while (p < span && p < ((int64_t)1 << 62))
        p <<= 1;
    return p / 2;
}

bool CutMark(const tTVDISPLAYITEM* item)
{
    return item->rect.right == item->rect.left;
}

void DrawTransitionName(HDC dc, const RECT* clip, const tTVDISPLAYITEM* item, const tTVDISPLAYLIST* list,
                        const tNKLIST* chain, bool selected, int64_t rangeEnd);

} // namespace

void TrackView_DrawLayerMarks(tTRACKVIEW*, HDC dc, const RECT* clip, const tTVDISPLAYITEM* item,
                              const tTVDISPLAYLIST* list)
{
    const tTRACK* track = static_cast<const tTRACK*>(item->object);
    if (!track || track->nType != TRACKTYPE_VIDEO || !(item->flags & (TVDI_LAYERS | TVDI_LANE1KEYS)))
        return;
    const bool layers = (item->flags & TVDI_LAYERS) != 0;
    const int rowHeight = item->rect.bottom + 1 - item->rect.top;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, clip->left, clip->top, clip->right, clip->bottom);
    const COLORREF mark = GetSysColor(COLOR_BTNSHADOW);
    int lanesTop = 0, lanes = 0;
    Track_GetRowPartExtent(track, rowHeight, 3, &lanesTop, &lanes);
    for (int part = 0; part < 3; ++part) {
        int offset = 0, height = 0;
        Track_GetRowPartExtent(track, rowHeight, part, &offset, &height);
        const int top = item->rect.top + offset;
        if (layers && height > 14 && list->span > 0) {
            const int64_t step = MarkStep(list->span);
            const int64_t end = DisplayList_XToTime(list, clip->right);
            int64_t t = list->leftTime - (((list->leftTime % step) + step) % step);
            for (int guard = 0; t < end && guard < 64; t += step, ++guard)
                DrawPartMark(dc, part, ClampX(DisplayList_TimeToX(list, t)), top + height / 2 - 15, mark);
        }
        const bool edge = part == 1 ? (item->flags & TVDI_LANE1KEYS) != 0 : layers;
        if (!edge)
            continue;
        RECT r = {clip->left > item->rect.left ? clip->left : item->rect.left, top,
                  clip->right < item->rect.right ? clip->right : item->rect.right, top + height + 1};
        if (part == 1)
            r.bottom = item->rect.top + lanesTop + 1;
        if (r.right > r.left && r.bottom > r.top)
            DrawEdge(dc, &r, EDGE_ETCHED, BF_BOTTOM);
    }
    RestoreDC(dc, saved);
    GdiFlush();
}

void TrackView_MaskItemPattern(HDC dc, const RECT* rect)
{
    if (rect->right <= rect->left || rect->bottom <= rect->top)
        return;
    HGDIOBJ old = SelectObject(dc, NkGetUIBrush(10016));
    const COLORREF back = SetBkColor(dc, RGB(0, 0, 0)), text = SetTextColor(dc, RGB(255, 255, 255));
    // Destination AND NOT pattern: the pattern's light pixels go black, the rest stays.
    PatBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, 0x000A0329);
    SetBkColor(dc, back);
    SetTextColor(dc, text);
    SelectObject(dc, old);
    GdiFlush();
}

void TrackView_DrawTransitionItem(HDC dc, const RECT* clip, tTVDISPLAYITEM* item, tTVDISPLAYLIST* list)
{
    const tSEGMENT* s = item->segment;
    const tEVENT* a = s ? s->pA : nullptr;
    if (!a)
        return;
    // Segments lie one after another in their list; a transition's is never the last.
    int64_t rangeEnd = (s + 1)->nStart;
    if (s->pB && s->pB->nStart + s->pB->nLength < rangeEnd)
        rangeEnd = s->pB->nStart + s->pB->nLength;
    const RECT& r = item->rect;
    const bool cut = CutMark(item);
    GdiFlush();   // the pixels below may be written directly

    // Layer-switch arrows beside the item where the picture moves from one layer to the other.
    bool arrows = false;
    if (item->flags & TVDI_LAYERS) {
        const bool differ = ((s->dwLayer >> 2) & 1) != ((s->dwLayer >> 3) & 1);
        if (cut)
            arrows = differ && (s - 1)->pA && (((s - 1)->dwLayer ^ s->dwLayer) & 0x4);
        else
            arrows = differ && s->pB;
    }
    if (arrows) {
        const COLORREF outline = g_Prefs.eventOutlineColor == 0xffffffffu ? GetSysColor(COLOR_BTNSHADOW)
                                                                        : NkGetUIColorAbsolute(g_Prefs.eventOutlineColor);
        const bool down = ((s->dwLayer >> 1) & 1) != ((s->dwLayer >> 3) & 1);
        for (int i = 0; i < 4; ++i) {
            const int h = 4 - i;
            const int top = down ? r.top + 1 + i : r.bottom - 5;
            for (int x : {(int)r.left - 1 - i, (int)r.right + i})
                if (x >= clip->left && x < clip->right)
                    TrackArea_Fill(dc, x, top, x + 1, top + h, outline);
        }
    }
    if (cut || r.bottom <= r.top)
        return;

    const bool selected = (a->dwFlags & EVF_SELECTED) != 0;
    const bool muted = (a->dwFlags & EVF_MUTE) || (a->pTrack && (a->pTrack->dwFlags & TRKF_EFFECTIVEMUTE));
    COLORREF fill = selected ? TrackArea_Palette(item->colorIndex) : RGB(255, 255, 255);
    if (muted)
        fill = Color_Shade(fill);
    TrackArea_Fill(dc, r.left, r.top, r.right, r.bottom, fill);

    const tNKLIST* chain = static_cast<const tNKLIST*>(item->object);
    DrawTransitionName(dc, clip, item, list, chain, selected, rangeEnd);

    // The properties buttons of the first event's transitions that lie on this item.
    const tTVEVENTDISPLAY* d = Event_GetViewDisplay(const_cast<tEVENT*>(a));
    HFONT font = nullptr;
    int saved = 0;
    for (int side = 0; d && side < 2; ++side) {
        const POINT c = d->transitionButtons[side];
        if (!(d->flags & (side ? TVED_OUTBUTTON : TVED_INBUTTON)) || c.x < r.left || c.x > r.right)
            continue;
        if (!font && !(font = TrackView_CreateButtonFont()))
            break;
        if (!saved) {
            saved = SaveDC(dc);
            IntersectClipRect(dc, clip->left, clip->top, clip->right, clip->bottom);
        }
        TrackView_DrawButtonFace(dc, font, c, (d->flags & (side ? TVED_OUTPRESSED : TVED_INPRESSED)) != 0, muted,
                                 chain && chain->nCount > 0);
    }
    if (saved)
        RestoreDC(dc, saved);
    if (font) {
        DeleteObject(font);
        GdiFlush();
    }
}

int TrackView_DrawTransitionRoutine(HDC dc, const RECT* clip, tTVDISPLAYITEM* item, tTVDISPLAYLIST* list)
{
    if (item->rect.bottom > item->rect.top)
        TrackView_DrawTransitionItem(dc, clip, item, list);
    return 1;
}

namespace {

// The first plug-in of the transition's chain names it.
void DrawTransitionName(HDC dc, const RECT* clip, const tTVDISPLAYITEM* item, const tTVDISPLAYLIST* list,
                        const tNKLIST* chain, bool selected, int64_t rangeEnd)
{
    const tSEGMENT* s = item->segment;
    const RECT& r = item->rect;
    const tNKVIDEOFILTERCACHE* first = chain && chain->nCount > 0 ? NkVideoPlugin_GetCache(chain, 0) : nullptr;
    wchar_t name[260];
    if (!first || PlugInTree_GetVideoPlugInName(name, first, 260) <= 0)
        return;
    GdiFlush();
    HGDIOBJ oldFont = SelectObject(dc, NkGetUIFont(110));
    SIZE size = {};
    const int length = (int)wcslen(name);
    GetTextExtentPoint32W(dc, name, length, &size);
    const int startX = ClampX(DisplayList_TimeToX(list, s->nStart));
    const int endX = ClampX(DisplayList_TimeToX(list, rangeEnd));
    int x = (startX + endX - size.cx - 20) / 2;
    if (x < startX + 2)
        x = startX + 2;
    const int bottom = (r.top + r.bottom) / 2 + size.cy / 2 + 1;
    RECT box;
    if (IntersectRect(&box, &r, clip)) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, selected ? RGB(255, 255, 255) : GetSysColor(COLOR_BTNTEXT));
        ExtTextOutW(dc, x, bottom - size.cy, ETO_CLIPPED, &box, name, (UINT)length, nullptr);
        SetBkMode(dc, OPAQUE);
    }
    SelectObject(dc, oldFont);
    GdiFlush();
}

} // namespace
