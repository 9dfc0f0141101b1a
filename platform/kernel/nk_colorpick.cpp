// The colour picker control (a hue and saturation field, a luminance strip, an alpha strip and
// preset swatches) and the conversions between colours and hue, saturation and luminance.
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "nk_hsl.h"
#include "nkcolorpick.h"

namespace {

// Strip widths, gaps, the swatch row and the checker squares are in client pixels.
constexpr int kStrip = 12;    // width of the luminance and alpha strips
constexpr int kGap = 3;
constexpr int kSwatchRow = 16;
constexpr int kChecker = 4;   // squares behind the alpha strip
// Steps are fractions of the 0 to 1 range: 120 presses go once round the hue, 50 cross the
// saturation and 20 cross the luminance.
constexpr double kHueKeyStep = 1.0 / 120, kSatKeyStep = 1.0 / 50, kLumKeyStep = 1.0 / 20;

// Presets, as Windows colour values.
constexpr COLORREF kSwatches[] = {
    0x000000, 0x404040, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x0000FF, 0x0080FF, 0x00FFFF,
    0x00FF00, 0x80FF00, 0xFFFF00, 0xFF8000, 0xFF0000, 0xFF0080, 0xFF00FF, 0x8000FF,
};
constexpr int kSwatchCount = static_cast<int>(sizeof kSwatches / sizeof kSwatches[0]);

enum tZONE { ZONE_NONE, ZONE_FIELD, ZONE_LUM, ZONE_ALPHA, ZONE_SWATCH };

// The colour is held in two forms that must agree. Code that writes h, s, l or a calls FromHsl
// afterwards, and a colour that arrives as channels goes in through FromColor.
struct tPICKER {
    double h = 0, s = 0, l = 0, a = 1;  // the colour; the hue is kept while it cannot be seen
    float color[4] = {0, 0, 0, 1};      // the same colour in DIB order
    bool alphaShown = false;
    tZONE dragging = ZONE_NONE;
};

// Worked out afresh by Layout for each paint and each hit test. A part that is not shown keeps an
// all-zero rectangle, which holds no point and draws nothing.
struct tLAYOUT {
    RECT field, lum, alpha, swatches;
};

// NaN and both infinities become 0, so plus infinity gives 0 and not 1. This keeps the later casts
// to integers defined.
double Clamp01(double v)
{
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

// Null before WM_NCCREATE has stored the state and again once WM_NCDESTROY has cleared it.
tPICKER* State(HWND wnd)
{
    return reinterpret_cast<tPICKER*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
}

// Looks the module up by an address inside it, which gives the right handle whether this code sits
// in a DLL or in the program. The reference count is left unchanged, so the handle must not be
// freed.
HMODULE OwnModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnModule), &module);
    return module;
}


// Packs 0x00RRGGBB, the order of a 32-bit DIB and the reverse of a COLORREF. Channels round to
// nearest: 0.5 gives 127.5 + 0.5 = 128.
DWORD Pixel(double r, double g, double b)
{
    auto byte = [](double v) { return static_cast<DWORD>(Clamp01(v) * 255 + 0.5); };
    return (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

// Mixes channel by channel; alpha must lie in 0 to 1 so that no channel spills into the next.
// Black over white at 0.5 gives 128 in each.
DWORD Blend(DWORD over, double alpha, DWORD under)
{
    auto mix = [&](int shift) {
        const double o = (over >> shift) & 0xFF, u = (under >> shift) & 0xFF;
        return static_cast<DWORD>(o * alpha + u * (1 - alpha) + 0.5) << shift;
    };
    return mix(16) | mix(8) | mix(0);
}

void FromHsl(tPICKER* p)
{
    const double hsl[3] = {p->h, p->s, p->l};
    NKHSL_To_NKDIBPIXEL(hsl, p->color);
    // The conversion writes only the three colour channels, so alpha is copied separately.
    p->color[3] = static_cast<float>(p->a);
}

void FromColor(tPICKER* p, const float* color)
{
    for (int i = 0; i < 4; ++i)
        p->color[i] = static_cast<float>(Clamp01(color[i]));
    double hsl[3];
    NKDIBPIXEL_To_NKHSL(p->color, hsl);
    // A grey or black or white has no hue of its own: the field's marker stays where it was.
    if (hsl[1] > 0 && hsl[2] > 0 && hsl[2] < 1)
        p->h = hsl[0];
    // Saturation and luminance are taken even from a grey, so the field's marker drops to the
    // bottom edge while its hue stays.
    p->s = hsl[1];
    p->l = hsl[2];
    p->a = p->color[3];
}

// Cuts the swatch row off the bottom, then the alpha and luminance strips off the right, and
// leaves the rest to the field. With everything shown in 200 by 100 pixels: swatches from y 84,
// the rest down to 81, alpha 188 to 200, luminance 173 to 185, field 0 to 170. The max calls stop
// rectangles turning inside out in a tiny window.
tLAYOUT Layout(HWND wnd, const tPICKER* p)
{
    RECT rc;
    GetClientRect(wnd, &rc);
    const DWORD style = static_cast<DWORD>(GetWindowLongW(wnd, GWL_STYLE));
    tLAYOUT lay = {};
    RECT top = rc;
    if (style & NKCOLORPICK_SWATCHES) {
        // Swatches without the field style take the whole client area, and no strip is laid out.
        const bool only = !(style & NKCOLORPICK_FIELD);
        lay.swatches = rc;
        if (!only) {
            lay.swatches.top = std::max(rc.top, rc.bottom - kSwatchRow);
            top.bottom = std::max(top.top, lay.swatches.top - kGap);
        }
    }
    // With neither style set, the field and its strips are still shown.
    if (!(style & NKCOLORPICK_SWATCHES) || (style & NKCOLORPICK_FIELD)) {
        RECT left = top;
        if (p->alphaShown) {
            lay.alpha = {std::max(left.left, left.right - kStrip), left.top, left.right, left.bottom};
            left.right = std::max(left.left, lay.alpha.left - kGap);
        }
        lay.lum = {std::max(left.left, left.right - kStrip), left.top, left.right, left.bottom};
        lay.field = {left.left, left.top, std::max(left.left, lay.lum.left - kGap), left.bottom};
    }
    return lay;
}

// Multiplying before dividing spreads the spare pixels and makes each cell end where the next
// begins. In a band 200 wide the first cells run 0 to 12 and 12 to 25, and the last ends exactly
// at the band's right edge.
RECT SwatchRect(const RECT& band, int i)
{
    const int w = band.right - band.left;
    return RECT{band.left + w * i / kSwatchCount, band.top, band.left + w * (i + 1) / kSwatchCount, band.bottom};
}

bool Inside(const RECT& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Fraction of the way down a rectangle (0 at the top row, 1 at the bottom row).
double Down(const RECT& r, int y)
{
    const int h = r.bottom - r.top;
    // Dividing by h - 1 lets the last row reach exactly 1: in 101 rows, row 50 gives 0.5. Points
    // outside are clamped, so a drag past the edge holds the end value.
    return h > 1 ? Clamp01(static_cast<double>(y - r.top) / (h - 1)) : 0;
}

double Across(const RECT& r, int x)
{
    const int w = r.right - r.left;
    return w > 1 ? Clamp01(static_cast<double>(x - r.left) / (w - 1)) : 0;
}

// The bits are top-down rows and the stride counts pixels, not bytes. The rectangle must lie
// inside the bitmap; an empty one writes nothing.
void FillPixels(DWORD* bits, int stride, const RECT& r, const tPICKER* p, tZONE zone)
{
    for (int y = r.top; y < r.bottom; ++y) {
        DWORD* row = bits + static_cast<ptrdiff_t>(y) * stride;
        const double down = Down(r, y);
        for (int x = r.left; x < r.right; ++x) {
            double cr, cg, cb;
            if (zone == ZONE_FIELD) {
                // The field is drawn at luminance 0.5 whatever the current one, so its hues stay
                // visible when the colour is black or white.
                NkHsl_ToRgb(Across(r, x), 1 - down, 0.5, &cr, &cg, &cb);
                row[x] = Pixel(cr, cg, cb);
            } else if (zone == ZONE_LUM) {
                NkHsl_ToRgb(p->h, p->s, 1 - down, &cr, &cg, &cb);
                row[x] = Pixel(cr, cg, cb);
            } else {
                const bool light = (((x - r.left) / kChecker) + ((y - r.top) / kChecker)) % 2 == 0;
                const DWORD under = light ? 0xFFFFFF : 0x999999;
                // The stored colour is blue, green, red, hence the reversed indices. The top row
                // is opaque and the bottom row shows only the checker.
                row[x] = Blend(Pixel(p->color[2], p->color[1], p->color[0]), 1 - down, under);
            }
        }
    }
}

// Everything is drawn into an off-screen bitmap and copied once, which avoids flicker. Each way
// out must call EndPaint, or the window would go on being asked to paint.
void Paint(HWND wnd, tPICKER* p)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    RECT rc;
    GetClientRect(wnd, &rc);
    // A minimised or empty window has no area, and a bitmap needs at least one pixel each way.
    const int w = std::max(1L, rc.right), h = std::max(1L, rc.bottom);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height puts the top row first, matching the client coordinates FillPixels uses.
    // Rows of 32-bit pixels need no padding, so the width serves as the stride.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* raw = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &raw, nullptr, 0);
    HDC mem = dib ? CreateCompatibleDC(dc) : nullptr;
    if (!mem) {
        if (dib)
            DeleteObject(dib);
        EndPaint(wnd, &ps);
        return;
    }
    HGDIOBJ old = SelectObject(mem, dib);
    FillRect(mem, &rc, GetSysColorBrush(COLOR_BTNFACE));
    // GDI may still be holding the background fill in its batch; it must finish before the pixels
    // are written directly, or it could land on top of them.
    GdiFlush();
    DWORD* bits = static_cast<DWORD*>(raw);
    const tLAYOUT lay = Layout(wnd, p);
    FillPixels(bits, w, lay.field, p, ZONE_FIELD);
    FillPixels(bits, w, lay.lum, p, ZONE_LUM);
    FillPixels(bits, w, lay.alpha, p, ZONE_ALPHA);
    for (int i = 0; i < kSwatchCount && !IsRectEmpty(&lay.swatches); ++i) {
        RECT cell = SwatchRect(lay.swatches, i);
        HBRUSH brush = CreateSolidBrush(kSwatches[i]);
        FillRect(mem, &cell, brush);
        DeleteObject(brush);
        FrameRect(mem, &cell, GetSysColorBrush(COLOR_BTNSHADOW));
    }
    // Markers: a ring in the field at the hue and saturation, bars across the strips.
    HGDIOBJ oldBrush = SelectObject(mem, GetStockObject(NULL_BRUSH));
    HPEN dark = CreatePen(PS_SOLID, 1, RGB(0, 0, 0)), light = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(mem, dark);
    if (!IsRectEmpty(&lay.field)) {
        // The inverse of Across: with h at 0.25 in a field 101 wide, the marker sits 25 pixels
        // from the left.
        const int fx = lay.field.left + static_cast<int>(p->h * (lay.field.right - lay.field.left - 1) + 0.5);
        const int fy = lay.field.top + static_cast<int>((1 - p->s) * (lay.field.bottom - lay.field.top - 1) + 0.5);
        // The right and bottom bounds are exclusive, so + 5 against - 4 centres the ring on the
        // point. A dark ring around a light one shows on both light and dark colours.
        Ellipse(mem, fx - 4, fy - 4, fx + 5, fy + 5);
        SelectObject(mem, light);
        Ellipse(mem, fx - 3, fy - 3, fx + 4, fy + 4);
    }
    // Value 1 is at the top of the strip, as in FillPixels. The null brush selected above leaves
    // the strip visible inside the bar, and a hidden alpha strip is skipped.
    auto bar = [&](const RECT& strip, double value) {
        if (IsRectEmpty(&strip))
            return;
        const int y = strip.top + static_cast<int>((1 - value) * (strip.bottom - strip.top - 1) + 0.5);
        SelectObject(mem, dark);
        Rectangle(mem, strip.left, y - 2, strip.right, y + 3);
        SelectObject(mem, light);
        Rectangle(mem, strip.left + 1, y - 1, strip.right - 1, y + 2);
    };
    bar(lay.lum, p->l);
    bar(lay.alpha, p->a);
    // The pens must be out of the DC before they are deleted; the bitmap below follows the same
    // rule.
    SelectObject(mem, oldPen);
    SelectObject(mem, oldBrush);
    DeleteObject(dark);
    DeleteObject(light);
    if (GetFocus() == wnd)
        DrawFocusRect(mem, &rc);
    BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(dib);
    EndPaint(wnd, &ps);
}

// Sent, not posted: the parent's handler runs before this returns, so callers update the state
// first and the parent can read the new colour at once.
void Notify(HWND wnd, int code)
{
    if (HWND parent = GetParent(wnd))
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(wnd), code), reinterpret_cast<LPARAM>(wnd));
}

// For changes made by the user. NKCOLORPICK_SETCOLOR repaints without coming through here, so a
// parent that sets the colour from its handler starts no loop.
void Changed(HWND wnd, tPICKER* p)
{
    InvalidateRect(wnd, nullptr, FALSE);
    Notify(wnd, NKCOLORPICK_N_CHANGED);
}

// The pointer at (x, y) in a zone changes what that zone shows.
void PointAt(HWND wnd, tPICKER* p, tZONE zone, int x, int y)
{
    const tLAYOUT lay = Layout(wnd, p);
    // Kept so that mouse moves which leave the value as it was neither repaint nor notify.
    const double before[4] = {p->h, p->s, p->l, p->a};
    switch (zone) {
    case ZONE_FIELD:
        p->h = Across(lay.field, x);
        p->s = 1 - Down(lay.field, y);
        // A black or white colour would hide the field's choice: it comes up to mid luminance.
        if (p->l <= 0 || p->l >= 1)
            p->l = 0.5;
        break;
    case ZONE_LUM: p->l = 1 - Down(lay.lum, y); break;
    case ZONE_ALPHA: p->a = 1 - Down(lay.alpha, y); break;
    case ZONE_SWATCH: {
        // A swatch sets the colour from channels and returns before the comparison below, so
        // clicking the same swatch again still notifies.
        for (int i = 0; i < kSwatchCount; ++i) {
            RECT cell = SwatchRect(lay.swatches, i);
            if (!Inside(cell, x, y))
                continue;
            const COLORREF c = kSwatches[i];
            const float keep = p->color[3];
            const float color[4] = {GetBValue(c) / 255.0f, GetGValue(c) / 255.0f, GetRValue(c) / 255.0f,
                                    (GetWindowLongW(wnd, GWL_STYLE) & NKCOLORPICK_KEEPALPHA) ? keep : 1.0f};
            FromColor(p, color);
            Changed(wnd, p);
            return;
        }
        return;
    }
    default: return;
    }
    if (before[0] == p->h && before[1] == p->s && before[2] == p->l && before[3] == p->a)
        return;
    // At the field's right edge h is 1, which converts to the same red as 0; h itself stays 1, so
    // the marker does not jump to the left.
    FromHsl(p);
    Changed(wnd, p);
}

// A point in a gap between the parts belongs to no zone.
tZONE ZoneAt(HWND wnd, const tPICKER* p, int x, int y)
{
    const tLAYOUT lay = Layout(wnd, p);
    if (Inside(lay.field, x, y))
        return ZONE_FIELD;
    if (Inside(lay.lum, x, y))
        return ZONE_LUM;
    if (Inside(lay.alpha, x, y))
        return ZONE_ALPHA;
    if (Inside(lay.swatches, x, y))
        return ZONE_SWATCH;
    return ZONE_NONE;
}

void Key(HWND wnd, tPICKER* p, WPARAM key)
{
    double* value = nullptr;
    double step = 0;
    switch (key) {
    case VK_LEFT: value = &p->h, step = -kHueKeyStep; break;
    case VK_RIGHT: value = &p->h, step = kHueKeyStep; break;
    case VK_UP: value = &p->s, step = kSatKeyStep; break;
    case VK_DOWN: value = &p->s, step = -kSatKeyStep; break;
    case VK_PRIOR: value = &p->l, step = kLumKeyStep; break;
    case VK_NEXT: value = &p->l, step = -kLumKeyStep; break;
    default: return;
    }
    // Hue wraps and the others stop at their ends. Left from hue 0 gives -1/120 + 1 = 119/120,
    // while up at full saturation stays at 1 and returns below without notifying.
    const double next = value == &p->h ? *value + step - std::floor(*value + step) : Clamp01(*value + step);
    if (next == *value)
        return;
    *value = next;
    FromHsl(p);
    Changed(wnd, p);
}

// The state lives from WM_NCCREATE to WM_NCDESTROY. Messages outside that span, such as the
// WM_GETMINMAXINFO that can come first, get the default handling.
LRESULT CALLBACK PickerProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPICKER* p = State(wnd);
    if (!p) {
        if (msg != WM_NCCREATE)
            return DefWindowProcW(wnd, msg, wParam, lParam);
        p = new (std::nothrow) tPICKER;
        // FALSE from WM_NCCREATE makes the window's creation fail.
        if (!p)
            return FALSE;
        // The style bit only sets the starting value; after that NKCOLORPICK_SHOWALPHA decides.
        p->alphaShown = (reinterpret_cast<const CREATESTRUCTW*>(lParam)->style & NKCOLORPICK_ALPHA) != 0;
        SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p));
        return DefWindowProcW(wnd, msg, wParam, lParam);
    }
    switch (msg) {
    // Fills four floats in blue, green, red, alpha order. Like the other two colour messages, it
    // returns 0 for a null pointer.
    case NKCOLORPICK_GETCOLOR:
        if (lParam)
            std::copy(p->color, p->color + 4, reinterpret_cast<float*>(lParam));
        return lParam != 0;
    case NKCOLORPICK_SETCOLOR:
        if (lParam) {
            FromColor(p, reinterpret_cast<const float*>(lParam));
            InvalidateRect(wnd, nullptr, FALSE);
        }
        return lParam != 0;
    // Gives the stored values, not ones recomputed from the colour, so the hue of a grey survives.
    case NKCOLORPICK_GETHSL:
        if (lParam) {
            double* hsl = reinterpret_cast<double*>(lParam);
            hsl[0] = p->h, hsl[1] = p->s, hsl[2] = p->l;
        }
        return lParam != 0;
    case NKCOLORPICK_SHOWALPHA:
        p->alphaShown = wParam != 0;
        InvalidateRect(wnd, nullptr, FALSE);
        return 0;
    case WM_PAINT: Paint(wnd, p); return 0;
    // Paint covers the whole client area, so erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: InvalidateRect(wnd, nullptr, FALSE); return 0;
    // Without this a dialog would use the arrow keys to move the focus.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFOCUS: InvalidateRect(wnd, nullptr, FALSE); return 0;
    case WM_KILLFOCUS:
        InvalidateRect(wnd, nullptr, FALSE);
        Notify(wnd, NKCOLORPICK_N_KILLFOCUS);
        return 0;
    case WM_KEYDOWN: Key(wnd, p, wParam); return 0;
    // The class asks for double clicks, so the second of two quick presses arrives as
    // WM_LBUTTONDBLCLK and has to act as a press too.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        if (GetFocus() != wnd)
            SetFocus(wnd);
        // The zone is fixed at the press, so a drag that wanders over another part goes on
        // changing the first one.
        p->dragging = ZoneAt(wnd, p, x, y);
        if (p->dragging == ZONE_NONE)
            return 0;
        // A swatch is a single click, so it takes no capture and its zone is cleared right after
        // use.
        if (p->dragging != ZONE_SWATCH)
            SetCapture(wnd);
        PointAt(wnd, p, p->dragging, x, y);
        if (p->dragging == ZONE_SWATCH)
            p->dragging = ZONE_NONE;
        return 0;
    }
    case WM_MOUSEMOVE:
        if (p->dragging != ZONE_NONE && GetCapture() == wnd)
            PointAt(wnd, p, p->dragging, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == wnd)
            ReleaseCapture();
        p->dragging = ZONE_NONE;
        return 0;
    // Losing the capture by any route ends the drag, including the ReleaseCapture call above.
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
        p->dragging = ZONE_NONE;
        return 0;
    case WM_NCDESTROY:
        // Cleared before the delete so that a later message finds no state instead of a dangling
        // pointer.
        SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
        delete p;
        return DefWindowProcW(wnd, msg, wParam, lParam);
    default: break;
    }
    return DefWindowProcW(wnd, msg, wParam, lParam);
}

int32_t Register(HINSTANCE instance, const wchar_t* name, UINT style)
{
    if (!name || !*name)
        return static_cast<int32_t>(0x80004005);
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof existing;
    // A name already registered for this instance counts as success, so registering twice does no
    // harm.
    if (GetClassInfoExW(instance, name, &existing))
        return 0;
    WNDCLASSEXW cls = {};
    cls.cbSize = sizeof cls;
    cls.style = style | CS_DBLCLKS;
    cls.lpfnWndProc = PickerProc;
    cls.hInstance = instance;
    cls.hCursor = LoadCursorW(nullptr, IDC_CROSS);
    cls.lpszClassName = name;
    return RegisterClassExW(&cls) ? 0 : static_cast<int32_t>(0x80004005);
}

} // namespace

// CS_GLOBALCLASS lets other modules in the process create the control by name, though the class
// belongs to this module.
NKAPI int32_t NKCALL NkColorPick_RegisterClass(void)
{
    return Register(OwnModule(), NKCOLORPICK_CLASS, CS_GLOBALCLASS);
}

// Registers the same control under the caller's own name; a null instance means the program's main
// module.
NKAPI int32_t NKCALL NkColorPickInitialize(HINSTANCE instance, const wchar_t* className)
{
    return Register(instance ? instance : GetModuleHandleW(nullptr), className, 0);
}

// Reads blue, green, red and ignores alpha. With either pointer null nothing is written.
NKAPI void NKCALL NKDIBPIXEL_To_NKHSL(const float* pixel, double* hsl)
{
    if (!pixel || !hsl)
        return;
    double h, s, l;
    NkHsl_FromRgb(Clamp01(pixel[2]), Clamp01(pixel[1]), Clamp01(pixel[0]), &h, &s, &l);
    hsl[0] = h, hsl[1] = Clamp01(s), hsl[2] = l;
}

// Writes three channels and leaves pixel[3] alone, so the caller sets alpha.
NKAPI void NKCALL NKHSL_To_NKDIBPIXEL(const double* hsl, float* pixel)
{
    if (!hsl || !pixel)
        return;
    // Hue is a circle, so it wraps instead of clamping: 1.25 becomes 0.25, -0.25 becomes 0.75 and
    // 1 becomes 0.
    const double h = std::isfinite(hsl[0]) ? hsl[0] - std::floor(hsl[0]) : 0;
    double r, g, b;
    NkHsl_ToRgb(h, Clamp01(hsl[1]), Clamp01(hsl[2]), &r, &g, &b);
    pixel[0] = static_cast<float>(b);
    pixel[1] = static_cast<float>(g);
    pixel[2] = static_cast<float>(r);
}
