// The buttons on video events: 20 x 20 push buttons at the places the display list gave them, the
// effects button's face showing whether the event already has effects, the pan/crop button's
// whether the event's picture is panned or cropped.
#include "timeline/displaylist.h"

#include "include/event.h"
#include "model/pancrop.h"
#include "include/track.h"
#include "nklist.h"
#include "timeline/trackview.h"

HFONT TrackView_CreateButtonFont()
{
    return CreateFontW(-12, 0, 0, 0, FW_BOLD, TRUE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_ROMAN, L"Times New Roman");
}

void TrackView_DrawButtonFace(HDC dc, HFONT font, POINT centre, bool pressed, bool greyed, bool filled,
                              const wchar_t* label)
{
    RECT r = {centre.x - 10, centre.y - 10, centre.x + 10, centre.y + 10};
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    RECT text = r;
    if (pressed)
        OffsetRect(&text, 1, 1);
    // An event with effects shows a lit face, one without a plain one.
    const COLORREF ink = greyed ? GetSysColor(COLOR_GRAYTEXT) : filled ? RGB(0, 112, 0) : GetSysColor(COLOR_BTNTEXT);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, ink);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, label, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    if (filled && !greyed) {
        // A small mark in the corner tells a chain with effects apart at a glance.
        RECT dot = {r.right - 5, r.top + 2, r.right - 2, r.top + 5};
        HBRUSH b = CreateSolidBrush(RGB(0, 160, 0));
        FillRect(dc, &dot, b);
        DeleteObject(b);
    }
}

void TrackView_DrawEventButtons(tTRACKVIEW*, HDC dc, const RECT*, tTVDISPLAYLIST* list)
{
    HFONT font = nullptr;
    for (int i = 0; i < list->count; ++i) {
        const tTVDISPLAYITEM& it = list->items[i];
        if ((it.flags & (TVDI_TRACK | TVDI_TRANSITION)) || !it.object || !it.display)
            continue;
        const tTVEVENTDISPLAY* d = it.display;
        const tEVENT* e = static_cast<const tEVENT*>(it.object);
        if (e->nType != TRACKTYPE_VIDEO)
            continue;
        const bool muted = (it.flags & TVDI_MUTED) != 0;
        for (int b = 0; b < 2; ++b) {
            if (!(d->flags & (b ? TVED_PANBUTTON : TVED_FXBUTTON)))
                continue;
            const POINT c = d->buttons[b];
            if (c.x < it.rect.left || c.x >= it.rect.right || c.y < it.rect.top || c.y >= it.rect.bottom)
                continue;
            if (!font) {
                font = TrackView_CreateButtonFont();
                if (!font)
                    return;
            }
            if (b == 0) {
                const tNKLIST* chain = e->props.pVideo ? e->props.pVideo->pFxChain : nullptr;
                TrackView_DrawButtonFace(dc, font, c, (d->flags & TVED_FXPRESSED) != 0, muted, chain && chain->nCount > 0);
            } else {
                const tPANCROP* r = e->props.pVideo ? static_cast<const tPANCROP*>(e->props.pVideo->pPanCrop) : nullptr;
                TrackView_DrawButtonFace(dc, font, c, (d->flags & TVED_PANPRESSED) != 0, muted, r && PanCrop_IsModified(r),
                                         L"pc");
            }
        }
    }
    if (font) {
        DeleteObject(font);
        GdiFlush();
    }
}
