// The keyframe strip: its record, configuration, geometry, painting and hit testing. Editing is in
// keyframe_strip_edit.cpp.
#include "tracks/keyframes/keyframe_strip.h"

#include <commctrl.h>
#include <string.h>
#include <wchar.h>

#include "editing/editing.h"
#include "framework/skin.h"
#include "include/prefs.h"
#include "resources/command_ids.h"
#include "model/app_state.h"
#include "model/project_lock.h"
#include "nkkernel.h"
#include "nklist.h"
#include "nkui.h"
#include "plugins/videofx/keyframe_curves.h"
#include "timeline/timeline.h"
#include "tracks/keyframes/keyframe_strip_internal.h"

// ---- Source wrappers ----

int64_t KeyframeSource_GetLength(tKEYFRAMESOURCE* src)
{
    // The origin pointer passed here is null, so an owner's GetLength has to accept a call that
    // asks for the length alone.
    return src && src->ops.GetLength ? src->ops.GetLength(src, nullptr) : 0;
}

// The origin comes back through GetLength's out parameter and the length is dropped; it stays 0
// when the slot is empty or the operation writes nothing.
int64_t KeyframeSource_GetOrigin(tKEYFRAMESOURCE* src)
{
    int64_t origin = 0;
    if (src && src->ops.GetLength)
        src->ops.GetLength(src, &origin);
    return origin;
}

int32_t KeyframeSource_GetRowCount(tKEYFRAMESOURCE* src)
{
    return src && src->ops.GetRowCount ? src->ops.GetRowCount(src) : 0;
}

int32_t KeyframeSource_GetKeyframeCount(tKEYFRAMESOURCE* src, int32_t row)
{
    return src && src->ops.GetKeyframeCount ? src->ops.GetKeyframeCount(src, row) : 0;
}

// An owner that records no undo steps may leave the three edit slots empty; BeginEdit,
// SaveBeforeImage and EndEdit then all answer NK_S_FALSE.
NKRESULT KeyframeSource_BeginEdit(tKEYFRAMESOURCE* src, int32_t kind)
{
    return src && src->ops.BeginEdit ? src->ops.BeginEdit(src, kind) : NK_S_FALSE;
}

NKRESULT KeyframeSource_SaveBeforeImage(tKEYFRAMESOURCE* src)
{
    return src && src->ops.SaveBeforeImage ? src->ops.SaveBeforeImage(src) : NK_S_FALSE;
}

NKRESULT KeyframeSource_EndEdit(tKEYFRAMESOURCE* src, int changed)
{
    return src && src->ops.EndEdit ? src->ops.EndEdit(src, changed) : NK_S_FALSE;
}

void KeyframeSource_NotifyChanged(tKEYFRAMESOURCE* src)
{
    if (src && src->ops.NotifyChanged)
        src->ops.NotifyChanged(src);
}

// The record is zeroed before the call and again after a failure, so a half-written record never
// reaches the caller. Callers that ignore the result, such as HitKeyframe and DrawRowBackground,
// then work with time 0, type 0 and no selection. The index is not checked here;
// KeyframeSource_GetKeyframeInfo does that.
bool KeyframeSource_GetKey(tKEYFRAMESOURCE* src, int32_t row, int32_t index, tKEYFRAMEREC* out)
{
    memset(out, 0, sizeof(*out));
    if (!src || !src->ops.GetKeyframe)
        return false;
    if (NK_FAILED(src->ops.GetKeyframe(src, out, row, index))) {
        memset(out, 0, sizeof(*out));
        return false;
    }
    return true;
}

bool KeyframeSource_GetKeyframeInfo(tKEYFRAMESOURCE* src, int32_t row, int32_t index, int32_t* type, int64_t* time,
                                    int* selected)
{
    tKEYFRAMEREC k;
    // The range test comes first, so an index outside the row never reaches the owner. In that
    // case k has not been written at all, which is why the failure branch below clears it before
    // the fields are copied out.
    const bool ok = index >= 0 && index < KeyframeSource_GetKeyframeCount(src, row) && KeyframeSource_GetKey(src, row, index, &k);
    if (!ok)
        memset(&k, 0, sizeof(k));
    if (type)
        *type = k.type;
    if (time)
        *time = k.time;
    if (selected)
        *selected = (k.flags & KFRF_SELECTED) != 0;
    return ok;
}

// Row -1 makes the owner answer for its current row. A keyframe that cannot be read counts in the
// total but not among the selected ones.
int32_t KeyframeSource_CountSelected(tKEYFRAMESOURCE* src, int32_t* total)
{
    const int32_t n = KeyframeSource_GetKeyframeCount(src, -1);
    int32_t selected = 0;
    for (int32_t i = 0; i < n; ++i) {
        tKEYFRAMEREC k;
        if (KeyframeSource_GetKey(src, -1, i, &k) && (k.flags & KFRF_SELECTED))
            ++selected;
    }
    if (total)
        *total = n;
    return selected;
}

// ---- Geometry ----

int KeyframeStrip_GetRowHeight(int full)
{
    const SIZE size = NkGetUIFontSize(100);
    // Rounds the font height up to an even number: 13 gives 14, 16 stays 16. The reduced height is
    // about half of that and forced odd: 14 gives (7 + 1) | 1 = 9.
    const int h = (size.cy + 1) & ~1;
    return full ? h : ((h / 2 + 1) | 1);
}

// Both results are odd, because full rows are even and reduced rows are odd: 14 gives 13 and 9
// gives 7. An odd size lets the diamond sit symmetrically around one centre pixel.
int KeyframeStrip_GetMarkerSize(int height, int full)
{
    return full ? height - 1 : height - 2;
}

// Half a marker's width expressed as time, the tolerance for hit testing and the margin for
// painting. With 100,000,000 units visible over 1000 pixels and a 13-pixel marker, the marker
// spans 1,300,000 units and the result is 650,000.
int64_t KeyframeStrip_GetMarkerHalfTime(const tTRACKVIEW* view, int full)
{
    // A view that has not been laid out yet can have width 0; dividing by 1 instead keeps the
    // conversion defined.
    const int width = view->timeWidth > 0 ? view->timeWidth : 1;
    const int size = full ? KeyframeStrip_GetRowHeight(1) - 1 : KeyframeStrip_GetRowHeight(0) - 2;
    return Time_MulDivRound(view->visibleSpan, size, width) / 2;
}

// Converts a client x to a time on the owner's scale. With the area starting at x = 200, 1000
// pixels wide and showing 100,000,000 units, x = 450 is 250 pixels in and gives leftTime +
// 25,000,000. The result is not limited to the length, and an x left of the area gives a time
// before leftTime.
int64_t KeyframeStrip_XToTime(const tTRACKVIEW* view, int x)
{
    const int width = view->timeWidth > 0 ? view->timeWidth : 1;
    return view->leftTime + Time_MulDivRound(x - view->panes[TVP_TRACKAREA]->rect.left, view->visibleSpan, width);
}

// Converts a distance, not a position, so neither leftTime nor the pane's left edge takes part.
int64_t KeyframeStrip_PixelsToTime(const tTRACKVIEW* view, int pixels)
{
    const int width = view->timeWidth > 0 ? view->timeWidth : 1;
    return Time_MulDivRound(view->visibleSpan, pixels, width);
}

int KeyframeStrip_TimeToX(const tTRACKVIEW* view, int64_t t)
{
    // The -1 for an empty span is also a possible coordinate, so callers that draw test
    // visibleSpan themselves instead of the result.
    if (view->visibleSpan <= 0)
        return -1;
    const int64_t dx = Time_MulDivRound(t - view->leftTime, view->timeWidth, view->visibleSpan);
    int64_t x = view->panes[TVP_TRACKAREA]->rect.left + dx;
    // Times far outside the view are held to a 16-bit-sized range before the cast, since the
    // 64-bit distance in pixels need not fit an int. KeysPaint also relies on this bound for its
    // "no marker pending" value.
    if (x < -16384)
        x = -16384;
    if (x > 16383)
        x = 16383;
    return static_cast<int>(x);
}

// The test against the top is needed because integer division rounds towards zero, so a y just
// above the area would otherwise count as the first row. With top 20, row height 14 and firstRow
// 2, y = 50 gives 2 + 30 / 14 = 4. There is no upper limit: callers compare the result with the
// row count.
int KeyframeStrip_RowAtY(const tKEYFRAMESTRIP* strip, int y)
{
    const tTVPANE* area = strip->view.panes[TVP_TRACKAREA];
    if (y < area->rect.top || strip->rowHeight <= 0)
        return -1;
    return strip->firstRow + (y - area->rect.top) / strip->rowHeight;
}

// True also tells the caller that the GetRowButtonKind slot is filled; DrawRowButton and
// HeaderHitTest call the slot directly on the strength of that.
bool KeyframeStrip_GetRowButtonRect(tKEYFRAMESTRIP* strip, int row, RECT* rect)
{
    tKEYFRAMESOURCE* src = &strip->source;
    const int kind = src->ops.GetRowButtonKind ? src->ops.GetRowButtonKind(src, row) : 0;
    if (kind == KFBUTTON_NONE)
        return false;
    const tTVPANE* header = strip->view.panes[TVP_TRACKLIST];
    const tTVPANE* area = strip->view.panes[TVP_TRACKAREA];
    const int h = strip->rowHeight;
    // The horizontal place comes from the header, the vertical one from the keyframe area, whose
    // top the rows are counted from. The result is a square: a row height of 14 gives 12 by 12
    // pixels, ending at the row's bottom.
    rect->left = header->rect.left + 5;
    rect->right = header->rect.left + h + 3;
    rect->top = area->rect.top + (row - strip->firstRow) * h + 2;
    rect->bottom = rect->top + h - 2;
    return true;
}

// Moves the first row no further than needed. With 3 visible rows of 5 and firstRow 0, asking for
// row 4 gives 4 - 3 + 1 = 2. Only firstRow changes; repainting is left to the caller.
void KeyframeStrip_ScrollRowIntoView(tKEYFRAMESTRIP* strip, int row)
{
    if (row < 0)
        row = 0;
    int first = strip->firstRow;
    const int visible = strip->visibleRows;
    if (row < first)
        first = row;
    else if (row >= first + visible)
        first = row - visible + 1;
    // The upper limit has to come before the test against 0: when fewer rows exist than fit,
    // rowTotal - visible is negative and the next test brings it back to 0.
    if (first > strip->rowTotal - visible)
        first = strip->rowTotal - visible;
    if (first < 0)
        first = 0;
    strip->firstRow = first;
}

// ---- Creation and configuration ----

namespace {

// The cast holds only while the view lies at offset 0 of tKEYFRAMESTRIP, so no member may be
// placed before it. The pane handlers below receive the view and reach their strip this way.
tKEYFRAMESTRIP* StripOf(tTRACKVIEW* view)
{
    return reinterpret_cast<tKEYFRAMESTRIP*>(view);
}

// The lower bound is tested first; callers here pass 0 and the owner's length.
int64_t Clamp64(int64_t v, int64_t lo, int64_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// For these kinds the strip shows its own range from 0 to the length. For the other kinds
// KeyframeStrip_SetSource takes over the visible range of the main track view when there is one.
bool OwnsItsTime(int kind)
{
    return kind == KFSOURCE_EVENT || (kind >= KFSOURCE_GENERATOR && kind <= KFSOURCE_FADEOUT);
}

// The row band's shade: the face colour pulled 5 % towards white (even rows) or black (odd rows).
COLORREF RowShade(int row)
{
    const COLORREF face = GetSysColor(COLOR_3DFACE);
    const double toward = (row & 1) ? 0.0 : 255.0;
    // The added 0.5 makes the cast round to the nearest value. A face channel of 240 becomes 241
    // on an even row and 228 on an odd one.
    auto mix = [toward](int c) { return static_cast<int>(0.95 * c + 0.05 * toward + 0.5); };
    return RGB(mix(GetRValue(face)), mix(GetGValue(face)), mix(GetBValue(face)));
}

// ExtTextOutW with ETO_OPAQUE and no text fills the rectangle with the background colour, so no
// brush has to be created; the DC's previous colour is put back.
void FillSolid(HDC dc, const RECT& r, COLORREF colour)
{
    const COLORREF old = SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    SetBkColor(dc, old);
}

// Pixels written straight into the paint's DIB section, held to the clip: a dense row then costs
// no GDI call per diamond. GDI's own drawing is flushed before the first write.
struct tDIRECT {
    // Null when the paint does not go into the view's DIB. The struct then tests false and callers
    // draw with GDI instead; Put and Span must not be called in that state.
    tTVDIBPAINT* dib = nullptr;
    RECT clip = {};
    // True while no GDI drawing has been issued since the last flush. The code that draws with GDI
    // in between has to set it back to false, or the next Flush does nothing.
    bool flushed = false;

    explicit operator bool() const { return dib != nullptr; }
    // Takes the same client coordinates as the GDI calls. The clip is tested first, then the
    // position relative to the DIB's origin is tested against its size, so callers may pass points
    // that lie partly outside.
    void Put(int x, int y, uint32_t pixel)
    {
        if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom)
            return;
        const int px = x - dib->originX, py = y - dib->originY;
        // Rows are stored top to bottom, one element per pixel and without padding between rows.
        if (px >= 0 && py >= 0 && px < dib->width && py < dib->height)
            dib->bits[py * dib->width + px] = pixel;
    }
    // Both ends are drawn, so a one-pixel span has x0 == x1; with x1 < x0 nothing is drawn.
    void Span(int x0, int x1, int y, uint32_t pixel)
    {
        for (int x = x0; x <= x1; ++x)
            Put(x, y, pixel);
    }
    void Flush()
    {
        // GDI batches its calls. Without the flush, a background fill still waiting in the batch
        // could land on top of pixels written directly.
        if (!flushed)
            GdiFlush();
        flushed = true;
    }
};

// A COLORREF keeps red in its lowest byte, while the DIB pixel keeps blue there, so the two have
// to be swapped. RGB(0x12, 0x34, 0x56) becomes 0x123456.
uint32_t Pixel(COLORREF c)
{
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

void Line(tDIRECT& d, int x0, int y0, int x1, int y1, uint32_t pixel)
{
    // One step per pixel of the longer axis leaves no gaps. From (0, 0) to (3, 2) the points are
    // (0, 0), (1, 0) and (2, 1). Equal end points give 0 steps, so the loop does not run and
    // nothing is divided by 0.
    const int steps = abs(x1 - x0) > abs(y1 - y0) ? abs(x1 - x0) : abs(y1 - y0);
    for (int i = 0; i < steps; ++i)   // like LineTo: the last point is not drawn
        d.Put(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, pixel);
}

COLORREF TypeColour(int type);

// The diamond of Keyframe_DrawMarker, drawn into the DIB.
void DirectMarker(tDIRECT& d, int x, int y, int size, int type, int selected, int stacked)
{
    // The row's background may still be in GDI's batch, so it is flushed before the first pixel of
    // the marker.
    d.Flush();
    const int hw = size / 2;
    const uint32_t shadow = Pixel(GetSysColor(COLOR_3DDKSHADOW));
    const uint32_t fill = Pixel(TypeColour(type));
    // The lower edges of a second diamond, two pixels down, hint at more keyframes beneath. They
    // are drawn before the diamond so that its body covers what overlaps; a further stroke on the
    // right side follows after the body.
    if (stacked) {
        Line(d, x - hw, y + 2, x, y + hw + 2, shadow);
        Line(d, x + hw, y + 2, x - 1, y + hw + 3, shadow);
    }
    // Each scan line is 2 * half + 1 pixels wide. For size 13, hw is 6: the middle line runs from
    // x - 6 to x + 6 with the fill between its edge pixels, and at the tips half is 0, so both
    // edge pixels are the same one.
    for (int dy = -hw; dy <= hw; ++dy) {
        const int half = hw - (dy < 0 ? -dy : dy);
        d.Put(x - half, y + dy, shadow);
        d.Put(x + half, y + dy, shadow);
        if (half > 1)
            d.Span(x - half + 1, x + half - 1, y + dy, fill);
    }
    if (stacked)
        Line(d, x + hw - 1, y + 2, x - 1, y + hw + 2, shadow);
    // The selection is a white diamond three pixels inside the outline; with hw of 3 or less there
    // is no room for it. White has equal channels, so it needs no conversion by Pixel.
    if (selected && hw > 3) {
        for (int dy = -(hw - 3); dy <= hw - 3; ++dy) {
            const int half = hw - 3 - (dy < 0 ? -dy : dy);
            d.Span(x - half, x + half, y + dy, 0xFFFFFF);
        }
    }
}

// The patterned background of the keyframe area and of the time past the owner's length.
void FillPattern(HDC dc, const RECT& r)
{
    // A monochrome pattern brush is painted in the DC's text and background colours, so both are
    // set around the fill and restored. The rubber band in KeysPaint uses the same brush with
    // other colours.
    const COLORREF oldText = SetTextColor(dc, RGB(0x80, 0x80, 0x80));
    const COLORREF oldBk = SetBkColor(dc, RGB(0xC0, 0xC0, 0xC0));
    FillRect(dc, &r, NkGetUIBrush(10001));
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBk);
}

// Shared by both marker routines, so a keyframe keeps its colour whichever way it is drawn. A type
// outside 0 to 5 gets the plain face colour.
COLORREF TypeColour(int type)
{
    switch (type) {
    case 0: return g_Prefs.keyframeLinearColor;
    case 1: return g_Prefs.keyframeHoldColor;
    case 2: return g_Prefs.keyframeSlowColor;
    case 3: return g_Prefs.keyframeFastColor;
    case 4: return g_Prefs.keyframeSmoothColor;
    case 5: return g_Prefs.keyframeSharpColor;
    default: return GetSysColor(COLOR_3DFACE);
    }
}

// ---- Keyframe area ----

int KeysInit(tTRACKVIEW* view, tTVPANE*, int teardown)
{
    tKEYFRAMESTRIP* strip = StripOf(view);
    // The same handler serves setup and teardown. KeyframeStrip_Free frees the clip list as well;
    // whichever comes second finds a null pointer and does nothing.
    if (teardown) {
        KeyframeStrip_FreeClipList(strip);
        return 1;
    }
    view->font = NkGetUIFont(100);
    strip->rowHeight = KeyframeStrip_GetRowHeight(1);
    return 1;
}

void KeysLayout(tTRACKVIEW* view, tTVPANE* pane, RECT* remaining)
{
    tKEYFRAMESTRIP* strip = StripOf(view);
    // The area takes what remains; the view sets its rectangle after the other panes.
    pane->rect = *remaining;
    pane->width = remaining->right - remaining->left;
    pane->height = remaining->bottom - remaining->top;
    // Measured again at each layout, so a change of the UI font reaches the rows. The total and
    // the visible count must be set before the scroll at the end, which uses both.
    strip->rowHeight = KeyframeStrip_GetRowHeight(1);
    strip->rowTotal = KeyframeSource_GetRowCount(&strip->source);
    // Counts whole rows only: 50 pixels at a height of 14 give 3. The paint loops run one row
    // further to cover the partly visible one.
    strip->visibleRows = strip->rowHeight > 0 ? pane->height / strip->rowHeight : 0;
    if (strip->visibleRows < 0)
        strip->visibleRows = 0;
    view->state |= TVS_NOSCROLLBLIT;
    // Keeps the current row visible after a resize, and also pulls firstRow back when the new
    // source has fewer rows. A negative index stands for no current row and scrolls to the top.
    KeyframeStrip_ScrollRowIntoView(strip, strip->source.index < 0 ? 0 : strip->source.index);
}

// The keyframe under a time of the current row (clamped to the length), or -1; the winner is the
// nearest, the earlier one on a tie.
int32_t HitKeyframe(tKEYFRAMESTRIP* strip, int64_t t)
{
    tKEYFRAMESOURCE* src = &strip->source;
    // Each keyframe is hit from time - d up to, but not including, time + d. With d = 650,000 and
    // keyframes at 1,000,000 and 2,000,000, a time of 1,600,000 lies within both; the distances
    // are 600,000 and 400,000, so the second one wins.
    const int64_t d = KeyframeStrip_GetMarkerHalfTime(&strip->view, 1);
    const int64_t length = KeyframeSource_GetLength(src);
    const int32_t n = KeyframeSource_GetKeyframeCount(src, -1);
    int32_t best = -1;
    int64_t bestDistance = INT64_MAX;
    for (int32_t i = 0; i < n; ++i) {
        tKEYFRAMEREC k;
        KeyframeSource_GetKey(src, -1, i, &k);
        // KeysPaint draws a keyframe that lies past the end at the end, so it has to be hit there
        // too. Several such keyframes share that place and the first of them wins.
        const int64_t time = Clamp64(k.time, 0, length);
        // Relies on the owner keeping the row in time order: once one keyframe starts to the right
        // of t, so do the rest.
        if (time - d > t)
            break;
        if (time - d <= t && t < time + d) {
            const int64_t distance = time > t ? time - t : t - time;
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
                if (distance == 0)
                    break;
            }
        }
    }
    return best;
}

uint32_t KeysHitTest(tTRACKVIEW* view, tTVPANE* pane, int x, int y)
{
    tKEYFRAMESTRIP* strip = StripOf(view);
    tKEYFRAMESOURCE* src = &strip->source;
    const int32_t rows = KeyframeSource_GetRowCount(src);
    if (rows <= 0 || view->visibleSpan <= 0)
        return 0;
    const int row = KeyframeStrip_RowAtY(strip, y);
    const int current = KeyframeStrip_CurrentRow(strip);
    // Markers can be hit only in the current row; a click on another row's marker yields 0.
    if (row != current || row < 0 || row >= rows)
        return 0;
    const int32_t hit = HitKeyframe(strip, KeyframeStrip_XToTime(view, x));
    if (hit < 0)
        return 0;
    // The returned code says only that a marker was hit, so its index is left in currentKey for
    // the code that handles the mouse. A miss leaves the previous index in place.
    strip->currentKey = hit;
    return KFHIT_MARKER;
}

int KeysCursor(tTRACKVIEW*, tTVPANE*, uint32_t code)
{
    return (code & 0xffff) == KFHIT_MARKER ? 4 : 0x7F00;
}

void DrawRowBackground(tKEYFRAMESTRIP* strip, HDC dc, int row, int y, int xe, int32_t n, tDIRECT& direct)
{
    tTRACKVIEW* view = &strip->view;
    tKEYFRAMESOURCE* src = &strip->source;
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    const int h = strip->rowHeight;
    // With gradients turned off, one flat fill up to xe stands for all segments and the keyframes
    // are not read here.
    if (!g_Prefs.drawKeyframeGradients) {
        FillSolid(dc, RECT{area->rect.left, y, xe, y + h}, RowShade(row));
        return;
    }
    // Segments: area left to the first keyframe as Hold, keyframe k to k + 1 with k's type, the
    // last keyframe to the end as Hold; the direction flips after every segment that is not Hold.
    int falling = 1;
    int64_t segStart = view->leftTime;
    int segType = 1;
    const int64_t right = view->leftTime + view->visibleSpan;
    const int64_t length = KeyframeSource_GetLength(src);
    // There is one more segment than keyframes: the pass with i == n runs to the owner's length. A
    // row without keyframes consists of that pass alone.
    for (int32_t i = 0; i <= n; ++i) {
        int64_t segEnd;
        int nextType = 1;
        if (i < n) {
            tKEYFRAMEREC k;
            KeyframeSource_GetKey(src, row, i, &k);
            segEnd = k.time;
            nextType = k.type;
        } else {
            segEnd = length;
        }
        // When the first keyframe lies left of the view, the lead-in starts at that keyframe and
        // is empty; otherwise it starts at the view's left edge.
        if (i == 0)
            segStart = segEnd < view->leftTime ? segEnd : view->leftTime;
        // Empty and reversed segments are skipped, which also keeps span above 0 for the divisions
        // below.
        if (segEnd > segStart) {
            const int64_t visLeft = segStart > view->leftTime ? segStart : view->leftTime;
            const int64_t visRight = segEnd < right ? segEnd : right;
            if (visRight > visLeft) {
                RECT r = {KeyframeStrip_TimeToX(view, visLeft), y, KeyframeStrip_TimeToX(view, visRight), y + h};
                if (r.right > xe)
                    r.right = xe;
                const double span = static_cast<double>(segEnd - segStart);
                // The visible part as fractions of the whole segment, so that scrolling shows a
                // piece of the curve instead of squeezing all of it in. A segment from 0 to 4 s
                // seen from 1 s to 3 s gives 0.25 and 0.75.
                const double from = static_cast<double>(visLeft - segStart) / span;
                const double to = static_cast<double>(visRight - segStart) / span;
                const int image = KeyframeCurves_ImageOf(segType, falling);
                if (r.right > r.left && image >= 0 && r.right - r.left <= 2) {
                    // A sliver: one level of the image at its middle, no stretch.
                    int column = static_cast<int>(128.0 * (from + to));
                    // The column is 256 times the middle of the two fractions: 0.25 and 0.75 give
                    // 128. When both are 1 the product is 256, one past the last column, hence the
                    // limit.
                    column = column < 0 ? 0 : column > 255 ? 255 : column;
                    const int level = KeyframeCurves_Level(image, column);
                    if (direct) {
                        direct.Flush();
                        for (int yy = r.top; yy < r.bottom; ++yy)
                            direct.Span(r.left, r.right - 1, yy, uint32_t(level) * 0x010101u);
                    } else {
                        FillSolid(dc, r, RGB(level, level, level));
                    }
                } else if (r.right > r.left) {
                    // The row's flat shade goes down first, beneath whatever KeyframeCurves_Draw
                    // adds.
                    FillSolid(dc, r, RowShade(row));
                    KeyframeCurves_Draw(dc, &r, from, to, segType, falling);
                    // The fill and the curve went through GDI, so a later sliver in this row has
                    // to flush again before it writes pixels.
                    direct.flushed = false;
                }
            }
        }
        // This sits outside the visibility tests on purpose: segments left of the view must flip
        // the direction too, or the shading of a visible segment would change while scrolling.
        if (segType != 1)
            falling = !falling;
        // Nothing further right can be visible, so the remaining keyframes are not read.
        if (segEnd > right)
            break;
        segStart = segEnd;
        segType = i < n ? nextType : 1;
    }
}

void KeysPaint(tTRACKVIEW* view, tTVPANE* pane, HDC dc, const RECT* clip)
{
    tKEYFRAMESTRIP* strip = StripOf(view);
    tKEYFRAMESOURCE* src = &strip->source;
    // The pattern covers the whole clip first; the rows are then painted over it, and it remains
    // wherever no row reaches.
    FillPattern(dc, *clip);
    tDIRECT direct;
    // Direct pixel writing is allowed only when this very DC draws into the view's DIB; for
    // another DC, direct stays empty and each marker goes through Keyframe_DrawMarker.
    if (view->dibPaint && view->dibPaint->dc == dc) {
        direct.dib = view->dibPaint;
        direct.clip = *clip;
    }
    const int h = strip->rowHeight;
    const int64_t length = KeyframeSource_GetLength(src);
    const int32_t rows = KeyframeSource_GetRowCount(src);
    const int current = KeyframeStrip_CurrentRow(strip);
    const int64_t half = KeyframeStrip_GetMarkerHalfTime(view, 1);
    // Widened by half a marker on both sides, so that a keyframe just outside the view still shows
    // the half of its diamond that reaches in.
    const int64_t left = view->leftTime - half, right = view->leftTime + view->visibleSpan + half;
    const int xLength = KeyframeStrip_TimeToX(view, length);
    for (int row = strip->firstRow; row <= strip->firstRow + strip->visibleRows && row < strip->rowTotal; ++row) {
        // The row count is asked afresh as well as taken from the layout, because the owner may
        // have lost rows since then.
        if (src->kind == KFSOURCE_NONE || view->visibleSpan <= 0 || row >= rows)
            break;
        const int y = pane->rect.top + (row - strip->firstRow) * h;
        // Rows run downwards, so the first one below the clip ends the loop, while one above it is
        // merely skipped.
        if (y >= clip->bottom)
            break;
        if (y + h <= clip->top)
            continue;
        const int yc = (2 * y + h) / 2;
        const int32_t n = KeyframeSource_GetKeyframeCount(src, row);
        const int xe = xLength < pane->rect.right ? xLength : pane->rect.right;
        // The pattern and the previous row were drawn with GDI.
        direct.flushed = false;
        DrawRowBackground(strip, dc, row, y, xe, n, direct);
        FillSolid(dc, RECT{pane->rect.left, y, xe, y + 1}, RGB(0x80, 0x80, 0x80));
        if (n > 0 && xe + 1 < pane->rect.right)
            FillPattern(dc, RECT{xe + 1, y, pane->rect.right, y + h});
        // The band runs from the time where the drag began to the cursor, in the current row only.
        // Dragging to the left puts the anchor on the right, so the two ends are swapped; the + 1
        // includes the last pixel, as a RECT's right side is exclusive.
        if (row == current && strip->mode == KFMODE_RUBBER && n > 0) {
            int a = KeyframeStrip_TimeToX(view, strip->anchorTime), b = KeyframeStrip_TimeToX(view, view->cursor);
            if (a > b) {
                const int s = a;
                a = b;
                b = s;
            }
            RECT band = {a, y, b + 1, y + h};
            const COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            const COLORREF oldBk = SetBkColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            FrameRect(dc, &band, NkGetUIBrush(10001));
            SetTextColor(dc, oldText);
            SetBkColor(dc, oldBk);
        }
        // Markers: keyframes on one pixel collapse into one stacked diamond (selected when any of
        // them is), so a dense row costs a diamond per pixel, not per keyframe.
        const int size = h - 1;
        direct.flushed = false;
        // INT32_MIN means that no diamond is waiting. KeyframeStrip_TimeToX never returns less
        // than -16384, so no real position can be mistaken for it.
        int pendingX = INT32_MIN, pendingType = 0, pendingSelected = 0, pendingStacked = 0;
        // Draws the waiting diamond. Drawing is put off until the next keyframe is known to lie on
        // another pixel, because only then are the stacked and selected states final.
        auto flush = [&] {
            if (pendingX == INT32_MIN)
                return;
            if (direct)
                DirectMarker(direct, pendingX, yc, size, pendingType, pendingSelected, pendingStacked);
            else
                Keyframe_DrawMarker(dc, pendingX, yc, size, size, pendingType, pendingSelected, pendingStacked, 0);
        };
        // With keyframes at x = 100, 100 and 105, the first waits, the second marks it as stacked,
        // the third draws it and waits in turn, and the call after the loop draws the last one.
        for (int32_t i = 0; i < n; ++i) {
            tKEYFRAMEREC k;
            if (!KeyframeSource_GetKey(src, row, i, &k))
                continue;
            int x;
            if (k.time >= left && k.time <= right) {
                // The clamp puts a keyframe that lies past the owner's length, but inside the
                // window, on the end of the row.
                x = KeyframeStrip_TimeToX(view, Clamp64(k.time, 0, length));
            } else if (k.time > length) {
                x = xLength;
                if (x == pendingX)
                    break;
            } else {
                // A keyframe right of the window ends the loop, as the row is in time order; one
                // left of it is passed over, since later ones may be visible.
                if (k.time > right)
                    break;
                continue;
            }
            // Selection flags of other rows are not shown.
            const int selected = (k.flags & KFRF_SELECTED) && row == current;
            if (x == pendingX) {
                pendingStacked = 1;
                pendingSelected |= selected;
                // The last keyframe on the pixel gives the stack its colour.
                pendingType = k.type;
                continue;
            }
            flush();
            pendingX = x;
            pendingType = k.type;
            pendingSelected = selected;
            pendingStacked = 0;
        }
        // The last diamond has no successor to trigger its drawing.
        flush();
        // While dragging, the selected keyframes also appear as hollow outlines at their time plus
        // the drag offset. The real markers stay where they are, and the ghost's time is not
        // clamped to the length.
        if (row == current && (strip->dragFlags & KFDRAG_GHOST) && strip->mode == KFMODE_DRAG) {
            for (int32_t i = 0; i < n; ++i) {
                tKEYFRAMEREC k;
                if (!KeyframeSource_GetKey(src, row, i, &k) || !(k.flags & KFRF_SELECTED))
                    continue;
                const int64_t t = k.time + strip->dragOffset;
                if (t >= left && t <= right)
                    Keyframe_DrawMarker(dc, KeyframeStrip_TimeToX(view, t), yc, size, size, k.type, 0, 0, 1);
            }
        }
    }
    // Drawn after the rows so that the one-pixel cursor line stays on top and runs through the
    // full height of the pane.
    if (view->visibleSpan > 0 && view->cursor >= view->leftTime && view->cursor <= view->leftTime + view->visibleSpan) {
        const int x = KeyframeStrip_TimeToX(view, view->cursor);
        FillSolid(dc, RECT{x, pane->rect.top, x + 1, pane->rect.bottom}, RGB(0, 0, 0));
    }
}

// ---- Row header ----

// The corner toolbar's buttons: Sync Cursor, then the keyframe navigation and edits.
struct tCORNERBUTTON {
    int command;
    const wchar_t* text;
    const wchar_t* tip;
};
// The order here is the order on the toolbar. The text is the button's label; the tip is looked up
// by command through KeyframeStrip_CornerTip.
constexpr tCORNERBUTTON kCorner[] = {
    {ID_KEYFRAME_SYNC_CURSOR, L"S", L"Sync Cursor"},
    {ID_KEYFRAME_FIRST, L"|<", L"First Keyframe"},
    {ID_KEYFRAME_PREVIOUS, L"<", L"Previous Keyframe"},
    {ID_KEYFRAME_NEXT, L">", L"Next Keyframe (Ctrl+Right)"},
    {ID_KEYFRAME_LAST, L">|", L"Last Keyframe"},
    {ID_KEYFRAME_CREATE, L"+", L"Create Keyframe (Insert)"},
    {ID_KEYFRAME_DELETE, L"x", L"Delete Keyframe (Delete)"},
};

void CreateCornerToolbar(tKEYFRAMESTRIP* strip)
{
    // The CCS styles stop the control from sizing and placing itself, so the 10 by 10 pixels are
    // only a start and HeaderLayout sets the real rectangle. If creation fails, strip->toolbar
    // stays null and the next layout tries again.
    HWND tb = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                              WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS | CCS_NORESIZE |
                                  CCS_NOPARENTALIGN | CCS_NODIVIDER,
                              0, 0, 10, 10, strip->view.hwnd, nullptr, nullptr, nullptr);
    if (!tb)
        return;
    // The control must learn the size of TBBUTTON before the first button is added.
    SendMessageW(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(tb, WM_SETFONT, reinterpret_cast<WPARAM>(NkGetUIFont(100)), 0);
    // The buttons carry text and no image; a zero bitmap size keeps the control from reserving
    // room for one.
    SendMessageW(tb, TB_SETBITMAPSIZE, 0, MAKELPARAM(0, 0));
    SendMessageW(tb, TB_SETPADDING, 0, MAKELPARAM(2, 2));
    SendMessageW(tb, TB_SETINDENT, 0, 0);
    for (const tCORNERBUTTON& b : kCorner) {
        TBBUTTON button = {};
        button.iBitmap = I_IMAGENONE;
        button.idCommand = b.command;
        button.fsState = TBSTATE_ENABLED;
        // Sync Cursor is a check button that keeps its state, the others are plain push buttons.
        // An entry with command 0 would become a separator.
        button.fsStyle = b.command ? (b.command == ID_KEYFRAME_SYNC_CURSOR ? BTNS_CHECK : BTNS_BUTTON) | BTNS_AUTOSIZE
                                   : BTNS_SEP;
        button.iString = b.text ? reinterpret_cast<INT_PTR>(b.text) : 0;
        SendMessageW(tb, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
    }
    strip->toolbar = tb;
}

int HeaderInit(tTRACKVIEW* view, tTVPANE*, int teardown)
{
    tKEYFRAMESTRIP* strip = StripOf(view);
    if (!teardown)
        strip->headerWidth = g_Prefs.headerWidth;
    else
        strip->toolbar = nullptr;   // a child: it goes with the view's window
    return 1;
}

// Runs as one step of the view's layout: it takes its width off the left of the remaining
// rectangle, and what is left goes to the panes laid out after it.
void HeaderLayout(tTRACKVIEW* view, tTVPANE* pane, RECT* remaining)
{
    tKEYFRAMESTRIP* strip = StripOf(view);
    // The toolbar needs the view's window as its parent, so it is created in the first layout that
    // has one.
    if (view->hwnd && !strip->toolbar)
        CreateCornerToolbar(strip);
    KeyframeStrip_UpdateCornerToolbar(strip);
    // Wide enough for the corner's buttons, whatever the header width (a narrow window keeps 50
    // pixels of the strip's times).
    int w = strip->headerWidth + 6;
    SIZE buttons = {};
    if (strip->toolbar && SendMessageW(strip->toolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&buttons)))
        w = std::max(w, static_cast<int>(buttons.cx) + 10);
    // With a header width of 100 and buttons 120 pixels wide, w goes from 106 to 130; in a client
    // width of 160 it is cut to 110. In a very narrow window the lower bound of 8 wins over the 50
    // pixels kept for the times.
    if (w < 8)
        w = 8;
    else if (w > view->clientWidth - 50)
        w = view->clientWidth - 50 > 8 ? view->clientWidth - 50 : 8;
    pane->rect.left = remaining->left;
    pane->rect.top = remaining->top;
    pane->width = w;
    pane->height = remaining->bottom - remaining->top;
    remaining->left += w;
    if (strip->toolbar) {
        // The toolbar sits in the bottom 18 pixels of the header and is moved at each layout,
        // because the header's size may have changed.
        const int h = 18;
        MoveWindow(strip->toolbar, pane->rect.left + 2, pane->rect.top + pane->height - h, w - 8 > 0 ? w - 8 : 0, h, TRUE);
    }
}

void DrawTriangle(HDC dc, const RECT& r, bool left, COLORREF colour)
{
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    // The null brush leaves the triangle hollow, so the button's face shows through.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const int midY = (r.top + r.bottom) / 2;
    POINT p[3];
    if (left)
        p[0] = {r.left + 2, midY}, p[1] = {r.right - 3, r.top + 2}, p[2] = {r.right - 3, r.bottom - 3};
    else
        p[0] = {r.right - 3, midY}, p[1] = {r.left + 2, r.top + 2}, p[2] = {r.left + 2, r.bottom - 3};
    Polygon(dc, p, 3);
    // The old objects go back into the DC first, since a pen must not be deleted while it is
    // selected.
    SelectObject(dc, oldBrush);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Returns the button's width so that HeaderPaint can start the row's name to its right, or 0 when
// the row has no button.
int DrawRowButton(tKEYFRAMESTRIP* strip, HDC dc, int row)
{
    RECT r;
    if (!KeyframeStrip_GetRowButtonRect(strip, row, &r))
        return 0;
    tKEYFRAMESOURCE* src = &strip->source;
    const int kind = src->ops.GetRowButtonKind(src, row);
    // Without a GetRowButtonState slot the state is 0, which draws an empty check box or a
    // triangle pointing right.
    const int state = src->ops.GetRowButtonState ? src->ops.GetRowButtonState(src, row) : 0;
    if (kind == KFBUTTON_CHECK) {
        DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONCHECK | (state == KFSTATE_CHECKED ? DFCS_CHECKED : 0));
    } else {
        // A press shows as sunken only while buttonShownPressed is set as well, so the button can
        // be drawn raised during a press that is still held.
        const bool pressed = strip->mode == KFMODE_BUTTON && strip->pressedRow == row && strip->buttonShownPressed;
        const bool hot = strip->hotRow == row;
        FillRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
        if (pressed || hot) {
            RECT e = r;
            DrawEdge(dc, &e, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        }
        const COLORREF colour = (pressed || hot || state == KFSTATE_PRE) ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNTEXT);
        DrawTriangle(dc, r, state == KFSTATE_PRE, colour);
    }
    return r.right - r.left;
}

void HeaderPaint(tTRACKVIEW* view, tTVPANE* pane, HDC dc, const RECT* clip)
{
    tKEYFRAMESTRIP* strip = StripOf(view);
    tKEYFRAMESOURCE* src = &strip->source;
    if (pane->width <= 0 || pane->height <= 0)
        return;
    const RECT& pr = pane->rect;
    Skin_DrawBitmap(dc, clip, nullptr, &g_Skin.background);
    FillSolid(dc, RECT{pr.right - 1, pr.top, pr.right, pr.bottom}, GetSysColor(COLOR_WINDOWFRAME));
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    const int h = strip->rowHeight;
    const int32_t rows = KeyframeSource_GetRowCount(src);
    const int current = KeyframeStrip_CurrentRow(strip);
    HGDIOBJ oldFont = SelectObject(dc, NkGetUIFont(100));
    SetBkMode(dc, TRANSPARENT);
    // Limited both by the total of the last layout and by the owner's present count, with one
    // extra row for the partly visible one.
    for (int row = strip->firstRow; row <= strip->firstRow + strip->visibleRows && row < strip->rowTotal && row < rows; ++row) {
        const int y = area->rect.top + (row - strip->firstRow) * h;
        if (y >= area->rect.bottom)
            break;
        RECT band = {pr.left + 3, y, pr.right - 6, y + h};
        FillSolid(dc, band, RowShade(row));
        RECT edge = band;
        DrawEdge(dc, &edge, EDGE_ETCHED, BF_LEFT | BF_TOP | BF_RIGHT);
        // Rows draw no bottom edge of their own; the last one closes the frame two pixels lower.
        if (row == rows - 1) {
            RECT last = band;
            last.bottom += 2;
            DrawEdge(dc, &last, EDGE_ETCHED, BF_LEFT | BF_RIGHT | BF_BOTTOM);
        }
        // The current row gets the average of the face and highlight colours: channels of 240 and
        // 0 give 120.
        if (row == current) {
            RECT hi = {band.left + 2, band.top + 2, band.right - 2, band.bottom};
            const COLORREF face = GetSysColor(COLOR_3DFACE), light = GetSysColor(COLOR_HIGHLIGHT);
            FillSolid(dc, hi, RGB((GetRValue(face) + GetRValue(light)) / 2, (GetGValue(face) + GetGValue(light)) / 2,
                                  (GetBValue(face) + GetBValue(light)) / 2));
        }
        const int buttonWidth = DrawRowButton(strip, dc, row);
        // Starts out empty, so a source without a GetRowName slot shows a blank name.
        wchar_t name[260] = L"";
        if (src->ops.GetRowName)
            src->ops.GetRowName(src, row, name, 260);
        RECT text = {pr.left + 5 + (buttonWidth ? buttonWidth + 4 : 0), y, pr.right - 8, y + h};
        // A source without an IsRowEnabled slot gets its names in grey.
        const int enabled = src->ops.IsRowEnabled ? src->ops.IsRowEnabled(src, row) : 0;
        SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        DrawTextW(dc, name, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    SelectObject(dc, oldFont);
}

uint32_t HeaderHitTest(tTRACKVIEW* view, tTVPANE* pane, int x, int y)
{
    tKEYFRAMESTRIP* strip = StripOf(view);
    // Each test starts by dropping the hot row and the tip left by the previous one; -2 matches no
    // row. Only a hit on a pre/post button sets the hot row again.
    strip->hotRow = -2;
    view->state &= ~(TVS_TIPWANTED | TVS_TIPTEXT);
    // Tested before anything else, so the last pixels at the right edge belong to the splitter
    // over the full height, even where a row lies beneath.
    if (x >= pane->rect.right - 7 && x <= pane->rect.right)
        return KFHIT_SPLITTER;
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    if (y < area->rect.top)
        return KFHIT_ABOVE;
    if (y >= area->rect.bottom)
        return KFHIT_BELOW;
    const int row = KeyframeStrip_RowAtY(strip, y);
    if (row < 0 || row >= KeyframeSource_GetRowCount(&strip->source))
        return 0;
    RECT button;
    const wchar_t* tip = nullptr;
    wchar_t name[260] = L"";
    uint32_t part = 0;
    const POINT pt = {x, y};
    if (KeyframeStrip_GetRowButtonRect(strip, row, &button) && PtInRect(&button, pt)) {
        // A pre/post button reports a part of its own and leaves its rectangle in pressedRect. A
        // check box only supplies a tip here, and the result stays 0.
        if (strip->source.ops.GetRowButtonKind(&strip->source, row) == KFBUTTON_PREPOST) {
            part = KFHIT_PREPOST;
            strip->hotRow = row;
            strip->pressedRect = button;
            tip = L"Pre/Post Toggle";
        } else {
            tip = L"Enable";
        }
    } else if (strip->source.ops.GetRowName) {
        strip->source.ops.GetRowName(&strip->source, row, name, 260);
        // No paint is in progress, so the name is measured on a screen DC with the same font that
        // HeaderPaint uses.
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, NkGetUIFont(100));
        SIZE size = {};
        GetTextExtentPoint32W(dc, name, (int)wcslen(name), &size);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        const bool hasButton = KeyframeStrip_GetRowButtonRect(strip, row, &button);
        // A name gets a tip only when it is wider than its room. With the header from 0 to 106 and
        // a row height of 14, the button ends at 17 and leaves 106 - 17 - 4 = 85 pixels.
        const int room = hasButton ? pane->rect.right - button.right - 4 : pane->width;
        if (size.cx > room)
            tip = name;
    }
    if (tip) {
        view->state |= TVS_TIPWANTED | TVS_TIPTEXT;
        // The text is copied because name is a local buffer. wcsncpy does not terminate a text
        // that fills the count, so the last element is set by hand.
        wcsncpy(view->tipText, tip, 255);
        view->tipText[255] = 0;
    }
    return part;
}

int HeaderCursor(tTRACKVIEW*, tTVPANE*, uint32_t code)
{
    return code == 65537 ? 11 : 0x7F00;
}

LRESULT HeaderKeys(tTRACKVIEW*, tTVPANE*, UINT, WPARAM, LPARAM)
{
    return 0;
}

int HeaderHelp(tTRACKVIEW*, tTVPANE*, int, int)
{
    return 1;
}

int KeysHelp(tTRACKVIEW*, tTVPANE*, int, int)
{
    return 0;
}

// The initialisers are positional: their order has to follow the members of tTVPANEHANDLERS.
const tTVPANEHANDLERS kKeysPane = {KeysInit, KeysLayout, KeysHitTest, KeyframeStrip_KeysMouse, KeysPaint,
                                   KeysCursor, nullptr, KeyframeStrip_KeysMessage, KeysHelp};
const tTVPANEHANDLERS kHeaderPane = {HeaderInit, HeaderLayout, HeaderHitTest, KeyframeStrip_HeaderMouse, HeaderPaint,
                                     HeaderCursor, nullptr, HeaderKeys, HeaderHelp};

} // namespace

const wchar_t* KeyframeStrip_CornerTip(int command)
{
    for (const tCORNERBUTTON& b : kCorner)
        if (b.command && b.command == command)
            return b.tip;
    return nullptr;
}

// Does nothing without a toolbar; HeaderLayout calls it again once it has tried to create one, so
// a state set earlier is not lost.
void KeyframeStrip_UpdateCornerToolbar(tKEYFRAMESTRIP* strip)
{
    if (!strip->toolbar)
        return;
    const bool disabled = (strip->syncState & KFSYNC_DISABLED) != 0;
    SendMessageW(strip->toolbar, TB_ENABLEBUTTON, ID_KEYFRAME_SYNC_CURSOR, MAKELPARAM(!disabled, 0));
    // A disabled button is also shown unchecked; otherwise bit 0 of syncState decides.
    SendMessageW(strip->toolbar, TB_CHECKBUTTON, ID_KEYFRAME_SYNC_CURSOR, MAKELPARAM(!disabled && (strip->syncState & 1), 0));
}

// Clamps the stored index to the present rows: negative gives row 0, too large gives the last row.
// Without rows the result is -1, so callers must not use it as an index unchecked. The cast is
// needed because the operations take a non-const source.
int KeyframeStrip_CurrentRow(const tKEYFRAMESTRIP* strip)
{
    tKEYFRAMESOURCE* src = const_cast<tKEYFRAMESOURCE*>(&strip->source);
    const int32_t rows = KeyframeSource_GetRowCount(src);
    int row = src->index;
    if (row < 0)
        row = 0;
    if (row >= rows)
        row = rows - 1;
    return row;
}

void KeyframeStrip_FreeClipList(tKEYFRAMESTRIP* strip)
{
    if (!strip->clipList)
        return;
    // The raw copies are released before the storage that holds them. The pointer is then cleared,
    // so further calls return at once.
    KeyframeStrip_EmptyClipList(strip);
    NkList_Destroy(strip->clipList);
    strip->clipList = nullptr;
}

// Releases the copies but keeps the list for the next use. It goes through the operations of the
// present source, so it has to run before that source is replaced.
void KeyframeStrip_EmptyClipList(tKEYFRAMESTRIP* strip)
{
    tNKLIST* list = strip->clipList;
    if (!list)
        return;
    for (int32_t i = 0; i < list->nCount; ++i)
        if (strip->source.ops.FreeRawKeyframe)
            strip->source.ops.FreeRawKeyframe(&strip->source, NkList_GetItemAddress(list, i));
    NkList_DeleteList(list, 0, list->nCount, 0);
}

tKEYFRAMESTRIP* KeyframeStrip_FromView(tTRACKVIEW* view)
{
    return StripOf(view);
}

NKRESULT KeyframeStrip_Create(tKEYFRAMESTRIP** out, HWND owner)
{
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    // The block is zero-filled and no constructor runs, so members not set below start as 0 or
    // null. It stays locked until KeyframeStrip_Free; the view is given the address of ownerWindow
    // inside it, so it must not move.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(tKEYFRAMESTRIP));
    tKEYFRAMESTRIP* strip = block ? static_cast<tKEYFRAMESTRIP*>(GlobalLock(block)) : nullptr;
    if (!strip) {
        if (block)
            GlobalFree(block);
        return NK_E_OUTOFMEMORY;
    }
    strip->ownerWindow = owner;
    TrackView_Init(&strip->view, &strip->ownerWindow);
    TrackView_SetGridSpacing(&strip->view, g_Prefs.gridSpacing);
    // Only the keyframe area, the row header and the horizontal scroll bar get working handlers;
    // the vertical scroll bars and the ruler are given the empty pane.
    tTVPANE** p = strip->view.panes;
    p[TVP_TRACKAREA]->handlers = &kKeysPane;
    p[TVP_TRACKAREA]->tools[TVT_NORMAL] = &kKeysPane;
    p[TVP_TRACKAREA]->toolIndex = TVT_NORMAL;
    p[TVP_TRACKAREA]->flags |= 0x4000000;
    p[TVP_TRACKLIST]->handlers = &kHeaderPane;
    p[TVP_HSCROLL]->handlers = &g_TrackViewHScrollBar;
    p[TVP_HSCROLL]->flags = 2;
    p[TVP_VSCROLL]->handlers = &g_TrackViewEmptyPane;
    p[TVP_RULER]->handlers = &g_TrackViewEmptyPane;
    p[TVP_BUSVSCROLL]->handlers = &g_TrackViewEmptyPane;
    strip->view.ownerCallbacks = KeyframeStrip_OwnerCallbacks();
    strip->view.rightMargin = 0;
    // 0 would be a valid keyframe, so "none" has to be set explicitly after the zero fill; the
    // same goes for the hot row.
    strip->currentKey = -1;
    strip->hotRow = -2;
    strip->headerWidth = g_Prefs.headerWidth;
    strip->rowHeight = KeyframeStrip_GetRowHeight(1);
    strip->syncState = KFSYNC_ENABLED;
    *out = strip;
    return NK_S_OK;
}

HWND KeyframeStrip_CreateWindow(tKEYFRAMESTRIP* strip, HWND parent, int id, const RECT* rect)
{
    if (!strip)
        return nullptr;
    const RECT r = rect ? *rect : RECT{0, 0, 300, 100};
    // The view goes along as the creation parameter. For a child window the menu argument carries
    // the control's id.
    return CreateWindowExW(WS_EX_STATICEDGE, L"Quorvane_TrackView", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), &strip->view);
}

void KeyframeStrip_Free(tKEYFRAMESTRIP* strip)
{
    if (!strip)
        return;
    // The window goes first, because its pane handlers still use the strip. It may already have
    // been destroyed along with its parent, hence the IsWindow test.
    if (strip->view.hwnd && IsWindow(strip->view.hwnd))
        DestroyWindow(strip->view.hwnd);
    KeyframeStrip_FreeClipList(strip);
    // No handle is stored in the strip, so it is recovered from the pointer before the block is
    // unlocked and freed.
    HGLOBAL block = GlobalHandle(strip);
    if (block) {
        GlobalUnlock(block);
        GlobalFree(block);
    }
}

int32_t KeyframeStrip_SetSource(tKEYFRAMESTRIP* strip, const tKEYFRAMESOURCE* source)
{
    if (!strip)
        return 0;
    tTRACKVIEW* view = &strip->view;
    strip->syncState = g_Prefs.syncCursor ? KFSYNC_CHECKED : KFSYNC_ENABLED;
    // Must come before the new source is copied in: the copies in the list belong to the old
    // source and are released through its operations.
    KeyframeStrip_FreeClipList(strip);
    // The strip keeps its own copy of the record; a null source clears it, and the wrappers then
    // give their neutral answers.
    if (source)
        strip->source = *source;
    else
        memset(&strip->source, 0, sizeof(strip->source));
    tKEYFRAMESOURCE* src = &strip->source;
    if (src->kind == KFSOURCE_GENERATOR || src->kind == KFSOURCE_MEDIA)
        strip->syncState = KFSYNC_DISABLED;
    KeyframeStrip_UpdateCornerToolbar(strip);
    strip->currentKey = -1;
    const int64_t length = KeyframeSource_GetLength(src);
    TrackView_SetTimeExtent(view, length);
    // Without a main track view to follow, the strip falls back to showing the whole length.
    if (OwnsItsTime(src->kind) || !g_MainTrackView)
        TrackView_SetVisibleRange(view, 0, length, 0);
    else
        TrackView_SetVisibleRange(view, g_MainTrackView->leftTime, g_MainTrackView->visibleSpan, 0);
    TrackView_SetTimeExtent(view, length);
    strip->rowTotal = KeyframeSource_GetRowCount(src);
    TrackView_Relayout(view);
    KeyframeStrip_InvalidateKeys(strip);
    // The clip list holds raw copies as large as the largest row's.
    int32_t size = 0;
    // Takes the largest size over the rows, so one list serves all of them: sizes 48, 120 and 64
    // give 120. Without a GetRawKeyframeSize slot the size stays 0 and no list is made.
    for (int32_t row = 0; src->ops.GetRawKeyframeSize && row < strip->rowTotal; ++row) {
        const int32_t s = src->ops.GetRawKeyframeSize(src, row);
        if (s > size)
            size = s;
    }
    if (size > 0 && NkList_CreateExZ(&strip->clipList, size, 16, 16, 0, 0, nullptr, nullptr) < 0)
        strip->clipList = nullptr;
    strip->clipItemSize = strip->clipList ? size : 0;
    // The result tells whether the clip list exists, not whether the source was taken; a source
    // without raw keyframes is shown all the same and gives 0.
    return strip->clipList ? 1 : 0;
}

void KeyframeStrip_SetLength(tKEYFRAMESTRIP* strip, int64_t length)
{
    if (!strip)
        return;
    TrackView_SetTimeExtent(&strip->view, length);
    // A strip with its own time goes back to showing the full length, but only when the length
    // differs from what is visible; the others keep their range.
    if (OwnsItsTime(strip->source.kind) && strip->view.visibleSpan != length)
        TrackView_SetVisibleRange(&strip->view, 0, length, 0);
    TrackView_ShowCursor(&strip->view, 0);
    KeyframeStrip_InvalidateKeys(strip);
}

int32_t KeyframeStrip_SetCursorTime(tKEYFRAMESTRIP* strip, int64_t time, int scroll)
{
    // A visible span of 0 gives no scale to place the cursor on, so the call is refused with 0.
    if (!strip || strip->view.visibleSpan == 0)
        return 0;
    TrackView_SetCursor(&strip->view, time, scroll ? 0x801 : 1);
    KeyframeStrip_InvalidateKeys(strip);
    return 1;
}

int64_t KeyframeStrip_GetCursorTime(const tKEYFRAMESTRIP* strip)
{
    return strip ? strip->view.cursor : 0;
}

void KeyframeStrip_SelectRow(tKEYFRAMESTRIP* strip, int32_t row, int relayout)
{
    if (!strip)
        return;
    // The operation receives the strip's own copy of the source and is left to update its index;
    // without it the strip sets the index itself.
    if (strip->source.ops.SetCurrentRow)
        strip->source.ops.SetCurrentRow(&strip->source, row);
    else
        strip->source.index = row;
    // Passing the unchanged width is a way to run a full layout, in which KeysLayout scrolls the
    // new row into view. Without it the window is only repainted and the row may stay outside.
    if (relayout)
        KeyframeStrip_SetHeaderWidth(strip, strip->headerWidth, 0);
    else if (strip->view.hwnd)
        InvalidateRect(strip->view.hwnd, nullptr, FALSE);
}

void KeyframeStrip_SetHeaderWidth(tKEYFRAMESTRIP* strip, int width, int sizing)
{
    if (!strip)
        return;
    if (sizing)
        strip->view.state |= TVS_BARAPPLY;
    else
        strip->view.state &= ~TVS_BARAPPLY;
    if (width < 2)
        width = 2;
    if (width > 16384)
        width = 16384;
    // This is the wanted width; HeaderLayout adds its margin and applies the window's limits
    // without changing it. It is also kept in the preferences, so the next strip starts with it.
    strip->headerWidth = width;
    g_Prefs.headerWidth = width;
    if (strip->view.hwnd) {
        TrackView_Relayout(&strip->view);
        TrackView_InvalidateParts(&strip->view, TVPART_TIMEBOXES | TVPART_TRACKLIST);
    }
}

void KeyframeStrip_InvalidateKeys(tKEYFRAMESTRIP* strip)
{
    if (strip && strip->view.hwnd) {
        // The header is repainted together with the area because both show the same rows. The
        // background is not erased, as the panes paint over it themselves.
        InvalidateRect(strip->view.hwnd, &strip->view.panes[TVP_TRACKAREA]->rect, FALSE);
        InvalidateRect(strip->view.hwnd, &strip->view.panes[TVP_TRACKLIST]->rect, FALSE);
    }
}

int32_t KeyframeStrip_SelectRange(tKEYFRAMESOURCE* src, int toggle, int deselectOthers, int64_t start, int64_t end)
{
    if (!src || !src->ops.SetKeyframe)
        return 0;
    // Held until the function returns, so the count and the indices stay valid while flags are
    // read and written back.
    CProjectLock lock(g_CurrentProject, 1);
    const int64_t length = KeyframeSource_GetLength(src);
    const int32_t n = KeyframeSource_GetKeyframeCount(src, -1);
    int32_t selected = 0;
    for (int32_t i = 0; i < n; ++i) {
        tKEYFRAMEREC k;
        if (!KeyframeSource_GetKey(src, -1, i, &k))
            continue;
        // Tested at the place where it is drawn: a keyframe past the end counts as lying at the
        // length. Both ends of the range belong to it, and a start after the end matches nothing.
        const int64_t t = Clamp64(k.time, 0, length);
        const uint32_t before = k.flags;
        if (start <= t && t <= end)
            k.flags = toggle ? (k.flags ^ KFRF_SELECTED) : (k.flags | KFRF_SELECTED);
        else if (deselectOthers)
            k.flags &= ~KFRF_SELECTED;
        // Only records whose flags changed are written, so an unchanged selection makes no calls
        // into the owner.
        if (k.flags != before)
            src->ops.SetKeyframe(src, &k, -1, i);
        if (k.flags & KFRF_SELECTED)
            ++selected;
    }
    return selected;
}

// The diamond with corners (x - w/2, y), (x, y - h/2), (x + w/2, y), (x, y + h/2).
void Keyframe_DrawMarker(HDC dc, int x, int y, int width, int height, int type, int selected, int stacked, int ghost)
{
    const int hw = width / 2, hh = height / 2;
    HPEN shadow = NkGetUIPenWithStyle(PS_SOLID, 1, GetSysColor(COLOR_3DDKSHADOW));
    HPEN outline = ghost ? NkGetUIPenWithStyle(PS_SOLID, 1, GetSysColor(COLOR_3DFACE)) : shadow;
    HGDIOBJ oldPen = SelectObject(dc, shadow);
    // The lower edges of a second diamond go down first and the body covers their upper part. A
    // ghost gets neither these nor the selection mark.
    if (stacked && !ghost) {
        MoveToEx(dc, x - hw, y + 2, nullptr);
        LineTo(dc, x, y + hh + 2);
        MoveToEx(dc, x + hw, y + 2, nullptr);
        LineTo(dc, x - 1, y + hh + 3);
    }
    SelectObject(dc, outline);
    const POINT diamond[4] = {{x - hw, y}, {x, y - hh}, {x + hw, y}, {x, y + hh}};
    HBRUSH fill = nullptr;
    HGDIOBJ oldBrush;
    if (ghost) {
        oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    } else {
        // The stock DC brush takes its colour from the DC, so no brush has to be created for each
        // keyframe.
        SetDCBrushColor(dc, TypeColour(type));
        oldBrush = SelectObject(dc, GetStockObject(DC_BRUSH));
    }
    Polygon(dc, diamond, 4);
    if (stacked && !ghost) {
        SelectObject(dc, shadow);
        MoveToEx(dc, x + hw - 1, y + 2, nullptr);
        LineTo(dc, x - 1, y + hh + 2);
    }
    // Three pixels inside the outline; smaller markers have no room for it and show no selection.
    if (selected && !ghost && hw > 3 && hh > 3) {
        const POINT inner[4] = {{x - hw + 3, y}, {x, y - hh + 3}, {x + hw - 3, y}, {x, y + hh - 3}};
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        Polygon(dc, inner, 4);
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    if (fill)
        DeleteObject(fill);
}
