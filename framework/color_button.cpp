// Colour swatches and the colour button with its two ways of editing: the Windows colour dialog and
// the kernel picker dropped below the button.
#include "framework/color_button.h"

#include <windowsx.h>
#include <commdlg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/helpers.h"
#include "framework/nkapp.h"
#include "framework/popupdlg.h"
#include "framework/xptheme.h"
#include "nkcolorpick.h"
#include "nkmetric.h"

namespace {

// Draws colours with transparency over checkerboards and runs a button that edits such a colour.
// The button's window procedure turns mouse and keys into a pressed part, and releasing the swatch
// opens the Windows dialog while the arrow opens the drop-down. Both editors write the button's
// colour first and then tell the parent, if the style asks for it. The drop-down runs a message
// loop of its own, so the button, the picker or their parent may change or vanish before it
// returns. The active flag, the pressed flags and the capture part carry the state between these
// paths.
constexpr int kCheckerCell = 5;
// Where the drop-down may go, in order: below (left edges, centred, right edges), above, then left
// and right of the button.
constexpr uint32_t kDropPlacements[] = {3, 7, 11, 2, 6, 10, 0, 16, 32, 1, 17, 33};
// Parts of the button.
enum { PART_NONE = 0, PART_SWATCH = 1, PART_ARROW = 2 };
// Posted by the drop-down to itself when the picker's colour changed, for the drop-down's loop.
constexpr UINT kDropColorChanged = WM_APP + 0x44;
// The toolbar parts and states the button draws with.
enum { TOOLPART_SPLIT = XPPART_TOOLSPLIT, TOOLPART_SPLITDROP = XPPART_TOOLSPLITDROPDOWN,
       TOOLSTATE_NORMAL = XPSTATE_NORMAL, TOOLSTATE_HOT = XPSTATE_HOT, TOOLSTATE_PRESSED = XPSTATE_PRESSED };

// The custom colours when the preference store holds none.
COLORREF g_CustomColors[16];

// Cuts the fraction off after clamping, so 127.5 becomes 127 and 300 becomes 255. NaN and both
// infinities give 0, since they are caught before the clamp.
BYTE Byte(double v)
{
    if (!std::isfinite(v))
        return 0;
    v = std::fmin(255.0, std::fmax(0.0, v));
    return static_cast<BYTE>(std::trunc(v));
}

// Applies one blending formula to red, green and blue with the same alpha. The formula is a plain
// function pointer, so the lambdas passed in cannot capture anything.
COLORREF Mixed(const tNKDIBPIXEL& c, BYTE (*channel)(double c, double a))
{
    const double a = c.c[NKDIBPX_ALPHA];
    return RGB(channel(c.c[NKDIBPX_RED], a), channel(c.c[NKDIBPX_GREEN], a), channel(c.c[NKDIBPX_BLUE], a));
}

// The message is sent, not posted: the parent's handler has finished when this returns, and it may
// have changed or destroyed the button meanwhile. Set the new state before calling.
void Notify(CNkColorButton* b, UINT code)
{
    HWND wnd = b->m_hWnd;
    if (!wnd || !(GetWindowLongW(wnd, GWL_STYLE) & NKCOLORBTN_NOTIFY))
        return;
    if (HWND parent = GetParent(wnd))
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(wnd), code), reinterpret_cast<LPARAM>(wnd));
}

void Repaint(CNkColorButton* b)
{
    if (b->m_hWnd)
        InvalidateRect(b->m_hWnd, nullptr, FALSE);
}

// Read from the window at each use, so a style changed later takes effect without being stored
// here. Without a window no style bit is set.
DWORD Style(const CNkColorButton* b)
{
    return b->m_hWnd ? static_cast<DWORD>(GetWindowLongW(b->m_hWnd, GWL_STYLE)) : 0;
}

// The swatch and the arrow are the toolbar's split button and its drop-down, in the theme's look.
void DrawToolPart(HDC dc, int part, int state, const RECT& rect)
{
    ThemeParts_GetToolbar()->DrawBackground(dc, part, state, &rect, nullptr);
}

// The split position comes from the last WM_SIZE. Without the arrow style it equals the right
// edge, so every point inside is the swatch.
int HitPart(const CNkColorButton* b, int x, int y)
{
    RECT rc;
    GetClientRect(b->m_hWnd, &rc);
    if (x < rc.left || x >= rc.right || y < rc.top || y >= rc.bottom)
        return PART_NONE;
    return x < b->m_nSwatchRight ? PART_SWATCH : PART_ARROW;
}

uint32_t* PartFlags(CNkColorButton* b, int part)
{
    return part == PART_SWATCH ? &b->m_dwSwatch : part == PART_ARROW ? &b->m_dwArrow : nullptr;
}

// Fills the whole client area itself, because WM_ERASEBKGND erases nothing.
void Paint(CNkColorButton* b, HWND wnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    RECT rc;
    GetClientRect(wnd, &rc);
    // The parent is asked for its dialog brush so that the button's background matches it; the
    // system's button face stands in when there is no parent or no brush.
    HWND parent = GetParent(wnd);
    HBRUSH face = parent ? reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc),
                                                                 reinterpret_cast<LPARAM>(parent)))
                         : nullptr;
    FillRect(dc, &rc, face ? face : GetSysColorBrush(COLOR_BTNFACE));
    const DWORD style = Style(b);
    const bool hotAlways = (style & NKCOLORBTN_ALWAYSHOT) != 0;
    RECT swatch = {rc.left, rc.top, b->m_nSwatchRight, rc.bottom};
    const bool pressed = (b->m_dwSwatch & NKCOLORBTN_PRESSED) != 0;
    // A drop-down opened by the keyboard has no captured part, while one opened by the mouse keeps
    // the arrow there. The swatch is lit just for the keyboard case.
    const bool keyboardDrop = b->m_bDropActive && (b->m_dwArrow & NKCOLORBTN_PRESSED) && b->m_nCapturePart == 0;
    const int swatchState = pressed ? TOOLSTATE_PRESSED
                            : ((b->m_dwSwatch & NKCOLORBTN_HOT) || keyboardDrop || hotAlways) ? TOOLSTATE_HOT
                                                                                               : TOOLSTATE_NORMAL;
    DrawToolPart(dc, TOOLPART_SPLIT, swatchState, swatch);
    RECT area = swatch;
    // The pressed swatch has the same size but sits one pixel further right and down. For a 40 x
    // 24 part the colour area is (5, 4)-(35, 20) normally and (6, 5)-(36, 21) when pressed.
    if (pressed) {
        area.left += 3, area.top += 3, area.right -= 1, area.bottom -= 1;
    } else {
        InflateRect(&area, -2, -2);
    }
    InflateRect(&area, -3, -2);
    if (area.right > area.left && area.bottom > area.top) {
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        NkColor_DrawSwatch(dc, area, b->m_Color, false);
    }
    if (style & NKCOLORBTN_DROPARROW) {
        RECT arrow = {b->m_nSwatchRight, rc.top, rc.right, rc.bottom};
        const int arrowState = (b->m_dwArrow & NKCOLORBTN_PRESSED) ? TOOLSTATE_PRESSED
                               : ((b->m_dwArrow & NKCOLORBTN_HOT) || hotAlways) ? TOOLSTATE_HOT
                                                                                 : TOOLSTATE_NORMAL;
        DrawToolPart(dc, TOOLPART_SPLITDROP, arrowState, arrow);
    }
    // While the drop-down is active the focus frame is left out, even if the button holds the
    // focus.
    if (GetFocus() == wnd && !b->m_bDropActive) {
        RECT focus = swatch;
        InflateRect(&focus, -1, -1);
        DrawFocusRect(dc, &focus);
    }
    EndPaint(wnd, &ps);
}

// Returning 0 leaves every message, including the one handled here, to the colour dialog's own
// processing.
UINT_PTR CALLBACK CentreHook(HWND dialog, UINT msg, WPARAM, LPARAM)
{
    if (msg == WM_INITDIALOG)
        Dlg_CenterOverOwner(dialog);
    return 0;
}

HNKMETRIC Store()
{
    return g_NkApp ? g_NkApp->m_hMetric : nullptr;
}

// The drop-down's dialog: a picker that lost the focus to a window outside it ends the drop-down;
// the picker's colour changes are handed to the drop-down's loop through the queue (the picker
// tells its parent by a sent message, which the loop never sees).
INT_PTR CALLBACK DropDownProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
        return TRUE;
    // A control's notification carries its window in lParam; menu and accelerator commands have 0
    // there and are passed over.
    if (msg == WM_COMMAND && lParam) {
        const UINT code = HIWORD(wParam);
        // Focus that went to the dialog itself does not count as leaving. Other losses are posted
        // under the button's own code, which RunDropDown looks for.
        if (code == NKCOLORPICK_N_KILLFOCUS && GetFocus() != dialog) {
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(LOWORD(wParam), NKCOLORBTN_N_PICKEREND), lParam);
            return TRUE;
        }
        if (code == NKCOLORPICK_N_CHANGED) {
            PostMessageW(dialog, kDropColorChanged, 0, lParam);
            return TRUE;
        }
    }
    return FALSE;
}

// Presses on captions and borders count too, so clicking another window's title bar ends the
// drop-down as a click inside that window does.
bool IsPress(UINT msg)
{
    switch (msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN: case WM_NCLBUTTONDBLCLK: case WM_NCRBUTTONDOWN: case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN: case WM_NCMBUTTONDBLCLK:
        return true;
    default:
        return false;
    }
}

// The drop-down's own loop: true when it ends with OK.
bool RunDropDown(CNkColorButton* b)
{
    HWND button = b->m_hWnd, drop = b->m_hDropDown, picker = b->m_hPicker;
    auto onPicker = [&](HWND w) { return w == drop || w == picker || (picker && IsChild(picker, w)); };
    for (;;) {
        MSG m;
        const BOOL got = GetMessageW(&m, nullptr, 0, 0);
        // This loop has swallowed WM_QUIT, so it is posted again with its exit code for the loop
        // outside.
        if (got == 0) {
            PostQuitMessage(static_cast<int>(m.wParam));
            return false;
        }
        // An earlier message may have destroyed either window, so both are checked before the new
        // message is used.
        if (got < 0 || !IsWindow(drop) || !IsWindow(button))
            return false;
        if (m.message == WM_CANCELMODE)
            return false;
        if (IsPress(m.message)) {
            // The picker keeps its own presses, including those on its child windows and on the
            // frame around it.
            if (onPicker(m.hwnd)) {
                DispatchMessageW(&m);
                continue;
            }
            // A press elsewhere accepts the colour and is put back in the queue, so the window
            // clicked still gets it. A press on the button is dropped; otherwise the same click
            // would open the drop-down again.
            if (m.hwnd != button)
                PostMessageW(m.hwnd, m.message, m.wParam, m.lParam);
            return true;
        }
        // These keys are tested before dispatch, so the picker never sees Escape or Enter. Up
        // closes the drop-down just when the button has the keyboard.
        if (m.message == WM_KEYDOWN) {
            if (m.wParam == VK_ESCAPE)
                return false;
            if (m.wParam == VK_RETURN || (m.wParam == VK_UP && m.hwnd == button))
                return true;
        }
        // Keeps the button in step while the user is still choosing: the colour is fetched and
        // painted, and the parent hears of it. A later cancel undoes this.
        if (m.message == kDropColorChanged && m.hwnd == drop) {
            SendMessageW(picker, NKCOLORPICK_GETCOLOR, 0, reinterpret_cast<LPARAM>(b->m_Color.c));
            Repaint(b);
            Notify(b, NKCOLORBTN_N_CHANGED);
            continue;
        }
        if (m.message == WM_COMMAND && (onPicker(m.hwnd) || m.hwnd == button)) {
            // The parent is told that the picker lost the focus, and the drop-down ends as a
            // cancel.
            if (HIWORD(m.wParam) == NKCOLORBTN_N_PICKEREND) {
                Notify(b, NKCOLORBTN_N_PICKEREND);
                return false;
            }
        }
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

} // namespace

// ---- Colours and swatches ----

tNKDIBPIXEL NkColor_Black()
{
    return tNKDIBPIXEL{{0, 0, 0, 1.0f}};
}

// Alpha is ignored, not blended in: a half-transparent red gives the same result as an opaque one.
COLORREF NkColor_ToColorRef(const tNKDIBPIXEL& color)
{
    return RGB(Byte(color.c[NKDIBPX_RED] * 255.0), Byte(color.c[NKDIBPX_GREEN] * 255.0),
               Byte(color.c[NKDIBPX_BLUE] * 255.0));
}

tNKDIBPIXEL NkColor_FromColorRef(COLORREF color)
{
    return tNKDIBPIXEL{{GetBValue(color) / 255.0f, GetGValue(color) / 255.0f, GetRValue(color) / 255.0f, 1.0f}};
}

// Compares bytes, not values: 0.0 and -0.0 count as different, and there is no tolerance for
// rounding.
bool NkColor_Same(const tNKDIBPIXEL& a, const tNKDIBPIXEL& b)
{
    return std::memcmp(a.c, b.c, sizeof a.c) == 0;
}

COLORREF NkColor_CheckerGrey(const tNKDIBPIXEL& color)
{
    return Mixed(color, [](double c, double a) { return Byte((c - 0.5) * a * 255.0 + 127.5); });
}

// Blends over white. Alpha 0 gives 255; a component of 0 at alpha 0.5 gives 127.5, cut to 127. At
// alpha 1 this and the grey blend agree, so the checks vanish for an opaque colour.
COLORREF NkColor_CheckerWhite(const tNKDIBPIXEL& color)
{
    return Mixed(color, [](double c, double a) { return Byte((a * (c - 1.0) + 1.0) * 255.0); });
}

void NkColor_DrawSwatch(HDC dc, const RECT& outer, const tNKDIBPIXEL& color, bool isCell)
{
    const int w = outer.right - outer.left, h = outer.bottom - outer.top;
    // In a cell, two pixels or less would be taken up by the frame, so nothing is drawn.
    if (isCell && (w <= 2 || h <= 2))
        return;
    if (w <= 0 || h <= 0)
        return;
    const COLORREF before = SetBkColor(dc, RGB(0, 0, 0));
    RECT inner = outer;
    InflateRect(&inner, -1, -1);
    // Shrinking a one-pixel side turns the rectangle inside out; it is made empty instead, and the
    // loops below then draw nothing.
    if (inner.right < inner.left)
        inner.right = inner.left;
    if (inner.bottom < inner.top)
        inner.bottom = inner.top;
    Draw_FrameBetween(dc, &outer, &inner);
    const COLORREF grey = NkColor_CheckerGrey(color), white = NkColor_CheckerWhite(color);
    // Rows of one band share their pattern: the first band is rows 0-3, then every 5 rows.
    for (int y = inner.top; y < inner.bottom;) {
        const int row = y - inner.top;
        // Row 0 gives band 0, ending before row 4; row 4 gives band 1, ending before row 9. An
        // inner height of 12 is thus cut into bands of 4, 5 and 3 rows. The end always lies beyond
        // the current row, so the loop advances.
        const int band = (row + 1) / kCheckerCell;
        const int bandEnd = std::min<int>(inner.bottom, inner.top + (band + 1) * kCheckerCell - 1);
        // Even bands start with white and odd ones with grey, which makes the columns alternate
        // from band to band.
        bool useWhite = band % 2 == 0;
        for (int x = inner.left; x < inner.right; x += kCheckerCell) {
            SetBkColor(dc, useWhite ? white : grey);
            Gdi_FillRect(dc, x, y, std::min<int>(kCheckerCell, inner.right - x), bandEnd - y);
            useWhite = !useWhite;
        }
        y = bandEnd;
    }
    SetBkColor(dc, before);
}

namespace {

// A component premultiplied by alpha, in 0..255, over black (0) or white (1 - alpha added).
BYTE SwatchByte(float c, float a, bool overWhite)
{
    double v = static_cast<double>(c) * a * 255.0;
    if (overWhite)
        v += (1.0 - a) * 255.0;
    return static_cast<BYTE>(v <= 0.0 ? 0 : v >= 255.0 ? 255 : static_cast<int>(v));
}

COLORREF SwatchColour(const tNKDIBPIXEL& color, bool overWhite)
{
    const float a = color.c[3];
    return RGB(SwatchByte(color.c[2], a, overWhite), SwatchByte(color.c[1], a, overWhite),
               SwatchByte(color.c[0], a, overWhite));
}

} // namespace

COLORREF ColourSwatch_OverBlack(const tNKDIBPIXEL& color)
{
    return SwatchColour(color, false);
}

COLORREF ColourSwatch_OverWhite(const tNKDIBPIXEL& color)
{
    return SwatchColour(color, true);
}

void ColourSwatch_Draw(HDC dc, const RECT* rect, const tNKDIBPIXEL& color)
{
    if (!dc || !rect)
        return;
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    if (w <= 0 || h <= 0)
        return;
    const COLORREF dark = SwatchColour(color, false), light = SwatchColour(color, true);
    // Half the shorter side gives two rows or columns of checks across it: 20 x 10 is drawn as 4 x
    // 2 checks of 5 pixels. Odd sizes leave a cut strip at the end, so 11 x 7 has checks of 3 and
    // a last column 2 wide.
    const int cell = std::min(w, h) / 2;
    const COLORREF before = SetBkColor(dc, dark);
    // A side of one pixel gives a cell of 0, with which the loops below would never advance; the
    // area gets the single dark colour.
    if (cell == 0) {
        Gdi_FillRect(dc, rect->left, rect->top, w, h);
    } else {
        // Whole cells at once: the same pixels as one fill per pixel.
        for (int row = 0; row * cell < h; ++row)
            for (int col = 0; col * cell < w; ++col) {
                SetBkColor(dc, (row & 1) == (col & 1) ? dark : light);
                Gdi_FillRect(dc, rect->left + col * cell, rect->top + row * cell, std::min(cell, w - col * cell),
                             std::min(cell, h - row * cell));
            }
    }
    SetBkColor(dc, before);
}

// ---- The button ----

CNkColorButton::CNkColorButton()
    : m_dwSwatch(0), m_dwArrow(0), m_Color(NkColor_Black()), m_nSwatchRight(0), m_bDropActive(0), m_bHadFocus(0),
      m_bTracking(0), m_nCapturePart(PART_NONE), m_hPicker(nullptr), m_hDropDown(nullptr)
{
}

CNkColorButton::~CNkColorButton() = default;

// A press is held in two places: the captured part says where it began, and that part's pressed
// flag says whether the pointer is still over it. Handlers that open an editor return after the
// editor has closed.
LRESULT CNkColorButton::WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case NKCOLORBTN_SETCOLOR:
        if (lParam) {
            // The new colour is repainted but not reported, so a parent can set it from its own
            // handler without being called back.
            std::memcpy(&m_Color, reinterpret_cast<const tNKDIBPIXEL*>(lParam), sizeof m_Color);
            Repaint(this);
        }
        return 0;
    case NKCOLORBTN_GETCOLOR:
        if (!lParam)
            return 0;
        std::memcpy(reinterpret_cast<tNKDIBPIXEL*>(lParam), &m_Color, sizeof m_Color);
        return 1;
    case WM_PAINT: Paint(this, wnd); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: {
        RECT rc;
        GetClientRect(wnd, &rc);
        int right = rc.right - ((Style(this) & NKCOLORBTN_DROPARROW) ? NKCOLORBTN_ARROWWIDTH : 0);
        m_nSwatchRight = right < rc.left ? rc.left : right;
        Repaint(this);
        return 0;
    }
    case WM_LBUTTONDOWN:
    // A double click's second press arrives as its own message; handling it like the first lets
    // fast clicks all count.
    case WM_LBUTTONDBLCLK: {
        const int part = HitPart(this, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        if (part == PART_NONE)
            return 0;
        if (GetFocus() != wnd)
            SetFocus(wnd);
        m_nCapturePart = part;
        *PartFlags(this, part) |= NKCOLORBTN_PRESSED;
        Repaint(this);
        SetCapture(wnd);
        return 0;
    }
    case WM_MOUSEMOVE: {
        // Leave tracking works once per request, so the flag asks for it on the first move and
        // WM_MOUSELEAVE clears it for the next entry. Both parts light up together, wherever the
        // pointer is.
        if (!m_bTracking) {
            m_bTracking = 1;
            m_dwSwatch |= NKCOLORBTN_HOT;
            m_dwArrow |= NKCOLORBTN_HOT;
            TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, wnd, 0};
            TrackMouseEvent(&tme);
            Repaint(this);
        }
        if (m_nCapturePart != PART_NONE && GetCapture() == wnd) {
            uint32_t* flags = PartFlags(this, m_nCapturePart);
            // The pressed look follows the pointer while the capture lasts: dragging off the part
            // lifts it, dragging back presses it again, and a release outside does nothing.
            const bool over = HitPart(this, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)) == m_nCapturePart;
            const uint32_t next = over ? (*flags | NKCOLORBTN_PRESSED) : (*flags & ~NKCOLORBTN_PRESSED);
            if (next != *flags) {
                *flags = next;
                Repaint(this);
            }
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        m_bTracking = 0;
        m_dwSwatch &= ~NKCOLORBTN_HOT;
        m_dwArrow &= ~NKCOLORBTN_HOT;
        Repaint(this);
        return 0;
    case WM_LBUTTONUP: {
        const int part = m_nCapturePart;
        if (part == PART_NONE)
            return 0;
        uint32_t* flags = PartFlags(this, part);
        // Read before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED at
        // once and that handler clears the flag.
        const bool pressed = (*flags & NKCOLORBTN_PRESSED) != 0;
        if (GetCapture() == wnd)
            ReleaseCapture();
        // Put back so that Paint can tell a drop-down opened by the mouse from one opened by the
        // keyboard.
        m_nCapturePart = part;  // releasing the capture cleared it
        if (pressed && part == PART_SWATCH)
            ColorButton_ChooseColor(this);
        else if (pressed && part == PART_ARROW)
            ColorButton_DropDown(this);
        // The dialog or the drop-down may have run for a long time, so the window is checked again
        // before the press is cleared.
        if (m_hWnd) {
            *PartFlags(this, part) &= ~NKCOLORBTN_PRESSED;
            m_nCapturePart = PART_NONE;
            Repaint(this);
        }
        return 0;
    }
    // Capture taken away by another window ends the press without opening anything.
    case WM_CAPTURECHANGED:
        if (m_nCapturePart != PART_NONE) {
            *PartFlags(this, m_nCapturePart) &= ~NKCOLORBTN_PRESSED;
            m_nCapturePart = PART_NONE;
            Repaint(this);
        }
        return 0;
    case WM_GETDLGCODE: {
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        // The dialog manager passes the message it is asking about; without one the key is taken
        // from wParam. Enter and Down are claimed for the button, and other keys keep their dialog
        // meaning.
        const WPARAM key = m && (m->message == WM_KEYDOWN || m->message == WM_CHAR) ? m->wParam : wParam;
        if (key == VK_RETURN || key == VK_DOWN)
            return DLGC_WANTALLKEYS;
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_DOWN && (Style(this) & NKCOLORBTN_DROPARROW)) {
            m_dwArrow |= NKCOLORBTN_PRESSED;
            Repaint(this);
            // Paints the pressed arrow now, before the drop-down is built and its loop starts.
            UpdateWindow(wnd);
            ColorButton_DropDown(this);
            m_dwArrow &= ~NKCOLORBTN_PRESSED;
            Repaint(this);
            return 0;
        }
        if (wParam == VK_RETURN) {
            ColorButton_ChooseColor(this);
            return 0;
        }
        break;
    case WM_SETFOCUS:
        m_bHadFocus = 1;
        Repaint(this);
        return 0;
    case WM_KILLFOCUS: {
        HWND to = reinterpret_cast<HWND>(wParam);
        // Focus lost to the drop-down does not count, so the button remembers to take it back when
        // the drop-down closes.
        if (!m_bDropActive && to != m_hDropDown && to != wnd)
            m_bHadFocus = 0;
        Repaint(this);
        return 0;
    }
    default: break;
    }
    return DefWindowProcW(wnd, msg, wParam, lParam);
}

// The window is created with no size; the parent has to size it, and the WM_SIZE that follows sets
// the split between swatch and arrow. Fails when there is no application object or neither class
// name is set.
NKRESULT ColorButton_Create(CNkColorButton* button, HWND parent, int controlId, DWORD style, DWORD exStyle)
{
    if (!button)
        return NK_E_INVALIDARG;
    (void)NkColorPickInitialize(NkApp_GetInstance(), NKCOLORBTN_PICKERCLASS);
    // The framework's window class (its second is always there when its first is not).
    const wchar_t* cls = nullptr;
    for (int slot = 0; g_NkApp && !cls && slot < 2; ++slot)
        cls = g_NkApp->m_astrClassNames[slot].IsEmpty() ? nullptr : g_NkApp->m_astrClassNames[slot].c_str();
    if (!cls)
        return NK_E_NOWINDOW;
    return CNkWnd_Create(button, exStyle, cls, nullptr, style, 0, 0, 0, 0, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)));
}

void ColorButton_ChooseColor(CNkColorButton* button)
{
    if (!button || !button->m_hWnd)
        return;
    COLORREF custom[16];
    HNKMETRIC store = Store();
    const bool stored = store && NkGetMetricBinary(store, NKCOLORBTN_CUSTOMMETRIC, custom, sizeof custom) > 0;
    // The dialog edits this array in place, so the same pointer serves for saving afterwards.
    COLORREF* colors = stored ? custom : g_CustomColors;
    CHOOSECOLORW cc = {};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = g_NkApp ? CNkApp_GetMainWindow(g_NkApp) : nullptr;
    if (!cc.hwndOwner)
        cc.hwndOwner = GetAncestor(button->m_hWnd, GA_ROOT);
    cc.rgbResult = NkColor_ToColorRef(button->m_Color);
    cc.lpCustColors = colors;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;
    cc.lpfnHook = CentreHook;
    if (!ChooseColorW(&cc)) {
        Repaint(button);
        return;
    }
    // The Windows dialog knows no alpha and the conversion sets it to 1, so the old value is saved
    // first and put back when the style asks for it.
    const float alpha = button->m_Color.c[NKDIBPX_ALPHA];
    button->m_Color = NkColor_FromColorRef(cc.rgbResult);
    if (Style(button) & NKCOLORBTN_KEEPALPHA)
        button->m_Color.c[NKDIBPX_ALPHA] = alpha;
    if (store)
        (void)NkSetMetricBinary(store, NKCOLORBTN_CUSTOMMETRIC, colors, sizeof custom);
    // The shared copy follows the stored colours, to serve when the store has none. When the
    // dialog already worked on it there is nothing to copy.
    if (colors != g_CustomColors)
        std::memcpy(g_CustomColors, colors, sizeof g_CustomColors);
    Notify(button, NKCOLORBTN_N_CHANGED);
    Notify(button, NKCOLORBTN_N_OK);
    Repaint(button);
}

// Returns after the drop-down has closed. The active flag is set first, so a second call from a
// handler or a key during the loop returns at once.
void ColorButton_DropDown(CNkColorButton* button)
{
    if (!button || !button->m_hWnd || button->m_bDropActive)
        return;
    HWND wnd = button->m_hWnd;
    button->m_bDropActive = 1;
    // The primary screen is the fallback; normally the work area of the button's monitor bounds
    // the popup, which keeps it off the taskbar.
    RECT anchor, bounds = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    GetWindowRect(wnd, &anchor);
    MONITORINFO mi = {sizeof mi};
    if (GetMonitorInfoW(MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST), &mi))
        bounds = mi.rcWork;
    RECT place = {};
    (void)Rect_FitPopup(&bounds, &anchor, NKCOLORBTN_DROPWIDTH, NKCOLORBTN_DROPHEIGHT, &place, kDropPlacements,
                        static_cast<int>(sizeof kDropPlacements / sizeof kDropPlacements[0]));
    // The template in dialog units; the window is then put exactly on its pixels.
    const LONG units = GetDialogBaseUnits();
    // Dialog units round down: with a base width of 8, 203 pixels become 101 units, which is 202
    // pixels. Hence the exact placement after creation.
    const int bx = LOWORD(units) ? LOWORD(units) : 8, by = HIWORD(units) ? HIWORD(units) : 16;
    auto dluX = [&](int x) { return static_cast<short>(x * 4 / bx); };
    auto dluY = [&](int y) { return static_cast<short>(y * 8 / by); };
    const int margin = NKCOLORBTN_DROPMARGIN;
    tNKDLGHEADER header = {};
    header.style = 0x90400205;
    header.x = dluX(place.left), header.y = dluY(place.top);
    header.cx = dluX(place.right - place.left), header.cy = dluY(place.bottom - place.top);
    tNKDLGITEM item = {};
    item.className = NKCOLORBTN_PICKERCLASS;
    item.style = 0x50001000 | (Style(button) & NKCOLORBTN_PICKERBITS);
    item.x = dluX(margin), item.y = dluY(margin);
    item.cx = dluX(place.right - place.left - 2 * margin), item.cy = dluY(place.bottom - place.top - 2 * margin);
    item.id = NKCOLORBTN_PICKERID;
    DLGTEMPLATE* tmpl = NkCreateDialogTemplate(NkApp_GetLanguage(), &header, &item, 1);
    HWND drop = tmpl ? NkCreateDialogIndirectParam(NkApp_GetLanguage(), tmpl, wnd, DropDownProc, 0) : nullptr;
    NkFreeDialogTemplate(tmpl);
    HWND picker = drop ? GetDlgItem(drop, NKCOLORBTN_PICKERID) : nullptr;
    // Without a picker the half-built dialog is removed and the active flag cleared, or the button
    // could never drop down again.
    if (!picker) {
        if (drop)
            DestroyWindow(drop);
        button->m_bDropActive = 0;
        return;
    }
    SetWindowPos(drop, HWND_TOP, place.left, place.top, place.right - place.left, place.bottom - place.top, 0);
    RECT client;
    GetClientRect(drop, &client);
    // Placed from the real client area, since the frame takes an amount the template does not
    // account for.
    MoveWindow(picker, margin, margin, client.right - 2 * margin, client.bottom - 2 * margin, TRUE);
    // RunDropDown takes both handles from the button, so they must be set before it is called.
    button->m_hDropDown = drop;
    button->m_hPicker = picker;
    // The key handler has already pressed the arrow and clears it itself; the earlier state is
    // kept so that this function leaves the flag as it found it.
    const uint32_t arrowBefore = button->m_dwArrow;
    button->m_dwArrow |= NKCOLORBTN_PRESSED;
    Repaint(button);
    // Kept for cancelling, because the loop overwrites the button's colour with each change in the
    // picker.
    const tNKDIBPIXEL opening = button->m_Color;
    tNKDIBPIXEL copy = opening;
    SendMessageW(picker, NKCOLORPICK_SETCOLOR, 0, reinterpret_cast<LPARAM>(copy.c));
    SetFocus(picker);
    Notify(button, NKCOLORBTN_N_DROPPED);
    const bool ok = RunDropDown(button);
    if (IsWindow(wnd)) {
        // The final colour is read while the picker still exists. If it is already gone, the copy
        // still holds the opening colour.
        if (ok && IsWindow(picker))
            SendMessageW(picker, NKCOLORPICK_GETCOLOR, 0, reinterpret_cast<LPARAM>(copy.c));
        // Cancelling restores the opening colour without a change notification, so a parent that
        // followed the live changes must read the colour again on the cancel code.
        button->m_Color = ok ? copy : opening;
        // Cleared before the focus returns and the parent is told, so the focus frame can be drawn
        // and the parent's handler sees a closed drop-down.
        button->m_bDropActive = 0;
        button->m_dwArrow = (button->m_dwArrow & ~NKCOLORBTN_PRESSED) | (arrowBefore & NKCOLORBTN_PRESSED);
        if (button->m_bHadFocus)
            SetFocus(wnd);
        Notify(button, ok ? NKCOLORBTN_N_OK : NKCOLORBTN_N_CANCEL);
    }
    if (IsWindow(drop))
        DestroyWindow(drop);
    // Checked a second time, because the parent's handler may have destroyed the button during the
    // notification above.
    if (IsWindow(wnd)) {
        button->m_hDropDown = nullptr;
        button->m_hPicker = nullptr;
        Repaint(button);
    }
}
