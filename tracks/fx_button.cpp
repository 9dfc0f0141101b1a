/*
 * Paints the split buttons of track and bus headers and runs what stands behind the FX button: the
 * effect automation menu and the track's chain window. Both runs follow one path: note who is
 * active in a static variable, repaint the button, make the call that opens the menu or window,
 * clear the variable and repaint. Code that paints during the call learns the state through the
 * two getters. The same variables turn away a second run of the same sort while the first goes on.
 */
#include "tracks/fx_button.h"
#include "tracks/header_pictures.h"

#include "editing/event_menu.h"
#include "include/track.h"
#include "model/project.h"
#include "model/track_fx.h"
#include "plugins/fxchain/fx_chain.h"
#include "timeline/trackview.h"
#include "tracks/header_menus.h"

namespace {

const void* s_OpenOwner;
const tTRACK* s_PressedTrack;

void Fill(HDC dc, const RECT& r, COLORREF color)
{
    // Opaque text output of no characters fills the rectangle with the background colour, without
    // a brush.
    SetBkColor(dc, color);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

void DrawPart(HDC dc, RECT r, bool lit, COLORREF litColor, bool pressed)
{
    Fill(dc, r, lit ? litColor : GetSysColor(COLOR_BTNFACE));
    DrawEdge(dc, &r, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
}

void Redraw(tTRACKVIEW* view, const RECT& button)
{
    if (view && view->hwnd) {
        InvalidateRect(view->hwnd, &button, FALSE);
        // The paint has to happen now: the caller goes straight on to open a menu or window, and
        // the button must show its new state before that.
        UpdateWindow(view->hwnd);
    }
}

} // namespace

bool Rect_HitsRightStrip(const RECT& rect, POINT point)
{
    // With a strip of 10 and a right edge of 100, x from 90 to 99 hits and 100 misses.
    return point.x >= rect.right - FXBUTTON_STRIP && point.x < rect.right && point.y >= rect.top
           && point.y < rect.bottom;
}

namespace {

struct tSPLITLOOK {
    const wchar_t* text;
    bool lit;
    COLORREF litColor;
    bool pressed, split, menuOpen;
};

void DrawSplitFace(HDC dc, const RECT& rect, const void* context)
{
    const auto& b = *static_cast<const tSPLITLOOK*>(context);
    const wchar_t* text = b.text;
    const bool lit = b.lit, pressed = b.pressed, split = b.split, menuOpen = b.menuOpen;
    const COLORREF litColor = b.litColor;
    RECT main = rect;
    if (split)
        main.right -= FXBUTTON_STRIP;
    DrawPart(dc, main, lit, litColor, pressed && !menuOpen);
    RECT face = main;
    if (pressed && !menuOpen)
        OffsetRect(&face, 1, 1);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, text, -1, &face, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetTextColor(dc, oldText);
    SetBkMode(dc, oldMode);
    if (!split)
        return;
    const RECT arrow = {main.right, rect.top, rect.right, rect.bottom};
    DrawPart(dc, arrow, false, 0, menuOpen);
    HBRUSH ink = GetSysColorBrush(COLOR_BTNTEXT);
    const int shift = menuOpen ? 1 : 0;
    const int ax = (arrow.left + arrow.right) / 2 + shift, ay = (arrow.top + arrow.bottom) / 2 - 1 + shift;
    // Rows of 5, 3 and 1 pixels make the arrow: with ax at 95 they cover 93 to 97, 94 to 96, and
    // 95.
    for (int i = 0; i < 3; ++i) {
        RECT line = {ax - 2 + i, ay + i, ax + 3 - i, ay + i + 1};
        FillRect(dc, &line, ink);
    }
}

} // namespace

// Drawn once for each look and copied after.
void TrackList_DrawSplitButton(HDC dc, const RECT& rect, const wchar_t* text, bool lit, COLORREF litColor,
                               bool pressed, bool split, bool menuOpen)
{
    // An unlit button does not show litColor, so 0 lets unlit buttons that differ only in it share
    // one picture.
    const tSPLITLOOK b = {text, lit, lit ? litColor : 0, pressed, split, menuOpen};
    CHeaderLook look;
    // Each value DrawSplitFace reads must be in this key; one left out would let a picture of
    // another state be copied.
    look.Add('F').Text(text).Add(lit).Add(b.litColor).Add(pressed).Add(split).Add(menuOpen).SystemColours();
    HeaderPicture_Draw(dc, rect, look, DrawSplitFace, &b);
}

UINT TrackList_RunFxAutomationButton(tTRACKVIEW* view, tENVELOPESET* set, const RECT& button, const void* owner)
{
    if (s_OpenOwner || !view || !set)
        return 0;
    HMENU menu = TrackList_BuildFxAutomationMenu(view, set);
    if (!menu)
        return 0;
    // Set only once the menu exists, so that a failed build leaves no owner behind, and before the
    // repaint, which has to find it.
    s_OpenOwner = owner;
    Redraw(view, button);
    const UINT command = TrackView_TrackPopup(view, menu, TPM_LEFTBUTTON, {button.left, button.bottom});
    DestroyMenu(menu);
    s_OpenOwner = nullptr;
    Redraw(view, button);
    return command;
}

const void* TrackList_GetOpenFxMenuOwner()
{
    return s_OpenOwner;
}

bool Track_HasAutomatableFx(const tTRACK* track)
{
    for (int32_t i = 0; track && i < TrackFx_GetCount(track); ++i)
        if (TrackFx_IsAutomatable(TrackFx_GetAt(track, i)))
            return true;
    return false;
}

void TrackList_OpenTrackFx(tTRACKVIEW* view, tTRACK* track, const RECT& button, int openChooser)
{
    if (!view || !track || s_PressedTrack)
        return;
    s_PressedTrack = track;
    Redraw(view, button);
    RECT from = button;
    if (view->hwnd)
        MapWindowPoints(view->hwnd, nullptr, reinterpret_cast<POINT*>(&from), 2);
    // The window grows from the button to the size of the track's number box.
    const int32_t anchor[2] = {24, 17};
    FxChainTarget_OpenTrack(view, track, &from, anchor, openChooser, 1, 0, -1);
    s_PressedTrack = nullptr;
    Redraw(view, button);
    if (view->project)
        Project_OrChanges(view->project, 0x800000);
}

const tTRACK* TrackList_GetPressedFxTrack()
{
    return s_PressedTrack;
}
