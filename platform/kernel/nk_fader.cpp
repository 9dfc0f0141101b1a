// The level fader drawn inside its host's window: one thumb or a pair (left and right channel),
// horizontal or vertical, locked channels moving together, its drag reported to a callback.
#include <windows.h>
#include <windowsx.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <new>

#include "nkfader.h"

namespace {

// A thumb's length along the travel and the groove's thickness, in pixels.
constexpr int kThumbAlong[2] = {9, 12};   // horizontal, vertical
constexpr int kGroove = 4;

// The fader proposes and its owner decides: a drag changes only tracked, and position follows when
// the callback's side sets it, through a message or FaderInst_DefScrollProc.
struct tFADER {
    tNKFADERINST* inst = nullptr;
    HWND host = nullptr;
    RECT rect = {};
    uint32_t style = 0;
    uint32_t id = 0;
    PFNNKFADERSCROLL callback = nullptr;
    void* user = nullptr;
    // The minimum may be the larger of the two; Low and High sort them before any arithmetic.
    int32_t minimum = 0, maximum = 100, fallback = 0;
    int32_t position[2] = {};
    // The pair handed to the callback. During a drag it is also what is drawn.
    int32_t tracked[2] = {};
    // The positions at the press: the base for ganged and relative movement, and what
    // NKFADER_CANCEL restores.
    int32_t start[2] = {};
    int grabbed = -1;        // 0 or 1, 2 both, -1 no drag
    // Fixed at the press, so changing the lock during a drag does not alter that gesture.
    bool ganged = true;
    int grabOffset = 0;      // the pointer less the grabbed thumb's centre at the press
    int pressAt = 0;         // the pointer's coordinate along the travel at the press
    // Wheel movement too small for a full step, kept with its sign for the next message.
    int wheel = 0;
    bool locked = true;
    bool detent = false;
    bool doubleClick = false;
    bool disabled = false;
    // Borrowed from the caller: FaderInst_Deinit does not destroy the list, so it must outlast its
    // use here.
    HIMAGELIST thumbs = nullptr;
    wchar_t text[64] = {};
};

tFADER* StateOf(tNKFADERINST* inst)
{
    return inst ? static_cast<tFADER*>(inst->state) : nullptr;
}

bool Vertical(const tFADER* f)
{
    return (f->style & NKFADER_VERTICAL) != 0;
}

bool Stereo(const tFADER* f)
{
    return (f->style & NKFADER_STEREO) != 0;
}

int32_t Low(const tFADER* f)
{
    return std::min(f->minimum, f->maximum);
}

int32_t High(const tFADER* f)
{
    return std::max(f->minimum, f->maximum);
}

// The 64-bit argument lets callers add a delta to a position without overflow before the result is
// brought into range.
int32_t Clamp(const tFADER* f, int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, Low(f), High(f)));
}

int ThumbAlong(const tFADER* f)
{
    int cx = 0, cy = 0;
    // The images decide the thumb's length if their size can be read; otherwise the fixed lengths
    // serve.
    if (f->thumbs && ImageList_GetIconSize(f->thumbs, &cx, &cy) && cx > 0 && cy > 0)
        return Vertical(f) ? cy : cx;
    return kThumbAlong[Vertical(f) ? 1 : 0];
}

// The band of a thumb across the travel: the whole rectangle, or its half for a stereo fader.
RECT Band(const tFADER* f, int thumb)
{
    RECT r = f->rect;
    if (!Stereo(f))
        return r;
    if (Vertical(f)) {
        // The middle pixel belongs to the second half: a width of 21 from 0 gives 0 to 10 and 10
        // to 21, right edges excluded. ThumbAt divides a press the same way.
        const LONG middle = r.left + (r.right - r.left) / 2;
        (thumb == 0 ? r.right : r.left) = middle;
    } else {
        const LONG middle = r.top + (r.bottom - r.top) / 2;
        (thumb == 0 ? r.bottom : r.top) = middle;
    }
    return r;
}

// The span the thumb's centre travels along the axis, a thumb's half in from each end.
void Travel(const tFADER* f, int* from, int* to)
{
    // For a horizontal rectangle from 0 to 100 and a 9 pixel thumb, half is 4 and the centre runs
    // from 5 to 94, which leaves one pixel free at each end. A rectangle too short for the thumb
    // gives two equal ends, hence no travel.
    const int half = ThumbAlong(f) / 2;
    const int a = Vertical(f) ? f->rect.top : f->rect.left;
    const int b = Vertical(f) ? f->rect.bottom : f->rect.right;
    *from = a + half + 1;
    *to = std::max(*from, b - half - 2);
}

// The pixel along the axis of a position (vertical: the minimum at the bottom).
int PixelOf(const tFADER* f, int32_t v)
{
    int from, to;
    Travel(f, &from, &to);
    const int64_t span = static_cast<int64_t>(High(f)) - Low(f);
    // An empty range has no scale to divide by, so the thumb rests at the minimum's end.
    if (span <= 0)
        return Vertical(f) ? to : from;
    const int64_t offset = std::clamp<int64_t>(static_cast<int64_t>(v) - Low(f), 0, span);
    // Adding half the span rounds to the nearest pixel: position 50 of 0 to 100 on a travel of 5
    // to 94 gives (50 * 89 + 50) / 100 = 45, hence pixel 50.
    const int along = static_cast<int>((offset * (to - from) + span / 2) / span);
    return Vertical(f) ? to - along : from + along;
}

// The reverse of PixelOf, also rounded. With fewer pixels than values it cannot return each value
// exactly: on that same travel pixel 50 gives (45 * 100 + 44) / 89 = 51.
int32_t PositionOf(const tFADER* f, int pixel)
{
    int from, to;
    Travel(f, &from, &to);
    const int64_t span = static_cast<int64_t>(High(f)) - Low(f);
    if (span <= 0 || to <= from)
        return Low(f);
    // A pointer dragged past an end counts as being on that end.
    int64_t along = std::clamp(pixel, from, to) - from;
    if (Vertical(f))
        along = (to - from) - along;
    return static_cast<int32_t>(Low(f) + (along * span + (to - from) / 2) / (to - from));
}

int AlongOf(const tFADER* f, LPARAM lParam)
{
    // These macros keep the sign, which matters under capture, when the pointer can be left of or
    // above the host's client area.
    return Vertical(f) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
}

const int32_t* Shown(const tFADER* f)
{
    // While a thumb is held the drawing follows the pointer, even if the callback has not taken
    // the new value over.
    return f->grabbed >= 0 ? f->tracked : f->position;
}

// Drawing, the hit test in Press and NKFADER_GETTHUMBRECT share this rectangle, so a change here
// moves all three together.
RECT ThumbRect(const tFADER* f, int thumb)
{
    const RECT band = Band(f, thumb);
    const int at = PixelOf(f, Shown(f)[thumb]);
    const int w = ThumbAlong(f);
    if (Vertical(f))
        return RECT{band.left + 1, at - w / 2, band.right - 1, at - w / 2 + w};
    return RECT{at - w / 2, band.top + 1, at - w / 2 + w, band.bottom - 1};
}

void Redraw(const tFADER* f)
{
    if (f->host) {
        RECT r = f->rect;
        // The background need not be erased, because Draw fills the whole rectangle first.
        InvalidateRect(f->host, &r, FALSE);
    }
}

void Notify(tFADER* f, int code)
{
    // The callback receives a pointer to the live tracked pair, not a copy, so it must not keep it
    // beyond the fader's life.
    if (f->callback)
        f->callback(f->inst, f->id, f->user, code, f->tracked);
}

void Line(HDC dc, int x0, int y0, int x1, int y1)
{
    MoveToEx(dc, x0, y0, nullptr);
    // LineTo leaves out the end point itself, so the end coordinates are exclusive like those of a
    // RECT.
    LineTo(dc, x1, y1);
}

void DrawThumb(HDC dc, const tFADER* f, int thumb, bool enabled)
{
    const RECT r = ThumbRect(f, thumb);
    const int count = f->thumbs ? ImageList_GetImageCount(f->thumbs) : 0;
    const bool pressed = f->grabbed == thumb || f->grabbed == 2;
    if (count > 0) {
        // Images 0, 1 and 2 are normal, pressed and disabled. A shorter list falls back to its
        // last image, so a single image serves every state.
        const int image = std::min(count - 1, !enabled ? 2 : pressed ? 1 : 0);
        int cx = 0, cy = 0;
        ImageList_GetIconSize(f->thumbs, &cx, &cy);
        // Across the travel the image is centred in the band; along it, it starts at the
        // rectangle's edge, whose length came from the same image size.
        const int x = Vertical(f) ? (r.left + r.right - cx) / 2 : r.left;
        const int y = Vertical(f) ? r.top : (r.top + r.bottom - cy) / 2;
        ImageList_Draw(f->thumbs, image, dc, x, y, ILD_TRANSPARENT);
        return;
    }
    RECT face = r;
    DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE));
    // A line across the thumb marks its exact place.
    const int at = PixelOf(f, Shown(f)[thumb]);
    if (Vertical(f))
        Line(dc, r.left + 2, at, r.right - 2, at);
    else
        Line(dc, at, r.top + 2, at, r.bottom - 2);
}

// One thumb's groove, its fill from the default and the default's mark.
void DrawGroove(HDC dc, const tFADER* f, int thumb, bool enabled)
{
    const RECT band = Band(f, thumb);
    int from, to;
    Travel(f, &from, &to);
    const int mark = PixelOf(f, f->fallback), at = PixelOf(f, Shown(f)[thumb]);
    RECT groove, fill;
    if (f->style & NKFADER_WIDE) {
        // The groove is the whole band: a sunken field, the fill from the default and the text.
        groove = band;
        // BF_ADJUST shrinks groove to the inside of the edge, so the fill and the text below stay
        // off the frame.
        DrawEdge(dc, &groove, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        FillRect(dc, &groove, GetSysColorBrush(COLOR_WINDOW));
        fill = groove;
        if (Vertical(f)) {
            // The fill works whichever side of the default the value lies on. The added 1 includes
            // the last pixel, since a RECT excludes its bottom and right.
            fill.top = std::max<LONG>(groove.top, std::min(mark, at));
            fill.bottom = std::min<LONG>(groove.bottom, std::max(mark, at) + 1);
        } else {
            fill.left = std::max<LONG>(groove.left, std::min(mark, at));
            fill.right = std::min<LONG>(groove.right, std::max(mark, at) + 1);
        }
        // At its default there is nothing to fill: a hairline would cut through the text.
        if ((f->style & NKFADER_FILLED) && at != mark && fill.right > fill.left && fill.bottom > fill.top)
            FillRect(dc, &fill, GetSysColorBrush(enabled ? COLOR_HIGHLIGHT : COLOR_BTNSHADOW));
        // The text goes into the first band only, which is also the band TextRect measures.
        if (f->text[0] && thumb == 0) {
            const int oldMode = SetBkMode(dc, TRANSPARENT);
            const COLORREF oldColour = SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
            DrawTextW(dc, f->text, -1, &groove, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
            SetTextColor(dc, oldColour);
            SetBkMode(dc, oldMode);
        }
        return;
    }
    if (Vertical(f)) {
        const int c = (band.left + band.right) / 2;
        groove = {c - kGroove / 2, from - 2, c - kGroove / 2 + kGroove, to + 3};
        fill = {groove.left + 1, std::min(mark, at), groove.right - 1, std::max(mark, at) + 1};
    } else {
        const int c = (band.top + band.bottom) / 2;
        groove = {from - 2, c - kGroove / 2, to + 3, c - kGroove / 2 + kGroove};
        fill = {std::min(mark, at), groove.top + 1, std::max(mark, at) + 1, groove.bottom - 1};
    }
    DrawEdge(dc, &groove, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
    if (f->style & NKFADER_FILLED)
        FillRect(dc, &fill, GetSysColorBrush(enabled ? COLOR_HIGHLIGHT : COLOR_GRAYTEXT));
    // The travel's ticks, longer at the default.
    const int ticks = (f->style & NKFADER_TICKS) ? 10 : 0;
    // Ten equal steps need eleven ticks, both ends included. On a travel of 5 to 94 the middle one
    // falls at 5 + 89 * 5 / 10 = 49.
    for (int i = 0; i <= ticks; ++i) {
        const int p = from + (to - from) * i / 10;
        if (Vertical(f))
            Line(dc, band.left, p, band.left + 2, p);
        else
            Line(dc, p, band.top, p, band.top + 2);
    }
    if (Vertical(f))
        Line(dc, band.left, mark, groove.left - 1, mark);
    else
        Line(dc, mark, band.top, mark, groove.top - 1);
}

// Where a wide fader's text is drawn (empty without one).
RECT TextRect(HDC dc, const tFADER* f)
{
    RECT none = {};
    if (!(f->style & NKFADER_WIDE) || !f->text[0])
        return none;
    RECT groove = Band(f, 0);
    // Two pixels on each side match the sunken edge that DrawGroove takes off the band before it
    // centres the text.
    InflateRect(&groove, -2, -2);
    RECT size = groove;
    // DT_CALCRECT only measures, with the font selected in dc, so the host must select the same
    // font it wants the text drawn in.
    DrawTextW(dc, f->text, -1, &size, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    // A text wider than the field is drawn with an ellipsis, so its rectangle is capped at the
    // field's size.
    const LONG w = std::min(size.right - size.left, groove.right - groove.left);
    const LONG h = std::min(size.bottom - size.top, groove.bottom - groove.top);
    const LONG x = groove.left + (groove.right - groove.left - w) / 2, y = groove.top + (groove.bottom - groove.top - h) / 2;
    return RECT{x, y, x + w, y + h};
}

// The order makes the layers: background, grooves with their text, the bar between locked thumbs,
// and the thumbs on top.
void Draw(HDC dc, const tFADER* f)
{
    const bool enabled = !f->disabled;
    FillRect(dc, &f->rect, GetSysColorBrush(COLOR_BTNFACE));
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    const int n = Stereo(f) ? 2 : 1;
    for (int thumb = 0; thumb < n; ++thumb)
        DrawGroove(dc, f, thumb, enabled);
    if (n == 2 && f->locked) {
        // Locked channels: a bar joins the two thumbs across the halves.
        const int a = PixelOf(f, Shown(f)[0]), b = PixelOf(f, Shown(f)[1]);
        RECT join;
        if (Vertical(f)) {
            const int c = f->rect.left + (f->rect.right - f->rect.left) / 2;
            join = {c - 1, std::min(a, b), c + 1, std::max(a, b) + 1};
        } else {
            const int c = f->rect.top + (f->rect.bottom - f->rect.top) / 2;
            join = {std::min(a, b), c - 1, std::max(a, b) + 1, c + 1};
        }
        FillRect(dc, &join, GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    }
    // A thumb never covers the value's text: it shows only beside it.
    RECT text = TextRect(dc, f);
    // Saving the DC lets RestoreDC bring back the host's clip region after the text has been cut
    // out of it. Without a text nothing is saved and the thumbs are drawn whole.
    const int saved = text.right > text.left ? SaveDC(dc) : 0;
    if (saved) {
        InflateRect(&text, 1, 0);
        ExcludeClipRect(dc, text.left, text.top, text.right, text.bottom);
    }
    for (int thumb = 0; thumb < n; ++thumb)
        DrawThumb(dc, f, thumb, enabled);
    if (saved)
        RestoreDC(dc, saved);
    // The pen must leave the DC before it is deleted, since GDI does not delete an object that is
    // still selected.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// The thumb a press at a point grabs: the half it falls in (a stereo fader), else the only one.
int ThumbAt(const tFADER* f, LPARAM lParam)
{
    if (!Stereo(f))
        return 0;
    if (Vertical(f))
        return GET_X_LPARAM(lParam) < f->rect.left + (f->rect.right - f->rect.left) / 2 ? 0 : 1;
    return GET_Y_LPARAM(lParam) < f->rect.top + (f->rect.bottom - f->rect.top) / 2 ? 0 : 1;
}

// Both thumbs for the grabbed one at a target: ganged they keep their distance and stop where the
// first reaches an end; apart the other stays.
void Follow(tFADER* f, int32_t target)
{
    const int g = f->grabbed == 1 ? 1 : 0;
    if (!Stereo(f)) {
        // A single thumb fills both slots, so code that reads the pair needs no case of its own.
        f->tracked[0] = f->tracked[1] = Clamp(f, target);
        return;
    }
    if (!f->ganged) {
        f->tracked[g] = Clamp(f, target);
        f->tracked[1 - g] = f->start[1 - g];
        return;
    }
    const int64_t low = std::min(f->start[0], f->start[1]), high = std::max(f->start[0], f->start[1]);
    int64_t delta = static_cast<int64_t>(target) - f->start[g];
    // With a range of 0 to 100 and starts of 20 and 60, dragging the first to 90 asks for 70. The
    // limits are -20 and 40, so the pair ends at 60 and 100. The inner max keeps the upper limit
    // from falling below the lower when the starts lie further apart than the range, as std::clamp
    // requires.
    delta = std::clamp<int64_t>(delta, Low(f) - low, std::max<int64_t>(Low(f) - low, High(f) - high));
    f->tracked[0] = Clamp(f, f->start[0] + delta);
    f->tracked[1] = Clamp(f, f->start[1] + delta);
}

void Track(tFADER* f, int along)
{
    const int g = f->grabbed == 1 ? 1 : 0;
    int32_t target;
    // Relative style counts only the distance from the press, so a press away from the thumb does
    // not make it jump.
    if (f->style & NKFADER_RELATIVE) {
        int from, to;
        Travel(f, &from, &to);
        const int64_t moved = Vertical(f) ? f->pressAt - along : along - f->pressAt;
        const int64_t span = static_cast<int64_t>(High(f)) - Low(f);
        // Half the travel is added with the sign of the movement, so both directions round alike:
        // 10 pixels of 89 over a span of 100 give (1000 + 44) / 89 = 11, and -10 give -11.
        const int64_t delta = to > from ? (moved * span + (moved >= 0 ? 1 : -1) * (to - from) / 2) / (to - from) : 0;
        target = Clamp(f, f->start[g] + delta);
    } else {
        target = PositionOf(f, along - f->grabOffset);
    }
    // The detent is measured in pixels, not values: with a 9 pixel thumb, a target within 4 pixels
    // of the default snaps to it.
    if (f->detent && std::abs(PixelOf(f, target) - PixelOf(f, f->fallback)) <= ThumbAlong(f) / 2)
        target = f->fallback;
    const int32_t before[2] = {f->tracked[0], f->tracked[1]};
    Follow(f, target);
    // Several pixels can mean one value, and beyond an end nothing moves, so the callback hears
    // only of real changes.
    if (before[0] == f->tracked[0] && before[1] == f->tracked[1])
        return;
    Redraw(f);
    Notify(f, SB_THUMBTRACK);
}

void Press(tFADER* f, LPARAM lParam, bool ctrl)
{
    const int thumb = ThumbAt(f, lParam);
    const int along = AlongOf(f, lParam);
    // tracked is set before grabbed, because from then on Shown, and with it ThumbRect below,
    // reads tracked instead of position.
    f->start[0] = f->tracked[0] = f->position[0];
    f->start[1] = f->tracked[1] = f->position[1];
    f->grabbed = Stereo(f) ? thumb : 0;
    // Ctrl reverses the lock for this one gesture: locked thumbs move apart with it, and unlocked
    // ones move together.
    f->ganged = f->locked != ctrl;
    if (Stereo(f) && f->ganged)
        f->grabbed = thumb;
    f->pressAt = along;
    const RECT r = ThumbRect(f, thumb);
    // The thumb's end is exclusive. A thumb centred at 50 and pressed at 52 gets an offset of 2,
    // so Track looks up pixel 50.
    const int lo = Vertical(f) ? r.top : r.left, hi = Vertical(f) ? r.bottom : r.right;
    // Grabbed by its thumb it keeps its place under the pointer; elsewhere it jumps there.
    f->grabOffset = along >= lo && along < hi ? along - PixelOf(f, f->position[thumb]) : 0;
    if (f->host)
        SetCapture(f->host);
    // The beginning is reported with the old positions, before Track can send the first movement.
    Notify(f, NKFADER_SB_BEGIN);
    Track(f, along);
    // The thumb changes to its pressed look even if Track found nothing to move.
    Redraw(f);
}

// The end is reported before the capture goes, so the host's capture-lost handling finds the
// gesture over; the last position while the grabbed thumb is still known.
void EndDrag(tFADER* f, bool report)
{
    // Releasing the capture can send WM_CAPTURECHANGED back into the fader; this test makes that
    // second call do nothing.
    if (f->grabbed < 0)
        return;
    if (report)
        Notify(f, SB_THUMBPOSITION);
    f->grabbed = -1;
    Redraw(f);
    // The end's handler may free the fader's owner (and the fader): nothing of it is read after.
    HWND host = f->host;
    if (report)
        Notify(f, SB_ENDSCROLL);
    // The capture is released only if the host still holds it, so another window's capture is left
    // alone.
    if (host && GetCapture() == host)
        ReleaseCapture();
}

// A step moves nothing itself. It reports the code between a beginning and an end, with the
// current positions in tracked, and leaves the new value to the callback, which can have
// FaderInst_DefScrollProc work it out.
void Step(tFADER* f, int code)
{
    f->tracked[0] = f->position[0];
    f->tracked[1] = f->position[1];
    Notify(f, NKFADER_SB_BEGIN);
    Notify(f, code);
    Notify(f, SB_ENDSCROLL);
}

bool Inside(const tFADER* f, LPARAM lParam)
{
    const POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return PtInRect(&f->rect, p) != FALSE;
}

// Used for the limits and the default. The positions are not brought into a changed range here;
// PixelOf limits them only for drawing.
void Change(tFADER* f, int32_t* field, int32_t value)
{
    if (*field == value)
        return;
    *field = value;
    Redraw(f);
}

void SetBoth(tFADER* f, int32_t left, int32_t right, bool redraw)
{
    // The values are stored as given, without clamping. A single thumb is compared by the left
    // value alone, since the right one is ignored.
    if (Stereo(f) ? f->position[0] == left && f->position[1] == right : f->position[0] == left)
        return;
    f->position[0] = left;
    f->position[1] = Stereo(f) ? right : left;
    // During a drag tracked belongs to the gesture, so a host that sets the position from the
    // callback does not disturb it.
    if (f->grabbed < 0) {
        f->tracked[0] = f->position[0];
        f->tracked[1] = f->position[1];
    }
    if (redraw)
        Redraw(f);
}

} // namespace

NKAPI int32_t NKCALL FaderInst_Init(tNKFADERINST* inst, uint32_t style, const RECT* rect, HWND window, uint32_t id,
                                    PFNNKFADERSCROLL callback, void* user)
{
    if (!inst)
        return static_cast<int32_t>(0x80004003);
    // The old state is overwritten, not freed, so a live instance needs FaderInst_Deinit before it
    // is initialised again. If the allocation fails, the null state turns the other calls into
    // no-ops.
    inst->state = nullptr;
    tFADER* f = new (std::nothrow) tFADER;
    if (!f)
        return static_cast<int32_t>(0x8007000E);
    f->inst = inst;
    f->host = window;
    f->rect = rect ? *rect : RECT{};
    f->style = style;
    f->id = id;
    f->callback = callback;
    f->user = user;
    inst->state = f;
    return 0;
}

NKAPI void NKCALL FaderInst_Deinit(tNKFADERINST* inst)
{
    tFADER* f = StateOf(inst);
    if (!f)
        return;
    // ReleaseCapture can send a message to the host at once, so it comes before the state is
    // deleted.
    if (f->grabbed >= 0 && f->host && GetCapture() == f->host)
        ReleaseCapture();
    delete f;
    inst->state = nullptr;
}

NKAPI LRESULT NKCALL FaderInst_Message(tNKFADERINST* inst, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tFADER* f = StateOf(inst);
    if (!f)
        return 0;
    // Only the messages that carry two positions read through this pointer; for the others lParam
    // is a plain value or another type.
    int32_t* pair = reinterpret_cast<int32_t*>(lParam);
    switch (msg) {
    // Hosts set everything again on each layout: only a change repaints.
    case NKFADER_SETMIN: Change(f, &f->minimum, static_cast<int32_t>(lParam)); return 0;
    case NKFADER_SETMAX: Change(f, &f->maximum, static_cast<int32_t>(lParam)); return 0;
    case NKFADER_SETDEFAULT: Change(f, &f->fallback, static_cast<int32_t>(lParam)); return 0;
    case NKFADER_SETPOS:
        SetBoth(f, static_cast<int32_t>(lParam), static_cast<int32_t>(lParam), wParam == 1);
        return 0;
    case NKFADER_SETPOS2:
        if (pair)
            SetBoth(f, pair[0], pair[1], wParam == 1);
        return 0;
    case NKFADER_GETPOS: return f->position[0];
    case NKFADER_GETMIN: return f->minimum;
    case NKFADER_GETMAX: return f->maximum;
    case NKFADER_GETDEFAULT: return f->fallback;
    case NKFADER_GETTRACKPOS: return f->tracked[0];
    case NKFADER_GETPOS2:
    case NKFADER_GETTRACKPOS2:
        if (!pair)
            return 0;
        pair[0] = msg == NKFADER_GETPOS2 ? f->position[0] : f->tracked[0];
        pair[1] = msg == NKFADER_GETPOS2 ? f->position[1] : f->tracked[1];
        return 1;
    case NKFADER_SETDETENT: f->detent = lParam != 0; return 0;
    case NKFADER_SETLOCKED:
        if (f->locked != (lParam != 0)) {
            f->locked = lParam != 0;
            Redraw(f);
        }
        return 0;
    case NKFADER_SETDBLCLK: f->doubleClick = lParam != 0; return 0;
    // A ganged pair is reported as 2, although grabbed itself still names the thumb that was
    // pressed.
    case NKFADER_GETGRABBED: return f->grabbed < 0 ? -1 : Stereo(f) && f->ganged ? 2 : f->grabbed;
    case NKFADER_CANCEL:
        if (f->grabbed < 0)
            return 0;
        // The position is put back too, because the callback may have taken over values during the
        // drag. The callback is not told; the return value 1 tells the sender that a drag was
        // cancelled.
        f->tracked[0] = f->position[0] = f->start[0];
        f->tracked[1] = f->position[1] = f->start[1];
        EndDrag(f, false);
        return 1;
    case NKFADER_SETTEXT: {
        wchar_t next[64] = {};
        // The text is cut at 63 characters, and the zeroed buffer supplies the terminator. A null
        // lParam clears the text.
        if (lParam)
            wcsncpy(next, reinterpret_cast<const wchar_t*>(lParam), 63);
        if (wcscmp(next, f->text) != 0) {
            wcscpy(f->text, next);
            Redraw(f);
        }
        return 0;
    }
    // The pixel is a host coordinate along the travel, taken as the thumb's centre without any
    // grab offset.
    case NKFADER_POSATPIXEL: return PositionOf(f, static_cast<int>(lParam));
    case NKFADER_GETTHUMBRECT:
        if (!lParam)
            return 0;
        *reinterpret_cast<RECT*>(lParam) = ThumbRect(f, Stereo(f) && wParam == 1 ? 1 : 0);
        return 1;
    case WM_ENABLE:
        if (f->disabled == (wParam == 0))
            return 0;
        f->disabled = wParam == 0;
        // Disabling in the middle of a drag ends it with the usual reports, so the callback is not
        // left waiting for an end.
        if (f->disabled)
            EndDrag(f, true);
        Redraw(f);
        return 0;
    case WM_LBUTTONDOWN:
        if (f->disabled || f->grabbed >= 0 || !Inside(f, lParam))
            return 0;
        Press(f, lParam, (wParam & MK_CONTROL) != 0);
        return 1;
    case WM_LBUTTONDBLCLK:
        if (f->disabled || !Inside(f, lParam))
            return 0;
        // Windows sends the second of two quick clicks as a double click. Without a double-click
        // action it must count as a press, or that click would be lost.
        if (!f->doubleClick)
            return FaderInst_Message(inst, WM_LBUTTONDOWN, wParam, lParam);
        Step(f, NKFADER_SB_DEFAULT);
        return 1;
    case WM_MOUSEMOVE:
        if (f->grabbed < 0)
            return 0;
        Track(f, AlongOf(f, lParam));
        return 1;
    // A button release ends the drag first; the capture change that follows finds nothing grabbed
    // and returns 0.
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
        if (f->grabbed < 0)
            return 0;
        EndDrag(f, true);
        return 1;
    case WM_MOUSEWHEEL:
        if (f->disabled)
            return 0;
        // WHEEL_DELTA is 120, so three movements of 40 make one step and one of 240 makes two. The
        // pointer's place is not checked, so the host chooses which fader gets the message.
        f->wheel += GET_WHEEL_DELTA_WPARAM(wParam);
        while (f->wheel >= WHEEL_DELTA) {
            f->wheel -= WHEEL_DELTA;
            // Turning the wheel forward sends SB_LINEDOWN, which FaderInst_DefScrollProc takes as
            // an increase.
            Step(f, SB_LINEDOWN);
        }
        while (f->wheel <= -WHEEL_DELTA) {
            f->wheel += WHEEL_DELTA;
            Step(f, SB_LINEUP);
        }
        return 1;
    default: return 0;
    }
}

NKAPI void NKCALL FaderInst_Draw(tNKFADERINST* inst, HDC dc)
{
    tFADER* f = StateOf(inst);
    if (f && dc && f->rect.right > f->rect.left && f->rect.bottom > f->rect.top)
        Draw(dc, f);
}

NKAPI void NKCALL FaderInst_Move(tNKFADERINST* inst, const RECT* rect)
{
    tFADER* f = StateOf(inst);
    if (!f || !rect || EqualRect(&f->rect, rect))
        return;
    // The old place is invalidated before the rectangle changes and the new one after, so the host
    // repaints both.
    Redraw(f);
    f->rect = *rect;
    Redraw(f);
}

NKAPI void NKCALL FaderInst_SetId(tNKFADERINST* inst, uint32_t id)
{
    if (tFADER* f = StateOf(inst))
        f->id = id;
}

NKAPI void NKCALL FaderInst_SetWindow(tNKFADERINST* inst, HWND window)
{
    if (tFADER* f = StateOf(inst))
        f->host = window;
}

NKAPI BOOL NKCALL FaderInst_IsStereo(tNKFADERINST* inst)
{
    tFADER* f = StateOf(inst);
    return f && Stereo(f);
}

NKAPI void NKCALL FaderInst_SetThumbImageList(tNKFADERINST* inst, HIMAGELIST thumbs, HIMAGELIST masks)
{
    (void)masks;  // the thumbs carry their own masks
    tFADER* f = StateOf(inst);
    // Only the handle is compared: new images put into the same list do not cause a repaint.
    if (!f || f->thumbs == thumbs)
        return;
    f->thumbs = thumbs;
    Redraw(f);
}

// The callback's default handling: it turns a scroll code into a new position, stores it and
// returns the left one. It does not notify, so calling it from the callback does not recurse.
NKAPI int32_t NKCALL FaderInst_DefScrollProc(tNKFADERINST* inst, int code, int32_t thumbPosition, int32_t lineStep,
                                             int32_t pageStep)
{
    tFADER* f = StateOf(inst);
    if (!f)
        return 0;
    // The step's sign is dropped and zero becomes 1, so the code alone gives the direction.
    // Widening first keeps abs from overflowing on the smallest 32-bit value.
    const int64_t line = std::max<int64_t>(1, std::abs(static_cast<int64_t>(lineStep)));
    const int64_t page = std::max<int64_t>(1, std::abs(static_cast<int64_t>(pageStep)));
    int32_t next[2] = {f->position[0], f->position[1]};
    int64_t delta = 0;
    switch (code) {
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        // thumbPosition gives the left channel only; a stereo fader's right one comes from
        // tracked, so this must run while tracked still holds the gesture's values.
        next[0] = Clamp(f, thumbPosition);
        next[1] = Stereo(f) ? f->tracked[1] : next[0];
        break;
    case SB_LINEUP: delta = -line; break;
    case SB_LINEDOWN: delta = line; break;
    case SB_PAGEUP: delta = -page; break;
    case SB_PAGEDOWN: delta = page; break;
    case SB_TOP: next[0] = next[1] = Low(f); break;
    case SB_BOTTOM: next[0] = next[1] = High(f); break;
    case NKFADER_SB_DEFAULT: next[0] = next[1] = Clamp(f, f->fallback); break;
    // Codes that carry no movement, such as NKFADER_SB_BEGIN and SB_ENDSCROLL, leave the position
    // as it is.
    default: return f->position[0];
    }
    if (delta) {
        // A step moves the pair by one amount, as far as the nearer end allows.
        const int64_t low = std::min(next[0], next[1]), high = std::max(next[0], next[1]);
        // A page of 50 on positions 20 and 60 in a range of 0 to 100 is cut to 40, which gives 60
        // and 100 and keeps their distance.
        delta = std::clamp<int64_t>(delta, Low(f) - low, std::max<int64_t>(Low(f) - low, High(f) - high));
        next[0] = Clamp(f, next[0] + delta);
        next[1] = Clamp(f, next[1] + delta);
    }
    if (next[0] != f->position[0] || next[1] != f->position[1]) {
        f->position[0] = next[0];
        f->position[1] = Stereo(f) ? next[1] : next[0];
        Redraw(f);
    }
    return f->position[0];
}
