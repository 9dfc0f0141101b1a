// The buttons on video events: 20 x 20 push buttons at the places the display list gave them, the
// effects button's face showing whether the event already has effects, the pan/crop button's
// whether the event's picture is panned or cropped; events of generated media add their
// generator's button.
#include "timeline/displaylist.h"

#include "editing/tools.h"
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

namespace {

// An event with effects shows a lit face, one without a plain one; the held one the hot colour.
COLORREF ButtonInk(bool greyed, bool filled, bool hot)
{
    if (greyed)
        return GetSysColor(COLOR_GRAYTEXT);
    if (filled)
        return RGB(0, 112, 0);
    return GetSysColor(hot ? COLOR_HOTLIGHT : COLOR_BTNTEXT);
}

} // namespace

bool TrackView_IsEventButtonHot(const tTRACKVIEW* view, const tEVENT* event, uint32_t part)
{
    return view && event && view->mouseMode == TAM_BUTTON && view->heldButtonEvent == event
           && view->heldButtonPart == part;
}

void TrackView_DrawButtonFace(HDC dc, HFONT font, POINT centre, bool pressed, bool greyed, bool filled,
                              const wchar_t* label, bool hot)
{
    RECT r = {centre.x - 10, centre.y - 10, centre.x + 10, centre.y + 10};
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    RECT text = r;
    if (pressed)
        OffsetRect(&text, 1, 1);
    const COLORREF ink = ButtonInk(greyed, filled, hot);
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

namespace {

// The faces a pass draws, each drawn once into a bitmap like the target and copied to every button
// that shows it: the face depends on its states only, and drawing one (edges, centred text)
// costs many times a copy. Kept for one pass, so colours and fonts are always the current ones.
class CButtonFaces {
public:
    explicit CButtonFaces(HDC target) : m_target(target) {}
    ~CButtonFaces()
    {
        if (m_dc) {
            SelectObject(m_dc, m_old);
            DeleteDC(m_dc);
        }
        for (HBITMAP b : m_faces)
            if (b)
                DeleteObject(b);
        if (m_font)
            DeleteObject(m_font);
    }

    // Button 0 effects, 1 pan/crop, 2 generator; false when nothing can be drawn (no font).
    bool Draw(POINT centre, bool pressed, bool greyed, bool filled, bool hot, int button)
    {
        if (!m_font && !(m_font = TrackView_CreateButtonFont()))
            return false;
        static const wchar_t* const kLabels[3] = {L"fx", L"pc", L"G"};
        const wchar_t* label = kLabels[button];
        const int key = (pressed ? 1 : 0) | (greyed ? 2 : 0) | (filled ? 4 : 0) | (hot ? 8 : 0) | (button << 4);
        HBITMAP& face = m_faces[key];
        if (!face && !m_failed) {
            if (!m_dc && (m_dc = CreateCompatibleDC(m_target)) != nullptr)
                m_old = GetCurrentObject(m_dc, OBJ_BITMAP);
            face = m_dc ? CreateCompatibleBitmap(m_target, kSide, kSide) : nullptr;
            if (face) {
                SelectObject(m_dc, face);
                TrackView_DrawButtonFace(m_dc, m_font, POINT{kSide / 2, kSide / 2}, pressed, greyed, filled, label,
                                         hot);
            } else {
                m_failed = true;
            }
        }
        if (!face) {
            TrackView_DrawButtonFace(m_target, m_font, centre, pressed, greyed, filled, label, hot);
            return true;
        }
        SelectObject(m_dc, face);
        BitBlt(m_target, centre.x - kSide / 2, centre.y - kSide / 2, kSide, kSide, m_dc, 0, 0, SRCCOPY);
        // The target is left as drawing the face there would leave it.
        SetTextColor(m_target, ButtonInk(greyed, filled, hot));
        SetBkMode(m_target, TRANSPARENT);
        return true;
    }

private:
    static const int kSide = 20;
    HDC m_target;
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
    HFONT m_font = nullptr;
    HBITMAP m_faces[48] = {};
    bool m_failed = false;
};

} // namespace

void TrackView_DrawEventButtons(tTRACKVIEW* view, HDC dc, const RECT*, tTVDISPLAYLIST* list)
{
    CButtonFaces faces(dc);
    for (int i = 0; i < list->count; ++i) {
        const tTVDISPLAYITEM& it = list->items[i];
        if ((it.flags & (TVDI_TRACK | TVDI_TRANSITION)) || !it.object || !it.display)
            continue;
        tTVEVENTDISPLAY* d = it.display;
        const tEVENT* e = static_cast<const tEVENT*>(it.object);
        if (e->nType != TRACKTYPE_VIDEO)
            continue;
        const bool muted = (it.flags & TVDI_MUTED) != 0;
        static const uint32_t kPlaced[3] = {TVED_FXBUTTON, TVED_PANBUTTON, TVED_GENBUTTON};
        static const uint32_t kPressed[3] = {TVED_FXPRESSED, TVED_PANPRESSED, TVED_GENPRESSED};
        static const uint32_t kHot[3] = {TVED_FXHOT, TVED_PANHOT, TVED_GENHOT};
        static const uint32_t kParts[3] = {HIT_FXBUTTON, HIT_PANBUTTON, HIT_GENBUTTON};
        for (int b = 0; b < 3; ++b) {
            if (!(d->flags & kPlaced[b]))
                continue;
            const POINT c = d->buttons[b];
            if (c.x < it.rect.left || c.x >= it.rect.right || c.y < it.rect.top || c.y >= it.rect.bottom)
                continue;
            const bool pressed = (d->flags & kPressed[b]) != 0;
            const bool hot = TrackView_IsEventButtonHot(view, e, kParts[b]);
            bool filled = false;
            if (b == 0) {
                const tNKLIST* chain = e->props.pVideo ? e->props.pVideo->pFxChain : nullptr;
                filled = chain && chain->nCount > 0;
            } else if (b == 1) {
                // The pan/crop face shows lit while held, as for a panned or cropped picture.
                const tPANCROP* r = e->props.pVideo ? static_cast<const tPANCROP*>(e->props.pVideo->pPanCrop) : nullptr;
                filled = hot || (r && PanCrop_IsModified(r));
            }
            if (!faces.Draw(c, pressed, muted, filled, hot, b))
                return;
            d->flags = hot ? d->flags | kHot[b] : d->flags & ~kHot[b];
        }
    }
    GdiFlush();
}
