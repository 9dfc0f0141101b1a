// The surround pan field drawn inside its host's window: speakers, the listening circle and the
// owner's position as a puck; its drag and its speaker clicks reported to a callback.
#include <windows.h>
#include <windowsx.h>

#include <math.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "nkpan.h"

namespace {

// Room for the edge and half the puck around the positions.
const int kInset = 3;

// A place in pan coordinates: x runs from -1 at the left to 1 at the right, y from -1 at the rear
// to 1 at the front.
struct tSPEAKER {
    double x, y;
    uint32_t bit;
};
// The LFE has no place here, so it is neither drawn nor found by a click. Where hit areas overlap
// in a small field, the earlier entry wins.
const tSPEAKER kSpeakers[] = {
    {-1.0, 1.0, NKPAN_SPK_FRONTLEFT}, {0.0, 1.0, NKPAN_SPK_CENTRE}, {1.0, 1.0, NKPAN_SPK_FRONTRIGHT},
    {-1.0, -1.0, NKPAN_SPK_REARLEFT}, {1.0, -1.0, NKPAN_SPK_REARRIGHT},
};

RECT Inner(const RECT& r)
{
    return RECT{r.left + kInset, r.top + kInset, r.right - kInset, r.bottom - kInset};
}

// Ellipse leaves out its right and bottom edge, hence the + 1 that keeps c the middle pixel. The
// old objects go back into the DC before the deletes, because GDI does not delete a selected pen
// or brush.
void Disc(HDC dc, POINT c, int radius, COLORREF fill, COLORREF edge)
{
    HBRUSH brush = CreateSolidBrush(fill);
    HPEN pen = CreatePen(PS_SOLID, 1, edge);
    HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
    Ellipse(dc, c.x - radius, c.y - radius, c.x + radius + 1, c.y + radius + 1);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    DeleteObject(brush);
}

// Maps -1..1 onto the first and last pixel inside the inset, with y turned over because screen
// rows grow downwards. In a rect 107 pixels wide from 0, the inside is 3 to 104 and w is 100, so x
// = 0 lands on 3 + 50 = 53. A rect too small for the inset gives its inner corner.
POINT PointOf(const RECT& rect, double x, double y)
{
    const RECT in = Inner(rect);
    const int w = std::max<int>(0, in.right - in.left - 1), h = std::max<int>(0, in.bottom - in.top - 1);
    x = std::clamp(x, -1.0, 1.0);
    y = std::clamp(y, -1.0, 1.0);
    return POINT{in.left + (LONG)floor((x + 1.0) * 0.5 * w + 0.5), in.top + (LONG)floor((1.0 - y) * 0.5 * h + 0.5)};
}

// Scales along the radius, so the direction stays: (1, 1) becomes about (0.707, 0.707). Points
// within the circle, the centre included, are not divided.
void ClampToCircle(double* x, double* y)
{
    const double d = sqrt(*x * *x + *y * *y);
    if (d > 1.0) {
        *x /= d;
        *y /= d;
    }
}

// The inverse of PointOf, over the same inner rect: pixel 53 in the 107 pixel example gives 2 * 50
// / 100 - 1 = 0. Points outside are pulled to the border, then to the circle when film is set.
void PosAt(const RECT& rect, int px, int py, bool film, double* x, double* y)
{
    const RECT in = Inner(rect);
    // At least 1 here, where PointOf allows 0, because these are divisors.
    const int w = std::max<int>(1, in.right - in.left - 1), h = std::max<int>(1, in.bottom - in.top - 1);
    double vx = std::clamp(2.0 * (px - in.left) / w - 1.0, -1.0, 1.0);
    double vy = std::clamp(1.0 - 2.0 * (py - in.top) / h, -1.0, 1.0);
    if (film)
        ClampToCircle(&vx, &vy);
    *x = vx;
    *y = vy;
}

// Returns the bit of the layout's speaker under the point, or 0. The reach is one pixel more than
// the half width DrawField gives the box: 8 against 7 in a field 107 pixels wide is 107 / 14 = 7,
// plus 1.
uint32_t SpeakerAt(const RECT& rect, int px, int py, uint32_t layout)
{
    const int reach = std::max(2, (int)(rect.right - rect.left) / 14 + 1);
    for (const tSPEAKER& sp : kSpeakers) {
        if (!(layout & sp.bit))
            continue;
        const POINT p = PointOf(rect, sp.x, sp.y);
        if (abs(px - p.x) <= reach && abs(py - p.y) <= reach)
            return sp.bit;
    }
    return 0;
}

// Paints from back to front, so the puck covers guides and speakers. All positions come from
// PointOf on the whole rect, the same mapping the hit tests use, so what is drawn and what is
// clicked agree.
void DrawField(HDC dc, const RECT& rect, double x, double y, uint32_t speakers, uint32_t layout, bool enabled,
               bool automation, bool film)
{
    // Below 9 pixels the edge and the inset leave no useful field.
    if (rect.right - rect.left < 9 || rect.bottom - rect.top < 9)
        return;
    RECT field = rect;
    // BF_ADJUST shrinks field to the space within the edge, so the fill that follows does not
    // paint over it.
    DrawEdge(dc, &field, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    FillRect(dc, &field, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    const RECT in = Inner(rect);
    const POINT c = PointOf(rect, 0.0, 0.0);
    // The listening circle (the Film model's bound, drawn darker) and the centre lines.
    HPEN guide = CreatePen(PS_SOLID, 1, GetSysColor(film ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW));
    HGDIOBJ oldPen = SelectObject(dc, guide);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Ellipse(dc, in.left, in.top, in.right, in.bottom);
    MoveToEx(dc, in.left, c.y, nullptr);
    LineTo(dc, in.right, c.y);
    MoveToEx(dc, c.x, in.top, nullptr);
    LineTo(dc, c.x, in.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(guide);
    // The layout's speakers: filled while the owner feeds them.
    const int s = std::max(1, (int)(rect.right - rect.left) / 14);
    for (const tSPEAKER& sp : kSpeakers) {
        if (!(layout & sp.bit))
            continue;
        const POINT p = PointOf(rect, sp.x, sp.y);
        RECT box = {p.x - s, p.y - s, p.x + s + 1, p.y + s + 1};
        if (speakers & sp.bit)
            FillRect(dc, &box, GetSysColorBrush(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        else
            FrameRect(dc, &box, GetSysColorBrush(COLOR_GRAYTEXT));
    }
    // The puck: red for the trim position, blue while it shows automation, grey when it cannot move.
    const COLORREF colour = !enabled ? GetSysColor(COLOR_GRAYTEXT) : automation ? RGB(30, 90, 220) : RGB(220, 40, 40);
    Disc(dc, PointOf(rect, x, y), std::max(2, (int)(rect.right - rect.left) / 10), colour, GetSysColor(COLOR_WINDOWTEXT));
}

// The state behind a tNKPANINST, allocated by PanInst_Init and freed by PanInst_Deinit.
struct tPAN {
    tNKPANINST* inst = nullptr;
    HWND host = nullptr;
    RECT rect = {};
    uint32_t style = 0;
    uint32_t id = 0;
    PFNNKPANCHANGE callback = nullptr;
    void* user = nullptr;
    tNKPANPOS pos = {0.0, 0.0, -1, NKPAN_SPK_ALL & ~NKPAN_SPK_LFE};
    // The position when the drag began, put back by NKPAN_CANCEL.
    tNKPANPOS before = {};
    uint32_t layout = NKPAN_SPK_ALL & ~NKPAN_SPK_LFE;
    bool film = false, automation = false, enabled = true, dragging = false;
    // Offset from the pointer to the puck's centre, fixed at the press and added to each pointer
    // position during the drag.
    int grabX = 0, grabY = 0;
};

// Gives null for a null instance and for one without state; the entry points rely on that to do
// nothing then.
tPAN* StateOf(tNKPANINST* inst)
{
    return inst ? static_cast<tPAN*>(inst->state) : nullptr;
}

// Asks for no background erase, because DrawField fills its own face and an erase would flicker.
void Redraw(const tPAN* p)
{
    if (p->host) {
        RECT r = p->rect;
        InvalidateRect(p->host, &r, FALSE);
    }
}

// passive is 1 for events that stand alone, a speaker click or a double click, and 0 for the steps
// of a drag.
void Notify(tPAN* p, int code, int passive)
{
    if (p->callback)
        p->callback(p->inst, p->id, p->user, code, passive);
}

bool Inside(const tPAN* p, LPARAM lParam)
{
    const POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return PtInRect(&p->rect, pt) != FALSE;
}

// Nothing is repainted or reported while the position stays the same, as when the pointer travels
// on beyond a corner.
void Track(tPAN* p, int px, int py)
{
    double x, y;
    PosAt(p->rect, px + p->grabX, py + p->grabY, p->film, &x, &y);
    if (x == p->pos.x && y == p->pos.y)
        return;
    p->pos.x = x;
    p->pos.y = y;
    Redraw(p);
    Notify(p, NKPAN_CODE_MOVE, 0);
}

// Either toggles a speaker or begins a drag. Ctrl away from a speaker drags as usual.
void Press(tPAN* p, int px, int py, bool ctrl)
{
    if (ctrl) {
        // Ctrl+click on a speaker: the owner stops (or starts) feeding it; one but the LFE stays.
        if (const uint32_t speaker = SpeakerAt(p->rect, px, py, p->layout)) {
            const uint32_t mask = p->pos.speakers ^ speaker;
            // The LFE does not count as the one that stays: with only the centre fed, Ctrl+click
            // on it would clear the last main speaker and is refused. The click is used up all the
            // same and starts no drag.
            if (mask & NKPAN_SPK_ALL & ~NKPAN_SPK_LFE) {
                p->pos.speakers = mask;
                Redraw(p);
                Notify(p, NKPAN_CODE_SPEAKERS, 1);
            }
            return;
        }
    }
    // Saved before anything moves, since Track below may already change the position.
    p->before = p->pos;
    p->dragging = true;
    // Grabbed on the puck it keeps its place under the pointer; elsewhere it comes to the point.
    const POINT puck = PointOf(p->rect, p->pos.x, p->pos.y);
    // One pixel more than the drawn radius, tested as a square. With the puck at 53, a press at 50
    // sets grabX to 3 and the pointer then counts as 53.
    const int reach = std::max(3, (int)(p->rect.right - p->rect.left) / 10 + 1);
    const bool onPuck = abs(px - puck.x) <= reach && abs(py - puck.y) <= reach;
    p->grabX = onPuck ? puck.x - px : 0;
    p->grabY = onPuck ? puck.y - py : 0;
    if (p->host)
        SetCapture(p->host);
    // Sent before Track, so a MOVE caused by the press itself already lies within the gesture.
    Notify(p, NKPAN_CODE_BEGIN, 0);
    Track(p, px, py);
}

// The end is reported before the capture goes, so the host finds the gesture over.
void EndDrag(tPAN* p, bool report)
{
    if (!p->dragging)
        return;
    // Cleared before the report and the release. ReleaseCapture sends WM_CAPTURECHANGED to the
    // host, and with the flag still set that would end the drag a second time.
    p->dragging = false;
    Redraw(p);
    // The end's handler may free the control's owner (and the control): nothing of it is read after.
    HWND host = p->host;
    if (report)
        Notify(p, NKPAN_CODE_END, 0);
    // The capture may have gone to another window by now, and that one must keep it.
    if (host && GetCapture() == host)
        ReleaseCapture();
}

} // namespace

NKAPI uint32_t NKCALL PanInst_GetSize(void)
{
    return sizeof(tNKPANINST);
}

// Returns 0 or a negative code. The host window may be null; the control then takes no capture and
// invalidates nothing. Without a rect it starts empty.
NKAPI int32_t NKCALL PanInst_Init(tNKPANINST* inst, uint32_t style, const RECT* rect, HWND window, uint32_t id,
                                  PFNNKPANCHANGE callback, void* user)
{
    if (!inst)
        return static_cast<int32_t>(0x80004003);
    // Cleared first, so after a failed allocation the other calls find no state and do nothing.
    inst->state = nullptr;
    tPAN* p = new (std::nothrow) tPAN;
    if (!p)
        return static_cast<int32_t>(0x8007000E);
    p->inst = inst;
    p->host = window;
    p->rect = rect ? *rect : RECT{};
    p->style = style;
    p->film = (style & NKPAN_FILM) != 0;
    p->id = id;
    p->callback = callback;
    p->user = user;
    inst->state = p;
    return 0;
}

// Clearing state makes a second call, or a late message, harmless.
NKAPI void NKCALL PanInst_Deinit(tNKPANINST* inst)
{
    tPAN* p = StateOf(inst);
    if (!p)
        return;
    if (p->dragging && p->host && GetCapture() == p->host)
        ReleaseCapture();
    delete p;
    inst->state = nullptr;
}

// Takes both the control's own messages and the mouse messages of the host, with lParam in the
// host's client coordinates. For the mouse, 1 means the control used the message and 0 leaves it
// to the host.
NKAPI LRESULT NKCALL PanInst_Message(tNKPANINST* inst, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPAN* p = StateOf(inst);
    if (!p)
        return 0;
    switch (msg) {
    case NKPAN_SETLAYOUT:
        if (p->layout != (uint32_t)lParam) {
            p->layout = (uint32_t)lParam;
            Redraw(p);
        }
        return 0;
    case NKPAN_GETPOS:
        if (!lParam)
            return 0;
        *reinterpret_cast<tNKPANPOS*>(lParam) = p->pos;
        return 1;
    case NKPAN_SETPOS: {
        // Refused during a drag, so that a position sent by the owner does not pull the puck from
        // under the pointer.
        if (!lParam || p->dragging)
            return 0;
        tNKPANPOS next = *reinterpret_cast<const tNKPANPOS*>(lParam);
        next.x = std::clamp(next.x, -1.0, 1.0);
        next.y = std::clamp(next.y, -1.0, 1.0);
        // Clamped before the comparison, so a point outside the circle that lands on the present
        // position causes no repaint.
        if (p->film)
            ClampToCircle(&next.x, &next.y);
        if (next.x != p->pos.x || next.y != p->pos.y || next.speakers != p->pos.speakers) {
            p->pos = next;
            Redraw(p);
        }
        return 1;
    }
    case NKPAN_SETIMAGES: return 0;
    case NKPAN_SETFILM:
    case NKPAN_SETAUTOLOOK:
    case NKPAN_ENABLE: {
        // Three messages share one path: the reference picks the flag, and a value it already has
        // changes nothing.
        bool& flag = msg == NKPAN_SETFILM ? p->film : msg == NKPAN_SETAUTOLOOK ? p->automation : p->enabled;
        if (flag != (lParam != 0)) {
            flag = lParam != 0;
            // Disabling in mid-drag ends the gesture with a report and keeps the position reached.
            if (msg == NKPAN_ENABLE && !flag)
                EndDrag(p, true);
            Redraw(p);
        }
        return 0;
    }
    case NKPAN_CANCEL:
        if (!p->dragging)
            return 0;
        // Restores the whole position from before the press. No callback is made; the return value
        // 1 tells the caller that a drag was undone.
        p->pos = p->before;
        EndDrag(p, false);
        return 1;
    case NKPAN_ISDRAGGING: return p->dragging ? 1 : 0;
    case WM_LBUTTONDOWN:
        if (!p->enabled || p->dragging || !Inside(p, lParam))
            return 0;
        Press(p, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), (wParam & MK_CONTROL) != 0);
        return 1;
    case WM_LBUTTONDBLCLK:
        if (!Inside(p, lParam))
            return 0;
        Notify(p, NKPAN_CODE_DBLCLK, 1);
        return 1;
    case WM_MOUSEMOVE:
        if (!p->dragging)
            return 0;
        Track(p, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 1;
    case WM_LBUTTONUP:
        if (!p->dragging)
            return 0;
        // The release point counts as a last move, so the final MOVE comes before the END.
        Track(p, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        EndDrag(p, true);
        return 1;
    // The system took the mouse away: the drag ends where it was, with an END, unlike
    // NKPAN_CANCEL.
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
        if (!p->dragging)
            return 0;
        EndDrag(p, true);
        return 1;
    default: return 0;
    }
}

NKAPI void NKCALL PanInst_Draw(tNKPANINST* inst, HDC dc)
{
    if (tPAN* p = StateOf(inst))
        if (dc)
            DrawField(dc, p->rect, p->pos.x, p->pos.y, p->pos.speakers, p->layout, p->enabled, p->automation, p->film);
}

NKAPI void NKCALL PanInst_Move(tNKPANINST* inst, const RECT* rect)
{
    tPAN* p = StateOf(inst);
    if (!p || !rect || EqualRect(&p->rect, rect))
        return;
    // Invalidates the old place as well as the new one, or the field would leave its image behind.
    Redraw(p);
    p->rect = *rect;
    Redraw(p);
}

NKAPI void NKCALL PanInst_SetId(tNKPANINST* inst, uint32_t id)
{
    if (tPAN* p = StateOf(inst))
        p->id = id;
}

// Goes through the message so that the flag test and the repaint stay in one place.
NKAPI void NKCALL PanInst_SetAutomationLook(tNKPANINST* inst, BOOL automation)
{
    PanInst_Message(inst, NKPAN_SETAUTOLOOK, 0, automation ? 1 : 0);
}

// Draws without an instance. In flags, 1 is enabled, 2 the automation colour and 4 the Film model;
// flags of 0 therefore draws a disabled field.
NKAPI void NKCALL NkPan_Draw(HDC dc, const RECT* rect, double x, double y, uint32_t speakers, uint32_t layout,
                             uint32_t flags)
{
    if (dc && rect)
        DrawField(dc, *rect, x, y, speakers, layout, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0);
}

NKAPI void NKCALL NkPan_PointOfPos(const RECT* rect, double x, double y, POINT* point)
{
    if (rect && point)
        *point = PointOf(*rect, x, y);
}

// Either output may be null, and without a rect the answer is the centre, (0, 0).
NKAPI void NKCALL NkPan_PosAtPoint(const RECT* rect, int px, int py, BOOL film, double* x, double* y)
{
    double vx = 0.0, vy = 0.0;
    if (rect)
        PosAt(*rect, px, py, film != FALSE, &vx, &vy);
    if (x)
        *x = vx;
    if (y)
        *y = vy;
}

NKAPI uint32_t NKCALL NkPan_SpeakerAt(const RECT* rect, int px, int py, uint32_t layout)
{
    return rect ? SpeakerAt(*rect, px, py, layout) : 0;
}
