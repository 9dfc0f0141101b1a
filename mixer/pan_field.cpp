/*
 * The window procedure keeps one tFIELD per control in the window's extra bytes, created in
 * WM_NCCREATE and freed in WM_NCDESTROY. Mouse input is turned from client pixels into a position
 * from -1 to 1 on both axes (y grows upwards) or into a speaker bit, stored in the record, and
 * announced to the parent by WM_NOTIFY. A change notice carries a phase but no values;
 * PANFM_GETPOS reads those. Painting, hit testing and conversion share the rectangle from Inner,
 * so what is drawn and what is clicked agree.
 */
#include "mixer/pan_field.h"
#include "framework/helpers.h"

#include <math.h>

#include <algorithm>

namespace {

// Room around the positions for the speaker markers.
const int kMargin = 9;

// Nothing here computes with value: PANFM_SETPOS stores it and PANFM_GETPOS hands it back. With
// the initial layout of 0 no speaker is drawn or clickable until PANFM_SETLAYOUT arrives.
struct tFIELD {
    double   x = 0.0, y = 0.0;
    int32_t  value = 0;
    uint32_t on = 0;          // speakers switched on (field bits)
    uint32_t layout = 0;      // places shown
    int      mode = 0;
    bool     round = false, automation = false, enabled = true;
    bool     dragging = false;
    // The puck's position just before the press, not the mouse point; PosAt takes the locked axis
    // from it.
    double   pressX = 0.0, pressY = 0.0;
};

// Place positions, clockwise from the front left.
const struct { double x, y; } kPlaces[8] = {{-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}};

// Null before WM_NCCREATE has stored the record and again after WM_NCDESTROY.
tFIELD* Of(HWND h)
{
    return reinterpret_cast<tFIELD*>(GetWindowLongPtrW(h, 0));
}

// A client width of 200 gives 9 to 191. A window too small for both margins still yields one pixel
// each way, so callers never get an inverted rectangle.
RECT Inner(HWND h)
{
    RECT r;
    GetClientRect(h, &r);
    InflateRect(&r, -kMargin, -kMargin);
    if (r.right <= r.left)
        r.right = r.left + 1;
    if (r.bottom <= r.top)
        r.bottom = r.top + 1;
    return r;
}

// SendMessageW returns only after the parent has answered, so hdr may sit inside a structure on
// the caller's stack. The header is the first member of each such structure, which lets the parent
// cast lParam to the full type.
LRESULT Notify(HWND h, NMHDR* hdr, int code)
{
    hdr->hwndFrom = h;
    hdr->idFrom = (UINT_PTR)GetDlgCtrlID(h);
    hdr->code = (UINT)code;
    return SendMessageW(GetParent(h), WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

// Besides the drag phases 9, 5 and 8, phase 0 is sent for a speaker click.
void NotifyChange(HWND h, int32_t phase)
{
    tPANFIELDCHANGE c = {};
    c.phase = phase;
    Notify(h, &c.hdr, PANFN_CHANGED);
}

// A non-zero result means the parent used the message, and FieldProc then skips DefWindowProcW.
LRESULT PassOn(HWND h, int code, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPANFIELDMSG m = {};
    m.msg = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    return Notify(h, &m.hdr, code);
}

// The inverse of PanField_PointOfPos. With an inner rectangle from 9 to 191, pixel 9 gives -1 and
// pixel 190, the last inside, gives 1; points beyond, common while the mouse is captured, are held
// to the edge.
void PosAt(HWND h, tFIELD* f, int px, int py)
{
    const RECT r = Inner(h);
    double x = std::clamp(2.0 * (px - r.left) / std::max<LONG>(1, r.right - r.left - 1) - 1.0, -1.0, 1.0);
    double y = std::clamp(1.0 - 2.0 * (py - r.top) / std::max<LONG>(1, r.bottom - r.top - 1), -1.0, 1.0);
    // Left/right only keeps the front-back value of the press, front/back only its left-right one.
    if (f->mode == 1)
        y = f->pressY;
    else if (f->mode == 2)
        x = f->pressX;
    // A point outside the unit circle is pulled to the rim along its radius: (1, 1) has d = 1.414
    // and becomes about (0.707, 0.707).
    if (f->round) {
        const double d = sqrt(x * x + y * y);
        if (d > 1.0) {
            x /= d;
            y /= d;
        }
    }
    f->x = x;
    f->y = y;
}

// The target reaches 6 pixels each way, one more than the painted box. Where targets overlap, the
// lower bit wins; 0 means no shown speaker was hit.
uint32_t PlaceAt(HWND h, const tFIELD* f, int px, int py)
{
    for (int i = 0; i < 8; ++i) {
        const uint32_t bit = 1u << i;
        if (!(f->layout & bit))
            continue;
        const POINT p = PanField_PointOfPlace(h, bit);
        if (abs(px - p.x) <= 6 && abs(py - p.y) <= 6)
            return bit;
    }
    return 0;
}

void Paint(HWND h, tFIELD* f)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT client;
    GetClientRect(h, &client);
    // The parent paints the levels, the model's grid and the automation path.
    tPANFIELDPAINT p = {};
    p.dc = dc;
    p.rect = Inner(h);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    // A zero answer from the parent means it painted nothing, so the field is filled with the
    // plain window colour.
    if (!Notify(h, &p.hdr, PANFN_PAINTBACK))
        FillRect(dc, &p.rect, GetSysColorBrush(COLOR_WINDOW));
    // The hollow brush keeps the outline from covering the background just painted.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HPEN edge = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ oldPen = SelectObject(dc, edge);
    if (f->round)
        Ellipse(dc, p.rect.left, p.rect.top, p.rect.right, p.rect.bottom);
    else
        Rectangle(dc, p.rect.left, p.rect.top, p.rect.right, p.rect.bottom);
    // A pen has to be out of the device context before it is deleted.
    SelectObject(dc, oldPen);
    DeleteObject(edge);
    // The speakers: filled while switched on.
    for (int i = 0; i < 8; ++i) {
        const uint32_t bit = 1u << i;
        if (!(f->layout & bit))
            continue;
        const POINT c = PanField_PointOfPlace(h, bit);
        RECT box = {c.x - 5, c.y - 5, c.x + 6, c.y + 6};
        if (f->on & bit)
            FillRect(dc, &box, GetSysColorBrush(f->enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        else
            FrameRect(dc, &box, GetSysColorBrush(COLOR_GRAYTEXT));
    }
    // The puck: red for trim values, blue for automation, grey when it cannot move.
    const COLORREF colour = !f->enabled ? GetSysColor(COLOR_GRAYTEXT) : f->automation ? RGB(30, 90, 220)
                                                                                      : RGB(220, 40, 40);
    const POINT c = PanField_PointOfPos(h, f->x, f->y);
    HBRUSH brush = CreateSolidBrush(colour);
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
    SelectObject(dc, brush);
    oldPen = SelectObject(dc, pen);
    // Ellipse leaves out its right and bottom edge, so +7 makes a 13 pixel puck centred on the
    // point, matching the 6 pixel reach of the hit test.
    Ellipse(dc, c.x - 6, c.y - 6, c.x + 7, c.y + 7);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    DeleteObject(brush);
    EndPaint(h, &ps);
}

// Clearing the flag first makes the end of a drag count once: releasing the capture after a
// button-up brings WM_CAPTURECHANGED and a second call, which returns at once instead of sending
// phase 8 again.
void EndDrag(HWND h, tFIELD* f)
{
    if (!f->dragging)
        return;
    f->dragging = false;
    NotifyChange(h, 8);
    InvalidateRect(h, nullptr, FALSE);
}

LRESULT CALLBACK FieldProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tFIELD* f = Of(h);
    switch (msg) {
    // Goes on to DefWindowProcW, whose TRUE result lets the creation continue.
    case WM_NCCREATE:
        SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(new tFIELD()));
        break;
    case WM_NCDESTROY:
        delete f;
        SetWindowLongPtrW(h, 0, 0);
        break;
    // Paint covers the whole client area, so skipping the erase avoids flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        if (f) {
            Paint(h, f);
            return 0;
        }
        break;
    // Keeps a dialog from taking arrows, Tab or Enter for itself; the keys reach the parent
    // through PassOn instead.
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS;
    case PANFM_SETLAYOUT:
        f->layout = (uint32_t)wParam & 0xFF;
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case PANFM_GETPOS:
        if (auto* out = reinterpret_cast<tPANFIELDPOS*>(lParam))
            *out = tPANFIELDPOS{f->x, f->y, f->value, (int32_t)f->on};
        return 1;
    // Sends no notification, so a parent may set the position while handling one without starting
    // a loop. Values out of range are stored as given and limited only when drawn.
    case PANFM_SETPOS:
        if (const auto* in = reinterpret_cast<const tPANFIELDPOS*>(lParam)) {
            f->x = in->x;
            f->y = in->y;
            f->value = in->value;
            f->on = (uint32_t)in->bits & 0xFF;
            InvalidateRect(h, nullptr, FALSE);
        }
        return 1;
    case PANFM_SETDRAWING:
        return 1;
    case PANFM_GETMOVEMODE:
        return f->mode;
    case PANFM_SETMOVEMODE:
        f->mode = (int)wParam >= 0 && (int)wParam <= 2 ? (int)wParam : 0;
        return 1;
    case PANFM_SETROUND:
    case PANFM_SETAUTOMATION:
    case PANFM_ENABLE: {
        bool& flag = msg == PANFM_SETROUND ? f->round : msg == PANFM_SETAUTOMATION ? f->automation : f->enabled;
        if (flag != (wParam != 0)) {
            flag = wParam != 0;
            InvalidateRect(h, nullptr, FALSE);
        }
        return 1;
    }
    case WM_LBUTTONDOWN:
    // With CS_DBLCLKS the second of two quick presses arrives as a double click; handled alike, it
    // still switches a speaker.
    case WM_LBUTTONDBLCLK: {
        SetFocus(h);
        const int px = (short)LOWORD(lParam), py = (short)HIWORD(lParam);
        if (!f->enabled)
            return 0;
        // The puck comes first where it covers a speaker.
        const POINT puck = PanField_PointOfPos(h, f->x, f->y);
        const bool onPuck = abs(px - puck.x) <= 6 && abs(py - puck.y) <= 6;
        // With layout 5 and on 5, a click on place 4 leaves 1; a further click on place 1 would
        // leave 0 and is ignored, without a notification.
        if (const uint32_t place = onPuck ? 0 : PlaceAt(h, f, px, py)) {
            // A speaker switched; the last one of the layout stays on.
            const uint32_t on = f->on ^ place;
            if (on & f->layout) {
                f->on = on;
                InvalidateRect(h, nullptr, FALSE);
                NotifyChange(h, 0);
            }
            return 0;
        }
        // Has to be saved before PosAt, which overwrites x and y and reads the saved pair for the
        // locked axis.
        f->pressX = f->x;
        f->pressY = f->y;
        f->dragging = true;
        SetCapture(h);
        PosAt(h, f, px, py);
        InvalidateRect(h, nullptr, FALSE);
        NotifyChange(h, 9);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (f->dragging) {
            PosAt(h, f, (short)LOWORD(lParam), (short)HIWORD(lParam));
            InvalidateRect(h, nullptr, FALSE);
            NotifyChange(h, 5);
        }
        return 0;
    case WM_LBUTTONUP:
        if (f->dragging) {
            // The release point is taken in before phase 8 goes out, so the parent reads the final
            // position.
            PosAt(h, f, (short)LOWORD(lParam), (short)HIWORD(lParam));
            EndDrag(h, f);
            if (GetCapture() == h)
                ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        EndDrag(h, f);
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (PassOn(h, PANFN_KEYDOWN, msg, wParam, lParam))
            return 0;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (PassOn(h, PANFN_PASSON, msg, wParam, lParam))
            return 0;
        break;
    default:
        break;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

} // namespace

bool PanField_Register(HINSTANCE instance)
{
    WNDCLASSW wc = {};
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = FieldProc;
    // Room for the record pointer that Of reads at offset 0.
    wc.cbWndExtra = sizeof(void*);
    wc.hInstance = instance;
    wc.hCursor = Wnd_SystemCursor(IDC_ARROW);
    wc.lpszClassName = PANFIELD_CLASS;
    // Registering the class again counts as success.
    return RegisterClassW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Adding 0.5 before floor rounds to the nearest pixel: x = 0 in a rectangle from 9 to 191 gives 9
// + 91 = 100.
POINT PanField_PointOfPos(HWND field, double x, double y)
{
    const RECT r = Inner(field);
    x = std::clamp(x, -1.0, 1.0);
    y = std::clamp(y, -1.0, 1.0);
    return POINT{r.left + (LONG)floor((x + 1.0) * 0.5 * (r.right - r.left - 1) + 0.5),
                 r.top + (LONG)floor((1.0 - y) * 0.5 * (r.bottom - r.top - 1) + 0.5)};
}

// The argument must be exactly one of the eight bits; a combination or 0 yields the point (0, 0).
POINT PanField_PointOfPlace(HWND field, uint32_t bit)
{
    for (int i = 0; i < 8; ++i)
        if (bit == (1u << i))
            return PanField_PointOfPos(field, kPlaces[i].x, kPlaces[i].y);
    return POINT{};
}
