// Painting a track header: its face, swatch, number and name, and every control the layout gave
// a rectangle.
#include "tracks/header_paint.h"

#include <stdio.h>
#include <wchar.h>

#include <algorithm>
#include <unordered_map>

#include "framework/skin.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/param_set.h"
#include "model/track.h"
#include "model/track_fx.h"
#include "model/track_switches.h"
#include "nkkernel.h"
#include "timeline/displaylist.h"
#include "timeline/trackview.h"
#include "model/track_motion.h"
#include "tracks/composite_modes.h"
#include "tracks/fx_button.h"
#include "tracks/header_layout.h"
#include "tracks/header_pictures.h"
#include "tracks/header_faders.h"
#include "tracks/header_sliders.h"
#include "tracks/record_arm.h"
#include "tracks/record_input.h"
#include "tracks/surround_pan.h"

namespace {

// The lit faces of the header's switches.
const COLORREF kMuteLit = RGB(255, 200, 0);
const COLORREF kSoloLit = RGB(80, 220, 80);
const COLORREF kArmLit = RGB(230, 40, 40);
const COLORREF kKeysLit = RGB(160, 190, 255);
const COLORREF kPhaseLit = RGB(200, 160, 255);
const COLORREF kMonitorOn = RGB(255, 150, 50);
const COLORREF kMonitorAuto = RGB(255, 210, 150);
const COLORREF kFxLit = RGB(120, 200, 255);
const COLORREF kModeLit = RGB(190, 210, 240);

void FillSolid(HDC dc, const RECT& r, COLORREF color)
{
    SetBkColor(dc, color);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

bool Empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// A button's face and its centred letter in one text call (the face is the call's opaque
// background), then its edge; a header shows a dozen, each drawn once for each look and copied
// after. A button held down (or switched on) is drawn sunk.
struct tBUTTONLOOK {
    const wchar_t* text;
    bool on, held, enabled;
    COLORREF lit;
};

void DrawButtonFace(HDC dc, const RECT& r, const void* context)
{
    const auto& b = *static_cast<const tBUTTONLOOK*>(context);
    const int n = (int)wcslen(b.text);
    const SIZE size = HeaderText_Extent(dc, b.text, n);
    SetBkColor(dc, b.on ? b.lit : GetSysColor(COLOR_BTNFACE));
    const int x = (r.left + r.right - size.cx) / 2 + (b.held ? 1 : 0), y = (r.top + r.bottom - size.cy) / 2 + (b.held ? 1 : 0);
    if (!b.enabled)
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    ExtTextOutW(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &r, b.text, (UINT)n, nullptr);
    RECT edge = r;
    DrawEdge(dc, &edge, b.on || b.held ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
}

void ButtonLook(CHeaderLook& look, const tBUTTONLOOK& b)
{
    look.Add('B').Text(b.text).Add(b.on).Add(b.held).Add(b.enabled).Add(b.lit).SystemColours();
}

void Button(HDC dc, const RECT& r, const wchar_t* text, bool on, COLORREF lit, bool held = false, bool enabled = true)
{
    if (Empty(r))
        return;
    const tBUTTONLOOK b = {text, on, held, enabled, on ? lit : 0};
    CHeaderLook look;
    ButtonLook(look, b);
    HeaderPicture_Draw(dc, r, look, DrawButtonFace, &b);
}

// Parts of a header gathered and copied as one picture, the face showing between them: a copy
// costs about as much for a row of parts as for one. Only where the face is plain, the bounds lie
// on it, and nothing drawn before the parts lies within their bounds; otherwise each part is its
// own picture, as it would have been.
class CPartGroup {
public:
    // Contexts are copied (at most kContextBytes, plain data whose pointers outlive the flush).
    explicit CPartGroup(HDC dc) : m_dc(dc) {}
    template <class T>
    void Add(const RECT& rect, CHeaderLook& look, PFNHEADERPICTUREDRAW draw, const T& context)
    {
        static_assert(sizeof(T) <= kContextBytes);
        if (Empty(rect))
            return;
        const std::string_view key = look.Key();
        if (m_count == kMostParts || key.size() > kLookBytes) {
            // (never for a header's parts) drawn alone, and the others too
            m_spill = true;
            HeaderPicture_Draw(m_dc, rect, look, draw, &context);
            return;
        }
        tPART& p = m_parts[m_count++];
        p.rect = rect;
        p.draw = draw;
        memcpy(p.look, key.data(), key.size());
        p.lookSize = key.size();
        memcpy(p.context, &context, sizeof(T));
    }
    // The colour bar along the face's left side, drawn again under the parts where they cover it.
    void SetBar(const RECT& bar, COLORREF colour)
    {
        m_bar = bar;
        m_barColour = colour;
    }
    // Draws the parts; before: rectangles drawn earlier that the group may not cover.
    void Flush(const RECT& face, bool plain, COLORREF colour, const RECT* before, int beforeCount)
    {
        HDC dc = m_dc;
        if (m_count == 0)
            return;
        RECT bounds = m_parts[0].rect;
        for (int i = 1; i < m_count; ++i)
            UnionRect(&bounds, &bounds, &m_parts[i].rect);
        bool whole = plain && !m_spill && m_count > 1 && bounds.left >= face.left && bounds.top >= face.top &&
                     bounds.right <= face.right && bounds.bottom <= face.bottom;
        for (int i = 0; whole && i < beforeCount; ++i)
            whole = Empty(before[i]) || !Overlap(before[i], bounds);
        for (int i = 0; whole && i < m_count; ++i)
            for (int j = i + 1; whole && j < m_count; ++j)
                whole = !Overlap(m_parts[i].rect, m_parts[j].rect);
        if (!whole) {
            for (int i = 0; i < m_count; ++i) {
                CHeaderLook look;
                look.Add(m_parts[i].look, m_parts[i].lookSize);
                HeaderPicture_Draw(dc, m_parts[i].rect, look, m_parts[i].draw, m_parts[i].context);
            }
            m_count = 0;
            return;
        }
        m_colour = colour;
        CHeaderLook look;
        RECT bar = {};
        if (IntersectRect(&bar, &m_bar, &bounds)) {
            look.Add('b').Add(m_barColour).Add(bar.left - bounds.left).Add(bar.top - bounds.top)
                .Add(bar.right - bounds.left).Add(bar.bottom - bounds.top);
            m_under = bar;
        } else {
            m_under = RECT{};
        }
        look.Add('G').Add(colour).Add(m_count);
        for (int i = 0; i < m_count; ++i) {
            const RECT& r = m_parts[i].rect;
            look.Add(r.left - bounds.left).Add(r.top - bounds.top).Add(r.right - bounds.left).Add(r.bottom - bounds.top);
            look.Add(static_cast<uint32_t>(m_parts[i].lookSize)).Add(m_parts[i].look, m_parts[i].lookSize);
        }
        HeaderPicture_Draw(dc, bounds, look, DrawGroup, this);
        m_count = 0;
    }
    // Whether a part drawn after the group in place of before some of its parts would meet one.
    bool Meets(const RECT& r) const
    {
        for (int i = 0; i < m_count; ++i)
            if (Overlap(m_parts[i].rect, r))
                return true;
        return false;
    }

private:
    static constexpr int kMostParts = 12;
    static constexpr size_t kContextBytes = 24;
    static constexpr size_t kLookBytes = 160;
    struct tPART {
        RECT rect;
        PFNHEADERPICTUREDRAW draw;
        char look[kLookBytes];
        size_t lookSize;
        alignas(8) unsigned char context[kContextBytes];
    };
    static bool Overlap(const RECT& a, const RECT& b)
    {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    }
    // Each part as its own picture draws it: clipped to its rectangle, on the face's colour.
    static void DrawGroup(HDC dc, const RECT& bounds, const void* context)
    {
        const auto& g = *static_cast<const CPartGroup*>(context);
        const COLORREF back = SetBkColor(dc, g.m_colour);
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &bounds, nullptr, 0, nullptr);
        if (!Empty(g.m_under)) {
            SetBkColor(dc, g.m_barColour);
            ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &g.m_under, nullptr, 0, nullptr);
        }
        SetBkColor(dc, back);
        for (int i = 0; i < g.m_count; ++i) {
            const tPART& p = g.m_parts[i];
            const int saved = SaveDC(dc);
            IntersectClipRect(dc, p.rect.left, p.rect.top, p.rect.right, p.rect.bottom);
            p.draw(dc, p.rect, p.context);
            RestoreDC(dc, saved);
        }
    }

    HDC m_dc;
    tPART m_parts[kMostParts];
    int m_count = 0;
    bool m_spill = false;
    COLORREF m_colour = 0;
    RECT m_bar = {}, m_under = {};
    COLORREF m_barColour = 0;
};

void DrawSizeButton(HDC dc, const RECT& b, const void* context)
{
    FillSolid(dc, b, GetSysColor(COLOR_BTNFACE));
    RECT edge = b;
    DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
    RECT mark = {b.left + 4, b.bottom - 4, b.right - 4, b.bottom - 3};
    if (*static_cast<const uint32_t*>(context) == TLH_MAXIMISE)
        mark = {b.left + 4, b.top + 2, b.right - 4, b.bottom - 2};
    FrameRect(dc, &mark, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

struct tNUMBERLOOK {
    COLORREF swatch;
    int number;
};

void DrawNumberBox(HDC dc, const RECT& r, const void* context)
{
    const auto& n = *static_cast<const tNUMBERLOOK*>(context);
    FillSolid(dc, r, n.swatch);
    wchar_t text[16];
    swprintf(text, 16, L"%d", n.number);
    RECT t = r;
    DrawTextW(dc, text, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// The face a header's labels lie on. On a plain colour a label is a picture (the colour under
// its text), as text costs far more to draw than to copy; but only where nothing else of the
// header lies under or over its text's cells, so that the copy is what the text would have made.
struct tFACE {
    RECT rect;
    bool plain;
    COLORREF colour;
    const tTRACKHEADERCONTROLS* controls;
    RECT labels[5];       // the label rectangles, whose own cells are tracked in drawn
    int labelCount;
    RECT drawn[5];        // the cells of the labels drawn so far
    int drawnCount;
};

bool Meets(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Nothing of the header but the face within the box.
bool OnFaceAlone(const tFACE& face, const RECT& box)
{
    if (box.left < face.rect.left || box.top < face.rect.top || box.right > face.rect.right ||
        box.bottom > face.rect.bottom)
        return false;
    for (const RECT& r : face.controls->rects) {
        if (Empty(r) || !Meets(r, box))
            continue;
        bool label = false;
        for (int i = 0; i < face.labelCount && !label; ++i)
            label = EqualRect(&r, &face.labels[i]) != 0;
        if (!label)
            return false;
    }
    for (int i = 0; i < face.drawnCount; ++i)
        if (Meets(face.drawn[i], box))
            return false;
    return true;
}

// The raised edge's width on each side (what BF_ADJUST takes off).
constexpr int kFaceEdge = 2;

struct tFACELOOK {
    COLORREF face, swatch;
};

void DrawFace(HDC dc, const RECT& r, const void* context)
{
    const auto& f = *static_cast<const tFACELOOK*>(context);
    RECT inner = r;
    DrawEdge(dc, &inner, EDGE_RAISED, BF_RECT | BF_ADJUST);
    FillSolid(dc, inner, f.face);
    FillSolid(dc, RECT{inner.left, inner.top, inner.left + 2, inner.bottom}, f.swatch);
}

struct tLABELLOOK {
    const tHEADERTEXTPLACE* at;
    const RECT* rect;
    COLORREF face;
};

void DrawLabel(HDC dc, const RECT& box, const void* context)
{
    const auto& l = *static_cast<const tLABELLOOK*>(context);
    const COLORREF back = SetBkColor(dc, l.face);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &box, nullptr, 0, nullptr);
    SetBkColor(dc, back);
    ExtTextOutW(dc, l.at->x, l.at->y, ETO_CLIPPED, l.rect, l.at->shown, static_cast<UINT>(l.at->count), nullptr);
}

void Label(HDC dc, const RECT& r, const wchar_t* text, tFACE& face)
{
    if (Empty(r))
        return;
    tHEADERTEXTPLACE at;
    if (!HeaderText_Place(dc, r, text, DT_LEFT, &at))
        return;
    // A glyph may reach a pixel or two past its cell.
    RECT box = at.box;
    box.right = std::min<LONG>(box.right + 2, r.right);
    const bool picture = face.plain && face.controls && !Empty(box) && OnFaceAlone(face, box);
    if (face.drawnCount < static_cast<int>(std::size(face.drawn)))
        face.drawn[face.drawnCount++] = box;
    else
        face.plain = false;
    if (!picture) {
        // Over whatever the parts drew there: a whole header's picture names it after them.
        CHeaderLook look;
        look.Add('T').Add(at.x - box.left).Add(at.y - box.top).Add(r.left - box.left).Add(r.top - box.top)
            .Add(r.right - box.left).Add(r.bottom - box.top).Add(at.count).Add(at.shown, at.count * sizeof(wchar_t));
        if (!HeaderPicture_Name(dc, box, look))
            ExtTextOutW(dc, at.x, at.y, ETO_CLIPPED, &r, at.shown, static_cast<UINT>(at.count), nullptr);
        return;
    }
    const tLABELLOOK l = {&at, &r, face.colour};
    CHeaderLook look;
    look.Add('L').Add(face.colour).Add(at.x - box.left).Add(at.y - box.top).Add(r.left - box.left).Add(r.top - box.top)
        .Add(r.right - box.left).Add(r.bottom - box.top).Text(at.shown);
    HeaderPicture_Draw(dc, box, look, DrawLabel, &l);
}

void Slider(tTRACKVIEW* view, HDC dc, tTRACK* track, uint32_t code, const RECT& slider, const RECT& label, int32_t source,
            tFACE& face)
{
    if (Empty(slider))
        return;
    wchar_t text[32] = {}, value[32] = {};
    TrackList_GetSliderLabel(track, source, text, 32);
    TrackList_FormatSliderValue(track, source, value, 32);
    Label(dc, label, text, face);
    const bool enabled = !(track->dwFlags & TRKF_AUTOMATIONUI)
                         || ParamSet_GetAutomationState(static_cast<CParamSet*>(track->pParamSet)) != AUTOSTATE_READ;
    TrackList_DrawSliderFader(view, dc, track, code, slider, source, value, enabled);
}

} // namespace

bool TrackList_IsButtonHeld(tTRACKVIEW* view, const tTRACK* track, uint32_t code)
{
    const tTRACKLISTPANE* pane = TrackList_GetPane(view);
    return pane && track && pane->pressedCode == code && pane->pressedTrackId == track->dwId;
}

void TrackList_DrawHeaderButton(tTRACKVIEW* view, HDC dc, const RECT& r, uint32_t code, const tTRACK* track,
                                const wchar_t* text, bool on, bool held, bool enabled, COLORREF lit)
{
    Button(dc, r, text, on, lit ? lit : kModeLit, enabled && (held || TrackList_IsButtonHeld(view, track, code)), enabled);
}

void TrackList_GetShownName(const tTRACK* track, wchar_t* name, int capacity)
{
    if (!name || capacity <= 0)
        return;
    name[0] = 0;
    if (!track)
        return;
    Track_GetDisplayName(track, name, capacity);
    for (wchar_t* p = name; *p; ++p)
        if (*p < L' ' || *p == 0x7f)
            *p = L' ';
}

namespace {

// The header of a track with a shown row, across the list pane; null without one.
const tTRACKROWUI* HeaderOf(tTRACKVIEW* view, tTRACK* track, RECT* header)
{
    const tTRACKROWUI* ui = TrackList_GetRowUi(view, track);
    const tTRACKROW* row = TrackView_GetTrackRow(view, track->nListIndex);
    if (!ui || !row || row->fullBottom <= row->top)
        return nullptr;
    const RECT& list = view->panes[TVP_TRACKLIST]->rect;
    *header = RECT{list.left, row->top, list.right, row->fullBottom};
    return ui;
}

// Every part of the header, its input meter only with meter (a live part drawn over the rest).
void PaintParts(tTRACKVIEW* view, HDC dc, tTRACK* track, bool meter)
{
    RECT header;
    const tTRACKROWUI* ui = HeaderOf(view, track, &header);
    if (!ui)
        return;
    const RECT& list = view->panes[TVP_TRACKLIST]->rect;
    RECT face = {ui->left > list.left ? ui->left - 3 : list.left, header.top, header.right, header.bottom};
    const tSKINIMAGE* skin = (track->dwFlags & TRKF_SELECTED) ? &g_Skin.selectedTrackHeader : &g_Skin.trackHeader;
    tFACE plain = {};
    plain.plain = Skin_GetPlainColour(skin, &plain.colour);
    plain.controls = &ui->controls;
    const COLORREF swatch = g_Prefs.trackColors[(track->nColorIndex % 8 + 8) % 8] & 0xffffff;
    if (plain.plain) {
        // A plain face with its edge and colour bar is one picture per size and colours.
        const tFACELOOK f = {plain.colour, swatch};
        CHeaderLook look;
        look.Add('H').Add(f.face).Add(f.swatch).SystemColours();
        HeaderPicture_Draw(dc, face, look, DrawFace, &f);
        InflateRect(&face, -kFaceEdge, -kFaceEdge);
        SetBkColor(dc, swatch);   // as drawing the bar leaves it, for what follows
    } else {
        DrawEdge(dc, &face, EDGE_RAISED, BF_RECT | BF_ADJUST);
        Skin_DrawBitmap(dc, &face, nullptr, skin);
        const RECT bar = {face.left, face.top, face.left + 2, face.bottom};
        FillSolid(dc, bar, swatch);
    }
    plain.rect = face;
    auto R = [&](uint32_t code) { return TrackList_GetControlRect(view, track, code); };
    for (uint32_t code : {TLH_NAME, TLH_FADERLABEL, TLH_SLIDERLABEL, TLH_LEVELLABEL, TLH_VSLIDERLABEL})
        if (const RECT r = R(code); !Empty(r))
            plain.labels[plain.labelCount++] = r;

    // The minimise and maximise buttons (a bar and a box) and the number in the skin's colour box.
    CPartGroup parts(dc);
    for (uint32_t code : {TLH_MINIMISE, TLH_MAXIMISE}) {
        CHeaderLook look;
        look.Add('Z').Add(code).SystemColours();
        parts.Add(R(code), look, DrawSizeButton, code);
    }
    const RECT number = R(TLH_NUMBER);
    {
        const tNUMBERLOOK n = {swatch, track->nDisplayNumber};
        CHeaderLook look;
        look.Add('N').Add(n.swatch).Add(n.number);
        parts.Add(number, look, DrawNumberBox, n);
    }
    const RECT bar = {plain.rect.left, plain.rect.top, plain.rect.left + 2, plain.rect.bottom};
    parts.SetBar(bar, swatch);
    parts.Flush(plain.rect, plain.plain, plain.colour, nullptr, 0);
    // The name beside them.
    const RECT name = R(TLH_NAME);
    if (!Empty(name)) {
        wchar_t text[TRACK_NAME_MAX + 1];
        TrackList_GetShownName(track, text, TRACK_NAME_MAX + 1);
        // A track that does not play (muted, or silenced by another's solo) greys its name.
        SetTextColor(dc, GetSysColor((track->dwFlags & TRKF_EFFECTIVEMUTE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
        Label(dc, name, text, plain);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    }
    // The switches in one picture, the FX button (drawn after them) apart.
    auto B = [&](uint32_t code, const wchar_t* text, bool on, COLORREF lit) {
        const tBUTTONLOOK b = {text, on, TrackList_IsButtonHeld(view, track, code), true, on ? lit : 0};
        CHeaderLook look;
        ButtonLook(look, b);
        parts.Add(R(code), look, DrawButtonFace, b);
    };
    const RECT before[] = {bar, R(TLH_MINIMISE), R(TLH_MAXIMISE), number, plain.drawnCount > 0 ? plain.drawn[0] : RECT{}};
    auto flushButtons = [&](const RECT& fx) {
        const bool between = !Empty(fx) && parts.Meets(fx);
        parts.Flush(plain.rect, plain.plain && !between, plain.colour, before, static_cast<int>(std::size(before)));
    };
    B(TLH_MUTE, L"M", Track_ReadMute(track, 0) != 0.0f, kMuteLit);
    B(TLH_SOLO, L"S", (track->dwFlags & TRKF_SOLO) != 0, kSoloLit);
    B(TLH_AUTOMATION, L"A", (track->dwFlags & TRKF_AUTOMATIONUI) != 0, kKeysLit);
    B(TLH_KEYFRAMES, L"K", (track->dwFlags & TRKF_KEYFRAMELANES) != 0, kKeysLit);
    const RECT fx = R(TLH_FX);
    auto drawFx = [&] {
        if (!Empty(fx))
            TrackList_DrawSplitButton(dc, fx, L"FX", TrackFx_HasActive(track), kFxLit,
                                      TrackList_GetPressedFxTrack() == track, Track_HasAutomatableFx(track),
                                      TrackList_GetOpenFxMenuOwner() == track);
    };
    if (track->nType == TRACKTYPE_AUDIO) {
        B(TLH_ARM, L"R", (track->dwFlags & TRKF_ARMED) != 0, kArmLit);
        B(TLH_INVERTPHASE, L"\x00d8", (track->audioState.dwAudioFlags & TRKAUDIO_INVERTPHASE) != 0, kPhaseLit);
        wchar_t bus[4] = L"M";
        if (track->block.audio.nOutputBus > 0)
            swprintf(bus, 4, L"%lc", (wchar_t)(L'A' + (track->block.audio.nOutputBus - 1) % 26));
        B(TLH_OUTPUT, bus, false, 0);
        const int32_t mode = Track_GetInputMonitorMode(track);
        B(TLH_RECORDINPUT, L"I", mode != INPUTMONITOR_OFF, mode == INPUTMONITOR_ON ? kMonitorOn : kMonitorAuto);
        flushButtons(fx);
        drawFx();
        if (meter)
            TrackList_DrawInputMeter(view, dc, track, R(TLH_METER));
        Slider(view, dc, track, TLH_FADER, R(TLH_FADER), R(TLH_FADERLABEL), SLIDERSRC_VOLUME, plain);
        Slider(view, dc, track, TLH_SLIDER, R(TLH_SLIDER), R(TLH_SLIDERLABEL), TrackList_GetAudioSliderSource(view), plain);
        TrackList_DrawSurroundPan(view, track, dc, header);
    } else {
        B(TLH_TRACKMOTION, L"TM", TrackMotion_HasEffect(&track->block.video.motion, 0xffffffffu) != 0, kModeLit);
        B(TLH_BYPASSBLUR, L"B", (track->block.video.dwSwitches & VTRKSW_BYPASSBLUR) != 0, kModeLit);
        flushButtons(fx);
        drawFx();
        TrackList_DrawCompositeButtons(dc, view, track, track->nListIndex);
        Slider(view, dc, track, TLH_LEVEL, R(TLH_LEVEL), R(TLH_LEVELLABEL), SLIDERSRC_LEVEL, plain);
        Slider(view, dc, track, TLH_VSLIDER, R(TLH_VSLIDER), R(TLH_VSLIDERLABEL), SLIDERSRC_FADE, plain);
    }
}

bool g_WholePictures = true;
constexpr int kUnnamedPaints = 16;

struct tWHOLEARGS {
    tTRACKVIEW* view;
    tTRACK* track;
};

void DrawWhole(HDC dc, const RECT&, const void* context)
{
    const auto& a = *static_cast<const tWHOLEARGS*>(context);
    PaintParts(a.view, dc, a.track, false);
}

// What the naming pass draws on: a header-sized bitmap whose drawn bounds tell that some part was
// drawn past the pictures (the header then is no picture of its own).
struct tPROBE {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    int w = 0, h = 0;
};

HDC Probe(HDC like, int w, int h)
{
    static tPROBE p;
    if (p.dc && p.w >= w && p.h >= h)
        return p.dc;
    if (!p.dc)
        p.dc = CreateCompatibleDC(like);
    if (!p.dc)
        return nullptr;
    HBITMAP bitmap = CreateCompatibleBitmap(like, std::max(w, p.w), std::max(h, p.h));
    if (!bitmap)
        return nullptr;
    HGDIOBJ old = SelectObject(p.dc, bitmap);
    if (p.bitmap)
        DeleteObject(p.bitmap);
    else
        p.old = old;
    p.bitmap = bitmap;
    p.w = std::max(w, p.w);
    p.h = std::max(h, p.h);
    return p.dc;
}

void CopyState(HDC to, HDC from)
{
    SelectObject(to, GetCurrentObject(from, OBJ_FONT));
    SetTextColor(to, GetTextColor(from));
    SetBkColor(to, GetBkColor(from));
    SetBkMode(to, GetBkMode(from));
}

} // namespace

void TrackList_SetWholeHeaderPictures(bool on)
{
    g_WholePictures = on;
}

// A header drawn wholly from pictures is itself a picture, named by its parts' places and looks:
// copied as one while they stay, the live input meter drawn over it.
void TrackList_PaintHeader(tTRACKVIEW* view, HDC dc, tTRACK* track)
{
    RECT header;
    if (!HeaderOf(view, track, &header))
        return;
    // A header found drawn past the pictures is drawn part by part for a while before it is named
    // again (drawing it so is never wrong).
    static std::unordered_map<uint32_t, int> s_Unnamed;
    auto unnamed = s_Unnamed.find(track->dwId);
    if (unnamed != s_Unnamed.end() && --unnamed->second > 0) {
        PaintParts(view, dc, track, true);
        return;
    }
    HDC probe = g_WholePictures ? Probe(dc, header.right - header.left, header.bottom - header.top) : nullptr;
    if (!probe) {
        PaintParts(view, dc, track, true);
        return;
    }
    // Named on the probe from the target's state.
    const HGDIOBJ probeFont = GetCurrentObject(probe, OBJ_FONT);
    CopyState(probe, dc);
    POINT origin;
    SetWindowOrgEx(probe, header.left, header.top, &origin);
    SetBoundsRect(probe, nullptr, DCB_RESET | DCB_ENABLE);
    // One record for every header: its key keeps its room.
    static tHEADERRECORD record;
    record.key.clear();
    record.parts = 0;
    record.origin = {header.left, header.top};
    HeaderPicture_BeginRecord(&record);
    PaintParts(view, probe, track, false);
    HeaderPicture_EndRecord();
    RECT drawn;
    const UINT bounds = GetBoundsRect(probe, &drawn, DCB_RESET);
    SetBoundsRect(probe, nullptr, DCB_DISABLE);
    SetWindowOrgEx(probe, origin.x, origin.y, nullptr);
    const RECT meter = track->nType == TRACKTYPE_AUDIO ? TrackList_GetControlRect(view, track, TLH_METER) : RECT{};
    bool whole = bounds != DCB_SET && record.parts > 0 && record.parts <= tHEADERRECORD::kMostParts;
    for (int i = 0; whole && i < record.parts; ++i) {
        RECT r = record.rects[i], common;
        whole = r.left >= header.left && r.top >= header.top && r.right <= header.right && r.bottom <= header.bottom
                && (Empty(meter) || !IntersectRect(&common, &r, &meter));
    }
    if (!whole) {
        SelectObject(probe, probeFont);
        s_Unnamed[track->dwId] = kUnnamedPaints;
        PaintParts(view, dc, track, true);
        return;
    }
    if (unnamed != s_Unnamed.end())
        s_Unnamed.erase(unnamed);
    const tWHOLEARGS args = {view, track};
    HeaderPicture_DrawWhole(dc, track->dwId, header, record.key, DrawWhole, &args);
    // The target as the parts leave it, then the meter over its place.
    CopyState(dc, probe);
    SelectObject(probe, probeFont);
    if (!Empty(meter))
        TrackList_DrawInputMeter(view, dc, track, meter);
}
