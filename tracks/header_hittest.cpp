// What a point of the track list names: the pane's edge, a row's bottom edge, a header control, or
// the row itself; and the tooltip of what is under it.
#include "tracks/header_layout.h"

#include <stdio.h>
#include <wchar.h>

#include <algorithm>

#include "include/track.h"
#include "model/project.h"
#include "model/track.h"
#include "nkkernel.h"
#include "nkprintf.h"
#include "nklist.h"
#include "resources/editing_res.h"
#include "timeline/displaylist.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "tracks/header_paint.h"
#include "tracks/header_sliders.h"
#include "tracks/surround_pan.h"

namespace {

// How far right of the pane's edge and left of it the sizing edge reaches, and how near a row's
// bottom the sizing edge lies.
const int kEdgeInside = 6;
// With the inside reach this makes a half-open band: for a pane whose right edge is 200, x from
// 194 to 200 counts as the edge, seven pixels in all.
const int kEdgeOutside = 1;
// Used twice in the hit test, and the two uses must agree: once to look up the row a little above
// the pointer, once to test how near the pointer is to that row's last pixel.
const int kRowEdge = 2;
// A value tip sits this far below the pointer.
const int kValueTipDrop = 18;
// A name is shown whole over its box once it is this much wider than the box allows.
const int kNameMargin = 12;

tNKLIST* TracksOf(tTRACKVIEW* view)
{
    return view && view->project ? Project_GetTracks(view->project) : nullptr;
}

// Dropped controls come out of the layout with zero size, and clamping there can also leave a
// right edge left of the left one; both count as empty here.
bool Empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Right and bottom are exclusive, so two buttons that share an edge never both claim the same
// point.
bool In(const RECT& r, int x, int y)
{
    return !Empty(r) && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The order in which a header's controls are tried; the first that holds the point wins.
const uint32_t kAudioOrder[] = {
    TLH_FADER, TLH_FADERLABEL, TLH_METER, TLH_SLIDER, TLH_NAME, TLH_NUMBER, TLH_SLIDERLABEL, TLH_SURROUNDPAN,
    TLH_MUTE, TLH_SOLO, TLH_ARM, TLH_MINIMISE, TLH_MAXIMISE, TLH_OUTPUT, TLH_RECORDINPUT, TLH_FX,
    TLH_INVERTPHASE, TLH_AUTOMATION, TLH_KEYFRAMES, TLH_KEYFRAMEAREA,
};
// The compositing gutter and its two parent buttons are not in this table; the hit test tries them
// in a pass of its own before it looks for a row.
const uint32_t kVideoOrder[] = {
    TLH_NUMBER, TLH_NAME, TLH_MINIMISE, TLH_MAXIMISE, TLH_KEYFRAMES, TLH_MUTE, TLH_SOLO, TLH_FX, TLH_TRACKMOTION,
    TLH_BYPASSBLUR, TLH_LEVEL, TLH_LEVELLABEL, TLH_COMPOSITEMODE, TLH_VSLIDER, TLH_VSLIDERLABEL, TLH_KEYFRAMEAREA,
    TLH_AUTOMATION, TLH_MAKECHILD, TLH_MAKEPARENT,
};

// The test works on the numeric values of the codes, both ends included, so renumbering the TLH_
// constants changes which controls get a hot rectangle.
bool IsButton(uint32_t code)
{
    return code >= 193 && code <= 236;
}

// The slider a value tip speaks for, with the label whose absence asks for it.
bool SliderOfCode(tTRACKVIEW* view, tTRACK* track, uint32_t code, int32_t* source, uint32_t* label)
{
    // On false neither output is written, so the caller may read them only after a true result.
    // The second audio slider has no fixed source and asks the view which one it shows now.
    switch (code) {
    case TLH_FADER: *source = SLIDERSRC_VOLUME; *label = TLH_FADERLABEL; return true;
    case TLH_SLIDER: *source = TrackList_GetAudioSliderSource(view); *label = TLH_SLIDERLABEL; return true;
    case TLH_LEVEL: *source = SLIDERSRC_LEVEL; *label = TLH_LEVELLABEL; return true;
    case TLH_VSLIDER: *source = SLIDERSRC_FADE; *label = TLH_VSLIDERLABEL; return true;
    default: (void)track; return false;
    }
}

void FormatSliderTip(tTRACK* track, int32_t source, wchar_t* text, int capacity)
{
    wchar_t label[32] = {}, value[32] = {};
    TrackList_GetSliderLabel(track, source, label, 32);
    TrackList_FormatSliderValue(track, source, value, 32);
    swprintf(text, capacity, L"%ls %ls", label, value);
}

int LoadText(UINT id, wchar_t* text, int capacity)
{
    // Emptied first, so that a load that writes nothing leaves an empty string and not stale or
    // uninitialised characters. It needs a capacity of at least one.
    text[0] = 0;
    return WindowHook_LoadString(id, text, capacity);
}

// Measured in pixels on a screen DC, which needs no window. The former font is selected back
// before the DC is released, as GDI requires.
int NameWidth(const wchar_t* name)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, NkGetUIFont(100));
    SIZE s{};
    GetTextExtentPoint32W(dc, name, lstrlenW(name), &s);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return s.cx;
}

} // namespace

// Returns the length of the tip, or 0 with an empty text when the code has none. The sliders
// themselves fall to the default, because the hit test builds their tips from the current value
// instead.
int TrackList_GetHeaderTip(tTRACKVIEW* view, tTRACK* track, uint32_t code, wchar_t* text, int capacity)
{
    if (!text || capacity <= 0)
        return 0;
    text[0] = 0;
    if (!track)
        return 0;
    const bool keysShown = (track->dwFlags & TRKF_KEYFRAMELANES) != 0;
    const tTRACKLISTPANE* pane = TrackList_GetPane(view);
    // This is a state of the whole pane: while one track is maximised, the maximise button of any
    // header offers to restore the height.
    const bool maximised = pane && pane->maximisedTrackId != 0;
    switch (code) {
    case TLH_NAME: return LoadText(IDS_TLTIP_TRACKNAME, text, capacity);
    case TLH_NUMBER: return LoadText(IDS_TLTIP_TRACKNUMBER, text, capacity);
    case TLH_SURROUNDPAN: return track->block.audio.nOutputBus == 0 ? LoadText(IDS_TIP_SURROUNDPAN, text, capacity) : 0;
    case TLH_MUTE: return LoadText(IDS_TLTIP_MUTE, text, capacity);
    case TLH_SOLO: return LoadText(IDS_TLTIP_SOLO, text, capacity);
    case TLH_ARM: return LoadText(IDS_TLTIP_ARM, text, capacity);
    case TLH_MINIMISE:
        return LoadText((track->dwFlags & TRKF_MINIMISED) ? IDS_TLTIP_RESTOREHEIGHT : IDS_TLTIP_MINIMIZEHEIGHT, text,
                        capacity);
    case TLH_MAXIMISE: return LoadText(maximised ? IDS_TLTIP_RESTOREHEIGHT : IDS_TLTIP_MAXIMIZEHEIGHT, text, capacity);
    case TLH_OUTPUT: {
        const int32_t bus = track->block.audio.nOutputBus;
        wchar_t format[32];
        if (bus <= 0)
            return LoadText(IDS_TLTIP_MASTER, text, capacity);
        LoadText(IDS_TLTIP_BUS, format, 32);
        // Buses count from 1 and are shown as letters: bus 1 gives A, bus 3 gives C, and bus 27
        // wraps round to A again.
        NkPrintFN(text, std::min(capacity, 65), format, (int)(L'A' + (bus - 1) % 26));
        return (int)wcslen(text);
    }
    case TLH_RECORDINPUT: {
        wchar_t format[64], port[32];
        LoadText(IDS_TLTIP_RECORDINPUT, format, 64);
        // The stored input counts from zero and is shown from one, so input 0 reads as 1.
        swprintf(port, 32, L"%d", Track_GetRecordInput(track) + 1);
        NkPrintFN(text, capacity, format, port);
        return (int)wcslen(text);
    }
    case TLH_FX: return LoadText(IDS_TLTIP_TRACKFX, text, capacity);
    case TLH_INVERTPHASE: return LoadText(IDS_TLTIP_INVERTPHASE, text, capacity);
    case TLH_AUTOMATION: return LoadText(IDS_TLTIP_AUTOMATION, text, capacity);
    case TLH_KEYFRAMES: return LoadText(keysShown ? IDS_TLTIP_COLLAPSEKEYS : IDS_TLTIP_EXPANDKEYS, text, capacity);
    case TLH_KEYFRAMEAREA: return LoadText(IDS_TLTIP_KEYFRAMES, text, capacity);
    case TLH_TRACKMOTION: return LoadText(IDS_TLTIP_TRACKMOTION, text, capacity);
    case TLH_BYPASSBLUR: return LoadText(IDS_TLTIP_BYPASSBLUR, text, capacity);
    case TLH_COMPOSITEMODE: return LoadText(IDS_TLTIP_COMPOSITEMODE, text, capacity);
    case TLH_MAKECHILD: return LoadText(IDS_TLTIP_MAKECHILD, text, capacity);
    case TLH_MAKEPARENT: return LoadText(IDS_TLTIP_MAKEPARENT, text, capacity);
    case TLH_PARENTMOTION: return LoadText(IDS_TLTIP_PARENTMOTION, text, capacity);
    case TLH_PARENTCOMPOSITE: return LoadText(IDS_TLTIP_PARENTCOMPOSITE, text, capacity);
    default: return 0;
    }
}

// Tries the pane's edge, the bars above and below the rows, the gutters, the row's bottom edge and
// last the controls. It is not a pure query: it lays the headers out anew and, once a track is
// found away from its bottom edge, sets the hot rectangle and the tip. The index stays -2 where no
// track is named.
uint32_t TrackHeaderHitTest(tTRACKVIEW* view, int x, int y, int* trackIndex)
{
    if (trackIndex)
        *trackIndex = -2;
    if (!view || !view->panes[TVP_TRACKLIST])
        return TLH_NONE;
    const tTVPANE* pane = view->panes[TVP_TRACKLIST];
    const int right = pane->rect.left + pane->width;
    if (x >= right - kEdgeInside && x < right + kEdgeOutside)
        return TLH_PANEEDGE;
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    if (y < area.top)
        return TLH_TOPBAR;
    if (y >= area.bottom)
        return TLH_BELOW;
    tNKLIST* tracks = TracksOf(view);
    if (!tracks)
        return TLH_NONE;
    // The control rectangles read below are stored ones, so they must be brought up to date with
    // the rows before any point is compared with them.
    TrackList_LayoutHeaders(view);
    tTRACK** items = static_cast<tTRACK**>(tracks->pItems);

    uint32_t code = TLH_NONE;
    tTRACK* hit = nullptr;
    RECT hot{};
    // The compositing gutters first: they lie over the rows of the children.
    for (int i = 0; i < tracks->nCount && !hit; ++i) {
        if (items[i]->nType != TRACKTYPE_VIDEO || !TrackList_GetRowUi(view, items[i]))
            continue;
        // The two buttons come before the gutter because they can overlap it; with the gutter
        // first, a press on the shared part would miss them.
        for (uint32_t c : {TLH_PARENTMOTION, TLH_PARENTCOMPOSITE, TLH_GUTTER}) {
            const RECT r = TrackList_GetControlRect(view, items[i], c);
            if (In(r, x, y)) {
                hit = items[i];
                code = c;
                if (c != TLH_GUTTER)
                    hot = r;
                break;
            }
        }
    }
    // For a gutter hit the index names the parent that owns the gutter, not the child whose row
    // lies at this height.
    int index = hit ? hit->nListIndex : -1;
    if (!hit) {
        // Looking two pixels higher lets the first pixels under a row still find that row. With a
        // full bottom of 150, y 151 probes 149 and gives that row's edge, while y 152 probes 150
        // and falls to the next row. The clamp keeps the first row reachable at the very top.
        const int probe = std::max(y - kRowEdge, (int)area.top);
        for (int i = 0; i < tracks->nCount; ++i) {
            const tTRACKROW* row = TrackView_GetTrackRow(view, i);
            if (row && row->fullBottom > row->top && probe >= row->top && probe < row->fullBottom) {
                index = i;
                break;
            }
        }
        if (index < 0 || (items[index]->dwFlags & TRKF_HIDDEN))
            return TLH_NONE;
        hit = items[index];
        const tTRACKROW* row = TrackView_GetTrackRow(view, index);
        // The row's last pixel is its bottom edge.
        const int last = row->fullBottom - 1;
        if (y >= last - kRowEdge && y <= last + kRowEdge) {
            if (trackIndex)
                *trackIndex = index;
            return TLH_ROWEDGE;
        }
        code = TLH_ROW;
        if (TrackList_GetRowUi(view, hit)) {
            const bool video = hit->nType == TRACKTYPE_VIDEO;
            const uint32_t* first = video ? std::begin(kVideoOrder) : std::begin(kAudioOrder);
            // This name hides the pixel position above it; inside this block it is the end of the
            // order table.
            const uint32_t* last = video ? std::end(kVideoOrder) : std::end(kAudioOrder);
            for (const uint32_t* c = first; c != last; ++c) {
                const RECT r = TrackList_GetControlRect(view, hit, *c);
                // The pan area of a track routed to a bus is not its control.
                if (*c == TLH_SURROUNDPAN && !TrackList_HasSurroundPan(view, hit) && !TrackList_IsLfeOnly(hit))
                    continue;
                if (In(r, x, y)) {
                    code = *c;
                    // Other controls leave the hot rectangle empty, the plain row among them.
                    if (IsButton(code) || code == TLH_SLIDERLABEL || code == TLH_VSLIDERLABEL)
                        hot = r;
                    break;
                }
            }
        }
    }
    if (trackIndex)
        *trackIndex = index;
    view->hotRect = hot;

    // The tooltip.
    bool tracking = false;
    int32_t source;
    uint32_t label;
    wchar_t text[256] = {};
    if (SliderOfCode(view, hit, code, &source, &label)) {
        const RECT lr = TrackList_GetControlRect(view, hit, label);
        // The layout drops a label by giving it no width, so a value tip is shown just when the
        // value is not already drawn in the header.
        if (lr.right <= lr.left) {
            const RECT slider = TrackList_GetControlRect(view, hit, code);
            FormatSliderTip(hit, source, text, 256);
            TrackView_ShowTipAt(view, x, y + kValueTipDrop, text, &slider);
            tracking = true;
        }
    } else if (code == TLH_NAME || code == TLH_NUMBER) {
        const RECT name = TrackList_GetControlRect(view, hit, TLH_NAME);
        const RECT number = TrackList_GetControlRect(view, hit, TLH_NUMBER);
        wchar_t full[TRACK_NAME_MAX + 1] = {};
        if (hit->pszName && hit->pszName[0])
            TrackList_GetShownName(hit, full, TRACK_NAME_MAX + 1);
        // A name box 100 wide shows the tip for names over 88 pixels. A dropped name box has no
        // width, which makes the limit -12, so any name passes and is then shown beside the number
        // box.
        if (full[0] && NameWidth(full) > (name.right - name.left) - kNameMargin) {
            wcsncpy(text, full, 255);
            if (name.bottom > name.top)
                TrackView_ShowTipAt(view, name.left - 1, name.top - 1, full, &name);
            else
                TrackView_ShowTipAt(view, number.right, number.top - 1, full, &number);
            tracking = true;
        } else {
            TrackList_GetHeaderTip(view, hit, code, text, 256);
        }
    } else {
        TrackList_GetHeaderTip(view, hit, code, text, 256);
    }
    if (tTRACKLISTPANE* pane = TrackList_GetPane(view)) {
        wcsncpy(pane->tipText, text, 255);
        // wcsncpy writes no terminator when the source fills the count, so the last place is
        // closed by hand.
        pane->tipText[255] = 0;
        pane->tipTracking = tracking;
    }
    if (!tracking && text[0]) {
        wcsncpy(view->tipText, text, 255);
        view->tipText[255] = 0;
        // A plain tip is only asked for here, by text and state flags; a tracking tip has already
        // been shown above and must not be requested a second time.
        view->state |= TVS_TIPWANTED | TVS_TIPTEXT;
    }
    // While the view holds the mouse capture the tracking tip stays up, so a drag that leaves its
    // slider does not lose the value display.
    if (!tracking && (view->state & TVS_TIPACTIVE) && !(view->hwnd && GetCapture() == view->hwnd))
        TrackView_HideTrackingTip(view);
    return code;
}
