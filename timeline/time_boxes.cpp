/*
 * Lays out, paints and hit-tests a strip holding three time boxes (position, end, length) and an
 * optional row of command buttons, and turns clicks and typed times into commands or selection
 * changes. Layout places the boxes from the right and hands what is left to the buttons; painting,
 * hit testing, mouse handling and help then work from the rectangles it stored. A rectangle with
 * no width means "not shown" throughout. Button state lives in s_Bars, keyed by view, while the
 * boxes live in the pane. The two handler tables at the end share all of this and differ in their
 * help entry.
 */
#include "timeline/time_boxes.h"

#include <wchar.h>
#include <windowsx.h>

#include <unordered_map>
#include <vector>

#include "include/prefs.h"
#include "framework/command_icons.h"
#include "framework/skin.h"
#include "framework/ui_draw.h"
#include "nkhelp.h"
#include "nkkernel.h"
#include "nktime.h"
#include "resources/frame_res.h"
#include "timeline/inplace_edit.h"
#include "timeline/time_ruler.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"

namespace {

constexpr int kFont = 100;
constexpr int kMaxButtons = 16;
// Part codes are 1 to 3 for the boxes, 127 for a disabled button and 128 + index for the others,
// so with 16 buttons at most they run to 143 and fit the low byte that HelpIdAt decodes.
constexpr int kButtonPart = 128;      // + index: an enabled button
constexpr int kDisabledPart = 127;
constexpr int kCmdLoop = 31015, kCmdSkipBack = 31004, kCmdSkipForward = 31007;

struct tTRANSPORTBUTTON {
    int     command;
    int     image;
    // Drop level: LayoutButtons sheds the highest levels first. Level 0 is never shed by level,
    // but its last buttons can still be left out for lack of room.
    int     level;
    uint8_t state;    // TBSTATE_*
    uint8_t style;    // 0x1 separator, 0x80 repeats while held
    RECT    rect;
};

struct tTRANSPORTBAR {
    int layout = 0;
    std::vector<tTRANSPORTBUTTON> buttons;
    // -1 when no button is held. It indexes buttons, so it has to be reset whenever that list is
    // rebuilt.
    int pressed = -1;     // the button held down
    bool down = false;    // and the pointer still over it
};

// Entries appear in LoadButtons and go away in TimeBox_SetButtonLayout with a layout of 0 or less.
// The key is the bare view address, so an entry does not follow the lifetime of its view.
std::unordered_map<const tTRACKVIEW*, tTRANSPORTBAR> s_Bars;

// Null for a view with no button layout; callers must allow for that. The lookup uses find, since
// operator[] would create an empty bar.
tTRANSPORTBAR* BarOf(const tTRACKVIEW* view)
{
    auto it = s_Bars.find(view);
    return it == s_Bars.end() ? nullptr : &it->second;
}

// The buttons of the view's layout as the toolbar service keeps them.
void LoadButtons(tTRACKVIEW* view, int layout)
{
    tTRANSPORTBAR& bar = s_Bars[view];
    bar.layout = layout;
    bar.buttons.clear();
    bar.pressed = -1;
    TBBUTTON records[kMaxButtons] = {};
    const int n = WindowHook_ToolbarButtons(layout, records, kMaxButtons);
    // The count is checked against the array size as well as n, so a larger return value cannot
    // read past records.
    for (int i = 0; i < n && i < kMaxButtons; ++i) {
        tTRANSPORTBUTTON b = {};
        b.command = records[i].idCommand;
        b.image = records[i].iBitmap;
        b.level = (int)records[i].dwData;
        // The enabled bit is forced on, so it says nothing here. The rest of the code treats
        // TBSTATE_INDETERMINATE as the sign of a disabled button.
        b.state = records[i].fsState | TBSTATE_ENABLED;
        b.style = (records[i].fsStyle & BTNS_SEP) ? 0x1 : 0;
        if (b.command == kCmdSkipBack || b.command == kCmdSkipForward)
            b.style |= 0x80;
        bar.buttons.push_back(b);
    }
}

// Buttons fill the strip left of the boxes from the left; the highest drop levels give way first.
void LayoutButtons(tTRACKVIEW* view, tTVPANE* pane, int right)
{
    // A first pass finds which levels fit, a second assigns the rectangles. With 16-pixel icons a
    // button takes 24 pixels. Given 100 pixels, three buttons of level 0 and two of level 1, pass
    // 0 uses 72 and fits; pass 1 reaches 96 and has 4 left for the fifth, so the cutoff becomes 1
    // and only the three are shown.
    tTRANSPORTBAR* bar = BarOf(view);
    if (!bar)
        return;
    // The icons are made at the first paint, not here: the layout runs before the frame shows,
    // when the common controls are not loaded yet.
    const int iw = g_CommandIcons.iconWidth > 0 ? g_CommandIcons.iconWidth : 16;
    const int ih = g_CommandIcons.iconHeight > 0 ? g_CommandIcons.iconHeight : 16;
    const int bw = iw + 8;
    int maxLevel = 0;
    for (const tTRANSPORTBUTTON& b : bar->buttons)
        maxLevel = b.level > maxLevel ? b.level : maxLevel;
    const int left = pane->rect.left + ((pane->flags & 0x8) ? 0 : 2);
    // One above the highest level, so nothing is shed if no pass runs out of room.
    int cutoff = maxLevel + 1;
    for (int i = 0; i <= maxLevel; ++i) {
        int x = left;
        bool full = false;
        for (const tTRANSPORTBUTTON& b : bar->buttons) {
            if (b.level > i || (b.state & TBSTATE_HIDDEN))
                continue;
            // A separator advances x by 8, yet is also tested against a full button width, so this
            // pass is slightly stricter than the placing loop below.
            if (right - x < bw) {
                full = true;
                break;
            }
            x += (b.style & 0x1) ? 8 : bw;
        }
        if (full) {
            // Never below 1: when even level 0 does not fit, its buttons stay candidates and the
            // placing loop drops those that run out of room.
            cutoff = i > 1 ? i : 1;
            break;
        }
    }
    const int top = pane->rect.top + (pane->height - ih - 6) / 2;
    int x = left;
    for (tTRANSPORTBUTTON& b : bar->buttons) {
        const int w = (b.style & 0x1) ? 8 : bw;
        if (b.level >= cutoff || (b.state & TBSTATE_HIDDEN) || right - x < w) {
            // Zero width marks the button as not shown; ButtonAt, DrawButtons and
            // TimeBox_GetButtonRect all test for it.
            b.rect = {x, top, x, top + ih + 6};
            continue;
        }
        b.rect = {x, top, x + w, top + ih + 6};
        x += w;
    }
}

// Returns -1 for a miss, a separator, a button not shown or a null bar. An index of 0 or more
// therefore proves that bar is not null, which the callers rely on.
int ButtonAt(const tTRANSPORTBAR* bar, POINT pt)
{
    for (size_t i = 0; bar && i < bar->buttons.size(); ++i) {
        const tTRANSPORTBUTTON& b = bar->buttons[i];
        if (!(b.style & 0x1) && b.rect.right > b.rect.left && PtInRect(&b.rect, pt))
            return (int)i;
    }
    return -1;
}

void InvalidateButton(tTRACKVIEW* view, const tTRANSPORTBUTTON& b)
{
    if (view->hwnd)
        InvalidateRect(view->hwnd, &b.rect, FALSE);
}

// The code travels in the high word of wParam: 2 when a repeating button goes down, 3 when a
// button is released with the pointer over it.
void SendButtonCommand(tTRACKVIEW* view, const tTRANSPORTBUTTON& b, int code)
{
    if (view->hwnd)
        SendMessageW(view->hwnd, WM_COMMAND, MAKEWPARAM(b.command, code), 0);
}

void DrawButtons(tTRACKVIEW* view, HDC dc)
{
    tTRANSPORTBAR* bar = BarOf(view);
    if (!bar || bar->buttons.empty())
        return;
    const tCOMMANDICONS* icons = CommandIcons_Get();
    if (!icons)
        return;
    // Matches the 8 and 6 pixels of padding that LayoutButtons adds. The first button shown
    // replaces it, because the strip may have been laid out with the 16-pixel default before the
    // icons existed: a 20-pixel icon in a 24-pixel button gets an offset of 2.
    POINT offset = {4, 3};
    for (const tTRANSPORTBUTTON& b : bar->buttons)
        if (!(b.style & 0x1) && b.rect.right > b.rect.left) {
            offset = {(b.rect.right - b.rect.left - icons->iconWidth) / 2, (b.rect.bottom - b.rect.top - icons->iconHeight) / 2};
            break;
        }
    for (size_t i = 0; i < bar->buttons.size(); ++i) {
        const tTRANSPORTBUTTON& b = bar->buttons[i];
        if (b.rect.right <= b.rect.left)
            continue;
        if (b.style & 0x1) {
            RECT edge = {b.rect.left + 3, b.rect.top + 2, b.rect.left + 5, b.rect.bottom - 2};
            DrawEdge(dc, &edge, EDGE_ETCHED, BF_LEFT);
            continue;
        }
        // The loop button mirrors the view's own state, so it stays right without its stored
        // button state being updated.
        const bool checked = b.command == kCmdLoop ? (view->state & TVS_LOOP) != 0 : (b.state & TBSTATE_CHECKED) != 0;
        // The hot button is recognised by comparing rectangles, so hotRect must hold exactly the
        // rectangle stored for the button.
        const bool hot = EqualRect(&view->hotRect, &b.rect) != 0;
        const bool pressed = (int)i == bar->pressed && bar->down;
        Ui_DrawButton(dc, &b.rect, offset.x, offset.y, b.image, icons->normal,
                      icons->hot ? icons->hot : icons->normal, icons->disabled ? icons->disabled : icons->normal,
                      !(b.state & TBSTATE_INDETERMINATE), hot, pressed, checked, FALSE);
    }
}

// True while playback runs and the user has not scrolled away. The position box then shows the
// play position in place of the selection start.
bool Following(const tTRACKVIEW* view)
{
    return (view->state & TVS_PLAYING) && !(view->state & TVS_USERSCROLLED);
}

int TextWidth(HDC dc, const wchar_t* text)
{
    SIZE size = {};
    GetTextExtentPoint32W(dc, text, (int)wcslen(text), &size);
    return size.cx;
}

// Takes the strip off the bottom of area and shrinks area for whatever is laid out next. With a
// font height of 13 the strip is 29 high: an area from 0 to 300 gives a strip from 271 to 300 and
// leaves 0 to 271. If there is less room the strip takes what there is, down to 0.
void TimeBox_Layout(tTRACKVIEW* view, tTVPANE* pane, RECT* area)
{
    int height = NkGetUIFontSize(kFont).cy + 16;
    if (height > area->bottom - area->top)
        height = area->bottom - area->top > 0 ? area->bottom - area->top : 0;
    pane->rect = {area->left, area->bottom - height, area->right, area->bottom};
    pane->width = area->right - area->left;
    pane->height = height;
    area->bottom -= height;
    TrackView_LayoutTimeBoxes(view, pane);
}

// Returns the part code, or 0 for a miss. It also writes the tip text and tip flags into the view
// on a hit, so calling it just to learn the part, as HelpIdAt does, has that side effect.
uint32_t TimeBox_HitTest(tTRACKVIEW* view, tTVPANE* pane, int x, int y)
{
    const POINT pt = {x, y};
    for (int box = 0; box < 3; ++box) {
        if (!PtInRect(&pane->boxes[box], pt))
            continue;
        // Right for box 1 and box 2, whose strings follow each other; box 0 picks its own string
        // below.
        UINT tip = IDS_TB_SELECTION_END + box - 1;
        if (box == 0) {
            int64_t start = 0, length = 0;
            TrackView_GetSelectionRange(view, &start, &length);
            tip = Following(view) ? IDS_TB_PLAY_POSITION : length > 0 ? IDS_TB_SELECTION_START : IDS_TB_CURSOR_POSITION;
        }
        wchar_t text[257];
        WindowHook_LoadString(tip, text, 257);
        wcsncpy(view->tipText, text, 255);
        // wcsncpy leaves no terminator when the text is cut off, so one is set by hand.
        view->tipText[255] = 0;
        view->state |= TVS_TIPWANTED | TVS_TIPTEXT;
        return (uint32_t)(TBP_POSITION + box);
    }
    const tTRANSPORTBAR* bar = BarOf(view);
    const int i = ButtonAt(bar, pt);
    if (i >= 0) {
        const tTRANSPORTBUTTON& b = bar->buttons[(size_t)i];
        wchar_t text[257];
        WindowHook_ToolbarCommandText(b.command, text, 257);
        wcsncpy(view->tipText, text, 255);
        view->tipText[255] = 0;
        view->state |= TVS_TIPWANTED | TVS_TIPTEXT;
        return (uint32_t)((b.state & TBSTATE_INDETERMINATE) ? kDisabledPart : kButtonPart + i);
    }
    return 0;
}

// A box's edit item heads the time-format menu.
void BoxMenu(tTRACKVIEW* view, tTVPANE* pane, int box, LPARAM at)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    TimeRuler_PrepareFormatMenu(view, menu);
    wchar_t text[64];
    WindowHook_LoadString(IDS_TB_EDIT_START + box - 1, text, 64);
    // Both inserts go to position 0, so the separator is added first and the edit item then pushes
    // it down to second place.
    InsertMenuW(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING, 32976 + box, text);
    SetMenuDefaultItem(menu, 32976 + box, FALSE);
    POINT pt = {GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    // A position of -1 means the menu was asked for from the keyboard; it then opens at the lower
    // left corner of the box.
    if (at == -1) {
        pt = {pane->boxes[box - 1].left, pane->boxes[box - 1].bottom};
        ClientToScreen(view->hwnd, &pt);
    }
    // With TPM_RETURNCMD the choice comes back as the return value and no WM_COMMAND is sent; 0
    // means nothing was chosen and matches neither range below.
    const UINT chosen = (UINT)TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, 0, view->hwnd, nullptr);
    DestroyMenu(menu);
    if (chosen >= 32977 && chosen <= 32979)
        TrackView_EditTimeBox(view, (int)chosen - 32976);
    else if (chosen >= ID_RULER_FORMAT_FIRST && chosen <= ID_RULER_FORMAT_LAST)
        TrackView_TimeFormatCommand(view, pane, chosen);
}

// Set or cleared by each left press and consumed on release, so that editing a box starts once the
// button is up and the capture has been let go.
bool s_DoubleClicked;

LRESULT TimeBox_Mouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM, LPARAM lParam)
{
    const int part = (int)(view->hitCode & 0xffff);
    tTRANSPORTBAR* bar = BarOf(view);
    const POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        s_DoubleClicked = msg == WM_LBUTTONDBLCLK;
        // The capture keeps moves and the release coming here when the pointer leaves the window,
        // which the pressed state of a button depends on.
        SetCapture(view->hwnd);
        if (const int i = ButtonAt(bar, at); i >= 0 && !(bar->buttons[(size_t)i].state & TBSTATE_INDETERMINATE)) {
            bar->pressed = i;
            bar->down = true;
            InvalidateButton(view, bar->buttons[(size_t)i]);
            if (bar->buttons[(size_t)i].style & 0x80)
                SendButtonCommand(view, bar->buttons[(size_t)i], 2);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (bar && bar->pressed >= 0) {
            // Sliding off the held button lifts it and sliding back presses it again; other
            // buttons do not react meanwhile. Repainting happens only when this changes.
            const bool over = ButtonAt(bar, at) == bar->pressed;
            if (over != bar->down) {
                bar->down = over;
                InvalidateButton(view, bar->buttons[(size_t)bar->pressed]);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == view->hwnd)
            ReleaseCapture();
        if (bar && bar->pressed >= 0) {
            // A release away from the button sends nothing.
            const tTRANSPORTBUTTON b = bar->buttons[(size_t)bar->pressed];
            const bool send = bar->down;
            bar->pressed = -1;
            bar->down = false;
            InvalidateButton(view, b);
            if (send)
                SendButtonCommand(view, b, 3);
            return 0;
        }
        // The part comes from the view's stored hit code, so the release point is checked against
        // the box again before editing starts.
        if (s_DoubleClicked && part >= TBP_POSITION && part <= TBP_LENGTH) {
            const POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            s_DoubleClicked = false;
            if (PtInRect(&pane->boxes[part - 1], pt))
                TrackView_EditTimeBox(view, part);
        }
        return 0;
    // Drops a press without sending a command, then gives up the capture.
    case WM_CANCELMODE:
        s_DoubleClicked = false;
        if (bar && bar->pressed >= 0) {
            InvalidateButton(view, bar->buttons[(size_t)bar->pressed]);
            bar->pressed = -1;
            bar->down = false;
        }
        if (GetCapture() == view->hwnd)
            ReleaseCapture();
        return 0;
    case WM_RBUTTONUP:
        TrackView_RouteContextMenu(view, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), view->hitCode, 1);
        return 0;
    case WM_CONTEXTMENU:
        if (part >= TBP_POSITION && part <= TBP_LENGTH)
            BoxMenu(view, pane, part, lParam);
        return 0;
    default:
        return 0;
    }
}

void TimeBox_Paint(tTRACKVIEW* view, tTVPANE* pane, HDC dc, const RECT*)
{
    RECT r = pane->rect;
    if (pane->flags & 0x8) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    } else {
        RECT bottom = r;
        // BF_ADJUST shrinks the rectangle past the line just drawn, so the raised face that
        // follows does not paint over it.
        DrawEdge(dc, &bottom, BDR_SUNKENOUTER, BF_BOTTOM | BF_ADJUST);
        Skin_DrawEdge(dc, &bottom, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
    }
    for (RECT box : pane->boxes)
        if (box.right > box.left)
            DrawEdge(dc, &box, BDR_SUNKENOUTER, BF_RECT);
    TrackView_DrawTimeBoxes(view, dc);
    DrawButtons(view, dc);
}

// The three boxes answer with their hit codes; strip buttons with their commands.
const tNKHELPID kBoxHelp[] = {{0x80001, 37700}, {0x80002, 37750}, {0x80003, 37800}, {0, 0}};
const tNKHELPID kTrimmerStripHelp[] = {
    {0x80001, 37700}, {0x80002, 37750}, {0x80003, 37800}, {31015, 38425}, {31001, 38426},
    {31003, 38427},   {31002, 38428},   {31005, 38429},   {31004, 38430}, {31007, 38431},
    {31006, 38432},   {31008, 38433},   {32744, 38411},   {32745, 38412}, {0, 0},
};

// The pane's code with the hit at the point; a strip button's command when a button is hit.
int32_t HelpIdAt(tTRACKVIEW* view, tTVPANE* pane, int x, int y, bool* button)
{
    // For a hit on a button the low bits are 128 + index, so 130 yields index 2. Boxes, misses and
    // disabled buttons (127) fall below that range and return the combined code itself.
    const uint32_t code = pane->code | (TimeBox_HitTest(view, pane, x, y) & 0xFFFF);
    *button = false;
    if ((code & 0xFFFF) < static_cast<uint32_t>(kButtonPart) || (code & 0xFFFF) > 0xFF)
        return static_cast<int32_t>(code);
    const size_t index = code & 0x7F;
    const tTRANSPORTBAR* bar = BarOf(view);
    // The index is checked against the current list before use; failing that, the id is 0 and
    // button stays false.
    if (index >= static_cast<size_t>(kMaxButtons) || !bar || index >= bar->buttons.size())
        return 0;
    *button = true;
    return bar->buttons[index].command;
}

// The main timeline: the boxes' own topics; a strip button goes to the window's help as its command.
int TrackView_TimeBoxHelp(tTRACKVIEW* view, tTVPANE* pane, int x, int y)
{
    bool button;
    const int32_t id = HelpIdAt(view, pane, x, y, &button);
    if (!button)
        return NkHelp_ContextPopupHelp(nullptr, view->hwnd, 0, id, kBoxHelp, 0);
    // A button's help is forwarded to the parent window as a WM_HELP for a menu item, with the
    // command as its id. Without a command or a parent nothing is sent.
    HWND parent = view->hwnd ? GetParent(view->hwnd) : nullptr;
    if (!id || !parent)
        return 0;
    HELPINFO info = {};
    info.cbSize = sizeof(info);
    info.iContextType = HELPINFO_MENUITEM;
    info.iCtrlId = id;
    info.hItemHandle = view->hwnd;
    GetCursorPos(&info.MousePos);
    return SendMessageW(parent, WM_HELP, 0, reinterpret_cast<LPARAM>(&info)) ? 1 : 0;
}

} // namespace

// Boxes and buttons are both looked up in one table here, so it does not matter which kind was
// hit.
int TrackView_TrimmerTimeBoxHelp(tTRACKVIEW* view, tTVPANE* pane, int x, int y)
{
    bool button;
    const int32_t id = HelpIdAt(view, pane, x, y, &button);
    return id ? NkHelp_ContextPopupHelp(nullptr, view->hwnd, 0, id, kTrimmerStripHelp, 0) : 0;
}

const tTVPANEHANDLERS g_TimeBoxPane = {nullptr, TimeBox_Layout, TimeBox_HitTest, TimeBox_Mouse,        TimeBox_Paint,
                                       nullptr, nullptr,        nullptr,         TrackView_TimeBoxHelp};
const tTVPANEHANDLERS g_TrimmerTimeBoxPane = {nullptr, TimeBox_Layout, TimeBox_HitTest, TimeBox_Mouse, TimeBox_Paint,
                                              nullptr, nullptr,        nullptr,         TrackView_TrimmerTimeBoxHelp};

void TrackView_LayoutTimeBoxes(tTRACKVIEW* view, tTVPANE* pane)
{
    // Cleared before the early return, so a collapsed pane leaves no box that could be drawn or
    // hit.
    for (RECT& box : pane->boxes)
        box = {};
    if (pane->height <= 0 || pane->width <= 0)
        return;
    HDC dc = GetDC(view->hwnd);
    HGDIOBJ old = SelectObject(dc, NkGetUIFont(kFont));
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    // As wide as the longest time the view may show: twice its extent.
    wchar_t text[NKTIME_MAXCHARS];
    NkNanoTimeToTextEx(text, &view->timeFormat, TrackView_GetTimeExtent(view) * 2, NKTIME_DURATION);
    int b = TextWidth(dc, text);
    SelectObject(dc, old);
    ReleaseDC(view->hwnd, dc);
    // At least ten average characters wide, so a short time format does not make the boxes tiny.
    if (b < 10 * tm.tmAveCharWidth)
        b = 10 * tm.tmAveCharWidth;
    const int w = b + 6, half = tm.tmAveCharWidth / 2, fontHeight = tm.tmHeight;
    int left = pane->rect.left, right = pane->rect.right;
    if (!(pane->flags & 0x8)) {
        left += half;
        right -= half;
    }
    const int bottom = pane->rect.bottom - (pane->height - fontHeight - 4) / 2, top = bottom - fontHeight - 4;
    // Placed from the right, and each box needs more room than its own width: five box widths for
    // the length (5 * b + 30 is 5 * w), four for the end, three for the position, measured against
    // what remains. With b = 80, w = 86 and a gap of 3, 450 pixels hold all three boxes and leave
    // 183 for the buttons. With 400 the length box is left out, the other two fit and 222 remain.
    struct {
        int box;
        uint32_t hideFlag;
        int needs;
    } order[] = {{2, 0x4, 5 * b + 30}, {1, 0x2, 4 * w}, {0, 0x1, 3 * w}};
    for (const auto& o : order) {
        if ((pane->flags & o.hideFlag) || right - left < o.needs)
            continue;
        pane->boxes[o.box] = {right - w, top, right, bottom};
        right -= w + half;
    }
    LayoutButtons(view, pane, right);
}

// A layout of 0 or less removes the bar. Any other value reloads it and lays the strip out again,
// since the new buttons have no rectangles until then.
void TimeBox_SetButtonLayout(tTRACKVIEW* view, int layout)
{
    if (!view)
        return;
    if (layout <= 0) {
        s_Bars.erase(view);
        return;
    }
    LoadButtons(view, layout);
    if (tTVPANE* pane = view->panes[TVP_TIMEBOXES])
        TrackView_LayoutTimeBoxes(view, pane);
}

// Returns 1 only for a button that is shown. For one that is not, rect still receives its
// zero-width rectangle; for an unknown command rect is left untouched.
int TimeBox_GetButtonRect(const tTRACKVIEW* view, int command, RECT* rect)
{
    const tTRANSPORTBAR* bar = BarOf(view);
    for (size_t i = 0; bar && i < bar->buttons.size(); ++i)
        if (bar->buttons[i].command == command && !(bar->buttons[i].style & 0x1)) {
            *rect = bar->buttons[i].rect;
            return rect->right > rect->left ? 1 : 0;
        }
    return 0;
}

// Returns the character count, 0 for an empty box. The box argument is 1 to 3, one more than the
// index into pane->boxes. Greyed is set only when the length box falls back to the loop length
// because there is no selection length to show.
int TimeBox_Text(const tTRACKVIEW* view, int box, wchar_t* text, int capacity, bool* greyed)
{
    *greyed = false;
    text[0] = 0;
    // A buffer too small for the longest time gets an empty string instead of a cut-off time.
    if (capacity < NKTIME_MAXCHARS)
        return 0;
    int64_t start = 0, length = 0;
    TrackView_GetSelectionRange(view, &start, &length);
    if (Following(view)) {
        if (box == TBP_POSITION)
            return NkNanoTimeToTextEx(text, &view->timeFormat, view->playPosition, 0);
        length = 0;   // the end box is empty; the length box shows the loop's
    }
    switch (box) {
    case TBP_POSITION:
        return NkNanoTimeToTextEx(text, &view->timeFormat, start, 0);
    case TBP_END:
        return length > 0 ? NkNanoTimeToTextEx(text, &view->timeFormat, start + length, 0) : 0;
    case TBP_LENGTH:
        if (length > 0)
            return NkNanoTimeToTextEx(text, &view->timeFormat, length, NKTIME_DURATION);
        if (view->loopLength > 0) {
            *greyed = true;
            return NkNanoTimeToTextEx(text, &view->timeFormat, view->loopLength, NKTIME_DURATION);
        }
        return 0;
    default:
        return 0;
    }
}

// Accepts a null dc and then borrows the window's own, so the times can be refreshed outside a
// paint. The comparison with g_TimeBoxPane limits the text to panes using that table.
void TrackView_DrawTimeBoxes(tTRACKVIEW* view, HDC dc)
{
    const tTVPANE* pane = view ? view->panes[TVP_TIMEBOXES] : nullptr;
    if (!pane || pane->handlers != &g_TimeBoxPane || pane->height <= 0)
        return;
    HDC own = dc ? nullptr : (view->hwnd ? GetDC(view->hwnd) : nullptr);
    if (!dc && !own)
        return;
    HDC target = dc ? dc : own;
    HGDIOBJ oldFont = SelectObject(target, NkGetUIFont(kFont));
    const UINT oldAlign = SetTextAlign(target, TA_RIGHT | TA_TOP);
    const COLORREF oldBack = SetBkColor(target, GetSysColor(COLOR_BTNFACE));
    const COLORREF oldText = GetTextColor(target);
    TEXTMETRICW tm = {};
    GetTextMetricsW(target, &tm);
    for (int box = 0; box < 3; ++box) {
        RECT inner = pane->boxes[box];
        if (inner.right <= inner.left)
            continue;
        InflateRect(&inner, -1, -1);
        wchar_t text[NKTIME_MAXCHARS];
        bool greyed = false;
        const int n = TimeBox_Text(view, box + 1, text, NKTIME_MAXCHARS, &greyed);
        SetTextColor(target, GetSysColor(greyed ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
        const int y = inner.top + (inner.bottom - inner.top - tm.tmHeight) / 2;
        // ETO_OPAQUE fills the whole inner box even when n is 0, which wipes the previous time.
        // TA_RIGHT makes the x given here the right end of the text.
        ExtTextOutW(target, inner.right - 2, y, ETO_OPAQUE | ETO_CLIPPED, &inner, text, (UINT)n, nullptr);
    }
    SetTextColor(target, oldText);
    SetBkColor(target, oldBack);
    SetTextAlign(target, oldAlign);
    SelectObject(target, oldFont);
    if (own)
        ReleaseDC(view->hwnd, own);
}

// Runs the in-place editor on one box and applies the result to the selection. Returns 1 only if a
// selection was set; a cancelled edit, unreadable text or an unchanged value returns 0. Editing
// starts from the selection's values even while the box shows the play position.
int TrackView_EditTimeBox(tTRACKVIEW* view, int box)
{
    const tTVPANE* pane = view ? view->panes[TVP_TIMEBOXES] : nullptr;
    if (!pane || box < TBP_POSITION || box > TBP_LENGTH || !view->hwnd)
        return 0;
    int64_t S = 0, L = 0;
    TrackView_GetSelectionRange(view, &S, &L);
    const uint32_t mode = box == TBP_LENGTH ? NKTIME_DURATION : 0;
    const int64_t value = box == TBP_POSITION ? S : box == TBP_END ? S + L : L;
    wchar_t text[81];
    NkNanoTimeToTextEx(text, &view->timeFormat, value, mode);
    RECT at = pane->boxes[box - 1];
    // A box that is not shown can still be edited, in a 120-pixel field at the right end of the
    // strip.
    if (at.right <= at.left)
        at = {pane->rect.right - 120, pane->rect.top, pane->rect.right, pane->rect.bottom};
    if (!InPlaceEdit_Run(view->hwnd, at, NkGetUIFont(kFont), text, 81))
        return 0;
    const wchar_t* p = text;
    while (*p == L' ' || *p == L'\t')
        ++p;
    // A leading sign makes the entry relative: it is read as a duration and added to or taken from
    // the old value, so plus 2 seconds on a value of 10 seconds gives 12.
    int sign = 0;
    if (*p == L'-' || *p == L'+') {
        sign = *p == L'-' ? -1 : 1;
        ++p;
    }
    int64_t n = 0;
    const wchar_t* end = p;
    if (NkTextToNanoTimeTokenEx(p, &view->timeFormat, 0, mode | (sign ? NKTIME_DURATION : 0u), &n, &end) != 0)
        return 0;   // nothing there reads as a time
    if (sign)
        n = value + sign * n;
    if (n == value)
        return 0;
    // A result of zero is accepted only if reading stopped at the end of the text, a '0', a space
    // or a tab. With other characters left over the selection stays as it was.
    if (n == 0 && *end && *end != L'0' && *end != L' ' && *end != L'\t')
        return 0;
    int64_t newS = S, newL = L;
    const bool move = g_Prefs.moveSelectionOnEdit != 0;
    switch (box) {
    case TBP_POSITION:
        // Without the move preference the end stays put: start 10, length 5 and a new start of 12
        // give length 3. With it the length is kept and the whole selection shifts.
        if (L > 0 && !move)
            newL = S + L - n;
        newS = n;
        break;
    case TBP_END:
        if (!move || L == 0) {
            newL = n - S;
        } else if (n == S) {
            newL = 0;
        } else if (n - L >= 0) {
            newS = n - L;
        } else {
            newL = n - S;
        }
        break;
    default:
        newL = n;
        break;
    }
    TrackView_SetSelectionEx(view, newS, newL, 3);
    if (newS < view->leftTime || newS > view->leftTime + view->visibleSpan) {
        // Scrolls so that the new start sits a tenth of the span in from the left edge, but not
        // before time 0: with a span of 100, a start of 500 gives a left edge of 490 and a start
        // of 5 gives 0.
        const int64_t left = newS - view->visibleSpan / 10;
        TrackView_SetVisibleRange(view, left > 0 ? left : 0, view->visibleSpan, 0);
    }
    TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_TIMEBOXES);
    return 1;
}
