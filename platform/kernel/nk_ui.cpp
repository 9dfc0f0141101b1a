// The kernel's user-interface tables: shared brushes, colours, pens and cursors made on first use.
#include "nkui.h"
#include "nksync.h"

#include <mutex>
#include <vector>

namespace {

CSrwLock g_UiLock;

struct Brush {
    int id;
    HBRUSH brush;
};
std::vector<Brush> g_Brushes;

struct Pen {
    int style, width;
    COLORREF color;
    HPEN pen;
};
std::vector<Pen> g_Pens;

// A monochrome 8 x 8 pattern brush: set bits draw in the DC's background colour, clear bits in its text colour.
HBRUSH PatternBrush(const WORD rows[8])
{
    HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, rows);
    if (!bitmap)
        return nullptr;
    HBRUSH brush = CreatePatternBrush(bitmap);
    DeleteObject(bitmap);
    return brush;
}

HBRUSH MakeBrush(int id)
{
    switch (id) {
    case 10001: {
        static const WORD hatch[8] = {0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa};
        return PatternBrush(hatch);
    }
    case 10006: {
        static const WORD dots[8] = {0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff};
        return PatternBrush(dots);
    }
    case 10016: {
        static const WORD sparse[8] = {0x77, 0xff, 0xdd, 0xff, 0x77, 0xff, 0xdd, 0xff};
        return PatternBrush(sparse);
    }
    default:
        return nullptr;
    }
}

} // namespace

NKAPI HBRUSH NKCALL NkGetUIBrush(int id)
{
    if (id >= 0 && id <= 30)
        return GetSysColorBrush(id);
    std::lock_guard<CSrwLock> guard(g_UiLock);
    for (const Brush& b : g_Brushes)
        if (b.id == id)
            return b.brush;
    HBRUSH brush = MakeBrush(id);
    if (!brush)
        return GetSysColorBrush(COLOR_BTNFACE);
    g_Brushes.push_back({id, brush});
    return brush;
}

NKAPI COLORREF NKCALL NkGetUIColor(int id)
{
    if (id >= 0 && id <= 30)
        return GetSysColor(id);
    switch (id) {
    case 100: return RGB(0, 0, 255);      // cursor and play line blue
    case 101: return RGB(255, 255, 255);
    case 130: return RGB(255, 136, 0);    // marker lines
    case 131: return RGB(0, 150, 70);     // region edges
    case 149: return RGB(128, 0, 128);    // CD index marks
    case 150: return RGB(170, 0, 170);    // CD tracks, keyframes
    case 151: return RGB(64, 64, 200);    // loop edges
    case 152: return RGB(64, 64, 200);    // loop bar caps
    case 153: return RGB(200, 120, 0);    // command markers
    default:  return RGB(0, 0, 0);
    }
}

NKAPI COLORREF NKCALL NkGetUIColorAbsolute(uint32_t word)
{
    if (word & 0x4000000)
        return GetSysColor(static_cast<int>(word & 0xffffff));
    return word & 0xffffff;
}

NKAPI HPEN NKCALL NkGetUIPenWithStyle(int style, int width, COLORREF color)
{
    std::lock_guard<CSrwLock> guard(g_UiLock);
    for (const Pen& p : g_Pens)
        if (p.style == style && p.width == width && p.color == color)
            return p.pen;
    HPEN pen = CreatePen(style, width, color);
    if (!pen)
        return static_cast<HPEN>(GetStockObject(BLACK_PEN));
    // Kept for the life of the process: holders may still have it selected.
    g_Pens.push_back({style, width, color, pen});
    return pen;
}

NKAPI HCURSOR NKCALL NkGetUICursor(int id)
{
    // The kernel's own: 9 and 13 resize across, 10 and 14 resize up and down, 11 and 12 the
    // splitters between side-by-side and stacked panes, 20 the pan cursor, 104 and 2 the crosses
    // of the band tools.
    if (id == 9 || id == 13 || id == 11)
        id = 32644;
    else if (id == 10 || id == 14 || id == 12)
        id = 32645;
    else if (id == 20)
        id = 32646;
    else if (id == 104 || id == 2)   // the band tools: selection and zoom
        id = 32515;
    if (id < 32512 || id > 32671)
        id = 32512;
    // The system's cursors are shared and never freed; each load asks the window system (under
    // Wine its display set-up too), so each is loaded once.
    static HCURSOR volatile s_System[32671 - 32512 + 1];
    HCURSOR c = s_System[id - 32512];
    if (!c) {
        c = LoadCursorW(nullptr, MAKEINTRESOURCEW(id));
        if (!c && id != 32512)
            return NkGetUICursor(32512);
        s_System[id - 32512] = c;
    }
    return c;
}

NKAPI uint32_t NKCALL NkGetMillisec(void)
{
    return static_cast<uint32_t>(GetTickCount64());
}

NKAPI int NKCALL NkWheel_PassToHover(HWND target, UINT msg, WPARAM wParam, LPARAM lParam)
{
    POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    HWND hover = WindowFromPoint(pt);
    if (!hover || hover == target || !target || IsChild(target, hover) || IsChild(hover, target))
        return 1;
    // Only windows of this thread: the wheel never crosses into another program.
    if (GetWindowThreadProcessId(hover, nullptr) != GetCurrentThreadId())
        return 1;
    SendMessageW(hover, msg, wParam, lParam);
    return 0;
}

namespace {
const int kWheelOrigin = 10;   // half the origin's side: moves inside it do not pan
}

NKAPI int NKCALL NkWheel_AutoScrollInit(tNKWHEELSCROLL* ws)
{
    if (!ws || !ws->hwnd || !IsWindow(ws->hwnd))
        return 0;
    ws->active = 1;
    ws->iconState = 0;
    return 1;
}

NKAPI void NKCALL NkWheel_AutoScrollSetCursor(tNKWHEELSCROLL* ws)
{
    if (ws && ws->active)
        SetCursor(NkGetUICursor(20));
}

NKAPI void NKCALL NkWheel_AutoScrollOriginRect(const tNKWHEELSCROLL* ws, RECT* rect)
{
    if (!rect)
        return;
    if (!ws) {
        SetRectEmpty(rect);
        return;
    }
    *rect = {ws->origin.x - kWheelOrigin, ws->origin.y - kWheelOrigin, ws->origin.x + kWheelOrigin + 1,
             ws->origin.y + kWheelOrigin + 1};
}

NKAPI int NKCALL NkWheel_AutoScrollPtInOrigin(tNKWHEELSCROLL* ws, POINT pt)
{
    if (!ws || !ws->active)
        return 0;
    RECT r;
    NkWheel_AutoScrollOriginRect(ws, &r);
    return PtInRect(&r, pt) ? 1 : 0;
}

NKAPI void NKCALL NkWheel_AutoScrollOriginIcon(tNKWHEELSCROLL* ws, int state)
{
    if (ws && state >= 1 && state <= 4)
        ws->iconState = state;
}

NKAPI void NKCALL NkWheel_AutoScrollTerminate(tNKWHEELSCROLL* ws)
{
    if (!ws)
        return;
    ws->active = 0;
    ws->iconState = 2;
}
