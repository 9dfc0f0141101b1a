// The track-area paint pass: the display list drawn in its passes (row backgrounds, event bodies in
// their colours by state, grid lines, take names, fades, outlines), then the edit cursor.
#include "timeline/displaylist.h"

#include <math.h>
#include <string.h>
#include <wchar.h>

#include "framework/ui_draw.h"
#include "include/event.h"
#include "include/prefs.h"
#include "include/segment.h"
#include "include/take.h"
#include "include/track.h"
#include "model/project.h"
#include "nkkernel.h"
#include "nkui.h"
#include "timeline/trackview.h"
#include "model/take.h"
#include "resources/editing_res.h"
#include "media/media.h"

#include <algorithm>
#include <climits>
#include <string>

namespace {

COLORREF PrefColor(uint32_t word)
{
    return NkGetUIColorAbsolute(word);
}

// While the painter draws into a DIB section, fills write its pixels, clipped to the paint's clip.
struct tDIRECT {
    // Set by TrackView_DrawEventDisplayList for the length of its passes and null again
    // afterwards. While it is null, the helpers below fall back to GDI calls.
    const tTVDIBPAINT* dib;
    // Device coordinates, as are the rectangles handed to Fill, Pattern and TrackArea_Darken.
    // Direct writes bypass the clip region of the DC, so this rectangle has to take its place.
    RECT clip;
    // The view's scrollPhase. The direct hatch subtracts it from x, as the GDI hatch shifts its
    // brush origin by it, so both keep the same alignment.
    int phase;
} s_Direct;

// COLORREF keeps red in the low byte, the 32-bit DIB keeps blue there, so red and blue trade
// places. Pure red 0x0000ff becomes 0xff0000, and green stays where it is.
uint32_t Pixel(COLORREF c)
{
    return ((c & 0xff) << 16) | (c & 0xff00) | ((c >> 16) & 0xff);
}

// Decides between the two drawing paths. False means the DC is not the DIB's and the rectangle is
// untouched, so the caller can go on with GDI. True means the rectangle was cut in place to the
// paint's clip and then to the DIB's bounds. It may then be empty or inverted, which the callers'
// loops take as nothing to draw.
bool DirectRect(HDC dc, int& left, int& top, int& right, int& bottom)
{
    const tTVDIBPAINT* d = s_Direct.dib;
    if (!d || d->dc != dc)
        return false;
    const RECT& c = s_Direct.clip;
    left = left > c.left ? left : c.left;
    top = top > c.top ? top : c.top;
    right = right < c.right ? right : c.right;
    bottom = bottom < c.bottom ? bottom : c.bottom;
    // This second cut keeps the row arithmetic of the callers inside the pixel buffer, even where
    // the clip reaches beyond the DIB.
    left = left > d->originX ? left : d->originX;
    top = top > d->originY ? top : d->originY;
    right = right < d->originX + d->width ? right : d->originX + d->width;
    bottom = bottom < d->originY + d->height ? bottom : d->originY + d->height;
    return true;
}

// Fills a half-open rectangle: right and bottom are not painted. Empty and inverted rectangles
// return at once, so callers can pass split ranges without testing them first.
void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF color)
{
    if (right <= left || bottom <= top)
        return;
    if (DirectRect(dc, left, top, right, bottom)) {
        const tTVDIBPAINT* d = s_Direct.dib;
        const uint32_t p = Pixel(color);
        for (int y = top; y < bottom; ++y) {
            // The row pointer is biased by originX so that x can index it directly. With originX
            // 100, originY 50 and width 640, pixel (100, 51) lands on bits[640], the first pixel
            // of the second row. Rows lie top-down with no padding between them.
            uint32_t* row = d->bits + (size_t)(y - d->originY) * d->width - d->originX;
            for (int x = left; x < right; ++x)
                row[x] = p;
        }
        return;
    }
    RECT r = {left, top, right, bottom};
    // An opaque text call without text fills the rectangle in the background colour and needs no
    // brush. It leaves that colour set in the DC, and TrackView_PaintTrackArea puts the old one
    // back at its end.
    SetBkColor(dc, color);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// The two-colour hatch of overlaps, aligned with the scroll phase.
void Pattern(HDC dc, int left, int top, int right, int bottom, COLORREF text, COLORREF back)
{
    if (right <= left || bottom <= top)
        return;
    // Same choice of path as in Fill, and here too the cut rectangle may come back empty.
    if (DirectRect(dc, left, top, right, bottom)) {
        const tTVDIBPAINT* d = s_Direct.dib;
        const uint32_t a = Pixel(text), b = Pixel(back);
        for (int y = top; y < bottom; ++y) {
            // Biased like the row in Fill. The pixel's colour then follows from the parity of x -
            // phase + y: at phase 0, (0, 0) and (1, 1) take the text colour and (1, 0) the back
            // colour. Scrolling by one pixel moves the phase with it, so the hatch travels with
            // the events.
            uint32_t* row = d->bits + (size_t)(y - d->originY) * d->width - d->originX;
            for (int x = left; x < right; ++x)
                row[x] = ((x - s_Direct.phase + y) & 1) ? b : a;
        }
        return;
    }
    // The GDI path paints with the brush currently selected, which TrackView_DrawRowBackgrounds
    // chooses and aligns beforehand. The two DC colours set here colour a monochrome pattern
    // brush.
    SetTextColor(dc, text);
    SetBkColor(dc, back);
    PatBlt(dc, left, top, right - left, bottom - top, PATCOPY);
}

// The index wraps in both directions over the eight track colours: 9 gives entry 1 and -1 gives
// entry 7, where a plain % would yield a negative index. The mask drops the top byte, leaving a
// plain COLORREF.
COLORREF Palette(int index)
{
    return g_Prefs.trackColors[(index % 8 + 8) % 8] & 0xffffff;
}

// The colours and weights of one paint, read from the preferences once by
// TrackView_DrawRowBackgrounds and then shared by its rows and event bodies.
struct tPASSCOLOURS {
    COLORREF row, rowShaded, highlight, body;
    // Weights for Color_Blend, in 256ths of the highlight colour: light tints selected events,
    // heavy the time selection on rows, intersection the part of an event inside the time
    // selection.
    int light, heavy, intersection;
    // Switches selected events from a highlight tint to their own palette colour at reduced
    // saturation.
    bool inversion;
};

// Paints a row across the whole clip width in three stretches: before, inside and after the time
// selection. Since it covers the full width, a row item has to come before its events in the list,
// or it would paint over them.
void DrawTrackItem(HDC dc, const RECT* clip, const tTVDISPLAYITEM& it, const tPASSCOLOURS& c, const tTRACKVIEW* view)
{
    const COLORREF R = (it.flags & TVDI_MUTED) ? c.rowShaded : c.row;
    // The bottom of a row item is inclusive here, hence the added 1. The last pixel line then
    // becomes the separator drawn at the end.
    const int top = it.rect.top, bottom = it.rect.bottom + 1;
    int s = view->selPixelLeft, e = view->selPixelLeft + view->selPixelWidth;
    // Clamping both ends keeps the stretches in order when the selection lies partly or wholly
    // outside the clip. With a clip of 0 to 500 and a selection of 400 to 900, the stretches are
    // 0-400, 400-500 and an empty one.
    s = s < clip->left ? clip->left : s > clip->right ? clip->right : s;
    e = e < clip->left ? clip->left : e > clip->right ? clip->right : e;
    // Without a selection both ends move to the right edge, so the first fill covers the row and
    // the other two are empty.
    if (view->selPixelWidth <= 0)
        s = e = clip->right;
    Fill(dc, clip->left, top, s, bottom, R);
    Fill(dc, s, top, e, bottom, Color_Blend(R, c.highlight, c.heavy));
    Fill(dc, e, top, clip->right, bottom, R);
    Fill(dc, it.rect.left, bottom - 1, it.rect.right, bottom, GetSysColor(COLOR_BTNSHADOW));
}

// Works out two colours, E for the part outside the time selection and M for the part inside it,
// then paints the item in one or three pieces. The order of the steps decides which of the two
// inherits the muted shade.
void DrawEventBody(HDC dc, const tTVDISPLAYITEM& it, const tPASSCOLOURS& c, const tTVDISPLAYLIST* list)
{
    const bool locked = (it.flags & TVDI_LOCKED) != 0;
    const bool muted = (it.flags & TVDI_MUTED) != 0;
    COLORREF E = locked ? c.row : c.body;
    const COLORREF palette = Palette(it.colorIndex);
    // Locked events keep the row colour and show no selection, and a list marked secondary does
    // not tint its selected events either.
    if (!locked && !(list->flags & TVDL_SECONDARY) && (it.flags & (TVDI_SELECTED | TVDI_BSELECTED)))
        E = c.inversion ? Color_ScaleSaturation(palette, 0.6) : Color_Blend(E, c.highlight, c.light);
    COLORREF M = 0;
    if (c.inversion) {
        // In this mode M comes from the palette rather than from E, so it has to be shaded on its
        // own when muted. A locked event gives M the unshaded E. Both are then shaded once, and
        // the selection leaves no trace on it.
        M = locked ? E : Color_Blend(Color_ScaleSaturation(palette, 0.6), c.highlight, c.light);
        if (muted)
            M = Color_Shade(M);
    }
    if (muted)
        E = Color_Shade(E);
    // This has to follow the shading of E: M then inherits the muted shade through E and must not
    // be shaded a second time.
    if (!c.inversion)
        M = Color_Blend(E, c.highlight, c.intersection);

    const int top = it.rect.top, bottom = it.rect.bottom;
    // A fade stretch is hatched only when the item does not also carry the layers flag; otherwise
    // the body is solid.
    const bool pattern = (it.flags & TVDI_FADE) && !(it.flags & TVDI_LAYERS);
    const bool covered = (it.flags & (TVDI_TIMESEL | TVDI_TIMESELB)) != 0;
    auto paint = [&](int l, int r, bool inSelection) {
        if (!pattern) {
            Fill(dc, l, top, r, bottom, inSelection ? M : E);
        } else if (inSelection) {
            // Inside the selection the hatch's second colour is the empty-track colour blended
            // with the heavy weight, matching the selected stretch of an unmuted row, so the row
            // seems to show through.
            Pattern(dc, l, top, r, bottom, M, Color_Blend(PrefColor(g_Prefs.emptyTrackColor), c.highlight, c.heavy));
        } else {
            Pattern(dc, l, top, r, bottom, E, c.row);
        }
    };
    // Without the part flag the item lies wholly inside or wholly outside the selection, so one
    // piece is enough. With it, selStart and selEnd cut the item in three.
    if (!(it.flags & TVDI_PARTSEL)) {
        paint(it.rect.left, it.rect.right, covered);
    } else {
        paint(it.rect.left, it.selStart, false);
        paint(it.selStart, it.selEnd, true);
        paint(it.selEnd, it.rect.right, false);
    }
}

// The active take's audio stream's loop information, when its analysis holds one.
const tLOOPINFO* ActiveLoopInfo(const tEVENT* e, const tMEDIASTREAM** stream)
{
    // An event without an active take has no stream. The stream is reported through the optional
    // out parameter even when the result is null, so a caller must test the result and not the
    // stream.
    const tMEDIASTREAM* s = e->pActiveTake ? Take_GetStream(e->pActiveTake, e) : nullptr;
    if (stream)
        *stream = s;
    // The type test comes before the audio part of the stream is read, as that part only applies
    // to audio streams.
    if (!s || s->nType != MEDIASTREAM_AUDIO || !s->audio.pLoopResult)
        return nullptr;
    return static_cast<const tLOOPINFO*>(s->audio.pLoopResult);
}

} // namespace

// Names the note offset semitones away from root. The result points to a static string and must
// not be freed. Root 60 with offset -1 gives index 11, so "B", or "H" when the language is "deu";
// that case is decided before flats is looked at.
const wchar_t* NoteName_Get(int32_t root, int32_t offset, int flats)
{
    static const wchar_t* const sharps[12] = {L"C", L"C#", L"D", L"D#", L"E", L"F",
                                              L"F#", L"G", L"G#", L"A", L"A#", L"B"};
    static const wchar_t* const flatNames[12] = {L"C", L"Db", L"D", L"Eb", L"E", L"F",
                                                 L"Gb", L"G", L"Ab", L"A", L"Bb", L"B"};
    // Adding 12 after the first remainder lifts negative offsets into 0 to 11, since % keeps the
    // sign of its left operand.
    const int index = ((offset + root % 12) % 12 + 12) % 12;
    if (index == 11 && _wcsicmp(g_Prefs.languageId, L"deu") == 0)
        return L"H";
    return (flats ? flatNames : sharps)[index];
}

int32_t LoopInfo_GetTempoKind(const tLOOPINFO* info)
{
    return LoopInfo_GetType(info);
}

// The active take's name, with the take counter when the event holds several takes.
std::wstring TrackView_EventLabelText(const tEVENT* e)
{
    if (!e || !e->pActiveTake)
        return L"";
    const wchar_t* taken = e->pActiveTake->pszName;
    std::wstring name = taken ? taken : L"";
    const int32_t count = Event_GetTakeCount(e);
    const int32_t active = Event_GetActiveTakeIndex(e);
    // The index counts from zero and the label from one: index 1 of 3 takes named "Gtr" gives "Gtr
    // (2 / 3)". A negative index, meaning no known position, leaves just the name.
    if (count > 1 && active >= 0) {
        wchar_t text[300];
        if (!name.empty())
            swprintf(text, 300, L"%ls   (%d / %d)", name.c_str(), active + 1, count);
        else
            swprintf(text, 300, L"(%d / %d)", active + 1, count);
        return text;
    }
    return name;
}

namespace {

// A label in a box: the background from 2 pixels left of the text to 1 right and from 2 above to
// 1 below, framed in the shadow colour, kept inside the bounds.
void DrawLabelBox(HDC dc, const wchar_t* text, int length, int x, int y, const RECT& bounds, COLORREF back)
{
    // The box follows the measured text, so the font has to be selected in the DC before the call.
    SIZE size = {};
    GetTextExtentPoint32W(dc, text, length, &size);
    RECT box = {x - 2, y - 2, x + size.cx + 1, y + size.cy + 1};
    RECT shown;
    // Nothing of the box is visible, so neither background nor text is drawn. Otherwise the frame
    // goes around the visible part, which keeps a cropped label closed on all four sides.
    if (!IntersectRect(&shown, &box, &bounds))
        return;
    Fill(dc, shown.left, shown.top, shown.right, shown.bottom, back);
    HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
    FrameRect(dc, &shown, frame);
    DeleteObject(frame);
    RECT clip = {x, y, x + size.cx, y + size.cy};
    // The text keeps its own position and is merely cut at the box. When nothing remains, the clip
    // rectangle becomes empty and no glyph shows.
    IntersectRect(&clip, &clip, &shown);
    ExtTextOutW(dc, x, y, ETO_CLIPPED, &clip, text, (UINT)length, nullptr);
}

// The pitch of an audio event in semitones as its bottom-left label: the whole number when it is
// one, else three decimals; nothing for no shift.
} // namespace

std::wstring TrackView_PitchLabelText(const tEVENT* e)
{
    if (!e || e->nType != TRACKTYPE_AUDIO || !e->props.pAudio)
        return L"";
    // With the lock flag set, pitch follows the playback rate: rate 2 gives 12 semitones and rate
    // 1.5 about 7.0196. The test for a positive rate keeps the logarithm defined; otherwise the
    // stored pitch is used.
    const double shift = (e->props.pAudio->dwAudioFlags & EVAUDIO_LOCKPITCH) && e->dRate > 0
                             ? 12.0 * log2(e->dRate)
                             : e->props.pAudio->dPitch;
    const long long n = llround(shift);
    // Rounding to thousandths first matches the three decimals shown. A shift of 2.9996 counts as
    // whole and reads "+3", and 0.0004 counts as no shift, so "+0.000" does not appear.
    const long long k = llround(shift * 1000.0);
    const bool whole = k % 1000 == 0;
    const tLOOPINFO* info = ActiveLoopInfo(e, nullptr);
    const bool rooted = info && (info->dwFlags & 0x2) && !(info->dwFlags & 0x1);
    wchar_t text[64];
    if (rooted) {
        // The low byte holds the root note. The label adds the resulting note, so root 60 at rate
        // 1.5 with the lock gives "+7.020 (G)". With no shift the root alone still shows, as
        // "(C)", where an event without a root shows nothing.
        const int32_t root = (int32_t)(info->dwRootNote & 0xff);
        if (k == 0)
            swprintf(text, 64, L"(%ls)", NoteName_Get(root, 0, 0));
        else if (whole)
            swprintf(text, 64, L"%+.0f (%ls)", (double)n, NoteName_Get(root, (int32_t)n, 0));
        else
            swprintf(text, 64, L"%+.3f (%ls)", shift, NoteName_Get(root, (int32_t)n, 0));
        return text;
    }
    if (k == 0)
        return L"";
    if (whole)
        swprintf(text, 64, L"%+.0f", (double)n);
    else
        swprintf(text, 64, L"%+.3f", shift);
    return text;
}

// The rate in percent, and the loop's tempo at that rate when the stream's loop information gives one.
std::wstring TrackView_RateLabelText(const tEVENT* e)
{
    if (!e || e->nType != TRACKTYPE_AUDIO)
        return L"";
    const tMEDIASTREAM* stream = nullptr;
    double tempo = 0.0;
    // Any result other than NK_S_OK counts as no tempo, whatever the call left in the variable.
    if (ActiveLoopInfo(e, &stream) && Stream_GetLoopTempo(stream, &tempo) != NK_S_OK)
        tempo = 0.0;
    // The loop speeds up with the event. A 120 tempo at rate 1.25 reads "125.0% (150.0 )"; at rate
    // 1 only the tempo shows, and at rate 1 without a tempo the text is empty.
    tempo *= e->dRate;
    wchar_t text[64];
    if (tempo > 0) {
        if (e->dRate != 1.0)
            swprintf(text, 64, L"%.1f%% (%.1f )", e->dRate * 100.0, tempo);
        else
            swprintf(text, 64, L"(%.1f )", tempo);
        return text;
    }
    if (e->dRate == 1.0)
        return L"";
    swprintf(text, 64, L"%.1f%%", e->dRate * 100.0);
    return text;
}

namespace {

// Draws the name, pitch and rate of each event once per paint, though an event may own several
// items in the list. The label flag in the event's display record marks it as done.
void DrawLabels(HDC dc, const RECT* clip, tTVDISPLAYLIST* list)
{
    const tTRACKVIEW* view = list->view;
    // In these states labels are anchored to the event's own start and end, otherwise to the edges
    // of the display rectangle.
    const bool startAligned = view && (view->state & (0x800 | TVS_BARPRESSED));
    HGDIOBJ oldFont = SelectObject(dc, NkGetUIFont(100));
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    for (int i = 0; i < list->count; ++i) {
        tTVDISPLAYITEM& it = list->items[i];
        if ((it.flags & (TVDI_TRACK | TVDI_TRANSITION)) || !it.object || !it.display)
            continue;
        if (it.display->flags & TVED_LABEL)
            continue;
        const tTVEVENTDISPLAY* d = it.display;
        // Events less than 14 pixels high or 10 wide get no labels at all.
        if (d->height < 14 || d->endX - d->startX < 10)
            continue;
        // Set before the texts are built, so the event's later items skip this work even when no
        // text comes out.
        it.display->flags |= TVED_LABEL;
        const tEVENT* e = static_cast<const tEVENT*>(it.object);
        const COLORREF back = (it.flags & TVDI_MUTED) ? Color_Shade(RGB(255, 255, 255)) : RGB(255, 255, 255);
        RECT inset = d->rect;
        InflateRect(&inset, -2, -2);
        // The later items of the same event on this row widen the box the label may use.
        for (int k = i + 1; k < list->count; ++k) {
            // The search stops at the first item of another event or row, so it relies on the
            // items of one event standing next to each other in the list.
            const tTVDISPLAYITEM& next = list->items[k];
            if (next.object != it.object || next.rect.top != it.rect.top)
                break;
            inset.right = std::max<LONG>(inset.right, next.rect.right - 2);
        }
        RECT bounds;
        if (!IntersectRect(&bounds, &inset, clip))
            continue;
        const std::wstring text = TrackView_EventLabelText(e);
        if (!text.empty()) {
            const int x = startAligned ? d->startX + 4 : d->rect.left + 6;
            int y = d->rect.top + 6;
            // With no room for the 6-pixel offset the name is centred instead: a text height of 13
            // in an inset from 100 to 120 starts at y 103.
            if (inset.bottom - inset.top < tm.tmHeight + 8)
                y = (inset.top + inset.bottom - tm.tmHeight) / 2;
            DrawLabelBox(dc, text.c_str(), (int)text.size(), x, y, inset, back);
        }
        // The pitch at the bottom left and the rate at the bottom right, when both fit apart.
        if (it.rect.bottom - it.rect.top < 2 * tm.tmHeight + 12 || d->endX - d->startX <= 9)
            continue;
        const int bottom = d->rect.bottom - 6;
        // Places both lower labels just above the bottom edge, but at least 4 pixels below the
        // top. With a text height of 13 and a bottom edge at 200, they start at 179.
        const int top = std::max<int>(d->rect.top + 4, bottom - (tm.tmHeight - 4) - 6);
        // The smallest int stands for no pitch label, so the rate label then passes the test below
        // at any position.
        int occupied = INT_MIN;
        const std::wstring pitch = TrackView_PitchLabelText(e);
        if (!pitch.empty()) {
            const int x = startAligned ? d->startX + 6 : d->rect.left + 6;
            SIZE size = {};
            GetTextExtentPoint32W(dc, pitch.c_str(), (int)pitch.size(), &size);
            DrawLabelBox(dc, pitch.c_str(), (int)pitch.size(), x, top, inset, back);
            occupied = x + size.cx;
        }
        const std::wstring rate = TrackView_RateLabelText(e);
        if (!rate.empty()) {
            SIZE size = {};
            GetTextExtentPoint32W(dc, rate.c_str(), (int)rate.size(), &size);
            const int right = startAligned ? d->endX - 4 : d->rect.right - 6;
            const int x = right - size.cx;
            // The pitch has priority: a rate label that would start at or before the end of the
            // pitch text is left out.
            if (x > occupied)
                DrawLabelBox(dc, rate.c_str(), (int)rate.size(), x, top, inset, back);
        }
    }
    // The font goes back before the caller continues, and the background mode returns to opaque.
    SelectObject(dc, oldFont);
    SetBkMode(dc, OPAQUE);
}

// "(Media Offline)" along an event whose media are missing: one copy per visible span, a single
// one centred, every copy clipped to its item.
void DrawOfflineLabels(HDC dc, const RECT* clip, tTVDISPLAYLIST* list)
{
    static wchar_t text[64];
    static bool loaded = false;
    // The string is loaded at the first call and kept. A failed load leaves it empty, and from
    // then on the function returns early instead of trying again.
    if (!loaded) {
        loaded = true;
        if (LoadStringW(GetModuleHandleW(nullptr), IDS_TL_MEDIAOFFLINE, text, 64) <= 0)
            text[0] = 0;
    }
    // The span is a divisor below, so zero or less has to leave here.
    if (!text[0] || list->span <= 0)
        return;
    const int length = (int)wcslen(text);
    HGDIOBJ oldFont = SelectObject(dc, NkGetUIFont(110));
    SetBkMode(dc, TRANSPARENT);
    // With bottom alignment the y passed to the text call is the lower edge of the text, which is
    // why half the text height is added to the event's middle.
    const UINT oldAlign = SetTextAlign(dc, TA_BOTTOM);
    SIZE size = {};
    GetTextExtentPoint32W(dc, text, length, &size);
    for (int i = 0; i < list->count; ++i) {
        const tTVDISPLAYITEM& it = list->items[i];
        if (!(it.flags & TVDI_OFFLINE) || (it.flags & (TVDI_TRACK | TVDI_TRANSITION)) || !it.object || !it.display)
            continue;
        const tEVENT* e = static_cast<const tEVENT*>(it.object);
        if (e->nLength <= 0)
            continue;
        SetTextColor(dc, (it.flags & TVDI_SELECTED) && !(list->flags & TVDL_SECONDARY) ? RGB(255, 255, 255)
                                                                                      : RGB(0x60, 0x60, 0x60));
        // Halving twice the length-to-span ratio finds the largest power of two within it, which
        // sets the spacing of the copies between half a span and one span. An event four spans
        // long gives 8, so c is 3 and there are 9 copies, half a span apart. Below one span c
        // stays 0 and a single copy is drawn.
        int64_t dd = 2 * e->nLength / list->span;
        int c = 0;
        while (dd > 1) {
            dd /= 2;
            ++c;
        }
        const int64_t copies = c > 0 ? ((int64_t)1 << c) + 1 : 1;
        const int y = (it.display->rect.top + it.display->rect.bottom) / 2 + size.cy / 2 + 1;
        RECT box;
        if (!IntersectRect(&box, &it.rect, clip))
            continue;
        // Starts near the first copy in view rather than at the event's start, which matters for a
        // long event scrolled far to the right. An event that begins inside the view gives a
        // negative number, raised to 0.
        int64_t n = (int64_t)trunc((double)(list->leftTime - e->nStart) * copies / (double)e->nLength);
        n = n < 0 ? 0 : n;
        for (; n < copies; ++n) {
            int x;
            // The times run evenly from the event's start to its end, rounded to the nearest unit,
            // while the shift to the left grows with n. So the first copy begins 4 pixels after
            // the start and the last ends 4 pixels before the end.
            if (copies > 1)
                x = DisplayList_TimeToX(list, e->nStart + (n * e->nLength + (copies - 1) / 2) / (copies - 1))
                    - (int)((size.cx + 8) * n / (copies - 1)) + 4;
            else
                x = std::max<int>(DisplayList_TimeToX(list, e->nStart + e->nLength / 2) - size.cx / 2,
                             it.display->startX + 4);
            ExtTextOutW(dc, x, y, ETO_CLIPPED, &box, text, (UINT)length, nullptr);
            // Copies run from left to right, so once one starts past the item the rest cannot show
            // either.
            if (x > it.rect.right)
                break;
        }
    }
    SetTextAlign(dc, oldAlign);
    SetBkMode(dc, OPAQUE);
    SelectObject(dc, oldFont);
}

void DrawFades(HDC dc, tTVDISPLAYLIST* list, tTRACKVIEW* view)
{
    // Events lower than this get no fade lines. An unset or negative preference falls back to 25
    // pixels.
    const int minHeight = g_Prefs.minTrackHeightForEnvelopes > 0 ? g_Prefs.minTrackHeightForEnvelopes : 25;
    // Pen 0 exists only during the passes: TrackView_DrawEventDisplayList creates it before this
    // call and deletes it at the end, so it must not stay selected.
    HGDIOBJ old = SelectObject(dc, list->pens[0]);
    // Each event's fade lines once a paint, also when its first item lies outside the clip (the
    // event fading out under a crossfade in a strip uncovered by a scroll).
    auto draw = [&](tEVENT* e) {
        tTVEVENTDISPLAY* d = e ? Event_GetViewDisplay(e) : nullptr;
        // Handles a null event, one already drawn in this paint and one whose display record has
        // not been computed, whose coordinates would mean nothing.
        if (!d || (d->flags & TVED_FADES) || !(d->flags & TVED_COMPUTED))
            return;
        d->flags |= TVED_FADES;
        if (d->width <= 3 || d->height < minHeight)
            return;
        const int top = d->rect.top, bottom = d->rect.bottom - 1;
        // The fade-in rises from the bottom at the event's start to the top where the fade ends;
        // the fade-out falls the other way. A fade of length zero draws no line.
        if (e->pFades->nFadeIn > 0) {
            const int x1 = TrackView_TimeToX(view, e->nStart + e->pFades->nFadeIn);
            MoveToEx(dc, d->startX, bottom, nullptr);
            LineTo(dc, x1, top);
        }
        if (e->pFades->nFadeOut > 0) {
            const int x0 = TrackView_TimeToX(view, e->nStart + e->nLength - e->pFades->nFadeOut);
            MoveToEx(dc, x0, top, nullptr);
            LineTo(dc, d->endX, bottom);
        }
    };
    for (int i = 0; i < list->count; ++i) {
        const tTVDISPLAYITEM& it = list->items[i];
        if ((it.flags & (TVDI_TRACK | TVDI_TRANSITION)) || !it.object)
            continue;
        tEVENT* e = static_cast<tEVENT*>(it.object);
        draw(e);
        // A segment pairs two events but its item names one of them. When that is the first, the
        // second gets its lines here too, and the flag keeps it from being drawn twice.
        if (it.segment && it.segment->pA == e)
            draw(it.segment->pB);
    }
    SelectObject(dc, old);
}

// Without an outline colour the events' own edges still show, so that abutting events stay apart.
void DrawEdges(HDC dc, tTVDISPLAYLIST* list)
{
    // Only items that hold an event's real start or end get an edge, so the cuts between the items
    // of one event stay invisible.
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    for (int i = 0; i < list->count; ++i) {
        const tTVDISPLAYITEM& it = list->items[i];
        if ((it.flags & (TVDI_TRACK | TVDI_TRANSITION)) || !it.object)
            continue;
        if (it.flags & TVDI_ATSTART)
            Fill(dc, it.rect.left, it.rect.top, it.rect.left + 1, it.rect.bottom, shadow);
        if (it.flags & TVDI_ATEND)
            Fill(dc, it.rect.right - 1, it.rect.top, it.rect.right, it.rect.bottom, shadow);
    }
}

// The edge chosen for keyboard trimming is bracketed in red; with the preferences on, edges off the
// frame grid get a red bar.
void DrawTrimMarks(HDC dc, tTVDISPLAYLIST* list)
{
    const COLORREF red = RGB(255, 0, 0);
    for (int i = 0; i < list->count; ++i) {
        const tTVDISPLAYITEM& it = list->items[i];
        if ((it.flags & (TVDI_TRACK | TVDI_TRANSITION)) || !it.object)
            continue;
        const RECT& r = it.rect;
        const int width = it.display ? it.display->width : r.right - r.left;
        // The short horizontal ends of the bracket are 8 pixels, or the event's width when that is
        // less: an event 5 pixels wide gets ends of 5.
        const int serif = width < 8 ? width : 8;
        if (it.flags & TVDI_TRIMSTART) {
            Fill(dc, r.left, r.top, r.left + 2, r.bottom, red);
            Fill(dc, r.left, r.top, r.left + serif, r.top + 2, red);
            Fill(dc, r.left, r.bottom - 1, r.left + serif, r.bottom + 1, red);
        }
        if (it.flags & TVDI_TRIMEND) {
            Fill(dc, r.right - 1, r.top, r.right + 1, r.bottom, red);
            Fill(dc, r.right - serif, r.top, r.right, r.top + 2, red);
            Fill(dc, r.right - serif, r.bottom - 1, r.right, r.bottom + 1, red);
        }
        // Drawn after the brackets, and 3 pixels wide where the bracket's upright has 2, so the
        // bar covers the upright when both apply to one edge.
        if ((it.flags & TVDI_OFFGRIDSTART) && g_Prefs.showUnquantizedEventStart)
            Fill(dc, r.left, r.top, r.left + 3, r.bottom, red);
        if ((it.flags & TVDI_OFFGRIDEND) && g_Prefs.showUnquantizedEventEnd)
            Fill(dc, r.right - 2, r.top, r.right + 1, r.bottom, red);
    }
}

void DrawOutlines(HDC dc, tTVDISPLAYLIST* list)
{
    // All bits set is the value for no outline colour, so it has to be caught before it is looked
    // up as a colour.
    if (g_Prefs.eventOutlineColor == 0xffffffffu) {
        DrawEdges(dc, list);
        return;
    }
    const COLORREF outline = PrefColor(g_Prefs.eventOutlineColor);
    HBRUSH brush = CreateSolidBrush(outline);
    for (int i = 0; i < list->count; ++i) {
        const tTVDISPLAYITEM& it = list->items[i];
        if ((it.flags & (TVDI_TRACK | TVDI_TRANSITION)) || !it.object)
            continue;
        const RECT& r = it.rect;
        // Top and bottom lines go along each item and join up across the items of an event, while
        // the upright lines are left to the items that hold its real ends.
        RECT top = {r.left, r.top, r.right, r.top + 1}, bottom = {r.left, r.bottom - 1, r.right, r.bottom};
        FillRect(dc, &top, brush);
        FillRect(dc, &bottom, brush);
        if (it.flags & TVDI_ATSTART) {
            RECT left = {r.left, r.top, r.left + 1, r.bottom};
            FillRect(dc, &left, brush);
        }
        if (it.flags & TVDI_ATEND) {
            RECT right = {r.right - 1, r.top, r.right, r.bottom};
            FillRect(dc, &right, brush);
        }
    }
    DeleteObject(brush);
}

} // namespace

// Gives painters outside this file the same fill, so they also write straight into the DIB while
// the passes run and use GDI at other times.
void TrackArea_Fill(HDC dc, int left, int top, int right, int bottom, COLORREF color)
{
    Fill(dc, left, top, right, bottom, color);
}

COLORREF TrackArea_Palette(int colorIndex)
{
    return Palette(colorIndex);
}

// Darkens what is already drawn, so it has to come after the content it covers. An alpha of 0 or
// less changes nothing, and higher values move the pixels towards black.
void TrackArea_Darken(HDC dc, int left, int top, int right, int bottom, int alpha)
{
    if (right <= left || bottom <= top || alpha <= 0)
        return;
    if (DirectRect(dc, left, top, right, bottom)) {
        const tTVDIBPAINT* d = s_Direct.dib;
        // Each channel is scaled by what alpha leaves over: alpha 128 keeps 127 of 255, which
        // turns 200 into 99. An alpha of 255 or more gives black.
        const uint32_t keep = (uint32_t)(255 - (alpha > 255 ? 255 : alpha));
        for (int y = top; y < bottom; ++y) {
            uint32_t* row = d->bits + (size_t)(y - d->originY) * d->width - d->originX;
            for (int x = left; x < right; ++x) {
                const uint32_t p = row[x];
                row[x] = ((((p >> 16) & 0xff) * keep / 255) << 16) | ((((p >> 8) & 0xff) * keep / 255) << 8)
                         | ((p & 0xff) * keep / 255);
            }
        }
        return;
    }
    // Without direct access, a single black pixel is stretched over the rectangle and blended with
    // the constant alpha. If the DC or bitmap cannot be created, the area stays as it is.
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP black = mem ? CreateCompatibleBitmap(dc, 1, 1) : nullptr;
    if (black) {
        HGDIOBJ old = SelectObject(mem, black);
        PatBlt(mem, 0, 0, 1, 1, BLACKNESS);
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, (BYTE)alpha, 0};
        GdiAlphaBlend(dc, left, top, right - left, bottom - top, mem, 0, 0, 1, 1, blend);
        // A bitmap cannot be deleted properly while it is selected in a DC, so the old one goes
        // back first.
        SelectObject(mem, old);
        DeleteObject(black);
    }
    if (mem)
        DeleteDC(mem);
}

// Moves each channel halfway towards 32: white 255 becomes 144 and black 0 becomes 16. Dark
// colours get lighter, so shading lowers contrast rather than simply darkening.
COLORREF Color_Shade(COLORREF c)
{
    auto ch = [](int x) { return x + (32 - x) / 2; };
    return RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
}

// Goes from a to b in 256ths: 0 gives a, 256 gives b, and 128 between 100 and 200 gives 150. The
// weight is not clamped, so values outside that range overshoot both colours.
COLORREF Color_Blend(COLORREF a, COLORREF b, int w)
{
    auto ch = [w](int x, int y) { return x + ((y - x) * w) / 256; };
    return RGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)), ch(GetBValue(a), GetBValue(b)));
}

// All three results lie between 0 and 1, with hue as a fraction of the colour circle: pure red
// gives 0, 1, 0.5 and pure blue a hue of 4/6. For greys hue and saturation stay 0, which also
// avoids dividing by a zero difference.
void Color_ToHSL(COLORREF c, double* h, double* s, double* l)
{
    const double r = GetRValue(c) / 255.0, g = GetGValue(c) / 255.0, b = GetBValue(c) / 255.0;
    const double mx = fmax(r, fmax(g, b)), mn = fmin(r, fmin(g, b));
    *l = (mx + mn) / 2;
    *s = 0;
    *h = 0;
    if (mx != mn) {
        const double d = mx - mn;
        *s = *l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
        // The exact comparison works because the maximum is a copy of one of the channels. Adding
        // 6 when green is below blue keeps the hue from turning negative.
        if (mx == r)
            *h = (g - b) / d + (g < b ? 6 : 0);
        else if (mx == g)
            *h = (b - r) / d + 2;
        else
            *h = (r - g) / d + 4;
        *h /= 6;
    }
}

// The reverse of Color_ToHSL. Saturation and lightness are clamped, but hue is expected between 0
// and 1, because the helper wraps its argument only once in either direction.
COLORREF Color_FromHSL(double h, double s, double l)
{
    s = s < 0 ? 0 : s > 1 ? 1 : s;
    l = l < 0 ? 0 : l > 1 ? 1 : l;
    auto hue = [](double p, double q, double t) {
        if (t < 0)
            t += 1;
        if (t > 1)
            t -= 1;
        if (t < 1.0 / 6)
            return p + (q - p) * 6 * t;
        if (t < 0.5)
            return q;
        if (t < 2.0 / 3)
            return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    // With no saturation the three channels equal the lightness. Otherwise each reads the same
    // curve a third of the circle apart: hue 0, saturation 1 and lightness 0.5 give p 0 and q 1,
    // hence pure red.
    double R = l, G = l, B = l;
    if (s > 0) {
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        R = hue(p, q, h + 1.0 / 3);
        G = hue(p, q, h);
        B = hue(p, q, h - 1.0 / 3);
    }
    return RGB((int)lround(R * 255), (int)lround(G * 255), (int)lround(B * 255));
}

// Greys come back unchanged because their saturation is 0, and a factor that pushes the saturation
// above 1 is held at 1 by Color_FromHSL.
COLORREF Color_ScaleSaturation(COLORREF c, double f)
{
    double h, s, l;
    Color_ToHSL(c, &h, &s, &l);
    return Color_FromHSL(h, s * f, l);
}

// Paints rows and event bodies in list order, so later items cover earlier ones. Fills the shared
// colour set first, then hands each item to the painter for its kind; transitions have no body
// here.
void TrackView_DrawRowBackgrounds(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list)
{
    tPASSCOLOURS c;
    c.row = PrefColor(g_Prefs.emptyTrackColor);
    c.rowShaded = Color_Shade(c.row);
    c.highlight = GetSysColor(COLOR_HIGHLIGHT);
    c.body = RGB(255, 255, 255);
    c.light = g_Prefs.lightSelectionAlpha;
    c.heavy = g_Prefs.heavySelectionAlpha;
    c.intersection = g_Prefs.selectionIntersectionAlpha;
    c.inversion = g_Prefs.useEventDataInversionToDrawEvents != 0;
    HGDIOBJ oldBrush = SelectObject(dc, NkGetUIBrush(10001));
    // The brush origin follows the scroll phase for the GDI hatch. The direct path gets the same
    // phase through s_Direct.
    SetBrushOrgEx(dc, view->scrollPhase, 0, nullptr);
    for (int i = 0; i < list->count; ++i) {
        const tTVDISPLAYITEM& it = list->items[i];
        if (it.flags & TVDI_TRACK) {
            DrawTrackItem(dc, clip, it, c, view);
            // Drawn right after the row's background, so the event bodies that follow in the list
            // can cover the marks.
            TrackView_DrawLayerMarks(view, dc, clip, &it, list);
        } else if (!(it.flags & TVDI_TRANSITION))
            DrawEventBody(dc, it, c, list);
    }
    SelectObject(dc, oldBrush);
}

// A view without tracks shows the logo mark across its track area; a strip paints its part.
static void DrawLogoMark(const tTRACKVIEW* view, HDC dc, const RECT* clip)
{
    // Saving the DC confines the narrower clip to the mark. It is laid out over the whole pane, so
    // strips painted separately fit together.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, clip->left, clip->top, clip->right, clip->bottom);
    Ui_DrawLogoMark(dc, &view->panes[TVP_TRACKAREA]->rect);
    RestoreDC(dc, saved);
}

// Runs all passes of one paint from back to front, so the order of the calls decides what covers
// what. Direct pixel access and the list's pens live exactly as long as this function.
void TrackView_DrawEventDisplayList(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list)
{
    // Cleared first, so that at the end the flag reflects this paint alone and can be copied to
    // the view.
    list->flags &= ~TVDL_SPACEDTHUMBS;
    // Direct writing applies only when the DIB belongs to the DC being painted. With another
    // target, such as a back buffer, everything goes through GDI.
    s_Direct.dib = view->dibPaint && view->dibPaint->dc == dc ? view->dibPaint : nullptr;
    s_Direct.clip = *clip;
    s_Direct.phase = view->scrollPhase;
    // GDI may queue its calls, so anything still waiting has to reach the DIB before pixels are
    // written directly, or it could land on top of them later.
    if (s_Direct.dib)
        GdiFlush();
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    // Fills the space below the last row in the grey halfway between face and shadow colour,
    // rounded up. The time selection runs on through it in the same three stretches as in a row.
    if (list->bottom < clip->bottom) {
        const COLORREF a = GetSysColor(COLOR_BTNFACE), b = GetSysColor(COLOR_BTNSHADOW);
        const COLORREF grey = RGB((GetRValue(a) + GetRValue(b) + 1) / 2, (GetGValue(a) + GetGValue(b) + 1) / 2,
                                  (GetBValue(a) + GetBValue(b) + 1) / 2);
        const int top = list->bottom > clip->top ? list->bottom : clip->top;
        int s = view->selPixelLeft, e = view->selPixelLeft + view->selPixelWidth;
        if (view->selPixelWidth <= 0)
            s = e = clip->right;
        s = s < clip->left ? clip->left : s > clip->right ? clip->right : s;
        e = e < clip->left ? clip->left : e > clip->right ? clip->right : e;
        Fill(dc, clip->left, top, s, clip->bottom, grey);
        Fill(dc, s, top, e, clip->bottom, Color_Blend(grey, highlight, g_Prefs.heavySelectionAlpha));
        Fill(dc, e, top, clip->right, clip->bottom, grey);
        // A view's own track list takes precedence over the project's. With neither, or with an
        // empty list, the logo mark is shown.
        const tNKLIST* tracks = view->ownTracks ? view->ownTracks
                                : view->project ? Project_GetTracks(view->project) : nullptr;
        if (!tracks || tracks->nCount == 0)
            DrawLogoMark(view, dc, clip);
    }
    const COLORREF blue = RGB(0, 0, 255);
    // The pens are kept in the list so that the passes and the items' draw functions, which
    // receive the list, can use them. Odd entries are the shaded versions of the entry before.
    list->pens[0] = CreatePen(PS_SOLID, 1, blue);
    list->pens[1] = CreatePen(PS_SOLID, 1, Color_Shade(blue));
    list->pens[2] = CreatePen(PS_SOLID, 2, RGB(255, 255, 255));
    list->pens[3] = CreatePen(PS_SOLID, 2, Color_Shade(RGB(255, 255, 255)));

    TrackView_DrawRowBackgrounds(view, dc, clip, list);
    TrackView_DrawGridLines(view, dc, clip);
    GdiFlush();
    for (int i = 0; i < list->count; ++i) {
        tTVDISPLAYITEM& it = list->items[i];
        // Items one pixel wide or less have no room for content and are skipped; transitions are
        // drawn at any width.
        if (!(it.flags & TVDI_TRACK) && it.draw && (it.rect.right - it.rect.left > 1 || (it.flags & TVDI_TRANSITION)))
            it.draw(dc, clip, &it, list);
    }
    // An event running hidden under another shows masked.
    for (int i = 0; i < list->count; ++i) {
        RECT masked;
        if ((list->items[i].flags & TVDI_THIRD) && IntersectRect(&masked, &list->items[i].rect, clip))
            TrackView_MaskItemPattern(dc, &masked);
    }
    // Every event shows its active take's name.
    DrawLabels(dc, clip, list);
    DrawOfflineLabels(dc, clip, list);
    if (g_Prefs.showXFadeMode)
        DrawFades(dc, list, view);
    GdiFlush();
    if (g_Prefs.showMediaMarkers)
        TrackView_DrawMediaMarkers(view, dc, clip, list);
    DrawOutlines(dc, list);
    TrackView_DrawEventButtons(view, dc, clip, list);
    (void)TrackView_DrawCornerGlyphs(view, dc, clip, list);
    if (g_Prefs.showXFadeMode)
        (void)TrackView_DrawFadeHandles(view, dc, clip, list);
    TrackView_DrawLoopNotches(view, dc, clip, list);
    if (g_Prefs.showSnapMarks)
        TrackView_DrawSnapOffsets(view, dc, clip, list);
    if (g_Prefs.showEventEnvelopes)
        TrackView_DrawEventEnvelopes(view, dc, clip, list);
    TrackView_DrawKeyframeRows(view, dc, clip, list);
    if (g_Prefs.showTrackEnvelopes)
        TrackView_DrawTrackEnvelopes(view, dc, clip, list);
    // Among the last passes, so the red marks are not covered by outlines or envelopes.
    DrawTrimMarks(dc, list);
    GdiFlush();
    // Goes over everything drawn so far, which is why it stands at the end, while direct access is
    // still on.
    TrackView_DrawMuteOverlay(view, dc, clip, list);
    // From here on Fill and TrackArea_Darken use GDI again, so no later call can write through a
    // pointer from this paint.
    s_Direct.dib = nullptr;

    // A pen still selected in the DC cannot be deleted, so a stock pen replaces it first. The
    // entries are then nulled, because the list outlives this paint.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    for (HPEN& pen : list->pens) {
        if (pen)
            DeleteObject(pen);
        pen = nullptr;
    }
    if (list->flags & TVDL_SPACEDTHUMBS)
        view->viewFlags |= TVF_SPACEDTHUMBS;
    else
        view->viewFlags &= ~TVF_SPACEDTHUMBS;
}

// Paints one strip of the pane. Contents come from the display list, directly or through the back
// buffer; marker lines, cursor, drop ghosts and rubber band are then drawn on the target itself.
void TrackView_PaintTrackArea(tTRACKVIEW* view, tTVPANE* pane, HDC dc, const RECT* clipIn)
{
    RECT clip;
    if (!IntersectRect(&clip, clipIn, &pane->rect))
        return;
    ++view->paintCount;
    const COLORREF oldBack = GetBkColor(dc), oldText = GetTextColor(dc);
    const UINT oldAlign = SetTextAlign(dc, 0);
    HGDIOBJ oldFont = SelectObject(dc, NkGetUIFont(110));
    // The previous list goes in and the returned one replaces it in the view, so the view keeps
    // one list from paint to paint.
    tTVDISPLAYLIST* list = TrackView_BuildEventDisplayList(view, dc, &clip, view->displayList);
    if (list) {
        view->displayList = list;
        tTVBACKBUFFER& bb = view->backBuffer;
        if (bb.dc && bb.dc != dc && bb.mode != 5) {
            // The buffer is redrawn when it is invalid or the strip reaches past the left or right
            // edge of what was drawn. With 0 to 800 drawn, a strip from 100 to 300 is just copied,
            // while one from 700 to 900 is drawn anew and becomes the recorded area.
            if (!view->backBufferValid || clip.left < bb.drawn.left || clip.right > bb.drawn.right) {
                TrackView_DrawEventDisplayList(view, bb.dc, &clip, list);
                bb.drawn = clip;
                view->backBufferValid = 1;
            }
            BitBlt(dc, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, bb.dc, clip.left,
                   clip.top, SRCCOPY);
        } else {
            TrackView_DrawEventDisplayList(view, dc, &clip, list);
        }
    } else {
        // No project: the area below the rows only.
        const COLORREF a = GetSysColor(COLOR_BTNFACE), b = GetSysColor(COLOR_BTNSHADOW);
        Fill(dc, clip.left, clip.top, clip.right, clip.bottom,
             RGB((GetRValue(a) + GetRValue(b) + 1) / 2, (GetGValue(a) + GetGValue(b) + 1) / 2,
                 (GetBValue(a) + GetBValue(b) + 1) / 2));
        DrawLogoMark(view, dc, &clip);
    }
    if (pane->flags & TVPF_MARKERLINEBITS)
        TrackView_DrawMarkerLines(view, pane, dc, &clip);
    // The cursor is drawn after the copy and so never enters the back buffer, which can stay valid
    // while the cursor moves. The upper bound is exclusive, like the clip's right edge.
    const int x = TrackView_TimeToX(view, view->cursor);
    if (clip.left <= x && x < clip.right)
        PatBlt(dc, x, clip.top, 1, clip.bottom - clip.top, BLACKNESS);
    if (view->ghostRects && view->ghostCount > 0) {
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
        for (int i = 0; i < view->ghostCount; ++i) {
            // The array of kinds is optional; without it each ghost gets the plain frame.
            const uint8_t kind = view->ghostKinds ? view->ghostKinds[i] : (uint8_t)TVGHOST_FRAME;
            if (kind == TVGHOST_DOUBLE)
                DropGhost_DrawDoubleFrame(dc, &view->ghostRects[i], 2);
            else if (kind == TVGHOST_THIN)
                DropGhost_DrawThinFrame(dc, &view->ghostRects[i], 2);
            else
                DropGhost_DrawFrame(dc, &view->ghostRects[i], 2);
        }
        RestoreDC(dc, saved);
    }
    if (view->rubberBand.active && view->rubberBand.shown)
        RubberBand_Draw(dc, view);
    if (list) {
        // The list stays with the view after this paint, but the DC and DIB belong to the caller,
        // so their pointers must not remain in it.
        list->drawDib = nullptr;
        list->dc = nullptr;
    }
    // Undoes the DC changes made above and by the passes, including the colours that Fill and
    // Pattern leave behind.
    SelectObject(dc, oldFont);
    SetTextAlign(dc, oldAlign);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
}

// Inverts the pixels under the frame, so a second call with the same rectangle removes it. Without
// a pen or with an empty rectangle nothing is drawn. The frame is cut to the track area.
void RubberBand_Draw(HDC dc, tTRACKVIEW* view)
{
    const tTVRUBBERBAND& b = view->rubberBand;
    if (!b.pen || b.rect.right <= b.rect.left || b.rect.bottom <= b.rect.top)
        return;
    const int saved = SaveDC(dc);
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    SelectObject(dc, b.pen);
    SetROP2(dc, R2_NOT);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 255));
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    const RECT& r = b.rect;
    // Right and bottom are exclusive, so the lines run one pixel inside them. The fifth point
    // closes the frame.
    const POINT edge[5] = {{r.left, r.top}, {r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}, {r.right - 1, r.top},
                           {r.left, r.top}};
    Polyline(dc, edge, 5);
    RestoreDC(dc, saved);
    GdiFlush();
}

void TrackView_ToggleRubberBand(tTRACKVIEW* view, HDC dc, int show)
{
    tTVRUBBERBAND& b = view->rubberBand;
    if ((b.shown ? 1 : 0) == (show ? 1 : 0) && b.rect.right > b.rect.left && b.rect.bottom > b.rect.top)
        RubberBand_Draw(dc, view);
    b.shown = true;
}

namespace {

// Half away from zero.
int MulDivRound(int64_t a, int64_t b, int64_t c)
{
    // The product is formed in double, so it cannot overflow an integer. A divisor of zero gives
    // -1. For example 7 * 1 / 2 gives 4 and -7 * 1 / 2 gives -4.
    return c == 0 ? -1 : (int)llround((double)a * (double)b / (double)c);
}

} // namespace

// Converts a pixel line to a vertical scroll position. With verticalTop 200, a span of 1000 and a
// height of 500, a point 50 pixels below the area's top gives 300. A view without height returns
// its top position.
int TrackArea_RowPosAtY(const tTRACKVIEW* view, int y)
{
    const int top = view->panes[TVP_TRACKAREA]->rect.top;
    if (view->verticalHeight <= 0)
        return view->verticalTop;
    return view->verticalTop + MulDivRound(y - top, view->verticalSpan, view->verticalHeight);
}

// The inverse of TrackArea_RowPosAtY: in the same example position 300 gives 50 pixels below the
// top. Both round, so a round trip can be slightly off when several positions share a pixel. A
// zero span returns -1.
int TrackArea_YAtRowPos(const tTRACKVIEW* view, int position)
{
    if (view->verticalSpan == 0)
        return -1;
    const int top = view->panes[TVP_TRACKAREA]->rect.top;
    return top + MulDivRound(position - view->verticalTop, view->verticalHeight, view->verticalSpan);
}

void DropGhost_DrawFrame(HDC dc, const RECT* r, int lineWidth)
{
    const int w = r->right - r->left, h = r->bottom - r->top;
    if (w <= 0 || h <= 0)
        return;
    // Lines thicker than half the frame would overlap, and overlapping inversions cancel each
    // other, so such small frames get one-pixel lines. A frame 3 pixels high with line width 2 is
    // an example.
    const int lw = lineWidth > w / 2 || lineWidth > h / 2 ? 1 : lineWidth;
    // Inverting the target lets the same call remove the frame again.
    Ui_PatFrame(dc, r, lw, lw, DSTINVERT);
}

void DropGhost_DrawThinFrame(HDC dc, const RECT* r, int lineWidth)
{
    // Half the line width, but at least one pixel, so 2 becomes 1 and 1 stays 1.
    DropGhost_DrawFrame(dc, r, lineWidth / 2 > 0 ? lineWidth / 2 : 1);
}

void DropGhost_DrawDoubleFrame(HDC dc, const RECT* r, int lineWidth)
{
    const int w = r->right - r->left, h = r->bottom - r->top;
    if (w <= 0 || h <= 0)
        return;
    // Two frames offset by 5 pixels share the rectangle: at a width of 100 each is 95 wide and the
    // second ends at 100. Below 10 pixels both stay 5 wide, so the second ends at 10, beyond the
    // rectangle.
    const int fw = w >= 10 ? w - 5 : 5, fh = h >= 10 ? h - 5 : 5;
    const int lw = w < lineWidth || h < lineWidth ? 1 : lineWidth;
    const RECT first = {r->left, r->top, r->left + fw, r->top + fh};
    const RECT second = {r->left + 5, r->top + 5, r->left + 5 + fw, r->top + 5 + fh};
    DropGhost_DrawFrame(dc, &first, lw);
    DropGhost_DrawFrame(dc, &second, lw);
}
