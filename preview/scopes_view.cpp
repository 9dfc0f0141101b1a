// The scope view of the Video Scopes: the panes, their layout and headers, the graticules, the
// readouts under the mouse and the option menus.
#include "preview/scopes_internal.h"

#include <string.h>
#include <wchar.h>

#include <algorithm>

#include "framework/nkapp.h"
#include "nkkernel.h"
#include "nklang.h"
#include "timeline/window_hooks.h"

// Lays out and draws the panes and answers the mouse over them. Layout turns the chosen layout and
// the view's size into rectangles, DrawGraticules puts the scales into the off-screen picture, and
// PaintView copies that picture to the screen. The readout under the mouse is drawn on the screen
// alone, so copying the picture back wipes it. The renderer's thread draws traces into the same
// picture, so SetOption and Refresh take the window's lock before they change it. A choice in an
// option menu comes back as WM_COMMAND, which finds the pane by the command and redraws its scale.
UINT (*g_ScopesPopup)(HMENU menu, UINT flags, int x, int y, HWND owner) = nullptr;

namespace scopes {

namespace {

// Indexed by pane kind, so the order must follow the SCOPE_ enum.
constexpr UINT kTitles[SCOPE_PANES] = {IDS_SCOPES_VECTORSCOPE, IDS_SCOPES_WAVEFORM, IDS_SCOPES_HISTOGRAM,
                                       IDS_SCOPES_PARADE};

// The language's resources are tried first and the program's own are the fallback. The caller owns
// the menu and must destroy it. An id of 0, a pane without a menu, gives null.
HMENU LoadOptionMenu(UINT id)
{
    if (!id)
        return nullptr;
    if (HNKLANG lang = NkApp_GetLanguage())
        if (HMENU m = NkLoadMenu(lang, id))
            return m;
    return LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id));
}

} // namespace

// ---- Panes ----

void InitPane(tSCOPEPANE* p, int kind)
{
    p->kind = kind;
    p->ops = Scope_GetOps(kind);
    Text(kTitles[kind], p->title, 64);
    p->titleSize = TextSize(p->title);
    p->menuId = Scope_MenuOf(kind);
    // The widest option is measured over the whole menu, so that the option box keeps its width
    // whichever option is chosen.
    p->widestOption = {};
    p->optionId = 0;
    if (HMENU menu = LoadOptionMenu(p->menuId)) {
        HMENU sub = GetSubMenu(menu, 0);
        const int n = sub ? GetMenuItemCount(sub) : 0;
        for (int i = 0; i < n; ++i) {
            wchar_t text[64] = {};
            GetMenuStringW(sub, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
            const SIZE s = TextSize(text);
            p->widestOption.cx = std::max(p->widestOption.cx, s.cx);
            p->widestOption.cy = std::max(p->widestOption.cy, s.cy);
            // The first item is the starting option; ReadSettings may put a stored one over it. A
            // pane without a menu keeps optionId 0.
            if (i == 0) {
                p->optionPos = 0;
                p->optionId = GetMenuItemID(sub, 0);
                wcscpy(p->optionText, text);
                p->optionSize = s;
            }
        }
        DestroyMenu(menu);
    }
}

// Looks the option up in the pane's menu: false when it has none such.
bool TakeOption(tSCOPEPANE* p, UINT id)
{
    // Separators report the id 0, so callers must turn 0 away before they ask. When the id is not
    // found the pane keeps its old option, since the fields change only on a match.
    HMENU menu = LoadOptionMenu(p->menuId);
    HMENU sub = menu ? GetSubMenu(menu, 0) : nullptr;
    bool found = false;
    for (int i = 0; sub && i < GetMenuItemCount(sub); ++i)
        if (GetMenuItemID(sub, i) == id) {
            GetMenuStringW(sub, static_cast<UINT>(i), p->optionText, 64, MF_BYPOSITION);
            p->optionPos = i;
            p->optionId = id;
            p->optionSize = TextSize(p->optionText);
            found = true;
        }
    // This destroys the submenu too, so sub needs no call of its own.
    if (menu)
        DestroyMenu(menu);
    return found;
}

// A pane without a menu holds no command, because LoadOptionMenu gives null for the id 0.
bool MenuHolds(UINT menuId, UINT id)
{
    HMENU menu = LoadOptionMenu(menuId);
    HMENU sub = menu ? GetSubMenu(menu, 0) : nullptr;
    bool holds = false;
    for (int i = 0; sub && i < GetMenuItemCount(sub); ++i)
        holds = holds || GetMenuItemID(sub, i) == id;
    if (menu)
        DestroyMenu(menu);
    return holds;
}


// Switches one pane to another option and redraws its scale alone; the other panes keep their
// traces.
void SetOption(tSCOPES* s, tSCOPEPANE* p, UINT id)
{
    if (!id || id == p->optionId)
        return;
    {
        // The analysis reads the option on the renderer's thread.
        CLock lock(s);
        if (!TakeOption(p, id))
            return;
    }
    // The box was sized for the widest option, so only the text's right end moves. The 14 pixels
    // kept for the arrow are the same as in Layout.
    p->optionTextRect.right = std::min(p->optionBox.right - 14, p->optionTextRect.left + p->optionSize.cx);
    if (p->flags & SCOPEPANE_SCOPE) {
        {
            CLock lock(s);
            // The whole scope is cleared and not just the data area, because labels lie outside
            // the data and the new scale may set other bounds.
            Scope_Fill(&s->picture, p->scope, kScopeBackground);
            p->ops->drawGraticule(p, s->memDc, &s->picture, &s->levels);
            // GDI may still hold the drawing in its batch; it must reach the bitmap before
            // Scope_SaveRuns reads the pixels from memory.
            GdiFlush();
            // Without saved runs the pane loses SCOPEPANE_VALID, and then Analyse and DrawReadout
            // pass it over.
            if (NonEmpty(p->data) && Scope_SaveRuns(p, &s->picture))
                p->flags |= SCOPEPANE_VALID;
            else
                p->flags &= ~SCOPEPANE_VALID;
        }
        InvalidateRect(s->view, &p->area, FALSE);
    }
    // The redraw wiped the trace, which comes back with the next analysed frame. The lock is free
    // by now, so Analyse can take it.
    RefreshPreview();
}

// The pane rectangles for the layout and the view's size.
void Layout(tSCOPES* s)
{
    RECT client = {};
    GetClientRect(s->view, &client);
    const LONG w = client.right, h = client.bottom, midX = w / 2, midY = h / 2;
    const tLAYOUT& row = kLayouts[s->layout];
    const int cxEdge = GetSystemMetrics(SM_CXEDGE), cyEdge = GetSystemMetrics(SM_CYEDGE);
    for (int i = 0; i < SCOPE_PANES; ++i) {
        tSCOPEPANE* p = &s->panes[i];
        uint32_t code = row.place[i];
        // In a view of 300 by 500, the code 10 (tall, left) becomes 17 (top, wide) and 34 (tall,
        // right) becomes 20 (bottom, wide).
        if (row.mayTurn && h > w) {
            // Two panes side by side stack when the view is taller than wide.
            const uint32_t vertical = code & 7, horizontal = code & 56;
            const uint32_t v2 = horizontal == SCOPEPLACE_LEFT ? SCOPEPLACE_TOP
                                : horizontal == SCOPEPLACE_RIGHT ? SCOPEPLACE_BOTTOM : SCOPEPLACE_TALL;
            const uint32_t h2 = vertical == SCOPEPLACE_TOP ? SCOPEPLACE_LEFT
                                : vertical == SCOPEPLACE_BOTTOM ? SCOPEPLACE_RIGHT : SCOPEPLACE_WIDE;
            // A hidden pane must stay 0: turned like the others it would come out as tall and wide
            // and cover the view.
            code = code ? v2 | h2 : 0;
        }
        p->placement = code;
        // This drops SCOPEPANE_VALID as well, so DrawGraticules has to follow before frames are
        // measured again.
        p->flags = 0;
        const RECT none = {};
        p->header = p->titleRect = p->optionBox = p->optionTextRect = p->arrow = p->framed = p->scope = p->data = none;
        p->area = none;
        if (!code)
            continue;
        // Halves share the rounded-down middle, so no gap is left: at a width of 301 the left pane
        // spans 0 to 150 and the right one 150 to 301.
        p->area.top = code & SCOPEPLACE_BOTTOM ? midY : 0;
        p->area.bottom = code & SCOPEPLACE_TOP ? midY : h;
        p->area.left = code & SCOPEPLACE_RIGHT ? midX : 0;
        p->area.right = code & SCOPEPLACE_LEFT ? midX : w;
        const RECT& a = p->area;
        // With text 13 high and an edge of 2 the header is 13 + 4 + 10 = 27 high. The option box
        // is then 19 high and starts 4 below the header's top.
        const LONG hh = std::max(p->titleSize.cy, p->widestOption.cy) + 2 * cyEdge + 10;
        p->header = {a.left, a.top, a.right, std::min(a.bottom, a.top + hh)};
        p->titleRect = {a.left + 2, p->header.top, std::min(a.right, a.left + 2 + p->titleSize.cx), p->header.bottom};
        if (p->menuId) {
            // The box starts at the pane's middle, or 10 pixels after the title when the title
            // reaches further.
            const LONG left = std::max(p->titleRect.right + 10, (a.left + a.right) / 2);
            const LONG boxH = p->widestOption.cy + 2 * cyEdge + 2;
            const LONG top = p->header.top + (hh - boxH) / 2;
            // For a widest option of 60 and an edge of 2 the box is 85 wide. The text may run from
            // 5 to 71 and the arrow's rectangle spans 72 to 80, so the two do not meet.
            p->optionBox = {left, top, std::min(a.right, left + p->widestOption.cx + 2 * cxEdge + 21),
                            std::min(p->header.bottom, top + boxH)};
            p->optionTextRect = {p->optionBox.left + cxEdge + 3, p->optionBox.top + cyEdge,
                                 std::min(p->optionBox.right - 14, p->optionBox.left + cxEdge + 3 + p->optionSize.cx),
                                 p->optionBox.bottom - cyEdge};
            p->arrow = {p->optionBox.right - cxEdge - 11, p->optionBox.top, p->optionBox.right - cxEdge - 3,
                        p->optionBox.bottom};
        }
        p->framed = {a.left, p->header.bottom, a.right, a.bottom};
        // The scope lies inside the sunken edge that PaintHeader draws, so copying the picture
        // does not overwrite the frame.
        p->scope = {p->framed.left + cxEdge, p->framed.top + cyEdge, p->framed.right - cxEdge,
                    p->framed.bottom - cyEdge};
        const struct {
            const RECT* r;
            uint32_t bit;
        } parts[] = {{&p->header, SCOPEPANE_HEADER},       {&p->titleRect, SCOPEPANE_TITLE},
                     {&p->optionBox, SCOPEPANE_OPTIONBOX}, {&p->optionTextRect, SCOPEPANE_OPTIONTEXT},
                     {&p->arrow, SCOPEPANE_ARROW},         {&p->framed, SCOPEPANE_FRAMED},
                     {&p->scope, SCOPEPANE_SCOPE}};
        // In a small view the clamped rectangles can be empty or inverted. Drawing tests these
        // bits instead of checking the rectangles again.
        for (const auto& part : parts)
            if (NonEmpty(*part.r))
                p->flags |= part.bit;
    }
}

// Every pane's scale into the cleared picture, saved as runs. Lock held.
void DrawGraticules(tSCOPES* s)
{
    // Clearing the whole picture also removes what an earlier layout left there.
    Scope_Fill(&s->picture, RECT{0, 0, s->picture.width, s->picture.height}, kScopeBackground);
    GdiFlush();
    for (tSCOPEPANE& p : s->panes) {
        if (!(p.flags & SCOPEPANE_SCOPE))
            continue;
        p.ops->drawGraticule(&p, s->memDc, &s->picture, &s->levels);
        GdiFlush();
        if (NonEmpty(p.data) && Scope_SaveRuns(&p, &s->picture))
            p.flags |= SCOPEPANE_VALID;
    }
}

// ---- The view ----

void EraseReadout(tSCOPES* s, tSCOPEPANE* p, HDC dc)
{
    // The renderer's thread draws through the same memory device context, so the copy needs the
    // lock. Picture and view share their coordinates.
    CLock lock(s);
    for (RECT* r : {&p->readoutLine, &p->readoutBox}) {
        if (NonEmpty(*r) && s->memDc)
            BitBlt(dc, r->left, r->top, r->right - r->left, r->bottom - r->top, s->memDc, r->left, r->top, SRCCOPY);
        *r = {};
    }
}

void DrawReadout(tSCOPES* s, tSCOPEPANE* p, HDC dc)
{
    if (!(p->hover & SCOPEHOVER_SCOPE) || !(p->flags & SCOPEPANE_VALID))
        return;
    const int saved = SaveDC(dc);
    // The clip keeps the value's box from spilling over the frame or a neighbouring pane.
    IntersectClipRect(dc, p->scope.left, p->scope.top, p->scope.right, p->scope.bottom);
    p->ops->drawReadout(p, dc, p->lastMouse);
    RestoreDC(dc, saved);
    (void)s;
}

void PaintHeader(tSCOPEPANE* p, HDC dc)
{
    if (!(p->flags & SCOPEPANE_HEADER))
        return;
    FillRect(dc, &p->header, GetSysColorBrush(COLOR_BTNFACE));
    const HGDIOBJ oldFont = SelectObject(dc, NkGetUIFont(100));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, p->title, -1, &p->titleRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    if (p->flags & SCOPEPANE_OPTIONBOX) {
        RECT box = p->optionBox;
        // An open menu shows the box sunken, and this wins over the raised look under the mouse.
        if (p->hover & (SCOPEHOVER_OPTION | SCOPEHOVER_MENU))
            DrawEdge(dc, &box, p->hover & SCOPEHOVER_MENU ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        RECT text = p->optionTextRect;
        DrawTextW(dc, p->optionText, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
        const HGDIOBJ oldPen = SelectObject(dc, pen);
        const LONG x = p->arrow.left, y = (p->arrow.top + p->arrow.bottom) / 2 - 1;
        // LineTo leaves out its end point, so the rows are 5, 3 and 1 pixels long and form a
        // downward triangle.
        for (int k = 0; k < 3; ++k) {
            MoveToEx(dc, x + k, y + k, nullptr);
            LineTo(dc, x + 5 - k, y + k);
        }
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
    SelectObject(dc, oldFont);
    if (p->flags & SCOPEPANE_FRAMED) {
        RECT f = p->framed;
        DrawEdge(dc, &f, EDGE_SUNKEN, BF_RECT);
    }
}

void PaintView(tSCOPES* s, HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    for (tSCOPEPANE& p : s->panes)
        PaintHeader(&p, dc);
    {
        CLock lock(s);
        for (tSCOPEPANE& p : s->panes)
            if ((p.flags & SCOPEPANE_SCOPE) && s->memDc)
                BitBlt(dc, p.scope.left, p.scope.top, p.scope.right - p.scope.left, p.scope.bottom - p.scope.top,
                       s->memDc, p.scope.left, p.scope.top, SRCCOPY);
    }
    // What no pane covers.
    bool any = false;
    for (const tSCOPEPANE& p : s->panes)
        any = any || p.placement;
    if (!any)
        FillRect(dc, &client, GetSysColorBrush(COLOR_APPWORKSPACE));
    // The picture holds no readout, so each repaint, also the one after an analysed frame, has to
    // draw it again at the last mouse position.
    if (s->hotPane >= 0) {
        tSCOPEPANE* p = &s->panes[s->hotPane];
        p->readoutLine = p->readoutBox = {};
        DrawReadout(s, p, dc);
    }
    EndPaint(hwnd, &ps);
}

// The option box does not count while its own menu is open, so a click there cannot open the menu
// a second time.
bool HitTest(const tSCOPEPANE* p, POINT pt)
{
    if (!p->placement)
        return false;
    return (PtInRect(&p->optionBox, pt) && !(p->hover & SCOPEHOVER_MENU)) || PtInRect(&p->scope, pt);
}

void PaneMouseMove(tSCOPES* s, tSCOPEPANE* p, POINT pt, bool inside)
{
    const uint32_t was = p->hover;
    // The menu bit belongs to OpenOptionMenu and must survive mouse moves.
    uint32_t now = was & SCOPEHOVER_MENU;
    if (inside && PtInRect(&p->optionBox, pt))
        now |= SCOPEHOVER_OPTION;
    if (inside && PtInRect(&p->scope, pt))
        now |= SCOPEHOVER_SCOPE;
    HDC dc = GetDC(s->view);
    // The old readout goes before hover and lastMouse change and before a new one is drawn, which
    // would overwrite the remembered rectangles.
    if ((was & SCOPEHOVER_SCOPE) && (!(now & SCOPEHOVER_SCOPE) || pt.x != p->lastMouse.x || pt.y != p->lastMouse.y))
        EraseReadout(s, p, dc);
    p->hover = now;
    p->lastMouse = pt;
    if (now & SCOPEHOVER_SCOPE)
        DrawReadout(s, p, dc);
    ReleaseDC(s->view, dc);
    if ((was ^ now) & SCOPEHOVER_OPTION)
        InvalidateRect(s->view, &p->optionBox, FALSE);
}

void OnViewMouseMove(tSCOPES* s, POINT pt)
{
    // The hot pane is asked first. When the mouse has left it, it is told so before another pane
    // turns hot, so its readout and highlight go.
    if (s->hotPane >= 0) {
        tSCOPEPANE* hot = &s->panes[s->hotPane];
        if (HitTest(hot, pt)) {
            PaneMouseMove(s, hot, pt, true);
            return;
        }
        PaneMouseMove(s, hot, pt, false);
        s->hotPane = -1;
    }
    for (int i = 0; i < SCOPE_PANES; ++i)
        if (HitTest(&s->panes[i], pt)) {
            s->hotPane = i;
            WindowHook_SetMouseLeaveOwner(s->view);
            // A leave request ends once it has been served, so it is made anew whenever a pane
            // turns hot.
            TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, s->view, 0};
            TrackMouseEvent(&track);
            PaneMouseMove(s, &s->panes[i], pt, true);
            return;
        }
}

void OnMouseLeave(tSCOPES* s)
{
    if (s->hotPane >= 0)
        PaneMouseMove(s, &s->panes[s->hotPane], POINT{-1, -1}, false);
    s->hotPane = -1;
}

void OpenOptionMenu(tSCOPES* s, tSCOPEPANE* p)
{
    HMENU menu = LoadOptionMenu(p->menuId);
    HMENU sub = menu ? GetSubMenu(menu, 0) : nullptr;
    if (!sub) {
        if (menu)
            DestroyMenu(menu);
        return;
    }
    const int n = GetMenuItemCount(sub);
    CheckMenuRadioItem(sub, 0, n - 1, p->optionPos, MF_BYPOSITION);
    POINT at = {p->optionBox.left, p->optionBox.bottom};
    // A menu that does not fit between the box and the pane's right side opens to the box's right.
    RECT itemRect = {};
    // If no item rectangle can be had the width stays 0, and the menu opens below the box.
    LONG menuWidth = 0;
    for (int i = 0; i < n; ++i)
        if (GetMenuItemRect(nullptr, sub, i, &itemRect))
            menuWidth = std::max(menuWidth, itemRect.right - itemRect.left);
    if (menuWidth > p->area.right - p->optionBox.left)
        at = {p->optionBox.right, p->optionBox.top};
    ClientToScreen(s->view, &at);
    p->hover |= SCOPEHOVER_MENU;
    InvalidateRect(s->view, &p->optionBox, FALSE);
    // TPM_RETURNCMD makes the call return the choice, and 0 when the menu is dismissed.
    const UINT how = TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY;
    const UINT id = g_ScopesPopup ? g_ScopesPopup(sub, how, at.x, at.y, s->view)
                                  : static_cast<UINT>(TrackPopupMenu(sub, how, at.x, at.y, 0, s->view, nullptr));
    DestroyMenu(menu);
    p->hover &= ~SCOPEHOVER_MENU;
    InvalidateRect(s->view, &p->optionBox, FALSE);
    // Sent after the menu is gone and the highlight is off; ViewProc passes it on to SetOption.
    if (id)
        SendMessageW(s->view, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

void OnViewClick(tSCOPES* s, POINT pt)
{
    // A click can arrive without a mouse move before it, so the other panes are searched when the
    // hot one does not match.
    tSCOPEPANE* p = s->hotPane >= 0 && HitTest(&s->panes[s->hotPane], pt) ? &s->panes[s->hotPane] : nullptr;
    for (int i = 0; !p && i < SCOPE_PANES; ++i)
        if (HitTest(&s->panes[i], pt))
            p = &s->panes[i];
    if (p && p->menuId && PtInRect(&p->optionBox, pt))
        OpenOptionMenu(s, p);
}

LRESULT CALLBACK ViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The record rides on the view from its making.
    if (msg == WM_NCCREATE)
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams));
    // Messages that come before WM_NCCREATE find no record and take the default path.
    auto* s = reinterpret_cast<tSCOPES*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCDESTROY)
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (!s)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        // CreateWindowExW has not returned yet, and Refresh already needs the view's handle.
        s->view = hwnd;
        return NK_FAILED(Refresh(s, true, true)) ? -1 : 0;
    case WM_SIZE:
        (void)Refresh(s, true, true);
        return 0;
    case WM_ERASEBKGND:
        // The layouts cover the whole view, so erasing first would only make it flicker.
        return 1;
    case WM_PAINT:
        PaintView(s, hwnd);
        return 0;
    case WM_MOUSEMOVE:
        // The coordinates are signed: 0xFFFF means -1, not 65535.
        OnViewMouseMove(s, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    case WM_MOUSELEAVE:
        OnMouseLeave(s);
        return 0;
    case WM_LBUTTONDOWN:
        OnViewClick(s, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    // The view owns the option menus, so their messages arrive here and are offered to the menu
    // hook first.
    case WM_INITMENUPOPUP:
    case WM_UNINITMENUPOPUP:
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
    case WM_MENUCHAR: {
        LRESULT result = 0;
        if (WindowHook_MenuMessage(hwnd, msg, wParam, lParam, &result))
            return result;
        break;
    }
    case WM_MENUSELECT:
        if (HWND frame = WindowHook_FrameWindow())
            return SendMessageW(frame, msg, wParam, lParam);
        break;
    case WM_COMMAND: {
        // A command of a pane's option menu.
        const UINT id = LOWORD(wParam);
        // The command alone tells the pane, so no two option menus may share an id.
        for (tSCOPEPANE& p : s->panes)
            if (MenuHolds(p.menuId, id)) {
                SetOption(s, &p, id);
                break;
            }
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace scopes
